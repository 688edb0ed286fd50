// Faults found by reading the grid drop-down's handling of a chosen item under text rules and the
// grid's exchange formats. Each test is disabled so the suite stays green; the comment above it
// says what should happen and what does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"

namespace {

struct Rule {
    const char* name;
    std::function<void(dropdowns::TExCustomDropDown&)> apply;
    const char* items[2];
};

const Rule kRules[] = {
    {"a float shown with two decimals",
     [](dropdowns::TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits",
     [](dropdowns::TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); }, {"12", "34"}},
};

}  // namespace

// The grid drop-down's completion under text rules that write numbers with two decimals: after "2"
// completes to the item "2.5", written "2.50", the selection of the added part is measured on the
// item's own text and leaves the rules' trailing "0": "25" typed ends as "250"
// (ExCustomGridDropDown.cpp, the change's SelectText(prefix + c.Anchor, prefix + c.Caret) after
// SetText(c.Text) wrote another text than c.Text).
TEST(ReaderFaultsR12, DISABLED_GridDropDownTypingPastACompletionUnderTextRulesKeepsWhatWasTyped) {
    QWidget window;
    auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Value");
    for (const char* t : {"1.5", "2.5"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->Loaded();
    edit->TextRules().SetEditType(dropdowns::etFloat);
    edit->SetPrecision(2);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();
    for (const char c : {'2', '5'}) {
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(edit), c);
        QApplication::processEvents();
    }
    const QString text = edit->Text();
    EXPECT_TRUE(text == QLatin1String("25") || text == QLatin1String("25.00"))
        << "\"25\" typed shows \"" << text.toStdString() << "\"";
    delete edit;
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
TEST(ReaderFaultsR12, EveryGridChangeTouchingTheFooterPaintsItOnce) {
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
// does: the strip is painted again. It is not: the width's reaction returns before it reaches the
// strip's repaint unless a mouse sizing is under way, and the strip, a widget of its own, keeps the
// old borders (ExGridScroll.cpp, ColWidthsChanged: the early return on !FColSized comes before
// FFooterPanel->Invalidate()).
TEST(ReaderFaultsR12, DISABLED_AColumnWidthTheProgramSetsRepaintsTheFooterStrip) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"one column's width", [](TExStringGrid& g) { g.SetColWidths(2, 90); }},
        {"the default width", [](TExStringGrid& g) { g.SetDefaultColWidth(40); }},
        {"a column fitted to its text", [](TExStringGrid& g) { g.AutoSizeCol(1, 40); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        FooterGrid f;
        ASSERT_GT(f.calls, 0) << "the strip was never painted";
        EXPECT_EQ(f.paintsFor([&] { c.change(*f.g); }), 1);
    }
}
