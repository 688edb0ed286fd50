// The program changes the grid's rows or columns while a cell editor is open: the change ends the
// edit first, and the handler that end reaches (editing done) frees the grid with a plain delete.
// The change stops there: nothing of the grid is touched again (AddressSanitizer watches the run).
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace testing_support;

// The grid passed to run can be freed before run returns, so an entry makes its call on the grid
// last and touches only its own locals afterwards.
struct Change {
    const char* name;
    std::function<void(TExStringGrid&)> run;
    bool columnGrid = false;  // the grid under test is a column grid
};

// Files in a folder of the test's own, each holding two columns: loaded, they cut the edited third.
QString twoColumnFile(const char* Name) {
    // The folder is shared by the calls and lasts until the program ends, so a path returned here
    // stays valid while a change loads it.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(Name));
    if (QFile::exists(path)) return path;
    // A .txt name gets plain lines of two characters for the fixed-width load; another name is
    // saved by a grid, so that LoadFromFile reads the grid's own format.
    if (QString::fromLatin1(Name).endsWith(QStringLiteral(".txt"))) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write("ab\ncd\n");
        return path;
    }
    TExStringGrid src;
    src.SetColCount(2);
    src.SetRowCount(3);
    src.SetCells(1, 1, QStringLiteral("x"));
    src.SaveToFile(path, true);
    return path;
}

// The indexes suit a grid of 4 columns and 6 rows edited at column 2, row 3. Cutting to 2 columns
// leaves 0 and 1, so the edited column goes; row 1 lies above the edit, and column 3 and row 5 are
// the last ones.
const Change kChanges[] = {
    {"inserting a column", [](TExStringGrid& g) { g.InsertCols(1, 1); }},
    {"removing the edited column", [](TExStringGrid& g) { g.RemoveCols(2, 1); }},
    {"moving a column", [](TExStringGrid& g) { (void)g.MoveColumn(1, 3); }},
    {"swapping columns", [](TExStringGrid& g) { g.SwapColumns(1, 3); }},
    {"swapping rows", [](TExStringGrid& g) { g.SwapRows(1, 5); }},
    {"removing a row above", [](TExStringGrid& g) { g.RemoveRowsEx(1, 1); }},
    {"hiding a row above", [](TExStringGrid& g) { g.HideRows(1, 1); }},
    {"removing the selected rows (the edited one)", [](TExStringGrid& g) { g.RemoveSelectedRows(); }},
    {"cutting the column count", [](TExStringGrid& g) { g.SetColCount(2); }},
    {"loading fewer rows from a CSV stream",
     [](TExStringGrid& g) {
         // QBuffer works on text without owning it, so both stay alive until the load returns.
         QByteArray text("a,b\nc,d\n");
         QBuffer in(&text);
         in.open(QIODevice::ReadOnly);
         g.LoadFromCSVStream(&in, -1);
     }},
    {"assigning a grid of two columns",
     [](TExStringGrid& g) {
         TExStringGrid src;
         src.SetColCount(2);
         src.SetRowCount(3);
         g.Assign(&src);
     }},
    {"loading a grid file of two columns", [](TExStringGrid& g) { g.LoadFromFile(twoColumnFile("two.grid")); }},
    {"loading one fixed-width field beside the fixed column",
     [](TExStringGrid& g) {
         std::vector<int> positions{1, 3};
         g.LoadFromFixed(twoColumnFile("one.txt"), positions, true, 0);
     }},
    {"cutting a column grid's count", [](TExStringGrid& g) { g.SetColCount(2); }, true},
};

TEST(StructureChangeFreesGrid, TheEditsEndHandlerFreesTheGridAndTheChangeStops) {
    QWidget form;
    form.resize(520, 320);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(waitForWindowActive(&form));
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        auto* g = change.columnGrid ? new TExColumnGrid(&form) : new TExStringGrid(&form);
        // Turns null once the grid is destroyed, which shows whether the handler freed it, where g
        // itself would be left dangling.
        QPointer<TExStringGrid> keep(g);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(4);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
        g->show();
        g->SetCol(2);
        g->SetRow(3);
        g->setFocus();
        postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'7')});
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        // The focus must sit on a child of the grid other than its viewport; without an open
        // editor the change would have no edit to end.
        ASSERT_TRUE(f && f != g->viewport() && g->isAncestorOf(f)) << "no editor opened";
        int calls = 0;
        g->OnEditingDone = [&](QObject*) {
            // The count rises before the delete, so a second call would find 1 and free nothing.
            // Both captures are locals that outlive the grid.
            if (calls++ == 0) delete keep.data();
        };
        // From here on g may dangle; only keep and calls are read.
        change.run(*g);
        EXPECT_EQ(calls, 1) << "the change did not end the edit";
        EXPECT_TRUE(keep.isNull());
        // Frees the grid if the handler never ran, while the locals it captured still exist;
        // otherwise keep is null and the delete does nothing.
        delete keep.data();
        // Lets events still queued by the change run with the grid gone, so that a late touch
        // shows up in this round.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
}

}  // namespace
