/*
 * Edits, for each slave of the DeviceNet network list, the area offset and mnemonic of its input
 * and output bytes. FormShow reads the slaves from the network file, lays the stored offsets over
 * them and selects the first slave, in that order. List_Slaves_DN holds the data; the two byte
 * grids show just the slave at index Slave_Before_Select, so their contents are copied back before
 * another slave is shown and before OK checks the list. OK then saves the whole list, while
 * networkRead_ and loadFailed_ decide whether it writes at all or asks first.
 */
#include "fieldbus/UDefOffset.h"

#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSlavePanelHeight = 162;
constexpr int kButtonPanelHeight = 40;
const QColor kPanelColor(248, 245, 237);  // 15595512
const QString kOffsetFileName = QStringLiteral("DNETM_DefOff.xml");

QString text(int n) { return Text_Table.value(n); }

// A child widget does not fill its own background by default, so the palette colour alone would
// leave the panel unpainted.
void paintPanel(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kPanelColor);
    w->setPalette(p);
}

struct ColumnDef {
    TEditorType editor;
    int width;
    TColor color;
};

void buildColumns(TExColumnGrid& grid, std::initializer_list<ColumnDef> columns, bool readOnly) {
    grid.SetColCount(int(columns.size()));
    // The header row stays while the grid has no row of data.
    grid.SetFixedRowAlways(true);
    grid.SetRowCount(1);
    int c = 0;
    for (const ColumnDef& def : columns) {
        TGridColumnItem& item = grid.Columns().Items(c++);
        item.SetEditor(def.editor);
        item.SetWidth(def.width);
        item.SetColor(def.color);
        item.ReadOnly = readOnly;
    }
    // These grids show no hints.
    grid.OnGridHint = [](QObject*, int, int, QString& hint) { hint.clear(); };
    grid.Loaded();
}

// A one-grid tab sheet.
QWidget* sheet(TExColumnGrid*& grid, const char* name, const char* gridName) {
    // The page has no parent yet; the tab widget takes ownership when the caller passes it to
    // addTab. The grid goes out through the reference, so the caller's member points into the
    // page.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    grid = new TExColumnGrid(page);
    grid->setObjectName(QString::fromLatin1(gridName));
    Set_Table_Grid_Form(*grid);
    l->addWidget(grid);
    return page;
}

}  // namespace

TFDefOffset::TFDefOffset(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FDefOffset"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    SetClientSize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    paintPanel(this);

    SetTitleHeight(kTitleHeight);
    P_Title = TitleStrip();
    paintPanel(P_Title);
    L_SW_Code()->setText(g_SWCode);

    // The slaves above, the bytes of the selected one below; the splitter shares the height.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    P_Slaves = new QWidget;
    P_Slaves->setObjectName(QStringLiteral("P_Slaves"));
    paintPanel(P_Slaves);
    auto* top = new QVBoxLayout(P_Slaves);
    top->setContentsMargins(0, 4, 0, 0);
    top->setSpacing(4);
    Label1 = new QLabel(P_Slaves);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setContentsMargins(16, 0, 0, 0);
    top->addWidget(Label1);
    CG_DN_Slaves = new TExColumnGrid(P_Slaves);
    CG_DN_Slaves->setObjectName(QStringLiteral("CG_DN_Slaves"));
    Set_Table_Grid_Form(*CG_DN_Slaves);
    // The ID is data like the rest of the slave's row, not a row number.
    CG_DN_Slaves->SetFixedCols(0);
    top->addWidget(CG_DN_Slaves, 1);
    buildColumns(*CG_DN_Slaves,
                 {{edNormal, 100, 13565902}, {edNormal, 100, 14024703}, {edNormal, 100, 14024703},
                  {edNormal, 160, clWindow}},
                 true);
    // A press on any cell of a slave shows that slave.
    CG_DN_Slaves->OnClickCell = [this](QObject*, int ARow, int) {
        if (ARow < 1 || ARow >= CG_DN_Slaves->RowCount()) return;
        // The row is set first because CG_DN_SlavesClick takes the slave from the grid's current
        // row, not from an argument.
        CG_DN_Slaves->SetRow(ARow);
        CG_DN_SlavesClick();
    };
    // A key that moves to another slave shows it, as a press on it does.
    CG_DN_Slaves->installEventFilter(this);
    Splitter1->addWidget(P_Slaves);

    P_Client = new QWidget;
    P_Client->setObjectName(QStringLiteral("P_Client"));
    paintPanel(P_Client);
    auto* bottom = new QVBoxLayout(P_Client);
    bottom->setContentsMargins(0, 4, 0, 0);
    bottom->setSpacing(2);
    Label2 = new QLabel(P_Client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(P_Client);
    Label3->setObjectName(QStringLiteral("Label3"));
    for (QLabel* l : {Label2, Label3}) {
        l->setContentsMargins(16, 0, 0, 0);
        bottom->addWidget(l);
    }
    PageControl1 = new QTabWidget(P_Client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = sheet(CG_ByteIN, "TabSheet1", "CG_ByteIN");
    TabSheet2 = sheet(CG_ByteOUT, "TabSheet2", "CG_ByteOUT");
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());
    bottom->addWidget(PageControl1, 1);
    for (TExColumnGrid* g : {CG_ByteIN, CG_ByteOUT})
        buildColumns(*g, {{edNormal, 60, clWindow}, {edComboList, 90, clWindow}, {edNormal, 300, clWindow}}, false);
    Splitter1->addWidget(P_Client);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    paintPanel(P_Button);
    Btn_OK = NewHouseButton(QStringLiteral("OK"), P_Button);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(16, 6, 110, 28);
    Btn_Cancel = NewHouseButton(QStringLiteral("Cancel"), P_Button);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(134, 6, 110, 28);
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { bitbtn1Click(); });
    // Cancel needs no undo: edits reach List_Slaves_DN at most, and FormShow rebuilds that list
    // from the files.
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does

    // layoutPanels needs the title, splitter and button panels, and Set_Lang writes to the labels,
    // buttons, tabs and grid columns, so both come after these are built.
    layoutPanels();
    PageControl1->setCurrentIndex(0);
    Set_Lang();
}

