// The floating footer's strip: the template, the column under the pointer, clicks, hints and what
// each style paints.
#include "grid/ExGrid.h"
#include "grid/FooterTemplate.h"
#include "platform/Colors.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QString expand(const QString& t, const QStringList& row) {
    return ExpandFooterTemplate(t, int(row.size()), [&](int c) { return row.at(c); });
}

// 6 columns of 50 pixels, two of them fixed, 5 rows; the footer shows the last row.
struct Strip {
    TExStringGrid g;
    TFooterPanel& p;
    std::vector<std::pair<int, int>> clicks;
    int plainClicks = 0;
    Strip() : p(*g.FooterPanel()) {
        g.resize(600, 200);
        g.SetColCount(6);
        g.SetRowCount(5);
        g.SetFixedCols(2);
        g.SetDefaultColWidth(50);
        for (int c = 0; c < 6; ++c) g.SetColWidths(c, 50);
        g.FloatingFooter().SetVisible(true);
        p.resize(600, 21);
        g.OnClickCell = [this](QObject* s, int r, int c) {
            EXPECT_EQ(s, &g);
            clicks.emplace_back(r, c);
        };
        g.OnClick = [this](QObject*) { ++plainClicks; };
    }
};

}  // namespace

TEST(ExGridFooterTemplate, TagsBecomeCellsAndEveryTemplateEnds) {
    const QStringList row = {"r0", "r1", "42", "x"};
    struct Case {
        const char* name;
        const char* tmpl;
        const char* shown;
    };
    const Case cases[] = {
        {"word and tag", "Total <#2>", "Total 42"},
        {"tag that is no number is dropped", "a<#b>c", "ac"},
        {"empty tag is dropped", "a<#>c", "ac"},
        {"two tags", "<#0>/<#3>", "r0/x"},
        {"a column that does not exist reads empty", "[<#4>][<#99999999999999999999>]", "[][]"},
        {"an open tag leaves the rest", "sum <#2", "sum <#2"},
        {"an open tag after a good one", "<#1> and <#", "r1 and <#"},
        {"a lone > stays", "a > b <#1>", "a > b r1"},
        {"no tags", "plain", "plain"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(QString::fromUtf8(c.tmpl), row), QString::fromUtf8(c.shown)) << c.name;
    int asked = 0;
    ExpandFooterTemplate(u"<#7><#-1><#3>", 4, [&](int col) {
        EXPECT_EQ(col, 3);
        ++asked;
        return QString();
    });
    EXPECT_EQ(asked, 1) << "only columns that exist are read";
}

TEST(ExGridFooterPanel, ClicksFindTheFooterColumnAlsoWhenScrolled) {
    Strip s;
    s.g.resize(230, 200);  // room for two scrolling columns beside the fixed ones
    s.g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&s.g));
    s.p.resize(600, 21);
    s.g.SetLeftCol(4);
    ASSERT_EQ(s.g.LeftCol(), 4);
    struct Case {
        int x;
        int col;  // -1: none
    };
    // Fixed 0 and 1 at 0..99, then the columns from the left column: 4 at 100..149, 5 at 150..199.
    const Case cases[] = {{10, 0}, {75, 1}, {99, 1}, {120, 4}, {180, 5}, {260, -1}};
    for (const Case& c : cases) {
        s.clicks.clear();
        s.p.Click(c.x);
        if (c.col < 0) {
            EXPECT_TRUE(s.clicks.empty()) << c.x;
        } else {
            ASSERT_EQ(s.clicks.size(), 1u) << c.x;
            EXPECT_EQ(s.clicks[0], std::make_pair(4, c.col)) << c.x;
        }
    }
    EXPECT_EQ(s.plainClicks, 6) << "OnClick fires for every click, also beyond the columns";
    EXPECT_EQ(s.p.VisibleWidth(), 200);

    s.g.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(s.p.ColumnAt(600 - 1 - 10), 0) << "mirrored";
    EXPECT_EQ(s.p.ColumnAt(10), -1);
}

TEST(ExGridFooterPanel, HintsComeFromOnGridHintOnlyWithShowHint) {
    Strip s;
    std::vector<std::pair<int, int>> asked;
    s.g.OnGridHint = [&](QObject*, int r, int c, QString& h) {
        asked.emplace_back(r, c);
        h = QStringLiteral("col %1").arg(c);
    };
    QString hint;
    EXPECT_FALSE(s.p.HintAt(120, hint));
    EXPECT_TRUE(hint.isEmpty());
    EXPECT_TRUE(asked.empty());
    s.g.FloatingFooter().SetShowHint(true);
    EXPECT_TRUE(s.p.HintAt(120, hint));
    EXPECT_EQ(hint, "col 2");
    EXPECT_EQ(s.p.LastHintX(), 2);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{4, 2}}));
    EXPECT_FALSE(s.p.HintAt(450, hint)) << "beyond the last column there is no hint";
    EXPECT_EQ(s.p.LastHintX(), -1);
    EXPECT_EQ(asked.size(), 1u);
}

