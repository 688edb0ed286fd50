#pragma once
// The records of a legacy binary workbook's stream (the record format of 1997 on, and the one of
// 1995 before it) that a grid needs: the sheet list, the shared texts, the date system, the number
// formats that make a number a date, and per sheet the cells' values. Texts come as UTF-16. Counts
// and sizes from the file never size memory beyond what the stream's own bytes can hold. Plain C++;
// no Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace biff {

struct SheetEntry {
    std::u16string name;
    uint32_t offset = 0;  // of the sheet's first record in the stream
    uint8_t kind = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
};

// What a sheet's records give, cell by cell (rows and columns from 0), in stream order.
class CellSink {
public:
    virtual ~CellSink() = default;
    // A number; `date` when its format shows a date or a time.
    virtual void number(uint32_t row, uint32_t col, double value, bool date) = 0;
    virtual void text(uint32_t row, uint32_t col, std::u16string_view text) = 0;
    virtual void boolean(uint32_t row, uint32_t col, bool value) = 0;
    // An error value (#DIV/0! and the like).
    virtual void error(uint32_t row, uint32_t col) = 0;
};

class Book {
public:
    // Turns the older format's 8-bit texts into UTF-16 by the workbook's code page (1252 when it
    // names none). Without one they read as Latin-1.
    using Decoder = std::function<std::u16string(std::string_view bytes, uint16_t codePage)>;

    // Reads the workbook's global records from the stream's bytes (kept for the sheets). False,
    // with `error`, when they do not read. The format of 1997 and the one before it (of 1995) read.
    bool open(std::string stream, std::string* error = nullptr, Decoder decode = {});
    const std::vector<SheetEntry>& sheets() const { return sheets_; }
    // The sheet selected when the workbook was saved (0 when it does not say).
    int activeSheet() const { return active_; }
    bool date1904() const { return date1904_; }
    // Every cell of sheet `index` to `sink`; false, with `error`, when its records do not read.
    bool readSheet(int index, CellSink& sink, std::string* error = nullptr) const;

    // The number of shared texts and one of them (for tests and tools).
    size_t sharedCount() const { return sharedAt_.size(); }
    std::u16string_view shared(size_t i) const;

private:
    bool readGlobals(std::string* error);
    bool isDateStyle(uint16_t xf) const { return xf < dateStyle_.size() && dateStyle_[xf]; }

    std::string stream_;
    Decoder decode_;
    bool older_ = false;
    uint16_t codePage_ = 1252;
    std::vector<SheetEntry> sheets_;
    int active_ = 0;
    bool date1904_ = false;
    std::u16string sharedChars_;
    std::vector<std::pair<uint32_t, uint32_t>> sharedAt_;  // start and length in sharedChars_
    std::vector<bool> dateStyle_;                          // per XF record
};

// The value an RK number (the format's compact 30-bit number) stands for.
double rkValue(uint32_t rk);

}  // namespace biff
