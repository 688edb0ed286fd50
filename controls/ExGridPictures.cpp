/*
 * Makes the soft glow for a grid's current cell and supplies pictures read from files. For the
 * glow, a white rounded shape is drawn on black and blurred, and the red bytes of such a mask
 * become the alpha of a premultiplied 32-bit picture. A file picture holds a name, an encoded path
 * and a size; its pixels come from a per-thread cache that keeps decoded images within a byte
 * budget and compares file stamps to notice changes. The canvas's paint session number is passed
 * to the cache, so repeated draws in one paint share a single look at the file.
 */
#include "controls/ExGridPictures.h"

#include "controls/PictureContainer.h"
#include "platform/Error.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <sys/stat.h>
#include <vector>

namespace {

// ---- Blur ----
constexpr int kMaxKernel = 10;

// After makeKernel has trimmed the ends, just the slots from -size to size are valid. The slots
// beyond still hold leftovers of the first normalisation and must not be read.
struct Kernel {
    int size = kMaxKernel;
    std::array<float, 2 * kMaxKernel + 1> w{};  // w[k + kMaxKernel] for k = -size .. size
    float at(int k) const { return w[std::size_t(k + kMaxKernel)]; }
};

// The radius is the standard deviation in pixels and has to be above 0, because j is divided by
// it; GaussianBlur checks that before calling.
Kernel makeKernel(double radius) {
    Kernel kernel;
    float sum = 0;
    for (int j = -kMaxKernel; j <= kMaxKernel; ++j) {
        const double x = j / radius;
        kernel.w[std::size_t(j + kMaxKernel)] = static_cast<float>(std::exp(-(x * x) / 2));
        sum += kernel.w[std::size_t(j + kMaxKernel)];
    }
    for (float& v : kernel.w) v /= sum;
    // Weights too small to move a byte are dropped from the ends.
    float tail = 0;
    // Half of one step of a byte, as a fraction of full white: 1/510, about 0.00196.
    const float limit = 1.0f / (2 * 255);
    // The test comes before the addition, so the pair that crosses the limit is dropped too, and
    // size ends between 1 and 9. With radius 1, the pairs from 10 down to 4 add up to about
    // 0.0003, the pair at 3 brings that to about 0.009, and size ends at 2.
    while (tail < limit && kernel.size > 1) {
        tail += 2 * kernel.at(kernel.size);
        --kernel.size;
    }
    // The remaining weights are scaled to add up to 1 again; without this the trimmed kernel would
    // darken the picture.
    sum = 0;
    for (int k = -kernel.size; k <= kernel.size; ++k) sum += kernel.at(k);
    for (int k = -kernel.size; k <= kernel.size; ++k) kernel.w[std::size_t(k + kMaxKernel)] /= sum;
    return kernel;
}

// One line of pixels (0xAARRGGBB), blurred in place; all new values come from the old ones.
void blurLine(const Kernel& kernel, std::vector<QRgb>& line, std::vector<QRgb>& scratch) {
    const int n = int(line.size());
    scratch.resize(line.size());
    for (int i = 0; i < n; ++i) {
        float s[3] = {0, 0, 0};
        for (int k = -kernel.size; k <= kernel.size; ++k) {
            // Positions past an end read the end pixel: for i = 0 and k = 3 the index -3 becomes
            // 0. The border therefore keeps its brightness instead of fading towards black.
            const QRgb px = line[std::size_t(std::clamp(i - k, 0, n - 1))];
            const float w = kernel.at(k);
            s[0] += w * float(qRed(px));
            s[1] += w * float(qGreen(px));
            s[2] += w * float(qBlue(px));
        }
        int c[3];
        for (int ch = 0; ch < 3; ++ch) c[ch] = s[ch] < 0 ? 0 : s[ch] >= 255 ? 255 : int(s[ch]);
        scratch[std::size_t(i)] = qRgb(c[0], c[1], c[2]);
    }
    // Hands the result back without copying; the old pixels become the scratch buffer of the next
    // line.
    line.swap(scratch);
}

constexpr int kEdge = 20;     // rows and columns this close to an edge are always blurred
constexpr int kPattern = 15;  // the row and column the others copy

}  // namespace

// ---- TGridAlphaMask ----

