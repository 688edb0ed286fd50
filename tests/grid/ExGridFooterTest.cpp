// The footer row's calculation, the selection listener and change notifiers, the combo editor's
// list, the reaction to removed components and the writers of the grid's settings.
#include "platform/FocusNotices.h"
#include "controls/ExGridPopups.h"
#include "controls/ExHTMLRender.h"
#include "controls/ExStringGridCheck.h"
#include "controls/PictureContainer.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"

#include <QApplication>
#include <cmath>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Column 1 holds 1 .. 7 in seven normal rows under one fixed row; the last row is the footer.
struct FooterGrid {
    TExStringGrid g;
    FooterGrid() {
        g.SetColCount(3);
        g.SetRowCount(9);
        g.SetFixedRows(1);
        for (int r = 1; r <= 7; ++r) g.SetCells(1, r, QString::number(r));
        g.FloatingFooter().SetVisible(true);
    }
    QString footer(int c) { return g.Cells(c, g.RowCount() - 1); }
};

// Counts the paint passes of a shown grid.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Listener : ITExStringGridSelect {
    std::vector<std::pair<int, int>> cells;
    void CellSelected(int ACol, int ARow) override { cells.emplace_back(ACol, ARow); }
};

}  // namespace

TEST(ExGridFooter, NothingWhileHiddenOrNotCalculating) {
    FooterGrid f;
    f.g.SetCells(1, 8, "keep");
    f.g.GetCellProperties(1, 8)->SetCalcType(acSUM);
    f.g.FloatingFooter().SetVisible(false);
    EXPECT_TRUE(f.g.CalcFooter(-1));
    EXPECT_EQ(f.footer(1), "keep");
    f.g.FloatingFooter().SetVisible(true);
    f.g.FloatingFooter().SetEnableCalculation(false);
    EXPECT_TRUE(f.g.CalcFooter(-1));
    EXPECT_EQ(f.footer(1), "keep");
    f.g.FloatingFooter().SetEnableCalculation(true);
    f.g.FloatingFooter().SetFooterStyle(fsColumnPreview);
    EXPECT_TRUE(f.g.CalcFooter(-1));
    EXPECT_EQ(f.footer(1), "keep");
    f.g.FloatingFooter().SetFooterStyle(fsFixedLastRow);
    EXPECT_TRUE(f.g.CalcFooter(-1));
    EXPECT_EQ(f.g.GetFloats(1, 8), 28.0);
}

TEST(ExGridFooter, HiddenRowsCountWhenAsked) {
    FooterGrid f;
    f.g.HideRows(6, 7);  // five normal rows stay visible, 6 and 7 are hidden
    ASSERT_EQ(f.g.RowCount(), 7);
    f.g.FloatingFooter().SetColumnCalc(0, acCOUNT);
    EXPECT_EQ(f.footer(0), "7");
    f.g.FloatingFooter().SetColumnCalc(1, acSUM);
    EXPECT_EQ(f.g.GetFloats(1, 6), 28.0);  // every real row before the footer
    f.g.FloatingFooter().SetCalculateHiddenRows(false);
    EXPECT_TRUE(f.g.CalcFooter(-1));
    EXPECT_EQ(f.footer(0), "5");
    EXPECT_EQ(f.g.GetFloats(1, 6), 15.0);
}

// One hidden row puts the end of the real range on the footer's display row: the footer's own
// value must not be summed in, at the first calculation nor at any later one.
TEST(ExGridFooter, OneHiddenRowLeavesTheFooterOutOfItsOwnTotal) {
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "hidden rows counted" : "hidden rows left out");
        FooterGrid f;
        f.g.FloatingFooter().SetCalculateHiddenRows(counted);
        f.g.HideRow(6);
        f.g.FloatingFooter().SetColumnCalc(1, acSUM);
        const double expected = counted ? 28.0 : 22.0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(f.g.CalcFooter(-1));
            EXPECT_EQ(f.g.GetFloats(1, f.g.RowCount() - 1), expected) << "calculation " << i + 1;
        }
        f.g.SetCells(1, 1, "11");
        EXPECT_TRUE(f.g.CalcFooter(-1));
        EXPECT_EQ(f.g.GetFloats(1, f.g.RowCount() - 1), expected + 10);
    }
}

