#include "dropdowns/ExImagePickerDropDown.h"
#include "platform/CallOut.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStyle>

#include "platform/ImageList.h"
#include "platform/Keys.h"

namespace dropdowns {

using plat::TCanvas, plat::TRect;
using plat::VK_DOWN, plat::VK_END, plat::VK_HOME, plat::VK_LEFT, plat::VK_NEXT, plat::VK_PRIOR, plat::VK_RETURN,
    plat::VK_RIGHT, plat::VK_UP;

// ---------------------------------------------------------------------------------------------------
// Items

bool TImageItem::Changed() {
    auto* c = dynamic_cast<TImageItems*>(Collection());
    return !c || c->Changed();
}

void TImageItem::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    (void)Changed();  // the setter's last step
}

void TImageItem::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    (void)Changed();  // the setter's last step
}

void TImageItem::Assign(const TImageItem& Source) {
    if (&Source == this) return;
    // Each setter's change notice may free the picker or rebuild its items, this item or the
    // source with them.
    const plat::TWatch both(this, &Source);
    SetCaption(Source.FCaption);
    if (!both.alive()) return;
    SetImageIndex(Source.FImageIndex);
    if (!both.alive()) return;
    FImage.Assign(Source.FImage);
    FEnabled = Source.FEnabled;
    FHint = Source.FHint;
}

TImageItem& TImageItems::Insert(int Index) {
    TImageItem& item = TCollection<TImageItem>::Insert(Index);
    // untouched after: only the new item's place goes back; a caller whose change handler may take it watches it
    (void)Changed();
    return item;
}

TImageItem* TImageItems::addTold() {
    TImageItem& item = TCollection<TImageItem>::Insert(Count());
    const plat::TWatch watch(&item);
    if (!Changed() || !watch.alive()) return nullptr;
    return &item;
}

void TImageItems::Delete(int Index) {
    TCollectionBase::Delete(Index);
    (void)Changed();  // the last step
}

void TImageItems::Clear() {
    TCollectionBase::Clear();
    (void)Changed();  // the last step
}

void TImageItems::Assign(const TImageItems& Source) {
    if (&Source == this) return;
    TCollectionBase::Clear();
    for (int i = 0; i < Source.Count(); ++i) {
        const TImageItem& from = Source.Items(i);
        TImageItem& item = TCollection<TImageItem>::Insert(Count());
        // The copy's change notices may free the owner or rebuild either list.
        const plat::TWatch both(&item, &from);
        item.Assign(from);
        if (!both.alive()) return;
    }
    (void)Changed();  // the last step
}

bool TImageItems::Changed() {
    return plat::callOut(FMyOwner, OnChange, FMyOwner);
}

// ---------------------------------------------------------------------------------------------------
// The picker

TExImagePickerDropDown::TExImagePickerDropDown(QWidget* parent) : TExCustomDropDown(parent) {
    FAheadPicture = new plat::TAheadPicture(this, [this](QPaintDevice& device, const QRegion&) {
        plat::TCanvas& canvas = Canvas();
        QPaintDevice* const measure = canvas.Device();
        canvas.SetDevice(&device);
        if (!plat::runOut(this, [&] { Paint(); })) return;
        canvas.SetDevice(measure);
    });
    FItems = new TImageItems(this);
    FItems->OnChange = [](QObject*) {};
    FItemAppearance = new TItemAppearance(this);
    SetEditorEnabled(false);
    DropDownEnabled = true;
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
}

TExImagePickerDropDown::~TExImagePickerDropDown() {
    // The list lives on the pop-up form, which may outlive these callbacks' target for a moment.
    if (FItemSelector) {
        FItemSelector->OnItemSelect = nullptr;
        FItemSelector->OnDrawItem = nullptr;
    }
    delete FItems;
    delete FItemAppearance;
}

void TExImagePickerDropDown::AddImagesFromImageList() {
    const plat::TImageList* images = Images();
    if (!images) return;
    // The count up front: the change handler may take the image list away.
    const int count = images->Count();
    for (int i = 0; i < count; ++i) {
        // Each change notice may free the picker or take the new item.
        TImageItem* item = FItems->addTold();
        if (!item) return;
        const plat::TWatch watch(this, item);
        item->SetImageIndex(i);
        if (!watch.alive()) return;
    }
}

