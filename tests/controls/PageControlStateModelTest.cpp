// The page control's state after random steps a program and a user take (pages added, taken off,
// moved, tabs hidden and shown, pages made active, Ctrl+Tab either way), seeded: the tabs are the
// pages with visible tabs in page order, each tab carries its page, the shown page is the active one
// and the only one, and the selected tab is the active page's.
#include "controls/ExPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <random>
#include <vector>

TEST(PageControlStateModel, TabsPagesAndSelectionStayTogether) {
    const unsigned seed = 3162;
    std::mt19937 rng(seed);
    for (int round = 0; round < 30; ++round) {
        auto form = std::make_unique<QWidget>();
        form->resize(420, 260);
        auto* pc = new TExPageControl(form.get());
        pc->setGeometry(10, 10, 400, 240);
        std::vector<TExTabSheet*> all;  // every sheet made, on the control or not
        form->show();
        QApplication::processEvents();
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " step " << step);
            const unsigned op = rng() % 7;
            TExTabSheet* s = all.empty() ? nullptr : all[rng() % all.size()];
            switch (op) {
                case 0: {
                    auto* n = new TExTabSheet(form.get());
                    n->SetCaption(QStringLiteral("P%1     ").arg(all.size()));
                    EXPECT_TRUE(n->SetPageControl(pc));
                    all.push_back(n);
                    break;
                }
                case 1:
                    if (s) EXPECT_TRUE(s->SetPageControl(rng() % 2 ? nullptr : pc));
                    break;
                case 2:
                    if (s) s->SetTabVisible(!s->TabVisible());
                    break;
                case 3:
                    if (s && s->PageControl() == pc) pc->SetActivePage(s);
                    break;
                case 4:
                    if (s && s->PageControl() == pc) s->SetPageIndex(int(rng() % pc->PageCount()));
                    break;
                case 5:
                    pc->SelectNextPage(rng() % 2 == 0);
                    break;
                default:
                    pc->SetActivePageIndex(int(rng() % (pc->PageCount() + 2)) - 1);
                    break;
            }
            // The tabs: the pages with visible tabs, in page order, each carrying its page.
            std::vector<TExTabSheet*> tabs;
            for (int i = 0; i < pc->PageCount(); ++i)
                if (pc->Pages(i)->TabVisible()) tabs.push_back(pc->Pages(i));
            ASSERT_EQ(pc->TabCount(), int(tabs.size()));
            for (int t = 0; t < int(tabs.size()); ++t) {
                ASSERT_EQ(pc->TabObject(t), tabs[size_t(t)]) << "tab " << t;
                ASSERT_EQ(tabs[size_t(t)]->TabIndex(), t);
            }
            // The active page is on the control and is the only page shown.
            TExTabSheet* a = pc->ActivePage();
            if (a) ASSERT_EQ(a->PageControl(), pc);
            for (int i = 0; i < pc->PageCount(); ++i)
                ASSERT_EQ(pc->Pages(i)->isVisibleTo(pc), pc->Pages(i) == a) << "page " << i;
            // The selected tab is the active page's when its tab shows; none without an active page.
            if (a && a->TabVisible()) ASSERT_EQ(pc->TabIndex(), a->TabIndex());
            if (!a) ASSERT_EQ(pc->TabIndex(), -1);
        }
    }
}
