// Faults found by reading the grid's recent mends, each kept as a disabled case until mended. The
// comment above each says what should happen and what does.
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/EditorKindGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The second grid drop-down's edit chooses an item as the user types; a text typed on past it, or
// typed inside it, names no item any more. The multi-column list lets its ItemIndex go then (a
// program reading ItemIndex must not get an item the edit no longer shows); this one keeps it.
// Should: ItemIndex -1 once the edit shows a text that names no item. Does: ItemIndex still names
// the item the text was completed to.
TEST(ReaderFaultsR9, DISABLED_GridDropDownItemIndexFollowsAFreeText) {
    const struct {
        const char* name;
        int caret;  // where the caret goes before "x" (-1: where the typing left it)
        const char* shown;
    } cases[] = {{"typed on past the item", -1, "Bx"}, {"typed inside the item", 2, "Baxnana"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (int k = 0; k < 2; ++k) edit->Columns().Add().Header = QStringLiteral("H%1").arg(k);
        for (const QStringList& t : {QStringList{"Apple", "red"}, QStringList{"Banana", "yellow"}})
            edit->Items().Add().SetText(t);
        edit->Loaded();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClick(edit, 'b');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), "Banana");
        ASSERT_EQ(edit->ItemIndex(), 1);
        if (c.caret >= 0) {
            QTest::keyClick(edit, Qt::Key_Home);
            for (int i = 0; i < c.caret; ++i) QTest::keyClick(edit, Qt::Key_Right);
            QApplication::processEvents();
            ASSERT_EQ(edit->TextRules().SelStart(), c.caret);
            ASSERT_EQ(edit->TextRules().SelLength(), 0);
        }
        QTest::keyClick(edit, 'x');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex still names Banana while the edit shows " << c.shown;
        delete edit;
    }
}

