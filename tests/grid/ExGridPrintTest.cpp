// Printing: the layout rules read from the layout data, real PDF files read back by the poppler
// tools (page count, page texts, pictures), previews and draws on images.
#include "controls/PictureContainer.h"
#include "grid/ExGrid.h"
#include "grid/ExGridPaint.h"
#include "grid/ExGridPrintLayout.h"
#include "platform/Clock.h"
#include "platform/ImageList.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

// Records the export notifications the print cores send.
class TRecordingGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    std::vector<TGridExportState> states;
    void ExportNotification(TGridExportState AState, int ARow) override {
        if (ARow < 0) states.push_back(AState);
    }
    int count(TGridExportState s) const { return int(std::count(states.begin(), states.end(), s)); }
};

struct PrintFixture {
    QTemporaryDir dir;
    TRecordingGrid g{nullptr};
    explicit PrintFixture(int cols = 4, int rows = 10) {
        SetConfiguratorFormValues(g);
        g.Loaded();
        g.SetColCount(cols);
        g.SetRowCount(rows);
        g.SetFixedRows(1);
        g.SetFixedCols(0);
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) g.SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        QPrinter& p = g.Printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageOrientation(QPageLayout::Portrait);
    }
    QString pdf(const QString& name) {
        const QString path = dir.filePath(name);
        g.Printer().setOutputFileName(path);
        return path;
    }
};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    for (const QString& l : info.split(u'\n'))
        if (l.startsWith(QStringLiteral("Pages:"))) return l.mid(6).trimmed().toInt();
    return -1;
}

// The text of one page (1-based).
QString pdfPageText(const QString& path, int page) {
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), path, QStringLiteral("-")});
}

}  // namespace

// ---------------------------------------------------------------- rules without a device

TEST(ExGridPrintLayoutRules, BandsFitNumbersAndSlots) {
    // Band fill: 100 + 20 spacing per column, limit 400: three columns fit; one wider column still
    // makes a band of its own; the repeated fixed width counts first.
    const std::vector<int> w{100, 100, 100, 100, 1000, 100};
    struct Case {
        const char* name;
        int start, last, limit, fixed, end, used;
    } cases[] = {
        {"three fit", 0, 5, 400, 0, 2, 360},
        {"all fit", 0, 3, 10000, 0, 3, 480},
        {"too wide alone", 4, 5, 400, 0, 4, 1020},
        {"fixed columns first", 0, 5, 400, 120, 1, 360},
    };
    for (const Case& c : cases) {
        const TPrintBandFill f = FillPrintBand(w, 20, c.start, c.last, c.limit, c.fixed);
        EXPECT_EQ(f.End, c.end) << c.name;
        EXPECT_EQ(f.Used, c.used) << c.name;
    }
    // Fit: S 1200, F 200, room 700 -> 0.5; held by the mode; a custom refusal keeps 1.
    const auto yes = [](double&) { return true; };
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpAlways, 700, 1200, 200, yes), 0.5);
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpShrink, 700, 1200, 200, yes), 0.5);
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpShrink, 2200, 1200, 200, yes), 1.0) << "shrink never enlarges";
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpGrow, 700, 1200, 200, yes), 1.0) << "grow never reduces";
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpGrow, 2200, 1200, 200, yes), 2.0);
    double asked = 0;
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpCustom, 700, 1200, 200,
                                    [&](double& f) {
                                        asked = f;
                                        return false;
                                    }),
                     1.0);
    EXPECT_DOUBLE_EQ(asked, 0.5);
    EXPECT_DOUBLE_EQ(PrintFitFactor(fpCustom, 700, 1200, 200,
                                    [](double& f) {
                                        f = 0.75;
                                        return true;
                                    }),
                     0.75);
    EXPECT_EQ(PrintFontHeight(10, 0.5), -17);
    EXPECT_EQ(PrintFontHeight(10, 1.0), -35);
    // Page numbers: bands, totals, offsets, and a fast print without a total.
    EXPECT_EQ(PrintPageNumberText(3, 4, 2, 1, 9, true, 0, "/", 0), "2-1");
    EXPECT_EQ(PrintPageNumberText(1, 3, 3, 1, 7, true, 0, "/", 0), "3/7");
    EXPECT_EQ(PrintPageNumberText(1, 3, 3, 1, 7, true, 0, "/", 10), "3/17");
    EXPECT_EQ(PrintPageNumberText(1, 3, 3, 1, 2147483647, false, 0, "/", 10), "3");
    EXPECT_EQ(PrintPageNumberText(1, 1, 1, 1, 1, true, 0, "/", 0), "1") << "a single page shows no total";
    EXPECT_EQ(PrintPageNumberText(1, 3, 3, 1, 7, true, 100, "", 0), "103");
    // Slots: a left item goes in front, right and centre items behind.
    TPrintSlotTexts s;
    PutPrintSlotItem(s, ppTopLeft, "12:00");
    PutPrintSlotItem(s, ppTopLeft, "Title");
    PutPrintSlotItem(s, ppBottomRight, "a");
    PutPrintSlotItem(s, ppBottomRight, "b");
    PutPrintSlotItem(s, ppNone, "lost");
    EXPECT_EQ(s[psTopLeft], "Title 12:00 ");
    EXPECT_EQ(s[psBottomRight], " a b");
    EXPECT_TRUE(s[psTopCenter].isEmpty());
}

TEST(ExGridPrintLayoutRules, GraphicPlacementByBothAlignments) {
    // A cell 400 wide and 200 high (y up: the top is -50, the bottom -250), a graphic 40 x 60, inset 3.
    const plat::TRect cell(100, -50, 500, -250);
    struct Case {
        const char* name;
        TCellHAlign h;
        TCellVAlign v;
        plat::TRect graphic, text;
    } cases[] = {
        {"left, top: the text starts after it", haLeft, vaTop, {103, -53, 143, -113}, {143, -50, 500, -250}},
        {"before the text, centred", haBeforeText, vaCenter, {103, -120, 143, -180}, {143, -50, 500, -250}},
        {"right, bottom: the text ends before it", haRight, vaBottom, {457, -187, 497, -247}, {100, -50, 457, -250}},
        {"after the text, under it: the text ends above it", haAfterText, vaUnderText, {457, -187, 497, -247},
         {100, -50, 457, -187}},
        {"centred, above the text: the text starts below it", haCenter, vaAboveText, {280, -53, 320, -113},
         {100, -113, 500, -250}},
        {"the whole cell", haFull, vaFull, cell, cell},
    };
    for (const Case& c : cases) {
        const TPrintGraphicPlace p = PlacePrintGraphic(cell, 40, 60, c.h, c.v, 3);
        EXPECT_EQ(p.Graphic, c.graphic) << c.name;
        EXPECT_EQ(p.Text, c.text) << c.name;
    }
}

