#pragma once
// The grid drop-down: a drop-down edit whose pop-up holds a full string grid (sorting, searching,
// hover rows, editing and the grid's events). Its rows are either its own items, one text per
// column as in the multi-column drop-down, or rows the program writes into the pop-up grid itself.
// Typed characters search the rows (a prefix lookup, a narrowing filter, or nothing), from the
// edit as well as from the grid.
//
// The grid's events reach the drop-down's OnGrid... events through one relay table
// (EX_GRID_DROPDOWN_RELAYS): it declares the events and their virtual relays and binds them.
#include <QString>
#include "platform/ImageList.h"
#include "platform/Watched.h"
#include <functional>
#include <memory>
#include <vector>
#include <tuple>

#include "dropdowns/ExMultiColumnDropDown.h"
#include "grid/ExGrid.h"

class TCustomExGridDropDown;

enum TLookupMethod : uint8_t { lmLookup, lmNarrowDown, lmNone };
enum TDropDownStyle : uint8_t { dsDropDown, dsDropDownList };
enum TGridSorting : uint8_t { gsNone, gsSingleColumn, gsMultiColumn };

// The grid asks whether a row or column may start moving, or move to Index.
using TGridMoveAllowEvent = std::function<void(QObject* Sender, int32_t Index, bool& Allow)>;

// The arguments of a grid event after its Sender, as references: a relay may change what the
// event passes by reference.
template <class F>
struct TGridRelayArgsOf;
template <class... A>
struct TGridRelayArgsOf<std::function<void(QObject*, A...)>> {
    using type = std::tuple<A&...>;
};
template <class F>
using TGridRelayArgs = typename TGridRelayArgsOf<F>::type;

// How a relay meets the pop-up grid: bound to the grid's event at every opening, bound only while
// the drop-down's event is assigned, or raised otherwise (or replaced by the drop-down's own
// handling of that grid event).
enum TGridRelayBinding : uint8_t { rbBound, rbWhenAssigned, rbNone };
// What a relay does besides raising its event: keeps the pop-up open while the handler shows a
// dialog, re-arms the cell balloons once per opening.
enum TGridRelayFlag : uint8_t { rfNone = 0, rfBlockDeactivate = 1, rfRearmBalloons = 2 };

