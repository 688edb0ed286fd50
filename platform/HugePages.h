#pragma once
// Large loads on huge pages. Memory a process touches for the first time costs a page fault per
// 4 KB page, and in a virtual machine a fault can cost tens of microseconds: a load that makes a
// gigabyte of new texts and arrays spent most of its time in them, ten times what the same load
// costs once the memory has been touched before. Memory advised for huge pages faults once per
// 2 MB instead. Advice only: where the system refuses it, nothing changes but the speed.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat {

// Asks that the whole 2 MB pages inside [P, P + Bytes) be backed by huge pages when first touched.
void adviseHugePages(void* P, size_t Bytes);

// A string of Size characters, not yet written, whose pages are advised for huge pages when it is
// large (the library would touch a fresh one's pages one by one as it fills it).
QString uninitializedText(qsizetype Size);

// The bytes of a file, read into an array advised as above; none when it cannot be read.
std::optional<QByteArray> readLargeFile(const QString& Path);

// While it lives, the heap grows in large steps and Advise (called now and then while the heap
// grows, e.g. once every thousand texts made) asks for huge pages for what it has grown by, before
// the texts are written there. For loads that make many small texts: each comes from the heap.
// It does nothing for expected sizes under 32 MB, or where the heap is not the process's data
// segment (under the address sanitizer, for one).
class HeapHugePages {
public:
    explicit HeapHugePages(size_t ExpectedBytes);
    ~HeapHugePages();
    HeapHugePages(const HeapHugePages&) = delete;
    HeapHugePages& operator=(const HeapHugePages&) = delete;
    void Advise();

private:
    bool FActive = false;
    uintptr_t FAdvised = 0;  // the heap's end as far as advised
};

// The program's start makes tens of thousands of small objects (its windows and their widgets) on a
// heap that grows a little at a time, each new page a fault when first written. While it lives, the
// heap has grown by Bytes at once and that stretch is advised for huge pages, so the start's
// objects fault once per 2 MB; pages never touched take no memory. Afterwards the heap grows and
// shrinks in the C library's own steps again. Nothing where the heap is not the process's data
// segment (under the address sanitizer, for one).
class StartUpHeap {
public:
    explicit StartUpHeap(size_t Bytes);
    ~StartUpHeap();
    StartUpHeap(const StartUpHeap&) = delete;
    StartUpHeap& operator=(const StartUpHeap&) = delete;

private:
    [[maybe_unused]] bool FActive = false;
};

}  // namespace plat
