// The network editor driven through long random sequences (fixed seeds) of selections, adds,
// modifies, deletes, copies and pastes of nodes and variables, OK and reopen, Cancel and reopen,
// each step compared with a plain model of the network kept beside it; after every OK the file is
// read back and compared with the model.
#include "MeterBusTestSupport.h"
#include "mbus/MBusNetwork.h"
#include "shell/UComon.h"

#include <QApplication>
#include <QTimer>

#include <random>

using namespace meterbus_test;
using mbus::TNodo;
using mbus::TVariabile;

namespace {

// Each step draws an operation from one seeded generator, carries it out on the real window
// through its controls and click handlers, and makes the matching change to plain lists held here.
// run() then compares the window's node list, tree captions, selected indices and change flag with
// those lists, so a helper that touches one side must leave the other in step. Helpers that expect
// an error leave the lists alone, and the same comparison then shows that the window kept its
// data. The random draws are part of the test: adding, dropping or reordering one changes all that
// follows for a given seed.
class MeterBusSequence : public MeterBusProject {
protected:
    std::mt19937 rng;
    // model is what the window should hold now; saved is what Cancel should bring back, set by the
    // last OK or successful import.
    mbus::TNodiList model, saved;
    // Indices into model, with -1 for none. selVar is 0 or more only together with a valid
    // selNode, and a selected variable keeps its parent in selNode.
    int selNode = -1, selVar = -1;
    // Both copies are values, so later edits or deletes of the source do not alter them. OK,
    // Cancel, import and a new seed leave them in place too, so a paste may follow a reopen.
    std::optional<TVariabile> copyVar;
    std::optional<TNodo> copyNode;
    bool changed = false;

    // Gives 0 to n-1. n must be above zero, so callers check for empty lists before drawing an
    // index.
    int pick(int n) { return int(rng() % unsigned(n)); }
    QString text() {
        static const char16_t* const words[] = {u"Heat", u"Water \u20AC", u"Gas", u"", u"Fl\u00F6w", u"a;b", u"x<y>&z"};
        // The number keeps the text from being empty even when the empty word is drawn. The words
        // bring in non-ASCII letters, a semicolon and XML markup characters, which must survive
        // writing and reading: "x<y>&z" with 7 becomes "x<y>&z7".
        return QString::fromUtf16(words[pick(7)]) + QString::number(pick(100));
    }

    // Lists each node followed at once by its own variables, the order in which the tree is read
    // from top to bottom.
    static QStringList modelCaptions(const mbus::TNodiList& nodes) {
        QStringList out;
        for (const TNodo& n : nodes) {
            out << TFMeter_Bus::Node_Caption(n);
            for (const TVariabile& v : n.Var_List) out << QStringLiteral("VAR - ") + v.Description;
        }
        return out;
    }

    // A wired address no wired node uses under either kind.
    int freeAddress(int limit) {
        // Draws until a number is free, so limit must exceed the numbers in use. Both addresses of
        // a wired node count: one with primary 5 and secondary 70 blocks 5 and 70 for either
        // field. Wireless nodes block nothing.
        for (;;) {
            const int a = pick(limit);
            bool used = false;
            for (const TNodo& n : model)
                if (n.MBus_Type == 1 && (n.Node_ID_Primary == a || n.Node_ID_Secondary == a)) used = true;
            if (!used) return a;
        }
    }

    void select(int n, int v) {
        // Worked out before the indices are overwritten. Selecting the same item again demands no
        // page, since an earlier step may have brought another one to the front.
        const bool moved = n != selNode || v != selVar;
        if (n < 0) dlg->TW->setCurrentItem(nullptr), selectNone();
        else if (v < 0) selectNode(n);
        else selectVar(n, v);
        selNode = n;
        selVar = v;
        // A new selection brings its page to the front.
        if (moved && v >= 0) EXPECT_EQ(dlg->ExPageControl1->ActivePage(), dlg->ExTabSheet2);
        else if (moved && n >= 0) EXPECT_EQ(dlg->ExPageControl1->ActivePage(), dlg->ExTabSheet1);
    }

