// The clock without a window: geometry, hit maths, and the set/animation state machine driven tick
// by tick.
#include "dropdowns/ExWatchCore.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace dropdowns;

namespace {

// A time of day is a fraction of a day here, so results can be added up: hms(7, 30) + hms(0, 0,
// 42) is 07:30:42, and 46000 + hms(13, 45) is that time on day 46000. A plain time stays in the
// range 0 up to, but not including, 1.
TDateTime hms(int h, int m, int s = 0, int ms = 0) { return EncodeTime(h, m, s, ms); }

// With size 0 the face is the shorter side less 10 pixels at each end: 200 x 120 gives 120 - 20 =
// 100, centred across at (200 - 100) / 2 = 50. A fixed size is centred the same way and capped at
// the client's side, so 300 becomes 180. At 15 x 15 nothing is left after the margins, and the
// face must collapse to an empty rectangle at the centre with radius 0, not turn inside out.
TEST(WatchGeometry, FaceCentreRadiusAndMarks) {
    struct Case {
        const char* name;
        int w, h, size;
        plat::TRect face;
        QPoint center;
        double radius;
    } cases[] = {
        {"square control, automatic size", 180, 180, 0, {10, 10, 170, 170}, {90, 90}, 80},
        {"wide control takes the height", 200, 120, 0, {50, 10, 150, 110}, {100, 60}, 50},
        {"fixed size centred", 180, 180, 100, {40, 40, 140, 140}, {90, 90}, 50},
        {"fixed size larger than the client is cut", 180, 180, 300, {0, 0, 180, 180}, {90, 90}, 90},
        {"tiny control has an empty face", 15, 15, 0, {7, 7, 7, 7}, {7, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWatchGeometry g = WatchGeometry(c.w, c.h, c.size);
        EXPECT_EQ(g.Face, c.face);
        EXPECT_EQ(g.Center, c.center);
        EXPECT_DOUBLE_EQ(g.Radius, c.radius);
    }
    // Half of the border width 4 comes off the radius, 80 - 2 = 78, and the marks end there.
    // Lengths of 0 mean automatic: hour marks start at 0.9 of the outer radius, 70.2, and minute
    // marks at 0.95, 74.1.
    const TMarkRadii r = MarkRadii(80, 4, 0, 0);
    EXPECT_EQ(r.Outer, 78);
    EXPECT_DOUBLE_EQ(r.HourInner, 70.2);
    EXPECT_DOUBLE_EQ(r.MinuteInner, 74.1);
    // Lengths that are set are taken straight off the outer radius: 78 - 8 = 70 and 78 - 4 = 74.
    const TMarkRadii fixed = MarkRadii(80, 4, 8, 4);
    EXPECT_DOUBLE_EQ(fixed.HourInner, 70);
    EXPECT_DOUBLE_EQ(fixed.MinuteInner, 74);
}

TEST(WatchGeometry, NumeralAnchorsAndAMPMBox) {
    // Automatic mark length: b = round(78 - 70.2) + 2 = 10, rn = 78 - 12 - 10 + 5 = 61.
    EXPECT_EQ(NumeralAnchor(12, {90, 90}, 78, 0, 16), QPoint(91, 30));
    // Each anchor lies one pixel right of and below the computed point. Three o'clock with rn 61
    // is 90 + 61 + 1 = 152 across and 90 + 1 = 91 down.
    EXPECT_EQ(NumeralAnchor(3, {90, 90}, 78, 0, 16), QPoint(152, 91));
    EXPECT_EQ(NumeralAnchor(6, {90, 90}, 78, 0, 16), QPoint(91, 152));
    // "10" moves in by round(16 * 0.2) = 3: rn 58 at 300 degrees.
    EXPECT_EQ(NumeralAnchor(10, {90, 90}, 78, 0, 16), QPoint(41, 62));
    // A set mark length of 8: rn = 78 - 10 - 8 + 4 = 64.
    EXPECT_EQ(NumeralAnchor(3, {90, 90}, 78, 8, 16), QPoint(155, 91));

    // The box is the text width plus 8, centred on the clock: 20 + 8 = 28, so it runs from 76 to
    // 104 around x = 90, and it is as high as the text, 13. The fixture below uses this same
    // rectangle. When the box is not wanted the result is an empty rectangle at -1, outside the
    // client, so no click in the client can hit it.
    EXPECT_EQ(AMPMRect(true, {90, 90}, 80, QSize(20, 13)), (plat::TRect{76, 112, 104, 125}));
    EXPECT_EQ(AMPMRect(false, {90, 90}, 80, QSize(20, 13)), (plat::TRect{-1, -1, -1, -1}));
}

// Angles are in degrees clockwise from twelve, so 0 points up and 90 to the right. Rounding is
// done on the final coordinate: 90 - 70.2 = 19.8 gives 20. An exact half goes to the even
// neighbour, and code that rounds halves away from zero would be one pixel off here.
TEST(WatchGeometry, ClockPointRoundsHalvesToEven) {
    EXPECT_EQ(Nearest(2.5), 2);
    EXPECT_EQ(Nearest(3.5), 4);
    EXPECT_EQ(Nearest(-2.5), -2);
    EXPECT_EQ(ClockPoint({90, 90}, 0, 70.2), QPoint(90, 20));
    EXPECT_EQ(ClockPoint({90, 90}, 90, 78), QPoint(168, 90));
    EXPECT_EQ(ClockPoint({90, 90}, 180, 10.5), QPoint(90, 100));  // 100.5 to even
}

// A direction is rounded to the nearest mark, 6 degrees for a minute and 30 for an hour. At (86,
// 40) the angle is about 355.4 degrees: 59.2 minutes gives 59, while 11.8 hours rounds up to 12
// and must wrap to 0, or to 12 in the afternoon, without changing the half-day. The centre has no
// direction, so its row pins the fixed answer given there.
TEST(WatchGeometry, HitMaths) {
    const QPoint c(90, 90);
    struct Case {
        const char* name;
        int x, y;
        int minute, hourAM, hourPM;
    } cases[] = {
        {"margin at three o'clock", 175, 90, 15, 3, 15},
        {"near two o'clock", 125, 70, 10, 2, 14},
        {"straight up", 90, 40, 0, 0, 12},
        {"just left of twelve keeps the half-day", 86, 40, 59, 0, 12},
        {"just right of twelve", 94, 40, 1, 0, 12},
        {"six o'clock", 90, 140, 30, 6, 18},
        {"nine o'clock", 40, 90, 45, 9, 21},
        {"the centre itself", 90, 90, 23, 5, 17},
        {"half past ten", 50, 67, 50, 10, 22},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(MinuteAtPos(c, k.x, k.y), k.minute);
        EXPECT_EQ(HourAtPos(c, k.x, k.y, true), k.hourAM);
        EXPECT_EQ(HourAtPos(c, k.x, k.y, false), k.hourPM);
    }
    // Every point of a wide area maps to a minute and an hour of the day.
    for (int x = -50; x < 250; x += 7)
        for (int y = -50; y < 250; y += 7) {
            // Points far off the face count too. At (83, -50) the angle is about 357.1 degrees, or
            // 59.5 minutes, which rounds to 60 and has to come back as 0.
            const int m = MinuteAtPos(c, x, y);
            ASSERT_TRUE(m >= 0 && m <= 59) << x << "," << y;
            for (bool am : {true, false}) {
                // The half-day passed in decides the range of the result, 0 to 11 or 12 to 23; the
                // position alone must not move an hour into the other half.
                const int h = HourAtPos(c, x, y, am);
                ASSERT_TRUE(am ? h >= 0 && h <= 11 : h >= 12 && h <= 23) << x << "," << y;
            }
        }
}

// The four numbers are the edges of the bounding box, not a centre and radii. The box 10..170 has
// its centre at 90 and a half axis of 80, so x = 165 is 75 away and inside, and 175 is 85 away and
// outside. In the flat box 10..40 the vertical half axis is 15 around y = 25, so y = 45 falls
// outside.
TEST(WatchGeometry, InsideEllipse) {
    EXPECT_TRUE(InsideEllipse({90, 90}, 10, 10, 170, 170));
    EXPECT_TRUE(InsideEllipse({165, 90}, 10, 10, 170, 170));
    EXPECT_FALSE(InsideEllipse({175, 90}, 10, 10, 170, 170));
    EXPECT_FALSE(InsideEllipse({14, 14}, 10, 10, 170, 170));  // inside the square, outside the circle
    EXPECT_TRUE(InsideEllipse({40, 25}, 10, 10, 170, 40));    // a flat ellipse
    EXPECT_FALSE(InsideEllipse({90, 45}, 10, 10, 170, 40));
}

// The whole part of the value is the day and must survive a change of the time, hence the 46000 on
// both sides. The last value is less than a hundredth of a millisecond short of midnight; rounding
// it up to the next millisecond would give hour 24, which the hour setter refuses.
TEST(WatchTimes, DecodeAndReplaceKeepTheDate) {
    const TDateTime t = 46000 + hms(13, 45, 12, 250);
    const TTimeParts p = DecodeTimeParts(t);
    EXPECT_EQ(p.Hour, 13);
    EXPECT_EQ(p.Minute, 45);
    EXPECT_EQ(p.Second, 12);
    EXPECT_EQ(p.MSec, 250);
    const TDateTime r = ReplaceTimeParts(t, {7, 5, 12, 250});
    EXPECT_DOUBLE_EQ(r, 46000 + hms(7, 5, 12, 250));
    // A value a hair below midnight never decodes to hour 24.
    EXPECT_EQ(DecodeTimeParts(0.9999999999).Hour, 23);
}

// A white canvas of the default clock's size.
plat::TBitmap whiteCanvas() {
    // A new bitmap is painted white in full, because the pixel counts below treat whatever is not
    // pure white as drawn.
    plat::TBitmap b(180, 180);
    b.Canvas().Brush().SetColor(plat::clWhite);
    b.Canvas().FillRect({0, 0, 180, 180});
    return b;
}

// QRect's bottom() and right() are the last row and column inside the area, so the loops include
// them: QRect(86, 86, 8, 8) covers 86 to 93. The tests release the canvas before they read the
// image.
int nonWhitePixels(plat::TBitmap& b, const QRect& area) {
    const QImage& img = b.Image();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

// The picture is 20 pixels wide and the rectangle 10, and the picture is cut, not scaled: column
// 14 is still red and column 15 keeps the target's blue. Picture row 9, at target row 14, is the
// last red one; row 15, at target row 20, is see-through.
TEST(WatchDrawing, TransparentPictureIsCutToItsRectangle) {
    plat::TBitmap target(40, 40);
    target.Canvas().Brush().SetColor(plat::clBlue);
    target.Canvas().FillRect({0, 0, 40, 40});
    plat::TBitmap picture(20, 20);
    picture.Canvas().Brush().SetColor(plat::clRed);
    picture.Canvas().FillRect({0, 0, 20, 20});
    picture.Canvas().Brush().SetColor(plat::clWhite);
    picture.Canvas().FillRect({0, 10, 20, 20});  // the lower half takes the corner's colour: see-through
    DrawTransparentPicture(&target.Canvas(), picture, {5, 5, 15, 25});
    // A missing canvas and an empty picture both have to be accepted quietly. The empty picture is
    // given the whole target, so painting from it would show up in the blue pixels checked below.
    DrawTransparentPicture(nullptr, picture, {0, 0, 40, 40});
    DrawTransparentPicture(&target.Canvas(), plat::TBitmap(), {0, 0, 40, 40});
    target.Canvas().Release();
    const QImage& img = target.Image();
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(14, 14), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(15, 5), qRgb(0, 0, 255));   // cut at the rectangle's right
    EXPECT_EQ(img.pixel(10, 20), qRgb(0, 0, 255));  // transparent part
    EXPECT_EQ(img.pixel(4, 5), qRgb(0, 0, 255));
}

// The border is switched off so that the sampled pixels tell about the fill alone. With the face
// at 10..170, pixel (1, 1) stands for the corners and (3, 90) for the margin beside the face.
TEST(WatchDrawing, BackgroundShapesAndNoneColours) {
    TWatchAppearance a;
    a.SetBackgroundColor(plat::clYellow);
    a.SetBorderColor(plat::clNone);
    const TWatchGeometry g = WatchGeometry(180, 180, 0);
    struct Case {
        const char* name;
        TWatchShape shape;
        bool cornerFilled, marginFilled;
    } cases[] = {
        {"circle: only the face", wsCircle, false, false},
        {"rectangle: the whole client", wsRect, true, true},
        {"rounded rectangle: all but the corners", wsRoundRect, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.SetShape(c.shape);
        plat::TBitmap b = whiteCanvas();
        DrawWatchBackground(b.Canvas(), {0, 0, 180, 180}, a, g);
        b.Canvas().Release();
        const QImage& img = b.Image();
        const QRgb yellow = qRgb(255, 255, 0);
        EXPECT_EQ(img.pixel(90, 90), yellow);
        EXPECT_EQ(img.pixel(1, 1) == yellow, c.cornerFilled);
        EXPECT_EQ(img.pixel(3, 90) == yellow, c.marginFilled);
    }
    // No background colour: nothing is filled.
    a.SetShape(wsRect);
    // The rectangle shape covers the whole client, so with it a single pixel filled by mistake
    // anywhere would be counted.
    a.SetBackgroundColor(plat::clNone);
    plat::TBitmap b = whiteCanvas();
    DrawWatchBackground(b.Canvas(), {0, 0, 180, 180}, a, g);
    b.Canvas().Release();
    EXPECT_EQ(nonWhitePixels(b, QRect(0, 0, 180, 180)), 0);
}

// The radial kind is a left to right gradient, and the two diagonal kinds look the same as the
// vertical one, dark at the top and light at the bottom. The samples lie 20 pixels from opposite
// edges; along the gradient they must differ by more than 150 grey levels, and across it by at
// most 4.
TEST(WatchDrawing, GradientRunsAcrossForRadialAndDownOtherwise) {
    TWatchAppearance a;
    a.SetBackgroundColor(plat::clBlack);
    a.SetBackgroundColorTo(plat::clWhite);
    a.SetBorderColor(plat::clNone);
    const TWatchGeometry g = WatchGeometry(180, 180, 0);
    for (TWatchGradient kind : {wgRadial, wgVertical, wgDiagonalForward, wgDiagonalBackward}) {
        SCOPED_TRACE(int(kind));
        a.SetBackgroundGradient(kind);
        plat::TBitmap b = whiteCanvas();
        // Red replaces the white because the gradient itself runs from black to white: a corner
        // that is still red was certainly not painted, which white could not prove.
        b.Canvas().Brush().SetColor(plat::clRed);
        b.Canvas().FillRect({0, 0, 180, 180});
        DrawWatchBackground(b.Canvas(), {0, 0, 180, 180}, a, g);
        b.Canvas().Release();
        const QImage& img = b.Image();
        const int left = qGray(img.pixel(20, 90)), right = qGray(img.pixel(160, 90));
        const int top = qGray(img.pixel(90, 20)), bottom = qGray(img.pixel(90, 160));
        if (kind == wgRadial) {
            EXPECT_LT(left + 150, right);
            EXPECT_NEAR(top, bottom, 4);
        } else {
            EXPECT_LT(top + 150, bottom);
            EXPECT_NEAR(left, right, 4);
        }
        // The circle's clip keeps the corners as they were.
        EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(177, 177), qRgb(255, 0, 0));
    }
}

// Two of the four styles draw no hands at all, whatever their names suggest. The time 4:40:20
// spreads the hands out, at about 140, 240 and 120 degrees, so a hand that is drawn leaves pixels
// well outside the 8 x 8 square around the centre.
TEST(WatchDrawing, ShortLineAndArrowHandsDrawOnlyTheCentrePoint) {
    TWatchAppearance a;
    const TWatchGeometry g = WatchGeometry(180, 180, 0);
    const TTimeParts t{4, 40, 20, 0};
    for (TPointerStyle style : {psShortLine, psLineArrow, psLine, psPointer}) {
        SCOPED_TRACE(int(style));
        a.SetPointerStyle(style);
        plat::TBitmap b = whiteCanvas();
        DrawWatchHands(b.Canvas(), a, g, t, true);
        b.Canvas().Release();
        const int centre = nonWhitePixels(b, QRect(86, 86, 8, 8));
        const int outside = nonWhitePixels(b, QRect(0, 0, 180, 180)) - centre;
        EXPECT_GT(centre, 0);
        if (style == psShortLine || style == psLineArrow)
            EXPECT_EQ(outside, 0);
        else
            EXPECT_GT(outside, 100);
    }
    // Without a centre size there is no point either.
    a.SetPointerStyle(psShortLine);
    // The point is the one thing the short line style draws, so with its size at 0 the canvas must
    // stay completely white.
    a.SetCenterPointSize(0);
    plat::TBitmap b = whiteCanvas();
    DrawWatchHands(b.Canvas(), a, g, t, true);
    b.Canvas().Release();
    EXPECT_EQ(nonWhitePixels(b, QRect(0, 0, 180, 180)), 0);
}

// A core with a recording host: OnChange count, redraws, and the timers' states.
struct WatchCoreFixture : ::testing::Test {
    TWatchAppearance appearance;
    TWatchSettings settings;
    // The core is built from the two objects above, so they must be declared before it: members
    // are constructed in order of declaration and destroyed in reverse. The core sees later
    // changes to them, which the tests rely on when they alter a colour or the time offset after
    // construction.
    TWatchCore core{appearance, settings};
    int changes = 0;
    int redraws = 0;
    int fullPaints = 0;
    bool rollTimer = false;
    // This is what AMPMRect gives for the 180 x 180 clock with a 20 x 13 text. The clicks at (90,
    // 118) and (80, 113) below fall inside it; its height of 13 sets the length of a roll.
    plat::TRect box{76, 112, 104, 125};
    TWatchGeometry geometry = WatchGeometry(180, 180, 0);

    // The fixture plays the window: it counts what the core reports and supplies the box on
    // request. No real timer runs, so a hand or the rolling box moves only when a test calls the
    // tick itself.
    WatchCoreFixture() {
        core.OnChange = [this] { ++changes; };
        core.OnRedrawHands = [this] { ++redraws; };
        core.OnFullPaint = [this] { ++fullPaints; };
        core.OnRollTimer = [this](bool on) { rollTimer = on; };
        core.AMPMBox = [this] { return box; };
    }
    // The time source is shared by the whole process, not owned by the core. Clearing it keeps a
    // time injected by one test out of the tests that run after it.
    ~WatchCoreFixture() override { plat::setLocalNowSource({}); }

    // This is the time the hands show, which can differ from core.Time(): in automatic mode it
    // includes the offset, and the edited time does not.
    TTimeParts now() const { return DecodeTimeParts(core.DisplayTime()); }
    QString shown() const {
        const TTimeParts p = now();
        return QStringLiteral("%1:%2").arg(p.Hour, 2, 10, QChar('0')).arg(p.Minute, 2, 10, QChar('0'));
    }
    // Ticks the animation until its timer stops; the times shown after each tick.
    std::vector<QString> animate() {
        // The limit of 200 ticks turns an animation that never ends into a failed check instead of
        // a hang. If no animation is under way the result is empty, so callers may use this with
        // animation off as well. The last entry comes from the closing tick, which finds the hand
        // already at its target.
        std::vector<QString> steps;
        for (int i = 0; core.AnimationTimerOn() && i < 200; ++i) {
            core.AnimationTick();
            steps.push_back(shown());
        }
        EXPECT_FALSE(core.AnimationTimerOn()) << "the animation never ended";
        return steps;
    }
};

// From a minute above 30 the hand reaches 0 by going forward over twelve, and the hour moves on as
// it passes. From 50 that is ten steps of one minute; the eleventh entry is the closing tick and
// repeats 11:00. The hour must be carried once, not again by that tick.
TEST_F(WatchCoreFixture, MinuteAnimationPassesTwelveAndAdvancesTheHourOnce) {
    core.SetTime(hms(10, 50));
    changes = 0;
    core.SetMinute(0);
    EXPECT_TRUE(core.AnimationTimerOn());
    EXPECT_EQ(shown(), "10:50");  // nothing moves before the first tick
    const std::vector<QString> steps = animate();
    const std::vector<QString> expected{"10:51", "10:52", "10:53", "10:54", "10:55", "10:56", "10:57",
                                        "10:58", "10:59", "11:00", "11:00"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(changes, 1);
}

// A larger factor means smaller steps, and values below 1 count as 1, which covers the whole
// distance in one step. Setting minute 0 carries the hour only from above 30: 9:31 runs forward to
// 10:00, while 9:20 runs back to 9:00. A tick count of 0 in the table means the count is not
// checked.
TEST_F(WatchCoreFixture, AnimationsEndOnTheirTargetWithOneChange) {
    struct Case {
        const char* name;
        TDateTime from;
        bool hour;
        int target;
        int factor;
        QString end;
        size_t ticks;
    } cases[] = {
        {"minute down, no carry", hms(9, 20), false, 0, 10, "09:00", 0},
        {"minute up", hms(9, 10), false, 45, 10, "09:45", 0},
        {"minute forward from 31 in big steps", hms(9, 31), false, 0, 2, "10:00", 0},
        {"hour up in shrinking steps", hms(3, 15), true, 20, 4, "20:15", 0},
        {"hour down", hms(22, 0), true, 1, 10, "01:00", 0},
        {"factor 0 counts as 1: one step", hms(9, 10), false, 40, 0, "09:40", 2},
        {"negative factor counts as 1", hms(5, 0), true, 17, -3, "17:00", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetAnimationFactor(c.factor);
        core.SetTime(c.from);
        changes = 0;
        if (c.hour)
            core.SetHour(c.target);
        else
            core.SetMinute(c.target);
        const std::vector<QString> steps = animate();
        EXPECT_EQ(shown(), c.end);
        EXPECT_EQ(changes, 1);
        if (c.ticks) EXPECT_EQ(steps.size(), c.ticks);
        // The target is reached by the last step only; the closing tick finds it there.
        ASSERT_GE(steps.size(), 2u);
        // The sum i + 2 is compared, not size() - 2, so the unsigned size cannot wrap below zero.
        // It leaves out the last two entries: the step that arrives and the closing tick.
        for (size_t i = 0; i + 2 < steps.size(); ++i) EXPECT_NE(steps[i], c.end) << "reached before the end";
        EXPECT_EQ(steps[steps.size() - 2], c.end);

        // Completed at once (a pop-up closing): the same end and the one change, no tick left.
        core.SetTime(c.from);
        changes = 0;
        if (c.hour)
            core.SetHour(c.target);
        else
            core.SetMinute(c.target);
        core.CompleteAnimation();
        EXPECT_FALSE(core.AnimationTimerOn());
        EXPECT_EQ(shown(), c.end);
        EXPECT_EQ(changes, 1);

        // Animation switched off while the hand moves: the change completes, no idle tick stays.
        core.SetTime(c.from);
        changes = 0;
        core.SetAnimation(true);
        if (c.hour)
            core.SetHour(c.target);
        else
            core.SetMinute(c.target);
        core.SetAnimation(false);
        EXPECT_FALSE(core.AnimationTimerOn());
        EXPECT_EQ(shown(), c.end);
        EXPECT_EQ(changes, 1);
        // Animation goes back on because the next case starts with the ticking run, which needs at
        // least two steps.
        core.SetAnimation(true);
    }
}

TEST_F(WatchCoreFixture, AChangeHandlerThatCorrectsTheTimeHasTheLastWord) {
    // The program's change handler puts a time it does not allow back. The animation that
    // brought that time ends there: it must not set off again toward its old target, over and
    // over, and a correction through the hour or minute setters animates like any other change.
    struct Case {
        const char* name;
        TDateTime from;
        bool hour;
        int target;
        std::function<void()> correct;
        QString end;
    } cases[] = {
        {"time written", hms(10, 30), true, 20, [&] { core.SetTime(hms(18, 0)); }, "18:00"},
        {"hour set", hms(10, 30), true, 20, [&] { core.SetHour(18); }, "18:30"},
        {"minute set", hms(18, 0), false, 40, [&] { core.SetMinute(15); }, "18:15"},
    };
    // The handler allows hours up to 18 and minutes up to 30. In the second case 10:30 becomes
    // 20:30, which is refused; hour 18 is then animated and gives 18:30, which passes because 30
    // is still allowed. Exactly one correction shows that the old target was not taken up again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetAnimation(true);
        core.SetTime(c.from);
        int corrections = 0;
        core.OnChange = [&] {
            ++changes;
            if (now().Hour > 18 || now().Minute > 30) {
                ++corrections;
                c.correct();
            }
        };
        changes = 0;
        if (c.hour)
            core.SetHour(c.target);
        else
            core.SetMinute(c.target);
        // A correction made through a setter starts its own animation from inside the change
        // handler, and this one call ticks through both.
        animate();
        EXPECT_EQ(corrections, 1);
        EXPECT_EQ(shown(), c.end);
    }
}

// The carry into the next hour belongs to minute 0, not to each move to a smaller minute: 8:40 set
// to minute 15 stays at 8:15, while 19:45 set to 0 becomes 20:00. The count after the first set is
// 1 although SetTime ran before it, so SetTime itself does not raise OnChange.
TEST_F(WatchCoreFixture, WithoutAnimationEachSetIsOneCompleteChange) {
    core.SetAnimation(false);
    core.SetTime(hms(8, 40));
    core.SetMinute(15);
    EXPECT_EQ(shown(), "08:15");
    EXPECT_EQ(changes, 1);
    core.SetHour(19);
    EXPECT_EQ(shown(), "19:15");
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(core.AM());
    // The hand moved forward past twelve from above 30 takes the hour on.
    core.SetMinute(45);
    core.SetMinute(0);
    EXPECT_EQ(shown(), "20:00");
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(core.AnimationTimerOn());
    // Setting what is shown changes nothing and tells nothing.
    core.SetHour(20);
    EXPECT_EQ(changes, 4);
}

// Hours run from 0 to 23 and minutes from 0 to 59. A refused value must throw before anything is
// altered, so after all six attempts the time is as it was and no change has been reported.
TEST_F(WatchCoreFixture, PublicSettersRefuseTimesThatDoNotExist) {
    core.SetAnimation(false);
    core.SetTime(hms(6, 30));
    for (int bad : {-1, 24, 25}) {
        try {
            core.SetHour(bad);
            ADD_FAILURE() << "hour " << bad << " accepted";
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), "Invalid time");
        }
    }
    for (int bad : {-1, 60, 255}) {
        try {
            core.SetMinute(bad);
            ADD_FAILURE() << "minute " << bad << " accepted";
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), "Invalid time");
        }
    }
    EXPECT_EQ(shown(), "06:30");
    EXPECT_EQ(changes, 0);
}

