#include "dropdowns/ExDetailDropDown.h"
#include "platform/CallOut.h"

#include <QKeyEvent>
#include <QScrollBar>

#include "controls/ExHTMLRender.h"
#include "dropdowns/DovUzerAdev.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/Keys.h"

namespace dropdowns {

using plat::TRect;
using plat::VK_BACK, plat::VK_DELETE, plat::VK_DOWN, plat::VK_END, plat::VK_ESCAPE, plat::VK_HOME, plat::VK_LEFT,
    plat::VK_NEXT, plat::VK_PRIOR, plat::VK_RETURN, plat::VK_RIGHT, plat::VK_UP;

// ---------------------------------------------------------------------------------------------------
// Items

bool TDetailItem::Changed() {
    auto* c = dynamic_cast<TDetailItems*>(Collection());
    return !c || c->Changed();
}

void TDetailItem::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    (void)Changed();  // the setter's last step
}

void TDetailItem::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    (void)Changed();  // the setter's last step
}

void TDetailItem::Assign(const TDetailItem& Source) {
    if (&Source == this) return;
    // Each setter's change notice may free the drop-down or rebuild its items, this item or the
    // source with them.
    const plat::TWatch both(this, &Source);
    SetCaption(Source.FCaption);
    if (!both.alive()) return;
    SetImageIndex(Source.FImageIndex);
    if (!both.alive()) return;
    FImage.Assign(Source.FImage);
    FEnabled = Source.FEnabled;
    FNotes = Source.FNotes;
    FTag = Source.FTag;
    FItemObject = Source.FItemObject;
}

TDetailItem& TDetailItems::Insert(int Index) {
    TDetailItem& item = TCollection<TDetailItem>::Insert(Index);
    // untouched after: only the new item's place goes back; a caller whose change handler may take it watches it
    (void)Changed();
    return item;
}

void TDetailItems::Delete(int Index) {
    TCollectionBase::Delete(Index);
    (void)Changed();  // the last step
}

void TDetailItems::Clear() {
    TCollectionBase::Clear();
    (void)Changed();  // the last step
}

void TDetailItems::Assign(const TDetailItems& Source) {
    if (&Source == this) return;
    TCollectionBase::Clear();
    for (int i = 0; i < Source.Count(); ++i) {
        const TDetailItem& from = Source.Items(i);
        TDetailItem& item = TCollection<TDetailItem>::Insert(Count());
        // The copy's change notices may free the owner or rebuild either list.
        const plat::TWatch both(&item, &from);
        item.Assign(from);
        if (!both.alive()) return;
    }
    (void)Changed();  // the last step
}

int TDetailItems::IndexOf(const QString& Caption) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i).Caption() == Caption) return i;
    return -1;
}

bool TDetailItems::Changed() {
    ++version_;
    return plat::callOut(FMyOwner, OnChange, FMyOwner);
}

// ---------------------------------------------------------------------------------------------------
// The drop-down

TExDetailDropDown::TExDetailDropDown(QWidget* parent) : TExCustomDropDown(parent) {
    FItems = new TDetailItems(this);
    FItems->OnChange = [](QObject*) {};
    FItemAppearance = new TItemAppearance(this);
    SetEditorEnabled(true);
    DropDownEnabled = true;
    FCaptionFont.Assign(Font());
    FNotesFont.Assign(Font());
}

TExDetailDropDown::~TExDetailDropDown() {
    // The list reads the items while it paints: it goes with the pop-up form; unhook it first.
    if (FItemSelector) {
        FItemSelector->OnItemSelect = nullptr;
        FItemSelector->OnDrawItem = nullptr;
        FItemSelector->OnItemSize = nullptr;
        FItemSelector->OnResize = nullptr;
    }
    delete FItems;
    delete FItemAppearance;
}

void TExDetailDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    if (!FItemSelector) {
        FItemSelector = new TExCustomItemSelector(DropDownForm());
        // The new list's layouts reach its cell size handler, which may free the list or the edit.
        const plat::TWatch made{this, FItemSelector};
        if (!FItemSelector->SetSelectorType(stImage) || !made.alive()) return;
        FItemSelector->setGeometry(0, 0, FItemSelector->width(), 150);
        FItemSelector->OnDrawItem = [this](QObject*, plat::TCanvas& Canvas, TRect& R, int Index) {
            DrawDetailItem(Canvas, R, Index);
        };
        FItemSelector->OnItemSize = [this](QObject*, QSize& Size) { DetailItemSize(Size); };
        if (!FItemSelector->UpdateSelectorPanel() || !made.alive()) return;
        FItemSelector->OnResize = [this](QObject*) {
            if (!FItemSelector->UpdateSelectorPanel()) return;
        };
    }
    FItemSelector->SetColor(DropDownColor());
    // The layout runs the list's cell size handler, which may free the list or the edit.
    const plat::TWatch watch{this, FItemSelector};
    if (!FItemSelector->UpdateSelectorPanel() || !watch.alive()) return;
    SetControl(FItemSelector);
}

void TExDetailDropDown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    if (!LoadSelector()) return;
    FOldItemIndex = FItemIndex;
}

bool TExDetailDropDown::LoadSelector() {
    if (!FItemSelector) return true;
    TExCustomItemSelector& list = *FItemSelector;
    // Each layout runs the list's cell size handler, which may free the list or the edit.
    const plat::TWatch watch{this, &list};
    list.OnItemSelect = nullptr;
    if (!list.SetColumns(1) || !list.SetImages(Images()) || !watch.alive()) return false;
    list.SetItemLayout(FLayout);
    list.SetColor(DropDownColor());
    list.SetItemAppearance(*FItemAppearance);
    // One batch and one layout, however many items.
    TSelectorItems& items = list.Items();
    items.BeginUpdate();
    // In the batch the list's notices wait for its end; the watches stand for handlers reached all
    // the same: a freed drop-down or list ends the fill, an item taken from either list ends it
    // with what it has.
    if (!plat::runOut(watch, [&] { items.Clear(); })) return false;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TDetailItem& d = FItems->Items(i);
        TSelectorItem* s = items.AddTold();
        if (!watch.alive()) return false;
        if (!s) break;
        const plat::TWatch item(s, &d);
        s->SetCaption(d.Caption());
        if (!watch.alive()) return false;
        if (!item.alive()) break;
        s->SetImage(d.Image());
        s->SetImageIndex(d.ImageIndex());
        if (!watch.alive()) return false;
    }
    if (!plat::runOut(watch, [&] { items.EndUpdate(); })) return false;
    if (!list.UpdateSelectorPanel() || !watch.alive()) return false;
    if (!list.SetItemIndex(FItemIndex) || !watch.alive()) return false;
    list.OnItemSelect = [this](QObject*) { SelectorItemSelect(); };
    return true;
}

void TExDetailDropDown::UpdateDropDownSize() {
    if (FItemSelector) {
        if (DropDownWidth() <= 0) FItemSelector->resize(width(), FItemSelector->height());
        if (DropDownHeight() <= 0) FItemSelector->resize(FItemSelector->width(), 100);
    }
    TExCustomDropDown::UpdateDropDownSize();
}

void TExDetailDropDown::DoShowDropDown() {
    // The opening's handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoShowDropDown(); })) return;
    if (!FItemSelector || !DroppedDown()) return;
    // The cells take the pop-up's width, which is known only now that it is shown; the layout runs
    // the list's cell size handler, which may free the list or the edit.
    const plat::TWatch watch{this, FItemSelector};
    if (!FItemSelector->UpdateSelectorPanel() || !watch.alive()) return;
    FItemSelector->ScrollItemInView(FItemSelector->ItemIndex());
    FItemSelector->setFocus();
}

void TExDetailDropDown::DoHideDropDown(bool Cancelled) {
    // The drop-up handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); })) return;
    // The last step: whether the edit survived the choice changes nothing here.
    if (Cancelled && FItemSelector && FOldItemIndex != -1) (void)SetItemIndex(FOldItemIndex);
}

void TExDetailDropDown::DropDownFormSizing() {
    TExCustomDropDown::DropDownFormSizing();
    if (FItemSelector && !FItemSelector->UpdateSelectorPanel()) return;
}

void TExDetailDropDown::StepList(int Delta) {
    if (!FItemSelector) return;
    const int current = FItemSelector->ItemIndex();
    const int target = current < 0 ? 0 : current + Delta;
    // The list's choice reaches the change handlers, which may free the edit.
    if (target >= 0 && target < FItemSelector->Items().Count() && !plat::runOut(this, [&] { moveList(target); })) return;
    update();
}

