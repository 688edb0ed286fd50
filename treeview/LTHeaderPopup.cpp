#include "treeview/LTHeaderPopup.h"
#include "platform/CallOut.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <utility>

#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "treeview/LazyTrees.h"

using enum TLTHeaderPopupOption;

TLTHeaderPopupMenu::TLTHeaderPopupMenu(QWidget* Parent) : QMenu(Parent) {
    // Built as it shows, so a menu popped up by anyone lists the columns as they are now.
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (std::exchange(FBuiltForShow, false)) return;
        plat::guarded([&] { BuildEntries(); });
    });
    connect(this, &QMenu::triggered, this, [this](QAction* item) { plat::guarded([&] { OnMenuItemClick(item); }); });
}

TBaseLazyTree* TLTHeaderPopupMenu::Tree() const {
    return qobject_cast<TBaseLazyTree*>(FPopupComponent.data());
}

void TLTHeaderPopupMenu::Popup(QPoint Global) {
    // The entries are built here, before Qt's show, not from inside it (aboutToShow): their handlers
    // may free this menu or its tree, and Qt's show goes on with the menu it was asked to show.
    if (TBaseLazyTree* tree = Tree()) {
        const plat::TWatch alive(this, tree);
        BuildEntries();
        if (!alive.alive()) return;
        FBuiltForShow = true;
    }
    const QPointer<TLTHeaderPopupMenu> self(this);
    popup(Global);
    if (self) FBuiltForShow = false;
}

bool TLTHeaderPopupMenu::DoAddHeaderPopupItem(TColumnIndex Column, TAddPopupItemType& Cmd) {
    Cmd = TAddPopupItemType::apNormal;
    TBaseLazyTree* tree = Tree();
    return plat::callOut({this, tree}, OnAddHeaderPopupItem, tree, Column, Cmd);
}

void TLTHeaderPopupMenu::DoColumnChange(TColumnIndex Column, bool Visible) {
    if (!plat::callOut(this, OnColumnChange, Tree(), Column, Visible)) return;
}

void TLTHeaderPopupMenu::BuildEntries() {
    TBaseLazyTree* tree = Tree();
    if (!tree) return;
    // The old entries go; deleting an action also takes it out of the menu.
    for (QAction* a : actions()) delete a;
    if (FOptions.Contains(poResizeToFitItem)) {
        QAction* fit = addAction(QStringLiteral("&Resize All Columns To Fit"));
        fit->setObjectName(QLatin1String(ResizeToFitItemName));
        addSeparator();
    }
    TLTHeader& header = tree->Header();
    TLazyTreeColumns& columns = header.Columns();
    // The entry handler is told about the column the entry is then made of: no column may go.
    TUpdateCountGuard lock(columns.FDeletionLock, tree);
    const plat::TImageList* images =
        header.Options().Contains(TLTHeaderOption::hoShowImages) ? header.Images() : nullptr;
    int visibleCount = 0;
    QAction* lastVisible = nullptr;
    for (TColumnPosition p = 0; p < TColumnPosition(columns.Count()); ++p) {
        const TColumnIndex index = FOptions.Contains(poOriginalOrder) ? p : columns.ColumnFromPosition(p);
        if (!columns.IsValidColumn(index)) continue;
        const TLazyTreeColumn& column = columns[index];
        const bool visible = column.Options().Contains(TLTColumnOption::coVisible);
        if (visible) ++visibleCount;
        TAddPopupItemType cmd = TAddPopupItemType::apNormal;
        // The handler may close the tree's window or free this menu: the building ends there.
        if (!DoAddHeaderPopupItem(index, cmd)) return;
        if (cmd == TAddPopupItemType::apHidden) continue;
        auto* item = new QAction(column.Text(), this);
        item->setData(index);
        item->setToolTip(column.Hint());
        if (images && column.ImageIndex() >= 0 && column.ImageIndex() < images->Count())
            item->setIcon(QIcon(QPixmap::fromImage(images->Image(column.ImageIndex()))));
        item->setCheckable(true);
        item->setChecked(visible);
        if (cmd == TAddPopupItemType::apDisabled)
            item->setEnabled(false);
        else if (visible)
            lastVisible = item;
        addAction(item);
    }
    // The only visible column cannot be hidden, unless hiding all is allowed.
    if (visibleCount == 1 && lastVisible && !FOptions.Contains(poAllowHideAll)) lastVisible->setEnabled(false);
}

void TLTHeaderPopupMenu::OnMenuItemClick(QAction* Item) {
    TBaseLazyTree* tree = Tree();
    if (!tree || !Item || Item->isSeparator()) return;
    if (Item->objectName() == QLatin1String(ResizeToFitItemName)) {
        tree->Header().AutoFitColumns(true, TSmartAutoFitType::smaUseColumnOption, NoColumn, NoColumn);
        return;
    }
    bool ok = false;
    const TColumnIndex index = Item->data().toInt(&ok);
    TLazyTreeColumns& columns = tree->Header().Columns();
    if (!ok || !columns.IsValidColumn(index)) return;
    // A checkable entry has toggled already: its state now is what the column becomes.
    const bool visible = Item->isChecked();
    TLazyTreeColumn& column = columns[index];
    // The column's change reaches the tree's handlers (scrolling, resizing), which may close its
    // window or free this menu: the change is told only to a menu and a tree still there.
    const plat::TWatch alive(this, tree);
    column.SetOptions(visible ? column.Options() + TLTColumnOption::coVisible
                              : column.Options() - TLTColumnOption::coVisible);
    if (!alive.alive()) return;
    DoColumnChange(index, visible);
}

// ---- The header's automatic menu ----

void TBaseLazyTree::DoColumnVisibilityChanged(TColumnIndex Column, bool Visible) {
    if (!plat::callOut(this, OnColumnVisibilityChanged, this, Column, Visible)) return;
}

void TBaseLazyTree::PopupAutoColumnMenu(QPoint P) {
    // A fresh menu for every right click; the one before goes once it has closed.
    if (FColumnPopupMenu) FColumnPopupMenu->deleteLater();
    // Not the tree's child: Qt tells the tree the mouse left while the menu shows, and a leave
    // handler that frees the tree would free the menu in the middle of its own showing. The tree
    // lets it go once it goes itself.
    auto* menu = new TLTHeaderPopupMenu(nullptr);
    FColumnPopupMenu = menu;
    menu->SetPopupComponent(this);
    menu->OnColumnChange = [this](TBaseLazyTree*, TColumnIndex Column, bool Visible) {
        DoColumnVisibilityChanged(Column, Visible);
    };
    if (FHeader->Options().Contains(TLTHeaderOption::hoDblClickResize) && RootNodeCount() > 0)
        menu->SetOptions({poResizeToFitItem});
    menu->Popup(viewport()->mapToGlobal(P));
}
