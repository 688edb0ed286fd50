// Event handlers are the program's code and may change the grid from inside any event: a row
// removal on a grid of one row, a selection or row-changing handler that shrinks the grid under a
// click or a key, a paste event that shrinks it under the smart fill, comparison events that
// shrink or hide rows under a sort, a one-column sort beside a display hook, Insert after the
// last row, and an edit question that frees the grid under every step that asks it.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shown grid of 5 columns and 10 rows (texts "c<col>r<row>"), the cells focused.
struct Shown {
    QWidget form;
    TExStringGrid* g;
    Shown() : g(new TExStringGrid(&form)) {
        form.resize(520, 360);
        g->setGeometry(0, 0, 480, 320);
        g->SetColCount(5);
        g->SetRowCount(10);
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 10; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(int k) { QTest::keyClick(focus(), Qt::Key(k)); }
    void click(int col, int row) {
        const plat::TRect r = g->CellRect(col, row);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    bool cursorInside() const {
        const plat::TGridRect s = g->Selection();
        return g->Col() >= 0 && g->Row() >= 0 && g->Col() < g->ColCount() && g->Row() < g->RowCount() &&
               s.Left >= 0 && s.Top >= 0 && s.Right < g->ColCount() && s.Bottom < g->RowCount();
    }
};

}  // namespace

// RemoveRows on a grid of one row (no fixed row) empties that row and keeps it.
TEST(ExGridHandlersChange, RemoveRowsOnAGridOfOneRowEmptiesIt) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetRowCount(1);
    g.SetCells(1, 0, "x");
    g.RemoveRows(0, 1);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cells(1, 0), "");
    g.SetCells(1, 0, "y");
    g.RemoveRows(0, 5);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cells(1, 0), "");
}