TEST(ExGridPrintLayoutRules, TurnedTextStartsByItsQuadrant) {
    // Projected extents a = |sin h|, b = |cos w|, c = |cos h|, d = |sin w|: the turned box is
    // a + b = 36 wide and c + d = 39 high. Alignments: 0 left / top, 1 right / centre, 2 centre / bottom.
    const plat::TRect r(10, 20, 110, 120);
    struct Case {
        const char* name;
        int angle, h, v;
        QPoint start;
    } cases[] = {
        {"first quadrant: bottom-left of the box", 45, 0, 0, {10, 50}},
        {"second quadrant", 135, 0, 0, {38, 59}},
        {"third quadrant", 225, 0, 0, {46, 29}},
        {"fourth quadrant", 315, 0, 0, {18, 20}},
        {"a negative angle is the same turn", -45, 0, 0, {18, 20}},
        {"first quadrant, right and bottom", 45, 1, 2, {74, 111}},
        {"fourth quadrant, centred both ways", 315, 2, 1, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceRotatedText(r, c.h, c.v, 8, 28, 9, 30, c.angle), c.start) << c.name;
    // The quarter turns of a 40 x 12 text: upward starts at the box's bottom-left, downward at its top-right.
    EXPECT_EQ(PlaceRotatedText(r, 0, 0, 12, 0, 0, 40, 90), QPoint(10, 60));
    EXPECT_EQ(PlaceRotatedText(r, 0, 0, 0, 40, 12, 0, 180), QPoint(50, 32));
    EXPECT_EQ(PlaceRotatedText(r, 0, 0, 12, 0, 0, 40, 270), QPoint(22, 20));
    EXPECT_EQ(PlaceRotatedText(r, 0, 0, 0, 40, 12, 0, 360), QPoint(10, 20));
}

// ---------------------------------------------------------------- PDF files

TEST(ExGridPrint, PageCountsAndPageNumbersInThePdf) {
    struct Case {
        const char* name;
        int cols, colWidth;
        bool fast;
        int maxOffset;
        int page;
        QString expect, absent;
    } cases[] = {
        {"one band, total", 3, 0, false, 0, 3, "3/7", ""},
        {"one band, total offset", 3, 0, false, 10, 3, "3/17", ""},
        {"fast print, no total", 3, 0, true, 0, 3, "3", "3/"},
    };
    for (const Case& c : cases) {
        PrintFixture f(c.cols, 21);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetPageNr(ppBottomRight);
        ps.SetPageNumSep("/");
        ps.SetPagePrefix("Page");
        ps.SetMaxPagesOffset(c.maxOffset);
        f.g.SetFastPrint(c.fast);
        // Three rows a page: 21 body rows make seven pages.
        int onPage = 0;
        f.g.OnPrintNewPage = [&](QObject*, int32_t, bool& NewPage) {
            if (++onPage == 3) {
                NewPage = true;
                onPage = 0;
            }
        };
        f.g.OnPrintStart = [&](QObject*, int32_t, int32_t&, int32_t&) { onPage = 0; };
        const QString path = f.pdf("pages.pdf");
        f.g.Print();
        const int pages = pdfPages(path);
        EXPECT_EQ(pages, 7) << c.name;
        if (!c.fast) {
            EXPECT_EQ(f.g.PrintNrOfPages(), pages) << c.name;
        }
        const QString text = pdfPageText(path, c.page);
        EXPECT_TRUE(text.contains("Page " + c.expect)) << c.name << ": " << text.toStdString();
        if (!c.absent.isEmpty()) EXPECT_FALSE(text.contains(c.absent)) << c.name;
    }
}

TEST(ExGridPrint, ThreeBandsNumberPagesWithinTheirBand) {
    PrintFixture f(3, 6);
    TPrintSettings& ps = f.g.PrintSettings();
    ps.SetPageNr(ppTopRight);
    ps.SetUseFixedWidth(true);
    ps.SetFixedWidth(1500);  // 15 cm a column: one column a band on A4
    int onPage = 0;
    f.g.OnPrintNewPage = [&](QObject*, int32_t, bool& NewPage) {
        if (++onPage == 3) {
            NewPage = true;
            onPage = 0;
        }
    };
    f.g.OnPrintStart = [&](QObject*, int32_t, int32_t&, int32_t&) { onPage = 0; };
    std::vector<int> pageEvents;
    f.g.OnPrintPage = [&](QObject*, plat::TCanvas&, int32_t PageNr, int32_t, int32_t) { pageEvents.push_back(PageNr); };
    const QString path = f.pdf("bands.pdf");
    f.g.Print();
    const TPrintLayout& L = f.g.PrintLayout();
    ASSERT_EQ(L.Bands.size(), 3u);
    EXPECT_EQ(pdfPages(path), f.g.PrintNrOfPages());
    EXPECT_EQ(pdfPages(path), 6);
    EXPECT_TRUE(pdfPageText(path, 1).contains("1-1"));
    EXPECT_TRUE(pdfPageText(path, 2).contains("2-1"));
    EXPECT_TRUE(pdfPageText(path, 3).contains("1-2"));
    EXPECT_TRUE(pdfPageText(path, 3).contains("c1r1")) << "the second band prints the second column";
    // The first page of every later band hears OnPrintPage twice: once started, once as the band starts.
    EXPECT_EQ(pageEvents, (std::vector<int>{1, 2, 3, 3, 4, 5, 5, 6}));
    // Centred bands: the 15 cm column sits in the middle of the page.
    const TPrintBand& b = L.Bands[1];
    EXPECT_EQ(b.Left[1], (L.PageWidth - b.Used) / 2);
}

TEST(ExGridPrint, CenteredOrFromTheLeftMargin) {
    for (bool centred : {true, false}) {
        PrintFixture f(2, 3);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetCentered(centred);
        ps.SetLeftSize(150);
        ps.SetUseFixedWidth(true);
        ps.SetFixedWidth(500);
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        const TPrintLayout& L = f.g.PrintLayout();
        ASSERT_EQ(L.Bands.size(), 1u);
        const TPrintBand& b = L.Bands[0];
        EXPECT_EQ(b.Used, 1000);
        if (centred)
            EXPECT_EQ(b.Left[0], (L.PageWidth - 1000) / 2) << "LeftSize is ignored";
        else
            EXPECT_EQ(b.Left[0], 150);
        EXPECT_EQ(b.Left[1] - b.Left[0], 500);
        EXPECT_EQ(b.Left[2] - b.Left[1], 500);
    }
}

TEST(ExGridPrint, FitFactorScalesColumnsAndFonts) {
    struct Case {
        const char* name;
        TFitToPage mode;
        int fixedWidth;
        bool allow;
        bool below1, above1;
    } cases[] = {
        {"shrink reduces wide columns", fpShrink, 3000, true, true, false},
        {"shrink never enlarges", fpShrink, 100, true, false, false},
        {"grow enlarges narrow columns", fpGrow, 100, true, false, true},
        {"grow never reduces", fpGrow, 3000, true, false, false},
        {"custom refused keeps 1", fpCustom, 3000, false, false, false},
        {"custom allowed", fpCustom, 3000, true, true, false},
    };
    for (const Case& c : cases) {
        PrintFixture f(2, 3);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetFitToPage(c.mode);
        ps.SetUseFixedWidth(true);
        ps.SetFixedWidth(c.fixedWidth);
        bool asked = false;
        f.g.OnFitToPage = [&](QObject*, double&, bool& Allow) {
            asked = true;
            Allow = c.allow;
        };
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        const double fac = f.g.PrintLayout().Factor;
        EXPECT_EQ(fac < 1.0, c.below1) << c.name;
        EXPECT_EQ(fac > 1.0, c.above1) << c.name;
        EXPECT_EQ(asked, c.mode == fpCustom) << c.name;
        EXPECT_EQ(f.g.PrintLayout().Widths[0], int(std::lround(c.fixedWidth * fac))) << c.name;
    }
    // The factor scales the printed fonts while cells print.
    PrintFixture f(2, 3);
    f.g.PrintSettings().SetFitToPage(fpCustom);
    f.g.OnFitToPage = [](QObject*, double& F, bool&) { F = 0.5; };
    std::vector<int> heights;
    f.g.OnCustomCellDraw = [&](QObject*, QPainter*, int32_t, int32_t, TGridDrawState, const QRect&, bool Printing) {
        if (Printing) heights.push_back(f.g.MapFontHeight(10));
    };
    QImage img(400, 560, QImage::Format_RGB32);
    plat::TCanvas cv(&img);
    f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(heights.front(), -17);
    EXPECT_EQ(f.g.MapFontHeight(10), -35) << "the factor is 1 again after the cells";
    EXPECT_EQ(TExStringGrid::MapFontSize(35), 9);
}

namespace {
// The rows a page of the last layout printed, repeated fixed rows marked by minus one minus the row.
std::vector<int> rowsOf(const TPrintPage& p) {
    std::vector<int> out;
    for (const TPrintRowStep& r : p.Rows) out.push_back(r.Repeated ? -1 - r.Row : r.Row);
    return out;
}
}  // namespace

TEST(ExGridPrint, RepeatedFixedRowsSelectedRowsAndBreaks) {
    const auto preview = [](PrintFixture& f) {
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
    };
    {
        // Fixed rows repeat on every page after the first.
        PrintFixture f(2, 7);
        f.g.PrintSettings().SetRepeatFixedRows(true);
        f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow == 4; };
        preview(f);
        const auto& P = f.g.PrintLayout().Pages;
        ASSERT_EQ(P.size(), 2u);
        EXPECT_EQ(rowsOf(P[0]), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(rowsOf(P[1]), (std::vector<int>{-1, 4, 5, 6}));
        // Rows follow each other by their advance.
        EXPECT_EQ(P[1].Rows[1].Y, P[1].Rows[0].Y - P[1].Rows[0].Advance);
    }
    {
        // ...and on the first page too when the rectangle starts below them.
        PrintFixture f(2, 7);
        f.g.PrintSettings().SetRepeatFixedRows(true);
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreviewRect(cv, plat::TRect(0, 0, 400, 560), plat::TGridRect{0, 3, 1, 5});
        ASSERT_EQ(f.g.PrintLayout().Pages.size(), 1u);
        EXPECT_EQ(rowsOf(f.g.PrintLayout().Pages[0]), (std::vector<int>{-1, 3, 4, 5}));
    }
    for (bool always : {false, true}) {
        // A disjunct selection prints its rows only; the fixed rows with FixedCellsAlways.
        PrintFixture f(2, 10);
        f.g.MouseActions().SetDisjunctRowSelect(true);
        f.g.SetRowSelect(3, true);
        f.g.SetRowSelect(7, true);
        f.g.PrintSettings().SetFixedCellsAlways(always);
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreviewSelectedRows(cv, plat::TRect(0, 0, 400, 560));
        ASSERT_EQ(f.g.PrintLayout().Pages.size(), 1u);
        EXPECT_EQ(rowsOf(f.g.PrintLayout().Pages[0]), always ? (std::vector<int>{0, 3, 7}) : (std::vector<int>{3, 7}));
    }
    {
        // Cancel stops after the current page.
        PrintFixture f(2, 10);
        f.g.OnPrintNewPage = [](QObject*, int32_t, bool& NewPage) { NewPage = true; };
        int cancels = 0;
        f.g.OnPrintCancel = [&](QObject*, int32_t PageNr, bool& Cancel) {
            ++cancels;
            Cancel = PageNr == 2;
        };
        const QString path = f.pdf("cancel.pdf");
        f.g.Print();
        EXPECT_EQ(f.g.PrintLayout().Pages.size(), 2u);
        EXPECT_EQ(cancels, 2);
        EXPECT_EQ(pdfPages(path), 2);
    }
}

TEST(ExGridPrint, StartNotificationRangesAndTheDrawnPage) {
    {
        // A refused range prints nothing and sends no end notification.
        PrintFixture f(2, 5);
        f.g.OnPrintStart = [](QObject*, int32_t, int32_t& From, int32_t&) { From = 0; };
        const QString path = f.pdf("none.pdf");
        f.g.Print();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(f.g.count(esExportStart), 1);
        EXPECT_EQ(f.g.count(esExportDone), 0);
        // A preview still sends it, and draws nothing.
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        QImage blank = img;
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        cv.Release();
        EXPECT_EQ(f.g.count(esExportDone), 1);
        EXPECT_FALSE(f.g.IsPrintPreview());
        EXPECT_EQ(img, blank);
    }
    {
        // PreviewPage 3: pages 1 and 2 are laid out, only page 3 is drawn.
        PrintFixture f(2, 10);
        f.g.PrintSettings().SetPageNr(ppTopLeft);
        f.g.PrintSettings().SetBorders(pbAround);
        f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow % 3 == 0; };
        std::vector<int> drawnPages, donePages;
        f.g.OnPrintPage = [&](QObject*, plat::TCanvas&, int32_t PageNr, int32_t, int32_t) { drawnPages.push_back(PageNr); };
        f.g.OnPrintPageDone = [&](QObject*, plat::TCanvas&, int32_t, int32_t, int32_t LastPage, int32_t, int32_t) {
            donePages.push_back(LastPage);
        };
        f.g.SetPreviewPage(3);
        EXPECT_EQ(f.g.PreviewPage(), 3);
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        cv.Release();
        const TPrintLayout& L = f.g.PrintLayout();
        ASSERT_EQ(L.Pages.size(), 4u);
        for (const TPrintPage& p : L.Pages) EXPECT_EQ(p.Drawn, p.Number == 3) << p.Number;
        ASSERT_FALSE(L.Cells.empty());
        for (const TPrintCellBox& c : L.Cells) EXPECT_EQ(c.Page, 3);
        EXPECT_EQ(rowsOf(L.Pages[2]), (std::vector<int>{6, 7, 8}));
        EXPECT_EQ(donePages, (std::vector<int>{3}));
        EXPECT_EQ(drawnPages, (std::vector<int>{3}));
        EXPECT_TRUE(L.Pages[2].Slots[psTopLeft].contains("3/4"));
        // Something was drawn: the frame of page 3.
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        EXPECT_GT(dark, 100);
    }
    {
        // Drawing on a canvas: page 1 only, no start or end notification.
        PrintFixture f(2, 40);
        f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow % 3 == 0; };
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        f.g.PrintDraw(cv, plat::TRect(0, 0, 400, 560));
        EXPECT_TRUE(f.g.states.empty());
        for (const TPrintCellBox& c : f.g.PrintLayout().Cells) EXPECT_EQ(c.Page, 1);
        EXPECT_FALSE(f.g.PrintLayout().Cells.empty());
    }
}

