#pragma once
// The platform's string grid: a scrolling matrix of cells with fixed rows and columns, a text and
// an owned object per cell, column widths and row heights, a current cell and a selection with a
// veto, and a viewport that paints every visible cell through the virtual `DrawCell`. The state
// lives in the widget-free store and axes of GridStore.h; the widget scrolls by whole rows and
// columns and reports its scroll bars in the original's scroll codes.
//
// Coordinates are viewport pixels. Each column and row is followed by a line of the grid's line
// width (for rows only with goHorzLine, for columns only with goVertLine); a pixel on that line
// belongs to the cell before it. A right-to-left grid mirrors every x.
#include "platform/Bracket.h"
#include "platform/Controls.h"
#include "platform/Error.h"
#include "platform/GridStore.h"
#include "platform/Timer.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRegion>
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace plat {

struct TGridCoord {
    int X = 0, Y = 0;
    friend constexpr bool operator==(const TGridCoord&, const TGridCoord&) = default;
};
// Columns Left..Right and rows Top..Bottom, inclusive.
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr bool Contains(int col, int row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    friend constexpr bool operator==(const TGridRect&, const TGridRect&) = default;
};

enum TGridDrawStateItem : uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TEnumSet<TGridDrawStateItem>;

enum TGridOption : uint8_t {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
    goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
    goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TEnumSet<TGridOption>;

// Modes of the mouse: the base grid selects; sizing and moving modes belong to descendants.
enum TGridState : uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// The scroll codes a scroll bar reports.
inline constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
inline constexpr int SB_LINELEFT = SB_LINEUP, SB_LINERIGHT = SB_LINEDOWN, SB_PAGELEFT = SB_PAGEUP;
inline constexpr int SB_PAGERIGHT = SB_PAGEDOWN, SB_LEFT = SB_TOP, SB_RIGHT = SB_BOTTOM;

// A scroll bar's state in the original's terms: Max includes the page.
struct TScrollBarInfo {
    int Min = 0, Max = 0, Page = 0, Pos = 0;
    friend constexpr bool operator==(const TScrollBarInfo&, const TScrollBarInfo&) = default;
};

// The grid's own errors: a bad index or a fixed count not below its count.
class EInvalidGridOperation : public Error {
public:
    using Error::Error;
};

// The grid's columns and rows as the sizing calculation sees one axis, in LTR viewport pixels.
struct TGridAxisDrawInfo {
    int EffectiveLineWidth = 0;
    int FixedBoundary = 0;    // the end of the fixed items
    int GridBoundary = 0;     // the end of the last item on screen, or the client extent
    int GridExtent = 0;       // the client extent
    int FixedCellCount = 0;
    int FirstGridCell = 0;    // the first scrolling item on screen
    int LastFullVisibleCell = 0;
    int GridCellCount = 0;
};
struct TGridDrawInfo {
    TGridAxisDrawInfo Horz, Vert;
};

class TStringGrid;
class TInplaceEdit;
using TGetEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, QString& Value)>;
using TSetEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, const QString& Value)>;
using TMovedEvent = std::function<void(QObject* Sender, int FromIndex, int ToIndex)>;
using TDrawCellEvent = std::function<void(QObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(QObject* Sender, int ACol, int ARow, bool& CanSelect)>;

namespace gridGeometry {
class Step;
}

class TStringGrid : public QAbstractScrollArea {
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    // ---- dimensions and options ----
    int ColCount() const { return cols_.Count(); }
    void SetColCount(int count);
    int RowCount() const { return rows_.Count(); }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);  // 0 .. ColCount - 1, else EInvalidGridOperation
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);  // 0 .. RowCount - 1, else EInvalidGridOperation
    // The widest column: what the layout files and the kept widths of hidden columns hold.
    static constexpr int kMaxColWidth = 32767;
    int ColWidths(int col) const;
    // 0 .. kMaxColWidth; a width beyond is the widest.
    void SetColWidths(int col, int width);
    // The tallest row, bounded as columns are: the geometry sums heights without overflow.
    static constexpr int kMaxRowHeight = 32767;
    int RowHeights(int row) const;
    // 0 .. kMaxRowHeight; a height beyond is the tallest.
    void SetRowHeights(int row, int height);
    int DefaultColWidth() const { return cols_.DefaultSize(); }
    void SetDefaultColWidth(int width);  // drops the columns' own widths
    int DefaultRowHeight() const { return rows_.DefaultSize(); }
    void SetDefaultRowHeight(int height);  // drops the rows' own heights; bounded as SetRowHeights
    int GridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int width);
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor color);
    TFont& Font();
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle bars);
    bool UseRightToLeftAlignment() const { return layoutDirection() == Qt::RightToLeft; }
    // On: before each cell's DrawCell the layer fills it (fixed, selected or normal colour), and the
    // default DrawCell writes the cell's text; off: the layer draws no cell itself.
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);

    // ---- cells ----
    // Empty outside the rows or below column 0; columns at or beyond ColCount keep their cells.
    const QString& Cells(int col, int row) const { return store_.Cell(col, row); }
    // Outside 0 .. RowCount - 1 or below column 0: EInvalidGridOperation, nothing changed.
    void SetCells(int col, int row, QString text) {
        if (col < 0 || row < 0 || row >= RowCount()) throwIndexError();
        store_.SetCell(col, row, std::move(text));
        if (cellOnScreen(col, row)) InvalidateCell(col, row);
    }
    // As SetCells with the text of the characters (TGridStore::SetCellChars).
    void SetCellChars(int col, int row, QStringView text) {
        if (col < 0 || row < 0 || row >= RowCount()) throwIndexError();
        store_.SetCellChars(col, row, text.data(), text.size());
        if (cellOnScreen(col, row)) InvalidateCell(col, row);
    }
    // Column 0 shows the number in decimal; an empty row keeps it without a record until the row
    // is written or the text read (TGridStore::SetRowNumber). Bounds as SetCells.
    void SetRowNumber(int row, int number) {
        if (row < 0 || row >= RowCount()) throwIndexError();
        store_.SetRowNumber(row, number);
        if (cellOnScreen(0, row)) InvalidateCell(0, row);
    }
    TGridObject* Objects(int col, int row) const { return store_.Object(col, row); }
    void SetObjects(int col, int row, std::unique_ptr<TGridObject> object);  // frees the old one
    std::unique_ptr<TGridObject> TakeObjects(int col, int row);
    // Texts, objects and sizes move with their row or column.
    void MoveRow(int from, int to);
    // Two rows exchange their records (texts, objects) and heights; the current cell stays.
    void SwapRowRecords(int a, int b);
    // The rows' records moved into memory in row order (see TGridStore::Compact); nothing visible
    // changes.
    void CompactRows(int row, int count) { store_.Compact(row, count); }
    void MoveColumn(int from, int to);
    void DeleteRow(int row);
    void DeleteColumn(int col);
    // Takes rows row .. row + count - 1 out whole (texts, objects) with their heights, in one pass;
    // at least one row stays. Outside the rows: EInvalidGridOperation.
    std::vector<TGridStore::TRowRecord> TakeRowRecords(int row, int count, std::vector<int>& heights);
    // Puts records back as rows from row on (0 .. RowCount) with the given heights, in one pass.
    void InsertRowRecords(int row, std::vector<TGridStore::TRowRecord> records, const std::vector<int>& heights);
    // Reorders rows row .. row + order.size() - 1 in place so that row + k holds what row + order[k]
    // held, its height too; the records keep their memory as far as the contents fit them
    // (TGridStore::PermuteRows). Outside the rows: EInvalidGridOperation. False, and nothing
    // changed, when order is not a permutation of 0 .. order.size() - 1.
    bool PermuteRows(int row, std::span<const size_t> order);
    // The same for a list of rows (ascending, no repeats; at least one row stays), and back to
    // ascending final positions.
    std::vector<TGridStore::TRowRecord> TakeRowRecordList(const std::vector<int>& rows, std::vector<int>& heights);
    void InsertRowRecordList(const std::vector<int>& positions, std::vector<TGridStore::TRowRecord> records,
                             const std::vector<int>& heights);
    const TGridStore& Store() const { return store_; }
    // A pin on a row's record (TGridStore::PinRow), followed through every move, sort, hiding and
    // showing of rows. Outside the rows: EInvalidGridOperation.
    TGridStore::TRowPin PinRow(int row) {
        if (row < 0 || row >= RowCount()) throwIndexError();
        return store_.PinRow(row);
    }
    // The row the pinned record stands at; -1 when it is none of the rows.
    int PinnedRow(const TGridStore::TRowPin& pin) const { return store_.PinnedRow(pin); }
    // One row followed through every move, insertion and removal of rows (a sort's too): -1 when
    // none is followed or its row went (taken out, hidden, cut off by a lower row count).
    void TrackRow(int row) { trackedRow_ = row; }
    int TrackedRow() const { return trackedRow_; }
    // Rows followed the same way while the list is watched, by a run that calls handlers between
    // its steps: each entry becomes its row's new index, or -1 when its row went. The list must
    // outlive its watch; UnwatchRows ends it.
    void WatchRows(std::vector<int>* rows) { watchedRows_.push_back(rows); }
    void UnwatchRows(std::vector<int>* rows) { std::erase(watchedRows_, rows); }

    // ---- geometry ----
    // The cell in viewport pixels; empty for a cell not on screen.
    TRect CellRect(int col, int row) const;
    // The cell under a viewport point, (-1, -1) outside the cells.
    TGridCoord MouseCoord(int x, int y) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    int ClientWidth() const;
    int ClientHeight() const;
    // The extent of the fixed columns and rows, their lines included.
    int FixedColsWidth() const { return int(cols_.Start(fixedCols_)); }
    int FixedRowsHeight() const { return int(rows_.Start(fixedRows_)); }
    // Where a column (row) starts counted from the first one, lines included, unscrolled; at the
    // count, the whole extent. A grid may reach past the int range: there the start stays at
    // INT_MAX rather than wrapping to a negative.
    int ColStart(int col) const { return int(std::min<int64_t>(cols_.Start(col), INT_MAX)); }
    int RowStart(int row) const { return int(std::min<int64_t>(rows_.Start(row), INT_MAX)); }
    // The extent of the columns (rows) from .. to - 1, lines included, counted in 64 bits, so a band
    // at the end of a grid past the int range is measured whole.
    int64_t ColSpan(int from, int to) const { return cols_.Start(to) - cols_.Start(from); }
    int64_t RowSpan(int from, int to) const { return rows_.Start(to) - rows_.Start(from); }
    void InvalidateRect(const TRect& r);
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateCol(int col);
    void InvalidateGrid();

    // ---- current cell, selection, scrolling ----
    int Col() const { return current_.X; }
    void SetCol(int col) { (void)setCol(col); }
    int Row() const { return current_.Y; }
    void SetRow(int row) { (void)setRow(row); }
    // Moves the current cell through the SelectCell veto, scrolls it into view and collapses the
    // selection to it unless the anchor stays (extending a range).
    void FocusCell(int col, int row, bool moveAnchor);
    // The selected cells (the whole row range with goRowSelect) and the anchor of a range.
    TGridRect Selection() const;
    void SetSelection(const TGridRect& sel);
    TGridCoord Anchor() const { return anchor_; }
    int LeftCol() const { return topLeft_.X; }
    void SetLeftCol(int col);
    int TopRow() const { return topLeft_.Y; }
    void SetTopRow(int row);
    // Fully visible non-fixed columns and rows from LeftCol and TopRow; 0 is possible.
    int VisibleColCount() const;
    int VisibleRowCount() const;
    // The scroll bar in the original's terms; a descendant may set range, page and position.
    TScrollBarInfo ScrollBarInfo(TScrollBarKind bar) const;
    void SetScrollBarInfo(TScrollBarKind bar, const TScrollBarInfo& info);

    TGridState GridState() const { return state_; }
    // A descendant may force the state back to normal; a sizing or moving line goes with it.
    void SetGridState(TGridState state);

    // ---- in-place editor ----
    // The editor, created by CreateEditor on first use and kept for the grid's life; nullptr before.
    TInplaceEdit* InplaceEditor() const { return editor_; }
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool on);
    // Shows the editor on the current cell when CanEditShow allows it: loaded through
    // UpdateContents, the whole text selected, focused.
    void ShowEditor();
    // Shows the editor and types the character into it as its first keystroke, through the
    // editor's character steps (the grid's DoKeyPress among them): a new edit holds it alone.
    void ShowEditorChar(QChar ch);
    // Whether the last key the cells took was on the numeric keypad.
    bool LastKeyOnKeypad() const;
    // Writes a modified text through SetEditText, hides the editor and gives the grid the focus.
    void HideEditor();
    bool Focused() const;
    TCanvas& Canvas();
    // Paints the cells of `region` (the cells' coordinates) onto `device`, outside any paint event,
    // as the screen shows them; false when a cell's handler freed the grid.
    [[nodiscard]] bool PaintCellsInto(QPaintDevice& device, const QRegion& region);
    // Set at the start of destruction (by the descendant that destroys first, else by this class).
    bool IsDestroying() const { return destroying_; }
