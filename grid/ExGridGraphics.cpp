// Cell graphics: the object and the grid's family of Add, Create, query and Remove operations.
#include "grid/ExGridGraphics.h"

#include "grid/ExGrid.h"
#include "platform/Watch.h"
#include "grid/ExGridCellImages.h"
#include "platform/ImageList.h"

#include <cmath>

// Keeps at most one graphic object per cell, hung on the cell's properties, and measures the room
// each kind needs. An adding method goes through CreateCellGraphic, which replaces what the cell
// held, and then fills general fields whose meaning depends on CellType: CellIndex may be a
// colour, an image index, a padding or a packed size. Lookups by kind go through graphicOfType, so
// a cell with another kind counts as having none. In row check box mode column 0 answers with one
// shared box instead of the stored graphic. Creating a graphic can end with the grid freed, so its
// null result has to be tested before anything else is touched.
int RoundHalfEven(double Value) { return static_cast<int>(std::nearbyint(Value)); }

// ---------------------------------------------------------------- TCellGraphic

TCellGraphic::~TCellGraphic() { freeSlots(); }

// Frees what the graphic owns and clears the slots, so a second run finds only null pointers.
// Borrowed objects are merely forgotten here.
void TCellGraphic::freeSlots() {
    // Lists the graphic always made itself; objects only when it created them.
    delete CellImages;
    CellImages = nullptr;
    delete CellStrings;
    CellStrings = nullptr;
    // One flag covers all four object slots, so a graphic must not hold a created object in one
    // slot and a borrowed one in another.
    if (CellCreated) {
        delete CellBitmap;
        delete CellIcon;
        delete CellObject;
        delete CellFilePicture;
    }
    CellFilePicture = nullptr;
    CellBitmap = CellIcon = nullptr;
    CellObject = nullptr;
}

// Copies value fields only. The bitmap, icon, object, file picture, image list and string list
// slots stay as they are in this graphic, so a caller that needs them has to set them itself.
void TCellGraphic::Assign(const TCellGraphic& Source) {
    CellType = Source.CellType;
    CellVAlign = Source.CellVAlign;
    CellHAlign = Source.CellHAlign;
    CellIndex = Source.CellIndex;
    CellTransparent = Source.CellTransparent;
    CellValue = Source.CellValue;
    CellAngle = Source.CellAngle;
    CellBoolean = Source.CellBoolean;
    CellErrFrom = Source.CellErrFrom;
    CellErrLen = Source.CellErrLen;
    CellText = Source.CellText;
    CellCreated = Source.CellCreated;
}

// Stores the pointer and leaves CellCreated alone: the bitmap stays the caller's unless the caller
// sets that flag afterwards, as CreateBitmap does. A bitmap already in the slot is not freed here.
void TCellGraphic::SetBitmap(plat::TBitmap* ABmp, bool Transparent, TCellHAlign hal, TCellVAlign val) {
    CellType = ctBitmap;
    CellBitmap = ABmp;
    CellTransparent = Transparent;
    CellHAlign = hal;
    CellVAlign = val;
}

// The stretch mode goes into CellAngle and the padding into CellIndex, which is where
// GetPictureSize reads them back. File pictures use the same layout with a null APicture and keep
// their object in CellFilePicture.
void TCellGraphic::SetPicture(QObject* APicture, bool Transparent, TStretchMode StretchMode, int padding,
                              TCellHAlign hal, TCellVAlign val, TCellType Kind) {
    CellType = Kind;
    CellObject = APicture;
    CellTransparent = Transparent;
    CellAngle = StretchMode;
    CellIndex = padding;
    CellHAlign = hal;
    CellVAlign = val;
}

void TCellGraphic::SetIcon(plat::TBitmap* AIcon, TCellHAlign hal, TCellVAlign val) {
    CellType = ctIcon;
    CellIcon = AIcon;
    CellHAlign = hal;
    CellVAlign = val;
}

void TCellGraphic::SetImageIdx(int idx, TCellHAlign hal, TCellVAlign val, TCellType Kind) {
    CellType = Kind;
    CellIndex = idx;
    CellHAlign = hal;
    CellVAlign = val;
}

void TCellGraphic::SetButton(int bw, int bh, const QString& Caption, TCellHAlign hal, TCellVAlign val) {
    CellType = ctButton;
    // Packs both sides into one number, height in the upper 16 bits and width in the lower. A 60
    // by 20 button gives 20 * 65536 + 60 = 1310780. The mask keeps a negative or too large width
    // from spilling into the height. The size and rectangle methods unpack it the same way, so all
    // of them must change together.
    CellIndex = static_cast<int32_t>((static_cast<uint32_t>(bh) << 16) | (static_cast<uint32_t>(bw) & 0xFFFF));
    CellBoolean = false;
    CellText = Caption;
    CellHAlign = hal;
    CellVAlign = val;
}

void TCellGraphic::SetInterfacedCell(QObject* AObject) {
    CellType = ctInterface;
    CellObject = AObject;
}

// Turns the graphic into the rotated kind and brings the angle into 0 to 360 by whole turns: -90
// becomes 270 and 450 becomes 90. 360 itself stays 360, since only larger values are reduced.
void TCellGraphic::SetAngle(int16_t AAngle) {
    CellType = ctRotated;
    int a = AAngle;
    while (a < 0) a += 360;
    while (a > 360) a -= 360;
    CellAngle = a;
}

// Works out the drawn size of a picture in a room of cw by rh. For other kinds Size is left
// untouched, so callers set it to zero first.
void TCellGraphic::GetPictureSize(int cw, int rh, QSize PictureSize, QPoint& Size) const {
    if (CellType != ctPicture && CellType != ctFilePicture) return;
    const int w = PictureSize.width(), h = PictureSize.height();
    // The padding comes off once for each direction, not once for each side: a 100 wide room with
    // padding 4 leaves 96.
    const int a = cw - CellIndex, b = rh - CellIndex;
    const bool fits = a >= w && b >= h;
    // Scales by the smaller of the two ratios so that both sides stay inside the room. A 50 by 50
    // picture in 200 by 100 has ratios 4 and 2, and gives 100 by 100. An empty side counts as
    // ratio 1, which avoids a division by zero.
    auto aspect = [&](bool capAtOne) {
        double rx = w <= 0 ? 1.0 : double(a) / w;
        double ry = h <= 0 ? 1.0 : double(b) / h;
        // With the cap the picture is never enlarged. A 400 by 100 picture in 200 by 100 has
        // ratios 0.5 and 1, and gives 200 by 50.
        if (capAtOne) {
            rx = std::min(rx, 1.0);
            ry = std::min(ry, 1.0);
        }
        // The side that limits the scale takes the room's own value when uncapped, so it fills the
        // room exactly instead of depending on a rounded product. The other side is rounded, with
        // ties going to the even number under the default rounding mode: 2.5 gives 2 and 3.5 gives
        // 4.
        if (rx >= ry) return QPoint(RoundHalfEven(w * ry), capAtOne ? RoundHalfEven(h * ry) : b);
        return QPoint(capAtOne ? RoundHalfEven(w * rx) : a, RoundHalfEven(h * rx));
    };
    // CellAngle holds the stretch mode for both picture kinds. A value outside these five leaves
    // Size as the caller set it.
    switch (static_cast<TStretchMode>(CellAngle)) {
    case noStretch: Size = QPoint(w, h); break;
    case Stretch: Size = QPoint(a, b); break;
    // A picture that does not fit takes the whole room in both directions, so its proportions can
    // change: 400 by 50 in a room of 200 by 100 becomes 200 by 100. The aspect ratio variant below
    // gives 200 by 25 instead.
    case Shrink: Size = fits ? QPoint(w, h) : QPoint(a, b); break;
    case StretchWithAspectRatio: Size = aspect(false); break;
    case ShrinkWithAspectRatio: Size = fits ? QPoint(w, h) : aspect(true); break;
    }
}

