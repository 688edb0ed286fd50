/*
 * Builds a drop-down edit whose pop-up is a calculator keypad. The panel lays out, paints and
 * tracks its keys by their index in one list; a completed click goes out through OnButtonClick,
 * and the edit turns that index into the key's tag for FEngine. Typed characters reach the same
 * engine, which works directly on the edit's own text rules, and run() shows the resulting text
 * after each operation. Handlers reached on the way may free the edit or the panel, so calls go
 * through callOut, runOut or run, and a false result means that no member may be touched any more.
 */
#include "dropdowns/ExCalculatorDropdown.h"
#include "platform/CallOut.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

#include "dropdowns/DovUzerAdev.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/Themes.h"

using namespace plat;

namespace dropdowns {

// ---------------------------------------------------------------------------------------------------
// Items and appearance

void TButtonItem::Assign(const TButtonItem& Source) {
    if (&Source == this) return;
    FCaption = Source.FCaption;
    FCaptionColor = Source.FCaptionColor;
    FTag = Source.FTag;
    FImageIndex = Source.FImageIndex;
    FImage.Assign(Source.FImage);
    FEnabled = Source.FEnabled;
    FName = Source.FName;
}

void TButtonItems::Assign(const TButtonItems& Source) {
    // Without this check Clear would empty the source before it is copied.
    if (&Source == this) return;
    Clear();
    for (int i = 0; i < Source.Count(); ++i) Add().Assign(Source.Items(i));
}

TButtonAppearance::TButtonAppearance() {
    FFont.SetSize(10);
    FFont.SetStyle(TFontStyles{fsBold});
}

// Generates one setter for each colour in DD_CALC_COLORS. Writing the value already held does not
// notify. OnChange comes last because its handler may free the object, so nothing may be added
// after it.
#define DD_CALC_SETTER(Name, Default)                     \
    void TButtonAppearance::Set##Name(TColor Value) {     \
        if (F##Name == Value) return;                     \
        F##Name = Value;                                  \
        if (!plat::callOut(this, OnChange, this)) return;                     \
    }
DD_CALC_COLORS(DD_CALC_SETTER)
#undef DD_CALC_SETTER

void TButtonAppearance::Assign(const TButtonAppearance& Source) {
    if (&Source == this) return;
// The colours go straight into the fields, past the setters, so copying them does not call
// OnChange once per colour. OnChange itself is not copied: the target keeps its own handler.
#define DD_CALC_COPY(Name, Default) F##Name = Source.F##Name;
    DD_CALC_COLORS(DD_CALC_COPY)
#undef DD_CALC_COPY
    FShineColor = Source.FShineColor;
    FFont.Assign(Source.FFont);
}

// ---------------------------------------------------------------------------------------------------
// The keypad panel

namespace {

// One key of the keypad. The tag is what the engine receives on a click: the digit itself for 0 to
// 9, a ct code for the others. A special key is drawn in SpecialTextColor instead of TextColor.
struct KeyDef {
    const char16_t* caption;
    const char16_t* name;
    int tag;
    bool special;
};

// The keys in collection order; ArrangeButtons places them by index.
constexpr KeyDef kKeys[] = {
    {u"", u"BTN_ON", ctOn, false},          {u"Back", u"BTN_BACK", ctBack, true},
    {u"CE", u"BTN_CE", ctClearEntry, true}, {u"C", u"BTN_C", ctClear, true},
    {u"MC", u"BTN_MC", ctMemoryClear, true}, {u"MR", u"BTN_MR", ctMemoryRecall, true},
    {u"MS", u"BTN_MS", ctMemoryStore, true}, {u"M+", u"BTN_M+", ctMemoryAdd, true},
    {u"0", u"BTN_0", 0, false},             {u"1", u"BTN_1", 1, false},
    {u"4", u"BTN_4", 4, false},             {u"7", u"BTN_7", 7, false},
    {u"8", u"BTN_8", 8, false},             {u"5", u"BTN_5", 5, false},
    {u"2", u"BTN_2", 2, false},             {u"+/-", u"BTN_+/-", ctSign, false},
    {u".", u"BTN_.", ctDecimal, false},     {u"3", u"BTN_3", 3, false},
    {u"6", u"BTN_6", 6, false},             {u"9", u"BTN_9", 9, false},
    {u"/", u"BTN_/", ctDivide, true},       {u"*", u"BTN_*", ctMultiply, true},
    {u"-", u"BTN_-", ctSubtract, true},     {u"+", u"BTN_+", ctAdd, true},
    {u"=", u"BTN_=", ctResult, true},       {u"1/x", u"BTN_1/x", ctReciprocal, false},
    {u"%", u"BTN_%", ctPercent, false},     {u"sqrt", u"BTN_sqrt", ctSqrt, true},
};

// Column (0-5) and row (1-4) of the keys below the top row, by index.
struct Cell {
    // The index is the key's place in kKeys, so inserting or moving a key there means renumbering
    // here and in the top row of ArrangeButtons.
    int index, column, row;
};
// Each line is one row from left to right. The first reads MC, 7, 8, 9, /, sqrt: for example {11,
// 1, 1} puts kKeys[11], the "7", in column 1 of row 1.
constexpr Cell kGrid[] = {
    {4, 0, 1},  {11, 1, 1}, {12, 2, 1}, {19, 3, 1}, {20, 4, 1}, {27, 5, 1},  //
    {5, 0, 2},  {10, 1, 2}, {13, 2, 2}, {18, 3, 2}, {21, 4, 2}, {26, 5, 2},  //
    {6, 0, 3},  {9, 1, 3},  {14, 2, 3}, {17, 3, 3}, {22, 4, 3}, {25, 5, 3},  //
    {7, 0, 4},  {8, 1, 4},  {15, 2, 4}, {16, 3, 4}, {23, 4, 4}, {24, 5, 4},
};

}  // namespace

TCustomButtonPanel::TCustomButtonPanel(QWidget* parent) : TCustomControl(parent) {
    FButtons = std::make_unique<TButtonItems>(this);
    FButtonAppearance = std::make_unique<TButtonAppearance>();
    // With FDovUzerAdev set a change of look does not repaint here; the drop-down copies its look
    // into the panel each time it opens.
    FButtonAppearance->OnChange = [this](QObject*) {
        if (!FDovUzerAdev) update();
    };
    // Move events must arrive with no button held, or no key would turn hot under the pointer.
    // Without a focus policy a click on a key leaves the keyboard focus where it is.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

TCustomButtonPanel::~TCustomButtonPanel() = default;

// Only the pointer is kept. A list that goes away must be reported through Notification, which
// resets it to null.
void TCustomButtonPanel::SetImages(const TImageList* Value) {
    if (FImages == Value) return;
    FImages = Value;
    ArrangeButtons();
    update();
}

// Changing the type neither adds nor removes keys; ResetButtons does that. ArrangeButtons moves
// keys for plCalculator only.
void TCustomButtonPanel::SetButtonPanelType(TButtonPanelType Value) {
    if (FButtonPanelType == Value) return;
    FButtonPanelType = Value;
    ArrangeButtons();
    update();
}

// Compares addresses only and does not look into the component, so it can be called while that
// component is being destroyed. Dropping the images also arranges and repaints the panel.
void TCustomButtonPanel::Notification(const void* Component) {
    if (!Component) return;
    if (Component == FImages) SetImages(nullptr);
    if (Component == FEdit) FEdit = nullptr;
}

// A panel with FDovUzerAdev set is skipped, because CreateDropDownForm fills it itself.
void TCustomButtonPanel::Loaded() {
    if (!FDovUzerAdev) CreateCalculatorButtons();
}

void TCustomButtonPanel::GetButtonArea(TRect& Rect) {
    Rect = {FOffSetX, FOffSetY, width() - FOffSetX, height() - FOffSetY};
}

// The item's own image wins over the image list; a negative index means no list picture. Without
// either, the sizes are set to 0, which DrawButton counts on in its layout arithmetic.
bool TCustomButtonPanel::pictureSize(const TButtonItem& Item, int& Width, int& Height) const {
    if (!Item.Image().Empty()) {
        Width = Item.Image().Width();
        Height = Item.Image().Height();
        return true;
    }
    if (FImages && Item.ImageIndex() >= 0) {
        Width = FImages->Width();
        Height = FImages->Height();
        return true;
    }
    Width = Height = 0;
    return false;
}

void TCustomButtonPanel::drawPicture(TCanvas& Canvas, const TButtonItem& Item, int X, int Y) {
    if (!Item.Image().Empty())
        Canvas.Draw(X, Y, Item.Image());
    else if (FImages && Item.ImageIndex() >= 0 && Item.ImageIndex() < FImages->Count())
        FImages->Draw(Canvas, X, Y, Item.ImageIndex(), Item.Enabled());
}

// Finds one size that fits every key. The largest picture and the largest caption are taken
// separately, so the result may combine the picture of one key with the caption of another.
void TCustomButtonPanel::GetButtonSize(int& Width, int& Height) {
    int tw = 0, th = 0, pw = 0, ph = 0;
    Canvas().Font().Assign(Font());
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TButtonItem& b = FButtons->Items(i);
        if (!b.Caption().isEmpty()) {
            const QSize s = Canvas().TextExtent(b.Caption());
            tw = std::max(tw, s.width());
            th = std::max(th, s.height());
        }
        int w = 0, h = 0;
        if (pictureSize(b, w, h)) {
            pw = std::max(pw, w);
            ph = std::max(ph, h);
        }
    }
    // Along the caption's axis picture and caption follow each other, across it the larger counts.
    auto along = [this](int picture, int caption, int offset) {
        // The gap counts only when there are both a picture and a caption. With offset 2, picture
        // 16, caption 30 and gap 4 the result is 4 + 16 + 30 + 4 = 54; without the picture it is
        // 34.
        int v = 2 * offset;
        if (picture > 0) v += picture;
        if (caption > 0) v += caption + (picture > 0 ? FCaptionGap : 0);
        return v;
    };
    if (FButtonLayout == ilCaptionLeft || FButtonLayout == ilCaptionRight) {
        Width = along(pw, tw, FButtonOffSetX);
        Height = std::max(ph, th) + 2 * FButtonOffSetY;
    } else {
        Height = along(ph, th, FButtonOffSetY);
        Width = std::max(pw, tw) + 2 * FButtonOffSetX;
    }
}

void TCustomButtonPanel::ClearButtons() {
    FButtons->Clear();
    // Both are indexes into the list just emptied, so they must not outlive its items.
    FButtonHot = FButtonDown = -1;
}

// The clearing must come first: CreateCalculatorButtons does nothing while there are keys.
void TCustomButtonPanel::ResetButtons() {
    ClearButtons();
    CreateCalculatorButtons();
}

void TCustomButtonPanel::CreateCalculatorButtons() {
    // Makes repeated calls harmless: existing keys are neither doubled nor replaced.
    if (FButtons->Count() > 0) return;
    if (FButtonPanelType == plCalculator) {
        for (const KeyDef& k : kKeys) {
            TButtonItem& b = FButtons->Add();
            b.SetCaption(QString::fromUtf16(k.caption));
            b.SetName(QString::fromUtf16(k.name));
            b.SetTag(k.tag);
            if (k.special) {
                b.SetSpecial(true);
                b.SetCaptionColor(128);
            }
        }
    }
    ArrangeButtons();
}

// Places the keys in a top row and a grid of six columns by four rows. Wider gaps set off the top
// row and the first and the last two columns; elsewhere neighbours overlap by one pixel to share
// an edge. An area of 230 by 150 at 0,0 gives w = 222 / 6 = 37 and h = 146 / 5 = 29, columns at 0,
// 41, 77, 113, 154 and 190, and rows at 0, 33, 61, 89 and 117.
void TCustomButtonPanel::ArrangeButtons() {
    if (FButtons->Count() == 0 || FButtonPanelType != plCalculator) return;
    TRect a;
    GetButtonArea(a);
    const int w = (a.Right - a.Left - 8) / 6;
    const int h = (a.Bottom - a.Top - 4) / 5;
    int x[6];
    x[0] = a.Left;
    x[1] = x[0] + w + 4;
    x[2] = x[1] + w - 1;
    x[3] = x[2] + w - 1;
    x[4] = x[3] + w + 4;
    x[5] = x[4] + w - 1;
    const int xe = x[5] + w;
    int y[5];
    y[0] = a.Top;
    y[1] = a.Top + h + 4;
    y[2] = y[1] + h - 1;
    y[3] = y[2] + h - 1;
    y[4] = y[3] + h - 1;
    auto place = [this](int index, int left, int top, int width, int height) {
        // A list with fewer keys than the calculator's is allowed; places without a key are passed
        // over.
        if (index < FButtons->Count()) FButtons->Items(index).SetBounds(left, top, width, height);
    };
    place(0, x[0], y[0], w, h);
    const int left = x[0] + w + 4;
    // Back, CE and C share the width right of the first column, with two gaps of 4. In the
    // 230-pixel example left is 41 and xe is 227, so w3 = 178 / 3 = 59.
    const int w3 = (xe - left - 8) / 3;
    place(1, left, y[0], w3, h);
    place(2, left + w3 + 4, y[0], w3, h);
    const int cLeft = left + 2 * (w3 + 4);
    // The last key takes what the division left over, so its right edge meets the grid's: in the
    // example it starts at 167 and is 60 wide, not 59.
    place(3, cLeft, y[0], xe - cLeft, h);
    for (const Cell& c : kGrid) place(c.index, x[c.column], y[c.row], w, h);
}

// Right and bottom edges are exclusive. On a pixel that two overlapping keys share, the lower
// index wins: with columns at 41 and 77 and a width of 37, x = 77 in the first grid row hits "7"
// (index 11), not "8" (index 12). Returns -1 between the keys.
int TCustomButtonPanel::ButtonAtPos(int X, int Y) const {
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TRect r = FButtons->Items(i).Rect();
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
    }
    return -1;
}

