// The grid drop-down on the real string grid: the lookup methods and the list style, free rows,
// the pop-up's filling, sorting and sizes, choosing a row by keys and mouse, editing in the pop-up,
// and the grid events relayed to the drop-down.
#include <gtest/gtest.h>

#include "tests/support/FocusEventRoads.h"
#include "tests/support/FreeAtEveryCall.h"

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "dropdowns/DovUzerAdevButtons.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "dropdowns/MultiColumnSizing.h"
#include "grid/ExCustomGridDropDown.h"

using plat::TRect;

namespace {

struct GridDrop {
    QWidget window;
    TCustomExGridDropDown* edit;
    int selects = 0;
    explicit GridDrop(std::initializer_list<QStringList> items = {{"Apple", "red"}, {"Banana", "yellow"}},
                      int columns = 2) {
        edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (int c = 0; c < columns; ++c) edit->Columns().Add().Header = QStringLiteral("H%1").arg(c);
        for (const QStringList& t : items) edit->Items().Add().SetText(t);
        // As a window does once it has set what its form stores.
        edit->Loaded();
        edit->OnSelect = [this](QObject*) { ++selects; };
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~GridDrop() { delete edit; }
    TExColGrid& grid() const { return *edit->GetDropDownGrid(); }
    void type(const QString& text, QWidget* to = nullptr) {
        for (QChar c : text) QTest::keyClick(to ? to : edit, c.toLatin1());
        QApplication::processEvents();
    }
    void key(Qt::Key k, QWidget* to = nullptr, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(to ? to : edit, k, m);
        QApplication::processEvents();
    }
    void open() {
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
    }
    bool isOpen() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
    QString selected() const { return edit->TextRules().SelText(); }
    QPoint cellCentre(int col, int row) const {
        const TRect r = grid().CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void click(int col, int row, Qt::MouseButton b = Qt::LeftButton) {
        const QPoint p = cellCentre(col, row);
        const plat::TGridCoord at = grid().MouseCoord(p.x(), p.y());
        EXPECT_EQ(QPoint(at.X, at.Y), QPoint(col, row)) << "the click lands in the cell";
        QTest::mouseClick(grid().viewport(), b, {}, p);
        QApplication::processEvents();
    }
    // Free rows of one column under a header row, no items, narrowed down as the user types.
    void narrowDownFreeRows(const QStringList& rows) {
        edit->SetUseItems(false);
        edit->SetLookupMethod(lmNarrowDown);
        grid().SetColCount(1);
        grid().SetRowCount(1 + int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) grid().SetCells(0, r + 1, rows[r]);
    }
    QStringList column(int col) const {
        QStringList r;
        for (int row = grid().FixedRows(); row < grid().RowCount(); ++row) r << grid().Cells(col, row);
        return r;
    }
};

}  // namespace

TEST(GridDropDown, ListStyleSearchesWithoutTakingText) {
    GridDrop d;
    d.edit->SetStyle(dsDropDownList);
    EXPECT_FALSE(d.edit->EditorEnabled());
    d.type("b");
    EXPECT_EQ(d.edit->Text(), "Banana");
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(d.selected(), "") << "the list style selects nothing";
    EXPECT_EQ(d.edit->LookupEntry(), "b");
    d.type("x");
    EXPECT_EQ(d.edit->LookupEntry(), "") << "neither bx nor x alone: the entry starts again";
    EXPECT_EQ(d.edit->Text(), "Banana");
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    // A character that fails as a continuation searches alone.
    d.type("a");
    EXPECT_EQ(d.edit->Text(), "Apple");
    d.type("b");
    EXPECT_EQ(d.edit->Text(), "Banana") << "ab is nothing, b alone is Banana";
    EXPECT_EQ(d.edit->LookupEntry(), "b");
}

TEST(GridDropDown, EditStyleKeepsTheTypedEntry) {
    GridDrop d;
    d.type("b");
    EXPECT_EQ(d.edit->Text(), "Banana");
    EXPECT_EQ(d.selected(), "anana");
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    d.type("x");
    EXPECT_EQ(d.edit->Text(), "Bx") << "the typed character replaced the selected tail";
    EXPECT_EQ(d.edit->LookupEntry(), "bx") << "a failed search keeps the entry in the edit style";

    // A navigation key starts the entry again.
    d.key(Qt::Key_Up);
    EXPECT_EQ(d.edit->LookupEntry(), "");
}

TEST(GridDropDown, ShortItemsAndNegativeLookupColumn) {
    // An item without an entry in the lookup column has the empty text: the search passes it.
    GridDrop d({{"only one"}, {}, {"x", "Second"}});
    d.edit->SetLookupColumn(1);
    d.edit->EndUpdate();
    QString found;
    int row = -2;
    EXPECT_TRUE(d.edit->FindPrefixMatch("se", found, row));
    EXPECT_EQ(found, "Second");
    EXPECT_EQ(row, 2);
    d.edit->SetItemIndex(0);
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "");
    d.edit->SetItemIndex(3);
    EXPECT_EQ(d.edit->ItemIndex(), 0) << "beyond the items: ignored";
    d.edit->SetItemIndex(-5);
    EXPECT_EQ(d.edit->ItemIndex(), -1) << "any negative value is no item";
    EXPECT_FALSE(d.edit->FindPrefixMatch("", found, row)) << "the empty text matches nothing";

    d.edit->SetLookupColumn(-1);
    EXPECT_FALSE(d.edit->FindPrefixMatch("x", found, row));
    EXPECT_EQ(row, -1);
    d.type("x");
    EXPECT_EQ(d.edit->ItemIndex(), -1) << "no lookup column: typing finds nothing";
    EXPECT_EQ(d.edit->Text(), "x") << "the edit takes the text as typed";
}

TEST(GridDropDown, NarrowDownFiltersTheRows) {
    GridDrop d({{"Banana"}, {"Apple"}, {"Mango"}, {"Cherry"}, {"Orange"}}, 1);
    d.edit->SetLookupMethod(lmNarrowDown);
    d.type("an");
    TExColGrid& g = d.grid();
    EXPECT_EQ(d.column(0), QStringList({"Banana", "Mango", "Orange"}));
    EXPECT_EQ(d.edit->Text(), "Banana") << "the first row that is left";
    EXPECT_EQ(d.selected(), "nana") << "what follows the entry's length";
    EXPECT_TRUE(g.FixedRowAlways());

    d.type("g");
    EXPECT_EQ(d.column(0), QStringList({"Mango", "Orange"}));

    // An entry that is blank after trimming takes every filter away.
    d.key(Qt::Key_Up);
    ASSERT_EQ(d.edit->LookupEntry(), "");
    d.type(" ");
    EXPECT_EQ(d.column(0), QStringList({"Banana", "Apple", "Mango", "Cherry", "Orange"}));

    // The filter stays until the focus enters the edit again.
    EXPECT_TRUE(d.edit->SetText(""));
    d.type("ch");
    EXPECT_EQ(d.column(0), QStringList({"Cherry"}));
    QLineEdit other(&d.window);
    other.show();
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.column(0), QStringList({"Cherry"}));
    d.edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(g.RowCount(), 6) << "focus entry removes the filters";
    EXPECT_EQ(d.edit->LookupEntry(), "");

