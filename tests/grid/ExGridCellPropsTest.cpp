// What the grid asks about a cell: defaults, the cell's own properties, then the event's word.
#include "grid/ExGrid.h"

#include "controls/ExUtil.h"
#include "platform/DateTimePicker.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>
#include <set>
#include <algorithm>
#include <random>
#include <functional>
#include <QPointer>

namespace {

// Whether the column offers filter values; the grid survives the question.
bool filterValues(TExStringGrid& g, int column) {
    // GetColumnFilter gives two answers: its return value tells whether the grid still exists, and
    // the reference parameter whether there is something to offer. The values themselves stay in
    // the grid, so callers read FilterList() after this call.
    bool any = false;
    EXPECT_TRUE(g.GetColumnFilter(column, any)) << "the grid survives the question";
    return any;
}

// A grid with one fixed row and column, current cell (3, 5).
struct QueryGrid {
    TExStringGrid g;
    // The counts come before the focus so that (3, 5), column first, lies inside the 6 by 8 grid
    // and outside its fixed row and column.
    QueryGrid() {
        g.SetColCount(6);
        g.SetRowCount(8);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.FocusCell(3, 5);
    }
};

}  // namespace

// With the current cell at (3, 5), its headers are (0, 5) in the fixed column and (3, 0) in the
// fixed row. They get the active colour and a bold font; the corner, the neighbouring headers and
// the current cell itself do not.
TEST(ExGridCellQueries, ActiveCellShowMarksTheHeadersOfTheCurrentCellOnly) {
    QueryGrid q;
    q.g.SetActiveCellShow(true);
    q.g.SetActiveCellColor(0x00FF00);
    struct Case {
        int col, row;
        bool marked;
    } cases[] = {{0, 5, true}, {3, 0, true}, {0, 0, false}, {0, 4, false}, {2, 0, false}, {3, 5, false}};
    for (const Case& c : cases) {
        plat::TBrush brush;
        // A starting colour unlike the active one, so that a match with 0x00FF00 can come only
        // from the marking.
        brush.SetColor(0x123456);
        plat::TFont font;
        q.g.GetCellColor(c.col, c.row, {}, brush, font);
        EXPECT_EQ(brush.Color() == 0x00FF00, c.marked) << c.col << "," << c.row;
        EXPECT_EQ(font.Style().contains(plat::fsBold), c.marked) << c.col << "," << c.row;
    }
}

// Both rows get the same brush and font properties, and they differ in what the cell holds. The
// text cell takes the red brush; the bitmap cell leaves the caller's brush as it came, while its
// font still follows the properties.
TEST(ExGridCellQueries, CellPropertiesColourTheBrushOnlyForKindsWithoutTheirOwnBackground) {
    TExStringGrid g;
    plat::TBitmap bmp(4, 4);
    for (int r : {1, 2}) {
        TCellProperties* p = g.GetCellProperties(1, r);
        p->SetBrushColor(plat::clRed);
        p->SetFontColor(plat::clBlue);
        p->SetFontSize(14);
    }
    g.SetCells(1, 1, "text");
    g.AddBitmap(1, 2, &bmp, false, haLeft, vaTop);
    struct Case {
        int row;
        TColor brush;
    } cases[] = {{1, plat::clRed}, {2, plat::clWhite}};
    for (const Case& c : cases) {
        plat::TBrush brush;
        // White is the value the bitmap row must hand back untouched, so it has to differ from the
        // red of the properties.
        brush.SetColor(plat::clWhite);
        plat::TFont font;
        g.GetCellColor(1, c.row, {}, brush, font);
        EXPECT_EQ(brush.Color(), c.brush) << c.row;
        EXPECT_EQ(font.Color(), plat::clBlue) << "the font applies to every kind, row " << c.row;
        EXPECT_EQ(font.Size(), 14) << c.row;
    }
}

// GetCellColor takes the column first but its event is told the row first. The cell (2, 3) has
// different numbers for the two, so a swap would show as gotRow 2 and gotCol 3.
TEST(ExGridCellQueries, ColorEventComesLastWithTheRowFirst) {
    TExStringGrid g;
    g.GetCellProperties(2, 3)->SetBrushColor(plat::clRed);
    int gotRow = -1, gotCol = -1;
    g.OnGetCellColor = [&](QObject*, int ARow, int ACol, TGridDrawState, QBrush& B, QFont&) {
        gotRow = ARow;
        gotCol = ACol;
        EXPECT_EQ(plat::FromQColor(B.color()), plat::clRed) << "the event sees the cell's colour";
        // The handler is given a QBrush while the caller holds a TBrush, so a change made here has
        // to be carried back into the caller's brush.
        B.setColor(Qt::yellow);
    };
    plat::TBrush brush;
    plat::TFont font;
    g.GetCellColor(2, 3, {}, brush, font);
    EXPECT_EQ(gotRow, 3);
    EXPECT_EQ(gotCol, 2);
    EXPECT_EQ(brush.Color(), plat::FromQColor(Qt::yellow));
}

