/*
 * Edits the DALI devices, the set-access rules and the functions on three tab pages. Each showing
 * first resets the grids and then loads the two files over the defaults; OK validates the rules
 * and functions, saves both files and closes the form only if that worked. The function mnemonics
 * feed the drop-down list of the rules through SelFunct, which is rebuilt on each change of page.
 * loadFailed_ links loading with saving, so that an incomplete load is not written back without a
 * question. Do_Copy and Do_Copy_Fun record which of the two row lists the copied row came from.
 */
#include "building/UDALI_Access.h"

#include "building/BuildingLists.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using dali::text;

const QColor kPanelColor(248, 245, 237);
constexpr int kOKLeft = 16, kCancelLeft = 134;
// The two device buttons and the four row buttons share the places after OK and Cancel.
constexpr int kSecondLefts[4] = {252, 370, 488, 606};

// Set-access grid: headers, hints (-1: none) and widths by column.
constexpr int kRuleHeaders[13] = {4900, 4901, 4902, 4903, 4904, 4905, 4910, 4907, 4908, 4913, 4909, 4958, 4914};
// Runs parallel to the headers and widths by column number, so a new column needs an entry in all
// three arrays. The -1 of column 0 is never looked up, since Set_Lang collects hints from column 1
// on.
constexpr int kRuleHints[13] = {-1, 4915, 4916, 4917, 4918, 4919, 4924, 4921, 4922, 4927, 4923, 4959, 4928};
constexpr int kRuleWidths[13] = {40, 50, 80, 120, 80, 60, 70, 70, 70, 70, 70, 70, 130};

// Holds what one column of the functions grid needs; the position in the table below is the column
// number.
struct FunctionColumn {
    int header;
    int hint;
    TEditorType editor;
    int width;
    TColor colour;
};
const FunctionColumn kFunctionColumns[8] = {
    {4939, -1, edNormal, 40, clWindow},
    {4940, 4945, edComboList, 120, building::kIdentityColour},
    {4941, 4946, edComboList, 160, building::kProtocolColour},
    {4942, 4947, edComboEdit, 130, building::kProtocolColour},
    {4960, 4962, edComboList, 130, building::kDataColour},
    {4961, 4963, edNormal, 80, building::kDataColour},
    {4943, 4948, edNormal, 90, building::kIdentityColour},
    {4944, 4949, edNormal, 200, clWhite},
};

// The prefixes of the family's own messages (a gap in a list, a text a file cannot hold).
const char* const kListPrefix[2] = {"Functions - Error Row ", "Set Access - Error Row "};

void paintPanel(QWidget* w) {
    // A plain child widget does not paint its palette's window colour by itself, so without this
    // the panel would not show the new colour.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kPanelColor);
    w->setPalette(p);
}

// Only the left edge differs between buttons. With a width of 110 and a gap of 8, the places lie
// 118 apart: 16, 134, 252 and so on.
TFadeButton* button(QWidget* parent, const char* name, const char* caption, int left) {
    auto* b = NewHouseButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, 6, 110, 28);
    return b;
}

QWidget* page(QTabWidget* tabs, const char* name) {
    // Made without a parent because addTab hands the page over to the tab widget, which then owns
    // it. The tab title stays empty until Set_Lang writes it.
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(w, QString());
    return w;
}

}  // namespace

