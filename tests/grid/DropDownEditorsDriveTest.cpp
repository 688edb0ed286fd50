// A track-bar cell whose number lies beyond the bar's range, and the text-holding drop-down
// editors driven by random keys, typed as a user types them, against a
// plain model of the cells, the cursor and the editor: F2 and typed characters open the editor,
// the caret keys and Backspace change its text, Enter, Up, Down, Page Up and Page Down write it
// into the record it was opened on (Up and Down then move), Escape drops it. Between the keys the
// program hides and shows rows and writes cells, and a hidden column sits left of the edited ones,
// so the display and real columns differ and rows move under the cursor.
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Real column 0 is the fixed one and real column 1 is hidden, so the cursor moves over display
// columns 1 to 3, and kRealCols - 2 is the rightmost of them.
constexpr int kRealCols = 5;  // real column 1 is hidden: the display shows 0, 2, 3, 4
constexpr int kRecords = 7;   // record 0 is the fixed row

// What the grid should hold, worked out from the keys and program calls alone. Each step of walk
// changes the grid and this model side by side, and compare then sets them against each other.
// Cells are kept by record and real column, the cursor by display position, so every access from
// the cursor goes through recordAt and realOf.
struct Model {
    // cells[record][real column]
    std::vector<std::vector<QString>> cells;
    std::vector<bool> hidden;  // per record
    int col = 1, row = 1;      // display
    bool editing = false;
    // Set when the editor opens and used by commit, so the text goes to the cell the edit began
    // on, whatever the cursor says by then. Both mean something only once an edit has been opened.
    int editRecord = -1, editReal = -1;
    // text, caret and selAll describe the open editor. They keep stale values after an edit ends,
    // which does no harm because each opening sets all three anew.
    QString text;
    int caret = 0;
    bool selAll = false;

    // Skips hidden real column 1: display 1 is real 2, display 3 is real 4, and the fixed column 0
    // stays 0.
    static int realOf(int displayCol) { return displayCol == 0 ? 0 : displayCol + 1; }
    // The position in the result is the display row and the value is the record. With record 2
    // hidden it returns 0, 1, 3, 4, 5, 6, so display row 2 is record 3.
    std::vector<int> shownRecords() const {
        std::vector<int> out;
        for (int r = 0; r < kRecords; ++r)
            if (!hidden[size_t(r)]) out.push_back(r);
        return out;
    }
    // Counts the fixed row too, so the last display row is rows() - 1.
    int rows() const { return int(shownRecords().size()); }
    // The display row must be below rows(); nothing checks it here.
    int recordAt(int displayRow) const { return shownRecords()[size_t(displayRow)]; }
    void commit() {
        cells[size_t(editRecord)][size_t(editReal)] = text;
        editing = false;
    }
};

// A window with one editable grid in which every cell gets the same editor kind. The grid is a
// child of host and is destroyed with it.
struct Bench {
    QWidget host;
    TExStringGrid* g;
    TEditorType kind;

    explicit Bench(TEditorType Kind) : kind(Kind) {
        host.resize(620, 320);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 600, 300);
        g->SetColCount(kRealCols);
        g->SetRowCount(kRecords);
        g->SetDefaultColWidth(110);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        // The handler reads kind through this, so the Bench must outlive the grid's use, which
        // holds because host, a member, owns the grid.
        g->OnGetEditorType = [this](QObject*, int, int, TEditorType& E) { E = kind; };
        host.show();
        host.activateWindow();
        // The keys go to the application's focus widget, which exists only while a window is
        // active. ASSERT_TRUE cannot be used in a constructor because it returns, so a failure
        // here is recorded and the run goes on.
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
    }
    // Sends the key to whichever widget has the focus, the grid or its open editor, as a keyboard
    // would. Running the events afterwards lets queued work finish before the caller looks at the
    // grid.
    static void key(int k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QApplication::processEvents();
    }
    static void typeChar(char c) {
        QTest::keyClick(QApplication::focusWidget(), c);
        QApplication::processEvents();
    }
};