TGridAlphaMask::TGridAlphaMask() { SetPixelFormat(plat::pf32bit); }

void TGridAlphaMask::Assign(const TGridAlphaMask& Source) {
    if (&Source == this) return;
    // Tested before the opacity is taken over, so a source that is too small leaves the opacity
    // alone as well.
    if (Source.Width() < Width() || Source.Height() < Height()) return;
    FOpacity = Source.FOpacity;
    if (Empty()) return;
    // QImage shares its pixels until written to, so the first scanLine call detaches this copy and
    // SetImage has to put the result back.
    QImage image = Image();
    // The rows are copied as raw 32-bit values, which is right only when both images use the same
    // format.
    const QImage& from = Source.Image().format() == image.format()
                             ? Source.Image()
                             : Source.Image().convertToFormat(image.format());
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(from.constScanLine(y)), image.width(),
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    SetImage(image);
}

void TGridAlphaMask::Assign(const plat::TBitmap& Source) {
    // The base copy may bring the source's pixel format along, so the 32-bit format is set again
    // afterwards. The opacity is not touched.
    plat::TBitmap::Assign(Source);
    SetPixelFormat(plat::pf32bit);
}

void TGridAlphaMask::MergeMask(const plat::TBitmap& Mask, const plat::TBitmap& Bitmap, plat::TColor Color) {
    // Both refusals come before the first write, so a rejected call leaves the old picture and
    // format in place.
    if (Bitmap.PixelFormat() != plat::pf24bit) return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Mask.Width() < w || Mask.Height() < h) return;
    SetPixelFormat(plat::pf32bit);
    if (w == 0 || h == 0) {
        SetSize(0, 0);
        return;
    }
    const QImage& source = Bitmap.Image();
    const QImage& mask = Mask.Image();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    // Integer rounding without floating point: c = 200 and a = 128 give (51200 + 255) / 510 = 100,
    // where the exact value is 100.39. For c = 255 the result is a itself, so no colour byte
    // exceeds its alpha, as the premultiplied format requires.
    const auto premultiply = [](int c, int a) { return (2 * c * a + 255) / 510; };  // round(c * a / 255)
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* alpha = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qRed(alpha[x]);
            dst[x] = qRgba(premultiply(qRed(src[x]), a), premultiply(qGreen(src[x]), a),
                           premultiply(qBlue(src[x]), a), a);
        }
    }
    SetImage(out);
}

// ---- Mask and blur ----

void BuildRoundRectMask(plat::TBitmap& Bitmap, int Width, int Height, int PenWidth, int Corner, double Radius) {
    Bitmap.SetPixelFormat(plat::pf24bit);
    Bitmap.SetSize(Width, Height);
    plat::TCanvas& canvas = Bitmap.Canvas();
    // The pen and brush are copied here and put back after drawing, so the caller finds the canvas
    // settings it had.
    const plat::TPen oldPen = canvas.Pen();
    const plat::TBrush oldBrush = canvas.Brush();
    canvas.Brush().SetColor(plat::clBlack);
    canvas.FillRect(plat::Rect(0, 0, Bitmap.Width(), Bitmap.Height()));
    canvas.Pen().SetColor(plat::clWhite);
    canvas.Pen().SetStyle(plat::psSolid);
    if (PenWidth < 1) {
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetColor(plat::clWhite);
    } else {
        canvas.Pen().SetWidth(PenWidth);
        canvas.Brush().SetColor(plat::clBlack);
    }
    // The outline is centred on the rectangle's edge, so half the pen is added to the margin of 2.
    // A pen of 3 gives c = 1 and a rectangle from 3 to Width - 3.
    const int c = PenWidth / 2;
    canvas.RoundRect(c + 2, c + 2, Width - c - 2, Height - c - 2, Corner, Corner);
    canvas.Pen().Assign(oldPen);
    canvas.Brush().Assign(oldBrush);
    // The canvas is let go before GaussianBlur takes the bitmap's image and replaces it.
    canvas.Release();
    if (Radius > 0) GaussianBlur(Bitmap, Radius);
}

