// Printing, print preview and drawing a page on a canvas. One pass lays the chosen cells out into
// column bands and pages (TPrintLayout, in 0.1 mm with y negative below the page top) and, in the
// drawing passes, draws each page in range as it is laid out. Counting and drawing run the same
// rules; only the drawing passes touch the canvas.
#include <QFontMetricsF>
#include "platform/CallOut.h"
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/DateTimeUtil.h"
#include "controls/ExHTMLRender.h"
#include "controls/ExUtil.h"
#include "controls/ExUtilDraw.h"
#include "controls/RtfTextDocument.h"
#include "grid/ExGrid.h"
#include "grid/ExGridPaint.h"
#include "grid/ExGridPrintLayout.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "platform/FormatSettings.h"

using plat::TRect;
using plat::TColor;

namespace {

constexpr int kAllPages = std::numeric_limits<int32_t>::max();
// The platform reports no landscape rotation of its printers; they count as turning by 270 degrees.
constexpr int kLandscapeRotation = 270;

int roundi(double v) { return int(std::lround(v)); }

// The print date format writes months as "m" and "mm" (minutes only right after an hour); the picker
// codes that the platform turns into Qt's write months as "M".
QString printDateFormatToPicker(const QString& Format) {
    QString out;
    QChar lastLetter;
    bool quoted = false;
    for (qsizetype i = 0; i < Format.size();) {
        const QChar ch = Format[i];
        if (ch == u'\'' || ch == u'"') quoted = !quoted;
        if (quoted || (ch != u'm' && ch != u'M')) {
            if (!quoted && ch.isLetter()) lastLetter = ch.toLower();
            out += ch;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < Format.size() && Format[j].toLower() == u'm') ++j;
        const qsizetype run = j - i;
        out += QString(run, lastLetter == u'h' && run <= 2 ? u'n' : u'M');
        lastLetter = u'm';
        i = j;
    }
    return out;
}

// The widths and heights of text in one font, in 0.1 mm: the font is taken with its height in
// tenths of a millimetre as pixels, so the measures come out in page units on any device.
class TPrintMetrics {
public:
    const QFontMetricsF& For(const plat::TFont& Font, int Height) {
        for (auto& e : cache_)
            if (e.height == Height && e.style == Font.Style() && e.name == Font.Name()) return e.fm;
        QFont f = Font.ToQFont();
        f.setPixelSize(std::max(1, std::abs(Height)));
        if (cache_.size() > 16) cache_.erase(cache_.begin());
        cache_.push_back({Font.Name(), Font.Style(), Height, QFontMetricsF(f)});
        return cache_.back().fm;
    }

private:
    struct Entry {
        QString name;
        plat::TFontStyles style;
        int height;
        QFontMetricsF fm;
    };
    std::vector<Entry> cache_;
};

}  // namespace

// One layout pass over the print rectangle of the grid.
class TGridPrinter {
public:
    TGridPrinter(TExStringGrid& G, plat::TCanvas* Canvas, int Kind, const QRect& Device, double DpiX, double DpiY,
                 QPrinter* Printer)
        : g(G), ps(*G.FPrintSettings), canvas(Canvas), kind(Kind), dev(Device), dpiX(DpiX), dpiY(DpiY),
          printer(Printer), life(&G) {
        g.WatchRows(&inHand);
    }
    ~TGridPrinter() {
        if (life.alive()) g.UnwatchRows(&inHand);
    }
    TGridPrinter(const TGridPrinter&) = delete;
    TGridPrinter& operator=(const TGridPrinter&) = delete;

    // Lays out (and in drawing passes draws) every page and gives the number of pages laid out;
    // false once a handler it reached freed the grid.
    [[nodiscard]] bool Run(int Total, bool TotalKnown, bool SelectedOnly, int& Pages);
    static void PrintCore(TExStringGrid& G, const plat::TGridRect& GridRect, bool SelectedOnly);
    static void PreviewCore(TExStringGrid& G, plat::TCanvas& Canvas, const plat::TRect& DisplayRect,
                            const plat::TGridRect& GridRect, bool SelectedOnly);
    TPrintLayout layout;

private:
    TExStringGrid& g;
    TPrintSettings& ps;
    plat::TCanvas* canvas;
    int kind;
    QRect dev;
    double dpiX, dpiY;
    QPrinter* printer;
    // Every cell's handlers (texts, colours, borders, sizes) may free the grid: a pass stops there.
    plat::TWatch life;
    // They may also remove, insert or move rows. The row being measured or printed is followed (its
    // index, -1 once it went): a row that moved or went under its own cells prints no more of
    // them, and the pass goes on after it wherever it went. The rectangle ends at the grid's last
    // row, so that no row past the grid's end is read or printed.
    std::vector<int> inHand{-1};
    bool stands(int ARow) const { return inHand.front() == ARow; }
    void keepRowsInGrid() { rect.Bottom = std::min(rect.Bottom, g.RowCount() - 1); }
    TPrintMetrics metrics;
    plat::TCanvas measureCanvas;  // handed to OnCustomCellSize in every pass
    bool selectedOnly = false;
    bool moreBands = false;  // set once a band ends before the rectangle's last column
    int total = 1;
    bool totalKnown = true;
    double screenFactor = 254.0 / plat::ScreenPixelsPerInch;
    double deviceRatio = 1.0;
    int W = 0, H = 0, th = 0, th8 = 0, hth = 0, fth = 0, gw = 0, cs = 0;
    int cellPointSize = 10;
    // A title of HTML lines: rendered apart, above the rows when at the top (its height in 0.1 mm,
    // measured the same way in every pass so counting and drawing agree).
    bool htmlTitle = false;
    int htmlTitleHeight = 0;
    QString htmlTitleText;
    int lastHeightRow = -1, lastHeight = 0, lastMeasuredHeight = 0;
    int lastHeightRows = -1;  // the row count the height was measured at: rows removed or put in
                              // above change the record at that row
    int p = 0, b = 0, bp = 0;
    plat::TGridRect rect;
    std::vector<int>& width() { return g.FMaxWidths; }
    std::vector<int>& left() { return g.FIndents; }

    bool drawing() const { return kind == 0 || kind == 1; }
    bool pageDrawn(int Page) const {
        return drawing() && canvas && Page >= g.FPrintPageFrom && Page <= g.FPrintPageTo;
    }
    int X(int x) const { return dev.left() + roundi(x * dpiX / 254.0); }
    int Y(int y) const { return dev.top() + roundi(-y * dpiY / 254.0); }
    TRect devRect(int l, int t, int r, int bt) const { return TRect(X(l), Y(t), X(r), Y(bt)); }
    int devLen(int v) const { return std::max(1, roundi(v * dpiX / 254.0)); }
    // The canvas font for a font of logical height Height.
    void setCanvasFont(const plat::TFont& Font, int Height) {
        canvas->Font().Assign(Font);
        canvas->Font().SetHeight(-std::max(1, roundi(std::abs(Height) * dpiY / 254.0)));
    }
    int mapHeight(int PointSize) const { return PrintFontHeight(PointSize, g.FFontscalefactor); }

    bool isPrintedRow(int ARow);
    bool isPrintedCol(int ACol);
    // The fixed columns left of the rectangle that print repeated beside its bands: they are
    // measured, fitted and asked about as the rectangle's own columns.
    int repeatedOutside() const { return ps.RepeatFixedCols() ? std::clamp(rect.Left, 0, g.FixedCols()) : 0; }
    // Calls F for every column whose width is laid out: the repeated ones outside, then the rectangle's.
    template <class F>
    void eachLaidOutCol(F&& f) {
        for (int c = 0, n = repeatedOutside(); c < n; ++c) f(c);
        for (int c = rect.Left; c <= rect.Right; ++c) f(c);
    }
    // The same for an F that may reach a handler that frees the grid: F answers whether the grid
    // stands, and the walk stops once it does not.
    template <class F>
    [[nodiscard]] bool forLaidOutCols(F&& f) {
        const auto n = repeatedOutside();
        for (int c = 0; c < n; ++c)
            if (!f(c)) return false;
        for (int c = rect.Left; c <= rect.Right; ++c)
            if (!f(c)) return false;
        return true;
    }
    // Each of these reaches the cells' handlers and answers false once one of them freed the grid.
    [[nodiscard]] bool calcColWidths();
    [[nodiscard]] bool rowHeight(int ARow, int& Height);
    [[nodiscard]] bool measureCell(int ACol, int ARow, QSize& Size);
    [[nodiscard]] bool rowAdvance(int ARow, int& Advance) {
        int h = 0;
        if (!rowHeight(ARow, h)) return false;
        Advance = th8 * 2 + h + ps.RowSpacing();
        return true;
    }
    [[nodiscard]] bool printRowCells(int y, int FirstCol, int LastCol, int ARow, int ClipBottom, int& Advance);
    [[nodiscard]] bool drawCell(int DCol, int ARow, const TRect& R, int Advance, int BandRight, int ClipBottom,
                                bool FirstOfBand, int BandLast);
    [[nodiscard]] bool drawCellText(int DCol, int RCol, int ARow, const TRect& R, const TRect& D, int Advance,
                                    const plat::TFont& F, TAlignment HA, TVAlignment VA, bool WW, int Gw);
    [[nodiscard]] bool drawCellGraphic(int RCol, int ARow, const TRect& D, TCellGraphic* Gr, bool Checked,
                                       QPoint ScreenSize, const plat::TBrush& Brush, const plat::TFont& Font);
    // A line in page units with the canvas pen; patterned pens keep their pattern at any width.
    void drawLine(int x0, int y0, int x1, int y1);
    static bool isPrintedGraphic(TCellType Kind);
    // The size, in screen pixels, a cell graphic prints at: the size the screen draws it, which holds
    // even where it takes no room beside the text; kinds without a drawn size of their own take the
    // room they measure.
    [[nodiscard]] bool drawnGraphicSize(int RCol, int ARow, QPoint& Size) {
        int w = 0, h = 0;
        TCellHAlign ha{};
        TCellVAlign va{};
        bool text = true;
        g.CellGraphicLayout(RCol, ARow, w, h, ha, va, text);
        if (w > 0 && h > 0) {
            Size = QPoint(w, h);
            return true;
        }
        return plat::runOut(life, [&] {
            // untouched after: the size is a value, used once the road has said the grid stands
            Size = g.GetCellGraphicSize(RCol, ARow);
        });
    }
    [[nodiscard]] bool buildSlots(TPrintPage& Page);
    [[nodiscard]] bool drawHeaderFooter(const TPrintPage& Page);
    void finishPage(int Start, int End, int y, TPrintPage& Page, const TPrintBand& Band);
    [[nodiscard]] bool startNextPage();
    int headerReserve() const;
    int footerReserve() const;
    // Where a page's rows and its frame start: below the header reserve, the title spacing and a
    // title of HTML lines at the top.
    int bodyTop(const TPrintPage& Page) const {
        return -Page.HeaderReserve - ps.TitleSpacing() - (htmlTitle && topPos(ps.Title()) ? htmlTitleHeight : 0);
    }
    bool topPos(TPrintPosition P) const { return P == ppTopLeft || P == ppTopRight || P == ppTopCenter; }
    bool bottomPos(TPrintPosition P) const { return P == ppBottomLeft || P == ppBottomRight || P == ppBottomCenter; }
    int textWidth(const plat::TFont& F, int Height, const QString& T) {
        return roundi(metrics.For(F, Height).horizontalAdvance(T));
    }
    int textHeight(const plat::TFont& F, int Height) { return roundi(metrics.For(F, Height).height()); }
};

