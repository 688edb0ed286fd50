#pragma once
// The full string grid: the base grid's owner-drawn cells with the string grid's settings objects,
// owned helpers, property catalogue, events and lifecycle. The cell accessors take a real column
// and a display row; Col, Row, TopRow, LeftCol, Selection and the sizes by position are display
// indexes.
//
// There is no form streaming: a window sets what its form stores (the values every configurator
// form stores come from SetConfiguratorFormValues), then calls Loaded(). The window is created at
// the first show and again after each re-parenting (CreateWnd).
#include "controls/BaseGrid.h"
#include "platform/ImageList.h"
#include "platform/PopupMenu.h"
#include "controls/PictureContainer.h"
#include "platform/Watched.h"
#include "platform/Bracket.h"
#include "platform/CallOut.h"
#include "controls/ExGridLists.h"
#include "controls/ExGridSettings.h"
#include "controls/ExStyleIF.h"
#include "controls/sgdd.h"
#include "grid/ExGridGraphics.h"
#include "grid/ExGridListedCells.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "grid/ExGridUnit.h"
#include "grid/GridFind.h"
#include "platform/EnumSet.h"
#include "platform/Timer.h"

#include <QByteArrayView>
#include <QCursor>
#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <climits>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

class TArrowWindow;
class THeaderDragButton;
class TBalloonWindow;
class TGridDropTarget;
class TGridDropSource;
class QListWidget;
class QMouseEvent;
class QKeyEvent;
class QIODevice;
namespace gridtext {
class TProgress;
}
namespace gridcells {
struct TCellBlock;
}
class TExInplaceEdit;
class TGridCombo;
class TGridSpin;
class TGridCheckBox;
class TGridDatePicker;
class TGridDateTimePicker;
class TGridEditBtn;
class TGridUnitEditBtn;
class TGridTrackbarDropDown;
class TGridMemoDropDown;
class TGridCalculatorDropDown;
class TGridTimepickerDropDown;
class TGridDetailPickerDropDown;
class TGridGridDropDown;
class TGridExGridDropDown;
class TGridColorDropDown;
class TGridImageDropDown;
namespace dropdowns {
class TExCustomDropDown;
}
class TGridButton;
class TGridFocusWindow;
class TExStringGridCheck;
class TEditLink;
class TEditBalloonTip;
class TGridSorter;
class TExRichEdit;
class TControlEdit;
class TControlCombo;
namespace ctl {
class TSgComboBox;
}
class TPictureContainer;
class QScrollBar;
class QPrinter;
struct TPrintLayout;
class TGridPrinter;
namespace plat {
class TImageList;
class TDateTimePicker;
class TPopupMenu;
}  // namespace plat

// The selection listener another component registers with a grid.
// A grid does not own its listener: the listener's token tells the grid whether it still lives.
class ITExStringGridSelect {
public:
    ITExStringGridSelect() = default;
    ITExStringGridSelect(const ITExStringGridSelect&) {}
    ITExStringGridSelect& operator=(const ITExStringGridSelect&) { return *this; }
    virtual ~ITExStringGridSelect() = default;
    virtual void CellSelected(int ACol, int ARow) = 0;
    std::weak_ptr<const void> LifeToken() const { return FLifeToken; }

private:
    std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
};

// A component told of every block of changed cells of the grids it is registered with.
class TGridChangeNotifier : public QObject {
public:
    using QObject::QObject;
    // The changed cells (real columns, display rows): descendants act on them; the base only
    // passes them to OnCellsChanged when one is assigned.
    virtual void NotifyCellsChanged(const plat::TGridRect& R) {
        (void)plat::callOut(this, OnCellsChanged, this, R);
    }
    // The grid's call.
    void CellsChanged(const plat::TGridRect& R) { NotifyCellsChanged(R); }
    std::function<void(QObject* Sender, const plat::TGridRect& R)> OnCellsChanged;
};

enum TGridLook : uint8_t {
    glStandard, glSoft, glClassic, glVEZ, glXP, glListView, glVista, glWin7, glOffice2007, glCustom
};
enum THoverFixedCells : uint8_t { hfNone, hfAll, hfFixedRows, hfFixedColumns };
enum THintPos : uint8_t { hpCell };
enum TFilterDropDownColumns : uint8_t { fdNormal, fdAll };
enum TInvalidEntryIcon : uint8_t { ieNone, ieInfo, ieWarning, ieError };
enum TScrollType : uint8_t { ssNormal, ssFlat, ssEncarta, ssMetro };
enum TScrollBarAlways : uint8_t { saNone, saVert, saHorz, saBoth };
enum TScrollHintType : uint8_t { shNone, shVertical, shHorizontal, shBoth };
enum TIntelliPan : uint8_t { ipVertical, ipHorizontal, ipBoth, ipNone };
enum TMouseSelectMode : uint8_t { msNormal, msColumn, msRow, msAll, msURL, msResize };

// The two private event types of the grid unit (the grid's own clipboard format is sgdd's cells).
int GridEditDoneEventType();
int DTPShiftFocusEventType();
// The notice an ended edit posts to its grid: the real column and the row.
class TGridEditDone : public QEvent {
public:
    TGridEditDone(int ACol, int ARow, unsigned AId = 0)
        : QEvent(QEvent::Type(GridEditDoneEventType())), Col(ACol), Row(ARow), Id(AId) {}
    // A copy (Qt's clone, an event filter handing the notice on again) is a notice too.
    TGridEditDone* clone() const override { return new TGridEditDone(*this); }
    int Col, Row;
    unsigned Id;  // the grid's own notices: their rows are followed until they arrive
};

// ---- events beyond the shared signatures ----
using TComboChangeEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t AItemIndex, const QString& ASelection)>;
using TCellValidateEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, QString& Value, bool& Valid)>;
using TCellIOEvent = std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, QString& Value)>;
using TCellsChangedEvent = std::function<void(QObject* Sender, const plat::TGridRect& R)>;
using TEditCellDoneEvent = std::function<void(QObject* Sender, int32_t ACol, int32_t ARow)>;
using TGridRowColEvent = std::function<void(QObject* Sender, int32_t Index)>;
using TMovedEvent = std::function<void(QObject* Sender, int32_t FromIndex, int32_t ToIndex)>;
// A column or row move asked about (its index) before it starts and at each place it may land.
using TColumnMoveEvent = std::function<void(QObject* Sender, int32_t Index, bool& Allow)>;
using TOleDropEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& Data, bool& Allow)>;
using TOleDroppedEvent = std::function<void(QObject* Sender, const plat::TGridRect& ARect)>;
using TOleDropColEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, int32_t DropCol)>;
using TOleDropFileEvent =
    std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& FileName, bool& Allow)>;
using TOleDragOverEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, bool& Allow)>;
// Before a drag from the grid: the text it carries may change, Allow false cancels it.
using TOleDragEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, QString& Data, bool& Allow)>;
using TOleDragStartEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol)>;
// After it: the drop's effect (Qt::IgnoreAction when nothing took it).
using TOleDragStopEvent = std::function<void(QObject* Sender, Qt::DropAction Effect)>;
using TClipboardEvent = std::function<void(QObject* Sender, bool& Allow)>;
using TClipboardBeforePasteEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, QString& Value, bool& Allow)>;
using TClipboardAfterPasteEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, const QString& Value)>;
// The last clipboard operation, told to MarkRowsModified.
enum TClipOperation : uint8_t { coCut, coCopy };
// Search footer actions and the cell-query events the grid asks last.
enum TSearchAction : uint8_t { saFindFirst, saFindPrevious, saFindNext };
enum TExGridStyle : uint8_t {
    gsOffice2003Blue, gsOffice2003Silver, gsOffice2003Olive, gsOffice2003Classic, gsOffice2007Luna,
    gsOffice2007Obsidian, gsWindowsXP, gsWhidbey, gsCustom, gsOffice2007Silver, gsWindowsVista, gsWindows7,
    gsTerminal, gsOffice2010Blue, gsOffice2010Silver, gsOffice2010Black
};
enum TXPColorScheme : uint8_t { xpNone, xpBlue, xpGreen, xpGray, vistaAero };
// Progress notices of exports (and searches) and imports.
enum TGridExportState : uint8_t { esExportStart, esExportNewRow, esExportDone, esExportSelRow, esExportFail };
enum TGridImportState : uint8_t { isImportStart, isImportNewRow, isImportDone, isImportFail };
enum TDragOverState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragScrollDirection : uint8_t { dsdUp, dsdDown, dsdLeft, dsdRight };
using TDragScrollDirections = plat::TEnumSet<TDragScrollDirection>;
using TDragScrollEvent = std::function<void(QObject* Sender, int32_t TopRow, int32_t LeftCol,
                                            TDragScrollDirections& Direction, bool& CanScroll)>;
using TScrollCellEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t ScrollMax, int32_t ScrollMin,
                       int32_t ScrollPos)>;
using TSearchFooterActionEvent =
    std::function<void(QObject* Sender, const QString& Value, int32_t ACol, int32_t ARow, TSearchAction SearchAction)>;
using TRowColBoolEvent = std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, bool& Value)>;
using TColRowBoolEvent = std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, bool& Value)>;
using TGetCheckTextEvent = std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, QString& Value)>;
using TGetColumnFilterEvent = std::function<void(QObject* Sender, int32_t Column, QStringList& Filter)>;
using TGetCellCursorEvent =
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t X, int32_t Y, QCursor& ACursor)>;
using TPrintStartEvent = std::function<void(QObject* Sender, int32_t NrOfPages, int32_t& FromPage, int32_t& ToPage)>;

// Plain settings in the catalogue's groups: type, name, start value. Writing them only stores;
// the Part behind each reads them.
#define EX_GRID_STORED(X)                                      \
    /* dimensions and structure */                             \
    X(bool, FixedRowAlways, false)                             \
    X(bool, FixedColAlways, false)                             \
    X(int32_t, FixedRightCols, 0)                              \
    X(int32_t, MinRowHeight, 0)                                \
    X(int32_t, MaxRowHeight, 0)                                \
    X(int32_t, MinColWidth, 0)                                 \
    X(int32_t, MaxColWidth, 0)                                 \
    X(bool, SizeGrowOnly, false)                               \
    X(bool, SizeWithForm, false)                               \
    X(bool, EnhRowColMove, true)                               \
    X(int32_t, ZoomFactor, 0)                                  \
    X(bool, FitCellsInGrid, true)                              \
    /* cell text and content */                                \
    X(TAlignment, DefaultAlignment, taLeftJustify)             \
    X(bool, Multilinecells, false)                             \
    X(bool, XYOffsetTopLeftOnly, false)                        \
    X(bool, EnhTextSize, false)                                \
    X(QString, FloatFormat, QStringLiteral("%.2f"))            \
    X(bool, AutoNumAlign, false)                               \
    X(bool, ExcelStyleDecimalSeparator, false)                 \
    X(bool, ShowNullDates, true)                               \
    X(QChar, PasswordChar, QChar(u'*'))                        \
    X(bool, OemConvert, false)                                 \
    X(bool, EnableHTML, true)                                  \
    X(bool, EnableBlink, false)                                \
    X(bool, URLUnderlineOnHover, false)                        \
    X(bool, URLEdit, false)                                    \
    X(bool, AnchorHint, false)                                 \
    X(bool, NoImageAndText, false)                             \
    /* look and colours */                                     \
    X(bool, FixedAsButtons, false)                             \
    X(bool, HideFocusRect, false)                              \
    X(bool, Hovering, false)                                   \
    X(THoverFixedCells, HoverFixedCells, hfNone)               \
    X(TColor, DisabledFontColor, 0xC0C0C0)                     \
    X(bool, UseDisabledFont, true)                             \
    X(TColor, SelectionRectangleColor, 0)                      \
    X(bool, SelectionRTFKeep, false)                           \
    X(bool, NoDefaultDraw, false)                              \
    /* hints */                                                \
    X(TColor, HintColor, plat::clInfoBk)                       \
    X(bool, HintShowCells, false)                              \
    X(bool, HintShowLargeText, false)                          \
    X(THintPos, HintShowLargeTextPos, hpCell)                  \
    X(bool, HintShowSizing, false)                             \
    X(bool, HTMLHint, false)                                   \
    X(bool, UseInternalHintClass, true)                        \
    /* editing */                                              \
    X(TEditorType, DefaultEditor, edNormal)                    \
    X(QString, EditMask, QString())                            \
    X(bool, EditWithTags, false)                               \
    X(int32_t, MaxComboLength, 0)                              \
    X(QString, ValidChars, QString())                          \
    X(QString, ValidCharSet, QString())                        \
    X(bool, Lookup, false)                                     \
    X(bool, LookupCaseSensitive, false)                        \
    X(bool, LookupHistory, false)                              \
    X(bool, AlwaysValidate, false)                             \
    X(QString, InvalidEntryTitle, QString())                   \
    X(QString, InvalidEntryText, QString())                    \
    X(TInvalidEntryIcon, InvalidEntryIcon, ieWarning)          \
    X(QString, OriginalCellValue, QString())                   \
    /* selection */                                            \
    X(bool, Modified, false)                                   \
    /* scrolling */                                            \
    X(TScrollBarAlways, ScrollBarAlways, saNone)               \
    X(bool, ScrollSynch, false)                                \
    X(TScrollHintType, ScrollHints, shNone)                    \
    X(bool, EnableWheel, true)                                 \
    X(TIntelliPan, IntelliPan, ipVertical)                     \
    X(bool, IntelliZoom, true)                                 \
    /* sorting, filtering, grouping, nodes */                  \
    X(QString, FilterDropDownClear, QStringLiteral("(All)"))   \
    X(bool, FilterDropDownCheck, false)                        \
    X(TFilterDropDownColumns, FilterDropDownColumns, fdNormal) \
    X(bool, FilterIncremental, false)                          \
    X(bool, FilterNormalCellsOnly, true)                       \
    X(bool, AutoFilterUpdate, true)                            \
    X(TSortDirection, AutoNumberDirection, sdAscending)        \
    X(int32_t, AutoNumberOffset, 0)                            \
    X(int32_t, AutoNumberStart, 0)                             \
    /* search and footers */                                   \
    X(int32_t, FindCol, 0)                                     \
    X(int32_t, FindRow, 0)                                     \
    X(bool, FindBusy, false)                                   \
    X(QString, IncrSearchText, QString())                      \
    /* files, clipboard, drag and drop, printing */            \
    X(QChar, Delimiter, QChar(0))                              \
    X(bool, JavaCSV, false)                                    \
    X(bool, QuoteEmptyCells, true)                             \
    X(bool, AlwaysQuotes, false)                               \
    X(bool, SaveFixedCells, true)                              \
    X(bool, SaveFixedCols, false)                              \
    X(bool, SaveFixedRows, false)                              \
    X(bool, SaveHiddenCells, false)                            \
    X(bool, SaveVirtCells, true)                               \
    X(bool, SaveWithHTML, true)                                \
    X(bool, SaveWithRTF, false)                                \
    X(bool, LoadFirstRow, true)                                \
    X(QString, XMLEncoding, QStringLiteral("ISO-8859-1"))      \
    X(bool, ExcelClipboardFormat, false)                       \
    X(bool, ClearTextOnly, false)                              \
    X(bool, FastPrint, false)                                  \
    X(bool, PrinterDriverFix, false)                           \
    X(QRect, PrintPageRect, QRect())                           \
    X(int32_t, PrintPageWidth, 0)                              \
    X(int32_t, PrintColStart, 0)                               \
    X(int32_t, PrintColEnd, 0)                                 \
    X(int32_t, PrintNrOfPages, 0)                              \
    X(bool, IsPrintPreview, false)

// Settings whose writers do more than store (a repaint, a clamp, a hand-over to an owned object):
// the field and its reader come from here, each writer is written out.
#define EX_GRID_WRITTEN(X)                                     \
    X(bool, UseHTMLHints, false)                               \
    X(TVAlignment, VAlignment, vtaTop)                         \
    X(QPoint, XYOffset, QPoint(2, 2))                          \
    X(QPointer<TPictureContainer>, PictureContainer, nullptr)  \
    X(plat::TWatched<plat::TImageList>, GridImages, nullptr)   \
    X(bool, Flat, false)                                       \
    X(plat::TWatched<plat::TPopupMenu>, FixedDropDownMenu, nullptr) \
    X(bool, ActiveCellShow, false)                             \
    X(TColor, ActiveCellColor, 0x808080)                       \
    X(TColor, ActiveCellColorTo, plat::clNone)                 \
    X(TColor, SelectionColor, 0xEACAB6)                        \
    X(TColor, SelectionColorTo, plat::clNone)                  \
    X(bool, SelectionColorMixer, false)                        \
    X(int32_t, SelectionColorMixerFactor, 50)                  \
    X(TColor, SelectionMirrorColor, plat::clNone)              \
    X(TColor, SelectionMirrorColorTo, plat::clNone)            \
    X(TColor, SelectionTextColor, 0)                           \
    X(bool, SelectionRectangle, false)                         \
    X(bool, SelectionResizer, false)                           \
    X(bool, ShowSelection, true)                               \
    X(bool, ShowDesignHelper, true)                            \
    X(TColor, ArrowColor, plat::clNone)                        \
    X(int32_t, MaxEditLength, 0)                               \
    X(bool, SpreadSheet, false)                                \
    X(TExStringGridCheck*, CellChecker, nullptr)               \
    X(TColor, HighlightColor, plat::clHighlight)               \
    X(TColor, HighlightTextColor, plat::clHighlightText)       \
    X(bool, FilterDropDownAuto, false)                         \
    X(int32_t, FilterDropDownRow, 0)                           \
    X(bool, IntegralHeight, false)

// The glVEZ look's gradient colours; the control look's fixed-gradient writers feed them.
#define EX_GRID_VEZ(X)              \
    X(From, 0xFFFFFF)               \
    X(To, plat::clNone)             \
    X(MirrorFrom, plat::clNone)     \
    X(MirrorTo, plat::clNone)       \
    X(HoverFrom, plat::clNone)      \
    X(HoverTo, plat::clNone)        \
    X(HoverMirrorFrom, plat::clNone) \
    X(HoverMirrorTo, plat::clNone)  \
    X(HoverBorder, plat::clNone)    \
    X(DownFrom, plat::clNone)       \
    X(DownTo, plat::clNone)         \
    X(DownMirrorFrom, plat::clNone) \
    X(DownMirrorTo, plat::clNone)   \
    X(DownBorder, plat::clNone)

struct TCellPaintContext;
class QScrollBar;

class TExStringGrid : public TBaseGrid {
public:
#if CONF_CALLOUT_INJECTION
    // What the grid lends the test build's injecting road (grid/ExGridInjection.cpp).
    void RegisterInjection();
#endif
    // Real columns from this one on are never hidden.
    static constexpr int kMaxHideCol = 512;
    // Space left and right of a cell's text with the default XYOffset and grid line:
    // AutoSizeCol leaves text + 2 * kCellMargin.
    static constexpr int kCellMargin = 4;
    static constexpr int kDefaultColWidth = 64;
    static constexpr int kDefaultRowHeight = 22;

    // Input entry points of the dialogs' grids (row first, display column); the mouse handling ends
    // here, so tests drive them directly. ClickCell and DblClickCell fire their events;
    // CellHint answers the tooltip of a cell: the grid's own hint or, with HintShowCells, a normal
    // cell's text without tags, which OnGridHint may replace.
    void ClickCell(int ARow, int ACol);
    void DblClickCell(int ARow, int ACol);
    QString CellHint(int ARow, int ACol);
    // One character typed in the grid, through the grid's key-press step (OnKeyPress first);
    // true when it was consumed there.
    bool KeyPress(QChar Key);
    // A choice in a drop-down cell's list, or an edit typed in one (index -1); real column.
    void ComboChange(int ACol, int ARow, int ItemIndex, const QString& Text);
    // The check box of a cell was clicked: OnCheckBoxClick with its state, nothing for a cell without one.
    void CheckBoxClick(int ACol, int ARow);
    // The row-select option: a click or a move selects the current cell's whole row.
    void SetRowSelect(bool On);
    bool RowSelect() const;

    // Return-value forms of the cell queries (real column): what the in/out forms answer. A fixed
    // cell or one outside the grid is never editable.
    QString GetCheckTrue(int ACol, int ARow);
    QString GetCheckFalse(int ACol, int ARow);
    TEditorType GetCellEditor(int ACol, int ARow);
    bool CanEditCell(int ACol, int ARow);
    // Rows the drop-down list of a cell shows before it scrolls (a column item's count).
    int GetDropDownCount(int ACol, int ARow);
    // Most characters a cell's editor takes, 0 for no limit: the grid's MaxEditLength.
    virtual int GetEditLength(int ACol, int ARow);

    // ---- painting (ExGridPaint.cpp): one cell's layers, the glyph painters, around the cells ----
    virtual void DrawCellText(TCellPaintContext& C);
    virtual void DrawCellBorders(int ACol, int ARow, plat::TRect R, TCellPaintContext& C);
    virtual void DrawCellGraphic(plat::TRect R, TCellGraphic* Graphic, TVAlignment VAlign, TCellPaintContext& C);
    // One check box; with TriStateMode the state is TriStateValue (0, 1, 2 grayed). R is where it goes
    // on Canvas, right to left already mirrored by the cell rectangles.
    void DrawCheck(plat::TCanvas& Canvas, plat::TRect R, bool Checked, int TriStateValue, bool TriStateMode,
                   TControlStyle Style, bool Grayed, bool Enabled);
    // Count options of Options; option i is on for i = Index + 1, or with Index -1 when its text is the cell's.
    void DrawRadioGroup(plat::TCanvas& Canvas, const plat::TRect& R, bool Reverse, int Scale, TControlStyle Style,
                        int ARow, int ACol, bool Selected, const QStringList& Options, bool Disabled, bool Horizontal,
                        int Index, int Count);
    // The picture kinds of a cell graphic (image-list image, image row, icon, picture, file
    // picture, radio group, interface object) drawn from P's top-left (pictures and radio groups
    // into P); screen painting and printing both draw them through it. False for other kinds.
    bool DrawGraphicPicture(plat::TCanvas& Canvas, const plat::TRect& P, TCellGraphic* Graphic, int RealCol, int ARow,
                            bool Selected, bool Editable);
    // The sort glyph of a column centred at (X, Y), in the canvas's own coordinates.
    void DrawSortIndicator(plat::TCanvas& Canvas, int ACol, int Y, int X);
    void DrawRichTextCell(int ACol, int ARow, const plat::TRect& R, plat::TCanvas& Canvas);
    void DrawCellPictureFixed(const plat::TRect& Area, TCellPaintContext& C);
    void DrawCellPictureTiled(const plat::TRect& Area, TCellPaintContext& C);
    void DrawCellBackgroundGradient(const plat::TRect& Area, TCellPaintContext& C);
    // The grid's frame border: what PaintNCBorder has drawn, by pen colour and path (grid pixels).
    struct TNCBorderLine {
        TColor Color;
        QList<QPoint> Path;
    };
    std::vector<TNCBorderLine> NCBorderLines() const;
    void PaintNCBorder();
    // Sizing lines: a second call at the same place takes the line away again.
    void DrawColSizeLine(int X);
    void DrawRowSizeLine(int Y);
    // The picture or gradient where no cell is; false when nothing was painted.
    bool PaintBackgroundOutsideCells();
    // What the balloon window shows for a client point (no text without Balloon.Enable); false when
    // the balloon handler freed the grid.
    [[nodiscard]] bool GetBalloonText(QPoint ClientPt, QString& Title, QString& Text, int& Icon);
    QPoint LastBalloonPos() const { return FLastBalloonPos; }
    // The design-time helper panel (only while designing): -1 none, 1 "Allow edit", 2 "Column
    // numbers", 3 the look, 4 the close box.
    virtual void PaintDesignHelper();
    int DesignHelperHitTest(int X, int Y);
    // The designer's hit test: marks the item under the point, true for an item.
    bool DesignHitTest(int X, int Y);
    virtual void DesignHelperClick(int X, int Y);
    bool ShowColNrs() const { return FShowColNrs; }
    // Picks a look command (look + 1) for the helper; the pop-up menu when unset.
    std::function<int(TGridLook Current)> FDesignLookChooser;
    // Fixed-cell hover and press state, as the mouse handling keeps it.
    void SetHoverFixedCell(int X, int Y) { FHoverFixedX = X, FHoverFixedY = Y; }
    void SetFixedMouseDown(bool Down, bool DropDownDown) { FMouseDownMove = Down, FDropDownDown = DropDownDown; }
    void SetHoverButton(QPoint Cell) { FHoverButton = Cell; }

private:
    void paintFrame();
    void paintSizeLine(plat::TCanvas& Canvas, bool Vertical, int Pos);
    // Whether the column's header shows the filter button; false when a handler freed the grid.
    [[nodiscard]] bool filterButtonShown(int RealCol, bool& Shown);
    uint8_t cellButtonKind() const;
    // The radio style drawn: themed radios without a theme are classic ones.
    TControlStyle radioStyle(TControlStyle Style) const;
    QScrollBar* paintScrollBar();
    void drawInterfaced(TCellPaintContext& C, const plat::TRect& R);
    [[nodiscard]] bool drawFixedLook(TCellPaintContext& C, TColor ColorTo, TColor Mirror, TColor MirrorTo);
    void fixedDropDownSeparator(TCellPaintContext& C, bool Pressed);
    void drawFixedEdges(TCellPaintContext& C, bool Ctl3D);
    void drawTreeLines(TCellPaintContext& C);
    bool sortGlyphDue(int RealCol, int ARow);
    int sortGlyphY(const plat::TRect& T) const;
    void drawPlainText(TCellPaintContext& C, plat::TRect T, QString Text, bool SortDue, int ErrPos, int ErrLen);
    // Takes the cell's graphic and its layout anew after outside code ran; false when the cell is gone.
    bool retakeGraphic(TCellPaintContext& C);
    void drawSelectionRectangle(TCellPaintContext& C, const plat::TRect& T);
    void drawRotatedCell(TCellPaintContext& C, const plat::TRect& R, TCellGraphic* Graphic);
    void drawNodeGlyph(TCellPaintContext& C, const plat::TRect& R, TCellGraphic* Graphic);
    void drawProgressCell(TCellPaintContext& C, const plat::TRect& R, TCellGraphic* Graphic, TControlStyle Style);
    void drawStyledProgressCell(TCellPaintContext& C, const plat::TRect& R, TCellGraphic* Graphic);
    // CanEdit: the edit query's answer, asked before (its handler may remove the graphic).
    void drawButtonCell(TCellPaintContext& C, const plat::TRect& R, const plat::TRect& P, TCellGraphic* Graphic,
                        bool CanEdit);
    int designLineHeight();
    plat::TRect designHelperRect();
    [[nodiscard]] bool chooseLookByMenu(int& Command);
    std::vector<int> FColSizeLines, FRowSizeLines;
    QPointer<QScrollBar> FPaintScrollBar;
    bool FMouseDownMove = false, FDropDownDown = false, FNoMouseLeave = false;
    int FMoveCell = -1, FLastDesignChoice = -1;
    QPoint FHoverButton{-1, -1}, FLastBalloonPos{-1, -1};
    TVAlignment FVAlign = vtaTop;

public:
    explicit TExStringGrid(QWidget* AOwner = nullptr);
    ~TExStringGrid() override;

    // The first window among the control and its parents; nullptr when none is.
    static QWidget* FindOwnerForm(QWidget* Control);

    // ---- lifecycle ----
    // From another string grid only (anything else changes nothing): look, settings objects,
    // dimensions, options, sizes, headers, scrolling, then the cells.
    virtual void Assign(const QObject* Source);
    // The cells of another string grid: texts and cell properties replace this grid's.
    virtual void AssignCells(const QObject* Source);
    // After the window has set what its form stores.
    void Loaded() override;
    // Loaded's steps; false when a handler they reach freed the grid (a descendant stops there).
    [[nodiscard]] bool loadedGridStep();
    bool IsLoaded() const { return FLoaded; }
    // Whole-grid repaint and the footer strip's; skipped once right after the grid switched
    // goEditing itself.
    void Invalidate();
    // Geometry with the integral-height snap; then the border repaint.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Shows, hides, enables and disables the scroll bars after ScrollBarAlways.
    void ApplyScrollBarAlways(bool HideUnneeded);

