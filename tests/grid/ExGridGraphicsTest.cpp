// Cell graphics: replacing, ownership of the objects in the slots, and the kind queries.
#include "grid/ExGrid.h"
#include "grid/ExGridPaint.h"
#include "platform/ImageList.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <climits>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

// The grid tells apart graphics it was lent (Add with a pointer) from those it made (Create). The
// first may outlive the cell's graphic, the second may not, so this test walks one cell through
// lending and three others through creating.
TEST(ExGridGraphics, AddReplacesWhatTheCellHeldAndOnlyCreatedObjectsAreFreed) {
    TExStringGrid g;
    g.AddComment(1, 1, "note");
    // The bitmap lives on the stack, so a graphic that deleted it on replacement or removal would
    // crash here rather than merely leak.
    plat::TBitmap mine(8, 6);
    g.AddBitmap(1, 1, &mine, true, haLeft, vaTop);
    EXPECT_EQ(g.GetCellType(1, 1), ctBitmap);
    // A cell has one graphic slot, so the bitmap pushes out the note put there before it, and the
    // comment query then answers with an empty string.
    EXPECT_EQ(g.GetComment(1, 1), "");
    EXPECT_EQ(g.GetBitmap(1, 1), &mine);
    EXPECT_TRUE(g.RemoveBitmap(1, 1));
    EXPECT_EQ(g.GetCellType(1, 1), ctEmpty);
    EXPECT_EQ(mine.Width(), 8) << "the caller's bitmap survives the graphic";

    // A created bitmap goes with its graphic (the leak check fails otherwise), whether removed,
    // replaced or left to the grid.
    g.CreateBitmap(2, 1, false, haLeft, vaTop)->SetSize(3, 3);
    EXPECT_TRUE(g.RemoveBitmap(2, 1));
    g.CreateBitmap(2, 2, false, haLeft, vaTop);
    g.AddComment(2, 2, "replaces");
    g.CreateBitmap(2, 3, false, haLeft, vaTop);
    EXPECT_FALSE(g.RemoveBitmap(2, 4)) << "nothing to remove";
    // The removal looks at the kind before it acts: cell (2, 3) holds a bitmap, so asking for a
    // comment's removal returns false and changes nothing.
    EXPECT_FALSE(g.RemoveComment(2, 3)) << "another kind stays";
    EXPECT_TRUE(g.HasBitmap(2, 3));
}

TEST(ExGridGraphics, BalloonsOnTextCellsAndNeverOverOtherGraphics) {
    TExStringGrid g;
    g.AddProgress(1, 1, plat::clBlue, plat::clWhite);
    // The cell already holds a progress bar, so this call has no effect. A balloon that took the
    // slot would silently destroy the bar.
    g.AddBalloon(1, 1, "T", "x", biInfo);
    EXPECT_TRUE(g.HasProgress(1, 1));
    QString title, text;
    int icon = -1;
    EXPECT_FALSE(g.IsBalloon(1, 1, title, text, icon));

    g.SetCells(2, 1, "text");
    g.AddBalloon(2, 1, "Title", "Body", biWarning);
    EXPECT_TRUE(g.HasBalloon(2, 1));
    EXPECT_TRUE(g.IsBalloon(2, 1, title, text, icon));
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(text, "Body");
    EXPECT_EQ(icon, biWarning);
    EXPECT_EQ(g.Cells(2, 1), "text");
    EXPECT_TRUE(g.RemoveBalloon(2, 1));
    // The balloon was the cell's whole graphic, so its removal returns the slot to empty.
    EXPECT_EQ(g.GetCellType(2, 1), ctEmpty);
}

// The range kept is 0 to 360 with both ends allowed. A negative angle gains whole turns until it
// is no longer below 0 (-90 gives 270, -360 gives 0), and one above 360 loses them until it fits
// (450 gives 90, 720 gives 360 and not 0).
TEST(ExGridGraphics, AngleComesIntoOneTurn) {
    struct Case {
        int16_t in;
        int out;
    } cases[] = {{-90, 270}, {720, 360}, {360, 360}, {0, 0}, {-360, 0}, {450, 90}};
    for (const Case& c : cases) {
        TCellGraphic gr;
        gr.SetAngle(c.in);
        EXPECT_EQ(gr.CellType, ctRotated);
        EXPECT_EQ(gr.CellAngle, c.out) << c.in;
    }
    TExStringGrid g;
    // The bitmap graphic is there only so that the next call meets a slot already in use. Turning
    // the cell changes the kind of that graphic, and -45 is read back as 360 - 45 = 315.
    g.AddBitmap(1, 1, nullptr, false, haLeft, vaTop);
    g.SetRotated(1, 1, -45);
    int a = 0;
    EXPECT_TRUE(g.IsRotated(1, 1, a));
    EXPECT_EQ(a, 315);
    g.AddRotated(2, 2, 90, "up");
    EXPECT_EQ(g.Cells(2, 2), "up");
}

