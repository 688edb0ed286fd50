#include "platform/StringGrid.h"

#include "platform/AheadPicture.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "platform/GridGeometry.h"
#include "platform/Guard.h"
#include "platform/InplaceEdit.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace plat {

namespace {
const QString kIndexError = QStringLiteral("Grid index out of range");

TGridRect normalized(TGridCoord a, TGridCoord b) {
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Where index i stands after the item at `from` moved to `to`.
int movedIndex(int i, int from, int to) {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (from > to && i >= to && i < from) return i + 1;
    return i;
}

// How near a border the pointer starts a sizing.
constexpr int kSizingSlack = 3;
int toInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// The pixel span [p0, p1) of items lo..hi of an axis whose items below `fixed` stand at the start
// and whose scrolling items start with `first` after them; false when none of them is on screen.
bool axisSpan(const TGridAxis& a, int fixed, int first, int client, int lo, int hi, int& p0, int& p1) {
    lo = std::max(lo, 0);
    hi = std::min(hi, a.Count() - 1);
    if (lo > hi || client <= 0) return false;
    const int64_t fixedExt = a.Start(fixed);
    const int64_t base = a.Start(first);
    auto startOf = [&](int i) { return i < fixed ? a.Start(i) : fixedExt + a.Start(i) - base; };
    // Scrolling items before the first one are not on screen.
    if (hi >= fixed && hi < first) hi = fixed - 1;
    if (lo >= fixed && lo < first) lo = first;
    if (lo > hi) return false;
    const int64_t s = startOf(lo);
    const int64_t e = startOf(hi) + a.Size(hi);
    if (s >= client) return false;
    p0 = toInt(s);
    p1 = toInt(std::min<int64_t>(e, client));
    return true;
}
}  // namespace

// The viewport is a control of its own, so painting, keys, clicks, double clicks and focus come in
// through the control base; it hands each to the grid's overridable step.
class TStringGrid::Viewport : public TCustomControl {
public:
    explicit Viewport(TStringGrid* grid) : grid_(grid) {
        SetControlStyle({csClickEvents, csDoubleClicks, csOpaque});
        ahead_ = new TAheadPicture(
            this, [this](QPaintDevice& device, const QRegion& region) { (void)paintAhead(device, region); });
    }
    TStringGrid* grid_;  // cleared when the grid starts to go away
    TAheadPicture* ahead_;  // owned by this viewport
    using TCustomControl::LastKeyOnKeypad;

    // The scroll notice a hold inside Qt's geometry event kept, told once Qt is done with the grid;
    // one waits at a time and reads the top-left as it then stands.
    static void tellScroll(TStringGrid* g) {
        if (std::exchange(g->scrollTellPending_, true)) return;
        focusNotices::Tell(g, [g] {
            // A scroll told since has told the final top-left.
            if (!std::exchange(g->scrollTellPending_, false) || g->destroying_) return;
            (void)runOut(g, [&] { g->TopLeftChanged(); });  // untouched after: the notice's last step
        });
    }

    // The bars a layout inside Qt's geometry event left unwritten, written once Qt is done with the
    // grid as the grid then stands.
    static void tellBars(TStringGrid* g) {
        focusNotices::Tell(g, [g] {
            if (!std::exchange(g->barsWait_, false) || g->destroying_) return;
            (void)runOut(g, [&] { g->UpdateScrollRange(); });  // untouched after: the notice's last step
        });
    }

    // An edit (the grid's, or a descendant's own) whose cell a layout inside Qt's geometry event put
    // off screen ends once Qt is done with the grid, if its cell is off screen still.
    static void tellPlaceEditor(TStringGrid* g) {
        focusNotices::Tell(g, [g] {
            if (!g->destroying_) (void)g->placeEditor();  // untouched after: the notice's last step
        });
    }

    // Focus that leaves the grid from its edit ends the edit with its text kept, once Qt's focus
    // change is over (the write's handler may free the grid or its window), before the exit step.
    static void tellEndEdit(TStringGrid* g) {
        focusNotices::Tell(g, [g] {
            // The focus came back to the edit before this was told: the edit goes on.
            if (g->destroying_ || (g->editor_ && g->editor_->hasFocus())) return;
            (void)runOut(g, [&] { (void)g->endEditor(true, false); });
        });
    }

protected:
    // A key the viewport leaves goes on to the grid itself, which must not hand it back.
    bool event(QEvent* e) override {
        const bool key = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
        // Nothing follows any other event here: no call out around it (inside a focus-in or a
        // paint Qt goes on with the viewport after the event).
        if (!key) return TCustomControl::event(e);
        if (grid_) grid_->keyLeftByViewport_ = e;
        // The key's handlers may free the grid, and this viewport with it.
        bool result = false;
        if (!runOut(this, [&] { result = TCustomControl::event(e); })) return result;
        if (grid_ && e->isAccepted()) grid_->keyLeftByViewport_ = nullptr;
        return result;
    }
    void Paint() override {
        if (grid_) grid_->Paint();
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        if (grid_) grid_->KeyDown(Key, Shift);
    }
    void KeyPress(QChar& Key) override {
        if (grid_) grid_->CharTyped(Key);
    }
    void KeyUp(uint16_t& Key, TShiftState Shift) override {
        if (grid_) grid_->KeyUp(Key, Shift);
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        if (grid_) grid_->MouseDown(Button, Shift, X, Y);
    }
    void MouseMove(TShiftState Shift, int X, int Y) override {
        if (grid_) grid_->MouseMove(Shift, X, Y);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        if (grid_) grid_->MouseUp(Button, Shift, X, Y);
    }
    void Click() override {
        if (grid_) grid_->Click();
    }
    void DblClick() override {
        if (grid_) grid_->DblClick();
    }
    // Focus that moves between the cells and the editor stays inside the grid: no enter or exit. Where
    // the focus went is read now, and so is what the grid's step decides; what the step does waits
    // for Qt's focus change to be over.
    void focusInEvent(QFocusEvent* event) override {
        // Qt goes on with the viewport after its focus-in: the enter step, whose handlers may free
        // the grid or its window, waits for Qt's focus change to be over, and so does the grid's
        // (no call out here). Told at once only outside one, where it may free the grid.
        const QPointer<Viewport> self(this);
        TCustomControl::focusInEvent(event);
        if (!self || !grid_) return;
        if (grid_->focusFromEditor_) {
            grid_->focusFromEditor_ = false;
            grid_->InvalidateCell(grid_->current_.X, grid_->current_.Y);
            return;
        }
        guarded([&] { grid_->DoEnter(); });
    }
    void focusOutEvent(QFocusEvent* event) override {
        const QPointer<Viewport> self(this);
        TCustomControl::focusOutEvent(event);
        if (!self || !grid_) return;
        if (grid_->editor_ && QApplication::focusWidget() == grid_->editor_) {
            grid_->focusToEditor_ = true;
            grid_->InvalidateCell(grid_->current_.X, grid_->current_.Y);
            return;
        }
        guarded([&] { grid_->DoExit(); });
    }
    void paintEvent(QPaintEvent* event) override {
        // In the window's repaint the picture painted ahead is copied; a grab paints here.
        if (ahead_->PaintEvent(event)) return;
        if (grid_) {
            grid_->paintRect_ = event->rect();
            grid_->paintRegion_ = event->region();
            grid_->scrolledSincePaint_ = false;
        }
        // A cell's handler may free the grid, and this viewport with it.
        if (!runOut(this, [&] { TCustomControl::paintEvent(event); })) return;
        if (grid_) {
            grid_->paintRect_ = QRect();
            grid_->paintRegion_ = QRegion();
        }
    }

public:
    // The cells of `region`, drawn onto `device` outside any paint event (ahead of the window's
    // repaint, or for a picture of the cells): a cell's handler may free the grid, this viewport
    // and the window; false then.
    [[nodiscard]] bool paintAhead(QPaintDevice& device, const QRegion& region) {
        // Asked by a handler of a paint of the grid that runs: the canvas stays that paint's.
        if (!grid_ || Painting()) return true;
        grid_->paintRect_ = region.boundingRect();
        grid_->paintRegion_ = region;
        grid_->scrolledSincePaint_ = false;
        QPaintDevice* const measure = Canvas().Device();
        Canvas().SetDevice(&device);
        {
            // A drawing handler that raises leaves the canvas measuring again, or no paint would
            // run after it.
            const auto back = onExitAlive(this, [&] { Canvas().SetDevice(measure); });
            if (!runOut(this, [&] { Paint(); })) return false;
        }
        if (grid_) {
            grid_->paintRect_ = QRect();
            grid_->paintRegion_ = QRegion();
        }
        return true;
    }
};

void TInplaceEdit::focusInEvent(QFocusEvent* event) {
    // Qt goes on with the edit after its focus-in: the enter steps, the edit's and the grid's, whose
    // handlers may free the grid or its window, wait for Qt's focus change to be over (no call out
    // here). Told at once only outside one, where it may free the grid and this edit with it.
    const QPointer<TInplaceEdit> self(this);
    TCustomMaskEdit::focusInEvent(event);
    if (!self || grid_->IsDestroying()) return;
    // Focus from outside enters the grid; the window coming back to the front, or a pop-up menu
    // closing, gives back the focus the edit never lost (its focus-out left the grid alone).
    const Qt::FocusReason reason = event->reason();
    if (grid_->focusToEditor_)
        grid_->focusToEditor_ = false;
    else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        guarded([&] { grid_->DoEnter(); });
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event) {
    // The base hands over a key's waiting release, whose handler may free the grid and this edit.
    const QPointer<TInplaceEdit> self(this);
    TCustomMaskEdit::focusOutEvent(event);
    if (!self || grid_->IsDestroying()) return;
    QWidget* to = QApplication::focusWidget();
    // A descendant's own focus-out (a refused value) gave the focus back to the edit: it goes on.
    if (to == this && isVisible()) return;
    if (to && (to == grid_->viewport() || to == grid_)) {
        grid_->focusFromEditor_ = true;
        return;
    }
    // A window that only lost the activation, or a pop-up menu, keeps the edit open.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    // Focus that leaves the grid ends the edit with its text kept, then the grid is left. Qt goes on
    // with the edit after its focus-out: the end waits until Qt's focus change is over (no call out
    // here); told at once outside one, it may free the grid and this edit with it.
    TStringGrid::Viewport::tellEndEdit(grid_);
    if (!self) return;
    guarded([&] { grid_->DoExit(); });
}

TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    view_ = new Viewport(this);
    setViewport(view_);
    view_->setAutoFillBackground(false);
    // The viewport takes the focus and the keys itself (the scroll area makes it hand them over).
    setFocusPolicy(Qt::StrongFocus);
    view_->setFocusProxy(nullptr);
    setFocusProxy(view_);
    setFrameShape(QFrame::StyledPanel);
    cols_.SetDefaultSize(64);
    rows_.SetDefaultSize(24);
    cols_.SetCount(5);
    rows_.SetCount(5);
    store_.SetRowCount(5);
    store_.SetColumnHint(5);
    linesChanged();
    for (TScrollBarKind bar : {sbHorizontal, sbVertical}) {
        QScrollBar* b = bar == sbVertical ? verticalScrollBar() : horizontalScrollBar();
        connect(b, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            guarded([&] { barAction(bar, action); });
        });
        b->installEventFilter(this);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollTimer_.SetEnabled(false);
    scrollTimer_.SetInterval(60);
    scrollTimer_.SetOnTimer([this](QObject*) { scrollTick(); });
    (void)layoutChanged();
#if CONF_CALLOUT_INJECTION
    injection::TControlHooks hooks;
    hooks.Going = [this] { return destroying_; };
    hooks.Check = [this] { return CheckConsistency(); };
    injection::Register(this, std::move(hooks));
#endif
}