    // ---- window, focus, timer and sizing (ExGridWindow.cpp) ----
    // The widths the proportional sizing scales, taken at the end of loading with the grid's width.
    void InitOrigColSizes();
    int OldSize() const { return FOldSize; }
    // Ticks of the grid timer so far; the blink phase the painter hands to blinking text.
    uint32_t TimerTicks() const { return FTimerTicks; }
    bool GridBlink() const { return FGridBlink; }
    // Whether Tab reaches the grid.
    bool TabStop() const { return (focusPolicy() & Qt::TabFocus) != 0; }
    // The application style's colours: there are no application styles here, so nothing is taken.
    void ApplyVCLStyleColors();
    void HandleStyleChanged() { ApplyVCLStyleColors(); }
    // The owner form's resize, as the grid's hook on the form runs it: the grid follows the form
    // (SizeWithForm), then the form's own handling (what it raises is dropped), then the stretch.
    void FormResized(QWidget* Sender, const std::function<void()>& FormHandler = {});
    // The canvas of the floating footer's panel.
    plat::TCanvas& FooterCanvas();
    // The fixed-sizing flags cleared and a hovered fixed cell (HoverFixedCells) painted plain again.
    void ResetFixedCellHighlight();
    // The mouse's select mode, which picks the grid's cursor over the cells.
    TMouseSelectMode MouseSelectMode() const { return FMouseSelectMode; }
    void SetMouseSelectMode(TMouseSelectMode Value) { FMouseSelectMode = Value; }
    bool CellSelectorMode() const { return FCellSelectorMode; }
    void SetCellSelectorMode(bool Value) { FCellSelectorMode = Value; }
    // The cursor step for a client point of the cells (a select mode's own cursor, else the
    // cell's), then the split cursors over a fixed border that sizes.
    void UpdateCellCursor(int X, int Y);
    // Set while the grid refuses to lose the focus (a special edit ending) or to take it.
    bool BlockKill() const { return FBlockKill; }
    void SetBlockKill(bool Value) { FBlockKill = Value; }
    bool BlockFocus() const { return FBlockFocus; }
    void SetBlockFocus(bool Value) { FBlockFocus = Value; }

    // ---- keyboard (ExGridKeys.cpp): display columns and rows ----
    // Tab stops: with goEditing an editable cell (real column), else a cell that is not fixed;
    // OnSelectCell has the last word.
    bool IsTabStopCell(int ACol, int ARow);
    // The same for the grid's own walks: the question's handlers may free the grid (the answer).
    [[nodiscard]] bool askTabStop(int ACol, int ARow, bool& Stop);
    // The first and last tab stop of a row, -1 when it has none.
    int FirstTabStopCol(int ARow);
    int LastTabStopCol(int ARow);
    // FixedCols, or 1 when column 0 of a grid without fixed columns holds the node glyphs.
    int FirstNavigableCol() const { return firstNavigableCol(); }
    // The right fixed columns that are not hidden.
    int VisibleFixedRightCols() const;
    // The current row is the last above the fixed footers (and the floating footer's row).
    bool IsLastNormalRow() const;
    virtual void GotoFirstRow();
    // One row more at the end, asked of OnCanAddRow; a shown floating footer's row stays last.
    void AppendRowAtEnd();
    // Set when a key inserted or deleted a row.
    bool GridModified() const { return FGridModified; }
    void SetGridModified(bool Value) { FGridModified = Value; }
    // The current cell when the last key went down.
    plat::TGridCoord LastKeyCell() const { return FLastKeyCell; }
    // While the search footer shows, the top row rises until the last row is clear of its panel.
    void KeepLastRowAboveSearchFooter();
    // The search footer shows and the last row is in view, clear of its panel.
    bool LastRowAboveSearchFooter() const;
    // The row hooks the keys ask; each fires its event.
    virtual void CanAddRow(bool& CanAdd);
    virtual void CanInsertRow(int ARow, bool& CanInsert);
    // ---- clipboard (ExGridClipboard.cpp): display columns and rows ----
    // The selection forms the clipboard shortcuts run: the selection widened over merged blocks;
    // the disjunct row or column selection picks rows or columns unless cell records travel.
    virtual void CutSelectionToClipboard();
    virtual void CopySelectionToClipboard();
    // Pastes at the selection; with AllowSmartClipboard one value fills it, two make a series.
    virtual void PasteSelectionFromClipboard();
    // The save range.
    void CopyToClipBoard();
    void CutToClipboard();
    void PasteFromClipboard();
    // The grid's HTML as UTF-8 "text/html" and as plain text; its pictures go to a folder of the
    // process's temporary folder.
    void CopyToClipBoardAsHTML();
    // The clipboard's text form of the selection, and a text of that form written from its top-left
    // cell with the raw cell write.
    QString GetSelectionAsText();
    void SetSelectionAsText(const QString& Value);
    // Pastes a text of the clipboard's form at a cell: the fields and lines read (a block of R rows
    // and C columns ended by a line end counts R * C + 1); 0 when the grid takes no paste. Fields go
    // only into cells of the grid, after the grow options have grown it.
    int PasteText(int ACol, int ARow, const QString& Text);
    TClipOperation LastClipOperation() const { return FClipOperation; }
    // The top-left cell of the last copy.
    plat::TGridCoord CopyOrigin() const { return FCopyOrigin; }
    // Stores a pasted text (display column): undo step, check-box state, merge-aware write.
    virtual void AssignCellText(int ACol, int ARow, const QString& Value);
    // With ShowModified the rows of the rectangle are marked modified; Origin is the copy origin of
    // a block this grid copied, (-1, -1) for another's.
    virtual void MarkRowsModified(plat::TGridCoord Origin, const plat::TGridRect& R, TClipOperation Op);
    virtual bool AllowFormattedClipboard();
    virtual void PasteBegin() {}
    virtual void PasteEnd() {}
    QString GetEditMask(int ACol, int ARow) override;

    // ---- update lock: nested; no redraw and no repaint work while above 0 ----
    // Every block is counted; only the redraw switch depends on the grid being visible. The end of
    // the outermost block (and an end with none open) drops a pending selection change and repaints.
    void BeginUpdate();
    void EndUpdate();
    // A block that never touches the window, and the count back to 0 without a repaint.
    void StartUpdate() { ++FUpdateCount; }
    void ResetUpdate() { FUpdateCount = 0; }
    int UpdateCount() const { return FUpdateCount; }
    bool LockUpdate() const { return FUpdateCount > 0; }
    void SetLockUpdate(bool Value) { Value ? BeginUpdate() : EndUpdate(); }
    // Repaints the whole grid unless updates are locked.
    void RepaintGrid();
    void RepaintRow(int ARow);

    // ---- index spaces ----
    // Columns: a display column is what the user sees (hidden ones skipped, 0 .. ColCount - 1); a
    // real column is the store's (0 .. ColCount + NumHiddenColumns - 1). Rows: a shown row is a
    // display row (0 .. RowCount - 1); a stored (real) row counts hidden rows too, whose records
    // wait in GridItems. RealColIndex / DisplColIndex and RealRowIndex / DisplRowIndex convert.
    // By family:
    // - cell texts, objects and properties (Cells, GridCells, GetCellEx, Objects, GetCellProperties,
    //   GetSaveCellText, SetLoadCellText, ClearRect and its wrappers, CellsChanged's rectangle): real
    //   column, shown row; GetCellsEx / GetCellObjectReal / GetAllFloats: real column, stored row.
    // - column structure (InsertCols, RemoveCols, MergeCols, HideColumn(s), sort and filter columns,
    //   column statistics): real columns; every row's record moves or changes, hidden rows' too.
    // - view and user (Col, Selection, ColWidths, MoveColumn, SwapColumns, selected cells and column
    //   flags, AssignCellText, paste points, the save range SaveStartCol .. SaveEndCol): display
    //   columns, shown rows.
    // - exchange formats (text file, stream, CSV, fixed width, XML, workbook, binary blocks and the
    //   clipboard's cell records): their columns are display columns, read from and written to the
    //   real column under each; with SaveHiddenCells the text, CSV, fixed-width and XML forms carry
    //   real columns instead. A load never writes into a hidden column it did not save.
    // - row structure (InsertRows, RemoveRows, HideRows' display forms): shown rows; HideRows /
    //   UnHideRows / IsHiddenRow: stored rows.

    // ---- cells: real column, display row; outside the grid std::out_of_range ----
    QString Cells(int ARealCol, int ARow) const;
    void SetCells(int ARealCol, int ARow, QString Value);
    // The same for the grid's own steps: the read asks the display-text handlers, the write may
    // reach the cell's text-size and footer handlers, any of which may free the grid. Each answers
    // whether the grid still stands; the read's text comes back in Out.
    [[nodiscard]] bool readCell(int ARealCol, int ARow, QString& Out) const;
    [[nodiscard]] bool writeCell(int ARealCol, int ARow, QString Value);
    int TotalColCount() const override;

    // ---- hidden columns: cells stay at their real column, only the display shrinks ----
    // Real columns 512 and above are never hidden, nor the last display column.
    void HideColumn(int ColIndex) { HideColumns(ColIndex, ColIndex); }
    void HideColumns(int FromCol, int ToCol) { (void)hideColumns(FromCol, ToCol); }  // the last step
    void UnHideColumn(int ColIndex) { UnHideColumns(ColIndex, ColIndex); }
    void UnHideColumns(int FromCol, int ToCol);
    void UnHideColumnsAll() { UnHideColumns(0, ColCount() + NumHiddenColumns()); }
    bool IsHiddenColumn(int ColIndex) const override;
    // Real columns followed while the list is watched, by a run that calls handlers between its
    // steps: each entry follows its column through every move, swap, insertion and removal of
    // columns, and becomes -1 when its column went (hiding keeps it). The list must outlive its
    // watch; UnwatchCols ends it. (The base grid's WatchRows does the same for rows.)
    void WatchCols(std::vector<int>* Cols) { FWatchedCols.push_back(Cols); }
    void UnwatchCols(std::vector<int>* Cols) { std::erase(FWatchedCols, Cols); }
    // Display <-> real; a hidden real column maps to the display place it would take. Both are
    // table look-ups kept in step with every hide and unhide.
    int RealColIndex(int ACol) const override;
    int DisplColIndex(int ACol) const override;
    int RealCol() const { return RealColIndex(Col()); }
    int GetRealCol() const { return RealCol(); }
    // The width of a real column, kept while it is hidden; writing a shown column sizes it.
    int AllColWidths(int ACol) const;
    void SetAllColWidths(int ACol, int Value);
    int NumHiddenColumns() const { return FNumHidden; }
    int NumHiddenRows() const { return FGridItems.Count(); }
    int TotalRowCount() const override { return RowCount() + NumHiddenRows(); }
    int AllColCount() const { return ColCount() + FNumHidden; }
    int AllRowCount() const { return RowCount() + NumHiddenRows(); }

    // ---- dimensions ----
    // The row count; with FixedRowAlways the fixed rows asked for come back once there is room, and a
    // shown floating footer's row stays last.
    // A fixed column 0 numbers the rows a larger count adds.
    void SetRowCount(int Value);
    // Columns cut off by a lower count lose their cells.
    virtual void SetColCount(int Value);
    // With FixedRowAlways (FixedColAlways) a count of 0 reads 1, and a count at or above the rows
    // (columns) is cut to leave one normal row (column).
    int FixedRows() const;
    void SetFixedRows(int Value);
    int FixedCols() const;
    void SetFixedCols(int Value);
    bool WordWrap() const { return FWordWrapEx; }
    void SetWordWrap(bool Value);
    void SetDefaultRowHeight(int Value);
    int FixedRowHeight() const { return FFixedRowHeight; }
    void SetFixedRowHeight(int Value);
    int FixedColWidth() const { return ColCount() > 0 ? ColWidths(0) : 0; }
    void SetFixedColWidth(int Value);
    int FixedFooters() const { return FFixedFooters; }
    void SetFixedFooters(int Value);
    bool AutoSize() const { return FAutoSize; }
    // Switched on (outside Loaded), the columns are sized to their content at once.
    void SetAutoSize(bool Value);
    // Fills the client width with one column (-1: the last); "Stretch column index out of range"
    // for a column at or beyond ColCount.
    void StretchColumnToFit(int ACol);
    void StretchRightColumn() { StretchColumnToFit(ColCount() - 1); }

    // ---- hidden rows: a hidden row's record leaves the store for an item and comes back whole ----
    void HideRow(int ARow) { HideRows(ARow, ARow); }
    // Hides the still visible rows of a range of real rows.
    void HideRows(int FromRow, int ToRow);
    // Hides a range of real rows through the row removal, each with its height.
    void HideRowsEx(int FromRow, int ToRow);
    // Hides the listed display rows (ascending) as one filter level.
    void HideRowList(const std::vector<int>& RowList);
    // Shows the rows of the top filter level again at their places; rows hidden otherwise stay.
    void UnHideRowList();
    int FilterLevel() const { return FFilterLevel; }
    void SetFilterLevel(int Value) { FFilterLevel = std::max(0, Value); }
    // Shows one hidden row at its place among the visible ones; a visible row changes nothing.
    void UnHideRow(int ARow);
    // Shows the hidden rows of a range; nothing unless FromRow itself is hidden.
    void UnHideRows(int FromRow, int ToRow);
    void UnHideRowsAll();
    bool IsHiddenRow(int ARow) const override;
    TCellProperties* HiddenRowObject(int ACol, int ARealRow) const override;
    QString HiddenRowCell(int ACol, int ARealRow) const override;
    int HiddenPinnedRow(const plat::TGridStore::TRowPin& Pin) const override;
    void SetHiddenRowCell(int ACol, int ARealRow, const QString& Value) override;
    void WriteUndoValue(int ACol, int ARow, const QString& Value) override;
    // Display <-> real rows by binary search over the sorted hidden indexes.
    int RealRowIndex(int ARow) const override;
    int DisplRowIndex(int ARow) const override;
    int RealRow() const { return RealRowIndex(Row()); }
    int GetRealRow() const { return RealRow(); }
    // The text of a cell by real row, a hidden row's read from its item.
    QString GetCellsEx(int ACol, int ARealRow) const;
    // The object kept with a cell by real row, a hidden row's read from its item; 0 when none.
    uintptr_t GetCellObjectReal(int ACol, int ARealRow) const;
    // The cell text without its HTML tags.
    QString GetStrippedCell(int ACol, int ARow) const;

    // ---- ranges and hit tests ----
    // The rectangle of the non-empty cells (real columns, display rows); all 0 when every cell is empty.
    plat::TGridRect UsedCells() const;
    // The cell range file export writes.
    int SaveStartCol() const;
    int SaveEndCol() const;
    int SaveColCount() const;
    int SaveStartRow() const;
    int SaveEndRow() const;
    int SaveRowCount() const;
    // The cell under a screen point; -1, -1 outside the cells.
    void ScreenToCell(QPoint Pt, int& ACol, int& ARow) const;
    // Whether a client point lies on a border the user may drag: within 4 pixels of a column border in
    // the header rows (goColSizing) or of a row border in the fixed columns (goRowSizing).
    bool IsOnSizingBorder(int X, int Y) const;

    // ---- headers ----
    const QStringList& ColumnHeaders() const { return FColumnHeaders; }
    void SetColumnHeaders(const QStringList& Value);
    const QStringList& RowHeaders() const { return FRowHeaders; }
    void SetRowHeaders(const QStringList& Value);
    const QStringList& LookupItems() const { return FLookupItems; }
    void SetLookupItems(const QStringList& Value) { FLookupItems = Value; }
    // Each write may reach the cell's text-size and footer handlers, which may free the grid: each
    // answers whether it still stands. The counts are read again after each write.
    [[nodiscard]] bool ShowColumnHeaders();
    [[nodiscard]] bool ShowRowHeaders();
    [[nodiscard]] bool ClearColumnHeaders();
    [[nodiscard]] bool ClearRowHeaders();

    // ---- typed accessors (real column; display row, or real row for the All forms) ----
    // Empty or "-" read 0; HTML tags are removed first except by the All forms.
    void SetInts(int ACol, int ARow, int Value);
    int GetInts(int ACol, int ARow) const;
    void SetAllInts(int ACol, int ARow, int Value);
    int GetAllInts(int ACol, int ARow) const;
    // Formatted with GetFloatFormat (the All form with FloatFormat itself); a format that does not
    // take one floating-point number raises the formatter's error and leaves the cell.
    void SetFloats(int ACol, int ARow, double Value);
    void SetAllFloats(int ACol, int ARow, double Value);
    virtual QString GetFloatFormat(int ACol, int ARow) const { return FFloatFormat; }
    double GetFloats(int ACol, int ARow) const;
    // GetFloats for the grid's own steps: false when a display handler asked for the text freed
    // the grid. A text that is no number raises as GetFloats does.
    [[nodiscard]] bool readFloats(int ACol, int ARow, double& Value) const;
    double GetAllFloats(int ACol, int ARow) const;
    // Dates and times as the locale writes them (days since 30 December 1899 and a fraction of a
    // day); day 0 is written while ShowNullDates is on, else the cell is emptied. A text that is no
    // date or time raises the conversion error.
    void SetDates(int ACol, int ARow, double Value);
    double GetDates(int ACol, int ARow) const;
    void SetTimes(int ACol, int ARow, double Value);
    double GetTimes(int ACol, int ARow) const;
    // The text of a cell by real row, a hidden row's written into its item.
    void SetCellsEx(int ACol, int ARealRow, const QString& Value);
    // The VALUE of the form control ID in a cell's HTML (empty when there is none), and the control
    // rebuilt with a new one; a cell without that control is not written. Real column, display row.
    QString GetCtrlVal(int ACol, int ARow, const QString& ID) const;
    void SetCtrlVal(int ACol, int ARow, const QString& ID, const QString& Value);
    // Print width and offset of a column, 0..511.
    int GetPrintColWidth(int ACol) const;
    int GetPrintColOffset(int ACol) const;

    // ---- navigation and selection (display indexes) ----
    // The moves below reach the program's handlers: each answers false when one of them freed the
    // grid, and its caller then touches nothing of the grid again.
    // The current row; OnRowChanged reports a change from the row it last reported.
    bool SetRow(int Value);
    // The current column; a synchronised grid follows when its column selection is on.
    bool SetCol(int Value);
    // Ignored outside FixedRows .. RowCount - 1.
    bool SetTopRow(int Value);
    // The moves for the grid's own steps: the compiler keeps them from dropping the answer.
    [[nodiscard]] bool goRow(int Value) { return SetRow(Value); }
    [[nodiscard]] bool goCol(int Value) { return SetCol(Value); }
    [[nodiscard]] bool goTopRow(int Value) { return SetTopRow(Value); }
    bool IsIgnoredColumn(int ACol) const {
        return std::find(FIgnoreColumns.begin(), FIgnoreColumns.end(), ACol) != FIgnoreColumns.end();
    }
    void SetIgnoreColumns(std::vector<int> Value) { FIgnoreColumns = std::move(Value); }
    bool GotoCell(int ACol, int ARow);
    [[nodiscard]] bool goCell(int ACol, int ARow) { return GotoCell(ACol, ARow); }
    // Takes the focus, goes to the cell and starts editing it.
    void EditCell(int ACol, int ARow);
    bool FocusCell(int ACol, int ARow);
    // Exchanges the stored texts and cell objects of two cells, raw.
    void SwapCells(plat::TGridCoord FromCell, plat::TGridCoord ToCell);
    void SelectRange(int FromCol, int ToCol, int FromRow, int ToRow);
    bool GetRowSelect(int ARow);
    void SetRowSelect(int ARow, bool Value);
    void SelectRows(int RowIndex, int RCount);
    void UnSelectRows(int RowIndex, int RCount);
    void ClearRowSelect();
    int RowSelectCount() const;
    // Entries of the selected-row list looked at or moved while rows lost their mark: tests bound
    // it against the rows unmarked.
    uint64_t RowUnselectListSteps() const { return FRowUnselectListSteps; }
    // Entries of the index of hidden rows looked at or moved while rows were hidden or shown one
    // at a time: tests bound it against the rows hidden or shown.
    uint64_t HiddenIndexSteps() const { return FHiddenIndexSteps; }
    // Entries of the flagged-row list and of the picked cells looked at or renamed while sorts
    // exchanged rows: tests bound it against the list and the swaps.
    uint64_t RowMarkSwapSteps() const { return FRowMarkIndexes.Steps; }
    // Hidden items and index entries looked at to find where rows hidden together go among the
    // hidden ones and where rows shown together come back: tests bound it against those rows.
    uint64_t HiddenSearchSteps() const { return FHiddenSearchSteps; }
    // The row (column) marks follow the selection: rows inside it marked, with All the others cleared.
    void SyncRowSelectWithSelection(bool All);
    void SyncColSelectWithSelection(bool All);
    // Repaints the cells of a block; the whole grid when a corner is off screen.
    void RepaintRect(const plat::TGridRect& R);
    // The selected rows: the flagged rows with disjunct row selection, otherwise the selection's rows.
    int SelectedRowCount() const;
    int SelectedRow(int i) const;
    int SelectedColCount() const;
    // The selected-cell list, (column, row) pairs in the order they were selected; without disjunct
    // cell selection the count rebuilds it from the selection, column by column.
    bool SelectedCells(int ACol, int ARow) const;
    void SetSelectedCells(int ACol, int ARow, bool Value);
    int SelectedCellsCount();
    plat::TGridCoord SelectedCell(int Index) const;
    // What the last left press left behind: the cell left of and above it (the border a sizing
    // takes, -1 when none), the press point and its offset in that cell, the column (header press)
    // or row (fixed-column press) a move would take with the offset in it, the row or column a
    // row or column click started at, the half of an always-shown spin button, a pushed cell button.
    int Colclicked() const { return FColclicked; }
    int Rowclicked() const { return FRowclicked; }
    QPoint ClickPos() const { return FClickPos; }
    QPoint ClickPosD() const { return FClickPosD; }
    int MoveCell() const { return FMoveCell; }
    QPoint MoveOfs() const { return FMoveOfs; }
    int MouseSelectStart() const { return FMouseSelectStart; }
    bool SpinUpClick() const { return FSpinUpClick; }
    bool SpinDnClick() const { return FSpinDnClick; }
    QPoint PushedCellButton() const { return FPushedCellButton; }
    // The press fell on the selection, where a drag may start.
    bool SelectionClick() const { return FSelectionClick; }
    // A fixed cell's drop-down menu asked to keep the cell highlighted when the pointer leaves.
    bool NoMouseLeave() const { return FNoMouseLeave; }
    // Columns merged again, in list order, after a sort click split them (AutoColumnMerge).
    TIntList& MergedColumns() { return *FMergedColumns; }
    void ClearSelectedCells();
    void ClearModifiedRows();
    bool GetColSelect(int ACol);
    void SetColSelect(int ACol, bool Value);
    void SelectCols(int ColIndex, int CCount);
    void UnSelectCols(int ColIndex, int CCount);
    void ClearColSelect();
    int ColSelectCount() const;
    bool GetRowModified(int ARow) const;
    void SetRowModified(int ARow, bool Value);
    int ModifiedRowCount() const;
    bool GetRowEnabled(int ARow) const;
    void SetRowEnabled(int ARow, bool Value);
    void RepaintCol(int ACol);

    // ---- column order ----
    void SetColumnOrder();
    const std::vector<int>& ColumnOrder() const { return FColumnOrder; }
    // Shows every hidden column, then moves each column back to the place the order gives; false
    // when a move handler freed the grid (then none of it is touched again).
    [[nodiscard]] bool ResetColumnOrder();

    // ---- columns and rows moved, inserted and removed (display indexes unless said) ----
    // A column's cells, width, hidden flag and order entry move together. Each of these is false
    // when a handler the move reached freed the grid.
    [[nodiscard]] bool HandleColumnMoved(int FromIndex, int ToIndex);
    // A row's record (texts, objects, height) moves.
    [[nodiscard]] bool HandleRowMoved(int FromIndex, int ToIndex);
    // Indexes outside the grid change nothing.
    bool MoveColumn(int FromIndex, int ToIndex);
    bool MoveRow(int FromIndex, int ToIndex);
    void MoveRows(int FromIndex, int ToIndex, int Count);
    // Empty columns in at a real column (past the last one: at the end), and real columns out,
    // with widths, hidden flags and every row's cells, hidden rows' too.
    virtual void InsertCols(int ARealCol, int CCount);
    virtual void RemoveCols(int ARealCol, int CCount);
    // Scrolls a cell into view, centring it (and making it current) where it lay outside.
    void ScrollInView(int ACol, int ARow);
    void HideSelection();
    void UnHideSelection();
    bool SelHidden() const { return FSelHidden; }
    // Runs the selection hook for the current cell again.
    void UpdateEditMode() { SelectCell(Col(), Row()); }

    // ---- grouping ----
    int32_t GroupColumn() const { return FGroupColumn; }
    // -1 ungroups, a column above 0 groups on it, anything else does nothing.
    void SetGroupColumn(int32_t Value);
    bool IsGrouping() const { return FIsGrouping; }
    virtual void SubGroup(int ACol);
    virtual void SubUnGroup(int ACol);
    virtual void Group(int ACol);
    virtual void UnGroup();
    // One aggregate per expanded group, into its summary row (with Grouping.Summary) or its header.
    void GroupCalc(int ACol, int Method);
    void GroupSum(int ACol) { GroupCalc(ACol, 1); }
    void GroupAvg(int ACol) { GroupCalc(ACol, 2); }
    void GroupMin(int ACol) { GroupCalc(ACol, 3); }
    void GroupMax(int ACol) { GroupCalc(ACol, 4); }
    void GroupCount(int ACol) { GroupCalc(ACol, 5); }
    void GroupCustomCalc(int ACol) { GroupCalc(ACol, 6); }
    void GroupDistinct(int ACol) { GroupCalc(ACol, 7); }
    void GroupStdDev(int ACol) { GroupCalc(ACol, 8); }
    std::function<void(QObject* Sender, int32_t ACol, int32_t FromRow, int32_t ToRow, double& Res)> OnGroupCalc;
    double GroupCustomValue(int ACol, int FromRow, int ToRow);

    // ---- column statistics: -1 for either row means the normal rows; a range past the display
    // rows reads real rows ----
    double ColumnSum(int ACol, int FromRow, int ToRow);
    double ColumnAvg(int ACol, int FromRow, int ToRow);
    // "Cell does not contain a float value" when the cell at FromRow is no number.
    double ColumnMin(int ACol, int FromRow, int ToRow);
    double ColumnMax(int ACol, int FromRow, int ToRow);
    double ColumnStdDev(int ACol, int FromRow, int ToRow);
    // Distinct texts without regard to case; the empty text is one value.
    int ColumnDistinct(int ACol, int FromRow, int ToRow);
    // What OnColumnCalc answers; 0 without a handler.
    double ColumnCustomCalc(int ACol, int FromRow, int ToRow);
    std::function<void(QObject* Sender, int32_t ACol, int32_t FromRow, int32_t ToRow, double& Res)> OnColumnCalc;
    // The same over the base cells of a row (real columns FromCol .. ToCol). RowMin and RowMax start
    // from the cell at FromCol, which must be a number; RowAvg over an empty range is 0.
    double RowSum(int ARow, int FromCol, int ToCol);
    double RowAvg(int ARow, int FromCol, int ToCol);
    double RowMin(int ARow, int FromCol, int ToCol);
    double RowMax(int ARow, int FromCol, int ToCol);
    // RowSum that tells whether the grid survived the display handlers it asks; Sum is what was
    // added up before.
    [[nodiscard]] bool rowSum(int ARow, int FromCol, int ToCol, double& Sum);
    // 1, 2, 3 ... plus AutoNumberOffset into the normal rows (columns) from AutoNumberStart on;
    // descending from the last one upwards.
    void AutoNumberCol(int ACol);
    void AutoNumberRow(int ARow);
    // The cell's number; an empty cell is 0. Characters after the number raise "Error at position:
    // p in Cell [c, r]." with p the first of them (from 1).
    double CellToReal(int ACol, int ARow);

