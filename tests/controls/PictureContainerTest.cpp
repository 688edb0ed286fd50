// The pictures of the mini-HTML: decoding, GIF frames and stepping, loading by URL and resource,
// assignment, and the cache and container that hand pictures to the renderer.
#include "controls/PictureContainer.h"
#include "tests/controls/GifWriter.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gifwriter::makeGif;
using testing_support::AllocationProbe;

// Larger than any block the refusal itself needs, far smaller than the pixels or bytes refused.
constexpr std::size_t kSmallBlock = 1024 * 1024;
using gifwriter::threeFrameGif;

// Encodes a w x h picture of one colour in memory. The buffer writes straight into the returned
// array. PNG keeps colours exactly, so callers may compare single pixels after decoding.
QByteArray pngBytes(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The buffer lives for this call only, so the picture must have read what it needs when
// LoadFromStream returns. An error of the load passes through to the caller; loadError is the
// variant that catches it.
void load(THTMLPicture& picture, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    picture.LoadFromStream(&buffer);
}

// Turns a failed load into its message, and gives a null string when the load threw nothing. Only
// plat::Error is caught: an exception of another kind leaves the helper and fails the test that
// called it.
QString loadError(THTMLPicture& picture, const QByteArray& bytes) {
    try {
        load(picture, bytes);
    } catch (const plat::Error& e) {
        return e.message();
    }
    return {};
}

// Compares red, green and blue only. QImage::pixel returns the alpha byte too, so an opaque red
// reads 0xFFFF0000 and would not equal kRed without the mask. An image without pixels has no
// colour and gives false.
bool hasColor(const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) return true;
    return false;
}

// Held without alpha, so a pixel must be masked with 0xFFFFFF before it is compared with one of
// these.
constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Frames are numbered from 1. With three frames, the times of 0 and 4 are out of range and give -1
// instead of an error. The size of the whole picture (8 x 6) stays apart from the size of the
// frame selected, which is smaller for frame 2.
TEST(HTMLPicture, ThreeFrameGifSelectsAndWalksFrames) {
    THTMLPicture picture;
    int frameChanges = 0;
    picture.OnFrameChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &picture);
        ++frameChanges;
    };
    load(picture, threeFrameGif());
    ASSERT_FALSE(picture.Empty());
    EXPECT_TRUE(picture.IsGIF());
    EXPECT_EQ(picture.FrameCount(), 3);
    EXPECT_EQ(picture.GetFrameTime(1), 30);
    EXPECT_EQ(picture.GetFrameTime(2), 10);
    EXPECT_EQ(picture.GetFrameTime(3), 20);
    EXPECT_EQ(picture.GetFrameTime(0), -1);
    EXPECT_EQ(picture.GetFrameTime(4), -1);
    EXPECT_EQ(picture.MaxWidth(), 8);
    EXPECT_EQ(picture.MaxHeight(), 6);
    // Frame 1: the whole red screen, its descriptor read.
    EXPECT_EQ(picture.Image().pixel(0, 0) & 0xFFFFFF, kRed);
    EXPECT_EQ(picture.FrameXSize(), 8);

    // Selecting a frame decodes it and tells OnFrameChange once. Frame 2 is a patch of 3 x 2 at
    // (2, 1), so it covers x 2 to 4 and y 1 to 2.
    picture.SetFrame(2);
    EXPECT_EQ(frameChanges, 1);
    EXPECT_EQ(picture.FrameXPos(), 2);
    EXPECT_EQ(picture.FrameYPos(), 1);
    EXPECT_EQ(picture.FrameXSize(), 3);
    EXPECT_EQ(picture.FrameYSize(), 2);
    // The first frame is cut out: nothing red is left, and the green patch stands at its place.
    EXPECT_FALSE(hasColor(picture.Image(), kRed));
    // The two opposite corners of the patch: its origin, and 2 + 3 - 1 = 4 by 1 + 2 - 1 = 2. A
    // patch drawn at the image's origin or cut short would miss one of them.
    EXPECT_EQ(picture.Image().pixel(2, 1) & 0xFFFFFF, kGreen);
    EXPECT_EQ(picture.Image().pixel(4, 2) & 0xFFFFFF, kGreen);

    picture.SetFrame(3);
    EXPECT_EQ(picture.FrameXPos(), 4);
    EXPECT_EQ(picture.FrameYPos(), 2);
    EXPECT_FALSE(hasColor(picture.Image(), kGreen));
    EXPECT_EQ(picture.Image().pixel(5, 4) & 0xFFFFFF, kBlue);

    // Both walks wrap around: the frame after 3 is 1, and the one before 1 is 3.
    picture.FrameNext();
    EXPECT_EQ(picture.Frame(), 1);
    picture.FramePrev();
    EXPECT_EQ(picture.Frame(), 3);
    picture.FramePrev();
    EXPECT_EQ(picture.Frame(), 2);
    // The two notices came from SetFrame(2) and SetFrame(3). The three walks after them moved the
    // number alone, so Image() is not the place to look for the new frame after FrameNext or
    // FramePrev.
    EXPECT_EQ(frameChanges, 2);  // FrameNext and FramePrev do not decode
}