// The order matters here: the grids are built first, then the drop-down lists and the rule grid,
// and only then Set_Lang runs, because it writes headers, names and hints into all of them.
TFDALI_Access::TFDALI_Access(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FDALI_Access"));
    SetClientSize(kClientWidth, kClientHeight);
    paintPanel(this);
    SetTitleHeight(kTitleHeight);
    P_Title = TitleStrip();
    paintPanel(P_Title);
    L_SW_Code()->setText(g_SWCode);
    // The byte counts of other models of the family: never shown here.
    QLabel** labels[4] = {&L_NBI_Title, &L_NBI_Value, &L_NBO_Title, &L_NBO_Value};
    const char* labelNames[4] = {"L_NBI_Title", "L_NBI_Value", "L_NBO_Title", "L_NBO_Value"};
    for (int i = 0; i < 4; ++i) {
        *labels[i] = new QLabel(P_Title);
        (*labels[i])->setObjectName(QString::fromLatin1(labelNames[i]));
        (*labels[i])->hide();
    }

    PC_DALI = new QTabWidget(this);
    PC_DALI->setObjectName(QStringLiteral("PC_DALI"));
    TS_Select_Device = page(PC_DALI, "TS_Select_Device");
    TS_Set_Access = page(PC_DALI, "TS_Set_Access");
    TS_Functions = page(PC_DALI, "TS_Functions");

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    paintPanel(P_Button);
    Btn_OK = button(P_Button, "Btn_OK", "OK", kOKLeft);
    Btn_Cancel = button(P_Button, "Btn_Cancel", "Cancel", kCancelLeft);
    Btn_SelectAll = button(P_Button, "Btn_SelectAll", "Select All", kSecondLefts[0]);
    Btn_ClearAll = button(P_Button, "Btn_ClearAll", "Clear All", kSecondLefts[1]);
    Btn_DelRow = button(P_Button, "Btn_DelRow", "Delete Row", kSecondLefts[0]);
    Btn_InsRow = button(P_Button, "Btn_InsRow", "Insert Row", kSecondLefts[1]);
    Btn_CopyRow = button(P_Button, "Btn_CopyRow", "Copy Row", kSecondLefts[2]);
    Btn_PasteRow = button(P_Button, "Btn_PasteRow", "Paste Row", kSecondLefts[3]);
    // One more step after the last shared place: 606 + 118 = 724.
    Btn_DALI_Maps = button(P_Button, "Btn_DALI_Maps", "DALI Maps", kSecondLefts[3] + 118);
    Btn_DALI_Maps->hide();
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OKClick(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does
    plat::onSignal(Btn_SelectAll, &TFadeButton::clicked, this, [this]() { Btn_SelectAllClick(); });
    plat::onSignal(Btn_ClearAll, &TFadeButton::clicked, this, [this]() { Btn_ClearAllClick(); });
    plat::onSignal(Btn_DelRow, &TFadeButton::clicked, this, [this]() { Btn_DelRowClick(); });
    plat::onSignal(Btn_InsRow, &TFadeButton::clicked, this, [this]() { Btn_InsRowClick(); });
    plat::onSignal(Btn_CopyRow, &TFadeButton::clicked, this, [this]() { Btn_CopyRowClick(); });
    plat::onSignal(Btn_PasteRow, &TFadeButton::clicked, this, [this]() { Btn_PasteRowClick(); });

    buildDeviceGrids();
    // Needs the grids of the call before, because it attaches the menus to their columns and then
    // finishes both grids with Loaded.
    buildMenus();
    buildFunctionsGrid();

    // FormCreate: the drop-down lists, the texts, the first page, the set-access grid.
    DevSen = dali::deviceOrSensor();
    DevType = dali::deviceTypes();
    SenType = dali::sensorTypes();
    NumBytes = dali::numBytes();
    SenEvent = dali::events();
    Channel = dali::channels();
    SG = new TExStringGrid(TS_Set_Access);
    SG->setObjectName(QStringLiteral("SG"));
    Set_Table_Grid_Form(*SG, true);
    TS_Set_Access->layout()->addWidget(SG);
    Init_Table();
    SG->Loaded();
    Set_Lang();
    PC_DALI->setCurrentIndex(0);
    // Connected after the first page is selected, so the setup of that page runs once, through the
    // direct call on the next line.
    plat::onSignal(PC_DALI, &QTabWidget::currentChanged, this, [this](int) { PC_DALIChange(); });
    PC_DALIChange();
    // Lays out the title, pages and button panel once by hand; the null event tells the handler
    // that there is nothing to pass on to the base class.
    resizeEvent(nullptr);
}

void TFDALI_Access::buildDeviceGrids() {
    Splitter1 = new QSplitter(Qt::Vertical, TS_Select_Device);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Dragging the splitter can then not shrink a panel to nothing.
    Splitter1->setChildrenCollapsible(false);
    TS_Select_Device->layout()->addWidget(Splitter1);
    PDaliDevice = new QWidget;
    PDaliDevice->setObjectName(QStringLiteral("PDaliDevice"));
    auto* dl = new QVBoxLayout(PDaliDevice);
    dl->setContentsMargins(0, 0, 0, 0);
    CG_DALI_Device = new TExColumnGrid(PDaliDevice);
    CG_DALI_Device->setObjectName(QStringLiteral("CG_DALI_Device"));
    Set_Table_Grid_Form(*CG_DALI_Device);
    dl->addWidget(CG_DALI_Device);
    Splitter1->addWidget(PDaliDevice);
    PDaliGroupBroad = new QWidget;
    PDaliGroupBroad->setObjectName(QStringLiteral("PDaliGroupBroad"));
    PDaliGroupBroad->setMinimumHeight(30);
    auto* gl = new QVBoxLayout(PDaliGroupBroad);
    gl->setContentsMargins(0, 0, 0, 0);
    CG_DALI_GroupBroad = new TExColumnGrid(PDaliGroupBroad);
    CG_DALI_GroupBroad->setObjectName(QStringLiteral("CG_DALI_GroupBroad"));
    Set_Table_Grid_Form(*CG_DALI_GroupBroad);
    gl->addWidget(CG_DALI_GroupBroad);
    Splitter1->addWidget(PDaliGroupBroad);
    // Groups and broadcast are not configured here: their panel and its splitter stay hidden.
    PDaliGroupBroad->hide();

    // One row per short address; column 0 holds the device names, no row numbers.
    TExColumnGrid& d = *CG_DALI_Device;
    d.SetFixedCols(0);
    d.SetColCount(6);
    // The extra row is the header, so the device with index n stands in row n + 1 wherever this
    // grid is filled or read.
    d.SetRowCount(dali::kDevices + 1);
    const int widths[6] = {160, 70, 70, 110, 110, 260};
    for (int c = 0; c < 6; ++c) d.Columns().Items(c).SetWidth(widths[c]);
    // These two columns keep their state as cell text, "Y" or "N", and the load and save code uses
    // that text directly. The check boxes of the rule grid differ: their state is read and set by
    // calls of its own.
    for (int c : {int(dEnable), int(dMinMax)}) {
        TGridColumnItem& item = d.Columns().Items(c);
        item.SetEditor(edDataCheckBox);
        item.SetAlignment(taCenter);
    }
    // The device names come from the texts and are not saved: an edit there would be lost.
    d.Columns().Items(dName).ReadOnly = true;
    d.Columns().Items(dAddress).ReadOnly = true;
    d.Columns().Items(dDimming).SetEditor(edComboList);
    d.Columns().Items(dDimming).SetComboItems(dali::dimmingModes());
    d.Columns().Items(dRecall).SetEditor(edComboList);
    d.Columns().Items(dRecall).SetComboItems(dali::recallLevels());
    d.Columns().Items(dEnable).SetColor(building::kIdentityColour);
    d.Columns().Items(dMinMax).SetColor(building::kProtocolColour);
    d.Columns().Items(dRecall).SetColor(building::kProtocolColour);
    // The two hidden columns take no part in the file: loadDevices and saveFiles handle only
    // Enable, Min-Max and Recall.
    d.HideColumns(dAddress, dDimming);

    TExColumnGrid& g = *CG_DALI_GroupBroad;
    g.SetColCount(4);
    // The header and the 17 rows that Set_Lang names.
    g.SetRowCount(18);
    const int groupWidths[4] = {160, 110, 110, 260};
    for (int c = 0; c < 4; ++c) g.Columns().Items(c).SetWidth(groupWidths[c]);
    g.Columns().Items(1).SetEditor(edComboList);
    g.Columns().Items(1).SetComboItems(dali::dimmingModes());
    g.Columns().Items(2).SetEditor(edDataCheckBox);
    g.Columns().Items(2).SetAlignment(taCenter);
    g.Columns().Items(3).SetEditor(edComboList);
    g.Columns().Items(3).SetComboItems(dali::recallLevels());
}

void TFDALI_Access::buildMenus() {
    struct Entry {
        const char* caption;
        int column;
        QString value;
    };
    // Builds one menu whose entries each write a fixed value into a whole device column.
    const auto menu = [this](const char* name, std::initializer_list<Entry> entries) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        for (const Entry& e : entries) {
            QAction* a = m->addAction(QString::fromLatin1(e.caption));
            // Column and value are copied for the handler, because the entry list is gone by the
            // time the user picks an item.
            const int column = e.column;
            const QString value = e.value;
            plat::onSignal(a, &QAction::triggered, this, [this, column, value](bool) { setDeviceColumn(column, value); });
        }
        return m;
    };
    // The menus use the first three recall levels and the first two dimming modes by position, so
    // those lists must keep at least that many entries in this order.
    const QStringList& recall = dali::recallLevels();
    PM_MinMax = menu("PM_MinMax", {{"Select All", dMinMax, QStringLiteral("Y")}, {"Clear All", dMinMax, QStringLiteral("N")}});
    PM_Recall = menu("PM_Recall", {{"Select All None", dRecall, recall[0]},
                                   {"Select All Recall Min-Max Level for Switch", dRecall, recall[1]},
                                   {"Select All Recall Old Value Level for Switch", dRecall, recall[2]}});
    PM_Dimming = menu("PM_Dimming", {{"Select All Normal", dDimming, dali::dimmingModes()[0]},
                                     {"Select All Start Break", dDimming, dali::dimmingModes()[1]}});
    // A right click on the header opens them (the items' default kind of click).
    CG_DALI_Device->Columns().Items(dMinMax).ColumnPopup = PM_MinMax;
    CG_DALI_Device->Columns().Items(dRecall).ColumnPopup = PM_Recall;
    CG_DALI_Device->Columns().Items(dDimming).ColumnPopup = PM_Dimming;
    CG_DALI_Device->Loaded();
    CG_DALI_GroupBroad->Loaded();
}

