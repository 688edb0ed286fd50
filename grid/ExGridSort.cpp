// Sorting the grid's rows: by a column, by a list of index columns, inside node groups, of a row
// range; the unsort and the cross-reference that remembers where each row stood.
//
// The order is the one of a Hoare partition with the middle row as pivot over the cell comparison
// of the sort styles. The costs are not that partition's: each row's keys are read once per sort
// (a column's when a comparison first needs it), the rows are ordered as places in a vector, and
// the records move once at the end by one permutation; only where someone watches rows move (a
// raw-compare event reading cells, single-column sorts, row marks that follow rows) do they move
// swap by swap through SortSwapRows. The partition recurses into the smaller part and loops on the
// larger, and a range of more than 32 rows still unsorted after 2 log2 n levels is finished by a
// heap sort over the same comparison, so no input makes the sort deep or quadratic, whatever an
// event answers. Where the comparison is one of keys alone, the order is reached through the
// rows' distinct values instead, and the partition runs only on rows that compare equal (see
// sortDistinctRows).
#include "grid/ExGrid.h"
#include "grid/ExGridSortRun.h"
#include "platform/CallOut.h"
#include "grid/ExCGrid.h"
#include "grid/RadixSort.h"
#include "controls/DateTimeUtil.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "controls/LocaleDateParser.h"
#include "platform/FormatSettings.h"
#include "platform/LargeAllocator.h"

#include <QCollator>
#include <QPointer>
#include <algorithm>
#include <numeric>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using plat::RowVector;

namespace {

// Runs its step when the scope ends, also on an exception.
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

int sign(int v) {
    return (v > 0) - (v < 0);
}
template <class T>
int compareValues(T a, T b) {
    return (a > b) - (a < b);
}

// The value of the number at the start of the text (blanks before it skipped, "." the decimal
// point): what a lenient parser reads up to the first character that is no part of it, 0 when
// nothing is. Ok when only blanks follow the number.
double leadingNumber(QStringView t, bool& ok) {
    ok = false;
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n && t[i] == u' ') ++i;
    char buf[96];
    size_t len = 0;
    std::string big;  // only for a number longer than the buffer
    auto put = [&](char c) {
        if (len < sizeof buf)
            buf[len] = c;
        else {
            if (big.empty()) big.assign(buf, sizeof buf);
            big.push_back(c);
        }
        ++len;
    };
    auto digitAt = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-') put('-');
        ++i;
    }
    int digits = 0;
    while (digitAt(i)) put(char(t[i++].unicode())), ++digits;
    if (i < n && t[i] == u'.' && (digits > 0 || digitAt(i + 1))) {
        put('.');
        ++i;
        while (digitAt(i)) put(char(t[i++].unicode())), ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (t[k] == u'+' || t[k] == u'-')) ++k;
        if (digitAt(k)) {
            put('e');
            if (t[i + 1] == u'-') put('-');
            i = k;
            while (digitAt(i)) put(char(t[i++].unicode()));
        }
    }
    const char* first = big.empty() ? buf : big.data();
    double v = 0;
    const auto res = std::from_chars(first, first + len, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: the largest one, or 0, with the sign.
        const bool neg = first[0] == '-';
        const char* e = std::find(first, first + len, 'e');
        const bool tiny = e != first + len && e + 1 < first + len && e[1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::max();
        if (neg) v = -v;
    }
    while (i < n && t[i] == u' ') ++i;
    ok = i == n;
    return v;
}

// Ordinal order of UTF-16 units from unit From on; Fold upper-cases ASCII letters first.
inline char16_t foldUnit(char16_t c, bool fold) {
    return fold && c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
int ordinal(const QString& a, const QString& b, qsizetype From, bool Fold) {
    const qsizetype na = a.size(), nb = b.size();
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
    if (!Fold) {
        if (From >= na || From >= nb) return compareValues(na, nb);
        return sign(std::u16string_view(pa + From, size_t(na - From))
                        .compare(std::u16string_view(pb + From, size_t(nb - From))));
    }
    const qsizetype m = std::min(na, nb);
    for (qsizetype k = From; k < m; ++k) {
        const char16_t x = foldUnit(pa[k], true), y = foldUnit(pb[k], true);
        if (x != y) return x < y ? -1 : 1;
    }
    return compareValues(na, nb);
}

// How many of the first M units of A and B agree: four at a time, the first that differs found
// by the lowest differing bit.
qsizetype sameUnits(const char16_t* a, const char16_t* b, qsizetype m) {
    qsizetype i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= m; i += 4) {
            uint64_t x, y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y) return i + std::countr_zero(x ^ y) / 16;
        }
    }
    while (i < m && a[i] == b[i]) ++i;
    return i;
}

// A double as an unsigned key of the same order (no NaN; -0 as 0).
uint64_t orderKey(double d) {
    if (d == 0) d = 0;
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return (u >> 63) ? ~u : u | (uint64_t(1) << 63);
}

// Flags a row's cell gets when its keys are read.
enum : uint16_t {
    kBlank = 1,       // empty text
    kBlankNum = 2,    // empty once the number's prefix, suffix and separators are gone
    kNumOk = 4,       // parsed as a number, or an empty displayed cell
    kIsNum = 8,       // classifies as a whole, float or exponent number
    kCheckType = 16,  // a check-box cell
    kChecked = 32,
    kDateSkip = 64,   // date separator at position 2 or 3, not last: the time test is not made
    kDateCand = 128,  // ... and digits around it
    kTimeCand = 256,  // time separator at 2 or 3, not last, digits around it
    kHasDateSep = 512,
    kHasTimeSep = 1024,
    kObject = 2048,   // the cell holds an object (marked where the texts are read in place)
};

// The bits in which a set of keys differ, as runs from the highest: a key cut down to them keeps
// its order among the set, and a radix sort passes over no bit every key shares. Past eight runs
// the span from the highest differing bit to the lowest stands for them.
struct KeyBits {
    struct Run {
        int shift, width;
    };
    Run runs[8];
    int count = 0;
    int bits = 0;  // the width of a cut key
    static KeyBits of(uint64_t differ) {
        KeyBits b;
        while (differ != 0) {
            const int top = 63 - std::countl_zero(differ);
            const uint64_t below = top == 63 ? ~uint64_t(0) : (uint64_t(1) << (top + 1)) - 1;
            // The run of differing bits down from top.
            const uint64_t ones = ~differ & below;
            const int low = ones == 0 ? 0 : 64 - std::countl_zero(ones);
            if (b.count == 8) {
                const int lowest = std::countr_zero(differ);
                b.runs[7] = {lowest, b.runs[7].shift + b.runs[7].width - lowest};
                b.bits = 0;
                for (const Run& r : b.runs) b.bits += r.width;
                return b;
            }
            b.runs[b.count++] = {low, top - low + 1};
            b.bits += top - low + 1;
            differ &= ~below | ((uint64_t(1) << low) - 1);
        }
        return b;
    }
    uint64_t cut(uint64_t key) const {
        if (bits == 64) return key;
        uint64_t v = 0;
        for (int r = 0; r < count; ++r)
            v = (v << runs[r].width) | ((key >> runs[r].shift) & ((uint64_t(1) << runs[r].width) - 1));
        return v;
    }
};

// The partition of the sort (middle pivot, equal rows left alone, the smaller part recursed into,
// a heap sort for a large range past 2 log2 n levels) over rows reduced to one exact key each.
struct TRankedSort {
    struct Row {
        uint32_t key;
        uint32_t pos;  // the row's place in the range before the sort
    };
    Row* a;
    int want;  // 1 ascending, -1 descending
    int64_t compares = 0, swaps = 0;
    int depth = 0;

    int cmp(uint32_t x, uint32_t y) {
        ++compares;
        return (x > y) - (x < y);
    }
    void swapAt(int i, int j) {
        std::swap(a[i], a[j]);
        ++swaps;
    }
    void Sort(int Lo, int Hi) {
        if (Hi <= Lo) return;
        const int limit = std::max(2 * (int(std::bit_width(unsigned(Hi - Lo + 1))) - 1), 1);
        levels(Lo, Hi, 0, limit, 1);
    }
    void levels(int Lo, int Hi, int Level, int Limit, int Stack) {
        if (want > 0)
            levelsIn<true>(Lo, Hi, Level, Limit, Stack);
        else
            levelsIn<false>(Lo, Hi, Level, Limit, Stack);
    }
    // Up: ascending. The scans test "sorts before" directly, the counters kept in locals.
    template <bool Up>
    static bool ahead(uint32_t x, uint32_t y) {
        return Up ? x < y : y < x;
    }
    // Rows ahead of the pivot found a block at a time, without a branch per row, on each side; the
    // k-th row that stops the left scan meets the k-th that stops the right one, as in the scans
    // themselves. Near the middle, where the blocks would overlap, the scans go on from the last
    // exchange as they stand: the exchanges, their order and the comparisons counted are the scans'.
    static constexpr int kBlock = 128, kLast = 5 * kBlock;
    // A range of at most 64 rows: where each scan stops is read off a mask of the rows that stop
    // it, one bit a row, kept true to the rows as they are exchanged; the scans' exchanges and
    // their order are those of the scans, without a branch per row.
    template <bool Up>
    std::pair<int, int> partitionFew(int Lo, int Hi) {
        const uint32_t pivot = a[(int64_t(Lo) + Hi) / 2].key;
        const int m = Hi - Lo + 1;
        uint64_t stopL = 0, stopR = 0;  // bit x: row Lo + x stops the left (right) scan
        int x = 0;
#if defined(__SSE2__)
        {
            // Four rows at a time: their keys side by side, compared as signed after the top bit
            // is turned, one bit a row of each result.
            const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
            const __m128i p = _mm_xor_si128(_mm_set1_epi32(int32_t(pivot)), flip);
            for (; x + 4 <= m; x += 4) {
                const __m128 r01 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + Lo + x)));
                const __m128 r23 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + Lo + x + 2)));
                const __m128i keys =
                    _mm_xor_si128(_mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0))), flip);
                const __m128i below = _mm_cmplt_epi32(keys, p), above = _mm_cmpgt_epi32(keys, p);
                const uint64_t lt = uint64_t(_mm_movemask_ps(_mm_castsi128_ps(below)));
                const uint64_t gt = uint64_t(_mm_movemask_ps(_mm_castsi128_ps(above)));
                // Up: a row stops the left scan unless below the pivot, the right one unless above.
                stopL |= (~(Up ? lt : gt) & 0xF) << x;
                stopR |= (~(Up ? gt : lt) & 0xF) << x;
            }
        }
#endif
        for (; x < m; ++x) {
            const uint32_t key = a[Lo + x].key;
            stopL |= uint64_t(!ahead<Up>(key, pivot)) << x;
            stopR |= uint64_t(!ahead<Up>(pivot, key)) << x;
        }
        int i = 0, j = m - 1;  // relative to Lo
        int64_t s = 0;
        while (!(j < i)) {
            // A scan that meets no stop ends at the range's end, as the scans' guards have it.
            const uint64_t fromI = stopL & (~uint64_t(0) << i);
            const uint64_t toJ = stopR & ((uint64_t(2) << j) - 1);
            const int ni = fromI ? std::countr_zero(fromI) : m - 1;
            const int nj = toJ ? 63 - std::countl_zero(toJ) : 0;
            if (ni > nj) {
                i = ni;
                j = nj;
                break;
            }
            // Exchanged unless equal (one row, or both the pivot's equals), without a branch:
            // whether they are is as likely as not.
            const Row left = a[Lo + ni], right = a[Lo + nj];
            const bool differ = left.key != right.key;
            a[Lo + ni] = differ ? right : left;
            a[Lo + nj] = differ ? left : right;
            s += differ;
            // Each row exchanged stops the scan that may still come to it.
            stopL |= uint64_t(differ) << nj;
            stopR |= uint64_t(differ) << ni;
            i = ni + 1;
            j = nj - 1;
        }
        compares += int64_t(i) + int64_t(m - 1 - j);
        swaps += s;
        return {Lo + i, Lo + j};
    }
    template <bool Up>
    std::pair<int, int> partition(int Lo, int Hi) {
        if (Hi - Lo < 64) return partitionFew<Up>(Lo, Hi);
        const uint32_t pivot = a[(int64_t(Lo) + Hi) / 2].key;
        int i = Lo, j = Hi;  // the scans' places after the last exchange
        int64_t c = 0, s = 0;
        {
            uint8_t offL[kBlock], offR[kBlock];
            int numL = 0, numR = 0, atL = 0, atR = 0;
            int baseL = Lo, baseR = Hi;  // the blocks in the buffers: baseL + k, baseR - k
            int nextL = Lo, nextR = Hi;  // the first rows no block has looked at, from each end
            for (;;) {
                if (atL == numL) {
                    if (nextR - nextL + 1 < kBlock) break;
                    baseL = nextL;
                    numL = atL = 0;
                    for (int k = 0; k < kBlock; ++k) {
                        offL[numL] = uint8_t(k);
                        numL += !ahead<Up>(a[baseL + k].key, pivot);
                    }
                    nextL += kBlock;
                }
                if (atR == numR) {
                    if (nextR - nextL + 1 < kBlock) break;
                    baseR = nextR;
                    numR = atR = 0;
                    for (int k = 0; k < kBlock; ++k) {
                        offR[numR] = uint8_t(k);
                        numR += !ahead<Up>(pivot, a[baseR - k].key);
                    }
                    nextR -= kBlock;
                }
                const int pairs = std::min(numL - atL, numR - atR);
                for (int t = 0; t < pairs; ++t) {
                    Row& x = a[baseL + offL[atL + t]];
                    Row& y = a[baseR - offR[atR + t]];
                    if (x.key != y.key) {
                        std::swap(x, y);
                        ++s;
                    }
                }
                if (pairs > 0) {
                    atL += pairs;
                    atR += pairs;
                    i = baseL + offL[atL - 1] + 1;
                    j = baseR - offR[atR - 1] - 1;
                }
            }
            // What lies between the last exchange's rows is as it was: the rows that stop each
            // scan there are found from both ends of it and meet as long as they do not cross.
            // One pass lists both scans' stops in place order: the t-th stop of the right scan is
            // the t-th from the end of its list.
            if (i < j && j - i + 1 <= kLast) {
                uint16_t stopL[kLast], stopR[kLast];
                const int m = j - i + 1;
                const int from = i;
                int nl = 0, nr = 0;
                for (int k = 0; k < m; ++k) {
                    const uint32_t key = a[from + k].key;
                    stopL[nl] = uint16_t(k);
                    nl += !ahead<Up>(key, pivot);
                    stopR[nr] = uint16_t(k);
                    nr += !ahead<Up>(pivot, key);
                }
                int t = 0;
                for (; t < nl && t < nr && stopL[t] < stopR[nr - 1 - t]; ++t) {
                    Row& x = a[from + stopL[t]];
                    Row& y = a[from + stopR[nr - 1 - t]];
                    if (x.key != y.key) {
                        std::swap(x, y);
                        ++s;
                    }
                }
                if (t > 0) {
                    i = from + stopL[t - 1] + 1;
                    j = from + stopR[nr - t] - 1;
                }
            }
            // Every row from Lo below i and from Hi above j was compared once.
            c = int64_t(i - Lo) + int64_t(Hi - j);
        }
        while (!(j < i)) {
            bool iGuard, jGuard;  // the scan stopped at the range's end, not by comparison
            for (;; ++i) {
                ++c;
                if (!ahead<Up>(a[i].key, pivot)) {
                    iGuard = false;
                    break;
                }
                if (!(i < Hi)) {
                    iGuard = true;
                    break;
                }
            }
            for (;; --j) {
                ++c;
                if (!ahead<Up>(pivot, a[j].key)) {
                    jGuard = false;
                    break;
                }
                if (!(Lo < j)) {
                    jGuard = true;
                    break;
                }
            }
            if (i <= j) {
                // Exact keys: rows that stopped both scans by comparison differ unless both
                // equal the pivot, which is whether their keys differ; otherwise a comparison.
                c += iGuard || jGuard;
                if (i != j && a[i].key != a[j].key) {
                    std::swap(a[i], a[j]);
                    ++s;
                }
                ++i;
                --j;
            }
        }
        compares += c;
        swaps += s;
        return {i, j};
    }
    template <bool Up>
    void levelsIn(int Lo, int Hi, int Level, int Limit, int Stack) {
        depth = std::max(depth, Stack);
        while (Lo < Hi) {
            if (Level >= Limit && Hi - Lo + 1 > 32) {
                heapSort(Lo, Hi);
                return;
            }
            if (Hi - Lo == 1) {
                // Two rows, the pivot the first: exchanged when the second goes before it, with the
                // comparisons the scans make (the right one looks at both rows when the second
                // goes after the first).
                compares += ahead<Up>(a[Lo].key, a[Hi].key) ? 3 : 2;
                if (ahead<Up>(a[Hi].key, a[Lo].key)) swapAt(Lo, Hi);
                return;
            }
            const auto [i, j] = partition<Up>(Lo, Hi);
            ++Level;
            if (j - Lo < Hi - i) {
                if (Lo < j) levelsIn<Up>(Lo, j, Level, Limit, Stack + 1);
                Lo = i;
            } else {
                if (i < Hi) levelsIn<Up>(i, Hi, Level, Limit, Stack + 1);
                Hi = j;
            }
        }
    }
    bool before(int x, int y) { return cmp(a[x].key, a[y].key) == -want; }
    void sift(int Lo, int root, int count) {
        for (;;) {
            int child = 2 * root + 1;
            if (child >= count) return;
            if (child + 1 < count && before(Lo + child, Lo + child + 1)) ++child;
            if (!before(Lo + root, Lo + child)) return;
            swapAt(Lo + root, Lo + child);
            root = child;
        }
    }
    void heapSort(int Lo, int Hi) {
        const int count = Hi - Lo + 1;
        for (int root = count / 2 - 1; root >= 0; --root) sift(Lo, root, count);
        for (int end = count - 1; end > 0; --end) {
            swapAt(Lo, Lo + end);
            sift(Lo, 0, end);
        }
    }
};

