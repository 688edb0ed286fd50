// Painting, probed on rendered pictures with the fixed test font: the dialog grids' road (fixed
// cells, selection, check boxes, focus rectangle), the text and graphic layers, the size lines, the
// frame border, the background outside the cells, balloon texts and the focus window.
#include "controls/ExGridPopups.h"
#include "controls/ExUtil.h"
#include "controls/ExUtilDraw.h"
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "grid/ExGridPaint.h"
#include "grid/GridLoadLimits.h"
#include "platform/ImageList.h"
#include "platform/PopupMenu.h"
#include "platform/Themes.h"
#include "tests/support/FreeAtEveryCall.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWheelEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPicture>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <random>

namespace {

using plat::TColor;

// A dialog grid as the configuration windows set it up: 4 columns of 80, rows of 24, one fixed row
// and column, shown in a dialog so that focus and frames are real.
struct DialogGrid {
    QDialog dialog;
    QLineEdit* other;  // takes the focus away from the grid
    TExStringGrid* g;
    explicit DialogGrid(int rows = 6, int cols = 4) {
        other = new QLineEdit(&dialog);
        other->setGeometry(0, 210, 100, 20);
        g = new TExStringGrid(&dialog);
        SetConfiguratorFormValues(*g);
        g->Loaded();
        g->SetColCount(cols);
        g->SetRowCount(rows);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(80);
        g->SetDefaultRowHeight(24);
        g->SetBounds(0, 0, 360, 200);
        dialog.resize(360, 240);
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
        unfocus();
    }
    void focus() {
        g->setFocus();
        QApplication::processEvents();
    }
    void unfocus() {
        other->setFocus();
        QApplication::processEvents();
    }
    QImage shot() {
        g->viewport()->repaint();
        return g->viewport()->grab().toImage();
    }
    plat::TRect cell(int c, int r) const { return g->CellRect(c, r); }
};

TColor px(const QImage& img, int x, int y) { return plat::FromQRgb(img.pixel(x, y)); }
int lum(TColor c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); }

// Whether any pixel of the rectangle differs from the colour.
bool anyOther(const QImage& img, const plat::TRect& r, TColor color) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (px(img, x, y) != color) return true;
    return false;
}