    // Typed in the pop-up, the narrowing makes the first row that is left current.
    d.edit->SetItemIndex(3);
    d.open();
    ASSERT_TRUE(d.isOpen());
    ASSERT_EQ(g.Row(), 4);
    d.type("an", g.viewport());
    EXPECT_EQ(d.column(0), QStringList({"Banana", "Mango", "Orange"}));
    EXPECT_EQ(g.Row(), 1);
    d.key(Qt::Key_Return, g.viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "Banana");
}

// The entry is trimmed, so the character after a blank comes as a jump of two: the blank still
// belongs to the text looked for.
TEST(GridDropDown, NarrowDownKeepsTheEntriesHoldingATypedBlank) {
    GridDrop d({{"New York"}, {"Newark"}, {"Yorkshire"}, {"new  y"}}, 1);
    d.edit->SetLookupMethod(lmNarrowDown);
    d.type("new");
    ASSERT_EQ(d.column(0), QStringList({"New York", "Newark", "new  y"}));
    d.type(" y");
    EXPECT_EQ(d.column(0), QStringList({"New York"}));
}

TEST(GridDropDown, LookupNoneNeverSearches) {
    GridDrop d({{"Apple"}, {"Banana"}, {"Cherry"}}, 1);
    d.edit->SetLookupMethod(lmNone);
    d.edit->SetStyle(dsDropDownList);
    d.type("b");
    EXPECT_EQ(d.edit->ItemIndex(), -1);
    EXPECT_EQ(d.edit->LookupEntry(), "");
    d.open();
    ASSERT_TRUE(d.isOpen());
    const int row = d.grid().Row();
    d.type("c", d.grid().viewport());
    EXPECT_EQ(d.grid().Row(), row);
    EXPECT_EQ(d.edit->ItemIndex(), -1);
    EXPECT_TRUE(d.isOpen());

    // The edit style still completes from the lookup list.
    GridDrop e({{"Apple"}, {"Banana"}}, 1);
    e.edit->SetLookupMethod(lmNone);
    e.type("b");
    EXPECT_EQ(e.edit->Text(), "banana");
    EXPECT_EQ(e.edit->LookupEntry(), "");
}

TEST(GridDropDown, FreeRows) {
    GridDrop d({}, 1);
    d.edit->SetUseItems(false);
    TExColGrid& g = d.grid();
    g.SetColCount(2);
    g.SetRowCount(4);
    const char* texts[][2] = {{"Kiwi", "green"}, {"Cherry", "red"}, {"Plum", "blue"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) g.SetCells(c, r + 1, texts[r][c]);
    EXPECT_EQ(d.edit->RowCount(), 3);

    d.edit->SetItemIndex(1);
    EXPECT_EQ(d.edit->Text(), "Cherry") << "the lookup cell of grid row 2";
    d.edit->SetItemIndex(3);
    EXPECT_EQ(d.edit->ItemIndex(), 1) << "no such row";
    EXPECT_EQ(d.edit->Text(), "Cherry");
    d.edit->SetItemIndex(-1);
    EXPECT_EQ(d.edit->Text(), "");

    // A search from the closed edit stores the entry, not the grid row.
    d.edit->SetStyle(dsDropDownList);
    d.type("c");
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(d.edit->Text(), "Cherry");
    QString found;
    int row = -1;
    EXPECT_TRUE(d.edit->FindPrefixMatch("PL", found, row));
    EXPECT_EQ(row, 3) << "without items the match is a grid row";

    // The opening makes the row of the edit's text current and the program's cells stay.
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Cells(1, 3), "blue");
    EXPECT_EQ(d.edit->Columns().Count(), 2) << "columns are added up to the grid's";
    d.key(Qt::Key_Down, g.viewport());
    d.key(Qt::Key_Return, g.viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 2);
    EXPECT_EQ(d.edit->Text(), "Plum");
}

TEST(GridDropDown, FreeRowsFollowTheirRowWhenTheFilterGoes) {
    GridDrop d({}, 1);
    const QStringList fruit{"Apple", "Banana", "Cherry", "Mango", "Orange"};
    d.narrowDownFreeRows(fruit);
    TExColGrid& g = d.grid();
    d.type("ng");
    ASSERT_EQ(d.column(0), QStringList({"Mango", "Orange"}));
    EXPECT_EQ(d.edit->Text(), "Mango");
    EXPECT_EQ(d.edit->ItemIndex(), 0) << "the first row left, as shown";
    d.open();
    ASSERT_TRUE(d.isOpen());
    d.key(Qt::Key_Down, g.viewport());
    d.key(Qt::Key_Return, g.viewport());
    ASSERT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->Text(), "Orange");
    EXPECT_EQ(d.column(0), fruit) << "the focus came back to the edit: every row is back";
    EXPECT_EQ(d.edit->ItemIndex(), 4) << "still the row of Orange";
}

namespace {
// Free rows of one column that the program wrote into the grid.
void fillFreeRows(GridDrop& d, const QStringList& rows, int lookupColumn = 0) {
    d.edit->SetUseItems(false);
    d.edit->SetLookupColumn(lookupColumn);
    TExColGrid& g = d.grid();
    g.SetColCount(lookupColumn + 1);
    g.SetRowCount(1 + int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < lookupColumn; ++c) g.SetCells(c, r + 1, QString::number(100 + r));
        g.SetCells(lookupColumn, r + 1, rows[r]);
    }
}
}  // namespace