// The standard deviation over a range that reaches hidden rows reads them by real row, and over the
// same values it takes its mean from.
TEST(ExGridFooter, StandardDeviationOverHiddenRowsReadsThemAndRaisesNothing) {
    struct Case {
        const char* name;
        int from, to;
        double value;
    } cases[] = {{"two hidden rows", 6, 7, 2.0}, {"one hidden row", 3, 3, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FooterGrid f;
        f.g.HideRows(c.from, c.to);
        EXPECT_NO_THROW(f.g.FloatingFooter().SetColumnCalc(1, acSTDDEV));
        EXPECT_NO_THROW(EXPECT_TRUE(f.g.CalcFooter(-1)));
        EXPECT_NEAR(f.g.GetFloats(1, f.g.RowCount() - 1), c.value, 0.005);
    }
    FooterGrid f;
    f.g.FloatingFooter().SetCalculateHiddenRows(false);
    f.g.HideRows(6, 7);
    f.g.FloatingFooter().SetColumnCalc(1, acSTDDEV);
    EXPECT_NEAR(f.g.GetFloats(1, f.g.RowCount() - 1), std::sqrt(2.0), 0.005) << "1 .. 5 alone";
}

TEST(ExGridFooter, RowCountChangesRecalculate) {
    FooterGrid f;
    f.g.FloatingFooter().SetColumnCalc(0, acCOUNT);
    EXPECT_EQ(f.footer(0), "7");
    f.g.SetRowCount(f.g.RowCount() + 2);  // the footer row stays last
    EXPECT_EQ(f.footer(0), "9");
}

TEST(ExGridFooter, CalculationKinds) {
    struct Case {
        const char* name;
        TColumnCalcType type;
        double value;
    } cases[] = {{"avg", acAVG, 4.0},  {"min", acMIN, 1.0}, {"max", acMAX, 7.0}, {"distinct", acDISTINCT, 7.0}};
    for (const Case& c : cases) {
        FooterGrid f;
        f.g.FloatingFooter().SetColumnCalc(1, c.type);
        EXPECT_DOUBLE_EQ(f.g.GetFloats(1, 8), c.value) << c.name;
    }
    // Only the low seven bits select the calculation.
    FooterGrid f;
    f.g.GetCellProperties(0, 8)->SetCalcType(static_cast<TColumnCalcType>(0x80 | acCOUNT));
    EXPECT_TRUE(f.g.CalcFooter(0));
    EXPECT_EQ(f.footer(0), "7");
    // One column leaves the others alone.
    f.g.GetCellProperties(1, 8)->SetCalcType(acSUM);
    EXPECT_TRUE(f.g.CalcFooter(0));
    EXPECT_EQ(f.footer(1), "");
}

TEST(ExGridFooter, CustomCalculationAsksTheGridThenTheFooter) {
    FooterGrid f;
    f.g.SetCells(2, 8, "old");
    f.g.FloatingFooter().SetColumnCalc(2, acCUSTOM);
    EXPECT_EQ(f.footer(2), "");  // no handler empties the cell
    std::vector<int> rows;
    f.g.FloatingFooter().OnCalcFooter = [&](QObject*, int, int ARow, QString& V) {
        rows.push_back(ARow);
        V = "footer";
    };
    EXPECT_TRUE(f.g.CalcFooter(2));
    EXPECT_EQ(f.footer(2), "footer");
    f.g.OnFooterCalc = [](QObject*, int ACol, int, QString& V) { V = QString("grid %1").arg(ACol); };
    EXPECT_TRUE(f.g.CalcFooter(2));
    EXPECT_EQ(f.footer(2), "grid 2");
    EXPECT_EQ(rows, std::vector<int>{8});
}

// The footer's calculation runs as a larger count adds rows, before they are numbered: a row whose
// fixed cell a calculation handler gave properties meanwhile is numbered too, and keeps them.
TEST(ExGridFooter, RowsAddedUnderTheFooterAreNumberedWhereAHandlerColouredThem) {
    FooterGrid f;
    f.g.FloatingFooter().SetColumnCalc(2, acCUSTOM);
    f.g.OnFooterCalc = [&](QObject*, int, int ARow, QString& V) {
        // Marks the row above the footer.
        if (ARow - 1 >= f.g.FixedRows()) f.g.SetColors(0, ARow - 1, plat::clYellow);
        V = "custom";
    };
    f.g.SetRowCount(12);
    ASSERT_EQ(f.footer(2), "custom");
    for (int r = 8; r <= 10; ++r) EXPECT_EQ(f.g.Cells(0, r), QString::number(r)) << "row " << r;
    EXPECT_EQ(f.g.Colors(0, 10), plat::clYellow);
}

TEST(ExGridFooter, ChangedCellsReachTheHandlerTheNotifiersAndTheFooter) {
    FooterGrid f;
    f.g.FloatingFooter().SetColumnCalc(1, acSUM);
    std::vector<QString> order;
    f.g.OnCellsChanged = [&](QObject*, const plat::TGridRect&) { order.push_back("grid"); };
    TGridChangeNotifier a, b;
    plat::TGridRect seen{};
    a.OnCellsChanged = [&](QObject*, const plat::TGridRect& R) {
        order.push_back("a");
        seen = R;
    };
    b.OnCellsChanged = [&](QObject*, const plat::TGridRect&) { order.push_back("b"); };
    f.g.RegisterNotifier(&a);
    f.g.RegisterNotifier(&a);
    f.g.RegisterNotifier(&b);
    EXPECT_EQ(f.g.NotifierCount(), 2);
    f.g.SetCells(1, 1, "101");
    f.g.CellsChanged(plat::TGridRect{1, 1, 1, 1});
    EXPECT_EQ(order, (std::vector<QString>{"grid", "a", "b"}));
    EXPECT_EQ(seen.Left, 1);
    EXPECT_EQ(f.g.GetFloats(1, 8), 128.0);
    f.g.UnRegisterNotifier(&a);
    {
        TGridChangeNotifier gone;
        f.g.RegisterNotifier(&gone);
    }
    order.clear();
    f.g.CellsChanged(plat::TGridRect{1, 1, 1, 1});  // a notifier that went away is skipped
    EXPECT_EQ(order, (std::vector<QString>{"grid", "b"}));
    // A fill recalculates too.
    f.g.TextFill(false, "2");
    EXPECT_EQ(f.g.GetFloats(1, 8), 14.0);
}

// A notifier's handler that frees the grid: the round goes to no further notifier and the footer is
// not calculated on the freed grid.
TEST(ExGridFooter, ANotifierFreesTheGrid) {
    auto* g = new TExStringGrid;
    g->SetColCount(3);
    g->SetRowCount(5);
    g->FloatingFooter().SetVisible(true);
    g->FloatingFooter().SetColumnCalc(1, acSUM);
    QPointer<TExStringGrid> keep(g);
    TGridChangeNotifier a, b;
    int calls = 0;
    a.OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
        ++calls;
        delete keep.data();
    };
    b.OnCellsChanged = [&](QObject*, const plat::TGridRect&) { ++calls; };
    g->RegisterNotifier(&a);
    g->RegisterNotifier(&b);
    g->CellsChanged(plat::TGridRect{1, 1, 1, 1});
    EXPECT_TRUE(keep.isNull());
    EXPECT_EQ(calls, 1);
}