#define EX_GRID_EVENT(Name) decltype(TExStringGrid::Name)
// X(Name, grid event, event type, binding, flags): DoGrid<Name> relays the grid event <grid event>
// to OnGrid<Name>.
#define EX_GRID_DROPDOWN_RELAYS(X)                                                                        \
    X(AnchorClick, OnAnchorClick, EX_GRID_EVENT(OnAnchorClick), rbBound, rfBlockDeactivate)               \
    X(AnchorEnter, OnAnchorEnter, EX_GRID_EVENT(OnAnchorEnter), rbBound, rfNone)                          \
    X(AnchorExit, OnAnchorExit, EX_GRID_EVENT(OnAnchorExit), rbBound, rfNone)                             \
    X(AnchorHint, OnAnchorHint, EX_GRID_EVENT(OnAnchorHint), rbBound, rfNone)                             \
    X(ButtonClick, OnButtonClick, EX_GRID_EVENT(OnButtonClick), rbBound, rfBlockDeactivate)               \
    X(CanSort, OnCanSort, EX_GRID_EVENT(OnCanSort), rbNone, rfNone)                                       \
    X(ClickSort, OnClickSort, EX_GRID_EVENT(OnClickSort), rbNone, rfNone)                                 \
    X(CustomCompare, OnCustomCompare, EX_GRID_EVENT(OnCustomCompare), rbNone, rfNone)                     \
    X(RawCompare, OnRawCompare, EX_GRID_EVENT(OnRawCompare), rbNone, rfNone)                              \
    X(ColumnSize, OnColumnSize, EX_GRID_EVENT(OnColumnSize), rbBound, rfNone)                             \
    X(ColumnSizing, OnColumnSizing, EX_GRID_EVENT(OnColumnSizing), rbBound, rfNone)                       \
    X(EndColumnSize, OnEndColumnSize, EX_GRID_EVENT(OnEndColumnSize), rbBound, rfNone)                    \
    X(RowSize, OnRowSize, EX_GRID_EVENT(OnRowSize), rbBound, rfNone)                                      \
    X(RowSizing, OnRowSizing, EX_GRID_EVENT(OnRowSizing), rbBound, rfNone)                                \
    X(EndRowSize, OnEndRowSize, EX_GRID_EVENT(OnEndRowSize), rbBound, rfNone)                             \
    X(RowMove, OnRowMove, TGridMoveAllowEvent, rbBound, rfNone)                                           \
    X(RowMoving, OnRowMoving, TGridMoveAllowEvent, rbBound, rfNone)                                       \
    X(RowMoved, OnRowMoved, EX_GRID_EVENT(OnRowMoved), rbBound, rfNone)                                   \
    X(ColumnMove, OnColumnMove, TGridMoveAllowEvent, rbBound, rfNone)                                     \
    X(ColumnMoving, OnColumnMoving, TGridMoveAllowEvent, rbBound, rfNone)                                 \
    X(ColumnMoved, OnColumnMoved, EX_GRID_EVENT(OnColumnMoved), rbBound, rfNone)                          \
    X(CustomCellDraw, OnCustomCellDraw, EX_GRID_EVENT(OnCustomCellDraw), rbWhenAssigned, rfNone)          \
    X(CustomCellBkgDraw, OnCustomCellBkgDraw, EX_GRID_EVENT(OnCustomCellBkgDraw), rbWhenAssigned, rfNone) \
    X(CellBalloon, OnCellBalloon, EX_GRID_EVENT(OnCellBalloon), rbBound, rfNone)                          \
    X(GetAlignment, OnGetAlignment, EX_GRID_EVENT(OnGetAlignment), rbBound, rfNone)                       \
    X(GetCellColor, OnGetCellColor, EX_GRID_EVENT(OnGetCellColor), rbBound, rfNone)                       \
    X(GetCellGradient, OnGetCellGradient, EX_GRID_EVENT(OnGetCellGradient), rbBound, rfNone)              \
    X(GetFloatFormat, OnGetFloatFormat, EX_GRID_EVENT(OnGetFloatFormat), rbBound, rfNone)                 \
    X(GetEditorType, OnGetEditorType, EX_GRID_EVENT(OnGetEditorType), rbBound, rfNone)                    \
    X(GetEditorProp, OnGetEditorProp, EX_GRID_EVENT(OnGetEditorProp), rbBound, rfNone)                    \
    X(CanEditCell, OnCanEditCell, EX_GRID_EVENT(OnCanEditCell), rbBound, rfNone)                          \
    X(EllipsClick, OnEllipsClick, EX_GRID_EVENT(OnEllipsClick), rbBound, rfBlockDeactivate)               \
    X(GetDiplText, OnGetDisplText, EX_GRID_EVENT(OnGetDisplText), rbBound, rfNone)                        \
    X(GetFormat, OnGetFormat, EX_GRID_EVENT(OnGetFormat), rbBound, rfNone)                                \
    X(Hint, OnGridHint, EX_GRID_EVENT(OnGridHint), rbBound, rfNone)                                       \
    X(MouseMove, OnMouseMove, EX_GRID_EVENT(OnMouseMove), rbBound, rfRearmBalloons)                       \
    X(MouseDown, OnMouseDown, EX_GRID_EVENT(OnMouseDown), rbBound, rfNone)                                \
    X(MouseUp, OnMouseUp, EX_GRID_EVENT(OnMouseUp), rbBound, rfNone)                                      \
    X(KeyDown, OnKeyDown, EX_GRID_EVENT(OnKeyDown), rbNone, rfNone)                                       \
    X(KeyUp, OnKeyUp, EX_GRID_EVENT(OnKeyUp), rbNone, rfNone)                                             \
    X(KeyPress, OnKeyPress, EX_GRID_EVENT(OnKeyPress), rbNone, rfNone)                                    \
    X(RightClickCell, OnRightClickCell, EX_GRID_EVENT(OnRightClickCell), rbBound, rfNone)                 \
    X(ScrollHint, OnScrollHint, EX_GRID_EVENT(OnScrollHint), rbBound, rfNone)                             \
    X(TopLeftChanged, OnTopLeftChanged, EX_GRID_EVENT(OnTopLeftChanged), rbBound, rfNone)                 \
    X(SearchEditChange, OnSearchEditChange, EX_GRID_EVENT(OnSearchEditChange), rbBound, rfNone)           \
    X(SpinClick, OnSpinClick, EX_GRID_EVENT(OnSpinClick), rbNone, rfNone)                                 \
    X(AutoAddRow, OnAutoAddRow, EX_GRID_EVENT(OnAutoAddRow), rbBound, rfNone)                             \
    X(InsertRow, OnAutoInsertRow, EX_GRID_EVENT(OnAutoInsertRow), rbBound, rfNone)                        \
    X(InsertCol, OnAutoInsertCol, EX_GRID_EVENT(OnAutoInsertCol), rbBound, rfNone)                        \
    X(DeleteRow, OnAutoDeleteRow, EX_GRID_EVENT(OnAutoDeleteRow), rbBound, rfNone)                        \
    X(CanAddRow, OnCanAddRow, EX_GRID_EVENT(OnCanAddRow), rbBound, rfNone)                                \
    X(CanInsertRow, OnCanInsertRow, EX_GRID_EVENT(OnCanInsertRow), rbBound, rfNone)                       \
    X(CanDeleteRow, OnCanDeleteRow, EX_GRID_EVENT(OnCanDeleteRow), rbBound, rfNone)