    // ---- row and cell colours; clNone clears ----
    void SetRowColor(int ARow, TColor AColor);
    void SetRowColorTo(int ARow, TColor AColor);
    void SetRowFontColor(int ARow, TColor AColor);
    void SetColors(int ACol, int ARow, TColor AColor);
    void SetColorsTo(int ACol, int ARow, TColor AColor);
    void SetFontColors(int ACol, int ARow, TColor AColor);

    // ---- filtering ----
    virtual bool MatchFilter(int ARow);
    void FilterRow(int ARow);
    void ApplyFilter();
    bool FilterActive() const { return FFilterActive; }
    // False when a filter handler freed the grid.
    bool SetFilterActive(bool Value);
    [[nodiscard]] bool switchFilter(bool Value) { return SetFilterActive(Value); }
    // True while filter levels remain; false too when the footer's handler freed the grid, which a
    // caller that goes on watches.
    bool RemoveLastFilter();
    // False when the footer's handler freed the grid.
    bool RemoveAllFilters();
    // RemoveAllFilters for the grid's own steps: false when a footer handler freed the grid.
    [[nodiscard]] bool removeAllFilters();
    void NarrowDown(const QString& ACondition, int AColumn);
    const QString& LastFilter() const { return FLastFilter; }
    // The column whose filter drop-down is open (-1 none), as the drop-down sets it.
    int FilterCol() const { return FFilterCol; }
    void SetFilterCol(int Value) { FFilterCol = Value; }
    virtual void FilterSelect(int ItemIndex);
    virtual void FilterCheck();
    std::function<void(QObject* Sender, int32_t ARow, bool& AcceptRow)> OnCustomFilter;
    std::function<void(QObject* Sender, uint16_t Progress)> OnFilterProgress;
    std::function<void(QObject* Sender, int32_t Column, int32_t ItemIndex, const QString& FriendlyName,
                       QString& FilterCondition)>
        OnFilterSelect;
    std::function<void(QObject* Sender, int32_t Column, int32_t ItemIndex, const QString& FriendlyName,
                       QString& FilterCondition, TDropCheckList* CheckList)>
        OnFilterCheck;

    // ---- highlighting and marking ("hi" and "e" tags) ----
    static QString HilightText(bool DoCase, const QString& S, const QString& Text);
    static QString UnHilightText(const QString& S);
    static QString MarkText(bool DoCase, const QString& S, const QString& Text);
    static QString UnMarkText(const QString& S);
    void HilightInCell(bool DoCase, int Col, int Row, const QString& HiText);
    void HilightInCol(bool DoFixed, bool DoCase, int Col, const QString& HiText);
    void HilightInRow(bool DoFixed, bool DoCase, int Row, const QString& HiText);
    void HilightInGrid(bool DoFixed, bool DoCase, const QString& HiText);
    void UnHilightInCell(int Col, int Row);
    void UnHilightInCol(bool DoFixed, int Col);
    void UnHilightInRow(bool DoFixed, int Row);
    void UnHilightInGrid(bool DoFixed);
    void MarkInCell(bool DoCase, int Col, int Row, const QString& HiText);
    void MarkInCol(bool DoFixed, bool DoCase, int Col, const QString& HiText);
    void MarkInRow(bool DoFixed, bool DoCase, int Row, const QString& HiText);
    void MarkInGrid(bool DoFixed, bool DoCase, const QString& HiText);
    void UnMarkInCell(int Col, int Row);
    void UnMarkInCol(bool DoFixed, int Col);
    void UnMarkInRow(bool DoFixed, int Row);
    void UnMarkInGrid(bool DoFixed);

    // ---- cell checks through CellChecker; true when it changed nothing ----
    bool CheckCell(int ACol, int ARow);
    bool CheckCells(int FromCol, int FromRow, int ToCol, int ToRow);
    bool CheckCol(bool DoFixed, int ACol);
    bool CheckRow(bool DoFixed, int ARow);
    bool CheckGrid(bool DoFixed);

    // ---- fills over the normal cells (all with DoFixed), ending with CellsLoaded ----
    void TextFill(bool DoFixed, const QString& Txt);
    // Fmt takes the column and the row; a format that does not fit raises before any cell changes.
    void FormatFill(bool DoFixed, const QString& Fmt);
    // 0 .. Rnd - 1 from the generator (seedable); a limit below 1 writes 0.
    void RandomFill(bool DoFixed, int Rnd);
    void LinearFill(bool DoFixed);
    std::mt19937& RandomGenerator() { return FRandom; }

private:
    void tagInRange(const QString& Text, const QString& Tag, int FromCol, int FromRow, int ToCol, int ToRow,
                    bool DoCase);
    void unTagInRange(const QString& Tag, int FromCol, int FromRow, int ToCol, int ToRow);
    void unTagCol(const QString& Tag, bool DoFixed, int Col);
    void unTagRow(const QString& Tag, bool DoFixed, int Row);
    void unTagGrid(const QString& Tag, bool DoFixed);
    // False when a handler of the writes or of the update's end freed the grid.
    [[nodiscard]] bool fillRange(bool DoFixed, const std::function<QString(int, int)>& Value);
    void colourCells(int ACol, int ARow, int Which, TColor AColor);
    // The statistics' rows: whether a row takes part, and its value.
    void statRange(int& FromRow, int& ToRow, bool& Real) const;
    bool statRowCounts(int ACol, int Row, bool Real);
    int firstCountedRow(int ACol, int FromRow, int ToRow, bool Real);
    double statValue(int ACol, int Row, bool Real);
    bool statTryValue(int ACol, int Row, bool Real, double& Value);
    // False when a look handler freed the grid.
    [[nodiscard]] bool colourGroupRow(int ARow, bool Header);
    // The column and node steps for the grid's own runs, which stop on false (the grid went).
    [[nodiscard]] bool goMoveColumn(int FromIndex, int ToIndex) { return MoveColumn(FromIndex, ToIndex); }
    [[nodiscard]] bool goExpandAll() { return ExpandAll(); }
    [[nodiscard]] bool goRemoveAllNodes() { return RemoveAllNodes(); }
    [[nodiscard]] bool goRemoveNode(int ARow) { return RemoveNode(ARow); }
    [[nodiscard]] bool goExpandNode(int ARow) { return ExpandNode(ARow); }
    [[nodiscard]] bool goContractNode(int ARow) { return ContractNode(ARow); }
    [[nodiscard]] bool goInsertNormalRow(int ARow) { return InsertNormalRow(ARow); }
    [[nodiscard]] bool goRemoveNormalRow(int ARow) { return RemoveNormalRow(ARow); }
    [[nodiscard]] bool goInsertChildRow(int ARow, int InsertAt) { return InsertChildRow(ARow, InsertAt); }
    [[nodiscard]] bool goRemoveChildRow(int ARow) { return RemoveChildRow(ARow); }
    int32_t FGroupColumn = -1;
    int FGroupWidth = 0;
    // The real column that holds the group headers' values while the grid is grouped.
    int FGroupValueCol = 1;
    // The rows' structure a change of the columns leaves where it is: the node and summary marks
    // and the node levels of column 0, and on a grouped grid the headers' values; taken out of
    // every row (hidden ones too) before the cells move and put back after.
    struct TRowStructure;
    struct TRowStructureFree {
        void operator()(TRowStructure* Held) const;
    };
    using THeldRowStructure = std::unique_ptr<TRowStructure, TRowStructureFree>;
    // Of the display rows FromRow .. ToRow, and of the hidden rows with Hidden; Values: the
    // headers' values stay too (a change of the columns; not a cut of cells, which takes them).
    THeldRowStructure holdRowStructure(bool Values = true, int FromRow = 0, int ToRow = INT_MAX, bool Hidden = true);
    [[nodiscard]] bool putRowStructure(THeldRowStructure Held);
    // Cell properties freed by a cut: the rows keep their node and summary marks and levels.
    [[nodiscard]] bool freeCutProperties(int RealCol1, int Row1, int RealCol2, int Row2);
    // The grouped column's place through a change of the columns: it comes back after the column
    // that stood before it (Left gives where a real column went, -1 when it went, with the column
    // the place falls back to).
    template <class F>
    void remapGroupColumn(F Left) {
        if (FGroupColumn > 0 && !FIsGrouping) FGroupColumn = Left(FGroupColumn - 1) + 1;
    }
    // A sub-group's header names the real column its values came from: it follows a change of
    // the columns (Where gives where a real column went, negative when it went). A header whose
    // column went names none and gives nothing back.
    static void remapSubGroupMarks(TRowStructure* Held, const std::function<int(int)>& Where);
    // Whether the graphic marks a sub-group's header, with the real columns of its values and of
    // the header's text.
    static bool subGroupMark(const TCellGraphic* Graphic, int& RealCol, int& RealValueCol);
    // The sub-groups of a real column undone (a negative one: those whose column went).
    void subUnGroup(int RealCol);
    QString FGroupCaption, FGroupFooter, FLastFilter;
    bool FIsGrouping = false;
    // Above 0 while the grouping's own steps (grouping, sub-grouping and their undoing, child rows
    // put in and taken out) keep the headers' spans themselves.
    int FGroupSpansKept = 0;
    bool FSelHidden = false;
    bool FFilterActive = false;
    int FFilterFixedRows = 0;
    plat::TGridRect FOldSelection;
    std::mt19937 FRandom{5489u};

public:
    // The conditions ApplyFilter compiled for its run; MatchFilter compiles its own outside one.
    struct TCompiledFilter;

private:
    const TCompiledFilter* FCompiledFilter = nullptr;
    bool matchItems(int ARow, const TCompiledFilter& Compiled);

public:

