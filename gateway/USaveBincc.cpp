/*
 * Turns the gateway's saved settings into two binary images: a fixed-size bank 1 record closed by
 * a byte sum, and a bank 2 image made of a header, tables and a pool of 0-terminated texts.
 * Read_Input loads the raw files, Load_ParGen fills both records, Load_MQTT_Set_Topic adds the
 * topic tables, and Copy_Bank1 and Write_MQTT_Bank turn the records into bytes. The order is
 * fixed, because the topic step relies on the mode and area sizes that the parameter step stored.
 * Bank 2 is laid out first by computeOffsets and then written in the same sequence, so each
 * pointer is known before its text is reached. One program-wide BuildState links Create_Bin, which
 * builds the images, to Save_Bin, which puts them on disk.
 */
#include "gateway/USaveBincc.h"

#include "gateway/MQTTTopicFile.h"
#include "platform/Files.h"
#include "platform/IntConv.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/TextLooks.h"
#include "shell/UComon.h"

#include <QtGlobal>
#include <algorithm>
#include <span>

namespace USaveBincc {
namespace {

// ---- Little-endian writes into the bank-1 record. ----

void put8(TBank1& b, int at, uint32_t v) { b[at] = static_cast<uint8_t>(v); }
// Stores the low 16 bits and drops the rest. 10000 is 0x2710, so the byte at `at` becomes 0x10 and
// the next one 0x27.
void put16(TBank1& b, int at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(TBank1& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putBytes(TBank1& b, int at, std::array<uint8_t, 4> v) { std::copy(v.begin(), v.end(), b.begin() + at); }
// `to` is the last byte cleared, not one past it, so a field of width w is cleared with to = from
// + w - 1.
void zero(TBank1& b, int from, int to) { std::fill(b.begin() + from, b.begin() + to + 1, uint8_t{0}); }
// Any width other than 1 or 2 writes four bytes, so a table entry with a wrong width would
// overwrite its neighbours.
void putInt(TBank1& b, int at, int width, uint32_t v) {
    if (width == 1) put8(b, at, v);
    else if (width == 2) put16(b, at, v);
    else put32(b, at, v);
}

// ---- Little-endian appends for bank 2. ----

class LeWriter {
public:
    // Keeps a reference, so the buffer must outlive the writer. pos() counts from the start of
    // that buffer; it equals an image offset only when the buffer was empty at the start, which
    // Write_MQTT_Bank ensures by clearing it.
    explicit LeWriter(QByteArray& out) : out_(out) {}
    void u8(uint32_t v) { out_.append(static_cast<char>(static_cast<uint8_t>(v))); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    }
    void chars(const std::array<char, 4>& id) { out_.append(id.data(), 4); }
    // The appended 0 is the extra byte that Layout::take adds to each size. If one of the two
    // changes alone, every later offset is wrong.
    void text(const QByteArray& t) {
        if (t.isEmpty()) return;  // an empty text takes no bytes
        out_.append(t);
        out_.append('\0');
    }
    qsizetype pos() const { return out_.size(); }

private:
    QByteArray& out_;
};

// ---- Element lookup in "ParGen.xml": by name among the root's children, first of that name. ----

class ParGen {
public:
    explicit ParGen(plat::XmlElement root) : root_(root) {}
    // Keeps a missing element (nothing) apart from an empty one (an empty text), so that callers
    // can apply a default to the first case only.
    std::optional<QString> text(const char* name) const {
        const plat::XmlElement e = root_.child(QString::fromLatin1(name));
        if (e.isNull()) return std::nullopt;
        return e.text();
    }
    // The element as an integer; `bad` when it is missing or not an integer.
    int32_t integer(const char* name, int32_t bad) const {
        const auto t = text(name);
        if (!t) return bad;
        return plat::tryStrToInt(*t).value_or(bad);
    }
    // A switch counts as on only when its text is exactly "1".
    bool on(const char* name) const { return text(name).value_or(QString()) == u"1"; }
    // A switch read as an integer: on when it equals 1 ("01", " 1", "$1" too), as the dialog ticks it.
    bool onAsInteger(const char* name) const { return integer(name, 0) == 1; }

private:
    plat::XmlElement root_;
};

// ---- Bank 1 fields, as the parameter table gives them. ----

// Four elements <prefix>1 .. <prefix>4, one byte each in that order.
struct OctetField {
    int offset;
    const char* prefix;
    // One fallback per element, applied on its own: an address with only its third element
    // unreadable keeps the other three as they are in the file.
    std::array<uint8_t, 4> bad;
};

constexpr OctetField kProfinetIP{40, "PROFINET_IP", {192, 168, 0, 5}};
constexpr OctetField kProfinetSM{44, "PROFINET_SM", {255, 255, 255, 0}};
constexpr OctetField kProfinetGAT{48, "PROFINET_GAT", {192, 168, 0, 1}};
constexpr OctetField kEthernetIP{388, "Ethernet_IP", {192, 168, 0, 10}};
constexpr OctetField kEthernetSM{392, "Ethernet_SM", {255, 255, 255, 0}};
constexpr OctetField kEthernetGAT{396, "Ethernet_GAT", {192, 168, 0, 1}};
constexpr OctetField kWiFiDhcpFirst{1260, "WiFi_DHCP_First_IP", {192, 168, 0, 200}};
constexpr OctetField kWiFiDhcpSM{1264, "WiFi_DHCP_SM", {255, 255, 255, 0}};
constexpr OctetField kWiFiIP{1276, "WiFi_IP", {192, 168, 0, 100}};
constexpr OctetField kWiFiSM{1280, "WiFi_SM", {255, 255, 255, 0}};
constexpr OctetField kWiFiGAT{1284, "WiFi_GAT", {192, 168, 0, 1}};
constexpr OctetField kWiFi2IP{1288, "WiFi_IP2_IP", {192, 168, 0, 110}};
constexpr OctetField kWiFi2SM{1292, "WiFi_IP2_SM", {255, 255, 255, 0}};
constexpr OctetField kWiFi2GAT{1296, "WiFi_IP2_GAT", {192, 168, 0, 1}};
constexpr OctetField kSecondaryDNS{1340, "Eth_Conn_Secondary_DNS", {8, 8, 4, 4}};
constexpr OctetField kPrimaryDNS{1420, "Eth_Conn_Primary_DNS", {8, 8, 8, 8}};

struct IntField {
    int offset;
    int width;
    const char* element;
    int32_t bad;
};

// Stored low byte first: 2000 is 0x07D0, so offset 104 holds 0xD0 and offset 105 holds 0x07.
constexpr IntField kProfinetPort{104, 2, "PROFINET_PORT", 2000};
constexpr IntField kProfinetNbIn{116, 4, "PROFINET_NB_IN", 1438};
constexpr IntField kProfinetNbOut{120, 4, "PROFINET_NB_OUT", 1438};
constexpr IntField kWiFiType{1273, 1, "WiFi_Type", 0};
// Access point only (Wi-Fi type 0).
constexpr IntField kAccessPointFields[] = {
    {1259, 1, "WiFi_Secure_Type", 0},
    {1268, 4, "WiFi_Lease_Time", 86400},
};
constexpr IntField kWiFiChannel{1274, 1, "WiFi_Channel", 1};
constexpr int kAutomaticChannelOffset = 1275;
constexpr int kMaxClientOffset = 1272;
constexpr int kDhcpFlagsOffset = 1256;
constexpr int kDhcpServerOffset = 1258;
constexpr int kDiagnosticOffset = 384;

struct StringField {
    int offset;
    // Bytes the field occupies in the record. With maxChars below it, at least one 0 byte always
    // follows the text; with both equal, a text of full length fills the field and nothing ends
    // it.
    int width;
    int maxChars;
    const char* element;
    const char* missing;  // the value when the element is missing
};

// 31 characters in 32 bytes: the last byte stays 0 even for the longest name.
constexpr StringField kHostName{1300, 32, 31, "Eth_Conn_Device_Name", ""};
constexpr StringField kStationName{1012, 32, kStationNameChars, "PROFINET_NAME_STA", "devicename1"};
// A name of 32 characters fills the field completely, so its end is given by the field's width and
// not by a 0 byte. The password field below works the same way with 64.
constexpr StringField kSSID{1148, 32, 32, "WiFi_SSID", ""};
constexpr StringField kWiFiPassword{1180, 64, 64, "WiFi_PWD", ""};

void readOctets(TBank1& b, const ParGen& p, const OctetField& f) {
    // The element names are built from the prefix and a digit, "PROFINET_IP1" to "PROFINET_IP4".
    // Each number keeps only its low byte and does not affect its neighbours: 300 is stored as 44.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QByteArray(f.prefix) + char('1' + i);
        put8(b, f.offset + i, static_cast<uint32_t>(p.integer(name.constData(), f.bad[i])));
    }
}

// The DHCP server's range fields are one number made of the four elements, first + second x 2^8 +
// third x 2^16 + fourth x 2^24: an element outside 0..255 carries into (or borrows from) its neighbours.
void readAssembled(TBank1& b, const ParGen& p, const OctetField& f) {
    // For elements within 0..255 the result is the same four bytes that readOctets stores. With
    // 192, 256, 0, 200 the second element adds 2^16, so the stored bytes are 192, 0, 1, 200. The
    // sum is unsigned, so a negative element wraps instead of overflowing.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QByteArray(f.prefix) + char('1' + i);
        value += static_cast<uint32_t>(p.integer(name.constData(), f.bad[i])) << (8 * i);
    }
    put32(b, f.offset, value);
}

// A gateway address that is not in use is stored as 255.255.255.255.
void readGateway(TBank1& b, const ParGen& p, const OctetField& f, const char* enableElement) {
    // The switch must read exactly "1". With any other text, or no element at all, the four
    // address elements are not looked at.
    if (p.on(enableElement)) readOctets(b, p, f);
    else putBytes(b, f.offset, {255, 255, 255, 255});
}

void readInt(TBank1& b, const ParGen& p, const IntField& f) {
    putInt(b, f.offset, f.width, static_cast<uint32_t>(p.integer(f.element, f.bad)));
}

// One byte per character (the low byte of its 16-bit code), no terminator of its own.
void readString(TBank1& b, const ParGen& p, const StringField& f) {
    const QString text = p.text(f.element).value_or(QString::fromLatin1(f.missing));
    // A longer text is cut without a message. The whole field is cleared before the copy, so a
    // short text is followed by 0 bytes up to the field's end.
    const qsizetype n = std::min<qsizetype>(text.size(), f.maxChars);
    zero(b, f.offset, f.offset + f.width - 1);
    for (qsizetype i = 0; i < n; ++i) b[f.offset + i] = static_cast<uint8_t>(text[i].unicode() & 0xFF);
}

// ---- Bank 2 parameter fields taken from "ParGen.xml". ----

struct MqttTextField {
    const char* element;
    // Returns a reference to the field inside the given record, which lets one loop fill members
    // that sit at different depths of TMQTT. The lambdas capture nothing, so they convert to plain
    // function pointers and the table can be constexpr.
    QByteArray& (*target)(TMQTT&);
};

constexpr MqttTextField kMqttTexts[] = {
    {"MQTT_Server_URL", [](TMQTT& m) -> QByteArray& { return m.Server_Address; }},
    {"MQTT_Client_ID", [](TMQTT& m) -> QByteArray& { return m.Connect_Data.ClientID.CString; }},
    {"MQTT_Will_Topic_Name", [](TMQTT& m) -> QByteArray& { return m.Connect_Data.Will.TopicName.CString; }},
    {"MQTT_Will_Message", [](TMQTT& m) -> QByteArray& { return m.Connect_Data.Will.WillMessage.CString; }},
    {"MQTT_Connection_Topic_Name", [](TMQTT& m) -> QByteArray& { return m.onconnect.topicName.CString; }},
    {"MQTT_Connection_Message", [](TMQTT& m) -> QByteArray& { return m.onconnect.conn_message.CString; }},
    {"MQTT_Username", [](TMQTT& m) -> QByteArray& { return m.Connect_Data.Username.CString; }},
    {"MQTT_Password", [](TMQTT& m) -> QByteArray& { return m.Connect_Data.Password.CString; }},
    {"TLS_Client_Auth_Key_Password", [](TMQTT& m) -> QByteArray& { return m.TLS_Client_Key_Pass; }},
    {"NTP_Server_URL", [](TMQTT& m) -> QByteArray& { return m.NTP_Server_Address; }},
};

// The element's text goes through Load_Certificate first, which is why these entries are kept
// apart from kMqttTexts: the text may be the name of a file whose content is wanted.
constexpr MqttTextField kCertificates[] = {
    {"TLS_Server_Auth_Certificate", [](TMQTT& m) -> QByteArray& { return m.TLS_Server_Cert; }},
    {"TLS_Client_CA_Certificate", [](TMQTT& m) -> QByteArray& { return m.TLS_CA_Cert; }},
    {"TLS_Client_Auth_Certificate", [](TMQTT& m) -> QByteArray& { return m.TLS_Client_Cert; }},
    {"TLS_Client_Auth_Key", [](TMQTT& m) -> QByteArray& { return m.TLS_Client_Key; }},
};

// Integers are stored in the field's width by keeping their low bytes.
struct MqttIntField {
    const char* element;
    int32_t bad;
    void (*store)(TMQTT&, uint32_t);
};

// "Working_Mode" must stay the first entry: Load_ParGen reads a span of length 1 for the mode and
// later the rest with subspan(1). An entry put in front of it would be read in its place.
constexpr MqttIntField kMqttInts[] = {
    {"Working_Mode", 2, [](TMQTT& m, uint32_t v) { m.Mode = v; }},
    {"MQTT_Server_Port", 1883, [](TMQTT& m, uint32_t v) { m.Server_Port = static_cast<uint16_t>(v); }},
    {"MQTT_Keep_Alive", 0, [](TMQTT& m, uint32_t v) { m.Connect_Data.KeepAliveInterval = static_cast<uint16_t>(v); }},
    {"MQTT_Clean_Session", 0, [](TMQTT& m, uint32_t v) { m.Connect_Data.CleanSession = static_cast<uint8_t>(v); }},
    {"MQTT_WillFlag", 0, [](TMQTT& m, uint32_t v) { m.Connect_Data.WillFlag = static_cast<uint8_t>(v); }},
    {"MQTT_Will_Retained", 0, [](TMQTT& m, uint32_t v) { m.Connect_Data.Will.Retained = static_cast<uint8_t>(v); }},
    {"MQTT_Will_QoS", 0, [](TMQTT& m, uint32_t v) { m.Connect_Data.Will.QoS = static_cast<uint8_t>(v); }},
    {"MQTT_PublishTopicConnection", 0, [](TMQTT& m, uint32_t v) { m.onconnectFlag = static_cast<uint8_t>(v); }},
    {"MQTT_Connection_Retained", 0, [](TMQTT& m, uint32_t v) { m.onconnect.reteined = static_cast<uint8_t>(v); }},
    {"MQTT_ASync_Send_Time", 10, [](TMQTT& m, uint32_t v) { m.Time_Poll = v; }},
};

constexpr MqttIntField kTlsNtpInts[] = {
    {"TLS_Enable", 0, [](TMQTT& m, uint32_t v) { m.TLS_Flag = v; }},
    {"TLS_En_Server_Auth", 0, [](TMQTT& m, uint32_t v) { m.TLS_Server_Authentication = v; }},
    {"TLS_En_Client_Auth", 0, [](TMQTT& m, uint32_t v) { m.TLS_Client_Authentication = v; }},
    {"NTP_Poll_Time", 1000, [](TMQTT& m, uint32_t v) { m.NTP_Server_Poll = v; }},
};

void readMqttInts(TMQTT& m, const ParGen& p, std::span<const MqttIntField> fields) {
    // A negative number becomes its 32-bit two's complement before it is stored, so -1 arrives as
    // 0xFFFFFFFF, or as 0xFFFF in a 16-bit field.
    for (const MqttIntField& f : fields) f.store(m, static_cast<uint32_t>(p.integer(f.element, f.bad)));
}

// ---- Topic file helpers. ----

QString upperAscii(const QString& s) {
    // Changes only a to z, so the result does not depend on a locale and accented letters stay as
    // they are. The two cases lie 32 codes apart: 'a' is 97, 'A' is 65.
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

// Accepts "Y" and "y" and nothing else. The text is not trimmed, so " Y" counts as no, as does an
// empty text.
bool isYes(const QString& s) { return upperAscii(s) == u"Y"; }

QString topicError(const QString& what) {
    return QStringLiteral("Error in \"MQTT_Set_Topic.xml\": %1").arg(what);
}

// Attribute that the row must carry.
QString required(const plat::XmlElement& row, const char* section, int rowNumber, const char* attribute) {
    // Only the presence of the attribute is checked. An attribute that is there but empty is
    // returned as an empty text, and the caller decides whether that is allowed.
    const QString name = QString::fromLatin1(attribute);
    if (!row.hasAttribute(name))
        throw plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the attribute \"%3\" is missing")
                                         .arg(QString::fromLatin1(section))
                                         .arg(rowNumber)
                                         .arg(name)));
    return row.attribute(name);
}

