// The full grid's model and lifecycle: start state, loading, assignment, the owner form's resize,
// the update lock, the integral height, the kept scroll bars and the window timer.
#include "grid/ExGrid.h"

#include "platform/CallOut.h"
#include "platform/Form.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>
#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Scroll bars of a fixed thickness, so size rules that keep room for one are exact.
class BarStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style created here, so BarStyle has nothing to
    // delete itself.
    explicit BarStyle(int extent) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), extent_(extent) {}
    // Only the scroll bar extent is replaced. Other metrics still come from Fusion, so a test that
    // relies on them stays tied to that style.
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        return m == PM_ScrollBarExtent ? extent_ : QProxyStyle::pixelMetric(m, o, w);
    }

private:
    int extent_;
};

// Delivers the events already posted, paint requests and deferred resizes among them. Tests call
// it before reading anything the grid does later rather than at once; without it the counts and
// sizes would be the old ones.
void settle() { QCoreApplication::processEvents(); }

}  // namespace

TEST(ExGridStart, GridMadeInCodeHoldsItsStartValuesAndLoadedFixesTheRest) {
    TExStringGrid g;
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.DefaultRowHeight(), 22);
    EXPECT_EQ(g.RowHeights(5), 22);
    EXPECT_EQ(g.FixedRowHeight(), 22);
    EXPECT_EQ(g.RowHeights(0), 22);
    EXPECT_EQ(g.FloatFormat(), "%.2f");
    EXPECT_EQ(g.CheckTrue, "Y");
    EXPECT_EQ(g.CheckFalse, "N");
    EXPECT_FALSE(g.FilterIncremental());
    EXPECT_EQ(g.SelectionColor(), 0xEACAB6u);

    // Values set in code before loading give way to the loading rules.
    g.SetMinRowHeight(5);
    g.SetMinColWidth(3);
    g.SetDefaultRowHeight(19);
    plat::TGridOptions o = g.Options();
    o.include(plat::goAlwaysShowEditor);
    g.SetOptions(o);
    // Before loading, the option alone does not switch AlwaysEdit on. Loaded does the transfer: it
    // takes goAlwaysShowEditor out of the options and sets the navigation flag in its place.
    ASSERT_FALSE(g.Navigation().AlwaysEdit());
    g.Loaded();
    EXPECT_TRUE(g.IsLoaded());
    // The 5 set above is lost: the minimum row height becomes the default row height, 19. The
    // minimum column width of 3 likewise ends at 10.
    EXPECT_EQ(g.MinRowHeight(), 19);
    EXPECT_EQ(g.MinColWidth(), 10);
    EXPECT_FALSE(g.Options().contains(plat::goAlwaysShowEditor));
    EXPECT_TRUE(g.Navigation().AlwaysEdit());
}