    // ---- look ----
    TGridLook Look() const { return FLook; }
    void SetLook(TGridLook Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    bool IsThemed() const { return FIsComCtl6; }
    bool IsWinXP() const { return FIsWinXP; }
    plat::TFont& FixedFont() { return FFixedFont; }
    void SetFixedFont(const plat::TFont& Value) { FFixedFont.Assign(Value); }
    plat::TFont& ActiveCellFont() { return FActiveCellFont; }
    void SetActiveCellFont(const plat::TFont& Value);
    plat::TBitmap& RowIndicator() { return FRowIndicator; }
    void SetRowIndicator(const plat::TBitmap& Value);
    // Ignores what it is given: forms store a version that has no effect.
    QString Version() const;
    void SetVersion(const QString&) {}
    virtual int32_t GetVersionNr() const;
    virtual QString GetVersionString() const;
    int32_t VersionNr() const { return GetVersionNr(); }
    QString VersionString() const { return GetVersionString(); }
    // From, To, MirrorFrom and MirrorTo store the colour as RGB (system colours resolved) and
    // repaint; the others only store.
#define EX_VEZ_ACCESS(Suffix, Default)                                        \
    TColor VEZGradient##Suffix() const { return FVEZGradient##Suffix; }      \
    void SetVEZGradient##Suffix(TColor Value);
    EX_GRID_VEZ(EX_VEZ_ACCESS)
#undef EX_VEZ_ACCESS

#define EX_GRID_ACCESS(T, Name, Default)              \
    const std::type_identity_t<T>& Name() const { return F##Name; } \
    void Set##Name(const std::type_identity_t<T>& Value) { F##Name = Value; }
    EX_GRID_STORED(EX_GRID_ACCESS)
#undef EX_GRID_ACCESS
#define EX_GRID_READ(T, Name, Default) \
    const std::type_identity_t<T>& Name() const { return F##Name; } \
    void Set##Name(const std::type_identity_t<T>& Value);
    EX_GRID_WRITTEN(EX_GRID_READ)
#undef EX_GRID_READ
    QCursor Cursor() const;
    void SetCursor(const QCursor& Value);
    // The last page printed from; the preview starts there.
    int32_t PreviewPage() const { return FPrintPageFrom; }

    // ---- printing, print preview and drawing a page (ExGridPrint.cpp) ----
    // The print operations drive Printer(); previews and draws take any canvas, DisplayRect and
    // DrawRect in its device units.
    void Print();
    void PrintSelection();
    void PrintRect(const plat::TGridRect& GridRect);
    void PrintSelectedRows();
    void PrintSelectedCols();
    void PrintPreview(plat::TCanvas& Canvas, const plat::TRect& DisplayRect);
    void PrintPreviewRect(plat::TCanvas& Canvas, const plat::TRect& DisplayRect, const plat::TGridRect& GridRect);
    void PrintPreviewSelection(plat::TCanvas& Canvas, const plat::TRect& DisplayRect);
    void PrintPreviewSelectedRows(plat::TCanvas& Canvas, const plat::TRect& DisplayRect);
    void PrintPreviewSelectedCols(plat::TCanvas& Canvas, const plat::TRect& DisplayRect);
    void PrintDraw(plat::TCanvas& Canvas, const plat::TRect& DrawRect);
    void PrintDrawRect(plat::TCanvas& Canvas, const plat::TRect& DrawRect, const plat::TGridRect& GridRect);
    // A font height in 0.1 mm for a point size, scaled by Fontscalefactor; and back.
    int MapFontHeight(int PointSize) const;
    static int MapFontSize(int Height);
    // Both ends of the drawn page range.
    void SetPreviewPage(int32_t Value) { FPrintPageFrom = FPrintPageTo = Value; }
    double Fontscalefactor() const { return FFontscalefactor; }
    // The printer the print operations use, made on first use.
    QPrinter& Printer();
    // What the last print, preview or draw laid out (counting passes included).
    const TPrintLayout& PrintLayout() const;
    // The longest line, in characters, of any cell of the column over all rows.
    int MaxColumnTextLength(int ACol);
    // Where text turned by Angle is drawn inside Rect (shrunk by 2 on each side).
    plat::TRect CalcRotatedTextRect(const plat::TRect& Rect, int Angle, TVAlignment VAlign, TAlignment HAlign,
                                    const QString& Text);
    // Repaints the cells from the top-left to the bottom-right cell of GridRect.
    void InvalidateGridRect(const plat::TGridRect& GridRect);
    std::function<void(QObject* Sender, double& ScaleFactor, bool& Allow)> OnFitToPage;
    std::function<void(QObject* Sender, int32_t ACol, int32_t& Width)> OnPrintSetColumnWidth;
    std::function<void(QObject* Sender, int32_t ARow, int32_t& Height)> OnPrintSetRowHeight;
    std::function<void(QObject* Sender, plat::TCanvas& Canvas, int32_t PageNr, int32_t PageXSize, int32_t PageYSize)>
        OnPrintPage;
    std::function<void(QObject* Sender, int32_t ARow, bool& NewPage)> OnPrintNewPage;
    std::function<void(QObject* Sender, plat::TCanvas& Canvas, int32_t LastRow, int32_t LastRowOffset, int32_t LastPage,
                       int32_t PageXSize, int32_t PageYSize)>
        OnPrintPageDone;
    std::function<void(QObject* Sender, int32_t PageNr, bool& Cancel)> OnPrintCancel;
    std::function<void(QObject* Sender, plat::TCanvas& Canvas, int32_t ACol, int32_t ARow, QSize& ASize, bool Printing)>
        OnCustomCellSize;

    // The grid's check texts, public fields as the table dialogs know them; a column grid's columns
    // bring their own.
    QString CheckTrue = QStringLiteral("Y");
    QString CheckFalse = QStringLiteral("N");

    // ---- scroll bars ----
    // The look of the bars: ssFlat and ssEncarta style the grid's own bars flat (ssEncarta
    // hot-tracked), ssMetro swaps them for two thin scroll controls.
    TScrollType ScrollType() const { return FScrollType; }
    void SetScrollType(TScrollType Value);
    // The flat bars' background (clNone: the style's) and thickness.
    TColor ScrollColor() const { return FScrollColor; }
    void SetScrollColor(TColor Value);
    int32_t ScrollWidth() const { return FScrollWidth; }
    void SetScrollWidth(int32_t Value);
    // Bars whose range follows the pixel sizes of the rows and columns.
    bool ScrollProportional() const { return FScrollProportional; }
    void SetScrollProportional(bool Value);
    // Whether the flat styling is applied to the bars.
    bool IsFlat() const { return FIsFlat; }
    void UpdateProportionalVScroll();
    void UpdateProportionalHScroll();
    // Suspends the proportional updates.
    bool ScrollLock() const { return FScrollLock; }
    void SetScrollLock(bool Value) { FScrollLock = Value; }
    // The thin scroll controls of ssMetro; nullptr otherwise.
    TScrollControl* VScrollControl() const { return FVScrlCtrl.get(); }
    TScrollControl* HScrollControl() const { return FHScrlCtrl.get(); }
    // The scroll bar shown inside a cell and that cell (display column, row); the vertical scroll
    // messages it sends move its position by lines of 10 and pages of 100.
    void SetCellScrollBar(QScrollBar* Bar, int ACol, int ARow);
    // Scroll messages as the bars send them (SB_ codes, the 0..127 position).
    void HandleWMHScroll(int ScrollCode, int Pos) { HScrollMessage(ScrollCode, Pos); }
    bool HandleWMVScroll(int ScrollCode, int Pos, QScrollBar* Sender = nullptr);
    // Drag scrolling: every drag-over notice in client pixels.
    void HandleDragOver(TDragOverState State, int X, int Y);
    TDragScrollDirections DragScrollDirection() const { return FDragScrollDirection; }
    // The drag-scroll timer while one runs, else nullptr.
    plat::TTimer* DragScrollTimer() const { return FDragTmr.get(); }
    // The column-size hook: OnUpdateColumnSize may change the width a sizing left (ACol shown).
    virtual void UpdateColumnSize(int ACol, int& AWidth);
    // The same hook asked by auto-sizing (ACol real).
    virtual void UpdateAutoColumnSize(int ACol, int& AWidth);

    // ---- cell layout and text metrics (ACol a real column unless named DisplayCol) ----
    // The text alignment of a cell: the default, numbers to the right with AutoNumAlign, the cell's
    // own alignment, then the alignment query.
    std::pair<TAlignment, TVAlignment> GetCellAlignment(int ACol, int ARow);
    // The fixed font or the font, with the cell's own font values, then the colour query; false when
    // the query's handler freed the grid.
    [[nodiscard]] bool GetFontProperties(int ACol, int RCol, int ARow, plat::TGridDrawState& AState, plat::TFont& AFont,
                           plat::TBrush& ABrush, bool Remap);
    // The size a cell's text needs: VS wraps it into the cell's width, SB keeps room for a drop-down
    // button. A handler asked may free the grid: the size is then empty, and the caller checks a watch.
    QSize GetCellTextSize(int ACol, int ARow, bool VS, bool SB);
    QSize CalcCellTextSize(int ACol, int DisplayCol, int ARow, bool VS, bool SB);
    // The display text of a numeric cell through OnGetFloatFormat; the cell text otherwise and when
    // the format does not fit the value.
    virtual QString GetFormattedCell(int ACol, int ARow);
    // The cell's graphic (nullptr without) and the room and place it takes beside the text.
    TCellGraphic* CellGraphicLayout(int ACol, int ARow, int& W, int& H, TCellHAlign& HAlign, TCellVAlign& VAlign,
                                    bool& DrawText);
    // The hooks below answer false when a handler they reached freed the grid: the caller then
    // touches nothing of it again.
    [[nodiscard]] virtual bool SelectionChanged(int ALeft, int ATop, int ARight, int ABottom);
    // Adds the row Insert asked for (ARow shown), a child row in a node.
    [[nodiscard]] virtual bool AutoInsertRow(int ARow);
    // Removes the row Delete asked for (ARow shown), then tells OnAutoDeleteRow its stored row.
    [[nodiscard]] virtual bool AutoDeleteRow(int ARow);
    [[nodiscard]] virtual bool FilterDone();
    [[nodiscard]] virtual bool FixedEdit(int ACol, int ARow, TGridFixedCellEditor& AEditor, QStringList& Values);
    // False when a handler asked freed the grid: the caller then touches nothing of it.
    [[nodiscard]] virtual bool GetCellTextForCalc(int ACol, int ARow, QString& Value);
    // False when a handler asked freed the grid: the save or load then stops and touches nothing of it.
    [[nodiscard]] virtual bool GetSaveCellText(int ARealCol, int ARow, QString& Value);
    [[nodiscard]] virtual bool SetLoadCellText(int ARealCol, int ARow, QString Value);
    virtual void ExportNotification(TGridExportState AState, int ARow) {}
    virtual void ImportNotification(TGridImportState AState, int ARow) {}

    // ---- the grid's own files (ExGridFiles.cpp) ----
    // Text format over the save range (file dialect): UTF-16 LE with a byte-order mark when Unicode,
    // else Windows-1252; lines end with CR LF. A failed write raises and leaves the file as it was.
    void SaveToFile(const QString& FileName, bool Unicode);
    // Checks the whole file first: a file with no data, negative counts or counts beyond the load
    // limits raises EExGridError "File contains no data or corrupt file <name>" and changes nothing.
    // Cells the file does not name keep their texts; no event loop runs while loading.
    void LoadFromFile(const QString& FileName);
    // Stream dialect from and to the stream's position. The reader stops before the first line that
    // is not grid text and leaves the stream there; a malformed number raises EConvertError and a
    // refused input changes neither the grid nor the stream's position.
    void SaveToStream(QIODevice* Stream);
    void LoadFromStream(QIODevice* Stream);
    // The binary cell stream (grid/GridCellStream.h). Rectangles and points are display columns
    // and shown rows, inclusive: a block holds what the user sees, each cell read from and written to
    // the real column under it. A rectangle outside the grid raises. The readers check the whole
    // block first: a refused block raises EExGridError and changes nothing. Cells that land outside
    // the grid are skipped; a whole grid's block loaded at a point sizes the grid for itself there.
    void SaveToBinFile(const QString& FileName);
    void LoadFromBinFile(const QString& FileName);
    // The binary saves and loads are false when a progress handler freed the grid: they stopped there.
    [[nodiscard]] bool SaveToBinStream(QIODevice* Stream);
    [[nodiscard]] bool SaveRectToBinStream(const plat::TGridRect& Rect, QIODevice* Stream);
    // LoadAtPointFromBinStream at (0, 0), then the node count of column 0.
    [[nodiscard]] bool LoadFromBinStream(QIODevice* Stream);
    [[nodiscard]] bool LoadAtPointFromBinStream(QPoint Point, QIODevice* Stream);
    // The cell block the clipboard and drags carry: the binary cells in their MIME framing. A file
    // picture in a block another process wrote is dropped (its cell keeps text and properties).
    QByteArray SaveRectToCellsBlock(const plat::TGridRect& Rect);
    bool LoadAtPointFromCellsBlock(QPoint Point, QByteArrayView Block);
    // Column-aligned plain text; the append form keeps the lines of an existing file first. The
    // wait cursor shows until the export ends, also when it fails.
    void SaveToASCII(const QString& FileName, bool Unicode);
    // The HTML table (ExGridHTML.cpp) with HTMLSettings: a new file, or appended to the lines of an
    // existing one; UTF-16 LE with a byte-order mark, or US-ASCII with numeric character references.
    // Show or AutoPreview opens the file through the web-address service. Pictures go to the file's
    // folder + "images/img<n>.jpg"; a failure raises and writes no file.
    void SaveToHTML(const QString& FileName, bool Show, bool Unicode);
    void AppendToHTML(const QString& FileName, bool Show, bool Unicode);
    // Dir ends with "/" or is empty; the pictures go to Dir + "images".
    QString SaveToHTMLString(const QString& Dir);
    void AppendToASCII(const QString& FileName, bool Unicode);

    // ---- CSV, fixed-width and XML exchange (ExGridTextExchange.cpp) ----
    // CSV of the save range: UTF-8 with a byte-order mark when Unicode, else Windows-1252; lines end
    // with CR LF; Delimiter NUL writes ",". The append form keeps the lines of the existing file
    // (which must exist) first. A failed write raises and leaves the file as it was.
    void SaveToCSV(const QString& FileName, bool Unicode);
    void AppendToCSV(const QString& FileName, bool Unicode);
    // From the save range's first cell (LoadFromCSV, the stream form) or below the last row
    // (InsertFromCSV; the floating footer's row stays last with its texts). MaxRows 0 or less reads
    // every line. Delimiter NUL guesses one for this load only. A zero-byte file changes nothing; a
    // source without any line raises "File is empty"; data beyond the load limits raise
    // EExGridError and change nothing.
    void LoadFromCSV(const QString& FileName, int MaxRows);
    void InsertFromCSV(const QString& FileName, int MaxRows);
    void LoadFromCSVStream(QIODevice* AStream, int MaxRows);
    // Fixed width: Positions holds one width per saved column and is completed with each missing
    // column's longest line + 1. The reader takes 1-based start positions and one end position
    // (sorted by the call; fewer than two raise EExGridError and change nothing); MaxRows -1 reads
    // every line, else at most max(1, MaxRows).
    void SaveToFixed(const QString& FileName, std::vector<int>& Positions);
    void LoadFromFixed(const QString& FileName, std::vector<int>& Positions, bool DoTrim, int MaxRows);
    // XML: one RecordDescr element a row, one element a cell (FieldDescr's names, else FIELDn),
    // written in the encoding XMLEncoding names ("ISO-8859-1", "windows-1252" or "UTF-8"; another
    // name, or a name that is no XML name, raises before the file is made). The reader refuses a
    // document that is not well-formed ("XMLDOM Parsing error <code> on line <line>") and reads
    // nested levels without recursion.
    void SaveToXML(const QString& FileName, const QString& ListDescr, const QString& RecordDescr,
                   const QStringList* FieldDescr, bool ExportEmptyCells);
    void LoadFromXML(const QString& FileName, bool LevelToRow, bool LoadFieldDescr);
    // Percent of the rows written or the lines and records read, told when the whole percent changes.
    std::function<void(QObject* Sender, int16_t Progress)> OnFileProgress;
    bool SelectionChangedFlag() const { return FSelChange; }

    // ---- cell colours, styles and colour tones ----
    void GetVisualProperties(int ACol, int ARow, plat::TGridDrawState& AState, bool Print, bool Select, bool Remap,
                             plat::TBrush& ABrush, TColor& AColorTo, TColor& AMirrorColor, TColor& AMirrorColorTo,
                             plat::TFont& AFont, TAlignment& HA, TVAlignment& VA, bool& WW,
                             TCellGradientDirection& GD) override;
    // Percent of A over B, each RGB channel rounded half to even.
    static TColor MixColors(TColor A, TColor B, int Percent);
    static TColor SelectionMixColor(TColor SelColor, TColor CellColor, bool Mixer, int Factor);
    virtual void SetStyle(TExGridStyle AStyle);
    void SetComponentStyle(TSkinStyle AStyle);
    void SetColorTones(const TColorTones& ATones);
    const TColorTones& ColorTones() const { return FTones; }
    TSkinStyle ComponentStyle() const { return FStyle; }
    void SetTheme(TXPColorScheme Scheme);
    void AdaptToOfficeTheme();
    // On: the grid follows the Office theme now and at each change notice.
    bool AutoThemeAdapt() const { return FAutoThemeAdapt; }
    void SetAutoThemeAdapt(bool Value);
    // The drop-down editors that exist take the style; there are none before the editors do.
    void StyleDropDownEditors(TSkinStyle AStyle);
    void SetSyncGrid(const TSyncGrid& Value);
    // The disjunctly selected cells, kept as column and row pairs.
    bool IsSelectedCell(int ACol, int ARow) const;

    // ---- look and URL display ----
    TColor URLColor() const { return FURLColor; }
    void SetURLColor(TColor Value);
    bool URLShow() const { return FURLShow; }
    void SetURLShow(bool Value);
    bool URLShowInText() const { return FURLShowInText; }
    void SetURLShowInText(bool Value);
    bool URLFull() const { return FURLFull; }
    void SetURLFull(bool Value);
    // "glXP" and "Windows XP" for glXP; empty for glCustom.
    static QString LookName(TGridLook Look);
    static QString LookDisplayName(TGridLook Look);
    // The last fixed row's cell in the column and the last fixed column's cell in the row of both
    // current cells.
    void RepaintActiveHeaders(int OldCol, int OldRow, int NewCol, int NewRow);
    bool IsSortIndicatorRow(int ACol, int ARow);

    // ---- owned settings objects and helpers ----
    TSearchFooter& SearchFooter() { return *FSearchFooter; }
    TFloatingFooter& FloatingFooter() { return *FFloatingFooter; }
    TPrintSettings& PrintSettings() { return *FPrintSettings; }
    THTMLSettings& HTMLSettings() { return *FHTMLSettings; }
    TSortSettings& SortSettings() { return *FSortSettings; }
    TDragDropSettings& DragDropSettings() { return *FDragDropSettings; }
    TDragScrollOptions& DragScrollOptions() { return *FDragScrollOptions; }
    TControlLook& ControlLook() { return *FControlLook; }
    TNavigation& Navigation() { return *FNavigation; }
    TColumnSize& ColumnSize() { return *FColumnSize; }
    TCellNode& CellNode() { return *FCellNode; }
    TBands& Bands() { return *FBands; }
    TSizeWhileTyping& SizeWhileTyping() { return *FSizeWhileTyping; }
    TMouseActions& MouseActions() { return *FMouseActions; }
    TGrouping& Grouping() { return *FGrouping; }
    TFilterDropDown& FilterDropDown() { return *FFilterDropDown; }
    TFilter& Filter() { return *FFilter; }
    TGridProgressAppearance& ProgressAppearance() { return *FProgressAppearance; }
    TSyncGrid& SyncGrid() { return *FSyncGrid; }
    TBackGround& BackGround() { return *FBackGround; }
    TBalloonSettings& Balloon() { return *FBalloon; }
    TShowModified& ShowModified() { return *FShowModified; }
    TFocusHelper& FocusHelper() { return *FFocusHelper; }
    TSortIndexList& SortIndexes() { return *FSortIndexes; }
    TIntList& OrigColSizes() { return *FOrigColSizes; }
    const QStringList& FilterList() const { return FFilterList; }
    TFooterPanel* FooterPanel() const { return FFooterPanel.get(); }
    TSearchPanel* SearchPanel() const { return FSearchPanel.get(); }
    TGridItems& GridItems() { return FGridItems; }
    TGridFocusWindow* FocusWindow() const { return FFocusWindow.get(); }
    TGridTransEdit* EditTrans() const { return FEditTrans.get(); }
    TGridTransCombo* ComboTrans() const { return FComboTrans.get(); }
    THTMLHintWindow* ScrollHintWindow() const { return FScrollHintWnd.get(); }
    // The window the cells' tool tips show in (HintColor, ControlLook.HintMaxWidth); nullptr
    // before the first one.
    THTMLHintWindow* CellHintWindow() const { return FCellHintWnd.get(); }
    TDropList* DropList() const { return FDropList.get(); }
    TDropCheckList* DropCheckList() const { return FDropCheckList.get(); }
    TNoActiveForm* DropForm() const { return FDropForm.get(); }
    // The arrow of a direction, made when first asked for (in the colour set last, if any).
    TArrowWindow* ArrowWindow(TArrowDirection Direction) const;

    // Applies the search footer's settings to the search strip: visibility, height 32 or 0,
    // captions, hints and colours.
    // False when the panel's created notice freed the grid.
    [[nodiscard]] bool UpdateSearchPanel();
    // Keeps the footer and search strips along the bottom edge, under the cells.
    void LayoutPanels();

    // ---- focus window: the frame around the cell being edited ----
    // Shows it around the current cell and registers this grid as the one showing it.
    void ShowFocusWindow();
    // The same around R (viewport pixels): a translucent rounded ring, only its 4-pixel frame shown.
    void ShowFocusWindow(const plat::TRect& R);
    // Puts the shown focus window back around the current cell on the screen.
    void MoveFocusWindow();
    void HideFocusWindow();

    // ---- the owner form ----
    QWidget* OwnerForm() const { return FOwnerForm.data(); }
    int PrevSizeX() const { return FPrevSizeX; }
    int PrevSizeY() const { return FPrevSizeY; }
    // Lines the wheel scrolls, from the platform at window creation.
    int WheelScrollLines() const { return FWheelScrollLines; }

    // ---- wheel, IntelliPan and zoom (ExGridWheel.cpp) ----
    // Every column width and row height above 0 changed by X pixels (those that would reach 0
    // stay); nothing when ZoomFactor + X leaves -10 .. 10.
    void Zoom(int X);
    // The wheel steps of the base grid with the grid's rules; the grid drop-down calls them.
    bool HandleWheelDown(plat::TShiftState Shift, QPoint MousePos);
    bool HandleWheelUp(plat::TShiftState Shift, QPoint MousePos);
    std::function<void(QObject* Sender, plat::TShiftState Shift, QPoint MousePos, bool& Handled)> OnMouseWheelDown,
        OnMouseWheelUp;
    // Middle-button panning: started by a middle press, ended by any press or key. Each tick of
    // its 10 ms timer reads the pointer (client pixels) against the press point.
    bool IntelliPanning() const { return FWheelPan; }
    QPoint IntelliPanPos() const { return FWheelPanPos; }
    void StartIntelliPan(QPoint ClientPos);
    void StopIntelliPan();
    void IntelliPanTick(QPoint CursorClientPos);
    plat::TTimer* IntelliPanTimer() const { return FWheelTimer.get(); }
    // The pan cursor shown (8000 .. 8008), 0 while not panning.
    int IntelliPanCursor() const { return FPanCursorId; }
    // The pan mark on the cells while panning (nullptr otherwise), and the pictures by their names:
    // cursors "8000" .. "8008", marks "INTLI1" .. "INTLI3".
    QWidget* IntelliPanMark() const { return FPanMark; }
    static QImage PanPicture(const QString& Name);

protected:
    void MouseWheelNotch(int Delta, plat::TShiftState Shift, QPoint MousePos) override;
    bool DoMouseWheelDown(plat::TShiftState Shift, QPoint MousePos) override;
    bool DoMouseWheelUp(plat::TShiftState Shift, QPoint MousePos) override;

private:
    bool handleWheel(int Delta, plat::TShiftState Shift, QPoint MousePos);
    bool wheelStep(bool Down, plat::TShiftState Shift, QPoint MousePos);
    void setPanCursor(int Id);
    void showPanMark();
    bool panFilter(QObject* Watched, QEvent* Event);
    void installPanFilter();
    friend class TIntelliPanFilter;
    bool FWheelPan = false;
    QPoint FWheelPanPos;
    int FPanCursorId = 0;
    QCursor FPanOldCursor;
    std::unique_ptr<plat::TTimer> FWheelTimer;
    QPointer<QWidget> FPanMark;

public:

    // ---- cell property queries: each takes the caller's start value and returns the final one;
    // the cell's own properties contribute, the event has the last word ----
    virtual void GetCellHint(int ACol, int ARow, QString& AHint, QString& AWideHint);
    virtual void GetCellColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                              plat::TFont& AFont);
    virtual void GetCellPrintColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                                   plat::TFont& AFont);
    virtual void GetCellBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders);
    virtual void GetCellPrintBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders);
    virtual void GetCellAlign(int ACol, int ARow, TAlignment& HAlign, TVAlignment& VAlign);
    // False when the format's handler freed the grid.
    [[nodiscard]] virtual bool GetCellFormat(int ACol, TSortStyle& AStyle, QString& APrefix, QString& ASuffix);
    // The grid's editor query; spin buttons ask this one, which a column grid leaves alone.
    virtual void GetGridCellEditor(int ACol, int ARow, TEditorType& AEditor);
    // The editor query a column grid answers from its columns.
    virtual void GetCellEditor(int ACol, int ARow, TEditorType& AEditor);
    virtual bool IsNoEditorCell(int ACol, int ARow);
    virtual void IsFixedCell(int ACol, int ARow, bool& IsFixed);
    virtual void CanEditCell(int ACol, int ARow, bool& CanEdit);
    virtual void DoCanEditCell(int ACol, int ARow, bool& CanEdit);
    virtual void IsPasswordCell(int ACol, int ARow, bool& IsPassword);
    virtual void GetWordWrap(int ACol, int ARow, bool& WordWrap);
    virtual bool HasComboBox(int ACol, int ARow);
    virtual bool HasSpinEdit(int ACol, int ARow);
    // The check texts; false when their handler freed the grid.
    virtual bool GetCheckTrue(int ACol, int ARow, QString& Value);
    virtual bool GetCheckFalse(int ACol, int ARow, QString& Value);
    // A hidden row's cell (real row; a hidden row is a data row): the graphic it shows when it has
    // none of its own (a column's shared box), and its check-true or check-false text.
    virtual TCellGraphic* GetHiddenRowGraphic(int ACol, int ARealRow);
    virtual bool GetHiddenRowCheckText(int ACol, int ARealRow, bool State, QString& Value);
    // Fills FilterList with the values offered for a column and tells in HasValues whether it holds
    // any; false when the column's handler freed the grid.
    [[nodiscard]] virtual bool GetColumnFilter(int Column, bool& HasValues);
    virtual void GetCellCursor(int ACol, int ARow, int X, int Y);
    [[nodiscard]] bool GetCellDefaults(int ACol, int ARow, plat::TQuietFont& AFont, plat::TBrush& ABrush, TColor& ColorTo,
                                       TColor& MirrorColor, TColor& MirrorColorTo, TAlignment& HA, TVAlignment& VA,
                                       bool& WW, TCellGradientDirection& GD) override;
    // A copy, so two callers never share one font: the grid's font, or the cell's name, size,
    // style and colour.
    plat::TFont GetCellFont(int ACol, int ARow) const;
    // False when a handler freed the grid.
    virtual bool SearchFooterAction(const QString& Value, int ACol, int ARow, TSearchAction SearchAction);
    // False when the handler freed the grid.
    virtual bool ButtonClick(int ACol, int ARow);
    virtual void ExpandClick(int ACol, int ARow, bool Expanded);
    virtual void ComboCloseUp(int ACol, int ARow);
    virtual void ComboDropDown(int ACol, int ARow);
    // The date editors' notices, passed on as grid events with the current cell.
    void DateTimeChanged(const QDateTime& ADateTime);
    // The picker's value as text in the current settings: its time for the time kind, else its date.
    void DatePickerChange(const plat::TDateTimePicker& Picker);
    void DatePickerCloseUp();
    void DatePickerDropDown();
    // The cell's read-only flag; false without cell properties.
    bool GetReadOnly(int ACol, int ARow) const;
    bool ReadOnly(int ACol, int ARow) const { return GetReadOnly(ACol, ARow); }
    void SetReadOnly(int ACol, int ARow, bool Value);
    // Editing switched on for cells with properties while goEditing is off (set by the editor).
    bool EditDisable() const { return FEditDisable; }
    void SetEditDisable(bool Value) { FEditDisable = Value; }

    // ---- cell graphics ----
    virtual TCellGraphic* GetCellGraphic(int ACol, int ARow);
    virtual TCellType GetCellType(int ACol, int ARow);
    // Null when a look handler asked for the cell's new properties freed the grid.
    [[nodiscard]] TCellGraphic* CreateCellGraphic(int ACol, int ARow);
    bool RemoveCellGraphic(int ACol, int ARow);
    bool RemoveCellGraphicOfType(int ACol, int ARow, TCellType CellType);
    void AddBitmap(int ACol, int ARow, plat::TBitmap* ABmp, bool Transparent, int hal, int val);
    plat::TBitmap* CreateBitmap(int ACol, int ARow, bool Transparent, int hal, int val);
    plat::TBitmap* GetBitmap(int ACol, int ARow);
    bool HasBitmap(int ACol, int ARow) { return GetBitmap(ACol, ARow) != nullptr; }
    bool RemoveBitmap(int ACol, int ARow);
    void AddComment(int ACol, int ARow, const QString& Comment);
    void AddColorComment(int ACol, int ARow, const QString& Comment, TColor Color);
    QString GetComment(int ACol, int ARow);
    void SetComment(int ACol, int ARow, const QString& Value);
    bool IsComment(int ACol, int ARow, QString& Comment);
    bool RemoveComment(int ACol, int ARow);
    void AddProgress(int ACol, int ARow, TColor FGColor, TColor BKColor);
    bool HasProgress(int ACol, int ARow);
    bool RemoveProgress(int ACol, int ARow);
    void AddRotated(int ACol, int ARow, int16_t AAngle, const QString& S);
    void SetRotated(int ACol, int ARow, int16_t AAngle);
    bool IsRotated(int ACol, int ARow, int& AAngle);
    bool RemoveRotated(int ACol, int ARow);
    void AddShape(int ACol, int ARow, int Shape, TColor FillColor, TColor LineColor, int hal, int val);
    void SetShapeColor(int ACol, int ARow, TColor FillColor);
    TColor GetShapeColor(int ACol, int ARow);
    bool RemoveShape(int ACol, int ARow);
    void AddScrollBar(int ACol, int ARow, bool AutoRange);
    bool HasScrollBar(int ACol, int ARow);
    void SetScrollPosition(int ACol, int ARow, int Pos);
    int GetScrollPosition(int ACol, int ARow);
    void SetScrollProp(int ACol, int ARow, TScrollProp Prop);
    TScrollProp GetScrollProp(int ACol, int ARow);
    bool RemoveScrollBar(int ACol, int ARow);
    void AddMarker(int ACol, int ARow, int ErrPos, int ErrLen);
    void GetMarker(int ACol, int ARow, int& ErrPos, int& ErrLen);
    void RemoveMarker(int ACol, int ARow);
    void AddExpand(int ACol, int ARow, int ExpandedHeight);
    bool ToggleExpand(int ACol, int ARow);
    bool GetExpandState(int ACol, int ARow);
    int GetExpandHeight(int ACol, int ARow, bool Expanded);
    bool HasExpand(int ACol, int ARow);
    bool RemoveExpand(int ACol, int ARow);
    void AddPicture(int ACol, int ARow, THTMLPicture* APicture, bool Transparent, TStretchMode StretchMode,
                    int Padding, int hal, int val);
    THTMLPicture* CreatePicture(int ACol, int ARow, bool Transparent, TStretchMode StretchMode, int Padding, int hal,
                                int val);
    THTMLPicture* GetPicture(int ACol, int ARow);
    bool HasPicture(int ACol, int ARow) { return GetPicture(ACol, ARow) != nullptr; }
    bool RemovePicture(int ACol, int ARow);
    void AddFilePicture(int ACol, int ARow, TFilePicture* APicture, bool Transparent, TStretchMode StretchMode,
                        int Padding, int hal, int val);
    TFilePicture* CreateFilePicture(int ACol, int ARow, bool Transparent, TStretchMode StretchMode, int Padding,
                                    int hal, int val);
    TFilePicture* GetFilePicture(int ACol, int ARow);
    bool RemoveFilePicture(int ACol, int ARow);
    void AddIcon(int ACol, int ARow, plat::TBitmap* AIcon, int hal, int val);
    plat::TBitmap* CreateIcon(int ACol, int ARow, int hal, int val);
    bool RemoveIcon(int ACol, int ARow);
    virtual plat::TImageList* GetGridImages() const { return FGridImages; }
    // The pictures of the cells' IMG sources written as URLs ("RES://name", "FILE://path"): each
    // loaded once, and a file again only once it changed.
    THTMLPictureCache& ImageCache() const { return FImageCache; }
    void AddImageIdx(int ACol, int ARow, int Aidx, int hal, int val);
    bool GetImageIdx(int ACol, int ARow, int& idx);
    void SetImageIdx(int ACol, int ARow, int Idx);
    bool RemoveImageIdx(int ACol, int ARow);
    void AddDataImage(int ACol, int ARow, int Aidx, int hal, int val);
    bool HasDataImage(int ACol, int ARow);
    bool RemoveDataImage(int ACol, int ARow);
    void AddMultiImage(int ACol, int ARow, int Dir, int hal, int val);
    TIntList* GetCellImages(int ACol, int ARow);
    bool RemoveMultiImage(int ACol, int ARow);
    // The value image cells sort by: the bitmap or icon object, the image index; -1 otherwise.
    intptr_t GetCellImageKey(int ACol, int ARow);
    void AddProgressEx(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor, TColor BKTextColor);
    void AddProgressFormatted(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor,
                              TColor BKTextColor, const QString& Fmt, int Min, int Max);
    void AddExProgress(int ACol, int ARow, int Min, int Max);
    bool RemoveExProgress(int ACol, int ARow);
    void AddProgressPie(int ACol, int ARow, TColor Color, int Value);
    void SetProgressPie(int ACol, int ARow, int Value);
    bool RemoveProgressPie(int ACol, int ARow);
    void AddRangeIndicator(int ACol, int ARow, int Range, TColor NegColor, TColor PosColor, bool ShowValue);
    bool RemoveRangeIndicator(int ACol, int ARow);
    void AddRating(int ACol, int ARow, int Scale, TColor FillColor, TColor EmptyColor);
    bool HasRating(int ACol, int ARow);
    bool RemoveRating(int ACol, int ARow);
    void AddButton(int ACol, int ARow, int bw, int bh, const QString& Caption, int hal, int val);
    void AddBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption, plat::TBitmap* Glyph, int hal,
                      int val);
    plat::TBitmap* CreateBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption, int hal, int val);
    // The button operations by display column.
    void SetButtonText(int ACol, int ARow, const QString& Value);
    QString GetButtonText(int ACol, int ARow);
    void PushButton(int ACol, int ARow, bool Push);
    bool HasButton(int ACol, int ARow);
    bool RemoveButton(int ACol, int ARow);
    bool RemoveBitButton(int ACol, int ARow);
    void RemoveAllButtons();
    void AddInterfacedCell(int ACol, int ARow, QObject* AObject);
    QObject* GetInterfacedCell(int ACol, int ARow);
    bool RemoveInterfacedCell(int ACol, int ARow);
    void RemoveAllComments();
    void RemoveAllMarkers();
    bool HasAutoRangeScrollBar(int ACol, int ARow);
    // Whether the merge base cell's graphic is of one of the kinds.
    bool CellTypeInSet(int ACol, int ARow, std::initializer_list<TCellType> Kinds);
    // Where a button and an expand square were painted (ACol a display column); empty without.
    plat::TRect CellButtonRect(int ACol, int ARow);
    plat::TRect ExpandButtonRect(int ACol, int ARow);
    // Room a graphic needs beside the text, on screen and when printed.
    virtual QPoint GetCellGraphicSize(int ACol, int ARow);
    virtual void CalcCellGraphicRect(int ACol, int ARow, QPoint& Size, int YInset);
    virtual void CalcCellGraphicRectEx(int ACol, int ARow, QPoint& Size, double Scale, int Width, int Height);
    void AddBalloon(int ACol, int ARow, const QString& Title, const QString& Text, int Icon);
    bool IsBalloon(int ACol, int ARow, QString& Title, QString& Text, int& Icon);
    bool HasBalloon(int ACol, int ARow);
    bool RemoveBalloon(int ACol, int ARow);

    // Node and summary rows by the kind of their column-0 graphic; false for negative rows.
    bool IsNode(int ARow);
    bool IsSummary(int ARow);

    // ---- nodes: a row whose column-0 graphic is a node owns the span of rows below it. AddNode,
    // RemoveNode, ExpandNode, ContractNode and the row insertions and removals take a real row.
    // The operations that answer a bool reach the program's handlers (the changed cells, the
    // footer): they answer false when one freed the grid, and the caller then touches nothing of it ----
    void AddNode(int ARow, int Span);
    bool RemoveNode(int ARow);
    bool RemoveAllNodes();
    bool GetNodeState(int ARow);
    bool SetNodeState(int ARow, bool Value);
    int GetNodeLevel(int ARow);
    int GetNodeSpan(int ARow);
    void SetNodeSpan(int ARow, int Span);
    void UpdateNodeSpan(int ARow, int Delta);
    int GetSubNodeCount(int ARow);
    void UpdateSubNodeCount(int ARow, int Delta);
    bool ExpandNode(int ARow);
    bool ContractNode(int ARow);
    // Every node at once, in one pass over the rows.
    bool ExpandAll();
    bool ContractAll();
    int GetParentRow(int ARow);
    // 0 a node row, 1 the last row of a span, 2 a row with rows of its level or deeper below.
    int GetNodeSpanType(int ARow);
    bool InsertNormalRow(int ARow);
    bool RemoveNormalRow(int ARow);
    bool InsertChildRow(int ARow, int InsertAt);
    bool RemoveChildRow(int ARow);
    void AddSummary(int ARow);
    bool IsInNodeGlyph(int ARow, int X);
    int RowIndent(int ARow) const override;
    bool HasNodes() const override { return FNodeCount > 0; }
    int NodeCount() const { return FNodeCount; }

    // ---- rows by display index: heights, marks, row selection, hidden-row indexes and embedded
    // controls stay in step (ExGridNodes.cpp, ExGridRows.cpp) ----
    // Empty rows of the default height; with UpdateCellControls the controls below move down.
    virtual void InsertRows(int ARow, int ACount, bool UpdateCellControls = true);
    // Removes rows with everything attached to them: their cell properties and controls, their
    // marks, their row-selection flags; the hidden rows and controls below move up. One
    // CellsChanged. A start outside the rows or a count below 1 changes nothing; the grid keeps
    // one row.
    virtual void RemoveRows(int ARow, int ACount);
    // The fast form: the records go with their marks and flags, the heights stay by position.
    // Outside the rows it changes nothing.
    virtual void RemoveRowsEx(int ARow, int ACount);
    virtual void RemoveRowsInternal(int ARow, int ACount);
    // Empty rows of the default height at a display row; the rows below move down with their
    // heights and their modified and enabled marks, a shown floating footer's row stays last. With
    // ShiftControls the embedded cell controls below move with them.
    // False when they did not go in: the grid went, or a handler of the edit's end moved rows
    // under the place (nothing changed then).
    [[nodiscard]] bool InsertDisplayRows(int ARow, int ACount, bool ShiftControls);
    // InsertRows, answering whether the rows went in where asked (the grid stands then).
    [[nodiscard]] bool insertRows(int ARow, int ACount, bool UpdateCellControls = true);
    // Takes display rows out with their heights and marks, keeping the current and top rows in
    // range; with Shift the rows are removed for good: the hidden rows and the controls beyond
    // them move up.
    void RemoveDisplayRows(int ARow, int ACount, bool Shift);
    // InsertCols (ColCount, 1).
    void AddColumn() { InsertCols(ColCount(), 1); }

    // ---- clearing, trimming and colouring rectangles (ExGridRows.cpp). Columns are real columns
    // (with SaveHiddenCells mapped from display ones), rows display rows ----
    // Texts and, unless ClearTextOnly, cell properties; a clear of the whole grid records that no
    // cell has properties. One CellsChanged.
    virtual void ClearRect(int ACol1, int ARow1, int ACol2, int ARow2);
    // The wrappers: nothing on an empty grid or for a count below 1; the row forms take hidden
    // columns too.
    void ClearRows(int ARow, int ACount);
    void ClearCols(int ColIndex, int CCount);
    void ClearNormalRows(int RowIndex, int RCount);
    void ClearNormalCols(int ColIndex, int CCount);
    void ClearNormalCells();
    // Every cell; Clear also removes the nodes and the incremental search text, ClearAll empties
    // the hidden rows' texts too.
    void Clear();
    void ClearAll();
    // The selected rows, columns or the selection rectangle.
    void ClearSelection();
    // Leading and trailing characters up to the blank go from each text.
    virtual void TrimRect(int ACol1, int ARow1, int ACol2, int ARow2);
    void TrimColumn(int ACol) { TrimRect(ACol, 0, ACol, RowCount() - 1); }
    void TrimRow(int ARow) { TrimRect(0, ARow, ColCount() - 1, ARow); }
    void TrimAll() { TrimRect(0, 0, ColCount() - 1, RowCount() - 1); }
    void ColorRect(int ACol1, int ARow1, int ACol2, int ARow2, TColor AColor);

    // ---- removing and hiding rows by content, check or selection: one pass, one CellsChanged
    // from the first row affected to the old end ----
    // The normal rows whose text in ACol repeats an earlier row's, whatever its case (DoCase
    // changes nothing of that).
    void RemoveDuplicates(int ACol, bool DoCase);
    void RemoveCheckedRows(int CheckBoxColumn, bool RemoveChecked);
    void RemoveSelectedRows();
    void RemoveUnSelectedRows();
    void HideSelectedRows();
    void HideUnSelectedRows();
    void RemoveSelectedCols();
    void RemoveUnSelectedCols();

    // ---- merging, splitting and finding cells ----
    // A block over shown rows takes in the rows hidden between them (real rows count): their
    // records get the member marks, so that shown again they are cells of the block.
    void MergeCells(int c, int r, int spanx, int spany) override;
    // The trimmed texts of both real columns joined into the first, in hidden rows too; the second goes.
    void MergeCols(int ARealCol1, int ARealCol2, const QString& Separator);
    // Runs of equal neighbouring texts merged; unless MainMerge, their spans across must match.
    void MergeColumnCells(int ColIndex, bool MainMerge);
    void MergeRowCells(int RowIndex, bool MainMerge);
    void SplitColumnCells(int ColIndex);
    // Every column split; the columns of MergedColumns merged again in list order, the first as
    // the main merge.
    void SplitAllColumnCells();
    void RemergeColumnCells();
    void SplitRowCells(int RowIndex);
    void SplitAllCells();
    // The first displayed cell (rows outer) whose stored text is SubStr; ACol and ARow stay
    // without one.
    bool IsCell(const QString& SubStr, int& ACol, int& ARow) const;
    bool IsWideCell(int ACol, int ARow) const { return GridCells(ACol, ARow).startsWith(QStringLiteral("|\\")); }

    // ---- per-cell accessors by real column and real row (ExGridCellAccess.cpp): a hidden row is
    // served from its item ----
    QString AllCells(int ACol, int ARow) const {
        if (ACol < 0 || ARow < 0) return QString();
        return GetCellsEx(ACol, ARow);
    }
    void SetAllCells(int ACol, int ARow, const QString& Value) { SetCellsEx(ACol, ARow, Value); }
    QString AllGridCells(int ACol, int ARow) const;
    void SetAllGridCells(int ACol, int ARow, const QString& Value);
    QString AllWideCells(int ACol, int ARow) const;
    void SetAllWideCells(int ACol, int ARow, const QString& Value);
    uintptr_t AllObjects(int ACol, int ARow) const { return GetCellObjectReal(ACol, ARow); }
    void SetAllObjects(int ACol, int ARow, uintptr_t Value);
    // The cell of a column by its initial index, wherever moves put it.
    QString OriginalCells(int ACol, int ARow) const;
    void SetOriginalCells(int ACol, int ARow, const QString& Value);
    // Merged cells read their base cell; display row.
    QString WideCells(int ACol, int ARow) const;
    void SetWideCells(int ACol, int ARow, const QString& Value);

    // ---- one cell's look by real column and display row: a read of a cell without properties
    // gives the default and creates nothing (WordWraps excepted), a write creates them ----
    TColor Colors(int ACol, int ARow) const;
    TColor ColorsTo(int ACol, int ARow) const;
    TCellGradientDirection Gradients(int ACol, int ARow) const;
    void SetGradients(int ACol, int ARow, TCellGradientDirection Value);
    TColor FontColors(int ACol, int ARow) const;
    plat::TFontStyles FontStyles(int ACol, int ARow) const;
    void SetFontStyles(int ACol, int ARow, plat::TFontStyles Value);
    QString FontNames(int ACol, int ARow) const;
    void SetFontNames(int ACol, int ARow, const QString& Value);
    int FontSizes(int ACol, int ARow) const;
    void SetFontSizes(int ACol, int ARow, int Value);
    void SetFonts(int ACol, int ARow, const plat::TFont& Value);
    TAlignment Alignments(int ACol, int ARow) const;
    void SetAlignments(int ACol, int ARow, TAlignment Value);
    bool WordWraps(int ACol, int ARow);
    void SetWordWraps(int ACol, int ARow, bool Value);
    // 1 + the CRs of the text.
    int LinesInCell(int ACol, int ARow) const;
    // The focus helper's settings copied.
    void SetFocusHelper(const TFocusHelper& Value);

    // ---- controls embedded in cells: the list keeps real columns and real rows, so a control
    // stays over its cell through hidden rows and columns, inserts, removals, moves, swaps and
    // sorts; a control its owner destroys leaves the list ----
    QWidget* CellControls(int ACol, int ARow) const;
    // nullptr takes the cell's control out; a control is placed over the cell widened by one
    // pixel left and top.
    void SetCellControls(int ACol, int ARow, QWidget* AControl);
    int CellControlCount() const { return FControlList->Count(); }
    const TControlList& ControlList() const { return *FControlList; }
    // Places the controls over their cells, hides those outside the view or in hidden rows and
    // columns; with Rebuild the list is made again from the cells.
    void CellControlsUpdate(bool Rebuild);

    // ---- swaps and selection tests (ExGridSwaps.cpp): display columns and rows ----
    // Two columns exchange their cells' records, widths, the sort column and their controls.
    void SwapColumns(int ACol1, int ACol2);
    // Two rows exchange their records, heights and controls.
    void SwapRows(int ARow1, int ARow2);
    // The row exchange of sorting: the cross-reference entries, modified and selection flags, the
    // sorted-on row follow.
    virtual void SortSwapRows(int ARow1, int ARow2);
    int64_t SortSwapCount() const { return FSortSwaps; }
    // The row a sort last stood on; SortSwapRows carries it along.
    int LastSortRow() const { return FLastSortRow; }
    void SetLastSortRow(int Value) { FLastSortRow = Value; }
    void SelectCells(int FromCol, int FromRow, int ToCol, int ToRow);
    // A fixed cell never is.
    bool IsSelected(int ACol, int ARow);
    virtual void CellSelectorClick(int ACol, int ARow) {}
    virtual void EditFormulaChanged(bool IsFormula) {}

    // ---- column order by initial index ----
    // -1 for a header no column has (hidden columns included).
    int ColumnByHeader(const QString& AValue) const;
    int ColumnAtPosition(int APos);
    int ColumnPosition(int ACol) const;
    // A cell with an automatic-range scroll bar: the bar's page is the row, its range the text.
    void CellTextChanged(int ACol, int ARow) override;

