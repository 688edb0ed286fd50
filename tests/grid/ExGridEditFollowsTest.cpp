// An open editor and the rows and columns around it. A resize to its left or above it leaves the
// edit open on its cell with the typed text; a change that moves the cell to another row or column
// (rows above it deleted, inserted, hidden or filtered out, columns to its left hidden or moved)
// leaves an editor still open only on the same record's cell, or ends the edit; a change that
// takes the cell itself ends the edit. Either way the typed text goes to its own record only, and
// a text a validation refuses to none.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/InplaceEdit.h"
#include "platform/Clock.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kKeyCol = 0;  // the fixed column holds each record's key
constexpr int kFilterCol = 5;

struct Fixture {
    QWidget form;
    TExStringGrid* g;
    explicit Fixture(TEditorType kind) : g(new TExStringGrid(&form)) {
        form.resize(620, 360);
        g->setGeometry(0, 0, 580, 300);
        g->SetColCount(6);
        g->SetRowCount(8);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        for (int c = 1; c < 6; ++c) g->SetCells(c, 0, QStringLiteral("h%1").arg(c));
        for (int r = 1; r < 8; ++r) {
            g->SetCells(kKeyCol, r, QStringLiteral("k%1").arg(r));
            for (int c = 1; c < 5; ++c) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
            g->SetCells(kFilterCol, r, "in");
        }
        if (kind != edNormal)
            g->OnGetEditorType = [this, kind](QObject*, int, int, TEditorType& e) {
                e = kind;
                g->ClearComboString();
                for (const char* s : {"A", "B"}) g->AddComboString(s);
            };
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(int k) { QTest::keyClick(focus(), Qt::Key(k)); }
    void type(const QString& s) {
        for (QChar c : s) QTest::keyClick(focus(), c.toLatin1());
    }
    // The widget that edits the cell, shown.
    QWidget* editorWidget() const {
        if (g->InplaceEditor() && g->InplaceEditor()->isVisible()) return g->InplaceEditor();
        if (g->EditCombo() && g->EditCombo()->isVisible()) return g->EditCombo();
        return nullptr;
    }
    QString editorText() const {
        if (g->InplaceEditor() && g->InplaceEditor()->isVisible()) return g->InplaceEditor()->Text();
        return g->EditCombo()->Text();
    }
    int rowOf(const QString& key) const {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->Cells(kKeyCol, r) == key) return r;
        return -1;
    }
    // Every record's texts by key, in real columns.
    std::map<QString, QStringList> records() const {
        std::map<QString, QStringList> out;
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString k = g->Cells(kKeyCol, r);
            if (k.isEmpty()) continue;
            QStringList texts;
            for (int c = 1; c < g->TotalColCount(); ++c) texts << g->Cells(c, r);
            out[k] = texts;
        }
        return out;
    }
};

QRect relative(const QRect& editor, const QRect& cell) {
    return {editor.left() - cell.left(), editor.top() - cell.top(), editor.width() - cell.width(),
            editor.height() - cell.height()};
}

struct Case {
    const char* name;
    std::function<void(TExStringGrid&)> change;
    bool cellLeaves;   // the edited cell's row or column goes from view
    bool recordGoes;   // the edited record is deleted
    bool staysOpen = false;  // the edit goes on with the editor on its cell
};

