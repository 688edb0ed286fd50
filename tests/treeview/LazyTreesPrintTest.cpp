// Printing into a PDF, the draw tree, invalidation, the animation engine and the toggle animation.
#include <gtest/gtest.h>
#if CONF_CALLOUT_INJECTION
#include "platform/CallOutInjection.h"
#endif

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPdfWriter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "treeview/LazyTrees.h"
#include "platform/FocusNotices.h"
#include "treeview/LazyTreesCheck.h"

using enum TLazyTreeState;
using enum TLTAnimationOption;
using enum TLTInternalPaintOption;
using namespace plat;

namespace {

// Every reading moves the time on by a millisecond: the engine's busy wait ends.
class TickingClock final : public plat::Clock {
public:
    int64_t now = 0;
    int64_t nowMs() override { return now++; }
    void sleepMs(int ms) override { now += ms; }
};

struct Recorder : TLazyStringTree {
    struct Move {
        QRect band;
        int dy;
        bool strip;
    };
    std::vector<Move> moves;
    void MoveBand(const QRect& Band, int Dy, bool PaintStrip) override {
        moves.push_back({Band, Dy, PaintStrip});
        TLazyStringTree::MoveBand(Band, Dy, PaintStrip);
    }
    using TBaseLazyTree::Animate;
    // Hint cancellations before any band moved.
    int cancelledBeforeMoves = 0;
    void CancelHint() override {
        cancelledBeforeMoves += moves.empty();
        TLazyStringTree::CancelHint();
    }
};

// A shown tree with an animated toggle: a meter with three values, and a second meter below it.
struct OneMeterAnimated : Recorder {
    TickingClock clock;
    PLazyNode meter = nullptr;
    OneMeterAnimated() {
        SetClock(&clock);
        SetNodeDataSize(4);
        TreeOptions().SetAnimationOptions({toAnimatedToggle});
        meter = AddChild(nullptr);
        // Each value is checked before the next: a handler that deleted the meter leaves none to add to.
        for (int v = 0; v < 3 && meter; ++v)
            if (!AddChild(meter)) meter = nullptr;
        AddChild(nullptr);
        show();
        resize(300 + width() - viewport()->width(), 200 + height() - viewport()->height());
        QApplication::processEvents();
    }
};

// The part of the tree's picture one printed page holds: the page in the tree's pixels, scaled by
// the printer's text height of the tree font against the screen's.
QSize PageOf(TBaseLazyTree& t, QPdfWriter& writer) {
    QFont font = t.Font().ToQFont();
    font.setPointSizeF(t.Font().Size());
    const double scale = QFontMetricsF(font, &writer).height() / t.Canvas().TextHeight(QStringLiteral("Tj"));
    return QSize(int(std::nearbyint(writer.width() / scale)), int(std::nearbyint(writer.height() / scale)));
}

int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray data = f.readAll();
    int pages = 0;
    for (qsizetype i = data.indexOf("/Type /Page"); i >= 0; i = data.indexOf("/Type /Page", i + 1))
        if (data.mid(i + 11, 1) != "s") ++pages;
    return pages;
}

// Collects what a widget paints while it watches.
struct PaintedRegion : QObject {
    QWidget* widget;
    QRegion painted;
    explicit PaintedRegion(QWidget* w) : widget(w) { widget->installEventFilter(this); }
    void Stop() { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

}  // namespace

TEST(LazyTreeAnimate, StepsOnTheDrivenClock) {
    Recorder t;
    TickingClock clock;
    t.SetClock(&clock);
    struct Case {
        uint32_t steps, duration;
        int calls, stepSize;
    };
    for (const Case& c : {Case{100, 200, 100, 1}, Case{400, 200, 200, 2}, Case{50, 0, 0, 0}}) {
        std::vector<std::pair<int, int>> calls;
        t.Animate(c.steps, c.duration, [&](int step, int size) {
            calls.emplace_back(step, size);
            return true;
        });
        if (c.duration == 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(int(calls.size()), c.calls + 1) << c.steps;
        EXPECT_EQ(calls.back(), std::make_pair(0, 0));  // the final call
        EXPECT_EQ(calls.front(), std::make_pair(0, c.stepSize));
        // Step counts what is left against the whole: Steps less the steps still to come.
        EXPECT_EQ(calls[1].first, int(c.steps) - (c.calls - 1));
        EXPECT_FALSE(t.TreeStates().Contains(tsInAnimation));
    }
    // More steps than milliseconds by far: one step as large as a step can be, then the final call.
    {
        std::vector<std::pair<int, int>> calls;
        t.Animate(4000000000u, 1, [&](int step, int size) {
            calls.emplace_back(step, size);
            return true;
        });
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), std::make_pair(0, INT_MAX));
        EXPECT_EQ(calls.back(), std::make_pair(0, 0));
    }
    // A nested call returns at once; False from the callback ends the run with the final call.
    int inner = 0, outer = 0;
    t.Animate(10, 20, [&](int, int size) {
        ++outer;
        t.Animate(10, 20, [&](int, int) { return ++inner > 0; });
        return size == 0 || outer < 3;
    });
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outer, 4);
}

