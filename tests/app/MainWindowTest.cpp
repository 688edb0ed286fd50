#include "app/UVelmarineFirmWare.h"
#include "building/UImportEDEFile.h"
#include "controls/FadeButton.h"
#include "gateway/UBoot.h"
#include "gateway/UTopicTemplate.h"
#include "gateway/UParGen.h"
#include "gateway/UMQTT_Set_Topic.h"
#include "gateway/UProfinetFileName.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "shell/UAbout.h"
#include "shell/USoftOptions.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "tests/support/TestClocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <map>
#include <vector>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Runs `whileOpen` once the next modal window is up (it must close that window).
void whenModal(std::function<void(QWidget*)> whileOpen) {
    QTimer::singleShot(0, [whileOpen] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr) << "no modal window opened";
        whileOpen(w);
    });
}

class MainWindow : public ::testing::Test {
protected:
    TempAppDir app;
    RecordingDialogs rec;

    void start() {
        Create_Forms();
        main = FVelmarineFirmWare;
    }
    void TearDown() override {
        Destroy_Forms();
    }
    void closeMain() { main->close(); }
    QString project(const QString& name) const { return app.path() + QStringLiteral("/PROJECTS/") + name; }

    TFVelmarineFirmWare* main = nullptr;
};

TEST_F(MainWindow, FirstStartCreatesFoldersAndSavesDefaultsAtClose) {
    start();
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(plat::dirExists(app.file(QString::fromLatin1(folder)))) << folder;
    EXPECT_EQ(main->L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
    EXPECT_EQ(main->L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
    EXPECT_FALSE(main->Timer_Update.Running());
    EXPECT_EQ(g_LanguageName, QStringLiteral("English"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorim - Configurator KS73632 - PROFINET / MQTT "));
    EXPECT_EQ(main->L_SW_Code->text(), QStringLiteral("KS73632"));
    EXPECT_EQ(main->ClientWidth(), 694);
    EXPECT_EQ(main->ClientHeight(), 440);
    EXPECT_EQ(main->Shape1->geometry(), QRect(10, 339, 674, 1));
    EXPECT_EQ(main->Btn_CreateBin->geometry(), QRect(80, 288, 170, 36));
    EXPECT_EQ(main->Btn_Close->geometry(), QRect(632, 8, 50, 50));
    EXPECT_EQ(main->Btn_PROFINET_XML->Caption(), QStringLiteral("PROFINET XML"));
    EXPECT_EQ(main->Btn_CreateBin->toolTip(), Text_Table[26]);
    int shownSteps = 0;
    for (const auto& s : main->Steps()) shownSteps += plat::ownVisible(s.button) ? 1 : 0;
    EXPECT_EQ(main->Steps().size(), 30u);
    EXPECT_EQ(shownSteps, 9);
    EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Velmarin.xml"))));
    closeMain();
    EXPECT_EQ(readAll(app.file(QStringLiteral("Velmarin.xml"))),
              QByteArray("<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress>192.168.2.205"
                         "</ipaddress></lastipadd><lastlang><language>English</language></lastlang><lastinternet>"
                         "<enable_internet>0</enable_internet><enable_update>0</enable_update>"
                         "<enable_jump_field_tables>0</enable_jump_field_tables><Double_Click_Auto_Size>0"
                         "</Double_Click_Auto_Size></lastinternet></Conf_Settings>"));
}

TEST_F(MainWindow, SettingsAreReadValueByValue) {
    struct Case {
        const char* name;
        QByteArray file;
        QString project, address, language;
        uint8_t internet, update, jump, autosize;
    } cases[] = {
        {"all values",
         "<Conf_Settings><lastproj><projectname>P1</projectname></lastproj><lastipadd><ipaddress>10.0.0.9</ipaddress>"
         "</lastipadd><lastlang><language>Italiano</language></lastlang><lastinternet><enable_internet>1"
         "</enable_internet><enable_update>1</enable_update><enable_jump_field_tables>1</enable_jump_field_tables>"
         "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastinternet></Conf_Settings>",
         "P1", "10.0.0.9", "Italiano", 1, 1, 1, 1},
        {"no lastinternet",
         "<Conf_Settings><lastipadd><ipaddress>1.2.3.4</ipaddress></lastipadd></Conf_Settings>", "", "1.2.3.4",
         "English", 0, 0, 0, 0},
        {"flag written as a word",
         "<Conf_Settings><lastinternet><enable_internet>true</enable_internet><enable_update>1</enable_update>"
         "</lastinternet></Conf_Settings>",
         "", "192.168.2.205", "English", 0, 1, 0, 0},
        {"declaration first (read normally)",
         "<?xml version=\"1.0\"?><!-- saved --><Conf_Settings><lastlang><language>Deutsch</language></lastlang>"
         "</Conf_Settings>",
         "", "192.168.2.205", "Deutsch", 0, 0, 0, 0},
        {"language without a file",
         "<Conf_Settings><lastlang><language>Klingon</language></lastlang></Conf_Settings>", "", "192.168.2.205",
         "English", 0, 0, 0, 0},
        {"not well-formed", "<Conf_Settings><lastproj>", "", "192.168.2.205", "English", 0, 0, 0, 0},
        {"empty elements",
         "<Conf_Settings><lastipadd><ipaddress/></lastipadd><lastlang><language></language></lastlang>"
         "</Conf_Settings>",
         "", "192.168.2.205", "English", 0, 0, 0, 0},
    };
    // Two languages with a file each; entry 11 tells which file was loaded.
    const QString english11 = [] {
        Load_Default_Language();
        return Text_Table[11];
    }();
    ASSERT_TRUE(plat::forceDirectories(app.file(QStringLiteral("LANGUAGE"))));
    writeAll(app.file(QStringLiteral("LANGUAGE/Italiano.lng")), "STR11 =Configurazione aperta\r\n");
    writeAll(app.file(QStringLiteral("LANGUAGE/Deutsch.lng")), "STR11 =Konfiguration offen\r\n");
    const std::map<QString, QString> entry11 = {{QStringLiteral("English"), english11},
                                                {QStringLiteral("Italiano"), QStringLiteral("Configurazione aperta")},
                                                {QStringLiteral("Deutsch"), QStringLiteral("Konfiguration offen")}};
    for (const Case& c : cases) {
        writeAll(app.file(QStringLiteral("Velmarin.xml")), c.file);
        start();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g_ProjectName, c.project);
        EXPECT_EQ(g_LastIPAddress, c.address);
        EXPECT_EQ(g_EnableInternet, c.internet);
        EXPECT_EQ(g_EnableUpdate, c.update);
        EXPECT_EQ(g_EnableJumpFieldTables, c.jump);
        EXPECT_EQ(g_DoubleClickAutoSize, c.autosize);
        // The language read is the one loaded; a language without a file falls back to English.
        EXPECT_EQ(g_LanguageName, c.language);
        EXPECT_EQ(Text_Table[11], entry11.at(c.language));
        EXPECT_EQ(main->Timer_Update.Running(), c.internet && c.update);
        EXPECT_EQ(g_ProjectPath, QString());  // no such project folder
        TearDown();
    }
}

TEST_F(MainWindow, ProjectStepsNeedAnOpenProject) {
    start();
    int modalsOpened = 0;
    for (const auto& s : main->Steps()) {
        if (!s.needsProject) continue;
        rec.clear();
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) {
                ++modalsOpened;
                QApplication::activeModalWidget()->close();
            }
        });
        probe.start(0);
        main->Btn_Click(s.button);
        EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error! Project not Valid")}) << s.name;
    }
    EXPECT_EQ(modalsOpened, 0);
}