TEST(ExGridEditFollows, EditorFollowsItsCellAndTheTextStaysInItsRecord) {
    constexpr int kCol = 2, kRow = 3;
    const QString key = QStringLiteral("k%1").arg(kRow);
    const std::vector<Case> cases = {
        {"delete a row above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, false, false},
        {"insert a row above", [](TExStringGrid& g) { g.InsertRows(1, 1); }, false, false},
        {"hide a row above", [](TExStringGrid& g) { g.HideRow(1); }, false, false},
        {"filter out a row above",
         [](TExStringGrid& g) {
             g.SetCells(kFilterCol, 1, "out");
             TFilterData& f = g.Filter().Add();
             f.Column = int16_t(kFilterCol);
             f.Condition = "in";
             g.SetFilterActive(true);
         },
         false, false},
        {"hide a column to the left", [](TExStringGrid& g) { g.HideColumn(1); }, false, false},
        {"move a column to its left", [](TExStringGrid& g) { g.MoveColumn(4, 1); }, false, false},
        {"move the column to its left away", [](TExStringGrid& g) { g.MoveColumn(1, 4); }, false, false},
        {"resize a column to the left", [](TExStringGrid& g) { g.SetColWidths(1, g.ColWidths(1) + 37); }, false,
         false, true},
        {"resize the header row", [](TExStringGrid& g) { g.SetRowHeights(0, g.RowHeights(0) + 19); }, false, false,
         true},
        {"delete its row", [](TExStringGrid& g) { g.RemoveRows(kRow, 1); }, true, true},
        {"hide its row", [](TExStringGrid& g) { g.HideRow(kRow); }, true, false},
        {"filter out its row",
         [](TExStringGrid& g) {
             g.SetCells(kFilterCol, kRow, "out");
             TFilterData& f = g.Filter().Add();
             f.Column = int16_t(kFilterCol);
             f.Condition = "in";
             g.SetFilterActive(true);
         },
         true, false},
        {"hide its column", [](TExStringGrid& g) { g.HideColumn(kCol); }, true, false},
    };
    // The text editor also with a validation that refuses the typed text: then no record gets it.
    const std::pair<TEditorType, bool> kinds[] = {{edNormal, false}, {edNormal, true}, {edComboEdit, false}};
    for (const auto& [kind, refuse] : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", kind " << int(kind) << (refuse ? ", refused" : ""));
            Fixture f(kind);
            int asked = 0;
            if (refuse)
                f.g->OnCellValidate = [&asked](QObject*, int, int, QString&, bool& valid) {
                    ++asked;
                    valid = false;
                };
            f.g->SetCol(kCol);
            f.g->SetRow(kRow);
            // What every record should hold in the end: the edited one the typed text.
            std::map<QString, QStringList> want = f.records();
            f.key(Qt::Key_F2);
            f.type("xy");
            QWidget* ed = f.editorWidget();
            ASSERT_NE(ed, nullptr);
            const QString typed = f.editorText();
            ASSERT_TRUE(typed.contains("xy"));
            const QRect offset = relative(ed->geometry(), f.g->CellRect(kCol, kRow).toQRect());
            const int realCol = f.g->RealColIndex(kCol);
            if (!refuse) want[key][realCol - 1] = typed;
            if (c.recordGoes) want.erase(key);
            if (QString(c.name) == "delete a row above") want.erase("k1");
            if (QString(c.name).startsWith("filter")) want[QString(c.name).contains("its") ? key : "k1"][kFilterCol - 1] = "out";

            c.change(*f.g);
            QApplication::processEvents();

            if (!c.cellLeaves) {
                QWidget* now = f.editorWidget();
                if (c.staysOpen) {
                    EXPECT_TRUE(f.g->EditMode());
                    EXPECT_NE(now, nullptr) << "the editor closed";
                }
                if (now) {
                    // The edited column where its cells went.
                    const int row = f.rowOf(key);
                    int col = -1;
                    for (int d = 1; d < f.g->ColCount(); ++d)
                        if (f.g->Cells(f.g->RealColIndex(d), 0) == QStringLiteral("h%1").arg(realCol)) col = d;
                    EXPECT_EQ(f.g->Row(), row);
                    EXPECT_EQ(f.g->Col(), col);
                    EXPECT_EQ(relative(now->geometry(), f.g->CellRect(col, row).toQRect()), offset);
                    EXPECT_EQ(f.editorText(), typed);
                    f.key(Qt::Key_Return);
                }
            } else {
                EXPECT_FALSE(f.g->EditMode());
                EXPECT_EQ(f.editorWidget(), nullptr);
            }
            QApplication::processEvents();
            f.g->SetFilterActive(false);
            f.g->UnHideRowsAll();
            f.g->UnHideColumnsAll();
            std::map<QString, QStringList> got = f.records();
            // Column moves reorder the real columns: compare each record's texts as a set of cells.
            if (QString(c.name).startsWith("move")) {
                for (auto* m : {&got, &want})
                    for (auto& [k, v] : *m) v.sort();
            }
            EXPECT_EQ(got, want);
            if (refuse && c.staysOpen) EXPECT_GE(asked, 1) << "the typed text was never validated";
        }
    }
}