// ---------------------------------------------------------------- the grid's graphic family

TCellGraphic* TExStringGrid::ownGraphic(int ACol, int ARow) const {
    // Negative coordinates mean no cell and are answered here, before the grid's storage is asked.
    if (ACol < 0 || ARow < 0) return nullptr;
    // A cell may hold an object of another class. The cast turns that into null, so such an object
    // is never filled in, replaced as a graphic or deleted by the methods here.
    return dynamic_cast<TCellGraphic*>(GetGraphicObjectEx(ACol, ARow));
}

// True where the shared row box stands in for the cell's content: column 0 while row selection by
// check box is on. A stored graphic is covered by the box, but an object of another class keeps
// the box away.
bool TExStringGrid::showsRowCheckBox(int ACol, int ARow) const {
    if (ACol != 0 || ARow < 0 || !FMouseActions->HotmailRowSelect()) return false;
    QObject* o = GetGraphicObjectEx(0, ARow);
    return !o || dynamic_cast<TCellGraphic*>(o);
}

// Returns the graphic the cell shows, which is its own stored one or the shared row box. The
// shared box is filled anew at each call, so its state holds only until the next call for another
// row. The grid owns it: callers must not delete it or keep the pointer as belonging to one cell.
TCellGraphic* TExStringGrid::GetCellGraphic(int ACol, int ARow) {
    if (!showsRowCheckBox(ACol, ARow)) return ownGraphic(ACol, ARow);
    if (!FRowCheckBox) FRowCheckBox = std::make_unique<TCellGraphic>();
    TCellGraphic& box = *FRowCheckBox;
    box.CellType = ctRowCheckBox;
    box.CellTransparent = ControlLook().ControlStyle() == csFlat;
    if (ARow == 0) {
        // The header box: all rows, some rows (grey) or none, of the rows the user sees (not the
        // header's own flag, nor hidden rows kept by stored row).
        const int data = RowCount() - FixedRows();
        int n = 0;
        for (int r = FixedRows(); r < RowCount(); ++r)
            n += GetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(r) : r);
        // With 11 rows of which 1 is fixed there are 10 data rows. 4 selected rows give the grey
        // state, CellAngle 1 and CellBoolean false; all 10 give CellAngle 0 and CellBoolean true;
        // none gives 0 and false.
        box.CellAngle = n > 0 && n < data ? 1 : 0;
        box.CellBoolean = n >= data;
    } else {
        // The box is shared, so a grey state left by a call for the header has to be cleared for
        // an ordinary row.
        box.CellAngle = 0;
        // The selection flags stand by display row unless they are kept by real row.
        box.CellBoolean =
            ARow < RowCount() && GetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(ARow) : ARow);
    }
    return &box;
}

// Column 0 is settled without building the shared box while row check boxes are on, which spares
// the header row a count over all rows. The result ctEmpty stands both for a cell with no graphic
// and for a graphic that only carries a marker.
TCellType TExStringGrid::GetCellType(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0) return ctEmpty;
    if (FMouseActions->HotmailRowSelect() && ACol == 0) return showsRowCheckBox(ACol, ARow) ? ctRowCheckBox : ctEmpty;
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    return g ? g->CellType : ctEmpty;
}

// The common lookup behind the queries and setters by kind. While column 0 shows row check boxes,
// a bitmap or comment stored there is not found, because the shared box is what gets compared.
TCellGraphic* TExStringGrid::graphicOfType(int ACol, int ARow, TCellType CellType) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    return g && g->CellType == CellType ? g : nullptr;
}

// Puts a blank graphic into the cell and frees the one it replaces. The result belongs to the cell
// and the caller only fills it in. The old graphic is looked up with ownGraphic, so the shared row
// box can never be the one deleted.
TCellGraphic* TExStringGrid::CreateCellGraphic(int ACol, int ARow) {
    TCellGraphic* old = ownGraphic(ACol, ARow);
    // Stored before anything is freed: a cell outside the grid raises and changes nothing.
    auto fresh = std::make_unique<TCellGraphic>();
    // New properties for it ask the look handlers, which may free the grid: null then, and the
    // caller touches nothing of the grid again.
    const plat::TWatch alive(this);
    // The local pointer still owns the new graphic during this call, so it is freed if the call
    // raises.
    SetGraphicObjectEx(ACol, ARow, fresh.get());
    if (!alive.alive()) return nullptr;
    // By now the cell points at the new graphic, so nothing reaches the old one any more through
    // the cell.
    delete old;
    TCellGraphic* g = fresh.release();
    // ACol is a stored column, while repainting goes by shown columns. With one column hidden
    // before it, stored column 5 is shown as column 4, and that is the cell to repaint.
    if (NumHiddenColumns() > 0 && DisplColIndex(ACol) != ACol) RepaintCell(DisplColIndex(ACol), ARow);
    return g;
}

// Removes whatever graphic the cell shows. For the shared row box nothing is freed, yet the cell
// is repainted and the result is true.
bool TExStringGrid::RemoveCellGraphic(int ACol, int ARow) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return false;
    // Only the cell's own graphic is freed; shared check boxes are never stored in a cell.
    if (g == ownGraphic(ACol, ARow)) {
        // The cell lets go of the graphic before it is deleted, so the properties never point at
        // freed memory.
        takeOwnGraphic(ACol, ARow);
        delete g;
    }
    // A grid being destroyed is not asked to paint again.
    if (!IsDestroying()) RepaintCell(DisplColIndex(ACol), ARow);
    return true;
}

void TExStringGrid::takeOwnGraphic(int ACol, int ARow) {
    // The properties that hold the graphic are there: none are made, so no look handler is asked.
    // Cleared while the grid is destroyed too, so they never keep a graphic freed before them.
    if (TCellProperties* p = CellHasProperties(ACol, ARow) ? GridObjects(ACol, ARow) : nullptr)
        p->SetGraphicObject(nullptr);
}

// The kind is checked first and the removal runs only on a match, so a cell with another kind is
// left alone and answers false.
bool TExStringGrid::RemoveCellGraphicOfType(int ACol, int ARow, TCellType CellType) {
    return GetCellType(ACol, ARow) == CellType && RemoveCellGraphic(ACol, ARow);
}

// Nodes and summaries are looked for in column 0 only. While that column shows row check boxes,
// neither is found.
bool TExStringGrid::IsNode(int ARow) { return ARow >= 0 && GetCellType(0, ARow) == ctNode; }
bool TExStringGrid::IsSummary(int ARow) { return ARow >= 0 && GetCellType(0, ARow) == ctSummary; }

// bitmaps

void TExStringGrid::AddBitmap(int ACol, int ARow, plat::TBitmap* ABmp, bool Transparent, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    // CellCreated is not set, so the bitmap remains the caller's to free.
    g->SetBitmap(ABmp, Transparent, TCellHAlign(hal), TCellVAlign(val));
}

plat::TBitmap* TExStringGrid::CreateBitmap(int ACol, int ARow, bool Transparent, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    g->SetBitmap(new plat::TBitmap, Transparent, TCellHAlign(hal), TCellVAlign(val));
    // Hands the new bitmap over to the graphic, which deletes it with itself. The returned pointer
    // therefore ends when the graphic is removed or another Add call replaces it.
    g->CellCreated = true;
    return g->CellBitmap;
}

