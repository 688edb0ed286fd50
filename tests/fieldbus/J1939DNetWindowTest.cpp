// The J1939 lists and the DeviceNet network list as a user meets them, offscreen with recorded
// message boxes: their layout and texts, what they load and save, and the rows that end a list.
#include "fieldbus/UDNet.h"
#include "controls/FadeButton.h"
#include "fieldbus/UReceiveJ1939.h"
#include "fieldbus/UTransmitJ1939.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Runs the real list forms against a temporary project directory and judges them from outside: by
// grid cells, recorded message boxes, ModalResult and the bytes of the list file. SetUp points the
// global file paths at that directory, so a test starts with no list file in it. A loading test
// writes the file before open; a checking or saving test types cells after open, presses OK, then
// looks at the messages and the file. Messages pile up in rec, so a test that presses OK several
// times clears it in between. Both fixture aliases name this same class and differ only in the
// test report.
class ListWindow : public ::testing::Test {
protected:
    // The project path has to be in place before Set_Files, since the tests then reach the list
    // files through globals such as g_J1939SendFramesFile. The language table comes first because
    // the expected captions, hints and messages are taken from loaded texts.
    void SetUp() override {
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        g_ProjectPath = app.path();
        Set_Files();
        // The row clipboard is a global that outlives a test, so a row copied in one test could
        // otherwise turn up in the next.
        g_RowClipboard.clear();
    }
    // Runs while the member app still exists, so the globals stop pointing at the temporary
    // directory before it goes out of scope.
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    // Showing the form is what brings the file into the grid: the cancel test calls this twice on
    // one form and finds the file's rows again. Pending events are run so that work queued by the
    // show is done before a test looks at cells.
    static void open(QWidget& form) {
        form.show();
        QApplication::processEvents();
    }
    // Starts at column 1 because column 0 holds the row number. A list shorter than the row leaves
    // the remaining cells as they were, so blanking a cell takes an explicit empty string.
    static void setRow(TExColumnGrid& g, int row, std::initializer_list<const char*> cells) {
        int c = 1;
        for (const char* t : cells) g.SetCells(c++, row, QString::fromUtf8(t));
    }

    TempAppDir app;
    // Stands in for the user at message boxes: it keeps what was shown and replies from answers,
    // so no test waits for a click.
    RecordingDialogs rec;
};

using J1939Window = ListWindow;

