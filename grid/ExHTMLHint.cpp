// The HTML hint window and the application-wide switch that shows every tool tip through it.
#include "controls/ExHTMLRender.h"
#include "controls/ExUtil.h"
#include "controls/PictureContainer.h"
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "grid/ExGridUnit.h"
#include "platform/CallOut.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <vector>

namespace {

// The unit's hint font name: finalizing the unit clears the one the window uses.
QString& hintFontName() { return GridHintFontName(); }

// A plain function without arguments, because that is the form qAddPostRoutine accepts.
void clearHintFontName() { hintFontName().clear(); }

}  // namespace

QString HintFontName() { return hintFontName(); }

// The name is stored on each call, but the clean-up is registered once and only when an
// application object exists. A name set earlier is still used, and the registration then waits for
// a later call.
void SetHintFontName(const QString& Name) {
    static bool registered = false;
    if (!registered && QCoreApplication::instance()) {
        // The program's end clears it, as the unit's end does.
        qAddPostRoutine(clearHintFontName);
        registered = true;
    }
    hintFontName() = Name;
}

// ---------------------------------------------------------------- THTMLHintWindow

THTMLHintWindow::THTMLHintWindow(QWidget* AParent)
    : QWidget(AParent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput) {
    // A hint shown over its cell must not take the pointer from the grid, which would hide it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
}

// Only stores the text and asks for a repaint. The size comes from measure, so the activating
// methods call that next and paint with its result.
void THTMLHintWindow::SetText(const QString& Value) {
    if (FText == Value) return;
    FText = Value;
    update();
}

void THTMLHintWindow::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

// Used for both measuring and painting, so the two agree on the width. An empty hint font name
// leaves the widget's own family, and the size and style are the widget's in either case.
QFont THTMLHintWindow::wideFont() const {
    QFont f = font();
    if (!HintFontName().isEmpty()) f.setFamilies({HintFontName()});
    return f;
}

void THTMLHintWindow::SetPictureContainer(TPictureContainer* Value) {
    FPictureContainer = Value;
    FPictureOwner = Value;
}

// Must run before measure, which lays the text out with these images. When AData is null or no
// grid, the images and container set earlier stay in force.
void THTMLHintWindow::takeGridImages(QObject* AData) {
    auto* g = dynamic_cast<TExStringGrid*>(AData);
    if (!g) return;
    FImages = g->GridImages();
    FImagesOwner = g;
    FImagesOwned = true;
    SetPictureContainer(g->PictureContainer());
}

// Stores the text's size in FTextWidth and FTextHeight and returns the width the caller must add
// as padding, or -1 when the rendering run did not complete. FPlain must be set beforehand: it is
// tested first, then the wide form, and anything else is laid out as HTML. paintEvent tests in the
// same order.
int THTMLHintWindow::measure(const QString& AHint, int BoxWidth) {
    if (FPlain) {
        FWide = false;
        FWideCaption.clear();
        const QRect box = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, BoxWidth), 65535),
                                                            Qt::TextWordWrap | Qt::TextExpandTabs, AHint);
        FTextWidth = box.width();
        FTextHeight = box.height();
        // Four pixels for each side. A text 120 wide gets a window 128 wide, and paintEvent draws
        // it in 128 - 8 = 120, so it wraps as measured.
        return 8;
    }
    FWide = ClassifyCellText(AHint, false) == 5;
    // Wide text is kept to a single line, so BoxWidth plays no part here; place may still cut the
    // window to the screen.
    if (FWide) {
        FWideCaption = DecodeWideText(AHint);
        const QFontMetrics fm(wideFont());
        FTextWidth = fm.horizontalAdvance(FWideCaption);
        FTextHeight = fm.height();
        return 8;
    }
    FWideCaption.clear();
    // Nothing is drawn on this image; it only gives the canvas a device to measure with.
    QImage device(1, 1, QImage::Format_RGB32);
    plat::TCanvas cv(&device);
    cv.Font().AssignQFont(font());
    THTMLRenderIn in;
    in.Text = AHint;
    in.Rect = plat::TRect{0, 0, BoxWidth, 65535};
    in.Images = Images();
    in.Container = PictureContainer();
    in.MeasureOnly = true;
    THTMLRenderOut out;
    // On failure no member is touched any more, and the callers likewise return at once on the -1.
    if (!plat::runOut(this, [&] { RenderHTML(cv, in, out); })) return -1;
    FTextWidth = out.XSize;
    FTextHeight = out.YSize;
    // HTML gets 8 pixels more than it needs: a text 100 wide makes a window 116 wide, whose
    // drawing rectangle runs from 4 to 112, thus 108.
    return 16;
}