    void randomSelection() {
        const int r = pick(3);
        if (r == 0 || model.empty()) return select(-1, -1);
        const int n = pick(int(model.size()));
        // A node without variables falls back to selecting the node itself, which keeps pick()
        // from being called with zero.
        if (r == 1 || model[size_t(n)].Var_List.empty()) return select(n, -1);
        select(n, pick(int(model[size_t(n)].Var_List.size())));
    }

    // Types a valid node into the fields and presses the node button.
    void addOrModifyNode() {
        // Only a selected node is modified. With a variable or nothing selected, the same button
        // appends a new node.
        const bool modify = selNode >= 0 && selVar < 0;
        // Starting from the existing node keeps the members that this page does not edit, so the
        // comparison also shows that modifying leaves them alone.
        TNodo n = modify ? model[size_t(selNode)] : TNodo{};
        if (modify) n.Var_List = model[size_t(selNode)].Var_List;
        const bool wired = pick(3) != 0;
        n.Enable = pick(2);
        n.Description = text();
        n.MBus_Type = wired ? 1 : 0;
        n.Send_SNK = uint8_t(pick(2));
        n.Reset_App = uint8_t(pick(2));
        n.Cut_After = uint8_t(pick(250));
        n.Node_ID_Type = uint8_t(pick(2));
        // The address checked must be free; modifying keeps the node's own address free for it.
        const TNodo self = modify ? model[size_t(selNode)] : TNodo{};
        if (modify) model[size_t(selNode)].MBus_Type = 0;  // the node itself is not compared
        n.Node_ID_Primary = freeAddress(256);
        n.Node_ID_Secondary = freeAddress(100000);
        // Restored before the button is pressed, because a refused entry must leave the model
        // exactly as it was.
        if (modify) model[size_t(selNode)].MBus_Type = self.MBus_Type;
        n.wMBus_ManID = QString::number(pick(0x10000));
        n.wMBus_Add = QStringLiteral("0x%1").arg(uint32_t(rng()), 0, 16);
        n.wMBus_Ver = QString::number(pick(256));
        n.wMBus_DevType = QString::number(pick(256));
        n.wMBus_En_Key = uint8_t(pick(2));
        for (QString& k : n.wMBus_Key) k = QString::number(pick(256));
        const uint8_t listType = uint8_t(pick(2));
        n.Var_List_Type = listType;

        dlg->ExPageControl1->SetActivePage(dlg->ExTabSheet1);
        dlg->CB_Enable_Node->setChecked(n.Enable);
        dlg->E_New_Node_Desc->setText(n.Description);
        dlg->CB_MBus_Type->setCurrentIndex(n.MBus_Type);
        dlg->E_New_Node_ID_Pri->setText(QString::number(n.Node_ID_Primary));
        dlg->E_New_Node_ID_Sec->setText(QString::number(n.Node_ID_Secondary));
        (n.Node_ID_Type == 0 ? dlg->RB_ID_Primary : dlg->RB_ID_Secondary)->setChecked(true);
        dlg->CB_SND_NKE->setChecked(n.Send_SNK);
        dlg->CB_Reset_App->setChecked(n.Reset_App);
        dlg->CB_Cut_After->setCurrentIndex(n.Cut_After);
        // Each kind of node has its own list type box. The box for the other kind gets an
        // unrelated draw, so reading the wrong one shows up as a difference whenever the two
        // values differ.
        dlg->CB_Var_Type->setCurrentIndex(wired ? listType : pick(2));
        dlg->CB_wMBus_VarList->setCurrentIndex(wired ? pick(2) : listType);
        dlg->E_wMBus_ManID->setText(n.wMBus_ManID);
        dlg->E_wMBus_Add->setText(n.wMBus_Add);
        dlg->E_wMBus_Ver->setText(n.wMBus_Ver);
        dlg->E_wMBus_DevType->setText(n.wMBus_DevType);
        dlg->CB_wMBus_EnKey->setChecked(n.wMBus_En_Key);
        for (size_t k = 0; k < 16; ++k) dlg->E_wMBus_K[k]->setText(n.wMBus_Key[k]);
        // Now and then one field past its limit: one error, nothing changed.
        QString refusal;
        // About one entry in four is spoiled. For a wired node it is the address picked by
        // Node_ID_Type, with values just outside the range, such as 256 where 0 to 255 is drawn
        // for valid entries, or text that is no number.
        if (pick(4) == 0) {
            if (wired && n.Node_ID_Type == 0) {
                dlg->E_New_Node_ID_Pri->setText(pick(2) ? QStringLiteral("256") : QStringLiteral("-1"));
                refusal = Text_Table[881];
            } else if (wired) {
                dlg->E_New_Node_ID_Sec->setText(pick(2) ? QStringLiteral("100000000") : QStringLiteral("x"));
                refusal = Text_Table[882];
            } else {
                switch (pick(5)) {
                case 0: dlg->E_wMBus_ManID->setText(QStringLiteral("0x10000")); refusal = Text_Table[896]; break;
                case 1: dlg->E_wMBus_Add->setText(QStringLiteral("0x100000000")); refusal = Text_Table[897]; break;
                case 2: dlg->E_wMBus_Ver->setText(QStringLiteral("256")); refusal = Text_Table[898]; break;
                case 3: dlg->E_wMBus_DevType->setText(QStringLiteral("")); refusal = Text_Table[899]; break;
                default: {
                    // Switched on first because the value drawn earlier may be off, and the
                    // refusal is expected with the key in use.
                    dlg->CB_wMBus_EnKey->setChecked(true);
                    const int k = pick(16);
                    dlg->E_wMBus_K[size_t(k)]->setText(QStringLiteral("256"));
                    // Each of the sixteen key boxes has its own message: a bad box 3 expects entry
                    // 903.
                    refusal = Text_Table[900 + k];
                }
                }
            }
        }
        dlg->btn_Add_Node->click();
        // A set refusal means exactly that one message and no other. The early return skips the
        // model update.
        if (!refusal.isEmpty()) {
            ASSERT_EQ(rec.errors(), QStringList{refusal});
            return;
        }
        ASSERT_EQ(rec.errors(), QStringList{}) << "a valid node was refused";
        // Modifying replaces in place and adding appends, so the order stays the same as in the
        // window. The selection indices are not touched: an add must not move the selection.
        if (modify) model[size_t(selNode)] = n;
        else model.push_back(n);
        changed = true;
    }

