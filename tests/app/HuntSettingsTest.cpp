// The settings file is written at every close: a project name the file cannot hold must not keep
// it from being written (or must be refused before it becomes the current project).
#include "app/UVelmarineFirmWare.h"
#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USoftOptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <functional>

using testing_support::RecordingDialogs;
using testing_support::TempAppDir;

namespace {

void whenModal(std::function<void(QWidget*)> whileOpen) {
    QTimer::singleShot(0, [whileOpen] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr) << "no modal window opened";
        whileOpen(w);
    });
}

class HuntSettings : public ::testing::Test {
protected:
    TempAppDir app;
    RecordingDialogs rec;
    TFVelmarineFirmWare* main = nullptr;

    void start() {
        Create_Forms();
        main = FVelmarineFirmWare;
    }
    void TearDown() override { Destroy_Forms(); }
    QString project(const QString& name) const { return app.path() + QStringLiteral("/PROJECTS/") + name; }
};

// Names a folder can carry but XML 1.0 cannot: the two non-characters at the end of the basic plane.
const char16_t* const kUnholdableNames[] = {u"Plant\uFFFE", u"Plant\uFFFF 2"};

// A project made by New under such a name: either New refuses it, or the close still writes the
// settings with the name in them.
TEST_F(HuntSettings, ProjectNamedWithANonCharacterByNewStillLetsTheSettingsBeSaved) {
    for (const char16_t* raw : kUnholdableNames) {
        const QString name = QString::fromUtf16(raw);
        start();
        rec.clear();
        whenModal([&](QWidget* w) {
            auto* dlg = static_cast<TFNew_Project*>(w);
            dlg->E_New_Proj->setText(name);
            dlg->Btn_OK->click();
            if (dlg->isVisible()) dlg->Btn_Cancel->click();  // refused: a sound outcome
        });
        main->Btn_Click(main->Btn_New);
        const bool created = !g_ProjectPath.isEmpty();
        const QStringList newErrors = rec.errors();
        rec.clear();
        main->close();
        EXPECT_TRUE(rec.errors().isEmpty())
            << "closing after New \"" << name.toStdString() << "\" (created: " << created
            << ") showed: " << rec.errors().join(u'|').toStdString();
        const QString settings = app.file(QStringLiteral("Velmarin.xml"));
        EXPECT_TRUE(plat::fileExists(settings)) << "the settings file was not written at close";
        if (!created) EXPECT_FALSE(newErrors.isEmpty()) << "a refused name is told";
        Destroy_Forms();
        QFile::remove(settings);
    }
}

// The same name on a folder made outside the program and chosen in the open list.
TEST_F(HuntSettings, ProjectNamedWithANonCharacterByOpenStillLetsTheSettingsBeSaved) {
    const QString name = QString::fromUtf16(kUnholdableNames[0]);
    ASSERT_TRUE(QDir().mkpath(project(name)));
    start();
    whenModal([&](QWidget* w) {
        auto* dlg = static_cast<TFOpenConf*>(w);
        dlg->Btn_OK->click();
    });
    main->Btn_Click(main->Btn_Open);
    const bool opened = !g_ProjectPath.isEmpty();
    rec.clear();
    main->close();
    EXPECT_TRUE(rec.errors().isEmpty()) << "closing after Open (opened: " << opened
                                        << ") showed: " << rec.errors().join(u'|').toStdString();
    EXPECT_TRUE(plat::fileExists(app.file(QStringLiteral("Velmarin.xml"))))
        << "the settings file was not written at close";
}

// A language file whose name holds a control character (a file name may): chosen in the options,
// its name becomes the saved language. OK and the close must still write the settings.
TEST_F(HuntSettings, LanguageNamedWithAControlCharacterStillLetsTheSettingsBeSaved) {
    const QString language = QStringLiteral("Ital\u0001iano");
    start();
    testing_support::writeAll(g_LanguagePath + u'/' + language + QStringLiteral(".lng"),
                              QByteArray("STR0000 = Inizio\r\n"));
    rec.answers.push_back(plat::Answer::Yes);  // "change the language to ...?"
    whenModal([&](QWidget* w) {
        auto* dlg = static_cast<TFSoftOptions*>(w);
        dlg->LangClick(1);
        dlg->Btn_OK->click();
    });
    rec.clear();
    bool threw = false;
    try {
        main->Btn_Click(main->Btn_Opz);
    } catch (...) {
        threw = true;
    }
    EXPECT_FALSE(threw) << "the options' OK threw";
    EXPECT_TRUE(rec.errors().isEmpty()) << "the options' OK showed: " << rec.errors().join(u'|').toStdString();
    rec.clear();
    main->close();
    EXPECT_TRUE(rec.errors().isEmpty()) << "closing showed: " << rec.errors().join(u'|').toStdString();
    EXPECT_TRUE(plat::fileExists(app.file(QStringLiteral("Velmarin.xml"))))
        << "the settings file was not written";
}

}  // namespace
