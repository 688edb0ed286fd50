#include "platform/HugePages.h"

#include <QFile>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_HUGE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PLAT_HUGE_ASAN)
#define PLAT_HUGE_ASAN 1
#endif
// The heap is the process's data segment, grown in steps the C library can be told, and its pages
// can be advised (not so under the address sanitizer, which keeps a heap of its own).
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(PLAT_HUGE_ASAN)
#define PLAT_HEAP_ADVICE 1
#endif

namespace plat {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;
constexpr size_t kLarge = size_t(32) << 20;      // below this a load gains little
constexpr size_t kHeapStep = size_t(64) << 20;   // the heap's growth while advised
constexpr size_t kDefaultTopPad = size_t(128) << 10;  // the C library's own step

}  // namespace

void adviseHugePages(void* P, size_t Bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t start = (reinterpret_cast<uintptr_t>(P) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)P;
    (void)Bytes;
#endif
}

QString uninitializedText(qsizetype Size) {
    QString s(Size, Qt::Uninitialized);
    if (size_t(Size) * sizeof(QChar) >= kLarge) adviseHugePages(s.data(), size_t(Size) * sizeof(QChar));
    return s;
}

std::optional<QByteArray> readLargeFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = f.size();
    // A file whose size is not known ahead (a device, a pipe) is read as it comes.
    if (size <= 0 || f.isSequential()) {
        QByteArray all = f.readAll();
        if (f.error() != QFileDevice::NoError) return std::nullopt;
        return all;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (size_t(size) >= kLarge) adviseHugePages(bytes.data(), size_t(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(bytes.data() + got, size - got);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    // A file that grew while it was read: the rest too.
    if (!f.atEnd()) bytes += f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

HeapHugePages::HeapHugePages(size_t ExpectedBytes) {
#if defined(PLAT_HEAP_ADVICE)
    if (ExpectedBytes < kLarge) return;
    // Large steps, so that most of each step is advised before a text lies in it.
    if (mallopt(M_TOP_PAD, int(kHeapStep)) != 1) return;
    FActive = true;
    FAdvised = (reinterpret_cast<uintptr_t>(sbrk(0)) + kHuge - 1) & ~(kHuge - 1);
#else
    (void)ExpectedBytes;
#endif
}

HeapHugePages::~HeapHugePages() {
#if defined(PLAT_HEAP_ADVICE)
    if (FActive) mallopt(M_TOP_PAD, int(kDefaultTopPad));
#endif
}

void HeapHugePages::Advise() {
#if defined(PLAT_HEAP_ADVICE)
    if (!FActive) return;
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
    if (end <= FAdvised) return;
    madvise(reinterpret_cast<void*>(FAdvised), end - FAdvised, MADV_HUGEPAGE);
    FAdvised = end;
#endif
}

StartUpHeap::StartUpHeap(size_t Bytes) {
#if defined(PLAT_HEAP_ADVICE)
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    if (mallopt(M_TOP_PAD, int(Bytes)) != 1) return;
    FActive = true;
    // Blocks the heap's free space cannot hold make it grow, by the pad; given back at once, they
    // leave the whole stretch free for what comes.
    void* volatile blocks[16] = {};
    int n = 0;
    while (n < 16 && reinterpret_cast<uintptr_t>(sbrk(0)) == before) blocks[n++] = malloc(64 << 10);
    while (n > 0) free(blocks[--n]);
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    if (after > before) adviseHugePages(reinterpret_cast<void*>(before), after - before);
#else
    (void)Bytes;
#endif
}

StartUpHeap::~StartUpHeap() {
#if defined(PLAT_HEAP_ADVICE)
    if (FActive) mallopt(M_TOP_PAD, int(kDefaultTopPad));
#endif
}

}  // namespace plat
