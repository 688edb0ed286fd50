// Fitting a push button's caption into its face, as every paint of the button does: captions of
// 100, 1,000 and 4,000 characters into 100 pixels, by halving the cut (the program's road) beside
// chopping one character at a time and measuring the whole rest again (the road it replaced), in
// the same run. Second argument: 1 with the canvas's kept text widths as the program runs, 0 with
// every text measured afresh.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QString>

#include "controls/FadeButtons.h"
#include "platform/Canvas.h"
#include "platform/TextShapeCache.h"

namespace {

constexpr int kRoom = 100;

QString caption(int length) {
    const QString words = QStringLiteral("Configuration of the gateway's topics ");
    QString text;
    while (text.size() < length) text += words;
    text.truncate(length);
    return text;
}

QString chopped(const plat::TCanvas& canvas, QString caption, int room) {
    while (!caption.isEmpty() && canvas.TextWidth(caption) > room) caption.chop(1);
    return caption;
}

template <typename Fit>
void fitting(benchmark::State& state, Fit fit) {
    const bool kept = state.range(1) != 0;
    plat::SetTextShapeCacheEnabled(kept);
    QImage probe(10, 10, QImage::Format_ARGB32_Premultiplied);
    plat::TCanvas canvas(&probe);
    canvas.Font().Assign(plat::TFont());
    const QString text = caption(static_cast<int>(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QString cut = fit(canvas, text, kRoom);
        shown = cut.size();
        benchmark::DoNotOptimize(cut.constData());
    }
    canvas.Release();
    plat::SetTextShapeCacheEnabled(true);
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_FitByHalving(benchmark::State& state) {
    fitting(state, FitFadeCaption);
}
void BM_FitByChopping(benchmark::State& state) {
    fitting(state, chopped);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int kept : {1, 0})
        for (int n : {100, 1000, 4000}) b->Args({n, kept});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FitByHalving)->Apply(sizes);
BENCHMARK(BM_FitByChopping)->Apply(sizes);

}  // namespace
