// Test entry point: an application object on the offscreen platform with a fixed font and a fixed
// widget style, so widget tests lay out and paint the same everywhere.
#include "platform/Application.h"
#include "tests/support/ThreadsAtExit.h"
#if CONF_CALLOUT_INJECTION
#include "platform/CallOut.h"
#include "tests/support/ForkServer.h"
#endif

#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <QStyleFactory>
#include <gtest/gtest.h>

#if CONF_CALLOUT_INJECTION
namespace {
// The injecting road numbers the call outs of each test from its start.
class InjectionListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        plat::injection::TestStarted((std::string(info.test_suite_name()) + "." + info.name()).c_str());
    }
};
}  // namespace
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
#if CONF_CALLOUT_INJECTION
    ::testing::UnitTest::GetInstance()->listeners().Append(new InjectionListener);
#endif
    int result = 0;
    {
        plat::Application app(argc, argv);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
#if CONF_CALLOUT_INJECTION
        if (testing_support::forkServerWanted()) testing_support::serveForks();
#endif
        result = RUN_ALL_TESTS();
    }
    // The application object has told Qt's pool threads to end, but they may still be tearing down.
    result = testing_support::checkNoThreadLeft(result);
#if CONF_CALLOUT_INJECTION
    // A forked case ends without the program's static teardown, which it shares with every case
    // forked before it and which costs it a tenth of its time.
    if (testing_support::forkedCase()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
#endif
    return result;
}
