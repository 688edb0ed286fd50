/*
 * Describes the two SNMP object lists as a file schema and builds the checks their rows must pass.
 * One builder, listRules, serves both lists: a Layout gives it the column numbers and message
 * texts, since the same field stands in different columns. rules() then adds list checks that
 * gather the enabled rows of both lists into one shared MibEntries, and a closing check that
 * compares the gathered names. The read list must be gone through before the write list, because
 * its pass empties the shared entries.
 */
#include "building/SNMPSchema.h"

#include "building/SNMPMib.h"
#include "shell/UComon.h"

#include <QSet>
#include <memory>

namespace snmp {
namespace {

using namespace accesslist;

constexpr int64_t kMaxTime = 1000000000;
constexpr int64_t kMaxIntBits = 64;
constexpr int64_t kMaxStringBytes = 16;

bool blank(const RowView& r, int column) { return TrimCtl(r.text(column)).isEmpty(); }

Check failsWith(int text, std::function<bool(const RowView&)> bad) {
    return [text, bad = std::move(bad)](const RowView& r) -> std::optional<Failure> {
        if (bad(r)) return Failure{text, {}};
        return std::nullopt;
    };
}

// Typing stops at the limit; a longer text read from a file is refused by name.
Check notLongerThanName(int column, const char* list, const char* what) {
    // Only the pointers `list` and `what` are copied into the check, so the texts must outlive it;
    // string literals do. A text of 15 characters passes, one of 16 fails.
    return [=](const RowView& r) -> std::optional<Failure> {
        if (r.text(column).size() <= kNameLength) return std::nullopt;
        return Failure{0, {}, -1, false,
                       QStringLiteral("!! [%1] %2 must be at most %3 characters")
                           .arg(QLatin1String(list), QLatin1String(what))
                           .arg(kNameLength)};
    };
}

// Where the columns of one list stand and which texts it reports with.
struct Layout {
    // Every member is an int and the two tables below fill them by position, so a swapped pair
    // would still compile: keep the order here and in both tables alike.
    int community, type, position, bit, numBits, description, conversion;
    int tCommunity, tType, tPosition, tBit, tStringBit, tIntBits, tStringBytes, tDescription, tConversion;
};

constexpr Layout kRead{rCommunity, rType, rPosition, rBit, rNumBits, rDescription, rConversion,
                       3976, 3961, 3963, 3964, 3965, 3966, 3967, 3977, 3985};
constexpr Layout kWrite{wCommunity, wType, wPosition, wBit, wNumBits, wDescription, wConversion,
                        3978, 3969, 3970, 3971, 3972, 3973, 3974, 3979, 3986};

SectionRules listRules(const Layout& l, bool read, QStringList* collected) {
    // A type other than INT, in upper or lower case, is handled as a string by the checks below.
    const auto isInt = [type = l.type](const RowView& r) { return r.text(type).toUpper() == u"INT"; };
    const char* label = read ? "SNMP Read" : "SNMP Write";
    SectionRules rules;
    // rEnable also serves the write list, since both column enums start with Enable at 1.
    rules.skip = [](const RowView& r) { return r.text(rEnable).toUpper() != u"Y"; };
    rules.checks.push_back(
        failsWith(l.tCommunity, [c = l.community](const RowView& r) { return Check_Error_CommName_Desc(r.text(c), 0); }));
    rules.checks.push_back(notLongerThanName(l.community, label, "Community Name"));
    rules.checks.push_back(failsWith(l.tType, [c = l.type](const RowView& r) { return blank(r, c); }));
    // Only the read list has timer columns. Time is checked just where On_Timer is Y, so other
    // rows may leave it empty.
    if (read)
        rules.checks.push_back(when([](const RowView& r) { return r.text(rOnTimer).toUpper() == u"Y"; },
                                    inRange(rTime, 1, kMaxTime, 3962)));
    rules.checks.push_back(failsWith(l.tPosition, [c = l.position](const RowView& r) { return blank(r, c); }));
    rules.checks.push_back(failsWith(l.tBit, [c = l.bit](const RowView& r) { return blank(r, c); }));
    // A string takes whole bytes, so its start bit has to be 0.
    rules.checks.push_back(failsWith(
        l.tStringBit, [isInt, c = l.bit](const RowView& r) { return !isInt(r) && TrimCtl(r.text(c)) != u"0"; }));
    rules.checks.push_back(when(isInt, inRange(l.numBits, 1, kMaxIntBits, l.tIntBits)));
    rules.checks.push_back(
        when([isInt](const RowView& r) { return !isInt(r); }, inRange(l.numBits, 1, kMaxStringBytes, l.tStringBytes)));
    // The object's bytes lie in the data area: a Position read from a file may be anything.
    rules.checks.push_back(inRangeOwnText(l.position, 0, kAreaBytes - 1,
                                          QStringLiteral("!! [%1] Position must be between 0 and %2")
                                              .arg(QLatin1String(label))
                                              .arg(kAreaBytes - 1)));
    rules.checks.push_back([isInt, l, label](const RowView& r) -> std::optional<Failure> {
        // An integer may straddle bytes: start bit 3 with 6 bits gives (3 + 6 + 7) / 8 = 2 bytes.
        // A string's count is in bytes already. The sum is made in 64 bits, so large numbers from
        // a file do not overflow it.
        const int64_t bytes = isInt(r) ? (int64_t(std::max(r.number(l.bit), 0)) + r.number(l.numBits) + 7) / 8
                                       : int64_t(r.number(l.numBits));
        // Two bytes from Position 1438 end at 1439 and pass; from 1439 they would end at 1440 and
        // fail.
        const int64_t last = r.number(l.position) + bytes - 1;
        if (last < kAreaBytes) return std::nullopt;
        return Failure{0, {}, -1, false,
                       QStringLiteral("!! [%1] Position, Start Bit and Num Bits/Bytes reach byte %2, past the last "
                                      "byte of the data area (%3)")
                           .arg(QLatin1String(label))
                           .arg(last)
                           .arg(kAreaBytes - 1)};
    });
    // This check has a side effect: a description that keeps the name rule is added to the
    // caller's list, if one was given, for the comparison in rules(). An empty one keeps the rule
    // too, so two rows without a description count as a repeat.
    rules.checks.push_back([l, collected](const RowView& r) -> std::optional<Failure> {
        const QString d = r.text(l.description);
        if (Check_Error_CommName_Desc(d, 1)) return Failure{l.tDescription, {}};
        if (collected) collected->append(d);
        return std::nullopt;
    });
    rules.checks.push_back(notLongerThanName(l.description, label, "Description"));
    if (read)
        rules.checks.push_back(failsWith(3968, [](const RowView& r) {
            QString p1, p2, p3, p4;
            return !Check_IP_Parts(r.text(rIPAddress), p1, p2, p3, p4);
        }));
    rules.checks.push_back(failsWith(l.tConversion, [c = l.conversion](const RowView& r) { return blank(r, c); }));
    return rules;
}

}  // namespace

// Compares with the ASCII ranges, so accented letters break the rule. With checkType 0 "1abc"
// passes; with 1 it fails at its first character, as "Temp" does, while "temp1" passes.
bool Check_Error_CommName_Desc(const QString& text, int checkType) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool lower = c >= u'a' && c <= u'z';
        const bool ok = lower || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!ok) return true;
        if (i == 0 && checkType == 1 && !lower) return true;
    }
    return false;
}

