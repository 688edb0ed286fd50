// Keys on a shown grid down roads the other key tests leave: Enter switching editing on for a
// range-select-and-edit grid, Home and End of whole rows with row flags, arrows over fixed cells,
// the row flags following arrows and Space, the partner grid following, and the Tab advance
// down columns, into the next row past the last tab stop, and appending above the footer.
#include "grid/ExGrid.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

// A shown grid of 4 columns and 6 rows (one fixed of each), its cells "c<col>r<row>", the focus in it.
struct KeyGrid {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    KeyGrid() {
        form.resize(560, 340);
        g->setGeometry(0, 0, 480, 300);
        g->SetColCount(4);
        g->SetRowCount(6);
        for (int c = 1; c < 4; ++c)
            for (int r = 1; r < 6; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        g->Loaded();
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    void option(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    }
    std::pair<int, int> cell() const { return {g->Col(), g->Row()}; }
    std::vector<int> selectedRows() {
        std::vector<int> v;
        for (int r = 0; r < g->RowCount(); ++r)
            if (g->GetRowSelect(r)) v.push_back(r);
        return v;
    }
    bool editorShown() const { return g->InplaceEditor() && g->InplaceEditor()->isVisible(); }
};

}  // namespace

TEST(GridKeyRoads, F2OnAnEditableCellOfARangeSelectGridSwitchesEditingOnAndOpensTheEditor) {
    for (int key : {Qt::Key_F2}) {
        KeyGrid f;
        f.g->MouseActions().SetRangeSelectAndEdit(true);
        f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 3; };
        f.g->FocusCell(3, 2);
        f.key(key);
        EXPECT_FALSE(f.g->Options().contains(plat::goEditing)) << key;
        EXPECT_FALSE(f.editorShown()) << key;
        f.g->FocusCell(2, 2);
        f.key(key);
        EXPECT_TRUE(f.g->Options().contains(plat::goEditing)) << key;
        EXPECT_TRUE(f.editorShown()) << key;
    }
}

TEST(GridKeyRoads, HomeAndEndOfWholeRowsCarryTheRowFlags) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::pair<int, int> cell;
        std::vector<int> flagged;
    } cases[] = {
        {"End", Qt::Key_End, Qt::NoModifier, {2, 5}, {5}},
        {"Home", Qt::Key_Home, Qt::NoModifier, {2, 1}, {1}},
        // Shift selects the rows whole: the current cell ends at the far corner of the selection.
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {3, 5}, {3, 4, 5}},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, {1, 1}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        KeyGrid f;
        f.option(plat::goRowSelect, true);
        f.g->Navigation().SetHomeEndKey(heFirstLastRow);
        f.g->MouseActions().SetDisjunctRowSelect(true);
        f.g->FocusCell(2, 3);
        f.g->SetRowSelect(3, true);
        f.key(c.key, c.mods);
        EXPECT_EQ(f.cell(), c.cell) << c.name;
        EXPECT_EQ(f.selectedRows(), c.flagged) << c.name;
    }
}

TEST(GridKeyRoads, ArrowsJumpOverFixedCellsAndTellTheKeyOnce) {
    std::vector<int> downs;
    KeyGrid f;
    f.g->OnIsFixedCell = [](QObject*, int r, int c, bool& fixed) { fixed = c == 2 || (c == 1 && r == 3); };
    f.g->OnKeyDown = [&](QObject*, uint16_t& k, plat::TShiftState) { downs.push_back(k); };
    f.g->FocusCell(1, 2);
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.cell(), std::pair(3, 2));
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.cell(), std::pair(1, 2));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.cell(), std::pair(1, 4));
    EXPECT_EQ(downs, (std::vector<int>{plat::VK_RIGHT, plat::VK_LEFT, plat::VK_DOWN}));
}