#if CONF_CALLOUT_INJECTION
    // What no handler may leave broken once the outermost event is over: counts, the fixed and
    // top-left cells, the current cell, the selection and an open editor on its cell. Empty when
    // all hold (platform/StringGridCheck.cpp); the injecting road runs it.
    virtual std::string CheckConsistency() const;
#endif

    TGetEditEvent OnGetEditText, OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved, OnRowMoved;
    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged, OnClick, OnDblClick, OnEnter, OnExit;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    // The paint pass: DrawCell for every visible cell, fixed corner, fixed rows, fixed columns,
    // then the scrolling cells, each in display coordinates and unclipped; then the lines between
    // cells and the area beyond the last cell in Color.
    virtual void Paint();
    // The part of the viewport the running paint renews; empty outside a paint.
    const QRegion& PaintRegion() const { return paintRegion_; }
    // Writes the cell's text with DefaultDrawing, then fires OnDrawCell.
    virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
    // The veto on a new current cell; the default asks OnSelectCell.
    virtual bool SelectCell(int ACol, int ARow);
    // Called before rows or columns move, come or go, whoever moves them (a handler included);
    // false when a handler it reached freed the grid: the change stops there.
    [[nodiscard]] virtual bool StructureChanging() { return true; }
    // A descendant's own editors over cells follow their cells wherever the grid's editor does:
    // after every change of the layout, the scroll or the rows and columns. One whose cell went or
    // left the screen ends, whose handlers may free the grid: false then. Inside Qt's geometry
    // event (InGeometryStep) the end waits for PlaceEditorsLater.
    [[nodiscard]] virtual bool PlaceOwnEditors() { return true; }
    bool InGeometryStep() const { return geometryDepth_ > 0; }
    // The editors placed again once Qt is done with the grid.
    void PlaceEditorsLater();
    // The row and column steps above as a descendant's own steps call them: each answers whether
    // the grid stands afterwards (a handler the step reached may have freed it), and after false
    // the caller touches nothing of the grid again. The taking steps fill `out` only on a grid that
    // stands; `permuted` tells whether the order was applied (false: not a permutation, nothing
    // changed).
    // The row moves; `moved`, when given, runs once its record stands and before the layout (whose
    // scroll bars may reach application code): the caller's own records of the same move, kept in
    // step with it before any handler looks. It must reach no handler itself.
    [[nodiscard]] bool moveRow(int from, int to, const std::function<void()>& moved = {});
    [[nodiscard]] bool moveColumn(int from, int to);
    [[nodiscard]] bool swapRowRecords(int a, int b);
    [[nodiscard]] bool deleteRow(int row);
    [[nodiscard]] bool deleteColumn(int col);
    // Columns that come and go where the store and the axis number them apart (a descendant that
    // shows only some of the stored columns and moves the cells itself). None of these reaches a
    // handler: the descendant brings its own state in step first and then tells the change with
    // columnsChanged, so a handler never meets the store, the axis and its state out of step.
    // The store's columns by the store's own numbers (texts and objects; the axis stays):
    void storeDeleteColumn(int col) {
        store_.DeleteColumn(col);
        ++storeChanges_;
    }
    void storeMoveColumn(int from, int to) {
        store_.MoveColumn(from, to);
        ++storeChanges_;
    }
    // The listed axis columns (ascending, no repeats, at least one column staying) go, or count
    // columns of the default width open at `at` (0 .. ColCount): the current cell, the anchor and
    // the edited cell follow their columns, as DeleteColumn and MoveColumn have them.
    void eraseAxisColumns(const std::vector<int>& cols);
    void insertAxisColumns(int at, int count);
    // After columns went: the fixed count, the cursor, the anchor, the editor's cell and the top-left
    // column fall within those left.
    void fitToColumnsLeft();
    // The layout and an open edit brought up to date after the steps above; false when a handler
    // it reached freed the grid.
    [[nodiscard]] bool columnsChanged() { return structureDone(); }
    // Ends the open edit ahead of a change whose places the caller reads only afterwards, under a
    // TOneChange whose steps then end none again: false when a handler it reached freed the grid.
    [[nodiscard]] bool changeBegins() { return changingAnyShape(); }
    // The same for a change whose places the caller read before: false also when a handler the
    // edit's end reached reshaped the grid, since the places then name other rows or none (the
    // change then changes nothing).
    [[nodiscard]] bool changeBeginsOnShape() { return changing(); }
    // Holds the steps of one change (records taken out and put back) together: the open edit ends
    // at the first step only, so no handler runs at the later ones to reshape the grid under the
    // records in hand. An edit a handler opens between the steps goes on with its record.
    class TOneChange {
    public:
        explicit TOneChange(TStringGrid& grid) : grid_(&grid) { ++grid.oneChange_; }
        ~TOneChange() {
            if (grid_ && --grid_->oneChange_ == 0) grid_->oneChangeEnded_ = false;
        }
        TOneChange(const TOneChange&) = delete;
        TOneChange& operator=(const TOneChange&) = delete;

    private:
        QPointer<TStringGrid> grid_;
    };
    [[nodiscard]] bool takeRowRecords(int row, int count, std::vector<TGridStore::TRowRecord>& out,
                                      std::vector<int>& heights);
    [[nodiscard]] bool insertRowRecords(int row, std::vector<TGridStore::TRowRecord> records,
                                        const std::vector<int>& heights);
    [[nodiscard]] bool permuteRows(int row, std::span<const size_t> order, bool& permuted);
    // Count rows from `from` taken out and put back to stand from `to` (0 .. RowCount - count), as
    // takeRowRecords and insertRowRecords have them, with no handler between: the layout's runs once
    // the block stands, after `moved` as moveRow has it.
    [[nodiscard]] bool moveRowBlock(int from, int count, int to, const std::function<void()>& moved = {});
    [[nodiscard]] bool takeRowRecordList(const std::vector<int>& rows, std::vector<TGridStore::TRowRecord>& out,
                                         std::vector<int>& heights);
    [[nodiscard]] bool insertRowRecordList(const std::vector<int>& positions,
                                           std::vector<TGridStore::TRowRecord> records,
                                           const std::vector<int>& heights);
    // The writers that may scroll the grid (a size, a count, a default size, the lines, the options,
    // the top-left cell, the current cell) as a descendant's own steps call them: the scroll handler,
    // an open edit's end or a descendant's step runs in the middle and may free the grid. Each answers
    // whether the grid stands afterwards, and after false the caller touches nothing of it again.
    [[nodiscard]] bool setColWidths(int col, int width);
    [[nodiscard]] bool setRowHeights(int row, int height);
    [[nodiscard]] bool setDefaultColWidth(int width);
    [[nodiscard]] bool setDefaultRowHeight(int height);
    [[nodiscard]] bool setFixedCols(int count);
    [[nodiscard]] bool setFixedRows(int count);
    [[nodiscard]] bool setGridLineWidth(int width);
    [[nodiscard]] bool setOptions(TGridOptions options);
    [[nodiscard]] bool setLeftCol(int col);
    [[nodiscard]] bool setTopRow(int row);
    // FocusCell, SetCol and SetRow.
    [[nodiscard]] bool setCurrentCell(int col, int row, bool moveAnchor);
    [[nodiscard]] bool setCol(int col) { return setCurrentCell(col, current_.Y, true); }
    [[nodiscard]] bool setRow(int row) { return setCurrentCell(current_.X, row, true); }
    // MoveCurrent, ShowEditor and HideEditor.
    [[nodiscard]] bool moveCurrent(int col, int row, bool moveAnchor, bool show);
    [[nodiscard]] bool showEditor();
    [[nodiscard]] bool hideEditor();
    virtual void TopLeftChanged();
    // The scroll notice (TopLeftChanged: the scroll handler, a descendant's steps after a scroll)
    // waits while a step that changes the rows or columns, or writes sizes by place, holds it, so a
    // handler meets them whole and the step never goes on with places it read before; it is told
    // once, with the top-left as it then stands, when the outermost hold ends. End() on the answer
    // tells a notice that waited; false when its handlers freed the grid. Inside Qt's own geometry
    // events (gridGeometry::Step) the outermost hold tells it after Qt is done with the grid.
    [[nodiscard]] TBracket holdScrollNotice();
    // Whether a scroll by whole rows (or columns) may move the painted cells on screen and paint
    // only the strip that comes in; a descendant whose painting depends on the scroll position
    // (a background fixed to the window, blocks of cells drawn as one) answers false and the whole
    // grid is painted again.
    virtual bool CanScrollPixels() const;
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    // The scroll bars' messages before the default handling, which these defaults run.
    virtual void HScrollMessage(int ScrollCode, int Pos);
    virtual void VScrollMessage(int ScrollCode, int Pos);
    // The bars after a change of counts, sizes or scroll position (0..127 for a bar the grid
    // keeps); a descendant with proportional bars rewrites them after the default.
    virtual void UpdateScrollRange();
    virtual void UpdateScrollPos();
    // One notch of the wheel (Delta 120 turned away from the user, -120 towards): the default hands
    // it to DoMouseWheelUp or DoMouseWheelDown.
    virtual void MouseWheelNotch(int Delta, TShiftState Shift, QPoint MousePos);
    virtual bool DoMouseWheelDown(TShiftState Shift, QPoint MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, QPoint MousePos);
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    // The cell an arrow key steps from (the key as it moves the cells: Left and Right already
    // swapped in a right-to-left grid). The default is the current cell; a descendant whose cells
    // cover several (a merged block) steps from the covering cell's edge, so that the key lands on
    // the first cell past it and only that cell is asked.
    virtual TGridCoord ArrowKeyOrigin(uint16_t Key) const { return current_; }
    // One character typed in the grid (the key-press step of the character entry).
    virtual void DoKeyPress(QChar& Key);
    // The cells' character entry: a printable character with goEditing opens the editor holding it,
    // any other goes to DoKeyPress.
    virtual void CharTyped(QChar Key);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    virtual void DoEnter();
    virtual void DoExit();
    // Tell the enter or exit step (ending an open edit first) once Qt's focus change is over.
    void tellEnter();
    void tellExit(bool endEdit);
    // After the owner has set the properties up.
    virtual void Loaded();
    // Loaded's own step: the layout it brings up to date runs the scroll handler, which may free the
    // grid; false when it did (a descendant's Loaded stops there).
    [[nodiscard]] bool loadedStep();

    // The editor of the grid; a descendant returns its own kind.
    virtual TInplaceEdit* CreateEditor();
    // Default: goEditing without goRowSelect, EditorMode or goAlwaysShowEditor, the grid visible
    // and the grid or its editor focused (goAlwaysShowEditor: focus not needed).
    virtual bool CanEditShow();
    // Whether the editor may change its text now (default: yes).
    virtual bool CanEditModify();
    // Whether the editor takes a printable character (default: yes); one it refuses beeps.
    virtual bool CanEditAcceptKey(QChar Key);
    // The text the editor is loaded with: the cell's, offered to OnGetEditText.
    virtual QString GetEditText(int ACol, int ARow);
    // Stores the editor's text when it differs from the cell's, then fires OnSetEditText.
    virtual void SetEditText(int ACol, int ARow, const QString& Value);
    // The cell's edit mask (default empty, offered to OnGetEditMask) and maximum length (0: none).
    virtual QString GetEditMask(int ACol, int ARow);
    virtual int GetEditLimit();
    // Whether (X, Y) starts a sizing: near the border of a column in the fixed rows (goColSizing)
    // or of a row in the fixed columns (goRowSizing). State becomes gsColSizing or gsRowSizing with
    // Index the item, SizingPos the border line and SizingOfs its distance from X (Y); otherwise
    // gsNormal. X and Y are viewport pixels; SizingPos and SizingOfs count from the left even in a
    // right-to-left grid.
    virtual void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                 TGridDrawInfo& FixedInfo);
    // After a column or row was dragged to a new place; fire OnColumnMoved / OnRowMoved.
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    // A column (row) dragged by the mouse was dropped elsewhere: the default moves it and reports
    // the move; a descendant that keeps more per column (row) moves it its own way.
    virtual void EndColumnDrag(int FromIndex, int ToIndex);
    virtual void EndRowDrag(int FromIndex, int ToIndex);
    void CalcDrawInfo(TGridDrawInfo& info) const;
    // The timer that scrolls while a selection drag is outside the cells.
    TTimer& ScrollTimer() { return scrollTimer_; }
    void Destroying() { destroying_ = true; }

    // The largest TopRow and LeftCol: the last row (column) fully visible at the bottom (right).
    int MaxTopRow() const;
    int MaxLeftCol() const;
    const TGridAxis& ColAxis() const { return cols_; }
    const TGridAxis& RowAxis() const { return rows_; }
    // Moves the current cell without the veto (the veto has been asked).
    void MoveCurrent(int col, int row, bool moveAnchor, bool show);

    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Keys sent to the grid itself go where typed keys go: to the viewport, which holds the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Viewport;
    friend class Viewport;
    friend class TInplaceEdit;
    friend class gridGeometry::Step;

    // The scroll notice's holds: how many are open, whether the outermost is Qt's geometry event,
    // whether a scroll waits to be told, and whether one is to be told after Qt's event.
    int scrollHeld_ = 0;
    bool scrollHeldByLayout_ = false;
    bool scrollWaits_ = false;
    bool scrollTellPending_ = false;
    void releaseScrollHold(bool layout);
    // Qt's geometry events open around the grid (gridGeometry::Step), and whether the bars wait to
    // be written until Qt is done with the grid.
    int geometryDepth_ = 0;
    bool barsWait_ = false;
    [[nodiscard]] bool updateBars(bool range);

    // The steps below may reach application code (a handler, a descendant's step) and the grid may
    // be freed there: each says whether it survived (plat::runOut), and after false its caller
    // touches nothing of the grid and returns.
    [[nodiscard]] bool placeEditor();
    [[nodiscard]] bool endEditor(bool write, bool refocus);
    [[nodiscard]] bool focusCell(int col, int row, bool moveAnchor);
    // The open edit ends before rows or columns move, come or go (StructureChanging), and its end
    // reaches handlers that may free the grid or move, add or take away rows and columns. A step
    // goes on only over the rows and columns it was given: false when the grid went, and also when
    // a handler reshaped it, since the step's indices then name other rows or none (the step then
    // changes nothing). A count set outright goes on over any shape (changingAnyShape).
    [[nodiscard]] bool changing();
    [[nodiscard]] bool changingAnyShape();
    // The edit of a cell a step takes away ends as a focus loss ends it, its handlers run: false as
    // changing() has it.
    [[nodiscard]] bool endEditorOnShape();
    // Every change of the rows' or columns' number or order.
    // The records' take and put back, without the layout that follows them (it may reach handlers).
    void takeRecordsNow(int row, int count, std::vector<TGridStore::TRowRecord>& out, std::vector<int>& heights);
    void insertRecordsNow(int row, std::vector<TGridStore::TRowRecord> records, const std::vector<int>& heights);
    uint64_t shape() const { return rows_.Changes() + cols_.Changes() + storeChanges_; }
    void scrollTick();
    void endDrag();
    // The x of an LTR position as the viewport shows it.
    int screenX(int x) const { return UseRightToLeftAlignment() ? ClientWidth() - 1 - x : x; }

    void checkCell(int col, int row) const;
    [[nodiscard]] bool setTopLeft(int col, int row);
    // Moves the drawn cells by the scroll from the old top-left cell; false when the grid must be
    // painted again whole.
    bool scrollPixels(TGridCoord oldTopLeft);
    [[nodiscard]] bool scrollIntoView(int col, int row);
    int firstTopFor(const TGridAxis& axis, int fixed, int last, int avail) const;
    int fullyVisible(const TGridAxis& axis, int first, int avail) const;
    // Viewport x of an LTR column start, before mirroring, and the mirroring itself.
    int colX(int col) const;
    int rowY(int row) const;
    TRect mirrored(TRect r) const;
    bool cellOnScreen(int col, int row) const {
        // Most writes miss the screen by their row.
        if (visValid_ && row >= fixedRows_ && (row < topLeft_.Y || row > lastVisRow_)) return false;
        return cellOnScreenSlow(col, row);
    }
    bool cellOnScreenSlow(int col, int row) const;
    [[noreturn]] static void throwIndexError();
    // The last column and row at least partly on screen, kept until the layout or scroll changes.
    void visibleEnds(int& lastCol, int& lastRow) const;
    void linesChanged();
    [[nodiscard]] bool layoutChanged();
    // After rows or columns moved, came or went: the layout, and an open edit kept in view.
    [[nodiscard]] bool structureDone();
    void barAction(TScrollBarKind bar, int action);
    [[nodiscard]] bool scrollMessage(TScrollBarKind bar, int code, int pos);
    void defaultScroll(TScrollBarKind bar, int code, int pos);
    void writeBar(TScrollBarKind bar, const TScrollBarInfo& info);
    TGridDrawState stateOf(int col, int row, const TGridRect& sel, bool focused) const;
    // Repaints the visible part of a block of cells.
    void invalidateGridRect(const TGridRect& g);

    Viewport* view_;
    TGridStore store_;
    TGridAxis cols_, rows_;
    uint64_t storeChanges_ = 0;  // changes of the store alone: swaps, its own column moves
    int oneChange_ = 0;          // TOneChange holds
    bool oneChangeEnded_ = false;  // the held change's edit ended at its first step
    int fixedCols_ = 1, fixedRows_ = 1;
    int lineWidth_ = 1;
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TColor color_ = clWindow, fixedColor_ = clBtnFace;
    TBorderStyle borderStyle_ = bsSingle;
    TScrollStyle scrollBars_ = ssBoth;
    bool defaultDrawing_ = true;
    TGridCoord current_{1, 1}, anchor_{1, 1}, topLeft_{1, 1};
    TGridState state_ = gsNormal;
    bool destroying_ = false;
    int trackingBar_ = -1;
    mutable int lastVisCol_ = -1, lastVisRow_ = -1;
    mutable bool visValid_ = false;  // the bar whose thumb is being dragged
    QRect paintRect_;  // the part of the viewport the running paint event renews
    QRegion paintRegion_;  // the same as the rectangles it is made of
    bool scrolledSincePaint_ = false;  // pixels moved by a scroll that no paint has followed yet
    int wheelRest_ = 0;

    TInplaceEdit* editor_ = nullptr;
    bool editorMode_ = false;
    TGridCoord editorCell_{-1, -1};  // the cell the editor was loaded from
    int trackedRow_ = -1;
    std::vector<std::vector<int>*> watchedRows_;
    // The followed and watched rows through a change of the rows (-1: the row went).
    template <class F>
    void remapRows(F f) {
        if (trackedRow_ >= 0) trackedRow_ = f(trackedRow_);
        for (std::vector<int>* list : watchedRows_)
            for (int& r : *list)
                if (r >= 0) r = f(r);
    }
    bool editorBusy_ = false;
    // An end of the edit asked while the editor was busy opening (a change of the rows or columns
    // made by the opening's handlers): the opening ends it once it is over.
    bool endAsked_ = false;
    void forwardKey(QKeyEvent* event);
    const QEvent* keyLeftByViewport_ = nullptr;  // a key the viewport did not take, on its way up
    bool focusToEditor_ = false, focusFromEditor_ = false;  // focus moving inside the grid  // showing or hiding runs: focus changes it causes end nothing
    // Sizing and moving.
    int sizingIndex_ = -1, sizingPos_ = 0, sizingOfs_ = 0;
    int moveIndex_ = -1, movePos_ = -1;
    QPoint dragPos_;  // the last pointer position of a selection drag
    TTimer scrollTimer_;
};

}  // namespace plat
