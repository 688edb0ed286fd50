// Resetting the radio buttons of a text (what a click on a radio cell does first) at 500 and 5,000
// radios, beside its floor in the same run: one SetControlValue of the last radio, a single scan of
// the same text. Linear work keeps the ratio to the floor the same at both sizes.
#include "controls/ExHTMLUtil.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <map>

namespace {

const QString& radioText(int Radios) {
    static std::map<int, QString> cache;
    QString& t = cache[Radios];
    if (t.isEmpty())
        for (int i = 0; i < Radios; ++i)
            t += QStringLiteral("Option %1 <CONTROL TYPE=\"RADIO\" ID=\"r%1\" VALUE=\"%2\" WIDTH=\"15\"><BR>")
                     .arg(i)
                     .arg(i % 7 == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    return t;
}

void BM_Floor_SetLastRadio(benchmark::State& s) {
    const int radios = int(s.range(0));
    const QString& text = radioText(radios);
    const QString last = QStringLiteral("r%1").arg(radios - 1);
    for (auto _ : s) {
        QString t = text;
        if (!SetControlValue(t, last, QStringLiteral("TRUE"))) s.SkipWithError("radio not found");
        benchmark::DoNotOptimize(t.constData());
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * radios);
}

void BM_ResetRadioControls(benchmark::State& s) {
    const int radios = int(s.range(0));
    const QString& text = radioText(radios);
    QString reset;
    for (auto _ : s) {
        ResetRadioControls(text, reset);
        benchmark::DoNotOptimize(reset.constData());
    }
    if (reset.count(QStringLiteral("VALUE=\"FALSE\"")) != radios) s.SkipWithError("a radio was not reset");
    s.SetItemsProcessed(int64_t(s.iterations()) * radios);
}

BENCHMARK(BM_Floor_SetLastRadio)->Arg(500)->Arg(5'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetRadioControls)->Arg(500)->Arg(5'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
