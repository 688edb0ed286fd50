// The hint windows: every road (the shared application window, a cell's HTML hint, a cell's plain
// hint, the scroll hint) keeps the window on the screen it shows on, whatever the text's size; the
// shared window never reads the images of a grid that is gone.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A marked-up text of about 125 characters that lays out 32,767 pixels square.
const QString kHugeControl = QStringLiteral(
    "<CONTROL TYPE=\"EDIT\" ID=\"e1\" VALUE=\"pump\" WIDTH=\"32767\" HEIGHT=\"32767\">"
    " and some words after the control");

QString manyWords(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QStringLiteral("valve%1 ").arg(i);
    return s;
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

}  // namespace

TEST(ExGridHintWindow, EveryRoadKeepsTheHintOnItsScreen) {
    const QRect avail = screenArea();
    const QPoint nearRight(avail.right() - 20, avail.top() + 40);
    const QPoint nearBottom(avail.left() + 40, avail.bottom() - 10);
    const QString longPlain = manyWords(20000);
    struct Case {
        const char* name;
        std::function<QWidget*(THTMLHintWindow&)> show;
    } cases[] = {
        {"HTML hint sized by a control 32767 square",
         [&](THTMLHintWindow& w) {
             w.ActivateHint(nearRight, kHugeControl, THTMLHintWindow::kMaxHintWidth, plat::clInfoBk);
             return &w;
         }},
        {"HTML hint, a short text at the right edge",
         [&](THTMLHintWindow& w) {
             w.ActivateHint(nearRight, QStringLiteral("<b>pump</b> 3 flow 12.5 m3/h alarm"), 1008, plat::clInfoBk);
             return &w;
         }},
        {"plain hint, a long text",
         [&](THTMLHintWindow& w) {
             w.ActivatePlainHint(nearBottom, longPlain, THTMLHintWindow::kMaxHintWidth, plat::clInfoBk);
             return &w;
         }},
        {"plain hint, a short text at the right edge",
         [&](THTMLHintWindow& w) {
             w.ActivatePlainHint(nearRight, QStringLiteral("pump 3 flow 12.5 m3/h alarm"), 1008, plat::clInfoBk);
             return &w;
         }},
        {"hint at a rectangle, a control 32767 square",
         [&](THTMLHintWindow& w) {
             w.ActivateHint(QRect(nearBottom, QSize(1, 1)), kHugeControl);
             return &w;
         }},
        {"the shared window, a control 32767 square",
         [&](THTMLHintWindow&) -> QWidget* {
             ShowApplicationHint(nearRight, kHugeControl, nullptr);
             return ApplicationHintWindow();
         }},
    };
    for (const Case& c : cases) {
        THTMLHintWindow own;
        QWidget* w = c.show(own);
        ASSERT_NE(w, nullptr) << c.name;
        ASSERT_TRUE(w->isVisible()) << c.name;
        EXPECT_TRUE(avail.contains(w->geometry())) << c.name << ": " << w->geometry().x() << "," << w->geometry().y()
                                                   << " " << w->width() << "x" << w->height();
        EXPECT_GT(w->width(), 8) << c.name;
        // What is drawn fits the window: its face is painted without a picture larger than it.
        const QImage face = w->grab().toImage();
        EXPECT_EQ(face.size(), w->size() * w->devicePixelRatio()) << c.name;
        w->hide();
    }
}

// A grid's cell hint near the screen's edge goes the same road.
TEST(ExGridHintWindow, CellHintsAreClampedToTheScreen) {
    const QRect avail = screenArea();
    QWidget form;
    auto* g = new TExStringGrid(&form);
    form.setGeometry(avail.right() - 300, avail.top() + 100, 290, 200);
    g->setGeometry(0, 0, 290, 200);
    g->SetHintShowCells(true);
    g->SetColCount(3);
    g->SetColWidths(2, 100);
    g->SetCells(2, 1, manyWords(40));
    g->SetCells(2, 2, kHugeControl);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    for (bool html : {false, true})
        for (int row : {1, 2}) {
            g->SetHTMLHint(html);
            const QPoint at = g->CellRect(2, row).toQRect().center();
            QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &help);
            THTMLHintWindow* w = g->CellHintWindow();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible()) << html << row;
            EXPECT_TRUE(avail.contains(w->geometry())) << "html " << html << " row " << row << ": "
                                                       << w->geometry().x() << " " << w->width() << "x" << w->height();
            w->hide();
        }
}

// The shared window shown with a grid's pictures, the grid's form closed, then a hint with a
// picture tag: the window no longer reads that grid's image list.
TEST(ExGridHintWindow, TheSharedWindowForgetsAGridThatIsGone) {
    auto images = std::make_unique<plat::TImageList>(16, 16);
    plat::TBitmap pic(16, 16);
    images->Add(pic);
    auto form = std::make_unique<QWidget>();
    auto* g = new TExStringGrid(form.get());
    g->SetGridImages(images.get());
    const QString withPicture = QStringLiteral("<IMG src=\"idx:0\"> pump");
    ShowApplicationHint(QPoint(50, 50), withPicture, g);
    ASSERT_NE(ApplicationHintWindow(), nullptr);
    EXPECT_EQ(ApplicationHintWindow()->Images(), images.get());
    const int withWidth = ApplicationHintWindow()->TextWidth();
    QPointer<TExStringGrid> alive(g);
    form.reset();
    ASSERT_TRUE(alive.isNull());
    images.reset();
    EXPECT_EQ(ApplicationHintWindow()->Images(), nullptr);
    ShowApplicationHint(QPoint(50, 50), withPicture, nullptr);
    EXPECT_TRUE(ApplicationHintWindow()->isVisible());
    EXPECT_LT(ApplicationHintWindow()->TextWidth(), withWidth) << "the picture is no longer there to take room";
    (void)ApplicationHintWindow()->grab();
    HideApplicationHint();
}
