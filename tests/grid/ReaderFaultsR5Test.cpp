// Faults found by reading the cell colours and presets, the grid's look, its appearance settings and
// the search bar, each held by a test that fails until it is mended (disabled so the suite stays
// green; run with --gtest_also_run_disabled_tests), beside the search-bar roads that held.
#include "controls/ExGridButtons.h"
#include "grid/ExGrid.h"
#include "grid/ExGridLook.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shown grid in a window with its search bar open; the grid is freed by its handlers with a plain
// delete, as a program closing its table from an event would.
struct SearchBarForm {
    QWidget form;
    QPointer<TExStringGrid> grid;
    QPointer<TRetEdit> edit;
    SearchBarForm() {
        form.resize(620, 320);
        auto* g = new TExStringGrid(&form);
        grid = g;
        g->setGeometry(0, 0, 600, 300);
        g->SetColCount(3);
        g->SetRowCount(20);
        for (int r = 1; r < 20; ++r) g->SetCells(1, r, QString("row %1").arg(r));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        g->SearchFooter().SetVisible(true);
        QCoreApplication::processEvents();
        edit = g->SearchPanel()->EditControl();
        edit->setFocus();
    }
};

// Roads by which text reaches the search bar's text box besides a typed key.
struct TextRoad {
    const char* name;
    std::function<void(TRetEdit*)> run;
};

void dropText(TRetEdit* e) {
    QMimeData data;
    data.setText(QStringLiteral("row"));
    const QPointF at(5, e->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &drop);
}

void composeText(TRetEdit* e) {
    // A composed character (a dead key, an input method) arrives as its commit, not as a key.
    QInputMethodEvent ime;
    ime.setCommitString(QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(e, &ime);
}

class SearchBarTextRoadFreesGrid : public testing::TestWithParam<TextRoad> {};

}  // namespace

// Text that reaches the search bar's box by a drop or a composed character is searched at once like
// a typed key, and the search's handler (OnSearchEditChange) may close the table: the event ends
// quietly with the grid gone.
TEST_P(SearchBarTextRoadFreesGrid, TheEventEndsQuietlyWithTheGridGone) {
    SearchBarForm f;
    ASSERT_TRUE(f.grid && f.edit);
    int calls = 0;
    f.grid->OnSearchEditChange = [&](QObject*, const QString&, bool&) {
        ++calls;
        delete f.grid.data();
    };
    GetParam().run(f.edit.data());
    QCoreApplication::processEvents();  // a notice may as well come once the box is done
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.grid.isNull());
}

INSTANTIATE_TEST_SUITE_P(Roads, SearchBarTextRoadFreesGrid,
                         testing::Values(TextRoad{"drop", dropText}, TextRoad{"compose", composeText}),
                         [](const testing::TestParamInfo<TextRoad>& i) { return std::string(i.param.name); });

// The progress margins are sizes a program may set to any value its type holds; the glyph sizes
// beside them are bounded for that reason. What should happen: a progress cell paints (a margin
// wider than the cell leaves no bar). What does: painting adds the margin to the cell's edges in
// int and overflows (undefined behaviour, reported by the sanitizer).
TEST(ReaderFaultsR5, DISABLED_ProgressCellPaintsWithTheLargestMargins) {
    QWidget form;
    form.resize(320, 220);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 300, 200);
    g->SetColCount(3);
    g->SetRowCount(4);
    g->SetCells(1, 1, "40");
    g->AddProgress(1, 1, 0x00FF00, 0xFFFFFF);
    g->ControlLook().SetProgressMarginX(INT_MAX);
    g->ControlLook().SetProgressMarginY(INT_MAX);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    const QImage shot = g->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

namespace {

struct PresetCase {
    const char* name;
    std::function<void(TExStringGrid&)> run;
};

class PresetFreesGridThroughSearchBarNotice : public testing::TestWithParam<PresetCase> {};

}  // namespace

