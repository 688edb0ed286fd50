// Reading to break the file services: a save that the disk cuts short, and names the system holds.
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// Runs `body` with the process's file-size limit at `limit` bytes (standing in for a full disk);
// the signal the limit raises is ignored, so the write fails as it does on a full disk.
template <class Body>
void withFileSizeLimit(rlim_t limit, Body body) {
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

// The piecewise atomic writer (the grid's CSV and XML exports) on a disk that fills while it
// writes: pieces smaller than the file's buffer are all accepted, the buffer fails to drain at the
// commit, and the commit still renames the cut temporary file over the old one and reports success.
// The user is told the export was saved and finds a file of 4096 bytes in place of the old one.
TEST(HuntFiles, APiecewiseSaveThatTheDiskCutsShortFailsAndKeepsTheOldFile) {
    const struct {
        const char* why;
        int pieces;
        int pieceSize;
    } cases[] = {
        {"many small pieces", 100, 100},
        {"one piece below the buffer", 1, 10000},
        {"one piece above the buffer", 1, 100000},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        writeAll(path, "old");
        bool committed = true;
        QString error;
        withFileSizeLimit(4096, [&] {
            plat::AtomicFileWriter w(path);
            const QByteArray piece(c.pieceSize, 'x');
            for (int i = 0; i < c.pieces; ++i) w.write(piece.constData(), piece.size());
            committed = w.commit(&error);
        });
        EXPECT_FALSE(committed) << c.why;
        EXPECT_TRUE(readAll(path) == QByteArray("old"))
            << c.why << ": the old file was replaced by " << QFileInfo(path).size() << " bytes";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.csv")})
            << c.why << ": no temporary file is left";
    }
}

// A file whose name is not UTF-8 (a Latin-1 name copied from another system) is not listed at all:
// a language file or project so named is silently missing from every list, and the folder cannot
// be emptied through the same services.
TEST(HuntFiles, AFileWhoseNameIsNotUtf8IsListedAndOpens) {
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.lng";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const QStringList listed = plat::listFiles(dir.path(), QStringLiteral("*.lng"));
    EXPECT_EQ(listed.size(), 1) << "the folder holds one language file";
    for (const QString& name : listed) {
        const auto bytes = plat::readFile(dir.path() + u'/' + name);
        EXPECT_TRUE(bytes.has_value()) << "listed but cannot be opened: " << name.toStdString();
    }
    ::unlink(raw.constData());
}

}  // namespace
