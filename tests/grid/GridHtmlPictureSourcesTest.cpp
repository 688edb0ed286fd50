// Pictures a cell's mini-HTML names by URL ("FILE://path", "RES://name") draw as the same picture
// from the picture container draws: the grid keeps them in a cache of its own, which reads a file
// once, and again only once the file was written, replaced or removed.
#include "grid/ExGrid.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

QByteArray pngOf(int w, int h, Qt::GlobalColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

QByteArray resourceBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A shown grid whose cell (1, 1) shows a text; its picture container holds one picture, "pic".
struct PictureGrid {
    QWidget form;
    TExStringGrid* g;
    TPictureContainer container;
    PictureGrid() {
        form.resize(320, 200);
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 180);
        g->SetColCount(3);
        g->SetRowCount(3);
        g->SetDefaultColWidth(90);
        g->SetDefaultRowHeight(40);
        g->SetPictureContainer(&container);
        container.Items().Add().SetName(QStringLiteral("pic"));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    ~PictureGrid() { g->SetPictureContainer(nullptr); }
    void containerHolds(const QByteArray& bytes) {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        container.Items().Items(0).Picture().LoadFromStream(&b);
    }
    // The cell as painted with the text.
    QImage cellShowing(const QString& text) {
        g->SetCells(1, 1, text);
        g->viewport()->repaint();
        const QImage shot = g->viewport()->grab().toImage();
        return shot.copy(g->CellRect(1, 1).toQRect());
    }
    QImage fromContainer(const QByteArray& bytes) {
        containerHolds(bytes);
        return cellShowing(QStringLiteral("<IMG src=\"pic\">"));
    }
};

}  // namespace

TEST(GridHtmlPictureSources, AFileOrResourcePictureDrawsAsTheSamePictureFromTheContainer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("red.png"));
    const QByteArray red = pngOf(12, 9, Qt::red);
    ASSERT_TRUE(writeFile(path, red));
    const QByteArray logo = resourceBytes(QStringLiteral(":/LOGO"));
    ASSERT_FALSE(logo.isEmpty()) << "the test's picture resource";
    const struct {
        const char* name;
        QString source;
        QByteArray bytes;
    } cases[] = {
        {"file", QStringLiteral("file://") + path, red},
        {"file, the scheme in capitals", QStringLiteral("FILE://") + path, red},
        {"resource", QStringLiteral("res://LOGO"), logo},
        {"resource, the scheme in capitals", QStringLiteral("RES://LOGO"), logo},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        PictureGrid s;
        const QImage blank = s.cellShowing(QStringLiteral("<B></B>"));
        const QImage expected = s.fromContainer(t.bytes);
        ASSERT_NE(expected, blank) << "the container's picture draws";
        EXPECT_EQ(s.cellShowing(QStringLiteral("<IMG src=\"%1\">").arg(t.source)), expected);
        EXPECT_EQ(s.g->ImageCache().Count(), 1);
    }
}

// The picture is read when the cell first shows it and not at each paint after; written again in
// place, replaced by another file, removed or put back, the next paint shows what the file holds.
TEST(GridHtmlPictureSources, AFileIsReadOnceAndAgainOnlyOnceItChanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic.png"));
    const QByteArray red = pngOf(12, 9, Qt::red), blue = pngOf(10, 14, Qt::blue), green = pngOf(16, 8, Qt::green);
    PictureGrid s;
    const QImage blank = s.cellShowing(QStringLiteral("<B></B>"));
    const QImage redShown = s.fromContainer(red), blueShown = s.fromContainer(blue),
                 greenShown = s.fromContainer(green);
    const QString text = QStringLiteral("<IMG src=\"file://%1\">").arg(path);
    // A file written again at once may keep its time: its size tells the change.
    ASSERT_NE(green.size(), blue.size());

    ASSERT_TRUE(writeFile(path, red));
    EXPECT_EQ(s.cellShowing(text), redShown);
    ASSERT_EQ(s.g->ImageCache().Count(), 1);
    THTMLPicture* cached = s.g->ImageCache().Items(0);
    int reads = 0;
    cached->OnChange = [&](QObject*) { ++reads; };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.cellShowing(text), redShown);
    EXPECT_EQ(reads, 0) << "an unchanged file is not read again";

    const struct {
        const char* name;
        std::function<bool()> change;
        const QImage& shown;
    } changes[] = {
        {"replaced by another file",
         [&] {
             const QString other = dir.filePath(QStringLiteral("other.png"));
             return writeFile(other, blue) && ::rename(QFile::encodeName(other).constData(),
                                                       QFile::encodeName(path).constData()) == 0;
         },
         blueShown},
        {"written again in place", [&] { return writeFile(path, green); }, greenShown},
        {"removed", [&] { return QFile::remove(path); }, blank},
        {"put back", [&] { return writeFile(path, red); }, redShown},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        EXPECT_EQ(s.cellShowing(text), c.shown);
        // The same picture of the cache, read again in place, and then left alone.
        EXPECT_EQ(s.g->ImageCache().Count(), 1);
        EXPECT_EQ(s.g->ImageCache().Items(0), cached);
        reads = 0;
        EXPECT_EQ(s.cellShowing(text), c.shown);
        EXPECT_EQ(reads, 0);
    }
}
