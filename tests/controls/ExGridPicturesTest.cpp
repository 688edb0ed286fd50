// The grid's glow mask (merging, assignment, the rounded ring and its blur) and file pictures.
#include "controls/ExGridPictures.h"
#include "controls/PictureContainer.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using plat::TBitmap;

// Checks the glow mask, the blur and the file pictures by comparing exact pixels. The blur is
// measured against the plain two-pass blur written out here: kernel first, then each row, then
// each column of the row result. File picture tests write PNG files to a temporary directory, draw
// them on a canvas and read the target back. Releasing the canvas ends a paint, and a changed file
// shows only in the next paint, so where Release stands matters. Decoded pictures sit in a cache
// shared by all pictures, so tests that count decodes start from an emptied one.
TBitmap bitmapOf(int w, int h, plat::TPixelFormat format, QRgb fill) {
    TBitmap b(w, h, format);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    b.SetImage(image);
    return b;
}

// Reads the stored 32-bit word as it is, alpha byte included. The image must have 32 bits per
// pixel, and x is not checked against the width.
QRgb raw(const TBitmap& b, int x, int y) { return reinterpret_cast<const QRgb*>(b.Image().constScanLine(y))[x]; }

TEST(GridAlphaMask, MergeMaskPremultipliesByTheMaskRed) {
    TGridAlphaMask mask;
    EXPECT_EQ(mask.PixelFormat(), plat::pf32bit);
    EXPECT_EQ(mask.Opacity(), 255);
    // Each channel becomes channel * red / 255, rounded to nearest, and red itself becomes the
    // alpha. For the last case 128 * 85 / 255 is 42.67, giving 43, and 3 * 85 / 255 is 1.
    const struct {
        QRgb pixel;
        int red;
        QRgb expected;  // premultiplied, alpha first
    } cases[] = {
        {qRgb(255, 0, 10), 128, qRgba(128, 0, 5, 128)},
        {qRgb(255, 255, 255), 255, qRgba(255, 255, 255, 255)},
        {qRgb(200, 100, 50), 0, qRgba(0, 0, 0, 0)},
        {qRgb(1, 2, 3), 255, qRgba(1, 2, 3, 255)},
        {qRgb(3, 255, 128), 85, qRgba(1, 85, 43, 85)},
    };
    for (const auto& c : cases) {
        const TBitmap picture = bitmapOf(3, 2, plat::pf24bit, c.pixel);
        // Green and blue hold other values than red, so a merge that read the wrong mask channel
        // would give a wrong alpha.
        const TBitmap alpha = bitmapOf(3, 2, plat::pf24bit, qRgb(c.red, 7, 9));
        mask.MergeMask(alpha, picture, plat::clRed);
        ASSERT_EQ(mask.Width(), 3);
        ASSERT_EQ(mask.Height(), 2);
        EXPECT_EQ(mask.PixelFormat(), plat::pf32bit);
        // The bottom-right pixel is read, so a loop that stopped one row or column early would
        // show.
        EXPECT_EQ(raw(mask, 2, 1), c.expected) << c.red;
    }

    // A 32-bit bitmap, or a mask smaller than the bitmap, changes nothing.
    const QRgb before = raw(mask, 0, 0);
    // The three calls fail for one reason each: a 32-bit picture, a mask one column too narrow,
    // and a mask one row too low. The width staying 3 shows that the refusal comes before the
    // resize.
    mask.MergeMask(bitmapOf(5, 5, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(5, 5, plat::pf32bit, qRgb(9, 9, 9)), 0);
    mask.MergeMask(bitmapOf(4, 5, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(5, 5, plat::pf24bit, qRgb(9, 9, 9)), 0);
    mask.MergeMask(bitmapOf(5, 4, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(5, 5, plat::pf24bit, qRgb(9, 9, 9)), 0);
    EXPECT_EQ(mask.Width(), 3);
    EXPECT_EQ(raw(mask, 0, 0), before);
    // A larger mask gives its top-left part.
    mask.MergeMask(bitmapOf(9, 9, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(2, 2, plat::pf24bit, qRgb(9, 9, 9)), 0);
    EXPECT_EQ(mask.Width(), 2);
    EXPECT_EQ(raw(mask, 1, 1), qRgba(9, 9, 9, 255));
}

TEST(GridAlphaMask, AssignCopiesOverItsOwnSize) {
    TGridAlphaMask big;
    big.MergeMask(bitmapOf(6, 4, plat::pf24bit, qRgb(128, 0, 0)), bitmapOf(6, 4, plat::pf24bit, qRgb(255, 0, 10)), 0);
    big.SetOpacity(230);

    TGridAlphaMask small;
    small.MergeMask(bitmapOf(3, 2, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(3, 2, plat::pf24bit, qRgb(1, 2, 3)), 0);
    // The target is 3 x 2 and the source 6 x 4, so there is a source pixel for each target pixel
    // and only that part is copied.
    small.Assign(big);
    EXPECT_EQ(small.Opacity(), 230);
    EXPECT_EQ(small.Width(), 3);  // keeps its size
    // The pixel arrives as it was merged, already premultiplied; multiplying it again would turn
    // 128 into 64.
    EXPECT_EQ(raw(small, 2, 1), qRgba(128, 0, 5, 128));

    // A smaller source changes nothing, opacity included.
    TGridAlphaMask target;
    target.MergeMask(bitmapOf(8, 8, plat::pf24bit, qRgb(255, 0, 0)), bitmapOf(8, 8, plat::pf24bit, qRgb(4, 5, 6)), 0);
    target.Assign(small);
    // The source carries opacity 230 by now, so 255 here shows that the refused copy did not take
    // even that.
    EXPECT_EQ(target.Opacity(), 255);
    EXPECT_EQ(target.Width(), 8);
    EXPECT_EQ(raw(target, 0, 0), qRgba(4, 5, 6, 255));

    // From a plain bitmap: a copy that stays 32-bit.
    target.Assign(bitmapOf(2, 3, plat::pf24bit, qRgb(10, 20, 30)));
    EXPECT_EQ(target.PixelFormat(), plat::pf32bit);
    // Unlike a copy from another mask, a plain bitmap brings its own size: 8 x 8 becomes 2 x 3.
    EXPECT_EQ(target.Height(), 3);
    EXPECT_EQ(raw(target, 1, 2), qRgba(10, 20, 30, 255));
}

// ---- The blur, against the same two passes over every row and every column ----

std::vector<float> referenceKernel(double radius) {
    // Slot j + 10 holds the weight at distance j, for distances -10 to 10. The radius divides the
    // distance, so it must not be 0.
    std::vector<float> w(21);
    float sum = 0;
    for (int j = -10; j <= 10; ++j) {
        const double x = j / radius;
        w[std::size_t(j + 10)] = float(std::exp(-(x * x) / 2));
        // Weights and sums stay in float and are added in index order. The results are compared
        // byte for byte after truncation, so another precision or order could move a value across
        // a whole number.
        sum += w[std::size_t(j + 10)];
    }
    for (float& v : w) v /= sum;
    float tail = 0;
    int size = 10;
    // Trims the kernel from both ends until the dropped weight reaches 1/510, half of one colour
    // step in 255; the pair that crosses the limit is dropped too. For radius 0.7 the pairs 10 to
    // 3 add up to about 0.0001 and pair 2 brings that to about 0.019, so size ends at 1 and three
    // weights remain. Size never falls below 1.
    while (tail < 1.0f / 510 && size > 1) {
        tail += 2 * w[std::size_t(size + 10)];
        --size;
    }
    // The weights left are scaled to add up to 1 again; without this a flat area would come out
    // darker.
    sum = 0;
    for (int k = -size; k <= size; ++k) sum += w[std::size_t(k + 10)];
    std::vector<float> kernel;
    for (int k = -size; k <= size; ++k) kernel.push_back(w[std::size_t(k + 10)] / sum);
    return kernel;
}

std::vector<QRgb> referenceLine(const std::vector<float>& kernel, const std::vector<QRgb>& in) {
    const int size = int(kernel.size() / 2), n = int(in.size());
    std::vector<QRgb> out(in.size());
    for (int i = 0; i < n; ++i) {
        float r = 0, g = 0, b = 0;
        for (int k = -size; k <= size; ++k) {
            // Positions beyond either end take the edge pixel: at i = 0 with k = 3 the index -3
            // becomes 0.
            const QRgb px = in[std::size_t(std::clamp(i - k, 0, n - 1))];
            const float w = kernel[std::size_t(k + size)];
            r += w * float(qRed(px));
            g += w * float(qGreen(px));
            b += w * float(qBlue(px));
        }
        // The sum is cut off, not rounded, so 254.99 gives 254, and anything from 255 up gives
        // 255.
        const auto byte = [](float s) { return s < 0 ? 0 : s >= 255 ? 255 : int(s); };
        out[std::size_t(i)] = qRgb(byte(r), byte(g), byte(b));
    }
    return out;
}

QImage referenceBlur(QImage image, double radius) {
    const std::vector<float> kernel = referenceKernel(radius);
    image = image.convertToFormat(QImage::Format_RGB32);
    // Rows go first, and the columns then work on row results already cut to bytes. Swapping the
    // passes could change single pixels by a step.
    for (int y = 0; y < image.height(); ++y) {
        // The line is copied out before filtering, so no tap reads a pixel that this pass has
        // already written.
        std::vector<QRgb> line(image.width());
        for (int x = 0; x < image.width(); ++x) line[std::size_t(x)] = image.pixel(x, y);
        line = referenceLine(kernel, line);
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, line[std::size_t(x)]);
    }
    for (int x = 0; x < image.width(); ++x) {
        std::vector<QRgb> line(image.height());
        for (int y = 0; y < image.height(); ++y) line[std::size_t(y)] = image.pixel(x, y);
        line = referenceLine(kernel, line);
        for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, line[std::size_t(y)]);
    }
    return image;
}

int differingPixels(const QImage& a, const QImage& b) {
    // A size mismatch gives -1, which fails both a check for 0 and a check for more than some
    // count.
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
    return n;
}

TEST(GaussianBlur, SmallPictureIsBlurredInEveryRowAndColumn) {
    // The fixed seed gives the same noise in each run, while the sequence runs on from one radius
    // to the next, so each radius gets a different picture.
    std::mt19937 random(37);
    for (double radius : {0.7, 1.5, 3.0, 6.0}) {
        QImage noise(40, 40, QImage::Format_RGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) noise.setPixel(x, y, random() | 0xFF000000u);
        TBitmap bitmap(40, 40, plat::pf24bit);
        bitmap.SetImage(noise);
        GaussianBlur(bitmap, radius);
        EXPECT_EQ(differingPixels(bitmap.Image(), referenceBlur(noise, radius)), 0) << radius;
        // Of the 1600 pixels more than 1000 must have changed, so a blur that did nothing cannot
        // pass.
        EXPECT_GT(differingPixels(bitmap.Image(), noise), 1000) << radius;
    }
}

TEST(GaussianBlur, RoundRectMaskIsExactDespiteTheCopiedMiddle) {
    TBitmap unblurred;
    BuildRoundRectMask(unblurred, 200, 60, 4, 5, 0);
    EXPECT_EQ(unblurred.PixelFormat(), plat::pf24bit);
    ASSERT_EQ(unblurred.Width(), 200);
    ASSERT_EQ(unblurred.Height(), 60);
    // An outline of 4 pixels inset by 2 + 4 / 2 on black.
    EXPECT_EQ(unblurred.Image().pixel(0, 30) & 0xFFFFFF, 0x000000u);
    // The line's centre lies 4 pixels in and the line is 4 wide, so it covers pixels 2 to 5 from
    // the edge; 5 is the innermost white one.
    EXPECT_EQ(unblurred.Image().pixel(5, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(unblurred.Image().pixel(100, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(unblurred.Image().pixel(100, 30) & 0xFFFFFF, 0x000000u);

    TBitmap blurred;
    BuildRoundRectMask(blurred, 200, 60, 4, 5, 3.0);
    // The whole 200 x 60 mask is compared with full passes, so any shortcut taken while building
    // it has to yield the same bytes.
    EXPECT_EQ(differingPixels(blurred.Image(), referenceBlur(unblurred.Image(), 3.0)), 0);
    EXPECT_GT(differingPixels(blurred.Image(), unblurred.Image()), 1000);
}

TEST(GaussianBlur, WhiteRingKeepsFullWhiteWhereTheSumReachesIt) {
    // A white ring 18 pixels wide, wider than the kernel, around a small black hole; 40 x 40, so
    // every row and column is blurred.
    TBitmap ring(40, 40, plat::pf24bit);
    plat::TCanvas& canvas = ring.Canvas();
    canvas.Brush().SetColor(plat::clBlack);
    canvas.FillRect(plat::Rect(0, 0, 40, 40));
    canvas.Brush().SetColor(plat::clWhite);
    canvas.FillRect(plat::Rect(2, 2, 38, 38));
    canvas.Brush().SetColor(plat::clBlack);
    canvas.FillRect(plat::Rect(20, 20, 22, 22));
    canvas.Release();
    const QImage before = ring.Image();
    const std::vector<float> kernel = referenceKernel(3.0);
    // Adds the weights over white just as the blur does. If float rounding left this sum a little
    // under 255, truncation would give 254 and the full-white checks below would have no ground.
    float sum = 0;
    for (float w : kernel) sum += w * 255.0f;
    ASSERT_GE(sum, 255.0f);  // all weights over white reach 255 exactly

    GaussianBlur(ring, 3.0);
    EXPECT_EQ(differingPixels(ring.Image(), referenceBlur(before, 3.0)), 0);
    // At radius 3 the kernel reaches 8 pixels each way, so from 10 it covers 2 to 18: the first
    // white column up to two short of the hole at 20.
    EXPECT_EQ(qRed(ring.Image().pixel(10, 10)), 255);  // every tap on white
    EXPECT_EQ(qRed(ring.Image().pixel(10, 28)), 255);
    EXPECT_LT(qRed(ring.Image().pixel(20, 20)), 255);  // the hole
    EXPECT_LT(qRed(ring.Image().pixel(13, 2)), 255);   // next to the black edge
    EXPECT_GT(qRed(ring.Image().pixel(1, 10)), 0);     // the glow outside
}

TEST(GaussianBlur, OnlyTwentyFourBitBitmaps) {
    TBitmap wide(30, 30, plat::pf32bit);
    const QImage before = wide.Image();
    try {
        GaussianBlur(wide, 3.0);
        ADD_FAILURE() << "no error for a 32-bit bitmap";
    } catch (const plat::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Blur only works for 24-bit bitmaps"));
    }
    EXPECT_EQ(wide.Image(), before);

    // The mask is a 32-bit bitmap by nature, so it is refused like any other.
    TGridAlphaMask mask;
    EXPECT_THROW(GaussianBlur(mask, 1.0), plat::Error);

    TBitmap flat = bitmapOf(30, 30, plat::pf24bit, qRgb(10, 200, 30));
    GaussianBlur(flat, 0);  // no radius, no blur
    EXPECT_EQ(flat.Image().pixel(0, 0) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);
    // A bitmap without pixels is accepted and simply has nothing to blur.
    TBitmap empty(0, 0, plat::pf24bit);
    EXPECT_NO_THROW(GaussianBlur(empty, 3.0));
}

// ---- File pictures ----

QByteArray pngBytes(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the drawn colour can be compared exactly.
    image.save(&buffer, "PNG");
    return bytes;
}

QRgb drawnAt(TFilePicture& picture, plat::TRect r, int x, int y) {
    QImage target(30, 30, QImage::Format_RGB32);
    // The white ground tells whether anything was painted: white at the asked pixel means the
    // picture did not reach it.
    target.fill(Qt::white);
    plat::TCanvas canvas(&target);
    picture.DrawPicture(canvas, r);
    // Releasing ends the paint, so each call of this helper is a paint of its own and sees the
    // file as it is at that moment.
    canvas.Release();
    return target.pixel(x, y) & 0xFFFFFF;
}

TEST(FilePicture, DrawsTheFileAsItIsNow) {
    testing_support::TempAppDir dir;
    const QString path = dir.file("cell.png");
    testing_support::writeAll(path, pngBytes(4, 2, Qt::red));

    TFilePicture empty;
    EXPECT_EQ(drawnAt(empty, plat::Rect(0, 0, 30, 30), 5, 5), 0xFFFFFFu);

    TFilePicture picture;
    picture.SetFilename(path);
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(drawnAt(picture, plat::Rect(2, 2, 12, 12), 11, 11), 0xFF0000u);  // stretched into r
    // The right edge is exclusive: the rectangle from 2 to 12 paints columns 2 to 11 and leaves 12
    // white.
    EXPECT_EQ(drawnAt(picture, plat::Rect(2, 2, 12, 12), 12, 11), 0xFFFFFFu);

    // Rewritten with the same size and then with another: each draw shows what the file holds.
    testing_support::writeAll(path, pngBytes(4, 2, Qt::green));
    EXPECT_EQ(drawnAt(picture, plat::Rect(2, 2, 12, 12), 5, 5), 0x00FF00u);
    testing_support::writeAll(path, pngBytes(7, 7, Qt::blue));
    EXPECT_EQ(drawnAt(picture, plat::Rect(2, 2, 12, 12), 5, 5), 0x0000FFu);

    TFilePicture copy;
    copy.Assign(picture);
    EXPECT_EQ(copy.Filename(), path);
    EXPECT_EQ(copy.Width(), 4);  // as measured when the name was set
    EXPECT_EQ(drawnAt(copy, plat::Rect(0, 0, 3, 3), 1, 1), 0x0000FFu);

    // A file gone or spoilt raises when drawn.
    QFile::remove(path);
    EXPECT_THROW(drawnAt(picture, plat::Rect(0, 0, 3, 3), 1, 1), plat::Error);
    testing_support::writeAll(path, "no picture");
    EXPECT_THROW(drawnAt(picture, plat::Rect(0, 0, 3, 3), 1, 1), plat::Error);
    testing_support::writeAll(path, pngBytes(2, 2, Qt::red));
    // The same picture draws again once the file is valid; a failed draw needs no new SetFilename.
    EXPECT_EQ(drawnAt(picture, plat::Rect(0, 0, 3, 3), 1, 1), 0xFF0000u);
}

TEST(FilePicture, OnePaintShowsTheFileAsItWasWhenThePaintBegan) {
    testing_support::TempAppDir dir;
    const QString path = dir.file("cell.png");
    testing_support::writeAll(path, pngBytes(2, 2, Qt::red));
    TFilePicture first, second;
    first.SetFilename(path);
    second.SetFilename(path);
    QImage target(10, 10, QImage::Format_RGB32);
    plat::TCanvas canvas(&target);
    // The first draw settles which state of the file this paint shows.
    first.DrawPicture(canvas, plat::Rect(0, 0, 2, 2));
    testing_support::writeAll(path, pngBytes(3, 3, Qt::green));
    first.DrawPicture(canvas, plat::Rect(2, 0, 4, 2));
    // This picture has not drawn before, yet it gets the red state too: what a paint remembers
    // belongs to the file name, not to the picture object.
    second.DrawPicture(canvas, plat::Rect(4, 0, 6, 2));  // same name, same paint: the same file state
    canvas.Release();
    EXPECT_EQ(target.pixel(3, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.pixel(5, 1) & 0xFFFFFF, 0xFF0000u);
    first.DrawPicture(canvas, plat::Rect(0, 0, 2, 2));  // the next paint
    canvas.Release();
    EXPECT_EQ(target.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
}

TEST(FilePicture, FailedNameKeepsTheNameAndTheOldSize) {
    testing_support::TempAppDir dir;
    testing_support::writeAll(dir.file("a.png"), pngBytes(6, 5, Qt::red));
    testing_support::writeAll(dir.file("text.png"), "plain text");
    TFilePicture picture;
    picture.SetFilename(dir.file("a.png"));
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {dir.file("missing.png"), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(dir.file("missing.png"))},
        {QStringLiteral("/dev/zero"), QStringLiteral("Cannot open file \"/dev/zero\". Not a regular file")},
        {dir.file("text.png"), QStringLiteral("Invalid picture file \"%1\"").arg(dir.file("text.png"))},
    };
    // One picture goes through all the cases in turn, so the 6 x 5 measured from the first file
    // has to survive each failure.
    for (const auto& c : cases) {
        try {
            picture.SetFilename(c.name);
            ADD_FAILURE() << "no error for " << c.name.toStdString();
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The new name is stored although loading it failed, so name and size no longer belong
        // together after an error.
        EXPECT_EQ(picture.Filename(), c.name);
        EXPECT_EQ(picture.Width(), 6);
        EXPECT_EQ(picture.Height(), 5);
    }
    // An empty name is no error: it resets the size to 0, and drawing then paints nothing.
    picture.SetFilename(QString());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(drawnAt(picture, plat::Rect(0, 0, 30, 30), 1, 1), 0xFFFFFFu);
}

// The shared cache starts empty with its usual budget and is left so.
struct FreshPictureCache {
    // Members are initialised before the constructor body runs, so this holds the budget as it was
    // before the test changed it.
    qint64 budget = filepictures::Budget();
    FreshPictureCache() { filepictures::Clear(); }
    // Being a destructor, this also runs when an assertion leaves the test early, so later tests
    // find the usual budget.
    ~FreshPictureCache() {
        filepictures::SetBudget(budget);
        filepictures::Clear();
    }
};

TEST(FilePicture, AFileIsDecodedOnceForEveryPictureThatNamesIt) {
    FreshPictureCache cache;
    testing_support::TempAppDir dir;
    const QString path = dir.file("status.png");
    testing_support::writeAll(path, pngBytes(40, 30, Qt::red));
    // The decode counter only runs up over the whole process, so the test works with the
    // difference.
    const int64_t before = filepictures::Decodes();
    std::vector<TFilePicture> cells(30);
    for (TFilePicture& cell : cells) cell.SetFilename(path);
    QImage target(300, 30, QImage::Format_RGB32);
    plat::TCanvas canvas(&target);
    for (int paint = 0; paint < 2; ++paint) {
        for (int i = 0; i < int(cells.size()); ++i) cells[size_t(i)].DrawPicture(canvas, plat::Rect(i * 10, 0, i * 10 + 10, 30));
        canvas.Release();
    }
    // Thirty names set and sixty draws over two paints cost a single decode; measuring the size
    // does not add to the count.
    EXPECT_EQ(filepictures::Decodes() - before, 1);
    // Four bytes are kept per pixel: 40 * 30 * 4 = 4800.
    EXPECT_EQ(filepictures::KeptBytes(), 40 * 30 * 4);
    EXPECT_EQ(target.pixel(295, 5) & 0xFFFFFF, 0xFF0000u);

    // The file changed: one decode again serves every cell at the next paint.
    testing_support::writeAll(path, pngBytes(40, 30, Qt::blue));
    for (int i = 0; i < int(cells.size()); ++i) cells[size_t(i)].DrawPicture(canvas, plat::Rect(i * 10, 0, i * 10 + 10, 30));
    canvas.Release();
    EXPECT_EQ(filepictures::Decodes() - before, 2);
    // Pixels 5 and 295 lie in the first and the last cell, the last one covering 290 to 299.
    EXPECT_EQ(target.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target.pixel(295, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST(FilePicture, TheDecodedPicturesKeptStayWithinTheBudget) {
    FreshPictureCache cache;
    testing_support::TempAppDir dir;
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    std::vector<TFilePicture> pictures(3);
    for (int i = 0; i < 3; ++i) {
        testing_support::writeAll(dir.file(QString("p%1.png").arg(i)), pngBytes(50, 50, colors[i]));
        pictures[size_t(i)].SetFilename(dir.file(QString("p%1.png").arg(i)));
    }
    // One picture takes 10000 bytes, so the budget of 20000 has room for exactly two of the three.
    const qint64 one = 50 * 50 * 4;
    filepictures::SetBudget(2 * one);
    // Emptied once more so that nothing left from setting the names can spare a decode below.
    filepictures::Clear();
    QImage target(30, 30, QImage::Format_RGB32);
    plat::TCanvas canvas(&target);
    const int64_t before = filepictures::Decodes();
    for (int i = 0; i < 3; ++i) {
        pictures[size_t(i)].DrawPicture(canvas, plat::Rect(0, 0, 10, 10));
        // The limit is checked after each draw, since the third picture must push out the first
        // while it is being added.
        EXPECT_LE(filepictures::KeptBytes(), 2 * one);
        EXPECT_EQ(target.pixel(5, 5) & 0xFFFFFF, colors[i].rgb() & 0xFFFFFF);
    }
    EXPECT_EQ(filepictures::Decodes() - before, 3);
    // The least recently drawn went to make room; the two drawn last are still at hand.
    pictures[2].DrawPicture(canvas, plat::Rect(0, 0, 10, 10));
    // Drawing 2 and then 1 makes 2 the least recently drawn. Picture 0, dropped earlier, therefore
    // costs a fourth decode and pushes out 2, leaving 0 and 1.
    pictures[1].DrawPicture(canvas, plat::Rect(0, 0, 10, 10));
    EXPECT_EQ(filepictures::Decodes() - before, 3);
    pictures[0].DrawPicture(canvas, plat::Rect(0, 0, 10, 10));
    EXPECT_EQ(filepictures::Decodes() - before, 4);
    EXPECT_EQ(target.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(filepictures::KeptBytes(), 2 * one);
    canvas.Release();

    // A picture larger than the whole budget is drawn but not kept.
    filepictures::SetBudget(one - 1);
    // Lowering the budget drops pictures at once, before the next draw.
    EXPECT_LE(filepictures::KeptBytes(), one - 1);
    pictures[1].DrawPicture(canvas, plat::Rect(0, 0, 10, 10));
    canvas.Release();
    EXPECT_EQ(target.pixel(5, 5) & 0xFFFFFF, 0x00FF00u);
    // At 10000 bytes the picture is one byte over the budget of 9999, so nothing stays behind
    // after it is drawn.
    EXPECT_EQ(filepictures::KeptBytes(), 0);
}

}  // namespace
