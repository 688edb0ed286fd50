// Ctrl+Tab and a click on a tab change the page; the change tells the program (the control's
// OnChange, the new page's OnShow, the old page's OnHide). A handler that frees the page control
// (its window closed from it) must end the change there: nothing of the control is touched again
// (AddressSanitizer watches the run).
#include "controls/ExPageControl.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

namespace {

struct Case {
    const char* name;
    std::function<void(TExPageControl&, std::vector<TExTabSheet*>&, std::function<void()>)> arm;
};

const Case kCases[] = {
    {"OnChange", [](TExPageControl& pc, auto&, auto kill) { pc.OnChange = [kill](QObject*) { kill(); }; }},
    {"OnShowOfTheNewPage", [](TExPageControl&, auto& s, auto kill) { s[1]->OnShow = [kill](QObject*) { kill(); }; }},
    {"OnHideOfTheOldPage", [](TExPageControl&, auto& s, auto kill) { s[0]->OnHide = [kill](QObject*) { kill(); }; }},
};

class PageControlFreedByChange : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PageControlFreedByChange, CtrlTabEndsWithTheFreedControl) {
    const Case& c = GetParam();
    auto form = std::make_unique<QWidget>();
    form->resize(320, 220);
    auto* pc = new TExPageControl(form.get());
    pc->setGeometry(10, 10, 300, 200);
    std::vector<TExTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TExTabSheet(pc);
        s->SetCaption(QStringLiteral("Page%1     ").arg(i));
        s->SetPageControl(pc);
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
    int runs = 0;
    c.arm(*pc, sheets, [&] {
        if (runs++ == 0) delete pc;
    });
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << c.name;
    EXPECT_TRUE(watch.isNull()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, PageControlFreedByChange, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
