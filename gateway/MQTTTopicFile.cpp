/*
 * Turns the XML of the two topic tables into rows of grid texts and back. One attribute list per
 * section drives both directions: reading walks it to fill each row by column, writing walks it to
 * emit the attributes in order. The publish section is read before the subscribe section, and the
 * first malformed row stops all that would follow. Apart from that, checks on single topics find
 * characters that break or hide in a line, lengths MQTT cannot carry and topics that look alike,
 * and word the messages for them.
 */
#include "gateway/MQTTTopicFile.h"

#include "shell/TextLooks.h"

namespace topicfile {
namespace {

constexpr int kTopicColumn = 1;  // of either section

// Together with kPublishUnstored and the row number in column 0 these cover the 19 columns: 1 to
// 14 and 18 here, 15 to 17 there. A column in neither list would load as an empty cell and be
// dropped on saving. The last text is not used for a required attribute, since reading stops
// there.
constexpr Attribute kPublishAttributes[] = {
    {1, "Topic", true, ""},          {2, "Retained", true, ""},     {3, "QoS", true, ""},
    {4, "DataType", false, ""},      {5, "Dimension", false, ""},   {6, "Position", false, ""},
    {7, "IPAddress", false, ""},     {8, "FormatHex", false, "N"},  {9, "InputTemplate", false, ""},
    {10, "Template", false, ""},     {11, "OnChange", false, "N"},  {12, "OnCMD", false, "N"},
    {13, "OnTimer", false, "N"},     {14, "Time", false, ""},       {18, "Mnemonic", true, ""},
};
constexpr Unstored kPublishUnstored[] = {{15, ""}, {16, "N"}, {17, "N"}};

constexpr Attribute kSubscribeAttributes[] = {
    {1, "Topic", true, ""},          {2, "Retained", true, ""},     {3, "QoS", true, ""},
    {4, "DataType", false, ""},      {5, "Dimension", false, ""},   {6, "Position", false, ""},
    {7, "IPAddress", false, ""},     {8, "Port", false, ""},        {9, "EthType", false, ""},
    {10, "InputTemplate", false, ""}, {11, "FormatHex", false, "N"}, {12, "Template", false, ""},
    {15, "Mnemonic", true, ""},
};
constexpr Unstored kSubscribeUnstored[] = {{13, "N"}, {14, "N"}};

const Section kPublish{"MQTT_Publish", kPublishColumns, kPublishAttributes, kPublishUnstored};
const Section kSubscribe{"MQTT_Subscribe", kSubscribeColumns, kSubscribeAttributes, kSubscribeUnstored};

QString latin(const char* s) { return QString::fromLatin1(s); }

// Reads the rows of one section into `rows`; false with `error` at the first malformed row.
bool readSection(const plat::XmlElement& root, const Section& section, std::vector<Row>& rows, int& surplus,
                 QString& error) {
    const plat::XmlElement element = root.child(latin(section.element));
    if (element.isNull()) return true;
    const std::vector<plat::XmlElement> elements = element.childElements(QStringLiteral("row"));
    // With 1030 rows, 1024 are kept and the surplus is 6. The rows beyond are only counted, so an
    // error in one of them is not reported.
    const size_t kept = std::min(elements.size(), size_t(kMaxRows));
    surplus = int(elements.size() - kept);
    for (size_t i = 0; i < kept; ++i) {
        Row row = emptyRow(section);
        for (const Attribute& a : section.attributes) {
            const QString name = latin(a.name);
            // An attribute that is present but empty counts as given: an empty Topic passes here,
            // and only a row without the attribute is refused.
            if (!elements[i].hasAttribute(name)) {
                if (a.required) {
                    error = QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"%1\", row %2: the attribute "
                                           "\"%3\" is missing")
                                .arg(latin(section.element))
                                .arg(i + 1)
                                .arg(name);
                    return false;
                }
                row[a.column] = latin(a.missing);
            } else {
                row[a.column] = elements[i].attribute(name);
            }
        }
        for (const Unstored& u : section.unstored) row[u.column] = latin(u.text);
        // Refused before it reaches a cell: the window could never save it.
        if (const QString problem = topicLengthProblem(row[kTopicColumn]); !problem.isEmpty()) {
            error = QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"%1\", row %2: the attribute \"Topic\" %3")
                        .arg(latin(section.element))
                        .arg(i + 1)
                        .arg(problem);
            return false;
        }
        // Added only after its checks, so on failure the table holds exactly the complete rows
        // before the bad one.
        rows.push_back(std::move(row));
    }
    return true;
}

// Writes each attribute even when its text is empty, so a row written here does not lack a
// required one when read again. Unstored columns are left out, and value() gives an empty text
// where a row is too short.
void writeSection(plat::XmlElement& root, const Section& section, const std::vector<Row>& rows) {
    plat::XmlElement element = root.appendChild(latin(section.element));
    for (const Row& row : rows) {
        plat::XmlElement e = element.appendChild(QStringLiteral("row"));
        for (const Attribute& a : section.attributes) e.setAttribute(latin(a.name), row.value(a.column));
    }
}

}  // namespace

QString repeatedSection(const plat::XmlElement& root) {
    for (const char* name : {kPublish.element, kSubscribe.element, "MQTT_Options"}) {
        const size_t count = root.childElements(latin(name)).size();
        if (count > 1)
            return QStringLiteral("the section \"%1\" stands %2 times, where the file holds it once")
                .arg(latin(name))
                .arg(count);
    }
    return {};
}

