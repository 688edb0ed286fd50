#include "building/BACnetEDEList.h"

#include "grid/GridCsvFormat.h"
#include "platform/Files.h"
#include "shell/AccessListFile.h"
#include "shell/UComon.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kFields = 16;
// The header line every layout carries; the line after it names the columns.
constexpr QLatin1StringView kHeader("mandatory");

// Line 7 may name the header with or without its "#"; anywhere else only a comment line does, so
// an object whose key name begins with "mandatory" is not taken for the header.
bool isHeader(const QString& line, bool hashNeeded) {
    QString t = TrimCtl(line);
    if (t.startsWith(u'#'))
        t = TrimCtl(t.mid(1));
    else if (hashNeeded)
        return false;
    return t.startsWith(kHeader);
}

// The file's records: CSV (RFC 4180) with ";" between the fields, read by the grid's CSV reader. A
// field in double quotes is one field whatever it holds: the separator, doubled quotes standing for
// one, and line breaks, which spreadsheets write into a cell's text. A field that opens a quote but
// does not stand whole between its quotes (text after the closing quote, or no closing quote at
// all) is read as it stands, quotes included, as the line reader always read it: the grid's reader
// would leave the rest of such a field out.
// Each line break inside a field (CR LF, CR or LF) becomes one blank: names and descriptions are
// shown and kept in one-line cells (the import window, the client's Mnemonic), which show a text
// only up to its first break.
using Record = QStringList;

QString breaksToBlanks(QString text) {
    if (!text.contains(u'\r') && !text.contains(u'\n')) return text;
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

std::vector<Record> records(const QString& text) {
    gridcsv::TCsvReadOptions options;
    options.Delimiter = u';';
    const gridcsv::TCsvRead r = gridcsv::ReadCsv(text, options);
    const QStringView t(r.Text);
    const qsizetype n = t.size();
    const auto isBreak = [](QChar c) { return c == u';' || c == u'\r' || c == u'\n'; };
    const auto fieldText = [&](const gridcsv::TCsvField& f) -> QString {
        const qsizetype start = qsizetype(f.Start), end = start + f.Length;
        if (!f.Quoted) return t.sliced(start, f.Length).toString();
        const bool closed = end < n && t[end] == u'"';
        qsizetype stop = closed ? end + 1 : start;
        bool whole = closed;
        for (; stop < n && !isBreak(t[stop]); ++stop)
            if (t[stop] != u' ' && t[stop] != u'\t') whole = false;
        if (!whole) return breaksToBlanks(t.sliced(start - 1, stop - (start - 1)).toString());
        QString inner = breaksToBlanks(t.sliced(start, f.Length).toString());
        inner.replace(QLatin1StringView("\"\""), QLatin1StringView("\""));
        return inner;
    };
    std::vector<Record> out;
    out.reserve(size_t(r.Rows()));
    for (qsizetype row = 0; row < r.Rows(); ++row) {
        Record fields;
        for (qsizetype i = r.RowStart(row); i < r.RowEnds[size_t(row)]; ++i) fields << fieldText(r.Fields[size_t(i)]);
        out.push_back(std::move(fields));
    }
    return out;
}

// A record without a separator and without text (an empty line, a line of blanks).
bool blankRecord(const Record& r) { return r.size() <= 1 && TrimCtl(r.value(0)).isEmpty(); }

// The index of the first data record, or -1 when the file has no header. Record 7 is the header of
// one layout (data from record 9); any other layout is found by the last header record of the file.
// A header line is told by its first field.
qsizetype dataStart(const std::vector<Record>& recs) {
    if (recs.size() >= 7 && isHeader(recs[6].value(0), false)) return 8;
    qsizetype start = -1;
    for (size_t i = 0; i < recs.size(); ++i)
        if (isHeader(recs[i].value(0), true)) start = qsizetype(i) + 2;
    return start;
}

// Columns 1 to 15 are the first fifteen fields; column 16 is the rest joined again at ";", less
// one closing ";". Columns the record does not reach stay empty.
std::array<QString, kFields> columns(const Record& r) {
    std::array<QString, kFields> f;
    for (int c = 0; c < kFields - 1 && c < r.size(); ++c) f[size_t(c)] = TrimCtl(r[c]);
    if (r.size() >= kFields) {
        QString rest = TrimCtl(r.mid(kFields - 1).join(u';'));
        if (rest.endsWith(u';')) rest.chop(1);
        f[kFields - 1] = TrimCtl(rest);
    }
    return f;
}

int number(const QString& text) { return accesslist::listNumber(text, accesslist::NumberRule::Decimal); }

bool yes(const QString& text) { return text.compare(QLatin1StringView("Y"), Qt::CaseInsensitive) == 0; }

}  // namespace

bool EDE_Type_Kept(int objectType) {
    static constexpr int kKept[] = {0, 1, 2, 3, 4, 5, 13, 14, 19, 21, 22, 23, 45, 46, 48};
    return std::find(std::begin(kKept), std::end(kKept), objectType) != std::end(kKept);
}

std::vector<TBACnet_Var> Load_EDE_File(const QString& text, QString* error) {
    const std::vector<Record> recs = records(text);
    std::vector<TBACnet_Var> list;
    const qsizetype start = dataStart(recs);
    if (start < 0) {
        // Seven lines hold the header of either layout: a shorter file without one is no EDE file.
        const qsizetype count = qsizetype(recs.size());
        if (count < 7 && error)
            *error = QStringLiteral("The file has only %1 %2 and no \"# mandatory\" header line: it lists no "
                                    "objects.")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
        return list;
    }
    // Object lines none of which holds the separator come from a writer that separates otherwise.
    qsizetype objectLines = 0, separated = 0;
    for (size_t i = size_t(start); i < recs.size(); ++i) {
        if (blankRecord(recs[i])) continue;
        ++objectLines;
        if (recs[i].size() > 1) ++separated;
        const std::array<QString, kFields> f = columns(recs[i]);
        TBACnet_Var v;
        v.keyname = f[0];
        v.device_obj_instance = number(f[1]);
        v.object_name = f[2];
        v.object_type = number(f[3]);
        v.object_instance = number(f[4]);
        v.description = f[5];
        v.present_value_default = f[6];
        v.min_present_value = f[7];
        v.max_present_value = f[8];
        v.commandable = yes(f[9]);
        v.support_COV = yes(f[10]);
        v.hi_limit = f[11];
        v.low_limit = f[12];
        v.stete_text_reference = f[13];
        v.unit_code = f[14];
        v.vendor_specific_address = f[15];
        if (!EDE_Type_Kept(v.object_type)) continue;
        v.import = true;
        v.read = true;
        v.write = v.commandable;
        list.push_back(std::move(v));
    }
    if (list.empty() && objectLines > 0 && separated == 0 && error)
        *error = QStringLiteral("None of its %1 object lines holds a \";\" between the fields (it may be separated "
                                "by \",\" or by tabs): it lists no objects.")
                     .arg(objectLines);
    return list;
}

std::vector<TBACnet_Var> Load_EDE_Bytes(const QByteArray& bytes, QString* error) {
    // EDE files are written in the 8-bit code page, ours too: only a byte-order mark says otherwise.
    // Bytes that merely happen to be valid UTF-8 ("\xD8\xB2", Windows-1252 "Ø²") stay Windows-1252.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    return Load_EDE_File(marked ? plat::decodeText(bytes) : plat::fromWindows1252(bytes), error);
}
