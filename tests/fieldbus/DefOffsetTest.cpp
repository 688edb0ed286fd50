// The DeviceNet offsets: the two files read and written without a window, the check of the output
// offsets with its exact message, and the editor as a user meets it (slaves, byte grids, OK).
#include "fieldbus/DeviceNet.h"
#include "controls/FadeButton.h"
#include "fieldbus/UDefOffset.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using devicenet::TSlave_DN;
using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// The values are pasted in as they are, without XML escaping, so a caller has to pass text that
// may stand in an attribute.
QByteArray networkRow(const char* id, const char* in, const char* out, const char* mnemonic = "") {
    return QByteArray("<row ID=\"") + id + "\" NB_IN=\"" + in + "\" NB_OUT=\"" + out + "\" Mnemonic=\"" + mnemonic +
           "\"/>";
}

// The rows are joined without a separator, so one element may also hold several rows already put
// together, as the slaves helper passes them.
QByteArray network(std::initializer_list<QByteArray> rows) {
    QByteArray b = "<DNET_Net>";
    for (const QByteArray& r : rows) b += r;
    return b + "</DNET_Net><!--SW_VERSION = 1.000-->";
}

// Every byte of a slave takes a line of its own: a file whose slaves hold more bytes than a network
// of 64 slaves of 65535 input and output bytes can is refused before any of them is listed.
TEST(DeviceNetFiles, ANetworkOfMoreBytesThanAnyNetworkHoldsIsRefused) {
    // One slave adds 65535 + 65535 = 131070 bytes. 64 of them give 8388480, which is exactly the
    // limit, and the 65th brings the sum to 8519550, so the message names row 65.
    QByteArray many = "<DNET_Net>";
    for (int i = 0; i < 65; ++i) many += networkRow("1", "65535", "65535");
    many += "</DNET_Net>";
    const devicenet::Network net = devicenet::readNetwork(many);
    EXPECT_EQ(net.error, QStringLiteral("Error in \"DNETM_Net.xml\": row 65: the slaves up to this row exchange "
                                        "8519550 bytes, more than the 8388480 of 64 slaves of 65535 input and "
                                        "65535 output bytes"));
    // Unlike a row with a bad number, which leaves the rows before it in the result, this refusal
    // leaves both lists empty.
    EXPECT_TRUE(net.slaves.empty());
    EXPECT_TRUE(net.rows.empty());
}

TEST(DeviceNetFiles, TheNetworkFileListsEverySlave) {
    // 70 slaves are more than 64 and share the ID 1, yet they are accepted: the limit counts
    // bytes, not slaves, and these have none. A repeated ID does not stop the reading either.
    QByteArray many = "<DNET_Net>";
    for (int i = 0; i < 70; ++i) many += networkRow("1", "0", "0");
    many += "</DNET_Net>";
    const devicenet::Network all = devicenet::readNetwork(many);
    EXPECT_TRUE(all.error.isEmpty());
    EXPECT_EQ(all.slaves.size(), 70u);

    const devicenet::Network net =
        devicenet::readNetwork(network({networkRow("5", "3", "2", "valve"), networkRow("$3F", "0", "65535")}));
    ASSERT_TRUE(net.error.isEmpty()) << net.error.toStdString();
    ASSERT_EQ(net.rows.size(), 2u);
    // The rows keep the text of the file ("$3F") for the grid, while the slaves hold the parsed
    // number (63).
    EXPECT_EQ(net.rows[1], (QStringList{"$3F", "0", "65535", ""}));
    EXPECT_EQ(net.slaves[1].ID, 63);
    EXPECT_EQ(net.slaves[1].ByteOUT, 65535);
    // The lists are sized by the byte counts as soon as the network is read: NB_IN 3 gives three
    // "None" offsets with three empty mnemonics. Code that fills in offsets later can rely on one
    // element per byte.
    EXPECT_EQ(net.slaves[0].SL_ByteIN, (QStringList{"None", "None", "None"}));
    EXPECT_EQ(net.slaves[0].SL_ByteIN_M, (QStringList{"", "", ""}));
    EXPECT_EQ(net.slaves[0].SL_ByteOUT.size(), 2);
}