private:
    // Ends an open edit that a selection set by code takes the current cell away from; false when
    // the edit stays open or a handler freed the grid: the selection then stays.
    [[nodiscard]] bool endEditLeftBySelection(int ACol, int ARow);
    // Takes display rows (ascending, no repeats) out for good in one pass: records, heights,
    // marks, row-selection flags, controls, hidden rows beyond them; Row and TopRow by the removal
    // rules. Returns the old row count.
    int removeRowList(std::vector<int> Rows);
    // Hides display rows (ascending) through the hidden-row store, their marks going with them.
    void hideRowList(const std::vector<int>& Rows);
    // Per-row lists after a removal of rows (ascending): the flags at those indexes go; the row
    // numbers in them go, the others move up by the removed ones before them.
    static void dropFlags(std::vector<bool>& Flags, const std::vector<int>& Gone);
    static void dropRowNumbers(TIntList& List, const std::vector<int>& Gone);
    // The disjunct cell list (column, row pairs in display indexes) after display rows or columns
    // (ascending) went: their cells go, the cells beyond them move up or left.
    void dropSelectedCells(bool Cols, const std::vector<int>& Gone);
    // The same with the list's change left to the caller's TellChange; true when the list changed.
    [[nodiscard]] bool dropSelectedCellsUntold(bool Cols, const std::vector<int>& Gone);
    // Whether a display row (with RowSelectPersistent: its real row) is selected.
    bool rowSelected(int ARow);
    // Controls of real rows at or below FromReal move by Delta.
    void shiftControls(int FromReal, int Delta);
    // The controls' entries of removed real rows (ascending) go, those below move up.
    void dropControlRows(const std::vector<int>& GoneReal);
    // Exchanges the controls' entries of two real columns (rows).
    void swapControls(bool Cols, int A, int B);
    // The text stored in a cell's block (no display hook), empty outside the grid.
    QString storedText(int ARealCol, int ARow) const;
    // A control went away: its entries go.
    void controlDestroyed(QObject* Gone);
    // The row colour setters: Which 0 brush, 1 brush-to, 2 font.
    void rowColour(int ARow, int Which, TColor AColor);
    // The cell widened by one pixel left and top (display column and row).
    QRect controlRect(int DisplCol, int DisplRow) const;
    int64_t FSortSwaps = 0, FCompares = 0;
    int FSortDepth = 0;
    int FLastSortRow = -1;

public:
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, const QDateTime& ADateTime)> OnDateTimeChange;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, const QString& Value)> OnEditChange;
    TGridHintEvent OnGridWideHint;
    TRowColBoolEvent OnIsFixedCell, OnIsPasswordCell;
    TColRowBoolEvent OnGetWordWrap, OnHasComboBox, OnHasSpinEdit;
    TGetCheckTextEvent OnGetCheckTrue, OnGetCheckFalse;
    TGetColumnFilterEvent OnGetColumnFilter;
    TGetCellCursorEvent OnGetCellCursor;
    TSearchFooterActionEvent OnSearchFooterAction;

private:
    bool FEditDisable = false;
    // The graphic the cell itself holds (never a shared one), else nullptr.
    TCellGraphic* ownGraphic(int ACol, int ARow) const;
    // Takes the cell's own graphic out of its properties without freeing it.
    void takeOwnGraphic(int ACol, int ARow);
    // The graphics the public makers add, each the graphic made, or null when a look handler asked
    // for the cell's new properties freed the grid.
    [[nodiscard]] TCellGraphic* addProgress(int ACol, int ARow, TColor FGColor, TColor BKColor);
    [[nodiscard]] TCellGraphic* addProgressEx(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor,
                                              TColor BKTextColor);
    [[nodiscard]] TCellGraphic* addFilePicture(int ACol, int ARow, TFilePicture* APicture, bool Transparent,
                                               TStretchMode StretchMode, int Padding, int hal, int val);
    [[nodiscard]] TCellGraphic* addBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption,
                                             plat::TBitmap* Glyph, int hal, int val);
    TCellGraphic* graphicOfType(int ACol, int ARow, TCellType CellType);
    int FNodeCount = 0;
    // The grid's number in its process, given at its first binary save; names the writer of a block.
    uint32_t FFileID = 0;
    int64_t cellStreamID();
    void exportAscii(const QString& FileName, bool Unicode, bool Append);
    void exportCsv(const QString& FileName, bool Unicode, bool Append);
    void loadCsv(QByteArray Bytes, int MaxRows, bool Insert);
    // Puts a checked block into the cells; a full block first clears and sizes the grid. Pasted: a
    // block pasted or dropped, not loaded: another process's file pictures are not opened, and the
    // rows keep their node and summary marks and node levels (they belong to the rows, not to
    // the cells the block carries).
    [[nodiscard]] bool applyCellBlock(gridcells::TCellBlock& Block, bool Pasted);
    // The file progress of a load or save: its steps are false once a handler freed the grid. Making
    // it calls nothing; the progress it gives is the answer the loop steps through.
    [[nodiscard]] gridtext::TProgress fileProgress();
    // Clipboard and HTML (ExGridClipboard.cpp, ExGridHTML.cpp).
    struct TPasteResult {
        int Count = 0;
        int Lines = 0, Fields = 0;         // the line count and the last line's field count
        int BlockRows = 0, BlockCols = 0;  // the rows and columns of the pasted block
        bool EndsWithLineEnd = false;      // Count holds the empty remainder after the last line end
        bool Wrote = false;                // a cell was written
    };
    TClipOperation FClipOperation = coCopy;
    plat::TGridCoord FCopyOrigin{-1, -1};
    // Nothing when a handler asked for a cell freed the grid (so for clipField).
    [[nodiscard]] std::optional<QString> rectText(const plat::TGridRect& R, bool Disjunct);
    // Whether every cell's save text is its stored text, read without running outside code.
    bool storedTextsAreSaved() const;
    // A cell's clipboard field by the whole save path (real column).
    [[nodiscard]] std::optional<QString> clipField(int ACol, int ARow, bool CopyTags);
    // False when a handler freed the grid.
    [[nodiscard]] bool copyRect(const plat::TGridRect& R, bool Disjunct);
    [[nodiscard]] bool copySelection();
    void cutCells(const plat::TGridRect& R, bool Undo);
    TPasteResult pasteAt(int ACol, int ARow, bool AtSelection);
    TPasteResult pasteText(int ACol, int ARow, const QString& Text, bool AtSelection);
    // The rows a paste keeps last, below the lines it writes: a floating footer's own row or the
    // fixed footer rows.
    int pasteFooterRows() const;
    // Count more rows for a paste's lines, the first of them to be written at Row.
    [[nodiscard]] bool addPasteRows(int Row, int Count);
    [[nodiscard]] bool pasteCellsBlock(int ACol, int ARow, QByteArrayView Block, TPasteResult& Result);
    // The same with the cell stream itself; InsertFirst makes room for the block's rows at ARow
    // (once, also with paInsert).
    [[nodiscard]] bool pasteCellStream(int ACol, int ARow, QByteArrayView Stream, TPasteResult& Result, bool InsertFirst);
    bool pasteField(int ACol, int ARow, QString Value, bool SkipBefore, bool SkipAfter);
    // False once a handler of the fill freed the grid.
    [[nodiscard]] bool smartFill(const plat::TGridRect& Sel, const TPasteResult& Pasted);
    plat::TGridRect widenOverMerges(const plat::TGridRect& R) const;
    // Nothing when a handler asked for a cell freed the grid.
    [[nodiscard]] std::optional<QString> htmlString(const QString& Dir);
    void htmlToFile(const QString& FileName, bool Show, bool Unicode, bool Append);
    // The row check box column 0 shows for every row under HotmailRowSelect; never in a cell.
    std::unique_ptr<TCellGraphic> FRowCheckBox;
    mutable THTMLPictureCache FImageCache;
    // Column 0 under HotmailRowSelect, unless the cell holds an object of another class.
    bool showsRowCheckBox(int ACol, int ARow) const;
    QSize pictureSize(const TCellGraphic& G) const;
    TCellGraphic* nodeAt(int ADisplRow);
    // A stored row's node, shown or hidden (a hidden row keeps its graphic in its record), and its
    // level; null and 0 for none.
    TCellGraphic* storedNodeAt(int ARealRow, int* Level = nullptr);
    // The stored row of the node whose span holds the stored row, of a level below Limit, shown
    // or hidden: the span counts stored rows, so a node out of sight still holds its rows. -1 none.
    int storedParentRow(int ARealRow, int Limit);
    // Whether a stored row, shown or hidden, is a summary row.
    bool storedSummaryAt(int ARealRow);
    // A grouped grid's headers after its rows changed between two display rows (put in, taken
    // out, moved or swapped, or their marks cleared): each spans the rows below it by place (the
    // rule is told in ExGridGroup.cpp), from a shown row on either side. Nothing while the
    // grouping's own steps keep the spans (FGroupSpansKept).
    void groupRowsChangedAround(int FromDispl, int ToDispl);
    // The spanning itself between two stored rows: the headers from the group holding the first
    // down to the group after the last are spanned anew.
    void spanGroupsByPlace(int FromReal, int ToReal);
    // Nodes among the display rows (ascending or not); the count lowered by the nodes that go with
    // rows removed, cut or cleared.
    int nodesIn(const std::vector<int>& Rows);
    int nodesIn(int First, int End);
    void dropNodes(int Count) { FNodeCount = std::max(0, FNodeCount - Count); }
    // The display row after a span: D + Span, or up to the next node for span 0.
    int spanEnd(int ADisplRow, int Span);
    // Opens one node; false when a handler freed the grid.
    [[nodiscard]] bool expandCore(int ARealRow);
    // False when a look handler asked for a row's new properties freed the grid.
    [[nodiscard]] bool changeLevels(int From, int Count, int Delta);
    // Hidden rows at or beyond a real row move by Delta.
    void shiftHidden(int FromReal, int Delta);
    // Hidden rows move up by the removed rows (ascending) before them.
    void shiftHiddenUp(const std::vector<int>& Gone);
    // Each hidden row moves by Delta of the display row it would stand at (before the shown row
    // there), for rows put in or taken out among the shown ones.
    void shiftHiddenByPlace(const std::function<int(int ADisplRow)>& Delta);
    // Hides display rows in one pass, outside any filter level.
    // False when a handler the rows' going reached freed the grid.
    [[nodiscard]] bool hideDisplayRows(const std::vector<int>& Rows);

public:
    // ---- the cell editors and what they read and write of the edit (ExGridEditing.cpp) ----
    TExInplaceEdit* NormalEdit() const { return FInplaceEdit; }
    // The length limit of the cell being edited (a column grid: its column item's).
    int EditLimit() { return GetEditLimit(); }
    TGridCheckBox* EditCheck() const { return FEditCheck; }
    TGridButton* GridButton() const { return FGridButton; }
    // Created hidden and disabled on first use.
    TGridSpin* SpinEdit();
    // The text the last validation left: the handler's value.
    const QString& NewCellText() const { return FNewCellText; }
    const QString& OldCellText() const { return FOldCellText; }
    void SetOldCellText(const QString& Value) { FOldCellText = Value; }
    void SetEditing(bool Value) { FEditing = Value; }
    bool Validating() const { return FValidating; }
    void SetValidating(bool Value) { FValidating = Value; }
    // The current cell goes to the cell given (display column and row) as the rows' own moves take
    // it, selecting no new cell: for an edit's end whose handlers moved the edited record. False
    // when the grid went (the move may scroll it, and the scroll's handler free it).
    [[nodiscard]] bool FollowEditedCell(int ACol, int ARow) {
        const plat::TWatch alive(this);
        return moveCurrent(ACol, ARow, true, true) && alive.alive();
    }
    bool NoEditChange() const { return FNoEditChange; }
    void SetNoEditChange(bool Value) { FNoEditChange = Value; }
    void SetEditMode(bool Value) { FEditMode = Value; }
    bool LButFlg() const { return FLButFlg; }
    void SetLButFlg(bool Value) { FLButFlg = Value; }
    // Where (in the cells' viewport) the left click that started the edit went down.
    QPoint LButPos() const { return FLButPos; }
    void SetLButPos(QPoint Value) { FLButPos = Value; }
    QChar StartEditChar() const { return FStartEditChar; }
    void SetStartEditChar(QChar Value) { FStartEditChar = Value; }
    bool NoAutoAdvance() const { return FNoAutoAdvance; }
    void SetNoAutoAdvance(bool Value) { FNoAutoAdvance = Value; }
    QString EllipsClick(const QString& Text);
    // Hooks for descendants; nothing here.
    virtual void EditMessage(QEvent*) {}
    virtual void EditKeyDown(uint16_t&, plat::TShiftState) {}
    virtual void EditCaretMoved(const QString&, QPoint, int) {}
    virtual void EditFormulaState(bool) {}
    // The grid's key entry points, as the editors hand keys back.
    void GridKeyDown(uint16_t& Key, plat::TShiftState Shift) { KeyDown(Key, Shift); }
    void GridKeyPress(QChar& Key) { DoKeyPress(Key); }
    void GridKeyUp(uint16_t& Key, plat::TShiftState Shift) { KeyUp(Key, Shift); }
    bool GridSelectCell(int ACol, int ARow) { return SelectCell(ACol, ARow); }
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, double AValue, bool UpDown)> OnFloatSpinClick,
        OnDateSpinClick, OnTimeSpinClick;

    // ---- the date, button-edit and drop-down editors (ExGridEditing.cpp, ExGridDropDownRoads.cpp) ----
    // Each is made on first use, hidden and disabled, with the grid's handlers, and kept. A drop-down
    // editor's creation steps are roads out: null when one freed the grid or the editor (the
    // caller's own watch tells which).
    TGridDatePicker* DatePicker();
    TGridDateTimePicker* DateTimePicker();
    TGridEditBtn* EditBtn();
    TGridUnitEditBtn* UnitEditBtn();
    TGridTrackbarDropDown* TrackbarDropDown();
    TGridMemoDropDown* MemoDropDown();
    TGridCalculatorDropDown* CalculatorDropDown();
    TGridTimepickerDropDown* TimePickerDropDown();
    TGridDetailPickerDropDown* DetailPickerDropDown();
    TGridGridDropDown* GridDropDown();
    TGridExGridDropDown* ExGridDropDown();
    TGridColorDropDown* ColorPickerDropDown();
    TGridImageDropDown* ImagePickerDropDown();
    // The date picker made and given the grid as parent (the date roads and the calendar's notices).
    TGridDatePicker* EnsureDatePicker() { return DatePicker(); }
    // The date and time the date-and-time editor opened at; Esc puts it back.
    double OriginalDateTime() const { return FOriginalDateTime; }
    // Set back by an editor whose validation re-queried the kind.
    void SetEditControl(TEditorType Value) { FEditControl = Value; }
    // The date pickers show only with a common-controls library above version 4.69 (0x40045):
    // here the platform's pickers always qualify; a test may set an older one.
    uint32_t CommonControlsVersion() const { return FComCtlVersion; }
    void SetCommonControlsVersion(uint32_t Value) { FComCtlVersion = Value; }
    bool DatePickersAvailable() const { return FComCtlVersion > 0x40045; }
    // The colour and image pickers' select handlers: OnColorSelect and OnImageSelect with the
    // picker's choice for the current cell.
    virtual void ColorSelect();
    virtual void ImageSelect();
    // The cell's text read as a date by the program: the value it returns (preset to now).
    std::function<void(QObject* Sender, const QString& Value, double& ADate)> OnCustomStrToDate;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, TColor AColor, const QString& AValue)> OnColorSelect;
    // The colour and text a colour-picker edit leaves in the cell.
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, TColor& AColor, QString& AValue)> OnColorSelected;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t AIndex)> OnImageSelect;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t& AIndex)> OnImageSelected;
    std::function<void(QObject* Sender, int32_t ButtonIndex)> OnDropDownHeaderButtonClick, OnDropDownFooterButtonClick;
    // The unit editor's unit was changed from its menu.
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, const QString& NewUnit)> OnUnitChanged;

private:
    // The roads of the date, edit-button and drop-down kinds; false for another kind. A handler that
    // freed the grid on the way ends the road: the callers read their own watch.
    bool startPickerEdit(int ACol, int ARow);
    bool endPickerEdit(int ARealCol, int ARow);
    bool startDropDownEdit(int ACol, int ARow);
    bool endDropDownEdit(int ARealCol, int ARow);
    // The drop-down editor of the kind made so far, null when none is; makeDropDownOf makes it, false
    // when the grid went while it was made.
    dropdowns::TExCustomDropDown* dropDownOf(TEditorType Kind) const;
    [[nodiscard]] bool makeDropDownOf(TEditorType Kind);
    template <class T>
    [[nodiscard]] bool makeDropDown(T*& Field);
    // The drop-down editors made so far, in the order the colour tones reach them; null for those
    // not needed yet.
    std::array<dropdowns::TExCustomDropDown*, 9> dropDownEditors() const;
    // The colour tones on the buttons of the in-place editors made so far (the edit-button and
    // unit editors, the combo, the spin editor and the date picker); each made later takes them
    // when it is made, while the grid shows the tones.
    void toneEditorButtons();
    bool tonesShown() const;
    // The presets' own forms. A search-bar setting written updates the search panel, whose first
    // update after the bar's first show tells OnCreatedSearchFooter, and the drop-down editors'
    // looks reach their handlers: each of these answers false when a handler freed the grid, and
    // nothing of it is touched after that.
    [[nodiscard]] bool applyStyle(TExGridStyle AStyle);
    [[nodiscard]] bool applyComponentStyle(TSkinStyle AStyle);
    [[nodiscard]] bool applyColorTones(const TColorTones& ATones);
    [[nodiscard]] bool applyTheme(TXPColorScheme Scheme);
    [[nodiscard]] bool applyLook(TGridLook Value);
    [[nodiscard]] bool adaptToOfficeTheme();
    // KeepLastRowAboveSearchFooter for the grid's own steps: each scroll reaches OnTopLeftChanged,
    // whose handler may free the grid; false then.
    [[nodiscard]] bool keepLastRowAboveSearchFooter();
    // A new editor control: a hidden, disabled child of the cells under the grid's key filter.
    void adoptEditor(QWidget* Editor);
    // An editor the program freed is forgotten: the next edit of its kind makes a new one.
    void editorGone(QObject* Editor);
    TGridDatePicker* FDatePicker = nullptr;
    TGridDateTimePicker* FDateTimePicker = nullptr;
    TGridEditBtn* FEditBtn = nullptr;
    TGridUnitEditBtn* FUnitEditBtn = nullptr;
    TGridTrackbarDropDown* FTrackbarDropDown = nullptr;
    TGridMemoDropDown* FMemoDropDown = nullptr;
    TGridCalculatorDropDown* FCalculatorDropDown = nullptr;
    TGridTimepickerDropDown* FTimePickerDropDown = nullptr;
    TGridDetailPickerDropDown* FDetailPickerDropDown = nullptr;
    TGridGridDropDown* FGridDropDown = nullptr;
    TGridExGridDropDown* FExGridDropDown = nullptr;
    TGridColorDropDown* FColorPickerDropDown = nullptr;
    TGridImageDropDown* FImagePickerDropDown = nullptr;
    std::vector<QWidget*> FAdoptedEditors;
    // The value the open editor shows, for the kinds that turn the cell's text into a value of
    // their own (spin, date and time pickers, track bar, time picker, calculator, colour picker);
    // none for the others. Taken as the editor opens: left showing the same, the editor leaves
    // the cell's text as it was, whatever it made of it.
    std::optional<QString> editorShownValue();
    bool editorUntouched();
    std::optional<QString> FEditorValueAtOpen;
    // What an editor's end writes into its cell: nothing (the cell keeps its text), a text, or the
    // kind's own value (a whole number, a number, a date, a colour with its text, an image index).
    struct TEditorValue {
        enum TKind : uint8_t { None, Text, Whole, Number, Date, Colour, Image } Kind = None;
        QString Str;
        int64_t Int = 0;
        double Num = 0;
    };
    // The open editor's value as its end would write it now; none for the kinds whose end reads
    // its editor itself (a link's control, the rich text editor, the check box and the button).
    std::optional<TEditorValue> takeEditorValue();
    // The value taken down as the focus left the editor for another control, for the end that
    // follows once Qt's focus change is over: that edit's end writes it, not what the editor shows
    // by then.
    struct TTakenValue {
        unsigned Serial = 0;
        std::optional<TEditorValue> Value;
    };
    const TTakenValue* FTakenValue = nullptr;
    // The value the ending edit writes: the one taken down for it, else the editor's own now.
    TEditorValue endingValue();
    double FOriginalDateTime = 0;
    uint32_t FComCtlVersion = 0x60000;

public:

    // ---- sizing to the content (ExGridEditing.cpp) ----
    // The column widened to its widest text over the rows ColumnSize.Rows picks; GrowOnly never narrows.
    void CalcColumnFitWidth(int ACol, bool GrowOnly);
    // Display column ACol sized to its content (never narrower with SizeGrowOnly), then widened by
    // Padding, within MinColWidth and MaxColWidth (0: no limit).
    void AutoSizeCol(int ACol, int Padding = 0);
    void AutoSizeRow(int ARow, int Padding = 0);
    void SetRowHeightForLines(int ARow, int Lines, int Extra);
    int MaxLinesInRow(int ARow);
    int GetTotalYOffset() const { return FXYOffsetTopLeftOnly ? FXYOffset.y() : 2 * FXYOffset.y(); }
    int GetTotalXOffset() const { return FXYOffsetTopLeftOnly ? FXYOffset.x() : 2 * FXYOffset.x(); }
    // Every row (from row 0 with DoFixedRows) to its content, Padding added within the limits.
    void AutoSizeRows(bool DoFixedRows, int Padding);
    // Columns and rows together from every cell; rows only grow.
    void AutoSizeCells(bool DoFixedCells, int PaddingX, int PaddingY);
    // The columns stretched or shrunk in proportion to fill the grid's width.
    void AutoFitColumns(bool DoFixedCells);
    // The client width (height, both) made the sum of the column widths (row heights).
    void SizeToCols();
    void SizeToRows();
    void SizeToCells();
    unsigned VAlignFlag() const { return FVAlignFlag; }

    // ---- rich-text cells, the rich-text editor and the form controls of HTML cells (ExRichEdit.cpp,
    // ExCellControls.cpp) ----
    // The in-place editor of the edRichEdit cells: made on first use, hidden until an edit.
    TExRichEdit* InplaceRichEdit();
    // The converter that measures and draws RTF cells: made on first use, never shown, of size 0.
    TExRichEdit* RichEdit();
    // A cell's text (real column) into a rich-text control: RTF through the reader, other text as
    // plain text, an empty text clears it.
    void CellToRich(int ACol, int ARow, TExRichEdit* Richeditor);
    // The control's content as RTF into the cell (real column), through the cell writer.
    void RichToCell(int ACol, int ARow, TExRichEdit* Richeditor);
    // The control's content as RTF; empty while the grid is being destroyed.
    QString RichToString(TExRichEdit* Richeditor) const;
    // The editor kind in use for the current cell.
    TEditorType CurrentEditor() const { return FEditControl; }
    // The cell texts of the hidden row with real index Idx; nothing for a row that is not hidden.
    std::optional<QStringList> FindHiddenRowCells(int Idx) const;
    // Per-cell borders are asked of OnGetCellBorder only when it is set.
    bool HasCellBorderEvent() const override { return bool(OnGetCellBorder); }
    // Called before a select-all click sets the selection; nothing here.
    virtual void BeforeSelectAll(const plat::TGridRect& R) { (void)R; }
    // Set while the grid moves the focus itself: an editor losing it then does not end the edit.
    bool InvokedFocusChange() const { return FInvokedFocusChange; }
    plat::TNotifyEvent OnRichEditSelectionChange;
    // The edit over a cell's EDIT form controls (made with the grid) and the combo over its COMBO
    // controls (made for the first one; null before).
    TControlEdit* ControlEdit() const { return FControlEdit; }
    TControlCombo* ControlCombo() const { return FComboControl; }
    // The form control being edited: its cell (display column, where it stands now), identifier and
    // type; empty type while none is.
    QPoint CtrlCell() const { return QPoint(FCtrlEditCell->Col(), FCtrlEditCell->Row()); }
    const QString& CtrlID() const { return FCtrlID; }
    const QString& CtrlType() const { return FCtrlType; }
    // Ends the form-control edit that is open: its text into the control's VALUE in the cell text.
    void EndCellControlEdit() { (void)endCellControlEdit(); }
    // The same for the grid's own steps: false when a handler reached (the cell's write, the
    // edit-done notice) freed the grid.
    [[nodiscard]] bool endCellControlEdit();
#if CONF_CALLOUT_INJECTION
    // The platform's check, the hidden columns' count and maps against the display, and an open
    // form control's edit on its cell.
    std::string CheckConsistency() const override;
#endif
    std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& CtrlID, const QString& CtrlType,
                       const QString& CtrlVal, QStringList& Values, bool& Edit, int32_t& DropCount)>
        OnControlComboList;
    std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& CtrlID, const QString& CtrlType,
                       const QString& CtrlVal)>
        OnControlEditDone;
    // A form control of an HTML cell was clicked: its identifier, type and value after the click.
    std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& CtrlID, const QString& CtrlType,
                       const QString& CtrlVal)>
        OnControlClick;
    std::function<void(QObject* Sender, int32_t ARow, int32_t ACol, const QString& CtrlID, int32_t ItemIndex,
                       const QString& ItemText)>
        OnControlComboSelect;