void TExDetailDropDown::HandleMouseWheelDown() {
    TExCustomDropDown::HandleMouseWheelDown();
    if (!FItemSelector || !DroppedDown())
        SelectNext();
    else
        StepList(1);
}

void TExDetailDropDown::HandleMouseWheelUp() {
    TExCustomDropDown::HandleMouseWheelUp();
    if (!FItemSelector || !DroppedDown())
        SelectPrevious();
    else
        StepList(-1);
}

void TExDetailDropDown::SetSelectionColorStyle(TSelectionColorStyle Value) {
    TExCustomDropDown::SetSelectionColorStyle(Value);
    if (FItemSelector) FItemSelector->ItemAppearance().ApplyColorStyle(Value);
}

void TExDetailDropDown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    SetItemAppearanceStyle(FItemAppearance, AStyle);
}

void TExDetailDropDown::moveList(int Index) {
    const bool was = FInternalCall;
    FInternalCall = true;
    // The list's choice reaches the change handlers, which may free the edit.
    if (!plat::runOut(this, [&] { if (!FItemSelector->SetItemIndex(Index)) return; })) return;
    FItemSelector->ScrollItemInView(FItemSelector->ItemIndex());
    FInternalCall = was;
}

void TExDetailDropDown::SelectorItemSelect() {
    const int i = FItemSelector->ItemIndex();
    if (!SetItemIndex(i)) return;
    if (i >= 0 && i < FItems->Count()) {
        if (!SetText(FItems->Items(i).Caption())) return;
        SelectAll();
    }
    // The last step: the hiding's handlers may free the edit.
    if (!FInternalCall) (void)plat::runOut(this, [&] { DoHideDropDown(false); });
}

void TExDetailDropDown::DetailItemSize(QSize& Size) {
    int w = DropDownWidth() > 0 ? DropDownWidth() : (DropDownForm() ? DropDownForm()->width() : 0);
    if (FItemSelector && FItemSelector->VerticalScrollBarShown()) w -= FItemSelector->verticalScrollBar()->width();
    w -= 2 * 1 + 4;  // two system borders of one pixel, and the panel's margins
    Size = QSize(w, FItemHeight);
}

void TExDetailDropDown::DrawDetailItem(plat::TCanvas& Canvas, TRect R, int Index) {
    if (Index < 0 || Index >= FItems->Count()) return;
    const TDetailItem& item = FItems->Items(Index);
    const plat::TImageList* images = Images();
    auto place = [&](int w, int h) {
        const int x = item.Caption().isEmpty() ? R.Left + (R.Width() - w) / 2 : R.Left + 2;
        return QPoint(x, R.Top + (R.Height() - h) / 2);
    };
    if (!item.Image().Empty()) {
        const QPoint p = place(item.Image().Width(), item.Image().Height());
        plat::TBitmap picture(item.Image());
        picture.SetTransparent(true);
        picture.SetTransparentMode(plat::tmAuto);
        Canvas.Draw(p.x(), p.y(), picture);
        R.Left += item.Image().Width() + 4;
    } else if (images && item.ImageIndex() >= 0) {
        const QPoint p = place(images->Width(), images->Height());
        images->Draw(Canvas, p.x(), p.y(), item.ImageIndex(), true);
        R.Left += images->Width() + 4;
    }
    const int hot = FItemSelector ? FItemSelector->ItemHot() : -1;
    auto colourFont = [&](plat::TFont& Font) {
        Canvas.Font().Assign(Font);
        if (Index == hot) Canvas.Font().SetColor(FItemAppearance->ColorHotText);
        if (Index == FItemIndex) Canvas.Font().SetColor(FItemAppearance->ColorSelectedText);
    };
    colourFont(FCaptionFont);
    Canvas.Brush().SetStyle(plat::bsClear);
    R.Left += 4;
    R.Right -= 4;
    R.Top += 2;
    Canvas.TextOut(R.Left, R.Top, ShortenText(Canvas, item.Caption(), R.Width(), true));
    if (item.Notes().isEmpty()) return;
    R.Top += Canvas.TextHeight(QStringLiteral("gh"));
    colourFont(FNotesFont);
    THTMLRenderIn in;
    in.Text = item.Notes();
    in.Rect = R;
    in.Images = images;
    in.WindowHandle = FItemSelector;
    in.ShadowColor = 0x808080;
    in.HoverColor = plat::clNone;
    in.HoverFontColor = plat::clNone;
    in.URLColor = 0xFF0000;
    THTMLRenderOut out;
    RenderHTML(Canvas, in, out, nullptr);
}