// The pop-up's grid: the string grid with a header row of column captions over one row per item
// (or the program's rows), configured by its drop-down at every opening.
class TExColGrid : public TExStringGrid {
public:
    explicit TExColGrid(QWidget* AOwner = nullptr);
    ~TExColGrid() override;

    dropdowns::TDropDownColumns& Columns() { return FColumns; }
    TColor HeaderColor = plat::clWhite;
    TColor HeaderColorTo = 0x808080;
    TColor LineColor = 0x808080;
    TColor FixedLineColor = plat::clNone;
    int HeaderHeight = 25;
    plat::TFont& HeaderFont() { return FHeaderFont; }
    // The images measured when a column is sized to its contents.
    plat::TWatched<const plat::TImageList> Images;
    // The lines this grid counts as its own; the string grid's own stay at 0.
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int Value);
    // The current row was reached by mouse, keys or Enter: it is taken when the pop-up closes.
    bool ConfirmSelection() const { return FConfirmSelection; }
    void SetConfirmSelection(bool Value) { FConfirmSelection = Value; }
    bool MouseWheelSelection() const { return FMouseWheelSelection; }
    TCustomExGridDropDown* DovUzerAdev() const { return FDovUzerAdev; }

    // Twice the border and every column, plus a vertical scroll bar when rows are hidden.
    int GetGridWidth() const;
    int ScrollBarWidth() const;
    void SizeColumnToText(int Index);
    // The columns marked AutoSize, to their widest content.
    void SizeAutoSizeColumns();
    // Rows as high as the word-wrapped columns need.
    void SizeWrappedRows();
    // The header captions and, with items, one row per item; column 0 of each row keeps its item
    // index (the header -1), so sorting may move the rows. The objects stay with that column when
    // the user moves it (ItemColumn).
    void UpdateCells();
    // The real column whose objects keep the rows' items; -1 when it was taken away.
    int ItemColumn() const { return FItemColumn.front(); }
    // Takes the drop-down's columns, colours, sizes and options at an opening.
    void UpdateFromDropDown(TCustomExGridDropDown* DropDown);
    // A component that goes away: the images are let go.
    void Notification(QObject* AComponent);

    plat::TNotifyEvent OnSelect;