// Column headers land in row 0 and row headers in column 0, each by its own index, so the third
// row header "second" is read at column 0, row 2. Fewer headers than columns are accepted: three
// are given here for five columns.
TEST(ExGridStart, LoadedWritesTheHeadersAndRecordsTheColumnOrder) {
    TExStringGrid g;
    g.SetColumnHeaders({"Nr", "Name", "Value"});
    g.SetRowHeaders({"", "first", "second"});
    g.Loaded();
    EXPECT_EQ(g.Cells(1, 0), "Name");
    EXPECT_EQ(g.Cells(2, 0), "Value");
    EXPECT_EQ(g.Cells(0, 2), "second");
    // The order and the original sizes cover the five columns of the grid, not just the three that
    // were given a header.
    EXPECT_EQ(g.ColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(g.OrigColSizes().Count(), 5);
}

// The catalogue's declared defaults beside what a new grid really holds; where they differ, the
// grid must hold its own start value, not the declared one.
TEST(ExGridStart, DeclaredDefaultsAgainstTheRealStartValues) {
    TExStringGrid g;
    // Read from the grid's own style, because the bar thickness differs between platforms and
    // styles and a fixed number would pass on some machines only.
    const int systemBar = g.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &g);
    // Both values are long long so that integers, booleans, enumerators and colours fit in one
    // table. The declared text is never compared; it only appears in the failure message.
    struct Case {
        const char* property;
        const char* declared;
        long long real;
        long long expected;
    } cases[] = {
        {"FixedRowHeight", "21", g.FixedRowHeight(), 22},
        {"ScrollWidth", "17", g.ScrollWidth(), systemBar},
        {"BorderColor", "0xB99D7F", g.BorderColor(), 0xB99D7F},
        {"FilterIncremental", "true", g.FilterIncremental(), false},
        {"DefaultRowHeight", "22", g.DefaultRowHeight(), 22},
        {"RowCount", "10", g.RowCount(), 10},
        {"ColCount", "5", g.ColCount(), 5},
        {"FixedRows", "1", g.FixedRows(), 1},
        {"FixedCols", "1", g.FixedCols(), 1},
        {"FixedColWidth", "64", g.FixedColWidth(), 64},
        {"WordWrap", "true", g.WordWrap(), true},
        {"Look", "glXP", g.Look(), glXP},
        {"InvalidEntryIcon", "ieWarning", g.InvalidEntryIcon(), ieWarning},
        {"GroupColumn", "-1", g.GroupColumn(), -1},
        {"PreviewPage", "1", g.PreviewPage(), 1},
        {"HintColor", "info background", g.HintColor(), plat::clInfoBk},
        {"VEZGradientFrom", "white", g.VEZGradientFrom(), 0xFFFFFF},
        {"VEZGradientTo", "button face", g.VEZGradientTo(), plat::ColorToRGB(plat::clBtnFace)},
        {"VEZGradientHoverMirrorFrom", "none", g.VEZGradientHoverMirrorFrom(), plat::clNone},
        {"ScrollBarAlways", "saNone", g.ScrollBarAlways(), saNone},
        {"EnableWheel", "true", g.EnableWheel(), true},
        {"SaveFixedCells", "true", g.SaveFixedCells(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.real, c.expected) << c.property << " (declared " << c.declared << ")";
    EXPECT_EQ(g.FilterDropDownClear(), "(All)");
    EXPECT_EQ(g.XMLEncoding(), "ISO-8859-1");
    EXPECT_EQ(g.PasswordChar(), QChar(u'*'));
    EXPECT_EQ(g.XYOffset(), QPoint(2, 2));
    EXPECT_EQ(g.FixedFont().Name(), "Tahoma");
    EXPECT_TRUE(g.FixedFont().Style().contains(plat::fsBold));
    EXPECT_TRUE(g.ActiveCellFont().Style().contains(plat::fsBold));
    // The version a form stores has no effect.
    g.SetVersion("3.1.3.1");
    EXPECT_EQ(g.Version(), "6.2.1.3");
    EXPECT_EQ(g.VersionString(), "6.2.1.3 Sep, 2012");
}

TEST(ExGridCells, ReadsAndWritesOutsideTheGridRaiseOutOfRange) {
    TExStringGrid g;
    // Column 4, row 9 is the last cell of the 5 by 10 start grid, so the write proves the largest
    // valid indices before the loop tries the ones just past them.
    g.SetCells(4, 9, "last");
    EXPECT_EQ(g.Cells(4, 9), "last");
    // One step outside on each side: column -1 and column 5 of five, row -1 and row 10 of ten. The
    // other index stays valid, so each throw is due to a single bad index.
    const struct {
        int col, row;
    } outside[] = {{-1, 0}, {5, 0}, {0, -1}, {0, 10}};
    for (const auto& c : outside) {
        EXPECT_THROW(g.Cells(c.col, c.row), std::out_of_range) << c.col << "," << c.row;
        EXPECT_THROW(g.SetCells(c.col, c.row, "x"), std::out_of_range) << c.col << "," << c.row;
    }
}

TEST(ExGridAssign, FromAnotherClassNothingChanges) {
    TExStringGrid g;
    g.SetCells(1, 1, "kept");
    g.SetColWidths(2, 77);
    // A base grid with other counts and other text in the same cell, so a partial copy would show:
    // 9 columns against 5, 3 rows against 10, and "other" against "kept".
    TBaseGrid other;
    other.SetColCount(9);
    other.SetRowCount(3);
    other.SetCells(1, 1, "other");
    g.Assign(&other);
    g.AssignCells(&other);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.Cells(1, 1), "kept");
    EXPECT_EQ(g.ColWidths(2), 77);
}

TEST(ExGridAssign, FromAStringGridCopiesLayoutOptionsAndCells) {
    // The source differs from a new grid in each thing checked below, for example 7 columns by 12
    // rows against 5 by 10. A setting that was not copied would leave the start value and fail.
    TExStringGrid src;
    src.SetColCount(7);
    src.SetRowCount(12);
    src.SetColumnHeaders({"", "Alpha", "Beta"});
    src.SetColWidths(3, 123);
    src.SetRowHeights(4, 40);
    plat::TGridOptions o = src.Options();
    o.include(plat::goEditing);
    src.SetOptions(o);
    src.SetScrollWidth(16);
    src.SetScrollType(ssFlat);
    src.SetCells(6, 11, "corner");
    src.GetCellProperties(2, 5)->SetBrushColor(0x112233);
    src.Navigation().SetAdvanceOnEnter(true);

    TExStringGrid g;
    // The source has no text in this cell. The copy must empty it, which shows that assignment
    // replaces the target's cells rather than writing the source's filled cells over them.
    g.SetCells(1, 2, "old");
    g.Assign(&src);
    EXPECT_EQ(g.ColCount(), 7);
    EXPECT_EQ(g.RowCount(), 12);
    EXPECT_EQ(g.ColumnHeaders(), src.ColumnHeaders());
    EXPECT_EQ(g.Cells(1, 0), "Alpha");
    EXPECT_EQ(g.ColWidths(3), 123);
    EXPECT_EQ(g.RowHeights(4), 40);
    EXPECT_TRUE(g.Options().contains(plat::goEditing));
    EXPECT_EQ(g.ScrollWidth(), 16);
    EXPECT_EQ(g.ScrollType(), ssFlat);
    EXPECT_TRUE(g.IsFlat()) << "the scroll type comes through its writer";
    EXPECT_EQ(g.Cells(6, 11), "corner");
    EXPECT_EQ(g.Cells(1, 2), "");
    // Asked before GetCellProperties, which on the source above returned a usable object for a
    // cell that had been given none. Calling it first would not show whether the copy brought the
    // properties along.
    ASSERT_TRUE(g.CellHasProperties(2, 5));
    EXPECT_EQ(g.GetCellProperties(2, 5)->BrushColor(), 0x112233u);
    EXPECT_TRUE(g.Navigation().AdvanceOnEnter());
    // Copies, not shared objects.
    src.SetCells(6, 11, "changed");
    EXPECT_EQ(g.Cells(6, 11), "corner");
}

// The copy holds the source's cells alone: rows and columns the grid had hidden do not come back
// among them later.
TEST(ExGridAssign, IntoAGridWithHiddenRowsAndColumnsLeavesNoneOfItsOwn) {
    TExStringGrid src;
    TExStringGrid g;
    // The target's texts carry a prefix, "old2:3" against "2:3" in the source, so a cell left over
    // from before the copy is recognised at any position.
    for (TExStringGrid* x : {&src, &g})
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 10; ++r) x->SetCells(c, r, QString("%1%2:%3").arg(x == &g ? "old" : "").arg(c).arg(r));
    g.HideColumn(2);
    g.HideRow(3);
    g.Assign(&src);
    EXPECT_EQ(g.NumHiddenColumns(), 0);
    EXPECT_EQ(g.NumHiddenRows(), 0);
    // Nothing is hidden by now, so these calls must change nothing. A column or row still stored
    // from before the copy would come back here and raise the counts or shift the cells compared
    // below.
    g.UnHideColumnsAll();
    g.UnHideRowsAll();
    ASSERT_EQ(g.TotalColCount(), 5);
    ASSERT_EQ(g.RowCount(), 10);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 10; ++r) EXPECT_EQ(g.Cells(c, r), src.Cells(c, r)) << c << "," << r;
}