// An empty handler still sends the colour through the QBrush of its signature. A brush the handler
// did not change must come back with its own TColor: clNone and clBtnFace are not plain RGB values
// and would be lost if the result were read back from the QBrush regardless.
TEST(ExGridCellQueries, ColorEventThatLeavesTheBrushKeepsNoneAndSystemColours) {
    TExStringGrid g;
    g.OnGetCellColor = [](QObject*, int, int, TGridDrawState, QBrush&, QFont&) {};
    for (TColor c : {plat::clNone, plat::clBtnFace, TColor(0x123456)}) {
        plat::TBrush brush;
        brush.SetColor(c);
        plat::TFont font;
        g.GetCellColor(2, 3, {}, brush, font);
        EXPECT_EQ(brush.Color(), c) << std::hex << c;
    }
}

TEST(ExGridCellQueries, FixedCellRulesAndTheEventThatCanOnlyAddFixedCells) {
    QueryGrid q;
    std::vector<std::pair<int, int>> asked;
    q.g.OnIsFixedCell = [&](QObject*, int ARow, int ACol, bool& IsFixed) {
        asked.emplace_back(ARow, ACol);
        // The handler says false for columns other than 4. Were it asked about the header cell (2,
        // 0), that false would contradict the grid's own rule, so the log below also proves it was
        // not asked there.
        IsFixed = ACol == 4 ? true : false;
    };
    bool f = false;
    q.g.IsFixedCell(2, 0, f);
    EXPECT_TRUE(f) << "the event cannot make a fixed-row cell normal";
    f = false;
    q.g.IsFixedCell(4, 2, f);
    EXPECT_TRUE(f) << "but can make a normal cell fixed";
    f = false;
    q.g.IsFixedCell(2, 2, f);
    EXPECT_FALSE(f);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 4}, {2, 2}})) << "asked only for normal cells, row first";

    // The row rule takes in the row at the fixed minimum, the column rule does not.
    TExStringGrid rows;
    // Count and fixed count are both 1 in each of these grids. Rows 0 and 1 then answer fixed and
    // row 2 does not, whereas for columns only column 0 does and column 1 is already normal.
    rows.SetFixedRowAlways(true);
    rows.SetRowCount(1);
    rows.SetFixedRows(1);
    TExStringGrid cols;
    cols.SetFixedColAlways(true);
    cols.SetColCount(1);
    cols.SetFixedCols(1);
    struct Case {
        TExStringGrid* grid;
        int col, row;
        bool fixed;
    } cases[] = {{&rows, 2, 0, true}, {&rows, 2, 1, true}, {&rows, 2, 2, false},
                 {&cols, 0, 3, true}, {&cols, 1, 3, false}};
    for (const Case& c : cases) {
        bool fx = false;
        c.grid->IsFixedCell(c.col, c.row, fx);
        EXPECT_EQ(fx, c.fixed) << (c.grid == &rows ? "rows " : "cols ") << c.col << "," << c.row;
    }
}

TEST(ExGridCellQueries, WideHintReplacesTheHintByItsEncodedFormWhenNotEmpty) {
    TExStringGrid g;
    // Both handlers write to one log, and both are told row first: GetCellHint(1, 4) must leave
    // (4, 1) twice, which also shows that the plain event is still asked when a wide hint exists.
    std::vector<std::pair<int, int>> args;
    g.OnGridHint = [&](QObject*, int ARow, int ACol, QString& H) {
        args.emplace_back(ARow, ACol);
        H = "plain";
    };
    QString wide = "abc";
    g.OnGridWideHint = [&](QObject*, int ARow, int ACol, QString& H) {
        args.emplace_back(ARow, ACol);
        H = wide;
    };
    QString hint, wideHint;
    g.GetCellHint(1, 4, hint, wideHint);
    EXPECT_EQ(hint, EncodeWideText("abc"));
    EXPECT_EQ(DecodeWideText(hint), "abc");
    EXPECT_EQ(args, (std::vector<std::pair<int, int>>{{4, 1}, {4, 1}}));
    // The wide handler holds this string by reference, so clearing it makes the next call yield an
    // empty wide hint. The two results are cleared as well, so that nothing left from the first
    // call can satisfy the check.
    wide.clear();
    hint.clear();
    wideHint.clear();
    g.GetCellHint(1, 4, hint, wideHint);
    EXPECT_EQ(hint, "plain");
}

