#include "controls/ExGridButtons.h"
#include "platform/GridGeometry.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/ExGridListedCells.h"
#include "grid/ExGridScopes.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"
#include "controls/ExDateTimePicker.h"
#include "grid/ExGridDragDrop.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPrintLayout.h"

#include "controls/ExGridPopups.h"
#include "controls/SgCombo.h"
#include "platform/InplaceEdit.h"
#include "platform/Guard.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPrinter>
#include <QEvent>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <bit>
#include <numeric>
#include <iterator>
#include <climits>
#include <stdexcept>
#include <utility>

namespace {

// The unit's start-up, once per process before the first grid: the move watcher for the focus
// window and the grid's edit-done event type.
struct GridUnit {
    int editDone = QEvent::registerEventType();
    GridUnit() {
        SetFocusWindowGrid(nullptr);
        InstallGridMoveHook();
    }
};
GridUnit& gridUnit() {
    static GridUnit u;
    return u;
}

int scrollBarExtent(const QWidget* w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w); }

}  // namespace

int GridEditDoneEventType() { return gridUnit().editDone; }
// The pickers' registered "DTPShiftFocus": one event type for the grid and its pickers.
int DTPShiftFocusEventType() { return int(ctl::DTPShiftFocusMessage()); }

// ---------------------------------------------------------------- construction

TExStringGrid::TExStringGrid(QWidget* AOwner) : TBaseGrid(AOwner) {
    gridUnit();
    WatchRows(&FDoneRows);
    WatchCols(&FDoneCols);
    WatchRows(&FPressAheadRow);
    WatchCols(&FPressAheadCol);
    plat::focusNotices::WatchPresses(this, [this](const QMouseEvent& e) { notePressAhead(e); });
    // Settings objects, lists and helpers, each owned here alone.
    FFooterPanel = std::make_unique<TFooterPanel>(this);
    FSearchPanel = std::make_unique<TSearchPanel>(this);
    FFocusHelper = std::make_unique<TFocusHelper>(this);
    FSearchFooter = std::make_unique<TSearchFooter>(this, false);
    FSearchFooter->OnChange = [this](QObject*) { (void)UpdateSearchPanel(); };
    FSearchPanel->OnEditChange = [this](QObject*) { SearchEditChange(); };
    FSearchPanel->OnForwardClick = [this](QObject*) { SearchForward(); };
    FSearchPanel->OnBackwardClick = [this](QObject*) { SearchBackward(); };
    FSearchPanel->OnHighlightClick = [this](QObject*) { SearchHighlight(); };
    FSearchPanel->OnExitClick = [this](QObject*) { SearchExit(); };
    FFloatingFooter = std::make_unique<TFloatingFooter>(this);
    FPrintSettings = std::make_unique<TPrintSettings>(this);
    FHTMLSettings = std::make_unique<THTMLSettings>();
    FSortSettings = std::make_unique<TSortSettings>(this);
    FDragDropSettings = std::make_unique<TDragDropSettings>(this);
    FDragScrollOptions = std::make_unique<TDragScrollOptions>();
    FControlLook = std::make_unique<TControlLook>(this);
    FNavigation = std::make_unique<TNavigation>();
    FNavigation->OnChange = [this](QObject*) { NavigationChanged(); };
    FColumnSize = std::make_unique<TColumnSize>(this);
    FCellNode = std::make_unique<TCellNode>(this);
    FBands = std::make_unique<TBands>();
    FBands->OnChange = [this](QObject*) { RepaintGrid(); };
    FSizeWhileTyping = std::make_unique<TSizeWhileTyping>();
    FMouseActions = std::make_unique<TMouseActions>(this);
    FMouseActions->OnChange = [this](QObject*) { MouseActionsChanged(); };
    FMouseActions->OnIsDesigning = [this](QObject*, bool& IsDesigning) { IsDesigning = IsDesignTime(); };
    FMouseActions->OnInvalidate = [this](QObject*) { RepaintGrid(); };
    FGrouping = std::make_unique<TGrouping>();
    FFixedFont.SetName(QStringLiteral("Tahoma"));
    FFixedFont.SetStyle({plat::fsBold});
    FFixedFont.OnChange = [this] { RepaintGrid(); };
    FActiveCellFont.SetStyle({plat::fsBold});
    FActiveCellFont.OnChange = [this] { RepaintGrid(); };
    FOrigColSizes = std::make_unique<TIntList>(0, 0);
    FSortIndexes = std::make_unique<TSortIndexList>();
    for (auto* l : {&FSortRowXRef, &FUnSortRowXRef, &FMergedColumns, &FSelectedCells, &FSelectedRows,
                    &FModifiedRows, &FEnabledRows})
        *l = std::make_unique<TIntList>(0, 0);
    // The listed columns are merged again whenever the list changes.
    FMergedColumns->OnChange = [this](QObject*, int32_t, int32_t) {
        if (!plat::runOut(this, [&] { SplitAllColumnCells(); })) return;
        RemergeColumnCells();  // the last step
    };
    FBackGround = std::make_unique<TBackGround>(this);
    FScrollHintWnd = std::make_unique<THTMLHintWindow>(this);
    FControlList = std::make_unique<TControlList>();
    FBalloon = std::make_unique<TBalloonSettings>();
    // Hot cells, anchors and the sizing cursor follow the pointer with no button held.
    viewport()->setMouseTracking(true);
    FBalloon->OnEnableChange = [this](QObject*) {
        if (FLoading) return;
        if (FBalloon->Enable())
            BalloonInit();
        else
            BalloonDone();
    };
    FShowModified = std::make_unique<TShowModified>();
    FShowModified->OnChange = [this](QObject*) {
        if (FUpdateCount == 0) InvalidateCol(0);
    };
    FProgressAppearance = std::make_unique<TGridProgressAppearance>();
    FProgressAppearance->OnChange = [this](QObject*) { RepaintGrid(); };
    FSyncGrid = std::make_unique<TSyncGrid>(this);

    SetRowCount(10);
    (void)numberNewRows(1);  // untouched after: no handler is set on a grid being built
    resize(400, 250);
    FFilter = std::make_unique<TFilter>(this);
    SetAutoSize(false);

    // The grid grows and shrinks with the window it sits on.
    if (QWidget* form = FindOwnerForm(AOwner)) {
        FOwnerForm = form;
        form->installEventFilter(this);
        FPrevSizeX = form->width();
        FPrevSizeY = form->height();
    }

    FVisibleCol.fill(true);
    rebuildColumnMaps();
    // Cell hints: the viewport's tooltip requests come to the grid.
    viewport()->installEventFilter(this);
    installPanFilter();
    TBaseGrid::SetDefaultRowHeight(22);
    FFixedRowHeight = 22;
    FFloatingFooter->SetHeight(22);

    // This platform has every system feature the grid asks about: themes and flat bars.
    FIsWinXP = plat::IsWindowsXPOrLater();
    FIsWin7 = true;
    FIsWinVista = true;
    FIsComCtl6 = plat::IsComCtl6();
    FBorderColor = FIsWinXP ? 0xB99D7F : 0x808080;
    FScrollWidth = scrollBarExtent(this);
    FVEZGradientTo = plat::ColorToRGB(plat::clBtnFace);

    FFilterDropDown = std::make_unique<TFilterDropDown>();
    FFilterDropDown->OnChange = [this](QObject*) { RepaintGrid(); };
    FDropForm = std::make_unique<TNoActiveForm>(this);
    FDropList = std::make_unique<TDropList>(FDropForm.get());
    FDropCheckList = std::make_unique<TDropCheckList>(FDropForm.get());
    FDropList->OnSelect = [this](QObject*, int ItemIndex) { FilterSelect(ItemIndex); };
    FDropCheckList->OnSelect = [this](QObject*, int) { FilterCheck(); };
    FOldLeftCol = LeftCol();
    FOldTopRow = TopRow();

    // Editor hosts.
    FFocusWindow = std::make_unique<TGridFocusWindow>(this);
    FEditTrans = std::make_unique<TGridTransEdit>(this);
    FComboTrans = std::make_unique<TGridTransCombo>(this);
    FCtrlEditCell = std::make_unique<TCellPlace>(this);

    FGridTimer = new plat::TTimer(this);
    FGridTimer->SetInterval(500);
    FGridTimer->SetEnabled(false);
    FGridTimer->SetOnTimer([this](QObject*) { GridTimer(); });

    createEditorControls();
#if CONF_CALLOUT_INJECTION
    RegisterInjection();
#endif
}

TArrowWindow* TExStringGrid::ArrowWindow(TArrowDirection Direction) const {
    std::unique_ptr<TArrowWindow>& a = FArrows[Direction];
    if (!a) {
        a = std::make_unique<TArrowWindow>(const_cast<TExStringGrid*>(this), Direction);
        a->hide();
        if (FArrowColorSet) a->SetColor(FArrowColor);
    }
    return a.get();
}

TGridCombo* TExStringGrid::EditCombo() {
    if (FEditCombo) return FEditCombo;
    // The combo editor of both combo kinds, made when a cell first needs it (most grids of a dialog
    // never do) and reused for every cell; its keys and focus come here.
    FEditCombo = new TGridCombo(this);
    FEditCombo->setParent(viewport());
    FEditCombo->hide();
    FEditCombo->SetEnabled(false);
    FEditCombo->installEventFilter(this);
    FEditCombo->OnChange = [this](QObject*) {
        const plat::TWatch alive(this);
        comboChanged();
        if (!alive.alive()) return;
        if (FSpecialEditor && !FNoEditChange && !plat::callOut(this, OnEditChange, this, Col(), Row(), FEditCombo->Text()))
            return;
    };
    FEditCombo->OnCloseUp = [this](QObject*) { comboClosed(); };
    // The program hears the list open on the cell during the edit (its hook is the last step).
    FEditCombo->OnDropDown = [this](QObject*) {
        if (FSpecialEditor && !FNoEditChange && (FEditControl == edComboEdit || FEditControl == edComboList))
            ComboDropDown(RealCol(), Row());
    };
    if (tonesShown()) toneEditorButtons();
    return FEditCombo;
}

