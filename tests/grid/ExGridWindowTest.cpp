// The grid as a window: the grid timer's ticks fired by hand (focus that follows the mouse, blinking
// cells), the size step (stretched and proportional columns), the editors a scroll closes, the
// select-mode cursors and the enter and exit steps.
#include "grid/ExGrid.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "platform/InplaceEdit.h"
#include "platform/Timer.h"

#include "controls/SgCombo.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

void settle() { QCoreApplication::processEvents(); }

struct ManualTimers {
    ManualTimers() { plat::TTimer::SetManual(true); }
    ~ManualTimers() { plat::TTimer::SetManual(false); }
};

// Counts the cells each paint draws.
class PaintedGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    std::map<std::pair<int, int>, int> drawn;

protected:
    void DrawCell(int c, int r, const plat::TRect& rect, plat::TGridDrawState s) override {
        ++drawn[{c, r}];
        TExStringGrid::DrawCell(c, r, rect, s);
    }
};

// A shown grid of 6 columns and 60 rows on a form, loaded, the cells focused.
struct WindowGrid {
    QWidget form;
    PaintedGrid* g;
    QLineEdit* edit;  // another control of the form
    WindowGrid() : g(new PaintedGrid(&form)), edit(new QLineEdit(&form)) {
        form.setGeometry(0, 0, 520, 340);
        g->setGeometry(10, 10, 480, 300);
        edit->setGeometry(495, 10, 20, 20);
        g->SetColCount(6);
        g->SetRowCount(60);
        g->Loaded();
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
        settle();
    }
    QPoint globalCentre(int col, int row) const {
        return g->viewport()->mapToGlobal(g->CellRect(col, row).toQRect().center());
    }
    void tick() { g->GridTimerObject()->Fire(); }
};

}  // namespace

TEST(ExGridTimer, HoveringFollowsThePointerOnlyOverANormalCellOfTheGridsOwnWindow) {
    ManualTimers manual;
    WindowGrid f;
    QWidget other;
    other.setGeometry(700, 0, 200, 200);
    other.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&other));
    f.g->SetHovering(true);
    f.g->FocusCell(1, 1);
    struct Case {
        const char* name;
        QPoint pos;
        bool follows;
    } cases[] = {
        {"a fixed cell", f.globalCentre(0, 4), false},
        {"the grid's border", f.g->mapToGlobal(QPoint(0, 100)), false},
        {"another window", other.mapToGlobal(QPoint(100, 100)), false},
        {"a normal cell", f.globalCentre(3, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.pos);
        ASSERT_EQ(QCursor::pos(), c.pos) << "the platform keeps the pointer where it was put";
        f.g->FocusCell(1, 1);
        QApplication::setActiveWindow(&f.form);
        f.edit->setFocus();
        f.tick();
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), c.follows ? std::pair(3, 4) : std::pair(1, 1));
        EXPECT_EQ(QApplication::focusWidget() == f.g->viewport(), c.follows);
    }
    EXPECT_EQ(f.g->TimerTicks(), 4u);
}

