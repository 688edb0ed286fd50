#pragma once
// Legacy binary workbooks (".xls"), read through libfreexl: the worksheet names, and a sheet's used
// range with the texts its values read as in the grid. The library does not tell which sheet was
// active, so the first one is. Booleans reach us as the numbers 1 and 0. No widget.
// The library reads past its own buffers on some damaged files, so it runs in a child process that
// only hands back the raw values: a fault there fails the read and touches nothing here.
#include "grid/WorkbookCells.h"

#include <QString>

namespace xls {

// Why a workbook that the library opens gives no sheet: the one case known to do so.
inline constexpr const char* kNoSheetFound =
    "The legacy workbook reader finds no sheet in this file: it cannot read a workbook whose shared "
    "texts hold one that runs over three or more of the file's 8,224-byte records (a text of 4,100 "
    "characters or more, 8,200 when all its characters are Latin-1, depending on where it lies; "
    "saved as .xlsx the workbook loads)";

class Reader {
public:
    // False, with `error`, when the file is no workbook the library reads.
    bool open(const QString& path, QString* error = nullptr);
    const workbook::BookInfo& info() const { return info_; }
    int findSheet(const QString& name) const;
    bool readSheet(int index, workbook::SheetData& out, QString* error = nullptr);

private:
    QString path_;
    workbook::BookInfo info_;
};

}  // namespace xls