plat::TBitmap* TExStringGrid::GetBitmap(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctBitmap);
    return g ? g->CellBitmap : nullptr;
}

bool TExStringGrid::RemoveBitmap(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctBitmap); }

// comments

void TExStringGrid::AddComment(int ACol, int ARow, const QString& Comment) {
    // The look's comment colour is copied into the graphic now, so a later change of look does not
    // recolour comments that already exist.
    AddColorComment(ACol, ARow, Comment, ControlLook().CommentColor());
}

void TExStringGrid::AddColorComment(int ACol, int ARow, const QString& Comment, TColor Color) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctComment;
    g->CellHAlign = haLeft;
    g->CellVAlign = vaTop;
    g->CellText = Comment;
    // A comment keeps its colour in the index field, as a number.
    g->CellIndex = static_cast<int32_t>(Color);
}

QString TExStringGrid::GetComment(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctComment);
    return g ? g->CellText : QString();
}

// Adds a comment to a cell without a graphic and changes the text of an existing one, keeping its
// colour. A cell with any other kind is left as it is. An empty Value leaves a comment with empty
// text; it does not remove it.
void TExStringGrid::SetComment(int ACol, int ARow, const QString& Value) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g)
        AddComment(ACol, ARow, Value);
    else if (g->CellType == ctComment) {
        g->CellText = Value;
        RepaintCell(DisplColIndex(ACol), ARow);
    }
}

// The text is written only when there is a comment, so on false the caller's string keeps its old
// value.
bool TExStringGrid::IsComment(int ACol, int ARow, QString& Comment) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctComment);
    if (g) Comment = g->CellText;
    return g != nullptr;
}

bool TExStringGrid::RemoveComment(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctComment); }

// progress bars

void TExStringGrid::AddProgress(int ACol, int ARow, TColor FGColor, TColor BKColor) {
    (void)addProgress(ACol, ARow, FGColor, BKColor);
}

// Builds the plain bar and returns it, so that addProgressEx and AddProgressFormatted can refine
// the same graphic without creating a second one.
TCellGraphic* TExStringGrid::addProgress(int ACol, int ARow, TColor FGColor, TColor BKColor) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    g->CellType = ctProgress;
    g->CellHAlign = haLeft;
    g->CellVAlign = vaTop;
    g->CellColor = FGColor;
    g->CellColor2 = BKColor;
    // The lower and upper limits of the bar, 0 to 100 unless AddProgressFormatted writes others.
    // They share their fields with the marker range, which is why a marker removal skips this
    // kind.
    g->CellErrFrom = 0;
    g->CellErrLen = 100;
    g->CellText.clear();
    g->CellBoolean = false;
    // The graphic made the cell's properties: none are made here.
    if (AutoNumAlign())
        if (TCellProperties* p = CellHasProperties(ACol, ARow) ? GridObjects(ACol, ARow) : nullptr)
            p->SetAlignment(taRightJustify);
    return g;
}

bool TExStringGrid::HasProgress(int ACol, int ARow) { return graphicOfType(ACol, ARow, ctProgress) != nullptr; }
bool TExStringGrid::RemoveProgress(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctProgress); }

// rotated text

void TExStringGrid::AddRotated(int ACol, int ARow, int16_t AAngle, const QString& S) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetAngle(AAngle);
    // The graphic holds only the angle; the text to be rotated is the cell's own text.
    SetCells(ACol, ARow, S);
}

// Changes the graphic in place when there is one, whatever its kind, and creates one otherwise.
// Unlike AddRotated it leaves the cell's text alone.
void TExStringGrid::SetRotated(int ACol, int ARow, int16_t AAngle) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    // New properties ask the look handlers, which may free the grid.
    if (!g && !(g = CreateCellGraphic(ACol, ARow))) return;
    g->SetAngle(AAngle);
    RepaintCell(DisplColIndex(ACol), ARow);
}

// AAngle is written only when the cell is rotated.
bool TExStringGrid::IsRotated(int ACol, int ARow, int& AAngle) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctRotated);
    if (g) AAngle = g->CellAngle;
    return g != nullptr;
}

bool TExStringGrid::RemoveRotated(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctRotated); }

// shapes

void TExStringGrid::AddShape(int ACol, int ARow, int Shape, TColor FillColor, TColor LineColor, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctShape;
    // A shape spreads its data over general fields: the shape number here, the fill colour in
    // CellIndex and the line colour in CellColor. SetShapeColor and GetShapeColor rely on the fill
    // being in CellIndex.
    g->CellAngle = Shape;
    g->CellIndex = static_cast<int32_t>(FillColor);
    g->CellColor = LineColor;
    g->CellHAlign = TCellHAlign(hal);
    g->CellVAlign = TCellVAlign(val);
}

void TExStringGrid::SetShapeColor(int ACol, int ARow, TColor FillColor) {
    if (TCellGraphic* g = graphicOfType(ACol, ARow, ctShape)) {
        g->CellIndex = static_cast<int32_t>(FillColor);
        RepaintCell(DisplColIndex(ACol), ARow);
    }
}

// clNone is the answer for a cell without a shape, and a shape filled with clNone gives the same,
// so the result alone does not prove that a shape is there.
TColor TExStringGrid::GetShapeColor(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctShape);
    return g ? static_cast<TColor>(g->CellIndex) : plat::clNone;
}

bool TExStringGrid::RemoveShape(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctShape); }

// cell scroll bars

void TExStringGrid::AddScrollBar(int ACol, int ARow, bool AutoRange) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctScrollbar;
    // For a scroll bar CellAngle is the page size, CellErrFrom the range and CellIndex the
    // position. A new bar starts with page size 0 and range 100.
    g->CellAngle = 0;
    g->CellErrFrom = 100;
    g->CellBoolean = AutoRange;
}

bool TExStringGrid::HasScrollBar(int ACol, int ARow) { return graphicOfType(ACol, ARow, ctScrollbar) != nullptr; }

// Looks the bar up at the base cell, so a call for a cell that BaseCell maps elsewhere reaches the
// same bar. Pos is stored as given and is not limited to the range.
void TExStringGrid::SetScrollPosition(int ACol, int ARow, int Pos) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    if (TCellGraphic* g = graphicOfType(b.X, b.Y, ctScrollbar)) {
        g->CellIndex = Pos;
        RepaintCell(DisplColIndex(b.X), b.Y);
    }
}

// -1 means that the cell has no scroll bar.
int TExStringGrid::GetScrollPosition(int ACol, int ARow) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    const TCellGraphic* g = graphicOfType(b.X, b.Y, ctScrollbar);
    return g ? g->CellIndex : -1;
}

void TExStringGrid::SetScrollProp(int ACol, int ARow, TScrollProp Prop) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    if (TCellGraphic* g = graphicOfType(b.X, b.Y, ctScrollbar)) {
        g->CellAngle = Prop.PageSize;
        g->CellErrFrom = Prop.Range;
        RepaintCell(DisplColIndex(b.X), b.Y);
    }
}

// Gives back the page size and range written by SetScrollProp, or a default TScrollProp when there
// is no bar.
TScrollProp TExStringGrid::GetScrollProp(int ACol, int ARow) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    const TCellGraphic* g = graphicOfType(b.X, b.Y, ctScrollbar);
    return g ? TScrollProp{g->CellAngle, g->CellErrFrom} : TScrollProp{};
}

bool TExStringGrid::RemoveScrollBar(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctScrollbar); }

// markers: a range on whatever graphic the cell has

