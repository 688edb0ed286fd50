// Row marks (the disjunct row flag, the disabled and the modified mark) and disjunct column flags
// stay on the record or column the user marked while rows or columns are out of sight, on every
// road that hides them, and come back with it.
#include "grid/ExGrid.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Mark {
    const char* name;
    std::function<void(TExStringGrid&)> setUp;
    std::function<void(TExStringGrid&, int)> set;
    std::function<bool(TExStringGrid&, int)> get;
};

const Mark kMarks[] = {
    {"row flag", [](TExStringGrid& g) { g.MouseActions().SetDisjunctRowSelect(true); },
     [](TExStringGrid& g, int r) { g.SetRowSelect(r, true); }, [](TExStringGrid& g, int r) { return g.GetRowSelect(r); }},
    {"disabled", [](TExStringGrid&) {}, [](TExStringGrid& g, int r) { g.SetRowEnabled(r, false); },
     [](TExStringGrid& g, int r) { return !g.GetRowEnabled(r); }},
    {"modified", [](TExStringGrid& g) { g.ShowModified().SetEnabled(true); },
     [](TExStringGrid& g, int r) { g.SetRowModified(r, true); },
     [](TExStringGrid& g, int r) { return g.GetRowModified(r); }},
};

// Keys a .. f in column 1 of rows 1 .. 6; column 2 "keep" on the rows a filter keeps (a, c, e).
void keyed(TExStringGrid& g) {
    g.SetColCount(3);
    g.SetRowCount(7);
    for (int r = 1; r < 7; ++r) {
        g.SetCells(1, r, QString(QChar(u'a' + r - 1)));
        g.SetCells(2, r, r % 2 ? "keep" : "drop");
    }
}

int shownRowOf(TExStringGrid& g, const QString& key) {
    for (int r = 1; r < g.RowCount(); ++r)
        if (g.Cells(1, r) == key) return r;
    return -1;
}

QString marked(TExStringGrid& g, const Mark& m) {
    QString out;
    for (int r = 1; r < g.RowCount(); ++r)
        if (m.get(g, r)) out += g.Cells(1, r);
    return out;
}

struct Road {
    const char* name;
    std::function<void(TExStringGrid&)> hide, show;
};

const Road kRoads[] = {
    {"a row above hidden", [](TExStringGrid& g) { g.HideRow(2); }, [](TExStringGrid& g) { g.UnHideRow(2); }},
    {"rows above hidden as a range", [](TExStringGrid& g) { g.HideRows(1, 3); },
     [](TExStringGrid& g) { g.UnHideRows(1, 3); }},
    {"rows hidden by HideRowsEx", [](TExStringGrid& g) { g.HideRowsEx(2, 4); }, [](TExStringGrid& g) { g.UnHideRowsAll(); }},
    {"rows filtered out",
     [](TExStringGrid& g) {
         TFilterData& f = g.Filter().Add();
         f.Column = 2;
         f.Condition = "keep";
         g.SetFilterActive(true);
     },
     [](TExStringGrid& g) { g.SetFilterActive(false); }},
    {"a shown row list hidden", [](TExStringGrid& g) { g.HideRowList({2, 4}); }, [](TExStringGrid& g) { g.UnHideRowList(); }},
    {"the marked row itself hidden", [](TExStringGrid& g) { g.HideRows(4, 5); }, [](TExStringGrid& g) { g.UnHideRowsAll(); }},
};

}  // namespace

// The mark is put on "e" before the rows go, or while they are away; it is on "e" alone while they
// are away (when "e" is shown) and after they are back.
TEST(RowMarksThroughHiding, AMarkStaysOnItsRecordWhileRowsAreHiddenAndShownAgain) {
    for (const Mark& m : kMarks)
        for (const Road& road : kRoads)
            for (bool markFirst : {true, false}) {
                SCOPED_TRACE(std::string(m.name) + ", " + road.name + (markFirst ? ", marked before" : ", marked while hidden"));
                TExStringGrid g;
                keyed(g);
                m.setUp(g);
                if (markFirst) m.set(g, shownRowOf(g, "e"));
                road.hide(g);
                const int e = shownRowOf(g, "e");
                if (!markFirst) {
                    if (e < 0) continue;  // nothing to mark while "e" is away
                    m.set(g, e);
                }
                ASSERT_GT(g.NumHiddenRows(), 0);
                EXPECT_EQ(marked(g, m), e < 0 ? "" : "e") << "while hidden";
                road.show(g);
                ASSERT_EQ(g.NumHiddenRows(), 0);
                EXPECT_EQ(marked(g, m), "e") << "shown again";
            }
}