void TFDALI_Access::buildFunctionsGrid() {
    CG = new TExColumnGrid(TS_Functions);
    CG->setObjectName(QStringLiteral("CG"));
    Set_Table_Grid_Form(*CG);
    TS_Functions->layout()->addWidget(CG);
    CG->SetColCount(8);
    CG->SetRowCount(dali::kFunctionRows + 1);
    for (int c = 0; c < 8; ++c) {
        TGridColumnItem& item = CG->Columns().Items(c);
        item.SetEditor(kFunctionColumns[c].editor);
        item.SetWidth(kFunctionColumns[c].width);
        item.SetColor(kFunctionColumns[c].colour);
    }
    // The drop-down lists are assigned by the column constants while editor, width and colour come
    // from kFunctionColumns by position, so both must agree when columns are moved.
    CG->Columns().Items(dali::fFunction).SetComboItems(dali::functions());
    CG->Columns().Items(dali::fCondition).SetComboItems(dali::conditions());
    CG->Columns().Items(dali::fValue).SetComboItems(dali::events());
    CG->Columns().Items(dali::fChannel).SetComboItems(dali::channels());
    CG->Columns().Items(dali::fChannel).DropDownCount = 16;
    CG->OnComboChange = [this](QObject* s, int c, int r, int i, const QString& t) { CGComboChange(s, c, r, i, t); };
    // Passes the address of the hint list, which is still empty here; the grid reads it when a
    // hint is shown, so it finds the texts Set_Lang adds later.
    gridEvents(*CG, &Hint_Fun);
    CG->Loaded();
}

