// The mouse wheel (moving the current row or scrolling, Ctrl+wheel zoom), middle-button panning
// and the zoom of every column width and row height.
#include "grid/ExGrid.h"
#include "grid/ExGridScopes.h"
#include "platform/CallOut.h"
#include "platform/Form.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cmath>

// Watches the cells' window for the presses and keys that start and end panning.
class TIntelliPanFilter : public QObject {
public:
    explicit TIntelliPanFilter(TExStringGrid* Grid) : QObject(Grid), FGrid(Grid) {}
    // Only presses and keys reach the grid: the other events also come while it is being taken down.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type t = Event->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::KeyPress &&
            t != QEvent::ToolTip)
            return false;
        return FGrid->panFilter(Watched, Event);
    }

private:
    TExStringGrid* FGrid;
};

namespace {

// The pan mark's square and the cursors' size.
constexpr int kPanSize = 32;
// The mark pictures are drawn on this colour, which shows white.
constexpr QRgb kMarkKey = 0xFF008080;

// A filled triangle pointing along (dx, dy) with its tip Reach pixels from the centre.
void arrow(QPainter& p, QPointF c, int dx, int dy, double reach) {
    const double len = std::hypot(double(dx), double(dy));
    const double ux = dx / len, uy = dy / len;
    const QPointF tip(c.x() + ux * reach, c.y() + uy * reach);
    const QPointF base(c.x() + ux * (reach - 6), c.y() + uy * (reach - 6));
    const QPointF side(-uy * 4.5, ux * 4.5);
    QPolygonF tri;
    tri << tip << base + side << base - side;
    p.drawPolygon(tri);
}

QImage drawPanPicture(const QString& Name) {
    QImage img(kPanSize, kPanSize, QImage::Format_ARGB32);
    const bool mark = Name.startsWith(u"INTLI");
    img.fill(mark ? QColor::fromRgba(kMarkKey) : QColor(Qt::transparent));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPointF c(15.5, 15.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(c, 4, 4);
    p.setBrush(Qt::black);
    p.drawEllipse(c, 1.5, 1.5);
    // Arrows of the directions the picture stands for: (dx, dy) pairs.
    static const QHash<QString, QList<QPoint>> kArrows = {
        {QStringLiteral("8000"), {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}},
        {QStringLiteral("8001"), {{0, 1}}},
        {QStringLiteral("8002"), {{-1, 0}}},
        {QStringLiteral("8003"), {{1, 0}}},
        {QStringLiteral("8004"), {{0, -1}}},
        {QStringLiteral("8005"), {{1, -1}}},
        {QStringLiteral("8006"), {{-1, -1}}},
        {QStringLiteral("8007"), {{1, 1}}},
        {QStringLiteral("8008"), {{-1, 1}}},
        {QStringLiteral("INTLI1"), {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}},
        {QStringLiteral("INTLI2"), {{-1, 0}, {1, 0}}},
        {QStringLiteral("INTLI3"), {{0, -1}, {0, 1}}},
    };
    for (const QPoint& d : kArrows.value(Name)) arrow(p, c, d.x(), d.y(), 14);
    return img;
}

}  // namespace

QImage TExStringGrid::PanPicture(const QString& Name) {
    static QHash<QString, QImage> cache;
    auto it = cache.find(Name);
    if (it == cache.end()) it = cache.insert(Name, drawPanPicture(Name));
    return *it;
}

// ---------------------------------------------------------------- zoom

void TExStringGrid::Zoom(int X) {
    if (FZoomFactor + X < -10 || FZoomFactor + X > 10) return;
    const bool locked = ScrollLock();
    SetScrollLock(true);
    FZoomFactor += X;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    // Each new size may scroll the grid, whose handler may free it: the zoom stops there.
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    for (int c = 0; c < ColCount(); ++c)
        if (ColWidths(c) > 0 && ColWidths(c) + X > 0 && !setColWidths(c, ColWidths(c) + X)) return;
    for (int r = 0; r < RowCount(); ++r)
        if (RowHeights(r) > 0 && RowHeights(r) + X > 0 && !setRowHeights(r, RowHeights(r) + X)) return;
    if (!held.End() || !update.End()) return;
    SetScrollLock(locked);
    if (ScrollProportional()) {
        UpdateProportionalVScroll();
        UpdateProportionalHScroll();
    }
}

// ---------------------------------------------------------------- wheel

void TExStringGrid::MouseWheelNotch(int Delta, plat::TShiftState Shift, QPoint MousePos) {
    if (FWheelPan) return;
    // The window is asked first; when it takes the notch the base grid's wheel steps run.
    if (auto* form = qobject_cast<plat::TForm*>(FindOwnerForm(this)); form && form->OnMouseWheel) {
        bool taken = false;
        if (!plat::runOut({this, form}, [&] { taken = form->OnMouseWheel(Shift, Delta, MousePos); })) return;
        if (taken) {
            TBaseGrid::MouseWheelNotch(Delta, Shift, MousePos);
            return;
        }
    }

    handleWheel(Delta, Shift, MousePos);
}

bool TExStringGrid::handleWheel(int Delta, plat::TShiftState Shift, QPoint MousePos) {
    const bool towards = Delta < 0;
    int lines = FWheelScrollLines;
    if (lines == 0) lines = QApplication::wheelScrollLines();
    if (lines < 0) lines = VisibleRowCount();
    if (Shift.contains(plat::ssCtrl) && FIntelliZoom) {
        // The zoom's scroll handler may free the grid.
        if (!plat::runOut(this, [&] { Zoom(towards ? lines : -lines); })) return true;
        AutoSizeCells(true, 4, 4);  // untouched after: the notch was taken
        return true;
    }
    if (!FEnableWheel || (FFixedRowAlways && RowCount() == 1)) return true;
    const bool move = FMouseActions->WheelAction() == waMoveSelection;
    int f = FMouseActions->WheelIncrement() < 1 ? lines : FMouseActions->WheelIncrement();
    int target = Row();
    if (!move) {
        if (towards) {
            // The scroll's handler may free the grid: the notch ends there.
            if (TopRow() < RowCount() - VisibleRowCount() && !goTopRow(std::min(TopRow() + f, RowCount() - 1)))
                return true;
        } else {
            if (TopRow() - f < FixedRows()) f = TopRow() - FixedRows();
            if (TopRow() > FixedRows() && !goTopRow(TopRow() - f)) return true;
        }
    } else {
        target = towards ? Row() + f : Row() - f;
    }
    target = std::clamp(target, FixedRows(), std::max(FixedRows(), RowCount() - FFixedFooters - 1));
    // The cell's handlers may free the grid: the notch ends there.
    if ((Col() < FixedCols() || Col() > ColCount() - 1) &&
        !goCol(std::clamp(Col(), FixedCols(), std::max(FixedCols(), ColCount() - 1))))
        return true;

    const plat::TGridRect before = Selection();
    const bool keepLeft = Options().contains(plat::goRowSelect) && FNavigation->KeepHorizScroll();
    int delta = 0;
    if (target >= 0 && target < RowCount()) {
        const int left = LeftCol();
        StartUpdate();
        if (FMouseActions->DisjunctRowSelect() && move) ClearRowSelect();
        delta = target - Row();
        if (move) {
            // The row's handlers may free the grid: the notch ends there.
            if (!goRow(target)) return true;
            // A refused edit keeps the cursor on its cell: no second try half the way.
            const bool refused = FEditing && (defaultEditorOpen() || FSpecialEditor);
            if (Row() != target && !refused) {
                // The setter fell short (a refused or hidden row): half the way, halves to even,
                // inside the grid as the setter's handlers left it.
                const int half = Row() + int(std::nearbyint((target - Row()) / 2.0));
                if (!goRow(std::clamp(half, 0, RowCount() - 1))) return true;
                if (TopRow() > FixedRows() && !goTopRow(TopRow() - 1)) return true;
            }
        }
        if (keepLeft && !setLeftCol(left)) return true;
        ResetUpdate();
    }
    bool handled = true;
    MouseWheelScrolled(delta, handled);
    if ((FMouseActions->WheelIncrement() != 0 || FMouseActions->DisjunctRowSelect()) && handled) {
        auto& event = towards ? OnMouseWheelDown : OnMouseWheelUp;
        if (event) {
            bool h = false;
            const bool stays =
                FMouseActions->DisjunctRowSelect()
                    ? plat::callOut(this, event, this, plat::ShiftStateOf(QApplication::keyboardModifiers(), Qt::NoButton),
                                    MousePos, h)
                    : plat::callOut(this, event, this, plat::TShiftState{}, QPoint(0, 0), h);
            if (!stays) return true;
        }
    }
    const plat::TGridRect after = Selection();
    if ((before.Left != after.Left || before.Top != after.Top || before.Right != after.Right ||
         before.Bottom != after.Bottom) &&
        !SelectionChanged(after.Left, after.Top, after.Right, after.Bottom))
        return true;
    if (FSearchFooter->Visible() && TopRow() == RowCount() - VisibleRowCount() && !keepLastRowAboveSearchFooter())
        return true;
    InvalidateGrid();
    return true;
}

bool TExStringGrid::DoMouseWheelDown(plat::TShiftState Shift, QPoint MousePos) { return HandleWheelDown(Shift, MousePos); }
bool TExStringGrid::DoMouseWheelUp(plat::TShiftState Shift, QPoint MousePos) { return HandleWheelUp(Shift, MousePos); }

bool TExStringGrid::wheelStep(bool Down, plat::TShiftState Shift, QPoint MousePos) {
    if (FMouseActions->WheelAction() == waScroll || !FEnableWheel) {
        bool result = false;
        auto& event = Down ? OnMouseWheelDown : OnMouseWheelUp;
        if (event && !plat::callOut(this, event, this, Shift, MousePos, result)) return true;
        return result;
    }
    const bool direct = FMouseActions->DirectEdit();
    FMouseActions->SetDirectEdit(false);
    // Put back while the grid is there: the step's handlers may free it.
    struct Restore {
        QPointer<TExStringGrid> g;
        bool v;
        ~Restore() {
            if (g) g->FMouseActions->SetDirectEdit(v);
        }
    } restore{this, direct};
    auto base = [&] {
        if (Down) return TBaseGrid::DoMouseWheelDown(Shift, MousePos);
        return TBaseGrid::DoMouseWheelUp(Shift, MousePos);
    };
    if (Options().contains(plat::goRowSelect) && FNavigation->KeepHorizScroll()) {
        const int left = LeftCol();
        StartUpdate();
        // The step's handlers may free the grid: nothing of it is touched then.
        bool result = false;
        if (!plat::runOut(this, [&] { result = base(); })) return true;
        if (!setLeftCol(left)) return true;
        ResetUpdate();
        return result;
    }
    const bool editing = EditorMode();
    bool result = false;
    if (!plat::runOut(this, [&] { result = base(); })) return true;
    if (editing) setFocus(Qt::OtherFocusReason);
    return result;
}

bool TExStringGrid::HandleWheelDown(plat::TShiftState Shift, QPoint MousePos) { return wheelStep(true, Shift, MousePos); }

bool TExStringGrid::HandleWheelUp(plat::TShiftState Shift, QPoint MousePos) {
    if (FMouseActions->WheelAction() != waScroll && FEnableWheel && (Row() >= RowCount() || Col() >= ColCount()))
        return true;
    return wheelStep(false, Shift, MousePos);
}

// ---------------------------------------------------------------- IntelliPan

void TExStringGrid::installPanFilter() { viewport()->installEventFilter(new TIntelliPanFilter(this)); }

bool TExStringGrid::panFilter(QObject* Watched, QEvent* Event) {
    if (Watched != viewport()) return false;
    const QEvent::Type t = Event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(Event);
        if (FWheelPan) {
            // The press ends panning and then does what it does.
            if (m->button() == Qt::LeftButton || m->button() == Qt::MiddleButton || m->button() == Qt::RightButton)
                plat::guarded([&] { StopIntelliPan(); });
            return false;
        } else if (m->button() == Qt::MiddleButton && t == QEvent::MouseButtonPress) {
            plat::guarded([&] { StartIntelliPan(m->position().toPoint()); });
            return FWheelPan;
        }
    } else if (t == QEvent::KeyPress && FWheelPan) {
        plat::guarded([&] { StopIntelliPan(); });
    } else if (t == QEvent::ToolTip && FWheelPan) {
        return true;  // no hints while panning
    }
    return false;
}

