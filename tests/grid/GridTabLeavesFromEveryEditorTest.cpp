// Tab and Shift+Tab typed in an open cell editor of any kind, on a grid that sits on a page of a
// window with buttons below the pages, leave the grid for the control they reach from a plain
// text cell: the next (or previous) control of the window, never another one.
#include "grid/ExGrid.h"
#include "tests/grid/EditorKindGrid.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

class GridTabLeaves : public ::testing::TestWithParam<int> {};

// The object name of the widget holding the focus after "1" and the key, typed in one burst.
std::string focusAfter(TEditorType kind, const TypedKey& leave) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* before = new QPushButton(QStringLiteral("Before"), &form);
    before->setObjectName(QStringLiteral("before"));
    auto* tabs = new QTabWidget(&form);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("First"));
    tabs->addTab(new QWidget, QStringLiteral("Second"));
    TExStringGrid* g = editorKindGrid(page, kind);
    auto* after = new QPushButton(QStringLiteral("After"), &form);
    after->setObjectName(QStringLiteral("after"));
    layout->addWidget(before);
    layout->addWidget(tabs);
    layout->addWidget(after);
    form.resize(520, 320);
    form.show();
    form.activateWindow();
    EXPECT_TRUE(waitForWindowActive(&form));
    g->SetCol(2);
    g->SetRow(2);
    g->setFocus();
    QApplication::processEvents();
    std::vector<TypedKey> keys = charKeys(QStringLiteral("1"));
    keys.push_back(leave);
    postTyping(&form, keys);
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    QWidget* f = QApplication::focusWidget();
    QString name = QStringLiteral("none");
    for (QWidget* at = f; at; at = at->parentWidget()) {
        if (at == g) {
            name = QStringLiteral("grid");
            break;
        }
        if (!at->objectName().isEmpty() && !at->objectName().startsWith(QStringLiteral("qt_"))) {
            name = at->objectName();
            break;
        }
    }
    g->OnGetEditorType = nullptr;
    return name.toStdString();
}

TEST_P(GridTabLeaves, TabFromAnOpenEditorReachesTheControlATextCellReaches) {
    plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    const auto kind = TEditorType(GetParam());
    const TypedKey tab = namedKey(Qt::Key_Tab), backtab = namedKey(Qt::Key_Backtab, Qt::ShiftModifier);
    const std::string forward = focusAfter(edNormal, tab), backward = focusAfter(edNormal, backtab);
    ASSERT_EQ(forward, "after") << "from a text cell Tab leaves for the next control";
    ASSERT_EQ(backward, "tabs") << "and Shift+Tab for the previous one, the pages' tabs";
    // The rich text editor takes Tab as text: the focus stays in the grid.
    const bool keeps = kind == edRichEdit;
    EXPECT_EQ(focusAfter(kind, tab), keeps ? "grid" : forward) << "Tab, editor kind " << GetParam();
    EXPECT_EQ(focusAfter(kind, backtab), keeps ? "grid" : backward) << "Shift+Tab, editor kind " << GetParam();
    plat::setLocalNowSource({});
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, GridTabLeaves, ::testing::Range(int(edNormal), int(edMaskEditBtn) + 1));

}  // namespace