void TFDefOffset::layoutPanels() {
    const int w = width(), h = height();
    P_Title->setGeometry(0, 0, w, kTitleHeight);
    Splitter1->setGeometry(0, kTitleHeight, w, h - kTitleHeight - kButtonPanelHeight);
    P_Button->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
    // Sizes are set once, so a later resize keeps the split the user dragged. The slave pane
    // starts at 162 pixels and the byte pane gets the rest less the 3-pixel handle, not below 0 in
    // a very low window.
    if (!splitterPlaced_) {
        Splitter1->setSizes({kSlavePanelHeight, std::max(h - kTitleHeight - kButtonPanelHeight - kSlavePanelHeight - 3, 0)});
        splitterPlaced_ = true;
    }
}

void TFDefOffset::resizeEvent(QResizeEvent* event) {
    plat::TForm::resizeEvent(event);
    // A resize can arrive while the constructor is still building; P_Button is the last of the
    // three panels made, so once it is set the others exist.
    if (P_Button) layoutPanels();
}

bool TFDefOffset::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the key before the grid does, so Row() would still be the old row; the zero
    // timer defers the look until the key is handled. Row 0 is the header, so row 3 is slave 2,
    // and a key that stays on the shown slave reloads nothing.
    if (watched == CG_DN_Slaves && event->type() == QEvent::KeyPress)
        // Looked at once the grid has moved its current cell.
        QTimer::singleShot(0, this, [this] {
            plat::guarded([this] {
                const int row = CG_DN_Slaves->Row();
                if (row >= 1 && row < CG_DN_Slaves->RowCount() && row - 1 != Slave_Before_Select) CG_DN_SlavesClick();
            });
        });
    return plat::TForm::eventFilter(watched, event);
}

void TFDefOffset::Set_Lang() {
    setWindowTitle(text(2900));
    L_SW_Desc()->setText(text(2901));
    Btn_OK->SetCaption(text(2902));
    Btn_Cancel->SetCaption(text(2903));
    Btn_OK->SetHint(text(2904));
    Btn_Cancel->SetHint(text(2905));
    PageControl1->setTabText(0, text(2906));
    PageControl1->setTabText(1, text(2907));
    Label1->setText(text(2908));
    Label2->setText(text(2909));
    Label3->setText(text(2910));
    for (int c = 0; c < 4; ++c) CG_DN_Slaves->Columns().Items(c).SetHeader(text(2911 + c));
    for (int c = 0; c < 3; ++c) {
        CG_ByteIN->Columns().Items(c).SetHeader(text(2915 + c));
        CG_ByteOUT->Columns().Items(c).SetHeader(text(2918 + c));
    }
}

// Showing --------------------------------------------------------------------------------------------

