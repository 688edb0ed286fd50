#include "grid/XlsWorkbook.h"

#include <QDateTime>
#include <freexl.h>

#include <algorithm>

namespace xls {

namespace {

// The library's date, date-and-time and time texts as a serial of the 1900 system.
bool textSerial(const char* s, unsigned char type, double& serial) {
    const QString text = QString::fromLatin1(s);
    QDate d(1899, 12, 30);
    QTime t(0, 0);
    if (type == FREEXL_CELL_DATE) {
        d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    } else if (type == FREEXL_CELL_DATETIME) {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        d = dt.date();
        t = dt.time();
    } else {
        t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    }
    if (!d.isValid() || !t.isValid()) return false;
    serial = double(QDate(1899, 12, 30).daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

}  // namespace

Reader::~Reader() {
    if (handle_) freexl_close(handle_);
}

bool Reader::open(const QString& path, QString* error) {
    if (handle_) freexl_close(handle_);
    handle_ = nullptr;
    info_ = {};
    const QByteArray native = path.toLocal8Bit();
    const int rc = freexl_open(native.constData(), &handle_);
    if (rc != FREEXL_OK) {
        // A failed open may still have allocated its handle.
        if (handle_) freexl_close(handle_);
        handle_ = nullptr;
        if (error) *error = QStringLiteral("The file is no legacy workbook (%1)").arg(rc);
        return false;
    }
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            if (error) *error = QStringLiteral("The workbook's sheet list does not read");
            return false;
        }
        info_.sheets.append(QString::fromUtf8(name ? name : ""));
    }
    return true;
}

int Reader::findSheet(const QString& name) const {
    for (qsizetype i = 0; i < info_.sheets.size(); ++i)
        if (info_.sheets[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool Reader::readSheet(int index, workbook::SheetData& out, QString* error) {
    out = {};
    if (!handle_ || index < 0 || index >= info_.sheets.size() ||
        freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK) {
        if (error) *error = QStringLiteral("No such sheet");
        return false;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) {
        if (error) *error = QStringLiteral("The sheet's dimensions do not read");
        return false;
    }
    rows = std::min<unsigned>(rows, unsigned(workbook::kMaxRows));
    if ((long long)rows * cols > workbook::kMaxRangeCells) {
        if (error) *error = QStringLiteral("The used range is too large");
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) {
                if (error) *error = QStringLiteral("A cell does not read");
                return false;
            }
            workbook::CellText cell;
            cell.col = int(c) + 1;
            cell.row = int(r) + 1;
            switch (v.type) {
            case FREEXL_CELL_NULL: continue;
            case FREEXL_CELL_INT: cell.text = workbook::numberText(double(v.value.int_value)); break;
            case FREEXL_CELL_DOUBLE: cell.text = workbook::numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: cell.text = QString::fromUtf8(v.value.text_value ? v.value.text_value : ""); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                double serial;
                // The library has already counted the days from the workbook's own epoch.
                if (v.value.text_value && textSerial(v.value.text_value, v.type, serial))
                    cell.text = workbook::serialDateText(serial, false);
                else
                    cell.skip = true;
                break;
            }
            default: cell.skip = true;
            }
            out.cells.push_back(std::move(cell));
        }
    }
    // The library reports the extent from A1; the used range starts at the first cell in use.
    workbook::settleUsedRange(out, false);
    return true;
}

}  // namespace xls