TEST_F(MainWindow, NewProjectCreatesTheFolderAndOpensIt) {
    start();
    whenModal([](QWidget* w) {
        auto* dlg = static_cast<TFNew_Project*>(w);
        EXPECT_EQ(dlg->E_New_Proj->text(), QString());  // emptied at show
        dlg->E_New_Proj->setText(QStringLiteral("Plant 1"));
        dlg->Btn_OK->click();
    });
    main->Btn_Click(main->Btn_New);
    EXPECT_TRUE(rec.errors().isEmpty());
    EXPECT_TRUE(plat::dirExists(project(QStringLiteral("Plant 1/bin"))));
    EXPECT_EQ(QDir(project(QStringLiteral("Plant 1"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("bin")});
    EXPECT_EQ(g_ProjectPath, project(QStringLiteral("Plant 1")));
    EXPECT_EQ(g_ParGenFile, project(QStringLiteral("Plant 1/ParGen.xml")));
    EXPECT_EQ(main->L_Name_Conf->text(), Text_Table[11]);
    EXPECT_EQ(main->L_Name_Conf_L2->text(), QStringLiteral("Plant 1"));
    closeMain();
    EXPECT_TRUE(readAll(app.file(QStringLiteral("Velmarin.xml"))).contains("<projectname>Plant 1</projectname>"));
}

TEST_F(MainWindow, NewProjectRefusesBadNames) {
    start();
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral("Existing"))));
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral(" Legacy "))));  // made before blanks were refused
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral("Plant Line 1"))));
    ASSERT_TRUE(QDir().mkpath(project(QString::fromUtf16(u"Caf\u00E9"))));
    ASSERT_TRUE(QDir().mkpath(project(QString::fromUtf16(u"Old\u200BPlant"))));  // made before it was refused
    const QString alike = QStringLiteral("Error! Name project is not valid because the project \"%1\" differs from "
                                         "it only by blanks (spaces or invisible characters).");
    const QString looksLike = QStringLiteral("Error! Name project is not valid because it looks like the existing "
                                             "project \"%1\": they differ at character %2 (%3 where the existing "
                                             "project has %4). Choose a name that reads differently.");
    const QString readsAsAnother = QStringLiteral("Error! Name project is not valid because it holds %1 at its "
                                                  "character %2, which makes it read as another name: remove it "
                                                  "from the name.");
    const QString blanks = QStringLiteral("Error! Name project is not valid because it begins or ends with a blank: "
                                          "remove the blanks before and after the name.");
    const int limit = Project_Name_Limit();
    const QString tooLong = QStringLiteral("Error! Name project is not valid because it is too long: a project name "
                                           "may have at most %1 characters (letters outside the English alphabet "
                                           "count as two to four).")
                                .arg(limit);
    const QString unsavable = QStringLiteral("Error! Name project is not valid because it holds the character %1, "
                                             "which cannot be saved: remove it from the name.");
    struct Case {
        QString name;
        QString message;
    } cases[] = {{QString(), Text_Table[107]},
                 // blanks alone would be a project without a visible name
                 {QStringLiteral(" "), Text_Table[107]},
                 {QStringLiteral("   \t "), Text_Table[107]},
                 {QString(limit + 1, u'x'), tooLong},
                 {QString(300, u'x'), tooLong},
                 // fewer characters than the limit, more bytes on disk
                 {QString(limit / 2 + 1, QChar(0xE9)), tooLong},
                 {QStringLiteral("Existing"), Text_Table[106]},
                 {QStringLiteral("../x"), Text_Table[105]},
                 {QStringLiteral("a/b"), Text_Table[105]},
                 {QStringLiteral("a\\b"), Text_Table[105]},
                 {QStringLiteral(".."), Text_Table[105]},
                 {QStringLiteral("."), Text_Table[105]},
                 {QStringLiteral("tab\there"), Text_Table[105]},
                 // the settings file keeps the name of the project open and cannot hold these
                 {QStringLiteral("Plant\uFFFE"), unsavable.arg(QStringLiteral("U+FFFE"))},
                 {QStringLiteral("Plant\uFFFF 2"), unsavable.arg(QStringLiteral("U+FFFF"))},
                 {QStringLiteral("Plant") + QChar(0xDC00) + QStringLiteral("x"), unsavable.arg(QStringLiteral("U+DC00"))},
                 // two lines in the open list that nobody can tell apart
                 {QStringLiteral("Existing "), blanks},
                 {QStringLiteral(" Plant Line 1"), blanks},
                 {QStringLiteral("Plant\u00A0"), blanks},
                 // invisible characters are blanks too: the name would read as one already there
                 {QStringLiteral("Existing\u200B"), blanks},
                 {QStringLiteral("\uFEFFPlant"), blanks},
                 {QStringLiteral("Plant\u2060"), blanks},
                 {QStringLiteral("Plant\u200D"), blanks},
                 {QStringLiteral("Plant\u3000"), blanks},
                 {QStringLiteral("Plant\u180E"), blanks},
                 {QStringLiteral("\u3164Plant"), blanks},
                 {QStringLiteral("\u200B"), Text_Table[107]},
                 {QStringLiteral("\u200E\u2060 \uFEFF"), Text_Table[107]},
                 {QStringLiteral("Legacy"), alike.arg(QStringLiteral(" Legacy "))},
                 {QStringLiteral("Exis\u200Bting"), alike.arg(QStringLiteral("Existing"))},
                 {QStringLiteral("E\u00ADxisting"), alike.arg(QStringLiteral("Existing"))},
                 {QStringLiteral("Plant Line\u200B 1"), alike.arg(QStringLiteral("Plant Line 1"))},
                 {QStringLiteral("Plant\u00A0Line 1"), alike.arg(QStringLiteral("Plant Line 1"))},
                 {QStringLiteral("Plant  Line 1"), alike.arg(QStringLiteral("Plant Line 1"))},
                 // an invisible character of a name already there is named by its code
                 {QStringLiteral("OldPlant"), alike.arg(QStringLiteral("Old<U+200B>Plant"))},
                 // drawn as "Plant Line 1"
                 {QString::fromUtf16(u"Plant \u202E1 eniL"),
                  readsAsAnother.arg(QStringLiteral("a character that changes the writing direction (U+202E)"))
                      .arg(7)},
                 {QString::fromUtf16(u"Plant\u2067 Line"),
                  readsAsAnother.arg(QStringLiteral("a character that changes the writing direction (U+2067)"))
                      .arg(6)},
                 {QString::fromUtf16(u"Plant Line 1\u0301"),
                  readsAsAnother.arg(QStringLiteral("a combining mark on no letter (U+0301)")).arg(13)},
                 // the same name in its decomposed form
                 {QString::fromUtf16(u"Cafe\u0301"), Text_Table[106]},
                 // letters of another script, or another letter, drawn alike
                 {QString::fromUtf16(u"Pl\u0430nt Line 1"),
                  looksLike.arg(QStringLiteral("Plant Line 1")).arg(3).arg(QStringLiteral("U+0430"),
                                                                            QStringLiteral("U+0061"))},
                 {QStringLiteral("Plant Line l"),
                  looksLike.arg(QStringLiteral("Plant Line 1")).arg(12).arg(QStringLiteral("U+006C"),
                                                                             QStringLiteral("U+0031"))},
                 {QString::fromUtf16(u"Pl\u0430nt  Line 1"),
                  looksLike.arg(QStringLiteral("Plant Line 1")).arg(3).arg(QStringLiteral("U+0430"),
                                                                            QStringLiteral("U+0061"))}};
    for (const Case& c : cases) {
        rec.clear();
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFNew_Project*>(w);
            dlg->E_New_Proj->setText(c.name);
            dlg->Btn_OK->click();
            EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
            EXPECT_EQ(dlg->E_New_Proj->text(), c.name) << "the typed name stays";
            dlg->Btn_Cancel->click();
        });
        main->Btn_Click(main->Btn_New);
        EXPECT_EQ(rec.errors(), QStringList{c.message}) << c.name.toStdString();
        EXPECT_TRUE(g_ProjectPath.isEmpty());
    }
    EXPECT_FALSE(plat::dirExists(app.file(QStringLiteral("x"))));
    EXPECT_EQ(QDir(project(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(" Legacy "), QString::fromUtf16(u"Caf\u00E9"), QStringLiteral("Existing"),
                           QString::fromUtf16(u"Old\u200BPlant"), QStringLiteral("Plant Line 1")}));
}

