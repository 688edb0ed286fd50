// The wired scan against a gateway whose answers go wrong at the steps after a meter was found.
#include "FakeGateway.h"
#include "mbus/MBusMeters.h"
#include "mbus/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>

using namespace mbus;
using fake::Meter;
using fake::Segment;

namespace {

using Report = std::array<int, 4>;

struct ScanBench {
    Segment segment;
    fake::VirtualTime time;
    fake::FakeLine* line = nullptr;
    TMBusSlaveList wired;
    TWMBusSlaveList wireless;
    std::vector<Report> reports;
    std::unique_ptr<TMBusScanDecode> engine;

    ScanBench() {
        TScanEngineSetup setup;
        setup.Timing.Ticks = [this] { return time.now.load(); };
        setup.Timing.Sleep = [this](uint32_t ms) { time.sleep(ms); };
        setup.Make_Endpoint = [this] {
            auto l = std::make_unique<fake::FakeLine>(segment, time);
            line = l.get();
            return l;
        };
        setup.Wired_List = &wired;
        setup.Wireless_List = &wireless;
        engine = std::make_unique<TMBusScanDecode>(setup);
        time.onMove = [this] { line->deliver(); };
    }

    bool start(TMBusScanDecode::TScanType type, int cutAfter, bool appReset = false, bool sndNke = false) {
        return engine->Start_Scan(type, TMBusScanDecode::shEthernet, QStringLiteral("10.0.0.9"), 2400, 1, appReset,
                                  sndNke, cutAfter, false, 0, false,
                                  [this](int e, int a, int f, int t) { reports.push_back({e, a, f, t}); });
    }

    void run(int limit = 2000000, const std::function<void()>& eachPass = {}) {
        int n = 0;
        while (engine->FInScan && n < limit) {
            engine->Step_Once();
            if (eachPass) eachPass();
            ++n;
        }
        ASSERT_FALSE(engine->FInScan) << "the scan did not end in " << limit << " passes";
    }

    int foundReports() const {
        int n = 0;
        for (const Report& r : reports)
            if (r[0] == 2 && r[2] == 1) ++n;
        return n;
    }
};

}  // namespace

// A meter announces a second frame (DIF 0x1F) and its second answer comes back garbled. The meter
// was read (its first frame is in the list): the search must not refine under it and read it again.
TEST(WiredScanFaultyAnswers, SecondarySearchGarbledLaterFrameDoesNotListTheMeterTwice) {
    ScanBench b;
    Meter m = fake::simpleMeter(0, 0x12345678, true, 2);
    auto answers = std::make_shared<int>(0);
    m.Damage = [answers](fake::TBytes& frame) {
        if (++*answers % 2 == 0) frame[frame.size() - 2] ^= 0x55;  // every second answer: bad checksum
    };
    b.segment.Meters = {m};
    ASSERT_TRUE(b.start(TMBusScanDecode::saSecondaryAddress, 3));
    b.run();
    EXPECT_EQ(b.wired.Count(), 1) << "the one meter on the line is listed " << b.wired.Count() << " times";
    EXPECT_EQ(b.foundReports(), 1);
}

namespace {

std::vector<Meter> collidingMeters() {
    // Two meters that collide on their first digits, each with two frames.
    return {fake::simpleMeter(3, 0x12345678, true, 2), fake::simpleMeter(7, 0x12345699, true, 2)};
}

}  // namespace

// Every step of both scans, with reset and SND_NKE on: an abort or a stop asked at that step ends
// the scan through the analyzer switch-off, and no meter is listed twice or made up.
TEST(WiredScanFaultyAnswers, AbortOrStopAtEveryStepEndsTheScanCleanly) {
    for (const auto type : {TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::saSecondaryAddress}) {
        std::set<int> steps;
        {
            ScanBench b;
            b.segment.Meters = collidingMeters();
            ASSERT_TRUE(b.start(type, 3, true, true));
            b.run(2000000, [&] { steps.insert(b.engine->Step_Scan); });
        }
        for (const bool abort : {true, false}) {
            for (const int step : steps) {
                SCOPED_TRACE(::testing::Message() << (type == TMBusScanDecode::saPrimaryAddress ? "primary" : "secondary")
                                                  << (abort ? " abort" : " stop") << " at step " << step);
                ScanBench b;
                b.segment.Meters = collidingMeters();
                ASSERT_TRUE(b.start(type, 3, true, true));
                bool asked = false;
                b.run(2000000, [&] {
                    if (!asked && b.engine->Step_Scan == step) {
                        asked = true;
                        if (abort) b.engine->Abort_Scan();
                        else b.engine->Stop_Scan();
                    }
                });
                EXPECT_FALSE(b.engine->FInScan);
                EXPECT_FALSE(b.segment.analyzerOn()) << "the gateway was left in its analyzer mode";
                EXPECT_LE(b.wired.Count(), 2);
                std::multiset<int> found;
                for (const Report& r : b.reports)
                    if (r[0] == 2 && r[2] == 1) found.insert(r[1]);
                for (int f : found) EXPECT_EQ(found.count(f), 1u) << "found twice: " << f;
            }
        }
    }
}