// Sorts first[b, e) by Cmp (-1, 0, 1) in the direction Want and appends the runs still tied
// after it, as [begin, end) index pairs, to Still.
template <class It, class Cmp, class Runs>
void sortKeepingTies(It first, uint32_t b, uint32_t e, const Cmp& cmp, int want, Runs& still) {
    std::sort(first + b, first + e, [&](const auto& x, const auto& y) { return cmp(x, y) == -want; });
    for (uint32_t i = b; i < e;) {
        uint32_t j = i + 1;
        while (j < e && cmp(first[j - 1], first[j]) == 0) ++j;
        if (j - i > 1) still.emplace_back(i, j);
        i = j;
    }
}

}  // namespace

// One sort's rows and keys. Rows are places 0 .. n - 1 of the sorted universe (display rows
// Rows[p]); the slot at a place holds the row that is there now (its index in the universe as it
// was, and the keys of the first compared column). Other columns' keys are read when a comparison
// first reaches them, by the row's old index.
// Every step that may reach a handler (a displayed text, a format, a check box, a comparison, a
// swap) answers whether the sort stands: false once a handler freed the grid or changed its rows
// or columns, and the sort then ends with the rows as that handler left them.

class TGridSorter {
public:
    struct Slot {
        uint64_t key;   // the first column's order key, where one exists
        uint64_t key2;  // the next column's, once a tie needed it (plain sorts with Full)
        uint32_t orig;  // the row's place when the sort began
        uint16_t aux;   // the first column's blank flags; above bit 2 the text's length beyond the
                        // units all texts share (15: that or more)
        uint16_t aux2;  // the same of the next column
    };
    static uint16_t packAux(uint16_t flags, uint32_t len, qsizetype common) {
        const qsizetype beyond = std::max<qsizetype>(0, qsizetype(len) - common);
        return uint16_t((flags & (kBlank | kBlankNum)) | (std::min<qsizetype>(beyond, 15) << 2));
    }
    static uint32_t lenRel(uint16_t aux) { return aux >> 2; }

    TGridSorter(TExStringGrid& g, RowVector<int> rows, bool swapRows)
        : g_(g), alive_(&g), rows_(std::move(rows)), swapMode_(swapRows), rowCount_(g.RowCount()),
          colCount_(g.TotalColCount()) {
        const TSortSettings& s = *g.FSortSettings;
        full_ = s.Full();
        ignoreBlanks_ = s.IgnoreBlanks();
        blankLast_ = s.BlankPos() == blLast;
        autoFormat_ = s.AutoFormat();
        ignoreCase_ = s.IgnoreCase();
        virtualCells_ = s.SortOnVirtualCells();
        fs_ = plat::formatSettings();
        total_ = g.TotalColCount();
        cols_.resize(size_t(std::max(total_, 0)));
        formats_.resize(cols_.size());
        ignored_.assign(cols_.size(), 0);
        for (int c : g.FIgnoreColumns)
            if (c >= 0 && c < total_) ignored_[size_t(c)] = 1;
    }

    // The plain row comparison from Col, in Dir (+1 ascending, -1 descending).
    void SetPlain(int Col, int Dir) {
        indexed_ = false;
        col_ = Col;
        dir_ = Dir;
        want_ = Dir;
        primary_ = Col;
    }
    // The indexed comparison over the entries (bit 31: descending).
    void SetIndexed(std::vector<int32_t> Entries) {
        indexed_ = true;
        entries_ = std::move(Entries);
        want_ = 1;
        dir_ = 1;
        primary_ = entries_.empty() ? -1 : int(uint32_t(entries_[0]) & 0x7FFFFFFFu);
    }
    int Primary() const { return primary_; }
    // The unsort: the rows' remembered places are the only key.
    void SetXRefKeys(const std::vector<int>& Values) {
        unsort_ = true;
        indexed_ = false;
        full_ = false;
        ignoreBlanks_ = false;
        dir_ = want_ = 1;
        col_ = primary_ = -1;
        xref_ = Values;
    }

    // False when the sort no longer stands (see stands).
    [[nodiscard]] bool MakeSlots() {
        const size_t n = rows_.size();
        // Written once each: no zeroed vector written again.
        slots_.clear();
        slots_.reserve(n);
        for (size_t p = 0; p < n; ++p) slots_.push_back(Slot{0, 0, uint32_t(p), 0, 0});
        if (unsort_) {
            for (size_t p = 0; p < n; ++p) slots_[p].key = orderKey(double(xref_[p]));
            primaryFast_ = true;
            return true;
        }
        if (primary_ < 0 || primary_ >= total_) return true;
        // Its keys are written into the slots as they are made.
        cols_[size_t(primary_)].to = KeysTo::First;
        Column* built = keys(primary_);
        if (!built) return false;
        Column& k = *built;
        primaryFast_ = k.fast;
        first_ = &k;
        // Keys that differ decide alone where no blank and no ignored column comes first.
        quickKeys_ = k.fast && !ignoreBlanks_ && !ignored(primary_);
        keysOnly_ = quickKeys_;
        quickSign_ = indexed_ && (uint32_t(entries_[0]) & 0x80000000u) ? -1 : 1;
        if (!k.fast)
            for (size_t p = 0; p < n; ++p) slots_[p].aux = uint16_t(k.flags[p] & (kBlank | kBlankNum));
        return true;
    }

    // Sorts places Lo .. Hi; false when the sort no longer stands.
    [[nodiscard]] bool SortRange(int Lo, int Hi) {
        if (Hi <= Lo) return true;
        bool done = false;
        if (!sortDistinctRows(Lo, Hi, done)) return false;
        if (done) return true;
        const int n = Hi - Lo + 1;
        const int limit = 2 * (std::bit_width(unsigned(n)) - 1);
        return sortLevels(Lo, Hi, 0, std::max(limit, 1), 1);
    }

    // One comparison of two places as SortLine makes it: the cell comparison of one column.
    [[nodiscard]] bool CompareCell(int Col, int A, int B, int Dir, int& R) {
        return cellCompare(Col, slots_[size_t(A)], A, slots_[size_t(B)], B, Dir < 0, R);
    }

    // The keys, texts and lists of the sort go once it is done: the records' permutation after it
    // takes their memory rather than fresh pages. The slots stay.
    void ReleaseKeys() {
        for (Column& k : cols_) k = Column{};
        textsAt_ = {};
        placeOf_ = {};
        rows_ = {};
        xref_ = {};
    }

    bool Moved() const {
        for (size_t p = 0; p < slots_.size(); ++p)
            if (slots_[p].orig != p) return true;
        return false;
    }
    const RowVector<Slot>& Slots() const { return slots_; }
    int64_t SwapsMade() const { return swaps_; }
    int Depth() const { return depth_; }

private:
    enum class Mode : uint8_t { Text, Locale, Number, Value, Custom, Raw, Auto, AlphaNum };
    // Where a column's exact keys go: a list of its own, or into the slots beside the rows (the
    // first compared column's, or the next one's that breaks its ties).
    enum class KeysTo : uint8_t { List, First, Second };
    struct Column;
    // Text keys made while the shared start is still being found: rows from From on are keyed at
    // the final start; Longest is the longest text keyed.
    struct TextKeying {
        bool on = true;
        size_t from = 0;
        qsizetype longest = 0;
        // Eight units of a byte each while every unit keyed is below 256: twice the reach of four
        // units of 16 bits, so that texts sharing their first four units after the shared start
        // are still told apart by their keys. The first wider unit turns the keying to four units,
        // and the rows keyed before it are keyed again.
        bool narrow = true;
        uint64_t any = 0, all = ~uint64_t(0);  // the bits of the keys made
        // Narrow keys: the bits of their units that are not zero, each byte the AND over every
        // such unit met in it (0xFF where none); and whether a text had a unit 0 of its own
        // within its key (not the zeros beyond its end).
        uint64_t setAll = ~uint64_t(0);
        bool zeroUnit = false;
        // Four units in a word (the first lowest, each below 256) as four bytes, the first highest.
        static uint32_t packUnits(uint64_t x) {
            x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
            x = (x | (x >> 16)) & 0xFFFFFFFFull;
            return __builtin_bswap32(uint32_t(x));
        }
        // The eight units after the shared start as bytes; Ok: every one was below 256.
        [[gnu::always_inline]] static uint64_t narrowKey(const char16_t* u, qsizetype size, qsizetype common,
                                                         bool fold, bool& ok) {
            if (std::endian::native == std::endian::little && !fold && common < size && size >= 4) {
                uint64_t a, b;
                if (common + 8 <= size) {
                    std::memcpy(&a, u + common, sizeof a);
                    std::memcpy(&b, u + common + 4, sizeof b);
                } else {
                    // Fewer units than eight after the start: the text's last eight read at once
                    // (of a shorter one, its first and last four joined), moved down to the start,
                    // zeros coming in after the end.
                    uint64_t lo, hi;
                    unsigned __int128 units;
                    if (size >= 8) {
                        std::memcpy(&lo, u + size - 8, sizeof lo);
                        std::memcpy(&hi, u + size - 4, sizeof hi);
                        units = (lo | static_cast<unsigned __int128>(hi) << 64) >> (16 * (8 - (size - common)));
                    } else {
                        std::memcpy(&lo, u, sizeof lo);
                        std::memcpy(&hi, u + size - 4, sizeof hi);
                        units = (lo | static_cast<unsigned __int128>(hi) << (16 * (size - 4))) >> (16 * common);
                    }
                    a = uint64_t(units);
                    b = uint64_t(units >> 64);
                }
                ok = ((a | b) & 0xFF00FF00FF00FF00ull) == 0;
                return (uint64_t(packUnits(a)) << 32) | packUnits(b);
            }
            uint64_t key = 0;
            unsigned seen = 0;
            for (qsizetype i = common; i < common + 8; ++i) {
                const unsigned c = i < size ? foldUnit(u[i], fold) : 0;
                seen |= c;
                key = (key << 8) | (c & 0xFF);
            }
            ok = seen < 256;
            return key;
        }
        // The four units after the shared start.
        static uint64_t wideKey(const char16_t* u, qsizetype size, qsizetype common, bool fold) {
            uint64_t key = 0;
            if (std::endian::native == std::endian::little && !fold && common + 4 <= size) {
                // The four units read at once, the first one moved to the top.
                std::memcpy(&key, u + common, sizeof key);
                key = (key >> 32) | (key << 32);
                return ((key & 0xFFFF0000FFFF0000ull) >> 16) | ((key & 0x0000FFFF0000FFFFull) << 16);
            }
            for (qsizetype i = common; i < common + 4; ++i) key = (key << 16) | (i < size ? foldUnit(u[i], fold) : 0);
            return key;
        }
        // Eight (narrow) or four units after the shared start, ASCII letters upper-cased with Fold.
        [[gnu::always_inline]] void put(TGridSorter& s, Column& k, size_t p, QStringView t, qsizetype common,
                                        bool fold) {
            const char16_t* u = t.utf16();
            const qsizetype size = t.size();
            bool ok = false;
            uint64_t key = narrow ? narrowKey(u, size, common, fold, ok) : 0;
            if (narrow && !ok) {
                narrow = false;
                from = std::max(from, p);
                any = 0;
                all = ~uint64_t(0);
            }
            if (narrow) {
                constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
                const uint64_t zeros = ~(((key & kLow7) + kLow7) | key) & kHigh;  // 0x80 in each zero byte
                setAll &= key | ((zeros >> 7) * 0xFF);
                const qsizetype own = std::clamp<qsizetype>(size - common, 0, 8);
                if (own > 0 && (zeros >> (64 - 8 * own)) != 0) zeroUnit = true;
            } else {
                key = wideKey(u, size, common, fold);
            }
            any |= key;
            all &= key;
            longest = std::max(longest, size);
            s.putKey(k, p, key, uint32_t(std::min<qsizetype>(size, UINT32_MAX)), common);
        }
    };
    // One build's texts of a column: the store's own where storedShown, else copies. They are
    // copied before anything that may run an event (a check box's state) and changes cells; a
    // column may keep the store's own past its build only while no event can run (see textsStay).
    struct Texts {
        RowVector<QString> owned;
        RowVector<const QString*> at;
        const QString& operator[](size_t p) const { return *at[p]; }
        bool empty() const { return at.empty(); }
        // For a pass in order that reads the text of place p: the texts some places on are asked
        // for, the string 16 places on and its characters 8 on. Rows tied in a column are scattered
        // through the store, and each such pass would wait on every one of them in turn.
        void ahead(size_t p) const {
            if (p + 16 < at.size()) askString(p + 16);
            if (p + 8 < at.size()) askChars(p + 8);
        }
        // The two steps apart, for a pass that reads some places alone.
        void askString(size_t p) const { __builtin_prefetch(at[p]); }
        void askChars(size_t p) const {
            const QString& t = *at[p];
            __builtin_prefetch(t.constData());
            __builtin_prefetch(t.constData() + (t.isEmpty() ? 0 : t.size() - 1));
        }
        // Copies of the texts, to change them or keep them past the build.
        void own() {
            if (owned.size() == at.size()) return;
            owned.reserve(at.size());
            for (const QString* t : at) owned.push_back(*t);
            for (size_t p = 0; p < at.size(); ++p) at[p] = &owned[p];
        }
        // The texts for a column to keep: copies, or the store's own where Stay.
        Texts take(bool Stay = false) {
            if (!Stay) own();
            return std::move(*this);
        }
    };

    struct Column {
        bool built = false;
        Mode mode = Mode::Text;
        bool fold = false;           // Text: ASCII letters upper-cased
        bool fast = false;           // fk orders the rows exactly (ties by length below)
        bool textTies = false;       // Text: equal keys are decided by the whole texts
        uint32_t units = 4;          // Text: the units after the shared start a key orders alone
        uint64_t reach = ~uint64_t(0);  // ... its bits that hold them
        // Narrow keys whose units, but for zeros, share every bit above the lowest `alphabet`: the
        // radix ranking reads each unit by those bits alone, so that all eight fit beside a
        // row's place (0: it reads the keys as they are).
        int alphabet = 0;
        qsizetype common = 0;        // Text: units every text shares at its start
        bool commonKnown = false;    // ... found before the text keys are made
        bool objectsKnown = false;   // kObject marks every cell that holds an object
        uint16_t blankBit = kBlank;  // the flag the blanks rule reads (fixed modes)
        KeysTo to = KeysTo::List;
        TextKeying keying;           // Text: the keys made with the shared start (automatic style)
        Texts text;
        RowVector<double> num, date, time;
        RowVector<uint16_t> flags;
        std::vector<QCollatorSortKey> coll;
        // With fast: a row's key, text length and flags together, so that one read serves a
        // comparison.
        struct FastKey {
            uint64_t key;
            uint32_t len;
            uint16_t flags;
        };
        RowVector<FastKey> fk;
    };