TEST(ExGridTimer, BlinkingReadsAndRepaintsOnlyTheCellsOnScreen) {
    ManualTimers manual;
    WindowGrid f;
    const QString blink = QStringLiteral("<bLiNk>on</BLINK>");
    f.g->SetEnableBlink(true);
    ASSERT_LT(f.g->TopRow() + f.g->VisibleRowCount(), 55);
    const auto drawn = [&](int c, int r) { return f.g->drawn[std::pair(c, r)]; };
    // A scrolling cell, a fixed column's cell, a fixed row's cell (each tick apart, so that the
    // repainted area of one never covers the corner), the corner and a cell scrolled out of view.
    struct Case {
        std::pair<int, int> cell;
    } cases[] = {{{2, 3}}, {{0, 4}}, {{3, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.first * 100 + c.cell.second);
        for (int col = 0; col < 6; ++col)
            for (int r = 0; r < 60; ++r) f.g->SetCells(col, r, QString());
        for (auto [col, r] : {c.cell, std::pair{0, 0}, std::pair{2, 55}}) f.g->SetCells(col, r, blink);
        settle();
        // Every text the tick reads, by row.
        std::set<int> read;
        f.g->OnGetDisplText = [&](QObject*, int, int r, QString&) { read.insert(r); };
        f.g->drawn.clear();
        const bool phase = f.g->GridBlink();
        f.tick();
        f.g->OnGetDisplText = nullptr;
        EXPECT_NE(f.g->GridBlink(), phase);
        ASSERT_FALSE(read.empty());
        EXPECT_LT(*read.rbegin(), f.g->TopRow() + f.g->VisibleRowCount()) << "no row off screen is read";
        settle();
        EXPECT_GT(drawn(c.cell.first, c.cell.second), 0);
        EXPECT_EQ(drawn(0, 0), 0) << "the fixed corner never blinks";
        EXPECT_EQ(drawn(5, 10), 0) << "a cell without the tag is not repainted";
    }
}

TEST(ExGridTimer, BlinkingTextShowsInOnePhaseOnly) {
    ManualTimers manual;
    WindowGrid f;
    f.g->FocusCell(4, 4);
    const auto cellImage = [&] {
        settle();
        return f.g->viewport()->grab().toImage().copy(f.g->CellRect(2, 2).toQRect());
    };
    const QImage empty = cellImage();
    f.g->SetCells(2, 2, QStringLiteral("<BLINK>XXXXXXXX</BLINK>"));
    // Without blinking the text stays shown.
    EXPECT_NE(cellImage(), empty);
    f.g->SetEnableBlink(true);
    std::map<bool, QImage> phases;
    for (int i = 0; i < 2; ++i) {
        f.tick();
        phases[f.g->GridBlink()] = cellImage();
    }
    EXPECT_NE(phases[true], empty);
    EXPECT_EQ(phases[false], empty);
}

TEST(ExGridSize, AWiderGridStretchesItsColumnOnlyWhereTheKeptBarsAllowIt) {
    struct Case {
        const char* name;
        int stretchColumn;
        TScrollBarAlways always;
        int stretched;  // the column that grows with the grid, -1 none
    } cases[] = {
        {"-1 is the last column", -1, saNone, 5},
        {"a column of its own", 2, saNone, 2},
        {"a kept vertical bar still stretches", -1, saVert, 5},
        {"a kept horizontal bar does not", -1, saHorz, -1},
        {"both kept bars do not", -1, saBoth, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGrid f;
        f.g->SetRowCount(5);
        for (int col = 0; col < 6; ++col) f.g->SetColWidths(col, 40);
        f.g->SetScrollBarAlways(c.always);
        f.g->ColumnSize().SetStretchColumn(c.stretchColumn);
        f.g->ColumnSize().SetStretch(true);
        settle();
        std::vector<int> before;
        for (int col = 0; col < 6; ++col) before.push_back(f.g->ColWidths(col));
        int resized = 0;
        f.g->OnResize = [&](QObject*) { ++resized; };
        f.g->resize(600, 300);
        settle();
        EXPECT_GT(resized, 0);
        for (int col = 0; col < 6; ++col) {
            if (col == c.stretched)
                EXPECT_EQ(f.g->ColWidths(col), before[size_t(col)] + 120) << col;
            else
                EXPECT_EQ(f.g->ColWidths(col), before[size_t(col)]) << col;
        }
    }
}

TEST(ExGridSize, ProportionalWidthsAtTheLoadedWidthStayAsTheyWere) {
    WindowGrid f;
    for (int col = 0; col < 6; ++col) f.g->SetColWidths(col, 30 + 7 * col);
    f.g->SetBorderStyle(plat::bsSingle);
    f.g->InitOrigColSizes();
    const int old = f.g->OldSize();
    ASSERT_EQ(old, f.g->width());
    f.g->ColumnSize().SetSynchWithGrid(true);
    // Make the client exactly two pixels narrower than the grid was: the factor is 1.
    const int frame = f.g->width() - f.g->ClientWidth();
    f.g->resize(old - 2 + frame - 1, f.g->height());
    f.g->resize(old - 2 + frame, f.g->height());
    settle();
    ASSERT_EQ(f.g->ClientWidth(), old - 2);
    for (int col = 0; col < 6; ++col) EXPECT_EQ(f.g->ColWidths(col), 30 + 7 * col) << col;
    // Twice as wide: every column doubles, truncated toward zero.
    f.g->resize(2 * (old - 2) + 2 + frame, f.g->height());
    settle();
    const double factor = double(f.g->ClientWidth() + 2) / old;
    for (int col = 0; col < 6; ++col) EXPECT_EQ(f.g->ColWidths(col), int((30 + 7 * col) * factor)) << col;
}

TEST(ExGridScroll, AScrollClosesTheComboEditorButNotTheTextEditor) {
    for (bool combo : {true, false}) {
        SCOPED_TRACE(combo);
        WindowGrid f;
        plat::TGridOptions o = f.g->Options();
        o.include(plat::goEditing);
        f.g->SetOptions(o);
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            if (combo) {
                e = edComboEdit;
                f.g->ClearComboString();
                f.g->AddComboString("A");
            }
        };
        f.g->FocusCell(2, 3);
        QTest::keyClick(f.g->viewport(), Qt::Key_F2);
        ASSERT_TRUE(combo ? f.g->EditCombo()->isVisible() : f.g->InplaceEditor()->isVisible());
        f.g->SetTopRow(2);
        settle();
        if (combo) {
            EXPECT_FALSE(f.g->EditCombo()->isVisible());
            EXPECT_FALSE(f.g->EditMode());
        } else {
            EXPECT_TRUE(f.g->InplaceEditor()->isVisible());
        }
    }
}

TEST(ExGridCursor, SelectModesShowTheirOwnCursorsAndACursorFromOutsideEndsTheMode) {
    WindowGrid f;
    const QPoint p = f.g->CellRect(2, 3).toQRect().center();
    std::set<qint64> keys;
    for (TMouseSelectMode m : {msRow, msColumn, msAll}) {
        f.g->SetMouseSelectMode(m);
        f.g->UpdateCellCursor(p.x(), p.y());
        const QCursor c = f.g->viewport()->cursor();
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        keys.insert(c.pixmap().cacheKey());
        EXPECT_EQ(f.g->MouseSelectMode(), m) << "the grid's own change keeps the mode";
    }
    EXPECT_EQ(keys.size(), 3u) << "each mode its own picture";
    f.g->SetMouseSelectMode(msNormal);
    f.g->SetCellSelectorMode(true);
    f.g->UpdateCellCursor(p.x(), p.y());
    EXPECT_EQ(f.g->viewport()->cursor().shape(), Qt::BitmapCursor);
    f.g->SetCellSelectorMode(false);
    // The cell's own cursor otherwise.
    f.g->OnGetCellCursor = [](QObject*, int, int, int, int, QCursor& c) { c = QCursor(Qt::PointingHandCursor); };
    f.g->UpdateCellCursor(p.x(), p.y());
    EXPECT_EQ(f.g->viewport()->cursor().shape(), Qt::PointingHandCursor);
    f.g->SetMouseSelectMode(msColumn);
    f.g->SetCursor(QCursor(Qt::IBeamCursor));
    EXPECT_EQ(f.g->MouseSelectMode(), msNormal);
}

TEST(ExGridFocus, EnterAndExitStepsAndTheBlocks) {
    WindowGrid f;
    QLineEdit& other = *f.edit;
    int enters = 0, exits = 0;
    f.g->OnEnter = [&](QObject*) { ++enters; };
    f.g->OnExit = [&](QObject*) { ++exits; };
    // Each focus moves outside any event: its notices are told once asked for.
    const auto tell = [] { ASSERT_TRUE(plat::focusNotices::TellWaiting()); };
    other.setFocus();
    tell();
    EXPECT_EQ(exits, 1);
    f.g->viewport()->setFocus();
    tell();
    EXPECT_EQ(enters, 1);
    f.g->SetBlockKill(true);
    other.setFocus();
    tell();
    EXPECT_EQ(exits, 1) << "a blocked grid's exit step does nothing";
    f.g->SetBlockKill(false);
    f.g->SetBlockFocus(true);
    f.g->viewport()->setFocus();
    tell();
    EXPECT_EQ(enters, 1) << "a blocked grid's enter step does nothing";
    f.g->SetBlockFocus(false);
    f.g->OnEnter = f.g->OnExit = nullptr;
}

// Down keys past the page scroll the cells on screen; what the window shows is what a whole
// repaint shows, with and without blocks that stop the cells from moving on screen.
TEST(ExGridScroll, KeysThatScrollShowWhatAWholeRepaintShows) {
    for (bool merged : {false, true}) {
        SCOPED_TRACE(merged);
        WindowGrid f;
        for (int r = 1; r < 60; ++r)
            for (int c = 1; c < 6; ++c) f.g->SetCells(c, r, r % 3 ? QStringLiteral("r%1c%2").arg(r).arg(c) : "<b>bold</b>");
        f.g->Bands().SetActive(true);
        if (merged) f.g->MergeCells(2, 20, 2, 2);
        f.g->FocusCell(2, 1);
        settle();
        const auto shown = [&] {
            QWidget* top = f.g->viewport()->window();
            const QPoint at = f.g->viewport()->mapTo(top, QPoint(0, 0));
            return top->screen()->grabWindow(top->winId(), at.x(), at.y(), f.g->viewport()->width(),
                                             f.g->viewport()->height()).toImage();
        };
        for (int i = 0; i < 25; ++i) {
            QTest::keyClick(f.g->viewport(), Qt::Key_Down);
            settle();
        }
        ASSERT_GT(f.g->TopRow(), 1);
        const QImage scrolled = shown();
        f.g->viewport()->repaint();
        EXPECT_EQ(scrolled, shown());
    }
}

TEST(ExGridSize, IntegralHeightFitsAtOnceAndAFormTooSmallIsNotFollowed) {
    WindowGrid f;
    f.g->SetDefaultRowHeight(20);
    f.g->SetBorderStyle(plat::bsSingle);
    f.g->resize(f.g->width(), 207);
    f.g->SetIntegralHeight(true);
    EXPECT_EQ((f.g->height() - 4) % 20, 0) << f.g->height();
    f.g->SetIntegralHeight(false);

    // The grid keeps its distance to the form's edges; a size of 0 or less is refused and the next
    // resize is measured from the last form size accepted.
    f.g->SetSizeWithForm(true);
    const QSize grid = f.g->size();
    const int formW = f.g->PrevSizeX();
    struct Step {
        int formWidth;
        int gridWidth;
    } steps[] = {{formW + 30, grid.width() + 30}, {formW - grid.width() - 10, grid.width() + 30},
                 {formW + 50, grid.width() + 50}};
    for (const Step& s : steps) {
        f.form.resize(s.formWidth, f.form.height());
        f.g->FormResized(&f.form);
        EXPECT_EQ(f.g->width(), s.gridWidth) << s.formWidth;
    }
}

// A stretched column that the grid no longer has (columns were removed after it was chosen, or a
// layout file named it) stretches nothing on the grid's own roads: widths, counts, the stretch
// switch and resizes go on without raising; asked for by name, the stretch still raises.
TEST(ExGridSize, AStretchColumnBeyondTheGridStretchesNothingOnItsOwnRoads) {
    WindowGrid f;
    for (int col = 0; col < 6; ++col) f.g->SetColWidths(col, 40);
    f.g->ColumnSize().SetStretchColumn(4);
    f.g->ColumnSize().SetStretch(true);
    settle();
    ASSERT_GT(f.g->ColWidths(4), 40);
    EXPECT_NO_THROW(f.g->SetColCount(3));
    EXPECT_NO_THROW(f.g->SetColWidths(1, 30));
    EXPECT_EQ(f.g->ColWidths(1), 30);
    EXPECT_NO_THROW(f.g->ColumnSize().SetStretch(false));
    EXPECT_NO_THROW(f.g->ColumnSize().SetStretch(true));
    int resized = 0;
    f.g->OnResize = [&](QObject*) { ++resized; };
    f.g->resize(600, 300);
    settle();
    EXPECT_GT(resized, 0);
    EXPECT_EQ(f.g->ColWidths(0), 40);
    EXPECT_EQ(f.g->ColWidths(1), 30);
    EXPECT_EQ(f.g->ColWidths(2), 40);
    EXPECT_THROW(f.g->StretchColumnToFit(4), std::exception);
}

namespace {

// A grid and a line edit on a window of their own, which a handler may free; the grid is editable
// and has the focus on cell (1, 1).
struct FreeableWindow {
    QPointer<QWidget> form = new QWidget;
    QPointer<TExStringGrid> g = new TExStringGrid(form);
    QPointer<QLineEdit> edit = new QLineEdit(form);

    explicit FreeableWindow(bool alwaysEdit = false) {
        form->setGeometry(0, 0, 520, 340);
        g->setGeometry(10, 10, 400, 300);
        edit->setGeometry(420, 10, 90, 24);
        g->SetColCount(4);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->Navigation().SetAdvanceOnEnter(true);
        g->Navigation().SetAlwaysEdit(alwaysEdit);
        g->Loaded();
        form->show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(form));
        QApplication::setActiveWindow(form);
        g->viewport()->setFocus();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        settle();
        // An always-editing grid opens its editor on entering once it has one.
        if (alwaysEdit) {
            QTest::keyClick(g->viewport(), Qt::Key_F2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
        }
    }
    ~FreeableWindow() { delete form.data(); }
    QPoint centre(int col, int row) const { return g->CellRect(col, row).toQRect().center(); }
};

}  // namespace

// The editors' steps as the focus leaves or enters the grid reach the program's handlers: the
// validation of the open edit, the selection and the editor opening. Run inside Qt's focus change,
// a handler that frees the window left Qt with a freed widget; each now runs once that is over,
// whether a click or the program's own setFocus moved the focus.
TEST(ExGridFocus, AHandlerOfAFocusStepMayFreeTheWindow) {
    struct Road {
        const char* name;
        std::function<void(FreeableWindow&, QWidget*)> move;  // moves the focus to the widget
    };
    const Road roads[] = {
        // The release goes only where the press left a widget.
        {"Click",
         [](FreeableWindow&, QWidget* to) {
             const QPointer<QWidget> target(to);
             QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 5));
             if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"SetFocusInEvent",
         [](FreeableWindow&, QWidget* to) {
             QMetaObject::invokeMethod(qApp, [to] { to->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
             QApplication::sendPostedEvents(qApp, QEvent::MetaCall);
         }},
    };
    struct Step {
        const char* name;
        bool alwaysEdit;
        bool leaves;  // the step runs as the focus leaves the grid's edit (else as it enters the grid)
        std::function<void(TExStringGrid&, const std::function<void()>&)> arm;
    };
    const Step steps[] = {
        {"ValidationOfTheOpenEdit", false, true,
         [](TExStringGrid& g, const std::function<void()>& free) {
             g.OnCellValidate = [free](QObject*, int, int, QString&, bool&) { free(); };
         }},
        {"SelectionOnEntering", false, false,
         [](TExStringGrid& g, const std::function<void()>& free) {
             g.OnSelectCell = [free](QObject*, int, int, bool&) { free(); };
         }},
        {"EditorOpeningOnEntering", true, false,
         [](TExStringGrid& g, const std::function<void()>& free) {
             g.OnGetEditText = [free](QObject*, int, int, QString&) { free(); };
         }},
    };
    for (const Step& step : steps)
        for (const Road& road : roads) {
            SCOPED_TRACE(testing::Message() << step.name << " by " << road.name);
            FreeableWindow w(step.alwaysEdit);
            if (step.leaves) {
                QTest::keyClick(w.g->viewport(), Qt::Key_F2);
                ASSERT_TRUE(w.g->InplaceEditor() && w.g->InplaceEditor()->hasFocus());
                QTest::keyClicks(w.g->InplaceEditor(), QStringLiteral("typed"));
            } else {
                w.edit->setFocus();
                ASSERT_TRUE(plat::focusNotices::TellWaiting());
                settle();
                if (w.g->InplaceEditor()) ASSERT_FALSE(w.g->InplaceEditor()->isVisible());
            }
            int told = 0;
            step.arm(*w.g, [&] {
                if (told++ == 0) delete w.form.data();
            });
            QWidget* to = step.leaves ? static_cast<QWidget*>(w.edit.data()) : w.g->viewport();
            road.move(w, to);
            settle();
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(w.form.isNull());
        }
}

// Qt goes on with the grid's cells and its editor after their focus-in (inside its setFocus, its
// click-focus): the enter steps, the editor's and the grid's, whose handlers may free the window,
// wait until Qt's focus change is over, so no call out runs inside the focus-in itself. The steps
// still run, once it is over, on each road the focus enters by.
TEST(ExGridFocus, TheFocusInOfTheCellsOrTheEditorCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        bool alwaysEdit;
        bool fromOutside;  // the focus comes from the window's other edit (else from the cells)
        std::function<void(FreeableWindow&)> enter;
    };
    const Road roads[] = {
        {"CellsBySetFocus", false, true, [](FreeableWindow& w) { w.g->viewport()->setFocus(); }},
        {"CellsByAClick", false, true,
         [](FreeableWindow& w) { QTest::mouseClick(w.g->viewport(), Qt::LeftButton, {}, w.centre(2, 2)); }},
        {"EditorFromTheCells", false, false, [](FreeableWindow& w) { QTest::keyClick(w.g->viewport(), Qt::Key_F2); }},
        {"AlwaysEditingEditorByAClick", true, true,
         [](FreeableWindow& w) { QTest::mouseClick(w.g->viewport(), Qt::LeftButton, {}, w.centre(2, 2)); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        FreeableWindow w(road.alwaysEdit);
        // The editor exists from its first use on: opened and closed once.
        QTest::keyClick(w.g->viewport(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QWidget* editor = w.g->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        if (road.fromOutside) {
            w.edit->setFocus();
            ASSERT_TRUE(plat::focusNotices::TellWaiting());
            settle();
        }
        int entered = 0, selected = 0;
        w.g->OnEnter = [&](QObject*) { ++entered; };
        w.g->OnSelectCell = [&](QObject*, int, int, bool&) { ++selected; };
        const plat::injection::TCallOutsInside inCells(w.g->viewport(), QEvent::FocusIn);
        const plat::injection::TCallOutsInside inEditor(editor, QEvent::FocusIn);
        road.enter(w);
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        settle();
        EXPECT_EQ(inCells.Count(), 0) << "called out in the cells' focus-in at " << inCells.First();
        EXPECT_EQ(inEditor.Count(), 0) << "called out in the editor's focus-in at " << inEditor.First();
        if (road.fromOutside) {
            EXPECT_EQ(entered, 1) << "the grid's enter step did not run";
            EXPECT_GT(selected, 0) << "the cell was not selected on entering";
        } else {
            EXPECT_TRUE(editor->hasFocus()) << "the editor did not open";
        }
    }
#endif
}

// Hiding the grid hides its open editor from inside Qt's hide, which goes on with the editor's
// siblings after the editor's hide event: the editing-done step waits until Qt is done, so nothing
// calls out inside that event, and the step still runs once the hiding returned.
TEST(ExGridFocus, TheHideOfTheOpenEditorCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "the window hidden" : "the grid hidden");
        FreeableWindow w;
        QTest::keyClick(w.g->viewport(), Qt::Key_F2);
        QWidget* editor = w.g->InplaceEditor();
        ASSERT_TRUE(editor && editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("typed"));
        int done = 0;
        w.g->OnEditingDone = [&](QObject*) { ++done; };
        const plat::injection::TCallOutsInside inHide(editor, QEvent::Hide);
        if (window)
            w.form->hide();
        else
            w.g->hide();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        settle();
        EXPECT_EQ(inHide.Count(), 0) << "called out in the editor's hide at " << inHide.First();
        EXPECT_EQ(done, 1) << "the editing-done step did not run";
    }
#endif
}

// Keys typed right after the focus moved land where the user typed them: in the editor an
// always-editing grid opens as a click or a Tab enters it, and after Enter in the next cell's
// editor, not in the cell that was left or in an editor the enter step opened late.
TEST(ExGridFocus, KeysTypedRightAfterTheFocusMovedLandWhereTyped) {
    FreeableWindow w(true);
    w.edit->setFocus();
    ASSERT_TRUE(plat::focusNotices::TellWaiting());
    settle();
    // A click on a cell, the keys at once.
    QTest::mouseClick(w.g->viewport(), Qt::LeftButton, {}, w.centre(2, 2));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // Enter moves on to the right.
    EXPECT_EQ(w.g->Cells(2, 2), QStringLiteral("ab"));
    EXPECT_EQ(w.g->Cells(3, 2), QStringLiteral("cd"));
    EXPECT_EQ(w.g->Cells(1, 3), QString());
    // A Tab from the other control into the grid, the keys at once.
    w.edit->setFocus();
    ASSERT_TRUE(plat::focusNotices::TellWaiting());
    settle();
    ASSERT_TRUE(w.edit->hasFocus());
    const int col = w.g->Col(), row = w.g->Row();
    QTest::keyClick(w.edit, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ef"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(w.g->viewport()->isAncestorOf(QApplication::focusWidget()) || w.g->viewport()->hasFocus());
    EXPECT_EQ(w.g->Cells(col, row), QStringLiteral("ef"));
    EXPECT_TRUE(w.edit->text().isEmpty());
    // A Tab out of the grid's open edit, the keys at once: the cell keeps what was typed before the
    // Tab, the other control gets what came after it.
    QTest::mouseClick(w.g->viewport(), Qt::LeftButton, {}, w.centre(1, 5));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("gh"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ij"));
    settle();
    EXPECT_EQ(w.g->Cells(1, 5), QStringLiteral("gh"));
    EXPECT_TRUE(w.edit->hasFocus());
    EXPECT_EQ(w.edit->text(), QStringLiteral("ij"));
}

// The size handler runs once Qt's resize event has returned and reads the new size.
TEST(ExGridSize, TheSizeHandlerReadsTheNewSize) {
    FreeableWindow w;
    std::vector<QSize> seen;
    w.g->OnResize = [&](QObject*) { seen.push_back(w.g->size()); };
    w.g->resize(360, 250);
    settle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), QSize(360, 250));
    // A handler that frees the window as a layout resizes the grid inside the window's own resize.
    auto* layout = new QVBoxLayout(w.form);
    layout->addWidget(w.g);
    settle();
    w.g->OnResize = [&](QObject*) { delete w.form.data(); };
    w.form->resize(480, 300);
    settle();
    EXPECT_TRUE(w.form.isNull());
}

// The column sizing a resize makes ends the open edit and sets the widths; it runs once Qt's resize
// event has returned, so a handler it reaches that frees the grid or its window leaves Qt nothing
// freed. The handler runs once, with the new size.
TEST(ExGridSize, AHandlerOfTheColumnSizingOfAResizeMayFreeTheGridOrItsWindow) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "frees the window" : "frees the grid");
        FreeableWindow w;
        // Resized by the window's layout, which goes on to the other control after the grid.
        auto* layout = new QVBoxLayout(w.form);
        layout->addWidget(w.g);
        layout->addWidget(w.edit);
        settle();
        w.g->InitOrigColSizes();
        w.g->ColumnSize().SetSynchWithGrid(true);
        QTest::keyClick(w.g->viewport(), Qt::Key_F2);
        settle();
        ASSERT_TRUE(w.g->InplaceEditor() && w.g->InplaceEditor()->isVisible());
        // The edit's end selects its cell again: the cell's veto is the handler reached.
        int done = 0, widthSeen = 0;
        w.g->OnSelectCell = [&](QObject*, int, int, bool&) {
            ++done;
            widthSeen = w.g->width();
            if (window)
                delete w.form.data();
            else
                delete w.g.data();
        };
        const int wider = w.g->width() + 200;
        w.form->resize(w.form->width() + 200, w.form->height());
        settle();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(widthSeen, wider);
        EXPECT_TRUE(w.g.isNull());
        EXPECT_EQ(w.form.isNull(), window);
    }
}