protected:
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void DoKeyPress(QChar& Key) override;
    void CharTyped(QChar Key) override;
    void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
    void MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
    void MouseWheelNotch(int Delta, plat::TShiftState Shift, QPoint MousePos) override;

private:
    friend class TCustomExGridDropDown;
    // Raises OnSelect; false when its handler freed the grid.
    [[nodiscard]] bool Select();
    // The item of a data row when the rows are items; -1 otherwise.
    int itemOf(int ARow) const;
    TCustomExGridDropDown* FDovUzerAdev = nullptr;
    dropdowns::TDropDownColumns FColumns{this};
    plat::TFont FHeaderFont;
    int FGridLineWidth = 1;
    bool FMouseWheelSelection = false;
    bool FConfirmSelection = false;
    // Watched by the grid: a moved column takes its objects along, and this follows them.
    std::vector<int> FItemColumn{0};
};

class TCustomExGridDropDown : public dropdowns::TExCustomDropDown {
public:
    // The items are the multi-column drop-down's, in a plain collection.
    using TDropDownItems = dropdowns::TDropDownCollection<dropdowns::TDropDownItem>;

    // Made through TExCustomDropDown::CreateDropDown, which runs the creation steps.
    explicit TCustomExGridDropDown(QWidget* parent = nullptr);
    ~TCustomExGridDropDown() override;

    // ---- Rows ----
    TDropDownItems& Items() { return *FItems; }
    void SetItems(const TDropDownItems& Value) { FItems->Assign(Value); }
    dropdowns::TDropDownColumns& Columns() { return FColumns; }
    void SetColumns(const dropdowns::TDropDownColumns& Value) { FColumns.Assign(Value); }
    bool UseItems() const { return FUseItems; }
    void SetUseItems(bool Value) { FUseItems = Value; }
    // The pop-up grid; the program fills it itself without UseItems.
    TExColGrid* GetDropDownGrid() const { return FExColGrid; }
    // The entries: the items, or the grid's rows below its fixed rows.
    int RowCount() const;
    int ItemIndex() const { return FItemIndex; }
    // False when the change the text write reports freed the edit.
    bool SetItemIndex(int Value);
    // The item shown in a grid row (the grid's item column keeps it); the row itself without a grid
    // or below the rows.
    int ItemOfRow(int ARow) const;
    // The first data row showing the item; the current ItemIndex when none does.
    int RowOfItem(int AItem) const;

    // ---- Lookup ----
    int LookupColumn() const { return FLookupColumn; }
    void SetLookupColumn(int Value) { FLookupColumn = Value; }
    TLookupMethod LookupMethod() const { return FLookupMethod; }
    void SetLookupMethod(TLookupMethod Value) { FLookupMethod = Value; }
    TDropDownStyle Style() const { return FStyle; }
    // The list style takes no typed text: characters only search.
    void SetStyle(TDropDownStyle Value);
    // Nothing: the lookup list waits for EndUpdate.
    void BeginUpdate() {}
    // Rebuilds the completion's lookup list from the items.
    void EndUpdate();
    // The lookup list rebuilt and the grid filled from the items.
    void Loaded();
    const QStringList& LookupItems() const { return FLookupItems; }
    // The first entry whose lookup text starts with Text (folded unless CaseSensitive): Row is the
    // item, or without items the grid row. An empty Text matches nothing; a missing entry is empty.
    bool FindPrefixMatch(const QString& Text, QString& Found, int& Row);
    // One typed character of the incremental search; the item (free rows: the grid row) found,
    // the fixed row count after a narrowing, or -1; kLookupEditGone when the change its text write
    // reports freed the edit.
    static constexpr int kLookupEditGone = -2;
    int LookupChar(QChar C);
    const QString& LookupEntry() const { return FLookupEntry; }

