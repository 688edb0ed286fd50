/*
 * Lays out, paints and drives an analogue clock: free functions turn sizes, angles and clicks into
 * points and times and draw the face, marks, AM/PM box and hands, while TWatchCore holds the
 * edited time and its running changes. The core paints nothing and owns no timer; it asks for both
 * through its handlers. A click, key or program call ends in setHour or setMinute, which either
 * write the time at once or set a target that later animation steps approach, and OnChange fires
 * when the target is reached. A handler may free the core, so a private step that returns false
 * means the caller must leave without touching a member.
 */
#include "dropdowns/ExWatchCore.h"
#include "platform/CallOut.h"

#include "dropdowns/DovUzerAdev.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QDate>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace dropdowns {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
// A TDateTime counts days, so its fraction times this is the time of day in milliseconds.
constexpr qint64 MSecsPerDay = 86400000;

// clNone as a colour switches its part off: the background, border, hands, centre point and AM/PM
// box test for it before they draw.
bool isNone(plat::TColor C) { return C == plat::clNone; }

// A point of the circle about a centre given in fractions, rounded only at the end.
QPoint pointAt(double Cx, double Cy, double AngleDegrees, double R) {
    // Angles run clockwise from twelve, and y grows downwards, hence sine for x and minus cosine
    // for y: 90 degrees with R 50 about (100, 100) gives (150, 100).
    const double a = AngleDegrees * DegToRad;
    // Nearest rounds halves to the even number under the default rounding mode, so 2.5 becomes 2
    // and 3.5 becomes 4.
    return QPoint(Nearest(Cx + std::sin(a) * R), Nearest(Cy - std::cos(a) * R));
}

void line(plat::TCanvas& C, QPoint From, QPoint To) {
    C.MoveTo(From.x(), From.y());
    C.LineTo(To.x(), To.y());
}

// A radial line from R1 to R2, moved by (Dx, Dy).
void radial(plat::TCanvas& C, QPoint Center, double Angle, double R1, double R2, double Dx = 0, double Dy = 0) {
    // The shift is added to the centre before rounding, so a fractional one still counts at both
    // ends.
    line(C, pointAt(Center.x() + Dx, Center.y() + Dy, Angle, R1), pointAt(Center.x() + Dx, Center.y() + Dy, Angle, R2));
}

// A hand as a line from Behind on the far side of the centre to Length, moved by (Dx, Dy).
void handLine(plat::TCanvas& C, QPoint Center, double Angle, double Behind, double Length, plat::TColor Color, int Width,
              int Dx = 0, int Dy = 0) {
    if (isNone(Color)) return;
    C.Pen().SetColor(Color);
    C.Pen().SetWidth(Width);
    line(C, pointAt(Center.x() + Dx, Center.y() + Dy, Angle + 180, Behind),
         pointAt(Center.x() + Dx, Center.y() + Dy, Angle, Length));
}

// A hand as a kite: tail, one side, tip, other side.
void handPolygon(plat::TCanvas& C, QPoint Center, double Angle, double R, double Length, plat::TColor Color, int Dx = 0,
                 int Dy = 0) {
    if (isNone(Color)) return;
    const double cx = Center.x() + Dx, cy = Center.y() + Dy;
    C.Pen().SetColor(Color);
    C.Pen().SetWidth(1);
    C.Brush().SetColor(Color);
    // With R 100 and Length 50 the tail lies 10 pixels behind the centre, the sides 5 pixels to
    // the left and right of it and the tip 50 ahead.
    C.Polygon({pointAt(cx, cy, Angle + 180, 0.1 * R), pointAt(cx, cy, Angle - 90, 0.05 * R), pointAt(cx, cy, Angle, Length),
               pointAt(cx, cy, Angle + 90, 0.05 * R)});
}

}  // namespace

// Right and Bottom are exclusive. An empty rectangle gives an empty region, which contains no
// point.
bool InsideEllipse(QPoint Point, int Left, int Top, int Right, int Bottom) {
    return QRegion(QRect(Left, Top, Right - Left, Bottom - Top), QRegion::Ellipse).contains(Point);
}

// The picture is drawn unscaled from the top left corner of Rect and cut at its edges. The
// transparency is set on a local bitmap because Picture is const, and the clip is put back so
// later drawing is not confined to Rect.
void DrawTransparentPicture(plat::TCanvas* Canvas, const plat::TBitmap& Picture, const plat::TRect& Rect) {
    if (!Canvas || Picture.Empty()) return;
    plat::TBitmap bmp(Picture);
    bmp.SetTransparent(true);
    bmp.SetTransparentMode(plat::tmAuto);
    const plat::TClipState saved = Canvas->SaveClip();
    Canvas->IntersectClipRect(Rect);
    Canvas->Draw(Rect.Left, Rect.Top, bmp);
    Canvas->RestoreClip(saved);
}

// ---- TWatchAppearance ----

TWatchAppearance::TWatchAppearance() { SetDefaults(); }

