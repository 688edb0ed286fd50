// Ctrl+Tab moves to the next page the user can open. A page whose tab is disabled cannot be opened
// (TabEnable off): Ctrl+Tab must not stop in front of it for good, and the selected tab must always
// be the tab of the page shown. The change tells the program (the control's OnChange, the new page's
// OnShow, the old page's OnHide); a handler that frees the page control (its window closed from it)
// ends the change there: nothing of the control is touched again (AddressSanitizer watches the run).
#include "controls/ExPageControl.h"
#include "platform/CallOut.h"
#include "tests/support/EventWait.h"
#include "tests/support/SendWhileThere.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

using namespace plat;

namespace {

// A window with a page control of three pages, the first active; `ownedByControl` makes the pages
// children of the control (freed with it) rather than of the window.
struct ThreePages {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    TExPageControl* pc = nullptr;
    std::vector<TExTabSheet*> sheets;

    explicit ThreePages(bool ownedByControl = false) {
        form->resize(320, 220);
        pc = new TExPageControl(form.get());
        pc->setGeometry(10, 10, 300, 200);
        // A page's handlers may free the control (or the window): no page is added to it after.
        const QPointer<TExPageControl> alive(pc);
        for (int i = 0; i < 3 && alive; ++i) {
            auto* s = ownedByControl ? new TExTabSheet(pc) : new TExTabSheet(form.get());
            s->SetCaption(QStringLiteral("Page%1     ").arg(i));
            EXPECT_TRUE(s->SetPageControl(pc));
            sheets.push_back(s);
        }
        if (alive) pc->SetActivePage(sheets[0]);
    }

    // Shows the window active, with the focus in an edit on the first page.
    QLineEdit* showWithFocusOnFirstPage() {
        auto* edit = new QLineEdit(sheets[0]);
        form->show();
        if (!testing_support::waitForWindowExposed(form.get())) return nullptr;
        form->activateWindow();
        if (!testing_support::waitForWindowActive(form.get())) return nullptr;
        edit->setFocus();
        return edit;
    }
};

}  // namespace

TEST(PageControlCtrlTab, CtrlTabGoesPastADisabledTabAndTheSelectedTabIsTheShownPages) {
    ThreePages w;
    auto* pc = w.pc;
    auto& sheets = w.sheets;
    sheets[1]->SetTabEnable(false);
    QLineEdit* edit = w.showWithFocusOnFirstPage();
    ASSERT_NE(edit, nullptr);
    testing_support::keyClickWhileThere(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[2]) << "Ctrl+Tab stopped in front of the disabled tab";
    ASSERT_NE(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->TabIndex(), pc->ActivePage()->TabIndex()) << "the selected tab is not the shown page's";
    testing_support::keyClickWhileThere(QApplication::focusWidget(), Qt::Key_Backtab,
                                        Qt::ControlModifier | Qt::ShiftModifier);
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
        {"page taken off", [](TExTabSheet* s) { EXPECT_TRUE(s->SetPageControl(nullptr)); }},
    };
    for (const Road& road : roads) {
        ThreePages w;
        auto* pc = w.pc;
        auto& sheets = w.sheets;
        sheets[1]->SetTabEnable(false);
        w.form->show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(w.form.get()));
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
    ThreePages w;
    auto* pc = w.pc;
    auto& sheets = w.sheets;
    std::vector<std::pair<int, int>> asked;
    pc->OnCanChange = [&](QObject*, int from, int to, bool&) { asked.emplace_back(from, to); };
    QLineEdit* edit = w.showWithFocusOnFirstPage();
    ASSERT_NE(edit, nullptr);
    // The pointer rests on the page area, over no tab.
    QCursor::setPos(pc->mapToGlobal(QPoint(150, 150)));
    testing_support::keyClickWhileThere(edit, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, 0);
    EXPECT_EQ(asked[0].second, 1) << "OnCanChange was told another page than the one Ctrl+Tab goes to";
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
}

