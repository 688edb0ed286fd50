// The hidden EDS step: the project test, the save dialog (its folder and filter, the extension added
// to a bare name, a file replaced without a question) and cancelling, which writes nothing.
#include "app/UVelmarineFirmWare.h"
#include "controls/FadeButton.h"
#include "fieldbus/USet_SDO_Server_Access.h"
#include "grid/ExCGrid.h"
#include "platform/Clock.h"
#include "platform/Form.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <deque>

using testing_support::readAll;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Answers the save dialog from a script and notes where it opened and what it offered.
class SaveDialogs final : public plat::UserDialogs {
public:
    // The object installs itself as the program's dialogs for as long as it lives and takes itself
    // out when destroyed, so no pointer to it is left behind.
    SaveDialogs() { plat::setDialogs(this); }
    ~SaveDialogs() override { plat::setDialogs(nullptr); }

    // Messages of every kind go into the one list, so an empty boxes means that the user was told
    // and asked nothing.
    void error(const QString& text) override { boxes << text; }
    void warning(const QString& text) override { boxes << text; }
    void information(const QString& text) override { boxes << text; }
    // Answering Yes lets the program carry on, while the logged text still gives away a question
    // that should not have been asked.
    plat::Answer questionYesNo(const QString& text) override {
        boxes << text;
        return plat::Answer::Yes;
    }
    plat::Answer questionYesNoCancel(const QString& text) override {
        boxes << text;
        return plat::Answer::Yes;
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        boxes << QStringLiteral("open dialog");
        return std::nullopt;
    }
    // Folder and filter are noted before the answer is looked up, so a cancelled dialog is counted
    // too.
    std::optional<QString> saveFile(const QString&, const QString& folder, const QString&,
                                    const QString& filter) override {
        folders << folder;
        filters << filter;
        // An empty script answers like a user who cancels, so a test that wants a cancel just sets
        // no names.
        if (names.empty()) return std::nullopt;
        const std::optional<QString> n = names.front();
        names.pop_front();
        return n;
    }

    QStringList boxes, folders, filters;
    // Answers are used up from the front, one for each save dialog.
    std::deque<std::optional<QString>> names;
};

class EdsStep : public ::testing::Test {
protected:
    void SetUp() override {
        Create_Forms();
        main = FVelmarineFirmWare;
        step = main->Step_Button("Btn_CANopen_EDS");
        // A fixed local time makes the creation time in the sheet predictable: 9:30 must appear as
        // 09:30AM.
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 1, 2), QTime(9, 30)); });
    }
    void TearDown() override {
        // The clock source is set outside the fixture, so the fixed time has to be removed here or
        // it would carry over into later tests.
        plat::setLocalNowSource({});
        Destroy_Forms();
        Load_Default_Language();
    }
    // The pattern also matches names that go on after the extension, so a doubled one such as
    // plant.eds.eds, or plant.txt.eds, would show up in the list.
    QStringList sheets() const { return QDir(g_ProjectPath).entryList({QStringLiteral("*.eds*")}, QDir::Files); }

    TempAppDir app;
    SaveDialogs dialogs;
    TFVelmarineFirmWare* main = nullptr;
    TFadeButton* step = nullptr;
};

TEST_F(EdsStep, NeedsAProject) {
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(plat::ownVisible(step));
    EXPECT_EQ(step->Caption(), Text_Table[41]);
    g_ProjectName.clear();
    g_ProjectPath.clear();
    Set_Files();
    // A name is ready in case the dialog opens. The empty folders list below then proves that the
    // step stopped before asking for one.
    dialogs.names = {QStringLiteral("/tmp/never.eds")};
    main->Btn_Click(step);
    EXPECT_EQ(dialogs.boxes, QStringList{Text_Table[18]});
    EXPECT_TRUE(dialogs.folders.isEmpty());
}

