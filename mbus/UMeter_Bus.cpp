/*
 * Edits the M-Bus network kept in the XML file g_MBusFile, with a tree of nodes and variables at
 * the left and a page of fields for each of the two at the right. FormShow reads the file into
 * Nodi_List and builds the tree, whose child positions serve as indexes into that list. TWClick
 * turns a selection into IND_NODO and IND_VAR and fills the fields; the add buttons check the
 * fields, then write them to the list and the tree. Edits stay in memory until OK writes the whole
 * list, while an import replaces the file at once. List and tree are matched by position, so both
 * must change together before TWClick runs again.
 */
#include "mbus/UMeter_Bus.h"

#include "controls/FadeButton.h"
#include "mbus/MBusCodeLists.h"
#include "mbus/UNewIDNode.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/IntConv.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

using mbus::TNetworkReadStatus;
using mbus::TNodo;
using mbus::TVariabile;

namespace {
// The editor's add and scan buttons go yellow when pressed, unlike the dialog buttons.
const THouseLook kEditorLook{170, 30, bsEncarta, plat::clYellow};

constexpr int kClientWidth = 834;
constexpr int kClientHeight = 662;
constexpr int kButtonHeight = 40;
constexpr int kTreeWidth = 330;
constexpr plat::TColor kPageColor = 15595512;  // the pages and their tabs
// Page rows: a label at the left, its input beside it.
constexpr int kLabelLeft = 10;
// Labels end at 10 + 170 = 180 and inputs start at 185, so these constants have to change together
// or the two columns overlap.
constexpr int kLabelWidth = 170;
constexpr int kInputLeft = 185;
constexpr int kInputWidth = 250;
constexpr int kRowTop = 12;
constexpr int kRowStep = 30;
constexpr int kWiredRows = 6;  // address rows, flags, list type, cut-after

// These are indexes into the type and dimension lists that fill CB_Var_ToD and CB_Var_Dim. The
// index is also the number stored in the variable, so an entry inserted ahead of them in a list
// moves them as well.
constexpr int kTypeVifAscii = 21;
constexpr int kTypeVifeUnit = 19;
constexpr int kTypeNoPostOperation = 20;  // this type and every later one take no post operation
constexpr int kDimVariableLength = 7;
constexpr int kCutAfterItems = 250;
constexpr int kUnitItems = 11;

// Row 0 lies at 12 and row 3 at 12 + 30 * 3 = 102.
int rowTop(int k) { return kRowTop + kRowStep * k; }

QString T(int n) { return Text_Table.value(n); }

// The house integer rule; a text that is not a number gives the fallback.
int32_t intOr(const QString& text, int32_t fallback) { return plat::tryStrToInt(text).value_or(fallback); }
// The ranges checked with this start at 0, so a text that is not a number fails the same test as a
// negative one and needs no message of its own.
int64_t int64OrMinusOne(const QString& text) { return plat::tryStrToInt64(text).value_or(-1); }

// Returns false so that a check can show its message and refuse in one statement, as in "return
// fail(881)". The copy and paste handlers have nothing to return and call it for the message
// alone.
bool fail(int text) {
    plat::dialogs().error(T(text));
    return false;
}

// The caption is taken when the check runs, so the message uses the language now shown. The edit
// pointer is borrowed and must outlive the check.
struct SavedText {
    QString caption;  // the field's label, for the message
    const QLineEdit* edit;
};

// Every text typed into the network is saved in "M_Bus.xml", the wireless boxes of a wired node
// too: a character the file cannot hold (a control character pasted in) is refused here, where it
// can be mended, rather than making a file the editor could not open again.
bool textsSavable(std::initializer_list<SavedText> fields) {
    // Stops at the first text that cannot be saved, so the user gets one message at a time and the
    // caller has changed nothing yet.
    for (const SavedText& f : fields) {
        const QString text = f.edit->text();
        const qsizetype at = plat::xmlUnholdableAt(text);
        if (at < 0) continue;
        // A label text "Name:" is quoted in the message as "Name".
        QString caption = f.caption.trimmed();
        if (caption.endsWith(u':')) caption.chop(1);
        // The character is shown as a hexadecimal code of at least four digits, because it may
        // have no visible form: a pasted character 1 reads U+0001.
        plat::dialogs().error(QStringLiteral("Error!! \"%1\" contains a character that cannot be saved (U+%2)")
                                  .arg(caption.trimmed())
                                  .arg(unsigned(text[at].unicode()), 4, 16, QLatin1Char('0')));
        return false;
    }
    return true;
}

// Sets only the object name; most texts come later from Set_Lang, so that a language change has
// one place to work on. The parent widget owns the label.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox* check(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The order of the items matters: the index of an entry is what the node or variable stores, not
// its text.
TIndexComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new TIndexComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// Both ends are included: numbers(0, 10) gives eleven entries. A start above the end gives an
// empty list.
QStringList numbers(int from, int to) {
    QStringList l;
    for (int i = from; i <= to; ++i) l << QString::number(i);
    return l;
}

// A label (or a check box or radio button leading its row) with its input beside it at row k.
void placeRow(QWidget* lead, QWidget* input, int k, int inputWidth = kInputWidth) {
    // A lead without an input, such as a check box, takes both columns: 170 + 250 = 420 wide. The
    // input is 24 high against 20 for the lead and starts 2 higher, so both are centred on the
    // same line.
    lead->setGeometry(kLabelLeft, rowTop(k), input ? kLabelWidth : kLabelWidth + kInputWidth, 20);
    if (input) input->setGeometry(kInputLeft, rowTop(k) - 2, inputWidth, 24);
}

const QString kRootCaption = QStringLiteral("M-Bus Network");

// Shown when OK would replace a network file that was not read whole.
const QString kReplaceUnreadFile = QStringLiteral(
    "\"M_Bus.xml\" could not be read whole when this window opened, so the network shown here lacks "
    "what could not be read. Saving replaces the file with the network shown here. Overwrite it?");

}  // namespace

// ---- TIndexComboBox ----

void TIndexComboBox::ShowValue(int value) {
    // The number is remembered even when the list has no such entry; the box then shows nothing
    // instead of a wrong choice. With the eleven unit entries, ShowValue(12) leaves the index at
    // -1 and kept_ at 12.
    kept_ = value;
    setCurrentIndex(value >= 0 && value < count() ? value : -1);
}

void TIndexComboBox::ShowFirst() {
    // Drops any number remembered by ShowValue, so that a value from the item shown before cannot
    // carry over into a new one. An empty list gets index -1.
    kept_ = -1;
    setCurrentIndex(count() > 0 ? 0 : -1);
}

void TIndexComboBox::SetDroppedWidth(int width) {
    droppedWidth_ = width;
    // A width of 0 restores the plain drop-down: no minimum for the list and no style sheet.
    view()->setMinimumWidth(width);
    // A wide list scrolls within its drop-down count rather than cover the screen.
    setStyleSheet(width > 0 ? QStringLiteral("QComboBox { combobox-popup: 0; }") : QString());
}

void TIndexComboBox::showPopup() {
    if (droppedWidth_ > 0) view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list must be open before it can be moved, since its window has its final size and place
    // only then.
    QComboBox::showPopup();
    if (droppedWidth_ <= 0) return;
    // A list wider than the box opens leftwards, so that it stays beside the page.
    QWidget* popup = view()->window();
    // Nothing is moved when the list has no window of its own, as the move would then shift the
    // form itself.
    if (!popup || popup == window()) return;
    // The right edges are lined up: with the box ending at 800 on the screen and a list 400 wide,
    // the list is moved to start at 400.
    const int right = mapToGlobal(QPoint(width(), 0)).x();
    const QRect g = popup->geometry();
    if (g.x() + g.width() != right) popup->move(right - g.width(), g.y());
}

// ---- TFMeter_Bus ----