// A selection set by code while the editor is open, and typing on. One that takes the current cell
// elsewhere ends the edit in its own cell first: the text typed before goes there, and what is typed
// after starts an edit of the new current cell. One that leaves the current cell where it is leaves
// the edit open.
TEST(ExGridEditFollows, ASelectionSetByCodeLeavesTheTypedTextInItsCellOnly) {
    constexpr int kCol = 2, kRow = 3;
    const QString key = QStringLiteral("k%1").arg(kRow);
    struct SelectCase {
        const char* name;
        std::function<void(TExStringGrid&)> select;
        bool staysOpen;
        plat::TGridRect after;
    } cases[] = {
        {"select cells elsewhere", [](TExStringGrid& g) { g.SelectCells(1, 1, 3, 2); }, false, {1, 1, 3, 2}},
        {"clear the picked cells", [](TExStringGrid& g) { g.ClearSelectedCells(); }, false, {1, 1, 1, 1}},
        {"select cells up to the edited one", [](TExStringGrid& g) { g.SelectCells(1, 1, kCol, kRow); }, true,
         {1, 1, kCol, kRow}},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(edNormal);
        f.g->SetCol(kCol);
        f.g->SetRow(kRow);
        std::map<QString, QStringList> want = f.records();
        f.key(Qt::Key_F2);
        f.type("xy");
        ASSERT_NE(f.editorWidget(), nullptr);
        const QString typed = f.editorText();
        c.select(*f.g);
        QApplication::processEvents();
        EXPECT_EQ(f.g->EditMode(), c.staysOpen);
        EXPECT_EQ(f.g->Selection(), c.after);
        f.type("z");
        if (c.staysOpen) {
            want[key][f.g->RealColIndex(kCol) - 1] = f.editorText();
        } else {
            want[key][f.g->RealColIndex(kCol) - 1] = typed;
            want[QStringLiteral("k%1").arg(c.after.Bottom)][f.g->RealColIndex(c.after.Right) - 1] = "z";
        }
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(f.records(), want);
    }
}

}  // namespace