void TExImagePickerDropDown::AddImagesFromFolder(const QString& AFolder, bool SetImageCaption) {
    const QFileInfo mask(AFolder);
    const QDir folder = mask.dir();
    const QStringList names =
        folder.entryList({mask.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Each change notice may free the picker or take the new item.
        TImageItem* item = FItems->addTold();
        if (!item) return;
        // Read within the reader's allocation limit: an oversized or broken file gives no picture.
        QImageReader reader(folder.filePath(name));
        const QImage picture = reader.read();
        if (picture.isNull()) continue;
        plat::TBitmap bitmap;
        bitmap.SetImage(picture);
        item->SetImage(bitmap);
        if (!SetImageCaption) continue;
        const plat::TWatch watch(this, item);
        item->SetCaption(name);
        if (!watch.alive()) return;
    }
}

bool TExImagePickerDropDown::SetItemIndex(int Value) {
    if (Value == FItemIndex || Value >= FItems->Count()) return true;
    FItemIndex = Value;
    update();
    return plat::callOut(this, OnChange, this) && plat::callOut(this, OnSelect, this);
}

const TImageItem* TExImagePickerDropDown::selectedItem() const {
    // The items may have been cleared or shortened by the program since the choice.
    return FItemIndex >= 0 && FItemIndex < FItems->Count() ? &FItems->Items(FItemIndex) : nullptr;
}

int TExImagePickerDropDown::ImageIndex() const {
    const TImageItem* item = selectedItem();
    return item ? item->ImageIndex() : -1;
}

void TExImagePickerDropDown::SetImageIndex(int Value) {
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i).ImageIndex() == Value) {
            (void)SetItemIndex(i);
            return;
        }
    (void)SetItemIndex(-1);
}

// The steps are a caller's last: whether the picker survived the choice changes nothing in them.
void TExImagePickerDropDown::SelectFirst() {
    if (FItems->Count() > 0) (void)SetItemIndex(0);
}

void TExImagePickerDropDown::SelectLast() {
    if (FItems->Count() > 0) (void)SetItemIndex(FItems->Count() - 1);
}

void TExImagePickerDropDown::SelectNext() {
    if (FItemIndex < 0)
        (void)SetItemIndex(0);
    else if (FItemIndex + 1 < FItems->Count())
        (void)SetItemIndex(FItemIndex + 1);
}

void TExImagePickerDropDown::SelectPrevious() {
    if (FItemIndex < 0)
        (void)SetItemIndex(0);
    else if (FItemIndex > 0)
        (void)SetItemIndex(FItemIndex - 1);
}

void TExImagePickerDropDown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    SetItemAppearanceStyle(FItemAppearance, AStyle);
}

void TExImagePickerDropDown::SetSelectionColorStyle(TSelectionColorStyle Value) {
    TExCustomDropDown::SetSelectionColorStyle(Value);
    if (FItemSelector) FItemSelector->ItemAppearance().ApplyColorStyle(Value);
}

// ---- The pop-up ----

void TExImagePickerDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    if (!FItemSelector) {
        FItemSelector = new TExCustomItemSelector(DropDownForm());
        // The new list's layout reaches its cell size handler, which may free the list or the edit.
        const plat::TWatch made{this, FItemSelector};
        if (!FItemSelector->SetSelectorType(stImage) || !made.alive()) return;
        FItemSelector->setGeometry(0, 0, FItemSelector->width(), 150);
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

bool TExImagePickerDropDown::UpdateItemSelector() {
    if (!FItemSelector) return true;
    TExCustomItemSelector& list = *FItemSelector;
    // Each layout runs the list's cell size handler, which may free the list or the edit.
    const plat::TWatch watch{this, &list};
    list.OnItemSelect = nullptr;
    if (!list.SetColumns(FColumns) || !list.SetImages(Images()) || !watch.alive()) return false;
    list.SetItemLayout(FLayout);
    list.SetColor(DropDownColor());
    list.SetItemAppearance(*FItemAppearance);
    // One batch and one layout, however many items.
    TSelectorItems& items = list.Items();
    items.BeginUpdate();
    // In the batch the list's notices wait for its end; the watches stand for handlers reached all
    // the same: a freed picker or list ends the fill, an item taken from either list ends it with
    // what it has.
    if (!plat::runOut(watch, [&] { items.Clear(); })) return false;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TImageItem& p = FItems->Items(i);
        TSelectorItem* s = items.AddTold();
        if (!watch.alive()) return false;
        if (!s) break;
        const plat::TWatch item(s, &p);
        s->SetCaption(p.Caption());
        if (!watch.alive()) return false;
        if (!item.alive()) break;
        s->SetImage(p.Image());
        s->SetImageIndex(p.ImageIndex());
        if (!watch.alive()) return false;
        if (!item.alive()) break;
        s->SetHint(p.Hint());
    }
    if (!plat::runOut(watch, [&] { items.EndUpdate(); })) return false;
    if (!list.UpdateSelectorPanel() || !watch.alive()) return false;
    if (!list.SetItemIndex(FItemIndex) || !watch.alive()) return false;
    list.ScrollItemInView(FItemIndex);
    list.OnItemSelect = [this](QObject*) { ListSelect(); };
    return true;
}

