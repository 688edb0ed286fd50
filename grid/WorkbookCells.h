#pragma once
// What the grid exchanges with a workbook, whatever its file format: a rectangle of texts to write,
// and for reading the sheet names, the active sheet and one sheet's used range with the texts of
// its cells. Plain structs and helpers; no widget.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace workbook {

// Texts to write, row by row, from cell A1.
struct SheetTexts {
    int rows = 0, cols = 0;
    std::vector<QString> cells;  // rows * cols, row-major
    const QString& at(int row, int col) const { return cells[size_t(row) * size_t(cols) + size_t(col)]; }
};

struct BookInfo {
    QStringList sheets;  // worksheet names in workbook order
    int active = 0;      // index into `sheets`
};

// A cell's value as the grid stores it; `skip` for a value that is not stored (an error value).
// Its text lies in the sheet's blocks of characters (SheetData::chars): a million cells are a few
// hundred buffers, not a million strings.
struct CellText {
    int col = 0, row = 0;  // 1-based
    int block = -1, at = 0, size = 0;  // block -1: no text
    bool skip = false;
};

// The used range (1-based, inclusive) and the cells in it that have a value.
struct SheetData {
    int firstCol = 1, firstRow = 1, lastCol = 1, lastRow = 1;
    std::vector<CellText> cells;
    std::vector<std::unique_ptr<char16_t[]>> chars;
    qsizetype charsUsed = 0, charsRoom = 0;  // of the last block
    QStringView textOf(const CellText& c) const {
        return c.block < 0 ? QStringView() : QStringView(chars[size_t(c.block)].get() + c.at, c.size);
    }
    // Room for a text of n characters after the texts kept so far, the cell told where it lies. A
    // block holds 64 Ki characters, or one longer text alone.
    QChar* appendText(CellText& cell, qsizetype n);
    void setText(CellText& cell, QStringView text) { std::copy_n(text.data(), text.size(), appendText(cell, text.size())); }
};

// The largest sheet the formats address, and the most cells a used range may span when it is loaded
// into the grid: a file claiming more is refused rather than allocated.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;
inline constexpr long long kMaxRangeCells = 1LL << 24;

// Why spreadsheet programs refuse a sheet name, "" when they take it: 1 to 31 characters, none of
// \ / ? * [ ] :, no apostrophe first or last, and not "History" (in any case).
QString sheetNameProblem(const QString& name);

// Column letters of a 1-based column: 1 "A", 26 "Z", 27 "AA", 702 "ZZ", 703 "AAA".
QString columnName(int col);
// "B12" (an optional "$" before either part) into 1-based column and row; false for anything else
// or a place outside the sheet.
bool parseCellRef(QStringView ref, int& col, int& row);
bool parseCellRef(std::string_view ref, int& col, int& row);
// "A1:C3", "$A$1:$C$3" or a single "B2"; false for anything else.
bool parseRange(QStringView ref, int& firstCol, int& firstRow, int& lastCol, int& lastRow);

// The text a date serial number reads as: the locale's short date, and its long time when the
// value has one. `date1904` counts days from 1904 instead of 1900.
QString serialDateText(double serial, bool date1904);

// The grid's number text (plat::FloatToStr) for the cells of one workbook, the regional settings
// read once: most values take a short way to the same text.
class NumberText {
public:
    NumberText();
    // The text the grid shows for a number read from a workbook.
    QString text(double value) const;
    // The same text into `out` (room for 64 characters) for the values that take the short way:
    // its length, or -1 for a value that goes the long way.
    int shortText(double value, QChar* out) const;
    // The same for a number as a workbook writes it, when it stands in the shortest form ("12",
    // "-0.5"): into `out` (room for 64 characters) without reading it as a double; -1 otherwise.
    int plainText(std::string_view text, QChar* out) const;
    // Whether a save text is written as a number: it is one, and the grid's number text gives it
    // back unchanged; then `value` holds it.
    bool isNumber(const QString& text, double& value) const;

private:
    QChar sep_;
};

// Makes the used range fit the cells: a range that is missing, outside the sheet or does not hold
// every cell becomes the cells' bounding box (A1 for none). False when the range is larger than
// kMaxRangeCells.
bool settleUsedRange(SheetData& data, bool rangeKnown);

}  // namespace workbook
