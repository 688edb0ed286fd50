/*
 * Drives the options dialog, the update timer and the about box through the main window, against a
 * loopback web server and a temporary program folder. The settings file is written before the
 * windows are created, then the timer is fired by hand or a button is clicked. Modal windows block
 * that click, so the code that operates them is queued beforehand. Results are read from the
 * update link, the timer's state, the recorded messages and the saved file.
 */
#include "app/UVelmarineFirmWare.h"
#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/Timer.h"
#include "shell/UAbout.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USoftOptions.h"
#include "tests/shell/LoopbackHttpServer.h"
#include "tests/support/TestClocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <functional>

using testing_support::LoopbackHttpServer;
using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Milliseconds: 60000 is one minute, the wait before the first check, and 7200000 below is two
// hours, the wait after a check has run.
constexpr int kFirstCheck = 60000;
constexpr int kLaterChecks = 7200000;
// A server that answers is never cut short, however loaded the machine; one that stays silent is
// given up on at its time-out on a driven clock, which moves on a second at every reading.
constexpr int kAnsweredTimeoutMs = 60000;
// With steps of 1000 ms, about ten clock readings use up this time-out, so the silent case does
// not wait ten real seconds.
constexpr int kSilentTimeoutMs = 10000;
constexpr int kClockStepMs = 1000;

// Runs `whileOpen` once the next modal window is up (it must close that window).
void whenModal(std::function<void(QWidget*)> whileOpen) {
    // The call that opens the window does not return until it closes, so this must be queued
    // first; the zero timer then fires in the window's own event loop. The function is captured by
    // value because whenModal has returned by then.
    QTimer::singleShot(0, [whileOpen] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr) << "no modal window opened";
        whileOpen(w);
    });
}

// Builds a settings file with just the two connection switches; other settings are absent from it.
QByteArray settings(bool internet, bool update) {
    return "<Conf_Settings><lastinternet><enable_internet>" + QByteArray(internet ? "1" : "0") +
           "</enable_internet><enable_update>" + QByteArray(update ? "1" : "0") +
           "</enable_update></lastinternet></Conf_Settings>";
}

// Points the program at the loopback server and puts the timers in manual mode, both before any
// window exists. Both are global state, so the previous values are kept and put back. A test calls
// start() itself, which lets it prepare the settings file first.
class Options : public ::testing::Test {
protected:
    // The update timer never counts real time here: the tests fire it.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        savedServer = g_MakerWebServer;
        g_MakerWebServer = server.address();
        wasManual = plat::TTimer::Manual();
        plat::TTimer::SetManual(true);
    }
    void TearDown() override {
        // The windows go first, while the test server address and manual timers are still in
        // force.
        Destroy_Forms();
        g_MakerWebServer = savedServer;
        plat::TTimer::SetManual(wasManual);
    }
    void start(const QByteArray& settingsFile = QByteArray()) {
        // The file has to exist before Create_Forms, since the timer's starting state follows from
        // it. An empty argument writes nothing, so the program starts without a settings file.
        if (!settingsFile.isEmpty()) writeAll(app.file(QStringLiteral("Velmarin.xml")), settingsFile);
        Create_Forms();
        main = FVelmarineFirmWare;
        // The dialog exists only after Create_Forms, so the long time-out cannot be set earlier.
        FSoftOptions->Http_Timeout_Ms = kAnsweredTimeoutMs;
    }
    // Opens the options from the main window, sets the two connection boxes and leaves with OK or
    // Cancel.
    void options(bool internet, bool update, bool ok) {
        // The lambda runs during the click below. When options() returns, the dialog has been
        // closed and its effects can be checked.
        whenModal([=](QWidget* w) {
            ASSERT_EQ(w, FSoftOptions);
            FSoftOptions->CB_En_Con->setChecked(internet);
            FSoftOptions->CB_Update->setChecked(update);
            (ok ? FSoftOptions->Btn_OK : FSoftOptions->Btn_Cancel)->click();
        });
        main->Btn_Click(main->Btn_Opz);
    }
    QString updateLink() const {
        // The caption comes from the text table at the time of the call, so the expected link
        // follows the language in use.
        return QStringLiteral("<a href=\"%1/Home/download/download.asp#KG73632\">%2</a>")
            .arg(server.address(), Text_Table[19]);
    }

    TempAppDir app;
    RecordingDialogs rec;
    LoopbackHttpServer server;
    QString savedServer;
    TFVelmarineFirmWare* main = nullptr;
    bool wasManual = false;
};

