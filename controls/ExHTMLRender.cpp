/*
 * Lays out and paints a small HTML dialect on a canvas, reports its size and finds the link or
 * form control under a point. Run prepares the markup and goes line by line. renderLine first
 * measures, taking text from the source and recording it. Run then aligns the line, and renderLine
 * replays the recorded text to draw it or test for a hit. Tags go to handleTag, which passes
 * pictures to handleImage and form controls to handleControl. The passes share the line metrics,
 * the tag state and the position, so measuring a line must come before drawing it.
 */
#include "controls/ExHTMLRender.h"

#include "controls/ExHTMLUtil.h"
#include "controls/PictureContainer.h"
#include "platform/CallOut.h"
#include "platform/ImageList.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>

using namespace plat;

namespace {

// Shared by all renders. SetHTMLHighlightColors replaces both colours, and the highlight tag reads
// them while drawing, so a change shows only when a text is painted again.
TColor gHighlightBack = clHighlight;
TColor gHighlightText = clHighlightText;

// Sizes from the markup are clamped so no size arithmetic overflows.
constexpr int kMaxPixels = 32767;
constexpr int kMaxPoints = 1638;

// The callers clamp after adding. Two clamped values sum to at most 65534, far inside an int, so
// the addition itself cannot overflow.
int clampPixels(int v) { return std::clamp(v, -kMaxPixels, kMaxPixels); }

// How far past the surface a control's face is still painted, so its cut edges stay out of sight.
constexpr int kFaceMargin = 8;

// Only a to z change, by the fixed distance of 32 in ASCII ('a' 97 becomes 'A' 65). Other letters
// stay as they are, where a full Unicode conversion could turn one character into two.
QChar upperAscii(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

// The result has the same length as the input, character for character. handleTag and attrValueIn
// depend on it: they find a name in the upper-cased tag and read the value at the same position in
// the original.
QString asciiUpper(QStringView s) {
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) out[i] = upperAscii(s[i]);
    return out;
}

bool startsWithNoCase(QStringView s, qsizetype at, QLatin1StringView what) {
    // A text that ends before the whole name could match is a mismatch, so callers can ask at any
    // position inside it.
    if (at + what.size() > s.size()) return false;
    for (qsizetype i = 0; i < what.size(); ++i)
        if (upperAscii(s[at + i]) != upperAscii(QChar(what[i]))) return false;
    return true;
}

// The named entities, replaced in one left-to-right scan that never looks at its own output.
QString replaceEntities(const QString& text) {
    // Most of the work is skipped when there is no "&". The entities for blank, "<" and ">" are
    // left to replaceRunEntities: decoded here, before the text is split at "<", they would be
    // taken for the start of a tag.
    if (!text.contains(u'&')) return text;
    struct Entity {
        QLatin1StringView name;
        const char16_t* value;
    };
    // "&amp;" becomes two ampersands because drawing treats a single one as an underline mark.
    // "R&amp;D" turns into "R&&D" here and shows as "R&D".
    static const Entity table[] = {
        {QLatin1StringView("&amp;"), u"&&"},       {QLatin1StringView("&quot;"), u"\""},
        {QLatin1StringView("&sect;"), u"\u00A7"},  {QLatin1StringView("&permil;"), u"\u2030"},
        {QLatin1StringView("&reg;"), u"\u00AE"},   {QLatin1StringView("&copy;"), u"\u00A9"},
        {QLatin1StringView("&para;"), u"\u00B6"},  {QLatin1StringView("&trade;"), u"\u2122"},
        {QLatin1StringView("&euro;"), u"\u20AC"},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'&') {
            bool hit = false;
            for (const auto& e : table)
                if (startsWithNoCase(text, i, e.name)) {
                    out += QString::fromUtf16(e.value);
                    i += e.name.size();
                    hit = true;
                    break;
                }
            // An "&" that starts no known entity falls through and is copied as it is.
            if (hit) continue;
        }
        out += text[i++];
    }
    return out;
}

// "&nbsp;", "&lt;" and "&gt;" inside one run.
QString replaceRunEntities(QStringView run, bool& had) {
    // Tells the caller that something was replaced. renderLine then doesn't count a blank at the
    // end of the run as trailing space.
    had = false;
    if (!run.contains(u'&')) return run.toString();
    QString out;
    out.reserve(run.size());
    for (qsizetype i = 0; i < run.size();) {
        if (run[i] == u'&') {
            if (startsWithNoCase(run, i, QLatin1StringView("&nbsp;"))) {
                // A no-break space is not the plain blank at which renderLine wraps, so the words
                // it joins stay on one line.
                out += QChar(0x00A0);
                i += 6;
                had = true;
                continue;
            }
            if (startsWithNoCase(run, i, QLatin1StringView("&lt;"))) {
                out += u'<';
                i += 4;
                had = true;
                continue;
            }
            if (startsWithNoCase(run, i, QLatin1StringView("&gt;"))) {
                out += u'>';
                i += 4;
                had = true;
                continue;
            }
        }
        out += run[i++];
    }
    return out;
}

