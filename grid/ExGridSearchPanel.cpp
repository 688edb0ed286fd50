// The search bar along the grid's bottom edge: its controls, their places, its painting and its
// events. The grid binds the events to its searches (ExGridSearch.cpp).
#include "controls/ExGridButtons.h"
#include "platform/CallOut.h"
#include "dropdowns/DovUzerAdev.h"
#include "grid/ExGrid.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include <utility>

// ---------------------------------------------------------------- text box

TRetEdit::TRetEdit(QWidget* AParent) : QLineEdit(AParent) {}

void TRetEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key goes no further: no line break, no default button of the window.
        event->accept();
        if (event->modifiers().testFlag(Qt::ControlModifier))
            (void)plat::callOutGuarded(this, OnCtrlReturn, this);
        else
            (void)plat::callOutGuarded(this, OnReturn, this);
        return;
    }
    // A typed key changes the text, whose notice searches the grid: a handler there may free the
    // grid and this box with it. The notices go out once the key's own handling is over.
    const QString before = text();
    const bool wasBlocked = blockSignals(true);
    QLineEdit::keyPressEvent(event);
    blockSignals(wasBlocked);
    if (wasBlocked || text() == before) return;
    const QString now = text();
    if (!plat::runOut(this, [&] { emit textEdited(now); })) return;
    (void)plat::runOut(this, [&] { emit textChanged(now); });
}

// ---------------------------------------------------------------- toggle button

namespace {
// A check-style grid button whose click comes after its toggle, so a handler reads the new state.
class TToggleGridButton : public TExGridButton {
public:
    using TExGridButton::TExGridButton;
    void Click() override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FReleasing = false, FClickDue = false;
};
}  // namespace

void TToggleGridButton::Click() {
    if (FReleasing)
        FClickDue = true;
    else
        TExGridButton::Click();
}

void TToggleGridButton::mouseReleaseEvent(QMouseEvent* event) {
    FReleasing = true;
    FClickDue = false;
    // The release's handlers may free the button (its panel closing with the grid).
    if (!plat::runOut(this, [&] { TExGridButton::mouseReleaseEvent(event); })) return;
    FReleasing = false;
    if (FClickDue) {
        FClickDue = false;
        plat::guarded([this] { TExGridButton::Click(); });
    }
}

// ---------------------------------------------------------------- panel

namespace {

plat::TBitmap glyph(const char* Name) {
    plat::TBitmap b;
    b.LoadFromResourceName(QString::fromLatin1(Name));
    b.SetTransparent(true);
    return b;
}

// The table of places: left, top, width, height inside the panel.
struct Place {
    int Left, Top, Width, Height;
};
constexpr Place kEdit{25, 6, 110, 0}, kForward{140, 5, 90, 23}, kBackward{235, 5, 90, 23}, kExit{5, 7, 14, 14},
    kHilite{330, 5, 90, 23};
constexpr int kMatchCaseTop = 8, kMatchCaseBesideHilite = 425, kMatchCaseHeight = 18;

}  // namespace

// A key the bar's controls leave (an arrow, a page key, F2 or Esc in the text box) is no key for
// the grid's cells: it goes past the grid to the window around it, as a dialog's Esc must.
void TSearchPanel::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (QWidget* outer = FGrid->parentWidget()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       ushort(event->count()));
        QCoreApplication::sendEvent(outer, &copy);
    }
}

void TSearchPanel::keyReleaseEvent(QKeyEvent* event) { keyPressEvent(event); }

TSearchPanel::TSearchPanel(TExStringGrid* AGrid) : QWidget(AGrid), FGrid(AGrid) {
    FEdit = new TRetEdit(this);
    FForwardButton = new TExGridButton(this);
    FBackwardButton = new TExGridButton(this);
    FExitButton = new TExGridButton(this);
    auto* hilite = new TToggleGridButton(this);
    FHiliteButton = hilite;
    FMatchCase = new TExCheckBox(this);

    FEdit->OnReturn = [this](QObject*) {
        (void)plat::callOut(this, OnForwardClick, this);
    };
    FEdit->OnCtrlReturn = [this](QObject*) {
        (void)plat::callOut(this, OnBackwardClick, this);
    };
    QObject::connect(FEdit, &QLineEdit::textChanged, this, [this] { plat::guarded([this] { editChanged(); }); });

    FForwardButton->SetGlyph(glyph("SGARDOWN"));
    FForwardButton->SetGlyphDisabled(glyph("SGARDOWND"));
    FBackwardButton->SetGlyph(glyph("SGARUP"));
    FBackwardButton->SetGlyphDisabled(glyph("SGARUPD"));
    FExitButton->SetGlyph(glyph("SGCLOSE"));
    FExitButton->SetGlyphHot(glyph("SGCLOSEH"));
    FExitButton->SetGlyphDown(glyph("SGCLOSED"));
    FHiliteButton->SetGlyph(glyph("SGHI"));
    FHiliteButton->SetGlyphDisabled(glyph("SGHID"));
    hilite->SetStyle(tasCheck);
    FForwardButton->OnClick = [this](QObject*) {
        (void)plat::callOut(this, OnForwardClick, this);
    };
    FBackwardButton->OnClick = [this](QObject*) {
        (void)plat::callOut(this, OnBackwardClick, this);
    };
    FExitButton->OnClick = [this](QObject*) {
        (void)plat::callOut(this, OnExitClick, this);
    };
    FHiliteButton->OnClick = [this](QObject*) {
        (void)plat::callOut(this, OnHighlightClick, this);
    };
    // Nothing to search for yet.
    for (TExGridButton* b : {FForwardButton, FBackwardButton, FHiliteButton}) b->setEnabled(false);
    FMatchCase->SetTransparent(true);

    setFixedHeight(0);
    hide();
    LayoutControls();
}

