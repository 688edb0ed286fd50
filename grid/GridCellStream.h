#pragma once
// The grid's binary cell stream, as plain code over bytes. It serves the binary files and streams,
// the clipboard's and the drag's cell blocks, and the copy of one grid's cells into another.
//
// Layout, little-endian throughout: the signature "GRIDCELL" and a 16-bit version, then records.
// A record is its 32-bit length and that many bytes: the class name (8-bit length, ASCII), the
// properties that differ from their defaults, each as its name (8-bit length, ASCII), a type tag
// and the value, and an end mark (a zero byte). Values: bool (1 byte), int32, int64, double (IEEE),
// text (32-bit byte count, UTF-8), bytes (32-bit count), text list (32-bit count, then texts),
// int32 list (32-bit count, then values). A reader skips properties it does not know.
//
// The reader checks the whole block before anything is applied: every length inside the bytes
// left, the records in their order, every value in its range, the counts, coordinates and sizes
// within the load limits, a full block's size lists as long as its counts, exactly one cell record
// for each cell of the block, pictures under the size cap and decodable.
#include "grid/ExGridIO.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace gridcells {

inline constexpr uint16_t kVersion = 1;

class TCellStreamWriter {
public:
    // The signature and the block's record.
    explicit TCellStreamWriter(const TGridPropIO& Grid);
    void Reserve(qsizetype Bytes) { FOut.reserve(Bytes); }
    void Cell(const TGridCellIO& Cell);
    void Prop(const TGridCellPropIO& Prop);
    // The graphic and, for a type that has one, its payload.
    void Graphic(const TGridGraphicIO& Graphic, const TGridPayloadIO& Payload);
    const QByteArray& Bytes() const { return FOut; }
    // Forgets the bytes built so far (after they were written out), keeping the room they took;
    // the next record follows them in the stream.
    void Clear() { FOut.resize(0); }
    QByteArray Take() { return std::move(FOut); }

private:
    QByteArray FOut;
};

// One cell of a block read: its place where it lands, and the index of its properties (-1 none).
struct TBlockCell {
    int32_t Col, Row;
    QString Cell;
    int32_t Prop = -1;
};
struct TBlockProp {
    TGridCellPropIO Prop;
    int32_t Graphic = -1;  // index into Graphics, -1 none
};
struct TBlockGraphic {
    TGridGraphicIO Graphic;
    TGridPayloadIO Payload;
};
struct TCellBlock {
    TGridPropIO Grid;
    // Where the first cell record stands in its own grid: a full block written without the fixed
    // cells starts after them.
    int32_t FirstCol = 0, FirstRow = 0;
    std::vector<TBlockCell> Cells;
    std::vector<TBlockProp> Props;
    std::vector<TBlockGraphic> Graphics;
};

struct TCellReadResult {
    bool Ok = false;
    QString Error;  // why a block was refused
    TCellBlock Block;
};

// Reads a whole block and places it at (AtCol, AtRow): a full block's cells move by the point, a
// partial block's so that its first cell lands on it. A target outside the load limits refuses the
// block.
TCellReadResult ReadCellStream(QByteArrayView Bytes, int32_t AtCol, int32_t AtRow);

// A bitmap or icon of a block read, as its PNG: the picture, or a null image when it does not decode.
QImage DecodeBlockPicture(const QByteArray& Png);

}  // namespace gridcells
