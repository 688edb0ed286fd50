// Faults of the grid's drop-down cell editor met by a user closing its list with Enter. Each test is
// disabled until its fault is mended; the comment above it says what should happen and what does.
#include "grid/ExGrid.h"
#include "tests/grid/EditorKindGrid.h"
#include "tests/support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Enter typed in a drop-down cell reaches the grid's key-press handler as Enter, whether the list
// was open or closed: the table dialogs move on to the next cell from there (their Enter jump), so
// an Enter the handler never sees leaves the user on the cell, and the next key typed goes into it.
// What happens: with the list open, the Enter that picks the item and ends the edit never reaches
// the key-press handler; with the list closed it does.
TEST(GridComboEnterKeyPress, DISABLED_EnterFromTheOpenListReachesTheKeyPressHandler) {
    const struct {
        const char* name;
        TEditorType kind;
        bool openList;
    } cases[] = {
        {"list, closed", edComboList, false},
        {"list, open", edComboList, true},
        {"editable list, closed", edComboEdit, false},
        {"editable list, open", edComboEdit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TExStringGrid> g(editorKindGrid(nullptr, c.kind));
        int enters = 0;
        g->OnKeyPress = [&](QObject*, QChar& Key) {
            if (Key == QChar(13)) ++enters;
        };
        g->show();
        g->activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(g.get()));
        g->SetCol(2);
        g->SetRow(1);
        g->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(combo, nullptr);
        QWidget* target = combo;
        QString item = QStringLiteral("1");
        if (c.openList) {
            QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
            QApplication::processEvents();
            ASSERT_TRUE(combo->view()->isVisible());
            QTest::keyClick(combo->view(), Qt::Key_Down);
            item = combo->view()->currentIndex().data().toString();
            ASSERT_FALSE(item.isEmpty());
            target = combo->view();
        } else {
            combo->setCurrentIndex(0);
        }
        QTest::keyClick(target, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(g->Cells(2, 1), item) << "the item is stored";
        EXPECT_FALSE(g->EditMode());
        EXPECT_EQ(enters, 1) << "the key-press handler saw the Enter";
        g->OnKeyPress = nullptr;
        g->OnGetEditorType = nullptr;
    }
}

}  // namespace
