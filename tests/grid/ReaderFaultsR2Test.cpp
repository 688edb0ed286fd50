// Exchanges of rows and columns among hidden ones, a scale change with hidden rows and columns, and
// password cells whatever their text holds.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A plain model: which original column and row each stored place holds, and which are hidden.
struct SwapModel {
    std::vector<int> colOrigin, rowOrigin;
    std::set<int> hiddenCols, hiddenRows;  // real columns, stored rows

    static QString text(int c, int r) { return QString("c%1r%2").arg(c).arg(r); }
    static int width(int c) { return 30 + 3 * c; }
    static int height(int r) { return 18 + r; }
    int shownCols() const { return int(colOrigin.size() - hiddenCols.size()); }
    int shownRows() const { return int(rowOrigin.size() - hiddenRows.size()); }
    // The real column of a display column, the stored row of a display row.
    int realCol(int display) const {
        for (int c = 0; c < int(colOrigin.size()); ++c)
            if (!hiddenCols.count(c) && display-- == 0) return c;
        return -1;
    }
    int storedRow(int display) const {
        for (int r = 0; r < int(rowOrigin.size()); ++r)
            if (!hiddenRows.count(r) && display-- == 0) return r;
        return -1;
    }
};

::testing::AssertionResult sameAsModel(TExStringGrid& g, const SwapModel& m) {
    if (g.ColCount() != m.shownCols() || g.RowCount() != m.shownRows())
        return ::testing::AssertionFailure() << "counts " << g.ColCount() << "x" << g.RowCount() << " against "
                                             << m.shownCols() << "x" << m.shownRows();
    for (int c = 0; c < int(m.colOrigin.size()); ++c)
        for (int r = 0; r < int(m.rowOrigin.size()); ++r) {
            const QString want = SwapModel::text(m.colOrigin[size_t(c)], m.rowOrigin[size_t(r)]);
            const QString got = g.GetCellsEx(c, r);
            if (got != want)
                return ::testing::AssertionFailure() << "real column " << c << " stored row " << r << " holds "
                                                     << got.toStdString() << ", not " << want.toStdString();
        }
    for (int d = 0; d < g.ColCount(); ++d)
        if (g.ColWidths(d) != SwapModel::width(m.colOrigin[size_t(m.realCol(d))]))
            return ::testing::AssertionFailure() << "display column " << d << " is " << g.ColWidths(d) << " wide";
    for (int d = 0; d < g.RowCount(); ++d)
        if (g.RowHeights(d) != SwapModel::height(m.rowOrigin[size_t(m.storedRow(d))]))
            return ::testing::AssertionFailure() << "display row " << d << " is " << g.RowHeights(d) << " high";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(GridSwapsHiddenModel, SwapsAmongHiddenRowsAndColumnsKeepEveryRecordWhole) {
    const int kCols = 7, kRows = 9;
    for (uint32_t seed : {3u, 11u, 23u, 37u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TExStringGrid g;
        g.SetColCount(kCols);
        g.SetRowCount(kRows);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        SwapModel m;
        for (int c = 0; c < kCols; ++c) {
            m.colOrigin.push_back(c);
            g.SetColWidths(c, SwapModel::width(c));
        }
        for (int r = 0; r < kRows; ++r) {
            m.rowOrigin.push_back(r);
            g.SetRowHeights(r, SwapModel::height(r));
        }
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r < kRows; ++r) g.SetCells(c, r, SwapModel::text(c, r));
        std::string log;
        for (int step = 0; step < 300; ++step) {
            const int op = int(rng() % 6);
            if (op == 0) {
                const int c = 1 + int(rng() % (kCols - 1));
                if (m.hiddenCols.count(c) || m.shownCols() <= 3) continue;
                g.HideColumn(c);
                m.hiddenCols.insert(c);
                log += "hide col " + std::to_string(c) + "; ";
            } else if (op == 1) {
                const int c = 1 + int(rng() % (kCols - 1));
                if (!m.hiddenCols.count(c)) continue;
                g.UnHideColumn(c);
                m.hiddenCols.erase(c);
                log += "show col " + std::to_string(c) + "; ";
            } else if (op == 2) {
                const int r = 1 + int(rng() % (kRows - 1));
                if (m.hiddenRows.count(r) || m.shownRows() <= 3) continue;
                g.HideRow(r);
                m.hiddenRows.insert(r);
                log += "hide row " + std::to_string(r) + "; ";
            } else if (op == 3) {
                const int r = 1 + int(rng() % (kRows - 1));
                if (!m.hiddenRows.count(r)) continue;
                g.UnHideRow(r);
                m.hiddenRows.erase(r);
                log += "show row " + std::to_string(r) + "; ";
            } else if (op == 4) {
                const int a = 1 + int(rng() % (g.ColCount() - 1)), b = 1 + int(rng() % (g.ColCount() - 1));
                g.SwapColumns(a, b);
                std::swap(m.colOrigin[size_t(m.realCol(a))], m.colOrigin[size_t(m.realCol(b))]);
                log += "swap cols " + std::to_string(a) + "," + std::to_string(b) + "; ";
            } else {
                const int a = 1 + int(rng() % (g.RowCount() - 1)), b = 1 + int(rng() % (g.RowCount() - 1));
                g.SwapRows(a, b);
                std::swap(m.rowOrigin[size_t(m.storedRow(a))], m.rowOrigin[size_t(m.storedRow(b))]);
                log += "swap rows " + std::to_string(a) + "," + std::to_string(b) + "; ";
            }
            ASSERT_TRUE(sameAsModel(g, m)) << log;
        }
        g.UnHideColumnsAll();
        g.UnHideRowsAll();
        m.hiddenCols.clear();
        m.hiddenRows.clear();
        ASSERT_TRUE(sameAsModel(g, m)) << log;
    }
}

// A scale change sets the scaled default row height, which gives every row the default, and then
// scales the rows again: each row ends at twice the scaled default, its own height lost.
TEST(GridScale, DISABLED_AScaleChangeScalesEveryRowFromItsOwnHeightOnce) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    const int defaultHeight = g.DefaultRowHeight();
    g.SetRowHeights(2, 30);
    g.ChangeScale(2, 1);
    EXPECT_EQ(g.DefaultRowHeight(), 2 * defaultHeight);
    EXPECT_EQ(g.RowHeights(0), 2 * defaultHeight);
    EXPECT_EQ(g.RowHeights(2), 60);
    g.ChangeScale(1, 2);
    EXPECT_EQ(g.RowHeights(0), defaultHeight);
    EXPECT_EQ(g.RowHeights(2), 30);
}