// The fixed-cell query runs once for each cell an arrow jumps over; a handler there that frees the
// grid at any of the asks before the key's notice ends the key: no move and no notice on the freed grid.
TEST(GridKeyRoads, AFixedCellQueryThatFreesTheGridEndsTheArrowKey) {
    for (int key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
        // freeAt 0 frees nothing and counts the asks made before the notice.
        int asksBeforeNotice = 0;
        for (int freeAt = 0; freeAt <= asksBeforeNotice; ++freeAt) {
            KeyGrid f;
            f.g->FocusCell(2, 3);
            int asked = 0;
            bool told = false;
            f.g->OnIsFixedCell = [&](QObject*, int, int, bool& fixed) {
                fixed = true;
                if (++asked == freeAt) {
                    delete f.g;
                    f.g = nullptr;
                }
            };
            f.g->OnKeyDown = [&](QObject*, uint16_t&, plat::TShiftState) {
                told = true;
                if (freeAt == 0) asksBeforeNotice = asked;
            };
            f.key(key);
            if (freeAt == 0) {
                // Every cell past the current one is fixed up to the edge: the walk asks more than once.
                ASSERT_GE(asksBeforeNotice, 2) << key;
                continue;
            }
            EXPECT_EQ(f.g, nullptr) << key << " freed at ask " << freeAt;
            EXPECT_FALSE(told) << key << " freed at ask " << freeAt;
        }
    }
}

// A handler the key reaches frees the grid at one of its calls: the key ends there, whichever call
// it was, and touches nothing of the freed grid (freeAt 0 frees nothing and counts the calls).
TEST(GridKeyRoads, AHandlerThatFreesTheGridAtAnyOfItsCallsEndsTheKey) {
    using Ask = std::function<void()>;
    struct Case {
        const char* name;
        std::function<void(KeyGrid&)> setup;
        std::function<void(TExStringGrid&, Ask)> arm;  // sets the handler, which calls Ask each time
        int key;
    } cases[] = {
        // The tab stops of a grid without goEditing are the cells not fixed.
        {"Tab, fixed-cell query",
         [](KeyGrid& f) {
             f.option(plat::goTabs, true);
             f.g->FocusCell(1, 2);
         },
         [](TExStringGrid& g, Ask ask) { g.OnIsFixedCell = [ask](QObject*, int, int, bool&) { ask(); }; },
         Qt::Key_Tab},
        // Space of a disjunct cell selection lists the cell at its release, unless it is fixed.
        {"Space listing a cell, fixed-cell query",
         [](KeyGrid& f) {
             f.g->MouseActions().SetDisjunctCellSelect(true);
             f.g->FocusCell(2, 2);
         },
         [](TExStringGrid& g, Ask ask) { g.OnIsFixedCell = [ask](QObject*, int, int, bool&) { ask(); }; },
         Qt::Key_Space},
        // F2 looks at the cell's shown text for form controls before and after the base grid's steps.
        {"F2, display text",
         [](KeyGrid& f) { f.g->FocusCell(2, 2); },
         [](TExStringGrid& g, Ask ask) { g.OnGetDisplText = [ask](QObject*, int, int, QString&) { ask(); }; },
         Qt::Key_F2},
        // A character typed into a grid that goes to the row it starts reads the rows' shown texts.
        {"typing a search, display text",
         [](KeyGrid& f) {
             f.g->Navigation().SetAutoGotoWhenSorted(true);
             f.g->FocusCell(1, 1);
         },
         [](TExStringGrid& g, Ask ask) { g.OnGetDisplText = [ask](QObject*, int, int, QString&) { ask(); }; },
         Qt::Key_C},
        // Space on a data check box toggles it, and the modified mark and the click follow.
        {"Space on a data check box, check text",
         [](KeyGrid& f) {
             f.option(plat::goEditing, true);
             f.g->ShowModified().SetEnabled(true);
             f.g->AddCheckBox(2, 2, false, true);
             f.g->FocusCell(2, 2);
         },
         [](TExStringGrid& g, Ask ask) { g.OnGetCheckTrue = [ask](QObject*, int, int, QString&) { ask(); }; },
         Qt::Key_Space},
    };
    for (const Case& c : cases) {
        int calls = 0;
        for (int freeAt = 0; freeAt <= calls; ++freeAt) {
            int asked = 0;
            bool armed = true;
            KeyGrid f;
            c.setup(f);
            // The focus notices of the setup are told first: the handler is the key's alone.
            ASSERT_TRUE(plat::focusNotices::TellWaiting()) << c.name;
            c.arm(*f.g, [&] {
                if (!armed || ++asked != freeAt) return;
                delete f.g;
                f.g = nullptr;
            });
            // The release's steps come a moment after the key, from the event loop.
            bool released = false;
            f.g->OnKeyUp = [&](QObject*, uint16_t&, plat::TShiftState) { released = true; };
            // Press and release apart: the press may have freed the widget the release would go to.
            const QPointer<QWidget> at = QApplication::focusWidget();
            QTest::keyPress(at.data(), Qt::Key(c.key));
            if (at) QTest::keyRelease(at.data(), Qt::Key(c.key));
            ASSERT_TRUE(testing_support::processEventsUntil([&] { return released || !f.g; })) << c.name;
            armed = false;
            if (freeAt == 0) {
                calls = asked;
                ASSERT_GE(calls, 1) << c.name;
                continue;
            }
            EXPECT_EQ(f.g, nullptr) << c.name << ", freed at call " << freeAt;
        }
    }
}

