/*
 * Opens a compound file, a container of named streams stored in chained sectors, and copies
 * streams out by name. Container::open must succeed first: it checks the header, gathers the
 * allocation table, reads the directory and, if a small stream calls for it, the mini stream.
 * readStream then finds the entry, lets chain turn the table into a checked list of sectors and
 * joins their bytes. used_ marks the sectors that open gave to the file's own structures, so that
 * a regular stream running into one of them is refused.
 */
#include "grid/CompoundFile.h"

#include <algorithm>
#include <cstring>

namespace cfb {

namespace {

// sectorCount() is capped here, so the bound check in chain() rejects marker values along with
// other bad numbers; kEndOfChain is the one marker that ends a chain.
constexpr uint32_t kMaxRegular = 0xFFFFFFFAu;  // sector numbers above are markers
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint16_t u16(std::string_view s, size_t at) {
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t u32(std::string_view s, size_t at) {
    return uint32_t(u16(s, at)) | uint32_t(u16(s, at + 2)) << 16;
}

// ASCII letters alone are folded; other characters must match code for code.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool sameName(const std::u16string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(char16_t(uint8_t(b[i])))) return false;
    return true;
}

}  // namespace

bool Container::hasSignature(std::string_view file) {
    return file.size() >= sizeof kSignature && std::memcmp(file.data(), kSignature, sizeof kSignature) == 0;
}

bool Container::fail(std::string* error, const char* why) const {
    if (error) *error = why;
    return false;
}

// The header takes up one sector and is not counted. A file of 1300 bytes with 512-byte sectors
// has a body of 788, and (788 + 511) / 512 gives 2 sectors, the second one partial.
uint32_t Container::sectorCount() const {
    // A last sector cut short still counts: some writers end the file at the stream's last byte.
    const uint64_t body = file_.size() > sectorSize_ ? file_.size() - sectorSize_ : 0;
    return uint32_t(std::min<uint64_t>((body + sectorSize_ - 1) / sectorSize_, kMaxRegular));
}

bool Container::chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t sectors, std::vector<uint8_t>* claim,
                      std::vector<uint32_t>& out, std::string* error) const {
    out.clear();
    // No sector is taken twice, so the walk ends after at most `sectors` steps even in a damaged
    // table. A start of kEndOfChain gives an empty chain, which counts as success.
    std::vector<uint8_t> seen(sectors, 0);
    for (uint32_t s = start; s != kEndOfChain;) {
        if (s >= sectors || s >= table.size()) return fail(error, "a chain of sectors leaves the file");
        if (seen[s]) return fail(error, "a chain of sectors runs in a loop");
        seen[s] = 1;
        // Sharing is checked only when `claim` is given, and it must have at least `sectors`
        // elements. Marks made before a failure stay.
        if (claim) {
            if ((*claim)[s]) return fail(error, "two chains of sectors share a sector");
            (*claim)[s] = 1;
        }
        out.push_back(s);
        s = table[s];
    }
    return true;
}

bool Container::readChain(const std::vector<uint32_t>& sectors, uint64_t size, std::string& out,
                          std::string* error) const {
    if (uint64_t(sectors.size()) * sectorSize_ < size) return fail(error, "a stream is longer than its sectors");
    out.clear();
    out.reserve(size_t(size));
    for (const uint32_t s : sectors) {
        if (out.size() >= size) break;
        // Sector 0 follows the header, hence s + 1. A stream of 1000 bytes takes 512 from its
        // first sector and 488 from the next, so a last sector that is cut short is enough if it
        // holds those bytes.
        const uint64_t at = uint64_t(s + 1) * sectorSize_;
        const size_t want = size_t(std::min<uint64_t>(sectorSize_, size - out.size()));
        if (at + want > file_.size()) return fail(error, "a stream runs past the end of the file");
        out.append(file_.data() + at, want);
    }
    return true;
}