// The gateway sends every answer twice: each meter is still read once, with its three frames (each announces more).
TEST(WiredScanFaultyAnswers, RepeatedAnswersFindEveryMeterOnce) {
    for (const auto type : {TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::saSecondaryAddress}) {
        SCOPED_TRACE(type == TMBusScanDecode::saPrimaryAddress ? "primary" : "secondary");
        ScanBench b;
        b.segment.Meters = collidingMeters();
        b.segment.Burst = [](const std::string&, std::vector<fake::TBytes>& datagrams) {
            if (!datagrams.empty()) datagrams.push_back(datagrams.front());
        };
        ASSERT_TRUE(b.start(type, 3, true, true));
        b.run();
        EXPECT_EQ(b.engine->FResult, 1);
        EXPECT_EQ(b.wired.Count(), 2);
        EXPECT_EQ(b.foundReports(), 2);
        for (int i = 0; i < b.wired.Count(); ++i) EXPECT_EQ(b.wired.Snapshot(i)->List_Var.size(), 3u);
    }
}

// One answer garbled, at every exchange of a whole scan in turn (a flipped bit in its last byte
// but one): the scan ends, lists no meter twice and none that is not on the line.
TEST(WiredScanFaultyAnswers, OneGarbledAnswerAtEveryExchangeListsNoMeterTwice) {
    for (const auto type : {TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::saSecondaryAddress}) {
        int exchanges = 0;
        {
            ScanBench b;
            b.segment.Meters = collidingMeters();
            b.segment.Burst = [&](const std::string&, std::vector<fake::TBytes>&) { ++exchanges; };
            ASSERT_TRUE(b.start(type, 3));
            b.run();
        }
        for (int n = 1; n <= exchanges; ++n) {
            SCOPED_TRACE(::testing::Message() << (type == TMBusScanDecode::saPrimaryAddress ? "primary" : "secondary")
                                              << ", answer " << n << " of " << exchanges << " garbled");
            ScanBench b;
            b.segment.Meters = collidingMeters();
            int seen = 0;
            b.segment.Burst = [&](const std::string&, std::vector<fake::TBytes>& datagrams) {
                if (++seen == n && !datagrams.empty()) {
                    fake::TBytes& a = datagrams.front();
                    a[a.size() >= 2 ? a.size() - 2 : 0] ^= 0x01;
                }
            };
            ASSERT_TRUE(b.start(type, 3));
            b.run();
            std::multiset<QString> listed;
            for (int i = 0; i < b.wired.Count(); ++i) listed.insert(b.wired.Snapshot(i)->Secondary_Addresss);
            for (const QString& id : listed) {
                EXPECT_EQ(listed.count(id), 1u) << "listed " << listed.count(id) << " times: " << id.toStdString();
                EXPECT_TRUE(id == "12345678" || id == "12345699") << "not on the line: " << id.toStdString();
            }
            if (::testing::Test::HasFailure()) return;  // the first exchange that breaks it tells enough
        }
    }
}

// A meter's frames come late after the first k on time, later than the wait, or just within it:
// the scan ends, lists no meter twice and none that is not on the line.
TEST(WiredScanFaultyAnswers, LateFramesListNoMeterTwice) {
    for (const auto type : {TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::saSecondaryAddress}) {
        for (const uint32_t lateMs : {TimeOut_Long(2400, 0) - 100, TimeOut_Long(2400, 0) + 100, 5000u}) {
            for (int onTime = 0; onTime <= 3; ++onTime) {
                SCOPED_TRACE(::testing::Message() << (type == TMBusScanDecode::saPrimaryAddress ? "primary" : "secondary")
                                                  << ", " << onTime << " frames on time, then " << lateMs << " ms late");
                ScanBench b;
                b.segment.Meters = collidingMeters();
                b.segment.Meters[0].Late_Ms = lateMs;
                b.segment.Meters[0].Late_After = onTime;
                ASSERT_TRUE(b.start(type, 3));
                b.run();
                std::multiset<QString> listed;
                for (int i = 0; i < b.wired.Count(); ++i) listed.insert(b.wired.Snapshot(i)->Secondary_Addresss);
                for (const QString& id : listed) {
                    EXPECT_EQ(listed.count(id), 1u) << "listed " << listed.count(id) << " times: " << id.toStdString();
                    EXPECT_TRUE(id == "12345678" || id == "12345699") << "not on the line: " << id.toStdString();
                }
                EXPECT_EQ(listed.count(QStringLiteral("12345699")), 1u);
            }
        }
    }
}
