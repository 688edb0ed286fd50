// Ctrl+Tab and Ctrl+Shift+Tab typed in an open cell editor of any kind, on a grid that sits on a page,
// turn the page as they do from the grid's cells: no editor keeps them for itself. The keys come as
// a user types them, "1" then Ctrl+Tab in one burst, posted to the window before either is read.
#include "grid/ExGrid.h"
#include "tests/grid/EditorKindGrid.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;

namespace {

class GridCtrlTab : public ::testing::TestWithParam<int> {};

// Page index shown after the keys, from the middle page of three.
int pageAfter(TEditorType kind, const TypedKey& turn) {
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("First"));
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("Second"));
    tabs.addTab(new QWidget, QStringLiteral("Third"));
    TExStringGrid* g = editorKindGrid(page, kind);
    tabs.resize(520, 260);
    tabs.setCurrentIndex(1);
    tabs.show();
    tabs.activateWindow();
    EXPECT_TRUE(waitForWindowActive(&tabs));
    g->SetCol(2);
    g->SetRow(2);
    g->setFocus();
    QApplication::processEvents();
    std::vector<TypedKey> keys = charKeys(QStringLiteral("1"));
    keys.push_back(turn);
    postTyping(&tabs, keys);
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    const int shown = tabs.currentIndex();
    g->OnGetEditorType = nullptr;
    return shown;
}

TEST_P(GridCtrlTab, TurnsThePageFromAnOpenEditor) {
    plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    const auto kind = TEditorType(GetParam());
    EXPECT_EQ(pageAfter(kind, namedKey(Qt::Key_Tab, Qt::ControlModifier)), 2) << "Ctrl+Tab, editor kind " << GetParam();
    EXPECT_EQ(pageAfter(kind, namedKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier)), 0)
        << "Ctrl+Shift+Tab, editor kind " << GetParam();
    plat::setLocalNowSource({});
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, GridCtrlTab, ::testing::Range(int(edNormal), int(edMaskEditBtn) + 1));

}  // namespace