// A point outside every screen falls back to the primary one. With no screen at all the result is
// empty, which callers take as no limit.
QRect THTMLHintWindow::screenArea(QPoint At) {
    QScreen* screen = QGuiApplication::screenAt(At);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// On an area 300 wide, a box of 400 becomes 280; with HTML's padding of 16 that makes 296, exactly
// the most that place allows. On an area 1920 wide it stays 400. The inner maximum keeps the upper
// bound from falling below the lower one, which std::clamp requires.
int THTMLHintWindow::boxOnScreen(QPoint At, int BoxWidth) {
    const QRect avail = screenArea(At);
    // The widest padding (16) and the 2 pixels kept at each edge.
    return avail.isEmpty() ? BoxWidth : std::clamp(avail.width() - 20, 1, std::max(1, BoxWidth));
}

void THTMLHintWindow::place(QRect r) {
    const QRect avail = screenArea(r.topLeft());
    if (!avail.isEmpty()) {
        // The size is cut before the position is moved. With the width at most the area's less 4,
        // moving in from the right edge cannot push the left edge out.
        r.setWidth(std::min(r.width(), avail.width() - 4));
        r.setHeight(std::min(r.height(), avail.height() - 4));
        // Computed by addition because QRect::right() and bottom() lie one pixel short of the true
        // edge. With an area from 0 to 1000, a hint 200 wide at 900 would end at 1100, so it moves
        // to 798.
        const int availRight = avail.x() + avail.width(), availBottom = avail.y() + avail.height();
        // Kept 2 pixels inside the screen's edges.
        if (r.x() + r.width() > availRight) r.moveLeft(availRight - 2 - r.width());
        if (r.y() + r.height() > availBottom) r.moveTop(availBottom - 2 - r.height());
        if (r.x() < avail.x()) r.moveLeft(avail.x() + 2);
        if (r.y() < avail.y()) r.moveTop(avail.y() + 2);
    }
    // The geometry is set before showing, so a hidden window comes up at its final place.
    setGeometry(r);
    show();
    raise();
    update();
}

void THTMLHintWindow::ActivateHintData(const QRect& Rect, const QString& AHint, QObject* AData) {
    takeGridImages(AData);
    ActivateHint(Rect, AHint);
}

// Only the top left corner of Rect counts; the size comes from the text. The colour is whatever
// was set last.
void THTMLHintWindow::ActivateHint(const QRect& Rect, const QString& AHint) {
    FPlain = false;
    SetText(AHint);
    const int pad = measure(AHint, boxOnScreen(Rect.topLeft(), kMaxHintWidth));
    if (pad < 0) return;
    place(QRect(Rect.left(), Rect.top(), FTextWidth + pad, FTextHeight + 4));
}

// Measures without showing and returns the bare text size at the origin, without the padding.
// MaxWidth is not limited to a screen here. The measuring writes the same fields that paintEvent
// reads.
QRect THTMLHintWindow::CalcHintRect(int MaxWidth, const QString& AHint, QObject* AData) {
    FPlain = false;
    takeGridImages(AData);
    if (measure(AHint, MaxWidth) < 0) return QRect();
    return QRect(0, 0, FTextWidth, FTextHeight);
}

// Shows the text literally, so tags appear as characters.
void THTMLHintWindow::ActivatePlainHint(QPoint ScreenPos, const QString& Text, int MaxWidth, TColor Color) {
    FPlain = true;
    SetColor(Color);
    SetText(Text);
    const int pad = measure(Text, boxOnScreen(ScreenPos, MaxWidth));
    if (pad < 0) return;
    place(QRect(ScreenPos.x(), ScreenPos.y(), FTextWidth + pad, FTextHeight + 4));
}

void THTMLHintWindow::ActivateHint(QPoint ScreenPos, const QString& Text, int MaxWidth, TColor Color) {
    FPlain = false;
    SetColor(Color);
    SetText(Text);
    const int pad = measure(Text, boxOnScreen(ScreenPos, MaxWidth));
    if (pad < 0) return;
    place(QRect(ScreenPos.x(), ScreenPos.y(), FTextWidth + pad, FTextHeight + 4));
}

namespace {

// The lines of Text wrapped to Box's width that fit its height; the last one ends in an ellipsis.
void drawElided(QPainter& p, const QRect& Box, const QString& Text) {
    const QFontMetrics fm(p.font());
    QString shown = Text;
    shown.replace(u'\t', u' ');
    QTextLayout layout(shown, p.font());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int y = 0;
    std::vector<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's text length is read, since this is what lays the
        // line out.
        line.setLineWidth(Box.width());
        if (y + fm.height() > Box.height() && !lines.empty()) break;
        line.setPosition(QPointF(0, y));
        lines.push_back(line);
        y += fm.height();
    }
    layout.endLayout();
    for (size_t i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        QString part = shown.mid(line.textStart(), line.textLength());
        if (part.endsWith(u'\n')) part.chop(1);
        // The ellipsis is added first so that it shows even when the last line would fit by
        // itself; a line too long is shortened further.
        if (i + 1 == lines.size()) part = fm.elidedText(part + QChar(0x2026), Qt::ElideRight, Box.width());
        // drawText with a point takes the baseline, hence the ascent.
        p.drawText(QPoint(Box.left(), Box.top() + int(line.y()) + fm.ascent()), part);
    }
}

}  // namespace

