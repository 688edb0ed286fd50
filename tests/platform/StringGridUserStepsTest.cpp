// The platform string grid in a user's steps: handlers that free the window in the middle of a step,
// an edit whose record moves when a fixed row above it goes, row heights at their bound, Page Down
// whose scroll takes rows away, and a random run of structure changes against a plain model.
#include "platform/StringGrid.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/DeathTestStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

using namespace plat;

namespace {

class ProbeGrid : public TStringGrid {
public:
    using TStringGrid::ScrollTimer;
};

// A window holding a shown, focused grid with editing, as a table dialog has it.
struct Window {
    QWidget* window = new QWidget;
    ProbeGrid* g = new ProbeGrid;
    Window(int rows, int cols) {
        g->setParent(window);
        g->SetBorderStyle(bsNone);
        g->SetScrollBars(ssNone);
        g->SetRowCount(rows);
        g->SetColCount(cols);
        g->SetOptions(g->Options().include(goEditing).include(goColMoving));
        g->resize(400, 25 * 8 + 3);
        window->show();
        (void)testing_support::waitForWindowActive(window);
        g->setFocus();
    }
    QPoint centre(int c, int r) const {
        const TRect rc = g->CellRect(c, r);
        return {rc.Left + rc.Width() / 2, rc.Top + rc.Height() / 2};
    }
};

// A handler that closes the table's window frees the grid in the middle of the step that called it.
// On each road below the step ends there and touches nothing of the freed grid (the sanitizer would
// stop the program: "heap-use-after-free"). Each runs in a process of its own, so a failure is one
// road's.
TEST(GridWindowFreedByAHandler, TheUsersStepEndsOnEveryRoad) {
    testing_support::forkDeathTestsWhenAlone();
    struct Road {
        const char* name;
        std::function<void(Window&, QPointer<QWidget>)> run;
    };
    const auto typeInto = [](Window& w, int c, int r, const char* text) {
        w.g->FocusCell(c, r, true);
        w.g->ShowEditor();
        for (const char* p = text; *p; ++p) QTest::keyClick(QApplication::focusWidget(), *p);
    };
    const std::vector<Road> roads = {
        {"two wheel notches in one event, the row change's handler closes the window",
         [](Window& w, QPointer<QWidget> win) {
             w.g->SetRowCount(40);
             w.g->OnSelectCell = [win](QObject*, int, int, bool&) { delete win.data(); };
             QWheelEvent down(QPointF(10, 40), w.g->mapToGlobal(QPointF(10, 40)), QPoint(), QPoint(0, -240),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w.g->viewport(), &down);
         }},
        {"Down typed in an edit, the write's handler closes the window",
         [typeInto](Window& w, QPointer<QWidget> win) {
             typeInto(w, 1, 1, "ab");
             w.g->OnSetEditText = [win](QObject*, int, int, const QString&) { delete win.data(); };
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
         }},
        {"a click on another cell during an edit, the write's handler closes the window",
         [typeInto](Window& w, QPointer<QWidget> win) {
             typeInto(w, 1, 1, "ab");
             w.g->OnSetEditText = [win](QObject*, int, int, const QString&) { delete win.data(); };
             // The press frees the window; the release goes to no freed widget (the harness's own).
             const QPointer<QWidget> viewport = w.g->viewport();
             const QPoint at = w.centre(2, 3);
             QTest::mousePress(viewport, Qt::LeftButton, {}, at);
             if (viewport) QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
         }},
        {"a click on another control of the window during an edit, the write's handler closes the window",
         [typeInto](Window& w, QPointer<QWidget> win) {
             const QPointer<QLineEdit> other = new QLineEdit(w.window);
             other->setGeometry(0, w.g->height() + 4, 80, 20);
             other->show();
             typeInto(w, 1, 1, "ab");
             w.g->OnSetEditText = [win](QObject*, int, int, const QString&) { delete win.data(); };
             // The press moves the focus out of the edit; the release goes only where a widget stayed.
             QTest::mousePress(other, Qt::LeftButton, {}, QPoint(5, 5));
             if (other) QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"Enter typed in an edit, the write's handler closes the window",
         [typeInto](Window& w, QPointer<QWidget> win) {
             typeInto(w, 1, 1, "ab");
             w.g->OnSetEditText = [win](QObject*, int, int, const QString&) { delete win.data(); };
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
        {"F2 opens an edit, the handler that loads its text closes the window",
         [](Window& w, QPointer<QWidget> win) {
             w.g->FocusCell(1, 1, true);
             w.g->OnGetEditText = [win](QObject*, int, int, QString&) { delete win.data(); };
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
         }},
        {"a character typed on a cell opens an edit, the handler that loads its text closes the window",
         [](Window& w, QPointer<QWidget> win) {
             w.g->FocusCell(1, 1, true);
             w.g->OnGetEditText = [win](QObject*, int, int, QString&) { delete win.data(); };
             QTest::keyClick(QApplication::focusWidget(), 'q');
         }},
        {"a character typed into an open edit, the key-press handler closes the window",
         [typeInto](Window& w, QPointer<QWidget> win) {
             typeInto(w, 1, 1, "ab");
             w.g->OnKeyPress = [win](QObject*, QChar&) { delete win.data(); };
             QTest::keyClick(QApplication::focusWidget(), 'c');
         }},
        {"a column dragged by its header, the move's handler closes the window",
         [](Window& w, QPointer<QWidget> win) {
             w.g->OnColumnMoved = [win](QObject*, int, int) { delete win.data(); };
             const QPoint from = w.centre(1, 0), to = w.centre(3, 0);
             QTest::mousePress(w.g->viewport(), Qt::LeftButton, {}, from);
             QMouseEvent move(QEvent::MouseMove, to, w.g->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QApplication::sendEvent(w.g->viewport(), &move);
             QTest::mouseRelease(w.g->viewport(), Qt::LeftButton, {}, to);
         }},
        {"the drag-scroll timer's tick, the scroll's handler closes the window",
         [](Window& w, QPointer<QWidget> win) {
             w.g->SetRowCount(40);
             QTest::mousePress(w.g->viewport(), Qt::LeftButton, {}, w.centre(1, 2));
             const QPoint below(w.centre(1, 2).x(), w.g->viewport()->height() + 20);
             QMouseEvent move(QEvent::MouseMove, below, w.g->viewport()->mapToGlobal(below), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.g->viewport(), &move);
             w.g->OnTopLeftChanged = [win](QObject*) { delete win.data(); };
             // One tick of the timer, as the event loop would run it.
             if (!w.g->ScrollTimer().Fire()) _exit(4);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        EXPECT_EXIT(
            {
                Window w(8, 5);
                QPointer<QWidget> win(w.window);
                road.run(w, win);
                QApplication::processEvents();
                std::fflush(nullptr);
                _exit(win.isNull() ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << road.name;
    }
}

// An edit open on the first row below the header (or the first column beside it) goes on with its
// record when a fixed row (column) before it is deleted, as it does for any other row that goes: its
// text lands in its own record, never in the one that moved up into its place.
TEST(GridEditAcrossStructureChanges, AnEditFollowsItsRecordWhenAFixedRowOrColumnBeforeItGoes) {
    const struct {
        const char* name;
        bool column;
    } cases[] = {{"the header row goes", false}, {"the fixed column goes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(6, 5);
        ProbeGrid* g = w.g;
        // Column 0 holds each record's key, row 0 each column's name.
        for (int r = 0; r < g->RowCount(); ++r) g->SetCells(0, r, QStringLiteral("k%1").arg(r));
        for (int col = 0; col < g->ColCount(); ++col) g->SetCells(col, 0, QStringLiteral("c%1").arg(col));
        g->FocusCell(1, 1, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
        if (c.column)
            g->DeleteColumn(0);
        else
            g->DeleteRow(0);
        g->HideEditor();
        // The record k1 and the column c1, wherever they now stand.
        int row = -1, col = -1;
        const int keyCol = c.column ? -1 : 0, nameRow = c.column ? 0 : -1;
        if (!c.column) {
            for (int r = 0; r < g->RowCount(); ++r)
                if (g->Cells(keyCol, r) == QStringLiteral("k1")) row = r;
            col = 1;
        } else {
            for (int cc = 0; cc < g->ColCount(); ++cc)
                if (g->Cells(cc, nameRow) == QStringLiteral("c1")) col = cc;
            row = 1;
        }
        ASSERT_GE(row, 0);
        ASSERT_GE(col, 0);
        EXPECT_EQ(g->Cells(col, row).toStdString(), "xy") << "the text went to a cell of another record";
        delete w.window;
    }
}

// An edit further down goes on with its record when a fixed row (column) before it goes: it stays
// open, and what is typed next lands in its own record.
TEST(GridEditAcrossStructureChanges, AnEditBelowTheFirstScrollingRowStaysOpenWithItsRecord) {
    for (const bool column : {false, true}) {
        SCOPED_TRACE(column ? "the fixed column goes" : "the header row goes");
        Window w(6, 5);
        ProbeGrid* g = w.g;
        for (int r = 0; r < g->RowCount(); ++r) g->SetCells(0, r, QStringLiteral("k%1").arg(r));
        for (int col = 0; col < g->ColCount(); ++col) g->SetCells(col, 0, QStringLiteral("c%1").arg(col));
        g->FocusCell(2, 2, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
        if (column)
            g->DeleteColumn(0);
        else
            g->DeleteRow(0);
        EXPECT_TRUE(g->EditorMode()) << "the edit ended though its record stayed";
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("z"));
        g->HideEditor();
        const int row = column ? 2 : 1, col = column ? 1 : 2;
        EXPECT_EQ(g->Cells(col, row).toStdString(), "xyz") << "the text went to a cell of another record";
        if (!column) EXPECT_EQ(g->Cells(0, row), QStringLiteral("k2"));
        if (column) EXPECT_EQ(g->Cells(col, 0), QStringLiteral("c2"));
        delete w.window;
    }
}

// A random run of the grid's structure changes against a plain model of rows of cells: every change
// moves whole records (a row's texts) and columns, and a followed row (TrackRow) goes with its
// record. Fixed seed, printed.
TEST(GridStructureChanges, RandomChangesKeepEveryRecordAndTheFollowedRow) {
    const unsigned seed = 20261213;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    TStringGrid g;
    g.resize(300, 200);
    std::vector<std::vector<QString>> model;  // model[row][col]
    int cols = 4, serial = 0;
    g.SetColCount(cols);
    g.SetRowCount(6);
    model.assign(6, std::vector<QString>(size_t(cols)));
    auto fresh = [&] { return QStringLiteral("t%1").arg(++serial); };
    int tracked = 3;  // the row the model follows; -1 when gone
    g.TrackRow(tracked);
    for (int step = 0; step < 3000; ++step) {
        const int rows = int(model.size());
        const int op = pick(9);
        std::string what;
        switch (op) {
            case 0: {  // write a cell
                const int r = pick(rows), c = pick(cols);
                const QString t = fresh();
                g.SetCells(c, r, t);
                model[size_t(r)][size_t(c)] = t;
                what = "SetCells";
                break;
            }
            case 1: {  // move a row
                const int from = pick(rows), to = pick(rows);
                g.MoveRow(from, to);
                auto rec = model[size_t(from)];
                model.erase(model.begin() + from);
                model.insert(model.begin() + to, rec);
                if (tracked == from) tracked = to;
                else if (from < to && tracked > from && tracked <= to) --tracked;
                else if (from > to && tracked >= to && tracked < from) ++tracked;
                what = "MoveRow";
                break;
            }
            case 2: {  // delete a row (at least two stay)
                if (rows <= 2) continue;
                const int r = pick(rows);
                g.DeleteRow(r);
                model.erase(model.begin() + r);
                if (tracked == r) tracked = -1;
                else if (tracked > r) --tracked;
                what = "DeleteRow";
                break;
            }
            case 3: {  // take a block of rows out and put it back elsewhere
                if (rows <= 2) continue;
                const int count = 1 + pick(std::min(3, rows - 1));
                const int from = pick(rows - count + 1);
                std::vector<int> heights;
                auto recs = g.TakeRowRecords(from, count, heights);
                const int to = pick(rows - count + 1);
                g.InsertRowRecords(to, std::move(recs), heights);
                std::vector<std::vector<QString>> block(model.begin() + from, model.begin() + from + count);
                model.erase(model.begin() + from, model.begin() + from + count);
                model.insert(model.begin() + to, block.begin(), block.end());
                if (tracked >= from && tracked < from + count) {
                    tracked = -1;  // a taken row is no row while it is out
                } else {
                    if (tracked >= from + count) tracked -= count;
                    if (tracked >= to) tracked += count;
                }
                what = "Take+InsertRowRecords";
                break;
            }
            case 4: {  // sort a block
                const int count = 1 + pick(std::min(5, rows));
                const int from = pick(rows - count + 1);
                std::vector<size_t> order(static_cast<size_t>(count));
                for (size_t k = 0; k < order.size(); ++k) order[k] = k;
                std::shuffle(order.begin(), order.end(), rng);
                ASSERT_TRUE(g.PermuteRows(from, order));
                std::vector<std::vector<QString>> old(model.begin() + from, model.begin() + from + count);
                for (int k = 0; k < count; ++k) model[size_t(from + k)] = old[order[size_t(k)]];
                if (tracked >= from && tracked < from + count)
                    for (int k = 0; k < count; ++k)
                        if (int(order[size_t(k)]) == tracked - from) {
                            tracked = from + k;
                            break;
                        }
                what = "PermuteRows";
                break;
            }
            case 5: {  // swap two records
                const int a = pick(rows), b = pick(rows);
                g.SwapRowRecords(a, b);
                std::swap(model[size_t(a)], model[size_t(b)]);
                if (tracked == a) tracked = b;
                else if (tracked == b) tracked = a;
                what = "SwapRowRecords";
                break;
            }
            case 6: {  // change the row count
                const int n = 2 + pick(10);
                g.SetRowCount(n);
                model.resize(size_t(n), std::vector<QString>(size_t(cols)));
                if (tracked >= n) tracked = -1;
                what = "SetRowCount";
                break;
            }
            case 7: {  // move or delete a column
                if (pick(2) == 0 || cols <= 2) {
                    const int from = pick(cols), to = pick(cols);
                    g.MoveColumn(from, to);
                    for (auto& row : model) {
                        const QString t = row[size_t(from)];
                        row.erase(row.begin() + from);
                        row.insert(row.begin() + to, t);
                    }
                    what = "MoveColumn";
                } else {
                    const int c = pick(cols);
                    g.DeleteColumn(c);
                    for (auto& row : model) row.erase(row.begin() + c);
                    --cols;
                    what = "DeleteColumn";
                }
                break;
            }
            case 8: {  // more columns, or follow another row
                if (pick(2) == 0 && cols < 8) {
                    ++cols;
                    g.SetColCount(cols);
                    for (auto& row : model) row.resize(size_t(cols));
                    what = "SetColCount";
                } else {
                    tracked = pick(rows);
                    g.TrackRow(tracked);
                    what = "TrackRow";
                }
                break;
            }
        }
        ASSERT_EQ(g.RowCount(), int(model.size())) << "step " << step << " " << what;
        ASSERT_EQ(g.ColCount(), cols) << "step " << step << " " << what;
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(g.Cells(c, r).toStdString(), model[size_t(r)][size_t(c)].toStdString())
                    << "step " << step << " " << what << " cell " << c << "," << r;
        ASSERT_EQ(g.TrackedRow(), tracked) << "step " << step << " " << what;
        if (tracked < 0) {
            tracked = pick(int(model.size()));
            g.TrackRow(tracked);
        }
    }
}

// Column widths are bounded (kMaxColWidth, what the layout files hold); row heights are not. A row
// as tall as an int holds (a height from a file, or sizes scaled up by the grid's proportional
// sizing) overflows the cell's rectangle and the paint's arithmetic.
TEST(GridRowHeights, AHugeRowHeightIsBoundedAsAColumnWidthIs) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(
        {
            TStringGrid g;
            g.SetBorderStyle(bsNone);
            g.SetScrollBars(ssNone);
            g.resize(300, 200);
            g.show();
            QApplication::processEvents();
            g.SetRowHeights(1, std::numeric_limits<int>::max());
            g.SetDefaultRowHeight(std::numeric_limits<int>::max());
            const TRect r = g.CellRect(1, 1);
            g.viewport()->repaint();
            std::fflush(nullptr);
            _exit(r.Bottom >= r.Top ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// Page Down scrolls first, then moves the current cell to the row it computed before the scroll.
// A scroll handler that lowers the row count (a view that trims what it shows) leaves that row gone:
// a cell that is gone is not moved to, and the user meets no "Grid index out of range" box.
TEST(GridPageDown, AScrollHandlerThatLowersTheRowCountShowsNoError) {
    testing_support::RecordingDialogs dialogs;
    Window w(100, 5);
    w.g->FocusCell(1, 1, true);
    w.g->OnTopLeftChanged = [&w](QObject*) {
        if (w.g->RowCount() > 5) w.g->SetRowCount(5);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_TRUE(dialogs.errors().isEmpty())
        << "the user is shown an error for a page down: " << dialogs.errors().join(u'|').toStdString();
    EXPECT_LT(w.g->Row(), w.g->RowCount());
    delete w.window;
}

}  // namespace