TStringGrid::~TStringGrid() {
    Destroying();
    focusNotices::Forget(this);
    scrollTimer_.SetOnTimer(nullptr);
    // The editor goes first: its focus loss must not reach a grid half destroyed.
    delete editor_;
    editor_ = nullptr;
    // Focus and paint events during the widget teardown reach no step of a grid half destroyed.
    view_->grid_ = nullptr;
}

// ---- dimensions and options ----

bool TStringGrid::changing() {
    if (oneChange_ > 0 && oneChangeEnded_) return true;
    const uint64_t given = shape();
    return changingAnyShape() && shape() == given;
}

bool TStringGrid::changingAnyShape() {
    if (oneChange_ > 0 && oneChangeEnded_) return true;
    // A descendant's answer is taken only from a grid that stands.
    const TWatch self(this);
    if (!StructureChanging() || !self.alive()) return false;
    if (oneChange_ > 0) oneChangeEnded_ = true;
    return true;
}

bool TStringGrid::endEditorOnShape() {
    const uint64_t given = shape();
    const TWatch self(this);
    return endEditor(true, true) && self.alive() && shape() == given;
}

void TStringGrid::SetColCount(int count) {
    if (count < 1) count = 1;
    if (count == ColCount()) return;
    if (count < ColCount() && !changingAnyShape()) return;
    if (editorMode_ && editorCell_.X >= count && !endEditor(true, true)) return;
    if (count <= fixedCols_) fixedCols_ = count - 1;
    cols_.SetCount(count);
    store_.SetColumnHint(count);
    current_.X = std::min(current_.X, count - 1);
    anchor_.X = std::min(anchor_.X, count - 1);
    topLeft_.X = clampInt(topLeft_.X, fixedCols_, count - 1);
    (void)layoutChanged();
}

void TStringGrid::SetRowCount(int count) {
    if (count < 1) count = 1;
    if (count == RowCount()) return;
    if (count < RowCount()) {
        if (!changingAnyShape()) return;
        // The edit of a row that goes ends as a focus loss ends it: its text goes into its own
        // record before the record goes.
        if (editorMode_ && editorCell_.Y >= count && !endEditor(true, true)) return;
        count = std::min(count, RowCount());
        if (count < 1 || count == RowCount()) return;
        remapRows([count](int r) { return r >= count ? -1 : r; });
    }
    if (count <= fixedRows_) fixedRows_ = count - 1;
    rows_.SetCount(count);
    store_.SetRowCount(count);
    current_.Y = std::min(current_.Y, count - 1);
    anchor_.Y = std::min(anchor_.Y, count - 1);
    topLeft_.Y = clampInt(topLeft_.Y, fixedRows_, count - 1);
    (void)layoutChanged();
}

void TStringGrid::SetFixedCols(int count) { (void)setFixedCols(count); }

bool TStringGrid::setFixedCols(int count) {
    if (count < 0 || count >= ColCount())
        throw EInvalidGridOperation(QStringLiteral("Fixed column count must be less than column count"));
    if (count == fixedCols_) return true;
    fixedCols_ = count;
    topLeft_.X = count;
    current_.X = anchor_.X = count;
    return layoutChanged();
}

void TStringGrid::SetFixedRows(int count) { (void)setFixedRows(count); }

bool TStringGrid::setFixedRows(int count) {
    if (count < 0 || count >= RowCount())
        throw EInvalidGridOperation(QStringLiteral("Fixed row count must be less than row count"));
    if (count == fixedRows_) return true;
    fixedRows_ = count;
    topLeft_.Y = count;
    current_.Y = anchor_.Y = count;
    return layoutChanged();
}

int TStringGrid::ColWidths(int col) const {
    if (col < 0 || col >= ColCount()) throw EInvalidGridOperation(kIndexError);
    return cols_.Size(col);
}

void TStringGrid::SetColWidths(int col, int width) { (void)setColWidths(col, width); }

bool TStringGrid::setColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) throw EInvalidGridOperation(kIndexError);
    width = std::clamp(width, 0, kMaxColWidth);
    if (cols_.Size(col) == width) return true;
    cols_.SetSize(col, width);
    if (!layoutChanged()) return false;
    return runOut(this, [&] { ColWidthsChanged(); });
}

int TStringGrid::RowHeights(int row) const {
    if (row < 0 || row >= RowCount()) throw EInvalidGridOperation(kIndexError);
    return rows_.Size(row);
}

void TStringGrid::SetRowHeights(int row, int height) { (void)setRowHeights(row, height); }

bool TStringGrid::setRowHeights(int row, int height) {
    if (row < 0 || row >= RowCount()) throw EInvalidGridOperation(kIndexError);
    height = std::clamp(height, 0, kMaxRowHeight);
    if (rows_.Size(row) == height) return true;
    rows_.SetSize(row, height);
    if (!layoutChanged()) return false;
    return runOut(this, [&] { RowHeightsChanged(); });
}

void TStringGrid::SetDefaultColWidth(int width) { (void)setDefaultColWidth(width); }

bool TStringGrid::setDefaultColWidth(int width) {
    cols_.SetDefaultSize(std::clamp(width, 0, kMaxColWidth));
    if (!layoutChanged()) return false;
    return runOut(this, [&] { ColWidthsChanged(); });
}

void TStringGrid::SetDefaultRowHeight(int height) { (void)setDefaultRowHeight(height); }

bool TStringGrid::setDefaultRowHeight(int height) {
    rows_.SetDefaultSize(std::clamp(height, 0, kMaxRowHeight));
    if (!layoutChanged()) return false;
    return runOut(this, [&] { RowHeightsChanged(); });
}

void TStringGrid::SetGridLineWidth(int width) { (void)setGridLineWidth(width); }

bool TStringGrid::setGridLineWidth(int width) {
    lineWidth_ = std::max(width, 0);
    linesChanged();
    return layoutChanged();
}

void TStringGrid::SetOptions(TGridOptions options) { (void)setOptions(options); }

bool TStringGrid::setOptions(TGridOptions options) {
    if (options == options_) return true;
    options_ = options;
    view_->SetWantTabs(options.contains(goTabs));
    // An edit the new options no longer allow ends with its text kept.
    if (editorMode_ && (!options.contains(goEditing) || options.contains(goRowSelect)) && !endEditor(true, true))
        return false;
    linesChanged();
    return layoutChanged();
}

void TStringGrid::linesChanged() {
    cols_.SetLineWidth(options_.contains(goVertLine) ? lineWidth_ : 0);
    rows_.SetLineWidth(options_.contains(goHorzLine) ? lineWidth_ : 0);
}

void TStringGrid::SetColor(TColor color) {
    color_ = color;
    InvalidateGrid();
}

void TStringGrid::SetFixedColor(TColor color) {
    fixedColor_ = color;
    InvalidateGrid();
}

TFont& TStringGrid::Font() { return view_->Font(); }
TCanvas& TStringGrid::Canvas() { return view_->Canvas(); }

bool TStringGrid::PaintCellsInto(QPaintDevice& device, const QRegion& region) {
    const TWatch self(this);
    return view_->paintAhead(device, region) && self.alive();
}

void TStringGrid::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    setFrameShape(style == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TStringGrid::SetScrollBars(TScrollStyle bars) {
    scrollBars_ = bars;
    const bool h = bars == ssHorizontal || bars == ssBoth;
    const bool v = bars == ssVertical || bars == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    UpdateScrollRange();
}

void TStringGrid::SetDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    InvalidateGrid();
}

bool TStringGrid::Focused() const { return view_->hasFocus(); }

// ---- cells ----

void TStringGrid::checkCell(int col, int row) const {
    if (col < 0 || row < 0 || row >= RowCount()) throw EInvalidGridOperation(kIndexError);
}

void TStringGrid::throwIndexError() { throw EInvalidGridOperation(kIndexError); }

void TStringGrid::SetObjects(int col, int row, std::unique_ptr<TGridObject> object) {
    checkCell(col, row);
    store_.SetObject(col, row, std::move(object));
}

std::unique_ptr<TGridObject> TStringGrid::TakeObjects(int col, int row) {
    checkCell(col, row);
    return store_.TakeObject(col, row);
}

void TStringGrid::MoveRow(int from, int to) { (void)moveRow(from, to); }

bool TStringGrid::moveRow(int from, int to, const std::function<void()>& moved) {
    if (from < 0 || to < 0 || from >= RowCount() || to >= RowCount()) throw EInvalidGridOperation(kIndexError);
    if (from == to) return true;
    if (!changing()) return false;
    store_.MoveRow(from, to);
    rows_.Move(from, to);
    // The current cell, the anchor and the edited cell go with their row.
    for (int* r : {&current_.Y, &anchor_.Y, &editorCell_.Y}) *r = movedIndex(*r, from, to);
    remapRows([from, to](int r) { return movedIndex(r, from, to); });
    if (moved) moved();
    return structureDone();
}

void TStringGrid::SwapRowRecords(int a, int b) { (void)swapRowRecords(a, b); }

bool TStringGrid::swapRowRecords(int a, int b) {
    if (a < 0 || b < 0 || a >= RowCount() || b >= RowCount()) throw EInvalidGridOperation(kIndexError);
    if (a == b) return true;
    if (!changing()) return false;
    remapRows([a, b](int r) { return r == a ? b : r == b ? a : r; });
    // An open edit goes with its record, and the current cell with it.
    if (editorMode_ && (editorCell_.Y == a || editorCell_.Y == b)) {
        const int to = editorCell_.Y == a ? b : a;
        for (int* r : {&current_.Y, &anchor_.Y})
            if (*r == editorCell_.Y) *r = to;
        editorCell_.Y = to;
    }
    store_.SwapRows(a, b);
    ++storeChanges_;
    const int ha = rows_.Size(a), hb = rows_.Size(b);
    if (ha != hb) {
        rows_.SetSize(a, hb);
        rows_.SetSize(b, ha);
        if (!layoutChanged()) return false;
    } else {
        InvalidateGrid();
    }
    return !editorMode_ || structureDone();
}

void TStringGrid::MoveColumn(int from, int to) { (void)moveColumn(from, to); }

bool TStringGrid::moveColumn(int from, int to) {
    if (from < 0 || to < 0 || from >= ColCount() || to >= ColCount()) throw EInvalidGridOperation(kIndexError);
    if (from == to) return true;
    if (!changing()) return false;
    store_.MoveColumn(from, to);
    cols_.Move(from, to);
    for (int* c : {&current_.X, &anchor_.X, &editorCell_.X}) *c = movedIndex(*c, from, to);
    return structureDone();
}