    void addOrModifyVar() {
        if (selNode < 0) return;
        const bool modify = selVar >= 0;
        TVariabile v = modify ? model[size_t(selNode)].Var_List[size_t(selVar)] : TVariabile{};
        v.Enable = pick(2);
        v.Description = text();
        // Ranges come from the boxes themselves, so the draws follow the number of entries they
        // hold.
        v.Type_Of_Data = pick(dlg->CB_Var_ToD->count());
        v.Function_Field = pick(dlg->CB_Var_FF->count());
        v.Dimension = pick(dlg->CB_Var_Dim->count());
        v.Unita = pick(dlg->CB_Var_Unit->count());
        v.Storage_Number = uint32_t(rng());
        v.Tariff = pick(0x100000);
        v.VIFE = uint8_t(pick(dlg->CB_VIFE->count()));
        v.BCDtoINT = pick(2);
        v.Length = pick(192);
        v.VIF_ASCII = text();
        v.Position = 1 + pick(100);
        v.Topic = pick(dlg->CB_Topic->count());
        // Kept at zero for valid entries, because a post operation combined with some data types
        // is refused, as the last case below provokes.
        v.Post_Operation = 0;

        dlg->ExPageControl1->SetActivePage(dlg->ExTabSheet2);
        dlg->CB_Var_En->setChecked(v.Enable);
        dlg->E_New_Var_Desc->setText(v.Description);
        dlg->CB_Var_ToD->setCurrentIndex(v.Type_Of_Data);
        dlg->CB_Var_FF->setCurrentIndex(v.Function_Field);
        dlg->CB_Var_Dim->setCurrentIndex(v.Dimension);
        dlg->CB_Var_Unit->setCurrentIndex(v.Unita);
        dlg->E_Sto_Num->setText(QString::number(v.Storage_Number));
        dlg->E_Tariff->setText(QString::number(v.Tariff));
        dlg->CB_VIFE->setCurrentIndex(v.VIFE);
        dlg->CB_BCDtoINT->setChecked(v.BCDtoINT);
        dlg->E_Length->setText(QString::number(v.Length));
        dlg->E_VIF_ASCII->setText(v.VIF_ASCII);
        dlg->E_Position->setText(QString::number(v.Position));
        dlg->CB_Topic->setCurrentIndex(v.Topic);
        dlg->CB_PostOpe->setCurrentIndex(0);
        QString refusal;
        if (pick(4) == 0) {
            switch (pick(5)) {
            // This is 2 to the power 32, one more than the largest value rng() puts in
            // Storage_Number. The tariff, length and position cases likewise step just outside the
            // ranges drawn above.
            case 0: dlg->E_Sto_Num->setText(QStringLiteral("4294967296")); refusal = Text_Table[872]; break;
            case 1: dlg->E_Tariff->setText(QStringLiteral("0x100000")); refusal = Text_Table[873]; break;
            case 2:
                // The dimension is set along with the length because the refusal is expected for
                // this entry, while the one drawn earlier may be another.
                dlg->CB_Var_Dim->setCurrentIndex(7);
                dlg->E_Length->setText(QStringLiteral("192"));
                refusal = Text_Table[874];
                break;
            case 3: dlg->E_Position->setText(pick(2) ? QStringLiteral("0") : QStringLiteral("101")); refusal = Text_Table[875]; break;
            default:
                // Draws from index 20 to the last entry, so the box must hold more than 20. The
                // post operation then starts at 1, since 0 is the accepted choice.
                dlg->CB_Var_ToD->setCurrentIndex(20 + pick(dlg->CB_Var_ToD->count() - 20));
                dlg->CB_PostOpe->setCurrentIndex(1 + pick(dlg->CB_PostOpe->count() - 1));
                refusal = Text_Table[879];
            }
        }
        dlg->btn_Add_Var->click();
        if (!refusal.isEmpty()) {
            ASSERT_EQ(rec.errors(), QStringList{refusal});
            return;
        }
        ASSERT_EQ(rec.errors(), QStringList{}) << "a valid variable was refused";
        auto& vars = model[size_t(selNode)].Var_List;
        if (modify) vars[size_t(selVar)] = v;
        else vars.push_back(v);
        changed = true;
    }