// Where the click lands decides which hand is set. The point (175, 90) is 85 pixels from the
// centre, outside the face of radius 80, and sets the minute; the others are about 40 to 55 pixels
// away and set the hour. The hour takes its half-day from the time shown before the click, so the
// same point gives 2 or 14.
TEST_F(WatchCoreFixture, ClicksOnTheFace) {
    struct Case {
        const char* name;
        TDateTime from;
        int x, y;
        QString end;
    } cases[] = {
        {"margin at three sets minute 15", hms(4, 40), 175, 90, "04:15"},
        {"near two in the morning", hms(4, 40), 125, 70, "02:40"},
        {"near two in the afternoon", hms(16, 40), 125, 70, "14:40"},
        {"twelve in the morning is 0", hms(4, 40), 90, 40, "00:40"},
        {"twelve in the afternoon is 12", hms(16, 40), 90, 40, "12:40"},
        {"left of twelve in the afternoon stays 12", hms(16, 40), 87, 35, "12:40"},
    };
    for (bool animation : {true, false}) {
        core.SetAnimation(animation);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (animation ? ", animated" : ", at once"));
            core.SetTime(c.from);
            changes = 0;
            core.MouseUp(geometry, c.x, c.y);
            animate();
            EXPECT_EQ(shown(), c.end);
            EXPECT_EQ(changes, 1);
        }
    }
}