// ---------------------------------------------------------------- which rows and columns print

bool TGridPrinter::isPrintedRow(int ARow) {
    if (!selectedOnly) return true;
    if (ARow < g.FixedRows()) return ps.FixedCellsAlways();
    const TMouseActions& ma = g.MouseActions();
    if (ma.DisjunctRowSelect()) return g.GetRowSelect(ma.RowSelectPersistent() ? g.RealRowIndex(ARow) : ARow);
    const plat::TGridRect s = g.Selection();
    return ARow >= s.Top && ARow <= s.Bottom;
}

bool TGridPrinter::isPrintedCol(int ACol) {
    if (!selectedOnly) return true;
    const TMouseActions& ma = g.MouseActions();
    if (ma.DisjunctRowSelect()) return true;
    if (ACol < g.FixedCols()) return ps.FixedCellsAlways();
    if (ma.DisjunctColSelect()) return g.GetColSelect(ACol);
    const plat::TGridRect s = g.Selection();
    return ACol >= s.Left && ACol <= s.Right;
}

// ---------------------------------------------------------------- measuring

bool TGridPrinter::measureCell(int ACol, int ARow, QSize& Size) {
    const int rc = g.RealColIndex(ACol);
    // The cell's text and looks come through handlers that may free the grid: measuring stops there.
    QString text;
    if (!g.IsDataGraphicCell(rc, ARow) && !plat::runOut(life, [&] {
            // untouched after: the text is a value, used once the road has said the grid stands
            text = g.GetFormattedCell(rc, ARow);
        }))
        return false;
    // Each handler here may take the cell's row or column away: such a cell measures nothing, and
    // nothing past the rows is read.
    const auto gone = [&] { return ARow >= g.RowCount() || ACol >= g.ColCount(); };
    if (gone()) {
        Size = QSize();
        return true;
    }
    const bool hasText = !text.isEmpty();
    // A scratch font: it tells nobody of its changes.
    plat::TQuietFont font;
    font.Assign(ps.UseDisplayFont() ? g.Font() : ps.Font());
    if (ACol < g.FixedCols() || ARow < g.FixedRows()) font.Assign(ps.UseDisplayFont() ? g.FixedFont() : ps.FixedFont());
    if (g.CellHasProperties(rc, ARow)) {
        const TCellProperties* cp = g.GridObjects(rc, ARow);
        if (!cp->FontStyle().empty()) font.SetStyle(cp->FontStyle());
        if (cp->FontSize() != 0) font.SetSize(cp->FontSize());
        if (!cp->FontName().isEmpty()) font.SetName(cp->FontName());
    }
    const int fh = mapHeight(font.Size());
    const int lineH = textHeight(font, fh);
    QPoint gs;
    if (!plat::runOut(life, [&] {
            // untouched after: the size is a value, used once the road has said the grid stands
            gs = g.GetCellGraphicSize(rc, ARow);
        }))
        return false;
    if (gone()) {
        Size = QSize();
        return true;
    }
    const int gwid = roundi(gs.x() * screenFactor), ghgt = roundi(gs.y() * screenFactor);
    QSize sz;
    const int kindOf = ClassifyCellText(text, g.EnableHTML());
    if (kindOf == 1) {
        // The renderer measures in device pixels of a 96-per-inch canvas; converted to 0.1 mm.
        plat::TCanvas probe;
        probe.Font().Assign(font);
        THTMLRenderIn in;
        in.Text = text;
        const int boxW = ps.NoAutoSize() ? g.ColWidths(ACol) + 12 : 0xFFFF;
        in.Rect = TRect(0, 0, boxW, 0xFFFF);
        in.MeasureOnly = true;
        in.Print = true;
        THTMLRenderOut out;
        if (!plat::runOut(life, [&] { RenderHTML(probe, in, out); })) return false;
        if (gone()) {
            Size = QSize();
            return true;
        }
        sz = QSize(roundi(out.XSize * screenFactor), roundi(out.YSize * screenFactor) + roundi(th8 * screenFactor));
    } else {
        if (kindOf == 2) {
            QTextDocument doc;
            RtfToTextDocument(text, doc);
            text = doc.toPlainText();
        }
        int angle = 0;
        const bool rotated = g.IsRotated(rc, ARow, angle);
        bool ww = false;
        if (!plat::runOut(life, [&] { g.GetWordWrap(rc, ARow, ww); })) return false;
        if (gone()) {
            Size = QSize();
            return true;
        }
        if (text.isEmpty()) text = QStringLiteral("gh");
        if (ww && ps.NoAutoSize() && !rotated) {
            const int colW = g.ShownSpan(ACol, ARow).X > 0 ? 0xFFFF : width()[size_t(ACol)];
            const QRectF r = metrics.For(font, fh).boundingRect(QRectF(0, 0, std::max(1, colW), 50),
                                                                Qt::TextWordWrap | Qt::AlignLeft, text);
            sz = QSize(colW, roundi(r.height()));
        } else {
            QStringList lines = g.Multilinecells() ? text.split(u'\n') : QStringList{text};
            int widest = 0;
            for (QString& l : lines) {
                l.remove(u'\r');
                if (g.URLShow() && !g.URLFull()) StripURLScheme(l);
                widest = std::max(widest, textWidth(font, fh, l));
            }
            const int h = lineH * int(lines.size());
            if (rotated) {
                const double a = angle * M_PI / 180.0;
                sz = QSize(std::abs(roundi(std::cos(a) * widest)) + std::abs(roundi(std::sin(a) * h)),
                           std::abs(roundi(std::sin(a) * widest)) + std::abs(roundi(std::cos(a) * h)));
            } else {
                sz = QSize(widest + gwid, h);
            }
        }
    }
    if (ps.PrintGraphics()) {
        // A graphic under or above its text takes room of its own below or above the lines, as one
        // beside the text does in the width.
        const TCellGraphic* gr = g.GetCellGraphic(rc, ARow);
        const bool printed = gr && TGridPrinter::isPrintedGraphic(gr->CellType);
        // Read before its size is asked: the size's handlers may take the graphic (or its row) away.
        const bool ownRoom = printed && (gr->CellVAlign == vaUnderText || gr->CellVAlign == vaAboveText);
        QPoint drawn;
        if (printed && !drawnGraphicSize(rc, ARow, drawn)) return false;
        const int drawnH = printed ? roundi(drawn.y() * screenFactor) : 0;
        if (ownRoom && hasText) sz.setHeight(sz.height() + drawnH);
        sz = QSize(std::max(sz.width(), gwid), std::max({sz.height(), ghgt, drawnH}));
        if (gone()) {
            Size = QSize();
            return true;
        }
    }
    if (g.OnCustomCellSize) {
        // Counting has no canvas to draw on, yet must ask as drawing does, or the two lay out
        // different pages: every pass hands the same measuring canvas, its font at the cell's
        // printed height, so what the handler measures comes out in the units of the size.
        measureCanvas.Font().Assign(font);
        measureCanvas.Font().SetHeight(-std::max(1, std::abs(fh)));
        if (!plat::callOut(&g, g.OnCustomCellSize, &g, measureCanvas, rc, ARow, sz, true)) return false;
    }
    Size = sz;
    return true;
}

