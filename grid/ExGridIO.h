#pragma once
// The records of the grid's binary cell stream as plain values, in the order they travel: one
// TGridPropIO for the block, then per cell a TGridCellIO; a cell with properties adds a
// TGridCellPropIO, and one whose graphic travels a TGridGraphicIO and the payload record its
// CellType selects. Each field starts at the value a writer leaves out (its default), so the
// stream carries only what differs. No widget and no grid here: the grid fills these from its
// cells and applies what a reader returns.
//
// Of a cell's properties, the user object, the embedded control and the owner cell are not
// stored: they are this process's pointers and the reading cell's own place.
#include "controls/ExGridTypes.h"
#include "grid/ExGridCellTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>
#include <vector>

struct TGridPropIO {
    int32_t ColCount = 0, RowCount = 0;
    bool FullGrid = false;
    // A full block saved without the fixed cells: a load keeps the grid's own fixed cells, and
    // the right fixed columns and footer rows the saving grid had past its cells stay after them.
    bool NoFixedCells = false;
    int32_t FarCols = 0, FarRows = 0;
    // The writing grid (low 32 bits) and its process (high 32 bits).
    int64_t ID = 0;
    std::vector<int32_t> ColWidths, RowHeights;  // left to right, top to bottom
};

// Coordinates are 32-bit: a block reaches any cell within the load limits.
struct TGridCellIO {
    int32_t Col = 0, Row = 0;
    QString Cell;
    bool HasProp = false;
};

struct TGridCellPropIO {
    bool IsBaseCell = true;
    int32_t CellSpanX = -1, CellSpanY = -1;
    TAlignment Alignment = taLeftJustify;
    TColor BorderColor = 0;
    int32_t BorderWidth = 0;
    TColor BrushColor = plat::clNone, BrushColorTo = plat::clNone;
    uint8_t BrushStyle = 0;  // plat::TBrushStyle
    TColor FontColor = plat::clNone;
    QString FontName;
    int32_t FontSize = 0;
    uint32_t FontStyle = 0;  // the bits of plat::TFontStyles
    TEditorType Editor = edNormal;
    TCellGradientDirection GradientDirection = GradientVertical;
    bool ReadOnly = false;
    TVAlignment VAlignment = vtaTop;
    bool WordWrap = true;
    int32_t NodeLevel = 0;
    bool HasGraphic = false;
};

struct TGridGraphicIO {
    TCellType CellType = ctNone;
    TCellVAlign CellVAlign = vaTop;
    TCellHAlign CellHAlign = haLeft;
    int32_t CellIndex = 0;
    bool CellTransparent = false;
    bool CellCreated = false;
    bool CellBoolean = false;
    TCheckBoxState CellCheckBoxState = cbUnchecked;
    int32_t CellAngle = 0;
    double CellValue = 0;
    int32_t CellErrFrom = 0, CellErrLen = 0;
    QString CellText;
};

// The payloads: bitmaps and icons travel as PNG, pictures in their own format, lists as texts.
// A block read keeps a picture as its checked PNG and leaves it to be decoded where it lands, so a
// block never holds all its pictures decoded at once; the writer takes either form.
struct TGridBMPIO {
    QImage Bitmap;
    QByteArray Png;
};
struct TGridIconIO {
    QImage Icon;
    QByteArray Png;
};
struct TGridSLIO {
    QStringList Strings;
};
struct TGridPicIO {
    QByteArray Picture;
};
struct TGridFilePicIO {
    QString Filename;
    int32_t Width = 0, Height = 0;
};
using TGridPayloadIO = std::variant<std::monostate, TGridBMPIO, TGridIconIO, TGridSLIO, TGridPicIO, TGridFilePicIO>;

// The payload record a graphic of this type is followed by (std::monostate: none).
enum class TPayloadKind : uint8_t { None, Bitmap, Icon, Strings, Picture, FilePicture };
constexpr TPayloadKind PayloadKindOf(TCellType Type) {
    switch (Type) {
    case ctBitmap:
    case ctBitButton: return TPayloadKind::Bitmap;
    case ctIcon: return TPayloadKind::Icon;
    case ctRadio:
    case ctImages: return TPayloadKind::Strings;
    case ctPicture: return TPayloadKind::Picture;
    case ctFilePicture: return TPayloadKind::FilePicture;
    default: return TPayloadKind::None;
    }
}
