/*
 * Reads the two DeviceNet files into slave records, writes the offset file back and checks the
 * offsets of the slaves' bytes. readNetwork comes first: it makes the slaves and sizes their byte
 * lists from the counts, and readOffsets then overwrites entries of those lists in place. The
 * three checks return the first OffsetProblem they meet, with kind None when there is none, and
 * offsetMessage turns that result into text. checkOutputOffsets also needs an owner table that
 * resetOwners has just prepared.
 */
#include "fieldbus/DeviceNet.h"

#include "platform/IntConv.h"
#include "shell/ULanguage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace devicenet {
namespace {

using namespace accesslist;

// Both names only go into error messages here; the bytes to parse are handed in by the caller.
const QString kNetworkFile = QStringLiteral("DNETM_Net.xml");
const QString kOffsetFile = QStringLiteral("DNETM_DefOff.xml");

// The two texts are filled in by one arg call, so a "%1" or "%2" inside a parser message is not
// replaced a second time.
QString fileError(const QString& file, const QString& what) {
    return QStringLiteral("Error in \"%1\": %2").arg(file, what);
}

// An attribute of a row that must have it.
bool attribute(const plat::XmlElement& e, const char* name, QString& value) {
    const pugi::xml_attribute a = e.node().attribute(name);
    // Only an absent attribute fails, and value is then left as it was. One that is present but
    // empty passes with an empty text.
    if (!a) return false;
    value = QString::fromUtf8(a.value());
    return true;
}

}  // namespace

const Schema& networkSchema() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Schema schema{"DNETM_Net.xml", "DNET_Net", "1.000", "row", NumberRule::House,
                               {{nullptr, {{"ID"}, {"NB_IN"}, {"NB_OUT"}, {"Mnemonic"}}, 64, 1, KeyTrim::AsIs, 0,
                                 {}, ""}}};
    return schema;
}

std::vector<SectionRules> networkRules() {
    SectionRules rules;
    // Columns count from 1 here: 1 is the ID, 2 and 3 the byte counts. The ID limit of 63 is
    // narrower than the 255 that readNetwork accepts, so a slave with ID 100 is read from the file
    // but breaks this rule.
    rules.checks = {inRange(1, 0, 63, 2824), inRange(2, 0, 65535, 2825), inRange(3, 0, 65535, 2826)};
    return {rules};
}