TExStringGrid::~TExStringGrid() {
    // The widths as the user left them; a store that cannot be written must not stop the teardown.
    if (FColumnSize->Save()) plat::guarded([this] { SaveColSizes(); });
    Destroying();
    UnwatchRows(&FDoneRows);
    UnwatchCols(&FDoneCols);
    UnwatchRows(&FPressAheadRow);
    UnwatchCols(&FPressAheadCol);
    plat::focusNotices::UnwatchPresses(this);
    FControlWatch.reset();
    // The editors go first: nothing they do on their way out may reach a grid half taken down.
    if (InplaceEditor()) InplaceEditor()->removeEventFilter(this);
    // An open combo hands its focus on as it goes: that focus loss must not end an edit here.
    if (FEditCombo) FEditCombo->removeEventFilter(this);
    if (FGridControlWndProc) FGridControlWndProc->removeEventFilter(this);
    // A link's pop-up that edits here goes out of sight; the window is the link's and stays.
    if (FLinkInEdit && FLinkInEdit->Grid() == this) FLinkInEdit->closePopup();
    delete FEditCombo;
    FEditCombo = nullptr;
    for (QWidget* w : {static_cast<QWidget*>(FEditCheck), static_cast<QWidget*>(FGridButton),
                       static_cast<QWidget*>(FSpinEdit)})
        if (w) w->removeEventFilter(this);
    // The editors made on first use go now: their focus loss must find no grid half taken down.
    // Each one's free notice takes it off the list: the list is let go first.
    for (QWidget* w : std::exchange(FAdoptedEditors, {})) {
        w->removeEventFilter(this);
        delete w;
    }
    if (FocusWindowGrid() == this) SetFocusWindowGrid(nullptr);
    if (FOwnerForm) FOwnerForm->removeEventFilter(this);
    FClearTextOnly = false;
    FSaveHiddenCells = false;
    FreeAllCellProperties();
    // In the order the grid's parts depend on each other; widgets leave their parent as they go.
    FFocusHelper.reset();
    FIgnoreColumns.clear();
    FProgressAppearance.reset();
    FFloatingFooter.reset();
    FControlList.reset();
    for (auto* l : {&FSortRowXRef, &FUnSortRowXRef, &FMergedColumns, &FSelectedCells, &FSelectedRows,
                    &FModifiedRows, &FEnabledRows})
        l->reset();
    FPrintSettings.reset();
    FHTMLSettings.reset();
    // The drop target lets go of the viewport before the grid goes.
    FOleDropTarget.reset();
    FSortSettings.reset();
    FDragDropSettings.reset();
    FDragScrollOptions.reset();
    FControlLook.reset();
    FNavigation.reset();
    FColumnSize.reset();
    FCellNode.reset();
    FBands.reset();
    FSizeWhileTyping.reset();
    FMouseActions.reset();
    FGrouping.reset();
    FSortIndexes.reset();
    FBackGround.reset();
    FFooterPanel.reset();
    FSearchPanel.reset();
    FSearchFooter.reset();
    FBalloon.reset();
    FShowModified.reset();
    FOrigColSizes.reset();
    FFilterDropDown.reset();
    FDropList.reset();
    FDropCheckList.reset();
    FDropForm.reset();
    FSyncGrid.reset();
    for (auto& a : FArrows) a.reset();
    FGridItems.Clear();
    FGroupKept.clear();
    FSubGroupApart.clear();
    FFilter.reset();
    FFocusWindow.reset();
    FEditTrans.reset();
    FComboTrans.reset();
    FCtrlEditCell.reset();
    FScrollHintWnd.reset();
    FCellHintWnd.reset();
}

QWidget* TExStringGrid::FindOwnerForm(QWidget* Control) {
    for (QWidget* w = Control; w; w = w->parentWidget())
        if (w->isWindow()) return w;
    return nullptr;
}

// ---------------------------------------------------------------- window and lifecycle

bool TExStringGrid::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) FWndCreated = false;
    // A grid on its way out answers nothing itself.
    if (IsDestroying()) return TBaseGrid::event(e);
    if (e->type() == GridEditDoneEventType()) {
        // The notice an ended edit posted: OnEditCellDone, and a double-click-only grid stops editing.
        const auto* done = static_cast<const TGridEditDone*>(e);
        // The edited cell where it now stands: handlers may have moved rows and columns since;
        // none when its row or column went.
        int col = done->Col, row = done->Row;
        takeDoneCell(done->Id, col, row);
        plat::guarded([&] {
            if (row >= 0 && col >= 0) {
                if (!plat::callOut(this, OnEditCellDone, this, col, row)) return;
                // The handler may have written the cell the next edit stands on (an advance after
                // Enter opened it already): an editor nothing was typed into shows that text, and
                // leaving it then writes nothing.
                if (!reloadUntypedEditor()) return;
            }
            if (FMouseActions->EditOnDblClickOnly()) {
                if (!HideInplaceEdit()) return;
                FEditMode = false;
                DisableEditing();
            }
        });
        return true;
    }
    if (e->type() == OfficeThemeChangeEventType()) {
        plat::guarded([this] { AdaptToOfficeTheme(); });
        return true;
    }
    switch (e->type()) {
        case QEvent::ThemeChange:
            if (FAutoThemeAdapt) {
                // The new look may reach handlers that free the grid: the event ends there.
                const plat::TWatch self(this);
                plat::guarded([this] { AdaptToOfficeTheme(); });
                if (!self.alive()) return true;
            }
            break;
        case QEvent::LayoutRequest:
            // The internal size notice: the proportional bars follow.
            if (!IsDesignTime())
                plat::guarded([this] {
                    UpdateProportionalVScroll();
                    UpdateProportionalHScroll();
                });
            break;
        case QEvent::CursorChange:
            // A cursor given from outside ends the select mode.
            if (!FInvokedChange) FMouseSelectMode = msNormal;
            break;
        default: break;
    }
    // The focus window is a window of its own: it goes and comes with the grid while the edit it
    // frames is open.
    if ((e->type() == QEvent::Hide || e->type() == QEvent::Show) && FFocusWindow && FocusWindowGrid() == this) {
        if (e->type() == QEvent::Hide)
            FFocusWindow->hide();
        else
            plat::guarded([this] {
                MoveFocusWindow();
                FFocusWindow->show();
            });
    }
    const bool result = TBaseGrid::event(e);
    if (e->type() == QEvent::Paint) plat::guarded([this] { paintFrame(); });
    if (e->type() == QEvent::Show && !FWndCreated) plat::guarded([this] { CreateWnd(); });
    return result;
}

void TExStringGrid::CreateWnd() {
    if (IsDestroying() || !parentWidget()) return;
    FWndCreated = true;
    FFooterPanel->setVisible(FFloatingFooter->Visible());
    FSearchPanel->setVisible(FSearchFooter->Visible());
    FSearchPanel->setFixedHeight(FSearchFooter->Visible() ? 32 : 0);
    LayoutPanels();
    // One timer, started again.
    FGridTimer->SetEnabled(false);
    FGridTimer->SetEnabled(true);
    FIsWinXP = FIsWinXP && plat::IsThemeActive();
    // A metro grid whose window is made now gets its thin scroll controls.
    if (FScrollType == ssMetro && !IsDesignTime()) {
        makeScrollControls();
        SetScrollBars(plat::ssNone);
    }
    FWheelScrollLines = QApplication::wheelScrollLines();
    if (FWheelScrollLines < 0) FWheelScrollLines = VisibleRowCount();
    // Made from inside Qt's show, which goes on with the grid and its window after the event: the
    // kept widths, which may scroll the grid, and the creation handler, either of which may free the
    // grid or its window, are told once Qt is done.
    plat::focusNotices::Tell(this, [this] {
        if (IsDestroying()) return;
        // The kept widths may scroll the grid, whose handler may free it.
        if (FColumnSize->Save() && !plat::runOut(this, [&] { LoadColSizes(); })) return;
        (void)plat::callOut(this, OnCreatedFloatingFooter, this);
    });
}

void TExStringGrid::Loaded() { (void)loadedGridStep(); }

bool TExStringGrid::loadedGridStep() {
    // The layout's scroll handler may free the grid.
    if (!loadedStep()) return false;
    FOldCursor = cursor();
    if (!ShowColumnHeaders() || !ShowRowHeaders()) return false;
    if (FLook == glVEZ) {
        FLook = glCustom;
        FLoading = true;
        // The look's search-bar colours and drop-down looks may reach handlers that free the grid.
        if (!applyLook(glVEZ)) return false;
        FLoading = false;
    }
    FFixedRowsMin = FixedRows();
    FFixedColsMin = FixedCols();
    FMinRowHeight = DefaultRowHeight();
    FMinColWidth = 10;
    // The sizes below may scroll the grid, whose handler may free it.
    if (FAutoSize && !plat::runOut(this, [&] { AutoSizeColumns(false, 4); })) return false;
    if (FColumnSize->Save() && !plat::runOut(this, [&] { LoadColSizes(); })) return false;
    FMaxRowCount = RowCount();
    FLoaded = true;
    if (Options().contains(plat::goAlwaysShowEditor)) {
        plat::TGridOptions o = Options();
        o.exclude(plat::goAlwaysShowEditor);
        if (!setOptions(o)) return false;
        FNavigation->SetAlwaysEdit(true);
    }
    if (!FIsWinXP && FControlLook->ControlStyle() == csTheme) FControlLook->SetControlStyle(csClassic);
    if (!plat::runOut(this, [&] { FSearchFooter->SetAutoThemeAdapt(FAutoThemeAdapt); })) return false;
    if (!UpdateSearchPanel()) return false;
    ApplyScrollBarAlways(false);
    if (FAutoThemeAdapt && !IsDesignTime() && !adaptToOfficeTheme()) return false;
    // The reference sizes and the column order as the window left them; the sizes' list tells its
    // change to whoever listens.
    if (!plat::runOut(this, [&] { InitOrigColSizes(); })) return false;
    SetColumnOrder();
    if (FOleDropTarget) {
        FOleDropTarget->SetAcceptText(FDragDropSettings->OleAcceptText());
        FOleDropTarget->SetAcceptFiles(FDragDropSettings->OleAcceptFiles());
        FOleDropTarget->SetAcceptURLs(FDragDropSettings->OleAcceptURLs());
    }
    return true;
}