bool TExImagePickerDropDown::FillListIfStale() {
    return !FItemSelector || FItemSelector->Items().Count() == FItems->Count() || UpdateItemSelector();
}

void TExImagePickerDropDown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    if (!UpdateItemSelector()) return;
    if (FItemSelector) {
        if (OnDrawItem)
            FItemSelector->OnDrawItem = [this](QObject*, TCanvas& Canvas, TRect& R, int Index) {
                (void)plat::callOut(this, OnDrawItem, this, Canvas, R, Index);
            };
        else
            FItemSelector->OnDrawItem = nullptr;
    }
    FOldItemIndex = FItemIndex;
}

void TExImagePickerDropDown::UpdateDropDownSize() {
    int panelHeight = 0;
    if (FItemSelector) {
        int w = 0, h = 0;
        FItemSelector->GetPanelSize(w, h);
        panelHeight = h;
        if (DropDownWidth() < 1) FItemSelector->resize(w, FItemSelector->height());
        if (DropDownHeight() < 1) FItemSelector->resize(FItemSelector->width(), h);
    }
    TExCustomDropDown::UpdateDropDownSize();
    if (FItemSelector) GrowForTheList(*this, *FItemSelector, panelHeight);
}

void TExImagePickerDropDown::DoShowDropDown() {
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

void TExImagePickerDropDown::DoHideDropDown(bool Cancelled) {
    // The drop-up handlers may free the picker.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); })) return;
    // The last step: whether the picker survived the choice changes nothing here.
    if (Cancelled && FItemSelector) (void)SetItemIndex(FOldItemIndex);
}

void TExImagePickerDropDown::ListSelect() {
    if (!SetItemIndex(FItemSelector->ItemIndex())) return;
    // The last step: the hiding's handlers may free the picker.
    if (!FInternalCall) (void)plat::runOut(this, [&] { DoHideDropDown(false); });
}

// ---- Keys and wheel ----

void TExImagePickerDropDown::keyPressEvent(QKeyEvent* event) {
    lastKeyText_ = plat::KeyPressText(*event);
    TExCustomDropDown::keyPressEvent(event);
}

bool TExImagePickerDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FItemSelector && event->type() == QEvent::KeyPress)
        lastKeyText_ = plat::KeyPressText(*static_cast<QKeyEvent*>(event));
    return TExCustomDropDown::eventFilter(watched, event);
}

bool TExImagePickerDropDown::MoveList(int Target) {
    if (!FItemSelector || Target < 0 || Target >= FItemSelector->Items().Count()) return true;
    if (!Internal([&] { if (!FItemSelector->SetItemIndex(Target)) return; })) return false;
    FItemSelector->ScrollItemInView(Target);
    return true;
}

