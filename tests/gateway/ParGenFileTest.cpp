// "ParGen.xml": the element table, reading with its defaults and conversions, writing, round trips.
#include "gateway/ParGenFile.h"
#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>
#include <set>

using pargen::Kind;

namespace {

// Checks the gateway's XML settings from three sides: the static element table, the reader with
// its fallbacks, and the writer. The table comes first because the later tests address values by
// its positions and names. Reader tests feed small XML strings to fromBytes and look up single
// values, while the file tests work in temporary folders. The round trip fills a value set with
// nonDefaultValues, writes it, reads it back with the production reader, then parses the same
// bytes with parseIndependently. That second parse keeps a mistake shared by writer and reader
// from cancelling itself out.
QString name(int i) { return QString::fromLatin1(pargen::elements()[static_cast<size_t>(i)].name); }

// A value for every element that differs from its default, whitespace-only texts included.
pargen::Values nonDefaultValues() {
    // Values differing from the defaults are what give the round trip its force: an element the
    // writer dropped would come back as its default and compare unequal.
    pargen::Values v;
    const auto els = pargen::elements();
    for (int i = 0; i < pargen::kElementCount; ++i) {
        const auto& e = els[static_cast<size_t>(i)];
        switch (e.kind) {
        case Kind::Text:
            // The position picks one of five text shapes, so neighbouring text elements get
            // different values and a swap shows up. Position 7, if it is a text, gets shape 2 and
            // becomes a<b>&c"d'e 7.
            switch (i % 5) {
            case 0: v[i] = QStringLiteral(" "); break;
            // The line break is a bare \n on purpose to keep: XML parsers turn a literal \r\n into
            // \n, so a carriage return would not survive unless written as a character reference.
            case 1: v[i] = QStringLiteral("  \t \n "); break;
            // Holds the characters XML reserves, so the value only survives if the writer escapes
            // them and the reader undoes it.
            case 2: v[i] = QStringLiteral("a<b>&c\"d'e %1").arg(i); break;
            case 3: v[i] = QStringLiteral(" lead and trail %1 ").arg(i); break;
            // The leading zero is lost if the text is ever treated as a number, and the two
            // non-Latin letters need a correct encoding in both directions.
            default: v[i] = QStringLiteral("0%1 \u00e8\u20ac").arg(i); break;
            }
            break;
        case Kind::Check:
        case Kind::CheckInt:
            v[i] = QString::fromLatin1(e.defaultValue) == u"1" ? QStringLiteral("0") : QStringLiteral("1");
            break;
        case Kind::Index:
            // Takes the last position unless that is the default, then position 0. With 10 items,
            // a default of 9 gives 0 and a default of 0 gives 9, so the result stays within the
            // list.
            v[i] = QString::number(e.itemCount - 1 == QString::fromLatin1(e.defaultValue).toInt() ? 0 : e.itemCount - 1);
            break;
        case Kind::ItemText:
            // Unlike the positional case there is no fallback here: this relies on the default not
            // being the last item of the list.
            v[i] = QString::fromLatin1(e.items.back());
            break;
        }
    }
    return v;
}

struct Parsed {
    QString firstToken;                         // kind of the document's first node
    QString rootName;
    std::vector<std::pair<QString, QString>> elements;  // in document order
    QStringList commentsAfterRoot;
    // Collects whatever the expected layout has no place for, wherever it stands: nested elements,
    // comments before the root has ended, text after it, and other node kinds such as processing
    // instructions. A clean document leaves it empty.
    QStringList otherNodesAfterRoot;
    bool wellFormed = false;
};

// An independent reading of the written bytes, by Qt's stream reader.
Parsed parseIndependently(const QByteArray& bytes) {
    Parsed p;
    QXmlStreamReader r(bytes);
    int depth = 0;
    bool rootDone = false;
    QString current;
    QString text;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        // Qt reports StartDocument even when there is no XML declaration, so it says nothing about
        // the bytes and must not count as the first node.
        if (t == QXmlStreamReader::StartDocument) continue;
        if (p.firstToken.isEmpty()) p.firstToken = r.tokenString();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) p.rootName = r.name().toString();
            if (depth == 2) {
                current = r.name().toString();
                text.clear();
            }
            if (depth > 2) p.otherNodesAfterRoot << QStringLiteral("nested ") + r.name().toString();
        } else if (t == QXmlStreamReader::Characters) {
            // Text is appended because the reader may deliver one element's content in several
            // pieces. Text directly under the root, such as indentation between elements, has
            // depth 1 and is ignored.
            if (depth == 2) text += r.text();
            else if (rootDone) p.otherNodesAfterRoot << QStringLiteral("text");
        } else if (t == QXmlStreamReader::EndElement) {
            // Depth is lowered only after these checks, so an end tag still sees the depth of the
            // element it closes: 2 for a setting, 1 for the root.
            if (depth == 2) p.elements.emplace_back(current, text);
            if (depth == 1) rootDone = true;
            --depth;
        } else if (t == QXmlStreamReader::Comment) {
            if (rootDone) p.commentsAfterRoot << r.text().toString();
            else p.otherNodesAfterRoot << QStringLiteral("comment inside");
        } else if (t != QXmlStreamReader::EndDocument) {
            p.otherNodesAfterRoot << r.tokenString();
        }
    }
    // The loop also ends on a parse error, so this flag must be checked before the collected
    // elements are relied on.
    p.wellFormed = !r.hasError();
    return p;
}

}  // namespace