void TFDALI_Access::Init_Table() {
    SG->SetColCount(13);
    SG->SetRowCount(dali::kRuleRows + 1);
    for (int c = 0; c < 13; ++c) SG->SetAllColWidths(c, kRuleWidths[c]);
    // Enable is a real check box in this grid, which is why the rule code treats that column apart
    // from the text cells.
    SG->AddCheckBoxColumn(dali::rEnable, true, false);
    for (int r = 1; r < SG->RowCount(); ++r) SG->SetCells(0, r, QString::number(r));
    // The choices in this grid depend on the cell, so they are supplied by a handler and not fixed
    // for a column.
    SG->OnGetEditorType = [this](QObject* s, int c, int r, TEditorType& e) { SGGetEditorType(s, c, r, e); };
    gridEvents(*SG, &Hint);
}

// Gives both row lists the same mouse, key and hint behaviour. The handlers refer to the grid that
// stores them, so that reference cannot outlive it; the hint list has to live as long as the grid.
void TFDALI_Access::gridEvents(TExStringGrid& grid, QStringList* hints) {
    grid.OnClickCell = [&grid](QObject*, int ARow, int ACol) {
        // A click on a row number selects the whole row; clicks on the header or on other columns
        // are left alone.
        if (ACol == 0 && ARow >= 1) grid.SelectRows(ARow, 1);
    };
    grid.OnDblClickCell = [&grid](QObject*, int ARow, int ACol) { Grid_Auto_Size_Col(grid, ARow, ACol); };
    grid.OnKeyPress = [&grid](QObject*, QChar& Key) { Grid_Enter_Next_Cell(grid, Key); };
    grid.OnGridHint = [hints, &grid](QObject*, int ARow, int ACol, QString& hint) {
        hint.clear();
        // The hints go by the real column, so they still fit when the visible position differs.
        // The list starts with column 1, so real column 3 reads entry 2, and an entry that does
        // not exist gives an empty hint.
        const int real = grid.RealColIndex(ACol);
        if (ARow == 0 && real >= 1) hint = hints->value(real - 1);
    };
}

void TFDALI_Access::resizeEvent(QResizeEvent* event) {
    if (event) plat::TForm::resizeEvent(event);
    // The constructor sets the client size before it makes the pages and the button panel, so a
    // resize may arrive while there is nothing to lay out yet.
    if (!P_Button || !PC_DALI) return;
    const int w = width(), h = height();
    P_Title->setGeometry(0, 0, w, kTitleHeight);
    // The pages get the height that remains between the title strip and the button panel.
    PC_DALI->setGeometry(0, kTitleHeight, w, h - kTitleHeight - kButtonPanelHeight);
    P_Button->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
}

void TFDALI_Access::Set_Lang() {
    setWindowTitle(text(4500));
    L_SW_Desc()->setText(text(4501));
    Btn_OK->SetCaption(text(4502));
    Btn_Cancel->SetCaption(text(4503));
    Btn_SelectAll->SetCaption(text(4504));
    Btn_ClearAll->SetCaption(text(4505));
    Btn_OK->SetHint(text(4506));
    Btn_Cancel->SetHint(text(4507));
    Btn_SelectAll->SetHint(text(4508));
    Btn_ClearAll->SetHint(text(4509));
    Btn_DALI_Maps->SetCaption(text(4653));
    // Index n takes text 4510 + n and goes to row n + 1, below the header.
    for (int n = 0; n < dali::kDevices; ++n) CG_DALI_Device->SetCells(dName, n + 1, text(4510 + n));
    for (int c = 0; c < 6; ++c) CG_DALI_Device->Columns().Items(c).SetHeader(text(4658 + c));
    for (int c = 0; c < 4; ++c) CG_DALI_GroupBroad->Columns().Items(c).SetHeader(text(4664 + c));
    // Row 1 takes text 4668 and row 17 takes text 4684.
    for (int r = 1; r <= 17; ++r) CG_DALI_GroupBroad->SetCells(0, r, text(4667 + r));
    // Emptied first so that a second call, after a change of language, replaces the hints and does
    // not append to them. The list object itself must stay, since the grid handler holds its
    // address.
    Hint.clear();
    for (int c = 0; c < 13; ++c) {
        SG->SetCells(c, 0, text(kRuleHeaders[c]));
        // Column 0 has no hint, so the hint of column c lands at position c - 1, which is where
        // the grid's hint handler looks.
        if (c > 0) Hint << text(kRuleHints[c]);
    }
    Hint_Fun.clear();
    for (int c = 0; c < 8; ++c) {
        CG->Columns().Items(c).SetHeader(text(kFunctionColumns[c].header));
        if (c > 0) Hint_Fun << text(kFunctionColumns[c].hint);
    }
    PC_DALI->setTabText(0, text(4955));
    PC_DALI->setTabText(1, text(4956));
    PC_DALI->setTabText(2, text(4957));
    // Long headers ("Time Send", "Num Bytes") take a second line rather than wider columns.
    const std::initializer_list<TExStringGrid*> grids = {CG_DALI_Device, CG_DALI_GroupBroad, SG, CG};
    for (TExStringGrid* g : grids) Fit_Header_Row(*g);
}

