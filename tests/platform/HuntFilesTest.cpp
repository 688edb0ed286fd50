// Reading to break the file services: names the system holds.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A file whose name is not UTF-8 (a Latin-1 name copied from another system) is not listed at all:
// a language file or project so named is silently missing from every list, and the folder cannot
// be emptied through the same services.
// Not mended yet: listing and opening such names needs the raw names from the system throughout the
// file services.
TEST(HuntFiles, DISABLED_AFileWhoseNameIsNotUtf8IsListedAndOpens) {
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
