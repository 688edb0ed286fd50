// Type-ahead narrowing as a user types into the search: the rows left are those whose cell holds
// the typed text, whatever characters it has.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <string>

namespace {
QStringList shown(const TExStringGrid& g) {
    QStringList l;
    for (int r = 1; r < g.RowCount(); ++r) l << g.Cells(1, r);
    return l;
}
}  // namespace

TEST(GridNarrowDown, TypedCharactersAreSearchedForAsTyped) {
    const QStringList cells = {"50% off", "a!b", "x&y", "O'Brien", "say \"hi\"", "a<b", "a=b", "(x)", "plain", "a|b"};
    const char* typed[] = {"%", "!", "&", "'", "\"", "<", "=", "(", "|", "hi\"", "a b"};
    for (const char* t : typed) {
        SCOPED_TRACE(std::string("typed ") + t);
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(cells.size() + 1);
        g.SetFixedRows(1);
        for (int i = 0; i < cells.size(); ++i) g.SetCells(1, i + 1, cells[i]);
        const QString text = QString::fromUtf8(t);
        // Typed one character at a time, as the search box passes it on.
        for (int n = 1; n <= text.size(); ++n) g.NarrowDown(text.left(n), 1);
        QStringList want;
        for (const QString& c : cells)
            if (c.contains(text, Qt::CaseInsensitive)) want << c;
        EXPECT_EQ(shown(g).join(" / ").toStdString(), want.join(" / ").toStdString());
    }
}
