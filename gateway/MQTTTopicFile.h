#pragma once
// The project file "MQTT_Set_Topic.xml": the publication table, the subscription table and the
// option that allows line breaks in templates. A row is held as one text per column of its grid
// (column 0, the row number, stays empty), so the dialog copies rows to and from its grids as they
// are and the attributes are named in one place.
#include "platform/XmlDoc.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <span>
#include <utility>
#include <vector>

namespace topicfile {

inline constexpr int kPublishColumns = 19;
inline constexpr int kSubscribeColumns = 16;
// Data rows of each grid, and so the most rows a section can keep.
inline constexpr int kMaxRows = 1024;
inline constexpr const char* kRootElement = "MQTT_Set_Topic";
inline constexpr const char* kVersionComment = "SW_VERSION = 1.003";

// An attribute of a row element: the grid column it holds, whether a row without it is malformed,
// and the cell text a row without it gets.
struct Attribute {
    int column;
    const char* name;
    bool required;
    const char* missing;
};

// A grid column the file does not keep, and the text every loaded row gets in it.
struct Unstored {
    int column;
    const char* text;
};

struct Section {
    const char* element;
    int columns;
    std::span<const Attribute> attributes;  // in the order they are written
    std::span<const Unstored> unstored;
};

const Section& publishSection();
const Section& subscribeSection();

using Row = QStringList;  // one text per grid column

struct Tables {
    std::vector<Row> publish;
    std::vector<Row> subscribe;
    bool allowCrLf = false;
};

struct ReadResult {
    Tables tables;  // what was read; after a failure, the rows before the failing one
    QString error;  // empty when the whole file was read
    // Rows of a section beyond kMaxRows, which no table can hold.
    int surplusPublish = 0;
    int surplusSubscribe = 0;
};

// A section that stands more than once in the file (a hand-edited file): each table shows one, so
// the others would be neither shown nor kept. Says which and how often; empty when none does.
QString repeatedSection(const plat::XmlElement& root);

// Reads the file's bytes. A row lacking a required attribute, or a document that is not
// well-formed, stops the reading with a message; a repeated section is reported after the first of
// each was read. A missing section reads as an empty table; a missing option as not allowed.
ReadResult readTopicFile(const QByteArray& bytes);

// Fills `doc` with the tables, every row written as it is given.
void writeTopicDocument(const Tables& tables, plat::XmlDocument& doc);

// An empty row of a section: every column empty.
Row emptyRow(const Section& section);

// A topic or filter is one line of visible text, sent as it reads: a table pasted into its one-line
// cell shows its first line only, so a tab, a line break or any other control character in it would
// go into the device unseen; an invisible character, a direction control or a mark on no letter
// makes it read as another topic than the broker gets. The position of the first such character,
// -1 when there is none.
qsizetype topicBreakAt(const QString& topic);
// Whether the character at `at` breaks the one line (a control character or a line break), rather
// than the way the topic reads.
bool isLineBreakAt(const QString& topic, qsizetype at);
// The character at `at` named for a message: "a tab (U+0009)", "a line break (U+000A)", "an
// invisible character (U+200B)", ...
QString describeTopicBreak(const QString& topic, qsizetype at);

// Two topics of one table that read alike but differ (a Cyrillic "е" for a Latin "e", "rn" for
// "m"), found as the topics are added in table order. Equal topics are not a pair. Each topic is
// looked at once.
class LookAlikeTopics {
public:
    struct Earlier {
        int index = -1;  // -1: none
        QString topic;
    };
    // The earlier topic `topic` reads like, if any; remembers `topic` at `index`.
    Earlier add(const QString& topic, int index);

private:
    QHash<QString, std::pair<QString, int>> seen_;  // skeleton -> the first topic with it and its index
};
// "looks like the Topic of row 2 but differs from it at its character 6 (U+0435 where row 2 has
// U+0065)".
QString describeLookAlike(const QString& topic, const QString& earlier, int earlierRow);

// MQTT sends a topic's length in two bytes: a topic or filter holds at most this many bytes in
// UTF-8.
inline constexpr qsizetype kMaxTopicBytes = 65535;
// Why MQTT cannot carry the topic for its length ("holds 70000 bytes in UTF-8, ..."), or empty.
QString topicLengthProblem(const QString& topic);

// The largest publication Dimension: the device keeps a publication's length in 16 bits.
inline constexpr int kMaxPublishDimension = 65535;

}  // namespace topicfile
