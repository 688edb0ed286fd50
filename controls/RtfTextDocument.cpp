#include "controls/RtfTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "controls/RtfWrite.h"

namespace {

constexpr qreal kTwipsPerPixel = 15.0;  // 1440 twips an inch, 96 pixels an inch

QString familyOf(const QFont& f) {
    const QStringList families = f.families();
    return families.isEmpty() ? f.family() : families.first();
}

QTextCharFormat charFormat(const TRtfCharFormat& r, const TRtfDocument& doc, qreal defaultPoints) {
    QTextCharFormat f;
    // Every style is set, on or off: RTF text without "\b" is not bold, whatever the default font.
    f.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(r.Italic);
    f.setFontUnderline(r.Underline);
    f.setFontStrikeOut(r.Strike);
    if (r.FontSize > 0) f.setFontPointSize(r.FontSize / 2.0);
    if (r.Font >= 0 && std::size_t(r.Font) < doc.Fonts.size()) f.setFontFamilies({doc.Fonts[r.Font]});
    if (r.Color >= 0) f.setForeground(QColor::fromRgb(QRgb(r.Color)));
    if (r.Highlight >= 0) f.setBackground(QColor::fromRgb(QRgb(r.Highlight)));
    if (r.Script == rsSubscript) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (r.Script == rsSuperscript) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (r.Offset != 0) SetCharOffsetTwips(f, r.Offset, r.FontSize > 0 ? r.FontSize / 2.0 : defaultPoints);
    return f;
}

QTextBlockFormat blockFormat(const TRtfParagraph& p) {
    QTextBlockFormat f;
    static constexpr Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
    f.setAlignment(aligns[p.Align]);
    f.setLeftMargin(p.LeftIndent / kTwipsPerPixel);
    f.setRightMargin(p.RightIndent / kTwipsPerPixel);
    f.setTextIndent(p.FirstIndent / kTwipsPerPixel);
    return f;
}

int twips(qreal pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

int rgbOf(const QTextCharFormat& f, int property) {
    if (!f.hasProperty(property)) return -1;
    const QBrush b = f.brushProperty(property);
    return b.style() == Qt::NoBrush ? -1 : static_cast<int>(b.color().rgb() & 0xFFFFFF);
}

}  // namespace

qreal FontPoints(const QFont& Font) {
    if (Font.pointSizeF() > 0) return Font.pointSizeF();
    return Font.pixelSize() > 0 ? Font.pixelSize() * 0.75 : 0;
}

int CharOffsetTwips(const QTextCharFormat& Format) {
    return Format.intProperty(RtfOffsetProperty);
}

void SetCharOffsetTwips(QTextCharFormat& Format, int Twips, qreal PointSize) {
    if (Twips == 0) {
        Format.clearProperty(RtfOffsetProperty);
        Format.clearProperty(QTextFormat::TextBaselineOffset);
        return;
    }
    Format.setProperty(RtfOffsetProperty, Twips);
    // The document draws the shift as a share of the text's height (20 twips a point).
    if (PointSize > 0) Format.setBaselineOffset(Twips / 20.0 / PointSize * 100.0);
}

namespace {

// Fills the document; from a document it owns it lets each paragraph's runs go once they are in.
template <class TDoc>
void fill(TDoc& Rtf, QTextDocument& Doc) {
    constexpr bool owned = !std::is_const_v<TDoc>;
    // A load is no edit to undo; recording one step per run also made a long document's load grow
    // faster than its length.
    const bool undo = Doc.isUndoRedoEnabled();
    Doc.setUndoRedoEnabled(false);
    Doc.clear();
    QTextCursor cursor(&Doc);
    cursor.beginEditBlock();
    const qreal defaultPoints = FontPoints(Doc.defaultFont());
    // Every run goes into the first block and the paragraph breaks follow, last first, where their
    // paragraphs' text ended. Each inserted run looks up and resizes the block it lands in, which in
    // a document of thousands of blocks costs more the longer it grows; in one block it stays cheap,
    // and the breaks afterwards cost one look-up each.
    struct TBreak {
        int Pos;
        // What a break inserted in reading order takes: the format of the character before it (the
        // paragraph's last run, or the break before an empty paragraph), at the start the first
        // block's.
        QTextCharFormat Format;
    };
    std::vector<TBreak> breaks;
    breaks.reserve(Rtf.Paragraphs.size());
    QTextCharFormat before = cursor.charFormat();
    for (auto& para : Rtf.Paragraphs) {
        for (const TRtfRun& run : para.Runs) {
            before = charFormat(run.Format, Rtf, defaultPoints);
            cursor.insertText(run.Text, before);
        }
        if constexpr (owned) std::vector<TRtfRun>().swap(para.Runs);
        breaks.push_back({cursor.position(), before});
    }
    if (!Rtf.Paragraphs.empty()) {
        cursor.setPosition(0);
        cursor.setBlockFormat(blockFormat(Rtf.Paragraphs.front()));
    }
    for (std::size_t i = Rtf.Paragraphs.size(); i-- > 1;) {
        cursor.setPosition(breaks[i - 1].Pos);
        cursor.insertBlock(blockFormat(Rtf.Paragraphs[i]), breaks[i - 1].Format);
    }
    cursor.endEditBlock();
    Doc.setUndoRedoEnabled(undo);
}

}  // namespace

void FillTextDocument(const TRtfDocument& Rtf, QTextDocument& Doc) {
    fill(Rtf, Doc);
}

void FillTextDocument(TRtfDocument&& Rtf, QTextDocument& Doc) {
    fill(Rtf, Doc);
}

TRtfDocument RtfFromTextDocument(const QTextDocument& Doc) {
    TRtfDocument out;
    const QFont def = Doc.defaultFont();
    QHash<QString, int> fonts;
    auto fontIndex = [&](const QString& family) {
        auto it = fonts.find(family);
        if (it != fonts.end()) return it.value();
        out.Fonts.push_back(family);
        return fonts.insert(family, int(out.Fonts.size()) - 1).value();
    };
    fontIndex(familyOf(def));
    for (QTextBlock block = Doc.begin(); block.isValid(); block = block.next()) {
        TRtfParagraph para;
        const QTextBlockFormat bf = block.blockFormat();
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        para.Align = (a & Qt::AlignJustify) == Qt::AlignJustify ? raJustify
                     : (a & Qt::AlignHCenter)                   ? raCenter
                     : (a & Qt::AlignRight)                     ? raRight
                                                                : raLeft;
        para.LeftIndent = twips(bf.leftMargin());
        para.RightIndent = twips(bf.rightMargin());
        para.FirstIndent = twips(bf.textIndent());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.length() == 0) continue;
            const QTextCharFormat cf = frag.charFormat();
            const QFont f = cf.font().resolve(def);
            TRtfCharFormat r;
            r.Bold = f.weight() >= QFont::DemiBold;
            r.Italic = f.italic();
            r.Underline = cf.hasProperty(QTextFormat::TextUnderlineStyle) || cf.hasProperty(QTextFormat::FontUnderline)
                              ? cf.fontUnderline()
                              : def.underline();
            r.Strike = f.strikeOut();
            const qreal pt = f.pointSizeF();
            r.FontSize = pt > 0 ? std::clamp(static_cast<int>(std::lround(pt * 2)), 1, 3276) : 0;
            r.Font = fontIndex(familyOf(f));
            r.Color = rgbOf(cf, QTextFormat::ForegroundBrush);
            r.Highlight = rgbOf(cf, QTextFormat::BackgroundBrush);
            r.Script = cf.verticalAlignment() == QTextCharFormat::AlignSubScript     ? rsSubscript
                       : cf.verticalAlignment() == QTextCharFormat::AlignSuperScript ? rsSuperscript
                                                                                     : rsNormal;
            r.Offset = CharOffsetTwips(cf);
            if (!para.Runs.empty() && para.Runs.back().Format == r)
                para.Runs.back().Text += frag.text();
            else
                para.Runs.push_back(TRtfRun{r, frag.text()});
        }
        out.Paragraphs.push_back(std::move(para));
    }
    if (out.Paragraphs.empty()) out.Paragraphs.emplace_back();
    return out;
}