// A grid shown with its search bar open tells OnCreatedSearchFooter once, at the first panel update
// after the bar's first show; a preset applied right after the window is shown makes that update
// (every preset writes the bar's colours, and each write updates the panel). The handler may close
// the table. What should happen: the preset stops with the grid gone. What does: the preset goes on
// with its next write into the freed grid (the Look writer and SetStyle, which call each other,
// report nothing back either), a use after free.
TEST_P(PresetFreesGridThroughSearchBarNotice, DISABLED_ThePresetStopsWithTheGridGone) {
    QWidget form;
    form.resize(420, 320);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 300);
    raw->SearchFooter().SetVisible(true);
    int calls = 0;
    raw->OnCreatedSearchFooter = [&](QObject*) {
        ++calls;
        delete g.data();
    };
    form.show();  // the bar's first show; its notice waits for the next panel update
    ASSERT_EQ(calls, 0);
    GetParam().run(*raw);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetFreesGridThroughSearchBarNotice,
    testing::Values(PresetCase{"ColorTones",
                               [](TExStringGrid& g) {
                                   TColorTones t;
                                   t.Background.BrushColor = 0xFFFFFF;
                                   t.Foreground.BrushColor = 0xE0E0E0;
                                   t.Selected.BrushColor = 0xC08040;
                                   g.SetColorTones(t);
                               }},
                    PresetCase{"StyleOffice2007Luna", [](TExStringGrid& g) { g.SetStyle(gsOffice2007Luna); }},
                    PresetCase{"ComponentStyleWindows7",
                               [](TExStringGrid& g) { g.SetComponentStyle(tsWindows7); }},
                    PresetCase{"LookVista", [](TExStringGrid& g) { g.SetLook(glVista); }},
                    PresetCase{"ThemeBlue", [](TExStringGrid& g) { g.SetTheme(xpBlue); }}),
    [](const testing::TestParamInfo<PresetCase>& i) { return std::string(i.param.name); });

namespace {

struct ButtonRoad {
    const char* name;
    TExGridButton* (TSearchPanel::*button)() const;
    // Sets the handler the click reaches; it frees the grid.
    std::function<void(TExStringGrid&, std::function<void()>)> arm;
};

class SearchBarButtonFreesGrid : public testing::TestWithParam<ButtonRoad> {};

}  // namespace

// The bar's buttons clicked with the mouse: each reaches a handler that closes the table, and the
// click ends quietly.
TEST_P(SearchBarButtonFreesGrid, TheClickEndsQuietlyWithTheGridGone) {
    SearchBarForm f;
    ASSERT_TRUE(f.grid && f.edit);
    QTest::keyClicks(f.edit.data(), "row");
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.grid);
    QPointer<TExGridButton> b = (f.grid->SearchPanel()->*GetParam().button)();
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled());
    int calls = 0;
    GetParam().arm(*f.grid, [&] {
        ++calls;
        delete f.grid.data();
    });
    QTest::mouseClick(b.data(), Qt::LeftButton, Qt::NoModifier, b->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.grid.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SearchBarButtonFreesGrid,
    testing::Values(ButtonRoad{"FindNext", &TSearchPanel::ForwardButton,
                               [](TExStringGrid& g, std::function<void()> k) {
                                   g.OnSearchFooterAction = [k](auto&&...) { k(); };
                               }},
                    ButtonRoad{"FindPrevious", &TSearchPanel::BackwardButton,
                               [](TExStringGrid& g, std::function<void()> k) {
                                   g.OnSearchFooterAction = [k](auto&&...) { k(); };
                               }},
                    ButtonRoad{"Close", &TSearchPanel::ExitButton,
                               [](TExStringGrid& g, std::function<void()> k) {
                                   g.OnSearchFooterClose = [k](QObject*) { k(); };
                               }}),
    [](const testing::TestParamInfo<ButtonRoad>& i) { return std::string(i.param.name); });
