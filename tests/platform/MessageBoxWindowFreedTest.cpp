// The real message boxes: the window a box belongs to goes while the box is open.
#include "platform/UserDialogs.h"
#include "tests/support/EventWait.h"
#include "tests/support/DeathTestStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// A box takes the active window as its parent. When that window is freed while the box is open (a
// timer or a queued call closes and frees it; the box's own loop runs them), the box goes with it
// as its child; the service does not free it a second time, and the answer is that of a closed box.
TEST(MessageBoxWindowFreed, TheBoxGoesWithItsWindowAndReadsAsClosed) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(
        {
            plat::setDialogs(nullptr);  // the real boxes
            QPointer<QWidget> window = new QWidget;
            window->resize(300, 200);
            window->show();
            if (!testing_support::waitForWindowActive(window)) _exit(2);
            // Frees the window from inside the box's loop, once the box is up.
            QTimer::singleShot(0, [window] {
                if (!QApplication::activeModalWidget()) _exit(3);
                delete window.data();
            });
            const plat::Answer answer = plat::dialogs().questionYesNo(QStringLiteral("Overwrite?"));
            std::fflush(nullptr);
            _exit(answer == plat::Answer::No && window.isNull() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
