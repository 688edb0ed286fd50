// An edit open in the cell of column 3, row 3 ("c3r3"), "7" typed, while a program step changes
// the columns or rows; then "8" and Enter. Every cell keeps its text but the edited one, which
// holds what was typed: "78", or "8" where the step ended the edit and the "8" began a new one on
// the same cell (the current cell goes with its cell too), also when the keys wait in the queue
// behind the step.
#pragma once

#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace editfollows {

struct Road {
    const char* name;
    std::function<void(TExStringGrid&)> setup;  // before the edit opens
    std::function<void(TExStringGrid&)> run;    // while it is open
};

// The texts: "c<col>r<row>" but for column 4 (sort keys "k<n>", falling) and column 6 (group keys).
inline QString original(int c, int r) {
    if (c == 4) return QStringLiteral("k%1").arg(8 - r);
    if (c == 6) return QStringLiteral("g%1").arg(r % 2);
    return QStringLiteral("c%1r%2").arg(c).arg(r);
}

// With keysWaiting the step arrives (a timer's, a socket's) while the user goes on typing: "8"
// and Enter stand in the queue behind it.
inline void drive(const Road& road, bool keysWaiting = false) {
    using namespace testing_support;
    SCOPED_TRACE(road.name);
    QWidget form;
    form.resize(760, 320);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(waitForWindowActive(&form));
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 740, 280);
    g->SetColCount(8);
    g->SetRowCount(8);
    g->SetDefaultColWidth(70);
    for (int r = 1; r < 8; ++r)
        for (int c = 1; c < 8; ++c) g->SetCells(c, r, original(c, r));
    g->SetOptions(g->Options().include(plat::goEditing));
    if (road.setup) road.setup(*g);
    g->show();
    int col = -1;
    for (int c = 0; c < g->ColCount(); ++c)
        if (g->Cells(g->RealColIndex(c), 3) == "c3r3") col = c;
    ASSERT_GE(col, 0);
    g->SetCol(col);
    g->SetRow(3);
    g->setFocus();
    postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'7')});
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    ASSERT_TRUE(g->EditorMode()) << "no edit opened";
    if (keysWaiting) {
        QMetaObject::invokeMethod(g, [g, &road] { road.run(*g); }, Qt::QueuedConnection);
    } else {
        road.run(*g);
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
    }
    postTyping(&form, {charKey(u'8'), namedKey(Qt::Key_Return)});
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    g->UnHideColumnsAll();
    g->UnHideRowsAll();
    // Each column is known by a row other than 3, each record by column 7's text ("c7r<n>").
    std::map<int, int> columnOf;  // real column -> original column
    int c7 = -1;
    for (int c = 1; c < g->ColCount(); ++c)
        for (int r = 1; r < g->RowCount(); ++r)
            for (int oc = 1; oc < 8; ++oc)
                for (int orow = 1; orow < 8; ++orow)
                    if (orow != 3 && oc != 4 && oc != 6 && g->Cells(c, r) == original(oc, orow)) {
                        columnOf[c] = oc;
                        if (oc == 7) c7 = c;
                    }
    ASSERT_GE(c7, 0);
    for (int c = 1; c < g->ColCount(); ++c)
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString rec = g->Cells(c7, r);
            if (!rec.startsWith("c7r")) continue;  // a header or summary row a step added
            const int orow = rec.mid(3).toInt();
            const QString text = g->Cells(c, r);
            if (!columnOf.count(c)) {
                // a key column (4 or 6) or one a step inserted: known by its texts
                const bool key = text.startsWith('k') || text.startsWith('g') || text.isEmpty();
                EXPECT_TRUE(key) << "column " << c << ", record " << orow << " holds \"" << text.toStdString()
                                 << "\": typed into it, not into the cell it was typed into";
                continue;
            }
            const int oc = columnOf[c];
            if (oc == 3 && orow == 3) {
                EXPECT_TRUE(text == "78" || text == "8") << "the edited cell holds \"" << text.toStdString() << "\"";
                continue;
            }
            EXPECT_EQ(text.toStdString(), original(oc, orow).toStdString())
                << "column " << c << " (" << oc << "), record " << orow;
        }
}

}  // namespace editfollows
