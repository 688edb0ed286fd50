#pragma once
// The compound-file container that legacy office files are stored in: a small file system of
// fixed-size sectors, chained through an allocation table, with a directory of named streams and a
// mini stream holding the small ones. Read only, from the file's bytes in memory. Every sector
// number, chain and size is checked against the file: a chain that loops, runs out of the file or
// shares a sector with another is refused, and no stream is larger than the file that holds it.
// Plain C++; no Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cfb {

class Container {
public:
    // False, with `error`, when `file` is no compound file or its tables do not hold together. The
    // bytes must outlive the container.
    bool open(std::string_view file, std::string* error = nullptr);
    // Whether the root storage holds a stream of that name (compared without case, as the format
    // does for ASCII letters).
    bool hasStream(std::string_view name) const;
    // The whole stream into `out`; false, with `error`, when it is missing or does not read.
    bool readStream(std::string_view name, std::string& out, std::string* error = nullptr) const;

    // Whether `file` starts with the container's signature.
    static bool hasSignature(std::string_view file);

private:
    struct Entry {
        std::u16string name;
        uint8_t type = 0;
        uint32_t left = 0, right = 0, child = 0, start = 0;
        uint64_t size = 0;
    };
    bool fail(std::string* error, const char* why) const;
    uint32_t sectorCount() const;
    // The sectors of the chain from `start` in `table`, each below `sectors`; false when the chain
    // runs out of range, loops or (with `claim`) touches a sector another chain already holds.
    bool chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t sectors, std::vector<uint8_t>* claim,
               std::vector<uint32_t>& out, std::string* error) const;
    bool readChain(const std::vector<uint32_t>& sectors, uint64_t size, std::string& out, std::string* error) const;
    const Entry* find(std::string_view name) const;

    std::string_view file_;
    uint32_t sectorSize_ = 512;
    uint32_t miniSectorSize_ = 64;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_, miniFat_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> rootChildren_;  // indices into entries_
    std::string miniStream_;
    std::vector<uint8_t> used_;  // per sector: held by a table, the directory or the mini stream
};

}  // namespace cfb