// A scale change sizes only the shown columns and rows: a column or row hidden at the time comes
// back at its old size, out of step with the others.
TEST(GridScaleHidden, DISABLED_ColumnsAndRowsHiddenDuringAScaleChangeComeBackScaled) {
    // All columns and rows of one size: after the change and showing all again they are still of
    // one size, whatever the shown ones became.
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(6);
    for (int c = 0; c < 5; ++c) g.SetColWidths(c, 40);
    g.SetDefaultRowHeight(20);
    g.HideColumn(2);
    g.HideRow(3);
    g.ChangeScale(2, 1);
    EXPECT_EQ(g.ColWidths(1), 80);
    g.UnHideColumnsAll();
    g.UnHideRowsAll();
    ASSERT_EQ(g.ColCount(), 5);
    ASSERT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.ColWidths(2), g.ColWidths(1)) << "the column hidden during the change";
    EXPECT_EQ(g.RowHeights(3), g.RowHeights(2)) << "the row hidden during the change";
}

namespace {

// A grid shown in a dialog, 4 columns of 120, rows of 24, one fixed row and column.
struct ShownGrid {
    QDialog dialog;
    TExStringGrid* g;
    ShownGrid() {
        g = new TExStringGrid(&dialog);
        g->SetColCount(4);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(120);
        g->SetDefaultRowHeight(24);
        g->SetBounds(0, 0, 500, 200);
        dialog.resize(500, 220);
        dialog.show();
        QApplication::processEvents();
    }
    QImage cellShot(int c, int r) {
        g->viewport()->repaint();
        return g->viewport()->grab().toImage().copy(g->CellRect(c, r).toQRect());
    }
};

}  // namespace

// Password cells: the shown text is the password character once per character of the cell text,
// whatever the text is. A character outside the basic plane shows two password characters.
TEST(GridPasswordCells, DISABLED_ACharacterOutsideTheBasicPlaneShowsOnePasswordCharacter) {
    ShownGrid s;
    s.g->SetCells(2, 2, QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));  // three faces
    s.g->SetCells(2, 3, "***");
    s.g->SetCells(2, 4, "******");
    s.g->OnIsPasswordCell = [](QObject*, int ARow, int, bool& Value) { Value = ARow == 2; };
    const QImage faces = s.cellShot(2, 2), three = s.cellShot(2, 3), six = s.cellShot(2, 4);
    ASSERT_NE(three, six);
    EXPECT_EQ(faces, three);
    EXPECT_NE(faces, six) << "two password characters for each face";
}

