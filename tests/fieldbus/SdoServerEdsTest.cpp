// What the SDO server list saves, the EDS step must be able to write: the list refuses on OK what
// the EDS writer would refuse later, far from the row that holds it.
#include "fieldbus/CANopenSchemas.h"
#include "fieldbus/UEds.h"
#include "platform/XmlDoc.h"
#include "shell/ULanguage.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using accesslist::Row;
using accesslist::Rows;

Row entry(const char* index, const char* sub, const char* nbyte = "1") {
    Row r{QString()};
    for (const char* c : {index, sub, nbyte, "0", "1", "2", "3", "m"}) r << QString::fromUtf8(c);
    return r;
}

class SdoServerEds : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Language(); }
};

// Sub-index 0 of an object with more sub-indexes is its entry count: the EDS writer refuses a
// variable there. The list accepts such rows, on one page or across both, and the EDS step then
// fails on a file the list saved without a word.
TEST_F(SdoServerEds, EveryListTheWindowSavesGivesAnEdsFile) {
    const struct {
        const char* name;
        Rows read, write;
    } cases[] = {
        {"sub-index 0 and 1 on the read page", {entry("0x2000", "0"), entry("0x2000", "1")}, {}},
        {"sub-index 0 read, 1 written", {entry("0x2000", "0")}, {entry("0x2000", "1")}},
        {"sub-index 3 read, 0 written", {entry("0x3000", "3", "4")}, {entry("0x3000", "0", "2")}},
    };
    const auto& schema = canopen::sdoServerSchema();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rows> pages = {c.read, c.write};
        const accesslist::Problem p = accesslist::validate(schema, pages, canopen::sdoServerRules(1440, 1440));
        if (p.kind != accesslist::Problem::None) continue;  // refused on OK: sound
        plat::XmlDocument doc;
        accesslist::writeList(schema, pages, doc);
        const eds::Built built = eds::build(std::nullopt, doc.toBytes(), QDateTime(QDate(2026, 1, 2), QTime(9, 30)));
        EXPECT_TRUE(built.error.isEmpty()) << "the list saved rows the EDS step refuses: " << built.error.toStdString();
    }
}

}  // namespace