void RtfToTextDocument(QStringView Rtf, QTextDocument& Doc) {
    FillTextDocument(ReadRtf(Rtf), Doc);
}

QString TextDocumentToRtf(const QTextDocument& Doc) {
    return WriteRtf(RtfFromTextDocument(Doc));
}

QMargins ShiftedTextOverhang(const QTextDocument& Doc) {
    qreal above = 0, below = 0;
    // The text's box: the document without its margin.
    const qreal margin = Doc.documentMargin(), top = margin, bottom = Doc.size().height() - margin;
    const QFont def = Doc.defaultFont();
    const QPaintDevice* layoutDevice = Doc.documentLayout()->paintDevice();
    for (QTextBlock block = Doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0) continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.length() == 0) continue;
            const QTextCharFormat cf = frag.charFormat();
            const QTextCharFormat::VerticalAlignment valign = cf.verticalAlignment();
            const bool script =
                valign == QTextCharFormat::AlignSuperScript || valign == QTextCharFormat::AlignSubScript;
            if (!script && cf.baselineOffset() == 0) continue;
            // The run's font as the layout draws it: sub- and superscript at two thirds of its size,
            // moved by shares of that font's height.
            QFont font = cf.font().resolve(def);
            if (script) {
                if (font.pointSize() > 0)
                    font.setPointSize(font.pointSize() * 2 / 3);
                else if (font.pixelSize() > 0)
                    font.setPixelSize(font.pixelSize() * 2 / 3);
            }
            const QFontMetricsF fm = layoutDevice ? QFontMetricsF(font, layoutDevice) : QFontMetricsF(font);
            const qreal fontHeight = fm.ascent() + fm.descent();
            qreal up = fontHeight * cf.baselineOffset() / 100.0;
            if (valign == QTextCharFormat::AlignSuperScript) up += fontHeight * cf.superScriptBaseline() / 100.0;
            if (valign == QTextCharFormat::AlignSubScript) up -= fontHeight * cf.subScriptBaseline() / 100.0;
            // Its ink, not its font's full height: a raised digit stays below where an accent would be.
            const QRectF ink = fm.tightBoundingRect(frag.text());
            const int from = frag.position() - block.position();
            const int first = layout->lineForTextPosition(from).lineNumber();
            const int last = layout->lineForTextPosition(from + frag.length() - 1).lineNumber();
            for (int i = std::max(first, 0); i <= last && i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal base = layout->position().y() + line.y() + line.ascent() - up;
                above = std::max(above, top - (base + ink.top()));
                below = std::max(below, base + ink.bottom() - bottom);
            }
        }
    }
    return QMargins(0, qCeil(above), 0, qCeil(below));
}

