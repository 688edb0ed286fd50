// Highlighting ("hi" tags) and marking ("e" tags) of a text in cell ranges and their removal; the
// cell checker run over ranges; and the four fills.
#include "controls/ExHTMLUtil.h"
#include "controls/ExStringGridCheck.h"
#include "grid/ExGrid.h"
#include "grid/ExGridScopes.h"
#include "platform/Format.h"

namespace {
const QString kHi = QStringLiteral("hi");
const QString kMark = QStringLiteral("e");

QString tagged(bool DoCase, const QString& S, const QString& Text, const QString& Tag) {
    QString out;
    InsertHighlightTags(S, Text, Tag, out, DoCase);
    return out;
}
// Upper case character by character, so positions stay those of the text.
QString upperPerChar(QString S) {
    for (QChar& c : S) c = c.toUpper();
    return S;
}
QString untagged(const QString& S, const QString& Tag) {
    QString out;
    RemoveHighlightTags(S, Tag, out);
    return out;
}
}  // namespace

QString TExStringGrid::HilightText(bool DoCase, const QString& S, const QString& Text) {
    return tagged(DoCase, S, Text, kHi);
}
QString TExStringGrid::UnHilightText(const QString& S) { return untagged(S, kHi); }
QString TExStringGrid::MarkText(bool DoCase, const QString& S, const QString& Text) {
    return tagged(DoCase, S, Text, kMark);
}
QString TExStringGrid::UnMarkText(const QString& S) { return untagged(S, kMark); }

// ---------------------------------------------------------------- ranges

void TExStringGrid::tagInRange(const QString& Text, const QString& Tag, int FromCol, int FromRow, int ToCol,
                               int ToRow, bool DoCase) {
    if (Text.isEmpty()) return;
    FromCol = std::max(FromCol, 0);
    FromRow = std::max(FromRow, 0);
    ToCol = std::min(ToCol, TotalColCount() - 1);
    ToRow = std::min(ToRow, RowCount() - 1);
    const QString open = u'<' + Tag + u'>', close = QLatin1StringView("</") + Tag + u'>';
    const QString find = DoCase ? Text : upperPerChar(Text);
    // The stored text is tagged: a display hook's text written back would become the value, and
    // grow by the hook's additions at every search. A handler of the writes may narrow the grid.
    for (int r = FromRow; r <= ToRow && r < RowCount(); ++r)
        for (int c = FromCol; c <= ToCol && c < TotalColCount(); ++c) {
            if (IsMergedNonBaseCell(c, r)) continue;
            // The search runs over the text the cell shows, not over its escaped form: "amp" inside
            // the "&amp;" of a "&" is no occurrence, and tags put there would split the entity.
            // Each piece is escaped on its own around the tags.
            const QString text = GridCells(c, r);
            const QString hay = DoCase ? text : upperPerChar(text);
            qsizetype at = hay.indexOf(find);
            // A cell without the text is left as it is: only a tagged cell is escaped, and only
            // a tagged cell is decoded again when the tags come off.
            if (at < 0) continue;
            QString out;
            qsizetype copied = 0;
            for (; at >= 0; at = hay.indexOf(find, copied)) {
                out += EscapeHTMLText(text.mid(copied, at - copied), false);
                out += open + EscapeHTMLText(text.mid(at, find.size()), false) + close;
                copied = at + find.size();
            }
            out += EscapeHTMLText(text.mid(copied), false);
            if (!WriteCellEx(c, r, out)) return;
        }
}

void TExStringGrid::unTagInRange(const QString& Tag, int FromCol, int FromRow, int ToCol, int ToRow) {
    FromCol = std::max(FromCol, 0);
    FromRow = std::max(FromRow, 0);
    ToCol = std::min(ToCol, TotalColCount() - 1);
    ToRow = std::min(ToRow, RowCount() - 1);
    for (int r = FromRow; r <= ToRow && r < RowCount(); ++r)
        for (int c = FromCol; c <= ToCol && c < TotalColCount(); ++c) {
            if (IsMergedNonBaseCell(c, r)) continue;
            const QString open = u'<' + Tag + u'>';
            QString t = GridCells(c, r);
            if (!t.contains(open, Qt::CaseInsensitive)) continue;
            // The tags first, then the one escaping tagging put on the whole text: a "&lt;" the
            // cell held as text stays "&lt;".
            t.remove(open, Qt::CaseInsensitive);
            t.remove(QLatin1StringView("</") + Tag + u'>', Qt::CaseInsensitive);
            // A handler of the write (the cell's text size) may free the grid or narrow it.
            if (!WriteCellEx(c, r, UnescapeHTMLText(t, false))) return;
        }
}