// Names that read differently stay free beside one that is there: a blank moved or taken out is a
// difference the reader sees.
TEST_F(MainWindow, NewProjectTakesANameThatReadsDifferently) {
    start();
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral("Plant Line 1"))));
    for (const QString& name : {QStringLiteral("Plant Line1"), QStringLiteral("PlantLine 1"),
                                QStringLiteral("Plant Line 1 b"), QString::fromUtf16(u"Planta L\u00EDnea 1"),
                                QString::fromUtf16(u"Plante Lie\u0301ne 1"),
                                QString::fromUtf16(u"Plant \u0928\u092E\u0938\u094D\u0924\u0947")}) {
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFNew_Project*>(w);
            dlg->E_New_Proj->setText(name);
            dlg->Btn_OK->click();
        });
        main->Btn_Click(main->Btn_New);
        EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
        EXPECT_EQ(g_ProjectPath, project(name));
    }
}

// A name up to the limit makes a project; on the main window a long one stops at the frame around
// the labels, with the whole name as the label's tool tip. A short name shows whole.
TEST_F(MainWindow, LongProjectNameIsElidedOnTheLabelWithTheWholeNameAsTip) {
    start();
    const QString longName = QStringLiteral("Line ") + QString(245, u'W');  // 250 characters
    for (const QString& name : {longName, QString(Project_Name_Limit(), u'n'), QStringLiteral("Plant 1")}) {
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFNew_Project*>(w);
            dlg->E_New_Proj->setText(name);
            dlg->Btn_OK->click();
        });
        main->Btn_Click(main->Btn_New);
        ASSERT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
        ASSERT_EQ(g_ProjectPath, project(name));
        QLabel* l = main->L_Name_Conf_L2;
        // The whole name, in lines that fit a screen.
        EXPECT_EQ(l->toolTip().remove(u'\n'), name);
        for (const QString& line : l->toolTip().split(u'\n'))
            EXPECT_LE(QFontMetrics(QToolTip::font()).horizontalAdvance(line), 560);
        EXPECT_LE(l->geometry().right(), main->Shape2->geometry().right());
        if (name.size() > 20) {
            EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
            EXPECT_TRUE(name.startsWith(l->text().chopped(1)));
        } else {
            EXPECT_EQ(l->text(), name);
        }
    }
}

