// A press on a check box while another cell is edited ends that edit first; its validation
// handler may remove a row above the box (a program that drops a row the edit made redundant).
// The press toggles the box of the record it was given on, or none: never the box of the record
// that moved under the pointer.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

TEST(ClickAfterEditEnd, ThePressTogglesNoOtherRecordsBox) {
    QWidget form;
    form.resize(420, 300);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 280);
    g->SetColCount(3);
    g->SetRowCount(6);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    const QStringList names{"a", "b", "c", "d", "e"};
    for (int r = 1; r < 6; ++r) {
        g->SetCells(1, r, names[r - 1]);
        g->AddCheckBox(2, r, false, false);
    }
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    g->viewport()->setFocus();
    bool removed = false;
    g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) {
        if (!removed) {
            removed = true;
            g->RemoveRows(1, 1);  // "a", above both the edit and the box
        }
    };
    g->SetCol(1);
    g->SetRow(4);  // "d"
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), 'x');
    // The box of "b" (row 2), where the press is given.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, 2).toQRect().topLeft() + QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_TRUE(removed) << "the edit's validation was not reached";
    QStringList checked;
    for (int r = 1; r < g->RowCount(); ++r) {
        bool state = false;
        g->GetCheckBoxState(2, r, state);
        if (state) checked << g->Cells(1, r);
    }
    EXPECT_TRUE(checked.isEmpty() || checked == QStringList{"b"}) << checked.join(',').toStdString();
    g->OnCellValidate = nullptr;
}

namespace {

// Records a..f, one a row; an edit open on "c" with "cx" typed; the validation removes "a" once.
struct EditAboveRemoved {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    bool removed = false;
    QString reported;  // the record the click event named
    EditAboveRemoved() {
        form.resize(420, 300);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(3);
        g->SetRowCount(7);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        const QStringList names{"a", "b", "c", "d", "e", "f"};
        for (int r = 1; r < 7; ++r) g->SetCells(1, r, names[r - 1]);
        g->Loaded();
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
        g->OnCellValidate = [this](QObject*, int, int, QString&, bool&) {
            if (!removed) {
                removed = true;
                g->RemoveRows(1, 1);
            }
        };
        g->SetCol(1);
        g->SetRow(3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), 'x');
    }
    ~EditAboveRemoved() { g->OnCellValidate = nullptr; }
    QPoint onE() const { return g->CellRect(1, 5).toQRect().topLeft() + QPoint(5, 5); }  // before the removal
    QString current() const { return g->Cells(1, g->Row()); }
    QString records() const {
        QStringList rows;
        for (int r = 1; r < g->RowCount(); ++r) rows << g->Cells(1, r);
        return rows.join(',');
    }
};

}  // namespace

// The press or key that ends the edit acts on the record the user aimed at, wherever the
// validation moved it: the press on "e" makes "e" current and names it, Down from "c" reaches "d".
TEST(ClickAfterEditEnd, TheEndingPressOrKeyActsOnTheRecordAimedAt) {
    struct Case {
        const char* name;
        std::function<void(EditAboveRemoved&)> act;
        const char* current;
        const char* reported;  // "" where no click event is asked
    };
    const Case cases[] = {
        {"left click on e",
         [](EditAboveRemoved& f) {
             f.g->OnClickCell = [&f](QObject*, int r, int c) { f.reported = f.g->Cells(c, r); };
             QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, f.onE());
         },
         "e", "e"},
        {"right click on e, selecting",
         [](EditAboveRemoved& f) {
             f.g->MouseActions().SetSelectOnRightClick(true);
             f.g->OnRightClickCell = [&f](QObject*, int r, int c) { f.reported = f.g->Cells(c, r); };
             QTest::mouseClick(f.g->viewport(), Qt::RightButton, {}, f.onE());
         },
         "e", "e"},
        {"double click on e",
         [](EditAboveRemoved& f) {
             f.g->OnDblClickCell = [&f](QObject*, int r, int c) { f.reported = f.g->Cells(c, r); };
             QTest::mouseDClick(f.g->viewport(), Qt::LeftButton, {}, f.onE());
         },
         "e", "e"},
        {"Down", [](EditAboveRemoved&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }, "d", ""},
    };
    for (const Case& c : cases) {
        EditAboveRemoved f;
        c.act(f);
        QApplication::processEvents();
        ASSERT_TRUE(f.removed) << c.name << ": the validation was not reached";
        EXPECT_EQ(f.records().toStdString(), "b,cx,d,e,f") << c.name;
        EXPECT_EQ(f.current().toStdString(), std::string(c.current)) << c.name;
        EXPECT_EQ(f.reported.toStdString(), std::string(c.reported)) << c.name;
    }
}

TEST(ClickAfterEditEnd, TextTypedAfterTheEndingClickGoesIntoTheClickedRecord) {
    EditAboveRemoved f;
    QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, f.onE());
    QTest::keyClicks(QApplication::focusWidget(), "Z");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(f.removed);
    EXPECT_EQ(f.records().toStdString(), "b,cx,d,Z,f");
}
