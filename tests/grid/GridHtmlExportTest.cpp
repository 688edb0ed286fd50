// What an HTML export of the grid gives a browser or an XML reader: the declaration of the
// encoding its bytes are in, a style block no font name can end, and picture links that reach
// the pictures written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "grid/ExGrid.h"
#include "platform/Bitmap.h"
#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"

namespace {

QByteArray readAll(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}


// An XHTML export is an XML document: its declaration names the encoding its bytes are in. Written
// as UTF-16 (Unicode), a declaration of utf-8 makes conforming XML readers refuse the file.
TEST(GridHtmlExport, XhtmlInUnicodeDeclaresUtf16) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(0, 1, QStringLiteral("x"));
    g.HTMLSettings().SetXHTML(true);
    const QString path = dir.path() + "/t.htm";
    g.SaveToHTML(path, false, true);
    const QByteArray bytes = readAll(path);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QString declaration = text.left(text.indexOf(QStringLiteral("?>")) + 2);
    EXPECT_FALSE(declaration.contains(QStringLiteral("utf-8"), Qt::CaseInsensitive)) << declaration.toStdString();
}

// A cell font name is written into the style block: in an XHTML export a name with "&" or "<"
// (a font read from another grid's cells) still leaves a well-formed document, and no name ends the
// style block early in an HTML one.
TEST(GridHtmlExport, AFontNameCannotBreakTheDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(0, 1, QStringLiteral("x"));
    g.SetFontNames(0, 1, QStringLiteral("Sans & Serif <b>"));
    g.SetCells(1, 1, QStringLiteral("y"));
    g.SetFontNames(1, 1, QStringLiteral("Mono</style><script>alert(1)</script>"));
    g.HTMLSettings().SetXHTML(true);
    const QString path = dir.path() + "/t.htm";
    g.SaveToHTML(path, false, false);
    const QByteArray bytes = readAll(path);
    plat::XmlDocument doc;
    QString error;
    EXPECT_TRUE(doc.loadBytes(bytes, &error)) << error.toStdString() << "\n" << bytes.toStdString();
    g.HTMLSettings().SetXHTML(false);
    g.SaveToHTML(path, false, false);
    const QByteArray html = readAll(path);
    EXPECT_FALSE(html.contains("<script>")) << html.toStdString();
}

// The picture of a cell is referred to by a file URL a browser resolves to the picture written:
// also in a folder whose name holds "#" or "%" or a blank, and for an output file named without a
// folder (relative to the current one).
TEST(GridHtmlExport, ThePictureLinkReachesThePictureFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keep = QDir::currentPath();
    const struct {
        const char* folder;  // below the temporary folder; "" = the current folder, file named alone
        bool relative;
    } cases[] = {{"plain", false}, {"a#b", false}, {"100%25 done", false}, {"cwd", true}};
    for (const auto& k : cases) {
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        plat::TBitmap bmp(4, 3);
        g.AddBitmap(1, 1, &bmp, false, 0, 0);
        const QString folder = dir.path() + "/" + QString::fromLatin1(k.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        QString file = folder + "/t.htm";
        if (k.relative) {
            QDir::setCurrent(folder);
            file = QStringLiteral("t.htm");
        }
        g.SaveToHTML(file, false, false);
        const QString html = QString::fromLatin1(readAll(folder + "/t.htm"));
        QDir::setCurrent(keep);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("src=\"([^\"]+)\"")).match(html);
        ASSERT_TRUE(m.hasMatch()) << html.toStdString();
        const QUrl url(m.captured(1));
        EXPECT_TRUE(url.isLocalFile() && QFile::exists(url.toLocalFile()))
            << k.folder << ": " << m.captured(1).toStdString() << " -> " << url.toLocalFile().toStdString();
    }
}

// A merged block that starts in a fixed column or row left out of the export (SaveFixedCells off)
// and reaches into the exported cells: each table row still has as many cells as columns
// (counting spans), so the cells right of it stay under their own column.
TEST(GridHtmlExport, ABlockReachingIntoTheExportKeepsTheRowsCellCount) {
    const struct {
        const char* name;
        int col, row, width, height;
    } cases[] = {{"from the fixed column", 0, 1, 2, 1}, {"from the fixed row", 1, 0, 1, 2}};
    for (const auto& k : cases) {
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) g.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
        g.MergeCells(k.col, k.row, k.width, k.height);
        g.SetSaveFixedCells(false);
        const QString html = g.SaveToHTMLString(QString());
        const QStringList rows =
            html.mid(html.indexOf(QStringLiteral("<TR>"))).split(QStringLiteral("<TR>"), Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 2) << k.name << "\n" << html.toStdString();
        for (const QString& row : rows) {
            int cells = 0;
            const QRegularExpression td(QStringLiteral("<TD[^>]*?(?:COLSPAN=\"(\\d+)\")?[^>]*>"));
            for (auto it = td.globalMatch(row); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                cells += m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
            }
            EXPECT_EQ(cells, 2) << k.name << ": " << row.toStdString();
        }
        // The block's text is written once, where the table reaches it.
        EXPECT_EQ(html.count(QStringLiteral("%1/%2").arg(k.col).arg(k.row)), 1) << k.name << "\n" << html.toStdString();
    }
}

}  // namespace
