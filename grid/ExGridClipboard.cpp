// Copy, cut and paste of the grid's cells through the clipboard: the text form (grid/
// GridClipboardText), one RTF cell as "text/rtf" and the cell records in sgdd's cell-block framing.
// The members only gather the cells and apply what the formats return. Columns are display
// columns unless named real; rows are display rows.
#include "controls/ExUtil.h"
#include "controls/RtfRead.h"
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "controls/ExHTMLUtil.h"
#include "grid/ExGridScopes.h"
#include "grid/GridCellStream.h"
#include "grid/GridClipboardText.h"
#include "grid/GridLoadLimits.h"
#include "platform/Clipboard.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <typeinfo>

namespace {

using gridscope::UpdateBlock;

// The undo sequence of one paste or cut, closed on every path out.
// A handler run by the paste (before and after each cell) may free the component.
class UndoSequence {
public:
    explicit UndoSequence(TExGridUndoRedo* Undo)
        : bracket_(
              Undo, [Undo] { if (Undo) Undo->StartSequence(); }, [Undo] { if (Undo) Undo->StopSequence(); }) {}

private:
    plat::TBracket bracket_;
};

// A paste handler may free the grid.
class PasteBracket {
public:
    explicit PasteBracket(TExStringGrid& Grid)
        : bracket_(&Grid, [&Grid] { Grid.PasteBegin(); }, [&Grid] { Grid.PasteEnd(); }) {}

private:
    plat::TBracket bracket_;
};

// A rectangle that grows cell by cell; empty until the first cell.
struct Written {
    plat::TGridRect R{0, 0, -1, -1};
    bool Any = false;
    void Add(int c, int r) {
        if (!Any) {
            R = {c, r, c, r};
            Any = true;
            return;
        }
        R.Left = std::min(R.Left, c);
        R.Right = std::max(R.Right, c);
        R.Top = std::min(R.Top, r);
        R.Bottom = std::max(R.Bottom, r);
    }
};

// The RTF form other programs read: 8-bit, each character outside Windows-1252 as \uN?.
QByteArray rtfBytes(const QString& Rtf) {
    QByteArray out;
    out.reserve(Rtf.size());
    for (QChar ch : Rtf) {
        const int b = UnicodeToWindows1252(ch.unicode());
        if (b >= 0)
            out += char(b);
        else
            out += "\\u" + QByteArray::number(int16_t(ch.unicode())) + '?';
    }
    return out;
}

// A "text/rtf" block as text: 8-bit up to the first zero, or 16-bit little-endian when it starts
// with the 16-bit form of "{\".
QString rtfText(const QByteArray& Block) {
    if (Block.size() >= 4 && Block[0] == '{' && Block[1] == 0 && Block[2] == '\\' && Block[3] == 0) {
        QString s;
        for (qsizetype i = 0; i + 1 < Block.size(); i += 2) {
            const char16_t u = char16_t(uint8_t(Block[i]) | uint8_t(Block[i + 1]) << 8);
            if (u == 0) break;
            s += QChar(u);
        }
        return s;
    }
    QString s;
    s.reserve(Block.size());
    for (char c : Block) {
        if (c == 0) break;
        s += QChar(Windows1252ToUnicode(uint8_t(c)));
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- the text form and copies

plat::TGridRect TExStringGrid::widenOverMerges(const plat::TGridRect& R) const {
    plat::TGridRect out = R;
    // The blocks' shown parts: their hidden columns and rows are no cells of the copy.
    plat::TGridRect s;
    plat::TGridCoord b;
    if (ShownBlock(R.Left, R.Top, s, b)) {
        out.Left = s.Left;
        out.Top = s.Top;
    }
    if (ShownBlock(R.Right, R.Bottom, s, b)) {
        out.Right = std::max(out.Right, s.Right);
        out.Bottom = std::max(out.Bottom, s.Bottom);
    }
    out.Right = std::min(out.Right, ColCount() - 1);
    out.Bottom = std::min(out.Bottom, RowCount() - 1);
    return out;
}

bool TExStringGrid::storedTextsAreSaved() const {
    // A class of its own may give other save, display or check texts; so may any of these events.
    // Without them a cell's save text is its stored text and reading it runs no outside code.
    // (The display events count even when the save text is the stored one: a tagged cell is
    // stripped from its display text.)
    return typeid(*this) == typeid(TExStringGrid) && !OnSaveCell && !OnGetCheckTrue && !OnGetCheckFalse &&
           !OnGetFloatFormat && !OnGetDisplText && !OnGetDisplWideText && !FURLShowInText &&
           !FGrouping->ShowGroupCount();
}

std::optional<QString> TExStringGrid::clipField(int ACol, int ARow, bool CopyTags) {
    QString t;
    if (!GetSaveCellText(ACol, ARow, t)) return std::nullopt;
    const int kind = ClassifyCellText(t, true);
    if (kind == 5) t = DecodeWideText(t);
    if (!CopyTags && t.contains(QLatin1StringView("</"))) {
        if (!ReadCellEx(ACol, ARow, t)) return std::nullopt;
        t = StripHTMLTags(t);
    } else if (kind == 2) {
        // The closing paragraph mark is no line of the cell.
        t = RtfPlainText(t);
        while (t.endsWith(u'\n') || t.endsWith(u'\r')) t.chop(1);
    }
    return gridclip::CopyField(t, FExcelClipboardFormat, FMultilinecells);
}

std::optional<QString> TExStringGrid::rectText(const plat::TGridRect& R, bool Disjunct) {
    FCopyOrigin = {R.Left, R.Top};
    const TMouseActions& ma = *FMouseActions;
    const bool byRows = Disjunct && ma.DisjunctRowSelect() && !ma.DisjunctColSelect();
    const bool byCols = Disjunct && ma.DisjunctColSelect();
    std::vector<int> cols;
    for (int c = R.Left; c <= R.Right; ++c)
        if (!byCols || GetColSelect(c)) cols.push_back(c);
    for (int& c : cols) c = RealColIndex(c);
    const bool copyTags = FNavigation->CopyHTMLTagsToClipboard();
    const auto rowIn = [&](int r) { return !byRows || GetRowSelect(ma.RowSelectPersistent() ? RealRowIndex(r) : r); };
    // Most cells go as they are stored, read in place; the others take the whole save path. The
    // text is planned from the stored lengths, which lie in the row records: no text is read for
    // it, so each text is read once, when it is written. The texts lie apart in memory: the rows
    // ahead are looked up early and their texts asked for, the misses overlapping; a row's
    // addresses wait in a ring of kAhead rows. Nothing runs in between that could change a record
    // (storedTextsAreSaved).
    bool stored = storedTextsAreSaved();
    const bool props = HasCellProps();
    const plat::TGridStore& store = Store();
    const size_t n = cols.size();
    qsizetype rows = 0, planned = 0;
    for (int r = R.Top; r <= R.Bottom; ++r) {
        if (!rowIn(r)) continue;
        ++rows;
        if (stored)
            for (const int c : cols) planned += store.Cell(c, r).size();
    }
    gridclip::TTextWriter text(n, R.Bottom > R.Top, rows, planned);
    constexpr int kAhead = 4;
    std::vector<const QString*> ring(stored ? n * kAhead : 0);
    const auto lookAhead = [&](int Row) {
        if (Row > R.Bottom) return;
        const QString** slot = ring.data() + size_t(Row % kAhead) * n;
        for (size_t i = 0; i < n; ++i) {
            slot[i] = &store.Cell(cols[i], Row);
            gridclip::PrefetchText(*slot[i]);
        }
    };
    if (stored)
        for (int r = R.Top; r < R.Top + kAhead; ++r) lookAhead(r);
    // The progress hook is the program's code (a class of its own: the texts are not read in place
    // then) and may free the grid: the copy then stops.
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, -1); })) return std::nullopt;
    const bool wholeRows = R.Top <= FixedRows() && R.Bottom >= RowCount() - FFixedFooters - 1;
    for (int r = R.Top; r <= R.Bottom; ++r) {
        if (!plat::runOut(alive, [&] { ExportNotification(wholeRows ? esExportNewRow : esExportSelRow, r); }))
            return std::nullopt;
        if (rowIn(r)) {
            const QString* const* texts = stored ? ring.data() + size_t(r % kAhead) * n : nullptr;
            for (size_t i = 0; i < n; ++i) {
                const int c = cols[i];
                if (!stored) {
                    // A cell a save handler took away (its row removed, its column hidden) is an empty field.
                    if (r >= RowCount() || c >= AllColCount()) {
                        text.Cell(QString(), 0);
                        continue;
                    }
                    const std::optional<QString> field = clipField(c, r, copyTags);
                    if (!field) return std::nullopt;  // a handler freed the grid
                    text.Cell(*field, 0);
                    continue;
                }
                const QString& s = *texts[i];
                bool plain = gridclip::IsPlainField(s);
                // A graphic (a check box's text) or a merged block's member reads elsewhere.
                if (plain && props)
                    if (const TCellProperties* p = GridObjects(c, r); p && (p->GraphicObject() || !p->IsBaseCell()))
                        plain = false;
                if (plain) {
                    text.Cell(s, s.size());
                } else {
                    const qsizetype size = s.size();
                    const std::optional<QString> field = clipField(c, r, copyTags);
                    if (!field) return std::nullopt;
                    text.Cell(*field, size);
                    // The save path may have run outside code that changed the records the ring
                    // points into: the rest is read through it too, where the cells stand now.
                    stored = false;
                }
            }
            text.EndRow();
        }
        if (stored) lookAhead(r + kAhead);
    }
    if (!plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); })) return std::nullopt;
    return text.Take();
}