// Free rows: the opening shows the row the typed text starts (or the first one), but the text stays
// the user's until a row is taken. An opening the program refuses or the user cancels with Esc
// leaves the text and the entry as they were, also after an earlier choice moved the grid's row.
TEST(GridDropDown, FreeRowsARefusedOrCancelledOpeningKeepsTheTypedText) {
    struct Case {
        const char* name;
        int chosenBefore;  // the entry chosen (and shown by an opening) before the user types; -1 none
        const char* typed;
        bool refuse;  // the program refuses the opening; else the user cancels it with Esc
        int rowShown;  // the row the opening makes current
    };
    const Case cases[] = {
        {"the start of a row's text, refused", -1, "Ch", true, 0},
        {"the start of a row's text, cancelled", -1, "Ch", false, 2},
        {"a free text after Plum was chosen, refused", 2, "xyz", true, 0},
        {"a free text after Plum was chosen, cancelled", 2, "xyz", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDrop d({}, 1);
        fillFreeRows(d, {"Kiwi", "Cherry", "Plum"});
        d.edit->SetLookupMethod(lmNone);  // the letters only type
        ASSERT_TRUE(d.edit->SetItemIndex(c.chosenBefore));
        if (c.chosenBefore >= 0) {
            d.open();
            ASSERT_TRUE(d.isOpen());
            d.key(Qt::Key_Return, d.grid().viewport());
            ASSERT_EQ(d.grid().Row(), c.chosenBefore + 1);
        }
        d.edit->SelectAll();
        d.key(Qt::Key_Delete);
        d.type(c.typed);
        ASSERT_EQ(d.edit->Text().toStdString(), c.typed);
        ASSERT_EQ(d.edit->ItemIndex(), -1);

        bool asked = false;
        if (c.refuse)
            d.edit->OnDropDown = [&](QObject*, bool& Accept) {
                asked = true;
                Accept = false;
            };
        d.open();
        if (c.refuse) {
            EXPECT_TRUE(asked);
            EXPECT_FALSE(d.isOpen());
        } else {
            ASSERT_TRUE(d.isOpen());
            EXPECT_EQ(d.grid().Row(), c.rowShown);
            EXPECT_EQ(d.edit->Text().toStdString(), c.typed) << "showing the row chose nothing";
            d.key(Qt::Key_Escape, d.grid().viewport());
            ASSERT_FALSE(d.isOpen());
        }
        EXPECT_EQ(d.edit->Text().toStdString(), c.typed);
        EXPECT_EQ(d.edit->ItemIndex(), -1);
    }
}

// Free rows with an id column the program hid before the texts it looks up: the lookup reads its
// column where it is stored, so Down, a typed letter, an index and a search find the texts.
TEST(GridDropDown, FreeRowsLookUpPastAHiddenColumn) {
    GridDrop d({}, 2);
    d.edit->SetStyle(dsDropDownList);
    fillFreeRows(d, {"Kiwi", "Cherry", "Plum"}, 1);
    d.grid().HideColumn(0);
    ASSERT_EQ(d.grid().ColCount(), 1);
    ASSERT_EQ(d.grid().Cells(1, 2), "Cherry");

    d.key(Qt::Key_Down);
    EXPECT_EQ(d.edit->Text(), "Kiwi");
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    d.type("c");
    EXPECT_EQ(d.edit->Text(), "Cherry");
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    ASSERT_TRUE(d.edit->SetItemIndex(2));
    EXPECT_EQ(d.edit->Text(), "Plum");
    QString found;
    int row = -1;
    EXPECT_TRUE(d.edit->FindPrefixMatch("ki", found, row));
    EXPECT_EQ(found, "Kiwi");
    EXPECT_EQ(row, 1);
}

TEST(GridDropDown, AutoShowOpensOnTheFirstCharacter) {
    GridDrop d({{"Apple"}, {"Banana"}}, 1);
    d.edit->AutoShowDropDown = true;
    ASSERT_FALSE(d.isOpen());
    d.type("b");
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.grid().Row(), 2) << "the found item's row";

    GridDrop off({{"Apple"}}, 1);
    off.type("a");
    EXPECT_FALSE(off.isOpen());
}

TEST(GridDropDown, PopupFillSizesAndHeight) {
    GridDrop none({}, 2);
    none.open();
    ASSERT_TRUE(none.isOpen());
    EXPECT_EQ(none.grid().RowCount(), 1) << "the header row alone";
    EXPECT_EQ(none.grid().FixedRows(), 1);
    EXPECT_EQ(none.grid().Cells(1, 0), "H1");

    GridDrop d({{"A", "1"}, {"B"}, {"C", "3", "extra"}}, 2);
    d.edit->DropDownHeader().SetVisible(false);
    d.edit->DropDownFooter().SetVisible(false);
    d.edit->SetItemIndex(1);
    d.open();
    ASSERT_TRUE(d.isOpen());
    TExColGrid& g = d.grid();
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.Cells(1, 2), "") << "a missing entry is empty";
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(d.edit->ItemOfRow(0), -1) << "the header row";
    EXPECT_EQ(d.edit->ItemOfRow(3), 2);
    EXPECT_EQ(d.edit->RowOfItem(2), 3);
    EXPECT_EQ(d.edit->RowOfItem(7), 1) << "no row shows it: the current ItemIndex";
    EXPECT_EQ(d.edit->DropDownForm()->height(), 185) << "25 + 6 + 7 x 22";
    EXPECT_EQ(g.Navigation().HomeEndKey(), heFirstLastRow);

    // No row height: nothing to snap to, and the opening still works.
    EXPECT_EQ(dropdowns::SnapDropDownHeight(200, 0, 25, 0, 6), 200);
    GridDrop zero({{"A"}}, 1);
    zero.edit->DropDownRowHeight = 0;
    zero.open();
    EXPECT_TRUE(zero.isOpen());
}

TEST(GridDropDown, ChoosingByKeysAndCancel) {
    GridDrop d({{"Apple"}, {"Banana"}, {"Cherry"}}, 1);
    d.edit->SetItemIndex(2);
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(d.grid().Row(), 3);
    d.key(Qt::Key_Return, d.grid().viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 2) << "Enter at once keeps the item the opening showed";
    EXPECT_EQ(d.selects, 1);

    d.open();
    d.key(Qt::Key_Up, d.grid().viewport());
    EXPECT_EQ(d.edit->ItemIndex(), 1) << "the row shows live";
    d.key(Qt::Key_Escape, d.grid().viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 2) << "Esc puts the item back";
    EXPECT_EQ(d.edit->Text(), "Cherry");

    // Characters typed in the pop-up search the items and move the row.
    d.open();
    d.type("a", d.grid().viewport());
    EXPECT_EQ(d.grid().Row(), 1);
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "Apple");
    d.type("z", d.grid().viewport());
    EXPECT_EQ(d.edit->LookupEntry(), "") << "nothing found: the entry starts again";
    EXPECT_TRUE(d.isOpen());
}