// A parse error or a missing root returns with both lists empty. A bad row only ends the reading
// loop: the slaves are still made from the rows accepted before it, so a caller can get an error
// and a partial network together.
Network readNetwork(const QByteArray& bytes) {
    Network net;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(bytes, &parseError)) {
        net.error = fileError(kNetworkFile, parseError);
        return net;
    }
    const plat::XmlElement root = doc.root();
    if (root.isNull()) {
        net.error = fileError(kNetworkFile, QStringLiteral("the document has no root element"));
        return net;
    }
    // The rows are read first and the slaves' byte lines made only once the whole file is known to
    // fit: a damaged file must not size the lists.
    std::vector<std::array<int, 3>> counts;
    int64_t total = 0;
    int n = 0;
    for (plat::XmlElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Counted before the checks, so messages number the rows from 1.
        ++n;
        QStringList row;
        // The order matters: the number check below takes row[0], row[1] and row[2] as ID, NB_IN
        // and NB_OUT.
        for (const char* name : {"ID", "NB_IN", "NB_OUT", "Mnemonic"}) {
            QString v;
            if (!attribute(e, name, v)) {
                net.error = fileError(kNetworkFile, QStringLiteral("row %1: the attribute \"%2\" is missing")
                                                        .arg(n)
                                                        .arg(QString::fromLatin1(name)));
                break;
            }
            row << v;
        }
        // The break above leaves only the attribute loop. This test ends the row loop too, before
        // the incomplete row is indexed or stored.
        if (!net.error.isEmpty()) break;
        // Kept whole: an ID or a count outside what the gateway holds is refused, never cut short.
        const struct {
            const char* name;
            int max;
        } numbers[] = {{"ID", 255}, {"NB_IN", 65535}, {"NB_OUT", 65535}};
        int values[3] = {};
        for (int k = 0; k < 3; ++k) {
            const std::optional<int32_t> v = plat::tryStrToInt(row[k]);
            // The empty result has to be tested before it is dereferenced. For NB_IN "65535"
            // passes, while "65536", "-1" and "abc" all stop the reading.
            if (!v || *v < 0 || *v > numbers[k].max) {
                net.error = fileError(kNetworkFile, QStringLiteral("row %1: %2 \"%3\" is not a number from 0 to %4")
                                                        .arg(n)
                                                        .arg(QString::fromLatin1(numbers[k].name), row[k])
                                                        .arg(numbers[k].max));
                break;
            }
            values[k] = *v;
        }
        if (!net.error.isEmpty()) break;
        // A row adds at most 131070 bytes, so 64 full rows reach exactly 8388480 and still pass.
        // The number of rows is not limited by itself: more rows are accepted while their sum
        // stays within that bound.
        total += int64_t(values[1]) + values[2];
        if (total > kMaxNetworkBytes) {
            net.error = fileError(kNetworkFile, QStringLiteral("row %1: the slaves up to this row exchange %2 bytes, "
                                                               "more than the %3 of 64 slaves of 65535 input and "
                                                               "65535 output bytes")
                                                    .arg(n)
                                                    .arg(total)
                                                    .arg(kMaxNetworkBytes));
            // Other than for a bad row, nothing is kept: the rows are dropped and the return comes
            // before a slave is made.
            net.rows.clear();
            return net;
        }
        // The row and its counts are stored together, so rows[i] and slaves[i] describe the same
        // slave.
        net.rows.push_back(std::move(row));
        counts.push_back({values[0], values[1], values[2]});
    }
    net.slaves.reserve(counts.size());
    for (const std::array<int, 3>& c : counts) {
        TSlave_DN s;
        s.ID = c[0];
        s.ByteIN = c[1];
        s.ByteOUT = c[2];
        // Offsets and mnemonics of a side get the same length, its byte count. readOffsets writes
        // by index up to that count and depends on this size; a count of 0 gives empty lists.
        s.SL_ByteIN = QStringList(s.ByteIN, kNone);
        s.SL_ByteIN_M = QStringList(s.ByteIN, QString());
        s.SL_ByteOUT = QStringList(s.ByteOUT, kNone);
        s.SL_ByteOUT_M = QStringList(s.ByteOUT, QString());
        net.slaves.push_back(std::move(s));
    }
    return net;
}

// An empty return means success. An error part-way does not undo anything: the slaves keep what
// earlier records, and earlier rows of the failing one, have already written.
QString readOffsets(const QByteArray& bytes, std::vector<TSlave_DN>& slaves) {
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(bytes, &parseError)) return fileError(kOffsetFile, parseError);
    const plat::XmlElement root = doc.root();
    if (root.isNull()) return fileError(kOffsetFile, QStringLiteral("the document has no root element"));
    // A record carries the ID of its slave, so offsets follow their slave when the network list
    // changes; a record without one (written before the ID was kept) belongs to the slave at its place.
    std::vector<bool> taken(slaves.size(), false);
    size_t k = 0;
    // k is the place of the record in the file. It advances in the loop header, so skipped records
    // count as well and later records without an ID still find their place.
    for (plat::XmlElement node = root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement(), ++k) {
        size_t target = k;
        QString idText;
        if (attribute(node, "ID", idText)) {
            const std::optional<int32_t> id = plat::tryStrToInt(idText);
            // The size of the list stands for "not found", which is also the outcome for an ID
            // that is no number. Slaves already filled are passed over, so repeated IDs are served
            // in order: with slaves 5, 7, 5 the first record for 5 goes to position 0 and the
            // second to position 2.
            target = slaves.size();
            for (size_t j = 0; id && j < slaves.size() && target == slaves.size(); ++j)
                if (slaves[j].ID == *id && !taken[j]) target = j;
        }
        // The range test must come first, as taken has no entry for "not found". When two records
        // lead to the same slave, the first one in the file wins.
        if (target >= slaves.size() || taken[target]) continue;  // a slave no longer in the network
        taken[target] = true;
        TSlave_DN& s = slaves[target];
        // The pointers lead into the caller's slave, so the loop below handles both sides with the
        // same code and changes the lists directly.
        const struct {
            const char* name;
            int count;
            QStringList* offsets;
            QStringList* mnemonics;
        } sides[] = {{"ByteIN", s.ByteIN, &s.SL_ByteIN, &s.SL_ByteIN_M},
                     {"ByteOUT", s.ByteOUT, &s.SL_ByteOUT, &s.SL_ByteOUT_M}};
        for (const auto& side : sides) {
            const QString sideName = QString::fromLatin1(side.name);
            const plat::XmlElement list = node.child(sideName);
            // The number in this message is the record's place in the file counted from 1, not the
            // slave's ID.
            if (list.isNull())
                return fileError(kOffsetFile,
                                 QStringLiteral("slave %1 has no \"%2\"").arg(k + 1).arg(sideName));
            int i = 0;
            // Rows beyond the byte count are never looked at, so a missing attribute there raises
            // no error.
            for (plat::XmlElement row = list.firstChildElement(); !row.isNull() && i < side.count;
                 row = row.nextSiblingElement(), ++i) {
                QString offset, mnemonic;
                // Offset is tried first and Mnemonic only if it was found. Both texts are at hand
                // before either list is changed, so a byte never gets a new offset with its old
                // mnemonic.
                const char* missing = !attribute(row, "Offset", offset)       ? "Offset"
                                      : !attribute(row, "Mnemonic", mnemonic) ? "Mnemonic"
                                                                              : nullptr;
                if (missing)
                    return fileError(kOffsetFile, QStringLiteral("slave %1, \"%2\" row %3: the attribute \"%4\" is missing")
                                                      .arg(k + 1)
                                                      .arg(sideName)
                                                      .arg(i + 1)
                                                      .arg(QString::fromLatin1(missing)));
                (*side.offsets)[i] = offset;
                (*side.mnemonics)[i] = mnemonic;
            }
        }
    }
    return {};
}