private:
    friend class TExRichEdit;
    // False when a handler reached while the editor was filled and shown freed the grid or it.
    [[nodiscard]] bool richRoad(int ACol, int ARow);
    // CellToRich that tells whether the grid and the editor survived the cell's display-text
    // handler and the editor's notices.
    [[nodiscard]] bool cellToRich(int ACol, int ARow, TExRichEdit* Richeditor);
    [[nodiscard]] bool endRichEdit(int ARealCol, int ARow);  // false when the cell's write freed the grid
    // The rich editor asked for a height while the user typed.
    void richEditSizeRequested(int Height);
    TExRichEdit* FInplaceRichEdit = nullptr;
    TExRichEdit* FRichEdit = nullptr;
    TControlEdit* FControlEdit = nullptr;
    TControlCombo* FComboControl = nullptr;
    std::unique_ptr<TCellPlace> FCtrlEditCell;  // made with the grid, freed before what it watches
    QString FCtrlID, FCtrlType;
    // Where the open form control stands from its cell's top-left corner: it follows the cell.
    QPoint FCtrlOffset;
    // The form control whose edit is open and shown (one still being set up is not); null without.
    QWidget* openCellControl() const;

protected:
    int GetEditLimit() override { return FMaxEditLength; }
    // A character typed to start an edit passes the text editor's filter of the cell's kind.
    bool CanEditAcceptKey(QChar Key) override;

private:
    TExInplaceEdit* FInplaceEdit = nullptr;
    TGridCheckBox* FEditCheck = nullptr;
    TGridButton* FGridButton = nullptr;
    TGridSpin* FSpinEdit = nullptr;
    QString FNewCellText;
    bool FLButFlg = false, FNoAutoAdvance = false;
    QPoint FLButPos;
    unsigned FVAlignFlag = 0;
    QList<QPointer<QObject>> FComboObjects;
    void createEditorControls();
    // The spin, check-box and button rows of the start and end of an edit; the callers read their own
    // watch after them, as for the roads above.
    bool startControlEdit(int ACol, int ARow);
    bool endControlEdit(int ARealCol, int ARow);
    void placeControl(QWidget* Editor, int ACol, int ARow);

public:
    // ---- footer, listeners, combo list and removal notices (ExGridFooter.cpp) ----
    // The footer row's values, for one real column or all (-1); only while a shown footer keeps
    // the fixed last row and calculates.
    // False when a handler the sums or the custom value reached freed the grid: the caller then
    // touches nothing of it.
    [[nodiscard]] virtual bool CalcFooter(int ACol);
    [[nodiscard]] virtual bool CalcFooterCells(int ACol);
    // Repaints the footer strip and the footer row.
    void UpdateFooter();
    // One selection listener; unregistering drops whichever is registered.
    void RegisterSelListener(ITExStringGridSelect* Listener) {
        FISelect = Listener;
        FISelectAlive = Listener ? Listener->LifeToken() : std::weak_ptr<const void>();
    }
    void UnRegisterSelListener(ITExStringGridSelect*) { RegisterSelListener(nullptr); }
    // Nil once the listener is gone, unregistered or not.
    ITExStringGridSelect* SelListener() const { return FISelectAlive.expired() ? nullptr : FISelect; }
    // Tells the listener of a newly selected cell; the selection hook calls it.
    void NotifySelListener(int ACol, int ARow);
    void RegisterNotifier(TGridChangeNotifier* Notifier);
    void UnRegisterNotifier(TGridChangeNotifier* Notifier);
    int NotifierCount() const { return int(FNotifierList.size()); }
    // Changed cells (real columns, shown rows): OnCellsChanged, each notifier, then the footer.
    virtual void CellsChanged(const plat::TGridRect& R);
    // After a fill or a load: the footer follows the new cells.
    virtual void CellsLoaded() { (void)CalcFooter(-1); }  // the load's last step
    // The items of the combo editor.
    void ClearComboString();
    void AddComboString(const QString& S);
    void AddComboStringObject(const QString& S, QObject* AObject);
    bool RemoveComboString(const QString& S);
    bool SetComboSelectionString(const QString& S);
    void SetComboSelection(int Idx) { FComboIdx = Idx; }
    int ComboIdx() const { return FComboIdx; }
    int GetComboCount() const;
    // The object kept with an item; nullptr when none.
    QObject* ComboObject(int Index) const;
    // Fill the combo list for the cell through OnGetEditorProp, then write or look up an item.
    // A handler that frees the grid ends either: nothing is written, and the index read is -1.
    void SetComboIndex(int ACol, int ARow, int Idx);
    int GetComboIndex(int ACol, int ARow);
    bool QueryPasswordCell(int ACol, int ARow);
    // A component the grid refers to went away: the references to it are cleared.
    void HandleNotification(QObject* AComponent);
    void IncRowCount() { SetRowCount(RowCount() + 1); }
    void HiddenLastRowChanged() override;
    bool UsesVCLStyles() const override { return FUseVCLStyles; }
    void UpdateXYOffset(int X, int Y) { FXYOffset = QPoint(X, Y); }
    void SetShowModified(const TShowModified& Value);
    void SetBalloon(const TBalloonSettings& Value);
    void SetProgressAppearance(const TGridProgressAppearance& Value);
    void SetDragScrollOptions(const TDragScrollOptions& Value);
    void SetSortSettings(const TSortSettings& Value);
    void SetBackGround(const TBackGround& Value);

private:
    // Watches a referenced component so its going clears the reference.
    void watchComponent(QObject* AComponent);
    ITExStringGridSelect* FISelect = nullptr;
    std::weak_ptr<const void> FISelectAlive;
    std::vector<QPointer<TGridChangeNotifier>> FNotifierList;
    bool FUseVCLStyles = false;

public:
    // ---- virtual operations the other parts of the grid fill ----
    virtual void ClickSort(int ACol);
    // How long the last sort a header click ran took, in milliseconds.
    int SortTime() const { return FSortTime; }
    virtual void EditStartedByF2() {}
    virtual void RecalcFooterColumn(int ACol) { (void)CalcFooter(ACol); }  // the setting's last step
    virtual void ColumnHeadersChanged() {}
    virtual void NavigationChanged() {}
    virtual void MouseActionsChanged() {}
    // After a wheel notch moved or scrolled the grid by Delta rows; Handled false stops the events.
    virtual void MouseWheelScrolled(int Delta, bool& Handled) {
        (void)Delta;
        (void)Handled;
    }
    virtual bool IsDesignTime() const { return false; }
    // ---- sorting (ExGridSort.cpp): display rows, real columns (hidden ones included) ----
    // The normal rows by SortSettings.Column in SortSettings.Direction.
    virtual void QSort();
    // The normal rows by the index list; EExGridError before any change when the list is empty.
    virtual void QSortIndexed();
    // The child rows of each expanded node of the deepest node level, plain or by the index list.
    virtual void QSortGroup();
    virtual void QSortGroupIndexed();
    // Rows Left .. Right, without the frame of the whole-grid sorts.
    void QuickSort(int Col, int Left, int Right);
    void QuickSortIndexed(int Left, int Right);
    // The rows back in the order the cross-reference remembers; raises EExGridError when rows were
    // hidden, inserted or removed since the sort (the order cannot be restored).
    virtual void QUnSort();
    void Sort(int Column, TSortDirection Direction);
    // Nothing on a grid of one row.
    void SortByColumn(int Col);
    // Compares two rows from Col rightwards and exchanges them when they are out of order.
    bool SortLine(int Col, int ARow1, int ARow2);
    void InitSortXRef();
    // The position before any sort of the row now at ARow, as a real row.
    int SortedRowIndex(int ARow);
    // The present position of the row that stood at ARow before any sort.
    int UnSortedRowIndex(int ARow);
    QString UnSortedCells(int ACol, int ARow);
    void SetUnSortedCells(int ACol, int ARow, const QString& Value);
    const TIntList& SortRowXRef() const { return *FSortRowXRef; }
    // The cell comparisons and the row exchanges the sorts made, never reset by them.
    int64_t Compares() const { return FCompares; }
    void SetCompares(int64_t Value) { FCompares = Value; }
    int64_t Swaps() const { return FSortSwaps; }
    void SetSwaps(int64_t Value) { FSortSwaps = Value; }
    // How deep the last sort's partitions nested (the smaller part recursed into, the larger
    // looped on); the proof that no input drives the sort deep.
    int SortDepth() const { return FSortDepth; }

private:
    // Whether the rows of a sort move swap by swap (someone watches them) or once at the end.
    bool sortMovesRowByRow() const;
    // Puts the sorted places of rows First .. on into the store: records, heights, marks.
    // False when a handler freed the grid (then none of it is touched again).
    [[nodiscard]] bool applySortOrder(int First, const TGridSorter& S);
    // Sorts the ranges (display rows) with keys read over rows First .. Last; false when a handler
    // freed the grid.
    [[nodiscard]] bool runSort(int First, int Last, const std::function<void(TGridSorter&)>& Setup,
                 const std::vector<std::pair<int, int>>& Ranges);
    std::function<void(TGridSorter&)> plainSetup(int Col);
    std::function<void(TGridSorter&)> indexedSetup();
    void checkSortIndexes() const;
    void wholeGridSort(bool Indexed, bool Groups);

public:
    virtual void SaveColPositions();
    virtual void LoadColPositions();

    // ---- column grid support, scaling, auto-sizing ----
    // The drop-down list of the editor that opens next; a column grid loads it from the cell's
    // column item when the editor is asked for, before OnGetEditorType may refill it.
    const QStringList& ComboList() const { return FComboList; }
    // Asks the cell's editor, then answers the list.
    QStringList GetComboItems(int ACol, int ARow);
    // Widths, heights and the fonts by M / D; nothing calls it here, Qt scales by itself.
    virtual void ChangeScale(int M, int D) { HandleChangeScale(M, D); }
    void HandleChangeScale(int M, int D);
    // The string grid's own mouse-down handling, which descendants extend.
    void HandleMouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
        TExStringGrid::MouseDown(Button, Shift, X, Y);
    }
    void HandleMouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
        TExStringGrid::MouseUp(Button, Shift, X, Y);
    }
    // The string grid's own answer whether a cell may become current.
    bool HandleSelectCell(int ACol, int ARow) { return TExStringGrid::SelectCell(ACol, ARow); }
    // Every normal column (with DoFixedCols the fixed ones too) to its widest content plus Padding.
    void AutoSizeColumns(bool DoFixedCols, int Padding);

    // ---- check boxes and radio buttons: real column; display row unless said ----
    // "Invalid cell" (std::invalid_argument) outside the grid counting hidden columns and rows.
    void AddCheckBox(int ACol, int ARow, bool State, bool Data);
    void AddCheckBox(int ACol, int ARow, TCheckBoxState State);
    void RemoveCheckBox(int ACol, int ARow);
    void AddCheckBoxColumn(int ACol, bool DefaultState, bool DataCheckBox);
    void AddTriStateCheckBoxColumn(int ACol, TCheckBoxState State);
    void RemoveCheckBoxColumn(int ACol);
    bool HasCheckBox(int ACol, int ARow);
    bool HasDataCheckBox(int ACol, int ARow);
    bool IsCheckOrButtonCell(int ACol, int ARow);
    bool IsDataGraphicCell(int ACol, int ARow);
    // ARow is a real row: the box and the text of that row, hidden or not.
    bool GetCheckBoxState(int ACol, int ARow, bool& State);
    bool GetCheckBoxState(int ACol, int ARow, TCheckBoxState& State);
    // No event; ARow a real row.
    bool SetCheckBoxState(int ACol, int ARow, bool State);
    bool SetCheckBoxState(int ACol, int ARow, TCheckBoxState State);
    bool IsChecked(int ACol, int ARow);
    bool ToggleCheckBox(int ACol, int ARow) { return ToggleCellCheck(ACol, ARow, false); }
    virtual bool ToggleCellCheck(int ACol, int ARow, bool FromMouse);
    // Sets a box and reports a change through CheckBoxChange.
    bool SetCellChecked(int ACol, int ARow, bool State);
    void CheckAll(int ACol);
    void UnCheckAll(int ACol);
    // Whether a click at client XPos, YPos hits the box (anywhere in the cell without
    // PreciseCheckBoxCheck).
    bool IsInCheckBox(int ACol, int ARow, int XPos, int YPos);
    static TCheckBoxState BoolToCheckBoxState(bool bChecked) { return bChecked ? cbChecked : cbUnchecked; }
    void AddRadioButton(int ACol, int ARow, bool State);
    bool RemoveRadioButton(int ACol, int ARow);
    bool HasRadioButton(int ACol, int ARow);
    bool IsRadioButtonChecked(int ACol, int ARow);
    bool SetRadioButtonState(int ACol, int ARow, bool State);
    void AddRadioButtonColumn(int ACol);
    void RemoveRadioButtonColumn(int ACol);
    void SetRadioButtonColumnIndex(int ACol, int Index);
    int GetRadioButtonColumnIndex(int ACol);
    virtual bool ClickRadioButton(int ACol, int ARow, bool FromMouse);
    // A radio group over a copy of the options; DirRadio other than 0 puts them side by side.
    void AddRadio(int ACol, int ARow, int DirRadio, int IdxRadio, const QStringList& sl);
    // A radio group with an empty option list the graphic owns, for the caller to fill.
    QStringList* CreateRadio(int ACol, int ARow, int DirRadio, int IdxRadio);
    bool GetRadioIdx(int ACol, int ARow, int& IdxRadio);
    bool SetRadioIdx(int ACol, int ARow, int IdxRadio);
    QStringList* GetRadioStrings(int ACol, int ARow);
    bool IsRadio(int ACol, int ARow);
    // Picks the option of the radio group at (ACol, ARow) under the offset inside the cell.
    // False when a handler the click reached freed the grid.
    bool ClickRadioGroup(int ACol, int ARow, int XOffset, int YOffset);
    // Opens the fixed-cell edit (or combo) over the header or fixed-column cell.
    void StartFixedCellEdit(int ACol, int ARow);
    bool RemoveRadio(int ACol, int ARow);
    // Space on a radio group: the next option; false, with nothing changed, for a cell that is no
    // radio group or may not be edited.
    bool CycleCellRadio(TExStringGrid* Grid, int ACol, int ARow, bool FromMouse);
    // False when the handler freed the grid.
    virtual bool CheckBoxChange(int ACol, int ARow, bool State);
    virtual bool RatingChange(int ACol, int ARow, double& NewRate);
    TCheckBoxClickEvent OnCheckBoxChange;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, double& NewRate, bool& Allow)> OnRatingChange;

    // ---- layout persistence ----
    // "N#widths#order#visibility"; reading checks the whole string first and changes nothing when
    // any part does not fit the grid.
    QString ColumnStatesToString();
    void StringToColumnStates(const QString& Value);
    // Widths ("Col" + i) and order ("Pos" + i) in the INI file or per-user store ColumnSize names.
    void SaveColSizes();
    void LoadColSizes();
    // Colours, fonts and styles in a key=value file; "Cannot Create " / "Cannot open file " + name.
    void SaveVisualProps(const QString& FileName);
    void LoadVisualProps(const QString& FileName);
    void SavePrintSettings(const QString& Key, const QString& Section);
    void LoadPrintSettings(const QString& Key, const QString& Section);

    // ---- office and database exchange ----
    // No office application and no ADO exist here: each operation reads or writes the file itself,
    // with the same names, arguments, messages and results. Workbooks are ".xlsx"/".xlsm" (read and
    // written) and legacy ".xls" (read only); any other name to write raises "Excel OLE server not
    // found" before anything is written, and a document other than ".docx" "Word OLE server not
    // found". A file that cannot be made or saved raises EExGridError with the file error.
    // No workbook is ever open, so SaveToXLS always makes a new one (CreateNewSheet changes nothing).
    void SaveToXLS(const QString& Filename, bool CreateNewSheet = true);
    // The workbook Filename with the sheet replaced or added, its other parts unchanged; else new.
    void SaveToXLSSheet(const QString& Filename, const QString& SheetName);
    void LoadFromXLS(const QString& Filename);
    void LoadFromXLSSheet(const QString& Filename, const QString& SheetName);
    std::unique_ptr<QStringList> GetXLSSheets(const QString& FileName);
    // Always a new document (CreateNewDocument changes nothing).
    void SaveToDOC(const QString& Filename, bool CreateNewDocument = true);
    void AppendToDoc(const QString& Filename, const QString& Bookmark);
    // An SQLite database file through Qt's SQLite driver, any other file through the ODBC driver
    // with the Access connection string; driver errors raise EExGridError with the driver's text.
    void LoadFromMDBSQL(const QString& Filename, const QString& SQL);
    void LoadFromMDBTable(const QString& Filename, const QString& Table);

    // ---- in-place editing: editor start and end, cell change, advance and keys ----
    // Column arguments are display columns unless called real; rows are display rows.
    bool EditMode() const { return FEditMode; }
    TEditorType EditControl() const { return FEditControl; }
    // The special editor control now shown; nullptr for the default editor.
    QWidget* EditCtrl() const { return FEditCtrl; }
    bool Editing() const { return FEditing; }
    bool LastValidation() const { return FLastValidation; }
    // The text of the cell before the edit began; Esc puts it back.
    const QString& CellCache() const { return FCellCache; }
    // The combo editor of both combo kinds: made on first use, a child of the cells, hidden until used.
    TGridCombo* EditCombo();
    // The same without making it: null while no cell has needed it.
    TGridCombo* EditCombo() const { return FEditCombo; }
    // Editing allowed at all and CheckCellEditable (ACol real).
    bool IsEditable(int ACol, int ARow);
    // The can-edit query of the merge base cell, which must not be fixed.
    bool CheckCellEditable(int ACol, int ARow);
    // The same questions for the grid's own steps: they reach the program's handlers (OnCanEditCell,
    // OnIsFixedCell), which may free the grid, so each answers whether it still stands; what was
    // asked comes back in the last argument.
    [[nodiscard]] bool askEditable(int ACol, int ARow, bool& Editable);
    [[nodiscard]] bool askCellEditable(int ACol, int ARow, bool& Editable);
    [[nodiscard]] bool askCanEdit(int ACol, int ARow, bool& CanEdit);
    // Footer rows and right fixed columns are fixed, else the fixed-cell query.
    bool IsFixed(int ACol, int ARow) const override;
    // IsFixed for the grid's own steps: the fixed-cell query may free the grid.
    [[nodiscard]] bool askFixed(int ACol, int ARow, bool& Fixed);
    // False when a handler asked while the editor was filled freed the grid.
    bool StartSpecialEdit(int ACol, int ARow);
    // False when a handler reached while the editor closed (its exit, the value's write, the
    // editing-done notice) freed the grid: the caller touches nothing of it again.
    [[nodiscard]] bool EndSpecialEdit(int ACol, int ARow);
    // The same for the edit of a real column's cell, which may be where no shown column is now.
    [[nodiscard]] bool endSpecialEditAt(int ARealCol, int ARow);
    [[nodiscard]] bool HideCellEdit() { return EndSpecialEdit(Col(), Row()); }
    // F2 through the key handling.
    void ShowCellEdit();
    bool WantsTabInEditor() const;
    virtual void SetEditTextReal(int ACol, int ARow, const QString& Value);
    virtual void RestoreCellCache();
    // False when the handler freed the grid: the caller then touches nothing of it.
    [[nodiscard]] virtual bool GetEditorProp(int ACol, int ARow, TEditLink* AEditLink);
    // The link that edits the edCustom cells; a column grid puts its column's link here before an
    // edit. A link that is destroyed reads as none.
    TEditLink* EditLink() const;
    void SetEditLink(TEditLink* Value);
    virtual void DisableEditing();
    virtual void CellChanging(int NewCol, int NewRow, bool& Allow);
    // The move after Enter; with AdvanceSkipReadOnlyCells it stops after one pass over the grid.
    // False when a handler it reached freed the grid (nothing of it is touched again).
    [[nodiscard]] bool AdvanceAfterEdit(int ACol, int ARow, bool GoOnEditing, bool Recursing, bool Forward, bool AutoEdit,
                          bool Force);
    void FocusNextCellControl(int ACol, int ARow, const QString& ID);
    // Edits one form control of an HTML cell at its rectangle (ACol display).
    void StartCellControlEdit(int ACol, int ARow, const QString& ID, const QString& Type, const QString& Value,
                              const plat::TRect& R);
    // The editing entry points of the other half of the grid, in their least form.
    void ShowInplaceEdit();
    // Both false when a handler reached on the way (the editor's exit, the editing-done notice, the
    // moves after the edit) freed the grid.
    [[nodiscard]] bool HideInplaceEdit();
    [[nodiscard]] bool DoneInplaceEdit(uint16_t Key, plat::TShiftState Shift);
    // OnEditingDone now, OnEditCellDone when the posted notice arrives (ACol real); false when the
    // editing-done handler freed the grid.
    [[nodiscard]] bool PostEditDone(int ACol, int ARow);
    // True at once unless an edit waits for it (or while one runs). A refused value puts the old
    // text (or the handler's) back, reopens the editor on the edited cell and shows the refusal tip.
    // An exception from the checker or a handler reaches the caller after the snapshot is taken again.
    bool ValidateCell(const QString& NewValue);
    // The same for the wide text, without checker, undo entry, tip or base-cell write; the footer
    // column is recalculated before the handler asks, whatever it answers.
    bool ValidateCellWide(const QString& NewValue);
    // The snapshot every edit is compared against (ACol display).
    // False when the cell's display-text handler, asked for the text as shown, freed the grid.
    [[nodiscard]] virtual bool RememberOldCell(int ACol, int ARow);
    // An open text editor nothing was typed into takes its cell's text again after code wrote it.
    // False when the editor's fill freed the grid.
    [[nodiscard]] bool reloadUntypedEditor();
    const QString& OldCellTextWide() const { return FOldCellTextWide; }
    int OldCol() const { return FOldCol; }
    int OldRow() const { return FOldRow; }
    // The refusal tip; nullptr until the first refusal that has a title or text to show.
    TEditBalloonTip* InvalidEntryBalloon() const;
    // Set once the first text editor opened; from then on what is typed reaches the cell at once.
    bool ShowEditProcess() const { return FShowEditProcess; }
    // The grid receives the focus under Navigation.AlwaysEdit: the editor opens on the current cell
    // when it may; true when it did.
    bool AlwaysEditOnFocus();
    // The raw stored text of the current cell's merge base cell (no display hooks); GetCurrentCellText
    // reads the same cell through them.
    QString CurrentCell() const;
    QString GetCurrentCellText() const;
    void SetCurrentCell(const QString& Value);
    void SetCurrentCellText(const QString& Text);
    QString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString& Value) override;
    // The Tab advance (Shift+Tab backward) that the grid and its editors share: the next tab stop
    // in the walk order, past merged blocks, rows appended or the grid left at its end. False only
    // when the Tab went on to the window's next control.
    bool AdvanceOnTab(bool Backward);
    // One empty row at the end, before a shown floating footer's row.
    void AddRow();
    // The first normal row whose lookup-column text (tags stripped), cut to Text's length and
    // upper-cased, equals Text (given upper-cased); -1 when none. The lookup column: the first index
    // column or the sort column while sort indicators show, else the first normal column the user
    // sees (read at its real column).
    int Search(const QString& Text);

    // ---- search and replace (ExGridSearch.cpp) ----
    // The cell found from StartCell ((-1, -1): a new search whose first cell is examined; else the
    // search goes on after it), or (-1, -1). Columns are display indexes unless
    // fnIncludeHiddenColumns, rows display indexes unless fnIncludeHiddenRows.
    QPoint Find(QPoint StartCell, const QString& S, TFindParams FindParams);
    // The same over the cells' decoded wide texts.
    QPoint FindWide(QPoint StartCell, const QString& S, TFindParams FindParams);
    QPoint FindFirst(const QString& S, TFindParams FindParams);
    // Goes on from SearchCell with the last search's text and flags.
    QPoint FindNext();
    // Every occurrence of OrigStr in the stored text of each cell Find reaches becomes NewStr (case
    // ignored unless fnMatchCase); the number of cells found. Ends at the first cell met twice.
    int Replace(const QString& OrigStr, const QString& NewStr, TFindParams FindParams);
    QPoint SearchCell() const { return FSearchCell; }
    void SetSearchCell(QPoint Value) { FSearchCell = Value; }
    const QString& SearchCache() const { return FSearchCache; }
    const QString& SearchCacheWide() const { return FSearchCacheWide; }
    TFindParams FindParams() const { return FFindParams; }
    // The search footer's answers: its text changed, find next and previous, the highlight button
    // and the close button.
    void SearchEditChange();
    void SearchForward();
    void SearchBackward();
    void SearchHighlight();
    void SearchExit();
    const QString& SearchInc() const { return FSearchInc; }
    plat::TTimer* GridTimerObject() const { return FGridTimer; }

    std::function<void(QObject* Sender, int32_t OldRow, int32_t NewRow, bool& Allow)> OnRowChanging;
    std::function<void(QObject* Sender, int32_t OldCol, int32_t NewCol, bool& Allow)> OnColChanging;
    std::function<void(QObject* Sender, int32_t OldRow, int32_t OldCol, int32_t NewRow, int32_t NewCol, bool& Allow)>
        OnCellChanging;
    std::function<void(QObject* Sender, int32_t OldRow, int32_t OldCol, int32_t& NewRow, int32_t& NewCol, bool& Allow)>
        OnAutoAdvance;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t AItemIndex, const QString& ASelection,
                       QObject* AObject)>
        OnComboObjectChange;
    TCellValidateEvent OnCellValidateWide;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, TEditLink* AEditLink)> OnGetEditorProp;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, TEditLink* AEditLink)> OnGetEditorPropInt;
    // Check, radio and node cells by click and Space (ACol real).
    virtual void CheckBoxClick(int ACol, int ARow, bool State);
    virtual void PrintGetPageNum(int PageNum, int PageColNum, QString& PageNumString);
    // The cell whose scroll bar moved, with that bar's position and range.
    virtual void ScrollCell();
    // False when the handler freed the grid; Can tells whether the column shows its button.
    [[nodiscard]] virtual bool CanShowFixedDropDown(int ACol, bool& Can);
    // The move's helpers show and go; false when the handler freed the grid.
    [[nodiscard]] virtual bool StartBlockFocus();
    [[nodiscard]] virtual bool EndBlockFocus();
    std::function<void(QObject* Sender, int32_t PageNum, int32_t PageColNum, QString& PageNumString)>
        OnPrintGetPageNum;
    std::function<void(QObject* Sender, int32_t ACol, bool& CanShow)> OnCanShowFixedDropDown;
    plat::TNotifyEvent FOnStartBlockFocus, FOnEndBlockFocus;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t AIdx)> OnRadioClick;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow)> OnRadioButtonClick;
    std::function<void(QObject* Sender, int32_t ARow, int32_t ARowReal, bool& Allow)> OnBeforeExpandNode,
        OnBeforeContractNode;
    std::function<void(QObject* Sender, int32_t ARow, int32_t ARowReal)> OnExpandNode, OnContractNode;

