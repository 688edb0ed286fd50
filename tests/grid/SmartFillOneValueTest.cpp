// One value copied by another program arrives with a line end ("5" CR LF). A smart paste of it
// into a larger selection fills every cell with that value, as the same value without the line
// end does: the cells the paste did not write take no part in a series.
#include "grid/ExGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(ExGridClipboardSmartFill, OneValueWithALineEndFillsTheSelectionWithIt) {
    for (const QString& text : {QStringLiteral("5"), QStringLiteral("5\r\n"), QStringLiteral("5\n")}) {
        SCOPED_TRACE(text.toStdString());
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(8);
        plat::TGridOptions o = g.Options();
        o.include(plat::goEditing);
        g.SetOptions(o);
        // What the column held before: numbers that a series would read as its step.
        for (int r = 1; r < 8; ++r) g.SetCells(1, r, QString::number(r * 10));
        g.Navigation().SetAllowSmartClipboard(true);
        QGuiApplication::clipboard()->setText(text);
        g.SetSelection({1, 1, 1, 4});
        g.PasteSelectionFromClipboard();
        QStringList got;
        for (int r = 1; r <= 4; ++r) got << g.Cells(1, r);
        EXPECT_EQ(got, (QStringList{"5", "5", "5", "5"}));
        EXPECT_EQ(g.Cells(1, 5), "50") << "nothing below the selection";
    }
}

}  // namespace