    void deleteSelected() {
        // Queued before the call so that the confirmation finds its answer waiting.
        rec.answers.push_back(plat::Answer::Yes);
        dlg->btn_Delete_ItemClick();
        // With nothing selected, delete empties the whole network, and that counts as a change
        // only if there was something to remove.
        if (selNode < 0) {
            if (!model.empty()) changed = true;
            model.clear();
        } else if (selVar < 0) model.erase(model.begin() + selNode);
        else {
            auto& vars = model[size_t(selNode)].Var_List;
            vars.erase(vars.begin() + selVar);
        }
        // Must come before selNode is overwritten below, as it asks what was selected when delete
        // was pressed.
        if (selNode >= 0) changed = true;
        // What the tree selects afterwards is the tree's: follow it.
        selNode = dlg->IND_NODO;
        selVar = dlg->IND_VAR;
    }

    void copyVariable() {
        dlg->CopyVariable1Click();
        // Without a selected variable the earlier copy stays valid. Messages from the click are
        // discarded unchecked.
        if (selNode >= 0 && selVar >= 0) copyVar = model[size_t(selNode)].Var_List[size_t(selVar)];
        rec.clear();
    }

    void pasteVariable() {
        dlg->PasteVariable1Click();
        // Appends to the end of the selected node's list, also when one of its variables is
        // selected.
        if (copyVar && selNode >= 0) model[size_t(selNode)].Var_List.push_back(*copyVar), changed = true;
        rec.clear();
    }

