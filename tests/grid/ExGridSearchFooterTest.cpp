// The search bar: its controls and places, and the grid's answers to typing, Enter, the buttons,
// the accelerators and the close button.
#include "controls/ExGridButtons.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Footer {
    TExStringGrid g;
    TSearchPanel* p = g.SearchPanel();
    // 60 rows of "r<row>" in column 1 and "c<row>" in column 2; "x" only in (2, 45) and (2, 50).
    explicit Footer(bool Show = true) {
        g.SetColCount(3);
        g.SetRowCount(60);
        for (int r = 1; r < 60; ++r) {
            g.SetCells(1, r, QString("r%1").arg(r));
            g.SetCells(2, r, QString("c%1").arg(r));
        }
        g.SetCells(2, 45, "x");
        g.SetCells(2, 50, "x");
        g.SearchFooter().SetFindNextCaption("Find &next");
        g.SearchFooter().SetFindPrevCaption("Find &previous");
        g.SearchFooter().SetHighLightCaption("&Highlight");
        g.SearchFooter().SetMatchCaseCaption("Match case");
        g.resize(600, 300);
        g.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&g));
        if (Show) g.SearchFooter().SetVisible(true);
    }
    TRetEdit* edit() const { return p->EditControl(); }
    QColor box() const { return edit()->palette().color(QPalette::Base); }
    bool rowShown(int r) { return r >= g.TopRow() && r < g.TopRow() + g.VisibleRowCount(); }
};

}  // namespace

TEST(ExGridSearchFooter, TypingSearchesScrollsAndColoursTheBox) {
    Footer f;
    QTest::keyClicks(f.edit(), "x");
    EXPECT_EQ(f.g.Row(), 45);
    EXPECT_EQ(f.g.Col(), 2);
    EXPECT_TRUE(f.rowShown(45));
    EXPECT_EQ(f.box(), plat::ToQColor(plat::clWindow));
    QTest::keyClicks(f.edit(), "yz");
    EXPECT_EQ(f.box(), plat::ToQColor(plat::clRed)) << "absent";
    EXPECT_EQ(f.g.SearchCell(), QPoint(-1, -1));
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    EXPECT_EQ(f.box(), plat::ToQColor(plat::clWindow));

    // A handler that takes the search over: nothing moves.
    f.g.FocusCell(1, 1);
    f.g.OnSearchEditChange = [](QObject*, const QString&, bool& Default) { Default = false; };
    QTest::keyClicks(f.edit(), "1");
    EXPECT_EQ(f.g.Row(), 1);
}

TEST(ExGridSearchFooter, EnterFindsNextCtrlEnterPreviousAndNeitherTypesALineBreak) {
    Footer f;
    std::vector<TSearchAction> actions;
    f.g.OnSearchFooterAction = [&](QObject*, const QString& Value, int32_t, int32_t, TSearchAction A) {
        EXPECT_EQ(Value, "x");
        actions.push_back(A);
    };
    QTest::keyClicks(f.edit(), "x");
    ASSERT_EQ(f.g.SearchCell(), QPoint(2, 45));
    f.g.SearchFooter().SetSearchDirection(sdLeftRight);
    QTest::keyClick(f.edit(), Qt::Key_Return);
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 50));
    EXPECT_EQ(f.g.Row(), 50);
    QTest::keyClick(f.edit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 45));
    EXPECT_EQ(f.g.Row(), 45);
    EXPECT_EQ(f.edit()->text(), "x");
    EXPECT_EQ(actions, (std::vector<TSearchAction>{saFindFirst, saFindNext, saFindPrevious}));
}

