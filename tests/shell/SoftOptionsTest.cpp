/*
 * Drives a software-options dialog against a temporary language folder, recorded question boxes
 * and, for the update check, an HTTP server on the local machine. The fixture sets the program's
 * folders and option globals first and creates the dialog last. The dialog takes its language list
 * and its check-box states when it is shown, so a test writes files or globals, calls show and
 * then clicks. Results are read back from the widgets, from the recorded questions and from the
 * globals, which stand for the saved settings and change when OK is pressed. The globals outlive a
 * single test, so the fixture puts back the ones that SetUp does not set afresh to a fixed value.
 */
#include "platform/Files.h"
#include "controls/FadeButton.h"
#include "platform/Form.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/USoftOptions.h"
#include "tests/shell/LoopbackHttpServer.h"
#include "tests/shell/UrlRecorder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

using testing_support::LoopbackHttpServer;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::UrlRecorder;
using testing_support::writeAll;

namespace {

// Makes a flag picture whose corner pixels are background and whose middle is the given colour, so
// a test can tell flags apart by one pixel. The ASSERT leaves only this helper: after a failed
// save the test is marked as failed but its own body runs on.
void writeFlag(const QString& path, QColor colour) {
    // RGB32 holds no alpha, so transparency found later in a label's pixmap cannot come from the
    // picture file.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::white);  // the bottom-left colour: drawn transparent
    // Fills x 4 to 43 and y 8 to 39, which leaves a white border: (0, 47), the bottom-left pixel,
    // stays background and (24, 24) is coloured.
    for (int y = 8; y < 40; ++y)
        for (int x = 4; x < 44; ++x) image.setPixelColor(x, y, colour);
    ASSERT_TRUE(image.save(path, "BMP"));
}

// Samples the middle of the 48 by 48 flag, inside the rectangle that writeFlag paints. A label
// without a picture gives an invalid QColor, which equals no real colour, so a missing flag fails
// the comparison instead of reading from an empty image.
QColor flagColour(const QLabel* picture) {
    const QPixmap p = picture->pixmap();
    if (p.isNull()) return QColor();
    return p.toImage().pixelColor(24, 24);
}

// Gives each test a new dialog over an empty language folder, with English texts and all four
// options off.
class SoftOptions : public ::testing::Test {
protected:
    // The order matters: the folders come before g_LanguagePath is used, and the web server and
    // code are saved before they are overwritten.
    void SetUp() override {
        Set_App_Folders(app.path());
        ASSERT_TRUE(plat::createDir(g_LanguagePath));
        g_LanguageName = QStringLiteral("English");
        // All four start at 0, so a value left by an earlier test cannot tick a box here.
        g_EnableInternet = g_EnableUpdate = g_EnableJumpFieldTables = g_DoubleClickAutoSize = 0;
        Load_Default_Language();
        savedServer = g_MakerWebServer;
        savedCode = g_SWCode;
        // The main window sets the code before any dialog exists; the dialog copies it when created.
        g_SWCode = QStringLiteral("KS73632");
        dlg = new TFSoftOptions;
        // The dialog calls this when the user agrees to a new language. The test stands in for the
        // owner of the windows: it counts the call and has the dialog read its labels again,
        // without which the title and captions would keep the old texts.
        dlg->Change_Language = [this] {
            ++relabels;
            dlg->Set_Lang();
        };
    }
    // The dialog goes first, while the fixture members its callback uses still exist. The default
    // texts are loaded again because a test may have left another language in Text_Table.
    void TearDown() override {
        delete dlg;
        g_MakerWebServer = savedServer;
        g_SWCode = savedCode;
        g_LanguageName = QStringLiteral("English");
        Load_Default_Language();
    }
    // Writes one language file. Without lines the file is empty, which is enough for it to be
    // listed, since a language takes its name from the file name.
    void language(const QString& name, const QByteArray& lines = QByteArray()) {
        writeAll(g_LanguagePath + u'/' + name + QStringLiteral(".lng"), lines);
    }
    // Runs the waiting events as well, so what the dialog does on being shown is finished before a
    // test looks at it.
    void show() {
        dlg->show();
        QApplication::processEvents();
    }
    // Returns the texts of the visible slots in slot order. A slot that is visible but has no
    // language adds an empty string, so the size counts visible slots, not languages.
    QStringList slotNames() const {
        QStringList names;
        for (int k = 0; k < 6; ++k)
            if (plat::ownVisible(dlg->L_L[k])) names << dlg->L_L[k]->text();
        return names;
    }