// Each change the copy tells (the rows and columns coming back, the headers, the cells) reaches the
// cells' change handler; one that frees the grid at any of them ends the copy there.
TEST(ExGridAssign, ACellsChangeHandlerThatFreesTheGridEndsTheCopy) {
    TExStringGrid src;
    src.SetColCount(5);
    src.SetRowCount(10);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 10; ++r) src.SetCells(c, r, QString("%1:%2").arg(c).arg(r));
    src.SetColumnHeaders({"", "One", "Two"});
    // freeAt 0 frees nothing and counts the notices of a whole copy.
    int notices = 0;
    // The limit is set inside the loop. notices starts at 0, so the first pass always runs and
    // records how many notices a whole copy gives; with 3 notices the passes are 0, 1, 2 and 3,
    // and the last three each free the grid at a different one.
    for (int freeAt = 0; freeAt <= notices; ++freeAt) {
        SCOPED_TRACE(freeAt);
        auto* g = new TExStringGrid;
        // Becomes null when the grid is destroyed, which lets the test tell that the handler freed
        // it without touching the dangling g.
        QPointer<TExStringGrid> keep(g);
        g->SetColCount(5);
        g->SetRowCount(10);
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 10; ++r) g->SetCells(c, r, QString("old%1:%2").arg(c).arg(r));
        // Hidden so that the copy has something to bring back, which adds its own notices to those
        // of the headers and cells and gives the loop more places to free the grid.
        g->HideColumn(2);
        g->HideRow(3);
        int told = 0;
        // The captured variables are locals of the loop and outlive the grid, and nothing is read
        // after the delete. told is raised before the comparison, so it is at least 1 and never
        // matches freeAt 0.
        g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
            if (++told == freeAt) delete keep.data();
        };
        g->Assign(&src);
        // On the counting pass the grid survives, so it is deleted here by hand. On the later
        // passes the handler has already done so, and g must not be used after Assign.
        if (freeAt == 0) {
            notices = told;
            ASSERT_GE(notices, 2) << "the copy tells its changes";
            EXPECT_EQ(g->Cells(1, 0), "One");
            delete g;
            continue;
        }
        EXPECT_TRUE(keep.isNull());
        // Any notice sent after the deletion would raise told beyond freeAt, so equality shows
        // that the copy stopped at that point.
        EXPECT_EQ(told, freeAt) << "a notice came from the freed grid";
    }
}

// Self-assignment is the case where clearing the target first would also clear the source. The
// filter, headers, widths and last cell are each filled beforehand so that such a loss shows.
TEST(ExGridAssign, FromItselfKeepsEverything) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetCells(5, 9, "corner");
    g.SetColWidths(2, 77);
    g.SetColumnHeaders({"", "One", "Two"});
    // Add returns a reference to the entry the filter list holds, so the fields set through it are
    // the ones read back through Items(0).
    TFilterData& f = g.Filter().Add();
    f.Column = 2;
    f.Condition = "pump*";
    g.Assign(&g);
    ASSERT_EQ(g.Filter().Count(), 1);
    EXPECT_EQ(g.Filter().Items(0).Condition, "pump*");
    EXPECT_EQ(g.Cells(5, 9), "corner");
    EXPECT_EQ(g.Cells(1, 0), "One");
    EXPECT_EQ(g.ColWidths(2), 77);
    EXPECT_EQ(g.ColCount(), 6);
}

