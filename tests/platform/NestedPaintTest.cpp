// A paint reaches the program's handlers (a cell's drawing, a paint ahead of the window's repaint),
// and a handler may ask for another paint of the same control: a picture of the control, or of the
// grid's cells. That one would take the canvas's painter from under the paint that leads to it, which goes
// on drawing with the painter it holds. It waits instead: the paint in progress keeps its painter.
#include "platform/Controls.h"
#include "platform/StringGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <stdexcept>

using namespace plat;

namespace {

class PictureInCell : public TStringGrid {
public:
    using TStringGrid::TStringGrid;
    int nested = 0;
    bool kept = false;

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
        QPainter* before = Canvas().Painter();
        if (nested++ == 0) {
            QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(PaintCellsInto(picture, QRegion(0, 0, 200, 100)));
            kept = Canvas().Painter() == before && Canvas().Device() != &picture;
        }
        TStringGrid::DrawCell(ACol, ARow, ARect, AState);
    }
};

class RepaintInPaint : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int paints = 0;
    bool kept = false;

protected:
    void Paint() override {
        QPainter* before = Canvas().Painter();
        if (paints++ == 0) {
            // A picture of the control, as a handler may take one: its paint event comes at once.
            (void)grab();
            kept = Canvas().Painter() == before;
        }
        Canvas().FillRect(TRect{0, 0, 10, 10});
    }
};

}  // namespace

TEST(NestedPaint, APictureOfTheCellsAskedWhileACellDrawsLeavesThatPaintItsPainter) {
    QWidget form;
    auto* g = new PictureInCell(&form);
    g->setGeometry(0, 0, 200, 100);
    g->SetColCount(2);
    g->SetRowCount(2);
    QImage outer(200, 100, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(g->PaintCellsInto(outer, QRegion(0, 0, 200, 100)));
    EXPECT_GT(g->nested, 1);
    EXPECT_TRUE(g->kept);
}

TEST(NestedPaint, APictureOfTheControlTakenWhileItPaintsAheadLeavesThatPaintItsPainter) {
    QWidget form;
    form.resize(120, 80);
    auto* c = new RepaintInPaint(&form);
    c->setGeometry(0, 0, 100, 60);
    c->SetPaintAhead(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    for (int i = 0; i < 20 && c->paints < 2; ++i) {
        c->update();
        QApplication::processEvents();
    }
    EXPECT_GE(c->paints, 2) << "the paint asked meanwhile did not come";
    EXPECT_TRUE(c->kept);
}

namespace {

class RaisingPaint : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    using TControl::Painting;
    int paints = 0;

protected:
    void Paint() override {
        if (paints++ == 0) throw std::runtime_error("the drawing handler failed");
        Canvas().FillRect(TRect{0, 0, 10, 10});
    }
};

}  // namespace

// A drawing handler that raises while the control paints ahead leaves no paint running: the next
// one comes and draws.
TEST(NestedPaint, APaintAheadWhoseHandlerRaisesLeavesTheNextPaintToCome) {
    testing_support::RecordingDialogs boxes;
    QWidget form;
    form.resize(120, 80);
    auto* c = new RaisingPaint(&form);
    c->setGeometry(0, 0, 100, 60);
    c->SetPaintAhead(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    for (int i = 0; i < 20 && c->paints < 2; ++i) {
        c->update();
        QApplication::processEvents();
    }
    EXPECT_GE(c->paints, 2);
    EXPECT_FALSE(c->Painting());
    EXPECT_EQ(boxes.errors(), QStringList{"the drawing handler failed"});
}
