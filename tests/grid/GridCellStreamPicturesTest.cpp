// The pictures of a binary cell block: a block from the clipboard or a drag comes from another
// process, so what reading it decodes and holds must not grow with every picture it carries.
#include <gtest/gtest.h>

#include <QImage>

#include "grid/GridCellStream.h"
#include "tests/support/AllocationProbe.h"

namespace {

QByteArray blockOfWhitePictures(int Cells, int Side) {
    QImage picture(Side, Side, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    TGridPropIO head;
    head.ColCount = Cells;
    head.RowCount = 1;
    gridcells::TCellStreamWriter w(head);
    for (int c = 0; c < Cells; ++c) {
        TGridCellIO cell;
        cell.Col = c;
        cell.Row = 0;
        cell.HasProp = true;
        w.Cell(cell);
        TGridCellPropIO prop;
        prop.HasGraphic = true;
        w.Prop(prop);
        TGridGraphicIO graphic;
        graphic.CellType = ctBitmap;
        graphic.CellCreated = true;
        w.Graphic(graphic, TGridBMPIO{picture, {}});
    }
    return w.Take();
}

// Eight white 2048x2048 pictures compress to a small block; reading it held every decoded picture
// at once (134 MB for 171 KB).
TEST(GridCellStream, ManyLargePicturesAreNotAllDecodedAtOnce) {
    if (!testing_support::AllocationProbe::Available()) GTEST_SKIP() << "no allocation hooks";
    constexpr int kCells = 8;
    const QByteArray block = blockOfWhitePictures(kCells, 2048);
    const size_t onePicture = size_t(2048) * 2048 * 4;
    std::size_t peak = 0;
    {
        testing_support::AllocationProbe probe;
        gridcells::TCellReadResult read = gridcells::ReadCellStream(block, 0, 0);
        ASSERT_TRUE(read.Ok) << read.Error.toStdString();
        peak = probe.Peak();
    }
    EXPECT_LE(peak, 2 * onePicture) << "a block of " << block.size() << " bytes held " << peak
                                    << " bytes at once (" << kCells << " pictures of " << onePicture << ")";
}

}  // namespace