TEST(ParGenTable, CountsByPrefixNamesAndKinds) {
    const auto els = pargen::elements();
    // The prefix counts below add up to the same 130. A new element therefore needs this number,
    // its prefix count and possibly the spot-checked positions changed together.
    ASSERT_EQ(els.size(), 130u);
    // Longest prefix first: "Select_Device" and the rest are disjoint.
    const std::vector<std::pair<QString, int>> prefixes = {
        {"Select_Device", 1}, {"Eth_Conn_", 12}, {"MQTT_", 21}, {"Ethernet_", 13}, {"WiFi_", 42},
        {"TLS_", 8},          {"NTP_", 2},       {"PROFINET_", 19}, {"GSM_GPRS_", 12}};
    std::map<QString, int> counted;
    std::set<QString> names;
    for (const auto& e : els) {
        const QString n = QString::fromLatin1(e.name);
        EXPECT_TRUE(names.insert(n).second) << "duplicate " << e.name;
        int matches = 0;
        for (const auto& [p, _] : prefixes)
            if (n.startsWith(p)) {
                ++counted[p];
                ++matches;
            }
        // Exactly one match means no element falls outside the known groups and none is counted
        // twice.
        EXPECT_EQ(matches, 1) << e.name;
    }
    for (const auto& [p, n] : prefixes) EXPECT_EQ(counted[p], n) << p.toStdString();

    // The four integer checks, the positional drop-downs with their sizes, the three kept by text.
    std::set<QString> checkInt, itemText;
    std::map<QString, int> index;
    for (const auto& e : els) {
        if (e.kind == Kind::CheckInt) checkInt.insert(e.name);
        if (e.kind == Kind::ItemText) itemText.insert(e.name);
        // Valid positions run from 0 to itemCount - 1, so the 12 channel entries are positions 0
        // to 11.
        if (e.kind == Kind::Index) index[e.name] = e.itemCount;
    }
    EXPECT_EQ(checkInt, (std::set<QString>{"WiFi_EN_DHCP", "TLS_Enable", "TLS_En_Server_Auth", "TLS_En_Client_Auth"}));
    EXPECT_EQ(itemText, (std::set<QString>{"GSM_GPRS_AUTHTYPE", "GSM_GPRS_AUTHTYPE_2", "GSM_GPRS_MAIN_SIM"}));
    EXPECT_EQ(index, (std::map<QString, int>{{"Select_Device", 3}, {"MQTT_Will_QoS", 3}, {"WiFi_Type", 2},
                                             {"WiFi_Secure_Type", 4}, {"WiFi_Max_Client", 10}, {"WiFi_Channel", 12}}));
    // Spot checks of the order: first, a middle one, last.
    EXPECT_EQ(name(0), "Select_Device");
    EXPECT_EQ(name(29), "MQTT_ASync_Send_Time");
    EXPECT_EQ(name(89), "TLS_Enable");
    EXPECT_EQ(name(129), "GSM_GPRS_MAIN_SIM");
    EXPECT_EQ(pargen::indexOf(u"WiFi_Channel"), 88);
    // Lookup is case-sensitive, and an unknown name gives -1 here rather than an exception.
    EXPECT_EQ(pargen::indexOf(u"wifi_channel"), -1);
}

