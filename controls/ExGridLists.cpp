/*
 * Keeps integer entries, packed sort keys, placed controls and text lines in plain index order.
 * Each change of the integer entries draws a new stamp from one counter shared by the lists; some
 * changes then also send the notice, which a hold turns into a single later one. The sort keys are
 * those same integers with the direction in the top bit, so they inherit stamping and notices.
 * Notices run outside code that may free the list, so loops that add entries watch for that and
 * stop. The control and line lists send no notices.
 */
#include "controls/ExGridLists.h"
#include "platform/CallOut.h"

#include "controls/ExUtil.h"
#include "platform/IntConv.h"

#include <QWidget>
#include <algorithm>
#include <utility>
#include <atomic>

namespace {

[[noreturn]] void indexError(int index) { plat::throwListIndexError(index); }

// Comma text: items separated by a comma or blanks, an item in double quotes may hold both (a
// doubled quote inside stands for one); two commas in a row, or one at the end, give an empty item.
// A NUL character ends the text: no item reaches past it.
QStringList splitCommaText(const QString& text) {
    // For example, a,"b ""c""", gives three items: a, then b "c" with the doubled quotes reduced,
    // then an empty one for the final comma.
    QStringList items;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() >= 1 && text[i].unicode() <= 0x20) ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            // A quote that is never closed runs to the end of the text, and what was read so far
            // is kept as the item.
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // Standing on a comma, this takes an empty item without advancing; the comma is
            // consumed further down, which is how two commas in a row give an empty item.
            const qsizetype start = i;
            while (i < n && text[i].unicode() > 0x20 && text[i] != u',') ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == u',') {
            // The loop ends with this comma, so the item after it has to be added here; a lone
            // comma therefore gives two empty items.
            if (i + 1 == n) items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
std::atomic<uint64_t> gIntListStamps{0};
}

TIntList::TIntList(int32_t Col, int32_t Row) : stamp_(++gIntListStamps), FCol(Col), FRow(Row) {}

TIntList::TIntList(int32_t Col, int32_t Row, std::vector<int32_t> Values)
    : items_(std::move(Values)), stamp_(++gIntListStamps), FCol(Col), FRow(Row) {}

void TIntList::touch() { stamp_ = ++gIntListStamps; }

// The stamp moves first, so a handler that compares stamps already sees the new one. During a hold
// only the fact of a change is recorded, not how many there were.
void TIntList::changed() {
    touch();
    if (held_ > 0) {
        heldChange_ = true;
        return;
    }
    if (!plat::callOut(this, OnChange, this, FCol, FRow)) return;
}

// Must pair with HoldNotice. With two holds and three Adds, the first release lowers the count to
// 1 and returns, and the second reaches 0 and fires once. The flag is cleared before the handler
// runs, so it does not carry over to a later hold.
void TIntList::ReleaseNotice() {
    if (--held_ > 0 || !std::exchange(heldChange_, false)) return;
    // The held changes moved the stamp as they were made; the notice moves it no further, so that
    // what was built from the entries at that stamp holds until the listener changes them.
    if (!plat::callOut(this, OnChange, this, FCol, FRow)) return;
}

int32_t TIntList::GetInteger(int Index) const {
    if (Index < 0 || Index >= Count()) indexError(Index);
    return items_[static_cast<size_t>(Index)];
}

void TIntList::SetInteger(int Index, int32_t Value) {
    if (Index < 0 || Index >= Count()) indexError(Index);
    items_[static_cast<size_t>(Index)] = Value;
    changed();
}

void TIntList::Add(int32_t Value) {
    items_.push_back(Value);
    changed();
}

void TIntList::Insert(int Index, int32_t Value) {
    // An index equal to Count() is allowed and appends.
    if (Index < 0 || Index > Count()) indexError(Index);
    items_.insert(items_.begin() + Index, Value);
    touch();
}

void TIntList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) indexError(Index);
    items_.erase(items_.begin() + Index);
    changed();
}

// Kept entries slide down over removed ones: 5,6,7,8 with indexes 1 and 3 becomes 5,7. The
// position in Ascending moves on only at a match, so a repeated, negative or out-of-order index
// would block all that follow it.
void TIntList::DeleteIndexes(const std::vector<int>& Ascending) {
    size_t out = 0, k = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (k < Ascending.size() && size_t(Ascending[k]) == i) {
            ++k;
            continue;
        }
        items_[out++] = items_[i];
    }
    if (out == items_.size()) return;
    items_.resize(out);
    changed();
}

void TIntList::SetValues(std::vector<int32_t> Values) {
    if (SetValuesUntold(std::move(Values))) changed();
}

bool TIntList::SetValuesUntold(std::vector<int32_t> Values) {
    // Equal values leave the stamp alone, so whatever was built from the entries stays valid.
    if (Values == items_) return false;
    items_ = std::move(Values);
    touch();
    return true;
}

void TIntList::DeleteValue(int32_t Value) {
    const int i = IndexOf(Value);
    if (i >= 0) Delete(i);
}

int TIntList::IndexOf(int32_t Value) const {
    const auto it = std::find(items_.begin(), items_.end(), Value);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool TIntList::HasValue(int32_t Value) const { return IndexOf(Value) >= 0; }

void TIntList::Clear() {
    items_.clear();
    touch();
}

void TIntList::replaceQuietly(std::vector<int32_t> Values) {
    items_ = std::move(Values);
    touch();
}

QString TIntList::StrValue() const {
    QString out;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += u',';
        out += QString::number(items_[i]);
    }
    return out;
}