// Collapsing and expanding a node of a Scan & Decode-shaped tree moves the rows below it by the
// children's height, on the screen, without painting rows during the run.
TEST(LazyTreeAnimate, ToggleMovesTheBandBelowTheNode) {
    Recorder t;
    TickingClock clock;
    t.SetClock(&clock);
    t.SetNodeDataSize(4);
    t.TreeOptions().SetAnimationOptions({toAnimatedToggle});
    t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() - TLTAutoOption::toAutoScrollOnExpand);
    for (int i = 0; i < 20; ++i) {
        PLazyNode m = t.AddChild(nullptr);
        // Each child is checked before the next: a handler that deleted the parent leaves none to add to.
        for (int v = 0; v < 3; ++v) ASSERT_NE(t.AddChild(m), nullptr);
    }
    t.show();
    t.resize(300 + t.width() - t.viewport()->width(), 200 + t.height() - t.viewport()->height());
    QApplication::processEvents();
    const int ch = t.viewport()->height();
    PLazyNode third = t.GetFirst()->NextSibling->NextSibling;  // row top 36
    // Each step's pixels reach the screen during the run, although no other event is processed.
    struct FlushCounter : QObject {
        int flushes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            flushes += e->type() == QEvent::UpdateRequest;
            return false;
        }
    } counter;
    t.window()->installEventFilter(&counter);
    // Expand: the band from the row below the node down to the client bottom moves down by 54.
    t.SetExpanded(third, true);
    t.window()->removeEventFilter(&counter);
    ASSERT_FALSE(t.moves.empty());
    EXPECT_GE(counter.flushes, int(t.moves.size()));
    int moved = 0;
    for (const auto& m : t.moves) {
        EXPECT_EQ(m.band, QRect(0, 54, t.moves[0].band.width(), ch - 54));
        EXPECT_GT(m.dy, 0);
        moved += m.dy;
    }
    EXPECT_EQ(moved, 54);
    EXPECT_TRUE(t.moves.front().strip);
    EXPECT_FALSE(t.moves.back().strip);
    // Collapse: the same band moves up by min(CH - 54 + 1, 54).
    t.moves.clear();
    t.SetExpanded(third, false);
    moved = 0;
    for (const auto& m : t.moves) {
        EXPECT_LT(m.dy, 0);
        moved -= m.dy;
    }
    EXPECT_EQ(moved, std::min(ch - 54 + 1, 54));
    // No animation duration, no animation.
    t.moves.clear();
    t.SetAnimationDuration(0);
    t.SetExpanded(third, true);
    EXPECT_TRUE(t.moves.empty());
}

// The other rows of the collapse and expand tables, on the same tree with a 200-pixel client: each
// band's rectangle, direction and the distance it travels in total.
TEST(LazyTreeAnimate, BandsFollowTheirTables) {
    struct Band {
        QRect rect;
        int distance;  // signed: up is negative
    };
    struct Case {
        const char* name;
        int meter;       // the meter toggled
        bool expanding;  // otherwise it is expanded first and collapsed
        bool atBottom;   // scrolled to the bottom before the toggle
        bool advanced;
        std::vector<Band> bands;  // in the order the steps move them
    };
    constexpr int ch = 200;
    const std::vector<Case> cases = {
        // Node row 162..180, 54 pixels of children: they do not fit below, so the rows above move up
        // by E + 181 - CH = 35 and the rows below down by the 19 pixels left to the client bottom.
        {"expanding near the bottom moves the rows above up and those below down", 9, true, false, true,
         {{QRect(0, 0, 300, 181), -35}, {QRect(0, 181, 300, ch - 181), 19}}},
        // Without the advanced option only the rows below move, by what is left of the client.
        {"expanding near the bottom without the advanced option moves only the rows below", 9, true, false, false,
         {{QRect(0, 180, 300, ch - 180), ch - 180}}},
        // The last meter at the bottom: 414 pixels, offset -214, its row 128..146. Collapsing slides
        // the rows above down by the children's height, the band reaching to the children's end.
        {"collapsing at the bottom slides the rows above down", 19, false, true, true,
         {{QRect(0, 0, 300, ch), 54}}},
        {"collapsing at the bottom without the advanced option moves the rows below up", 19, false, true, false,
         {{QRect(0, 146, 300, ch - 146), -54}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder t;
        TickingClock clock;
        t.SetClock(&clock);
        t.SetNodeDataSize(4);
        t.TreeOptions().SetAnimationOptions(c.advanced ? TLTAnimationOptions{toAnimatedToggle, toAdvancedAnimatedToggle}
                                                       : TLTAnimationOptions{toAnimatedToggle});
        t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoScrollOnExpand);
        PLazyNode meter = nullptr;
        for (int i = 0; i < 20; ++i) {
            PLazyNode m = t.AddChild(nullptr);
            // Each child is checked before the next: a handler that deleted the parent leaves none to add to.
            for (int v = 0; v < 3; ++v) ASSERT_NE(t.AddChild(m), nullptr);
            if (i == c.meter) meter = m;
        }
        t.show();
        t.resize(300 + t.width() - t.viewport()->width(), ch + t.height() - t.viewport()->height());
        QApplication::processEvents();
        ASSERT_EQ(t.viewport()->height(), ch);
        ASSERT_EQ(t.viewport()->width(), 300);
        if (!c.expanding) {
            t.SetAnimationDuration(0);
            t.SetExpanded(meter, true);
            t.SetAnimationDuration(200);
        }
        if (c.atBottom) t.SetOffsetY(-1000000);
        QApplication::processEvents();
        t.moves.clear();
        t.SetExpanded(meter, c.expanding);
        // Sum the moves band by band, keeping the order in which the bands first moved.
        std::vector<Band> moved;
        for (const auto& m : t.moves) {
            auto it = std::find_if(moved.begin(), moved.end(), [&](const Band& b) { return b.rect == m.band; });
            if (it == moved.end()) {
                EXPECT_TRUE(m.strip) << "the first move of a band paints its strip";
                moved.push_back({m.band, m.dy});
            } else {
                EXPECT_FALSE(m.strip) << "later moves leave the strip alone";
                EXPECT_EQ(m.dy > 0, it->distance > 0) << "a band keeps its direction";
                it->distance += m.dy;
            }
        }
        ASSERT_EQ(moved.size(), c.bands.size());
        for (size_t i = 0; i < moved.size(); ++i) {
            EXPECT_EQ(moved[i].rect, c.bands[i].rect) << i;
            EXPECT_EQ(moved[i].distance, c.bands[i].distance) << i;
        }
    }
}

// The animation's state handlers are the program's code: children added to or deleted from the node
// while its rows slide in count in its height once it is expanded, not the children measured before.
TEST(LazyTreeAnimate, ChildrenChangedWhileTheExpandAnimatesCountInTheHeight) {
    for (const bool add : {true, false}) {
        SCOPED_TRACE(add ? "a child added" : "a child deleted");
        OneMeterAnimated t;
        ASSERT_NE(t.meter, nullptr);
        PLazyNode meter = t.meter;
        int changed = 0;
        t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
            if (!enter.Contains(tsInAnimation) || changed++) return;
            if (add)
                t.AddChild(meter);
            else
                t.DeleteNode(meter->LastChild);
        };
        t.SetExpanded(meter, true);
        t.OnStateChange = nullptr;
        ASSERT_EQ(changed, 1);
        ASSERT_FALSE(t.moves.empty());
        EXPECT_EQ(CheckTreeInvariants(t), "");
        EXPECT_EQ(meter->TotalHeight, uint64_t(18) * (1 + meter->ChildCount));
        EXPECT_EQ(t.RootNode()->TotalHeight, uint64_t(18) * (3 + meter->ChildCount));
    }
}

