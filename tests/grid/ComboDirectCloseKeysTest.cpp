// Drop-down cells whose list's closing ends the edit by itself, driven by keys as a user types them.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/EditorKindGrid.h"
#include "tests/support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Enter or Tab typed into a drop-down cell's open list goes the closed list's road (the item stored,
// the edit ended, the key-press handler hearing the key once, Tab on to the next cell) also where
// the list's closing ends the edit by itself: the closing the key makes ends the edit first and
// hides the combo, and the key sent on afterwards must neither be lost nor open the edit again.
TEST(GridComboDirectClose, EnterOrTabFromTheOpenListWhenClosingTheListEndsTheEdit) {
    const struct {
        Qt::Key key;
        int ch;
        int nextCol;  // where the current cell stands after the key
    } keys[] = {{Qt::Key_Return, 13, 2}, {Qt::Key_Tab, 9, 3}};
    for (const auto& k : keys)
        for (const TEditorType kind : {edComboList, edComboEdit})
            for (const bool openList : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << k.ch << ", kind " << int(kind)
                                                << (openList ? ", open list" : ", closed list"));
                std::unique_ptr<TExStringGrid> g(editorKindGrid(nullptr, kind));
                plat::TGridOptions o = g->Options();
                o.include(plat::goTabs);
                g->SetOptions(o);
                g->MouseActions().SetDirectComboClose(true);
                std::vector<int> seen;
                g->OnKeyPress = [&](QObject*, QChar& Key) { seen.push_back(Key.unicode()); };
                g->show();
                g->activateWindow();
                ASSERT_TRUE(testing_support::waitForWindowActive(g.get()));
                g->SetCol(2);
                g->SetRow(1);
                g->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                QApplication::processEvents();
                auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
                if (!combo && QApplication::focusWidget())
                    combo = qobject_cast<QComboBox*>(QApplication::focusWidget()->parentWidget());
                ASSERT_NE(combo, nullptr);
                QWidget* target = combo;
                QString item = QStringLiteral("15");
                if (openList) {
                    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
                    QApplication::processEvents();
                    ASSERT_TRUE(combo->view()->isVisible());
                    QTest::keyClick(combo->view(), Qt::Key_Down);
                    item = combo->view()->currentIndex().data().toString();
                    ASSERT_FALSE(item.isEmpty());
                    target = combo->view();
                } else {
                    combo->setCurrentIndex(1);
                }
                seen.clear();
                QTest::keyClick(target, k.key);
                QApplication::processEvents();
                EXPECT_EQ(g->Cells(2, 1), item) << "the item is stored";
                EXPECT_FALSE(g->EditMode() && g->Col() == 2) << "no edit left open on the cell";
                EXPECT_EQ(g->Col(), k.nextCol);
                EXPECT_EQ(seen, std::vector<int>{k.ch}) << "the key-press handler heard the key once";
                g->OnKeyPress = nullptr;
                g->OnGetEditorType = nullptr;
            }
}

}  // namespace
