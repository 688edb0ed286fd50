// A text dropped on the grid is pasted cell by cell; a paste handler that frees the grid with a
// plain delete ends the drop there: nothing of the grid is read or written afterwards
// (AddressSanitizer watches the run).
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Both tests send hand-made drag events straight to the grid's viewport, so a handler that deletes
// the grid runs inside the delivery itself. The handler acts on its first call only, and its
// counters and the QPointers live on the test's stack, where they can still be read once the grid
// is gone. The form outlives the grid in both tests: a deleted child leaves its parent's list, so
// the form does not delete it again.
TEST(DropFreed, APasteHandlerFreeingTheGridEndsTheTextDrop) {
    for (const bool entireRows : {false, true}) {
        SCOPED_TRACE(entireRows ? "whole rows" : "cells");
        QWidget form;
        form.resize(640, 360);
        auto* raw = new TExStringGrid(&form);
        QPointer<TExStringGrid> g(raw);
        raw->setGeometry(0, 0, 620, 340);
        raw->SetColCount(6);
        raw->SetRowCount(8);
        plat::TGridOptions o = raw->Options();
        o.include(plat::goEditing);
        if (entireRows) o.include(plat::goRowSelect);
        raw->SetOptions(o);
        raw->DragDropSettings().SetOleEntireRows(entireRows);
        raw->Loaded();
        raw->DragDropSettings().SetOleDropTarget(true);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        int runs = 0, dropped = 0;
        raw->OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) {
            // The count goes up before the delete, because the handler is held by the grid and
            // goes with it; nothing captured may be used after that.
            if (runs++ == 0) delete raw;
        };
        raw->OnOleDropped = [&](QObject*, const plat::TGridRect&) { ++dropped; };
        QMimeData m;
        // Two rows of two cells: after the first paste three more are due, so a count of 1 shows
        // that the loop stopped.
        m.setData(sgdd::MimeUnicodeText, QStringLiteral("a\tb\r\nc\td").toUtf8());
        // Taken while the grid still stands; the events below need only this point and the
        // viewport.
        const QPoint at = raw->CellRect(2, 3).toQRect().center();
        QPointer<QWidget> vp(raw->viewport());
        {
            QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, &m, Qt::LeftButton, {});
            QApplication::sendEvent(vp, &e);
        }
        {
            QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &m, Qt::LeftButton, {});
            QApplication::sendEvent(vp, &e);
        }
        {
            // The paste, and with it the delete, happens during this call, so the viewport dies
            // while it is receiving the event.
            QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, &m, Qt::NoButton, {});
            QApplication::sendEvent(vp, &e);
        }
        EXPECT_EQ(runs, 1) << "the paste handler did not run, or ran again on the freed grid";
        EXPECT_TRUE(g.isNull());
        EXPECT_EQ(dropped, 0) << "the dropped event reached a freed grid";
        // Runs what was still queued, so that late work on the freed grid would show here too.
        QCoreApplication::processEvents();
    }
}

// A drag held over the first row of a scrolled grid scrolls it up one row per move; the scroll's
// handler frees the grid: the move ends there.
TEST(DropFreed, AScrollHandlerFreeingTheGridEndsTheDragMove) {
    QWidget form;
    form.resize(640, 360);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 620, 340);
    raw->SetColCount(6);
    // Sixty rows would fit into 340 pixels only at under 6 pixels each, so the grid has rows to
    // scroll.
    raw->SetRowCount(60);
    plat::TGridOptions o = raw->Options();
    o.include(plat::goEditing);
    raw->SetOptions(o);
    raw->Loaded();
    raw->DragDropSettings().SetOleDropTarget(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Scrolled before the handler is set; otherwise this call itself could free the grid.
    raw->SetTopRow(5);
    int runs = 0;
    raw->OnTopLeftChanged = [&](QObject*) {
        if (runs++ == 0) delete raw;
    };
    QMimeData m;
    m.setData(sgdd::MimeUnicodeText, QStringLiteral("t").toUtf8());
    const QPoint at = raw->CellRect(2, 0).toQRect().center();
    QPointer<QWidget> vp(raw->viewport());
    {
        // Either event may be the one that scrolls, so each is sent only if the viewport still
        // stands.
        QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, &m, Qt::LeftButton, {});
        if (vp) QApplication::sendEvent(vp, &e);
    }
    {
        QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &m, Qt::LeftButton, {});
        if (vp) QApplication::sendEvent(vp, &e);
    }
    EXPECT_EQ(runs, 1) << "the scroll handler did not run, or ran again on the freed grid";
    EXPECT_TRUE(g.isNull());
    QCoreApplication::processEvents();
}

}  // namespace