bool TGridPrinter::calcColWidths() {
    auto& w = width();
    w.assign(size_t(rect.Right) + 2, 0);
    // A size handler may free the grid: the walk then touches nothing more of it (the widths live
    // in the grid and went with it).
    return forLaidOutCols([&](int c) {
        if (c >= g.ColCount() || !isPrintedCol(c)) return true;
        if (ps.NoAutoSize()) {
            w[size_t(c)] = roundi(g.ColWidths(c) * screenFactor);
            return true;
        }
        int best = 0;
        const auto measure = [&](int r) {
            // A block over more than one shown column is left out, as the screen shows it.
            plat::TGridRect s;
            plat::TGridCoord b;
            if (g.ShownBlock(c, r, s, b) && s.Right > s.Left) return true;
            QSize sz;
            if (ps.UseFixedWidth())
                sz.setWidth(ps.FixedWidth());
            else if (!measureCell(c, r, sz))
                return false;
            best = std::max(best, sz.width());
            return true;
        };
        if (ps.RepeatFixedRows())
            for (int r = 0; r < std::min(g.FixedRows(), rect.Top); ++r)
                if (!measure(r)) return false;
        for (int r = rect.Top; r <= rect.Bottom; ++r) {
            if (!measure(r)) return false;
            keepRowsInGrid();
        }
        w[size_t(c)] = best;
        return true;
    });
}

bool TGridPrinter::rowHeight(int ARow, int& Height) {
    if (ARow == lastHeightRow && g.RowCount() == lastHeightRows) {
        Height = lastHeight;
        return true;
    }
    inHand.front() = ARow;
    int h = 0;
    if (ps.NoAutoSizeRow()) {
        h = roundi(g.RowHeights(ARow) * screenFactor) - 4;
    } else if (ps.UseFixedHeight()) {
        h = ps.FixedHeight();
    } else {
        bool any = false;
        const bool gridStands = forLaidOutCols([&](int c) {
            // A row a cell's handler took away or moved is measured no further.
            if (!stands(ARow) || c >= g.ColCount()) return true;
            plat::TGridRect s;
            plat::TGridCoord b;
            if (g.ShownBlock(c, ARow, s, b) && s.Bottom > s.Top) return true;
            QSize sz;
            if (!measureCell(c, ARow, sz)) return false;
            const int m = sz.height();
            h = any ? std::max(h, m) : m;
            any = true;
            lastMeasuredHeight = m;
            return true;
        });
        if (!gridStands) return false;
        if (!any) h = lastMeasuredHeight;
        h += h / 8;
        if (!plat::callOut(&g, g.OnPrintSetRowHeight, &g, ARow, h)) return false;
    }
    lastHeightRow = ARow;
    lastHeightRows = g.RowCount();
    lastHeight = h;
    Height = h;
    return true;
}

// ---------------------------------------------------------------- header and footer

int TGridPrinter::headerReserve() const {
    if (topPos(ps.Time()) || topPos(ps.Date()) || topPos(ps.PageNr()) || topPos(ps.Title())) {
        int e = th8 + hth + ps.HeaderSize();
        if (!ps.TitleLines().isEmpty() && topPos(ps.Title()) && ps.TitleText().isEmpty())
            e += (int(ps.TitleLines().size()) - 1) * hth;
        return e;
    }
    return ps.HeaderSize();
}

int TGridPrinter::footerReserve() const {
    if (bottomPos(ps.Time()) || bottomPos(ps.Date()) || bottomPos(ps.PageNr()) || bottomPos(ps.Title())) {
        int gr = (th8 + fth) * 2 + ps.FooterSize();
        if (!ps.TitleLines().isEmpty() && bottomPos(ps.Title()) && ps.TitleText().isEmpty())
            gr += (int(ps.TitleLines().size()) - 1) * fth;
        return gr;
    }
    return th8 + fth + ps.FooterSize();
}

bool TGridPrinter::buildSlots(TPrintPage& Page) {
    TPrintSlotTexts& s = Page.Slots;
    const QDateTime now = plat::localNow();
    if (ps.Time() != ppNone) PutPrintSlotItem(s, ps.Time(), now.toString(QStringLiteral("hh:mm")));
    if (ps.Date() != ppNone)
    {
        const plat::FormatSettings fs = plat::formatSettings();
        PutPrintSlotItem(s, ps.Date(),
                         FormatDateTimeText(plat::PickerFormatToQt(printDateFormatToPicker(ps.DateFormat())), FromQDateTime(now), fs));
    }
    if (ps.PageNr() != ppNone) {
        const bool bands = moreBands;
        QString num = PrintPageNumberText(bands ? 2 : 1, Page.Number, Page.BandPage, Page.Band, total, totalKnown,
                                          ps.PageNumberOffset(), ps.PageNumSep(), ps.MaxPagesOffset());
        // The page number's handler may free the grid: the page is then left unbuilt.
        if (!plat::runOut(life, [&] { g.PrintGetPageNum(bands ? Page.BandPage : Page.Number, Page.Band, num); }))
            return false;
        PutPrintSlotItem(s, ps.PageNr(), ps.PagePrefix() + u' ' + num + u' ' + ps.PageSuffix());
    }
    if (ps.Title() != ppNone) {
        if (!ps.TitleText().isEmpty()) {
            PutPrintSlotItem(s, ps.Title(), ps.TitleText());
        } else if (!ps.TitleLines().isEmpty() &&
                   ClassifyCellText(ps.TitleLines().join(QString()), g.EnableHTML()) != 1) {
            const int slot = PrintSlotOf(ps.Title());
            QString& t = s[size_t(slot)];
            const QString first = ps.TitleLines().first();
            const bool leftSlot = slot == psTopLeft || slot == psBottomLeft;
            const QString a = leftSlot ? first : t, bb = leftSlot ? t : first;
            t = a.isEmpty() || bb.isEmpty() ? a + bb : a + u' ' + bb;
        }
    }
    return true;
}

bool TGridPrinter::drawHeaderFooter(const TPrintPage& Page) {
    const plat::TFont keptFont = canvas->Font();
    canvas->Brush().SetStyle(plat::bsClear);
    const int hh = mapHeight(ps.HeaderFont().Size()), fh = mapHeight(ps.FooterFont().Size());
    const int titleSlot = PrintSlotOf(ps.Title());
    const bool plainLines = ps.TitleText().isEmpty() && ps.TitleLines().size() > 1 &&
                            ClassifyCellText(ps.TitleLines().join(QString()), g.EnableHTML()) != 1;
    for (int s = 0; s < 6; ++s) {
        const bool top = s <= psTopCenter;
        const plat::TFont& f = top ? ps.HeaderFont() : ps.FooterFont();
        const int fhgt = top ? hh : fh;
        const int lineH = top ? hth : fth;
        setCanvasFont(f, fhgt);
        const auto xOf = [&](const QString& t) {
            const int tw = textWidth(f, fhgt, t);
            if (s == psTopLeft || s == psBottomLeft) return ps.LeftSize();
            if (s == psTopRight || s == psBottomRight) return W - tw - ps.RightSize() - 20;
            return (W - tw) / 2;
        };
        int y = top ? -ps.HeaderSize() : H + fth + th8 + ps.FooterSize();
        const QString& t = Page.Slots[size_t(s)];
        if (!t.isEmpty()) canvas->TextOut(X(xOf(t)), Y(y), t);
        if (s == titleSlot && plainLines) {
            for (qsizetype i = 1; i < ps.TitleLines().size(); ++i) {
                y -= lineH;
                const QString& l = ps.TitleLines()[i];
                canvas->TextOut(X(xOf(l)), Y(y), l);
            }
        }
    }
    if (htmlTitle) {
        const bool top = topPos(ps.Title());
        const plat::TFont& f = top ? ps.HeaderFont() : ps.FooterFont();
        setCanvasFont(f, top ? hh : fh);
        THTMLRenderIn in;
        in.Text = htmlTitleText;
        in.Rect = top ? devRect(ps.LeftSize(), -ps.HeaderSize(), W, -ps.HeaderSize() - htmlTitleHeight)
                      : devRect(ps.LeftSize(), H + ps.FooterSize(), W, H);
        in.Print = true;
        in.ResFactor = deviceRatio;
        THTMLRenderOut out;
        // What the title's HTML reaches may free the grid (and the printer it holds): the page stops.
        if (!plat::runOut(life, [&] { RenderHTML(*canvas, in, out); })) return false;
    }
    canvas->Font().Assign(keptFont);
    return true;
}

// The closing frame and lines of a page.
void TGridPrinter::finishPage(int Start, int End, int y, TPrintPage& Page, const TPrintBand& Band) {
    const int yt = bodyTop(Page);
    Page.FrameTop = yt;
    Page.FrameBottom = y;
    if (!pageDrawn(Page.Number)) return;
    const auto& L = left();
    const int x0 = Band.RepeatFixedCols ? L[0] : L[size_t(Start)];
    const int x1 = L[size_t(End) + 1];
    const int yb = y + th8 / 2;
    plat::TPen kept = canvas->Pen();
    canvas->Pen().SetColor(plat::clBlack);
    canvas->Pen().SetStyle(plat::TPenStyle(std::min<int>(ps.BorderStyle(), plat::psClear)));
    canvas->Pen().SetWidth(devLen(ps.Borders() == pbDouble ? 10 : 2));
    const TPrintBorders bs = ps.Borders();
    if (bs == pbAround || bs == pbAroundVertical || bs == pbAroundHorizontal) {
        drawLine(x0, yt, x1, yt);
        drawLine(x1, yt, x1, yb);
        drawLine(x1, yb, x0, yb);
        drawLine(x0, yb, x0, yt);
    }
    if (bs == pbDouble || bs == pbHorizontal || bs == pbAroundHorizontal) drawLine(x0, yb, x1, yb);
    if ((bs == pbDouble || bs == pbVertical || bs == pbAroundVertical) && Band.RepeatFixedCols)
        for (int c = 0; c < g.FixedCols(); ++c) drawLine(L[size_t(c)], yt, L[size_t(c)], yb);
    canvas->Pen() = kept;
}