namespace {
// Kinds that keep their own numbers where a marker keeps its range (limits, a scroll range, the
// sub-node count): a marker removal must not wipe them.
bool markerFieldsTaken(TCellType t) {
    return t == ctProgress || t == ctXPProgress || t == ctScrollbar || t == ctNode;
}
}  // namespace

void TExStringGrid::AddMarker(int ACol, int ARow, int ErrPos, int ErrLen) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) {
        g = CreateCellGraphic(ACol, ARow);
        if (!g) return;  // a look handler asked for the new properties freed the grid
        // A cell without a graphic gets one that exists only to carry the range. The type ctEmpty
        // marks it as such, and the marker removals delete it by that mark.
        g->CellType = ctEmpty;
    }
    g->CellErrFrom = ErrPos;
    g->CellErrLen = ErrLen;
    RepaintCell(DisplColIndex(ACol), ARow);
}

// Both results are always written, with zeros for a cell without a graphic.
void TExStringGrid::GetMarker(int ACol, int ARow, int& ErrPos, int& ErrLen) {
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    ErrPos = g ? g->CellErrFrom : 0;
    ErrLen = g ? g->CellErrLen : 0;
}

void TExStringGrid::RemoveMarker(int ACol, int ARow) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return;
    // This graphic was made for the marker alone, so it goes as a whole rather than staying behind
    // with an empty range.
    if (g->CellType == ctEmpty) {
        RemoveCellGraphic(ACol, ARow);
        return;
    }
    if (markerFieldsTaken(g->CellType)) return;
    // Position 0 with length 0 is the state without a marker; RemoveAllMarkers tests for the same
    // pair.
    g->CellErrFrom = 0;
    g->CellErrLen = 0;
    RepaintCell(DisplColIndex(ACol), ARow);
}

// expand buttons

void TExStringGrid::AddExpand(int ACol, int ARow, int ExpandedHeight) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctExpand;
    g->CellAngle = ExpandedHeight;
    g->CellVar = false;
    // The row's height at this moment becomes the collapsed height, and CellAngle above holds the
    // expanded one. A later change of the row height is not followed.
    g->CellIndex = RowHeights(ARow);
}

// Flips the state and returns the new one. Neither the row height nor the painting is touched
// here; GetExpandHeight gives the height that goes with the state. The result false means either
// collapsed just now or no graphic at all.
bool TExStringGrid::ToggleExpand(int ACol, int ARow) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    TCellGraphic* g = GetCellGraphic(b.X, b.Y);
    if (!g) return false;
    g->CellVar = !g->CellVar.toBool();
    return g->CellVar.toBool();
}

bool TExStringGrid::GetExpandState(int ACol, int ARow) {
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    return g && g->CellVar.toBool();
}

// Without a graphic the default row height is returned, so the caller gets a usable height in
// either case.
int TExStringGrid::GetExpandHeight(int ACol, int ARow, bool Expanded) {
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return DefaultRowHeight();
    return Expanded ? g->CellAngle : g->CellIndex;
}

bool TExStringGrid::HasExpand(int ACol, int ARow) { return graphicOfType(ACol, ARow, ctExpand) != nullptr; }
bool TExStringGrid::RemoveExpand(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctExpand); }

// balloons: a graphic of their own, or a list attached to a check box or radio button

void TExStringGrid::AddBalloon(int ACol, int ARow, const QString& Title, const QString& Text, int Icon) {
    // There are three cases: an empty cell gets a graphic of its own, a check box or radio button
    // gets the balloon attached, and a cell with any other graphic is left unchanged.
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) {
        g = CreateCellGraphic(ACol, ARow);
        if (!g) return;  // a look handler asked for the new properties freed the grid
        g->CellType = ctBalloon;
        g->CellAngle = 0;
    } else if (g->CellType == ctCheckBox || g->CellType == ctDataCheckBox || g->CellType == ctRadioButton) {
        // 1 marks an attached balloon. IsBalloon and RemoveBalloon ask for this value, because the
        // type of the graphic stays that of the check box or radio button.
        g->CellAngle = 1;
    } else {
        return;
    }
    // A check box or radio button may already carry a list from an earlier call, which would be
    // lost without being freed. Deleting null does nothing for a new graphic.
    delete g->CellStrings;
    g->CellStrings = new QStringList{Title, Text};
    g->CellIndex = Icon;
}

// Recognises both a balloon of its own and an attached one. Title, Text and Icon are written only
// when the result is true.
bool TExStringGrid::IsBalloon(int ACol, int ARow, QString& Title, QString& Text, int& Icon) {
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g || !g->CellStrings) return false;
    const bool own = g->CellType == ctBalloon;
    const bool attached = (g->CellType == ctCheckBox || g->CellType == ctDataCheckBox ||
                           g->CellType == ctRadioButton) && g->CellAngle == 1;
    if (!own && !attached) return false;
    // value() gives an empty string for a missing entry, so a list shorter than two does not fail
    // here.
    Title = g->CellStrings->value(0);
    Text = g->CellStrings->value(1);
    Icon = g->CellIndex;
    return true;
}

// Finds only a balloon that is the cell's own graphic; IsBalloon also reports attached ones.
bool TExStringGrid::HasBalloon(int ACol, int ARow) { return graphicOfType(ACol, ARow, ctBalloon) != nullptr; }

bool TExStringGrid::RemoveBalloon(int ACol, int ARow) {
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return false;
    if (g->CellType == ctBalloon) return RemoveCellGraphic(ACol, ARow);
    if (g->CellAngle == 1 && g->CellStrings &&
        (g->CellType == ctCheckBox || g->CellType == ctDataCheckBox || g->CellType == ctRadioButton)) {
        // Only the balloon leaves. The check box or radio button stays in its cell, and clearing
        // the mark and the pointer returns it to the state without a balloon.
        delete g->CellStrings;
        g->CellStrings = nullptr;
        g->CellAngle = 0;
        return true;
    }
    return false;
}

// pictures

void TExStringGrid::AddPicture(int ACol, int ARow, THTMLPicture* APicture, bool Transparent,
                               TStretchMode StretchMode, int Padding, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetPicture(APicture, Transparent, StretchMode, Padding, TCellHAlign(hal),
                                              TCellVAlign(val));
}

THTMLPicture* TExStringGrid::CreatePicture(int ACol, int ARow, bool Transparent, TStretchMode StretchMode,
                                           int Padding, int hal, int val) {
    // Made once the cell has taken its graphic: a cell outside the grid raises with nothing made.
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    auto* pic = new THTMLPicture;
    g->SetPicture(pic, Transparent, StretchMode, Padding, TCellHAlign(hal), TCellVAlign(val));
    // From here the graphic owns the picture and deletes it, so the caller gets a pointer to use
    // and not to free.
    g->CellCreated = true;
    return pic;
}

THTMLPicture* TExStringGrid::GetPicture(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctPicture);
    return g ? dynamic_cast<THTMLPicture*>(g->CellObject.data()) : nullptr;
}

bool TExStringGrid::RemovePicture(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctPicture); }

void TExStringGrid::AddFilePicture(int ACol, int ARow, TFilePicture* APicture, bool Transparent,
                                   TStretchMode StretchMode, int Padding, int hal, int val) {
    (void)addFilePicture(ACol, ARow, APicture, Transparent, StretchMode, Padding, hal, val);
}

TCellGraphic* TExStringGrid::addFilePicture(int ACol, int ARow, TFilePicture* APicture, bool Transparent,
                                            TStretchMode StretchMode, int Padding, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    // Shares the stretch and padding layout with ordinary pictures. The object slot stays null,
    // since a file picture is held in its own slot.
    g->SetPicture(nullptr, Transparent, StretchMode, Padding, TCellHAlign(hal), TCellVAlign(val), ctFilePicture);
    g->CellFilePicture = APicture;
    return g;
}

