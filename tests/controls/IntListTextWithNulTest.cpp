// An integer list read from a comma text that holds a NUL character (text pasted or read from a
// file that was not cleaned): the NUL ends the text, so the read ends with the items before it, and
// nothing after the NUL reaches the list.
#include "controls/ExGridLists.h"
#include "controls/ExUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IntListText, ATextWithANulCharacterEndsAtTheNul) {
    const QChar nul(u'\0');
    const struct {
        const char* name;
        QString text;
        std::vector<int32_t> items;
        bool refused;  // the text before the NUL ends on an empty item
    } cases[] = {
        {"NUL between two items", QStringLiteral("1,") + nul + QStringLiteral("2"), {1}, true},
        {"NUL right after an item", QStringLiteral("1") + nul + QStringLiteral(",2"), {1}, false},
        {"NUL after a blank", QStringLiteral("1 ") + nul + QStringLiteral("7"), {1}, false},
        {"NUL after a quoted item", QStringLiteral("\"1\"") + nul + QStringLiteral(" 3"), {1}, false},
        {"NUL inside a quoted item", QStringLiteral("4 \"5") + nul + QStringLiteral("6\""), {4, 5}, false},
        {"NUL first", nul + QStringLiteral("8,9"), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIntList list(0, 0);
        list.Add(42);  // a read replaces what the list held
        bool refused = false;
        try {
            list.SetStrValue(c.text);
        } catch (const EConvertError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        std::vector<int32_t> items;
        for (int i = 0; i < list.Count(); ++i) items.push_back(list.Items(i));
        EXPECT_EQ(items, c.items);
    }
}

}  // namespace
