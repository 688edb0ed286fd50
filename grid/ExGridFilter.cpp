// Filtering: the conditions of Filter tested row by row, the failing rows hidden as one level;
// levels stacked and removed; type-ahead narrowing; and the hooks behind the header's filter
// drop-downs.
#include "controls/ExHTMLUtil.h"
#include "platform/CallOut.h"
#include "controls/ExUtil.h"
#include "controls/TextCase.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditedRow.h"
#include "grid/ExGridFilterEntries.h"
#include "grid/ExGridScopes.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

// The conditions of a run, copied and compiled once when it starts: a handler that adds or removes
// conditions meanwhile (OnCustomFilter, OnFilterProgress) changes the next run, not this one. An
// expression item holds its matcher, or nothing when its condition does not compile (every test of
// it is then no match).
struct TExStringGrid::TCompiledFilter {
    struct Item {
        int16_t Column = 0;
        QString Condition, Prefix, Suffix;
        TFilterOperation Operation = foSHORT;
        TFilterCells Data = fcVirtual;
        TFilterMethod Method = fmExpression;
        bool CaseSensitive = true;
        std::optional<FilterExpression> Expression;
        bool Broken = false;
    };
    std::vector<Item> Items;
};

namespace {

// Upper case of the ASCII letters only, as the whole-row condition compares.
QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
}

// "name=condition" or a bare condition.
void splitEntry(const QString& Entry, QString& Name, QString& Condition) {
    const qsizetype eq = Entry.indexOf(u'=');
    Name = eq < 0 ? Entry : Entry.left(eq);
    Condition = eq < 0 ? Entry : Entry.mid(eq + 1);
}

// Characters a condition reads as operators, wildcards, quotes or groups.
bool holdsConditionSigns(const QString& S) {
    for (const QChar c : S)
        if (QStringView(u"=<>!*?^&|;()\"").contains(c)) return true;
    return false;
}

// A value with a blank is offered as a display name and a quoted condition.
QString filterEntry(const QString& S) {
    return S.contains(u' ') ? S + QStringLiteral("=\"") + S + u'"' : S;
}

std::unique_ptr<TExStringGrid::TCompiledFilter> compile(const TFilter& Filter) {
    auto out = std::make_unique<TExStringGrid::TCompiledFilter>();
    const int n = Filter.Count();
    out->Items.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const TFilterData& f = Filter.Items(i);
        TExStringGrid::TCompiledFilter::Item& c = out->Items[size_t(i)];
        c.Column = f.Column;
        c.Condition = f.Condition;
        c.Prefix = f.Prefix;
        c.Suffix = f.Suffix;
        c.Operation = f.Operation;
        c.Data = f.Data;
        c.Method = f.Method;
        c.CaseSensitive = f.CaseSensitive;
        if (f.Data == fcRow || f.Condition.isEmpty() || f.Method != fmExpression) continue;
        try {
            c.Expression.emplace(f.Condition, f.CaseSensitive);
        } catch (...) {
            c.Broken = true;
        }
    }
    return out;
}

}  // namespace