// The first and last columns holding a pixel other than the background within the rows, -1 when none.
std::pair<int, int> inkColumns(const QImage& img, int x0, int x1, int y0, int y1, TColor background) {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (px(img, x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The cell's data check box, as the check-box cells carry it.
void dataCheckBox(TExStringGrid& g, int c, int r, TCellType kind = ctDataCheckBox) {
    TCellGraphic* cg = g.CreateCellGraphic(c, r);
    cg->CellType = kind;
    cg->CellHAlign = haBeforeText;
    cg->CellVAlign = vaTop;
}

QImage resourceGlyph(const char* name) {
    plat::TBitmap b;
    EXPECT_TRUE(b.LoadFromResourceName(QLatin1String(name))) << name;
    return b.Image();
}

// Whether the picture shows the glyph's opaque pixels at (x, y); its corner colour is see-through.
bool showsGlyph(const QImage& img, const QImage& glyph, int x, int y) {
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    for (int gy = 0; gy < glyph.height(); ++gy)
        for (int gx = 0; gx < glyph.width(); ++gx)
            if (glyph.pixel(gx, gy) != key && (img.pixel(x + gx, y + gy) & 0xFFFFFF) != (glyph.pixel(gx, gy) & 0xFFFFFF))
                return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the dialog grids' road

TEST(ExGridPaintRoad, HeaderCellsRunFromWhiteToTheButtonFaceWithXPEdgesOnlyWithFixedHorizontalLines) {
    DialogGrid d;
    const plat::TRect r = d.cell(1, 0);
    const int x = r.Left + 40, mid = r.Top + r.Height() / 2;
    const TColor face = plat::ColorToRGB(plat::clBtnFace), darker = DarkerColor(d.g->FixedColor());
    QImage img = d.shot();
    const TColor top = px(img, x, r.Top + 2), bottom = px(img, x, r.Bottom - 3);
    EXPECT_GE(lum(top), 760);
    EXPECT_NE(bottom, top);  // a flat fill fails here
    EXPECT_LE(std::abs(lum(bottom) - lum(face)), 12);
    EXPECT_EQ(px(img, x, r.Bottom - 1), darker);
    EXPECT_EQ(px(img, r.Left, mid), plat::clWhite);
    EXPECT_EQ(px(img, r.Left + 3, r.Top), plat::clWhite);

    plat::TGridOptions o = d.g->Options();
    o.exclude(plat::goFixedHorzLine);
    d.g->SetOptions(o);
    img = d.shot();
    EXPECT_NE(px(img, x, r.Bottom - 1), darker);
    EXPECT_NE(px(img, r.Left, mid), plat::clWhite);
    // Without the top line the content's first row shows the gradient's start.
    EXPECT_EQ(px(img, x, r.Top), plat::clWhite);
    EXPECT_NE(px(img, x, r.Bottom - 3), px(img, x, r.Top + 2));

    o.include(plat::goFixedHorzLine);
    d.g->SetOptions(o);
    d.g->SetFlat(true);
    img = d.shot();
    EXPECT_NE(px(img, x, r.Bottom - 1), darker);
    EXPECT_NE(px(img, r.Left, mid), plat::clWhite);
}

TEST(ExGridPaintRoad, SelectedCellsOfAnUnfocusedGridShowTheSelectionColourOrTheHighlight) {
    DialogGrid d;
    d.g->SetSelection({1, 1, 2, 2});
    const plat::TRect r = d.cell(2, 2);
    EXPECT_EQ(px(d.shot(), r.Left + 5, r.Bottom - 4), TColor(0xEACAB6));
    d.g->SetSelectionColor(plat::clNone);
    EXPECT_EQ(px(d.shot(), r.Left + 5, r.Bottom - 4), plat::ColorToRGB(plat::clHighlight));
    // A cell outside the selection keeps the grid's colour.
    const plat::TRect out = d.cell(3, 3);
    EXPECT_EQ(px(d.shot(), out.Left + 5, out.Bottom - 4), plat::ColorToRGB(d.g->Color()));
}

// An editable cell's box; one the grid may not edit takes the disabled glyph.
void allowEditing(TExStringGrid& g) {
    plat::TGridOptions o = g.Options();
    o.include(plat::goEditing);
    g.SetOptions(o);
}

TEST(ExGridPaintRoad, DataCheckBoxShowsItsGlyphAtTheContentCornerAndNoText) {
    DialogGrid d;
    d.g->ControlLook().SetControlStyle(csWinXP);
    allowEditing(*d.g);
    const plat::TRect r = d.cell(2, 2), content{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    const TColor white = plat::clWhite;
    struct Case {
        const char* name;
        const char* text;
        const char* glyph;
    } cases[] = {{"checked", "Y", "SGCHK05"}, {"unchecked", "N", "SGCHK06"}, {"anything else", "yes", "SGCHK06"},
                 {"read-only", "Y", "SGCHK07"}};
    for (const Case& c : cases) {
        if (std::string(c.name) == "read-only") d.g->SetReadOnly(2, 2, true);
        dataCheckBox(*d.g, 2, 2);
        d.g->SetCells(2, 2, c.text);
        const QImage img = d.shot();
        const QImage glyph = resourceGlyph(c.glyph);
        EXPECT_EQ(glyph.size(), QSize(15, 15));
        EXPECT_TRUE(showsGlyph(img, glyph, content.Left + 1, content.Top + 1)) << c.name;
        // Nothing beside the box: the stored value is no text to show.
        EXPECT_FALSE(anyOther(img, {content.Left + 17, content.Top, content.Right, content.Bottom}, white)) << c.name;
    }
}

TEST(ExGridPaintRoad, PlainCheckBoxTextStartsSeventeenPixelsRightOfTheContentEdge) {
    DialogGrid d;
    d.g->ControlLook().SetControlStyle(csWinXP);
    allowEditing(*d.g);
    const plat::TRect r = d.cell(2, 2);
    d.g->SetCells(2, 2, "Mm");
    d.g->SetCells(2, 3, "Mm");
    dataCheckBox(*d.g, 2, 2, ctCheckBox);
    const QImage img = d.shot();
    const plat::TRect plain = d.cell(2, 3);
    const auto withBox = inkColumns(img, r.Left + 18, r.Right - 1, r.Top + 1, r.Bottom - 1, plat::clWhite);
    const auto without = inkColumns(img, plain.Left + 1, plain.Right - 1, plain.Top + 1, plain.Bottom - 1, plat::clWhite);
    ASSERT_GE(without.first, 0);
    // The plain cell's text starts at content + 2; beside the box 15 pixels further.
    EXPECT_EQ(withBox.first - r.Left, without.first - plain.Left + 15);
    EXPECT_TRUE(showsGlyph(img, resourceGlyph("SGCHK06"), r.Left + 2, r.Top + 2));
}

TEST(ExGridPaintRoad, FocusRectangleOnlyOnTheCurrentCellOfAFocusedGrid) {
    DialogGrid d;
    d.g->FocusCell(2, 2);
    const QImage unfocused = d.shot();
    d.focus();
    ASSERT_TRUE(d.g->Focused());
    const QImage focused = d.shot();
    // The ring: the cell less one pixel at the right and bottom.
    auto ringDiffers = [&](const QImage& a, const QImage& b, const plat::TRect& c) {
        int n = 0;
        for (int x = c.Left; x < c.Right - 1; ++x) n += a.pixel(x, c.Top) != b.pixel(x, c.Top);
        for (int y = c.Top; y < c.Bottom - 1; ++y) n += a.pixel(c.Left, y) != b.pixel(c.Left, y);
        return n;
    };
    EXPECT_GT(ringDiffers(unfocused, focused, d.cell(2, 2)), 20);
    EXPECT_EQ(ringDiffers(unfocused, focused, d.cell(3, 3)), 0);
    EXPECT_EQ(ringDiffers(unfocused, focused, d.cell(1, 1)), 0);

    d.g->SetHideFocusRect(true);
    EXPECT_EQ(ringDiffers(unfocused, d.shot(), d.cell(2, 2)), 0);
    d.g->SetHideFocusRect(false);

    plat::TGridOptions o = d.g->Options();
    o.include(plat::goRowSelect);
    d.g->SetOptions(o);
    const QImage rowFocused = d.shot();
    d.unfocus();
    const QImage rowUnfocused = d.shot();
    EXPECT_EQ(ringDiffers(rowUnfocused, rowFocused, d.cell(2, 2)), 0);
}

TEST(ExGridPaintRoad, FocusRectangleOfAMergedBlockRunsRoundTheWholeBlock) {
    DialogGrid d;
    d.g->MergeCells(1, 1, 2, 2);
    d.g->FocusCell(2, 2);
    const QImage unfocused = d.shot();
    d.focus();
    const QImage focused = d.shot();
    const plat::TRect block = d.cell(1, 1);
    ASSERT_EQ(block.Right, d.cell(3, 1).Left);
    int top = 0, inner = 0;
    for (int x = block.Left; x < block.Right - 1; ++x) top += unfocused.pixel(x, block.Top) != focused.pixel(x, block.Top);
    // Nothing along the line between the merged cells' former rows.
    const int midY = d.cell(1, 2).Top - 1;
    for (int x = block.Left + 2; x < block.Right - 2; ++x) inner += unfocused.pixel(x, midY) != focused.pixel(x, midY);
    EXPECT_GT(top, 40);
    EXPECT_EQ(inner, 0);
}

// ---------------------------------------------------------------- the text layer

TEST(ExGridPaintText, LinesAfterTheFirstShowOnlyWithWordWrapOrMultiLineCells) {
    DialogGrid d;
    d.g->SetRowHeights(2, 48);
    d.g->SetCells(2, 2, "a\rb");
    const plat::TRect r = d.cell(2, 2);
    const int lineH = QFontMetrics(d.g->Font().ToQFont()).height();
    auto ink = [&](int y0, int y1) {
        return inkColumns(d.shot(), r.Left + 1, r.Right - 1, y0, y1, plat::clWhite).first >= 0;
    };
    const int first0 = r.Top + 3, first1 = r.Top + 3 + lineH, second1 = r.Top + 3 + 2 * lineH;
    struct Case {
        const char* name;
        bool wordWrap, multiLine, secondLine;
    } cases[] = {{"plain", false, false, false}, {"word wrap", true, false, true}, {"multi-line", false, true, true}};
    for (const Case& c : cases) {
        d.g->SetWordWrap(c.wordWrap);
        d.g->SetMultilinecells(c.multiLine);
        EXPECT_TRUE(ink(first0, first1)) << c.name;  // the first line from the top
        EXPECT_EQ(ink(first1, second1), c.secondLine) << c.name;
    }
}

TEST(ExGridPaintText, PasswordCellShowsThePasswordCharacterPerCharacter) {
    DialogGrid d;
    d.g->SetCells(2, 2, "secret");
    d.g->SetCells(2, 3, "******");
    d.g->SetCells(2, 4, "secret");
    d.g->OnIsPasswordCell = [](QObject*, int ARow, int, bool& Value) { Value = ARow == 2; };
    const QImage img = d.shot();
    const plat::TRect a = d.cell(2, 2), b = d.cell(2, 3), c = d.cell(2, 4);
    const QImage hidden = img.copy(a.toQRect()), stars = img.copy(b.toQRect()), shown = img.copy(c.toQRect());
    EXPECT_EQ(hidden, stars);
    EXPECT_NE(hidden, shown);
}

namespace {
// The columns where a picture differs from another inside a rectangle.
std::pair<int, int> diffColumns(const QImage& a, const QImage& b, const plat::TRect& r) {
    int first = -1, last = -1;
    for (int x = r.Left; x < r.Right; ++x)
        for (int y = r.Top; y < r.Bottom; ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}
}  // namespace

TEST(ExGridPaintText, SortGlyphSitsEightPixelsInForCentredHeadersAndTenPastLeftAlignedText) {
    DialogGrid d(8);
    d.g->SortSettings().SetColumn(2);
    const plat::TRect r = d.cell(2, 0);
    const plat::TRect inner{r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 2};
    // Centred, without text: the glyph alone, centred 8 pixels from the content's left edge.
    d.g->OnGetAlignment = [](QObject*, int ARow, int, TAlignment& H, TVAlignment&) {
        if (ARow == 0) H = taCenter;
    };
    const QImage bare = d.shot();
    d.g->SortSettings().SetShow(true);
    auto [first, last] = diffColumns(bare, d.shot(), inner);
    ASSERT_GE(first, 0);
    EXPECT_EQ((first + last) / 2, r.Left + 8);
    EXPECT_LE(last - first, 9);

    // Left-aligned with text: 10 pixels after the text.
    d.g->OnGetAlignment = nullptr;
    d.g->SetCells(2, 0, "Name");
    d.g->SortSettings().SetShow(false);
    const QImage text = d.shot();
    d.g->SortSettings().SetShow(true);
    std::tie(first, last) = diffColumns(text, d.shot(), inner);
    plat::TCanvas measure;
    QImage scratch(10, 10, QImage::Format_RGB32);
    measure.SetDevice(&scratch);
    measure.Font().Assign(d.g->FixedFont());
    const int q = measure.TextWidth("Name");
    ASSERT_GE(first, 0);
    EXPECT_EQ((first + last) / 2, r.Left + q + 10);
}

TEST(ExGridPaintText, RightAlignedNumberPutsABeforeTextBoxLeftOfTheTextOrAtTheRightEdge) {
    DialogGrid d;
    d.g->ControlLook().SetControlStyle(csWinXP);
    allowEditing(*d.g);
    d.g->SetDefaultAlignment(taRightJustify);
    dataCheckBox(*d.g, 2, 2, ctCheckBox);
    dataCheckBox(*d.g, 2, 3, ctCheckBox);
    d.g->SetCells(2, 2, "12345");
    const QImage img = d.shot();
    const QImage glyph = resourceGlyph("SGCHK06");
    const plat::TRect r = d.cell(2, 2), e = d.cell(2, 3);
    // The text's own columns, right of the box.
    const auto text = inkColumns(img, r.Left + 1, r.Right - 1, r.Top + 1, r.Bottom - 1, plat::clWhite);
    int boxX = -1;
    for (int x = r.Left; x + 15 <= r.Right && boxX < 0; ++x)
        if (showsGlyph(img, glyph, x, r.Top + 2)) boxX = x;
    ASSERT_GE(boxX, 0);
    const auto digits = inkColumns(img, boxX + 15, r.Right - 1, r.Top + 1, r.Bottom - 1, plat::clWhite);
    EXPECT_EQ(text.first, boxX);
    EXPECT_GT(digits.first, boxX + 15);
    EXPECT_LT(digits.first - (boxX + 15), 6);
    // Without text the box stands at the right edge less its width.
    EXPECT_TRUE(showsGlyph(img, glyph, e.Right - 1 - 15, e.Top + 2));
}

// ---------------------------------------------------------------- the graphic layer

TEST(ExGridPaintGraphic, CommentTriangleOnlyWithACommentColour) {
    DialogGrid d;
    const plat::TRect r = d.cell(2, 2);
    d.g->AddComment(2, 2, "note");
    EXPECT_EQ(px(d.shot(), r.Right - 3, r.Top + 1), plat::clRed);
    d.g->ControlLook().SetCommentColor(plat::clNone);
    EXPECT_FALSE(anyOther(d.shot(), {r.Right - 8, r.Top, r.Right - 1, r.Top + 6}, plat::clWhite));
}

TEST(ExGridPaintGraphic, TriStateBoxWithValueTwoIsDrawnGrayed) {
    DialogGrid d;
    allowEditing(*d.g);
    ASSERT_EQ(d.g->ControlLook().ControlStyle(), csTheme);
    TCellGraphic* cg = d.g->CreateCellGraphic(2, 2);
    cg->CellType = ctTriStateCheckBox;
    cg->CellHAlign = haBeforeText;
    cg->CellCheckBoxState = cbGrayed;
    const plat::TRect r = d.cell(2, 2);
    const QImage img = d.shot().copy(r.Left + 2, r.Top + 2, 15, 15);
    // The theme's own parts on the cell's colour.
    auto part = [&](int state) {
        QImage p(15, 15, QImage::Format_RGB32);
        p.fill(Qt::white);
        plat::TCanvas c(&p);
        plat::DrawThemeBackground(plat::OpenThemeData(d.g, u"button"), c, plat::BP_CHECKBOX, state, {0, 0, 15, 15});
        c.Release();
        return p;
    };
    EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), part(9));
    EXPECT_NE(part(9), part(5));
    EXPECT_NE(part(9), part(1));
}

TEST(ExGridPaintGraphic, ImageIndexOutsideTheListDrawsNothing) {
    DialogGrid d;
    plat::TImageList images(16, 16);
    plat::TBitmap red(16, 16);
    red.Canvas().Brush().SetColor(plat::clRed);
    red.Canvas().FillRect({0, 0, 16, 16});
    red.Canvas().Release();
    images.Add(red);
    images.Add(red);
    d.g->SetGridImages(&images);
    struct Case {
        const char* name;
        int row, index;
        bool drawn;
    } cases[] = {{"inside", 1, 1, true}, {"negative", 2, -1, false}, {"at the count", 3, 2, false}, {"far past", 4, 99, false}};
    for (const Case& c : cases) d.g->AddImageIdx(2, c.row, c.index, haLeft, vaTop);
    // A data image adds the cell's value: -3 + 4 is inside, 1 + 1 and 0 - 1 are not.
    d.g->AddDataImage(3, 1, -3, haLeft, vaTop);
    d.g->SetCells(3, 1, "4");
    d.g->AddDataImage(3, 2, 1, haLeft, vaTop);
    d.g->SetCells(3, 2, "1");
    d.g->AddDataImage(3, 3, 0, haLeft, vaTop);
    d.g->SetCells(3, 3, "-1");
    const QImage img = d.shot();
    for (const Case& c : cases) {
        const plat::TRect r = d.cell(2, c.row);
        EXPECT_EQ(px(img, r.Left + 8, r.Top + 8) == plat::clRed, c.drawn) << c.name;
    }
    const bool dataDrawn[] = {true, false, false};
    for (int row = 1; row <= 3; ++row) {
        const plat::TRect r = d.cell(3, row);
        EXPECT_EQ(px(img, r.Left + 8, r.Top + 8) == plat::clRed, dataDrawn[row - 1]) << "data image row " << row;
    }
    d.g->SetGridImages(nullptr);
}

TEST(ExGridPaintGraphic, StyledProgressWithEqualLimitsDrawsNothingDone) {
    DialogGrid d;
    d.g->AddExProgress(2, 2, 5, 5);
    d.g->SetCells(2, 2, "7");
    d.g->AddExProgress(2, 3, 0, 100);
    d.g->SetCells(2, 3, "0");
    d.g->AddExProgress(2, 4, 0, 100);
    d.g->SetCells(2, 4, "60");
    const QImage img = d.shot();
    const plat::TRect a = d.cell(2, 2), b = d.cell(2, 3), c = d.cell(2, 4);
    EXPECT_EQ(img.copy(a.toQRect()), img.copy(b.toQRect()));
    EXPECT_NE(img.copy(b.toQRect()), img.copy(c.toQRect()));
}

TEST(ExGridPaintGraphic, StyledProgressRoundsItsShareOfTheRange) {
    // Two thirds of the way shows 67 percent, as 67 of 100 does; a third shows 33.
    DialogGrid d;
    d.g->ProgressAppearance().SetShowPercentage(true);
    struct Case {
        int from, to, value, same;
    } cases[] = {{0, 3, 2, 67}, {0, 3, 1, 33}, {10, 13, 12, 67}, {10, 13, 8, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " at " << c.value);
        d.g->AddExProgress(2, 2, c.from, c.to);
        d.g->SetCells(2, 2, QString::number(c.value));
        d.g->AddExProgress(2, 3, 0, 100);
        d.g->SetCells(2, 3, QString::number(c.same));
        const QImage img = d.shot();
        EXPECT_EQ(img.copy(d.cell(2, 2).toQRect()), img.copy(d.cell(2, 3).toQRect()));
    }
}

// ---------------------------------------------------------------- around the cells

TEST(ExGridPaintAround, ColumnAndRowSizeLinesGoAwayWhenDrawnAgainAtTheSamePlace) {
    DialogGrid d;
    const QImage before = d.shot();
    d.g->DrawColSizeLine(130);
    const QImage once = d.shot();
    EXPECT_NE(once, before);
    EXPECT_EQ(px(once, 130, 60), plat::clBlack);
    d.g->DrawColSizeLine(130);
    EXPECT_EQ(d.shot(), before);
    d.g->DrawRowSizeLine(70);
    EXPECT_NE(d.shot(), before);
    d.g->DrawRowSizeLine(70);
    EXPECT_EQ(d.shot(), before);
}

TEST(ExGridPaintAround, FrameBorderOnlyForTheLooksThatHaveOne) {
    DialogGrid d;
    d.g->SetBorderColor(0x0000FF);
    struct Case {
        TGridLook look;
        bool fit, drawn;
    } cases[] = {{glStandard, true, false}, {glClassic, true, false}, {glCustom, true, false},
                 {glXP, true, true},        {glSoft, true, true},     {glOffice2007, false, true}};
    for (const Case& c : cases) {
        d.g->SetLook(c.look);
        d.g->SetBorderColor(0x0000FF);
        d.g->SetFitCellsInGrid(c.fit);
        const auto lines = d.g->NCBorderLines();
        EXPECT_EQ(!lines.empty(), c.drawn) << TExStringGrid::LookName(c.look).toStdString();
        if (!lines.empty()) EXPECT_EQ(lines.front().Color, TColor(0x0000FF));
    }
    // Drawn in the frame, around the cells.
    d.g->SetLook(glXP);
    d.g->SetBorderColor(0x0000FF);
    d.g->SetFitCellsInGrid(true);
    d.g->PaintNCBorder();
    const QImage whole = d.g->grab().toImage();
    const int edge = d.g->frameWidth() < 2 ? 0 : 1;
    EXPECT_EQ(px(whole, edge, 40), TColor(0x0000FF));
    EXPECT_EQ(px(whole, 120, edge), TColor(0x0000FF));
    d.g->SetFlat(true);
    EXPECT_TRUE(d.g->NCBorderLines().empty());
}

TEST(ExGridPaintAround, BackgroundOutsideTheCellsOnlyWhereNoCellIs) {
    DialogGrid d(40);
    d.g->BackGround().SetDisplay(bdGradientVert);
    d.g->BackGround().SetColor(plat::clRed);
    d.g->BackGround().SetColorTo(plat::clBlue);
    d.g->BackGround().SetCells(bcFixed);  // the normal cells keep their own colour
    d.g->SetDefaultColWidth(120);
    // 40 rows and 4 columns of 120 cover the client area: the painter has nothing to do.
    d.shot();
    EXPECT_FALSE(d.g->PaintBackgroundOutsideCells());
    d.g->SetRowCount(3);
    d.g->SetDefaultColWidth(60);
    const QImage img = d.shot();
    const plat::TRect last = d.cell(3, 2);
    const TColor below = px(img, 20, last.Bottom + 5), right = px(img, last.Right + 5, 5);
    EXPECT_NE(below, plat::ColorToRGB(d.g->Color()));
    EXPECT_NE(right, plat::ColorToRGB(d.g->Color()));
    EXPECT_GT(below & 0xFF, (below >> 16) & 0xFF);  // red above, towards blue below
    EXPECT_EQ(px(img, last.Left + 5, last.Top + 5), plat::ColorToRGB(d.g->Color()));
}

// A paint that renews a part of the area beyond the cells draws it as a paint of the whole does, for
// every kind of background: the part's picture lines up with the whole's.
TEST(ExGridPaintAround, BackgroundOutsideTheCellsRenewedInPartsMatchesTheWhole) {
    plat::TBitmap tile(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            tile.Canvas().Brush().SetColor(TColor(0x101010 * (x + 1) + 0x2000 * y + 0x40 * ((x * y) % 3)));
            tile.Canvas().FillRect({x, y, x + 1, y + 1});
        }
    tile.Canvas().Release();
    struct Case {
        const char* name;
        std::function<void(TBackGround&)> set;
        QPoint probe;  // where the background is not the grid's colour
    };
    const Case cases[] = {
        {"the grid's colour", [](TBackGround&) {}, {-1, -1}},
        {"vertical gradient",
         [](TBackGround& b) {
             b.SetDisplay(bdGradientVert);
             b.SetColor(plat::clRed);
             b.SetColorTo(plat::clBlue);
         },
         {300, 150}},
        {"horizontal gradient",
         [](TBackGround& b) {
             b.SetDisplay(bdGradientHorz);
             b.SetColor(plat::clLime);
             b.SetColorTo(plat::clNavy);
         },
         {300, 150}},
        {"tiles from the normal cells",
         [&](TBackGround& b) {
             b.SetBitmap(tile);
             b.SetCells(bcNormal);
         },
         {300, 150}},
        {"tiles from the corner",
         [&](TBackGround& b) {
             b.SetBitmap(tile);
             b.SetCells(bcAll);
         },
         {300, 150}},
        {"one picture at a place",
         [&](TBackGround& b) {
             b.SetBitmap(tile);
             b.SetDisplay(bdFixed);
             b.SetLeft(293);
             b.SetTop(151);
         },
         {295, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogGrid d(5, 3);
        c.set(d.g->BackGround());
        QWidget* vp = d.g->viewport();
        const auto render = [&](const QRegion& part) {
            QImage img(vp->size(), QImage::Format_RGB32);
            img.fill(Qt::magenta);
            // The part lands where it stands in the viewport.
            vp->render(&img, part.boundingRect().topLeft(), part);
            return img;
        };
        const QImage whole = render(QRegion(vp->rect()));
        const plat::TRect last = d.cell(2, 4);
        ASSERT_LT(last.Right + 20, vp->width());
        ASSERT_LT(last.Bottom + 20, vp->height());
        // Parts beyond the last column, below the last row, across a cell's edge, and two at once.
        const QRegion parts[] = {
            QRegion(last.Right + 3, 17, 31, 23),
            QRegion(5, last.Bottom + 2, 45, 9),
            QRegion(last.Right - 10, last.Bottom - 10, 40, 30),
            QRegion(last.Right + 11, 3, 9, 9) + QRegion(61, last.Bottom + 7, 13, 5),
            QRegion(285, 145, 20, 15),
        };
        for (const QRegion& part : parts) {
            const QImage img = render(part);
            int wrong = 0;
            for (const QRect& r : part)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) wrong += img.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(wrong, 0) << part.boundingRect().x() << "," << part.boundingRect().y();
        }
        // The whole paint drew a background beyond the cells at all (the case is not empty).
        if (c.probe.x() >= 0) EXPECT_NE(px(whole, c.probe.x(), c.probe.y()), plat::ColorToRGB(d.g->Color()));
    }
}

// A cut that would fall between the two halves of a character outside the basic plane is made
// before that character: the balloon never shows half of one.
TEST(ExGridPaintAround, BalloonCutsNeverSplitACharacter) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
    ASSERT_EQ(clef.size(), 2);
    struct Case {
        const char* name;
        QString given, shown;
    };
    const QString text = QString(2044, u'x') + clef + QString(1000, u'y');  // the pair at 2044 and 2045
    const QString led = QStringLiteral("\r\n") + text;                       // the cut counts from after the line ends
    const QString title = QString(96, u't') + clef + QString(20, u'u');     // the pair at 96 and 97
    const Case cases[] = {
        {"text", BalloonDisplayText(text), QString(2044, u'x') + "..."},
        {"text after line ends", BalloonDisplayText(led), QString(2044, u'x') + "..."},
        {"text one unit shorter", BalloonDisplayText(text.mid(1)), QString(2043, u'x') + clef + "..."},
        {"title", BalloonDisplayTitle(title), QString(96, u't') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.given.size(), c.shown.size());
        EXPECT_EQ(c.given, c.shown);
    }
    // The text a cell's balloon handler gives is held to the balloon's length the same way.
    DialogGrid d;
    d.g->Balloon().SetEnable(true);
    d.g->OnCellBalloon = [&](QObject*, int, int, QString&, QString& X, int&) { X = QString(2047, u'x') + clef; };
    const plat::TRect r = d.cell(2, 2);
    QString shownTitle, shownText;
    int icon = 0;
    ASSERT_TRUE(d.g->GetBalloonText(QPoint(r.Left + 3, r.Top + 3), shownTitle, shownText, icon));
    EXPECT_EQ(shownText.size(), 2047);
    EXPECT_EQ(shownText, QString(2047, u'x'));
}

TEST(ExGridPaintAround, BalloonTextsAreCutAsTheBalloonShowsThem) {
    const QString long3000(3000, u'x');
    const QString shown = BalloonDisplayText(long3000);
    EXPECT_EQ(shown.size(), 2048);
    EXPECT_EQ(shown.left(2045), long3000.left(2045));
    EXPECT_TRUE(shown.endsWith("..."));
    // Tabs before the last place are blanks before the leading line ends go.
    EXPECT_EQ(BalloonDisplayText("\r\n\tab\tc\t"), QString(" ab c\t"));
    EXPECT_EQ(BalloonDisplayText("\r\nab"), QString("ab"));
    EXPECT_EQ(BalloonDisplayText("short"), QString("short"));
    const QString title150(150, u't');
    EXPECT_EQ(BalloonDisplayTitle(title150), title150.left(97) + "...");
    EXPECT_EQ(BalloonDisplayTitle(QString(100, u't')), QString(100, u't'));
    EXPECT_EQ(BalloonDisplayTitle(QString()), QString(" "));

    // Through the grid: the cell's text, the event's title.
    DialogGrid d;
    d.g->SetCells(2, 2, "<b>bold</b> text");
    QString title, text;
    int icon = 0;
    const plat::TRect r = d.cell(2, 2);
    // Without Balloon.Enable no cell has a balloon text.
    EXPECT_TRUE(d.g->GetBalloonText(QPoint(r.Left + 3, r.Top + 3), title, text, icon));
    EXPECT_TRUE(text.isEmpty());
    d.g->Balloon().SetEnable(true);
    d.g->OnCellBalloon = [](QObject*, int ACol, int ARow, QString& T, QString&, int& I) {
        if (ACol == 2 && ARow == 2) T = QString(150, u'T');
        I = 3;
    };
    EXPECT_TRUE(d.g->GetBalloonText(QPoint(r.Left + 3, r.Top + 3), title, text, icon));
    EXPECT_EQ(text, QString("bold text"));
    EXPECT_EQ(title, QString(97, u'T') + "...");
    EXPECT_EQ(icon, 3);
    EXPECT_EQ(d.g->LastBalloonPos(), QPoint(2, 2));
    d.g->OnCellBalloon = nullptr;
    EXPECT_TRUE(d.g->GetBalloonText(QPoint(r.Left + 3, r.Top + 3), title, text, icon));
    EXPECT_EQ(title, QString(" "));
    EXPECT_EQ(icon, 1);
    // Outside every cell: no text, the title still " ".
    EXPECT_TRUE(d.g->GetBalloonText(QPoint(355, 195), title, text, icon));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(title, QString(" "));
}

TEST(ExGridPaintAround, FocusWindowFollowsTheDialogAndGoesWithTheGrid) {
    auto d = std::make_unique<DialogGrid>();
    d->g->FocusHelper().SetEnabled(true);
    d->g->FocusCell(2, 2);
    d->g->ShowFocusWindow();
    QPointer<TGridFocusWindow> w = d->g->FocusWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(FocusWindowGrid(), d->g);
    const plat::TRect r = d->cell(2, 2);
    auto expected = [&] { return d->g->viewport()->mapToGlobal(QPoint(r.Left - 4, r.Top - 4)); };
    EXPECT_EQ(w->pos(), expected());
    EXPECT_EQ(w->size(), QSize(r.Width() + 9, r.Height() + 9));
    // Only the 4-pixel frame shows, the cell inside stays clear.
    EXPECT_FALSE(w->mask().contains(QPoint(10, 10)));
    EXPECT_TRUE(w->mask().contains(QPoint(1, 10)));
    EXPECT_EQ(qRed(LayeredWindowPicture(w).pixel(2, w->height() / 2)) > 0, true);

    d->dialog.move(d->dialog.pos() + QPoint(37, 23));
    QApplication::processEvents();
    EXPECT_EQ(w->pos(), expected());

    d.reset();  // the grid goes, and its window with it
    EXPECT_FALSE(w);
    EXPECT_EQ(FocusWindowGrid(), nullptr);
}

namespace {
class DesignGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    bool designing = true;
    bool IsDesignTime() const override { return designing; }
};
}  // namespace

TEST(ExGridPaintAround, DesignHelperOnlyWhileDesigning) {
    QDialog dialog;
    auto* g = new DesignGrid(&dialog);
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetBounds(0, 0, 300, 200);
    dialog.resize(300, 200);
    dialog.show();
    QApplication::processEvents();
    const int cw = g->ClientWidth(), ch = g->ClientHeight();
    // The close box at the top right of the panel, the items down its left side.
    const int h = QFontMetrics([] {
                      QFont f("Tahoma");
                      f.setPointSize(8);
                      return f;
                  }()).height();
    const int L = h + 2, P = 4 * L + 10;
    EXPECT_EQ(g->DesignHelperHitTest(cw - 5, ch - P + 5), 4);
    EXPECT_EQ(g->DesignHelperHitTest(cw - 145, ch - P + L + 8), 1);
    EXPECT_EQ(g->DesignHelperHitTest(cw - 145, ch - P + 2 * L + 8), 2);
    EXPECT_EQ(g->DesignHelperHitTest(cw - 145, ch - P + 3 * L + 8), 3);
    EXPECT_EQ(g->DesignHelperHitTest(10, 10), -1);

    EXPECT_FALSE(g->Options().contains(plat::goEditing));
    g->DesignHelperClick(cw - 145, ch - P + L + 8);
    EXPECT_TRUE(g->Options().contains(plat::goEditing));
    const bool nrs = g->ShowColNrs();
    g->DesignHelperClick(cw - 145, ch - P + 2 * L + 8);
    EXPECT_NE(g->ShowColNrs(), nrs);
    // Without a chooser the look comes from a menu at the pointer, the current look ticked.
    QStringList offered;
    QString ticked;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            offered << a->text();
            if (a->isChecked()) ticked = a->text();
            if (a->text() == QLatin1String("Classic")) menu->setActiveAction(a);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    g->DesignHelperClick(cw - 145, ch - P + 3 * L + 8);
    EXPECT_EQ(offered.join(u'|').toStdString(),
              "Standard|Soft|Classic|VEZ|ListView|Office 2007|Windows XP|Windows Vista|Windows 7");
    EXPECT_EQ(ticked.toStdString(), "Windows XP");
    EXPECT_EQ(g->Look(), glClassic);
    g->FDesignLookChooser = [](TGridLook) { return int(glSoft) + 1; };
    g->DesignHelperClick(cw - 145, ch - P + 3 * L + 8);
    EXPECT_EQ(g->Look(), glSoft);

    g->viewport()->repaint();
    const QImage shown = g->viewport()->grab().toImage();
    EXPECT_EQ(px(shown, cw - 140, ch - 3), plat::ColorToRGB(plat::clInfoBk));
    g->designing = false;
    EXPECT_EQ(g->DesignHelperHitTest(cw - 5, ch - P + 5), -1);
    g->viewport()->repaint();
    EXPECT_NE(px(g->viewport()->grab().toImage(), cw - 140, ch - 3), plat::ColorToRGB(plat::clInfoBk));
    g->designing = true;
    g->DesignHelperClick(cw - 5, ch - P + 5);
    EXPECT_FALSE(g->ShowDesignHelper());
}

TEST(ExGridPaintRoad, ColumnGridCheckColumnShowsItsBoxesInTheDialogLook) {
    QDialog dialog;
    auto* g = new TExColumnGrid(&dialog);
    SetConfiguratorFormValues(*g);
    g->SetColCount(4);
    g->SetRowCount(5);
    g->SetFixedRows(1);
    g->SetFixedCols(1);
    g->Loaded();
    g->ControlLook().SetControlStyle(csWinXP);
    g->Columns().Items(2).SetEditor(edDataCheckBox);
    g->SetBounds(0, 0, 360, 200);
    g->SetCells(2, 1, "Y");
    g->SetCells(2, 2, "N");
    g->SetSelection({1, 2, 3, 2});
    dialog.resize(360, 200);
    dialog.show();
    QApplication::processEvents();
    g->viewport()->repaint();
    const QImage img = g->viewport()->grab().toImage();
    // Editable by its column (the grid has no goEditing): the enabled glyphs, at the content + 1.
    const plat::TRect checked = g->CellRect(2, 1), unchecked = g->CellRect(2, 2);
    EXPECT_TRUE(showsGlyph(img, resourceGlyph("SGCHK05"), checked.Left + 2, checked.Top + 2));
    EXPECT_TRUE(showsGlyph(img, resourceGlyph("SGCHK06"), unchecked.Left + 2, unchecked.Top + 2));
    EXPECT_FALSE(anyOther(img, {checked.Left + 18, checked.Top + 1, checked.Right - 1, checked.Bottom - 1}, plat::clWhite));
    // The selected box keeps the selection colour around its glyph.
    EXPECT_EQ(px(img, unchecked.Right - 5, unchecked.Bottom - 4), TColor(0xEACAB6));
    g->Columns().Items(2).ReadOnly = true;
    g->viewport()->repaint();
    EXPECT_TRUE(showsGlyph(g->viewport()->grab().toImage(), resourceGlyph("SGCHK07"), checked.Left + 2, checked.Top + 2));
}

TEST(ExGridPaintGraphic, RadioButtonsAndGroupsShowTheSelectedOption) {
    DialogGrid d;
    allowEditing(*d.g);
    d.g->ControlLook().SetControlStyle(csWinXP);
    d.g->AddRadioButton(2, 1, true);
    d.g->AddRadioButton(2, 2, false);
    d.g->SetRowHeights(3, 60);
    TCellGraphic* group = d.g->CreateCellGraphic(2, 3);
    group->CellType = ctRadio;
    group->CellStrings = new QStringList{"A", "B", "C"};
    group->CellIndex = 1;
    const QImage img = d.shot();
    const QImage on = resourceGlyph("SGRAD05"), off = resourceGlyph("SGRAD06");
    const plat::TRect a = d.cell(2, 1), b = d.cell(2, 2), g = d.cell(2, 3);
    EXPECT_TRUE(showsGlyph(img, on, a.Left + 6, a.Top + 4));
    EXPECT_TRUE(showsGlyph(img, off, b.Left + 6, b.Top + 4));
    // One option a line of 16 pixels: the second is the chosen one.
    EXPECT_TRUE(showsGlyph(img, off, g.Left + 3, g.Top + 3));
    EXPECT_TRUE(showsGlyph(img, on, g.Left + 3, g.Top + 19));
    EXPECT_TRUE(showsGlyph(img, off, g.Left + 3, g.Top + 35));
    // Index -1 takes the option whose text is the cell's.
    group->CellIndex = -1;
    d.g->SetCells(2, 3, "C");
    const QImage byText = d.shot();
    EXPECT_TRUE(showsGlyph(byText, off, g.Left + 3, g.Top + 19));
    EXPECT_TRUE(showsGlyph(byText, on, g.Left + 3, g.Top + 35));
}

TEST(ExGridPaintGraphic, ARadioGroupCostsTheOptionsItsCellShows) {
    // A list of any length paints as much as a list that just fills the cell: the recorded
    // drawing of both is the same, down to the byte. Also with classic glyphs of no size (a
    // layout file may ask for that) and options without text, which take no room of their own.
    TExStringGrid g;
    auto recorded = [&](int count, bool horizontal, TControlStyle style, bool texts) {
        QStringList options;
        for (int i = 0; i < count; ++i) options << (texts ? QStringLiteral("o%1").arg(i % 10) : QString());
        QPicture pic;
        {
            plat::TCanvas cv(&pic);
            g.DrawRadioGroup(cv, {0, 0, 200, 100}, false, 1, style, -1, -1, false, options, false, horizontal, 1,
                             int(options.size()));
        }
        return pic.size();
    };
    struct Case {
        TControlStyle style;
        int radioSize;
        bool texts;
    } cases[] = {{csClassic, 10, true}, {csWinXP, 10, true}, {csClassic, 0, false}};
    for (const Case& c : cases) {
        g.ControlLook().SetRadioSize(c.radioSize);
        for (const bool horizontal : {false, true}) {
            SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " size " << c.radioSize
                                            << (horizontal ? " side by side" : " stacked"));
            EXPECT_EQ(recorded(20'000, horizontal, c.style, c.texts), recorded(400, horizontal, c.style, c.texts));
            // Options drawn as nothing are not walked one by one either: at most one a pixel.
            QImage img(10, 10, QImage::Format_RGB32);
            plat::TCanvas cv(&img);
            const QStringList options(20'000, c.texts ? QStringLiteral("o") : QString());
            const size_t laid = LayoutRadioGroup({0, 0, 200, 100}, false, 1, c.style, horizontal, options,
                                                 int(options.size()), c.radioSize, cv)
                                    .size();
            EXPECT_LE(laid, 201u);
        }
    }
}

TEST(ExGridPaintGraphic, AnImageRowCostsWhatTheGridShows) {
    // A grid file may give a cell a list of any length: the images past what the grid shows are
    // not drawn one by one. The recorded paint of a long list is the size of a short one's that
    // already runs past the grid.
    plat::TImageList images(16, 16);
    plat::TBitmap red(16, 16);
    red.Canvas().Brush().SetColor(plat::clRed);
    red.Canvas().FillRect({0, 0, 16, 16});
    red.Canvas().Release();
    images.Add(red);
    auto recorded = [&](int count, bool sideBySide) {
        DialogGrid d;
        d.g->SetGridImages(&images);
        d.g->AddMultiImage(2, 2, sideBySide ? 1 : 0, haLeft, vaTop);
        for (int i = 0; i < count; ++i) d.g->GetCellImages(2, 2)->Add(0);
        QPicture pic;
        d.g->viewport()->render(&pic);
        d.g->SetGridImages(nullptr);
        return pic.size();
    };
    for (const bool sideBySide : {true, false}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "one below the other");
        EXPECT_EQ(recorded(20'000, sideBySide), recorded(100, sideBySide));
    }
}

TEST(ExGridPaintGraphic, BorderQueryDrawsTheAskedSidesAndTheDrawEventsSeeTheCell) {
    DialogGrid d;
    d.g->SetCells(2, 2, "text");
    d.g->OnGetCellBorder = [](QObject*, int ARow, int ACol, QPen& APen, TCellBorders& Borders) {
        if (ACol == 2 && ARow == 2) {
            Borders.include(cbLeft);
            Borders.include(cbBottom);
            APen.setColor(Qt::blue);
        }
    };
    std::vector<std::pair<int, int>> drawn;
    plat::TRect eventRect;
    d.g->OnDrawCell = [&](QObject*, int ACol, int ARow, const plat::TRect& R, plat::TGridDrawState) {
        drawn.emplace_back(ACol, ARow);
        if (ACol == 2 && ARow == 2) eventRect = R;
    };
    QImage img = d.shot();
    const plat::TRect r = d.cell(2, 2);
    const TColor blue = plat::ColorToRGB(plat::clBlue);
    EXPECT_EQ(px(img, r.Left + 1, r.Top + 10), blue);
    EXPECT_EQ(px(img, r.Left + 30, r.Bottom - 2), blue);
    EXPECT_NE(px(img, r.Right - 2, r.Top + 10), blue);  // no right side asked for
    EXPECT_NE(px(img, r.Left + 30, r.Top + 1), blue);
    // Every visible cell once, the rectangle inside the grid lines.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::pair{2, 2}), drawn.end());
    EXPECT_EQ(eventRect, (plat::TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}));
    // With NoDefaultDraw the events draw the text: the grid writes none.
    const bool hadText = inkColumns(img, r.Left + 3, r.Right - 3, r.Top + 2, r.Bottom - 3, plat::clWhite).first >= 0;
    d.g->SetNoDefaultDraw(true);
    img = d.shot();
    EXPECT_TRUE(hadText);
    EXPECT_LT(inkColumns(img, r.Left + 3, r.Right - 3, r.Top + 2, r.Bottom - 3, plat::clWhite).first, 0);
}

TEST(ExGridPaintText, RotatedTextStartsWhereItsTurnedExtentFitsTheAlignments) {
    const plat::TRect r{10, 20, 110, 120};
    const QSize extent(40, 12);
    struct Case {
        const char* name;
        int angle;
        TAlignment h;
        TVAlignment v;
        QPoint origin;
    } cases[] = {
        {"level, top left", 0, taLeftJustify, vtaTop, {10, 20}},
        {"level, bottom right", 0, taRightJustify, vtaBottom, {70, 108}},
        {"level, centred", 0, taCenter, vtaCenter, {40, 64}},
        // Upwards: the start is the bottom-left of the turned box.
        {"up, top left", 90, taLeftJustify, vtaTop, {10, 60}},
        {"up, bottom right", 90, taRightJustify, vtaBottom, {98, 120}},
        // Upside down: the start is the top-right corner's opposite.
        {"upside down, top left", 180, taLeftJustify, vtaTop, {50, 32}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotatedTextOrigin(r, extent, c.angle, c.h, c.v), c.origin) << c.name;
}

TEST(ExGridPaintRoad, HotTrackedHeaderTakesTheHoverAndDownColours) {
    DialogGrid d;
    d.g->SetHoverFixedCells(hfAll);
    d.g->SetVEZGradientHoverFrom(0x00C0FF);
    d.g->SetVEZGradientHoverTo(0x00C0FF);
    d.g->SetVEZGradientHoverBorder(0x0000FF);
    d.g->SetVEZGradientDownFrom(0xFF8000);
    d.g->SetVEZGradientDownTo(0xFF8000);
    d.g->SetVEZGradientDownBorder(0x800000);
    const plat::TRect r = d.cell(2, 0), next = d.cell(3, 0);
    const QImage plain = d.shot();
    struct Case {
        const char* name;
        int hoverX;
        bool down;
        TColor inside;
    } cases[] = {{"plain", -1, false, plat::clWhite}, {"hovered", 2, false, 0x00C0FF}, {"pressed", 2, true, 0xFF8000}};
    for (const Case& c : cases) {
        d.g->SetHoverFixedCell(c.hoverX, c.hoverX < 0 ? -1 : 0);
        d.g->SetFixedMouseDown(c.down, false);
        const QImage img = d.shot();
        if (c.hoverX >= 0)
            EXPECT_EQ(px(img, r.Left + 30, r.Top + 3), c.inside) << c.name;
        else
            EXPECT_GE(lum(px(img, r.Left + 30, r.Top + 3)), 755) << c.name;
        // Only the hot cell changes.
        EXPECT_EQ(img.copy(next.toQRect()), plain.copy(next.toQRect())) << c.name;
    }
    // The frame of a hot cell in its border colour (its left and top lie under the XP edges).
    d.g->SetHoverFixedCell(2, 0);
    d.g->SetFixedMouseDown(false, false);
    EXPECT_EQ(px(d.shot(), r.Right - 2, r.Top + r.Height() / 2), TColor(0x0000FF));
    d.g->SetFixedMouseDown(true, false);
    EXPECT_EQ(px(d.shot(), r.Right - 2, r.Top + r.Height() / 2), TColor(0x800000));
}

TEST(ExGridPaintText, CellScrollBarMovesTheTextUpInsideItsCell) {
    DialogGrid d;
    d.g->SetMultilinecells(true);
    d.g->SetCells(2, 2, "A\rB\rC\rD\rE");
    const QImage plain = d.shot();
    d.g->AddScrollBar(2, 2, false);
    d.g->SetScrollProp(2, 2, {10, 100});
    const QImage top = d.shot();
    d.g->SetScrollPosition(2, 2, 12);
    const QImage scrolled = d.shot();
    const plat::TRect r = d.cell(2, 2), above = d.cell(2, 1);
    const QRect strip(r.Right - 12, r.Top + 2, 10, r.Height() - 4), text(r.Left + 1, r.Top + 1, 30, r.Height() - 2);
    // The bar takes the cell's right side; at position 0 the text stands as before.
    EXPECT_NE(top.copy(strip), plain.copy(strip));
    EXPECT_EQ(top.copy(text), plain.copy(text));
    // Scrolled, the text moves up inside the cell and the cell above stays as it was.
    EXPECT_NE(scrolled.copy(text), top.copy(text));
    EXPECT_EQ(scrolled.copy(above.toQRect()), plain.copy(above.toQRect()));
}

TEST(ExGridPaintText, FilterGlyphShowsInTheFilterRowWhenTheColumnOffersValues) {
    DialogGrid d;
    d.g->SetCells(2, 1, "pump");
    const plat::TRect r = d.cell(2, 0);
    // The funnel's black top edge, 16 pixels from the content's right.
    const int x = r.Right - 1 - 16 + 7, y = r.Top + 1 + 3;
    EXPECT_NE(px(d.shot(), x, y), plat::clBlack);
    d.g->SetFilterDropDownAuto(true);
    EXPECT_EQ(px(d.shot(), x, y), plat::clBlack);
    // Only in the filter row.
    const plat::TRect below = d.cell(2, 1);
    EXPECT_NE(px(d.shot(), below.Right - 1 - 16 + 7, below.Top + 1 + 3), plat::clBlack);
    // An event that offers nothing takes the glyph away.
    d.g->SetFilterDropDownAuto(false);
    d.g->OnGetColumnFilter = [](QObject*, int Column, QStringList& Values) {
        if (Column == 3) Values << "a";
    };
    EXPECT_NE(px(d.shot(), x, y), plat::clBlack);
    const plat::TRect other = d.cell(3, 0);
    EXPECT_EQ(px(d.shot(), other.Right - 1 - 16 + 7, y), plat::clBlack);
}

// A grid turned right to left paints every cell of its page again, mirrored: column 0 at the right.
TEST(ExGridPaintAround, RightToLeftPaintsEveryCellMirrored) {
    DialogGrid d(6, 4);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) d.g->SetCells(c, r, QStringLiteral("W%1%2").arg(c).arg(r));
    const QImage ltr = d.shot();
    plat::TRect ltrCells[4][6];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) ltrCells[c][r] = d.cell(c, r);
    d.g->setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    const QImage img = d.g->viewport()->grab().toImage();
    const int w = d.g->viewport()->width();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) {
            const plat::TRect cell = d.cell(c, r);
            ASSERT_FALSE(cell.IsEmpty()) << c << "," << r;
            EXPECT_GT(cell.Right, w - (c + 1) * 80 - 5) << c;
            const TColor bg = px(img, cell.Left + 2, cell.Top + 1);
            EXPECT_TRUE(anyOther(img, {cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1}, bg))
                << "cell " << c << "," << r << " shows its text";
            // A body cell shows its own text as left to right does, beside its line (now on its left).
            if (c == 0 || r == 0) continue;
            const plat::TRect& was = ltrCells[c][r];
            EXPECT_EQ(img.copy(cell.Left + 1, cell.Top, 60, cell.Height() - 1),
                      ltr.copy(was.Left + 1, was.Top, 60, was.Height() - 1))
                << "cell " << c << "," << r;
            EXPECT_EQ(px(img, cell.Left, cell.Top + 5), px(ltr, was.Right - 1, was.Top + 5)) << "line " << c;
        }
    // Left of the last column only the background: nothing of a cell is drawn twice or out of place.
    const plat::TRect last = d.cell(3, 1);
    EXPECT_FALSE(anyOther(img, {0, 0, last.Left, img.height()}, plat::ColorToRGB(d.g->Color())));

    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // Headers, lines and the focus rectangle, to look at.
    d.focus();
    d.shot().save(QString::fromLocal8Bit(dir) + "/grid-right-to-left.png");
}

// Right to left, what a cell draws besides its text (a check box, the sort glyph) stays inside that
// cell: the cell rectangles are mirrored once, nothing inside a cell is mirrored against the window.
TEST(ExGridPaintAround, RightToLeftCheckBoxAndSortGlyphStayInTheirCells) {
    DialogGrid d(6, 4);
    d.g->setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    auto changedOnlyInside = [](const QImage& before, const QImage& after, const plat::TRect& cell) {
        bool inside = false, outside = false;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) (cell.toQRect().contains(x, y) ? inside : outside) = true;
        return inside && !outside;
    };
    const QImage bare = d.shot();
    d.g->AddCheckBox(2, 3, true, false);
    EXPECT_TRUE(changedOnlyInside(bare, d.shot(), d.cell(2, 3))) << "check box";
    d.g->RemoveCheckBox(2, 3);
    d.g->SortSettings().SetColumn(1);
    const QImage unsorted = d.shot();
    d.g->SortSettings().SetShow(true);
    EXPECT_TRUE(changedOnlyInside(unsorted, d.shot(), d.cell(1, 0))) << "sort glyph";
}

// Handlers run between and inside the layers of a cell (the background event, the display text
// and password queries of the text layer): what they change in the grid must not leave the later
// layers holding a graphic or a row that is gone.
TEST(ExGridPaintGraphic, HandlersThatRemoveTheCellsGraphicOrRowsPaintSafely) {
    enum Hook { Background, DisplText, Password, CanEdit };
    struct Case {
        const char* name;
        Hook hook;
        int change;  // 0 remove the check box, 1 shrink the rows, 2 remove the progress bar
    } cases[] = {
        {"background event removes a check box", Background, 0},
        {"background event shrinks the rows", Background, 1},
        {"background event removes a progress bar", Background, 2},
        {"display text removes a check box", DisplText, 0},
        {"display text shrinks the rows", DisplText, 1},
        {"password query removes a check box", Password, 0},
        {"password query removes a progress bar", Password, 2},
        {"edit query of the always-shown buttons removes a check box", CanEdit, 0},
    };
    // An error marker makes the text layer look at the graphic after its queries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogGrid d;
        d.g->AddCheckBox(2, 2, true, false);
        d.g->SetCells(2, 2, "box");
        d.g->AddProgress(3, 3, plat::clBlue, plat::clWhite);
        d.g->SetCells(3, 3, "50");
        d.g->AddMarker(2, 2, 0, 2);
        d.g->AddMarker(3, 3, 0, 1);
        bool fired = false;
        const auto change = [&d, &c, &fired](int ACol, int ARow) {
            if (fired || !((ACol == 2 && ARow == 2) || (ACol == 3 && ARow == 3))) return;
            if ((c.change == 0) != (ACol == 2) && c.change != 1) return;
            fired = true;
            if (c.change == 0) d.g->RemoveCheckBox(2, 2);
            if (c.change == 1) d.g->SetRowCount(2);
            if (c.change == 2) d.g->RemoveCellGraphic(3, 3);
        };
        if (c.hook == Background)
            d.g->OnCustomCellBkgDraw = [&](QObject*, QPainter*, int ACol, int ARow, TGridDrawState, const QRect&, bool) {
                change(ACol, ARow);
            };
        if (c.hook == DisplText)
            d.g->OnGetDisplText = [&](QObject*, int ACol, int ARow, QString&) { change(ACol, ARow); };
        if (c.hook == Password)
            d.g->OnIsPasswordCell = [&](QObject*, int ARow, int ACol, bool&) { change(ACol, ARow); };
        if (c.hook == CanEdit) {
            d.g->ControlLook().SetDropDownAlwaysVisible(true);
            d.g->OnCanEditCell = [&](QObject*, int ARow, int ACol, bool&) { change(ACol, ARow); };
        }
        d.shot();
        EXPECT_TRUE(fired);
        d.g->OnCustomCellBkgDraw = nullptr;
        d.g->OnGetDisplText = nullptr;
        d.g->OnIsPasswordCell = nullptr;
        d.g->OnCanEditCell = nullptr;
        d.shot();
    }
}

// A tiled picture continues from cell to cell by the height of the rows above, also where those
// rows reach past what 32 bits of pixels hold.
TEST(ExGridPaintAround, TiledPictureKeepsItsPhaseFarDownATallGrid) {
    constexpr int kH = 7;
    const TColor colours[kH] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x808080};
    plat::TBitmap tile(4, kH);
    for (int y = 0; y < kH; ++y) {
        tile.Canvas().Brush().SetColor(colours[y]);
        tile.Canvas().FillRect({0, y, 4, y + 1});
    }
    tile.Canvas().Release();
    DialogGrid d(70001);
    d.g->BackGround().SetBitmap(tile);
    d.g->BackGround().SetDisplay(bdTile);
    d.g->BackGround().SetCells(bcAll);
    d.g->SetDefaultRowHeight(32000);
    d.g->SetRowHeights(0, 24);
    // The tile row shown a few pixels into the cell at the first scrolled row.
    const auto phaseAt = [&](int top) {
        d.g->SetTopRow(top);
        const QImage img = d.shot();
        const plat::TRect r = d.cell(2, top);
        const TColor c = px(img, r.Left + 30, r.Top + 4);
        for (int i = 0; i < kH; ++i)
            if (c == plat::ColorToRGB(colours[i])) return i;
        return -1;
    };
    const int near = phaseAt(60000), far = phaseAt(70000);
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);
    // Between the two rows lie 10000 rows of 32000 pixels.
    EXPECT_EQ(((far - near) % kH + kH) % kH, int((int64_t(10000) * 32000) % kH));
}

