// Search and replace over the string grid's cells, and the grid's answers to its search footer.
// Matching and the walk order are gridfind's; here the grid gives them its range, its cell texts
// and its hidden rows and columns, and makes the found cell current.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "controls/ExGridButtons.h"
#include "grid/ExGrid.h"

#include <algorithm>
#include <climits>
#include <set>

// ---------------------------------------------------------------- hidden rows by real row

const std::vector<std::pair<int, const TGridItem*>>& TExStringGrid::hiddenItems() const {
    if (!FHiddenItemIndexValid) {
        FHiddenItemIndex.clear();
        FHiddenItemIndex.reserve(size_t(FGridItems.Count()));
        for (int i = 0; i < FGridItems.Count(); ++i) {
            const TGridItem& item = FGridItems.Items(i);
            FHiddenItemIndex.emplace_back(item.RealIdx, &item);
        }
        // Equal rows keep their collection order: the last one wins, as the per-row accessors read.
        std::stable_sort(FHiddenItemIndex.begin(), FHiddenItemIndex.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        FHiddenItemIndexValid = true;
        ++FHiddenItemStamp;
    }
    return FHiddenItemIndex;
}

namespace {

// Real rows to hidden items or display rows while a search walks them: the next row steps the
// cursor on, any other row is found by bisection. Down a run of shown rows the next one is known
// shown without looking at the index.
class RowResolver {
public:
    using Index = std::vector<std::pair<int, const TGridItem*>>;
    explicit RowResolver(const Index* Hidden) : hidden_(Hidden) {}
    // The hidden row's item, or nullptr and the display row in Shown.
    const TGridItem* Resolve(int R, int& Shown) {
        if (R == last_ + 1 && R < nextHidden_) {
            last_ = R;
            Shown = R - int(pos_);
            return nullptr;
        }
        if (!hidden_ || hidden_->empty()) {
            last_ = R;
            nextHidden_ = INT_MAX;
            Shown = R;
            return nullptr;
        }
        const Index& h = *hidden_;
        if (R == last_ + 1) {
            while (pos_ < h.size() && h[pos_].first < R) ++pos_;
        } else {
            pos_ = size_t(std::lower_bound(h.begin(), h.end(), R, [](const auto& e, int r) { return e.first < r; }) -
                          h.begin());
        }
        last_ = R;
        nextHidden_ = pos_ < h.size() ? h[pos_].first : INT_MAX;
        if (pos_ < h.size() && h[pos_].first == R) {
            size_t q = pos_;
            while (q + 1 < h.size() && h[q + 1].first == R) ++q;
            return h[q].second;
        }
        Shown = R - int(pos_);
        return nullptr;
    }

private:
    const Index* hidden_;
    size_t pos_ = 0;  // the first hidden entry at or after the last row
    int last_ = -2;
    int nextHidden_ = INT_MIN;  // that entry's row (INT_MAX: none; INT_MIN: not looked up yet)
};

}  // namespace

// ---------------------------------------------------------------- find

QPoint TExStringGrid::findCore(QPoint StartCell, const QString& S, TFindParams P, bool Wide) {
    QPoint result(-1, -1);
    FFindParams = P;
    // The compiled text is kept for the next search; a search started from a notice of this one
    // compiles its own.
    std::unique_ptr<gridfind::CellMatcher> own;
    if (FFindDepth > 0) {
        own = std::make_unique<gridfind::CellMatcher>(S, P);
    } else if (!FMatcher || FMatcherParams.bits() != P.bits() || !(FMatcherText.isSharedWith(S) || FMatcherText == S)) {
        FMatcher = std::make_unique<gridfind::CellMatcher>(S, P);
        FMatcherText = S;
        FMatcherParams = P;
    }
    const gridfind::CellMatcher& matcher = own ? *own : *FMatcher;
    // A display handler asked for a cell may free the grid (its matcher, its depth count with it):
    // the search then stops and touches none of it.
    const plat::TWatch alive(this);
    struct Depth {
        int& d;
        const plat::TWatch& alive;
        Depth(int& D, const plat::TWatch& A) : d(D), alive(A) { ++d; }
        ~Depth() {
            if (alive.alive()) --d;
        }
    } depth(FFindDepth, alive);
    // FindNext hands the kept text back: most calls find it in place already, and skip the copies.
    QString& kept = Wide ? FSearchCacheWide : FSearchCache;
    QString& other = Wide ? FSearchCache : FSearchCacheWide;
    if (!kept.isSharedWith(matcher.Key())) kept = matcher.Key();
    if (!other.isNull()) other = QString();
    if (ColCount() == FixedCols() || ColCount() == 0 || RowCount() + NumHiddenRows() == FixedRows() ||
        RowCount() == 0)
        return result;
    // The progress hook is the program's code: it may free the grid, or change its rows, as may
    // the display handlers the cells are read through. The range is taken once it has run.
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, -1); })) return {-1, -1};

    gridfind::Range range;
    if (P.contains(fnIncludeFixed)) {
        range = {0, ColCount() - 1, 0, RowCount() - 1};
    } else {
        // Header rows kept fixed through a hide of every row after them are no data.
        range = {FixedCols(), ColCount() - FFixedRightCols - 1, heldFixedRows(), RowCount() - FFixedFooters - 1};
    }
    if (P.contains(fnSelectedCells)) {
        const plat::TGridRect sel = Selection();
        range = {sel.Left, sel.Right, sel.Top, sel.Bottom};
    }
    const bool hiddenCols = P.contains(fnIncludeHiddenColumns), hiddenRows = P.contains(fnIncludeHiddenRows);
    if (hiddenCols) range.LastCol += NumHiddenColumns();
    if (hiddenRows) range.LastRow += NumHiddenRows();

    // Restrictions in the indexes the flags give: real ones over hidden columns and rows.
    int restrictRow = -1, restrictCol = -1;
    if (P.contains(fnFindInCurrentRow)) restrictRow = hiddenRows ? RealRow() : Row();
    if (P.contains(fnFindInPresetRow)) restrictRow = FFindRow;
    if (P.contains(fnFindInCurrentCol)) restrictCol = hiddenCols ? RealCol() : Col();
    if (P.contains(fnFindInPresetCol)) restrictCol = FFindCol;

    const bool regular = P.contains(fnMatchRegular);
    int allCols = 0, shownRows = 0, hiddenCount = 0;
    bool anyHidden = false;
    // The row being read: a hidden row's item, or its display row; looked up once a row.
    RowResolver rows(nullptr);
    int lastRow = -2, shownRow = -1;
    const TGridItem* item = nullptr;
    // What the walk keeps of the rows, read again whenever the program's code may have changed
    // them: the hidden items it holds in hand are freed by a show of the rows.
    uint64_t hiddenStamp = 0;
    auto takeRows = [&] {
        allCols = AllColCount();
        shownRows = RowCount();
        hiddenCount = NumHiddenRows();
        anyHidden = hiddenRows && hiddenCount > 0;
        rows = RowResolver(anyHidden ? &hiddenItems() : nullptr);
        hiddenStamp = FHiddenItemStamp;
        lastRow = -2;
        item = nullptr;
    };
    auto rowsChanged = [&] {
        return AllColCount() != allCols || RowCount() != shownRows || NumHiddenRows() != hiddenCount ||
               (anyHidden && (!FHiddenItemIndexValid || FHiddenItemStamp != hiddenStamp));
    };
    takeRows();
    // A hidden row's text is read in place, and so is a shown cell's while no display event, link
    // text or group count makes its display text differ from the stored one; else that is made per
    // cell. Nothing runs between the read and the match, so the text read in place stays valid.
    const bool inPlace = !OnGetDisplText && !OnGetDisplWideText && !FURLShowInText && !FGrouping->ShowGroupCount();
    QString shownText;
    static const QString none;
    auto cellText = [&](int RealCol, int R) -> const QString& {
        if (R != lastRow) {
            lastRow = R;
            item = rows.Resolve(R, shownRow);
        }
        if (RealCol < 0 || RealCol >= allCols) return none;
        if (item) {
            if (!OnGetDisplText) return item->Record().Cell(RealCol);
            // A hidden row is searched as it shows (AllCells); a handler that freed the grid stops
            // the walk, one that changed the rows is seen before the next cell.
            shownText = item->Record().Cell(RealCol);
            if (!TBaseGrid::DoGetDisplText(RealCol, R, shownText)) return none;
            return shownText;
        }
        if (shownRow < 0 || shownRow >= shownRows) return none;
        if (inPlace) {
            if (!HasCellProps()) return GridCells(RealCol, shownRow);
            const plat::TGridCoord b = BaseCell(RealCol, shownRow);
            return GridCells(b.X, b.Y);
        }
        // A display handler that freed the grid: the walk stops on its watch.
        if (!ReadCellEx(RealCol, shownRow, shownText)) return none;
        return shownText;
    };
    // Down a column the rows' records lie apart: the text a few rows on is asked for ahead, so that
    // the misses overlap instead of following one another.
    const bool ahead = inPlace && !HasCellProps() && !P.contains(fnDirectionLeftRight);
    const int step = P.contains(fnBackward) ? -1 : 1;
    const plat::TGridStore& store = Store();
    const gridfind::Cell found = gridfind::Scan(
        range, {StartCell.x(), StartCell.y()}, restrictCol, restrictRow, P,
        [this](int c) { return !FIgnoreColumns.empty() && IsIgnoredColumn(c); },
        [&](int c, int r) {
            // A freed grid stops the walk; nothing of it is touched after.
            if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return true;
            // So may a display handler asked for the cell before: the next read sees the rows anew.
            if (rowsChanged()) takeRows();
            const int real = hiddenCols ? c : RealColIndex(c);
            const QString& text = cellText(real, r);
            if (!alive.alive()) return true;  // stops the walk; nothing below is touched
            // A merged block is one cell with one text: it is met once, at its first cell the search
            // looks at (the cell by which it is shown, or the first of its cells in the searched
            // column or row), never again at the other cells it covers.
            if (!item && shownRow >= 0 && shownRow < shownRows && HasCellProps() && IsMergedCell(real, shownRow)) {
                if (hiddenCols) {
                    if (restrictCol < 0 && restrictRow < 0 && IsMergedNonBaseCell(real, shownRow)) return false;
                } else {
                    plat::TGridRect shown;
                    plat::TGridCoord base;
                    if (ShownBlock(c, shownRow, shown, base)) {
                        const int firstRow = hiddenRows ? DisplRowIndex(range.FirstRow) : range.FirstRow;
                        const bool firstCol = restrictCol >= 0 || c == std::max(shown.Left, range.FirstCol);
                        const bool firstInRow = restrictRow >= 0 || shownRow == std::max(shown.Top, firstRow);
                        if (!firstCol || !firstInRow) return false;
                    }
                }
            }
            // Among hidden rows the shown rows ahead are those after this one's display row.
            if (ahead && !item && shownRow >= 0) store.PrefetchColumnAhead(real, shownRow, step);
            return Wide && !regular ? matcher.Matches(DecodeWideText(text)) : matcher.Matches(text);
        });
    if (!alive.alive()) return {-1, -1};
    if (found.Col < 0) {
        // untouched after: the answer is a value of its own
        (void)plat::runOut(alive, [&] { ExportNotification(esExportFail, -1); });
        return result;
    }
    result = QPoint(found.Col, found.Row);
    FSearchCell = result;
    if (P.contains(fnAutoGoto)) {
        int row = found.Row;
        if (anyHidden) {
            // A row inside contracted nodes is shown by opening them, outermost first.
            for (int guard = NumHiddenRows(); guard > 0 && IsHiddenRow(row); --guard) {
                int d = DisplRowIndex(row) - 1;
                for (; d >= FixedRows(); --d)
                    if (IsNode(d) && GetNodeState(d) && RealRowIndex(d) + GetNodeSpan(d) > row) break;
                if (d < FixedRows()) break;
                bool opened = false;
                if (!plat::runOut(this, [&] {
                        // untouched after: the answer is read once the road has said the grid stands
                        opened = ExpandNode(RealRowIndex(d));
                    }) ||
                    !opened)
                    return result;
            }
            row = IsHiddenRow(row) ? -1 : DisplRowIndex(row);
        }
        const int col = hiddenCols ? DisplColIndex(found.Col) : found.Col;
        if (row >= 0 && row < RowCount() && col >= 0 && col < ColCount()) {
            // The move reaches the selection handlers, which may free the grid: the callers watch it.
            if (FMouseActions->DisjunctRowSelect()) {
                ClearRowSelect();
                if (!plat::runOut(this, [&] { SetRowSelect(row, true); })) return result;
                if (!plat::runOut(this, [&] { TBaseGrid::FocusCell(Col(), row, true); })) return result;
            } else {
                if (!plat::runOut(this, [&] { TBaseGrid::FocusCell(col, row, true); })) return result;
            }
        }
        // The found row is not left on the last visible line (under a floating footer's two).
        if (!Wide) {
            const int a = FFloatingFooter->Visible() ? 2 : 0;
            bool stands = true;
            if (Row() > TopRow() + VisibleRowCount() - 2 - a && VisibleRowCount() + FixedRows() + a < RowCount() &&
                (!plat::runOut(this, [&] {
                     // untouched after: the answer is read once the road has said the grid stands
                     stands = SetTopRow(TopRow() + 1 + a);
                 }) ||
                 !stands))
                return result;
        }
    }
    // untouched after: the answer is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return result;
}