// A link's pop-up window loses the activation: the link hands its value to the grid's own text
// editor, then ends the edit. The text written into that editor reaches the grid's change handler,
// which may free the grid (the link is the program's and lives on). The exit then goes on with the
// grid it read before the write.
// Should: the exit stops once the grid is gone. Does: ASan reports a heap use after free of the grid.
TEST(ReaderFaultsR9, DISABLED_APopupLinksExitWhoseChangeHandlerFreesTheGrid) {
    QWidget host;
    host.resize(520, 260);
    QPointer<TExStringGrid> g = new TExStringGrid(&host);
    g->setGeometry(0, 0, 480, 200);
    g->SetColCount(4);
    g->SetRowCount(5);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
        if (ACol == 1) E = edCustom;
    };
    QPointer<LineLink> link = new LineLink;
    link->EditStyle = esPopup;
    link->PopupWidth = 80;
    link->PopupHeight = 30;
    g->SetEditLink(link);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&host));
    // The grid's own text editor is made by an edit of a plain cell.
    g->FocusCell(2, 1);
    g->setFocus();
    QApplication::processEvents();
    QTest::keyClick(g->viewport(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_NE(g->NormalEdit(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    g->FocusCell(1, 1);
    g->setFocus();
    QApplication::processEvents();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &f2);
    QApplication::processEvents();
    ASSERT_TRUE(link->edit) << "no edit opened";
    link->edit->setText(QStringLiteral("new"));
    int calls = 0;
    g->OnEditChange = [&](QObject*, int, int, const QString&) {
        if (calls++ == 0) delete g.data();
    };
    link->FormExit(link->edit);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
    delete link.data();
}

// A block moved before one of its own rows (ToIndex inside the block, reaching the last row) stays
// where it is, but a hidden row standing among the block's rows goes ahead of the block (hidden rows
// do not travel with a moved block). The stored places of the block's rows change with it, and the
// marks kept by stored row (a persistent selection) are not moved with them: the row flags are left
// alone whenever the block's new place is its old one.
// Should: the picked row keeps its mark and no other row gets it. Does: the mark goes over to the row
// before it (r4 instead of r5), shown and once every row is shown again.
TEST(ReaderFaultsR9, DISABLED_AMoveOfABlockOntoItselfKeepsThePickedRow) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(8);
    g.SetFixedRows(1);
    g.SetFixedCols(1);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.MouseActions().SetRowSelectPersistent(true);
    auto o = g.Options();
    o.include(plat::goRowSelect);
    g.SetOptions(o);
    for (int r = 1; r < 8; ++r) g.SetCells(1, r, QStringLiteral("r%1").arg(r));
    g.HideRow(6);  // shown now: r1 .. r5, r7
    ASSERT_EQ(g.Cells(1, 5), "r5");
    g.SetRowSelect(g.RealRowIndex(5), true);  // kept by stored row
    ASSERT_TRUE(g.IsSelected(1, 5));
    // The block r4, r5, r7 before its own second row: it stays.
    g.MoveRows(4, 5, 3);
    ASSERT_EQ(g.Cells(1, 5), "r5");
    for (int r = 1; r < g.RowCount(); ++r)
        EXPECT_EQ(g.IsSelected(1, r), g.Cells(1, r) == "r5") << "row " << r << " holding " << g.Cells(1, r).toStdString();
    g.UnHideRowsAll();
    for (int r = 1; r < g.RowCount(); ++r)
        EXPECT_EQ(g.IsSelected(1, r), g.Cells(1, r) == "r5") << "shown again: row " << r << " holding "
                                                              << g.Cells(1, r).toStdString();
}

// Enter on a check-box cell moves on to the next cell (the advance on Enter) and then reads the
// grid's navigation settings. The move reaches the program's handlers (the cell's selection, a
// column put in at the end), which may free the grid; the advance tells so, but the key goes on.
// Should: the key ends once the grid is gone. Does: ASan reports a heap use after free of the grid
// in the key-press step after the advance.
TEST(ReaderFaultsR9, DISABLED_EnterOnACheckBoxCellWhoseAdvanceFreesTheGrid) {
    const struct {
        const char* name;
        int col;  // the check-box cell's column, in the last row
        bool insert;  // top to bottom from the last cell: a column is put in at the end
    } cases[] = {{"the next cell's selection", 1, false}, {"a column put in at the end", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(520, 260);
        QPointer<TExStringGrid> g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 480, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->Navigation().SetAdvanceOnEnter(true);
        g->Navigation().SetAdvanceDirection(c.insert ? adTopBottom : adLeftRight);
        g->Navigation().SetAdvanceInsert(c.insert);
        g->AddCheckBox(c.col, 4, false, false);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        g->FocusCell(c.col, 4);
        g->setFocus();
        QApplication::processEvents();
        int calls = 0;
        const auto free = [&] {
            if (calls++ == 0) delete g.data();
        };
        if (c.insert)
            g->OnAutoInsertCol = [free](QObject*, int) { free(); };
        else
            g->OnSelectCell = [free](QObject*, int, int, bool&) { free(); };
        QTest::keyClick(g->viewport(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(g.isNull());
    }
}

}  // namespace

// Row marks (disabled, modified, picked) against a plain model: a random walk of row changes (hide,
// show, move one or a block, exchange, insert, remove, mark) on a grid whose rows carry an id in a
// cell. The model keeps each id's marks; after every step each shown row's marks are its id's, and
// the list of picked rows names exactly the picked rows that are shown.
namespace {

struct Marks {
    bool disabled = false, modified = false, picked = false;
};

struct Walk {
    TExStringGrid g;
    std::map<QString, Marks> model;
    bool persistent;
    int nextId = 0;
    std::string log;

    explicit Walk(bool Persistent) : persistent(Persistent) {
        g.SetColCount(3);
        g.SetRowCount(12);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.ShowModified().SetEnabled(true);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(Persistent);
        auto o = g.Options();
        o.include(plat::goRowSelect);
        g.SetOptions(o);
        for (int r = 1; r < g.RowCount(); ++r) name(r);
    }
    void name(int r) {
        const QString id = QStringLiteral("id%1").arg(nextId++);
        g.SetCells(1, r, id);
        model[id] = {};
    }
    int dataRows() const { return g.RowCount() - 1; }

    void check(const char* when) {
        SCOPED_TRACE(when);
        std::set<int> listed;
        for (int r = 1; r < g.RowCount(); ++r) {
            const QString id = g.Cells(1, r);
            ASSERT_TRUE(model.count(id)) << "row " << r << " holds an unknown id " << id.toStdString() << "\n" << log;
            const Marks& m = model[id];
            EXPECT_EQ(!g.GetRowEnabled(r), m.disabled) << "disabled, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.GetRowModified(r), m.modified) << "modified, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.IsSelected(1, r), m.picked) << "picked, row " << r << " " << id.toStdString() << "\n" << log;
            if (m.picked) listed.insert(persistent ? g.RealRowIndex(r) : r);
        }
        std::set<int> got;
        for (int i = 0; i < g.SelectedRowCount(); ++i)
            if (!persistent || !g.IsHiddenRow(g.SelectedRow(i))) got.insert(g.SelectedRow(i));
        EXPECT_EQ(got, listed) << log;
    }

    void step(std::mt19937& rng) {
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int n = dataRows();
        switch (pick(0, 9)) {
            case 0:
            case 1: {  // mark a shown row
                const int r = pick(1, n);
                const QString id = g.Cells(1, r);
                const int which = pick(0, 2);
                const bool on = pick(0, 1) == 1;
                log += "mark " + std::to_string(which) + (on ? " on " : " off ") + std::to_string(r) + "\n";
                if (which == 0) {
                    g.SetRowEnabled(r, !on);
                    model[id].disabled = on;
                } else if (which == 1) {
                    g.SetRowModified(r, on);
                    model[id].modified = on;
                } else {
                    // A persistent selection is kept, and set, by stored row.
                    g.SetRowSelect(persistent ? g.RealRowIndex(r) : r, on);
                    model[id].picked = on;
                }
                break;
            }
            case 2:
                if (n > 3) {
                    const int r = pick(1, n);
                    log += "hide " + std::to_string(r) + "\n";
                    g.HideRow(r);
                }
                break;
            case 3:
                if (pick(0, 3) == 0) {
                    log += "unhide all\n";
                    g.UnHideRowsAll();
                }
                break;
            case 4: {
                const int a = pick(1, n), b = pick(1, n);
                log += "move " + std::to_string(a) + " " + std::to_string(b) + "\n";
                (void)g.MoveRow(a, b);
                break;
            }
            case 5: {
                const int count = pick(1, 3);
                if (n <= count + 1) break;
                const int from = pick(1, n - count + 1), to = pick(1, n);
                log += "move block " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(count) + "\n";
                g.MoveRows(from, to, count);
                break;
            }
            case 6: {
                const int a = pick(1, n), b = pick(1, n);
                log += "swap " + std::to_string(a) + " " + std::to_string(b) + "\n";
                g.SwapRows(a, b);
                break;
            }
            case 7: {
                if (n > 20) break;
                const int r = pick(1, n);
                log += "insert " + std::to_string(r) + "\n";
                g.InsertRows(r, 1);
                name(r);
                break;
            }
            default: {
                if (n < 4) break;
                const int r = pick(1, n);
                log += "remove " + std::to_string(r) + "\n";
                model.erase(g.Cells(1, r));
                g.RemoveRows(r, 1);
                break;
            }
        }
    }
};

}  // namespace

// The walk above, seeded: in the persistent selection a seed meets the fault held by
// DISABLED_AMoveOfABlockOntoItselfKeepsThePickedRow (seed 36 of the stored-row half fails there), so the
// walk waits with it.
TEST(ReaderFaultsR9, DISABLED_RowMarksFollowTheirRowsThroughRandomRowChanges) {
    for (const bool persistent : {false, true})
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << (persistent ? "kept by stored row" : "kept by shown row") << ", seed "
                                            << seed);
            Walk w(persistent);
            std::mt19937 rng(seed);
            for (int i = 0; i < 60 && !testing::Test::HasFailure(); ++i) {
                w.step(rng);
                w.check("after the step");
            }
            if (testing::Test::HasFailure()) return;
            w.log += "unhide all\n";
            w.g.UnHideRowsAll();
            w.check("every row shown again");
            if (testing::Test::HasFailure()) return;
        }
}