TEST(ExGridBounds, IntegralHeightSnapsToWholeRows) {
    // Declared before the grids because setStyle does not take ownership: the style has to outlive
    // each grid that uses it.
    BarStyle style(17);
    // With 105 pixels requested and 20-pixel rows, the plain case snaps to 104. The overflowing
    // case loses one row and gains the 17-pixel bar, 104 - 20 + 17 = 101; keeping that row would
    // need 121, more than was asked for. In the locked case the requested 105 stands.
    struct Case {
        const char* name;
        int cols;
        bool locked;
        int expected;
    } cases[] = {
        {"all columns fit", 3, false, 104},
        {"columns overflow: room for a 17-pixel bar", 40, false, 101},
        {"inside an update block: no snap", 3, true, 105},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.setStyle(&style);
        g.SetBorderStyle(plat::bsSingle);
        g.SetDefaultRowHeight(20);
        g.SetColCount(c.cols);
        g.SetIntegralHeight(true);
        // Gives the grid a different height first, so that SetBounds is a real change and the
        // result comes from the 105 requested there.
        g.resize(400, 200);
        if (c.locked) g.BeginUpdate();
        g.SetBounds(0, 0, 400, 105);
        // Read while the block of the locked case is still open, since the rule under test is what
        // SetBounds does inside it. The block is closed only afterwards.
        EXPECT_EQ(g.height(), c.expected) << c.name;
        if (c.locked) g.EndUpdate();
    }
}

TEST(ExGridBounds, IntegralHeightAtTheLimitsOfTheHeight) {
    BarStyle style(17);
    // Heights at the ends of the int range. Adding a frame or a bar to a value near INT_MAX, or
    // subtracting one near INT_MIN, could overflow, and one-pixel rows make the row count as large
    // as the height itself. Only the sign of the result is checked.
    for (int requested : {INT_MAX, INT_MAX - 1, INT_MIN, -1, 0}) {
        TExStringGrid g;
        g.setStyle(&style);
        g.SetBorderStyle(plat::bsSingle);
        g.SetDefaultRowHeight(1);
        g.SetColCount(3);
        g.SetIntegralHeight(true);
        g.SetBounds(0, 0, 400, requested);
        EXPECT_GE(g.height(), 0) << requested;
    }
}

TEST(ExGridScrollBars, VerticalBarKeptShownAndGreyedWhileAllRowsFit) {
    TExStringGrid g;
    // Four rows of 22 pixels take 88 of the 250 pixels, so nothing needs scrolling and the bar is
    // there only because of saVert. The 50 rows set later take 1100, which makes the same bar
    // live.
    g.SetRowCount(4);
    g.SetColCount(3);
    g.resize(400, 250);
    g.SetScrollBarAlways(saVert);
    g.Loaded();
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    EXPECT_EQ(g.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(g.verticalScrollBar()->isVisible());
    EXPECT_FALSE(g.verticalScrollBar()->isEnabled());
    // saVert keeps the vertical bar alone; the horizontal one still follows the need, and three
    // columns fit.
    EXPECT_FALSE(g.horizontalScrollBar()->isVisible());

    g.SetRowCount(50);
    settle();
    EXPECT_TRUE(g.verticalScrollBar()->isVisible());
    EXPECT_TRUE(g.verticalScrollBar()->isEnabled());
}

// A bar the kept-bars rule hid while its direction fitted comes back when the direction no longer
// fits, and when the rule is switched off.
TEST(ExGridScrollBars, BarHiddenWhileItsDirectionFitsReturnsWhenItNoLongerFits) {
    // Each case runs three stages: few rows, many rows, few rows again. The first setting decides
    // whether the vertical bar shows at the start, and the second takes over before the rows grow.
    struct Case {
        const char* name;
        TScrollBarAlways first;
        bool hideUnneeded;  // the rule applied by hand with HideUnneeded
        TScrollBarAlways then;
    } cases[] = {
        {"horizontal kept", saHorz, false, saHorz},
        {"none, unneeded bars hidden", saNone, true, saNone},
        {"vertical kept, then the rule off", saVert, false, saNone},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetRowCount(4);
        g.SetColCount(3);
        g.resize(400, 250);
        g.SetScrollBarAlways(c.first);
        g.Loaded();
        g.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&g)) << c.name;
        // Called by hand because hideUnneeded is an argument of this call and not a stored
        // setting. The test repeats it after each change of the row count.
        g.ApplyScrollBarAlways(c.hideUnneeded);
        settle();
        // Only saVert keeps a vertical bar while its direction fits; in the other two cases it
        // must be hidden, which is the state the next stage has to undo.
        EXPECT_EQ(g.verticalScrollBar()->isVisible(), c.first == saVert) << c.name;
        g.SetScrollBarAlways(c.then);
        g.SetRowCount(50);
        g.ApplyScrollBarAlways(c.hideUnneeded);
        settle();
        EXPECT_TRUE(g.verticalScrollBar()->isVisible()) << c.name;
        EXPECT_TRUE(g.verticalScrollBar()->isEnabled()) << c.name;
        g.SetRowCount(3);
        g.ApplyScrollBarAlways(c.hideUnneeded);
        settle();
        // Visible but greyed and hidden are both accepted here, since which of them applies
        // depends on the setting. Only a bar that is shown and enabled at once is wrong.
        EXPECT_FALSE(g.verticalScrollBar()->isVisible() && g.verticalScrollBar()->isEnabled())
            << c.name << ": no live bar while all rows fit";
    }
}