void TExStringGrid::setPanCursor(int Id) {
    if (FPanCursorId == Id) return;
    FPanCursorId = Id;
    viewport()->setCursor(QCursor(QPixmap::fromImage(PanPicture(QString::number(Id))), kPanSize / 2, kPanSize / 2));
}

void TExStringGrid::showPanMark() {
    static const char* const kMarks[] = {"INTLI3", "INTLI2", "INTLI1"};
    if (FIntelliPan > ipBoth) return;
    if (!FPanMark) {
        // The mark's key colour shows white.
        QImage img = PanPicture(QString::fromLatin1(kMarks[FIntelliPan])).convertToFormat(QImage::Format_RGB32);
        const QRgb key = img.pixel(0, 0);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == key) img.setPixel(x, y, qRgb(255, 255, 255));
        auto* w = new QWidget(viewport());
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setBrush(QPalette::Window, QPixmap::fromImage(img));
        w->setPalette(pal);
        w->setFixedSize(img.size());
        FPanMark = w;
    }
    const int x = UseRightToLeftAlignment() ? FWheelPanPos.x() - kPanSize + 1 : FWheelPanPos.x();
    FPanMark->move(x, FWheelPanPos.y());
    FPanMark->show();
}

void TExStringGrid::StartIntelliPan(QPoint ClientPos) {
    if (!FWndCreated || FWheelPan || FIntelliPan == ipNone || FixedRows() >= RowCount()) return;
    FPanOldCursor = viewport()->cursor();
    FPanCursorId = 0;
    setPanCursor(8000);
    FWheelPan = true;
    FWheelPanPos = ClientPos;
    if (!FWheelTimer) {
        FWheelTimer = std::make_unique<plat::TTimer>();
        FWheelTimer->SetOnTimer([this](QObject*) { IntelliPanTick(viewport()->mapFromGlobal(QCursor::pos())); });
    }
    FWheelTimer->SetInterval(10);
    FWheelTimer->SetEnabled(true);
    viewport()->grabMouse();
    showPanMark();
}