void THTMLHintWindow::paintEvent(QPaintEvent*) {
    plat::TCanvas cv(this);
    const int w = width(), h = height();
    cv.Brush().SetColor(FColor);
    cv.Brush().SetStyle(plat::bsSolid);
    cv.FillRect(plat::TRect{0, 0, w, h});
    // A sunken frame: light along the left and top, dark shadow along the bottom and right.
    cv.Pen().SetColor(plat::cl3DLight);
    cv.MoveTo(0, h - 2);
    cv.LineTo(0, 0);
    cv.LineTo(w - 1, 0);
    cv.Pen().SetColor(plat::cl3DDkShadow);
    cv.MoveTo(0, h - 1);
    cv.LineTo(w - 1, h - 1);
    cv.LineTo(w - 1, -1);
    // A text taller than the window (bounded to its screen) starts at the top and is cut below.
    const int top = std::max(2, (h - FTextHeight) / 2);
    plat::TRect r{4, top, w - 4, top + FTextHeight + 8};
    cv.Brush().SetStyle(plat::bsClear);
    if (FPlain) {
        QPainter* p = cv.Painter();
        p->setFont(font());
        p->setPen(plat::ToQColor(plat::clInfoText));
        // A text 30 high in a window of 34 starts at 2 and fits. When place has cut the height,
        // the remaining space is filled with whole lines instead.
        if (top + FTextHeight <= h) {
            p->drawText(QRect(4, top, w - 8, FTextHeight), Qt::TextWordWrap | Qt::TextExpandTabs, FText);
            return;
        }
        drawElided(*p, QRect(4, top, w - 8, h - top - 2), FText);
        return;
    }
    if (FWide) {
        cv.Font().AssignQFont(wideFont());
        cv.Font().SetColor(plat::clInfoText);
        cv.DrawText(FWideCaption, r, plat::DT_SINGLELINE | plat::DT_NOPREFIX);
        return;
    }
    cv.Font().AssignQFont(font());
    cv.Font().SetColor(plat::clInfoText);
    // Text, images and container match those given in measure, so the drawing fits the measured
    // size.
    THTMLRenderIn in;
    in.Text = FText;
    in.Rect = r;
    in.Images = Images();
    in.Container = PictureContainer();
    THTMLRenderOut out;
    RenderHTML(cv, in, out);
}

