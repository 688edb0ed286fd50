// The window's requests (start, stop, abort, the run gate, keys) and its reads of the results made
// from this thread while the engine's thread scans and the listener thread decodes telegrams, in an
// order drawn from a fixed seed. Meant to be run in a ThreadSanitizer build as well, where any data
// race between the three threads is reported.
#include "FakeGateway.h"
#include "mbus/MBusMeters.h"
#include "mbus/UMBusScanDecode.h"
#include "mbus/UWMBusDecode.h"
#include "platform/FormatSettings.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace mbus;
using namespace std::chrono_literals;
using fake::Segment;

namespace {

// All three tests build a RaceRig, which joins a real engine to a fake gateway over loopback UDP
// and to a clock the test can wait on. Each loop draws one action, a request, a telegram or a
// round of reads, and then lets the engine make a few passes, so that the next action meets it at
// another step. The seed fixes the draws but not how the threads interleave, so the tests ask for
// counts above zero rather than exact ones. Each test ends its scan and waits for FInScan to clear
// before it checks the final state.
const QString kGateway = testing_support::loopbackPeer("test_mbus");
const QString kOwn = testing_support::loopbackOwn("test_mbus");

// The engine holds callbacks into this object and pointers to its lists, so the rig must stay
// where it was built and the engine must go before the members it uses.
struct RaceRig {
    fake::Traffic traffic;
    fake::QuietClock clock{traffic};
    Segment segment;
    TMBusSlaveList wired;
    TWMBusSlaveList wireless;
    std::unique_ptr<fake::UdpGateway> gateway;
    // Null while there is no engine to ask: during construction and again once destruction has
    // begun. It is atomic because the clock's callback may read it on another thread.
    std::atomic<TMBusScanDecode*> scanning{nullptr};
    std::unique_ptr<TMBusScanDecode> engine;
    std::atomic<int> reports{0};

    explicit RaceRig(uint16_t gatewayPort) {
        gateway = std::make_unique<fake::UdpGateway>(segment, kGateway, gatewayPort, &traffic, &clock.now);
        clock.scanning = [this] {
            const TMBusScanDecode* e = scanning.load();
            return e && e->FInScan;
        };
        clock.onMove = [this] { gateway->deliverDue(); };
        TScanEngineSetup setup;
        // The engine reads the time and sleeps through the rig's clock, so its waits follow test
        // time instead of the machine's.
        setup.Timing.Ticks = [this] { return clock.now.load(); };
        setup.Timing.Sleep = [this](uint32_t ms) { clock.sleep(ms); };
        setup.Make_Endpoint = [this] {
            return std::make_unique<fake::CountingEndpoint>(plat::createUdpEndpoint(kOwn), traffic);
        };
        setup.Wired_List = &wired;
        setup.Wireless_List = &wireless;
        engine = std::make_unique<TMBusScanDecode>(setup);
        // Published only after the constructor has returned, so the clock's callback cannot reach
        // a half-built engine.
        scanning = engine.get();
    }
    ~RaceRig() {
        // Cleared first, so that a callback running from here on finds no engine. The engine is
        // then destroyed explicitly while reports, which is declared after it, still exists.
        scanning = nullptr;
        engine.reset();
    }
};

// A readable telegram (CI 0x7A, one volume record) of meter id with the Telit trailer.
TBytes telegram(uint32_t id, uint8_t value) {
    TBytes t = fake::hexBytes("14 44 2D 2C 78 56 34 12 01 07 7A 2A 00 00 00 04 13 10 27 00 00 00 50");
    // The id goes into bytes 4 to 7, lowest byte first: 0x12345601 is stored as 01 56 34 12.
    for (int i = 0; i < 4; ++i) t[size_t(4 + i)] = uint8_t(id >> (8 * i));
    // Byte 17 is the lowest byte of the four-byte volume 10 27 00 00. Only that byte changes, so
    // the raw volume stays between 0x2700 and 0x27FF, 9984 to 10239.
    t[17] = value;
    return t;
}

// Reads every result the window polls, as it does.
void readResults(RaceRig& r) {
    // The volatile target keeps the compiler from dropping reads whose values nobody uses; without
    // the reads there would be nothing to race.
    volatile int sink = r.engine->FResult + r.engine->Step_Scan + (r.engine->FInScan ? 1 : 0);
    (void)sink;
    // Count and Snapshot are separate calls and the list may change between them, so an index
    // below the count can still give no meter.
    for (int i = 0; i < r.wired.Count(); ++i) {
        const auto m = r.wired.Snapshot(i);
        if (m) (void)m->List_Var.size();
    }
    for (int i = 0; i < r.wireless.Count(); ++i) {
        const auto m = r.wireless.Snapshot(i);
        if (m) (void)m->List_Var.size();
    }
    // The flag is tested before the text is touched, so the message is read only when no scan is
    // seen running.
    if (!r.engine->FInScan) (void)r.engine->Failure_Message.size();
}

}  // namespace