bool TExStringGrid::copyRect(const plat::TGridRect& R, bool Disjunct) {
    // A handler asked for a cell may free the grid: nothing goes to the clipboard then.
    const std::optional<QString> copied = rectText(R, Disjunct);
    if (!copied) return false;
    auto mime = std::make_unique<QMimeData>();
    mime->setText(*copied);
    if (FNavigation->AllowRTFClipboard()) {
        const QString& top = GridCells(RealColIndex(R.Left), R.Top);
        if (top.contains(QLatin1StringView("{\\"))) mime->setData(sgdd::MimeRTF, rtfBytes(top));
    }
    if (AllowFormattedClipboard()) {
        // A progress handler of the block's save may free the grid: nothing goes to the clipboard then.
        const plat::TWatch alive(this);
        QByteArray block = SaveRectToCellsBlock(R);
        if (!alive.alive()) return false;
        mime->setData(sgdd::MimeGridCells, block);
    }
    plat::clipboard().Set(mime.release());
    FClipOperation = coCopy;
    return true;
}

void TExStringGrid::CopySelectionToClipboard() { (void)copySelection(); }

bool TExStringGrid::copySelection() {
    const plat::TGridRect sel = widenOverMerges(Selection());
    if (!plat::runOut(this, [&] { SetSelection(sel); })) return false;
    const TMouseActions& ma = *FMouseActions;
    const bool records = AllowFormattedClipboard();
    if (ma.DisjunctRowSelect() && !records)
        return copyRect({FixedCols(), SaveStartRow(), ColCount() - FFixedRightCols - 1, SaveEndRow()}, true);
    if (ma.DisjunctColSelect() && !records)
        return copyRect({SaveStartCol(), SaveStartRow(), SaveEndCol(), SaveEndRow()}, true);
    return copyRect(sel, false);
}