void TExStringGrid::resizeEvent(QResizeEvent* event) {
    // Qt goes on with the grid after this event: a scroll the layout makes is told after it.
    const plat::gridGeometry::Step step(this);
    // The platform lays the viewport and the bars out first. Inside Qt's geometry event the
    // platform's step tells nothing (its scroll, bars and editor notices wait until Qt is done with
    // the grid: no call out here).
    const plat::TWatch self(this);
    TBaseGrid::resizeEvent(event);
    if (!self.alive()) return;
    plat::guarded([this] {
        const plat::TWatch alive(this);
        LayoutPanels();
        if (!alive.alive()) return;
        layoutScrollControls();
        // Qt goes on with the grid after this event: the column sizing (its widths reach the sizing
        // and scroll steps, its edit's end the editing handlers), the size handler, which may free
        // the grid or its window, and the steps after it are told once that is over, before the next
        // input. They read the size as it then is.
        plat::focusNotices::Tell(this, [this] {
            if (IsDestroying()) return;
            const plat::TWatch grid(this);
            const bool stretched = sizeStep(ClientWidth());
            if (!grid.alive() || IsDestroying() || !plat::callOut(this, OnResize, this)) return;
            // A size the stretched column took ends with the handler.
            if (stretched && FScrollBarAlways == saNone) return;
            const TBackGroundDisplay d = FBackGround->Display();
            if ((d == bdGradientHorz || d == bdGradientVert) && FBackGround->ColorTo() != plat::clNone) RepaintGrid();
            ApplyScrollBarAlways(false);
            if (FScrollProportional) {
                UpdateProportionalHScroll();
                UpdateProportionalVScroll();
            }
            if (!stretched) syncFlatBars();
        });
    });
}

void TExStringGrid::Invalidate() {
    if (FEditChange) {
        FEditChange = false;
        return;
    }
    InvalidateGrid();
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
}

void TExStringGrid::RepaintGrid() {
    if (FUpdateCount == 0 && !IsDestroying()) Invalidate();
}

void TExStringGrid::RepaintRow(int ARow) {
    if (FUpdateCount == 0 && ARow >= 0 && ARow < RowCount()) InvalidateRow(ARow);
}

void TExStringGrid::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const int rh = DefaultRowHeight();
    if (FIntegralHeight && FUpdateCount == 0 && rh > 0) {
        const int s = VisibleColCount() + FixedCols() < ColCount() ? scrollBarExtent(this) : 0;
        const int b = BorderStyle() == plat::bsSingle ? 2 : 0;
        // Wide: a height at the limits of the type stays one.
        const int64_t inner = int64_t(AHeight) - s - b;
        AHeight = int(std::clamp<int64_t>((inner - inner % rh) + s + 2 * b, INT_MIN, INT_MAX));
    }
    setGeometry(ALeft, ATop, AWidth, AHeight);
    if (parentWidget()) PaintNCBorder();
}

void TExStringGrid::SetBorderColor(TColor Value) {
    if (FBorderColor == Value) return;
    FBorderColor = Value;
    if (parentWidget()) PaintNCBorder();
}

void TExStringGrid::ApplyScrollBarAlways(bool HideUnneeded) {
    const bool rowsFit = VisibleRowCount() + FixedRows() >= RowCount();
    const bool colsFit = VisibleColCount() + FixedCols() >= ColCount();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // A bar hidden while its direction fitted is the scroll-bar setting's again once it does not:
    // shown as its range asks.
    const plat::TScrollStyle bars = ScrollBars();
    const Qt::ScrollBarPolicy ownV =
        bars == plat::ssVertical || bars == plat::ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy ownH =
        bars == plat::ssHorizontal || bars == plat::ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (FScrollBarAlways != saNone) {
        const bool vert = FScrollBarAlways == saVert || FScrollBarAlways == saBoth;
        const bool horz = FScrollBarAlways == saHorz || FScrollBarAlways == saBoth;
        if (rowsFit) setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        else setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : ownV);
        if (colsFit) setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        else setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : ownH);
        v->setEnabled(!rowsFit);
        h->setEnabled(!colsFit);
        FBarsKept = true;
        return;
    }
    if (FBarsKept) {
        // The rule was switched off: the bars it kept shown or hidden, and greyed, are given back.
        FBarsKept = false;
        setVerticalScrollBarPolicy(ownV);
        setHorizontalScrollBarPolicy(ownH);
        v->setEnabled(true);
        h->setEnabled(true);
    }
    if (HideUnneeded) {
        setVerticalScrollBarPolicy(rowsFit ? Qt::ScrollBarAlwaysOff : ownV);
        setHorizontalScrollBarPolicy(colsFit ? Qt::ScrollBarAlwaysOff : ownH);
    }
}

QString TExStringGrid::GetEditMask(int ACol, int ARow) {
    QString mask = FEditMask;
    if (!plat::callOut(this, OnGetEditMask, this, ACol, ARow, mask)) return {};
    return mask;
}

// ---------------------------------------------------------------- update lock

void TExStringGrid::BeginUpdate() {
    ++FUpdateCount;
    if (isVisible() && !FRedrawOff) {
        setUpdatesEnabled(false);
        FRedrawOff = true;
    }
}

void TExStringGrid::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount > 0 || IsDestroying()) return;
    FSelChange = false;
    if (FRedrawOff) {
        FRedrawOff = false;
        setUpdatesEnabled(true);
    }
    InvalidateGrid();
    PaintNCBorder();
}

// ---------------------------------------------------------------- cells and dimensions

void TExStringGrid::checkCell(int ACol, int ARow) const {
    if (ACol < 0 || ACol >= TotalColCount() || ARow < 0 || ARow >= RowCount())
        throw std::out_of_range("grid cell (" + std::to_string(ACol) + ", " + std::to_string(ARow) + ") out of range");
}

QString TExStringGrid::Cells(int ACol, int ARow) const {
    checkCell(ACol, ARow);
    return GetCellEx(ACol, ARow);
}

void TExStringGrid::SetCells(int ACol, int ARow, QString Value) {
    checkCell(ACol, ARow);
    SetCellEx(ACol, ARow, std::move(Value));
}

bool TExStringGrid::readCell(int ACol, int ARow, QString& Out) const {
    checkCell(ACol, ARow);
    return ReadCellEx(ACol, ARow, Out);
}

bool TExStringGrid::writeCell(int ACol, int ARow, QString Value) {
    checkCell(ACol, ARow);
    return plat::runOut(this, [&] { SetCellEx(ACol, ARow, std::move(Value)); });
}

int TExStringGrid::TotalColCount() const { return ColCount() + FNumHidden; }

void TExStringGrid::SetDefaultRowHeight(int Value) { (void)changeDefaultRowHeight(Value); }

bool TExStringGrid::changeDefaultRowHeight(int Value) {
    // The lower rows may scroll the grid, whose handler may free it.
    if (!setDefaultRowHeight(Value)) return false;
    FFloatingFooter->SetHeight(Value);
    return true;
}

void TExStringGrid::SetFixedFooters(int Value) {
    FFixedFooters = std::max(0, Value);
    RepaintGrid();
}

void TExStringGrid::StretchColumnToFit(int ACol) {
    if (IsDestroying()) return;
    if (ACol == -1) ACol = ColCount() - 1;
    if (ACol >= ColCount()) throw EExGridError(QStringLiteral("Stretch column index out of range"));
    if (ColCount() == 0 || !FColumnSize->Stretch() || FIsColChanging || ACol < 0) return;
    FIsColChanging = true;
    FColchgFlg = false;
    const int cw = ClientWidth();
    // The new width may scroll the grid, whose handler may free it.
    bool stands = true;
    if (ColCount() == 1) {
        stands = setColWidths(ACol, cw);
    } else {
        int others = 0;
        for (int c = 0; c < ColCount(); ++c)
            if (c != ACol) others += ColWidths(c);
        if (others < cw) stands = setColWidths(ACol, cw - others - 1);
        else if (LeftCol() == FixedCols()) stands = setColWidths(ACol, DefaultColWidth());
    }
    if (!stands) return;
    FColchgFlg = true;
    FIsColChanging = false;
    if (FFloatingFooter->Visible()) LayoutPanels();
}

// ---------------------------------------------------------------- headers and column order

void TExStringGrid::SetColumnOrder() {
    // Every real column, hidden ones included.
    FColumnOrder.resize(size_t(std::max(0, TotalColCount())));
    for (int c = 0; c < int(FColumnOrder.size()); ++c) FColumnOrder[size_t(c)] = c;
}

// ---------------------------------------------------------------- look


int32_t TExStringGrid::GetVersionNr() const { return 0x06020103; }

QString TExStringGrid::GetVersionString() const {
    const uint32_t v = uint32_t(GetVersionNr());
    return QStringLiteral("%1.%2.%3.%4 Sep, 2012").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
}