// Step keeps a tick count that starts at -1 and grows by one a call, so call n works with tick n -
// 2. Frame ends add up: 30, then 30 + 10 = 40, then 40 + 20 = 60. The changes therefore fall on
// ticks 3, 4 and 6, which are calls 5, 6 and 8.
TEST(HTMLPicture, StepFollowsTheFrameDelays) {
    THTMLPicture picture;
    load(picture, threeFrameGif());
    // Ticks -1, 0, 1, 2 stay on frame 1 (delay 30); tick 3 reaches 30; frame 2 lasts 10, frame 3 20.
    const struct {
        bool changed;
        int frame;
    } steps[] = {{false, 1}, {false, 1}, {false, 1}, {false, 1}, {true, 2},
                 {true, 3},  {false, 3}, {true, 1},  {false, 1}, {false, 1}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(picture.Step(), steps[i].changed) << "call " << i + 1;
        EXPECT_EQ(picture.Frame(), steps[i].frame) << "call " << i + 1;
    }
    // Ten calls from -1 give 9. The count was not set back when call 8 returned to frame 1.
    EXPECT_EQ(picture.TimerCount(), 9);
    EXPECT_FALSE(hasColor(picture.Image(), kGreen));  // back on frame 1, decoded
    EXPECT_EQ(picture.Image().pixel(0, 0) & 0xFFFFFF, kRed);

    THTMLPicture still;
    load(still, makeGif(4, 4, {{50, 0, 0, 4, 4, 2}}));
    ASSERT_EQ(still.FrameCount(), 1);
    // The return value alone would prove little in so few calls. That the tick count is still -1
    // afterwards shows that a single frame is not counted at all; the PNG below behaves the same.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(still.Step());
    EXPECT_EQ(still.TimerCount(), -1);

    THTMLPicture png;
    load(png, pngBytes(3, 3, Qt::red));
    EXPECT_FALSE(png.Step());
    EXPECT_EQ(png.TimerCount(), -1);
}

// Feeds each prefix of the GIF, from no bytes to the whole file, through loading, frame times,
// frame selection and stepping. A prefix may load or fail with one of the two known messages; any
// other exception ends the test as a failure.
TEST(HTMLPicture, EveryCutOfTheGifDecodesOrFailsCleanly) {
    const QByteArray gif = threeFrameGif();
    for (qsizetype len = 0; len <= gif.size(); ++len) {
        const QByteArray cut = gif.left(len);
        THTMLPicture picture;
        const QString error = loadError(picture, cut);
        EXPECT_TRUE(error.isEmpty() || error == QStringLiteral("Could not load image. Invalid format") ||
                    error == QStringLiteral("Could not load image"))
            << len << ": " << error.toStdString();
        // The count is -1 while the prefix is too short for the signature, and 0 when it has the
        // signature but no whole frame.
        const int frames = picture.FrameCount();
        EXPECT_LE(frames, 3) << len;
        // Goes one past the last frame and asks for frames 1 and 2 at the least. A count of -1 or
        // 0 gives 1 to 2, a count of 3 gives 1 to 4.
        for (int i = 1; i <= std::max(frames, 1) + 1; ++i) {
            (void)picture.GetFrameTime(i);
            // Selecting a frame decodes again, so a cut file may raise its error here after the
            // load went through. Step can reach a new frame and decode it too, hence the same
            // guard around it below.
            try {
                picture.SetFrame(i);
            } catch (const plat::Error&) {
            }
        }
        for (int i = 0; i < 8; ++i) {
            try {
                picture.Step();
            } catch (const plat::Error&) {
            }
        }
        // Checked last on purpose: neither a failed decode nor selecting and stepping frames may
        // change the bytes kept.
        EXPECT_EQ(picture.Data(), cut);
    }
}

TEST(HTMLPicture, FrameWalkNeedsTheWholeDescriptor) {
    // A frame header whose image descriptor runs past the end is not a frame.
    QByteArray data("GIF89a");
    // These zeros take the place of the screen descriptor, seven bytes in a GIF, so that the frame
    // header appended below starts where the walk expects it.
    data.append(QByteArray(7, '\0'));
    // The length is given because the literal holds zero bytes, and a plain C string would end at
    // the first one.
    const QByteArray frame("\x21\xF9\x04\x00\x07\x00\x00\x00\x2C\x01\x00\x02\x00\x03\x00\x04\x00", 17);
    // Cuts the header at each length from 9 bytes to the whole 17. The load's error is dropped, as
    // the frame walk over the kept bytes is what counts here. Up to 16 bytes the count is 0, not
    // -1, since the data still has a GIF signature.
    for (int keep = 9; keep <= 17; ++keep) {
        THTMLPicture picture;
        (void)loadError(picture, data + frame.left(keep));
        EXPECT_EQ(picture.FrameCount(), keep == 17 ? 1 : 0) << keep;
        EXPECT_EQ(picture.GetFrameTime(1), keep == 17 ? 7 : -1) << keep;
    }
}

// Four bytes are too few and five are enough, whatever the fifth is in "GIF8a"; the letters must
// be capitals. Data without the signature has a frame count of -1, which tells it from a GIF with
// no frames.
TEST(HTMLPicture, GifSignatureNeedsFiveBytes) {
    const struct {
        QByteArray data;
        bool gif;
    } cases[] = {{"GIF8", false}, {"GIF8a", true}, {"GIF", false}, {"gif89a", false}, {"", false}};
    for (const auto& c : cases) {
        THTMLPicture picture;
        (void)loadError(picture, c.data);
        EXPECT_EQ(picture.IsGIF(), c.gif) << c.data.constData();
        if (!c.gif) EXPECT_EQ(picture.FrameCount(), -1) << c.data.constData();
    }
}