// Pages ------------------------------------------------------------------------------------------

void TFDALI_Access::PC_DALIChange() {
    // The device buttons and the row buttons share the same places, so one group has to be hidden
    // whenever the other is shown.
    const bool devices = PC_DALI->currentWidget() == TS_Select_Device;
    Btn_SelectAll->setVisible(devices);
    Btn_ClearAll->setVisible(devices);
    TFadeButton* rowButtons[4] = {Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow};
    for (int i = 0; i < 4; ++i) {
        rowButtons[i]->move(kSecondLefts[i], rowButtons[i]->y());
        rowButtons[i]->setVisible(!devices);
    }
    Btn_SelectAll->move(kSecondLefts[0], Btn_SelectAll->y());
    Btn_ClearAll->move(kSecondLefts[1], Btn_ClearAll->y());
    Btn_DALI_Maps->hide();
    // Rebuilt on each change of page, so a mnemonic just edited on the functions page is offered
    // in the rule list as soon as the user switches over.
    Compile_Function();
}

// The position in the list equals the function's row number, with "0 - None" in front. Row 3 with
// the mnemonic "Light" becomes "3 - Light", and a row without a mnemonic still gets its entry, so
// the numbering has no gaps.
void TFDALI_Access::Compile_Function() {
    SelFunct.clear();
    SelFunct << QStringLiteral("0 - None");
    for (int r = 1; r < CG->RowCount(); ++r)
        SelFunct << QString::number(r) + QStringLiteral(" - ") + CG->Cells(dali::fMnemonic, r);
}

void TFDALI_Access::SGGetEditorType(QObject*, int ACol, int ARow, TEditorType& AEditor) {
    // Chooses the list for the cell being edited. Columns without a list return early and leave
    // AEditor as the grid passed it in.
    const QStringList* items = nullptr;
    switch (ACol) {
    case dali::rDevSen: items = &DevSen; break;
    case dali::rType: {
        static const QStringList none;
        // The types offered depend on the first choice in the same row. If that is neither
        // "Device" nor "Sensor", for example still empty, the drop-down has no entries.
        const QString kind = SG->Cells(dali::rDevSen, ARow);
        items = kind == u"Device" ? &DevType : kind == u"Sensor" ? &SenType : &none;
        break;
    }
    case dali::rFunction: items = &SelFunct; break;
    case dali::rNumBytes: items = &NumBytes; break;
    default: return;
    }
    AEditor = edComboList;
    // Cleared first, or the choices of the cell edited before would stay in the list.
    SG->ClearComboString();
    for (const QString& s : *items) SG->AddComboString(s);
}

void TFDALI_Access::CGComboChange(QObject*, int ACol, int ARow, int, const QString& ASelection) {
    // Only a choice in the value column has an effect on another cell.
    if (ACol == dali::fValue) SetConditionOnEvent(ARow, ASelection);
}

void TFDALI_Access::SetConditionOnEvent(int ARow, const QString& Value) {
    // Some events come with a condition, which is filled in for the user. When the lookup returns
    // nothing, the condition already in the row is kept.
    if (const std::optional<QString> condition = dali::conditionForEvent(TrimCtl(Value)))
        CG->SetCells(dali::fCondition, ARow, *condition);
}

// Device page ------------------------------------------------------------------------------------

void TFDALI_Access::setDeviceColumn(int ACol, const QString& value) {
    // Starts below the header and overwrites the value of each device; the select and clear
    // buttons and the header menus all work through this.
    for (int r = 1; r < CG_DALI_Device->RowCount(); ++r) CG_DALI_Device->SetCells(ACol, r, value);
    CG_DALI_Device->update();
}

void TFDALI_Access::Btn_SelectAllClick() { setDeviceColumn(dEnable, QStringLiteral("Y")); }
void TFDALI_Access::Btn_ClearAllClick() { setDeviceColumn(dEnable, QStringLiteral("N")); }

