// The row bands and the mouse actions against plain models written from their rules: random runs of
// writes and copies (seeded), after every step the values and the notifications counted so far
// agree with the model's.
#include "controls/ExGridSettings.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Row bands: Active notifies on a change; colours and lengths store on a change and notify only
// while active; the total is the sum of the two lengths (as a 32-bit sum); a copy takes every value
// without a notification.
struct BandsModel {
    bool active = false;
    TColor primary = plat::clInfoBk, secondary = plat::clWindow;
    int32_t pl = 1, sl = 1;
    bool print = false;
    int notes = 0;
    int32_t total() const { return int32_t(uint32_t(pl) + uint32_t(sl)); }
};

TEST(GridSettingsModel, BandsAgreeWithThePlainModel) {
    std::mt19937 rng(3104);
    const int32_t lengths[] = {0, 1, 2, 3, -1, INT32_MAX, INT32_MIN, 7};
    const TColor colours[] = {0, 0xFFFFFF, plat::clInfoBk, plat::clWindow, 0x123456};
    TBands bands, other;
    BandsModel m, mo;
    int notes = 0;
    bands.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &bands);
        ++notes;
    };
    for (int step = 0; step < 4000; ++step) {
        const int op = int(rng() % 8);
        const int32_t len = lengths[rng() % 8];
        const TColor col = colours[rng() % 5];
        const bool on = rng() % 2;
        switch (op) {
            case 0:
                if (m.active != on) ++m.notes;
                m.active = on;
                bands.SetActive(on);
                break;
            case 1:
                if (m.primary != col && m.active) ++m.notes;
                m.primary = col;
                bands.SetPrimaryColor(col);
                break;
            case 2:
                if (m.secondary != col && m.active) ++m.notes;
                m.secondary = col;
                bands.SetSecondaryColor(col);
                break;
            case 3:
                if (m.pl != len && m.active) ++m.notes;
                m.pl = len;
                bands.SetPrimaryLength(len);
                break;
            case 4:
                if (m.sl != len && m.active) ++m.notes;
                m.sl = len;
                bands.SetSecondaryLength(len);
                break;
            case 5:
                m.print = on;
                bands.SetPrint(on);
                break;
            case 6:  // the other bands change (no one listens there), then are copied in
                mo.active = on;
                other.SetActive(on);
                mo.pl = len;
                other.SetPrimaryLength(len);
                mo.secondary = col;
                other.SetSecondaryColor(col);
                {
                    const int keep = m.notes;
                    m = mo;
                    m.notes = keep;
                }
                bands.Assign(&other);
                break;
            case 7:  // a copy from another class changes nothing
                bands.Assign(&bands);
                {
                    QObject foreign;
                    bands.Assign(&foreign);
                }
                break;
        }
        ASSERT_EQ(bands.Active(), m.active) << "seed 3104, step " << step;
        ASSERT_EQ(bands.PrimaryColor(), m.primary) << "step " << step;
        ASSERT_EQ(bands.SecondaryColor(), m.secondary) << "step " << step;
        ASSERT_EQ(bands.PrimaryLength(), m.pl) << "step " << step;
        ASSERT_EQ(bands.SecondaryLength(), m.sl) << "step " << step;
        ASSERT_EQ(bands.TotalLength(), m.total()) << "step " << step;
        ASSERT_EQ(bands.Print(), m.print) << "step " << step;
        ASSERT_EQ(notes, m.notes) << "step " << step << ", op " << op;
    }
}

// Mouse actions: a disjunct selection kind set on clears the other two only while designing;
// DisjunctRowSelectDirect stores without coupling; HotmailRowSelect on sets the row kind and
// CheckAllCheck, and always tells OnInvalidate; EditOnDblClickOnly on tells OnDisableEdit;
// WheelAction notifies on a change.
struct MouseModel {
    bool row = false, col = false, cell = false, checkAll = false, hotmail = false, dblOnly = false;
    TWheelAction wheel = waMoveSelection;
    int changes = 0, invalidates = 0, disables = 0;
};

TEST(GridSettingsModel, MouseActionsAgreeWithThePlainModel) {
    std::mt19937 rng(31041);
    TMouseActions ma(nullptr);
    MouseModel m;
    bool designing = false;
    int changes = 0, invalidates = 0, disables = 0;
    ma.OnChange = [&](QObject*) { ++changes; };
    ma.OnInvalidate = [&](QObject*) { ++invalidates; };
    ma.OnDisableEdit = [&](QObject*) { ++disables; };
    ma.OnIsDesigning = [&](QObject*, bool& d) { d = designing; };
    for (int step = 0; step < 4000; ++step) {
        const int op = int(rng() % 8);
        const bool on = rng() % 2;
        switch (op) {
            case 0: designing = on; break;
            case 1:
                m.row = on;
                if (on && designing) m.col = m.cell = false;
                ma.SetDisjunctRowSelect(on);
                break;
            case 2:
                m.col = on;
                if (on && designing) m.row = m.cell = false;
                ma.SetDisjunctColSelect(on);
                break;
            case 3:
                m.cell = on;
                if (on && designing) m.row = m.col = false;
                ma.SetDisjunctCellSelect(on);
                break;
            case 4:
                m.row = on;
                ma.SetDisjunctRowSelectDirect(on);
                break;
            case 5:
                m.hotmail = on;
                if (on) m.row = m.checkAll = true;
                ++m.invalidates;
                ma.SetHotmailRowSelect(on);
                break;
            case 6:
                m.dblOnly = on;
                if (on) ++m.disables;
                ma.SetEditOnDblClickOnly(on);
                break;
            case 7: {
                const TWheelAction w = on ? waScroll : waMoveSelection;
                if (w != m.wheel) ++m.changes;
                m.wheel = w;
                ma.SetWheelAction(w);
                break;
            }
        }
        ASSERT_EQ(ma.DisjunctRowSelect(), m.row) << "seed 31041, step " << step << ", op " << op;
        ASSERT_EQ(ma.DisjunctColSelect(), m.col) << "step " << step;
        ASSERT_EQ(ma.DisjunctCellSelect(), m.cell) << "step " << step;
        ASSERT_EQ(ma.CheckAllCheck(), m.checkAll) << "step " << step;
        ASSERT_EQ(ma.HotmailRowSelect(), m.hotmail) << "step " << step;
        ASSERT_EQ(ma.EditOnDblClickOnly(), m.dblOnly) << "step " << step;
        ASSERT_EQ(ma.WheelAction(), m.wheel) << "step " << step;
        ASSERT_EQ(changes, m.changes) << "step " << step;
        ASSERT_EQ(invalidates, m.invalidates) << "step " << step;
        ASSERT_EQ(disables, m.disables) << "step " << step;
    }
}

}  // namespace