TFilePicture* TExStringGrid::CreateFilePicture(int ACol, int ARow, bool Transparent, TStretchMode StretchMode,
                                               int Padding, int hal, int val) {
    TCellGraphic* g = addFilePicture(ACol, ARow, nullptr, Transparent, StretchMode, Padding, hal, val);
    if (!g) return nullptr;  // the grid went, and the picture would have gone with it
    g->CellFilePicture = new TFilePicture;
    g->CellCreated = true;
    return g->CellFilePicture;
}

TFilePicture* TExStringGrid::GetFilePicture(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctFilePicture);
    return g ? g->CellFilePicture : nullptr;
}

bool TExStringGrid::RemoveFilePicture(int ACol, int ARow) {
    return RemoveCellGraphicOfType(ACol, ARow, ctFilePicture);
}

// Gives the natural size that GetPictureSize scales from. A file picture slot that is still null,
// or an object of another class, gives 0 by 0.
QSize TExStringGrid::pictureSize(const TCellGraphic& G) const {
    if (G.CellType == ctFilePicture && G.CellFilePicture)
        return {G.CellFilePicture->Width(), G.CellFilePicture->Height()};
    if (const auto* pic = dynamic_cast<const THTMLPicture*>(G.CellObject.data())) return {pic->Width(), pic->Height()};
    return {0, 0};
}

// icons and image lists

void TExStringGrid::AddIcon(int ACol, int ARow, plat::TBitmap* AIcon, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetIcon(AIcon, TCellHAlign(hal), TCellVAlign(val));
}

plat::TBitmap* TExStringGrid::CreateIcon(int ACol, int ARow, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    g->SetIcon(new plat::TBitmap, TCellHAlign(hal), TCellVAlign(val));
    g->CellCreated = true;
    return g->CellIcon;
}

bool TExStringGrid::RemoveIcon(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctIcon); }

void TExStringGrid::AddImageIdx(int ACol, int ARow, int Aidx, int hal, int val) {
    // Without an image list nothing is changed, and a graphic already in the cell stays.
    if (!GetGridImages()) return;
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetImageIdx(Aidx, TCellHAlign(hal), TCellVAlign(val));
}

// idx is written only on success. Data images are a separate kind and are not found here.
bool TExStringGrid::GetImageIdx(int ACol, int ARow, int& idx) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctImageList);
    if (!GetGridImages() || !g) return false;
    idx = g->CellIndex;
    return true;
}

void TExStringGrid::SetImageIdx(int ACol, int ARow, int Idx) {
    TCellGraphic* g = graphicOfType(ACol, ARow, ctImageList);
    if (!GetGridImages() || !g) return;
    g->CellIndex = Idx;
    RepaintCell(DisplColIndex(ACol), ARow);
}

bool TExStringGrid::RemoveImageIdx(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctImageList); }

void TExStringGrid::AddDataImage(int ACol, int ARow, int Aidx, int hal, int val) {
    if (!GetGridImages()) return;
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetImageIdx(Aidx, TCellHAlign(hal), TCellVAlign(val), ctDataImage);
    // The stored text decides: a display hook may show something for an empty cell.
    if (storedText(ACol, ARow).isEmpty()) SetInts(ACol, ARow, Aidx);
}

bool TExStringGrid::HasDataImage(int ACol, int ARow) { return CellTypeInSet(ACol, ARow, {ctDataImage}); }

bool TExStringGrid::RemoveDataImage(int ACol, int ARow) {
    if (!RemoveCellGraphicOfType(ACol, ARow, ctDataImage)) return false;
    // The text goes together with the image, since AddDataImage may have written the image number
    // there. Text that was in the cell before is cleared as well.
    SetCells(ACol, ARow, QString());
    return true;
}

namespace gridimages {

namespace {
// Counts the cells asked by the repaint handlers below, separately for each thread. It shows how
// much searching a list change costs.
thread_local uint64_t cellLookups = 0;
}  // namespace

uint64_t CellLookups() { return cellLookups; }

void RepaintOnChange(TExStringGrid& Grid, TIntList* List, int ACol, int ARow) {
    // The cell shows every change of its list. Rows and columns may have moved since the list was
    // made (a sort, a row or column move, rows inserted or hidden above): the list's row is the one
    // its record stands at now, which a pin on the record answers without a walk (after the rows
    // moved, one pass finds every pinned record at once), and its column, the one among that row's
    // cells that holds it. A row hidden shows nothing, and neither does a list no cell holds.
    List->OnChange = [grid = QPointer<TExStringGrid>(&Grid), List, col = ACol,
                      pin = Grid.PinRow(ARow)](QObject*, int, int) mutable {
        // The guarded pointer turns null when the grid is destroyed, so a list that changes after
        // that does nothing.
        if (!grid) return;
        TExStringGrid& g = *grid;
        // A negative row means that the record is not among the shown rows now.
        const int row = g.PinnedRow(pin);
        if (row < 0) return;
        const auto holds = [&](int c) {
            ++cellLookups;
            // The list is recognised by its address and is only compared, so the handler needs
            // nothing else from it.
            return g.GetCellImages(c, row) == List;
        };
        // The last known column is tried first, so the usual change costs one lookup. The walk
        // over the row's objects runs only after the column has moved.
        if (!holds(col)) {
            int found = -1;
            g.Store().ForEachObjectOfRow(row, [&](int c, const plat::TGridObject*) {
                // The walk has no early stop, so once a column is found the remaining ones are
                // skipped without a lookup.
                if (found < 0 && c != col && holds(c)) found = c;
            });
            if (found < 0) return;
            // Remembered for the next change. After a move from column 3 to 5 the first change
            // searches, and later ones find column 5 at once.
            col = found;
        }
        // The column is a stored one; the grid repaints by shown columns.
        if (g.IsHiddenColumn(col)) return;
        g.RepaintCell(g.DisplColIndex(col), row);
    };
}

}  // namespace gridimages

void TExStringGrid::AddMultiImage(int ACol, int ARow, int Dir, int hal, int val) {
    if (!GetGridImages()) return;
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctImages;
    // Direction 0 puts the images side by side, any other value puts them one below another. Three
    // images of 16 by 16 measure 48 by 16 or 16 by 48.
    g->CellBoolean = Dir == 0;
    g->CellHAlign = TCellHAlign(hal);
    g->CellVAlign = TCellVAlign(val);
    TIntList* list = new TIntList(ACol, ARow);
    g->CellImages = list;
    g->CellCreated = true;
    // Connected last, when the list already sits in the cell: the handler finds its cell by
    // looking for this list in the grid.
    gridimages::RepaintOnChange(*this, list, ACol, ARow);
}

TIntList* TExStringGrid::GetCellImages(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctImages);
    return g ? g->CellImages : nullptr;
}

bool TExStringGrid::RemoveMultiImage(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctImages); }

// A key for comparing the images of cells: the address for a bitmap or icon, the index for an
// image from the list. Two cells sharing one bitmap object give the same key, while equal pictures
// in two objects do not. Other kinds and empty cells give -1.
intptr_t TExStringGrid::GetCellImageKey(int ACol, int ARow) {
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return -1;
    switch (g->CellType) {
    case ctBitmap: return reinterpret_cast<intptr_t>(g->CellBitmap);
    case ctIcon: return reinterpret_cast<intptr_t>(g->CellIcon);
    case ctImageList: return g->CellIndex;
    default: return -1;
    }
}

