#pragma once
// File-system services of the platform layer. Paths use "/" as the separator.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSaveFile;

namespace plat {

// Folder of the program file, without a trailing separator. Tests point it at a temporary folder.
QString appPath();
void setAppPath(const QString& path);

bool dirExists(const QString& path);
bool fileExists(const QString& path);  // true only for a file, not for a folder
bool createDir(const QString& path);         // the parent must exist; true when it exists afterwards
bool forceDirectories(const QString& path);  // creates missing parents too

// Copies src over dst, replacing dst. On failure dst is left as it was and `error` says why.
bool copyFileReplace(const QString& src, const QString& dst, QString* error = nullptr);

// Names (not paths) of the sub-folders of `dir`, sorted without regard to case.
QStringList listSubDirs(const QString& dir);
// Names of the plain files of `dir` that match a wildcard pattern such as "*.lng", sorted without
// regard to case; the pattern ignores case.
QStringList listFiles(const QString& dir, const QString& pattern);

// Writes `data` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so a failed save never leaves a half-written file. False with `error` set on failure.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr);

// The atomic write in pieces, for a large file made as it is written: each piece goes to the
// temporary file as it comes, commit() flushes it and renames it over `path`. After a failure (the
// temporary file not made, a piece not written, the last pieces not drained to the disk) later
// pieces are dropped and commit() is false; a writer that fails or dies uncommitted leaves `path`
// as it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    void write(const char* data, qsizetype size);
    bool commit(QString* error = nullptr);

private:
    std::unique_ptr<QSaveFile> file_;
    bool ok_ = false;
    qint64 written_ = 0;  // bytes handed over, measured against the temporary file at commit()
    QString error_;
};

std::optional<QByteArray> readFile(const QString& path, QString* error = nullptr);

// Decodes a text file's bytes: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without
// one, bytes that are valid UTF-8 and hold a character beyond ASCII are read as UTF-8 (as most
// programs here write text), others as Windows-1252 (the code page the language files are written
// in). Text in that code page is hardly ever valid UTF-8: its letters beyond ASCII would have to
// come in the exact pairs and triples that UTF-8 forms.
QString decodeText(const QByteArray& bytes);
// Whether bytes without a byte-order mark are read as UTF-8 by decodeText.
bool isUtf8Text(QByteArrayView bytes);
QString fromWindows1252(const QByteArray& bytes);
// Characters outside Windows-1252 become "?".
QByteArray toWindows1252(const QString& text);

}  // namespace plat