// The table over every editor kind x every change of rows and columns around an open edit x a
// plain and a validating grid. An edit whose record and column stay goes on: its editor sits on
// that record's cell, the current cell with it. Either way the edit, ended afterwards by a focus
// loss, leaves every record as the same edit ended by a focus loss before the change does: the
// typed text (validated where a handler validates) in its own record and in no other.
namespace {

constexpr int kKindCols = 8;  // 0 key, 1..4 edited kind, 5 filter, 6 sort key, 7 spare
constexpr int kKindRows = 8;
constexpr int kEditCol = 2, kEditRow = 3;

struct Change {
    const char* name;
    std::function<void(TExStringGrid&)> apply;
    bool goes;  // the edited cell's row or column goes
};

void filterOut(TExStringGrid& g, int row) {
    g.SetCells(kFilterCol, row, "out");
    TFilterData& f = g.Filter().Add();
    f.Column = int16_t(kFilterCol);
    f.Condition = "in";
    g.SetFilterActive(true);
}

const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"insert a row above", [](TExStringGrid& g) { g.InsertRows(1, 1); }, false},
        {"insert a row below", [](TExStringGrid& g) { g.InsertRows(6, 1); }, false},
        {"delete a row above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, false},
        {"delete a row below", [](TExStringGrid& g) { g.RemoveRows(6, 1); }, false},
        {"delete its row", [](TExStringGrid& g) { g.RemoveRows(kEditRow, 1); }, true},
        {"hide a row above", [](TExStringGrid& g) { g.HideRow(1); }, false},
        {"hide a row below", [](TExStringGrid& g) { g.HideRow(6); }, false},
        {"hide its row", [](TExStringGrid& g) { g.HideRow(kEditRow); }, true},
        {"filter out a row above", [](TExStringGrid& g) { filterOut(g, 1); }, false},
        {"filter out a row below", [](TExStringGrid& g) { filterOut(g, 6); }, false},
        {"filter out its row", [](TExStringGrid& g) { filterOut(g, kEditRow); }, true},
        {"sort the rows", [](TExStringGrid& g) { g.SortSettings().LoadFromString("d6"); }, false},
        {"move a row from above to below", [](TExStringGrid& g) { g.MoveRow(1, 6); }, false},
        {"move a row from below to above", [](TExStringGrid& g) { g.MoveRow(6, 1); }, false},
        {"move its row", [](TExStringGrid& g) { g.MoveRow(kEditRow, 6); }, false},
        {"hide a column to the left", [](TExStringGrid& g) { g.HideColumn(1); }, false},
        {"hide a column to the right", [](TExStringGrid& g) { g.HideColumn(4); }, false},
        {"hide its column", [](TExStringGrid& g) { g.HideColumn(kEditCol); }, true},
        {"move the column on its left away", [](TExStringGrid& g) { g.MoveColumn(1, 4); }, false},
        {"move a column to its left", [](TExStringGrid& g) { g.MoveColumn(4, 1); }, false},
        {"move its column", [](TExStringGrid& g) { g.MoveColumn(kEditCol, 4); }, false},
        {"insert a column to the left", [](TExStringGrid& g) { g.InsertCols(1, 1); }, false},
        {"insert a column to the right", [](TExStringGrid& g) { g.InsertCols(4, 1); }, false},
        {"delete a column to the left", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, false},
        {"delete a column to the right", [](TExStringGrid& g) { g.RemoveCols(4, 1); }, false},
        {"delete its column", [](TExStringGrid& g) { g.RemoveCols(kEditCol, 1); }, true},
    };
    return list;
}

struct Outcome {
    std::map<QString, QStringList> records;  // each record's texts, as a sorted list
    bool operator==(const Outcome&) const = default;
};

std::string describe(const std::map<QString, QStringList>& m) {
    std::string s;
    for (const auto& [k, v] : m) s += k.toStdString() + ":[" + v.join('|').toStdString() + "] ";
    return s;
}

// The widget that edits a cell of the grid: the focused child of the grid, not its cells.
QWidget* openEditor(TExStringGrid& g) {
    QWidget* f = QApplication::focusWidget();
    if (!f || f == g.viewport() || f == &g || !g.isAncestorOf(f)) return nullptr;
    while (f->parentWidget() && f->parentWidget() != g.viewport() && f->parentWidget() != &g) f = f->parentWidget();
    return f->isVisible() ? f : nullptr;
}

