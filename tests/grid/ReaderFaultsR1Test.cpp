// Faults found in the grid's use of its cell image lists, each held by a test that fails on the
// present code (disabled so the program stays green) with what goes wrong above it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QTest>
#include <functional>
#include <random>
#include <string>

#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditBtns.h"
#include "tests/support/EventWait.h"

namespace {

// Gathers what the grid's surface is asked to paint.
class PaintLog : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

struct ShownImagesGrid {
    plat::TImageList images;
    QWidget form;
    TExStringGrid g{&form};

    ShownImagesGrid() {
        form.resize(520, 360);
        g.setGeometry(0, 0, 500, 340);
        g.SetGridImages(&images);
        g.SetColCount(5);
        g.SetRowCount(10);
        g.SetDefaultRowHeight(24);
        form.show();
    }
    ~ShownImagesGrid() { g.SetGridImages(nullptr); }

    // Adds an image to the list the cell (real column, row) shows; true when the cell was repainted.
    bool addRepaints(QPoint cell) {
        TIntList* list = g.GetCellImages(cell.x(), cell.y());
        if (!list) {
            ADD_FAILURE() << "no image list at " << cell.x() << "," << cell.y();
            return false;
        }
        QCoreApplication::processEvents();
        PaintLog log;
        g.viewport()->installEventFilter(&log);
        list->Add(0);
        QCoreApplication::processEvents();
        g.viewport()->removeEventFilter(&log);
        const QRect shown = g.CellRect(g.DisplColIndex(cell.x()), cell.y()).toQRect();
        return !shown.isEmpty() && log.painted.contains(shown.center());
    }
};

struct Case {
    const char* name;
    // Gives a cell an image list and changes the grid; answers the cell that now holds the list.
    std::function<QPoint(TExStringGrid&)> arrange;
};

std::string caseName(const testing::TestParamInfo<Case>& i) {
    return i.param.name;
}

const Case kCases[] = {
    // An image list read from the grid's own binary cell stream is made without the grid's repaint
    // handler: a change to it never shows until something else repaints the cell.
    {"LoadedFromBinaryStream",
     [](TExStringGrid& g) {
         g.AddMultiImage(2, 3, 1, haLeft, vaTop);
         g.GetCellImages(2, 3)->Add(0);
         QBuffer buffer;
         buffer.open(QIODevice::ReadWrite);
         EXPECT_TRUE(g.SaveToBinStream(&buffer));
         g.Clear();
         g.RemoveCellGraphic(2, 3);
         buffer.seek(0);
         EXPECT_TRUE(g.LoadFromBinStream(&buffer));
         return QPoint(2, 3);
     }},
    // The handler looks for its list along the row and the column it last knew; a row move and a
    // column move between two changes leave it on neither, and the cell is not repainted.
    {"RowAndColumnMoved",
     [](TExStringGrid& g) {
         g.AddMultiImage(1, 6, 1, haLeft, vaTop);
         g.MoveRow(6, 2);
         g.MoveColumn(1, 3);
         return QPoint(3, 2);
     }},
};

class CellImagesRepaintR1 : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(CellImagesRepaintR1, DISABLED_AnImageAddedRepaintsTheCellThatShowsTheList) {
    const Case& c = GetParam();
    ShownImagesGrid s;
    ASSERT_TRUE(testing_support::waitForWindowExposed(&s.form));
    const QPoint cell = c.arrange(s.g);
    EXPECT_TRUE(s.addRepaints(cell)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Changes, CellImagesRepaintR1, testing::ValuesIn(kCases), caseName);

// A column grid's items describe the columns they stand at (real index), whatever is done to the
// columns: random moves, hides, unhides, insertions, removals and count changes against a plain
// record of which item belongs to which column (the item's name is written into the column's row 1).
TEST(ColumnGridItemsModel, EachItemStaysWithItsColumnThroughRandomColumnChanges) {
    const unsigned seed = 4103;
    std::mt19937 rng(seed);
    TExColumnGrid g;
    g.SetRowCount(3);
    g.SetColCount(8);
    int next = 0;
    const auto tag = [&](int c) {
        const QString id = QStringLiteral("k%1").arg(next++);
        g.Columns().Items(c).Name = id;
        g.SetCells(c, 1, id);
    };
    for (int c = 0; c < g.TotalColCount(); ++c) tag(c);
    for (int step = 0; step < 300; ++step) {
        const int total = g.TotalColCount(), shown = g.ColCount();
        const int op = int(rng() % 6);
        std::string what;
        switch (op) {
            case 0: {
                const int f = 1 + int(rng() % unsigned(std::max(1, shown - 1)));
                const int t = 1 + int(rng() % unsigned(std::max(1, shown - 1)));
                what = "MoveColumn " + std::to_string(f) + " " + std::to_string(t);
                if (f < shown && t < shown) g.MoveColumn(f, t);
                break;
            }
            case 1: {
                const int c = 1 + int(rng() % unsigned(std::max(1, total - 1)));
                what = "HideColumn " + std::to_string(c);
                if (shown > 3 && c < total) g.HideColumn(c);
                break;
            }
            case 2: {
                const int c = int(rng() % unsigned(total));
                what = "UnHideColumn " + std::to_string(c);
                g.UnHideColumn(c);
                break;
            }
            case 3: {
                const int c = 1 + int(rng() % unsigned(total));
                what = "InsertCols " + std::to_string(c);
                if (total < 14) {
                    g.InsertCols(c, 1);
                    if (g.TotalColCount() == total + 1) tag(std::min(c, g.TotalColCount() - 1));
                }
                break;
            }
            case 4: {
                const int c = 1 + int(rng() % unsigned(std::max(1, total - 1)));
                what = "RemoveCols " + std::to_string(c);
                if (shown > 3 && c < total) g.RemoveCols(c, 1);
                break;
            }
            case 5: {
                const int n = 4 + int(rng() % 8);
                what = "SetColCount " + std::to_string(n);
                if (n >= 4 + g.NumHiddenColumns()) {
                    const int before = g.TotalColCount();
                    g.SetColCount(n);
                    for (int c = before; c < g.TotalColCount(); ++c) tag(c);
                }
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << ": " << what);
        ASSERT_EQ(g.Columns().Count(), g.TotalColCount());
        for (int c = 0; c < g.TotalColCount(); ++c)
            ASSERT_EQ(g.Columns().Items(c).Name, g.Cells(c, 1)) << "real column " << c;
    }
}

namespace {

// A shown grid of 4 columns and 6 rows whose data cells (r * 10 + c) edit with `kind`, with the
// editor opened by F2 on (1, 2).
struct OpenEditor {
    QWidget form;
    QPointer<TExStringGrid> g;

    explicit OpenEditor(TEditorType kind) {
        form.resize(420, 300);
        auto* raw = new TExStringGrid(&form);
        g = raw;
        raw->setGeometry(10, 10, 320, 220);
        raw->SetColCount(4);
        raw->SetRowCount(6);
        raw->SetDefaultColWidth(90);
        raw->SetOptions(raw->Options().include(plat::goEditing));
        for (int r = 1; r < 6; ++r)
            for (int c = 1; c < 4; ++c) raw->SetCells(c, r, QString::number(r * 10 + c));
        raw->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
            if (ACol >= 1) E = kind;
        };
        form.show();
    }
    bool open() {
        if (!testing_support::waitForWindowExposed(&form)) return false;
        QApplication::setActiveWindow(&form);
        g->FocusCell(1, 2);
        g->setFocus();
        key(Qt::Key_F2, Qt::NoModifier);
        return g && (g->EditorMode() || g->EditMode());
    }
    // A key as the user types it: to the focused editor, else the grid.
    void key(int k, Qt::KeyboardModifiers mods) {
        if (!g) return;
        QWidget* t = QApplication::focusWidget();
        if (!t || (t != g && !g->isAncestorOf(t))) t = g.data();
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(t, &press);
        if (!keep) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(t, &release);
    }
};

}  // namespace

// The button editor's paste asks OnClipboardBeforePasteCell and then stores into whatever cell is
// current: a handler that removed the row above leaves the edit's record at another row, and the
// pasted text lands in the record that moved up into the edited row (the text editor refuses then).
TEST(EditorPaste, DISABLED_APasteWhoseHandlerMovedTheRowsWritesIntoNoOtherRecord) {
    for (const TEditorType kind : {edNormal, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        ASSERT_TRUE(s.open());
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        s.g->OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) { s.g->RemoveRows(1, 1); };
        s.key(Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::processEvents();
        ASSERT_TRUE(s.g);
        // Row 1 (11) went; the record 31 now stands at row 2, where the edit was.
        EXPECT_EQ(s.g->Cells(1, 2), QStringLiteral("31"));
        EXPECT_EQ(s.g->Cells(1, 3), QStringLiteral("41"));
    }
}

// The paste sets the editor's text, whose change handler (OnEditChange) may free the grid and the
// editor with it; both the button editor and the text editor then go on with the freed editor
// (SetMaxLength, SetModified) and grid: use after free.
TEST(EditorPaste, DISABLED_AChangeHandlerFreeingTheGridDuringAPasteEndsThePaste) {
    for (const TEditorType kind : {edEditBtn, edNormal}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        ASSERT_TRUE(s.open());
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        int calls = 0;
        s.g->OnEditChange = [&](QObject*, int, int, const QString&) {
            if (calls++ == 0) delete s.g.data();
        };
        s.key(Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(s.g.isNull());
    }
}

// The look-up completion sets the editor's text after a typed key; the change handler this fires
// (OnEditChange) may free the grid and the editor with it, and the completion goes on in the freed
// editor (the text editor's SetModified, the button editor's Select): use after free.
TEST(EditorLookup, DISABLED_AChangeHandlerFreeingTheGridDuringACompletionEndsIt) {
    for (const TEditorType kind : {edNormal, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        OpenEditor s(kind);
        s.g->SetLookup(true);
        s.g->SetLookupItems({QStringLiteral("Abc")});
        s.g->SetCells(1, 2, QString());
        ASSERT_TRUE(s.open());
        int calls = 0;
        // The typed "A" is the first change, the completion to "Abc" the second.
        s.g->OnEditChange = [&](QObject*, int, int, const QString& text) {
            ++calls;
            if (text == QStringLiteral("Abc") && s.g) delete s.g.data();
        };
        QWidget* t = QApplication::focusWidget();
        ASSERT_NE(t, nullptr);
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
        QApplication::sendEvent(t, &press);
        if (keep) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
            QApplication::sendEvent(t, &release);
        }
        // The key-up (and the completion with it) comes from a timer.
        for (int i = 0; i < 100 && s.g; ++i) QTest::qWait(5);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (s.g) s.g->OnEditChange = nullptr;
        EXPECT_GE(calls, 1);
        EXPECT_TRUE(s.g.isNull()) << "the completion to Abc did not come";
    }
}

// A cell the grid answers as not editable (a column grid's read-only column; a string grid whose
// OnCanEditCell says no), reached right after an edit of the cell left of it ended by Enter: by
// Right or a click it stays protected, but reached by FocusCell (the program's cursor move, also
// the grid's own after some edits) a typed character opens the text editor on it and Enter stores
// the typed text in the read-only cell.
TEST(ReadOnlyCells, DISABLED_ATypedCharacterOnACellThatCannotBeEditedChangesNothing) {
    for (const int road : {0, 1, 2}) {
        for (const bool columnGrid : {true, false}) {
            SCOPED_TRACE(road == 0 ? "Right" : road == 1 ? "click" : "FocusCell");
            SCOPED_TRACE(columnGrid ? "column grid, read-only column 3"
                                    : "string grid, OnCanEditCell refusing column 3");
            QWidget form;
            form.resize(620, 300);
            TExStringGrid* g = nullptr;
            if (columnGrid) {
                auto* cg = new TExColumnGrid(&form);
                g = cg;
                cg->SetColCount(6);
                cg->Columns().Items(3).ReadOnly = true;
            } else {
                g = new TExStringGrid(&form);
                g->SetColCount(6);
                g->OnCanEditCell = [](QObject*, int, int ACol, bool& CanEdit) {
                    if (ACol == 3) CanEdit = false;
                };
            }
            g->setGeometry(10, 10, 600, 220);
            g->SetRowCount(4);
            g->SetDefaultColWidth(80);
            g->SetOptions(g->Options().include(plat::goEditing));
            for (int c = 1; c < 6; ++c) g->SetCells(c, 1, QStringLiteral("v%1").arg(c));
            form.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
            QApplication::setActiveWindow(&form);
            ASSERT_FALSE(g->IsEditable(3, 1));
            const auto type = [&](Qt::Key k) {
                QWidget* f = QApplication::focusWidget();
                QTest::keyClick(f ? f : g, k);
                QApplication::processEvents();
            };
            g->FocusCell(2, 1);
            g->setFocus();
            type(Qt::Key_X);
            type(Qt::Key_Return);
            ASSERT_EQ(g->Cells(2, 1), QStringLiteral("x"));
            ASSERT_FALSE(g->EditorMode());
            if (road == 0) {
                type(Qt::Key_Right);
            } else if (road == 1) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, 1).toQRect().center());
                QApplication::processEvents();
            } else {
                g->FocusCell(3, 1);
                g->setFocus();
            }
            ASSERT_EQ(g->Col(), 3);
            type(Qt::Key_X);
            EXPECT_FALSE(g->EditorMode()) << "an editor opened on the read-only cell";
            type(Qt::Key_Return);
            EXPECT_EQ(g->Cells(3, 1), QStringLiteral("v3"));
        }
    }
}
