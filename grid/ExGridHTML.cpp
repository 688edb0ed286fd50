// The grid's HTML export: the members gather each cell's text, look, spans and pictures for the
// headless writer (grid/GridHtmlExport) and write its file. Also the HTML copy to the clipboard.
#include "controls/PictureContainer.h"
#include "grid/ExGrid.h"
#include "grid/GridHtmlExport.h"
#include "platform/CallOut.h"
#include "platform/Clipboard.h"
#include "platform/Files.h"
#include "platform/ImageList.h"
#include "platform/Process.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <tuple>

namespace {

// The lines of a header, footer or appended file, read with the platform's encoding detection.
QStringList fileLines(const QString& FileName) {
    const std::optional<QByteArray> bytes = plat::readFile(FileName);
    if (!bytes) throw EExGridError(QStringLiteral("Cannot open file ") + FileName);
    QString text = plat::decodeText(*bytes);
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Writes the pictures of one export: Dir + "images/img<n>.jpg", n counting from 0.
class ImageFiles {
public:
    ImageFiles(QString Dir, bool XHTML) : FDir(std::move(Dir)), FXHTML(XHTML) {}
    QString Tag(const QImage& Image) { return write(Image, QByteArray()); }
    // A JPEG picture's bytes are written as they are.
    QString TagOf(const THTMLPicture& Picture) {
        const QByteArray& data = Picture.Data();
        const bool jpeg = data.size() > 3 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xD8;
        return write(Picture.Image(), jpeg ? data : QByteArray());
    }

private:
    QString write(const QImage& Image, const QByteArray& Jpeg) {
        const QString folder = FDir + QStringLiteral("images");
        if (!plat::dirExists(folder) && !plat::forceDirectories(folder))
            throw EExGridError(QStringLiteral("Cannot create ") + folder);
        const QString path = folder + QStringLiteral("/img%1.jpg").arg(FCount);
        QByteArray bytes = Jpeg;
        if (bytes.isEmpty()) {
            // Drawn on white: JPEG keeps no transparency.
            QImage flat(Image.size().isEmpty() ? QSize(1, 1) : Image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            if (!Image.isNull()) {
                QPainter p(&flat);
                p.drawImage(0, 0, Image);
            }
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter w(&buffer, "jpeg");
            if (!w.write(flat)) throw EExGridError(QStringLiteral("Cannot create ") + path + QStringLiteral(": ") + w.errorString());
        }
        if (!plat::atomicWrite(path, bytes)) throw EExGridError(QStringLiteral("Cannot create ") + path);
        ++FCount;
        return gridhtml::ImageTag(path, FXHTML);
    }
    QString FDir;
    bool FXHTML;
    int FCount = 0;
};

}  // namespace

QString TExStringGrid::SaveToHTMLString(const QString& Dir) { return htmlString(Dir).value_or(QString()); }

std::optional<QString> TExStringGrid::htmlString(const QString& Dir) {
    // The cells' text, alignment and colour handlers may free the grid: the table then ends unmade.
    const plat::TWatch alive(this);
    const THTMLSettings& hs = *FHTMLSettings;
    gridhtml::THtmlOptions o;
    o.BorderSize = hs.BorderSize();
    o.CellSpacing = hs.CellSpacing();
    o.CellPadding = hs.CellPadding();
    o.Width = hs.Width();
    o.Summary = hs.Summary();
    o.TableStyle = hs.TableStyle();
    o.PrefixTag = hs.PrefixTag();
    o.SuffixTag = hs.SuffixTag();
    o.XHTML = hs.XHTML();
    o.ConvertSpecialChars = hs.ConvertSpecialChars();
    o.NonBreakingText = hs.NonBreakingText();
    o.SaveColor = hs.SaveColor();
    o.URLShow = FURLShow;
    o.URLFull = FURLFull;
    const int c0 = FSaveFixedCells || FSaveFixedCols ? 0 : FixedCols();
    int firstRow = FSaveFixedCells || FSaveFixedRows ? 0 : FixedRows();
    const bool header = FixedRows() > 0 && (FSaveFixedCells || FSaveFixedRows);
    const int topRow = firstRow;  // the first row the table holds, the header's included
    const TIntList& widths = hs.ColWidths();
    ImageFiles images(Dir, o.XHTML);
    gridhtml::THtmlWriter w(o);
    QString text;
    std::vector<gridhtml::THtmlCell> row;  // a row's cells, handed to the writer together

    const auto cell = [&](int c, int r, bool isHeader) {
        // A block is written once, at its first shown cell, with its base cell's text and look
        // (the base's column may be hidden) and the shown columns and rows as its spans.
        plat::TGridRect shown;
        plat::TGridCoord base;
        const bool block = ShownBlock(c, r, shown, base);
        if (block) {
            // A block reaching in from fixed cells left out starts at the table's edge, so its
            // row keeps as many cells as the others.
            shown.Left = std::max(shown.Left, c0);
            shown.Top = std::max(shown.Top, topRow);
        }
        if (block && (shown.Left != c || shown.Top != r)) return true;
        const int real = block ? base.X : RealColIndex(c);
        gridhtml::THtmlCell out;
        out.Header = isHeader;
        if (!GetSaveCellText(real, r, text)) return false;
        out.Text = text;
        plat::TGridDrawState state;
        plat::TBrush brush;
        plat::TFont font;
        TColor colorTo = plat::clNone, mirror = plat::clNone, mirrorTo = plat::clNone;
        // Starting where the painter starts, so the table wraps and aligns as the screen does. The
        // alignment handler may free the grid.
        TAlignment ha = taLeftJustify;
        TVAlignment va = vtaTop;
        if (!plat::runOut(alive, [&] {
                // untouched after: the answer is read once the road has said the grid stands
                std::tie(ha, va) = GetCellAlignment(real, r);
            }))
            return false;
        bool ww = WordWrap();
        TCellGradientDirection gd{};
        brush.SetColor(0x7FFFFFFF);
        GetVisualProperties(c, r, state, false, false, true, brush, colorTo, mirror, mirrorTo, font, ha, va, ww, gd);
        if (!alive.alive()) return false;
        bool fixed = isHeader;
        if (!fixed && !askFixed(c, r, fixed)) return false;  // the fixed-cell query freed the grid
        out.Look.Background = fixed ? FixedColor() : brush.Color();
        out.Look.FontColor = font.Color();
        out.Look.FontSize = font.Size();
        out.Look.Bold = font.Style().contains(plat::fsBold);
        out.Look.Italic = font.Style().contains(plat::fsItalic);
        out.Look.FontName = font.Name();
        out.Look.HAlign = ha == taRightJustify ? 1 : ha == taCenter ? 2 : 0;
        out.Look.VAlign = va == vtaCenter ? 1 : va == vtaBottom ? 2 : 0;
        out.WordWrap = ww;
        if (block) {
            out.SpanX = shown.Right - shown.Left;
            out.SpanY = shown.Bottom - shown.Top;
        }
        if (isHeader && real < widths.Count()) out.Width = widths.Items(real);
        if (!header && !isHeader && c - c0 >= 0 && c - c0 < widths.Count()) out.Width = widths.Items(c - c0);
        const TCellGraphic* g = hs.ExportImages() ? ownGraphic(real, r) : nullptr;
        plat::TImageList* list = GetGridImages();
        const auto listImage = [&](int i) { return list && i >= 0 && i < list->Count(); };
        if (g) switch (g->CellType) {
            case ctBitmap:
                if (g->CellBitmap) out.After = images.Tag(g->CellBitmap->Image());
                break;
            case ctImageList:
                if (listImage(g->CellIndex)) out.Before = images.Tag(list->Image(g->CellIndex));
                break;
            case ctDataImage: {
                bool ok = false;
                const int i = out.Text.trimmed().toInt(&ok);
                out.ShowText = false;
                if (ok && listImage(i)) out.Before = images.Tag(list->Image(i));
                break;
            }
            case ctNode: out.Before = QStringLiteral("+"); break;
            case ctImages:
                if (g->CellImages && list)
                    for (int k = 0; k < g->CellImages->Count(); ++k)
                        if (listImage(g->CellImages->Items(k))) out.Before += images.Tag(list->Image(g->CellImages->Items(k)));
                break;
            case ctPicture:
                if (const auto* pic = dynamic_cast<const THTMLPicture*>(g->CellObject.data()); pic && !pic->Empty())
                    out.After = images.TagOf(*pic);
                break;
            default: break;
            }
        row.push_back(std::move(out));
        return true;
    };
    const auto endRow = [&] {
        w.Cells(row);
        row.clear();
        w.EndRow();
    };

    if (header) {
        w.BeginRow();
        for (int c = c0; c < ColCount(); ++c)
            if (!cell(c, 0, true)) return std::nullopt;
        endRow();
        firstRow = 1;
    }
    // The progress hook is the program's code and may free the grid: the table then ends unmade.
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, firstRow); })) return std::nullopt;
    for (int r = firstRow; r < RowCount(); ++r) {
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return std::nullopt;
        w.BeginRow();
        for (int c = c0; c < ColCount(); ++c)
            if (!cell(c, r, false)) return std::nullopt;
        endRow();
    }
    if (!plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); })) return std::nullopt;
    return w.Finish();
}