// A topic or filter goes into the device as it stands: one with a tab or a line break in it (a
// table pasted into one cell of a hand-written file), or one that reads as another topic, is not
// what any table shows, so the build stops there rather than send it. An empty one is no topic at
// all: the rows after it are not dropped, the build stops at it as the topic window does.
QString requiredTopic(const plat::XmlElement& row, const char* section, int rowNumber) {
    const QString topic = required(row, section, rowNumber, "Topic");
    const auto fail = [&](const QString& what) {
        return plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the attribute \"Topic\" %3")
                                          .arg(QString::fromLatin1(section))
                                          .arg(rowNumber)
                                          .arg(what)));
    };
    // Only the test uses the trimmed copy. The topic that is returned keeps its blanks, because
    // they are part of what the broker compares.
    if (TrimCtl(topic).isEmpty())
        throw fail(QStringLiteral("is empty; fill it in or delete the row in the topic window"));
    // The checks run from the plainest problem to the most special one, and the first that fails
    // gives the message: emptiness, then length, then a character that breaks or disguises the
    // topic.
    if (const QString problem = topicfile::topicLengthProblem(topic); !problem.isEmpty()) throw fail(problem);
    const qsizetype at = topicfile::topicBreakAt(topic);
    if (at < 0) return topic;
    if (topicfile::isLineBreakAt(topic, at))
        throw fail(QStringLiteral("holds %1; a topic is one line without tabs")
                       .arg(topicfile::describeTopicBreak(topic, at)));
    throw fail(QStringLiteral("holds %1 at its character %2, which makes it read as another topic than the broker gets")
                   .arg(topicfile::describeTopicBreak(topic, at))
                   .arg(looks::characterNumber(topic, at)));
}