    // ---- Settings ----
    bool CaseSensitive = false;
    bool MatchCase = false;
    bool ReturnIsTab = false;
    bool ColumnSizing = false;
    bool ColumnMoving = false;
    bool RowSizing = false;
    bool RowMoving = false;
    bool RowSelect = true;
    bool DropDownAutoWidth = true;
    bool ColumnSizeWithDropDown = true;
    bool AutoSizeColumns = true;
    bool AutoShowDropDown = false;
    bool GridEditable = false;
    bool HoverRow = false;
    TColor HoverRowColor = plat::clInfoBk;
    TColor HoverRowColorTo = plat::clNone;
    TGridSorting Sorting = gsNone;
    int HeaderHeight = 25;
    int DropDownRowHeight = 22;
    TColor HeaderColor = plat::clWhite;
    TColor HeaderColorTo = 0x808080;
    TColor LineColor = 0xC0C0C0;
    TColor FixedLineColor = plat::clNone;
    TColor SelectionTextColor = plat::clBlack;
    plat::TFont& HeaderFont() { return FHeaderFont; }
    void SetHeaderFont(const plat::TFont& Value) { FHeaderFont.Assign(Value); }
    plat::TImageList* GridImages() const { return FGridImages; }
    void SetGridImages(plat::TImageList* Value);
    TSearchFooter& SearchFooter() { return *FSearchFooter; }
    void SetSearchFooter(const TSearchFooter& Value) { FSearchFooter->Assign(&Value); }
    TBands& Bands() { return *FBands; }
    void SetBands(const TBands& Value) { FBands->Assign(&Value); }
    TNavigation& Navigation() { return *FNavigation; }
    void SetNavigation(const TNavigation& Value) { FNavigation->Assign(&Value); }
    TMouseActions& MouseActions() { return *FMouseActions; }
    void SetMouseActions(const TMouseActions& Value) { FMouseActions->Assign(&Value); }
    // A component that goes away: the grid images are let go.
    void Notification(QObject* AComponent);