// The text as drawing shows it: a single "&" underlines the next character and is not shown,
// "&&" shows one "&".
QString withoutPrefixes(QStringView s) {
    if (!s.contains(u'&')) return s.toString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The character after the mark is taken without looking at it, so the second "&" of a pair
        // doesn't count as a new mark. "&File" gives "File", "A&&B" gives "A&B", and a mark at the
        // very end disappears.
        if (s[i] == u'&') {
            if (i + 1 < s.size()) out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// The value of an attribute: the text between the first double quote after the first occurrence
// of the name anywhere in the tag and the next double quote. The name is looked for in upperTag
// and the value read from tag (the same text, maybe in another letter case), so a value can keep
// the case it was written in: picture sources name files, and file names are case-sensitive.
QString attrValueIn(const QString& tag, const QString& upperTag, QLatin1StringView name) {
    // In <IMG SRC="a.png"> the name is found at 5, the quotes at 9 and 15, and the five characters
    // between them are returned. A missing name and missing quotes both give an empty string, so
    // callers that must tell them apart look for the name first.
    const qsizetype at = upperTag.indexOf(name);
    if (at < 0) return {};
    const qsizetype q1 = tag.indexOf(u'"', at + name.size());
    if (q1 < 0) return {};
    const qsizetype q2 = tag.indexOf(u'"', q1 + 1);
    if (q2 < 0) return {};
    return tag.mid(q1 + 1, q2 - q1 - 1);
}

// For values whose letter case doesn't matter. The callers pass the upper-cased tag, so the value
// comes back in upper case too.
QString attrValue(const QString& tag, QLatin1StringView name) { return attrValueIn(tag, tag, name); }

// The text between the first double quote after position `at` and the next one.
QString quotedAfter(const QString& tag, qsizetype at) {
    // The character at the given position is itself skipped, so callers pass the last letter of
    // the attribute's name or its "=".
    const qsizetype q1 = tag.indexOf(u'"', at + 1);
    if (q1 < 0) return {};
    const qsizetype q2 = tag.indexOf(u'"', q1 + 1);
    if (q2 < 0) return {};
    return tag.mid(q1 + 1, q2 - q1 - 1);
}

// Surrounding blanks and a sign are accepted, so "-5" passes and callers clamp the value
// afterwards. A number too large for an int fails, just as "10%" does.
bool isWholeNumber(const QString& s) {
    bool ok = false;
    s.trimmed().toInt(&ok);
    return ok && !s.trimmed().isEmpty();
}

// The first character decides: "#" means hexadecimal digits, anything else is looked up as a name.
// An unknown name gives 0, which is black.
TColor colorOfValue(const QString& v) {
    if (v.startsWith(u'#')) return HTMLHexToColor(v);
    return HTMLColorByName(v);
}

// The product is formed in 64 bits before the division. 16 pixels at 144 dots an inch give 24; at
// 96 the size is unchanged.
int scaleByRes(int v, int dpi) { return clampPixels(static_cast<int>((static_cast<long long>(v) * dpi) / 96)); }

bool rtlLocale() { return QLocale::system().textDirection() == Qt::RightToLeft; }

// Made for one call and run once: alignment, indent, anchor count and carried fonts start from the
// defaults below and Run doesn't reset them. It refers to the caller's input and output instead of
// copying them, so both must outlive it.
class TRenderer {
public:
    TRenderer(TCanvas& canvas, const THTMLRenderIn& in, THTMLRenderOut& out, IHTMLTextMetrics& m)
        : C(canvas), In(in), Out(out), M(m) {
        held.add(In.WindowHandle);
        held.add(In.Container);
        // The cache is asked for its token through the pointer, so this one needs the null test.
        if (In.PictureCache) held.add(In.PictureCache->LifeToken());
    }
    bool Run();

private:
    // Run copies this before measuring a line and puts the copy back before the second pass. Both
    // passes then give a link or picture the same number: if one link came before this line, the
    // next is number 2 in both.
    struct PassState {
        // Shadow, hidden text, subscript and superscript start each pass of a line as they
        // started its first, so text before their tag is drawn as it was measured.
        bool shadow = false, hidden = false, sub = false, sup = false;
        bool inAnchor = false;
        QString href, title;
        int listLevel = 0;
        int imgCount = 0;
        int anchorCount = 0;
    };
    // h is the height of text and objects, q the extra room above for superscript and r the room
    // below for subscript; the line takes h + q + r. p is how far text is lifted from the bottom
    // beside an aligned picture, and w is the width used so far.
    struct LineMetrics {
        int h = 0, q = 0, r = 0, p = 0;
        int w = 0;
    };

    int ghHeight() { return M.TextHeight(C.Font()); }
    int blankWidth() { return M.TextWidth(C.Font(), u" "); }
    // back mirrors the brush's colour, with clNone for no background. Tags save it in their slots
    // and hand it back to this method when they close.
    void setBack(TColor c) {
        back = c;
        if (c == clNone)
            C.Brush().SetStyle(bsClear);
        else
            C.Brush().SetColor(c);
    }
    // The brush holds the background of the text being drawn, so it and the pen colour must be
    // back in place before the next run. clNone fills nothing.
    void fillBand(const TRect& r, TColor c) {
        if (c == clNone) return;
        const TColor pen = C.Pen().Color();
        const TBrush brush = C.Brush();
        C.Pen().SetColor(c);
        C.Brush().SetColor(c);
        C.FillRect(r);
        C.Pen().SetColor(pen);
        C.Brush() = brush;
    }
    unsigned textFlags() const;
    // One pass over one line. In the measuring pass `lineText` collects the consumed text.
    // Where the next "<" and the next blank of a string are, found once and kept while the
    // position moves on, so a long text is scanned once and not once a line.
    struct Scan {
        // -2 means not looked for yet, -1 that there is none up to the end, and other values are
        // positions. -2 lies below any position and differs from -1, so it triggers the first
        // search.
        qsizetype lt = -2, blank = -2;
    };
    // These are false once a picture's change handler freed what the call names (held): the run
    // ends at once and touches nothing more, the canvas neither.
    [[nodiscard]] bool renderLine(const QString& s, qsizetype& pos, Scan& scan, TRect lr, bool measuring,
                                  QString* lineText);
    [[nodiscard]] bool handleTag(const QString& s, qsizetype pos, qsizetype tagEnd, bool closing, const TRect& lr,
                                 bool measuring);
    [[nodiscard]] bool handleImage(const QString& raw, const QString& tag, const TRect& lr, bool measuring);
    void handleControl(const QString& tag, const TRect& lr, bool measuring);
    // The picture of a source, null when there is none; a picture read again from its file tells
    // its change handler.
    [[nodiscard]] bool findPicture(const QString& src, THTMLPicture*& pic);
    void tileBackground(const THTMLPicture& pic);
    QRect surface();
    QRect onSurface(const TRect& r, int margin);

    TCanvas& C;
    const THTMLRenderIn& In;
    THTMLRenderOut& Out;
    IHTMLTextMetrics& M;
    // What the call names that a picture's change handler may free: the window, the picture
    // container and the picture cache (each watched where it is given).
    plat::TWatch held;

    // baseFont is what closing tags fall back to. The other two exist because the passes alternate
    // line by line: each kind of pass must resume with the font it ended its own previous line
    // with.
    TQuietFont baseFont, measureCarry, drawCarry;
    // entryBack is the caller's brush colour on entry, or clNone for a clear brush. Blinking text
    // and animated pictures use it as the colour behind the text.
    TColor back = clNone, entryBack = clNone;
    PassState ps;
    // The number of the picture last found under the pointer. When the measuring pass looks for
    // hits, the drawing pass after it already shows that picture's ALT source.
    int hoveredImage = -1;
    // Alignment is 0 for left, 1 for right and 2 for centred. Both values last until another
    // paragraph tag changes them.
    int align = 0, indent = 0;
    bool errLine = false, paraBack = false;
    // One slot for each kind of tag, not a stack: an opening tag saves the colour it replaces, and
    // the closing tag puts that colour back.
    TColor fontBackSlot = clNone, hiTextSlot = clBlack, hiBackSlot = clNone, paraBackSlot = clNone;
    TColor hoverBackSlot = clNone, hoverTextSlot = clBlack;
    TRect focusRect;
    LineMetrics lm;
    int dpiX = 96, dpiY = 96;
    bool themed = false;
    bool rtlReading = false, swapAlign = false;
    // Holds the font from before the rotation. It has a value only while rotated text is open.
    std::optional<TFont> rotatedKept;

    // Per-line-pass values.
    int x = 0, trailing = 0;
    // Both end the line. With lineEnd the tag has been consumed; with noFit it has not, and the
    // next line meets it again. liMet says that the line already has a list item.
    bool lineEnd = false, noFit = false, liMet = false;
    bool hHit = false, objHit = false, overAnchor = false;
    // Whether this pass looks for what lies under the hit point: a hit-testing call finds it in the
    // second pass, on the line where it is drawn, and not in the layout pass before it.
    bool hitting = true;
    // The width the line was laid out in: a line moved by its alignment or indent keeps every run
    // and object the layout gave it.
    int fitW = 0;
    int lineBottom = 0;
    int runBottom = 0;
    int rightEdge = 0;
    // The decoded text placed on the line so far. It tells whether the line is still empty and
    // whether the last run ended at a word boundary.
    QString lineRuns;
    QPoint anchorStart;
};

// The flags for a run of text. Without word wrap a run too long for the line ends in an ellipsis.
unsigned TRenderer::textFlags() const {
    unsigned f = DT_SINGLELINE | DT_BOTTOM | DT_EXPANDTABS | DT_EXTERNALLEADING;
    if (!In.WordWrap) f |= DT_END_ELLIPSIS;
    if (swapAlign) f |= DT_RIGHT;
    if (rtlReading) f |= DT_RTLREADING;
    return f;
}

// Returns whether the render may go on, not whether a picture was found: a source that leads
// nowhere gives true and a null picture. Names without a colon are looked up in the container;
// sources with "://" go to the cache and are loaded when it doesn't have them.
bool TRenderer::findPicture(const QString& src, THTMLPicture*& pic) {
    pic = nullptr;
    if (!src.contains(u':') && In.Container) {
        pic = In.Container->FindPicture(src);
        return true;
    }
    if (src.contains(QLatin1StringView("://")) && In.PictureCache) {
        THTMLPictureCache& cache = *In.PictureCache;
        // The picture found, null when its own handler freed it; what the call names is asked of
        // the road. untouched after: the answer is read once the road has said the cache stands
        if (!plat::runOut(held, [&] { pic = cache.FindPicture(src); })) return false;
        if (pic) return true;
        THTMLPicture* made = cache.AddPicture();
        // The lookup after the load wants the picture within this same paint, so the load is asked
        // not to run in the background.
        made->SetAsynch(false);
        // A source whose bytes cannot be decoded shows nothing: no error leaves a paint.
        try {
            if (!plat::runOut(held, [&] { made->LoadFromURL(src); })) return false;
        } catch (...) {
        }
        // untouched after: the answer is read once the road has said the cache stands
        return plat::runOut(held, [&] { pic = cache.FindPicture(src); });
    }
    return true;
}

// The surface in the painter's coordinates; a surface without a size (a recording) is taken as
// large as any drawing coordinate.
QRect TRenderer::surface() {
    // The fallback spans -32767 to 32767 both ways, which covers any clamped coordinate. It also
    // stays when the painter's transform cannot be inverted.
    QRect area(-kMaxPixels, -kMaxPixels, 2 * kMaxPixels, 2 * kMaxPixels);
    QPainter* p = C.Painter();
    if (const QPaintDevice* d = C.Device(); p && d && d->width() > 0 && d->height() > 0) {
        bool invertible = false;
        // The device size is in device pixels while drawing uses the painter's coordinates. With a
        // scale of 2, a device of 200 by 100 becomes an area of 100 by 50.
        const QTransform toLogical = p->combinedTransform().inverted(&invertible);
        if (invertible) area = toLogical.mapRect(QRect(0, 0, d->width(), d->height()));
    }
    return area;
}

// The part of r on the surface, grown by `margin` on every side so the edges of a part cut there
// stay out of sight; empty when none of it is on the surface.
QRect TRenderer::onSurface(const TRect& r, int margin) {
    const QRect s = surface().adjusted(-margin, -margin, margin, margin);
    const qint64 left = std::max<qint64>(r.Left, s.left());
    const qint64 top = std::max<qint64>(r.Top, s.top());
    // Left plus width gives an edge just past the last pixel, as TRect counts it; QRect::right()
    // would be one less. A surface 100 wide with a margin of 8 runs from -8 to 108.
    const qint64 right = std::min<qint64>(r.Right, qint64(s.left()) + s.width());
    const qint64 bottom = std::min<qint64>(r.Bottom, qint64(s.top()) + s.height());
    // Tested before the subtraction, so a rectangle wholly off the surface gives an empty result
    // and not a negative size.
    if (right <= left || bottom <= top) return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// The tiles start at the rectangle's top-left corner; only those on the surface are drawn, in one
// tiling, so neither a tiny picture nor a rectangle far larger than the surface costs more than
// what is shown.
void TRenderer::tileBackground(const THTMLPicture& pic) {
    QPainter* p = C.Painter();
    if (!p || pic.Image().isNull()) return;
    // Both sizes must be above zero, because the phase below divides by them. handleTag checks
    // this before it calls.
    const int pw = pic.Width(), ph = pic.Height();
    const QRect shown = onSurface(In.Rect, 0);
    if (shown.isEmpty()) return;
    // The tile under the shown area's corner, counted from the rectangle's corner in 64 bits.
    const auto phase = [](qint64 from, qint64 to, qint64 step) { return int(((to - from) % step + step) % step); };
    // The offset keeps the pattern fixed to the rectangle when its corner is off the surface. With
    // the rectangle's left at -250, the shown part starting at 0 and tiles 100 wide, drawing
    // starts 50 pixels into a tile.
    const QPoint offset(phase(In.Rect.Left, shown.left(), pw), phase(In.Rect.Top, shown.top(), ph));
    // The tile has to have the picture's reported size, since the offset was worked out from it.
    // An image stored in another size is scaled first.
    QPixmap tile = QPixmap::fromImage(pic.Image());
    if (tile.width() != pw || tile.height() != ph)
        tile = tile.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p->drawTiledPixmap(shown, tile, offset);
}

// Returns true when the point given in the input hits a link's text, a picture inside a link or a
// form control. On a normal return the caller's pen, brush and font are put back.
bool TRenderer::Run() {
    const TColor penColor = C.Pen().Color();
    const int penWidth = C.Pen().Width();
    const TBrush brushAtEntry = C.Brush();
    const TFont fontAtEntry = C.Font();
    baseFont = measureCarry = drawCarry = C.Font();
    entryBack = brushAtEntry.Style() == bsClear ? clNone : brushAtEntry.Color();
    setBack(clNone);
    themed = IsWindowsXPOrLater() && IsThemeActive();
    if (QPaintDevice* d = C.Device()) {
        dpiX = std::max(1, d->logicalDpiX());
        dpiY = std::max(1, d->logicalDpiY());
    }
    const bool rtl = rtlLocale();
    // Both need a right-to-left system locale. Then any mode but 0 turns the reading order, while
    // only mode 1 adds the right-align flag.
    swapAlign = rtl && In.BiDiMode == 1;
    rtlReading = rtl && In.BiDiMode != 0;

    Out.StripVal.clear();
    Out.FocusAnchor.clear();
    Out.AnchorTitle.clear();
    Out.XSize = Out.YSize = Out.HyperLinks = 0;
    Out.MouseLink = -1;
    Out.ControlRect = TRect{};
    // In a call that only tests for hits this is also an input: handleControl reports the control
    // with this id even when the point is elsewhere.
    if (!In.HitTestOnly) Out.ControlID.clear();
    Out.ControlValue.clear();
    Out.ControlType.clear();
    bool result = false;

    const QString src = CRToBRTags(UnwrapHashTags(replaceEntities(In.Text)), true);
    qsizetype pos = 0;
    Scan scan;
    TRect running = In.Rect;
    running.Left += 1;
    while (pos < src.size()) {
        C.Font() = measureCarry;
        lm = LineMetrics{};
        // The line starts with the height of the current font, so one that holds only a break
        // still takes up space.
        lm.h = ghHeight();
        const int h0 = lm.h;
        // Subscript and superscript end with the line, even when their tag was not closed.
        ps.sub = ps.sup = false;
        const PassState kept = ps;
        QString lineText;
        const qsizetype lineStart = pos;
        hitting = !In.HitTestOnly;
        // Taken before alignment narrows the rectangle. The second pass must judge by the same
        // width, or it could break a line that measuring had accepted.
        fitW = running.Right - running.Left;
        if (!renderLine(src, pos, scan, running, true, &lineText)) return false;
        // The fonts of this line's measuring pass carry into the next line's measuring pass.
        measureCarry = C.Font();

        TRect lr = running;
        if (align == 1 && lr.Right - lm.w > lr.Left) lr.Left = lr.Right - lm.w;
        if (align == 2 && lr.Right - lr.Left - lm.w > 0) lr.Left += (lr.Right - lr.Left - lm.w) / 2;
        lr.Left = clampPixels(lr.Left + indent);
        lr.Bottom = lr.Top + lm.h + lm.q + lm.r;
        const int lineH = lm.h + lm.q + lm.r;
        if (!In.MeasureOnly) {
            // The tag state goes back to the start of the line and the font to where the last
            // second pass ended, so the replay meets each tag under the conditions it was measured
            // in.
            ps = kept;
            C.Font() = drawCarry;
            qsizetype lp = 0;
            Scan lineScan;
            hitting = true;
            // For a hit-testing call the second pass runs in measuring mode too: it paints nothing
            // but finds hits at the aligned position.
            if (!renderLine(lineText, lp, lineScan, lr, In.HitTestOnly, nullptr)) return false;
            drawCarry = C.Font();
            const int gh = ghHeight();
            const int bottom = lr.Bottom - lm.p;
            // renderLine judged text only by its horizontal position. The vertical test waits
            // until here, where the line's bottom is known. Pictures and controls were tested in
            // both directions already.
            if ((hHit && In.Y > bottom - gh && In.Y < bottom) || objHit) result = true;
        }
        running.Top = clampPixels(running.Top + lineH);
        Out.YSize = clampPixels(Out.YSize + lineH);
        // Stops when another line of the height this one started with would pass the bottom. With
        // the next top at 40, a height of 16 and a bottom at 50, 56 is too far. A measuring call
        // goes on, since it wants the full height.
        if (!In.MeasureOnly && h0 + running.Top > In.Rect.Bottom) break;
        // Every line takes some text; should one ever take none, stop rather than loop.
        if (pos == lineStart) break;
    }
    // A text that produced no line still reports the height of one.
    if (Out.YSize == 0) Out.YSize = M.TextHeight(C.Font());
    if (rotatedKept) C.Font() = *rotatedKept;
    C.Pen().SetColor(penColor);
    C.Pen().SetWidth(penWidth);
    C.Brush() = brushAtEntry;
    C.Font() = fontAtEntry;
    return result;
}

// In the measuring pass pos moves through the whole source and stops where the next line begins,
// and lineText receives what was consumed. In the second pass s is that recorded line. lr is a
// copy because its bottom is changed here.
bool TRenderer::renderLine(const QString& s, qsizetype& pos, Scan& scan, TRect lr, bool measuring,
                           QString* lineText) {
    const bool drawing = !measuring;
    lineBottom = lr.Bottom;
    // In the second pass this takes the room for subscript off the bottom, so normal text stands
    // above it. The full bottom was saved just before. In the measuring pass lm.r is still 0.
    lr.Bottom -= lm.r;
    // Only the width starts again. The heights from measuring stay, since the second pass places
    // text by them.
    lm.w = 0;
    trailing = 0;
    lineEnd = noFit = liMet = false;
    // The pointer-over-anchor flag lives on until the anchor closes, on a later line too.
    hHit = objHit = false;
    x = lr.Left;
    rightEdge = lr.Right;
    runBottom = lr.Bottom;
    lineRuns.clear();
    // Fills the band of a line in a paragraph opened earlier, before any text is drawn on it. It
    // spans the whole rectangle, so alignment and indent leave no gaps at the sides.
    if (drawing && paraBack) fillBand(TRect{In.Rect.Left, lr.Top, In.Rect.Right, lr.Top + lm.h}, back);
    const int W = fitW;
    while (pos < s.size() && !lineEnd && !noFit) {
        // The last position found stays good until pos has passed it, and -1 means that no further
        // search is needed.
        if (scan.lt != -1 && scan.lt < pos) scan.lt = s.indexOf(u'<', pos);
        const qsizetype runEndTag = scan.lt < 0 ? s.size() : scan.lt;
        qsizetype runEnd = runEndTag;
        if (In.WordWrap) {
            if (scan.blank != -1 && scan.blank < pos) scan.blank = s.indexOf(u' ', pos);
            // The blank belongs to the word before it, hence the + 1. A run is then one word with
            // its blank, or less when a tag comes first.
            if (scan.blank >= 0 && scan.blank < runEndTag) runEnd = scan.blank + 1;
        }
        if (runEnd > pos) {
            const QStringView raw = QStringView(s).mid(pos, runEnd - pos);
            bool hadEntity = false;
            const QString run = replaceRunEntities(raw, hadEntity);
            const int th = M.TextHeight(C.Font());
            // Subscript needs a quarter of the text height below the line: text 16 high adds 4
            // pixels. Superscript takes the same above.
            if (ps.sub) lm.r = std::max(lm.r, th / 4);
            if (ps.sup) lm.q = std::max(lm.q, th / 4);
            lm.h = std::max(lm.h, th);
            // Hidden text goes into the plain text but takes no width. It is not recorded in
            // lineText either, so the second pass doesn't meet it.
            if (ps.hidden) {
                Out.StripVal += run;
                pos = runEnd;
            } else {
                // The width is taken without the underline marks, because drawing doesn't show
                // them.
                const int runW = M.TextWidth(C.Font(), withoutPrefixes(run));
                if (drawing) {
                    TRect rr{x, lr.Top, lr.Right, lr.Bottom};
                    // Right-to-left runs are set against rightEdge, which moves left by each run's
                    // width, while x stays where it is.
                    if (rtlReading) rr = TRect{lr.Left, lr.Top, rightEdge, lr.Bottom};
                    // Text is drawn against the bottom of its rectangle, so moving the bottom
                    // moves the text: up by lm.q for superscript, down by lm.r for subscript, and
                    // up by lm.p for a picture's alignment.
                    if (ps.sup) rr.Bottom -= lm.q;
                    if (ps.sub) rr.Bottom += lm.r;
                    rr.Bottom -= lm.p;
                    unsigned flags = textFlags();
                    if (rtlReading) flags |= DT_RIGHT;
                    // The shadow is drawn first so that the text covers it. It changes the font's
                    // colour and the brush, and both must be back before the text itself is drawn.
                    if (ps.shadow) {
                        const TFont f = C.Font();
                        const TBrush b = C.Brush();
                        C.Font().SetColor(In.ShadowColor);
                        C.Brush().SetStyle(bsClear);
                        TRect sr{rr.Left + In.ShadowOffset, rr.Top + In.ShadowOffset, rr.Right + In.ShadowOffset,
                                 rr.Bottom + In.ShadowOffset};
                        C.DrawText(run, sr, flags);
                        C.Font() = f;
                        C.Brush() = b;
                    }
                    TRect dr = rr;
                    C.DrawText(run, dr, flags);
                    // FocusLink counts links from 0, while anchorCount is already 1 inside the
                    // first one.
                    if (ps.inAnchor && ps.anchorCount - 1 == In.FocusLink) Out.FocusAnchor = ps.href;
                    runBottom = rr.Bottom;
                    if (errLine) {
                        const int oldPen = C.Pen().Color();
                        C.Pen().SetColor(0x0000FF);
                        C.Pen().SetWidth(1);
                        // The wave starts at an even position, and its phase depends on that
                        // position alone: 12 starts low and 10 starts high. Neighbouring runs
                        // therefore continue one pattern instead of each starting anew.
                        int zx = (rr.Left / 2) * 2;
                        int d = zx % 4 == 0 ? 2 : 0;
                        C.MoveTo(zx, lr.Bottom + d - 1);
                        // Capped some way past the line's right edge, so a very wide run doesn't
                        // cost thousands of steps out of sight.
                        const int end = std::min(rr.Left + runW, lr.Right + kMaxPixels / 2);
                        while (zx < end) {
                            d = d == 0 ? 2 : 0;
                            zx += 2;
                            C.LineTo(zx, lr.Bottom + d - 1);
                        }
                        C.Pen().SetColor(oldPen);
                    }
                    if (rtlReading)
                        rightEdge -= runW;
                    else
                        x = clampPixels(x + runW);
                }
                const int wBefore = lm.w;
                // Only a measuring pass adds the run to the line's width. Drawing moves x or
                // rightEdge instead.
                if (measuring) {
                    lm.w = clampPixels(lm.w + runW);
                    const int xr = rtlReading ? lr.Right - In.X - lr.Left : In.X - lr.Left;
                    if (hitting && ps.inAnchor && wBefore <= xr && xr <= lm.w) {
                        hHit = true;
                        if (In.Y > lr.Top && In.Y < lineBottom) {
                            Out.AnchorVal = ps.href;
                            Out.AnchorTitle = ps.title;
                            overAnchor = true;
                        }
                    }
                }
                // A run wider than the whole line counts as fitting, since no later line could
                // hold it either. With a line of 100, a run of 30 that brings the width to 120
                // moves on, while one of 130 stays and overflows.
                bool fit = W > lm.w || W <= runW;
                // The line may only break after a blank. In "foo<B>bar</B>" the second run
                // continues a word, so it stays with the first even when it is too wide.
                if (!fit && !lineRuns.isEmpty() && !lineRuns.endsWith(u' ')) fit = true;
                if (!fit && In.WordWrap) {
                    // The run's width is given back and pos is not moved, so the next line starts
                    // with this run.
                    if (measuring) lm.w -= runW;
                    lineEnd = true;
                } else {
                    // Without wrapping, the first run that passes the edge is kept, so that
                    // drawing can end it in an ellipsis, and the rest of the text is dropped.
                    const bool dropRest = !fit && measuring && !lineRuns.isEmpty();
                    // Only a run that stays on the line counts for the plain text; one carried to
                    // the next line is collected there.
                    Out.StripVal += run;
                    // The undecoded text is recorded, so the second pass decodes the same entities
                    // and measures the same widths.
                    if (lineText) *lineText += raw;
                    lineRuns += run;
                    pos = runEnd;
                    if (measuring) x = lr.Left + lm.w;
                    // Remembers the width of a blank at the end of the line, to be taken off when
                    // nothing follows it.
                    trailing = (run.endsWith(u' ') && !hadEntity) ? blankWidth() : 0;
                    if (dropRest) {
                        pos = s.size();
                        break;
                    }
                }
            }
        }
        if (lineEnd) break;
        if (pos < s.size() && s[pos] == u'<') {
            // A "<" with at most one character after it cannot be a whole tag, so the text ends
            // here.
            if (s.size() - pos <= 2) {
                pos = s.size();
                break;
            }
            const qsizetype tagEnd = s.indexOf(u'>', pos);
            // Four characters are the shortest closing tag, such as "</B>".
            const bool closing = s[pos + 1] == u'/' && s.size() - pos >= 4;
            // A tag without ">" runs to the end of the text, which then ends with it.
            if (!handleTag(s, pos, tagEnd < 0 ? s.size() - 1 : tagEnd, closing, lr, measuring)) return false;
            // With noFit the position stays on the tag and it is not recorded, so the next line
            // handles it and the second pass of this line doesn't.
            if (!noFit) {
                if (tagEnd < 0) {
                    pos = s.size();
                } else {
                    if (lineText) *lineText += QStringView(s).mid(pos, tagEnd - pos + 1);
                    pos = tagEnd + 1;
                }
            }
        }
    }
    // Taken off so that a blank at the end doesn't shift right-aligned or centred text.
    lm.w -= trailing;
    Out.XSize = std::max(Out.XSize, lm.w);
    // The focused link goes on to the next line. The part on this line gets its own frame, one
    // pixel larger on each side, and the rectangle is set up for the rest.
    if (drawing && ps.inAnchor && ps.anchorCount - 1 == In.FocusLink) {
        focusRect.Right = x;
        focusRect.Bottom = runBottom;
        TRect fr{focusRect.Left - 1, focusRect.Top - 1, focusRect.Right + 1, focusRect.Bottom + 1};
        C.DrawFocusRect(fr);
        focusRect.Left = lr.Left + 1;
        focusRect.Top = runBottom;
    }
    return true;
}

// Tags are told apart by their first letter and, where several share it, by what follows. Unknown
// ones change nothing. The colours and flags that only drawing uses are touched only in the
// drawing pass, since measuring runs ahead of it.
bool TRenderer::handleTag(const QString& s, qsizetype pos, qsizetype tagEnd, bool closing, const TRect& lr,
                          bool measuring) {
    const bool drawing = !measuring;
    const qsizetype li = pos + (closing ? 2 : 1);
    if (li >= s.size()) return true;
    const QChar letter = upperAscii(s[li]);
    const QChar next = li + 1 < s.size() ? s[li + 1] : QChar();
    const QChar nextUp = upperAscii(next);
    const QString raw = s.mid(pos, tagEnd - pos + 1);
    auto& f = C.Font();
    auto setStyle = [&](TFontStyle st, bool on) {
        TFontStyles ss = f.Style();
        if (on)
            ss.include(st);
        else
            ss.exclude(st);
        f.SetStyle(ss);
    };
    if (closing) {
        switch (letter.unicode()) {
        case u'A':
            // Must be the same condition as in the opening tag, or the slots would be read without
            // having been filled. HoverLink counts links from 1, so it is compared with
            // anchorCount directly.
            if (drawing && (!In.UnderlineHoveredOnly || ps.anchorCount == In.HoverLink)) {
                setStyle(fsUnderline, false);
                if (In.HoverColor != clNone) setBack(hoverBackSlot);
                if (In.HoverFontColor != clNone) f.SetColor(hoverTextSlot);
            }
            if (!In.Selected) f.SetColor(baseFont.Color());
            ps.inAnchor = false;
            if (overAnchor && hitting) {
                // A link opened on this line starts at the place noted by its opening tag. One
                // that began on an earlier line is taken from the left edge of this one.
                TRect hr{anchorStart.x(), anchorStart.y(), lr.Left + lm.w, lr.Bottom};
                if (anchorStart.y() != lr.Top) {
                    hr.Left = lr.Left;
                    hr.Top = lr.Top;
                }
                Out.HoverRect = hr;
                Out.MouseLink = ps.anchorCount;
                overAnchor = false;
            }
            // The link closes here, so its frame gets its right edge, and its height comes from
            // the current font.
            if (ps.anchorCount - 1 == In.FocusLink) {
                focusRect.Right = x;
                focusRect.Bottom = runBottom - lm.p;
                focusRect.Top = focusRect.Bottom - ghHeight();
                if (drawing) {
                    TRect fr{focusRect.Left - 1, focusRect.Top - 1, focusRect.Right + 1, focusRect.Bottom + 1};
                    C.DrawFocusRect(fr);
                }
            }
            break;
        case u'B':
            // Only an exact "</B>" ends bold. Other closing tags with this letter put back the
            // text colour, which the blink tag may have changed.
            if (next == u'>')
                setStyle(fsBold, false);
            else
                f.SetColor(baseFont.Color());
            break;
        case u'E':
            // This flag is not part of the state Run restores. If measuring cleared it, the text
            // before this tag would lose its wavy line when drawn.
            if (drawing) errLine = false;
            break;
        case u'F':
            f.SetName(baseFont.Name());
            // A printing caller gives the base font in device pixels, which points would round.
            if (In.Print)
                f.SetHeight(baseFont.Height());
            else
                f.SetSize(baseFont.Size());
            if (drawing && !In.Selected) {
                f.SetColor(baseFont.Color());
                setBack(fontBackSlot);
            }
            break;
        case u'H':
            if (drawing) {
                f.SetColor(hiTextSlot);
                setBack(hiBackSlot);
            }
            break;
        case u'I': setStyle(fsItalic, false); break;
        case u'L': lineEnd = true; break;
        case u'P':
            lineEnd = true;
            if (drawing) setBack(paraBackSlot);
            paraBack = false;
            break;
        case u'R':
            if (rotatedKept) {
                RestoreRotatedFont(C, *rotatedKept);
                rotatedKept.reset();
            }
            break;
        case u'S':
            // Either closing tag ends both subscript and superscript.
            if (nextUp == u'U')
                ps.sub = ps.sup = false;
            else if (nextUp == u'H')
                ps.shadow = false;
            else
                setStyle(fsStrikeOut, false);
            break;
        case u'U':
            // "</U>" ends underlining. Other forms step back one list level, or end underlining
            // when no list is open.
            if (next == u'>')
                setStyle(fsUnderline, false);
            else if (ps.listLevel > 0)
                --ps.listLevel;
            else
                setStyle(fsUnderline, false);
            break;
        case u'Z': ps.hidden = false; break;
        default: break;
        }
        return true;
    }
    const QString up = asciiUpper(raw);
    switch (letter.unicode()) {
    case u'A': {
        // Done before the count goes up, because FocusLink counts from 0: the third link finds
        // anchorCount at 2. The rectangle starts empty at the link's left edge.
        if (drawing && ps.anchorCount == In.FocusLink) focusRect = TRect{x, lr.Top, x, lr.Top};
        ++ps.anchorCount;
        Out.HyperLinks = ps.anchorCount;
        const int n = ps.anchorCount;
        if (drawing && (!In.UnderlineHoveredOnly || n == In.HoverLink)) {
            setStyle(fsUnderline, true);
            if (In.HoverColor != clNone) {
                hoverBackSlot = back;
                setBack(In.HoverColor);
            }
            if (In.HoverFontColor != clNone) {
                hoverTextSlot = f.Color();
                f.SetColor(In.HoverFontColor);
            }
        }
        // The link colour is left out for selected text, whose colour must stay, and for the
        // hovered link when the hover colour has just been set.
        if (!In.Selected && !(n == In.HoverLink && In.UnderlineHoveredOnly && In.HoverFontColor != clNone))
            f.SetColor(In.URLColor);
        // HREF and TITLE keep their letter case: found in the upper-cased tag, read from the tag.
        if (const qsizetype at = up.indexOf(QLatin1StringView("HREF")); at >= 0) {
            ps.href = quotedAfter(raw, at + 3);
            // A tag without HREF is still counted as a link but doesn't react to the pointer.
            ps.inAnchor = true;
        }
        if (const qsizetype at = up.indexOf(QLatin1StringView("TITLE")); at >= 0) ps.title = quotedAfter(raw, at + 4);
        anchorStart = QPoint(lr.Left + lm.w, lr.Top);
        break;
    }
    case u'B':
        if (next == u'>') {
            setStyle(fsBold, true);
        } else if (nextUp == u'R') {
            lineEnd = true;
            Out.StripVal += u'\r';
        } else if (nextUp == u'L') {
            // In the dark phase the text takes the colour behind it, so it disappears yet keeps
            // its width and nothing moves. A clear brush on entry counts as white.
            if (!In.Blink) f.SetColor(entryBack == clNone ? clWhite : entryBack);
        } else if (nextUp == u'O' && drawing) {
            const QString bg = attrValueIn(raw, up, QLatin1StringView("BACKGROUND"));
            if (!bg.isEmpty()) {
                THTMLPicture* pic = nullptr;
                if (!findPicture(bg, pic)) return false;
                if (pic && !pic->Empty() && pic->Width() > 0 && pic->Height() > 0) tileBackground(*pic);
            }
            if (up.contains(QLatin1StringView("BGCOLOR"))) {
                const QString v = attrValue(up, QLatin1StringView("BGCOLOR"));
                if (v.contains(QLatin1StringView("CL"))) setBack(HTMLColorByName(v.toLower()));
                if (v.contains(u'#')) setBack(HTMLHexToColor(v.mid(v.indexOf(u'#'))));
                // Makes the new background the one that a closing font tag returns to.
                fontBackSlot = back;
                fillBand(In.Rect, back);
            }
        }
        break;
    case u'C': handleControl(raw, lr, measuring); break;
    case u'E':
        if (drawing) errLine = true;
        break;
    case u'F': {
        if (up.contains(QLatin1StringView("FACE"))) f.SetName(attrValue(up, QLatin1StringView("FACE")));
        // The leading blank keeps BGCOLOR, which also contains COLOR, from matching.
        if (!In.Selected && up.contains(QLatin1StringView(" COLOR"))) {
            const QString v = attrValue(up, QLatin1StringView(" COLOR"));
            if (!v.isEmpty()) f.SetColor(colorOfValue(v));
        }
        if (drawing && !In.Selected && up.contains(QLatin1StringView("BGCOLOR"))) {
            // Saved even when the value turns out empty, so the closing tag has the right colour
            // to put back.
            fontBackSlot = back;
            const QString v = attrValue(up, QLatin1StringView("BGCOLOR"));
            if (!v.isEmpty()) setBack(colorOfValue(v));
        }
        const qsizetype sz = up.indexOf(QLatin1StringView("SIZE"));
        if (sz >= 0) {
            const qsizetype eq = up.indexOf(u'=', sz);
            if (eq >= 0) {
                static constexpr std::array<int, 6> sizes{0, 8, 10, 12, 14, 16};
                // 1 to 5 are steps that stand for 8, 10, 12, 14 and 16 points; other numbers are
                // points themselves. "3" gives 12 points, "9" gives 9, and 0 is raised to 1.
                const int v = IntOfText(quotedAfter(up, eq));
                const int points = std::clamp(v >= 1 && v <= 5 ? sizes[v] : v, 1, kMaxPoints);
                // Fonts count 96 pixels an inch on every device: a printer's finer pixels take the
                // size times the printing scale, so the points keep their size on paper.
                if (In.Print && In.ResFactor > 0 && std::isfinite(In.ResFactor))
                    f.SetHeight(-std::max(1, int(std::lround(points * double(plat::ScreenPixelsPerInch) / 72.0 *
                                                             std::min(In.ResFactor, 32.0)))));
                else
                    f.SetSize(points);
            }
        }
        break;
    }
    case u'H':
        if (nextUp == u'I') {
            if (drawing) {
                hiTextSlot = f.Color();
                hiBackSlot = back;
                setBack(gHighlightBack);
                f.SetColor(gHighlightText);
            }
        } else if (nextUp == u'R') {
            lineEnd = true;
            if (drawing) {
                const TColor pen = C.Pen().Color();
                C.Pen().SetColor(clBlack);
                C.Pen().SetWidth(1);
                // The rule is drawn one pixel below the last run of text on the line, or below the
                // line's bottom when no run was drawn.
                C.MoveTo(lr.Left, runBottom + 1);
                C.LineTo(lr.Right, runBottom + 1);
                C.Pen().SetColor(pen);
            }
        }
        break;
    case u'I':
        if (next == u'>') {
            setStyle(fsItalic, true);
        } else if (nextUp == u'N') {
            const qsizetype xi = raw.indexOf(u'x', 0, Qt::CaseInsensitive);
            const QString v = xi >= 0 ? quotedAfter(raw, xi) : QString();
            if (isWholeNumber(v)) {
                const int n = clampPixels(v.trimmed().toInt());
                // The tag only moves forward: text already past the column stays where it is. The
                // column is counted from the rectangle's left edge.
                if (n > lm.w) {
                    lm.w = n;
                    x = In.Rect.Left + n;
                }
            }
        } else if (nextUp == u'M') {
            if (!handleImage(raw, up, lr, measuring)) return false;
        }
        break;
    case u'L':
        // A second item on the same line first ends it. Its tag is left unread and opens the next
        // line.
        if (liMet) {
            noFit = true;
            break;
        }
        liMet = true;
        // Width and position both grow by 12 pixels a level, but the position does so in two steps
        // with the bullet drawn between them. At level 2 the bullet stands at 12 and the text at
        // 24.
        lm.w = clampPixels(lm.w + 12 * ps.listLevel);
        x = clampPixels(x + 12 * (ps.listLevel - 1));
        if (drawing) {
            const QString name = f.Name();
            f.SetName(QStringLiteral("Symbol"));
            const TBrush b = C.Brush();
            C.Brush().SetStyle(bsClear);
            // Odd levels show the dot and even ones the letter "o", both in the Symbol font, whose
            // name is replaced by the previous one right after.
            C.TextOut(x, lr.Top, ps.listLevel % 2 == 1 ? QString(QChar(0x00B7)) : QStringLiteral("o"));
            C.Brush() = b;
            f.SetName(name);
        }
        x = clampPixels(x + 12);
        break;
    case u'P': {
        const QString al = attrValue(up, QLatin1StringView("ALIGN"));
        // The measuring pass sets this before Run places the line, so it already applies to the
        // line that holds the tag. The same goes for the indent.
        if (up.contains(QLatin1StringView("ALIGN"))) {
            if (al.contains(QLatin1StringView("RIGHT"))) align = 1;
            if (al.contains(QLatin1StringView("LEFT"))) align = 0;
            if (al.contains(QLatin1StringView("CENTER"))) align = 2;
        }
        if (up.contains(QLatin1StringView("INDENT")))
            indent = clampPixels(IntOfText(attrValue(up, QLatin1StringView("INDENT"))));
        if (up.contains(QLatin1StringView("BGCOLOR"))) {
            const QString v = attrValue(up, QLatin1StringView("BGCOLOR"));
            // An empty value means no background, so nothing is filled.
            const TColor c = v.isEmpty() ? clNone : colorOfValue(v);
            if (drawing) {
                paraBack = true;
                paraBackSlot = back;
                setBack(c);
                C.Pen().SetColor(c == clNone ? C.Pen().Color() : c);
                fillBand(TRect{In.Rect.Left, lr.Top, In.Rect.Right, lr.Bottom}, c);
            }
        }
        break;
    }
    case u'R': {
        const qsizetype ai = raw.indexOf(u'a', 0, Qt::CaseInsensitive);
        if (ai >= 0) {
            const int angle = IntOfText(quotedAfter(raw, ai));
            // An open rotation is undone first, so that the font kept for the closing tag is an
            // upright one.
            if (rotatedKept) RestoreRotatedFont(C, *rotatedKept);
            rotatedKept = SelectRotatedFont(C, angle);
        }
        break;
    }
    case u'S':
        if (next == u'>')
            setStyle(fsStrikeOut, true);
        else if (nextUp == u'H')
            ps.shadow = true;
        else if (up.startsWith(QLatin1StringView("<SUB>")))
            ps.sub = true;
        else if (up.startsWith(QLatin1StringView("<SUP>")))
            ps.sup = true;
        break;
    case u'U':
        if (next == u'>') {
            setStyle(fsUnderline, true);
        } else {
            // Limited to 2730 levels, so the indent of 12 pixels a level stays at 32760 or less.
            ps.listLevel = std::min(ps.listLevel + 1, kMaxPixels / 12);
            lineEnd = true;
        }
        break;
    case u'Z': ps.hidden = true; break;
    default: break;
    }
    return true;
}

// Takes one of three kinds of source: an index into the image list, a shell icon, or a picture
// from the container or the cache. Each finds the size the picture takes and, in the drawing pass,
// paints it; the code after them handles the hit test, the fit and the alignment for all three.
// tag is the upper-cased form of raw.
bool TRenderer::handleImage(const QString& raw, const QString& tag, const TRect& lr, bool measuring) {
    const bool drawing = !measuring;
    ++ps.imgCount;
    // The source keeps its letter case (a file's path); its kind is told in upper case.
    QString src = attrValueIn(raw, tag, QLatin1StringView("SRC"));
    if (tag.contains(QLatin1StringView("ALT")) && ps.imgCount == hoveredImage)
        src = attrValueIn(raw, tag, QLatin1StringView("ALT"));
    const QString srcUp = asciiUpper(src);
    // Zero stands for an attribute that is not given, and negative values are treated the same
    // way.
    const int wAttr = std::clamp(IntOfText(attrValue(tag, QLatin1StringView("WIDTH"))), 0, kMaxPixels);
    const int hAttr = std::clamp(IntOfText(attrValue(tag, QLatin1StringView("HEIGHT"))), 0, kMaxPixels);
    int bw = 0, bh = 0;
    const int top = lr.Top;
    if (const qsizetype at = srcUp.indexOf(QLatin1StringView("IDX:")); at >= 0) {
        // Only an index inside the list names a picture.
        const QString rest = src.mid(4);
        const int idx = IntOfText(rest);
        if (In.Images && idx >= 0 && idx < In.Images->Count()) {
            bw = scaleByRes(In.Images->Width(), dpiX);
            bh = scaleByRes(In.Images->Height(), dpiY);
            // The list itself draws on screen. On paper the image is scaled by the printing
            // factor: 16 pixels at 6.25 become 100.
            if (drawing && !In.Print) {
                In.Images->Draw(C, x, top, idx);
            } else if (drawing) {
                const QImage img = In.Images->Image(idx);
                const int sw = static_cast<int>(std::lround(In.Images->Width() * In.ResFactor));
                const int sh = static_cast<int>(std::lround(In.Images->Height() * In.ResFactor));
                if (QPainter* p = C.Painter(); p && !img.isNull())
                    p->drawImage(QRect(x, top, std::clamp(sw, 0, kMaxPixels), std::clamp(sh, 0, kMaxPixels)), img);
            }
        }
    } else if (srcUp.contains(QLatin1StringView("SSYS:")) || srcUp.contains(QLatin1StringView("LSYS:"))) {
        const bool large = srcUp.contains(QLatin1StringView("LSYS:"));
        QSize size;
        // Outside the drawing pass this only reports the size, which layout needs in both passes.
        DrawShellIcon(C, x, top, src.mid(5), large, drawing, In.Print, In.ResFactor, size);
        bw = scaleByRes(size.width(), dpiX);
        bh = scaleByRes(size.height(), dpiY);
    } else {
        THTMLPicture* pic = nullptr;
        if (!findPicture(src, pic)) return false;
        if (pic && !pic->Empty()) {
            const int pw = pic->Width(), ph = pic->Height();
            int dw = pw, dh = ph;
            const bool sized = wAttr > 0 || hAttr > 0;
            // A picture without a size takes no room, whatever WIDTH or HEIGHT say.
            if (pw > 0 && ph > 0) {
                if (wAttr > 0 && hAttr > 0) {
                    dw = wAttr;
                    dh = hAttr;
                } else if (wAttr > 0) {
                    dw = wAttr;
                    // With only one side given, the other follows the picture's proportions: a
                    // picture of 200 by 100 with WIDTH 50 becomes 25 high.
                    dh = static_cast<int>(std::lround(double(ph) * wAttr / pw));
                } else if (hAttr > 0) {
                    dw = static_cast<int>(std::lround(double(pw) * hAttr / ph));
                    dh = hAttr;
                }
                dw = std::clamp(dw, 0, kMaxPixels);
                dh = std::clamp(dh, 0, kMaxPixels);
                if (drawing) {
                    if (sized) {
                        // Only for this drawing: the picture is shared by every cell that shows it.
                        const bool keptStretch = pic->Stretch();
                        pic->SetStretch(true);
                        pic->Draw(C, TRect{x, top, x + dw, top + dh});
                        pic->SetStretch(keptStretch);
                    } else {
                        if (pic->FrameCount() > 1) {
                            const TColor pen = C.Pen().Color();
                            const TBrush brush = C.Brush();
                            // The area of the largest frame is cleared first, so a smaller frame
                            // doesn't leave parts of an earlier one beside it.
                            if (entryBack != clNone) {
                                C.Pen().SetColor(entryBack);
                                C.Brush().SetColor(entryBack);
                                C.FillRect(TRect{x, top, x + pic->MaxWidth(), top + pic->MaxHeight()});
                            }
                            C.Pen().SetColor(pen);
                            C.Brush() = brush;
                        }
                        // The decoded frame already stands at its place on the picture's screen.
                        pic->Draw(C, TRect{x, top, x + pw, top + ph});
                    }
                }
                // Without given sizes the largest frame counts, so the text around an animation
                // doesn't move from frame to frame.
                bw = scaleByRes(sized ? dw : pic->MaxWidth(), dpiX);
                bh = scaleByRes(sized ? dh : pic->MaxHeight(), dpiY);
            }
        }
    }
    const int xr = In.X - lr.Left;
    // Only pictures inside a link react. The test runs before the width is added, while lm.w is
    // still the picture's left edge.
    if (hitting && lm.w < xr && xr < lm.w + bw && top < In.Y && In.Y < top + bh && ps.inAnchor) {
        objHit = true;
        Out.AnchorVal = ps.href;
        Out.AnchorTitle = ps.title;
        hoveredImage = ps.imgCount;
    }
    const int W = fitW;
    // The picture moves to the next line only if it would fit there. On a line of 100 with 80
    // used, one of 40 moves on, while one of 120 stays, since no line could hold it.
    if (W < lm.w + bw && bw < W) {
        noFit = true;
        --ps.imgCount;  // the tag is met again on the next line
    } else {
        lm.w = clampPixels(lm.w + bw);
        x = clampPixels(x + bw);
        lm.h = std::max(lm.h, bh);
        if (bw > 0) trailing = 0;  // a blank before the picture no longer ends the line
    }
    if (tag.contains(QLatin1StringView("ALIGN"))) {
        const int g = ghHeight();
        // Beside a picture 48 high, text 16 high is lifted 32 pixels for TOP and 16 for MIDDLE.
        // Without either it stands at the bottom.
        if (tag.contains(QLatin1StringView("\"TOP")))
            lm.p = lm.h - g;
        else if (tag.contains(QLatin1StringView("\"MIDDLE")))
            lm.p = std::max(0, (lm.h - g) / 2);
    }
    return true;
}

// Draws a form control as a picture of itself and records the one under the point or with the
// wanted id. No real input field is made here.
void TRenderer::handleControl(const QString& tag, const TRect& lr, bool measuring) {
    const bool drawing = !measuring;
    QString type, id, value, width, height, prop, maxLen;
    ParseControlTag(tag.mid(8), type, id, value, width, height, prop, maxLen);
    const int B = lr.Bottom;
    int H = 25;
    if (!height.isEmpty() && isWholeNumber(height)) H = std::clamp(height.trimmed().toInt(), 0, kMaxPixels);
    // Without a width the control takes no room and isn't drawn. A width that is no whole number
    // counts as 0 and isn't drawn either, though the line still gets the control's height.
    if (width.isEmpty()) return;
    int bw = 0, bh = 0;
    const bool wholeWidth = isWholeNumber(width);
    const int WIDTH = wholeWidth ? std::clamp(width.trimmed().toInt(), 0, kMaxPixels) : 0;
    if (wholeWidth) {
        bw = WIDTH;
        bh = ghHeight() + 10;
    }
    const bool checkLike = type == QLatin1StringView("CHECK") || type == QLatin1StringView("RADIO");
    // The control's own height raises the line; text before it on the line may be higher still.
    const int h = H > 25 ? H - 2 : (checkLike ? 16 : 23);
    lm.h = std::max(lm.h, h);
    // The pointer is over the control. This only picks the look of buttons and combo boxes; the
    // hit that is reported is tested further down.
    const bool hot = x - 2 < In.X && In.X < x + bw - 2 && B - bh - 2 < In.Y && In.Y < B - 2;
    if (drawing && wholeWidth) {
        const TColor border = themed ? 0xB99D7F : 0x808080;
        const TColor pen = C.Pen().Color();
        const TBrush brush = C.Brush();
        const TColor fontColor = C.Font().Color();
        auto box = [&] {
            C.Pen().SetColor(border);
            C.Brush().SetColor(clWhite);
            C.Rectangle(x, B - h + 4, x + WIDTH, B + 2);
            C.Brush().SetStyle(bsClear);
        };
        // No prefix handling here, so an "&" in a control's value is shown as written.
        auto textIn = [&](const QString& t, TRect r, unsigned flags) {
            C.Brush().SetStyle(bsClear);
            C.DrawText(t, r, flags | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        };
        if (type == QLatin1StringView("CHECK") || type == QLatin1StringView("RADIO")) {
            const bool radio = type == QLatin1StringView("RADIO");
            const bool on = value.toUpper() == QLatin1StringView("TRUE");
            TRect r = radio ? TRect{x + 2, B - 14, x + 14, B} : TRect{x + 2, B - 15, x + 15, B};
            bool done = false;
            if (themed) {
                const TThemeData td = OpenThemeData(In.WindowHandle, u"button");
                done = DrawThemeBackground(td, C, radio ? BP_RADIOBUTTON : BP_CHECKBOX,
                                           on ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL, r);
            }
            // The plain frame is the fallback when no theme is active or the theme could not draw
            // the part.
            if (!done)
                DrawFrameControl(C, r, DFC_BUTTON,
                                 (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | DFCS_FLAT | (on ? DFCS_CHECKED : 0));
        } else if (type == QLatin1StringView("BUTTON")) {
            TRect r{x + 2, B - H, x + WIDTH - 2, B};
            // The face is painted where it can be seen: a style paints (and may cache) the whole
            // rectangle it is given, and a cell may ask for one of 32767 x 32767.
            const TRect face = TRect::fromQRect(onSurface(r, kFaceMargin));
            // A face wholly off the surface counts as drawn, so neither way of painting is tried.
            bool done = face.IsEmpty();
            if (themed && !done) {
                const TThemeData td = OpenThemeData(In.WindowHandle, u"button");
                done = DrawThemeBackground(td, C, BP_PUSHBUTTON,
                                           (hot && In.MouseDown) ? PBS_PRESSED : (hot ? PBS_HOT : PBS_NORMAL), face);
            }
            if (!done) {
                TRect fr = face;
                DrawFrameControl(C, fr, DFC_BUTTON, DFCS_BUTTONPUSH | ((hot && In.MouseDown) ? DFCS_PUSHED : 0));
            }
            // Placed by the full rectangle and not by the visible face, so the caption stays
            // centred in the button when part of it is cut off.
            TRect tr{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
            textIn(value, tr, DT_CENTER);
        } else if (type == QLatin1StringView("COMBO")) {
            box();
            // 18 pixels on the right are kept for the drop-down button, which is drawn after the
            // text.
            textIn(value, TRect{x + 4, B - h + 4, x + WIDTH - 18, B}, 0);
            TRect br = TRect::fromQRect(onSurface({x + WIDTH - 18, B - h + 5, x + WIDTH - 1, B + 1}, kFaceMargin));
            bool done = br.IsEmpty();
            if (themed && !done) {
                const TThemeData td = OpenThemeData(In.WindowHandle, u"combobox");
                done = DrawThemeBackground(td, C, CP_DROPDOWNBUTTON, hot ? CBXS_HOT : CBXS_NORMAL, br);
            }
            if (!done) DrawFrameControl(C, br, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
        } else {
            // Other types are shown as a plain edit box, with the value masked for a password.
            box();
            textIn(type == QLatin1StringView("PASSWORD") ? MaskText(value) : value,
                   TRect{x + 2, B - h + 4, x + WIDTH, B}, 0);
        }
        C.Pen().SetColor(pen);
        C.Brush() = brush;
        C.Font().SetColor(fontColor);
    }
    if (wholeWidth) {
        // The room taken in the layout is set apart from the painted size: 25 high for buttons and
        // combo boxes, 16 by 16 for check boxes and radio buttons.
        if (type == QLatin1StringView("BUTTON") || type == QLatin1StringView("COMBO")) bh = 25;
        if (checkLike) bw = bh = 16;
    }
    const int xr = In.X - lr.Left;
    if (hitting && ((lm.w < xr && xr < lm.w + bw && lr.Top < In.Y && In.Y < lr.Top + bh) ||
                    (In.HitTestOnly && !id.isEmpty() && id == Out.ControlID))) {
        objHit = true;
        Out.AnchorVal = QStringLiteral("ctrl");
        hoveredImage = ps.imgCount;
        // Built before the width is added below, so lm.w still marks the control's left edge.
        Out.ControlRect = TRect{lr.Left + lm.w, lr.Top, lr.Left + lm.w + bw, lr.Top + bh};
        Out.ControlValue = value;
        Out.ControlID = id;
        Out.ControlType = type;
    }
    const int W = fitW;
    // Same rule as for pictures: move on only when a fresh line could hold it. The tag is then
    // handled again on that line.
    if (W < lm.w + bw && bw < W) {
        noFit = true;
    } else {
        lm.w = clampPixels(lm.w + bw);
        x = clampPixels(x + bw);
        lm.h = std::max(lm.h, bh);
        if (bw > 0) trailing = 0;  // a blank before the control no longer ends the line
    }
}

}  // namespace

// Keeps the metrics of up to eight fonts, newest first. A hit doesn't move its entry, so the one
// dropped is the oldest added, not the least used. The callers use the returned reference at once,
// before another font can push its entry out.
const QFontMetrics& TFontTextMetrics::metrics(const TFont& Font) {
    const QFont f = Font.ToQFont();
    for (auto& entry : cache_)
        if (entry.first == f) return entry.second;
    if (cache_.size() >= 8) cache_.pop_back();
    cache_.insert(cache_.begin(), {f, QFontMetrics(f)});
    return cache_.front().second;
}

int TFontTextMetrics::TextWidth(const TFont& Font, QStringView Text) {
    return metrics(Font).horizontalAdvance(Text.toString());
}

int TFontTextMetrics::TextHeight(const TFont& Font) { return metrics(Font).height(); }

// Renders one text and returns whether the point was hit. Without metrics of its own a call uses
// the shared ones, which measure with real fonts.
bool RenderHTML(TCanvas& Canvas, const THTMLRenderIn& In, THTMLRenderOut& Out, IHTMLTextMetrics* Metrics) {
    // Kept from call to call (the renderer runs on the user-interface thread only): cell after
    // cell uses the same few fonts. Never destroyed, so no font outlives the application's fonts.
    static TFontTextMetrics* const real = new TFontTextMetrics;
    TRenderer r(Canvas, In, Out, Metrics ? *Metrics : *real);
    return r.Run();
}

void SetHTMLHighlightColors(TColor Background, TColor Text) {
    gHighlightBack = Background;
    gHighlightText = Text;
}
TColor HTMLHighlightBackground() { return gHighlightBack; }
TColor HTMLHighlightText() { return gHighlightText; }

// Letter case doesn't matter. The fixed colours hold red in the low byte, so clred is 0x0000FF and
// clblue 0xFF0000.
TColor HTMLColorByName(const QString& Name) {
    struct Named {
        const char* name;
        TColor value;
    };
    static const Named fixed[] = {
        {"clred", 0x0000FF},    {"clblack", 0x000000},   {"clblue", 0xFF0000},   {"clgreen", 0x008000},
        {"claqua", 0xFFFF00},   {"clyellow", 0x00FFFF},  {"clfuchsia", 0xFF00FF}, {"clwhite", 0xFFFFFF},
        {"cllime", 0x00FF00},   {"clsilver", 0xC0C0C0},  {"clgray", 0x808080},   {"clolive", 0x008080},
        {"clnavy", 0x800000},   {"clpurple", 0x800080},  {"clteal", 0x808000},   {"clmaroon", 0x000080},
    };
    // The position in this list is part of the colour value, so the order must stay. "clwindow" at
    // index 4 becomes 0xFF000005.
    static const char* const system[] = {
        "clbackground",   "clactivecaption",   "clinactivecaption", "clmenu",      "clwindow",
        "clwindowframe",  "clmenutext",        "clwindowtext",      "clcaptiontext", "clactiveborder",
        "clinactiveborder", "clappworkspace",  "clhighlight",       "clhighlighttext", "clbtnface",
        "clbtnshadow",    "clgraytext",        "clbtntext",         "clinactivecaptiontext", "clbtnhighlight",
        "cl3ddkshadow",   "cl3dlight",         "clinfotext",        "clinfobk",
    };
    const QString n = Name.toLower();
    for (const auto& c : fixed)
        if (n == QLatin1StringView(c.name)) return c.value;
    for (size_t i = 0; i < std::size(system); ++i)
        if (n == QLatin1StringView(system[i])) return 0xFF000001u + static_cast<TColor>(i);
    // An unknown name cannot be told from clblack, which is 0 too.
    return 0;
}

int HexPairValue(QStringView Text) {
    if (Text.size() < 2) return 0;
    // Only digits and upper-case A to F count; anything else is worth 0. "1F" gives 1 * 16 + 15 =
    // 31.
    auto digit = [](QChar c) {
        if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
        if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
        return 0;
    };
    return digit(Text[0]) * 16 + digit(Text[1]);
}

TColor HTMLHexToColor(const QString& Text) {
    const QStringView v(Text);
    // The start is checked first, so a text that is too short gives 0 for the missing parts.
    auto pair = [&](qsizetype at) { return at < v.size() ? HexPairValue(v.mid(at)) : 0; };
    // The first character is skipped whatever it is. "#FF8000" gives 255, 128 and 0, and "#FF"
    // gives pure red.
    return RGB(pair(1), pair(3), pair(5));
}

// Path is a number for one of the standard icons below, or a file path. Size tells the caller how
// much room to reserve and is filled in even when nothing is drawn.
void DrawShellIcon(TCanvas& Canvas, int X, int Y, const QString& Path, bool Large, bool Draw, bool Print,
                   double ResFactor, QSize& Size) {
    const int px = Large ? 32 : 16;
    Size = QSize(0, 0);
    static const QAbstractFileIconProvider::IconType standard[] = {
        QAbstractFileIconProvider::Computer, QAbstractFileIconProvider::Desktop, QAbstractFileIconProvider::Trashcan,
        QAbstractFileIconProvider::Network,  QAbstractFileIconProvider::Drive,   QAbstractFileIconProvider::Folder,
        QAbstractFileIconProvider::File,
    };
    // The widget provider asks the application's style; without a widget application the
    // platform's provider alone serves.
    QFileIconProvider widgetProvider;
    QAbstractFileIconProvider plainProvider;
    QAbstractFileIconProvider& provider =
        qobject_cast<QApplication*>(QCoreApplication::instance()) ? widgetProvider : plainProvider;
    QIcon icon;
    bool isNumber = false;
    // An empty path means number 0, the computer icon.
    const int index = Path.isEmpty() ? 0 : Path.trimmed().toInt(&isNumber);
    if (Path.isEmpty() || isNumber) {
        // A number outside the list leaves the size at 0 by 0, so the picture takes no room.
        if (index < 0 || index >= int(std::size(standard))) return;
        icon = provider.icon(standard[index]);
    } else {
        const QFileInfo info(Path);
        if (info.exists()) {
            icon = provider.icon(info);
        } else {
            provider.setOptions(QAbstractFileIconProvider::DontUseCustomDirectoryIcons);
            // The file doesn't exist, so only its name is used, placed in the temporary folder, to
            // let the provider choose an icon by its kind. If that gives nothing, the plain file
            // icon serves.
            icon = provider.icon(QFileInfo(QDir::tempPath() + u'/' + info.fileName()));
            if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
        }
    }
    Size = QSize(px, px);
    if (!Draw || icon.isNull()) return;
    const QPixmap pm = icon.pixmap(px, px);
    QPainter* p = Canvas.Painter();
    if (!p) return;
    if (!Print) {
        p->drawPixmap(QRect(X, Y, px, px), pm);
    } else {
        // On paper the icon is enlarged by the printing factor: 32 pixels at 6.25 become 200.
        const int s = std::clamp(static_cast<int>(std::lround(px * ResFactor)), 0, kMaxPixels);
        p->drawImage(QRect(X, Y, s, s), pm.toImage());
    }
}

TFont SelectRotatedFont(TCanvas& Canvas, int Angle) {
    TFont kept = Canvas.Font();
    // The orientation is set in tenths of a degree, after full turns are removed: 450 becomes 90
    // and then 900. The copy taken before is what the caller needs to undo it.
    Canvas.Font().SetOrientation((Angle % 360) * 10);
    return kept;
}

// Only the orientation goes back, so a font name, size or colour changed inside the rotated text
// stays in force.
void RestoreRotatedFont(TCanvas& Canvas, const TFont& Kept) { Canvas.Font().SetOrientation(Kept.Orientation()); }
