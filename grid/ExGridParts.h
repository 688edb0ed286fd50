#pragma once
// The string grid's owned helpers beside its settings objects: the floating footer's settings and
// its strip, the search bar's strip, the filter conditions and the filter drop-down's look, the
// items that keep hidden rows aside, and the hidden helper windows (hint window, filter lists,
// transparent editors). Here they hold their data and keep their place at the grid's bottom edge;
// the footer and search painting, searching, filtering and hints arrive with their own handling.
#include "controls/PictureContainer.h"
#include "controls/ExGridTypes.h"
#include "platform/AheadPicture.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Collection.h"
#include "platform/ComboBox.h"
#include "platform/Events.h"
#include "platform/Font.h"
#include "platform/GridStore.h"
#include "platform/Timer.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TExStringGrid;
class TPictureContainer;
class TExGridButton;
class TExCheckBox;
namespace plat {
class TImageList;
}

enum TFooterStyle : uint8_t { fsFixedLastRow, fsColumnPreview, fsCustomPreview, fsCustomPaint };

using TCalcFooterEvent = std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, QString& Value)>;

// The strip along the grid's bottom edge that shows the footer; height 0 while hidden.
class TFooterPanel : public QWidget {
public:
    explicit TFooterPanel(TExStringGrid* AGrid);
    TExStringGrid* Grid() const { return FGrid; }
    int LastHintX() const { return FLastHintX; }
    // The panel's canvas, with the panel's font; it measures until the panel paints on it.
    plat::TCanvas& Canvas() { return FCanvas; }

    // The footer column (display index) under x: the fixed columns from 0, then the columns from
    // the grid's left column; -1 beyond the last column. Mirrored under right-to-left.
    int ColumnAt(int X) const;
    // The fixed columns and the columns from the left column on, side by side.
    int VisibleWidth() const;
    // The width the last paint covered.
    int PaintedWidth() const { return FPaintedWidth; }
    // The hint of the footer column under x from OnGridHint; false without ShowHint or column.
    bool HintAt(int X, QString& Hint);
    // A click at x: the grid's OnClick, then OnClickCell with the last row and the footer column.
    void Click(int X);
    // Draws the footer as the panel shows it.
    void PaintTo(plat::TCanvas& Canvas);
    // Asks for the strip to be painted again, ahead of its window's next repaint. A plain update
    // would paint it after that repaint and then once more.
    void Invalidate();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    // Only Invalidate asks for a repaint, so that no caller paints the strip twice.
    using QWidget::update;
    plat::TRect mirror(plat::TRect R) const;
    // The width painted; -1 when a paint handler freed the grid (nothing of it touched after).
    [[nodiscard]] int paintLastRow(plat::TCanvas& C);
    [[nodiscard]] int paintPreview(plat::TCanvas& C);
    // VisibleWidth unbounded; whether the strip has any column at all.
    int64_t visibleWidth() const;
    bool anyColumn() const;
    TExStringGrid* FGrid;
    int FLastHintX = -1;
    int FPaintedWidth = 0;
    QImage FMeasure{1, 1, QImage::Format_RGB32};
    plat::TCanvas FCanvas{&FMeasure};
    // A footer handler may free the grid and the window: the strip is painted ahead of the window's
    // repaint, outside Qt's paint, which would otherwise go on with freed widgets.
    plat::TAheadPicture* FAhead = nullptr;  // a child of this strip
};

class TFloatingFooter : public QObject {
public:
    explicit TFloatingFooter(TExStringGrid* AGrid);

    bool Visible() const { return FVisible; }
    // The panel's height and visibility, the grid's footer row and its last row follow.
    void SetVisible(bool Value);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    TFooterStyle FooterStyle() const { return FFooterStyle; }
    void SetFooterStyle(TFooterStyle Value);
    int32_t Column() const { return FColumn; }
    void SetColumn(int32_t Value);
    const QString& CustomTemplate() const { return FCustomTemplate; }
    void SetCustomTemplate(const QString& Value);
    bool CalculateHiddenRows() const { return FCalculateHiddenRows; }
    void SetCalculateHiddenRows(bool Value) { FCalculateHiddenRows = Value; }
    bool EnableCalculation() const { return FEnableCalculation; }
    void SetEnableCalculation(bool Value) { FEnableCalculation = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);