// A click on the box flips AM() at once, but the time changes, and OnChange is told, only with the
// tick that ends the roll. Code that needs the hour during a roll must therefore not work it out
// from AM().
TEST_F(WatchCoreFixture, AMPMBoxRollsThenSwitchesTheHalfDay) {
    core.SetTime(hms(9, 5));
    ASSERT_TRUE(core.AM());
    changes = 0;
    fullPaints = 0;
    core.MouseUp(geometry, 90, 118);
    ASSERT_TRUE(core.Rolling());
    EXPECT_TRUE(rollTimer);
    EXPECT_FALSE(core.AM());
    // One pixel row a frame from "AM" to "PM"; the hands keep the old time while the box rolls.
    const int rows = box.Height() - 2;
    EXPECT_EQ(core.RollRows(), rows);
    EXPECT_EQ(core.RollOffset(), 0);
    std::vector<int> offsets;
    while (core.Rolling()) {
        EXPECT_EQ(shown(), "09:05");
        core.RollTick();
        offsets.push_back(core.RollOffset());
    }
    std::vector<int> expected;
    for (int i = 1; i <= rows; ++i) expected.push_back(i);
    EXPECT_EQ(offsets, expected);
    EXPECT_FALSE(rollTimer);
    EXPECT_EQ(shown(), "21:05");
    EXPECT_EQ(changes, 1);
    EXPECT_GE(fullPaints, 1);

    // Back to the morning: the window runs from "PM" down to "AM".
    core.MouseUp(geometry, 90, 118);
    offsets.clear();
    while (core.Rolling()) {
        core.RollTick();
        offsets.push_back(core.RollOffset());
    }
    // The offset starts from 11, where the first roll left it, so the first tick shows 10 and the
    // last one 0. The direction depends on the half-day being entered.
    EXPECT_EQ(offsets.front(), rows - 1);
    EXPECT_EQ(offsets.back(), 0);
    EXPECT_EQ(shown(), "09:05");
    EXPECT_TRUE(core.AM());
    EXPECT_EQ(changes, 2);
}