// An ID or a count the gateway cannot hold stops the reading at its row, like a text that is no
// number: it is never cut to fewer bits.
TEST(DeviceNetFiles, ANetworkRowThatCannotBeHeldStopsTheReading) {
    // The numbers lie just outside what is held (256, -1, 65536) or are not numbers throughout
    // ("1x", empty). A Mnemonic may be empty, but its attribute must be present.
    const struct {
        QByteArray row;
        const char* error;
    } cases[] = {
        {networkRow("256", "1", "1"), "row 2: ID \"256\" is not a number from 0 to 255"},
        {networkRow("-1", "1", "1"), "row 2: ID \"-1\" is not a number from 0 to 255"},
        {networkRow("7", "65536", "1"), "row 2: NB_IN \"65536\" is not a number from 0 to 65535"},
        {networkRow("7", "1", "1x"), "row 2: NB_OUT \"1x\" is not a number from 0 to 65535"},
        {networkRow("7", "1", ""), "row 2: NB_OUT \"\" is not a number from 0 to 65535"},
        {"<row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\"/>", "row 2: the attribute \"Mnemonic\" is missing"},
    };
    for (const auto& c : cases) {
        // The bad row stands between two good ones, so a size of 1 shows both that the row before
        // it is kept and that the row after it is not read.
        const devicenet::Network net = devicenet::readNetwork(network({networkRow("5", "1", "1"), c.row,
                                                                        networkRow("8", "1", "1")}));
        EXPECT_EQ(net.error, QStringLiteral("Error in \"DNETM_Net.xml\": ") + QString::fromLatin1(c.error));
        EXPECT_EQ(net.slaves.size(), 1u) << c.error;
        EXPECT_EQ(net.rows.size(), 1u) << c.error;
    }
    // A root element that is not closed is an error as well, not an empty network.
    EXPECT_FALSE(devicenet::readNetwork("<DNET_Net>").error.isEmpty());
}

// The slaves come from the real reader rather than being built by hand, so their offset and
// mnemonic lists have the sizes the other functions expect. The numbers given are ID, input bytes
// and output bytes.
std::vector<TSlave_DN> slaves(std::initializer_list<std::tuple<int, int, int>> idInOut) {
    QByteArray rows;
    for (const auto& [id, in, out] : idInOut)
        rows += networkRow(QByteArray::number(id), QByteArray::number(in), QByteArray::number(out));
    return devicenet::readNetwork(network({rows})).slaves;
}

TEST(DeviceNetFiles, OffsetsBelongToTheSlavesByPosition) {
    // Slave 5 has two inputs and one output, slave 7 one input and two outputs. The records below
    // name no ID, so they are matched by place: the third input row of the first record is surplus
    // and dropped, and bytes without a row keep "None". The third record has no slave, and its row
    // without attributes and its missing ByteOUT raise no error.
    std::vector<TSlave_DN> s = slaves({{5, 2, 1}, {7, 1, 2}});
    const QString error = devicenet::readOffsets(
        "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"10\" Mnemonic=\"a\"/><row Offset=\"11\" Mnemonic=\"b\"/>"
        "<row Offset=\"12\" Mnemonic=\"surplus byte\"/></ByteIN><ByteOUT><row Offset=\"0\" Mnemonic=\"c\"/></ByteOUT>"
        "</Nodo_DNET><Nodo_DNET><ByteIN/><ByteOUT><row Offset=\"1\" Mnemonic=\"d\"/></ByteOUT></Nodo_DNET>"
        "<Nodo_DNET><ByteIN><row/></ByteIN></Nodo_DNET></Define_Offset>",
        s);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(s[0].SL_ByteIN, (QStringList{"10", "11"}));
    EXPECT_EQ(s[0].SL_ByteIN_M, (QStringList{"a", "b"}));
    EXPECT_EQ(s[0].SL_ByteOUT, (QStringList{"0"}));
    EXPECT_EQ(s[1].SL_ByteIN, (QStringList{"None"}));
    EXPECT_EQ(s[1].SL_ByteOUT, (QStringList{"1", "None"}));
    EXPECT_EQ(s[1].SL_ByteOUT_M, (QStringList{"d", ""}));

    // Written back: one record per slave, every byte in order.
    plat::XmlDocument doc;
    // The writer puts the ID of the slave into the record, although the text read above had none.
    // "None" is written out like an offset, so the rows keep their places.
    devicenet::writeOffsets(s, doc);
    EXPECT_EQ(doc.toBytes(),
              QByteArray("<Define_Offset><Nodo_DNET ID=\"5\"><ByteIN><row Offset=\"10\" Mnemonic=\"a\"/><row Offset=\"11\" "
                         "Mnemonic=\"b\"/></ByteIN><ByteOUT><row Offset=\"0\" Mnemonic=\"c\"/></ByteOUT></Nodo_DNET>"
                         "<Nodo_DNET ID=\"7\"><ByteIN><row Offset=\"None\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"1\" "
                         "Mnemonic=\"d\"/><row Offset=\"None\" Mnemonic=\"\"/></ByteOUT></Nodo_DNET></Define_Offset>"
                         "<!--SW_VERSION = 1.000-->"));

    // A record that does belong to a slave must be complete: both attributes in a row, and both
    // byte lists even when one is empty. The messages count slaves and rows from 1.
    std::vector<TSlave_DN> damaged = slaves({{5, 1, 1}});
    EXPECT_EQ(devicenet::readOffsets("<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\"/></ByteIN></Nodo_DNET>"
                                     "</Define_Offset>",
                                     damaged),
              QStringLiteral("Error in \"DNETM_DefOff.xml\": slave 1, \"ByteIN\" row 1: the attribute \"Mnemonic\" "
                             "is missing"));
    EXPECT_EQ(devicenet::readOffsets("<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>", damaged),
              QStringLiteral("Error in \"DNETM_DefOff.xml\": slave 1 has no \"ByteOUT\""));
}