    // The calculation of a footer column, kept in the properties of the last row's cell.
    TColumnCalcType GetColumnCalc(int ACol) const;
    void SetColumnCalc(int ACol, TColumnCalcType Value);
    void Invalidate();
    void Assign(const QObject* Source);

    TCalcFooterEvent OnCalcFooter;

private:
    void applyLastRow();
    TExStringGrid* FGrid;
    bool FVisible = false;
    int32_t FHeight = 0;
    TColor FColor = plat::clBtnFace;
    TColor FBorderColor = plat::clNone;
    TFooterStyle FFooterStyle = fsFixedLastRow;
    int32_t FColumn = 0;
    QString FCustomTemplate;
    bool FCalculateHiddenRows = true;
    bool FEnableCalculation = true;
    bool FShowHint = false;
};

// The search bar's text box: Enter and Ctrl+Enter become events and never reach the text.
class TRetEdit : public QLineEdit {
public:
    explicit TRetEdit(QWidget* AParent);
    plat::TNotifyEvent OnReturn, OnCtrlReturn;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The search bar: close button, text box, find next, find previous, the highlight toggle and the
// match-case box, laid out at fixed places (mirrored right to left). It keeps the buttons enabled
// while there is text and raises its five events; the grid does the searching.
class TSearchPanel : public QWidget {
public:
    explicit TSearchPanel(TExStringGrid* AGrid);
    TExStringGrid* Grid() const { return FGrid; }

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor ColorTo() const { return FColorTo; }
    void SetColorTo(TColor Value);
    QString FindNextCaption, FindPrevCaption, MatchCaseCaption, HighLightCaption;
    QString HintFindPrev, HintClose, HintFindNext, HintHighlight;

    TRetEdit* EditControl() const { return FEdit; }
    TExGridButton* ForwardButton() const { return FForwardButton; }
    TExGridButton* BackwardButton() const { return FBackwardButton; }
    TExGridButton* ExitButton() const { return FExitButton; }
    TExGridButton* HiliteButton() const { return FHiliteButton; }
    TExCheckBox* MatchCase() const { return FMatchCase; }

    // The controls at their places: the table's positions, heights 0 for hidden controls, the
    // match-case box beside the highlight button or in its place, mirrored right to left.
    void LayoutControls();
    // The grid's OnCreatedSearchFooter once after the first show, outside Qt's show step (which goes
    // on with the panel after its show event); false when the handler freed the grid.
    bool NotifyCreated();