void TExStringGrid::CopyToClipBoard() {
    (void)copyRect({SaveStartCol(), SaveStartRow(), SaveEndCol(), SaveEndRow()}, false);
}

QString TExStringGrid::GetSelectionAsText() {
    // Nothing when a handler asked for a cell freed the grid.
    const std::optional<QString> text = rectText(Selection(), false);
    return text.value_or(QString());
}

// ---------------------------------------------------------------- cuts

void TExStringGrid::cutCells(const plat::TGridRect& R, bool Undo) {
    UpdateBlock block(*this);
    {
        UndoSequence seq(Undo ? UndoRedo() : nullptr);
        const bool always = FNavigation->AllowClipboardAlways();
        for (int c = R.Left; c <= R.Right; ++c) {
            const int real = RealColIndex(c);
            for (int r = R.Top; r <= R.Bottom; ++r) {
                // The handlers of the cells before (the question, the change notice) may have taken
                // rows or columns away.
                if (r >= RowCount() || real < 0 || real >= AllColCount()) continue;
                if (!always) {
                    bool can = false;
                    if (!askEditable(real, r, can)) return;
                    if (!can || r >= RowCount() || real >= AllColCount()) continue;
                }
                // The stored text: what undo writes back must not carry what a display hook adds.
                const QString old = BaseGridCells(real, r);
                if (old.isEmpty()) continue;
                if (Undo && UndoRedo()) UndoRedo()->RegisterChange(real, r, old, QString());
                // The cell's change handlers may free the grid: the cut ends there.
                if (!writeCell(real, r, QString())) return;
            }
        }
    }
    MarkRowsModified(FCopyOrigin, R, coCut);
}

void TExStringGrid::CutToClipboard() {
    const plat::TGridRect R{SaveStartCol(), SaveStartRow(), SaveEndCol(), SaveEndRow()};
    // The copy's handlers may free the grid: nothing is cut then.
    if (!copyRect(R, false)) return;
    // The cells' change handlers may free the grid: the cut ends there.
    if (!plat::runOut(this, [&] { cutCells(R, false); })) return;
    FClipOperation = coCut;
    CellsChanged({RealColIndex(R.Left), R.Top, RealColIndex(R.Right), R.Bottom});
}

void TExStringGrid::CutSelectionToClipboard() {
    const plat::TGridRect before = Selection();
    if (!copySelection()) return;
    const plat::TGridRect sel = Selection();
    const TMouseActions& ma = *FMouseActions;
    // The cells' change handlers may free the grid: the cut ends there.
    const plat::TWatch watch(this);
    {
        UpdateBlock block(*this);
        const int firstRow = FixedRows(), lastRow = RowCount() - FFixedFooters - 1;
        if (ma.DisjunctRowSelect()) {
            for (int r = firstRow; r <= lastRow; ++r) {
                if (!GetRowSelect(ma.RowSelectPersistent() ? RealRowIndex(r) : r)) continue;
                for (int c = 0; c < AllColCount(); ++c)
                    if (!plat::runOut(watch, [&] { SetCells(c, r, QString()); })) return;
                if (!freeCutProperties(0, r, AllColCount() - 1, r)) return;
                SetRowModified(r, true);
                if (!watch.alive()) return;
            }
        } else if (ma.DisjunctColSelect()) {
            for (int c = FixedCols(); c < ColCount() - FFixedRightCols; ++c) {
                if (!GetColSelect(c)) continue;
                const int real = RealColIndex(c);
                for (int r = firstRow; r <= lastRow; ++r)
                    if (!plat::runOut(watch, [&] { SetCells(real, r, QString()); })) return;
                if (!freeCutProperties(real, firstRow, real, lastRow)) return;
            }
        } else {
            if (!plat::runOut(watch, [&] { cutCells(sel, true); })) return;
            if (FNavigation->AllowFmtClipboard())
                for (int c = sel.Left; c <= sel.Right; ++c) {
                    const int real = RealColIndex(c);
                    if (!freeCutProperties(real, sel.Top, real, sel.Bottom)) return;
                }
        }
    }
    // The update's end tells the changed cells' handlers.
    if (!watch.alive()) return;
    FClipOperation = coCut;
    if (!plat::runOut(watch, [&] {
            CellsChanged({RealColIndex(before.Left), before.Top, RealColIndex(before.Right), before.Bottom});
        }))
        return;
    if (NumHiddenColumns() > 0) RepaintGrid();
}

