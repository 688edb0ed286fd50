/*
 * Wraps Qt's file classes for the platform layer: the program folder, folder and file checks,
 * sorted listings, whole-file reads, replacing writes and text decoding. Writes go through
 * QSaveFile, whose temporary file takes the target's place only at commit, so an early return
 * leaves the old file standing. Failures come back as a false or empty result with an optional
 * error text, not as exceptions. The decoders work on bytes already in memory, choosing between
 * UTF-8, UTF-16 and Windows-1252. The program folder is the one piece of state shared between
 * calls.
 */
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>

namespace plat {
namespace {

// A function-local static is built on first use, so the path does not depend on the order in which
// global objects are initialised.
QString& appPathStore() {
    static QString path;
    return path;
}

// Code points of Windows-1252 bytes 0x80..0x9F; the five undefined bytes map to their C1 control.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QStringList sortedNoCase(QStringList list) {
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

}  // namespace

QString appPath() {
    QString& p = appPathStore();
    // Qt is asked only while nothing is stored, and the answer is kept. Setting an empty path
    // therefore brings the program's own folder back on the next call.
    if (p.isEmpty()) p = QCoreApplication::applicationDirPath();
    return p;
}

void setAppPath(const QString& path) {
    // "/opt/app//" is stored as "/opt/app", while the root "/" keeps its only character.
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    appPathStore() = p;
}

bool dirExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool createDir(const QString& path) {
    if (dirExists(path)) return true;
    // The result of mkdir is ignored and the folder is looked up instead, so one that something
    // else created in the meantime still counts as success.
    QDir().mkdir(path);
    return dirExists(path);
}

bool forceDirectories(const QString& path) {
    if (dirExists(path)) return true;
    QDir().mkpath(path);
    return dirExists(path);
}

bool copyFileReplace(const QString& src, const QString& dst, QString* error) {
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = in.errorString();
        return false;
    }
    const QByteArray data = in.readAll();
    // readAll returns what it got even when reading fails midway. Without this check a partial
    // copy would replace dst.
    if (in.error() != QFileDevice::NoError) {
        if (error) *error = in.errorString();
        return false;
    }
    // src has been read completely before dst is touched, and the whole file is held in memory
    // meanwhile.
    return atomicWrite(dst, data, error);
}

QStringList listSubDirs(const QString& dir) {
    return sortedNoCase(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden));
}

QStringList listFiles(const QString& dir, const QString& pattern) {
    QDir d(dir);
    d.setNameFilters({pattern});
    d.setFilter(QDir::Files | QDir::Hidden);
    return sortedNoCase(d.entryList());
}

bool atomicWrite(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(data) != data.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // A write cut short while the buffer drains (a full disk, a file-size limit) can pass for a
    // success: what reached the temporary file is measured before it replaces the old one.
    if (!f.flush() || f.size() != data.size()) {
        // The size can be wrong without the file reporting an error, so a text of its own covers
        // that case.
        if (error) *error = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("Short write");
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {  // QSaveFile flushes and fsyncs before the rename
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

// A failed open does not throw. It is remembered in ok_ and error_ and reported by commit().
AtomicFileWriter::AtomicFileWriter(const QString& path) : file_(std::make_unique<QSaveFile>(path)) {
    ok_ = file_->open(QIODevice::WriteOnly);
    if (!ok_) error_ = file_->errorString();
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write(const char* data, qsizetype size) {
    // After a failure pieces are dropped here, so error_ keeps the first cause.
    if (!ok_ || size == 0) return;
    if (file_->write(data, size) != size) {
        error_ = file_->errorString();
        file_->cancelWriting();
        ok_ = false;
        return;
    }
    // Counts accepted bytes only; commit() needs the exact total to compare with the size of the
    // temporary file.
    written_ += size;
}

bool AtomicFileWriter::commit(QString* error) {
    // Pieces smaller than the file's buffer are accepted before they reach the disk, and a drain
    // that a full disk cuts short can pass QSaveFile's commit: drain and measure before the rename.
    if (ok_ && (!file_->flush() || file_->size() != written_)) {
        error_ = file_->error() != QFileDevice::NoError ? file_->errorString() : QStringLiteral("Short write");
        file_->cancelWriting();
        ok_ = false;
    }
    if (ok_ && !file_->commit()) {  // QSaveFile fsyncs before the rename
        error_ = file_->errorString();
        ok_ = false;
    }
    if (!ok_ && error) *error = error_;
    return ok_;
}

// An empty file gives an empty array, which differs from the nullopt of a failure.
std::optional<QByteArray> readFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return data;
}

QString fromWindows1252(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Byte 0x80 takes table entry 0, U+20AC. Bytes outside 0x80..0x9F have the same number as
        // their code point.
        dst[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        // Searches the table backwards from code point to byte: U+20AC is found at index 0 and
        // gives 0x80. The undefined bytes map to themselves, so they survive a round trip.
        for (size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] == u) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QString decodeText(const QByteArray& bytes) {
    // The three mark bytes are skipped, so the mark does not appear as a character in the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = static_cast<unsigned char>(bytes[0]) == 0xFF;
        QString out;
        out.reserve((bytes.size() - 2) / 2);
        // Starts behind the two mark bytes; an odd byte at the end is dropped. The bytes 41 00
        // give U+0041 in little-endian order and U+4100 in big-endian order.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            out.append(QChar(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b))));
        }
        return out;
    }
    return isUtf8Text(bytes) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

bool isUtf8Text(QByteArrayView bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // ORs all bytes together, so the result reaches 0x80 exactly when some byte has its high bit
    // set. Plain ASCII gives false, which is harmless to decodeText because Windows-1252 reads
    // those bytes identically.
    unsigned char any = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) any |= b[i];
    return any >= 0x80 && bytes.isValidUtf8();
}

}  // namespace plat