// With "search hidden rows" the typed text is found inside a contracted group, which opens; Enter
// and Ctrl+Enter then step from that match over the rows as they now show, skipping none. Another
// group above stays contracted, so shown and stored rows differ.
TEST(ExGridSearchFooter, StepsAfterAFindInAContractedGroupGoOnFromTheMatch) {
    Footer f(false);
    for (int r = 1; r < 60; ++r) f.g.SetCells(2, r, QString("c%1").arg(r));
    f.g.AddNode(2, 5);   // rows 3..6 hidden once contracted
    f.g.AddNode(10, 6);  // rows 11..15
    for (int r : {12, 14, 25}) f.g.SetCells(2, r, "x");
    f.g.ContractNode(2);
    f.g.ContractNode(10);
    f.g.SearchFooter().SetSearchHiddenRows(true);
    f.g.SearchFooter().SetVisible(true);
    auto shownText = [&] { return f.g.Cells(2, f.g.Row()); };
    QTest::keyClicks(f.edit(), "x");
    ASSERT_EQ(f.g.RealRowIndex(f.g.Row()), 12) << "the group opened on the first match";
    QTest::keyClick(f.edit(), Qt::Key_Return);
    EXPECT_EQ(shownText(), "x");
    EXPECT_EQ(f.g.RealRowIndex(f.g.Row()), 14) << "the next match, in the same group";
    QTest::keyClick(f.edit(), Qt::Key_Return);
    EXPECT_EQ(f.g.RealRowIndex(f.g.Row()), 25);
    QTest::keyClick(f.edit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.g.RealRowIndex(f.g.Row()), 14) << "and back";
}

TEST(ExGridSearchFooter, WithoutAutoSearchANewTextStartsOver) {
    Footer f;
    f.g.SearchFooter().SetAutoSearch(false);
    f.edit()->setText("x");
    EXPECT_EQ(f.g.SearchCell(), QPoint(-1, -1)) << "typing searches nothing";
    f.p->ForwardButton()->Click();
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 45));
    EXPECT_EQ(f.g.SearchFooter().LastSearch(), "x");
    f.p->ForwardButton()->Click();
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 50)) << "the search goes on";
    f.edit()->setText("c1");
    f.p->ForwardButton()->Click();
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 1)) << "a new text starts over";
}

TEST(ExGridSearchFooter, HighlightButtonMarksAndUnmarks) {
    Footer f;
    f.g.SetCells(1, 3, "axb");
    f.edit()->setText("x");
    TExGridButton* hi = f.p->HiliteButton();
    ASSERT_TRUE(hi->isEnabled());
    const QPoint mid(hi->width() / 2, hi->height() / 2);
    QTest::mouseClick(hi, Qt::LeftButton, {}, mid);
    ASSERT_TRUE(hi->Down());
    EXPECT_EQ(f.g.Cells(1, 3), "a<hi>x</hi>b");
    EXPECT_EQ(f.g.Cells(2, 45), "<hi>x</hi>");
    QTest::mouseClick(hi, Qt::LeftButton, {}, mid);
    EXPECT_FALSE(hi->Down());
    EXPECT_EQ(f.g.Cells(1, 3), "axb");
    EXPECT_EQ(f.g.Cells(2, 45), "x");

    // In one column only.
    f.g.SearchFooter().SetSearchColumn(1);
    QTest::mouseClick(hi, Qt::LeftButton, {}, mid);
    EXPECT_EQ(f.g.Cells(1, 3), "a<hi>x</hi>b");
    EXPECT_EQ(f.g.Cells(2, 45), "x");
    // Hiding the footer takes the marks away.
    f.g.SearchFooter().SetVisible(false);
    EXPECT_EQ(f.g.Cells(1, 3), "axb");
}

// With highlighting on (the button down, or always), each text typed takes the old marks away and
// marks the new text's places; an emptied box leaves no mark.
TEST(ExGridSearchFooter, TypingWithHighlightingOnMarksTheNewTextOnly) {
    struct Case {
        const char* name;
        bool button;  // the highlight button pressed, else the footer highlights always
    };
    for (const Case& k : {Case{"the highlight button down", true}, Case{"always highlighting", false}}) {
        SCOPED_TRACE(k.name);
        Footer f;
        f.g.SetCells(1, 3, "axb");
        f.g.SetCells(1, 4, "ayb");
        if (!k.button) f.g.SearchFooter().SetAlwaysHighLight(true);
        QTest::keyClicks(f.edit(), "x");
        if (k.button) {
            TExGridButton* hi = f.p->HiliteButton();
            QTest::mouseClick(hi, Qt::LeftButton, {}, QPoint(hi->width() / 2, hi->height() / 2));
            ASSERT_TRUE(hi->Down());
        }
        EXPECT_EQ(f.g.Cells(1, 3), "a<hi>x</hi>b");
        EXPECT_EQ(f.g.Cells(2, 45), "<hi>x</hi>");
        EXPECT_EQ(f.g.Cells(1, 4), "ayb");

        QTest::keyClick(f.edit(), Qt::Key_Backspace);
        QTest::keyClicks(f.edit(), "y");
        EXPECT_EQ(f.g.SearchCell(), QPoint(1, 4));
        EXPECT_EQ(f.g.Cells(1, 3), "axb");
        EXPECT_EQ(f.g.Cells(2, 45), "x");
        EXPECT_EQ(f.g.Cells(2, 50), "x");
        EXPECT_EQ(f.g.Cells(1, 4), "a<hi>y</hi>b");

        QTest::keyClick(f.edit(), Qt::Key_Backspace);
        EXPECT_EQ(f.g.Cells(1, 4), "ayb");
        EXPECT_EQ(f.g.Cells(1, 3), "axb");
    }
}