// The graphic layer asks whether a check box, radio or button cell may be edited before it draws it: a
// handler of that query that removes the cell's graphic leaves nothing to draw.
TEST(ExGridPaintGraphic, EditQueryThatRemovesTheGraphicBeingDrawnPaintsSafely) {
    DialogGrid d;
    d.g->AddRadio(1, 1, 0, 0, {"a", "b"});
    d.g->AddCheckBox(2, 1, cbGrayed);
    d.g->AddRadioButton(3, 1, true);
    d.g->AddCheckBox(1, 2, true, false);
    d.g->AddButton(2, 2, 40, 18, "go", haLeft, vaTop);
    std::vector<std::pair<int, int>> removed;
    d.g->OnCanEditCell = [&](QObject*, int ARow, int ACol, bool&) {
        if (d.g->RemoveCellGraphic(ACol, ARow)) removed.emplace_back(ACol, ARow);
    };
    d.shot();
    EXPECT_EQ(removed.size(), 5u);
    d.g->OnCanEditCell = nullptr;
    d.shot();
}

// The frame is built as a picture of the cell: a cell far taller or wider than the grid (a row
// height or merged block from a grid file) is framed where it shows, so the picture stays the size
// of the grid however large the cell.
TEST(ExGridPaintAround, FocusWindowOfACellLargerThanTheGridStaysWithinTheGrid) {
    DialogGrid d(8, 6);
    d.g->FocusHelper().SetEnabled(true);
    const int cw = d.g->ClientWidth(), ch = d.g->ClientHeight();
    struct Case {
        const char* name;
        int col, row;
    } cases[] = {{"tall row", 2, 2}, {"wide column", 3, 1}, {"merged block", 1, 3}};
    d.g->SetRowHeights(2, 30000);
    d.g->SetColWidths(3, 30000);
    d.g->MergeCells(1, 3, 5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.g->SetLeftCol(c.col);
        d.g->SetTopRow(c.row);
        d.g->FocusCell(c.col, c.row);
        d.g->ShowFocusWindow();
        TGridFocusWindow* w = d.g->FocusWindow();
        ASSERT_TRUE(w);
        EXPECT_LE(w->width(), cw + 9);
        EXPECT_LE(w->height(), ch + 9);
        // The frame still rings the cell's shown part: its top left corner 4 pixels out.
        const plat::TRect r = d.g->CellRect(c.col, c.row);
        const QPoint tl = d.g->viewport()->mapToGlobal(QPoint(std::max(r.Left, 0), std::max(r.Top, 0)));
        EXPECT_EQ(w->pos(), tl - QPoint(4, 4));
        EXPECT_TRUE(w->mask().contains(QPoint(1, 10)));
        EXPECT_FALSE(w->mask().contains(QPoint(10, 10)));
        d.g->HideFocusWindow();
    }
}