namespace exgridfilter {

bool ColumnValueEntries(TExStringGrid& Grid, int Column, std::vector<std::pair<QString, QString>>& out) {
    out.clear();
    const bool inGrid = Column >= 0 && Column < Grid.TotalColCount();
    if (!inGrid || !Grid.FilterDropDownAuto() || (Column < Grid.FixedCols() && Grid.FilterDropDownColumns() != fdAll))
        return true;
    // A value as the filter compares it: trimmed, a wide text decoded; offered raw, a wide text
    // would never match the row it came from.
    const auto offer = [&](const QString& V) {
        const QString v = V.trimmed();
        if (!v.contains(QStringLiteral("|\\"))) {
            out.emplace_back(filterEntry(V), v);
            return;
        }
        const QString decoded = DecodeWideText(v);
        out.emplace_back(filterEntry(decoded), decoded);
    };
    // The rows and columns are read again after each cell: a display handler may change them.
    for (int r = Grid.FixedRows(); r <= Grid.RowCount() - Grid.FixedFooters() - 1 && Column < Grid.TotalColCount(); ++r) {
        QString text;
        if (!Grid.readCell(Column, r, text)) return false;
        offer(text.trimmed());
    }
    // Rows an earlier filter took out still offer theirs, empty ones too.
    if (!Grid.FilterIncremental()) {
        TGridItems& kept = Grid.GridItems();
        for (int i = 0; i < kept.Count(); ++i) offer(kept.Items(i).Record().Cell(Column));
    }
    return true;
}

bool ColumnValues(TExStringGrid& Grid, int Column, QHash<QString, QString>& out) {
    out.clear();
    std::vector<std::pair<QString, QString>> entries;
    if (!ColumnValueEntries(Grid, Column, entries)) return false;
    for (auto& [entry, value] : entries)
        if (!out.contains(entry)) out.insert(entry, value);
    return true;
}

void EntryParts(const QHash<QString, QString>& Values, const QString& Entry, QString& Name, QString& Condition,
                TFilterMethod& Method) {
    Method = fmExpression;
    const auto value = Values.constFind(Entry);
    if (value == Values.cend()) {
        splitEntry(Entry, Name, Condition);
        return;
    }
    Name = *value;
    // A plain value keeps the condition it always had (quoted when it holds a blank); one that a
    // condition would read otherwise is compared as it stands.
    if (holdsConditionSigns(*value)) {
        Condition = *value;
        Method = fmLiteral;
    } else if (value->isEmpty()) {
        // The blank cells' value: quoted, as an empty condition would be none and keep every row.
        Condition = QStringLiteral("\"\"");
    } else {
        Condition = value->contains(u' ') ? u'"' + *value + u'"' : *value;
    }
}

}  // namespace exgridfilter

bool TExStringGrid::matchItems(int ARow, const TCompiledFilter& Compiled) {
    // A display handler may free the grid, and the compiled filter it holds: the test then stops
    // and its caller, which watches the grid, learns it.
    const plat::TWatch alive(this);
    bool result = true;
    for (const TCompiledFilter::Item& f : Compiled.Items) {
        bool m = false;
        try {
            QString text;
            switch (f.Data) {
            case fcVirtual:
                if (!readCell(f.Column, ARow, text)) return false;
                break;
            case fcNormal:
                checkCell(f.Column, ARow);
                text = GridCells(f.Column, ARow);
                break;
            case fcStripHTML:
                if (!readCell(f.Column, ARow, text)) return false;
                text = StripHTMLTags(text);
                break;
            case fcCalculated:
                checkCell(f.Column, ARow);
                (void)GetCellTextForCalc(f.Column, ARow, text);  // untouched after: the watch below tells
                break;
            case fcRow: {
                QStringList cells;
                for (int c = 0; c < ColCount(); ++c) {
                    QString cell;
                    if (!readCell(RealColIndex(c), ARow, cell)) return false;
                    cells << cell;
                }
                text = cells.join(u'\n');
                break;
            }
            }
            if (!alive.alive()) return false;
            text = text.trimmed();
            if (text.contains(QStringLiteral("|\\"))) text = DecodeWideText(text);
            if (f.Data == fcRow) {
                m = asciiUpper(text).contains(asciiUpper(f.Condition));
            } else {
                if (!f.Prefix.isEmpty() && text.startsWith(f.Prefix)) text.remove(0, f.Prefix.size());
                if (!f.Suffix.isEmpty()) {
                    const qsizetype at = text.indexOf(f.Suffix);
                    if (at >= 0 && at + f.Suffix.size() == text.size()) text.truncate(at);
                }
                if (f.Condition.isEmpty())
                    m = true;
                else if (f.Method == fmExpression)
                    m = !f.Broken && f.Expression && f.Expression->matches(text);
                else if (f.Method == fmContains)
                    m = f.CaseSensitive ? text.contains(f.Condition)
                                        : textcase::charUpper(text).contains(textcase::charUpper(f.Condition));
                else
                    m = f.Condition == text;
            }
        } catch (...) {
            m = false;  // a cell or condition that raises counts as no match
        }
        switch (f.Operation) {
        case foSHORT: result = m; break;
        case foNONE: result = m; break;
        case foAND: result = result && m; break;
        case foXOR: result = result != m; break;
        case foOR: result = result || m; break;
        }
        if (f.Operation == foSHORT && !result) break;
    }
    if (!plat::callOut(this, OnCustomFilter, this, ARow, result)) return false;
    return result;
}

