#include <gtest/gtest.h>

#include <QPointer>
#include <functional>

#include "controls/ExGridLists.h"

// A change handler may free the list it belongs to (it is the program's code): reading a text of
// several items stops at the first change, adding nothing into the freed list.
TEST(IntListHandlerFrees, ReadingTextStopsOnceAChangeHandlerFreedTheList) {
    struct Case {
        const char* name;
        std::function<TIntList*()> make;
        std::function<void(TIntList&)> read;
    };
    const Case cases[] = {
        {"StrValue", [] { return new TIntList(1, 1); }, [](TIntList& l) { l.SetStrValue(QStringLiteral("1,2,3")); }},
        {"SortLoad", [] { return new TSortIndexList; },
         [](TIntList& l) { static_cast<TSortIndexList&>(l).LoadFromString(QStringLiteral("u1;d2;u3")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIntList* list = c.make();
        QPointer<TIntList> watch(list);
        int events = 0;
        list->OnChange = [&](QObject*, int32_t, int32_t) {
            ++events;
            delete list;
        };
        c.read(*list);
        EXPECT_TRUE(watch.isNull());
        EXPECT_EQ(events, 1);
    }
}