// The natural size is 100 x 50 throughout. With the aspect kept, the smaller of the two scales
// wins: a 300 x 60 room gives min(3, 1.2) = 1.2, so 120 x 60. Plain Shrink that does not fit takes
// the whole room, 80 x 200, even though the height of 50 would have fitted.
TEST(ExGridGraphics, PictureSizeByStretchMode) {
    struct Case {
        const char* name;
        TStretchMode mode;
        // The padding is taken once from the width and once from the height, not from every side:
        // 70 - 10 leaves 60, and a 44 x 24 room with padding 4 leaves 40 x 20.
        int padding, cw, rh;
        QPoint expected;
    } cases[] = {
        {"aspect into a square", StretchWithAspectRatio, 0, 60, 60, {60, 30}},
        {"aspect into a flat room", StretchWithAspectRatio, 0, 300, 60, {120, 60}},
        {"aspect with padding", StretchWithAspectRatio, 10, 70, 70, {60, 30}},
        {"shrink that fits", Shrink, 0, 200, 200, {100, 50}},
        {"shrink that does not fit", Shrink, 0, 80, 200, {80, 200}},
        {"shrink with aspect that fits", ShrinkWithAspectRatio, 0, 200, 200, {100, 50}},
        {"shrink with aspect too small", ShrinkWithAspectRatio, 0, 50, 50, {50, 25}},
        {"no stretch", noStretch, 0, 10, 10, {100, 50}},
        {"stretch", Stretch, 4, 44, 24, {40, 20}},
        // 50 x 0.05 = 2.5 rounds to the even 2, not 3.
        {"halves to even", StretchWithAspectRatio, 0, 5, 100, {5, 2}},
    };
    for (const Case& c : cases) {
        TCellGraphic gr;
        // No picture is needed: the size follows from the mode, the padding, the room and the
        // natural size passed in below.
        gr.SetPicture(nullptr, false, c.mode, c.padding, haLeft, vaTop);
        QPoint size(-1, -1);
        gr.GetPictureSize(c.cw, c.rh, QSize(100, 50), size);
        EXPECT_EQ(size, c.expected) << c.name;
    }
    // A graphic that was not set up as a picture leaves the output as it found it, so a caller
    // must give the point a value beforehand. The 7 x 7 start makes any write visible.
    TCellGraphic other;
    QPoint untouched(7, 7);
    other.GetPictureSize(60, 60, QSize(100, 50), untouched);
    EXPECT_EQ(untouched, QPoint(7, 7));
}

// Queries on a cell without the matching graphic answer with a fixed value instead of raising:
// clNone for a colour, -1 for scroll numbers, the default row height for an expand height and 0, 0
// for a marker.
TEST(ExGridGraphics, KindQueriesOnCellsOfAnotherKind) {
    TExStringGrid g;
    g.SetCells(1, 1, "plain");
    EXPECT_EQ(g.GetShapeColor(1, 1), plat::clNone);
    const TScrollProp p = g.GetScrollProp(1, 1);
    EXPECT_EQ(p.PageSize, -1);
    EXPECT_EQ(p.Range, -1);
    EXPECT_EQ(g.GetScrollPosition(1, 1), -1);
    EXPECT_FALSE(g.ToggleExpand(1, 1));
    EXPECT_EQ(g.GetExpandHeight(1, 1, true), g.DefaultRowHeight());
    // Starting at -1 proves that the query writes both outputs even when there is no marker.
    // Callers may rely on the zeros, unlike with a picture size asked of another kind.
    int from = -1, len = -1;
    g.GetMarker(1, 1, from, len);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(len, 0);
    // Reading the kind outside the grid is allowed and gives empty, whereas adding a graphic
    // outside it raises.
    EXPECT_EQ(g.GetCellType(-1, 1), ctEmpty);

    g.AddShape(2, 1, csCircle, plat::clRed, plat::clBlack, haCenter, vaCenter);
    EXPECT_EQ(g.GetShapeColor(2, 1), plat::clRed);
    g.SetShapeColor(2, 1, plat::clGreen);
    EXPECT_EQ(g.GetShapeColor(2, 1), plat::clGreen);

    g.AddScrollBar(3, 1, false);
    EXPECT_EQ(g.GetScrollProp(3, 1).Range, 100);
    // The page size comes first and the range second, replacing the default range of 100 checked
    // just above.
    g.SetScrollProp(3, 1, {20, 300});
    g.SetScrollPosition(3, 1, 40);
    EXPECT_EQ(g.GetScrollProp(3, 1).PageSize, 20);
    EXPECT_EQ(g.GetScrollProp(3, 1).Range, 300);
    EXPECT_EQ(g.GetScrollPosition(3, 1), 40);
}