// Showing ----------------------------------------------------------------------------------------

void TFDALI_Access::FormShow() {
    // Closes cell editors still open from an earlier showing before the rows under them are
    // refilled.
    End_Cell_Edits(*this);
    // The load steps only ever set this flag, so it has to be cleared before them. One flag serves
    // both files: a failure in either makes OK ask before saving.
    loadFailed_ = false;
    resetDevices();
    // A missing file is no failure; the defaults just set are then what the user sees.
    if (plat::fileExists(g_DALIAccessFile)) loadDevices();
    resetRules();
    if (plat::fileExists(g_DALI2AccessFile)) loadRules();
    // A row copied at an earlier showing is not pasted into this one.
    Do_Copy = false;
    Do_Copy_Fun = false;
    // Showing the form does not change the page, so the device grid may lie behind another tab.
    if (CG_DALI_Device->isVisible()) CG_DALI_Device->setFocus();
    // Comes after the rules are loaded, because it builds the function choices from the mnemonics
    // now in the grid.
    PC_DALIChange();
}

void TFDALI_Access::resetDevices() {
    // Min-Max Value and Recall Level too: a file without them must not show those of another project.
    for (int r = 1; r < CG_DALI_Device->RowCount(); ++r) {
        // These values also stand in for whatever the file leaves out, since loadDevices
        // overwrites only what it finds.
        CG_DALI_Device->SetCells(dEnable, r, QStringLiteral("N"));
        CG_DALI_Device->SetCells(dDimming, r, dali::dimmingModes()[0]);
        CG_DALI_Device->SetCells(dMinMax, r, QStringLiteral("N"));
        CG_DALI_Device->SetCells(dRecall, r, dali::recallLevels()[0]);
    }
}

void TFDALI_Access::loadDevices() {
    QString error;
    const std::optional<QByteArray> bytes = plat::readFile(g_DALIAccessFile, &error);
    if (!bytes) {
        loadFailed_ = true;
        plat::dialogs().error(QStringLiteral("Error in \"DALI_Access.xml\": %1").arg(error));
        return;
    }
    const dali::DevicesRead read = dali::readDevices(*bytes);
    // Any error ends the load before a cell is changed, so the device page then shows only
    // defaults.
    if (!read.error.isEmpty()) {
        loadFailed_ = true;
        plat::dialogs().error(read.error);
        return;
    }
    for (int n = 0; n < dali::kDevices; ++n) {
        const dali::DeviceRead& d = read.devices[size_t(n)];
        CG_DALI_Device->SetCells(dEnable, n + 1, d.enable ? QStringLiteral("Y") : QStringLiteral("N"));
        // Min-Max and Recall are optional in what was read; an absent one leaves the default from
        // resetDevices in the cell.
        if (d.minMax) CG_DALI_Device->SetCells(dMinMax, n + 1, *d.minMax ? QStringLiteral("Y") : QStringLiteral("N"));
        if (d.recall) CG_DALI_Device->SetCells(dRecall, n + 1, *d.recall);
    }
}

void TFDALI_Access::resetRules() {
    for (int r = 1; r < SG->RowCount(); ++r) {
        SG->SetCells(0, r, QString::number(r));
        // A fresh rule row starts enabled, and its state lives in the check box, so the loop below
        // leaves the text of that column alone.
        SG->SetCheckBoxState(dali::rEnable, r, true);
        for (int c = 1; c < SG->TotalColCount(); ++c) {
            if (c != dali::rEnable) SG->SetCells(c, r, QString());
            // A row a Delete left read-only is a fresh row again.
            SG->SetReadOnly(c, r, false);
        }
    }
    for (int r = 1; r < CG->RowCount(); ++r) {
        CG->SetCells(0, r, QString::number(r));
        for (int c = 1; c < CG->TotalColCount(); ++c) CG->SetCells(c, r, QString());
    }
    // Puts the cursor of both lists on the first data row, so the row buttons do not act on a row
    // chosen at an earlier showing.
    SG->SetRow(1);
    CG->SetRow(1);
}

