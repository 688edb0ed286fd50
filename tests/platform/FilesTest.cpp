/*
 * Checks the file helpers against real files: turning bytes into text and back, replacing a file
 * in one step, making and listing folders, copying, and reading large files. Tests that touch the
 * disk work in a temporary folder of their own, removed with its contents when the test ends, so
 * they share no state and can run in any order. Some results are read back through the helpers
 * themselves, others through the test support functions. The last test also builds many strings
 * while the heap is being advised about huge pages.
 */
#include "platform/Files.h"
#include "platform/HugePages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The mark decides first; without one, bytes that are wholly valid UTF-8 are read as such, and
// anything else as Windows-1252. One bad byte turns the whole text: C3 A8 alone would be one
// letter, but with a lone C3 after it all three bytes become characters of their own.
TEST(Files, DecodeTextHonoursTheByteOrderMark) {
    // Literals are split after a mark because a hex escape would swallow following letters such as
    // `caf`. Data with zero bytes needs its length given, or it would end at the first zero.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF" "caf\xC3\xA8"), QStringLiteral("caf\u00E8")},
        {QByteArray("caf\xE8"), QStringLiteral("caf\u00E8")},  // no mark: Windows-1252
        // No mark, valid UTF-8 beyond ASCII: UTF-8, as other programs write it (emoji too).
        {QByteArray("caf\xC3\xA8 \xD0\x96 \xF0\x9F\x98\x80"), QStringLiteral("caf\u00E8 \u0416 \U0001F600")},
        // Not valid UTF-8 (a lone lead byte, an overlong form, a surrogate): Windows-1252 as before.
        {QByteArray("\xC3\xA8\xC3"), QStringLiteral("\u00C3\u00A8\u00C3")},
        {QByteArray("\xC0\xAF"), QStringLiteral("\u00C0\u00AF")},
        {QByteArray("\xED\xA0\x80"), QStringLiteral("\u00ED\u00A0\u20AC")},
        {QByteArray("\x80\x9F\x81", 3), QStringLiteral("\u20AC\u0178\u0081")},
        {QByteArray("\xFF\xFE" "a\0\xE8\0", 6), QStringLiteral("a\u00E8")},
        {QByteArray("\xFE\xFF\0a\0\xE8", 6), QStringLiteral("a\u00E8")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::decodeText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(Files, Windows1252RoundTrip) {
    QByteArray all;
    // Includes the bytes Windows-1252 leaves undefined, such as 0x81. They too need a character of
    // their own, or the way back would lose them.
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(plat::toWindows1252(plat::fromWindows1252(all)), all);
    EXPECT_EQ(plat::toWindows1252(QStringLiteral("\u4E2D")), QByteArray("?"));
}

// The atomic write in pieces: the file holds the pieces in order once committed, an uncommitted
// writer leaves the old file, and a file that cannot be made fails the commit with a reason and
// leaves nothing behind.
TEST(Files, AtomicWriterInPieces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    ASSERT_TRUE(plat::atomicWrite(path, "old"));
    {
        // Goes out of scope without a commit, so its piece must be dropped.
        plat::AtomicFileWriter w(path);
        w.write("new ", 4);
        EXPECT_EQ(*plat::readFile(path), QByteArray("old")) << "nothing replaced before the commit";
    }
    EXPECT_EQ(*plat::readFile(path), QByteArray("old")) << "an uncommitted writer changes nothing";
    {
        plat::AtomicFileWriter w(path);
        w.write("one ", 4);
        // An empty piece is allowed and adds nothing between its neighbours.
        w.write("", 0);
        w.write("two", 3);
        EXPECT_TRUE(w.commit());
    }
    EXPECT_EQ(*plat::readFile(path), QByteArray("one two"));
    // The parent folder is missing. Neither making the writer nor writing to it reports this here;
    // the failure is read from the commit.
    const QString bad = dir.filePath("no/such/folder/b.bin");
    plat::AtomicFileWriter w(bad);
    w.write("x", 1);
    QString error;
    EXPECT_FALSE(w.commit(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bin"}) << "no temporary file is left";
}

TEST(Files, FoldersFilesAndListings) {
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_TRUE(plat::dirExists(root));
    EXPECT_FALSE(plat::fileExists(root));
    // createDir makes one level only, while forceDirectories makes the missing parents as well.
    EXPECT_FALSE(plat::createDir(root + QStringLiteral("/a/b")));  // parent missing
    EXPECT_TRUE(plat::forceDirectories(root + QStringLiteral("/a/b")));
    EXPECT_TRUE(plat::createDir(root + QStringLiteral("/B")));
    testing_support::writeAll(root + QStringLiteral("/x.LNG"), "1");
    testing_support::writeAll(root + QStringLiteral("/y.lng"), "2");
    testing_support::writeAll(root + QStringLiteral("/z.txt"), "3");
    // `a` comes before `B`, so the order ignores case; by character code the capital would be
    // first. The pattern below ignores case too and finds `x.LNG`.
    EXPECT_EQ(plat::listSubDirs(root), (QStringList{QStringLiteral("a"), QStringLiteral("B")}));
    EXPECT_EQ(plat::listFiles(root, QStringLiteral("*.lng")), (QStringList{QStringLiteral("x.LNG"), QStringLiteral("y.lng")}));
    EXPECT_TRUE(plat::fileExists(root + QStringLiteral("/z.txt")));

    QString error;
    EXPECT_TRUE(plat::copyFileReplace(root + QStringLiteral("/x.LNG"), root + QStringLiteral("/z.txt"), &error));
    EXPECT_EQ(testing_support::readAll(root + QStringLiteral("/z.txt")), QByteArray("1"));
    // A missing source must fail before the target is harmed: it still holds the 1 from the copy
    // above.
    EXPECT_FALSE(plat::copyFileReplace(root + QStringLiteral("/missing"), root + QStringLiteral("/z.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testing_support::readAll(root + QStringLiteral("/z.txt")), QByteArray("1"));
}

}  // namespace

TEST(Files, LargeFileReadsAsTheFileIsAndLargeLoadsKeepTheirTexts) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty"), some = dir.filePath("some"), large = dir.filePath("large");
    QByteArray bytes;
    // 2,621,440 numbered lines of 16 bytes make 40 MiB. No two lines are alike, so a block that is
    // lost, repeated or misplaced shows up.
    for (int i = 0; i < (40 << 20) / 16; ++i) bytes += QByteArray::number(i).rightJustified(15, '0') + '\n';
    const struct {
        QString path;
        QByteArray bytes;
    } files[] = {{empty, QByteArray()}, {some, QByteArray("a\0b\r\n", 5)}, {large, bytes}};
    for (const auto& f : files) {
        ASSERT_TRUE(plat::atomicWrite(f.path, f.bytes));
        const std::optional<QByteArray> read = plat::readLargeFile(f.path);
        ASSERT_TRUE(read.has_value());
        // Compared inside EXPECT_TRUE so that a failure does not print 40 MiB of bytes.
        EXPECT_TRUE(*read == f.bytes) << f.path.toStdString();
    }
    // A missing file gives no value, unlike the empty file above, which gives an empty one.
    EXPECT_FALSE(plat::readLargeFile(dir.filePath("missing")).has_value());

    // Texts made while the heap grows on huge pages are the texts asked for.
    QString big = plat::uninitializedText(20 << 20);
    // The text starts with undefined content, so it is filled before anything reads it.
    big.fill(u'x');
    std::vector<QString> texts;
    {
        plat::HeapHugePages heap(size_t(64) << 20);
        for (int i = 0; i < 400000; ++i) {
            // Advises again every 1024 texts, as the heap keeps growing during the loop.
            if (i % 1024 == 0) heap.Advise();
            texts.push_back(QStringLiteral("cell %1").arg(i));
        }
    }
    // Read after `heap` is gone, so the texts must outlive it. The step samples 41 of them across
    // the whole range.
    for (int i = 0; i < 400000; i += 9973) EXPECT_EQ(texts[size_t(i)], QStringLiteral("cell %1").arg(i));
    EXPECT_EQ(big.count(u'x'), 20 << 20);
}