// Every record gets its ID, which lets readOffsets match it by ID even after the network list has
// been reordered.
void writeOffsets(const std::vector<TSlave_DN>& slaves, plat::XmlDocument& doc) {
    plat::XmlElement root = doc.createRoot(QStringLiteral("Define_Offset"));
    doc.appendComment(QStringLiteral("SW_VERSION = 1.000"));
    for (const TSlave_DN& s : slaves) {
        pugi::xml_node node = root.node().append_child("Nodo_DNET");
        node.append_attribute("ID").set_value(s.ID);
        const std::pair<const QStringList*, const QStringList*> sides[] = {{&s.SL_ByteIN, &s.SL_ByteIN_M},
                                                                           {&s.SL_ByteOUT, &s.SL_ByteOUT_M}};
        // Same order as sides above; k picks the element name and the lists together.
        const char* names[] = {"ByteIN", "ByteOUT"};
        for (int k = 0; k < 2; ++k) {
            pugi::xml_node list = node.append_child(names[k]);
            const QStringList& offsets = *sides[k].first;
            const QStringList& mnemonics = *sides[k].second;
            // The length of the offset list decides how many rows are written. A shorter mnemonic
            // list gives empty mnemonics through value(i) instead of an index out of range.
            for (qsizetype i = 0; i < offsets.size(); ++i) {
                pugi::xml_node row = list.append_child("row");
                row.append_attribute("Offset").set_value(offsets[i].toUtf8().constData());
                row.append_attribute("Mnemonic").set_value(mnemonics.value(i).toUtf8().constData());
            }
        }
    }
}

// A negative size becomes 0, since the cast to size_t would turn it into a huge one. Needed before
// each output check, because the check leaves its marks in the table.
void resetOwners(OffsetOwners& owners, int areaBytes) { owners.assign(size_t(std::max(areaBytes, 0)), {-1, -1}); }

// Each accepted offset is marked with its slave and byte, so one pass finds a repeat. If slave 3
// byte 0 and slave 4 byte 1 both name offset 10, the result is Shared with 3 and 0 as the first
// owner and 4 and 1 as the byte refused.
OffsetProblem checkOutputOffsets(const std::vector<TSlave_DN>& slaves, OffsetOwners& owner) {
    const int areaBytes = int(owner.size());
    for (const TSlave_DN& s : slaves)
        for (int i = 0; i < s.SL_ByteOUT.size(); ++i) {
            const std::optional<int32_t> o = plat::tryStrToInt(s.SL_ByteOUT[i]);
            if (!o) continue;  // "None", empty or no number: the byte is not sent
            OffsetProblem p;
            p.ID = s.ID;
            p.Byte = i;
            p.offset = *o;
            // Has to come before the table is indexed with the offset.
            if (*o < 0 || *o >= areaBytes) {
                p.kind = OffsetProblem::Outside;
                return p;
            }
            auto& taken = owner[size_t(*o)];
            // Free is -1, so slave ID 0 counts as an owner; the test relies on IDs not being
            // negative, which readNetwork ensures.
            if (taken.first >= 0) {
                p.kind = OffsetProblem::Shared;
                p.firstID = taken.first;
                p.firstByte = taken.second;
                return p;
            }
            taken = {s.ID, i};
        }
    return {};
}

