#pragma once
// A drop-down for choosing one of a set of pictures. Each item carries a caption and either a
// picture of its own or an index into the drop-down's image list; the pop-up shows them in an item
// list and the closed face shows the chosen picture centred.
#include <QKeyEvent>
#include <memory>
#include <utility>

#include "platform/AheadPicture.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DropDownCompletion.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExItemSelector.h"
#include "platform/Bitmap.h"
#include "platform/Collection.h"

namespace dropdowns {

class TImageItem : public plat::TCollectionItem {
public:
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Enabled() const { return FEnabled; }
    const plat::TBitmap& Image() const { return FImage; }
    void SetImage(const plat::TBitmap& Value) { FImage.Assign(Value); }
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value) { FHint = Value; }
    void Assign(const TImageItem& Source);

    // Expires when the item goes: a change handler may free the picker or rebuild its items while
    // one is filled or copied.
    std::weak_ptr<const void> LifeToken() const { return FLifeToken; }

private:
    // False when the change handler freed the picker (this item with it).
    [[nodiscard]] bool Changed();
    QString FCaption;
    int FImageIndex = -1;
    bool FEnabled = true;
    plat::TBitmap FImage;
    plat::TRect FRect{};  // not used by the picker
    QString FHint;
    std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
};

class TImageItems : public plat::TCollection<TImageItem> {
public:
    explicit TImageItems(QObject* Owner = nullptr) : FMyOwner(Owner) {}
    QObject* Owner() const { return FMyOwner; }
    TImageItem& Add() { return Insert(Count()); }
    TImageItem& Insert(int Index);
    TImageItem& GetItem(int Index) { return Items(Index); }
    void SetItem(int Index, const TImageItem& Value) { Items(Index).Assign(Value); }
    void Delete(int Index);
    void Clear();
    void Assign(const TImageItems& Source);
    // Raises OnChange; false when its handler freed the owner (the items with it).
    [[nodiscard]] bool Changed();

    plat::TNotifyEvent OnChange;

private:
    friend class TExImagePickerDropDown;
    // Appends an item and tells it; null when the change handler freed the owner or took the
    // new item.
    [[nodiscard]] TImageItem* addTold();
    QObject* FMyOwner;
};

class TExImagePickerDropDown : public TExCustomDropDown {
public:
    explicit TExImagePickerDropDown(QWidget* parent = nullptr);
    ~TExImagePickerDropDown() override;

    TImageItems& Items() { return *FItems; }
    void SetItems(const TImageItems& Value) { FItems->Assign(Value); }
    int ItemIndex() const { return FItemIndex; }
    // A different index within the items: OnChange, then OnSelect. False when a handler freed the
    // picker.
    [[nodiscard]] bool SetItemIndex(int Value);
    // The selected item's image list index, -1 without a selection (also when the program removed
    // the selected item from Items).
    int ImageIndex() const;
    // Selects the first item with that image list index, none when no item has it.
    void SetImageIndex(int Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value) { FColumns = Value; }
    TItemLayout Layout() const { return FLayout; }
    void SetLayout(TItemLayout Value) { FLayout = Value; }
    TItemAppearance& ItemAppearance() { return *FItemAppearance; }
    void SetItemAppearance(const TItemAppearance& Value) { FItemAppearance->Assign(Value); }
    TExCustomItemSelector* ItemSelector() const { return FItemSelector; }

    // Appends one captionless item per picture of the image list; nothing without one.
    void AddImagesFromImageList();
    // Appends one item per file matching the mask (a folder followed by a wildcard), its picture
    // read from the file; a file that cannot be read gives an item with no picture and no
    // caption. Folders are no pictures and are skipped.
    void AddImagesFromFolder(const QString& AFolder, bool SetImageCaption);

    void SelectFirst();
    void SelectLast();
    void SelectNext();
    void SelectPrevious();
    // Copies the items and the list settings into the list.
    // Fills the list from the items; false when the list's handlers freed it or the edit.
    [[nodiscard]] bool UpdateItemSelector();

    void SetComponentStyle(TSkinStyle AStyle) override;
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;

    plat::TNotifyEvent OnSelect;
    TOnDrawSelectedItem OnDrawSelectedImage;
    TDrawItemEvent OnDrawItem;

protected:
    void CreateDropDownForm() override;
    void BeforeDropDown() override;
    void UpdateDropDownSize() override;
    void DoShowDropDown() override;
    void DoHideDropDown(bool Cancelled) override;
    void DropDownFormDestroy() override { FItemSelector = nullptr; }
    void HandleMouseWheelDown() override;
    void HandleMouseWheelUp() override;
    void SetSelectionColorStyle(TSelectionColorStyle Value) override;
    void Paint() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The face, painted ahead of the window's repaint: OnDrawSelectedImage may free the window (owned by this edit).
    plat::TAheadPicture* FAheadPicture = nullptr;
    void ListSelect();
    void PaintSelectedImage(plat::TCanvas& Canvas);
    // The item ItemIndex names; null without one, also when the items shrank below it.
    const TImageItem* selectedItem() const;
    // The list holds the items (a typed key can come before the first opening).
    // Fills the list again when the items changed since; false when a handler freed the picker.
    [[nodiscard]] bool FillListIfStale();
    // False when the choice's handlers freed the picker.
    [[nodiscard]] bool MoveList(int Target);
    // Runs a step of the list as the picker's own (no closing on the choice); false when the
    // choice's handlers freed the picker.
    template <class F>
    [[nodiscard]] bool Internal(F f) {
        const bool was = std::exchange(FInternalCall, true);
        if (!plat::runOut(this, f)) return false;
        FInternalCall = was;
        return true;
    }

    TExCustomItemSelector* FItemSelector = nullptr;
    int FColumns = 1;
    TItemLayout FLayout = ilCaptionRight;
    TImageItems* FItems;
    int FItemIndex = -1;
    TItemAppearance* FItemAppearance;
    bool FInternalCall = false;
    TTypeAhead FCurSearch;
    int FOldItemIndex = -1;
    QString lastKeyText_;  // the character of the key being handled
};

}  // namespace dropdowns
