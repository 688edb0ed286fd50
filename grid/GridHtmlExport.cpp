#include "grid/GridHtmlExport.h"

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <charconv>

namespace gridhtml {

namespace {

const QLatin1StringView kCRLF("\r\n");

// A font name comes from the cells (another grid's block, the clipboard): letters, digits, blanks,
// "-" and "_" go as they are, every other character as a CSS escape, so no name ends the style
// block or breaks an XHTML document, and a plain name reads as before.
void appendCssName(QString& Out, const QString& Name) {
    for (QChar c : Name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u' ' ||
            u == u'-' || u == u'_') {
            Out += c;
        } else {
            Out += u'\\';
            Out += QString::number(u, 16);
            Out += u' ';
        }
    }
}

QString nbsp(bool XHTML) { return XHTML ? QStringLiteral("&#160;") : QStringLiteral("&nbsp;"); }

// Plain text for the table: the four markup characters always, the named entities only in HTML
// (XHTML knows none but its own five; the file's encoding keeps the rest).
QString escapeText(const QString& Text, bool Entities, bool XHTML) { return EscapeHTMLText(Text, Entities && !XHTML); }

QString attr(const QString& Name, const QString& Value) {
    return QLatin1Char(' ') + Name + QStringLiteral("=\"") + EscapeHTMLText(Value, false) + QLatin1Char('"');
}

bool xmlChar(char32_t C) {
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) || (C >= 0xE000 && C <= 0xFFFD) ||
           (C >= 0x10000 && C <= 0x10FFFF);
}

// The text without what no XML or HTML file holds: control characters other than TAB, LF and CR,
// halves of surrogate pairs, U+FFFE and U+FFFF.
QString writable(const QString& Text) {
    QString out;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = Text[i].unicode();
        qsizetype units = 1;
        if (Text[i].isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            units = 2;
        } else if (Text[i].isSurrogate()) {
            c = 0xFFFF;
        }
        if (xmlChar(c)) {
            if (!out.isNull()) out += QStringView(Text).sliced(i, units);
        } else if (out.isNull()) {
            out = Text.left(i);  // the first one left out: from here the text is copied
            out.detach();
        }
        i += units - 1;
    }
    return out.isNull() ? Text : out;
}

// Only these schemes become links, as the grid's own anchors open only them: never a script.
bool openableAddress(const QString& Address) {
    const qsizetype colon = Address.indexOf(u':');
    if (colon <= 0) return false;
    const QString scheme = Address.left(colon).toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}

// The mini-HTML tags the grid draws itself and a browser shows alike, with the attributes they
// read; any other tag or attribute (a script, an event handler, a style) is text.
struct TKeptTag {
    const char* Name;
    bool Empty;  // no content and no closing tag
};
constexpr TKeptTag kKeptTags[] = {{"A", false},    {"B", false},     {"I", false},     {"U", false},
                                  {"S", false},    {"SUB", false},   {"SUP", false},   {"FONT", false},
                                  {"P", false},    {"UL", false},    {"LI", false},    {"HI", false},
                                  {"SHAD", false}, {"Z", false},     {"E", false},     {"R", false},
                                  {"BLINK", false}, {"BR", true},    {"HR", true},     {"IMG", true},
                                  {"IND", true}};
constexpr const char* kKeptAttributes[] = {"HREF",  "TITLE", "FACE",  "COLOR", "BGCOLOR", "SIZE", "ALIGN",
                                           "INDENT", "SRC",  "ALT",   "WIDTH", "HEIGHT",  "X",    "A"};

const TKeptTag* keptTag(const QString& UpperName) {
    for (const TKeptTag& t : kKeptTags)
        if (UpperName == QLatin1StringView(t.Name)) return &t;
    return nullptr;
}

bool keptAttribute(const QString& UpperName) {
    for (const char* a : kKeptAttributes)
        if (UpperName == QLatin1StringView(a)) return true;
    return false;
}

bool asciiLetter(QChar C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }
bool asciiAlnum(QChar C) { return asciiLetter(C) || (C >= u'0' && C <= u'9'); }
bool blank(QChar C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == u'\f'; }