    plat::TNotifyEvent OnForwardClick, OnBackwardClick, OnEditChange, OnExitClick, OnHighlightClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void editChanged();
    TExStringGrid* FGrid;
    TColor FColor = plat::clWhite;
    TColor FColorTo = plat::clNone;
    TRetEdit* FEdit;
    TExGridButton *FExitButton, *FForwardButton, *FBackwardButton;
    TExGridButton* FHiliteButton;
    TExCheckBox* FMatchCase;
    bool FCreated = false;
    bool FCreatedPending = false;
};

// ---- filtering ----

enum TFilterOperation : uint8_t { foSHORT, foNONE, foAND, foXOR, foOR };
enum TFilterCells : uint8_t { fcVirtual, fcNormal, fcStripHTML, fcCalculated, fcRow };
// fmLiteral: the cell's text is the condition; fmContains: the condition's text stands anywhere in
// it, every character as written (the type-ahead narrowing's search).
enum TFilterMethod : uint8_t { fmExpression, fmLiteral, fmContains };

class TFilterData : public plat::TCollectionItem {
public:
    int16_t Column = 0;
    QString Condition;
    bool CaseSensitive = true;
    QString Suffix, Prefix;
    TFilterOperation Operation = foSHORT;
    TFilterCells Data = fcVirtual;
    TFilterMethod Method = fmExpression;
    // Not Method.
    void Assign(const TFilterData& Source);
};

class TFilter : public plat::TCollection<TFilterData> {
public:
    explicit TFilter(TExStringGrid* AGrid) : FGrid(AGrid) {}
    TExStringGrid* Grid() const { return FGrid; }
    // Appended; foNONE when it is the only condition, else foAND.
    TFilterData& Add();
    // Appended whatever the index; Operation stays foSHORT.
    TFilterData& Insert(int Index);
    TFilterData& GetItem(int Index) { return Items(Index); }
    // The column's first condition, added when it has none.
    // Col is a real column, -1 .. 32767 (a condition holds it in 16 bits); others raise.
    TFilterData& GetColFilter(int Col);
    // Raises unless a condition can hold Col (-1 .. 32767).
    static void CheckColumn(int Col);
    bool HasFilter(int Col) const;
    // Deletes every condition of the column, then repaints its header cell.
    void RemoveColumnFilter(int Col);

private:
    TExStringGrid* FGrid;
};

// The look of the header's filter drop-down.
class TFilterDropDown : public QObject {
public:
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { FHeight = Value; }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value) { FWidth = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    const plat::TFont& Font() const { return FFont; }
    void SetFont(const plat::TFont& Value) { FFont.Assign(Value); }
    const plat::TBitmap& Glyph() const { return FGlyph; }
    void SetGlyph(const plat::TBitmap& Value);  // fires OnChange
    const plat::TBitmap& GlyphActive() const { return FGlyphActive; }
    void SetGlyphActive(const plat::TBitmap& Value);  // fires OnChange
    bool ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(bool Value) { FColumnWidth = Value; }
    // Not AutoSize.
    void Assign(const QObject* Source);
    plat::TNotifyEvent OnChange;

private:
    bool FAutoSize = false;
    int32_t FHeight = 150, FWidth = 150;
    TColor FColor = plat::clWindow;
    plat::TQuietFont FFont;  // read and copied, never listened to
    plat::TBitmap FGlyph, FGlyphActive;
    bool FColumnWidth = false;
};

// The window the filter lists drop down in: a frameless top-level window placed at screen
// coordinates, so a list may reach past the grid's edges, that is never activated and never takes
// the focus; the grid's window stays active and the open list reads its keys from there.
class TNoActiveForm : public QWidget {
public:
    explicit TNoActiveForm(QWidget* AOwner);

protected:
    bool event(QEvent* event) override;
};

// The header's filter drop-down lists: owner-drawn lists of Items, hidden and of no size until the
// grid opens one. A press anywhere outside an open list closes it and clears the grid's open filter
// column. The plain list fires OnSelect (ItemIndex) and hides on Enter or a release; the check
// list fires OnSelect (-1) at each change of a check mark. Inside a TNoActiveForm the list shows
// and hides its form with itself, and while shown takes the keys meant for the grid's window.
using TDropListSelectEvent = std::function<void(QObject* Sender, int ItemIndex)>;
class TDropList : public QWidget {
public:
    explicit TDropList(QWidget* AParent);
    ~TDropList() override;
    QStringList Items;
    int ItemIndex = -1;
    TDropListSelectEvent OnSelect;
    // The item under a point of the list, -1 for none.
    int ItemAt(QPoint Pos) const;
    // An item's rectangle in the list as painted.
    QRect ItemRect(int Index) const;
    int TopIndex() const { return FTopIndex; }
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The check list's box in front of each text.
    virtual int TextIndent() const { return 2; }
    virtual void PaintItem(QPainter& P, int Index, const QRect& R);
    // Items that fit; the current one kept in view.
    int VisibleItems() const;
    void MakeVisible(int Index);
    void SetCurrent(int Index);
    // The plain list: hidden, then OnSelect with the chosen item.
    virtual void Choose();
    // Closed without a choice: hidden, no filter column open.
    void Cancel();
    // The grid whose filter column the list serves (its parent, or its form's).
    TExStringGrid* Grid() const;
    static constexpr int kEdge = 2;

private:
    // A key meant for a widget of the grid's window, which the open list answers instead.
    bool routedKey(QObject* watched, QEvent* event);

