#include "grid/GridHtmlExport.h"

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"

namespace gridhtml {

namespace {

const QLatin1StringView kCRLF("\r\n");

QString nbsp(bool XHTML) { return XHTML ? QStringLiteral("&#160;") : QStringLiteral("&nbsp;"); }

// Plain text for the table: the four markup characters always, the named entities only in HTML
// (XHTML knows none but its own five; the file's encoding keeps the rest).
QString escapeText(const QString& Text, bool Entities, bool XHTML) { return EscapeHTMLText(Text, Entities && !XHTML); }

QString attr(const QString& Name, const QString& Value) {
    return QLatin1Char(' ') + Name + QStringLiteral("=\"") + EscapeHTMLText(Value, false) + QLatin1Char('"');
}

}  // namespace

QString LookStyle(const THtmlLook& Look, bool SaveColor) {
    QString out;
    out.reserve(160);
    const auto part = [&out](QLatin1StringView Text) {
        if (!out.isEmpty()) out += u';';
        out += Text;
    };
    if (SaveColor && Look.Background != plat::clNone) {
        part(QLatin1StringView("background-color: #"));
        out += ColorToHexRGB(plat::ColorToRGB(Look.Background));
    }
    if (SaveColor && Look.FontColor != plat::clNone) {
        part(QLatin1StringView("color: #"));
        out += ColorToHexRGB(plat::ColorToRGB(Look.FontColor));
    }
    part(QLatin1StringView("font-size:"));
    out += QString::number(Look.FontSize);
    out += QLatin1StringView("pt");
    if (Look.Italic) part(QLatin1StringView("font-style: italic"));
    if (Look.Bold) part(QLatin1StringView("font-weight: bold"));
    part(QLatin1StringView("font-family: "));
    out += Look.FontName;
    if (Look.HAlign == 1) part(QLatin1StringView("text-align: right"));
    if (Look.HAlign == 2) part(QLatin1StringView("text-align: center"));
    static const char* const kVAlign[] = {"vertical-align: top", "vertical-align: middle", "vertical-align: bottom"};
    if (Look.VAlign >= 0 && Look.VAlign <= 2) part(QLatin1StringView(kVAlign[Look.VAlign]));
    return out;
}

QString ImageTag(const QString& Path, bool XHTML) {
    const QString src = EscapeHTMLText(QStringLiteral("file://") + Path, false);
    return XHTML ? QStringLiteral("<img src=\"%1\" alt=\"\" />").arg(src) : QStringLiteral("<img src=\"%1\">").arg(src);
}

QString CellContent(const QString& Text, bool Header, const THtmlOptions& Options) {
    const bool x = Options.XHTML;
    if (Text.trimmed().isEmpty()) return nbsp(x);
    // A link: the mail form wins over an address with a scheme.
    if (Options.URLShow && !Text.contains(QLatin1StringView("</"))) {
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
    const bool html = ClassifyCellText(Text, true) == 1;
    QString s = html && !(Options.ConvertSpecialChars && !Header) ? Text : escapeText(Text, Options.ConvertSpecialChars, x);
    if (!Header && Options.NonBreakingText) s.replace(u' ', nbsp(x));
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

size_t qHash(const THtmlLook& L, size_t Seed) {
    return qHashMulti(Seed, L.Background, L.FontColor, L.FontSize, L.Bold, L.Italic, L.FontName, L.HAlign, L.VAlign);
}

int THtmlWriter::styleIndex(const THtmlLook& Look) {
    const auto known = FLookIndex.constFind(Look);
    if (known != FLookIndex.constEnd()) return known.value();
    const QString style = LookStyle(Look, FOptions.SaveColor);
    auto it = FStyleIndex.constFind(style);
    if (it == FStyleIndex.constEnd()) {
        it = FStyleIndex.insert(style, int(FStyles.size()));
        FStyles.push_back(style);
    }
    FLookIndex.insert(Look, it.value());
    return it.value();
}

void THtmlWriter::Cell(const THtmlCell& C) {
    const bool x = FOptions.XHTML;
    QString& o = FLines;
    o += x ? QStringLiteral("<td class=\"c") : QStringLiteral("<TD class=\"c");
    o += QString::number(styleIndex(C.Look));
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
    qsizetype styles = 0;
    for (const QString& s : FStyles) styles += s.size() + 16;
    out.reserve(out.size() + styles + FLines.size() + 64);
    out += QLatin1StringView("<style>\r\n");
    for (size_t i = 0; i < FStyles.size(); ++i) {
        out += QLatin1StringView(".c");
        out += QString::number(i);
        out += QLatin1StringView(" {");
        out += FStyles[i];
        out += QLatin1StringView("}\r\n");
    }
    out += QLatin1StringView("</style>\r\n");
    out += FLines;
    out += x ? QStringLiteral("</table>\r\n") : QStringLiteral("</TABLE>\r\n");
    if (!FOptions.SuffixTag.isEmpty()) out += FOptions.SuffixTag + kCRLF;
    if (x) out += QStringLiteral("</html>\r\n");
    return out;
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
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(text[i].unicode(), text[++i].unicode());
        if (u < 0x80)
            out += char(u);
        else
            out += "&#" + QByteArray::number(uint32_t(u)) + ';';
    }
    return out;
}

}  // namespace gridhtml