    void SetComponentStyle(TSkinStyle AStyle) override;
    void SetSelectionColorStyle(dropdowns::TSelectionColorStyle Value) override;
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyUp(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyPress(QChar& Key) override;

    // The columns scaled to the pop-up's width (with ColumnSizeWithDropDown).
    void SizeColumnsToDropDown();

    // ---- Events ----
    plat::TNotifyEvent OnSelect;
    EX_GRID_EVENT(OnCheckBoxClick) OnGridCheckBoxClick;
#define EX_GDD_EVENT(Name, GridEvent, Type, Binding, Flags) Type OnGrid##Name;
    EX_GRID_DROPDOWN_RELAYS(EX_GDD_EVENT)
#undef EX_GDD_EVENT

    // The relays, which raise the events above with the pop-up grid as Sender.
#define EX_GDD_RELAY(Name, GridEvent, Type, Binding, Flags) \
    virtual void DoGrid##Name(QObject* Sender, TGridRelayArgs<Type> Args);
    EX_GRID_DROPDOWN_RELAYS(EX_GDD_RELAY)
#undef EX_GDD_RELAY

    // Set while a relay keeps the pop-up open for its handler.
    bool RelayBlocksDeactivation() const;

protected:
    void Created() override;
    virtual TDropDownItems* CreateItems(QObject* AOwner) {
        return new TDropDownItems(AOwner);
    }
    uint32_t GetVersionNr() const override {
        return 0x06000101;
    }
    void CreateDropDownForm() override;
    void BeforeDropDown() override;
    void UpdateDropDownSize() override;
    void PlaceDropDownControl() override;
    void AdjustDropDownHeight(int& Height) override;
    void DoShowDropDown() override;
    void DoHideDropDown(bool Cancelled) override;
    void DropDownFormSizing() override;
    void ControlKeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void ControlKeyUp(uint16_t& Key, plat::TShiftState Shift) override;
    void ControlKeyPress(QChar& Key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void DoChange() override;
    void HandleMouseWheelDown() override;
    void HandleMouseWheelUp() override;

private:
    friend class TExColGrid;
    template <class F, class Tuple>
    void relay(unsigned Flags, const F& Event, QObject* Sender, Tuple& Args);
    void bindGridEvents();
    // False when the balloons' change handler freed the edit.
    [[nodiscard]] bool rearmBalloons();
    // Every filter of the grid taken away; free rows' ItemIndex follows its row. False when a handler
    // freed the edit (a grid gone alone leaves FExColGrid null).
    [[nodiscard]] bool removeFilters();
    // SetItemIndex, FindPrefixMatch and LookupChar answering whether the edit stands: the grid's text
    // handler, reached by every read of a free row, and the change handler may free it (or the grid
    // alone, which leaves FExColGrid null). The match's Row is -1 when nothing matched.
    [[nodiscard]] bool setItemIndex(int Value);
    [[nodiscard]] bool prefixMatch(const QString& Text, QString& Found, int& Row);
    [[nodiscard]] bool lookupChar(QChar C, int& Found);
    const dropdowns::TCompletionList& lookupList(bool Exact);
    int lookupIndexAnyCase(const QString& Text) const;
    // The part of the edit's text the user typed: before the tail a completion or search selected.
    QString typedText() const;
    // After a search wrote the found entry: selects what follows the typed entry in the text as the
    // rules wrote it, up to its end.
    void selectLookupTail();
    // False when a change handler freed the edit.
    [[nodiscard]] bool keepFreeText(int Item);
    [[nodiscard]] bool Step(int Delta);
    // The text of the lookup column in a grid row; empty where there is none. False when the grid's
    // text handler freed the edit.
    [[nodiscard]] bool lookupCell(int ARow, QString& Cell) const;
    // Whether the edit's text is what choosing `Item` writes into it (any case). False when the grid's
    // text handler freed the edit.
    [[nodiscard]] bool namesItem(const QString& Text, int Item, bool& Names) const;
    // The item a text names: as stored, else as the text rules write it, the chosen item first; -1
    // for none. False when the grid's text handler freed the edit.
    [[nodiscard]] bool indexNamedBy(const QString& Text, int& Item) const;
    void GridSelectCell(int ARow);
    void GridSelect();
    // A search made this row current: the item and the text stand as the search set them. False
    // when a handler freed the edit or its grid meanwhile.
    [[nodiscard]] bool showSearchRow(int ARow);
    // A key that reached the edit while the pop-up is open goes to the pop-up's grid, as typed there.
    void sendToPopup(QKeyEvent* event);

    bool FBalloonInit = false;
    int FLookupColumn = 0;
    TLookupMethod FLookupMethod = lmLookup;
    bool FUseItems = true;
    std::unique_ptr<TDropDownItems> FItems;
    dropdowns::TDropDownColumns FColumns{this};
    int FItemIndex = -1;
    plat::TFont FHeaderFont;
    // Cleared when the grid goes (the pop-up form may go with its window first).
    TExColGrid* FExColGrid = nullptr;
    QMetaObject::Connection gridGone_;
    int FSelRow = 0;
    bool workmode = true;
    QStringList FLookupItems;
    bool FItemChange = false;
    int FItemIdx = -1;
    int FItemSel = 0;
    std::unique_ptr<TSearchFooter> FSearchFooter;
    std::unique_ptr<TBands> FBands;
    std::unique_ptr<TNavigation> FNavigation;
    std::unique_ptr<TMouseActions> FMouseActions;
    int FOldItemIndex = -1;
    int FTempItemIndex = -1;
    TDropDownStyle FStyle = dsDropDown;
    QString FLookupEntry;
    plat::TWatched<plat::TImageList> FGridImages;
    // The search is moving the grid's row: the row change leaves the item and text as they are.
    bool FSearching = false;
    // A header click's sort is running: the rows move under the cursor and nothing is chosen.
    bool FSortClick = false;
    int FBlockDepth = 0;
    // Keys whose press went to the pop-up from the edit: their release follows.
    std::vector<int> routedKeys_;
    dropdowns::TCompletionList folded_;
    bool foldedValid_ = false;
    bool foldedCase_ = false;
};