namespace {

// Stands for an owner form with a resize handler of its own. The count is raised before the throw,
// so a failing resize still counts, and the flag is cleared first, so exactly one resize fails and
// the next runs normally.
class ResizeForm : public plat::TForm {
public:
    int resizes = 0;
    bool throwNext = false;

protected:
    void resizeEvent(QResizeEvent* e) override {
        plat::TForm::resizeEvent(e);
        ++resizes;
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("form handler failed");
        }
    }
};

// The settle is part of the step: a grid follows its form only after the form's resize is over, so
// its new size can be read only once the pending events have run.
void resizeShown(QWidget& w, int width, int height) {
    w.resize(width, height);
    settle();
}

}  // namespace

TEST(ExGridSizeWithForm, GridFollowsTheFormThenTheFormsOwnHandlingRuns) {
    testing_support::RecordingDialogs dialogs;
    ResizeForm form;
    form.resize(500, 400);
    // Declared after the form, so it is destroyed first even if an assertion ends the test early.
    // Deleting a child takes it off its parent's list, so the form does not delete it again.
    auto g = std::make_unique<TExStringGrid>(&form);
    g->setGeometry(10, 10, 300, 200);
    g->SetSizeWithForm(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    settle();
    // Showing the form must not resize the grid. This size is the base for the sums that follow.
    ASSERT_EQ(g->size(), QSize(300, 200));

    // Taken after showing, because showing the form delivers resize events too. The checks below
    // count from here.
    const int before = form.resizes;
    resizeShown(form, 530, 420);
    // The grid takes the form's growth, not its size: 500 to 530 adds 30 to the width and 400 to
    // 420 adds 20 to the height.
    EXPECT_EQ(g->size(), QSize(330, 220));
    EXPECT_EQ(form.resizes, before + 1);

    form.throwNext = true;
    resizeShown(form, 540, 430);
    // The grid follows even though the form's handler throws during this resize: 330 + 10 by 220 +
    // 10.
    EXPECT_EQ(g->size(), QSize(340, 230));
    EXPECT_EQ(form.resizes, before + 2);
    ASSERT_EQ(dialogs.shown.size(), 1u) << "the form's own failure reaches the general error handler";
    EXPECT_TRUE(dialogs.shown[0].text.contains("form handler failed"));

    // The form outlives its grid here. The next resize must reach the form's handler once and must
    // not go to the deleted grid.
    g.reset();
    resizeShown(form, 560, 450);
    EXPECT_EQ(form.resizes, before + 3);
}

// Two grids on one form both follow it; a filter on the form put there before the grids and one
// put there after see every resize once, and the form handles it once.
TEST(ExGridSizeWithForm, EveryGridFollowsAndNoFilterMissesTheResize) {
    testing_support::RecordingDialogs dialogs;
    // Counts resize events and returns false to let them through. Qt calls the filter installed
    // last first, and one that returned true would keep the event from the filters installed
    // earlier and from the form.
    struct Counter : QObject {
        int resizes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            resizes += e->type() == QEvent::Resize;
            return false;
        }
    } before, after;
    ResizeForm form;
    form.resize(500, 400);
    form.installEventFilter(&before);
    auto* a = new TExStringGrid(&form);
    a->setGeometry(10, 10, 200, 150);
    a->SetSizeWithForm(true);
    auto* b = new TExStringGrid(&form);
    b->setGeometry(220, 10, 100, 150);
    b->SetSizeWithForm(true);
    form.installEventFilter(&after);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    settle();
    const int formBefore = form.resizes, beforeSeen = before.resizes, afterSeen = after.resizes;
    resizeShown(form, 530, 420);
    // Both grids add the same 30 by 20 to their own sizes: 200 by 150 becomes 230 by 170, and 100
    // by 150 becomes 130 by 170.
    EXPECT_EQ(a->size(), QSize(230, 170));
    EXPECT_EQ(b->size(), QSize(130, 170));
    EXPECT_EQ(form.resizes, formBefore + 1);
    EXPECT_EQ(before.resizes, beforeSeen + 1);
    EXPECT_EQ(after.resizes, afterSeen + 1);
    // A failing form handler: both grids have followed first.
    form.throwNext = true;
    resizeShown(form, 540, 430);
    EXPECT_EQ(a->size(), QSize(240, 180));
    EXPECT_EQ(b->size(), QSize(140, 180));
    EXPECT_EQ(form.resizes, formBefore + 2);
    EXPECT_EQ(before.resizes, beforeSeen + 2);
    // Removing one of the two must not disturb the rest: the other grid still grows by 10 by 10,
    // and the form and the early filter still see the resize once.
    delete b;
    resizeShown(form, 550, 440);
    EXPECT_EQ(a->size(), QSize(250, 190));
    EXPECT_EQ(form.resizes, formBefore + 3);
    EXPECT_EQ(before.resizes, beforeSeen + 3);
    form.removeEventFilter(&before);
    form.removeEventFilter(&after);
}