QSize RtfContentSize(QTextDocument& Doc, int Width) {
    Doc.setDocumentMargin(0);
    Doc.setTextWidth(Width < 0 ? -1 : Width);
    const QMargins over = ShiftedTextOverhang(Doc);
    return QSize(qCeil(Doc.idealWidth()), qCeil(Doc.size().height()) + over.top() + over.bottom());
}

void PaintTextDocument(QPainter& Painter, QTextDocument& Doc, const QRect& Rect, bool WordWrap,
                       const QColor& TextColor) {
    Doc.setDocumentMargin(0);
    Doc.setTextWidth(WordWrap ? Rect.width() : -1);
    Painter.save();
    Painter.setClipRect(Rect, Qt::IntersectClip);
    // Text raised above the first line moves the whole text down, as far as the room below it lets
    // (a cell as high as its measure has that room; in a lower one the text keeps its place).
    const int spare = std::max(0, Rect.height() - qCeil(Doc.size().height()));
    const int above = std::min(ShiftedTextOverhang(Doc).top(), spare);
    Painter.translate(Rect.topLeft() + QPoint(0, above));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, -above, Rect.width(), Rect.height());
    if (TextColor.isValid()) {
        QAbstractTextDocumentLayout::Selection all;
        all.cursor = QTextCursor(&Doc);
        all.cursor.select(QTextCursor::Document);
        all.format.setForeground(TextColor);
        ctx.selections.append(all);
    }
    Doc.documentLayout()->draw(&Painter, ctx);
    Painter.restore();
}