// A password cell whose text is rich text is drawn by the rich-text layer from the stored text:
// the secret shows in clear instead of the password characters.
TEST(GridPasswordCells, DISABLED_ARichTextPasswordCellShowsOnlyPasswordCharacters) {
    ShownGrid s;
    const QString rtf = "{\\rtf1\\ansi secret}";
    s.g->SetCells(2, 2, rtf);
    s.g->SetCells(2, 3, rtf);
    s.g->SetCells(2, 4, QString(rtf.size(), u'*'));
    s.g->OnIsPasswordCell = [](QObject*, int ARow, int, bool& Value) { Value = ARow == 2; };
    const QImage hidden = s.cellShot(2, 2), clear = s.cellShot(2, 3), stars = s.cellShot(2, 4);
    ASSERT_NE(clear, stars);
    EXPECT_NE(hidden, clear) << "the password cell shows its rich text";
    EXPECT_EQ(hidden, stars);
}

// The column-states string read into a fresh grid of the same columns gives back what the writer
// showed: the same column at every real place, the same hidden ones, the same shown widths.
TEST(GridColumnStatesModel, StatesReadIntoAFreshGridShowTheWritersColumns) {
    const int kCols = 7;
    const auto fresh = [&](TExStringGrid& g) {
        g.SetColCount(kCols);
        g.SetRowCount(3);
        for (int c = 0; c < kCols; ++c) {
            g.SetCells(c, 0, QString("h%1").arg(c));
            g.SetCells(c, 2, QString("v%1").arg(c));
        }
    };
    for (uint32_t seed : {5u, 31u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TExStringGrid a;
        fresh(a);
        for (int c = 0; c < kCols; ++c) a.SetColWidths(c, 20 + 7 * c);
        std::string log;
        for (int step = 0; step < 40; ++step) {
            const int op = int(rng() % 4);
            if (op == 0 && a.ColCount() > 3) {
                const int c = int(rng() % kCols);
                if (a.IsHiddenColumn(c)) continue;
                a.HideColumn(c);
                log += "hide " + std::to_string(c) + "; ";
            } else if (op == 1) {
                const int c = int(rng() % kCols);
                if (!a.IsHiddenColumn(c)) continue;
                a.UnHideColumn(c);
                log += "show " + std::to_string(c) + "; ";
            } else {
                const int from = int(rng() % a.ColCount()), to = int(rng() % a.ColCount());
                ASSERT_TRUE(a.MoveColumn(from, to));
                log += "move " + std::to_string(from) + "," + std::to_string(to) + "; ";
            }
            const QString s = a.ColumnStatesToString();
            TExStringGrid b;
            fresh(b);
            b.StringToColumnStates(s);
            ASSERT_EQ(b.ColCount(), a.ColCount()) << log << s.toStdString();
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(b.GetCellsEx(c, 0), a.GetCellsEx(c, 0)) << log << s.toStdString() << " real " << c;
                ASSERT_EQ(b.GetCellsEx(c, 2), a.GetCellsEx(c, 2)) << log << s.toStdString() << " real " << c;
                ASSERT_EQ(b.IsHiddenColumn(c), a.IsHiddenColumn(c)) << log << s.toStdString() << " real " << c;
            }
            for (int d = 0; d < a.ColCount(); ++d)
                ASSERT_EQ(b.ColWidths(d), a.ColWidths(d)) << log << s.toStdString() << " display " << d;
            const QStringList fa = s.split(u'#'), fb = b.ColumnStatesToString().split(u'#');
            ASSERT_EQ(fb.value(2), fa.value(2)) << log;
            ASSERT_EQ(fb.value(3), fa.value(3)) << log;
        }
    }
}