// Removing the flagged rows after rows were hidden removes the records the user flagged, and the
// list of flagged rows names them where they stand.
TEST(RowMarksThroughHiding, RemoveSelectedRowsRemovesTheFlaggedRecordsPastHiddenRows) {
    for (bool flagWhileHidden : {false, true}) {
        SCOPED_TRACE(flagWhileHidden ? "e flagged while b is hidden" : "e flagged before");
        TExStringGrid g;
        keyed(g);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.SetRowSelect(shownRowOf(g, "c"), true);
        if (!flagWhileHidden) g.SetRowSelect(shownRowOf(g, "e"), true);
        g.HideRow(2);  // "b"
        if (flagWhileHidden) g.SetRowSelect(shownRowOf(g, "e"), true);
        ASSERT_EQ(g.SelectedRowCount(), 2);
        QStringList listed;
        for (int i = 0; i < g.SelectedRowCount(); ++i) listed << g.Cells(1, g.SelectedRow(i));
        EXPECT_EQ(listed, (QStringList{"c", "e"}));
        g.RemoveSelectedRows();
        g.UnHideRowsAll();
        QStringList left;
        for (int r = 1; r < g.RowCount(); ++r) left << g.Cells(1, r);
        EXPECT_EQ(left, (QStringList{"a", "b", "d", "f"}));
    }
}

// Clearing the row selection while rows are hidden clears theirs too: nothing comes back flagged.
TEST(RowMarksThroughHiding, AClearedSelectionStaysClearedWhenHiddenRowsComeBack) {
    TExStringGrid g;
    keyed(g);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(shownRowOf(g, "b"), true);
    g.SetRowSelect(shownRowOf(g, "e"), true);
    g.HideRow(2);
    g.ClearRowSelect();
    g.UnHideRowsAll();
    EXPECT_EQ(marked(g, kMarks[0]), "");
    EXPECT_EQ(g.SelectedRowCount(), 0);
}

// A flagged column hidden and shown again comes back flagged; the flags of the others stay on their
// columns meanwhile, also when columns are inserted, removed or moved while it is hidden.
TEST(RowMarksThroughHiding, AColumnFlagStaysOnItsColumnThroughHiding) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> whileHidden;
        QString expected;  // headings of the flagged columns once every column is shown
    };
    const Case cases[] = {
        {"nothing else", [](TExStringGrid&) {}, "h2h4"},
        {"a column inserted left of it", [](TExStringGrid& g) { g.InsertCols(1, 1); }, "h2h4"},
        {"a column left of it removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, "h2h4"},
        {"a shown column moved over it", [](TExStringGrid& g) { g.MoveColumn(1, 3); }, "h2h4"},
        {"the selection cleared", [](TExStringGrid& g) { g.ClearColSelect(); }, ""},
        {"the hidden column removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }, "h4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(3);
        for (int col = 1; col < 6; ++col) g.SetCells(col, 0, QStringLiteral("h%1").arg(col));
        g.MouseActions().SetDisjunctColSelect(true);
        g.SetColSelect(2, true);
        g.SetColSelect(4, true);
        g.HideColumn(2);
        const auto flagged = [&] {
            QString out;
            for (int col = 1; col < g.ColCount(); ++col)
                if (g.GetColSelect(col)) out += g.Cells(g.RealColIndex(col), 0);
            return out;
        };
        EXPECT_EQ(flagged(), "h4") << "while hidden, before";
        c.whileHidden(g);
        if (c.expected != "") EXPECT_EQ(flagged(), "h4") << "while hidden, after";
        g.UnHideColumnsAll();
        EXPECT_EQ(flagged(), c.expected);
    }
}

// The list of flagged rows names each flagged row where it stands after rows are inserted above it.
TEST(RowMarksThroughHiding, TheListOfFlaggedRowsFollowsAnInsertAbove) {
    TExStringGrid g;
    keyed(g);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(shownRowOf(g, "e"), true);
    g.SetRowSelect(shownRowOf(g, "b"), true);
    g.InsertRows(3, 2);
    QStringList listed;
    for (int i = 0; i < g.SelectedRowCount(); ++i) listed << g.Cells(1, g.SelectedRow(i));
    EXPECT_EQ(listed, (QStringList{"e", "b"}));
}

// The header box of the row check boxes tells all, some or none of the rows the user sees, and a
// click on it selects them all unless they all are.
TEST(RowMarksThroughHiding, TheHeaderRowBoxTellsAndSetsTheShownRows) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "kept by stored row" : "kept by shown row");
        TExStringGrid g;
        keyed(g);
        g.MouseActions().SetHotmailRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(persistent);
        g.SelectRows(1, 5);  // a .. e, not f
        g.HideRow(5);        // "e" away: a .. d of a, b, c, d, f selected
        const TCellGraphic* header = g.GetCellGraphic(0, 0);
        EXPECT_FALSE(header->CellBoolean) << "f is not selected";
        EXPECT_EQ(header->CellAngle, 1) << "some are";
        ASSERT_TRUE(g.ToggleCellCheck(0, 0, true));
        EXPECT_TRUE(g.IsChecked(0, 0)) << "a click on a grey box selects all";
        g.SelectRows(1, g.RowCount() - 1);
        ASSERT_TRUE(g.GetCellGraphic(0, 0)->CellBoolean);
        ASSERT_TRUE(g.ToggleCellCheck(0, 0, true));
        EXPECT_FALSE(g.IsChecked(0, 0)) << "a click on a checked box clears all";
    }
}
