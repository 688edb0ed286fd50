#pragma once
// Documents in the Office Open XML word-processing format (".docx"), as bytes: a new document holding
// a paragraph of text and a table, or an existing document with that text and table put in after
// the paragraph that holds a bookmark's start, or at its end, every other part and paragraph kept.
// No widget, no file access.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace docx {

enum class Align : uint8_t { Left, Centre, Right };

struct Table {
    QString text;  // the paragraph before the table
    int rows = 0, cols = 0;
    std::vector<QString> cells;  // rows * cols, row-major
    std::vector<Align> align;    // the same shape
};

// The document part's body content for the text and the table.
QByteArray tableXml(const Table& table, const char* prefix);

// A new document: the text, the table, and spelling and grammar marks hidden.
std::optional<QByteArray> newDocument(const Table& table, QString* error = nullptr);

// The document `bytes` with the text and table after the paragraph holding the start of the
// bookmark `bookmark`; when the document has no such bookmark (or `bookmark` is empty), at the end
// of the body before its section properties. Nothing, with `error`, when `bytes` do not read as a
// document.
std::optional<QByteArray> appendTable(const QByteArray& bytes, const QString& bookmark, const Table& table,
                                      QString* error = nullptr);

}  // namespace docx
