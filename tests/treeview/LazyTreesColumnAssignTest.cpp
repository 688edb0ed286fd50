// A column that takes another column's settings holds them all afterwards, whatever its own limits
// were before: a narrow column copied onto a wide one stays narrow, a wide one onto a narrow one stays
// wide. The settings arrive one column at a time (a column's Assign) or with the whole set (the
// columns' or the header's Assign).
#include <gtest/gtest.h>

#include "treeview/LazyTrees.h"

namespace {

struct Limits {
    int min, max, width;
};

enum class Road { Column, Columns, Header };

struct AssignCase {
    const char* name;
    Road road;
    Limits target, source;
};

void Set(TLazyTreeColumn& c, Limits l) {
    // Limits first, in the order that lets each pass the other's old value.
    if (l.min > c.MaxWidth()) {
        c.SetMaxWidth(l.max);
        c.SetMinWidth(l.min);
    } else {
        c.SetMinWidth(l.min);
        c.SetMaxWidth(l.max);
    }
    c.SetWidth(l.width);
}

}  // namespace

TEST(LazyTreesColumnAssign, TheTakenLimitsAndWidthHoldWhateverTheOldOnesWere) {
    const Limits wide{100, 500, 300}, narrow{10, 50, 40};
    const AssignCase cases[] = {
        {"a column's assign, narrow onto wide", Road::Column, wide, narrow},
        {"a column's assign, wide onto narrow", Road::Column, narrow, wide},
        {"the columns' assign, narrow onto wide", Road::Columns, wide, narrow},
        {"the columns' assign, wide onto narrow", Road::Columns, narrow, wide},
        {"the header's assign, narrow onto wide", Road::Header, wide, narrow},
        {"the header's assign, wide onto narrow", Road::Header, narrow, wide},
    };
    for (const AssignCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree target, source;
        Set(*target.Header().Columns().Add(), c.target);
        TLazyTreeColumn* from = c.road == Road::Column ? target.Header().Columns().Add() : source.Header().Columns().Add();
        Set(*from, c.source);
        ASSERT_EQ(from->Width(), c.source.width);
        TLazyTreeColumn& first = target.Header().Columns()[0];
        ASSERT_EQ(first.Width(), c.target.width);
        switch (c.road) {
            case Road::Column:
                from->SetPosition(0);  // a position of its own: the limits are what is compared
                first.Assign(*from);
                break;
            case Road::Columns: target.Header().Columns().Assign(source.Header().Columns()); break;
            case Road::Header: target.Header().Assign(source.Header()); break;
        }
        TLazyTreeColumn& after = target.Header().Columns()[0];
        EXPECT_EQ(after.MinWidth(), c.source.min);
        EXPECT_EQ(after.MaxWidth(), c.source.max);
        EXPECT_EQ(after.Width(), c.source.width);
    }
}