// A close that chose no row (a click elsewhere, F4) leaves a free text the user typed: only a row
// reached in this opening by the mouse, a moving key, a search or Enter is taken. (In the edit style
// a letter that finds nothing is typed into the edit.)
TEST(GridDropDown, ACloseThatChoseNothingKeepsTheFreeText) {
    struct Case {
        const char* name;
        std::function<void(GridDrop&)> before;  // before the user types the free text
        std::function<void(GridDrop&)> inPopup;  // in the opening, before the close
        bool clickElsewhere;  // the close: a click elsewhere in the window, else F4
        const char* text;
        int item;
    };
    const auto none = [](GridDrop&) {};
    const auto choose = [](GridDrop& d) {  // an earlier opening that took Banana
        d.open();
        d.key(Qt::Key_Down, d.grid().viewport());
        d.key(Qt::Key_Return, d.grid().viewport());
        ASSERT_EQ(d.edit->Text(), "Banana");
    };
    const auto cancel = [](GridDrop& d) {  // an earlier opening cancelled after a row was reached
        d.open();
        d.key(Qt::Key_Down, d.grid().viewport());
        d.key(Qt::Key_Escape, d.grid().viewport());
    };
    const Case cases[] = {
        {"nothing done", none, none, true, "xyz", -1},
        {"Enter typed in the closed edit", [](GridDrop& d) { d.key(Qt::Key_Return); }, none, true, "xyz", -1},
        {"an earlier opening took a row", choose, none, true, "xyz", -1},
        {"an earlier opening was cancelled", cancel, none, true, "xyz", -1},
        {"a letter that finds nothing, then F4", none, [](GridDrop& d) { d.type("q", d.grid().viewport()); }, false,
         "xyzq", -1},
        {"Shift alone, then F4", none, [](GridDrop& d) { d.key(Qt::Key_Shift, d.grid().viewport()); }, false, "xyz", -1},
        {"Down reaches a row, then a click elsewhere", none,
         [](GridDrop& d) { d.key(Qt::Key_Down, d.grid().viewport()); }, true, "Banana", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDrop d({{"Apple"}, {"Banana"}}, 1);
        c.before(d);
        d.edit->SelectAll();
        d.key(Qt::Key_Delete);
        d.type("xyz");
        ASSERT_EQ(d.edit->Text(), "xyz");
        ASSERT_EQ(d.edit->ItemIndex(), -1);
        d.open();
        ASSERT_TRUE(d.isOpen());
        c.inPopup(d);
        ASSERT_TRUE(d.isOpen());
        if (c.clickElsewhere)
            QTest::mouseClick(&d.window, Qt::LeftButton, {}, QPoint(390, 290));
        else
            d.key(Qt::Key_F4, d.grid().viewport());
        QApplication::processEvents();
        ASSERT_FALSE(d.isOpen());
        EXPECT_EQ(d.edit->Text().toStdString(), c.text);
        EXPECT_EQ(d.edit->ItemIndex(), c.item);
    }
}

// The pop-up's activation is the window system's and comes after the opening: keys typed at once
// still arrive at the window that had the keyboard. They act as typed in the pop-up, and the row
// they reach is the one Enter takes.
TEST(GridDropDown, KeysTypedStraightAfterTheOpeningClick) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        int row, item;
    };
    const Case cases[] = {
        {"a character searches", {Qt::Key_B}, 2, 1},
        {"two characters before the activation", {Qt::Key_C, Qt::Key_H}, 3, 2},
        {"an arrow moves the pop-up's row", {Qt::Key_Down}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDrop d({{"Apple"}, {"Banana"}, {"Cherry"}}, 1);
        d.edit->SetItemIndex(0);
        QWidget* button = d.edit->Button()->Button();
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(d.isOpen());
        ASSERT_EQ(QGuiApplication::focusWindow(), d.window.windowHandle()) << "the pop-up is not active yet";
        // Delivered as the window system does: to the window that has the keyboard now.
        for (Qt::Key k : c.keys) QTest::keyClick(d.window.windowHandle(), k);
        QApplication::processEvents();
        ASSERT_TRUE(d.isOpen());
        EXPECT_EQ(d.grid().Row(), c.row);
        EXPECT_EQ(d.edit->ItemIndex(), c.item);
        d.key(Qt::Key_Return, d.grid().viewport());
        EXPECT_FALSE(d.isOpen());
        EXPECT_EQ(d.edit->ItemIndex(), c.item) << "Enter takes the row the keys reached";
        EXPECT_EQ(d.selects, 1);
    }
}

TEST(GridDropDown, MouseReleasesThatChooseNothing) {
    GridDrop d({{"Apple", "x"}, {"Banana", "y"}, {"Cherry", "z"}});
    d.open();
    ASSERT_TRUE(d.isOpen());
    d.click(0, 2, Qt::RightButton);
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.selects, 0);
    d.grid().AddCheckBox(1, 3, false, false);
    d.click(1, 3);
    EXPECT_TRUE(d.isOpen()) << "a check-box cell chooses nothing";
    EXPECT_EQ(d.selects, 0);
    d.click(0, 2);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.selects, 1);
    EXPECT_EQ(d.edit->ItemIndex(), 1);
}