void TExStringGrid::htmlToFile(const QString& FileName, bool Show, bool Unicode, bool Append) {
    const THTMLSettings& hs = *FHTMLSettings;
    QStringList lines;
    if (Append && plat::fileExists(FileName)) {
        try {
            lines = fileLines(FileName);
        } catch (const plat::Error&) {
            // An existing file that cannot be read is written anew.
        }
    }
    if (!hs.HeaderFile().isEmpty()) lines << fileLines(hs.HeaderFile());
    QString dir = FileName;
    dir.replace(u'\\', u'/');
    dir = dir.left(dir.lastIndexOf(u'/') + 1);
    // A handler that freed the grid ends the save: the file stays as it was.
    const std::optional<QString> table = htmlString(dir);
    if (!table) return;
    lines << (Unicode ? gridhtml::DeclareXhtmlEncoding(*table, QLatin1StringView("utf-16")) : *table);
    if (!hs.FooterFile().isEmpty()) lines << fileLines(hs.FooterFile());
    if (!plat::atomicWrite(FileName, gridhtml::EncodeHtmlFile(lines, Unicode)))
        throw EExGridError(QStringLiteral("Cannot Create ") + FileName);
    if (Show || hs.AutoPreview()) plat::openUrl(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString());
}

void TExStringGrid::SaveToHTML(const QString& FileName, bool Show, bool Unicode) {
    htmlToFile(FileName, Show, Unicode, false);
}

void TExStringGrid::AppendToHTML(const QString& FileName, bool Show, bool Unicode) {
    htmlToFile(FileName, Show, Unicode, true);
}

void TExStringGrid::CopyToClipBoardAsHTML() {
    // The copy's pictures live in a folder of the process's own, removed when the program ends.
    static QTemporaryDir pictures;
    const QString dir = pictures.isValid() ? pictures.path() + u'/' : QString();
    const std::optional<QString> table = htmlString(dir);
    if (!table) return;  // a handler freed the grid
    const QString& html = *table;
    auto mime = std::make_unique<QMimeData>();
    mime->setHtml(html);
    mime->setText(html);
    plat::clipboard().Set(mime.release());
}