// A project's name is the user's own text: the label and its tip show it as it is, never as markup.
TEST_F(MainWindow, AProjectNameIsShownAsPlainText) {
    start();
    const QString name = QStringLiteral("<b>Zulu & <i>Plant");  // no "/": a name has none
    whenModal([&](QWidget* w) {
        auto* dlg = static_cast<TFNew_Project*>(w);
        dlg->E_New_Proj->setText(name);
        dlg->Btn_OK->click();
        if (dlg->isVisible()) dlg->Btn_Cancel->click();  // refused: the errors say why
    });
    main->Btn_Click(main->Btn_New);
    ASSERT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
    ASSERT_EQ(g_ProjectPath, project(name));
    QLabel* l = main->L_Name_Conf_L2;
    EXPECT_EQ(l->text(), name);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // What the tip shows, read as the tool tip reads it.
    QString tip = l->toolTip();
    if (Qt::mightBeRichText(tip)) {
        QTextDocument shown;
        shown.setHtml(tip);
        tip = shown.toPlainText();
    }
    EXPECT_EQ(tip, name);
}

// Names that differ only in case are different projects on this file system: the open project is
// preselected by its exact name, and a name only another case matches preselects nothing of it.
TEST_F(MainWindow, OpenPreselectsTheExactNameAndListsOnlyFolders) {
    for (const char* p : {"alpha", "PLANT", "Plant Line 1", "plant line 1"})
        ASSERT_TRUE(QDir().mkpath(project(QString::fromLatin1(p))));
    writeAll(project(QStringLiteral("notes.txt")), "x");
    start();
    struct Case {
        const char* open;         // the open project
        const char* preselected;  // nullptr: the first folder listed
    } cases[] = {{"plant line 1", "plant line 1"}, {"Plant Line 1", "Plant Line 1"}, {"PLANT", "PLANT"},
                 {"Plant", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        g_ProjectPath = project(QString::fromLatin1(c.open));
        QStringList listed;
        QString preselected;
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFOpenConf*>(w);
            for (int i = 0; i < dlg->ListBox1->count(); ++i) listed << dlg->ListBox1->item(i)->text();
            preselected = dlg->ListBox1->currentItem() ? dlg->ListBox1->currentItem()->text() : QString();
            dlg->Btn_OK->click();
        });
        main->Btn_Click(main->Btn_Open);
        const QString expected = c.preselected ? QString::fromLatin1(c.preselected) : listed.value(0);
        EXPECT_EQ(preselected, expected);
        EXPECT_EQ(g_ProjectName, expected) << "OK opens the preselected project";
        EXPECT_EQ(g_ProjectPath, project(expected));
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("PLANT"), QStringLiteral("Plant Line 1"), QStringLiteral("alpha"),
                                       QStringLiteral("plant line 1")}));
    }
    EXPECT_EQ(g_MQTTSetTopicFile, project(g_ProjectName + QStringLiteral("/MQTT_Set_Topic.xml")));
}