// Qt goes on with the form after its resize event (its layout, the window's geometry): a grid that
// follows its form, and stretches its column as it does, calls nothing out inside the form's resize;
// it has followed once Qt is done.
TEST(ExGridSizeWithForm, TheGridFollowsOnceTheFormsResizeIsOver) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    ResizeForm form;
    form.resize(500, 400);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(10, 10, 300, 200);
    g->SetColCount(3);
    g->SetSizeWithForm(true);
    g->Loaded();
    // Switched on before the form is resized, so that following the form also changes a column
    // width, which is further work that must stay out of the form's resize.
    g->ColumnSize().SetStretch(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    settle();
    std::vector<QSize> seen;
    g->OnResize = [&](QObject*) { seen.push_back(g->size()); };
    // Created only after the form is shown and settled, so it counts the one resize below and not
    // those that came with showing.
    const plat::injection::TCallOutsInside inResize(&form, QEvent::Resize);
    resizeShown(form, 560, 430);
    EXPECT_EQ(inResize.Count(), 0) << "called out in the form's resize at " << inResize.First();
    EXPECT_EQ(g->size(), QSize(360, 230));
    // The stretched column takes what the others leave of the new client width.
    EXPECT_EQ(g->ColWidths(2), g->ClientWidth() - g->ColWidths(0) - g->ColWidths(1) - 1);
    ASSERT_FALSE(seen.empty());
    // The last size seen is compared, not the number of notices: the grid may report more than one
    // resize on its way to 300 + 60 by 200 + 30.
    EXPECT_EQ(seen.back(), QSize(360, 230));
#endif
}

TEST(ExGridSizeWithForm, OffLeavesTheGridAlone) {
    ResizeForm form;
    form.resize(500, 400);
    // On the stack with the form as parent. It must be declared after the form, because it then
    // goes first; a form destroyed earlier would try to delete a stack object.
    TExStringGrid g(&form);
    g.setGeometry(10, 10, 300, 200);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    resizeShown(form, 560, 450);
    EXPECT_EQ(g.size(), QSize(300, 200));
}

// A grid holding cell controls goes in every order: its form closed, the grid alone, a control
// before the grid, a control the grid no longer holds, a control set on two cells.
TEST(ExGridCellControlsLife, DestructionInAnyOrderIsSafe) {
    // Each function receives the form's owner by reference, because every case has to end with the
    // form gone; the loop checks that afterwards. The last two arguments are the controls set at
    // cells (1, 1) and (2, 3).
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&, TExStringGrid*, QLineEdit*, QLineEdit*)> end;
    } cases[] = {
        {"the form closed", [](auto& form, auto*, auto*, auto*) { form.reset(); }},
        {"the grid deleted", [](auto& form, auto* g, auto*, auto*) { delete g; form.reset(); }},
        {"a control first, then the form",
         [](auto& form, auto* g, auto* a, auto*) {
             delete a;
             // The grid notices by itself that a control was deleted: two were set, one is left,
             // without a call to SetCellControls.
             EXPECT_EQ(g->CellControlCount(), 1);
             form.reset();
         }},
        {"a control taken off its cell, then the form",
         [](auto& form, auto* g, auto* a, auto*) {
             g->SetCellControls(1, 1, nullptr);
             // Taken off its cell, the control belongs to the test. Clearing the parent keeps the
             // form from deleting it, so the delete that follows is the only one.
             a->setParent(nullptr);
             form.reset();
             delete a;
         }},
        {"a control moved to another cell, the rows rebuilt, then the grid",
         [](auto& form, auto* g, auto* a, auto* b) {
             // The control is still set at (1, 1), so it now stands in two cells and must not be
             // released twice. Inserting and removing a row then moves the cells' contents down
             // and back up before anything is deleted.
             g->SetCellControls(2, 2, a);
             g->InsertRows(1, 1);
             g->RemoveRows(1, 1);
             delete b;
             delete g;
             form.reset();
         }},
    };
    for (const Case& c : cases) {
        auto form = std::make_unique<QWidget>();
        form->resize(300, 200);
        auto* g = new TExStringGrid(form.get());
        g->setGeometry(0, 0, 300, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        auto* a = new QLineEdit;
        auto* b = new QLineEdit;
        g->SetCellControls(1, 1, a);
        g->SetCellControls(2, 3, b);
        form->show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(form.get())) << c.name;
        ASSERT_EQ(g->CellControlCount(), 2) << c.name;
        c.end(form, g, a, b);
        EXPECT_EQ(form, nullptr) << c.name;
    }
}

// A grid kept in step with another outlives it: the one that went is let go, and scrolling or
// moving the current cell afterwards reaches nothing.
TEST(ExGridSyncGridLife, GridFollowedGoesFirst) {
    TExStringGrid g;
    g.SetRowCount(100);
    g.SetColCount(20);
    // The four switches are all on, so the scrolling and focusing after the other grid is gone
    // would each try to reach it if it were still remembered.
    g.SyncGrid().SetScrollVertical(true);
    g.SyncGrid().SetScrollHorizontal(true);
    g.SyncGrid().SetSelectionRow(true);
    g.SyncGrid().SetSelectionColumn(true);
    auto* other = new TExStringGrid;
    other->SetRowCount(100);
    other->SetColCount(20);
    g.SyncGrid().SetGrid(other);
    g.SetTopRow(10);
    EXPECT_EQ(other->TopRow(), 10) << "while both live they go together";
    TExStringGrid copy;
    // Copies the reference to the other grid along with the switches. The copy therefore needs its
    // own notice of the deletion; clearing the original's reference alone would leave it dangling.
    copy.SyncGrid().Assign(&g.SyncGrid());
    delete other;
    EXPECT_EQ(g.SyncGrid().Grid(), nullptr);
    EXPECT_EQ(copy.SyncGrid().Grid(), nullptr) << "a copy of the settings lets go as well";
    g.SetTopRow(30);
    g.SetLeftCol(5);
    // Moves both the row and the column of the current cell, so each of the two selection switches
    // has something to pass on.
    g.FocusCell(6, 40);
    EXPECT_EQ(g.TopRow(), 30);
}