bool Container::open(std::string_view file, std::string* error) {
    *this = {};
    file_ = file;
    if (!hasSignature(file) || file.size() < kHeaderSize) return fail(error, "the file is no compound file");
    const uint16_t major = u16(file, 26);
    const uint16_t shift = u16(file, 30), miniShift = u16(file, 32);
    // Accepts sectors of 512 bytes for version 3 and 4096 for version 4, with mini sectors of 64.
    // The shifts used below are thereby known to be in range.
    if (u16(file, 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || miniShift != 6)
        return fail(error, "the compound file's header is damaged");
    sectorSize_ = 1u << shift;
    miniSectorSize_ = 1u << miniShift;
    miniCutoff_ = u32(file, 56);
    if (file.size() < sectorSize_) return fail(error, "the file is cut short");
    const uint32_t sectors = sectorCount();
    used_.assign(sectors, 0);
    const uint32_t perSector = sectorSize_ / 4;

    // The allocation table's sectors: 109 in the header, the rest in a chain of list sectors whose
    // last entry names the next.
    const uint32_t fatSectors = u32(file, 44);
    // Checked before the reserve, so a false count cannot ask for more memory than the file's size
    // warrants.
    if (fatSectors > sectors) return fail(error, "the compound file claims more table sectors than it has");
    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (uint32_t i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(u32(file, 76 + 4 * i));
    uint32_t listSector = u32(file, 68);
    const uint32_t listCount = u32(file, 72);
    if (listCount > sectors) return fail(error, "the compound file claims more table sectors than it has");
    for (uint32_t n = 0; fatList.size() < fatSectors; ++n) {
        if (n >= listCount || listSector >= sectors) return fail(error, "the compound file's table list is damaged");
        if (used_[listSector]) return fail(error, "two chains of sectors share a sector");
        used_[listSector] = 1;
        const uint64_t at = uint64_t(listSector + 1) * sectorSize_;
        if (at + sectorSize_ > file.size()) return fail(error, "the compound file's table list is cut short");
        // A 512-byte list sector holds 127 table sectors and the link: of 200, the header gives
        // 109 and the first list sector the other 91.
        for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(file, size_t(at) + 4 * i));
        listSector = u32(file, size_t(at) + 4 * (perSector - 1));
    }
    fat_.reserve(size_t(fatSectors) * perSector);
    // Order matters: the entry for sector s must land at fat_[s], so the table sectors are
    // appended as listed and one that cannot be read ends the opening.
    for (const uint32_t s : fatList) {
        if (s >= sectors) return fail(error, "the compound file's table lies outside the file");
        if (used_[s]) return fail(error, "two chains of sectors share a sector");
        used_[s] = 1;
        const uint64_t at = uint64_t(s + 1) * sectorSize_;
        if (at + sectorSize_ > file.size()) return fail(error, "the compound file's table is cut short");
        for (uint32_t i = 0; i < perSector; ++i) fat_.push_back(u32(file, size_t(at) + 4 * i));
    }

    // The directory: 128-byte entries in a chain of its own.
    std::vector<uint32_t> dirChain;
    if (!chain(fat_, u32(file, 48), sectors, &used_, dirChain, error)) return false;
    if (dirChain.empty()) return fail(error, "the compound file has no directory");
    std::string dir;
    if (!readChain(dirChain, uint64_t(dirChain.size()) * sectorSize_, dir, error)) return false;
    const size_t count = dir.size() / kEntrySize;
    entries_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view e(dir.data() + i * kEntrySize, kEntrySize);
        Entry& en = entries_[i];
        // The length is in bytes, end mark included, and is capped at the 64-byte field: four
        // characters give 10, and the loop stops at the zero after the fourth.
        const size_t nameBytes = std::min<size_t>(u16(e, 64), 64);
        for (size_t k = 0; k + 1 < nameBytes; k += 2) {
            const char16_t c = char16_t(u16(e, k));
            if (c == 0) break;
            en.name.push_back(c);
        }
        en.type = uint8_t(e[66]);
        en.left = u32(e, 68);
        en.right = u32(e, 72);
        en.child = u32(e, 76);
        en.start = u32(e, 116);
        // The high half of the size is undefined in the 512-byte-sector version.
        en.size = major == 3 ? u32(e, 120) : (uint64_t(u32(e, 120)) | uint64_t(u32(e, 124)) << 32);
    }
    if (count == 0 || entries_[0].type != 5) return fail(error, "the compound file has no root entry");

    // The root's streams: a tree of siblings under its child, each entry visited once.
    std::vector<uint8_t> visited(count, 0);
    std::vector<uint32_t> stack{entries_[0].child};
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        if (i == kNoStream) continue;
        // A repeated entry would make the walk endless, and the root cannot be its own child.
        if (i >= count || i == 0 || visited[i]) return fail(error, "the compound file's directory is damaged");
        visited[i] = 1;
        rootChildren_.push_back(i);
        // The siblings are followed but not an entry's own child, so streams inside a storage are
        // not listed.
        stack.push_back(entries_[i].left);
        stack.push_back(entries_[i].right);
    }

    // The mini stream (the root entry's chain) and its allocation table, read only when a stream
    // needs them.
    const Entry& root = entries_[0];
    const bool needsMini = std::any_of(rootChildren_.begin(), rootChildren_.end(), [&](uint32_t i) {
        return entries_[i].type == 2 && entries_[i].size < miniCutoff_ && entries_[i].size > 0;
    });
    if (needsMini) {
        if (root.size > file.size()) return fail(error, "the compound file's mini stream is larger than the file");
        std::vector<uint32_t> miniChain;
        if (!chain(fat_, root.start, sectors, &used_, miniChain, error) ||
            !readChain(miniChain, root.size, miniStream_, error))
            return false;
        std::vector<uint32_t> miniFatChain;
        if (!chain(fat_, u32(file, 60), sectors, &used_, miniFatChain, error)) return false;
        std::string table;
        if (!readChain(miniFatChain, uint64_t(miniFatChain.size()) * sectorSize_, table, error)) return false;
        miniFat_.resize(table.size() / 4);
        for (size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = u32(table, 4 * i);
    }
    return true;
}