// Every shown cell against the model; a text naming the first difference, or empty.
QString compare(TExStringGrid& g, const Model& m) {
    // The row count is compared first, since the loop below relies on both sides having the same
    // display rows.
    const std::vector<int> shown = m.shownRecords();
    if (g.RowCount() != int(shown.size())) return QStringLiteral("row count %1, model %2").arg(g.RowCount()).arg(shown.size());
    // Cells is read with a real column and a display row, so only the row is translated to a
    // record. Hidden column 1 is compared as well; hidden records are not, until they are shown
    // again.
    for (int r = 1; r < int(shown.size()); ++r)
        for (int c = 1; c < kRealCols; ++c)
            if (g.Cells(c, r) != m.cells[size_t(shown[size_t(r)])][size_t(c)])
                return QStringLiteral("cell real %1, row %2: '%3', model '%4'")
                    .arg(c)
                    .arg(r)
                    .arg(g.Cells(c, r), m.cells[size_t(shown[size_t(r)])][size_t(c)]);
    if (g.EditMode() != m.editing) return QStringLiteral("editing %1, model %2").arg(g.EditMode()).arg(m.editing);
    if (g.Col() != m.col || g.Row() != m.row)
        return QStringLiteral("cursor %1,%2, model %3,%4").arg(g.Col()).arg(g.Row()).arg(m.col).arg(m.row);
    if (m.editing) {
        // The cast holds because the walks use drop-down kinds only.
        auto* dd = static_cast<dropdowns::TExCustomDropDown*>(g.EditCtrl());
        if (!dd) return QStringLiteral("no editor");
        // Caret and selection are not compared directly. If they drift from the model, a later
        // typed character or Backspace lands elsewhere and the text differs then.
        if (dd->Text() != m.text) return QStringLiteral("editor '%1', model '%2'").arg(dd->Text(), m.text);
    }
    return {};
}