namespace {

// Counts paint passes and the cells each one draws.
class CountingGrid : public TExStringGrid {
public:
    int paints = 0;
    int cells = 0;
    int creates = 0;
    CountingGrid() { OnPainted = [this](QObject*) { ++paints; }; }
    // Leaves creates alone, so the number of window creations runs over the grid's whole life
    // while the paint counts start afresh.
    void reset() { paints = cells = 0; }

protected:
    void DrawCell(int c, int r, const plat::TRect& rect, plat::TGridDrawState s) override {
        ++cells;
        TExStringGrid::DrawCell(c, r, rect, s);
    }
    void CreateWnd() override {
        ++creates;
        TExStringGrid::CreateWnd();
    }
};

// The platform timers among the grid's descendants that run with the given interval.
int runningTimers(const QObject& grid, int interval) {
    int n = 0;
    // findChildren searches recursively, so timers held by the grid's parts are found as well. The
    // cast gives null for objects that are no timer, and the check on t skips them.
    for (QObject* o : grid.findChildren<QObject*>())
        if (auto* t = dynamic_cast<plat::TTimer*>(o); t && t->Running() && t->Interval() == interval) ++n;
    return n;
}

}  // namespace

TEST(ExGridUpdateLock, NestedBlocksPaintOnceAtTheLastEnd) {
    CountingGrid g;
    g.SetRowCount(100);
    g.resize(400, 250);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    settle();
    g.reset();
    // A full repaint measured first. Its cell count is the yardstick for telling a whole repaint
    // from a partial one further down.
    g.viewport()->update();
    settle();
    const int fullCells = g.cells;
    ASSERT_GT(fullCells, 1);

    g.reset();
    g.BeginUpdate();
    g.BeginUpdate();
    g.SetCells(1, 1, "a");
    g.RepaintGrid();
    // Takes the depth from 2 to 1 only. The write and the explicit RepaintGrid inside the block
    // must stay unpainted until the second end brings it to 0, and then show up as a single pass
    // over the whole grid.
    g.EndUpdate();
    settle();
    EXPECT_EQ(g.paints, 0);
    EXPECT_EQ(g.UpdateCount(), 1);
    g.EndUpdate();
    settle();
    EXPECT_EQ(g.paints, 1);
    EXPECT_EQ(g.cells, fullCells);

    // An end with no block open still repaints the whole grid.
    g.reset();
    g.EndUpdate();
    settle();
    // The surplus end leaves the count at 0 and not at -1; a negative count would keep the next
    // BeginUpdate from locking.
    EXPECT_EQ(g.UpdateCount(), 0);
    EXPECT_EQ(g.paints, 1);
    EXPECT_EQ(g.cells, fullCells);

    // Outside a block a write repaints its own cell, and nothing for a row off screen.
    g.reset();
    g.SetCells(2, 2, "b");
    settle();
    EXPECT_EQ(g.paints, 1);
    EXPECT_EQ(g.cells, 1);
    g.reset();
    // Row 90 is far below the view: 250 pixels hold about eleven rows of 22.
    g.SetCells(2, 90, "far");
    settle();
    EXPECT_EQ(g.paints, 0);
}

// Blocks that never touch the window, and a block that outlives the grid's showing.
TEST(ExGridUpdateLock, QuietBlocksNeverRepaintAndEveryBlockIsCounted) {
    CountingGrid g;
    g.resize(400, 250);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    settle();

    // StartUpdate and ResetUpdate count without a repaint; a paint meanwhile draws nothing.
    g.reset();
    g.StartUpdate();
    g.StartUpdate();
    EXPECT_TRUE(g.LockUpdate());
    g.viewport()->update();
    settle();
    EXPECT_EQ(g.cells, 0);
    // One call ends both blocks opened above: the count drops from 2 straight to 0, whereas
    // EndUpdate goes down one level at a time and repaints.
    g.ResetUpdate();
    settle();
    EXPECT_EQ(g.UpdateCount(), 0);
    EXPECT_EQ(g.paints, 0);

    // Opened shown, closed hidden: the block ends at 0 and the grid paints again once shown.
    g.BeginUpdate();
    g.hide();
    g.EndUpdate();
    EXPECT_EQ(g.UpdateCount(), 0);
    // Reset while hidden, so the cells counted next were drawn by showing the grid again and not
    // left over from earlier.
    g.reset();
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    settle();
    EXPECT_GT(g.cells, 1);

    // Opened hidden, the grid shown inside it: nothing is drawn until the block ends.
    g.hide();
    g.BeginUpdate();
    g.reset();
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    settle();
    EXPECT_EQ(g.cells, 0);
    g.EndUpdate();
    settle();
    // The count was reset before the grid was shown, so this single pass is the one from
    // EndUpdate; the paint requested by showing it inside the block was not reported.
    EXPECT_EQ(g.paints, 1);
    EXPECT_GT(g.cells, 1);
}

