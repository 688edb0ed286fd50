// The reports a control makes from inside Qt's code of an event wait until the event has been
// handled, keep their order, and go with a control a handler frees.
#include "platform/DeferredReports.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

using namespace plat;

namespace {

const QEvent::Type kReport = QEvent::Type(QEvent::User + 71);

struct Control : QWidget {
    TDeferredReports reports{this};
};

// A widget inside the control, standing for Qt's code: it reports, then goes on with itself.
struct Part : QWidget {
    std::vector<std::string>* log = nullptr;
    std::vector<std::function<void()>> reports;
    Control* control = nullptr;
    Part(Control* c, std::vector<std::string>* l) : QWidget(c), log(l), control(c) {}
    bool event(QEvent* e) override {
        if (e->type() != kReport) return QWidget::event(e);
        for (auto& r : reports) control->reports.Tell(r);
        log->push_back("Qt's code done with " + objectName().toStdString());
        return true;
    }
};

void deliver(QWidget* to) {
    QEvent e(kReport);
    QApplication::sendEvent(to, &e);
}

}  // namespace

TEST(DeferredReports, WaitForTheEventInOrderAndGoWithTheControl) {
    std::vector<std::string> log;
    QPointer<Control> c = new Control;
    auto* part = new Part(c, &log);
    part->setObjectName("part");
    part->reports = {[&] { log.push_back("first"); }, [&] { log.push_back("second"); }};
    deliver(part);
    EXPECT_EQ(log, (std::vector<std::string>{"Qt's code done with part", "first", "second"}));

    // told with no Qt code of the control beneath: at once
    log.clear();
    c->reports.Tell([&] { log.push_back("at once"); });
    EXPECT_EQ(log, (std::vector<std::string>{"at once"}));

    // the control's own call into Qt: the report waits until the call returns
    log.clear();
    {
        const TDeferredReports::QtCall call(c->reports);
        c->reports.Tell([&] { log.push_back("after the call"); });
        log.push_back("in the call");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"in the call", "after the call"}));

    // a report whose handler causes another event of the control: that one's report follows it
    log.clear();
    part->reports = {[&] {
        log.push_back("outer");
        part->reports = {[&] { log.push_back("inner"); }};
        deliver(part);
        log.push_back("outer done");
    }};
    deliver(part);
    EXPECT_EQ(log, (std::vector<std::string>{"Qt's code done with part", "outer", "Qt's code done with part",
                                             "outer done", "inner"}));

    // a handler frees the control: its part is not touched after, the later report not told
    log.clear();
    part->reports = {[&] {
                         log.push_back("frees");
                         delete c.data();
                     },
                     [&] { log.push_back("of a freed control"); }};
    deliver(part);
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(log, (std::vector<std::string>{"Qt's code done with part", "frees"}));
}

namespace {

// A parentless window of a control (its pop-up) that holds reports of its own, and reports through
// that control too.
struct Window : Control {
    std::function<void()> onReport;
    bool event(QEvent* e) override {
        if (e->type() != kReport) return QWidget::event(e);
        onReport();
        return true;
    }
};

}  // namespace

// A window covered by a control keeps its own reports: its own calls into Qt count for it alone, its
// events count for both (its own told first), and neither count drifts, however often it is done;
// either may be freed first.
TEST(DeferredReports, ACoveredWindowKeepsItsOwnReports) {
    for (const bool windowGoesFirst : {false, true}) {
        SCOPED_TRACE(windowGoesFirst ? "the window freed first" : "the control freed first");
        std::vector<std::string> log;
        auto* control = new Control;
        auto* window = new Window;
        control->reports.Cover(window);
        control->reports.Cover(window);  // a second cover of the same window changes nothing
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            log.clear();
            {
                const TDeferredReports::QtCall call(window->reports);
                window->reports.Tell([&] { log.push_back("window's after its call"); });
                control->reports.Tell([&] { log.push_back("control's at once"); });
                log.push_back("in the window's call");
            }
            EXPECT_EQ(log, (std::vector<std::string>{"control's at once", "in the window's call",
                                                     "window's after its call"}));
            log.clear();
            window->onReport = [&] {
                control->reports.Tell([&] { log.push_back("control's"); });
                window->reports.Tell([&] { log.push_back("window's"); });
                log.push_back("Qt's code done with the window");
            };
            deliver(window);
            EXPECT_EQ(log, (std::vector<std::string>{"Qt's code done with the window", "window's", "control's"}));
        }
        if (windowGoesFirst) {
            delete window;
            log.clear();
            control->reports.Tell([&] { log.push_back("control's at once"); });
            EXPECT_EQ(log, (std::vector<std::string>{"control's at once"}));
            delete control;
        } else {
            delete control;
            log.clear();
            {
                const TDeferredReports::QtCall call(window->reports);
                window->reports.Tell([&] { log.push_back("window's after its call"); });
                log.push_back("in the window's call");
            }
            window->onReport = [&] {
                window->reports.Tell([&] { log.push_back("window's"); });
                log.push_back("Qt's code done with the window");
            };
            deliver(window);
            EXPECT_EQ(log, (std::vector<std::string>{"in the window's call", "window's after its call",
                                                     "Qt's code done with the window", "window's"}));
            delete window;
        }
    }
}
