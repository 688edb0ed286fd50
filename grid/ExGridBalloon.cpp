// The balloon tool tip of the cells and the snapshot of a block of cells as a window of its own.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "platform/Colors.h"
#include "platform/Guard.h"
#include "platform/Watch.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

constexpr int kBalloonPad = 8;
// The platform's tool-tip timing where a delay is left at -1.
int platformDelay(QStyle::StyleHint Hint, int Fallback) {
    const int v = QApplication::style()->styleHint(Hint);
    return v > 0 ? v : Fallback;
}

}  // namespace

// ---------------------------------------------------------------- TBalloonWindow

TBalloonWindow::TBalloonWindow(TExStringGrid* AGrid)
    : QWidget(AGrid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::WindowTransparentForInput),
      FGrid(AGrid),
      FShowTimer(new plat::TTimer(this)),
      FHideTimer(new plat::TTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    FShowTimer->SetEnabled(false);
    FHideTimer->SetEnabled(false);
    FShowTimer->SetOnTimer([this](QObject*) {
        FShowTimer->SetEnabled(false);
        Popup(FPending);
    });
    FHideTimer->SetOnTimer([this](QObject*) { Pop(); });
    SetDelays(-1, -1, -1);
    hide();
}

void TBalloonWindow::SetDelays(int Initial, int Reshow, int AutoHide) {
    FInitialDelay = Initial;
    FReshowDelay = Reshow;
    FAutoHideDelay = AutoHide;
    FShowTimer->SetInterval(Initial >= 0 ? Initial : platformDelay(QStyle::SH_ToolTip_WakeUpDelay, 700));
    FHideTimer->SetInterval(AutoHide >= 0 ? AutoHide : 10000);
}

void TBalloonWindow::SetColors(TColor Background, TColor Text) {
    FBackground = Background;
    FTextColor = Text;
    update();
}

void TBalloonWindow::Track(QPoint ClientPt) {
    FPending = ClientPt;
    // While one is shown the next comes after the reshow delay.
    const int reshow = FReshowDelay >= 0 ? FReshowDelay : platformDelay(QStyle::SH_ToolTip_FallAsleepDelay, 100);
    const int initial = FInitialDelay >= 0 ? FInitialDelay : platformDelay(QStyle::SH_ToolTip_WakeUpDelay, 700);
    FShowTimer->SetInterval(isVisible() ? reshow : initial);
    FShowTimer->SetEnabled(true);
}

QSize TBalloonWindow::layoutSize() const {
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics bm(bold);
    const int icon = fm.height();
    const QRect text = fm.boundingRect(QRect(0, 0, 400, 2000), Qt::TextWordWrap, FText);
    const int w = std::max(icon + 4 + bm.horizontalAdvance(FTitle), text.width());
    const int h = std::max(icon, bm.height()) + 4 + text.height();
    return {w + 2 * kBalloonPad, h + 2 * kBalloonPad};
}

void TBalloonWindow::Popup(QPoint ClientPt) {
    // Nothing pops up while the grid sizes, moves or selects.
    if (!FGrid || FGrid->GridState() != plat::gsNormal) return;
    QString title, text;
    int icon = 3;
    // The balloon handler may free the grid, or switch balloons off and this window with them.
    const plat::TWatch alive(this);
    if (!FGrid->GetBalloonText(ClientPt, title, text, icon) || !alive.alive()) return;
    if (text.isEmpty()) {
        Pop();
        return;
    }
    // The title and icon are the window's own; the grid gives the text.
    FText = text;
    // The balloon stays on the screen it shows on, whatever the text: a long one is cut.
    QPoint at = FGrid->viewport()->mapToGlobal(ClientPt) + QPoint(0, 16);
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = FGrid->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    QSize size = layoutSize();
    if (avail.isValid()) {
        size = size.boundedTo(avail.size());
        at.setX(std::clamp(at.x(), avail.left(), avail.right() + 1 - size.width()));
        at.setY(std::clamp(at.y(), avail.top(), avail.bottom() + 1 - size.height()));
    }
    resize(size);
    move(at);
    show();
    update();
    FHideTimer->SetEnabled(false);
    FHideTimer->SetEnabled(true);
}

void TBalloonWindow::Pop() {
    FShowTimer->SetEnabled(false);
    FHideTimer->SetEnabled(false);
    hide();
}

void TBalloonWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = QToolTip::palette();
    const QColor bg = FBackground == plat::clNone ? pal.color(QPalette::ToolTipBase) : plat::ToQColor(FBackground);
    const QColor fg = FTextColor == plat::clNone ? pal.color(QPalette::ToolTipText) : plat::ToQColor(FTextColor);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(bg);
    p.setPen(fg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QFontMetrics fm(font());
    const int icon = fm.height();
    // The error icon: a red disc with a white cross.
    const QRect ir(kBalloonPad, kBalloonPad, icon, icon);
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(ir);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(ir.topLeft() + QPoint(icon / 3, icon / 3), ir.bottomRight() - QPoint(icon / 3, icon / 3));
    p.drawLine(QPoint(ir.right() - icon / 3, ir.top() + icon / 3), QPoint(ir.left() + icon / 3, ir.bottom() - icon / 3));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(fg);
    p.drawText(QRect(ir.right() + 5, kBalloonPad, width(), icon), Qt::AlignVCenter | Qt::AlignLeft, FTitle);
    p.setFont(font());
    p.drawText(QRect(kBalloonPad, ir.bottom() + 5, width() - 2 * kBalloonPad, height()), Qt::TextWordWrap, FText);
}

// ---------------------------------------------------------------- the grid's balloons

void TExStringGrid::BalloonInit() {
    if (FBalloonInitialised) return;
    FBalloonInitialised = true;
    // One window at most, whatever came before.
    delete FBalloonWnd.data();
    auto* w = new TBalloonWindow(this);
    FBalloonWnd = w;
    w->SetDelays(FBalloon->InitialDelay(), FBalloon->ReshowDelay(), FBalloon->AutoHideDelay());
    if (FBalloon->Transparency() != 0) w->setWindowOpacity((255 - FBalloon->Transparency()) / 255.0);
    w->SetColors(FBalloon->BackgroundColor(), FBalloon->TextColor());
}

void TExStringGrid::BalloonDone() {
    // Switching balloons off takes the window away: toggling never leaves windows behind.
    delete FBalloonWnd.data();
    FBalloonWnd = nullptr;
    FBalloonInitialised = false;
}

// ---------------------------------------------------------------- snapshot

bool TExStringGrid::SelectionToForm(const plat::TGridRect& ARect, std::unique_ptr<QWidget>& AForm) {
    // The cells are painted here, outside any paint event: their handlers may free the grid, and
    // Qt goes on with a widget after its paint event returns.
    QImage shot(viewport()->size(), QImage::Format_RGB32);
    shot.fill(plat::ToQColor(Color()));
    if (!PaintCellsInto(shot, QRegion(shot.rect()))) return false;
    plat::TRect a = CellRect(ARect.Left, ARect.Top), b = CellRect(ARect.Right, ARect.Bottom);
    if (b.Left < a.Left) std::swap(a, b);
    if (b.Bottom < a.Bottom) {
        std::swap(a.Top, b.Top);
        std::swap(a.Bottom, b.Bottom);
    }
    const int w = std::max(1, b.Right - a.Left + 1), h = std::max(1, b.Bottom - a.Top + 1);
    QImage pic(w, h, QImage::Format_RGB32);
    pic.fill(plat::ToQColor(Color()));
    {
        QPainter p(&pic);
        p.drawImage(QPoint(0, 0), shot, QRect(a.Left + 1, a.Top + 1, w, h));
        p.setPen(plat::ToQColor(GridFixedLineColor()));
        const bool left = std::min(ARect.Left, ARect.Right) == 0, top = std::min(ARect.Top, ARect.Bottom) == 0;
        if (left && FixedCols() > 0 && Options().contains(plat::goFixedHorzLine)) p.drawLine(0, 0, 0, h - 1);
        if (top && FixedRows() > 0 && Options().contains(plat::goFixedVertLine)) p.drawLine(0, 0, w - 1, 0);
    }
    auto* form = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus);
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->setFocusPolicy(Qt::NoFocus);
    form->setWindowOpacity(192 / 255.0);
    auto* image = new QLabel(form);
    image->setObjectName(QStringLiteral("Image"));
    image->setFocusPolicy(Qt::NoFocus);
    image->setPixmap(QPixmap::fromImage(pic));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    form->resize(w, h);
    AForm.reset(form);
    return true;
}