TEST(ExGridCellQueries, EditorQueries) {
    TExStringGrid g;
    g.SetDefaultEditor(edNone);
    EXPECT_FALSE(g.IsNoEditorCell(1, 1)) << "without the event the default editor does not count";

    // The combo query is made with the drop-down set to be always visible, as the spin query
    // further down is made with its buttons always visible; the editor type alone is not what
    // these checks set up.
    g.ControlLook().SetDropDownAlwaysVisible(true);
    g.SetDefaultEditor(edComboList);
    EXPECT_TRUE(g.HasComboBox(1, 1)) << "from the default editor";
    std::vector<std::pair<int, int>> asked;
    // This event is told the column first, unlike OnIsFixedCell and OnCanEditCell, so the log
    // holds (2, 3) in the order of the call. Its false overrides the default editor, which is
    // still edComboList.
    g.OnHasComboBox = [&](QObject*, int ACol, int ARow, bool& Has) {
        asked.emplace_back(ACol, ARow);
        Has = false;
    };
    EXPECT_FALSE(g.HasComboBox(2, 3)) << "the event alone decides";
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 3}}));

    g.OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
        // The handler starts from edNormal although the default editor is edComboList by now, so a
        // handler that leaves E alone means a normal editor and not the grid's default.
        EXPECT_EQ(E, edNormal);
        if (ACol == 2) E = edNone;
    };
    EXPECT_TRUE(g.IsNoEditorCell(2, 1));
    EXPECT_FALSE(g.IsNoEditorCell(1, 1));

    g.ControlLook().SetSpinButtonsAlwaysVisible(true);
    g.SetDefaultEditor(edFloatSpinEdit);
    // With the type handler gone the default editor decides again, which makes (1, 1) a spin cell.
    g.OnGetEditorType = nullptr;
    EXPECT_TRUE(g.HasSpinEdit(1, 1));
    EXPECT_FALSE(g.HasSpinEdit(0, 1)) << "never on a fixed cell";
}

// Without properties the incoming value is kept, even false with goEditing on. With properties,
// read-only gives false; otherwise the answer is true when goEditing, EditDisable or
// RangeSelectAndEdit is on, and false when none is, even if the caller started from true.
TEST(ExGridCellQueries, CanEditCellWithAndWithoutCellProperties) {
    struct Case {
        const char* name;
        bool props, readOnly, goEditing, editDisable, rangeSelectAndEdit, start, expected;
    } cases[] = {
        {"no properties keep true", false, false, false, false, false, true, true},
        {"no properties keep false", false, false, true, false, false, false, false},
        {"read-only properties", true, true, true, false, false, true, false},
        {"properties with goEditing", true, false, true, false, false, true, true},
        {"properties without goEditing", true, false, false, false, false, true, false},
        {"properties, editor enabled them", true, false, false, true, false, true, true},
        {"properties, range select and edit", true, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        auto o = g.Options();
        // The option is set or removed explicitly for each case, so the outcome does not depend on
        // the options a new grid starts with.
        if (c.goEditing)
            o.include(plat::goEditing);
        else
            o.exclude(plat::goEditing);
        g.SetOptions(o);
        // SetReadOnly is called even with false, because the call is what gives the cell its
        // properties. The cases without properties must skip it, and GetReadOnly still answers
        // false for them.
        if (c.props) g.SetReadOnly(2, 2, c.readOnly);
        g.SetEditDisable(c.editDisable);
        g.MouseActions().SetRangeSelectAndEdit(c.rangeSelectAndEdit);
        bool can = c.start;
        g.CanEditCell(2, 2, can);
        EXPECT_EQ(can, c.expected) << c.name;
        EXPECT_EQ(g.GetReadOnly(2, 2), c.readOnly) << c.name;
    }
}

// The merge covers columns 1 to 2 and rows 1 to 2, so a question about (2, 2) reaches the handler
// as the base cell (1, 1).
TEST(ExGridCellQueries, CanEditCellAsksTheEventForTheBaseCellAndAnswersTrueBeyondTheColumns) {
    TExStringGrid g;
    g.MergeCells(1, 1, 2, 2);
    std::vector<std::pair<int, int>> asked;
    g.OnCanEditCell = [&](QObject*, int ARow, int ACol, bool& Can) {
        asked.emplace_back(ARow, ACol);
        Can = false;
    };
    bool can = true;
    g.CanEditCell(2, 2, can);
    EXPECT_FALSE(can);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 1}}));
    // Starting from false shows that the answer is really written: the handler would say false
    // too, so a true here can come only from the rule for columns beyond the grid.
    can = false;
    g.CanEditCell(g.ColCount() + 3, 1, can);
    EXPECT_TRUE(can);
    EXPECT_EQ(asked.size(), 1u) << "no event beyond all columns";
}

TEST(ExGridCellQueries, ColumnFilterListsTrimmedSortedUniqueValues) {
    TExStringGrid g;
    g.SetRowCount(6);
    g.SetFilterDropDownAuto(true);
    // Row 1 to 5 in turn: \"b\" is listed once for its two rows, \" a \" is trimmed to \"a\", and
    // \"c d\" becomes a name with a quoted value because it contains a space. Row 5 is hidden
    // below and still offers \"e\".
    const char* texts[] = {"b", " a ", "b", "c d", "e"};
    for (int r = 1; r <= 5; ++r) g.SetCells(1, r, texts[r - 1]);
    g.HideRow(5);
    EXPECT_TRUE(filterValues(g, 1));
    EXPECT_EQ(g.FilterList(), (QStringList{"(All)", "a", "b", "c d=\"c d\"", "e"})) << "hidden rows offer theirs";

    // Incremental filtering leaves out the hidden row, so \"e\" goes, and the empty clear text
    // takes the \"(All)\" entry away. The list is built anew by the call, which therefore has to
    // precede the look at FilterList().
    g.SetFilterIncremental(true);
    g.SetFilterDropDownClear("");
    filterValues(g, 1);
    EXPECT_EQ(g.FilterList(), (QStringList{"a", "b", "c d=\"c d\""}));

    EXPECT_FALSE(filterValues(g, 0)) << "fixed columns only with fdAll";
    g.OnGetColumnFilter = [](QObject*, int Column, QStringList& F) { F << QString("col %1").arg(Column); };
    // With the automatic values off, the list holds just what the handler adds.
    g.SetFilterDropDownAuto(false);
    EXPECT_TRUE(filterValues(g, 3));
    EXPECT_EQ(g.FilterList(), QStringList{"col 3"});
}