    // A column's keys, read when first asked for; null when the sort no longer stands.
    [[nodiscard]] Column* keys(int c) {
        Column& k = cols_[size_t(c)];
        if (!k.built) {
            // The column that breaks the first one's ties: its keys go beside the first one's,
            // in every slot and in the pivot's copy.
            if (quickKeys_ && !indexed_ && c == col_ + 1 && !ignored(c)) k.to = KeysTo::Second;
            if (!build(c, k)) return nullptr;
            placeOf_ = {};
            if (!k.fast) keysOnly_ = false;
            if (k.fast && k.to == KeysTo::Second) second_ = &k;
        }
        return &k;
    }

    // A fast column's keys, row by row (by its place when the sort began): into its list, or into
    // the slot where the row stands now. The flags the blanks rule reads are final by then.
    void beginKeys(Column& k) {
        const size_t n = rows_.size();
        placeOf_.clear();
        if (k.to == KeysTo::List) {
            k.fk.resize(n);
            return;
        }
        if (!slotsMoved_) return;
        placeOf_.resize(n);
        for (size_t place = 0; place < n; ++place) placeOf_[slots_[place].orig] = uint32_t(place);
    }
    void putKey(Column& k, size_t p, uint64_t key, uint32_t len) { putKey(k, p, key, len, k.common); }
    [[gnu::always_inline]] void putKey(Column& k, size_t p, uint64_t key, uint32_t len, qsizetype common) {
        if (k.to == KeysTo::List) {
            k.fk[p] = {key, len, 0};
            return;
        }
        Slot& sl = slots_[placeOf_.empty() ? p : placeOf_[p]];
        const uint16_t aux = packAux(k.flags[p], len, common);
        if (k.to == KeysTo::First) {
            sl.key = key;
            sl.aux = aux;
            return;
        }
        sl.key2 = key;
        sl.aux2 = aux;
        if (sl.orig == pivot_.orig) {
            pivot_.key2 = key;
            pivot_.aux2 = aux;
        }
    }

    // Equal keys of a text column (la, lb: the lengths beyond the shared units, as packAux keeps
    // them): both texts within the key, the shorter one first; else the texts.
    static int textTie(const Column& k, uint32_t la, uint32_t lb, uint32_t oa, uint32_t ob) {
        if (!k.textTies) return 0;
        if (la <= k.units && lb <= k.units) return compareValues(la, lb);
        return ordinal(k.text[oa], k.text[ob], k.common, k.fold);
    }