protected:
    // Decides whether the default editor shows; starts a special editor instead when the kind needs one.
    bool CanEditShow() override;
    bool SelectCell(int ACol, int ARow) override;
    // Rows or columns are about to change under an open edit: an edit whose cell the change takes
    // ends as on a focus loss; any other closes and opens again on its record after the change. A
    // form control's edit ends, its value into its own cell. False when a handler of the edit's end
    // freed the grid.
    [[nodiscard]] bool StructureChanging() override;
    // An open form control's edit follows its cell as the grid scrolls and its sizes change; one
    // whose cell left the screen ends, its value into the cell. False when the end's handlers freed
    // the grid. (A change of the rows or columns ends it before, in StructureChanging.)
    [[nodiscard]] bool PlaceOwnEditors() override;
    // The click's event, then the snapshot of the current cell.
    void Click() override;
    // The grid's key-down step (the keys before the base grid's): the editors' keys first, then
    // the key table of the grid, which ends with HandleKeyDown.
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void DoKeyPress(QChar& Key) override;
    // The characters typed on the cells: an edit started by typing, the keypad's decimal key.
    void CharTyped(QChar Key) override;
    // Key-up: the lookup text expires on moving keys; the selection notices and the disjunct cells.
    void KeyUp(uint16_t& Key, plat::TShiftState Shift) override;
    // The key-down hook under the key table: merged blocks, row moves by Ctrl, wrapping arrows,
    // disabled rows, the partner grid.
    virtual void HandleKeyDown(uint16_t& Key, plat::TShiftState Shift);
    // Makes a cell current as a left click two pixels inside it would, OnMouseDown and OnMouseUp quiet.
    void ClickCellAt(int ACol, int ARow);
    void DblClick() override;
    void TopLeftChanged() override;
    // Cells move on screen with a scroll unless a background picture or gradient, merged blocks,
    // the selection rectangle or the designer's helper paint across them.
    bool CanScrollPixels() const override;
    plat::TInplaceEdit* CreateEditor() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseMove(plat::TShiftState Shift, int X, int Y) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static bool isTextKind(TEditorType Kind);
    // A click (ACol display) on a check box, radio button or node glyph; true when it acted.
    bool cellClick(int ACol, int ARow, int X, int Y);
    bool defaultEditorOpen() const;
    int firstNavigableCol() const;
    [[nodiscard]] bool comboRoad(int ACol, int ARow, bool List);
    // The cell a special editor is being filled for, followed through what the handlers asked on
    // the way (property, edit text, colours) may change under it: rows and columns that move, come
    // or go, the current cell, an end of the edit.
    struct SpecialEditStart {
        int Col, Row, RealCol, CurCol, CurRow, Rows, Cols;
        std::vector<int> TrackedRow;
        bool Ended = false;
    };
    SpecialEditStart* FEditStart = nullptr;
    // True while a special editor is being filled for a cell that a handler took from under it.
    bool editCellGone() const;
    // The editor properties asked while a special editor is filled (ARealCol real): true when the
    // start goes on, false when the handler freed the grid or took the cell the editor is filled
    // for; the start then stops and touches nothing of the grid.
    [[nodiscard]] bool editorPropKeepsStart(int ARealCol, int ARow);
    // The special editor goes without writing or reporting anything.
    void putAwaySpecialEdit();
    // Runs a handler while following a cell (real column, display row) through the rows and
    // columns it moves, adds or removes; false when the cell went.
    bool followingCell(int& ARealCol, int& ARow, const std::function<void()>& Handler);
    // The edCustom road through the editor link, and its end (ExEditLink.cpp).
    [[nodiscard]] bool linkRoad(int ACol, int ARow);
    [[nodiscard]] bool endLinkEdit(int ARealCol, int ARow);  // false when the cell's write freed the grid
    // A link on its way out: an edit it has open ends without it.
    void linkGone(TEditLink* Link);
    // A key that comes up to the cells from the link control under the grid's filter: taken, unused.
    bool linkKeyLeft(QObject* Watched, QEvent* Event);
    // A link control under the grid's key filter keeps Tab with goTabs.
    bool focusNextPrevChild(bool next) override;
    void comboChanged();
    void comboClosed();
    // False when the edit it ended (a cell scrolled out of view) freed the grid.
    [[nodiscard]] bool placeSpecialEditor();
    // Esc: the editors close without writing. False when the hiding's handlers freed the grid.
    [[nodiscard]] bool cancelEditors();
    void defaultEditorHidden();
    // A change in an open editor reaches the cell at once, by the editor kind in use.
    void liveEditChanged();
    friend class TGridEditBtn;  // tells its changes there
    // The refused road of both validations: the text back in the cell, the cursor back on it and
    // the editor open again. False when a handler the editor's closing or opening reached freed the grid.
    [[nodiscard]] bool refuseEdit(int ACol, int ARow, const QString& Value, bool Replaced, bool EarlyClear);
    void showRefusalTip();
    // The snapshot again and the guard off: the last step of a validation, also when it raised.
    void endValidation();
    bool editorKey(QObject* Watched, QEvent* Event);
    // The end of a special editor the focus left for another control, once Qt's focus change is
    // over: the value taken down then goes into the edited record, now at ARow (-1: it went).
    void endLeftEdit(int ARealCol, int ARow, const TTakenValue& Taken);
    // The default editor's text validated before a key takes it anywhere (the least form of its commit).
    bool commitDefaultEditor();
    bool endEditForPress();
    // One step of the advance; false when the cell stays.
    bool advanceStep(int& ACol, int& ARow, bool Forward);
    void searchTick();
    // The key table (ExGridKeys.cpp); each step answers whether it ended the key.
    void keyTable(uint16_t& Key, plat::TShiftState Shift);
    bool scrollOnlyKey(uint16_t Key);
    // These answer false when a handler freed the grid.
    [[nodiscard]] bool clickableCellKey(uint16_t Key);
    bool homeEndKey(uint16_t Key, plat::TShiftState Shift);
    bool skipFixedKey(uint16_t& Key, plat::TShiftState Shift);
    bool clipboardKey(uint16_t Key, plat::TShiftState Shift);
    [[nodiscard]] bool insertRowKey();
    [[nodiscard]] bool deleteRowKey();
    [[nodiscard]] bool selectAllKey();
    void disjunctKey(uint16_t Key, plat::TShiftState Shift);
    // One move of the Tab advance; false when the grid was left at its end.
    bool tabStep(bool Backward);
    // The cell snaps to its merge base.
    void snapCurrent();
    // Moves the current cell through the selection hook, the anchor with it.
    void moveCurrentTo(int ACol, int ARow);
    // A Tab handed on: the window's next control takes the focus once the key is over.
    void tabToNextControl(bool Backward);
    plat::TGridRect FMoveSelection{};
    plat::TGridCoord FLastKeyCell{-1, -1};
    bool FGridModified = false;
    bool FEditMode = false, FEditing = false, FSpecialEditor = false, FEditActive = false, FEntered = false;
    bool FBlockKill = false, FNoEditChange = false, FShowEditProcess = false, FValidating = false;
    bool FDroppingEdit = false;  // a special editor ends without writing its value
    // An edit a change of rows or columns closed, to go on with its record when the change is
    // over: the pinned record, and for the text editor what was typed and what it started from.
    struct TEditResume {
        plat::TGridStore::TRowPin Pin;
        bool Text = false;
        QString Typed, OldText, OldTextWide, Cache;
        int SelStart = 0, SelLength = 0;
        unsigned Serial = 0;  // the edit count when it closed: an edit opened since ends the resume
        bool Editing = false;  // whether its value was to be validated when the current cell leaves
    };
    std::optional<TEditResume> FResume;
    int FResumeCol = -1;  // its real column, followed through the column changes
    // Set by a change that knows whether it takes the edited cell (1) or leaves it (0), for the
    // StructureChanging it runs next.
    int8_t FEditCellGoes = -1;
    void changeTakesEditedCell(bool Goes) { FEditCellGoes = Goes ? 1 : 0; }
    // Ends the edit as a focus loss ends it, before a change that takes its cell; false when its
    // handlers freed the grid.
    [[nodiscard]] bool endEditForChange();
    // SetRowCount for the grid's own steps that go on afterwards: a lower count ends the edit of a
    // row it cuts, whose handlers may free the grid; false then.
    [[nodiscard]] bool changeRowCount(int Value);
    // SetColCount for the grid's own steps that go on afterwards: a lower count ends the edit of a
    // column it cuts, and the new count may scroll the grid; the handlers reached may free it: false
    // then.
    [[nodiscard]] bool changeColCount(int Value);
    // The grid's sizing steps for its own steps that go on afterwards: a new size may scroll the
    // grid, and the scroll handler (or a cell handler the measuring asks) may free it: false then.
    [[nodiscard]] bool changeDefaultRowHeight(int Value);
    [[nodiscard]] bool changeFixedRows(int Value);
    [[nodiscard]] bool changeFixedCols(int Value);
    [[nodiscard]] bool changeAllColWidths(int ACol, int Value);
    [[nodiscard]] bool autoSizeRow(int ARow, int Padding);
    [[nodiscard]] bool autoSizeCol(int ACol, int Padding);
    [[nodiscard]] bool rowHeightForLines(int ARow, int Lines, int Extra);
    // FittedAt: the column's display place once fitted, -1 when a handler hid or removed it.
    [[nodiscard]] bool calcColumnFitWidth(int ACol, bool GrowOnly, int* FittedAt);
    void resumeEdit();
    // The current cell goes at once to the cell of an edit a change closed, at that cell's new
    // place: keys typed before the edit opens again act on their own cell. False when a handler
    // reached freed the grid.
    [[nodiscard]] bool followResumedCell();
    // A key read while a closed edit waits to open again: the edit opens first and the key goes to
    // the editor that took the focus (Handled). False when a handler reached freed the grid.
    [[nodiscard]] bool resumeAheadOfKey(QKeyEvent* Key, bool& Handled);
    bool FDecidingEditor = false;  // the editor kind of the current cell is being asked
    // Counts the edits opened: a handler that runs while one edit ends may open the next.
    unsigned FEditSerial = 0;
    // The edit-done notices on their way, and their rows and real columns followed through the
    // row and column changes until they arrive (-1: it went).
    std::vector<unsigned> FDoneIds;
    std::vector<int> FDoneRows, FDoneCols;
    unsigned FDoneId = 0;
    // The cell of an arriving notice where it now stands, and the notice off the list.
    void takeDoneCell(unsigned Id, int& Col, int& Row);
    bool FForceSel = false, FDisableChange = false, FInClick = false, FSimClick = false;
    // The Enter whose key-down opened the editor (range select and edit): its character is that
    // key's too and must not close the editor again.
    bool FEnterOpenedEditor = false;
    // A double click on a drop-down cell: its list opens when the button comes up.
    bool FListOnRelease = false;
    TEditorType FEditControl = edNormal;
    QWidget* FEditCtrl = nullptr;
    TGridCombo* FEditCombo = nullptr;
    QPointer<TEditLink> FEditLink;
    // The link of the edit that is open: the column asked about last may have put another one
    // into FEditLink meanwhile.
    QPointer<TEditLink> FLinkInEdit;
    // The link control the grid's key filter sits on.
    QPointer<QWidget> FGridControlWndProc;
    QChar FStartEditChar;
    QString FCellCache, FEditText, FOldCellText, FOldCellTextWide, FSearchInc;
    // The last search: its flags, text (upper-cased unless fnMatchCase) and found cell.
    TFindParams FFindParams;
    QString FSearchCache, FSearchCacheWide;
    QPoint FSearchCell{-1, -1};
    QPoint findCore(QPoint StartCell, const QString& S, TFindParams FindParams, bool Wide);
    // The flags of the footer's searches, from its settings and controls.
    TFindParams footerParams(TFindParams Base, bool WithFixedHiddenDirection) const;
    void footerHighlight(bool On, const QString& Text);
    void footerStep(bool Backward);
    // The search footer's text box turns red for a text not found; the width nudge repaints it.
    void footerEditColor(TColor Color);
    // The hidden rows' items sorted by real row, rebuilt after changes of the hidden rows.
    const std::vector<std::pair<int, const TGridItem*>>& hiddenItems() const;
    // The last search's compiled text, kept for the next search with the same text and flags.
    std::unique_ptr<gridfind::CellMatcher> FMatcher;
    int FFindDepth = 0;
    QString FMatcherText;
    TFindParams FMatcherParams;
    mutable std::vector<std::pair<int, const TGridItem*>> FHiddenItemIndex;
    mutable bool FHiddenItemIndexValid = false;
    // Counts the rebuilds of that index: a walk holding it in hand sees it was made anew.
    mutable uint64_t FHiddenItemStamp = 0;
    // The text editor opened by the show step for this edit; its hide ends the edit.
    bool FTextEditOpen = false;
    QPointer<TEditBalloonTip> FInvalidEntryBalloon;
    int FOldCol = -1, FOldRow = -1, FAECol = -1, FAERow = -1, FSearchTics = 0;
    // The edited cell's real column, followed through the column changes until its validation
    // (-2: the column went), so that a validation that waits for the current cell to leave stores
    // into that column and no other.
    int FOldRealCol = -1;
    int editedRealCol() const;
    // Where a real column is shown now (-1: hidden or gone).
    int shownColumn(int ARealCol) const;
    // The text the edited cell holds now, where its record and column went.
    QString editedCellText() const;
    bool FOldModified = false;

public:

    // ---- events ----
    TOnResizeEvent OnResize;
    plat::TNotifyEvent OnPainted;
    // cell queries
    TGridColorEvent OnGetCellColor, OnGetCellPrintColor;
    TGridBorderEvent OnGetCellBorder, OnGetCellPrintBorder;
    TGridBorderPropEvent OnGetCellBorderProp;
    TGridGradientEvent OnGetCellGradient;
    TGridAlignEvent OnGetAlignment;
    TGridFormatEvent OnGetFormat;
    TFloatFormatEvent OnGetFloatFormat;
    TGridHintEvent OnGridHint;
    TGetEditorTypeEvent OnGetEditorType;
    TCanEditCellEvent OnCanEditCell;
    // clicks and cursor movement
    TClickCellEvent OnClickCell, OnRightClickCell;
    TDblClickCellEvent OnDblClickCell;
    TCanEditCellEvent OnCanClickCell;
    std::function<void(QObject* Sender, int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)>
        OnSelectionChanged;
    // A drag of the selection's resize handle ended: the selection before and after it; the copied
    // cells are pasted into the new selection between the two.
    std::function<void(QObject* Sender, plat::TGridRect OrigSelection, plat::TGridRect NewSelection)>
        OnSelectionResize, OnSelectionResized;
    TScrollHintEvent OnScrollHint;
    TDragScrollEvent OnDragScroll;
    TScrollCellEvent OnScrollCell;
    // editing and editors
    plat::TNotifyEvent OnEditingDone;
    TEditCellDoneEvent OnEditCellDone;
    TCellValidateEvent OnCellValidate;
    TEllipsClickEvent OnEllipsClick;
    TButtonClickEvent OnButtonClick;
    TComboChangeEvent OnComboChange;
    TClickCellEvent OnComboCloseUp, OnComboDropDown, OnDatePickerCloseUp, OnDatePickerDropDown;
    TSpinClickEvent OnSpinClick;
    // check boxes, anchors, balloons
    TCheckBoxClickEvent OnCheckBoxClick;
    // A left release on a check-box cell with its state, on a radio group with its index (ACol real).
    TCheckBoxClickEvent OnCheckBoxMouseUp;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, int32_t AIdx)> OnRadioMouseUp;
    // A press on a hot fixed cell's drop-down button: the menu to pop up (may be replaced or
    // cleared) and whether the cell stays highlighted while it shows.
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, plat::TPopupMenu*& AMenu,
                       bool& KeepFixedCellHighlighted)>
        OnFixedDropDownClick;
    TAnchorClickEvent OnAnchorClick;
    TAnchorEvent OnAnchorEnter, OnAnchorExit;
    TAnchorHintEvent OnAnchorHint;
    TGridBalloonEvent OnCellBalloon;
    std::function<void(QObject* Sender, int32_t OldRow, int32_t NewRow)> OnRowChanged;
    std::function<void(QObject* Sender, int32_t ARow, bool AState, bool& Allow)> OnRowDisjunctSelect;
    std::function<void(QObject* Sender, int32_t ARow)> OnRowDisjunctSelected;
    // rows, columns and sizes
    TCanAddRowEvent OnCanAddRow;
    TAutoAddRowEvent OnAutoAddRow;
    TCanInsertRowEvent OnCanInsertRow;
    TAutoInsertRowEvent OnAutoInsertRow;
    TAutoInsertColEvent OnAutoInsertCol;
    TCanDeleteRowEvent OnCanDeleteRow;
    TAutoDeleteRowEvent OnAutoDeleteRow;
    plat::TNotifyEvent OnFilterDone;
    std::function<void(QObject* Sender, int32_t ACol, int32_t ARow, TGridFixedCellEditor& AEditor, QStringList& Values)>
        OnFixedEdit;
    TColumnSizeEvent OnColumnSize;
    TColumnSizingEvent OnColumnSizing;
    TEndColumnSizeEvent OnEndColumnSize;
    TUpdateColumnSizeEvent OnUpdateColumnSize;
    TRowSizeEvent OnRowSize;
    TRowSizingEvent OnRowSizing;
    TEndRowSizeEvent OnEndRowSize;
    TExpandClickEvent OnExpandClick;
    // sorting and filtering
    TClickSortEvent OnClickSort;
    TCanSortEvent OnCanSort;
    TCustomCompareEvent OnCustomCompare;
    TRawCompareEvent OnRawCompare;
    // search and footer
    TSearchEditChangeEvent OnSearchEditChange;
    plat::TNotifyEvent OnSearchFooterClose, OnCreatedFloatingFooter, OnCreatedSearchFooter;
    // Paints a footer cell (or the whole footer with fsCustomPaint) in place of the grid's drawing.
    std::function<void(QObject* Sender, int32_t AColumn, plat::TCanvas& Canvas, const plat::TRect& ARect)>
        OnPaintFooter;
    TCalcFooterEvent OnFooterCalc;
    // painting
    TCustomCellDrawEvent OnCustomCellDraw, OnCustomCellBkgDraw;
    // files, clipboard, printing
    TCellIOEvent OnSaveCell, OnLoadCell;
    TCellsChangedEvent OnCellsChanged;
    TClipboardEvent OnClipboardPaste, OnClipboardCopy, OnClipboardCut;
    TClipboardBeforePasteEvent OnClipboardBeforePasteCell;
    TClipboardAfterPasteEvent OnClipboardAfterPasteCell;
    // The same for cells in the wide-text form, with the decoded text.
    TClipboardBeforePasteEvent OnClipboardBeforePasteWideCell;
    TClipboardAfterPasteEvent OnClipboardAfterPasteWideCell;
    TPrintStartEvent OnPrintStart;

protected:
    // Runs at the first show and after each re-parenting.
    virtual void CreateWnd();
    // The 500 ms tick of the grid timer: the tick count, the lookup text's expiry, the focus that
    // follows the mouse, the blinking cells.
    virtual void GridTimer();
    // Nothing inside an update block; a grid that is no tab stop updates its proportional bar at
    // its first paint.
    void Paint() override;
    // The cell's text comes from its real column.
    void DrawCellContent(plat::TCanvas& Canvas, int ACol, int ARow, const plat::TRect& ARect,
                         plat::TGridDrawState AState) override;
    bool event(QEvent* e) override;
    // Links the first address and appends the group count.
    [[nodiscard]] bool DoGetDisplText(int ACol, int ARow, QString& Value) const override;
    void HScrollMessage(int ScrollCode, int Pos) override;
    void VScrollMessage(int ScrollCode, int Pos) override;
    void UpdateScrollPos() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
    void MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A numbered row's write may reach the text-size and footer handlers: false when one freed the grid.
    [[nodiscard]] bool numberNewRows(int OldCount);
    void dropHiddenBeyondEnd();
    // The end of the row numbers the mark lists may grow to.
    int markedRowsEnd() const;
    // Repaints the shown row of a row selection flag.
    void repaintMarkedRow(int ARow);
    // The mark lists below tell each change to whoever listens, which may free the grid: each
    // step answers whether the grid stands, and stops where it went.
    // The marks of the shown rows a lower count cut (from First on; CutStored: their stored rows).
    [[nodiscard]] bool dropCutRowMarks(int First, std::vector<int> CutStored);
    // The modified and disabled marks and the picked cells (all by shown row) follow their rows
    // when a block of Count rows from From now stands from To (the picked-row flags: moveRowFlags).
    // Runs with the lists' notices held (holdMarkNotices): it reaches no handler.
    void moveRowMarks(int From, int Count, int To);
    // The modified (bit 0) and disabled (bit 1) marks of the shown rows Rows (ascending).
    std::vector<uint8_t> rowMarks(const std::vector<int>& Rows) const;
    // The marks of shown rows going for good (Rows ascending, Reals their stored rows): the modified
    // and disabled marks and the picked cells, and with Flags the picked-row flags and list (by
    // stored row while they are kept so). The rows below move up. Runs with the lists' notices held
    // (holdMarkNotices): it reaches no handler.
    void dropGoneRowMarks(const std::vector<int>& Rows, const std::vector<int>& Reals, bool Flags);
    [[nodiscard]] bool putRowMarks(const std::vector<int>& Places, const std::vector<uint8_t>& Marks);
    // The marks of shown rows going out of sight (bit 2: the disjunct row flag while the flags are
    // kept by shown row; flags kept by stored row stand still) and their coming back at final
    // places (ascending), so that every flag stays on its record. The take runs with the lists'
    // notices held (holdMarkNotices): it reaches no handler.
    std::vector<uint8_t> takeHiddenRowMarks(const std::vector<int>& Rows);
    // Holds the change notices of the marks' lists (modified, disabled, picked cells, picked
    // rows): a step that moves rows and their marks in several steps tells them once it is whole.
    // End() tells what changed; false when its handlers freed the grid.
    [[nodiscard]] plat::TBracket holdMarkNotices();
    // Hides the shown rows Shown (ascending), of real rows Reals, kept under Idx: the open edit
    // ends first, and a handler there that reshaped the grid leaves every row shown. False when
    // nothing was hidden or a handler freed the grid.
    [[nodiscard]] bool hideShownRows(const std::vector<int>& Shown, const std::vector<int>& Reals,
                                     const std::vector<int>& Idx, bool Listed);
    [[nodiscard]] bool putHiddenRowMarks(const std::vector<int>& Places, const std::vector<uint8_t>& Marks);
    // A per-row mark list grown with zeros to Count entries, in one change.
    [[nodiscard]] static bool growMarks(const plat::TWatch& Alive, TIntList& Marks, int Count);
    // Entry ARow of a per-row mark list set, the list grown to it first.
    [[nodiscard]] bool setRowMark(TIntList& Marks, int ARow, int32_t Value);
    // Empties real columns First .. End - 1 in the store.
    void clearColumnsFrom(int First, int End);
    friend class TExColumnGrid;
    friend class TFooterPanel;
    friend class TGridPrinter;
    friend class TEditLink;
    friend class TGridSorter;
    QStringList FComboList;
    // The real columns of the move ColumnMoved reports; -1 outside one.
    int FMovedRealFrom = -1, FMovedRealTo = -1;
    TCellGraphic* graphicReal(int ACol, int ARealRow);
    void uncheckHiddenRadioButtons(int ACol);
    // Every cell's graphic, shown or hidden, real columns: Drop says (and may change what stays)
    // whether it goes. The whole-grid removals.
    void dropGraphics(const std::function<bool(int ACol, int ARow, TCellGraphic&)>& Drop);
    // A covered cell of a merged block hands the current cell to the block's base cell.
    void toBaseCell();
    // The selected-cell list's upkeep at a left release; false when OnSelectCell refused the cell.
    bool releaseSelectedCells(plat::TShiftState Shift, int X, int Y);
    // A double click on a header column border sizes that column to its content; false elsewhere.
    bool headerBorderAutoSize(plat::TGridCoord At, int X);
    void rightClick(plat::TGridCoord At, plat::TShiftState Shift);
    bool hasContextMenu() const;
    bool FDblClk = false;
    // The press's bookkeeping (see the accessors).
    bool FDoOnClick = false, FMouseKeepDown = false, FSpinUpClick = false, FSpinDnClick = false;
    bool FSelectionClick = false;
    int FMouseSelectStart = -1;
    QPoint FClickPos{-1, -1}, FClickPosD{0, 0}, FMoveOfs{0, 0};
    // Where a pushed form button was pressed, from its cell's top left: its look follows that point.
    QPoint FCtrlPress{-1, -1};
    void leftPressBookkeeping(plat::TGridCoord At, int X, int Y);
    // A fixed cell drawn sunken while pressed (FixedAsButtons); -1 when none.
    QPoint FPushedFixedCell{-1, -1};
    // A drag of the selection's resize handle runs, and the selection at its start.
    bool FMouseResize = false;
    plat::TGridRect FDropSelection{};
    // A press on the selection's resize handle; true when it took the press (or a handler freed the grid).
    [[nodiscard]] bool selectionResizePress(plat::TShiftState Shift, int X, int Y);
    void selectionResizeRelease();
    // A press well inside a cell of a direct-edit grid opens its editor at once.
    void directEditPress(plat::TGridCoord At, int X);
    // A press on a button or expand cell; true when it took the press.
    bool buttonPress(int ACol, int ARow, int X, int Y);
    // The release of a pushed cell button; true when the release was the button's.
    bool buttonRelease(int X, int Y);
    // A press on a hot fixed cell's drop-down button; true when it took the press (also when a
    // handler it asked freed the grid: nothing more is done with the press).
    bool fixedDropDownPress(plat::TGridCoord At, int X);
    bool hoverFixedCell(int ACol, int ARow) const;
    // OnCheckBoxMouseUp or OnRadioMouseUp for the cell under a left release.
    // False when a handler freed the grid.
    [[nodiscard]] bool controlMouseUp(int X, int Y);
    // The cell of the last left press, where a sort click must have started.
    plat::TGridCoord FSortPress{-1, -1};
    // The press fell on a row or column already flagged in a disjunct selection: the release unflags it.
    bool FDeselectState = false;
    // A plain press on a disjunct row or column selection.
    bool FMouseDown = false;
    // The header's node glyph last closed every node.
    bool FHeaderNodeContracted = false;
    // The normal cell a left press fell on while rows or columns are selected disjunctly; -1 otherwise.
    plat::TGridCoord FDisjunctPress{-1, -1};
    int FSortTime = 0;
    // False when a handler freed the grid.
    [[nodiscard]] bool headerSortClick(plat::TShiftState Shift, int X, int Y);
    // An anchor or form control of the pressed cell's text; true when the press was taken by it.
    bool anchorClick(int ACol, int ARow, int X, int Y, bool UserPress);
    // Set by the viewport's own press event, taken by the next MouseDown: presses the grid simulates
    // do not have it.
    bool FUserPress = false;
    // A press whose waiting notices (the enter step of a click that gave the grid the focus) were
    // told before it reached the grid: their handlers may have moved the rows or columns under the
    // pointer. The cell it fell on as the user saw it, followed from then (real column, row), its
    // rectangle then, and the press it belongs to; taken by the viewport's press.
    struct TPressAhead {
        bool Noted = false;
        bool Armed = false;  // the viewport's press is the one noted: MouseDown follows the cell
        quint64 Stamp = 0;
        QPointF Global;
        QPoint InCell{-1, -1};  // the point inside its cell; (-1, -1): on no cell
    };
    TPressAhead FPressAhead;
    std::vector<int> FPressAheadCol{-1}, FPressAheadRow{-1};
    void notePressAhead(const QMouseEvent& Press);
    // Where the press noted ahead now falls: X and Y moved with its cell; false when its cell went
    // or left the screen (the press acts on nothing).
    bool followPressAhead(int& X, int& Y);
    // A press on a radio group or a rating cell that may be edited; true when it took the press.
    bool radioOrRatingPress(int ACol, int ARow, int X, int Y);
    // A left press on a normal cell while rows or columns are selected disjunctly; true when it took
    // the press (also when a handler it reached freed the grid: nothing more is done with the press).
    [[nodiscard]] bool disjunctPress(plat::TGridCoord At, plat::TShiftState Shift, int X, int Y);
    void disjunctRelease();
    void fixedSelectClick(plat::TGridCoord At, plat::TShiftState Shift);
    // A release on a header's filter button opens its drop list; any other release closes it. False
    // when the column's handler freed the grid.
    [[nodiscard]] bool filterRelease(int X, int Y);
    // The check text of a real row's cell: a shown row is asked at its display row. False when the
    // text's handler freed the grid.
    bool checkTextReal(int ACol, int ARealRow, bool State, QString& Text);
    void checkBoxCell(int ACol, int ARow) const;
    // The order entries a load found: a permutation of the columns, else nothing changes.
    [[nodiscard]] bool applyColumnOrder(const std::vector<int>& Order);
    void keepColumnOrderInGrid();
    // The column order list kept one entry per real column: made whole for Total columns (entries
    // that name no column go, columns it does not name follow in their order), then columns
    // inserted at real position At (each right after its left neighbour's entry, at the end after
    // every entry) or removed from it (the entries after a removed one close up).
    void wholeColumnOrder(int Total);
    void columnOrderInserted(int At, int Count);
    void columnOrderRemoved(int At, int Count);

    // The size step (ExGridWindow.cpp): search panel, proportional widths, the stretched column and
    // the bars; true when the stretching took the size and the inherited handling is not run.
    bool sizeStep(int ClientW);
    void syncFlatBars();
    // Each answers false when a handler it reached freed the grid: the tick then ends.
    [[nodiscard]] bool repaintBlinking(int ACol, int ARow);
    [[nodiscard]] bool hoverTick();
    [[nodiscard]] bool blinkTick();
    // The cursor of a select mode, drawn for the grid: 8010 rows, 8011 columns, 8012 all, 8014 cells.
    static QCursor selectModeCursor(int Id);
    bool FGridBlink = false;
    uint32_t FTimerTicks = 0;
    int FPaintCount = 0;
    bool FDisableSize = false;
    bool FBlockFocus = false;
    bool FCellSelectorMode = false;
    bool FFocusFromEditCtrl = false;
    bool FCtrlDown = false;
    bool FInvokedChange = false, FInvokedFocusChange = false;
    QPoint FCtrlCell{-1, -1};
    void checkCell(int ACol, int ARow) const;

    // lifecycle flags
    bool FLoaded = false;
    bool FEditChange = false;
    bool FWndCreated = false;
    bool FRedrawOff = false;
    // A cell's property defaults are being resolved (their events are running).
    bool FMakingCellDefaults = false;
    // The kept-bars rule has set the bars' policies itself: they go back to the scroll-bar setting's.
    bool FBarsKept = false;
    int FUpdateCount = 0;
    bool FIsColChanging = false;
    bool FColchgFlg = true;
    bool FLastValidation = true;
    bool FWordWrapEx = true;
    bool FShowColNrs = true;

    // system answers
    bool FIsWinXP = true;
    bool FIsWin7 = true;
    bool FIsWinVista = true;
    bool FIsComCtl6 = true;
    int FWheelScrollLines = 0;

    // sizes
    int FFixedRowHeight = 22;
    int FFixedFooters = 0;
    bool FAutoSize = false;
    int FFixedRowsMin = 0, FFixedColsMin = 0;
    int FMaxRowCount = 0, FMaxColCount = 0;
    int FNumHidden = 0;
    int FOldLeftCol = 0, FOldTopRow = 0;
    int FOldSize = -1;
    std::array<bool, 513> FVisibleCol{};
    std::array<int16_t, 513> FAllColWidths{};
    // The disjunct column flag of each hidden real column, given back when it is shown again.
    std::array<bool, 513> FHiddenColSelect{};
    // Display -> real over the visible columns below 512, and real -> display for 0..511.
    std::vector<int> FDisplToReal;
    std::array<int, 512> FRealToDispl{};
    void rebuildColumnMaps();
    // Every item's Idx, sorted (a multiset), and its distinct values, rebuilt when asked after a change.
    // A deque: a row hidden or shown at either end of the index (rows taken one at a time from the
    // top or the bottom) moves no entry.
    std::deque<int> FHiddenIdx;
    mutable std::vector<int> FHiddenUnique;
    mutable bool FHiddenUniqueValid = true;
    const std::vector<int>& hiddenUnique() const;
    // Adds hidden real rows (ascending) to the sorted index in one merge.
    void addHiddenIdx(const std::vector<int>& Rows);
    // Takes the items the predicate picks out of the store of hidden rows and puts their rows back
    // at the places their real indexes give, in one pass.
    [[nodiscard]] bool restoreItems(const std::function<bool(const TGridItem&)>& Pick);
    // The same for the one item at AIndex, without a pass over the others.
    [[nodiscard]] bool restoreItem(int AIndex);
    // Puts the taken rows back; Taken sorted by real row, their indexes already out of FHiddenIdx.
    struct TTakenRow;
    [[nodiscard]] bool putBackTaken(std::vector<TTakenRow>& Taken);
    // Appends items for taken rows. FixedBefore is the base grid's fixed row count before the take:
    // when the take left no row after them, the base grid lowered it, and the count is kept.
    void keepHidden(std::vector<plat::TGridStore::TRowRecord> Records, const std::vector<int>& Heights,
                    const std::vector<int>& RealRows, const std::vector<int>& Idx, bool Listed, int Level,
                    int FixedBefore, const std::vector<uint8_t>& Marks = {});
    // The fixed rows the base grid had to give up while hiding left nothing after them (0: none);
    // they come back as soon as there are rows after them again, and an explicit FixedRows write
    // replaces them.
    int FFixedRowsKept = 0;
    void giveBackFixedRows();
    // The fixed rows the grid has, counting those kept through a hide.
    int heldFixedRows() const { return std::max(FixedRows(), FFixedRowsKept); }
    // The same for columns: the fixed columns the base grid gave up while hiding columns left
    // nothing after them (0: none), back once columns are shown or added again.
    int FFixedColsKept = 0;
    [[nodiscard]] bool giveBackFixedCols();

    // look
    TGridLook FLook = glXP;
    TSkinStyle FStyle = tsWindowsXP;
    TColor FBorderColor = 0xB99D7F;
    TOfficeTheme FOldOfficeTheme = otUnknown;
    TColorTones FTones;
    bool FAutoThemeAdapt = false;
    TColor FURLColor = 0xFF0000;
    bool FURLShow = false, FURLShowInText = false, FURLFull = false;
    bool FLoading = false;  // Loaded() applies the stored look
    TMouseSelectMode FMouseSelectMode = msNormal;
    plat::TFont FFixedFont, FActiveCellFont;
    plat::TBitmap FRowIndicator;
    QCursor FOldCursor;
    EX_GRID_STORED(EX_UNIT_FIELD)
    EX_GRID_WRITTEN(EX_UNIT_FIELD)