void TCustomButtonPanel::InvalidateButton(int Index) {
    if (Index < 0 || Index >= FButtons->Count()) return;
    const TRect r = FButtons->Items(Index).Rect();
    // The repainted area reaches 8 pixels past the key on each side, hence 16 more in width and
    // height.
    update(QRect(r.Left - 8, r.Top - 8, r.Width() + 16, r.Height() + 16));
}

void TCustomButtonPanel::DoButtonClick(int Index) {
    if (!plat::callOut(this, OnButtonClick, this, Index)) return;
}

void TCustomButtonPanel::SetButtonHot(int Index) {
    if (Index == FButtonHot) return;
    // A disabled key is refused and the old hot key stays. MouseMove therefore turns a disabled
    // key into -1 before it calls this, so the old one is cleared.
    if (Index >= 0 && Index < FButtons->Count() && !FButtons->Items(Index).Enabled()) return;
    if (FButtonHot >= 0) {
        const int old = FButtonHot;
        FButtonHot = -1;
        InvalidateButton(old);
    }
    FButtonHot = Index;
    // Painting happens only in the paint pass: the hot key is drawn there, over its neighbours.
    if (Index >= 0) InvalidateButton(Index);
}

// Works like SetButtonHot for the pressed key; -1 releases it.
void TCustomButtonPanel::SetButtonDown(int Index) {
    if (Index == FButtonDown) return;
    if (Index >= 0 && Index < FButtons->Count() && !FButtons->Items(Index).Enabled()) return;
    if (FButtonDown >= 0) {
        const int old = FButtonDown;
        FButtonDown = -1;
        InvalidateButton(old);
    }
    FButtonDown = Index;
    if (Index >= 0) InvalidateButton(Index);
}