TEST(ExGridPrint, TallRowAloneAndCutAndWideGrids) {
    {
        PrintFixture f(2, 4);
        f.g.PrintSettings().SetNoAutoSizeRow(true);
        // Row 2 is one and a half pages high.
        f.g.SetRowHeights(2, int(297 * 1.5 / 25.4 * 96));
        const QString path = f.pdf("tall.pdf");
        f.g.Print();
        const TPrintLayout& L = f.g.PrintLayout();
        ASSERT_EQ(L.Pages.size(), 3u);
        EXPECT_EQ(rowsOf(L.Pages[0]), (std::vector<int>{0, 1}));
        EXPECT_EQ(rowsOf(L.Pages[1]), (std::vector<int>{2}));
        EXPECT_TRUE(L.Pages[1].Cut);
        EXPECT_EQ(rowsOf(L.Pages[2]), (std::vector<int>{3}));
        // Its cell boxes end at the footer reserve, inside the page.
        for (const TPrintCellBox& c : L.CellsOfPage(2))
            if (c.Row == 2) EXPECT_GE(c.Rect.Bottom, L.PageHeight);
        EXPECT_EQ(pdfPages(path), 3);
    }
    {
        PrintFixture f(600, 2);
        f.g.PrintSettings().SetFitToPage(fpNever);
        const QString path = f.pdf("wide.pdf");
        f.g.Print();
        const TPrintLayout& L = f.g.PrintLayout();
        ASSERT_FALSE(L.Bands.empty());
        EXPECT_EQ(L.Bands.back().End, 599);
        EXPECT_EQ(f.g.GetPrintColWidth(599), L.Widths[599]);
        EXPECT_GT(f.g.GetPrintColWidth(599), 0);
        EXPECT_TRUE(pdfPageText(path, pdfPages(path)).contains("c599r1"));
    }
}

// A reference grid printed to PDF and turned into low-resolution pictures: the coloured fill, a
// border on a cell edge and nothing outside the page frame. CONF_PRINT_PICTURES names a folder to
// keep the PDF and the pictures in for looking at them.
TEST(ExGridPrint, ReferenceGridPictures) {
    PrintFixture f(7, 12);
    TExStringGrid& g = f.g;
    g.SetFixedCols(1);
    TPrintSettings& ps = g.PrintSettings();
    ps.SetUseFixedWidth(true);
    ps.SetFixedWidth(600);  // three bands of two columns beside the fixed one on A4
    ps.SetRepeatFixedCols(true);
    ps.SetRepeatFixedRows(true);
    ps.SetBorders(pbAround);
    ps.SetPrintGraphics(true);
    ps.SetTitle(ppTopCenter);
    ps.SetTitleText("Reference grid");
    ps.SetPageNr(ppBottomRight);
    ps.SetDate(ppTopLeft);
    g.SetCells(2, 2, "merged over two columns and two rows");
    g.MergeCells(2, 2, 2, 2);
    g.AddRotated(3, 0, 90, "Turned");
    g.SetCells(1, 4, "<b>bold</b> and <i>italic</i>");
    g.SetCells(1, 5, "{\\rtf1\\ansi {\\b Rich} text\\par}");
    g.AddCheckBox(1, 6, true, false);
    plat::TBitmap* bmp = g.CreateBitmap(1, 7, false, 0, 0);
    bmp->SetSize(16, 16);
    bmp->Canvas().Brush().SetColor(0x00FF00);
    bmp->Canvas().FillRect(plat::TRect(0, 0, 16, 16));
    bmp->Canvas().Release();
    g.SetColors(1, 3, 0x0000FF);  // red (0x00BBGGRR)
    g.SetColors(4, 8, 0xFF0000);  // blue, in the second band
    g.OnGetCellPrintBorder = [](QObject*, int32_t ARow, int32_t ACol, QPen& Pen, TCellBorders& Borders) {
        // The frame alone draws no cell lines: rows 9 and 10 ask for their own.
        if (ARow == 9) {
            Borders = TCellBorders{cbTop, cbLeft, cbRight, cbBottom};
            Pen.setStyle(ACol % 2 ? Qt::DashLine : Qt::DotLine);
        }
        if (ARow == 10) {
            Borders = TCellBorders{cbBottom};
            Pen.setWidth(2);
            Pen.setColor(Qt::darkGreen);
        }
    };
    const QString keep = qEnvironmentVariable("CONF_PRINT_PICTURES");
    const QString folder = keep.isEmpty() ? f.dir.path() : keep;
    const QString path = folder + "/reference.pdf";
    g.Printer().setOutputFileName(path);
    g.Print();
    const TPrintLayout& L = g.PrintLayout();
    ASSERT_EQ(L.Bands.size(), 3u);
    const int pages = pdfPages(path);
    ASSERT_EQ(pages, int(L.Pages.size()));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), path,
                                     folder + "/page"});
    // 30 dots per inch: one dot is 254/30 tenths of a millimetre.
    const double dot = 254.0 / 30.0;
    for (int p = 1; p <= pages; ++p) {
        QImage img(QStringLiteral("%1/page-%2.png").arg(folder).arg(p));
        if (img.isNull()) img.load(QStringLiteral("%1/page-%2.png").arg(folder).arg(p, 2, 10, QChar(u'0')));
        ASSERT_FALSE(img.isNull()) << p;
        const TPrintPage& page = L.Pages[size_t(p - 1)];
        const TPrintBand& band = L.Bands[size_t(page.Band - 1)];
        // The printable area starts at the printer's margins.
        const QMarginsF m = g.Printer().pageLayout().marginsPoints();
        const int ox = int(std::lround(m.left() / 72.0 * 30)), oy = int(std::lround(m.top() / 72.0 * 30));
        const auto px = [&](int x) { return ox + int(std::lround(x / dot)); };
        const auto py = [&](int y) { return oy + int(std::lround(-y / dot)); };
        // Nothing outside the frame of the table, save the header and footer lines.
        const int x0 = px(band.RepeatFixedCols ? band.Left[0] : band.Left[size_t(band.Start)]) - 2;
        const int x1 = px(band.Left[size_t(band.End) + 1]) + 2;
        const int yt = py(-page.HeaderReserve - ps.TitleSpacing()) - 2, yb = py(page.FrameBottom) + 2;
        int outside = 0;
        for (int y = yt; y < yb && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((x < x0 || x > x1) && qGray(img.pixel(x, y)) < 200) ++outside;
        EXPECT_EQ(outside, 0) << "page " << p;
        for (int y = yb + 1; y < py(L.PageHeight + page.FooterReserve) - 2 && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) EXPECT_GE(qGray(img.pixel(x, y)), 200) << p << " " << x << "," << y;
        // The frame's left edge is dark along the rows.
        const int midY = (py(page.Rows.front().Y) + yb) / 2;
        int dark = 0;
        for (int x = x0; x <= x0 + 4; ++x) dark += qGray(img.pixel(x, midY)) < 160;
        EXPECT_GT(dark, 0) << "frame on page " << p;
    }
    // The coloured fills, inside their cells' boxes.
    const auto colourIn = [&](int pageNo, int col, int row, auto test) {
        QImage img(QStringLiteral("%1/page-%2.png").arg(folder).arg(pageNo));
        const QMarginsF m = g.Printer().pageLayout().marginsPoints();
        const int ox = int(std::lround(m.left() / 72.0 * 30)), oy = int(std::lround(m.top() / 72.0 * 30));
        for (const TPrintCellBox& c : L.CellsOfPage(pageNo))
            if (c.Col == col && c.Row == row) {
                const int cx = ox + int(std::lround((c.Rect.Left + c.Rect.Right) / 2 / dot));
                const int cy = oy + int(std::lround(-(c.Rect.Top + c.Rect.Bottom) / 2 / dot));
                return test(img.pixel(cx, cy - 1)) || test(img.pixel(cx, cy + 1));
            }
        return false;
    };
    EXPECT_TRUE(colourIn(1, 1, 3, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }));
    // Row 10's green bottom line lies on its cells' lower edge.
    {
        QImage img(QStringLiteral("%1/page-1.png").arg(folder));
        const QMarginsF m = g.Printer().pageLayout().marginsPoints();
        const int ox = int(std::lround(m.left() / 72.0 * 30)), oy = int(std::lround(m.top() / 72.0 * 30));
        bool found = false;
        for (const TPrintCellBox& c : L.CellsOfPage(1))
            if (c.Col == 1 && c.Row == 10) {
                const int cx = ox + int(std::lround((c.Rect.Left + c.Rect.Right) / 2 / dot));
                const int by = oy + int(std::lround(-c.Rect.Bottom / dot));
                for (int y = by - 1; y <= by + 1; ++y) {
                    const QRgb p = img.pixel(cx, y);
                    found = found || (qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30);
                }
            }
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(colourIn(2, 4, 8, [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; }));
}