// Makes the given number of random steps, each applied to grid and model and then compared, and
// stops at the first difference with the list of steps that led to it.
void walk(TEditorType kind, unsigned seed, int steps) {
    Bench b(kind);
    TExStringGrid& g = *b.g;
    Model m;
    m.cells.assign(kRecords, std::vector<QString>(kRealCols));
    m.hidden.assign(kRecords, false);
    for (int r = 1; r < kRecords; ++r)
        for (int c = 1; c < kRealCols; ++c) {
            // Each cell starts with its own text, b1 for column 1 of record 1 up to e6 for column
            // 4 of record 6, so a value read from the wrong place shows.
            m.cells[size_t(r)][size_t(c)] = QStringLiteral("%1%2").arg(QChar(u'a' + c)).arg(r);
            g.SetCells(c, r, m.cells[size_t(r)][size_t(c)]);
        }
    g.HideColumn(1);
    // Display column 1 and row 1, the position the model starts from.
    g.FocusCell(1, 1);
    g.setFocus();
    QApplication::processEvents();
    std::mt19937 rng(seed);
    // A number from 0 to n - 1; n must be above zero. The plain remainder of mt19937 gives the
    // same walk for the same seed with any standard library.
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    QString trace;
    for (int step = 0; step < steps; ++step) {
        // Without an edit, 0 to 8 pick a grid key or a program change; with one, 0 to 10 pick an
        // editor key. Rows and cells are therefore changed by the program only while no editor is
        // open.
        const int choice = below(m.editing ? 11 : 9);
        QString what;
        if (!m.editing) {
            switch (choice) {
                case 0:
                    what = "F2";
                    b.key(Qt::Key_F2);
                    m.editing = true;
                    m.editRecord = m.recordAt(m.row);
                    m.editReal = Model::realOf(m.col);
                    // F2 opens on the stored text with all of it selected, so the next typed
                    // character replaces it and Backspace empties it.
                    m.text = m.cells[size_t(m.editRecord)][size_t(m.editReal)];
                    m.caret = int(m.text.size());
                    m.selAll = true;
                    break;
                case 1: {
                    const char c = char('x' + below(3));
                    what = QStringLiteral("type %1 on the grid").arg(c);
                    b.typeChar(c);
                    m.editing = true;
                    m.editRecord = m.recordAt(m.row);
                    m.editReal = Model::realOf(m.col);
                    // A character typed on the grid replaces the old text and leaves nothing
                    // selected, so the next character is added after it.
                    m.text = QString(QChar(c));
                    m.caret = 1;
                    m.selAll = false;
                    break;
                }
                case 2: what = "Left"; b.key(Qt::Key_Left); m.col = std::max(1, m.col - 1); break;
                case 3: what = "Right"; b.key(Qt::Key_Right); m.col = std::min(kRealCols - 2, m.col + 1); break;
                case 4: what = "Up"; b.key(Qt::Key_Up); m.row = std::max(1, m.row - 1); break;
                case 5: what = "Down"; b.key(Qt::Key_Down); m.row = std::min(m.rows() - 1, m.row + 1); break;
                case 6: {
                    // The program hides a shown row other than the current one.
                    const int r = 1 + below(m.rows() - 1);
                    // At least three rows stay, the fixed one and two others, so the
                    // below(m.rows() - 1) calls never get zero.
                    if (r == m.row || m.rows() <= 3) { what = "nothing"; break; }
                    // Hiding takes the real row: the record's own index.
                    const int record = m.recordAt(r);
                    what = QStringLiteral("hide row %1 (record %2)").arg(r).arg(record);
                    const int curRecord = m.recordAt(m.row);
                    m.hidden[size_t(record)] = true;
                    g.HideRow(record);
                    QApplication::processEvents();
                    // The cursor stays on its record.
                    const std::vector<int> shown = m.shownRecords();
                    // The record is always found, because the current row is never the one hidden.
                    // With the cursor on row 4 and row 2 hidden, the record moves up to row 3.
                    m.row = int(std::find(shown.begin(), shown.end(), curRecord) - shown.begin());
                    break;
                }
                case 7: {
                    what = "show all rows";
                    const int curRecord = m.recordAt(m.row);
                    std::fill(m.hidden.begin(), m.hidden.end(), false);
                    g.UnHideRowsAll();
                    QApplication::processEvents();
                    const std::vector<int> shown = m.shownRecords();
                    m.row = int(std::find(shown.begin(), shown.end(), curRecord) - shown.begin());
                    break;
                }
                default: {
                    // The program writes a cell (real column, display row).
                    const int c = 2 + below(kRealCols - 2), r = 1 + below(m.rows() - 1);
                    // The step number makes each written value unique within the walk, so a write
                    // that lands in the wrong row cannot pass for another.
                    const QString v = QStringLiteral("w%1").arg(step);
                    what = QStringLiteral("program writes %1 at %2,%3").arg(v).arg(c).arg(r);
                    g.SetCells(c, r, v);
                    m.cells[size_t(m.recordAt(r))][size_t(c)] = v;
                    break;
                }
            }
        } else {
            switch (choice) {
                case 0:
                case 1:
                case 2: {
                    const char c = char('x' + below(3));
                    what = QStringLiteral("type %1").arg(c);
                    b.typeChar(c);
                    if (m.selAll) {
                        m.text = QString(QChar(c));
                        m.caret = 1;
                    } else {
                        m.text.insert(m.caret, QChar(c));
                        ++m.caret;
                    }
                    m.selAll = false;
                    break;
                }
                case 3:
                    what = "Backspace";
                    b.key(Qt::Key_Backspace);
                    if (m.selAll) {
                        m.text.clear();
                        m.caret = 0;
                    } else if (m.caret > 0) {
                        // The caret steps back first and the character it then stands before goes:
                        // caret 3 in abc removes index 2. At caret 0 nothing happens.
                        m.text.remove(--m.caret, 1);
                    }
                    m.selAll = false;
                    break;
                case 4:
                    what = "Left in the edit";
                    b.key(Qt::Key_Left);
                    // With everything selected, Left drops the selection and puts the caret at its
                    // start instead of moving one character.
                    m.caret = m.selAll ? 0 : std::max(0, m.caret - 1);
                    m.selAll = false;
                    break;
                case 5:
                    what = "Home in the edit";
                    b.key(Qt::Key_Home);
                    m.caret = 0;
                    m.selAll = false;
                    break;
                case 6:
                    what = "Enter";
                    b.key(Qt::Key_Return);
                    m.commit();
                    break;
                case 7:
                    what = "Up";
                    b.key(Qt::Key_Up);
                    m.commit();
                    // On the first or last row the text is still written and the edit ended; only
                    // the cursor stays.
                    m.row = std::max(1, m.row - 1);
                    break;
                case 8:
                    what = "Down";
                    b.key(Qt::Key_Down);
                    m.commit();
                    m.row = std::min(m.rows() - 1, m.row + 1);
                    break;
                case 9: {
                    const bool up = below(2) == 0;
                    what = up ? "Page Up" : "Page Down";
                    b.key(up ? Qt::Key_PageUp : Qt::Key_PageDown);
                    // Page Up and Page Down write the text and end the edit, but the cursor is
                    // expected to stay on its row.
                    m.commit();
                    break;
                }
                default:
                    what = "Escape";
                    b.key(Qt::Key_Escape);
                    m.editing = false;
                    break;
            }
        }
        // Added before the comparison, so a failure's trace ends with the step that caused it.
        trace += QStringLiteral("\n  %1: %2").arg(step).arg(what);
        const QString diff = compare(g, m);
        if (!diff.isEmpty()) {
            ADD_FAILURE() << "kind " << int(kind) << " seed " << seed << " after step " << step << ": "
                          << diff.toStdString() << trace.toStdString();
            // Once grid and model disagree, later differences would only follow from this one.
            return;
        }
    }
    // An edit still open is dropped, so its text must not appear in the final comparison.
    if (m.editing) b.key(Qt::Key_Escape);
    std::fill(m.hidden.begin(), m.hidden.end(), false);
    m.editing = false;
    g.UnHideRowsAll();
    // The cursor is taken from the grid here, so the last comparison is about the cells, now
    // including those of records that were hidden.
    m.row = g.Row();
    m.col = g.Col();
    const QString diff = compare(g, m);
    EXPECT_TRUE(diff.isEmpty()) << "kind " << int(kind) << " seed " << seed << " at the end: " << diff.toStdString()
                                << trace.toStdString();
}

}  // namespace

