// A handler reached by a key frees the grid with a plain delete as its last act: the key's
// handling reads nothing of the grid afterwards (AddressSanitizer watches the run).
#include "grid/ExGrid.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

struct FreeCase {
    const char* name;
    // Prepares the grid and sets the handler that runs `kill`.
    std::function<void(TExStringGrid&, std::function<void()> kill)> arm;
    int key;
    Qt::KeyboardModifiers mods;
};

const FreeCase kFreeCases[] = {
    {"OnClipboardCopy",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowClipboardShortCuts(true);
         g.OnClipboardCopy = [kill](QObject*, bool&) { kill(); };
     },
     Qt::Key_C, Qt::ControlModifier},
    {"OnClipboardCut",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowClipboardShortCuts(true);
         g.OnClipboardCut = [kill](QObject*, bool&) { kill(); };
     },
     Qt::Key_X, Qt::ControlModifier},
    {"OnClipboardPaste",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowClipboardShortCuts(true);
         g.OnClipboardPaste = [kill](QObject*, bool&) { kill(); };
     },
     Qt::Key_V, Qt::ControlModifier},
    {"OnCheckBoxClick",
     [](TExStringGrid& g, auto kill) {
         g.AddCheckBoxColumn(1, false, true);
         g.OnCheckBoxClick = [kill](QObject*, int, int, bool) { kill(); };
     },
     Qt::Key_Space, Qt::NoModifier},
    {"OnCheckBoxChange",
     [](TExStringGrid& g, auto kill) {
         g.AddCheckBoxColumn(1, false, true);
         g.OnCheckBoxChange = [kill](QObject*, int, int, bool) { kill(); };
     },
     Qt::Key_Space, Qt::NoModifier},
    {"OnRadioButtonClick",
     [](TExStringGrid& g, auto kill) {
         g.AddRadioButtonColumn(1);
         g.OnRadioButtonClick = [kill](QObject*, int, int) { kill(); };
     },
     Qt::Key_Space, Qt::NoModifier},
    {"OnCanDeleteRow",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowDeleteRow(true);
         g.OnCanDeleteRow = [kill](QObject*, int, bool&) { kill(); };
     },
     Qt::Key_Delete, Qt::NoModifier},
    {"OnAutoDeleteRow",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowDeleteRow(true);
         g.OnAutoDeleteRow = [kill](QObject*, int) { kill(); };
     },
     Qt::Key_Delete, Qt::NoModifier},
    {"OnCanInsertRow",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAllowInsertRow(true);
         g.OnCanInsertRow = [kill](QObject*, int, bool&) { kill(); };
     },
     Qt::Key_Insert, Qt::NoModifier},
    {"OnCanAddRow by Down",
     [](TExStringGrid& g, auto kill) {
         g.Navigation().SetAppendOnArrowDown(true);
         g.FocusCell(1, g.RowCount() - 1);
         g.OnCanAddRow = [kill](QObject*, bool&) { kill(); };
     },
     Qt::Key_Down, Qt::NoModifier},
    {"OnCanAddRow by Tab",
     [](TExStringGrid& g, auto kill) {
         plat::TGridOptions o = g.Options();
         o.include(plat::goTabs);
         g.SetOptions(o);
         g.Navigation().SetAdvanceInsert(true);
         g.FocusCell(g.ColCount() - 1, g.RowCount() - 1);
         g.OnCanAddRow = [kill](QObject*, bool&) { kill(); };
     },
     Qt::Key_Tab, Qt::NoModifier},
    // Tab from a row's last cell: the step into the next row goes through the forced move.
    {"OnSelectCell by Tab from a row's last cell",
     [](TExStringGrid& g, auto kill) {
         g.SetOptions(g.Options().include(plat::goTabs));
         g.FocusCell(g.ColCount() - 1, 2);
         g.OnSelectCell = [kill](QObject*, int, int, bool&) { kill(); };
     },
     Qt::Key_Tab, Qt::NoModifier},
    // Shift+Tab from a row whose earlier cells are no tab stops: the step back into the row above.
    {"OnSelectCell by Shift+Tab into the row above",
     [](TExStringGrid& g, auto kill) {
         g.SetOptions(g.Options().include(plat::goTabs));
         g.FocusCell(1, 2);
         g.OnSelectCell = [kill](QObject*, int, int, bool&) { kill(); };
     },
     Qt::Key_Backtab, Qt::ShiftModifier},
    // The advance that opens the editor in the cell reached clicks that cell.
    {"OnGetEditText by Tab that opens the editor",
     [](TExStringGrid& g, auto kill) {
         g.SetOptions(g.Options().include(plat::goTabs));
         g.Navigation().SetAdvanceAutoEdit(true);
         g.OnGetEditText = [kill](QObject*, int, int, QString&) { kill(); };
     },
     Qt::Key_Tab, Qt::NoModifier},
    {"OnClickCell by Ctrl+A",
     [](TExStringGrid& g, auto kill) {
         plat::TGridOptions o = g.Options();
         o.include(plat::goRangeSelect);
         g.SetOptions(o);
         g.OnClickCell = [kill](QObject*, int, int) { kill(); };
     },
     Qt::Key_A, Qt::ControlModifier},
};

class GridKeysFreed : public testing::TestWithParam<FreeCase> {};

}  // namespace

TEST_P(GridKeysFreed, AKeysHandlerThatFreesTheGridEndsTheKeyQuietly) {
    const FreeCase& c = GetParam();
    QWidget form;
    form.resize(420, 300);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 280);
    raw->SetColCount(4);
    raw->SetRowCount(5);
    plat::TGridOptions o = raw->Options();
    o.include(plat::goEditing);
    raw->SetOptions(o);
    raw->FocusCell(1, 2);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    raw->viewport()->setFocus();
    QCoreApplication::processEvents();
    int runs = 0;
    c.arm(*raw, [&] {
        if (runs++ == 0) delete raw;
    });
    QPointer<QWidget> target = raw->viewport();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
    QApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods);
        QApplication::sendEvent(target, &release);
    }
    EXPECT_EQ(runs, 1) << c.name << ": the handler did not run";
    EXPECT_TRUE(g.isNull()) << c.name;
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Handlers, GridKeysFreed, testing::ValuesIn(kFreeCases),
                         [](const testing::TestParamInfo<FreeCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// Enter on a check-box cell moves on to the next cell (the advance on Enter) and then reads the
// grid's navigation settings. The move reaches the program's handlers (the next cell's selection, a
// column put in at the end), which may free the grid: the key ends there.
TEST(GridKeysFreed, EnterOnACheckBoxCellWhoseAdvanceFreesTheGridEndsTheKey) {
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