const Section& publishSection() { return kPublish; }
const Section& subscribeSection() { return kSubscribe; }

// readSection() assigns by column number, so the row needs its full length from the start.
Row emptyRow(const Section& section) {
    Row row;
    row.reserve(section.columns);
    for (int c = 0; c < section.columns; ++c) row.append(QString());
    return row;
}

ReadResult readTopicFile(const QByteArray& bytes) {
    ReadResult result;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(bytes, &parseError)) {
        result.error = QStringLiteral("Error in \"MQTT_Set_Topic.xml\": %1").arg(parseError);
        return result;
    }
    const plat::XmlElement root = doc.root();
    // Leaving here keeps the subscribe table empty and allowCrLf false; the publish rows already
    // read stay in the result.
    if (!readSection(root, kPublish, result.tables.publish, result.surplusPublish, result.error)) return result;
    if (!readSection(root, kSubscribe, result.tables.subscribe, result.surplusSubscribe, result.error))
        return result;
    // Only exactly "Y" switches it on; "y" or a missing option reads as false.
    result.tables.allowCrLf =
        root.child(QStringLiteral("MQTT_Options")).child(QStringLiteral("Option_Allow_CR_LF")).text() == u"Y";
    // Checked last, so the tables are already filled when this error is set.
    if (const QString repeated = repeatedSection(root); !repeated.isEmpty())
        result.error = QStringLiteral("Error in \"MQTT_Set_Topic.xml\": %1; this window shows the first one only")
                           .arg(repeated);
    return result;
}

void writeTopicDocument(const Tables& tables, plat::XmlDocument& doc) {
    plat::XmlElement root = doc.createRoot(latin(kRootElement));
    doc.appendComment(latin(kVersionComment));
    writeSection(root, kPublish, tables.publish);
    writeSection(root, kSubscribe, tables.subscribe);
    root.appendChild(QStringLiteral("MQTT_Options"))
        .appendTextChild(QStringLiteral("Option_Allow_CR_LF"), tables.allowCrLf ? QStringLiteral("Y")
                                                                               : QStringLiteral("N"));
}

namespace {

// Goes by Unicode category: the control characters include tab, CR, LF and U+0085, while U+2028
// and U+2029 have separator categories of their own.
bool breaksLine(QChar c) {
    const QChar::Category k = c.category();
    return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
}

}  // namespace

qsizetype topicBreakAt(const QString& topic) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < topic.size() && at < 0; ++i)
        if (breaksLine(topic[i])) at = i;
    // Only the text before the break is searched, so a hit here is the earlier of the two. For a,
    // U+200B, b, tab the break is at 3, the search sees three characters and the result is 1.
    const looks::Found hidden = looks::firstHidden(at < 0 ? topic : topic.left(at), looks::kAllKinds);
    return hidden.at >= 0 ? hidden.at : at;
}

bool isLineBreakAt(const QString& topic, qsizetype at) { return breaksLine(topic[at]); }

QString describeTopicBreak(const QString& topic, qsizetype at) {
    if (!breaksLine(topic[at])) return looks::describe(topic, at);
    const char16_t c = topic[at].unicode();
    const char* what = c == u'\t'                                           ? "a tab"
                       : c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029 ? "a line break"
                                                                               : "a control character";
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what), looks::code(c));
}

// Only the first topic of each skeleton is kept. With "modem" added at 0, "modern" at 1 reports 0;
// a second "modem" equals the kept one and reports none, and another "modern" reports 0 again, not
// 1.
LookAlikeTopics::Earlier LookAlikeTopics::add(const QString& topic, int index) {
    const QString key = looks::skeleton(topic);
    const auto it = seen_.constFind(key);
    if (it == seen_.cend()) {
        seen_.insert(key, {topic, index});
        return {};
    }
    if (it->first == topic) return {};
    return {it->second, it->first};
}

QString describeLookAlike(const QString& topic, const QString& earlier, int earlierRow) {
    const QString row = QStringLiteral("row %1").arg(earlierRow);
    const looks::Difference d = looks::firstDifference(topic, earlier);
    return QStringLiteral("looks like the Topic of %1 but differs from it at its character %2 (%3)")
        .arg(row)
        .arg(d.character)
        .arg(looks::describeDifference(d, row));
}

QString topicLengthProblem(const QString& topic) {
    // Counted as the image encodes it, without making the bytes: an unpaired surrogate becomes a
    // replacement character of three.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < topic.size(); ++i) {
        const char16_t u = topic[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < topic.size() && topic[i + 1].isLowSurrogate()) {
            bytes += 4;
            // The pair is one character in two units; without the skip its low half would be
            // counted again as three bytes.
            ++i;
        } else {
            bytes += 3;
        }
    }
    // The limit itself is allowed: 65535 bytes pass, 65536 do not. A topic of é, € and one
    // surrogate pair counts 2 + 3 + 4 = 9.
    if (bytes <= kMaxTopicBytes) return {};
    return QStringLiteral("holds %1 bytes in UTF-8; MQTT allows a topic of at most %2").arg(bytes).arg(kMaxTopicBytes);
}

}  // namespace topicfile