TEST(ExGridGraphics, MarkersSitOnWhateverGraphicTheCellHas) {
    TExStringGrid g;
    plat::TBitmap bmp(2, 2);
    g.AddBitmap(1, 1, &bmp, false, haLeft, vaTop);
    // The marker is written into the graphic already in the slot, so the bitmap stays, and
    // removing the marker later resets only its two numbers.
    g.AddMarker(1, 1, 3, 4);
    int from = 0, len = 0;
    g.GetMarker(1, 1, from, len);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(len, 4);
    g.RemoveMarker(1, 1);
    EXPECT_EQ(g.GetBitmap(1, 1), &bmp);
    g.GetMarker(1, 1, from, len);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(len, 0);

    // An empty cell has no graphic to carry the marker, so one of kind ctEmpty is made for it. The
    // kind query therefore can't show that a marker is there; only the graphic pointer can.
    // Removing the marker drops this carrier too, or the cell would keep a useless graphic.
    g.AddMarker(2, 1, 1, 2);
    EXPECT_EQ(g.GetCellType(2, 1), ctEmpty);
    EXPECT_NE(g.GetCellGraphic(2, 1), nullptr);
    g.RemoveMarker(2, 1);
    EXPECT_EQ(g.GetCellGraphic(2, 1), nullptr);
}

TEST(ExGridGraphics, ExpandKeepsBothHeights) {
    TExStringGrid g;
    // The row height has to be set before the expand is added: AddExpand is given only the
    // expanded height of 90, and the collapsed height of 30 comes from the row.
    g.SetRowHeights(2, 30);
    g.AddExpand(1, 2, 90);
    EXPECT_FALSE(g.GetExpandState(1, 2));
    // The result is the state after the toggle, true for expanded. A cell without an expand also
    // gives false, so false alone does not prove that something was collapsed.
    EXPECT_TRUE(g.ToggleExpand(1, 2));
    EXPECT_TRUE(g.GetExpandState(1, 2));
    EXPECT_EQ(g.GetExpandHeight(1, 2, true), 90);
    EXPECT_EQ(g.GetExpandHeight(1, 2, false), 30);
    EXPECT_FALSE(g.ToggleExpand(1, 2));
}

// On screen each option takes at least 16 pixels, so three options at a text height of 13 need 3 x
// 16 = 48. The print measurement uses the bare text height, 3 x 13 = 39.
TEST(ExGridGraphics, VerticalRadioGroupNeedsSixteenPixelRowsOnScreenOnly) {
    TExStringGrid g;
    // A canvas font whose "gh" is 13 pixels high.
    int h = 0;
    // The pixel height of a text depends on the fonts installed, so the size is searched for
    // instead of assumed. It must come out below 16, otherwise the screen and print results would
    // be equal and the test would show nothing.
    for (int px = 8; px <= 24 && h != 13; ++px) {
        g.Canvas().Font().SetHeight(-px);
        h = g.Canvas().TextHeight("gh");
    }
    ASSERT_EQ(h, 13);
    TCellGraphic* radio = g.CreateCellGraphic(1, 1);
    radio->CellType = ctRadio;
    // The list is handed to the graphic, and the test does not delete it.
    radio->CellStrings = new QStringList{"one", "two", "three"};
    QPoint layout, print;
    g.CalcCellGraphicRect(1, 1, layout, 0);
    g.CalcCellGraphicRectEx(1, 1, print, 1.0, 100, 100);
    EXPECT_EQ(layout.y(), 48);
    EXPECT_EQ(print.y(), 39);
    // The width is that of the widest option, here "three", plus 12 pixels beside it.
    EXPECT_EQ(layout.x(), 12 + g.Canvas().TextWidth("three"));
}