// ---------------------------------------------------------------- cell writes of a paste

void TExStringGrid::AssignCellText(int ACol, int ARow, const QString& Value) {
    // The check texts' handlers and the writes' change handlers may free the grid or take the cell
    // away (a row removed, a column hidden): the store ends there.
    const plat::TWatch alive(this);
    const int real = RealColIndex(ACol);
    // Whether the grid and the cell still stand.
    const auto stands = [&] { return alive.alive() && ARow < RowCount() && real < TotalColCount(); };
    if (HasCheckBox(real, ARow) && !HasDataCheckBox(real, ARow)) {
        // The box keeps its state apart from the text: the history holds the states as the check
        // texts, so an undo gives the state back.
        QString on, off;
        const bool texts = GetCheckTrue(real, ARow, on) && GetCheckFalse(real, ARow, off);
        if (!texts || !stands()) return;
        // The box's state is kept by stored row: rows hidden above move the shown row.
        bool was = false;
        GetCheckBoxState(real, RealRowIndex(ARow), was);
        if (!stands()) return;
        const bool now = Value == on;
        if (UndoRedo() && was != now) UndoRedo()->RegisterChange(real, ARow, was ? on : off, now ? on : off);
        SetCheckBoxState(real, RealRowIndex(ARow), now);
        if (!stands()) return;
    } else {
        const QString old = BaseGridCells(real, ARow);
        if (!stands()) return;
        if (UndoRedo() && old != Value) UndoRedo()->RegisterChange(real, ARow, old, Value);
        if (HasCheckBox(real, ARow)) {
            QString on;
            const bool text = GetCheckTrue(real, ARow, on);
            if (!text || !stands()) return;
            SetCheckBoxState(real, RealRowIndex(ARow), Value == on);
            if (!stands()) return;
        } else {
            if (!writeCell(real, ARow, Value) || !stands()) return;
            if (!IsBaseCell(real, ARow)) {
                const plat::TGridCoord bc = BaseCell(real, ARow);
                if (!writeCell(bc.X, bc.Y, Value) || !stands()) return;
            }
        }
    }
    if (real != ACol) RepaintCell(ACol, ARow);
}

void TExStringGrid::WriteUndoValue(int ACol, int ARow, const QString& Value) {
    // A check box's entry is one of its check texts: the state is what it names (a data check
    // box keeps its state in its text, which the write below sets).
    if (HasCheckBox(ACol, ARow) && !HasDataCheckBox(ACol, ARow)) {
        // The check texts' handlers may free the grid or take the cell away: nothing is written then.
        const plat::TWatch alive(this);
        const auto stands = [&] { return alive.alive() && ARow < RowCount() && ACol < TotalColCount(); };
        QString on, off;
        const bool asked = GetCheckTrue(ACol, ARow, on);
        if (!asked || !stands()) return;
        bool named = Value == on;
        if (!named) {
            const bool askedOff = GetCheckFalse(ACol, ARow, off);
            if (!askedOff || !stands()) return;
            named = Value == off;
        }
        if (named) {
            // untouched after: the box's state is the whole write (kept by stored row)
            SetCheckBoxState(ACol, RealRowIndex(ARow), Value == on);
            return;
        }
    }
    TBaseGrid::SetCells(ACol, ARow, Value);
}

void TExStringGrid::MarkRowsModified(plat::TGridCoord Origin, const plat::TGridRect& R, TClipOperation Op) {
    if (!FShowModified->Enabled()) return;
    // A row's repaint may run a handler that frees the grid.
    const plat::TWatch alive(this);
    for (int r = std::max(0, R.Top); r <= R.Bottom && r < RowCount(); ++r) {
        SetRowModified(r, true);
        if (!alive.alive()) return;
    }
}

bool TExStringGrid::AllowFormattedClipboard() { return FNavigation->AllowFmtClipboard(); }