TEST(LazyTreePrint, PagesAcrossFollowThePictureWidth) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(3);
    t.show();
    auto pagesFor = [&](int extra) {
        const QString path = dir.filePath(QStringLiteral("tree%1.pdf").arg(extra));
        QPdfWriter writer(path);
        writer.setResolution(96);
        const int pageW = PageOf(t, writer).width();
        t.resize(pageW + extra + t.width() - t.viewport()->width(), 100 + t.height() - t.viewport()->height());
        EXPECT_EQ(t.GetTreeRect().Width(), pageW + extra);
        t.Print(&writer, false);
        return path;
    };
    const QString one = pagesFor(0);
    const QString two = pagesFor(1);
    EXPECT_EQ(PdfPages(one), 1);
    EXPECT_EQ(PdfPages(two), 2);
    EXPECT_EQ(t.UpdateCount(), 0u);
}

namespace {

// Keeps each page as the tree left it, with the place its rows went to.
struct PagePeek : TLazyStringTree {
    struct Page {
        QImage image;
        TRect window;
        QPoint target;
    };
    std::vector<Page> pages;
    void PaintTree(TCanvas& TargetCanvas, const TRect& Window, QPoint Target,
                   TLTInternalPaintOptions PaintOptions) override {
        TLazyStringTree::PaintTree(TargetCanvas, Window, Target, PaintOptions);
        if (auto* image = dynamic_cast<QImage*>(TargetCanvas.Device())) pages.push_back({image->copy(), Window, Target});
    }
};

int CountColour(const QImage& image, QRect area, TColor colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += FromQRgb(image.pixel(x, y)) == colour;
    return count;
}

}  // namespace

// An empty tree's message is printed once, at the top left of the picture's rows (below a printed
// header), not on every page.
TEST(LazyTreePrint, AnEmptyTreesMessageIsPrintedOnce) {
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "with the header" : "without a header");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        PagePeek t;
        t.SetNodeDataSize(4);
        t.SetEmptyListMessage(QStringLiteral("No meters found"));
        if (header) {
            t.Header().Columns().Add()->SetWidth(900);
            t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
        }
        t.resize(1000, 1300);
        t.show();
        QApplication::processEvents();
        QPdfWriter writer(dir.filePath(QStringLiteral("empty.pdf")));
        writer.setResolution(96);
        t.Print(&writer, header);
        ASSERT_GT(t.pages.size(), 2u);
        // Ink where a message would start: the top left of the rows' part of the page.
        auto ink = [](const PagePeek::Page& page) {
            const int top = std::max(0, page.target.y());
            return 30 * 200 - CountColour(page.image, QRect(0, top, 200, 30), 0xFFFFFF);
        };
        EXPECT_GT(ink(t.pages[0]), 0) << "the first page shows the message";
        for (size_t i = 1; i < t.pages.size(); ++i) EXPECT_EQ(ink(t.pages[i]), 0) << "page " << i << " shows it again";
    }
}

// A small tree fills one page; its picture shows the grid lines but not the selection, which the
// screen shows; a printed header sits above the rows and makes the picture taller by its height.
TEST(LazyTreePrint, GridLinesHeaderAndNoSelection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr TColor kGrid = 0x00FF00, kSelection = 0xFF0000, kHeaderBack = 0x00FFFF;
    PagePeek t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(3);
    t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("Meter %1").arg(n->Index);
    };
    // Unthemed, so the header is painted in its own background colour rather than by the theme.
    t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + TLTPaintOption::toShowHorzGridLines -
                                    TLTPaintOption::toThemeAware);
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toFullRowSelect);
    t.Colors().SetGridLineColor(kGrid);
    t.Colors().SetFocusedSelectionColor(kSelection);
    t.Colors().SetUnfocusedSelectionColor(kSelection);
    t.Colors().SetFocusedSelectionBorderColor(kSelection);
    t.Colors().SetUnfocusedSelectionBorderColor(kSelection);
    t.Header().SetBackground(kHeaderBack);
    t.resize(300, 200);
    t.show();
    t.SetSelected(t.GetFirst()->NextSibling, true);
    t.SetFocusedNode(t.GetFirst()->NextSibling);
    const QRect rows(0, 0, 300, 3 * 18);

    // The screen shows the selected row.
    QImage screen(300, 200, QImage::Format_RGB32);
    {
        TCanvas canvas(&screen);
        t.PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0),
                    {poBackground, poDrawFocusRect, poDrawSelection, poGridLines});
    }
    EXPECT_GT(CountColour(screen, rows, kSelection), 100);

    auto print = [&](const QString& name, bool header) {
        t.pages.clear();
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        writer.setResolution(96);
        t.Print(&writer, header);
        return PdfPages(path);
    };
    EXPECT_EQ(print(QStringLiteral("plain.pdf"), false), 1);
    ASSERT_EQ(t.pages.size(), 1u);
    const QImage& page = t.pages[0].image;
    EXPECT_EQ(t.pages[0].target, QPoint(0, 0));
    EXPECT_EQ(CountColour(page, rows, kSelection), 0);
    // Each row's bottom line is a grid line, dotted as on the screen (the selected row aside there).
    for (int row = 0; row < 3; ++row) {
        const QRect line(0, row * 18 + 17, 300, 1);
        EXPECT_GT(CountColour(page, line, kGrid), t.GetTreeRect().Width() / 2 - 2) << row;
        if (row != 1) EXPECT_EQ(CountColour(page, line, kGrid), CountColour(screen, line, kGrid)) << row;
    }
    EXPECT_EQ(t.Color(), clWindow);

    // A header that is not shown is not printed.
    EXPECT_EQ(print(QStringLiteral("hidden-header.pdf"), true), 1);
    EXPECT_EQ(t.pages[0].target, QPoint(0, 0));

    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
    const int headerH = t.Header().Height();
    ASSERT_GT(headerH, 0);
    EXPECT_EQ(print(QStringLiteral("header.pdf"), true), 1);
    ASSERT_EQ(t.pages.size(), 1u);
    EXPECT_EQ(t.pages[0].target, QPoint(0, headerH));
    EXPECT_EQ(t.pages[0].window.Top, 0);
    EXPECT_GT(CountColour(t.pages[0].image, QRect(0, 0, 300, headerH), kHeaderBack), 300 * headerH / 2);
    EXPECT_EQ(CountColour(t.pages[0].image, QRect(0, headerH, 300, 3 * 18), kHeaderBack), 0);
    EXPECT_EQ(t.UpdateCount(), 0u);
}

