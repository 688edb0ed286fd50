#pragma once
// The grid's HTML table: the prologue, the table tag, one line a cell with its class, spans and
// width, the style block of the distinct looks (classes c0, c1, ... in the order first used) and
// the file's bytes. Plain code over strings: the grid gathers each cell's text, look and pictures
// and hands them here.
#include "platform/Colors.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace gridhtml {

struct THtmlOptions {
    int BorderSize = 1, CellSpacing = 0, CellPadding = 0, Width = 100;
    QString Summary, TableStyle, PrefixTag, SuffixTag;
    bool XHTML = false;
    bool ConvertSpecialChars = false;
    bool NonBreakingText = false;
    bool SaveColor = true;
    bool URLShow = false, URLFull = false;
};

// How a cell looks; colours are RGB (0x00BBGGRR), plat::clNone for none.
struct THtmlLook {
    plat::TColor Background = plat::clNone;
    plat::TColor FontColor = plat::clNone;
    int FontSize = 0;
    bool Bold = false, Italic = false;
    QString FontName;
    int HAlign = 0;  // 0 left, 1 right, 2 centre
    int VAlign = 0;  // 0 top, 1 middle, 2 bottom
    friend bool operator==(const THtmlLook&, const THtmlLook&) = default;
};
// The CSS of a look: the parts joined by ";".
QString LookStyle(const THtmlLook& Look, bool SaveColor);

struct THtmlCell {
    QString Text;
    THtmlLook Look;
    int SpanX = 0, SpanY = 0;  // extra columns and rows a merged block covers
    bool WordWrap = false;
    int Width = -1;  // the WIDTH attribute, none when negative
    bool Header = false;
    QString Before, After;  // markup around the text (image tags, a node's "+")
    bool ShowText = true;   // false: only the markup around it (an image-data cell)
};

// A cell text as the table shows it: a text that is not mini-HTML is escaped (so imported text
// never becomes markup), line breaks become line-break tags, blanks non-breaking when asked, a
// link when URLShow finds an address; empty (after trimming) it is a non-breaking blank.
QString CellContent(const QString& Text, bool Header, const THtmlOptions& Options);
// The image tag of a picture file.
QString ImageTag(const QString& Path, bool XHTML);

class THtmlWriter {
public:
    explicit THtmlWriter(const THtmlOptions& Options);
    void BeginRow();
    void EndRow();
    void Cell(const THtmlCell& Cell);
    // The cells of a row in order, their classes looked up together so that the lookups' misses
    // overlap.
    void Cells(const std::vector<THtmlCell>& Row);
    // The whole text: prologue, style block and the table lines, each ended by CR LF.
    QString Finish();
    int StyleCount() const { return int(FStyles.size()); }

private:
    // A look as its style reads it, in a few integers: colours as the RGB the style writes (or none),
    // the font name by its number among the names met, the alignments as the style tells them
    // apart. Two looks have one key exactly when their styles are equal (unless a font name holds
    // the style's separator, see FSharedStyles). Every cell asks for its class by this key.
    struct TLookKey {
        uint32_t Background = 0, FontColor = 0;
        int32_t FontSize = 0;
        uint32_t Font = 0;
        uint32_t Flags = 0;  // bold, italic, horizontal and vertical alignment
        friend bool operator==(const TLookKey&, const TLookKey&) = default;
    };
    // Keys to classes in one flat table (open addressing, at most half full): a cell's lookup reads
    // one place however many looks the grid has.
    struct TLookSlot {
        TLookKey Key;
        int Index = -1;  // the class; -1: a free place
    };
    TLookKey keyOf(const THtmlLook& Look);
    uint32_t fontNumber(const QString& Name);
    size_t hashOf(const TLookKey& Key) const;
    TLookSlot& slotOf(const TLookKey& Key);
    int styleIndex(const THtmlLook& Look, const TLookKey& Key);
    void write(const THtmlCell& Cell, const TLookKey& Key);
    int newStyle(const THtmlLook& Look);
    // Makes room for the next Chars characters of the table lines without moving those written.
    void room(qsizetype Chars);
    THtmlOptions FOptions;
    // The table lines in pieces of a fixed size: a large table never copies what it wrote to grow.
    std::vector<QString> FChunks;
    QString FLines;  // the piece being written
    std::vector<TLookSlot> FSlots;
    size_t FKeys = 0;
    // The style block's lines (".cN {style}" CR LF), each written when its class is first used;
    // where each class's style lies in it.
    QString FStyleBlock;
    std::vector<std::pair<qsizetype, qsizetype>> FStyles;
    // A font name with a ";" can make two keys write one style: from then on equal styles are
    // found by their text.
    bool FSharedStyles = false;
    QHash<QString, int> FStyleIndex;
    QHash<QString, uint32_t> FFontNumbers;
    QString FLastFont;  // the name of the cell before, mostly the same one
    uint32_t FLastFontNumber = 0;
    TLookKey FLastKey;
    int FLastIndex = -1;
    std::vector<TLookKey> FRowKeys;
};

// The file: the lines joined by CR LF (one after the last), as UTF-16 LE with a byte-order mark,
// or as US-ASCII with every other character as a numeric character reference.
// An XHTML export's declaration names the encoding its file is written in (utf-8 as built).
QString DeclareXhtmlEncoding(QString Html, QLatin1StringView Encoding);
QByteArray EncodeHtmlFile(const QStringList& Lines, bool Unicode);

}  // namespace gridhtml