    void copyNodeNow() {
        dlg->CopyNode1Click();
        // With a variable selected this copies its parent node, including the whole variable list.
        if (selNode >= 0) copyNode = model[size_t(selNode)];
        rec.clear();
    }

    void pasteNode() {
        if (!copyNode) return;
        TNodo n = *copyNode;
        const bool wireless = n.MBus_Type == 0;
        const int primary = freeAddress(256), secondary = freeAddress(100000);
        const int kind = pick(2);
        const QString radio = QStringLiteral("0x%1").arg(uint32_t(rng()), 0, 16);
        // The paste call waits for the address window, so the input has to be queued beforehand;
        // the timer fires once an event loop runs inside that call. Capturing by reference works
        // because these locals outlive the wait.
        QTimer::singleShot(0, [&] {
            if (!wireless) {
                (kind == 0 ? ids->RB_ID_Primary : ids->RB_ID_Secondary)->setChecked(true);
                ids->E_New_Node_ID_Pri->setText(QString::number(primary));
                ids->E_New_Node_ID_Sec->setText(QString::number(secondary));
            } else {
                ids->E_wMBus_Add->setText(radio);
            }
            ids->Btn_OK->click();
        });
        dlg->PasteNode1Click();
        ASSERT_EQ(rec.errors(), QStringList{});
        if (!wireless) {
            n.Node_ID_Primary = primary;
            n.Node_ID_Secondary = secondary;
            n.Node_ID_Type = uint8_t(kind);
        } else {
            // The hidden boxes hold what they last held.
            bool ok = false;
            const int p = ids->E_New_Node_ID_Pri->text().toInt(&ok);
            // Text that is not a number leaves the copied address as it was; a box still holding
            // "17" from an earlier paste gives the new wireless node 17.
            if (ok) n.Node_ID_Primary = p;
            const int q = ids->E_New_Node_ID_Sec->text().toInt(&ok);
            if (ok) n.Node_ID_Secondary = q;
            n.Node_ID_Type = ids->RB_ID_Primary->isChecked() ? 0 : 1;
            n.wMBus_Add = radio;
        }
        // These four start at zero in the pasted node, whatever the copied one held.
        n.Access_Number = 0;
        n.AN_Topic = 0;
        n.wMBus_RSSI = 0;
        n.wMBus_RSSI_Topic = 0;
        model.push_back(n);
        changed = true;
    }

    void okAndReopen() {
        dlg->FadeButton2Click();
        ASSERT_EQ(rec.errors(), QStringList{});
        // Reads the file directly, before the window is reopened, so a writing error is told apart
        // from a loading error. The next step's comparison then covers what the reopened window
        // loaded.
        const mbus::TNetworkRead read = mbus::Read_Network(g_MBusFile);
        ASSERT_EQ(read.Status, mbus::TNetworkReadStatus::Whole) << read.Message.toStdString();
        ASSERT_EQ(read.Nodes.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read.Nodes[i], model[i]) << "node written differs from the one entered";
        }
        // From here on Cancel returns to this state.
        saved = model;
        changed = false;
        open();
        select(-1, -1);
    }