// A header can push the rows onto a second page: the picture grows by the header's height.
TEST(LazyTreePrint, TheHeaderMakesThePictureTaller) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PagePeek t;
    t.SetNodeDataSize(4);
    t.show();
    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
    const QString path = dir.filePath(QStringLiteral("measure.pdf"));
    QPdfWriter writer(path);
    writer.setResolution(96);
    const int pageH = PageOf(t, writer).height();
    // Rows exactly one page high.
    t.SetDefaultNodeHeight(pageH);
    t.SetRootNodeCount(1);
    t.resize(200, 100);
    ASSERT_EQ(t.GetTreeRect().Height(), pageH);
    auto pages = [&](const QString& name, bool header) {
        const QString file = dir.filePath(name);
        QPdfWriter w(file);
        w.setResolution(96);
        t.pages.clear();
        t.Print(&w, header);
        return PdfPages(file);
    };
    EXPECT_EQ(pages(QStringLiteral("rows.pdf"), false), 1);
    EXPECT_EQ(pages(QStringLiteral("rows-and-header.pdf"), true), 2);
    // The second page carries the rows' last header-height pixels.
    ASSERT_EQ(t.pages.size(), 2u);
    EXPECT_EQ(t.pages[1].window.Top, pageH - t.Header().Height());
    EXPECT_EQ(t.pages[1].window.Bottom, pageH);
    EXPECT_EQ(t.pages[1].target, QPoint(0, 0));
}

// Columns from a header stream may be 100,000 pixels wide each: the header is painted page by page,
// never as one picture as wide as the tree; each page across shows its part of the header.
TEST(LazyTreePrint, TheHeaderIsPaintedPageByPage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PagePeek t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(2);
    t.resize(200, 100);
    t.show();
    QPdfWriter probe(dir.filePath(QStringLiteral("probe.pdf")));
    probe.setResolution(96);
    const int pageW = PageOf(t, probe).width();
    // Three pages across: the columns end inside the third.
    const int width = 3 * (pageW - 10);
    for (int i = 0; i < 3; ++i) t.Header().Columns().Add()->SetWidth(pageW - 10);
    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible + TLTHeaderOption::hoOwnerDraw);
    const int headerH = t.Header().Height();
    ASSERT_EQ(t.GetTreeRect().Width(), width);
    // The header as one picture, to compare each page's strip with.
    QImage whole(width, headerH, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        TCanvas canvas(&whole);
        EXPECT_TRUE(t.Header().Columns().PaintHeader(canvas, TRect{0, 0, width, headerH}, QPoint(0, 0)));
    }
    std::vector<int> headerWidths;
    t.Header().OnHeaderDrawQueryElements = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements&) {
        if (auto* image = dynamic_cast<QImage*>(info.TargetCanvas->Device())) headerWidths.push_back(image->width());
    };
    t.Header().OnAdvancedHeaderDraw = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements) {};
    const QString path = dir.filePath(QStringLiteral("wide.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(96);
        t.Print(&writer, true);
    }
    EXPECT_EQ(PdfPages(path), 3);
    ASSERT_FALSE(headerWidths.empty());
    for (int w : headerWidths) EXPECT_LE(w, pageW);
    ASSERT_EQ(t.pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage& page = t.pages[size_t(i)].image;
        const int shown = std::min(pageW, width - i * pageW);
        EXPECT_EQ(page.copy(0, 0, shown, headerH), whole.copy(i * pageW, 0, shown, headerH));
        // Beyond the picture the page stays white.
        if (shown < pageW) EXPECT_EQ(CountColour(page, QRect(shown, 0, pageW - shown, headerH), clWhite),
                                     (pageW - shown) * headerH);
    }
}

// A hint showing over the rows is put away before they slide: it would stay over rows that moved.
TEST(LazyTreeAnimate, AShowingHintIsCancelledBeforeTheRowsMove) {
    OneMeterAnimated t;
    ASSERT_NE(t.meter, nullptr);
    EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + tsHint));
    t.SetExpanded(t.meter, true);
    ASSERT_FALSE(t.moves.empty());
    EXPECT_GE(t.cancelledBeforeMoves, 1);
}