std::vector<TGridStore::TRowRecord> TStringGrid::TakeRowRecords(int row, int count, std::vector<int>& heights) {
    std::vector<TGridStore::TRowRecord> out;
    // untouched after: only the records taken, a local, go back
    (void)takeRowRecords(row, count, out, heights);
    return out;
}

bool TStringGrid::takeRowRecords(int row, int count, std::vector<TGridStore::TRowRecord>& out,
                                 std::vector<int>& heights) {
    out.clear();
    if (row < 0 || count < 0 || int64_t(row) + count > RowCount() || count >= RowCount())
        throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    // An edit whose row goes ends as a focus loss ends it, its text in its own record; any other
    // goes on with its record.
    if (editorMode_ && editorCell_.Y >= row && editorCell_.Y < row + count && !endEditorOnShape()) return false;
    takeRecordsNow(row, count, out, heights);
    return structureDone();
}

void TStringGrid::takeRecordsNow(int row, int count, std::vector<TGridStore::TRowRecord>& out,
                                 std::vector<int>& heights) {
    remapRows([row, count](int r) { return r >= row + count ? r - count : r >= row ? -1 : r; });
    if (editorMode_ && editorCell_.Y >= row + count) editorCell_.Y -= count;
    out = store_.TakeRecords(row, count);
    heights = rows_.EraseRange(row, count);
    const int n = RowCount();
    if (fixedRows_ >= n) fixedRows_ = n - 1;
    for (int* r : {&current_.Y, &anchor_.Y}) {
        if (*r >= row + count) *r -= count;
        else if (*r >= row) *r = std::min(row, n - 1);
    }
    topLeft_.Y = clampInt(topLeft_.Y, fixedRows_, n - 1);
}

void TStringGrid::InsertRowRecords(int row, std::vector<TGridStore::TRowRecord> records,
                                   const std::vector<int>& heights) {
    (void)insertRowRecords(row, std::move(records), heights);
}

bool TStringGrid::insertRowRecords(int row, std::vector<TGridStore::TRowRecord> records,
                                   const std::vector<int>& heights) {
    if (row < 0 || row > RowCount() || heights.size() != records.size()) throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    insertRecordsNow(row, std::move(records), heights);
    return structureDone();
}

void TStringGrid::insertRecordsNow(int row, std::vector<TGridStore::TRowRecord> records,
                                   const std::vector<int>& heights) {
    const int count = int(records.size());
    remapRows([row, count](int r) { return r >= row ? r + count : r; });
    // An open edit goes on with its record.
    if (editorMode_ && editorCell_.Y >= row && editorCell_.Y >= fixedRows_) editorCell_.Y += count;
    store_.InsertRecords(row, std::move(records));
    rows_.InsertRange(row, heights);
    for (int* r : {&current_.Y, &anchor_.Y})
        if (*r >= row && *r >= fixedRows_) *r += count;
}

bool TStringGrid::moveRowBlock(int from, int count, int to, const std::function<void()>& moved) {
    if (from < 0 || count <= 0 || to < 0 || int64_t(from) + count > RowCount() || count >= RowCount() ||
        to > RowCount() - count)
        throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    if (editorMode_ && editorCell_.Y >= from && editorCell_.Y < from + count && !endEditorOnShape()) return false;
    // The records go and come back in one step: no handler runs until the block stands.
    std::vector<TGridStore::TRowRecord> records;
    std::vector<int> heights;
    takeRecordsNow(from, count, records, heights);
    insertRecordsNow(to, std::move(records), heights);
    if (moved) moved();
    return structureDone();
}

bool TStringGrid::PermuteRows(int row, std::span<const size_t> order) {
    bool permuted = false;
    return permuteRows(row, order, permuted) && permuted;
}

bool TStringGrid::permuteRows(int row, std::span<const size_t> order, bool& permuted) {
    permuted = false;
    const int64_t count = int64_t(order.size());
    if (row < 0 || int64_t(row) + count > RowCount()) throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    if (!store_.PermuteRows(row, order)) return true;
    permuted = true;
    rows_.Permute(row, order);
    // An open edit goes on with its record, and the current cell with it.
    if (editorMode_ && editorCell_.Y >= row && editorCell_.Y < row + count) {
        const auto at = std::find(order.begin(), order.end(), size_t(editorCell_.Y - row));
        const int to = row + int(at - order.begin());
        for (int* r : {&current_.Y, &anchor_.Y})
            if (*r == editorCell_.Y) *r = to;
        editorCell_.Y = to;
    }
    // The followed row is where its contents went: row + k took what row + order[k] held.
    std::vector<size_t> where;  // where each row's contents went, for the watched lists
    if (!watchedRows_.empty()) {
        where.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) where[order[k]] = k;
    }
    remapRows([&](int r) {
        if (r < row || r >= row + count) return r;
        if (!where.empty()) return row + int(where[size_t(r - row)]);
        const auto at = std::find(order.begin(), order.end(), size_t(r - row));
        return at == order.end() ? -1 : row + int(at - order.begin());
    });
    return structureDone();
}

std::vector<TGridStore::TRowRecord> TStringGrid::TakeRowRecordList(const std::vector<int>& rows,
                                                                 std::vector<int>& heights) {
    std::vector<TGridStore::TRowRecord> out;
    // untouched after: only the records taken, a local, go back
    (void)takeRowRecordList(rows, out, heights);
    return out;
}

bool TStringGrid::takeRowRecordList(const std::vector<int>& rows, std::vector<TGridStore::TRowRecord>& out,
                                    std::vector<int>& heights) {
    out.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] < 0 || rows[i] >= RowCount() || (i > 0 && rows[i] <= rows[i - 1]))
            throw EInvalidGridOperation(kIndexError);
    if (int(rows.size()) >= RowCount()) throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    // An edit whose row goes ends as a focus loss ends it, its text in its own record; any other
    // goes on with its record.
    if (editorMode_ && std::binary_search(rows.begin(), rows.end(), editorCell_.Y) && !endEditorOnShape())
        return false;
    if (editorMode_)
        editorCell_.Y -= int(std::lower_bound(rows.begin(), rows.end(), editorCell_.Y) - rows.begin());
    remapRows([&rows](int r) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), r);
        return at != rows.end() && *at == r ? -1 : r - int(at - rows.begin());
    });
    out = store_.TakeRecordsList(rows);
    heights = rows_.EraseList(rows);
    const int n = RowCount();
    for (int* r : {&current_.Y, &anchor_.Y}) {
        const int below = int(std::lower_bound(rows.begin(), rows.end(), *r) - rows.begin());
        *r = clampInt(*r - below, 0, n - 1);
    }
    if (fixedRows_ >= n) fixedRows_ = n - 1;
    topLeft_.Y = clampInt(topLeft_.Y, fixedRows_, n - 1);
    return structureDone();
}

void TStringGrid::InsertRowRecordList(const std::vector<int>& positions, std::vector<TGridStore::TRowRecord> records,
                                      const std::vector<int>& heights) {
    (void)insertRowRecordList(positions, std::move(records), heights);
}

bool TStringGrid::insertRowRecordList(const std::vector<int>& positions,
                                      std::vector<TGridStore::TRowRecord> records, const std::vector<int>& heights) {
    const int total = RowCount() + int(records.size());
    if (positions.size() != records.size() || heights.size() != records.size())
        throw EInvalidGridOperation(kIndexError);
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] < 0 || positions[i] >= total || (i > 0 && positions[i] <= positions[i - 1]))
            throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    // A row moves down by the records that land at or above it: positions[k] - k does not fall.
    remapRows([&positions](int r) {
        size_t lo = 0, hi = positions.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (positions[mid] - int(mid) <= r) lo = mid + 1;
            else hi = mid;
        }
        return r + int(lo);
    });
    store_.InsertRecordsList(positions, std::move(records));
    rows_.InsertList(positions, heights);
    // A row keeps its place among the rows that stayed, an open edit's too.
    for (int* r : {&current_.Y, &anchor_.Y, &editorCell_.Y}) {
        if (r == &editorCell_.Y && !editorMode_) continue;
        int k = 0;
        while (k < int(positions.size()) && positions[size_t(k)] <= *r + k) ++k;
        *r += k;
    }
    return structureDone();
}

void TStringGrid::DeleteRow(int row) { (void)deleteRow(row); }

bool TStringGrid::deleteRow(int row) {
    if (row < 0 || row >= RowCount()) throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    // An edit whose row goes ends as a focus loss ends it, its text in its own record first; so
    // does one whose record would move up into the fixed rows (a fixed row before it goes), where
    // nothing is edited. Any other goes on with its record, and the current cell with its own.
    if (editorMode_ && (editorCell_.Y == row || (row < editorCell_.Y && editorCell_.Y <= fixedRows_)) &&
        !endEditorOnShape())
        return false;
    remapRows([row](int r) { return r == row ? -1 : r > row ? r - 1 : r; });
    if (RowCount() > 1) {
        for (int* r : {&current_.Y, &anchor_.Y})
            if (*r > row && *r > fixedRows_) --*r;
        if (editorMode_ && editorCell_.Y > row) --editorCell_.Y;
    }
    if (RowCount() == 1) {
        // The grid keeps one row: the deleted one comes back empty.
        store_.SetRowCount(0);
        store_.SetRowCount(1);
        rows_.Erase(0);
        rows_.Insert(0);
        return layoutChanged();
    }
    store_.DeleteRow(row);
    rows_.Erase(row);
    const int count = RowCount();
    if (fixedRows_ >= count) fixedRows_ = count - 1;
    current_.Y = clampInt(current_.Y, 0, count - 1);
    anchor_.Y = clampInt(anchor_.Y, 0, count - 1);
    topLeft_.Y = clampInt(topLeft_.Y, fixedRows_, count - 1);
    return structureDone();
}

void TStringGrid::DeleteColumn(int col) { (void)deleteColumn(col); }

bool TStringGrid::deleteColumn(int col) {
    if (col < 0 || col >= ColCount()) throw EInvalidGridOperation(kIndexError);
    if (!changing()) return false;
    // An edit whose column goes ends as a focus loss ends it; so does one whose column would move
    // into the fixed columns. Any other goes on with its column, and the current cell with its own.
    if (editorMode_ && (editorCell_.X == col || (col < editorCell_.X && editorCell_.X <= fixedCols_)) &&
        !endEditorOnShape())
        return false;
    if (ColCount() > 1) {
        for (int* c : {&current_.X, &anchor_.X})
            if (*c > col && *c > fixedCols_) --*c;
        if (editorMode_ && editorCell_.X > col) --editorCell_.X;
    }
    store_.DeleteColumn(col);
    if (ColCount() == 1) {
        cols_.Erase(0);
        cols_.Insert(0);
        return layoutChanged();
    }
    cols_.Erase(col);
    fitToColumnsLeft();
    return structureDone();
}