void TFDALI_Access::loadRules() {
    QString error;
    const std::optional<QByteArray> bytes = plat::readFile(g_DALI2AccessFile, &error);
    if (!bytes) {
        loadFailed_ = true;
        plat::dialogs().error(QStringLiteral("Error in \"DALI2_Access.xml\": %1").arg(error));
        return;
    }
    // Unlike the device file, a partly read list is still shown: the rows that came back are
    // filled in first and the error is reported afterwards. Section 0 holds the functions and
    // section 1 the rules, the same order ruleRows uses for saving.
    const accesslist::ReadResult read = accesslist::readList(dali::rulesSchema(), *bytes);
    if (!read.sections.empty()) {
        const accesslist::Rows& functions = read.sections[0];
        // Row i of the file goes to grid row i + 1. Position 0 in a row is not used, so the
        // positions match the column numbers, and a value missing at the end of a row reads as
        // empty.
        for (int i = 0; i < int(functions.size()); ++i)
            for (int c = 1; c < CG->TotalColCount(); ++c) CG->SetCells(c, i + 1, functions[size_t(i)].value(c));
    }
    if (read.sections.size() > 1) {
        const accesslist::Rows& rules = read.sections[1];
        for (int i = 0; i < int(rules.size()); ++i) {
            const accesslist::Row& row = rules[size_t(i)];
            // Only an exact "N" switches a rule off; an empty or missing value counts as enabled,
            // like the default of a fresh row.
            SG->SetCheckBoxState(dali::rEnable, i + 1, row.value(dali::rEnable) != u"N");
            for (int c = dali::rEnable + 1; c < SG->TotalColCount(); ++c) SG->SetCells(c, i + 1, row.value(c));
        }
    }
    if (!read.error.isEmpty()) {
        loadFailed_ = true;
        plat::dialogs().error(read.error);
        return;
    }
    // Reached only when the list was read without an error. With room for 100 rows and a surplus
    // of 5, the message says that the section holds 105 and that the last 5 will be dropped.
    for (size_t s = 0; s < read.surplus.size(); ++s)
        if (read.surplus[s] > 0)
            plat::dialogs().warning(
                QStringLiteral("\"DALI2_Access.xml\": the section \"%1\" holds %2 rows, the table only %3: the last "
                               "%4 rows are not shown and will be dropped when the list is saved.")
                    .arg(QString::fromLatin1(dali::rulesSchema().sections[s].element))
                    .arg(dali::rulesSchema().sections[s].capacity + read.surplus[s])
                    .arg(dali::rulesSchema().sections[s].capacity)
                    .arg(read.surplus[s]));
}

// Validation and saving ------------------------------------------------------------------------------

std::vector<accesslist::Rows> TFDALI_Access::ruleRows() const {
    // Functions first, rules second: validation, messages and writing all find the lists by this
    // order. Every grid row is included, blank ones too.
    std::vector<accesslist::Rows> all(2);
    for (int r = 1; r < CG->RowCount(); ++r) {
        // The empty first entry stands for the row number column, so that position c in the row is
        // column c of the grid.
        accesslist::Row row{QString()};
        for (int c = 1; c < CG->TotalColCount(); ++c) row << CG->Cells(c, r);
        all[0].push_back(std::move(row));
    }
    for (int r = 1; r < SG->RowCount(); ++r) {
        accesslist::Row row{QString()};
        // Starts as false, so a row that yields no check box state is written as "N". The value is
        // appended directly after the placeholder, which fits only while Enable is column 1.
        bool checked = false;
        SG->GetCheckBoxState(dali::rEnable, r, checked);
        row << (checked ? QStringLiteral("Y") : QStringLiteral("N"));
        for (int c = dali::rEnable + 1; c < SG->TotalColCount(); ++c) row << SG->Cells(c, r);
        all[1].push_back(std::move(row));
    }
    return all;
}

bool TFDALI_Access::Controllo_dati() {
    // Works on what the grids show now, not on what was loaded. The function rows are also handed
    // to dali::rules, so the checks can take them into account.
    const std::vector<accesslist::Rows> rows = ruleRows();
    const accesslist::Problem p =
        accesslist::validate(dali::rulesSchema(), rows, dali::rules(rows[0], Get_Decimal_Separator()));
    if (p.kind == accesslist::Problem::None) return true;
    QString message;
    // A failed check brings its own text number and limit; the other kinds of problem are worded
    // with the column headers of the grid they belong to.
    if (p.kind == accesslist::Problem::Check) {
        message = dali::formatMessage(text(p.failure.text), p.row, p.failure.limit);
    } else {
        QStringList headers;
        const TExStringGrid& g = p.section == 0 ? static_cast<const TExStringGrid&>(*CG) : *SG;
        for (int c = 0; c < g.TotalColCount(); ++c) headers << g.Cells(c, 0);
        message = accesslist::problemMessage(dali::rulesSchema(), p, QString::fromLatin1(kListPrefix[p.section]), headers);
    }
    plat::dialogs().error(message);
    return false;
}