TEST(ExGridPrint, HeaderAndFooterSlotsAndTitles) {
    plat::setLocalNowSource([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    struct Reset {
        ~Reset() { plat::setLocalNowSource(nullptr); }
    } reset;
    {
        // Items in the order time, date, page number, title: in front in a left slot, behind in a right one.
        PrintFixture f(2, 3);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetTime(ppTopLeft);
        ps.SetDate(ppTopLeft);
        ps.SetPageNr(ppBottomRight);
        ps.SetPagePrefix("Page");
        ps.SetDateFormat("yyyy-mm-dd");
        ps.SetTitle(ppBottomRight);
        ps.SetTitleText("Report");
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        const TPrintPage& p = f.g.PrintLayout().Pages.at(0);
        EXPECT_EQ(p.Slots[psTopLeft], "2026-03-04 05:06 ");
        EXPECT_EQ(p.Slots[psBottomRight], " Page 1  Report");
        EXPECT_TRUE(p.Slots[psTopCenter].isEmpty());
    }
    {
        // The default date form under a locale whose short date spells its month ("d MMM yyyy"):
        // the "/" stands for a separator of its own, never a blank.
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        PrintFixture f(2, 3);
        f.g.PrintSettings().SetDate(ppTopRight);
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        QLocale::setDefault(before);
        EXPECT_EQ(f.g.PrintLayout().Pages.at(0).Slots[psTopRight], " 04/03/2026");
    }
    {
        // Plain title lines: the first joins the slot, the others print under it.
        PrintFixture f(2, 3);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetTitle(ppTopCenter);
        ps.SetTitleLines({"First title line", "Second title line"});
        const QString path = f.pdf("lines.pdf");
        f.g.Print();
        const TPrintLayout& L = f.g.PrintLayout();
        EXPECT_EQ(L.Pages.at(0).Slots[psTopCenter], "First title line");
        EXPECT_EQ(L.HtmlTitleHeight, 0);
        // The reserve holds the second line: the rows start below both.
        EXPECT_EQ(L.Pages[0].HeaderReserve, L.TextHeight8 + 2 * L.HeaderHeight);
        const QString text = pdfPageText(path, 1);
        EXPECT_LT(text.indexOf("First title line"), text.indexOf("Second title line"));
        EXPECT_LT(text.indexOf("Second title line"), text.indexOf("c0r0"));
    }
    {
        // HTML title lines render apart, and the rows start below them on every page.
        PrintFixture f(2, 8);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetTitle(ppTopLeft);
        ps.SetTitleLines({"<b>Bold</b> ", "title"});
        f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow == 4; };
        const QString path = f.pdf("html.pdf");
        f.g.Print();
        const TPrintLayout& L = f.g.PrintLayout();
        ASSERT_EQ(L.Pages.size(), 2u);
        EXPECT_GT(L.HtmlTitleHeight, 0);
        for (const TPrintPage& p : L.Pages) {
            EXPECT_TRUE(p.Slots[psTopLeft].isEmpty());
            EXPECT_EQ(p.Rows.front().Y, -p.HeaderReserve - ps.TitleSpacing() - L.HtmlTitleHeight);
        }
        EXPECT_TRUE(pdfPageText(path, 2).contains("Bold title"));
    }
}

TEST(ExGridPrint, MaxColumnTextLengthCountsLinesWhenMultiLine) {
    PrintFixture f(2, 3);
    f.g.SetCells(1, 1, "ab\nabcdefg");
    f.g.SetCells(1, 2, "abcd");
    f.g.SetMultilinecells(true);
    EXPECT_EQ(f.g.MaxColumnTextLength(1), 7);
    f.g.SetMultilinecells(false);
    EXPECT_EQ(f.g.MaxColumnTextLength(1), 10);
    EXPECT_EQ(f.g.MaxColumnTextLength(0), 4) << "c0r0";
}

namespace {

// One page of a PDF as a picture, and where page units (0.1 mm, y negative below the top) land on it.
struct PagePicture {
    QImage img;
    int ox = 0, oy = 0;
    double dot = 1;
    QPoint at(int x, int y) const { return {ox + int(std::lround(x / dot)), oy + int(std::lround(-y / dot))}; }
    QRgb pixel(int x, int y) const { return img.pixel(at(x, y)); }
    QRgb centre(const plat::TRect& r) const { return pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
};

PagePicture renderPage(QPrinter& printer, const QString& path, int page, int dpi) {
    const QString out = path + QStringLiteral("-p%1-%2").arg(page).arg(dpi);
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
         QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), path, out});
    PagePicture p;
    p.img.load(out + QStringLiteral(".png"));
    const QMarginsF m = printer.pageLayout().marginsPoints();
    p.ox = int(std::lround(m.left() / 72.0 * dpi));
    p.oy = int(std::lround(m.top() / 72.0 * dpi));
    p.dot = 254.0 / dpi;
    return p;
}

const TPrintCellBox* boxOf(const TPrintLayout& L, int page, int col, int row) {
    for (const TPrintCellBox& b : L.Cells)
        if (b.Page == page && b.Col == col && b.Row == row) return &b;
    return nullptr;
}

bool isColour(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 60 && std::abs(qGreen(c) - g) < 60 && std::abs(qBlue(c) - b) < 60;
}

plat::TBitmap solid(plat::TColor c, int w, int h) {
    plat::TBitmap b(w, h);
    b.Canvas().Brush().SetColor(c);
    b.Canvas().FillRect(plat::TRect(0, 0, w, h));
    b.Canvas().Release();
    return b;
}

// An object that draws its cell itself: a dark green block.
class TBlockDrawer : public QObject, public IGridCellDrawer {
public:
    void Draw(plat::TCanvas& Canvas, const plat::TRect& R, int, int, bool, const QString&) override {
        Canvas.Brush().SetColor(0x008000);
        Canvas.FillRect(R);
    }
    int GetWidth() const override { return 24; }
    int GetHeight() const override { return 12; }
};

}  // namespace

