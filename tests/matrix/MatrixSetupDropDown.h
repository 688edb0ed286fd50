#pragma once
// A drop-down edit of the matrix as the application fills it: a label, a header and a footer with a
// button each, items to choose; and the roads a user and a program take to the handlers no generic
// event reaches: the label's clicks, the pop-up's bars and their buttons, the clipboard keys, Enter
// and Esc on the closed and the open edit, the pop-up's rows and the wheel.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWheelEvent>

#include <type_traits>
#include <utility>

#include "dropdowns/DovUzerAdevBars.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExItemSelector.h"
#include "tests/matrix/HandlerMatrix.h"

namespace matrix {

// A user's input at a widget of the drop-down: each event sent once the one before left the
// widget standing.
class DropDownInput {
public:
    static void mouse(QWidget* w, QEvent::Type type, QPoint p) {
        if (!w) return;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent ev(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    // A click, then a double click, at the middle of the widget.
    static void clicks(QWidget* w) {
        const QPointer<QWidget> keep(w);
        if (!keep) return;
        const QPoint p = keep->rect().center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
            if (!keep) return;
            mouse(keep, t, p);
            QApplication::sendPostedEvents();
        }
    }
    // A key goes where the focus is (the pop-up once it took it), else to the edit.
    static void key(QWidget* edit, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        if (!edit) return;
        QWidget* t = QApplication::focusWidget();
        if (!t) t = edit;
        if (QWidget* popup = QApplication::activePopupWidget(); popup && !popup->isAncestorOf(t)) t = popup;
        const QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(t, &press);
        if (!keep) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(t, &release);
        QApplication::sendPostedEvents();
    }
    // The edit's context menu opened by the right button, and its entry chosen by the entry's
    // underlined letter from inside the menu's own loop, as a user's key reaches it there.
    static void chooseFromContextMenu(QWidget* edit, QChar letter) {
        if (!edit) return;
        // Tried at each pass of the event loops until a menu is up: the focus change before the
        // event may run pending events before the menu opens.
        QTimer choose;
        QObject::connect(&choose, &QTimer::timeout, [letter, &choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            choose.stop();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.toUpper().unicode() - u'A'), Qt::NoModifier,
                            QString(letter));
            QApplication::sendEvent(menu, &press);
        });
        choose.start(0);
        const QPoint p = edit->rect().center();
        QContextMenuEvent ev(QContextMenuEvent::Mouse, p, edit->mapToGlobal(p), Qt::NoModifier);
        QApplication::sendEvent(edit, &ev);
        QApplication::sendPostedEvents();
    }
    static void wheel(QWidget* w, int delta) {
        if (!w) return;
        const QPoint p = w->rect().center();
        QWheelEvent ev(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &ev);
        QApplication::sendPostedEvents();
    }
};

// A text selected in the edit copied and cut, then the clipboard pasted over it, each chosen from the
// edit's context menu (some edits keep Ctrl+X and Ctrl+V from their text: a calculator takes only
// numbers; an edit whose text the user does not type offers only the copy).
template <typename C>
void contextMenuCutAndPaste(C* e) {
    const QPointer<C> keep(e);
    e->setFocus();
    if (!keep || !e->SetText(QStringLiteral("12"))) return;
    QApplication::clipboard()->setText(QStringLiteral("3"));
    e->SelectAll();
    DropDownInput::chooseFromContextMenu(keep, u'c');
    if (!keep) return;
    keep->SelectAll();
    DropDownInput::chooseFromContextMenu(keep, u't');
    if (!keep) return;
    keep->SelectAll();
    DropDownInput::chooseFromContextMenu(keep, u'p');
}

// An item selector as a pop-up holds it: three items, a road that hovers, clicks and steps by keys
// through them. Its panel is made only by the selector, which the application holds.
inline void itemSelectorSetup(dropdowns::TExCustomItemSelector* s, Built& b) {
    for (const char* t : {"Apple", "Apricot", "Banana"}) s->Items().Add().SetCaption(QString::fromLatin1(t));
    s->resize(200, 120);
    s->show();
    b.roads.push_back({"items hovered, clicked and stepped through by keys", [](QObject* o) {
                           // The selector, or its panel, which stands in the selector's viewport.
                           auto* sel = dynamic_cast<dropdowns::TExCustomItemSelector*>(o);
                           if (auto* w = qobject_cast<QWidget*>(o); !sel && w && w->parentWidget())
                               sel = dynamic_cast<dropdowns::TExCustomItemSelector*>(w->parentWidget()->parentWidget());
                           if (!sel) return;
                           const QPointer<dropdowns::TExCustomItemSelector> keep(sel);
                           const QPointer<QWidget> panel(sel->Panel());
                           for (int i = 0; i < 2 && panel; ++i) {
                               const int at = panel->height() / 4 + i * panel->height() / 3;
                               DropDownInput::mouse(panel, QEvent::MouseMove, QPoint(12, at));
                               if (panel) DropDownInput::mouse(panel, QEvent::MouseButtonPress, QPoint(12, at));
                               if (panel) DropDownInput::mouse(panel, QEvent::MouseButtonRelease, QPoint(12, at));
                               QApplication::sendPostedEvents();
                           }
                           if (panel) panel->repaint();
                           for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Return})
                               if (keep) DropDownInput::key(keep, k);
                       }});
}

