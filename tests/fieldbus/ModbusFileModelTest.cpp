// The Modbus master list's file reader against a plain model of the loading rules, on generated
// files (fixed seed): rows that lack attributes with and without a load default, attributes in any
// order with texts that need escaping, more rows than the table holds, comments between rows. Rows
// read, cells, the stop at a row without a required attribute and the rows beyond the table must
// agree with the model; what the writer then writes must read back the same.
#include "fieldbus/ModbusSchemas.h"
#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using accesslist::Row;
using accesslist::Rows;

// The two kinds of missing attribute differ: without Slave_ID, which has no fallback, the load
// stops, while without Index_Topic, whose fallback is an empty string, the row gets an empty cell.
struct Attr {
    const char* name;
    std::optional<const char*> fallback;  // nothing: required; "" with keep: the reset text
};

// The read page's attributes in column order with their load defaults.
const std::vector<Attr>& readAttrs() {
    // The order matters: entry k is compared with cell k + 1 of the row, so Mnemonic at index 12
    // is checked against cell 13.
    static const std::vector<Attr> a = {{"Enable", "Y"},  {"Slave_ID", {}}, {"Type", {}},     {"Address", {}},
                                        {"NPoint", {}},   {"PollTime", {}}, {"MaxError", {}}, {"Position", {}},
                                        {"Bit", {}},      {"Swap", "N"},    {"SwapWord", "N"}, {"Index_Topic", ""},
                                        {"Mnemonic", {}}};
    return a;
}
// Unlike the read page this one has OnChange, which is required, and OnCMD, which falls back to
// "N", and it has no Index_Topic.
const std::vector<Attr>& writeAttrs() {
    static const std::vector<Attr> a = {{"Enable", "Y"},   {"Slave_ID", {}}, {"Type", {}},     {"Address", {}},
                                        {"NPoint", {}},    {"PollTime", {}}, {"OnChange", {}}, {"OnCMD", "N"},
                                        {"MaxError", {}},  {"Position", {}}, {"Bit", {}},      {"Swap", "N"},
                                        {"SwapWord", "N"}, {"Mnemonic", {}}};
    return a;
}

// The ampersand must go first, or the entities put in by the later replacements would be escaped a
// second time. Tab and line breaks become character references because an XML parser turns the
// literal characters inside an attribute value into spaces.
QString escape(QString s) {
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\t', QStringLiteral("&#9;"));
    s.replace(u'\n', QStringLiteral("&#10;"));
    s.replace(u'\r', QStringLiteral("&#13;"));
    return s;
}

// What the reader is expected to return, with index 0 for the read list and 1 for the write list.
// The 2 in braces is a count of empty lists, whereas the braces of surplus list two zeros.
struct Model {
    std::vector<Rows> sections{2};
    bool stopped = false;
    std::vector<int> surplus{0, 0};
};

// All draws come from one engine, so adding, removing or moving a single draw changes every file
// generated after it.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // The bounds of the distribution are inclusive, hence n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // chance(3) holds for the draws 0, 1 and 2 out of 0 to 99; chance(0) cannot hold but still
    // uses up a draw.
    bool chance(int percent) { return pick(100) < percent; }
    QString text() {
        static const QStringList texts = {"", " ", "1", "Holding Register", "a&b", "x<y", "q\"t", "tab\there",
                                          "line\r\nbreak", " lead", "trail ", "é€", "0x1F", "-1"};
        return texts[pick(int(texts.size()))];
    }

private:
    std::mt19937 rng_;
};