// Enter in the name's edit is OK: a refused name keeps the dialog open, a good one creates and opens.
TEST_F(MainWindow, EnterInTheNewProjectEditIsOk) {
    start();
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        rec.clear();
        const QString name = enter == Qt::Key_Return ? QStringLiteral("Plant 2") : QStringLiteral("Plant 3");
        bool refusedStayedOpen = false;
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFNew_Project*>(w);
            QTest::keyClick(dlg->E_New_Proj, enter);  // still empty: refused
            refusedStayedOpen = dlg->isVisible();
            QTest::keyClicks(dlg->E_New_Proj, name);
            QTest::keyClick(dlg->E_New_Proj, enter);
            if (dlg->isVisible()) dlg->Btn_Cancel->click();
        });
        main->Btn_Click(main->Btn_New);
        EXPECT_TRUE(refusedStayedOpen);
        EXPECT_EQ(rec.errors(), QStringList{Text_Table[107]});
        EXPECT_TRUE(plat::dirExists(project(name + QStringLiteral("/bin")))) << name.toStdString();
        EXPECT_EQ(g_ProjectPath, project(name));
        EXPECT_EQ(main->L_Name_Conf_L2->text(), name);
    }
}

TEST_F(MainWindow, OpenWithNoProjectOpenPreselectsTheFirstFolderListed) {
    for (const char* p : {"beta", "alpha", "gamma"}) ASSERT_TRUE(QDir().mkpath(project(QString::fromLatin1(p))));
    start();
    ASSERT_TRUE(g_ProjectPath.isEmpty());
    QString first, preselected;
    whenModal([&](QWidget* w) {
        auto* dlg = static_cast<TFOpenConf*>(w);
        ASSERT_EQ(dlg->ListBox1->count(), 3);
        first = dlg->ListBox1->item(0)->text();
        preselected = dlg->ListBox1->currentItem() ? dlg->ListBox1->currentItem()->text() : QString();
        dlg->Btn_OK->click();
    });
    main->Btn_Click(main->Btn_Open);
    EXPECT_EQ(preselected, first);
    EXPECT_EQ(FOpenConf->Name_Conf, first);
    EXPECT_EQ(g_ProjectPath, project(first));
    EXPECT_EQ(main->L_Name_Conf_L2->text(), first);
}