// The half-day switch must not be lost or overtaken: 9:05 first becomes 21:05 with its own
// OnChange, and the Right key then adds its minute to that, 21:06, with a second one. If the key
// acted on the old time, the result would lose one of the two changes.
TEST_F(WatchCoreFixture, InputDuringARollFinishesItFirst) {
    core.SetTime(hms(9, 5));
    core.MouseUp(geometry, 90, 118);
    ASSERT_TRUE(core.Rolling());
    core.RollTick();
    // With animation off, the key's own step takes effect inside the call, so the result can be
    // checked without further ticks.
    core.SetAnimation(false);
    core.WatchKeyDown(0x27);  // Right
    EXPECT_FALSE(core.Rolling());
    EXPECT_EQ(shown(), "21:06");
    EXPECT_EQ(changes, 2);
}

// Rolling needs both animation and a fill colour for the box. If either is missing the click
// switches the half-day within the call, with one OnChange and no tick needed.
TEST_F(WatchCoreFixture, AMPMBoxWithoutAnimationOrFillSwitchesAtOnce) {
    core.SetAnimation(false);
    core.SetTime(hms(15, 0));
    core.MouseUp(geometry, 80, 113);
    EXPECT_FALSE(core.Rolling());
    EXPECT_EQ(shown(), "03:00");
    EXPECT_TRUE(core.AM());
    EXPECT_EQ(changes, 1);

    core.SetAnimation(true);
    appearance.SetAMPMColor(plat::clNone);  // nothing to roll
    core.MouseUp(geometry, 80, 113);
    EXPECT_FALSE(core.Rolling());
    EXPECT_EQ(shown(), "15:00");
    EXPECT_EQ(changes, 2);
}