struct KindBench {
    QWidget form;
    QLineEdit* next = new QLineEdit(&form);
    KindBench() {
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
        form.resize(720, 360);
        next->setGeometry(0, 330, 100, 24);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&form));
        // The table looks at records, the current cell and the editor's place, never at pixels:
        // nothing is painted, which would cost most of its time.
        form.setUpdatesEnabled(false);
    }
    ~KindBench() { plat::setLocalNowSource({}); }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }

    // The edit of (kEditCol, kEditRow) by F2 and "1", the change made while it is open (during) or
    // after a focus loss ended it, then the edit ended by a focus loss.
    // `ended` looks at the grid once the edit is over, before the rows and columns are shown again.
    // With fromHandler the change is made during the edit by the program's handler of the typed
    // text (OnEditChange), the first time it runs, with the editor's key still on its way; run
    // then tells in *reached whether that handler ran.
    Outcome run(TEditorType kind, const Change& change, bool validating, bool during,
                const std::function<void(TExStringGrid&)>& ended = {}, bool fromHandler = false,
                bool* reached = nullptr) {
        auto g = std::make_unique<TExStringGrid>(&form);
        g->setGeometry(0, 0, 700, 320);
        g->SetColCount(kKindCols);
        g->SetRowCount(kKindRows);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        o.include(plat::goColMoving);  // for the header drags; the other changes use no mouse
        g->SetOptions(o);
        for (int c = 1; c < kKindCols; ++c) g->SetCells(c, 0, QStringLiteral("h%1").arg(c));
        for (int r = 1; r < kKindRows; ++r) {
            g->SetCells(kKeyCol, r, QStringLiteral("k%1").arg(r));
            g->SetCells(kFilterCol, r, "in");
            g->SetCells(6, r, QStringLiteral("s%1").arg(r));
        }
        g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& E) { E = kind; };
        LineLink link;
        if (kind == edCustom) g->SetEditLink(&link);
        g->ClearComboString();
        for (const char* item : {"1", "15", "56", "7"}) g->AddComboString(QString::fromLatin1(item));
        if (validating)
            g->OnCellValidate = [](QObject*, int, int, QString& v, bool& valid) {
                v += QStringLiteral("v");
                valid = true;
            };
        int fired = 0;
        if (during && fromHandler)
            g->OnEditChange = [&fired, &change, grid = g.get()](QObject*, int, int, const QString&) {
                if (fired++ == 0) change.apply(*grid);
            };
        QWidget::setTabOrder(g.get(), next);
        g->show();
        g->SetCol(kEditCol);
        g->SetRow(kEditRow);
        g->setFocus();
        settle();
        const QString key = QStringLiteral("k%1").arg(kEditRow), head = QStringLiteral("h%1").arg(kEditCol);
        std::vector<testing_support::TypedKey> keys = {testing_support::namedKey(Qt::Key_F2)};
        for (const auto& k : testing_support::charKeys(QStringLiteral("1"))) keys.push_back(k);
        testing_support::postTyping(&form, keys);
        settle();
        const bool open = openEditor(*g) != nullptr;
        if (reached) *reached = fired > 0;
        if (during && fromHandler && fired == 0) return {};
        if (during) {
            if (!fromHandler) change.apply(*g);
            settle();
            if (open && !change.goes) {
                // The edit goes on with its record: the editor on the record's cell, the current
                // cell there too.
                int row = -1, col = -1;
                for (int r = 1; r < g->RowCount(); ++r)
                    if (g->Cells(kKeyCol, r) == key) row = r;
                for (int c = 1; c < g->ColCount(); ++c)
                    if (g->Cells(g->RealColIndex(c), 0) == head) col = c;
                EXPECT_EQ(g->Row(), row) << "the current cell left its record";
                EXPECT_EQ(g->Col(), col) << "the current cell left its column";
                QWidget* ed = openEditor(*g);
                EXPECT_NE(ed, nullptr) << "the edit did not go on";
                if (ed && row >= 0 && col >= 0) {
                    const QRect cell = g->CellRect(col, row).toQRect();
                    const QPoint centre = ed->mapTo(g->viewport(), ed->rect().center());
                    EXPECT_TRUE(cell.contains(centre)) << "the editor is not on its record's cell";
                }
            }
        }
        next->setFocus();
        settle();
        if (!during) {
            change.apply(*g);
            settle();
        }
        // The value a special editor left in its cell is validated when the current cell leaves
        // it, which the change itself may have done: the current cell leaves now in both runs.
        g->SetRow(g->Row() == 1 ? 2 : 1);
        settle();
        if (ended) ended(*g);
        g->SetFilterActive(false);
        g->UnHideRowsAll();
        g->UnHideColumnsAll();
        settle();
        Outcome out;
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString k = g->Cells(kKeyCol, r);
            if (k.isEmpty()) continue;
            QStringList texts;
            for (int c = 1; c < g->TotalColCount(); ++c) texts << g->Cells(c, r);
            texts.sort();
            out.records[k] = texts;
        }
        g->OnCellValidate = nullptr;
        g->OnGetEditorType = nullptr;
        g->OnEditChange = nullptr;
        g->SetEditLink(nullptr);
        g.reset();
        form.setFocus();
        settle();
        return out;
    }
};

}  // namespace