TEST(ExGridFooterPanel, LastRowStyleFillsPaintsTheCellsAndItsBorder) {
    Strip s;
    s.g.FloatingFooter().SetColor(0x00FF00);
    s.g.FloatingFooter().SetBorderColor(0x0000FF);
    s.g.SetColor(0xFFFFFF);
    s.g.SetColors(3, 4, 0xFF0000);
    QImage img(600, 21, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        plat::TCanvas c(&img);
        s.p.PaintTo(c);
    }
    EXPECT_EQ(s.p.PaintedWidth(), 50 * 6 - 1) << "the right edge of the last cell";
    EXPECT_EQ(img.pixel(580, 10) & 0xFFFFFF, 0xFFFFFFu) << "beyond the columns the grid's colour";
    EXPECT_EQ(img.pixel(175, 10) & 0xFFFFFF, 0x0000FFu) << "a cell colour fills its cell";
    EXPECT_EQ(img.pixel(100, 0) & 0xFFFFFF, 0xFF0000u) << "the border line along the top";
    EXPECT_TRUE(s.g.HideLastRow()) << "painting leaves the grid as it was";

    // The column preview draws inside a raised frame over the visible width.
    s.g.FloatingFooter().SetFooterStyle(fsColumnPreview);
    s.g.FloatingFooter().SetBorderColor(plat::clNone);
    img.fill(Qt::black);
    {
        plat::TCanvas c(&img);
        s.p.PaintTo(c);
    }
    EXPECT_EQ(s.p.PaintedWidth(), 300);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "light top-left edge";
    EXPECT_EQ(img.pixel(299, 20) & 0xFFFFFF, 0x808080u) << "grey bottom-right edge";

    // Custom paint hands the whole strip to the handler.
    s.g.FloatingFooter().SetFooterStyle(fsCustomPaint);
    s.g.FloatingFooter().SetColumn(3);
    std::vector<int> painted;
    s.g.OnPaintFooter = [&](QObject* sender, int col, plat::TCanvas&, const plat::TRect& r) {
        EXPECT_EQ(sender, &s.p);
        EXPECT_EQ(r, plat::TRect(0, 0, 600, 21));
        painted.push_back(col);
    };
    {
        plat::TCanvas c(&img);
        s.p.PaintTo(c);
    }
    EXPECT_EQ(painted, std::vector<int>{3});
}

TEST(ExGridFooterPanel, CreatedWithTheWindow) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    int created = 0;
    g->OnCreatedFloatingFooter = [&](QObject* s) {
        EXPECT_EQ(s, g);
        ++created;
    };
    form.show();
    // Told once Qt's show is over.
    EXPECT_TRUE(plat::focusNotices::TellWaiting());
    EXPECT_EQ(created, 1);
}

// The grid's window is made from inside Qt's show, which goes on with the grid and its window after
// the event: a creation handler that frees the grid or the window runs once that is over (nothing
// freed is left to Qt), once.
TEST(ExGridFooterPanel, ACreationHandlerMayFreeTheGridOrItsWindow) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "frees the window" : "frees the grid");
        QPointer<QWidget> form = new QWidget;
        form->resize(400, 300);
        QPointer<TExStringGrid> g = new TExStringGrid(form);
        g->setGeometry(10, 10, 300, 200);
        // Another control the show goes on to after the grid.
        new QWidget(form);
        int created = 0;
        g->OnCreatedFloatingFooter = [&](QObject*) {
            ++created;
            if (window)
                delete form.data();
            else
                delete g.data();
        };
        form->show();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        QApplication::processEvents();
        EXPECT_EQ(created, 1);
        EXPECT_TRUE(g.isNull());
        EXPECT_EQ(form.isNull(), window);
        delete form.data();
    }
}