    // False for a text with a character no number text has (an ASCII letter but e, a blank, ...):
    // the classification would answer "not a number" for it after a longer look.
    bool mayBeNumber(QStringView t) const {
        for (QChar ch : t) {
            const char16_t u = ch.unicode();
            if (u >= 128 || (u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'e' || u == u'E' ||
                ch == fs_.decimalSeparator || ch == fs_.thousandSeparator)
                continue;
            return false;
        }
        return !t.isEmpty();
    }

    // The sort stands while the grid does, with the rows and columns it was made for: a handler
    // that changed them leaves an order that no longer describes the grid.
    [[nodiscard]] bool stands() const {
        return alive_.alive() && g_.RowCount() == rowCount_ && g_.TotalColCount() == colCount_;
    }

    [[nodiscard]] bool cellText(int c, int row, QString& T) const {
        if (virtualCells_) return shownText(c, row, T);
        T = g_.GridCells(c, row);
        return true;
    }
    // The text the cell shows; a display handler that frees the grid or changes its rows ends the
    // sort.
    [[nodiscard]] bool shownText(int c, int row, QString& T) const { return g_.ReadCellEx(c, row, T) && stands(); }

    // Whether the texts compared are the stored ones, unchanged by a display event, links shown in
    // the text or the group count (column 1's, or of a cell merged into it): then they are read in
    // place, not copied.
    bool storedShown() const {
        return virtualCells_ && !g_.OnGetDisplText && !g_.OnGetDisplWideText && !g_.URLShowInText() &&
               !g_.FGrouping->ShowGroupCount();
    }
    const QString& storedText(int c, int row) const {
        if (!g_.HasCellProps()) return g_.GridCells(c, row);
        const plat::TGridCoord b = g_.BaseCell(c, row);
        return g_.GridCells(b.X, b.Y);
    }

    // The number a text stands for in the numeric styles: prefix and suffix gone, the locale's
    // separators made plain.
    double numberOf(QString t, const QString& prefix, const QString& suffix, bool financial, bool& ok,
                    bool& blank) const {
        if (!prefix.isEmpty()) {
            const qsizetype p = t.indexOf(prefix);
            if (p >= 0) t.remove(p, prefix.size());
        }
        if (!suffix.isEmpty()) {
            const qsizetype p = t.indexOf(suffix);
            if (p >= 0) t.remove(p, suffix.size());
        }
        if (financial) t.remove(fs_.thousandSeparator);
        if (fs_.decimalSeparator != u'.') {
            const qsizetype p = t.indexOf(fs_.decimalSeparator);
            if (p >= 0) t[p] = u'.';
        }
        blank = t.isEmpty();
        return leadingNumber(t, ok);
    }

    // A column's style, prefix and suffix: the format hook is asked once a sort for each column.
    struct Format {
        bool asked = false;
        TSortStyle style = ssAutomatic;
        QString prefix, suffix;
    };
    // Null when the hook freed the grid or changed its rows or columns.
    [[nodiscard]] const Format* formatOf(int c) {
        Format& f = formats_[size_t(c)];
        if (!f.asked) {
            if (formatRunsCode()) ownTexts();  // the hook may change cells
            f.style = autoFormat_ ? ssAutomatic : ignoreCase_ ? ssAlphaNoCase : ssAlphabetic;
            if (!g_.GetCellFormat(c, f.style, f.prefix, f.suffix) || !stands()) return nullptr;
            f.asked = true;
        }
        return &f;
    }

    // Whether a column may keep the store's own texts until the sort ends: the rows stay where they
    // are until then, and no event runs that could change a cell (a new column's format is asked
    // and a column that asks events is read only after the texts kept became copies).
    bool textsStay() const {
        return !swapMode_ && storedShown() && !g_.HasCellProps() && !g_.FMouseActions->HotmailRowSelect() &&
               !g_.OnCustomCompare && !g_.OnRawCompare;
    }
    // Whether asking a column's format may run code that changes cells: an event, or a grid class
    // that answers on its own.
    bool formatRunsCode() const {
        return g_.OnGetFormat || (typeid(g_) != typeid(TExStringGrid) && typeid(g_) != typeid(TExColumnGrid));
    }
    // The texts columns keep in place become copies.
    // Only a column that kept the store's own texts has any to copy: every column's format is asked
    // once, and a pass over all columns each time would be quadratic in the columns.
    void ownTexts() {
        if (!std::exchange(textsKept_, false)) return;
        for (Column& k : cols_) k.text.own();
    }

    // False when a handler it reached ended the sort (see stands).
    [[nodiscard]] bool build(int c, Column& k) {
        k.built = true;
        const Format* asked = formatOf(c);
        if (!asked) return false;
        const Format& format = *asked;
        const TSortStyle style = format.style;
        if (style == ssImages || style == ssCheckBox || style == ssCustom || style == ssRaw) ownTexts();
        const QString& prefix = format.prefix;
        const QString& suffix = format.suffix;
        const size_t n = rows_.size();
        RowVector<int> moved;
        const RowVector<int>& at = presentRows(moved);
        // The texts' list is the one the last column's build left; both lists are written once
        // each, row by row.
        Texts texts;
        texts.at = std::move(textsAt_);
        texts.at.clear();
        texts.at.reserve(n);
        k.flags.clear();
        k.flags.reserve(n);
        Finally keepList{[&] { textsAt_ = std::move(texts.at); }};
        // Blanks marked in the same pass: a second one would read every row's record again.
        // Styles whose first pass reads the rows in order read the stored texts a block at a
        // time, each block just before that pass looks at its rows: read all at once, a large
        // column's characters would have left the cache by the time the pass comes to them.
        const bool stored = storedShown();
        // (Automatic takes also the values the switch below does not name.)
        const bool byBlocks = stored && (style == ssNumeric || style == ssFinancial || style == ssDate ||
                                         style == ssDateTime || style == ssTime || style == ssAutomatic ||
                                         style > ssAlphaNumericNoCase);
        // A cell without an object is no merged cell and no check box: its own text, and the
        // automatic style need not ask again.
        const bool props = stored && g_.HasCellProps();
        k.objectsKnown = props;
        const plat::TGridStore& store = g_.Store();
        size_t gathered = 0;
        auto gather = [&](size_t upTo) {
            for (size_t p = gathered; p < upTo; ++p) {
                if (p + 16 < n) store.PrefetchCellSlot(c, at[p + 16]);
                if (p + 8 < n) store.PrefetchCellText(c, at[p + 8]);
                const bool object = props && store.Object(c, at[p]);
                const QString& t = object ? storedText(c, at[p]) : g_.GridCells(c, at[p]);
                texts.at.push_back(&t);
                k.flags.push_back(uint16_t((t.isEmpty() ? kBlank : 0) | (object ? kObject : 0)));
            }
            gathered = upTo;
        };
        // For a pass in order about to look at row p: the rows up to p's block read, and texts
        // some rows on asked for where reading the block did not ask for them just before.
        auto textsFor = [&](size_t p) {
            constexpr size_t kBlock = 2048;
            if (p >= gathered && gathered < n) gather(std::min(n, p + kBlock));
            if (!byBlocks) texts.ahead(p);
        };
        if (stored) {
            if (!byBlocks) gather(n);
        } else {
            texts.owned.resize(n);
            for (size_t p = 0; p < n; ++p) {
                if (!cellText(c, at[p], texts.owned[p])) return false;
                texts.at.push_back(&texts.owned[p]);
                k.flags.push_back(texts.owned[p].isEmpty() ? kBlank : 0);
            }
            gathered = n;
        }
        // False when the sort no longer stands.
        auto numbers = [&](bool financial) {
            k.num.resize(n);
            for (size_t p = 0; p < n; ++p) {
                textsFor(p);
                bool ok = false, blank = false;
                k.num[p] = numberOf(texts[p], prefix, suffix, financial, ok, blank);
                if (!ok) {
                    // A cell shown empty counts as a parsed 0.
                    QString shown;
                    if (virtualCells_)
                        shown = texts[p];
                    else if (!shownText(c, at[p], shown))
                        return false;
                    if (shown.isEmpty()) {
                        ok = true;
                        k.num[p] = 0;
                    }
                }
                if (ok) k.flags[p] |= kNumOk;
                if (blank) k.flags[p] |= kBlankNum;
            }
            return true;
        };
        auto classify = [&] {
            for (size_t p = 0; p < n; ++p) {
                const QString& t = texts[p];
                if (!mayBeNumber(t)) continue;
                const int cls = ClassifyNumberText(t, fs_);
                if (cls == 0 || cls == 1 || cls == 5) k.flags[p] |= kIsNum;
            }
        };
        auto useText = [&](bool fold) {
            k.mode = Mode::Text;
            k.fold = fold;
            setTextKeys(k, texts);
        };
        auto useValues = [&](RowVector<double> values) {
            k.mode = Mode::Value;
            k.num = std::move(values);
            k.fast = true;
            beginKeys(k);
            for (size_t p = 0; p < n; ++p) putKey(k, p, orderKey(k.num[p]), 0);
        };
        auto dateValues = [&] {
            RowVector<double> v(n, 0.0);
            const TLocaleDateParser dates(fs_);
            for (size_t p = 0; p < n; ++p) {
                textsFor(p);
                TDateTime d = 0;
                if (!texts[p].isEmpty() && dates.Parse(texts[p], d)) v[p] = d;
            }
            return v;
        };
        auto timeValues = [&] {
            RowVector<double> v(n, 0.0);
            for (size_t p = 0; p < n; ++p) {
                textsFor(p);
                TDateTime d = 0;
                if (TextToTime(texts[p], d)) v[p] = d;
            }
            return v;
        };
        // Values read already (Read: one a row, each row's flags set) are taken as they are. False
        // when the sort no longer stands.
        auto useNumbers = [&](bool financial, RowVector<double>* Read = nullptr) {
            k.mode = Mode::Number;
            k.blankBit = kBlankNum;
            if (Read && Read->size() == n)
                k.num = std::move(*Read);
            else if (!numbers(financial))
                return false;
            bool exact = true;
            for (size_t p = 0; p < n && exact; ++p) exact = (k.flags[p] & kNumOk) && !std::isnan(k.num[p]);
            if (exact) {
                k.fast = true;
                beginKeys(k);
                for (size_t p = 0; p < n; ++p) putKey(k, p, orderKey(k.num[p]), 0);
            }
            return true;
        };
        switch (style) {
            case ssAlphabetic:
            case ssAlphaCase:
                useText(false);
                break;
            case ssAlphaNoCase:
                useText(true);
                break;
            case ssHTML:
                texts.own();
                for (QString& t : texts.owned) t = StripHTMLTags(t);
                useText(false);
                break;
            case ssAnsiAlphaCase:
            case ssAnsiAlphaNoCase: {
                k.mode = Mode::Locale;
                // Without case the texts are case-folded first: not every collation back end keeps
                // the case setting in its sort keys.
                QCollator coll{QLocale()};
                const bool noCase = style == ssAnsiAlphaNoCase;
                k.coll.reserve(n);
                for (size_t p = 0; p < n; ++p)
                    k.coll.push_back(coll.sortKey(noCase ? texts[p].toCaseFolded() : texts[p]));
                break;
            }
            case ssNumeric:
                if (!useNumbers(false)) return false;
                break;
            case ssFinancial:
                if (!useNumbers(true)) return false;
                break;
            case ssDate:
            case ssDateTime:
                useValues(dateValues());
                break;
            case ssTime:
                useValues(timeValues());
                break;
            case ssShortDateEU:
            case ssShortDateUS: {
                RowVector<double> v(n, 0.0);
                for (size_t p = 0; p < n; ++p) {
                    try {
                        v[p] = style == ssShortDateEU ? ParseDateDMY(texts[p]) : ParseDateMDY(texts[p]);
                    } catch (const std::exception&) {
                        v[p] = 0;
                    }
                }
                useValues(std::move(v));
                break;
            }
            case ssImages: {
                RowVector<double> v(n);
                for (size_t p = 0; p < n; ++p) v[p] = double(g_.GetCellImageKey(c, at[p]));
                useValues(std::move(v));
                break;
            }
            case ssCheckBox: {
                RowVector<double> v(n);
                for (size_t p = 0; p < n; ++p) {
                    // The check texts' handlers may free the grid or change its rows. The box is
                    // asked for by stored row: hidden rows above move the shown ones.
                    v[p] = g_.IsChecked(c, g_.RealRowIndex(at[p])) ? 1 : 0;
                    if (!stands()) return false;
                }
                useValues(std::move(v));
                break;
            }
            case ssCustom:
                k.mode = Mode::Custom;
                k.text = texts.take();
                break;
            case ssRaw:
                k.mode = Mode::Raw;
                break;
            case ssAlphaNumeric:
            case ssAlphaNumericNoCase: {
                classify();
                size_t nums = 0;
                for (size_t p = 0; p < n; ++p) nums += (k.flags[p] & kIsNum) != 0;
                const bool fold = style == ssAlphaNumericNoCase;
                if (nums == n) {
                    if (!useNumbers(false)) return false;
                } else if (nums == 0) {
                    useText(fold);
                } else {
                    k.mode = Mode::AlphaNum;
                    k.fold = fold;
                    if (!numbers(false)) return false;
                    k.text = texts.take();
                }
                break;
            }
            case ssAutomatic:
            default:
                if (!buildAutomatic(c, k, texts, textsFor, numbers, useText, useValues, dateValues, timeValues,
                                    useNumbers))
                    return false;
                break;
        }
        if (k.fast && k.to == KeysTo::List)
            for (size_t p = 0; p < n; ++p) k.fk[p].flags = k.flags[p];
        return true;
    }

    // The automatic style takes the first compared row's cell to choose: a check box, a number, a
    // date or time beside another text with the separator, else text. Where every row chooses
    // alike, the column is sorted in that one style.
    template <class TextsFor, class Numbers, class UseText, class UseValues, class DateValues, class TimeValues,
              class UseNumbers>
    [[nodiscard]] bool buildAutomatic(int c, Column& k, Texts& texts, TextsFor& textsFor, Numbers& numbers,
                                      UseText& useText, UseValues& useValues, DateValues& dateValues,
                                      TimeValues& timeValues, UseNumbers& useNumbers) {
        RowVector<int> moved;
        const RowVector<int>& at = presentRows(moved);
        const size_t n = rows_.size();
        const QChar ds = fs_.dateSeparator, ts = fs_.timeSeparator;
        // p: the separator's first position, 1-based, 0 when absent.
        auto sepAround = [](QStringView t, qsizetype p) {
            const bool place = (p == 2 || p == 3) && p < t.size();
            const bool digits = place && t[p - 2].isDigit() && t[p].isDigit();
            return std::pair<bool, bool>{place, digits};
        };
        size_t checks = 0, nums = 0, dates = 0, times = 0, plain = 0;
        // Only a cell holding an object can be a check box (a row check box needs none).
        const bool rowBoxes = g_.FMouseActions->HotmailRowSelect() && c == 0;
        const bool cellTypes = g_.HasCellProps() || rowBoxes;
        // The start all texts share, found while each text is at hand, for the text keys.
        textsFor(0);
        qsizetype common = n ? texts[0].size() : 0;
        const char16_t* first = n ? reinterpret_cast<const char16_t*>(texts[0].constData()) : nullptr;
        // While every row is plain text the column may be sorted as text: each row's key is made
        // here, at the start shared so far, and only the rows met before it last shrank are keyed
        // again (see setTextKeys).
        TextKeying keying;
        // While every row is a date, each one's value is read in this pass too: a column of dates
        // would otherwise take a pass of its own over texts scattered through the store.
        const TLocaleDateParser dateParser(fs_);
        RowVector<double> dateRead;
        bool allDates = true;
        // So are the numbers' values while every row is a number that reads as one. A text that
        // does not is asked for as shown, where an event may answer: that is left to the numbers'
        // own pass over every row, so the events come in one order whichever way values are read.
        const Format* asked = formatOf(c);
        if (!asked) return false;
        const Format& format = *asked;
        RowVector<double> numberRead;
        bool allNumbers = true;
        beginKeys(k);
        for (size_t p = 0; p < n; ++p) {
            textsFor(p);
            const QStringView t = texts[p];
            uint16_t& f = k.flags[p];
            {
                const char16_t* u = t.utf16();
                const qsizetype m = std::min(common, t.size());
                qsizetype i = 0;
                if (ignoreCase_)
                    while (i < m && foldUnit(first[i], true) == foldUnit(u[i], true)) ++i;
                else
                    i = sameUnits(first, u, m);
                if (i < common) keying.from = p;
                common = i;
            }
            if (cellTypes && (rowBoxes || (k.objectsKnown ? (f & kObject) : g_.Store().Object(c, at[p]) != nullptr))) {
                const TCellType ct = g_.GetCellType(c, at[p]);
                if (ct == ctCheckBox || ct == ctDataCheckBox || ct == ctVirtCheckBox || ct == ctRowCheckBox)
                    f |= kCheckType;
            }
            if (mayBeNumber(t)) {
                const int cls = ClassifyNumberText(texts[p], fs_);
                if (cls == 0 || cls == 1 || cls == 5) f |= kIsNum;
            }
            // The separators' first places count only at 2 or 3: the first three units tell. Whether
            // a text holds one at all matters only to mixed columns, asked below.
            qsizetype pd = 0, pt = 0;
            {
                const char16_t* u = t.utf16();
                const qsizetype size = t.size();
                // Units past the end read as 0, which no separator is; the first place found wins.
                const char16_t u0 = size > 0 ? u[0] : 0, u1 = size > 1 ? u[1] : 0, u2 = size > 2 ? u[2] : 0;
                const auto firstOf = [&](char16_t sep) -> qsizetype {
                    return u0 == sep ? 1 : u1 == sep ? 2 : u2 == sep ? 3 : 0;
                };
                pd = firstOf(ds.unicode());
                pt = firstOf(ts.unicode());
            }
            const auto [dPlace, dDigits] = sepAround(t, pd);
            if (dPlace) f |= kDateSkip;
            if (dDigits) f |= kDateCand;
            if (!dPlace && sepAround(t, pt).second) f |= kTimeCand;
            if (f & kCheckType)
                ++checks;
            else if (f & kIsNum)
                ++nums;
            else if (f & kDateCand)  // the separator is there
                ++dates;
            else if (f & kTimeCand)
                ++times;
            else
                ++plain;
            if (allDates && dates == p + 1) {
                if (p == 0) dateRead.reserve(n);
                TDateTime d = 0;
                if (!dateParser.Parse(texts[p], d)) d = 0;
                dateRead.push_back(d);
            } else if (allDates) {
                allDates = false;
                dateRead = {};
            }
            if (allNumbers && nums == p + 1) {
                if (p == 0) numberRead.reserve(n);
                bool ok = false, blank = false;
                const double v = numberOf(texts[p], format.prefix, format.suffix, false, ok, blank);
                if (ok) {
                    numberRead.push_back(v);
                    f |= uint16_t(kNumOk | (blank ? kBlankNum : 0));
                } else {
                    allNumbers = false;
                    numberRead = {};
                }
            } else if (allNumbers) {
                allNumbers = false;
                numberRead = {};
            }
            if (keying.on && plain == p + 1)
                keying.put(*this, k, p, t, common, ignoreCase_);
            else
                keying.on = false;
        }
        if (checks == 0 && dates == 0 && times == 0 && (nums == n || nums == 0)) {
            if (nums == n) return useNumbers(false, &numberRead);
            k.common = common;
            k.commonKnown = true;
            k.keying = keying;
            useText(ignoreCase_);
            return true;
        }
        // Every row a date (or every row a time): each one meets the other's separator, so every
        // comparison is one of dates (times).
        if (dates == n) {
            useValues(std::move(dateRead));
            return true;
        }
        if (times == n) {
            useValues(timeValues());
            return true;
        }
        k.mode = Mode::Auto;
        k.fold = ignoreCase_;
        k.fk = {};  // no keys after all
        for (size_t p = 0; p < n; ++p) {
            const QString& t = texts[p];
            if (t.contains(ds)) k.flags[p] |= kHasDateSep;
            if (t.contains(ts)) k.flags[p] |= kHasTimeSep;
        }
        if (checks > 0) {
            texts.own();
            for (size_t p = 0; p < n; ++p) {
                // The check texts' handlers may free the grid or change its rows.
                const bool checked = g_.IsChecked(c, g_.RealRowIndex(at[p]));  // by stored row
                if (!stands()) return false;
                if (checked) k.flags[p] |= kChecked;
            }
        }
        if (nums > 0 && !numbers(false)) return false;
        if (dates > 0) k.date = dateValues();
        if (times > 0) k.time = timeValues();
        k.text = texts.take();
        return true;
    }

    // Text keys: eight units (or four, see TextKeying) after the part all texts share, so most
    // comparisons end on the key.
    // The texts themselves are kept only where some text is longer than its key.
    // Each row is keyed in the pass that finds the shared start, at the start shared so far: the
    // rows from the last one that shrank it on have their final keys, the ones before are keyed
    // again.
    void setTextKeys(Column& k, Texts& texts) {
        const size_t n = texts.at.size();
        TextKeying keying = k.keying;
        qsizetype common = k.common;
        if (!keying.on || !k.commonKnown) {
            beginKeys(k);
            keying = TextKeying{};
            common = n ? texts[0].size() : 0;
            const char16_t* first = n ? reinterpret_cast<const char16_t*>(texts[0].constData()) : nullptr;
            for (size_t p = 0; p < n; ++p) {
                texts.ahead(p);
                const QStringView t = texts[p];
                const qsizetype m = std::min(common, t.size());
                qsizetype i = 0;
                if (k.fold)
                    while (i < m && foldUnit(first[i], true) == foldUnit(t.utf16()[i], true)) ++i;
                else
                    i = sameUnits(first, t.utf16(), m);
                if (i < common) keying.from = p;
                common = i;
                keying.put(*this, k, p, t, common, k.fold);
            }
        }
        k.common = common;
        k.fast = true;
        k.textTies = true;
        const bool wasNarrow = keying.narrow;
        for (size_t p = 0; p < keying.from; ++p) keying.put(*this, k, p, texts[p], common, k.fold);
        // A wider unit met in keying those rows again: every row is keyed again, four units.
        if (wasNarrow && !keying.narrow)
            for (size_t p = 0; p < n; ++p) keying.put(*this, k, p, texts[p], common, k.fold);
        // A radix sort ranks the rows by key, length class and place in one word: where narrow keys
        // leave no room for the rest, it reads fewer of their units (the keys keep all eight, and a
        // comparison still ends on them where they differ).
        k.units = 4;
        k.reach = ~uint64_t(0);
        k.alphabet = 0;
        if (keying.narrow) {
            const uint64_t differ = keying.any ^ keying.all;
            const int place = placeBitsFor(n);
            auto fits = [&](int keyBits, uint32_t units) {
                return keyBits + int(std::bit_width(units + 1)) + place <= 64;
            };
            k.units = 8;
            if (!fits(KeyBits::of(differ).bits, 8)) {
                const int w = alphabetBits(keying);
                if (w > 0 && fits(8 * w, 8))
                    k.alphabet = w;
                else
                    while (k.units > 4 && !fits(KeyBits::of(differ & topBytes(k.units)).bits, k.units)) --k.units;
            }
            k.reach = topBytes(k.units);
        }
        k.keying = {};
        if (keying.longest - common > qsizetype(k.units)) {
            const bool stay = textsStay();
            k.text = texts.take(stay);
            textsKept_ = textsKept_ || stay;
        }
    }

    // The bits a unit of narrow keys needs when read by its lowest bits alone: where the units but
    // for zeros share every bit above those, each is told apart and ordered by them, and a zero
    // beyond a text's end read as another unit's lowest bits still orders the texts with their
    // lengths (the shorter one first, its units the other's start). 0 where the units differ above
    // their lowest bits, or a text holds a unit 0 of its own.
    static int alphabetBits(const TextKeying& k) {
        if (k.zeroUnit) return 0;
        uint64_t any = k.any, setAll = k.setAll;
        any |= any >> 32, any |= any >> 16, any |= any >> 8;
        setAll &= setAll >> 32, setAll &= setAll >> 16, setAll &= setAll >> 8;
        const uint64_t vary = any & ~setAll & 0xFF;
        if (vary == 0 || (vary & (vary + 1)) != 0) return 0;
        return std::popcount(vary);
    }
    // A narrow key read by the lowest `bits` of each unit, the first unit highest.
    static uint64_t alphabetKey(uint64_t key, int bits) {
        const uint64_t mask = (uint64_t(1) << bits) - 1;
        uint64_t v = 0;
        for (int i = 56; i >= 0; i -= 8) v = (v << bits) | ((key >> i) & mask);
        return v;
    }

    static int placeBitsFor(size_t n) { return std::max(1, int(std::bit_width(uint64_t(n ? n - 1 : 0)))); }
    // The first `units` bytes of a narrow key.
    static uint64_t topBytes(uint32_t units) { return units >= 8 ? ~uint64_t(0) : ~(~uint64_t(0) >> (8 * units)); }

    // ---- comparisons ----

    int rowAt(int place) const { return rows_[size_t(place)]; }
    // The grid row each row of the sort (by its place when the sort began) stands in now: rows that
    // move swap by swap have left their places by the time a later column's keys are read.
    // Rows that have not moved are the sort's own list; else Moved is filled and answered.
    const RowVector<int>& presentRows(RowVector<int>& Moved) const {
        if (!swapMode_ || slots_.size() != rows_.size()) return rows_;
        Moved.resize(rows_.size());
        for (size_t place = 0; place < slots_.size(); ++place) Moved[slots_[place].orig] = rows_[place];
        return Moved;
    }
    // Ignored, or no column at all.
    bool ignored(int c) const { return c < 0 || c >= total_ || ignored_[size_t(c)]; }

    // The cell comparison (steps of the style, then the blanks rule): R 1 when A sorts after B.
    // False when the sort no longer stands; so are the comparisons below.
    [[nodiscard]] bool cellCompare(int c, const Slot& a, int pa, const Slot& b, int pb, bool desc, int& R) {
        ++g_.FCompares;
        Column* built = keys(c);
        if (!built) return false;
        Column& k = *built;
        int r = 0;
        uint16_t fa, fb;
        uint16_t blankBit = k.blankBit;
        if (k.fast) {
            uint64_t ka, kb;
            uint32_t la, lb;
            if (c == primary_) {
                ka = a.key;
                kb = b.key;
                fa = uint16_t(a.aux);
                fb = uint16_t(b.aux);
                la = lenRel(a.aux);
                lb = lenRel(b.aux);
            } else if (&k == second_) {
                ka = a.key2;
                kb = b.key2;
                fa = uint16_t(a.aux2);
                fb = uint16_t(b.aux2);
                la = lenRel(a.aux2);
                lb = lenRel(b.aux2);
            } else {
                const Column::FastKey& x = k.fk[a.orig];
                const Column::FastKey& y = k.fk[b.orig];
                ka = x.key;
                kb = y.key;
                fa = x.flags;
                fb = y.flags;
                la = lenRel(packAux(0, x.len, k.common));
                lb = lenRel(packAux(0, y.len, k.common));
            }
            r = compareValues(ka, kb);
            if (r == 0) r = textTie(k, la, lb, a.orig, b.orig);
        } else {
            const uint32_t oa = a.orig, ob = b.orig;
            fa = k.flags[oa];
            fb = k.flags[ob];
            switch (k.mode) {
                case Mode::Text:
                    r = ordinal(k.text[oa], k.text[ob], k.common, k.fold);
                    break;
                case Mode::Locale:
                    r = sign(k.coll[oa].compare(k.coll[ob]));
                    break;
                case Mode::Number:
                    r = numberCompare(k, oa, ob, fa, fb);
                    break;
                case Mode::Value:
                    r = compareValues(k.num[oa], k.num[ob]);
                    break;
                case Mode::Custom:
                    if (g_.OnCustomCompare &&
                        (!plat::callOut(&g_, g_.OnCustomCompare, &g_, k.text[oa], k.text[ob], r) || !stands()))
                        return false;
                    break;
                case Mode::Raw:
                    if (g_.OnRawCompare &&
                        (!plat::callOut(&g_, g_.OnRawCompare, &g_, c, presentRow(pa), presentRow(pb), r) || !stands()))
                        return false;
                    break;
                case Mode::AlphaNum:
                    if ((fa & kIsNum) && (fb & kIsNum)) {
                        r = numberCompare(k, oa, ob, fa, fb);
                        blankBit = kBlankNum;
                    } else {
                        r = ordinal(k.text[oa], k.text[ob], 0, k.fold);
                    }
                    break;
                case Mode::Auto:
                    if (fa & kCheckType) {
                        r = compareValues(fa & kChecked, fb & kChecked);
                    } else if (fa & kIsNum) {
                        r = numberCompare(k, oa, ob, fa, fb);
                        blankBit = kBlankNum;
                    } else if ((fa & kDateCand) && (fb & kHasDateSep)) {
                        r = compareValues(k.date[oa], k.date[ob]);
                    } else if (!(fa & kDateSkip) && (fa & kTimeCand) && (fb & kHasTimeSep)) {
                        r = compareValues(k.time[oa], k.time[ob]);
                    } else {
                        r = ordinal(k.text[oa], k.text[ob], 0, k.fold);
                    }
                    break;
            }
        }
        if (ignoreBlanks_) {
            const bool ea = fa & blankBit, eb = fb & blankBit;
            // Blanks stay where BlankPos puts them in both directions.
            const int s = (blankLast_ ? 1 : -1) * (desc ? -1 : 1);
            if (ea != eb) r = ea ? s : -s;
        }
        R = r;
        return true;
    }

    // Both texts failed: equal; otherwise by the values (a failed parse by its partial value).
    static int numberCompare(const Column& k, uint32_t oa, uint32_t ob, uint16_t fa, uint16_t fb) {
        if (!(fa & kNumOk) && !(fb & kNumOk)) return 0;
        return compareValues(k.num[oa], k.num[ob]);
    }

    int presentRow(int place) const { return rowAt(place < 0 ? pivotPlace_ : place); }

    // The plain row comparison: ignored columns compare equal; with Full, ties go to the columns
    // to the right, never to the left.
    [[nodiscard]] bool rowCompare(const Slot& a, int pa, const Slot& b, int pb, int From, int& R) {
        for (int c = From;; ++c) {
            R = 0;
            if (!ignored(c) && !cellCompare(c, a, pa, b, pb, dir_ < 0, R)) return false;
            if (R != 0 || !full_ || c > total_ - 2) return true;
        }
    }

    [[nodiscard]] bool indexCompare(const Slot& a, int pa, const Slot& b, int pb, int& R) {
        R = 0;
        for (size_t e = 0; e < entries_.size(); ++e) {
            const int c = int(uint32_t(entries_[e]) & 0x7FFFFFFFu);
            const bool desc = (uint32_t(entries_[e]) & 0x80000000u) != 0;
            int r = 0;
            if (!ignored(c) && !cellCompare(c, a, pa, b, pb, desc, r)) return false;
            if (r != 0) {
                R = desc ? -r : r;
                return true;
            }
            if (!full_) return true;
        }
        return true;
    }

    [[nodiscard]] bool compare(const Slot& a, int pa, const Slot& b, int pb, int& R) {
        if (unsort_) {
            R = compareValues(a.key, b.key);
            return true;
        }
        // Most comparisons end on the first column's keys, different as they are.
        if (quickKeys_ && a.key != b.key) {
            ++g_.FCompares;
            R = (a.key < b.key ? -1 : 1) * quickSign_;
            return true;
        }
        if (quickKeys_ && !indexed_) {
            ++g_.FCompares;
            return tieCompare(a, pa, b, pb, R);
        }
        return indexed_ ? indexCompare(a, pa, b, pb, R) : rowCompare(a, pa, b, pb, col_, R);
    }

    // Equal first keys (counted): a tie of the first column, then the next one's keys beside it
    // in the slots, then the columns further right.
    [[nodiscard]] bool tieCompare(const Slot& a, int pa, const Slot& b, int pb, int& R) {
        R = textTie(*first_, lenRel(a.aux), lenRel(b.aux), a.orig, b.orig);
        if (R != 0 || !full_ || col_ > total_ - 2) return true;
        if (!second_) return rowCompare(a, pa, b, pb, col_ + 1, R);
        ++g_.FCompares;
        if (a.key2 != b.key2) {
            R = a.key2 < b.key2 ? -1 : 1;
            return true;
        }
        R = textTie(*second_, lenRel(a.aux2), lenRel(b.aux2), a.orig, b.orig);
        if (R != 0 || col_ + 1 > total_ - 2) return true;
        return rowCompare(a, pa, b, pb, col_ + 2, R);
    }

    [[nodiscard]] bool swapPlaces(int i, int j) {
        std::swap(slots_[size_t(i)], slots_[size_t(j)]);
        slotsMoved_ = true;
        ++swaps_;
        if (pivotPlace_ == i)
            pivotPlace_ = j;
        else if (pivotPlace_ == j)
            pivotPlace_ = i;
        if (!swapMode_) {
            ++g_.FSortSwaps;
            return true;
        }
        // A swap reaches the program's handlers (the scroll, a descendant's own swap): the sort
        // ends where one freed the grid or changed its rows.
        return plat::runOut(alive_, [&] { g_.SortSwapRows(rowAt(i), rowAt(j)); }) && stands();
    }

    // The distinct values of N slots: ValueOf, each slot's value by number; FirstOf, a slot holding
    // each. IdOf tells a slot's value as a key and a length, which decide unless SameValue (asked
    // only when both agree) says otherwise. The table holds the ids themselves, so that most rows
    // are told by the table alone, and grows with the values found, so that a few stay in a small
    // one.
    template <class IdOf, class Same>
    static void distinctValues(const Slot* In, size_t N, const IdOf& Id, const Same& SameValue,
                               RowVector<uint32_t>& ValueOf, std::vector<uint32_t>& FirstOf) {
        struct Entry {
            uint64_t key;
            uint32_t len;
            uint32_t value;  // kFree: none
        };
        constexpr uint32_t kFree = UINT32_MAX;
        auto hashOf = [](uint64_t key, uint32_t len) {
            uint64_t h = key * 0x9E3779B97F4A7C15ull ^ (uint64_t(len) << 1);
            h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;  // every bit of the value in the low ones
            return h ^ (h >> 33);
        };
        size_t size = 1024;
        std::vector<Entry> table(size, Entry{0, 0, kFree});
        ValueOf.resize(N);
        FirstOf.clear();
        for (size_t p = 0; p < N; ++p) {
            const auto [key, len] = Id(In[p]);
            size_t at = size_t(hashOf(key, len)) & (size - 1);
            for (;; at = (at + 1) & (size - 1)) {
                const Entry& e = table[at];
                if (e.value == kFree ||
                    (e.key == key && e.len == len && SameValue(In[FirstOf[e.value]], In[p])))
                    break;
            }
            if (table[at].value != kFree) {
                ValueOf[p] = table[at].value;
                continue;
            }
            ValueOf[p] = uint32_t(FirstOf.size());
            table[at] = Entry{key, len, ValueOf[p]};
            FirstOf.push_back(uint32_t(p));
            if (2 * FirstOf.size() > size) {
                // Twice the room; the values found go in again.
                size *= 2;
                std::vector<Entry> old(size, Entry{0, 0, kFree});
                old.swap(table);
                for (const Entry& e : old)
                    if (e.value != kFree) {
                        size_t to = size_t(hashOf(e.key, e.len)) & (size - 1);
                        while (table[to].value != kFree) to = (to + 1) & (size - 1);
                        table[to] = e;
                    }
            }
        }
    }

    // Out: the slots of places Lo + At(k), k < N, in that order. Where no slot has left its row's
    // place yet and nothing after reads the slots' keys (KeysRead false), they are made from the
    // places alone; else they are gathered, the slots some places ahead asked for first: at a
    // million rows the slots do not fit the cache, and each read at random would be a wait.
    template <class PlaceAt>
    void sortedSlots(int Lo, size_t N, const PlaceAt& At, bool KeysRead, RowVector<Slot>& Out) const {
        Out.clear();
        Out.reserve(N);
        if (!KeysRead && !slotsMoved_) {
            for (size_t k = 0; k < N; ++k) Out.push_back(Slot{0, 0, uint32_t(Lo) + uint32_t(At(k)), 0, 0});
            return;
        }
        const Slot* in = slots_.data() + Lo;
        constexpr size_t kAhead = 16;
        for (size_t k = 0; k < N; ++k) {
            if (k + kAhead < N) {
                // A slot may straddle two cache lines.
                const Slot* ahead = in + At(k + kAhead);
                __builtin_prefetch(ahead);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1);
            }
            Out.push_back(in[At(k)]);
        }
    }
    // The slots of places Lo .. Lo + N - 1 take, each, the one that stood at From(k) of the range,
    // through Scratch: a walk along the permutation's cycles would wait on each slot in turn. This
    // is the sort's last step: nothing after it reads the slots' keys.
    template <class FromOf>
    void permuteSlots(int Lo, size_t N, const FromOf& From, RowVector<Slot>& Scratch) {
        sortedSlots(Lo, N, From, false, Scratch);
        takeSlots(Lo, Scratch);
    }
    // Places Lo on take the slots of Sorted, in order; Sorted is left with no use. For the whole
    // range the two lists trade places instead of the slots being copied.
    void takeSlots(int Lo, RowVector<Slot>& Sorted) {
        slotsMoved_ = true;
        if (Lo == 0 && Sorted.size() == slots_.size()) {
            slots_.swap(Sorted);
            return;
        }
        std::copy(Sorted.begin(), Sorted.end(), slots_.begin() + Lo);
    }