TEST_F(Options, WindowsAreCreatedInTheProgramsOrder) {
    start();
    ASSERT_NE(FAbout, nullptr);
    ASSERT_NE(FSoftOptions, nullptr);
    // Children are listed in the order they were created, so comparing indexes compares creation
    // order.
    const QObjectList children = main->children();
    const auto at = [&](QObject* o) { return children.indexOf(o); };
    EXPECT_LT(at(FOpenConf), at(FAbout));
    EXPECT_LT(at(FAbout), at(FSoftOptions));
    // The options dialog is relabelled right after the open dialog; the about box never is.
    const std::vector<plat::TForm*> relabelled = main->Language_Windows();
    // Guards the range of four entries copied below.
    ASSERT_GE(relabelled.size(), 4u);
    const std::vector<plat::TForm*> expected = {main, FNew_Project, FOpenConf, FSoftOptions};
    EXPECT_EQ(std::vector<plat::TForm*>(relabelled.begin(), relabelled.begin() + 4), expected);
    EXPECT_EQ(std::count(relabelled.begin(), relabelled.end(), FAbout), 0);
}

TEST_F(Options, TimerFirstAfterSixtySecondsThenEveryTwoHours) {
    start(settings(true, true));
    EXPECT_TRUE(main->Timer_Update.Running());
    EXPECT_EQ(main->Timer_Update.Interval(), kFirstCheck);
    EXPECT_FALSE(plat::ownVisible(main->LL_Update));

    // One timer tick and its expected outcome. Rows with and without a link alternate, so a row
    // without one also proves that the link left by the previous row is hidden again. The running
    // program is 1.003, so 1.004 and 2.000 count as newer.
    struct Tick {
        const char* name;
        QByteArray answer;  // empty: the server never answers
        bool link;
    } ticks[] = {
        {"newer version", LoopbackHttpServer::reply(200, "VER. 1.004"), true},
        {"same version", LoopbackHttpServer::reply(200, "VER. 1.003"), false},
        {"newer again", LoopbackHttpServer::reply(200, "VER. 2.000"), true},
        {"server error", LoopbackHttpServer::reply(500, "VER. 2.000"), false},
        {"newer again", LoopbackHttpServer::reply(200, "VER. 2.000"), true},
        {"server silent", QByteArray(), false},
    };
    int requests = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.name);
        const bool silent = t.answer.isEmpty();
        if (silent)
            server.silent();
        else
            server.answer(t.answer);
        FSoftOptions->Http_Timeout_Ms = silent ? kSilentTimeoutMs : kAnsweredTimeoutMs;
        // A new clock for each tick keeps the time spent in one row out of the next.
        testing_support::SteppingClock clock{kClockStepMs};
        FSoftOptions->Http_Clock = silent ? &clock : nullptr;
        // Taken before firing, so the check after the tick can tell a restarted countdown from one
        // that merely kept running.
        const int starts = main->Timer_Update.Starts();
        ASSERT_TRUE(main->Timer_Update.Fire());
        // The clock is local to this loop pass, so the dialog must let go of its pointer before
        // the pass ends.
        FSoftOptions->Http_Clock = nullptr;
        // A silent server holds the tick until the check's own time-out, which ends it.
        if (silent) {
            // The clock moves in whole steps, so the end may overshoot: anything from 10000 to
            // 12000 ms is accepted.
            EXPECT_GE(clock.now, kSilentTimeoutMs);
            EXPECT_LE(clock.now, kSilentTimeoutMs + 2 * kClockStepMs);
        }
        // One tick makes exactly one request, with no retry after an error; the silent row counts
        // too, because its request still arrives.
        EXPECT_EQ(int(server.requests().size()), ++requests);
        EXPECT_EQ(plat::ownVisible(main->LL_Update), t.link);
        if (t.link) {
            EXPECT_EQ(main->LL_Update->text(), updateLink());
            EXPECT_LE(main->LL_Update->geometry().right(), main->ClientWidth()) << "the whole link shows";
        }
        EXPECT_TRUE(main->Timer_Update.Running());
        // The long interval applies after a failed or unanswered check as well as after a good
        // one.
        EXPECT_EQ(main->Timer_Update.Interval(), kLaterChecks);
        EXPECT_EQ(main->Timer_Update.Starts(), starts + 1) << "the next count starts when the check has ended";
    }
}