void GaussianBlur(plat::TBitmap& Bitmap, double Radius) {
    if (Bitmap.PixelFormat() != plat::pf24bit) throw plat::Error(QStringLiteral("Blur only works for 24-bit bitmaps"));
    // Written as a negation so that a NaN radius is turned away along with 0 and negative ones.
    if (!(Radius > 0) || Bitmap.Empty()) return;
    const Kernel kernel = makeKernel(Radius);
    QImage image = Bitmap.Image();
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line, scratch;

    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // With h = 50, rows 0 to 20 and 30 to 49 are blurred and rows 21 to 29 are copies of row
        // 15. A picture of up to 41 rows is blurred throughout.
        if (y <= kEdge || y >= h - kEdge) {
            line.assign(row, row + w);
            blurLine(kernel, line, scratch);
            std::copy(line.begin(), line.end(), row);
        } else {
            std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(kPattern)), w, row);
        }
    }
    line.resize(std::size_t(h));
    // The second pass works on the rows already blurred across. A Gaussian splits into two such
    // one-dimensional passes, which costs far less than a square kernel.
    for (int x = 0; x < w; ++x) {
        if (x <= kEdge || x >= w - kEdge) {
            for (int y = 0; y < h; ++y) line[std::size_t(y)] = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            blurLine(kernel, line, scratch);
            for (int y = 0; y < h; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = line[std::size_t(y)];
        } else {
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                row[x] = row[kPattern];
            }
        }
    }
    Bitmap.SetImage(image);
}

// ---- File pictures ----