QPoint TExStringGrid::Find(QPoint StartCell, const QString& S, TFindParams FindParams) {
    return findCore(StartCell, S, FindParams, false);
}

QPoint TExStringGrid::FindWide(QPoint StartCell, const QString& S, TFindParams FindParams) {
    return findCore(StartCell, S, FindParams, true);
}

QPoint TExStringGrid::FindFirst(const QString& S, TFindParams FindParams) {
    const plat::TWatch alive(this);  // a display handler may free the grid during the search
    const QPoint found = Find(QPoint(-1, -1), S, FindParams);
    if (!alive.alive()) return found;
    FSearchCell = found;
    return FSearchCell;
}

QPoint TExStringGrid::FindNext() {
    const plat::TWatch alive(this);
    // The cached text is already upper-cased where case is ignored; upper-casing it again keeps it.
    // A search begun wide goes on wide: only its wide text is kept.
    const QPoint found = FSearchCacheWide.isNull() ? Find(FSearchCell, FSearchCache, FFindParams)
                                                   : FindWide(FSearchCell, FSearchCacheWide, FFindParams);
    if (!alive.alive()) return found;
    FSearchCell = found;
    return FSearchCell;
}

// ---------------------------------------------------------------- replace

int TExStringGrid::Replace(const QString& OrigStr, const QString& NewStr, TFindParams FindParams) {
    const Qt::CaseSensitivity cs = FindParams.contains(fnMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool hiddenCols = FindParams.contains(fnIncludeHiddenColumns);
    const bool hiddenRows = FindParams.contains(fnIncludeHiddenRows);
    // A search whose restriction replaces its stepped axis meets a cell again; the cells done end it.
    std::set<std::pair<int, int>> done;
    int count = 0;
    QPoint cell(-1, -1);
    const plat::TWatch alive(this);  // a display handler may free the grid during a search
    for (;;) {
        cell = Find(cell, OrigStr, FindParams);
        if (!alive.alive()) return count;
        if (cell.x() < 0 || !done.insert({cell.x(), cell.y()}).second) break;
        // Counted when its text changes: a pattern or a tag-blind search finds cells whose stored
        // text does not hold the search text as it stands.
        const int real = hiddenCols ? cell.x() : RealColIndex(cell.x());
        if (real < 0 || real >= AllColCount()) continue;
        // The stored text is changed, never the displayed one: a display hook's output stays out.
        if (hiddenRows && IsHiddenRow(cell.y())) {
            const QString stored = AllGridCells(real, cell.y());
            QString changed = stored;
            changed.replace(OrigStr, NewStr, cs);
            if (changed != stored) {
                // The change's handlers may free the grid: the replacing stops.
                if (!plat::runOut(alive, [&] { SetAllCells(real, cell.y(), changed); })) return count;
                ++count;
            }
            continue;
        }
        const int row = hiddenRows ? DisplRowIndex(cell.y()) : cell.y();
        if (row < 0 || row >= RowCount()) continue;
        const plat::TGridCoord base = BaseCell(real, row);
        const QString stored = GridCells(base.X, base.Y);
        QString changed = stored;
        changed.replace(OrigStr, NewStr, cs);
        if (changed == stored) continue;
        if (!plat::runOut(alive, [&] { SetCellEx(real, row, changed); })) return count;
        ++count;
        if (FShowModified->Enabled() && !plat::runOut(alive, [&] { SetRowModified(row, true); })) return count;
    }
    return count;
}

// ---------------------------------------------------------------- the search footer's answers

TFindParams TExStringGrid::footerParams(TFindParams Base, bool WithFixedHiddenDirection) const {
    const TSearchFooter& f = *FSearchFooter;
    TFindParams p = Base;
    if (FSearchPanel->HiliteButton()->Down()) p.include(fnIgnoreHTMLTags);
    if (FSearchPanel->MatchCase()->Checked()) p.include(fnMatchCase);
    if (f.SearchActiveColumnOnly()) p.include(fnFindInCurrentCol);
    if (f.SearchMatchStart()) p.include(fnMatchStart);
    if (WithFixedHiddenDirection) {
        if (f.SearchFixedCells()) p.include(fnIncludeFixed);
        if (f.SearchHiddenRows()) p.include(fnIncludeHiddenRows);
    }
    return p;
}

void TExStringGrid::footerHighlight(bool On, const QString& Text) {
    const int col = FSearchFooter->SearchColumn();
    const bool doCase = FSearchPanel->MatchCase()->Checked();
    // Old marks go first: tagging over tags would escape them. Each cell's change reaches the
    // program's handlers, which may free the grid: the highlighting stops.
    if (!plat::runOut(this, [&] {
            if (col >= 0)
                UnHilightInCol(false, col);
            else
                UnHilightInGrid(false);
        }))
        return;
    if (!On || Text.isEmpty()) return;
    if (col >= 0)
        HilightInCol(false, doCase, col, Text);
    else
        HilightInGrid(false, doCase, Text);
}

void TExStringGrid::footerEditColor(TColor Color) {
    TRetEdit* e = FSearchPanel->EditControl();
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, plat::ToQColor(Color));
    e->setPalette(pal);
    e->resize(e->width() + 1, e->height());
    e->resize(e->width() - 1, e->height());
}