TEST(DropDownEditorsDrive, RandomKeysAndRowChangesLeaveTheCellsAPlainModelHolds) {
    const TEditorType kinds[] = {edMemoDropDown, edGridDropDown};
    for (TEditorType kind : kinds)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // Printed before the walk starts, so the log names the kind and seed even if the run
            // ends inside it.
            std::printf("drop-down walk: kind %d seed %u\n", int(kind), seed);
            walk(kind, seed, 60);
        }
}

// The bar clamps its position to its range; the cell's own number is the user's and no key that
// writes nothing of his (Escape, an untouched Enter or Page Down) may clamp it. The bar is made
// first (its pop-up opened once on another cell), so that it really clamps.
TEST(DropDownEditorsDrive, TrackBarCellBeyondTheBarsRangeKeepsItsNumber) {
    Bench b(edTrackbarDropDown);
    TExStringGrid& g = *b.g;
    g.SetCells(2, 2, "3");
    g.SetCells(2, 1, "500");
    g.FocusCell(2, 2);
    g.setFocus();
    QApplication::processEvents();
    b.key(Qt::Key_F2);
    ASSERT_TRUE(g.EditMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(static_cast<dropdowns::TExCustomDropDown*>(g.EditCtrl())->DroppedDown());
    b.key(Qt::Key_Escape);
    // Escape may close only the pop-up or the edit along with it; both are accepted, as long as
    // the edit is over.
    if (g.EditMode()) b.key(Qt::Key_Escape);
    ASSERT_EQ(g.Cells(2, 2), "3");
    // Each round focuses the cell and opens the editor again, so a number clamped by one key would
    // also be seen by the next.
    for (int leave : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_PageDown)}) {
        g.FocusCell(2, 1);
        g.setFocus();
        QApplication::processEvents();
        b.key(Qt::Key_F2);
        ASSERT_TRUE(g.EditMode());
        b.key(leave);
        EXPECT_FALSE(g.EditMode()) << leave;
        EXPECT_EQ(g.Cells(2, 1), "500") << leave;
    }
}
