// What the network editor and the node identifier dialog accept when a node, a variable or a
// pasted node's address is entered.
#include "tests/mbus/MeterBusTestSupport.h"

#include "controls/FadeButton.h"

#include <QLabel>
#include <functional>

namespace {

using meterbus_test::MeterBusProject;
using Fill = std::function<void(TFMeter_Bus&)>;

// Reads the literal as UTF-8, so an escape such as \x1b in a test text reaches the edit box as the
// control character U+001B.
QString s(const char* t) { return QString::fromUtf8(t); }

// A selection in the sample network: node n, or variable v of node n; n -1 for none.
struct Selection {
    // Indexes count from 0 in the order of the sample file. A variable also needs its node set,
    // since it is looked up as a child of that node.
    int node = -1;
    int var = -1;
};

// Fills in a wired node and writes only the address box that the radio button chooses. The other
// box keeps what the form already showed, so a case that needs something there must set it itself.
void wired(TFMeter_Bus& d, bool primary, const char* address) {
    d.E_New_Node_Desc->setText(s("New"));
    d.CB_MBus_Type->setCurrentIndex(1);
    (primary ? d.RB_ID_Primary : d.RB_ID_Secondary)->setChecked(true);
    (primary ? d.E_New_Node_ID_Pri : d.E_New_Node_ID_Sec)->setText(s(address));
}

// A wireless node that passes every check, with its key enabled or not.
void wireless(TFMeter_Bus& d, bool keyEnabled) {
    // The address 0x1 differs from the sample meter's 0x12345678. Callers overwrite single boxes
    // afterwards to break one check at a time.
    d.E_New_Node_Desc->setText(s("Radio 2"));
    d.CB_MBus_Type->setCurrentIndex(0);
    d.E_wMBus_ManID->setText(s("0x2C2D"));
    d.E_wMBus_Add->setText(s("0x1"));
    d.E_wMBus_Ver->setText(s("1"));
    d.E_wMBus_DevType->setText(s("7"));
    d.CB_wMBus_EnKey->setChecked(keyEnabled);
    // Box k gets the text of k, from "0" to "15", so a stored key byte can be traced back to its
    // box.
    for (int k = 0; k < 16; ++k) d.E_wMBus_K[size_t(k)]->setText(QString::number(k));
}

struct NodeCase {
    const char* name;
    Selection selection;
    Fill fill;
    // Index into Text_Table of the one message expected.
    int message;   // text number, -1: accepted
    // The sample holds 3 nodes, so an added node gives 4. An accepted change to a selected node
    // leaves 3, which is why this can't be worked out from the message.
    size_t nodes;  // nodes afterwards
};

// Each case runs on a freshly loaded sample, so the order of the rows does not matter. Wired nodes
// compete for one number whichever kind of address they use: primary 5 collides with secondary 5
// here, while the identifier dialog accepts it. A collision gives 885, but 884 when a variable is
// selected and its own node holds the address.
const NodeCase kNodeCases[] = {
    {"primary 5 is taken by the secondary address 5 of another wired node", {},
     [](TFMeter_Bus& d) { wired(d, true, "5"); }, 885, 3},
    {"primary 9 is taken by the primary address of node 1", {}, [](TFMeter_Bus& d) { wired(d, true, "9"); }, 885, 3},
    {"a free primary address is added", {}, [](TFMeter_Bus& d) { wired(d, true, "10"); }, -1, 4},
    {"the selected node is not compared with itself", {0, -1},
     [](TFMeter_Bus& d) { d.E_New_Node_Desc->setText(s("Heat 2")); }, -1, 3},
    {"the selected node cannot take another node's address", {0, -1},
     [](TFMeter_Bus& d) { wired(d, false, "5"); }, 885, 3},
    {"with a variable of node 1 selected a new node cannot take its address", {0, 0},
     [](TFMeter_Bus& d) { wired(d, true, "9"); }, 884, 3},
    {"with a variable selected a new node with a free address is added", {0, 0},
     [](TFMeter_Bus& d) { wired(d, true, "10"); }, -1, 4},
    {"primary 256", {}, [](TFMeter_Bus& d) { wired(d, true, "256"); }, 881, 3},
    {"primary -1", {}, [](TFMeter_Bus& d) { wired(d, true, "-1"); }, 881, 3},
    {"primary not a number", {}, [](TFMeter_Bus& d) { wired(d, true, "nine"); }, 881, 3},
    {"primary 255 in hexadecimal", {}, [](TFMeter_Bus& d) { wired(d, true, "0xFF"); }, -1, 4},
    {"secondary 100000000", {}, [](TFMeter_Bus& d) { wired(d, false, "100000000"); }, 882, 3},
    {"secondary 99999999", {}, [](TFMeter_Bus& d) { wired(d, false, "99999999"); }, -1, 4},
    {"key byte 6 of 256 with Key Enable set", {},
     [](TFMeter_Bus& d) {
         // The valid node comes first because wireless() writes all sixteen boxes and would undo
         // the bad one. Box 5 is key byte 6, and 256 is one more than a byte holds.
         wireless(d, true);
         d.E_wMBus_K[5]->setText(s("256"));
     },
     905, 3},
    {"key byte 16 not a number with Key Enable set", {},
     [](TFMeter_Bus& d) {
         // Box 15 is key byte 16, and an empty box counts as no number. Byte 6 expects message 905
         // and this one 915, so the message moves with the position of the byte.
         wireless(d, true);
         d.E_wMBus_K[15]->setText(s(""));
     },
     915, 3},
    {"key bytes are not checked with Key Enable cleared", {},
     [](TFMeter_Bus& d) {
         // The same 256 that is refused above passes here, as only the key check box differs.
         wireless(d, false);
         d.E_wMBus_K[5]->setText(s("256"));
     },
     -1, 4},
    {"wireless address 0x100000000", {},
     [](TFMeter_Bus& d) {
         // 0x100000000 is 2^32, one past the largest 32-bit value, which the next case accepts.
         wireless(d, false);
         d.E_wMBus_Add->setText(s("0x100000000"));
     },
     897, 3},
    {"wireless address 0xFFFFFFFF", {},
     [](TFMeter_Bus& d) {
         wireless(d, false);
         d.E_wMBus_Add->setText(s("0xFFFFFFFF"));
     },
     -1, 4},
    {"a wireless node whose device type equals a wired address", {},
     [](TFMeter_Bus& d) {
         // Device type 9 equals the primary address of the first node and the last key byte 5 the
         // secondary address of the second. Neither may count as a duplicate address.
         wireless(d, true);
         d.E_wMBus_DevType->setText(s("9"));
         d.E_wMBus_K[15]->setText(s("5"));
     },
     -1, 4},
    {"manufacturer 0x10000", {},
     [](TFMeter_Bus& d) {
         // 65536, one more than 16 bits hold.
         wireless(d, false);
         d.E_wMBus_ManID->setText(s("0x10000"));
     },
     896, 3},
    {"version 0x100", {},
     [](TFMeter_Bus& d) {
         // 256, one more than a byte holds.
         wireless(d, false);
         d.E_wMBus_Ver->setText(s("0x100"));
     },
     898, 3},
    {"device type empty", {},
     [](TFMeter_Bus& d) {
         wireless(d, false);
         d.E_wMBus_DevType->clear();
     },
     899, 3},
};

using NodeValidation = MeterBusProject;

// Reloading the sample for each case brings back the 3 nodes and clears Is_Change. Without it, a
// node added by an accepted case would still be there for the next one.
TEST_F(NodeValidation, RefusesWithTheFirstFailingCheck) {
    for (const NodeCase& c : kNodeCases) {
        SCOPED_TRACE(c.name);
        openSample();
        if (c.selection.var >= 0)
            selectVar(c.selection.node, c.selection.var);
        else if (c.selection.node >= 0)
            selectNode(c.selection.node);
        // Drops whatever loading and selecting may have shown, so that only the fill and the
        // button count.
        rec.clear();
        c.fill(*dlg);
        addNode();
        // Comparing the whole list also proves that checking stops at the first failure: a second
        // message would fail the test.
        EXPECT_EQ(rec.errors(), c.message < 0 ? QStringList() : QStringList{Text_Table[c.message]});
        EXPECT_EQ(dlg->Nodi_List.size(), c.nodes);
        // The tree and the list are counted separately because both must grow together, or neither
        // on a refusal.
        EXPECT_EQ(size_t(dlg->NODE_ORIG->childCount()), c.nodes);
        EXPECT_EQ(dlg->Is_Change, c.message < 0);
    }
}

// Goes through the three ways one button works: appending a wired node, modifying the selected
// node, then appending a wireless one. The references into Nodi_List are each read before the next
// addNode() changes the list.
TEST_F(NodeValidation, ANewNodeTakesTheFieldsAndZeroForTheRest) {
    openSample();
    wired(*dlg, false, "77");
    // The secondary address is the chosen one, so this text must neither cause a refusal nor reach
    // the node.
    dlg->E_New_Node_ID_Pri->setText(s("not a number"));
    dlg->CB_SND_NKE->setChecked(true);
    dlg->CB_Var_Type->setCurrentIndex(1);
    // The index itself is stored: item 249 gives Cut_After 249.
    dlg->CB_Cut_After->setCurrentIndex(249);
    addNode();
    ASSERT_EQ(dlg->Nodi_List.size(), 4u);
    const mbus::TNodo& n = dlg->Nodi_List.back();
    EXPECT_EQ(n.Node_ID_Type, 1);
    EXPECT_EQ(n.Node_ID_Secondary, 77);
    EXPECT_EQ(n.Node_ID_Primary, 1) << "the box the radio button does not choose keeps the new node's 1";
    EXPECT_EQ(n.Send_SNK, 1);
    EXPECT_EQ(n.Var_List_Type, 1);
    EXPECT_EQ(n.Cut_After, 249);
    EXPECT_EQ(n.MBus_Type, 1);
    // The first sample node has 2, 7 and 4 in these three fields, so zeros show that nothing was
    // carried over from it.
    EXPECT_EQ(n.Node_State, 0);
    EXPECT_EQ(n.Access_Number, 0);
    EXPECT_EQ(n.wMBus_RSSI_Topic, 0);
    EXPECT_TRUE(n.Var_List.empty());
    // The caption shows the address in use, here the secondary 77 and not the primary 1.
    EXPECT_EQ(nodeItem(3)->text(0), s("ID 77 - New"));
    EXPECT_TRUE(dlg->NODE_ORIG->isExpanded());

    // Modifying keeps what the editor has no control for, and an unchosen box that holds no
    // number keeps the node's address.
    selectNode(0);
    // With a node selected the button takes another caption, and its click changes that node
    // instead of adding one.
    EXPECT_EQ(dlg->btn_Add_Node->Caption(), Text_Table[820]);
    dlg->E_New_Node_ID_Sec->setText(s("x"));
    dlg->E_New_Node_Desc->setText(s("Heat 2"));
    addNode();
    const mbus::TNodo& m = dlg->Nodi_List[0];
    EXPECT_EQ(m.Description, s("Heat 2"));
    // The "x" typed above is dropped and the 1 from the sample file stays, because this node is
    // addressed by its primary 9.
    EXPECT_EQ(m.Node_ID_Secondary, 1);
    EXPECT_EQ(m.Node_State, 2);
    EXPECT_EQ(m.Access_Number, 7);
    EXPECT_EQ(m.Var_List.size(), 2u);
    EXPECT_EQ(nodeItem(0)->text(0), s("ID 9 - Heat 2"));

    // A wireless node takes its own list type box.
    selectNone();
    // Without this the click would modify node 0, which is still selected. With it the node is
    // appended as the fifth, index 4.
    wireless(*dlg, true);
    dlg->CB_wMBus_VarList->setCurrentIndex(1);
    addNode();
    const mbus::TNodo& w = dlg->Nodi_List.back();
    EXPECT_EQ(w.MBus_Type, 0);
    EXPECT_EQ(w.Var_List_Type, 1);
    EXPECT_EQ(w.wMBus_En_Key, 1);
    // Key bytes are kept as text, so this is the "15" that wireless() typed into the last box.
    EXPECT_EQ(w.wMBus_Key[15], s("15"));
    EXPECT_EQ(nodeItem(4)->text(0), s("wM-Bus Node - Address 0x1 - Radio 2"));
}

// Needs no selection or count: the cases all add to the first sample node, so the message alone
// decides the outcome.
struct VarCase {
    const char* name;
    Fill fill;
    int message;  // text number, -1: accepted
};

void field(QLineEdit* e, const char* text) { e->setText(s(text)); }

// Most limits come as a pair, the last accepted value and the first refused one: length 191 and
// 192, position 100 and 101, tariff 0xFFFFF and 0x100000. Position is checked even while its box
// is hidden, but length only with dimension index 7.
const VarCase kVarCases[] = {
    {"storage 0x100000000", [](TFMeter_Bus& d) { field(d.E_Sto_Num, "0x100000000"); }, 872},
    {"storage 0xFFFFFFFF", [](TFMeter_Bus& d) { field(d.E_Sto_Num, "0xFFFFFFFF"); }, -1},
    {"storage -1", [](TFMeter_Bus& d) { field(d.E_Sto_Num, "-1"); }, 872},
    {"tariff 0x100000", [](TFMeter_Bus& d) { field(d.E_Tariff, "0x100000"); }, 873},
    {"tariff 0xFFFFF", [](TFMeter_Bus& d) { field(d.E_Tariff, "0xFFFFF"); }, -1},
    {"storage is checked before tariff",
     [](TFMeter_Bus& d) {
         // Both boxes are wrong, and the tariff is filled first, so 872 must come from the order
         // of the checks and not from the order of typing.
         field(d.E_Tariff, "x");
         field(d.E_Sto_Num, "x");
     },
     872},
    {"length 192 with variable length",
     [](TFMeter_Bus& d) {
         // Index 7 is the variable length dimension. Without it the same 192 is accepted, as a
         // later case shows.
         d.CB_Var_Dim->setCurrentIndex(7);
         field(d.E_Length, "192");
     },
     874},
    {"length 191 with variable length",
     [](TFMeter_Bus& d) {
         d.CB_Var_Dim->setCurrentIndex(7);
         field(d.E_Length, "191");
     },
     -1},
    {"length not checked with a fixed dimension", [](TFMeter_Bus& d) { field(d.E_Length, "192"); }, -1},
    {"position 0, hidden by the list type", [](TFMeter_Bus& d) { field(d.E_Position, "0"); }, 875},
    {"position 101", [](TFMeter_Bus& d) { field(d.E_Position, "101"); }, 875},
    {"position 100", [](TFMeter_Bus& d) { field(d.E_Position, "100"); }, -1},
    {"post operation with type 19 and VIFE 38",
     [](TFMeter_Bus& d) {
         // Type 19 is the one type in these cases where the VIFE decides on a post operation: 38
         // and 69 pass, 40 and 70 are refused with 880.
         d.CB_PostOpe->setCurrentIndex(1);
         d.CB_Var_ToD->setCurrentIndex(19);
         d.CB_VIFE->setCurrentIndex(38);
     },
     -1},
    {"post operation with type 19 and VIFE 40",
     [](TFMeter_Bus& d) {
         d.CB_PostOpe->setCurrentIndex(1);
         d.CB_Var_ToD->setCurrentIndex(19);
         d.CB_VIFE->setCurrentIndex(40);
     },
     880},
    {"post operation with type 19 and VIFE 69",
     [](TFMeter_Bus& d) {
         d.CB_PostOpe->setCurrentIndex(12);
         d.CB_Var_ToD->setCurrentIndex(19);
         d.CB_VIFE->setCurrentIndex(69);
     },
     -1},
    {"post operation with type 19 and VIFE 70",
     [](TFMeter_Bus& d) {
         d.CB_PostOpe->setCurrentIndex(1);
         d.CB_Var_ToD->setCurrentIndex(19);
         d.CB_VIFE->setCurrentIndex(70);
     },
     880},
    {"post operation with type 20",
     [](TFMeter_Bus& d) {
         // Type 20 is refused with its own message, 879, without any VIFE being chosen. The limit
         // lies between 19 and 20.
         d.CB_PostOpe->setCurrentIndex(1);
         d.CB_Var_ToD->setCurrentIndex(20);
     },
     879},
    {"post operation with type 18 whatever the VIFE",
     [](TFMeter_Bus& d) {
         // VIFE 40 is refused with type 19, so its passing here shows that the VIFE does not
         // matter for type 18.
         d.CB_PostOpe->setCurrentIndex(1);
         d.CB_Var_ToD->setCurrentIndex(18);
         d.CB_VIFE->setCurrentIndex(40);
     },
     -1},
    {"type 25 without a post operation", [](TFMeter_Bus& d) { d.CB_Var_ToD->setCurrentIndex(25); }, -1},
};

using VariableValidation = MeterBusProject;

// A node has to be selected first, because the button does nothing without a selection. The first
// sample node has 2 variables, so an accepted case leaves 3.
TEST_F(VariableValidation, RefusesWithTheFirstFailingCheck) {
    for (const VarCase& c : kVarCases) {
        SCOPED_TRACE(c.name);
        openSample();
        selectNode(0);
        rec.clear();
        // Set before the fill, so that a case could still replace it.
        dlg->E_New_Var_Desc->setText(s("Added"));
        c.fill(*dlg);
        addVar();
        EXPECT_EQ(rec.errors(), c.message < 0 ? QStringList() : QStringList{Text_Table[c.message]});
        EXPECT_EQ(dlg->Nodi_List[0].Var_List.size(), c.message < 0 ? 3u : 2u);
        EXPECT_EQ(nodeItem(0)->childCount(), c.message < 0 ? 3 : 2);
    }
}

// Uses the second sample node, which has no variables, so the added one is at index 0. The same
// button then rewrites it while it is selected.
TEST_F(VariableValidation, AddsUnderTheSelectedNodeAndModifiesInPlace) {
    openSample();
    selectNone();
    addVar();  // nothing selected: nothing happens
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_FALSE(dlg->Is_Change);

    selectNode(1);
    EXPECT_EQ(dlg->btn_Add_Var->Caption(), Text_Table[839]);
    dlg->CB_Var_En->setChecked(false);
    dlg->E_New_Var_Desc->setText(s("Text"));
    // The type is 21 only while the VIF text is typed. It becomes 5 before the add, and the text
    // must be stored all the same.
    dlg->CB_Var_ToD->setCurrentIndex(21);
    dlg->E_VIF_ASCII->setText(s("kWh"));
    dlg->CB_Var_FF->setCurrentIndex(3);
    dlg->CB_Var_Dim->setCurrentIndex(7);
    // Number boxes take decimal, 0x and $ notation: this gives 16, and "$FFFFF" below gives
    // 0xFFFFF, the largest tariff accepted.
    dlg->E_Length->setText(s("0x10"));
    dlg->CB_Var_Unit->setCurrentIndex(10);
    dlg->E_Sto_Num->setText(s("4294967295"));
    dlg->E_Tariff->setText(s("$FFFFF"));
    dlg->CB_VIFE->setCurrentIndex(151);
    dlg->CB_BCDtoINT->setChecked(true);
    dlg->E_Position->setText(s("100"));
    dlg->CB_PostOpe->setCurrentIndex(12);
    dlg->CB_Var_ToD->setCurrentIndex(5);  // a post operation needs a type below 20
    addVar();
    // Stops the test here on a refusal, since the lines below index a variable that would not
    // exist.
    ASSERT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
    ASSERT_EQ(dlg->Nodi_List[1].Var_List.size(), 1u);
    // Compared as a whole, so a field that the editor mixes up or forgets fails the test even if
    // it has no check of its own.
    mbus::TVariabile expected;
    expected.Enable = false;
    expected.Description = s("Text");
    expected.Type_Of_Data = 5;
    expected.VIF_ASCII = s("kWh");
    expected.Function_Field = 3;
    expected.Dimension = 7;
    expected.Length = 16;
    expected.Unita = 10;
    expected.Storage_Number = 4294967295u;
    expected.Tariff = 0xFFFFF;
    expected.VIFE = 151;
    expected.BCDtoINT = true;
    expected.Position = 100;
    expected.Topic = -1;  // the project has no topics
    expected.Post_Operation = 12;
    EXPECT_EQ(dlg->Nodi_List[1].Var_List[0], expected);
    EXPECT_EQ(varItem(1, 0)->text(0), s("VAR - Text"));

    selectVar(1, 0);
    EXPECT_EQ(dlg->btn_Add_Var->Caption(), Text_Table[838]);
    dlg->E_New_Var_Desc->setText(s("Text 2"));
    dlg->CB_Var_Dim->setCurrentIndex(2);
    dlg->E_Length->setText(s("abc"));  // not checked with a fixed dimension, and no number: 0
    addVar();
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
    // Still one variable: the selected one was rewritten, and no second one was appended.
    ASSERT_EQ(dlg->Nodi_List[1].Var_List.size(), 1u);
    EXPECT_EQ(dlg->Nodi_List[1].Var_List[0].Description, s("Text 2"));
    EXPECT_EQ(dlg->Nodi_List[1].Var_List[0].Length, 0);
    EXPECT_EQ(varItem(1, 0)->text(0), s("VAR - Text 2"));
    EXPECT_TRUE(dlg->Is_Change);
}

// ---- the node identifier dialog ----

struct IdCase {
    const char* name;
    // Mode 2 reads the wireless box whatever the primary flag says.
    int formType;  // 1 wired, 2 wireless
    bool primary;
    const char* text;
    int message;  // text number, -1: accepted
};

// An address is taken only if another node uses it in the same way. Primary 5 is free although a
// node has secondary 5, and primary 1 is free although two nodes carry it unused. The editor is
// stricter and refuses primary 5.
const IdCase kIdCases[] = {
    {"primary 256", 1, true, "256", 1207},
    {"primary 255 when free", 1, true, "255", -1},
    {"primary not a number", 1, true, "", 1207},
    {"primary 9 taken by node 1", 1, true, "9", 883},
    {"secondary 100000000", 1, false, "100000000", 1208},
    {"secondary 5 taken by the node with secondary address 5", 1, false, "5", 883},
    {"primary 5 free: the node with 5 is addressed by secondary address", 1, true, "5", -1},
    {"primary 1 free: the wireless node's unused primary address does not count", 1, true, "1", -1},
    {"wireless 0xFFFFFFFF", 2, true, "0xFFFFFFFF", -1},
    {"wireless -1", 2, true, "-1", 1210},
    {"wireless 0x100000000", 2, true, "0x100000000", 1210},
    {"wireless not a number", 2, true, "radio", 1210},
};

using NodeIdDialog = MeterBusProject;

// One loading of the sample serves all cases, while each case gets a new dialog, so no result or
// text is left over from the case before.
TEST_F(NodeIdDialog, ChecksTheAddressOfItsMode) {
    openSample();
    for (const IdCase& c : kIdCases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        TFNewIDNode d;
        // The mode has to be set before the dialog is shown, because showing it picks the
        // controls.
        d.Form_Type = c.formType;
        d.show();  // a hidden button does not answer
        (c.primary ? d.RB_ID_Primary : d.RB_ID_Secondary)->setChecked(true);
        QLineEdit* box = c.formType == 2 ? d.E_wMBus_Add : c.primary ? d.E_New_Node_ID_Pri : d.E_New_Node_ID_Sec;
        box->setText(s(c.text));
        d.Btn_OK->click();
        EXPECT_EQ(rec.errors(), c.message < 0 ? QStringList() : QStringList{Text_Table[c.message]});
        // A refusal must leave the result at mrNone, so the caller can't take it for an accepted
        // address.
        EXPECT_EQ(d.ModalResult(), c.message < 0 ? plat::mrOk : plat::mrNone);
        // The dialog leaves the text as typed: 0xFFFFFFFF is not rewritten as a decimal number,
        // and a refused entry stays there to be corrected.
        EXPECT_EQ(box->text(), s(c.text));
    }
}

TEST_F(NodeIdDialog, ShowsTheControlsOfItsMode) {
    TFNewIDNode& d = *ids;
    EXPECT_EQ(d.ClientWidth(), 265);
    EXPECT_EQ(d.ClientHeight(), 195);
    EXPECT_EQ(d.windowTitle(), Text_Table[1200]);
    EXPECT_EQ(d.L_SW_Code()->text(), s("KS73632"));
    EXPECT_TRUE(d.RB_ID_Primary->isChecked());
    EXPECT_EQ(d.E_New_Node_ID_Pri->text(), s("1"));
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        d.Form_Type = mode;
        // show() does nothing on a visible window, so the dialog is hidden first to make it apply
        // the new mode.
        d.hide();
        d.show();
        EXPECT_EQ(d.RB_ID_Primary->isVisible(), mode == 1);
        EXPECT_EQ(d.E_New_Node_ID_Sec->isVisible(), mode == 1);
        EXPECT_EQ(d.E_wMBus_Add->isVisible(), mode == 2);
        EXPECT_EQ(d.L_wMBus_Add->isVisible(), mode == 2);
        // The prompt, the rows and the buttons each keep their own room: text drawn under
        // another control would be cut off.
        const QList<QWidget*> parts{d.Label1, d.RB_ID_Primary, d.E_New_Node_ID_Pri, d.RB_ID_Secondary,
                                    d.E_New_Node_ID_Sec, d.L_wMBus_Add, d.E_wMBus_Add};
        // Starting j after i tests each pair once. Hidden controls are skipped because the
        // wireless row shares its place with the radio buttons.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QWidget* a = parts[i];
            if (!a->isVisible()) continue;
            EXPECT_GE(a->y(), plat::TForm::kTitleHeight) << qPrintable(a->objectName());
            // Keeps the bottom 40 pixels free for the buttons: with a height of 195, no control
            // may reach below 155.
            EXPECT_LE(a->geometry().bottom(), d.ClientHeight() - 40) << qPrintable(a->objectName());
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                if (parts[j]->isVisible())
                    EXPECT_FALSE(a->geometry().intersects(parts[j]->geometry()))
                        << qPrintable(a->objectName()) << " overlaps " << qPrintable(parts[j]->objectName());
        }
    }
    // The wireless address sits where the radio buttons are.
    EXPECT_EQ(d.L_wMBus_Add->y(), d.RB_ID_Primary->y());
    // The dialog is still shown in mode 2 from the loop, so the button answers.
    d.Btn_Cancel->click();
    EXPECT_EQ(d.ModalResult(), plat::mrCancel);
    EXPECT_TRUE(rec.shown.empty());
}

}  // namespace