void TFDefOffset::FormShow() {
    List_Slaves_DN.clear();
    MAX_BYTE_IN = 1440;
    MAX_BYTE_OUT = 1440;
    const auto items = [](int size) {
        // kNone comes first, so offset i is drop-down item i + 1; a size of 1440 gives 1441 items,
        // the last one reading 1439.
        QStringList l{devicenet::kNone};
        l.reserve(size + 1);
        for (int i = 0; i < size; ++i) l << QString::number(i);
        return l;
    };
    CG_ByteIN->Columns().Items(1).SetComboItems(items(MAX_BYTE_IN));
    CG_ByteOUT->Columns().Items(1).SetComboItems(items(MAX_BYTE_OUT));
    // This must precede Select_First: with an index left from the last showing, CG_DN_SlavesClick
    // would copy the old byte grids into the freshly read slaves.
    Slave_Before_Select = -1;
    loadFailed_ = false;
    networkRead_ = false;
    Load_Slave_DN();
    Load_Offset_Slave_DN();
    Select_First();
}

void TFDefOffset::Load_Slave_DN() {
    CG_DN_Slaves->SetRowCount(1);
    if (!plat::fileExists(g_DNETMNetFile)) return;
    // Set as soon as the file exists, so an unreadable one still counts as a network: OK then asks
    // before overwriting instead of closing without a save.
    networkRead_ = true;
    QString readError;
    const std::optional<QByteArray> bytes = plat::readFile(g_DNETMNetFile, &readError);
    if (!bytes) {
        loadFailed_ = true;
        plat::dialogs().error(QStringLiteral("Error in \"DNETM_Net.xml\": %1").arg(readError));
        return;
    }
    devicenet::Network net = devicenet::readNetwork(*bytes);
    // Only the slaves read are listed: every row of the slave grid has its slave.
    CG_DN_Slaves->SetRowCount(int(net.slaves.size()) + 1);
    for (size_t i = 0; i < net.rows.size(); ++i)
        for (int c = 0; c < 4; ++c) CG_DN_Slaves->SetCells(c, int(i) + 1, net.rows[i].value(c));
    List_Slaves_DN = std::move(net.slaves);
    // Whatever slaves came back with the error stay listed and can be edited; loadFailed_ makes OK
    // ask before they replace the offset file.
    if (!net.error.isEmpty()) {
        loadFailed_ = true;
        plat::dialogs().error(net.error);
    }
}

void TFDefOffset::Load_Offset_Slave_DN() {
    // A missing offset file is no error: the slaves keep the values readNetwork gave them, and no
    // message is shown.
    if (!plat::fileExists(g_DNETMDefOffFile)) return;
    QString error;
    const std::optional<QByteArray> bytes = plat::readFile(g_DNETMDefOffFile, &error);
    if (bytes) error = devicenet::readOffsets(*bytes, List_Slaves_DN);
    else error = QStringLiteral("Error in \"%1\": %2").arg(kOffsetFileName, error);
    if (!error.isEmpty()) {
        loadFailed_ = true;
        plat::dialogs().error(error);
    }
}

void TFDefOffset::Select_First() {
    if (CG_DN_Slaves->RowCount() < 2) {
        Slave_Before_Select = -1;
        Update_Slave_DN();
        return;
    }
    CG_DN_Slaves->SetRow(1);
    CG_DN_SlavesClick();
}

// Null when no slave is shown. The pointer goes into the vector, so it must not be kept across a
// reload of List_Slaves_DN.
TSlave_DN* TFDefOffset::shownSlave() {
    if (Slave_Before_Select < 0 || size_t(Slave_Before_Select) >= List_Slaves_DN.size()) return nullptr;
    return &List_Slaves_DN[size_t(Slave_Before_Select)];
}

void TFDefOffset::CG_DN_SlavesClick() {
    // Copy back first, while Slave_Before_Select still names the slave whose bytes are in the
    // grids; after the assignment below they would land in the newly selected slave.
    if (shownSlave()) Save_Data_ByteIN_ByteOUT();
    const int row = CG_DN_Slaves->Row();
    if (row >= 1 && row < CG_DN_Slaves->RowCount()) {
        CG_DN_Slaves->SelectRows(row, 1);
        Slave_Before_Select = row - 1;
    } else {
        Slave_Before_Select = -1;
    }
    Update_Slave_DN();
}