bool TExStringGrid::MatchFilter(int ARow) {
    if (FCompiledFilter) return matchItems(ARow, *FCompiledFilter);
    const auto compiled = compile(*FFilter);
    return matchItems(ARow, *compiled);
}

void TExStringGrid::FilterRow(int ARow) {
    if (ARow < 0 || ARow >= RowCount()) return;
    // The filter's handlers may free the grid, or move or remove rows: the row hidden is the one
    // tested, where it then stands, and none once it went.
    const TEditedRow row(*this, ARow);
    bool passes = true;
    if (!plat::runOut(this, [&] {
            passes = MatchFilter(ARow);  // untouched after: the road's watch answers
        }))
        return;
    if (!passes && row.Row() >= 0) HideRow(RealRowIndex(row.Row()));
}

void TExStringGrid::ApplyFilter() {
    // Fixed rows kept through an earlier hide are neither tested nor forgotten.
    FFilterFixedRows = heldFixedRows();
    const int first = FFilterFixedRows, end = RowCount() - FFixedFooters;
    const int n = end - first;
    const auto compiled = compile(*FFilter);
    // A run started by a handler of this one ends with its own conditions; this run goes on with its.
    const TCompiledFilter* const outer = FCompiledFilter;
    FCompiledFilter = compiled.get();
    // The handlers may free the grid: what the run changed is put back only on a grid still there.
    const auto restore = plat::onExitAlive(this, [this, outer] { FCompiledFilter = outer; });
    // The handlers (OnCustomFilter, OnFilterProgress) may move, hide or remove rows: the failing
    // rows and the run's place are followed through whatever they do, so the rows hidden at the
    // end are the rows that failed, wherever they then stand, and the run tests each row once.
    std::vector<int> failing, next{first};
    struct Watch {
        QPointer<TExStringGrid> g;
        std::vector<int>* a;
        std::vector<int>* b;
        Watch(TExStringGrid* G, std::vector<int>* A, std::vector<int>* B) : g(G), a(A), b(B) {
            g->WatchRows(a);
            g->WatchRows(b);
        }
        ~Watch() {
            if (!g) return;
            g->UnwatchRows(a);
            g->UnwatchRows(b);
        }
    };
    int tested = 0;
    // Whether the grid is still there after the progress handler.
    auto progress = [&] {
        return n <= 0 || plat::callOut(this, OnFilterProgress, this, uint16_t(std::lround(double(tested) / n * 100.0)));
    };
    const QPointer<TExStringGrid> self(this);
    {
        const Watch watch(this, &failing, &next);
        // At most the rows there were: a handler that adds rows does not keep the run going.
        for (int steps = 0; steps < n && next[0] >= 0 && next[0] < RowCount() - FFixedFooters; ++steps) {
            const int r = next[0];
            next = {r, r + 1};  // the row tested and the one after it
            if (FFilterNormalCellsOnly && (IsNode(r) || IsSummary(r))) {
                next = {r + 1};
                continue;
            }
            const bool passes = MatchFilter(r);
            if (!self) return;
            if (!passes && next[0] >= 0) failing.push_back(next[0]);
            ++tested;
            if (!progress()) return;
            // Go on after the tested row, or where the row after it now stands when it went.
            next = {next[0] >= 0 ? next[0] + 1 : next[1]};
        }
    }
    std::erase_if(failing, [&](int r) { return r < 0 || r >= RowCount(); });
    std::sort(failing.begin(), failing.end());
    failing.erase(std::unique(failing.begin(), failing.end()), failing.end());
    // A grid keeps one row: when every row fails and no other is left, the last stays shown.
    while (!failing.empty() && int(failing.size()) >= RowCount()) failing.pop_back();
    // Every application is a level of its own, also one that hides nothing, so that removing the
    // last level always undoes this one.
    // The rows going may scroll a grid at its bottom, whose handler may free the grid.
    if (failing.empty())
        ++FFilterLevel;
    else if (!plat::runOut(this, [&] { HideRowList(failing); }))
        return;
    (void)progress();  // the last step: nothing of the grid is touched after it
}

