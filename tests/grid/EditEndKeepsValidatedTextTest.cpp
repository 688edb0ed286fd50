// The text editor's end writes the text the validation kept: a validation handler that replaces
// the typed value (here by appending a mark) has its replacement stored on every road that ends
// the edit, the mouse's as the keys', also when the handler moved the edited row first.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

// Each test opens an edit with F2, types "1", lets the validation handler append "v", and then
// looks at what the end of the edit left behind. The first ends it by keys and clicks and expects
// "1v" in the cell; the second deletes the grid from the change handler; the third moves rows
// during validation and finds each record again by a name kept in column 1. Every case builds its
// own window, so no edit or handler carries over.
TEST(EditEndKeepsValidatedText, TheHandlersReplacementIsStoredWhateverEndsTheEdit) {
    constexpr int kCol = 2, kRow = 2;
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> end;
    };
    // The focus widget is looked up when the key is sent, not when the table is built: by then the
    // editor may hold the focus instead of the grid.
    const auto key = [](Qt::Key k) { return [k](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), k); }; };
    const auto click = [](int col, int row) {
        return [col, row](TExStringGrid& g) {
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(col, row).toQRect().center());
        };
    };
    const Road roads[] = {
        {"Enter", key(Qt::Key_Return)},
        {"Down", key(Qt::Key_Down)},
        {"Tab", key(Qt::Key_Tab)},
        {"a click on another cell", click(4, 4)},
        {"a click on a header", click(4, 0)},
        {"a click on its own row's header", click(0, kRow)},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget form;
        form.resize(500, 300);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(5);
        g->SetRowCount(6);
        g->SetOptions(g->Options().include(plat::goEditing).include(plat::goTabs));
        // Counts the validations, since each one appends a mark: a second run would turn "1v" into
        // "1vv".
        int asked = 0;
        g->OnCellValidate = [&asked](QObject*, int, int, QString& value, bool& valid) {
            ++asked;
            value += QStringLiteral("v");
            valid = true;
        };
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        // Without an active window QApplication::focusWidget() may be null, and the key clicks
        // below would have no target.
        QApplication::setActiveWindow(&form);
        g->FocusCell(kCol, kRow);
        g->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), '1');
        ASSERT_TRUE(g->EditorMode());
        road.end(*g);
        // Several rounds, because handling one queued event may queue another.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        // An open editor alone does not mean failure: the road may have moved on and opened the
        // next cell's editor. Only an editor still open on the starting cell fails.
        EXPECT_TRUE(!g->EditorMode() || g->Col() != kCol || g->Row() != kRow) << "the cell's edit did not end";
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(g->Cells(kCol, kRow), "1v");
    }
}

// The replacement put into the editor is a change the program hears of: a change handler that frees
// the grid there ends the press, touching nothing of it.
TEST(EditEndKeepsValidatedText, AChangeHandlerFreeingTheGridAsTheReplacementGoesInEndsThePress) {
    constexpr int kCol = 2, kRow = 2;
    // Another cell, a column header and the edited row's own header.
    for (const QPoint cell : {QPoint(4, 4), QPoint(4, 0), QPoint(0, kRow)}) {
        // Folds the cell into one number for the trace: (4, 4) gives 44, (4, 0) gives 40 and (0,
        // 2) gives 2.
        SCOPED_TRACE(cell.x() * 10 + cell.y());
        QWidget form;
        form.resize(500, 300);
        auto* g = new TExStringGrid(&form);
        QPointer<TExStringGrid> watch(g);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(5);
        g->SetRowCount(6);
        g->SetOptions(g->Options().include(plat::goEditing));
        // Typing "1" is a change as well, and comes before any validation. The flag holds the
        // delete back until the validation has run, so the grid is freed by the replacement and
        // not by the typing.
        bool validated = false;
        g->OnCellValidate = [&validated](QObject*, int, int, QString& value, bool& valid) {
            validated = true;
            value += QStringLiteral("v");
            valid = true;
        };
        g->OnEditChange = [&validated, g](QObject*, int, int, const QString&) {
            if (validated) delete g;
        };
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->FocusCell(kCol, kRow);
        g->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), '1');
        ASSERT_TRUE(g->EditorMode());
        // Press and release sent as a window system would, each only to a viewport still standing.
        QPointer<QWidget> viewport(g->viewport());
        // Computed before the press, as the grid cannot be asked for a cell's place once the press
        // has freed it.
        const QPointF at = g->CellRect(cell.x(), cell.y()).toQRect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            if (!viewport) break;
            // The last button argument is the state after the event: left held for the press, none
            // for the release.
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        EXPECT_TRUE(validated);
        EXPECT_TRUE(watch.isNull()) << "the change handler did not run on the replacement";
    }
}