// The user may move the pop-up's columns: each row still stands for its own item, whichever column
// now holds the texts, whether the row is clicked, reached by keys or found by a search.
TEST(GridDropDown, RowsKeepTheirItemsWhenTheUserMovesAColumn) {
    struct Case {
        const char* name;
        std::function<void(GridDrop&)> choose;
        const char* text;
        int item;
    };
    const Case cases[] = {
        {"a click on Cherry's row", [](GridDrop& d) { d.click(0, 3); }, "Cherry", 2},
        {"Down to Banana's row, Enter",
         [](GridDrop& d) {
             d.key(Qt::Key_Down, d.grid().viewport());
             d.key(Qt::Key_Return, d.grid().viewport());
         },
         "Banana", 1},
        {"c typed in the pop-up, Enter",
         [](GridDrop& d) {
             d.type("c", d.grid().viewport());
             EXPECT_EQ(d.grid().Row(), 3) << "the row of the item found";
             d.key(Qt::Key_Return, d.grid().viewport());
         },
         "Cherry", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDrop d({{"Apple", "red"}, {"Banana", "yellow"}, {"Cherry", "dark red"}});
        d.edit->ColumnMoving = true;
        d.open();
        ASSERT_TRUE(d.isOpen());
        ASSERT_TRUE(d.grid().MoveColumn(0, 1));
        ASSERT_EQ(d.grid().Cells(0, 0), "H1") << "the colour column stands first";
        c.choose(d);
        EXPECT_FALSE(d.isOpen());
        EXPECT_EQ(d.edit->Text().toStdString(), c.text);
        EXPECT_EQ(d.edit->ItemIndex(), c.item);
        // The next opening fills the columns as designed and shows the chosen item's row.
        d.open();
        ASSERT_TRUE(d.isOpen());
        EXPECT_EQ(d.grid().Cells(0, 0), "H0");
        EXPECT_EQ(d.edit->ItemOfRow(d.grid().Row()), c.item);
    }
}

TEST(GridDropDown, SortingKeepsTheChosenItem) {
    GridDrop d({{"B"}, {"A"}, {"C"}}, 1);
    d.edit->Sorting = gsSingleColumn;
    d.edit->SetItemIndex(0);
    d.open();
    ASSERT_TRUE(d.isOpen());
    TExColGrid& g = d.grid();
    EXPECT_TRUE(g.SortSettings().Show());
    EXPECT_EQ(d.column(0), QStringList({"B", "A", "C"}));
    d.click(0, 0);
    EXPECT_TRUE(d.isOpen()) << "a header click sorts and chooses nothing";
    EXPECT_EQ(d.column(0), QStringList({"A", "B", "C"}));
    EXPECT_EQ(g.Row(), 2) << "B stays current";
    d.key(Qt::Key_Return, g.viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "B");

    // With a sort column every opening shows the rows sorted again, with the item current.
    d.edit->Items().Add().SetText({"0"});
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(d.column(0), QStringList({"0", "A", "B", "C"}));
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(d.edit->ItemOfRow(1), 3);
    d.key(Qt::Key_Escape, g.viewport());

    // Without a sorting the glyph goes and the rows come in item order.
    d.edit->Sorting = gsNone;
    d.open();
    EXPECT_FALSE(g.SortSettings().Show());
    EXPECT_EQ(d.column(0), QStringList({"B", "A", "C", "0"}));
}

TEST(GridDropDown, RefillAfterASortPutsEveryItemBackInItsRow) {
    // Enough rows that the sort scatters them widely; some items hold fewer entries than columns.
    GridDrop d({}, 3);
    const auto entries = [](int i) {
        QStringList t{QStringLiteral("K%1").arg((i * 37) % 211, 3, 10, QChar(u'0')), QStringLiteral("v%1").arg(i)};
        if (i % 7 != 0) t << QStringLiteral("w%1").arg(i);
        return t;
    };
    for (int i = 0; i < 211; ++i) d.edit->Items().Add().SetText(entries(i));
    d.edit->Sorting = gsSingleColumn;
    d.grid().SortSettings().SetColumn(0);
    TExColGrid& g = d.grid();
    const auto expectItemOrder = [&](int count) {
        ASSERT_EQ(g.RowCount(), count + 1);
        for (int i = 0; i < count; ++i) {
            const QStringList t = entries(i);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(g.Cells(c, i + 1), c < t.size() ? t[c] : QString()) << "item " << i << ", column " << c;
            ASSERT_EQ(d.edit->ItemOfRow(i + 1), i);
        }
    };
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(g.Cells(0, 1), "K000");
    EXPECT_EQ(g.Cells(1, 2), "v154") << "K001 is item 154";
    EXPECT_EQ(d.edit->ItemOfRow(2), 154);
    d.key(Qt::Key_Escape, g.viewport());

    d.edit->Sorting = gsNone;
    d.open();
    expectItemOrder(211);
    d.key(Qt::Key_Escape, g.viewport());

    // Sorted again, then fewer items than rows.
    d.edit->Sorting = gsSingleColumn;
    d.open();
    d.key(Qt::Key_Escape, g.viewport());
    while (d.edit->Items().Count() > 130) d.edit->Items().Delete(d.edit->Items().Count() - 1);
    d.edit->Sorting = gsNone;
    d.open();
    expectItemOrder(130);
}

TEST(GridDropDown, EditingInThePopup) {
    GridDrop d({{"Apple", "x"}, {"Banana", "y"}});
    d.edit->GridEditable = true;
    d.edit->RowSelect = false;  // a grid selecting whole rows edits no cell
    d.open();
    ASSERT_TRUE(d.isOpen());
    TExColGrid& g = d.grid();
    EXPECT_TRUE(g.Options().contains(plat::goEditing));
    // A click on a row chooses it without closing.
    d.click(1, 2);
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.selects, 1);
    EXPECT_EQ(d.edit->ItemIndex(), 1);

    // Enter after editing another column ends the edit and keeps the pop-up.
    g.SetCol(1);
    d.key(Qt::Key_F2, g.viewport());
    ASSERT_TRUE(g.EditMode());
    QWidget* editor = QApplication::focusWidget();
    d.key(Qt::Key_End, editor);
    d.type("q", editor);
    d.key(Qt::Key_Return, editor);
    EXPECT_FALSE(g.EditMode());
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(g.Cells(1, 2), "yq");
    EXPECT_EQ(d.edit->Text(), "Banana");

    // Enter in the lookup column closes it.
    g.SetCol(0);
    d.key(Qt::Key_F2, g.viewport());
    ASSERT_TRUE(g.EditMode());
    editor = QApplication::focusWidget();
    d.key(Qt::Key_End, editor);
    d.type("s", editor);
    d.key(Qt::Key_Return, editor);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(g.Cells(0, 2), "Bananas");
    EXPECT_EQ(d.edit->Text(), "Banana") << "the edit shows the item, which the cell edit left as it was";
    EXPECT_EQ(d.edit->ItemIndex(), 1);
}

TEST(GridDropDown, WindowGoesWithThePopupOpen) {
    // The window takes the edit, the pop-up and its grid with it (the sanitizers watch the order).
    auto* window = new QWidget;
    window->resize(300, 200);
    auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(window);
    edit->Items().Add().SetText({"Apple"});
    edit->Loaded();
    window->show();
    edit->setFocus();
    QApplication::processEvents();
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    QPointer<QWidget> form = edit->DropDownForm();
    QPointer<QWidget> grid = edit->GetDropDownGrid();
    delete window;
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(grid.isNull());
}

namespace {

// Calls a grid event with value-initialised arguments.
template <class... A>
void fire(const std::function<void(QObject*, A...)>& Event, QObject* Sender) {
    std::tuple<std::decay_t<A>...> args{};
    std::apply([&](auto&... a) { Event(Sender, a...); }, args);
}

}  // namespace