QString TExStringGrid::Version() const {
    const uint32_t v = uint32_t(GetVersionNr());
    return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
}

QCursor TExStringGrid::Cursor() const { return cursor(); }
void TExStringGrid::SetCursor(const QCursor& Value) {
    setCursor(Value);
    FOldCursor = Value;
}

// ---------------------------------------------------------------- panels

bool TExStringGrid::UpdateSearchPanel() {
    if (!FSearchPanel || !FSearchFooter) return true;
    const TSearchFooter& f = *FSearchFooter;
    TSearchPanel& p = *FSearchPanel;
    // Highlights go with the footer they were made from, and are never kept under AlwaysHighLight.
    // The highlights' cells tell their change to the program's handlers, which may free the grid.
    if (((p.HiliteButton()->Down() && p.isVisible() && !f.Visible()) || f.AlwaysHighLight()) &&
        !plat::runOut(this, [&] { UnHilightInGrid(false); }))
        return false;
    p.setVisible(f.Visible());
    p.setFixedHeight(f.Visible() ? 32 : 0);
    p.FindNextCaption = f.FindNextCaption();
    p.FindPrevCaption = f.FindPrevCaption();
    p.MatchCaseCaption = f.MatchCaseCaption();
    p.HighLightCaption = f.HighLightCaption();
    p.HintClose = f.HintClose();
    p.HintFindNext = f.HintFindNext();
    p.HintFindPrev = f.HintFindPrev();
    p.HintHighlight = f.HintHighlight();
    p.SetColor(f.Color());
    p.SetColorTo(f.ColorTo());
    p.setFont(f.Font());
    p.ForwardButton()->SetCaption(f.FindNextCaption());
    p.BackwardButton()->SetCaption(f.FindPrevCaption());
    p.HiliteButton()->SetCaption(f.HighLightCaption());
    p.MatchCase()->SetCaption(f.MatchCaseCaption());
    const std::pair<QWidget*, QString> hints[] = {{p.ExitButton(), f.HintClose()},
                                                  {p.ForwardButton(), f.HintFindNext()},
                                                  {p.BackwardButton(), f.HintFindPrev()},
                                                  {p.HiliteButton(), f.HintHighlight()}};
    for (const auto& [w, hint] : hints) w->setToolTip(hint);
    const TControlStyle cs = FControlLook->ControlStyle();
    const bool themed = f.AutoThemeAdapt();
    for (TExGridButton* b : {p.ForwardButton(), p.BackwardButton(), p.HiliteButton()}) {
        if (themed) {
            b->SetAutoThemeAdapt(true);
            b->SetFlat(true);
        } else if (cs == csFlat || cs == csWinXP || cs == csTheme) {
            b->SetFlat(true);
        } else if (cs == csClassic) {
            b->SetFlat(false);
        }
    }
    p.HiliteButton()->setVisible(f.ShowHighLight());
    p.ExitButton()->setVisible(f.ShowClose());
    p.MatchCase()->setVisible(f.ShowMatchCase());
    p.BackwardButton()->setVisible(f.ShowFindPrev());
    p.ForwardButton()->setVisible(f.ShowFindNext());
    p.LayoutControls();
    LayoutPanels();
    if (f.Visible() && !keepLastRowAboveSearchFooter()) return false;
    return p.NotifyCreated();
}

void TExStringGrid::LayoutPanels() {
    if (!FFooterPanel || !FSearchPanel) return;
    const QRect cr = contentsRect();
    int bottom = cr.bottom() + 1;
    if (horizontalScrollBar()->isVisible()) bottom -= horizontalScrollBar()->height();
    int used = 0;
    for (QWidget* p : {static_cast<QWidget*>(FSearchPanel.get()), static_cast<QWidget*>(FFooterPanel.get())}) {
        const int h = p->isVisibleTo(this) ? p->height() : 0;
        p->setGeometry(cr.left(), bottom - used - h, cr.width(), h);
        used += h;
    }
    setViewportMargins(0, 0, 0, used);
}

// ---------------------------------------------------------------- focus window

void TExStringGrid::MoveFocusWindow() {
    if (!FFocusWindow || FocusWindowGrid() != this) return;
    const plat::TRect r = focusFrameRect(CellRect(Col(), Row()));
    // A cell shown larger or smaller than when the frame was made gets a frame of its new size.
    if (FFocusWindow->size() != QSize(r.Width() + 9, r.Height() + 9)) shapeFocusWindow(r);
    const QPoint tl = viewport()->mapToGlobal(QPoint(r.Left, r.Top));
    FFocusWindow->move(tl.x() - 4, tl.y() - 4);
}

void TExStringGrid::HideFocusWindow() {
    if (FocusWindowGrid() == this) SetFocusWindowGrid(nullptr);
    FFocusWindow->hide();
}

// ---------------------------------------------------------------- the owner form

void TExStringGrid::hideCellHint() {
    if (FCellHintWnd) FCellHintWnd->hide();
}

bool TExStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched == viewport()) {
        const auto* help = static_cast<const QHelpEvent*>(event);
        QString hint;
        TCellHintInfo info;
        info.CursorPos = help->pos();
        // The hint's handlers may free the grid, its viewport with it: the event ends there.
        if (!plat::runOut(this, [&] { plat::guarded([&] { ComputeCellHint(hint, info); }); })) return true;
        const QPoint at = viewport()->mapToGlobal(info.HintPos);
        QToolTip::hideText();
        HideApplicationHint();
        if (hint.isEmpty()) {
            hideCellHint();
        } else {
            // The grid's own window, so that the hint takes its colour and its widest width: HTML
            // and wide-encoded texts rendered, any other text as it stands.
            if (!FCellHintWnd) FCellHintWnd = std::make_unique<THTMLHintWindow>(this);
            FCellHintWnd->SetImages(GridImages());
            FCellHintWnd->SetPictureContainer(PictureContainer());
            const int maxWidth = info.HintMaxWidth > 0 ? info.HintMaxWidth : THTMLHintWindow::kMaxHintWidth;
            if (ApplicationHTMLHints() || info.HTMLWindow)
                FCellHintWnd->ActivateHint(at, hint, maxWidth, info.HintColor);
            else
                FCellHintWnd->ActivatePlainHint(at, hint, maxWidth, info.HintColor);
        }
        return true;
    }
    // The cell's hint goes with the pointer's next press, key or wheel turn.
    if (watched == viewport() && FCellHintWnd && FCellHintWnd->isVisible() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
         event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress))
        hideCellHint();
    if (watched == viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<const QMouseEvent*>(event);
        FUserPress = press->button() == Qt::LeftButton;
        // The press noted before the notices told ahead of it: MouseDown follows the cell it fell on.
        FPressAhead.Armed = std::exchange(FPressAhead.Noted, false) && press->timestamp() == FPressAhead.Stamp &&
                            press->globalPosition() == FPressAhead.Global;
    }
    // A key of the edit reaches handlers that may free the grid, and the edit with it: the event
    // goes on only to a receiver that is left. An editor control's focus loss ends its edit (at once
    // when the focus goes to another control, else once Qt's focus change is over) and stops on a
    // freed grid; no other event calls out here (Qt goes on with the widget after a focus-in, and
    // with the hiding after the editor's hide, whose editing-done notice waits for it).
    bool handled = false;
    const QPointer<QObject> receiver(watched);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && watched == viewport() && FResume) {
        bool stands = false;
        plat::guarded([&] { stands = resumeAheadOfKey(static_cast<QKeyEvent*>(event), handled); });
        if (!stands) return handled || !receiver;
        if (handled) return true;
    }
    if (type == QEvent::Hide && watched == InplaceEditor()) {
        const plat::TWatch alive(this);
        plat::guarded([this] { defaultEditorHidden(); });
        if (!alive.alive()) return !receiver;
    }
    if (type == QEvent::FocusOut) {
        const plat::TWatch alive(this);
        plat::guarded([&] { (void)editorKey(watched, event); });  // a focus loss is never taken here
        if (!alive.alive()) return !receiver;
    }
    const bool reaches = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    if (reaches && !plat::runOut(this, [&] {
            // untouched after: the answer is read once the road has said the grid stands
            handled = linkKeyLeft(watched, event) || editorKey(watched, event);
        }))
        return handled || !receiver;
    if (handled) return true;
    if (watched == FOwnerForm.data() && event->type() == QEvent::Resize && !FInFormResize) {
        // The grid follows, and the event goes on: to the form's other filters (another grid's among
        // them, which follows in turn) and to the form's own handling, which reports what it raises
        // as every handler of a window does.
        // Qt goes on with the form after its resize event (its layout, the window's geometry): the
        // grid follows once that is over, from the form's size as it then is; its sizing reaches the
        // grid's handlers, which may free the grid or the form.
        plat::focusNotices::Tell(this, [this, form = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (!form || IsDestroying() || FInFormResize) return;
            FInFormResize = true;
            const auto done = plat::onExitAlive(this, [this] { FInFormResize = false; });
            plat::guarded([&] { FormResized(form, nullptr); });
        });
        return false;
    }
    return TBaseGrid::eventFilter(watched, event);
}

// ---------------------------------------------------------------- assign

