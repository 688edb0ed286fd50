// The clipboard format numbers at the limits of their type.
#include <gtest/gtest.h>

#include <QSet>
#include <cstdlib>

#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"

namespace {

// In a child process (the registry is the process's): registers names until the numbers a name can
// have are all taken, and exits 0 when every name got a number of its own from $C000 on or was
// refused (0); a name numbered like a standard format or like another name exits 1.
void RegisterManyNames() {
    const uint16_t text = lazytree::CF_TEXT, unicode = lazytree::CF_UNICODETEXT;
    QSet<uint16_t> seen;
    for (int i = 0; i < 0x4000 + 20; ++i) {
        const uint16_t id = RegisterClipboardFormat(QStringLiteral("Program format %1").arg(i));
        if (id == 0) continue;  // refused, as the system refuses a name when its numbers are used up
        if (id == text || id == unicode || id < 0xC000 || seen.contains(id)) std::_Exit(1);
        seen.insert(id);
    }
    std::_Exit(0);
}

}  // namespace

// Registered names are numbered from $C000 in 16 bits. A program that registers a name for each
// record type it exchanges (a name per device type, per project) passes the 16,384 numbers there
// are: the next name is numbered 0, the one after it 1, the number of the plain-text format, so the
// tree renders its plain text for a format of the program's own, or the program's data is taken for
// text. Past the last number a registration must fail, not wrap round.
TEST(LazyTreeClipboardFormats, NamesBeyondTheLastNumberDoNotTakeTheNumbersOfTheStandardFormats) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RegisterManyNames(), testing::ExitedWithCode(0), "");
}

namespace {

// In a child process (the registry is the process's): a format the program registered by name is
// registered again for trees by its number. Exits 0 when the registry then lists it under its name
// and number, 1 when nothing was registered, 2 when it was listed otherwise.
void RegisterAFormatOfTheProgramByItsNumber() {
    lazytree::RegisterLibraryFormats();
    const uint16_t id = RegisterClipboardFormat(QStringLiteral("Device list"));
    const size_t before = TClipboardFormatList::Entries().size();
    RegisterStandardTreeFormat(id, &TBaseLazyTree::staticMetaObject, 60, QStringLiteral("application/x-device-list"));
    if (TClipboardFormatList::Entries().size() != before + 1) std::_Exit(1);
    const TClipboardFormatListEntry* e = TClipboardFormatList::FindFormat(QStringLiteral("Device list"));
    std::_Exit(e && e->FormatEtc.cfFormat == id && e->Priority == 60 ? 0 : 2);
}

}  // namespace

// A format number from $C000 on is a registered name: registered for trees by its number, it is
// listed under the name the number was registered with (the system's name for it). Numbers of 18 and
// above are not the standard table's, yet the registration looks only there and registers nothing.
TEST(LazyTreeClipboardFormats, AFormatRegisteredByItsNumberIsListedUnderItsRegisteredName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RegisterAFormatOfTheProgramByItsNumber(), testing::ExitedWithCode(0), "");
}