// The length of a character reference at Text[At] ("&amp;", "&#38;", "&#x26;") that the file may
// keep as it stands, 0 for none. XHTML knows no names but its own five.
qsizetype referenceAt(QStringView Text, qsizetype At, bool XHTML) {
    qsizetype i = At + 1;
    const qsizetype n = Text.size();
    if (i < n && Text[i] == u'#') {
        ++i;
        const bool hex = i < n && (Text[i] == u'x' || Text[i] == u'X');
        if (hex) ++i;
        const qsizetype digits = i;
        uint64_t v = 0;
        for (; i < n && i - digits < 8; ++i) {
            const QChar c = Text[i];
            int d = -1;
            if (c >= u'0' && c <= u'9') d = c.unicode() - u'0';
            else if (hex && c >= u'a' && c <= u'f') d = c.unicode() - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F') d = c.unicode() - u'A' + 10;
            if (d < 0) break;
            v = v * (hex ? 16 : 10) + uint64_t(d);
        }
        if (i == digits || i >= n || Text[i] != u';' || v > 0x10FFFF || !xmlChar(char32_t(v))) return 0;
        return i + 1 - At;
    }
    const qsizetype name = i;
    while (i < n && i - name < 32 && asciiAlnum(Text[i])) ++i;
    if (i == name || !asciiLetter(Text[name]) || i >= n || Text[i] != u';') return 0;
    if (XHTML) {
        const QStringView word = Text.sliced(name, i - name);
        if (word != u"amp" && word != u"lt" && word != u"gt" && word != u"quot" && word != u"apos") return 0;
    }
    return i + 1 - At;
}

// Text between tags: markup characters escaped, references kept, blanks non-breaking when asked.
void appendSafeText(QString& Out, QStringView Text, bool XHTML, bool Nbsp) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'&') {
            const qsizetype ref = referenceAt(Text, i, XHTML);
            if (ref > 0) {
                Out += Text.sliced(i, ref);
                i += ref - 1;
            } else {
                Out += QLatin1StringView("&amp;");
            }
        } else if (c == u'<') {
            Out += QLatin1StringView("&lt;");
        } else if (c == u'>') {
            Out += QLatin1StringView("&gt;");
        } else if (c == u' ' && Nbsp) {
            Out += nbsp(XHTML);
        } else {
            Out += c;
        }
    }
}