TEST(ExGridFooter, OneSelectionListener) {
    TExStringGrid g;
    Listener first, second;
    g.RegisterSelListener(&first);
    g.RegisterSelListener(&second);
    g.NotifySelListener(2, 3);
    EXPECT_TRUE(first.cells.empty());
    EXPECT_EQ(second.cells, (std::vector<std::pair<int, int>>{{2, 3}}));
    g.UnRegisterSelListener(&first);  // whatever the argument
    EXPECT_EQ(g.SelListener(), nullptr);
    g.NotifySelListener(1, 1);
    EXPECT_EQ(second.cells.size(), 1u);
}

// A listener destroyed while registered is never called: selecting a cell afterwards reaches no
// freed object, and a listener registered later is called as before.
TEST(ExGridFooter, ASelectionListenerThatWentIsNotCalled) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    {
        auto gone = std::make_unique<Listener>();
        g.RegisterSelListener(gone.get());
    }
    EXPECT_EQ(g.SelListener(), nullptr);
    g.NotifySelListener(2, 2);
    Listener later;
    g.RegisterSelListener(&later);
    g.NotifySelListener(1, 3);
    EXPECT_EQ(later.cells, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST(ExGridFooter, ComboList) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    QObject tag;
    g.AddComboString("Red");
    g.AddComboStringObject("Green", &tag);
    EXPECT_EQ(g.GetComboCount(), 2);
    EXPECT_EQ(g.ComboObject(1), &tag);
    EXPECT_FALSE(g.RemoveComboString("Blue"));
    EXPECT_EQ(g.ComboList(), (QStringList{"Red", "Green"}));
    g.SetComboSelection(1);
    EXPECT_FALSE(g.SetComboSelectionString("Blue"));
    EXPECT_EQ(g.ComboIdx(), 1);
    EXPECT_TRUE(g.SetComboSelectionString("Red"));
    EXPECT_EQ(g.ComboIdx(), 0);
    EXPECT_TRUE(g.RemoveComboString("Red"));
    EXPECT_EQ(g.ComboList(), QStringList{"Green"});
    EXPECT_EQ(g.ComboObject(0), &tag);
    g.ClearComboString();
    EXPECT_EQ(g.GetComboCount(), 0);

    // The cell's own list comes from OnGetEditorProp.
    std::vector<std::pair<int, int>> asked;
    g.OnGetEditorProp = [&](QObject*, int ACol, int ARow, TEditLink* Link) {
        asked.emplace_back(ACol, ARow);
        EXPECT_EQ(Link, nullptr);
        g.ClearComboString();
        for (const char* s : {"off", "on", "auto"}) g.AddComboString(s);
    };
    g.SetComboIndex(2, 1, 2);
    EXPECT_EQ(g.Cells(2, 1), "auto");
    EXPECT_EQ(g.GetComboIndex(2, 1), 2);
    g.SetCells(2, 2, "none");
    EXPECT_EQ(g.GetComboIndex(2, 2), -1);
    EXPECT_EQ(asked.size(), 3u);
}