// Right and Left are not mirror images: Right on 59 wraps to 0 within the same hour, while Left on
// 0 also takes the hour back, and at midnight from 0 to 23. That step moves both hands and is
// still reported as one change. Home sets the hour to 12 and keeps the minutes, End sets the
// minutes to 0.
TEST_F(WatchCoreFixture, Keys) {
    struct Case {
        const char* name;
        TDateTime from;
        uint16_t key;
        QString end;
        int changes;
    } cases[] = {
        {"Right on 59 wraps in the same hour", hms(7, 59), 0x27, "07:00", 1},
        {"Right steps a minute", hms(7, 30), 0x27, "07:31", 1},
        {"Left on 0 goes to the previous hour and 59", hms(7, 0), 0x25, "06:59", 1},
        {"Left on 0 at midnight", hms(0, 0), 0x25, "23:59", 1},
        {"Left steps a minute back", hms(7, 30), 0x25, "07:29", 1},
        {"A takes the afternoon to the morning", hms(15, 10), 'A', "03:10", 1},
        {"A in the morning does nothing", hms(3, 10), 'A', "03:10", 0},
        {"P takes the morning to the afternoon", hms(3, 10), 'P', "15:10", 1},
        {"P in the afternoon does nothing", hms(15, 10), 'P', "15:10", 0},
        {"Page Up at 23 gives 0", hms(23, 20), 0x21, "00:20", 1},
        {"Page Up", hms(5, 20), 0x21, "06:20", 1},
        {"Page Down at 0 gives 23", hms(0, 20), 0x22, "23:20", 1},
        {"Page Down", hms(5, 20), 0x22, "04:20", 1},
        {"Home gives noon", hms(5, 20), 0x24, "12:20", 1},
        {"End below half past keeps the hour", hms(5, 20), 0x23, "05:00", 1},
        {"Up does nothing", hms(5, 20), 0x26, "05:20", 0},
        {"Down does nothing", hms(5, 20), 0x28, "05:20", 0},
    };
    for (bool animation : {true, false}) {
        core.SetAnimation(animation);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (animation ? ", animated" : ", at once"));
            // The 42 seconds are there to show that a key replaces just the hour or minute and
            // leaves the seconds alone.
            core.SetTime(c.from + hms(0, 0, 42));
            changes = 0;
            core.WatchKeyDown(c.key);
            animate();
            EXPECT_EQ(shown(), c.end);
            EXPECT_EQ(now().Second, 42);
            EXPECT_EQ(changes, c.changes);
        }
    }
}

