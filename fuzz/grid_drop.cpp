// What other programs drop on the grid: MIME data with any payload in every format (text, rich
// text, addresses, file lists, a column, cell records) at any point with any drop settings, and the
// sort settings' text form. No crash, the grid stays within the load limits. The input: a settings
// byte, a point (two bytes), a text for the sort settings (a length byte and the bytes), then
// records of a format byte, a 16-bit little-endian length and the payload.
#include "grid_files_fuzz.h"

#include "controls/sgdd.h"
#include "grid/ExGridDragDrop.h"
#include "grid/ExGridLook.h"

#include <QMimeData>
#include <QUrl>

namespace {

const QString kFormats[] = {sgdd::MimeUnicodeText, sgdd::MimeAnsiText, sgdd::MimeUriList, sgdd::MimeRTF,
                            sgdd::MimeGridColumn,  sgdd::MimeGridCells, sgdd::MimeMozUrl};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    TExStringGrid& g = fuzzfiles::freshGrid();
    g.resize(300, 200);
    const uint8_t set = data[0];
    TDragDropSettings& dd = g.DragDropSettings();
    dd.SetOleEntireRows(set & 1);
    dd.SetOleAppendRows(set & 2);
    dd.SetOleInsertRows(set & 4);
    dd.SetOleRemoveRows(set & 8);
    dd.SetOleColumnReorder(set & 16);
    dd.SetOleDropRTF(set & 32);
    plat::TGridOptions o = g.Options();
    o.include(plat::goEditing);
    (set & 64) ? o.include(plat::goRowSelect) : o.exclude(plat::goRowSelect);
    g.SetOptions(o);
    dd.SetOleDropTarget(true);
    const QPoint at(data[1] * 2 - 40, data[2] * 2 - 40);
    size_t pos = 3;
    const size_t sortLen = std::min<size_t>(data[pos], size - pos - 1);
    const QString sortText = QString::fromLatin1(reinterpret_cast<const char*>(data + pos + 1), qsizetype(sortLen));
    pos += 1 + sortLen;

    QMimeData mime;
    while (pos + 3 <= size) {
        const QString& format = kFormats[data[pos] % std::size(kFormats)];
        size_t len = size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8;
        pos += 3;
        if (len > size - pos) len = size - pos;
        QByteArray payload(reinterpret_cast<const char*>(data + pos), qsizetype(len));
        // A file list names the scratch file holding the payload, never a file of the machine.
        if (format == sgdd::MimeUriList) {
            const char* name = (set & 128) ? "drop.xlsx" : "drop.csv";
            payload = QUrl::fromLocalFile(fuzzfiles::scratchFile(name, payload)).toEncoded() + "\r\n";
        }
        mime.setData(format, payload);
        pos += len;
    }

    TGridDropTarget* target = g.OleDropTargetObject();
    if (!target) __builtin_trap();
    const QPoint screen = g.viewport()->mapToGlobal(at);
    Qt::DropAction effect = Qt::IgnoreAction;
    try {
        target->DragEnter(&mime, {}, screen, Qt::CopyAction | Qt::MoveAction, effect);
        target->DragOver({}, screen, Qt::CopyAction | Qt::MoveAction, effect);
        target->Drop(&mime, {}, screen, Qt::CopyAction | Qt::MoveAction, effect);
    } catch (const plat::Error&) {
    }
    fuzzfiles::checkLimits(g);
    try {
        g.SortSettings().LoadFromString(sortText);
    } catch (const plat::Error&) {
    }
    fuzzfiles::checkLimits(g);
    dd.SetOleDropRTF(false);
    dd.SetOleDropTarget(false);
    return 0;
}