void TExImagePickerDropDown::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    const QString keyText = std::exchange(lastKeyText_, QString());
    bool chosen = false;
    if (isEnabled() && DroppedDown() && Key == VK_RETURN && FItemSelector && FItemSelector->ItemHot() >= 0) {
        // The choice reaches the handlers, which may free the picker.
        if (!plat::runOut(this, [&] { if (!FItemSelector->SetItemIndex(FItemSelector->ItemHot())) return; })) return;
        chosen = true;
    }
    const uint16_t key = Key;
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
    if (!isEnabled() || Shift.contains(plat::ssAlt) || !FItemSelector) return;
    TExCustomItemSelector& list = *FItemSelector;
    const bool open = DroppedDown();
    switch (key) {
        case VK_RETURN:
            if (!chosen && OnSelect && !plat::callOut(this, OnSelect, this)) return;
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            if (!FillListIfStale()) return;
            const int n = list.GetVisibleItemCount();
            if (n < 1) break;
            if (!MoveList(key == VK_PRIOR ? std::max(0, list.ItemIndex() - n)
                                          : std::min(list.ItemIndex() + n, FItems->Count() - 1)))
                return;
            break;
        }
        case VK_HOME:
        case VK_END:
            if (open) {
                if (!Internal([&] {
                             if (!(key == VK_HOME ? list.SelectFirst() : list.SelectLast())) return;
                         })) return;
            } else if (!plat::runOut(this, [&] {
                           if (key == VK_HOME)
                               SelectFirst();
                           else
                               SelectLast();
                       })) {
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (open && !EditorEnabled() &&
                !Internal([&] {
                         if (!(key == VK_LEFT ? list.SelectPrevious() : list.SelectNext())) return;
                     }))
                return;
            break;
        case VK_UP:
        case VK_DOWN:
            if (open) {
                const int i = list.ItemIndex();
                if (!MoveList(i < 0 ? 0 : key == VK_UP ? i - FColumns : i + FColumns)) return;
            } else if (!plat::runOut(this, [&] {
                           if (key == VK_UP)
                               SelectPrevious();
                           else
                               SelectNext();
                       })) {
                return;
            }
            break;
        default:
            if (!Shift.contains(plat::ssCtrl)) {
                // The key's own character; a key without one (a function key) searches nothing.
                const int64_t t = Clock().nowMs();
                const QString before = FCurSearch.Text(t);
                const QString now = FCurSearch.Add(keyText, t);
                if (now.isEmpty() || now == before) break;
                if (!FillListIfStale()) return;
                if (!Internal([&] { list.LookupItem(now); })) return;
            }
            break;
    }
    if (open && (key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN))) Key = 0;
}

void TExImagePickerDropDown::HandleMouseWheelDown() {
    TExCustomDropDown::HandleMouseWheelDown();
    if (!isEnabled() || ReadOnly() || !FItemSelector) return;
    if (DroppedDown()) {
        if (!FItemSelector->HotNext()) return;
    } else {
        if (!FillListIfStale()) return;
        // The last step: whether the picker survived the choice changes nothing here.
        (void)Internal([&] { if (!FItemSelector->SelectNext()) return; });
    }
}

void TExImagePickerDropDown::HandleMouseWheelUp() {
    TExCustomDropDown::HandleMouseWheelUp();
    if (!isEnabled() || ReadOnly() || !FItemSelector) return;
    if (DroppedDown()) {
        if (!FItemSelector->HotPrevious()) return;
    } else {
        if (!FillListIfStale()) return;
        // The last step: whether the picker survived the choice changes nothing here.
        (void)Internal([&] { if (!FItemSelector->SelectPrevious()) return; });
    }
}

// ---- Face ----

// In the window's repaint the face painted ahead is copied; a grab paints it here.
void TExImagePickerDropDown::paintEvent(QPaintEvent* event) {
    if (FAheadPicture && FAheadPicture->PaintEvent(event)) return;
    TExCustomDropDown::paintEvent(event);
}

void TExImagePickerDropDown::Paint() {
    TExCustomDropDown::Paint();
    if (Canvas().Painter()) PaintSelectedImage(Canvas());
}

void TExImagePickerDropDown::PaintSelectedImage(TCanvas& Canvas) {
    TRect R = FEditRect;
    if (OnDrawSelectedImage) {
        if (!plat::callOut(this, OnDrawSelectedImage, this, Canvas, R)) return;
        return;
    }
    const TImageItem* selected = selectedItem();
    if (!selected) return;
    const TImageItem& item = *selected;
    if (!item.Image().Empty()) {
        Canvas.Draw(R.Left + (R.Width() - item.Image().Width()) / 2, R.Top + (R.Height() - item.Image().Height()) / 2,
                    item.Image());
    } else if (const plat::TImageList* images = Images(); images && item.ImageIndex() >= 0) {
        images->Draw(Canvas, R.Left + (R.Width() - images->Width()) / 2, R.Top + (R.Height() - images->Height()) / 2,
                     item.ImageIndex(), true);
    }
}

}  // namespace dropdowns