// A page shown under the pointer: Qt sends the enter and leave events from inside the page's show
// and the old page's hide, down lists it does not look at again. A page's OnMouseEnter or
// OnMouseLeave that frees the page control (its pages with it) is told once Qt is done with the
// page; the change ends there. By Ctrl+Tab and by the program's own SetActivePage.
TEST(PageControlCtrlTab, AnEnterOrLeaveHandlerOfAPageUnderThePointerMayFreeTheControl) {
    const struct Road {
        const char* name;
        std::function<void(TExPageControl*, TExTabSheet* to, QWidget* edit)> change;
    } roads[] = {
        {"CtrlTab", [](TExPageControl*, TExTabSheet*, QWidget* edit) {
             testing_support::keyClickWhileThere(edit, Qt::Key_Tab, Qt::ControlModifier);
         }},
        {"SetActivePage", [](TExPageControl* pc, TExTabSheet* to, QWidget*) { pc->SetActivePage(to); }},
    };
    for (const Road& road : roads)
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(testing::Message() << road.name << (enter ? ", enter" : ", leave"));
            ThreePages w(true);
            QLineEdit* edit = w.showWithFocusOnFirstPage();
            ASSERT_NE(edit, nullptr);
            QPointer<TExPageControl> pc(w.pc);
            // The pointer rests on the page area, over no tab.
            QCursor::setPos(pc->mapToGlobal(QPoint(150, 150)));
            QApplication::processEvents();
            int told = 0;
            const auto free = [&](QObject*) {
                ++told;
                delete pc.data();
            };
            if (enter)
                w.sheets[1]->OnMouseEnter = free;
            else
                w.sheets[0]->OnMouseLeave = free;
            road.change(pc, w.sheets[1], edit);
            QApplication::processEvents();
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(pc.isNull());
        }
}

// The old page is hidden from inside Qt's hiding, which goes on with it after its hide event: the
// page's own steps there (a key's waiting release, the hide notice) wait until Qt is done, so
// nothing calls out inside the event; the hide notice still comes.
TEST(PageControlCtrlTab, TheHideOfTheOldPageCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    ThreePages w(true);
    QLineEdit* edit = w.showWithFocusOnFirstPage();
    ASSERT_NE(edit, nullptr);
    int hidden = 0;
    w.sheets[0]->OnHide = [&](QObject*) { ++hidden; };
    const plat::injection::TCallOutsInside inHide(w.sheets[0], QEvent::Hide);
    w.pc->SetActivePage(w.sheets[1]);
    QApplication::processEvents();
    EXPECT_EQ(inHide.Count(), 0) << "called out in the page's hide at " << inHide.First();
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(w.pc->ActivePage(), w.sheets[1]);
#endif
}

namespace {

struct FreeCase {
    const char* name;
    std::function<void(TExPageControl&, std::vector<TExTabSheet*>&, std::function<void()>)> arm;
};

const FreeCase kFreeCases[] = {
    {"OnChange", [](TExPageControl& pc, auto&, auto kill) { pc.OnChange = [kill](QObject*) { kill(); }; }},
    {"OnShowOfTheNewPage", [](TExPageControl&, auto& s, auto kill) { s[1]->OnShow = [kill](QObject*) { kill(); }; }},
    {"OnHideOfTheOldPage", [](TExPageControl&, auto& s, auto kill) { s[0]->OnHide = [kill](QObject*) { kill(); }; }},
};

class PageControlFreedByChange : public testing::TestWithParam<FreeCase> {};

}  // namespace

TEST_P(PageControlFreedByChange, CtrlTabEndsWithTheFreedControl) {
    const FreeCase& c = GetParam();
    ThreePages w(/*ownedByControl=*/true);
    QLineEdit* edit = w.showWithFocusOnFirstPage();
    ASSERT_NE(edit, nullptr);
    QPointer<TExPageControl> watch(w.pc);
    int runs = 0;
    c.arm(*w.pc, w.sheets, [&] {
        if (runs++ == 0) delete w.pc;
    });
    testing_support::keyClickWhileThere(edit, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << c.name;
    EXPECT_TRUE(watch.isNull()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, PageControlFreedByChange, testing::ValuesIn(kFreeCases),
                         [](const testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.name); });