// progress kinds

void TExStringGrid::AddProgressEx(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor,
                                  TColor BKTextColor) {
    (void)addProgressEx(ACol, ARow, FGColor, FGTextColor, BKColor, BKTextColor);
}

TCellGraphic* TExStringGrid::addProgressEx(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor,
                                           TColor BKTextColor) {
    TCellGraphic* g = addProgress(ACol, ARow, FGColor, BKColor);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    // The flag sets this bar apart from the plain one, which has it off. The text colours go into
    // CellIndex and CellAngle.
    g->CellBoolean = true;
    g->CellIndex = static_cast<int32_t>(FGTextColor);
    g->CellAngle = static_cast<int32_t>(BKTextColor);
    return g;
}

void TExStringGrid::AddProgressFormatted(int ACol, int ARow, TColor FGColor, TColor FGTextColor, TColor BKColor,
                                         TColor BKTextColor, const QString& Fmt, int Min, int Max) {
    TCellGraphic* g = addProgressEx(ACol, ARow, FGColor, FGTextColor, BKColor, BKTextColor);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellText = Fmt;
    // Replaces the limits of 0 and 100 that addProgress wrote.
    g->CellErrFrom = Min;
    g->CellErrLen = Max;
}

void TExStringGrid::AddExProgress(int ACol, int ARow, int Min, int Max) {
    // Creates its graphic directly instead of through addProgress, so the cell's alignment is not
    // changed for this kind.
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctXPProgress;
    g->CellHAlign = haLeft;
    g->CellVAlign = vaTop;
    g->CellErrFrom = Min;
    g->CellErrLen = Max;
    g->CellBoolean = false;
    g->CellText.clear();
}

bool TExStringGrid::RemoveExProgress(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctXPProgress); }

void TExStringGrid::AddProgressPie(int ACol, int ARow, TColor Color, int Value) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctProgressPie;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = vaTop;
    g->CellColor = Color;
    // The pie's value is kept in the angle field, stored as given; SetProgressPie updates the same
    // field.
    g->CellAngle = Value;
}

void TExStringGrid::SetProgressPie(int ACol, int ARow, int Value) {
    if (TCellGraphic* g = graphicOfType(ACol, ARow, ctProgressPie)) {
        g->CellAngle = Value;
        RepaintCell(DisplColIndex(ACol), ARow);
    }
}

bool TExStringGrid::RemoveProgressPie(int ACol, int ARow) {
    return RemoveCellGraphicOfType(ACol, ARow, ctProgressPie);
}

void TExStringGrid::AddRangeIndicator(int ACol, int ARow, int Range, TColor NegColor, TColor PosColor,
                                      bool ShowValue) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctRangeIndicator;
    g->CellHAlign = haLeft;
    g->CellVAlign = vaTop;
    g->CellIndex = Range;
    g->CellColor = NegColor;
    g->CellColor2 = PosColor;
    g->CellBoolean = ShowValue;
}

bool TExStringGrid::RemoveRangeIndicator(int ACol, int ARow) {
    return RemoveCellGraphicOfType(ACol, ARow, ctRangeIndicator);
}

void TExStringGrid::AddRating(int ACol, int ARow, int Scale, TColor FillColor, TColor EmptyColor) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctRating;
    g->CellHAlign = haFull;
    // The scale is kept in CellAngle and the two colours in CellIndex and CellColor. Although the
    // alignment is full width, CalcCellGraphicRect measures a rating by its stars.
    g->CellAngle = Scale;
    g->CellIndex = static_cast<int32_t>(FillColor);
    g->CellColor = EmptyColor;
}

bool TExStringGrid::HasRating(int ACol, int ARow) { return graphicOfType(ACol, ARow, ctRating) != nullptr; }
bool TExStringGrid::RemoveRating(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctRating); }

// buttons

void TExStringGrid::AddButton(int ACol, int ARow, int bw, int bh, const QString& Caption, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetButton(bw, bh, Caption, TCellHAlign(hal), TCellVAlign(val));
}

void TExStringGrid::AddBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption, plat::TBitmap* Glyph,
                                 int hal, int val) {
    (void)addBitButton(ACol, ARow, bw, bh, Caption, Glyph, hal, val);
}

TCellGraphic* TExStringGrid::addBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption,
                                          plat::TBitmap* Glyph, int hal, int val) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    g->SetButton(bw, bh, Caption, TCellHAlign(hal), TCellVAlign(val));
    // Must follow SetButton, which sets the type to the plain button.
    g->CellType = ctBitButton;
    g->CellBitmap = Glyph;
    return g;
}

plat::TBitmap* TExStringGrid::CreateBitButton(int ACol, int ARow, int bw, int bh, const QString& Caption, int hal,
                                              int val) {
    TCellGraphic* g = addBitButton(ACol, ARow, bw, bh, Caption, nullptr, hal, val);
    if (!g) return nullptr;  // the grid went, and the glyph would have gone with it
    // The bitmap and the ownership flag are set together; a glyph passed to AddBitButton stays the
    // caller's because the flag is not set there.
    g->CellBitmap = new plat::TBitmap;
    g->CellCreated = true;
    return g->CellBitmap;
}

// ACol is a shown column here, unlike in AddButton. It is turned into the stored column to find
// the graphic and used as it is for the repaint.
void TExStringGrid::SetButtonText(int ACol, int ARow, const QString& Value) {
    if (TCellGraphic* g = GetCellGraphic(RealColIndex(ACol), ARow)) {
        g->CellText = Value;
        RepaintCell(ACol, ARow);
    }
}

QString TExStringGrid::GetButtonText(int ACol, int ARow) {
    const TCellGraphic* g = GetCellGraphic(RealColIndex(ACol), ARow);
    return g ? g->CellText : QString();
}

void TExStringGrid::PushButton(int ACol, int ARow, bool Push) {
    TCellGraphic* g = GetCellGraphic(RealColIndex(ACol), ARow);
    // A node keeps its state in the same flag.
    if (!g || g->CellType == ctNode) return;
    g->CellBoolean = Push;
    RepaintCell(ACol, ARow);
}

bool TExStringGrid::HasButton(int ACol, int ARow) { return CellTypeInSet(ACol, ARow, {ctButton, ctBitButton}); }

bool TExStringGrid::RemoveButton(int ACol, int ARow) {
    // A removal handles one kind at a time, so both are tried; the second runs only when the first
    // found nothing.
    return RemoveCellGraphicOfType(ACol, ARow, ctButton) || RemoveCellGraphicOfType(ACol, ARow, ctBitButton);
}

bool TExStringGrid::RemoveBitButton(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctBitButton); }

// Calls Drop for each stored graphic and deletes those it answers true for. Drop may also change a
// graphic and answer false, as RemoveAllMarkers does. It gets row -1 for a record that is not
// shown, so it must not use the row without a test.
void TExStringGrid::dropGraphics(const std::function<bool(int, int, TCellGraphic&)>& Drop) {
    // Shown rows over every real column, then the records of the hidden rows, which bring their
    // graphics back when shown.
    for (int c = 0; c < AllColCount(); ++c)
        for (int r = 0; r < RowCount(); ++r) {
            // The stored graphic is asked for, not the shown one, so the shared row box never
            // reaches Drop.
            TCellGraphic* g = ownGraphic(c, r);
            if (!g || !Drop(c, r, *g)) continue;
            takeOwnGraphic(c, r);
            delete g;
            RepaintCell(DisplColIndex(c), r);
        }
    for (int i = 0; i < FGridItems.Count(); ++i)
        for (int c = 0; c < AllColCount(); ++c) {
            // Gives null when the record holds no cell properties for this column, and the column
            // is then passed over.
            auto* p = dynamic_cast<TCellProperties*>(FGridItems.Items(i).Record().Object(c));
            auto* g = p ? dynamic_cast<TCellGraphic*>(p->GraphicObject()) : nullptr;
            if (g && Drop(c, -1, *g)) {
                // Detached before the delete, as for shown rows. A hidden row has nothing to
                // repaint.
                p->SetGraphicObject(nullptr);
                delete g;
            }
        }
}