bool TGridPrinter::startNextPage() {
    if (p + 2 < g.FPrintPageFrom || p + 2 > g.FPrintPageTo) return true;
    if (kind == 1 && printer && p + 1 >= g.FPrintPageFrom) printer->newPage();
    if (drawing() && canvas && g.OnPrintPage) return plat::callOut(&g, g.OnPrintPage, &g, *canvas, p + 2, W, H);
    return true;
}

// ---------------------------------------------------------------- cells

bool TGridPrinter::printRowCells(int y, int FirstCol, int LastCol, int ARow, int ClipBottom, int& Advance) {
    // A row that a handler of the cells printed before (the repeated columns') took away or moved
    // prints no more: it printed as it stood.
    if (!stands(ARow)) return true;
    g.FFontscalefactor = layout.Factor;
    int adv = 0;
    if (!rowAdvance(ARow, adv)) return false;
    if (!stands(ARow)) return true;  // its measuring's handlers took it away: nothing of it prints
    const int page = p + 1;
    if (pageDrawn(page)) {
        const auto& L = left();
        const int bandRight = L[size_t(std::max(LastCol, FirstCol)) + 1];
        for (int c = FirstCol; c <= LastCol && stands(ARow); ++c) {
            if (c >= g.ColCount() || !isPrintedCol(c)) continue;
            const TRect r(L[size_t(c)], y, L[size_t(c) + 1], std::max(y - adv, ClipBottom));
            layout.Cells.push_back({page, c, ARow, r, TRect(), TCellBorders()});
            if (!drawCell(c, ARow, r, adv, bandRight, ClipBottom, c == FirstCol, LastCol)) return false;
        }
    }
    g.FFontscalefactor = 1.0;
    Advance = adv;
    return true;
}

bool TGridPrinter::drawCell(int DCol, int ARow, const TRect& Box, int Advance, int BandRight, int ClipBottom,
                            bool FirstOfBand, int BandLast) {
    const int rc = g.RealColIndex(DCol);
    // A block prints as the screen shows it: its shown part, from its first shown cell, in display
    // columns and rows (a hidden base column or row, or hidden cells inside, change neither).
    plat::TGridRect shown;
    plat::TGridCoord baseCell;
    const bool inBlock = g.ShownBlock(DCol, ARow, shown, baseCell);
    const plat::TGridCoord ext = inBlock ? g.ShownSpan(DCol, ARow) : plat::TGridCoord{0, 0};
    const auto& L = left();
    TRect R = Box;
    // A merge reaches over the columns and rows it spans.
    if (ext.X > 0) {
        const int lastCol = std::min(DCol + ext.X, BandLast);
        R.Right = L[size_t(lastCol) + 1];
    }
    int height = Advance;
    if (ext.Y > 0) {
        for (int r = ARow + 1; r <= ARow + ext.Y && r < g.RowCount(); ++r) {
            const int h = roundi((g.RowHeights(r) - 4) * screenFactor);
            height += h + h / 8 + th8 * 2 + ps.RowSpacing();
        }
    }
    bool cutBottom = false;
    R.Bottom = R.Top - height;
    // A merge that would reach into the footer ends with its first row, open below.
    if (ext.Y > 0 && R.Bottom < H + ps.FooterSize()) {
        R.Bottom = R.Top - Advance;
        cutBottom = true;
    }
    if (R.Bottom < ClipBottom) {
        R.Bottom = ClipBottom;
        cutBottom = true;
    }
    // Border set.
    TCellBorders borders;
    switch (ps.Borders()) {
    case pbSingle:
    case pbDouble: borders = TCellBorders{cbTop, cbLeft, cbRight, cbBottom}; break;
    case pbHorizontal:
    case pbAroundHorizontal: borders = TCellBorders{cbTop, cbBottom}; break;
    case pbVertical:
    case pbAroundVertical: borders = TCellBorders{cbLeft, cbRight}; break;
    default: break;
    }
    plat::TPen pen;
    pen.SetWidth(1);
    pen.SetColor(ps.BorderColor());
    if (!plat::runOut(life, [&] { g.GetCellPrintBorder(rc, ARow, pen, borders); })) return false;
    // Each handler below may take the row away or move it (the caller stops its row then): the
    // cell prints no more of it, reading nothing past the rows.
    if (!stands(ARow)) return true;
    const int pw = std::max(1, pen.Width());
    const bool base = !inBlock || (DCol == shown.Left && ARow == shown.Top);
    const TRect clipDev = devRect(R.Left, R.Top, std::min(R.Right, std::max(BandRight, R.Right)), R.Bottom);
    if (base) {
        plat::TGridDrawState state;
        if (DCol < g.FixedCols() || ARow < g.FixedRows()) state.include(plat::gdFixed);
        plat::TBrush brush;
        TColor colorTo = plat::clNone, mirror = plat::clNone, mirrorTo = plat::clNone;
        plat::TFont font;
        TAlignment ha = taLeftJustify;
        TVAlignment va = vtaTop;
        bool ww = false;
        TCellGradientDirection gd{};
        if (!plat::runOut(life, [&] {
                g.GetVisualProperties(DCol, ARow, state, true, false, true, brush, colorTo, mirror, mirrorTo, font, ha,
                                      va, ww, gd);
            }))
            return false;
        if (!stands(ARow)) return true;
        if (!plat::runOut(life, [&] { g.GetCellAlign(rc, ARow, ha, va); })) return false;
        if (!stands(ARow)) return true;
        if (brush.Color() != plat::clNone && brush.Style() != plat::bsClear) {
            TRect bg = R;
            if (!borders.contains(cbLeft)) bg.Left += 2 * pw;
            if (!borders.contains(cbTop)) bg.Top -= 2 * pw;
            const TRect d = devRect(bg.Left, bg.Top, bg.Right, bg.Bottom);
            // One colour: a plain fill, which a PDF keeps as a rectangle, not as a picture of bands.
            FillRectColor(*canvas, d, brush.Color());
        }
        // The cell's graphic, read again after each handler that may have taken it (or its row) away.
        const auto graphicNow = [&]() -> TCellGraphic* {
            return ps.PrintGraphics() && ARow < g.RowCount() && rc < g.TotalColCount() ? g.GetCellGraphic(rc, ARow)
                                                                                        : nullptr;
        };
        TCellGraphic* gr = graphicNow();
        QPoint gsz;
        if (gr && !drawnGraphicSize(rc, ARow, gsz)) return false;
        if (!stands(ARow)) return true;
        if (gr) gr = graphicNow();
        TRect textBox = R;
        const plat::TClipState clip = canvas->SaveClip();
        canvas->SelectClipRect(clipDev);
        // The cell's clip goes with a row taken away under it too; a freed grid took the printer
        // the canvas draws on with it, and the canvas is left alone then.
        bool clipped = true;
        const auto unclip = plat::onExitAlive(life, [&] {
            if (clipped) canvas->RestoreClip(clip);
        });
        TRect graphicBox;
        bool placed = false, noText = false;
        if (gr && isPrintedGraphic(gr->CellType)) {
            // A check box or radio button without text of its own follows the cell's alignment.
            const bool checkKind = gr->CellType == ctCheckBox || gr->CellType == ctDataCheckBox ||
                                   gr->CellType == ctVirtCheckBox || gr->CellType == ctRowCheckBox ||
                                   gr->CellType == ctTriStateCheckBox;
            noText = checkKind && g.IsDataGraphicCell(rc, ARow);
            if (checkKind && !noText &&
                !plat::runOut(life, [&] {
                    // untouched after: the text is only looked at, once the road has said the grid stands
                    noText = g.GetFormattedCell(rc, ARow).isEmpty();
                }))
                return false;
            if (!stands(ARow)) return true;
            if (checkKind) gr = graphicNow();
        }
        if (gr && isPrintedGraphic(gr->CellType)) {
            placed = true;
            const int gwid = roundi(gsz.x() * screenFactor), ghgt = roundi(gsz.y() * screenFactor);
            TCellHAlign gha = gr->CellHAlign;
            if (noText) {
                if (ha == taRightJustify) gha = haRight;
                if (ha == taCenter) gha = haCenter;
            }
            // A progress bar fills its cell, as on the screen.
            const int inset = roundi(screenFactor);
            const TPrintGraphicPlace place = gr->CellType == ctProgress
                                                 ? TPrintGraphicPlace{R, R}
                                                 : PlacePrintGraphic(R, gwid, ghgt, gha, gr->CellVAlign, inset);
            graphicBox = place.Graphic;
            textBox = place.Text;
        }
        // A radio group shows its options and a progress bar its value: the cell's text, the chosen
        // option or the value, prints no more.
        const bool radioOrBar = placed && (gr->CellType == ctRadio || gr->CellType == ctProgress);
        if (!radioOrBar && !drawCellText(DCol, rc, ARow, textBox,
                                         devRect(textBox.Left, textBox.Top, textBox.Right, textBox.Bottom), Advance,
                                         font, ha, va, ww, gw))
            return false;
        if (!stands(ARow)) return true;
        if (placed) {
            bool checked = false;
            if (!plat::runOut(life, [&] { g.GetCheckBoxState(rc, g.RealRowIndex(ARow), checked); })) return false;
            if (!stands(ARow)) return true;
            // The text's and the check state's handlers may have taken the graphic or its row away:
            // it is read again, and one no longer there is not drawn.
            gr = graphicNow();
            if (gr && isPrintedGraphic(gr->CellType)) {
                layout.Cells.back().Graphic = graphicBox;
                if (!drawCellGraphic(rc, ARow,
                                     devRect(graphicBox.Left, graphicBox.Top, graphicBox.Right, graphicBox.Bottom), gr,
                                     checked, gsz, brush, font))
                    return false;
                if (!stands(ARow)) return true;
            }
        }
        canvas->RestoreClip(clip);
        clipped = false;
        if (g.OnCustomCellDraw) {
            if (QPainter* pt = canvas->Painter()) {
                TGridDrawState es;
                if (state.contains(plat::gdFixed)) es.include(gdFixed);
                if (!plat::callOut(&g, g.OnCustomCellDraw, &g, pt, rc, ARow, es, clipDev.toQRect(), true)) return false;
                if (!stands(ARow)) return true;
            }
        }
    }
    // Borders.
    if (!base) {
        if (shown.Right > shown.Left) {
            borders.exclude(cbLeft);
            borders.exclude(cbRight);
        }
        if (shown.Bottom > shown.Top) {
            borders.exclude(cbTop);
            borders.exclude(cbBottom);
        }
    }
    if (cutBottom) borders.exclude(cbBottom);
    const plat::TPen kept = canvas->Pen();
    canvas->Pen().SetColor(pen.Color());
    canvas->Pen().SetStyle(pen.Style());
    canvas->Pen().SetWidth(devLen(roundi(pw * screenFactor)));
    const int right = std::min(R.Right, std::max(BandRight, Box.Right));
    // Inside the band the left line sits one pen width left, over the neighbour's right line.
    const int lx = FirstOfBand ? R.Left : R.Left - pw;
    if (borders.contains(cbLeft)) drawLine(lx, R.Top, lx, R.Bottom);
    if (borders.contains(cbRight)) drawLine(right, R.Top, right, R.Bottom);
    if (borders.contains(cbTop)) drawLine(lx, R.Top, right, R.Top);
    if (borders.contains(cbBottom)) drawLine(lx, R.Bottom, right, R.Bottom);
    layout.Cells.back().Rect = TRect(R.Left, R.Top, right, R.Bottom);
    layout.Cells.back().Lines = borders;
    canvas->Pen() = kept;
    return true;
}

