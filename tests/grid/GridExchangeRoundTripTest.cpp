// What the grid writes in its exchange formats, read back by its own readers: texts with tabs
// beside line breaks, hidden columns, far fixed cells, texts the ANSI code page lacks, characters
// XML cannot hold, and a binary file without its fixed cells.
#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>
#include <QFile>
#include <QTemporaryDir>

#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

namespace {

QByteArray readAll(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

std::string show(const QString& T) {
    std::string out;
    for (QChar c : T) {
        if (c.unicode() < 0x20) out += "#" + std::to_string(c.unicode());
        else out += QString(c).toStdString();
    }
    return out;
}

// ---------------------------------------------------------------- grid text format

// A cell that holds a TAB and a line break (text pasted from another program) comes back as it
// was: both dialects carry CR as a TAB in their one-line form, so a TAB of the text must not read
// back as a CR.
TEST(GridTextFile, ATabBesideALineBreakComesBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QStringLiteral("name\tvalue\r\nsecond line");
    for (bool unicode : {false, true}) {
        TExStringGrid src;
        src.SetMultilinecells(true);
        src.SetColCount(2);
        src.SetRowCount(2);
        src.SetCells(1, 1, text);
        const QString path = dir.path() + "/t.txt";
        src.SaveToFile(path, unicode);
        TExStringGrid dst;
        dst.SetMultilinecells(true);
        dst.LoadFromFile(path);
        EXPECT_EQ(show(dst.Cells(1, 1)), show(text)) << "file dialect, unicode " << unicode;
    }
    TExStringGrid src;
    src.SetMultilinecells(true);
    src.SetColCount(2);
    src.SetRowCount(2);
    src.SetCells(1, 1, text);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    src.SaveToStream(&buffer);
    buffer.seek(0);
    TExStringGrid dst;
    dst.SetMultilinecells(true);
    dst.LoadFromStream(&buffer);
    EXPECT_EQ(show(dst.Cells(1, 1)), show(text)) << "stream dialect";
}

// The other characters the one-line form uses as marks: a backspace in a text without line breaks,
// and a #1 beside a line break, come back as they were (not as a line feed and a NUL).
TEST(GridTextFile, TheFormsOwnMarkCharactersComeBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString texts[] = {QStringLiteral("x") + QChar(8) + QStringLiteral("y"),
                             QString(QChar(1)) + QStringLiteral("\r\nz")};
    for (const QString& text : texts) {
        TExStringGrid src;
        src.SetMultilinecells(true);
        src.SetColCount(2);
        src.SetRowCount(2);
        src.SetCells(1, 1, text);
        src.SaveToFile(dir.path() + "/m.txt", true);
        TExStringGrid dst;
        dst.SetMultilinecells(true);
        dst.LoadFromFile(dir.path() + "/m.txt");
        EXPECT_EQ(show(dst.Cells(1, 1)), show(text));
    }
}

// Without Multilinecells the first line is kept: "name<TAB>value", not "name".
TEST(GridTextFile, ATabBesideALineBreakKeepsTheFirstLineWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid src;
    src.SetMultilinecells(true);
    src.SetColCount(2);
    src.SetRowCount(2);
    src.SetCells(0, 0, QStringLiteral("name\tvalue\r\nsecond line"));
    const QString path = dir.path() + "/t.txt";
    src.SaveToFile(path, false);
    TExStringGrid dst;
    dst.LoadFromFile(path);
    EXPECT_EQ(show(dst.Cells(0, 0)), show(QStringLiteral("name\tvalue")));
}

// A grid with a hidden column saved with its hidden cells and loaded again by the same grid keeps
// its columns: the hidden one stays hidden, no column is added, every cell is where it was.
TEST(GridTextFile, SavedWithHiddenCellsLoadsBackIntoTheSameColumns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetSaveHiddenCells(true);
    g.SetColCount(4);
    g.SetRowCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) g.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    for (int c = 0; c < 4; ++c) g.SetColWidths(c, 40 + 10 * c);
    g.HideColumn(1);
    ASSERT_EQ(g.ColCount(), 3);
    ASSERT_EQ(g.TotalColCount(), 4);
    const QString path = dir.path() + "/h.txt";
    g.SaveToFile(path, false);
    g.LoadFromFile(path);
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.TotalColCount(), 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(g.AllCells(c, r).toStdString(), QStringLiteral("%1/%2").arg(c).arg(r).toStdString())
                << "real column " << c << " row " << r;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.AllColWidths(c), 40 + 10 * c) << "width of real column " << c;
}