void TExStringGrid::RemoveAllButtons() {
    dropGraphics([](int, int, TCellGraphic& g) { return g.CellType == ctButton || g.CellType == ctBitButton; });
}

// interfaced objects: drawn and measured through IGridCellDrawer, never owned

void TExStringGrid::AddInterfacedCell(int ACol, int ARow, QObject* AObject) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->SetInterfacedCell(AObject);
}

QObject* TExStringGrid::GetInterfacedCell(int ACol, int ARow) {
    const TCellGraphic* g = graphicOfType(ACol, ARow, ctInterface);
    return g ? g->CellObject : nullptr;
}

bool TExStringGrid::RemoveInterfacedCell(int ACol, int ARow) {
    return RemoveCellGraphicOfType(ACol, ARow, ctInterface);
}

// whole-grid removals and small queries

void TExStringGrid::RemoveAllComments() {
    dropGraphics([](int, int, TCellGraphic& g) { return g.CellType == ctComment; });
}

void TExStringGrid::RemoveAllMarkers() {
    dropGraphics([this](int c, int r, TCellGraphic& g) {
        // A graphic that exists only for its marker is dropped whole; on the other kinds only the
        // range is cleared and the graphic stays.
        if (g.CellType == ctEmpty) return true;
        if (markerFieldsTaken(g.CellType) || (g.CellErrFrom == 0 && g.CellErrLen == 0)) return false;
        g.CellErrFrom = 0;
        g.CellErrLen = 0;
        // Row -1 stands for a hidden record, which has no cell on screen.
        if (r >= 0) RepaintCell(DisplColIndex(c), r);
        return false;
    });
}

bool TExStringGrid::HasAutoRangeScrollBar(int ACol, int ARow) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    const TCellGraphic* g = graphicOfType(b.X, b.Y, ctScrollbar);
    return g && g->CellBoolean;
}

// Looks at the base cell, so a cell that BaseCell maps elsewhere answers for that one. With
// ctEmpty in Kinds a cell without a graphic matches too.
bool TExStringGrid::CellTypeInSet(int ACol, int ARow, std::initializer_list<TCellType> Kinds) {
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    const TCellType t = GetCellType(b.X, b.Y);
    return std::find(Kinds.begin(), Kinds.end(), t) != Kinds.end();
}

// Takes a shown column and returns the button's rectangle in the coordinates of CellRect, or an
// empty rectangle when the cell has no graphic.
plat::TRect TExStringGrid::CellButtonRect(int ACol, int ARow) {
    const TCellGraphic* g = GetCellGraphic(RealColIndex(ACol), ARow);
    if (!g) return plat::TRect{};
    const plat::TRect cell = CellRect(ACol, ARow);
    // CellValue holds the button's offset inside the cell, packed like the size: left in the lower
    // 16 bits, top in the upper. 131077 is 2 * 65536 + 5, so the button starts 5 to the right and
    // 2 down.
    const auto offset = static_cast<uint32_t>(std::lround(g->CellValue));
    const auto size = static_cast<uint32_t>(g->CellIndex);
    plat::TRect r;
    r.Left = cell.Left + int(offset & 0xFFFF);
    r.Top = cell.Top + int(offset >> 16);
    r.Right = r.Left + int(size & 0xFFFF);
    r.Bottom = r.Top + int(size >> 16);
    // Full alignment overrides the packed offset and size in its direction and takes the cell's
    // edges instead.
    if (g->CellVAlign == vaFull) {
        r.Top = cell.Top;
        r.Bottom = cell.Bottom;
    }
    if (g->CellHAlign == haFull) {
        r.Left = cell.Left;
        r.Right = cell.Right;
    }
    return r;
}

plat::TRect TExStringGrid::ExpandButtonRect(int ACol, int ARow) {
    if (!graphicOfType(RealColIndex(ACol), ARow, ctExpand)) return plat::TRect{};
    const plat::TRect cell = CellRect(ACol, ARow);
    // An 11 by 11 square in the upper right corner, 2 away from the top and right edges. A cell
    // from 0,0 to 100,20 gives 87,2 to 98,13.
    return plat::Rect(cell.Right - 13, cell.Top + 2, cell.Right - 2, cell.Top + 13);
}

// ---------------------------------------------------------------- room for graphics

QPoint TExStringGrid::GetCellGraphicSize(int ACol, int ARow) {
    QPoint size;
    CalcCellGraphicRect(ACol, ARow, size, 0);  // untouched after: only the size in hand is returned
    return size;
}

