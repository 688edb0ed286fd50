/*
 * Supplies the file layout and the row checks for the publish and subscribe pages of the MQTT
 * access list. Both pages use the same attributes and the same rule builder, and differ in section
 * name, label and text numbers. The order of the checks matters, because the last one relies on
 * the earlier ones having passed.
 */
#include "fieldbus/MQTTAccessSchema.h"

#include "shell/UComon.h"

#include <limits>

namespace mqttaccess {
namespace {

using namespace accesslist;

// Trimmed and upper-cased, so " int " in a cell is treated as INT.
QString dataType(const RowView& r) { return TrimCtl(r.text(kDataType)).toUpper(); }

// The lambda keeps the pointer, not a copy of the text, so type must outlive the rules; the
// callers pass literals.
std::function<bool(const RowView&)> typeIs(const char16_t* type) {
    return [type](const RowView& r) { return dataType(r) == type; };
}

// The texts of a page, from "Data Type must be selected" on.
SectionRules pageRules(int firstText, const char* label) {
    SectionRules rules;
    // "y" is checked like "Y", but " Y" with a blank is skipped.
    rules.skip = [](const RowView& r) { return r.text(kEnable).toUpper() != u"Y"; };
    rules.checks = {
        [firstText](const RowView& r) -> std::optional<Failure> {
            // Comes first because an empty type would otherwise fall under the "neither INT nor
            // FLOAT" rule below.
            if (dataType(r).isEmpty()) return Failure{firstText, {}};
            return std::nullopt;
        },
        when(typeIs(u"INT"), oneOf(kDimension, {1, 2, 4, 8}, firstText + 1)),
        when(typeIs(u"FLOAT"), oneOf(kDimension, {4, 8}, firstText + 2)),
        when([](const RowView& r) { return dataType(r) != u"INT" && dataType(r) != u"FLOAT"; },
             inRange(kDimension, 1, std::numeric_limits<int>::max(), firstText + 3)),
        inRange(kPosition, 0, kAreaBytes - 1, firstText + 4),
        // The gateway reads or writes every byte of the value from its Position on: the last one
        // has to lie inside the area too. The checks above hold, so both numbers are in range.
        [label](const RowView& r) -> std::optional<Failure> {
            // Added in 64 bits, as a Dimension may be as large as an int holds. Position 1436 with
            // Dimension 4 gives 1440 and passes; with Dimension 8 the value would run to byte 1443
            // and is refused.
            const int64_t position = r.number(kPosition), dimension = r.number(kDimension);
            if (position + dimension <= kAreaBytes) return std::nullopt;
            return Failure{0, {}, -1, false,
                           QStringLiteral("!! [%1] Position %2 with Dimension %3 runs to byte %4: the last byte "
                                          "of the area is %5")
                               .arg(QLatin1String(label))
                               .arg(position)
                               .arg(dimension)
                               .arg(position + dimension - 1)
                               .arg(kAreaBytes - 1)};
        },
    };
    return rules;
}

std::vector<Attribute> attributes() {
    return {{"Enable", Missing::Default, "N"},      {"Index_Topic", Missing::KeepReset},
            {"DataType", Missing::KeepReset},       {"Dimension", Missing::KeepReset},
            {"Position", Missing::KeepReset},       {"Template", Missing::KeepReset},
            {"Mnemonic", Missing::KeepReset}};
}

}  // namespace

const Schema& schema() {
    static const Schema schema{
        "MQTT_Set_Access.xml", "MQTT_Set_Access", "1.111", "row", NumberRule::House,
        {{"MQTT_Publish", attributes(), kRows, kTopic, KeyTrim::Trimmed, kEnable, {kEnable}, "MQTT Publish"},
         {"MQTT_Subscribe", attributes(), kRows, kTopic, KeyTrim::Trimmed, kEnable, {kEnable}, "MQTT Subscribe"}}};
    return schema;
}

// Each page uses five consecutive texts, 1447 to 1451 and 1452 to 1456.
std::vector<SectionRules> rules() { return {pageRules(1447, "MQTT Publish"), pageRules(1452, "MQTT Subscribe")}; }

}  // namespace mqttaccess