// One grid in the program shows the frame at a time: the one that shows it last takes it, and the
// one before neither keeps a frame that no longer follows its cell nor takes it from the other.
TEST(ExGridPaintAround, FocusWindowGoesToTheGridThatShowsItLast) {
    DialogGrid a, b;
    a.g->FocusHelper().SetEnabled(true);
    b.g->FocusHelper().SetEnabled(true);
    a.g->FocusCell(2, 2);
    b.g->FocusCell(1, 1);
    a.g->ShowFocusWindow();
    b.g->ShowFocusWindow();
    EXPECT_EQ(FocusWindowGrid(), b.g);
    EXPECT_FALSE(a.g->FocusWindow()->isVisible());
    EXPECT_TRUE(b.g->FocusWindow()->isVisible());
    a.g->HideFocusWindow();
    EXPECT_EQ(FocusWindowGrid(), b.g);
    EXPECT_TRUE(b.g->FocusWindow()->isVisible());
}

// The header's drop-down button shows on a hot header wherever a press takes it (with a menu, a
// click handler that gives one, or neither), and not in a column whose handler says it shows none.
TEST(ExGridPaintRoad, FixedDropDownButtonShowsWhereItsPressOpensIt) {
    DialogGrid d;
    d.g->SetHoverFixedCells(hfAll);
    d.g->ControlLook().SetFixedDropDownButton(true);
    d.g->SetVEZGradientHoverFrom(0x00C0FF);
    d.g->SetVEZGradientHoverTo(0x00C0FF);
    d.g->SetVEZGradientHoverBorder(0x0000FF);
    plat::TPopupMenu menu(d.g);
    menu.Add("Hide", 1);
    // The black triangle of the button, 8 pixels in from the cell's right and top.
    const auto buttonShown = [&](int c) {
        d.g->SetHoverFixedCell(c, 0);
        const QImage img = d.shot();
        const plat::TRect r = d.cell(c, 0);
        for (int x = r.Right - 14; x < r.Right - 2; ++x)
            for (int y = r.Top + 4; y < r.Top + 12; ++y)
                if (px(img, x, y) == plat::clBlack) return true;
        return false;
    };
    struct Case {
        const char* name;
        bool menu, handler;
        int refusedCol;
        bool shown2, shown3;
    } cases[] = {
        {"neither menu nor handler", false, false, -1, true, true},
        {"a menu", true, false, -1, true, true},
        {"a click handler alone", false, true, -1, true, true},
        {"column 3 shows none", true, false, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.g->SetFixedDropDownMenu(c.menu ? &menu : nullptr);
        d.g->OnFixedDropDownClick = nullptr;
        if (c.handler) d.g->OnFixedDropDownClick = [&](QObject*, int, int, plat::TPopupMenu*& m, bool&) { m = &menu; };
        d.g->OnCanShowFixedDropDown = [&](QObject*, int ACol, bool& can) { can = ACol != c.refusedCol; };
        EXPECT_EQ(buttonShown(2), c.shown2);
        EXPECT_EQ(buttonShown(3), c.shown3);
    }
}

// The queries a cell's paint asks before its background event (colours, alignment, the fixed-cell,
// filter and drop-down-button queries) are the program's code too: one that removes rows, removes
// columns or hides the column being painted leaves the layers after it on a cell that may be gone.
TEST(ExGridPaintGraphic, EarlyQueriesThatShrinkTheGridPaintSafely) {
    enum Hook { Color, Align, Fixed, Filter, DropDown };
    for (Hook h : {Color, Align, Fixed, Filter, DropDown})
        for (int change = 0; change < 3; ++change) {
            SCOPED_TRACE(int(h) * 10 + change);
            DialogGrid d(8, 6);
            d.g->ShowModified().SetEnabled(true);
            for (int r = 0; r < 8; ++r) d.g->SetRowModified(r, true);
            plat::TBitmap indicator(8, 8);
            indicator.Canvas().FillRect({0, 0, 8, 8});
            indicator.Canvas().Release();
            d.g->SetRowIndicator(indicator);
            d.g->FocusCell(3, 4);
            d.g->AddCheckBox(4, 5, true, false);
            d.g->SetHoverFixedCells(hfAll);
            d.g->ControlLook().SetFixedDropDownButton(true);
            d.g->SetHoverFixedCell(4, 0);
            d.g->SetFilterDropDownRow(0);
            bool fired = false;
            auto shrink = [&](int ACol, int ARow) {
                if (fired || ACol < 3 || (ARow < 3 && h != Filter && h != DropDown)) return;
                fired = true;
                if (change == 0) d.g->SetRowCount(2);
                if (change == 1) d.g->SetColCount(2);
                if (change == 2) d.g->HideColumn(4);
            };
            if (h == Color)
                d.g->OnGetCellColor = [&](QObject*, int ARow, int ACol, TGridDrawState, QBrush&, QFont&) {
                    shrink(ACol, ARow);
                };
            if (h == Align)
                d.g->OnGetAlignment = [&](QObject*, int ARow, int ACol, TAlignment&, TVAlignment&) {
                    shrink(ACol, ARow);
                };
            if (h == Fixed) d.g->OnIsFixedCell = [&](QObject*, int ARow, int ACol, bool&) { shrink(ACol, ARow); };
            if (h == Filter) d.g->OnGetColumnFilter = [&](QObject*, int Col, QStringList&) { shrink(Col, 0); };
            if (h == DropDown) d.g->OnCanShowFixedDropDown = [&](QObject*, int Col, bool&) { shrink(Col, 0); };
            d.shot();
            EXPECT_TRUE(fired);
            d.shot();
        }
}

// The looks of a header cell, first match wins: hot, the current cell's header, the sort column's
// header (by its real column, past hidden ones), plain. A flat grid leaves out only the plain look.
TEST(ExGridPaintRoad, HeaderLookFollowsTheFirstMatchingCase) {
    constexpr TColor kHover = 0x00C0FF, kActive = 0x0000FF, kSort = 0x00FF00;
    struct Case {
        const char* name;
        bool active, hover, sortFixedCols;
        int sortCol;  // real column, -1 none
        int hideCol;  // real column hidden first, -1 none
        struct Probe {
            int col, row;  // display cell
            TColor inside;  // 0 for the plain look
        } probes[3];
    } cases[] = {
        {"the current cell's headers", true, false, false, -1, -1, {{2, 0, kActive}, {0, 3, kActive}, {3, 0, 0}}},
        {"the hot header before the current cell's", true, true, false, -1, -1,
         {{2, 0, kHover}, {0, 3, kActive}, {1, 0, 0}}},
        {"the sort column behind a hidden column", false, false, false, 3, 1, {{2, 0, kSort}, {3, 0, 0}, {1, 0, 0}}},
        {"the sort column among the fixed columns", false, false, false, 0, -1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"the same with fixed columns sorted", false, false, true, 0, -1, {{0, 0, kSort}, {1, 0, 0}, {2, 0, 0}}},
        {"the current cell's header before the sort column's", true, false, false, 2, -1,
         {{2, 0, kActive}, {0, 3, kActive}, {3, 0, 0}}},
    };
    for (const Case& c : cases)
      for (bool flat : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (flat ? ", flat" : ""));
        DialogGrid d(6, 5);
        d.g->SetFlat(flat);
        d.g->SetHoverFixedCells(hfAll);
        d.g->SetVEZGradientHoverFrom(kHover);
        d.g->SetVEZGradientHoverTo(kHover);
        d.g->SetActiveCellShow(c.active);
        d.g->SetActiveCellColor(kActive);
        d.g->SortSettings().SetHeaderColor(kSort);
        d.g->SortSettings().SetFixedCols(c.sortFixedCols);
        if (c.hideCol >= 0) d.g->HideColumn(c.hideCol);
        d.g->SortSettings().SetColumn(c.sortCol);
        d.g->FocusCell(2, 3);
        if (c.hover) d.g->SetHoverFixedCell(2, 0);
        const QImage img = d.shot();
        for (const auto& p : c.probes) {
            const plat::TRect r = d.cell(p.col, p.row);
            const TColor got = px(img, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
            if (p.inside)
                EXPECT_EQ(got, p.inside) << p.col << "," << p.row;
            else
                EXPECT_TRUE(got != kHover && got != kActive && got != kSort) << p.col << "," << p.row;
        }
    }
}

// A balloon shows what the cell shows: rich text as its plain text, a wide-encoded text decoded.
TEST(ExGridPaintAround, BalloonShowsRichAndWideCellsAsTheirText) {
    DialogGrid d;
    d.g->Balloon().SetEnable(true);
    struct Case {
        const char* name;
        QString stored, shown;
    } cases[] = {
        {"rich text", R"({\rtf1\ansi {\b bold} plain\par})", "bold plain"},
        {"wide text", EncodeWideText(QString::fromUtf8("Grüße \u4e2d")), QString::fromUtf8("Grüße \u4e2d")},
        {"html", "<b>x</b>y", "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.g->SetCells(2, 2, c.stored);
        const plat::TRect r = d.cell(2, 2);
        QString title, text;
        int icon = 0;
        EXPECT_TRUE(d.g->GetBalloonText(QPoint(r.Left + 3, r.Top + 3), title, text, icon));
        EXPECT_EQ(text, c.shown);
    }
}

// The footer strips lie outside the cells' area: the background reaches down to them, with no band
// of the grid's colour above them.
TEST(ExGridPaintAround, BackgroundOutsideTheCellsReachesTheFooterStrips) {
    for (int strip = 0; strip < 2; ++strip) {
        SCOPED_TRACE(strip ? "floating footer" : "search footer");
        DialogGrid d(3);
        d.g->BackGround().SetDisplay(bdGradientVert);
        d.g->BackGround().SetColor(plat::clRed);
        d.g->BackGround().SetColorTo(plat::clBlue);
        d.g->BackGround().SetCells(bcFixed);
        if (strip == 0) d.g->SearchFooter().SetVisible(true);
        if (strip == 1) d.g->FloatingFooter().SetVisible(true);
        QApplication::processEvents();
        const QImage img = d.shot();
        const int ch = d.g->ClientHeight();
        ASSERT_LT(ch, 200 - 20);  // the strip took its room from the cells' area
        for (int y : {d.cell(1, 2).Bottom + 5, ch - 10, ch - 2})
            EXPECT_NE(px(img, 20, y), plat::ColorToRGB(d.g->Color())) << y;
    }
}

// The frame is a window of its own on the screen: a dialog closed while a cell is edited takes it
// away with it, and brings it back around the cell when shown again.
TEST(ExGridPaintAround, FocusWindowGoesAndComesWithItsDialog) {
    DialogGrid d;
    d.g->FocusHelper().SetEnabled(true);
    d.g->FocusCell(2, 2);
    d.g->ShowFocusWindow();
    TGridFocusWindow* w = d.g->FocusWindow();
    ASSERT_TRUE(w->isVisible());
    d.dialog.hide();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    d.dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    const plat::TRect r = d.cell(2, 2);
    EXPECT_EQ(w->pos(), d.g->viewport()->mapToGlobal(QPoint(r.Left - 4, r.Top - 4)));
    // An edit started while the dialog is hidden shows its frame once the dialog shows.
    d.dialog.hide();
    d.g->ShowFocusWindow();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    d.dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    // Once the edit ended, showing the dialog again brings no frame back.
    d.g->HideFocusWindow();
    d.dialog.hide();
    d.dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

// A merged block over 70000 rows of 32000 pixels reaches further than an int counts from its top to
// its bottom: it paints (its text at its top, where it shows) and scrolls without its rectangle's
// size overflowing.
TEST(ExGridPaintAround, MergedBlockLongerThanAnIntCountsPaints) {
    DialogGrid d(70001, 4);
    d.g->SetDefaultRowHeight(32000);
    d.g->SetRowHeights(0, 24);
    d.g->SetCells(2, 1, "merged text");
    d.g->MergeCells(2, 1, 1, 70000);
    d.g->MergeCells(0, 1, 1, 70000);
    const plat::TRect r = d.cell(2, 1);
    EXPECT_GT(int64_t(r.Bottom) - r.Top, 200);
    const QImage top = d.shot();
    EXPECT_TRUE(anyOther(top, {r.Left + 2, 24 + 2, r.Left + 60, 24 + 14}, px(top, r.Left + 70, 24 + 40)));
    d.g->SetTopRow(35000);
    const QImage middle = d.shot();
    // The middle of the block shows its background only.
    EXPECT_FALSE(anyOther(middle, {r.Left + 2, 60, r.Left + 60, 120}, px(middle, r.Left + 30, 90)));
    d.g->SetTopRow(1);
    EXPECT_EQ(d.shot(), top);
}

// A hot header narrower than its drop-down button keeps the button inside itself: the header to
// its left stays as it was.
TEST(ExGridPaintRoad, NarrowHotHeaderKeepsItsDropDownButtonInside) {
    DialogGrid d;
    d.g->SetHoverFixedCells(hfAll);
    d.g->ControlLook().SetFixedDropDownButton(true);
    d.g->SetVEZGradientDownFrom(0xFF8000);
    d.g->SetVEZGradientDownTo(0xFF8000);
    d.g->SetVEZGradientDownBorder(0x800000);
    d.g->SetColWidths(2, 9);
    // The left header less its last pixel column, which the hot header's own edges share.
    const plat::TRect cell = d.cell(1, 0), left{cell.Left, cell.Top, cell.Right - 1, cell.Bottom};
    const QImage plain = d.shot();
    for (bool onButton : {false, true}) {
        SCOPED_TRACE(onButton ? "the button pressed" : "the header pressed");
        d.g->SetHoverFixedCell(2, 0);
        d.g->SetFixedMouseDown(true, onButton);
        const QImage img = d.shot();
        EXPECT_EQ(img.copy(left.toQRect()), plain.copy(left.toQRect()));
        d.g->SetHoverFixedCell(-1, -1);
        d.g->SetFixedMouseDown(false, false);
    }
}

// Hidden columns against a plain model: whatever columns are hidden, the k-th shown column paints
// the k-th real column that is not hidden, its own colour from the store and its real index in the
// paint events; a hidden column's colour shows nowhere.
TEST(ExGridPaintAround, HiddenColumnsPaintTheRealColumnAtEachPlace) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int cols = 3 + int(rng() % 6);
        DialogGrid d(4, cols);
        d.g->SetDefaultColWidth(40);
        const auto colour = [](int real) { return TColor(0x102030 + 0x1F0B05 * (real + 1)) & 0xFFFFFF; };
        for (int c = 0; c < cols; ++c) d.g->SetColors(c, 2, colour(c));
        for (int n = int(rng() % unsigned(cols)); n > 0; --n) d.g->HideColumn(1 + int(rng() % unsigned(cols - 1)));
        if (rng() % 3 == 0) d.g->UnHideColumn(1 + int(rng() % unsigned(cols - 1)));
        std::vector<int> shown;  // the model: real columns in display order
        for (int c = 0; c < cols; ++c)
            if (!d.g->IsHiddenColumn(c)) shown.push_back(c);
        ASSERT_EQ(int(shown.size()), d.g->ColCount());
        std::map<int, int> painted;  // rectangle left -> real column, row 2
        d.g->OnCustomCellDraw = [&](QObject*, QPainter*, int ACol, int ARow, TGridDrawState, const QRect& R, bool) {
            if (ARow == 2) painted[R.left()] = ACol;
        };
        const QImage img = d.shot();
        std::vector<int> order;
        for (const auto& [left, real] : painted) order.push_back(real);
        EXPECT_EQ(order, shown);
        for (int k = 1; k < int(shown.size()); ++k) {
            const plat::TRect r = d.cell(k, 2);
            EXPECT_EQ(px(img, r.Left + r.Width() / 2, r.Bottom - 3), colour(shown[k])) << "display " << k;
        }
        const int y = d.cell(0, 2).Bottom - 3;
        for (int c = 0; c < cols; ++c) {
            if (!d.g->IsHiddenColumn(c)) continue;
            for (int x = 0; x < img.width(); ++x) ASSERT_NE(px(img, x, y), colour(c)) << "hidden " << c << " at " << x;
        }
    }
}

// A node's level comes from a grid file and may be any number up to the row limit: the tree lines of
// its row are drawn for the levels that fall inside the cell, not for every level there is.
TEST(ExGridPaintNodes, TreeLinesOfADeepNodeCostWhatTheCellShows) {
    DialogGrid d;
    d.g->SetFixedCols(0);
    d.g->AddNode(2, 2);
    ASSERT_TRUE(d.g->CellNode().ShowTree());
    // The paint work as the bytes of the recorded drawing.
    const auto paintedAt = [&](int level) {
        d.g->GetCellProperties(0, 2)->SetNodeLevel(level);
        QPicture picture;
        d.g->viewport()->render(&picture);
        return int64_t(picture.size());
    };
    const int64_t shallow = paintedAt(1);
    ASSERT_GT(shallow, 0);
    for (int level : {1000, 100000, gridlimits::kMaxRows / 64}) {
        SCOPED_TRACE(level);
        EXPECT_LT(paintedAt(level), shallow + 4096);
    }
}

// The image list and a file picture the application gave the grid are its own to free: the grid
// paints on without them.
TEST(ExGridPaintGraphic, ImageListAndFilePictureFreedByTheApplicationDrawNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("red.png");
    QImage redImage(16, 16, QImage::Format_ARGB32);
    redImage.fill(Qt::red);
    ASSERT_TRUE(redImage.save(file));
    plat::TBitmap red(16, 16);
    red.Canvas().Brush().SetColor(plat::clRed);
    red.Canvas().FillRect({0, 0, 16, 16});
    red.Canvas().Release();

    DialogGrid d;
    auto* images = new plat::TImageList(16, 16);
    images->Add(red);
    d.g->SetGridImages(images);
    d.g->AddImageIdx(1, 1, 0, haLeft, vaTop);
    auto* picture = new TFilePicture;
    picture->SetFilename(file);
    d.g->AddFilePicture(2, 2, picture, false, noStretch, 0, haLeft, vaTop);
    const plat::TRect imageCell = d.cell(1, 1), pictureCell = d.cell(2, 2);
    QImage img = d.shot();
    ASSERT_EQ(px(img, imageCell.Left + 8, imageCell.Top + 8), plat::clRed);
    ASSERT_EQ(px(img, pictureCell.Left + 8, pictureCell.Top + 8), plat::clRed);

    delete images;
    delete picture;
    EXPECT_EQ(d.g->GridImages(), nullptr);
    EXPECT_EQ(d.g->GetFilePicture(2, 2), nullptr);
    img = d.shot();
    EXPECT_NE(px(img, imageCell.Left + 8, imageCell.Top + 8), plat::clRed);
    EXPECT_NE(px(img, pictureCell.Left + 8, pictureCell.Top + 8), plat::clRed);
}

// ---------------------------------------------------------------- painted ahead of the window

// In a shown window the cells are painted ahead of the window's repaint and the paint event only
// copies that picture: the window shows what the grid paints inside an event of its own (a grab),
// the whole page at first, then only the cell asked for.
TEST(ExGridPaintAhead, TheWindowShowsWhatTheGridPaintsAndOnlyTheCellAskedFor) {
    DialogGrid d(12, 4);
    for (int r = 1; r < 12; ++r)
        for (int c = 1; c < 4; ++c) d.g->SetCells(c, r, QStringLiteral("%1-%2").arg(c).arg(r));
    std::vector<std::pair<int, int>> drawn;
    d.g->OnDrawCell = [&](QObject*, int c, int r, const plat::TRect&, plat::TGridDrawState) {
        drawn.emplace_back(c, r);
    };
    d.focus();
    QWidget* viewport = d.g->viewport();
    auto onScreen = [&] {
        auto* image = dynamic_cast<QImage*>(d.dialog.backingStore()->paintDevice());
        return image ? image->copy(QRect(viewport->mapTo(&d.dialog, QPoint(0, 0)), viewport->size()))
                           .convertToFormat(QImage::Format_RGB32)
                     : QImage();
    };
    auto own = [&] { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    viewport->repaint();
    ASSERT_FALSE(onScreen().isNull()) << "a raster backing store";
    EXPECT_EQ(onScreen(), own());

    drawn.clear();
    d.g->SetCells(2, 3, QStringLiteral("changed"));
    QApplication::processEvents();
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(onScreen(), own());
}

// A wheel step repaints the whole page through the grid's own road: painted once, ahead of the
// window's repaint, not put off by that repaint and painted in a second one.
TEST(ExGridPaintAhead, AWheelStepIsPaintedInOneRepaint) {
    DialogGrid d(60, 4);
    for (int r = 1; r < 60; ++r)
        for (int c = 1; c < 4; ++c) d.g->SetCells(c, r, QStringLiteral("%1-%2").arg(c).arg(r));
    d.focus();
    QWidget* viewport = d.g->viewport();
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    viewport->installEventFilter(&paints);
    int drawn = 0;
    d.g->OnDrawCell = [&](QObject*, int, int, const plat::TRect&, plat::TGridDrawState) { ++drawn; };
    const std::pair<int, int> before{d.g->TopRow(), d.g->Row()};
    const QPointF at(100, 100);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
    EXPECT_NE((std::pair<int, int>{d.g->TopRow(), d.g->Row()}), before) << "the step scrolled or moved";
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(paints.count, 1);
    auto* image = dynamic_cast<QImage*>(d.dialog.backingStore()->paintDevice());
    ASSERT_NE(image, nullptr) << "a raster backing store";
    EXPECT_EQ(image->copy(QRect(viewport->mapTo(&d.dialog, QPoint(0, 0)), viewport->size()))
                  .convertToFormat(QImage::Format_RGB32),
              viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    viewport->removeEventFilter(&paints);
}

// A row left out of a disjunct row selection asks the colour handler again as its cells are
// painted; a handler that frees the grid at any of the paint's asks ends the paint there.
TEST(ExGridPaintAround, AColourHandlerThatFreesTheGridEndsThePaintAtAnyAsk) {
    testing_support::expectEveryCallEndsTheRoad([](int freeAt) {
        QWidget form;
        form.resize(320, 200);
        QPointer<TExStringGrid> g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 180);
        g->SetColCount(3);
        g->SetRowCount(4);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        g->MouseActions().SetDisjunctRowSelect(true);
        g->SetRowSelect(2, true);  // rows 1 and 3 are left out
        form.show();
        QApplication::processEvents();
        int asked = 0;
        g->OnGetCellColor = [&](QObject*, int32_t, int32_t, TGridDrawState, QBrush&, QFont&) {
            if (++asked == freeAt) delete g.data();
        };
        g->viewport()->repaint();
        EXPECT_EQ(g.isNull(), freeAt > 0);
        return asked;
    });
}