TEST(HTMLPicture, TextFileIsEmptyFromFileButAnErrorFromStream) {
    testing_support::TempAppDir dir;
    const QByteArray text = "just a line of text\r\n";
    testing_support::writeAll(dir.file("notes.txt"), text);

    THTMLPicture fromFile;
    // One handler counts through the whole test. The text file and the missing file tell nothing,
    // so the first good picture further down makes the count 1.
    int changes = 0;
    fromFile.OnChange = [&](QObject*) { ++changes; };
    EXPECT_NO_THROW(fromFile.LoadFromFile(dir.file("notes.txt")));
    EXPECT_TRUE(fromFile.Empty());
    EXPECT_EQ(fromFile.Width(), 0);
    EXPECT_EQ(changes, 0);
    // A file that cannot be opened ends like one that cannot be decoded: no exception and an empty
    // picture. A caller that needs the reason has to load from a stream.
    EXPECT_NO_THROW(fromFile.LoadFromFile(dir.file("missing.png")));
    EXPECT_TRUE(fromFile.Empty());

    THTMLPicture fromStream;
    EXPECT_EQ(loadError(fromStream, text), QStringLiteral("Could not load image. Invalid format"));
    EXPECT_FALSE(fromStream.Empty());  // loaded, but nothing decoded: draws nothing and measures 0
    EXPECT_EQ(fromStream.Width(), 0);
    EXPECT_EQ(fromStream.MaxWidth(), 0);
    // A metafile header is no picture here either.
    EXPECT_EQ(loadError(fromStream, QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0\0\0\0\0", 16)),
              QStringLiteral("Could not load image. Invalid format"));

    // A picture loaded over a good one that then fails leaves nothing of the old one.
    testing_support::writeAll(dir.file("good.png"), pngBytes(4, 4, Qt::blue));
    fromFile.LoadFromFile(dir.file("good.png"));
    EXPECT_FALSE(fromFile.Empty());
    EXPECT_EQ(changes, 1);
    // The good picture is loaded first, so its size and bytes would show here if the failed load
    // left them behind.
    fromFile.LoadFromFile(dir.file("notes.txt"));
    EXPECT_TRUE(fromFile.Empty());
    EXPECT_EQ(fromFile.Width(), 0);
    EXPECT_TRUE(fromFile.Data().isEmpty());
}

// DecodePictureData reports its outcome as a value and fills the image it is given. The samples
// are written by Qt itself, so the last three rows are valid files of their kind and are refused
// for the format alone.
TEST(HTMLPicture, DecodesTheListedFormatsOnly) {
    QImage source(5, 4, QImage::Format_RGB32);
    source.fill(Qt::blue);
    const struct {
        const char* format;
        TPictureDecodeResult result;
    } cases[] = {
        {"BMP", TPictureDecodeResult::Ok},           {"ICO", TPictureDecodeResult::Ok},
        {"JPEG", TPictureDecodeResult::Ok},          {"PNG", TPictureDecodeResult::Ok},
        {"PPM", TPictureDecodeResult::InvalidFormat},  // Qt reads these, pictures here do not
        {"XPM", TPictureDecodeResult::InvalidFormat},
        {"XBM", TPictureDecodeResult::InvalidFormat},
    };
    for (const auto& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Stops the test when Qt cannot write the format, for example when an image plugin is not
        // there; otherwise empty bytes would be judged as if they were a picture.
        ASSERT_TRUE(source.save(&buffer, c.format)) << c.format;
        QImage image;
        EXPECT_EQ(DecodePictureData(bytes, image), c.result) << c.format;
        // Only the size is compared, because JPEG does not keep the blue exactly.
        if (c.result == TPictureDecodeResult::Ok) EXPECT_EQ(image.size(), QSize(5, 4)) << c.format;
    }
    QImage gif;
    EXPECT_EQ(DecodePictureData(threeFrameGif(), gif), TPictureDecodeResult::Ok);
    EXPECT_EQ(gif.size(), QSize(8, 6));
}

TEST(HTMLPicture, PicturesTooLargeToDecodeAreRefused) {
    // Headers that claim a huge picture in a few bytes are refused before anything is allocated:
    // by the size check when the header tells the size, else by the reader's allocation limit.
    QByteArray hugeGif = makeGif(4, 4, {{0, 0, 0, 4, 4, 1}});
    // The screen's width and height are two 16-bit numbers right after the six bytes of the
    // signature. With all four bytes at 0xFF their byte order does not matter.
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = char(0xFF);  // 65535 x 65535 screen
    QByteArray hugeJpeg;
    {
        // Starts from a real JPEG of 2 x 2, so the size patched in below is the one thing wrong
        // with the file.
        QImage small(2, 2, QImage::Format_RGB32);
        small.fill(Qt::red);
        QBuffer buffer(&hugeJpeg);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG");
    }
    // Finds the frame header by its marker. The height and width stand five bytes on: two of
    // marker, two of length, one of sample precision. indexOf gives -1 when the marker is missing,
    // and the assert keeps the patches from being written at a wrong place.
    const qsizetype sof = hugeJpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // Above our limit yet within the reader's own: only the size check keeps its pixels unallocated.
    QByteArray largeJpeg = hugeJpeg;
    // 0x1388 is 5000, and 5000 x 5000 pixels of 4 bytes make 100,000,000 bytes. Four bytes replace
    // four, so nothing else in the file moves.
    largeJpeg.replace(sof + 5, 4, QByteArray("\x13\x88\x13\x88", 4));  // 5000 x 5000, 100 MB of pixels
    hugeJpeg.replace(sof + 5, 4, QByteArray("\x75\x30\x75\x30", 4));  // 30000 x 30000
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"GIF screen of 65535 x 65535", hugeGif, "Could not load image. Invalid format"},
        {"JPEG of 30000 x 30000", hugeJpeg, "Could not load image"},
        {"JPEG of 5000 x 5000", largeJpeg, "Could not load image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THTMLPicture picture;
        // Started after the picture is made, just before the load, so the largest block it reports
        // belongs to the load. Where the probe cannot measure, the error and the width of 0 are
        // still checked.
        const AllocationProbe probe;
        EXPECT_EQ(loadError(picture, c.bytes), QString::fromLatin1(c.error));
        EXPECT_EQ(picture.Width(), 0);
        if (AllocationProbe::Available()) EXPECT_LT(probe.Largest(), kSmallBlock) << "no pixels were allocated";
    }
    // The other side of the limit: a picture of a million pixels must still decode, so the size
    // check cannot be tightened without notice.
    QImage image;
    EXPECT_EQ(DecodePictureData(pngBytes(1000, 1000, Qt::red), image), TPictureDecodeResult::Ok);
    EXPECT_EQ(image.width(), 1000);
}