TEST(GridDropDown, EveryGridEventReachesItsRelay) {
    GridDrop d;
    struct Seen {
        QObject* sender = nullptr;
        int calls = 0;
        bool blocked = false;
    };
    std::map<QString, Seen> seen;
    TCustomExGridDropDown* e = d.edit;
#define ASSIGN(Name, GridEvent, Type, Binding, Flags)      \
    e->OnGrid##Name = [&, e](QObject* Sender, auto&&...) { \
        Seen& s = seen[#Name];                             \
        s.sender = Sender;                                 \
        ++s.calls;                                         \
        s.blocked = e->DropDownForm()->BlockActivate;      \
    };
    EX_GRID_DROPDOWN_RELAYS(ASSIGN)
#undef ASSIGN
    bool checkSeen = false;
    e->OnGridCheckBoxClick = [&](QObject* Sender, int32_t, int32_t, bool) { checkSeen = Sender == &d.grid(); };
    d.open();
    ASSERT_TRUE(d.isOpen());
    TExColGrid& g = d.grid();
    ASSERT_FALSE(e->DropDownForm()->BlockActivate);
    int relayed = 0;
#define CHECK(Name, GridEvent, Type, Binding, Flags)                         \
    [&](auto& grid) {                                                        \
        if constexpr (requires { grid.GridEvent; }) {                        \
            const int before = seen[#Name].calls;                            \
            if (grid.GridEvent) fire(grid.GridEvent, &grid);                 \
            const Seen s = seen[#Name];                                      \
            if (Binding == rbNone) {                                         \
                EXPECT_EQ(s.calls, 0) << #Name " is not bound";              \
                return;                                                      \
            }                                                                \
            ++relayed;                                                       \
            EXPECT_EQ(s.calls - before, 1) << #Name;                         \
            EXPECT_EQ(s.sender, &grid) << #Name;                             \
            EXPECT_EQ(s.blocked, (Flags & rfBlockDeactivate) != 0) << #Name; \
        }                                                                    \
    }(g);
    EX_GRID_DROPDOWN_RELAYS(CHECK)
#undef CHECK
    EXPECT_GE(relayed, 40);
    EXPECT_FALSE(e->DropDownForm()->BlockActivate) << "the block ends with the handler";
    g.OnCheckBoxClick(&g, 0, 1, true);
    EXPECT_TRUE(checkSeen);

    // The key forwarding raises the key events with the drop-down as Sender.
    seen.clear();
    d.key(Qt::Key_Down, g.viewport());
    d.type("a", g.viewport());
    EXPECT_EQ(seen["KeyDown"].sender, e);
    EXPECT_EQ(seen["KeyUp"].sender, e);
    EXPECT_EQ(seen["KeyPress"].sender, e);

    // The drawing relays are bound only while their events are assigned.
    d.key(Qt::Key_Escape, g.viewport());
    e->OnGridCustomCellDraw = nullptr;
    d.open();
    EXPECT_FALSE(g.OnCustomCellDraw);
    EXPECT_TRUE(g.OnCustomCellBkgDraw);
}

TEST(GridDropDown, BalloonsRearmOncePerOpening) {
    GridDrop d;
    TBalloonSettings& b = d.grid().Balloon();
    b.SetEnable(true);
    int switches = 0, moves = 0;
    auto grid = b.OnEnableChange;
    b.OnEnableChange = [&](QObject* s) {
        ++switches;
        if (grid) grid(s);
    };
    d.edit->OnGridMouseMove = [&](QObject*, plat::TShiftState, int, int) { ++moves; };
    for (int opening = 1; opening <= 2; ++opening) {
        d.open();
        ASSERT_TRUE(d.isOpen());
        fire(d.grid().OnMouseMove, &d.grid());
        fire(d.grid().OnMouseMove, &d.grid());
        EXPECT_EQ(switches, 2 * opening) << "off and on again at the first move of an opening";
        EXPECT_EQ(moves, 2 * opening);
        EXPECT_TRUE(b.Enable());
        d.key(Qt::Key_Escape, d.grid().viewport());
    }
    b.SetEnable(false);
    switches = 0;
    d.open();
    fire(d.grid().OnMouseMove, &d.grid());
    EXPECT_EQ(switches, 0) << "balloons that are off stay off";
}

TEST(GridDropDown, DialogFromAnAnchorClickLeavesThePopupOpen) {
    GridDrop d;
    bool openDuringDialog = false;
    d.edit->OnGridAnchorClick = [&](QObject*, int32_t, int32_t, const QString&, bool&) {
        QDialog dialog(&d.window);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();
            QApplication::processEvents();
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
            openDuringDialog = d.isOpen();
            dialog.accept();
        });
        dialog.exec();
    };
    d.open();
    ASSERT_TRUE(d.isOpen());
    fire(d.grid().OnAnchorClick, &d.grid());
    EXPECT_TRUE(openDuringDialog);
    EXPECT_TRUE(d.isOpen());
    EXPECT_FALSE(d.edit->DropDownForm()->BlockActivate);
}

TEST(GridDropDown, BesideTheMultiColumnDropDown) {
    // Both pop-up grids, each its own class of the same name, in one program.
    GridDrop d;
    auto* multi = dropdowns::TExCustomDropDown::CreateDropDown<dropdowns::TExMultiColumnDropDown>(&d.window);
    multi->Items().Add().SetText({"One"});
    multi->Items().Add().SetText({"Two"});
    multi->EndUpdate();
    multi->setGeometry(10, 50, 150, 22);
    multi->show();
    multi->setFocus();
    QTest::keyClick(multi, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(multi->DroppedDown());
    EXPECT_EQ(multi->Grid()->RowCount(), 3);
    QTest::keyClick(multi->Grid()->viewport(), Qt::Key_Down);
    QTest::keyClick(multi->Grid()->viewport(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(multi->ItemIndex(), 1);

    d.edit->setFocus();
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(d.grid().Row(), 1);
    d.key(Qt::Key_Down, d.grid().viewport());
    d.key(Qt::Key_Return, d.grid().viewport());
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(multi->ItemIndex(), 1);
    delete multi;
}

TEST(GridDropDown, LooksAndVersion) {
    GridDrop d;
    EXPECT_EQ(d.edit->Version(), "6.0.1.1");
    EXPECT_EQ(d.edit->LineColor, plat::TColor(0xF1EDEB)) << "the office selection style's lines";
    EXPECT_EQ(d.edit->FixedLineColor, plat::TColor(0xD1BBA4));
    d.edit->SetComponentStyle(tsOffice2003Blue);
    EXPECT_EQ(d.edit->HeaderColor, plat::TColor(0xD68759));
    EXPECT_EQ(d.edit->LineColor, plat::TColor(0x962D00));
    const plat::TColor header = d.edit->HeaderColor;
    d.edit->SetComponentStyle(tsOffice2010Blue);
    EXPECT_EQ(d.edit->HeaderColor, header) << "the 2010 looks leave the list as it is";
    d.edit->SetComponentStyle(tsWindowsXP);
    EXPECT_EQ(d.edit->SelectionTextColor, plat::clHighlightText);
    EXPECT_EQ(d.edit->SelectionColor, plat::clHighlight);
}

// A window with grid drop-downs to try by hand, for GRID_DROPDOWN_LOOK_SECONDS: items sorted by a
// header click, a list style that narrows, and free rows; each choice is printed.
TEST(GridDropDown, Look) {
    const int seconds = qEnvironmentVariableIntValue("GRID_DROPDOWN_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set GRID_DROPDOWN_LOOK_SECONDS to try the drop-downs by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Grid drop-downs"));
    window.resize(520, 360);
    const char* fruit[][3] = {{"Banana", "yellow", "12"}, {"Apple", "red", "7"},    {"Cherry", "dark red", "30"},
                              {"Mango", "orange", "3"},   {"Kiwi", "green", "9"},   {"Plum", "blue", "15"},
                              {"Orange", "orange", "11"}, {"Grape", "green", "40"}, {"Lemon", "yellow", "5"}};
    auto make = [&](int y) {
        auto* d = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (const char* h : {"Fruit", "Colour", "Count"}) d->Columns().Add().Header = h;
        d->setGeometry(10, y, 200, 22);
        d->OnSelect = [d](QObject*) { qInfo("select %d %s", d->ItemIndex(), qPrintable(d->Text())); };
        d->OnDropUp = [d](QObject*, bool Cancelled) {
            qInfo("closed%s %d %s", Cancelled ? " (cancel)" : "", d->ItemIndex(), qPrintable(d->Text()));
        };
        return d;
    };
    TCustomExGridDropDown* sorted = make(10);
    for (const auto& f : fruit) sorted->Items().Add().SetText({f[0], f[1], f[2]});
    sorted->Loaded();
    sorted->Sorting = gsSingleColumn;
    sorted->HoverRow = true;
    TCustomExGridDropDown* narrow = make(50);
    for (const auto& f : fruit) narrow->Items().Add().SetText({f[0], f[1], f[2]});
    narrow->Loaded();
    narrow->SetLookupMethod(lmNarrowDown);
    narrow->AutoShowDropDown = true;
    TCustomExGridDropDown* free = make(90);
    free->SetUseItems(false);
    free->SetStyle(dsDropDownList);
    TExColGrid& g = *free->GetDropDownGrid();
    g.SetColCount(3);
    g.SetRowCount(1 + int(std::size(fruit)));
    for (int r = 0; r < int(std::size(fruit)); ++r)
        for (int c = 0; c < 3; ++c) g.SetCells(c, r + 1, fruit[r][c]);
    for (int c = 0; c < 3; ++c) g.SetCells(c, 0, QStringList{"Fruit", "Colour", "Count"}[c]);
    auto* next = new QLineEdit(&window);
    next->setGeometry(10, 130, 200, 22);
    window.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// A sorted pop-up: the letter typed there reaches the row where the sort put its item, and Enter
// takes that item; a header click with nothing chosen sorts and chooses nothing.
TEST(GridDropDown, SortedPopupSearchAndHeaderClickKeepTheItemsApart) {
    GridDrop d({{"Cherry"}, {"Banana"}, {"Apple"}}, 1);
    d.edit->Sorting = gsSingleColumn;
    d.edit->SetStyle(dsDropDownList);
    ASSERT_EQ(d.edit->ItemIndex(), -1);
    d.open();
    ASSERT_TRUE(d.isOpen());
    TExColGrid& g = d.grid();
    d.click(0, 0);
    ASSERT_EQ(d.column(0), QStringList({"Apple", "Banana", "Cherry"}));
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), -1) << "the header click chose nothing";
    EXPECT_EQ(d.edit->Text(), "");
    d.type("c", g.viewport());
    EXPECT_EQ(g.Row(), 3) << "the row that shows Cherry";
    EXPECT_EQ(d.edit->Text(), "Cherry");
    d.key(Qt::Key_Return, g.viewport());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "Cherry");
}