// During the run the rows are not painted: the steps move the pixels already on the screen, and
// what the moves uncover stays as they left it. Once the node is toggled the rows are painted anew.
TEST(LazyTreeAnimate, NoRowIsPaintedWhileTheRowsMove) {
    for (const bool expand : {true, false}) {
        SCOPED_TRACE(expand ? "expanding" : "collapsing");
        OneMeterAnimated t;
        ASSERT_NE(t.meter, nullptr);
        if (!expand) {
            t.SetAnimationDuration(0);
            t.SetExpanded(t.meter, true);
            t.SetAnimationDuration(200);
            QApplication::processEvents();
        }
        int paintedDuringRun = 0;
        t.OnBeforePaint = [&](TBaseLazyTree* tree, TCanvas*) {
            paintedDuringRun += tree->TreeStates().Contains(tsInAnimation);
        };
        t.moves.clear();
        PaintedRegion painted(t.viewport());
        t.SetExpanded(t.meter, expand);
        ASSERT_GT(t.moves.size(), 1u);
        EXPECT_EQ(paintedDuringRun, 0);
        // Afterwards every band that moved is painted again, with the rows in their new places.
        painted.painted = QRegion();
        QApplication::processEvents();
        painted.Stop();
        for (const auto& m : t.moves) EXPECT_TRUE(painted.painted.contains(m.band));
        t.OnBeforePaint = nullptr;
    }
}

// The strip a band's first move uncovers takes each column's colour (the tree's background for a
// column that takes its parent's), as the rows painted later will; without columns the background.
TEST(LazyTreeAnimate, TheUncoveredStripTakesTheColumnColours) {
    struct Strip : TLazyStringTree {
        using TBaseLazyTree::PaintToggleStrip;
    } t;
    constexpr TColor kBack = 0x102030, kRed = 0x0000FF, kBlue = 0xFF0000;
    t.SetNodeDataSize(4);
    t.SetColor(kBack);
    t.resize(300 + t.width() - t.viewport()->width(), 100 + t.height() - t.viewport()->height());
    t.show();
    QApplication::processEvents();
    const int clientW = t.viewport()->width();
    auto paint = [&] {
        QImage image(clientW, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        TCanvas canvas(&image);
        t.PaintToggleStrip(canvas, QRect(0, 10, clientW, 5));
        canvas.Release();
        return image;
    };
    QImage plain = paint();
    EXPECT_EQ(CountColour(plain, QRect(0, 10, clientW, 5), kBack), clientW * 5);
    EXPECT_EQ(CountColour(plain, QRect(0, 0, clientW, 10), kBack), 0);  // only the strip

    const TColor colours[] = {kRed, kBack, kBlue};
    for (int i = 0; i < 3; ++i) {
        TLazyTreeColumn* c = t.Header().Columns().Add();
        c->SetWidth(80);
        if (i != 1) c->SetColor(colours[i]);
    }
    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
    QApplication::processEvents();
    ASSERT_TRUE(t.Header().UseColumns());
    QImage columns = paint();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CountColour(columns, QRect(i * 80, 10, 80, 5), colours[i]), 80 * 5) << i;
}

// On the screen the editor covers the cell being edited, so its text is not painted there; the printed
// picture has no editor over it and shows the text.
TEST(LazyTreePrint, TheCellBeingEditedIsPrintedWithItsText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PagePeek t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(3);
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toEditable);
    t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("Meter %1").arg(n->Index);
    };
    t.resize(300, 200);
    t.show();
    QApplication::processEvents();
    PLazyNode first = t.GetFirst();
    t.SetFocusedNode(first);
    ASSERT_TRUE(t.EditNode(first, NoColumn));
    ASSERT_TRUE(t.TreeStates().Contains(tsEditing));
    std::vector<PLazyNode> painted;
    t.OnDrawText = [&](TCustomLazyStringTree*, TCanvas*, PLazyNode n, TColumnIndex, const QString&, const TRect&,
                       bool&) { painted.push_back(n); };
    // The screen leaves the edited cell's text to the editor.
    QImage screen(300, 200, QImage::Format_RGB32);
    {
        TCanvas canvas(&screen);
        t.PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0), {poBackground, poDrawSelection});
    }
    EXPECT_EQ(std::count(painted.begin(), painted.end(), first), 0);
    painted.clear();
    QPdfWriter writer(dir.filePath(QStringLiteral("editing.pdf")));
    writer.setResolution(96);
    t.Print(&writer, false);
    EXPECT_EQ(std::count(painted.begin(), painted.end(), first), 1);
    EXPECT_TRUE(t.TreeStates().Contains(tsEditing));
    t.OnDrawText = nullptr;
    t.CancelEditNode();
}

TEST(LazyTreePrint, AFailedPrintLeavesColourAndFontAsBefore) {
    QTemporaryDir dir;
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(3);
    t.SetColor(clYellow);
    t.Font().SetSize(11);
    t.OnBeforeItemPaint = [](TBaseLazyTree*, TCanvas*, PLazyNode, const TRect&, bool&) {
        throw std::runtime_error("printer jammed");
    };
    QPdfWriter writer(dir.filePath(QStringLiteral("failed.pdf")));
    EXPECT_THROW(t.Print(&writer, false), std::runtime_error);
    EXPECT_EQ(t.Color(), clYellow);
    EXPECT_EQ(t.Font().Size(), 11);
    EXPECT_EQ(t.UpdateCount(), 0u);
    EXPECT_FALSE(t.TreeStates().Contains(tsPainting));
    t.Print(nullptr, false);  // nothing
}

