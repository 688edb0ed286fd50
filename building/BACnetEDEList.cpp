#include "building/BACnetEDEList.h"

#include "platform/Files.h"
#include "shell/AccessListFile.h"
#include "shell/UComon.h"

#include <algorithm>
#include <array>
#include <optional>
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

// The index of the first data line, or -1 when the file has no header. Line 7 is the header of
// one layout (data from line 9); any other layout is found by the last header line of the file.
qsizetype dataStart(const QStringList& lines) {
    if (lines.size() >= 7 && isHeader(lines[6], false)) return 8;
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isHeader(lines[i], true)) start = i + 2;
    return start;
}

// A field in double quotes, as CSV writers put a field holding the separator, a quote or a blank:
// its text without the quotes ("" inside stands for one quote) and the index of the ";" after it
// (the line's length at the end). Nothing when the field does not begin with a quote or does not
// stand whole between its quotes: it is then read as it stands, as files without quoting always were.
std::optional<std::pair<QString, qsizetype>> quotedField(const QString& line, qsizetype from) {
    qsizetype i = from;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size() || line[i] != u'"') return std::nullopt;
    QString text;
    for (++i; i < line.size(); ++i) {
        if (line[i] != u'"') {
            text += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == u'"') {
            text += u'"';
            ++i;
            continue;
        }
        qsizetype after = i + 1;
        while (after < line.size() && (line[after] == u' ' || line[after] == u'\t')) ++after;
        if (after < line.size() && line[after] != u';') return std::nullopt;
        return std::pair{text, after};
    }
    return std::nullopt;  // no closing quote
}

// Columns 1 to 15 end at a ";"; column 16 is the rest, less one closing ";". Columns the line
// does not reach stay empty. A field in quotes is one field whatever it holds.
std::array<QString, kFields> split(const QString& line) {
    std::array<QString, kFields> f;
    qsizetype from = 0;
    for (int c = 0; c < kFields; ++c) {
        if (const auto quoted = quotedField(line, from)) {
            f[size_t(c)] = TrimCtl(quoted->first);  // the quotes keep the separator, not the blanks
            if (c == kFields - 1 || quoted->second >= line.size()) return f;
            from = quoted->second + 1;
            continue;
        }
        if (c == kFields - 1) break;
        const qsizetype semi = line.indexOf(u';', from);
        if (semi < 0) {
            f[size_t(c)] = TrimCtl(line.mid(from));
            return f;
        }
        f[size_t(c)] = TrimCtl(line.mid(from, semi - from));
        from = semi + 1;
    }
    QString rest = line.mid(from);
    if (rest.endsWith(u';')) rest.chop(1);
    f[kFields - 1] = TrimCtl(rest);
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
    QString normal = text;
    normal.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    normal.replace(u'\r', u'\n');
    const QStringList lines = normal.split(u'\n');
    std::vector<TBACnet_Var> list;
    const qsizetype start = dataStart(lines);
    if (start < 0) {
        // Seven lines hold the header of either layout: a shorter file without one is no EDE file.
        const qsizetype count = normal.isEmpty() ? 0 : lines.size() - (normal.endsWith(u'\n') ? 1 : 0);
        if (count < 7 && error)
            *error = QStringLiteral("The file has only %1 %2 and no \"# mandatory\" header line: it lists no "
                                    "objects.")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
        return list;
    }
    // Object lines none of which holds the separator come from a writer that separates otherwise.
    qsizetype objectLines = 0, separated = 0;
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString line = TrimCtl(lines[i]);
        if (line.isEmpty()) continue;
        ++objectLines;
        if (line.contains(u';')) ++separated;
        const std::array<QString, kFields> f = split(line);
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