    // Imports a network written by the file writer from a few nodes of the model (or a file cut
    // short, which is refused with everything left as it was).
    void importNetwork() {
        mbus::TNodiList other;
        for (const TNodo& n : model)
            if (pick(2)) other.push_back(n);
        QByteArray bytes = mbus::Network_To_Bytes(other);
        const bool cut = pick(4) == 0;
        // Cut inside the root element: no longer well-formed.
        if (cut) bytes = bytes.left(1 + pick(int(bytes.indexOf("<!--")) - 1));
        const QString path = g_ProjectPath + QStringLiteral("/import.xml");
        writeAll(path, bytes);
        rec.files.push_back(path);
        rec.answers.push_back(plat::Answer::Yes);
        dlg->Btn_ImportNet_Click();
        // An answer that was not asked for must not be left to reply to a question in a later
        // step.
        rec.answers.clear();
        if (cut) {
            ASSERT_EQ(rec.errors().size(), 1) << "imported: ..." << bytes.right(80).toStdString();
            return;
        }
        ASSERT_EQ(rec.errors(), QStringList{});
        // A successful import counts as saved: the change flag goes down, and a later Cancel
        // returns to the imported network rather than to the last OK.
        model = saved = other;
        changed = false;
        selNode = selVar = -1;
    }

    void cancelAndReopen() {
        // Accepts the loss of unsaved edits; if no question comes up, the unused answer is cleared
        // below.
        rec.answers.push_back(plat::Answer::Yes);
        dlg->FadeButton4Click();
        rec.answers.clear();
        rec.clear();
        model = saved;
        changed = false;
        open();
        select(-1, -1);
    }

    void run(unsigned seed, int steps) {
        rng.seed(seed);
        writeAll(g_MQTTSetTopicFile,
                 "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Mnemonic=\"A\"/><row Topic=\"b\"/>"
                 "<row Topic=\"c\" Mnemonic=\"C\"/></MQTT_Publish></MQTT_Set_Topic>");
        // An empty model needs an empty start, and a network file left by the previous seed would
        // be loaded by open().
        QFile::remove(g_MBusFile);
        model.clear();
        saved.clear();
        open();
        select(-1, -1);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            // Cleared at each step so that the error checks in the helpers see only the messages
            // of their own operation.
            rec.clear();
            // The limits act as weights out of 21: five for selecting, four each for editing nodes
            // and variables, one for each of the other eight. A draw of 12 edits a variable, 13
            // deletes.
            const int op = pick(21);
            if (op < 5) randomSelection();
            else if (op < 9) addOrModifyNode();
            else if (op < 13) addOrModifyVar();
            else if (op < 14) deleteSelected();
            else if (op < 15) copyVariable();
            else if (op < 16) pasteVariable();
            else if (op < 17) copyNodeNow();
            else if (op < 18) pasteNode();
            else if (op < 19) okAndReopen();
            else if (op < 20) cancelAndReopen();
            else importNetwork();
            // A failed ASSERT inside a helper returns only from that helper, so the loop has to
            // stop here before comparing with a half-updated model.
            if (HasFatalFailure()) return;
            // The sizes must match first, as the next line indexes both lists.
            ASSERT_EQ(dlg->Nodi_List.size(), model.size());
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(dlg->Nodi_List[i], model[i]) << "node " << i;
            ASSERT_EQ(captions(), modelCaptions(model));
            // The selection the window works on is the one the tree shows.
            ASSERT_EQ(dlg->IND_NODO, selNode);
            ASSERT_EQ(dlg->IND_VAR, selVar);
            ASSERT_EQ(dlg->Is_Change, changed);
        }
        // Writes and reads back whatever was edited since the last OK in the loop.
        okAndReopen();
    }

    static void writeAll(const QString& path, const QByteArray& bytes) { testing_support::writeAll(path, bytes); }
};

}  // namespace

TEST_F(MeterBusSequence, RandomEditingMatchesTheModelAndTheSavedFile) {
    for (unsigned seed : {121u, 7121u, 42u}) {
        run(seed, 1500);
        // Stops before the next seed, so the first failure is the one reported; its trace names
        // the seed and step to replay.
        if (HasFatalFailure()) return;
    }
}