    bool FPressed = false;
    int FTopIndex = 0;
};
class TDropCheckList : public TDropList {
public:
    using TDropList::TDropList;
    // One check state per item; an item without one is unchecked.
    QList<bool> Checked;
    bool IsChecked(int Index) const { return Index >= 0 && Index < Checked.size() && Checked[Index]; }
    // Flips an item's mark and fires OnSelect (-1).
    void Toggle(int Index);
    // The check box of an item as painted.
    QRect CheckRect(int Index) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int TextIndent() const override { return 18; }
    void PaintItem(QPainter& P, int Index, const QRect& R) override;
};

// ---- hidden rows ----

// One hidden row kept aside: its real index, height, node level and the row's record itself
// (texts of every real column, cell properties and objects), moved out of the store by pointer.
class TGridItem : public plat::TCollectionItem {
public:
    // A contracted outline hides rows by the hundred thousand at once: items come from shared
    // blocks of slots, not one heap allocation each (user-interface thread only, as the grid).
    static void* operator new(std::size_t Size);
    static void operator delete(void* P, std::size_t Size) noexcept;
    // The row's real index; for a row hidden by a filter level, the display index it had then.
    int32_t Idx = 0;
    int32_t Height = 0;
    int32_t Level = 0;
    // The row's real index in every case, and whether a filter level hid it (its Level then names
    // the level; rows hidden one by one carry level 0 as well).
    int32_t RealIdx = 0;
    bool Listed = false;
    // The row's modified (bit 0) and disabled (bit 1) marks while it is hidden, and its disjunct
    // row flag (bit 2) when the flags are kept by shown row.
    uint8_t Marks = 0;
    // The row's cell texts, one per real column up to the last one written.
    QStringList Items() const;
    // Writing hands the row over to the item: a record by move, texts into a fresh record; what
    // the item held before is freed at once (nothing else refers to it).
    void SetItems(plat::TGridStore::TRowRecord&& Value) { FRecord = std::move(Value); }
    void SetItems(const QStringList& Value);
    plat::TGridStore::TRowRecord& Record() { return FRecord; }
    const plat::TGridStore::TRowRecord& Record() const { return FRecord; }

private:
    plat::TGridStore::TRowRecord FRecord;
};
// The hidden rows' items. Counts the items read: the cost of a walk over hidden rows, which should
// grow with the rows it touches, not with all the hidden ones per row.
class TGridItems : public plat::TCollection<TGridItem> {
public:
    using plat::TCollection<TGridItem>::TCollection;
    TGridItem& Items(int Index) const {
        ++reads_;
        return plat::TCollection<TGridItem>::Items(Index);
    }
    uint64_t Reads() const { return reads_; }

private:
    mutable uint64_t reads_ = 0;
};

// ---- hidden helper windows ----

// The hint window of the grid's HTML hints and scroll hints. A hint is measured and drawn by the
// mini-HTML renderer with the window's images and picture container; a wide-encoded hint is decoded
// and drawn on one line in the hint font. The window has no border of its own; any drop shadow is
// the window system's, as for every tool-tip window.
class THTMLHintWindow : public QWidget {
public:
    // The widest box a hint is laid out in.
    static constexpr int kMaxHintWidth = 1008;

