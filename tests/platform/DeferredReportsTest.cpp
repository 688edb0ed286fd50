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
