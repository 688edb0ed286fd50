// Starting and ending a cell edit through the date picker and through each of the nine drop-down
// editors, on a grid of 1,000,001 rows, at row 10 and at row 1,000,000, beside a QTableView over a
// model of the same size opening and committing its QDateTimeEdit delegate, in the same run. One
// edit: F2 opens the editor on the current cell, Enter commits it and closes it, and the event loop
// takes its turn. An edit must cost
// the same wherever the cell is, so each row-1,000,000 figure should stay within 1.2x of its
// row-10 one.
#include "grid/ExGrid.h"
#include "platform/Timer.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 1'000'001;

struct Kind {
    const char* name;
    TEditorType type;
};
const Kind kKinds[] = {
    {"Date", edDateEdit},
    {"TrackBar", edTrackbarDropDown},
    {"Memo", edMemoDropDown},
    {"Calculator", edCalculatorDropDown},
    {"TimePicker", edTimePickerDropDown},
    {"Detail", edDetailDropDown},
    {"Grid", edGridDropDown},
    {"ExGrid", edExGridDropDown},
    {"Color", edColorPickerDropDown},
    {"Image", edImagePickerDropDown},
};

void sendKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Shown and made the active window, as the user's window is: editors take the focus only there.
void activate(QWidget* w) {
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    for (int i = 0; i < 20 && !w->isActiveWindow(); ++i) QCoreApplication::processEvents();
}

struct Ours {
    QWidget host;
    TExStringGrid* g;
    TEditorType kind = edDateEdit;
    Ours() {
        host.resize(640, 480);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 640, 480);
        g->SetColCount(3);
        g->SetRowCount(kRows);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = kind;
        };
        for (int r : {10, kRows - 1}) g->SetCells(1, r, QStringLiteral("05/03/2024"));
        activate(&host);
    }
};

// Made at first use and taken down before the application goes.
std::unique_ptr<Ours> gOurs;
Ours& ours() {
    if (!gOurs) gOurs = std::make_unique<Ours>();
    return *gOurs;
}

void BM_Edit_Ours(benchmark::State& state) {
    Ours& o = ours();
    activate(&o.host);
    const Kind& k = kKinds[state.range(0)];
    const int row = int(state.range(1));
    state.SetLabel(k.name);
    o.kind = k.type;
    TExStringGrid& g = *o.g;
    g.FocusCell(1, row);
    g.setFocus();
    QCoreApplication::processEvents();
    int opened = 0;
    for (auto _ : state) {
        sendKey(g.viewport(), Qt::Key_F2);
        QWidget* ed = g.EditCtrl();
        if (ed) ++opened;
        sendKey(ed ? ed : g.viewport(), Qt::Key_Return);
        // The event loop's turn after the edit: the done notice, the repaint, the closed editor.
        QCoreApplication::processEvents();
        if (g.Row() != row || g.Col() != 1) {
            state.PauseTiming();
            g.FocusCell(1, row);
            state.ResumeTiming();
        }
    }
    QCoreApplication::processEvents();
    state.counters["opened"] = benchmark::Counter(opened, benchmark::Counter::kAvgIterations);
}

// The peer: a table model of date-times that the view edits through its default delegate.
class DateModel : public QAbstractTableModel {
public:
    std::vector<QDateTime> values = std::vector<QDateTime>(kRows, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        return values[size_t(i.row())];
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::EditRole) return false;
        values[size_t(i.row())] = v.toDateTime();
        emit dataChanged(i, i);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        return QAbstractTableModel::flags(i) | Qt::ItemIsEditable;
    }
};

struct Peer {
    DateModel model;
    QTableView view;
    Peer() {
        view.setModel(&model);
        view.verticalHeader()->setDefaultSectionSize(24);
        view.resize(640, 480);
        view.setEditTriggers(QAbstractItemView::EditKeyPressed);
        activate(&view);
    }
};

std::unique_ptr<Peer> gPeer;
Peer& peer() {
    if (!gPeer) gPeer = std::make_unique<Peer>();
    return *gPeer;
}

void BM_Edit_QTableView(benchmark::State& state) {
    Peer& p = peer();
    activate(&p.view);
    const int row = int(state.range(1));
    state.SetLabel("QDateTimeEdit");
    const QModelIndex at = p.model.index(row, 1);
    p.view.setCurrentIndex(at);
    p.view.scrollTo(at);
    p.view.setFocus();
    QCoreApplication::processEvents();
    int opened = 0;
    for (auto _ : state) {
        sendKey(p.view.viewport(), Qt::Key_F2);
        QWidget* ed = QApplication::focusWidget();
        if (ed && ed != p.view.viewport() && ed != &p.view) ++opened;
        sendKey(ed ? ed : p.view.viewport(), Qt::Key_Return);
        // The event loop's turn after the edit: the repaint and the closed editor going.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    state.counters["opened"] = benchmark::Counter(opened, benchmark::Counter::kAvgIterations);
}

void kindsAndRows(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < int(std::size(kKinds)); ++k)
        for (int row : {10, kRows - 1}) b->Args({k, row});
}

BENCHMARK(BM_Edit_Ours)->Apply(kindsAndRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Edit_QTableView)->Args({0, 10})->Args({0, kRows - 1})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    plat::TTimer::SetManual(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gOurs.reset();
    gPeer.reset();
    return 0;
}