// ---------------------------------------------------------------- the application's hints

namespace {

// The pointer turns null if the window is deleted, and the next hint then creates a new one.
QPointer<THTMLHintWindow>& sharedWindow() {
    static QPointer<THTMLHintWindow> w;
    return w;
}

// Runs as a post routine because a widget must not outlive the QApplication.
void deleteSharedWindow() { delete sharedWindow().data(); }

// Sees the tool-tip event of every widget of the application and shows its tool tip in the HTML
// hint window; the events that end a tool tip hide it.
class HTMLHintFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip: {
                auto* w = qobject_cast<QWidget*>(watched);
                if (!w || w->toolTip().isEmpty()) return false;  // the widget's own handling (a grid's cells)
                const auto* help = static_cast<const QHelpEvent*>(event);
                plat::guarded([&] { ShowApplicationHint(help->globalPos() + QPoint(0, 16), w->toolTip(), nullptr); });
                // Taking the event keeps Qt's own tool tip from showing as well.
                return true;
            }
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::WindowDeactivate:
                // Objects that are not widgets, such as window handles, receive some of these
                // events too and are passed over. The event itself always goes on to its receiver.
                if (watched->isWidgetType()) HideApplicationHint();
                return false;
            default: return false;
        }
    }
};

QPointer<HTMLHintFilter>& filter() {
    static QPointer<HTMLHintFilter> f;
    return f;
}

}  // namespace

// Without an application, or when the state already matches, nothing happens.
void SetApplicationHTMLHints(bool On) {
    if (!qApp) return;
    if (On && !filter()) {
        filter() = new HTMLHintFilter;
        // The application owns the filter; if it is deleted that way, the guarded pointer reads as
        // off.
        filter()->setParent(qApp);
        qApp->installEventFilter(filter());
        // Takes down a Qt tool tip already showing, which the filter does not control.
        QToolTip::hideText();
    } else if (!On && filter()) {
        qApp->removeEventFilter(filter());
        delete filter().data();
        // With the filter gone, no event would hide a hint still on screen.
        HideApplicationHint();
    }
}

bool ApplicationHTMLHints() { return !filter().isNull(); }

// Null until the first hint has been shown.
THTMLHintWindow* ApplicationHintWindow() { return sharedWindow().data(); }

void ShowApplicationHint(QPoint GlobalPos, const QString& Hint, QObject* Data) {
    if (Hint.isEmpty()) {
        HideApplicationHint();
        return;
    }
    if (!sharedWindow()) {
        // Registered once, even if the window is created again later.
        static bool registered = false;
        if (!registered) qAddPostRoutine(deleteSharedWindow);
        registered = true;
        sharedWindow() = new THTMLHintWindow;
    }
    sharedWindow()->ActivateHintData(QRect(GlobalPos, QSize(1, 1)), Hint, Data);
}

// The window is kept for the next hint.
void HideApplicationHint() {
    if (sharedWindow()) sharedWindow()->hide();
}

// ---------------------------------------------------------------- the grid's switch

void TExStringGrid::SetUseHTMLHints(const bool& Value) {
    // The field belongs to this grid, but the switch is shared: the last grid to set it decides
    // for the whole application.
    FUseHTMLHints = Value;
    SetApplicationHTMLHints(Value);
}
