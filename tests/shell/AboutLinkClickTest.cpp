// The about box's link and logo open the home page on a click, as a link does: once for a
// double-click, and not when the button is let go away from them.
#include "shell/UAbout.h"
#include "shell/UComon.h"
#include "tests/shell/UrlRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

using testing_support::UrlRecorder;

namespace {

class AboutLink : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.show();
        QApplication::processEvents();
    }
    TFAbout dlg;
};

TEST_F(AboutLink, DoubleClickOpensThePageOnce) {
    for (QLabel* link : {dlg.Label4, dlg.Image2}) {
        UrlRecorder urls;
        // Through the window, so the events come as the window system sends a double-click:
        // press, release, press, double-click, release.
        const QPoint at = link->mapTo(&dlg, link->rect().center());
        QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(urls.opened.size(), 1) << link->objectName().toStdString();
    }
}

TEST_F(AboutLink, ReleaseAwayFromTheLinkOpensNothing) {
    for (QLabel* link : {dlg.Label4, dlg.Image2}) {
        UrlRecorder urls;
        // Pressed on the link, let go over the window's empty middle.
        const QPoint inside = link->mapTo(&dlg, link->rect().center());
        const QPoint away(200, 120);
        ASSERT_FALSE(link->geometry().contains(away));
        QTest::mousePress(dlg.windowHandle(), Qt::LeftButton, {}, inside);
        QTest::mouseMove(dlg.windowHandle(), away);
        QTest::mouseRelease(dlg.windowHandle(), Qt::LeftButton, {}, away);
        EXPECT_TRUE(urls.opened.isEmpty()) << link->objectName().toStdString();
    }
}

}  // namespace