    explicit THTMLHintWindow(QWidget* AParent = nullptr);
    QString Text() const { return FText; }
    // A new text repaints the window.
    void SetText(const QString& Value);
    // The images last taken from a grid go with that grid.
    const plat::TImageList* Images() const { return FImagesOwned && !FImagesOwner ? nullptr : FImages; }
    void SetImages(const plat::TImageList* Value) {
        FImages = Value;
        FImagesOwner = nullptr;
        FImagesOwned = false;
    }
    // Nullptr once the container is gone.
    TPictureContainer* PictureContainer() const { return FPictureOwner ? FPictureContainer : nullptr; }
    void SetPictureContainer(TPictureContainer* Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int TextWidth() const { return FTextWidth; }
    int TextHeight() const { return FTextHeight; }
    const QString& WideCaption() const { return FWideCaption; }

    // With a string grid as AData the window takes that grid's image list and picture container;
    // then the hint is shown (ActivateHint).
    void ActivateHintData(const QRect& Rect, const QString& AHint, QObject* AData);
    // Measures the hint in a box 1008 pixels wide from Rect's left, sizes the window to it (text
    // plus padding, height plus 4) and shows it at Rect's top-left without taking the focus, kept
    // 2 pixels inside the available area of the nearest screen. On every road the box is no wider
    // than that screen and the window no larger: what does not fit is cut at its edge (a plain
    // text's last shown line ends in an ellipsis).
    void ActivateHint(const QRect& Rect, const QString& AHint);
    // (0, 0, width, height) of the hint measured in a box MaxWidth wide.
    QRect CalcHintRect(int MaxWidth, const QString& AHint, QObject* AData);
    // The scroll hints: the text in Color at a screen point, at most MaxWidth wide.
    void ActivateHint(QPoint ScreenPos, const QString& Text, int MaxWidth, TColor Color);
    // A plain text (no tags read), wrapped at word breaks to at most MaxWidth, in Color.
    void ActivatePlainHint(QPoint ScreenPos, const QString& Text, int MaxWidth, TColor Color);
    bool Plain() const { return FPlain; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Measures AHint laid out BoxWidth wide into FTextWidth and FTextHeight; returns the horizontal
    // padding (8 for a wide-encoded hint, else 16), or -1 when a handler the layout reached (a
    // picture's) freed the hint window: nothing of it is touched after.
    [[nodiscard]] int measure(const QString& AHint, int BoxWidth);
    QFont wideFont() const;
    // The available area of the screen at a point (the primary one's when none is there).
    static QRect screenArea(QPoint At);
    // BoxWidth no wider than the screen at At leaves room for.
    static int boxOnScreen(QPoint At, int BoxWidth);
    // Sizes and places the window on the screen at r's top-left and shows it.
    void place(QRect r);
    // Takes the grid's images and picture container when AData is a string grid.
    void takeGridImages(QObject* AData);
    QString FText;
    TColor FColor = plat::clInfoBk;
    const plat::TImageList* FImages = nullptr;
    // The grid FImages was taken from: the shared window outlives grids.
    QPointer<QObject> FImagesOwner;
    bool FImagesOwned = false;
    QPointer<TPictureContainer> FPictureContainer;
    QPointer<QObject> FPictureOwner;
    int FTextWidth = 0, FTextHeight = 0;
    QString FWideCaption;
    bool FWide = false, FPlain = false;
};

// The font name of wide-encoded hints; the grid sets it to its font's whenever it prepares a cell
// hint. Cleared when the program ends.
QString HintFontName();
void SetHintFontName(const QString& Name);

// While on, every tool tip of the application is shown by the one shared HTML hint window; off, the
// platform's plain tool tips return. Process-wide: the last grid to set UseHTMLHints decides.
void SetApplicationHTMLHints(bool On);
bool ApplicationHTMLHints();
// The shared hint window (made on first use); nullptr before.
THTMLHintWindow* ApplicationHintWindow();
// Shows Hint at a screen point through the shared window (Data: the string grid it comes from).
void ShowApplicationHint(QPoint GlobalPos, const QString& Hint, QObject* Data);
void HideApplicationHint();

// The thin scroll control of the metro scroll type: 0 vertical (6 pixels wide along the right
// edge), 1 horizontal (6 pixels high along the bottom). It draws a proportional thumb, pages on a
// click beside it and scrolls while the thumb is dragged; where it draws nothing the grid shows
// through. With any parent but a string grid it does nothing.
class TScrollControl : public QWidget {
public:
    TScrollControl(QWidget* AParent, int ADirection);
    int Direction() const { return FDirection; }
    static constexpr int Thickness = 6;
    static constexpr int MinThumb = 20;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int ScrollWidth() const { return FScrollWidth; }

    // One axis of the grid as the control sees it: the control's extent along the axis, the fixed
    // items' extent at the start and at the end, the counts and the first scrolling item shown.
    struct TMetrics {
        int Extent = 0, FixedExtent = 0, EndExtent = 0, FirstExtent = 0;
        int Count = 0, Fixed = 0, Visible = 0, First = 0;
    };
    struct TThumb {
        bool Shown = false;
        int Start = 0, Length = 0;
    };
    // The thumb of an axis: none when every scrolling item shows or there is none.
    static TThumb ThumbOf(const TMetrics& M);
    // The first item after a press at Pos beside the thumb (paging); -1 on the thumb or without one.
    static int PageTarget(const TMetrics& M, int Pos);
    // The first item while the thumb, pressed at DownPos with DownFirst shown, is dragged to Pos;
    // -1 when the control has no length to drag along.
    static int DragTarget(const TMetrics& M, int DownPos, int DownFirst, int Pos);
    // The grid's axis now.
    TMetrics Metrics() const;
    bool Dragging() const { return FDownOnScroller; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TExStringGrid* grid() const;
    void scrollTo(int First);
    int FDirection;
    TColor FColor = plat::clSilver;
    int FScrollWidth = 4;
    bool FDownOnScroller = false;
    int FDownPos = 0, FDownRow = 0;
};

// The image of a header cell that follows the pointer while a column is moved: a frameless window
// over everything, never activated, painting the grid's cell (0, 0) with the caption centred on one
// line (an end ellipsis when it does not fit), or rendered as HTML when it holds "</".
class THeaderDragButton : public QWidget {
public:
    explicit THeaderDragButton(TExStringGrid* AGrid);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value) { FFlat = Value; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The header cell's look comes from the grid's drawing, whose handlers may free the grid and this
    // button with it: it is painted ahead of the button's repaint, outside Qt's paint.
    void paintOn(QPaintDevice& device);
    TExStringGrid* FGrid;
    QString FCaption;
    bool FFlat = false;
    plat::TAheadPicture* FAhead = nullptr;  // a child of this button
};

// The balloon tool tip of the grid's cells: a frameless tool-tip window over the grid's client area
// with the title "ToolTipText" and the error icon, whose text the grid gives for the point when it
// shows. Delays of -1 take the platform's tool-tip timing.
class TBalloonWindow : public QWidget {
public:
    explicit TBalloonWindow(TExStringGrid* AGrid);
    QString Title() const { return FTitle; }
    QString Text() const { return FText; }
    int Icon() const { return FIcon; }
    int InitialDelay() const { return FInitialDelay; }
    int ReshowDelay() const { return FReshowDelay; }
    int AutoHideDelay() const { return FAutoHideDelay; }
    void SetDelays(int Initial, int Reshow, int AutoHide);
    void SetColors(TColor Background, TColor Text);
    // The pointer rests at a client point: the balloon comes after the initial delay (the reshow
    // delay while one is shown).
    void Track(QPoint ClientPt);
    // Asks the grid for the text of a client point and shows it there; hides when there is none.
    void Popup(QPoint ClientPt);
    void Pop();
    plat::TTimer& ShowTimer() { return *FShowTimer; }
    plat::TTimer& HideTimer() { return *FHideTimer; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QSize layoutSize() const;
    TExStringGrid* FGrid;
    plat::TTimer* FShowTimer;
    plat::TTimer* FHideTimer;
    QPoint FPending;
    QString FTitle = QStringLiteral("ToolTipText"), FText;
    int FIcon = 3;
    int FInitialDelay = -1, FReshowDelay = -1, FAutoHideDelay = -1;
    TColor FBackground = plat::clNone, FTextColor = plat::clNone;
};

// The cell a small editor edits (a fixed cell, a form control's cell): its real column and its row,
// followed through every change of the grid's columns and rows while the editor lives (a handler its
// end reaches, or the program at any time, may hide, insert, move or remove them). -1 once it went.
class TCellPlace {
public:
    explicit TCellPlace(TExStringGrid* Grid);
    ~TCellPlace();
    TCellPlace(const TCellPlace&) = delete;
    TCellPlace& operator=(const TCellPlace&) = delete;
    void Set(int ACol, int ARow);  // ACol display
    int RealCol() const { return FCols.front(); }
    int Row() const { return FRows.front(); }
    // The display column the cell stands at (a hidden one's: the place it would take); -1 once it went.
    int Col() const;

private:
    TExStringGrid* FGrid;
    std::vector<int> FCols{-1}, FRows{-1};
};

// The edit and combo of fixed-cell editing: borderless, hidden until used. They edit one fixed cell
// of their owner grid (set by display column and row, then followed wherever it goes); leaving them stops the edit through the grid's
// OnCellValidate, and a refused value keeps them open on that cell.
class TGridTransEdit : public QLineEdit {
public:
    explicit TGridTransEdit(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }
    int Col() const { return FPlace.Col(); }
    int Row() const { return FPlace.Row(); }
    void SetCell(int ACol, int ARow) { FPlace.Set(ACol, ARow); }
    // False when the value was refused (the editor stays, focused); true when it went into the cell,
    // or when there is no grid, and the editor is hidden.
    bool StopEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TExStringGrid* FGrid;
    TCellPlace FPlace;
    bool FStopping = false;
};
class TGridTransCombo : public plat::TCustomComboBox {
public:
    explicit TGridTransCombo(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }
    int Col() const { return FPlace.Col(); }
    int Row() const { return FPlace.Row(); }
    void SetCell(int ACol, int ARow) { FPlace.Set(ACol, ARow); }
    bool StopEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TExStringGrid* FGrid;
    TCellPlace FPlace;
    bool FStopping = false;
};

// The fixed-cell editors' common stop: Value through the grid's OnCellValidate for the cell; refused,
// the grid's cursor moves to the cell where it may and Editor keeps the focus; accepted,
// OnEditingDone, the cell takes the value where it then stands (nothing takes it once it went) and
// Editor hides.
bool StopFixedCellEdit(TExStringGrid* Grid, QWidget* Editor, const TCellPlace& Place, const QString& Text);