class ExGridEditFollowsEveryKind : public ::testing::TestWithParam<int> {};

// CTest runs, for every kind, the changes that take the edited cell and a third of the others, in
// turns over the kinds, so that each change meets a third of the kinds; EDIT_FOLLOWS_FULL=1 runs
// every case.
bool chosenCase(int kind, size_t change, bool validating) {
    if (changes()[change].goes || qEnvironmentVariableIntValue("EDIT_FOLLOWS_FULL") != 0) return true;
    return (kind + int(change) + (validating ? 1 : 0)) % 3 == 0;
}

TEST_P(ExGridEditFollowsEveryKind, TheEditGoesOnWithItsRecordAndItsTextLandsThereOnly) {
    KindBench bench;
    const auto kind = TEditorType(GetParam());
    int cases = 0;
    for (bool validating : {false, true})
        for (size_t i = 0; i < changes().size(); ++i) {
            if (!chosenCase(GetParam(), i, validating)) continue;
            const Change& c = changes()[i];
            SCOPED_TRACE(testing::Message() << c.name << (validating ? ", validating" : ""));
            ++cases;
            const Outcome before = bench.run(kind, c, validating, false);
            const Outcome during = bench.run(kind, c, validating, true);
            EXPECT_EQ(during, before) << "\n  ended first: " << describe(before.records)
                                      << "\n  changed during the edit: " << describe(during.records);
        }
    std::printf("edit follows, kind %d: %d cases\n", GetParam(), cases);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, ExGridEditFollowsEveryKind,
                         ::testing::Range(int(edNormal), int(edMaskEditBtn) + 1));

TEST(ExGridEditFollowsPending, AValueLeftToValidateIsValidatedInItsOwnCellWhereverItMoved) {
    // A special editor ended by a focus loss leaves its value in its cell, to be validated when the
    // current cell leaves; columns and rows that move before that take the cell elsewhere. The
    // validation then stores into that cell, with that cell's own text: never into the column now
    // shown at its old place, nor with the text of the record now under the current cell.
    KindBench bench;
    const char* moves[] = {"insert a column to the left", "move a column to its left", "delete a column to the left",
                           "sort the rows", "move a row from below to above"};
    for (TEditorType kind : {edSpinEdit, edComboEdit, edEditBtn})
        for (const char* name : moves) {
            const auto it = std::find_if(changes().begin(), changes().end(),
                                         [&](const Change& c) { return std::string(c.name) == name; });
            ASSERT_NE(it, changes().end());
            SCOPED_TRACE(testing::Message() << name << ", kind " << int(kind));
            bench.run(kind, *it, true, false, [](TExStringGrid& g) {
                const QString key = QStringLiteral("k%1").arg(kEditRow), head = QStringLiteral("h%1").arg(kEditCol);
                for (int r = 1; r < g.RowCount(); ++r)
                    for (int c = 1; c < g.TotalColCount(); ++c) {
                        const bool edited = g.Cells(kKeyCol, r) == key && g.Cells(c, 0) == head;
                        const QString text = g.Cells(c, r);
                        if (edited)
                            EXPECT_EQ(text, QStringLiteral("1v")) << "the edited cell";
                        else
                            EXPECT_FALSE(text.endsWith('v')) << "cell " << c << "," << r << " holds " << text.toStdString();
                    }
            });
        }
}