// The fields stand in the order of ReadColumn and WriteColumn, whose numbers start at 1: a field
// added or moved here needs the same change there.
const Schema& schema() {
    static const Schema s{
        "SNMP_Trap.xml", "SNMP_Trap", "1.001", "row", NumberRule::Decimal,
        {{"SNMP_Trap_Read",
          {{"Enable", Missing::Default, "Y"},
           {"Community_Name", Missing::Default},
           {"Type", Missing::Default},
           {"On_Change", Missing::Default, "N"},
           {"On_Command", Missing::Default, "N"},
           {"On_Timer", Missing::Default, "N"},
           {"Time", Missing::Default},
           {"Position", Missing::Default},
           {"Bit", Missing::Default},
           {"NumBits", Missing::Default},
           {"Description", Missing::Default},
           {"IP_Address", Missing::Default},
           {"Conversion", Missing::Default, "None"},
           {"Mnemonic", Missing::Default}},
          kRows, rCommunity, KeyTrim::Trimmed, rEnable, {rEnable, rOnChange, rOnCommand, rOnTimer}, "SNMP Read"},
         {"SNMP_Trap_Write",
          {{"Enable", Missing::Default, "Y"},
           {"Community_Name", Missing::Default},
           {"Type", Missing::Default},
           {"Position", Missing::Default},
           {"Bit", Missing::Default},
           {"NumBits", Missing::Default},
           {"Description", Missing::Default},
           {"Conversion", Missing::Default, "None"},
           {"Mnemonic", Missing::Default}},
          kRows, wCommunity, KeyTrim::Trimmed, wEnable, {wEnable}, "SNMP Write"}}};
    return s;
}

