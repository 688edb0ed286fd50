#pragma once
// A shown grid of 4 columns for the in-place editor's tests: its cells "c<col>r<row>", column 0
// the records' keys "k<row>" when asked, editing on unless asked otherwise, the focus in its cells.
// Keys and typing go in as the user gives them: each key's release is told before the next step
// looks.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testing_support {

struct EditorGrid {
    struct Shape {
        int Rows = 6;
        bool Keys = true;     // column 0 holds "k<row>", by which a record is found wherever it went
        bool Editing = true;  // goEditing on
        plat::TGridOptions Add{};
        bool Settle = true;   // the events a key left run before the next step
    };
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);

    explicit EditorGrid(Shape S) : settle_(S.Settle) {
        form.resize(560, 400);
        g->setGeometry(0, 0, 520, 380);
        g->SetColCount(4);
        g->SetRowCount(S.Rows);
        for (int r = 1; r < S.Rows; ++r) {
            if (S.Keys) g->SetCells(0, r, QStringLiteral("k%1").arg(r));
            for (int c = 1; c < 4; ++c) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        }
        plat::TGridOptions o = plat::TGridOptions::fromBits(g->Options().bits() | S.Add.bits());
        if (S.Editing) o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    TExInplaceEdit* editor() const { return dynamic_cast<TExInplaceEdit*>(g->InplaceEditor()); }
    bool editorOpen() const { return editor() && editor()->isVisible(); }
    void open(int col, int row) {
        g->FocusCell(col, row);
        key(Qt::Key_F2);
        ASSERT_TRUE(editorOpen());
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
        flush();
    }
    void type(const QString& s) {
        QTest::keyClicks(QApplication::focusWidget(), s);
        flush();
    }
    void flush() {
        if (auto* e = dynamic_cast<TExInplaceEdit*>(QApplication::focusWidget())) e->FlushKeyUp();
        if (settle_) QApplication::processEvents();
    }
    // Each record's text in a column, by its key.
    std::map<std::string, std::string> records(int col) const {
        std::map<std::string, std::string> out;
        for (int r = 1; r < g->RowCount(); ++r) out[g->Cells(0, r).toStdString()] = g->Cells(col, r).toStdString();
        return out;
    }

private:
    bool settle_;
};

// The grid's own consistency check (counts, indexes, an open editor on its cell); empty when it
// holds, and in a build without the check.
inline std::string consistency(const TExStringGrid& g) {
#if CONF_CALLOUT_INJECTION
    return g.CheckConsistency();
#else
    (void)g;
    return {};
#endif
}

}  // namespace testing_support
