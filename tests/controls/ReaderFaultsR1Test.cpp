// Faults found in the grid's bookkeeping lists and the edit with a button, each held by a test that
// fails on the present code (disabled so the program stays green) with what goes wrong above it.
#include <gtest/gtest.h>

#include <QPointer>
#include <climits>
#include <functional>

#include "controls/ExGridLists.h"
#include "controls/SGEdit.h"

using namespace ctl;

// A change handler may free the list it belongs to (it is the program's code); reading a text of
// several items goes on adding into the freed list: heap-use-after-free in TIntList::Add.
TEST(IntListHandlerFrees, DISABLED_ReadingTextStopsOnceAChangeHandlerFreedTheList) {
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

// The unit space is a plain integer property; at its largest the formatting rectangle beside the
// unit is computed as width − (button + space + 5): signed overflow (the sanitized build aborts).
TEST(SgUnitEditBtnLimits, DISABLED_AUnitSpaceAtTheLargestIntegerKeepsARectangleInsideTheEdit) {
    TSgUnitEditBtn edit;
    edit.resize(120, 24);
    for (const int space : {INT_MAX, INT_MAX - 10, INT_MIN}) {
        SCOPED_TRACE(space);
        edit.SetUnitSpace(space);
        const plat::TRect unit = edit.UnitRect();
        EXPECT_LE(unit.Left, unit.Right);
    }
}