// An inch is 2540 himetric units or 96 pixels, so the width is px * 2540 / 96, rounded to the
// nearest. Doubling both sides and adding 96 does the rounding in whole numbers: for 37 pixels
// (187960 + 96) / 192 gives 979, where plain division would give 978.
TEST(HTMLPicture, SizeInHimetricAtNinetySixPerInch) {
    for (int px : {1, 2, 5, 37, 96, 100, 1000}) {
        THTMLPicture picture;
        load(picture, pngBytes(px, 3, Qt::green));
        EXPECT_EQ(picture.HimetricWidth(), (px * 2540 * 2 + 96) / 192) << px;
        EXPECT_EQ(picture.Width(), px);
        EXPECT_EQ(picture.Height(), 3);
        EXPECT_EQ(picture.MaxWidth(), px);  // not a GIF: its own size
    }
    EXPECT_EQ(HimetricToPixels(2540), 96);
    // The second argument is the resolution, 96 when left out. An inch at 192 per inch is 192
    // pixels.
    EXPECT_EQ(HimetricToPixels(2540, 192), 192);
    EXPECT_EQ(PixelsToHimetric(96), 2540);
}

TEST(HTMLPicture, DrawsAtNaturalSizeOrStretched) {
    THTMLPicture picture;
    load(picture, pngBytes(4, 3, Qt::red));
    QImage target(20, 20, QImage::Format_RGB32);
    // Each call starts from a white image. The canvas ends with the lambda, so the painting is
    // finished before the checks read the pixels.
    const auto paint = [&](bool stretch, plat::TRect r) {
        target.fill(Qt::white);
        picture.SetStretch(stretch);
        plat::TCanvas canvas(&target);
        picture.Draw(canvas, r);
    };
    const auto red = [&](int x, int y) { return (target.pixel(x, y) & 0xFFFFFF) == kRed; };

    // The rectangle is 2 wide and 1 high, smaller than the picture. Unstretched, only its corner
    // counts: 4 x 3 pixels from (2, 3) cover x 2 to 5 and y 3 to 5.
    paint(false, plat::Rect(2, 3, 4, 4));  // natural size, whatever the rectangle
    EXPECT_TRUE(red(2, 3));
    EXPECT_TRUE(red(5, 5));
    EXPECT_FALSE(red(6, 5));
    EXPECT_FALSE(red(5, 6));

    // Stretched, the picture fills the rectangle up to but not including its right and bottom
    // edges: x 2 to 11 and y 3 to 12.
    paint(true, plat::Rect(2, 3, 12, 13));
    EXPECT_TRUE(red(2, 3));
    EXPECT_TRUE(red(11, 12));
    EXPECT_FALSE(red(12, 12));
    EXPECT_FALSE(red(11, 13));

    THTMLPicture empty;
    target.fill(Qt::white);
    plat::TCanvas canvas(&target);
    empty.Draw(canvas, plat::Rect(0, 0, 20, 20));
    // This canvas is still in scope when the image is read, unlike the one in paint, so it is
    // released by hand first.
    canvas.Release();
    EXPECT_FALSE(hasColor(target, 0x000000));
}