// Every picture kind prints where the layout placed it, drawn by the screen's routine: colours
// probed at the centre of each graphic's box in the rendered page.
TEST(ExGridPrint, PictureGraphicsPrintWhereTheLayoutPlacesThem) {
    PrintFixture f(3, 10);
    TExStringGrid& g = f.g;
    TPrintSettings& ps = g.PrintSettings();
    ps.SetBorders(pbNoborder);
    ps.SetPrintGraphics(true);
    ps.SetUseFixedWidth(true);
    ps.SetFixedWidth(600);
    for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString());
    plat::TImageList images(16, 16);
    images.Add(solid(plat::clRed, 16, 16));
    images.Add(solid(plat::clBlue, 16, 16));
    g.SetGridImages(&images);
    // Beside its text: the image takes no room of its own in the grid's measure, yet prints whole.
    g.AddImageIdx(1, 1, 0, haLeft, vaTop);
    g.SetCells(1, 1, "Imaged");
    // An icon whose middle is see-through: the yellow cell shows there.
    plat::TBitmap* icon = g.CreateIcon(1, 2, haLeft, vaTop);
    *icon = solid(plat::clBlue, 16, 16);
    icon->Canvas().Brush().SetColor(plat::clFuchsia);
    icon->Canvas().FillRect(plat::TRect(4, 4, 12, 12));
    icon->Canvas().Release();
    icon->SetTransparentColor(plat::clFuchsia);
    icon->SetTransparent(true);
    g.SetColors(1, 2, plat::clYellow);
    QImage green(20, 20, QImage::Format_RGB32), cyan(20, 20, QImage::Format_RGB32);
    green.fill(QColor(0, 160, 0));
    cyan.fill(QColor(0, 255, 255));
    ASSERT_TRUE(green.save(f.dir.filePath("green.png")));
    ASSERT_TRUE(cyan.save(f.dir.filePath("cyan.png")));
    g.CreatePicture(1, 3, false, noStretch, 0, haLeft, vaTop)->LoadFromFile(f.dir.filePath("green.png"));
    g.CreateFilePicture(1, 4, false, Stretch, 0, haLeft, vaTop)->SetFilename(f.dir.filePath("cyan.png"));
    g.AddMultiImage(1, 5, 0, haLeft, vaTop);  // side by side
    g.GetCellImages(1, 5)->Add(0);
    g.GetCellImages(1, 5)->Add(1);
    TBlockDrawer drawer;
    g.AddInterfacedCell(1, 6, &drawer);
    g.AddRadio(1, 7, 0, 1, {"Alpha", "Beta"});
    g.SetCells(1, 7, "Chosen");
    // Under its text: at the cell's bottom, the text above it.
    *g.CreateBitmap(1, 8, false, haRight, vaUnderText) = solid(plat::clRed, 16, 16);
    g.SetCells(1, 8, "Above");
    // A progress bar fills its cell: green done, grey to go, and its value once, as its own text.
    g.AddProgress(1, 9, 0x00C000, 0xC0C0C0);
    g.SetCells(1, 9, "40");
    const QString path = f.pdf("graphics.pdf");
    g.Print();
    const TPrintLayout& L = g.PrintLayout();
    const PagePicture pic = renderPage(g.Printer(), path, 1, 100);
    ASSERT_FALSE(pic.img.isNull());
    const auto box = [&](int row) {
        const TPrintCellBox* b = boxOf(L, 1, 1, row);
        EXPECT_NE(b, nullptr) << row;
        return b ? *b : TPrintCellBox{};
    };
    struct Probe {
        const char* name;
        int row;
        int r, gr, b;
    } probes[] = {
        {"image-list image", 1, 255, 0, 0},
        {"icon: its see-through middle shows the cell", 2, 255, 255, 0},
        {"picture", 3, 0, 160, 0},
        {"file picture", 4, 0, 255, 255},
        {"interface object", 6, 0, 128, 0},
        {"bitmap under the text", 8, 255, 0, 0},
    };
    for (const Probe& p : probes) {
        const TPrintCellBox b = box(p.row);
        EXPECT_GT(b.Graphic.Top, b.Graphic.Bottom) << p.name;
        const QRgb c = pic.centre(b.Graphic);
        EXPECT_TRUE(isColour(c, p.r, p.gr, p.b)) << p.name << ": " << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    }
    // The icon's own pixels around the see-through middle.
    {
        const plat::TRect gb = box(2).Graphic;
        const int inX = (gb.Right - gb.Left) / 8, inY = (gb.Top - gb.Bottom) / 8;
        EXPECT_TRUE(isColour(pic.pixel(gb.Left + inX, gb.Top - inY), 0, 0, 255));
    }
    // The image row: red then blue, side by side.
    {
        const plat::TRect gb = box(5).Graphic;
        const int w = gb.Right - gb.Left, ym = (gb.Top + gb.Bottom) / 2;
        EXPECT_EQ(w, int(std::lround(32 * 254.0 / 96)));
        EXPECT_TRUE(isColour(pic.pixel(gb.Left + w / 4, ym), 255, 0, 0));
        EXPECT_TRUE(isColour(pic.pixel(gb.Right - w / 4, ym), 0, 0, 255));
    }
    // Under the text and at the right: the graphic's bottom and right edges keep one screen pixel
    // off the cell's.
    {
        const TPrintCellBox b = box(8);
        const int inset = int(std::lround(254.0 / 96));
        EXPECT_EQ(b.Graphic.Bottom, b.Rect.Bottom + inset);
        EXPECT_EQ(b.Graphic.Right, b.Rect.Right - inset);
        EXPECT_EQ(b.Graphic.Top - b.Graphic.Bottom, int(std::lround(16 * 254.0 / 96)));
    }
    {
        const TPrintCellBox b = box(9);
        EXPECT_EQ(b.Graphic, b.Rect);
        const int w = b.Rect.Right - b.Rect.Left, ym = (b.Rect.Top + b.Rect.Bottom) / 2;
        EXPECT_TRUE(isColour(pic.pixel(b.Rect.Left + w / 8, ym), 0, 192, 0));
        EXPECT_TRUE(isColour(pic.pixel(b.Rect.Right - w / 8, ym), 192, 192, 192));
    }
    // The radio group prints its options as text, and not the cell's own text.
    const QString text = pdfPageText(path, 1);
    EXPECT_TRUE(text.contains("Alpha")) << text.toStdString();
    EXPECT_TRUE(text.contains("Beta"));
    EXPECT_FALSE(text.contains("Chosen"));
    EXPECT_TRUE(text.contains("Above"));
    // The text beside the image starts right of it.
    {
        const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>Imaged<")).match(xml);
        ASSERT_TRUE(m.hasMatch());
        const double imageRightPt =
            g.Printer().pageLayout().marginsPoints().left() + box(1).Graphic.Right / 254.0 * 72.0;
        EXPECT_GT(m.captured(1).toDouble(), imageRightPt);
    }
    EXPECT_EQ(text.count("40"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("40%"));
    g.SetGridImages(nullptr);
}

// Dashed and dotted cell lines keep their pattern at the printer's line width; a solid line stays whole.
TEST(ExGridPrint, PatternedLinesKeepTheirPatternOnPaper) {
    PrintFixture f(2, 5);
    TPrintSettings& ps = f.g.PrintSettings();
    ps.SetBorders(pbNoborder);
    ps.SetUseFixedWidth(true);
    ps.SetFixedWidth(600);
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
    f.g.OnGetCellPrintBorder = [&](QObject*, int32_t ARow, int32_t, QPen& Pen, TCellBorders& Borders) {
        if (ARow >= 1 && ARow <= 3) {
            Borders = TCellBorders{cbBottom};
            Pen.setStyle(styles[ARow - 1]);
        }
    };
    const QString path = f.pdf("lines.pdf");
    f.g.Print();
    const PagePicture pic = renderPage(f.g.Printer(), path, 1, 200);
    ASSERT_FALSE(pic.img.isNull());
    // The dark runs along each row's bottom line inside column 1.
    const auto runs = [&](int row) {
        const TPrintCellBox* b = boxOf(f.g.PrintLayout(), 1, 1, row);
        if (!b) return -1;
        EXPECT_EQ(b->Lines, TCellBorders{cbBottom});
        const QPoint l = pic.at(b->Rect.Left, b->Rect.Bottom), r = pic.at(b->Rect.Right, b->Rect.Bottom);
        int n = 0;
        bool on = false;
        for (int x = l.x() + 4; x < r.x() - 4; ++x) {
            int darkest = 255;
            for (int y = l.y() - 2; y <= l.y() + 2; ++y) darkest = std::min(darkest, qGray(pic.img.pixel(x, y)));
            const bool dark = darkest < 128;
            if (dark && !on) ++n;
            on = dark;
        }
        return n;
    };
    const int solidRuns = runs(1), dashRuns = runs(2), dotRuns = runs(3);
    EXPECT_EQ(solidRuns, 1);
    // 600 tenths of a millimetre hold about nine dashes of a 24-pixel period and three dozen dots.
    EXPECT_GE(dashRuns, 7);
    EXPECT_LE(dashRuns, 11);
    EXPECT_GT(dotRuns, 2 * dashRuns);
}

// HTML cells print their font sizes at the printer's resolution: a 20-point word beside 10-point
// text stands twice as high on paper.
TEST(ExGridPrint, HtmlFontSizesKeepTheirPointsOnPaper) {
    PrintFixture f(2, 3);
    {
        plat::TFont font = f.g.PrintSettings().Font();
        font.SetSize(10);
        f.g.PrintSettings().SetFont(font);
    }
    f.g.SetCells(1, 1, "<font size=\"20\">Large</font> small");
    f.g.SetFontSizes(1, 1, 10);
    const QString path = f.pdf("html-size.pdf");
    f.g.Print();
    const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const auto height = [&](const QString& word) {
        const QRegularExpression re(QStringLiteral("yMin=\"([0-9.]+)\"[^>]*yMax=\"([0-9.]+)\">%1<").arg(word));
        const QRegularExpressionMatch m = re.match(xml);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : -1.0;
    };
    const double large = height("Large"), small = height("small");
    ASSERT_GT(small, 0) << xml.toStdString();
    ASSERT_GT(large, 0);
    EXPECT_NEAR(large / small, 2.0, 0.3);
    // A 10-point line is about 10 points high on the page.
    EXPECT_NEAR(small, 12.0, 4.0);
}