// An arrow onto a disabled row is refused there and goes on to the nearest enabled row beyond; the
// selection handler asked for that row may free the grid, which ends the key.
TEST(GridKeyRoads, AnArrowOntoDisabledRowsGoesOnToTheNearestEnabledRow) {
    struct Case {
        int key;
        int from;
        int to;
    } cases[] = {{Qt::Key_Down, 2, 5}, {Qt::Key_Up, 5, 2}};
    for (const Case& c : cases)
        for (bool freeIt : {false, true}) {
            SCOPED_TRACE(testing::Message() << (c.key == Qt::Key_Down ? "Down" : "Up") << (freeIt ? ", freeing" : ""));
            KeyGrid f;
            f.g->SetRowEnabled(3, false);
            f.g->SetRowEnabled(4, false);
            f.g->FocusCell(2, c.from);
            ASSERT_TRUE(plat::focusNotices::TellWaiting());
            ASSERT_EQ(f.cell(), std::make_pair(2, c.from));
            bool asked = false;
            f.g->OnSelectCell = [&](QObject*, int, int ARow, bool&) {
                if (ARow != c.to) return;
                asked = true;
                if (!freeIt) return;
                delete f.g;
                f.g = nullptr;
            };
            const QPointer<QWidget> at = QApplication::focusWidget();
            QTest::keyPress(at.data(), Qt::Key(c.key));
            if (at) QTest::keyRelease(at.data(), Qt::Key(c.key));
            QApplication::processEvents();
            EXPECT_TRUE(asked);
            if (freeIt) {
                EXPECT_EQ(f.g, nullptr);
                continue;
            }
            EXPECT_EQ(f.cell(), std::make_pair(2, c.to));
        }
}

TEST(GridKeyRoads, RowFlagsFollowArrowsAndSpaceTogglesThem) {
    KeyGrid f;
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{3});
    f.key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.selectedRows(), (std::vector<int>{3, 4}));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{5});
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{});
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{5});
}

TEST(GridKeyRoads, ThePartnerGridFollowsTheCurrentColumnAndRow) {
    KeyGrid f;
    const QPointer<TExStringGrid> other = new TExStringGrid(&f.form);
    other->SetColCount(4);
    other->SetRowCount(6);
    // The partner is linked only as it stands: a handler of its own set-up may have freed it.
    ASSERT_TRUE(other);
    f.g->SyncGrid().SetGrid(other);
    f.g->SyncGrid().SetSelectionColumn(true);
    f.g->SyncGrid().SetSelectionRow(true);
    f.g->FocusCell(1, 1);
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.cell(), std::pair(2, 2));
    EXPECT_EQ(other->Col(), 2);
    EXPECT_EQ(other->Row(), 2);
}