TEST(ExGridCellQueries, ColumnFilterOutsideTheColumnsAsksOnlyTheEvent) {
    TExStringGrid g;
    g.SetFilterDropDownAuto(true);
    // Automatic values and fdAll are both on, so neither setting is the reason for an empty list:
    // the column being outside the grid has to be. The numbers tried are one before the first
    // column, the first one past the end and one far beyond it.
    g.SetFilterDropDownColumns(fdAll);
    std::vector<int> asked;
    g.OnGetColumnFilter = [&](QObject*, int Column, QStringList& F) {
        asked.push_back(Column);
        EXPECT_TRUE(F.isEmpty()) << "no values gathered for column " << Column;
    };
    for (int column : {-1, g.TotalColCount(), 600}) {
        // Starting from true means that a call that throws also fails the second check, because
        // the assignment is then never made.
        bool any = true;
        EXPECT_NO_THROW(any = filterValues(g, column)) << column;
        EXPECT_FALSE(any) << column;
    }
    EXPECT_EQ(asked, (std::vector<int>{-1, g.TotalColCount(), 600}));
}

// The values offered against a plain model: each shown row's text trimmed, each hidden row's as
// stored, one entry for texts equal but for case (the first met), sorted without regard to case.
TEST(ExGridCellQueries, ColumnFilterAgainstAPlainModel) {
    // The words are chosen to collide: \"pump\" and \"Pump\" differ in case alone, \" valve\" and
    // \"valve \" become equal when trimmed, and \"\" and \" \" both trim to nothing. As texts,
    // \"10\" sorts before \"9\".
    const QString words[] = {"pump", "Pump", " valve", "valve ", "a b", "A B", "", " ", "z", "Ä", "ä", "10", "9"};
    // A fixed seed gives the same rounds on each run, so a failure reported with its round number
    // can be repeated.
    std::mt19937 rng(1331);
    for (int round = 0; round < 40; ++round) {
        TExStringGrid g;
        // Between 2 and 41 rows, so there is at least one data row below row 0.
        const int rows = 2 + int(rng() % 40);
        g.SetRowCount(rows);
        g.SetFilterDropDownAuto(true);
        g.SetFilterIncremental(rng() % 2 == 0);
        for (int r = 1; r < rows; ++r) g.SetCells(2, r, words[rng() % std::size(words)]);
        std::vector<int> hidden;
        for (int r = 1; r < rows; ++r)
            if (rng() % 4 == 0) hidden.push_back(r);
        // Hiding goes from the highest number down, so that it cannot shift a row still to be
        // hidden: with 2 and 4 noted, 4 goes first and 2 keeps its place.
        for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) g.HideRow(*it);

        QStringList offered;  // in the order the rows give them
        // A text with a space becomes name=\"text\", after trimming. A shown \" valve\" is
        // therefore offered as plain \"valve\", while a hidden one keeps its leading space and
        // makes a separate entry in the quoted form.
        const auto offer = [&](const QString& t) {
            offered << (t.contains(u' ') ? t + "=\"" + t + "\"" : t);
        };
        // Hiding every data row leaves no row fixed.
        for (int r = g.FixedRows(); r < g.RowCount(); ++r) offer(g.Cells(2, r).trimmed());
        // Hidden rows come after the shown ones, which matters because the spelling met first is
        // the one kept. They are read by the numbers they had before hiding, through GetCellsEx,
        // while Cells above counts the rows still shown.
        if (!g.FilterIncremental())
            for (int r : hidden) offer(g.GetCellsEx(2, r));
        QStringList model;
        for (const QString& t : offered) {
            const bool seen = std::any_of(model.begin(), model.end(), [&](const QString& m) {
                return QString::compare(m, t, Qt::CaseInsensitive) == 0;
            });
            if (!seen) model << t;
        }
        // Sorting ignores case just as the duplicate check does, so no two remaining entries
        // compare equal and the order is fully determined.
        std::stable_sort(model.begin(), model.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        // Added after the sort, so that it stays on top whatever the texts are.
        model.prepend("(All)");
        EXPECT_TRUE(filterValues(g, 2));
        EXPECT_EQ(g.FilterList(), model) << "round " << round;
    }
}