void TExStringGrid::HilightInCell(bool DoCase, int Col, int Row, const QString& HiText) {
    tagInRange(HiText, kHi, Col, Row, Col, Row, DoCase);
}
void TExStringGrid::HilightInCol(bool DoFixed, bool DoCase, int Col, const QString& HiText) {
    tagInRange(HiText, kHi, Col, DoFixed ? 0 : FixedRows(), Col, DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1,
               DoCase);
}
void TExStringGrid::HilightInRow(bool DoFixed, bool DoCase, int Row, const QString& HiText) {
    tagInRange(HiText, kHi, DoFixed ? 0 : FixedCols(), Row, DoFixed ? ColCount() - 1 : ColCount() - FFixedRightCols - 1,
               Row, DoCase);
}
void TExStringGrid::HilightInGrid(bool DoFixed, bool DoCase, const QString& HiText) {
    if (DoFixed)
        tagInRange(HiText, kHi, 0, 0, ColCount() - 1, RowCount() - 1, DoCase);
    else
        tagInRange(HiText, kHi, FixedCols(), FixedRows(), ColCount() + FNumHidden - FFixedRightCols - 1,
                   RowCount() - FFixedFooters - 1, DoCase);
}
void TExStringGrid::MarkInCell(bool DoCase, int Col, int Row, const QString& HiText) {
    tagInRange(HiText, kMark, Col, Row, Col, Row, DoCase);
}
void TExStringGrid::MarkInCol(bool DoFixed, bool DoCase, int Col, const QString& HiText) {
    tagInRange(HiText, kMark, Col, DoFixed ? 0 : FixedRows(), Col,
               DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1, DoCase);
}
void TExStringGrid::MarkInRow(bool DoFixed, bool DoCase, int Row, const QString& HiText) {
    tagInRange(HiText, kMark, DoFixed ? 0 : FixedCols(), Row,
               DoFixed ? ColCount() - 1 : ColCount() - FFixedRightCols - 1, Row, DoCase);
}
void TExStringGrid::MarkInGrid(bool DoFixed, bool DoCase, const QString& HiText) {
    if (DoFixed)
        tagInRange(HiText, kMark, 0, 0, ColCount() - 1, RowCount() - 1, DoCase);
    else
        tagInRange(HiText, kMark, FixedCols(), FixedRows(), ColCount() - FFixedRightCols - 1,
                   RowCount() - FFixedFooters - 1, DoCase);
}

// Untagging a row or the grid goes on over the hidden columns.
void TExStringGrid::unTagCol(const QString& Tag, bool DoFixed, int Col) {
    unTagInRange(Tag, Col, DoFixed ? 0 : FixedRows(), Col, DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1);
}
void TExStringGrid::unTagRow(const QString& Tag, bool DoFixed, int Row) {
    unTagInRange(Tag, DoFixed ? 0 : FixedCols(), Row,
                 DoFixed ? ColCount() + FNumHidden - 1 : ColCount() + FNumHidden - FFixedRightCols - 1, Row);
}
void TExStringGrid::unTagGrid(const QString& Tag, bool DoFixed) {
    unTagInRange(Tag, DoFixed ? 0 : FixedCols(), DoFixed ? 0 : FixedRows(),
                 DoFixed ? ColCount() + FNumHidden - 1 : ColCount() + FNumHidden - FFixedRightCols - 1,
                 DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1);
}
void TExStringGrid::UnHilightInCell(int Col, int Row) { unTagInRange(kHi, Col, Row, Col, Row); }
void TExStringGrid::UnHilightInCol(bool DoFixed, int Col) { unTagCol(kHi, DoFixed, Col); }
void TExStringGrid::UnHilightInRow(bool DoFixed, int Row) { unTagRow(kHi, DoFixed, Row); }
void TExStringGrid::UnHilightInGrid(bool DoFixed) { unTagGrid(kHi, DoFixed); }
void TExStringGrid::UnMarkInCell(int Col, int Row) { unTagInRange(kMark, Col, Row, Col, Row); }
void TExStringGrid::UnMarkInCol(bool DoFixed, int Col) { unTagCol(kMark, DoFixed, Col); }
void TExStringGrid::UnMarkInRow(bool DoFixed, int Row) { unTagRow(kMark, DoFixed, Row); }
void TExStringGrid::UnMarkInGrid(bool DoFixed) { unTagGrid(kMark, DoFixed); }