// A grid with fixed columns and rows on both sides (a right fixed column, a footer row), saved
// without its fixed cells and loaded into a grid of the same layout, keeps that layout: the counts
// of the file cover the normal cells only, so the fixed ones on the far side are added back as the
// near ones are; otherwise the last data column becomes the right fixed column.
TEST(GridTextFile, WithoutFixedCellsTheFarFixedColumnsAndFootersStay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto layout = [](TExStringGrid& g) {
        g.SetColCount(5);
        g.SetRowCount(6);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.SetFixedRightCols(1);
        g.SetFixedFooters(1);
        g.SetSaveFixedCells(false);
    };
    TExStringGrid src;
    layout(src);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) src.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    for (int dialect = 0; dialect < 2; ++dialect) {
        TExStringGrid dst;
        layout(dst);
        if (dialect == 0) {
            src.SaveToFile(dir.path() + "/t.txt", false);
            dst.LoadFromFile(dir.path() + "/t.txt");
        } else {
            QBuffer b;
            b.open(QIODevice::ReadWrite);
            src.SaveToStream(&b);
            b.seek(0);
            dst.LoadFromStream(&b);
        }
        const char* name = dialect == 0 ? "file" : "stream";
        EXPECT_EQ(dst.ColCount(), 5) << name;
        EXPECT_EQ(dst.RowCount(), 6) << name;
        for (int r = 1; r <= 4 && r < dst.RowCount(); ++r)
            for (int c = 1; c <= 3 && c < dst.ColCount(); ++c)
                EXPECT_EQ(dst.Cells(c, r).toStdString(), QStringLiteral("%1/%2").arg(c).arg(r).toStdString()) << name;
    }
}

// A text the chosen encoding cannot hold (a Greek or Chinese name saved in the ANSI code page): the
// save refuses with an error, or the load gives the text back; it does not become "?" without a word.
TEST(GridTextFile, ATextTheCodePageLacksIsNotTurnedIntoQuestionMarks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QString::fromUtf8("\u03a9mega \u4e2d\u6587");
    const struct {
        const char* name;
        std::function<void(TExStringGrid&, const QString&)> save, load;
    } cases[] = {
        {"text file", [](TExStringGrid& g, const QString& p) { g.SaveToFile(p, false); },
         [](TExStringGrid& g, const QString& p) { g.LoadFromFile(p); }},
        {"CSV", [](TExStringGrid& g, const QString& p) { g.SaveToCSV(p, false); },
         [](TExStringGrid& g, const QString& p) { g.LoadFromCSV(p, 0); }},
        {"fixed width",
         [](TExStringGrid& g, const QString& p) {
             std::vector<int> widths;
             g.SaveToFixed(p, widths);
         },
         [](TExStringGrid& g, const QString& p) {
             std::vector<int> positions{1, 10, 12};  // the widths the save fills in: 8 + 1 and 1 + 1
             g.LoadFromFixed(p, positions, true, -1);
         }},
    };
    for (const auto& k : cases) {
        TExStringGrid src;
        src.SetFixedCols(0);
        src.SetFixedRows(0);
        src.SetColCount(2);
        src.SetRowCount(1);
        src.SetCells(0, 0, text);
        src.SetCells(1, 0, QStringLiteral("x"));
        const QString path = dir.path() + "/" + QString::fromLatin1(k.name);
        try {
            k.save(src, path);
        } catch (const EExGridError&) {
            EXPECT_FALSE(QFile::exists(path)) << k.name << ": refused, yet the file was made";
            continue;  // refused with an error
        }
        TExStringGrid dst;
        dst.SetFixedCols(0);
        dst.SetFixedRows(0);
        k.load(dst, path);
        EXPECT_EQ(dst.Cells(0, 0).toStdString(), text.toStdString()) << k.name;
    }
}