// A merge prints as one box over its rows and columns; one that would reach into the footer ends
// with its first row and stays open below.
TEST(ExGridPrint, MergesReachOverTheirCellsAndStopAtTheFooter) {
    const auto preview = [](PrintFixture& f) {
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
    };
    PrintFixture f(3, 80);
    preview(f);
    const int last = f.g.PrintLayout().Pages.at(0).Rows.back().Row;
    ASSERT_GT(last, 6);
    f.g.MergeCells(1, 2, 2, 3);     // two columns, three rows, in the middle of page 1
    f.g.MergeCells(2, last, 1, 3);  // starts on page 1's last row
    preview(f);
    const TPrintLayout& L = f.g.PrintLayout();
    const TPrintPage& p1 = L.Pages.at(0);
    ASSERT_EQ(p1.Rows.back().Row, last);
    {
        const TPrintCellBox* b = boxOf(L, 1, 1, 2);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Rect.Right, L.Bands[0].Left[3]) << "over both columns";
        EXPECT_LT(b->Rect.Bottom, p1.Rows[3].Y - p1.Rows[3].Advance) << "below its first row";
        EXPECT_EQ(b->Lines, (TCellBorders{cbTop, cbLeft, cbRight, cbBottom}));
    }
    {
        const TPrintCellBox* b = boxOf(L, 1, 2, last);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Rect.Bottom, p1.Rows.back().Y - p1.Rows.back().Advance) << "cut at its first row";
        EXPECT_EQ(b->Lines, (TCellBorders{cbTop, cbLeft, cbRight}));
    }
    // The cells under the merge draw no lines across it.
    const TPrintCellBox* hidden = boxOf(L, 1, 2, 3);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->Lines.empty());
}

namespace {

// The words of a printed PDF with their boxes in points, by page (from 1).
struct PdfWord {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<PdfWord> pdfWords(const QString& path) {
    const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                      "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> out;
    int page = 0;
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        out.push_back({page, m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                       m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return out;
}

std::vector<const PdfWord*> wordsNamed(const std::vector<PdfWord>& words, const QString& text) {
    std::vector<const PdfWord*> out;
    for (const PdfWord& w : words)
        if (w.text == text) out.push_back(&w);
    return out;
}

// A page x (0.1 mm from the printable area's left) in points on the PDF page.
double pointsX(QPrinter& printer, int x) { return printer.pageLayout().marginsPoints().left() + x * 72.0 / 254.0; }

// Every cell text of the columns [first, last] of a PrintFixture grid appears in the PDF exactly
// `times` times, each inside its column's printed box on its page. The cells that do not.
QStringList misprintedCells(PrintFixture& f, const std::vector<PdfWord>& words, int first, int last, int times) {
    const TPrintLayout& L = f.g.PrintLayout();
    QStringList bad;
    for (int c = first; c <= last; ++c)
        for (int r = 0; r < f.g.RowCount(); ++r) {
            const QString t = QStringLiteral("c%1r%2").arg(c).arg(r);
            const auto found = wordsNamed(words, t);
            if (int(found.size()) != times) bad << QStringLiteral("%1 printed %2 times").arg(t).arg(found.size());
            for (const PdfWord* w : found) {
                const TPrintCellBox* b = boxOf(L, w->page, c, r);
                if (!b || b->Rect.Right <= b->Rect.Left || w->xMin < pointsX(f.g.Printer(), b->Rect.Left) ||
                    w->xMax > pointsX(f.g.Printer(), b->Rect.Right))
                    bad << QStringLiteral("%1 outside its box on page %2").arg(t).arg(w->page);
            }
        }
    return bad;
}

}  // namespace

// A handler that makes rows taller changes the page count: counting asks it as drawing does, so
// the count, the pages printed and the preview's pages agree and every row prints once.
TEST(ExGridPrint, CustomCellSizesCountThePagesTheyDraw) {
    PrintFixture f(2, 60);
    int asked = 0;
    f.g.OnCustomCellSize = [&](QObject*, plat::TCanvas& Canvas, int32_t, int32_t, QSize& Size, bool Printing) {
        ++asked;
        EXPECT_TRUE(Printing);
        // The canvas measures in the units of the size.
        EXPECT_GT(Canvas.TextWidth(QStringLiteral("gh")), 0);
        Size.setHeight(Size.height() * 3);
    };
    const QString path = f.pdf("tall-rows.pdf");
    f.g.Print();
    EXPECT_GT(asked, 0);
    const int pages = pdfPages(path);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(f.g.PrintNrOfPages(), pages);
    EXPECT_EQ(int(f.g.PrintLayout().Pages.size()), pages);
    const QStringList bad = misprintedCells(f, pdfWords(path), 0, 1, 1);
    EXPECT_TRUE(bad.isEmpty()) << bad.join(", ").toStdString();
    // The preview counts the pages it lays out.
    QImage img(400, 560, QImage::Format_RGB32);
    plat::TCanvas cv(&img);
    f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
    EXPECT_GT(f.g.PrintNrOfPages(), 1);
    EXPECT_EQ(int(f.g.PrintLayout().Pages.size()), f.g.PrintNrOfPages());
}

// Repeated fixed columns on a band that starts at the first normal column, by a band break or by
// the printed rectangle: the band's own column keeps its width and prints its cells, each once.
TEST(ExGridPrint, BandStartingAtTheFirstNormalColumnKeepsIt) {
    struct Case {
        const char* name;
        plat::TGridRect rect;
    } cases[] = {
        {"the second band of the whole grid", {0, 0, 3, 9}},
        {"a rectangle from the first normal column", {1, 0, 3, 9}},
    };
    for (const Case& c : cases) {
        PrintFixture f(4, 10);
        f.g.SetFixedCols(1);
        TPrintSettings& ps = f.g.PrintSettings();
        ps.SetRepeatFixedCols(true);
        const int widths[] = {1500, 800, 800, 800};
        f.g.OnPrintSetColumnWidth = [&](QObject*, int32_t ACol, int32_t& Width) { Width = widths[ACol]; };
        const QString path = f.pdf("band-start.pdf");
        f.g.PrintRect(c.rect);
        const TPrintLayout& L = f.g.PrintLayout();
        const int cs = L.ColSpacing;
        ASSERT_GT(L.Bands.size(), 1u) << c.name;
        for (const TPrintBand& b : L.Bands) {
            for (int col = b.Start; col <= b.End; ++col)
                EXPECT_EQ(b.Left[size_t(col) + 1] - b.Left[size_t(col)], widths[col] + cs) << c.name << " column " << col;
            if (b.RepeatFixedCols) {
                EXPECT_EQ(b.Left[1] - b.Left[0], widths[0] + cs) << c.name << ": the repeated fixed column";
                EXPECT_EQ(b.Left[size_t(b.Start)], b.Left[0] + b.FixedWidth) << c.name;
            }
        }
        EXPECT_EQ(pdfPages(path), int(L.Pages.size())) << c.name;
        const QStringList bad = misprintedCells(f, pdfWords(path), 1, 3, 1);
        EXPECT_TRUE(bad.isEmpty()) << c.name << ": " << bad.join(", ").toStdString();
    }
}

// Fixed columns repeated beside a selection, which never holds them, print as wide as their texts.
TEST(ExGridPrint, RepeatedFixedColumnsBesideASelectionKeepTheirWidth) {
    PrintFixture f(6, 8);
    f.g.SetFixedCols(1);
    f.g.PrintSettings().SetRepeatFixedCols(true);
    f.g.SetSelection({2, 1, 3, 7});
    const QString path = f.pdf("selection.pdf");
    f.g.PrintSelection();
    const TPrintLayout& L = f.g.PrintLayout();
    ASSERT_EQ(L.Bands.size(), 1u);
    const TPrintBand& b = L.Bands[0];
    ASSERT_TRUE(b.RepeatFixedCols);
    EXPECT_GT(L.Widths[0], 0) << "measured as a printed column";
    EXPECT_EQ(b.Left[1] - b.Left[0], L.Widths[0] + L.ColSpacing);
    EXPECT_EQ(b.Left[2], b.Left[1]) << "the band starts right of the fixed column";
    EXPECT_EQ(b.Left[3], b.Left[2] + L.Widths[2] + L.ColSpacing);
    const std::vector<PdfWord> words = pdfWords(path);
    for (int r = 1; r <= 7; ++r) {
        const auto fixed = wordsNamed(words, QStringLiteral("c0r%1").arg(r));
        ASSERT_EQ(fixed.size(), 1u) << r;
        EXPECT_LE(fixed[0]->xMax, pointsX(f.g.Printer(), b.Left[1])) << "inside its column, row " << r;
        for (int c = 2; c <= 3; ++c)
            EXPECT_EQ(wordsNamed(words, QStringLiteral("c%1r%2").arg(c).arg(r)).size(), 1u) << c << "," << r;
    }
    EXPECT_TRUE(wordsNamed(words, "c1r1").empty());
    EXPECT_TRUE(wordsNamed(words, "c4r1").empty());
}

// A title of HTML lines at the top, taller than the header's reserve, stands above the page frame,
// which starts where the rows do.
TEST(ExGridPrint, HtmlTitleStandsAboveThePageFrame) {
    PrintFixture f(2, 8);
    TPrintSettings& ps = f.g.PrintSettings();
    ps.SetTitle(ppTopLeft);
    ps.SetTitleLines({"<b>Framed</b><br>first<br>second<br>third<br>heading"});
    ps.SetBorders(pbAround);
    f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow == 4; };
    const QString path = f.pdf("html-frame.pdf");
    f.g.Print();
    const TPrintLayout& L = f.g.PrintLayout();
    ASSERT_EQ(L.Pages.size(), 2u);
    ASSERT_GT(L.HtmlTitleHeight, 0);
    const std::vector<PdfWord> words = pdfWords(path);
    for (const TPrintPage& p : L.Pages) {
        EXPECT_EQ(p.FrameTop, p.Rows.front().Y) << "page " << p.Number;
        // On paper: the frame's right line starts below the title's last line.
        const auto title = wordsNamed(words, "heading");
        const PdfWord* w = nullptr;
        for (const PdfWord* t : title)
            if (t->page == p.Number) w = t;
        ASSERT_NE(w, nullptr) << "page " << p.Number;
        const PagePicture pic = renderPage(f.g.Printer(), path, p.Number, 100);
        ASSERT_FALSE(pic.img.isNull());
        const TPrintBand& band = L.Bands[0];
        const int x = pic.at(band.Left[size_t(band.End) + 1], 0).x();
        int top = -1;
        for (int y = 0; y < pic.img.height() && top < 0; ++y)
            for (int dx = -1; dx <= 1 && top < 0; ++dx)
                if (qGray(pic.img.pixel(x + dx, y)) < 128) top = y;
        ASSERT_GE(top, 0) << "page " << p.Number;
        EXPECT_GE(top + 1, int(std::lround(w->yMax / 72.0 * 100))) << "page " << p.Number;
    }
}

// The print preview of a grid in three bands with its fixed column and row repeated, every page
// side by side in a window, saved to SCREENSHOT_DIR to be looked at.
TEST(ExGridPrint, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the preview";
    PrintFixture f(7, 30);
    f.g.SetFixedCols(1);
    for (int r = 0; r < 30; ++r) f.g.SetCells(0, r, r == 0 ? QStringLiteral("Point") : QStringLiteral("Meter %1").arg(r));
    TPrintSettings& ps = f.g.PrintSettings();
    ps.SetUseFixedWidth(true);
    ps.SetFixedWidth(700);
    ps.SetRepeatFixedCols(true);
    ps.SetRepeatFixedRows(true);
    ps.SetBorders(pbSingle);
    ps.SetTitle(ppTopLeft);
    ps.SetTitleText("Banded preview");
    ps.SetPageNr(ppBottomRight);
    f.g.OnPrintNewPage = [](QObject*, int32_t ARow, bool& NewPage) { NewPage = ARow == 16; };
    // An A4 page at the screen's 96 dots per inch, shown at a quarter.
    const QSize page(794, 1123);
    f.g.SetPreviewPage(1);
    {
        QImage probe(page, QImage::Format_RGB32);
        plat::TCanvas cv(&probe);
        f.g.PrintPreview(cv, plat::TRect(0, 0, page.width(), page.height()));
    }
    const int pages = f.g.PrintNrOfPages();
    ASSERT_EQ(f.g.PrintLayout().Bands.size(), 3u);
    QImage sheet(pages * (page.width() / 4 + 10) + 10, page.height() / 4 + 20, QImage::Format_RGB32);
    sheet.fill(QColor(90, 90, 90));
    QPainter paint(&sheet);
    for (int p = 1; p <= pages; ++p) {
        QImage img(page, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            plat::TCanvas cv(&img);
            f.g.SetPreviewPage(p);
            f.g.PrintPreview(cv, plat::TRect(0, 0, page.width(), page.height()));
        }
        paint.drawImage(QRect(10 + (p - 1) * (page.width() / 4 + 10), 10, page.width() / 4, page.height() / 4),
                        img.scaled(page / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/print_preview_page%1.png").arg(p));
    }
    paint.end();
    QLabel window;
    window.setWindowTitle(QStringLiteral("Print preview"));
    window.setPixmap(QPixmap::fromImage(sheet));
    window.resize(sheet.size());
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/print_preview.png")));
}

TEST(ExGridPrint, SizesFromAPrintSettingsFileBeyondAPageLeaveTheSetting) {
    // The file's numbers go into the page's arithmetic: one beyond what a page holds leaves the
    // setting, the largest taken still lays out and paints.
    struct Key {
        const char* name;
        std::function<int(TPrintSettings&)> get;
    };
    const Key keys[] = {
        {"ColumnSpacing", [](TPrintSettings& p) { return p.ColumnSpacing(); }},
        {"RowSpacing", [](TPrintSettings& p) { return p.RowSpacing(); }},
        {"TitleSpacing", [](TPrintSettings& p) { return p.TitleSpacing(); }},
        {"FixedHeight", [](TPrintSettings& p) { return p.FixedHeight(); }},
        {"FixedWidth", [](TPrintSettings& p) { return p.FixedWidth(); }},
        {"FooterSize", [](TPrintSettings& p) { return p.FooterSize(); }},
        {"HeaderSize", [](TPrintSettings& p) { return p.HeaderSize(); }},
        {"LeftSize", [](TPrintSettings& p) { return p.LeftSize(); }},
        {"RightSize", [](TPrintSettings& p) { return p.RightSize(); }},
        {"FontSize", [](TPrintSettings& p) { return p.Font().Size(); }},
        {"HeaderFontSize", [](TPrintSettings& p) { return p.HeaderFont().Size(); }},
        {"FooterFontSize", [](TPrintSettings& p) { return p.FooterFont().Size(); }},
    };
    struct Value {
        const char* text;
        bool taken;
    };
    const Value values[] = {{"2147483647", false}, {"-2147483648", false}, {"100000", false}, {"32767", true}};
    for (const Key& k : keys) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(k.name) + "=" + v.text);
            PrintFixture f(3, 5);
            const QString ini = f.dir.filePath("p.ini");
            const QString head = QStringLiteral("[P]\r\nUseFixedHeight=Y\r\nUseFixedWidth=Y\r\nTitle=1\r\nPageNr=4\r\n");
            testing_support::writeAll(ini, (head + QStringLiteral("%1=12\r\n").arg(k.name)).toUtf8());
            f.g.LoadPrintSettings(ini, "P");
            ASSERT_EQ(k.get(f.g.PrintSettings()), 12);
            testing_support::writeAll(ini, (head + QStringLiteral("%1=%2\r\n").arg(k.name, v.text)).toUtf8());
            f.g.LoadPrintSettings(ini, "P");
            EXPECT_EQ(k.get(f.g.PrintSettings()), v.taken ? QString(v.text).toInt() : 12);
            QImage img(400, 560, QImage::Format_RGB32);
            img.fill(Qt::white);
            plat::TCanvas cv(&img);
            EXPECT_NO_THROW(f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560)));
        }
    }
}

