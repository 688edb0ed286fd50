// The grid's paste on any clipboard content: the first byte picks the form (text, "text/rtf" or a
// cell-records block), the grow and insert options and the smart fill; the next four the target
// cell and the selection's size; the rest is the payload. Never crashes; the grid keeps the load
// limits; a refused block changes nothing; without growth or insertion the counts stay and no
// cell above or left of the target changes. Texts from the payload copied as text and written
// back come back unchanged.
#include "grid_files_fuzz.h"

#include "controls/sgdd.h"
#include "platform/Clipboard.h"

#include <QMimeData>

namespace {

// Texts cut from the payload at NUL bytes, in a block of two by two, copied as text and written
// back from it into another grid: every text comes back. (Line breaks travel as LF and the wide and
// rich-text forms are decoded on the way: texts with them are left out.)
void textRoundTrip(const QByteArray& Payload) {
    QStringList texts;
    for (const QByteArray& piece : Payload.split('\0')) {
        const QString t = QString::fromUtf8(piece);
        if (t.contains(u'\r') || t.contains(u'\n') || t.contains(QChar(11)) || t.startsWith(u'|') || t.startsWith(u'{'))
            continue;
        texts << t;
        if (texts.size() == 4) break;
    }
    while (texts.size() < 4) texts << QString();
    static TExStringGrid* from = new TExStringGrid;
    static TExStringGrid* to = new TExStringGrid;
    for (TExStringGrid* g : {from, to}) {
        g->Clear();
        g->SetColCount(3);
        g->SetRowCount(3);
    }
    for (int i = 0; i < 4; ++i) from->SetCells(1 + i % 2, 1 + i / 2, texts[i]);
    from->SetSelection({1, 1, 2, 2});
    const QString text = from->GetSelectionAsText();
    to->SetSelection({1, 1, 1, 1});
    to->SetSelectionAsText(text);
    for (int i = 0; i < 4; ++i)
        if (to->Cells(1 + i % 2, 1 + i / 2) != texts[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t flags = data[0];
    const int form = flags % 3;
    const bool colGrow = flags & 0x04, rowGrow = flags & 0x08, insert = flags & 0x10, smart = flags & 0x20;
    const bool always = flags & 0x40, rtf = flags & 0x80;
    const int col = data[1] % 5, row = data[2] % 5;
    const int w = data[3] % 4, h = data[4] % 4;
    const QByteArray payload(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5));
    TExStringGrid& g = fuzzfiles::freshGrid();
    plat::TGridOptions o = g.Options();
    o.include(plat::goEditing);
    g.SetOptions(o);
    TNavigation& nav = g.Navigation();
    nav.SetAllowClipboardColGrow(colGrow);
    nav.SetAllowClipboardRowGrow(rowGrow);
    nav.SetClipboardPasteAction(insert ? paInsert : paReplace);
    nav.SetAllowSmartClipboard(smart);
    nav.SetAllowClipboardAlways(always);
    nav.SetAllowRTFClipboard(rtf);
    nav.SetAllowFmtClipboard(form == 2);
    auto* mime = new QMimeData;
    if (form == 0) mime->setText(QString::fromUtf8(payload));
    if (form == 1) mime->setData(sgdd::MimeRTF, payload);
    if (form == 2) mime->setData(sgdd::MimeGridCells, sgdd::WriteGridCellsBlock(payload));
    plat::clipboard().Set(mime);
    const int c0 = std::min(col, g.ColCount() - 1), r0 = std::min(row, g.RowCount() - 1);
    g.SetSelection({c0, r0, std::min(c0 + w, g.ColCount() - 1), std::min(r0 + h, g.RowCount() - 1)});
    const int cols = g.ColCount(), rows = g.RowCount();
    QStringList before;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (r < r0 || c < c0) before << g.Cells(c, r);
    fuzzfiles::load(g, [&] { g.PasteSelectionFromClipboard(); });
    if (form == 0) textRoundTrip(payload);
    fuzzfiles::checkLimits(g);
    if (!colGrow && !rowGrow && !insert) {
        if (g.ColCount() != cols || g.RowCount() != rows) __builtin_trap();
        QStringList after;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (r < r0 || c < c0) after << g.Cells(c, r);
        if (after != before) __builtin_trap();
    }
    return 0;
}