// An attribute value as the file writes it: what a browser reads stays what the grid read, and
// line ends are references, so that no later step turns them into markup.
QString attributeValue(const QString& Value) {
    QString out;
    for (const QChar c : Value) {
        switch (c.unicode()) {
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\r': out += QLatin1StringView("&#13;"); break;
        case u'\n': out += QLatin1StringView("&#10;"); break;
        case u'\t': out += QLatin1StringView("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

// A mini-HTML text made safe for a browser: the kept tags rebuilt with their kept attributes
// (links only to web, mail and file addresses), every other "<" escaped, and the tags balanced
// within the cell, so that XHTML stays well-formed and nothing opened in a cell reaches the next.
QString safeMarkup(const QString& Text, bool XHTML, bool Nbsp) {
    const QStringView t(Text);
    const qsizetype n = t.size();
    QString out;
    out.reserve(n + 16);
    std::vector<const TKeptTag*> open;
    const auto tagName = [XHTML](const TKeptTag& Tag) {
        const QLatin1StringView name(Tag.Name);
        return XHTML ? QString(name).toLower() : QString(name);
    };
    qsizetype text = 0;  // where the text not yet written starts
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i] != u'<') continue;
        qsizetype j = i + 1;
        const bool closing = j < n && t[j] == u'/';
        if (closing) ++j;
        const qsizetype nameAt = j;
        while (j < n && asciiAlnum(t[j])) ++j;
        if (j == nameAt || !asciiLetter(t[nameAt])) continue;
        const TKeptTag* tag = keptTag(t.sliced(nameAt, j - nameAt).toString().toUpper());
        // The attributes up to the tag's end, quoted values read whole.
        std::vector<std::pair<QString, QString>> attributes;
        bool ended = false;
        while (j < n) {
            while (j < n && blank(t[j])) ++j;
            if (j >= n) break;
            if (t[j] == u'>' || (t[j] == u'/' && j + 1 < n && t[j + 1] == u'>')) {
                j += t[j] == u'>' ? 1 : 2;
                ended = true;
                break;
            }
            const qsizetype a = j;
            while (j < n && !blank(t[j]) && t[j] != u'=' && t[j] != u'>' && t[j] != u'/') ++j;
            if (j == a) {  // a stray "/" or "="
                ++j;
                continue;
            }
            const QString attribute = t.sliced(a, j - a).toString().toUpper();
            while (j < n && blank(t[j])) ++j;
            QString value;
            bool hasValue = false;
            if (j < n && t[j] == u'=') {
                ++j;
                while (j < n && blank(t[j])) ++j;
                hasValue = true;
                if (j < n && (t[j] == u'"' || t[j] == u'\'')) {
                    const QChar quote = t[j];
                    const qsizetype end = t.indexOf(quote, j + 1);
                    if (end < 0) break;  // an open quote: no tag
                    value = t.sliced(j + 1, end - j - 1).toString();
                    j = end + 1;
                } else {
                    const qsizetype v = j;
                    while (j < n && !blank(t[j]) && t[j] != u'>') ++j;
                    value = t.sliced(v, j - v).toString();
                }
            }
            if (hasValue) attributes.emplace_back(attribute, value);
        }
        if (!ended || !tag) continue;  // text: its "<" is escaped with the rest
        appendSafeText(out, t.sliced(text, i - text), XHTML, Nbsp);
        text = j;
        if (closing) {
            const auto it = std::find(open.rbegin(), open.rend(), tag);
            if (it == open.rend()) {
                i = j - 1;
                continue;  // nothing of it is open: dropped
            }
            // Tags opened inside it close with it.
            const size_t keep = size_t(open.rend() - it) - 1;
            while (open.size() > keep) {
                out += QLatin1StringView("</") + tagName(*open.back()) + u'>';
                open.pop_back();
            }
            i = j - 1;
            continue;
        }
        out += u'<' + tagName(*tag);
        std::vector<QString> written;
        for (const auto& [name, raw] : attributes) {
            if (!keptAttribute(name) || std::find(written.begin(), written.end(), name) != written.end()) continue;
            const QString value = UnescapeHTMLText(raw, true);
            if ((name == u"HREF" || name == u"SRC") && !openableAddress(value)) continue;
            written.push_back(name);
            out += u' ' + (XHTML ? name.toLower() : name) + QStringLiteral("=\"") + attributeValue(value) + u'"';
        }
        if (tag->Empty) {
            out += XHTML ? QStringLiteral(" />") : QStringLiteral(">");
        } else {
            out += u'>';
            open.push_back(tag);
        }
        i = j - 1;
    }
    appendSafeText(out, t.sliced(text), XHTML, Nbsp);
    while (!open.empty()) {
        out += QLatin1StringView("</") + tagName(*open.back()) + u'>';
        open.pop_back();
    }
    return out;
}

}  // namespace

namespace {

void appendNumber(QString& Out, long long Value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    Out += QLatin1StringView(digits, end - digits);
}

// The colour as the style writes it: RRGGBB from the colour's RGB, red in the low byte.
void appendHexRGB(QString& Out, plat::TColor Color) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint32_t rgb = plat::ColorToRGB(Color);
    char hex[6];
    for (int k = 0; k < 3; ++k) {
        const unsigned byte = (rgb >> (8 * k)) & 0xFF;
        hex[2 * k] = kHex[byte >> 4];
        hex[2 * k + 1] = kHex[byte & 0xF];
    }
    Out += QLatin1StringView(hex, 6);
}

// The style of a look appended to Out: the parts joined by ";".
void appendLookStyle(QString& Out, const THtmlLook& Look, bool SaveColor) {
    bool first = true;
    const auto part = [&](QLatin1StringView Text) {
        if (!first) Out += u';';
        first = false;
        Out += Text;
    };
    if (SaveColor && Look.Background != plat::clNone) {
        part(QLatin1StringView("background-color: #"));
        appendHexRGB(Out, Look.Background);
    }
    if (SaveColor && Look.FontColor != plat::clNone) {
        part(QLatin1StringView("color: #"));
        appendHexRGB(Out, Look.FontColor);
    }
    part(QLatin1StringView("font-size:"));
    appendNumber(Out, Look.FontSize);
    Out += QLatin1StringView("pt");
    if (Look.Italic) part(QLatin1StringView("font-style: italic"));
    if (Look.Bold) part(QLatin1StringView("font-weight: bold"));
    part(QLatin1StringView("font-family: "));
    appendCssName(Out, Look.FontName);
    if (Look.HAlign == 1) part(QLatin1StringView("text-align: right"));
    if (Look.HAlign == 2) part(QLatin1StringView("text-align: center"));
    static const char* const kVAlign[] = {"vertical-align: top", "vertical-align: middle", "vertical-align: bottom"};
    if (Look.VAlign >= 0 && Look.VAlign <= 2) part(QLatin1StringView(kVAlign[Look.VAlign]));
}

}  // namespace