namespace {

// Identifies one state of a file. The inode shows a file replaced by renaming another over it, and
// the change time shows a rewrite whose modification time was set back.
struct Stamp {
    uint64_t dev = 0, ino = 0;
    int64_t size = -1, mtimeNs = 0, ctimeNs = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

bool stampOf(const QByteArray& path, Stamp& stamp) {
    stamp = Stamp();
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    stamp.dev = uint64_t(st.st_dev);
    stamp.ino = uint64_t(st.st_ino);
    stamp.size = int64_t(st.st_size);
    stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

class PictureCache {
public:
    // The file's picture as it is now (as it was when the session began, in a drawing session);
    // reads and decodes it unless the kept one is still the file's. Raises on failure, and the
    // kept picture of that file goes.
    QImage picture(const QString& name, const QByteArray& path, uint64_t session) {
        auto it = entries_.find(path);
        // Session 0 means no session, so it must not match the 0 stored in entries that were last
        // checked outside a paint.
        if (it != entries_.end() && session != 0 && it->second.checkedSession == session) return use(it);
        Stamp now;
        const bool exists = stampIn(session, path, now);
        if (it != entries_.end()) {
            if (exists && now == it->second.stamp) {
                it->second.checkedSession = session;
                return use(it);
            }
            // The outdated entry goes before the read, so a failure below cannot leave it behind,
            // and the insertion further down starts from a new entry.
            drop(it);
        }
        // The stamp is the one taken before reading: a change while reading is seen at the next paint.
        QByteArray bytes;
        QString error;
        if (ReadPictureFile(name, bytes, error) != TPictureReadResult::Ok)
            throw plat::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(name, error));
        QImage image;
        if (DecodePictureData(bytes, image) != TPictureDecodeResult::Ok)
            throw plat::Error(QStringLiteral("Invalid picture file \"%1\"").arg(name));
        ++decodes_;
        const qint64 size = image.sizeInBytes();
        // Returned before trimming, so one oversized picture does not push out the others. It also
        // keeps the argument of trimTo from going below 0.
        if (size > budget_) return image;
        trimTo(budget_ - size);
        Entry& entry = entries_[path];
        entry.image = image;
        entry.stamp = now;
        entry.checkedSession = session;
        entry.bytes = size;
        entry.lastUse = ++clock_;
        byUse_.emplace(entry.lastUse, path);
        kept_ += size;
        return image;
    }

    qint64 budget() const { return budget_; }
    void setBudget(qint64 bytes) {
        budget_ = std::max<qint64>(0, bytes);
        trimTo(budget_);
    }
    qint64 kept() const { return kept_; }
    int64_t decodes() const { return decodes_; }
    void clear() {
        entries_.clear();
        byUse_.clear();
        // The remembered file states go too, so the next draw looks at the file again even within
        // the same session. The budget and the decode count stay.
        checked_.clear();
        kept_ = 0;
    }

private:
    struct Entry {
        QImage image;
        Stamp stamp;
        uint64_t checkedSession = 0;  // the drawing session that last found the image current
        qint64 bytes = 0;
        uint64_t lastUse = 0;
    };
    using Entries = std::unordered_map<QByteArray, Entry>;

    // Moves the entry to the recent end of byUse_. The clock gives a new number at each use, so
    // two files cannot share a key there.
    QImage use(Entries::iterator it) {
        Entry& e = it->second;
        byUse_.erase(e.lastUse);
        e.lastUse = ++clock_;
        byUse_.emplace(e.lastUse, it->first);
        return e.image;
    }
    // Keeps the three records in step: the byte total, the use order and the entry. Images already
    // handed out stay valid, because QImage shares its data by reference count.
    void drop(Entries::iterator it) {
        kept_ -= it->second.bytes;
        byUse_.erase(it->second.lastUse);
        entries_.erase(it);
    }
    // Least recently drawn first, until what is kept fits in Bytes.
    void trimTo(qint64 bytes) {
        while (kept_ > bytes && !byUse_.empty()) drop(entries_.find(byUse_.begin()->second));
    }

    // The file's state, looked at once in a drawing session (at every call when 0).
    bool stampIn(uint64_t session, const QByteArray& path, Stamp& stamp) {
        if (session == 0) return stampOf(path, stamp);
        if (session != checkedSession_) {
            checked_.clear();  // the states of an earlier paint are of no further use
            checkedSession_ = session;
        }
        // A missing file is remembered as well, so it is looked up once in a session like the
        // others.
        auto [it, fresh] = checked_.try_emplace(path);
        if (fresh) it->second.exists = stampOf(path, it->second.stamp);
        stamp = it->second.stamp;
        return it->second.exists;
    }

    struct Checked {
        bool exists = false;
        Stamp stamp;
    };
    Entries entries_;
    std::map<uint64_t, QByteArray> byUse_;  // last use -> file
    std::unordered_map<QByteArray, Checked> checked_;
    uint64_t checkedSession_ = 0;
    uint64_t clock_ = 0;
    qint64 budget_ = filepictures::kDefaultBudget;
    qint64 kept_ = 0;
    int64_t decodes_ = 0;
};

PictureCache& cache() {
    // One cache for each thread means no locking, but the budget, the counters and Clear also act
    // on the calling thread's cache alone.
    thread_local PictureCache c;
    return c;
}

}  // namespace

namespace filepictures {
qint64 Budget() { return cache().budget(); }
void SetBudget(qint64 Bytes) { cache().setBudget(Bytes); }
qint64 KeptBytes() { return cache().kept(); }
int64_t Decodes() { return cache().decodes(); }
void Clear() { cache().clear(); }
}  // namespace filepictures

void TFilePicture::SetFilename(const QString& Value) {
    FFilename = Value;
    FPath = QFile::encodeName(Value);
    if (Value.isEmpty()) {
        FWidth = FHeight = 0;
        return;
    }
    // Session 0 forces a fresh look at the file. The call may raise, so the size is written only
    // after it.
    const QImage image = cache().picture(FFilename, FPath, 0);
    FWidth = image.width();
    FHeight = image.height();
}

void TFilePicture::DrawPicture(plat::TCanvas& Canvas, const plat::TRect& r) {
    if (FFilename.isEmpty()) return;
    QPainter* p = Canvas.Painter();
    // Loaded before the painter and the rectangle are tested, so a broken file raises even when
    // nothing would be drawn.
    const QImage image = cache().picture(FFilename, FPath, p ? Canvas.PaintSession() : 0);
    if (!p || r.IsEmpty()) return;
    if (r.Width() == image.width() && r.Height() == image.height())
        p->drawImage(QPoint(r.Left, r.Top), image);
    else
        p->drawImage(r.toQRect(), image);
}

void TFilePicture::Assign(const TFilePicture& Source) {
    if (&Source == this) return;
    // Copies the stored size without touching the file. The watchers in notices_ belong to the
    // object they registered with and are not copied.
    FFilename = Source.FFilename;
    FPath = Source.FPath;
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
}
