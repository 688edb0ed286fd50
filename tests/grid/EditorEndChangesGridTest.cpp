// An edit's end reaches the program's handlers (editing done, validation, the button's caption),
// which may change the grid without freeing it: a program that drops rows left empty removes the
// edited row, one that keeps a running header inserts a row on top. Whatever the editor kind and
// the key or click that ends the edit, every other record keeps its own text: the editor writes
// into the record it edited, followed where it moved, or into none when that record went.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/Clock.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEditCol = 1, kEditRow = 2, kRows = 6;

void key(TExStringGrid& g, int k, const QString& text = QString()) {
    QWidget* t = QApplication::focusWidget();
    if (!t || (t != &g && !g.isAncestorOf(t))) t = &g;
    QPointer<QWidget> keep(t);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(t, &press);
    if (!keep) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(t, &release);
}

// A left click inside the grid's button editor, as the user gives it.
void clickButtonEditor(TExStringGrid& g) {
    QWidget* b = g.GridButton();
    ASSERT_TRUE(b && b->isVisible()) << "the button editor is not shown";
    const QPoint p = b->rect().center();
    QPointer<QWidget> keep(b);
    QMouseEvent press(QEvent::MouseButtonPress, p, b->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
    if (!keep) return;
    QMouseEvent release(QEvent::MouseButtonRelease, p, b->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(b, &release);
}

// What the handler does to the grid, once.
struct Change {
    const char* name;
    std::function<void(TExStringGrid&)> apply;
    bool recordGoes;
    bool hidesRecord = false;
};

const Change kChanges[] = {
    {"removes the edited row", [](TExStringGrid& g) { g.RemoveRows(kEditRow, 1); }, true},
    {"inserts a row on top", [](TExStringGrid& g) { g.InsertRows(1, 1); }, false},
    // A program that hides rows left empty, or no longer matching: the record stays, out of sight.
    {"hides the edited row", [](TExStringGrid& g) { g.HideRow(kEditRow); }, false, true},
    {"filters the edited row out",
     [](TExStringGrid& g) {
         for (int r = 1; r < g.RowCount(); ++r) g.SetCells(2, r, r == kEditRow ? "out" : "in");
         TFilterData& f = g.Filter().Add();
         f.Column = 2;
         f.Condition = "in";
         g.SetFilterActive(true);
     },
     false, true},
};

// The handler that makes the change.
struct Hook {
    const char* name;
    std::function<void(TExStringGrid&, std::function<void()>)> arm;
};

const Hook kEditingDone{"editing done", [](TExStringGrid& g, std::function<void()> change) {
                            g.OnEditingDone = [change](QObject*) { change(); };
                        }};
// Asked for the unchanged value too: the keys that end the edit need type nothing.
const Hook kValidation{"validation", [](TExStringGrid& g, std::function<void()> change) {
                           g.SetAlwaysValidate(true);
                           g.OnCellValidate = [change](QObject*, int, int, QString&, bool& valid) {
                               change();
                               valid = true;
                           };
                       }};
const Hook kCaption{"the button's caption", [](TExStringGrid& g, std::function<void()> change) {
                        g.OnEllipsClick = [change](QObject*, int, int, QString& S) {
                            change();
                            S = QStringLiteral("clicked");
                        };
                    }};

struct Road {
    const char* name;
    std::function<void(TExStringGrid&)> drive;
};

const Road kKeys[] = {
    {"Esc", [](TExStringGrid& g) { key(g, Qt::Key_Escape, QStringLiteral("\x1b")); }},
    {"Enter", [](TExStringGrid& g) { key(g, Qt::Key_Return, QStringLiteral("\r")); }},
    {"Tab", [](TExStringGrid& g) { key(g, Qt::Key_Tab, QStringLiteral("\t")); }},
};
const Road kClick{"click", clickButtonEditor};

// Each record's text in the edited column, by its key.
std::map<std::string, std::string> records(const TExStringGrid& g) {
    std::map<std::string, std::string> out;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cells(0, r).isEmpty()) out[g.Cells(0, r).toStdString()] = g.Cells(kEditCol, r).toStdString();
    return out;
}

struct Bench {
    QWidget form;
    Bench() {
        // The date and time editors start from "now": the same now in every run.
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
        form.resize(420, 300);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
    }
    ~Bench() { plat::setLocalNowSource({}); }

    // One edit of the record "k2" in a column of the kind, ended by the road, with the hook armed
    // to make the change; false when the hook was not reached on that road.
    bool run(TEditorType kind, const Road& road, const Hook& hook, const Change& change) {
        int changed = 0;
        auto g = std::make_unique<TExStringGrid>(&form);
        g->setGeometry(10, 10, 320, 220);
        g->SetColCount(3);
        g->SetRowCount(kRows);
        g->SetDefaultColWidth(90);
        g->SetOptions(g->Options().include(plat::goEditing).include(plat::goTabs));
        for (int r = 1; r < kRows; ++r) {
            g->SetCells(0, r, QStringLiteral("k%1").arg(r));
            g->SetCells(kEditCol, r, QString::number(r * 10 + 1));
        }
        g->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == kEditCol) E = kind;
        };
        g->ClearComboString();
        for (const char* item : {"11", "21", "31"}) g->AddComboString(QString::fromLatin1(item));
        g->show();
        g->FocusCell(kEditCol, kEditRow);
        g->setFocus();
        key(*g, Qt::Key_F2);
        QApplication::processEvents();
        EXPECT_TRUE(g->EditorMode() || g->EditMode()) << "no editor opened";
        TExStringGrid& grid = *g;
        hook.arm(grid, [&] {
            if (changed++ == 0) change.apply(grid);
        });
        road.drive(grid);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        grid.SetFilterActive(false);
        grid.UnHideRowsAll();
        const std::map<std::string, std::string> after = records(grid);
        std::map<std::string, std::string> others = after;
        others.erase("k2");
        const std::map<std::string, std::string> want{{"k1", "11"}, {"k3", "31"}, {"k4", "41"}, {"k5", "51"}};
        EXPECT_EQ(others, want) << "another record's text changed";
        if (changed > 0) EXPECT_EQ(after.count("k2"), change.recordGoes ? 0U : 1U);
        g->OnEditingDone = nullptr;
        g->OnCellValidate = nullptr;
        g->OnEllipsClick = nullptr;
        g->OnGetEditorType = nullptr;
        g.reset();
        form.setFocus();
        QApplication::processEvents();
        return changed > 0;
    }
};