// Pictures of the three footers a user meets: column sums under a scrolled grid, the preview of
// one column and a filled template.
TEST(ExGridFooterPanel, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the floating footers";
    const QString folder = QString::fromLocal8Bit(dir);
    const struct {
        TFooterStyle style;
        const char* file;
    } shots[] = {{fsFixedLastRow, "footer-sums.png"}, {fsColumnPreview, "footer-preview.png"},
                 {fsCustomPreview, "footer-template.png"}};
    for (const auto& shot : shots) {
        QWidget form;
        form.setWindowTitle(QStringLiteral("Floating footer"));
        form.resize(420, 260);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(5, 5, 410, 250);
        g->SetColCount(8);
        g->SetRowCount(40);
        g->SetFixedCols(1);
        for (int c = 1; c < 8; ++c) g->SetCells(c, 0, QStringLiteral("Col %1").arg(c));
        for (int r = 1; r < 39; ++r) {
            g->SetCells(0, r, QString::number(r));
            for (int c = 1; c < 8; ++c) g->SetCells(c, r, QString::number(r * c));
        }
        g->FloatingFooter().SetVisible(true);
        g->FloatingFooter().SetColor(0xE0F0FF);
        g->FloatingFooter().SetBorderColor(0x808080);
        g->FloatingFooter().SetFooterStyle(shot.style);
        g->FloatingFooter().SetColumn(3);
        g->FloatingFooter().SetCustomTemplate(QStringLiteral("Row <b><#0></b>: total <font color=\"clRed\"><#7></font>"));
        for (int c = 1; c < 8; ++c) g->FloatingFooter().SetColumnCalc(c, acSUM);
        g->SetCells(0, 39, QStringLiteral("Sum"));
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->SetRow(12);
        g->SetLeftCol(3);
        g->SetTopRow(10);
        QApplication::processEvents();
        EXPECT_TRUE(form.grab().save(folder + u'/' + QString::fromLatin1(shot.file)));
    }
}

// The template strip reads its tags from the current row: "Total <#2>" on a row holding 42 in
// column 2 paints as the plain text "Total 42" does.
TEST(ExGridFooterPanel, TemplateTagsReadTheCurrentRow) {
    Strip s;
    s.g.FloatingFooter().SetFooterStyle(fsCustomPreview);
    for (int r = 1; r < 5; ++r) s.g.SetCells(2, r, QString::number(40 + r));
    const auto strip = [&](const QString& tmpl) {
        s.g.FloatingFooter().SetCustomTemplate(tmpl);
        return s.p.grab().toImage();
    };
    s.g.SetRow(2);
    const QImage tagged = strip(QStringLiteral("Total <#2>"));
    EXPECT_EQ(tagged, strip(QStringLiteral("Total 42")));
    EXPECT_NE(tagged, strip(QStringLiteral("Total 43")));
    s.g.SetRow(3);
    EXPECT_EQ(strip(QStringLiteral("Total <#2>")), strip(QStringLiteral("Total 43")));
}

// A handler that paints the footer with the grid's own cell hooks may free the grid: the pass over
// the columns, or the preview, stops there and nothing of the grid (its columns, the hidden-row flag
// put back, the border) is read after it.
TEST(ExGridFooterPanel, APaintHandlerFreesTheGrid) {
    struct Case {
        const char* name;
        TFooterStyle style;
        std::function<void(TExStringGrid*, std::function<void()>)> set;
    };
    const auto paintFooter = [](TExStringGrid* g, std::function<void()> free) {
        g->OnPaintFooter = [free](QObject*, int, plat::TCanvas&, const plat::TRect&) { free(); };
    };
    const Case cases[] = {
        {"cell colour", fsFixedLastRow,
         [](TExStringGrid* g, std::function<void()> free) {
             g->OnGetCellColor = [free](QObject*, int, int, ::TGridDrawState, QBrush&, QFont&) { free(); };
         }},
        {"footer cell painted by the program", fsFixedLastRow, paintFooter},
        {"previewed cell painted by the program", fsColumnPreview, paintFooter},
        // The template's tags are read as the cells show them, one by one.
        {"template cell read as shown", fsCustomPreview,
         [](TExStringGrid* g, std::function<void()> free) {
             g->FloatingFooter().SetCustomTemplate(QStringLiteral("<#1> and <#2>"));
             g->OnGetDisplText = [free](QObject*, int, int, QString&) { free(); };
         }},
    };
    for (const Case& t : cases) {
        auto* g = new TExStringGrid;
        g->resize(600, 200);
        g->SetColCount(6);
        g->SetRowCount(5);
        // No fixed column: the strip asks its own hooks for every cell.
        g->SetFixedCols(0);
        g->FloatingFooter().SetVisible(true);
        g->FloatingFooter().SetBorderColor(0x0000FF);
        g->FloatingFooter().SetFooterStyle(t.style);
        g->FloatingFooter().SetColumn(1);
        TFooterPanel* p = g->FooterPanel();
        p->resize(600, 21);
        QPointer<TExStringGrid> keep(g);
        int calls = 0;
        t.set(g, [&] {
            if (calls++ == 0) delete keep.data();
        });
        QImage img(600, 21, QImage::Format_RGB32);
        {
            plat::TCanvas c(&img);
            p->PaintTo(c);
        }
        EXPECT_TRUE(keep.isNull()) << t.name;
        EXPECT_EQ(calls, 1) << t.name << ": the pass went on after the grid went";
        delete keep.data();
    }
}