bool TExDetailDropDown::SetItemIndex(int Value) {
    if (Value != FItemIndex && Value >= 0 && Value < FItems->Count()) {
        FItemIndex = Value;
        if (!SetText(FItems->Items(Value).Caption())) return false;
        SelectAll();
        update();
        if (FItemSelector) FItemSelector->viewport()->update();
        if (!plat::callOut(this, OnSelect, this)) return false;
    }
    if (Value != FItemIndex && Value == -1) {
        if (!SetText(QString())) return false;
        FItemIndex = -1;
    }
    return true;
}

// The steps are a caller's last: whether the edit survived the choice changes nothing in them.
void TExDetailDropDown::SelectFirst() {
    if (FItems->Count() > 0) (void)SetItemIndex(0);
}

void TExDetailDropDown::SelectLast() {
    if (FItems->Count() > 0) (void)SetItemIndex(FItems->Count() - 1);
}

void TExDetailDropDown::SelectNext() {
    if (FItems->Count() == 0) return;
    if (FItemIndex == -1)
        (void)SetItemIndex(0);
    else if (FItemIndex + 1 < FItems->Count())
        (void)SetItemIndex(FItemIndex + 1);
}

void TExDetailDropDown::SelectPrevious() {
    if (FItems->Count() == 0) return;
    if (FItemIndex == -1)
        (void)SetItemIndex(0);
    else if (FItemIndex - 1 >= 0)
        (void)SetItemIndex(FItemIndex - 1);
}

// ---------------------------------------------------------------------------------------------------
// Completion

const TCompletionList& TExDetailDropDown::completionList() {
    if (completionVersion_ != FItems->Version() || completionCase_ != FMatchCase) {
        QStringList captions;
        captions.reserve(FItems->Count());
        for (int i = 0; i < FItems->Count(); ++i) captions << FItems->Items(i).Caption();
        completion_.Assign(captions, FMatchCase);
        completionVersion_ = FItems->Version();
        completionCase_ = FMatchCase;
    }
    return completion_;
}

void TExDetailDropDown::DoChange() {
    if (completing_) return;
    FItemChange = false;
    TExCustomDropDown::DoChange();
    // ItemIndex never names an item the edit no longer shows: a text typed past or into the item,
    // or what Backspace and Delete leave of it, chooses none. A completion below chooses its item
    // again. The caption as the text rules write it (fixed decimals, a mask) still shows the item.
    if (FItemIndex >= 0 &&
        (FItemIndex >= FItems->Count() || !TextRules().ShowsValue(FItems->Items(FItemIndex).Caption())))
        FItemIndex = -1;
    if (!FWorkMode) return;
    SetModifiedState(Text() != FOldValue);
    const int prefix = int(TextRules().Prefix.size());
    const TCompletion c = Complete(Text(), std::max(0, TextRules().SelStart() - prefix), completionList());
    if (!c.Changed) return;
    // The rules write the completed text in their own form ("2.5" as "2.50"): the selected tail is
    // what follows the typed part there, up to the end, so that the next key replaces all of it.
    const int typedEnd =
        TypedEnd(TextRules().WrittenText(c.Text), c.Text.left(c.KeyLength), ThousandSeparator());
    if (typedEnd < 0) return;
    completing_ = true;
    if (c.Index >= 0) {
        FItemIndex = FItemIdx = c.Index;
        FItemSel = typedEnd;
        FItemChange = true;
    }
    if (!SetText(c.Text)) return;
    SelectText(prefix + int(Text().size()), prefix + typedEnd);
    completing_ = false;
    // The completed text is still the user's: the write must not report it unmodified.
    SetModifiedState(Text() != FOldValue);
}

// ---------------------------------------------------------------------------------------------------
// Keys

void TExDetailDropDown::keyPressEvent(QKeyEvent* event) {
    lastKeyText_ = plat::KeyPressText(*event);
    TExCustomDropDown::keyPressEvent(event);
}

bool TExDetailDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FItemSelector && event->type() == QEvent::KeyPress)
        lastKeyText_ = plat::KeyPressText(*static_cast<QKeyEvent*>(event));
    return TExCustomDropDown::eventFilter(watched, event);
}