// Every text typed into the network is saved, the wireless boxes of a wired node too: a control
// character pasted into one is refused with the field named, and the saved file reads back whole.
TEST_F(NodeValidation, ATextTheFileCannotHoldIsRefusedWithItsField) {
    // The last member is a part of the expected message, not all of it: either the code of the
    // character or the name of the field.
    const struct {
        const char* name;
        Fill fill;
        const char* field;
    } cases[] = {
        {"node description", [](TFMeter_Bus& d) { wired(d, true, "10"); d.E_New_Node_Desc->setText(s("Heat\x1b[0m")); },
         "U+001b"},
        {"wireless box of a wired node",
         [](TFMeter_Bus& d) {
             wired(d, true, "10");
             d.E_wMBus_Ver->setText(s("1\x01"));
         },
         "U+0001"},
        {"key byte 3 with Key Enable cleared",
         [](TFMeter_Bus& d) {
             // Box 2 is key byte 3. A cleared Key Enable skips the number check, so "256" passes
             // there, but it does not skip this check of the characters.
             wireless(d, false);
             d.E_wMBus_K[2]->setText(s("\x02"));
         },
         "Key (Byte 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openSample();
        rec.clear();
        c.fill(*dlg);
        addNode();
        // Has to stop the test on failure, since the next line reads the first message.
        ASSERT_EQ(rec.errors().size(), 1);
        EXPECT_TRUE(rec.errors()[0].contains(QLatin1String(c.field))) << rec.errors()[0].toStdString();
        EXPECT_EQ(dlg->Nodi_List.size(), 3u);
    }
    // The refused node's field named by its label.
    openSample();
    rec.clear();
    wired(*dlg, true, "10");
    dlg->E_New_Node_Desc->setText(s("a\x1b"));
    addNode();
    ASSERT_EQ(rec.errors().size(), 1);
    // The label's colon and outer spaces are taken off a copy of its text, as the message is only
    // expected to contain the bare name.
    EXPECT_TRUE(rec.errors()[0].contains(dlg->L_New_Node_Desc->text().remove(u':').trimmed()))
        << rec.errors()[0].toStdString();
}

// Tries the same variable three times: a bad description, a bad VIF text, then a good one. The
// refused attempts must leave the 2 variables alone, so the last one arrives at index 2.
TEST_F(VariableValidation, ATextTheFileCannotHoldIsRefusedAndTheSavedFileReadsBack) {
    openSample();
    selectNode(0);
    rec.clear();
    dlg->E_New_Var_Desc->setText(s("Flow\x1b"));
    addVar();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(QLatin1String("U+001b"))) << rec.errors()[0].toStdString();
    EXPECT_EQ(dlg->Nodi_List[0].Var_List.size(), 2u);
    // The VIF text is saved whatever the type of data.
    rec.clear();
    dlg->E_New_Var_Desc->setText(s("Flow"));
    // Two control characters, but the message has to name U+0010. U+007F is legal in XML 1.0 and
    // is accepted again below.
    dlg->E_VIF_ASCII->setText(s("k\x7fW\x10"));
    addVar();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(QLatin1String("U+0010"))) << rec.errors()[0].toStdString();
    // Mended, it is added, and OK saves a file that reads back with it.
    rec.clear();
    dlg->E_VIF_ASCII->setText(s("k\x7fW\t"));
    addVar();
    EXPECT_TRUE(rec.errors().isEmpty());
    dlg->Btn_OK->click();
    // Reads the file from disk and not the editor's list, so writing and reading are both tested.
    // The status is asserted before the nodes are indexed.
    const mbus::TNetworkRead back = mbus::Read_Network(g_MBusFile);
    ASSERT_EQ(back.Status, mbus::TNetworkReadStatus::Whole) << back.Message.toStdString();
    ASSERT_EQ(back.Nodes[0].Var_List.size(), 3u);
    // An XML parser turns a raw tab in an attribute into a space, so equality here also shows that
    // the tab was written in a form that survives.
    EXPECT_EQ(back.Nodes[0].Var_List[2].VIF_ASCII, s("k\x7fW\t"));
}