// The kinds whose editor the user ends by these keys; the link kind's control is the program's own,
// edNone opens none and the data check box is toggled on its cell, with no editor.
std::vector<int> editorKinds() {
    std::vector<int> out;
    for (int k = int(edNormal); k <= int(edMaskEditBtn); ++k)
        if (k != int(edCustom) && k != int(edNone) && k != int(edDataCheckBox)) out.push_back(k);
    return out;
}

struct Case {
    const Road* road;
    const Hook* hook;
    const Change* change;
};

// Every road x hook x change of the kind that `chosen` keeps; the number of cases whose handler was
// reached.
int runCases(TEditorType kind, const std::function<bool(const Case&)>& chosen) {
    Bench bench;
    std::vector<Case> cases;
    for (const Road& road : kKeys)
        for (const Hook* hook : {&kEditingDone, &kValidation})
            for (const Change& change : kChanges) cases.push_back({&road, hook, &change});
    if (kind == edButton)
        for (const Change& change : kChanges) cases.push_back({&kClick, &kCaption, &change});
    int reached = 0;
    for (const Case& c : cases) {
        if (!chosen(c)) continue;
        SCOPED_TRACE(testing::Message() << c.road->name << ", the " << c.hook->name << " handler " << c.change->name);
        if (bench.run(kind, *c.road, *c.hook, *c.change)) ++reached;
    }
    return reached;
}

bool validationRemovesTheRow(const Case& c) { return c.hook == &kValidation && c.change->recordGoes; }
bool validationHidesTheRow(const Case& c) { return c.hook == &kValidation && c.change->hidesRecord; }

}  // namespace

class EditorEndChangesGrid : public testing::TestWithParam<int> {};

TEST_P(EditorEndChangesGrid, EveryOtherRecordKeepsItsText) {
    const int reached = runCases(TEditorType(GetParam()),
                                 [](const Case& c) { return !validationRemovesTheRow(c) && !validationHidesTheRow(c); });
    // A kind none of whose roads reach a handler would test nothing here.
    EXPECT_GT(reached, 0);
}

// A validation handler that removes the edited row: the editor's end after the validation (the
// Enter or Tab of the edit-button kinds, the Tab of the drop-down kinds, the Enter of the colour
// picker and the rich text editor) writes nothing into the record that moved up.
TEST_P(EditorEndChangesGrid, AValidationRemovingTheEditedRowLeavesTheNextRecordItsText) {
    const int reached = runCases(TEditorType(GetParam()), validationRemovesTheRow);
    EXPECT_GT(reached, 0);
}

// The same with a validation handler that hides the edited row: the record stays, out of sight, and
// the editor's end writes nothing into the record shown in its place.
TEST_P(EditorEndChangesGrid, AValidationHidingTheEditedRowLeavesTheNextRecordItsText) {
    const int reached = runCases(TEditorType(GetParam()), validationHidesTheRow);
    EXPECT_GT(reached, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, EditorEndChangesGrid, testing::ValuesIn(editorKinds()),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(TEnumNames<TEditorType>::names[size_t(info.param)]);
                         });
