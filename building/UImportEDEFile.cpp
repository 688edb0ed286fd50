/*
 * Reads an EDE file into List_EDE_Var and shows one object per grid row, where the user ticks what
 * to import, read and write. The list holds the real state: box clicks and the two select buttons
 * write to it, and OK copies nothing back from the grid. Grid row r stands for list element r - 1.
 * EDE_File has to be set before the window is shown, because FormShow loads it, and
 * App_BACnet_Type before OK, because it decides how the identity field is checked.
 */
#include "building/UImportEDEFile.h"

#include "building/BuildingLists.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/UserDialogs.h"
#include "shell/AccessListFile.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString text(int n) { return Text_Table.value(n); }

constexpr int kPanelHeight = 36;
constexpr int kButtonPanelHeight = 40;
const QColor kPanelColor(248, 245, 237);

// The order is shared with kColumnDefs and with the header texts, which Set_Lang finds by adding
// the column to 4804. A new or moved column has to change in all three places.
enum Column { cN, cImport, cRead, cWrite, cName, cObjectType, cInstance, cDescription, cCommandable, kColumns };

struct ColumnDef {
    int width;
    TEditorType editor;
    bool readOnly;
    TColor color;
};
// One entry per Column value, in the same order. The last column is a check box but read-only: it
// shows what the list holds for the object, and CGCheckBoxClick uses that to allow or refuse
// Write.
const ColumnDef kColumnDefs[kColumns] = {
    {35, edNormal, true, clWindow},
    {55, edDataCheckBox, false, building::kProtocolColour},
    {55, edDataCheckBox, false, building::kProtocolColour},
    {55, edDataCheckBox, false, building::kProtocolColour},
    {170, edNormal, true, building::kIdentityColour},
    {90, edNormal, true, building::kIdentityColour},
    {80, edNormal, true, building::kIdentityColour},
    {220, edNormal, true, clWhite},
    {90, edDataCheckBox, true, building::kDataColour},
};

QString yesNo(bool b) { return b ? QStringLiteral("Y") : QStringLiteral("N"); }

void paintPanel(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kPanelColor);
    w->setPalette(p);
}

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

TFImportEDEFile::TFImportEDEFile(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FImportEDEFile"));
    SetClientSize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    SetTitleHeight(kTitleHeight);
    paintPanel(TitleStrip());
    L_SW_Code()->setText(g_SWCode);

    P_ID_IP = named(new QWidget(this), "P_ID_IP");
    paintPanel(P_ID_IP);
    LID_IP = named(new QLabel(P_ID_IP), "LID_IP");
    LID_IP->setGeometry(16, 8, 300, 21);
    E_ID_IP = named(new QLineEdit(P_ID_IP), "E_ID_IP");
    E_ID_IP->setGeometry(320, 6, 160, 24);
    LID_IP->setBuddy(E_ID_IP);

    CG = named(new TExColumnGrid(this), "CG");
    Set_Table_Grid_Form(*CG);
    CG->SetColCount(kColumns);
    // One row more than the designed count, for the header in row 0. Show_Data_in_Grid later fits
    // the count to the file.
    CG->SetRowCount(kDesignedRows + 1);
    for (int c = 0; c < kColumns; ++c) {
        const ColumnDef& d = kColumnDefs[c];
        TGridColumnItem& item = CG->Columns().Items(c);
        item.SetEditor(d.editor);
        if (d.editor == edDataCheckBox) item.SetAlignment(taCenter);
        item.SetWidth(d.width);
        item.SetColor(d.color);
        item.ReadOnly = d.readOnly;
    }
    CG->OnCheckBoxClick = [this](QObject* s, int c, int r, bool state) { CGCheckBoxClick(s, c, r, state); };
    CG->Loaded();

    P_Button = named(new QWidget(this), "P_Button");
    paintPanel(P_Button);
    Btn_OK = named(NewHouseButton(QStringLiteral("OK"), P_Button, {110, 28, bsEncarta, plat::clYellow}), "Btn_OK");
    Btn_OK->setGeometry(16, 6, 110, 28);
    Btn_Cancel = named(NewHouseButton(QStringLiteral("Cancel"), P_Button), "Btn_Cancel");
    Btn_Cancel->setGeometry(134, 6, 110, 28);
    // Their captions are the window's own, in every language.
    Btn_Select_All = named(NewHouseButton(QStringLiteral("Select All"), P_Button), "Btn_Select_All");
    Btn_Select_All->setGeometry(252, 6, 110, 28);
    Btn_Unselect_All = named(NewHouseButton(QStringLiteral("Unselect All"), P_Button), "Btn_Unselect_All");
    Btn_Unselect_All->setGeometry(370, 6, 110, 28);

    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OKClick(); });
    // Cancel does not undo ticks already written to List_EDE_Var; only the modal result tells the
    // caller that the choice was dropped.
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does
    plat::onSignal(Btn_Select_All, &TFadeButton::clicked, this, [this]() { Btn_Select_AllClick(); });
    plat::onSignal(Btn_Unselect_All, &TFadeButton::clicked, this, [this]() { Btn_Unselect_AllClick(); });
    // Has to follow the creation of the buttons, the grid and the label, since it writes to all of
    // them.
    Set_Lang();
    resizeEvent(nullptr);
}