void TExStringGrid::SearchEditChange() {
    const QString text = FSearchPanel->EditControl()->text();
    bool defaultSearch = true;
    if (!plat::callOut(this, OnSearchEditChange, this, text, defaultSearch)) return;
    if (!defaultSearch || !FSearchFooter->AutoSearch()) return;
    const TSearchFooter& f = *FSearchFooter;
    FFindParams = footerParams({fnAutoGoto}, true);
    if (f.SearchDirection() == sdLeftRight) FFindParams.include(fnDirectionLeftRight);
    if (f.SearchColumn() >= 0 && f.SearchColumn() < ColCount()) {
        FFindCol = f.SearchColumn();
        FFindParams.include(fnFindInPresetCol);
    }
    const bool hiliteDown = FSearchPanel->HiliteButton()->Down();
    const bool hilite = hiliteDown || f.AlwaysHighLight();
    if (hilite && !plat::runOut(this, [&] { footerHighlight(false, QString()); })) return;
    if (text.isEmpty()) {
        footerEditColor(plat::clWindow);
        if (hiliteDown) footerHighlight(false, QString());
        return;
    }
    const plat::TWatch alive(this);  // a display handler may free the grid during the search
    const QPoint found = Find(QPoint(-1, -1), text, FFindParams);
    if (!alive.alive()) return;
    FSearchCell = found;
    if (!plat::runOut(this, [&] { (void)SearchFooterAction(text, FSearchCell.x(), FSearchCell.y(), saFindFirst); }))
        return;
    if (FSearchCell.x() < 0) {
        footerEditColor(plat::clRed);
        return;
    }
    footerEditColor(plat::clWindow);
    // The scroll's handlers may free the grid.
    if (!plat::runOut(this, [&] { ScrollInView(Col(), Row()); })) return;
    if (hilite) footerHighlight(true, text);
}

