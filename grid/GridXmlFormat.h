#pragma once
// The grid's XML exchange as plain code: the writer builds the document text (one element a row,
// one child element a cell) in the encoding its declaration names, and the reader walks a parsed
// document without recursion and returns the cells to store, so a refused document changes nothing.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <pugixml.hpp>

namespace plat {
class XmlCompactDocument;
}

namespace gridxml {

enum class TXmlEncoding : uint8_t { Latin1, Windows1252, Utf8 };

// "ISO-8859-1", "windows-1252" and "UTF-8", in any case; none for another name.
std::optional<TXmlEncoding> EncodingOf(const QString& Name);
// An XML 1.0 element name.
bool IsXmlName(const QString& Name);
// Whether the encoding holds every character of Text as it stands: a name has no character
// references, so a name that fails cannot be written in that encoding.
bool InEncoding(const QString& Text, TXmlEncoding Encoding);

// Text escaped once for element content: & < > and the double quote as entities, CR as a
// character reference (the parser's line-end handling would turn it into LF), characters the
// encoding lacks as character references, characters XML 1.0 cannot hold left out. Returns the
// index in Text of the first character left out, -1 when none was.
qsizetype AppendEscaped(QString& Out, QStringView Text, TXmlEncoding Encoding);

// Lines end with CR LF. Names are checked by the caller (IsXmlName).
class TXmlWriter {
public:
    // Records: how many are to come, so the document's room is made once (0: not known). With a
    // sink the document's bytes go to it piece by piece as they are made, and Finish returns
    // nothing: a large document is never held whole.
    using TSink = std::function<void(const char* Bytes, qsizetype Size)>;
    TXmlWriter(const QString& EncodingName, TXmlEncoding Encoding, const QString& ListDescr,
               const QStringList& FieldNames, int64_t Records = 0, TSink Sink = {});
    void BeginRecord(const QString& RecordDescr);
    // Writes Text in the element of field name Field as it is when Raw (the two quotes of an empty
    // cell), else escaped. Returns the index in Text of the first character XML 1.0 cannot hold
    // (left out), -1 when none.
    qsizetype Cell(qsizetype Field, const QString& Text, bool Raw = false);
    void EndRecord(const QString& RecordDescr);
    // Closes the list and returns the document's bytes.
    QByteArray Finish();

private:
    static constexpr qsizetype kPiece = 1 << 16;
    void flush();
    TXmlEncoding FEncoding;
    QString FList;
    QStringList FOpen, FClose;  // each field's tags, made once
    int64_t FRecords = 0, FDone = 0;
    QString FText;     // the piece not yet encoded
    QByteArray FBytes;  // the document so far (with a sink: the piece not yet handed over)
    TSink FSink;
};

struct TXmlCell {
    int32_t Col = 0, Row = 0;
    QString Text;
    // When set, the text is these UTF-8 bytes of the parsed document instead (valid while the
    // document lives): the usual cell, one text as it stands, is decoded only where it is stored.
    const char* Utf8 = nullptr;
    qsizetype Utf8Size = 0;
    QString TakeText() { return Utf8 ? QString::fromUtf8(Utf8, Utf8Size) : std::move(Text); }
};

struct TXmlReadOptions {
    int32_t ColBase = 0, RowBase = 0;
    bool LevelToRow = false;
    bool LoadFieldDescr = false;
    bool HeaderNames = false;  // fixed cells or rows are saved: empty header cells get the names
    bool QuoteEmptyCells = true;
    // The document's size in bytes, if known: bounds the room made ahead for the cells.
    int64_t DocumentBytes = 0;
    // Whether the grid's cell (Col, 0) is empty before the load.
    std::function<bool(int32_t Col)> HeaderEmpty;
};

struct TXmlRead {
    bool OverLimits = false;
    std::vector<TXmlCell> Cells;  // in the order they are stored, header names among them
    int32_t ColCount = 0, RowCount = 0;
};

// Each child of Root is a record.
TXmlRead ReadRecords(pugi::xml_node Root, const TXmlReadOptions& Options);
// The same walk over the compact document of a plain file: the same cells as over its general tree.
TXmlRead ReadRecords(const plat::XmlCompactDocument& Document, const TXmlReadOptions& Options);

}  // namespace gridxml