void TExStringGrid::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TExStringGrid*>(Source);
    // A grid given itself has everything already; copying would clear its filter before reading it.
    if (!s || s == this) return;
    auto& src = const_cast<TExStringGrid&>(*s);
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    // The copy holds the source's cells alone: rows and columns hidden here come back first, so that
    // the copy overwrites them rather than keeping them aside to reappear among its cells.
    // The rows and columns coming back, and the fonts and settings taken over, tell their changes to
    // the program's handlers, which may free the grid: the copy stops there.
    if (NumHiddenRows() > 0 && !plat::runOut(this, [&] { UnHideRowsAll(); })) return;
    if (NumHiddenColumns() > 0 && !plat::runOut(this, [&] { UnHideColumnsAll(); })) return;
    if (!plat::runOut(this, [&] { Font().Assign(src.Font()); })) return;
    FActiveCellColor = s->FActiveCellColor;
    FActiveCellColorTo = s->FActiveCellColorTo;
    if (!plat::runOut(this, [&] { FActiveCellFont.Assign(s->FActiveCellFont); })) return;
    FActiveCellShow = s->FActiveCellShow;
    SetActiveRowShow(s->ActiveRowShow());
    if (!plat::runOut(this, [&] { FFilterDropDown->Assign(s->FFilterDropDown.get()); })) return;
    FAnchorHint = s->FAnchorHint;
    FAutoNumAlign = s->FAutoNumAlign;
    FAutoSize = s->FAutoSize;
    FAutoThemeAdapt = s->FAutoThemeAdapt;
    FAutoFilterUpdate = s->FAutoFilterUpdate;
    FMouseActions->Assign(s->FMouseActions.get());
    FNavigation->Assign(s->FNavigation.get());
    FGrouping->Assign(s->FGrouping.get());
    FSearchFooter->Assign(s->FSearchFooter.get());
    if (!plat::runOut(this, [&] { FPrintSettings->Assign(s->FPrintSettings.get()); })) return;
    FFilter->Clear();
    for (int i = 0; i < s->FFilter->Count(); ++i)
        FFilter->plat::TCollection<TFilterData>::Add().Assign(s->FFilter->Items(i));
    FHTMLSettings->Assign(s->FHTMLSettings.get());
    FBands->Assign(s->FBands.get());
    FCellNode->Assign(s->FCellNode.get());
    FSortSettings->Assign(s->FSortSettings.get());
    FDragScrollOptions->Assign(s->FDragScrollOptions.get());
    FDragDropSettings->Assign(s->FDragDropSettings.get());
    if (!plat::runOut(this, [&] { FProgressAppearance->Assign(s->FProgressAppearance.get()); })) return;
    FColumnSize->Assign(s->FColumnSize.get());
    FSyncGrid->Assign(s->FSyncGrid.get());
    FFocusHelper->Assign(s->FFocusHelper.get());
    FFixedRowAlways = s->FFixedRowAlways;
    // A lower count ends the edit of a column or row it cuts, whose handlers may free the grid.
    if (!changeColCount(s->ColCount()) || !changeRowCount(s->RowCount())) return;
    // Every size below may scroll the grid, whose handler may free it: the copy stops there.
    if (!changeFixedRows(s->FixedRows()) || !changeFixedCols(s->FixedCols()) ||
        !setDefaultColWidth(s->DefaultColWidth()) || !changeDefaultRowHeight(s->DefaultRowHeight()))
        return;
    if (!plat::runOut(this, [&] { SetFixedRowHeight(s->FFixedRowHeight); })) return;
    if (!plat::runOut(this, [&] { SetFixedColWidth(s->FixedColWidth()); })) return;
    FInvalidEntryTitle = s->FInvalidEntryTitle;
    FInvalidEntryIcon = s->FInvalidEntryIcon;
    FInvalidEntryText = s->FInvalidEntryText;
    if (!setOptions(s->Options())) return;
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    for (int c = 0; c < ColCount() && c < s->ColCount(); ++c)
        if (!setColWidths(c, s->ColWidths(c))) return;
    if (!plat::runOut(this, [&] { SetColumnHeaders(s->FColumnHeaders); })) return;
    for (int r = 0; r < RowCount() && r < s->RowCount(); ++r)
        if (!setRowHeights(r, s->RowHeights(r))) return;
    if (!held.End()) return;
    FScrollProportional = s->FScrollProportional;  // the field: no bar update yet
    FScrollSynch = s->FScrollSynch;
    FScrollHints = s->FScrollHints;
    FScrollBarAlways = s->FScrollBarAlways;
    SetScrollBars(s->ScrollBars());
    FScrollWidth = s->FScrollWidth;
    SetScrollColor(s->FScrollColor);
    SetScrollType(s->FScrollType);
    SetScrollWidth(s->FScrollWidth);
    if (!plat::runOut(this, [&] { AssignCells(Source); })) return;
    (void)update.End();  // the last step
}

// ---------------------------------------------------------------- form values

void SetConfiguratorFormValues(TExStringGrid& Grid) {
    // Each font change and the options reach the grid's handlers, which may free it: the values stop.
    const plat::TWatch alive(&Grid);
    plat::TFont& f = Grid.Font();
    plat::TFont& ff = Grid.FixedFont();
    plat::TFont& af = Grid.ActiveCellFont();
    for (plat::TFont* font : {&f, &ff, &af}) {
        if (!plat::runOut(alive, [&] { font->SetName(QStringLiteral("Tahoma")); })) return;
        if (!plat::runOut(alive, [&] { font->SetHeight(-11); })) return;
        if (font != &f && !plat::runOut(alive, [&] { font->SetStyle({plat::fsBold}); })) return;
    }
    if (!plat::runOut(alive, [&] {
            Grid.SetOptions({plat::goFixedVertLine, plat::goFixedHorzLine, plat::goVertLine, plat::goHorzLine,
                             plat::goRangeSelect});
        }))
        return;
    Grid.SetHoverRowCells({hcNormal, hcSelected});
    TControlLook& cl = Grid.ControlLook();
    cl.SetFixedGradientHoverFrom(plat::clGray);
    cl.SetFixedGradientHoverTo(plat::clWhite);
    cl.SetFixedGradientDownFrom(plat::clGray);
    cl.SetFixedGradientDownTo(plat::clSilver);
    // The drop-down editors' header and footer: shown, in Tahoma, without buttons.
    cl.DropDownHeader().SetVisible(true);
    cl.DropDownHeader().Font().SetName(QStringLiteral("Tahoma"));
    cl.DropDownHeader().Buttons().Clear();
    cl.DropDownFooter().SetVisible(true);
    cl.DropDownFooter().Font().SetName(QStringLiteral("Tahoma"));
    cl.DropDownFooter().Buttons().Clear();
    Grid.SetFloatFormat(QStringLiteral("%.2f"));
    Grid.SetFilterDropDownClear(QStringLiteral("(All)"));
    Grid.PrintSettings().SetDateFormat(QStringLiteral("dd/mm/yyyy"));
    Grid.PrintSettings().SetPageNumSep(QStringLiteral("/"));
    TSearchFooter& sf = Grid.SearchFooter();
    sf.SetFindNextCaption(QStringLiteral("Find &next"));
    sf.SetFindPrevCaption(QStringLiteral("Find &previous"));
    sf.SetHighLightCaption(QStringLiteral("Highlight"));
    sf.SetMatchCaseCaption(QStringLiteral("Match case"));
    sf.SetHintClose(QStringLiteral("Close"));
    sf.SetHintFindNext(QStringLiteral("Find next occurrence"));
    sf.SetHintFindPrev(QStringLiteral("Find previous occurrence"));
    sf.SetHintHighlight(QStringLiteral("Highlight occurrences"));
}

// ---------------------------------------------------------------- hidden columns

void TExStringGrid::rebuildColumnMaps() {
    FDisplToReal.clear();
    int d = 0;
    for (int c = 0; c < 512; ++c) {
        FRealToDispl[size_t(c)] = d;
        if (FVisibleCol[size_t(c)]) {
            FDisplToReal.push_back(c);
            ++d;
        }
    }
}

bool TExStringGrid::IsHiddenColumn(int ColIndex) const {
    return ColIndex >= 0 && ColIndex < 512 && !FVisibleCol[size_t(ColIndex)];
}

// Only columns below 512 are ever hidden: every column from 512 on stands the number of hidden
// columns to the left of its real place.
int TExStringGrid::DisplColIndex(int ACol) const {
    if (ACol < 0 || FNumHidden == 0) return ACol;
    if (ACol >= 512) return ACol - FNumHidden;
    return FRealToDispl[size_t(ACol)];
}

int TExStringGrid::RealColIndex(int ACol) const {
    if (ACol < 0 || FNumHidden == 0) return ACol;
    return ACol < int(FDisplToReal.size()) ? FDisplToReal[size_t(ACol)] : ACol + FNumHidden;
}