// Writes the fields without calling changed(). A new field needs a line here and in Assign.
void TWatchAppearance::SetDefaults() {
    // 0 lets WatchGeometry fit the face to the client area.
    FSize = 0;
    FHourPointer = plat::clBlack;
    FBackgroundColor = plat::clWhite;
    FMinutePointerShadow = plat::clBtnShadow;
    // Without a second colour the background is one flat fill, and the gradient kind set below has
    // no effect.
    FBackgroundColorTo = plat::clNone;
    FHourPointerShadow = plat::clBtnShadow;
    FSecondPointerShadow = plat::clBtnShadow;
    FSecondPointer = plat::clRed;
    FBorderColor = plat::clBlack;
    FMinutePointer = plat::clBlack;
    plat::TQuietFont hour;
    hour.SetName(QStringLiteral("Tahoma"));
    hour.SetSize(8);
    FHourFont.Assign(hour);
    plat::TQuietFont ampm;
    ampm.SetName(QStringLiteral("Tahoma"));
    ampm.SetSize(10);
    FAMPMFont.Assign(ampm);
    FPicture = plat::TBitmap();
    FAMPMFrame = apRect;
    FWatchShape = wsCircle;
    FPointerStyle = psLine;
    FBorderStyle = wbsSingle;
    FHourPointerSize = 4;
    FSecondPointerSize = 1;
    FMinutePointerSize = 3;
    FHourColor = plat::clBlack;
    FMinuteColor = plat::clGray;
    FCenterPointSize = 4;
    FCenterPointColor = plat::clBlack;
    FCenterPointBorderColor = plat::clNone;
    FBackgroundGradient = wgVertical;
    FRounding = 5;
    // 0 is not a missing mark: MarkRadii then makes it a tenth of the outer radius, and a minute
    // mark a twentieth.
    FHourMarkLength = 0;
    FHourMarkWidth = 1;
    FMinuteMarkLength = 0;
    FMinuteMarkWidth = 1;
    FBorderWidth = 4;
    FAMPMColor = plat::clWhite;
    FAMPMBorderColor = plat::clBlack;
    FCenterPointOuterBorderColor = plat::clNone;
    FTickMarks = tmAll;
    FHourMarkStyle = hmsLine;
}

// Copies field by field, so a field left out here would keep the target's old value.
void TWatchAppearance::Assign(const TWatchAppearance& S) {
    if (&S == this) return;
    FSize = S.FSize;
    FHourPointer = S.FHourPointer;
    FBackgroundColor = S.FBackgroundColor;
    FMinutePointerShadow = S.FMinutePointerShadow;
    FBackgroundColorTo = S.FBackgroundColorTo;
    FHourPointerShadow = S.FHourPointerShadow;
    FSecondPointerShadow = S.FSecondPointerShadow;
    FSecondPointer = S.FSecondPointer;
    FBorderColor = S.FBorderColor;
    FMinutePointer = S.FMinutePointer;
    FHourFont.Assign(S.FHourFont);
    FAMPMFont.Assign(S.FAMPMFont);
    FPicture.Assign(S.FPicture);
    FAMPMFrame = S.FAMPMFrame;
    FWatchShape = S.FWatchShape;
    FPointerStyle = S.FPointerStyle;
    FBorderStyle = S.FBorderStyle;
    FHourPointerSize = S.FHourPointerSize;
    FSecondPointerSize = S.FSecondPointerSize;
    FMinutePointerSize = S.FMinutePointerSize;
    FHourColor = S.FHourColor;
    FMinuteColor = S.FMinuteColor;
    FCenterPointSize = S.FCenterPointSize;
    FCenterPointColor = S.FCenterPointColor;
    FCenterPointBorderColor = S.FCenterPointBorderColor;
    FBackgroundGradient = S.FBackgroundGradient;
    FRounding = S.FRounding;
    FHourMarkLength = S.FHourMarkLength;
    FHourMarkWidth = S.FHourMarkWidth;
    FMinuteMarkLength = S.FMinuteMarkLength;
    FMinuteMarkWidth = S.FMinuteMarkWidth;
    FBorderWidth = S.FBorderWidth;
    FAMPMColor = S.FAMPMColor;
    FAMPMBorderColor = S.FAMPMBorderColor;
    SetCenterPointOuterBorderColor(S.FCenterPointOuterBorderColor);
    SetTickMarks(S.FTickMarks);
    SetHourMarkStyle(S.FHourMarkStyle);
}

// changed() runs on each call, even for an equal font; the setters of TWatchSettings compare
// first.
void TWatchAppearance::SetHourFont(const plat::TFont& V) {
    FHourFont.Assign(V);
    changed();
}

void TWatchAppearance::SetAMPMFont(const plat::TFont& V) {
    FAMPMFont.Assign(V);
    changed();
}

void TWatchAppearance::SetPicture(const plat::TBitmap& V) {
    FPicture.Assign(V);
    changed();
}

// ---- TWatchSettings ----

void TWatchSettings::SetAuto(bool V) {
    if (FAuto == V) return;
    FAuto = V;
    changed();
}

// An equal value returns before changed(), so only a real change is announced.
void TWatchSettings::SetSecond(bool V) {
    if (FSeconds == V) return;
    FSeconds = V;
    changed();
}

// The offset is in minutes and shows in automatic mode alone: DisplayTime divides it by 1440, so
// 90 puts the clock an hour and a half ahead.
void TWatchSettings::SetTimeOffset(int V) {
    if (FTimeOffset == V) return;
    FTimeOffset = V;
    changed();
}

void TWatchSettings::Assign(const TWatchSettings& S) {
    if (&S == this) return;
    FSeconds = S.FSeconds;
    FTimeOffset = S.FTimeOffset;
    SetAuto(S.FAuto);
}

// ---- Geometry ----

int Nearest(double X) { return int(std::nearbyint(X)); }

QPoint ClockPoint(QPoint Center, double AngleDegrees, double R) {
    return pointAt(Center.x(), Center.y(), AngleDegrees, R);
}