TEST_F(J1939Window, LayoutAndTextsOfBothLists) {
    TFReceiveJ1939 rx;
    TFTransmitJ1939 tx;
    // One entry per list, so both go through the same checks. headers and widths are indexed by
    // grid column, checks holds the columns edited as a checkbox, dataPage is the column offering
    // 0 and 1, and firstText is the list's base index in Text_Table.
    const struct {
        TAccessListForm* form;
        TExColumnGrid* grid;
        int width, firstText;
        const char* caption;
        QStringList headers;
        std::vector<int> widths;
        std::vector<int> checks;
        int dataPage;
    } lists[] = {
        {&rx, rx.sga, 876, 2600, "Receive J1939 Frames",
         {"N", "Data Page", "PGN", "Source Address", "Transport Protocol", "Start Byte", "N Byte", "Cancel Data",
          "On Request", "Time(ms)", "Mnemonic"},
         {40, 65, 85, 95, 113, 65, 55, 75, 75, 65, 120}, {4, 7, 8}, 1},
        {&tx, tx.sga, 800, 2700, "Transmit J1939 Frames",
         {"N", "Priority", "Data Page", "PGN", "Source Address", "N Bytes", "Request", "Data Change", "On Timer",
          "Send Timer", "Mnemonic"},
         {40, 50, 65, 85, 95, 60, 55, 80, 60, 70, 115}, {6, 7, 8}, 2},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.caption);
        EXPECT_EQ(l.form->ClientWidth(), l.width);
        EXPECT_EQ(l.form->ClientHeight(), 337);
        EXPECT_EQ(l.form->windowTitle(), QString::fromLatin1(l.caption));
        EXPECT_EQ(l.form->font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(l.form->PageControl1, nullptr);
        EXPECT_EQ(l.grid->objectName(), QStringLiteral("sga"));
        // One header row plus 512 rows for data.
        EXPECT_EQ(l.grid->RowCount(), 513);
        // Fatal on a mismatch, because the loop below indexes headers and widths by column up to
        // 10.
        ASSERT_EQ(l.grid->ColCount(), 11);
        for (int c = 0; c < 11; ++c) {
            EXPECT_EQ(l.grid->Cells(c, 0), l.headers[c]) << c;
            EXPECT_EQ(l.grid->Columns().Items(c).Width(), l.widths[size_t(c)]) << c;
            // Tests both ways: a listed column must have the checkbox editor, and an unlisted one
            // must not.
            const bool check = std::find(l.checks.begin(), l.checks.end(), c) != l.checks.end();
            EXPECT_EQ(l.grid->Columns().Items(c).Editor() == edDataCheckBox, check) << c;
            if (c >= 1) {
                // The hints lie side by side in the text table: receive column 1 uses 2600 + 24 +
                // 1 = 2625 and column 10 uses 2634. Note the argument order: CellHint takes the
                // row first, while Cells takes the column first.
                EXPECT_EQ(l.grid->CellHint(0, c), Text_Table[l.firstText + 24 + c]) << c;
            }
        }
        EXPECT_EQ(l.grid->Columns().Items(l.dataPage).Editor(), edComboList);
        EXPECT_EQ(l.grid->Columns().Items(l.dataPage).ComboItems(), (QStringList{"0", "1"}));
        // Hints belong to the header row; a data cell gives none.
        EXPECT_TRUE(l.grid->CellHint(5, 3).isEmpty());
        EXPECT_EQ(l.form->Btn_DelRow->toolTip(), Text_Table[l.firstText + 10]);
    }
    EXPECT_EQ(rx.sga->Columns().Items(5).Color(), TColor(13303754));
    EXPECT_EQ(tx.sga->Columns().Items(5).Color(), TColor(11075583));
    // One hint for each column except the row number.
    EXPECT_EQ(rx.Hint_ReceiveJ1939.size(), 10);
    EXPECT_EQ(tx.Hint_TransmitJ1939.size(), 10);
}

TEST_F(J1939Window, AnOlderTransmitFileIsShownAndSavedInTheCurrentForm) {
    // The first row carries the older T_Type, which decides all three trigger flags: "On Timer"
    // gives N, N, Y, and the On_Request="Y" beside it is overridden. The second row has no T_Type
    // and keeps its own flags. The byte count becomes 8 in both, once because the attribute is
    // missing and once because it is empty.
    writeAll(g_J1939SendFramesFile,
             "<Transmit_J1939><row Priority=\"3\" DP=\"1\" PGN=\"0x1FF00\" SA=\"7\" T_Type=\"On Timer\" "
             "On_Request=\"Y\" SendTimer=\"250\" Mnemonic=\"engine\"/><row Priority=\"6\" DP=\"0\" PGN=\"65280\" "
             "SA=\"7\" TP_NByte=\"\" On_Request=\"Y\" On_Data_Change=\"Y\" On_Timer=\"N\" SendTimer=\"\" "
             "Mnemonic=\"\"/></Transmit_J1939><!--SW_VERSION = 1.100-->");
    TFTransmitJ1939 f;
    open(f);
    // Converting the older form is silent; the user is not asked or warned.
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    const char* expected[2][10] = {{"3", "1", "0x1FF00", "7", "8", "N", "N", "Y", "250", "engine"},
                                   {"6", "0", "65280", "7", "8", "Y", "Y", "N", "", ""}};
    // r counts file rows from 0 and the grid has its header at row 0, hence r + 1; the expected
    // values leave out the number column, hence c - 1.
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c <= 10; ++c)
            EXPECT_EQ(f.sga->Cells(c, r + 1), QString::fromLatin1(expected[r][c - 1])) << r << "," << c;
    EXPECT_TRUE(f.sga->Cells(3, 3).isEmpty());
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // Compares the whole file, which pins the attribute order, the absence of T_Type and the
    // version comment moving from 1.100 to 1.104.
    EXPECT_EQ(readAll(g_J1939SendFramesFile),
              QByteArray("<Transmit_J1939><row Priority=\"3\" DP=\"1\" PGN=\"0x1FF00\" SA=\"7\" TP_NByte=\"8\" "
                         "On_Request=\"N\" On_Data_Change=\"N\" On_Timer=\"Y\" SendTimer=\"250\" Mnemonic=\"engine\"/>"
                         "<row Priority=\"6\" DP=\"0\" PGN=\"65280\" SA=\"7\" TP_NByte=\"8\" On_Request=\"Y\" "
                         "On_Data_Change=\"Y\" On_Timer=\"N\" SendTimer=\"\" Mnemonic=\"\"/></Transmit_J1939>"
                         "<!--SW_VERSION = 1.104-->"));
}

