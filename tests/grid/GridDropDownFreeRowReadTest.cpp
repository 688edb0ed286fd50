// A grid drop-down with free rows (the program fills the pop-up grid, no items) reads the lookup
// column through the grid, whose shown-text handler is the program's. A handler there that frees the
// drop-down, or only its pop-up grid, on a read: the key that made the read stops where the edit
// went, and an edit whose grid went alone finds no rows and keeps its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <string>

#include "grid/ExCustomGridDropDown.h"
#include "tests/support/SendKey.h"

namespace {

using testing_support::sendKey;

struct Road {
    const char* name;
    TDropDownStyle style;
    int chosen;  // the entry chosen before the handler is set, -1 for none
    Qt::Key key;
    const char* text;
    int reads;  // how many lookup cells the key reads when nothing is freed
};

// Down steps to the next entry and writes its cell; a letter in the list style searches the rows
// from the top (Kiwi, then Cherry); a letter typed behind a chosen entry asks whether the text
// still names it.
const Road kRoads[] = {
    {"DownStepsToTheNextEntry", dsDropDownList, 0, Qt::Key_Down, "", 1},
    {"ALetterSearchesTheRows", dsDropDownList, -1, Qt::Key_C, "c", 2},
    {"ALetterTypedBehindTheChosenEntry", dsDropDown, 1, Qt::Key_X, "x", 1},
};

}  // namespace

TEST(GridDropDownFreeRowRead, AKeyStopsWhereTheShownTextHandlerFreedTheEditOrItsGrid) {
    for (const Road& r : kRoads)
        for (bool freeGrid : {false, true})
            for (int at = 0; at <= r.reads; ++at) {
                SCOPED_TRACE(testing::Message() << r.name << (freeGrid ? ", frees the grid" : ", frees the edit")
                                                << " at read " << at);
                QWidget window;
                QPointer<TCustomExGridDropDown> edit =
                    dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
                edit->Columns().Add().Header = QStringLiteral("Fruit");
                edit->SetUseItems(false);
                edit->SetStyle(r.style);
                edit->setGeometry(10, 10, 150, 22);
                window.resize(400, 300);
                window.show();
                QApplication::setActiveWindow(&window);
                edit->setFocus();
                // The opening binds the grid's events to the edit's relays.
                edit->ShowDropDown();
                ASSERT_TRUE(edit->DroppedDown());
                edit->HideDropDown(false);
                QPointer<TExColGrid> grid = edit->GetDropDownGrid();
                ASSERT_TRUE(grid);
                grid->SetColCount(1);
                grid->SetRowCount(4);
                const char* rows[] = {"Kiwi", "Cherry", "Plum"};
                for (int i = 0; i < 3; ++i) grid->SetCells(0, i + 1, QString::fromLatin1(rows[i]));
                if (r.chosen >= 0) ASSERT_TRUE(edit->SetItemIndex(r.chosen));
                const QString before = edit->Text();
                QApplication::processEvents();

                // `at` 0 frees nothing and counts the reads.
                int reads = 0;
                edit->OnGridGetDiplText = [&](QObject*, int32_t ACol, int32_t ARow, QString&) {
                    if (ACol != 0 || ARow < 1) return;
                    if (++reads != at) return;
                    if (freeGrid)
                        delete grid.data();
                    else
                        delete edit.data();
                };
                sendKey(edit, r.key, QString::fromLatin1(r.text));
                QApplication::processEvents();
                if (at == 0) {
                    EXPECT_GE(reads, r.reads) << "the key reads the rows";
                    delete edit.data();
                    continue;
                }
                if (!freeGrid) {
                    EXPECT_TRUE(edit.isNull());
                    continue;
                }
                ASSERT_FALSE(edit.isNull());
                EXPECT_TRUE(grid.isNull());
                EXPECT_EQ(edit->RowCount(), 0) << "no grid, no free rows";
                // The read that freed the grid found no row: a step or a search writes nothing.
                if (r.style == dsDropDownList) EXPECT_EQ(edit->Text(), before);
                edit->OnGridGetDiplText = nullptr;
                delete edit.data();
            }
}
