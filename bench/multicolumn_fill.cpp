// Filling the multi-column drop-down's pop-up grid with 10,000 rows of 3 columns and painting it
// once (one opening), beside a QTableWidget filled with the same texts and painted once, in the
// same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <QWidget>

#include "dropdowns/ExMultiColumnDropDown.h"

namespace {

constexpr int kRows = 10000, kCols = 3;

QString text(int r, int c) {
    return QStringLiteral("Item %1 col %2").arg(r).arg(c);
}

// The 10,000 items are added once, before the timed loop, so an iteration covers opening the
// pop-up, rendering it and closing it again.
void BM_MultiColumnOpen(benchmark::State& state) {
    QWidget window;
    window.resize(400, 100);
    auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<dropdowns::TExMultiColumnDropDown>(&window);
    for (int c = 0; c < kCols; ++c) edit->Columns().Add().Width = 100;
    for (int r = 0; r < kRows; ++r) {
        QStringList t;
        for (int c = 0; c < kCols; ++c) t << text(r, c);
        edit->Items().Add().SetText(t);
    }
    edit->EndUpdate();
    window.show();
    for (auto _ : state) {
        edit->ShowDropDown();
        // The grid must hold one row more than the items, 10,001 for 10,000, or the figure would
        // describe a wrong opening. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!edit->DroppedDown() || edit->Grid()->RowCount() != kRows + 1) {
            state.SkipWithError("the pop-up did not open with its rows");
            break;
        }
        // grab renders the widget into a pixmap at once, so painting falls inside the measured
        // time without waiting for the event loop.
        QImage shot = edit->DropDownForm()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        // Closing here lets the next iteration start from a closed pop-up and open it anew.
        edit->HideDropDown(false);
    }
    delete edit;
}

void BM_QTableWidgetPeer(benchmark::State& state) {
    QWidget window;
    window.resize(400, 100);
    window.show();
    for (auto _ : state) {
        // The table lives inside the loop, so creating it, its 30,000 items and their destruction
        // are all timed; setItem hands each item to the table, which deletes it.
        QTableWidget table(kRows, kCols, &window);
        // These flags turn the child into a window of its own, while the parent still owns it.
        table.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        table.resize(302, 181);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) table.setItem(r, c, new QTableWidgetItem(text(r, c)));
        table.show();
        QImage shot = table.grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}

BENCHMARK(BM_MultiColumnOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableWidgetPeer)->Unit(benchmark::kMillisecond);

}  // namespace
