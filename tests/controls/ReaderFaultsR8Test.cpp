// Faults found by driving the page control's tab painting, each held by a disabled test until it is
// mended. Run with --gtest_also_run_disabled_tests: each fails.
#include "controls/ExPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

using namespace plat;

// A tab on top is laid out for its caption, and the caption is drawn at the tab's left plus 4 (plus
// 14 beside a close box). Should: every pixel of a caption lies inside its own tab, left of the
// separator lines at its right edge. Does: the tabs are narrower than the captions drawn in them,
// so a caption runs over its tab's separator into the next tab (seen on a shown window: "Page0"
// crosses into the tab after it, "Page4" beside its close box covers its own separator).
TEST(ReaderFaultsR8, DISABLED_CaptionsStayInsideTheirTabs) {
    struct Case {
        const char* name;
        bool close;
    };
    for (const Case c : {Case{"plain tabs", false}, Case{"tabs with close boxes", true}}) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(520, 240);
        auto* pc = new TExPageControl(&form);
        pc->setGeometry(10, 10, 480, 200);
        pc->SetTabPosition(tpTop);
        pc->SetTabStyle(tsDotNet);
        for (int i = 0; i < 4; ++i) {
            auto* s = new TExTabSheet(&form);
            s->SetCaption(QStringLiteral("Page%1").arg(i));
            s->SetPageControl(pc);
            s->SetTextColor(RGB(255, 0, 0));  // caption pixels tell themselves apart
            s->SetShowClose(c.close);
        }
        pc->Loaded();
        pc->SetActivePageIndex(3);  // the tabs checked below are all inactive, in the plain font
        form.show();
        QApplication::processEvents();
        const QImage picture = pc->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            const TRect r = pc->PageTabRect(i);
            // From the separator at r.Right - 3 to where the next tab's caption starts (its left plus 4):
            // a caption pixel there is this tab's caption running over.
            int over = 0;
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Right - 3; x < std::min(picture.width(), r.Right + 4); ++x) {
                    const QColor px = picture.pixelColor(x, y);
                    if (px.red() > 160 && px.green() < 110 && px.blue() < 110) ++over;
                }
            EXPECT_EQ(over, 0) << "tab " << i << " spans " << r.Left << ".." << r.Right;
        }
    }
}