// Two topics of one section that read alike are two topics to the broker.
void checkLookAlike(topicfile::LookAlikeTopics& seen, const QString& topic, const char* section, int rowNumber) {
    // add() both looks for an earlier topic and remembers this one, so it must be called once per
    // row and in row order. A negative index means that no earlier topic reads alike. Each section
    // has its own `seen`, so the same topic may appear once under publish and once under
    // subscribe.
    const topicfile::LookAlikeTopics::Earlier earlier = seen.add(topic, rowNumber);
    if (earlier.index < 0) return;
    throw plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the attribute \"Topic\" %3")
                                     .arg(QString::fromLatin1(section))
                                     .arg(rowNumber)
                                     .arg(topicfile::describeLookAlike(topic, earlier.topic, earlier.index))));
}

int32_t requiredQoS(const plat::XmlElement& row, const char* section, int rowNumber) {
    // A missing attribute and a text that is not an integer are separate errors, so no default
    // level is ever put in silently.
    const QString text = required(row, section, rowNumber, "QoS");
    const auto v = plat::tryStrToInt(text);
    if (!v)
        throw plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the attribute \"QoS\" is not an integer (\"%3\")")
                                         .arg(QString::fromLatin1(section))
                                         .arg(rowNumber)
                                         .arg(text)));
    // MQTT knows three levels; any other number would go into the device as it stands.
    if (*v < 0 || *v > 2)
        throw plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the attribute \"QoS\" must be 0, 1 or 2 (\"%3\")")
                                         .arg(QString::fromLatin1(section))
                                         .arg(rowNumber)
                                         .arg(text)));
    return *v;
}

// The fields of a subscription template give the row's place in the output area: a field before
// its start or past its end would send the device outside the area, so the build stops there.
void checkTemplateRange(const QString& tmpl, int64_t areaBytes, int rowNumber) {
    int64_t lowest = 0, end = 0;
    // A template with no usable field has no range to check. The row's Position and Dimension then
    // give its place, and checkRowInArea covers them.
    if (!Template_Bit_Range(tmpl, lowest, end)) return;
    // `end` is one past the last bit, so it may equal the size of the area. With 1438 bytes the
    // limit is 11504: a field that starts at bit 11496 and is 8 bits long just fits.
    if (lowest >= 0 && end <= areaBytes * 8) return;
    throw plat::Error(topicError(QStringLiteral("section \"MQTT_Subscribe\", row %1: the attribute \"Template\" (\"%2\") "
                                                "names bits %3 to %4, outside the %5 bytes of the output area")
                                     .arg(rowNumber)
                                     .arg(tmpl)
                                     .arg(lowest)
                                     .arg(end - 1)
                                     .arg(areaBytes)));
}

// A row's value takes the bytes Position to Position + Length - 1 of its area, which the device
// reads or writes as they stand: a row the area has shrunk under since the table was saved stops
// the build rather than reach the device outside the area.
void checkRowInArea(const char* section, int rowNumber, int64_t position, int64_t length, int64_t areaBytes,
                    const char* area) {
    // The position must lie inside the area even for length 0, so an area of 0 bytes refuses each
    // row. The sums are 64-bit, so two large 32-bit values cannot wrap round and pass. In an area
    // of 1438 bytes, position 1436 with length 4 ends at 1440 and is refused; the message then
    // names byte 1439.
    if (position >= 0 && position < areaBytes && length >= 0 && position + length <= areaBytes) return;
    throw plat::Error(topicError(QStringLiteral("section \"%1\", row %2: the value at Position %3 with length %4 "
                                                "reaches byte %5, outside the %6 bytes of the %7 area")
                                     .arg(QString::fromLatin1(section))
                                     .arg(rowNumber)
                                     .arg(position)
                                     .arg(length)
                                     .arg(position + std::max<int64_t>(length, 1) - 1)
                                     .arg(areaBytes)
                                     .arg(QString::fromLatin1(area))));
}

int32_t intAttribute(const plat::XmlElement& row, const char* attribute, int32_t fallback) {
    const QString name = QString::fromLatin1(attribute);
    // A missing attribute and one that is not an integer end the same way, with the fallback and
    // no error. Attributes that must be present go through required() instead.
    if (!row.hasAttribute(name)) return fallback;
    return plat::strToIntDef(row.attribute(name), fallback);
}

// A publication's length is 16 bits in the device: a larger Dimension would arrive cut.
uint16_t publishDimension(const plat::XmlElement& row, int rowNumber) {
    // Without the attribute the length is 4. The range is tested on the full integer before the
    // cast; after it, 65540 would look like a valid 4.
    const int32_t dimension = intAttribute(row, "Dimension", 4);
    if (dimension >= 0 && dimension <= topicfile::kMaxPublishDimension) return static_cast<uint16_t>(dimension);
    throw plat::Error(topicError(QStringLiteral("section \"MQTT_Publish\", row %1: the attribute \"Dimension\" (%2) "
                                                "must be between 0 and %3")
                                     .arg(rowNumber)
                                     .arg(dimension)
                                     .arg(topicfile::kMaxPublishDimension)));
}

QString templateAttribute(const plat::XmlElement& row) {
    return row.attribute(QStringLiteral("Template"), QStringLiteral("$VALUE$"));
}

// Only the section itself has to exist. One without rows is accepted and gives an empty table.
plat::XmlElement requiredSection(const plat::XmlElement& root, const char* section) {
    const plat::XmlElement e = root.child(QString::fromLatin1(section));
    if (e.isNull())
        throw plat::Error(topicError(QStringLiteral("the section \"%1\" is missing").arg(QString::fromLatin1(section))));
    return e;
}

// ---- Offsets. The pool runs from offset 221 in one fixed order; each text's offset is where it lands. ----