TEST(ExGridCellQueries, CellFontIsACopyPerCall) {
    TExStringGrid g;
    TCellProperties* p = g.GetCellProperties(1, 1);
    p->SetFontName("Courier");
    p->SetFontSize(20);
    p->SetFontColor(plat::clRed);
    const plat::TFont a = g.GetCellFont(1, 1);
    // This cell has no properties, so its font must be the grid's own. Were both calls to hand out
    // one shared font, this one would overwrite the Courier font held in a.
    const plat::TFont b = g.GetCellFont(2, 2);
    EXPECT_EQ(a.Size(), 20) << "the first font survives the second call";
    EXPECT_EQ(a.Color(), plat::clRed);
    EXPECT_EQ(a.Name(), "Courier");
    EXPECT_EQ(b.Name(), g.Font().Name());
    EXPECT_EQ(b.Size(), g.Font().Size());
}

// New properties copy the grid's colour when the background is plain. Under bands or a gradient
// they must hold clNone instead, because a stored yellow would count as the cell's own colour and
// stay there in place of the band or gradient.
TEST(ExGridCellQueries, NewPropertiesDoNotFreezeBandOrGradientColours) {
    struct Case {
        const char* name;
        bool bands;
        TBackGroundDisplay display;
        TColor expected;
    } cases[] = {
        {"plain grid", false, bdTile, plat::clYellow},
        {"bands", true, bdTile, plat::clNone},
        {"horizontal gradient", false, bdGradientHorz, plat::clNone},
        {"vertical gradient", false, bdGradientVert, plat::clNone},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetColor(plat::clYellow);
        g.Bands().SetActive(c.bands);
        g.BackGround().SetDisplay(c.display);
        EXPECT_EQ(g.GetCellProperties(2, 2)->BrushColor(), c.expected) << c.name;
        EXPECT_EQ(g.GetCellProperties(2, 2)->BrushColorTo(), plat::clNone) << c.name;
    }
}

// The cell asked for is a real column; whether it is fixed is a matter of where it is shown.
TEST(ExGridCellQueries, NewPropertiesOfAFixedCellBehindHiddenColumnsFreezeNoColour) {
    // With 6 columns and column 2 hidden, real column 5 is shown at place 4, the last of the five
    // left, and so is the fixed right one; real column 4 is shown at place 3 and is normal. With
    // column 0 hidden, real column 1 takes the fixed first place.
    struct Case {
        const char* name;
        int fixedCols, fixedRightCols, hidden, real;
        TColor expected;
    } cases[] = {
        {"fixed right column, a column hidden before it", 1, 1, 2, 5, plat::clNone},
        {"fixed first place, real column 0 hidden", 1, 0, 0, 1, plat::clNone},
        {"normal cell, a column hidden before it", 1, 1, 2, 4, plat::clYellow},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetColCount(6);
        g.SetFixedCols(c.fixedCols);
        g.SetFixedRightCols(c.fixedRightCols);
        g.SetColor(plat::clYellow);
        g.HideColumn(c.hidden);
        EXPECT_EQ(g.GetCellProperties(c.real, 3)->BrushColor(), c.expected) << c.name;
    }
}

// A colour handler that gives cells properties is asked while the properties of a cell are made:
// it must not start the making again without end, and what it set stays.
TEST(ExGridCellQueries, ColourHandlerThatGivesCellsPropertiesWhileTheyAreMade) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(5);
    // depth counts the handler calls running at the moment and deepest the most at once; 1 means
    // the handler was never entered from within itself.
    int depth = 0, deepest = 0;
    g.OnGetCellColor = [&](QObject*, int ARow, int ACol, TGridDrawState, QBrush&, QFont&) {
        // Bounded here only so that the fault shows as a failure, not as an exhausted stack.
        if (depth >= 20) return;
        ++depth;
        deepest = std::max(deepest, depth);
        // The cell asks for its own properties while they are being made. The inner call must
        // return without asking the handler again, and the red set through it must still be there
        // when the outer call finishes.
        if (ACol == 2 && ARow == 2) g.GetCellProperties(2, 2)->SetFontColor(plat::clRed);
        // Two cells that colour each other.
        if (ACol == 3 && ARow == 3) g.GetCellProperties(4, 4)->SetFontColor(plat::clBlue);
        // Together with the line before, this would chase (3, 3) to (4, 4) and back without end if
        // making properties inside the handler asked the handler too.
        if (ACol == 4 && ARow == 4) g.GetCellProperties(3, 3)->SetFontSize(20);
        --depth;
    };
    EXPECT_EQ(g.GetCellProperties(2, 2)->FontColor(), plat::clRed) << "the handler's word kept";
    EXPECT_EQ(deepest, 1);
    deepest = 0;
    ASSERT_NE(g.GetCellProperties(3, 3), nullptr);
    EXPECT_EQ(deepest, 1) << "properties made inside the handler take the plain defaults";
    // The handler made these properties as a side effect of the question about (3, 3), so they
    // must exist before GetCellProperties below is called, which would otherwise make them itself.
    ASSERT_TRUE(g.CellHasProperties(4, 4));
    EXPECT_EQ(g.GetCellProperties(4, 4)->FontColor(), plat::clBlue);
    g.resize(300, 200);
    EXPECT_FALSE(g.grab().isNull()) << "painting asks the handler for every cell";
}