// The layout size is the room kept free of text, not the size of the bitmap. A 20 x 10 bitmap
// before the text takes 20 from the width and nothing from the height; under the text it takes 10
// from the height only; laid over the text it takes nothing.
TEST(ExGridGraphics, BitmapRoomBesideOrAboveTheText) {
    struct Case {
        const char* name;
        const char* text;
        TCellHAlign hal;
        TCellVAlign val;
        QPoint layout;
    } cases[] = {
        {"no text: all of it", "", haLeft, vaTop, {20, 10}},
        {"over the text: none", "t", haLeft, vaTop, {0, 0}},
        {"before the text: its width", "t", haBeforeText, vaTop, {20, 0}},
        {"under the text: its height", "t", haLeft, vaUnderText, {0, 10}},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        plat::TBitmap bmp(20, 10);
        g.SetCells(1, 1, c.text);
        g.AddBitmap(1, 1, &bmp, false, c.hal, c.val);
        EXPECT_EQ(g.GetCellGraphicSize(1, 1), c.layout) << c.name;
        QPoint print;
        g.CalcCellGraphicRectEx(1, 1, print, 1.0, 100, 100);
        EXPECT_EQ(print, QPoint(20, 10)) << "printing always reserves the whole bitmap: " << c.name;
    }
    TExStringGrid g;
    g.AddRating(1, 1, 5, plat::clYellow, plat::clGray);
    EXPECT_EQ(g.GetCellGraphicSize(1, 1), QPoint(90, 16)) << "ratings keep their width under haFull";
    g.SetCells(2, 1, "");
    g.AddButton(2, 1, 40, 18, "", haLeft, vaTop);
    EXPECT_EQ(g.GetCellGraphicSize(2, 1), QPoint(40, 18));
    g.SetCells(3, 1, "text");
    // A centred button shares its place with the text, so no room is kept for it, while the button
    // in the cell with empty text above reserves its full 40 x 18.
    g.AddButton(3, 1, 40, 18, "Go", haCenter, vaTop);
    EXPECT_EQ(g.GetCellGraphicSize(3, 1), QPoint(0, 0));
}

TEST(ExGridGraphics, CreatedObjectsOfEveryKindGoWithTheirGraphic) {
    // Under the leak check each of these would leak if the graphic did not free what it made.
    TExStringGrid g;
    g.CreatePicture(1, 1, false, Stretch, 0, haLeft, vaTop);
    EXPECT_NE(g.GetPicture(1, 1), nullptr);
    g.CreateFilePicture(1, 2, false, Stretch, 0, haLeft, vaTop);
    EXPECT_NE(g.GetFilePicture(1, 2), nullptr);
    g.CreateIcon(1, 3, haLeft, vaTop);
    g.CreateBitButton(1, 4, 20, 20, "b", haLeft, vaTop);
    EXPECT_TRUE(g.HasButton(1, 4));
    // A bitmap button counts as a button both for HasButton and for this removal, which also has
    // to free the bitmap made with it.
    g.RemoveAllButtons();
    EXPECT_FALSE(g.HasButton(1, 4));
    g.AddComment(2, 1, "a");
    g.AddComment(3, 3, "b");
    g.RemoveAllComments();
    EXPECT_EQ(g.GetComment(3, 3), "");

    THTMLPicture mine;
    g.AddPicture(2, 2, &mine, false, Stretch, 0, haLeft, vaTop);
    EXPECT_TRUE(g.RemovePicture(2, 2));
    EXPECT_TRUE(mine.Empty()) << "the caller's picture is still there to ask";
}

TEST(ExGridGraphics, ImageKindsNeedTheGridImages) {
    TExStringGrid g;
    // Without an image list the call is ignored and the cell stays empty; the same call works once
    // the list is set below.
    g.AddImageIdx(1, 1, 3, haLeft, vaTop);
    EXPECT_EQ(g.GetCellType(1, 1), ctEmpty);
    plat::TImageList images;
    g.SetGridImages(&images);
    // The index isn't checked against the list, which holds no images here, yet 3 is stored and
    // read back.
    g.AddImageIdx(1, 1, 3, haLeft, vaTop);
    int idx = -1;
    EXPECT_TRUE(g.GetImageIdx(1, 1, idx));
    EXPECT_EQ(idx, 3);
    EXPECT_EQ(g.GetCellImageKey(1, 1), 3);
    // A data image keeps its index in the cell's text, so adding it overwrites the text with "4"
    // and removing it clears the text as well.
    g.AddDataImage(2, 1, 4, haLeft, vaTop);
    EXPECT_EQ(g.Cells(2, 1), "4");
    EXPECT_TRUE(g.RemoveDataImage(2, 1));
    EXPECT_EQ(g.Cells(2, 1), "");
    g.AddMultiImage(3, 1, 0, haLeft, vaTop);
    ASSERT_NE(g.GetCellImages(3, 1), nullptr);
    // The list starts empty, so the 0 passed to AddMultiImage is not an entry of it, and the count
    // after this Add is 1.
    g.GetCellImages(3, 1)->Add(2);
    EXPECT_EQ(g.GetCellImages(3, 1)->Count(), 1);
}

