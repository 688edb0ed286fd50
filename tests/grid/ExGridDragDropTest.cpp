// Drag and drop with the grid: drops of text, cell records, rich text, addresses, files and
// columns sent as the system's drag events, the drag the pointer starts run through a scripted drag
// loop, the drag-over feedback and scrolling, and the settings that switch it on.
#include "controls/ExGridPopups.h"
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDragDrop.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shown grid of 8 columns and 10 rows (one fixed row and column), every normal cell holding
// "c<column>r<row>", taking drops.
struct Fixture {
    QWidget form;
    TExStringGrid* g;
    explicit Fixture(TExStringGrid* grid = nullptr, int rows = 10) : g(grid ? grid : new TExStringGrid) {
        g->setParent(&form);
        form.resize(640, 360);
        g->setGeometry(0, 0, 620, 340);
        g->SetColCount(8);
        g->SetRowCount(rows);
        for (int c = 0; c < 8; ++c) {
            g->SetCells(c, 0, QStringLiteral("H%1").arg(c));
            for (int r = 1; r < rows; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        }
        setOption(plat::goEditing, true);
        g->Loaded();
        g->DragDropSettings().SetOleDropTarget(true);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    void setOption(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    QRect rect(int col, int row) const { return g->CellRect(col, row).toQRect(); }
    QWidget* cells() const { return g->viewport(); }
    Qt::DropAction over(const QMimeData& data, QPoint at, Qt::KeyboardModifiers mods = {}) {
        QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(cells(), &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction enter(const QMimeData& data, QPoint at, Qt::KeyboardModifiers mods = {}) {
        QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(cells(), &e);
        return over(data, at, mods);
    }
    Qt::DropAction drop(const QMimeData& data, QPoint at, Qt::KeyboardModifiers mods = {}) {
        enter(data, at, mods);
        QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, mods);
        QApplication::sendEvent(cells(), &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    void leave() {
        QDragLeaveEvent e;
        QApplication::sendEvent(cells(), &e);
    }
    // The cell texts of a display row from the first normal column.
    QStringList row(int r) const {
        QStringList out;
        for (int c = 1; c < g->ColCount(); ++c) out << g->Cells(c, r);
        return out;
    }
};

std::unique_ptr<QMimeData> textData(const QString& s) {
    auto m = std::make_unique<QMimeData>();
    m->setData(sgdd::MimeUnicodeText, s.toUtf8());
    return m;
}

bool holds(TExStringGrid& g, const QString& text) {
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c)
            if (g.Cells(g.RealColIndex(c), r) == text) return true;
    return false;
}

struct RichTextOff {
    ~RichTextOff() { SetDropRTFEnabled(false); }
};

TEST(ExGridDragDrop, TextDropFillsTheBlockAndSelectsIt) {
    Fixture f;
    plat::TGridRect dropped{};
    f.g->OnOleDropped = [&](QObject*, const plat::TGridRect& r) { dropped = r; };
    const auto m = textData("a\tb\r\nc\td");
    EXPECT_NE(f.drop(*m, f.rect(2, 3).center()), Qt::IgnoreAction);
    EXPECT_EQ(f.g->Cells(2, 3), "a");
    EXPECT_EQ(f.g->Cells(3, 3), "b");
    EXPECT_EQ(f.g->Cells(2, 4), "c");
    EXPECT_EQ(f.g->Cells(3, 4), "d");
    EXPECT_EQ(f.g->Cells(4, 3), "c4r3") << "nothing beyond the block";
    EXPECT_EQ(f.g->Cells(2, 5), "c2r5");
    EXPECT_EQ(f.g->Selection(), (plat::TGridRect{2, 3, 3, 4}));
    EXPECT_EQ(dropped, (plat::TGridRect{2, 3, 3, 4}));
    EXPECT_EQ(f.g->RowCount(), 10);
}

TEST(ExGridDragDrop, OnOleDropRefusingWritesNothing) {
    Fixture f;
    int asked = 0;
    f.g->OnOleDrop = [&](QObject*, int r, int c, const QString& s, bool& allow) {
        ++asked;
        EXPECT_EQ(r, 3);
        EXPECT_EQ(c, 2);
        EXPECT_EQ(s, "x");
        allow = false;
    };
    f.drop(*textData("x"), f.rect(2, 3).center());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
}

TEST(ExGridDragDrop, LinesDroppedBelowTheLastRowAppendRows) {
    for (bool finalLineEnd : {false, true}) {
        Fixture f(nullptr, 5);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleEntireRows(true);
        dd.SetOleAppendRows(true);
        dd.SetOleInsertRows(true);
        const QRect last = f.rect(1, 4);
        const auto m = textData(finalLineEnd ? "x\ty\r\nz\tw\r\n" : "x\ty\r\nz\tw");
        f.drop(*m, QPoint(last.center().x(), last.bottom() + 12));
        ASSERT_EQ(f.g->RowCount(), 7) << finalLineEnd;
        EXPECT_EQ(f.g->Cells(1, 5), "x") << finalLineEnd;
        EXPECT_EQ(f.g->Cells(2, 5), "y") << finalLineEnd;
        EXPECT_EQ(f.g->Cells(1, 6), "z") << finalLineEnd;
        EXPECT_EQ(f.g->Cells(1, 4), "c1r4") << "the last row stays";
    }
}

TEST(ExGridDragDrop, RowSelectDropsLandInTheFirstColumnTheSettingsSay) {
    // Entire rows start in column 0 and fill the fixed column too; otherwise the drop starts right
    // of the fixed columns.
    struct Case {
        const char* name;
        bool entireRows;
        QString col0, col1, col2;
    } cases[] = {{"fixed columns kept", false, "c0r6", "p", "q"},
                 {"entire rows from column 0", true, "p", "q", "c2r6"}};
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goRowSelect, true);
        f.g->DragDropSettings().SetOleEntireRows(c.entireRows);
        f.drop(*textData("p\tq"), f.rect(5, 6).center());
        EXPECT_EQ(f.g->Cells(0, 6), c.col0) << c.name;
        EXPECT_EQ(f.g->Cells(1, 6), c.col1) << c.name;
        EXPECT_EQ(f.g->Cells(2, 6), c.col2) << c.name;
        EXPECT_EQ(f.g->Cells(5, 6), "c5r6") << c.name;
    }
}

// A drag loop that moves over the target and drops there with the given keys, as a user would.
struct ScriptedDrop {
    Fixture* target;
    QPoint at;
    Qt::KeyboardModifiers mods;
    int runs = 0;
    Qt::DropAction operator()(TSGDropSource& source, std::unique_ptr<QMimeData> data, Qt::DropActions allowed,
                              const TDragFeedback& feedback) {
        ++runs;
        const Qt::DropAction shown = target->enter(*data, at, mods);
        feedback(shown);
        source.QueryContinueDrag(false, plat::TShiftState{plat::ssLeft});
        QDropEvent e(QPointF(at), allowed, data.get(), Qt::NoButton, mods);
        QApplication::sendEvent(target->cells(), &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
};

// Presses on the selection and moves the pointer away with the button held: the drag starts.
void startDrag(Fixture& f, QPoint from) {
    QTest::mousePress(f.cells(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(f.g->SelectionClick());
    const QPoint to = from + QPoint(0, 6);
    QMouseEvent e(QEvent::MouseMove, QPointF(to), f.cells()->mapToGlobal(QPointF(to)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.cells(), &e);
}

TEST(ExGridDragDrop, RowsDraggedUpInsideTheGridMoveOrCopy) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool copyAlways;
        bool moved;
    } cases[] = {{"plain drag moves", {}, false, true},
                 {"Ctrl copies", Qt::ControlModifier, false, false},
                 {"copy always", {}, true, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goRowSelect, true);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleEntireRows(true);
        dd.SetOleInsertRows(true);
        dd.SetOleRemoveRows(true);
        dd.SetOleCopyAlways(c.copyAlways);
        dd.SetShowCells(false);
        f.g->SetSelection({1, 5, 7, 6});
        const QStringList row5 = f.row(5), row6 = f.row(6), row2 = f.row(2), row7 = f.row(7);
        ScriptedDrop loop{&f, f.rect(3, 2).center(), c.mods};
        f.g->SetOleDragLoop(std::ref(loop));
        Qt::DropAction stopped = Qt::IgnoreAction;
        int stops = 0;
        f.g->OnOleDragStop = [&](QObject*, Qt::DropAction e) {
            ++stops;
            stopped = e;
        };
        startDrag(f, f.rect(3, 5).center());
        ASSERT_EQ(loop.runs, 1) << c.name;
        EXPECT_EQ(stops, 1) << c.name;
        EXPECT_EQ(stopped, c.moved ? Qt::MoveAction : Qt::CopyAction) << c.name;
        EXPECT_EQ(f.row(2), row5) << c.name;
        EXPECT_EQ(f.row(3), row6) << c.name;
        EXPECT_EQ(f.row(4), row2) << c.name;
        if (c.moved) {
            EXPECT_EQ(f.g->RowCount(), 10) << c.name;
            EXPECT_EQ(f.row(7), row7) << c.name << ": the dragged rows are gone, not their neighbours";
        } else {
            EXPECT_EQ(f.g->RowCount(), 12) << c.name;
            EXPECT_EQ(f.row(7), row5) << c.name;
            EXPECT_EQ(f.row(8), row6) << c.name;
        }
    }
}

// The display rows by the row each came from ("c<col>r<row>" in every column), 0 for a row whose
// cells came from different rows.
std::vector<int> rowOrigins(const Fixture& f) {
    std::vector<int> out;
    for (int r = 1; r < f.g->RowCount(); ++r) {
        int from = -1;
        for (int c = 0; c < f.g->ColCount() && from != 0; ++c) {
            const QString t = f.g->Cells(f.g->RealColIndex(c), r);
            const int at = int(t.indexOf(u'r'));
            const int here = t.startsWith(QStringLiteral("c%1r").arg(c)) ? t.mid(at + 1).toInt() : 0;
            from = from < 0 || from == here ? here : 0;
        }
        out.push_back(from);
    }
    return out;
}

// Whole rows moved inside the grid with row insertion, as text or as cell records: they go in at the
// drop row, every cell of them once, their fixed column too, and the rows they left go. Dropped
// onto themselves they stay as they were.
TEST(ExGridDragDrop, WholeRowsMovedInsideTheGridGoInOnceWhereDropped) {
    const struct {
        const char* name;
        int dropRow;
        std::vector<int> rows;  // the origins of display rows 1 .. 9 afterwards
    } cases[] = {
        {"up", 2, {1, 5, 6, 2, 3, 4, 7, 8, 9}},
        {"onto their first row", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"onto their second row", 6, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"right below them", 7, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"down", 9, {1, 2, 3, 4, 7, 8, 5, 6, 9}},
    };
    for (const bool records : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (records ? ", cell records" : ", text"));
            Fixture f;
            f.setOption(plat::goRowSelect, true);
            auto& dd = f.g->DragDropSettings();
            dd.SetOleDropSource(true);
            dd.SetOleEntireRows(true);
            dd.SetOleInsertRows(true);
            dd.SetOleRemoveRows(true);
            dd.SetShowCells(false);
            f.g->Navigation().SetAllowFmtClipboard(records);
            f.g->SetSelection({1, 5, 7, 6});
            // The pointer anywhere in the row: whole rows go in from their first column.
            ScriptedDrop loop{&f, f.rect(4, c.dropRow).center(), {}};
            f.g->SetOleDragLoop(std::ref(loop));
            startDrag(f, f.rect(3, 5).center());
            ASSERT_EQ(loop.runs, 1);
            EXPECT_EQ(f.g->RowCount(), 10);
            EXPECT_EQ(rowOrigins(f), c.rows);
        }
}

// Entire rows dragged inside the grid carry the cells of its hidden columns, which neither their text
// nor their records hold: moved, they keep them; copied, the copies have them too; moved without
// row removal, the rows left empty lose them with their other cells.
TEST(ExGridDragDrop, EntireRowsDraggedInsideTheGridCarryTheirHiddenCells) {
    const struct {
        const char* name;
        bool copy, remove;
        std::vector<QString> hiddenCells;  // column 5 of display rows 1 .. 9 afterwards
        int rows;
    } cases[] = {
        {"moved", false, true, {"c5r1", "c5r5", "c5r6", "c5r2", "c5r3", "c5r4", "c5r7", "c5r8", "c5r9"}, 10},
        {"copied", true, true, {"c5r1", "c5r5", "c5r6", "c5r2", "c5r3", "c5r4", "c5r5", "c5r6", "c5r7", "c5r8", "c5r9"}, 12},
        {"moved, rows left empty", false, false, {"c5r1", "c5r5", "c5r6", "c5r2", "c5r3", "c5r4", "", "", "c5r7", "c5r8", "c5r9"}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setOption(plat::goRowSelect, true);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleEntireRows(true);
        dd.SetOleInsertRows(true);
        dd.SetOleRemoveRows(c.remove);
        dd.SetShowCells(false);
        f.g->HideColumn(5);
        f.g->SetSelection({1, 5, 6, 6});
        ScriptedDrop loop{&f, f.rect(3, 2).center(), c.copy ? Qt::ControlModifier : Qt::KeyboardModifiers{}};
        f.g->SetOleDragLoop(std::ref(loop));
        startDrag(f, f.rect(3, 5).center());
        ASSERT_EQ(loop.runs, 1);
        ASSERT_EQ(f.g->RowCount(), c.rows);
        std::vector<QString> hidden;
        for (int r = 1; r < f.g->RowCount(); ++r) hidden.push_back(f.g->Cells(5, r));
        EXPECT_EQ(hidden, c.hiddenCells);
    }
}

// Whole rows of a grouped grid dragged out of one group and dropped into another, inserted where
// they are dropped and taken out where they stood: they join the group they now stand in, and each
// header spans the rows under it, so that closing a group hides its own rows and no other's, also
// after a sub-grouping and its undoing.
TEST(ExGridDragDrop, WholeRowsDraggedIntoAnotherGroupJoinIt) {
    Fixture f;
    TExStringGrid& g = *f.g;
    for (int r = 1; r < 10; ++r) {
        g.SetCells(2, r, QString(QChar(u'A' + (r - 1) / 3)));
        g.SetCells(3, r, r % 2 ? QStringLiteral("x") : QStringLiteral("y"));
    }
    g.SortSettings().SetAutoSortForGrouping(false);
    g.Group(2);
    // Each row's column 1 (a header's value), and a header's span.
    const auto layout = [&g] {
        QStringList out;
        for (int r = 1; r < g.RowCount(); ++r)
            out << (g.IsNode(r) ? QStringLiteral("%1:%2").arg(g.Cells(1, r)).arg(g.GetNodeSpan(r)) : g.Cells(1, r));
        return out.join(u' ').toStdString();
    };
    ASSERT_EQ(layout(), "A:4 c1r1 c1r2 c1r3 B:4 c1r4 c1r5 c1r6 C:4 c1r7 c1r8 c1r9");
    f.setOption(plat::goRowSelect, true);
    auto& dd = g.DragDropSettings();
    dd.SetOleDropSource(true);
    dd.SetOleEntireRows(true);
    dd.SetOleInsertRows(true);
    dd.SetOleRemoveRows(true);
    dd.SetShowCells(false);
    // A's first two rows onto C's first row.
    g.SetSelection({1, 2, g.ColCount() - 1, 3});
    ScriptedDrop loop{&f, f.rect(3, 10).center(), {}};
    g.SetOleDragLoop(std::ref(loop));
    startDrag(f, f.rect(3, 2).center());
    ASSERT_EQ(loop.runs, 1);
    const std::string moved = "A:2 c1r3 B:4 c1r4 c1r5 c1r6 C:6 c1r1 c1r2 c1r7 c1r8 c1r9";
    EXPECT_EQ(layout(), moved);
    const auto cells = [&g] {
        std::vector<QStringList> out;
        for (int r = 0; r < g.TotalRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g.TotalColCount(); ++c) row << g.GetCellsEx(c, r);
            out.push_back(row);
        }
        return out;
    };
    const std::vector<QStringList> before = cells();
    g.SubGroup(2);
    g.SubUnGroup(2);
    EXPECT_EQ(layout(), moved);
    EXPECT_EQ(cells(), before);
    // Closed, A hides its one row: B's header and rows stay in sight.
    g.ContractNode(1);
    std::vector<int> hidden;
    for (int r = 0; r < g.TotalRowCount(); ++r)
        if (g.IsHiddenRow(r)) hidden.push_back(r);
    EXPECT_EQ(hidden, std::vector<int>{2});
}

// Without insertion the drop writes over rows and moves none: the rows taken away afterwards are
// the dragged ones where they stood.
TEST(ExGridDragDrop, RowsMovedOverOthersWithoutInsertionRemoveTheDraggedRows) {
    Fixture f;
    f.setOption(plat::goRowSelect, true);
    auto& dd = f.g->DragDropSettings();
    dd.SetOleDropSource(true);
    dd.SetOleEntireRows(true);
    dd.SetOleRemoveRows(true);
    dd.SetShowCells(false);
    f.g->SetSelection({1, 5, 7, 6});
    const QStringList row5 = f.row(5), row6 = f.row(6), row4 = f.row(4), row7 = f.row(7), row8 = f.row(8);
    ScriptedDrop loop{&f, f.rect(3, 2).center(), {}};
    f.g->SetOleDragLoop(std::ref(loop));
    startDrag(f, f.rect(3, 5).center());
    ASSERT_EQ(loop.runs, 1);
    EXPECT_EQ(f.g->RowCount(), 8);
    EXPECT_EQ(f.row(2), row5);
    EXPECT_EQ(f.row(3), row6);
    EXPECT_EQ(f.row(4), row4);
    EXPECT_EQ(f.row(5), row7);
    EXPECT_EQ(f.row(6), row8);
}

// Flagged rows go one line each, whichever of them the current row stands on (the user may have
// flagged the lower row first).
TEST(ExGridDragDrop, FlaggedRowsDraggedUpMoveTogether) {
    for (const int current : {7, 4}) {
        SCOPED_TRACE(current);
        Fixture f;
        f.g->MouseActions().SetDisjunctRowSelect(true);
        f.setOption(plat::goRowSelect, true);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleEntireRows(true);
        dd.SetOleInsertRows(true);
        dd.SetOleRemoveRows(true);
        dd.SetShowCells(false);
        f.g->SetRowSelect(4, true);
        f.g->SetRowSelect(7, true);
        f.g->SetSelection({1, current, 7, current});
        EXPECT_EQ(f.g->SelectedText(), (QStringList{"c0r4"} + f.row(4)).join('\t') + "\r\n" +
                                           (QStringList{"c0r7"} + f.row(7)).join('\t'));
        const QStringList row4 = f.row(4), row7 = f.row(7), row2 = f.row(2), row5 = f.row(5);
        ScriptedDrop loop{&f, f.rect(3, 2).center(), {}};
        f.g->SetOleDragLoop(std::ref(loop));
        startDrag(f, f.rect(3, current).center());
        ASSERT_EQ(loop.runs, 1);
        EXPECT_EQ(f.g->RowCount(), 10);
        EXPECT_EQ(f.row(2), row4);
        EXPECT_EQ(f.row(3), row7);
        EXPECT_EQ(f.row(4), row2);
        EXPECT_EQ(f.row(6), row5) << "row 4 went from between row 3 and row 5";
        EXPECT_EQ(f.g->RowSelectCount(), 0);
    }
}

TEST(ExGridDragDrop, PersistentFlagsOverAHiddenRowMoveTheRowsTheyName) {
    Fixture f;
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.g->MouseActions().SetRowSelectPersistent(true);
    f.setOption(plat::goRowSelect, true);
    auto& dd = f.g->DragDropSettings();
    dd.SetOleDropSource(true);
    dd.SetOleEntireRows(true);
    dd.SetOleInsertRows(true);
    dd.SetOleRemoveRows(true);
    dd.SetShowCells(false);
    const QStringList real2 = f.row(2), real3 = f.row(3), real4 = f.row(4), real5 = f.row(5), real6 = f.row(6),
                      real7 = f.row(7);
    const int rows = f.g->RowCount();
    f.g->HideRow(5);
    // Flags name real rows: 4 and 7, shown as display rows 4 and 6.
    f.g->SetRowSelect(4, true);
    f.g->SetRowSelect(7, true);
    ASSERT_EQ(f.row(6), real7);
    f.g->SetSelection({1, 6, 7, 6});
    ScriptedDrop loop{&f, f.rect(3, 2).center(), {}};
    f.g->SetOleDragLoop(std::ref(loop));
    startDrag(f, f.rect(3, 6).center());
    ASSERT_EQ(loop.runs, 1);
    EXPECT_EQ(f.row(2), real4);
    EXPECT_EQ(f.row(3), real7);
    EXPECT_EQ(f.row(4), real2);
    EXPECT_EQ(f.row(5), real3);
    EXPECT_EQ(f.row(6), real6) << "display rows 4 and 6 went, the hidden row stays hidden";
    EXPECT_EQ(f.g->NumHiddenRows(), 1);
    f.g->UnHideRowsAll();
    EXPECT_EQ(f.g->RowCount(), rows);
    EXPECT_EQ(f.row(6), real5);
    EXPECT_EQ(f.row(7), real6);
    EXPECT_EQ(f.g->RowSelectCount(), 0);
}

TEST(ExGridDragDrop, CellsMovedWithoutRowRemovalAreCleared) {
    Fixture f;
    f.setOption(plat::goRangeSelect, true);
    f.g->DragDropSettings().SetOleDropSource(true);
    f.g->DragDropSettings().SetShowCells(false);
    f.g->SetSelection({1, 1, 2, 1});
    ScriptedDrop loop{&f, f.rect(4, 7).center(), {}};
    f.g->SetOleDragLoop(std::ref(loop));
    startDrag(f, f.rect(1, 1).center());
    ASSERT_EQ(loop.runs, 1);
    EXPECT_EQ(f.g->Cells(4, 7), "c1r1");
    EXPECT_EQ(f.g->Cells(5, 7), "c2r1");
    EXPECT_EQ(f.g->Cells(1, 1), "");
    EXPECT_EQ(f.g->Cells(2, 1), "");
    EXPECT_EQ(f.g->Cells(3, 1), "c3r1");
}

TEST(ExGridDragDrop, DragTextAndPayloadsOfTheSelection) {
    Fixture f;
    f.setOption(plat::goRangeSelect, true);
    f.g->SetCells(2, 2, "two\r\nlines");
    f.g->SetExcelClipboardFormat(true);
    f.g->SetMultilinecells(true);
    f.g->SetSelection({1, 2, 2, 3});
    EXPECT_EQ(f.g->SelectedText(), "c1r2\t\"two\vlines\"\r\nc1r3\tc2r3");

    // What a drag carries: the text, and the cell records with the formatted clipboard.
    f.g->DragDropSettings().SetOleDropSource(true);
    f.g->Navigation().SetAllowFmtClipboard(true);
    QStringList formats;
    QByteArray cells;
    f.g->SetOleDragLoop([&](TSGDropSource&, std::unique_ptr<QMimeData> d, Qt::DropActions, const TDragFeedback&) {
        formats = d->formats();
        cells = d->data(sgdd::MimeGridCells);
        return Qt::IgnoreAction;
    });
    startDrag(f, f.rect(1, 2).center());
    EXPECT_TRUE(formats.contains(sgdd::MimeUnicodeText));
    ASSERT_TRUE(formats.contains(sgdd::MimeGridCells));
    Fixture other;
    other.g->LoadAtPointFromCellsBlock(QPoint(3, 5), cells);
    EXPECT_EQ(other.g->Cells(3, 5), "c1r2");
    EXPECT_EQ(other.g->Cells(4, 5), "two\r\nlines");
    EXPECT_EQ(f.g->Cells(1, 2), "c1r2") << "a cancelled drag removes nothing";
}

TEST(ExGridDragDrop, OnOleDragCanRefuseTheDrag) {
    Fixture f;
    f.setOption(plat::goRangeSelect, true);
    f.g->DragDropSettings().SetOleDropSource(true);
    f.g->SetSelection({1, 1, 1, 1});
    int loops = 0;
    f.g->SetOleDragLoop([&](TSGDropSource&, std::unique_ptr<QMimeData>, Qt::DropActions, const TDragFeedback&) {
        ++loops;
        return Qt::MoveAction;
    });
    f.g->OnOleDrag = [](QObject*, int, int, QString&, bool& allow) { allow = false; };
    startDrag(f, f.rect(1, 1).center());
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(f.g->Cells(1, 1), "c1r1");
}

TEST(ExGridDragDrop, OneFileLoadsByItsNameEnding) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    {
        TExStringGrid book;
        book.SetColCount(2);
        book.SetRowCount(2);
        book.SetCells(0, 0, "book");
        book.SaveToXLS(dir.filePath("data.xlsx"));
    }
    const QByteArray csv = "csv,1\r\n";
    struct Case {
        const char* name;
        QStringList files;
        bool refuse;
        QString loaded;  // cell (0, 0) after the drop
    } cases[] = {
        {"a CSV file", {write("report.csv", csv)}, false, "csv"},
        {"a CSV file in capitals", {write("REPORT.CSV", csv)}, false, "csv"},
        {"a workbook", {dir.filePath("data.xlsx")}, false, "book"},
        {"a program named like a CSV file", {write("x.csv.exe", csv)}, false, "H0"},
        {"a text named like a workbook", {write("a.xls.txt", csv)}, false, "H0"},
        {"two files", {dir.filePath("report.csv"), dir.filePath("REPORT.CSV")}, false, "H0"},
        {"a file OnOleDropFile refuses", {dir.filePath("report.csv")}, true, "H0"},
    };
    for (const Case& c : cases) {
        Fixture f;
        QStringList asked;
        f.g->OnOleDropFile = [&](QObject*, int, int, const QString& name, bool& allow) {
            asked << name;
            allow = !c.refuse;
        };
        QList<QUrl> urls;
        for (const QString& file : c.files) urls << QUrl::fromLocalFile(file);
        QMimeData m;
        m.setUrls(urls);
        // A file read into the cells stays where it is: the drop is a copy, even unasked, so the
        // source never deletes it; a file not read is no drop at all.
        EXPECT_EQ(f.drop(m, f.rect(2, 2).center()), c.loaded == "H0" ? Qt::IgnoreAction : Qt::CopyAction) << c.name;
        EXPECT_EQ(holds(*f.g, "csv"), c.loaded == "csv") << c.name;
        EXPECT_EQ(holds(*f.g, "book"), c.loaded == "book") << c.name;
        if (c.loaded == "H0") EXPECT_EQ(f.g->Cells(2, 2), "c2r2") << c.name << ": nothing loads";
        EXPECT_EQ(asked.size(), c.files.size() == 1 ? 1 : 0) << c.name;
    }
}

TEST(ExGridDragDrop, CellRecordsFromAnotherGridLoadWithTheirColours) {
    Fixture src, dst;
    src.g->SetCells(1, 1, "red");
    src.g->SetColors(1, 1, plat::clRed);
    src.g->SetCells(2, 1, "next");
    QMimeData m;
    m.setData(sgdd::MimeGridCells, src.g->SaveRectToCellsBlock({1, 1, 2, 1}));
    m.setData(sgdd::MimeUnicodeText, "ignored");
    dst.drop(m, dst.rect(3, 4).center());
    EXPECT_EQ(dst.g->Cells(3, 4), "red");
    EXPECT_EQ(dst.g->Colors(3, 4), plat::clRed);
    EXPECT_EQ(dst.g->Cells(4, 4), "next");
    EXPECT_EQ(dst.g->Cells(3, 3), "c3r3");
}

// Every cell of a small grid dragged onto a cell of another lands at that cell, as the clipboard's
// paste of the same block does: the target keeps its size and every other cell.
TEST(ExGridDragDrop, EveryCellOfASmallGridDroppedOnACellLandsThere) {
    Fixture src, dst, pasted;
    src.g->SetFixedRows(0);
    src.g->SetFixedCols(0);
    src.g->SetColCount(2);
    src.g->SetRowCount(2);
    src.setOption(plat::goRangeSelect, true);
    src.g->Navigation().SetAllowFmtClipboard(true);
    src.g->DragDropSettings().SetOleDropSource(true);
    src.g->DragDropSettings().SetShowCells(false);
    src.g->SetSelection({0, 0, 1, 1});
    ScriptedDrop loop{&dst, dst.rect(3, 4).center(), Qt::ControlModifier};
    src.g->SetOleDragLoop(std::ref(loop));
    startDrag(src, src.rect(0, 0).center());
    ASSERT_EQ(loop.runs, 1);

    src.g->CopySelectionToClipboard();
    pasted.g->Navigation().SetAllowFmtClipboard(true);
    pasted.g->SetSelection({3, 4, 3, 4});
    pasted.g->PasteSelectionFromClipboard();
    ASSERT_EQ(pasted.g->Cells(3, 4), "H0");
    ASSERT_EQ(pasted.g->Cells(4, 5), "c1r1");

    ASSERT_EQ(dst.g->ColCount(), 8);
    ASSERT_EQ(dst.g->RowCount(), 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(dst.g->Cells(c, r), pasted.g->Cells(c, r)) << c << "," << r;
}

// A drop the target refuses takes nothing: the source of a move keeps its rows, inside the grid
// and between two.
TEST(ExGridDragDrop, RefusedDropsLeaveTheMovedRowsInTheSource) {
    for (const bool between : {false, true}) {
        SCOPED_TRACE(between ? "between two grids" : "inside the grid");
        Fixture src;
        std::unique_ptr<Fixture> other(between ? new Fixture : nullptr);
        Fixture& dst = between ? *other : src;
        src.setOption(plat::goRowSelect, true);
        auto& dd = src.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleEntireRows(true);
        dd.SetOleRemoveRows(true);
        dd.SetShowCells(false);
        int asked = 0;
        dst.g->OnOleDrop = [&](QObject*, int, int, const QString&, bool& allow) {
            ++asked;
            allow = false;
        };
        std::vector<Qt::DropAction> stops;
        src.g->OnOleDragStop = [&](QObject*, Qt::DropAction e) { stops.push_back(e); };
        src.g->SetSelection({1, 5, 7, 6});
        ScriptedDrop loop{&dst, dst.rect(3, 2).center(), {}};
        src.g->SetOleDragLoop(std::ref(loop));
        startDrag(src, src.rect(3, 5).center());
        ASSERT_EQ(loop.runs, 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(stops, std::vector<Qt::DropAction>{Qt::IgnoreAction});
        EXPECT_EQ(src.g->RowCount(), 10);
        EXPECT_EQ(rowOrigins(src), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(rowOrigins(dst), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

// A grid that takes no edits takes no drop: no rows are made for it, nothing is written, and the
// source of a move keeps its rows.
TEST(ExGridDragDrop, DropsIntoAGridThatTakesNoEditsChangeNothing) {
    for (const bool records : {false, true}) {
        SCOPED_TRACE(records ? "cell records" : "text");
        Fixture src, dst;
        dst.setOption(plat::goEditing, false);
        for (Fixture* f : {&src, &dst}) {
            f->setOption(plat::goRowSelect, true);
            auto& dd = f->g->DragDropSettings();
            dd.SetOleDropSource(true);
            dd.SetOleEntireRows(true);
            dd.SetOleInsertRows(true);
            dd.SetOleRemoveRows(true);
            dd.SetShowCells(false);
        }
        src.g->Navigation().SetAllowFmtClipboard(records);
        std::vector<Qt::DropAction> stops;
        src.g->OnOleDragStop = [&](QObject*, Qt::DropAction e) { stops.push_back(e); };
        src.g->SetSelection({1, 5, 7, 6});
        ScriptedDrop loop{&dst, dst.rect(3, 2).center(), {}};
        src.g->SetOleDragLoop(std::ref(loop));
        startDrag(src, src.rect(3, 5).center());
        ASSERT_EQ(loop.runs, 1);
        EXPECT_EQ(stops, std::vector<Qt::DropAction>{Qt::IgnoreAction});
        EXPECT_EQ(dst.g->RowCount(), 10);
        EXPECT_EQ(rowOrigins(dst), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(src.g->RowCount(), 10);
        EXPECT_EQ(rowOrigins(src), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

TEST(ExGridDragDrop, RichTextAndAddressDropsWriteTheCell) {
    RichTextOff restore;
    {
        Fixture f;
        QMimeData m;
        m.setData(sgdd::MimeRTF, "{\\rtf1 bold}");
        f.drop(m, f.rect(2, 2).center());
        EXPECT_EQ(f.g->Cells(2, 2), "c2r2") << "rich text is refused until OleDropRTF";
        f.g->DragDropSettings().SetOleDropRTF(true);
        EXPECT_TRUE(DropRTFEnabled());
        f.drop(m, f.rect(2, 2).center());
        EXPECT_EQ(f.g->Cells(2, 2), "{\\rtf1 bold}");
        f.g->DragDropSettings().SetOleDropRTF(false);
        EXPECT_FALSE(DropRTFEnabled());
    }
    for (bool allow : {true, false}) {
        Fixture f;
        QString seen;
        f.g->OnOleDropURL = [&](QObject*, int r, int c, const QString& url, bool& a) {
            seen = QStringLiteral("%1,%2 %3").arg(c).arg(r).arg(url);
            a = allow;
        };
        QMimeData m;
        m.setData(sgdd::MimeUriList, "https://example.org/x\r\n");
        m.setData(sgdd::MimeUnicodeText, "https://example.org/x");
        f.drop(m, f.rect(3, 2).center());
        EXPECT_EQ(seen, "3,2 https://example.org/x");
        EXPECT_EQ(f.g->Cells(3, 2), allow ? "https://example.org/x" : "c3r2");
    }
}

// Below the last row a drop goes only where rows are added for it: without insertion, or on the
// road that adds no rows (an address, rich text), the last row keeps what it holds and the drag
// is shown no place there.
TEST(ExGridDragDrop, DropsBelowTheLastRowThatAddNoRowsLeaveTheLastRow) {
    RichTextOff restore;
    SetDropRTFEnabled(true);
    Fixture src;
    struct Case {
        const char* name;
        bool insert;
        std::function<void(QMimeData&)> fill;
    } cases[] = {
        {"text without insertion", false, [](QMimeData& m) { m.setData(sgdd::MimeUnicodeText, "x\ty"); }},
        {"cell records without insertion", false,
         [&src](QMimeData& m) { m.setData(sgdd::MimeGridCells, src.g->SaveRectToCellsBlock({1, 1, 2, 1})); }},
        {"address", true, [](QMimeData& m) { m.setData(sgdd::MimeUriList, "https://example.org/x\r\n"); }},
        {"rich text", true, [](QMimeData& m) { m.setData(sgdd::MimeRTF, "{\\rtf1 x}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(nullptr, 5);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleEntireRows(true);
        dd.SetOleAppendRows(true);
        dd.SetOleInsertRows(c.insert);
        QMimeData m;
        c.fill(m);
        const QStringList last = f.row(4);
        const QRect cell = f.rect(1, 4);
        const QPoint below(cell.center().x(), cell.bottom() + 12);
        if (!c.insert) EXPECT_EQ(f.enter(m, below), Qt::IgnoreAction);
        EXPECT_EQ(f.drop(m, below), Qt::IgnoreAction);
        EXPECT_EQ(f.g->RowCount(), 5);
        EXPECT_EQ(f.row(4), last);
    }
}

// A drop handler may change the rows: the drop goes where its place now stands, after the last row
// for an append, and a cell that went takes nothing (no rows are added for it).
TEST(ExGridDragDrop, TextDropWhoseHandlerChangesTheRowsGoesWhereItsPlaceStands) {
    struct Case {
        const char* name;
        bool append;
        int rowsSet;  // by the handler
        int rowsAfter;
        int firstDropped;  // -1: nothing written
    } cases[] = {
        {"the target row taken away", false, 4, 4, -1},
        {"rows taken away before an append", true, 4, 6, 4},
        {"rows added before an append", true, 12, 14, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto& dd = f.g->DragDropSettings();
        dd.SetOleInsertRows(true);
        dd.SetOleEntireRows(c.append);
        dd.SetOleAppendRows(c.append);
        f.g->OnOleDrop = [&](QObject*, int, int, const QString&, bool&) { f.g->SetRowCount(c.rowsSet); };
        const QRect last = f.rect(2, 9);
        const QPoint at = c.append ? QPoint(last.center().x(), last.bottom() + 12) : f.rect(2, 7).center();
        const Qt::DropAction effect = f.drop(*textData("x\r\ny"), at);
        EXPECT_EQ(f.g->RowCount(), c.rowsAfter);
        EXPECT_EQ(effect == Qt::IgnoreAction, c.firstDropped < 0);
        for (int r = 1; r < std::min(c.rowsSet, 10); ++r) EXPECT_EQ(f.g->Cells(2, r), QStringLiteral("c2r%1").arg(r)) << r;
        if (c.firstDropped >= 0) {
            EXPECT_EQ(f.g->Cells(c.append ? 1 : 2, c.firstDropped), "x");
            EXPECT_EQ(f.g->Cells(c.append ? 1 : 2, c.firstDropped + 1), "y");
        }
    }
}

// A grid that takes no edits takes no address or rich text either: the cell keeps its text and
// the drop takes nothing.
TEST(ExGridDragDrop, AddressAndRichTextDropsIntoAGridThatTakesNoEditsWriteNothing) {
    RichTextOff restore;
    SetDropRTFEnabled(true);
    struct Case {
        const char* name;
        QString mime;
        QByteArray data;
    } cases[] = {{"address", sgdd::MimeUriList, "https://example.org/x\r\n"},
                 {"rich text", sgdd::MimeRTF, "{\\rtf1 x}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setOption(plat::goEditing, false);
        QMimeData m;
        m.setData(c.mime, c.data);
        EXPECT_EQ(f.drop(m, f.rect(2, 3).center()), Qt::IgnoreAction);
        EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
    }
}

TEST(ExGridDragDrop, DragOverScrollsAllowsAndShowsTheArrow) {
    Fixture f(nullptr, 60);
    const auto m = textData("t");
    f.g->SetTopRow(5);
    f.enter(*m, f.rect(2, 0).center());
    EXPECT_EQ(f.g->TopRow(), 4) << "over row 0 the rows scroll back";
    f.over(*m, f.rect(2, 0).center());
    EXPECT_EQ(f.g->TopRow(), 3);

    f.g->SetTopRow(1);
    EXPECT_EQ(f.over(*m, f.rect(2, 0).center()), Qt::IgnoreAction) << "no text on the header";
    TArrowWindow* left = f.g->ArrowWindow(arrLeft);
    EXPECT_FALSE(left->isVisible());
    EXPECT_NE(f.over(*m, f.rect(3, 4).center()), Qt::IgnoreAction);
    ASSERT_TRUE(left->isVisible());
    const QPoint corner = f.cells()->mapToGlobal(f.rect(3, 4).topLeft());
    EXPECT_EQ(left->pos(), corner - QPoint(10, 0));
    f.leave();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(f.g->ArrowWindow(arrUp)->isVisible());
    EXPECT_FALSE(f.g->ArrowWindow(arrDown)->isVisible());

    bool asked = false;
    f.g->OnOleDragOver = [&](QObject*, int, int, bool& allow) {
        asked = true;
        allow = false;
    };
    EXPECT_EQ(f.enter(*m, f.rect(3, 4).center()), Qt::IgnoreAction);
    EXPECT_TRUE(asked);
}

TEST(ExGridDragDrop, OneRowGridWithFixedRowAlwaysTakesTextOnItsRow) {
    Fixture f(nullptr, 1);
    f.g->SetFixedRowAlways(true);
    ASSERT_EQ(f.g->FixedRows(), 1);
    ASSERT_EQ(f.g->RowCount(), 1);
    EXPECT_NE(f.enter(*textData("t"), f.rect(2, 0).center()), Qt::IgnoreAction);
}

TEST(ExGridDragDrop, DragHeldNearTheBottomScrollsOnTheTimer) {
    plat::TTimer::SetManual(true);
    struct Back {
        ~Back() { plat::TTimer::SetManual(false); }
    } back;
    Fixture f(nullptr, 60);
    f.g->DragScrollOptions().SetActive(true);
    const auto m = textData("t");
    const int top = f.g->TopRow();
    // Inside the bottom margin, over a row that is wholly shown: only the timer scrolls.
    f.enter(*m, QPoint(200, f.g->height() - 45));
    ASSERT_NE(f.g->DragScrollTimer(), nullptr);
    EXPECT_EQ(f.g->TopRow(), top);
    ASSERT_TRUE(f.g->DragScrollTimer()->Fire());
    EXPECT_GT(f.g->TopRow(), top);
    f.leave();
    EXPECT_EQ(f.g->DragScrollTimer(), nullptr);
}

TEST(ExGridDragDrop, ColumnFromAChooserIsShownAndMoved) {
    Fixture f;
    f.g->SetCells(5, 1, "five");
    f.g->HideColumn(5);
    ASSERT_TRUE(f.g->IsHiddenColumn(5));
    auto* list = new QListWidget;
    list->addItems({"five", "other"});
    f.g->OleColumnDragStart(5, 0, list);
    int dropCol = -2;
    f.g->OnOleDropCol = [&](QObject*, int, int, int target) { dropCol = target; };
    QMimeData m;
    m.setData(sgdd::MimeGridColumn, sgdd::WriteGridColumn(5));
    f.drop(m, f.rect(2, 0).center());
    EXPECT_FALSE(f.g->IsHiddenColumn(5));
    EXPECT_EQ(f.g->Cells(f.g->RealColIndex(2), 1), "five");
    EXPECT_EQ(f.g->Cells(f.g->RealColIndex(2), 0), "H5");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "other");
    EXPECT_EQ(dropCol, 2);
    delete list;

    // A chooser gone before the drop is forgotten.
    f.g->HideColumn(6);
    auto* gone = new QListWidget;
    gone->addItem("six");
    f.g->OleColumnDragStart(6, 0, gone);
    delete gone;
    f.drop(m, f.rect(3, 0).center());
    EXPECT_FALSE(f.g->IsHiddenColumn(6));
}

TEST(ExGridDragDrop, ColumnDragOverTheHeaderShowsItsMarks) {
    Fixture f;
    f.g->DragDropSettings().SetOleColumnReorder(true);
    QStringList drops;
    f.g->OnOleDropCol = [&](QObject*, int r, int c, int t) { drops << QStringLiteral("%1 %2 %3").arg(r).arg(c).arg(t); };
    QMimeData m;
    m.setData(sgdd::MimeGridColumn, sgdd::WriteGridColumn(5));
    EXPECT_EQ(f.enter(m, f.rect(2, 3).center()), Qt::IgnoreAction) << "a column drops on the header only";
    EXPECT_FALSE(f.g->ArrowWindow(arrDown)->isVisible());
    EXPECT_NE(f.over(m, f.rect(2, 0).center()), Qt::IgnoreAction);
    const QRect head = f.rect(2, 0);
    ASSERT_TRUE(f.g->ArrowWindow(arrDown)->isVisible());
    EXPECT_EQ(f.g->ArrowWindow(arrDown)->pos(), f.cells()->mapToGlobal(head.topLeft()) - QPoint(0, 8));
    EXPECT_EQ(f.g->ArrowWindow(arrUp)->pos(), f.cells()->mapToGlobal(QPoint(head.left(), f.g->CellRect(2, 0).Bottom)));
    EXPECT_FALSE(f.g->ArrowWindow(arrLeft)->isVisible());
    // A column index from elsewhere names no column of this grid: the handler hears of it.
    f.drop(m, f.rect(2, 0).center());
    EXPECT_EQ(f.g->Cells(f.g->RealColIndex(2), 0), "H2");
    EXPECT_EQ(drops, QStringList{"0 5 2"});
}

// Presses on a header cell and moves the pointer away with the button held: the column's drag starts.
void startHeaderDrag(Fixture& f, int col) {
    auto& dd = f.g->DragDropSettings();
    dd.SetOleDropSource(true);
    dd.SetOleColumnDragDrop(true);
    f.setOption(plat::goRangeSelect, true);
    f.g->SetSelection({col, 0, col, 9});
    startDrag(f, f.rect(col, 0).center());
}

// A column dragged by its header onto a header that reorders moves there when it is that grid's own;
// from another grid's header it names that grid's column, and only the drop handler hears of it.
TEST(ExGridDragDrop, HeaderDropsMoveOnlyTheGridsOwnColumn) {
    const struct {
        const char* name;
        bool fromOther, reorder;
        QString headAt2;  // the header shown at column 2 of the target afterwards
    } cases[] = {
        {"own column, reordering", false, true, "H5"},
        {"own column, no reordering", false, false, "H2"},
        {"another grid's column, reordering", true, true, "H2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture dst;
        std::unique_ptr<Fixture> other(c.fromOther ? new Fixture : nullptr);
        Fixture& src = c.fromOther ? *other : dst;
        dst.g->DragDropSettings().SetOleColumnReorder(c.reorder);
        QStringList drops;
        dst.g->OnOleDropCol = [&](QObject*, int r, int col, int t) {
            drops << QStringLiteral("%1 %2 %3").arg(r).arg(col).arg(t);
        };
        ScriptedDrop loop{&dst, dst.rect(2, 0).center(), {}};
        src.g->SetOleDragLoop(std::ref(loop));
        startHeaderDrag(src, 5);
        ASSERT_EQ(loop.runs, 1);
        EXPECT_EQ(drops, QStringList{"0 5 2"});
        QStringList heads;
        for (int col = 0; col < 8; ++col) heads << dst.g->Cells(dst.g->RealColIndex(col), 0);
        EXPECT_EQ(heads[2], c.headAt2);
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(dst.g->Cells(dst.g->RealColIndex(col), 1).mid(1, 1), heads[col].mid(1)) << "cells go with their header";
        if (c.fromOther) EXPECT_EQ(src.g->Cells(src.g->RealColIndex(5), 0), "H5") << "the source keeps its column";
    }
}

// The drag's handlers are the program's code, and the drag loop runs the whole program (a drop
// elsewhere may close the form the source grid stands on): a grid freed on any of them ends the
// drag, nothing of it touched after, no later handler told.
namespace {

enum class FreedIn { OnOleDrag, OnOleDragStart, TheLoop, OnOleDragStop };

struct DragFreeingCase {
    const char* name;
    bool header;  // a column dragged by its header, else cells
    FreedIn in;
    std::vector<std::string> seen;  // the handlers told and the loop run, the last one freeing the grid
};

void PrintTo(const DragFreeingCase& c, std::ostream* os) { *os << c.name; }

class ExGridDragSourceFreed : public testing::TestWithParam<DragFreeingCase> {};

}  // namespace

TEST_P(ExGridDragSourceFreed, TheDragEndsWithTheGrid) {
    const DragFreeingCase& tc = GetParam();
    Fixture f;
    QPointer<TExStringGrid> g = f.g;
    auto& dd = g->DragDropSettings();
    dd.SetOleDropSource(true);
    dd.SetOleColumnDragDrop(tc.header);
    dd.SetShowCells(false);
    f.setOption(plat::goRangeSelect, true);
    f.setOption(plat::goRowSelect, !tc.header);
    dd.SetOleRemoveRows(!tc.header);
    g->SetSelection(tc.header ? plat::TGridRect{4, 0, 4, 9} : plat::TGridRect{1, 3, 7, 4});
    std::vector<std::string> seen;
    auto note = [&](const char* what, FreedIn here) {
        seen.emplace_back(what);
        if (here == tc.in) delete g.data();
    };
    g->OnOleDrag = [&](QObject*, int, int, QString&, bool&) { note("drag", FreedIn::OnOleDrag); };
    g->OnOleDragStart = [&](QObject*, int, int) { note("start", FreedIn::OnOleDragStart); };
    g->OnOleDragStop = [&](QObject*, Qt::DropAction) { note("stop", FreedIn::OnOleDragStop); };
    g->SetOleDragLoop([&](TSGDropSource&, std::unique_ptr<QMimeData>, Qt::DropActions, const TDragFeedback&) {
        note("loop", FreedIn::TheLoop);
        return Qt::MoveAction;
    });
    const QPoint from = f.rect(4, tc.header ? 0 : 3).center();
    QTest::mousePress(f.cells(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(g->SelectionClick());
    const QPoint to = from + QPoint(0, 6);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), f.cells()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.cells(), &move);
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(seen, tc.seen);
}

INSTANTIATE_TEST_SUITE_P(
    ExGridDragDrop, ExGridDragSourceFreed,
    testing::Values(DragFreeingCase{"CellsOnOleDrag", false, FreedIn::OnOleDrag, {"drag"}},
                    DragFreeingCase{"CellsOnOleDragStart", false, FreedIn::OnOleDragStart, {"drag", "start"}},
                    DragFreeingCase{"CellsInTheLoop", false, FreedIn::TheLoop, {"drag", "start", "loop"}},
                    DragFreeingCase{"CellsOnOleDragStop", false, FreedIn::OnOleDragStop, {"drag", "start", "loop", "stop"}},
                    DragFreeingCase{"HeaderOnOleDragStart", true, FreedIn::OnOleDragStart, {"start"}},
                    DragFreeingCase{"HeaderInTheLoop", true, FreedIn::TheLoop, {"start", "loop"}},
                    DragFreeingCase{"HeaderOnOleDragStop", true, FreedIn::OnOleDragStop, {"start", "loop", "stop"}}),
    [](const testing::TestParamInfo<DragFreeingCase>& info) { return std::string(info.param.name); });

// A grid on a form being designed.
class DesignedGrid : public TExStringGrid {
public:
    bool IsDesignTime() const override { return true; }
};

TEST(ExGridDragDrop, OleDropTargetSwitchesDropsOnAndOff) {
    Fixture f;
    ASSERT_NE(f.g->OleDropTargetObject(), nullptr);
    EXPECT_TRUE(f.g->OleDropTargetRegistered());
    EXPECT_TRUE(f.cells()->acceptDrops());
    f.g->DragDropSettings().SetOleDropTarget(false);
    EXPECT_EQ(f.g->OleDropTargetObject(), nullptr);
    EXPECT_FALSE(f.cells()->acceptDrops());
    f.drop(*textData("x"), f.rect(2, 2).center());
    EXPECT_EQ(f.g->Cells(2, 2), "c2r2");
    f.g->DragDropSettings().SetOleDropTarget(true);
    f.drop(*textData("x"), f.rect(2, 2).center());
    EXPECT_EQ(f.g->Cells(2, 2), "x");

    Fixture d(new DesignedGrid);
    EXPECT_TRUE(d.g->DragDropSettings().OleDropTarget());
    EXPECT_EQ(d.g->OleDropTargetObject(), nullptr);
    EXPECT_FALSE(d.g->OleDropTargetRegistered());
}

TEST(ExGridDragDrop, AcceptFlagsReachTheTargetWhenLoaded) {
    Fixture f;
    f.g->DragDropSettings().SetOleAcceptText(false);
    f.g->DragDropSettings().SetOleAcceptFiles(false);
    f.g->Loaded();
    EXPECT_FALSE(f.g->OleDropTargetObject()->AcceptText());
    EXPECT_FALSE(f.g->OleDropTargetObject()->AcceptFiles());
    EXPECT_TRUE(f.g->OleDropTargetObject()->AcceptURLs());
    f.drop(*textData("x"), f.rect(2, 2).center());
    EXPECT_EQ(f.g->Cells(2, 2), "c2r2");
}

// An address dragged with no text of its own: the address itself is written and reported.
TEST(ExGridDragDrop, AddressWithoutTextWritesTheAddress) {
    Fixture f;
    QString seen = "none";
    f.g->OnOleDropURL = [&](QObject*, int, int, const QString& url, bool&) { seen = url; };
    QMimeData m;
    m.setData(sgdd::MimeUriList, "https://example.org/only\r\n");
    EXPECT_NE(f.drop(m, f.rect(3, 2).center()), Qt::IgnoreAction);
    EXPECT_EQ(seen, "https://example.org/only");
    EXPECT_EQ(f.g->Cells(3, 2), "https://example.org/only");
}

// A drop handler that takes the rows and columns away leaves nothing to write: the drop writes
// nothing and raises no error.
TEST(ExGridDragDrop, AddressDropWhoseHandlerTakesTheCellsAwayWritesNothing) {
    testing_support::RecordingDialogs dialogs;
    Fixture f;
    f.g->OnOleDropURL = [&](QObject*, int, int, const QString&, bool&) {
        f.g->SetRowCount(2);
        f.g->SetColCount(2);
    };
    QMimeData m;
    m.setData(sgdd::MimeUriList, "https://example.org/only\r\n");
    f.drop(m, f.rect(3, 4).center());
    EXPECT_EQ(f.g->RowCount(), 2);
    EXPECT_EQ(f.g->ColCount(), 2);
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

// Each kind a drag carries is taken only when its accept flag is on; a drag that brings nothing
// the grid takes shows no drop and changes nothing.
TEST(ExGridDragDrop, AcceptFlagsStopTheKindsTheyRefuse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csvPath = dir.filePath("two.csv");
    {
        QFile file(csvPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a,b\r\nc,d\r\n");
    }
    // A file manager's drag: the file's address and its path as text.
    const auto fileDrag = [&] {
        auto m = std::make_unique<QMimeData>();
        m->setData(sgdd::MimeUriList, QUrl::fromLocalFile(csvPath).toEncoded() + "\r\n");
        m->setData(sgdd::MimeUnicodeText, csvPath.toUtf8());
        return m;
    };
    const auto addressDrag = [] {
        auto m = std::make_unique<QMimeData>();
        m->setData(sgdd::MimeUriList, "https://example.org/x\r\n");
        m->setData(sgdd::MimeUnicodeText, "https://example.org/x");
        return m;
    };
    struct Case {
        const char* name;
        bool files, urls, text;
        std::function<std::unique_ptr<QMimeData>()> data;
        bool taken;
    } cases[] = {
        {"a file with files off", false, true, true, fileDrag, false},
        {"a file with files on loads it", true, true, true, fileDrag, true},
        {"an address with addresses off", true, false, true, addressDrag, false},
        {"an address with text off still an address", true, true, false, addressDrag, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto& dd = f.g->DragDropSettings();
        dd.SetOleAcceptFiles(c.files);
        dd.SetOleAcceptURLs(c.urls);
        dd.SetOleAcceptText(c.text);
        f.g->Loaded();
        bool askedFile = false, askedURL = false;
        f.g->OnOleDropFile = [&](QObject*, int, int, const QString&, bool&) { askedFile = true; };
        f.g->OnOleDropURL = [&](QObject*, int, int, const QString&, bool&) { askedURL = true; };
        const auto m = c.data();
        EXPECT_EQ(f.enter(*m, f.rect(3, 2).center()) != Qt::IgnoreAction, c.taken) << c.name;
        f.drop(*m, f.rect(3, 2).center());
        if (c.taken) {
            EXPECT_TRUE(askedFile || askedURL) << c.name;
            continue;
        }
        EXPECT_FALSE(askedFile || askedURL) << c.name;
        ASSERT_EQ(f.g->ColCount(), 8) << c.name;
        ASSERT_EQ(f.g->RowCount(), 10) << c.name;
        QStringList changed;
        for (int col = 0; col < 8; ++col)
            for (int r = 1; r < 10; ++r)
                if (f.g->Cells(col, r) != QStringLiteral("c%1r%2").arg(col).arg(r)) changed << f.g->Cells(col, r);
        EXPECT_TRUE(changed.isEmpty()) << c.name << ": " << changed.join(", ").toStdString();
    }
}

// A move whose drop lands on its own cells keeps what the drop wrote: only the source cells (or
// rows) the drop did not write are cleared (or removed).
TEST(ExGridDragDrop, MovesOverlappingTheirSourceKeepWhatTheyWrote) {
    struct Case {
        const char* name;
        bool rows, insert;
        plat::TGridRect sel;
        QPoint from, to;  // cells pressed and dropped on
        std::vector<std::pair<QPoint, QString>> expect;
        int rowCount;
    } cases[] = {
        {"a block one column right", false, false, {1, 1, 2, 2}, {1, 1}, {2, 1},
         {{{1, 1}, ""}, {{2, 1}, "c1r1"}, {{3, 1}, "c2r1"}, {{1, 2}, ""}, {{2, 2}, "c1r2"}, {{3, 2}, "c2r2"},
          {{4, 1}, "c4r1"}},
         10},
        {"a block one row down", false, false, {1, 3, 2, 4}, {1, 3}, {1, 4},
         {{{1, 3}, ""}, {{2, 3}, ""}, {{1, 4}, "c1r3"}, {{2, 4}, "c2r3"}, {{1, 5}, "c1r4"}, {{2, 5}, "c2r4"}},
         10},
        {"rows one row down", true, false, {1, 5, 7, 6}, {3, 5}, {3, 6},
         {{{1, 4}, "c1r4"}, {{1, 5}, "c1r5"}, {{7, 6}, "c7r6"}, {{1, 7}, "c1r8"}},
         9},
        {"a block up over inserted rows", false, true, {1, 5, 2, 6}, {1, 5}, {1, 2},
         {{{1, 2}, "c1r5"}, {{2, 3}, "c2r6"}, {{1, 4}, "c1r2"}, {{1, 5}, "c1r3"}, {{2, 6}, "c2r4"}, {{1, 7}, ""},
          {{2, 8}, ""}, {{3, 7}, "c3r5"}},
         12},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(c.rows ? plat::goRowSelect : plat::goRangeSelect, true);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetShowCells(false);
        dd.SetOleEntireRows(c.rows);
        dd.SetOleRemoveRows(c.rows);
        dd.SetOleInsertRows(c.insert);
        f.g->SetSelection(c.sel);
        ScriptedDrop loop{&f, f.rect(c.to.x(), c.to.y()).center(), {}};
        f.g->SetOleDragLoop(std::ref(loop));
        startDrag(f, f.rect(c.from.x(), c.from.y()).center());
        ASSERT_EQ(loop.runs, 1) << c.name;
        EXPECT_EQ(f.g->RowCount(), c.rowCount) << c.name;
        for (const auto& [at, text] : c.expect)
            EXPECT_EQ(f.g->Cells(at.x(), at.y()).toStdString(), text.toStdString())
                << c.name << " at " << at.x() << "," << at.y();
    }
}

// Whole rows carry their fixed column: a move keeps its text, a copy repeats it.
TEST(ExGridDragDrop, WholeRowsMovedKeepTheirFixedColumn) {
    for (bool move : {true, false}) {
        Fixture f;
        f.setOption(plat::goRowSelect, true);
        auto& dd = f.g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleEntireRows(true);
        dd.SetOleInsertRows(true);
        dd.SetOleRemoveRows(true);
        dd.SetShowCells(false);
        f.g->SetSelection({1, 5, 7, 6});
        ScriptedDrop loop{&f, f.rect(3, 2).center(), move ? Qt::KeyboardModifiers{} : Qt::ControlModifier};
        f.g->SetOleDragLoop(std::ref(loop));
        startDrag(f, f.rect(3, 5).center());
        ASSERT_EQ(loop.runs, 1);
        EXPECT_EQ(f.g->Cells(0, 2), "c0r5") << move;
        EXPECT_EQ(f.g->Cells(0, 3), "c0r6") << move;
        EXPECT_EQ(f.g->Cells(0, 4), "c0r2") << move;
        int copies = 0;
        for (int r = 0; r < f.g->RowCount(); ++r) copies += f.g->Cells(0, r) == "c0r5";
        EXPECT_EQ(copies, move ? 1 : 2) << move;
    }
}

TEST(ExGridDragDrop, SortSettingsTextSortsByTheIndexColumns) {
    Fixture f;
    const char* rows[][2] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "1"}};
    f.g->SetRowCount(5);
    for (int r = 0; r < 4; ++r) {
        f.g->SetCells(1, r + 1, rows[r][0]);
        f.g->SetCells(4, r + 1, rows[r][1]);
    }
    f.g->SortSettings().LoadFromString("i;u1;d4");
    EXPECT_TRUE(f.g->SortSettings().IndexShow());
    QStringList got;
    for (int r = 1; r < 5; ++r) got << f.g->Cells(1, r) + f.g->Cells(4, r);
    EXPECT_EQ(got, (QStringList{"a2", "a1", "b3", "b1"}));
    EXPECT_EQ(f.g->SortSettings().SaveToString(), "i;u1;d4");
}

}  // namespace

// Two grids to try drag and drop by hand, for GRID_DRAG_LOOK_SECONDS: rows dragged inside the left
// grid move, cells dragged to the right grid are copied there, headers drag columns across; each
// drop is printed.
TEST(ExGridDragDrop, Look) {
    const int seconds = qEnvironmentVariableIntValue("GRID_DRAG_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set GRID_DRAG_LOOK_SECONDS to try drag and drop by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Grid drag and drop"));
    window.resize(900, 360);
    const auto make = [&](int x, const char* prefix) {
        auto* g = new TExStringGrid(&window);
        g->setGeometry(x, 10, 430, 340);
        g->SetColCount(6);
        g->SetRowCount(20);
        for (int c = 0; c < 6; ++c) {
            g->SetCells(c, 0, QStringLiteral("%1 H%2").arg(prefix).arg(c));
            for (int r = 1; r < 20; ++r) g->SetCells(c, r, QStringLiteral("%1%2r%3").arg(prefix).arg(c).arg(r));
        }
        plat::TGridOptions opts = g->Options();
        opts.include(plat::goEditing);
        opts.include(plat::goRangeSelect);
        g->SetOptions(opts);
        g->Loaded();
        auto& dd = g->DragDropSettings();
        dd.SetOleDropTarget(true);
        dd.SetOleDropSource(true);
        dd.SetOleInsertRows(true);
        dd.SetOleColumnDragDrop(true);
        g->OnOleDropped = [prefix](QObject*, const plat::TGridRect& r) {
            qInfo("%s: dropped on %d, %d .. %d, %d", prefix, r.Left, r.Top, r.Right, r.Bottom);
        };
        return g;
    };
    make(10, "L");
    make(460, "R");
    window.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// The drag's first handlers may remove rows or columns, the pressed cell among them: the drag goes
// on with what is left, or ends when the column it was to drag is gone, without an error.
TEST(ExGridDragDrop, StartHandlersThatRemoveThePressedCellLeaveTheDragSound) {
    enum class In { OnOleDrag, OnOleDragStart };
    const struct {
        const char* name;
        bool header, showCells;
        In in;
        int loops;
        std::vector<Qt::DropAction> stops;
    } cases[] = {
        {"cells, rows removed on OnOleDrag", false, false, In::OnOleDrag, 1, {Qt::CopyAction}},
        {"cells shown, rows removed on OnOleDragStart", false, true, In::OnOleDragStart, 1, {Qt::CopyAction}},
        {"header, its column removed on OnOleDragStart", true, false, In::OnOleDragStart, 0, {Qt::IgnoreAction}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs boxes;
        Fixture f;
        TExStringGrid* g = f.g;
        auto& dd = g->DragDropSettings();
        dd.SetOleDropSource(true);
        dd.SetOleColumnDragDrop(c.header);
        dd.SetShowCells(c.showCells);
        f.setOption(plat::goRangeSelect, true);
        g->SetSelection(c.header ? plat::TGridRect{4, 0, 4, 9} : plat::TGridRect{1, 3, 7, 8});
        const auto remove = [&](In here) {
            if (here != c.in) return;
            if (c.header) g->SetColCount(2);
            else g->SetRowCount(2);
        };
        g->OnOleDrag = [&](QObject*, int, int, QString&, bool&) { remove(In::OnOleDrag); };
        g->OnOleDragStart = [&](QObject*, int, int) { remove(In::OnOleDragStart); };
        std::vector<Qt::DropAction> stops;
        g->OnOleDragStop = [&](QObject*, Qt::DropAction e) { stops.push_back(e); };
        int loops = 0;
        g->SetOleDragLoop([&](TSGDropSource&, std::unique_ptr<QMimeData>, Qt::DropActions, const TDragFeedback&) {
            ++loops;
            return Qt::CopyAction;
        });
        startDrag(f, f.rect(4, c.header ? 0 : 3).center());
        EXPECT_TRUE(boxes.errors().isEmpty()) << boxes.errors().join(u'|').toStdString();
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(stops, c.stops);
    }
}

TEST(ExGridDragDrop, DragOverTheFixedColumnScrollsTheColumnsBackOnEveryOtherMove) {
    Fixture f;
    f.g->SetColCount(30);
    f.g->SetLeftCol(6);
    ASSERT_EQ(f.g->LeftCol(), 6);
    const auto m = textData("t");
    f.enter(*m, f.rect(0, 3).center());
    const int first = f.g->LeftCol();
    EXPECT_LE(first, 6);
    std::vector<int> lefts{first};
    for (int i = 0; i < 4; ++i) {
        f.over(*m, f.rect(0, 3).center());
        lefts.push_back(f.g->LeftCol());
    }
    f.leave();
    // One column back on every other move, never past the first normal column.
    EXPECT_EQ(lefts.back(), first == 6 ? 4 : 3);
    for (size_t i = 1; i < lefts.size(); ++i) EXPECT_GE(lefts[i - 1] - lefts[i], 0);
    EXPECT_GE(f.g->LeftCol(), f.g->FixedCols());
}