TEST_F(WatchCoreFixture, KeysTypedFasterThanTheHandMovesAllCount) {
    // Each key acts on the time the key before asked for, not on where the moving hand is.
    struct Case {
        const char* name;
        TDateTime from;
        std::vector<uint16_t> keys;
        QString end;
    } cases[] = {
        {"Page Up twice", hms(9, 30), {0x21, 0x21}, "11:30"},
        {"Page Down three times", hms(9, 30), {0x22, 0x22, 0x22}, "06:30"},
        {"Right twice", hms(9, 30), {0x27, 0x27}, "09:32"},
        {"Left twice", hms(9, 30), {0x25, 0x25}, "09:28"},
        {"Page Up then Right", hms(9, 30), {0x21, 0x27}, "10:31"},
    };
    core.SetAnimation(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetTime(c.from);
        changes = 0;
        // No tick runs between the keys, so the hand has not moved when the next one arrives. If
        // Page Up counted from the hand, pressing it twice at 9:30 would end at 10:30 and not
        // 11:30.
        for (uint16_t key : c.keys) core.WatchKeyDown(key);
        animate();
        EXPECT_EQ(shown(), c.end);
        EXPECT_EQ(changes, int(c.keys.size()));
    }
}

TEST_F(WatchCoreFixture, ChangesMadeWhileAHandMovesAllHoldInOrder) {
    // A second change made before the first hand got there does not replace the first: both
    // changes hold, each with its own OnChange, in the order they were made.
    struct Case {
        const char* name;
        TDateTime from;
        // Inside a case this name is the action to run; it is not the fixture's counter, which
        // this test does not use.
        std::function<void()> changes;
        std::vector<std::string> told;  // the time shown at each OnChange
    };
    // Each entry records the full time at one OnChange, so it shows the order as well as the end.
    // In the first case 05:00 is told before 05:30: the hour has already arrived when the minute
    // starts. The box case has to let the minute finish as well before it rolls, which gives 04:15
    // and then 16:15.
    const Case cases[] = {
        {"hour then minute", hms(0, 0), [&] { core.SetHour(5); core.SetMinute(30); }, {"05:00", "05:30"}},
        {"minute then hour", hms(0, 0), [&] { core.SetMinute(30); core.SetHour(5); }, {"00:30", "05:30"}},
        {"minute click then hour click", hms(4, 40),
         [&] {
             core.MouseUp(geometry, 175, 90);  // the margin at three: minute 15
             core.MouseUp(geometry, 125, 70);  // near two: hour 2
         },
         {"04:15", "02:15"}},
        {"hour click then minute click", hms(4, 40),
         [&] {
             core.MouseUp(geometry, 125, 70);
             core.MouseUp(geometry, 175, 90);
         },
         {"02:40", "02:15"}},
        {"minute click then the AM/PM box", hms(4, 40),
         [&] {
             core.MouseUp(geometry, 175, 90);
             core.MouseUp(geometry, 90, 118);
             while (core.Rolling()) core.RollTick();
         },
         {"04:15", "16:15"}},
        {"hour set then a key", hms(9, 10), [&] { core.SetHour(20); core.WatchKeyDown(0x27); },
         {"20:10", "20:11"}},
        {"a key then the minute set", hms(9, 10), [&] { core.WatchKeyDown(0x21); core.SetMinute(45); },
         {"10:10", "10:45"}},
    };
    core.SetAnimation(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetTime(c.from);
        std::vector<std::string> told;
        core.OnChange = [&] { told.push_back(shown().toStdString()); };
        c.changes();
        animate();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(shown().toStdString(), c.told.back());
    }
}