void TExStringGrid::SetFilterDropDownRow(const int32_t& Value) {
    // The buttons stand in a fixed row only.
    if (Value < 0 || Value >= FixedRows()) return;
    FFilterDropDownRow = Value;
    RepaintGrid();
}

void TExStringGrid::SetFilterDropDownAuto(const bool& Value) {
    FFilterDropDownAuto = Value;
    RepaintGrid();
}

bool TExStringGrid::SetFilterActive(bool Value) {
    if (Value != FFilterActive) {
        FFilterActive = Value;
        if (Value) {
            const gridscope::UpdateBlock block(*this);
            // The filter's handlers may free the grid.
            if (!plat::runOut(this, [&] { ApplyFilter(); })) return false;
            FSelHidden = false;
        } else {
            // The rows coming back and the fixed rows may scroll the grid, whose handler may free it.
            if (!plat::runOut(this, [&] { UnHideRowList(); })) return false;
            if (FFilterFixedRows < RowCount() && !changeFixedRows(FFilterFixedRows)) return false;
            if (FSelHidden) UnHideSelection();
        }
        if (FixedRows() < RowCount() && !goTopRow(FixedRows())) return false;
    }
    return CalcFooter(-1);
}

bool TExStringGrid::RemoveLastFilter() {
    if (FFilterLevel <= 0) return false;
    if (!plat::runOut(this, [&] { UnHideRowList(); })) return false;
    if (FFilterFixedRows < RowCount() && !changeFixedRows(FFilterFixedRows)) return false;
    if (FSelHidden) UnHideSelection();
    if (!CalcFooter(-1)) return false;
    --FFilterLevel;
    return FFilterLevel > 1;
}

bool TExStringGrid::RemoveAllFilters() { return removeAllFilters(); }

bool TExStringGrid::removeAllFilters() {
    if (FFilterLevel <= 0) {
        FFilter->Clear();
        return true;
    }
    const plat::TWatch alive(this);
    while (FFilterLevel >= 1) {
        (void)RemoveLastFilter();
        if (!alive.alive()) return false;
    }
    return true;
}

void TExStringGrid::NarrowDown(const QString& ACondition, int AColumn) {
    // Refused before the levels in place change.
    TFilter::CheckColumn(AColumn);
    FFixedRowAlways = true;
    auto single = [&] {
        FFilter->Clear();
        TFilterData& f = FFilter->Add();
        if (AColumn == -1) {
            f.Data = fcRow;
            f.Condition = ACondition;
        } else if (std::all_of(ACondition.begin(), ACondition.end(), [](QChar c) { return c.isLetterOrNumber() || c == u' '; })) {
            f.Data = fcNormal;
            f.Condition = u'*' + ACondition + u'*';
            // Quoted, a blank is part of the text looked for: the condition language drops blanks
            // outside quotes, and "a b" would find "ab".
            if (f.Condition.contains(u' ')) f.Condition = u'"' + f.Condition + u'"';
        } else {
            // Any other character would be read as an operator, a wildcard or a quote of the
            // condition language: the text is looked for as typed.
            f.Data = fcNormal;
            f.Condition = ACondition;
            f.Method = fmContains;
        }
        f.CaseSensitive = false;
        f.Column = int16_t(AColumn);
    };
    if (!FLastFilter.isEmpty() && ACondition.size() == FLastFilter.size() + 1 && ACondition.startsWith(FLastFilter)) {
        single();
        if (!plat::runOut(this, [&] { ApplyFilter(); })) return;
    } else if (!ACondition.isEmpty() && ACondition.size() + 1 == FLastFilter.size() &&
               FLastFilter.startsWith(ACondition)) {
        const plat::TWatch alive(this);  // the footer's handler may free the grid
        (void)RemoveLastFilter();
        if (!alive.alive()) return;
    } else {
        if (!removeAllFilters()) return;
        if (!ACondition.isEmpty()) {
            single();
            if (!plat::runOut(this, [&] { ApplyFilter(); })) return;
        }
    }
    // An empty text has removed the filter levels above; rows hidden otherwise (contracted nodes,
    // HideRows) stay hidden and restorable.
    FLastFilter = ACondition;
}

