// What Assign copies between two settings objects of the grid, for random values on both sides:
// each property either takes the source's value or keeps the target's, by the list of each class.
// Fixed seed.
#include "grid/ExGrid.h"
#include "grid/ExGridLook.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Checks, class by class, which properties Assign copies and which it leaves alone. A table of
// Prop entries describes a class, and each entry pairs a setter fed by a random number with a
// getter and the expected outcome. For each table, check fills a source and a target so that they
// differ in each listed property, assigns, and compares the target with the source or with its own
// earlier values. Where a class has a change event, two hooks sharing a counter with the test also
// prove how often Assign raises it.
template <class O>
struct Prop {
    const char* name;
    // True expects the source's value after Assign, false the value the target held before it.
    bool copied;
    std::function<void(O&, uint32_t)> set;  // from a random number
    // Widened to one type so that colours, flags, numbers and a string's hash all go through the
    // same comparison.
    std::function<uint64_t(const O&)> get;
};

// The name serves as label, getter and, after "Set", setter. The mask keeps the low 24 bits, so
// 0x12ABCDEF is set as 0xABCDEF.
#define P_COLOR(O, Name, Copied) \
    Prop<O>{#Name, Copied, [](O& o, uint32_t v) { o.Set##Name(TColor(v & 0xFFFFFF)); }, [](const O& o) { return uint64_t(o.Name()); }}
#define P_BOOL(O, Name, Copied) \
    Prop<O>{#Name, Copied, [](O& o, uint32_t v) { o.Set##Name(v & 1); }, [](const O& o) { return uint64_t(o.Name()); }}
// The remainder gives 0 to Mod - 1, so a Mod of 7 draws 0 to 6. The cast to the getter's own type
// lets enumerations and sets use the same macro as plain integers.
#define P_INT(O, Name, Copied, Mod) \
    Prop<O>{#Name, Copied, [](O& o, uint32_t v) { o.Set##Name(decltype(o.Name())(v % (Mod))); }, [](const O& o) { return uint64_t(o.Name()); }}

// Watch and events may be left empty; an empty std::function tests false, and the event count is
// then not checked.
template <class O>
void check(const char* cls, const std::vector<Prop<O>>& props, const std::function<O*()>& make,
           const std::function<void(O&)>& watch = {}, const std::function<int()>& events = {}, int eventsWanted = 0) {
    // Seeded on each call, so one class's table does not shift the values drawn for another.
    // Reordering or adding entries within a table does change that class's values.
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        std::unique_ptr<O> a(make()), b(make());
        for (const Prop<O>& p : props) p.set(*a, rng());
        // The target differs from the source in every property (a bit of each value flipped).
        for (const Prop<O>& p : props) {
            // Draws again until the two sides differ. The target starts from its constructor's
            // values, so a property that already differs is not set at all. A flag matches on
            // about half of the draws, which makes 64 failed tries practically impossible.
            for (int tries = 0; tries < 64 && p.get(*b) == p.get(*a); ++tries) p.set(*b, rng());
            // Equal values could not tell a copied property from a kept one. The assertion leaves
            // only this function; the test goes on with the next class.
            ASSERT_NE(p.get(*b), p.get(*a)) << cls << "." << p.name;
        }
        // Taken after all the setters have run, so a setter that also alters another property
        // cannot falsify the expected kept values.
        std::vector<uint64_t> before;
        for (const Prop<O>& p : props) before.push_back(p.get(*b));
        // Hooked up only now, so the events raised while filling the target are not counted.
        if (watch) watch(*b);
        b->Assign(a.get());
        for (size_t i = 0; i < props.size(); ++i)
            EXPECT_EQ(props[i].get(*b), props[i].copied ? props[i].get(*a) : before[i])
                << cls << "." << props[i].name << (props[i].copied ? " copied" : " kept") << " round " << round;
        if (events) EXPECT_EQ(events(), eventsWanted) << cls << " events on Assign";
        // HasFailure covers the whole test: after a failure in one class, the later classes stop
        // after their first round.
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace

TEST(SettingsAssignRandom, EachClassCopiesItsListAndKeepsTheRest) {
    using CL = TControlLook;
    // The five entries at the end, from FlatButton on, are expected to keep the target's value.
    const std::vector<Prop<CL>> look{
        P_INT(CL, CheckSize, true, 40), P_INT(CL, RadioSize, true, 40), P_INT(CL, ControlStyle, true, 7),
        P_INT(CL, ProgressMarginX, true, 50), P_INT(CL, ProgressMarginY, true, 50), P_COLOR(CL, CommentColor, true),
        P_COLOR(CL, Color, true), P_COLOR(CL, ProgressBorderColor, true), P_BOOL(CL, CheckAlwaysActive, true),
        P_BOOL(CL, RadioAlwaysActive, true), P_COLOR(CL, FixedGradientFrom, true), P_COLOR(CL, FixedGradientTo, true),
        P_COLOR(CL, FixedGradientMirrorFrom, true), P_COLOR(CL, FixedGradientMirrorTo, true),
        P_COLOR(CL, FixedGradientHoverFrom, true), P_COLOR(CL, FixedGradientHoverTo, true),
        P_COLOR(CL, FixedGradientHoverMirrorFrom, true), P_COLOR(CL, FixedGradientHoverMirrorTo, true),
        P_COLOR(CL, FixedGradientHoverBorder, true), P_COLOR(CL, FixedGradientDownFrom, true),
        P_COLOR(CL, FixedGradientDownTo, true), P_COLOR(CL, FixedGradientDownMirrorFrom, true),
        P_COLOR(CL, FixedGradientDownMirrorTo, true), P_COLOR(CL, FixedGradientDownBorder, true),
        P_BOOL(CL, DropDownAlwaysVisible, true), P_BOOL(CL, SpinButtonsAlwaysVisible, true),
        P_INT(CL, DropDownCount, true, 1000), P_INT(CL, HintMaxWidth, true, 1000), P_BOOL(CL, FlatButton, false),
        P_BOOL(CL, ProgressXP, false), P_BOOL(CL, NoDisabledCheckRadioLook, false),
        P_BOOL(CL, NoDisabledButtonLook, false), P_BOOL(CL, FixedDropDownButton, false)};
    check<CL>("ControlLook", look, [] { return new CL(nullptr); });

    using PA = TGridProgressAppearance;
    // The percentages draw 0 to 100. All 22 properties differ before Assign, yet the check below
    // wants a single OnChange for the whole copy, not one for each property.
    const std::vector<Prop<PA>> progress{
        P_COLOR(PA, CompleteColor, true), P_COLOR(PA, CompleteFontColor, true), P_COLOR(PA, UnCompleteColor, true),
        P_COLOR(PA, UnCompleteFontColor, true), P_COLOR(PA, Level0Color, true), P_COLOR(PA, Level0ColorTo, true),
        P_COLOR(PA, Level1Color, true), P_COLOR(PA, Level1ColorTo, true), P_COLOR(PA, Level2Color, true),
        P_COLOR(PA, Level2ColorTo, true), P_COLOR(PA, Level3Color, true), P_COLOR(PA, Level3ColorTo, true),
        P_INT(PA, Level1Perc, true, 101), P_INT(PA, Level2Perc, true, 101), P_COLOR(PA, BorderColor, true),
        P_BOOL(PA, ShowBorder, true), P_BOOL(PA, Stacked, true), P_BOOL(PA, ShowPercentage, true),
        P_BOOL(PA, CompletionSmooth, true), P_BOOL(PA, ShowGradient, true), P_INT(PA, Steps, true, 64),
        P_INT(PA, Style, true, 2)};
    int changes = 0;
    check<PA>("ProgressAppearance", progress, [] { return new PA(); },
              [&](PA& o) {
                  // The counter lives across all 200 rounds; without this reset the second round
                  // would read 2.
                  changes = 0;
                  o.OnChange = [&](QObject*) { ++changes; };
              },
              [&] { return changes; }, 1);

    using SM = TShowModified;
    int modified = 0;
    // Both properties change here, and Assign must still raise no OnChange.
    check<SM>("ShowModified", {P_COLOR(SM, Color, true), P_BOOL(SM, Enabled, true)}, [] { return new SM(); },
              [&](SM& o) {
                  modified = 0;
                  o.OnChange = [&](QObject*) { ++modified; };
              },
              [&] { return modified; }, 0);

    using BS = TBalloonSettings;
    int enables = 0;
    // Transparency, drawn from 0 to 255, is the one property kept. Enable flips in each round, but
    // OnEnableChange must stay silent during Assign.
    check<BS>("Balloon",
              {P_COLOR(BS, TextColor, true), P_COLOR(BS, BackgroundColor, true), P_INT(BS, InitialDelay, true, 5000),
               P_INT(BS, AutoHideDelay, true, 5000), P_INT(BS, ReshowDelay, true, 5000), P_BOOL(BS, Enable, true),
               P_INT(BS, Transparency, false, 256)},
              [] { return new BS(); },
              [&](BS& o) {
                  enables = 0;
                  o.OnEnableChange = [&](QObject*) { ++enables; };
              },
              [&] { return enables; }, 0);

    using GR = TGrouping;
    // The format is a string, which the macros cannot set, so its entry is written out and
    // compared by hash. The line colours, the line widths and Summary are expected to stay as they
    // were.
    check<GR>("Grouping",
              {Prop<GR>{"GroupCountFormat", true, [](GR& o, uint32_t v) { o.SetGroupCountFormat(QString::number(v)); },
                        [](const GR& o) { return uint64_t(qHash(o.GroupCountFormat())); }},
               P_COLOR(GR, HeaderColor, true), P_COLOR(GR, HeaderColorTo, true), P_COLOR(GR, HeaderTextColor, true),
               P_BOOL(GR, HeaderUnderline, true), P_BOOL(GR, MergeHeader, true), P_BOOL(GR, MergeSummary, true),
               P_BOOL(GR, ShowGroupCount, true), P_COLOR(GR, SummaryColor, true), P_COLOR(GR, SummaryColorTo, true),
               P_COLOR(GR, SummaryTextColor, true), P_BOOL(GR, SummaryLine, true), P_BOOL(GR, AutoCheckGroup, true),
               P_BOOL(GR, AutoSelectGroup, true), P_COLOR(GR, HeaderLineColor, false), P_INT(GR, HeaderLineWidth, false, 64),
               P_COLOR(GR, SummaryLineColor, false), P_INT(GR, SummaryLineWidth, false, 64), P_BOOL(GR, Summary, false)},
              [] { return new GR(); });
}