TEST(ExGridFooter, PasswordCellsAndTrivialSlots) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(3);
    g.OnIsPasswordCell = [](QObject*, int ARow, int ACol, bool& V) { V = ARow == 1 && ACol == 1; };
    EXPECT_TRUE(g.QueryPasswordCell(1, 1));
    EXPECT_FALSE(g.QueryPasswordCell(0, 1));
    EXPECT_FALSE(g.UsesVCLStyles());
    g.IncRowCount();
    EXPECT_EQ(g.RowCount(), 4);
}

TEST(ExGridFooter, RemovedComponentsAreForgotten) {
    TExStringGrid g;
    auto* pictures = new TPictureContainer;
    auto* checker = new TExStringGridCheck;
    g.SetPictureContainer(pictures);
    g.SetCellChecker(checker);
    g.SetCellChecker(checker);
    delete pictures;
    EXPECT_EQ(g.PictureContainer(), nullptr);
    EXPECT_EQ(g.CellChecker(), checker);
    delete checker;
    EXPECT_EQ(g.CellChecker(), nullptr);
    TExStringGrid other;
    g.SyncGrid().SetGrid(&other);
    g.HandleNotification(&other);
    EXPECT_EQ(g.SyncGrid().Grid(), nullptr);
}

TEST(ExGridFooter, WritersClampAndSwitch) {
    TExStringGrid g;
    for (auto [in, out] : {std::pair{150, 100}, {-5, 0}, {30, 30}}) {
        g.SetSelectionColorMixerFactor(in);
        EXPECT_EQ(g.SelectionColorMixerFactor(), out) << in;
    }
    plat::TGridOptions o = g.Options();
    o.exclude(plat::goRangeSelect);
    o.exclude(plat::goEditing);
    g.SetOptions(o);
    g.SetSpreadSheet(false);
    EXPECT_FALSE(g.SpreadSheet());
    EXPECT_TRUE(g.Options().contains(plat::goRangeSelect));
    EXPECT_TRUE(g.Options().contains(plat::goEditing));
    EXPECT_TRUE(g.SelectionRectangle());
    EXPECT_TRUE(g.SelectionResizer());
    EXPECT_TRUE(g.Navigation().AllowSmartClipboard());
    EXPECT_TRUE(g.MouseActions().RangeSelectAndEdit());

    g.SetHighlightColor(0x112233);
    g.SetHighlightTextColor(0x445566);
    EXPECT_EQ(HTMLHighlightBackground(), 0x112233u);
    EXPECT_EQ(HTMLHighlightText(), 0x445566u);

    g.SetArrowColor(0x0000FF);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(g.ArrowWindow(TArrowDirection(d))->Color(), 0x0000FFu) << d;
    EXPECT_EQ(g.ArrowColor(), 0x0000FFu);

    for (auto [va, flag] : {std::pair{vtaTop, 0u}, {vtaBottom, 8u}, {vtaCenter, 4u}}) {
        g.SetVAlignment(va);
        EXPECT_EQ(g.VAlignFlag(), flag);
    }
}