// The visual-properties file of every look, read into a fresh grid, writes the same file again;
// with the look's colours changed by hand afterwards too.
TEST(GridVisualPropsRoundTrip, EveryLookReadsBackAsWritten) {
    QTemporaryDir dir;
    const QString first = dir.filePath("a.txt"), second = dir.filePath("b.txt");
    const auto readAll = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (int look = glStandard; look <= glCustom; ++look) {
        for (bool handChanged : {true}) {
            SCOPED_TRACE("look " + std::to_string(look) + (handChanged ? " changed" : ""));
            TExStringGrid a;
            a.SetLook(TGridLook(look));
            if (handChanged) {
                a.SetSelectionColor(0x102030);
                a.SetGridLineColor(0x405060);
                a.SetColor(0x708090);
                a.FixedFont().SetColor(0x0A0B0C);
                a.ControlLook().SetControlStyle(csBevel3D);
            }
            a.SaveVisualProps(first);
            TExStringGrid b;
            b.LoadVisualProps(first);
            b.SaveVisualProps(second);
            const QStringList la = readAll(first).split("\r\n"), lb = readAll(second).split("\r\n");
            ASSERT_EQ(la.size(), lb.size());
            for (qsizetype i = 0; i < la.size(); ++i) EXPECT_EQ(lb[i].toStdString(), la[i].toStdString());
        }
    }
}

// The print settings' texts read back as written, whatever characters they hold.
TEST(GridPrintSettingsRoundTrip, TextsReadBackAsWritten) {
    QTemporaryDir dir;
    const QString file = dir.filePath("print.ini");
    const QString texts[] = {"  spaced  ", "a=b", "x;y", "#hash", "[section]", "quote\"d\"", "\"both\"",
                             "back\\slash", QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"), "tab\there", ""};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        TExStringGrid a;
        a.PrintSettings().SetTitleText(t);
        a.PrintSettings().SetPagePrefix(t);
        a.PrintSettings().SetDateFormat(t);
        a.PrintSettings().SetTitleLines({t, t + "2"});
        a.SavePrintSettings(file, "Print");
        TExStringGrid b;
        b.LoadPrintSettings(file, "Print");
        EXPECT_EQ(b.PrintSettings().TitleText().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().PagePrefix().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().DateFormat().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().TitleLines(), (QStringList{t, t + "2"}));
    }
}

// Column positions saved by one grid and loaded by a fresh grid that hides the same columns give
// the writer's columns at every place, hidden where they were.
TEST(GridColumnPositionsModel, PositionsLoadedIntoAFreshGridShowTheWritersColumns) {
    const int kCols = 6;
    QTemporaryDir dir;
    QString ini;
    const auto fresh = [&](TExStringGrid& g) {
        g.SetColCount(kCols);
        g.SetRowCount(2);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(ini);
        g.ColumnSize().SetSection("S");
        for (int c = 0; c < kCols; ++c) g.SetCells(c, 0, QString("h%1").arg(c));
    };
    for (uint32_t seed : {17u, 41u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ini = dir.filePath(QString("pos%1.ini").arg(seed));
        std::mt19937 rng(seed);
        TExStringGrid a;
        fresh(a);
        std::string log;
        for (int step = 0; step < 25; ++step) {
            const int op = int(rng() % 4);
            if (op == 0 && a.ColCount() > 3) {
                const int c = int(rng() % kCols);
                if (a.IsHiddenColumn(c)) continue;
                a.HideColumn(c);
                log += "hide " + std::to_string(c) + "; ";
            } else if (op == 1) {
                const int c = int(rng() % kCols);
                if (!a.IsHiddenColumn(c)) continue;
                a.UnHideColumn(c);
                log += "show " + std::to_string(c) + "; ";
            } else {
                const int from = int(rng() % a.ColCount()), to = int(rng() % a.ColCount());
                ASSERT_TRUE(a.MoveColumn(from, to));
                log += "move " + std::to_string(from) + "," + std::to_string(to) + "; ";
            }
            a.SaveColPositions();
            TExStringGrid b;
            fresh(b);
            for (int c = 0; c < kCols; ++c)
                if (a.IsHiddenColumn(c)) b.HideColumn(a.GetCellsEx(c, 0).mid(1).toInt());
            b.LoadColPositions();
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(b.GetCellsEx(c, 0), a.GetCellsEx(c, 0)) << log << " real " << c;
                ASSERT_EQ(b.IsHiddenColumn(c), a.IsHiddenColumn(c)) << log << " real " << c;
            }
        }
    }
}

// A thumb dragged far past a short indicator of a grid with many rows: the rows moved overflow an
// int, wrap to a negative count, and the grid jumps to its first rows instead of its last.
TEST(GridThinScroll, DISABLED_AThumbDraggedFarDownGoesToTheLastRowsHoweverManyRows) {
    TScrollControl::TMetrics m;
    m.Extent = 40;  // the control: one fixed row of 20 and 20 pixels of track
    m.FixedExtent = 20;
    m.FirstExtent = 20;
    m.Count = 16'777'216;
    m.Fixed = 1;
    m.Visible = 1;
    m.First = 1;
    ASSERT_TRUE(TScrollControl::ThumbOf(m).Shown);
    for (int moved : {100, 1000, 3000, 30000}) {
        SCOPED_TRACE("dragged " + std::to_string(moved) + " pixels");
        EXPECT_EQ(TScrollControl::DragTarget(m, 25, 1, 25 + moved), m.Count - m.Visible);
        EXPECT_EQ(TScrollControl::DragTarget(m, 25, m.Count - 1, 25 - moved), m.Fixed);
    }
}