// Qt sends the cells' window (the viewport) and the grid their paint, resize, show and hide from
// inside its own code (the window's repaint, the layout, show and hide) and goes on with them after
// the event: on each road nothing calls out inside those events, with a display handler on every
// cell painted; the size handler is still told, once Qt is done.
TEST(ExGridWindow, ThePaintResizeShowAndHideOfTheGridCallNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        std::function<void(WindowGrid&)> prepare, go;
        bool resizes = false;
    };
    const Road roads[] = {
        {"the window's repaint", {}, [](WindowGrid& f) { f.g->viewport()->update(); }},
        {"the program's repaint", {}, [](WindowGrid& f) { f.g->viewport()->repaint(); }},
        {"a resize", {}, [](WindowGrid& f) { f.g->resize(400, 250); }, true},
        // The column sizing a resize makes: widths in proportion, the stretched column, the open
        // edit ended first.
        {"a resize with columns that follow the width",
         [](WindowGrid& f) {
             f.g->InitOrigColSizes();
             f.g->ColumnSize().SetSynchWithGrid(true);
             f.g->ColumnSize().SetStretch(true);
             plat::TGridOptions o = f.g->Options();
             o.include(plat::goEditing);
             f.g->SetOptions(o);
             settle();
             QTest::keyClick(f.g->viewport(), Qt::Key_F2);
         },
         [](WindowGrid& f) { f.g->resize(440, 250); }, true},
        {"a hide", {}, [](WindowGrid& f) { f.g->hide(); }},
        {"a show", [](WindowGrid& f) { f.g->hide(); }, [](WindowGrid& f) { f.g->show(); }},
        {"the form hidden", {}, [](WindowGrid& f) { f.form.hide(); }},
    };
    const QEvent::Type types[] = {QEvent::Paint, QEvent::Resize, QEvent::Show, QEvent::Hide};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        WindowGrid f;
        if (road.prepare) road.prepare(f);
        settle();
        int shown = 0, resized = 0;
        f.g->OnGetDisplText = [&](QObject*, int32_t, int32_t, QString&) { ++shown; };
        f.g->OnResize = [&](QObject*) { ++resized; };
        std::vector<std::unique_ptr<plat::injection::TCallOutsInside>> inside;
        for (QObject* w : {static_cast<QObject*>(f.g), static_cast<QObject*>(f.g->viewport())})
            for (const QEvent::Type t : types) inside.push_back(std::make_unique<plat::injection::TCallOutsInside>(w, t));
        road.go(f);
        settle();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        for (size_t i = 0; i < inside.size(); ++i)
            EXPECT_EQ(inside[i]->Count(), 0) << "called out in event " << types[i % 4] << " of "
                                             << (i < 4 ? "the grid" : "the viewport") << " at " << inside[i]->First();
        if (road.resizes) EXPECT_EQ(resized, 1) << "the size handler was not told once";
        inside.clear();
        f.g->OnGetDisplText = nullptr;
        f.g->OnResize = nullptr;
    }