bool TGridPrinter::drawCellText(int DCol, int RCol, int ARow, const TRect& R, const TRect& D, int Advance,
                                const plat::TFont& F, TAlignment HA, TVAlignment VA, bool WW, int Gw) {
    QString text;
    if (!g.IsDataGraphicCell(RCol, ARow) && !plat::runOut(life, [&] {
            // untouched after: the text is a value, used once the road has said the grid stands
            text = g.GetFormattedCell(RCol, ARow);
        }))
        return false;
    // The text's handler took the row away or moved it: the caller prints no more of it.
    if (text.isEmpty() || !stands(ARow)) return true;
    const int fh = mapHeight(F.Size());
    setCanvasFont(F, fh);
    canvas->Brush().SetStyle(plat::bsClear);
    const int kindOf = ClassifyCellText(text, g.EnableHTML());
    if (kindOf == 1) {
        THTMLRenderIn in;
        in.Text = text;
        in.Rect = TRect(D.Left, D.Top + roundi(th8 * screenFactor),
                        D.Right - devLen(Gw) - devLen(roundi(2 * screenFactor)), D.Bottom);
        in.Print = true;
        in.ResFactor = deviceRatio;
        THTMLRenderOut out;
        return plat::runOut(life, [&] { RenderHTML(*canvas, in, out); });
    }
    if (kindOf == 2) {
        QPainter* pt = canvas->Painter();
        if (!pt) return true;
        QTextDocument doc;
        QFont qf = F.ToQFont();
        qf.setPixelSize(std::max(1, roundi(std::abs(fh) * dpiY / 254.0)));
        doc.setDefaultFont(qf);
        RtfToTextDocument(text, doc);
        const int pad = devLen(Gw);
        PaintTextDocument(*pt, doc, QRect(D.Left + pad, D.Top, std::max(1, D.Width() - 2 * pad), D.Height()), true);
        return true;
    }
    int angle = 0;
    if (g.IsRotated(RCol, ARow, angle)) {
        // The fix turns the text the other way on printers that rotate landscape pages by 90 degrees.
        if (kind == 1 && printer && g.PrinterDriverFix() && kLandscapeRotation != 270) angle = -angle;
        DrawRotatedText(*canvas, text, TRect(D.Left + 2, D.Top + 2, D.Right - 2, D.Bottom - 2), angle, HA, VA);
        return true;
    }
    const int gwd = devLen(Gw);
    const int leftX = D.Left + gwd, rightX = D.Right - gwd;
    if (WW && ps.NoAutoSize()) {
        TRect tr(D.Left + devLen(roundi(2 * screenFactor)) + (HA == taLeftJustify ? gwd : 0), D.Top,
                 D.Right - (HA == taRightJustify ? gwd : 0), D.Bottom);
        unsigned flags = plat::DT_WORDBREAK | plat::DT_EDITCONTROL | plat::DT_EXPANDTABS | plat::DT_NOPREFIX;
        if (HA == taRightJustify) flags |= plat::DT_RIGHT;
        if (HA == taCenter) flags |= plat::DT_CENTER;
        canvas->DrawText(text, tr, flags);
        return true;
    }
    QStringList lines = g.Multilinecells() ? text.split(u'\n') : QStringList{text};
    for (QString& l : lines) {
        l.remove(u'\r');
        if (g.URLShow() && !g.URLFull()) StripURLScheme(l);
    }
    if (lines.size() == 1) {
        TRect tr(leftX, D.Top + std::max(0, roundi(th8 * dpiY / 254.0)), rightX, D.Bottom);
        unsigned flags = plat::DT_SINGLELINE | plat::DT_EDITCONTROL | plat::DT_NOPREFIX;
        if (HA == taRightJustify) flags |= plat::DT_RIGHT;
        if (HA == taCenter) flags |= plat::DT_CENTER;
        if (VA == vtaCenter) flags |= plat::DT_VCENTER;
        if (VA == vtaBottom) flags |= plat::DT_BOTTOM;
        if (g.EnhTextSize() && ps.NoAutoSize()) flags = plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX;
        canvas->DrawText(lines.first(), tr, flags);
        return true;
    }
    const int lh = std::max(1, roundi((textHeight(F, fh) + ps.RowSpacing() + (textHeight(F, fh) + ps.RowSpacing()) / 8 -
                                       ps.RowSpacing()) * dpiY / 254.0));
    const int all = lh * int(lines.size());
    const int advDev = roundi(Advance * dpiY / 254.0);
    int y = D.Top;
    const bool oneRow = g.ShownSpan(DCol, ARow).Y == 0;
    if (VA == vtaCenter && oneRow) y += (advDev - all) / 2;
    if (VA == vtaBottom && oneRow) y += advDev - all;
    for (const QString& l : lines) {
        const int tw = canvas->TextWidth(l);
        int x = leftX;
        if (HA == taRightJustify) x = rightX - tw;
        if (HA == taCenter) x = (D.Left + D.Right - tw) / 2;
        canvas->TextOut(x, y, l);
        y += lh;
    }
    return true;
}

bool TGridPrinter::isPrintedGraphic(TCellType Kind) {
    switch (Kind) {
    case ctBitmap:
    case ctIcon:
    case ctImageList:
    case ctDataImage:
    case ctImages:
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctTriStateCheckBox:
    case ctNode:
    case ctRadio:
    case ctPicture:
    case ctFilePicture:
    case ctProgress:
    case ctProgressPie:
    case ctInterface: return true;
    default: return false;
    }
}