QString LookStyle(const THtmlLook& Look, bool SaveColor) {
    QString out;
    out.reserve(160);
    appendLookStyle(out, Look, SaveColor);
    return out;
}

QString ImageTag(const QString& Path, bool XHTML) {
    // A proper file URL: a "#", "%" or blank in the folder stays part of the path, and a path
    // relative to the current folder still names the file written.
    const QString src =
        EscapeHTMLText(QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath()).toString(QUrl::FullyEncoded), false);
    return XHTML ? QStringLiteral("<img src=\"%1\" alt=\"\" />").arg(src) : QStringLiteral("<img src=\"%1\">").arg(src);
}

QString CellContent(const QString& CellText, bool Header, const THtmlOptions& Options) {
    const bool x = Options.XHTML;
    const QString Text = writable(CellText);
    if (Text.trimmed().isEmpty()) return nbsp(x);
    // A link, to a web, mail or file address only: the mail form wins over an address with a scheme.
    if (Options.URLShow && !Text.contains(QLatin1StringView("</")) && openableAddress(Text)) {
        qsizetype at = Text.indexOf(QLatin1StringView("mailto:"));
        qsizetype skip = 7;
        if (at < 0) {
            at = Text.indexOf(QLatin1StringView("://"));
            skip = 3;
        }
        if (at >= 0) {
            const QString shown = Options.URLFull ? Text : Text.mid(at + skip).left(255);
            return QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(EscapeHTMLText(Text, false), escapeText(shown, Options.ConvertSpecialChars, x));
        }
    }
    const bool html = ClassifyCellText(Text, true) == 1 && !(Options.ConvertSpecialChars && !Header);
    const bool nonBreaking = !Header && Options.NonBreakingText;
    QString s = html ? safeMarkup(Text, x, nonBreaking) : escapeText(Text, Options.ConvertSpecialChars, x);
    if (!html && nonBreaking) s.replace(u' ', nbsp(x));
    s.replace(u'\r', x ? QStringLiteral("<br />") : QStringLiteral("<br>"));
    return s;
}

THtmlWriter::THtmlWriter(const THtmlOptions& Options) : FOptions(Options) {
    const bool x = Options.XHTML;
    QString t = x ? QStringLiteral("<table") : QStringLiteral("<TABLE");
    const auto a = [x](const char* Upper, const char* Lower, const QString& V) {
        return attr(QLatin1StringView(x ? Lower : Upper), V);
    };
    t += a("BORDER", "border", QString::number(Options.BorderSize));
    t += a("CELLSPACING", "cellspacing", QString::number(Options.CellSpacing));
    t += a("CELLPADDING", "cellpadding", QString::number(Options.CellPadding));
    if (!Options.Summary.isEmpty()) t += a("SUMMARY", "summary", Options.Summary);
    if (!Options.TableStyle.isEmpty()) t += QLatin1Char(' ') + Options.TableStyle;
    t += a("WIDTH", "width", QString::number(Options.Width) + QLatin1Char('%'));
    t += QLatin1Char('>');
    FLines += t + kCRLF;
}

void THtmlWriter::BeginRow() { FLines += FOptions.XHTML ? QStringLiteral("<tr>\r\n") : QStringLiteral("<TR>\r\n"); }

void THtmlWriter::EndRow() { FLines += FOptions.XHTML ? QStringLiteral("</tr>\r\n") : QStringLiteral("</TR>\r\n"); }

