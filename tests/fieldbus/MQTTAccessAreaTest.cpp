// A rule of the MQTT access list names the bytes of its value in the exchange area (1440 bytes):
// Position and Dimension together, so a value that starts inside the area but runs past its end is
// refused like one that starts outside it.
#include "fieldbus/MQTTAccessSchema.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

namespace {

using accesslist::Row;
using accesslist::Rows;

Row rule(const char* type, const char* dimension, const char* position) {
    Row r{QString()};
    for (const char* c : {"Y", "t", type, dimension, position, "$VALUE$", "m"}) r << QString::fromUtf8(c);
    return r;
}

class MQTTAccessArea : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Language(); }
};

TEST_F(MQTTAccessArea, AValueRunningPastTheEndOfTheAreaIsRefused) {
    const struct {
        const char* name;
        Row row;
    } cases[] = {
        {"Int 8 at byte 1439", rule("Int", "8", "1439")},
        {"Float 4 at byte 1437", rule("Float", "4", "1437")},
        {"String 200 at byte 1300", rule("String", "200", "1300")},
    };
    const auto& schema = mqttaccess::schema();
    for (const auto& c : cases) {
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(std::string(c.name) + (page == 0 ? " (publish)" : " (subscribe)"));
            std::vector<Rows> pages(2);
            pages[size_t(page)].push_back(c.row);
            const accesslist::Problem p = accesslist::validate(schema, pages, mqttaccess::rules());
            EXPECT_NE(p.kind, accesslist::Problem::None) << "accepted";
        }
    }
    // The last bytes of the area are still usable.
    std::vector<Rows> fits = {{rule("Int", "8", "1432")}, {rule("String", "1", "1439")}};
    EXPECT_EQ(accesslist::validate(schema, fits, mqttaccess::rules()).kind, accesslist::Problem::None);
}

}  // namespace