TEST(DeviceNetFiles, TwoOutputBytesNeverShareAPosition) {
    Load_Default_Language();
    // The case tuples address a slave by its position and a byte from 0, while the message gives
    // the slave's ID: slave 1, byte 3 is reported as ID 7, Byte 3.
    std::vector<TSlave_DN> s = slaves({{5, 4, 4}, {7, 4, 4}});
    // The check looks at outputs alone, so inputs may repeat an output's position or even hold
    // 99999. Texts that are no number, such as "abc" or an empty cell, claim no position and may
    // repeat. A number must lie from 0 to 1439, and the first byte to use a position is the one
    // named first.
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, const char*>> out;  // slave, byte, offset
        std::vector<std::tuple<int, int, const char*>> in;
        const char* message;
    } cases[] = {
        {"all None", {}, {}, ""},
        {"one position twice",
         {{0, 0, "12"}, {1, 3, "12"}},
         {},
         "Error in ByteOUT! The same byte of MQTT is used in two bytes DeviceNet.\n\r( First ID = 5 Byte = 0, "
         "Second ID = 7 Byte = 3)"},
        {"within one slave", {{1, 1, "0"}, {1, 2, "1439"}, {1, 3, "0"}}, {},
         "Error in ByteOUT! The same byte of MQTT is used in two bytes DeviceNet.\n\r( First ID = 7 Byte = 1, "
         "Second ID = 7 Byte = 3)"},
        {"inputs may share", {{0, 0, "12"}}, {{0, 0, "12"}, {1, 3, "12"}, {1, 2, "99999"}}, ""},
        {"empty and other texts send nothing", {{0, 0, ""}, {0, 1, "abc"}, {1, 0, "abc"}}, {}, ""},
        {"1440 is past the area", {{0, 0, "1"}, {1, 2, "1440"}}, {},
         "Error in ByteOUT! ID = 7 Byte = 2: the offset 1440 is not a byte of MQTT (0 to 1439)."},
        {"a negative number", {{0, 3, "-2"}}, {},
         "Error in ByteOUT! ID = 5 Byte = 3: the offset -2 is not a byte of MQTT (0 to 1439)."},
    };
    for (const Case& c : cases) {
        // Edits are made in a copy; otherwise the offsets of one case would still be set in the
        // next.
        std::vector<TSlave_DN> t = s;
        for (const auto& [k, i, o] : c.out) t[size_t(k)].SL_ByteOUT[i] = QString::fromLatin1(o);
        for (const auto& [k, i, o] : c.in) t[size_t(k)].SL_ByteIN[i] = QString::fromLatin1(o);
        devicenet::OffsetOwners owners;
        // The owner table has to be set up for the area before the check. The same size goes into
        // the message, which prints the last valid offset, 1439.
        devicenet::resetOwners(owners, 1440);
        const devicenet::OffsetProblem p = devicenet::checkOutputOffsets(t, owners);
        EXPECT_EQ(devicenet::offsetMessage(p, 1440), QString::fromLatin1(c.message)) << c.name;
    }
}

// The files are read when the window is shown, not when it is made. A test can therefore write its
// files after the fixture exists and before it calls open().
class DefOffsetWindow : public ::testing::Test {
protected:
    // The file names the tests write to, such as g_DNETMNetFile, depend on the project path, so
    // Set_Files must run after the path is changed.
    void SetUp() override {
        g_ProjectPath = app.path();
        Set_Files();
    }
    // Path and file names are globals; without this, tests that run later would still point into a
    // temporary directory that is gone.
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    void open() {
        // Showing the window and then running the event loop lets the loading and any queued work
        // finish before a test looks at the grids.
        f.show();
        QApplication::processEvents();
    }
    // The grid of the input (0) or output (1) bytes as (byte, offset, mnemonic) rows.
    std::vector<QStringList> bytes(int side) const {
        const TExColumnGrid& g = side == 0 ? *f.CG_ByteIN : *f.CG_ByteOUT;
        std::vector<QStringList> rows;
        // Row 0 holds the headings, so the byte b of a slave is in grid row b + 1. A slave without
        // bytes on this side gives an empty list.
        for (int r = 1; r < g.RowCount(); ++r) rows.push_back({g.Cells(0, r), g.Cells(1, r), g.Cells(2, r)});
        return rows;
    }