class Layout {
public:
    // A text addressed by a pointer: an empty one points at the 0 byte at offset 220.
    void pointer(const QByteArray& text, uint32_t& add) { add = text.isEmpty() ? kEmptyTextOffset : take(text); }
    // A string reference: an empty one has address 0 and length 0.
    void reference(TMQTTString& s) {
        // The length is the number of UTF-8 bytes without the closing 0, not the number of
        // characters: a topic of three letters with one "é" among them has length 4.
        s.Len = static_cast<int32_t>(s.CString.size());
        s.Address = s.CString.isEmpty() ? 0 : take(s.CString);
    }
    // An empty certificate points at offset 220 with length 0. The length leaves out the 0 byte
    // that follows the text in the pool.
    void certificate(const QByteArray& text, uint32_t& add, uint32_t& len) {
        pointer(text, add);
        len = static_cast<uint32_t>(text.size());
    }
    // Reserves room for an array of fixed-size records. It must be called before the texts of
    // those records are placed, because the writer puts the whole array down first and its texts
    // after it.
    uint32_t block(uint64_t size) {
        const auto at = static_cast<uint32_t>(at_);
        at_ += size;
        return at;
    }
    uint64_t end() const { return at_; }

private:
    // The extra byte is the closing 0. A first text of 5 bytes gets offset 221 and uses 221 to
    // 226, so the next one starts at 227. Empty texts must not come here, as LeWriter::text writes
    // nothing for them.
    uint32_t take(const QByteArray& text) {
        const auto at = static_cast<uint32_t>(at_);
        at_ += static_cast<uint64_t>(text.size()) + 1;
        return at;
    }
    // Kept in 64 bits although the stored offsets have 32. With a huge input the offsets could
    // wrap, but the total stays true, and Build_Banks compares that total with the bank's capacity
    // before anything is written.
    uint64_t at_ = kBank2HeaderSize;
};

// Writes the pool texts; each must land where the layout placed it.
class PoolWriter {
public:
    // Has the same method names as Layout, so the text templates below accept either one: Layout
    // fills in the offsets by reference, and this class takes them by value and writes the bytes.
    explicit PoolWriter(LeWriter& w) : w_(w) {}
    void pointer(const QByteArray& text, uint32_t add) { put(text, add); }
    void reference(const TMQTTString& s) { put(s.CString, s.Address); }
    void certificate(const QByteArray& text, uint32_t add, uint32_t) { put(text, add); }

private:
    void put(const QByteArray& text, uint32_t add) {
        // The check is active in builds with Qt assertions only. An empty text is left out because
        // its offset is 220 or 0 and not the current position.
        Q_ASSERT(text.isEmpty() || w_.pos() == static_cast<qsizetype>(add));
        w_.text(text);
    }
    LeWriter& w_;
};

// The header's texts in pool order, shared by the layout and the writer so the two cannot differ.
template <class M, class V>
void headerTexts(M& m, V& v) {
    // M is TMQTT when the offsets are computed and const TMQTT when the bytes are written. The
    // order here is the order in the pool and differs from that of the header fields: the CA
    // certificate comes last. A text added to the record must be added here, or it gets neither an
    // offset nor bytes.
    v.pointer(m.Server_Address, m.Server_Address_Add);
    v.reference(m.Connect_Data.ClientID);
    v.reference(m.Connect_Data.Will.TopicName);
    v.reference(m.Connect_Data.Will.WillMessage);
    v.reference(m.Connect_Data.Username);
    v.reference(m.Connect_Data.Password);
    v.certificate(m.TLS_Server_Cert, m.TLS_Server_Cert_Add, m.TLS_Server_Cert_Len);
    v.certificate(m.TLS_Client_Cert, m.TLS_Client_Cert_Add, m.TLS_Client_Cert_Len);
    v.certificate(m.TLS_Client_Key, m.TLS_Client_Key_Add, m.TLS_Client_Key_Len);
    v.pointer(m.TLS_Client_Key_Pass, m.TLS_Client_Key_Add_Pass);
    v.pointer(m.NTP_Server_Address, m.NTP_Server_Address_Add);
    v.reference(m.onconnect.topicName);
    v.reference(m.onconnect.conn_message);
    v.reference(m.topic_answer_dali);
    v.certificate(m.TLS_CA_Cert, m.TLS_CA_Cert_Add, m.TLS_CA_Cert_Len);
}

// Run once with Layout and once with PoolWriter for each subscription record, after the whole
// record array, so that the texts lie behind the table that points at them.
template <class S, class V>
void subscriptionTexts(S& s, V& v) {
    v.pointer(s.Input_Template, s.Input_Template_Add);
    v.pointer(s.Output_Template, s.Output_Template_Add);
}

// The publication's counterpart of subscriptionTexts. Here the topic sits among the row's own
// texts, while the subscription topics have a separate table of references.
template <class P, class V>
void publicationTexts(P& p, V& v) {
    v.pointer(p.Description, p.Desc_Add);
    v.reference(p.Publish_Topic);
    v.pointer(p.Input_Template, p.Input_Template_Add);
    v.pointer(p.Output_Template, p.Output_Template_Add);
}

// Computes every offset and length of the record; returns the image length.
uint64_t computeOffsets(TMQTT& m) {
    // The order of the calls is the layout of the image: header texts, filter references, filter
    // texts, QoS values, subscription records and their texts, then publication records and their
    // texts. Write_MQTT_Bank repeats this order by hand, so a change here needs the same change
    // there. It must run after the last text has been set, since each length moves what follows.
    Layout layout;
    headerTexts(m, layout);
    const auto n = static_cast<uint64_t>(m.Subscribe_Data.size());
    if (n > 0) {
        // The size of all three blocks comes from Subscribe_Data, so Topic_Filters and
        // Topic_Filter_QoS must have as many entries as it has. Load_MQTT_Set_Topic sizes the
        // three together.
        m.Topic_Filters_Add = layout.block(kStringReferenceSize * n);
        for (TMQTTString& f : m.Topic_Filters) layout.reference(f);
        m.Topic_Filter_QoS_Add = layout.block(4 * n);
        m.Subscribe_Data_Add = layout.block(kSubscribeRecordSize * n);
        for (TMQTT_Subscribe_Data& s : m.Subscribe_Data) subscriptionTexts(s, layout);
    } else {
        m.Topic_Filters_Add = m.Topic_Filter_QoS_Add = m.Subscribe_Data_Add = 0;
    }
    m.Topic_Filter_Count = static_cast<int32_t>(n);
    const auto count = static_cast<uint64_t>(m.Publish_Data.size());
    if (count > 0) {
        m.Publish_Data_Add = layout.block(kPublishRecordSize * count);
        for (TMQTT_Publish_Data& p : m.Publish_Data) publicationTexts(p, layout);
    } else {
        m.Publish_Data_Add = 0;
    }
    m.Publish_Topic_Count = static_cast<int32_t>(count);
    return layout.end();
}

void writeReference(LeWriter& w, uint32_t base, const TMQTTString& s) {
    // Takes 12 bytes: the pointer, the length, the pointer again. Address 0 marks an empty string
    // and must stay 0; adding the base would turn it into a pointer to the start of the bank.
    const uint32_t ptr = s.Address == 0 ? 0 : base + s.Address;
    w.u32(ptr);
    w.u32(static_cast<uint32_t>(s.Len));
    w.u32(ptr);
}

// A single state, created on the first call and kept until the program ends. Create_Bin fills it,
// and Save_Bin and the two image getters read it, so an image stays available between separate
// calls.
BuildState& programState() {
    static BuildState state;
    return state;
}

}  // namespace

// ---- Bank 1 ----

void Init_Bank1(TBank1& b) {
    // Clearing the whole record first matters because the same state is used for every build:
    // fields that Load_ParGen skips, such as the access point fields of a station, would otherwise
    // keep values from the previous project.
    b.fill(0);
    put32(b, 0, 250000);
    put32(b, 4, 250000);
    put32(b, 12, 9600);
    // The values at 40, 44 and 48 hold only when there is no "ParGen.xml"; otherwise Load_ParGen
    // replaces them with the PROFINET address, mask and gateway. The numbers at 0, 4, 12 and 52 to
    // 57 have no entry in the field tables and stay as set here.
    putBytes(b, 40, {192, 168, 2, 205});
    putBytes(b, 44, {255, 255, 255, 0});
    putBytes(b, 48, {255, 255, 255, 255});
    put16(b, 52, 10000);
    put16(b, 54, 10001);
    put16(b, 56, 10001);
    // The end is exclusive: the eight bytes 436 to 443 are set.
    std::fill(b.begin() + 436, b.begin() + 444, uint8_t{8});
    put32(b, kBank1BaseAddressOffset, kBank2Base);
}

void Init_MQTT(TMQTT& m) {
    // Replaces the record as a whole, so topics, certificates and counts of an earlier build are
    // gone before the new ones are read.
    m = TMQTT{};
    m.Connect_Data.Struct_ID = {'M', 'Q', 'T', 'C'};
    // Protocol level 4 is the one MQTT 3.1.1 sends in its CONNECT packet.
    m.Connect_Data.MQTTVersion = 4;
    m.Connect_Data.Will.Struct_ID = {'M', 'Q', 'T', 'W'};
}