TEST(ExGridGraphics, RowCheckBoxesAreSharedAndNeverFreedByCellOperations) {
    TExStringGrid g;
    g.SetRowCount(5);
    g.MouseActions().SetHotmailRowSelect(true);
    g.MouseActions().SetDisjunctRowSelect(true);
    EXPECT_EQ(g.GetCellType(0, 2), ctRowCheckBox);
    EXPECT_EQ(g.GetCellType(1, 2), ctEmpty);
    TCellGraphic* box = g.GetCellGraphic(0, 2);
    ASSERT_NE(box, nullptr);
    // Rows 2 and 3 get the same object, so its CellBoolean can speak for only one row at a time.
    // Ask for the graphic again before reading it, as the check after the row selection does, and
    // don't keep the pointer as the state of a row.
    EXPECT_EQ(g.GetCellGraphic(0, 3), box) << "one shared graphic";
    EXPECT_FALSE(box->CellBoolean);
    g.SetRowSelect(2, true);
    EXPECT_TRUE(g.GetCellGraphic(0, 2)->CellBoolean);
    // The header's box has a third state between none and all, carried in CellAngle: with one row
    // of the grid selected it is 1 while CellBoolean stays false.
    TCellGraphic* header = g.GetCellGraphic(0, 0);
    EXPECT_EQ(header->CellAngle, 1) << "some rows selected";
    EXPECT_FALSE(header->CellBoolean);
    // The call reports success although the shared box remains. Freeing it here would leave the
    // other rows with a dangling pointer.
    EXPECT_TRUE(g.RemoveCellGraphic(0, 2));
    EXPECT_EQ(g.GetCellType(0, 2), ctRowCheckBox) << "the shared box stays (ASan: not freed)";
}

TEST(ExGridGraphics, ButtonAndExpandRectanglesWhereTheyWerePainted) {
    TExStringGrid g;
    // The grid needs a size large enough to show cell (2, 1), because the expected rectangles are
    // counted from its visible rectangle.
    g.resize(400, 250);
    const plat::TRect cell = g.CellRect(2, 1);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(g.CellButtonRect(2, 1), plat::TRect{}) << "no graphic";
    g.AddButton(2, 1, 30, 16, "Go", haLeft, vaTop);
    // CellValue packs the painted offset, x in the low 16 bits and y above them. The 30 x 16
    // button then spans 3 to 33 across and 2 to 18 down from the cell's corner.
    g.GetCellGraphic(2, 1)->CellValue = 3 + 65536 * 2;  // painted 3 right, 2 down
    EXPECT_EQ(g.CellButtonRect(2, 1), plat::Rect(cell.Left + 3, cell.Top + 2, cell.Left + 33, cell.Top + 18));
    // With full alignment in both directions the 30 x 16 size no longer counts, and the button's
    // rectangle is the cell itself.
    g.AddButton(2, 1, 30, 16, "Go", haFull, vaFull);
    EXPECT_EQ(g.CellButtonRect(2, 1), cell);
    EXPECT_EQ(g.ExpandButtonRect(2, 1), plat::TRect{});
    g.AddExpand(2, 1, 60);
    // The expand box is 11 pixels square, set 2 pixels in from the cell's top right corner: 13 - 2
    // = 11 both ways.
    EXPECT_EQ(g.ExpandButtonRect(2, 1), plat::Rect(cell.Right - 13, cell.Top + 2, cell.Right - 2, cell.Top + 13));
}