void TExStringGrid::footerStep(bool Backward) {
    TSearchFooter& f = *FSearchFooter;
    const QString text = FSearchPanel->EditControl()->text();
    if (!f.AutoSearch() && text != f.LastSearch()) {
        FSearchCell = QPoint(-1, -1);
        f.SetLastSearch(text);
    }
    // A search over the hidden rows (the typed text's, with "search hidden rows") left a stored row;
    // the steps search the shown rows, by display row, from where that cell now shows.
    if (FFindParams.contains(fnIncludeHiddenRows) && FSearchCell.y() >= 0) {
        const int real = FSearchCell.y();
        // Still hidden: from the shown row before its place, whose step meets the row after it.
        FSearchCell.setY(IsHiddenRow(real) && !Backward ? DisplRowIndex(real) - 1 : DisplRowIndex(real));
    }
    FFindParams = footerParams(Backward ? TFindParams{fnAutoGoto, fnBackward} : TFindParams{fnAutoGoto}, false);
    if (!Backward && f.SearchDirection() == sdLeftRight) FFindParams.include(fnDirectionLeftRight);
    if (f.SearchColumn() >= 0 && f.SearchColumn() < ColCount()) {
        FFindCol = f.SearchColumn();
        FFindParams.include(fnFindInPresetCol);
    }
    const plat::TWatch alive(this);  // a display handler may free the grid during the search
    const QPoint at = Find(FSearchCell, text, FFindParams);
    if (!alive.alive()) return;
    FSearchCell = at;
    const bool found = FSearchCell.x() >= 0;
    const int a = FFloatingFooter->Visible() ? 1 : 0;
    // False when the scroll's handler freed the grid.
    auto topStep = [&] {
        if (!(Row() > TopRow() + VisibleRowCount() - 2 - a && VisibleRowCount() + FixedRows() + a < RowCount()))
            return true;
        bool stands = false;
        return plat::runOut(alive, [&] {
                   // untouched after: the answer is read once the road has said the grid stands
                   stands = SetTopRow(TopRow() + 2);
               }) &&
               stands;
    };
    if (Backward) {
        if (!topStep()) return;
        if (found && !plat::runOut(this, [&] { ScrollInView(Col(), Row()); })) return;
    } else {
        if (found && !plat::runOut(this, [&] { ScrollInView(Col(), Row()); })) return;
        if (!topStep()) return;
    }
    if (!plat::runOut(alive, [&] {
            (void)SearchFooterAction(text, FSearchCell.x(), FSearchCell.y(), Backward ? saFindPrevious : saFindNext);
        }))
        return;
    FSearchPanel->update();
}

void TExStringGrid::SearchForward() { footerStep(false); }
void TExStringGrid::SearchBackward() { footerStep(true); }

void TExStringGrid::SearchHighlight() {
    footerHighlight(FSearchPanel->HiliteButton()->Down(), FSearchPanel->EditControl()->text());
}

void TExStringGrid::SearchExit() {
    if (!plat::callOut(this, OnSearchFooterClose, this)) return;
    FSearchFooter->SetVisible(false);
}