TEST_F(Options, OkSwitchesTheTimerWithoutTouchingItsInterval) {
    start(settings(false, false));
    EXPECT_FALSE(main->Timer_Update.Running());

    // The rows build on one another, as the same windows stay in use. The timer runs only when
    // both switches were accepted with OK: cancelling with both on leaves it stopped, and dropping
    // internet stops it although update stays on.
    struct Step {
        const char* name;
        bool internet, update, ok;
        bool active;
        int interval;
    } steps[] = {
        {"cancel with both on", true, true, false, false, kFirstCheck},
        {"only internet", true, false, true, false, kFirstCheck},
        {"both on: first check after a minute", true, true, true, true, kFirstCheck},
        {"update without internet stops it", false, true, true, false, kFirstCheck},
        {"both on again", true, true, true, true, kFirstCheck},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        options(s.internet, s.update, s.ok);
        EXPECT_EQ(main->Timer_Update.Running(), s.active);
        EXPECT_EQ(main->Timer_Update.Interval(), s.interval);
    }

    // After a check the timer keeps its two-hour interval through OK, and a running countdown is
    // not started again; switched off and on, it counts anew.
    server.answer(LoopbackHttpServer::reply(200, "VER. 1.003"));
    // The first check moves the interval from one minute to two hours, the state the remaining
    // steps start from.
    ASSERT_TRUE(main->Timer_Update.Fire());
    ASSERT_EQ(main->Timer_Update.Interval(), kLaterChecks);
    // OK with unchanged switches must leave this count alone; switching off and on again adds
    // exactly one.
    const int starts = main->Timer_Update.Starts();
    options(true, true, true);
    EXPECT_TRUE(main->Timer_Update.Running());
    EXPECT_EQ(main->Timer_Update.Interval(), kLaterChecks);
    EXPECT_EQ(main->Timer_Update.Starts(), starts) << "the running countdown went on";
    options(false, false, true);
    options(true, true, true);
    EXPECT_EQ(main->Timer_Update.Interval(), kLaterChecks);
    EXPECT_EQ(main->Timer_Update.Starts(), starts + 1);
}

TEST_F(Options, OkSavesTheSettingsAndCancelDoesNot) {
    start();
    // Both boxes are ticked but cancelled, so neither the file nor the setting in memory may
    // change.
    options(true, true, false);
    EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Velmarin.xml"))));
    EXPECT_EQ(g_EnableInternet, 0);

    whenModal([](QWidget*) {
        // The update box is deliberately left alone. The file below holds 0 for it, so the tick
        // cancelled earlier did not survive the reopening of the dialog.
        FSoftOptions->CB_En_Con->setChecked(true);
        FSoftOptions->CB_Soft_Set_Jump_Table->setChecked(true);
        FSoftOptions->Btn_OK->click();
    });
    main->Btn_Click(main->Btn_Opz);
    // The whole file is compared byte for byte, so element order and the defaults of untouched
    // settings count too; an empty project name is written as a self-closing element.
    EXPECT_EQ(readAll(app.file(QStringLiteral("Velmarin.xml"))),
              QByteArray("<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress>192.168.2.205"
                         "</ipaddress></lastipadd><lastlang><language>English</language></lastlang><lastinternet>"
                         "<enable_internet>1</enable_internet><enable_update>0</enable_update>"
                         "<enable_jump_field_tables>1</enable_jump_field_tables><Double_Click_Auto_Size>0"
                         "</Double_Click_Auto_Size></lastinternet></Conf_Settings>"));
}

