// The MQTT topic window with one publication whose Topic is long, beside the same window with an
// empty Topic (the peer), in one run:
// - the window opened from its file and painted, as the user opens it (topics up to what MQTT
//   allows; a longer one is refused at reading, which is measured too);
// - its publication grid painted with the long Topic in a cell, as a paste leaves it, up to
//   1,000,000 characters.
// Either must cost what the window shows, whatever a cell holds.
#include "gateway/UMQTT_Set_Topic.h"
#include "grid/ExCGrid.h"
#include "bench/support/GatewayProject.h"
#include "shell/UComon.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <memory>

namespace {

using Project = benchgw::Project<TFMQTT_Set_Topic>;
Project& project() { return benchgw::project<TFMQTT_Set_Topic>(); }

// A topic of `n` characters: levels of eight letters.
QString topicOf(int n) {
    QString t;
    t.reserve(n);
    for (int i = 0; i < n; ++i) t += (i % 9 == 8) ? QChar(u'/') : QChar(u'a' + i % 26);
    return t;
}

QByteArray fileWith(const QString& topic) {
    return QByteArray("<MQTT_Set_Topic><MQTT_Publish><row Topic=\"") + topic.toUtf8() +
           "\" Retained=\"N\" QoS=\"0\" DataType=\"Int\" Dimension=\"2\" Position=\"0\" IPAddress=\"\" "
           "FormatHex=\"N\" InputTemplate=\"\" Template=\"$VALUE$\" OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"N\" "
           "Time=\"\" Mnemonic=\"m\"/></MQTT_Publish><MQTT_Subscribe/><MQTT_Options><Option_Allow_CR_LF>N"
           "</Option_Allow_CR_LF></MQTT_Options></MQTT_Set_Topic><!--SW_VERSION = 1.003-->";
}

void paintNow(QWidget& w) {
    w.repaint();
    QApplication::processEvents();
}

// The window opened from its file, painted whole. Topics above MQTT's bound are refused at reading:
// the window opens without them.
void BM_OpenWindow(benchmark::State& state) {
    Project& p = project();
    const int n = int(state.range(0));
    QFile f(g_MQTTSetTopicFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(fileWith(topicOf(n))) < 0) std::abort();
    f.close();
    for (auto _ : state) {
        p.window->hide();
        p.window->show();
        paintNow(*p.window);
    }
    const bool shown = p.window->CG_Pub->Cells(1, 1).size() == n;
    p.window->hide();
    state.counters["topic_shown"] = shown ? 1 : 0;
}
BENCHMARK(BM_OpenWindow)->Arg(0)->Arg(1'000)->Arg(10'000)->Arg(60'000)->Arg(100'000)->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The window's publication grid painted with the long Topic in its first row, as a paste leaves it.
void BM_PaintTopicGrid(benchmark::State& state) {
    Project& p = project();
    QFile::remove(g_MQTTSetTopicFile);
    p.window->show();
    TExColumnGrid& g = *p.window->CG_Pub;
    g.SetCells(1, 1, topicOf(int(state.range(0))));
    paintNow(*p.window);
    for (auto _ : state) paintNow(*g.viewport());
    g.SetCells(1, 1, QString());
    p.window->hide();
}
BENCHMARK(BM_PaintTopicGrid)->Arg(0)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
