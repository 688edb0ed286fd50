// The text editor's keys write a text back into the editor (the cell's at Esc, the one the validator
// left at Enter or at an arrow that leaves the cell). The write tells the grid's edit-change handler,
// the program's, which may free the grid and the editor with it: the key ends there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <string>

#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

namespace {

struct Road {
    const char* name;
    int key;
    bool refuse;      // the validator refuses the value
    const char* put;  // the text the validator leaves (none: the typed text stays)
    const char* freesAt;  // the editor text whose change notice frees the grid
};

// Esc puts the cell's text back; Enter and Down take the validator's text, accepted or refused.
const Road kRoads[] = {
    {"EscPutsTheCellTextBack", Qt::Key_Escape, false, nullptr, "21"},
    {"EnterTakesTheValidatorsText", Qt::Key_Return, false, "checked", "checked"},
    {"EnterRefusedTakesTheValidatorsText", Qt::Key_Return, true, "checked", "checked"},
    {"DownTakesTheValidatorsText", Qt::Key_Down, false, "checked", "checked"},
};

void send(QWidget* to, int k) {
    QPointer<QWidget> keep(to);
    const QString text = k == Qt::Key_Escape ? QStringLiteral("\x1b") : k == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    if (!keep) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

}  // namespace

TEST(InplaceEditTextWrite, AKeyEndsWhereTheEditChangeHandlerFreedTheGrid) {
    for (const Road& r : kRoads)
        for (bool freeIt : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.name << (freeIt ? ", freeing" : ", not freeing"));
            QWidget form;
            form.resize(420, 300);
            QPointer<TExStringGrid> g = new TExStringGrid(&form);
            g->setGeometry(10, 10, 320, 220);
            g->SetColCount(4);
            g->SetRowCount(6);
            g->SetDefaultColWidth(90);
            g->SetOptions(g->Options().include(plat::goEditing));
            for (int row = 1; row < 6; ++row)
                for (int c = 1; c < 4; ++c) g->SetCells(c, row, QString::number(row * 10 + c));
            form.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
            QApplication::setActiveWindow(&form);
            g->FocusCell(1, 2);
            g->setFocus();
            send(g, Qt::Key_F2);
            ASSERT_TRUE(g->EditorMode());
            QWidget* editor = QApplication::focusWidget();
            ASSERT_TRUE(editor && g->isAncestorOf(editor));
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor, &typed);
            ASSERT_NE(g->InplaceEditor()->Text(), QStringLiteral("21")) << "the typing changed the text";
            if (r.put)
                g->OnCellValidate = [&r](QObject*, int, int, QString& Value, bool& Valid) {
                    Value = QString::fromLatin1(r.put);
                    Valid = !r.refuse;
                };
            bool told = false;
            g->OnEditChange = [&](QObject*, int32_t, int32_t, const QString& Value) {
                if (Value != QString::fromLatin1(r.freesAt)) return;
                told = true;
                if (freeIt) delete g.data();
            };
            send(editor, r.key);
            QApplication::processEvents();
            EXPECT_TRUE(told) << "the write told the change";
            EXPECT_EQ(g.isNull(), freeIt);
            if (g) {
                g->OnEditChange = nullptr;
                g->OnCellValidate = nullptr;
            }
        }
}