// ---------------------------------------------------------------- cell checks

namespace {

// The checker's hooks and a handler of the cursor's move to a checked cell (GotoCell) are the
// program's code: either may free the grid. Each step below says whether the grid survived, and
// after false nothing of it is touched again. Unchanged goes false at a cell the checker changed.

// One cell (real column), by the checker that began the check while it is still the grid's: one
// freed or replaced by a hook checks nothing more (the grid's pointer is cleared by its free notice).
// The visit and the hooks may move, sort or remove rows and columns: the cell is followed through
// each of them, every step is given it where it then stands, and a cell that went is checked no
// further, so that its text never goes into the record that took its place.
[[nodiscard]] bool checkOneCell(TExStringGrid& g, const QPointer<TExStringGridCheck>& Checker, int ACol, int ARow,
                                bool& Unchanged) {
    const auto current = [&] { return Checker && g.CellChecker() == Checker.data(); };
    if (!current()) return true;
    if (ACol < 0 || ARow < 0 || ACol >= g.TotalColCount() || ARow >= g.RowCount()) return true;
    const gridscope::CellFollow cell(g, ACol, ARow);
    const int d = g.DisplColIndex(ACol);
    if (Checker->GotoCell && d < g.ColCount() &&
        !plat::runOut(&g, [&] { static_cast<TBaseGrid&>(g).FocusCell(d, ARow, true); }))
        return false;
    if (!cell.Stands()) return true;
    // The stored text, not the display hook's, read once the visit's handler is done: the checked
    // value is written back.
    const QString clean = TExStringGrid::UnMarkText(g.BaseGridCells(cell.RealCol(), cell.Row()));
    QString value = clean;
    if (current() && Checker->UseCorrect &&
        !plat::runOut(&g, [&] { value = Checker->Correct(cell.RealCol(), cell.Row(), clean); }))
        return false;
    if (!cell.Stands()) return true;
    // The marks go on the corrected text, so that a correction is never dropped by the marking.
    if (current() && Checker->UseMarkError &&
        !plat::runOut(&g, [&] { value = Checker->MarkError(cell.RealCol(), cell.Row(), value); }))
        return false;
    if (!cell.Stands()) return true;
    if (value != clean) Unchanged = false;
    g.SetCells(cell.RealCol(), cell.Row(), value);
    return true;
}

// A range of real columns, or of shown ones (Shown), each named by the real column under it when
// its cell is checked: a hook may have hidden or moved columns.
[[nodiscard]] bool checkCellRange(TExStringGrid& g, int FromCol, int FromRow, int ToCol, int ToRow, bool Shown,
                                  bool& Unchanged) {
    if (!g.CellChecker()) return true;
    const QPointer<TExStringGridCheck> checker(g.CellChecker());
    if (!plat::runOut(&g, [&] { checker->StartCheck(); })) return false;
    const int row = g.Row(), col = g.Col();
    // The cursor's cell, followed through the rows and columns the hooks move.
    const gridscope::CellFollow start(g, g.RealColIndex(col), row);
    // Only the grid's cells are checked: a range reaching the integer limit would never end.
    FromCol = std::max(FromCol, 0);
    FromRow = std::max(FromRow, 0);
    for (int r = FromRow; r <= ToRow && r < g.RowCount(); ++r)
        for (int c = FromCol; c <= ToCol && c < (Shown ? g.ColCount() : g.TotalColCount()); ++c)
            if (!checkOneCell(g, checker, Shown ? g.RealColIndex(c) : c, r, Unchanged)) return false;
    if (checker && !plat::runOut(&g, [&] { checker->StopCheck(); })) return false;
    // The last step: the cursor goes back to the cell the check found it in, where that now stands
    // (where it stood, when it went).
    if (checker && checker->GotoCell) {
        if (start.Stands() && !g.IsHiddenColumn(start.RealCol())) return g.GotoCell(g.DisplColIndex(start.RealCol()), start.Row());
        if (row < g.RowCount() && col < g.ColCount()) return g.GotoCell(col, row);
    }
    return true;
}

}  // namespace

