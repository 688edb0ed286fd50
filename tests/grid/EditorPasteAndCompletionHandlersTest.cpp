// The text editor's and the button editor's paste and look-up completion call the program's
// handlers in the middle of their steps: a handler that frees the grid, or moves its rows, ends the
// step or keeps the text to the edited record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include "grid/ExGrid.h"
#include "grid/ExGridEditBtns.h"
#include "tests/support/EventWait.h"

namespace {

// A shown grid of 4 columns and 6 rows whose data cells (r * 10 + c) edit with `kind`, with the
// editor opened by F2 on (1, 2).
struct OpenEditor {
    QWidget form;
    QPointer<TExStringGrid> g;

    explicit OpenEditor(TEditorType kind) {
        form.resize(420, 300);
        auto* raw = new TExStringGrid(&form);
        g = raw;
        raw->setGeometry(10, 10, 320, 220);
        raw->SetColCount(4);
        raw->SetRowCount(6);
        raw->SetDefaultColWidth(90);
        raw->SetOptions(raw->Options().include(plat::goEditing));
        for (int r = 1; r < 6; ++r)
            for (int c = 1; c < 4; ++c) raw->SetCells(c, r, QString::number(r * 10 + c));
        raw->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
            if (ACol >= 1) E = kind;
        };
        form.show();
    }
    bool open() {
        if (!testing_support::waitForWindowExposed(&form)) return false;
        QApplication::setActiveWindow(&form);
        g->FocusCell(1, 2);
        g->setFocus();
        key(Qt::Key_F2, Qt::NoModifier);
        return g && (g->EditorMode() || g->EditMode());
    }
    // A key as the user types it: to the focused editor, else the grid.
    void key(int k, Qt::KeyboardModifiers mods) {
        if (!g) return;
        QWidget* t = QApplication::focusWidget();
        if (!t || (t != g && !g->isAncestorOf(t))) t = g.data();
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(t, &press);
        if (!keep) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(t, &release);
    }
};

}  // namespace

// A paste handler (OnClipboardBeforePasteCell) that removes the row above the edit leaves the edited
// record at another row: the pasted text never lands in the record that moved up into the edited row.
TEST(EditorPasteHandlers, APasteWhoseHandlerMovedTheRowsWritesIntoNoOtherRecord) {
    for (const TEditorType kind : {edNormal, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        ASSERT_TRUE(s.open());
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        s.g->OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) { s.g->RemoveRows(1, 1); };
        s.key(Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::processEvents();
        ASSERT_TRUE(s.g);
        // Row 1 (11) went; the record 31 now stands at row 2, where the edit was.
        EXPECT_EQ(s.g->Cells(1, 2), QStringLiteral("31"));
        EXPECT_EQ(s.g->Cells(1, 3), QStringLiteral("41"));
    }
}

// The paste sets the editor's text, whose change handler (OnEditChange) may free the grid and the
// editor with it: the paste ends there, touching neither (under the sanitizer a use after free
// aborts).
TEST(EditorPasteHandlers, AChangeHandlerFreeingTheGridDuringAPasteEndsThePaste) {
    for (const TEditorType kind : {edEditBtn, edNormal}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        ASSERT_TRUE(s.open());
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        int calls = 0;
        s.g->OnEditChange = [&](QObject*, int, int, const QString&) {
            if (calls++ == 0) delete s.g.data();
        };
        s.key(Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(s.g.isNull());
    }
}

// The look-up completion sets the editor's text after a typed key; the change handler this fires
// (OnEditChange) may free the grid and the editor with it: the completion ends there, touching
// neither.
TEST(EditorLookupCompletion, AChangeHandlerFreeingTheGridDuringACompletionEndsIt) {
    for (const TEditorType kind : {edNormal, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        s.g->SetLookup(true);
        s.g->SetLookupItems({QStringLiteral("Abc")});
        s.g->SetCells(1, 2, QString());
        ASSERT_TRUE(s.open());
        int calls = 0;
        // The typed "A" is the first change, the completion to "Abc" the second.
        s.g->OnEditChange = [&](QObject*, int, int, const QString& text) {
            ++calls;
            if (text == QStringLiteral("Abc") && s.g) delete s.g.data();
        };
        QWidget* t = QApplication::focusWidget();
        ASSERT_NE(t, nullptr);
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
        QApplication::sendEvent(t, &press);
        if (keep) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
            QApplication::sendEvent(t, &release);
        }
        // The key-up (and the completion with it) comes from a timer.
        for (int i = 0; i < 100 && s.g; ++i) QTest::qWait(5);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (s.g) s.g->OnEditChange = nullptr;
        EXPECT_GE(calls, 1);
        EXPECT_TRUE(s.g.isNull()) << "the completion to Abc did not come";
    }
}
