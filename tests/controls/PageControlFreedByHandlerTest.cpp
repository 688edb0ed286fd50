// Every road to another page tells the program: the user's click on a tab and Ctrl+Tab ask
// OnChanging and OnCanChange first and tell OnChange after, and every road (code setting the active
// page too) tells the new page's OnShow and the old page's OnHide. Any of them may free the page
// control (its window closed from the handler, the pages going with it): the change ends there and
// nothing of the control or its pages is touched again (AddressSanitizer watches the run).
#include "controls/ExPageControl.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace plat;

namespace {

using Kill = std::function<void()>;

enum class Road { TabClick, CtrlTab, SetActivePage, SetActivePageIndex };

struct Handler {
    const char* name;
    bool userRoadsOnly;  // asked only when the user changes the page
    std::function<void(TExPageControl&, std::vector<TExTabSheet*>&, Kill)> arm;
};

const Handler kHandlers[] = {
    {"OnChanging", true, [](TExPageControl& pc, auto&, Kill k) { pc.OnChanging = [k](QObject*, bool&) { k(); }; }},
    {"OnCanChange", true,
     [](TExPageControl& pc, auto&, Kill k) { pc.OnCanChange = [k](QObject*, int, int, bool&) { k(); }; }},
    {"OnChange", true, [](TExPageControl& pc, auto&, Kill k) { pc.OnChange = [k](QObject*) { k(); }; }},
    {"OnShowOfTheNewPage", false, [](TExPageControl&, auto& s, Kill k) { s[1]->OnShow = [k](QObject*) { k(); }; }},
    {"OnHideOfTheOldPage", false, [](TExPageControl&, auto& s, Kill k) { s[0]->OnHide = [k](QObject*) { k(); }; }},
};

struct RoadCase {
    const char* name;
    Road road;
};

const RoadCase kRoads[] = {
    {"TabClick", Road::TabClick},
    {"CtrlTab", Road::CtrlTab},
    {"SetActivePage", Road::SetActivePage},
    {"SetActivePageIndex", Road::SetActivePageIndex},
};

bool UserRoad(Road r) { return r == Road::TabClick || r == Road::CtrlTab; }

// Every road with every handler it reaches.
std::vector<std::pair<RoadCase, int>> Combinations() {
    std::vector<std::pair<RoadCase, int>> out;
    for (const RoadCase& road : kRoads)
        for (int h = 0; h < int(std::size(kHandlers)); ++h)
            if (UserRoad(road.road) || !kHandlers[h].userRoadsOnly) out.emplace_back(road, h);
    return out;
}

class PageControlFreedByHandler : public testing::TestWithParam<std::pair<RoadCase, int>> {};

}  // namespace

TEST_P(PageControlFreedByHandler, TheChangeEndsWithTheFreedControl) {
    const RoadCase& road = GetParam().first;
    const Handler& handler = kHandlers[GetParam().second];

    // A window with a page control of three pages (its children), the focus in an edit on the first.
    auto form = std::make_unique<QWidget>();
    form->resize(320, 220);
    auto* pc = new TExPageControl(form.get());
    pc->setGeometry(10, 10, 300, 200);
    std::vector<TExTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TExTabSheet(pc);
        s->SetCaption(QStringLiteral("Page%1     ").arg(i));
        EXPECT_TRUE(s->SetPageControl(pc));
        sheets.push_back(s);
    }
    pc->SetActivePage(sheets[0]);
    auto* edit = new QLineEdit(sheets[0]);
    form->show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(form.get()));
    edit->setFocus();

    QPointer<TExPageControl> watch(pc);
    QPointer<TExTabSheet> watchOld(sheets[0]), watchNew(sheets[1]);
    int runs = 0;
    handler.arm(*pc, sheets, [&] {
        if (runs++ == 0) delete watch.data();
    });
    switch (road.road) {
        case Road::TabClick: {
            const QPoint at = pc->PageTabRect(1).toQRect().center();
            QMouseEvent press(QEvent::MouseButtonPress, at, pc->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(pc, &press);
            if (watch) {
                QMouseEvent release(QEvent::MouseButtonRelease, at, pc->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(pc, &release);
            }
            break;
        }
        case Road::CtrlTab: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
            QApplication::sendEvent(edit, &press);
            break;
        }
        case Road::SetActivePage: pc->SetActivePage(sheets[1]); break;
        case Road::SetActivePageIndex: pc->SetActivePageIndex(1); break;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(watchOld.isNull());
    EXPECT_TRUE(watchNew.isNull());
}

INSTANTIATE_TEST_SUITE_P(RoadsAndHandlers, PageControlFreedByHandler, testing::ValuesIn(Combinations()),
                         [](const testing::TestParamInfo<std::pair<RoadCase, int>>& i) {
                             return std::string(i.param.first.name) + "_" + kHandlers[i.param.second].name;
                         });
