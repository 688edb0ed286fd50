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
size_t qHash(const THtmlLook& Look, size_t Seed = 0);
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
    // The whole text: prologue, style block and the table lines, each ended by CR LF.
    QString Finish();
    int StyleCount() const { return int(FStyles.size()); }

private:
    int styleIndex(const THtmlLook& Look);
    THtmlOptions FOptions;
    QString FLines;
    // Looks that differ only where the style ignores them (colours without SaveColor) share a class:
    // each look is built into its style once, and equal styles share one index.
    QHash<THtmlLook, int> FLookIndex;
    QHash<QString, int> FStyleIndex;
    std::vector<QString> FStyles;
};

// The file: the lines joined by CR LF (one after the last), as UTF-16 LE with a byte-order mark,
// or as US-ASCII with every other character as a numeric character reference.
QByteArray EncodeHtmlFile(const QStringList& Lines, bool Unicode);

}  // namespace gridhtml