// A refused Open changes nothing: the folder went away while the list was open, or its name holds a
// character no project name may have (a control character, or one the settings file cannot hold:
// the message says which). The project that was open stays open under its own name, and the
// settings written at close read again at the next start with everything they hold.
TEST_F(MainWindow, ARefusedOpenKeepsTheProjectThatWasOpen) {
    const QString odd = QStringLiteral("Odd\x1b[0m");
    const QString nonCharacter = QStringLiteral("Zeta\uFFFE");
    for (const QString& p : {QStringLiteral("Old"), QStringLiteral("Other"), odd, nonCharacter})
        ASSERT_TRUE(QDir().mkpath(project(p)));
    const QString holds = QStringLiteral("Error! Project not Valid because the name of its folder \"%1\" holds the "
                                         "character %2, which a project name cannot hold: rename the folder to open it.");
    ASSERT_TRUE(plat::forceDirectories(app.file(QStringLiteral("LANGUAGE"))));
    writeAll(app.file(QStringLiteral("LANGUAGE/Italiano.lng")), "STR11 =Configurazione aperta\r\n");
    const struct {
        const char* what;
        QString chosen;
        bool vanishes;
        QString message;
    } cases[] = {
        {"folder gone", QStringLiteral("Old"), true, Text_Table[18]},
        {"control character in the name", odd, false,
         holds.arg(QStringLiteral("Odd\uFFFD[0m"), QStringLiteral("U+001B"))},
        {"a character the settings cannot hold", nonCharacter, false,
         holds.arg(QStringLiteral("Zeta\uFFFD"), QStringLiteral("U+FFFE"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(app.file(QStringLiteral("Velmarin.xml")),
                 "<Conf_Settings><lastproj><projectname>Other</projectname></lastproj><lastipadd><ipaddress>10.1.2.3"
                 "</ipaddress></lastipadd><lastlang><language>Italiano</language></lastlang><lastinternet>"
                 "<enable_jump_field_tables>1</enable_jump_field_tables></lastinternet></Conf_Settings>");
        start();
        ASSERT_EQ(g_ProjectPath, project(QStringLiteral("Other")));
        const QString labelBefore = main->L_Name_Conf->text();
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFOpenConf*>(w);
            const auto found = dlg->ListBox1->findItems(c.chosen, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            dlg->ListBox1->setCurrentItem(found.front());
            if (c.vanishes) ASSERT_TRUE(QDir(project(c.chosen)).removeRecursively());
            dlg->Btn_OK->click();
        });
        main->Btn_Click(main->Btn_Open);
        EXPECT_EQ(rec.errors(), QStringList{c.message});
        EXPECT_EQ(g_ProjectName, QStringLiteral("Other"));
        EXPECT_EQ(g_ProjectPath, project(QStringLiteral("Other")));
        EXPECT_EQ(g_ParGenFile, project(QStringLiteral("Other/ParGen.xml")));
        EXPECT_EQ(main->L_Name_Conf->text(), labelBefore);
        EXPECT_EQ(main->L_Name_Conf_L2->text(), QStringLiteral("Other"));
        if (c.vanishes) EXPECT_FALSE(plat::dirExists(project(c.chosen)));  // nothing was created in its place
        rec.clear();
        closeMain();
        EXPECT_TRUE(rec.errors().isEmpty()) << "closing showed: " << rec.errors().join(u'|').toStdString();
        TearDown();
        rec.clear();

        start();
        EXPECT_EQ(g_ProjectPath, project(QStringLiteral("Other")));
        EXPECT_EQ(g_LastIPAddress, QStringLiteral("10.1.2.3"));
        EXPECT_EQ(g_LanguageName, QStringLiteral("Italiano"));
        EXPECT_EQ(g_EnableJumpFieldTables, 1);
        closeMain();
        TearDown();
    }
}

// Enter or a double-click on the chosen project opens it, as OK does.
TEST_F(MainWindow, EnterOrADoubleClickOnTheChosenProjectOpensIt) {
    for (const char* p : {"alpha", "beta", "gamma"}) ASSERT_TRUE(QDir().mkpath(project(QString::fromLatin1(p))));
    start();
    const char* const ways[] = {"Return", "Enter", "double-click"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        QString chosen;
        bool closed = false;
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFOpenConf*>(w);
            QListWidget* list = dlg->ListBox1;
            // Not the one open now, nor the first listed.
            for (int i = 0; i < list->count() && chosen.isEmpty(); ++i)
                if (i > 0 && project(list->item(i)->text()) != g_ProjectPath) chosen = list->item(i)->text();
            list->setCurrentRow(list->row(list->findItems(chosen, Qt::MatchExactly).front()));
            list->setFocus();
            if (way[0] == 'd') {
                const QPoint at = list->visualItemRect(list->currentItem()).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::keyClick(list, way[0] == 'R' ? Qt::Key_Return : Qt::Key_Enter);
            }
            closed = !dlg->isVisible();
            if (!closed) dlg->Btn_Cancel->click();
        });
        main->Btn_Click(main->Btn_Open);
        EXPECT_TRUE(closed);
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(g_ProjectName, chosen);
        EXPECT_EQ(g_ProjectPath, project(chosen));
    }
}

TEST_F(MainWindow, OpenWithAnEmptyListLeavesNoProject) {
    start();
    FOpenConf->Name_Conf = QStringLiteral("Stale");  // from an earlier show
    whenModal([](QWidget* w) { static_cast<TFOpenConf*>(w)->Btn_OK->click(); });
    main->Btn_Click(main->Btn_Open);
    EXPECT_TRUE(g_ProjectName.isEmpty());
    EXPECT_TRUE(g_ProjectPath.isEmpty());
    EXPECT_EQ(main->L_Name_Conf->text(), Text_Table[9]);
}

