#include "dropdowns/ExMemoDropDown.h"
#include "platform/CallOut.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "dropdowns/DovUzerAdev.h"
#include "platform/Guard.h"
#include "platform/PopupMenu.h"

using namespace plat;

namespace dropdowns {

QString JoinMemoLines(const QStringList& Lines) {
    QString s;
    for (const QString& l : Lines) s += l + u'\n';
    return s;
}

QStringList SplitMemoLines(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    if (t.isEmpty()) return {};
    QStringList lines = t.split(u'\n');
    if (t.endsWith(u'\n')) lines.removeLast();
    return lines;
}

TExMemoDropDown::TExMemoDropDown(QWidget* parent) : TExCustomDropDown(parent) {}

QPlainTextEdit* TExMemoDropDown::Memo() const {
    return FMemo;
}

TExMemoDropDown::~TExMemoDropDown() {
    if (FMemo) disconnect(FMemo, nullptr, this, nullptr);
}

void TExMemoDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    // The pop-up has no parent: a key typed into the memo is Qt's code of this edit all the same,
    // and the change notice it makes waits until Qt's text code is done with the memo.
    reports_.Cover(DropDownForm());
    if (!FMemo) {
        auto* m = new QPlainTextEdit(DropDownForm());
        m->resize(185, 100);
        m->setFrameShape(QFrame::NoFrame);
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m->setTabChangesFocus(true);
        m->setContextMenuPolicy(Qt::CustomContextMenu);
        onSignal(m, &QPlainTextEdit::textChanged, this, [this] {
            if (!limitMemoLength()) return;
            // Told once the memo's own text setting (see setMemoPlainText), or the event that
            // typed into it, has returned.
            reports_.Tell([this] { MemoChanged(); });
        });
        onSignal(m, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            if (!FMemo) return;
            if (FMemoPopup)
                FMemoPopup->Popup(FMemo->viewport()->mapToGlobal(at));
            else
                (void)plat::runOut(this, [&] {
                    // The menu is the memo's child: a handler run from its loop may free the edit, and
                    // the memo and the menu with it. Its entries change the memo's text from inside
                    // Qt's code, which goes on with the memo afterwards: the change notice waits
                    // until the menu is done.
                    const plat::TDeferredReports::QtCall call(reports_);
                    const QPointer<QMenu> menu = FMemo->createStandardContextMenu();
                    menu->exec(FMemo->viewport()->mapToGlobal(at));
                    delete menu.data();
                });
        });
        FMemo = m;
    }
    SetControl(FMemo);
}

void TExMemoDropDown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    if (DropDownForm()) DropDownForm()->CancelOnDeActivate = false;
    // A cancel writes back what the edit shows now. The lines come from MemoText and earlier
    // closings, which show themselves without the text write, so it would otherwise bring back
    // an older text and, through Change, make it the lines.
    TextRules().SetOldText(Text());
    if (!FMemo) return;
    if (!setMemoPlainText(JoinMemoLines(FMemoText))) return;
    memoMaxLength_ = MaxLength();
    const bool h = FMemoScrollBars == ssHorizontal || FMemoScrollBars == ssBoth;
    const bool v = FMemoScrollBars == ssVertical || FMemoScrollBars == ssBoth;
    FMemo->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FMemo->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FMemo->setReadOnly(FMemoReadOnly);
}

bool TExMemoDropDown::limitMemoLength() {
    if (limiting_ || !FMemo || memoMaxLength_ <= 0) return true;
    const QString t = FMemo->toPlainText();
    if (t.size() <= memoMaxLength_) return true;
    // The memo has no length limit of its own: what went past it is taken back.
    limiting_ = true;
    QTextCursor c = FMemo->textCursor();
    const int at = std::min(c.position(), memoMaxLength_);
    if (!setMemoPlainText(t.left(memoMaxLength_))) return false;
    limiting_ = false;
    if (!FMemo) return true;
    c = FMemo->textCursor();
    c.setPosition(at);
    FMemo->setTextCursor(c);
    return true;
}