// The footer row strip of a grid with a hidden column shows what a grid without that column shows.
TEST(GridFooterHidden, TheFooterStripLeavesAHiddenColumnOut) {
    const auto setUp = [](TExStringGrid& g, const QStringList& footer) {
        g.resize(400, 200);
        g.SetColCount(int(footer.size()));
        g.SetRowCount(5);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        for (int c = 0; c < g.ColCount(); ++c) {
            g.SetColWidths(c, 60 + 5 * footer[c].mid(1).toInt());
            g.SetCells(c, 4, footer[c]);
            g.SetCells(c, 1, footer[c] + "body");
        }
        g.FloatingFooter().SetVisible(true);
        g.show();
        QApplication::processEvents();
        g.FooterPanel()->resize(400, 21);
    };
    TExStringGrid a, b;
    setUp(a, {"f0", "f1", "f2", "f3", "f4"});
    a.HideColumn(2);
    setUp(b, {"f0", "f1", "f3", "f4"});
    ASSERT_EQ(a.ColCount(), b.ColCount());
    const QImage ia = a.FooterPanel()->grab().toImage(), ib = b.FooterPanel()->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x) colours.insert(ia.pixel(x, y));
    ASSERT_GT(colours.size(), 3u) << "the strip shows its texts";
    EXPECT_EQ(ia, ib);
}



namespace {
// 4 columns, a fixed row and 5 rows of small numbers, shown.
struct SortGrid {
    QDialog dialog;
    TExStringGrid* g;
    SortGrid() {
        g = new TExStringGrid(&dialog);
        g->SetColCount(4);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 6; ++r) g->SetCells(c, r, QString::number((r * 7 + c * 3) % 5));
        g->SetBounds(0, 0, 300, 200);
        dialog.resize(300, 200);
        dialog.show();
        QApplication::processEvents();
    }
    QStringList column(int c) const {
        QStringList l;
        for (int r = 0; r < 6; ++r) l << g->Cells(c, r);
        return l;
    }
};
}  // namespace

// A sort text from a settings file may name columns the grid no longer has. A plain sort on one
// leaves the rows; an index sort on such columns reorders the rows by cells that do not exist.
TEST(GridSortSettingsText, DISABLED_AnIndexSortOnColumnsTheGridDoesNotHaveLeavesTheRows) {
    for (const char* t : {"u99", "d-5", "u2147483647", "d-2147483648", "i;u99;d4", "i;d77"}) {
        SCOPED_TRACE(t);
        SortGrid s;
        std::vector<QStringList> before;
        for (int c = 0; c < 4; ++c) before.push_back(s.column(c));
        try {
            s.g->SortSettings().LoadFromString(t);
        } catch (const EExGridError&) {
            // a clear refusal of the text is as good as leaving the rows
        }
        s.g->viewport()->repaint();
        for (int c = 0; c < 4; ++c) EXPECT_EQ(s.column(c), before[size_t(c)]) << "column " << c;
    }
}

// An index sort of one column's cells (SingleColumn) raises the grid's index error: the swaps read
// the sort column, which an index sort leaves at none (-1).
TEST(GridSortSettingsText, DISABLED_AnIndexSortOfOneColumnsCellsSortsThatColumn) {
    SortGrid s;
    const QStringList other = s.column(2);
    QStringList sorted = s.column(1).mid(1);
    std::sort(sorted.begin(), sorted.end());
    sorted.prepend(s.g->Cells(1, 0));
    s.g->SortSettings().SetSingleColumn(true);
    EXPECT_NO_THROW(s.g->SortSettings().LoadFromString("i;u1"));
    EXPECT_EQ(s.column(1), sorted);
    EXPECT_EQ(s.column(2), other) << "only the sorted column's cells move";
}