TEST(ExGridGraphics, AddingOutsideTheGridRaisesAndLeaksNothing) {
    TExStringGrid g;
    bool raised = false;
    try {
        // The row lies past the end, so the add has to raise; a graphic already made for the cell
        // must be freed on the way out, which the leak check watches.
        g.AddComment(1, g.RowCount() + 5, "x");
    } catch (const std::exception&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
}

TEST(ExGridGraphics, NumbersAtTheIntegerLimitsPaintAndSize) {
    // A rating's scale, a styled bar's limits and a radio group's choice may be any numbers a grid
    // file held: the stars that fit the cell are painted, no option is chosen, the bar's range is
    // counted wide, and sizing the column to them stays within a column's width.
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 300, 200);
    g->SetColCount(4);
    g->SetRowCount(4);
    g->AddRating(1, 1, INT_MAX, plat::clRed, plat::clGray);
    g->AddRating(2, 1, INT_MIN, plat::clRed, plat::clGray);
    g->SetCells(1, 2, "5");
    // The distance between these limits is 4294967295, which a 32-bit int can't hold. The next bar
    // has the limits reversed, so its range is negative as well as too wide.
    g->AddExProgress(1, 2, INT_MIN, INT_MAX);
    g->AddExProgress(2, 2, INT_MAX, INT_MIN);
    g->SetCells(2, 2, "-2147483648");
    g->AddRadio(3, 1, 0, INT_MAX, {"a", "b"});
    g->AddRadio(3, 2, 1, INT_MAX, {"a", "b"});
    form.show();
    // Qt does not paint a widget that isn't visible, so without this wait the repaint below could
    // pass without running the painters.
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    g->viewport()->repaint();
    g->AutoSizeColumns(false, 0);
    for (int c = 0; c < g->ColCount(); ++c) {
        EXPECT_GE(g->ColWidths(c), 0) << c;
        EXPECT_LE(g->ColWidths(c), 32767) << c;
    }
    // The second repaint runs the painters again at the column widths the sizing has just set.
    g->viewport()->repaint();
}

TEST(ExGridGraphics, ATurnedCellsAngleFromAGridFileTurnsWithinOneCircle) {
    // A grid file may hold any number as a turned cell's angle: read, it comes into one circle as
    // the setter brings it, an angle inside one kept as written; the painter turns any number.
    struct Case {
        int32_t stored;
        int read;
    } cases[] = {{INT_MAX, 127}, {INT_MIN, 232}, {725, 5}, {-90, 270}, {360, 360}, {45, 45}};
    // The stored angle is reduced by whole turns: 2147483647 leaves 127, and -2147483648 leaves
    // -128, which one more turn brings to 232. The angle 360 is kept and not turned into 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TExStringGrid src;
        src.SetColCount(3);
        src.SetRowCount(3);
        src.AddRotated(1, 1, 0, "turned");
        // The field is written directly because the setter would bring the angle into one turn
        // first, and the stream would then hold no extreme number.
        src.GetCellGraphic(1, 1)->CellAngle = c.stored;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        ASSERT_TRUE(src.SaveToBinStream(&buffer));
        // Saving leaves the buffer's position at its end, so it must be rewound or the load would
        // find nothing to read.
        buffer.seek(0);
        QWidget form;
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 200);
        ASSERT_TRUE(g->LoadFromBinStream(&buffer));
        int angle = -1;
        ASSERT_TRUE(g->IsRotated(1, 1, angle));
        EXPECT_EQ(angle, c.read);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->viewport()->repaint();

        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        plat::TCanvas cv(&img);
        // The raw number goes straight to the painter here, without the correction made on
        // loading, so the painter has to cope with it on its own.
        DrawRotatedText(cv, QStringLiteral("turned"), {0, 0, 100, 100}, c.stored, taLeftJustify, vtaTop);
        EXPECT_EQ(cv.Font().Orientation(), 0) << "the font comes back level";
    }
}