bool TExStringGrid::hideColumns(int FromCol, int ToCol) {
    // An open-ended range stops at the last real column that can be hidden.
    const int last = std::min({ToCol, kMaxHideCol - 1, TotalColCount() - 1});
    // An open edit closes first, while its column still maps to its own cell. Its end and the
    // cursor's moves below run the program's handlers: the hiding stops where one freed the grid.
    const plat::TWatch alive(this);
    changeTakesEditedCell(RealCol() >= FromCol && RealCol() <= last);
    if (!StructureChanging()) return false;
    if (EditorMode() && !plat::runOut(alive, [&] { HideEditor(); })) return false;
    plat::TBracket held = holdScrollNotice();
    bool hid = false;
    for (int c = std::max(0, FromCol); c <= last && c < TotalColCount(); ++c) {
        if (!FVisibleCol[size_t(c)] || ColCount() < 2) continue;
        hid = true;
        const int d = DisplColIndex(c);
        // The disjunct column flags are by display column: those right of it move left with theirs,
        // and its own waits for it to be shown again.
        FHiddenColSelect[size_t(c)] = size_t(d) < FColSelect.size() && FColSelect[size_t(d)];
        if (size_t(d) < FColSelect.size()) FColSelect.erase(FColSelect.begin() + d);
        // The picked cells right of it move left with their columns; the list tells its change to
        // whoever listens, which may free the grid.
        if (!plat::runOut(alive, [&] { dropSelectedCells(true, {d}); })) return false;
        FAllColWidths[size_t(c)] = int16_t(ColWidths(d));
        for (int i = d; i <= ColCount() - 2; ++i)
            if (!setColWidths(i, ColWidths(i + 1))) return false;
        ++FNumHidden;
        FVisibleCol[size_t(c)] = false;
        rebuildColumnMaps();
        // The current cell keeps its display place; only off the end it moves one column left (an
        // open edit went back to its record through the change's resume above).
        if (Col() == ColCount() - 1 && !moveCurrent(Col() - 1, Row(), true, false)) return false;
        const int fixedBefore = TBaseGrid::FixedCols();
        if (!plat::runOut(alive, [&] { TBaseGrid::SetColCount(ColCount() - 1); })) return false;
        if (TBaseGrid::FixedCols() < fixedBefore) FFixedColsKept = std::max(FFixedColsKept, fixedBefore);
    }
    // The widths moved left before the count fell: the stretched column fills what the hidden
    // columns left, as a change of widths would have it.
    if (hid && FColchgFlg && FColumnSize->Stretch() && FLoaded && parentWidget() &&
        FColumnSize->StretchColumn() < ColCount() &&
        !plat::runOut(alive, [&] { StretchColumnToFit(FColumnSize->StretchColumn()); }))
        return false;
    if (!followResumedCell() || !held.End()) return false;
    if (FControlList->Count() > 0 && !plat::runOut(alive, [&] { CellControlsUpdate(false); })) return false;
    RepaintGrid();
    return true;
}

void TExStringGrid::UnHideColumns(int FromCol, int ToCol) {
    // The editor's hiding reaches the exit handlers, and the new count and widths may scroll the
    // grid or move its cell controls: the handlers reached may free the grid, and the showing stops.
    const plat::TWatch alive(this);
    // An open edit closes while its column still maps to its own cell, and opens there again once
    // the columns are shown (the current cell with it), as when columns are hidden: the keys typed
    // next reach the cell they were typed into. Without an edit the current cell keeps its display
    // place.
    bool showing = false;
    for (int c = std::max(0, FromCol); c <= ToCol && c < 512 && !showing; ++c) showing = !FVisibleCol[size_t(c)];
    if (showing) {
        changeTakesEditedCell(false);
        if (!StructureChanging()) return;
    }
    if (EditorMode() && !plat::runOut(alive, [&] { HideEditor(); })) return;
    plat::TBracket held = holdScrollNotice();
    for (int c = std::max(0, FromCol); c <= ToCol && c < 512; ++c) {
        if (FVisibleCol[size_t(c)]) continue;
        --FNumHidden;
        FVisibleCol[size_t(c)] = true;
        rebuildColumnMaps();
        if (!plat::runOut(alive, [&] { TBaseGrid::SetColCount(ColCount() + 1); })) return;
        const int d = DisplColIndex(c);
        const bool flag = std::exchange(FHiddenColSelect[size_t(c)], false);
        if (flag && FColSelect.size() < size_t(d)) FColSelect.resize(size_t(d), false);
        if (size_t(d) <= FColSelect.size() && (flag || size_t(d) < FColSelect.size()))
            FColSelect.insert(FColSelect.begin() + d, flag);
        if (!plat::runOut(alive, [&] {
                listedcells::move(*FSelectedCells, true, [d](int v) { return v >= d ? v + 1 : v; });
            }))
            return;
        // Each width may scroll the grid, whose handler may free it.
        for (int i = ColCount() - 1; i > d; --i)
            if (!setColWidths(i, ColWidths(i - 1))) return;
        if (!setColWidths(d, FAllColWidths[size_t(c)])) return;
    }
    if (FFixedColsKept > 0 && !giveBackFixedCols()) return;
    if (!followResumedCell() || !held.End()) return;
    if (FControlList->Count() > 0 && !plat::runOut(alive, [&] { CellControlsUpdate(false); })) return;
    RepaintGrid();
}

bool TExStringGrid::giveBackFixedCols() {
    if (FFixedColsKept <= TBaseGrid::FixedCols()) {
        FFixedColsKept = 0;
        return true;
    }
    // As many as the columns allow; the rest waits for more columns.
    const int n = std::min(FFixedColsKept, ColCount() - 1);
    // More fixed columns may scroll the grid, whose handler may free it.
    if (n > TBaseGrid::FixedCols() && !setFixedCols(n)) return false;
    if (n == FFixedColsKept) FFixedColsKept = 0;
    return true;
}

int TExStringGrid::AllColWidths(int ACol) const {
    if (IsHiddenColumn(ACol)) return FAllColWidths[size_t(ACol)];
    const int d = DisplColIndex(ACol);
    return d >= 0 && d < ColCount() ? ColWidths(d) : 0;
}

void TExStringGrid::SetAllColWidths(int ACol, int Value) { (void)changeAllColWidths(ACol, Value); }

bool TExStringGrid::changeAllColWidths(int ACol, int Value) {
    if (IsHiddenColumn(ACol)) {
        // Kept as a shown column keeps it: the store's 16 bits hold the widest a column may be.
        FAllColWidths[size_t(ACol)] = int16_t(std::clamp(Value, 0, int(plat::TStringGrid::kMaxColWidth)));
        return true;
    }
    const int d = DisplColIndex(ACol);
    return d < 0 || d >= ColCount() || setColWidths(d, Value);
}

// ---------------------------------------------------------------- ranges and hit tests

plat::TGridRect TExStringGrid::UsedCells() const {
    int minC = INT_MAX, minR = INT_MAX, maxC = -1, maxR = -1;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            QString text;
            if (!ReadCellEx(c, r, text)) return {};  // a display handler freed the grid
            if (text.isEmpty()) continue;
            minC = std::min(minC, c);
            minR = std::min(minR, r);
            maxC = std::max(maxC, c);
            maxR = std::max(maxR, r);
        }
    if (maxC < 0) return {0, 0, 0, 0};
    return {minC, minR, maxC, maxR};
}

int TExStringGrid::SaveStartCol() const { return FSaveFixedCells || FSaveFixedCols ? 0 : FixedCols(); }
int TExStringGrid::SaveEndCol() const {
    return FSaveFixedCells || FSaveFixedCols ? ColCount() - 1 : ColCount() - FFixedRightCols - 1;
}
int TExStringGrid::SaveColCount() const {
    return FSaveFixedCells || FSaveFixedCols ? ColCount() : ColCount() - FixedCols() - FFixedRightCols;
}
int TExStringGrid::SaveStartRow() const { return FSaveFixedCells || FSaveFixedRows ? 0 : FixedRows(); }
int TExStringGrid::SaveEndRow() const {
    return FSaveFixedCells || FSaveFixedRows ? RowCount() - 1 : RowCount() - FFixedFooters - 1;
}
int TExStringGrid::SaveRowCount() const {
    return FSaveFixedCells || FSaveFixedRows ? RowCount() : RowCount() - FixedRows() - FFixedFooters;
}

void TExStringGrid::ScreenToCell(QPoint Pt, int& ACol, int& ARow) const {
    const QPoint p = viewport()->mapFromGlobal(Pt);
    MouseToCell(p.x(), p.y(), ACol, ARow);
}

bool TExStringGrid::IsOnSizingBorder(int X, int Y) const {
    const plat::TGridCoord cell = MouseCoord(X, Y);
    if (cell.X < 0 || cell.Y < 0) return false;
    const plat::TRect r = TStringGrid::CellRect(cell.X, cell.Y);
    bool result = false;
    if (cell.Y <= FixedRows() && Options().contains(plat::goColSizing))
        result = X - r.Left < 4 || r.Right - X < 4;
    if (cell.X <= FixedCols() && Options().contains(plat::goRowSizing))
        result = Y - r.Top < 4 || r.Bottom - Y < 4;
    return result;
}

// ---------------------------------------------------------------- hidden rows

const std::vector<int>& TExStringGrid::hiddenUnique() const {
    if (!FHiddenUniqueValid) {
        FHiddenUnique.assign(FHiddenIdx.begin(), FHiddenIdx.end());
        FHiddenUnique.erase(std::unique(FHiddenUnique.begin(), FHiddenUnique.end()), FHiddenUnique.end());
        FHiddenUniqueValid = true;
    }
    return FHiddenUnique;
}

void TExStringGrid::addHiddenIdx(const std::vector<int>& Rows) {
    if (Rows.size() <= 8) {
        // A few rows: each goes after its equals, as the merge puts them; only the entries between
        // it and the nearer end move.
        for (const int r : Rows) {
            const auto at = std::upper_bound(FHiddenIdx.begin(), FHiddenIdx.end(), r);
            FHiddenIndexSteps += uint64_t(std::min(at - FHiddenIdx.begin(), FHiddenIdx.end() - at)) + 1;
            FHiddenIdx.insert(at, r);
        }
    } else {
        const size_t mid = FHiddenIdx.size();
        FHiddenIdx.insert(FHiddenIdx.end(), Rows.begin(), Rows.end());
        std::inplace_merge(FHiddenIdx.begin(), FHiddenIdx.begin() + ptrdiff_t(mid), FHiddenIdx.end());
        FHiddenIndexSteps += FHiddenIdx.size();
    }
    FHiddenUniqueValid = false;
    FHiddenItemIndexValid = false;
}

bool TExStringGrid::IsHiddenRow(int ARow) const {
    return std::binary_search(FHiddenIdx.begin(), FHiddenIdx.end(), ARow);
}

int TExStringGrid::DisplRowIndex(int ARow) const {
    if (FHiddenIdx.empty()) return ARow;
    return ARow - int(std::lower_bound(FHiddenIdx.begin(), FHiddenIdx.end(), ARow) - FHiddenIdx.begin());
}