// A failed load by URL raises nothing: the picture is just empty. ID keeps the text given in every
// case, while URL keeps it for the http addresses alone, whether or not the picture is set to load
// asynchronously.
TEST(HTMLPicture, LoadFromUrl) {
    testing_support::TempAppDir dir;
    testing_support::writeAll(dir.file("pic.png"), pngBytes(6, 2, Qt::blue));
    const QString fileUrl = QStringLiteral("file://") + dir.file("pic.png");
    const struct {
        QString url;
        bool asynch;
        bool loaded;
        int width;
        bool keepsUrl;
    } cases[] = {
        {QStringLiteral("res://LOGO"), true, true, 5, false},
        {QStringLiteral("RES://logo"), true, true, 5, false},  // resource names ignore case
        {QStringLiteral("res://NOPE"), true, false, 0, false},
        {QStringLiteral("RES://"), true, false, 0, false},
        {QStringLiteral("FILE://"), true, false, 0, false},
        {fileUrl, true, true, 6, false},
        {QStringLiteral("FILE:///dev/zero"), true, false, 0, false},
        {QStringLiteral("http://example.invalid/a.png"), false, false, 0, true},
        {QStringLiteral("http://example.invalid/a.png"), true, false, 0, true},  // nothing downloads
    };
    for (const auto& c : cases) {
        THTMLPicture picture;
        picture.SetAsynch(c.asynch);
        picture.LoadFromURL(c.url);
        EXPECT_EQ(picture.ID(), c.url) << c.url.toStdString();
        EXPECT_EQ(!picture.Empty(), c.loaded) << c.url.toStdString();
        EXPECT_EQ(picture.Width(), c.width) << c.url.toStdString();
        EXPECT_EQ(picture.URL(), c.keepsUrl ? c.url : QString()) << c.url.toStdString();
        EXPECT_FALSE(picture.Busy()) << c.url.toStdString();
    }

    THTMLPictureCache cache;
    THTMLPicture* remote = cache.AddPicture();
    remote->SetAsynch(false);
    remote->LoadFromURL(QStringLiteral("http://Example/A.png"));
    cache.AddPicture()->LoadFromURL(QStringLiteral("res://LOGO"));
    EXPECT_EQ(cache.FindPicture(QStringLiteral("http://Example/A.png")), remote);
    EXPECT_EQ(cache.FindPicture(QStringLiteral("http://example/a.png")), nullptr);
    EXPECT_EQ(cache.FindPicture(QStringLiteral("res://LOGO")), cache.Items(1));
    EXPECT_EQ(cache.FindPicture(QStringLiteral("res://logo")), nullptr);
}

TEST(HTMLPicture, DevicesPipesAndHugeFilesAreRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. A reader
    // that opens it the plain way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the bound, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(kMaxPictureFileSize + 1));  // sparse: nothing is written
    }
    const struct {
        QString path;
        TPictureReadResult result;
    } cases[] = {
        {QStringLiteral("/dev/zero"), TPictureReadResult::NotRegular},
        {fifo, TPictureReadResult::NotRegular},
        {dir.path(), TPictureReadResult::NotRegular},
        {huge, TPictureReadResult::TooLarge},
        {dir.filePath(QStringLiteral("none.png")), TPictureReadResult::OpenFailed},
        {QString(), TPictureReadResult::OpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Covers both ways to the file, the direct read and the load by URL below, so neither may
        // set aside room for the contents before refusing.
        const AllocationProbe probe;
        QByteArray data;
        QString error;
        EXPECT_EQ(ReadPictureFile(c.path, data, error), c.result) << c.path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(data.isEmpty());
        THTMLPicture picture;
        picture.LoadFromURL(QStringLiteral("FILE://") + c.path);
        EXPECT_TRUE(picture.Empty());
        // Nothing of the refused file was read: no buffer for its bytes was allocated.
        if (AllocationProbe::Available()) EXPECT_LT(probe.Largest(), kSmallBlock);
    }
}

TEST(HTMLPicture, ResourcesByNameAndNumber) {
    THTMLPicture picture;
    picture.LoadFromResourceID(7);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 3);
    // Written out instead of EXPECT_THROW so that the message can be checked as well. A missing
    // number raises an error and keeps the old picture, whereas a missing name, further down, is
    // passed over in silence.
    try {
        picture.LoadFromResourceID(8);
        ADD_FAILURE() << "no error for a missing resource";
    } catch (const plat::EResNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Resource 8 not found"));
    }
    EXPECT_EQ(picture.Width(), 5);  // unchanged

    THTMLPicture none;
    none.LoadFromResourceName(QStringLiteral("NOPE"));
    none.LoadFromResourceName(QString());  // the root of the resources is no picture
    EXPECT_TRUE(none.Empty());
}