uint32_t THtmlWriter::fontNumber(const QString& Name) {
    if (!FFontNumbers.isEmpty() && (Name.isSharedWith(FLastFont) || Name == FLastFont)) return FLastFontNumber;
    auto it = FFontNumbers.constFind(Name);
    if (it == FFontNumbers.constEnd()) {
        it = FFontNumbers.insert(Name, uint32_t(FFontNumbers.size()));
        if (!FSharedStyles && Name.contains(u';')) {
            FSharedStyles = true;
            for (size_t i = 0; i < FStyles.size(); ++i)
                FStyleIndex.insert(FStyleBlock.mid(FStyles[i].first, FStyles[i].second), int(i));
        }
    }
    FLastFont = Name;
    FLastFontNumber = it.value();
    return it.value();
}

THtmlWriter::TLookKey THtmlWriter::keyOf(const THtmlLook& L) {
    // No colour, or no SaveColor: the style writes none (a value no RGB takes).
    constexpr uint32_t kNone = 0xFF000000u;
    const auto rgb = [this](plat::TColor C) {
        return FOptions.SaveColor && C != plat::clNone ? plat::ColorToRGB(C) & 0xFFFFFFu : kNone;
    };
    TLookKey k;
    k.Background = rgb(L.Background);
    k.FontColor = rgb(L.FontColor);
    k.FontSize = L.FontSize;
    k.Font = fontNumber(L.FontName);
    const uint32_t h = L.HAlign == 1 || L.HAlign == 2 ? uint32_t(L.HAlign) : 0;
    const uint32_t v = L.VAlign >= 0 && L.VAlign <= 2 ? uint32_t(L.VAlign) : 3;
    k.Flags = uint32_t(L.Bold) | uint32_t(L.Italic) << 1 | h << 2 | v << 4;
    return k;
}

size_t THtmlWriter::hashOf(const TLookKey& K) const {
    uint64_t h = (uint64_t(K.Background) << 32 | K.FontColor) * 0x9E3779B97F4A7C15u;
    h ^= (uint64_t(uint32_t(K.FontSize)) << 32 | K.Font) * 0xC2B2AE3D27D4EB4Fu;
    h ^= uint64_t(K.Flags) * 0x165667B19E3779F9u;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return size_t(h);
}

THtmlWriter::TLookSlot& THtmlWriter::slotOf(const TLookKey& K) {
    const size_t mask = FSlots.size() - 1;
    for (size_t i = hashOf(K) & mask;; i = (i + 1) & mask)
        if (FSlots[i].Index < 0 || FSlots[i].Key == K) return FSlots[i];
}

int THtmlWriter::newStyle(const THtmlLook& Look) {
    // The style is written once, into its line of the style block.
    const int index = int(FStyles.size());
    const qsizetype line = FStyleBlock.size();
    FStyleBlock += QLatin1StringView(".c");
    appendNumber(FStyleBlock, index);
    FStyleBlock += QLatin1StringView(" {");
    const qsizetype start = FStyleBlock.size();
    appendLookStyle(FStyleBlock, Look, FOptions.SaveColor);
    const qsizetype length = FStyleBlock.size() - start;
    if (FSharedStyles) {
        const QString style = FStyleBlock.mid(start, length);
        const auto it = FStyleIndex.constFind(style);
        if (it != FStyleIndex.constEnd()) {
            FStyleBlock.truncate(line);
            return it.value();
        }
        FStyleIndex.insert(style, index);
    }
    FStyleBlock += QLatin1StringView("}\r\n");
    FStyles.push_back({start, length});
    return index;
}

int THtmlWriter::styleIndex(const THtmlLook& Look, const TLookKey& key) {
    if (FLastIndex >= 0 && key == FLastKey) return FLastIndex;
    if ((FKeys + 1) * 2 > FSlots.size()) {
        std::vector<TLookSlot> previous(std::max<size_t>(64, FSlots.size() * 2));
        previous.swap(FSlots);  // FSlots now the larger table, empty
        for (const TLookSlot& s : previous)
            if (s.Index >= 0) slotOf(s.Key) = s;
    }
    TLookSlot& slot = slotOf(key);
    if (slot.Index < 0) {
        slot.Key = key;
        slot.Index = newStyle(Look);
        ++FKeys;
    }
    FLastKey = key;
    FLastIndex = slot.Index;
    return FLastIndex;
}