// A column header dragged by the user to another place, by the press, moves and release it gets.
void dragHeader(TExStringGrid& g, int fromCol, int toCol) {
    QPointer<QWidget> cells = g.viewport();
    const QString heading = g.Cells(g.RealColIndex(fromCol), 0);
    const QPoint from = g.CellRect(fromCol, 0).toQRect().center(), to = g.CellRect(toCol, 0).toQRect().center();
    QTest::mousePress(cells, Qt::LeftButton, {}, from);
    for (const QPoint at : {from + QPoint(fromCol < toCol ? 10 : -10, 0), to}) {
        if (!cells) return;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), cells->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
    }
    if (!cells) return;
    QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
    EXPECT_EQ(g.Cells(g.RealColIndex(toCol), 0), heading) << "the drag moved no column";
}

// The user drags column headers while the edit is open: the press on the header ends the edit, and
// the typed text lands in the edited record's cell, as when the same press ends it with no column
// moved (a click on that header).
TEST_P(ExGridEditFollowsEveryKind, AHeaderDraggedDuringTheEditLeavesTheTextInItsCell) {
    KindBench bench;
    const auto kind = TEditorType(GetParam());
    // "goes": the press on the header may end the edit, which is no fault here.
    const auto click = [](int col) {
        return Change{"a click on the header", [col](TExStringGrid& g) {
                          QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(col, 0).toQRect().center());
                      }, true};
    };
    const std::pair<Change, Change> drags[] = {
        {{"drag a column to its left", [](TExStringGrid& g) { dragHeader(g, 4, 1); }, true}, click(4)},
        {{"drag the column on its left away", [](TExStringGrid& g) { dragHeader(g, 1, 4); }, true}, click(1)},
        {{"drag its column", [](TExStringGrid& g) { dragHeader(g, kEditCol, 4); }, true}, click(kEditCol)},
    };
    for (const auto& [drag, same] : drags)
        for (bool validating : {false, true}) {
            SCOPED_TRACE(testing::Message() << drag.name << (validating ? ", validating" : ""));
            const Outcome clicked = bench.run(kind, same, validating, true);
            const Outcome dragged = bench.run(kind, drag, validating, true);
            EXPECT_EQ(dragged, clicked) << "\n  the header clicked: " << describe(clicked.records)
                                        << "\n  dragged: " << describe(dragged.records);
        }
}

// The columns move while the edit is open, by the program's handler of the typed text: the edit
// goes on with its record's cell and its end writes there, as when the columns move afterwards.
TEST_P(ExGridEditFollowsEveryKind, ColumnsMovedByTheTypedTextsHandlerLeaveTheEditOnItsCell) {
    KindBench bench;
    const auto kind = TEditorType(GetParam());
    int reached = 0;
    for (const char* name : {"move a column to its left", "move the column on its left away", "move its column"}) {
        const auto it = std::find_if(changes().begin(), changes().end(),
                                     [&](const Change& c) { return std::string(c.name) == name; });
        ASSERT_NE(it, changes().end());
        for (bool validating : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (validating ? ", validating" : ""));
            bool fired = false;
            const Outcome during = bench.run(kind, *it, validating, true, {}, true, &fired);
            if (!fired) continue;
            ++reached;
            const Outcome before = bench.run(kind, *it, validating, false);
            EXPECT_EQ(during, before) << "\n  ended first: " << describe(before.records)
                                      << "\n  moved by the handler: " << describe(during.records);
        }
    }
    std::printf("columns moved by the handler, kind %d: %d cases\n", GetParam(), reached);
}