TEST_F(EdsStep, SavesWhereTheUserSaysAndReplacesWithoutAsking) {
    g_ProjectName = QStringLiteral("Line 4");
    g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/Line 4");
    ASSERT_TRUE(QDir().mkpath(g_ProjectPath));
    Set_Files();

    main->Btn_Click(step);  // cancelled
    EXPECT_EQ(dialogs.folders, QStringList{g_ProjectPath});
    EXPECT_EQ(dialogs.filters, QStringList{"Electronic Data Sheet (*.eds)"});
    EXPECT_TRUE(sheets().isEmpty());

    // A bare name gets the extension; a name with one keeps it.
    dialogs.names = {g_ProjectPath + QStringLiteral("/plant"), g_ProjectPath + QStringLiteral("/plant.txt")};
    // Two clicks take the two names in order: the first becomes plant.eds, the second stays
    // plant.txt and so is not in the list of sheets.
    main->Btn_Click(step);
    main->Btn_Click(step);
    EXPECT_EQ(sheets(), QStringList{"plant.eds"});
    // The FileName entry inside the sheet is CANopen_MQTT.eds although the file was saved as
    // plant.eds. Lines end in CR LF, which the byte comparison includes.
    EXPECT_TRUE(readAll(g_ProjectPath + QStringLiteral("/plant.eds")).startsWith("[FileInfo]\r\nFileName=CANopen_MQTT.eds\r\n"));
    EXPECT_TRUE(readAll(g_ProjectPath + QStringLiteral("/plant.txt")).contains("CreationTime=09:30AM\r\n"));

    // The PDO list changes; the same name is chosen again and replaced without a question.
    writeAll(g_PDOCANopenFile,
             "<PDO_CANopen><Receive_PDO><row COB-ID=\"0x181\" Dimension=\"1\"/></Receive_PDO><Transmit_PDO/>"
             "</PDO_CANopen>");
    dialogs.names = {g_ProjectPath + QStringLiteral("/plant.eds")};
    main->Btn_Click(step);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join(u'|').toStdString();
    // The one receive row written above gives a count of 1, which shows that the sheet was built
    // from the changed list and the older file replaced.
    EXPECT_TRUE(readAll(g_ProjectPath + QStringLiteral("/plant.eds")).contains("NrOfRXPDO=1\r\n"));
    // One cancelled dialog, two for the first names and one for the replacement make four.
    EXPECT_EQ(dialogs.folders.size(), 4);
}

// The SDO server window refuses at OK an index and sub-index the EDS step would refuse: what it
// saves, the step writes.
TEST_F(EdsStep, TheSDOServerWindowRefusesAnEntryTheSheetCannotHoldTwice) {
    g_ProjectName = QStringLiteral("Line 4");
    g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/Line 4");
    ASSERT_TRUE(QDir().mkpath(g_ProjectPath));
    Set_Files();
    TFSet_SDO_Server_Access& f = *FSet_SDO_Server_Access;
    // Shown without a modal loop, so the test can fill the grids and press OK in a straight line,
    // and must hide the window itself at the end.
    f.show();
    QApplication::processEvents();
    // Cells are filled from column 1 on; column 0 is left alone.
    const auto fill = [](TExColumnGrid& g, int row, std::initializer_list<const char*> cells) {
        int c = 1;
        for (const char* t : cells) g.SetCells(c++, row, QString::fromLatin1(t));
    };
    // Row 1 here and row 2 of the write list name the same entry in different notations: 8192 is
    // 0x2000 and 0x01 is 1. The clash is found only if the values are compared and not the texts.
    fill(*f.sga, 1, {"0x2000", "1", "2", "0", "1", "", "", "level"});
    fill(*f.sgb, 1, {"0x2001", "0", "1", "0", "", "", "", "mode"});
    fill(*f.sgb, 2, {"8192", "0x01", "1", "1", "", "", "", "setpoint"});
    f.Btn_OK_Click();
    EXPECT_EQ(dialogs.boxes, QStringList{QStringLiteral(
                                 "Error row 2!! [SDO in Write] The Index 0x2000 with SubIndex 0x01 is already in row 1 "
                                 "of SDO in Read: the EDS file holds each entry once")});
    // A refused OK must leave no trace on disk and keep the window open for correction.
    EXPECT_FALSE(QFile::exists(g_SDOServerCANopenFile));
    EXPECT_TRUE(f.isVisible());

    dialogs.boxes.clear();
    // Column 2 is the sub-index. With 2 in place of 0x01 the entries are 0x2000 sub 1 and 0x2000
    // sub 2, which no longer clash.
    f.sgb->SetCells(2, 2, QStringLiteral("2"));
    f.Btn_OK_Click();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    f.hide();
    dialogs.names = {g_ProjectPath + QStringLiteral("/plant.eds")};
    main->Btn_Click(step);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join(u'|').toStdString();
    const QByteArray sheet = readAll(g_ProjectPath + QStringLiteral("/plant.eds"));
    // Sub-index 1 comes from the read list and 2 from the write list, so both lists end up under
    // the one index.
    for (const char* section : {"[2000sub1]", "[2000sub2]"}) EXPECT_TRUE(sheet.contains(section)) << section;
    // The lone sub-index 0 is a variable of its own.
    EXPECT_TRUE(sheet.contains("[2001]\r\nParameterName=Application Variable\r\nObjectType=0x7\r\n"));
    EXPECT_FALSE(sheet.contains("[2001sub0]"));
}

}  // namespace
