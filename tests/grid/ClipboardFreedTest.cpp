// A handler reached from a cut or a smart paste frees the grid with a plain delete: the operation
// stops there and touches nothing of the grid again (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QClipboard>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* name;
    // Sets the handler that runs `free` (the first call frees the grid) and starts the operation.
    std::function<void(TExStringGrid* g, std::function<void()> free)> run;
};

const Case kCases[] = {
    // The cell records' save tells its progress; the cut must not go on emptying a freed grid.
    {"CutSelectionWithCellRecords",
     [](TExStringGrid* g, auto free) {
         g->OnFileProgress = [free](QObject*, int16_t) { free(); };
         g->Navigation().SetAllowFmtClipboard(true);
         g->SetSelection({1, 1, 3, 20});
         g->CutSelectionToClipboard();
     }},
    {"CutSaveRangeWithCellRecords",
     [](TExStringGrid* g, auto free) {
         g->OnFileProgress = [free](QObject*, int16_t) { free(); };
         g->Navigation().SetAllowFmtClipboard(true);
         g->CutToClipboard();
     }},
    // A one-line paste into a block selection pastes again at each further row, making it current
    // first: the row handler frees the grid.
    {"SmartPasteRowChanged",
     [](TExStringGrid* g, auto free) {
         g->Navigation().SetAllowSmartClipboard(true);
         g->SetSelection({1, 3, 2, 6});
         QGuiApplication::clipboard()->setText("a\tb");
         g->OnRowChanged = [free](QObject*, int32_t, int32_t) { free(); };
         g->PasteSelectionFromClipboard();
     }},
    // A text pasted on a check box asks for the box's check texts first: the handler frees the
    // grid, and the paste writes neither the state nor the history into it.
    {"PasteOnACheckBoxWhoseCheckTextFreesTheGrid",
     [](TExStringGrid* g, auto free) {
         g->AddCheckBox(1, 2, false, false);
         g->SetSelection({1, 2, 1, 2});
         QGuiApplication::clipboard()->setText("yes");
         g->OnGetCheckTrue = [free](QObject*, int, int, QString& v) {
             v = "yes";
             free();
         };
         g->PasteSelectionFromClipboard();
     }},
    // The paste of a selection tells the pasted block, then the selection: a handler freeing the
    // grid at the second notice ends the paste before its loaded step (the footer).
    {"PasteWhoseSelectionNoticeFreesTheGrid",
     [](TExStringGrid* g, auto free) {
         g->SetSelection({1, 2, 2, 3});
         QGuiApplication::clipboard()->setText("a\tb\r\nc\td\r\n");
         // The grid calls a copy of its handler: the count lives outside it.
         g->OnCellsChanged = [free, n = std::make_shared<int>(0)](QObject*, const plat::TGridRect&) {
             if (++*n == 2) free();
         };
         g->PasteSelectionFromClipboard();
     }},
    // One value pasted over a block fills the block with the first cell's value; on a check box
    // that is its check text, asked again after the paste's own write: the handler frees the grid
    // at that second ask, and no cell of the block is filled.
    {"SmartFillWhoseCheckTextFreesTheGrid",
     [](TExStringGrid* g, auto free) {
         g->AddCheckBox(1, 2, false, false);
         g->Navigation().SetAllowSmartClipboard(true);
         g->SetSelection({1, 2, 1, 5});
         QGuiApplication::clipboard()->setText("yes");
         g->OnGetCheckTrue = [free, n = std::make_shared<int>(0)](QObject*, int, int, QString& v) {
             v = "yes";
             if (++*n == 2) free();
         };
         g->PasteSelectionFromClipboard();
     }},
    // Undoing a paste on a check box asks for its check texts: the handler frees the grid at the
    // undo's first ask, and the undo writes nothing into it.
    {"UndoOnACheckBoxWhoseCheckTextFreesTheGrid",
     [](TExStringGrid* g, auto free) {
         TExGridUndoRedo undo;
         g->AddCheckBox(1, 2, false, false);
         g->SetUndoRedo(&undo);
         g->OnGetCheckTrue = [](QObject*, int, int, QString& v) { v = "yes"; };
         ASSERT_EQ(g->PasteText(1, 2, "yes"), 1);
         bool on = false;
         ASSERT_TRUE(g->GetCheckBoxState(1, 2, on));
         ASSERT_TRUE(on);
         g->OnGetCheckTrue = [free](QObject*, int, int, QString& v) {
             v = "yes";
             free();
         };
         undo.Undo();
     }},
};

class ClipboardFreed : public testing::TestWithParam<Case> {};

TEST_P(ClipboardFreed, TheOperationStopsQuietly) {
    testing_support::RecordingDialogs dialogs;
    auto* g = new TExStringGrid;
    g->SetColCount(4);
    g->SetRowCount(30);
    g->SetOptions(g->Options().include(plat::goEditing));
    for (int r = 1; r < 30; ++r)
        for (int c = 0; c < 4; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 30));
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    GetParam().run(g, [&] {
        if (calls++ == 0) delete keep.data();
    });
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Handlers, ClipboardFreed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