// A row with a Priority but no PGN ends the list: it is neither checked nor saved, so it is refused
// rather than dropped, and so is a row in use below it.
TEST_F(J1939Window, AnEmptyPGNEndsTheList) {
    TFTransmitJ1939 f;
    open(f);
    setRow(*f.sga, 1, {"6", "0", "0xFEF1", "0", "8", "N", "N", "N", "", "kept"});
    // Priority 9 is outside 0 to 7, yet the message below speaks of the PGN alone, which shows
    // that the row rules do not run on a row that ends the list.
    setRow(*f.sga, 2, {"9", "", "", "", "", "", "", "", "", ""});
    setRow(*f.sga, 3, {"6", "0", "0xFEF2", "0", "8", "N", "N", "N", "", "below"});
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral(
                  "Error in row 2!! The PGN of this row is empty, which ends the list: this row and every row "
                  "below it would not be saved. Fill in the PGN or delete the row.")});
    // With its Priority gone, row 2 is wholly empty and no longer in use itself. The complaint
    // moves to row 3, the first row in use below the gap, and names row 2 as the one to fill or
    // delete.
    f.sga->SetCells(1, 2, QString());
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral(
                  "Error in row 3!! The PGN of row 2 above is empty, which ends the list: this row "
                  "and every row below row 2 would not be saved. Fill in the PGN of row 2 or delete that row.")});
    // Neither refused OK may leave a file behind, not even one holding the valid first row.
    EXPECT_FALSE(plat::fileExists(g_J1939SendFramesFile));
    // Once row 3 is empty as well, nothing in use lies below the end of the list, so row 1 is
    // saved alone.
    for (int c = 1; c <= 10; ++c) f.sga->SetCells(c, 3, QString());
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(readAll(g_J1939SendFramesFile),
              QByteArray("<Transmit_J1939><row Priority=\"6\" DP=\"0\" PGN=\"0xFEF1\" SA=\"0\" TP_NByte=\"8\" "
                         "On_Request=\"N\" On_Data_Change=\"N\" On_Timer=\"N\" SendTimer=\"\" Mnemonic=\"kept\"/>"
                         "</Transmit_J1939><!--SW_VERSION = 1.104-->"));
}

TEST_F(J1939Window, ReceiveChecksOnOKAndKeepsBlanksOfTheKey) {
    TFReceiveJ1939 f;
    open(f);
    // Start Byte -1 is out of range although the count of 2 is fine. Typing it raises nothing; the
    // error appears when OK is pressed.
    setRow(*f.sga, 1, {"0", "0xFEF1", "0", "N", "-1", "2", "N", "N", "1000", ""});
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error in row 1!! The Start Byte must be between 0 and 7")});
    // A refused OK keeps the form open so the user can correct the row.
    EXPECT_TRUE(f.isVisible());
    // Start 6 with 2 bytes adds up to 8, the largest sum accepted without the transport protocol.
    f.sga->SetCells(5, 1, QStringLiteral("6"));
    // A PGN of one blank counts as filled, so it does not end the list; the row is checked and
    // fails the range rule. Its empty Start Byte and N Byte are fine because both are empty.
    setRow(*f.sga, 2, {"1", " ", "0", "N", "", "", "N", "N", "1000", ""});
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error in row 2!! PGN must be between 0x0000 and 0xFFFF")});
    f.sga->SetCells(2, 2, QStringLiteral(" 61444"));
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // The leading blank does not stop the number from being read, and it is saved as typed, not
    // trimmed.
    EXPECT_TRUE(readAll(g_J1939RecFramesFile).contains("PGN=\" 61444\""));
}