TEST(ModbusFileModel, GeneratedFilesLoadAsTheLoadingRulesSay) {
    const uint32_t seed = 51020;
    Gen g(seed);
    const accesslist::Schema& schema = modbus::masterSchema();
    int stops = 0, full = 0;
    for (int round = 0; round < 400; ++round) {
        QString xml = QStringLiteral("<EtherNetIP_to_Modbus>");
        Model m;
        const std::vector<Attr>* attrs[2] = {&readAttrs(), &writeAttrs()};
        const char* names[2] = {"Modbus_Read", "Modbus_Write"};
        // After a stop in the read list no write section is generated, so the model expects an
        // empty write list there.
        for (int s = 0; s < 2 && !m.stopped; ++s) {
            xml += QStringLiteral("<%1>").arg(QLatin1String(names[s]));
            // About one list in twenty gets 512 to 514 rows, which is 0 to 2 more than the table
            // holds; the others get 0 to 5.
            const int rows = g.chance(5) ? 512 + g.pick(3) : g.pick(6);
            for (int i = 0; i < rows; ++i) {
                if (g.chance(10)) xml += QStringLiteral("<!-- note -->");
                // Cell 0 is a placeholder for the row number, so that attribute k lands in cell k
                // + 1. The comparison below starts at cell 1 for the same reason.
                Row row{QString()};
                QString element = QStringLiteral("<row");
                bool missingRequired = false;
                std::vector<size_t> order((*attrs[s]).size());
                for (size_t k = 0; k < order.size(); ++k) order[k] = k;
                // Only the order of writing changes; values and present stay indexed by column, so
                // the model is not affected.
                if (g.chance(20)) std::swap(order[0], order[order.size() - 1]);
                std::vector<QString> values((*attrs[s]).size());
                std::vector<bool> present((*attrs[s]).size());
                for (size_t k = 0; k < values.size(); ++k) {
                    // Long lists lack nothing: at 3 percent for each required attribute a stop
                    // would almost surely come before row 512, and the surplus would go untested.
                    present[k] = !g.chance(rows > 100 ? 0 : 3);
                    values[k] = g.text();
                }
                for (size_t k : order)
                    if (present[k])
                        element += QStringLiteral(" %1=\"%2\"").arg(QLatin1String((*attrs[s])[k].name), escape(values[k]));
                xml += element + QStringLiteral("/>");
                // Rows after a stop still go into the file, to show that the reader ignores them.
                // In a list of 514 rows the indexes 512 and 513 arrive here and make a surplus of
                // 2.
                if (m.stopped || i >= 512) {
                    if (!m.stopped) ++m.surplus[size_t(s)];
                    continue;
                }
                for (size_t k = 0; k < values.size(); ++k) {
                    const Attr& a = (*attrs[s])[k];
                    if (present[k]) {
                        row << values[k];
                    } else if (a.fallback) {
                        // The reset leaves "Y" in Enable; every other reset cell is empty.
                        row << QString::fromLatin1(*a.fallback);
                    } else {
                        missingRequired = true;
                        break;
                    }
                }
                // The cells collected so far are dropped with the row: the row that stops the load
                // is not part of the result.
                if (missingRequired) {
                    m.stopped = true;
                    continue;
                }
                m.sections[size_t(s)].push_back(row);
            }
            xml += QStringLiteral("</%1>").arg(QLatin1String(names[s]));
        }
        xml += QStringLiteral("</EtherNetIP_to_Modbus><!--SW_VERSION = 1.111-->");
        const accesslist::ReadResult got = accesslist::readList(schema, xml.toUtf8());
        (m.stopped ? stops : full)++;
        ASSERT_EQ(!got.error.isEmpty(), m.stopped) << "seed " << seed << " round " << round << " "
                                                   << got.error.toStdString();
        // This also runs after a stop, as the rows read before it must still be in the result.
        for (int s = 0; s < 2; ++s) {
            const Rows& gr = got.sections[size_t(s)];
            ASSERT_EQ(gr.size(), m.sections[size_t(s)].size()) << "round " << round << " section " << s;
            for (size_t r = 0; r < gr.size(); ++r)
                for (int c = 1; c < m.sections[size_t(s)][r].size(); ++c)
                    ASSERT_EQ(gr[r].value(c), m.sections[size_t(s)][r][c])
                        << "round " << round << " section " << s << " row " << r + 1 << " column " << c;
            if (!m.stopped) EXPECT_EQ(got.surplus[size_t(s)], m.surplus[size_t(s)]) << "round " << round;
        }
        if (m.stopped) continue;
        // What was read, written again, reads back the same up to each list's end.
        plat::XmlDocument doc;
        accesslist::writeList(schema, got.sections, doc);
        QString err;
        const QByteArray again = doc.toBytes(&err);
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
        const accesslist::ReadResult back = accesslist::readList(schema, again);
        ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
        for (int s = 0; s < 2; ++s) {
            // The written list may be shorter than the one read, so the expected count comes from
            // rowListLength. Whole rows are compared here, cell 0 included.
            const int end = accesslist::rowListLength(schema.sections[size_t(s)], got.sections[size_t(s)]);
            ASSERT_EQ(int(back.sections[size_t(s)].size()), end) << "round " << round;
            for (int r = 0; r < end; ++r)
                EXPECT_EQ(back.sections[size_t(s)][size_t(r)], got.sections[size_t(s)][size_t(r)]) << "round " << round;
        }
    }
    // Guards the generator: a change that made nearly all files stop, or nearly none, would leave
    // one half of the rules unchecked.
    EXPECT_GT(stops, 40);
    EXPECT_GT(full, 40);
}

}  // namespace
