// The grid drop-down's incremental search fed arbitrary typed characters against arbitrary items or
// free grid rows (short items, empty texts, negative and large lookup columns), with the lookup,
// narrowing and no search, in both edit styles. Never an exception; ItemIndex is always -1 or an
// entry that exists, and the selection stays inside the text.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "fuzz/QtFuzzApp.h"
#include "grid/ExCustomGridDropDown.h"
#include "platform/Keys.h"

namespace {

// The ten printable characters come first because texts() indexes this table modulo 10; the
// control codes 8, 9, 13 and 27 at the end are reached only by typing. Keep that split when adding
// entries.
const char16_t kChars[] = {u'a', u'A', u'n', u'N', u'b', u'e', u'z', u' ', u'1', 0xDF, 8, 9, 13, 27};
const uint16_t kKeys[] = {plat::VK_UP,   plat::VK_DOWN,   plat::VK_PRIOR,  plat::VK_NEXT,   plat::VK_HOME, plat::VK_END,
                          plat::VK_BACK, plat::VK_DELETE, plat::VK_RETURN, plat::VK_ESCAPE, plat::VK_LEFT, 'A'};

// Takes its bytes from data and advances p past them. The first read is unchecked, so callers must
// ensure p < size. Yields zero to three texts of at most five characters, fewer or shorter when
// the input runs out.
QStringList texts(const uint8_t* data, size_t size, size_t& p) {
    QStringList r;
    const int n = data[p++] % 4;
    for (int c = 0; c < n && p < size; ++c) {
        QString t;
        const int len = p < size ? data[p++] % 6 : 0;
        for (int k = 0; k < len && p < size; ++k) t += QChar(kChars[data[p++] % 10]);  // printable only
        r << t;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::unique_ptr<TCustomExGridDropDown> d(dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>());
    size_t p = 0;
    const uint8_t mode = data[p++];
    const int rows = data[p++] % 6;
    // Ranges from -2 to 3, while rows have at most columns 0 to 2, so both ends fall outside.
    d->SetLookupColumn(int(data[p++] % 6) - 2);
    // The remainder shares bits with the flags below, but bits 64 and 128 are no flags and shift
    // it by 1 and 2, so every method can meet every flag mix.
    d->SetLookupMethod(TLookupMethod(mode % 3));
    d->SetStyle(mode & 4 ? dsDropDownList : dsDropDown);
    d->CaseSensitive = mode & 8;
    d->MatchCase = mode & 16;
    const bool items = !(mode & 32);
    d->SetUseItems(items);
    TExColGrid& g = *d->GetDropDownGrid();
    if (items) {
        for (int i = 0; i < rows && p < size; ++i) d->Items().Add().SetText(texts(data, size, p));
        d->Loaded();
    } else {
        g.SetColCount(3);
        g.SetRowCount(rows + 1);
        // Row 0 gets no text here; rows left when the input ends keep no new text either.
        for (int r = 1; r <= rows && p < size; ++r) {
            const QStringList t = texts(data, size, p);
            for (int c = 0; c < t.size(); ++c) g.SetCells(c, r, t[c]);
        }
    }
    while (p + 1 < size) {
        const uint8_t op = data[p++] % 5, arg = data[p++];
        switch (op) {
            case 0: {
                QChar c(kChars[arg % std::size(kChars)]);
                d->KeyPress(c);
                break;
            }
            case 1: {
                uint16_t k = kKeys[arg % std::size(kKeys)];
                // A separate copy, so KeyUp gets the key picked even if KeyDown changes k.
                uint16_t up = k;
                d->KeyDown(k, {});
                d->KeyUp(up, {});
                break;
            }
            case 2:
                d->LookupChar(QChar(kChars[arg % std::size(kChars)]));
                break;
            case 3:
                // From -2 to 7 against at most five entries: -2 and 5 to 7 are never valid.
                d->SetItemIndex(int(arg % 10) - 2);
                break;
            case 4:
                g.RemoveAllFilters();
                break;
        }
        const int index = d->ItemIndex();
        // Checked after each operation, so a failure points at the step that caused it.
        if (index < -1 || index >= d->RowCount()) std::abort();
        const dropdowns::TDropDownText& t = d->TextRules();
        // An end equal to the text's size is allowed: in three characters, start 1 with length 2
        // passes, length 3 aborts.
        if (t.SelStart() < 0 || t.SelStart() + t.SelLength() > t.Display().size()) std::abort();
    }
    return 0;
}