void TExStringGrid::CalcCellGraphicRect(int ACol, int ARow, QPoint& Size, int YInset) {
    // Set before any early return, so a cell without a graphic asks for no room.
    Size = QPoint(0, 0);
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return;
    QString text;
    if (!readCell(ACol, ARow, text)) return;  // a display handler freed the grid, and the graphic with it
    const bool hasText = !text.isEmpty();
    // This measures the room the graphic adds to the text, not its drawn size. Width counts when
    // it stands before or after the text, height when it stands above or under it, and both when
    // there is no text. A 16 by 16 bitmap before text at the top gives 16 by 0, under left-aligned
    // text 0 by 16, and alone 16 by 16.
    const bool beside = g->CellHAlign == haBeforeText || g->CellHAlign == haAfterText || !hasText;
    const bool stacked = g->CellVAlign == vaUnderText || g->CellVAlign == vaAboveText || !hasText;
    plat::TCanvas& canvas = Canvas();
    const int gh = canvas.TextHeight(QStringLiteral("gh"));
    const plat::TImageList* images = GetGridImages();
    // Kinds that keep their own width despite full width alignment turn this off; it is read after
    // the switch.
    bool fullWidth = true;
    switch (g->CellType) {
    case ctBitmap:
        if (g->CellBitmap) Size = QPoint(beside ? g->CellBitmap->Width() : 0, stacked ? g->CellBitmap->Height() : 0);
        break;
    case ctIcon:
        // Unlike a bitmap, an icon counts its height even when it stands beside text.
        if (g->CellIcon) Size = QPoint(beside ? g->CellIcon->Width() : 0, g->CellIcon->Height());
        break;
    case ctImageList:
    case ctDataImage:
        if (images) Size = QPoint(beside ? images->Width() : 0, stacked ? images->Height() : 0);
        break;
    case ctImages:
        if (images && g->CellImages) {
            const int n = g->CellImages->Count();
            Size = g->CellBoolean ? QPoint(n * images->Width(), images->Height())
                                  : QPoint(images->Width(), n * images->Height());
        }
        break;
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctTriStateCheckBox:
        Size = QPoint(ControlLook().CheckSize(), ControlLook().CheckSize());
        break;
    case ctRadioButton: Size = QPoint(ControlLook().RadioSize(), ControlLook().RadioSize()); break;
    case ctProgressPie: Size = QPoint(20, 20); break;
    case ctRating:
        // Each star takes 18, so five stars give 90 by 16.
        Size = QPoint(18 * g->RatingStars(), 16);
        fullWidth = false;
        break;
    case ctRadio: {
        const QStringList options = g->CellStrings ? *g->CellStrings : QStringList();
        // Each option needs 12 besides its text. With texts 30 and 40 wide and a text height of
        // 14, options side by side give 42 + 52 = 94 by 14; one below another they give 12 + 40 =
        // 52 by 32, as a line is at least 16 high.
        if (g->CellBoolean) {
            int w = 0;
            for (const QString& o : options) w += canvas.TextWidth(o) + 12;
            Size = QPoint(w, gh);
        } else {
            int w = 12;
            for (const QString& o : options) w = std::max(w, canvas.TextWidth(o));
            Size = QPoint(12 + w, std::max(16, gh) * int(options.size()));
        }
        break;
    }
    case ctPicture:
    case ctFilePicture: {
        const QSize cs = CellSize(DisplColIndex(ACol), ARow);
        // The cell offset comes off one side or both. A 100 by 30 cell with offset 2 on both axes,
        // taken on both sides, and no inset leaves 100 - 4 - 1 = 95 by 30 - 4 - 1 = 25.
        const int k = XYOffsetTopLeftOnly() ? 1 : 2;
        g->GetPictureSize(cs.width() - k * XYOffset().x() - 1, cs.height() - k * XYOffset().y() - YInset - 1,
                          pictureSize(*g), Size);
        break;
    }
    case ctButton:
    case ctBitButton: {
        const auto idx = static_cast<uint32_t>(g->CellIndex);
        const int bw = int(idx & 0xFFFF), bh = int(idx >> 16);
        const bool underAbove = g->CellVAlign == vaUnderText || g->CellVAlign == vaAboveText;
        if (hasText) {
            int w = g->CellHAlign == haCenter || underAbove ? 0 : bw;
            if (g->CellHAlign == haFull) w = canvas.TextWidth(g->CellText) + 4;
            Size = QPoint(w, underAbove ? bh : 0);
        } else {
            int w = bw;
            if (g->CellHAlign == haFull) {
                plat::TCanvas& c = canvas;
                // The caption is measured in the grid's font. The canvas is shared with other
                // users, so its own font is kept and put back right after.
                const plat::TFont keep = c.Font();
                c.Font().Assign(Font());
                w = c.TextWidth(g->CellText) + 4;
                c.Font().Assign(keep);
                // A button with a caption keeps the caption's width plus 4; without a caption it
                // takes the full width of the cell.
                fullWidth = g->CellText.isEmpty();
            }
            Size = QPoint(w, bh);
        }
        break;
    }
    case ctInterface:
        if (auto* d = dynamic_cast<IGridCellDrawer*>(g->CellObject.data())) {
            Size = QPoint(d->GetWidth(), d->GetHeight());
            // One missing side is enough to give the object the whole cell in both directions.
            // CalcCellGraphicRectEx replaces only the side that is zero.
            if (Size.x() == 0 || Size.y() == 0) {
                const QSize cs = CellSize(DisplColIndex(ACol), ARow);
                Size = QPoint(cs.width(), cs.height());
            }
        }
        break;
    default: break;
    }
    const plat::TRect cell = CellRect(DisplColIndex(ACol), ARow);
    // Applied after the switch, so full alignment wins over whatever size the kind gave, even for
    // kinds the switch does not handle.
    if (g->CellVAlign == vaFull) Size.setY(cell.Bottom - cell.Top);
    if (g->CellHAlign == haFull && fullWidth) Size.setX(cell.Right - cell.Left);
}

// Measures for a given area and scale instead of the cell on screen. Bitmaps and icons give their
// real size whether or not there is text, and full alignment is not applied at the end.
void TExStringGrid::CalcCellGraphicRectEx(int ACol, int ARow, QPoint& Size, double Scale, int Width, int Height) {
    Size = QPoint(0, 0);
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return;
    QString text;
    if (!readCell(ACol, ARow, text)) return;  // a display handler freed the grid, and the graphic with it
    const bool hasText = !text.isEmpty();
    const bool beside = g->CellHAlign == haBeforeText || g->CellHAlign == haAfterText || !hasText;
    plat::TCanvas& canvas = Canvas();
    const int gh = canvas.TextHeight(QStringLiteral("gh"));
    const plat::TImageList* images = GetGridImages();
    switch (g->CellType) {
    case ctBitmap:
        if (g->CellBitmap) Size = QPoint(g->CellBitmap->Width(), g->CellBitmap->Height());
        break;
    case ctIcon:
        if (g->CellIcon) Size = QPoint(g->CellIcon->Width(), g->CellIcon->Height());
        break;
    case ctImageList:
        if (images) Size = QPoint(beside ? images->Width() : 0, images->Height());
        break;
    case ctDataImage:
        if (images) Size = QPoint(images->Width(), images->Height());
        break;
    case ctImages:
        if (images && g->CellImages) {
            const int n = g->CellImages->Count();
            Size = g->CellBoolean ? QPoint(n * images->Width(), images->Height())
                                  : QPoint(images->Width(), n * images->Height());
        }
        break;
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctTriStateCheckBox:
        Size = QPoint(ControlLook().CheckSize(), ControlLook().CheckSize());
        break;
    case ctRadioButton: Size = QPoint(ControlLook().RadioSize(), ControlLook().RadioSize()); break;
    case ctNode:
    case ctProgressPie: Size = QPoint(20, 20); break;
    case ctRadio: {
        const QStringList options = g->CellStrings ? *g->CellStrings : QStringList();
        if (g->CellBoolean) {
            int w = 0;
            for (const QString& o : options) w += canvas.TextWidth(o) + 12;
            Size = QPoint(w, gh);
        } else {
            int w = 12;
            for (const QString& o : options) w = std::max(w, canvas.TextWidth(o));
            // Lines are as high as the text here, without the minimum of 16 that
            // CalcCellGraphicRect uses: two options with a text height of 14 give 28 rather than
            // 32.
            Size = QPoint(12 + w, gh * int(options.size()));
        }
        break;
    }
    case ctPicture:
    case ctFilePicture:
        // The area is brought back to unscaled units before the picture is fitted: a width of 300
        // at scale 2 leaves room for 150. Scale must not be zero.
        g->GetPictureSize(RoundHalfEven(Width / Scale), RoundHalfEven(Height / Scale), pictureSize(*g), Size);
        break;
    case ctProgress:
    case ctXPProgress: Size = QPoint(ColWidths(DisplColIndex(ACol)), RowHeights(ARow)); break;
    case ctShape: {
        // Shapes are square, with the side taken from the row height less the offset above and
        // below: a row of 22 with offset 2 gives 18 by 18.
        const int side = RowHeights(ARow) - 2 * XYOffset().y();
        Size = QPoint(side, side);
        break;
    }
    case ctButton:
    case ctBitButton: {
        const auto idx = static_cast<uint32_t>(g->CellIndex);
        // Unpacks what SetButton stored: 1310780 gives 60 by 20.
        Size = QPoint(int(idx & 0xFFFF), int(idx >> 16));
        break;
    }
    case ctInterface:
        if (auto* d = dynamic_cast<IGridCellDrawer*>(g->CellObject.data())) {
            const plat::TRect cell = CellRect(DisplColIndex(ACol), ARow);
            // Each side falls back to the cell on its own, so an object that gives only its width
            // keeps it and takes the cell's height.
            Size = QPoint(d->GetWidth() ? d->GetWidth() : cell.Right - cell.Left,
                          d->GetHeight() ? d->GetHeight() : cell.Bottom - cell.Top);
        }
        break;
    default: break;
    }
}