void TCustomButtonPanel::DrawButton(int Index, TCanvas& Canvas) {
    if (Index < 0 || Index >= FButtons->Count()) return;
    const TButtonItem& b = FButtons->Items(Index);
    TRect r = b.Rect();
    if (r.Left < 0 && r.Right < 0) return;
    // Fills with the brush Paint has set up, so the style must still be solid here.
    Canvas.FillRect(r);
    int state = PBS_NORMAL;
    // The order sets the precedence: a disabled panel overrules everything, and a key held down
    // under the pointer, which is both pressed and hot, shows as pressed.
    if (!isEnabled())
        state = PBS_DISABLED;
    else if (Index == FButtonDown)
        state = PBS_PRESSED;
    else if (Index == FButtonHot)
        state = PBS_HOT;
    const TThemeData theme = OpenThemeData(this, u"button");
    // When the theme does not draw the key, the classic frame is drawn from the same state.
    if (!DrawThemeBackground(theme, Canvas, BP_PUSHBUTTON, state, r)) {
        unsigned s = DFCS_BUTTONPUSH;
        if (state == PBS_DISABLED) s |= DFCS_INACTIVE;
        if (state == PBS_PRESSED) s |= DFCS_PUSHED;
        if (state == PBS_HOT) s |= DFCS_HOT;
        TRect f = r;
        DrawFrameControl(Canvas, f, DFC_BUTTON, s);
    }
    TRect c{r.Left + FButtonOffSetX, r.Top + FButtonOffSetY, r.Right - FButtonOffSetX, r.Bottom - FButtonOffSetY};
    Canvas.Font().Assign(FButtonAppearance->Font());
    Canvas.Font().SetColor(b.Special() ? FButtonAppearance->SpecialTextColor() : FButtonAppearance->TextColor());
    // The clear brush keeps the caption from painting over the key's face. The old style is put
    // back at the end, because the next key's FillRect needs it.
    const TBrushStyle brush = Canvas.Brush().Style();
    Canvas.Brush().SetStyle(bsClear);
    int pw = 0, ph = 0;
    const bool picture = pictureSize(b, pw, ph);
    const QString caption = b.Caption();
    // Beside a picture the caption must start at a known edge, so it is set left; alone it is
    // centred.
    const unsigned horizontal = picture ? DT_LEFT : DT_CENTER;
    auto text = [&](TRect tr, unsigned flags) {
        if (!caption.isEmpty()) Canvas.DrawText(caption, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | flags);
    };
    // Without a picture ph is 0 and this value is not used for drawing one. For a content height
    // of 29 and a picture of 16 the picture starts (29 - 16) / 2 = 6 pixels down.
    const int centredY = c.Top + (c.Height() - ph) / 2;
    switch (FButtonLayout) {
        case ilCaptionRight:
            if (picture) drawPicture(Canvas, b, c.Left, centredY);
            text({c.Left + pw + FCaptionGap, c.Top, c.Right, c.Bottom}, horizontal);
            break;
        case ilCaptionLeft:
            text({c.Left, c.Top, c.Right - pw, c.Bottom}, horizontal);
            if (picture) drawPicture(Canvas, b, c.Left + Canvas.TextWidth(caption) + FCaptionGap, centredY);
            break;
        case ilCaptionTop:
            text({c.Left, c.Top, c.Right, c.Bottom - ph}, DT_CENTER);
            if (picture)
                drawPicture(Canvas, b, c.Left,
                            caption.isEmpty() ? centredY : c.Top + Canvas.TextHeight(caption) + FCaptionGap);
            break;
        case ilCaptionBottom: {
            // With no caption the picture is centred in height instead of standing at the top.
            const int top = caption.isEmpty() ? centredY : c.Top;
            if (picture) drawPicture(Canvas, b, c.Left, top);
            text({c.Left, top + ph + FCaptionGap, c.Right, c.Bottom}, DT_CENTER);
            break;
        }
    }
    Canvas.Brush().SetStyle(brush);
}