TEST(LazyTreeInvalidate, RectanglesAndTheirLimits) {
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    PLazyNode a = t.AddChild(nullptr);
    t.AddChild(a);
    PLazyNode b = t.AddChild(nullptr);
    t.show();
    t.SetExpanded(a, true);
    EXPECT_EQ(t.InvalidateNode(b).Top, 36);
    EXPECT_TRUE(t.BeginUpdate());
    EXPECT_EQ(t.InvalidateNode(b), (TRect{-1, -1, -1, -1}));
    t.EndUpdate();
    // RepaintNode paints a row at once; nil and the root paint nothing.
    QApplication::processEvents();
    struct PaintCounter : QObject {
        std::vector<QRect> painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } counter;
    t.viewport()->installEventFilter(&counter);
    t.RepaintNode(nullptr);
    t.RepaintNode(t.RootNode());
    EXPECT_TRUE(counter.painted.empty());
    t.RepaintNode(b);
    ASSERT_EQ(counter.painted.size(), 1u);
    EXPECT_EQ(counter.painted[0], QRect(0, 36, t.viewport()->width(), 18));
    t.viewport()->removeEventFilter(&counter);
    EXPECT_EQ(t.GetTreeRect(), (TRect{0, 0, t.viewport()->width(), t.viewport()->height()}));
}

// Rows up to 65535 pixels high make a tree taller than an int holds: its rectangle stops at the
// largest one instead of turning negative.
TEST(LazyTreeInvalidate, TheTreeRectangleOfAVeryTallTree) {
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    t.SetDefaultNodeHeight(65535);
    t.SetRootNodeCount(40000);
    t.resize(200, 100);
    t.show();
    ASSERT_GT(t.RangeY(), int64_t(INT_MAX));
    EXPECT_EQ(t.GetTreeRect(), (TRect{0, 0, t.viewport()->width(), INT_MAX}));
}

TEST(LazyTreeInvalidate, ChildrenOfNilAreTheTopLevelRowsOnly) {
    struct Probe : TLazyStringTree {
        std::vector<PLazyNode> invalidated;
        TRect InvalidateNode(PLazyNode Node) override {
            invalidated.push_back(Node);
            return TLazyStringTree::InvalidateNode(Node);
        }
    } t;
    t.SetNodeDataSize(4);
    PLazyNode a = t.AddChild(nullptr);
    t.AddChild(a);
    PLazyNode b = t.AddChild(nullptr);
    t.InvalidateChildren(nullptr, false);
    EXPECT_EQ(t.invalidated, (std::vector<PLazyNode>{a, b}));
    t.invalidated.clear();
    t.InvalidateChildren(nullptr, true);
    EXPECT_EQ(t.invalidated.size(), 3u);
}

// Initialising the rows to invalidate can expand one (OnInitNode asks for it): the expand handlers may
// not delete the rows the walk has still to visit.
TEST(LazyTreeInvalidate, ChildrenWalkHoldsTheRowsStillToVisit) {
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "children only");
        TLazyStringTree t;
        t.SetNodeDataSize(4);
        t.show();
        PLazyNode top = nullptr;
        t.OnInitNode = [&](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates& s) {
            if (!parent) s += TLazyNodeInitState::ivsHasChildren;
            if (parent && parent == top) s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
        };
        t.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 3; };
        top = t.AddChild(nullptr);
        ASSERT_EQ(top->ChildCount, 0u);
        int refusals = 0;
        t.OnExpanded = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (n->Parent != top || n == top->LastChild) return;
            try {
                tree->DeleteNode(top->LastChild);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.InvalidateChildren(top, recursive);
        t.OnExpanded = nullptr;
        EXPECT_EQ(top->ChildCount, 3u);
        EXPECT_EQ(refusals, 2);  // the first two children expand while the last one waits
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A filtered node gives up only its own row: its expanded children are shown. Adding or deleting one
// of them repaints the rows that moved, although the parent itself has no row.
TEST(LazyTreeInvalidate, ChildrenOfAFilteredParentAreRepaintedWhenTheyChange) {
    for (const bool add : {true, false}) {
        SCOPED_TRACE(add ? "a child added" : "a child deleted");
        TLazyStringTree t;
        t.SetNodeDataSize(4);
        t.AddChild(nullptr);
        PLazyNode filtered = t.AddChild(nullptr);
        PLazyNode child = t.AddChild(filtered);
        t.AddChild(filtered);
        t.AddChild(nullptr);
        t.SetExpanded(filtered, true);
        t.SetFiltered(filtered, true);
        t.resize(200, 200);
        t.show();
        QApplication::processEvents();
        ASSERT_EQ(t.InvalidateNode(child).Top, 18);  // the filtered parent's row is gone
        QApplication::processEvents();
        PaintedRegion counter(t.viewport());
        if (add)
            t.AddChild(filtered);
        else
            t.DeleteNode(child);
        QApplication::processEvents();
        counter.Stop();
        // The rows from the changed child down to the old and the new last row.
        const QRect moved = add ? QRect(0, 36, 200, 36) : QRect(0, 18, 200, 54);
        EXPECT_TRUE(counter.painted.contains(moved)) << counter.painted.boundingRect().top() << " "
                                                     << counter.painted.boundingRect().bottom();
    }
}

// Invalidating the children costs in proportion to them. While the position cache of a large tree is
// being built, a row's rectangle is found by walking from the first row to it: a rectangle per child
// made thousands of children take seconds. Their rows still get painted again.
TEST(LazyTreeInvalidate, ChildrenCostGrowsWithTheirNumber) {
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "children only");
        struct Probe : TLazyStringTree {
            int invalidated = 0;
            TRect InvalidateNode(PLazyNode Node) override {
                ++invalidated;
                return TLazyStringTree::InvalidateNode(Node);
            }
        } t;
        t.SetNodeDataSize(4);
        t.resize(200, 200);
        t.show();
        QApplication::processEvents();
        PLazyNode first = t.AddChild(nullptr);
        PLazyNode top = t.AddChild(nullptr);
        constexpr uint32_t n = 3000;
        t.SetChildCount(top, n);
        t.SetExpanded(top, true);
        ASSERT_FALSE(t.TreeStates().Contains(tsUseCache));
        QApplication::processEvents();
        PaintedRegion counter(t.viewport());
        t.invalidated = 0;
        const uint64_t before = lazytree::tRowTopSteps;
        t.InvalidateChildren(top, recursive);
        EXPECT_LE(lazytree::tRowTopSteps - before, 10u);
        EXPECT_EQ(t.invalidated, int(n) + 1);  // each child, and the node
        QApplication::processEvents();
        counter.Stop();
        // The node's row and its children's, down to the client bottom; not the row above.
        EXPECT_TRUE(counter.painted.contains(QRect(0, 18, 200, 200 - 18)));
        EXPECT_FALSE(counter.painted.intersects(t.InvalidateNode(first).toQRect()));
    }
}