// A client of 200 by 160 with Size 0 gives a side of 140, the face (30, 10, 170, 150), the centre
// (100, 80) and the radius 70. A given Size larger than the client is cut to the client's edges.
TWatchGeometry WatchGeometry(int ClientWidth, int ClientHeight, int Size) {
    // The fitted face leaves 10 pixels on each side of the shorter dimension. A client smaller
    // than 20 would make the side negative, so it is held at 0.
    const int side = std::max(0, Size > 0 ? Size : std::min(ClientWidth, ClientHeight) - 20);
    const int left = (ClientWidth - side) / 2;
    const int top = (ClientHeight - side) / 2;
    TWatchGeometry g;
    g.Face = {std::max(0, left), std::max(0, top), std::min(ClientWidth, left + side), std::min(ClientHeight, top + side)};
    g.Center = QPoint(g.Face.Left + g.Face.Width() / 2, g.Face.Top + g.Face.Height() / 2);
    // Whole-number division: a face 141 pixels wide has the radius 70, not 70.5.
    g.Radius = g.Face.Width() / 2;
    return g;
}

// Marks start half a border width inside the radius. Radius 70 and border 4 give Outer 68, with
// the default inner ends at 61.2 for hours and 64.6 for minutes; an hour mark length of 10 puts
// its inner end at 58 instead.
TMarkRadii MarkRadii(double Radius, int BorderWidth, int HourMarkLength, int MinuteMarkLength) {
    TMarkRadii m;
    m.Outer = int(Radius) - BorderWidth / 2;
    m.HourInner = HourMarkLength > 0 ? double(m.Outer - HourMarkLength) : 0.9 * m.Outer;
    m.MinuteInner = MinuteMarkLength > 0 ? double(m.Outer - MinuteMarkLength) : 0.95 * m.Outer;
    return m;
}

// Gives the point a numeral is centred on, inside the hour marks. For Outer 68 and no mark length,
// b is 7 + 2 = 9 and rn is 68 - 11 - 9 + 4 = 52, so the 3 sits 52 pixels right of the centre, plus
// the one pixel added to both coordinates.
QPoint NumeralAnchor(int I, QPoint Center, int Outer, int HourMarkLength, int TextHeight) {
    const int b = HourMarkLength > 0 ? HourMarkLength : Nearest(Outer - 0.9 * Outer) + 2;
    int rn = Outer - (b + 2) - b + b / 2;
    // The two-digit numerals left of twelve sit a little further in, clear of the marks.
    if (I == 10) rn -= Nearest(TextHeight * 0.2);
    if (I == 11) rn -= Nearest(TextHeight * 0.15);
    const double a = I * 30 * DegToRad;
    return QPoint(Center.x() + 1 + Nearest(std::sin(a) * rn), Center.y() + 1 - Nearest(std::cos(a) * rn));
}

// Places the box below the centre. Centre (100, 80), radius 70 and a text of 20 by 16 give a box
// 28 wide whose top is 80 + 54 / 3 = 98.
plat::TRect AMPMRect(bool ShowAMPM, QPoint Center, double Radius, QSize AMExtent) {
    // This rectangle stands for no box: DrawWatchAMPM skips it, and the hit test in MouseUp finds
    // no point in it.
    if (!ShowAMPM) return {-1, -1, -1, -1};
    const int w = AMExtent.width() + 8;
    const int h = AMExtent.height();
    const int left = Center.x() - w / 2;
    const int top = Center.y() + Nearest((Radius - h) / 3);
    return {left, top, left + w, top + h};
}

// The one-pixel bitmap only lends a canvas to measure with. Measuring "AM" for both halves of the
// day keeps the box from changing size when it shows PM.
QSize AMExtentOf(const plat::TFont& Font) {
    plat::TBitmap measure(1, 1);
    measure.Canvas().Font().Assign(Font);
    return measure.Canvas().TextExtent(QStringLiteral("AM"));
}

// Measures the angle from the horizontal axis in steps of 6 degrees, 0 to 15, and then counts from
// the quarter mark of the quadrant the point lies in.
int MinuteAtPos(QPoint Center, int X, int Y) {
    const int cx = Center.x(), cy = Center.y();
    int dy = std::abs(cy - Y), dx = std::abs(cx - X);
    // A zero distance counts as one pixel, which avoids a division by zero and still rounds to the
    // right mark on an axis at ordinary clock sizes.
    if (dy == 0) dy = 1;
    if (dx == 0) dx = 1;
    const int a = Nearest(std::atan(double(dy) / dx) / DegToRad / 6);
    int m;
    // A point on an axis fits two branches, and both name the same minute: straight right is 0 +
    // 15 or 15 - 0.
    if (X >= cx && Y >= cy)
        m = a + 15;
    else if (X <= cx && Y >= cy)
        m = 45 - a;
    else if (X <= cx && Y <= cy)
        m = a + 45;
    else
        m = 15 - a;
    // Straight up comes out as 15 + 45 = 60, which is minute 0.
    return m < 0 || m > 59 ? 0 : m;
}

// A click near minute 13 is 2.6 and becomes hour 3. Near minute 58 it is 11.6, which rounds to 12
// and folds to 0: hour 0 with AM set, hour 12 without.
int HourAtPos(QPoint Center, int X, int Y, bool AM) {
    // Twelve o'clock is 0 on both sides of the top, so the half-day the box shows always holds.
    const int h = Nearest(MinuteAtPos(Center, X, Y) / 5.0) % 12;
    return AM ? h : h + 12;
}

// ---- Times ----