    // The window labels itself when it is made: the texts come first.
    struct Texts {
        Texts() {
            Load_Default_Language();
            g_SWCode = QStringLiteral("KS73632");
        }
    } texts;
    TempAppDir app;
    RecordingDialogs rec;
    // Members are built in the order they are declared and destroyed in reverse. The window comes
    // last, so the texts exist when it is made, and the dialog recorder and the directory outlive
    // it.
    TFDefOffset f;
};

TEST_F(DefOffsetWindow, LayoutAndTexts) {
    EXPECT_EQ(f.ClientWidth(), 482);
    EXPECT_EQ(f.ClientHeight(), 610);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Define Offset"));
    EXPECT_EQ(f.L_SW_Desc()->text(), QStringLiteral("Define DeviceNet Offset"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Select the Slave DeviceNet"));
    EXPECT_EQ(f.Label3->text(), QStringLiteral("Use \"None\" to not pass the byte from DeviceNet to MQTT"));
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Byte In"));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("Byte Out"));
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.Btn_OK->geometry(), QRect(16, 6, 110, 28));
    EXPECT_EQ(f.Btn_Cancel->geometry(), QRect(134, 6, 110, 28));
    EXPECT_EQ(f.Btn_Cancel->toolTip(), QStringLiteral("Exit without save the Bytes Configuration"));
    // The button panel ends at the lower edge of the window: 570 + 40 = 610.
    EXPECT_EQ(f.P_Button->geometry(), QRect(0, 570, 482, 40));
    EXPECT_EQ(f.Splitter1->handleWidth(), 3);
    EXPECT_EQ(f.Splitter1->sizes().value(0), 162);
    const char* slaveHeaders[] = {"ID Slave", "Num Byte In", "Num Byte Out", "Mnemonic"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(f.CG_DN_Slaves->Cells(c, 0), QString::fromLatin1(slaveHeaders[c]));
        // Column 0 is left out of this check on the column's own setting. That its cells cannot be
        // edited is tested through CanEditCell in a later test.
        EXPECT_TRUE(c == 0 || f.CG_DN_Slaves->Columns().Items(c).ReadOnly) << c;
    }
    EXPECT_EQ(f.CG_DN_Slaves->Columns().Items(3).Width(), 160);
    for (TExColumnGrid* g : {f.CG_ByteIN, f.CG_ByteOUT}) {
        EXPECT_EQ(g->Cells(0, 0), QStringLiteral("Byte"));
        EXPECT_EQ(g->Cells(1, 0), QStringLiteral("Offset"));
        EXPECT_EQ(g->Columns().Items(1).Editor(), edComboList);
        EXPECT_EQ(g->Columns().Items(2).Width(), 300);
        EXPECT_TRUE(g->CellHint(0, 1).isEmpty());
    }
    open();
    const QStringList items = f.CG_ByteOUT->Columns().Items(1).ComboItems();
    // "None" and the offsets 0 to 1439 make 1441 items, so offset n is item n + 1. The list is
    // looked at after open(), once the window has been shown.
    ASSERT_EQ(items.size(), 1441);
    EXPECT_EQ(items.first(), QStringLiteral("None"));
    EXPECT_EQ(items[1], QStringLiteral("0"));
    EXPECT_EQ(items.last(), QStringLiteral("1439"));
}

TEST_F(DefOffsetWindow, WithoutAnOffsetFileEveryByteIsNone) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "3", "2", "valve")}));
    open();
    // A missing offset file is a normal start and brings up no dialog. The texts of any dialog
    // that did appear are streamed so that a failure explains itself.
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    ASSERT_EQ(f.CG_DN_Slaves->RowCount(), 2);
    const char* slave[] = {"5", "3", "2", "valve"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.CG_DN_Slaves->Cells(c, 1), QString::fromLatin1(slave[c]));
    EXPECT_TRUE(f.CG_DN_Slaves->GetRowSelect(1));
    // Slave_Before_Select counts slaves from 0, while grid row 0 is the heading: the slave in grid
    // row 1 is number 0.
    EXPECT_EQ(f.Slave_Before_Select, 0);
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "None", ""}, {"1", "None", ""}, {"2", "None", ""}}));
    EXPECT_EQ(bytes(1), (std::vector<QStringList>{{"0", "None", ""}, {"1", "None", ""}}));
}

// The ID is the first of the slave's read-only data cells, not a fixed column: the shown slave's
// selection covers it.
TEST_F(DefOffsetWindow, TheSlaveIDIsAReadOnlyDataCellSelectedWithItsRow) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "3", "2", "valve"), networkRow("7", "1", "1")}));
    open();
    EXPECT_EQ(f.CG_DN_Slaves->FixedCols(), 0);
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(f.CG_DN_Slaves->CanEditCell(c, 1)) << c;
    // Contains takes the column first. The selection spans columns 0 to 3 of row 1 and must not
    // reach into row 2, the other slave.
    const plat::TGridRect sel = f.CG_DN_Slaves->Selection();
    EXPECT_EQ(f.CG_DN_Slaves->Cells(0, 1), QStringLiteral("5"));
    EXPECT_TRUE(sel.Contains(0, 1));
    EXPECT_TRUE(sel.Contains(3, 1));
    EXPECT_FALSE(sel.Contains(0, 2));
}