// Free rows narrowed down: the selection event reads the index that the entry keeps afterwards.
TEST(GridDropDown, NarrowedFreeRowReportsOneIndex) {
    GridDrop d({}, 1);
    const QStringList fruit{"Apple", "Banana", "Cherry", "Mango", "Orange"};
    d.narrowDownFreeRows(fruit);
    std::vector<int> seen;
    d.edit->OnSelect = [&](QObject*) { seen.push_back(d.edit->ItemIndex()); };
    d.type("ng");
    d.open();
    ASSERT_TRUE(d.isOpen());
    d.click(0, 2);
    ASSERT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->Text(), "Orange");
    EXPECT_EQ(seen, std::vector<int>({4}));
    EXPECT_EQ(d.edit->ItemIndex(), 4);
    d.edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.edit->ItemIndex(), 4);
}

// A key-up handler (a key typed in the open pop-up's grid that the grid does not take) that frees
// the edit: the key goes no further, to the grid's relay least of all.
TEST(GridDropDown, KeyUpHandlerFreesTheEdit) {
    GridDrop d;
    QPointer<TCustomExGridDropDown> edit(d.edit);
    int relayed = 0, ups = 0;
    d.open();
    ASSERT_TRUE(d.isOpen());
    d.edit->OnGridKeyUp = [&](QObject*, uint16_t&, plat::TShiftState) { ++relayed; };
    // The opening key's own key-up may come late: only the A frees the edit.
    d.edit->OnKeyUp = [&](QObject*, uint16_t& Key, plat::TShiftState) {
        if (Key != 'A') return;
        ++ups;
        delete edit.data();
    };
    d.type("a", d.grid().viewport());
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(relayed, 0);
    d.edit = nullptr;
}

namespace {

// A grid drop-down of many rows whose chosen item lies far down the list, so that its opening
// scrolls the pop-up grid. The program's scroll handler of the pop-up grid frees the drop-down
// (or its pop-up grid) on its call number `at`.
struct OpenCase {
    const char* name;
    bool sorted;    // the pop-up sorts its rows at the opening
    bool freeGrid;  // the handler frees the pop-up grid, not the drop-down
    int height;     // the pop-up's height; 0: its own
};

int openFreeingAt(const OpenCase& c, int at) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Name");
    edit->Columns().Add().Header = QStringLiteral("Number");
    for (int i = 0; i < 80; ++i)
        edit->Items().Add().SetText(
            {QStringLiteral("item %1").arg(99 - i, 2, 10, QLatin1Char('0')), QString::number(i)});
    if (c.sorted) edit->Sorting = gsSingleColumn;
    if (c.height > 0) edit->SetDropDownHeight(c.height);
    edit->Loaded();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // A first opening makes the pop-up grid; the program then picks its sort column.
    edit->ShowDropDown();
    edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
    if (!grid) {
        ADD_FAILURE() << "no pop-up grid after an opening";
        return 0;
    }
    if (c.sorted) grid->SortSettings().SetColumn(0);
    (void)edit->SetItemIndex(70);
    int calls = 0;
    edit->OnGridTopLeftChanged = [&](QObject*) {
        if (++calls != at) return;
        if (c.freeGrid)
            delete grid.data();
        else
            delete edit.data();
    };
    edit->ShowDropDown();
    QApplication::processEvents();
    if (edit) {
        edit->OnGridTopLeftChanged = nullptr;
        delete edit.data();
    }
    return calls;
}

}  // namespace