TTimeParts DecodeTimeParts(TDateTime Value) {
    // NaN and infinity count as midnight, since they have no fraction to convert.
    if (!std::isfinite(Value)) Value = 0;
    // The fraction counts away from zero on negative dates too, so -1.25 is 06:00, just as 1.25
    // is.
    const double frac = std::fabs(Value - std::trunc(Value));
    // A fraction just below 1 could round up to a full day and decode as hour 24; the cap keeps it
    // at 23:59:59.999.
    const qint64 ms = std::min<qint64>(std::llround(frac * MSecsPerDay), MSecsPerDay - 1);
    TTimeParts p;
    p.Hour = int(ms / 3600000);
    p.Minute = int(ms / 60000 % 60);
    p.Second = int(ms / 1000 % 60);
    p.MSec = int(ms % 1000);
    return p;
}

// Keeps the day and swaps the time of day. Before day 0 the time is subtracted, to match
// DecodeTimeParts: -1.25 set to 18:00 becomes -1.75.
TDateTime ReplaceTimeParts(TDateTime Value, const TTimeParts& P) {
    const double date = std::isfinite(Value) ? std::trunc(Value) : 0;
    const TDateTime time = EncodeTime(P.Hour, P.Minute, P.Second, P.MSec);
    return Value < 0 ? date - time : date + time;
}

TDateTime NowDateTime() {
    const QDateTime now = plat::localNow();
    // Day 0 is 30 December 1899, so noon on 1 January 1900 is 2.5.
    return double(QDate(1899, 12, 30).daysTo(now.date())) + double(now.time().msecsSinceStartOfDay()) / MSecsPerDay;
}

// ---- Drawing ----