TEST_F(DefOffsetWindow, EditsOfASlaveSurviveASwitchToAnother) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "2", "4"), networkRow("7", "1", "4")}));
    open();
    // SetCells takes column, then row, while ClickCell below takes row, then column. This line
    // sets the offset (column 1) of input byte 1 (row 2).
    f.CG_ByteIN->SetCells(1, 2, QStringLiteral("12"));
    f.CG_ByteOUT->SetCells(2, 1, QStringLiteral("speed"));
    f.CG_DN_Slaves->ClickCell(2, 3);  // a press on the second slave
    EXPECT_EQ(f.Slave_Before_Select, 1);
    EXPECT_TRUE(f.CG_DN_Slaves->GetRowSelect(2));
    EXPECT_FALSE(f.CG_DN_Slaves->GetRowSelect(1));
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "None", ""}}));
    // Row 4 is output byte 3. The grid alone holds this edit until another slave is chosen;
    // leaving slave 7 stores it in List_Slaves_DN, where it is checked below.
    f.CG_ByteOUT->SetCells(1, 4, QStringLiteral("7"));
    f.CG_DN_Slaves->ClickCell(1, 0);  // and on the first one's ID
    EXPECT_EQ(f.Slave_Before_Select, 0);
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "None", ""}, {"1", "12", ""}}));
    EXPECT_EQ(f.CG_ByteOUT->Cells(2, 1), QStringLiteral("speed"));
    EXPECT_EQ(f.List_Slaves_DN[1].SL_ByteOUT[3], QStringLiteral("7"));
    // A press on the header row changes nothing.
    f.CG_DN_Slaves->ClickCell(0, 1);
    EXPECT_EQ(f.Slave_Before_Select, 0);
    // Down to the next slave shows it, keeping the edits of the one left.
    f.CG_ByteIN->SetCells(2, 1, QStringLiteral("typed"));
    // The key goes to the grid itself, so it needs the focus first. Moving by keyboard has to
    // store and load the bytes just as a mouse press does.
    f.CG_DN_Slaves->setFocus();
    QTest::keyClick(f.CG_DN_Slaves, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(f.Slave_Before_Select, 1);
    // Four output bytes and the heading row make five rows, which shows that the grid now holds
    // the second slave.
    EXPECT_EQ(f.CG_ByteOUT->RowCount(), 5);
    EXPECT_EQ(f.List_Slaves_DN[0].SL_ByteIN_M[0], QStringLiteral("typed"));
    QTest::keyClick(f.CG_DN_Slaves, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(f.Slave_Before_Select, 0);

    // OK saves the edits of both slaves, including the one that is not on show. Opening the window
    // again rebuilds its lists from the file, so the checks after it cover the whole way through
    // the disk.
    f.Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // Shown again, the file gives back what was edited.
    open();
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "None", "typed"}, {"1", "12", ""}}));
    f.CG_DN_Slaves->ClickCell(2, 1);
    EXPECT_EQ(bytes(1)[3], (QStringList{"3", "7", ""}));
}

TEST_F(DefOffsetWindow, ASharedOutputPositionKeepsTheWindowOpen) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "1", "1"), networkRow("7", "1", "4")}));
    open();
    // Output byte 0 of slave 5 takes position 12, and so will output byte 3 of slave 7. The clash
    // is between a slave already left and the one on show, so OK has to look at both.
    f.CG_ByteOUT->SetCells(1, 1, QStringLiteral("12"));
    f.CG_ByteIN->SetCells(1, 1, QStringLiteral("12"));
    f.CG_DN_Slaves->ClickCell(2, 1);
    f.CG_ByteIN->SetCells(1, 1, QStringLiteral("12"));  // inputs may share
    f.CG_ByteOUT->SetCells(1, 4, QStringLiteral("12"));
    f.Btn_OK->click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in ByteOUT! The same byte of MQTT is used in two bytes DeviceNet.\n\r( First ID = "
                                "5 Byte = 0, Second ID = 7 Byte = 3)")});
    // A refused OK leaves the window open with its edits and writes no file, so correcting one
    // cell and pressing OK again is enough.
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(plat::fileExists(g_DNETMDefOffFile));
    f.CG_ByteOUT->SetCells(1, 4, QStringLiteral("13"));
    rec.clear();
    f.Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(readAll(g_DNETMDefOffFile),
              QByteArray("<Define_Offset><Nodo_DNET ID=\"5\"><ByteIN><row Offset=\"12\" Mnemonic=\"\"/></ByteIN><ByteOUT><row "
                         "Offset=\"12\" Mnemonic=\"\"/></ByteOUT></Nodo_DNET><Nodo_DNET ID=\"7\"><ByteIN><row Offset=\"12\" "
                         "Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"None\" Mnemonic=\"\"/><row Offset=\"None\" "
                         "Mnemonic=\"\"/><row Offset=\"None\" Mnemonic=\"\"/><row Offset=\"13\" Mnemonic=\"\"/>"
                         "</ByteOUT></Nodo_DNET></Define_Offset><!--SW_VERSION = 1.000-->"));
}

