// The J1939 data page is one bit of the identifier: the lists refuse, as their message says, a data
// page other than 0 or 1.
#include "fieldbus/J1939Schemas.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

namespace {

using accesslist::Row;

// Feeds hand-built rows to accesslist::validate and compares the text from problemMessage, for
// both J1939 schemas. fromCells puts an empty cell in front so that indices match the grid
// columns, with the row number at 0.
Row fromCells(std::initializer_list<const char*> cells) {
    Row r{QString()};
    for (const char* c : cells) r << QString::fromUtf8(c);
    return r;
}

class J1939DataPage : public ::testing::Test {
protected:
    // Messages are compared word for word, so the texts must be loaded first.
    void SetUp() override { Load_Default_Language(); }
};

TEST_F(J1939DataPage, ADataPageOtherThan0Or1IsRefused) {
    // The page is the only bad cell, at column 1 for receive and 2 for transmit. The blank and
    // "abc" show that unreadable text is refused, not taken as 0.
    for (const char* page : {"2", "7", "abc", " ", "-1"}) {
        SCOPED_TRACE(page);
        Row rx = fromCells({page, "0xFEF1", "0", "N", "0", "8", "N", "N", "1000", "m"});
        const accesslist::Problem prx = accesslist::validate(j1939::receiveSchema(), {{rx}}, j1939::receiveRules(1440));
        EXPECT_EQ(accesslist::problemMessage(j1939::receiveSchema(), prx, 2635, {}).toStdString(),
                  "Error in row 1!! Data Page must be 0 or 1");
        Row tx = fromCells({"6", page, "0xFEF1", "0", "8", "N", "N", "N", "", "m"});
        const accesslist::Problem ptx =
            accesslist::validate(j1939::transmitSchema(), {{tx}}, j1939::transmitRules(1440));
        EXPECT_EQ(accesslist::problemMessage(j1939::transmitSchema(), ptx, 2735, {}).toStdString(),
                  "Error in row 1!! Data Page must be 0 or 1");
    }
}

}  // namespace