TEST(ExGridPrint, AProgressPiePrintsItsValue) {
    // The pie's value is the one the screen shows; a grid file may hold any number in the
    // graphic's other value, which the print leaves alone.
    auto preview = [](int value, double other) {
        PrintFixture f(3, 4);
        f.g.PrintSettings().SetPrintGraphics(true);
        f.g.AddProgressPie(1, 2, plat::clRed, value);
        f.g.GetCellGraphic(1, 2)->CellValue = other;
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        return img;
    };
    const QImage none = preview(0, 0), most = preview(75, 0);
    EXPECT_NE(none, most) << "three quarters filled is not an empty pie";
    EXPECT_EQ(preview(75, 1e300), most);
    EXPECT_EQ(preview(75, std::nan("")), most);
}

TEST(ExGridPrint, AProgressBarOverAnyTextPrintsAsTheScreenShowsIt) {
    // The bar's value is whatever the cell holds: a word prints as no value, as it paints, instead
    // of stopping the print.
    auto preview = [](const QString& text) {
        PrintFixture f(3, 4);
        f.g.PrintSettings().SetPrintGraphics(true);
        f.g.AddProgress(1, 2, plat::clBlue, plat::clWhite);
        f.g.SetCells(1, 2, text);
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        EXPECT_NO_THROW(f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560))) << text.toStdString();
        return img;
    };
    const QImage zero = preview(QStringLiteral("0"));
    EXPECT_NE(preview(QStringLiteral("60")), zero);
    for (const char* text : {"abc", "nan"}) EXPECT_EQ(preview(QString::fromLatin1(text)), zero) << text;
}

