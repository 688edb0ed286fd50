#pragma once
// The zip container of workbook and document files, over libzip, read and written in memory.
// Reading is bounded before anything is inflated: the entry count, each name's length and each
// entry's declared inflated size are checked against limits, an entry that inflates beyond what it
// declared is refused, and a CRC mismatch is an error. Entry names are only ever looked up by
// name; nothing here turns them into file paths.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

struct ZipLimits {
    int maxEntries = 10000;
    int maxNameLength = 1024;
    int64_t maxEntrySize = int64_t(512) << 20;  // inflated bytes of one entry
    int64_t maxTotalSize = int64_t(1) << 30;    // inflated bytes of all entries read
    // Inflated bytes of one entry read in pieces (ZipEntryStream): none is held whole, so only the
    // work bounds it.
    int64_t maxStreamedSize = int64_t(16) << 30;
};

class ZipReader;

// One entry inflated piece by piece, with the checks of ZipReader::read: the declared size within
// the limit, no more bytes than declared, no fewer, and the CRC, which is checked once the end is
// reached.
class ZipEntryStream {
public:
    ZipEntryStream() = default;
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    bool open(ZipReader& zip, int index, QString* error = nullptr);
    int64_t size() const { return size_; }
    // Up to `max` bytes into `buffer`; 0 at the end of an entry that passed every check, -1 on a
    // fault (error()).
    qsizetype read(char* buffer, qsizetype max);
    const QString& error() const { return error_; }

private:
    void* file_ = nullptr;
    QString name_, error_;
    int64_t size_ = 0, got_ = 0;
    bool done_ = false;
};

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive held in memory (the bytes are copied). False with `error` when it is no zip
    // archive, is inconsistent, or breaks the count or name limits.
    bool open(const QByteArray& bytes, QString* error = nullptr, ZipLimits limits = {});

    int count() const { return int(entries_.size()); }
    QString name(int index) const { return entries_[size_t(index)].name; }
    int64_t size(int index) const { return entries_[size_t(index)].size; }
    // Index of the entry with exactly this name, -1 when there is none.
    int find(const QString& name) const;

    // The inflated bytes of an entry: nothing, with `error`, when its declared size breaks a limit,
    // it inflates beyond it, it does not inflate, or its CRC does not match.
    std::optional<QByteArray> read(int index, QString* error = nullptr);
    std::optional<QByteArray> read(const QString& name, QString* error = nullptr);

private:
    friend class ZipEntryStream;
    struct Entry {
        QString name;
        int64_t size = 0, compressedSize = 0;
        uint64_t zipIndex = 0;
    };
    // Whether the entry's declared size fits `limit` and what its compressed data can hold.
    bool plausible(const Entry& e, int64_t limit, QString* error) const;
    struct Handle;
    std::unique_ptr<Handle> h_;
    std::vector<Entry> entries_;
    ZipLimits limits_;
    int64_t totalRead_ = 0;
};

// Collects entries and makes the archive's bytes; entries keep the order they were added in.
class ZipWriter {
public:
    // `level`: deflate level 1 (fastest) to 9; 0 stores the entry.
    void add(const QString& name, QByteArray data, int level = 6);
    // The archive, or nothing with `error`.
    std::optional<QByteArray> finish(QString* error = nullptr);

private:
    struct Pending {
        QString name;
        QByteArray data;
        int level;
    };
    std::vector<Pending> pending_;
};

}  // namespace plat
