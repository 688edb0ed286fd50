// "Set Communication" opened from a "ParGen.xml" whose Server URL holds 5 MB of text, and 5 MB
// pasted into that field, each beside the same step with an empty URL (the peer) in one run. The
// window must cost what its edits show.
#include "gateway/ParGenFile.h"
#include "gateway/UParGen.h"
#include "bench/support/GatewayProject.h"
#include "shell/UComon.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <memory>

namespace {

using Project = benchgw::Project<TFParGen>;
Project& project() { return benchgw::project<TFParGen>(); }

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