// Cells carrying graphics of every owning kind go through the grid's structure changes, hidden
// rows and columns, sorts and merges in a random order, then the grid goes: every graphic is freed
// once, none is read after it went (the sanitizers watch), and a bitmap handed in stays whole.
TEST(GridGraphicsOwnedThroughChanges, EveryGraphicFreedOnceWhateverTheChanges) {
    for (uint32_t seed : {4u, 9u, 27u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetBounds(0, 0, 400, 300);
        dialog.resize(400, 300);
        g->SetColCount(6);
        g->SetRowCount(10);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        plat::TBitmap outside;  // handed in, stays the caller's
        outside.SetSize(8, 8);
        const auto decorate = [&](int c, int r) {
            switch (rng() % 7) {
            case 0: g->CreateBitmap(c, r, false, 0, 0)->SetSize(6, 6); break;
            case 1: g->AddComment(c, r, "note"); break;
            case 2: g->AddProgress(c, r, 0xFF, 0xFF00); break;
            case 3: g->AddCheckBox(c, r, bool(rng() % 2), false); break;
            case 4: g->AddBitmap(c, r, &outside, false, 0, 0); break;
            case 5: g->AddRadio(c, r, 0, 1, {"a", "b"}); break;
            default: g->AddBalloon(c, r, "t", "x", 1); break;
            }
        };
        for (int c = 1; c < 6; ++c)
            for (int r = 1; r < 10; ++r) {
                g->SetCells(c, r, QString::number(int(rng() % 50)));
                if (rng() % 2) decorate(c, r);
            }
        dialog.show();
        QApplication::processEvents();
        for (int step = 0; step < 200; ++step) {
            const int cols = g->ColCount(), rows = g->RowCount();
            const int c = 1 + int(rng() % std::max(1, cols - 1)), r = 1 + int(rng() % std::max(1, rows - 1));
            switch (rng() % 14) {
            case 0: if (rows < 30) g->InsertRows(r, 1 + int(rng() % 2)); break;
            case 1: if (rows > 4) g->RemoveRows(r, 1); break;
            case 2: if (cols < 12) g->InsertCols(g->RealColIndex(c), 1); break;
            case 3: if (cols > 3) g->RemoveCols(g->RealColIndex(c), 1); break;
            case 4: if (cols > 3) (void)g->MoveColumn(c, 1 + int(rng() % (cols - 1))); break;
            case 5: g->SwapRows(r, 1 + int(rng() % (rows - 1))); break;
            case 6: g->SwapColumns(c, 1 + int(rng() % (cols - 1))); break;
            case 7: if (rows > 4) g->HideRow(g->RealRowIndex(r)); break;
            case 8: g->UnHideRowsAll(); break;
            case 9: if (cols > 3) g->HideColumn(g->RealColIndex(c)); break;
            case 10: g->UnHideColumnsAll(); break;
            case 11:
                g->SortSettings().SetColumn(g->RealColIndex(c));
                g->QSort();
                break;
            case 12: g->ClearRect(g->RealColIndex(c), r, g->RealColIndex(c), r); break;
            default: decorate(g->RealColIndex(c), r); break;
            }
            if (step % 20 == 0) g->viewport()->repaint();
        }
        g->viewport()->repaint();
        delete g;
        EXPECT_EQ(outside.Width(), 8) << "the bitmap handed in is still whole";
    }
}

// Cells picked one by one (disjunct cell selection) are listed by display column and shown row;
// only a removal of rows or columns moves the list. A column or row hidden, inserted, moved or
// swapped leaves the pick on the place, so it lands on another cell.
TEST(GridDisjunctCells, DISABLED_PickedCellsStayOnTheirCellsThroughColumnAndRowChanges) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int col, row;  // where the picked cell (text "x") stands afterwards
    } cases[] = {
        {"column left of it hidden", [](TExStringGrid& g) { g.HideColumn(1); }, 2, 3},
        {"column inserted left of it", [](TExStringGrid& g) { g.InsertCols(1, 1); }, 4, 3},
        {"column left of it removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, 2, 3},
        {"its column moved", [](TExStringGrid& g) { (void)g.MoveColumn(3, 1); }, 1, 3},
        {"its column swapped", [](TExStringGrid& g) { g.SwapColumns(3, 1); }, 1, 3},
        {"row above it hidden", [](TExStringGrid& g) { g.HideRow(1); }, 3, 2},
        {"row inserted above it", [](TExStringGrid& g) { g.InsertRows(1, 1); }, 3, 4},
        {"row above it removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(8);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.MouseActions().SetDisjunctCellSelect(true);
        g.SetCells(3, 3, "x");
        g.SetSelectedCells(3, 3, true);
        ASSERT_TRUE(g.IsSelected(3, 3));
        c.change(g);
        ASSERT_EQ(g.Cells(g.RealColIndex(c.col), c.row), "x");
        EXPECT_TRUE(g.IsSelected(c.col, c.row));
        EXPECT_EQ(g.SelectedCellsCount(), 1);
        for (int col = 1; col < g.ColCount(); ++col)
            for (int row = 1; row < g.RowCount(); ++row)
                if (col != c.col || row != c.row) EXPECT_FALSE(g.IsSelected(col, row)) << col << "," << row;
    }
}

// Rows picked one by one (disjunct row selection, not kept by record) are marked by shown row. A row
// exchange or a sort among hidden rows exchanges the marks of the stored rows under them instead:
// the mark stays behind, or lands on a row nobody picked.
TEST(GridDisjunctRows, DISABLED_APickedRowKeepsItsMarkThroughAnExchangeAmongHiddenRows) {
    for (bool sortIt : {false, true}) {
        SCOPED_TRACE(sortIt ? "sorted" : "swapped");
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(10);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(false);
        g.Navigation().SetMoveRowOnSort(true);
        {
            auto o = g.Options();
            o.include(plat::goRowSelect);
            g.SetOptions(o);
        }
        for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString::number(10 - r));  // 9 .. 1
        g.HideRow(2);  // the row holding 8
        ASSERT_EQ(g.Cells(1, 4), "5");
        g.SetRowSelect(4, true);  // the shown row holding 5
        ASSERT_TRUE(g.IsSelected(1, 4));
        if (sortIt) {
            g.SortSettings().SetColumn(1);
            g.SortSettings().SetDirection(sdAscending);
            g.QSort();
        } else {
            g.SwapRows(4, 6);
        }
        int marked = -1, count = 0;
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.IsSelected(1, r)) {
                marked = r;
                ++count;
            }
        EXPECT_EQ(count, 1);
        ASSERT_GE(marked, 0);
        EXPECT_EQ(g.Cells(1, marked), "5") << "the mark stands on the row holding " << g.Cells(1, marked).toStdString();
    }
}