TEST_F(J1939Window, RowButtonsActOnTheCurrentRow) {
    TFReceiveJ1939 f;
    open(f);
    // Every data row gets its own text, so a shift by one row shows up in the cells.
    for (int r = 1; r <= 512; ++r) f.sga->SetCells(10, r, QStringLiteral("m%1").arg(r));
    f.sga->SetRow(512);
    // The reply must be queued before the click, because the delete button asks for confirmation
    // first.
    rec.answers = {plat::Answer::Yes};
    f.Btn_DelRow_Click();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Are you sure to delete the Row number 512")});
    // Nothing lies below row 512 to move up, so deleting it has to leave a blank row, not its old
    // text.
    EXPECT_TRUE(f.sga->Cells(10, 512).isEmpty());
    f.sga->SetRow(3);
    // Row 3 and those below it move down one. Row 512 was emptied above, which leaves room for the
    // shift.
    f.Btn_InsRowClick();
    EXPECT_TRUE(f.sga->Cells(10, 3).isEmpty());
    EXPECT_TRUE(f.sga->Cells(1, 3).isEmpty());  // no enable column: nothing is ticked
    EXPECT_EQ(f.sga->Cells(10, 4), QStringLiteral("m3"));
}

using DNetWindow = ListWindow;

TEST_F(DNetWindow, LayoutAndTexts) {
    TFDNet f;
    EXPECT_EQ(f.ClientWidth(), 745);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("DeviceNet Network"));
    EXPECT_EQ(f.SG->objectName(), QStringLiteral("SG"));
    // One header row plus 64 rows for data.
    EXPECT_EQ(f.SG->RowCount(), 65);
    ASSERT_EQ(f.SG->ColCount(), 5);
    const char* headers[] = {"N", "ID Slave", "Num Byte In", "Num Byte Out", "Mnemonic"};
    const int widths[] = {45, 100, 100, 100, 375};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(f.SG->Cells(c, 0), QString::fromLatin1(headers[c])) << c;
        EXPECT_EQ(f.SG->Columns().Items(c).Width(), widths[c]) << c;
    }
    EXPECT_EQ(f.SG->Columns().Items(1).Color(), TColor(13565902));
    EXPECT_EQ(f.SG->Columns().Items(3).Color(), TColor(14024703));
    EXPECT_EQ(f.SG->CellHint(0, 4), QStringLiteral("Insert a description of DeviceNet Slave"));
    // One hint for each column except the row number.
    EXPECT_EQ(f.Hint_DeviceNet.size(), 4);
    EXPECT_EQ(f.Btn_PasteRow->toolTip(), Text_Table[2813]);
}

TEST_F(DNetWindow, EveryRowUpToTheSixtyFourthIsChecked) {
    TFDNet f;
    open(f);
    // Fills the grid to its last row so that a fault in row 64 is reached. The values are the
    // limits themselves: 63 for the ID, 0 and 65535 for the byte counts. All rows share ID 63 and
    // are accepted below, so repeated IDs are allowed.
    for (int r = 1; r <= 64; ++r) setRow(*f.SG, r, {"63", "0", "65535", "slave"});
    const struct {
        int row, col;
        const char* text;
        const char* message;
    } cases[] = {
        {1, 1, "64", "Error in row 1!! ID must be 0 or 63"},
        {1, 1, "-1", "Error in row 1!! ID must be 0 or 63"},
        {7, 2, "65536", "Error in row 7!! Number Byte IN must be 0 or 65535"},
        {12, 3, "abc", "Error in row 12!! Number Byte OUT must be 0 or 65535"},
        {64, 1, "64", "Error in row 64!! ID must be 0 or 63"},
        {64, 1, " ", "Error in row 64!! ID must be 0 or 63"},  // blanks are a filled ID
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The old text is put back after each case, so there is one bad cell at a time and the
        // single expected message belongs to it.
        const QString before = f.SG->Cells(c.col, c.row);
        f.SG->SetCells(c.col, c.row, QString::fromLatin1(c.text));
        rec.clear();
        f.Btn_OK_Click();
        EXPECT_EQ(rec.errors(), QStringList{QString::fromLatin1(c.message)});
        // Holds only because the accepted OK comes after the loop; saving earlier would leave a
        // file that these cases would find.
        EXPECT_FALSE(plat::fileExists(g_DNETMNetFile));
        f.SG->SetCells(c.col, c.row, before);
    }
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    const QByteArray file = readAll(g_DNETMNetFile);
    // Counting to 64 proves that the last grid row is written too.
    EXPECT_EQ(file.count("<row ID=\"63\" NB_IN=\"0\" NB_OUT=\"65535\" Mnemonic=\"slave\"/>"), 64);
    EXPECT_TRUE(file.startsWith("<DNET_Net><row "));
    EXPECT_TRUE(file.endsWith("</DNET_Net><!--SW_VERSION = 1.000-->"));
}