bool TGridPrinter::drawCellGraphic(int RCol, int ARow, const TRect& D, TCellGraphic* Gr, bool Checked,
                                   QPoint ScreenSize, const plat::TBrush& Brush, const plat::TFont& Font) {
    const TColor back = Brush.Style() == plat::bsClear || Brush.Color() == plat::clNone ? plat::clWhite : Brush.Color();
    // The kinds the screen draws in pixels are drawn at screen size on a bitmap filled with the
    // cell's colour (so see-through pixels show the cell), by the screen's own routines, then
    // stretched onto the page.
    const auto viaBitmap = [&](const auto& draw) {
        plat::TBitmap bmp(std::max(1, ScreenSize.x()), std::max(1, ScreenSize.y()), plat::pf24bit);
        plat::TCanvas& bc = bmp.Canvas();
        bc.Brush().SetColor(back);
        bc.FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
        draw(bc, TRect(0, 0, bmp.Width(), bmp.Height()));
        bc.Release();
        canvas->StretchDraw(D, bmp);
    };
    switch (Gr->CellType) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctTriStateCheckBox: {
        const TControlStyle style = g.ControlLook().ControlStyle() == csFlat ? csFlat : csClassic;
        viaBitmap([&](plat::TCanvas& c, const TRect& r) { g.DrawCheck(c, r, Checked, 0, false, style, false, true); });
        break;
    }
    case ctBitmap:
        if (Gr->CellBitmap) canvas->StretchDraw(D, *Gr->CellBitmap);
        break;
    case ctIcon:
    case ctImageList:
    case ctDataImage:
    case ctImages:
    case ctPicture:
    case ctInterface:
        viaBitmap([&](plat::TCanvas& c, const TRect& r) { g.DrawGraphicPicture(c, r, Gr, RCol, ARow, false, true); });
        break;
    case ctFilePicture:
        // Read from its file and stretched straight onto the page, at the printer's resolution.
        g.DrawGraphicPicture(*canvas, D, Gr, RCol, ARow, false, true);
        break;
    case ctRadio: {
        // As the check boxes: the platform's frame-control glyphs (flat with csFlat), which grow with
        // the scale, drawn straight onto the page so the option texts stay text.
        const TControlStyle style = g.ControlLook().ControlStyle() == csFlat ? csFlat : csClassic;
        const QStringList options = Gr->CellStrings ? *Gr->CellStrings : QStringList();
        const plat::TFont kept = canvas->Font();
        setCanvasFont(Font, mapHeight(Font.Size()));
        // The options' texts come through the display handler, which may free the grid.
        const bool boolean = Gr->CellBoolean;
        const int index = Gr->CellIndex;
        if (!plat::runOut(life, [&] {
                g.DrawRadioGroup(*canvas, D, false, std::max(1, roundi(deviceRatio)), style, ARow, RCol, false, options,
                                 false, boolean, index, int(options.size()));
            }))
            return false;
        canvas->Font().Assign(kept);
        break;
    }
    case ctNode: {
        const int s = devLen(20);
        const TRect box(D.Left, D.Top, D.Left + s, D.Top + s);
        // Frame and sign in the node colour on the cell's background, as on the screen: filled with
        // that colour (black unless set) the box hid its sign.
        const TColor node = g.CellNode().NodeColor();
        const TColor keptBrush = canvas->Brush().Color();
        canvas->Brush().SetColor(node);
        canvas->FrameRect(box);
        canvas->Brush().SetColor(keptBrush);
        canvas->Pen().SetColor(node);
        canvas->MoveTo(box.Left + s / 4, box.Top + s / 2);
        canvas->LineTo(box.Right - s / 4, box.Top + s / 2);
        if (Gr->CellBoolean) {
            canvas->MoveTo(box.Left + s / 2, box.Top + s / 4);
            canvas->LineTo(box.Left + s / 2, box.Bottom - s / 4);
        }
        break;
    }
    case ctProgress: {
        // The text colours as the screen takes them: the graphic's own, else each bar colour inverted.
        const TColor fg = Gr->CellColor, bk = Gr->CellColor2;
        const TColor fgText =
            Gr->CellBoolean ? TColor(uint32_t(Gr->CellIndex)) : TColor(plat::ColorToRGB(fg) ^ 0xFFFFFF);
        const TColor bkText =
            Gr->CellBoolean ? TColor(uint32_t(Gr->CellAngle)) : TColor(plat::ColorToRGB(bk) ^ 0xFFFFFF);
        const plat::TFont kept = canvas->Font();
        setCanvasFont(Font, mapHeight(Font.Size()));
        // Drawn in device units, which grow downward like the screen's: the screen's text placement.
        const int mx = roundi(g.ControlLook().ProgressMarginX() * dpiX / plat::ScreenPixelsPerInch);
        const int my = roundi(g.ControlLook().ProgressMarginY() * dpiY / plat::ScreenPixelsPerInch);
        // The value is whatever the cell holds: a word, or a number past any range, prints as no
        // value, as the screen paints it, instead of stopping the print.
        double value = 0;
        // Its text comes through the display handler, which may free the grid (or take the bar away).
        const TColor barBorder = g.ControlLook().ProgressBorderColor();
        const int errFrom = Gr->CellErrFrom, errLen = Gr->CellErrLen;
        const QString barText = Gr->CellText;
        if (!plat::runOut(life, [&] {
                try {
                    // untouched after: the value is a number, used once the road has said the grid stands
                    value = g.GetFloats(RCol, ARow);
                } catch (const EExGridError&) {
                }
            }))
            return false;
        value = std::isnan(value) ? 0.0 : std::clamp(value, -1e15, 1e15);
        DrawProgressBar(*canvas, D, fg, fgText, bk, bkText, value, mx, my, errFrom, errLen, barText, barBorder, false);
        canvas->Font().Assign(kept);
        break;
    }
    // The pie's value, as the screen draws it.
    case ctProgressPie: DrawProgressPie(*canvas, D, Gr->CellColor, Gr->CellAngle, true); break;
    default: break;
    }
    return true;
}

void TGridPrinter::drawLine(int x0, int y0, int x1, int y1) {
    const plat::TPen& pen = canvas->Pen();
    const std::vector<int> runs = plat::PenStyleRuns(pen.Style());
    QPainter* pt = canvas->Painter();
    if (runs.empty() || pen.Width() <= 1 || !pt || !pen.Visible()) {
        canvas->MoveTo(X(x0), Y(y0));
        canvas->LineTo(X(x1), Y(y1));
        return;
    }
    // The canvas draws wide lines solid; here the pattern's runs are as long on the page as on the
    // screen (runs in screen pixels, the dash pattern in pen widths).
    QPen qp(pen.qcolor(), pen.Width());
    qp.setCapStyle(Qt::FlatCap);
    QList<qreal> dashes;
    for (int r : runs) dashes << std::max(0.25, r * dpiX / plat::ScreenPixelsPerInch / pen.Width());
    qp.setDashPattern(dashes);
    pt->save();
    pt->setPen(qp);
    pt->setBrush(Qt::NoBrush);
    pt->drawLine(QPoint(X(x0), Y(y0)), QPoint(X(x1), Y(y1)));
    pt->restore();
}

// ---------------------------------------------------------------- the pass