    // Holds the program's folders for one test. TearDown deletes the dialog before this member is
    // destroyed.
    TempAppDir app;
    // Collects the questions the dialog asks and answers them from its answers list, so no test
    // waits for a user.
    RecordingDialogs rec;
    TFSoftOptions* dlg = nullptr;
    // Number of times the dialog asked for all windows to be relabelled; it must stay 0 when the
    // question is answered with No.
    int relabels = 0;
    QString savedServer;
    QString savedCode;
};

// Pins the default English texts and the exact geometry, so a moved control or a changed text
// number shows up here.
TEST_F(SoftOptions, LabelsAndLayout) {
    show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Software Options"));
    EXPECT_EQ(dlg->ClientWidth(), 509);
    EXPECT_EQ(dlg->ClientHeight(), 373);
    // The code was set in SetUp before the dialog was created; setting it afterwards would come
    // too late for this label.
    EXPECT_EQ(dlg->L_SW_Code()->text(), QStringLiteral("KS73632"));
    EXPECT_EQ(dlg->PC_Options->count(), 3);
    EXPECT_EQ(dlg->PC_Options->tabText(0), QStringLiteral("Language"));
    EXPECT_EQ(dlg->PC_Options->tabText(1), QStringLiteral("Connection Options"));
    EXPECT_EQ(dlg->PC_Options->tabText(2), QStringLiteral("Software Settings"));
    EXPECT_TRUE(dlg->PC_Options->isTabVisible(1));
    EXPECT_EQ(dlg->PC_Options->currentWidget(), dlg->TS_Language);
    EXPECT_EQ(dlg->CB_En_Con->text(), QStringLiteral("Enable Internet Connection"));
    EXPECT_EQ(dlg->CB_Update->text(), QStringLiteral("Check Software Update at Start of Program"));
    EXPECT_EQ(dlg->Btn_Check_Update->Caption(), QStringLiteral("Check Available Update"));
    EXPECT_EQ(dlg->CB_Soft_Set_Jump_Table->text(), Text_Table[320]);
    EXPECT_EQ(dlg->CB_DoubleClick_Auto_Size->text(), Text_Table[321]);
    EXPECT_EQ(dlg->Btn_Prev->Caption(), QStringLiteral("Previous"));
    EXPECT_EQ(dlg->Btn_Next->Caption(), QStringLiteral("Next"));
    EXPECT_EQ(dlg->Btn_OK->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(dlg->Btn_Cancel->Caption(), QStringLiteral("Cancel"));
    const struct {
        QWidget* w;
        QPoint at;
    } places[] = {{dlg->I_L[0], {24, 40}},   {dlg->L_L[0], {80, 56}},   {dlg->I_L[1], {26, 94}},
                  {dlg->L_L[1], {80, 110}},  {dlg->I_L[2], {24, 148}},  {dlg->L_L[2], {80, 164}},
                  {dlg->I_L[3], {254, 40}},  {dlg->L_L[3], {310, 56}},  {dlg->I_L[4], {254, 94}},
                  {dlg->L_L[4], {310, 110}}, {dlg->I_L[5], {254, 148}}, {dlg->L_L[5], {310, 164}},
                  {dlg->L_Page_Lang, {220, 212}}, {dlg->Btn_Prev, {12, 204}}, {dlg->Btn_Next, {379, 205}}};
    // Slots 1 to 3 fill the left column and 4 to 6 the right one, 54 pixels apart from row to row.
    // The second flag stands at x 26, not 24 like its neighbours, and the table holds it there.
    for (const auto& p : places) EXPECT_EQ(p.w->pos(), p.at) << p.w->objectName().toStdString();
    for (QLabel* picture : dlg->I_L) EXPECT_EQ(picture->size(), QSize(48, 48));
}

// Six languages fit on a page, so the page count is the number of files divided by six, rounded
// up: 6 files give 1 page, 7 give 2, 13 give 3. With no files the counter shows 0 pages, yet page
// 1 is still displayed and Next stays visible.
TEST_F(SoftOptions, PagesFollowTheNumberOfLanguageFiles) {
    struct Case {
        int files;
        QString counter;    // on page 1
        bool nextOnFirst;
        int lastPage;
        int slotsOnLast;    // visible slots on the last page
    } cases[] = {
        {0, QStringLiteral("Page 1 / 0"), true, 1, 1},  // slot 1 stays, without a language
        {1, QStringLiteral("Page 1 / 1"), false, 1, 1},
        {6, QStringLiteral("Page 1 / 1"), false, 1, 6},
        {7, QStringLiteral("Page 1 / 2"), true, 2, 1},
        {12, QStringLiteral("Page 1 / 2"), true, 2, 6},
        {13, QStringLiteral("Page 1 / 3"), true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // The folder is emptied for each case; otherwise the files of the case before would be
        // counted too.
        QDir(g_LanguagePath).removeRecursively();
        ASSERT_TRUE(plat::createDir(g_LanguagePath));
        // Two-digit names, L01 to L13, keep the alphabetical order equal to the numeric one.
        for (int i = 1; i <= c.files; ++i) language(QStringLiteral("L%1").arg(i, 2, 10, QChar(u'0')));
        // The list is read on show, and showing a window that is already visible raises no show
        // event, so it is hidden first.
        dlg->hide();
        show();
        EXPECT_EQ(dlg->L_Page_Lang->text(), c.counter);
        EXPECT_FALSE(plat::ownVisible(dlg->Btn_Prev));
        EXPECT_EQ(plat::ownVisible(dlg->Btn_Next), c.nextOnFirst);
        // Clicks past the last page must leave Show_Page alone: for 13 files the loop clicks four
        // times, while two clicks already reach page 3.
        for (int i = 1; i < c.lastPage + 2; ++i) dlg->Btn_Next->click();  // one click too many does nothing
        EXPECT_EQ(dlg->Show_Page, c.lastPage);
        EXPECT_EQ(slotNames().size(), c.slotsOnLast);
        if (c.files == 0) {
            EXPECT_EQ(slotNames(), QStringList{QString()});
            dlg->LangClick(1);  // nothing stands there
            EXPECT_TRUE(rec.shown.empty());
        }
    }
}

TEST_F(SoftOptions, SevenLanguagesMakeTwoPages) {
    // The names are written out of order and one starts with a small letter, to show that the list
    // is sorted without regard to case: english comes between Deutsch and Espanol.
    for (const char* name : {"Polski", "Deutsch", "english", "Espanol", "Francais", "Italiano", "Nederlands"})
        language(QString::fromLatin1(name));
    // Not languages: another extension, the extension in other case, a folder.
    writeAll(g_LanguagePath + QStringLiteral("/readme.txt"), "x");
    writeAll(g_LanguagePath + QStringLiteral("/Upper.LNG"), "x");
    ASSERT_TRUE(plat::createDir(g_LanguagePath + QStringLiteral("/Old.lng")));
    // A flag belongs to a language by having the same base name, here Deutsch.lng and Deutsch.bmp.
    // DefaultFlag.bmp serves the languages that have none.
    writeFlag(g_LanguagePath + QStringLiteral("/Deutsch.bmp"), Qt::red);
    writeFlag(g_LanguagePath + QStringLiteral("/DefaultFlag.bmp"), Qt::blue);
    show();

    // Seven, not ten: the text file, the file ending in .LNG and the folder are left out.
    EXPECT_EQ(dlg->SL_Languages.size(), 7);
    EXPECT_EQ(slotNames(), (QStringList{QStringLiteral("Deutsch"), QStringLiteral("english"), QStringLiteral("Espanol"),
                                        QStringLiteral("Francais"), QStringLiteral("Italiano"),
                                        QStringLiteral("Nederlands")}));
    EXPECT_EQ(dlg->L_Page_Lang->text(), QStringLiteral("Page 1 / 2"));
    // The name comes from g_LanguageName, so it keeps its capital letter although the file in the
    // folder is called english.
    EXPECT_EQ(dlg->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
    EXPECT_FALSE(plat::ownVisible(dlg->Btn_Prev));
    EXPECT_TRUE(plat::ownVisible(dlg->Btn_Next));
    EXPECT_EQ(flagColour(dlg->I_L[0]), QColor(Qt::red));   // its own flag
    EXPECT_EQ(flagColour(dlg->I_L[1]), QColor(Qt::blue));  // the default flag
    EXPECT_EQ(flagColour(dlg->I_L[5]), QColor(Qt::blue));
    // The background of a flag is transparent.
    EXPECT_EQ(dlg->I_L[0]->pixmap().toImage().pixelColor(0, 0).alpha(), 0);

    dlg->Btn_Next->click();
    EXPECT_EQ(slotNames(), QStringList{QStringLiteral("Polski")});
    EXPECT_EQ(dlg->L_Page_Lang->text(), QStringLiteral("Page 2 / 2"));
    EXPECT_TRUE(plat::ownVisible(dlg->Btn_Prev));
    EXPECT_FALSE(plat::ownVisible(dlg->Btn_Next));
    EXPECT_TRUE(plat::ownVisible(dlg->I_L[0]));
    // Flags of the slots that page 1 had filled must be hidden again, not left behind with their
    // old pictures.
    for (int k = 1; k < 6; ++k) EXPECT_FALSE(plat::ownVisible(dlg->I_L[k])) << k;

    // A slot of page 2 names the seventh language; an empty slot does nothing.
    dlg->LangClick(2);
    // Slot 2 of page 2 would be language 8 of 7, so no question may be asked.
    EXPECT_TRUE(rec.shown.empty());
    // Slots count from 1 on the current page: page 2, slot 1 is 6 + 1, the seventh language.
    dlg->LangClick(1);
    ASSERT_EQ(rec.texts(), QStringList{QStringLiteral("Do you want to change the Language from English to Polski?")});

    // One click returns to page 1 and the second must not go below it.
    dlg->Btn_Prev->click();
    dlg->Btn_Prev->click();
    EXPECT_EQ(dlg->Show_Page, 1);
    EXPECT_EQ(slotNames().size(), 6);

    // Without a default flag a language without its own flag shows its name only.
    QFile::remove(g_LanguagePath + QStringLiteral("/DefaultFlag.bmp"));
    // Flags are looked up again on show, so the removed default flag is noticed only after hiding
    // and showing.
    dlg->hide();
    show();
    EXPECT_TRUE(plat::ownVisible(dlg->I_L[0]));
    EXPECT_FALSE(plat::ownVisible(dlg->I_L[1]));
    EXPECT_TRUE(plat::ownVisible(dlg->L_L[1]));
}

// The language chosen is kept in the settings file: a file whose name that file cannot hold (a
// control character, a non-character) is not offered, or the settings could never be saved again.
TEST_F(SoftOptions, ALanguageFileNamedWithACharacterTheSettingsCannotHoldIsNotOffered) {
    // One ordinary name stands beside the refused ones, so an empty list cannot pass the test.
    language(QStringLiteral("Deutsch"));
    for (const QString& name : {QStringLiteral("Ital\x01iano"), QStringLiteral("Tab\tName"),
                                QStringLiteral("Line\nBreak"), QStringLiteral("Plant\uFFFE"), QStringLiteral("Plant\uFFFF")})
        language(name);
    show();
    // SL_Languages holds file names with their extension, while the slots show them without it.
    EXPECT_EQ(dlg->SL_Languages, QStringList{QStringLiteral("Deutsch.lng")});
    EXPECT_EQ(slotNames(), QStringList{QStringLiteral("Deutsch")});
}

// Follows a language choice through its stages: the question, the new texts on screen after Yes,
// and the saved name, which changes only on OK.
TEST_F(SoftOptions, LanguageQuestionNoChangesNothingYesRelabels) {
    language(QStringLiteral("English"));
    // The number after STR is the index in Text_Table, so STR0000 replaces entry 0. Each byte B6
    // marks a place for a value: text 306 becomes "1 di 1" and is joined to text 305 to give
    // "Pagina 1 di 1".
    language(QStringLiteral("Italiano"), "STR0000 = Inizio\r\nSTR0300 = Opzioni\r\nSTR0304 = Lingua : \xB6\r\n"
                                         "STR0305 = Pagina \xB6\r\nSTR0306 = \xB6 di \xB6\r\n");
    show();
    ASSERT_EQ(slotNames(), (QStringList{QStringLiteral("English"), QStringLiteral("Italiano")}));

    // No: no text, no label, no setting changes.
    rec.answers = {plat::Answer::No};
    // A real mouse click on the name label must lead to the same question as a direct LangClick
    // call.
    QTest::mouseClick(dlg->L_L[1], Qt::LeftButton);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Do you want to change the Language from English to Italiano?")});
    EXPECT_EQ(dlg->Language_In_Use, QStringLiteral("English"));
    EXPECT_EQ(Text_Table[0], QStringLiteral("Begin"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Software Options"));
    EXPECT_EQ(relabels, 0);

    // The language in use is asked about all the same.
    rec.clear();
    QTest::mouseClick(dlg->L_L[0], Qt::LeftButton);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Do you want to change the Language from English to English?")});

    // Yes: every window takes the new texts; the setting waits for OK.
    rec.clear();
    rec.answers = {plat::Answer::Yes};
    // LangClick counts slots from 1 while L_L counts from 0, so slot 2 is Italiano, the label
    // L_L[1] clicked above.
    dlg->LangClick(2);
    EXPECT_EQ(relabels, 1);
    EXPECT_EQ(Text_Table[0], QStringLiteral("Inizio"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Opzioni"));
    EXPECT_EQ(dlg->Language_In_Use, QStringLiteral("Italiano"));
    EXPECT_EQ(dlg->L_Sel_Lang->text(), QStringLiteral("Lingua : Italiano"));
    EXPECT_EQ(dlg->L_Page_Lang->text(), QStringLiteral("Pagina 1 di 1"));
    // The texts have changed already, but the setting has not, which is what lets Cancel keep the
    // old language for the next start.
    EXPECT_EQ(g_LanguageName, QStringLiteral("English"));

    dlg->Btn_Cancel->click();
    EXPECT_EQ(dlg->ModalResult(), plat::mrCancel);
    EXPECT_EQ(g_LanguageName, QStringLiteral("English"));
    EXPECT_EQ(Text_Table[0], QStringLiteral("Inizio")) << "a cancelled choice stays on screen";

    // The next show starts from the saved language again; OK commits the choice.
    show();
    // Language_In_Use is taken from g_LanguageName again, even though Text_Table still holds the
    // Italian texts after the cancelled choice.
    EXPECT_EQ(dlg->Language_In_Use, QStringLiteral("English"));
    rec.answers = {plat::Answer::Yes};
    dlg->LangClick(2);
    dlg->Btn_OK->click();
    EXPECT_EQ(dlg->ModalResult(), plat::mrOk);
    EXPECT_EQ(g_LanguageName, QStringLiteral("Italiano"));
}

// With eight languages and page 2 open, a relabel must rebuild the counter from the current page
// instead of falling back to page 1.
TEST_F(SoftOptions, PageCounterKeepsThePageAfterALanguageChange) {
    for (int i = 1; i <= 7; ++i) language(QStringLiteral("L%1").arg(i));
    // Only text 305 is translated. The part "2 / 2" still comes from the default text 306, so a
    // language file may leave entries out.
    language(QStringLiteral("Zulu"), "STR0305 = Ikhasi \xB6\r\n");
    show();
    dlg->Btn_Next->click();
    rec.answers = {plat::Answer::Yes};
    dlg->LangClick(2);  // Zulu, the eighth
    EXPECT_EQ(dlg->Language_In_Use, QStringLiteral("Zulu"));
    EXPECT_EQ(dlg->L_Page_Lang->text(), QStringLiteral("Ikhasi 2 / 2"));
    EXPECT_TRUE(plat::ownVisible(dlg->Btn_Prev));
}

// Each row gives the saved values, the boxes to toggle, the closing button and the values expected
// afterwards, all in the same order of options.
TEST_F(SoftOptions, OkCommitsTheOptionsAndCancelKeepsThem) {
    struct Case {
        const char* name;
        uint8_t before[4];
        bool click[4];  // toggle CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size
        bool ok;
        uint8_t after[4];
    } cases[] = {
        {"ok switches everything on", {0, 0, 0, 0}, {true, true, true, true}, true, {1, 1, 1, 1}},
        {"ok switches some off", {1, 1, 1, 1}, {true, false, false, true}, true, {0, 1, 1, 0}},
        {"ok without a change", {1, 0, 1, 0}, {false, false, false, false}, true, {1, 0, 1, 0}},
        {"cancel keeps the saved values", {0, 1, 0, 1}, {true, true, true, true}, false, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_EnableInternet = c.before[0];
        g_EnableUpdate = c.before[1];
        g_EnableJumpFieldTables = c.before[2];
        g_DoubleClickAutoSize = c.before[3];
        // The boxes take their states from the globals on show, so the new values must be set
        // before this.
        dlg->hide();
        show();
        QCheckBox* boxes[] = {dlg->CB_En_Con, dlg->CB_Update, dlg->CB_Soft_Set_Jump_Table,
                              dlg->CB_DoubleClick_Auto_Size};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(boxes[i]->isChecked(), c.before[i] != 0) << i;
            // setChecked also works on a disabled box, where a click would do nothing. In the
            // second case the internet box goes off and the update box is left alone; its tick is
            // still saved, giving 0 and 1.
            if (c.click[i]) boxes[i]->setChecked(!boxes[i]->isChecked());
        }
        (c.ok ? dlg->Btn_OK : dlg->Btn_Cancel)->click();
        EXPECT_EQ(dlg->ModalResult(), c.ok ? plat::mrOk : plat::mrCancel);
        EXPECT_EQ(g_EnableInternet, c.after[0]);
        EXPECT_EQ(g_EnableUpdate, c.after[1]);
        EXPECT_EQ(g_EnableJumpFieldTables, c.after[2]);
        EXPECT_EQ(g_DoubleClickAutoSize, c.after[3]);
        // The language was not touched, so OK must write back the name it started with.
        EXPECT_EQ(g_LanguageName, QStringLiteral("English"));
    }
}

// The update box depends on the internet box alone, while the check button needs both ticked.
TEST_F(SoftOptions, InternetOffDisablesTheUpdateControls) {
    struct Case {
        bool internet, update;
        bool updateEnabled, checkEnabled;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},  // whatever the update box shows
        {true, false, true, false},
        {true, true, true, true},
    };
    show();
    for (const Case& c : cases) {
        // The update box is set before the internet box, so the button has to be right whichever
        // of the two changed last.
        dlg->CB_Update->setChecked(c.update);
        dlg->CB_En_Con->setChecked(c.internet);
        EXPECT_EQ(plat::ownEnabled(dlg->CB_Update), c.updateEnabled) << c.internet << c.update;
        EXPECT_EQ(plat::ownEnabled(dlg->Btn_Check_Update), c.checkEnabled) << c.internet << c.update;
    }
    // Also when the values come from the settings at show.
    g_EnableInternet = 0;
    // Saved values can hold update on with internet off, and the controls must start disabled
    // then, with no box having been toggled by hand.
    g_EnableUpdate = 1;
    dlg->hide();
    show();
    EXPECT_FALSE(plat::ownEnabled(dlg->CB_Update));
    EXPECT_FALSE(plat::ownEnabled(dlg->Btn_Check_Update));
}

// Covers both results of a finished check: a newer version gives a link, the same version gives
// plain text in the same label.
TEST_F(SoftOptions, CheckNowShowsTheResultAndItsLink) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    // The address is a global, so the check goes to the local server; TearDown puts the old
    // address back.
    g_MakerWebServer = server.address();
    UrlRecorder urls;
    // Both options must be on before show, or the check button would be disabled and its click
    // ignored.
    g_EnableInternet = g_EnableUpdate = 1;
    show();
    EXPECT_FALSE(plat::ownVisible(dlg->LL_Check_Update));
    dlg->PC_Options->setCurrentWidget(dlg->TS_Con_Options);  // the button answers only on its shown page

    server.answer(LoopbackHttpServer::reply(200, "VER. 1.004"));
    dlg->Btn_Check_Update->click();
    EXPECT_TRUE(plat::ownVisible(dlg->LL_Check_Update));
    // The fragment reads KG73632 although the code set in SetUp is KS73632; the two are not
    // interchangeable.
    const QString page = server.address() + QStringLiteral("/Home/download/download.asp#KG73632");
    EXPECT_EQ(Download_Page_Address(), page);
    EXPECT_EQ(dlg->LL_Check_Update->text(),
              QStringLiteral("<a href=\"%1\">New Version Available. Click Here for more Details</a>").arg(page));
    // Raises the label's signal directly, so the test does not depend on where the link is drawn.
    // The recorder must then hold exactly this one address.
    emit dlg->LL_Check_Update->linkActivated(page);
    EXPECT_EQ(urls.opened, QStringList{page});

    server.answer(LoopbackHttpServer::reply(200, "VER. 1.003"));
    dlg->Btn_Check_Update->click();
    EXPECT_EQ(dlg->LL_Check_Update->text(), QStringLiteral("No Update Available"));
    // The label held a link a moment ago, so its format has to go back to plain text along with
    // the new words.
    EXPECT_EQ(dlg->LL_Check_Update->textFormat(), Qt::PlainText);

    // Each show hides the result again.
    dlg->hide();
    show();
    EXPECT_FALSE(plat::ownVisible(dlg->LL_Check_Update));
}

// "No update" is an answer of the server; a check that got none says so, and why.
TEST_F(SoftOptions, ACheckWithoutAnAnswerSaysItCouldNotBeMade) {
    // The server keeps running through all cases; the first one goes to a closed port instead.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    g_EnableInternet = g_EnableUpdate = 1;
    show();
    dlg->PC_Options->setCurrentWidget(dlg->TS_Con_Options);
    const QString cannot = QStringLiteral("The update check could not be made: ");
    const struct {
        const char* name;
        QString address;
        QByteArray answer;
        QString shown;
    } cases[] = {
        {"no server listening", QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort()), {},
         cannot + QStringLiteral("no answer from the server (Connection refused)")},
        {"an error status", server.address(), LoopbackHttpServer::reply(503, "VER. 9.999"),
         cannot + QStringLiteral("the server answered with HTTP status 503")},
        {"an empty answer", server.address(), LoopbackHttpServer::reply(200, ""),
         cannot + QStringLiteral("the server's answer is not a version")},
        {"a page instead of a version", server.address(), LoopbackHttpServer::reply(200, "<html>maintenance</html>"),
         cannot + QStringLiteral("the server's answer is not a version")},
        {"the same version", server.address(), LoopbackHttpServer::reply(200, "VER. 1.003"),
         QStringLiteral("No Update Available")},
        {"the server knows no version", server.address(), LoopbackHttpServer::reply(200, "VER. 0.000"),
         QStringLiteral("No Update Available")},
    };
    // The 503 case carries a version higher than any other, so the status must be judged before
    // the body is read. Version 0.000 is well formed and lower than 1.003, so it counts as an
    // answer and not as a failed check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_MakerWebServer = c.address;
        // Only the closed-port case has no answer to set. The empty-answer case still passes here,
        // because its reply contains a status line even though the body is empty.
        if (!c.answer.isEmpty()) server.answer(c.answer);
        // Two neighbouring cases expect the same text, so without clearing, a click that did
        // nothing could pass on the text left before.
        dlg->LL_Check_Update->clear();
        dlg->Btn_Check_Update->click();
        EXPECT_TRUE(plat::ownVisible(dlg->LL_Check_Update));
        EXPECT_EQ(dlg->LL_Check_Update->text(), c.shown);
        EXPECT_EQ(dlg->LL_Check_Update->textFormat(), Qt::PlainText);
    }
}

// A language is named by its file, which may hold anything a file name can: it is shown as it is.
TEST_F(SoftOptions, LanguageNamesAreShownAsPlainText) {
    // One name looks like a tag and the other like an escaped character; as rich text they would
    // appear as Zulu and A&B.
    language(QStringLiteral("<i>Zulu"));
    language(QStringLiteral("A&amp;B"));
    show();
    EXPECT_EQ(slotNames(), (QStringList{QStringLiteral("<i>Zulu"), QStringLiteral("A&amp;B")}));
    for (int k = 0; k < 2; ++k) EXPECT_EQ(dlg->L_L[k]->textFormat(), Qt::PlainText) << k;
    // This local recorder hides the fixture's member of the same name for the rest of the test.
    RecordingDialogs rec;
    rec.answers = {plat::Answer::Yes};
    dlg->LangClick(1);
    EXPECT_EQ(dlg->L_Sel_Lang->text(), QStringLiteral("Selected Language : <i>Zulu"));
    EXPECT_EQ(dlg->L_Sel_Lang->textFormat(), Qt::PlainText);
}

// Saves a picture of each of the three pages for a person to look at; it runs only when a folder
// is named in the environment.
TEST_F(SoftOptions, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the window";
    for (const char* name : {"Deutsch", "English", "Espanol", "Francais", "Italiano", "Nederlands", "Polski"})
        language(QString::fromLatin1(name));
    writeFlag(g_LanguagePath + QStringLiteral("/Italiano.bmp"), QColor(0, 140, 69));
    writeFlag(g_LanguagePath + QStringLiteral("/DefaultFlag.bmp"), QColor(90, 120, 200));
    g_EnableInternet = 1;
    show();
    EXPECT_TRUE(dlg->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/options_language.png")));
    dlg->PC_Options->setCurrentWidget(dlg->TS_Con_Options);
    // The result label is filled by hand, so the picture needs no server and no click.
    dlg->LL_Check_Update->setText(Text_Table[315]);
    dlg->LL_Check_Update->show();
    EXPECT_TRUE(dlg->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/options_connection.png")));
    dlg->PC_Options->setCurrentWidget(dlg->TS_Soft_Settings);
    EXPECT_TRUE(dlg->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/options_tables.png")));
}

}  // namespace