void TExStringGrid::StopIntelliPan() {
    if (!FWheelPan) return;
    viewport()->releaseMouse();
    if (FWheelTimer) FWheelTimer->SetEnabled(false);
    viewport()->setCursor(FPanOldCursor);
    FPanCursorId = 0;
    FWheelPan = false;
    if (FPanMark) FPanMark->hide();
    InvalidateRect(plat::TRect::fromQRect(QRect(FWheelPanPos, QSize(kPanSize, kPanSize))));
}

void TExStringGrid::IntelliPanTick(QPoint CursorClientPos) {
    if (!FWheelPan) return;
    int v = 0, h = 0;
    if (FIntelliPan != ipHorizontal) {
        if (CursorClientPos.y() < FWheelPanPos.y() - 5) v = -1;
        if (CursorClientPos.y() > FWheelPanPos.y() + 5) v = 1;
    }
    if (FIntelliPan != ipVertical) {
        if (CursorClientPos.x() > FWheelPanPos.x() + 5) h = 1;
        if (CursorClientPos.x() < FWheelPanPos.x() - 5) h = -1;
    }
    // The cursor by (v + 1, h + 1).
    static constexpr int kCursor[3][3] = {{8006, 8004, 8005}, {8002, 8000, 8003}, {8008, 8001, 8007}};
    const plat::TGridRect before = Selection();
    // Every step below fires the program's handlers, which may change the rows or end the pan:
    // counts are read again before each step, as the wheel's road does.
    const auto lastRow = [this] { return RowCount() - FFixedFooters - 1; };
    // Each step answers false when a handler freed the grid: the tick ends there.
    if (Row() < FixedRows() && FixedRows() < RowCount() && !goRow(FixedRows())) return;
    if (Row() > lastRow() && lastRow() >= FixedRows() && !goRow(lastRow())) return;
    if (Col() > ColCount() - FFixedRightCols - 1 && !goCol(std::max(FixedCols(), ColCount() - FixedCols() - 1)))
        return;
    if (Col() < FixedCols() && !goCol(FixedCols())) return;
    if (FMouseActions->WheelAction() == waScroll) {
        if (h == -1 && LeftCol() > FixedCols() && !plat::runOut(this, [&] { SetLeftCol(LeftCol() - 1); })) return;
        if (h == 1 && LeftCol() < ColCount() - VisibleColCount() &&
            !plat::runOut(this, [&] { SetLeftCol(LeftCol() + 1); }))
            return;
        if (v == -1 && TopRow() > FixedRows() && !goTopRow(TopRow() - 1)) return;
        if (v == 1 && TopRow() < RowCount() - VisibleRowCount() && !goTopRow(TopRow() + 1)) return;
    } else {
        if (h == -1 && Col() > FixedCols() && !goCol(Col() - 1)) return;
        if (h == 1 && Col() < ColCount() - FFixedRightCols - 1 && !goCol(Col() + 1)) return;
        if (v == -1 && Row() > FixedRows() && !goRow(Row() - 1)) return;
        if (v == 1 && Row() < lastRow() && !goRow(Row() + 1)) return;
    }
    setPanCursor(kCursor[v + 1][h + 1]);
    showPanMark();
    const plat::TGridRect after = Selection();
    if (before.Left != after.Left || before.Top != after.Top || before.Right != after.Right ||
        before.Bottom != after.Bottom)
        (void)SelectionChanged(after.Left, after.Top, after.Right, after.Bottom);
}