void TStringGrid::fitToColumnsLeft() {
    const int count = ColCount();
    store_.SetColumnHint(count);
    if (fixedCols_ >= count) fixedCols_ = count - 1;
    current_.X = clampInt(current_.X, 0, count - 1);
    anchor_.X = clampInt(anchor_.X, 0, count - 1);
    editorCell_.X = std::min(editorCell_.X, count - 1);
    topLeft_.X = clampInt(topLeft_.X, fixedCols_, count - 1);
}

void TStringGrid::eraseAxisColumns(const std::vector<int>& cols) {
    if (cols.empty()) return;
    if (cols.front() < 0 || cols.back() >= ColCount() || int(cols.size()) >= ColCount())
        throw EInvalidGridOperation(kIndexError);
    // From the right, one column at a time as DeleteColumn moves them.
    for (auto it = cols.rbegin(); it != cols.rend(); ++it) {
        const int col = *it;
        for (int* c : {&current_.X, &anchor_.X})
            if (*c > col && *c > fixedCols_) --*c;
        if (editorMode_ && editorCell_.X > col) --editorCell_.X;
    }
    cols_.EraseList(cols);
    fitToColumnsLeft();
}

void TStringGrid::insertAxisColumns(int at, int count) {
    if (count <= 0) return;
    if (at < 0 || at > ColCount()) throw EInvalidGridOperation(kIndexError);
    cols_.InsertRange(at, std::vector<int>(size_t(count), cols_.DefaultSize()));
    store_.SetColumnHint(ColCount());
    // As the columns appended and moved in one by one: what stood from `at` on moves right.
    for (int* c : {&current_.X, &anchor_.X, &editorCell_.X})
        if (*c >= at) *c += count;
}

// ---- geometry ----

int TStringGrid::ClientWidth() const { return view_->width(); }
int TStringGrid::ClientHeight() const { return view_->height(); }

int TStringGrid::colX(int col) const {
    if (col < fixedCols_) return toInt(cols_.Start(col));
    return toInt(cols_.Start(fixedCols_) + cols_.Start(col) - cols_.Start(topLeft_.X));
}

int TStringGrid::rowY(int row) const {
    if (row < fixedRows_) return toInt(rows_.Start(row));
    return toInt(rows_.Start(fixedRows_) + rows_.Start(row) - rows_.Start(topLeft_.Y));
}

TRect TStringGrid::mirrored(TRect r) const {
    if (!UseRightToLeftAlignment()) return r;
    const int w = ClientWidth();
    return {w - r.Right, r.Top, w - r.Left, r.Bottom};
}

void TStringGrid::visibleEnds(int& lastCol, int& lastRow) const {
    if (!visValid_) {
        auto last = [](const TGridAxis& a, int fixed, int first, int client) {
            const int64_t avail = client - a.Start(fixed);
            if (avail <= 0 || first >= a.Count()) return first - 1;
            return std::min(a.Count() - 1, a.IndexAt(a.Start(first) + avail - 1));
        };
        lastVisCol_ = last(cols_, fixedCols_, topLeft_.X, ClientWidth());
        lastVisRow_ = last(rows_, fixedRows_, topLeft_.Y, ClientHeight());
        visValid_ = true;
    }
    lastCol = lastVisCol_;
    lastRow = lastVisRow_;
}

bool TStringGrid::cellOnScreenSlow(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
    int lastCol, lastRow;
    visibleEnds(lastCol, lastRow);
    const bool colShown = col < fixedCols_ ? cols_.Start(col) < ClientWidth() : col >= topLeft_.X && col <= lastCol;
    if (!colShown) return false;
    return row < fixedRows_ ? rows_.Start(row) < ClientHeight() : row >= topLeft_.Y && row <= lastRow;
}

TRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount() || !cellOnScreen(col, row)) return {};
    const int x = colX(col), y = rowY(row);
    return mirrored({x, y, x + cols_.Size(col), y + rows_.Size(row)});
}

TGridCoord TStringGrid::MouseCoord(int x, int y) const {
    TGridCoord out{-1, -1};
    const int w = ClientWidth(), h = ClientHeight();
    if (UseRightToLeftAlignment()) x = w - 1 - x;
    auto hit = [](const TGridAxis& a, int fixed, int first, int pos, int client) {
        if (pos < 0 || pos >= client) return -1;
        const int64_t fixedExt = a.Start(fixed);
        const int i = pos < fixedExt ? a.IndexAt(pos) : a.IndexAt(pos - fixedExt + a.Start(first));
        return i >= 0 && i < a.Count() ? i : -1;
    };
    out.X = hit(cols_, fixedCols_, topLeft_.X, x, w);
    out.Y = hit(rows_, fixedRows_, topLeft_.Y, y, h);
    return out;
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

void TStringGrid::InvalidateRect(const TRect& r) {
    if (!r.IsEmpty()) view_->ahead_->Update(r.toQRect());
}

void TStringGrid::InvalidateCell(int col, int row) { InvalidateRect(CellRect(col, row)); }

void TStringGrid::InvalidateRow(int row) {
    int y0, y1;
    if (axisSpan(rows_, fixedRows_, topLeft_.Y, ClientHeight(), row, row, y0, y1))
        InvalidateRect({0, y0, ClientWidth(), y1});
}

void TStringGrid::InvalidateCol(int col) {
    int x0, x1;
    if (axisSpan(cols_, fixedCols_, topLeft_.X, ClientWidth(), col, col, x0, x1))
        InvalidateRect(mirrored({x0, 0, x1, ClientHeight()}));
}

void TStringGrid::InvalidateGrid() { view_->ahead_->Update(); }

// ---- current cell, selection, scrolling ----

TGridRect TStringGrid::Selection() const {
    TGridRect sel = normalized(anchor_, current_);
    if (options_.contains(goRowSelect)) {
        sel.Left = fixedCols_;
        sel.Right = ColCount() - 1;
    }
    return sel;
}

void TStringGrid::invalidateGridRect(const TGridRect& g) {
    int x0, x1, y0, y1;
    if (axisSpan(cols_, fixedCols_, topLeft_.X, ClientWidth(), g.Left, g.Right, x0, x1) &&
        axisSpan(rows_, fixedRows_, topLeft_.Y, ClientHeight(), g.Top, g.Bottom, y0, y1))
        InvalidateRect(mirrored({x0, y0, x1, y1}));
}

void TStringGrid::SetSelection(const TGridRect& sel) {
    auto inCols = [&](int c) { return clampInt(c, 0, ColCount() - 1); };
    auto inRows = [&](int r) { return clampInt(r, 0, RowCount() - 1); };
    const TGridRect old = Selection();
    anchor_ = {inCols(sel.Left), inRows(sel.Top)};
    current_ = {inCols(sel.Right), inRows(sel.Bottom)};
    invalidateGridRect(old);
    invalidateGridRect(Selection());
}

void TStringGrid::FocusCell(int col, int row, bool moveAnchor) { (void)setCurrentCell(col, row, moveAnchor); }

bool TStringGrid::setCurrentCell(int col, int row, bool moveAnchor) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) throw EInvalidGridOperation(kIndexError);
    return focusCell(col, row, moveAnchor);
}

bool TStringGrid::focusCell(int col, int row, bool moveAnchor) {
    bool can = false;
    // untouched after: the answer is only kept
    if (!runOut(this, [&] { can = SelectCell(col, row); })) return false;
    return !can || moveCurrent(col, row, moveAnchor, true);
}

void TStringGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show) {
    (void)moveCurrent(col, row, moveAnchor, show);
}

bool TStringGrid::moveCurrent(int col, int row, bool moveAnchor, bool show) {
    // The selection hook runs the program's handlers, which may have shrunk the grid under a
    // target taken before them: a cell that is gone is not moved to.
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return true;
    const bool moved = col != current_.X || row != current_.Y;
    // The edited text goes into its cell before the editor follows the current cell; a write that
    // raises keeps the current cell and the editor as they were.
    if (moved && editorMode_ && editor_ && editor_->Modified() && editorCell_.Y < RowCount()) {
        if (!runOut(this, [&] { SetEditText(editorCell_.X, editorCell_.Y, editor_->Text()); })) return false;
        editor_->SetModified(false);
        // The write's handler may have shrunk the grid too.
        if (col >= ColCount() || row >= RowCount()) return true;
    }
    const TGridRect old = Selection();
    current_ = {col, row};
    if (moveAnchor || !options_.contains(goRangeSelect)) anchor_ = current_;
    if (show && !scrollIntoView(col, row)) return false;
    // Old and new selection (each holds its current cell) are painted again.
    invalidateGridRect(old);
    invalidateGridRect(Selection());
    if (!moved) return true;
    if (editorMode_) {
        bool can = false;
        // untouched after: the answer is only kept
        if (!runOut(this, [&] { can = CanEditShow(); })) return false;
        if (!can) return endEditor(false, true);
        if (!editor_) return true;
        editorCell_ = current_;
        if (!runOut(this, [&] { editor_->UpdateContents(); })) return false;
        if (!placeEditor()) return false;
        if (editorMode_ && editor_) editor_->SelectAll();
        return true;
    }
    if (options_.contains(goAlwaysShowEditor)) return showEditor();
    return true;
}

int TStringGrid::fullyVisible(const TGridAxis& axis, int first, int avail) const {
    if (avail <= 0 || first >= axis.Count()) return 0;
    const int last = axis.IndexAt(axis.Start(first) + avail);
    return std::max(0, std::min(last, axis.Count()) - first);
}

int TStringGrid::VisibleColCount() const {
    return fullyVisible(cols_, topLeft_.X, ClientWidth() - FixedColsWidth());
}

int TStringGrid::VisibleRowCount() const {
    return fullyVisible(rows_, topLeft_.Y, ClientHeight() - FixedRowsHeight());
}

// The smallest first item >= fixed that shows item `last` whole in `avail` pixels (`last` itself
// when it cannot be shown whole).
int TStringGrid::firstTopFor(const TGridAxis& axis, int fixed, int last, int avail) const {
    if (last < fixed) return fixed;
    const int64_t q = axis.Start(last + 1) - avail;
    if (avail <= 0) return last;
    if (q <= axis.Start(fixed)) return fixed;
    int t = axis.IndexAt(q);
    if (axis.Start(t) < q) ++t;
    return clampInt(t, fixed, last);
}

int TStringGrid::MaxTopRow() const {
    return firstTopFor(rows_, fixedRows_, RowCount() - 1, ClientHeight() - FixedRowsHeight());
}

int TStringGrid::MaxLeftCol() const {
    return firstTopFor(cols_, fixedCols_, ColCount() - 1, ClientWidth() - FixedColsWidth());
}

void TStringGrid::SetLeftCol(int col) { (void)setLeftCol(col); }

bool TStringGrid::setLeftCol(int col) { return setTopLeft(clampInt(col, fixedCols_, MaxLeftCol()), topLeft_.Y); }

void TStringGrid::SetTopRow(int row) { (void)setTopRow(row); }

bool TStringGrid::setTopRow(int row) { return setTopLeft(topLeft_.X, clampInt(row, fixedRows_, MaxTopRow())); }