// Gives back the content of the named file, or `name` itself when it names no file in the folder,
// so an element may also hold the certificate text directly. Nothing is returned only when a file
// exists but cannot be read or is not text. An empty name comes back empty, which means no
// certificate.
std::optional<QString> Load_Certificate(const QString& name, const QString& certificatesDir, QString* error) {
    // Only a bare file name is looked up: a name with a path never reaches outside the folder.
    const bool bare = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
    if (!bare) return name;
    const QString path = certificatesDir + u'/' + name;
    if (!plat::fileExists(path)) return name;
    QString readError;
    const auto bytes = plat::readFile(path, &readError);
    if (!bytes) {
        if (error) *error = QStringLiteral("Error! Cannot read the certificate \"%1\": %2").arg(path, readError);
        return std::nullopt;
    }
    // The device takes the certificate as a 0-terminated text (PEM): a binary file (DER) would reach
    // it cut at its first 0 byte and garbled, so a control byte no text holds stops the build.
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        // The byte is taken as unsigned, so values from 0x80 up count as text. As a signed char
        // they would be negative, fall below 0x20 and be refused.
        const auto c = uint8_t(bytes->at(i));
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A) continue;
        if (error)
            *error = QStringLiteral("Error! The certificate \"%1\" is not a text file (byte 0x%2 at offset %3): "
                                    "choose the certificate in PEM form, the text that begins with \"-----BEGIN\"")
                         .arg(path)
                         .arg(int(c), 2, 16, QLatin1Char('0'))
                         .arg(i);
        return std::nullopt;
    }
    // Read as lines (CR LF, LF or CR end a line) and joined again with CR LF after every line.
    const QString text = plat::decodeText(*bytes);
    QString out;
    // A guess at the final size, with room for one added character per 32. A file with shorter
    // lines only makes the string grow again.
    out.reserve(text.size() + text.size() / 32 + 2);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Each round handles one line, and a last line without a line end gets one too: "A\nB" becomes
    // "A\r\nB\r\n". Blank lines are kept, and an empty file gives an empty text.
    while (start < n) {
        qsizetype i = start;
        while (i < n && text[i] != u'\r' && text[i] != u'\n') ++i;
        out.append(QStringView(text).mid(start, i - start));
        out.append(u"\r\n");
        // Steps over the LF of a CR LF pair. Without this the pair would count as two line ends,
        // and a blank line would follow each line of the certificate.
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    return out;
}

bool Load_ParGen(BuildState& state, const BuildInput& input, QString* error) {
    // Without the file the records keep what Init_Bank1 and Init_MQTT put there, which is why both
    // must run first. The per-field fallbacks in the tables apply only when the file exists and an
    // element in it does not.
    if (!input.parGen) return true;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(*input.parGen, &parseError)) {
        if (error) *error = QStringLiteral("Error in \"ParGen.xml\": %1").arg(parseError);
        // From here on, a failure may leave the records partly filled. That has no effect on the
        // images: Build_Banks has already emptied them and stops on false.
        return false;
    }
    const ParGen p(doc.root());
    TBank1& b = state.bank1;
    TMQTT& m = state.mqtt;

    // MQTT mode.
    readMqttInts(m, p, std::span(kMqttInts, 1));

    // Host name, DHCP flags, DNS.
    readString(b, p, kHostName);
    uint32_t flags = 0;
    put16(b, kDhcpFlagsOffset, flags);
    // Bit 0 stands for the cable and bit 1 for Wi-Fi, so both switches on give 3.
    if (p.on("Eth_Conn_DHCP_Cable")) flags |= 1u;
    if (p.on("Eth_Conn_DHCP_WiFi")) flags |= 2u;
    put16(b, kDhcpFlagsOffset, flags);
    // With the switch off, both server addresses keep the zeros from Init_Bank1. The fallback
    // addresses in the table apply only when the switch is on and an element is missing or not a
    // number.
    if (p.on("Eth_Conn_Enable_DNS")) {
        readOctets(b, p, kPrimaryDNS);
        readOctets(b, p, kSecondaryDNS);
    }

    // PROFINET.
    readOctets(b, p, kProfinetIP);
    readOctets(b, p, kProfinetSM);
    readGateway(b, p, kProfinetGAT, "PROFINET_EN_GAT");
    readInt(b, p, kProfinetPort);
    readString(b, p, kStationName);
    // Load_MQTT_Set_Topic reads this size and the next back from bank 1 to check the rows against,
    // so both must be stored before the topic file is handled.
    readInt(b, p, kProfinetNbIn);
    readInt(b, p, kProfinetNbOut);
    // 0 means "no diagnostic address", so the address is stored plus one.
    // An address that is missing or no number is address 0, as the dialog shows it.
    uint32_t diagnostic = 0;
    // With the switch on, address 0 is stored as 1 and address 255 as 256. With it off, 0 is
    // stored whatever the address element holds.
    if (p.on("PROFINET_ENABLE_DIAGNOSTIC"))
        diagnostic = static_cast<uint32_t>(p.integer("PROFINET_DIAGNOSTIC_ADDRESS", 0)) + 1u;
    put32(b, kDiagnosticOffset, diagnostic);

    // MQTT parameters.
    readMqttInts(m, p, std::span(kMqttInts).subspan(1));
    // A missing element gives an empty text, which takes no room in the pool. The texts are held
    // as UTF-8 from here on, because the lengths and offsets are counted in bytes.
    for (const MqttTextField& f : kMqttTexts) f.target(m) = p.text(f.element).value_or(QString()).toUtf8();
    // The Will and connection topics follow the topic tables' rule: one line without tabs. The
    // device would use a topic with a tab or a line break that no box of the window shows.
    for (const char* element : {"MQTT_Will_Topic_Name", "MQTT_Connection_Topic_Name"}) {
        const QString topic = p.text(element).value_or(QString());
        if (const qsizetype at = topicfile::topicBreakAt(topic); at >= 0) {
            if (error)
                *error = QStringLiteral("Error in \"ParGen.xml\": the element \"%1\" holds %2; a topic is one line "
                                        "without tabs")
                             .arg(QString::fromLatin1(element), topicfile::describeTopicBreak(topic, at));
            return false;
        }
    }
    // MQTT knows three levels; the byte of any other number would go into the device as it stands.
    if (const int32_t qos = p.integer("MQTT_Will_QoS", 0); qos < 0 || qos > 2) {
        // The test looks at the whole integer from the file and not at the byte stored above: 256
        // would have been stored as 0 and would look like a valid level. A missing or unreadable
        // element counts as 0 and passes.
        if (error)
            *error = QStringLiteral("Error in \"ParGen.xml\": the element \"MQTT_Will_QoS\" must be 0, 1 or 2 "
                                    "(\"%1\")")
                         .arg(p.text("MQTT_Will_QoS").value_or(QString()));
        return false;
    }

    // Ethernet.
    readOctets(b, p, kEthernetIP);
    readOctets(b, p, kEthernetSM);
    readGateway(b, p, kEthernetGAT, "Ethernet_EN_GAT");

    // Wi-Fi.
    // Access point (0) or station (1): any other number is a position the dialog's list does not
    // have, and the dialog lays out and checks the station for it, so the device gets the station.
    const uint8_t wifiType = p.integer(kWiFiType.element, kWiFiType.bad) == 0 ? 0 : 1;
    // A missing type, or one that is not a number, counts as 0 and gives an access point. 7 and -1
    // both give 1, a station.
    put8(b, kWiFiType.offset, wifiType);
    readOctets(b, p, kWiFiIP);
    readOctets(b, p, kWiFiSM);
    readGateway(b, p, kWiFiGAT, "WiFi_EN_Gateway");
    QString protocol1, protocol2;
    // The second address set applies only to a station. For an access point the test stops at the
    // first condition, and Get_Device_Protocols is not called.
    if (wifiType == 1 && Get_Device_Protocols(protocol1, protocol2) == 2) {
        readOctets(b, p, kWiFi2IP);
        readOctets(b, p, kWiFi2SM);
        readGateway(b, p, kWiFi2GAT, "WiFi_IP2_EN_Gateway");
    } else {
        zero(b, kWiFiGAT.offset, kWiFi2SM.offset + 3);
    }
    readString(b, p, kSSID);
    readString(b, p, kWiFiPassword);
    // For a station none of these fields is read, and they keep the zeros from Init_Bank1.
    if (wifiType == 0) {
        // 1 or 0: the dialog ticks the server for an integer equal to 1 only.
        put8(b, kDhcpServerOffset, p.onAsInteger("WiFi_EN_DHCP") ? 1u : 0u);
        for (const IntField& f : kAccessPointFields) readInt(b, p, f);
        readAssembled(b, p, kWiFiDhcpFirst);
        readAssembled(b, p, kWiFiDhcpSM);
        const auto maxClient = p.text("WiFi_Max_Client");
        const auto maxClientValue = maxClient ? plat::tryStrToInt(*maxClient) : std::nullopt;
        // The number is stored plus one: "3" gives 4 and "0" gives 1. A missing or unreadable
        // element gives 10, the same as "9".
        put8(b, kMaxClientOffset, maxClientValue ? static_cast<uint32_t>(*maxClientValue) + 1u : 10u);
        readInt(b, p, kWiFiChannel);
        // Looks at the byte just stored, so it must come after the channel has been read. Channel
        // 0 turns the automatic choice on; a missing channel is stored as 1 and leaves it off.
        put8(b, kAutomaticChannelOffset, b[kWiFiChannel.offset] == 0 ? 1u : 0u);
    }

    // TLS and NTP.
    readMqttInts(m, p, kTlsNtpInts);
    // The certificates are loaded whatever TLS_Flag says, so a file that cannot be used stops the
    // build even with TLS off. Load_Certificate has already filled in the message when it returns
    // nothing.
    for (const MqttTextField& f : kCertificates) {
        const auto cert = Load_Certificate(p.text(f.element).value_or(QString()), input.certificatesDir, error);
        if (!cert) return false;
        f.target(m) = cert->toUtf8();
    }
    m.onconnect.qos = 0;
    m.topic_answer_dali = TMQTTString{};
    m.TLS_Client_Key_Password = 0;
    return true;
}