TEST(ExGridSearchFooter, AcceleratorRunsFindNextAndCloseHidesTheBar) {
    Footer f;
    f.g.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f.g));
    f.g.setFocus();
    QTest::keyClick(&f.g, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(f.edit()->hasFocus()) << "Ctrl+F leads into the text box";
    f.edit()->setFocus();
    QTest::keyClicks(f.edit(), "x");
    f.g.SearchFooter().SetSearchDirection(sdLeftRight);
    QTest::keyClick(f.edit(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 50));
    EXPECT_EQ(f.edit()->text(), "x");

    int closed = 0;
    f.g.OnSearchFooterClose = [&](QObject*) {
        ++closed;
        EXPECT_TRUE(f.g.SearchFooter().Visible()) << "told before it hides";
    };
    f.p->ExitButton()->Click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(f.g.SearchFooter().Visible());
    EXPECT_FALSE(f.p->isVisible());
    // Hidden, the accelerator does nothing.
    f.g.setFocus();
    QTest::keyClick(&f.g, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(f.g.SearchCell(), QPoint(2, 50));
}

// Keys the text box leaves never act on the grid's cells; they go on to the window around it.
TEST(ExGridSearchFooter, KeysTheTextBoxLeavesPassTheGridByToItsWindow) {
    struct Outer : QWidget {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    } outer;
    auto* g = new TExStringGrid;
    g->setParent(&outer);
    g->SetColCount(3);
    g->SetRowCount(30);
    plat::TGridOptions options = g->Options();
    options.include(plat::goEditing);
    g->SetOptions(options);
    outer.resize(500, 300);
    g->resize(500, 300);
    outer.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&outer));
    g->SearchFooter().SetVisible(true);
    TRetEdit* edit = g->SearchPanel()->EditControl();
    edit->setFocus();
    g->FocusCell(1, 1);
    QTest::keyClicks(edit, "ab");
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_F2, Qt::Key_Escape}) QTest::keyClick(edit, k);
    EXPECT_EQ(g->Row(), 1) << "the grid's current cell stays";
    EXPECT_FALSE(g->EditorMode()) << "no cell editor";
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(outer.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_PageDown, Qt::Key_F2, Qt::Key_Escape}));
}