// Repeats are allowed on the input side, so no owner table is needed and the area size is passed
// directly.
OffsetProblem checkInputOffsets(const std::vector<TSlave_DN>& slaves, int areaBytes) {
    for (const TSlave_DN& s : slaves)
        for (int i = 0; i < s.SL_ByteIN.size(); ++i) {
            const std::optional<int32_t> o = plat::tryStrToInt(s.SL_ByteIN[i]);
            if (!o || (*o >= 0 && *o < areaBytes)) continue;  // no number: the byte is not read
            OffsetProblem p;
            p.kind = OffsetProblem::Outside;
            p.input = true;
            p.ID = s.ID;
            p.Byte = i;
            p.offset = *o;
            return p;
        }
    return {};
}

// Goes through the same cells that writeOffsets stores. Within a byte the offset is tested before
// the mnemonic.
OffsetProblem unsavableText(const std::vector<TSlave_DN>& slaves) {
    for (const TSlave_DN& s : slaves) {
        const struct {
            bool input;
            const QStringList* offsets;
            const QStringList* mnemonics;
        } sides[] = {{true, &s.SL_ByteIN, &s.SL_ByteIN_M}, {false, &s.SL_ByteOUT, &s.SL_ByteOUT_M}};
        for (const auto& side : sides)
            for (qsizetype i = 0; i < side.offsets->size(); ++i)
                for (const bool mnemonic : {false, true}) {
                    const QString text = mnemonic ? side.mnemonics->value(i) : side.offsets->at(i);
                    if (const std::optional<char16_t> bad = unsavableCharacter(text)) {
                        OffsetProblem p;
                        p.kind = OffsetProblem::Unsavable;
                        p.ID = s.ID;
                        p.Byte = int(i);
                        p.input = side.input;
                        p.mnemonic = mnemonic;
                        p.character = *bad;
                        return p;
                    }
                }
    }
    return {};
}

// areaBytes matters only for an offset outside the area, where an area of 512 bytes is shown as "0
// to 511".
QString offsetMessage(const OffsetProblem& p, int areaBytes) {
    const auto n = [](int v) { return QString::number(v); };
    if (p.kind == OffsetProblem::Shared)
        return Text_Table.value(2921) + QStringLiteral("\n\r( ") + Text_Table.value(2922) + n(p.firstID) +
               Text_Table.value(2923) + n(p.firstByte) + Text_Table.value(2924) + n(p.ID) + Text_Table.value(2925) +
               n(p.Byte) + QStringLiteral(")");
    if (p.kind == OffsetProblem::Outside)
        return QStringLiteral("Error in %1! ID = %2 Byte = %3: the offset %4 is not a byte of MQTT (0 to %5).")
            .arg(p.input ? QStringLiteral("ByteIN") : QStringLiteral("ByteOUT"))
            .arg(p.ID)
            .arg(p.Byte)
            .arg(p.offset)
            .arg(areaBytes - 1);
    // The character is shown as at least four hexadecimal digits, so 0x1B appears as U+001b.
    if (p.kind == OffsetProblem::Unsavable)
        return QStringLiteral("Error in %1! ID = %2 Byte = %3: the %4 holds a character that cannot be saved (U+%5).")
            .arg(p.input ? QStringLiteral("ByteIN") : QStringLiteral("ByteOUT"))
            .arg(p.ID)
            .arg(p.Byte)
            .arg(p.mnemonic ? QStringLiteral("Mnemonic") : QStringLiteral("Offset"))
            .arg(int(p.character), 4, 16, QLatin1Char('0'));
    // Kind None gives an empty text.
    return {};
}

}  // namespace devicenet