void TFImportEDEFile::resizeEvent(QResizeEvent* event) {
    // The constructor passes null to lay out the panels once before a real event arrives; the base
    // class must not be given that null.
    if (event) plat::TForm::resizeEvent(event);
    const int w = width(), h = height();
    P_ID_IP->setGeometry(0, kTitleHeight, w, kPanelHeight);
    // The grid takes the height left between the identity panel and the button panel, so it alone
    // grows with the window.
    CG->setGeometry(0, kTitleHeight + kPanelHeight, w, h - kTitleHeight - kPanelHeight - kButtonPanelHeight);
    P_Button->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
}

void TFImportEDEFile::Set_Lang() {
    setWindowTitle(text(4800));
    L_SW_Desc()->setText(text(4801));
    Btn_OK->SetCaption(text(4802));
    Btn_Cancel->SetCaption(text(4803));
    // Runs from 4804 for cN to 4812 for cCommandable; 4813 already belongs to the Write message.
    for (int c = 0; c < kColumns; ++c) CG->Columns().Items(c).SetHeader(text(4804 + c));
    LID_IP->setText(text(4815));
}

// The list is emptied before loading because Load_EDE_File returns early when the file cannot be
// read. Without that step the objects of an earlier showing would appear again under the new file.
void TFImportEDEFile::FormShow() {
    for (int r = 1; r < CG->RowCount(); ++r) {
        CG->SetCells(cN, r, QString::number(r));
        for (int c = 1; c < kColumns; ++c) CG->SetCells(c, r, QString());
    }
    if (E_ID_IP->isEnabled()) E_ID_IP->setFocus();
    Cancel_EDE_List_Vars();
    Load_EDE_File();
    Show_Data_in_Grid();
}

void TFImportEDEFile::Cancel_EDE_List_Vars() { List_EDE_Var.clear(); }

void TFImportEDEFile::Load_EDE_File() {
    // A file that gives no objects for a reason the user can mend says why; the window still opens.
    QString error;
    const std::optional<QByteArray> bytes = plat::readFile(EDE_File, &error);
    if (!bytes) {
        plat::dialogs().error(QStringLiteral("Error! The EDE file %1 could not be read: %2").arg(EDE_File, error));
        return;
    }
    // The result is stored before the error is looked at, so any objects returned together with an
    // error are still shown.
    List_EDE_Var = Load_EDE_Bytes(*bytes, &error);
    if (!error.isEmpty()) plat::dialogs().error(QStringLiteral("Error in the EDE file %1. %2").arg(EDE_File, error));
}