bool Load_MQTT_Set_Topic(BuildState& state, const BuildInput& input, QString* error) {
    TMQTT& m = state.mqtt;
    // Reset before the file is looked at, since the state outlives a build and would otherwise
    // carry over the option of the last project.
    state.allowCrLf = false;
    if (input.topics) {
        plat::XmlDocument doc;
        QString parseError;
        if (!doc.loadBytes(*input.topics, &parseError)) {
            if (error) *error = topicError(parseError);
            return false;
        }
        const plat::XmlElement root = doc.root();
        try {
            // Only a capital "Y" turns the option on. The row flags below go through isYes, which
            // takes "y" as well.
            state.allowCrLf =
                root.child(QStringLiteral("MQTT_Options")).child(QStringLiteral("Option_Allow_CR_LF")).text() == u"Y";
            // A second section would be left out of the image without a word.
            if (const QString repeated = topicfile::repeatedSection(root); !repeated.isEmpty())
                throw plat::Error(topicError(repeated));
            const plat::XmlElement publish = requiredSection(root, "MQTT_Publish");
            const plat::XmlElement subscribe = requiredSection(root, "MQTT_Subscribe");
            // In modes 0 and 3 a publication gets no data type, length or position: they stay 0
            // and the input area is not checked. Subscriptions follow a different rule further
            // down and skip this part in mode 0 only.
            const bool mapping = m.Mode != 0 && m.Mode != 3;
            // The sizes of the areas as bank 1 carries them.
            const auto areaBytes = [&state](const IntField& f) {
                // Puts the four bytes together again, low byte first: 1438 is stored as 9E 05 00
                // 00, and 158 + 5 x 256 gives 1438. The bytes are widened to 64 bits before the
                // shift, so the result cannot turn negative.
                const uint8_t* nb = state.bank1.data() + f.offset;
                return int64_t(nb[0]) | int64_t(nb[1]) << 8 | int64_t(nb[2]) << 16 | int64_t(nb[3]) << 24;
            };
            const int64_t inputAreaBytes = areaBytes(kProfinetNbIn);
            const int64_t outputAreaBytes = areaBytes(kProfinetNbOut);

            const std::vector<plat::XmlElement> pubRows = publish.childElements(QStringLiteral("row"));
            // Each row starts from a default record, so a field that the mode leaves out is 0 and
            // not what an earlier build had there.
            m.Publish_Data.assign(pubRows.size(), TMQTT_Publish_Data{});
            topicfile::LookAlikeTopics pubSeen;
            for (size_t i = 0; i < pubRows.size(); ++i) {
                const plat::XmlElement& row = pubRows[i];
                // Counted from 1 for the messages, while the vectors count from 0.
                const int number = static_cast<int>(i) + 1;
                TMQTT_Publish_Data& d = m.Publish_Data[i];
                const QString topic = requiredTopic(row, "MQTT_Publish", number);
                checkLookAlike(pubSeen, topic, "MQTT_Publish", number);
                d.Publish_Topic.CString = topic.toUtf8();
                d.Retained = isYes(required(row, "MQTT_Publish", number, "Retained")) ? 1 : 0;
                d.QoS = static_cast<uint32_t>(requiredQoS(row, "MQTT_Publish", number));
                d.Options = 0;
                // The three triggers can be combined: OnChange with OnTimer gives 1 + 4 = 5. A
                // missing one counts as off, whereas "Retained" must be present in each row.
                if (isYes(row.attribute(QStringLiteral("OnChange")))) d.Options |= 1u;
                if (isYes(row.attribute(QStringLiteral("OnCMD")))) d.Options |= 2u;
                if (isYes(row.attribute(QStringLiteral("OnTimer")))) d.Options |= 4u;
                d.Timer = 0;
                // The time is used only with the timer trigger. A "Time" left in a row whose timer
                // is off is ignored, and one that is not an integer counts as 0.
                if (d.Options & 4u)
                    d.Timer = static_cast<uint32_t>(plat::strToIntDef(TrimCtl(row.attribute(QStringLiteral("Time"))), 0));
                if (mapping) {
                    d.Type_Data = static_cast<uint16_t>(DataType_Code(row.attribute(QStringLiteral("DataType"))));
                    d.Length = publishDimension(row, number);
                    const int32_t position = intAttribute(row, "Position", 0);
                    // Must come before the cast below, which would turn a negative position into a
                    // very large one.
                    checkRowInArea("MQTT_Publish", number, position, d.Length, inputAreaBytes, "input");
                    d.Position = static_cast<uint32_t>(position);
                }
                d.Output_Template = Remove_CR_LF(templateAttribute(row), state.allowCrLf).toUtf8();
                d.Input_Template.clear();
                d.Source_IP_Address = 0;
                // The attribute must be there but may be empty. An empty description takes no room
                // and points at the 0 byte at offset 220.
                d.Description = required(row, "MQTT_Publish", number, "Mnemonic").toUtf8();
            }

            std::vector<plat::XmlElement> subRows = subscribe.childElements(QStringLiteral("row"));
            // In mode 0 only the first row is used. The others are dropped before the loop, so
            // errors in them do not stop the build. The publication table has no such limit.
            if (m.Mode == 0 && subRows.size() > 1) subRows.resize(1);
            const size_t n = subRows.size();
            // These three run in parallel: entry i of each belongs to row i, and computeOffsets
            // relies on their equal size.
            m.Topic_Filters.assign(n, TMQTTString{});
            m.Topic_Filter_QoS.assign(n, 0);
            m.Subscribe_Data.assign(n, TMQTT_Subscribe_Data{});
            topicfile::LookAlikeTopics subSeen;
            for (size_t i = 0; i < n; ++i) {
                const plat::XmlElement& row = subRows[i];
                const int number = static_cast<int>(i) + 1;
                TMQTT_Subscribe_Data& d = m.Subscribe_Data[i];
                const QString topic = requiredTopic(row, "MQTT_Subscribe", number);
                checkLookAlike(subSeen, topic, "MQTT_Subscribe", number);
                m.Topic_Filters[i].CString = topic.toUtf8();
                m.Topic_Filter_QoS[i] = requiredQoS(row, "MQTT_Subscribe", number);
                // Subscription templates keep their line breaks whatever the option says.
                const QString tmpl = templateAttribute(row);
                d.Input_Template = tmpl.toUtf8();
                if (m.Mode != 0) {
                    d.Type_SubData = DataType_Code(row.attribute(QStringLiteral("DataType")));
                    // Position and Dimension are only the fallback, 0 and 4 when missing or
                    // unreadable. If the template has a usable field, the bytes it covers replace
                    // both.
                    int64_t position = intAttribute(row, "Position", 0), length = intAttribute(row, "Dimension", 4);
                    // Must run before Template_Byte_Range: it refuses a start below 0, for which
                    // the division by 8 would give a wrong first byte.
                    checkTemplateRange(tmpl, outputAreaBytes, number);
                    int64_t first = 0, count = 0;
                    if (Template_Byte_Range(tmpl, first, count)) {
                        // The count takes in the byte after a field that ends on a byte's last bit;
                        // at the end of the area there is no such byte to give the device.
                        position = first;
                        // For a field over bits 11496 to 11503 of a 1438-byte area, `first` is
                        // 1437 and `count` is 2. Only one byte is left in the area, so the length
                        // becomes 1.
                        length = std::min(count, outputAreaBytes - first);
                    }
                    checkRowInArea("MQTT_Subscribe", number, position, length, outputAreaBytes, "output");
                    d.Position = static_cast<uint32_t>(position);
                    d.Length = static_cast<uint32_t>(length);
                }
                d.Output_Template.clear();
                d.IP_Address = 0;
                d.Port = 0;
                d.Proto = 0;
            }
        } catch (const plat::Error& e) {
            // The row helpers report problems by throwing. They end here as a text for the caller,
            // so one bad row stops the whole build.
            if (error) *error = e.message();
            return false;
        }
    }
    // Also runs when there is no topic file: the header texts need their offsets in any case, and
    // both tables then count 0 rows.
    state.bank2Length = computeOffsets(m);
    return true;
}