// A freed grid answers false: the check ended there.
bool TExStringGrid::CheckCell(int ACol, int ARow) {
    bool unchanged = true;
    return checkOneCell(*this, FCellChecker, ACol, ARow, unchanged) && unchanged;
}

bool TExStringGrid::CheckCells(int FromCol, int FromRow, int ToCol, int ToRow) {
    bool unchanged = true;
    return checkCellRange(*this, FromCol, FromRow, ToCol, ToRow, false, unchanged) && unchanged;
}

bool TExStringGrid::CheckCol(bool DoFixed, int ACol) {
    return CheckCells(ACol, DoFixed ? 0 : FixedRows(), ACol, DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1);
}
// A row and the grid are checked over the shown columns.
bool TExStringGrid::CheckRow(bool DoFixed, int ARow) {
    bool unchanged = true;
    return checkCellRange(*this, DoFixed ? 0 : FixedCols(), ARow,
                          DoFixed ? ColCount() - 1 : ColCount() - FFixedRightCols - 1, ARow, true, unchanged) &&
           unchanged;
}
bool TExStringGrid::CheckGrid(bool DoFixed) {
    bool unchanged = true;
    return checkCellRange(*this, DoFixed ? 0 : FixedCols(), DoFixed ? 0 : FixedRows(),
                          DoFixed ? ColCount() - 1 : ColCount() - FFixedRightCols - 1,
                          DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1, true, unchanged) &&
           unchanged;
}

// ---------------------------------------------------------------- fills

bool TExStringGrid::fillRange(bool DoFixed, const std::function<QString(int, int)>& Value) {
    const int c0 = DoFixed ? 0 : FixedCols(), c1 = DoFixed ? ColCount() - 1 : ColCount() - FFixedRightCols - 1;
    const int r0 = DoFixed ? 0 : FixedRows(), r1 = DoFixed ? RowCount() - 1 : RowCount() - FFixedFooters - 1;
    gridscope::UpdateBlock block(*this);
    // The range is of shown columns; each is written, and named, by the real column under it.
    // A write's handlers may free the grid or narrow it.
    for (int r = r0; r <= r1 && r < RowCount(); ++r)
        for (int c = c0; c <= c1 && c < ColCount(); ++c) {
            const int real = RealColIndex(c);
            if (!writeCell(real, r, Value(real, r))) return false;
        }
    return block.End();
}

void TExStringGrid::TextFill(bool DoFixed, const QString& Txt) {
    if (!fillRange(DoFixed, [&](int, int) { return Txt; })) return;
    CellsLoaded();
}

void TExStringGrid::FormatFill(bool DoFixed, const QString& Fmt) {
    // The formatter checks the format against two whole numbers before any cell changes.
    (void)plat::Format(Fmt, {0, 0});
    if (!fillRange(DoFixed, [&](int c, int r) { return plat::Format(Fmt, {c, r}); })) return;
    CellsLoaded();
}

void TExStringGrid::RandomFill(bool DoFixed, int Rnd) {
    if (!fillRange(DoFixed, [&](int, int) {
            if (Rnd < 1) return QStringLiteral("0");
            return QString::number(std::uniform_int_distribution<int>(0, Rnd - 1)(FRandom));
        }))
        return;
    CellsLoaded();
}

void TExStringGrid::LinearFill(bool DoFixed) {
    if (!fillRange(DoFixed, [](int c, int r) { return QString::number(c) + u':' + QString::number(r); })) return;
    CellsLoaded();
}