// The public setters throw for a bad value, but mouse and key input must never lead to one. The
// starting times are the edges of both half-days, where a carry could leave the day; the points
// reach beyond the client on each side, and the keys take in all codes from 0 to 255.
TEST_F(WatchCoreFixture, HandlersNeverRaiseAndKeepAValidTime) {
    core.SetAnimation(false);
    for (TDateTime from : {hms(0, 0), hms(11, 59), hms(12, 0), hms(23, 59)}) {
        for (int x = -5; x < 186; x += 3)
            for (int y = -5; y < 186; y += 3) {
                core.SetTime(from);
                ASSERT_NO_THROW(core.MouseUp(geometry, x, y)) << x << "," << y;
                const TDateTime t = core.Time();
                ASSERT_TRUE(t >= 0 && t < 1) << x << "," << y;
            }
        for (int key = 0; key < 256; ++key) {
            core.SetTime(from);
            ASSERT_NO_THROW(core.WatchKeyDown(uint16_t(key))) << key;
            ASSERT_TRUE(core.Time() >= 0 && core.Time() < 1) << key;
        }
    }
}

// The running time is 14:05:30, and 90 minutes more make 15:35:30 on the face. The edited time
// takes the running time without the offset, hence hour 14; storing the sum there would apply the
// offset twice when it is shown.
TEST_F(WatchCoreFixture, AutomaticModeShowsTheInjectedTimePlusTheOffset) {
    plat::setLocalNowSource([] { return QDateTime(QDate(2026, 12, 10), QTime(14, 5, 30)); });
    core.SetTime(hms(3, 0));
    settings.SetTimeOffset(90);
    settings.SetAuto(true);
    core.SettingsChanged();
    EXPECT_EQ(shown(), "15:35");
    EXPECT_EQ(now().Second, 30);
    // Switching on took the running time as the edited time.
    EXPECT_EQ(DecodeTimeParts(core.Time()).Hour, 14);
    EXPECT_FALSE(core.AM());
    // Clicks and keys leave it alone.
    changes = 0;
    core.MouseUp(geometry, 125, 70);
    core.WatchKeyDown(0x21);
    EXPECT_EQ(shown(), "15:35");
    EXPECT_EQ(changes, 0);
    // The clock ticks with the running time; the box follows the hour without rolling.
    plat::setLocalNowSource([] { return QDateTime(QDate(2026, 12, 10), QTime(22, 40, 0)); });
    // The offset comes to -1380 minutes, or 23 hours back. From 22:40 that lands 20 minutes before
    // midnight on the day before, so the sum has to cross the date and still decode to 23:40.
    settings.SetTimeOffset(-1440 + 60);  // a day back, an hour on
    redraws = 0;
    core.ClockTick();
    EXPECT_EQ(shown(), "23:40");
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(core.Rolling());
}