// Row rectangles against a plain model of what is shown: a hidden node hides its subtree, a collapsed
// one its children, a filtered one only its own row; children above their parents with
// toChildrenAbove. Random trees, heights and states; the seed is printed.
TEST(LazyTreeInvalidate, RowRectanglesFollowAModelOfTheShownRows) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 12; ++round) {
        const bool above = round % 2 == 1;
        TLazyStringTree t;
        t.SetNodeDataSize(4);
        if (above)
            t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + TLTPaintOption::toChildrenAbove);
        t.resize(300, 200);
        t.show();
        // A handler reached by any step may delete a node (so may the injecting road): the nodes are
        // watched, a deleted one is nil and passed over.
        std::vector<PLazyNode> nodes;
        TNodeListWatch watchNodes(t, nodes);
        for (int i = 0; i < 60; ++i) {
            const bool top = nodes.empty() || random() % 3 == 0;
            PLazyNode parent = top ? nullptr : nodes[random() % nodes.size()];
            if (!top && !parent) continue;
            nodes.push_back(t.AddChild(parent));
        }
        for (int step = 0; step < 80; ++step) {
            PLazyNode n = nodes[random() % nodes.size()];
            if (!n) continue;
            switch (random() % 4) {
                case 0:
                    t.SetExpanded(n, !n->States.Contains(TLazyNodeState::vsExpanded));
                    break;
                case 1:
                    t.SetVisible(n, random() % 4 != 0);
                    break;
                case 2:
                    t.SetFiltered(n, random() % 3 == 0);
                    break;
                default:
                    t.SetNodeHeight(n, 10 + random() % 30);
                    break;
            }
        }
        t.SetOffsetY(0);
        // The model: rows in display order with their tops.
        std::map<PLazyNode, int64_t> tops;
        int64_t y = 0;
        std::function<void(PLazyNode)> visit = [&](PLazyNode parent) {
            for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) {
                if (!c->States.Contains(TLazyNodeState::vsVisible)) continue;
                const bool ownRow = !c->States.Contains(TLazyNodeState::vsFiltered);
                const bool children = c->States.Contains(TLazyNodeState::vsExpanded);
                if (above && children) visit(c);
                if (ownRow) {
                    tops[c] = y;
                    y += c->NodeHeight;
                }
                if (!above && children) visit(c);
            }
        };
        visit(t.RootNode());
        ASSERT_EQ(y, t.RangeY()) << "round " << round;
        for (PLazyNode n : nodes) {
            if (!n) continue;
            const TRect r = t.InvalidateNode(n);
            const auto it = tops.find(n);
            if (it == tops.end()) {
                EXPECT_TRUE(r.IsEmpty()) << "round " << round << ": a row for a node not shown";
            } else {
                EXPECT_EQ(r.Top, it->second) << "round " << round;
                EXPECT_EQ(r.Height(), int(n->NodeHeight)) << "round " << round;
            }
        }
    }
}

TEST(LazyDrawTree, WidthWithoutAHandlerIsTheTwoMarginsAndTheHandlerDraws) {
    TLazyDrawTree t;
    t.SetNodeDataSize(4);
    PLazyNode n = t.AddChild(nullptr);
    EXPECT_EQ(t.NodeWidth(n), 2 * t.TextMargin());
    t.OnGetNodeWidth = [](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, int& w) { w = 77; };
    EXPECT_EQ(t.NodeWidth(n), 77);
    int drawn = 0;
    t.OnDrawNode = [&](TBaseLazyTree*, const TLTPaintInfo& info) {
        ++drawn;
        EXPECT_EQ(info.Node, n);
    };
    t.show();
    QImage image(200, 50, QImage::Format_RGB32);
    TCanvas canvas(&image);
    t.PaintTree(canvas, TRect{0, 0, 200, 50}, QPoint(0, 0), {});
    EXPECT_EQ(drawn, 1);
}

// ---- Window events ----

TEST(LazyTreeEvents, ResizeWhileCreatingOrSizingDoesNothing) {
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    t.show();
    int sizing = 0;
    t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
        if (enter.Contains(tsSizing)) ++sizing;
    };
    // The resize's handlers run once Qt is done with the tree: from the event loop here.
    t.resize(t.width() + 10, t.height() + 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(sizing, 1);
    EXPECT_FALSE(t.TreeStates().Contains(tsSizing));
    for (TLazyTreeState busy : {tsWindowCreating, tsSizing}) {
        EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + busy));
        sizing = 0;
        t.resize(t.width() + 10, t.height() + 10);
        QCoreApplication::processEvents();
        EXPECT_EQ(sizing, 0);
        EXPECT_TRUE(t.SetTreeStates(t.TreeStates() - busy));
    }
    t.OnStateChange = nullptr;
}

// A handler of the resize's sizing state may free the tree; Qt goes on with the tree after its
// resize event, so the handler runs once Qt is done with it.
TEST(LazyTreeEvents, ASizingHandlerThatFreesTheTreeRunsAfterQtIsDoneWithTheResize) {
    QWidget form;
    form.resize(400, 300);
    auto* t = new TLazyStringTree(&form);
    t->SetNodeDataSize(4);
    t->SetRootNodeCount(20);
    t->setGeometry(0, 0, 200, 200);
    form.show();
    QPointer<TLazyStringTree> alive(t);
    t->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
        if (enter.Contains(tsSizing)) delete alive.data();
    };
    t->resize(260, 240);
    EXPECT_TRUE(alive) << "freed inside Qt's resize";
    QCoreApplication::processEvents();
    EXPECT_FALSE(alive);
}