void TExStringGrid::FilterSelect(int ItemIndex) {
    if (isVisible()) setFocus();
    if (FFilterCol >= 0 && FFilterCol < AllColCount() && ItemIndex >= 0 && ItemIndex < FDropList->Items.size()) {
        // Refused before the filter in place is switched off.
        TFilter::CheckColumn(FFilterCol);
        // The column's handler may free the grid: the choice ends there.
        if (bool any = false; !GetColumnFilter(FFilterCol, any)) return;
        const QString entry = ItemIndex < FFilterList.size() ? FFilterList[ItemIndex] : FDropList->Items[ItemIndex];
        QString name, condition;
        TFilterMethod method;
        QHash<QString, QString> values;
        if (!exgridfilter::ColumnValues(*this, FFilterCol, values)) return;
        exgridfilter::EntryParts(values, entry, name, condition, method);
        // The clear entry leads the list; a cell holding its caption further down is a value.
        if (condition == FFilterDropDownClear && (ItemIndex == 0 || !values.contains(entry))) condition.clear();
        // The filter's handlers may free the grid: the choice ends there.
        if (FAutoFilterUpdate && !switchFilter(false)) return;
        const QString picked = condition;
        if (!plat::callOut(this, OnFilterSelect, this, FFilterCol, ItemIndex, name, condition)) return;
        if (condition != picked) method = fmExpression;  // the handler's own condition
        if (!condition.isEmpty()) {
            TFilterData& f = FFilter->GetColFilter(FFilterCol);
            f.Condition = condition;
            f.Method = method;
        } else
            FFilter->RemoveColumnFilter(FFilterCol);
        if (FAutoFilterUpdate) {
            FFixedRowAlways = true;
            if (!switchFilter(true)) return;
            if (!(RowCount() == FixedRows() || (RowCount() == 1 && FFixedRowAlways)) && FixedRows() < RowCount() &&
                !goRow(FixedRows()))
                return;
            if (!FilterDone()) return;
        }
    }
    FFilterCol = -1;
}

void TExStringGrid::FilterCheck() {
    if (FFilterCol < 0 || FFilterCol >= AllColCount()) return;
    // Refused before the filter in place is switched off and cleared.
    TFilter::CheckColumn(FFilterCol);
    if (bool any = false; !GetColumnFilter(FFilterCol, any)) return;
    if (FAutoFilterUpdate && !switchFilter(false)) return;
    FFilter->Clear();
    const TDropCheckList& list = *FDropCheckList;
    QHash<QString, QString> values;
    if (!exgridfilter::ColumnValues(*this, FFilterCol, values)) return;
    for (int i = 0; i < list.Items.size(); ++i) {
        if (!list.IsChecked(i)) continue;
        const QString entry = i < FFilterList.size() ? FFilterList[i] : list.Items[i];
        QString name, condition;
        TFilterMethod method;
        exgridfilter::EntryParts(values, entry, name, condition, method);
        if (condition == FFilterDropDownClear && (i == 0 || !values.contains(entry))) condition.clear();
        const QString picked = condition;
        if (!plat::callOut(this, OnFilterCheck, this, FFilterCol, i, name, condition, FDropCheckList.get())) return;
        TFilterData& f = FFilter->Add();
        f.Condition = condition;
        f.Method = condition != picked ? fmExpression : method;
        f.Column = int16_t(FFilterCol);
        f.Operation = FFilter->Count() == 1 ? foNONE : foOR;
    }
    if (!switchFilter(true)) return;
    FDropCheckList->update();
}