// Of seven equally likely draws two start a scan, two only read, and one each stops, aborts or
// closes and reopens the run gate. Starts often fall into a running scan, so only the accepted
// ones are counted.
TEST(ScanEngineRace, WindowRequestsAndReadsWhileTheEngineScansWired) {
    RaceRig r(Port_Wired_Scan);
    r.segment.Meters = {fake::simpleMeter(1, 0x11111111), fake::documentationMeter(2),
                        fake::simpleMeter(3, 0x33333333, true, 3)};
    r.engine->Event_Run->SetEvent();
    std::mt19937 rng(7107);
    int started = 0;
    for (int i = 0; i < 400; ++i) {
        switch (rng() % 7) {
        case 0:
        case 1:
            // The order in which C++ evaluates these arguments is not fixed, so the same seed may
            // hand the three draws to different parameters under another compiler.
            if (r.engine->Start_Scan(TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::shEthernet, kGateway, 2400,
                                     1, rng() % 2, rng() % 2, int(rng() % 3), false, 0, false,
                                     [&](int, int, int, int) { ++r.reports; }))
                ++started;
            break;
        case 2: r.engine->Stop_Scan(); break;
        case 3: r.engine->Abort_Scan(); break;
        case 4:
            // The window hidden and shown again.
            r.engine->Event_Run->ResetEvent();
            readResults(r);
            r.engine->Event_Run->SetEvent();
            break;
        default: readResults(r); break;
        }
        // A few passes of the engine between requests.
        const int passes = int(rng() % 4);
        const uint64_t until = r.clock.passes() + uint64_t(passes);
        // The wait also ends when the scan does, because an idle engine may make no further
        // passes. With a count of 1200 and a draw of 3 it waits for pass 1203.
        if (passes) ASSERT_TRUE(r.clock.waitFor([&] { return r.clock.passes() >= until || !r.engine->FInScan; }));
    }
    r.engine->Abort_Scan();
    // The analyzer is switched off in the last steps of a scan, after the abort is taken up, so
    // the check below has to wait for the end.
    ASSERT_TRUE(r.clock.waitFor([&] { return !r.engine->FInScan; }));
    EXPECT_GT(started, 0);
    EXPECT_FALSE(r.segment.analyzerOn()) << "every scan switched the analyzer off again";
}

