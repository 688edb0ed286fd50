// "Set Communication" opened from a "ParGen.xml" whose Server URL holds 5 MB of text, and 5 MB
// pasted into that field, each beside the same step with an empty URL (the peer) in one run. The
// window must cost what its edits show.
#include "gateway/ParGenFile.h"
#include "gateway/UParGen.h"
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

namespace {

class SilentDialogs : public plat::UserDialogs {
public:
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    plat::Answer questionYesNo(const QString&) override { return plat::Answer::No; }
    plat::Answer questionYesNoCancel(const QString&) override { return plat::Answer::Cancel; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
};

struct Project {
    QTemporaryDir dir;
    SilentDialogs dialogs;
    std::unique_ptr<TFParGen> window;
    Project() {
        plat::setDialogs(&dialogs);
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        Set_App_Folders(dir.path());
        g_ProjectName = QStringLiteral("P");
        g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/P");
        QDir().mkpath(g_ProjectPath);
        Set_Files();
        window = std::make_unique<TFParGen>();
    }
};

// Made once and gone with the application, before the widgets' own ends.
Project& project() {
    static Project* p = [] {
        auto* made = new Project;
        qAddPostRoutine([] { delete p; });
        return made;
    }();
    return *p;
}

constexpr int kLong = 5 * 1024 * 1024;

// The window shown from the file and painted, the MQTT panel's edits among what is painted.
void BM_OpenWithServerURL(benchmark::State& state) {
    Project& p = project();
    pargen::Values v = pargen::fileMissingDefaults();
    v[u"MQTT_Server_URL"] = QString(int(state.range(0)), u'u');
    pargen::writeFile(g_ParGenFile, v);
    for (auto _ : state) {
        p.window->hide();
        p.window->show();
        p.window->repaint();
        QApplication::processEvents();
    }
    p.window->hide();
}
BENCHMARK(BM_OpenWithServerURL)->Arg(0)->Arg(kLong)->Unit(benchmark::kMillisecond);

// A paste into the Server URL field with the clipboard holding the text.
void BM_PasteIntoServerURL(benchmark::State& state) {
    Project& p = project();
    QFile::remove(g_ParGenFile);
    p.window->show();
    QLineEdit* server = p.window->Edit(QStringLiteral("E_MQTT_Server"));
    QApplication::clipboard()->setText(QString(int(state.range(0)), u'u'));
    for (auto _ : state) {
        server->clear();
        server->paste();
        server->repaint();
        QApplication::processEvents();
    }
    p.window->hide();
}
BENCHMARK(BM_PasteIntoServerURL)->Arg(1)->Arg(kLong)->Unit(benchmark::kMillisecond);

}  // namespace