template <>
struct InOwner<dropdowns::TCustomItemSelector> {
    static constexpr bool value = true;
    static dropdowns::TCustomItemSelector* make(QWidget* window, Built& b) {
        auto* s = new dropdowns::TExCustomItemSelector(window);
        s->setGeometry(10, 10, 200, 120);
        itemSelectorSetup(s, b);
        b.placed = true;
        const QPointer<dropdowns::TExCustomItemSelector> owner(s);
        b.freeControl = [owner] { delete owner.data(); };
        return s->Panel();
    }
};

template <typename C>
void dropDownSetup(C* c, Built& b) {
    if constexpr (std::is_same_v<C, dropdowns::TExCustomItemSelector>) itemSelectorSetup(c, b);
    // The drop-down button is a frame around the button the user presses.
    if constexpr (std::is_same_v<C, dropdowns::TDropDownEditButton>)
        b.roads.push_back({"click and double-click the button it holds", [](QObject* o) {
                               if (auto* held = o ? o->findChild<dropdowns::TDovUzerAdevSpeedButton*>() : nullptr)
                                   DropDownInput::clicks(held);
                           }});
    // A pop-up form shown, sized by its corner, and hidden by the program.
    if constexpr (std::is_same_v<C, dropdowns::TDropDownForm>) {
        c->Sizeable = true;
        b.roads.push_back({"shown, sized by its corner and hidden", [](QObject* o) {
                               const QPointer<dropdowns::TDropDownForm> f(static_cast<dropdowns::TDropDownForm*>(o));
                               f->show();
                               if (!f) return;
                               const QPoint corner(f->width() - 3, f->height() - 3);
                               DropDownInput::mouse(f, QEvent::MouseButtonPress, corner);
                               if (f) DropDownInput::mouse(f, QEvent::MouseMove, corner + QPoint(12, 9));
                               if (f) DropDownInput::mouse(f, QEvent::MouseButtonRelease, corner + QPoint(12, 9));
                               if (f) f->hide();
                           }});
    }
    if constexpr (std::is_base_of_v<dropdowns::TExCustomDropDown, C>) {
        c->SetLabelCaption(QStringLiteral("Label"));
        c->DropDownHeader().SetVisible(true);
        c->DropDownHeader().SetCaption(QStringLiteral("Header"));
        c->DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("H"));
        c->DropDownFooter().SetVisible(true);
        c->DropDownFooter().SetCaption(QStringLiteral("Footer"));
        c->DropDownFooter().Buttons().Add().SetCaption(QStringLiteral("F"));
        // Items to choose, by the members the class has.
        if constexpr (requires { c->Columns().Add().Header = QString(); }) c->Columns().Add().Header = QStringLiteral("Fruit");
        if constexpr (requires { c->Items().Add().SetText(QStringList()); }) {
            for (const char* t : {"Apple", "Apricot", "Banana"}) c->Items().Add().SetText({QString::fromLatin1(t)});
        } else if constexpr (requires { c->Items().Add().SetCaption(QString()); }) {
            for (const char* t : {"Apple", "Apricot", "Banana"}) c->Items().Add().SetCaption(QString::fromLatin1(t));
        }
        if constexpr (requires { c->Loaded(); }) c->Loaded();

        // Each road takes the edit afresh and stops once it is gone: only the edit's own steps may
        // be caught using a freed edit.
        using Call = void (*)(C*);
        auto road = [&b](const char* name, Call call) {
            b.roads.push_back({name, [call](QObject* o) {
                                   if (o) call(static_cast<C*>(o));
                               }});
        };
        road("the focus leaves and comes back", [](C* e) {
            const QPointer<C> keep(e);
            QWidget* other = nullptr;
            for (QWidget* w : e->window()->template findChildren<QWidget*>())
                if (w != e && !e->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()) other = w;
            if (other) other->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            if (keep) keep->setFocus(Qt::TabFocusReason);
            if (keep) QApplication::processEvents();
        });
        road("click and double-click the label", [](C* e) { DropDownInput::clicks(e->Label()); });
        road("open the pop-up, paint its bars and click their buttons", [](C* e) {
            const QPointer<C> keep(e);
            e->setFocus();
            e->ShowDropDown();
            QApplication::sendPostedEvents();
            if (!keep || !keep->DropDownForm()) return;
            const QPointer<QWidget> form(keep->DropDownForm());
            form->repaint();
            if (!form) return;
            QList<QPointer<QWidget>> buttons;
            // The bar's buttons declare no meta-object of their own: they are told apart by their type.
            for (QWidget* w : form->findChildren<QWidget*>())
                if (dynamic_cast<dropdowns::TExButton*>(w)) buttons << w;
            for (const QPointer<QWidget>& button : buttons) {
                if (!keep) return;
                DropDownInput::clicks(button);
            }
        });
        road("clipboard keys", [](C* e) {
            const QPointer<C> keep(e);
            e->setFocus();
            // A text to copy and cut, and one to paste: a number, which every edit type takes.
            if (!e->SetText(QStringLiteral("12"))) return;
            QApplication::clipboard()->setText(QStringLiteral("3"));
            e->SelectAll();
            for (auto [k, m] : {std::pair{Qt::Key_C, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier},
                                {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
                                {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier}}) {
                if (!keep) return;
                DropDownInput::key(keep, k, m);
            }
        });
        road("cut and paste from the context menu", [](C* e) { contextMenuCutAndPaste(e); });
        road("Enter and Esc on the closed edit", [](C* e) {
            const QPointer<C> keep(e);
            e->setFocus();
            for (auto [k, t] : {std::pair{Qt::Key_B, "b"}, {Qt::Key_Return, "\r"}, {Qt::Key_A, "a"},
                                {Qt::Key_Escape, ""}, {Qt::Key_Backspace, "\b"}, {Qt::Key_Enter, "\r"}}) {
                if (!keep) return;
                DropDownInput::key(keep, k, Qt::NoModifier, QString::fromLatin1(t));
            }
        });
        road("keys in the open pop-up", [](C* e) {
            const QPointer<C> keep(e);
            e->setFocus();
            e->ShowDropDown();
            for (auto [k, t] : {std::pair{Qt::Key_Down, ""}, {Qt::Key_Down, ""}, {Qt::Key_B, "b"},
                                {Qt::Key_Backspace, "\b"}, {Qt::Key_Return, "\r"}}) {
                if (!keep) return;
                DropDownInput::key(keep, k, Qt::NoModifier, QString::fromLatin1(t));
            }
            if (!keep) return;
            keep->ShowDropDown();
            for (auto [k, t] : {std::pair{Qt::Key_Up, ""}, {Qt::Key_A, "a"}, {Qt::Key_Escape, ""}}) {
                if (!keep) return;
                DropDownInput::key(keep, k, Qt::NoModifier, QString::fromLatin1(t));
            }
        });
        road("click in the pop-up", [](C* e) {
            const QPointer<C> keep(e);
            e->ShowDropDown();
            QApplication::sendPostedEvents();
            if (!keep || !keep->DropDownForm()) return;
            // The pop-up's control (a grid, a list, a keypad, a clock) at its middle and near its top.
            QList<QPointer<QWidget>> targets;
            for (QWidget* w : keep->DropDownForm()->template findChildren<QWidget*>()) {
                if (!w->isVisible() || dynamic_cast<dropdowns::TExButton*>(w)) continue;
                targets << w;
            }
            for (const QPointer<QWidget>& w : targets) {
                if (!keep || !w) continue;
                const QPoint near(std::min(8, w->width() / 2), std::min(24, w->height() / 2));
                DropDownInput::mouse(w, QEvent::MouseButtonPress, near);
                if (w) DropDownInput::mouse(w, QEvent::MouseButtonRelease, near);
                QApplication::sendPostedEvents();
                if (keep && keep->DroppedDown()) continue;
                if (keep) keep->ShowDropDown();
            }
        });
        road("wheel on the closed and the open edit", [](C* e) {
            const QPointer<C> keep(e);
            e->setFocus();
            DropDownInput::wheel(keep, -120);
            DropDownInput::wheel(keep, 120);
            if (!keep) return;
            keep->ShowDropDown();
            DropDownInput::wheel(keep, -120);
            DropDownInput::wheel(keep, 120);
        });
    }
}

}  // namespace matrix
