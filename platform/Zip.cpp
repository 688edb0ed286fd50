/*
 * Resolves libzip's functions at run time and uses them to read and write archives held in memory.
 * ZipReader::open and ZipWriter::finish both call loadZip first, and the calls made through lz()
 * rely on the pointers it fills. A reader lists its entries once at opening; whole reads and
 * ZipEntryStream both pass plausible before they ask libzip for data. A writer only queues entries
 * until finish, which builds the archive in a buffer source and copies the result out.
 */
#include "platform/Zip.h"

#include "platform/LazyLibrary.h"

#include <zip.h>

#include <algorithm>

namespace plat {

namespace {

// libzip is opened on the first archive read or written: it brings the cryptography library with
// it, and the program's start needs neither.
#define PLAT_ZIP_FUNCTIONS(X) \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) \
    X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_error) \
    X(zip_fopen_index) X(zip_fread) X(zip_get_error) X(zip_get_num_entries) \
    X(zip_open_from_source) X(zip_set_file_compression) X(zip_source_buffer) X(zip_source_buffer_create) \
    X(zip_source_close) X(zip_source_error) X(zip_source_free) X(zip_source_keep) \
    X(zip_source_open) X(zip_source_read) X(zip_source_stat) X(zip_stat_index) \
    X(zip_stat_init)

// The macro list is expanded here into null pointers and in loadZip into lookups, so a function
// added to the list gets both. decltype takes each signature from zip.h without linking the
// function.
struct ZipApi {
#define PLAT_ZIP_POINTER(f) decltype(&::f) f = nullptr;
    PLAT_ZIP_FUNCTIONS(PLAT_ZIP_POINTER)
#undef PLAT_ZIP_POINTER
};

ZipApi g_zipApi;
LazyLibrary g_libzip(CONF_LIBZIP_SONAME);

bool loadZip(QString* error) {
    return g_libzip.open(
        [](LazyLibrary& lib) {
#define PLAT_ZIP_LOOKUP(f) \
    if (!(g_zipApi.f = reinterpret_cast<decltype(g_zipApi.f)>(lib.symbol(#f)))) return false;
            PLAT_ZIP_FUNCTIONS(PLAT_ZIP_LOOKUP)
#undef PLAT_ZIP_LOOKUP
            return true;
        },
        error);
}

// The functions, once loadZip() has succeeded: every road into an archive starts there.
const ZipApi& lz() { return g_zipApi; }

QString errorText(zip_error_t* e) { return QString::fromUtf8(lz().zip_error_strerror(e)); }

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

struct ZipReader::Handle {
    QByteArray bytes;  // the buffer source reads from it for the archive's life
    zip_t* archive = nullptr;
    // The body runs before the members are destroyed, so the archive is discarded while bytes
    // still backs its source.
    ~Handle() {
        if (archive) lz().zip_discard(archive);
    }
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

// The old archive and entries go first and the new ones are stored only at the end, so a failing
// call leaves the reader closed with count() 0, not half filled.
bool ZipReader::open(const QByteArray& bytes, QString* error, ZipLimits limits) {
    h_.reset();
    entries_.clear();
    limits_ = limits;
    totalRead_ = 0;
    if (!loadZip(error)) return false;
    auto h = std::make_unique<Handle>();
    h->bytes = bytes;
    zip_error_t ze;
    lz().zip_error_init(&ze);
    zip_source_t* src = lz().zip_source_buffer_create(h->bytes.constData(), zip_uint64_t(h->bytes.size()), 0, &ze);
    if (!src) {
        setError(error, errorText(&ze));
        lz().zip_error_fini(&ze);
        return false;
    }
    // A successful open hands src over to the archive; after a failure it still belongs to the
    // caller and has to be freed here.
    h->archive = lz().zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    if (!h->archive) {
        lz().zip_source_free(src);
        setError(error, errorText(&ze));
        lz().zip_error_fini(&ze);
        return false;
    }
    lz().zip_error_fini(&ze);
    const zip_int64_t n = lz().zip_get_num_entries(h->archive, 0);
    if (n < 0 || n > limits_.maxEntries) {
        setError(error, QStringLiteral("Too many entries in the archive (%1)").arg(n));
        return false;
    }
    std::vector<Entry> entries;
    entries.reserve(size_t(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        lz().zip_stat_init(&st);
        if (lz().zip_stat_index(h->archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0) {
            setError(error, errorText(lz().zip_get_error(h->archive)));
            return false;
        }
        const char* raw = (st.valid & ZIP_STAT_NAME) ? st.name : "";
        // The scan stops one byte past the limit: with a limit of 1024, a name of 1024 bytes
        // passes and a longer one measures 1025. Bytes are counted, not characters.
        const size_t len = strnlen(raw, size_t(limits_.maxNameLength) + 1);
        if (len > size_t(limits_.maxNameLength)) {
            setError(error, QStringLiteral("Entry name too long in the archive"));
            return false;
        }
        Entry e;
        e.name = QString::fromUtf8(raw, qsizetype(len));
        // A size the archive does not state becomes -1, which plausible refuses, so such an entry
        // is listed but cannot be read.
        e.size = (st.valid & ZIP_STAT_SIZE) ? int64_t(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX))) : -1;
        // The lower cap leaves plausible room to multiply by 1032 and add 64: INT64_MAX / 2048 *
        // 1032 is about half of INT64_MAX.
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE)
                               ? int64_t(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(INT64_MAX / 2048)))
                               : -1;
        e.zipIndex = zip_uint64_t(i);
        entries.push_back(std::move(e));
    }
    entries_ = std::move(entries);
    h_ = std::move(h);
    return true;
}

// The comparison is exact and case-sensitive; of entries with the same name the first one is
// found.
int ZipReader::find(const QString& name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return int(i);
    return -1;
}

std::optional<QByteArray> ZipReader::read(const QString& name, QString* error) {
    const int i = find(name);
    if (i < 0) {
        setError(error, QStringLiteral("Entry %1 not found in the archive").arg(name));
        return std::nullopt;
    }
    return read(i, error);
}

std::optional<QByteArray> ZipReader::read(int index, QString* error) {
    if (!h_ || index < 0 || index >= count()) {
        setError(error, QStringLiteral("No such entry in the archive"));
        return std::nullopt;
    }
    const Entry& e = entries_[size_t(index)];
    // The rest of the total budget narrows the limit of a single entry: with the default total of
    // 1 GiB and 700 MiB already read, an entry may declare at most 324 MiB.
    if (!plausible(e, std::min(limits_.maxEntrySize, limits_.maxTotalSize - totalRead_), error)) return std::nullopt;
    zip_file_t* f = lz().zip_fopen_index(h_->archive, e.zipIndex, 0);
    if (!f) {
        setError(error, errorText(lz().zip_get_error(h_->archive)));
        return std::nullopt;
    }
    QByteArray out(qsizetype(e.size), Qt::Uninitialized);
    int64_t got = 0;
    bool ok = true;
    // One byte more than declared is asked for: getting it means the entry inflates beyond its size,
    // and reaching the end is what makes the library check the CRC.
    char extra = 0;
    for (;;) {
        // zip_fread may deliver less than asked, so the loop goes on from got. An entry of 5 bytes
        // may come as 3 and 2, then the one-byte request returns 0 and ends the loop.
        char* dst = got < e.size ? out.data() + got : &extra;
        const zip_uint64_t want = got < e.size ? zip_uint64_t(e.size - got) : 1;
        const zip_int64_t n = lz().zip_fread(f, dst, want);
        if (n < 0) {
            setError(error, QStringLiteral("Entry %1: %2").arg(e.name, errorText(lz().zip_file_get_error(f))));
            ok = false;
            break;
        }
        if (n == 0) break;
        if (got >= e.size) {
            setError(error, QStringLiteral("Entry %1 inflates beyond its declared size").arg(e.name));
            ok = false;
            break;
        }
        got += n;
    }
    lz().zip_fclose(f);
    if (ok && got != e.size) {
        setError(error, QStringLiteral("Entry %1 is shorter than its declared size").arg(e.name));
        ok = false;
    }
    if (!ok) return std::nullopt;
    // Only successful reads are counted, and reading the same entry twice counts twice. Streamed
    // bytes do not enter this total.
    totalRead_ += out.size();
    return out;
}

// Works on the declared figures alone. An entry with 100 compressed bytes may declare up to 100 *
// 1032 + 64 = 103264 bytes.
bool ZipReader::plausible(const Entry& e, int64_t limit, QString* error) const {
    if (e.size < 0 || e.size > limit) {
        setError(error, QStringLiteral("Entry %1 is too large (%2 bytes)").arg(e.name).arg(e.size));
        return false;
    }
    // Deflate turns one byte into at most 1032: a larger claim is no entry this archive can hold.
    if (e.compressedSize < 0 || e.size > e.compressedSize * 1032 + 64) {
        setError(error, QStringLiteral("Entry %1 claims more than its data can hold").arg(e.name));
        return false;
    }
    return true;
}

ZipEntryStream::~ZipEntryStream() {
    if (file_) lz().zip_fclose(static_cast<zip_file_t*>(file_));
}

// A failure here goes to the caller's error only: error() stays empty, yet read returns -1 because
// file_ is null. The stream does not own the reader's archive, so the reader has to stay open
// while pieces are read.
bool ZipEntryStream::open(ZipReader& zip, int index, QString* error) {
    if (file_) lz().zip_fclose(static_cast<zip_file_t*>(file_));
    file_ = nullptr;
    got_ = size_ = 0;
    done_ = false;
    error_.clear();
    if (!zip.h_ || index < 0 || index >= zip.count()) {
        setError(error, QStringLiteral("No such entry in the archive"));
        return false;
    }
    const ZipReader::Entry& e = zip.entries_[size_t(index)];
    if (!zip.plausible(e, zip.limits_.maxStreamedSize, error)) return false;
    zip_file_t* f = lz().zip_fopen_index(zip.h_->archive, e.zipIndex, 0);
    if (!f) {
        setError(error, errorText(lz().zip_get_error(zip.h_->archive)));
        return false;
    }
    file_ = f;
    name_ = e.name;
    size_ = e.size;
    return true;
}

// A fault stays in error_, so later calls return -1 without touching libzip again. The caller has
// to go on until 0 comes back, since the final check runs in the call after the last data byte. A
// max of 0 or less also yields 0, which then does not mean the end.
qsizetype ZipEntryStream::read(char* buffer, qsizetype max) {
    if (!error_.isEmpty() || !file_) return -1;
    if (done_ || max <= 0) return 0;
    zip_file_t* f = static_cast<zip_file_t*>(file_);
    const auto fail = [this](const QString& text) {
        error_ = text;
        return qsizetype(-1);
    };
    if (got_ < size_) {
        const zip_int64_t n = lz().zip_fread(f, buffer, zip_uint64_t(std::min<int64_t>(max, size_ - got_)));
        if (n < 0) return fail(QStringLiteral("Entry %1: %2").arg(name_, errorText(lz().zip_file_get_error(f))));
        if (n == 0) return fail(QStringLiteral("Entry %1 is shorter than its declared size").arg(name_));
        got_ += n;
        return qsizetype(n);
    }
    // All declared bytes are in: one more must not come, and reaching the end checks the CRC.
    char extra = 0;
    const zip_int64_t n = lz().zip_fread(f, &extra, 1);
    if (n < 0) return fail(QStringLiteral("Entry %1: %2").arg(name_, errorText(lz().zip_file_get_error(f))));
    if (n > 0) return fail(QStringLiteral("Entry %1 inflates beyond its declared size").arg(name_));
    done_ = true;
    return 0;
}

// A level outside 0 to 9 is pulled to the nearer end: 12 becomes 9, and -1 becomes 0, which stores
// the entry uncompressed.
void ZipWriter::add(const QString& name, QByteArray data, int level) {
    pending_.push_back({name, std::move(data), std::clamp(level, 0, 9)});
}

// A failure up to and including the close leaves pending_ as it was, so finish can be called
// again; after the close the queue is emptied even if reading back fails.
std::optional<QByteArray> ZipWriter::finish(QString* error) {
    if (!loadZip(error)) return std::nullopt;
    zip_error_t ze;
    lz().zip_error_init(&ze);
    zip_source_t* out = lz().zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!out) {
        setError(error, errorText(&ze));
        lz().zip_error_fini(&ze);
        return std::nullopt;
    }
    lz().zip_source_keep(out);  // read back after the archive closes
    zip_t* za = lz().zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    if (!za) {
        setError(error, errorText(&ze));
        lz().zip_error_fini(&ze);
        // Two references are dropped, one from creation and one from zip_source_keep, since the
        // failed open took neither.
        lz().zip_source_free(out);
        lz().zip_source_free(out);
        return std::nullopt;
    }
    lz().zip_error_fini(&ze);
    // Discarding the archive releases its own reference to out, so a single free drops the kept
    // one.
    auto fail = [&](const QString& text) -> std::optional<QByteArray> {
        setError(error, text);
        lz().zip_discard(za);
        lz().zip_source_free(out);
        return std::nullopt;
    };
    for (const Pending& p : pending_) {
        // libzip does not copy the data and reads it only at zip_close, so pending_ must stay
        // unchanged until then.
        zip_source_t* s = lz().zip_source_buffer(za, p.data.constData(), zip_uint64_t(p.data.size()), 0);
        if (!s) return fail(errorText(lz().zip_get_error(za)));
        // A successful add takes over s, so it is freed here only on failure. With the overwrite
        // flag, a name added twice yields one entry holding the later data.
        const zip_int64_t idx =
            lz().zip_file_add(za, p.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            lz().zip_source_free(s);
            return fail(errorText(lz().zip_get_error(za)));
        }
        if (lz().zip_set_file_compression(za, zip_uint64_t(idx), p.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                          zip_uint32_t(p.level)) != 0)
            return fail(errorText(lz().zip_get_error(za)));
    }
    // Compressing and writing into out happen here. A failed close leaves the archive open, so
    // fail can still discard it.
    if (lz().zip_close(za) != 0) return fail(errorText(lz().zip_get_error(za)));
    QByteArray bytes;
    zip_stat_t st;
    lz().zip_stat_init(&st);
    bool ok = lz().zip_source_stat(out, &st) == 0 && lz().zip_source_open(out) == 0;
    if (ok) {
        bytes.resize(qsizetype(st.size));
        ok = lz().zip_source_read(out, bytes.data(), st.size) == zip_int64_t(st.size);
        lz().zip_source_close(out);
    }
    if (!ok) setError(error, errorText(lz().zip_source_error(out)));
    lz().zip_source_free(out);
    pending_.clear();
    if (!ok) return std::nullopt;
    return bytes;
}

}  // namespace plat