qsizetype Write_MQTT_Bank(const TMQTT& m, uint32_t base, QByteArray& out) {
    // The image must start at position 0, because the positions checked below are offsets from the
    // start of the bank. computeOffsets must have run on `m` since its last change; nothing is
    // recalculated here.
    out.clear();
    LeWriter w(out);
    const TMQTTPacket_ConnectData& c = m.Connect_Data;
    w.u32(m.Mode);                                   // 0
    w.u32(m.Time_Poll);                              // 4
    // Offsets become absolute addresses by adding the base. An empty text addressed this way
    // points at base + 220 and so reads as an empty string, not as a null pointer.
    w.u32(base + m.Server_Address_Add);              // 8
    w.u16(m.Server_Port);                            // 12
    w.chars(c.Struct_ID);                            // 14
    w.u32(static_cast<uint32_t>(c.Struct_Version));  // 18
    w.u8(c.MQTTVersion);                             // 22
    writeReference(w, base, c.ClientID);             // 23
    w.u16(c.KeepAliveInterval);                      // 35
    w.u8(c.CleanSession);                            // 37
    w.u8(c.WillFlag);                                // 38
    w.chars(c.Will.Struct_ID);                       // 39
    w.u32(static_cast<uint32_t>(c.Will.Struct_Version));  // 43
    writeReference(w, base, c.Will.TopicName);       // 47
    writeReference(w, base, c.Will.WillMessage);     // 59
    w.u8(c.Will.Retained);                           // 71
    w.u8(c.Will.QoS);                                // 72
    writeReference(w, base, c.Username);             // 73
    writeReference(w, base, c.Password);             // 85
    w.u32(static_cast<uint32_t>(m.Topic_Filter_Count));  // 97
    w.u32(base + m.Topic_Filters_Add);               // 101
    w.u32(base + m.Topic_Filter_QoS_Add);            // 105
    w.u32(base + m.Subscribe_Data_Add);              // 109
    w.u32(static_cast<uint32_t>(m.Publish_Topic_Count));  // 113
    w.u32(base + m.Publish_Data_Add);                // 117
    w.u32(m.TLS_Flag);                               // 121
    w.u32(m.TLS_Server_Authentication);              // 125
    w.u32(base + m.TLS_Server_Cert_Add);             // 129: certificates go pointer first, then length
    w.u32(m.TLS_Server_Cert_Len);                    // 133
    w.u32(m.TLS_Client_Authentication);              // 137
    w.u32(base + m.TLS_Client_Cert_Add);             // 141
    w.u32(m.TLS_Client_Cert_Len);                    // 145
    w.u32(base + m.TLS_Client_Key_Add);              // 149
    w.u32(m.TLS_Client_Key_Len);                     // 153
    w.u32(m.TLS_Client_Key_Password);                // 157
    w.u32(base + m.TLS_Client_Key_Add_Pass);         // 161
    w.u32(base + m.NTP_Server_Address_Add);          // 165
    w.u32(m.NTP_Server_Poll);                        // 169
    w.u8(m.onconnectFlag);                           // 173
    writeReference(w, base, m.onconnect.topicName);  // 174
    writeReference(w, base, m.onconnect.conn_message);  // 186
    w.u8(m.onconnect.reteined);                      // 198
    w.u8(m.onconnect.qos);                           // 199
    writeReference(w, base, m.topic_answer_dali);    // 200
    w.u32(base + m.TLS_CA_Cert_Add);                 // 212
    w.u32(m.TLS_CA_Cert_Len);                        // 216
    w.u8(0);                                         // 220: the empty text
    // Guards the header's length: a field added or widened above without a change to
    // kBank2HeaderSize would shift the pool away from the offsets already computed.
    Q_ASSERT(w.pos() == kBank2HeaderSize);

    PoolWriter pool(w);
    headerTexts(m, pool);
    // The same condition under which computeOffsets reserved these blocks. With no rows nothing is
    // written, and the publication part follows the header texts directly.
    if (!m.Subscribe_Data.empty()) {
        Q_ASSERT(w.pos() == static_cast<qsizetype>(m.Topic_Filters_Add));
        for (const TMQTTString& f : m.Topic_Filters) writeReference(w, base, f);
        // A second loop, because the references must form one unbroken array with their texts
        // behind it. Writing each text next to its reference would break both.
        for (const TMQTTString& f : m.Topic_Filters) pool.reference(f);
        Q_ASSERT(w.pos() == static_cast<qsizetype>(m.Topic_Filter_QoS_Add));
        for (int32_t q : m.Topic_Filter_QoS) w.u32(static_cast<uint32_t>(q));
        Q_ASSERT(w.pos() == static_cast<qsizetype>(m.Subscribe_Data_Add));
        // One record is 27 bytes long without padding, the last field being 1 byte at 26.
        // kSubscribeRecordSize has to match, since computeOffsets reserves the table with it.
        for (const TMQTT_Subscribe_Data& s : m.Subscribe_Data) {
            w.u32(s.Position);                        // 0
            w.u32(s.Length);                          // 4
            w.u32(s.Type_SubData);                    // 8
            w.u32(base + s.Input_Template_Add);       // 12
            w.u32(base + s.Output_Template_Add);      // 16
            w.u32(s.IP_Address);                      // 20
            w.u16(s.Port);                            // 24
            w.u8(s.Proto);                            // 26
        }
        for (const TMQTT_Subscribe_Data& s : m.Subscribe_Data) subscriptionTexts(s, pool);
    }
    if (!m.Publish_Data.empty()) {
        Q_ASSERT(w.pos() == static_cast<qsizetype>(m.Publish_Data_Add));
        // One record is 49 bytes long, the last field being 4 bytes at 45, and kPublishRecordSize
        // has to match. The numbers beside the fields are offsets within the record.
        for (const TMQTT_Publish_Data& p : m.Publish_Data) {
            w.u32(base + p.Desc_Add);                 // 0
            writeReference(w, base, p.Publish_Topic); // 4
            w.u8(p.Retained);                         // 16
            w.u32(p.QoS);                             // 17
            w.u32(base + p.Input_Template_Add);       // 21
            w.u32(base + p.Output_Template_Add);      // 25
            w.u32(p.Source_IP_Address);               // 29
            w.u32(p.Position);                        // 33
            w.u16(p.Length);                          // 37
            w.u16(p.Type_Data);                       // 39
            w.u32(p.Timer);                           // 41
            w.u32(p.Options);                         // 45
        }
        for (const TMQTT_Publish_Data& p : m.Publish_Data) publicationTexts(p, pool);
    }
    return out.size();
}

QByteArray Copy_Bank1(TBank1& b) {
    uint32_t sum = 0;
    // Adds up the bytes in front of the checksum field and leaves the field itself out, so calling
    // this again on the same record gives the same sum. Any change to those bytes must be made
    // before the call, and the sum is also written back into `b`.
    for (int i = 0; i < kBank1ChecksumOffset; ++i) sum += b[i];
    put32(b, kBank1ChecksumOffset, sum);
    return QByteArray(reinterpret_cast<const char*>(b.data()), kBank1Size);
}