    // Whether the column whose keys are in the slots is the last one compared and its keys (with
    // the texts' lengths) decide alone.
    bool secondDecides() const {
        return second_ && col_ + 1 > total_ - 2 && (!second_->textTies || second_->text.empty());
    }

    // Each place's rank, from the places in rank order and where each rank starts among them.
    static RowVector<uint32_t> rankOfPlaces(const RowVector<uint32_t>& ByRank, const RowVector<uint32_t>& Start) {
        RowVector<uint32_t> rankOf(ByRank.size());
        for (size_t r = 0; r + 1 < Start.size(); ++r)
            for (uint32_t k = Start[r]; k < Start[r + 1]; ++k) rankOf[ByRank[k]] = uint32_t(r);
        return rankOf;
    }

    // Whether the next column's keys and lengths in the N slots from In tell its texts apart: no
    // text is longer than its key.
    bool secondExact(const Slot* In, size_t N) const {
        if (!second_) return false;
        if (!second_->textTies || second_->text.empty()) return true;
        for (size_t p = 0; p < N; ++p)
            if (lenRel(In[p].aux2) > second_->units) return false;
        return true;
    }

    // The places in order by the first column's rank (First by place, Start the ranks' first
    // places), then the next column's (Second by place, D2 of them): counted into place by the
    // next column's rank first, then, keeping that order, by the first's.
    static RowVector<uint32_t> byBothRanks(const RowVector<uint32_t>& First, const RowVector<uint32_t>& Start,
                                           const RowVector<uint32_t>& Second, uint32_t D2) {
        const size_t n = First.size();
        RowVector<uint32_t> bySecond(n), ord(n);
        {
            std::vector<uint32_t> at(D2 + 1, 0);
            for (size_t p = 0; p < n; ++p) ++at[Second[p] + 1];
            std::partial_sum(at.begin(), at.end(), at.begin());
            for (size_t p = 0; p < n; ++p) bySecond[at[Second[p]]++] = uint32_t(p);
        }
        std::vector<uint32_t> next(Start.begin(), Start.end() - 1);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t p = bySecond[k];
            ord[next[First[p]]++] = p;
        }
        return ord;
    }

    // The rank of each row's next-column value (by place from In) among the distinct values of
    // the N rows, along the sort's direction; D: how many there are.
    RowVector<uint32_t> secondRanks(const Slot* In, size_t N, uint32_t& D, int64_t& Counted) const {
        const bool lens = second_->textTies;
        auto lenOf = [&](const Slot& s) { return lens ? lenRel(s.aux2) : 0u; };
        auto idOf = [&](const Slot& s) { return std::pair<uint64_t, uint32_t>{s.key2, lenOf(s)}; };
        RowVector<uint32_t> valueOf;
        std::vector<uint32_t> firstOf;
        distinctValues(In, N, idOf, [](const Slot&, const Slot&) { return true; }, valueOf, firstOf);
        // The values are told apart by key and length: sorted up as small records of their own,
        // read in order, then turned for a descending sort.
        struct Value {
            uint64_t key;
            uint32_t len, id;
        };
        const size_t d = firstOf.size();
        std::vector<Value> values(d);
        for (size_t v = 0; v < d; ++v) {
            const Slot& sl = In[firstOf[v]];
            values[v] = {sl.key2, lenOf(sl), uint32_t(v)};
        }
        std::sort(values.begin(), values.end(), [&](const Value& a, const Value& b) {
            ++Counted;
            return a.key != b.key ? a.key < b.key : a.len < b.len;
        });
        if (want_ < 0) std::reverse(values.begin(), values.end());
        std::vector<uint32_t> rank(d);
        for (uint32_t r = 0; r < d; ++r) rank[values[r].id] = r;
        for (size_t p = 0; p < N; ++p) valueOf[p] = rank[valueOf[p]];
        D = uint32_t(d);
        return valueOf;
    }

    // The first column's ranks by sorting its keys, cut to the bits in which they differ, packed
    // with each row's place below them: one radix sort orders the rows and keeps equal keys in
    // their places' order. Texts longer than their keys are put in order among those of the same
    // key by the whole texts. The places come in rank order (ByRank), each rank's count in Start;
    // the rank of each place is left to the callers that need it (rankOfPlaces): a million writes
    // scattered through a list that most sorts never read. False where a key and a place need more
    // than 64 bits.
    bool rankByRadix(const Slot* in, size_t n, RowVector<uint32_t>& Start,
                     RowVector<uint32_t>& ByRank, int64_t& Counted) const {
        const Column& k = *first_;
        const bool lens = k.textTies;
        uint64_t any = 0, all = ~uint64_t(0);
        const uint64_t reach = k.reach;
        const int alphabet = k.alphabet;
        auto cutKey = [&](uint64_t key) { return alphabet ? alphabetKey(key, alphabet) : key & reach; };
        for (size_t p = 0; p < n; ++p) {
            const uint64_t key = cutKey(in[p].key);
            any |= key, all &= key;
        }
        const KeyBits kb = KeyBits::of(any ^ all);
        // Lengths by class: 0 .. units beyond the shared start (the key's reach), or more (the whole
        // text decides).
        const uint32_t more = k.units + 1;
        const int lenBits = lens ? int(std::bit_width(more)) : 0;
        const int placeBits = placeBitsFor(n);
        const int keyBits = kb.bits + lenBits;
        if (keyBits + placeBits > 64) return false;
        const uint64_t top = keyBits == 0 ? 0 : (keyBits == 64 ? ~uint64_t(0) : (uint64_t(1) << keyBits) - 1);
        // Each list written once, entry by entry, not zeroed first.
        RowVector<uint64_t> v, tmp;
        v.reserve(n);
        for (size_t p = 0; p < n; ++p) {
            uint64_t key = kb.cut(cutKey(in[p].key));
            if (lens) key = (key << lenBits) | std::min<uint32_t>(lenRel(in[p].aux), more);
            if (want_ < 0) key = top - key;
            v.push_back((key << placeBits) | p);
        }
        gridsort::RadixSort(v, tmp, placeBits, keyBits);
        tmp = {};
        const uint64_t placeMask = (uint64_t(1) << placeBits) - 1;
        ByRank.clear();
        ByRank.reserve(n);
        for (size_t i = 0; i < n; ++i) ByRank.push_back(uint32_t(v[i] & placeMask));
        // Runs of one key and texts longer than it: by the next four units and the length, read
        // for the rows of such runs in their places' order (the texts' own order in memory)
        // before any run is put in order; by the whole texts where those agree too.
        const uint64_t lenMask = (uint64_t(1) << lenBits) - 1;
        const uint64_t wholeClass = want_ < 0 ? lenMask - more : more;  // turned with the key going down
        auto keyOf = [&](size_t i) { return v[i] >> placeBits; };
        auto wholeRun = [&](size_t i) { return lens && (keyOf(i) & lenMask) == wholeClass; };
        RowVector<uint64_t> next;  // by place: the four units after the key
        RowVector<uint8_t> nextLen;  // by place: 1 + the units after the key up to four, 6 past them; 0: not read
        if (lens) {
            for (size_t i = 0, e; i < n; i = e) {
                for (e = i + 1; e < n && keyOf(e) == keyOf(i);) ++e;
                if (e - i < 2 || !wholeRun(i)) continue;
                if (nextLen.empty()) nextLen.assign(n, 0);
                for (size_t x = i; x < e; ++x) nextLen[ByRank[x]] = 1;
            }
            if (!nextLen.empty()) {
                // The rows to read, listed first: they may lie far apart, and each text is asked
                // for some rows of the list ahead.
                RowVector<uint32_t> read;
                for (size_t p = 0; p < n; ++p)
                    if (nextLen[p]) read.push_back(uint32_t(p));
                next.resize(n);
                const size_t m = read.size();
                for (size_t j = 0; j < m; ++j) {
                    if (j + 16 < m) k.text.askString(in[read[j + 16]].orig);
                    if (j + 8 < m) k.text.askChars(in[read[j + 8]].orig);
                    const size_t p = read[j];
                    const QString& t = k.text[in[p].orig];
                    const char16_t* u = reinterpret_cast<const char16_t*>(t.utf16());
                    const qsizetype from = k.common + qsizetype(k.units), size = t.size();
                    uint64_t key = 0;
                    for (qsizetype j = from; j < from + 4; ++j) key = (key << 16) | (j < size ? u[j] : 0);
                    next[p] = key;
                    nextLen[p] = uint8_t(1 + std::min<qsizetype>(size - from, 5));
                }
            }
        }
        auto tie = [&](uint32_t a, uint32_t b) {
            if (next[a] != next[b]) return next[a] < next[b] ? -1 : 1;
            if (nextLen[a] != nextLen[b]) return nextLen[a] < nextLen[b] ? -1 : 1;
            if (nextLen[a] <= 5) return 0;
            return textTie(k, lenRel(in[a].aux), lenRel(in[b].aux), in[a].orig, in[b].orig);
        };
        Start.assign(1, 0);  // Start[r + 1]: the rows of rank r
        for (size_t i = 0; i < n;) {
            size_t e = i + 1;
            while (e < n && keyOf(e) == keyOf(i)) ++e;
            const bool byText = e - i > 1 && wholeRun(i);
            if (byText) {
                auto before = [&](uint32_t a, uint32_t b) {
                    ++Counted;
                    return tie(a, b) == -want_;
                };
                // Runs are mostly a few rows: put in order in place, with no buffer of their own.
                if (e - i <= 16) {
                    for (size_t x = i + 1; x < e; ++x) {
                        const uint32_t cur = ByRank[x];
                        size_t y = x;
                        for (; y > i && before(cur, ByRank[y - 1]); --y) ByRank[y] = ByRank[y - 1];
                        ByRank[y] = cur;
                    }
                } else {
                    std::stable_sort(ByRank.begin() + ptrdiff_t(i), ByRank.begin() + ptrdiff_t(e), before);
                }
            }
            for (size_t x = i; x < e; ++x) {
                if (x == i || (byText && tie(ByRank[x - 1], ByRank[x]) != 0)) Start.push_back(0);
                ++Start.back();
            }
            Counted += int64_t(e - i);
            i = e;
        }
        return true;
    }

    // The same by the distinct values, found by hashing and sorted once.
    void rankByHash(const Slot* in, size_t n, RowVector<uint32_t>& valueOf, RowVector<uint32_t>& start,
                    int64_t& counted) const {
        const Column& k = *first_;
        // A text longer than its key is told apart by the whole text.
        auto whole = [&](const Slot& s) { return k.textTies && lenRel(s.aux) > k.units; };
        auto same = [&](const Slot& a, const Slot& b) {
            if (a.key != b.key) return false;
            if (!k.textTies) return true;
            if (lenRel(a.aux) != lenRel(b.aux)) return false;
            return !whole(a) || k.text[a.orig] == k.text[b.orig];
        };
        // A value's id: its key and length, with a whole text's hash above the length.
        auto idOf = [&](const Slot& s) {
            if (!k.textTies) return std::pair<uint64_t, uint32_t>{s.key, 0};
            uint32_t len = lenRel(s.aux);
            if (whole(s)) len |= uint32_t(qHash(QStringView(k.text[s.orig]))) << 4;
            return std::pair<uint64_t, uint32_t>{s.key, len};
        };
        // The distinct first values, by hash.
        std::vector<uint32_t> firstOf;  // a place holding each value
        distinctValues(in, n, idOf, same, valueOf, firstOf);
        const size_t d = firstOf.size();
        // The distinct values sorted as small records of their own, read in order.
        struct Value {
            uint64_t key;
            uint32_t orig;
            uint16_t aux;
            uint32_t id;
        };
        std::vector<Value> values(d);
        for (size_t v = 0; v < d; ++v) {
            const Slot& sl = in[firstOf[v]];
            values[v] = {sl.key, sl.orig, sl.aux, uint32_t(v)};
        }
        std::sort(values.begin(), values.end(), [&](const Value& x, const Value& y) {
            ++counted;
            const int r =
                x.key != y.key ? (x.key < y.key ? -1 : 1) : textTie(k, lenRel(x.aux), lenRel(y.aux), x.orig, y.orig);
            return r == -want_;
        });
        std::vector<uint32_t> rank(d);
        for (size_t r = 0; r < d; ++r) rank[values[r].id] = uint32_t(r);
        values = {};
        start.assign(d + 1, 0);
        for (size_t p = 0; p < n; ++p) ++start[(valueOf[p] = rank[valueOf[p]]) + 1];
    }

    // Whether the columns right of the first one may have their keys read for some rows alone: no
    // event answers for a row's cell (displayed texts, cell types, images, comparisons), so a
    // column read again for every row later asks nothing twice. False when the sort no longer
    // stands (the formats are asked).
    [[nodiscard]] bool tieKeysAlone(bool& Alone) {
        Alone = false;
        if (!storedShown() || g_.HasCellProps()) return true;
        for (int c = col_ + 1; c < total_; ++c) {
            if (ignored(c)) continue;
            const Format* f = formatOf(c);
            if (!f) return false;
            const TSortStyle st = f->style;
            if (st == ssImages || st == ssCheckBox || st == ssCustom || st == ssRaw) return true;
        }
        Alone = true;
        return true;
    }

    using Runs = std::vector<std::pair<uint32_t, uint32_t>>;  // [first, end) places

    // Ties: runs of rows equal in the columns left of From, in Out, put in order by the columns from From
    // on, each column's keys read only for the rows still tied when it is reached. Equal marks the
    // rows equal to the one before in every compared column. Ordered false, with nothing changed,
    // where a column needs more than its keys. False when the sort no longer stands.
    [[nodiscard]] bool orderTiedRuns(RowVector<Slot>& Out, const Runs& Ties, int From, RowVector<char>& Equal,
                                     bool& AnyEqual, int64_t& Counted, bool& Ordered) {
        Ordered = false;
        // A row of a run: its place in Out, and the present column's key and length beside it, so
        // that a run is put in order reading nothing else. Sub: its place among the rows the
        // column is read for.
        struct Tied {
            uint64_t key;
            uint32_t orig, sub, at, len;
        };
        // Lists of rows are sized once: memory a list grows into is fresh pages, dear to fault in.
        size_t tiedRows = 0;
        for (const auto& [b, e] : Ties) tiedRows += e - b;
        RowVector<Tied> rows;
        rows.reserve(tiedRows);
        Runs open;  // runs of rows still equal: [first, end)
        open.reserve(Ties.size());
        // The runs lie far apart in Out: each one's slots are asked for some runs ahead.
        constexpr size_t kRunsAhead = 8;
        const auto askRun = [&](size_t j) {
            if (j >= Ties.size()) return;
            __builtin_prefetch(&Out[Ties[j].first]);
            __builtin_prefetch(reinterpret_cast<const char*>(&Out[Ties[j].second - 1] + 1) - 1);
        };
        for (size_t j = 0; j < Ties.size(); ++j) {
            askRun(j + kRunsAhead);
            const auto [b, e] = Ties[j];
            open.emplace_back(uint32_t(rows.size()), uint32_t(rows.size() + e - b));
            for (uint32_t k = b; k < e; ++k) rows.push_back({0, Out[k].orig, 0, k, 0});
        }
        RowVector<uint32_t> dest;
        dest.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) dest.push_back(rows[i].at);
        // The rows still tied, marked by their first places: read in that order (the store's), a
        // row's place among them is the count of marks before its own. The marks fit the cache
        // where a list of the rows sorted by place would not.
        const size_t words = (rows_.size() + 63) / 64;
        RowVector<uint64_t> marked(words);
        RowVector<uint32_t> before(words);
        const auto subOf = [&](uint32_t orig) {
            const uint64_t below = marked[orig / 64] & ((uint64_t(1) << (orig % 64)) - 1);
            return before[orig / 64] + uint32_t(std::popcount(below));
        };
        for (int c = From; c < total_ && !open.empty(); ++c) {
            if (ignored(c)) continue;
            std::fill(marked.begin(), marked.end(), 0);
            size_t stillTied = 0;
            for (const auto& [b, e] : open) {
                stillTied += e - b;
                for (uint32_t i = b; i < e; ++i) marked[rows[i].orig / 64] |= uint64_t(1) << (rows[i].orig % 64);
            }
            RowVector<int> at;
            at.reserve(stillTied);
            for (size_t w = 0; w < words; ++w) {
                before[w] = uint32_t(at.size());
                for (uint64_t m = marked[w]; m != 0; m &= m - 1)
                    at.push_back(rows_[w * 64 + size_t(std::countr_zero(m))]);
            }
            Column k;
            bool built = false;
            {
                std::swap(rows_, at);
                Finally back{[&] { std::swap(rows_, at); }};
                built = build(c, k);
            }
            if (!built) return false;
            if (!k.fast) return true;
            for (const auto& [b, e] : open)
                for (uint32_t i = b; i < e; ++i) {
                    rows[i].sub = subOf(rows[i].orig);
                    const Column::FastKey& f = k.fk[rows[i].sub];
                    rows[i].key = f.key;
                    rows[i].len = lenRel(packAux(0, f.len, k.common));
                }
            auto cmp = [&](const Tied& x, const Tied& y) {
                ++Counted;
                if (x.key != y.key) return x.key < y.key ? -1 : 1;
                return textTie(k, x.len, y.len, x.sub, y.sub);
            };
            Runs still;
            for (const auto& [b, e] : open) sortKeepingTies(rows.begin(), b, e, cmp, want_, still);
            open.swap(still);
        }
        // The rows in their new order, run by run: a run's slots are read and written back while
        // they are in the cache. Those still tied are equal in every compared column.
        {
            RowVector<Slot> run;
            size_t i = 0;
            for (size_t j = 0; j < Ties.size(); ++j) {
                askRun(j + kRunsAhead);
                const auto [b, e] = Ties[j];
                run.clear();
                for (uint32_t k = b; k < e; ++k) run.push_back(Out[rows[i++].at]);
                std::copy(run.begin(), run.end(), Out.begin() + b);
            }
        }
        for (const auto& [b, e] : open)
            for (uint32_t i = b + 1; i < e; ++i) Equal[dest[i]] = 1, AnyEqual = true;
        Ordered = true;
        return true;
    }

    // Runs of equal first values at most this long on average, in a range of at most this many rows
    // (their slots fit the second-level cache), are put in order one by one.
    static constexpr size_t kShortRuns = 128, kCachedSlots = 65536;

    // Where every compared column orders by its keys alone the comparison is a strict weak order,
    // and where it ranks no two rows of the range equal, every sort gives the one order the
    // partition gives. Such a range is put in order by its first column's distinct values (found
    // by hashing, then sorted once, the rows counted into place) and each run of equal first
    // values by the columns to the right. Two rows found equal in every compared column (their
    // order is the partition's own) or a column that needs more than its keys leave the range to
    // the partition, unchanged. Rows that move swap by swap always take the partition.
    // Done: the range is in order; else it is left to the partition. False when the sort no longer
    // stands.
    [[nodiscard]] bool sortDistinctRows(int Lo, int Hi, bool& Done) {
        Done = false;
        if (swapMode_ || !quickKeys_ || indexed_ || unsort_ || !keysOnly_) return true;
        const Column& k = *first_;
        const size_t n = size_t(Hi - Lo + 1);
        const Slot* in = slots_.data() + Lo;
        // A text longer than its key is told apart by the whole text, but not a folded one.
        if (k.fold && k.textTies) {
            for (size_t p = 0; p < n; ++p)
                if (lenRel(in[p].aux) > k.units) return true;
        }
        int64_t counted = 0;
        // valueOf: each place's rank among the distinct first values, along the sort's direction;
        // start: how many rows hold each rank; byRank: the places in that order, where known.
        RowVector<uint32_t> valueOf, start, byRank;
        if (!rankByRadix(in, n, start, byRank, counted)) rankByHash(in, n, valueOf, start, counted);
        const size_t d = start.size() - 1;
        bool ties = false;
        for (size_t r = 0; r < d && !ties; ++r) ties = start[r + 1] > 1;
        // Runs of equal first values: the columns to the right decide where Full asks for them.
        const bool breakTies = ties && full_ && col_ <= total_ - 2;
        // Their keys read for the rows of such runs alone, where reading them asks no event and the
        // runs hold fewer than half the rows; else for every row, into the slots.
        Runs tied;
        size_t tiedRows = 0;
        for (size_t r = 0; r < d && breakTies; ++r)
            if (start[r + 1] > 1) tiedRows += start[r + 1];
        bool tiesAlone = breakTies && 2 * tiedRows < n && !cols_[size_t(col_ + 1)].built;
        if (tiesAlone && !tieKeysAlone(tiesAlone)) return false;
        if (breakTies && !tiesAlone) {
            if (!ignored(col_ + 1) && !keys(col_ + 1)) return false;
            if (!keysOnly_) return true;
        }
        std::partial_sum(start.begin(), start.end(), start.begin());
        // The range in order: by its places (ord) or as slots (out).
        RowVector<uint32_t> ord;
        RowVector<Slot> out;
        // equal[k]: the k-th row in order compares equal to the one before in every compared column.
        RowVector<char> equal(n, 0);
        bool anyEqual = false;
        bool further = false;  // a column right of the next one has its keys already
        for (int c = col_ + 2; c < total_; ++c) further |= cols_[size_t(c)].built;
        // The next column's keys are in the slots and tell its texts apart: the rows are counted
        // into place by both columns' ranks at once rather than sorted run by run (at a million
        // rows the runs of equal first values are long). Where the next column is not the last
        // compared, the rows it leaves tied are ordered by the columns further right afterwards.
        // The last compared one's runs are sorted one by one where they are short and the slots
        // fit the second-level cache: ranking the next column's values then costs more than
        // sorting a hundred rows on what the slots hold. Beyond it, gathering the slots in order
        // waits on each, and the ranks' passes over lists in order win.
        const bool lastDecides = breakTies && secondDecides();
        const bool nextDecides = lastDecides && (n > kShortRuns * d || n > kCachedSlots);
        bool bothRanked =
            nextDecides || (!lastDecides && breakTies && !tiesAlone && second_ && !further && secondExact(in, n));
        if (!nextDecides && bothRanked && !tieKeysAlone(bothRanked)) return false;
        Runs stillTied;  // with bothRanked and columns further right: runs equal in both
        if (bothRanked) {
            if (valueOf.empty()) valueOf = rankOfPlaces(byRank, start);
            const RowVector<uint32_t>& first = valueOf;  // the first column's rank by place
            uint32_t d2 = 0;
            RowVector<uint32_t> second = secondRanks(in, n, d2, counted);
            ord = byBothRanks(first, start, second, d2);
            if (nextDecides) {
                for (size_t k = 1; k < n; ++k) {
                    ++counted;
                    if (first[ord[k]] == first[ord[k - 1]] && second[ord[k]] == second[ord[k - 1]])
                        equal[k] = 1, anyEqual = true;
                }
            } else {
                second = {};
                // The tie-breaking below reads the next column's keys in the slots.
                sortedSlots(Lo, n, [&](size_t k) { return ord[k]; }, true, out);
                ord = {};
                const bool lens = second_->textTies;
                for (size_t r = 0; r < d; ++r) {
                    for (uint32_t i = start[r], e = start[r + 1]; i < e;) {
                        uint32_t j = i + 1;
                        for (; j < e; ++j) {
                            ++counted;
                            if (out[j].key2 != out[j - 1].key2 ||
                                (lens && lenRel(out[j].aux2) != lenRel(out[j - 1].aux2)))
                                break;
                        }
                        if (j - i > 1) stillTied.emplace_back(i, j);
                        i = j;
                    }
                }
            }
            // Lists done with go at once: what comes later takes their memory, not fresh pages.
            second = {};
            valueOf = {};
        }
        if (!nextDecides) {
            // The slots in order where both ranks did not gather them above; of their keys only the
            // next column's are read below, by the tie-breaking over every row.
            if (!bothRanked && !byRank.empty()) {
                sortedSlots(Lo, n, [&](size_t k) { return byRank[k]; }, breakTies && !tiesAlone, out);
            } else if (!bothRanked) {
                std::vector<uint32_t> next(start.begin(), start.end() - 1);
                out.resize(n);
                for (size_t p = 0; p < n; ++p) out[next[valueOf[p]]++] = in[p];
            }
            if (ties && !breakTies) {
                for (size_t r = 0; r < d; ++r)
                    for (uint32_t k = start[r] + 1; k < start[r + 1]; ++k) equal[k] = 1, anyEqual = true;
            }
            if (tiesAlone) {
                for (size_t r = 0; r < d; ++r)
                    if (start[r + 1] - start[r] > 1) tied.emplace_back(start[r], start[r + 1]);
            }
            bool ordered = true;
            if (tiesAlone && !orderTiedRuns(out, tied, col_ + 1, equal, anyEqual, counted, ordered)) return false;
            if (!ordered) {
                // A column that needs more than its keys: read for every row, as the partition would.
                tiesAlone = false;
                if (!ignored(col_ + 1) && !keys(col_ + 1)) return false;
                if (!keysOnly_) return true;
            }
            if (breakTies && !tiesAlone) {
                // gone: a handler reached while a column's keys were read ended the sort.
                bool usable = true, slotsSorted = false, gone = false;
                auto rest = [&](const Slot& a, const Slot& b, int From) {
                    for (int c = From; c < total_ && usable; ++c) {
                        if (ignored(c)) continue;
                        Column* built = keys(c);
                        if (!built) {
                            usable = false;
                            gone = true;
                            return 0;
                        }
                        Column& kc = *built;
                        if (!kc.fast) {
                            usable = false;
                            return 0;
                        }
                        ++counted;
                        int r;
                        if (&kc == second_) {
                            if (a.key2 != b.key2) return a.key2 < b.key2 ? -1 : 1;
                            r = textTie(kc, lenRel(a.aux2), lenRel(b.aux2), a.orig, b.orig);
                        } else {
                            const Column::FastKey& x = kc.fk[a.orig];
                            const Column::FastKey& y = kc.fk[b.orig];
                            if (x.key != y.key) return x.key < y.key ? -1 : 1;
                            r = textTie(kc, lenRel(packAux(0, x.len, kc.common)), lenRel(packAux(0, y.len, kc.common)),
                                        a.orig, b.orig);
                        }
                        if (r != 0) return r;
                    }
                    return 0;
                };
                // The next column's keys are in the slots: compared here, the rest by rest().
                auto tie = [&](const Slot& a, const Slot& b) {
                    if (!second_) return rest(a, b, col_ + 1);
                    ++counted;
                    if (a.key2 != b.key2) return a.key2 < b.key2 ? -1 : 1;
                    const int r = textTie(*second_, lenRel(a.aux2), lenRel(b.aux2), a.orig, b.orig);
                    if (r != 0 || col_ + 1 > total_ - 2) return r;
                    return rest(a, b, col_ + 2);
                };
                // The next column the last one compared, its keys (and lengths) deciding alone: the
                // runs are sorted on what the slots hold, with no call per comparison.
                const bool slotsDecide =
                    second_ && col_ + 1 > total_ - 2 && (!second_->textTies || second_->text.empty());
                const bool lens = slotsDecide && second_->textTies;
                const bool up = want_ > 0;
                auto slotLess = [&](const Slot& x, const Slot& y) {
                    ++counted;
                    if (x.key2 != y.key2) return (x.key2 < y.key2) == up;
                    if (!lens) return false;
                    const uint32_t lx = lenRel(x.aux2), ly = lenRel(y.aux2);
                    return lx != ly && (lx < ly) == up;
                };
                for (size_t r = 0; r < d && slotsDecide; ++r) {
                    const auto b = out.begin() + start[r], e = out.begin() + start[r + 1];
                    if (e - b < 2) continue;
                    std::sort(b, e, slotLess);
                    for (auto it = b + 1; it != e; ++it) {
                        ++counted;
                        if (it->key2 == (it - 1)->key2 && (!lens || lenRel(it->aux2) == lenRel((it - 1)->aux2))) {
                            equal[size_t(it - out.begin())] = 1;
                            anyEqual = true;
                        }
                    }
                }
                // The next column's keys in the slots, the ones further right read for the rows still
                // tied alone, where that asks no event.
                bool alone = second_ && !slotsDecide && !further;
                if (alone && !tieKeysAlone(alone)) return false;
                if (alone) {
                    auto bySecond = [&](const Slot& a, const Slot& b) {
                        ++counted;
                        if (a.key2 != b.key2) return a.key2 < b.key2 ? -1 : 1;
                        return textTie(*second_, lenRel(a.aux2), lenRel(b.aux2), a.orig, b.orig);
                    };
                    Runs still = std::move(stillTied);
                    for (size_t r = 0; r < d && !bothRanked; ++r) {
                        const uint32_t b = start[r], e = start[r + 1];
                        if (e - b < 2) continue;
                        sortKeepingTies(out.begin(), b, e, bySecond, want_, still);
                    }
                    // Runs put in order by the next column alone keep it whatever comes after.
                    if (!orderTiedRuns(out, still, col_ + 2, equal, anyEqual, counted, slotsSorted)) return false;
                }
                for (size_t r = 0; r < d && usable && !slotsDecide && !slotsSorted; ++r) {
                    const auto b = out.begin() + start[r], e = out.begin() + start[r + 1];
                    if (e - b < 2) continue;
                    std::sort(b, e, [&](const Slot& x, const Slot& y) { return usable && tie(x, y) == -want_; });
                    for (auto it = b + 1; it != e && usable; ++it)
                        if (tie(*(it - 1), *it) == 0) {
                            equal[size_t(it - out.begin())] = 1;
                            anyEqual = true;
                        }
                }
                if (gone) return false;
                if (!usable) return true;
            }
        }
        g_.FCompares += counted;
        if (!anyEqual) {
            if (!ord.empty())
                permuteSlots(Lo, n, [&](size_t k) { return ord[k]; }, out);
            else
                takeSlots(Lo, out);
            depth_ = std::max(depth_, 1);
            Done = true;
            return true;
        }
        // Rows equal in every compared column keep the order the partition gives them: it runs
        // on the rows' ranks in that order, one exact key each, from the rows' places as they are.
        RowVector<TRankedSort::Row> ranked(n);  // by place in the range
        {
            if (ord.empty()) {
                RowVector<uint32_t> placeOf(slots_.size());
                for (size_t p = 0; p < n; ++p) placeOf[in[p].orig] = uint32_t(p);
                ord.resize(n);
                for (size_t k = 0; k < n; ++k) ord[k] = placeOf[out[k].orig];
            }
            uint32_t r = 0;
            for (size_t k = 0; k < n; ++k) {
                if (k > 0 && !equal[k]) ++r;
                ranked[ord[k]] = {r, ord[k]};
            }
            // Ranks count along the sorted order; as keys they order ascending.
            if (want_ < 0)
                for (TRankedSort::Row& x : ranked) x.key = r - x.key;
        }
        TRankedSort rs{ranked.data(), want_};
        rs.Sort(0, int(n) - 1);
        g_.FCompares += rs.compares;
        g_.FSortSwaps += rs.swaps;
        swaps_ += rs.swaps;
        depth_ = std::max(depth_, rs.depth);
        permuteSlots(Lo, n, [&](size_t k) { return ranked[k].pos; }, out);
        Done = true;
        return true;
    }

    // The partition of a plain sort whose first column orders by its keys: the keys compared in
    // the loop, ties out of line. Where every column met so far orders by keys alone the order is
    // a strict weak one, and two rows that stopped the scans by comparison are equal exactly when
    // both equal the pivot: their exchange needs no comparison of its own.
    // False when the sort no longer stands; so are the steps below.
    [[nodiscard]] bool quickPartition(int Lo, int Hi, std::pair<int, int>& At) {
        const int mid = int((int64_t(Lo) + Hi) / 2);
        pivot_ = slots_[size_t(mid)];
        pivotPlace_ = mid;
        const int want = want_;
        int64_t counted = 0;
        auto cmp = [&](const Slot& a, int pa, const Slot& b, int pb, int& r) {
            if (a.key != b.key) {
                ++counted;
                r = a.key < b.key ? -1 : 1;
                return true;
            }
            ++g_.FCompares;
            return tieCompare(a, pa, b, pb, r);
        };
        int i = Lo, j = Hi;
        do {
            int ri, rj;
            for (;; ++i) {
                if (!cmp(pivot_, -1, slots_[size_t(i)], i, ri)) return false;
                if (ri != want || !(i < Hi)) break;
            }
            for (;; --j) {
                if (!cmp(slots_[size_t(j)], j, pivot_, -1, rj)) return false;
                if (rj != want || !(Lo < j)) break;
            }
            if (i <= j) {
                if (i != j) {
                    // Both scans stopped on a comparison: i is not below the pivot, j not above.
                    const bool known = keysOnly_ && ri != want && rj != want;
                    int r = ri != 0 || rj != 0;
                    if (!known && !cmp(slots_[size_t(i)], i, slots_[size_t(j)], j, r)) return false;
                    if (r != 0 && !swapPlaces(i, j)) return false;
                }
                ++i;
                --j;
            }
        } while (!(j < i));
        g_.FCompares += counted;
        pivotPlace_ = -1;
        At = {i, j};
        return true;
    }

    // One Hoare partition of Lo .. Hi around the middle row, compared through a copy of its keys.
    [[nodiscard]] bool partition(int Lo, int Hi, std::pair<int, int>& At) {
        if (quickKeys_ && !indexed_ && !unsort_) return quickPartition(Lo, Hi, At);
        const int mid = int((int64_t(Lo) + Hi) / 2);
        pivot_ = slots_[size_t(mid)];
        pivotPlace_ = mid;
        int i = Lo, j = Hi;
        do {
            int r = 0;
            for (;; ++i) {
                if (!compare(pivot_, -1, slots_[size_t(i)], i, r)) return false;
                if (r != want_ || !(i < Hi)) break;
            }
            for (;; --j) {
                if (!compare(slots_[size_t(j)], j, pivot_, -1, r)) return false;
                if (r != want_ || !(Lo < j)) break;
            }
            if (i <= j) {
                // The plain partition leaves equal rows where they are; the indexed one swaps them.
                if (i != j) {
                    r = 1;
                    if (!indexed_ && !compare(slots_[size_t(i)], i, slots_[size_t(j)], j, r)) return false;
                    if (r != 0 && !swapPlaces(i, j)) return false;
                }
                ++i;
                --j;
            }
        } while (!(j < i));
        pivotPlace_ = -1;
        At = {i, j};
        return true;
    }

    // Ranges this small finish by partitions whatever their level: their cost is bounded by their
    // size squared, and ordinary inputs keep the partition's order for equal rows.
    static constexpr int kSmallRange = 32;

    [[nodiscard]] bool sortLevels(int Lo, int Hi, int Level, int Limit, int Stack) {
        depth_ = std::max(depth_, Stack);
        while (Lo < Hi) {
            if (Level >= Limit && Hi - Lo + 1 > kSmallRange) return heapSort(Lo, Hi);
            std::pair<int, int> at;
            if (!partition(Lo, Hi, at)) return false;
            const auto [i, j] = at;
            ++Level;
            // The smaller part by recursion, the larger by the loop: the stack stays log2 n deep.
            const int leftSize = j - Lo + 1, rightSize = Hi - i + 1;
            if (leftSize < rightSize) {
                if (Lo < j && !sortLevels(Lo, j, Level, Limit, Stack + 1)) return false;
                Lo = i;
            } else {
                if (i < Hi && !sortLevels(i, Hi, Level, Limit, Stack + 1)) return false;
                Hi = j;
            }
        }
        return true;
    }

    // Is: whether place a belongs before place b.
    [[nodiscard]] bool before(int a, int b, bool& Is) {
        int r = 0;
        if (!compare(slots_[size_t(a)], a, slots_[size_t(b)], b, r)) return false;
        Is = r == -want_;
        return true;
    }

    [[nodiscard]] bool siftDown(int Lo, int root, int count) {
        for (;;) {
            int child = 2 * root + 1;
            if (child >= count) return true;
            bool is = false;
            if (child + 1 < count) {
                if (!before(Lo + child, Lo + child + 1, is)) return false;
                if (is) ++child;
            }
            if (!before(Lo + root, Lo + child, is)) return false;
            if (!is) return true;
            if (!swapPlaces(Lo + root, Lo + child)) return false;
            root = child;
        }
    }

    [[nodiscard]] bool heapSort(int Lo, int Hi) {
        const int count = Hi - Lo + 1;
        for (int root = count / 2 - 1; root >= 0; --root)
            if (!siftDown(Lo, root, count)) return false;
        for (int end = count - 1; end > 0; --end)
            if (!swapPlaces(Lo, Lo + end) || !siftDown(Lo, 0, end)) return false;
        return true;
    }

    TExStringGrid& g_;
    // The grid, watched across every step that may reach a handler.
    const plat::TWatch alive_;
    RowVector<int> rows_;
    bool swapMode_;
    bool full_ = true, ignoreBlanks_ = false, blankLast_ = false, autoFormat_ = true, ignoreCase_ = false;
    bool virtualCells_ = true, indexed_ = false, unsort_ = false, primaryFast_ = false, quickKeys_ = false;
    int quickSign_ = 1;
    bool keysOnly_ = false;     // every column built so far orders by its keys alone
    Column* first_ = nullptr;   // the first compared column
    Column* second_ = nullptr;  // the column whose keys are in the slots beside it
    Slot pivot_{};
    std::vector<char> ignored_;
    plat::FormatSettings fs_;
    int total_ = 0, col_ = -1, dir_ = 1, want_ = 1, primary_ = -1;
    int pivotPlace_ = -1;
    int rowCount_ = 0;  // the grid's rows and columns when the sort began
    int colCount_ = 0;
    int depth_ = 0;
    int64_t swaps_ = 0;
    std::vector<int32_t> entries_;
    std::vector<int> xref_;
    std::vector<Column> cols_;
    std::vector<Format> formats_;
    RowVector<Slot> slots_;
    bool slotsMoved_ = false;        // some slot has left the place its row had
    RowVector<uint32_t> placeOf_;  // while keys go into moved slots: the place of each row
    RowVector<const QString*> textsAt_;  // a texts' list kept for the next column's build
    bool textsKept_ = false;  // some column keeps the store's own texts, not copies
};