// Appending in the ANSI code page to a file written in Unicode: the lines already in the file keep
// their characters (the append refuses, or writes so that they survive); they are not rewritten
// as "?".
TEST(GridTextFile, AnAppendKeepsTheExistingLinesCharacters) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QString::fromUtf8("\u03a9mega \u4e2d\u6587");
    TExStringGrid g;
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetColCount(1);
    g.SetRowCount(1);
    g.SetCells(0, 0, old);
    const struct {
        const char* name;
        std::function<void(const QString&)> save, append;
    } cases[] = {
        {"CSV", [&](const QString& p) { g.SaveToCSV(p, true); }, [&](const QString& p) { g.AppendToCSV(p, false); }},
        {"ASCII", [&](const QString& p) { g.SaveToASCII(p, true); }, [&](const QString& p) { g.AppendToASCII(p, false); }},
    };
    for (const auto& k : cases) {
        const QString path = dir.path() + "/" + QString::fromLatin1(k.name);
        k.save(path);
        const QByteArray before = readAll(path);
        g.SetCells(0, 0, QStringLiteral("plain"));
        try {
            k.append(path);
        } catch (const EExGridError&) {
            g.SetCells(0, 0, old);
            EXPECT_EQ(readAll(path), before) << k.name << ": refused, yet the file changed";
            continue;  // refused with an error
        }
        g.SetCells(0, 0, old);
        const QByteArray bytes = readAll(path);
        const QString text = bytes.startsWith("\xFF\xFE")
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2)
                             : bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3))
                                                                  : QString::fromUtf8(bytes);
        EXPECT_TRUE(text.contains(old)) << k.name << ": " << bytes.toStdString();
    }
}

// An ANSI save or append of a text the code page lacks, to a file in the code page: refused with
// an error, the file left as it was.
TEST(GridTextFile, AnAnsiAppendOfATextTheCodePageLacksLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetColCount(1);
    g.SetRowCount(1);
    const struct {
        const char* name;
        std::function<void(const QString&)> save, append;
    } cases[] = {
        {"CSV", [&](const QString& p) { g.SaveToCSV(p, false); }, [&](const QString& p) { g.AppendToCSV(p, false); }},
        {"ASCII", [&](const QString& p) { g.SaveToASCII(p, false); }, [&](const QString& p) { g.AppendToASCII(p, false); }},
    };
    for (const auto& k : cases) {
        const QString path = dir.path() + "/" + QString::fromLatin1(k.name);
        g.SetCells(0, 0, QString::fromUtf8("caf\u00e9 \u20ac"));  // both in the code page
        k.save(path);
        const QByteArray before = readAll(path);
        EXPECT_FALSE(before.startsWith("\xEF\xBB\xBF") || before.startsWith("\xFF\xFE")) << k.name;
        g.SetCells(0, 0, QString::fromUtf8("\u03a9mega"));
        EXPECT_THROW(k.save(path + ".new"), EExGridError) << k.name;
        EXPECT_FALSE(QFile::exists(path + ".new")) << k.name;
        EXPECT_THROW(k.append(path), EExGridError) << k.name;
        EXPECT_EQ(readAll(path), before) << k.name;
    }
}

// ---------------------------------------------------------------- XML