// A mnemonic is saved and read back as typed; one with a character the file cannot hold is refused
// with its slave and byte, and nothing is written.
TEST_F(DefOffsetWindow, MnemonicsComeBackAsTypedOrAreRefused) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "2", "1"), networkRow("7", "1", "2")}));
    open();
    // Markup characters, both kinds of quote, blanks at the ends, line breaks and a character
    // beyond 16 bits. XML turns a raw tab or line break inside an attribute into a blank, so they
    // come back unchanged only if they are written as character references.
    const QString hostile = QStringLiteral(" a\"<&>'\t\r\nb \u00fc\U0001F600 ");
    f.CG_ByteIN->SetCells(2, 2, hostile);
    f.CG_DN_Slaves->ClickCell(2, 1);
    // The literal is split because "b" is a hex digit: in one piece, "\x01b" would be the single
    // character 0x1B. U+0001 cannot stand in an XML 1.0 file in any form, so it can only be
    // refused.
    f.CG_ByteOUT->SetCells(2, 2, QStringLiteral("a\x01") + QStringLiteral("b"));
    f.Btn_OK->click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in ByteOUT! ID = 7 Byte = 1: the Mnemonic holds a character that cannot be "
                                "saved (U+0001).")});
    EXPECT_NE(f.ModalResult(), plat::mrOk);
    EXPECT_FALSE(plat::fileExists(g_DNETMDefOffFile));
    f.CG_ByteOUT->SetCells(2, 2, QStringLiteral("out"));
    rec.clear();
    f.Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    open();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(bytes(0)[1], (QStringList{"1", "None", hostile}));
    f.CG_DN_Slaves->ClickCell(2, 1);
    EXPECT_EQ(bytes(1)[1], (QStringList{"1", "None", "out"}));
}

TEST_F(DefOffsetWindow, AnOffsetFileReadByPosition) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "1", "1"), networkRow("7", "1", "1")}));
    // One record fewer than slaves: the second keeps "None".
    writeAll(g_DNETMDefOffFile, "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"in\"/></ByteIN>"
                                "<ByteOUT><row Offset=\"1440\" Mnemonic=\"out\"/></ByteOUT></Nodo_DNET>"
                                "</Define_Offset>");
    open();
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "3", "in"}}));
    // Loading does not check the area: 1440 is shown as the file has it, although the drop-down
    // list ends at 1439.
    EXPECT_EQ(bytes(1), (std::vector<QStringList>{{"0", "1440", "out"}}));
    f.CG_DN_Slaves->ClickCell(2, 1);
    EXPECT_EQ(bytes(1), (std::vector<QStringList>{{"0", "None", ""}}));
    // An offset the list does not offer, from the file, is refused.
    const QByteArray before = readAll(g_DNETMDefOffFile);
    // Slave 7 is on show while the bad offset belongs to slave 5, so OK must check the stored
    // slaves and not just the visible grids. The file on disk stays as it was.
    f.Btn_OK->click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in ByteOUT! ID = 5 Byte = 0: the offset 1440 is not a byte of MQTT (0 to 1439).")});
    EXPECT_EQ(readAll(g_DNETMDefOffFile), before);
}

TEST_F(DefOffsetWindow, WithoutANetworkThereIsNothingToSave) {
    writeAll(g_DNETMDefOffFile, "<Define_Offset><Nodo_DNET><ByteIN/><ByteOUT/></Nodo_DNET></Define_Offset>");
    const QByteArray before = readAll(g_DNETMDefOffFile);
    open();
    EXPECT_EQ(f.CG_DN_Slaves->RowCount(), 1);
    EXPECT_EQ(f.CG_ByteIN->RowCount(), 1);
    EXPECT_EQ(f.CG_ByteOUT->RowCount(), 1);
    // -1 stands for no slave shown. OK must cope with that, as there is no entry to store the
    // grids into.
    EXPECT_EQ(f.Slave_Before_Select, -1);
    f.Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // With no network file, OK closes the window but leaves the offset file alone, so offsets
    // saved earlier are not lost. An empty network that can be read is different: it is saved, and
    // the records go.
    EXPECT_EQ(readAll(g_DNETMDefOffFile), before);

    // An empty network: the file keeps the root and its comment only.
    writeAll(g_DNETMNetFile, network({}));
    open();
    f.Btn_OK->click();
    EXPECT_EQ(readAll(g_DNETMDefOffFile), QByteArray("<Define_Offset/><!--SW_VERSION = 1.000-->"));
}