void TIntList::SetStrValue(const QString& Text) {
    const QStringList items = splitCommaText(Text);
    // Clear sends no notice, so text without items empties the list silently. The old entries are
    // already gone if a later item throws.
    Clear();
    // Each item fires OnChange, whose handler may free this list: the reading stops there.
    const plat::TWatch self(this);
    for (const QString& item : items) {
        const auto v = plat::tryStrToInt(item);
        if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(item));
        Add(*v);
        if (!self.alive()) return;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
// Bit 31 is the sign bit of the stored int32_t, so a descending key reads as a negative number;
// the bit work is done on unsigned values.
constexpr uint32_t kDescending = 0x80000000u;
constexpr uint32_t kColumnBits = 0x7FFFFFFFu;
int32_t asInt(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t asBits(int32_t v) { return static_cast<uint32_t>(v); }
}  // namespace

// Column 2 descending is stored as 0x80000002. Nothing checks for an existing key: a column added
// twice has two entries, and FindIndex returns the first.
void TSortIndexList::AddIndex(int32_t ColumnIndex, bool Ascending) {
    Add(asInt((asBits(ColumnIndex) & kColumnBits) | (Ascending ? 0u : kDescending)));
}

int32_t TSortIndexList::FindIndex(int32_t ColumnIndex) const {
    for (int i = 0; i < Count(); ++i)
        if ((asBits(GetInteger(i)) & kColumnBits) == (asBits(ColumnIndex) & kColumnBits)) return i;
    return -1;
}

int32_t TSortIndexList::SortColumns(int i) const { return asInt(asBits(GetInteger(i)) & kColumnBits); }

void TSortIndexList::SetSortColumns(int i, int32_t Column) {
    SetInteger(i, asInt((asBits(GetInteger(i)) & kDescending) | (asBits(Column) & kColumnBits)));
}

bool TSortIndexList::SortDirections(int i) const { return (asBits(GetInteger(i)) & kDescending) == 0; }

void TSortIndexList::SetSortDirections(int i, bool Ascending) {
    const uint32_t v = asBits(GetInteger(i));
    SetInteger(i, asInt(Ascending ? (v & kColumnBits) : (v | kDescending)));
}

void TSortIndexList::ToggleIndex(int32_t ColumnIndex) {
    const int i = FindIndex(ColumnIndex);
    // Flipping only the top bit keeps the key's place in the sort order. A column without a key is
    // left alone.
    if (i >= 0) SetInteger(i, asInt(asBits(GetInteger(i)) ^ kDescending));
}

QString TSortIndexList::SaveToString() const {
    QStringList parts;
    for (int i = 0; i < Count(); ++i) {
        const uint32_t v = asBits(GetInteger(i));
        // The whole column: cut to 16 bits, a column past 65535 would come back as another one.
        parts << (((v & kDescending) ? u'd' : u'u') + QString::number(v & kColumnBits));
    }
    return parts.join(u';');
}

void TSortIndexList::LoadFromString(const QString& s) {
    Clear();
    // Each key fires OnChange, whose handler may free this list: the reading stops there.
    const plat::TWatch self(this);
    for (const QString& item : s.split(u';')) {
        // An empty string splits into one empty item, which is dropped here. This also ensures at
        // least one character remains for the digit test, which would pass on nothing.
        if (item.size() < 2) continue;
        const QStringView digits = QStringView(item).mid(1);
        // Rejects signs and blanks, which toInt could accept; toInt then still refuses numbers
        // above 2147483647.
        if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) continue;
        bool ok = false;
        const int32_t column = digits.toInt(&ok);
        if (!ok) continue;
        AddIndex(column, item[0] == u'u');
        if (!self.alive()) return;
    }
}

// ---------------------------------------------------------------------------------------------

void TControlList::AddControl(int32_t X, int32_t Y, QObject* AObject) {
    items_.push_back(std::make_unique<TControlItem>(X, Y, AObject));
}

int32_t TControlList::ControlIndex(int32_t X, int32_t Y) const {
    // Items whose control was destroyed still match, so the caller must be ready for a null
    // Control(). With two items on one cell the earlier one wins.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->X() == X && items_[i]->Y() == Y) return static_cast<int32_t>(i);
    return -1;
}

TControlItem* TControlList::GetControl(int i) const {
    if (i < 0 || i >= Count()) indexError(i);
    // The list keeps ownership. The pointer survives further AddControl calls, since the items are
    // allocated separately, but not the removal of its item.
    return items_[static_cast<size_t>(i)].get();
}

void TControlList::RemoveControl(int i) {
    if (i < 0 || i >= Count()) indexError(i);
    items_.erase(items_.begin() + i);
}

int TControlList::RemoveDestroyed(const QObject* Gone) {
    const size_t before = items_.size();
    std::erase_if(items_, [Gone](const auto& item) { return !item->Control() || item->Control() == Gone; });
    return int(before - items_.size());
}

bool TControlList::HasHandle(const QWidget* Handle) const {
    // Without this test a null handle would match any item whose control is gone or is not a
    // widget, because the cast gives null for both.
    if (!Handle) return false;
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
        return qobject_cast<const QWidget*>(item->Control()) == Handle;
    });
}

// ---------------------------------------------------------------------------------------------

void TFileStringList::Reset() {
    // Rewinds reading and drops text from Write that no WriteLn has finished; the stored lines
    // stay.
    fp = 0;
    cache.clear();
}

void TFileStringList::ReadLn(QString& s) {
    if (fp < 0 || fp >= size()) indexError(fp);
    s = at(fp);
    ++fp;
}

void TFileStringList::WriteLn(const QString& s) {
    // Write("a") followed by WriteLn("b") appends the one line ab. Lines go at the end whatever
    // the read position, which does not move.
    append(cache + s);
    cache.clear();
}