// A cell holding a character XML 1.0 cannot carry (a control character, half a surrogate pair):
// the save refuses with an error and makes no file, rather than leave the character out unseen.
TEST(GridXml, AControlCharacterIsNotDroppedSilently) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString texts[] = {QStringLiteral("A") + QChar(1) + QStringLiteral("B"),
                             QStringLiteral("x") + QChar(0x1B) + QStringLiteral("[0m"),
                             QStringLiteral("y") + QChar(0xD800) + QStringLiteral("z")};
    for (const char* encoding : {"UTF-8", "windows-1252"}) {
        for (const QString& text : texts) {
            TExStringGrid src;
            src.SetXMLEncoding(QString::fromLatin1(encoding));
            src.SetColCount(2);
            src.SetRowCount(1);
            src.SetCells(0, 0, QStringLiteral("first"));
            src.SetCells(1, 0, text);
            const QString path = dir.path() + "/c.xml";
            EXPECT_THROW(src.SaveToXML(path, "list", "rec", nullptr, true), EExGridError) << encoding << " " << show(text);
            EXPECT_FALSE(QFile::exists(path)) << encoding << " " << show(text);
        }
    }
}

// ---------------------------------------------------------------- HTML

// Element names with a prefix ("p:list", "x:f") would make a document that namespace-aware readers
// (most XML readers of other programs) refuse as an unbound prefix: the save refuses such a name
// before the file is made.
TEST(GridXml, APrefixedNameIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(0, 0, QStringLiteral("a"));
    const QStringList plain{QStringLiteral("f"), QStringLiteral("g")}, prefixed{QStringLiteral("x:f"), QStringLiteral("g")};
    const struct {
        const char* list;
        const char* record;
        const QStringList* names;
    } cases[] = {{"p:list", "rec", &plain}, {"list", "p:rec", &plain}, {"list", "rec", &prefixed}};
    for (const auto& k : cases) {
        const QString path = dir.path() + "/n.xml";
        EXPECT_THROW(g.SaveToXML(path, k.list, k.record, k.names, true), EExGridError) << k.list << " " << k.record;
        EXPECT_FALSE(QFile::exists(path));
    }
    g.SaveToXML(dir.path() + "/plain.xml", "list", "rec", &plain, true);
    EXPECT_TRUE(QFile::exists(dir.path() + "/plain.xml"));
}

// ---------------------------------------------------------------- binary cell block

// The same grid saved to a binary file without its fixed cells and loaded back by itself: every
// data cell lands where it was, not moved up and left into the fixed cells.
TEST(GridCellStream, ABinaryFileWithoutFixedCellsLoadsBackInPlace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(6);
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    g.SetFixedRightCols(1);
    g.SetFixedFooters(1);
    g.SetSaveFixedCells(false);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) g.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    g.SaveToBinFile(dir.path() + "/t.bin");
    g.LoadFromBinFile(dir.path() + "/t.bin");
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 6);
    for (int r = 0; r < 6 && r < g.RowCount(); ++r)
        for (int c = 0; c < 5 && c < g.ColCount(); ++c)
            EXPECT_EQ(g.Cells(c, r).toStdString(), QStringLiteral("%1/%2").arg(c).arg(r).toStdString())
                << "cell " << c << "," << r;
}

// A range of the same cells (the normal ones of a grid with a footer and a right fixed column)
// written as a block, as a drag writes its selection, is still a range: loaded at a point it lands
// there, and the grid keeps its size and its other cells.
TEST(GridCellStream, ARangeOfTheNormalCellsLandsAtThePointItIsLoadedAt) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(6);
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    g.SetFixedRightCols(1);
    g.SetFixedFooters(1);
    g.SetSaveFixedCells(false);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) g.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(g.SaveRectToBinStream({1, 1, 3, 4}, &buffer));
    TExStringGrid dst;
    dst.SetColCount(8);
    dst.SetRowCount(9);
    dst.SetCells(7, 8, QStringLiteral("kept"));
    buffer.seek(0);
    ASSERT_TRUE(dst.LoadAtPointFromBinStream(QPoint(2, 3), &buffer));
    EXPECT_EQ(dst.ColCount(), 8);
    EXPECT_EQ(dst.RowCount(), 9);
    EXPECT_EQ(dst.Cells(7, 8).toStdString(), "kept");
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(dst.Cells(c + 1, r + 2).toStdString(), QStringLiteral("%1/%2").arg(c).arg(r).toStdString())
                << "cell " << c << "," << r;
}

}  // namespace