void TSearchPanel::SetColor(TColor Value) {
    FColor = Value;
    update();
}
void TSearchPanel::SetColorTo(TColor Value) {
    FColorTo = Value;
    update();
}

void TSearchPanel::editChanged() {
    const bool any = !FEdit->text().isEmpty();
    // Each button repaints at once; a paint may reach the grid's handlers, which may free the grid
    // and this bar with it.
    const plat::TWatch self(this);
    for (TExGridButton* b : {FForwardButton, FBackwardButton, FHiliteButton}) {
        b->setEnabled(any);
        if (!self.alive()) return;
    }
    if (!plat::callOut(this, OnEditChange, this)) return;
}

void TSearchPanel::LayoutControls() {
    const bool rtl = FGrid && FGrid->UseRightToLeftAlignment();
    auto put = [&](QWidget* w, int Left, int Top, int Width, int Height) {
        if (rtl) Left = width() - Width - Left;
        w->setGeometry(Left, Top, Width, Height);
    };
    put(FEdit, kEdit.Left, kEdit.Top, kEdit.Width, FEdit->sizeHint().height());
    const std::pair<TExGridButton*, Place> buttons[] = {
        {FForwardButton, kForward}, {FBackwardButton, kBackward}, {FExitButton, kExit}, {FHiliteButton, kHilite}};
    for (const auto& [b, p] : buttons) {
        // The exit button keeps its glyph's size; a hidden button takes no height.
        const int h = b->isHidden() ? 0 : p.Height;
        put(b, p.Left, p.Top, p.Width, h);
    }
    const int caseLeft = FHiliteButton->isHidden() ? kHilite.Left : kMatchCaseBesideHilite;
    const int caseWidth = FMatchCase->fontMetrics().horizontalAdvance(FMatchCase->Caption()) + 24;
    put(FMatchCase, caseLeft, kMatchCaseTop, caseWidth, FMatchCase->isHidden() ? 0 : kMatchCaseHeight);
}

void TSearchPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Right to left, every place depends on the width.
    plat::guarded([this] { LayoutControls(); });
}

void TSearchPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    plat::guarded([this] {
        LayoutControls();
        // Once, after the first layout: the window may adjust the controls. Qt's show goes on with
        // the panel after this event, so the notice comes after it: at the end of the grid's
        // panel update that showed it, else from the event loop.
        if (!FCreated) {
            FCreated = true;
            FCreatedPending = true;
            QMetaObject::invokeMethod(
                this, [this] { plat::guarded([this] { (void)NotifyCreated(); }); }, Qt::QueuedConnection);
        }
    });
}

bool TSearchPanel::NotifyCreated() {
    if (!std::exchange(FCreatedPending, false) || !FGrid) return true;
    return plat::callOut({this, FGrid}, FGrid->OnCreatedSearchFooter, FGrid);
}

void TSearchPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) plat::guarded([this] { LayoutControls(); });
}

void TSearchPanel::paintEvent(QPaintEvent*) {
    plat::guarded([this] {
        plat::TCanvas cv(this);
        const plat::TRect r{0, 0, width(), height()};
        cv.Brush().SetColor(FColor);
        cv.Brush().SetStyle(plat::bsSolid);
        cv.Pen().SetColor(FColor);
        if (FColorTo == plat::clNone)
            cv.FillRect(r);
        else
            dropdowns::DrawGradient(cv, FColor, FColorTo, 32, r, false);
        cv.Pen().SetColor(FGrid ? FGrid->GridLineColor() : plat::clSilver);
        cv.MoveTo(0, 0);
        cv.LineTo(width(), 0);
    });
}