// The strip painted by the window's own repaint: a footer handler that frees the grid, or the
// window holding it, leaves Qt's repaint nothing freed to go on with.
TEST(ExGridFooterPanel, APaintHandlerInTheWindowsRepaintFreesTheGridOrItsWindow) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "the window" : "the grid");
        QPointer<QWidget> form = new QWidget;
        form->resize(640, 260);
        QPointer<TExStringGrid> g = new TExStringGrid(form);
        g->setGeometry(0, 0, 600, 220);
        g->SetColCount(6);
        g->SetRowCount(5);
        g->FloatingFooter().SetFooterStyle(fsCustomPaint);
        g->FloatingFooter().SetVisible(true);
        int calls = 0;
        g->OnPaintFooter = [&](QObject*, int, plat::TCanvas&, const plat::TRect&) {
            if (calls++ == 0) delete (window ? static_cast<QObject*>(form.data()) : g.data());
        };
        form->show();
        for (int i = 0; i < 20 && calls == 0; ++i) {
            QApplication::processEvents();
            // A repaint the strip did not ask for itself, as an expose asks.
            if (g) static_cast<QWidget*>(g->FooterPanel())->update();
        }
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(g.isNull());
        delete form.data();
    }
}

// The grid's own changes repaint the strip once: painted ahead of the window's repaint, which only
// copies it; a strip that asked like any widget would be put off by that repaint, painted after it
// and repainted a second time.
TEST(ExGridFooterPanel, AChangeOfTheGridPaintsTheStripOnce) {
    QWidget form;
    form.resize(640, 260);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 600, 220);
    g->SetColCount(6);
    g->SetRowCount(5);
    g->FloatingFooter().SetFooterStyle(fsCustomPaint);
    g->FloatingFooter().SetVisible(true);
    int calls = 0;
    g->OnPaintFooter = [&](QObject*, int, plat::TCanvas&, const plat::TRect&) { ++calls; };
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    g->FooterPanel()->installEventFilter(&paints);
    form.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ASSERT_GT(calls, 0) << "the strip was never painted";
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"the footer's colour", [&] { g->FloatingFooter().SetColor(plat::clYellow); }},
        {"the grid's palette", [&] { g->setPalette(QPalette(Qt::green)); }},
        {"the grid repainted", [&] { g->RepaintGrid(); }},
        {"the footer updated", [&] { g->UpdateFooter(); }},
    };
    for (const auto& c : changes) {
        calls = 0;
        paints.n = 0;
        c.change();
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        // The custom-painted strip is one call for the whole strip.
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(paints.n, 1) << c.name;
    }
}

namespace {

// A shown grid with a custom-painted footer strip, counting the strip's paints.
struct FooterGrid {
    QWidget form;
    TExStringGrid* g;
    int calls = 0;
    FooterGrid() {
        form.resize(640, 260);
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 600, 220);
        g->SetColCount(12);
        g->SetRowCount(30);
        g->SetCells(1, 2, QStringLiteral("x"));
        g->FloatingFooter().SetFooterStyle(fsCustomPaint);
        g->FloatingFooter().SetVisible(true);
        g->OnPaintFooter = [this](QObject*, int, plat::TCanvas&, const plat::TRect&) { ++calls; };
        form.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
    // How often the strip was painted for the change.
    int paintsFor(const std::function<void()>& change) {
        settle();
        calls = 0;
        change();
        settle();
        return calls;
    }
};

}  // namespace