TEST_F(DefOffsetWindow, AfterAFailedLoadOKAsksBeforeReplacingTheOffsets) {
    // ID 300 does not fit, so reading stops after slave 5, while the offset file has records for
    // two slaves. Saving in this state would drop the second record, which is why OK asks first.
    writeAll(g_DNETMNetFile, network({networkRow("5", "1", "1"), networkRow("300", "1", "1")}));
    writeAll(g_DNETMDefOffFile, "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"a\"/></ByteIN><ByteOUT>"
                                "<row Offset=\"4\" Mnemonic=\"b\"/></ByteOUT></Nodo_DNET><Nodo_DNET><ByteIN><row "
                                "Offset=\"5\" Mnemonic=\"c\"/></ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>");
    const QByteArray before = readAll(g_DNETMDefOffFile);
    open();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in \"DNETM_Net.xml\": row 2: ID \"300\" is not a number from 0 to 255")});
    // The slaves read before the fault are shown with their offsets.
    EXPECT_EQ(f.CG_DN_Slaves->RowCount(), 2);
    EXPECT_EQ(bytes(0), (std::vector<QStringList>{{"0", "3", "a"}}));
    rec.clear();
    // The recorder gives these answers in place of a user. With No, the file is untouched and the
    // window stays open for another try.
    rec.answers = {plat::Answer::No};
    f.Btn_OK->click();
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].kind, testing_support::Shown::YesNo);
    EXPECT_EQ(readAll(g_DNETMDefOffFile), before);
    EXPECT_TRUE(f.isVisible());
    rec.answers = {plat::Answer::Yes};
    f.Btn_OK->click();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // After Yes, the file holds the slave that could be read and nothing else: the record with
    // offset 5 and mnemonic "c" is gone.
    EXPECT_EQ(readAll(g_DNETMDefOffFile),
              QByteArray("<Define_Offset><Nodo_DNET ID=\"5\"><ByteIN><row Offset=\"3\" Mnemonic=\"a\"/></ByteIN><ByteOUT><row "
                         "Offset=\"4\" Mnemonic=\"b\"/></ByteOUT></Nodo_DNET></Define_Offset>"
                         "<!--SW_VERSION = 1.000-->"));
}

TEST_F(DefOffsetWindow, CancelWritesNothingAndTheNextShowingReadsTheFiles) {
    writeAll(g_DNETMNetFile, network({networkRow("5", "1", "0")}));
    open();
    f.CG_ByteIN->SetCells(1, 1, QStringLiteral("9"));
    f.Btn_Cancel->click();
    EXPECT_EQ(f.ModalResult(), plat::mrCancel);
    EXPECT_FALSE(plat::fileExists(g_DNETMDefOffFile));
    // The new network has other slaves and byte counts than the one cancelled, so anything kept
    // from the last showing would appear here. Slave 6 has no inputs, which leaves the input grid
    // with its heading row.
    writeAll(g_DNETMNetFile, network({networkRow("6", "0", "2"), networkRow("8", "0", "0")}));
    open();
    EXPECT_EQ(f.List_Slaves_DN.size(), 2u);
    EXPECT_EQ(f.CG_DN_Slaves->Cells(0, 2), QStringLiteral("8"));
    EXPECT_EQ(f.CG_ByteIN->RowCount(), 1);
    EXPECT_EQ(bytes(1).size(), 2u);
}

TEST_F(DefOffsetWindow, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // The skip also ends the test, so nothing below runs unless the variable names a directory.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the windows";
    writeAll(g_DNETMNetFile, network({networkRow("5", "3", "2", "valve"), networkRow("7", "8", "4", "drive")}));
    open();
    // An offset is set so that the picture shows a chosen value next to "None".
    f.CG_ByteIN->SetCells(1, 2, QStringLiteral("12"));
    EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/define-offset.png")));
}

// The DeviceNet offset editor places every byte of a slave in the exchange area: OK saves no offset
// that is a number outside the area, on the input side as on the output side.
using DeviceNetOffsetArea = DefOffsetWindow;