// A colour handler that takes rows or columns away while the grid paints (the first shown row
// removed, the last ones cut off) is never asked about a cell that is no longer there: the pass
// ends at the changed grid, and the grid is painted afresh.
TEST(ExGridCellQueries, AColourHandlerThatTakesRowsAwayIsNotAskedAboutCellsGone) {
    struct Case {
        const char* name;
        int row;  // the row whose cell in column 1 makes the change
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"first row removed", 2, [](TExStringGrid& g) { g.RemoveRows(g.FixedRows(), 1); }},
        {"last rows cut off", 2, [](TExStringGrid& g) { g.SetRowCount(g.RowCount() - 2); }},
        {"last column cut off", 2, [](TExStringGrid& g) { g.SetColCount(g.ColCount() - 1); }},
        {"the row in paint cut off", 5, [](TExStringGrid& g) { g.SetRowCount(g.RowCount() - 1); }},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(6);
        // The window has to be large enough for the whole grid, since the last check expects one
        // painting to ask about every remaining cell.
        g.resize(400, 300);
        bool changed = false;
        std::vector<std::string> outside;
        g.OnGetCellColor = [&](QObject*, int ARow, int ACol, TGridDrawState, QBrush&, QFont&) {
            // The counts are read at each call and before the change is made, so a question about
            // a cell beyond the grid as it is now is noted, also after the change.
            if (ARow >= g.RowCount() || ACol >= g.ColCount())
                outside.push_back(std::to_string(ACol) + "," + std::to_string(ARow));
            // The change is made once. Without the flag, a repaint would shrink the grid again and
            // the final count of cells would mean nothing.
            if (!changed && ARow == c.row && ACol == 1) {
                changed = true;
                c.change(g);
            }
        };
        EXPECT_FALSE(g.grab().isNull()) << c.name;
        EXPECT_TRUE(changed) << c.name;
        EXPECT_TRUE(outside.empty()) << c.name << ": asked about " << testing::PrintToString(outside);
        // The changed grid is painted whole at the next pass, every cell it still has asked for.
        std::set<std::pair<int, int>> asked;
        g.OnGetCellColor = [&](QObject*, int ARow, int ACol, TGridDrawState, QBrush&, QFont&) {
            asked.insert({ACol, ARow});
        };
        EXPECT_FALSE(g.grab().isNull());
        // The set keeps a cell once however often it is asked about. From 6 rows by 5 columns,
        // removing one row leaves 25 cells, cutting two rows 20 and cutting one column 24.
        EXPECT_EQ(int(asked.size()), g.RowCount() * g.ColCount()) << c.name;
    }
}

// A graphic that shows the cell's number (a progress bar, a rating) reads it through the display
// handler, which may remove the cell's row and its graphic with it: the cell is not drawn further
// from the graphic that went (AddressSanitizer watches the run).
TEST(ExGridCellQueries, ADisplayHandlerThatRemovesAGraphicsRowEndsItsDrawing) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> add;
    } cases[] = {
        {"progress", [](TExStringGrid& g) { g.AddProgress(1, 2, plat::clBlue, plat::clWhite); }},
        {"rating", [](TExStringGrid& g) { g.AddRating(1, 2, 5, plat::clBlue, plat::clWhite); }},
    };
    // The cell's text is asked twice in its paint (its text, then its number): the row goes at either.
    for (const Case& c : cases)
        for (int removeAt = 1; removeAt <= 2; ++removeAt) {
            TExStringGrid g;
            g.SetColCount(4);
            g.SetRowCount(5);
            g.resize(300, 200);
            g.SetCells(1, 2, "40");
            c.add(g);
            int asks = 0;
            g.OnGetDisplText = [&](QObject*, int ACol, int ARow, QString&) {
                // The counter moves for cell (1, 2) alone, as the conditions are tested from left
                // to right. After the removal another row may answer to number 2 and be counted
                // on, but equality holds only once, so exactly one row goes and 4 of 5 remain.
                if (ACol == 1 && ARow == 2 && ++asks == removeAt) g.RemoveRows(2, 1);
            };
            EXPECT_FALSE(g.grab().isNull()) << c.name;
            // At least, not exactly: the painting after the removal may ask about the same place
            // again.
            EXPECT_GE(asks, removeAt) << c.name;
            EXPECT_EQ(g.RowCount(), 4) << c.name << " " << removeAt;
        }
}