bool Build_Banks(BuildState& state, const BuildInput& input, QString* error) {
    // Emptied before anything can fail, so that after a failed build Save_Bin finds no images and
    // refuses, instead of saving those of the build before.
    state.bank1Image.clear();
    state.bank2Image.clear();
    Init_Bank1(state.bank1);
    Init_MQTT(state.mqtt);
    if (!Load_ParGen(state, input, error)) return false;
    if (!Load_MQTT_Set_Topic(state, input, error)) return false;
    // The updater writes bank 2 from 0x80000 up to 0xFFFFF: a larger image would overrun it.
    if (state.bank2Length > static_cast<uint64_t>(kBank2Capacity)) {
        if (error)
            *error = QStringLiteral("Error! The configuration image \"bank2.bin\" would take %1 bytes, more than the "
                                    "%2 bytes of its memory area. Reduce the topics, templates or certificates. "
                                    "No image was written.")
                         .arg(static_cast<qulonglong>(state.bank2Length))
                         .arg(kBank2Capacity);
        return false;
    }
    put32(state.bank1, kBank1BaseAddressOffset, kBank2Base);
    QByteArray bank2;
    // Cast and reservation are reasonable only after the capacity check above; before it, the
    // computed length could be of any size.
    bank2.reserve(static_cast<qsizetype>(state.bank2Length));
    Write_MQTT_Bank(state.mqtt, kBank2Base, bank2);
    Q_ASSERT(static_cast<uint64_t>(bank2.size()) == state.bank2Length);
    state.bank2Image = std::move(bank2);
    // Bank 1 is turned into bytes last, because its sum must cover the final content of the
    // record.
    state.bank1Image = Copy_Bank1(state.bank1);
    return true;
}

bool Save_Banks(const BuildState& state, const QString& binDir, QString* error) {
    const struct {
        const char* name;
        // A reference to the image held by the state, so the table copies no image data. It is
        // used only within this call.
        const QByteArray& image;
    } files[] = {{"bank1.bin", state.bank1Image}, {"bank2.bin", state.bank2Image}};
    // The folder is the program's own: a project copied or unpacked without it (empty folders are
    // often dropped) must still be updatable.
    if (!plat::forceDirectories(binDir)) {
        if (error) *error = QStringLiteral("Error! Cannot create the folder \"%1\".").arg(binDir);
        return false;
    }
    for (const auto& f : files) {
        const QString path = binDir + u'/' + QString::fromLatin1(f.name);
        QString writeError;
        if (!plat::atomicWrite(path, f.image, &writeError)) {
            if (error) *error = QStringLiteral("Error! Cannot write \"%1\": %2").arg(path, writeError);
            return false;
        }
    }
    return true;
}

bool Read_Input(const QString& parGenFile, const QString& topicFile, const QString& certificatesDir,
                BuildInput& input, QString* error) {
    // Starts from an empty input, so a file absent this time does not leave the bytes of an
    // earlier read.
    input = BuildInput{};
    input.certificatesDir = certificatesDir;
    const struct {
        const QString& path;
        std::optional<QByteArray>& bytes;
    } sources[] = {{parGenFile, input.parGen}, {topicFile, input.topics}};
    for (const auto& s : sources) {
        // A file that does not exist is no error: its entry stays empty, and the matching load
        // step works with defaults. A file that exists but cannot be read stops the build, since
        // defaults would then hide the user's settings.
        if (!plat::fileExists(s.path)) continue;
        QString readError;
        s.bytes = plat::readFile(s.path, &readError);
        if (!s.bytes) {
            if (error) *error = QStringLiteral("Error! Cannot read \"%1\": %2").arg(s.path, readError);
            return false;
        }
    }
    return true;
}

QString Remove_CR_LF(const QString& text, bool allow) {
    // With the option on, the text passes unchanged. Otherwise both characters are removed with
    // nothing in their place: "a\r\nb" becomes "ab".
    if (allow) return text;
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

// Finds the span of bits covered by the fields between pairs of '@'. The character after the
// opening '@' is skipped, then comes start.length, or a length alone with start 0. In "@x8.16@
// @x32.4@" the fields cover 8 to 23 and 32 to 35, giving lowestBit 8 and endBit 36. Without a
// usable field it returns false and leaves both outputs untouched.
bool Template_Bit_Range(const QString& tmpl, int64_t& lowestBit, int64_t& endBit) {
    const qsizetype at = tmpl.indexOf(u'@');
    if (at < 0) return false;
    QStringView s = QStringView(tmpl).mid(at + 1);
    if (!s.contains(u'@')) return false;
    // Only the lowest start and the highest end matter, so no list of fields is kept and any
    // number of fields is taken; 64-bit sums cannot overflow with 32-bit operands.
    bool found = false;
    int64_t lowest = 0, highestEnd = 0;
    while (!s.isEmpty()) {
        const qsizetype close = s.indexOf(u'@');
        // Nothing is left after the skipped character when `close` is 0 or 1, and `close` is -1
        // when the last field is not closed. Each case gives an empty field, which counts as
        // length 0 and is ignored.
        const QStringView field = close > 1 ? s.mid(1, close - 1) : QStringView();
        const qsizetype dot = field.indexOf(u'.');
        int64_t a = 0, b = 0;
        if (dot >= 0) {
            a = plat::tryStrToInt(TrimCtl(field.left(dot).toString())).value_or(0);
            b = plat::tryStrToInt(TrimCtl(field.mid(dot + 1).toString())).value_or(0);
        } else {
            b = plat::tryStrToInt(TrimCtl(field.toString())).value_or(0);
        }
        // A field of length 0 or less, or with an unreadable length, takes no part in the range. A
        // negative start is kept, so that checkTemplateRange can refuse it.
        if (b > 0) {
            lowest = found ? std::min(lowest, a) : a;
            highestEnd = found ? std::max(highestEnd, a + b) : a + b;
            found = true;
        }
        if (close < 0) break;
        s = s.mid(close + 1);
        const qsizetype next = s.indexOf(u'@');
        // Moves past the text between two fields, up to the character after the next opening '@'.
        // If there is none, the view becomes empty and the loop ends.
        s = next >= 0 ? s.mid(next + 1) : QStringView();
    }
    if (!found) return false;
    lowestBit = lowest;
    endBit = highestEnd;
    return true;
}

bool Template_Byte_Range(const QString& tmpl, int64_t& firstByte, int64_t& byteCount) {
    int64_t lowest = 0, end = 0;
    if (!Template_Bit_Range(tmpl, lowest, end)) return false;
    firstByte = lowest / 8;
    // `end` is one past the last bit, so end / 8 is the byte holding the bit after the range. Bits
    // 8 to 35 give end 36, first byte 1 and count 4 - 1 + 1 = 4. A range ending on a byte border
    // counts one byte more: bits 0 to 7 give 2.
    byteCount = end / 8 - firstByte + 1;
    return true;
}

uint32_t DataType_Code(const QString& text) {
    static constexpr struct {
        const char16_t* name;
        uint32_t code;
    } kCodes[] = {{u"STRING", 0}, {u"INT", 1}, {u"FLOAT", 2}, {u"BASE64", 3}, {u"SINT", 4}};
    // Trimmed and in capitals, so " float " is found as FLOAT. A text not in the list, or an empty
    // one, gives 0, the same code as STRING, and no error.
    const QString key = upperAscii(TrimCtl(text));
    for (const auto& c : kCodes)
        if (key == QStringView(c.name)) return c.code;
    return 0;
}

bool Create_Bin(QString* error) {
    BuildState& state = programState();
    BuildInput input;
    if (!Read_Input(g_ParGenFile, g_MQTTSetTopicFile, g_ProjectPath + QStringLiteral("/Certificates"), input, error)) {
        // Build_Banks, which normally empties the images, is not reached on this path. Without
        // these two lines Save_Bin could still write the images of an earlier build.
        state.bank1Image.clear();
        state.bank2Image.clear();
        return false;
    }
    return Build_Banks(state, input, error);
}

bool Save_Bin(QString* error) {
    const BuildState& state = programState();
    // Both images are filled at the end of a successful build, so an empty one means that
    // Create_Bin has not run or has failed.
    if (state.bank1Image.isEmpty() || state.bank2Image.isEmpty()) {
        if (error) *error = QStringLiteral("Error! The configuration images have not been built.");
        return false;
    }
    return Save_Banks(state, g_ProjectPath + QStringLiteral("/bin"), error);
}

bool Build_Images(QString* error) {
    QString message;
    // Saving is tried only after a successful build. The message goes into a local text first, so
    // that the dialog can show it even when the caller passes no `error`.
    if (Create_Bin(&message) && Save_Bin(&message)) return true;
    plat::dialogs().error(message);
    if (error) *error = message;
    return false;
}

// The reference leads into the shared state: it is empty until a build succeeds, and its content
// changes with the next Create_Bin. A caller that needs the bytes for longer should take a copy.
const QByteArray& Bank1_Image() { return programState().bank1Image; }
const QByteArray& Bank2_Image() { return programState().bank2Image; }

}  // namespace USaveBincc
