// The page control painted with its tab margins at the limits their type allows: the picture is
// made without arithmetic overflowing, on every side, with close boxes and a focus frame, and the
// close box the margins move lies off the control on the side they move it to.
#include "controls/ExPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <climits>
#include <memory>

using namespace plat;

TEST(TabMarginsPaint, MarginsAtTheirLimitsPaintWithoutOverflow) {
    for (const TTabPosition position : {tpLeft, tpRight, tpTop, tpBottom}) {
        for (const int margin : {2147483647, -2147483647, INT_MIN}) {
            SCOPED_TRACE(std::to_string(int(position)) + " margin " + std::to_string(margin));
            QWidget form;
            form.resize(320, 220);
            auto* pc = new TExPageControl(&form);
            pc->setGeometry(10, 10, 300, 200);
            pc->SetTabPosition(position);
            pc->SetTabStyle(tsDotNet);
            for (int i = 0; i < 2; ++i) {
                auto* s = new TExTabSheet(&form);
                s->SetCaption(QStringLiteral("Page%1").arg(i));
                EXPECT_TRUE(s->SetPageControl(pc));
                s->SetShowClose(true);
            }
            pc->Loaded();
            pc->TabMargin().SetLeftMargin(margin);
            pc->TabMargin().SetTopMargin(margin);
            pc->SetLowerActive(2);
            const QImage picture = pc->grab().toImage();
            EXPECT_EQ(picture.size(), QSize(300, 200));
            // The left margin moves the box right, the top margin down (up on tabs at the left,
            // whose captions read upwards): far past the control either way, never wrapped round.
            const TRect box = pc->CloseRect(0);
            const bool forward = margin > 0;
            EXPECT_TRUE(forward ? box.Left >= pc->width() : box.Right <= 0) << box.Left << ".." << box.Right;
            const bool down = position == tpLeft ? !forward : forward;
            EXPECT_TRUE(down ? box.Top >= pc->height() : box.Bottom <= 0) << box.Top << ".." << box.Bottom;
        }
    }
}
