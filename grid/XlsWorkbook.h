#pragma once
// Legacy binary workbooks (".xls"): the worksheet names, the active sheet, and a sheet's used range
// with the texts its values read as in the grid. The container and the records are read by our own
// headless readers (grid/CompoundFile.h, grid/BiffWorkbook.h); this side turns their values into
// the grid's texts. Booleans read as the numbers 1 and 0, error values are not stored. No widget.
#include "grid/BiffWorkbook.h"
#include "grid/WorkbookCells.h"

#include <QString>
#include <vector>

namespace xls {

// Why a file is refused when it is no legacy workbook at all (a plain "Incorrect XLS file" to the
// user); any other reason is a damaged or unsupported workbook and is shown.
inline constexpr const char* kNotAWorkbook = "The file is no legacy workbook";

class Reader {
public:
    // False, with `error`, when the file is no workbook this reader reads.
    bool open(const QString& path, QString* error = nullptr);
    bool open(const QByteArray& bytes, QString* error = nullptr);
    const workbook::BookInfo& info() const { return info_; }
    int findSheet(const QString& name) const;
    bool readSheet(int index, workbook::SheetData& out, QString* error = nullptr);

private:
    workbook::BookInfo info_;
    biff::Book book_;
    std::vector<int> tabs_;  // per worksheet, its index among the workbook's sheets
};

}  // namespace xls