// ---------------------------------------------------------------- frame

namespace {

RowVector<int> rowRange(int First, int Last) {
    RowVector<int> rows;
    if (Last < First) return rows;
    rows.resize(size_t(Last - First + 1));
    for (size_t p = 0; p < rows.size(); ++p) rows[p] = First + int(p);
    return rows;
}

}  // namespace

bool TExStringGrid::sortMovesRowByRow() const {
    // Rows move swap by swap wherever something watches them move: an event that reads the compared
    // rows' cells, a sort of one column's cells, row marks that follow the rows.
    return bool(OnRawCompare) || FSortSettings->SingleColumn() ||
           (FMouseActions->DisjunctRowSelect() && FNavigation->MoveRowOnSort());
}

bool TExStringGrid::applySortOrder(int First, const TGridSorter& S) {
    const auto& placed = S.Slots();
    const size_t n = placed.size();
    if (n == 0 || !S.Moved()) return true;
    // The lists below are written once each, entry by entry, not zeroed first: at a million rows
    // zeroing is a pass over fresh memory of its own.
    RowVector<size_t> order;
    order.reserve(n);
    for (size_t k = 0; k < n; ++k) order.push_back(placed[k].orig);
    // One change: an open edit closes before any list or row moves, and no step below closes it
    // again. Its handlers may free the grid, or reshape it under the order read: nothing moves then.
    const plat::TWatch alive(this);
    const TOneChange change(*this);
    if (!changeBeginsOnShape()) return alive.alive();
    // From here no handler runs until the rows stand sorted with their marks: the lists below tell
    // their changes afterwards, and the scroll notice of a grid at its bottom waits with them, so
    // that a handler that moves or takes rows away meets them sorted.
    plat::TBracket marksHeld = holdMarkNotices();
    plat::TBracket xrefHeld(
        this, [this] { FSortRowXRef->HoldNotice(); }, [this] { FSortRowXRef->ReleaseNotice(); });
    // The entries of a per-row list from First follow their rows; a list shorter than the sorted
    // rows first grows by zeros.
    const auto follow = [&](TIntList& List) {
        std::vector<int32_t> now(size_t(std::max<int64_t>(List.Count(), int64_t(First) + int64_t(n))), 0);
        for (int i = 0; i < List.Count(); ++i) now[size_t(i)] = List.Items(i);
        RowVector<int> old(n, 0);
        for (size_t k = 0; k < n; ++k) old[k] = now[size_t(First) + k];
        // The entries read are scattered: those some rows ahead are asked for first.
        for (size_t k = 0; k < n; ++k) {
            if (k + 16 < n) __builtin_prefetch(&old[order[k + 16]]);
            now[size_t(First) + k] = old[order[k]];
        }
        List.SetValues(std::move(now));  // untouched after: its notice is held
    };
    // The cross-reference, the modified marks and the row a sort stands on follow their rows.
    if (int64_t(First) + int64_t(n) <= FSortRowXRef->Count()) follow(*FSortRowXRef);
    if (FShowModified->Enabled() && FModifiedRows->Count() > First) follow(*FModifiedRows);
    // The disabled marks, the disjunct row flags and the listed cells belong to their records, with
    // or without MoveRowOnSort: removing the selected rows afterwards removes those the user picked.
    if (FEnabledRows->Count() > First) follow(*FEnabledRows);
    // Flags kept by stored row stand at the real rows, the others at the shown rows.
    const bool byStored = FMouseActions->RowSelectPersistent() && NumHiddenRows() > 0;
    const auto flagAt = [&](size_t k) { return size_t(byStored ? RealRowIndex(First + int(k)) : First + int(k)); };
    if (!FRowSelect.empty() && std::find(FRowSelect.begin(), FRowSelect.end(), true) != FRowSelect.end()) {
        std::vector<bool> old(n, false);
        for (size_t k = 0; k < n; ++k) {
            const size_t at = flagAt(k);
            old[k] = at < FRowSelect.size() && FRowSelect[at];
        }
        for (size_t k = 0; k < n; ++k) {
            const size_t at = flagAt(k);
            if (at >= FRowSelect.size()) {
                if (!old[order[k]]) continue;
                FRowSelect.resize(at + 1, false);
            }
            FRowSelect[at] = old[order[k]];
        }
    }
    // The list of flagged rows names them where they now stand.
    if (FSelectedRows->Count() > 0) {
        RowVector<int> placedAt(n, 0);
        for (size_t k = 0; k < n; ++k) placedAt[order[k]] = int(flagAt(k));
        std::vector<int32_t> list;
        list.reserve(size_t(FSelectedRows->Count()));
        for (int i = 0; i < FSelectedRows->Count(); ++i) {
            const int v = FSelectedRows->Items(i);
            // flagAt rises with k: the sorted place whose flag v names, if any.
            size_t lo = 0, hi = n;
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (flagAt(mid) < size_t(v))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            list.push_back(v >= 0 && lo < n && flagAt(lo) == size_t(v) ? placedAt[lo] : v);
        }
        FSelectedRows->SetValues(std::move(list));  // untouched after: its notice is held
    }
    if (FSelectedCells->Count() > 1) {
        RowVector<int> placedAt(n, 0);
        for (size_t k = 0; k < n; ++k) placedAt[order[k]] = First + int(k);
        std::vector<int32_t> cells;
        cells.reserve(size_t(FSelectedCells->Count()));
        for (int i = 0; i < FSelectedCells->Count(); ++i) {
            const int v = FSelectedCells->Items(i);
            cells.push_back(i % 2 == 1 && v >= First && v < First + int(n) ? placedAt[size_t(v - First)] : v);
        }
        FSelectedCells->SetValues(std::move(cells));  // untouched after: its notice is held
    }
    if (FLastSortRow >= First && FLastSortRow < First + int(n))
        for (size_t k = 0; k < n; ++k)
            if (order[k] == size_t(FLastSortRow - First)) {
                FLastSortRow = First + int(k);
                break;
            }
    const int top = TopRow();
    // Passes over the rows after a sort (a grouping's runs, drawing, filters) should read memory in
    // order: the rows' contents move between the records, which stay where the rows were as far
    // as the contents fit them. Should that be refused, the records move and then into fresh
    // memory in row order.
    // A step that reaches a handler (the layout's) stops where one freed the grid.
    plat::TBracket held = holdScrollNotice();
    bool permuted = false;
    if (!permuteRows(First, order, permuted)) return false;
    if (!permuted) {
        // One extra row below keeps the fixed rows while the sorted rows are out.
        if (!insertRowRecords(RowCount(), std::vector<plat::TGridStore::TRowRecord>(1), {DefaultRowHeight()})) return false;
        std::vector<int> heights;
        std::vector<plat::TGridStore::TRowRecord> records;
        if (!takeRowRecords(First, int(n), records, heights)) return false;
        std::vector<plat::TGridStore::TRowRecord> sorted;
        std::vector<int> sortedHeights;
        sorted.reserve(n);
        sortedHeights.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            sorted.push_back(std::move(records[order[k]]));
            sortedHeights.push_back(heights[order[k]]);
        }
        if (!insertRowRecords(First, std::move(sorted), sortedHeights)) return false;
        if (!takeRowRecords(RowCount() - 1, 1, records, heights)) return false;
        CompactRows(First, int(n));
    }
    if (!held.End() || !marksHeld.End() || !xrefHeld.End()) return false;
    if (!plat::runOut(this, [&] { TBaseGrid::SetTopRow(std::clamp(top, FixedRows(), std::max(FixedRows(), RowCount() - 1))); }))
        return false;
    // The controls' rows follow their cells' properties.
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    return true;
}