TEST(GridKeyRoads, TabDownColumnsWrapsToTheFirstRowOfTheNextColumn) {
    KeyGrid f;
    f.option(plat::goTabs, true);
    f.g->Navigation().SetTabAdvanceDirection(adTopBottom);
    f.g->FocusCell(2, 5);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.cell(), std::pair(3, 1));
}

TEST(GridKeyRoads, TabPastTheLastTabStopAsksTheChangingHandlers) {
    for (bool allow : {false, true}) {
        std::vector<QString> asked;
        KeyGrid f;
        f.option(plat::goTabs, true);
        f.option(plat::goEditing, true);
        f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 3; };
        f.g->OnRowChanging = [&](QObject*, int from, int to, bool& a) {
            asked.push_back(QStringLiteral("row %1>%2").arg(from).arg(to));
            a = allow;
        };
        f.g->OnCellChanging = [&](QObject*, int r, int c, int r2, int c2, bool&) {
            asked.push_back(QStringLiteral("cell %1,%2>%3,%4").arg(r).arg(c).arg(r2).arg(c2));
        };
        f.g->OnColChanging = [&](QObject*, int from, int to, bool&) {
            asked.push_back(QStringLiteral("col %1>%2").arg(from).arg(to));
        };
        f.g->FocusCell(2, 2);
        asked.clear();
        f.key(Qt::Key_Tab);
        ASSERT_GE(asked.size(), 3u) << allow;
        EXPECT_EQ(std::vector<QString>(asked.begin(), asked.begin() + 3),
                  (std::vector<QString>{"row 2>3", "cell 2,2>3,1", "col 2>1"}))
            << allow;
        EXPECT_EQ(f.cell(), allow ? std::pair(1, 3) : std::pair(2, 2)) << allow;
    }
}

TEST(GridKeyRoads, TabAtTheEndAppendsARowAboveTheFloatingFooter) {
    std::vector<int> added;
    KeyGrid f;
    f.option(plat::goTabs, true);
    f.g->Navigation().SetAdvanceInsert(true);
    f.g->FloatingFooter().SetFooterStyle(fsFixedLastRow);
    f.g->FloatingFooter().SetVisible(true);
    f.g->OnAutoAddRow = [&](QObject*, int r) { added.push_back(r); };
    const QString footer = f.g->Cells(2, 5);
    f.g->FocusCell(3, 4);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.g->RowCount(), 7);
    EXPECT_EQ(f.cell(), std::pair(1, 5));  // the new row's first cell
    EXPECT_EQ(f.g->Cells(2, 6), footer);
    EXPECT_EQ(f.g->Cells(2, 5), QString());
    EXPECT_EQ(added, std::vector<int>{5});
}

TEST(GridKeyRoads, WithTheSearchBarShownTheLastRowStaysInViewAndOtherKeysKeepTheTop) {
    KeyGrid f;
    f.g->SetRowCount(60);
    f.g->SearchFooter().SetVisible(true);
    QApplication::processEvents();
    f.g->FocusCell(2, 50);
    for (int i = 0; i < 6 && f.g->Row() < 59; ++i) f.key(Qt::Key_PageDown);
    ASSERT_EQ(f.g->Row(), 59);
    EXPECT_TRUE(f.g->LastRowAboveSearchFooter());
    const int top = f.g->TopRow();
    // The row just above the last one is in view too: the grid did not scroll past its end.
    const plat::TRect above = f.g->CellRect(2, 58);
    EXPECT_FALSE(above.IsEmpty());
    f.key(Qt::Key_A);
    EXPECT_EQ(f.g->TopRow(), top);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.g->Row(), 58);
    EXPECT_EQ(f.g->TopRow(), top);
}