bool TGridPrinter::Run(int Total, bool TotalKnown, bool SelectedOnly, int& Pages) {
    total = Total;
    totalKnown = TotalKnown;
    selectedOnly = SelectedOnly;
    rect = g.FPrintRect;
    // A handler before this pass (the start notice, the counting pass's) may have removed rows or
    // columns of the rectangle.
    keepRowsInGrid();
    rect.Right = std::min(rect.Right, g.ColCount() - 1);
    layout = TPrintLayout{};
    layout.Kind = kind;
    g.FFontscalefactor = 1.0;
    // 1. The device ratio: the canvas's resolution over the screen's.
    if (const QScreen* scr = QGuiApplication::primaryScreen(); scr && scr->logicalDotsPerInchY() > 0)
        deviceRatio = dpiY / scr->logicalDotsPerInchY();
    // 4. Line heights and the text padding.
    const plat::TFont& cellFont = ps.UseDisplayFont() ? g.Font() : ps.Font();
    cellPointSize = cellFont.Size();
    hth = textHeight(ps.HeaderFont(), mapHeight(ps.HeaderFont().Size()));
    fth = textHeight(ps.FooterFont(), mapHeight(ps.FooterFont().Size()));
    th = textHeight(cellFont, mapHeight(cellPointSize));
    th8 = uint16_t(th / 8);
    gw = textWidth(cellFont, mapHeight(cellPointSize), QStringLiteral("g")) / 2;
    cs = ps.UseFixedWidth() ? 0 : ps.ColumnSpacing() + 20;
    if (ps.Title() != ppNone && ps.TitleText().isEmpty() && !ps.TitleLines().isEmpty()) {
        htmlTitleText = ps.TitleLines().join(QString());
        htmlTitle = ClassifyCellText(htmlTitleText, g.EnableHTML()) == 1;
    }
    // 5. The page.
    W = roundi(dev.width() * 254.0 / dpiX);
    H = -roundi(dev.height() * 254.0 / dpiY);
    g.SetPrintPageRect(QRect(0, 0, W, H));
    layout.PageWidth = W;
    if (htmlTitle) {
        plat::TCanvas probe;
        probe.Font().Assign(topPos(ps.Title()) ? ps.HeaderFont() : ps.FooterFont());
        THTMLRenderIn in;
        in.Text = htmlTitleText;
        in.Rect = TRect(0, 0, std::max(1, roundi((W - ps.LeftSize()) / screenFactor)), 0xFFFF);
        in.MeasureOnly = true;
        in.Print = true;
        THTMLRenderOut out;
        if (!plat::runOut(life, [&] { RenderHTML(probe, in, out); })) return false;
        htmlTitleHeight = roundi(out.YSize * screenFactor);
        layout.HtmlTitleHeight = htmlTitleHeight;
    }
    layout.PageHeight = H;
    layout.TextHeight = th;
    layout.TextHeight8 = th8;
    layout.HeaderHeight = hth;
    layout.FooterHeight = fth;
    layout.HalfG = gw;
    layout.ColSpacing = cs;
    // 6, 7. Column widths, fitted to the page.
    if (!calcColWidths()) return false;
    auto& w = width();
    if (ps.FitToPage() != fpNever) {
        int S = 0, F = 0;
        eachLaidOutCol([&](int c) {
            if (isPrintedCol(c)) S += w[size_t(c)] + cs;
            F += cs;
        });
        // The handler may free the grid: the pass then ends.
        bool gone = false;
        const double f = PrintFitFactor(ps.FitToPage(), W - ps.RightSize() - ps.LeftSize(), S, F, [&](double& v) {
            bool allow = true;
            gone = gone || !plat::callOut(&g, g.OnFitToPage, &g, v, allow);
            return allow && !gone;
        });
        if (gone) return false;
        if (f != 1.0) eachLaidOutCol([&](int c) { w[size_t(c)] = roundi(w[size_t(c)] * f); });
        layout.Factor = f;
    }
    // 8.
    if (g.OnPrintSetColumnWidth &&
        !forLaidOutCols([&](int c) { return plat::callOut(&g, g.OnPrintSetColumnWidth, &g, c, w[size_t(c)]); }))
        return false;
    layout.Widths = w;
    // 9.
    const TGridExportState rowKind =
        rect.Top <= g.FixedRows() && rect.Bottom >= g.RowCount() - 1 - g.FixedFooters() ? esExportNewRow : esExportSelRow;
    // 10. Column bands.
    auto& L = left();
    L.assign(size_t(rect.Right) + 2, 0);
    int start = rect.Left, end = rect.Left;
    p = 0;
    b = 0;
    int lastPrinted = -1;
    bool cancel = false;
    std::vector<int> bandStarts;
    while (end <= rect.Right && !cancel) {
        ++b;
        bp = 0;
        TPrintBand band;
        band.Number = b;
        band.RepeatFixedCols = g.FixedCols() > 0 && ps.RepeatFixedCols() &&
                               (start != rect.Left || rect.Left >= g.FixedCols());
        int FW = 0;
        if (band.RepeatFixedCols)
            for (int c = 0; c < g.FixedCols() && size_t(c) < w.size(); ++c) FW += w[size_t(c)] + cs;
        const TPrintBandFill fill = FillPrintBand(w, cs, start, rect.Right, W - ps.RightSize(), FW);
        end = fill.End;
        const int used = fill.Used;
        if (end < rect.Right) moreBands = true;
        g.SetPrintPageWidth(used);
        const int first = ps.Centered() ? 0 : ps.LeftSize();
        L[size_t(start)] = first;
        L[0] = first;
        for (int c = start; c <= end; ++c) L[size_t(c) + 1] = L[size_t(c)] + (isPrintedCol(c) ? w[size_t(c)] + cs : 0);
        // The repeated fixed columns' edges up to the band's first column; a band that starts at the
        // first normal column has its first left edge there, which step 6 puts at the fixed columns' right.
        if (band.RepeatFixedCols)
            for (int i = 1; i <= g.FixedCols() && i < start && size_t(i) < L.size(); ++i)
                L[size_t(i)] = L[size_t(i) - 1] + w[size_t(i) - 1] + cs;
        g.SetPrintColStart(start);
        g.SetPrintColEnd(end);
        if (ps.Centered() && used < W) {
            const int shift = (W - used) / 2;
            for (int c = start; c <= end + 1; ++c) L[size_t(c)] += shift;
            if (band.RepeatFixedCols)
                for (int c = 0; c <= g.FixedCols() && size_t(c) < L.size(); ++c)
                    if (c < start) L[size_t(c)] += shift;
        }
        for (int c = start; c <= end + 1; ++c) L[size_t(c)] += FW;
        band.Start = start;
        band.End = end;
        band.FixedWidth = FW;
        band.Used = used;
        band.Left = L;
        layout.Bands.push_back(band);
        // 7, 8. Reserves.
        int E = headerReserve();
        int G = footerReserve();
        int row = rect.Top;
        if (pageDrawn(p + 1) && g.OnPrintPage && !plat::callOut(&g, g.OnPrintPage, &g, *canvas, p + 1, W, H)) return false;
        keepRowsInGrid();
        int k = 0, y = 0, bodyRows = 0;
        TPrintPage page;
        const auto openPage = [&] {
            page = TPrintPage{};
            page.Number = p + 1;
            page.Band = b;
            page.BandPage = bp + 1;
            page.HeaderReserve = E;
            page.FooterReserve = G;
            page.Drawn = pageDrawn(page.Number);
        };
        openPage();
        // Both answer whether the cells' handlers left the grid standing. A row they take away
        // before any of it printed takes no room on the page.
        const auto printRow = [&](int r, bool repeated, int clipBottom) {
            const int yRow = y;
            int adv = -1;
            inHand.front() = r;
            if (band.RepeatFixedCols && !printRowCells(y, 0, g.FixedCols() - 1, r, clipBottom, adv)) return false;
            if (!printRowCells(y, start, end, r, clipBottom, adv)) return false;
            if (adv < 0) return true;
            page.Rows.push_back({r, yRow, adv, repeated});
            y -= adv;
            return true;
        };
        // The row after the one printed last, wherever the handlers moved it; where they took it
        // away, the row that came up to its place.
        const auto after = [&](int r) { return inHand.front() >= 0 ? inHand.front() + 1 : r; };
        // The row measured, wherever its measuring's handlers moved it; where they took it away,
        // the row that came up to its place.
        const auto measured = [&](int r) { return inHand.front() >= 0 ? inHand.front() : r; };
        const auto heightOf = [&](int r, int& h) {
            g.FFontscalefactor = layout.Factor;
            inHand.front() = r;
            if (!rowHeight(r, h)) return false;
            g.FFontscalefactor = 1.0;
            return true;
        };
        bool pageClosed = false;
        while (row <= rect.Bottom && !cancel) {
            if (!plat::runOut(life, [&] { g.ExportNotification(rowKind, row); })) return false;
            // Every handler from here on may remove rows: no row past the grid's end is printed.
            keepRowsInGrid();
            if (row > rect.Bottom) break;
            pageClosed = false;
            if (k == 0) {
                if (!buildSlots(page)) return false;
                if (page.Drawn) {
                    g.FFontscalefactor = layout.Factor;
                    if (!drawHeaderFooter(page)) return false;
                    g.FFontscalefactor = 1.0;
                }
                y = bodyTop(page);
                bodyRows = 0;
                if (row > 0 && (p > 0 || g.FixedRows() <= rect.Top) && ps.RepeatFixedRows() && g.FixedRows() > 0)
                    for (int r = 0; r < g.FixedRows(); ++r)
                        if (!printRow(r, true, std::numeric_limits<int>::min())) return false;
                ++k;
                keepRowsInGrid();
                if (row > rect.Bottom) break;
            }
            if (isPrintedRow(row)) {
                int h = 0;
                if (!heightOf(row, h)) return false;
                row = measured(row);
                keepRowsInGrid();
                if (row > rect.Bottom) break;
                if (y - h > H + G) {
                    if (!printRow(row, false, std::numeric_limits<int>::min())) return false;
                    ++bodyRows;
                    row = after(row);
                } else if (bodyRows == 0) {
                    // Taller than an empty page: alone on it, cut at the footer reserve.
                    page.Cut = true;
                    if (!printRow(row, false, H + G)) return false;
                    ++bodyRows;
                    row = after(row);
                }
                keepRowsInGrid();
            } else {
                ++row;
            }
            ++k;
            bool newPage = false;
            if (!plat::callOut(&g, g.OnPrintNewPage, &g, row, newPage)) return false;
            keepRowsInGrid();
            int next = 0;
            if (row <= rect.Bottom) {
                if (!heightOf(row, next)) return false;
                row = measured(row);
            }
            keepRowsInGrid();
            const bool full = row <= rect.Bottom && y - next <= H + G;
            if ((full || row > rect.Bottom || newPage) && pageDrawn(p + 1)) {
                if (!plat::callOut(&g, g.OnPrintPageDone, &g, *canvas, row, y, p + 1, W, H)) return false;
                if (!plat::callOut(&g, g.OnPrintCancel, &g, p + 1, cancel)) return false;
                keepRowsInGrid();
            }
            // A break asked for after the last row would only open an empty page.
            if ((full || newPage) && row <= rect.Bottom) {
                finishPage(start, end, y, page, band);
                layout.Pages.push_back(std::move(page));
                pageClosed = true;
                k = 0;
                lastPrinted = row;
                // A cancelled print opens no page it will not fill.
                if (!cancel && !startNextPage()) return false;
                keepRowsInGrid();
                if (g.FastPrint() && p + 1 >= g.FPrintPageTo) row = rect.Bottom + 1;
                ++p;
                ++bp;
                E = headerReserve();
                G = footerReserve();
                openPage();
            }
        }
        if (!(pageClosed && lastPrinted == row)) {
            finishPage(start, end, y, page, band);
            layout.Pages.push_back(std::move(page));
        }
        start = end = end + 1;
        if (start <= rect.Right && !cancel && !startNextPage()) return false;
        ++p;
    }
    g.FFontscalefactor = 1.0;
    Pages = p;
    return true;
}

// ---------------------------------------------------------------- the grid's operations

namespace {

// The page of a printer in its device pixels, and its resolution.
QRect printerPage(QPrinter& P) { return QRect(0, 0, P.width(), P.height()); }

}  // namespace