#define EX_VEZ_FIELD(Suffix, Default) TColor FVEZGradient##Suffix = Default;
    EX_GRID_VEZ(EX_VEZ_FIELD)
#undef EX_VEZ_FIELD
    int32_t FPrintPageFrom = 1, FPrintPageTo = 1, FPrintPageNum = 0;
    int FFilterLevel = 0, FFilterCol = -1, FComboIdx = -1, FOldRowSel = -1;
    int FHoverFixedX = -1, FHoverFixedY = -1, FLastTabCol = -1, FLastTabRow = -1;
    int FColclicked = -1, FRowclicked = -1;
    QPoint FPushedCellButton{-1, -1}, FClipTopLeft{-1, -1}, FLastHintPos{-1, -1};

    QStringList FColumnHeaders, FRowHeaders, FLookupItems, FFilterList, FSortlist;
    std::vector<int> FColumnOrder, FIgnoreColumns;

    // owned objects, each with this one owner
    std::unique_ptr<TFooterPanel> FFooterPanel;
    std::unique_ptr<TSearchPanel> FSearchPanel;
    std::unique_ptr<TFocusHelper> FFocusHelper;
    std::unique_ptr<TSearchFooter> FSearchFooter;
    std::unique_ptr<TFloatingFooter> FFloatingFooter;
    std::unique_ptr<TPrintSettings> FPrintSettings;
    std::unique_ptr<THTMLSettings> FHTMLSettings;
    std::unique_ptr<TSortSettings> FSortSettings;
    std::unique_ptr<TDragDropSettings> FDragDropSettings;
    std::unique_ptr<TDragScrollOptions> FDragScrollOptions;
    std::unique_ptr<TControlLook> FControlLook;
    std::unique_ptr<TNavigation> FNavigation;
    std::unique_ptr<TColumnSize> FColumnSize;
    std::unique_ptr<TCellNode> FCellNode;
    std::unique_ptr<TBands> FBands;
    std::unique_ptr<TSizeWhileTyping> FSizeWhileTyping;
    std::unique_ptr<TMouseActions> FMouseActions;
    std::unique_ptr<TGrouping> FGrouping;
    std::unique_ptr<TIntList> FOrigColSizes;
    std::unique_ptr<TSortIndexList> FSortIndexes;
    std::unique_ptr<TIntList> FSortRowXRef, FUnSortRowXRef, FMergedColumns, FSelectedCells, FSelectedRows,
        FModifiedRows, FEnabledRows;
    // The pairs of FSelectedCells as one set, built at the list's stamp FListedCellsStamp (0: never):
    // painting asks "listed?" of every cell it draws.
    mutable QSet<quint64> FListedCells;
    mutable uint64_t FListedCellsStamp = 0;
    listedcells::TRowMarkIndexes FRowMarkIndexes;
    std::vector<bool> FRowSelect, FColSelect;
    uint64_t FRowUnselectListSteps = 0, FHiddenIndexSteps = 0, FHiddenSearchSteps = 0;
    bool FSelChange = false;
    bool FUseEnabledRows = false;
    // Printed widths and left edges of the last pass, as long as its rectangle is wide.
    std::vector<int> FMaxWidths, FIndents;
    plat::TGridRect FPrintRect;
    plat::TRect FPrevRect;
    double FFontscalefactor = 1.0;
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<TPrintLayout> FPrintLayout;
    std::unique_ptr<THTMLHintWindow> FScrollHintWnd, FCellHintWnd;
    void hideCellHint();
    std::unique_ptr<TControlList> FControlList;
    // The receiver of the cell controls' destroyed signals: it goes first when the grid goes, so a
    // control the viewport deletes later reaches no grid half taken down.
    std::unique_ptr<QObject> FControlWatch;
    std::unique_ptr<TBackGround> FBackGround;
    std::unique_ptr<TBalloonSettings> FBalloon;
    std::unique_ptr<TShowModified> FShowModified;
    std::unique_ptr<TGridProgressAppearance> FProgressAppearance;
    std::unique_ptr<TSyncGrid> FSyncGrid;
    std::unique_ptr<TFilterDropDown> FFilterDropDown;
    // Declared before the lists it holds, so they go first.
    std::unique_ptr<TNoActiveForm> FDropForm;
    std::unique_ptr<TDropList> FDropList;
    std::unique_ptr<TDropCheckList> FDropCheckList;
    TGridItems FGridItems;
    // The group column's texts of the rows that were hidden when the grid was grouped: the column
    // leaves every record while grouped, and ungrouping gives them back.
    std::unordered_map<const TGridItem*, QString> FGroupKept;
    // The same texts of rows shown again while the grid is grouped, followed by a pin to their records.
    std::vector<std::pair<plat::TGridStore::TRowPin, QString>> FGroupKeptShown;
    // The kept texts of the items leaving, carried to their records once they are back in the store.
    void keepGroupTexts(const std::vector<std::pair<int, QString>>& Kept);
    // The rows that stood hidden when a sub-grouping was made took no part in it: its undoing leaves
    // their texts of its column as they are, empty ones too. One entry a sub-grouping, by its column
    // (followed through the changes of the columns, as its headers' marks are) and a number of its
    // own; its rows by their hidden items, and by pins to their records once shown again.
    struct TSubGroupApart {
        int id = 0, col = -1;
        std::unordered_set<const TGridItem*> hidden;
        std::vector<plat::TGridStore::TRowPin> shown;
    };
    std::vector<TSubGroupApart> FSubGroupApart;
    int FSubGroupApartNext = 0;
    // The items leaving (by entry number and real row), pinned once their rows are back in the store.
    std::vector<std::pair<int, int>> leaveSubGroupApart(const TGridItem& Item);
    void pinSubGroupApart(const std::vector<std::pair<int, int>>& Left);
    // One real column followed through every insertion, removal, move and swap of columns (-1:
    // none, or it went), as the base grid follows a row: the column of a cell being validated.
    int FTrackedCol = -1;
    std::vector<std::vector<int>*> FWatchedCols;
    // The followed and watched columns through a change of the columns (-1: the column went).
    template <class F>
    void remapCols(F f) {
        if (FTrackedCol >= 0) FTrackedCol = f(FTrackedCol);
        for (TSubGroupApart& a : FSubGroupApart)
            if (a.col >= 0) a.col = f(a.col);
        for (std::vector<int>* list : FWatchedCols)
            for (int& c : *list)
                if (c >= 0) c = f(c);
    }
    // The sort column and the sort keys through a change of the columns (real indexes; -1: the
    // column went, and its key with it), so the next sort and the saved sort settings name the
    // columns they named.
    template <class F>
    void remapSortColumns(F f) {
        if (FSortSettings->Column() >= 0) FSortSettings->SetColumn(f(FSortSettings->Column()));
        FSortIndexes->RemapColumns(f);
    }
    // The hiding of real columns FromCol .. ToCol; false when a handler run on the way (the edit's
    // end, the cursor's move off a hidden column) freed the grid.
    [[nodiscard]] bool hideColumns(int FromCol, int ToCol);
    // Runs a handler while following a real column; where the column then stands (-1: it went).
    int followingColumn(int ARealCol, const std::function<void()>& Handler);
    std::unique_ptr<TFilter> FFilter;
    // editor hosts
    std::unique_ptr<TGridFocusWindow> FFocusWindow;
    // The part of R the focus window frames: R within the client area, empty when none shows.
    plat::TRect focusFrameRect(const plat::TRect& R) const;
    // Sizes the focus window to R + 9 and gives it its translucent ring and its frame-only mask.
    void shapeFocusWindow(const plat::TRect& R);
    // Made on first use: most grids never move a column.
    mutable std::array<std::unique_ptr<TArrowWindow>, 4> FArrows;
    bool FArrowColorSet = false;
    std::unique_ptr<TGridTransEdit> FEditTrans;
    std::unique_ptr<TGridTransCombo> FComboTrans;

    // scrolling
    TScrollType FScrollType = ssNormal;
    TColor FScrollColor = plat::clNone;
    int32_t FScrollWidth = 17;
    bool FScrollProportional = false;
    bool FIsFlat = false;
    bool FScrollLock = false;
    bool FScrollHintShow = false;
    QPointer<QScrollBar> FScrollBar;
    int FScrollCol = -1, FScrollRow = -1;
    std::unique_ptr<TScrollControl> FVScrlCtrl, FHScrlCtrl;
    TDragScrollDirections FDragScrollDirection;
    std::unique_ptr<plat::TTimer> FDragTmr;
    bool FColSizeFlg = false, FColSized = false, FRowSized = false;
    int FColclickedsize = -1, FRowclickedsize = -1;
    void InitFlatScrollBars();
    void DoneFlatScrollBars();
    void ApplyFlatScrollSettings();
    void ApplyFlatScrollStyle();
    void layoutScrollControls();
    void makeScrollControls();
    void showScrollHint(const QString& Text);
    void dragScrollTick();
    // A fixed-column (row) sizing scaled every other column (row) by new / old.
    void scaleOthers(bool Cols, int Index, int OldSize);

    plat::TTimer* FGridTimer = nullptr;  // a child of the grid, restarted by each CreateWnd
    QPointer<QWidget> FOwnerForm;
    int FPrevSizeX = 0, FPrevSizeY = 0;
    bool FInFormResize = false;

public:
    // ---- mouse tracking, sizing, moving and hints (ExGridMouseMove.cpp) ----
    // What a cell's tooltip needs besides its text: the pointer it was asked for (client pixels),
    // where it goes (client pixels), how wide it may grow (0: no limit), its colour and whether the
    // grid's HTML hint window shows it.
    struct TCellHintInfo {
        QPoint CursorPos;
        QPoint HintPos;
        int HintMaxWidth = 0;
        TColor HintColor = plat::clInfoBk;
        bool HTMLWindow = false;
    };
    // The tooltip of the cell under Info.CursorPos; false (and no text) outside the cells.
    bool ComputeCellHint(QString& HintStr, TCellHintInfo& Info);
    // Every move of the pointer over the cells, pressed or not: hot rows, cells and buttons, the
    // select mode and cursor, sizing and its hint, the enhanced moving of columns and rows.
    void HandleMouseMove(plat::TShiftState Shift, int X, int Y);
    // The pointer left the cells: the hot row and fixed cell go, the select mode is normal.
    void HandleCMMouseLeave();
    // Whether a hot header of the real column shows the drop-down button that a press opens.
    [[nodiscard]] bool fixedDropDownShown(int RealCol, bool& Shown);
    // A fixed column hot-tracks with hfAll or hfFixedColumns, a fixed row with hfAll or hfFixedRows.
    bool IsHoverFixedCell(int ACol, int ARow) const;
    QPoint HoverFixedCell() const { return {FHoverFixedX, FHoverFixedY}; }
    QPoint HoverButton() const { return FHoverButton; }
    // The live scroll bar placed on the cell under the pointer that holds one; nullptr before.
    QScrollBar* CellScrollBar() const;
    // The column (row) a moved column (row) would land on; -1 outside a move.
    int MoveColInd() const { return FMoveColInd; }
    int MoveRowInd() const { return FMoveRowInd; }
    // Whether the move under way may end where the pointer is (OnColumnMoving, OnRowMoving).
    bool MoveAllowed() const { return FMoveAllowed; }
    // The header image that follows the pointer while a column or row moves; nullptr before the
    // first move.
    THeaderDragButton* MoveButton() const { return FMoveButton.get(); }
    // The picture of the moved cells that follows the pointer instead (DragDropSettings.ShowCells).
    QWidget* MoveForm() const { return FMoveForm.get(); }
    // The fixed-area sizing the pointer is on (MouseActions.SizeFixedCol, SizeFixedRow).
    bool SizeFixedCol() const { return FSizeFixed; }
    bool SizeFixedRow() const { return FSizeFixedR; }
    // The fixed column (row) being sized by a drag of its border, -1 when none.
    int SizingFixedCol() const { return FSizingFixed ? FSizingFixedCol : -1; }
    int SizingFixedRow() const { return FSizingFixedR ? FSizingFixedRow : -1; }
    // The header cell under the pointer in the office-2007 look, (-1, -1) when none.
    QPoint HotFixedCell() const { return FHotFixedCell; }
    // The last text the sizing hint showed, empty when none is shown.
    QString SizingHint() const { return FSizingHintText; }
    TColumnMoveEvent OnColumnMove, OnColumnMoving, OnRowMove, OnRowMoving;

    // ---- balloons and snapshots (ExGridBalloon.cpp) ----
    // Makes the balloon window once (nothing while one is set up), with the settings' delays,
    // transparency and colours.
    void BalloonInit();
    // Destroys the balloon window; the settings count as not set up.
    void BalloonDone();
    TBalloonWindow* BalloonWindow() const { return FBalloonWnd.data(); }
    // A frameless, stay-on-top, never focused window of the cells of ARect as the grid shows them,
    // not shown, handed to AForm; false when a cell's paint handler freed the grid (AForm untouched).
    [[nodiscard]] bool SelectionToForm(const plat::TGridRect& ARect, std::unique_ptr<QWidget>& AForm);

protected:
    void CalcSizingState(int X, int Y, plat::TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                         plat::TGridDrawInfo& FixedInfo) override;
    // A column or row dropped by the mouse moves as MoveColumn and MoveRow move it, unless the
    // last place was refused.
    void EndColumnDrag(int FromIndex, int ToIndex) override;
    void EndRowDrag(int FromIndex, int ToIndex) override;

private:
    void HandleCalcSizingState(int X, int Y, plat::TGridState& State);
    // Whole rows (columns) from the pressed header to the one under the pointer.
    void trackWholeRowsOrColumns(int X, int Y);
    // The grid's scroll bar on a cell that holds one, while the pointer is over it.
    void trackCellScrollBar(plat::TGridCoord At);
    void trackHotRow(plat::TGridCoord At);
    void trackHotFixedCell(plat::TGridCoord At);
    void trackHotButton(plat::TGridCoord At, int X, int Y);
    void trackFixedSizing(int X, int Y);
    // A press on a fixed-area border found by the move starts its sizing; the release sets the size.
    bool fixedSizingPress(int X, int Y);
    bool fixedSizingRelease(int X, int Y);
    // The left (top) of a fixed column (row): the sizes and grid lines before it.
    int fixedStart(bool Cols, int Index) const;
    // The 6-pixel square at the selection's last cell that the resize drag starts from.
    plat::TRect selectionResizerRect() const;
    bool onSelectionResizer(int X, int Y) const;
    void chooseSelectMode(plat::TGridCoord At, int X, int Y, bool Resizer);
    bool trackAnchor(plat::TGridCoord At, int X, int Y);
    // false: a handler freed the grid.
    [[nodiscard]] bool trackMove(int X, int Y);
    [[nodiscard]] bool placeColumnArrows(int ACol);
    [[nodiscard]] bool placeRowArrows(int ARow);
    // The move's helpers go; false when the handler told of it freed the grid.
    [[nodiscard]] bool hideMoveHelpers();
    // The end of a press's tracking: the move helpers and the sizing hint go; false when a handler
    // freed the grid.
    [[nodiscard]] bool endMouseTracking();
    // The sizing hint at the top-left corner of cell At.
    void showSizingHint(int W, int H, plat::TGridCoord At);
    void cancelCellHint(plat::TGridCoord At);
    void moveSyncGrid(bool Column, int FromIndex, int ToIndex);
    int FMoveColInd = -1, FMoveRowInd = -1;
    bool FMoveAllowed = true, FMoveAsked = false, FSyncedMove = false;
    bool FSizeFixed = false, FSizeFixedR = false, FSizingShown = false;
    bool FSizingFixed = false, FSizingFixedR = false;
    int FSizingFixedCol = -1, FSizingFixedRow = -1, FSizeFixedX = 0, FSizeFixedY = 0;
    // The left column at the left press, which KeepHorizScroll holds while the button is down.
    int FOldKeepLeftCol = -1;
    QPoint FHotFixedCell{-1, -1};
    QPoint FMovePress{-1, -1};
    int FHoverCellLink = -1;
    plat::TGridCoord FHoverCell{-1, -1};
    QString FAnchor, FLastAnchorHint, FSizingHintText;
    std::unique_ptr<THeaderDragButton> FMoveButton;
    std::unique_ptr<QWidget> FMoveForm;
    QPointer<TBalloonWindow> FBalloonWnd;
    bool FBalloonInitialised = false;

public:
    // ---- drag and drop with other grids and programs (ExGridDragDrop.cpp) ----
    // The drag text of the selection: TAB between cells, CR LF between rows; whole rows with
    // goRowSelect and OleEntireRows; the flagged rows with disjunct row selection.
    QString SelectedText();
    // The same for the grid's own steps: the cells' display handlers may free the grid (false).
    [[nodiscard]] bool selectedText(QString& Out);
    // Column ACol is being dragged out of item AIndex of the column chooser AList; the drop on the
    // header shows the column again and takes the item out of the list.
    void OleColumnDragStart(int ACol, int AIndex, QListWidget* AList);
    // The drag of the selection (a column from the header with OleColumnDragDrop) the pointer
    // starts after a press on the selection; MouseMove runs it once the pointer left the press.
    void OleDragStart(int X, int Y);
    // The loop that runs a drag from the grid; tests script it (QDrag cannot run headless).
    void SetOleDragLoop(TDragLoop Loop) { FOleDragLoop = std::move(Loop); }
    // The drop target while DragDropSettings.OleDropTarget is set; null otherwise.
    TGridDropTarget* OleDropTargetObject() const { return FOleDropTarget.get(); }
    // Whether the drop target took the grid's drops.
    bool OleDropTargetRegistered() const { return FOleDropTargetOk; }
    // Creates or removes the drop target as DragDropSettings.OleDropTarget says; nothing while the
    // grid is being designed.
    void UpdateOleDropTarget();
    // The selection the running drag started from, moved along when a drop inserts rows above it.
    plat::TGridRect OleDropSelection() const { return FDropSelection; }
    TOleDropEvent OnOleDrop;
    TOleDroppedEvent OnOleDropped;
    TOleDropColEvent OnOleDropCol;
    TOleDropFileEvent OnOleDropFile, OnOleDropURL;
    TOleDragOverEvent OnOleDragOver;
    TOleDragEvent OnOleDrag;
    TOleDragStartEvent OnOleDragStart;
    TOleDragStopEvent OnOleDragStop;

private:
    friend class TGridDropTarget;
    friend class TGridDropSource;
    // The drop target's steps; Pt in screen coordinates. The drops tell what they took.
    void oleDragMouseMove(QPoint Pt, bool& Allow, TDropFormats DropFormats);
    void oleDragMouseLeave();
    [[nodiscard]] TDropTaken oleDropText(QPoint Pt, const QString& S);
    [[nodiscard]] TDropTaken oleDropStream(QPoint Pt, QIODevice* Ms);
    [[nodiscard]] TDropTaken oleDropRTF(QPoint Pt, const QString& S, bool URL);
    [[nodiscard]] TDropTaken oleDropFiles(QPoint Pt, const QStringList& Files);
    [[nodiscard]] TDropTaken oleDropCol(QPoint Pt, int Col);
    // Where a drop of whole rows or cells lands: the cell under the point, the first column whole
    // rows start in, the append place below the rows.
    struct TOleDropPlace {
        int Col = -1, Row = -1;
        bool Appending = false;
    };
    TOleDropPlace oleDropPlace(QPoint Pt) const;
    // Makes room for Rows rows at the drop place with OleInsertRows (the place moves onto them);
    // false when a handler freed the grid.
    [[nodiscard]] bool oleInsertDropRows(TOleDropPlace& At, int Rows);
    // Selects the block a drop wrote (C columns, L + 1 rows from Col, Row) and gives it in Dropped;
    // false when the selection's handler freed the grid.
    [[nodiscard]] bool oleSelectDropped(int Col, int Row, int C, int L, plat::TGridRect& Dropped);
    // The cell under a screen point and whether the point is the append place below the rows.
    plat::TGridCoord oleDropCell(QPoint Pt, bool ColumnDrop, bool& Appending) const;
    void hideOleFeedback();
    std::unique_ptr<TGridDropTarget> FOleDropTarget;
    bool FOleDropTargetOk = false;
    TDragLoop FOleDragLoop;
    // A drag from this grid runs (the drop selection is this drag's).
    bool FOleDragging = false;
    // What the running drag took from this grid, and what a drop back into it wrote. Rows are pins
    // on their records, which follow them through every move, insertion, sort, hiding and showing
    // of rows; columns are real ones, watched through every change of the columns (-1: gone). A
    // move then takes away (or clears) the dragged rows (cells) the drop did not write, wherever
    // the handlers on the way put them.
    struct TOleDrag {
        std::vector<plat::TGridStore::TRowPin> Rows, WrittenRows;
        std::vector<int> Cols, WrittenCols;
        std::vector<int> Header;  // the column a header drag takes (one entry), else empty
        // Entire rows are dragged; a drop into this grid carried the cells of its hidden columns.
        bool EntireRows = false, CarriedHidden = false;
    };
    TOleDrag FOleDrag;
    // The display rectangle a drop into this grid during its own drag wrote.
    void noteOleDropWritten(int Top, int Bottom, int Left, int Right);
    // Entire rows dropped into this grid during its own drag at Row, Lines of them written: each
    // takes the cells of the hidden columns from the dragged row it came from.
    [[nodiscard]] bool oleCarryHiddenCells(int Row, int Lines);
    // The dragged rows (display, ascending) and display columns a drag of the selection takes.
    void oleDragCells(std::vector<int>& Rows, int& Left, int& Right);
    // After a move out of this grid: the dragged rows the drop did not write go (OleRemoveRows),
    // else their cells are emptied; false when a handler freed the grid.
    [[nodiscard]] bool oleTakeMovedAway();
    // The column chooser a column is being dragged out of.
    int FOleColDragCol = -1, FOleColDragIndex = -1;
    QPointer<QListWidget> FOleColDragList;
    // The picture of the dragged cells that follows the pointer (ShowCells).
    std::unique_ptr<QWidget> FOleDragForm;
};

// The values every configurator form stores on its grids: fonts, options, hover cells, the control
// look's fixed gradients, the search-footer captions. A window calls it before Loaded().
void SetConfiguratorFormValues(TExStringGrid& Grid);
