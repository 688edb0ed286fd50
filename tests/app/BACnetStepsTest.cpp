// The BACnet server windows and the EDE step among the program's windows: created and relabelled
// after the SNMP manager list, the object list shown by its hidden step, the EDE file written by
// its step with the name rule and the overwrite question.
#include "app/UVelmarineFirmWare.h"
#include "building/UBACnetAccess.h"
#include "building/UBACnetSlaveSetAccess.h"
#include "building/UBACnet_EDE_File.h"
#include "building/UBACnet_Eng_Unit.h"
#include "building/USNMPManagerAccess.h"
#include "building/UDALI_Access.h"
#include "building/UImportEDEFile.h"
#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <algorithm>

using testing_support::readAll;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// In front of the recording service: notes the folder and filter the save dialog opens with.
class SaveDialogSpy : public plat::UserDialogs {
public:
    // Takes the place of the recorder as the program's dialog service for as long as the spy
    // lives; the destructor puts the recorder back.
    explicit SaveDialogSpy(testing_support::RecordingDialogs& rec) : rec_(rec) { plat::setDialogs(this); }
    ~SaveDialogSpy() override { plat::setDialogs(&rec_); }
    void error(const QString& text) override { rec_.error(text); }
    void warning(const QString& text) override { rec_.warning(text); }
    void information(const QString& text) override { rec_.information(text); }
    plat::Answer questionYesNo(const QString& text) override { return rec_.questionYesNo(text); }
    plat::Answer questionYesNoCancel(const QString& text) override { return rec_.questionYesNoCancel(text); }
    std::optional<QString> openFile(const QString& title, const QString& folder, const QString& filter) override {
        return rec_.openFile(title, folder, filter);
    }
    std::optional<QString> saveFile(const QString& title, const QString& folder, const QString& fileName,
                                    const QString& filter) override {
        // Noted before forwarding, so the folder and filter are kept whatever the recorder
        // answers, a cancelled dialog included.
        folders << folder;
        filters << filter;
        return rec_.saveFile(title, folder, fileName, filter);
    }
    // One entry for each save dialog, in order. rec.clear() does not empty them, so a test that
    // compares the whole list must do so before its next save dialog.
    QStringList folders, filters;

private:
    testing_support::RecordingDialogs& rec_;
};

// Gives each test a temporary program folder, recorded dialogs and a full set of windows, and
// undoes the changes to the shared globals afterwards.
class BACnetSteps : public ::testing::Test {
protected:
    void SetUp() override {
        Create_Forms();
        main = FVelmarineFirmWare;
        // A fixed local time, so that an EDE file does not depend on when the test runs.
        g_EDELocalTime = [] { return QDateTime(QDate(2024, 2, 3), QTime(9, 5, 0)); };
    }
    void TearDown() override {
        g_EDELocalTime = nullptr;
        Destroy_Forms();
        // The tests overwrite entries of Text_Table, which outlives the windows; reloading the
        // default texts keeps them out of the next test.
        Load_Default_Language();
    }
    void openProject() {
        // The project name and path are set before Set_Files, and the tests use the project's file
        // names only after this call. A failed ASSERT here leaves just this helper, while the
        // calling test goes on.
        g_ProjectName = QStringLiteral("Stage");
        g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/Stage");
        ASSERT_TRUE(QDir().mkpath(g_ProjectPath));
        Set_Files();
    }

    // The order matters: spy holds a reference to rec, so it is declared after it and destroyed
    // before it, when it hands the dialog service back.
    TempAppDir app;
    testing_support::RecordingDialogs rec;
    SaveDialogSpy spy{rec};
    TFVelmarineFirmWare* main = nullptr;
};

// The client's tables and the EDE import come last, in that order, and follow a language change.
TEST_F(BACnetSteps, TheClientWindowsAreCreatedAndRelabelledAfterTheDALIWindow) {
    // Qt appends a child to its parent's list when it gets that parent, so positions in the list
    // tell the order of creation.
    const QObjectList children = main->children();
    const auto at = [&](QObject* o) { return children.indexOf(o); };
    // indexOf gives -1 for a missing window, which would pass as "earlier". Once the first is
    // known to be present, the rising chain proves the later ones are there too.
    ASSERT_GE(at(FDALI_Access), 0);
    EXPECT_LT(at(FDALI_Access), at(FBACnetAccess));
    EXPECT_LT(at(FBACnetAccess), at(FImportEDEFile));

    const std::vector<plat::TForm*> relabelled = main->Language_Windows();
    const auto pos = std::find(relabelled.begin(), relabelled.end(), FDALI_Access);
    ASSERT_LE(pos + 3, relabelled.end());
    // Compares a run of neighbours, so a window slipped in between fails the test, which the
    // looser order checks above would let through.
    EXPECT_EQ(std::vector<plat::TForm*>(pos, pos + 3),
              (std::vector<plat::TForm*>{FDALI_Access, FBACnetAccess, FImportEDEFile}));

    // Texts are changed directly in the table, so no language file is needed; a window shows them
    // only if Change_Language reaches it.
    Text_Table[4700] = QStringLiteral("Accesso BACnet client");
    Text_Table[4759] = QStringLiteral("Importa EDE");
    Text_Table[4815] = QStringLiteral("ID o indirizzo IP");
    main->Change_Language();
    EXPECT_EQ(FBACnetAccess->windowTitle(), QStringLiteral("Accesso BACnet client"));
    EXPECT_EQ(FBACnetAccess->Btn_Import_CSV->Caption(), QStringLiteral("Importa EDE"));
    EXPECT_EQ(FImportEDEFile->LID_IP->text(), QStringLiteral("ID o indirizzo IP"));
}