void TFImportEDEFile::Show_Data_in_Grid() {
    const int n = int(List_EDE_Var.size());
    // At least one data row stays under the header: 3 objects give 4 rows, and none gives 2.
    CG->SetRowCount(std::max(n, 1) + 1);
    for (int i = 0; i < n; ++i) {
        const TBACnet_Var& v = List_EDE_Var[size_t(i)];
        const int r = i + 1;
        CG->SetCells(cN, r, QString::number(r));
        CG->SetCells(cImport, r, yesNo(v.import));
        CG->SetCells(cRead, r, yesNo(v.read));
        CG->SetCells(cWrite, r, yesNo(v.write));
        CG->SetCells(cName, r, v.object_name);
        CG->SetCells(cObjectType, r, QString::number(v.object_type));
        CG->SetCells(cInstance, r, QString::number(v.object_instance));
        CG->SetCells(cDescription, r, v.description);
        CG->SetCells(cCommandable, r, yesNo(v.commandable));
    }
    // The lone row keeps its number but gets blank cells instead of N, as no object stands behind
    // it.
    if (n == 0) {
        CG->SetCells(cN, 1, QStringLiteral("1"));
        for (int c = 1; c < kColumns; ++c) CG->SetCells(c, 1, QString());
    }
}

void TFImportEDEFile::CGCheckBoxClick(QObject*, int ACol, int ARow, bool State) {
    // The header row gives -1 and is turned away by the range check below, like a row past the end
    // of the list.
    const int i = ARow - 1;
    if (i < 0 || i >= int(List_EDE_Var.size())) return;  // the empty row of a file without objects
    TBACnet_Var& v = List_EDE_Var[size_t(i)];
    // Write is accepted only for a commandable object. State is not consulted here, so a refused
    // click ends with N in the cell and false in the list, whichever way the box was going.
    if (ACol == cWrite && !v.commandable) {
        // The box is cleared first, so the message does not stand over a ticked box.
        CG->SetCells(cWrite, ARow, QStringLiteral("N"));
        v.write = false;
        plat::dialogs().error(text(4813) + QString::number(ARow) + text(4814));
        return;
    }
    // The three flags are independent: ticking Read or Write does not tick Import.
    if (ACol == cImport) v.import = State;
    if (ACol == cRead) v.read = State;
    if (ACol == cWrite) v.write = State;
}

// Changes Import alone and leaves Read and Write as they are. The loop runs over the list rather
// than the grid rows, so the blank row shown for an empty list is never ticked.
void TFImportEDEFile::Btn_Select_AllClick() {
    for (size_t i = 0; i < List_EDE_Var.size(); ++i) {
        List_EDE_Var[i].import = true;
        CG->SetCells(cImport, int(i) + 1, QStringLiteral("Y"));
    }
}

void TFImportEDEFile::Btn_Unselect_AllClick() {
    for (size_t i = 0; i < List_EDE_Var.size(); ++i) {
        List_EDE_Var[i].import = false;
        CG->SetCells(cImport, int(i) + 1, QStringLiteral("N"));
    }
}

void TFImportEDEFile::Btn_OKClick() {
    const QString id = E_ID_IP->text();
    if (App_BACnet_Type == 0) {
        uint8_t b1, b2, b3, b4;
        // A true result means the text is not a usable address. The four bytes are not used
        // afterwards; the call serves only as a check, and the address stays as text in E_ID_IP.
        if (Split_IP_Address(id, b1, b2, b3, b4)) {
            plat::dialogs().error(text(4816));
            return;
        }
    } else if (App_BACnet_Type == 1) {
        const int station = accesslist::listNumber(id, accesslist::NumberRule::Decimal);
        // Accepts 0 to 254, both ends included; 255 or a negative result brings the message.
        if (station < 0 || station > 254) {
            plat::dialogs().error(text(4817));
            return;
        }
    }
    // A failed check returns before this line, so the window stays open with the ticks and the
    // typed text intact for another try.
    SetModalResult(plat::mrOk);
}
