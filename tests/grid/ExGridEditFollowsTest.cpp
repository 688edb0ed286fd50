// An open editor and the rows and columns around it. A resize to its left or above it leaves the
// edit open on its cell with the typed text; a change that moves the cell to another row or column
// (rows above it deleted, inserted, hidden or filtered out, columns to its left hidden or moved)
// leaves an editor still open only on the same record's cell, or ends the edit; a change that
// takes the cell itself ends the edit. Either way the typed text goes to its own record only, and
// a text a validation refuses to none.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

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
                    const int row = f.rowOf(key);
                    const int col = f.g->DisplColIndex(realCol);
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

}  // namespace