TFMeter_Bus::TFMeter_Bus(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FMeter_Bus"));
    SetClientSize(kClientWidth, kClientHeight);
    SetTitleHeight(kTitleHeight);
    L_SW_Code()->setText(g_SWCode);
    L_MBus_NumByte = label(TitleStrip(), "L_MBus_NumByte");
    L_MBus_NumByte->setText(QStringLiteral("Bytes Used : 0"));
    L_MBus_NumByte->setGeometry(kClientWidth - 200, 38, 190, 24);
    L_MBus_NumByte->hide();

    const int bodyTop = kTitleHeight + 4;
    // Tree and pages end at 662 - 40 - 2 = 620, whatever the title height, which leaves 2 free
    // above the button strip at 622.
    const int bodyHeight = kClientHeight - kButtonHeight - bodyTop - 2;
    TW = new QTreeWidget(this);
    TW->setObjectName(QStringLiteral("TW"));
    TW->setGeometry(6, bodyTop, kTreeWidth, bodyHeight);
    TW->setColumnCount(1);
    TW->header()->hide();
    TW->setRootIsDecorated(false);
    TW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW->setSelectionMode(QAbstractItemView::SingleSelection);
    TW->setSelectionBehavior(QAbstractItemView::SelectRows);
    TW->setAllColumnsShowFocus(true);
    TW->setContextMenuPolicy(Qt::CustomContextMenu);

    PM_CopyPaste = new QMenu(this);
    PM_CopyPaste->setObjectName(QStringLiteral("PM_CopyPaste"));
    CopyVariable1 = PM_CopyPaste->addAction(QString());
    PasteVariable1 = PM_CopyPaste->addAction(QString());
    CopyNode1 = PM_CopyPaste->addAction(QString());
    PasteNode1 = PM_CopyPaste->addAction(QString());
    DeleteItems1 = PM_CopyPaste->addAction(QString());
    // Paste stays disabled until a copy has been made; the copy handlers enable it and FormShow
    // sets it again from what is still held.
    PasteVariable1->setEnabled(false);
    PasteNode1->setEnabled(false);

    ExPageControl1 = new TExPageControl(this);
    ExPageControl1->setObjectName(QStringLiteral("ExPageControl1"));
    // The page control starts at 342 and is 834 - 330 - 18 = 486 wide, so it ends at 828 and
    // leaves the same margin of 6 as the tree has at the left.
    ExPageControl1->setGeometry(kTreeWidth + 12, bodyTop, kClientWidth - kTreeWidth - 18, bodyHeight);
    ExPageControl1->SetTabPosition(plat::tpLeft);
    ExPageControl1->SetTabStyle(tsDotNet);
    ExPageControl1->SetMultiLine(true);
    ExPageControl1->SetDefaultTabColor(kPageColor);
    ExPageControl1->SetTabBackGroundColor(kPageColor);
    ExPageControl1->SetActiveColor(plat::clSkyBlue);
    ExPageControl1->TabMargin().SetTopMargin(10);
    ExPageControl1->TabMargin().SetRightMargin(20);
    ExPageControl1->SetTabOverlap(0);
    plat::TFont tabFont;
    tabFont.SetName(QStringLiteral("Verdana"));
    tabFont.SetHeight(-13);
    ExPageControl1->Font().Assign(tabFont);
    ExPageControl1->SetActiveFont(tabFont);
    // Gives both pages the same colours and font, and attaches each to the page control before any
    // field is placed on it.
    const auto sheet = [this](const char* name) {
        auto* s = new TExTabSheet(this);
        s->setObjectName(QString::fromLatin1(name));
        // The form is still being built: none of its handlers is set, nothing can free the pages.
        (void)s->SetPageControl(ExPageControl1);
        s->SetColor(kPageColor);
        s->SetTabColor(kPageColor);
        s->SetColorTo(plat::clNone);
        s->SetTabColorTo(plat::clNone);
        s->SetImageIndex(-1);
        s->Font().SetName(QStringLiteral("Verdana"));
        s->Font().SetHeight(-11);
        return s;
    };
    ExTabSheet1 = sheet("ExTabSheet1");
    ExTabSheet2 = sheet("ExTabSheet2");
    ExPageControl1->Loaded();
    buildNodePage();
    buildVariablePage();

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("P_Button"));
    buttons->setGeometry(0, kClientHeight - kButtonHeight, kClientWidth, kButtonHeight);
    const auto button = [buttons](const char* name, int left, int width) {
        auto* b = NewHouseButton(buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 6, width, 28);
        return b;
    };
    Btn_OK = button("Btn_OK", 12, 110);
    Btn_Cancel = button("Btn_Cancel", 128, 110);
    Btn_ImportNet = button("Btn_ImportNet", kClientWidth - 162, 150);
    FadeButton1 = button("FadeButton1", 260, 130);
    FadeButton1->SetCaption(QStringLiteral("SCAN DEVICE"));
    FadeButton3 = button("FadeButton3", 400, 130);
    FadeButton3->SetCaption(QStringLiteral("SCAN VARIABLES"));
    for (TFadeButton* b : {FadeButton1, FadeButton3}) {
        b->SetColorWhenDown(plat::clYellow);
        b->hide();
        b->setEnabled(false);
    }

    // Both signals are needed. A click on the item already selected does not change the selection,
    // yet it should fill the fields again from the list and so drop what was typed but not
    // applied. A click that does change the selection may run TWClick twice, which gives the same
    // result. The handlers are connected after both pages are built, so filling the boxes during
    // construction runs none of them.
    plat::onSignal(TW, &QTreeWidget::itemSelectionChanged, this, [this] { TWClick(); });
    plat::onSignal(TW, &QTreeWidget::itemClicked, this, [this] { TWClick(); });
    plat::onSignal(TW, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& pos) { PM_CopyPaste->popup(TW->viewport()->mapToGlobal(pos)); });
    plat::onSignal(CopyVariable1, &QAction::triggered, this, [this] { CopyVariable1Click(); });
    plat::onSignal(PasteVariable1, &QAction::triggered, this, [this] { PasteVariable1Click(); });
    plat::onSignal(CopyNode1, &QAction::triggered, this, [this] { CopyNode1Click(); });
    plat::onSignal(PasteNode1, &QAction::triggered, this, [this] { PasteNode1Click(); });
    plat::onSignal(DeleteItems1, &QAction::triggered, this, [this] { btn_Delete_ItemClick(); });
    plat::onSignal(btn_Add_Node, &TFadeButton::clicked, this, [this] { btn_Add_NodeClick(); });
    plat::onSignal(btn_Add_Var, &TFadeButton::clicked, this, [this] { btn_Add_VarClick(); });
    plat::onSignal(CB_Var_ToD, &QComboBox::currentIndexChanged, this, [this] { CB_Var_ToDChange(); });
    plat::onSignal(CB_Var_ToD, &QComboBox::activated, this, [this] { CB_Var_ToDChange(); });
    plat::onSignal(CB_Var_Dim, &QComboBox::currentIndexChanged, this, [this] { CB_Var_DimChange(); });
    plat::onSignal(CB_MBus_Type, &QComboBox::currentIndexChanged, this, [this] { CB_MBus_TypeChange(); });
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this] { FadeButton2Click(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this] { FadeButton4Click(); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does (and asks the same question)
    plat::onSignal(Btn_ImportNet, &TFadeButton::clicked, this, [this] { Btn_ImportNet_Click(); });

    // Creation: empty buffers, the layouts, the drop-down widths (measured against the boxes as
    // placed), the Nodes page, texts.
    MQTT_Topics.clear();
    // Creates the root item that NODE_ORIG points to; adding nodes and reading a selection both
    // rely on it.
    clearNetwork();
    Sposta_Oggetti_Var(0);
    Nodes_Move_Elements();
    Select_Width_ComboBox(CB_Var_ToD);
    Select_Width_ComboBox(CB_VIFE);
    Select_Width_ComboBox(CB_Topic);
    ExPageControl1->SetActivePage(ExTabSheet1);
    Set_Lang();
}

// Nothing is deleted by hand: widgets, menu and actions have Qt parents, and the tree deletes its
// own items.
TFMeter_Bus::~TFMeter_Bus() = default;

// Builds the node page with both sets of fields, wired and wireless, one over the other from row 3
// down. Nodes_Move_Elements later shows one set and hides the other, so both keep their contents
// while the bus type is switched.
void TFMeter_Bus::buildNodePage() {
    QWidget* p = ExTabSheet1;
    CB_Enable_Node = check(p, "CB_Enable_Node");
    CB_Enable_Node->setChecked(true);
    L_New_Node_Desc = label(p, "L_New_Node_Desc");
    E_New_Node_Desc = edit(p, "E_New_Node_Desc");
    L_MBus_Type = label(p, "L_MBus_Type");
    // The index is stored as MBus_Type: 0 is wireless and 1 is wired. Other methods test for 0, so
    // the order of the two entries is fixed.
    CB_MBus_Type = combo(p, "CB_MBus_Type", {QStringLiteral("wM-Bus"), QStringLiteral("M-Bus on wires")});
    CB_MBus_Type->setCurrentIndex(1);
    // The type label has no text of its own in the table: it keeps its caption in every language.
    L_MBus_Type->setText(QStringLiteral("M-Bus Type"));
    placeRow(CB_Enable_Node, nullptr, 0);
    placeRow(L_New_Node_Desc, E_New_Node_Desc, 1);
    placeRow(L_MBus_Type, CB_MBus_Type, 2);

    RB_ID_Primary = new QRadioButton(p);
    RB_ID_Primary->setObjectName(QStringLiteral("RB_ID_Primary"));
    // The two radio buttons share the page as parent, so Qt unchecks one when the other is
    // checked. That is why the code sets the chosen one and never clears the other.
    RB_ID_Primary->setChecked(true);
    E_New_Node_ID_Pri = edit(p, "E_New_Node_ID_Pri");
    E_New_Node_ID_Pri->setText(QStringLiteral("1"));
    RB_ID_Secondary = new QRadioButton(p);
    RB_ID_Secondary->setObjectName(QStringLiteral("RB_ID_Secondary"));
    E_New_Node_ID_Sec = edit(p, "E_New_Node_ID_Sec");
    E_New_Node_ID_Sec->setText(QStringLiteral("1"));
    CB_SND_NKE = check(p, "CB_SND_NKE");
    CB_Reset_App = check(p, "CB_Reset_App");
    L_Var_Type = label(p, "L_Var_Type");
    CB_Var_Type = combo(p, "CB_Var_Type", {QStringLiteral("By Type"), QStringLiteral("By Position")});
    CB_Var_Type->setCurrentIndex(0);
    L_Cut_After = label(p, "L_Cut_After");
    // The entries read 1 to 250 but the stored value is the index, so a Cut_After of 0 shows as
    // "1" and 249 as "250".
    CB_Cut_After = combo(p, "CB_Cut_After", numbers(1, kCutAfterItems));
    CB_Cut_After->setCurrentIndex(0);
    L_Frames = label(p, "L_Frames");
    placeRow(RB_ID_Primary, E_New_Node_ID_Pri, 3, 120);
    placeRow(RB_ID_Secondary, E_New_Node_ID_Sec, 4, 120);
    placeRow(CB_SND_NKE, nullptr, 5);
    placeRow(CB_Reset_App, nullptr, 6);
    placeRow(L_Var_Type, CB_Var_Type, 7, 150);
    placeRow(L_Cut_After, CB_Cut_After, 8, 70);
    L_Frames->setGeometry(kInputLeft + 78, rowTop(8), 100, 20);

    // The wireless fields take the place of the wired ones.
    P_wMBus_Node = new QWidget(p);
    P_wMBus_Node->setObjectName(QStringLiteral("P_wMBus_Node"));
    QWidget* w = P_wMBus_Node;
    L_wMBus_ManID = label(w, "L_wMBus_ManID");
    E_wMBus_ManID = edit(w, "E_wMBus_ManID");
    L_wMBus_Add = label(w, "L_wMBus_Add");
    E_wMBus_Add = edit(w, "E_wMBus_Add");
    L_wMBus_Ver = label(w, "L_wMBus_Ver");
    E_wMBus_Ver = edit(w, "E_wMBus_Ver");
    L_wMBus_DevType = label(w, "L_wMBus_DevType");
    E_wMBus_DevType = edit(w, "E_wMBus_DevType");
    CB_wMBus_EnKey = check(w, "CB_wMBus_EnKey");
    placeRow(L_wMBus_ManID, E_wMBus_ManID, 0, 120);
    placeRow(L_wMBus_Add, E_wMBus_Add, 1, 120);
    placeRow(L_wMBus_Ver, E_wMBus_Ver, 2, 120);
    placeRow(L_wMBus_DevType, E_wMBus_DevType, 3, 120);
    placeRow(CB_wMBus_EnKey, nullptr, 4);
    // Sixteen key bytes in four rows of four, each with its number.
    for (int k = 0; k < 16; ++k) {
        // Column k % 4 and row 5 + k / 4: for k = 5, the sixth byte, that is column 1 at 10 + 105
        // = 115 and row 6 at 192.
        const int left = kLabelLeft + (k % 4) * 105;
        const int top = rowTop(5 + k / 4);
        L_wMBus_K[size_t(k)] = label(w, "L_wMBus_K");
        L_wMBus_K[size_t(k)]->setObjectName(QStringLiteral("L_wMBus_K%1").arg(k + 1));
        L_wMBus_K[size_t(k)]->setGeometry(left, top, 24, 20);
        L_wMBus_K[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        E_wMBus_K[size_t(k)] = edit(w, "E_wMBus_K");
        E_wMBus_K[size_t(k)]->setObjectName(QStringLiteral("E_wMBus_K%1").arg(k + 1));
        E_wMBus_K[size_t(k)]->setGeometry(left + 28, top - 2, 60, 24);
    }
    L_wMBus_VarList = label(w, "L_wMBus_VarList");
    CB_wMBus_VarList = combo(w, "CB_wMBus_VarList", {QStringLiteral("By Type"), QStringLiteral("By Position")});
    CB_wMBus_VarList->setCurrentIndex(0);
    placeRow(L_wMBus_VarList, CB_wMBus_VarList, 9, 150);
    // Its first row falls where the first wired row is.
    P_wMBus_Node->setGeometry(0, rowTop(3) - kRowTop, kInputLeft + kInputWidth + 10, rowTop(10));

    btn_Add_Node = NewHouseButton(p, kEditorLook);
    btn_Add_Node->setObjectName(QStringLiteral("btn_Add_Node"));
    btn_Add_Node->resize(170, 30);
}

// Creates the fields of the variable page but places only the first two rows. The remaining rows
// depend on the node's list type and are placed by Sposta_Oggetti_Var.
void TFMeter_Bus::buildVariablePage() {
    QWidget* p = ExTabSheet2;
    CB_Var_En = check(p, "CB_Var_En");
    CB_Var_En->setChecked(true);
    L_New_Var_Desc = label(p, "L_New_Var_Desc");
    E_New_Var_Desc = edit(p, "E_New_Var_Desc");
    placeRow(CB_Var_En, nullptr, 0);
    placeRow(L_New_Var_Desc, E_New_Var_Desc, 1);
    // Created in the order of the "By Type" layout, so Tab follows the page.
    L_Var_ToD = label(p, "L_Var_ToD");
    CB_Var_ToD = combo(p, "CB_Var_ToD", mbus::Type_Of_Data_Items());
    L_VIF_ASCII = label(p, "L_VIF_ASCII");
    E_VIF_ASCII = edit(p, "E_VIF_ASCII");
    L_Var_FF = label(p, "L_Var_FF");
    CB_Var_FF = combo(p, "CB_Var_FF", mbus::Function_Field_Items());
    L_Var_Dim = label(p, "L_Var_Dim");
    CB_Var_Dim = combo(p, "CB_Var_Dim", mbus::Dimension_Items());
    L_Length = label(p, "L_Length");
    E_Length = edit(p, "E_Length");
    L_Var_Unit = label(p, "L_Var_Unit");
    // The unit numbers run from 0 to 10, so here text and index are the same.
    CB_Var_Unit = combo(p, "CB_Var_Unit", numbers(0, kUnitItems - 1));
    L_Sto_Num = label(p, "L_Sto_Num");
    E_Sto_Num = edit(p, "E_Sto_Num");
    L_Tariff = label(p, "L_Tariff");
    E_Tariff = edit(p, "E_Tariff");
    L_VIFE = label(p, "L_VIFE");
    CB_VIFE = combo(p, "CB_VIFE", mbus::VIFE_Items());
    CB_BCDtoINT = check(p, "CB_BCDtoINT");
    L_Position = label(p, "L_Position");
    E_Position = edit(p, "E_Position");
    L_Topic = label(p, "L_Topic");
    CB_Topic = combo(p, "CB_Topic", {});
    L_PostOpe = label(p, "L_PostOpe");
    CB_PostOpe = combo(p, "CB_PostOpe", mbus::Post_Operation_Items());
    btn_Add_Var = NewHouseButton(p, kEditorLook);
    btn_Add_Var->setObjectName(QStringLiteral("btn_Add_Var"));
    btn_Add_Var->resize(170, 30);
    // Gives the page valid starting values before the first selection is handled.
    resetVariableFields();
}

void TFMeter_Bus::Set_Lang() {
    setWindowTitle(T(800));
    L_SW_Desc()->setText(T(801));
    Btn_OK->SetCaption(T(802));
    Btn_Cancel->SetCaption(T(803));
    Btn_ImportNet->SetCaption(T(804));
    ExTabSheet1->SetCaption(T(805));
    ExTabSheet2->SetCaption(T(806));
    // Pairs each widget with the number of its text. A new label or check box needs an entry here,
    // or it stays without a text in every language.
    const std::pair<QWidget*, int> texts[] = {
        {CB_Enable_Node, 807}, {L_New_Node_Desc, 808}, {RB_ID_Primary, 809}, {RB_ID_Secondary, 810},
        {CB_SND_NKE, 815},     {CB_Reset_App, 816},    {L_Var_Type, 817},     {L_Cut_After, 818},
        {L_Frames, 819},       {CB_Var_En, 822},       {L_New_Var_Desc, 823}, {L_Var_ToD, 824},
        {L_VIF_ASCII, 825},    {L_Var_FF, 826},        {L_Var_Dim, 827},      {L_Length, 828},
        {L_Var_Unit, 829},     {L_Sto_Num, 830},       {L_Tariff, 831},       {L_VIFE, 832},
        {CB_BCDtoINT, 833},    {L_Position, 834},      {L_Topic, 835},        {L_PostOpe, 837},
        {L_wMBus_ManID, 845},  {L_wMBus_Add, 846},     {L_wMBus_Ver, 847},    {L_wMBus_DevType, 848},
        {CB_wMBus_EnKey, 849}, {L_wMBus_VarList, 870},
    };
    for (const auto& [w, n] : texts) {
        // Labels and buttons share no base class with setText, hence the two casts; check boxes
        // and radio buttons both come in through QAbstractButton.
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(T(n));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(T(n));
    }
    for (int k = 0; k < 16; ++k) L_wMBus_K[size_t(k)]->setText(T(850 + k));
    CopyVariable1->setText(T(840));
    PasteVariable1->setText(T(841));
    CopyNode1->setText(T(842));
    PasteNode1->setText(T(843));
    DeleteItems1->setText(T(844));
    // The captions follow the selection by the same rule as in Aggiorna_Label, so that a language
    // change does not undo them. A change to the rule has to be made in both places.
    btn_Add_Node->SetCaption(T(IND_NODO >= 0 && IND_VAR < 0 ? 820 : 821));
    btn_Add_Var->SetCaption(T(IND_VAR >= 0 ? 838 : 839));
}

// ---- showing ----

void TFMeter_Bus::FormShow() {
    {
        // Signals are blocked while the list is rebuilt, since clearing and refilling pass through
        // index changes that mean nothing.
        const QSignalBlocker block(CB_Cut_After);
        CB_Cut_After->clear();
        CB_Cut_After->addItems(numbers(1, kCutAfterItems));
        CB_Cut_After->ShowFirst();
    }
    Is_Change = false;
    // Must come before loadNetwork, which appends to the tree under a fresh root and relies on the
    // list and tree starting level.
    clearNetwork();
    // addNodeItem adds the variables below a node only in mode 0, so this has to be set before the
    // network is loaded.
    Working_Mode = 0;
    ExTabSheet2->SetTabVisible(true);
    loadTopics();
    loadNetwork();
    NODE_ORIG->setExpanded(true);
    TW->clearSelection();
    // Called directly because clearing a selection that is already empty sends no signal, and the
    // fields may still show an item of the previous showing.
    TWClick();
    // With no node selected Aggiorna_Label leaves the variable layout alone, so the layout of the
    // last node is replaced here by the "By Type" one.
    Sposta_Oggetti_Var(0);
    // Copies are not cleared between showings, so an item copied earlier can be pasted into the
    // network loaded now, for example after an import.
    PasteVariable1->setEnabled(Copy_Var.has_value());
    PasteNode1->setEnabled(Copy_Node.has_value());
    Is_Change = false;
}

// Empties list, tree and selection together and makes a new root. The fields are not touched, so a
// caller that keeps the window open must call TWClick afterwards.
void TFMeter_Bus::clearNetwork() {
    {
        const QSignalBlocker block(TW);
        // Deletes the items that NODE_ORIG, NODE_ID and SELECT_NODE may point to. With signals on,
        // TWClick could run in between and use the old root.
        TW->clear();
        NODE_ORIG = new QTreeWidgetItem(TW, QStringList{kRootCaption});
    }
    Nodi_List.clear();
    IND_NODO = IND_VAR = -1;
    NODE_ID = SELECT_NODE = nullptr;
}

// Fills the topic list from the MQTT file. A variable stores the position of its topic in that
// list, so the order of the rows in the file decides what a stored number means.
void TFMeter_Bus::loadTopics() {
    MQTT_Topics.clear();
    // A topic file that cannot be read offers no topics; the variables keep their indexes.
    plat::XmlDocument doc;
    if (plat::fileExists(g_MQTTSetTopicFile) && doc.load(g_MQTTSetTopicFile)) {
        int n = 0;
        // Every child element of the section counts as a row, whatever its name. The number shown
        // starts at 1 but the index at 0: a variable with Topic 2 shows the entry that begins with
        // "3;". Both texts go into one arg call, so a "%3" inside a topic is not taken for a
        // placeholder.
        const plat::XmlElement section = doc.root().child(QStringLiteral("MQTT_Publish"));
        for (plat::XmlElement row = section ? section.firstChildElement() : plat::XmlElement(); row;
             row = row.nextSiblingElement())
            MQTT_Topics << QStringLiteral("%1; %2; %3;")
                               .arg(++n)
                               .arg(row.attribute(QStringLiteral("Topic")), row.attribute(QStringLiteral("Mnemonic")));
    }
    const QSignalBlocker block(CB_Topic);
    CB_Topic->clear();
    // The width is measured again after this because the drop-down must fit the new entries.
    CB_Topic->addItems(MQTT_Topics);
    CB_Topic->ShowFirst();
    Select_Width_ComboBox(CB_Topic);
}

// Reads the network file into the list and the tree. Nodes that could be read are kept and shown
// even when the reader reports a problem, and the message comes after they are in place.
void TFMeter_Bus::loadNetwork() {
    readFailed_ = false;
    mbus::TNetworkRead read = mbus::Read_Network(g_MBusFile);
    Nodi_List = std::move(read.Nodes);
    {
        const QSignalBlocker block(TW);
        for (const TNodo& node : Nodi_List) addNodeItem(node);
    }
    if (read.Status == TNetworkReadStatus::Partial || read.Status == TNetworkReadStatus::Refused) {
        // OK asks before it writes while this is set, because the list may hold less than the file
        // does.
        readFailed_ = true;
        plat::dialogs().error(read.Status == TNetworkReadStatus::Partial
                                  ? read.Message
                                  : QStringLiteral("%1: %2").arg(g_MBusFile, read.Message));
    }
}

// The bus type decides which address is shown: the wireless one as typed, otherwise the primary or
// secondary number. A wired node with primary address 5 and description "Boiler" reads "ID 5 -
// Boiler".
QString TFMeter_Bus::Node_Caption(const TNodo& node) {
    if (node.MBus_Type == 0)
        return QStringLiteral("wM-Bus Node - Address ") + node.wMBus_Add + QStringLiteral(" - ") + node.Description;
    const int32_t id = node.Node_ID_Type == 0 ? node.Node_ID_Primary : node.Node_ID_Secondary;
    return QStringLiteral("ID ") + QString::number(id) + QStringLiteral(" - ") + node.Description;
}

QString TFMeter_Bus::Var_Caption(const TVariabile& var) { return QStringLiteral("VAR - ") + var.Description; }

QTreeWidgetItem* TFMeter_Bus::addNodeItem(const TNodo& node) {
    // A new item goes to the end of the root's children, so the node must be the last in Nodi_List
    // too; otherwise positions and indexes no longer match. The tree owns the item.
    auto* item = new QTreeWidgetItem(NODE_ORIG, QStringList{Node_Caption(node)});
    if (Working_Mode == 0)
        for (const TVariabile& v : node.Var_List) new QTreeWidgetItem(item, QStringList{Var_Caption(v)});
    return item;
}

// ---- selection and fields ----

void TFMeter_Bus::TWClick() {
    const QList<QTreeWidgetItem*> selected = TW->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    // The old selection is dropped first, so every path that finds no valid item ends with both
    // indexes at -1 and no item pointers. The root and an empty selection are treated alike.
    IND_NODO = IND_VAR = -1;
    NODE_ID = SELECT_NODE = nullptr;
    if (item && item->parent() == NODE_ORIG) {
        const int n = NODE_ORIG->indexOfChild(item);
        // The range test keeps an item without a matching list entry from being used as an index.
        if (n >= 0 && n < int(Nodi_List.size())) {
            NODE_ID = SELECT_NODE = item;
            IND_NODO = n;
        }
    } else if (item && item->parent() && item->parent()->parent() == NODE_ORIG) {
        const int n = NODE_ORIG->indexOfChild(item->parent());
        const int v = item->parent()->indexOfChild(item);
        if (n >= 0 && n < int(Nodi_List.size()) && v >= 0 && v < int(Nodi_List[size_t(n)].Var_List.size())) {
            NODE_ID = item->parent();
            // For a variable, NODE_ID is the node's item and SELECT_NODE the variable's own.
            // Adding below the node uses the first; renaming or deleting the variable uses the
            // second.
            SELECT_NODE = item;
            IND_NODO = n;
            IND_VAR = v;
        }
    }
    Aggiorna_Label();
    // Called directly because a box whose index stays the same sends no signal, while the enabled
    // state of the dependent inputs must still match what is shown.
    CB_Var_ToDChange();
    CB_Var_DimChange();
    if (IND_VAR >= 0)
        ExPageControl1->SetActivePage(ExTabSheet2);
    else if (IND_NODO >= 0)
        ExPageControl1->SetActivePage(ExTabSheet1);
}

void TFMeter_Bus::Aggiorna_Label() {
    // With no node selected the wireless fields are emptied, but description, wired addresses and
    // bus type keep their last contents and can serve as the start of a new node.
    if (IND_NODO < 0) {
        btn_Add_Node->SetCaption(T(821));
        btn_Add_Var->SetCaption(T(839));
        CB_SND_NKE->setChecked(false);
        CB_Reset_App->setChecked(false);
        CB_Enable_Node->setChecked(true);
        CB_Topic->ShowFirst();
        CB_PostOpe->ShowFirst();
        for (QLineEdit* e : {E_wMBus_ManID, E_wMBus_Add, E_wMBus_Ver, E_wMBus_DevType}) e->clear();
        for (QLineEdit* e : E_wMBus_K) e->clear();
        CB_wMBus_EnKey->setChecked(false);
        CB_wMBus_VarList->ShowFirst();
    } else {
        const TNodo& node = Nodi_List[size_t(IND_NODO)];
        showNodeFields(node);
        if (IND_VAR < 0) {
            btn_Add_Node->SetCaption(T(820));
            btn_Add_Var->SetCaption(T(839));
            resetVariableFields();
        } else {
            btn_Add_Node->SetCaption(T(821));
            btn_Add_Var->SetCaption(T(838));
            showVariableFields(node.Var_List[size_t(IND_VAR)]);
        }
        // The layout follows the selected node's list type, so a new variable is entered with the
        // fields its node uses.
        Sposta_Oggetti_Var(node.Var_List_Type);
    }
    // Done last, because it reads the bus type that showNodeFields has just put into the box.
    Nodes_Move_Elements();
}

void TFMeter_Bus::showNodeFields(const TNodo& node) {
    CB_Enable_Node->setChecked(node.Enable);
    E_New_Node_Desc->setText(node.Description);
    E_New_Node_ID_Pri->setText(QString::number(node.Node_ID_Primary));
    E_New_Node_ID_Sec->setText(QString::number(node.Node_ID_Secondary));
    CB_SND_NKE->setChecked(node.Send_SNK != 0);
    CB_Reset_App->setChecked(node.Reset_App != 0);
    (node.Node_ID_Type == 0 ? RB_ID_Primary : RB_ID_Secondary)->setChecked(true);
    // The list type goes into both the wired box here and the wireless one below. nodeFromFields
    // reads the one that belongs to the bus type shown, so switching the type does not lose the
    // choice.
    CB_Var_Type->ShowValue(node.Var_List_Type);
    CB_Cut_After->ShowValue(node.Cut_After);
    CB_MBus_Type->ShowValue(node.MBus_Type);
    E_wMBus_ManID->setText(node.wMBus_ManID);
    E_wMBus_Add->setText(node.wMBus_Add);
    E_wMBus_Ver->setText(node.wMBus_Ver);
    E_wMBus_DevType->setText(node.wMBus_DevType);
    CB_wMBus_EnKey->setChecked(node.wMBus_En_Key != 0);
    for (size_t k = 0; k < 16; ++k) E_wMBus_K[k]->setText(node.wMBus_Key[k]);
    CB_wMBus_VarList->ShowValue(node.Var_List_Type);
}

// Puts in the values of a new variable. The defaults 0 for storage, tariff and length and 1 for
// position pass Controllo_Dati_New_Var, which also checks boxes that the present layout hides.
void TFMeter_Bus::resetVariableFields() {
    CB_Var_En->setChecked(true);
    E_New_Var_Desc->clear();
    for (TIndexComboBox* c : {CB_Var_ToD, CB_Var_FF, CB_Var_Dim, CB_Var_Unit, CB_VIFE, CB_Topic, CB_PostOpe})
        c->ShowFirst();
    E_Sto_Num->setText(QStringLiteral("0"));
    E_Tariff->setText(QStringLiteral("0"));
    CB_BCDtoINT->setChecked(false);
    E_VIF_ASCII->clear();
    E_Length->setText(QStringLiteral("0"));
    E_Position->setText(QStringLiteral("1"));
    shownPosition_.clear();
}

// Fills the page from a stored variable. Numbers that have no entry in their list are handed to
// ShowValue all the same, which remembers them.
void TFMeter_Bus::showVariableFields(const TVariabile& var) {
    CB_Var_En->setChecked(var.Enable);
    E_New_Var_Desc->setText(var.Description);
    CB_Var_ToD->ShowValue(var.Type_Of_Data);
    CB_Var_FF->ShowValue(var.Function_Field);
    CB_Var_Dim->ShowValue(var.Dimension);
    CB_Var_Unit->ShowValue(var.Unita);
    CB_VIFE->ShowValue(var.VIFE);
    CB_Topic->ShowValue(var.Topic);
    CB_PostOpe->ShowValue(var.Post_Operation);
    E_Sto_Num->setText(QString::number(var.Storage_Number));
    E_Tariff->setText(QString::number(var.Tariff));
    CB_BCDtoINT->setChecked(var.BCDtoINT);
    E_VIF_ASCII->setText(var.VIF_ASCII);
    E_Length->setText(QString::number(var.Length));
    // Remembers the text exactly as shown; positionUntouched compares with it to tell whether the
    // user edited the box.
    shownPosition_ = QString::number(var.Position);
    E_Position->setText(shownPosition_);
}

// Lays out the variable page for a list type: 1 shows the "By Position" fields, any other value
// the "By Type" ones. Hidden fields keep their contents and are still read when the variable is
// saved.
void TFMeter_Bus::Sposta_Oggetti_Var(int listType) {
    struct Row {
        QWidget* lead;
        QWidget* input;
        bool byType;
        bool byPosition;
    };
    const Row rows[] = {
        {L_Var_ToD, CB_Var_ToD, true, false},   {L_VIF_ASCII, E_VIF_ASCII, true, false},
        {L_Var_FF, CB_Var_FF, true, false},     {L_Var_Dim, CB_Var_Dim, true, true},
        {L_Length, E_Length, true, true},       {L_Var_Unit, CB_Var_Unit, true, false},
        {L_Sto_Num, E_Sto_Num, true, false},    {L_Tariff, E_Tariff, true, false},
        {L_VIFE, CB_VIFE, true, false},         {CB_BCDtoINT, nullptr, true, true},
        {L_Position, E_Position, false, true},  {L_Topic, CB_Topic, true, true},
        {L_PostOpe, CB_PostOpe, true, true},
    };
    // Rows 0 and 1 are fixed. The counter moves on only for a shown row, which leaves no gaps.
    int k = 2;
    for (const Row& r : rows) {
        const bool shown = listType == 1 ? r.byPosition : r.byType;
        r.lead->setVisible(shown);
        if (r.input) r.input->setVisible(shown);
        if (shown) placeRow(r.lead, r.input, k++);
    }
    // The button follows the last row: twelve rows by type put it at 12 + 30 * 14 + 8 = 440, six
    // rows by position at 12 + 30 * 8 + 8 = 260.
    btn_Add_Var->move(kInputLeft, rowTop(k) + 8);
}

// Shows the fields of one bus type in place of the other and moves the add button below them. It
// depends only on the fields, so it can be called as often as needed.
void TFMeter_Bus::Nodes_Move_Elements() {
    const bool wired = wiredFields();
    for (QWidget* w : std::initializer_list<QWidget*>{RB_ID_Primary, E_New_Node_ID_Pri, RB_ID_Secondary,
                                                     E_New_Node_ID_Sec, CB_SND_NKE, CB_Reset_App, L_Var_Type,
                                                     CB_Var_Type, L_Cut_After, CB_Cut_After, L_Frames})
        w->setVisible(wired);
    P_wMBus_Node->setVisible(!wired);
    // Wired, the button is at 12 + 30 * 9 + 8 = 290. Wireless, the panel starts at 90 and is 312
    // high, so its last line is 401 and the button goes to 409.
    btn_Add_Node->move(kInputLeft, wired ? rowTop(3 + kWiredRows) + 8 : P_wMBus_Node->geometry().bottom() + 8);
}

// The text box can be edited only for the one type that uses it. Its contents are kept while
// disabled and are still stored.
void TFMeter_Bus::CB_Var_ToDChange() { E_VIF_ASCII->setEnabled(CB_Var_ToD->Value() == kTypeVifAscii); }

void TFMeter_Bus::CB_Var_DimChange() { E_Length->setEnabled(CB_Var_Dim->Value() == kDimVariableLength); }

void TFMeter_Bus::CB_MBus_TypeChange() { Nodes_Move_Elements(); }

// Widens the drop-down list when its longest entry does not fit the box. Call it after the entries
// are filled and the box has its size, since both are measured.
void TFMeter_Bus::Select_Width_ComboBox(TIndexComboBox* box) {
    const QFontMetrics fm(box->view()->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
    // With a longest entry of 300 the width asked for is 300 + 12 + 65 = 377, or 342 for
    // CB_Var_ToD. A box 250 wide with a scroll bar of 16 offers 234, so the list is widened.
    int dropped = widest + 12 + (box == CB_Var_ToD ? 30 : 65);
    const int scrollBar = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    if (box->width() - scrollBar >= dropped) {
        box->SetDroppedWidth(0);
        return;
    }
    // A list with more entries than are shown at once gets a scroll bar, which would otherwise
    // cover the end of the longest text.
    if (box->count() > box->maxVisibleItems()) dropped += scrollBar;
    box->SetDroppedWidth(dropped);
}

// ---- validation ----

bool TFMeter_Bus::Controllo_Dati_New_Nodo() {
    // Texts are checked for both bus types, since nodeFromFields stores the wireless boxes of a
    // wired node as well. The range checks further down cover only the type shown.
    if (!textsSavable({{L_New_Node_Desc->text(), E_New_Node_Desc},
                       {L_wMBus_ManID->text(), E_wMBus_ManID},
                       {L_wMBus_Add->text(), E_wMBus_Add},
                       {L_wMBus_Ver->text(), E_wMBus_Ver},
                       {L_wMBus_DevType->text(), E_wMBus_DevType}}))
        return false;
    for (size_t k = 0; k < E_wMBus_K.size(); ++k)
        if (!textsSavable({{QStringLiteral("Key (Byte %1)").arg(k + 1), E_wMBus_K[k]}})) return false;
    if (wiredFields()) {
        const bool primary = RB_ID_Primary->isChecked();
        // Only the address chosen by the radio button is checked. An empty or unreadable text
        // becomes -1 and fails the lower bound.
        const int32_t id = intOr((primary ? E_New_Node_ID_Pri : E_New_Node_ID_Sec)->text(), -1);
        if (primary && (id < 0 || id > 255)) return fail(881);
        if (!primary && (id < 0 || id > 99999999)) return fail(882);
        return Check_Node_ID(id);
    }
    const int32_t manId = intOr(E_wMBus_ManID->text(), -1);
    if (manId < 0 || manId > 0xFFFF) return fail(896);
    // Read as 64 bits because the upper bound 4294967295 does not fit into int32_t.
    const int64_t address = int64OrMinusOne(E_wMBus_Add->text());
    if (address < 0 || address > 0xFFFFFFFFLL) return fail(897);
    const int32_t version = intOr(E_wMBus_Ver->text(), -1);
    if (version < 0 || version > 255) return fail(898);
    const int32_t deviceType = intOr(E_wMBus_DevType->text(), -1);
    if (deviceType < 0 || deviceType > 255) return fail(899);
    // The key bytes must be numbers from 0 to 255 only when the key is in use; otherwise they are
    // stored as typed. Each byte has its own message, so byte 3 (k = 2) gives text 902.
    if (CB_wMBus_EnKey->isChecked()) {
        for (int k = 0; k < 16; ++k) {
            const int32_t byte = intOr(E_wMBus_K[size_t(k)]->text(), -1);
            if (byte < 0 || byte > 255) return fail(900 + k);
        }
    }
    // A wireless meter is told apart by its radio identity, not by a wired address: it is not
    // compared with the wired nodes.
    return true;
}

// Tells whether a wired address is free and shows the message if it is not. Only the number counts
// here: a primary 5 and a secondary 5 clash.
bool TFMeter_Bus::Check_Node_ID(int id) {
    // Modifying a node must not find the node itself; a new node added while one of its
    // variables is selected is compared with it too.
    const bool nodeSelected = IND_NODO >= 0 && IND_VAR < 0;
    for (int i = 0; i < int(Nodi_List.size()); ++i) {
        if (nodeSelected && i == IND_NODO) continue;
        const TNodo& n = Nodi_List[size_t(i)];
        if (n.MBus_Type == 0) continue;
        const int32_t address = n.Node_ID_Type == 1 ? n.Node_ID_Secondary : n.Node_ID_Primary;
        // The first message is reached only while one of that node's variables is selected, since
        // a selected node is skipped above. With no selection IND_NODO is -1 and never equals i.
        if (address == id) return fail(i == IND_NODO ? 884 : 885);
    }
    return true;
}

// Unlike Check_Node_ID this compares the kind of address too, so a primary 5 and a secondary 5 may
// exist side by side. It skips no node, not even the selected one.
bool TFMeter_Bus::Check_Node_ID2(int id, int kind) {
    for (const TNodo& n : Nodi_List) {
        // A wireless node's wired addresses are never shown nor used.
        if (n.MBus_Type == 0) continue;
        const int32_t address = n.Node_ID_Type == 1 ? n.Node_ID_Secondary : n.Node_ID_Primary;
        if (address == id && n.Node_ID_Type == kind) return fail(883);
    }
    return true;
}

// True means that this VIFE takes no post operation. 38, 39 and 51 to 69 give false and allow one;
// 50 and 70 give true.
bool TFMeter_Bus::Check_VIFE_PostOpe(int vife) { return !(vife == 38 || vife == 39 || (vife >= 51 && vife <= 69)); }

// Compares texts, not numbers: typing the same digits again counts as untouched, while "07" in
// place of "7" counts as edited. Without a selected variable the answer is false, so a new one has
// its position checked.
bool TFMeter_Bus::positionUntouched() const { return IND_VAR >= 0 && E_Position->text() == shownPosition_; }

bool TFMeter_Bus::Controllo_Dati_New_Var() {
    if (!textsSavable({{L_New_Var_Desc->text(), E_New_Var_Desc}, {L_VIF_ASCII->text(), E_VIF_ASCII}})) return false;
    // Storage, tariff and position are checked in both layouts, so a hidden box must hold a valid
    // value as well. 4294967295 is the highest storage number accepted, hence the 64-bit read.
    const int64_t storage = int64OrMinusOne(E_Sto_Num->text());
    if (storage < 0 || storage > 0xFFFFFFFFLL) return fail(872);
    const int64_t tariff = int64OrMinusOne(E_Tariff->text());
    if (tariff < 0 || tariff > 0xFFFFF) return fail(873);
    // The length matters only for the variable-length dimension. For the others its box is
    // disabled and its text is not checked.
    if (CB_Var_Dim->Value() == kDimVariableLength) {
        const int32_t length = intOr(E_Length->text(), -1);
        if (length < 0 || length > 191) return fail(874);
    }
    // A position the variable came with is kept as it is, also one the box range does not cover.
    if (!positionUntouched()) {
        const int32_t position = intOr(E_Position->text(), -1);
        if (position < 1 || position > 100) return fail(875);
    }
    // The first entry, index 0, needs no check. Otherwise types 20 and above are refused outright,
    // and type 19 depends on the VIFE chosen.
    if (CB_PostOpe->Value() != 0) {
        const int type = CB_Var_ToD->Value();
        if (type >= kTypeNoPostOperation) return fail(879);
        if (type == kTypeVifeUnit && Check_VIFE_PostOpe(CB_VIFE->Value())) return fail(880);
    }
    return true;
}

// ---- building from the fields ----

TNodo TFMeter_Bus::nodeFromFields(const TNodo& base) const {
    // Starts from the given node so that what the page does not show survives a change, above all
    // its variables. A new node passes an empty base.
    TNodo n = base;
    n.Enable = CB_Enable_Node->isChecked();
    n.Description = E_New_Node_Desc->text();
    // The address the radio button does not choose is not checked: a box that holds no number
    // keeps the node's address.
    n.Node_ID_Primary = intOr(E_New_Node_ID_Pri->text(), base.Node_ID_Primary);
    n.Node_ID_Secondary = intOr(E_New_Node_ID_Sec->text(), base.Node_ID_Secondary);
    n.Send_SNK = CB_SND_NKE->isChecked() ? 1 : 0;
    n.Reset_App = CB_Reset_App->isChecked() ? 1 : 0;
    n.Node_ID_Type = RB_ID_Primary->isChecked() ? 0 : 1;
    n.Cut_After = uint8_t(CB_Cut_After->Value());
    n.MBus_Type = uint8_t(CB_MBus_Type->Value());
    // Each bus type has its own list type box, so the value has to come from the one the user can
    // see.
    n.Var_List_Type = uint8_t(wiredFields() ? CB_Var_Type->Value() : CB_wMBus_VarList->Value());
    n.wMBus_ManID = E_wMBus_ManID->text();
    n.wMBus_Add = E_wMBus_Add->text();
    n.wMBus_Ver = E_wMBus_Ver->text();
    n.wMBus_DevType = E_wMBus_DevType->text();
    n.wMBus_En_Key = CB_wMBus_EnKey->isChecked() ? 1 : 0;
    for (size_t k = 0; k < 16; ++k) n.wMBus_Key[k] = E_wMBus_K[k]->text();
    return n;
}

TVariabile TFMeter_Bus::variableFromFields(const TVariabile& base) const {
    // Call only after Controllo_Dati_New_Var has accepted the fields. As with a node, whatever the
    // page does not show is taken over from the base.
    TVariabile v = base;
    v.Enable = CB_Var_En->isChecked();
    v.Description = E_New_Var_Desc->text();
    v.Type_Of_Data = CB_Var_ToD->Value();
    v.Function_Field = CB_Var_FF->Value();
    v.Dimension = CB_Var_Dim->Value();
    v.Unita = CB_Var_Unit->Value();
    // A text that is no number would give -1 and so 18446744073709551615 here; the check
    // beforehand rules that out.
    v.Storage_Number = uint64_t(int64OrMinusOne(E_Sto_Num->text()));
    v.Tariff = int32_t(int64OrMinusOne(E_Tariff->text()));
    v.VIFE = uint8_t(CB_VIFE->Value());
    v.BCDtoINT = CB_BCDtoINT->isChecked();
    v.VIF_ASCII = E_VIF_ASCII->text();
    // The length is unchecked unless the dimension is the variable one, so a text that is no
    // number must have a harmless fallback.
    v.Length = intOr(E_Length->text(), 0);
    // An untouched position is taken from the base: a stored 150 stays 150, although a typed one
    // has to lie between 1 and 100.
    if (!positionUntouched()) v.Position = intOr(E_Position->text(), 1);
    v.Topic = CB_Topic->Value();
    v.Post_Operation = uint8_t(CB_PostOpe->Value());
    return v;
}

// ---- adding, modifying, deleting ----

void TFMeter_Bus::btn_Add_NodeClick() {
    // The button changes the node only when the node itself is selected. With the root, a variable
    // or nothing selected it adds a new one.
    const bool modify = IND_NODO >= 0 && IND_VAR < 0;
    if (!Controllo_Dati_New_Nodo()) return;
    if (modify) {
        TNodo& node = Nodi_List[size_t(IND_NODO)];
        // nodeFromFields copies the node before the assignment, so its variables are still there
        // afterwards and the tree needs only a new caption.
        node = nodeFromFields(node);
        NODE_ID->setText(0, Node_Caption(node));
    } else {
        // Appending may move the whole list in memory, so no reference to a node may be held
        // across it. The indexes stay valid because the new node comes last.
        Nodi_List.push_back(nodeFromFields(TNodo{}));
        const QSignalBlocker block(TW);
        addNodeItem(Nodi_List.back());
    }
    Is_Change = true;
    NODE_ORIG->setExpanded(true);
}

void TFMeter_Bus::btn_Add_VarClick() {
    // A variable needs a node to belong to; without one the click does nothing.
    if (IND_NODO < 0) return;
    if (!Controllo_Dati_New_Var()) return;
    TNodo& node = Nodi_List[size_t(IND_NODO)];
    if (IND_VAR >= 0) {
        TVariabile& var = node.Var_List[size_t(IND_VAR)];
        var = variableFromFields(var);
        // Makes the text just stored the new reference. Without this, changing 3 to 7, applying,
        // then typing 3 again would look untouched and the position would stay 7.
        shownPosition_ = E_Position->text();
        SELECT_NODE->setText(0, Var_Caption(var));
    } else {
        // The new variable goes to the end of the list and its item to the end of the node's
        // children, which keeps their positions equal.
        node.Var_List.push_back(variableFromFields(TVariabile{}));
        const QSignalBlocker block(TW);
        new QTreeWidgetItem(NODE_ID, QStringList{Var_Caption(node.Var_List.back())});
    }
    Is_Change = true;
    NODE_ORIG->setExpanded(true);
}

void TFMeter_Bus::btn_Delete_ItemClick() {
    // With neither node nor variable selected, delete empties the whole network, after a question
    // of its own.
    if (IND_NODO < 0) {
        if (plat::dialogs().questionYesNo(T(886)) != plat::Answer::Yes) return;
        // Emptying a network that has no nodes is not a change, so Cancel does not ask about it.
        const bool hadNodes = !Nodi_List.empty();
        clearNetwork();
        if (hadNodes) Is_Change = true;
    } else if (IND_VAR < 0) {
        if (plat::dialogs().questionYesNo(T(887)) != plat::Answer::Yes) return;
        // The entry leaves the list first and the tree after it. Deleting the item may move the
        // selection, so signals stay blocked until both agree; otherwise TWClick would work with
        // positions that no longer match.
        Nodi_List.erase(Nodi_List.begin() + IND_NODO);
        {
            const QSignalBlocker block(TW);
            // Deletes the items of the node's variables too, as they are its children.
            delete NODE_ID;
        }
        Is_Change = true;
    } else {
        if (plat::dialogs().questionYesNo(T(888)) != plat::Answer::Yes) return;
        auto& vars = Nodi_List[size_t(IND_NODO)].Var_List;
        vars.erase(vars.begin() + IND_VAR);
        {
            const QSignalBlocker block(TW);
            delete SELECT_NODE;
        }
        Is_Change = true;
    }
    NODE_ID = SELECT_NODE = nullptr;
    // Reads the selection that is left after the deletion and fills the fields for it, in place of
    // the blocked signal.
    TWClick();
    TW->viewport()->update();
}

// ---- copy and paste ----

void TFMeter_Bus::CopyVariable1Click() {
    if (IND_NODO < 0 || IND_NODO >= int(Nodi_List.size())) {
        fail(890);
        return;
    }
    const TNodo& node = Nodi_List[size_t(IND_NODO)];
    if (IND_VAR < 0 || IND_VAR >= int(node.Var_List.size())) {
        fail(889);
        return;
    }
    // Holds a copy of its own, so later changes to the variable, or its deletion, do not affect
    // what is pasted.
    Copy_Var = node.Var_List[size_t(IND_VAR)];
    PasteVariable1->setEnabled(true);
}

void TFMeter_Bus::PasteVariable1Click() {
    if (!Copy_Var) {
        fail(893);
        return;
    }
    if (IND_NODO < 0 || !NODE_ID) {
        fail(894);
        return;
    }
    // The target is the selected node or, when a variable is selected, the node it belongs to. The
    // copy is kept, so it can be pasted several times.
    Nodi_List[size_t(IND_NODO)].Var_List.push_back(*Copy_Var);
    {
        const QSignalBlocker block(TW);
        new QTreeWidgetItem(NODE_ID, QStringList{Var_Caption(*Copy_Var)});
    }
    Is_Change = true;
}

void TFMeter_Bus::CopyNode1Click() {
    if (IND_NODO >= int(Nodi_List.size())) {
        fail(892);
        return;
    }
    if (IND_NODO < 0) {
        fail(891);
        return;
    }
    // Copies the node with all its variables.
    Copy_Node = Nodi_List[size_t(IND_NODO)];
    PasteNode1->setEnabled(true);
}

void TFMeter_Bus::PasteNode1Click() {
    // Without a copy or without the address dialog nothing happens, and no message is shown.
    if (!Copy_Node || !FNewIDNode) return;
    const TNodo& copy = *Copy_Node;
    const bool wireless = copy.MBus_Type == 0;
    if (wireless) {
        FNewIDNode->Form_Type = 2;
    } else {
        FNewIDNode->Form_Type = 1;
        (copy.Node_ID_Type == 0 ? FNewIDNode->RB_ID_Primary : FNewIDNode->RB_ID_Secondary)->setChecked(true);
        // The dialog starts with the addresses of the copied node, so the user only has to change
        // what differs.
        FNewIDNode->E_New_Node_ID_Pri->setText(QString::number(copy.Node_ID_Primary));
        FNewIDNode->E_New_Node_ID_Sec->setText(QString::number(copy.Node_ID_Secondary));
    }
    if (FNewIDNode->ShowModal() != plat::mrOk) return;
    TNodo node = copy;
    // A box without a number keeps the address of the copied node. The copy itself is not altered,
    // so a second paste starts from the same data.
    node.Node_ID_Primary = intOr(FNewIDNode->E_New_Node_ID_Pri->text(), copy.Node_ID_Primary);
    node.Node_ID_Secondary = intOr(FNewIDNode->E_New_Node_ID_Sec->text(), copy.Node_ID_Secondary);
    node.Node_ID_Type = FNewIDNode->RB_ID_Primary->isChecked() ? 0 : 1;
    if (wireless) node.wMBus_Add = FNewIDNode->E_wMBus_Add->text();
    // These values belong to the copied node and do not pass to the new one, which starts at 0.
    node.Access_Number = 0;
    node.AN_Topic = 0;
    node.wMBus_RSSI = 0;
    node.wMBus_RSSI_Topic = 0;
    Nodi_List.push_back(std::move(node));
    {
        const QSignalBlocker block(TW);
        addNodeItem(Nodi_List.back());
    }
    Is_Change = true;
}

// ---- import, OK, Cancel ----

void TFMeter_Bus::Btn_ImportNet_Click() {
    // No value means that the user closed the file dialog, so nothing is changed.
    const std::optional<QString> file =
        plat::dialogs().openFile(T(804), g_ProjectPath, QStringLiteral("XML File (*.xml)"));
    if (!file) return;
    // The file is examined before anything is replaced: what the reader refuses, or reads only in
    // part, is not imported, and the network file is replaced in one step by what was examined.
    QString error;
    const std::optional<QByteArray> bytes = plat::readFile(*file, &error);
    if (!bytes) {
        plat::dialogs().error(QStringLiteral("%1: %2").arg(*file, error));
        return;
    }
    const mbus::TNetworkRead read = mbus::Network_From_Bytes(*bytes);
    // Only a file that was read completely gets past this point; until then neither the network
    // file nor the list has been touched.
    if (read.Status != TNetworkReadStatus::Whole) {
        plat::dialogs().error(QStringLiteral("%1: %2").arg(*file, read.Message));
        return;
    }
    // The question is asked only when there is a network file to lose, and after the checks, so
    // the user is not asked about a file that cannot be imported.
    if (plat::fileExists(g_MBusFile) && plat::dialogs().questionYesNo(T(871)) != plat::Answer::Yes) return;
    if (!plat::atomicWrite(g_MBusFile, *bytes, &error)) {
        plat::dialogs().error(QStringLiteral("%1: %2").arg(g_MBusFile, error));
        return;
    }
    // Loads the file just written as if the window had been opened anew, so list, tree, fields and
    // the change and read flags all agree with it.
    FormShow();
}

void TFMeter_Bus::FadeButton2Click() {
    if (readFailed_ && plat::dialogs().questionYesNo(kReplaceUnreadFile) != plat::Answer::Yes) return;
    try {
        // Writing comes before the list is emptied: if it fails, the message is shown and the
        // window stays open with every edit still in place for another try.
        mbus::Write_Network(Nodi_List, g_MBusFile);
    } catch (const plat::Error& e) {
        plat::dialogs().error(e.message());
        return;
    }
    readFailed_ = false;
    clearNetwork();
    SetModalResult(plat::mrOk);
}

void TFMeter_Bus::FadeButton4Click() {
    // Is_Change is set by adding, modifying, deleting and pasting. Text typed into a box but not
    // applied with an add button does not count, so it is dropped without a question.
    if (Is_Change && plat::dialogs().questionYesNo(T(895)) != plat::Answer::Yes) return;
    SetModalResult(plat::mrCancel);
}

// Gives the BACnet unit number for a variable. Type 19 is looked up by its VIFE, any other type by
// the type itself: type 0 gives 18, and type 19 with VIFE 39 gives 3.
int TFMeter_Bus::Found_BACnet_EngUnits(int typeOfData, int vife) {
    struct Unit {
        int key;
        int unit;
    };
    static constexpr Unit kByType[] = {{0, 18},  {1, 16},  {2, 80},  {3, 39},  {6, 47},  {8, 135}, {9, 165},
                                       {10, 85}, {11, 44}, {12, 62}, {13, 62}, {14, 63}, {15, 62}, {16, 55}};
    static constexpr Unit kByVife[] = {{38, 5},  {39, 3},  {51, 146}, {57, 83}, {59, 89}, {60, 192}, {61, 49},
                                       {63, 64}, {64, 64}, {65, 64},  {66, 64}, {67, 64}, {68, 62},  {69, 47},
                                       {70, 101}, {71, 100}};
    const auto find = [](const auto& table, int key) {
        for (const Unit& u : table)
            if (u.key == key) return u.unit;
        // A key with no entry ends here, for example type 4 or type 19 with VIFE 52.
        return BACnet_No_Units();
    };
    return typeOfData == kTypeVifeUnit ? find(kByVife, vife) : find(kByType, typeOfData);
}
