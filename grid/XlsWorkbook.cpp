#include "grid/XlsWorkbook.h"

#include <QDateTime>
#include <freexl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Present in sanitized builds only.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace xls {

namespace {

// ---- the child's side: plain C++ and the library, no Qt (whose locks a fork may have copied held)

struct Reply {
    std::string buf;
    void u8(uint8_t v) { buf.push_back(char(v)); }
    void u32(uint32_t v) { buf.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void f64(double v) { buf.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const char* s) {
        const size_t n = s ? std::strlen(s) : 0;
        u32(uint32_t(n));
        buf.append(s ? s : "", n);
    }
};

constexpr uint32_t kEnd = 0xFFFFFFFFu;

void sheetNames(const std::string& path, Reply& r) {
    const void* h = nullptr;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
        r.u8(0);
        return;
    }
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    count = std::min(count, 65535u);
    r.u8(1);
    r.u32(count);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) != FREEXL_OK) name = "";
        r.text(name);
    }
    freexl_close(h);
}

void sheetCells(const std::string& path, int index, Reply& r) {
    const void* h = nullptr;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
        r.u8(0);
        return;
    }
    if (freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK ||
        (long long)std::min<unsigned>(rows, unsigned(workbook::kMaxRows)) * cols > workbook::kMaxRangeCells) {
        freexl_close(h);
        r.u8(0);
        return;
    }
    rows = std::min<unsigned>(rows, unsigned(workbook::kMaxRows));
    r.u8(1);
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short col = 0; col < cols; ++col) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, row, col, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
            r.u32(row);
            r.u32(col);
            r.u8(v.type);
            if (v.type == FREEXL_CELL_INT) r.f64(double(v.value.int_value));
            else if (v.type == FREEXL_CELL_DOUBLE) r.f64(v.value.double_value);
            else r.text(v.value.text_value);
        }
    }
    r.u32(kEnd);
    freexl_close(h);
}

// Runs `work` in a child process and collects its reply. False when the child cannot be made or
// does not end normally.
bool inChild(const std::function<void(Reply&)>& work, std::string& reply) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A fault of the library ends the child alone: none of the parent's fault handlers (a
        // sanitizer's report hook, a crash reporter) runs for it.
        for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
        if (__sanitizer_set_death_callback) __sanitizer_set_death_callback([] { _exit(3); });
        close(fds[0]);
        Reply r;
        work(r);
        const char* p = r.buf.data();
        size_t left = r.buf.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(2);
            p += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    reply.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- the parent's side: the reply read with every length checked

struct Cursor {
    const std::string& s;
    size_t at = 0;
    bool ok = true;
    bool take(void* out, size_t n) {
        if (!ok || s.size() - at < n) return ok = false;
        std::memcpy(out, s.data() + at, n);
        at += n;
        return true;
    }
    uint8_t u8() {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        take(&v, 4);
        return v;
    }
    double f64() {
        double v = 0;
        take(&v, 8);
        return v;
    }
    QByteArray text() {
        const uint32_t n = u32();
        if (!ok || s.size() - at < n) {
            ok = false;
            return {};
        }
        QByteArray b(s.data() + at, qsizetype(n));
        at += n;
        return b;
    }
};

// The library's date, date-and-time and time texts as a serial of the 1900 system.
bool textSerial(const QString& text, unsigned char type, double& serial) {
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

bool Reader::open(const QString& path, QString* error) {
    path_ = path;
    info_ = {};
    const std::string native = path.toLocal8Bit().toStdString();
    std::string reply;
    const bool ran = inChild([&](Reply& r) { sheetNames(native, r); }, reply);
    Cursor c{reply};
    if (!ran || c.u8() != 1) {
        if (error) *error = QStringLiteral("The file is no legacy workbook");
        return false;
    }
    const uint32_t count = c.u32();
    for (uint32_t i = 0; c.ok && i < count; ++i) info_.sheets.append(QString::fromUtf8(c.text()));
    if (!c.ok) {
        info_ = {};
        if (error) *error = QStringLiteral("The workbook's sheet list does not read");
        return false;
    }
    // Every workbook has a sheet. The library opens one in which a shared text runs over three or
    // more records (continued twice) and then gives nothing of it at all: a Latin-1 text does so
    // from about 8,200 characters on and always past 16,400, a two-byte one, at some places,
    // from about 4,100; how long it may be depends on where in its record it starts.
    if (count == 0) {
        if (error) *error = QString::fromLatin1(kNoSheetFound);
        return false;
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
    if (index < 0 || index >= info_.sheets.size()) {
        if (error) *error = QStringLiteral("No such sheet");
        return false;
    }
    const std::string native = path_.toLocal8Bit().toStdString();
    std::string reply;
    const bool ran = inChild([&](Reply& r) { sheetCells(native, index, r); }, reply);
    Cursor c{reply};
    if (!ran || c.u8() != 1) {
        if (error) *error = QStringLiteral("The sheet does not read");
        return false;
    }
    const workbook::NumberText numbers;
    for (;;) {
        const uint32_t row = c.u32();
        if (!c.ok || row == kEnd) break;
        const uint32_t col = c.u32();
        const uint8_t type = c.u8();
        if (!c.ok || row >= uint32_t(workbook::kMaxRows) || col >= uint32_t(workbook::kMaxCols)) {
            c.ok = false;
            break;
        }
        workbook::CellText cell;
        cell.row = int(row) + 1;
        cell.col = int(col) + 1;
        switch (type) {
        case FREEXL_CELL_INT:
        case FREEXL_CELL_DOUBLE: out.setText(cell, numbers.text(c.f64())); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: out.setText(cell, QString::fromUtf8(c.text())); break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            double serial;
            // The library has already counted the days from the workbook's own epoch.
            if (textSerial(QString::fromLatin1(c.text()), type, serial))
                out.setText(cell, workbook::serialDateText(serial, false));
            else
                cell.skip = true;
            break;
        }
        default: c.ok = false;
        }
        if (!c.ok) break;
        out.cells.push_back(std::move(cell));
    }
    if (!c.ok) {
        out = {};
        if (error) *error = QStringLiteral("The sheet does not read");
        return false;
    }
    // The library reports the extent from A1; the used range starts at the first cell in use.
    return workbook::settleUsedRange(out, false);
}

}  // namespace xls