// A settings file that cannot be written (here a folder stands in its place) is reported at the
// options' OK; the failure never leaves the button, and the timer still follows the options.
TEST_F(Options, OkThatCannotWriteTheSettingsSaysSoAndTheTimerStillFollows) {
    start();
    // A folder with the file's name makes the write fail.
    ASSERT_TRUE(plat::createDir(app.file(QStringLiteral("Velmarin.xml"))));
    rec.clear();
    bool threw = false;
    try {
        options(true, true, true);
    } catch (...) {
        threw = true;
    }
    EXPECT_FALSE(threw);
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors().front().contains(QStringLiteral("Velmarin.xml"))) << rec.errors().front().toStdString();
    // The choice takes effect in memory even though it could not be saved.
    EXPECT_EQ(g_EnableInternet, 1);
    EXPECT_TRUE(main->Timer_Update.Enabled());
}

TEST_F(Options, ALanguageChosenThenCancelledStaysOnScreenOnly) {
    start();
    writeAll(app.file(QStringLiteral("LANGUAGE/English.lng")), "");
    writeAll(app.file(QStringLiteral("LANGUAGE/Italiano.lng")),
             "STR0000 = Inizio\r\nSTR0015 = Nuova Configurazione\r\nSTR0100 = Nuovo progetto\r\nSTR0300 = Opzioni\r\n");
    // Queued before the dialog opens, because choosing a language asks for confirmation.
    rec.answers = {plat::Answer::Yes};
    whenModal([](QWidget*) {
        FSoftOptions->LangClick(2);
        EXPECT_EQ(FSoftOptions->windowTitle(), QStringLiteral("Opzioni"));
        FSoftOptions->Btn_Cancel->click();
    });
    main->Btn_Click(main->Btn_Opz);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Do you want to change the Language from English to Italiano?")});
    // After Cancel the windows still show the new language while g_LanguageName keeps the old one.
    // The about box is not among the relabelled windows, so its title stays as it was.
    EXPECT_EQ(main->L_Begin->text(), QStringLiteral("Inizio"));
    EXPECT_EQ(main->Btn_New->Caption(), QStringLiteral("Nuova Configurazione"));
    EXPECT_EQ(FNew_Project->windowTitle(), QStringLiteral("Nuovo progetto"));
    EXPECT_EQ(FAbout->windowTitle(), QStringLiteral("About..."));
    EXPECT_EQ(g_LanguageName, QStringLiteral("English"));
    // Closing the main window writes the settings, and it is the accepted language that is saved,
    // not the one on screen.
    main->close();
    EXPECT_TRUE(readAll(app.file(QStringLiteral("Velmarin.xml"))).contains("<language>English</language>"));
    // Stands for the end of the program: the windows are destroyed but the temporary folder stays,
    // so the next start reads the file just written. It also restores the server address, which is
    // why that is set again below.
    TearDown();

    // The next start shows the saved language.
    g_MakerWebServer = server.address();
    start();
    EXPECT_EQ(main->L_Begin->text(), QStringLiteral("Begin"));
}

TEST_F(Options, InformationShowsTheAboutBox) {
    start();
    QString shown;
    // Capturing by reference is sound here because the click below returns only after the about
    // box has closed.
    whenModal([&](QWidget* w) {
        ASSERT_EQ(w, FAbout);
        shown = FAbout->Label9->text() + u' ' + FAbout->Label10->text();
        FAbout->FadeButton1->click();
    });
    main->Btn_Click(main->Btn_Info);
    EXPECT_EQ(shown, QStringLiteral("KS73632 1.003"));
    EXPECT_TRUE(rec.shown.empty());
}

}  // namespace

namespace {

TEST_F(Options, ScreenshotWithTheUpdateLink) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // Skipped unless a target folder is given, so ordinary runs write no picture.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the window";
    start(settings(true, true));
    server.answer(LoopbackHttpServer::reply(200, "VER. 1.004"));
    main->Timer_Update.Fire();
    main->show();
    // Lets the pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/main_update_link.png")));
}

}  // namespace