std::vector<SectionRules> rules(QStringList* checkedDescriptions) {
    if (checkedDescriptions) checkedDescriptions->clear();
    std::vector<SectionRules> all = {listRules(kRead, true, checkedDescriptions),
                                     listRules(kWrite, false, checkedDescriptions)};
    // The MIB made from the saved file takes its names from the enabled rows: what it would refuse
    // is refused here, where the user can mend it. Each validation collects them afresh.
    auto entries = std::make_shared<MibEntries>();
    // Makes a list check that never fails and only gathers. Each copy holds the shared pointer, so
    // the entries live as long as the rules that use them.
    const auto collect = [entries](const Layout& l, bool read) {
        return [entries, l, read](const Rows& rows, int end, NumberRule) -> std::optional<ListFailure> {
            // Without this reset a second validation with the same rules would find the names of
            // the first one and report them as clashes.
            if (read) *entries = MibEntries{};
            QStringList& descriptions = read ? entries->read : entries->write;
            std::vector<bool>& isInt = read ? entries->readInt : entries->writeInt;
            std::vector<int>& rowNumbers = read ? entries->readRows : entries->writeRows;
            for (int r = 0; r < end && r < int(rows.size()); ++r) {
                const Row& row = rows[size_t(r)];
                if (row.value(rEnable).toUpper() != u"Y") continue;
                // The three lists grow together, so one index means the same entry in each. Row
                // numbers count from 1: rows[0] is row 1.
                descriptions << row.value(l.description);
                isInt.push_back(row.value(l.type).toUpper() == u"INT");
                rowNumbers.push_back(r + 1);
            }
            return std::nullopt;
        };
    };
    all[0].listCheck = collect(kRead, true);
    all[1].listCheck = collect(kWrite, false);
    // Read and write descriptions together, compared once every row passed.
    all[1].finish = [checkedDescriptions, entries]() -> std::optional<Failure> {
        if (checkedDescriptions) {
            // A set keeps one of each, so three descriptions with two alike leave 2 against 3.
            // Letter case counts here; names that differ only in case are left to mibNameProblem.
            const QSet<QString> distinct(checkedDescriptions->begin(), checkedDescriptions->end());
            if (distinct.size() != checkedDescriptions->size()) return Failure{3980, {}, -1, true};
        }
        if (const std::optional<QString> why = mibNameProblem(*entries))
            return Failure{0, {}, -1, true, QStringLiteral("Error!! The SNMP MIB cannot be made from this list: ") + *why};
        return std::nullopt;
    };
    return all;
}

}  // namespace snmp