void TCustomButtonPanel::Paint() {
    TCanvas& c = Canvas();
    // The drop-down passes its pop-up colour in through this palette role.
    c.Brush().SetColor(FromQColor(palette().color(backgroundRole())));
    c.Brush().SetStyle(bsSolid);
    c.FillRect({0, 0, width(), height()});
    // Only a panel without FDovUzerAdev draws its own border. The brush is clear for the
    // rectangle, to keep the filled background, and solid again for the keys.
    if (!FDovUzerAdev) {
        c.Brush().SetStyle(bsClear);
        c.Pen().SetColor(clBlack);
        c.Rectangle({0, 0, width(), height()});
        c.Brush().SetStyle(bsSolid);
    }
    for (int i = 0; i < FButtons->Count(); ++i)
        if (i != FButtonHot) DrawButton(i, c);
    // The hot key last: it shares its edge pixels with its neighbours and must lie over them.
    if (FButtonHot >= 0) DrawButton(FButtonHot, c);
}

void TCustomButtonPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The base call may end with the panel freed, so it comes first and a false result stops here.
    if (!plat::runOut(this, [&] { TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
    const int i = ButtonAtPos(X, Y);
    if (i >= 0 && FButtons->Items(i).Enabled()) SetButtonDown(i);
}

void TCustomButtonPanel::MouseMove(TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TCustomControl::MouseMove(Shift, X, Y); })) return;
    int i = ButtonAtPos(X, Y);
    if (i >= 0 && !FButtons->Items(i).Enabled()) i = -1;
    if (i != FButtonHot) SetButtonHot(i);
}

void TCustomButtonPanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TCustomControl::MouseUp(Button, Shift, X, Y); })) return;
    if (FButtonDown < 0) return;
    const int i = ButtonAtPos(X, Y);
    // Must be worked out before SetButtonDown(-1) clears the pressed index. Releasing over another
    // key, or outside the keys, only lets the key up and clicks nothing.
    const bool counts = i == FButtonDown;
    SetButtonDown(-1);
    // Comes last because the click handler may free the panel.
    if (counts) DoButtonClick(i);
}

// Clears the hot key only. The pressed key stays down, so coming back and releasing over it still
// counts as a click.
void TCustomButtonPanel::MouseLeave() {
    if (!plat::runOut(this, [&] { TCustomControl::MouseLeave(); })) return;
    if (FButtonHot >= 0) SetButtonHot(-1);
}

void TCustomButtonPanel::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    // The keys have fixed pixel rectangles, so a new panel size needs them worked out again.
    guarded([this] { ArrangeButtons(); });
}

// ---------------------------------------------------------------------------------------------------
// The calculator drop-down

TExCalculatorDropdown::TExCalculatorDropdown(QWidget* parent)
    : TExCustomDropDown(parent),
      FCalcButtonAppearance(std::make_unique<TButtonAppearance>()),
      FEngine(TextRules()) {
    SetDropDownWidth(230);
    DropDownHeader().SetVisible(false);
    DropDownFooter().SetVisible(false);
    SetEditType(etFloat);
    FEngine.FPrevop = coNone;
    SetPrecision(2);
    FEngine.FDecim = 0;
    // The keypad counts as closed until BeforeDropDown clears this.
    FCalcClosed = true;
    FEngine.FMVal = 0;
    // Lets the engine call the edit's BeforeCalculate without knowing the edit. The captured
    // pointer stays valid because the engine is a member of the edit.
    FEngine.BeforeCalculate = [this] { BeforeCalculate(); };
}