TEST_F(BACnetSteps, CreatedAndRelabelledAfterTheSNMPManagerList) {
    const QObjectList children = main->children();
    const auto at = [&](QObject* o) { return children.indexOf(o); };
    ASSERT_GE(at(FSNMPManagerAccess), 0);
    EXPECT_LT(at(FSNMPManagerAccess), at(FBACnetSlaveSetAccess));
    EXPECT_LT(at(FBACnetSlaveSetAccess), at(FBACnet_Eng_Unit));
    // Ties this chain to the DALI window, from which the test above continues with the client
    // windows.
    EXPECT_LT(at(FBACnet_Eng_Unit), at(FDALI_Access));

    const std::vector<plat::TForm*> relabelled = main->Language_Windows();
    const auto pos = std::find(relabelled.begin(), relabelled.end(), FSNMPManagerAccess);
    ASSERT_LE(pos + 4, relabelled.end());
    EXPECT_EQ(std::vector<plat::TForm*>(pos, pos + 4),
              (std::vector<plat::TForm*>{FSNMPManagerAccess, FBACnetSlaveSetAccess, FBACnet_Eng_Unit, FDALI_Access}));

    Text_Table[4300] = QStringLiteral("Accesso BACnet");
    Text_Table[4404] = QStringLiteral("Unita selezionata");
    main->Change_Language();
    EXPECT_EQ(FBACnetSlaveSetAccess->windowTitle(), QStringLiteral("Accesso BACnet"));
    EXPECT_EQ(FBACnet_Eng_Unit->Label1->text(), QStringLiteral("Unita selezionata"));
}

TEST_F(BACnetSteps, TheHiddenObjectStepShowsTheList) {
    openProject();
    TFadeButton* b = main->Step_Button("Btn_BACnet_SetAccess");
    ASSERT_NE(b, nullptr);
    // The button is hidden by its own setting, yet it is still found by name and its step still
    // runs through Btn_Click.
    EXPECT_FALSE(plat::ownVisible(b));
    EXPECT_EQ(b->Caption(), Text_Table[66]);
    QWidget* shown = nullptr;
    // Btn_Click does not return while the modal window is open, so the timer fires inside that
    // window's event loop, notes which one is active and closes it. If none is active, shown stays
    // null and the comparison fails.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget();
        if (shown) shown->close();
    });
    main->Btn_Click(b);
    EXPECT_EQ(shown, FBACnetSlaveSetAccess);
}

TEST_F(BACnetSteps, TheEDEStepNamesAsksAndWrites) {
    openProject();
    // These two files feed the expected line: 1234 is the device number given here, while
    // TempRoom1 and unit 62 come from the row written next.
    writeAll(g_ParGenFile, "<ParGen><BACnet_DEV_IDE>1234</BACnet_DEV_IDE></ParGen>");
    writeAll(g_BACnetSlaveSetAccessFile,
             "<BACnet_to_Modbus><BACnet_in_Read><row Data_Type=\"Analog Input\" Eng_Unit=\"62\" Position=\"0\" "
             "Bit=\"\" Length=\"4\" Swap=\"N\" Mnemonic=\"TempRoom1\"/></BACnet_in_Read><BACnet_in_Write/>"
             "</BACnet_to_Modbus>");
    TFadeButton* b = main->Step_Button("Btn_BACnet_EDE_File");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(plat::ownVisible(b));
    EXPECT_EQ(b->Caption(), Text_Table[68]);
    // Compared with endsWith below, so only the last row is pinned and whatever stands before it
    // in the file is left open.
    const QByteArray line = "1234_TempRoom1_0;1234;TempRoom1;0;0;TempRoom1;;;;;;;;;62;;\r\n";

    // The name is given without an ending; the step must write x.csv and leave no file called x.
    rec.files = {g_ProjectPath + QStringLiteral("/x")};
    main->Btn_Click(b);
    EXPECT_EQ(spy.folders, QStringList{g_ProjectPath});
    EXPECT_EQ(spy.filters, QStringList{QStringLiteral("CSV (MS-DOS) (*.csv)")});
    EXPECT_TRUE(readAll(g_ProjectPath + QStringLiteral("/x.csv")).endsWith(line));
    EXPECT_FALSE(plat::fileExists(g_ProjectPath + QStringLiteral("/x")));

    // A name ending in ".CSV" in any case is kept; an existing file is replaced only after Yes.
    const QString upper = g_ProjectPath + QStringLiteral("/y.CSV");
    for (const plat::Answer answer : {plat::Answer::No, plat::Answer::Cancel, plat::Answer::Yes}) {
        // Written anew in each pass, so each answer meets an existing file with known content.
        writeAll(upper, "keep");
        rec.clear();
        rec.files = {upper};
        rec.answers = {answer};
        main->Btn_Click(b);
        // An ASSERT rather than an EXPECT, because the next lines index the second entry.
        ASSERT_EQ(rec.texts().size(), 2);  // the dialog and the question
        EXPECT_EQ(rec.shown[1].kind, testing_support::Shown::YesNoCancel);
        EXPECT_EQ(rec.shown[1].text, Text_Table[70]);
        // Yes is the last of the three answers; No and Cancel must both leave the old content
        // untouched.
        if (answer == plat::Answer::Yes)
            EXPECT_TRUE(readAll(upper).endsWith(line));
        else
            EXPECT_EQ(readAll(upper), QByteArray("keep"));
    }
    // A test of the ending that minded case would have produced y.CSV.csv.
    EXPECT_FALSE(plat::fileExists(upper + QStringLiteral(".csv")));
    // Cancelled dialog: nothing.
    rec.clear();
    // rec.clear() also dropped the file name, so the save dialog returns nothing; the one recorded
    // text is that dialog, with no question after it.
    main->Btn_Click(b);
    EXPECT_EQ(rec.texts().size(), 1);
}

}  // namespace