TEST(ExGridPrint, APrintedNodeShowsItsState) {
    // A plus on a contracted node, a minus on an expanded one, in the node colour (black unless
    // set): a box filled with that colour hid the sign.
    auto preview = [](bool contracted) {
        PrintFixture f(3, 6);
        f.g.PrintSettings().SetPrintGraphics(true);
        f.g.AddNode(1, 3);
        // The state alone, its rows left shown: only the glyph differs.
        f.g.GetCellGraphic(0, 1)->CellBoolean = contracted;
        QImage img(400, 560, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
        return img;
    };
    EXPECT_NE(preview(true), preview(false));
}

// A merged block over hidden columns and rows prints as the screen shows it: the block merged over
// its shown part, once, with its base's text and colour, as a grid that never had the hidden cells
// prints it. The printed layout and the preview are compared with that plain grid's.
TEST(ExGridPrint, MergedBlocksOverHiddenColumnsAndRowsPrintAsTheirShownPart) {
    struct Case {
        const char* name;
        std::vector<int> cols, rows;  // real, hidden
        plat::TGridRect shown;        // the block on display
    } cases[] = {
        {"nothing hidden", {}, {}, {2, 2, 4, 4}},
        {"a column before the block", {1}, {}, {1, 2, 3, 4}},
        {"a column inside", {3}, {}, {2, 2, 3, 4}},
        {"the base's column", {2}, {}, {2, 2, 3, 4}},
        {"the last column", {4}, {}, {2, 2, 3, 4}},
        {"a row inside", {}, {3}, {2, 2, 4, 3}},
        {"every row but the base's", {}, {3, 4}, {2, 2, 4, 2}},
        {"the base's row", {}, {2}, {2, 2, 4, 3}},
        {"the base's row and column", {2}, {2}, {2, 2, 3, 3}},
    };
    const plat::TColor colour = 0x00C000;
    const auto preview = [](PrintFixture& f) {
        QImage img(500, 700, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        f.g.PrintPreview(cv, plat::TRect(0, 0, 500, 700));
        return img;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The block's text takes two lines: a block shown on one row sizes that row as a plain cell.
        const QString text = "block\nsecond line";
        PrintFixture a(7, 8);
        a.g.SetMultilinecells(true);
        a.g.SetCells(2, 2, text);
        a.g.MergeCells(2, 2, 3, 3);
        a.g.SetColors(2, 2, colour);
        for (int c : k.cols) a.g.HideColumn(c);
        for (auto it = k.rows.rbegin(); it != k.rows.rend(); ++it) a.g.HideRow(*it);
        PrintFixture b(a.g.ColCount(), a.g.RowCount());
        b.g.SetMultilinecells(true);
        for (int r = 0; r < a.g.RowCount(); ++r)
            for (int c = 0; c < a.g.ColCount(); ++c) b.g.SetCells(c, r, a.g.GridCells(a.g.RealColIndex(c), r));
        const plat::TGridRect& s = k.shown;
        b.g.SetCells(s.Left, s.Top, text);
        b.g.MergeCells(s.Left, s.Top, s.Right - s.Left + 1, s.Bottom - s.Top + 1);
        b.g.SetColors(s.Left, s.Top, colour);

        const QImage printed = preview(a);
        const TPrintLayout la = a.g.PrintLayout();
        const QImage plain = preview(b);
        const TPrintLayout& lb = b.g.PrintLayout();
        EXPECT_TRUE(printed == plain) << "the preview";
        ASSERT_EQ(la.Cells.size(), lb.Cells.size());
        EXPECT_EQ(la.Bands.at(0).Left, lb.Bands.at(0).Left) << "column widths";
        for (size_t i = 0; i < la.Cells.size(); ++i) {
            const TPrintCellBox &x = la.Cells[i], &y = lb.Cells[i];
            SCOPED_TRACE(testing::Message() << "cell " << x.Col << "," << x.Row);
            EXPECT_EQ(x.Col, y.Col);
            EXPECT_EQ(x.Row, y.Row);
            EXPECT_EQ(x.Rect.Left, y.Rect.Left);
            EXPECT_EQ(x.Rect.Right, y.Rect.Right);
            EXPECT_EQ(x.Rect.Top, y.Rect.Top);
            EXPECT_EQ(x.Rect.Bottom, y.Rect.Bottom);
            EXPECT_EQ(x.Lines, y.Lines);
        }
    }
}

// The cell's text and its check state are asked between reading a cell's graphic and drawing it;
// a handler there that takes the graphic away (the grid still standing) leaves the cell drawn
// without it, and the graphic is not read once it is gone.
TEST(ExGridPrint, AGraphicTakenAwayWhileItsCellIsDrawnIsNotDrawn) {
    struct Case {
        const char* name;
        bool data;  // a data check box asks the check text; a plain one is drawn after its text
        std::function<void(TExStringGrid&, std::function<void()>)> hook;
    };
    const Case cases[] = {
        {"display text", false,
         [](TExStringGrid& g, std::function<void()> take) {
             g.OnGetDisplText = [take](QObject*, int32_t ACol, int32_t ARow, QString&) {
                 if (ACol == 1 && ARow == 2) take();
             };
         }},
        {"check text", true,
         [](TExStringGrid& g, std::function<void()> take) {
             g.OnGetCheckTrue = [take](QObject*, int32_t ACol, int32_t ARow, QString&) {
                 if (ACol == 1 && ARow == 2) take();
             };
         }},
    };
    for (const Case& c : cases) {
        for (bool takeIt : {false, true}) {
            PrintFixture f(3, 4);
            f.g.PrintSettings().SetPrintGraphics(true);
            f.g.AddCheckBox(1, 2, true, c.data);
            // Armed once the pages are counted: the drawing pass is the one that loses the graphic.
            bool armed = false;
            f.g.OnPrintStart = [&](QObject*, int32_t, int32_t&, int32_t&) { armed = takeIt; };
            c.hook(f.g, [&] {
                if (armed && f.g.GetCellGraphic(1, 2)) f.g.RemoveCheckBox(1, 2);
            });
            QImage img(400, 560, QImage::Format_RGB32);
            img.fill(Qt::white);
            plat::TCanvas cv(&img);
            f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 560));
            EXPECT_EQ(f.g.GetCellGraphic(1, 2) == nullptr, takeIt) << c.name;
            const TPrintLayout& l = f.g.PrintLayout();
            const auto cell = std::find_if(l.Cells.begin(), l.Cells.end(),
                                           [](const auto& e) { return e.Col == 1 && e.Row == 2; });
            ASSERT_NE(cell, l.Cells.end()) << c.name;
            EXPECT_EQ(cell->Graphic == plat::TRect(), takeIt) << c.name << (takeIt ? ": taken away" : ": kept");
        }
    }
}

// A handler the drawing pass asks removes rows: those ahead of the pass, the row in hand, or the
// first shown row behind it. The pass goes on over the rows the grid then has: it reads no row past
// their end, prints no row twice and passes over none; every printed cell stands on a row the grid
// holds as it is printed, and the pages name no row past the grid's end but one taken away under
// its own cells (printed in part, as it stood).
TEST(ExGridPrint, AHandlerThatRemovesRowsWhilePrintingLeavesNoRowPastTheEndPrinted) {
    // `once(asked, from, count)` removes the rows the first time, from a handler asked about row `asked`.
    using Once = std::function<void(int, int, int)>;
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, Once once)> hook;
        int rowsAfter;
    };
    const Case cases[] = {
        {"the new-page question removes the last rows",
         [](TExStringGrid& g, Once once) {
             g.OnPrintNewPage = [once](QObject*, int32_t ARow, bool&) {
                 if (ARow == 5) once(ARow, 8, 4);
             };
         },
         8},
        {"the colour query removes the last rows",
         [](TExStringGrid& g, Once once) {
             g.OnGetCellPrintColor = [once](QObject*, int32_t ARow, int32_t ACol, TGridDrawState, QBrush&, QFont&) {
                 if (ARow == 4 && ACol == 1) once(ARow, 5, 7);
             };
         },
         5},
        {"the colour query removes the row it is asked about",
         [](TExStringGrid& g, Once once) {
             g.OnGetCellPrintColor = [once](QObject*, int32_t ARow, int32_t ACol, TGridDrawState, QBrush&, QFont&) {
                 if (ARow == 11 && ACol == 1) once(ARow, 11, 1);
             };
         },
         11},
        {"the border question removes the last rows",
         [](TExStringGrid& g, Once once) {
             g.OnGetCellPrintBorder = [once](QObject*, int32_t ARow, int32_t ACol, QPen&, TCellBorders&) {
                 if (ARow == 9 && ACol == 0) once(ARow, 9, 3);
             };
         },
         9},
        {"the row height question removes the first shown row",
         [](TExStringGrid& g, Once once) {
             g.OnPrintSetRowHeight = [once](QObject*, int32_t ARow, int32_t&) {
                 if (ARow == 11) once(ARow, 1, 1);
             };
         },
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        PrintFixture f(3, 12);
        for (int r = 1; r < 12; ++r) f.g.SetCells(0, r, QStringLiteral("r%1").arg(r));
        // Armed once the pages are counted: the drawing pass is the one that meets the removal.
        bool armed = false;
        int asked = -1, taken = -1;
        f.g.OnPrintStart = [&](QObject*, int32_t, int32_t&, int32_t&) { armed = true; };
        c.hook(f.g, [&](int row, int from, int count) {
            if (!armed || asked >= 0) return;
            asked = row;
            if (row >= from && row < from + count) taken = row;
            f.g.RemoveRows(from, count);
        });
        // Each printed cell: its row stands in the grid as it is printed; the records printed.
        std::vector<QString> printed;
        f.g.OnCustomCellDraw = [&](QObject*, QPainter*, int32_t ACol, int32_t ARow, TGridDrawState, const QRect&,
                                   bool Printing) {
            if (!Printing || !armed) return;
            ASSERT_LT(ARow, f.g.RowCount()) << "column " << ACol << " printed past the rows";
            ASSERT_LT(ACol, f.g.ColCount());
            if (ACol == 0) printed.push_back(f.g.Cells(0, ARow));
        };
        QImage img(400, 2000, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        EXPECT_NO_THROW(f.g.PrintPreview(cv, plat::TRect(0, 0, 400, 2000)));
        ASSERT_GE(asked, 0) << "no handler removed the rows";
        EXPECT_EQ(f.g.RowCount(), c.rowsAfter);
        for (const TPrintPage& p : f.g.PrintLayout().Pages)
            for (const TPrintRowStep& s : p.Rows)
                if (s.Row != taken) EXPECT_LT(s.Row, f.g.RowCount()) << "page " << p.Number;
        for (int r = 1; r < f.g.RowCount(); ++r)
            EXPECT_NE(std::find(printed.begin(), printed.end(), f.g.Cells(0, r)), printed.end())
                << f.g.Cells(0, r).toStdString() << " was not printed";
        std::vector<QString> once = printed;
        std::sort(once.begin(), once.end());
        EXPECT_TRUE(std::adjacent_find(once.begin(), once.end()) == once.end()) << "a record printed twice";
        EXPECT_EQ(dialogs.errors(), QStringList{});
    }
}