// The first match in the order of the walk, or null. The pointer leads into entries_ and holds
// until the next open().
const Container::Entry* Container::find(std::string_view name) const {
    for (const uint32_t i : rootChildren_)
        if (entries_[i].type == 2 && sameName(entries_[i].name, name)) return &entries_[i];
    return nullptr;
}

bool Container::hasStream(std::string_view name) const { return find(name) != nullptr; }

bool Container::readStream(std::string_view name, std::string& out, std::string* error) const {
    out.clear();
    const Entry* e = find(name);
    if (!e) return fail(error, "the compound file holds no such stream");
    if (e->size > file_.size()) return fail(error, "a stream claims to be larger than the file");
    if (e->size == 0) return true;
    if (e->size < miniCutoff_) {
        const uint32_t miniSectors = uint32_t(std::min<uint64_t>(
            (miniStream_.size() + miniSectorSize_ - 1) / miniSectorSize_, kMaxRegular));
        std::vector<uint32_t> c;
        if (!chain(miniFat_, e->start, miniSectors, nullptr, c, error)) return false;
        if (uint64_t(c.size()) * miniSectorSize_ < e->size) return fail(error, "a stream is longer than its sectors");
        out.reserve(size_t(e->size));
        for (const uint32_t s : c) {
            if (out.size() >= e->size) break;
            // Mini sectors count from the start of the mini stream, with no header before them,
            // hence no s + 1. A stream of 100 bytes takes 64 from one and 36 from the next.
            const size_t at = size_t(s) * miniSectorSize_;
            const size_t want = size_t(std::min<uint64_t>(miniSectorSize_, e->size - out.size()));
            if (at + want > miniStream_.size()) return fail(error, "a stream runs past the end of the mini stream");
            out.append(miniStream_, at, want);
        }
        return true;
    }
    const uint32_t sectors = sectorCount();
    // A copy, so that reading leaves used_ as open() made it and the same stream can be read
    // again.
    std::vector<uint8_t> claim = used_;
    std::vector<uint32_t> c;
    // Rounded up: 5000 bytes need (5000 + 511) / 512 = 10 sectors of 512.
    const uint32_t needed = uint32_t((e->size + sectorSize_ - 1) / sectorSize_);
    // Some writers leave a chain longer than its stream; only a loop or a shared sector is refused.
    if (!chain(fat_, e->start, sectors, &claim, c, error)) return false;
    if (c.size() < needed) return fail(error, "a stream is longer than its sectors");
    return readChain(c, e->size, out, error);
}

}  // namespace cfb