TEST_F(DNetWindow, CancelThenShowAgainShowsTheFile) {
    // This file has no version comment and still loads without a message.
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"3\" NB_OUT=\"2\" Mnemonic=\"valve\"/></DNET_Net>");
    TFDNet f;
    open(f);
    EXPECT_EQ(f.SG->Cells(4, 1), QStringLiteral("valve"));
    // Overwrites the loaded row and adds a second, so reopening must both restore row 1 and remove
    // row 2.
    setRow(*f.SG, 1, {"6", "1", "1", "pump"});
    setRow(*f.SG, 2, {"7", "1", "1", "typed"});
    f.Btn_Cancel->click();
    EXPECT_EQ(f.ModalResult(), plat::mrCancel);
    // Shows the same form object again, so the typed cells are still in its grid unless loading
    // replaces them.
    open(f);
    const char* row1[] = {"1", "5", "3", "2", "valve"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f.SG->Cells(c, 1), QString::fromLatin1(row1[c])) << c;
    // The file has one row, so loading must blank the rest; writing only the file's rows would
    // leave "typed" in row 2. ASSERT stops at the first leftover instead of reporting up to 63 x 4
    // cells.
    for (int r = 2; r <= 64; ++r)
        for (int c = 1; c < 5; ++c) ASSERT_TRUE(f.SG->Cells(c, r).isEmpty()) << c << "," << r;
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(DNetWindow, ARowWithoutAnAttributeStopsTheLoading) {
    // An empty Mnemonic is accepted, but the NB_OUT missing from row 2 is an error: this list does
    // not fill it with a default.
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"3\" NB_OUT=\"2\" Mnemonic=\"\"/>"
                             "<row ID=\"6\" NB_IN=\"3\" Mnemonic=\"\"/><row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\" "
                             "Mnemonic=\"\"/></DNET_Net>");
    TFDNet f;
    open(f);
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in \"DNETM_Net.xml\": row 2: the attribute \"NB_OUT\" is missing")});
    // The row read before the error stays. The faulty row is not shown in part, and the sound row
    // after it is not shown either.
    EXPECT_EQ(f.SG->Cells(1, 1), QStringLiteral("5"));
    EXPECT_TRUE(f.SG->Cells(1, 2).isEmpty());
    EXPECT_TRUE(f.SG->Cells(1, 3).isEmpty());
}

// A check that breaks down inside is reported and never taken for a pass: nothing is written.
class TFDNetBrokenCheck : public TFDNet {
protected:
    // Replaces the form's own rules with a single check that throws, leaving the rest of the OK
    // handling as it is.
    std::vector<accesslist::SectionRules> Rules() const override {
        accesslist::SectionRules r;
        // The return type is spelled out because a body that only throws would be deduced to
        // return void.
        r.checks = {[](const accesslist::RowView&) -> std::optional<accesslist::Failure> {
            throw std::runtime_error("check broke down");
        }};
        return {r};
    }
};

TEST_F(DNetWindow, AFailureInsideTheCheckIsNoPass) {
    TFDNetBrokenCheck f;
    open(f);
    // The check works on a row, so one has to be filled for it to be called.
    setRow(*f.SG, 1, {"5", "1", "1", ""});
    f.Btn_OK->click();
    ASSERT_EQ(rec.errors().size(), 1);
    // Looks only for the exception's own text, leaving the wording around it open.
    EXPECT_TRUE(rec.errors()[0].contains(QStringLiteral("check broke down"))) << rec.errors()[0].toStdString();
    EXPECT_FALSE(plat::fileExists(g_DNETMNetFile));
    EXPECT_TRUE(f.isVisible());
    // mrNone means the form was not closed as accepted, so a caller cannot mistake the failure for
    // a save.
    EXPECT_EQ(f.ModalResult(), plat::mrNone);
}

}  // namespace
