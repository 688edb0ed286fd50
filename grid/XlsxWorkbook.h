#pragma once
// Workbooks in the Office Open XML spreadsheet format (".xlsx", ".xlsm"), read and written as bytes.
// Writing makes a new workbook with one sheet, or puts one sheet into an existing workbook and keeps
// its other parts as they were. Reading gives the worksheet names, the active sheet and a sheet's
// used range with the texts its values read as in the grid. No widget, no file access.
#include "grid/WorkbookCells.h"
#include "platform/Zip.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace xlsx {

// A new workbook holding one sheet. `macroEnabled` gives the main part the content type that a
// ".xlsm" name asks for.
std::optional<QByteArray> newWorkbook(const QString& sheetName, const workbook::SheetTexts& texts,
                                      bool macroEnabled, QString* error = nullptr);

// The workbook `bytes` with the named sheet (names compare without regard to case) replaced by the
// texts, or added after the others when it has none; every other part is carried over unchanged,
// except the formula calculation chain and the replaced sheet's relationships, which would name
// cells and objects the new sheet no longer has.
// Nothing, with `error`, when `bytes` do not read as a workbook.
std::optional<QByteArray> putSheet(const QByteArray& bytes, const QString& sheetName,
                                   const workbook::SheetTexts& texts, QString* error = nullptr);

// The sheet part's XML for the texts (numbers as numbers, other texts as inline strings).
QByteArray sheetXml(const workbook::SheetTexts& texts);

// A worksheet part's XML read as Reader::readSheet reads it, with these shared strings and no
// styles: `fast` lets the strict scanner take it when it can (`scanned` tells whether it did), else
// libxml2 alone reads it. For checking the two against each other. `piece`: the most bytes the
// scanner is given at a time (0: as many as it asks for).
bool readSheetXml(const QByteArray& xml, const std::vector<QString>& shared, workbook::SheetData& out, bool fast,
                  bool* scanned = nullptr, QString* error = nullptr, qsizetype piece = 0);

class Reader {
public:
    // False, with `error`, when the bytes are no workbook this reader takes.
    bool open(const QByteArray& bytes, QString* error = nullptr, plat::ZipLimits limits = {});
    const workbook::BookInfo& info() const { return info_; }
    // Index into info().sheets of the sheet of that name, compared without regard to case; -1.
    int findSheet(const QString& name) const;
    // One worksheet's used range and values. False, with `error`, when its part does not read.
    bool readSheet(int index, workbook::SheetData& out, QString* error = nullptr);

private:
    bool loadSharedStrings(QString* error);
    bool loadStyles(QString* error);

    plat::ZipReader zip_;
    workbook::BookInfo info_;
    std::vector<QString> sheetParts_;  // per worksheet, the archive entry
    QString sharedStringsPart_, stylesPart_;
    bool date1904_ = false;
    bool sharedLoaded_ = false, stylesLoaded_ = false;
    std::vector<QString> shared_;
    std::vector<bool> dateStyle_;  // per cell format index
};

}  // namespace xlsx