TEST(ExGridSearchFooter, ButtonsFollowTheTextAndTheControlsTheirPlaces) {
    int created = 0;
    Footer f(false);
    f.g.OnCreatedSearchFooter = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &f.g);
        ++created;
    };
    f.g.SearchFooter().SetVisible(true);
    f.g.SearchFooter().SetVisible(false);
    f.g.SearchFooter().SetVisible(true);
    EXPECT_EQ(created, 1);

    TExGridButton* buttons[] = {f.p->ForwardButton(), f.p->BackwardButton(), f.p->HiliteButton()};
    for (TExGridButton* b : buttons) EXPECT_FALSE(b->isEnabled());
    f.edit()->setText("a");
    for (TExGridButton* b : buttons) EXPECT_TRUE(b->isEnabled());
    f.edit()->clear();
    for (TExGridButton* b : buttons) EXPECT_FALSE(b->isEnabled());

    EXPECT_EQ(f.edit()->geometry().topLeft(), QPoint(25, 6));
    EXPECT_EQ(f.edit()->width(), 110);
    EXPECT_EQ(f.p->ForwardButton()->geometry(), QRect(140, 5, 90, 23));
    EXPECT_EQ(f.p->BackwardButton()->geometry(), QRect(235, 5, 90, 23));
    EXPECT_EQ(f.p->ExitButton()->geometry(), QRect(5, 7, 14, 14));
    EXPECT_EQ(f.p->HiliteButton()->geometry(), QRect(330, 5, 90, 23));
    EXPECT_EQ(f.p->MatchCase()->geometry().topLeft(), QPoint(425, 8));
    EXPECT_EQ(f.p->ForwardButton()->Caption(), "Find &next");
    f.g.SearchFooter().SetShowHighLight(false);
    EXPECT_EQ(f.p->MatchCase()->x(), 330);
    EXPECT_EQ(f.p->HiliteButton()->height(), 0);
    f.g.SearchFooter().SetShowFindPrev(false);
    EXPECT_FALSE(f.p->BackwardButton()->isVisible());

    // Right to left every control is mirrored inside the bar.
    f.g.setLayoutDirection(Qt::RightToLeft);
    const int w = f.p->width();
    EXPECT_EQ(f.edit()->x(), w - 110 - 25);
    EXPECT_EQ(f.p->ForwardButton()->x(), w - 90 - 140);
    EXPECT_EQ(f.p->ExitButton()->x(), w - 14 - 5);
}

TEST(ExGridSearchFooter, LastRowStaysWholeAboveTheBar) {
    Footer f(false);
    f.g.SetTopRow(f.g.RowCount() - f.g.VisibleRowCount());
    ASSERT_FALSE(f.g.CellRect(1, f.g.RowCount() - 1).IsEmpty()) << "scrolled to the end";
    f.g.SearchFooter().SetVisible(true);
    const plat::TRect last = f.g.CellRect(1, f.g.RowCount() - 1);
    ASSERT_FALSE(last.IsEmpty());
    const int barTop = f.p->geometry().top() - f.g.viewport()->geometry().top();
    EXPECT_LE(last.Bottom, barTop) << "the last row ends above the bar";
    EXPECT_LE(last.Bottom, f.g.viewport()->height());
}

// The bar as a user meets it under a window manager: typing, a text not found, the highlight and
// right to left, each saved as the screen shows it.
TEST(ExGridSearchFooter, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the search bar";
    const QString folder = QString::fromLocal8Bit(dir);
    Footer f;
    f.g.setWindowTitle("Search bar");
    f.g.SearchFooter().SetColorTo(0xF0D0B0);
    f.g.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f.g));
    f.edit()->setFocus();
    QScreen* screen = f.g.screen();
    const auto shot = [&](const char* name) {
        QApplication::processEvents();
        EXPECT_TRUE(screen->grabWindow(0).save(folder + "/" + name));
    };
    QTest::keyClicks(f.edit(), "c4", {}, 120);
    shot("search-typing.png");
    QTest::keyClicks(f.edit(), "q", {}, 120);
    shot("search-not-found.png");
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    QTest::mouseClick(f.p->HiliteButton(), Qt::LeftButton, {}, QPoint(10, 10));
    shot("search-highlight.png");
    f.g.setLayoutDirection(Qt::RightToLeft);
    QTest::qWait(300);
    shot("search-right-to-left.png");
}

TEST(ExGridSearchFooter, LastRowKeptClearOfTheBar) {
    Footer f;
    EXPECT_FALSE(f.g.LastRowAboveSearchFooter()) << "the last row is not in view";
    f.g.SetTopRow(f.g.RowCount() - f.g.VisibleRowCount());
    f.g.KeepLastRowAboveSearchFooter();
    EXPECT_TRUE(f.g.LastRowAboveSearchFooter());
    const plat::TRect last = f.g.CellRect(1, f.g.RowCount() - 1);
    EXPECT_LE(last.Bottom, f.p->geometry().top() - f.g.viewport()->geometry().top());
    f.g.SetTopRow(1);
    EXPECT_FALSE(f.g.LastRowAboveSearchFooter());

    Footer hidden(false);
    hidden.g.SetTopRow(hidden.g.RowCount() - hidden.g.VisibleRowCount());
    EXPECT_FALSE(hidden.g.LastRowAboveSearchFooter()) << "no bar shown";
}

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

