/*
 * Turns cell texts into column-aligned text rows and packs the finished text into the bytes of a
 * file. LongestLine measures texts so that a caller can build the widths AppendRow takes, and
 * AppendRow appends row after row to one string. KeptLines decodes the lines a file already has,
 * and Encode puts them before the new text and picks the byte form. Nothing is held between calls,
 * so the caller carries widths, text and kept lines.
 */
#include "grid/GridAsciiExport.h"

#include "platform/Files.h"

#include <QtEndian>

namespace gridascii {

namespace {

// The lines of a cell text: split at CR LF, CR or LF.
QStringList splitLines(const QString& Text) {
    // An empty text gives one empty line, so first() and last() in the callers have an element to
    // return.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines.append(Text.mid(start));
    return lines;
}

QString aligned(QString Piece, int Width, plat::TAlignment Alignment) {
    if (Alignment == plat::taRightJustify) {
        if (Piece.size() < Width) Piece.prepend(QString(Width - Piece.size(), u' '));
    } else if (Alignment == plat::taCenter && Piece.size() < Width) {
        // Half the room each side, rounded up (a line one wider when the room is odd), made at once.
        const qsizetype side = (Width - Piece.size() + 1) / 2;
        QString out;
        out.reserve(Piece.size() + 2 * side);
        out.append(QString(side, u' ')).append(Piece).append(QString(side, u' '));
        Piece = std::move(out);
    }
    return Piece;
}

}  // namespace

int LongestLine(const QString& Text, bool MultiLine) {
    qsizetype longest = 0, start = 0;
    // Runs one step past the last character, so that the end of the text closes its last line.
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        if (i < Text.size() && Text[i] != u'\r' && Text[i] != u'\n') continue;
        longest = std::max(longest, i - start);
        if (!MultiLine) break;
        if (i < Text.size() && Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    return int(longest);
}

void AppendRow(QString& Out, const std::vector<int>& Widths, const std::vector<TAsciiCell>& Cells, bool MultiLine) {
    QString main;
    std::vector<QString> more;
    qsizetype columnStart = 0;
    for (size_t c = 0; c < Cells.size() && c < Widths.size(); ++c) {
        const int width = Widths[c];
        const QStringList lines = splitLines(Cells[c].Text);
        const QString piece = aligned(lines.first(), width, Cells[c].Alignment);
        main += piece;
        // A centred piece may already be one over: width 5 and two characters give 2 + 2 + 2 = 6,
        // which takes in the column gap. Otherwise the fill brings it to width + 1, the step
        // columnStart takes.
        if (piece.size() <= width) main += QString(width - piece.size() + 1, u' ');
        if (MultiLine)
            for (qsizetype k = 1; k < lines.size(); ++k) {
                if (more.size() < size_t(k)) more.resize(size_t(k));
                QString& line = more[size_t(k - 1)];
                // Earlier columns without such a line leave this one short, so it is filled up to
                // where the column starts.
                if (line.size() < columnStart) line += QString(columnStart - line.size(), u' ');
                line += aligned(lines[k], width, Cells[c].Alignment);
            }
        columnStart += width + 1;
    }
    Out += main;
    Out += QLatin1StringView("\r\n");
    for (const QString& line : more) {
        Out += line;
        Out += QLatin1StringView("\r\n");
    }
}

QStringList KeptLines(const QByteArray& Existing) {
    if (Existing.isEmpty()) return {};
    QStringList lines = splitLines(plat::decodeText(Existing));
    if (lines.last().isEmpty()) lines.removeLast();  // the last line's end starts no new line
    return lines;
}

QByteArray Encode(const QStringList& Kept, const QString& Text, bool Unicode) {
    QString all;
    for (const QString& line : Kept) {
        all += line;
        all += QLatin1StringView("\r\n");
    }
    all += Text;
    if (!Unicode) return plat::toWindows1252(all);
    QByteArray out(2 + all.size() * 2, Qt::Uninitialized);
    out[0] = char(0xFF);
    out[1] = char(0xFE);
    qToLittleEndian<char16_t>(all.utf16(), all.size(), out.data() + 2);
    return out;
}

}  // namespace gridascii