TEST(HTMLPicture, AssignCopiesBytesAndStartsAtFrameOne) {
    THTMLPicture source;
    load(source, threeFrameGif());
    // Leaves the source on its last frame, so the checks below show that the selected frame does
    // not travel with the bytes.
    source.SetFrame(3);

    THTMLPicture target;
    load(target, pngBytes(2, 2, Qt::red));
    int changes = 0;
    target.OnChange = [&](QObject*) { ++changes; };
    target.Assign(&source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(target.Data(), source.Data());
    EXPECT_EQ(target.Frame(), 1);
    EXPECT_EQ(target.FrameCount(), 3);
    EXPECT_EQ(target.Image().pixel(0, 0) & 0xFFFFFF, kRed);

    // An object of another class, like a null pointer below, empties the picture without an error.
    // The source is assigned again in between, so that null has something to clear.
    QObject foreign;
    target.Assign(&foreign);
    EXPECT_TRUE(target.Empty());
    EXPECT_EQ(target.Width(), 0);

    target.Assign(&source);
    target.Assign(nullptr);
    EXPECT_TRUE(target.Empty());
    EXPECT_TRUE(target.Data().isEmpty());

    // Bytes that could not be decoded do not stop a good picture from being assigned.
    THTMLPicture broken;
    EXPECT_FALSE(loadError(broken, "not a picture").isEmpty());
    EXPECT_NO_THROW(broken.Assign(&source));
    EXPECT_EQ(broken.Width(), 8);

    // A new load counts its own frames.
    load(target, threeFrameGif());
    EXPECT_EQ(target.FrameCount(), 3);
    load(target, makeGif(4, 4, {{5, 0, 0, 4, 4, 3}}));
    EXPECT_EQ(target.FrameCount(), 1);
}

// The frame notice of a picture being assigned runs before it takes the source's bytes; its
// handler is the program's code and may free the source (or the picture itself). The picture then
// holds the bytes the source had when asked, and a freed picture is touched no more.
TEST(HTMLPicture, AFrameHandlerMayFreeTheSourceOrThePictureBeingAssigned) {
    const QByteArray green = pngBytes(3, 2, Qt::green);
    {
        auto* source = new THTMLPicture;
        load(*source, green);
        THTMLPicture target;
        load(target, pngBytes(2, 2, Qt::red));
        int notices = 0;
        target.OnFrameChange = [&](QObject*) {
            // The source is freed on the first notice only; the guard keeps a second notice from
            // deleting it twice.
            if (++notices == 1) delete source;
        };
        target.Assign(source);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(target.Data(), green);
        EXPECT_EQ(target.Image().pixel(0, 0) & 0xFFFFFF, kGreen);
    }
    {
        THTMLPicture source;
        load(source, green);
        // The weak pointer becomes null when the picture is freed, which makes it possible to
        // check afterwards without touching the object. It is a local of this block, so it
        // outlives the picture whose handler refers to it.
        QPointer<THTMLPicture> target = new THTMLPicture;
        load(*target, pngBytes(2, 2, Qt::red));
        int changes = 0;
        target->OnFrameChange = [&](QObject*) { delete target.data(); };
        target->OnChange = [&](QObject*) { ++changes; };
        target->Assign(&source);
        EXPECT_TRUE(target.isNull());
        // OnChange would come after the frame notice. A count of 0 shows that the assignment
        // stopped once its own picture was gone.
        EXPECT_EQ(changes, 0);
    }
}

// A picture without bytes (never loaded, or a file that failed) copies as an empty picture; it
// must not stop a collection holding it from being copied.
TEST(PictureContainer, PicturesWithoutBytesCopyAsEmpty) {
    THTMLPicture blank;
    THTMLPicture missing;
    missing.LoadFromFile(QStringLiteral("/nonexistent/picture.png"));
    for (const THTMLPicture* source : {&blank, &missing}) {
        THTMLPicture target;
        // Starts with a real picture, so an assignment that did nothing would be caught. Becoming
        // empty counts as a change and is told once.
        load(target, pngBytes(2, 2, Qt::red));
        int changes = 0;
        target.OnChange = [&](QObject*) { ++changes; };
        EXPECT_NO_THROW(target.Assign(source));
        EXPECT_TRUE(target.Empty());
        EXPECT_TRUE(target.Data().isEmpty());
        EXPECT_EQ(target.Width(), 0);
        EXPECT_EQ(changes, 1);
    }

    TPictureCollection given;
    // The empty item comes first, so an error while copying it would keep the logo after it from
    // arriving.
    given.Add().SetName(QStringLiteral("Empty"));
    TPictureItem& logo = given.Add();
    logo.SetName(QStringLiteral("Logo"));
    logo.Picture().LoadFromResourceName(QStringLiteral("LOGO"));
    TPictureContainer container;
    EXPECT_NO_THROW(container.SetItems(given));
    ASSERT_EQ(container.Items().Count(), 2);
    EXPECT_TRUE(container.Items().Items(0).Picture().Empty());
    EXPECT_EQ(container.FindPicture(QStringLiteral("logo"))->Width(), 5);
}

TEST(HTMLPicture, StreamedBytesStayExactlyAsLoaded) {
    const QByteArray gif = threeFrameGif();
    THTMLPicture picture;
    int changes = 0;
    picture.OnChange = [&](QObject*) { ++changes; };
    QBuffer in;
    in.setData(gif);
    in.open(QIODevice::ReadOnly);
    in.seek(5);  // the whole stream is read, wherever it stands
    // ReadData takes the bytes without telling OnChange, unlike a load from a file or an
    // assignment.
    picture.ReadData(&in);
    EXPECT_EQ(changes, 0);
    picture.SetFrame(2);  // selecting a frame changes what is decoded, not what is kept
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    picture.WriteData(&sink);
    // Both writers append the kept bytes to the same sink, hence the file twice over. The null
    // streams below are ignored and leave the picture and the count alone.
    picture.SaveToStream(&sink);
    EXPECT_EQ(out, gif + gif);
    picture.LoadFromStream(nullptr);
    picture.WriteData(nullptr);
    EXPECT_EQ(changes, 0);
}

TEST(PictureContainer, ItemsAssignAndFind) {
    TPictureContainer container;
    // This reference is used again after more items are added, so adding an item must not move the
    // ones already there.
    TPictureItem& logo = container.Items().Add();
    logo.SetName(QStringLiteral("Logo"));
    logo.SetTag(4);
    logo.Picture().LoadFromResourceName(QStringLiteral("LOGO"));
    TPictureItem& accent = container.Items().Add();
    accent.SetName(QStringLiteral("\u00c9t\u00e9"));
    EXPECT_EQ(container.Items().GetOwner(), &container);

    EXPECT_EQ(container.FindPicture(QStringLiteral("logo")), &logo.Picture());
    EXPECT_EQ(container.FindPicture(QStringLiteral("LOGO")), &logo.Picture());
    EXPECT_EQ(container.FindPicture(QStringLiteral("\u00c9t\u00e9")), &accent.Picture());
    EXPECT_EQ(container.FindPicture(QStringLiteral("\u00e9t\u00e9")), nullptr);  // ASCII letters only
    EXPECT_EQ(container.FindPicture(QStringLiteral("Logo2")), nullptr);

    // An item takes only an item; anything else leaves it as it was.
    struct OtherItem : plat::TCollectionItem {};
    plat::TCollection<OtherItem> others;
    TPictureItem& copy = container.Items().Add();
    try {
        copy.Assign(&others.Add());
        ADD_FAILURE() << "no error for another class";
    } catch (const plat::EInvalidCast& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid class typecast"));
    }
    EXPECT_THROW(copy.Assign(nullptr), plat::EInvalidCast);
    EXPECT_TRUE(copy.Name().isEmpty());
    EXPECT_TRUE(copy.Picture().Empty());
    // Writes the logo's contents into the item at index 2, which is the one called copy. Name, tag
    // and picture bytes are copied, but the item keeps a picture object of its own.
    container.Items().SetItems(2, logo);
    EXPECT_EQ(copy.Name(), QStringLiteral("Logo"));
    EXPECT_EQ(copy.Tag(), 4);
    EXPECT_EQ(copy.Picture().Width(), 5);
    EXPECT_NE(&copy.Picture(), &logo.Picture());

    // Setting Items copies them; the container keeps its own collection.
    TPictureCollection given;
    TPictureItem& anim = given.Add();
    anim.SetName(QStringLiteral("Anim"));
    QBuffer gif;
    gif.setData(threeFrameGif());
    gif.open(QIODevice::ReadOnly);
    anim.Picture().LoadFromStream(&gif);
    TPictureCollection* own = &container.Items();
    // The three items from before give way to the single copy, so logo, accent and copy are not to
    // be used from here on.
    container.SetItems(given);
    ASSERT_EQ(container.Items().Count(), 1);
    EXPECT_NE(&container.Items(), &given);
    EXPECT_EQ(container.Items().GetOwner(), &container);
    anim.SetName(QStringLiteral("Changed"));
    EXPECT_NE(container.FindPicture(QStringLiteral("anim")), nullptr);
    EXPECT_EQ(container.FindPicture(QStringLiteral("Logo")), nullptr);
    // Assigning the collection to itself must keep its item; clearing first and copying after
    // would leave none.
    container.SetItems(container.Items());
    EXPECT_EQ(container.Items().Count(), 1);
    (void)own;

    // Animation steps every picture.
    int changed = 0;
    // Five calls reach tick 3, where the first frame's delay of 30 ends. One change in five calls
    // and frame 2 also show that the copied picture began with a fresh tick count.
    for (int i = 0; i < 5; ++i) changed += container.Items().Animate();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(container.Items().Items(0).Picture().Frame(), 2);
}

TEST(PictureContainer, CacheOwnsItsPictures) {
    THTMLPictureCache cache;
    EXPECT_EQ(cache.FindPicture(QString()), nullptr);
    THTMLPicture* a = cache.AddPicture();
    QBuffer gif;
    gif.setData(threeFrameGif());
    gif.open(QIODevice::ReadOnly);
    a->LoadFromStream(&gif);
    cache.AddPicture()->SetID(QStringLiteral("b"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_THROW(cache.Items(2), plat::EListError);
    EXPECT_THROW(cache.Items(-1), plat::EListError);
    bool any = false;
    // Animate stands before the || so that it runs in each round; the other way round, the first
    // true would keep it from being called again.
    for (int i = 0; i < 5; ++i) any = cache.Animate() || any;
    EXPECT_TRUE(any);
    auto replacement = std::make_unique<THTMLPicture>();
    replacement->SetID(QStringLiteral("c"));
    // The cache takes the new picture over, and the one with ID "b" gives up its place. From here
    // the picture is reached through the cache, as the local pointer was moved from.
    cache.SetItems(1, std::move(replacement));
    EXPECT_EQ(cache.FindPicture(QStringLiteral("b")), nullptr);
    EXPECT_EQ(cache.FindPicture(QStringLiteral("c")), cache.Items(1));
    // An entry written empty is skipped by the searches and the animation.
    cache.SetItems(1, nullptr);
    EXPECT_EQ(cache.Items(1), nullptr);
    EXPECT_EQ(cache.FindPicture(QStringLiteral("c")), nullptr);
    cache.Animate();
    cache.ClearPictures();
    EXPECT_EQ(cache.Count(), 0);
}

// The cache is bounded: it lets go of the pictures used longest ago (added or found) once it holds
// its most, or once their bytes, kept and decoded, pass its bound.
TEST(PictureContainer, TheCacheLetsGoOfThePicturesUsedLongestAgo) {
    THTMLPictureCache cache;
    const int most = THTMLPictureCache::kMaxPictures;
    for (int i = 0; i < most; ++i) cache.AddPicture()->SetID(QString::number(i));
    ASSERT_EQ(cache.Count(), most);
    // Finding a picture counts as using it. Without this search "0" would be the oldest and go
    // first; with it, "1" is next in line when one more picture is added.
    ASSERT_NE(cache.FindPicture(QStringLiteral("0")), nullptr);
    cache.AddPicture()->SetID(QStringLiteral("new"));
    EXPECT_EQ(cache.Count(), most);
    EXPECT_NE(cache.FindPicture(QStringLiteral("0")), nullptr) << "found again, it stays";
    EXPECT_EQ(cache.FindPicture(QStringLiteral("1")), nullptr) << "used longest ago, it went";
    EXPECT_NE(cache.FindPicture(QStringLiteral("2")), nullptr);
    EXPECT_NE(cache.FindPicture(QStringLiteral("new")), nullptr);

    // Pictures of 16 MiB of pixels each.
    cache.ClearPictures();
    // 2048 x 2048 pixels of 4 bytes are 16 MiB once decoded, while one flat colour packs into a
    // small PNG. Nearly all that is counted is therefore decoded pixels.
    const QByteArray big = pngBytes(2048, 2048, Qt::red);
    const auto bytes = [&] {
        qint64 n = 0;
        for (int i = 0; i < cache.Count(); ++i) n += cache.Items(i)->Data().size() + cache.Items(i)->Image().sizeInBytes();
        return n;
    };
    qint64 one = 0;
    const int added = 12;
    for (int i = 0; i < added; ++i) {
        THTMLPicture* p = cache.AddPicture();
        QBuffer b;
        b.setData(big);
        b.open(QIODevice::ReadOnly);
        p->LoadFromStream(&b);
        p->SetID(QString::number(i));
        one = p->Data().size() + p->Image().sizeInBytes();
        // The new picture gets its bytes after AddPicture has returned, so the check grants the
        // size of one picture on top of the bound.
        ASSERT_LE(bytes(), THTMLPictureCache::kMaxBytes + one) << i;
    }
    // Guards the test itself: 12 pictures of about 16 MiB come to some 192 MiB. Should kMaxBytes
    // be raised past that, nothing would have to go and the checks below would lose their meaning.
    ASSERT_GT(one * added, THTMLPictureCache::kMaxBytes) << "the pictures pass the bound";
    EXPECT_LT(cache.Count(), added);
    EXPECT_EQ(cache.FindPicture(QStringLiteral("0")), nullptr);
    EXPECT_NE(cache.FindPicture(QString::number(added - 1)), nullptr);
}

// Only a picture read from a file by URL is read again, and only once the file changed: bytes loaded
// since from elsewhere stay, and so do resources and other sources.
TEST(HTMLPicture, RefreshReadsAgainOnlyAChangedSourceFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic.png"));
    // A file written again at once may keep its time: its size tells the change.
    ASSERT_NE(pngBytes(6, 2, Qt::blue).size(), pngBytes(60, 30, Qt::red).size());
    const struct {
        const char* name;
        QString url;
        std::function<void(THTMLPicture&)> after;  // done once the picture loaded
        // What the first Refresh returns. It is true for a removed file as well: the change was
        // noticed and acted on, and the picture ends up empty with a width of 0.
        bool readAgain;
        int width;  // after the refresh
    } cases[] = {
        {"an unchanged file", QStringLiteral("file://") + path, [](THTMLPicture&) {}, false, 6},
        {"a file written again", QStringLiteral("file://") + path,
         [&](THTMLPicture&) { testing_support::writeAll(path, pngBytes(60, 30, Qt::red)); }, true, 60},
        {"a file removed", QStringLiteral("file://") + path, [&](THTMLPicture&) { QFile::remove(path); }, true, 0},
        {"bytes loaded since from a stream", QStringLiteral("file://") + path,
         [&](THTMLPicture& p) {
             QBuffer b;
             b.setData(pngBytes(4, 4, Qt::green));
             b.open(QIODevice::ReadOnly);
             // The stream cuts the tie to the file. The file changes right after, yet the refresh
             // must leave the 4 x 4 picture in place.
             p.LoadFromStream(&b);
             testing_support::writeAll(path, pngBytes(60, 30, Qt::red));
         },
         false, 4},
        {"a resource", QStringLiteral("res://LOGO"), [](THTMLPicture&) {}, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the cases before may have changed or removed the file.
        testing_support::writeAll(path, pngBytes(6, 2, Qt::blue));
        THTMLPicture p;
        p.SetAsynch(false);
        p.LoadFromURL(c.url);
        ASSERT_FALSE(p.Empty());
        c.after(p);
        EXPECT_EQ(p.Refresh(), c.readAgain);
        EXPECT_EQ(p.Width(), c.width);
        // The first refresh took note of the file's new state, so a second one with nothing
        // changed in between has nothing to do. This holds for the removed file too.
        EXPECT_FALSE(p.Refresh()) << "read once a change";
    }
}

// Writes the GIFs above as the fuzz target's seed corpus when PICTURE_SEED_DIR names a folder.
TEST(HTMLPicture, WritesFuzzSeeds) {
    const QString dir = qEnvironmentVariable("PICTURE_SEED_DIR");
    // Skips in an ordinary run, so no files are written unless a folder is asked for. The seeds
    // cover several frames, a single one, frames at an offset, a file cut short after 60 bytes and
    // a picture that is no GIF.
    if (dir.isEmpty()) GTEST_SKIP() << "PICTURE_SEED_DIR not set";
    testing_support::writeAll(dir + QStringLiteral("/three_frames.gif"), threeFrameGif());
    testing_support::writeAll(dir + QStringLiteral("/one_frame.gif"), makeGif(4, 4, {{50, 0, 0, 4, 4, 2}}));
    testing_support::writeAll(dir + QStringLiteral("/offset_frames.gif"),
                              makeGif(5, 5, {{0, 4, 4, 2, 2, 1}, {65535, 0, 0, 5, 5, 3}}));
    testing_support::writeAll(dir + QStringLiteral("/cut.gif"), threeFrameGif().left(60));
    testing_support::writeAll(dir + QStringLiteral("/small.png"), pngBytes(3, 2, Qt::red));
}

}  // namespace