TEST(ExGridWindow, ReparentedGridRunsOneTimer) {
    QWidget a, b;
    auto* g = new CountingGrid;
    g->setParent(&a);
    a.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&a));
    EXPECT_EQ(g->creates, 1);
    // Moving to another parent makes the grid create its window state a second time. The timer
    // from the first creation must not go on beside the new one, hence two creations but one
    // running timer at the end.
    g->setParent(&b);
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    g->show();
    b.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&b));
    EXPECT_EQ(g->creates, 2);
    EXPECT_EQ(runningTimers(*g, 500), 1);
}

TEST(ExGridWindow, GridWithoutParentCreatesNoWindowState) {
    CountingGrid g;
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    EXPECT_EQ(g.creates, 1);
    // CreateWnd does run once for a grid without a parent, but it must not start the
    // 500-millisecond timer that the parented grid above has.
    EXPECT_EQ(runningTimers(g, 500), 0);
}

TEST(ExGridStretch, StretchColumnFillsTheClientWidth) {
    QWidget parent;
    TExStringGrid g(&parent);
    g.SetColCount(1);
    // With a single column and no fixed ones, nothing else takes up width, so the stretched column
    // must equal the client width exactly.
    g.SetFixedCols(0);
    g.resize(300, 200);
    parent.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&parent));
    g.ColumnSize().SetStretch(true);
    EXPECT_EQ(g.ColWidths(0), g.ClientWidth());

    g.SetColCount(5);
    // Five columns have the indices 0 to 4, so 5 is the first one out of range.
    EXPECT_THROW(g.StretchColumnToFit(5), EExGridError);
    // EXPECT_THROW does not give access to the exception, so the call is repeated here to read the
    // message. The check above has already made sure that it throws.
    try {
        g.StretchColumnToFit(5);
    } catch (const EExGridError& e) {
        EXPECT_EQ(e.message(), "Stretch column index out of range");
    }
}

// The start values the property catalogue gives beside the declared defaults checked above.
TEST(ExGridStart, CatalogueStartValuesByConcern) {
    TExStringGrid g;
    // Again long long on both sides, so that enumerators, colours and booleans share one table.
    struct Case {
        const char* property;
        long long real, expected;
    } cases[] = {
        {"DefaultAlignment", g.DefaultAlignment(), taLeftJustify},
        {"VAlignment", g.VAlignment(), vtaTop},
        {"EnableHTML", g.EnableHTML(), true},
        {"ShowNullDates", g.ShowNullDates(), true},
        {"EnhRowColMove", g.EnhRowColMove(), true},
        {"ActiveCellColor", g.ActiveCellColor(), 0x808080},
        {"DisabledFontColor", g.DisabledFontColor(), 0xC0C0C0},
        {"UseDisabledFont", g.UseDisabledFont(), true},
        {"SelectionColor", g.SelectionColor(), 0xEACAB6},
        {"SelectionColorMixerFactor", g.SelectionColorMixerFactor(), 50},
        {"SelectionTextColor", g.SelectionTextColor(), 0},
        {"ShowSelection", g.ShowSelection(), true},
        {"ShowDesignHelper", g.ShowDesignHelper(), true},
        {"HighlightColor", g.HighlightColor(), plat::clHighlight},
        {"HighlightTextColor", g.HighlightTextColor(), plat::clHighlightText},
        {"URLColor", g.URLColor(), 0xFF0000},
        {"HoverFixedCells", g.HoverFixedCells(), hfNone},
        {"HintShowLargeTextPos", g.HintShowLargeTextPos(), hpCell},
        {"UseInternalHintClass", g.UseInternalHintClass(), true},
        {"DefaultEditor", g.DefaultEditor(), edNormal},
        {"ScrollType", g.ScrollType(), ssNormal},
        {"ScrollHints", g.ScrollHints(), shNone},
        {"IntelliPan", g.IntelliPan(), ipVertical},
        {"IntelliZoom", g.IntelliZoom(), true},
        {"FilterNormalCellsOnly", g.FilterNormalCellsOnly(), true},
        {"AutoFilterUpdate", g.AutoFilterUpdate(), true},
        {"FilterDropDownColumns", g.FilterDropDownColumns(), fdNormal},
        {"FilterDropDownRow", g.FilterDropDownRow(), 0},
        {"QuoteEmptyCells", g.QuoteEmptyCells(), true},
        {"SaveVirtCells", g.SaveVirtCells(), true},
        {"SaveWithHTML", g.SaveWithHTML(), true},
        {"LoadFirstRow", g.LoadFirstRow(), true},
        {"FitCellsInGrid", g.FitCellsInGrid(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.real, c.expected) << c.property;
    EXPECT_EQ(g.FloatFormat(), "%.2f");
    EXPECT_EQ(g.CheckTrue, "Y");
    EXPECT_EQ(g.CheckFalse, "N");
    EXPECT_EQ(g.Delimiter(), QChar(u'\0')) << "chosen automatically";
    // Editor controls made on first read are the same object on the next.
    TGridSpin* spin = g.SpinEdit();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(g.SpinEdit(), spin);
    // The lock counts like BeginUpdate and EndUpdate.
    g.SetLockUpdate(true);
    g.SetLockUpdate(true);
    // Two locks and one release leave the grid locked: the setter counts and does not simply store
    // the last value, so each true needs its own false.
    g.SetLockUpdate(false);
    EXPECT_TRUE(g.LockUpdate());
    g.SetLockUpdate(false);
    EXPECT_FALSE(g.LockUpdate());
}