bool TExStringGrid::runSort(int First, int Last, const std::function<void(TGridSorter&)>& Setup,
                            const std::vector<std::pair<int, int>>& Ranges) {
    const plat::TWatch alive(this);
    const bool swapMode = sortMovesRowByRow();
    TGridSorter s(*this, rowRange(First, Last), swapMode);
    Setup(s);
    // A sort of one column's cells moves the column it compares first (an index sort's too).
    const sortrun::SingleColumnScope single(this, s.Primary());
    FSortDepth = 0;
    // A handler freed the grid, or changed its rows or columns under the sort: the rows stay where
    // the sort left them (each swap whole, or none moved yet where they move at the end).
    if (!s.MakeSlots()) return alive.alive();  // reads the first column's texts
    for (const auto& [lo, hi] : Ranges) {
        if (!s.SortRange(lo - First, hi - First)) return alive.alive();
        FSortDepth = std::max(FSortDepth, s.Depth());
    }
    if (swapMode) return true;
    s.ReleaseKeys();
    return applySortOrder(First, s);
}

std::function<void(TGridSorter&)> TExStringGrid::plainSetup(int Col) {
    const int dir = FSortSettings->Direction() == sdDescending ? -1 : 1;
    return [Col, dir](TGridSorter& s) { s.SetPlain(Col, dir); };
}

