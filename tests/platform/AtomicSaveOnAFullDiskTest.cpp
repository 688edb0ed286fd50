// A save that the disk cuts short (a full disk, a file-size limit) fails and keeps the old file.
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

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
// writes: pieces smaller than the file's buffer are all accepted and the buffer fails to drain at
// the commit; the commit reports the failure and leaves the old file and no temporary file.
TEST(AtomicSaveOnAFullDisk, APiecewiseSaveThatTheDiskCutsShortFailsAndKeepsTheOldFile) {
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

}  // namespace