// A style change from outside re-creates the tree's look 500 ms later, through timer 8.
TEST(LazyTreeEvents, AStyleChangeRecreatesTheLookHalfASecondLater) {
    // Made before the tree, so that it outlives it.
    std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(style);
    struct Recreations : TLazyStringTree {
        int made = 0;
        bool CreateWnd() override {
            ++made;
            return TLazyStringTree::CreateWnd();
        }
    } t;
    t.SetNodeDataSize(4);
    t.show();
    QApplication::processEvents();
    auto timersOf = [&](int interval) {
        std::vector<int> ids;
        for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(&t))
            if (info.interval == interval) ids.push_back(info.timerId);
        return ids;
    };
    ASSERT_TRUE(timersOf(500).empty());
    const int before = t.made;
    t.setStyle(style.get());
    (void)plat::focusNotices::TellWaiting();  // told once Qt's style change is over, as the event loop would
    EXPECT_EQ(t.made, before);  // not at once
    const std::vector<int> timers = timersOf(500);
    ASSERT_EQ(timers.size(), 1u);
    QTimerEvent expiry(timers[0]);
    QApplication::sendEvent(&t, &expiry);
    EXPECT_EQ(t.made, before + 1);
    EXPECT_TRUE(timersOf(500).empty());  // once
}

TEST(LazyTreeEvents, FocusLossLeavesTheInputStates) {
    TLazyStringTree t;
    t.SetNodeDataSize(4);
    t.show();
    t.activateWindow();
    t.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(t.hasFocus());
    const TLazyTreeStates input{tsEditPending,       tsNodeHeightTracking, tsNodeHeightTrackPending,
                                tsIncrementalSearching, tsLeftButtonDown,  tsMiddleButtonDown,
                                tsOLEDragPending,    tsRightButtonDown,    tsScrolling,
                                tsScrollPending,     tsVCLDragPending,     tsWheelPanning};
    EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + input + tsUseCache));
    t.SearchBuffer = QStringLiteral("ab");
    t.clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE((t.TreeStates() * input).Empty());
    EXPECT_TRUE(t.TreeStates().Contains(tsUseCache));
    EXPECT_TRUE(t.SearchBuffer.isEmpty());
}

TEST(LazyTreeEvents, TabLeavesTheTreeUnlessItWantsTabs) {
    QWidget window;
    auto* t = new TLazyStringTree(&window);
    auto* other = new TLazyStringTree(&window);
    other->move(0, 120);
    window.show();
    window.activateWindow();
    t->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(t->hasFocus());
    t->WantTabs = true;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(t, &tab);
    EXPECT_TRUE(t->hasFocus());
    t->WantTabs = false;
    QApplication::sendEvent(t, &tab);
    EXPECT_TRUE(other->hasFocus());
}

// An animated collapse places the node's row before it moves the rows below: the place measures the
// row through the program's handler, which may close the tree's window. The toggle then ends without
// moving anything or touching the freed tree.
// A step of the toggle's animation that frees the tree (whatever the step reached) ends the toggle
// without touching the tree again: the paints put off while the rows moved are not asked for.
TEST(LazyTreeAnimate, AnAnimationStepThatFreesTheTreeEndsTheToggle) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "needs the test build's injecting road";
#else
    for (bool expand : {true, false}) {
        auto* t = new Recorder;
        QPointer<Recorder> alive(t);
        TickingClock clock;
        t->SetClock(&clock);
        t->SetNodeDataSize(4);
        t->TreeOptions().SetAnimationOptions({toAnimatedToggle});
        for (int i = 0; i < 3; ++i) {
            PLazyNode m = t->AddChild(nullptr);
            for (int v = 0; v < 3; ++v) ASSERT_NE(t->AddChild(m), nullptr);
        }
        t->show();
        t->resize(300, 200);
        QApplication::processEvents();
        PLazyNode node = t->GetFirst();
        if (!expand) t->SetExpanded(node, true);
        QApplication::processEvents();
        {
            const plat::injection::TActAtFirstIn step("treeview/LazyTreesPrint.cpp", "Animate", "free-control");
            t->SetExpanded(node, expand);
            ASSERT_TRUE(step.Acted()) << step.Refused();
        }
        EXPECT_TRUE(alive.isNull()) << expand;
        delete alive.data();
    }
#endif
}

TEST(LazyTreeAnimate, AMeasureThatFreesTheTreeEndsTheCollapse) {
    auto* t = new Recorder;
    QPointer<Recorder> alive(t);
    TickingClock clock;
    t->SetClock(&clock);
    t->SetNodeDataSize(4);
    t->TreeOptions().SetAnimationOptions({toAnimatedToggle});
    t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    for (int i = 0; i < 3; ++i) {
        PLazyNode m = t->AddChild(nullptr);
        for (int v = 0; v < 3; ++v) ASSERT_NE(t->AddChild(m), nullptr);
    }
    t->show();
    t->resize(300 + t->width() - t->viewport()->width(), 200 + t->height() - t->viewport()->height());
    QApplication::processEvents();
    PLazyNode node = t->GetFirst();
    t->SetExpanded(node, true);
    QApplication::processEvents();
    // The collapsed row is measured afresh: its measure is the first handler the animation reaches.
    node->States -= TLazyNodeState::vsHeightMeasured;
    int measures = 0;
    t->OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode, int&) {
        if (measures++ == 0) delete alive.data();
    };
    t->SetExpanded(node, false);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(measures, 1);
    delete alive.data();
}