void TExDetailDropDown::typeAhead() {
    // The key's own character: a key without one (a function key) leaves the search as it is.
    const int64_t t = Clock().nowMs();
    const QString before = FCurSearch.Text(t);
    FCurSearch.Add(lastKeyText_, t);
    const QString now = FCurSearch.Text(t);
    if (now.isEmpty() || now == before) return;
    const bool was = FInternalCall;
    FInternalCall = true;
    // The found item's choice reaches the change handlers, which may free the edit.
    if (!plat::runOut(this, [&] { FItemSelector->LookupItem(now); })) return;
    FInternalCall = was;
}

void TExDetailDropDown::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    const QString keyText = std::exchange(lastKeyText_, QString());
    if (isEnabled() && !Shift.contains(plat::ssAlt)) {
        const bool open = DroppedDown();
        switch (Key) {
            case VK_PRIOR:
            case VK_NEXT:
                if (FItemSelector) {
                    if (FItemSelector->Items().Count() != FItems->Count() && !LoadSelector()) return;
                    const int v = std::max(1, FItemSelector->GetVisibleItemCount());
                    const int n = FItemSelector->Items().Count();
                    const int i = FItemSelector->ItemIndex();
                    if (n > 0 && !plat::runOut(this, [&] { moveList(Key == VK_PRIOR ? std::max(0, i - v) : std::min(n - 1, i + v)); }))
                        return;
                }
                break;
            case VK_HOME:
            case VK_END:
                if (open && FItemSelector) {
                    const bool was = FInternalCall;
                    FInternalCall = true;
                    // The list's choice reaches the change handlers, which may free the edit.
                    if (!plat::runOut(this, [&] {
                            if (!(Key == VK_HOME ? FItemSelector->SelectFirst() : FItemSelector->SelectLast())) return;
                        }))
                        return;
                    FInternalCall = was;
                } else if (!open && !EditorEnabled()) {
                    if (!plat::runOut(this, [&] {
                            if (Key == VK_HOME)
                                SelectFirst();
                            else
                                SelectLast();
                        }))
                        return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
                if (!EditorEnabled() && open && FItemSelector) {
                    const bool was = FInternalCall;
                    FInternalCall = true;
                    if (!plat::runOut(this, [&] {
                            if (!(Key == VK_LEFT ? FItemSelector->SelectPrevious() : FItemSelector->SelectNext())) return;
                        }))
                        return;
                    FInternalCall = was;
                }
                break;
            case VK_UP:
            case VK_DOWN:
                if (!plat::runOut(this, [&] {
                        if (open)
                            StepList(Key == VK_UP ? -1 : 1);
                        else if (Key == VK_UP)
                            SelectPrevious();
                        else
                            SelectNext();
                    }))
                    return;
                break;
            default:
                // Into a closed edit that takes typed text a key types: the list's search would
                // write an item's caption over the whole text, the completion serves the typing.
                if (!Shift.contains(plat::ssCtrl) && FItemSelector && (open || !EditorEnabled())) {
                    lastKeyText_ = keyText;
                    if (!plat::runOut(this, [&] { typeAhead(); })) return;
                }
                break;
        }
        if (open && (Key == VK_PRIOR || Key == VK_NEXT || (Key >= VK_LEFT && Key <= VK_DOWN))) {
            Key = 0;
            return;
        }
    }
    if (FItems->Count() > 0) {
        if (Key == VK_BACK || Key == VK_ESCAPE || Key == VK_DELETE)
            FWorkMode = false;
        else if (Key != VK_RETURN)
            FWorkMode = true;
        if (Key == VK_RETURN) {
            const int i = FItems->IndexOf(Text());
            if (i >= 0) {
                if (!SetText(FItems->Items(i).Caption()) || !SetItemIndex(i)) return;
                if (!plat::runOut(this, [&] { DoChange(); })) return;
            }
        }
    }
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
    if (FItems->Count() > 0 && Key == VK_ESCAPE) {
        const int i = FItems->IndexOf(Text());
        // The last step: whether the edit survived the choice changes nothing here.
        if (i >= 0) (void)SetItemIndex(i);
    }
}

void TExDetailDropDown::KeyUp(uint16_t& Key, plat::TShiftState Shift) {
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyUp(Key, Shift); })) return;
    if (FItemChange) {
        if (!SetItemIndex(FItemIdx)) return;
        FItemChange = false;
    }
}

}  // namespace dropdowns