TEST(ExGridGraphics, GraphicsReadingANumberPaintAnyCellText) {
    // The text under a bar, a rating, a balance bar or a data image is whatever the user typed or a
    // grid file held: a word or a number beyond any range paints like an empty value instead of
    // raising out of the paint, which put up an error box at every repaint.
    testing_support::RecordingDialogs dialogs;
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 300);
    g->SetColCount(6);
    g->SetRowCount(5);
    // These cover a word, the spellings that number parsers may accept as not-a-number or
    // infinity, and 1e400, which is beyond the largest double of about 1.8e308.
    const char* texts[] = {"abc", "nan", "inf", "-inf", "1e400"};
    for (int r = 0; r < 5; ++r) {
        g->AddProgress(0, r, plat::clBlue, plat::clWhite);
        g->AddRating(1, r, 5, plat::clRed, plat::clGray);
        g->AddRangeIndicator(2, r, 10, plat::clRed, plat::clGreen, true);
        g->AddExProgress(3, r, 0, 100);
        g->AddDataImage(4, r, 0, haLeft, vaTop);
        g->AddProgressPie(5, r, plat::clBlue, 0);
        // The texts go in after the graphics, because adding a data image writes its own index
        // into the cell's text and would overwrite the one under test.
        for (int c = 0; c < 6; ++c) g->SetCells(c, r, texts[r]);
    }
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Each of the three styles is painted with the themed progress switched off and on, six
    // repaints in all, since the drawing path may depend on either setting.
    for (TControlStyle style : {csClassic, csWinXP, csTheme}) {
        for (bool themed : {false, true}) {
            g->ControlLook().SetControlStyle(style);
            g->ControlLook().SetProgressXP(themed);
            g->viewport()->repaint();
        }
    }
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
    // Comparisons with NaN are false, so a clamp made of plain range checks would let it through;
    // it has to be turned into 0 explicitly.
    EXPECT_EQ(ClampPercent(std::nan("")), 0.0);
}