namespace {
// The sort index entries naming columns the grid has: a stored sort text may name others.
std::vector<int32_t> sortIndexEntries(TExStringGrid& Grid) {
    std::vector<int32_t> entries;
    const TSortIndexList& list = Grid.SortIndexes();
    for (int i = 0; i < list.Count(); ++i) {
        const int32_t e = list.Items(i);
        if (int64_t(uint32_t(e) & 0x7FFFFFFFu) < Grid.TotalColCount()) entries.push_back(e);
    }
    return entries;
}

// The running sorts' single columns, the innermost last.
std::vector<std::pair<const TExStringGrid*, int>>& singleColumns() {
    static std::vector<std::pair<const TExStringGrid*, int>> runs;
    return runs;
}
}  // namespace

int sortrun::singleColumn(const TExStringGrid* Grid) {
    const auto& runs = singleColumns();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (it->first == Grid) return it->second;
    return -1;
}

sortrun::SingleColumnScope::SingleColumnScope(const TExStringGrid* Grid, int Col) {
    singleColumns().emplace_back(Grid, Col);
}

sortrun::SingleColumnScope::~SingleColumnScope() { singleColumns().pop_back(); }

std::function<void(TGridSorter&)> TExStringGrid::indexedSetup() {
    return [entries = sortIndexEntries(*this)](TGridSorter& s) { s.SetIndexed(entries); };
}

void TExStringGrid::checkSortIndexes() const {
    if (FSortIndexes->Count() == 0) throw EExGridError(QStringLiteral("No indexes specified for indexed sort"));
}

// The frame of the whole-grid sorts: column 0 kept with NormalCellsOnly, the scroll position, an
// update block, the floating footer out of the way; all put back also when a comparison raises.
void TExStringGrid::wholeGridSort(bool Indexed, bool Groups) {
    if (FSortRowXRef->Count() != RowCount()) {
        // The cross-reference tells its change to whoever listens, which may free the grid.
        const plat::TWatch alive(this);
        InitSortXRef();
        if (!alive.alive()) return;
    }
    if (Indexed) {
        checkSortIndexes();
        if (sortIndexEntries(*this).empty()) return;  // only columns the grid does not have: the rows stay
    } else if (!Groups) {
        FSortIndexes->Clear();
    }
    std::vector<QString> column0;
    if (FSortSettings->NormalCellsOnly() && FixedCols() > 0) {
        column0.resize(size_t(RowCount()));
        for (int r = 0; r < RowCount(); ++r) column0[size_t(r)] = GridCells(0, r);
    }
    const int top = TopRow();
    BeginUpdate();
    const bool footerVisible = FFloatingFooter->Visible();
    const int footers = FFixedFooters;
    bool done = false;
    // A compare handler may free the grid: the sort then ends with it, and nothing is put back.
    const QPointer<TExStringGrid> self(this);
    // The current row below is found by its place after the sort: the scroll notice waits until
    // it is set (and, should the sort end early, until the rows are put back).
    plat::TBracket held = holdScrollNotice();
    Finally restore{[&] {
        if (!self) return;
        // Rows may have moved before a comparison raised: column 0 goes back as it stood.
        for (size_t r = 0; r < column0.size() && int(r) < RowCount(); ++r) SetGridCells(0, int(r), column0[r]);
        // The scroll back reaches the scroll handler, which may free the grid.
        if ((FNavigation->KeepScrollOnSort() || !done) && !goTopRow(top)) return;
        if (footerVisible && !FFloatingFooter->Visible()) FFloatingFooter->SetVisible(true);
        SetFixedFooters(footers);
        EndUpdate();
        if (!Groups && !Indexed && FSearchFooter->Visible() && FSearchPanel) FSearchPanel->update();
        if (footerVisible && FFooterPanel) FFooterPanel->Invalidate();
    }};
    if (footerVisible) FFloatingFooter->SetVisible(false);
    const int oldRow = Row();
    FLastSortRow = oldRow;
    const int first = FixedRows(), last = RowCount() - footers - 1;
    std::vector<std::pair<int, int>> ranges;
    if (!Groups && FGroupColumn != -1 && !FIsGrouping) {
        // A grouped grid's records are sorted inside their groups: the header and summary rows
        // stay where they are, and no record moves under another group's header (the ungrouping
        // would give it that group's value).
        for (int r = first; r <= last;) {
            while (r <= last && (IsNode(r) || IsSummary(r))) ++r;
            const int from = r;
            while (r <= last && !IsNode(r) && !IsSummary(r)) ++r;
            if (r - 1 > from) ranges.push_back({from, r - 1});
        }
    } else if (!Groups) {
        if (last > first) ranges.push_back({first, last});
    } else {
        // The child rows of the expanded nodes at the deepest level, where there are two or more.
        int deepest = -1;
        for (int r = first; r <= last; ++r)
            if (IsNode(r)) deepest = std::max(deepest, GetNodeLevel(r));
        for (int r = first; r <= last && deepest >= 0; ++r) {
            if (!IsNode(r) || GetNodeState(r) || GetNodeLevel(r) != deepest) continue;
            const int s = GetNodeSpan(r);
            if (s - 1 > 1) ranges.push_back({r + 1, std::min(last, r + s - 1)});
        }
    }
    if (!ranges.empty()) {
        if (!runSort(first, last, Indexed ? indexedSetup() : plainSetup(FSortSettings->Column()), ranges)) return;
    }
    // The current row: with MoveRowOnSort on the record it stood on, else at the same place.
    const bool moveRow = FNavigation->MoveRowOnSort();
    const bool keepRowSelect = !Indexed && !Groups && FMouseActions->DisjunctRowSelect();
    // Setting the current row again scrolls the grid to it, and its handlers may free the grid.
    if (!keepRowSelect) {
        if (moveRow) {
            if (!goRow(std::clamp(FLastSortRow, 0, RowCount() - 1))) return;
            FOldRowSel = -1;
        } else if (!setRow(std::clamp(oldRow, 0, RowCount() - 1))) {
            return;
        }
    }
    if (!held.End()) return;
    if (!Indexed && !Groups && !moveRow && OnRowChanged) {
        FOldRowSel = Row();
        if (!plat::callOut(this, OnRowChanged, this, oldRow, Row())) return;
    }
    done = true;
}

void TExStringGrid::QSort() {
    if (FSortSettings->Column() < 0) return;
    wholeGridSort(false, false);
}

void TExStringGrid::QSortIndexed() {
    wholeGridSort(true, false);
}

void TExStringGrid::QSortGroup() {
    if (FSortSettings->Column() < 0) return;
    wholeGridSort(false, true);
}

void TExStringGrid::QSortGroupIndexed() {
    checkSortIndexes();
    wholeGridSort(true, true);
}

void TExStringGrid::QuickSort(int Col, int Left, int Right) {
    Left = std::max(Left, 0);
    Right = std::min(Right, RowCount() - 1);
    if (Right <= Left || Col < 0 || Col >= TotalColCount()) return;
    (void)runSort(Left, Right, plainSetup(Col), {{Left, Right}});  // the last step
}

void TExStringGrid::QuickSortIndexed(int Left, int Right) {
    checkSortIndexes();
    Left = std::max(Left, 0);
    Right = std::min(Right, RowCount() - 1);
    if (Right <= Left || sortIndexEntries(*this).empty()) return;
    (void)runSort(Left, Right, indexedSetup(), {{Left, Right}});  // the last step
}

void TExStringGrid::QUnSort() {
    // A cross-reference of another row count no longer describes these rows.
    const int n = FSortRowXRef->Count();
    if (n == 0) return;  // never sorted
    // Rows hidden, inserted or removed since: the order cannot be put back, and the caller is told
    // so rather than left to believe the rows are in it.
    if (n != RowCount())
        throw EExGridError(QStringLiteral("Cannot restore the unsorted order: the rows changed since the sort"));
    std::vector<int> values(static_cast<size_t>(n));
    int lo = n, hi = -1;
    for (int k = 0; k < n; ++k) {
        values[size_t(k)] = FSortRowXRef->Items(k);
        if (values[size_t(k)] != k) {
            lo = std::min(lo, k);
            hi = k;
        }
    }
    if (hi < 0) return;
    std::vector<QString> column0;
    if (FSortSettings->NormalCellsOnly() && FixedCols() > 0) {
        column0.resize(size_t(RowCount()));
        for (int r = 0; r < RowCount(); ++r) column0[size_t(r)] = GridCells(0, r);
    }
    BeginUpdate();
    const QPointer<TExStringGrid> self(this);
    Finally restore{[&] {
        if (!self) return;
        for (size_t r = 0; r < column0.size() && int(r) < RowCount(); ++r) SetGridCells(0, int(r), column0[r]);
        EndUpdate();
    }};
    // Only the rows out of place take part; fixed rows among them move swap by swap.
    const bool swapMode = lo < FixedRows() || sortMovesRowByRow();
    TGridSorter s(*this, rowRange(lo, hi), swapMode);
    s.SetXRefKeys(std::vector<int>(values.begin() + lo, values.begin() + hi + 1));
    if (!s.MakeSlots() || !s.SortRange(0, hi - lo)) return;
    FSortDepth = s.Depth();
    if (swapMode) return;
    s.ReleaseKeys();
    (void)applySortOrder(lo, s);  // the last step
}

void TExStringGrid::Sort(int Column, TSortDirection Direction) {
    FSortSettings->SetColumn(Column);
    FSortSettings->SetDirection(Direction);
    QSort();
}

void TExStringGrid::SortByColumn(int Col) {
    if (RowCount() <= 1) return;
    FSortSettings->SetColumn(Col);
    QSort();
}

bool TExStringGrid::SortLine(int Col, int ARow1, int ARow2) {
    if (ARow1 < 0 || ARow2 < 0 || ARow1 >= RowCount() || ARow2 >= RowCount()) return false;
    const int dir = FSortSettings->Direction() == sdDescending ? -1 : 1;
    for (int c = Col; c >= 0 && c < TotalColCount(); ++c) {
        TGridSorter s(*this, {ARow1, ARow2}, true);
        s.SetPlain(c, dir);
        int r = 0;
        if (!s.MakeSlots() || !s.CompareCell(c, 0, 1, dir, r)) return false;
        if (r == dir) {
            SortSwapRows(ARow1, ARow2);
            return true;
        }
        if (r != 0) return false;
    }
    return false;
}

void TExStringGrid::InitSortXRef() {
    std::vector<int32_t> places(size_t(std::max(RowCount(), 0)));
    std::iota(places.begin(), places.end(), 0);
    FSortRowXRef->Clear();
    // One change for the whole list: its notice reaches whoever listens, which may free the grid.
    FSortRowXRef->SetValues(std::move(places));
}

int TExStringGrid::SortedRowIndex(int ARow) {
    int r = ARow;
    if (ARow >= 0 && ARow < FSortRowXRef->Count()) r = FSortRowXRef->Items(ARow);
    return RealRowIndex(r);
}

int TExStringGrid::UnSortedRowIndex(int ARow) {
    const int n = FSortRowXRef->Count();
    if (n == 0) return ARow;
    for (int k = 0; k < n; ++k)
        if (FSortRowXRef->Items(k) == ARow) return k;
    return n;
}

QString TExStringGrid::UnSortedCells(int ACol, int ARow) {
    const int r = ARow <= FSortRowXRef->Count() ? UnSortedRowIndex(ARow) : ARow;
    if (r < 0 || r >= RowCount() || ACol < 0 || ACol >= TotalColCount()) return QString();
    return GetCellEx(ACol, r);
}

void TExStringGrid::SetUnSortedCells(int ACol, int ARow, const QString& Value) {
    const int r = ARow <= FSortRowXRef->Count() ? UnSortedRowIndex(ARow) : ARow;
    if (r < 0 || r >= RowCount() || ACol < 0 || ACol >= TotalColCount()) return;
    SetCellEx(ACol, r, Value);
}