TEST(WatchAppearance, DefaultsAssignAndNotification) {
    TWatchAppearance a;
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.BackgroundColor(), plat::clWhite);
    EXPECT_EQ(a.BackgroundColorTo(), plat::clNone);
    EXPECT_EQ(a.MinutePointerShadow(), plat::clBtnShadow);
    EXPECT_EQ(a.SecondPointer(), plat::clRed);
    EXPECT_EQ(a.HourFont().Name(), "Tahoma");
    EXPECT_EQ(a.HourFont().Size(), 8);
    EXPECT_EQ(a.AMPMFont().Size(), 10);
    EXPECT_EQ(a.HourPointerSize(), 4);
    EXPECT_EQ(a.MinuteColor(), plat::clGray);
    EXPECT_EQ(a.BackgroundGradient(), wgVertical);
    EXPECT_EQ(a.Rounding(), 5);
    EXPECT_EQ(a.BorderWidth(), 4);
    EXPECT_EQ(a.TickMarks(), tmAll);
    EXPECT_EQ(a.CenterPointBorderColor(), plat::clNone);

    int changes = 0;
    a.OnChange = [&] { ++changes; };
    a.SetBorderWidth(4);
    EXPECT_EQ(changes, 0);  // unchanged values stay quiet
    a.SetBorderWidth(6);
    EXPECT_EQ(changes, 1);
    // The very same font is set again and still counts as a change, because the font setter does
    // not compare. A handler must expect notices that bring nothing new.
    plat::TFont f = a.HourFont();
    a.SetHourFont(f);
    EXPECT_EQ(changes, 2);  // fonts always tell

    TWatchAppearance b;
    b.SetBackgroundColor(0x123456);
    plat::TFont big = b.HourFont();
    big.SetSize(20);
    b.SetHourFont(big);
    changes = 0;
    // The border width goes back from 6 to 4 here and the colour and font change too, all without
    // a notice. Whoever keeps a picture of the clock cannot rely on OnChange alone after Assign.
    a.Assign(b);
    EXPECT_EQ(a.BackgroundColor(), 0x123456u);
    EXPECT_EQ(a.HourFont().Size(), 20);
    EXPECT_EQ(a.BorderWidth(), 4);
    EXPECT_EQ(changes, 0);  // only the last three fields tell, and they are equal
    b.SetTickMarks(tmNone);
    b.SetHourMarkStyle(hmsQuartDblLine);
    // Both fields altered just before are among those that tell, so one Assign calls the handler
    // twice, once for each. The handler can therefore run while the copying is still going on.
    a.Assign(b);
    EXPECT_EQ(changes, 2);
    // The copy is the copy's own.
    big.SetSize(30);
    b.SetHourFont(big);
    EXPECT_EQ(a.HourFont().Size(), 20);

    a.SetDefaults();
    EXPECT_EQ(a.BackgroundColor(), plat::clWhite);
    EXPECT_EQ(a.HourFont().Size(), 8);
}

// The offset and the seconds flag are copied silently, and only a differing Auto value raises
// OnChange: the first Assign changes two settings and tells nothing, the second changes Auto alone
// and tells once. After an Assign with the same Auto, the owner has to refresh what depends on the
// other settings.
TEST(WatchSettings, AssignTellsOnlyThroughAuto) {
    TWatchSettings s, other;
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    EXPECT_FALSE(s.Auto());
    EXPECT_TRUE(s.Second());
    other.SetTimeOffset(30);
    other.SetSecond(false);
    s.Assign(other);
    EXPECT_EQ(s.TimeOffset(), 30);
    EXPECT_FALSE(s.Second());
    EXPECT_EQ(changes, 0);
    other.SetAuto(true);
    s.Assign(other);
    EXPECT_TRUE(s.Auto());
    EXPECT_EQ(changes, 1);
}

}  // namespace