// A validation handler that moves the edited row (rows put in or taken out above it, a sort) and
// replaces the typed value: the replacement goes into the edited record, wherever it now stands,
// and no other record is written, whatever ends the edit.
TEST(EditEndAfterValidationMovedRows, TheReplacementGoesToTheEditedRecordOnly) {
    constexpr int kCol = 2, kRow = 3;
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    };
    // The edited record starts at row 3 and ends elsewhere each time: at row 4 after the
    // insertion, 2 after the removal, 4 after the swap and 1 after the move. Writing to the old
    // row number would therefore hit a different record or miss this one.
    const Change changes[] = {
        {"a row put in above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"a row taken out above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"the rows swapped", [](TExStringGrid& g) { g.SwapRows(kRow, kRow + 1); }},
        {"the rows moved", [](TExStringGrid& g) { (void)g.MoveRow(kRow, 1); }},
    };
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> end;
    };
    const Road roads[] = {
        {"Enter", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Tab", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        {"Down", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }},
        {"a click on another cell",
         [](TExStringGrid& g) {
             // The place of the cell is worked out before the click, so it is that of row 1 before
             // the validation moves the rows.
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 1).toQRect().center());
         }},
        {"a click on a header",
         [](TExStringGrid& g) {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 0).toQRect().center());
         }},
    };
    for (const Change& change : changes)
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(change.name) + ", ended by " + road.name);
            QWidget form;
            form.resize(500, 300);
            auto* g = new TExStringGrid(&form);
            g->setGeometry(0, 0, 480, 280);
            g->SetColCount(5);
            g->SetRowCount(7);
            g->SetOptions(g->Options().include(plat::goEditing).include(plat::goTabs));
            // Column 1 names the record and travels with its row, so the check below can tell
            // which record stands where.
            for (int r = 1; r < 7; ++r) {
                g->SetCells(1, r, QStringLiteral("row%1").arg(r));
                g->SetCells(kCol, r, QStringLiteral("old%1").arg(r));
            }
            bool once = false;
            g->OnCellValidate = [&, g](QObject*, int, int, QString& value, bool& valid) {
                // The rows change on the first validation only, while the mark is added on each; a
                // repeated validation would thus show as an extra "v" in the text. The flag also
                // proves later that the handler ran.
                if (!std::exchange(once, true)) change.run(*g);
                value += QStringLiteral("v");
                valid = true;
            };
            form.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
            QApplication::setActiveWindow(&form);
            g->FocusCell(kCol, kRow);
            g->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            // Puts the cursor behind the old text and drops any selection, so that the "1" is
            // appended: "old3" becomes "old31", not "1".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), '1');
            ASSERT_TRUE(g->EditorMode());
            road.end(*g);
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
            ASSERT_TRUE(once);
            // The road may have left an editor open on another cell. Escape cancels that edit, so
            // the cells are compared with none pending.
            if (g->EditorMode()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
            }
            // The row count is read afresh, since the insertion leaves 8 rows and the removal 6.
            for (int r = 1; r < g->RowCount(); ++r) {
                const QString id = g->Cells(1, r);
                // Every original row was given a name, so an empty one marks the inserted row,
                // which must not have received the text.
                if (id.isEmpty()) {
                    EXPECT_EQ(g->Cells(kCol, r), "") << "the row put in, at " << r;
                    continue;
                }
                // The number after "row" is the record's original row: "row3" gives 3, wherever
                // the record stands now.
                const int was = id.mid(3).toInt();
                // Record 3 must read "old31v", the old text with the typed "1" and the mark; any
                // other, such as record 4, must still read "old4".
                const QString want = QStringLiteral("old%1").arg(was) + (was == kRow ? QStringLiteral("1v") : QString());
                EXPECT_EQ(g->Cells(kCol, r), want) << id.toStdString() << " at " << r;
            }
        }
}
