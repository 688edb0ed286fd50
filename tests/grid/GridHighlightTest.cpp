// Highlighting and marking a search text in a cell and taking it off again gives back the cell's
// former text, whatever characters it holds.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <string>

TEST(GridHighlight, HighlightThenUnhighlightGivesBackTheCellsText) {
    struct Case {
        const char* text;
        const char* search;
    } cases[] = {
        {"Cab, ab", "ab"},
        {"a < b and ab", "ab"},
        {"ab &lt; written out", "ab"},
        {"x &gt; y, ab", "ab"},
        {"a &amp; b ab", "ab"},
        {"1 < 2 > 0", "2"},
        {"a<b", "<"},
        {"ab<i>ab</i>", "ab"},
        {"abAB", "ab"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        TExStringGrid g;
        g.SetCells(1, 1, text);
        g.HilightInCell(false, 1, 1, QString::fromUtf8(c.search));
        EXPECT_NE(g.Cells(1, 1), text) << "something was highlighted";
        g.UnHilightInCell(1, 1);
        EXPECT_EQ(g.Cells(1, 1).toStdString(), text.toStdString()) << "after highlight and unhighlight";
        g.MarkInCell(true, 1, 1, QString::fromUtf8(c.search));
        g.UnMarkInCell(1, 1);
        EXPECT_EQ(g.Cells(1, 1).toStdString(), text.toStdString()) << "after mark and unmark";
        // A cell nothing was highlighted in is left as it is.
        g.UnHilightInCell(1, 1);
        EXPECT_EQ(g.Cells(1, 1).toStdString(), text.toStdString()) << "unhighlight of an unhighlighted cell";
    }
}