// Row marks (disabled, modified, picked) go with their rows when rows are hidden, inserted,
// removed or exchanged among hidden ones (a picked row's exchange: the disabled test above).
TEST(GridRowMarks, RowMarksFollowTheirRowsThroughRowChanges) {
    enum Mark { Disabled, Modified, Picked };
    const char* markNames[] = {"disabled", "modified", "picked"};
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"row above hidden", [](TExStringGrid& g) { g.HideRow(2); }},
        {"row above hidden and shown again", [](TExStringGrid& g) { g.HideRow(2); g.UnHideRow(2); }},
        {"row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"exchanged among hidden rows", [](TExStringGrid& g) { g.HideRow(2); g.SwapRows(4, 6); }},
    };
    for (int mark = Disabled; mark <= Picked; ++mark)
        for (const Case& c : cases) {
            if (mark == Picked && std::string(c.name).starts_with("exchanged")) continue;
            SCOPED_TRACE(std::string(markNames[mark]) + ", " + c.name);
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(10);
            g.SetFixedRows(1);
            g.SetFixedCols(1);
            g.ShowModified().SetEnabled(true);
            g.MouseActions().SetDisjunctRowSelect(true);
            auto o = g.Options();
            o.include(plat::goRowSelect);
            g.SetOptions(o);
            for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString("r%1").arg(r));
            const auto marked = [&](int r) {
                return mark == Disabled ? !g.GetRowEnabled(r) : mark == Modified ? g.GetRowModified(r) : g.IsSelected(1, r);
            };
            if (mark == Disabled) g.SetRowEnabled(5, false);
            if (mark == Modified) g.SetRowModified(5, true);
            if (mark == Picked) g.SetRowSelect(5, true);
            ASSERT_TRUE(marked(5));
            c.change(g);
            for (int r = 1; r < g.RowCount(); ++r)
                EXPECT_EQ(marked(r), g.Cells(1, r) == "r5") << "row " << r << " holding " << g.Cells(1, r).toStdString();
        }
}