TExCalculatorDropdown::~TExCalculatorDropdown() = default;

// Runs one engine operation and shows the text when the scope ends. True means that the operation
// returned true and the edit still exists; only then may the caller go on using members.
template <class F>
bool TExCalculatorDropdown::run(F&& body) {
    // The text is shown even when the operation stops with a conversion error half-way, unless the
    // operation's change freed the edit.
    struct Show {
        // The pointer turns null when the edit is destroyed, which is how the destructor and the
        // result below notice it.
        QPointer<TExCalculatorDropdown> d;
        ~Show() {
            if (d) d->ShowTextState();
        }
    } show{this};
    return body() && !show.d.isNull();
}

// Creates the panel only once, as a child of the pop-up form. SetDovUzerAdev comes before the keys
// are made, so from the start the panel leaves its border and its repainting on a change of look
// to the drop-down.
void TExCalculatorDropdown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    if (!FExButtonPanel) {
        FExButtonPanel = new TCustomButtonPanel(DropDownForm());
        FExButtonPanel->SetDovUzerAdev(this);
        FExButtonPanel->resize(FExButtonPanel->width(), 150);
        FExButtonPanel->CreateCalculatorButtons();
    }
    SetControl(FExButtonPanel);
    FExButtonPanel->OnButtonClick = [this](QObject* Sender, int Index) { ButtonPanelClick(Sender, Index); };
}