TEST(ExGridCellQueries, CheckTextsAndSmallHooksPassTheirArguments) {
    TExStringGrid g;
    QString v;
    g.GetCheckTrue(1, 1, v);
    EXPECT_EQ(v, "Y");
    // The handler appends instead of assigning, which shows that it receives the default \"N\":
    // with column 1 and row 2 the result is \"N12\". The \"Y\" left in v by the earlier call is
    // replaced.
    g.OnGetCheckFalse = [](QObject*, int ACol, int ARow, QString& V) { V += QString("%1%2").arg(ACol).arg(ARow); };
    g.GetCheckFalse(1, 2, v);
    EXPECT_EQ(v, "N12");

    g.AddExpand(1, 2, 60);
    std::vector<int> args;
    // The flag is stored as a number beside the column and row, so the expected 1 at the end
    // stands for true. Expanding gives the row the height from AddExpand, 60, and collapsing
    // returns it to the default.
    g.OnExpandClick = [&](QObject*, int ACol, int ARow, bool E) { args = {ACol, ARow, E}; };
    g.ExpandClick(1, 2, true);
    EXPECT_EQ(args, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(g.RowHeights(2), 60);
    g.ExpandClick(1, 2, false);
    EXPECT_EQ(g.RowHeights(2), g.DefaultRowHeight());

    // ComboDropDown takes the column first, its event the row first, so (3, 4) arrives as 4, 3.
    g.OnComboDropDown = [&](QObject*, int ARow, int ACol) { args = {ARow, ACol}; };
    g.ComboDropDown(3, 4);
    EXPECT_EQ(args, (std::vector<int>{4, 3}));
}

// The expand handler may change the rows: the height goes to the row that holds the button, or
// nowhere when the button went with its row.
TEST(ExGridCellQueries, ExpandHandlerThatMovesOrRemovesTheRow) {
    struct Case {
        const char* name;
        // The handler runs before the height is set. From row 5 the button moves to 6 when a row
        // is inserted at 2 and to 4 when that row is removed; a row count of 4 leaves rows 0 to 3
        // and no button.
        std::function<void(TExStringGrid&)> handler;
        int expandedRow;  // -1: no row takes the expanded height
    } cases[] = {
        {"rows unchanged", [](TExStringGrid&) {}, 5},
        {"a row inserted above", [](TExStringGrid& g) { g.InsertRows(2, 1); }, 6},
        {"a row removed above", [](TExStringGrid& g) { g.RemoveRows(2, 1); }, 4},
        {"the row removed", [](TExStringGrid& g) { g.RemoveRows(5, 1); }, -1},
        {"the grid cut above the row", [](TExStringGrid& g) { g.SetRowCount(4); }, -1},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.AddExpand(1, 5, 60);
        g.OnExpandClick = [&](QObject*, int, int, bool) { c.handler(g); };
        EXPECT_NO_THROW(g.ExpandClick(1, 5, true)) << c.name;
        // All rows are checked, so a height given to the old row number is caught as well as one
        // missing from the new.
        for (int r = 0; r < g.RowCount(); ++r)
            EXPECT_EQ(g.RowHeights(r), r == c.expandedRow ? 60 : g.DefaultRowHeight()) << c.name << ", row " << r;
    }
}

TEST(ExGridCellQueries, DatePickerNoticesBecomeGridEventsWithTheCurrentCell) {
    QueryGrid q;
    plat::FormatSettings fs;
    // Setting the formats explicitly keeps the expected texts independent of the machine's locale.
    fs.shortDateFormat = "dd.MM.yyyy";
    fs.longTimeFormat = "HH:mm:ss";
    plat::setFormatSettingsOverride(fs);
    std::vector<QString> seen;
    q.g.OnEditChange = [&](QObject*, int ACol, int ARow, const QString& V) {
        seen.push_back(QString("%1,%2 %3").arg(ACol).arg(ARow).arg(V));
    };
    plat::TDateTimePicker picker;
    picker.SetDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
    q.g.DatePickerChange(picker);
    // The same moment is now told as a time: the first notice used the short date format, this one
    // uses the long time format. Both name the current cell (3, 5), column first.
    picker.SetKind(plat::dtkTime);
    q.g.DatePickerChange(picker);
    // Default settings replace the override before the checks, so the formats chosen here do not
    // carry over to later tests.
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    EXPECT_EQ(seen, (std::vector<QString>{"3,5 05.03.2024", "3,5 14:07:09"}));

    std::vector<int> args;
    q.g.OnDatePickerCloseUp = [&](QObject*, int ARow, int ACol) { args = {ARow, ACol}; };
    q.g.DatePickerCloseUp();
    EXPECT_EQ(args, (std::vector<int>{5, 3})) << "row first";
}

// A cell's first properties take the look the grid gives it, which asks the program's colour,
// gradient, word-wrap and alignment handlers. A handler there that frees the grid ends the setter
// that wanted the properties: nothing of the grid is read or written afterwards (AddressSanitizer
// watches the run).
TEST(ExGridCellQueries, ALookHandlerFreeingTheGridEndsTheSetterThatMadeTheProperties) {
    using Arm = std::function<void(TExStringGrid&, std::function<void()>)>;
    const std::vector<std::pair<const char*, Arm>> handlers = {
        {"colour",
         [](TExStringGrid& g, std::function<void()> kill) {
             g.OnGetCellColor = [kill](auto&&...) { kill(); };
         }},
        {"alignment",
         [](TExStringGrid& g, std::function<void()> kill) {
             g.OnGetAlignment = [kill](QObject*, int, int, TAlignment&, TVAlignment&) { kill(); };
         }},
    };
    // The cell is (2, 3), column first. The merge spans two cells and the row colour a row of
    // five, so a single handler run there also shows that the work ends at the first cell and does
    // not go on to the next.
    const std::vector<std::pair<const char*, std::function<void(TExStringGrid&)>>> setters = {
        {"font name", [](TExStringGrid& g) { g.SetFontNames(2, 3, "Serif"); }},
        {"alignment", [](TExStringGrid& g) { g.SetAlignments(2, 3, taCenter); }},
        {"word wrap", [](TExStringGrid& g) { g.SetWordWraps(2, 3, true); }},
        {"read only", [](TExStringGrid& g) { g.SetReadOnly(2, 3, true); }},
        {"object", [](TExStringGrid& g) { g.SetObjects(2, 3, 7); }},
        {"check box", [](TExStringGrid& g) { g.AddCheckBox(2, 3, true, false); }},
        {"progress", [](TExStringGrid& g) { g.AddProgress(2, 3, plat::clRed, plat::clWhite); }},
        {"merge", [](TExStringGrid& g) { g.MergeCells(2, 3, 2, 1); }},
        {"row colour", [](TExStringGrid& g) { g.SetRowColor(3, plat::clYellow); }},
    };
    for (const auto& [handler, arm] : handlers)
        for (const auto& [setter, set] : setters) {
            SCOPED_TRACE(std::string(setter) + ", the " + handler + " handler");
            // A QPointer becomes null when its object is destroyed, which is how the test learns
            // that the grid went without touching it.
            QPointer<TExStringGrid> g = new TExStringGrid;
            g->SetColCount(5);
            g->SetRowCount(6);
            int runs = 0;
            arm(*g, [&] {
                // The run is counted before the delete, because the grid owns the handler that is
                // running. Later runs would delete nothing but still be counted, so the check for
                // 1 catches them.
                if (runs++ == 0) delete g.data();
            });
            set(*g);
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(g.isNull());
            // Does nothing when the grid has gone, as deleting null is allowed; it frees the grid
            // if the handler was never reached.
            delete g.data();
        }
}

// The caller's font may tell its changes to the program: a notice that frees the grid, at any of
// the font's changes (the active cell's font, then the cell's own colour, style, size and name),
// ends the colours there, with no further change and no colour event.
TEST(ExGridCellQueries, AFontNoticeThatFreesTheGridEndsTheCellColours) {
    constexpr int kChanges = 5;
    // freeAt 0 frees nothing: every change is told before the event, which comes last (the font
    // it hands back is told once more).
    for (int freeAt = 0; freeAt <= kChanges; ++freeAt) {
        SCOPED_TRACE(freeAt);
        QPointer<TExStringGrid> g = new TExStringGrid;
        g->SetColCount(6);
        g->SetRowCount(8);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        // Makes (0, 5), the cell asked about below, the header of the current cell, so that the
        // active cell's font change is the first of the five.
        g->FocusCell(3, 5);
        g->SetActiveCellShow(true);
        TCellProperties* p = g->GetCellProperties(0, 5);
        ASSERT_NE(p, nullptr);
        // The four font values set here give the other four changes. Each must differ from what
        // the font holds at that point, or it would not be told and the count of five would not be
        // reached.
        p->SetFontColor(plat::clBlue);
        p->SetFontStyle({plat::fsItalic});
        p->SetFontSize(17);
        p->SetFontName(QStringLiteral("Serif"));
        bool coloured = false;
        int notices = 0, noticesBeforeEvent = -1;
        g->OnGetCellColor = [&](QObject*, int, int, ::TGridDrawState, QBrush&, QFont&) {
            coloured = true;
            // Noted inside the event, because the font handed back afterwards raises notices once
            // more.
            noticesBeforeEvent = notices;
        };
        plat::TBrush brush;
        plat::TFont font;
        // The font belongs to the test and outlives the grid, so the notice may delete the grid in
        // the middle of GetCellColor. With freeAt 3, for example, the third change frees it and
        // the count must stay at 3.
        font.OnChange = [&] {
            if (++notices == freeAt) delete g.data();
        };
        g->GetCellColor(0, 5, {}, brush, font);
        if (freeAt == 0) {
            EXPECT_TRUE(coloured);
            EXPECT_EQ(noticesBeforeEvent, kChanges);
            delete g.data();
            continue;
        }
        EXPECT_TRUE(g.isNull());
        EXPECT_EQ(notices, freeAt) << "the font changed again after the grid went";
        EXPECT_FALSE(coloured);
        delete g.data();
    }
}

// The combo's items are the list the editor-type handler fills; a handler that frees the grid
// leaves no list to hand back.
TEST(ExGridCellQueries, ComboItemsComeFromTheEditorTypeHandlerThatMayFreeTheGrid) {
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free);
        QPointer<TExStringGrid> g = new TExStringGrid;
        g->OnGetEditorType = [&](QObject*, int, int, TEditorType& E) {
            E = edComboList;
            // Emptying the list first keeps the result at two items however often the handler is
            // asked.
            g->ClearComboString();
            g->AddComboString(QStringLiteral("one"));
            g->AddComboString(QStringLiteral("two"));
            // The delete is the handler's last step, since g is null from here on and the list has
            // gone with the grid.
            if (free) delete g.data();
        };
        // The items are returned by value, so the list can be examined whether or not the grid is
        // still there.
        const QStringList items = g->GetComboItems(1, 1);
        EXPECT_EQ(g.isNull(), free);
        EXPECT_EQ(items, free ? QStringList() : QStringList({QStringLiteral("one"), QStringLiteral("two")}));
        delete g.data();
    }
}