TEST(ExGridFooter, VAlignmentRepaintsOutsideAnUpdateBlockOnly) {
    QWidget host;
    host.resize(300, 200);
    auto* g = new TExStringGrid(&host);
    g->setGeometry(0, 0, 300, 200);
    host.show();
    QApplication::processEvents();
    // The activation gave the grid the focus outside any event: its enter step is told now.
    EXPECT_TRUE(plat::focusNotices::TellWaiting());
    PaintCounter counter;
    g->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    counter.paints = 0;
    g->BeginUpdate();
    g->SetVAlignment(vtaCenter);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(g->VAlignment(), vtaCenter);
    g->EndUpdate();
    QApplication::processEvents();
    counter.paints = 0;
    g->SetVAlignment(vtaBottom);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

TEST(ExGridFooter, AutoSizeFitsTheColumnsWhenSwitchedOn) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(1, 1, QString(40, u'W'));
    const int before = g.ColWidths(1);
    g.SetAutoSize(true);
    const int fitted = g.ColWidths(1);
    EXPECT_GT(fitted, before);
    g.SetColWidths(1, 30);
    g.SetAutoSize(true);  // already on: nothing is switched
    EXPECT_EQ(g.ColWidths(1), 30);
    EXPECT_TRUE(g.AutoSize());
}

// The custom calculation's handler is the program's code: it may remove rows, the footer's among
// them, or columns. The pass goes on over what stands then and writes no cell that went.
TEST(ExGridFooter, CustomHandlerThatNarrowsTheGrid) {
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows removed" : "columns removed");
        FooterGrid f;
        f.g.FloatingFooter().SetColumnCalc(1, acSUM);
        f.g.FloatingFooter().SetColumnCalc(2, acCOUNT);
        f.g.FloatingFooter().SetColumnCalc(0, acCUSTOM);
        int calls = 0;
        f.g.OnFooterCalc = [&](QObject*, int, int, QString& v) {
            v = "custom";
            if (calls++ > 0) return;
            if (rows)
                f.g.SetRowCount(5);
            else
                f.g.SetColCount(1);
        };
        EXPECT_NO_THROW(EXPECT_TRUE(f.g.CalcFooter(-1)));
        const int last = f.g.RowCount() - 1;
        EXPECT_EQ(f.g.Cells(0, last), "custom");
        if (rows) {
            EXPECT_EQ(f.g.GetFloats(1, last), 6.0);  // 1 + 2 + 3 over the rows left
            EXPECT_EQ(f.g.Cells(1, 1), "1");
        } else {
            EXPECT_EQ(f.g.ColCount(), 1);
        }
    }
}

// A lower count takes the footer row out, cuts the rows and puts it back last. The cut scrolls a
// grid standing at its bottom, and the scroll's handler may remove a row while the footer row is
// out: it comes back after the rows that are left.
TEST(ExGridFooter, AScrollHandlerThatRemovesARowWhileTheCountFallsKeepsTheFooterRowLast) {
    constexpr int kRows = 40, kCount = 32;
    QWidget form;
    form.resize(360, 260);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 340, 240);
    g->SetColCount(3);
    g->SetRowCount(kRows);
    for (int r = 1; r < kRows - 1; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
    g->SetCells(1, kRows - 1, "sum");
    g->FloatingFooter().SetVisible(true);
    form.show();
    g->SetTopRow(g->RowCount() - 1);  // clamped to the last page
    QApplication::processEvents();
    int removed = 0;
    g->OnTopLeftChanged = [&](QObject*) {
        // Only the cut's own scroll: the footer row is out and the rows are cut.
        if (removed == 0 && g->RowCount() == kCount - 1) {
            ++removed;
            g->RemoveRows(1, 1);
        }
    };
    EXPECT_NO_THROW(g->SetRowCount(kCount));
    ASSERT_EQ(removed, 1) << "the handler did not run while the footer row was out";
    ASSERT_EQ(g->RowCount(), kCount - 1);
    EXPECT_EQ(g->Cells(1, kCount - 2), "sum");
    EXPECT_EQ(g->Cells(1, 1), "r2");
    EXPECT_EQ(g->Cells(1, kCount - 3), QStringLiteral("r%1").arg(kCount - 2));
}

// Moving a block of rows keeps the shown footer row last, as moving one row does: a block that
// holds it or would go below it is refused, any other block moves.
TEST(ExGridFooter, MovingRowsKeepsTheFooterRowLast) {
    struct Case {
        int from, to, count;
        bool moves;
    };
    for (const Case c : {Case{6, 1, 3, false}, Case{7, 1, 2, false}, Case{2, 9, 2, false}, Case{2, 8, 2, true}, Case{1, 4, 2, true}}) {
        FooterGrid f;
        f.g.SetCells(1, 8, "sum");
        f.g.MoveRows(c.from, c.to, c.count);
        EXPECT_EQ(f.footer(1), "sum") << c.from << " " << c.to << " " << c.count;
        EXPECT_EQ(f.g.Cells(1, 1) != "1" || f.g.Cells(1, 2) != "2" || f.g.Cells(1, 6) != "6", c.moves)
            << c.from << " " << c.to << " " << c.count;
    }
}