bool TExMemoDropDown::setMemoPlainText(const QString& Text) {
    const plat::TWatch alive(this);
    {
        const plat::TDeferredReports::QtCall call(reports_);
        FMemo->setPlainText(Text);
    }  // the change notice held meanwhile is told here
    return alive.alive();
}

void TExMemoDropDown::SetMemoText(const QStringList& Value) {
    FMemoText = Value;
    if (!MemoTextChanged()) return;
    if (FMemo) (void)setMemoPlainText(JoinMemoLines(Value));
}

void TExMemoDropDown::SetMemoReadOnly(bool Value) {
    FMemoReadOnly = Value;
    if (DroppedDown() && FMemo) FMemo->setReadOnly(Value);
}

void TExMemoDropDown::DoChange() {
    // Typed text goes into the lines as it is; the edit is not rewritten from them while typing.
    if (!FInternalUpdate) FMemoText = SplitMemoLines(Text());
}

bool TExMemoDropDown::MemoTextChanged() {
    QString shown;
    if (FMemoText.isEmpty() || EditorEnabled()) {
        shown = JoinMemoLines(FMemoText);
    } else {
        shown = FMemoText.first();
        QImage device(1, 1, QImage::Format_RGB32);
        TCanvas c(&device);
        c.Font().Assign(Font());
        const int width = GetTextSize(c, shown).width();
        // The text rectangle as the edit's size has it now: a hidden edit has had no resize
        // event that would have worked it out.
        SetEditRect();
        const int limit = GetEditRect().Width();
        if (width < limit) {
            if (FMemoText.size() > 1) shown += QStringLiteral("...");
        } else if (width > limit) {
            shown = ShortenText(c, shown, limit, true);
        }
    }
    // The text's change handlers may free the edit: the flag is put back only on an edit still there.
    FInternalUpdate = true;
    const auto restore = plat::onExitAlive(this, [this] { FInternalUpdate = false; });
    return SetTextDirect(shown);
}

void TExMemoDropDown::MemoChanged() {
    if (!plat::callOut(this, OnMemoChange, this)) return;
}

void TExMemoDropDown::DoEnter() {
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoEnter(); })) return;
    if (FAutoDrop) DoShowDropDown();
}

void TExMemoDropDown::DoHideDropDown(bool Cancelled) {
    // The focus coming back to the edit must not open the pop-up again.
    const bool autoDrop = FAutoDrop;
    FAutoDrop = false;
    // The drop-up handlers may free the edit: the flag is put back only on an edit still there.
    const auto restore = plat::onExitAlive(this, [this, autoDrop] { FAutoDrop = autoDrop; });
    if (Cancelled && FMemo && !setMemoPlainText(JoinMemoLines(FMemoText))) return;
    (void)plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); });
}

void TExMemoDropDown::DropDownFormHide() {
    // The focus coming back runs the edit's enter handler, which may free it.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DropDownFormHide(); })) return;
    if (FMemo) {
        FMemoText = SplitMemoLines(FMemo->toPlainText());
        if (!MemoTextChanged()) return;
    }
    if (!MemoTextChanged()) return;
    TextRules().Select(0, 0);
    ShowTextState();
}

// The memo keeps its keys; only what closes or toggles the pop-up reaches the edit.
void TExMemoDropDown::ControlKeyDown(uint16_t& Key, TShiftState Shift) {
    if ((Key == VK_ESCAPE || Key == VK_F4 || Shift.contains(ssAlt)) &&
        !plat::runOut(this, [&] { TExCustomDropDown::ControlKeyDown(Key, Shift); }))
        return;
    if ((Key == 65 || Key == 97) && Shift.contains(ssCtrl) && FMemo) FMemo->selectAll();
}

void TExMemoDropDown::ControlKeyUp(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE || Key == VK_F4 || Shift.contains(ssAlt))
        (void)plat::runOut(this, [&] { TExCustomDropDown::ControlKeyUp(Key, Shift); });
}

void TExMemoDropDown::ControlKeyPress(QChar& Key) {
    if (Key == QChar(27) || (QGuiApplication::keyboardModifiers() & Qt::AltModifier))
        (void)plat::runOut(this, [&] { TExCustomDropDown::ControlKeyPress(Key); });
}

}  // namespace dropdowns