void TExCalculatorDropdown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    if (DropDownForm()) DropDownForm()->CancelOnDeActivate = false;
    if (FExButtonPanel) {
        // Copied at each opening, so colours changed while the pop-up was closed show up now.
        FExButtonPanel->ButtonAppearance().Assign(*FCalcButtonAppearance);
        QPalette pal = FExButtonPanel->palette();
        pal.setColor(FExButtonPanel->backgroundRole(), ToQColor(DropDownColor()));
        FExButtonPanel->setPalette(pal);
        FExButtonPanel->ArrangeButtons();
    }
    // The engine is told of the opening before the flag changes, and from the flag on keypadClosed
    // goes by the form's visibility.
    FEngine.Opened();
    FCalcClosed = false;
}

// True until the first opening clears the flag. After that a form that exists but is hidden also
// counts as closed; with the flag off and no form the answer is false.
bool TExCalculatorDropdown::keypadClosed() const {
    return FCalcClosed || (DropDownForm() && !DropDownForm()->isVisible());
}

void TExCalculatorDropdown::ButtonPanelClick(QObject*, int Index) {
    if (!FExButtonPanel || Index < 0 || Index >= FExButtonPanel->Buttons().Count()) return;
    // The tag is copied out first, since the operation may free the edit and the panel with it.
    const int tag = FExButtonPanel->Buttons().Items(Index).Tag();
    // The last step: whether the edit survived the click changes nothing here.
    (void)run([&] { return FEngine.ButtonClick(tag); });
}

void TExCalculatorDropdown::KeyPress(QChar& Key) {
    // The engine sees the key before the base does and may change it through the reference. A key
    // that comes back as null is used up and is not passed on.
    if (!run([&] { return FEngine.KeyPress(Key, keypadClosed()); })) return;
    if (!Key.isNull() && !plat::runOut(this, [&] { TExCustomDropDown::KeyPress(Key); })) return;
}

void TExCalculatorDropdown::DropDownFormKeyPress(QChar& Key) {
    // The base gets a copy, so whatever it does to the key, the engine still sees the one that was
    // typed.
    QChar forwarded = Key;
    // The key may close the pop-up, whose handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DropDownFormKeyPress(forwarded); })) return;
    TKeypadClose close = TKeypadClose::None;
    // The engine's answer is carried out of run, so the pop-up closes only after the text has been
    // shown. Gone makes the body false, and then nothing more is touched.
    if (!run([&] {
            close = FEngine.OpenKeypadChar(Key);
            return close != TKeypadClose::Gone;
        }))
        return;
    if (close == TKeypadClose::Accept)
        DoHideDropDown(false);
    else if (close == TKeypadClose::Cancel)
        DoHideDropDown(true);
}

bool TExCalculatorDropdown::ClipboardPaste(const QString& Value) {
    // untouched after: only the paste handler's answer goes back
    return FEngine.Reads(Value) && TExCustomDropDown::ClipboardPaste(Value);
}

void TExCalculatorDropdown::DropDownFormKeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::runOut(this, [&] { TExCustomDropDown::DropDownFormKeyDown(Key, Shift); })) return;
    // The base has already had the key and may have changed it. Tab and F4 close the pop-up as
    // accepted, not cancelled; Backspace edits through the engine and leaves it open.
    if (Key == VK_TAB || Key == VK_F4)
        DoHideDropDown(false);
    else if (Key == VK_BACK)
        (void)run([&] { return FEngine.OpenKeypadBackspace(); });
}