// Opening the grid drop-down on an item far down its list scrolls the pop-up grid more than once
// (its row made current, the sort that follows, its columns sized to the pop-up and its top row
// brought to the current one). Whatever call of the program's scroll handler frees the drop-down
// or its pop-up grid, the opening stops there. It does not on a sorting drop-down: after the sort
// the chosen item's row is made current with the public row write, whose scroll handler may free
// the drop-down, and the opening goes on writing the drop-down's own fields
// (TCustomExGridDropDown::BeforeDropDown, the chosen row after QSort).
TEST(GridDropDown, OpeningStopsWhereItsScrollHandlerFreedTheDropDownOrItsGrid) {
    const OpenCase cases[] = {
        {"unsorted, a low pop-up, frees the drop-down", false, false, 90},
        {"unsorted, a low pop-up, frees the pop-up grid", false, true, 90},
        {"unsorted, a tall pop-up, frees the drop-down", false, false, 400},
        {"unsorted, frees the drop-down", false, false, 0},
        {"unsorted, frees the pop-up grid", false, true, 0},
        {"sorted, frees the drop-down", true, false, 0},
        {"sorted, frees the pop-up grid", true, true, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::expectEveryCallEndsTheRoad([&](int at) { return openFreeingAt(c, at); });
    }
}

namespace {

// The roads that write the open pop-up's grid and may scroll it: a character typed into the pop-up
// that finds an item far down, End typed there, and the pop-up sized by hand (taller, so the rows
// near the end leave room below them and the grid scrolls back).
enum class OpenRoad { TypedSearch, EndKey, SizedByHand };

struct OpenRoadCase {
    const char* name;
    OpenRoad road;
    bool freeGrid;  // the handler frees the pop-up grid, not the drop-down
};

// The scroll handler frees the drop-down (or its pop-up grid) on its call number `at` (0: never);
// answers how often it was called.
int openRoadFreeingAt(const OpenRoadCase& c, int at) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Code");
    edit->Columns().Add().Header = QStringLiteral("Name");
    for (int i = 0; i < 80; ++i)
        edit->Items().Add().SetText({QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("name %1").arg(i)});
    edit->SetDropDownHeight(160);
    edit->Loaded();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    if (c.road == OpenRoad::SizedByHand) (void)edit->SetItemIndex(79);
    edit->ShowDropDown();
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
    QPointer<QWidget> form = edit->DropDownForm();
    if (!grid || !form || !edit->DroppedDown()) {
        ADD_FAILURE() << "the pop-up did not open";
        return 0;
    }
    int calls = 0;
    edit->OnGridTopLeftChanged = [&](QObject*) {
        if (++calls != at) return;
        if (c.freeGrid)
            delete grid.data();
        else
            delete edit.data();
    };
    // The press may free the grid, its viewport with it: a release follows only to one still there.
    const auto typeIntoGrid = [&](Qt::Key Key, char Char) {
        QPointer<QWidget> to = grid->viewport();
        QTest::sendKeyEvent(QTest::Press, to, Key, Char, Qt::NoModifier);
        if (to) QTest::sendKeyEvent(QTest::Release, to, Key, Char, Qt::NoModifier);
    };
    switch (c.road) {
        case OpenRoad::TypedSearch:
            typeIntoGrid(Qt::Key_7, '7');
            break;
        case OpenRoad::EndKey:
            typeIntoGrid(Qt::Key_End, 0);
            break;
        case OpenRoad::SizedByHand: {
            // As the pop-up's grip does: the size, then the sizing notice.
            auto* f = edit->DropDownForm();
            f->resize(f->width() + 40, f->height() + 200);
            if (edit && f->OnSizing) f->OnSizing(f);
            break;
        }
    }
    QApplication::processEvents();
    if (edit) {
        edit->OnGridTopLeftChanged = nullptr;
        // A drop-down that lost only its grid still closes.
        if (c.freeGrid && calls >= at && at > 0) {
            edit->HideDropDown(true);
            QApplication::processEvents();
            EXPECT_FALSE(edit->DroppedDown()) << "the drop-down whose grid went stays open";
        }
        delete edit.data();
    }
    return calls;
}

}  // namespace

// Whatever call of the program's scroll handler frees the drop-down or its pop-up grid while the
// pop-up is open, the step that scrolled it (a typed search, a key, the sizing by hand) stops there.
TEST(GridDropDown, OpenPopupStepsStopWhereItsScrollHandlerFreedTheDropDownOrItsGrid) {
    const OpenRoadCase cases[] = {
        {"a typed search, frees the drop-down", OpenRoad::TypedSearch, false},
        {"a typed search, frees the pop-up grid", OpenRoad::TypedSearch, true},
        {"End, frees the drop-down", OpenRoad::EndKey, false},
        {"End, frees the pop-up grid", OpenRoad::EndKey, true},
        {"sized by hand, frees the drop-down", OpenRoad::SizedByHand, false},
        {"sized by hand, frees the pop-up grid", OpenRoad::SizedByHand, true},
    };
    for (const OpenRoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::expectEveryCallEndsTheRoad([&](int at) { return openRoadFreeingAt(c, at); });
    }
}

// Qt goes on with the edit after its focus and hide events: the enter and exit steps, and the rows
// the narrowing's filters hid coming back as the focus enters (their scroll and the grid's notices
// may reach the program), wait until it is done, so nothing calls out inside those events, on any
// road the focus takes; the steps still run, once each, and the rows are back.
TEST(GridDropDown, TheFocusAndHideEventsCallNothingOut) {
    testing_support::expectFocusEventsCallNothingOut(
        [](QWidget* parent) {
            auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(parent);
            edit->Columns().Add().Header = QStringLiteral("Fruit");
            for (const char* t : {"Apple", "Banana", "Cherry", "Mango"})
                edit->Items().Add().SetText({QString::fromLatin1(t)});
            edit->SetLookupMethod(lmNarrowDown);
            edit->Loaded();
            return edit;
        },
        [](plat::TControl& c) {
            auto& edit = static_cast<TCustomExGridDropDown&>(c);
            edit.setFocus();
            QTest::keyClick(&edit, Qt::Key_A);
            QTest::keyClick(&edit, Qt::Key_N);
            EXPECT_EQ(edit.GetDropDownGrid()->RowCount(), 3) << "the typing narrowed nothing";
        },
        [](plat::TControl& c) {
            auto& edit = static_cast<TCustomExGridDropDown&>(c);
            EXPECT_EQ(edit.GetDropDownGrid()->RowCount(), 5) << "the rows did not come back";
            EXPECT_EQ(edit.LookupEntry(), QString());
        });
}

// The edit narrowed by typing, then the pop-up opened (Alt+Down, or the automatic opening on the
// typed character): the items fill every row of the pop-up again, and neither choosing nor cancelling
// brings the rows the narrowing hid back beside them a second time.
TEST(GridDropDown, OpeningANarrowedEditListsEveryItemOnce) {
    const QStringList fruit{"Banana", "Apple", "Mango", "Cherry", "Orange"};
    for (const bool autoShow : {false, true})
        for (const Qt::Key close : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(testing::Message() << (autoShow ? "opened by the typing" : "opened by Alt+Down")
                                            << (close == Qt::Key_Return ? ", chosen" : ", cancelled"));
            GridDrop d({{"Banana"}, {"Apple"}, {"Mango"}, {"Cherry"}, {"Orange"}}, 1);
            d.edit->SetLookupMethod(lmNarrowDown);
            d.edit->AutoShowDropDown = autoShow;
            d.type("an");
            if (!autoShow) {
                ASSERT_EQ(d.column(0), QStringList({"Banana", "Mango", "Orange"}));
                d.open();
            }
            ASSERT_TRUE(d.isOpen());
            d.key(close, d.grid().viewport());
            ASSERT_FALSE(d.isOpen());
            EXPECT_EQ(d.column(0), fruit);
            // Narrowed and opened once more: still every item once.
            d.edit->setFocus();
            QApplication::processEvents();
            d.type("an");
            if (!autoShow) d.open();
            d.key(Qt::Key_Escape, d.grid().viewport());
            EXPECT_EQ(d.column(0), fruit);
        }
}