TEST(ScanEngineRace, KeysAndReadsWhileTheListenerDecodesTelegrams) {
    // Set before the scan begins and taken back only after it has ended, so the setting does not
    // change while telegrams are being decoded.
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    constexpr uint16_t port = 47530;
    RaceRig r(port);
    r.segment.Module = Segment::Radio::Telit;
    ASSERT_TRUE(r.engine->Start_Scan_Wireless(
        TMBusScanDecode::shEthernet, kGateway, port, wMBus_Mode_T, 0, false,
        [&](int, const TSlave_wMBus* meter) {
            if (meter) (void)meter->List_Var.size();
            // Counted in the callback and read by the test on its own thread, hence an atomic.
            ++r.reports;
        },
        false));
    r.engine->Event_Run->SetEvent();
    // Telegrams pushed before the radio listens could be lost, so the loop starts only once it
    // does.
    ASSERT_TRUE(r.clock.waitFor([&] { return r.engine->Step_Scan == 134 && r.segment.radioListening(); }));
    std::mt19937 rng(1074);
    int pushed = 0;
    for (int i = 0; i < 300; ++i) {
        switch (rng() % 5) {
        case 0:
        case 1:
            // Only four ids are drawn, so most telegrams come from meters already listed and
            // change entries that this thread is reading.
            if (r.gateway->push(telegram(0x12345600 + rng() % 4, uint8_t(rng())))) ++pushed;
            break;
        case 2: {
            TAESKey128 key{};
            key[0] = uint8_t(rng());
            // Read once, so the guard against an empty list and the modulo use the same number
            // even if the list grows meanwhile.
            const int n = r.wireless.Count();
            if (n > 0) r.engine->Insert_Wireless_Key(int(rng() % unsigned(n)), key);
            break;
        }
        default: readResults(r); break;
        }
        const int passes = int(rng() % 3);
        const uint64_t until = r.clock.passes() + uint64_t(passes);
        if (passes) ASSERT_TRUE(r.clock.waitFor([&] { return r.clock.passes() >= until || !r.engine->FInScan; }));
    }
    r.engine->Stop_Scan();
    ASSERT_TRUE(r.clock.waitFor([&] { return !r.engine->FInScan; }));
    plat::setFormatSettingsOverride(std::nullopt);
    EXPECT_GT(pushed, 0);
    EXPECT_GT(r.reports.load(), 0);
    EXPECT_EQ(r.engine->FResult, 1);
}

// Both kinds of scan are asked of one engine, and a start of one kind may arrive while the other
// is still running or ending. Only accepted starts are counted, and each kind must have been
// accepted at least once.
TEST(ScanEngineRace, WiredAndWirelessScansTakeTurnsUnderRequestsAndTelegrams) {
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    constexpr uint16_t port = 47531;
    RaceRig r(port);
    r.segment.Module = Segment::Radio::Telit;
    r.engine->Event_Run->SetEvent();
    std::mt19937 rng(2107);
    int wirelessStarts = 0, wiredStarts = 0;
    for (int i = 0; i < 600; ++i) {
        switch (rng() % 9) {
        case 0:
            if (r.engine->Start_Scan_Wireless(
                    TMBusScanDecode::shEthernet, kGateway, port, wMBus_Mode_T, 0, false,
                    [&](int, const TSlave_wMBus* meter) {
                        if (meter) (void)meter->Cripted;
                        ++r.reports;
                    },
                    false))
                ++wirelessStarts;
            break;
        case 1:
            // The wired commands go to a port nobody answers on: the scan fails by its waits.
            if (r.engine->Start_Scan(TMBusScanDecode::saPrimaryAddress, TMBusScanDecode::shEthernet, kGateway, 2400,
                                     1, false, false, 1, false, 0, false, [&](int, int, int, int) { ++r.reports; }))
                ++wiredStarts;
            break;
        case 2: r.engine->Stop_Scan(); break;
        case 3: r.engine->Abort_Scan(); break;
        case 4:
        // Pushed whichever scan is running, or none, so a telegram can also arrive when nobody
        // listens; its result is therefore ignored.
        case 5: r.gateway->push(telegram(0x12345600 + rng() % 3, uint8_t(rng()))); break;
        case 6: {
            TAESKey128 key{};
            key[1] = uint8_t(rng());
            const int n = r.wireless.Count();
            if (n > 0) r.engine->Insert_Wireless_Key(int(rng() % unsigned(n)), key);
            break;
        }
        default: readResults(r); break;
        }
        const int passes = int(rng() % 4);
        const uint64_t until = r.clock.passes() + uint64_t(passes);
        if (passes) ASSERT_TRUE(r.clock.waitFor([&] { return r.clock.passes() >= until || !r.engine->FInScan; }));
    }
    r.engine->Abort_Scan();
    // The last scan may have been of either kind; its closing steps must be over before the
    // configuration mode is checked.
    ASSERT_TRUE(r.clock.waitFor([&] { return !r.engine->FInScan; }));
    plat::setFormatSettingsOverride(std::nullopt);
    EXPECT_GT(wirelessStarts, 0);
    EXPECT_GT(wiredStarts, 0);
    EXPECT_FALSE(r.segment.configurationOn()) << "every wireless scan switched the configuration mode off";
}