void DrawWatchBackground(plat::TCanvas& C, const plat::TRect& Client, const TWatchAppearance& A, const TWatchGeometry& G) {
    // A circle is filled within the face square only; the other shapes take the whole client area.
    const plat::TRect s = A.Shape() == wsCircle ? G.Face : Client;
    const plat::TClipState saved = C.SaveClip();
    // The clip reaches one pixel beyond the shape at the left and top and two at the right and
    // bottom; what the fill or a wide pen puts further out is cut off.
    const QRect grown(s.Left - 1, s.Top - 1, s.Width() + 3, s.Height() + 3);
    if (A.Shape() == wsCircle) {
        C.SelectClipRegion(QRegion(grown, QRegion::Ellipse));
    } else if (A.Shape() == wsRoundRect) {
        QPainterPath path;
        path.addRoundedRect(QRectF(grown), 10, 10);
        C.SelectClipRegion(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Both colours give a gradient, the first alone a flat fill. Without the first nothing is
    // filled, and what the canvas held stays.
    if (!isNone(A.BackgroundColor()) && !isNone(A.BackgroundColorTo())) {
        C.Pen().SetStyle(plat::psSolid);
        C.Pen().SetWidth(1);
        DrawGradient(C, A.BackgroundColor(), A.BackgroundColorTo(), 80, s, A.BackgroundGradient() == wgRadial);
    } else if (!isNone(A.BackgroundColor())) {
        C.Brush().SetColor(A.BackgroundColor());
        C.FillRect(s);
    }
    if (!isNone(A.BorderColor()) && A.BorderWidth() > 0) {
        C.Pen().SetColor(A.BorderColor());
        C.Pen().SetWidth(A.BorderWidth());
        // A clear brush, or the border's shape would fill over the background just drawn.
        C.Brush().SetStyle(plat::bsClear);
        if (A.Shape() == wsCircle)
            C.Ellipse(s.Left, s.Top, s.Right, s.Bottom);
        else if (A.Shape() == wsRect)
            C.Rectangle(Client);
        else
            C.RoundRect(Client.Left, Client.Top, Client.Right, Client.Bottom, 20, 20);
    }
    C.RestoreClip(saved);
    // Drawn after the clip is restored, so the picture is bounded by the client area and not by
    // the clock's shape.
    DrawTransparentPicture(&C, A.Picture(), Client);
}

void DrawWatchTicks(plat::TCanvas& C, const TWatchAppearance& A, const TWatchGeometry& G, bool ShowNumbers) {
    const TTickMarks marks = A.TickMarks();
    if (marks == tmNone) return;
    const TMarkRadii r = MarkRadii(G.Radius, A.BorderWidth(), A.HourMarkLength(), A.MinuteMarkLength());
    C.Pen().SetColor(A.HourColor());
    C.Pen().SetWidth(A.HourMarkWidth());
    // The quarter marks belong to every tick setting except tmNone, so they are drawn before the
    // setting is looked at again.
    for (int q = 0; q < 4; ++q) {
        const double angle = q * 90;
        if (A.HourMarkStyle() == hmsQuartDblLine) {
            // Across the radial line: (cos, sin) of the clock angle.
            const double dx = std::cos(angle * DegToRad) * 2, dy = std::sin(angle * DegToRad) * 2;
            // At three o'clock dx is 0 and dy is 2, so the mark becomes two horizontal lines, one
            // 2 pixels below the axis and one 2 pixels above it.
            radial(C, G.Center, angle, r.HourInner, r.Outer, dx, dy);
            radial(C, G.Center, angle, r.HourInner, r.Outer, -dx, -dy);
        } else {
            radial(C, G.Center, angle, r.HourInner, r.Outer);
        }
    }
    if (marks == tmAll || marks == tmHours)
        for (int i = 1; i < 12; ++i)
            if (i % 3 != 0) radial(C, G.Center, i * 30, r.HourInner, r.Outer);
    // Every fifth minute is left out, because an hour or quarter mark already stands there.
    if (marks == tmAll) {
        C.Pen().SetColor(A.MinuteColor());
        C.Pen().SetWidth(A.MinuteMarkWidth());
        for (int i = 0; i < 60; ++i)
            if (i % 5 != 0) radial(C, G.Center, i * 6, r.MinuteInner, r.Outer);
    }
    // Numerals go with all marks or with the quarters alone; tmHours shows none.
    if (!ShowNumbers || (marks != tmAll && marks != tmQuartHours)) return;
    C.Font().Assign(A.HourFont());
    C.Brush().SetStyle(plat::bsClear);
    for (int i = 1; i <= 12; ++i) {
        if (marks == tmQuartHours && i % 3 != 0) continue;
        const QString text = QString::number(i);
        const int th = C.TextHeight(text), tw = C.TextWidth(text);
        const QPoint p = NumeralAnchor(i, G.Center, r.Outer, A.HourMarkLength(), th);
        // Centres the text on the anchor; the extra 1 takes back the pixel NumeralAnchor added.
        C.TextOut(p.x() - tw / 2 - 1, p.y() - th / 2 - 1, text);
    }
}

void DrawWatchAMPM(plat::TCanvas& C, const TWatchAppearance& A, const plat::TRect& Box, bool AM) {
    if (Box.Left < 0 && Box.Right < 0) return;
    if (!isNone(A.AMPMColor()) || !isNone(A.AMPMBorderColor())) {
        C.Brush().SetColor(A.AMPMColor());
        // With only a border colour the box stays see-through, and the face shows inside the
        // frame.
        if (isNone(A.AMPMColor())) C.Brush().SetStyle(plat::bsClear);
        C.Pen().SetColor(A.AMPMBorderColor());
        C.Pen().SetWidth(1);
        if (A.AMPMFrame() == apRect)
            C.Rectangle(Box);
        else
            C.RoundRect(Box.Left, Box.Top, Box.Right, Box.Bottom, 5, 5);
    }
    C.Brush().SetStyle(plat::bsClear);
    C.Font().Assign(A.AMPMFont());
    plat::TRect r = Box;
    C.DrawText(AM ? QStringLiteral("AM") : QStringLiteral("PM"), r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
}

void DrawWatchHands(plat::TCanvas& C, const TWatchAppearance& A, const TWatchGeometry& G, const TTimeParts& T, bool Seconds) {
    const double R = G.Radius;
    const QPoint c = G.Center;
    // The hour hand moves on with the minutes, half a degree for each: 15:30 gives 3 * 30 + 15 =
    // 105 degrees. Seconds move neither this hand nor the minute hand.
    const double hourAngle = (T.Hour % 12) * 30 + T.Minute / 12.0 * 6;
    const double minuteAngle = T.Minute * 6;
    const TPointerStyle style = A.PointerStyle();
    if (style == psLine) {
        // Both shadows come before both hands, so no shadow covers a hand. They are also a little
        // shorter than their hands, 0.46 against 0.5 of the radius for the hour.
        handLine(C, c, hourAngle, 0.1 * R, 0.46 * R, A.HourPointerShadow(), A.HourPointerSize(), -1, 3);
        handLine(C, c, minuteAngle, 0.1 * R, 0.65 * R, A.MinutePointerShadow(), A.MinutePointerSize(), 0, 3);
        handLine(C, c, hourAngle, 0.1 * R, 0.5 * R, A.HourPointer(), A.HourPointerSize());
        handLine(C, c, minuteAngle, 0.1 * R, 0.7 * R, A.MinutePointer(), A.MinutePointerSize());
    } else if (style == psPointer) {
        // Here each hand follows its own shadow, so the minute hand's shadow can fall on the hour
        // hand.
        handPolygon(C, c, hourAngle, R, 0.5 * R, A.HourPointerShadow(), 1, 3);
        handPolygon(C, c, hourAngle, R, 0.5 * R, A.HourPointer());
        handPolygon(C, c, minuteAngle, R, 0.7 * R, A.MinutePointerShadow(), 1, 3);
        handPolygon(C, c, minuteAngle, R, 0.7 * R, A.MinutePointer());
    }
    if (Seconds && (style == psLine || style == psPointer))
        handLine(C, c, T.Second * 6, 0.2 * R, 0.9 * R, A.SecondPointer(), A.SecondPointerSize());

    // The centre point comes last, to cover the place where the hands cross.
    const int s = A.CenterPointSize();
    if (s <= 0) return;
    const int left = Nearest(c.x() - s / 2.0), top = Nearest(c.y() - s / 2.0);
    if (!isNone(A.CenterPointColor())) {
        C.Pen().SetColor(A.CenterPointColor());
        C.Pen().SetWidth(1);
        C.Brush().SetColor(A.CenterPointColor());
        C.Ellipse(left, top, left + s, top + s);
    }
    int w = 0;
    if (!isNone(A.CenterPointOuterBorderColor())) {
        w = Nearest(s * 0.2);
        C.Pen().SetColor(A.CenterPointOuterBorderColor());
        C.Pen().SetWidth(w);
        C.Brush().SetStyle(plat::bsClear);
        C.Ellipse(left, top, left + s, top + s);
    }
    if (!isNone(A.CenterPointBorderColor())) {
        // The inner ring shrinks by the outer ring's width: size 10 gives an outer pen of 2, an
        // inner diameter of 8 and an inner pen of 1.
        const int d = s - w;
        const int l = Nearest(c.x() - d / 2.0), t = Nearest(c.y() - d / 2.0);
        C.Pen().SetColor(A.CenterPointBorderColor());
        C.Pen().SetWidth(Nearest(s * 0.1));
        C.Brush().SetStyle(plat::bsClear);
        C.Ellipse(l, t, l + d, t + d);
    }
}

// AM fills the upper Rows lines and PM the lower ones, so a window of Rows lines moved by
// RollOffset rolls from one to the other. A size of zero or less gives a null image.
QImage AMPMStrip(const TWatchAppearance& A, int Width, int Rows) {
    if (Width <= 0 || Rows <= 0) return {};
    plat::TBitmap strip(Width, 2 * Rows);
    plat::TCanvas& C = strip.Canvas();
    C.Brush().SetColor(A.AMPMColor());
    C.FillRect({0, 0, Width, 2 * Rows});
    C.Brush().SetStyle(plat::bsClear);
    C.Font().Assign(A.AMPMFont());
    plat::TRect am{0, 0, Width, Rows}, pm{0, Rows, Width, 2 * Rows};
    const unsigned flags = plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE;
    C.DrawText(QStringLiteral("AM"), am, flags);
    C.DrawText(QStringLiteral("PM"), pm, flags);
    return strip.Image();
}

// ---- TWatchCore ----

// Sets a flag of the core for a scope. A change handler run in the scope may free the core (its
// control deleted): the flag is then not put back.
struct TWatchCore::Internal {
    Internal(const TWatchCore& Core, bool& Flag, bool Value = true)
        : alive(Core.FLifeToken), flag(Flag), old(Flag) { flag = Value; }
    // Putting back the old value, not a fixed one, lets scopes nest: SetHour clears the flag even
    // inside an animation step that had set it.
    ~Internal() {
        if (!alive.expired()) flag = old;
    }
    // Expires with the core's life token. After that the flag reference below points into freed
    // memory and must not be written.
    std::weak_ptr<const void> alive;
    bool& flag;
    bool old;
};

TWatchCore::TWatchCore(TWatchAppearance& Appearance, TWatchSettings& Settings)
    : FAppearance(Appearance), FSettings(Settings) {}

TDateTime TWatchCore::DisplayTime() const {
    // Automatic mode reads the system clock on each call and leaves FTime alone.
    if (FSettings.Auto()) return NowDateTime() + FSettings.TimeOffset() / 1440.0;
    return FTime;
}

void TWatchCore::SetTime(TDateTime Value) { (void)setTime(Value); }

// The order matters: finishing a roll may itself write the time through its pending half-day
// switch, so the roll ends before Value is compared and stored.
bool TWatchCore::setTime(TDateTime Value) {
    if (!finishRoll()) return false;
    // The time written wins over a running animation (a change handler correcting the time the
    // animation brought), which would otherwise move the hands back toward its target.
    if (!setAnimationTimer(false)) return false;
    if (Value == FTime) return true;
    if (!setTimeValue(Value)) return false;
    return redrawHands();
}

// Stores the time and brings AM/PM into line with it. FInternalSet keeps setAM from starting a
// roll, so a half-day crossed this way shows at once through a full paint.
bool TWatchCore::setTimeValue(TDateTime Value) {
    if (Value == FTime) return true;
    FTime = Value;
    Internal set(*this, FInternalSet);
    return setAM(DecodeTimeParts(Value).Hour < 12);
}

// Changes the half-day shown, not the time. The box rolls only when animation is on, the box is
// shown with a fill colour and the change is not an internal one; otherwise a full paint shows the
// new text.
bool TWatchCore::setAM(bool Value) {
    if (FAM == Value) return true;
    FAM = Value;
    if (FAnimation && FShowAMPM && !isNone(FAppearance.AMPMColor()) && !FInternalSet && AMPMBox) {
        const plat::TRect box = AMPMBox();
        // The rows inside the box's one-pixel frame. A box too low to have any falls through to
        // the full paint.
        const int rows = box.Height() - 2;
        if (rows > 0) {
            FRoll.Active = true;
            FRoll.ToAM = Value;
            FRoll.Rows = rows;
            FRoll.Frame = 0;
            FRoll.PendingSwitch = false;
            return plat::callOut(this, OnRollTimer, true);
        }
    }
    return plat::callOut(this, OnFullPaint);
}

// With 14 rows the offset runs from 0 to 14 towards PM and from 14 to 0 towards AM.
int TWatchCore::RollOffset() const { return FRoll.ToAM ? FRoll.Rows - FRoll.Frame : FRoll.Frame; }

void TWatchCore::RollTick() {
    // A tick that arrives after the roll has ended is ignored.
    if (!FRoll.Active) return;
    ++FRoll.Frame;
    if (!plat::callOut(this, OnRollFrame)) return;
    if (FRoll.Frame >= FRoll.Rows) (void)finishRoll();
}

void TWatchCore::FinishRoll() { (void)finishRoll(); }

bool TWatchCore::finishRoll() {
    if (!FRoll.Active) return true;
    FRoll.Frame = FRoll.Rows;
    // Cleared before any handler runs, so a handler that comes back here finds no roll to finish.
    FRoll.Active = false;
    if (!plat::callOut(this, OnRollTimer, false)) return false;
    // A click on the box rolls first and changes the time only now. FAM already has its new value,
    // so the time write starts no second roll.
    if (FRoll.PendingSwitch) {
        FRoll.PendingSwitch = false;
        if (!switchHalfDay()) return false;
    }
    return plat::callOut(this, OnFullPaint);
}

// Moves the time by twelve hours, 9 to 21 or 21 to 9. It goes by the time shown and not by FAM,
// which a click may have switched already. The hour is its own target, so setHour writes it at
// once and fires OnChange.
bool TWatchCore::switchHalfDay() {
    const TTimeParts t = DecodeTimeParts(DisplayTime());
    Internal internal(*this, FInternalCall);
    FCurrentHourTo = t.Hour < 12 ? t.Hour + 12 : t.Hour - 12;
    return setHour(FCurrentHourTo);
}

// The private steps below tell whether the core still stands after what they called out to.
bool TWatchCore::redrawHands() {
    return plat::callOut(this, OnRedrawHands);
}

bool TWatchCore::fireChange() {
    return plat::callOut(this, OnChange);
}

// The handler hears only of real switches. The flag is set first, so a handler that reads or
// changes it sees the new state.
bool TWatchCore::setAnimationTimer(bool On) {
    if (FAnimationTimerOn == On) return true;
    FAnimationTimerOn = On;
    return plat::callOut(this, OnAnimationTimer, On);
}

void TWatchCore::SetHour(int Hour) {
    // Thrown before anything changes, so a refused hour leaves a running animation as it was.
    if (Hour < 0 || Hour > 23) throw plat::Error(QStringLiteral("Invalid time"));
    // A change of the program's, also from a change handler that an animation step raised. The
    // change under way completes first: one hand moves at a time, and a second change must not
    // take the place of the first.
    Internal outside(*this, FInternalCall, false);
    if (!completeAnimation()) return;
    (void)setHour(Hour);
}

void TWatchCore::SetMinute(int Minute) {
    if (Minute < 0 || Minute > 59) throw plat::Error(QStringLiteral("Invalid time"));
    // With the flag still set from an animation step, setMinute would take this call for one of
    // the steps: it would write at once and compare with the old target.
    Internal outside(*this, FInternalCall, false);
    if (!completeAnimation()) return;
    (void)setMinute(Minute);
}

// Writes the hour at once when animation is off or the call is internal; otherwise it only records
// the target and starts the timer. The hour already shown is no change and fires nothing.
bool TWatchCore::setHour(int Hour) {
    const TDateTime shown = DisplayTime();
    const TTimeParts t = DecodeTimeParts(shown);
    if (Hour == t.Hour) return true;
    if (!FAnimation || FInternalCall) {
        // A change made at once is complete at once: it is its own target.
        if (!FInternalCall) FCurrentHourTo = Hour;
        if (!setTimeValue(ReplaceTimeParts(shown, {Hour, t.Minute, t.Second, t.MSec}))) return false;
        if (!redrawHands()) return false;
        // Steps on the way stay silent: from 3 to 5 by way of 4, only the 5 fires OnChange.
        return Hour != FCurrentHourTo || fireChange();
    }
    FCurrentHourTo = Hour;
    FHourAnimating = true;
    return setAnimationTimer(true);
}

bool TWatchCore::setMinute(int Minute) {
    const TDateTime shown = DisplayTime();
    const TTimeParts t = DecodeTimeParts(shown);
    if (Minute == t.Minute) return true;
    if (FAnimation && !FInternalCall) {
        FCurrentMinuteTo = Minute;
        FHourAnimating = false;
        // Remembers where the hand set out. The steps in between do not touch it, so the last one
        // can tell whether the hand came to 0 from the far half.
        FMinuteFrom = t.Minute;
        return setAnimationTimer(true);
    }
    if (!FAnimation) {
        FMinuteFrom = t.Minute;
        if (!FInternalCall) FCurrentMinuteTo = Minute;
    }
    int hour = t.Hour;
    // The hand went forward past twelve: the hour moves on with it.
    if (Minute == 0 && FMinuteFrom > 30) {
        // 10:45 to minute 0 becomes 11:00, while 10:20 goes back to 10:00. 23:45 becomes 0:00 on
        // the same date.
        hour = (hour + 1) % 24;
        // Cleared so that one crossing adds one hour only.
        FMinuteFrom = 0;
    }
    if (!setTimeValue(ReplaceTimeParts(shown, {hour, Minute, t.Second, t.MSec}))) return false;
    if (!redrawHands()) return false;
    return Minute != FCurrentMinuteTo || fireChange();
}

void TWatchCore::AnimationTick() {
    if (!FAnimation) return;
    (void)animationStep();
}

void TWatchCore::CompleteAnimation() { (void)completeAnimation(); }

// Runs the remaining steps in one go, so that callers then read a settled time. Clicks, keys,
// SetHour and SetMinute begin with it.
bool TWatchCore::completeAnimation() {
    // A rolling AM/PM box switches the half-day at its end.
    if (!finishRoll()) return false;
    // Each step moves the hand at least one hour or minute toward the target; a change handler
    // may start the next change meanwhile, which completes here as well. The bound only stops a
    // handler that keeps starting new ones.
    for (int i = 0; FAnimationTimerOn && i < 1000; ++i)
        if (!animationStep()) return false;
    return setAnimationTimer(false);
}

bool TWatchCore::animationStep() {
    const TTimeParts t = DecodeTimeParts(DisplayTime());
    const double factor = FAnimationFactor > 0 ? FAnimationFactor : 1;
    // Marks the calls below as steps: setHour and setMinute then write the value instead of
    // starting a new animation.
    Internal internal(*this, FInternalCall);
    if (FHourAnimating) {
        // The step that reached the target has already fired OnChange; the tick after it only
        // stops the timer.
        if (t.Hour == FCurrentHourTo) {
            if (!setHour(FCurrentHourTo)) return false;
            return setAnimationTimer(false);
        }
        // A share of the distance left, so the hand slows down, but at least 1, so it arrives.
        // With factor 10, 2 to 14 starts with a step of 1. Hours are walked as plain numbers: 23
        // to 1 goes back through the day.
        const int step = std::max(1, Nearest(std::abs(FCurrentHourTo - t.Hour) / factor));
        return setHour(FCurrentHourTo > t.Hour ? t.Hour + step : t.Hour - step);
    }
    if (t.Minute == FCurrentMinuteTo) {
        if (!setMinute(FCurrentMinuteTo)) return false;
        return setAnimationTimer(false);
    }
    // Minute 0 is reached forwards from beyond 30: at 45 the distance is 15, and factor 10 makes
    // the first step 2, to 47.
    const bool forwardPastTwelve = FCurrentMinuteTo == 0 && t.Minute > 30;
    const int d = forwardPastTwelve ? 60 - t.Minute : std::abs(FCurrentMinuteTo - t.Minute);
    const int step = std::max(1, Nearest(d / factor));
    // The remainder turns 60 into 0, the value on which setMinute carries the hour.
    if (t.Minute < FCurrentMinuteTo || forwardPastTwelve) return setMinute((t.Minute + step) % 60);
    return setMinute(t.Minute - step);
}

void TWatchCore::MouseUp(const TWatchGeometry& G, int X, int Y) {
    if (FSettings.Auto()) return;
    // A click while the hand still moves acts on the time the click before asked for, as keys do.
    if (!completeAnimation()) return;
    const plat::TRect& f = G.Face;
    // The place of the click picks the hand: outside the face sets the minute, inside it the AM/PM
    // box or the hour.
    if (!InsideEllipse(QPoint(X, Y), f.Left, f.Top, f.Right, f.Bottom)) {
        (void)setMinute(MinuteAtPos(G.Center, X, Y));
        return;
    }
    const plat::TRect box = AMPMBox ? AMPMBox() : plat::TRect{-1, -1, -1, -1};
    if (X >= box.Left && X < box.Right && Y >= box.Top && Y < box.Bottom) {
        if (FAnimation) {
            if (!setAM(!FAM)) return;
            // When no roll could start, for want of a fill colour or of height, the time switches
            // at once below.
            if (FRoll.Active) {
                FRoll.PendingSwitch = true;
                return;
            }
        }
        (void)switchHalfDay();
        return;
    }
    (void)setHour(HourAtPos(G.Center, X, Y, FAM));
}

void TWatchCore::WatchKeyDown(uint16_t Key) {
    if (FSettings.Auto()) return;
    // A key typed while the hand still moves acts on the time the key before asked for, so
    // every key counts.
    if (!completeAnimation()) return;
    const TDateTime shown = DisplayTime();
    const TTimeParts t = DecodeTimeParts(shown);
    // Changes that skip the animation name their own target, so they complete with one OnChange.
    auto internalHour = [&](int Hour) {
        Internal internal(*this, FInternalCall);
        // Naming the hour as its own target makes setHour fire; left at an older target, the
        // change would be written in silence.
        FCurrentHourTo = Hour;
        (void)setHour(Hour);
    };
    switch (Key) {
    case 'A':
        if (t.Hour >= 12) (void)setHour(t.Hour - 12);
        break;
    case 'P':
        if (t.Hour < 12) (void)setHour(t.Hour + 12);
        break;
    case 0x21:  // Page Up
        // The wrap skips the animation, which would otherwise walk the hand back from 23 through
        // every hour band to 0.
        if (t.Hour == 23)
            internalHour(0);
        else
            (void)setHour(t.Hour + 1);
        break;
    case 0x22:  // Page Down
        if (t.Hour == 0)
            internalHour(23);
        else
            (void)setHour(t.Hour - 1);
        break;
    case 0x24:  // Home
        internalHour(12);
        break;
    case 0x23:  // End
        (void)setMinute(0);
        break;
    case 0x25:  // Left
        if (t.Minute == 0) {
            // Steps back into the hour before, 0:00 to 23:59 on the same date. setMinute would
            // keep the hour, so the whole time is written, and setTime fires nothing, so OnChange
            // is raised here.
            if (setTime(ReplaceTimeParts(shown, {(t.Hour + 23) % 24, 59, t.Second, t.MSec}))) (void)fireChange();
        } else {
            (void)setMinute(t.Minute - 1);
        }
        break;
    case 0x27:  // Right
        if (t.Minute == 59) {
            // Round to 0 in the same hour: no carry, unlike the hand moved past twelve.
            Internal internal(*this, FInternalCall);
            FCurrentMinuteTo = 0;
            FMinuteFrom = 0;
            if (setTimeValue(ReplaceTimeParts(shown, {t.Hour, 0, t.Second, t.MSec})) && redrawHands())
                (void)fireChange();
        } else {
            (void)setMinute(t.Minute + 1);
        }
        break;
    default:
        break;
    }
}

void TWatchCore::ClockTick() {
    const TTimeParts t = DecodeTimeParts(DisplayTime());
    {
        // The running clock changes the half-day without a roll. The inner scope puts the flag
        // back before the hands are redrawn.
        Internal set(*this, FInternalSet);
        if (!setAM(t.Hour < 12)) return;
    }
    FOldHour = t.Hour;
    FOldMinute = t.Minute;
    FOldSecond = t.Second;
    (void)redrawHands();
}

void TWatchCore::SettingsChanged() {
    if (FSettings.Auto()) {
        const TDateTime now = NowDateTime();
        if (!setTime(now)) return;
        Internal set(*this, FInternalSet);
        // Asked for separately because setTime returns early when the time is unchanged, and AM/PM
        // would then not be checked.
        if (!setAM(DecodeTimeParts(now).Hour < 12)) return;
    }
    if (!plat::callOut(this, OnFullPaint)) return;
}

}  // namespace dropdowns
