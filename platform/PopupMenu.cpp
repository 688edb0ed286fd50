#include "platform/PopupMenu.h"
#include "platform/CallOut.h"

#include <QAction>
#include <QMenu>

namespace plat {

TPopupMenu::TPopupMenu(QWidget* owner) : menu_(new QMenu(owner)) {}

TPopupMenu::~TPopupMenu() {
    notices_.Notify();  // while the menu is whole
    delete menu_.data();
}

void TPopupMenu::Add(const QString& caption, int id) {
    if (menu_) menu_->addAction(caption)->setData(id);
}

int TPopupMenu::Count() const { return menu_ ? int(menu_->actions().size()) : 0; }

QString TPopupMenu::Caption(int index) const {
    return menu_ && menu_->actions().value(index) ? menu_->actions()[index]->text() : QString();
}

int TPopupMenu::Id(int index) const {
    return menu_ && menu_->actions().value(index) ? menu_->actions()[index]->data().toInt() : 0;
}

QMenu& TPopupMenu::Menu() { return *menu_; }

int TPopupMenu::Popup(QPoint screenPos) {
    if (!menu_) return 0;
    // The menu's loop runs pending events: its owner may go meanwhile, and the menu with it.
    QAction* chosen = nullptr;
    if (!plat::runOut(menu_.data(), [&] { chosen = menu_->exec(screenPos); })) return 0;
    return chosen ? chosen->data().toInt() : 0;
}

}  // namespace plat