// The footer strip is painted once for each change of the grid that touches it: ahead of its
// window's repaint, which then only copies it. A change that moves the columns under it repaints it.
TEST(ExGridFooterPanel, EveryGridChangeTouchingTheFooterPaintsItOnce) {
    FooterGrid f;
    ASSERT_GT(f.calls, 0) << "the strip was never painted";
    TExStringGrid* g = f.g;
    // Whether the change must repaint the strip (its columns moved), or may leave it.
    const struct {
        const char* name;
        bool moves;
        std::function<void()> change;
    } changes[] = {
        {"scrolled to the right", true, [&] { g->SetLeftCol(3); }},
        {"the current cell moved", false, [&] { (void)g->FocusCell(2, 4); }},
        {"the footer's height", true, [&] { g->FloatingFooter().SetHeight(30); }},
        {"a cell written", false, [&] { g->SetCells(1, 2, QStringLiteral("7")); }},
        {"a column moved", true, [&] { (void)g->MoveColumn(1, 3); }},
    };
    for (const auto& c : changes) {
        const int paints = f.paintsFor(c.change);
        if (c.moves)
            EXPECT_EQ(paints, 1) << c.name;
        else
            EXPECT_LE(paints, 1) << c.name;
    }
}

// A column width the program sets moves the footer cells' borders as a width dragged with the mouse
// does: the strip, a widget of its own, is painted again, once.
TEST(ExGridFooterPanel, AColumnWidthTheProgramSetsRepaintsTheStrip) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"one column's width", [](TExStringGrid& g) { g.SetColWidths(2, 90); }},
        {"the default width", [](TExStringGrid& g) { g.SetDefaultColWidth(40); }},
        {"a column fitted to its text", [](TExStringGrid& g) { g.AutoSizeCol(1, 40); }},
        {"the columns fitted to their texts", [](TExStringGrid& g) { g.AutoSizeColumns(false, 40); }},
        {"a column hidden", [](TExStringGrid& g) { g.HideColumn(2); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        FooterGrid f;
        ASSERT_GT(f.calls, 0) << "the strip was never painted";
        EXPECT_EQ(f.paintsFor([&] { c.change(*f.g); }), 1);
    }
}

// The last-row strip asks only about the columns it shows: over 2,000 columns, a strip 600 pixels
// wide asks the colour of the ten normal columns that start inside it, wherever the grid is
// scrolled and whichever way it reads, and paints what it paints once the columns beyond are gone.
TEST(ExGridFooterPanel, TheLastRowAsksOnlyTheColumnsItShows) {
    const struct {
        const char* name;
        int leftCol;
        bool rightToLeft;
    } cases[] = {{"not scrolled", 2, false}, {"scrolled far right", 1000, false}, {"right to left", 1000, true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TExStringGrid g;
        g.resize(600, 200);
        g.SetColCount(2000);
        g.SetRowCount(5);
        g.SetFixedCols(2);
        g.SetDefaultColWidth(50);
        g.FloatingFooter().SetVisible(true);
        g.FloatingFooter().SetBorderColor(0x0000FF);
        if (t.rightToLeft) g.setLayoutDirection(Qt::RightToLeft);
        TFooterPanel& p = *g.FooterPanel();
        p.resize(600, 21);
        for (int c = 0; c < 2000; ++c) {
            g.SetCells(c, 4, QStringLiteral("%1").arg(c));
            if (c % 3 == 0) g.SetColors(c, 4, 0x00FFFF);
        }
        std::vector<int> asked;
        g.OnGetCellColor = [&](QObject*, int row, int col, ::TGridDrawState, QBrush& brush, QFont&) {
            EXPECT_EQ(row, 4);
            asked.push_back(col);
            if (col % 4 == 0) brush = QBrush(Qt::green);
        };
        g.SetLeftCol(t.leftCol);
        ASSERT_EQ(g.LeftCol(), t.leftCol);
        const auto strip = [&] {
            QImage img(600, 21, QImage::Format_RGB32);
            img.fill(Qt::black);
            plat::TCanvas c(&img);
            p.PaintTo(c);
            return img;
        };
        const QImage all = strip();
        // The fixed columns and the ten from the left column (each may be asked by the strip and
        // by the cell's drawing).
        std::vector<int> shown = {0, 1};
        for (int c = t.leftCol; c < t.leftCol + 10; ++c) shown.push_back(c);
        std::vector<int> columns = asked;
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        EXPECT_EQ(columns, shown);
        EXPECT_EQ(p.PaintedWidth(), 100 + 50 * (2000 - t.leftCol) - 1) << "the right edge of the last cell";

        // The same questions and the same picture once the columns beyond the strip are gone.
        const std::vector<int> overAll = asked;
        g.SetColCount(t.leftCol + 11);
        ASSERT_EQ(g.LeftCol(), t.leftCol);
        asked.clear();
        EXPECT_EQ(strip(), all);
        EXPECT_EQ(asked, overAll);
    }
}
