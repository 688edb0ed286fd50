#pragma once
// A pop-up menu whose items carry identifiers: shown at a screen point, it waits for the choice and
// answers the chosen item's identifier (0 when it was dismissed).
#include <QPoint>
#include <QPointer>
#include <QString>
#include "platform/Watched.h"
#include <memory>

class QMenu;
class QWidget;

namespace plat {

class TPopupMenu {
public:
    explicit TPopupMenu(QWidget* owner);
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    void Add(const QString& caption, int id);  // id above 0
    int Count() const;
    QString Caption(int index) const;
    int Id(int index) const;
    int Popup(QPoint screenPos);
    QMenu& Menu();
    // Whatever the owner wants the menu's commands to know, such as the column it was opened for.
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    // Those that keep a pointer to the menu hear when it goes (see TWatched).
    void Watch(const void* key, std::function<void()> gone) const { notices_.Watch(key, std::move(gone)); }
    void Unwatch(const void* key) const { notices_.Unwatch(key); }

private:
    // Owned, and a child of the owner: when the owner goes while the menu is open, the menu goes
    // with it and is not freed again.
    QPointer<QMenu> menu_;
    int tag_ = 0;
    TFreeNotices notices_;
};

}  // namespace plat