TEST_F(MainWindow, LastProjectReopensOnlyWhileItsFolderExists) {
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral("Keep"))));
    writeAll(app.file(QStringLiteral("Velmarin.xml")),
             "<Conf_Settings><lastproj><projectname>Keep</projectname></lastproj></Conf_Settings>");
    start();
    EXPECT_EQ(g_ProjectPath, project(QStringLiteral("Keep")));
    EXPECT_EQ(main->L_Name_Conf_L2->text(), QStringLiteral("Keep"));
    closeMain();
    TearDown();

    ASSERT_TRUE(QDir(project(QStringLiteral("Keep"))).removeRecursively());
    start();
    EXPECT_TRUE(g_ProjectPath.isEmpty());
    EXPECT_EQ(main->L_Name_Conf->text(), Text_Table[9]);
    main->Change_Language();
    EXPECT_EQ(main->L_Name_Conf_L2->text(), Text_Table[10]);
    closeMain();
    // The name is written back unchanged.
    EXPECT_TRUE(readAll(app.file(QStringLiteral("Velmarin.xml"))).contains("<projectname>Keep</projectname>"));
}

TEST_F(MainWindow, LanguageChangeRelabelsTheWindows) {
    start();
    writeAll(app.file(QStringLiteral("LANGUAGE/Italiano.lng")),
             "STR0000 = Inizio\r\nSTR0015 = Nuova Configurazione\r\nSTR0009 = \xB6Nessuna configurazione \xB6\r\n"
             "STR0100 = Nuovo progetto\r\nSTR0200 = Apri progetto\r\n");
    g_LanguageName = QStringLiteral("Italiano");
    Load_Language();
    main->Change_Language();
    EXPECT_EQ(main->L_Begin->text(), QStringLiteral("Inizio"));
    EXPECT_EQ(main->Btn_New->Caption(), QStringLiteral("Nuova Configurazione"));
    EXPECT_EQ(main->L_Name_Conf->text(), QStringLiteral("Nessuna configurazione "));
    EXPECT_EQ(main->Btn_Open->Caption(), QStringLiteral("Open Configuration"));  // not in the file: English
    EXPECT_EQ(FNew_Project->windowTitle(), QStringLiteral("Nuovo progetto"));
    EXPECT_EQ(FOpenConf->windowTitle(), QStringLiteral("Apri progetto"));
    closeMain();
    EXPECT_TRUE(readAll(app.file(QStringLiteral("Velmarin.xml"))).contains("<language>Italiano</language>"));
}

TEST_F(MainWindow, StartProgramWaitsReportsAndGivesUp) {
    start();
    const QString quick = app.file(QStringLiteral("quick.sh"));
    const QString held = app.file(QStringLiteral("held.sh"));
    const QString marker = app.file(QStringLiteral("ran"));
    const QString release = app.file(QStringLiteral("release"));
    writeAll(quick, QStringLiteral("#!/bin/sh\necho ok > '%1'\nexit 3\n").arg(marker).toUtf8());
    // Runs until the test lets it go (or its folder goes), so it is certainly still running when the
    // wait gives up; it lets go of the test's output at once, so nothing waits on it after the test.
    writeAll(held, QStringLiteral("#!/bin/sh\nexec >/dev/null 2>&1\nwhile [ -d '%1' ] && [ ! -e '%2' ]; do sleep 0.05; done\n")
                       .arg(app.path(), release)
                       .toUtf8());
    for (const QString& f : {quick, held})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The quick program ends long before the 150 s cap: its end, not the cap, ends the wait.
    main->Start_Program(quick, QString(), 0);
    EXPECT_TRUE(plat::fileExists(marker)) << "the wait ended before the program did";
    EXPECT_TRUE(rec.shown.empty()) << "the exit code is not interpreted";

    testing_support::PollClock clock{5000};  // every poll's pause moves it on at once
    g_StartProgramClock = &clock;
    g_StartProgramCapMs = 300;
    main->Start_Program(held, QString(), 0);
    g_StartProgramClock = nullptr;
    g_StartProgramCapMs = 150000;
    writeAll(release, "");
    EXPECT_EQ(clock.now - 5000, 300) << "gives up at the cap";
    EXPECT_EQ(clock.sleeps, std::vector<int>(30, 10)) << "polls every 10 ms";
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_TRUE(rec.shown[0].text.contains(QStringLiteral("still running")));

    rec.clear();
    main->Start_Program(app.file(QStringLiteral("Flash_Loader.exe")), QString(), 0);
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(QStringLiteral("could not be started")));
}