// Merged blocks under row and column exchanges, hidden rows and columns, then painted and walked:
// no block reaches outside the grid or reads a cell that is gone (the sanitizers watch), and every
// cell reports a base cell inside the grid.
TEST(GridMergedSwaps, MergedBlocksThroughExchangesStayInsideTheGrid) {
    for (uint32_t seed : {6u, 33u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetBounds(0, 0, 400, 300);
        dialog.resize(400, 300);
        g->SetColCount(6);
        g->SetRowCount(9);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 9; ++r) g->SetCells(c, r, QString("%1.%2").arg(c).arg(r));
        dialog.show();
        QApplication::processEvents();
        std::string log;
        for (int step = 0; step < 50; ++step) {
            const int cols = g->ColCount(), rows = g->RowCount();
            const int c = 1 + int(rng() % (cols - 1)), r = 1 + int(rng() % (rows - 1));
            const int c2 = 1 + int(rng() % (cols - 1)), r2 = 1 + int(rng() % (rows - 1));
            // Blocks that fit the shown grid from their cell.
            const int kind = int(rng() % 7), w = 1 + int(rng() % std::min(3, cols - c)),
                      h = 1 + int(rng() % std::min(3, rows - r));
            const char* names[] = {"merge", "swapc", "swapr", "hider", "showr", "hidec", "showc"};
            log += std::string(names[kind]) + " " + std::to_string(c) + "," + std::to_string(r) + " " +
                   std::to_string(c2) + "," + std::to_string(r2) + " " + std::to_string(w) + "x" + std::to_string(h) + "; ";
            const auto op = [&] {
                switch (kind) {
                case 0: g->MergeCells(g->RealColIndex(c), r, w, h); break;
                case 1: g->SwapColumns(c, c2); break;
                case 2: g->SwapRows(r, r2); break;
                case 3: if (rows > 4) g->HideRow(g->RealRowIndex(r)); break;
                case 4: g->UnHideRowsAll(); break;
                case 5: if (cols > 3) g->HideColumn(g->RealColIndex(c)); break;
                default: g->UnHideColumnsAll(); break;
                }
            };
            ASSERT_NO_THROW(op()) << log;
            ASSERT_NO_THROW(g->viewport()->repaint()) << log;
            for (int col = 0; col < g->ColCount(); ++col)
                for (int row = 0; row < g->RowCount(); ++row) {
                    const plat::TGridCoord b = g->BaseCell(g->RealColIndex(col), row);
                    ASSERT_TRUE(b.X >= 0 && b.X < g->TotalColCount() && b.Y >= 0 && b.Y < g->RowCount())
                        << log << " cell " << col << "," << row << " base " << b.X << "," << b.Y;
                }
        }
        g->UnHideRowsAll();
        g->UnHideColumnsAll();
        g->viewport()->repaint();
    }
}

// A picked row (disjunct row selection with whole-row selection) shows the selection colour in
// every normal column, also its last shown one beside a hidden column.
TEST(GridDisjunctRows, APickedRowShowsTheSelectionInItsLastColumnBesideAHiddenOne) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "a column hidden" : "all columns shown");
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetColCount(6);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(60);
        g->SetBounds(0, 0, 420, 200);
        dialog.resize(420, 200);
        g->MouseActions().SetDisjunctRowSelect(true);
        auto o = g->Options();
        o.include(plat::goRowSelect);
        g->SetOptions(o);
        g->SetSelectionColor(0x0000FF);
        dialog.show();
        QApplication::processEvents();
        if (hide) g->HideColumn(2);
        g->SetRowSelect(3, true);
        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        const auto middle = [&](int c, int r) {
            const QRect q = g->CellRect(c, r).toQRect();
            return img.pixel(q.center()) & 0xFFFFFF;
        };
        const int last = g->ColCount() - 1;
        ASSERT_NE(middle(1, 3), middle(1, 4)) << "the picked row shows a colour of its own";
        for (int c = 1; c <= last; ++c) EXPECT_EQ(middle(c, 3), middle(1, 3)) << "column " << c;
    }
}

// The column-states string carries the widths of the shown columns only (the default width stands
// for each hidden one): a hidden column read back comes out at the default width, not its own.
TEST(GridColumnStatesModel, DISABLED_AHiddenColumnReadBackKeepsItsOwnWidth) {
    TExStringGrid a;
    a.SetColCount(5);
    for (int c = 0; c < 5; ++c) a.SetColWidths(c, 40 + 10 * c);
    a.HideColumn(2);
    const QString s = a.ColumnStatesToString();
    TExStringGrid b;
    b.SetColCount(5);
    b.StringToColumnStates(s);
    ASSERT_TRUE(b.IsHiddenColumn(2)) << s.toStdString();
    a.UnHideColumnsAll();
    b.UnHideColumnsAll();
    for (int c = 0; c < 5; ++c) EXPECT_EQ(b.ColWidths(c), a.ColWidths(c)) << "column " << c << " from " << s.toStdString();
}
