#include "platform/PopupMenu.h"
#include "platform/CallOut.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>

namespace plat {

namespace {

// Closes an open menu once its owner is hidden or disabled (with a window or a parent, or put away
// as a grid's editor): a menu left open for a control no longer shown would choose for it, and it
// takes no key, disabled with its owner.
class TOwnerWatch : public QObject {
public:
    TOwnerWatch(QWidget* owner, QMenu* menu) : owner_(owner), menu_(menu) {
        if (owner) owner->installEventFilter(this);
    }
    ~TOwnerWatch() override {
        if (owner_) owner_->removeEventFilter(this);
    }
    TOwnerWatch(const TOwnerWatch&) = delete;
    TOwnerWatch& operator=(const TOwnerWatch&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool gone = event->type() == QEvent::Hide ||
                          (event->type() == QEvent::EnabledChange && owner_ && !owner_->isEnabled());
        if (gone && menu_ && menu_->isVisible()) menu_->close();
        return false;
    }

private:
    QPointer<QWidget> owner_;
    QPointer<QMenu> menu_;
};

}  // namespace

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
    const TOwnerWatch owner(menu_->parentWidget(), menu_);
    if (!plat::runOut(menu_.data(), [&] { chosen = menu_->exec(screenPos); })) return 0;
    return chosen ? chosen->data().toInt() : 0;
}

}  // namespace plat