#endif
}

// Qt goes on with the cell editor after its focus-out (the focus change goes on to the control taking
// the focus): for the text editor on every road the focus leaves the edited cell by, and for the
// grid's own editor controls when the focus goes nowhere, nothing calls out inside the editor's
// focus-out, and the typed text still reaches its cell once Qt is done.
TEST(ExGridFocus, TheFocusOutOfTheCellEditorCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        std::function<void(WindowGrid&, QWidget* focused)> leave;
        bool everyEditor = false;  // an editor control left for another control ends its edit at once
    };
    const Road roads[] = {
        {"a click on another control",
         [](WindowGrid& f, QWidget*) { QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"the program's setFocus", [](WindowGrid& f, QWidget*) { f.edit->setFocus(); }},
        {"clearFocus", [](WindowGrid&, QWidget* focused) { focused->clearFocus(); }, true},
    };
    const std::pair<const char*, TEditorType> editors[] = {
        {"the text editor", edNormal}, {"a spin editor", edSpinEdit}, {"a combo editor", edComboEdit}};
    for (const auto& [editorName, editorKind] : editors)
        for (const Road& road : roads) {
            if (editorKind != edNormal && !road.everyEditor) continue;
            SCOPED_TRACE(testing::Message() << editorName << ", " << road.name);
            WindowGrid f;
            plat::TGridOptions o = f.g->Options();
            o.include(plat::goEditing);
            f.g->SetOptions(o);
            const TEditorType kind = editorKind;
            f.g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& e) { e = kind; };
            f.g->SetCol(1);
            f.g->SetRow(2);
            QTest::keyClick(f.g->viewport(), Qt::Key_F2);
            settle();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && focused != f.g->viewport() && f.g->isAncestorOf(focused));
            QTest::keyClicks(focused, "7");
            const plat::injection::TCallOutsInside inFocusOut(focused, QEvent::FocusOut);
            road.leave(f, focused);
            settle();
            EXPECT_TRUE(plat::focusNotices::TellWaiting());
            EXPECT_EQ(inFocusOut.Count(), 0) << "called out in the focus-out at " << inFocusOut.First();
            EXPECT_FALSE(focused->isVisible()) << "the edit did not end";
            EXPECT_EQ(f.g->Cells(1, 2), QStringLiteral("7"));
            f.g->OnGetEditorType = nullptr;
        }
#endif
}