int TExStringGrid::RealRowIndex(int ARow) const {
    if (FHiddenIdx.empty()) return ARow;
    // The real row d + k where k hidden rows lie below it: the first k with H[k] - k > d.
    const std::vector<int>& h = hiddenUnique();
    size_t lo = 0, hi = h.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (h[mid] - int(mid) <= ARow) lo = mid + 1;
        else hi = mid;
    }
    return ARow + int(lo);
}

namespace {
// The last item whose real row is at most ARealRow, found by bisection (-1: none); exact while
// the items stand in the order of their rows, as rows hidden one by one keep them.
int lastItemAtOrBefore(const TGridItems& Items, int ARealRow) {
    int lo = 0, hi = Items.Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Items.Items(mid).RealIdx <= ARealRow)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// The first item from From on whose real row lies after ARealRow, the items from From on standing
// in the order of their rows: steps that double from From, then a bisection inside the last one,
// so rows placed in ascending order cost the items between them, not a search over the list each.
int firstItemAfter(const TGridItems& Items, int ARealRow, int From, uint64_t& Steps) {
    const int count = Items.Count();
    int lo = From, hi = From;  // the items in [From, lo) lie at or before the row
    for (int step = 1; hi < count; step *= 2) {
        ++Steps;
        if (Items.Items(hi).RealIdx > ARealRow) break;
        lo = hi + 1;
        hi = int(std::min<int64_t>(count, int64_t(hi) + step));
    }
    while (lo < hi) {
        ++Steps;
        const int mid = lo + (hi - lo) / 2;
        if (Items.Items(mid).RealIdx <= ARealRow)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
}  // namespace

void TExStringGrid::keepHidden(std::vector<plat::TGridStore::TRowRecord> Records, const std::vector<int>& Heights,
                               const std::vector<int>& RealRows, const std::vector<int>& Idx, bool Listed,
                               int Level, int FixedBefore, const std::vector<uint8_t>& Marks) {
    if (TBaseGrid::FixedRows() < FixedBefore) FFixedRowsKept = std::max(FFixedRowsKept, FixedBefore);
    // Items of rows hidden one by one stay in the order of their real rows; a filter level's items
    // follow the others. Rows come in ascending order (a range): each one's place is looked for
    // from the place of the one before.
    int from = 0;
    for (size_t i = 0; i < Records.size(); ++i) {
        if (i > 0 && RealRows[i] < RealRows[i - 1]) from = 0;
        const int pos = Listed ? FGridItems.Count() : firstItemAfter(FGridItems, RealRows[i], from, FHiddenSearchSteps);
        from = pos + 1;
        TGridItem& item = FGridItems.Insert(pos);
        item.Idx = Idx[i];
        item.RealIdx = RealRows[i];
        item.Height = Heights[i];
        item.Level = Level;
        item.Listed = Listed;
        item.Marks = i < Marks.size() ? Marks[i] : 0;
        item.Record() = std::move(Records[i]);
    }
    addHiddenIdx(RealRows);
}

void TExStringGrid::HideRows(int FromRow, int ToRow) {
    FromRow = std::max(FromRow, 0);
    ToRow = std::min(ToRow, TotalRowCount() - 1);
    if (FromRow > ToRow) return;
    std::vector<int> rows;  // the range's rows still shown, ascending
    // One walk along the hidden rows' index beside the range, not a search a row.
    auto hidden = std::lower_bound(FHiddenIdx.cbegin(), FHiddenIdx.cend(), FromRow);
    const auto walkedFrom = hidden;
    for (int r = FromRow; r <= ToRow; ++r) {
        while (hidden != FHiddenIdx.cend() && *hidden < r) ++hidden;
        if (hidden == FHiddenIdx.cend() || *hidden != r) rows.push_back(r);
    }
    FHiddenSearchSteps += uint64_t(hidden - walkedFrom);
    if (rows.empty()) return;
    // They stand together from the display row of the range's start.
    const int d = DisplRowIndex(FromRow);
    changeTakesEditedCell(Row() >= d && Row() < d + int(rows.size()));
    std::vector<int> shown(rows.size());
    std::iota(shown.begin(), shown.end(), d);
    (void)hideShownRows(shown, rows, rows, false);
}

void TExStringGrid::HideRowsEx(int FromRow, int ToRow) {
    if (FromRow < 0 || FromRow > ToRow || IsHiddenRow(FromRow)) return;
    const int d = DisplRowIndex(FromRow);
    const int n = std::min(ToRow - FromRow + 1, RowCount() - d);
    if (n <= 0) return;
    std::vector<int> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) rows[size_t(i)] = RealRowIndex(d + i);
    std::vector<int> shown(static_cast<size_t>(n));
    std::iota(shown.begin(), shown.end(), d);
    changeTakesEditedCell(Row() >= d && Row() < d + n);
    (void)hideShownRows(shown, rows, rows, false);
}

void TExStringGrid::HideRowList(const std::vector<int>& RowList) {
    if (RowList.empty()) return;
    changeTakesEditedCell(std::find(RowList.begin(), RowList.end(), Row()) != RowList.end());
    std::vector<int> reals(RowList.size());
    for (size_t i = 0; i < RowList.size(); ++i) reals[i] = RealRowIndex(RowList[i]);
    (void)hideShownRows(RowList, reals, RowList, true);
}

bool TExStringGrid::hideShownRows(const std::vector<int>& Shown, const std::vector<int>& Reals,
                                  const std::vector<int>& Idx, bool Listed) {
    // The open edit ends first. Its handlers may free the grid, or move, add or take rows away:
    // the places read before then name other rows, and nothing is hidden.
    TOneChange one(*this);
    if (!changeBeginsOnShape()) return false;
    // From here no handler runs until the rows are kept with those places: the marks' lists and
    // the scroll notice of a grid at its bottom wait, and tell their changes once the rows are
    // hidden whole.
    plat::TBracket marksHeld = holdMarkNotices();
    plat::TBracket held = holdScrollNotice();
    const std::vector<uint8_t> marks = takeHiddenRowMarks(Shown);  // untouched after: the notices wait
    // Each row keeps its height, so it comes back as high as it went.
    std::vector<int> heights;
    const int fixed = TBaseGrid::FixedRows();
    std::vector<plat::TGridStore::TRowRecord> records;
    const bool together = Shown.back() - Shown.front() + 1 == int(Shown.size());
    if (!(together ? takeRowRecords(Shown.front(), int(Shown.size()), records, heights)
                     : takeRowRecordList(Shown, records, heights)))
        return false;
    keepHidden(std::move(records), heights, Reals, Idx, Listed, Listed ? FFilterLevel : 0, fixed, marks);
    if (Listed) ++FFilterLevel;
    if (!held.End() || !marksHeld.End()) return false;
    if (FControlList->Count() > 0 && !plat::runOut(this, [&] { CellControlsUpdate(false); })) return false;
    RepaintGrid();
    return true;
}

plat::TBracket TExStringGrid::holdMarkNotices() {
    static constexpr std::unique_ptr<TIntList> TExStringGrid::*kLists[] = {
        &TExStringGrid::FModifiedRows, &TExStringGrid::FEnabledRows, &TExStringGrid::FSelectedCells,
        &TExStringGrid::FSelectedRows};
    return plat::TBracket(
        this,
        [this] {
            for (auto list : kLists) (this->*list)->HoldNotice();
        },
        [this] {
            // Each list's notice may free the grid, and the lists with it.
            const plat::TWatch alive(this);
            for (auto list : kLists) {
                (this->*list)->ReleaseNotice();
                if (!alive.alive()) return;
            }
        });
}

struct TExStringGrid::TTakenRow {
    int real, height;
    plat::TGridStore::TRowRecord record;
    uint8_t marks;
};

bool TExStringGrid::restoreItems(const std::function<bool(const TGridItem&)>& Pick) {
    bool any = false;
    for (int i = 0; i < FGridItems.Count() && !any; ++i) any = Pick(FGridItems.Items(i));
    if (!any) return true;
    // The open edit ends before an item leaves: its handlers may free the grid, or show, hide,
    // move or take rows away, and the rows' places are read afterwards. Ended later, as the rows
    // go back in, a handler that reshaped the grid would leave them out, and lost.
    TOneChange one(*this);
    if (!changeBegins()) return false;
    std::vector<TTakenRow> taken;
    // Texts of the grouped column kept for rows hidden at the grouping, by real row.
    std::vector<std::pair<int, QString>> kept;
    // Rows that took no part in a sub-grouping, by its entry and real row.
    std::vector<std::pair<int, int>> apart;
    taken.reserve(size_t(FGridItems.Count()));
    // One pass: each picked item hands over its row and leaves.
    FGridItems.DeleteWhere([&](plat::TCollectionItem& it) {
        TGridItem& item = static_cast<TGridItem&>(it);
        if (!Pick(item)) return false;
        taken.push_back({item.RealIdx, item.Height, std::move(item.Record()), item.Marks});
        if (const auto own = FGroupKept.find(&item); own != FGroupKept.end()) {
            kept.emplace_back(item.RealIdx, own->second);
            FGroupKept.erase(own);
        }
        for (const auto& left : leaveSubGroupApart(item)) apart.push_back(left);
        return true;
    });
    if (taken.empty()) return true;
    // Rows hidden one by one are already in order; only a filter level's items, kept after them,
    // need sorting (and a sort would copy the whole list into a buffer first).
    const auto byReal = [](const TTakenRow& a, const TTakenRow& b) { return a.real < b.real; };
    if (!std::is_sorted(taken.begin(), taken.end(), byReal)) std::stable_sort(taken.begin(), taken.end(), byReal);
    // The index without the rows coming back.
    std::vector<int> reals(taken.size());
    for (size_t i = 0; i < taken.size(); ++i) reals[i] = taken[i].real;
    std::deque<int> rest;
    std::set_difference(FHiddenIdx.begin(), FHiddenIdx.end(), reals.begin(), reals.end(), std::back_inserter(rest));
    FHiddenIdx.swap(rest);
    if (!putBackTaken(taken)) return false;
    keepGroupTexts(kept);
    pinSubGroupApart(apart);
    return true;
}

std::vector<std::pair<int, int>> TExStringGrid::leaveSubGroupApart(const TGridItem& Item) {
    std::vector<std::pair<int, int>> left;
    for (TSubGroupApart& a : FSubGroupApart)
        if (a.hidden.erase(&Item)) left.emplace_back(a.id, Item.RealIdx);
    return left;
}

void TExStringGrid::pinSubGroupApart(const std::vector<std::pair<int, int>>& Left) {
    // A row shown again still took no part in the sub-grouping: its record is followed wherever
    // it goes, hidden again or not. A handler the rows' coming back reached may have undone the
    // sub-grouping since.
    for (const auto& [entry, real] : Left) {
        const auto a = std::find_if(FSubGroupApart.begin(), FSubGroupApart.end(),
                                    [id = entry](const TSubGroupApart& x) { return x.id == id; });
        if (a != FSubGroupApart.end() && real >= 0 && real < TotalRowCount() && !IsHiddenRow(real))
            a->shown.push_back(PinRow(DisplRowIndex(real)));
    }
}

void TExStringGrid::keepGroupTexts(const std::vector<std::pair<int, QString>>& Kept) {
    // A row hidden at the grouping stands in no group: shown again, its own text still comes back
    // with the ungrouping, wherever its record goes.
    for (const auto& [real, text] : Kept)
        if (real >= 0 && real < TotalRowCount() && !IsHiddenRow(real))
            FGroupKeptShown.emplace_back(PinRow(DisplRowIndex(real)), text);
}

bool TExStringGrid::restoreItem(int AIndex) {
    TGridItem& item = FGridItems.Items(AIndex);
    std::vector<TTakenRow> taken;
    taken.push_back({item.RealIdx, item.Height, std::move(item.Record()), item.Marks});
    std::vector<std::pair<int, QString>> kept;
    if (const auto own = FGroupKept.find(&item); own != FGroupKept.end()) {
        kept.emplace_back(item.RealIdx, own->second);
        FGroupKept.erase(own);
    }
    const std::vector<std::pair<int, int>> apart = leaveSubGroupApart(item);
    FGridItems.Delete(AIndex);
    const auto at = std::lower_bound(FHiddenIdx.begin(), FHiddenIdx.end(), taken[0].real);
    if (at != FHiddenIdx.end() && *at == taken[0].real) {
        FHiddenIndexSteps += uint64_t(std::min(at - FHiddenIdx.begin(), FHiddenIdx.end() - at)) + 1;
        FHiddenIdx.erase(at);
    }
    if (!putBackTaken(taken)) return false;
    keepGroupTexts(kept);
    pinSubGroupApart(apart);
    return true;
}

bool TExStringGrid::putBackTaken(std::vector<TTakenRow>& taken) {
    FHiddenUniqueValid = false;
    FHiddenItemIndexValid = false;
    std::vector<int> positions(taken.size()), heights(taken.size());
    std::vector<uint8_t> marks(taken.size());
    std::vector<plat::TGridStore::TRowRecord> records;
    records.reserve(taken.size());
    // Rows hidden before the grid was given fewer rows come back at its end, in their order. A row's
    // display place is its real row less the rows still hidden below it: the rows come in order, so
    // the count goes on from the row before, by a walk along the index when the rows are many
    // beside it, else by a search in what is left of it.
    const int n = int(taken.size()), total = RowCount() + n;
    int prev = -1;
    const bool walk = taken.size() * 16 >= FHiddenIdx.size();
    auto hiddenBelow = FHiddenIdx.cbegin();
    for (size_t i = 0; i < taken.size(); ++i) {
        const int real = taken[i].real;
        if (walk) {
            const auto from = hiddenBelow;
            while (hiddenBelow != FHiddenIdx.cend() && *hiddenBelow < real) ++hiddenBelow;
            FHiddenSearchSteps += uint64_t(hiddenBelow - from);
        } else {
            FHiddenSearchSteps += uint64_t(std::bit_width(uint64_t(FHiddenIdx.cend() - hiddenBelow)));
            hiddenBelow = std::lower_bound(hiddenBelow, FHiddenIdx.cend(), real);
        }
        const int below = int(hiddenBelow - FHiddenIdx.cbegin());
        prev = positions[i] = std::clamp(real - below, prev + 1, total - (n - int(i)));
        heights[i] = taken[i].height;
        marks[i] = taken[i].marks;
        records.push_back(std::move(taken[i].record));
    }
    const bool modified = FShowModified->Enabled();
    FShowModified->SetEnabled(false);  // restoring marks nothing modified
    // An open edit's end as the rows come back reaches the program's handlers, which may free the grid.
    if (!insertRowRecordList(positions, std::move(records), heights)) return false;
    if (!putHiddenRowMarks(positions, marks)) return false;
    FShowModified->SetEnabled(modified);
    return plat::runOut(this, [&] { giveBackFixedRows(); });
}

void TExStringGrid::giveBackFixedRows() {
    if (FFixedRowsKept <= TBaseGrid::FixedRows()) {
        FFixedRowsKept = 0;
        return;
    }
    // As many as the rows allow; the rest waits for more rows.
    const int n = std::min(FFixedRowsKept, RowCount() - 1);
    // More fixed rows may scroll the grid, whose handler may free it.
    if (n > TBaseGrid::FixedRows() && !setFixedRows(n)) return;
    if (n == FFixedRowsKept) FFixedRowsKept = 0;
}

void TExStringGrid::UnHideRow(int ARow) {
    if (!IsHiddenRow(ARow)) return;
    // The open edit ends first, as restoreItems has it; the row's item is looked up afterwards.
    TOneChange one(*this);
    if (!changeBegins() || !IsHiddenRow(ARow)) return;
    // The last item of the row stands for it. Items in the order of their rows (rows hidden one
    // by one) are bisected; a filter level's items after them are looked through.
    int last = lastItemAtOrBefore(FGridItems, ARow);
    if (last < 0 || FGridItems.Items(last).RealIdx != ARow) {
        last = -1;
        for (int i = FGridItems.Count() - 1; i >= 0 && last < 0; --i)
            if (FGridItems.Items(i).RealIdx == ARow) last = i;
    }
    if (last < 0) return;
    if (!restoreItem(last)) return;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    RepaintGrid();
}

void TExStringGrid::UnHideRows(int FromRow, int ToRow) {
    if (!IsHiddenRow(FromRow)) return;
    if (!restoreItems([&](const TGridItem& item) { return item.RealIdx >= FromRow && item.RealIdx <= ToRow; }))
        return;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    RepaintGrid();
}

void TExStringGrid::UnHideRowsAll() {
    if (!restoreItems([](const TGridItem&) { return true; })) return;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    RepaintGrid();
}

void TExStringGrid::UnHideRowList() {
    const int level = FFilterLevel - 1;
    // Only this level's rows: rows hidden one by one or by a lower level stay where they are.
    if (!restoreItems([level](const TGridItem& item) { return item.Listed && item.Level == level; })) return;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    RepaintGrid();
}

namespace {
// The item of a hidden real row in the index sorted by real row; the last of equal rows, as the
// per-row accessors read.
const TGridItem* hiddenItemOf(const std::vector<std::pair<int, const TGridItem*>>& index, int ARealRow) {
    auto it = std::upper_bound(index.begin(), index.end(), ARealRow,
                               [](int row, const auto& e) { return row < e.first; });
    if (it == index.begin() || std::prev(it)->first != ARealRow) return nullptr;
    return std::prev(it)->second;
}
}  // namespace

TCellProperties* TExStringGrid::HiddenRowObject(int ACol, int ARealRow) const {
    if (ACol < 0 || FGridItems.Count() == 0) return nullptr;
    const TGridItem* item = hiddenItemOf(hiddenItems(), ARealRow);
    if (!item) return nullptr;
    return dynamic_cast<TCellProperties*>(const_cast<TGridItem*>(item)->Record().Object(ACol));
}

int TExStringGrid::HiddenPinnedRow(const plat::TGridStore::TRowPin& Pin) const {
    for (int i = FGridItems.Count() - 1; i >= 0; --i)
        if (FGridItems.Items(i).Record().Holds(Pin)) return FGridItems.Items(i).RealIdx;
    return -1;
}

QString TExStringGrid::HiddenRowCell(int ACol, int ARealRow) const {
    if (ACol < 0 || FGridItems.Count() == 0) return QString();
    const TGridItem* item = hiddenItemOf(hiddenItems(), ARealRow);
    return item ? item->Record().Cell(ACol) : QString();
}

void TExStringGrid::SetHiddenRowCell(int ACol, int ARealRow, const QString& Value) {
    if (ACol < 0 || FGridItems.Count() == 0) return;
    if (const TGridItem* item = hiddenItemOf(hiddenItems(), ARealRow))
        const_cast<TGridItem*>(item)->Record().SetCell(ACol, Value);
}

QString TExStringGrid::GetCellsEx(int ACol, int ARealRow) const {
    // The hidden rows' index, not a walk of the items: a range of stored rows reads each once.
    if (IsHiddenRow(ARealRow))
        if (const TGridItem* item = hiddenItemOf(hiddenItems(), ARealRow)) return item->Record().Cell(ACol);
    return Cells(ACol, DisplRowIndex(ARealRow));
}