bool TFDALI_Access::saveFiles() {
    // Collected in row order, so entry 0 is the device in row 1.
    std::vector<dali::DeviceRow> devices;
    for (int r = 1; r < CG_DALI_Device->RowCount(); ++r)
        devices.push_back({CG_DALI_Device->Cells(dEnable, r), CG_DALI_Device->Cells(dMinMax, r),
                           CG_DALI_Device->Cells(dRecall, r)});
    // Both files or neither: the devices of this showing beside the rules of the last would be a
    // project nobody made. Both documents are made before either is written, and the devices file
    // goes back to what it was when the rules cannot be written.
    QString error;
    // One document object serves both files in turn: it is cleared, filled and turned into bytes
    // before it is cleared again for the rules.
    XML1.clear();
    dali::writeDevices(devices, XML1);
    const QByteArray deviceBytes = XML1.toBytes(&error);
    if (!error.isEmpty()) {
        plat::dialogs().error(QStringLiteral("\"DALI_Access.xml\" could not be saved: %1").arg(error));
        return false;
    }
    XML1.clear();
    accesslist::writeList(dali::rulesSchema(), ruleRows(), XML1);
    const QByteArray ruleBytes = XML1.toBytes(&error);
    if (!error.isEmpty()) {
        plat::dialogs().error(QStringLiteral("\"DALI2_Access.xml\" could not be saved: %1").arg(error));
        return false;
    }
    // Kept apart from the old bytes, because missing bytes can mean two things: there was no file,
    // or it could not be read. Only in the first case may the new file be deleted to undo the
    // save.
    const bool hadDevices = plat::fileExists(g_DALIAccessFile);
    const std::optional<QByteArray> oldDevices = hadDevices ? plat::readFile(g_DALIAccessFile) : std::nullopt;
    // If this first write fails, the rules file has not been touched, so there is nothing to put
    // back.
    if (!plat::atomicWrite(g_DALIAccessFile, deviceBytes, &error)) {
        plat::dialogs().error(QStringLiteral("\"DALI_Access.xml\" could not be saved: %1: %2").arg(g_DALIAccessFile, error));
        return false;
    }
    if (!plat::atomicWrite(g_DALI2AccessFile, ruleBytes, &error)) {
        QString message = QStringLiteral("\"DALI2_Access.xml\" could not be saved: %1: %2").arg(g_DALI2AccessFile, error);
        QString restoreError;
        // Three cases: with old bytes they are written back; with no file before, the new one is
        // removed; a file that existed but could not be read counts as not restored, and the user
        // is told.
        const bool restored = oldDevices ? plat::atomicWrite(g_DALIAccessFile, *oldDevices, &restoreError)
                                         : !hadDevices && QFile::remove(g_DALIAccessFile);
        if (!restored)
            message += QStringLiteral("\n\"DALI_Access.xml\" was saved already and could not be put back as it was%1")
                           .arg(restoreError.isEmpty() ? QString() : QStringLiteral(": ") + restoreError);
        plat::dialogs().error(message);
        return false;
    }
    return true;
}

void TFDALI_Access::Btn_OKClick() {
    // Validation, the overwrite question and saving follow each other, and a stop at any of them
    // leaves the form open with the entries still in it.
    if (!Controllo_dati()) return;
    // Asked only after a load that failed or was cut short, since saving would then replace file
    // content the user has never seen.
    if (loadFailed_ &&
        plat::dialogs().questionYesNo(
            QStringLiteral("The DALI files could not be read completely when this window opened, so it does not show "
                           "all of them. Saving replaces them with what is shown here. Overwrite them?")) !=
            plat::Answer::Yes)
        return;
    if (!saveFiles()) return;
    loadFailed_ = false;
    SetModalResult(plat::mrOk);
}

// Row buttons ----------------------------------------------------------------------------------------

void TFDALI_Access::Btn_DelRowClick() {
    // The row buttons are hidden on the device page, so any page other than the functions page
    // means the rule list.
    const bool functions = PC_DALI->currentWidget() == TS_Functions;
    TExStringGrid& g = functions ? static_cast<TExStringGrid&>(*CG) : *SG;
    const int row = g.Row();
    // Row 0 is the header and cannot be deleted.
    if (row < 1) return;
    if (plat::dialogs().questionYesNo(dali::formatMessage(text(4954), row, std::nullopt)) != plat::Answer::Yes) return;
    if (functions)
        Delete_Row_Grid(row, *CG);
    else
        Delete_Row_Check_Grid(row, *SG, true);
}

void TFDALI_Access::Btn_InsRowClick() {
    // The rule list needs the check-box variant of the helper, because its Enable state is not
    // held as cell text.
    if (PC_DALI->currentWidget() == TS_Functions)
        Insert_Row_Grid(CG->Row(), *CG, false);
    else
        Insert_Row_Check_Grid(SG->Row(), *SG, true);
}

void TFDALI_Access::Btn_CopyRowClick() {
    // A row copied in one list cannot be pasted into the other.
    if (PC_DALI->currentWidget() == TS_Functions) {
        // Exactly one of the two flags is set after a copy, so a new copy in one list also ends
        // the offer to paste into the other.
        Copy_Row_Grid(*CG, CG->Row());
        Do_Copy_Fun = true;
        Do_Copy = false;
    } else {
        Copy_Row_Check_Grid(*SG, SG->Row());
        Do_Copy = true;
        Do_Copy_Fun = false;
    }
}

void TFDALI_Access::Btn_PasteRowClick() {
    // The flag tells the helper whether a row of this list was copied during the present showing;
    // FormShow clears both flags.
    if (PC_DALI->currentWidget() == TS_Functions)
        Paste_Row_Grid(*CG, CG->Row(), Do_Copy_Fun);
    else
        Paste_Row_Check_Grid(*SG, SG->Row(), Do_Copy);
}