// An input byte placed past the area (1440 of 1440 bytes) or before it is refused by OK, as the same
// offset on an output byte is.
TEST_F(DeviceNetOffsetArea, OKRefusesAnInputOffsetOutsideTheArea) {
    // The first offset past the area, one before it, and one far outside.
    const char* offsets[] = {"1440", "-2", "99999"};
    for (const char* offset : offsets) {
        SCOPED_TRACE(offset);
        // A file saved by mistake in one round would otherwise make the file check of the next
        // rounds fail too.
        QFile::remove(g_DNETMDefOffFile);
        writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"2\" NB_OUT=\"1\" Mnemonic=\"\"/></DNET_Net>");
        rec.clear();
        // The refused OK of the round before leaves the window visible, and showing a visible
        // window does nothing. Hiding it first makes show() load the files again.
        f.hide();
        f.show();
        QApplication::processEvents();
        ASSERT_EQ(f.CG_ByteIN->RowCount(), 3);
        // The output byte stays "None", so the one error expected can only be about the input.
        // checkOutputOffsets passes over inputs, so OK needs a check of its own for them.
        f.CG_ByteIN->SetCells(1, 2, QString::fromLatin1(offset));
        f.Btn_OK->click();
        EXPECT_EQ(rec.errors().size(), 1) << "saved: " << readAll(g_DNETMDefOffFile).toStdString();
        EXPECT_FALSE(plat::fileExists(g_DNETMDefOffFile));
    }
}

// The offsets of a slave belong to that slave: a slave deleted from the network list does not hand
// its byte offsets to the slave that moves up into its place.
using DeviceNetSlaveOffsets = DefOffsetWindow;

TEST_F(DeviceNetSlaveOffsets, DeletingASlaveKeepsTheOffsetsOfTheOthers) {
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"valve\"/>"
                             "<row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"pump\"/></DNET_Net>");
    f.show();
    QApplication::processEvents();
    f.CG_ByteOUT->SetCells(1, 1, QStringLiteral("10"));  // slave 5
    f.CG_DN_Slaves->ClickCell(2, 0);
    ASSERT_EQ(f.Slave_Before_Select, 1);
    f.CG_ByteOUT->SetCells(1, 1, QStringLiteral("20"));  // slave 7
    // Saving writes the ID of each slave into its record, and the next loading depends on that to
    // match records with slaves.
    f.Btn_OK->click();
    ASSERT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();

    // Slave 5 deleted in the network list: slave 7 is now its first row.
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"pump\"/></DNET_Net>");
    f.hide();
    f.show();
    QApplication::processEvents();
    // The list is indexed right after this, so a wrong size must end the test here.
    ASSERT_EQ(f.List_Slaves_DN.size(), 1u);
    EXPECT_EQ(f.List_Slaves_DN[0].ID, 7);
    // Matched by place, slave 7 would get 10 from the first record. value(0) gives an empty string
    // for an empty list, so that case fails as a comparison instead of reading out of range.
    EXPECT_EQ(f.List_Slaves_DN[0].SL_ByteOUT.value(0).toStdString(), "20")
        << "slave 7 shows the offset of the deleted slave 5";
}

// Records that name their slave go to it wherever it stands, those of slaves no longer in the
// network are passed over; a record without an ID (an older file) keeps to its place.
TEST(DeviceNetSlaveOffsetFile, RecordsFollowTheIDTheyName) {
    std::vector<devicenet::TSlave_DN> slaves =
        devicenet::readNetwork("<DNET_Net><row ID=\"7\" NB_IN=\"1\" NB_OUT=\"0\" Mnemonic=\"\"/>"
                               "<row ID=\"9\" NB_IN=\"1\" NB_OUT=\"0\" Mnemonic=\"\"/></DNET_Net>")
            .slaves;
    ASSERT_EQ(slaves.size(), 2u);
    // Both ways of matching give different results here: by place, slave 7 would get 10 and slave
    // 9 would get 20. By ID, the record of slave 5 is passed over, slave 7 gets 20, and slave 9,
    // which no record names, keeps "None".
    const QString error = devicenet::readOffsets(
        "<Define_Offset><Nodo_DNET ID=\"5\"><ByteIN><row Offset=\"10\" Mnemonic=\"gone\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "<Nodo_DNET ID=\"7\"><ByteIN><row Offset=\"20\" Mnemonic=\"seven\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "</Define_Offset>",
        slaves);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(slaves[0].SL_ByteIN, QStringList{QStringLiteral("20")});
    EXPECT_EQ(slaves[0].SL_ByteIN_M, QStringList{QStringLiteral("seven")});
    EXPECT_EQ(slaves[1].SL_ByteIN, QStringList{devicenet::kNone});

    std::vector<devicenet::TSlave_DN> older = slaves;
    // The offsets are set back to "None" first, so the 3 and 4 found below must come from this
    // reading and not from the one before.
    older[0].SL_ByteIN = older[1].SL_ByteIN = QStringList{devicenet::kNone};
    EXPECT_TRUE(devicenet::readOffsets("<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"\"/></ByteIN>"
                                       "<ByteOUT/></Nodo_DNET><Nodo_DNET><ByteIN><row Offset=\"4\" Mnemonic=\"\"/>"
                                       "</ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>",
                                       older)
                    .isEmpty());
    EXPECT_EQ(older[0].SL_ByteIN, QStringList{QStringLiteral("3")});
    EXPECT_EQ(older[1].SL_ByteIN, QStringList{QStringLiteral("4")});
}

}  // namespace