TEST(ParGenDefaults, MissingFileAndMissingElementDifferOnlyInSendTimeAndClientCount) {
    const pargen::Values el = pargen::elementDefaults();
    const pargen::Values file = pargen::fileMissingDefaults();
    // Gathers the differences as name to (element missing, file missing), so one comparison
    // catches both an unexpected difference and a lost one.
    std::map<QString, std::pair<QString, QString>> differing;
    for (int i = 0; i < pargen::kElementCount; ++i)
        if (el[i] != file[i]) differing[name(i)] = {el[i], file[i]};
    // A file of an older version without the client count has always given the device 10 clients.
    const std::map<QString, std::pair<QString, QString>> expected = {{"MQTT_ASync_Send_Time", {"", "10"}},
                                                                      {"WiFi_Max_Client", {"9", "0"}}};
    EXPECT_EQ(differing, expected);

    // What a new project shows.
    const std::vector<std::pair<const char16_t*, const char*>> newProject = {
        {u"Ethernet_IP1", "192"}, {u"Ethernet_IP4", "10"}, {u"Ethernet_SM3", "255"}, {u"Ethernet_SM4", "0"},
        {u"Ethernet_GAT4", "1"}, {u"WiFi_IP4", "100"}, {u"WiFi_IP2_IP4", "110"}, {u"WiFi_DHCP_First_IP4", "200"},
        {u"WiFi_Lease_Time", "86400"}, {u"PROFINET_IP4", "5"}, {u"PROFINET_GAT4", "1"}, {u"PROFINET_PORT", "2000"},
        {u"PROFINET_NAME_STA", "devicename1"}, {u"PROFINET_NB_IN", "1438"}, {u"PROFINET_NB_OUT", "1438"},
        {u"Eth_Conn_Primary_DNS1", "8"}, {u"Eth_Conn_Secondary_DNS4", "8"}, {u"MQTT_Server_Port", "1883"},
        {u"MQTT_ASync_Send_Time", "10"}, {u"WiFi_Channel", "1"}, {u"WiFi_Max_Client", "0"},
        {u"GSM_GPRS_AUTHTYPE", "None"}, {u"GSM_GPRS_MAIN_SIM", "SIM 1"}, {u"PROFINET_DIAGNOSTIC_ADDRESS", "0"},
        {u"NTP_Poll_Time", ""}};
    for (const auto& [n, v] : newProject) EXPECT_EQ(file[QStringView(n)], QString::fromLatin1(v)) << QStringView(n).toString().toStdString();
    for (int i = 0; i < pargen::kElementCount; ++i)
        if (pargen::elements()[static_cast<size_t>(i)].kind == Kind::Check ||
            pargen::elements()[static_cast<size_t>(i)].kind == Kind::CheckInt)
            EXPECT_EQ(file[i], "0") << name(i).toStdString();
}

