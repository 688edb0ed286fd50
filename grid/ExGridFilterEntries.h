#pragma once
// The entries the filter drop-down makes of a column's own values, and what an entry of the filter
// list stands for. Shared by the list's filling, its display and the pick of an entry.
#include "grid/ExGrid.h"

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace exgridfilter {

// The column's values as the drop-down offers them, in the rows' order (shown rows, then rows an
// earlier filter took out), each as (entry, value); empty when the grid offers none of its own.
// The cells' display handlers may free the grid: false then, and the caller touches nothing of it.
[[nodiscard]] bool ColumnValueEntries(TExStringGrid& Grid, int Column, std::vector<std::pair<QString, QString>>& Out);

// Entry -> value of the column's own entries (the first met of equal entries kept); false as above.
[[nodiscard]] bool ColumnValues(TExStringGrid& Grid, int Column, QHash<QString, QString>& Out);

// The name and condition an entry stands for: a value of the column's own shows exactly its rows,
// whatever it holds; any other entry is "name=condition" or a bare condition.
void EntryParts(const QHash<QString, QString>& Values, const QString& Entry, QString& Name, QString& Condition,
                TFilterMethod& Method);

}  // namespace exgridfilter