namespace {
// One solid colour means that the stretched picture shows red wherever a test samples it, whatever
// the scaling does.
QByteArray redPng() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

TEST(ExGridGraphics, AFilePictureWhoseFileIsGonePaintsNothingAndTheRestPaints) {
    // A grid file names a picture file that another machine lacks, or the file goes away while the
    // grid shows it: no error box at every paint, and the cells after it are still painted.
    testing_support::RecordingDialogs dialogs;
    testing_support::TempAppDir dir;
    const QString path = dir.file("cell.png");
    testing_support::writeAll(path, redPng());
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 300, 200);
    g->SetColCount(4);
    g->SetRowCount(4);
    // Stretch without padding fills the cell, so the pixel at its centre belongs to the picture.
    g->CreateFilePicture(1, 1, false, Stretch, 0, haLeft, vaTop)->SetFilename(path);
    g->SetColors(3, 3, plat::clBlue);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Each call paints anew before it samples the centre of the cell, so it sees the state of the
    // file at that moment and not an earlier painting.
    const auto colourAt = [&](int c, int r) {
        g->viewport()->repaint();
        const QImage shot = g->viewport()->grab().toImage();
        const plat::TRect cell = g->CellRect(c, r);
        return plat::FromQRgb(shot.pixel((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    };
    EXPECT_EQ(colourAt(1, 1), plat::clRed);
    ASSERT_TRUE(QFile::remove(path));
    // The blue cell lies after the picture cell in row and column order, so it would stay
    // unpainted if the missing file ended the paint early.
    EXPECT_EQ(colourAt(3, 3), plat::clBlue);
    EXPECT_NE(colourAt(1, 1), plat::clRed);
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    // The failed load must not clear the name: it is what lets the picture come back when the file
    // does.
    EXPECT_EQ(g->GetFilePicture(1, 1)->Filename(), path);
    testing_support::writeAll(path, redPng());
    EXPECT_EQ(colourAt(1, 1), plat::clRed) << "the picture shows again once its file is back";
}

// The whole-grid removals reach every cell: the real columns past the display count while columns
// are hidden, and the rows waiting hidden, which would bring their graphics back when shown.
TEST(ExGridGraphics, RemoveAllReachesHiddenColumnsAndRows) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, int, int)> add;
        std::function<void(TExStringGrid&)> removeAll;
        // Markers are looked for by the graphic pointer, since a marker on an empty cell has the
        // kind ctEmpty and a check of the kind would miss one left behind.
        std::function<bool(TExStringGrid&, int, int)> has;
    } cases[] = {
        {"comments", [](TExStringGrid& g, int c, int r) { g.AddComment(c, r, "note"); },
         [](TExStringGrid& g) { g.RemoveAllComments(); },
         [](TExStringGrid& g, int c, int r) { return g.GetCellType(c, r) == ctComment; }},
        {"markers", [](TExStringGrid& g, int c, int r) { g.AddMarker(c, r, 1, 2); },
         [](TExStringGrid& g) { g.RemoveAllMarkers(); },
         [](TExStringGrid& g, int c, int r) { return g.GetCellGraphic(c, r) != nullptr; }},
        {"buttons", [](TExStringGrid& g, int c, int r) { g.AddButton(c, r, 20, 16, "B", haLeft, vaTop); },
         [](TExStringGrid& g) { g.RemoveAllButtons(); },
         [](TExStringGrid& g, int c, int r) { return g.GetCellType(c, r) == ctButton; }},
    };
    // Each cell tests a different reach: (1, 1) and (2, 2) lie in the hidden columns, (3, 4) and
    // (5, 4) in the hidden row, and (5, 2) in a visible column whose real number, 5, is past the
    // four columns still displayed.
    const std::pair<int, int> cells[] = {{1, 1}, {2, 2}, {5, 2}, {3, 4}, {5, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(6);
        for (auto [c, r] : cells) k.add(g, c, r);
        g.HideColumns(1, 2);
        g.HideRow(4);
        k.removeAll(g);
        // Everything is shown again before the checks, so that the numbers in the list mean the
        // same cells as when the graphics were added.
        g.UnHideColumnsAll();
        g.UnHideRowsAll();
        for (auto [c, r] : cells) EXPECT_FALSE(k.has(g, c, r)) << c << "," << r;
    }
}

// A Create operation on a cell outside the grid raises, and the object it made for the cell goes
// with the refusal instead of staying unowned.
TEST(ExGridGraphics, CreatingOutsideTheGridLeaksNoObject) {
    const std::function<void(TExStringGrid&, int, int)> creates[] = {
        [](TExStringGrid& g, int c, int r) { g.CreatePicture(c, r, false, noStretch, 0, haLeft, vaTop); },
        [](TExStringGrid& g, int c, int r) { g.CreateFilePicture(c, r, false, noStretch, 0, haLeft, vaTop); },
        [](TExStringGrid& g, int c, int r) { g.CreateBitButton(c, r, 20, 16, "B", haLeft, vaTop); },
        [](TExStringGrid& g, int c, int r) { g.CreateBitmap(c, r, false, haLeft, vaTop); },
        [](TExStringGrid& g, int c, int r) { g.CreateIcon(c, r, haLeft, vaTop); },
    };
    // Each creator gets a fresh grid and is refused once for its row and once for its column, so a
    // leak on either path shows up.
    for (const auto& create : creates) {
        TExStringGrid g;
        EXPECT_ANY_THROW(create(g, 1, g.RowCount() + 5));
        EXPECT_ANY_THROW(create(g, g.ColCount() + 5, 1));
        // Column 0 under row check boxes answers with the shared box: the object made still
        // belongs to the cell's own graphic, and goes with it.
        g.MouseActions().SetHotmailRowSelect(true);
        // CreatedObject ownership must be recorded on the cell's own graphic. If it were marked on
        // the shared box, which the lookup returns here, the box would claim an object that
        // belongs to a single cell.
        create(g, 0, 1);
        EXPECT_FALSE(g.GetCellGraphic(0, 1)->CellCreated) << "the shared box owns nothing";
    }
}

// Progress bars keep their limits, scroll bars their range and nodes their sub-node count in the
// fields a marker uses: removing markers leaves those numbers alone.
TEST(ExGridGraphics, RemovingMarkersKeepsTheNumbersOfOtherKinds) {
    // Both ways of removing are tried on the same grid contents, because each has to tell by the
    // graphic's kind whether the two fields hold a marker.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "every marker" : "one cell at a time");
        TExStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(6);
        g.AddProgressFormatted(1, 1, plat::clRed, plat::clBlack, plat::clWhite, plat::clBlack, "%d", 10, 90);
        g.AddExProgress(2, 1, 5, 50);
        g.AddScrollBar(3, 1, false);
        g.AddNode(2, 3);
        // The node sits in column 0 of row 2, and its count of 2 is what remove(0, 2) must leave
        // alone.
        g.UpdateSubNodeCount(2, 2);
        const auto remove = [&](int c, int r) { all ? g.RemoveAllMarkers() : g.RemoveMarker(c, r); };
        remove(1, 1);
        remove(2, 1);
        remove(3, 1);
        remove(0, 2);
        // The limits 10 and 90 given to the bar are held in CellErrFrom and CellErrLen, so a
        // removal that reset these fields blindly would leave the bar without a range.
        EXPECT_EQ(g.GetCellGraphic(1, 1)->CellErrFrom, 10);
        EXPECT_EQ(g.GetCellGraphic(1, 1)->CellErrLen, 90);
        EXPECT_EQ(g.GetCellGraphic(2, 1)->CellErrFrom, 5);
        EXPECT_EQ(g.GetCellGraphic(2, 1)->CellErrLen, 50);
        EXPECT_EQ(g.GetScrollProp(3, 1).Range, 100);
        EXPECT_EQ(g.GetSubNodeCount(2), 2);
    }
}