// Each window's caption is its own text and nothing more; every dialog's title strip is laid out
// and coloured alike.
TEST_F(MainWindow, CaptionsAndTitleStripsOfEveryWindow) {
    start();
    const struct {
        plat::TForm* window;
        const char* caption;
        bool strip;
    } cases[] = {
        {main, "Quorim - Configurator KS73632 - PROFINET / MQTT ", false},
        {FNew_Project, "Create New Configuration", true},
        {FOpenConf, "Open Configuration", true},
        {FSoftOptions, "Software Options", true},
        {FAbout, "About...", false},
        {FParGen, "Set Communication", true},
        {FMQTT_Set_Topic, "Set MQTT Topics", true},
        {FTopicTemplate, "Set Topic", true},
        {FBoot, "Update Device by Serial", true},
        {FProfinetFileName, "PROFINET XML File Name", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_NE(c.window, nullptr);
        EXPECT_EQ(c.window->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(c.window->Centred());
        if (!c.strip) continue;
        EXPECT_EQ(c.window->TitleStrip()->geometry(), QRect(0, 0, c.window->width(), 69));
        EXPECT_EQ(c.window->L_SW_Code()->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        EXPECT_EQ(c.window->L_SW_Code()->font().pixelSize(), 26);
        EXPECT_FALSE(c.window->L_SW_Desc()->text().isEmpty());
    }
    // The system adds the display name to every caption once it is set: the program sets none.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(MainWindow, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the window";
    start();
    main->show();
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/main_window.png")));
}

}  // namespace

namespace {

// An unreadable "ParGen.xml" is reported as the "PROFINET XML" step starts, before the name dialog
// or the folder dialog asks the user anything; with the file gone the name dialog comes as before.
TEST_F(MainWindow, ProfinetStepReportsAnUnreadableParGenBeforeAnyDialog) {
    ASSERT_TRUE(QDir().mkpath(project(QStringLiteral("P"))));
    writeAll(app.file(QStringLiteral("Velmarin.xml")),
             "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    start();
    ASSERT_EQ(g_ProjectPath, project(QStringLiteral("P")));
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "cut short" : "missing");
        rec.clear();
        if (broken)
            writeAll(g_ParGenFile, "<Par_Gen><PROFINET_NAME_STA>line-4</PROFINET_NAME_STA><PROFINET_NB_IN>3");
        else
            QFile::remove(g_ParGenFile);
        int modals = 0;
        QTimer probe;
        probe.setSingleShot(true);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ++modals;
                EXPECT_EQ(w, FProfinetFileName);
                w->close();
            }
        });
        probe.start(0);
        main->Btn_Click(main->Btn_PROFINET_XML);
        if (broken) {
            ASSERT_EQ(rec.shown.size(), 1u);
            EXPECT_EQ(rec.shown[0].kind, testing_support::Shown::Error);
            EXPECT_TRUE(rec.shown[0].text.contains(QStringLiteral("ParGen.xml"))) << rec.shown[0].text.toStdString();
            EXPECT_EQ(modals, 0);
        } else {
            EXPECT_TRUE(rec.shown.empty());
            EXPECT_EQ(modals, 1);
        }
    }
}

}  // namespace

namespace {

// The start shows the main window painted before any other window is made, and then makes every
// other window before it returns, so the message loop (and with it the user's first click) finds
// them all.
TEST_F(MainWindow, StartPaintsTheMainWindowFirstAndMakesEveryWindowBeforeTheLoop) {
    class Watch final : public QObject {
    public:
        int mainPaintsBeforeOthers = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && FVelmarineFirmWare && watched == FVelmarineFirmWare) {
                if (!FParGen && !FImportEDEFile) ++mainPaintsBeforeOthers;
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    EXPECT_TRUE(Start_Forms());  // the main window is open: the message loop runs
    qApp->removeEventFilter(&watch);
    main = FVelmarineFirmWare;
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_GE(watch.mainPaintsBeforeOthers, 1);
    // Every window that the language change relabels exists, none skipped as not yet made.
    EXPECT_EQ(main->Language_Windows().size(), 36u);
    EXPECT_NE(FImportEDEFile, nullptr);
    EXPECT_NE(FTopicTemplate, nullptr);
}

// The window system's close (the title bar's button) is no user input: it can reach the main
// window while the start waits for its first paint. The settings are saved as at any close, and the
// start says the program is over: a message loop run with no window open would never end.
TEST_F(MainWindow, MainWindowClosedDuringTheStartEndsTheProgram) {
    class CloseAtFirstPaint final : public QObject {
    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && FVelmarineFirmWare && watched == FVelmarineFirmWare && !done) {
                done = true;
                FVelmarineFirmWare->close();
            }
            return false;
        }
        bool done = false;
    } closer;
    // The close comes while the start still pumps the window system's events.
    qApp->installEventFilter(&closer);
    const bool open = Start_Forms();
    qApp->removeEventFilter(&closer);
    main = FVelmarineFirmWare;
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(open);
    EXPECT_TRUE(QFile::exists(app.path() + QStringLiteral("/Velmarin.xml")));  // saved on the way out
    EXPECT_NE(FImportEDEFile, nullptr);  // every window made all the same, so they are destroyed in order
}

}  // namespace
