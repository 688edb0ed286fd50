// The values the filter drop-down of a column offers (sorted, one entry for texts equal but for
// case) gathered from 100,000 and 1,000,000 rows, at n and 10n, beside a std::set with the same
// case-blind order filled from the same texts and copied out as a list, in the same run. Every
// tenth row repeats an earlier text in upper case, so the duplicates are dropped on both sides.
#include "grid/ExGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>
#include <set>
#include <vector>

namespace {

const std::vector<QString>& texts(int rows) {
    static std::vector<QString> v;
    if (int(v.size()) != rows) {
        v.clear();
        v.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            v.push_back(r % 10 == 9 ? QStringLiteral("VALVE %1").arg((r * 7919LL) % (r + 1))
                                    : QStringLiteral("valve %1").arg((r * 7919LL) % 1000003));
    }
    return v;
}

void BM_ColumnFilterValues_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::vector<QString>& t = texts(rows);
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(rows + 1);
    g.SetFilterDropDownAuto(true);
    for (int r = 0; r < rows; ++r) g.SetCells(1, r + 1, t[size_t(r)]);
    int entries = 0;
    for (auto _ : state) {
        bool any = false;
        if (!g.GetColumnFilter(1, any)) state.SkipWithError("the grid went");
        entries = int(g.FilterList().size());
    }
    state.counters["entries"] = entries;
}

void BM_ColumnFilterValues_StdSet(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::vector<QString>& t = texts(rows);
    const auto less = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    int entries = 0;
    for (auto _ : state) {
        std::set<QString, decltype(less)> set(less);
        for (const QString& s : t) set.insert(s.trimmed());
        QStringList out;
        out.reserve(qsizetype(set.size()) + 1);
        out << QStringLiteral("(All)");
        for (const QString& s : set) out << s;
        entries = int(out.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["entries"] = entries;
}

BENCHMARK(BM_ColumnFilterValues_Ours)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColumnFilterValues_StdSet)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