void TExCalculatorDropdown::keyPressEvent(QKeyEvent* event) {
    // Must be read before the base handles the key, because Delete changes the text and with it
    // this answer.
    const bool wasError = FEngine.DisplayIsError();
    // The key's change handlers may free the drop-down.
    if (!plat::runOut(this, [&] { TExCustomDropDown::keyPressEvent(event); })) return;
    if (event->key() == Qt::Key_Delete) guarded([&] { (void)run([&] { return FEngine.DeleteDone(wasError); }); });
}

void TExCalculatorDropdown::focusInEvent(QFocusEvent* event) {
    guarded([this] {
        // Selects the whole text when the focus comes from the keyboard or from code. With the
        // left button down it comes from a click, which sets the caret itself.
        if (AutoSelect() && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) SelectAll();
    });
    TExCustomDropDown::focusInEvent(event);
}

// Reading goes through run as well, so it also shows the text. The result is held in a local
// variable and can be returned even if the edit is gone. An error thrown by the engine is not
// caught here.
long double TExCalculatorDropdown::Value() {
    long double v = 0;
    (void)run([&] {
        // untouched after: the value is only kept
        v = FEngine.Value();
        return true;
    });
    return v;
}

void TExCalculatorDropdown::SetValue(long double Value) {
    (void)run([&] { return FEngine.SetValue(Value); });
}

void TExCalculatorDropdown::CalcResult() {
    (void)run([this] { return FEngine.CalcResult(); });
}

void TExCalculatorDropdown::SetShowThousandSeparator(bool Value) {
    if (FShowThousandSeparator == Value) return;
    // Stored before the type changes, as the edit may not exist afterwards. The last step reads
    // the number and writes it back, so it takes the new form: with precision 2 and a comma as
    // separator 1234.5 becomes 1,234.50 when on and 1234.50 when off.
    FShowThousandSeparator = Value;
    // The type writes the text again, whose change handler may free the edit.
    if (!plat::runOut(this, [&] { SetEditType(Value ? etMoney : etFloat); })) return;
    (void)SetFloatValue(GetFloatValue());
}

void TExCalculatorDropdown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    const TExButtonAppearance& s = ButtonAppearance();
    TButtonAppearance& d = *FCalcButtonAppearance;
    // Each colour that changes tells the keypad look's change handler, which may free the edit:
    // the look ends there.
    const plat::TWatch self(this);
    // Both references point into the edit, so each step reports whether it still exists. The chain
    // of || stops at the first step that ends it, and the remaining colours are then not read.
    const auto set = [&](auto&& Step) { return plat::runOut(self, Step); };
    if (!set([&] { d.SetBorderColor(s.BorderColor()); }) || !set([&] { d.SetBorderColorHot(s.BorderColorHot()); }) ||
        !set([&] { d.SetBorderColorDown(s.BorderColorDown()); }) || !set([&] { d.SetColor(s.Color()); }) ||
        !set([&] { d.SetColorTo(s.ColorTo()); }) || !set([&] { d.SetColorDown(s.ColorDown()); }) ||
        !set([&] { d.SetColorDownTo(s.ColorDownTo()); }) || !set([&] { d.SetColorHot(s.ColorHot()); }) ||
        !set([&] { d.SetColorHotTo(s.ColorHotTo()); }))
        return;
    // These three styles use the hot colour for both glows; the others use a fixed colour for the
    // pressed glow and ColorDownTo for the hot one.
    if (AStyle == tsOffice2010Blue || AStyle == tsOffice2010Silver || AStyle == tsOffice2010Black) {
        if (!set([&] { d.SetGlowColorHot(s.ColorHot()); })) return;
        d.SetGlowColorDown(s.ColorHot());  // the last step
    } else {
        if (!set([&] { d.SetGlowColorDown(0xD5C244); })) return;
        d.SetGlowColorHot(s.ColorDownTo());  // the last step
    }
}

void TExCalculatorDropdown::Created() {
    // The calculator's white pop-up overrules the starting look the creation steps applied.
    SetDropDownColor(clWhite);
}

}  // namespace dropdowns