// A selection or row-changing handler that shrinks the grid during a click or an arrow key: the
// cursor stays inside, and the next key moves it without an error.
TEST(ExGridHandlersChange, HandlerShrinkingTheGridKeepsTheCursorInside) {
    struct Case {
        const char* name;
        bool rowChanging;
        std::function<void(Shown&)> act;
    };
    const Case cases[] = {
        {"OnSelectCell, click", false, [](Shown& s) { s.click(2, 9); }},
        {"OnSelectCell, Down", false, [](Shown& s) { s.key(Qt::Key_Down); }},
        {"OnRowChanging, click", true, [](Shown& s) { s.click(2, 9); }},
        {"OnRowChanging, Down", true, [](Shown& s) { s.key(Qt::Key_Down); }},
        {"OnSelectCell, SetRow", false, [](Shown& s) { s.g->SetRow(9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s;
        s.g->SetRow(8);
        ASSERT_EQ(s.g->Row(), 8);
        bool once = true;
        auto shrink = [&] {
            if (std::exchange(once, false)) s.g->SetRowCount(4);
        };
        if (c.rowChanging)
            s.g->OnRowChanging = [&](QObject*, int32_t, int32_t, bool&) { shrink(); };
        else
            s.g->OnSelectCell = [&](QObject*, int, int, bool&) { shrink(); };
        c.act(s);
        EXPECT_EQ(s.g->RowCount(), 4);
        EXPECT_TRUE(s.cursorInside()) << s.g->Col() << "," << s.g->Row();
        s.key(Qt::Key_Up);
        s.key(Qt::Key_Down);
        EXPECT_TRUE(s.cursorInside());
    }
}

// A paste event (before or after a cell) that shrinks the grid under the smart fill: the fill
// stops at the grid's end, and the cell the event removed is not written.
TEST(ExGridHandlersChange, SmartFillAfterAPasteEventThatShrinksTheGrid) {
    struct Case {
        const char* name;
        QString clip;
        plat::TGridRect sel;
    };
    const Case cases[] = {
        {"one value over a column", "v", {1, 2, 1, 8}},
        {"a series down a column", "1\r\n2\r\n", {1, 2, 1, 8}},
        {"a block repeated down a column", "a\r\nb\r\n", {1, 2, 1, 8}},
        {"one line again on each row", "u\tv", {1, 2, 2, 8}},
    };
    for (const Case& c : cases)
      for (bool beforeEvent : {false, true}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(beforeEvent ? "the before-paste event shrinks" : "the after-paste event shrinks");
        TExStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(10);
        plat::TGridOptions o = g.Options();
        o.include(plat::goEditing);
        g.SetOptions(o);
        g.Navigation().SetAllowSmartClipboard(true);
        g.Navigation().SetAllowClipboardRowGrow(false);
        g.Navigation().SetAllowClipboardColGrow(false);
        int pasted = 0;
        if (beforeEvent)
            g.OnClipboardBeforePasteCell = [&](QObject*, int32_t, int32_t r, QString&, bool&) {
                if (r >= 5 && ++pasted == 1) g.SetRowCount(4);
            };
        else
            g.OnClipboardAfterPasteCell = [&](QObject*, int32_t, int32_t, const QString&) {
                if (++pasted == 1) g.SetRowCount(4);
            };
        QGuiApplication::clipboard()->setText(c.clip);
        g.SetSelection(c.sel);
        EXPECT_NO_THROW(g.PasteSelectionFromClipboard());
        EXPECT_EQ(g.RowCount(), 4);
        EXPECT_LT(g.Row(), 4);
      }
}

// Comparison events that shrink or hide rows under a sort: the sort ends without an error, with
// the rows the event left, and a raw comparison is never handed a row beyond RowCount.
TEST(ExGridHandlersChange, ComparisonEventsThatChangeTheRowsEndTheSort) {
    struct Case {
        const char* name;
        bool raw;
        std::function<void(TExStringGrid&)> change;
        int rowsAfter;
    };
    const Case cases[] = {
        {"custom compare shrinks", false, [](TExStringGrid& g) { g.SetRowCount(5); }, 5},
        {"raw compare shrinks", true, [](TExStringGrid& g) { g.SetRowCount(5); }, 5},
        {"custom compare hides a row", false, [](TExStringGrid& g) { g.HideRow(3); }, 39},
        {"raw compare removes rows", true, [](TExStringGrid& g) { g.RemoveRows(2, 30); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(40);
        for (int r = 1; r < 40; ++r) {
            g.SetCells(1, r, QString::number((r * 17) % 40));
            g.SetCells(2, r, QStringLiteral("t%1").arg(r));
        }
        g.OnGetFormat = [&](QObject*, int32_t, TSortStyle& s, QString&, QString&) { s = c.raw ? ssRaw : ssCustom; };
        int calls = 0, beyond = 0;
        auto step = [&] {
            if (++calls == 20) c.change(g);
        };
        g.OnCustomCompare = [&](QObject*, const QString& a, const QString& b, int32_t& res) {
            step();
            res = a.toInt() < b.toInt() ? -1 : a.toInt() > b.toInt() ? 1 : 0;
        };
        if (c.raw)
            g.OnRawCompare = [&](QObject*, int32_t, int32_t r1, int32_t r2, int32_t& res) {
                if (r1 >= g.RowCount() || r2 >= g.RowCount() || r1 < 0 || r2 < 0) ++beyond;
                step();
                res = r1 < r2 ? -1 : r1 > r2 ? 1 : 0;
            };
        EXPECT_NO_THROW(g.Sort(1, sdAscending));
        EXPECT_EQ(g.RowCount(), c.rowsAfter);
        EXPECT_EQ(beyond, 0);
        EXPECT_LT(g.Row(), g.RowCount());
        // Every row left holds a whole row of its own: its tag names one of the rows it had.
        QStringList tags;
        for (int r = 1; r < g.RowCount(); ++r) tags << g.Cells(2, r);
        tags.removeDuplicates();
        EXPECT_EQ(tags.size(), g.RowCount() - 1);
    }
}

// A sort of one column's cells exchanges their stored texts: the display hook's text stays a
// display, whatever the number of swaps.
TEST(ExGridHandlersChange, SingleColumnSortSwapsTheStoredTexts) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(7);
    const QStringList stored{"5", "3", "9", "1", "7", "2"};
    for (int r = 1; r < 7; ++r) {
        g.SetCells(1, r, stored[r - 1]);
        g.SetCells(2, r, QStringLiteral("t%1").arg(r));
    }
    g.OnGetDisplText = [](QObject*, int32_t ACol, int32_t, QString& Value) {
        if (ACol == 1) Value += " kg";
    };
    g.SortSettings().SetSingleColumn(true);
    g.Sort(1, sdAscending);
    QStringList after, tags;
    for (int r = 1; r < 7; ++r) {
        after << g.Cells(1, r);
        tags << g.Cells(2, r);
    }
    EXPECT_EQ(after, QStringList({"1 kg", "2 kg", "3 kg", "5 kg", "7 kg", "9 kg"}));
    EXPECT_EQ(tags, QStringList({"t1", "t2", "t3", "t4", "t5", "t6"})) << "only the sorted column moves";
}

// Insert with InsertPosition pInsertAfter: after the current row, also after the last one.
TEST(ExGridHandlersChange, InsertAfterPutsTheRowBelowAlsoOnTheLastRow) {
    for (int from : {3, 9}) {
        SCOPED_TRACE(from);
        Shown s;
        s.g->Navigation().SetAllowInsertRow(true);
        s.g->Navigation().SetInsertPosition(pInsertAfter);
        s.g->SetRow(from);
        s.key(Qt::Key_Insert);
        ASSERT_EQ(s.g->RowCount(), 11);
        EXPECT_EQ(s.g->Cells(1, from), QStringLiteral("c1r%1").arg(from)) << "the row stays where it was";
        EXPECT_EQ(s.g->Cells(1, from + 1), "") << "the new row is below it";
        EXPECT_EQ(s.g->Row(), from + 1);
    }
}

// A press on a radio group whose handlers take its row, or the group itself, away: the edit
// query, the cell selection, the colour query that gives the cell its font, and the click report.
TEST(ExGridHandlersChange, HandlersRemovingARadioGroupUnderItsPress) {
    struct Case {
        const char* name;
        std::function<void(Shown&, std::function<void()>)> hook;
    };
    const Case cases[] = {
        {"OnCanEditCell", [](Shown& s, std::function<void()> act) {
             s.g->OnCanEditCell = [act](QObject*, int, int, bool&) { act(); };
         }},
        {"OnSelectCell", [](Shown& s, std::function<void()> act) {
             s.g->OnSelectCell = [act](QObject*, int, int, bool&) { act(); };
         }},
        {"OnGetCellColor", [](Shown& s, std::function<void()> act) {
             s.g->OnGetCellColor = [act](QObject*, int, int, auto, QBrush&, QFont&) { act(); };
         }},
        {"OnRadioClick", [](Shown& s, std::function<void()> act) {
             s.g->OnRadioClick = [act](QObject*, int, int, int) { act(); };
         }},
    };
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    };
    const Change changes[] = {
        {"rows removed", [](TExStringGrid& g) { g.SetRowCount(4); }},
        {"group removed", [](TExStringGrid& g) { g.RemoveRadio(2, 8); }},
        {"column hidden", [](TExStringGrid& g) { g.HideColumn(2); }},
    };
    for (const Case& c : cases) {
        for (const Change& ch : changes) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << ch.name);
            Shown s;
            plat::TGridOptions o = s.g->Options();
            o.include(plat::goEditing);
            s.g->SetOptions(o);
            s.g->SetRowHeights(8, 70);
            s.g->AddRadio(2, 8, 0, 0, {"a", "b", "c"});
            s.g->SetTopRow(5);
            bool armed = false, done = false;
            c.hook(s, [&] {
                if (!armed || done) return;
                done = true;
                ch.run(*s.g);
            });
            const plat::TRect r = s.g->CellRect(2, 8);
            ASSERT_FALSE(r.IsEmpty());
            armed = true;
            QTest::mouseClick(s.g->viewport(), Qt::LeftButton, {}, QPoint(r.Left + 6, r.Top + 3 + 16 + 8));
            EXPECT_TRUE(done) << "the press reached the handler";
            EXPECT_TRUE(s.cursorInside());
            s.g->viewport()->repaint();
        }
    }
}

namespace {

// Input sent as events, each only while its widget stands: QTest's own clicks and keys go on with
// the widget after the press, which here a handler may have freed.
void sendMouse(QWidget* w, QPoint p, bool dbl) {
    const QPointer<QWidget> alive(w);
    const QPointF global = w->mapToGlobal(QPointF(p));
    const auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        if (!alive) return;
        QMouseEvent e(t, QPointF(p), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!dbl) return;
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

void sendKey(QWidget* w, int key, const QString& text = {}) {
    const QPointer<QWidget> alive(w);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!alive) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

}  // namespace

// The edit question (OnCanEditCell) is asked by keys, clicks, the clipboard, the paint and the
// editor's own steps; a handler there may free the grid, and every one of those steps must end
// at once (AddressSanitizer reports the one that goes on).
TEST(ExGridHandlersChange, AnEditQuestionThatFreesTheGridEndsTheStepThatAskedIt) {
    struct Case {
        const char* name;
        std::function<void(Shown&)> setUp;  // before the handler is armed
        std::function<void(Shown&)> act;
    };
    const auto editing = [](Shown& s) {
        plat::TGridOptions o = s.g->Options();
        o.include(plat::goEditing);
        s.g->SetOptions(o);
    };
    const auto press = [](Shown& s, int col, int row, QPoint offset) {
        const plat::TRect r = s.g->CellRect(col, row);
        sendMouse(s.g->viewport(), QPoint(r.Left, r.Top) + offset, false);
    };
    const Case cases[] = {
        {"Enter on a cell", editing, [](Shown& s) { sendKey(s.focus(), Qt::Key_Return, "\r"); }},
        {"F2 on a range-select grid",
         [](Shown& s) { s.g->MouseActions().SetRangeSelectAndEdit(true); }, [](Shown& s) { sendKey(s.focus(), Qt::Key_F2); }},
        {"Enter and F2 on a double-click-only grid",
         [](Shown& s) { s.g->MouseActions().SetEditOnDblClickOnly(true); }, [](Shown& s) { sendKey(s.focus(), Qt::Key_F2); }},
        {"a character on a double-click-only grid",
         [](Shown& s) { s.g->MouseActions().SetEditOnDblClickOnly(true); },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_X, "x"); }},
        {"a character on a range-select grid",
         [](Shown& s) { s.g->MouseActions().SetRangeSelectAndEdit(true); },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_X, "x"); }},
        {"a double click on a double-click-only grid",
         [](Shown& s) { s.g->MouseActions().SetEditOnDblClickOnly(true); },
         [](Shown& s) {
             const plat::TRect r = s.g->CellRect(2, 2);
             sendMouse(s.g->viewport(), QPoint(r.Left + 20, r.Top + 5), true);
         }},
        {"an arrow's release with always-edit",
         [editing](Shown& s) {
             editing(s);
             s.g->Navigation().SetAlwaysEdit(true);
         },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_Down); }},
        {"Tab to the next tab stop",
         [editing](Shown& s) {
             editing(s);
             plat::TGridOptions o = s.g->Options();
             o.include(plat::goTabs);
             s.g->SetOptions(o);
         },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_Tab); }},
        {"Shift+Tab to the tab stop before",
         [editing](Shown& s) {
             editing(s);
             plat::TGridOptions o = s.g->Options();
             o.include(plat::goTabs);
             s.g->SetOptions(o);
         },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_Backtab); }},
        {"a cut",
         [editing](Shown& s) {
             editing(s);
             s.g->SetSelection({1, 1, 3, 3});
         },
         [](Shown& s) { s.g->CutToClipboard(); }},
        {"a paste",
         [editing](Shown& s) {
             editing(s);
             QGuiApplication::clipboard()->setText("a\tb\nc\td");
         },
         [](Shown& s) { s.g->PasteFromClipboard(); }},
        {"a paint of an always shown drop-down button",
         [editing](Shown& s) {
             editing(s);
             s.g->ControlLook().SetDropDownAlwaysVisible(true);
             s.g->OnHasComboBox = [](QObject*, int col, int, bool& has) { has = col == 2; };
             s.g->OnGetEditorType = [](QObject*, int col, int, TEditorType& e) {
                 if (col == 2) e = edComboList;
             };
         },
         [](Shown& s) { s.g->viewport()->repaint(); }},
        {"a press on a radio button",
         [editing](Shown& s) {
             editing(s);
             s.g->AddRadioButton(2, 2, false);
         },
         [press](Shown& s) {
             const plat::TRect r = s.g->CellRect(2, 2);
             press(s, 2, 2, QPoint((r.Right - r.Left) / 2, (r.Bottom - r.Top) / 2));
         }},
        {"Space on a radio group",
         [editing](Shown& s) {
             editing(s);
             s.g->SetRowHeights(2, 70);
             s.g->AddRadio(2, 2, 0, 0, {"a", "b", "c"});
         },
         [](Shown& s) { sendKey(s.focus(), Qt::Key_Space, " "); }},
        {"a cell button's release",
         [](Shown& s) { s.g->AddButton(2, 2, 40, 18, "go", 0, 0); },
         [press](Shown& s) {
             const plat::TRect r = s.g->CellRect(2, 2);
             press(s, 2, 2, QPoint((r.Right - r.Left) / 2, (r.Bottom - r.Top) / 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s;
        c.setUp(s);
        s.g->FocusCell(2, 2);
        QCoreApplication::processEvents();
        QPointer<TExStringGrid> grid(s.g);
        int asked = 0;
        s.g->OnCanEditCell = [&](QObject*, int, int, bool&) {
            ++asked;
            delete grid.data();
        };
        c.act(s);
        if (grid) s.g->viewport()->repaint();  // a question only the next paint asks
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 1) << "the road asked, and asked nothing of the freed grid";
        EXPECT_TRUE(grid.isNull());
    }
}