QPrinter& TExStringGrid::Printer() {
    if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

const TPrintLayout& TExStringGrid::PrintLayout() const {
    static const TPrintLayout none;
    return FPrintLayout ? *FPrintLayout : none;
}

int TExStringGrid::MapFontHeight(int PointSize) const { return PrintFontHeight(PointSize, FFontscalefactor); }

int TExStringGrid::MapFontSize(int Height) { return int(std::trunc(Height * 72.0 / 254.0)); }


void TExStringGrid::Print() { PrintRect(plat::TGridRect{0, 0, ColCount() - 1, RowCount() - 1}); }
void TExStringGrid::PrintSelection() { PrintRect(Selection()); }
void TExStringGrid::PrintRect(const plat::TGridRect& GridRect) { TGridPrinter::PrintCore(*this, GridRect, false); }
void TExStringGrid::PrintSelectedRows() { TGridPrinter::PrintCore(*this, plat::TGridRect{0, 0, ColCount() - 1, RowCount() - 1}, true); }
void TExStringGrid::PrintSelectedCols() { PrintSelectedRows(); }
void TExStringGrid::PrintPreview(plat::TCanvas& Canvas, const TRect& DisplayRect) {
    PrintPreviewRect(Canvas, DisplayRect, plat::TGridRect{0, 0, ColCount() - 1, RowCount() - 1});
}
void TExStringGrid::PrintPreviewRect(plat::TCanvas& Canvas, const TRect& DisplayRect, const plat::TGridRect& GridRect) {
    TGridPrinter::PreviewCore(*this, Canvas, DisplayRect, GridRect, false);
}
void TExStringGrid::PrintPreviewSelection(plat::TCanvas& Canvas, const TRect& DisplayRect) {
    TGridPrinter::PreviewCore(*this, Canvas, DisplayRect, Selection(), false);
}
void TExStringGrid::PrintPreviewSelectedRows(plat::TCanvas& Canvas, const TRect& DisplayRect) {
    TGridPrinter::PreviewCore(*this, Canvas, DisplayRect, plat::TGridRect{0, 0, ColCount() - 1, RowCount() - 1}, true);
}
void TExStringGrid::PrintPreviewSelectedCols(plat::TCanvas& Canvas, const TRect& DisplayRect) {
    PrintPreviewSelectedRows(Canvas, DisplayRect);
}

namespace {
double deviceDpiX(QPaintDevice* D) { return D && D->logicalDpiX() > 0 ? D->logicalDpiX() : plat::ScreenPixelsPerInch; }
double deviceDpiY(QPaintDevice* D) { return D && D->logicalDpiY() > 0 ? D->logicalDpiY() : plat::ScreenPixelsPerInch; }
}  // namespace

void TExStringGrid::PrintDrawRect(plat::TCanvas& Canvas, const TRect& DrawRect, const plat::TGridRect& GridRect) {
    FPrintRect = GridRect;
    FPrevRect = DrawRect;
    FPrintPageFrom = FPrintPageTo = 1;
    FPrintNrOfPages = 1;
    TGridPrinter pass(*this, &Canvas, 1, DrawRect.toQRect(), deviceDpiX(Canvas.Device()), deviceDpiY(Canvas.Device()),
                      nullptr);
    // The pass's handlers may free the grid: its layout is kept only on a grid still there.
    const auto keep = plat::onExitAlive(this, [&] { FPrintLayout = std::make_unique<TPrintLayout>(std::move(pass.layout)); });
    int pages = 0;
    (void)pass.Run(1, true, false, pages);  // the last step: the layout is kept above if the grid stands
}

void TExStringGrid::PrintDraw(plat::TCanvas& Canvas, const TRect& DrawRect) {
    PrintDrawRect(Canvas, DrawRect, plat::TGridRect{0, 0, ColCount() - 1, RowCount() - 1});
}

void TGridPrinter::PrintCore(TExStringGrid& G, const plat::TGridRect& GridRect, bool SelectedOnly) {
    // The progress hook is the program's code and may free the grid: nothing is printed then.
    if (!plat::runOut(&G, [&] { G.ExportNotification(esExportStart, -1); })) return;
    G.FPrintRect = GridRect;
    TPrintSettings& ps = G.PrintSettings();
    QPrinter& printer = G.Printer();
    if (!ps.UseDefaultOrientation())
        printer.setPageOrientation(ps.Orientation() == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QRect page = printerPage(printer);
    const double dx = deviceDpiX(&printer), dy = deviceDpiY(&printer);
    G.FPrevRect = TRect(0, 0, roundi(254.0 / dx * page.width()), roundi(254.0 / dy * page.height()));
    printer.setDocName(ps.JobName());
    int n = kAllPages;
    if (!G.FastPrint()) {
        TGridPrinter count(G, nullptr, 2, page, dx, dy, &printer);
        if (!count.Run(1, true, SelectedOnly, n)) return;
        G.FPrintLayout = std::make_unique<TPrintLayout>(std::move(count.layout));
    }
    G.FPrintPageFrom = 1;
    G.FPrintPageTo = n;
    G.SetPrintNrOfPages(n);
    if (G.OnPrintStart) {
        int32_t from = G.FPrintPageFrom, to = G.FPrintPageTo;
        if (!plat::callOut(&G, G.OnPrintStart, &G, n, from, to)) return;
        if (from <= 0 || to <= 0 || from > to) return;
        G.FPrintPageFrom = from;
        G.FPrintPageTo = to;
    }
    G.SetPrintNrOfPages(G.FPrintPageTo);
    {
        // The document begins with the first drawing on the canvas and ends with it, whatever the pass does.
        plat::TCanvas canvas(&printer);
        TGridPrinter pass(G, &canvas, 1, page, dx, dy, &printer);
        const auto keep = plat::onExitAlive(&G, [&] { G.FPrintLayout = std::make_unique<TPrintLayout>(std::move(pass.layout)); });
        int pages = 0;
        if (!pass.Run(n, !G.FastPrint(), SelectedOnly, pages)) return;
    }
    (void)plat::runOut(&G, [&] { G.ExportNotification(esExportDone, -1); });
}

void TGridPrinter::PreviewCore(TExStringGrid& G, plat::TCanvas& Canvas, const TRect& DisplayRect,
                        const plat::TGridRect& GridRect, bool SelectedOnly) {
    // The progress hook is the program's code and may free the grid: nothing is drawn then.
    if (!plat::runOut(&G, [&] { G.ExportNotification(esExportStart, -1); })) return;
    G.FPrintRect = GridRect;
    G.FPrevRect = DisplayRect;
    // The pass's handlers may free the grid: the preview then ends without it.
    const auto done = plat::onExitAlive(&G, [&] {
        if (!plat::runOut(&G, [&] { G.ExportNotification(esExportDone, -1); })) return;
        G.SetIsPrintPreview(false);
    });
    const double dx = deviceDpiX(Canvas.Device()), dy = deviceDpiY(Canvas.Device());
    int n = 1;
    if (!G.FastPrint()) {
        TGridPrinter count(G, nullptr, 3, DisplayRect.toQRect(), dx, dy, nullptr);
        if (!count.Run(1, true, SelectedOnly, n)) return;
        G.FPrintLayout = std::make_unique<TPrintLayout>(std::move(count.layout));
    }
    G.SetPrintNrOfPages(n);
    G.SetIsPrintPreview(true);
    if (G.OnPrintStart) {
        int32_t from = 1, to = n;
        if (!plat::callOut(&G, G.OnPrintStart, &G, n, from, to)) return;
        if (from <= 0 || to <= 0 || from > to) return;
    }
    TGridPrinter pass(G, &Canvas, 0, DisplayRect.toQRect(), dx, dy, nullptr);
    const plat::TClipState clip = Canvas.SaveClip();
    Canvas.SelectClipRect(DisplayRect);
    struct RestoreClip {
        plat::TCanvas& c;
        plat::TClipState clip;
        ~RestoreClip() { c.RestoreClip(clip); }
    } restoreClip{Canvas, clip};
    const auto keep = plat::onExitAlive(&G, [&] { G.FPrintLayout = std::make_unique<TPrintLayout>(std::move(pass.layout)); });
    int pages = 0;
    (void)pass.Run(n, !G.FastPrint(), SelectedOnly, pages);  // the last step: the layout is kept above if the grid stands
}

// ---------------------------------------------------------------- measuring helpers of other parts

int TExStringGrid::MaxColumnTextLength(int ACol) {
    int best = 0;
    for (int r = 0; r < RowCount(); ++r) {
        QString t;
        // The save text's handler may free the grid: nothing more is read of it.
        if (!GetSaveCellText(ACol, r, t)) break;
        const QStringList lines = FMultilinecells ? t.split(u'\n') : QStringList{t};
        for (const QString& l : lines) best = std::max(best, int(QString(l).remove(u'\r').size()));
    }
    return best;
}

TRect TExStringGrid::CalcRotatedTextRect(const TRect& Rect, int Angle, TVAlignment VAlign, TAlignment HAlign,
                                         const QString& Text) {
    const TRect r(Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2);
    const QSize ext = Canvas().TextExtent(Text + u'w');
    const QPoint o = RotatedTextOrigin(r, ext, Angle, HAlign, VAlign);
    return TRect(o.x(), o.y(), r.Right, r.Bottom);
}

void TExStringGrid::InvalidateGridRect(const plat::TGridRect& GridRect) {
    const TRect a = CellRect(GridRect.Left, GridRect.Top), z = CellRect(GridRect.Right, GridRect.Bottom);
    const TRect u(std::min(a.Left, z.Left), std::min(a.Top, z.Top), std::max(a.Right, z.Right), std::max(a.Bottom, z.Bottom));
    if (QWidget* vp = viewport()) vp->update(u.toQRect());
}