bool TExStringGrid::pasteField(int ACol, int ARow, QString Value, bool SkipBefore, bool SkipAfter) {
    const bool wide = ClassifyCellText(Value, true) == 5;
    if (wide) Value = DecodeWideText(Value);
    bool allow = true;
    if (!SkipBefore) {
        const TClipboardBeforePasteEvent& before = wide ? OnClipboardBeforePasteWideCell : OnClipboardBeforePasteCell;
        // The handler may free the grid: the caller asks whether it stands (false is returned then).
        if (!plat::callOut(this, before, this, ACol, ARow, Value, allow)) return false;
    }
    // The before-paste event may have removed the cell: what is gone is not written.
    if (!allow || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return false;
    if (!plat::runOut(this, [&] { AssignCellText(ACol, ARow, Value); })) return false;
    if (!SkipAfter) {
        const TClipboardAfterPasteEvent& after = wide ? OnClipboardAfterPasteWideCell : OnClipboardAfterPasteCell;
        if (!plat::callOut(this, after, this, ACol, ARow, Value)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- pastes

int TExStringGrid::PasteText(int ACol, int ARow, const QString& Text) {
    // untouched after: only the count in hand is returned (the paste's handlers may free the grid)
    const TPasteResult res = pasteText(ACol, ARow, Text, false);
    return res.Count;
}

int TExStringGrid::pasteFooterRows() const {
    return FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow ? 1 : FFixedFooters;
}

bool TExStringGrid::addPasteRows(int Row, int Count) {
    if (Count <= 0) return true;
    // Where the lines reach the fixed footer rows the new rows go in above them: the footers stay
    // the last rows, with their texts. A floating footer's row the count itself keeps last.
    const bool floating = FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow;
    if (!floating && FFixedFooters > 0 && Row == RowCount() - FFixedFooters) return insertRows(Row, Count);
    return changeRowCount(RowCount() + Count);
}

TExStringGrid::TPasteResult TExStringGrid::pasteText(int ACol, int ARow, const QString& Text, bool AtSelection) {
    TPasteResult res;
    const TNavigation& nav = *FNavigation;
    if (ACol < 0 || ARow < 0) return res;
    if (!Options().contains(plat::goEditing) && !nav.AllowClipboardAlways() && !FMouseActions->RangeSelectAndEdit())
        return res;
    const gridclip::TPasteLines lines = gridclip::SplitPasteLines(Text);
    const bool always = nav.AllowClipboardAlways(), insert = nav.ClipboardPasteAction() == paInsert;
    const bool colGrow = nav.AllowClipboardColGrow(), rowGrow = nav.AllowClipboardRowGrow();
    const int footers = pasteFooterRows();
    Written written;
    std::vector<QStringView> fields;
    {
        UpdateBlock block(*this);
        UndoSequence seq(UndoRedo());
        // The grid grows once to what the lines and their fields need, not a row or column at a
        // time: the same counts the paste would reach step by step.
        const size_t textLines = lines.Lines.size() - (lines.EndsWithRemainder ? 1 : 0);
        if (colGrow) {
            int64_t widest = 0;
            for (size_t li = 0; li < textLines; ++li) {
                gridclip::SplitFields(lines.Lines[li], fields);
                widest = std::max<int64_t>(widest, int64_t(fields.size()));
            }
            // A line wider than the column limit takes the grid to the limit, where the fields
            // would have taken it one column at a time.
            const int64_t need = std::min<int64_t>(int64_t(ACol) + widest, gridlimits::kMaxCols - NumHiddenColumns());
            // A new count may scroll the grid, whose handlers may free it.
            if (need > ColCount() && !changeColCount(int(need))) return res;
        }
        if (rowGrow && !insert && textLines > 0) {
            const int64_t need = int64_t(ARow) + int64_t(textLines) + footers;
            if (need > RowCount() && ARow < RowCount() - footers && gridlimits::rowCountOk(need) &&
                !addPasteRows(RowCount() - footers, int(need - RowCount())))
                return res;
        }
        int row = ARow;
        for (size_t li = 0; li < lines.Lines.size(); ++li) {
            ImportNotification(isImportNewRow, row);
            ++res.Lines;
            if (lines.EndsWithRemainder && li + 1 == lines.Lines.size()) {
                ++res.Count;
                res.Fields = 1;
                res.EndsWithLineEnd = true;
                break;
            }
            const QStringView line = lines.Lines[li];
            if (insert && !line.isEmpty() && gridlimits::rowCountOk(int64_t(RowCount()) + 1)) {
                // Empty lines that reached past the last row left no rows there: the line goes into
                // a new last row, not past the grid where it would be lost.
                row = std::min(row, RowCount());
                // The new row may scroll the grid, whose handler may free it.
                if (!plat::runOut(this, [&] { InsertRows(row, 1); })) return res;
            }
            gridclip::SplitFields(line, fields);
            // Inserting, an empty line has no row of its own: it writes nothing into the row below.
            const bool writes = !(insert && line.isEmpty());
            int col = ACol;
            for (QStringView f : fields) {
                ++res.Count;
                if (!writes) break;
                if (col >= ColCount() && colGrow && gridlimits::colCountOk(int64_t(AllColCount()) + 1) &&
                    !changeColCount(col + 1))
                    return res;
                bool can = always;
                if (!always && col < ColCount() && row < RowCount() && !askEditable(RealColIndex(col), row, can))
                    return res;
                if (can && col < ColCount() && row < RowCount()) {
                    const QPointer<TExStringGrid> self(this);
                    const bool wrote = pasteField(col, row, gridclip::PasteField(f, FMultilinecells), false, false);
                    if (!self) return res;
                    if (wrote) written.Add(col, row);
                }
                ++col;
            }
            res.Fields = int(fields.size());
            res.BlockCols = std::max(res.BlockCols, int(fields.size()));
            ++res.BlockRows;
            const bool more = li + 1 < lines.Lines.size() && !(lines.EndsWithRemainder && li + 2 == lines.Lines.size());
            ++row;
            const int dataRows = RowCount() - footers;
            if (more && !insert && (row == dataRows || row >= RowCount()) && rowGrow &&
                gridlimits::rowCountOk(int64_t(RowCount()) + 1) && !addPasteRows(row, 1))
                return res;
        }
    }
    res.Wrote = written.Any;
    if (written.Any) {
        if (!plat::runOut(this, [&] { MarkRowsModified(FCopyOrigin, written.R, FClipOperation); })) return res;
        // untouched after: only the result in hand is returned
        CellsChanged({RealColIndex(written.R.Left), written.R.Top, RealColIndex(written.R.Right), written.R.Bottom});
    }
    return res;
}

bool TExStringGrid::pasteCellsBlock(int ACol, int ARow, QByteArrayView Block, TPasteResult& Result) {
    const std::optional<QByteArrayView> stream = sgdd::ReadGridCellsBlock(Block);
    if (!stream) throw EExGridError(QStringLiteral("Invalid cell stream: no cell block"));
    return pasteCellStream(ACol, ARow, *stream, Result, false);
}

bool TExStringGrid::pasteCellStream(int ACol, int ARow, QByteArrayView Stream, TPasteResult& Result,
                                    bool InsertFirst) {
    const TNavigation& nav = *FNavigation;
    if (ACol < 0 || ARow < 0) return false;
    if (!Options().contains(plat::goEditing) && !nav.AllowClipboardAlways() && !FMouseActions->RangeSelectAndEdit())
        return false;
    PasteBracket bracket(*this);
    // The block's columns are display columns, as the text paste's fields are.
    gridcells::TCellReadResult read = gridcells::ReadCellStream(Stream, ACol, ARow);
    if (!read.Ok) throw EExGridError(QStringLiteral("Invalid cell stream: ") + read.Error);
    gridcells::TCellBlock& b = read.Block;
    const TGridPropIO head = b.Grid;
    if (head.FullGrid) {
        // A paste lands at the cell: a whole grid's block is placed there too, never loaded whole.
        for (gridcells::TBlockCell& cell : b.Cells) {
            cell.Col -= b.FirstCol;
            cell.Row -= b.FirstRow;
        }
        b.Grid.FullGrid = false;
    }
    // Only the block's own rectangle is pasted: a record placed above, left of or beyond it (a
    // stream from elsewhere may order its records any way) is dropped.
    std::erase_if(b.Cells, [&](const gridcells::TBlockCell& cell) {
        return cell.Col < ACol || cell.Row < ARow || int64_t(cell.Col) >= int64_t(ACol) + head.ColCount ||
               int64_t(cell.Row) >= int64_t(ARow) + head.RowCount;
    });
    {
        UpdateBlock update(*this);
        const bool insert = InsertFirst || nav.ClipboardPasteAction() == paInsert;
        if (nav.AllowClipboardRowGrow() || nav.AllowClipboardColGrow() || insert) {
            if (ACol + head.ColCount > ColCount() && nav.AllowClipboardColGrow() &&
                gridlimits::colCountOk(int64_t(ACol) + head.ColCount + NumHiddenColumns()) &&
                !changeColCount(ACol + head.ColCount))
                return false;
            if (insert) {
                // The new rows may scroll the grid, whose handler may free it.
                if (ARow <= RowCount() && gridlimits::rowCountOk(int64_t(RowCount()) + head.RowCount) &&
                    !plat::runOut(this, [&] { InsertRows(ARow, head.RowCount); }))
                    return false;
            } else if (ARow + head.RowCount > RowCount() && nav.AllowClipboardRowGrow() &&
                       gridlimits::rowCountOk(int64_t(ARow) + head.RowCount) &&
                       !changeRowCount(ARow + head.RowCount)) {
                return false;
            }
            Result.Lines = RowCount();
            Result.Fields = ColCount();
        }
        Result.Wrote = std::any_of(b.Cells.begin(), b.Cells.end(), [&](const gridcells::TBlockCell& cell) {
            return cell.Col < ColCount() && cell.Row < RowCount();
        });
        // A progress handler that frees the grid ends the paste where it stands.
        if (!applyCellBlock(b, true)) return false;
    }
    const plat::TGridRect R{ACol, ARow, ACol + head.ColCount - 1, ARow + head.RowCount - 1};
    const plat::TGridCoord origin = head.ID == cellStreamID() ? FCopyOrigin : plat::TGridCoord{-1, -1};
    if (!plat::runOut(this, [&] { MarkRowsModified(origin, R, FClipOperation); })) return false;
    Result.Count = head.ColCount * head.RowCount;
    Result.BlockCols = head.ColCount;
    Result.BlockRows = head.RowCount;
    const int lastCol = std::min(ACol + head.ColCount, ColCount()) - 1;
    if (lastCol >= ACol)
        CellsChanged({RealColIndex(ACol), ARow, RealColIndex(lastCol), ARow + head.RowCount - 1});
    return true;
}

TExStringGrid::TPasteResult TExStringGrid::pasteAt(int ACol, int ARow, bool AtSelection) {
    TPasteResult res;
    const QMimeData* mime = plat::clipboard().Get();
    if (!mime) return res;
    if (AllowFormattedClipboard() && mime->hasFormat(sgdd::MimeGridCells)) {
        const QByteArray block = mime->data(sgdd::MimeGridCells);
        // A handler of the paste may have freed the grid: nothing of it is read after.
        if (!pasteCellsBlock(ACol, ARow, block, res)) return res;
        return res;
    }
    if (FNavigation->AllowRTFClipboard() && mime->hasFormat(sgdd::MimeRTF)) {
        const QString rtf = rtfText(mime->data(sgdd::MimeRTF));
        bool can = FNavigation->AllowClipboardAlways();
        const auto inside = [&] { return ACol >= 0 && ARow >= 0 && ACol < ColCount() && ARow < RowCount(); };
        if (!can && inside() && !askEditable(RealColIndex(ACol), ARow, can)) return res;
        if (can && inside()) {
            UndoSequence seq(UndoRedo());
            if (!plat::runOut(this, [&] { AssignCellText(ACol, ARow, rtf); })) return res;
        }
        res.Lines = res.Fields = 1;
        return res;
    }
    if (mime->hasText()) return pasteText(ACol, ARow, mime->text(), AtSelection);
    return res;
}

void TExStringGrid::PasteFromClipboard() {
    ImportNotification(isImportStart, -1);
    // The paste's handlers may free the grid.
    const plat::TWatch alive(this);
    pasteAt(SaveStartCol(), SaveStartRow(), false);
    if (!alive.alive()) return;
    ImportNotification(isImportDone, -1);
    CellsLoaded();
}

void TExStringGrid::PasteSelectionFromClipboard() {
    ImportNotification(isImportStart, -1);
    const plat::TGridRect sel = widenOverMerges(Selection());
    const int c = Options().contains(plat::goRowSelect) ? FixedCols() : sel.Left;
    const plat::TWatch alive(this);
    const TPasteResult pasted = pasteAt(c, sel.Top, true);
    if (!alive.alive()) return;
    if (FNavigation->AllowSmartClipboard() && !smartFill(sel, pasted)) return;
    ImportNotification(isImportDone, -1);
    // Reported inside the grid as the events left it.
    const int right = std::min(sel.Right, ColCount() - 1), bottom = std::min(sel.Bottom, RowCount() - 1);
    if (sel.Left <= right && sel.Top <= bottom &&
        !plat::runOut(this, [&] { CellsChanged({RealColIndex(sel.Left), sel.Top, RealColIndex(right), bottom}); }))
        return;
    CellsLoaded();
}

bool TExStringGrid::smartFill(const plat::TGridRect& Sel, const TPasteResult& Pasted) {
    const int64_t cells = int64_t(Sel.Right - Sel.Left + 1) * (Sel.Bottom - Sel.Top + 1);
    if (Pasted.Count <= 0 || Pasted.Count == cells + 1) return true;
    const bool always = FNavigation->AllowClipboardAlways();
    // The paste events may have changed the grid: every cell is looked up again, one that is gone
    // is neither read nor filled.
    const auto inside = [&](int c, int r) { return c >= 0 && r >= 0 && c < ColCount() && r < RowCount(); };
    // Stored texts: a fill copies what the cells hold, not what a display hook shows of it.
    const auto cellAt = [&](int c, int r) { return inside(c, r) ? BaseGridCells(RealColIndex(c), r) : QString(); };
    // Whether the grid still stands after the cell's paste handlers (and the edit questions).
    const QPointer<TExStringGrid> self(this);
    const auto fill = [&](int c, int r, const QString& v, bool events) {
        if (!inside(c, r)) return true;
        bool can = always;
        if (!can && !askEditable(RealColIndex(c), r, can)) return false;
        if (!can || !inside(c, r)) return true;
        const bool wrote = pasteField(c, r, v, !events, !events);
        if (!self) return false;
        if (wrote) MarkRowsModified(FCopyOrigin, {c, r, c, r}, FClipOperation);
        return true;
    };
    const bool oneCol = Sel.Left == Sel.Right, oneRow = Sel.Top == Sel.Bottom;
    UpdateBlock block(*this);
    // One value with a line end after it ("5" CR LF, as a cell copied elsewhere arrives) is one
    // value: the remainder after the line end is no second value of a series.
    const int values = Pasted.Count - (Pasted.EndsWithLineEnd ? 1 : 0);
    if (values == 1 && cells > 1) {
        PasteBracket bracket(*this);
        UndoSequence seq(UndoRedo());
        if (!inside(Sel.Left, Sel.Top)) return true;
        const int real = RealColIndex(Sel.Left);
        QString v = BaseGridCells(real, Sel.Top);
        if (HasCheckBox(real, Sel.Top)) {
            // The box's state and check texts run handlers that may free the grid or take the
            // cell away: a cell that is gone gives nothing to fill with.
            bool state = false;
            const bool boxed = GetCheckBoxState(real, RealRowIndex(Sel.Top), state);
            if (!self) return false;
            if (boxed && inside(Sel.Left, Sel.Top)) {
                const bool named = state ? GetCheckTrue(real, Sel.Top, v) : GetCheckFalse(real, Sel.Top, v);
                if (!named || !self) return false;
            }
            if (!inside(Sel.Left, Sel.Top)) return true;
        }
        for (int c = Sel.Left; c <= Sel.Right; ++c)
            for (int r = Sel.Top; r <= Sel.Bottom; ++r)
                if ((c != Sel.Left || r != Sel.Top) && !fill(c, r, v, true)) return false;
        return true;
    }
    if (Pasted.Count > 1 && (oneCol || oneRow) && cells > 1) {
        const QString a = cellAt(Sel.Left, Sel.Top);
        const QString b = oneCol ? cellAt(Sel.Left, Sel.Top + 1) : cellAt(Sel.Left + 1, Sel.Top);
        const plat::FormatSettings fs = plat::formatSettings();
        UndoSequence seq(UndoRedo());
        if (gridclip::ClassifySeries(a, b, fs) != gridclip::TSeriesKind::Repeat) {
            std::optional<gridclip::TSeries> series = gridclip::TSeries::Make(a, b, FFloatFormat, fs);
            QString v;
            if (series)
                for (int c = Sel.Left; c <= Sel.Right; ++c)
                    for (int r = Sel.Top; r <= Sel.Bottom; ++r) {
                        if (!series->Next(v)) return true;
                        if (!fill(c, r, v, c != Sel.Left || r != Sel.Top)) return false;
                    }
            return true;
        }
        // The pasted block repeats over the rest of the selection.
        if (oneCol && Pasted.BlockRows > 0 && !oneRow) {
            const int n = Pasted.BlockRows;
            for (int r = Sel.Top + n; r <= Sel.Bottom; ++r)
                if (!fill(Sel.Left, r, cellAt(Sel.Left, r - n), true)) return false;
        } else if (oneRow && Pasted.BlockCols > 0) {
            const int n = Pasted.BlockCols;
            for (int c = Sel.Left + n; c <= Sel.Right; ++c)
                if (!fill(c, Sel.Top, cellAt(c - n, Sel.Top), true)) return false;
        }
        return true;
    }
    if (!oneCol && !oneRow) {
        // A single line pastes again at each further row, a single column at each further column.
        const plat::TWatch alive(this);
        if (Pasted.Lines == 1)
            for (int r = Sel.Top + 1; r <= Sel.Bottom && r < RowCount(); ++r) {
                if (!goRow(r)) return false;
                pasteAt(Sel.Left, r, true);
                if (!alive.alive()) return false;
            }
        else if (Pasted.Fields == 1)
            for (int c = Sel.Left + 1; c <= Sel.Right && c < ColCount(); ++c) {
                if (!goCol(c)) return false;
                pasteAt(c, Sel.Top, true);
                if (!alive.alive()) return false;
            }
        return plat::runOut(this, [&] { SetSelection(Sel); });
    }
    return true;
}

// ---------------------------------------------------------------- text without the clipboard

void TExStringGrid::SetSelectionAsText(const QString& Value) {
    const plat::TGridRect sel = Selection();
    const gridclip::TPasteLines lines = gridclip::SplitPasteLines(Value);
    const bool rowGrow = FNavigation->AllowClipboardRowGrow();
    Written written;
    std::vector<QStringView> fields;
    {
        UpdateBlock block(*this);
        // The grid grows once to the widest line, as far as the column limit, not a column a field.
        int64_t widest = 0;
        for (size_t li = 0; li + (lines.EndsWithRemainder ? 1 : 0) < lines.Lines.size(); ++li) {
            gridclip::SplitFields(lines.Lines[li], fields);
            widest = std::max<int64_t>(widest, int64_t(fields.size()));
        }
        const int64_t need = std::min<int64_t>(int64_t(sel.Left) + widest, gridlimits::kMaxCols - NumHiddenColumns());
        // A new count may scroll the grid, whose handlers may free it.
        if (need > ColCount() && !changeColCount(int(need))) return;
        int row = sel.Top;
        for (size_t li = 0; li < lines.Lines.size(); ++li) {
            if (lines.EndsWithRemainder && li + 1 == lines.Lines.size()) break;
            gridclip::SplitFields(lines.Lines[li], fields);
            int col = sel.Left;
            for (QStringView f : fields) {
                if (col >= ColCount() && gridlimits::colCountOk(int64_t(AllColCount()) + 1) && !changeColCount(col + 1))
                    return;
                if (col < ColCount() && row < RowCount()) {
                    // The cell's change handlers may free the grid: the store ends there.
                    if (!writeCell(RealColIndex(col), row, gridclip::PasteField(f, FMultilinecells))) return;
                    written.Add(col, row);
                }
                ++col;
            }
            const bool more = li + 1 < lines.Lines.size() && !(lines.EndsWithRemainder && li + 2 == lines.Lines.size());
            ++row;
            const int dataRows = RowCount() - pasteFooterRows();
            if (more && (row == dataRows || row >= RowCount()) && rowGrow &&
                gridlimits::rowCountOk(int64_t(RowCount()) + 1) && !addPasteRows(row, 1))
                return;
        }
    }
    if (written.Any)
        CellsChanged({RealColIndex(written.R.Left), written.R.Top, RealColIndex(written.R.Right), written.R.Bottom});
}