void TFDefOffset::Update_Slave_DN() {
    const TSlave_DN* s = shownSlave();
    if (!s) {
        CG_ByteIN->SetRowCount(1);
        CG_ByteOUT->SetRowCount(1);
        return;
    }
    const struct {
        TExColumnGrid* grid;
        const QStringList* offsets;
        const QStringList* mnemonics;
    } sides[] = {{CG_ByteIN, &s->SL_ByteIN, &s->SL_ByteIN_M}, {CG_ByteOUT, &s->SL_ByteOUT, &s->SL_ByteOUT_M}};
    for (const auto& side : sides) {
        const int n = int(side.offsets->size());
        // Byte i stands in row i + 1 under the header: 8 bytes need 9 rows, numbered 0 to 7 in the
        // first column.
        side.grid->SetRowCount(n + 1);
        for (int i = 0; i < n; ++i) {
            side.grid->SetCells(0, i + 1, QString::number(i));
            side.grid->SetCells(1, i + 1, (*side.offsets)[i]);
            side.grid->SetCells(2, i + 1, side.mnemonics->value(i));
        }
        if (n > 0) side.grid->SetRow(1);
    }
}

// Copies offsets and mnemonics from the grids to the slave shown, the reverse of Update_Slave_DN.
// The loop ends with the shorter of grid and offset list, so it cannot add bytes. False means no
// slave was shown and nothing was copied.
bool TFDefOffset::Save_Data_ByteIN_ByteOUT() {
    TSlave_DN* s = shownSlave();
    if (!s) return false;
    const struct {
        TExColumnGrid* grid;
        QStringList* offsets;
        QStringList* mnemonics;
    } sides[] = {{CG_ByteIN, &s->SL_ByteIN, &s->SL_ByteIN_M}, {CG_ByteOUT, &s->SL_ByteOUT, &s->SL_ByteOUT_M}};
    for (const auto& side : sides)
        for (int r = 1; r < side.grid->RowCount() && r - 1 < side.offsets->size(); ++r) {
            (*side.offsets)[r - 1] = side.grid->Cells(1, r);
            (*side.mnemonics)[r - 1] = side.grid->Cells(2, r);
        }
    return true;
}

// Checking and saving --------------------------------------------------------------------------------

void TFDefOffset::Reset_Array_Check() { devicenet::resetOwners(Check_Byte_Offset, MAX_BYTE_OUT); }

// Stops at the first problem found, so the user gets one message at a time: outputs, then inputs,
// then texts. The owner table is reset on each call, so a second OK does not start with the owners
// of the first.
bool TFDefOffset::Check_Data() {
    Reset_Array_Check();
    devicenet::OffsetProblem p = devicenet::checkOutputOffsets(List_Slaves_DN, Check_Byte_Offset);
    // An input byte read from outside the area would read what is not there.
    if (p.kind == devicenet::OffsetProblem::None) p = devicenet::checkInputOffsets(List_Slaves_DN, MAX_BYTE_IN);
    // A text the file could not hold would leave it unreadable.
    if (p.kind == devicenet::OffsetProblem::None) p = devicenet::unsavableText(List_Slaves_DN);
    if (p.kind == devicenet::OffsetProblem::None) return true;
    plat::dialogs().error(devicenet::offsetMessage(p, p.input ? MAX_BYTE_IN : MAX_BYTE_OUT));
    return false;
}

bool TFDefOffset::Save_Offset_Slave_DN() {
    // XML1 is a member and outlives the call, so the document of an earlier save is dropped first.
    XML1.clear();
    devicenet::writeOffsets(List_Slaves_DN, XML1);
    QString error;
    if (!XML1.save(g_DNETMDefOffFile, &error)) {
        plat::dialogs().error(QStringLiteral("\"%1\" could not be saved: %2").arg(kOffsetFileName, error));
        return false;
    }
    return true;
}

void TFDefOffset::bitbtn1Click() {
    // Edits to the slave on screen are still just in the grids, as moving to another slave is what
    // copies them back; without this the checks and the file would miss them.
    Save_Data_ByteIN_ByteOUT();
    if (!Check_Data()) return;
    // Without a network file there are no slaves to define: the offsets kept so far stay as they are.
    if (!networkRead_) {
        SetModalResult(plat::mrOk);
        return;
    }
    if (loadFailed_ &&
        plat::dialogs().questionYesNo(
            QStringLiteral("\"DNETM_Net.xml\" or \"%1\" could not be read completely when this window opened, so "
                           "the offsets shown are not all of them. Saving replaces \"%1\" with what is shown here. "
                           "Overwrite it?")
                .arg(kOffsetFileName)) != plat::Answer::Yes)
        return;
    // A failed save leaves the window open with the edits, so the user can try again or cancel.
    if (!Save_Offset_Slave_DN()) return;
    loadFailed_ = false;
    SetModalResult(plat::mrOk);
}