// Showing the bar over the last rows scrolls them clear of it, one row at a time; each scroll
// reaches OnTopLeftChanged, whose handler may close the table: the showing ends quietly.
TEST(ExGridSearchFooter, ScrollHandlerFreesTheGridWhileTheBarMovesTheLastRowClear) {
    QWidget form;
    form.resize(620, 320);
    QPointer<TExStringGrid> g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 600, 300);
    g->SetColCount(3);
    g->SetRowCount(60);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    g->SetTopRow(g->RowCount() - g->VisibleRowCount());
    ASSERT_FALSE(g->CellRect(1, g->RowCount() - 1).IsEmpty()) << "scrolled to the end";
    int calls = 0;
    g->OnTopLeftChanged = [&](QObject*) {
        ++calls;
        delete g.data();
    };
    g->SearchFooter().SetVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
}

// The first typed character enables the bar's buttons, each repainted; a paint that reaches the grid's
// colour handler may close the table, but not while the buttons are still being enabled.
TEST(ExGridSearchFooter, AColourHandlerThatFreesTheGridWhileTheButtonsAreEnabledEndsTheKey) {
    SearchBarForm f;
    ASSERT_TRUE(f.grid && f.edit);
    bool armed = false;
    int calls = 0;
    f.grid->OnGetCellColor = [&](auto&&...) {
        if (!armed) return;
        ++calls;
        armed = false;
        delete f.grid.data();
    };
    armed = true;
    QTest::keyClick(f.edit.data(), Qt::Key_R);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.grid.isNull());
    EXPECT_EQ(calls, 1);
}

// A control a program puts on a grid is not opaque: its paint paints the cells beneath, and so runs
// the grid's colour handler, which may close the table, and the control with it. A change of the
// control's look paints it from the event loop, never inside the change: the step that changed it
// (the program's, or the control's own) goes on with everything it holds.
TEST(ExGridSearchFooter, AControlOnTheGridChangedByTheProgramPaintsTheCellsBeneathOnlyFromTheEventLoop) {
    struct Road {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<void(QWidget*)> change;
    };
    const Road roads[] = {
        {"a grid button disabled", [](QWidget* g) { return new TExGridButton(g); },
         [](QWidget* w) { w->setEnabled(false); }},
        {"a grid button enabled again",
         [](QWidget* g) {
             auto* b = new TExGridButton(g);
             b->setEnabled(false);
             return b;
         },
         [](QWidget* w) { w->setEnabled(true); }},
        {"a check-style grid button put down",
         [](QWidget* g) {
             auto* b = new TExGridButton(g);
             b->SetStyle(tasCheck);
             return b;
         },
         [](QWidget* w) { static_cast<TExGridButton*>(w)->SetDown(true); }},
        {"a check box made transparent", [](QWidget* g) { return new TExCheckBox(g); },
         [](QWidget* w) { static_cast<TExCheckBox*>(w)->SetTransparent(true); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget form;
        form.resize(420, 260);
        QPointer<TExStringGrid> grid = new TExStringGrid(&form);
        grid->setGeometry(0, 0, 400, 240);
        grid->SetColCount(4);
        grid->SetRowCount(10);
        for (int r = 1; r < 10; ++r) grid->SetCells(1, r, QString("row %1").arg(r));
        // Over the cells, where a paint of the control reaches the grid's.
        QPointer<QWidget> control = road.make(grid);
        control->setGeometry(60, 60, 90, 24);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        QCoreApplication::processEvents();
        bool armed = false;
        int calls = 0;
        grid->OnGetCellColor = [&](auto&&...) {
            if (!armed) return;
            ++calls;
            armed = false;
            delete grid.data();
        };
        armed = true;
        road.change(control);
        EXPECT_EQ(calls, 0) << "painted inside the change";
        ASSERT_FALSE(control.isNull());
        // The change's own step still holds the control: it reads it unharmed.
        EXPECT_TRUE(control->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(grid.isNull());
        EXPECT_TRUE(control.isNull());
    }
}