TEST(ParGenRead, ElementConversions) {
    // Each row stores one raw text in an otherwise empty document and names the value that must
    // come out; the row's description is printed on failure.
    struct Case {
        const char* what;
        const char16_t* element;
        const char* stored;  // nullptr: element missing
        const char* expected;
    };
    // Integer checks parse the text first and are ticked only by the number 1, so 01 and $1 tick
    // them; plain checks need the exact text 1. For drop-downs, an integer outside the list gives
    // -1 (nothing selected), while text that is no integer gives the element's default: with 10
    // entries, 9 stays 9, 10 becomes -1 and "many" becomes 9. Item texts match without regard to
    // case and come back in the table's spelling, but blanks are not trimmed.
    const Case cases[] = {
        {"integer check ticked by 01", u"TLS_Enable", "01", "1"},
        {"integer check with leading blanks", u"WiFi_EN_DHCP", "  1", "1"},
        {"integer check in hexadecimal", u"TLS_En_Client_Auth", "$1", "1"},
        {"integer check with a trailing blank", u"TLS_Enable", "1 ", "0"},
        {"integer check of another number", u"WiFi_EN_DHCP", "2", "0"},
        {"Wi-Fi gateway not ticked by 01", u"WiFi_EN_Gateway", "01", "0"},
        {"second Wi-Fi gateway not ticked by +1", u"WiFi_IP2_EN_Gateway", "+1", "0"},
        {"integer check that is no integer", u"TLS_En_Server_Auth", "yes", "0"},
        {"plain check not ticked by 01", u"MQTT_Clean_Session", "01", "0"},
        {"plain check ticked by 1", u"MQTT_Clean_Session", "1", "1"},
        {"plain check with a blank", u"Eth_Conn_DHCP_Cable", " 1", "0"},
        {"missing check", u"Ethernet_EN_GAT", nullptr, "0"},
        {"index in range", u"WiFi_Max_Client", "9", "9"},
        {"index one past the list", u"WiFi_Max_Client", "10", "-1"},
        {"index far out of range", u"WiFi_Max_Client", "12", "-1"},
        {"missing client count", u"WiFi_Max_Client", nullptr, "9"},
        {"client count that is no integer", u"WiFi_Max_Client", "many", "9"},
        {"negative index", u"Select_Device", "-1", "-1"},
        {"hexadecimal index", u"Select_Device", "0x2", "2"},
        {"index with leading zeros", u"WiFi_Secure_Type", "003", "3"},
        {"index that is no integer", u"WiFi_Type", "AP", "0"},
        {"channel that is no integer", u"WiFi_Channel", "auto", "1"},
        {"empty channel", u"WiFi_Channel", "", "1"},
        {"missing channel", u"WiFi_Channel", nullptr, "1"},
        {"channel 0", u"WiFi_Channel", "0", "0"},
        {"item text in lower case", u"GSM_GPRS_AUTHTYPE", "pap", "PAP"},
        {"longer item text in mixed case", u"GSM_GPRS_AUTHTYPE_2", "pAp Or cHaP", "PAP or CHAP"},
        {"item text that is no item", u"GSM_GPRS_AUTHTYPE", "MSCHAP", "None"},
        {"item text with a blank", u"GSM_GPRS_MAIN_SIM", " SIM 2", "SIM 1"},
        {"second SIM", u"GSM_GPRS_MAIN_SIM", "sim 2", "SIM 2"},
        {"text kept verbatim", u"Ethernet_IP1", "0010", "0010"},
        {"whitespace-only text", u"MQTT_Client_ID", "   ", "   "},
        {"empty send time element", u"MQTT_ASync_Send_Time", "", ""},
        {"missing send time element", u"MQTT_ASync_Send_Time", nullptr, ""},
        {"missing octet", u"PROFINET_IP4", nullptr, "5"},
    };
    for (const Case& c : cases) {
        QByteArray xml = "<Par_Gen>";
        // Tests the pointer, not the content: an empty string still writes an empty element, which
        // is a different case from a missing one.
        if (c.stored) {
            const QByteArray n = QStringView(c.element).toUtf8();
            // The stored text goes in unescaped, so a row must not contain markup characters.
            xml += "<" + n + ">" + c.stored + "</" + n + ">";
        }
        xml += "</Par_Gen>";
        const pargen::Values v = pargen::fromBytes(xml);
        EXPECT_EQ(v[QStringView(c.element)], QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ParGenRead, RootAndLookupRules) {
    // The root's name is not checked; the first element of a name counts; nested ones are not looked at.
    const pargen::Values v = pargen::fromBytes(
        "<Other><Ethernet_IP1>1</Ethernet_IP1><Ethernet_IP1>2</Ethernet_IP1>"
        "<X><Ethernet_IP2>7</Ethernet_IP2></X><ethernet_ip3>9</ethernet_ip3></Other>");
    EXPECT_EQ(v[u"Ethernet_IP1"], "1");
    // The nested 7 is passed over and the default 168 stands.
    EXPECT_EQ(v[u"Ethernet_IP2"], "168");
    // Element names are case-sensitive, so the lower-case 9 is ignored and the default remains.
    EXPECT_EQ(v[u"Ethernet_IP3"], "0");

    // A declaration or a comment before the root does not cost the file its values.
    const pargen::Values d = pargen::fromBytes(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note --><Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
    EXPECT_EQ(d[u"NTP_Poll_Time"], "60");
}

TEST(ParGenRead, NotWellFormedIsAnErrorNeverDefaults) {
    const QByteArray bad[] = {"", "<Par_Gen>", "<Par_Gen><A></B></Par_Gen>", "not xml at all"};
    for (const QByteArray& b : bad) {
        // Caught by hand instead of with EXPECT_THROW so the message can be checked too.
        // ADD_FAILURE does not stop the test, so the remaining inputs still run.
        try {
            pargen::fromBytes(b);
            ADD_FAILURE() << "accepted: " << b.toStdString();
        } catch (const plat::Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("ParGen.xml");
    // A file cut off before its closing tag must throw although the value in it is readable; only
    // an absent file may yield defaults.
    testing_support::writeAll(path, "<Par_Gen><Ethernet_IP1>1</Ethernet_IP1>");
    EXPECT_THROW(pargen::readFile(path), plat::Error);
}

TEST(ParGenFile, MissingFileGivesFileDefaults) {
    QTemporaryDir dir;
    // Starts at the opposite of the expected result, so the check passes only if readFile really
    // sets it. The second read likewise starts from FileMissing.
    pargen::ReadResult r = pargen::ReadResult::Read;
    EXPECT_EQ(pargen::readFile(dir.filePath("ParGen.xml"), &r), pargen::fileMissingDefaults());
    EXPECT_EQ(r, pargen::ReadResult::FileMissing);
    // An empty root is a file that exists, so the per-element defaults apply, not the missing-file
    // set; the two differ in send time and client count.
    testing_support::writeAll(dir.filePath("ParGen.xml"), "<Par_Gen/>");
    EXPECT_EQ(pargen::readFile(dir.filePath("ParGen.xml"), &r), pargen::elementDefaults());
    EXPECT_EQ(r, pargen::ReadResult::Read);
}

TEST(ParGenFile, RoundTripOfEveryValueInOrderWithTheCommentAfterTheRoot) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ParGen.xml");
    const pargen::Values v = nonDefaultValues();
    pargen::writeFile(path, v);

    EXPECT_EQ(pargen::readFile(path), v);

    const QByteArray bytes = testing_support::readAll(path);
    // The stream parse skips StartDocument, so this byte check is what notices a declaration or
    // byte order mark before the root.
    EXPECT_TRUE(bytes.startsWith("<Par_Gen>")) << bytes.left(40).toStdString();
    const Parsed p = parseIndependently(bytes);
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.firstToken, "StartElement");
    EXPECT_EQ(p.rootName, "Par_Gen");
    // Fatal on mismatch because the loop below indexes the vector by table position.
    ASSERT_EQ(p.elements.size(), 130u);
    for (int i = 0; i < pargen::kElementCount; ++i) {
        EXPECT_EQ(p.elements[static_cast<size_t>(i)].first, name(i)) << "position " << i;
        EXPECT_EQ(p.elements[static_cast<size_t>(i)].second, v[i]) << name(i).toStdString();
    }
    EXPECT_EQ(p.commentsAfterRoot, QStringList{"SW_VERSION = 1.003"});
    EXPECT_TRUE(p.otherNodesAfterRoot.isEmpty()) << p.otherNodesAfterRoot.join(',').toStdString();
}

TEST(ParGenFile, WriteFailureIsReported) {
    QTemporaryDir dir;
    // The parent folders do not exist, so the write has to end in an exception rather than pass
    // silently.
    EXPECT_THROW(pargen::writeFile(dir.filePath("missing/folder/ParGen.xml"), pargen::elementDefaults()), plat::Error);
}

TEST(ParGenValues, UnknownNameThrows) {
    pargen::Values v;
    // Indexing by an unknown name throws, unlike indexOf with its -1, so a misspelt element name
    // cannot go unnoticed.
    EXPECT_THROW(v[u"No_Such_Element"], std::out_of_range);
}