void THtmlWriter::Cell(const THtmlCell& C) { write(C, keyOf(C.Look)); }

void THtmlWriter::Cells(const std::vector<THtmlCell>& Row) {
    FRowKeys.resize(Row.size());
    for (size_t i = 0; i < Row.size(); ++i) {
        FRowKeys[i] = keyOf(Row[i].Look);
#if defined(__GNUC__) || defined(__clang__)
        if (!FSlots.empty()) __builtin_prefetch(&FSlots[hashOf(FRowKeys[i]) & (FSlots.size() - 1)]);
#endif
    }
    for (size_t i = 0; i < Row.size(); ++i) write(Row[i], FRowKeys[i]);
}

void THtmlWriter::room(qsizetype Chars) {
    if (FLines.capacity() - FLines.size() >= Chars) return;
    if (!FLines.isEmpty()) FChunks.push_back(std::move(FLines));
    FLines = QString();
    FLines.reserve(std::max<qsizetype>(256 * 1024, Chars));
}

void THtmlWriter::write(const THtmlCell& C, const TLookKey& Key) {
    const bool x = FOptions.XHTML;
    // Enough for the cell's line unless its text grows more than eightfold (escaped or linked).
    room(128 + C.Before.size() + C.After.size() + (C.ShowText ? 8 * C.Text.size() : 0));
    QString& o = FLines;
    o += x ? QStringLiteral("<td class=\"c") : QStringLiteral("<TD class=\"c");
    appendNumber(o, styleIndex(C.Look, Key));
    o += u'"';
    if (C.SpanX > 0) o += attr(x ? QStringLiteral("colspan") : QStringLiteral("COLSPAN"), QString::number(C.SpanX + 1));
    if (C.SpanY > 0) o += attr(x ? QStringLiteral("rowspan") : QStringLiteral("ROWSPAN"), QString::number(C.SpanY + 1));
    if (!C.WordWrap) o += x ? QStringLiteral(" nowrap=\"nowrap\"") : QStringLiteral(" nowrap");
    if (C.Width >= 0) o += attr(x ? QStringLiteral("width") : QStringLiteral("WIDTH"), QString::number(C.Width));
    o += u'>';
    o += C.Before;
    if (C.ShowText) o += CellContent(C.Text, C.Header, FOptions);
    o += C.After;
    o += QLatin1StringView("</td>\r\n");
}

QString THtmlWriter::Finish() {
    const bool x = FOptions.XHTML;
    QString out;
    if (x) {
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                              "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\r\n"
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"
                              "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\r\n");
    }
    out += FOptions.PrefixTag;
    qsizetype lines = FLines.size();
    for (const QString& c : FChunks) lines += c.size();
    out.reserve(out.size() + FStyleBlock.size() + lines + 64);
    out += QLatin1StringView("<style>\r\n");
    out += FStyleBlock;
    out += QLatin1StringView("</style>\r\n");
    for (const QString& c : FChunks) out += c;
    out += FLines;
    out += x ? QStringLiteral("</table>\r\n") : QStringLiteral("</TABLE>\r\n");
    if (!FOptions.SuffixTag.isEmpty()) out += FOptions.SuffixTag + kCRLF;
    if (x) out += QStringLiteral("</html>\r\n");
    return out;
}

QString DeclareXhtmlEncoding(QString Html, QLatin1StringView Encoding) {
    const QLatin1StringView utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    if (Html.startsWith(utf8))
        Html.replace(0, utf8.size(), QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(Encoding));
    return Html;
}

QByteArray EncodeHtmlFile(const QStringList& Lines, bool Unicode) {
    QString text;
    for (const QString& l : Lines) {
        text += l;
        if (!l.endsWith(kCRLF)) text += kCRLF;
    }
    if (Unicode) {
        QByteArray out("\xFF\xFE", 2);
        out.reserve(2 + text.size() * 2);
        for (QChar c : text) {
            out += char(c.unicode() & 0xFF);
            out += char(c.unicode() >> 8);
        }
        return out;
    }
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (u < 0x80)
            out += char(u);
        else
            out += "&#" + QByteArray::number(uint32_t(u)) + ';';
    }
    return out;
}

}  // namespace gridhtml