bool TStringGrid::setTopLeft(int col, int row) {
    if (col == topLeft_.X && row == topLeft_.Y) return true;
    const TGridCoord old = topLeft_;
    topLeft_ = {col, row};
    visValid_ = false;
    if (!updateBars(false)) return false;
    if (!scrollPixels(old)) InvalidateGrid();
    if (!placeEditor()) return false;
    // A step holding the notice, or Qt's resizing of the grid, has it told at its end.
    if (scrollHeld_ > 0) {
        scrollWaits_ = true;
        return true;
    }
    // This notice tells the final top-left: one still waiting has nothing left to tell.
    scrollTellPending_ = false;
    return runOut(this, [&] { TopLeftChanged(); });
}

bool TStringGrid::scrollPixels(TGridCoord oldTopLeft) {
    // One axis at a time, left to right, and only what the descendant draws cell by cell.
    const bool vertical = oldTopLeft.X == topLeft_.X, horizontal = oldTopLeft.Y == topLeft_.Y;
    if (vertical == horizontal || UseRightToLeftAlignment() || !view_->isVisible() || !CanScrollPixels()) return false;
    // Scrolls that come faster than the paints (keys without the event loop between them) move
    // the pixels once; after that the next paint draws the page whole, once.
    if (scrolledSincePaint_) return false;
    const int cw = ClientWidth(), ch = ClientHeight();
    if (vertical) {
        const int64_t d = rows_.Start(oldTopLeft.Y) - rows_.Start(topLeft_.Y);
        const int top = FixedRowsHeight();
        if (top >= ch || d == 0 || std::abs(d) >= ch - top) return false;
        view_->scroll(0, int(d), QRect(0, top, cw, ch - top));
    } else {
        const int64_t d = cols_.Start(oldTopLeft.X) - cols_.Start(topLeft_.X);
        const int left = FixedColsWidth();
        if (left >= cw || d == 0 || std::abs(d) >= cw - left) return false;
        view_->scroll(int(d), 0, QRect(left, 0, cw - left, ch));
    }
    scrolledSincePaint_ = true;
    return true;
}

bool TStringGrid::CanScrollPixels() const { return true; }

bool TStringGrid::scrollIntoView(int col, int row) {
    int left = topLeft_.X, top = topLeft_.Y;
    if (row >= fixedRows_) {
        const int avail = ClientHeight() - FixedRowsHeight();
        if (row < top)
            top = row;
        else if (rows_.Start(row + 1) - rows_.Start(top) > avail)
            top = firstTopFor(rows_, fixedRows_, row, avail);
    }
    if (col >= fixedCols_) {
        const int avail = ClientWidth() - FixedColsWidth();
        if (col < left)
            left = col;
        else if (cols_.Start(col + 1) - cols_.Start(left) > avail)
            left = firstTopFor(cols_, fixedCols_, col, avail);
    }
    return setTopLeft(left, top);
}

bool TStringGrid::structureDone() {
    // An edit that went on with its record stays in view with it: the layout does not end it for
    // a cell the change took off the screen.
    const bool busy = std::exchange(editorBusy_, true);
    if (!layoutChanged()) return false;
    editorBusy_ = busy;
    if (editorMode_ && !editorBusy_ && editorCell_.X < ColCount() && editorCell_.Y < RowCount()) {
        if (!scrollIntoView(editorCell_.X, editorCell_.Y)) return false;
        return placeEditor();
    }
    return true;
}

bool TStringGrid::layoutChanged() {
    visValid_ = false;
    // Sizes or counts moved the limits of the scroll position.
    const int left = clampInt(topLeft_.X, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    const int top = clampInt(topLeft_.Y, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    if (!updateBars(true)) return false;
    if ((left != topLeft_.X || top != topLeft_.Y) && !setTopLeft(left, top)) return false;
    InvalidateGrid();
    return placeEditor();
}

// ---- scroll bars ----

// Writing the bars may reach application code (their signals, a descendant's step). Qt goes on
// with the grid after its geometry event: there they are written once Qt is done, range and
// position as the grid then stands.
bool TStringGrid::updateBars(bool range) {
    if (geometryDepth_ > 0) {
        // Told before what the resize step tells after it (its size handler reads the bars).
        if (!std::exchange(barsWait_, true)) Viewport::tellBars(this);
        return true;
    }
    return runOut(this, [&] { range ? UpdateScrollRange() : UpdateScrollPos(); });
}

TScrollBarInfo TStringGrid::ScrollBarInfo(TScrollBarKind bar) const {
    const QScrollBar* b = bar == sbVertical ? verticalScrollBar() : horizontalScrollBar();
    const int page = b->pageStep();
    return {b->minimum(), page > 0 ? b->maximum() + page - 1 : b->maximum(), page, b->value()};
}

void TStringGrid::SetScrollBarInfo(TScrollBarKind bar, const TScrollBarInfo& info) { writeBar(bar, info); }

void TStringGrid::writeBar(TScrollBarKind bar, const TScrollBarInfo& info) {
    QScrollBar* b = bar == sbVertical ? verticalScrollBar() : horizontalScrollBar();
    const int page = std::max(info.Page, 0);
    const int qmax = std::max(info.Min, page > 0 ? info.Max - page + 1 : info.Max);
    b->setRange(info.Min, qmax);
    b->setPageStep(page);
    b->setValue(info.Pos);
}

void TStringGrid::UpdateScrollRange() {
    const bool h = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    const bool v = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    writeBar(sbVertical, {0, v && MaxTopRow() > fixedRows_ ? 127 : 0, 0, 0});
    writeBar(sbHorizontal, {0, h && MaxLeftCol() > fixedCols_ ? 127 : 0, 0, 0});
    UpdateScrollPos();
}

void TStringGrid::UpdateScrollPos() {
    if (trackingBar_ != sbVertical) {
        const int span = MaxTopRow() - fixedRows_;
        verticalScrollBar()->setValue(span > 0 ? MulDiv(topLeft_.Y - fixedRows_, 127, span) : 0);
    }
    if (trackingBar_ != sbHorizontal) {
        const int span = MaxLeftCol() - fixedCols_;
        horizontalScrollBar()->setValue(span > 0 ? MulDiv(topLeft_.X - fixedCols_, 127, span) : 0);
    }
}

void TStringGrid::barAction(TScrollBarKind bar, int action) {
    QScrollBar* b = bar == sbVertical ? verticalScrollBar() : horizontalScrollBar();
    int code;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
    }
    if (code == SB_THUMBTRACK) {
        // The thumb follows the pointer; the bar is not rewritten under it.
        trackingBar_ = bar;
        if (!scrollMessage(bar, code, b->sliderPosition())) return;
        trackingBar_ = -1;
        return;
    }
    const int pos = b->value();
    if (!scrollMessage(bar, code, pos)) return;
    // The slider has already stepped by itself: it shows what the grid made of the message.
    b->setSliderPosition(b->value());
}

void TStringGrid::keyPressEvent(QKeyEvent* event) { forwardKey(event); }

void TStringGrid::keyReleaseEvent(QKeyEvent* event) { forwardKey(event); }

void TStringGrid::forwardKey(QKeyEvent* event) {
    if (event == keyLeftByViewport_) {
        // The viewport left it: it goes on to the grid's parents from here.
        keyLeftByViewport_ = nullptr;
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(view_, event);
    // Handled by the viewport or already passed on to the parents.
    event->accept();
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        const TScrollBarKind bar = watched == verticalScrollBar() ? sbVertical : sbHorizontal;
        QScrollBar* b = static_cast<QScrollBar*>(watched);
        bool alive = true;
        guarded([&] {
            alive = !b->isSliderDown() || scrollMessage(bar, SB_THUMBPOSITION, b->sliderPosition());
            alive = alive && scrollMessage(bar, SB_ENDSCROLL, b->value());
        });
        // The bar went with the grid: its release is not delivered to it.
        if (!alive) return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TStringGrid::scrollMessage(TScrollBarKind bar, int code, int pos) {
    return runOut(this, [&] {
        if (bar == sbVertical)
            VScrollMessage(code, pos);
        else
            HScrollMessage(code, pos);
    });
}

void TStringGrid::HScrollMessage(int ScrollCode, int Pos) { defaultScroll(sbHorizontal, ScrollCode, Pos); }
void TStringGrid::VScrollMessage(int ScrollCode, int Pos) { defaultScroll(sbVertical, ScrollCode, Pos); }

void TStringGrid::defaultScroll(TScrollBarKind bar, int code, int pos) {
    const bool vert = bar == sbVertical;
    const int fixed = vert ? fixedRows_ : fixedCols_;
    const int maxFirst = vert ? MaxTopRow() : MaxLeftCol();
    const int page = std::max(1, vert ? VisibleRowCount() : VisibleColCount());
    int first = vert ? topLeft_.Y : topLeft_.X;
    switch (code) {
        case SB_LINEUP: --first; break;
        case SB_LINEDOWN: ++first; break;
        case SB_PAGEUP: first -= page; break;
        case SB_PAGEDOWN: first += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            if (code == SB_THUMBPOSITION || options_.contains(goThumbTracking))
                first = fixed + MulDiv(pos, maxFirst - fixed, 127);
            break;
        case SB_TOP: first = fixed; break;
        case SB_BOTTOM: first = maxFirst; break;
        default: break;
    }
    const bool alive = vert ? setTopLeft(topLeft_.X, clampInt(first, fixedRows_, MaxTopRow()))
                            : setTopLeft(clampInt(first, fixedCols_, MaxLeftCol()), topLeft_.Y);
    if (!alive) return;
    if (code == SB_ENDSCROLL || code == SB_THUMBPOSITION) UpdateScrollPos();
}

bool TStringGrid::viewportEvent(QEvent* event) {
    switch (event->type()) {
        // The viewport control handles these itself.
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return false;
        default:
            return QAbstractScrollArea::viewportEvent(event);
    }
}

// The grid scrolls by rows and columns itself; the bars' pixel scrolling does not apply.
void TStringGrid::scrollContentsBy(int, int) {}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    // Qt goes on with the grid after this event: a scroll the layout makes is told after it.
    const gridGeometry::Step step(this);
    QAbstractScrollArea::resizeEvent(event);
    guarded([&] { (void)layoutChanged(); });
}

TBracket TStringGrid::holdScrollNotice() {
    return TBracket(
        this,
        [this] {
            if (scrollHeld_++ == 0) scrollHeldByLayout_ = false;
        },
        [this] { releaseScrollHold(false); });
}

void TStringGrid::releaseScrollHold(bool layout) {
    if (--scrollHeld_ > 0 || !std::exchange(scrollWaits_, false)) return;
    // Inside Qt's geometry event the notice waits until Qt is done with the grid; a step tells it now.
    if (layout || scrollHeldByLayout_) {
        Viewport::tellScroll(this);
        return;
    }
    scrollTellPending_ = false;
    TopLeftChanged();
}

namespace gridGeometry {

Step::Step(TStringGrid* grid) : grid_(grid) {
    ++grid->geometryDepth_;
    if (grid->scrollHeld_++ == 0) grid->scrollHeldByLayout_ = true;
}

Step::~Step() {
    if (!grid_ || grid_->IsDestroying()) return;
    --grid_->geometryDepth_;
    grid_->releaseScrollHold(true);
}

}  // namespace gridGeometry

void TStringGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) InvalidateGrid();
}

void TStringGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    wheelRest_ += event->angleDelta().y();
    const TShiftState shift = ShiftStateOf(*event);
    const QPoint pos = event->position().toPoint();
    // Each notch may reach a handler that frees the grid: the notches left are dropped with it.
    guarded([&] {
        while (wheelRest_ >= 120) {
            wheelRest_ -= 120;
            if (!runOut(this, [&] { MouseWheelNotch(120, shift, pos); })) return;
        }
        while (wheelRest_ <= -120) {
            wheelRest_ += 120;
            if (!runOut(this, [&] { MouseWheelNotch(-120, shift, pos); })) return;
        }
    });
}

void TStringGrid::MouseWheelNotch(int Delta, TShiftState Shift, QPoint MousePos) {
    if (Delta < 0)
        DoMouseWheelDown(Shift, MousePos);
    else
        DoMouseWheelUp(Shift, MousePos);
}

// The answer says the notch was taken; the row's handlers may free the grid, and the caller
// touches nothing of it after a taken notch.
bool TStringGrid::DoMouseWheelDown(TShiftState, QPoint) {
    if (current_.Y < RowCount() - 1) (void)setRow(current_.Y + 1);  // untouched after: the notch was taken
    return true;
}

bool TStringGrid::DoMouseWheelUp(TShiftState, QPoint) {
    if (current_.Y > fixedRows_) (void)setRow(current_.Y - 1);  // untouched after: the notch was taken
    return true;
}

// ---- overridable steps ----

bool TStringGrid::SelectCell(int ACol, int ARow) {
    bool can = true;
    if (!plat::callOut(this, OnSelectCell, this, ACol, ARow, can)) return false;
    return can;
}

void TStringGrid::TopLeftChanged() {
    if (!plat::callOut(this, OnTopLeftChanged, this)) return;
}

void TStringGrid::ColWidthsChanged() {}
void TStringGrid::RowHeightsChanged() {}

void TStringGrid::Loaded() { (void)loadedStep(); }

bool TStringGrid::loadedStep() { return layoutChanged(); }

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    if (defaultDrawing_) Canvas().TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
    if (!plat::callOut(this, OnDrawCell, this, ACol, ARow, ARect, AState)) return;
}

TGridDrawState TStringGrid::stateOf(int col, int row, const TGridRect& sel, bool focused) const {
    TGridDrawState s;
    if (col < fixedCols_ || row < fixedRows_) return s.include(gdFixed);
    const bool isCurrent = focused && col == current_.X && row == current_.Y;
    if (isCurrent) s.include(gdFocused);
    if (sel.Contains(col, row) &&
        (!isCurrent || options_.contains(goDrawFocusSelected) || options_.contains(goRowSelect)))
        s.include(gdSelected);
    return s;
}

void TStringGrid::Paint() {
    TCanvas& cv = Canvas();
    const int cw = ClientWidth(), ch = ClientHeight();
    const TRect clip = paintRect_.isNull() ? TRect{0, 0, cw, ch} : TRect::fromQRect(paintRect_);
    const bool partial = paintRegion_.rectCount() > 1;
    const bool focused = Focused();
    const TGridRect sel = Selection();
    const TColor fontColor = Font().Color();

    // The visible items of each axis: the fixed ones, then the scrolling ones from the first.
    int lastCol, lastRow;
    visibleEnds(lastCol, lastRow);
    struct Range {
        int lo, hi;
    };
    const Range colRanges[2] = {{0, fixedCols_ - 1}, {topLeft_.X, lastCol}};
    const Range rowRanges[2] = {{0, fixedRows_ - 1}, {topLeft_.Y, lastRow}};

    // A cell's handlers may free the grid, or change its rows and columns (a colour query that
    // removes a row): the pass ends at that cell, and a changed grid is painted afresh, so that no
    // handler is asked about a cell that is no longer there.
    const TWatch self(this);
    const auto shape = [this] {
        return std::array<int, 6>{rows_.Count(), cols_.Count(), fixedRows_, fixedCols_, topLeft_.X, topLeft_.Y};
    };
    const std::array<int, 6> shapeAtStart = shape();
    bool reshaped = false;
    auto paintBlock = [&](Range rs, Range cs) {
        if (!self.alive() || reshaped) return;
        for (int r = rs.lo; r <= rs.hi; ++r) {
            const int y = rowY(r), h = rows_.Size(r);
            if (y >= clip.Bottom || y + h <= clip.Top) continue;
            for (int c = cs.lo; c <= cs.hi; ++c) {
                const int x = colX(c);
                const TRect rect = mirrored({x, y, x + cols_.Size(c), y + h});
                if (rect.Left >= clip.Right || rect.Right <= clip.Left) continue;
                // Within the bounding rectangle, only the cells the paint renews (a scroll's strip
                // and a few cells apart from it are one rectangle but few cells).
                if (partial && !paintRegion_.intersects(rect.toQRect())) continue;
                const TGridDrawState state = stateOf(c, r, sel, focused);
                if (defaultDrawing_) {
                    const bool selected = state.contains(gdSelected);
                    cv.Brush().SetColor(state.contains(gdFixed) ? fixedColor_ : selected ? clHighlight : color_);
                    cv.Font().SetColor(selected ? clHighlightText : fontColor);
                    cv.FillRect(rect);
                }
                if (!runOut(self, [&] { DrawCell(c, r, rect, state); })) return;
                if (shape() != shapeAtStart) {
                    reshaped = true;
                    return;
                }
                if (defaultDrawing_ && state.contains(gdFocused) && !options_.contains(goRowSelect))
                    cv.DrawFocusRect(rect);
            }
        }
    };
    paintBlock(rowRanges[0], colRanges[0]);
    paintBlock(rowRanges[0], colRanges[1]);
    paintBlock(rowRanges[1], colRanges[0]);
    paintBlock(rowRanges[1], colRanges[1]);
    if (!self.alive()) return;
    if (reshaped) {
        InvalidateGrid();
        return;
    }
    cv.Font().SetColor(fontColor);

    // The lines between the cells, in the fixed area and in the body.
    const int lw = cols_.LineWidth(), lh = rows_.LineWidth();
    auto spanOf = [&](const TGridAxis& a, int fixed, int first, int client, Range r, int& p0, int& p1) {
        if (!axisSpan(a, fixed, first, client, r.lo, r.hi, p0, p1)) return false;
        p1 = std::min(client, p1 + a.LineWidth());
        return true;
    };
    for (int ri = 0; ri < 2; ++ri)
        for (int ci = 0; ci < 2; ++ci) {
            const Range rs = rowRanges[ri], cs = colRanges[ci];
            int x0, x1, y0, y1;
            if (!spanOf(cols_, fixedCols_, topLeft_.X, cw, cs, x0, x1) ||
                !spanOf(rows_, fixedRows_, topLeft_.Y, ch, rs, y0, y1))
                continue;
            const bool fixedArea = ri == 0 || ci == 0;
            const bool vert = options_.contains(fixedArea ? goFixedVertLine : goVertLine);
            const bool horz = options_.contains(fixedArea ? goFixedHorzLine : goHorzLine);
            const TColor gap = fixedArea ? fixedColor_ : color_;
            if (lw > 0) {
                cv.Brush().SetColor(vert ? (fixedArea ? clBlack : clSilver) : gap);
                for (int c = cs.lo; c <= cs.hi; ++c) {
                    const int x = colX(c) + cols_.Size(c);
                    if (x < cw) cv.FillRect(mirrored({x, y0, std::min(x + lw, cw), y1}));
                }
            }
            if (lh > 0) {
                cv.Brush().SetColor(horz ? (fixedArea ? clBlack : clSilver) : gap);
                for (int r = rs.lo; r <= rs.hi; ++r) {
                    const int y = rowY(r) + rows_.Size(r);
                    if (y < ch) cv.FillRect(mirrored({x0, y, x1, std::min(y + lh, ch)}));
                }
            }
        }

    // Beyond the last column and below the last row.
    cv.Brush().SetColor(color_);
    const int xEnd = lastCol >= topLeft_.X ? colX(lastCol) + cols_.Size(lastCol) + lw : FixedColsWidth();
    const int yEnd = lastRow >= topLeft_.Y ? rowY(lastRow) + rows_.Size(lastRow) + lh : FixedRowsHeight();
    if (xEnd < cw) cv.FillRect(mirrored({xEnd, 0, cw, ch}));
    if (yEnd < ch) cv.FillRect(mirrored({0, yEnd, std::min(xEnd, cw), ch}));

    // The line of a running sizing, or the place a moved column or row would land.
    cv.Brush().SetColor(clBlack);
    if (state_ == gsColSizing) {
        cv.FillRect(mirrored({sizingPos_, 0, sizingPos_ + 1, ch}));
    } else if (state_ == gsRowSizing) {
        cv.FillRect({0, sizingPos_, cw, sizingPos_ + 1});
    } else if ((state_ == gsColMoving || state_ == gsRowMoving) && movePos_ >= 0 && movePos_ != moveIndex_) {
        if (state_ == gsColMoving) {
            const int x = movePos_ > moveIndex_ ? colX(movePos_) + cols_.Size(movePos_) : colX(movePos_);
            cv.FillRect(mirrored({x - 1, 0, x + 2, ch}));
        } else {
            const int y = movePos_ > moveIndex_ ? rowY(movePos_) + rows_.Size(movePos_) : rowY(movePos_);
            cv.FillRect({0, y - 1, cw, y + 2});
        }
    }
}

void TStringGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return;
    if (Key == 0) return;
    switch (Key) {
        case VK_F2:
            Key = 0;
            SetEditorMode(!editorMode_);
            return;
        case VK_ESCAPE:
            // Esc drops the edit: the cell keeps its text.
            if (editorMode_) {
                Key = 0;
                (void)endEditor(false, true);
            }
            return;
        case VK_RETURN:
            // Its character toggles the editor; the window's default button stays out of it.
            if (options_.contains(goEditing)) Key = 0;
            return;
        default: break;
    }
    uint16_t key = Key;
    if (UseRightToLeftAlignment()) {
        if (key == VK_LEFT)
            key = VK_RIGHT;
        else if (key == VK_RIGHT)
            key = VK_LEFT;
    }
    const bool rowSelect = options_.contains(goRowSelect);
    const bool ctrl = Shift.contains(ssCtrl);
    const int page = std::max(1, VisibleRowCount());
    int col = current_.X, row = current_.Y;
    int left = topLeft_.X, top = topLeft_.Y;
    bool extend = Shift.contains(ssShift) && options_.contains(goRangeSelect);
    // Where an arrow steps from: the target is compared with it, so a step that stays on the cells
    // it starts from (the grid's edge) goes nowhere.
    TGridCoord from = current_;
    const bool moves = key == VK_UP || key == VK_DOWN || ((key == VK_LEFT || key == VK_RIGHT) && !rowSelect);
    if (moves) {
        from = ArrowKeyOrigin(key);
        col = from.X;
        row = from.Y;
    }
    switch (key) {
        case VK_UP: --row; break;
        case VK_DOWN: ++row; break;
        case VK_LEFT:
            if (rowSelect) --left; else --col;
            break;
        case VK_RIGHT:
            if (rowSelect) ++left; else ++col;
            break;
        case VK_PRIOR:
            row -= page;
            top -= page;
            break;
        case VK_NEXT:
            row += page;
            top += page;
            break;
        case VK_HOME:
            if (ctrl || rowSelect) row = fixedRows_;
            col = fixedCols_;
            break;
        case VK_END:
            if (ctrl || rowSelect) row = RowCount() - 1;
            col = ColCount() - 1;
            break;
        case VK_TAB:
            if (!options_.contains(goTabs) || Shift.contains(ssAlt)) return;
            extend = false;
            // Tab runs along the row and wraps to the next (Shift+Tab: the previous) row.
            if (Shift.contains(ssShift)) {
                if (--col < fixedCols_) {
                    col = ColCount() - 1;
                    if (--row < fixedRows_) row = RowCount() - 1;
                }
            } else if (++col >= ColCount()) {
                col = fixedCols_;
                if (++row >= RowCount()) row = fixedRows_;
            }
            break;
        default: return;
    }
    col = clampInt(col, fixedCols_, ColCount() - 1);
    row = clampInt(row, fixedRows_, RowCount() - 1);
    // The scroll's handler (OnTopLeftChanged) may free the grid, or take the target cell away:
    // a cell that is gone is not moved to.
    if (left != topLeft_.X && !setTopLeft(clampInt(left, fixedCols_, MaxLeftCol()), topLeft_.Y)) return;
    if (top != topLeft_.Y && !setTopLeft(topLeft_.X, clampInt(top, fixedRows_, MaxTopRow()))) return;
    if (col >= ColCount() || row >= RowCount()) return;
    if ((col != current_.X || row != current_.Y) && (col != from.X || row != from.Y)) (void)focusCell(col, row, !extend);
}

void TStringGrid::DoKeyPress(QChar& Key) {
    if (!plat::callOut(this, OnKeyPress, this, Key)) return;
    if (Key == QChar(13) && options_.contains(goEditing) && !options_.contains(goAlwaysShowEditor)) {
        Key = QChar(0);
        SetEditorMode(!editorMode_);
    }
}

void TStringGrid::CharTyped(QChar ch) {
    const char16_t c = ch.unicode();
    if (options_.contains(goEditing) && (c == 8 || (c >= 32 && c != 127))) {
        ShowEditorChar(ch);
        return;
    }
    DoKeyPress(ch);
}

// ---- in-place editor ----

TInplaceEdit* TStringGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TStringGrid::CanEditShow() {
    if (!options_.contains(goEditing) || options_.contains(goRowSelect)) return false;
    const bool always = options_.contains(goAlwaysShowEditor);
    if (!editorMode_ && !always) return false;
    if (!isVisible()) return false;
    return always || Focused() || (editor_ && editor_->hasFocus());
}

bool TStringGrid::CanEditModify() { return true; }
bool TStringGrid::CanEditAcceptKey(QChar) { return true; }

QString TStringGrid::GetEditText(int ACol, int ARow) {
    QString value = Cells(ACol, ARow);
    if (!plat::callOut(this, OnGetEditText, this, ACol, ARow, value)) return {};
    return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const QString& Value) {
    if (Cells(ACol, ARow) == Value) return;
    SetCells(ACol, ARow, Value);
    if (!plat::callOut(this, OnSetEditText, this, ACol, ARow, Value)) return;
}

QString TStringGrid::GetEditMask(int ACol, int ARow) {
    QString mask;
    if (!plat::callOut(this, OnGetEditMask, this, ACol, ARow, mask)) return {};
    return mask;
}

int TStringGrid::GetEditLimit() { return 0; }

void TStringGrid::SetEditorMode(bool on) {
    if (on)
        (void)showEditor();
    else
        (void)endEditor(true, true);
}

namespace {
// Sets a flag of the grid for the length of a scope, also when it is left by an exception; a grid
// freed within the scope is not written to.
struct FlagScope {
    bool& flag;
    TWatch grid;
    FlagScope(bool& f, const QObject* owner) : flag(f), grid(owner) { flag = true; }
    ~FlagScope() {
        if (grid.alive()) flag = false;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};
}  // namespace

void TStringGrid::ShowEditor() { (void)showEditor(); }

bool TStringGrid::showEditor() {
    if (editorBusy_ || destroying_) return true;
    const bool wasMode = editorMode_;
    editorMode_ = true;
    bool can = false;
    // untouched after: the answer is only kept
    if (!runOut(this, [&] { can = CanEditShow(); })) return false;
    if (!can) {
        editorMode_ = wasMode && editor_ && editor_->isVisible();
        return true;
    }
    if (!editor_ && !runOut(this, [&] { editor_ = CreateEditor(); })) return false;
    if (wasMode && editor_->isVisible() && editorCell_ == current_) {
        return runOut(this, [&] { editor_->setFocus(Qt::OtherFocusReason); });
    }
    const TRect r = CellRect(current_.X, current_.Y);
    if (r.IsEmpty()) {
        editorMode_ = false;
        return true;
    }
    {
        FlagScope busy(editorBusy_, this);
        endAsked_ = false;
        try {
            editorCell_ = current_;
            // Loading the text and taking the focus reach the program's handlers.
            if (!runOut(this, [&] { editor_->UpdateContents(); })) return false;
            editor_->Move(r);
            editor_->SelectAll();
            // An editor always shown takes the focus only from its own grid.
            if ((!options_.contains(goAlwaysShowEditor) || Focused()) &&
                !runOut(this, [&] { editor_->setFocus(Qt::OtherFocusReason); }))
                return false;
        } catch (...) {
            // A cell that cannot be loaded (a bad mask, a raising handler) is not edited.
            editorMode_ = false;
            if (editor_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
            editor_->hide();
            throw;
        }
    }
    // The handlers changed the rows or columns meanwhile and so ended the edit: the editor, loaded
    // for a cell that no longer holds its record, goes without writing anything.
    if (std::exchange(endAsked_, false)) return endEditor(false, true);
    // Otherwise it goes where its cell now stands, or ends where that went out of sight.
    if (!placeEditor()) return false;
    InvalidateCell(current_.X, current_.Y);
    return true;
}

void TStringGrid::ShowEditorChar(QChar ch) {
    // An edit still open on the cell (the focus went to the cells by a click on a header or a bar)
    // goes on where it was; a new one starts from the typed character alone.
    const bool open = editorMode_ && editor_ && editor_->isVisible() && editorCell_ == current_;
    if (!open && CellRect(current_.X, current_.Y).IsEmpty()) {
        // The cell was scrolled away after it became current (a bar dragged, the wheel): it comes
        // back into view to be edited, so the key typed on it is not lost. The editor, not yet on
        // the cell, is not placed by the scroll.
        FlagScope busy(editorBusy_, this);
        if (!scrollIntoView(current_.X, current_.Y)) return;
    }
    if (!showEditor()) return;
    if (!editorMode_ || !editor_ || !editor_->isVisible()) return;
    if (!open) editor_->SelectAll();
    // The character is the editor's first keystroke: it takes the editor's whole character road
    // (the grid's DoKeyPress, CanEditAcceptKey and its beep, the editor's own rules) once, as any
    // character typed into the editor does.
    SendCharacter(editor_, ch, LastKeyOnKeypad());
}

bool TStringGrid::LastKeyOnKeypad() const { return view_->LastKeyOnKeypad(); }

void TStringGrid::HideEditor() { (void)hideEditor(); }

bool TStringGrid::hideEditor() { return endEditor(true, true); }

bool TStringGrid::endEditor(bool write, bool refocus) {
    if (editorBusy_) endAsked_ = true;
    if (editorBusy_ || destroying_) return true;
    if (!editor_) {
        editorMode_ = false;
        return true;
    }
    if (!editorMode_ && !editor_->isVisible()) return true;
    // The text goes into the cell first: a write that raises leaves the editor open with it.
    if (write && editor_->Modified() && editorCell_.X >= 0 && editorCell_.Y >= 0 && editorCell_.Y < RowCount()) {
        if (!runOut(this, [&] { SetEditText(editorCell_.X, editorCell_.Y, editor_->Text()); })) return false;
        editor_->SetModified(false);
    }
    FlagScope busy(editorBusy_, this);
    editorMode_ = false;
    // The focus moving and the editor hiding reach the program's enter and exit handlers.
    if (refocus && editor_->hasFocus() && !runOut(this, [&] { view_->setFocus(Qt::OtherFocusReason); })) return false;
    // The hide's notices (the editing-done handler) come once Qt's hiding has returned, before the
    // steps below.
    if (!runOut(this, [&] { focusNotices::OwnCall([&] { editor_->hide(); }); })) return false;
    InvalidateCell(editorCell_.X, editorCell_.Y);
    return true;
}

bool TStringGrid::placeEditor() {
    if (editor_ && editorMode_ && !editorBusy_) {
        const TRect r = CellRect(editorCell_.X, editorCell_.Y);
        if (r.IsEmpty()) {
            // Ending the edit writes it, whose handlers may free the grid: not inside Qt's geometry
            // event, where the placing waits (the descendant's editors' with it).
            if (geometryDepth_ > 0) {
                Viewport::tellPlaceEditor(this);
                return true;
            }
            if (!endEditor(true, true)) return false;
        } else {
            editor_->Move(r);
        }
    }
    return PlaceOwnEditors();
}

void TStringGrid::PlaceEditorsLater() { Viewport::tellPlaceEditor(this); }

// ---- sizing, moving, drag scrolling ----

void TStringGrid::SetGridState(TGridState state) {
    if (state == state_) return;
    const bool hadLine = state_ >= gsRowSizing;
    state_ = state;
    if (state != gsSelecting) scrollTimer_.SetEnabled(false);
    if (hadLine) InvalidateGrid();
}

void TStringGrid::CalcDrawInfo(TGridDrawInfo& info) const {
    int lastCol, lastRow;
    visibleEnds(lastCol, lastRow);
    auto fill = [](TGridAxisDrawInfo& a, const TGridAxis& axis, int fixed, int first, int client, int fullVis) {
        a.EffectiveLineWidth = axis.LineWidth();
        a.FixedCellCount = fixed;
        a.FixedBoundary = int(std::min<int64_t>(axis.Start(fixed), client));
        a.FirstGridCell = first;
        a.GridCellCount = axis.Count();
        a.GridExtent = client;
        a.LastFullVisibleCell = first + fullVis - 1;
        const int64_t end = axis.Start(fixed) + axis.Start(first + fullVis) - axis.Start(first);
        a.GridBoundary = int(std::min<int64_t>(end, client));
    };
    fill(info.Horz, cols_, fixedCols_, topLeft_.X, ClientWidth(), VisibleColCount());
    fill(info.Vert, rows_, fixedRows_, topLeft_.Y, ClientHeight(), VisibleRowCount());
}

void TStringGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                  TGridDrawInfo& FixedInfo) {
    State = gsNormal;
    Index = -1;
    X = screenX(X);  // measured left to right from here on
    int lastCol, lastRow;
    visibleEnds(lastCol, lastRow);
    // The border after the nearest visible item within reach of pos.
    auto nearest = [&](int pos, int fixed, int first, int last, auto start, const TGridAxis& axis, int& border) {
        int best = -1, dist = kSizingSlack + 1;
        auto consider = [&](int i) {
            const int b = start(i) + axis.Size(i);
            const int d = std::abs(pos - b);
            if (d <= dist) {
                best = i;
                dist = d;
                border = b;
            }
        };
        for (int i = 0; i < fixed; ++i) consider(i);
        for (int i = first; i <= last; ++i) consider(i);
        return best;
    };
    if (options_.contains(goColSizing) && Y >= 0 && Y < FixedInfo.Vert.FixedBoundary) {
        int border = 0;
        const int c = nearest(X, fixedCols_, topLeft_.X, lastCol, [this](int i) { return colX(i); }, cols_, border);
        if (c >= 0) {
            State = gsColSizing;
            Index = c;
            SizingPos = border;
            SizingOfs = border - X;
            return;
        }
    }
    if (options_.contains(goRowSizing) && X >= 0 && X < FixedInfo.Horz.FixedBoundary) {
        int border = 0;
        const int r = nearest(Y, fixedRows_, topLeft_.Y, lastRow, [this](int i) { return rowY(i); }, rows_, border);
        if (r >= 0) {
            State = gsRowSizing;
            Index = r;
            SizingPos = border;
            SizingOfs = border - Y;
        }
    }
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
    if (!plat::callOut(this, OnColumnMoved, this, FromIndex, ToIndex)) return;
}

void TStringGrid::RowMoved(int FromIndex, int ToIndex) {
    if (!plat::callOut(this, OnRowMoved, this, FromIndex, ToIndex)) return;
}

void TStringGrid::EndColumnDrag(int FromIndex, int ToIndex) {
    if (!runOut(this, [&] { MoveColumn(FromIndex, ToIndex); })) return;
    ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::EndRowDrag(int FromIndex, int ToIndex) {
    if (!runOut(this, [&] { MoveRow(FromIndex, ToIndex); })) return;
    RowMoved(FromIndex, ToIndex);
}

void TStringGrid::scrollTick() {
    if (state_ != gsSelecting) {
        scrollTimer_.SetEnabled(false);
        return;
    }
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int x = screenX(dragPos_.x()), y = dragPos_.y();
    const TGridCoord under = MouseCoord(dragPos_.x(), y);
    int col = under.X >= fixedCols_ ? under.X : current_.X;
    int row = under.Y >= fixedRows_ ? under.Y : current_.Y;
    // One row or column towards the pointer per tick, the selection following to the edge.
    // Each scroll reaches OnTopLeftChanged, which may free the grid.
    auto scrollRows = [&](int by) { return setTopLeft(topLeft_.X, clampInt(topLeft_.Y + by, fixedRows_, MaxTopRow())); };
    auto scrollCols = [&](int by) { return setTopLeft(clampInt(topLeft_.X + by, fixedCols_, MaxLeftCol()), topLeft_.Y); };
    if (y >= info.Vert.GridBoundary) {
        if (!scrollRows(1)) return;
        row = std::min(RowCount() - 1, topLeft_.Y + std::max(1, VisibleRowCount()) - 1);
    } else if (y < info.Vert.FixedBoundary) {
        if (!scrollRows(-1)) return;
        row = topLeft_.Y;
    }
    if (x >= info.Horz.GridBoundary) {
        if (!scrollCols(1)) return;
        col = std::min(ColCount() - 1, topLeft_.X + std::max(1, VisibleColCount()) - 1);
    } else if (x < info.Horz.FixedBoundary) {
        if (!scrollCols(-1)) return;
        col = topLeft_.X;
    }
    if (state_ != gsSelecting) return;  // a handler ended the drag
    if (col != current_.X || row != current_.Y) {
        bool can = false;
        // untouched after: the answer is only kept
        if (!runOut(this, [&] { can = SelectCell(col, row); }) || !can) return;
        (void)moveCurrent(col, row, !options_.contains(goRangeSelect), true);
    }
}

void TStringGrid::endDrag() {
    scrollTimer_.SetEnabled(false);
    moveIndex_ = movePos_ = sizingIndex_ = -1;
    SetGridState(gsNormal);
}

void TStringGrid::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (!plat::callOut(this, OnKeyUp, this, Key, Shift)) return;
}

void TStringGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        TGridState st = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        // A derived grid asks the program whether the border may be sized; its handler may free the grid.
        if (!plat::runOut(this, [&] { CalcSizingState(X, Y, st, index, pos, ofs, info); })) return;
        const TGridCoord cell = MouseCoord(X, Y);
        if (st == gsColSizing || st == gsRowSizing) {
            state_ = st;
            sizingIndex_ = index;
            sizingPos_ = pos;
            sizingOfs_ = ofs;
            InvalidateGrid();
        } else if (options_.contains(goColMoving) && cell.X >= fixedCols_ && cell.Y >= 0 && cell.Y < fixedRows_) {
            state_ = gsColMoving;
            moveIndex_ = movePos_ = cell.X;
        } else if (options_.contains(goRowMoving) && cell.Y >= fixedRows_ && cell.X >= 0 && cell.X < fixedCols_) {
            state_ = gsRowMoving;
            moveIndex_ = movePos_ = cell.Y;
        } else if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
            const bool onCurrent = cell.X == current_.X && cell.Y == current_.Y;
            if (onCurrent && options_.contains(goEditing) && !Shift.contains(ssShift)) {
                // A click on the current cell edits it; keys typed next go to the editor at once.
                if (!editorMode_ && !showEditor()) return;
            } else {
                // The selection hook decides first (it may refuse the open edit's text); a click
                // elsewhere then ends the edit with its text kept.
                const bool extend = Shift.contains(ssShift) && options_.contains(goRangeSelect);
                bool can = false;
                // untouched after: the answer is only kept
                if (!runOut(this, [&] { can = SelectCell(cell.X, cell.Y); })) return;
                if (can) {
                    if (editorMode_ && !onCurrent && !endEditor(true, true)) return;
                    if (!moveCurrent(cell.X, cell.Y, !extend, true)) return;
                }
                state_ = gsSelecting;
                dragPos_ = QPoint(X, Y);
            }
        }
    }
    if (!plat::callOut(this, OnMouseDown, this, Button, Shift, X, Y)) return;
}

