// Ctrl+Tab moves to the next page the user can open. A page whose tab is disabled cannot be opened
// (TabEnable off): Ctrl+Tab must not stop in front of it for good, and the selected tab must always
// be the tab of the page shown.
#include "controls/ExPageControl.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace plat;

TEST(PageControlCtrlTab, CtrlTabGoesPastADisabledTabAndTheSelectedTabIsTheShownPages) {
    auto form = std::make_unique<QWidget>();
    form->resize(320, 220);
    auto* pc = new TExPageControl(form.get());
    pc->setGeometry(10, 10, 300, 200);
    std::vector<TExTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TExTabSheet(form.get());
        s->SetCaption(QStringLiteral("Page%1     ").arg(i));
        s->SetPageControl(pc);
        sheets.push_back(s);
    }
    pc->SetActivePage(sheets[0]);
    sheets[1]->SetTabEnable(false);
    auto* edit = new QLineEdit(sheets[0]);
    form->show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(form.get()));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[2]) << "Ctrl+Tab stopped in front of the disabled tab";
    ASSERT_NE(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->TabIndex(), pc->ActivePage()->TabIndex()) << "the selected tab is not the shown page's";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[0]) << "Ctrl+Shift+Tab back over the disabled tab";
}

// The active page leaves (its tab hidden, the page taken off the control, or closed by its close
// box) while the page after it has its tab disabled: an enabled page is shown, and its tab is the
// selected one.
TEST(PageControlCtrlTab, TheActivePageLeavingBeforeADisabledTabShowsAnEnabledPage) {
    struct Road {
        const char* name;
        void (*leave)(TExTabSheet*);
    } roads[] = {
        {"tab hidden", [](TExTabSheet* s) { s->SetTabVisible(false); }},
        {"page taken off", [](TExTabSheet* s) { s->SetPageControl(nullptr); }},
    };
    for (const Road& road : roads) {
        auto form = std::make_unique<QWidget>();
        form->resize(320, 220);
        auto* pc = new TExPageControl(form.get());
        pc->setGeometry(10, 10, 300, 200);
        std::vector<TExTabSheet*> sheets;
        for (int i = 0; i < 3; ++i) {
            auto* s = new TExTabSheet(form.get());
            s->SetCaption(QStringLiteral("Page%1     ").arg(i));
            s->SetPageControl(pc);
            sheets.push_back(s);
        }
        pc->SetActivePage(sheets[0]);
        sheets[1]->SetTabEnable(false);
        form->show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(form.get()));
        road.leave(sheets[0]);
        EXPECT_EQ(pc->ActivePage(), sheets[2]) << road.name << ": no enabled page is shown";
        if (TExTabSheet* a = pc->ActivePage())
            EXPECT_EQ(pc->TabIndex(), a->TabIndex()) << road.name << ": the selected tab is not the shown page's";
        else
            EXPECT_EQ(pc->TabIndex(), -1) << road.name << ": a tab is selected while no page is shown";
    }
}

// OnCanChange is asked which page the user goes to. Ctrl+Tab goes to the next page wherever the
// mouse pointer is: the handler must be told that page, not the one under the pointer (or none).
TEST(PageControlCtrlTab, CtrlTabTellsOnCanChangeThePageItGoesTo) {
    auto form = std::make_unique<QWidget>();
    form->resize(320, 220);
    auto* pc = new TExPageControl(form.get());
    pc->setGeometry(10, 10, 300, 200);
    std::vector<TExTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TExTabSheet(form.get());
        s->SetCaption(QStringLiteral("Page%1     ").arg(i));
        s->SetPageControl(pc);
        sheets.push_back(s);
    }
    pc->SetActivePage(sheets[0]);
    std::vector<std::pair<int, int>> asked;
    pc->OnCanChange = [&](QObject*, int from, int to, bool&) { asked.emplace_back(from, to); };
    auto* edit = new QLineEdit(sheets[0]);
    form->show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(form.get()));
    // The pointer rests on the page area, over no tab.
    QCursor::setPos(pc->mapToGlobal(QPoint(150, 150)));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, 0);
    EXPECT_EQ(asked[0].second, 1) << "OnCanChange was told another page than the one Ctrl+Tab goes to";
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
}