void TStringGrid::MouseMove(TShiftState Shift, int X, int Y) {
    const int lx = screenX(X);
    switch (state_) {
        case gsSelecting:
            if (Shift.contains(ssLeft)) {
                dragPos_ = QPoint(X, Y);
                const TGridCoord cell = MouseCoord(X, Y);
                if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && (cell.X != current_.X || cell.Y != current_.Y)) {
                    bool can = false;
                    // untouched after: the answer is only kept
                    if (!runOut(this, [&] { can = SelectCell(cell.X, cell.Y); })) return;
                    if (can && !moveCurrent(cell.X, cell.Y, !options_.contains(goRangeSelect), true)) return;
                    if (state_ != gsSelecting) break;  // a handler ended the drag
                }
                // Beyond the cells the timer scrolls towards the pointer.
                TGridDrawInfo info;
                CalcDrawInfo(info);
                const bool outside = Y >= info.Vert.GridBoundary || Y < info.Vert.FixedBoundary ||
                                     lx >= info.Horz.GridBoundary || lx < info.Horz.FixedBoundary;
                scrollTimer_.SetEnabled(outside);
            }
            break;
        case gsColSizing:
        case gsRowSizing:
            sizingPos_ = (state_ == gsColSizing ? lx : Y) + sizingOfs_;
            InvalidateGrid();
            break;
        case gsColMoving:
        case gsRowMoving: {
            const TGridCoord cell = MouseCoord(X, Y);
            const int at = state_ == gsColMoving ? cell.X : cell.Y;
            const int fixed = state_ == gsColMoving ? fixedCols_ : fixedRows_;
            if (at >= fixed && at != movePos_) {
                movePos_ = at;
                InvalidateGrid();
            }
            break;
        }
        case gsNormal: {
            TGridDrawInfo info;
            CalcDrawInfo(info);
            TGridState st = gsNormal;
            int index, pos, ofs;
            if (!plat::runOut(this, [&] { CalcSizingState(X, Y, st, index, pos, ofs, info); })) return;
            if (st == gsColSizing)
                view_->setCursor(Qt::SplitHCursor);
            else if (st == gsRowSizing)
                view_->setCursor(Qt::SplitVCursor);
            else
                view_->unsetCursor();
            break;
        }
    }
    if (!plat::callOut(this, OnMouseMove, this, Shift, X, Y)) return;
}

void TStringGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TGridState st = state_;
    const int index = st == gsColSizing || st == gsRowSizing ? sizingIndex_ : moveIndex_;
    const int pos = st == gsColSizing || st == gsRowSizing ? sizingPos_ : movePos_;
    // The state is normal again before the new size or place calls the descendant's steps.
    endDrag();
    switch (st) {
        case gsColSizing:
            if (index >= 0 && index < ColCount()) {
                const int size = pos - colX(index);
                if (size > 1 && !runOut(this, [&] { SetColWidths(index, size); })) return;
            }
            break;
        case gsRowSizing:
            if (index >= 0 && index < RowCount()) {
                const int size = pos - rowY(index);
                if (size > 1 && !runOut(this, [&] { SetRowHeights(index, size); })) return;
            }
            break;
        case gsColMoving:
            if (index >= 0 && pos >= 0 && index != pos && !runOut(this, [&] { EndColumnDrag(index, pos); })) return;
            break;
        case gsRowMoving:
            if (index >= 0 && pos >= 0 && index != pos && !runOut(this, [&] { EndRowDrag(index, pos); })) return;
            break;
        default: break;
    }
    if (!plat::callOut(this, OnMouseUp, this, Button, Shift, X, Y)) return;
}

void TStringGrid::Click() {
    if (!plat::callOut(this, OnClick, this)) return;
}

void TStringGrid::DblClick() {
    if (!plat::callOut(this, OnDblClick, this)) return;
}

// Called in the focus event: what the step does reaches the program's handlers (the edit's text,
// OnEnter, OnExit), so it runs once Qt's focus change is over and a handler may free the grid or
// its window. A grid half destroyed hears nothing more. A descendant decides in its override, at
// the event, and queues its own part after this.
void TStringGrid::DoEnter() {
    focusNotices::Tell(this, [this] {
        if (destroying_) return;
        InvalidateCell(current_.X, current_.Y);
        if (options_.contains(goAlwaysShowEditor) && !showEditor()) return;
        if (!plat::callOut(this, OnEnter, this)) return;
    });
}

void TStringGrid::DoExit() {
    focusNotices::Tell(this, [this] {
        if (destroying_) return;
        InvalidateCell(current_.X, current_.Y);
        endDrag();
        if (!plat::callOut(this, OnExit, this)) return;
    });
}

}  // namespace plat
