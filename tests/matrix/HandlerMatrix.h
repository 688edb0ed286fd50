#pragma once
// The handler matrix: every control and component class of the library, every handler member it
// exposes (read from the headers at build time by scripts/handler_matrix.py), and every action a
// handler may take: free the control, free the window holding it, free a component it borrows, free
// the row or node in hand, hide the control or its window. The table sources register the classes
// and handlers here; HandlerMatrixTest.cpp drives the events that fire them.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QWidget>

#include "platform/CallOut.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace dropdowns {
class TExCustomDropDown;
}

namespace matrix {

// What a handler was handed that the "in hand" action may free: nodes of a tree.
struct HandlerArgs {
    std::vector<void*> nodes;
};
using Act = std::function<void(const HandlerArgs&)>;

// The node type of a class that holds nodes (a tree): what GetFirst returns; void for the others.
template <typename C>
struct NodeOf {
    using type = void;
};
template <typename C>
    requires requires(C* c) { c->GetFirst(); }
struct NodeOf<C> {
    using type = decltype(std::declval<C*>()->GetFirst());
};

enum class Action { FreeControl, FreeWindow, FreeBorrowed, FreeInHand, HideControl, HideWindow };
inline const char* actionName(Action a) {
    switch (a) {
        case Action::FreeControl: return "FreeControl";
        case Action::FreeWindow: return "FreeWindow";
        case Action::FreeBorrowed: return "FreeBorrowed";
        case Action::FreeInHand: return "FreeInHand";
        case Action::HideControl: return "HideControl";
        case Action::HideWindow: return "HideWindow";
    }
    return "";
}

struct Handler {
    QString name;
    // Sets the member on an object of the class; false when the member is not reachable. A plain
    // function: a std::function of its own for each of the thousand handlers was most of what the
    // generated sources cost to compile.
    bool (*set)(QObject*, const Act&) = nullptr;
};

// A call the application makes on the control outside any user event (a sort, a save, a paste, a
// print): the handlers only such calls reach fire there.
struct Road {
    const char* name;
    std::function<void(QObject*)> run;
};

// A built control: the object, what it borrows (freed by FreeBorrowed), how to free what it holds in
// hand (rows of a grid, nodes of a tree) and the application's calls the drive makes after its events.
struct Built {
    QObject* object = nullptr;
    std::vector<QPointer<QObject>> borrowed;
    std::function<void(QObject*, const HandlerArgs&)> freeInHand;
    std::vector<Road> roads;
    // A part its owner made and placed (a grid's cell editor): the drive leaves its place alone, and
    // the application frees it by freeing the owner, the one it holds.
    bool placed = false;
    std::function<void()> freeControl;
};

// A class built only inside its owner, as the owner makes it (a grid's cell editor opened on a cell
// of an edited grid); MatrixSetup.h specialises it for the classes it knows the owner of.
template <typename C>
struct InOwner {
    static constexpr bool value = false;
};

// A class that is a part of a control and no QObject of its own (a tree's header): the harness builds
// its owner as the application does and sets the handlers on the owner's part; MatrixSetup*.h
// specialise it with the owner's type and the way to its part.
template <typename C>
struct PartOf {
    static constexpr bool value = false;
};

// What the opening check needs of a drop-down class: an instance made as the application makes it,
// on the given owner, of a descendant whose own before-drop-down step runs the action after the
// class's step (an application's override of that step).
struct DropDownKit {
    std::function<QWidget*(QWidget* owner, const Act& afterOwnStep)> make;
};

struct Class {
    QString name;
    // Builds the control on the window; empty when the harness cannot build the class.
    std::function<Built(QWidget* window)> make;
    QString whyNotBuilt;
    std::vector<Handler> handlers;
    // Set for the drop-down edits.
    std::optional<DropDownKit> dropDown;
};

// A drop-down class C with its before-drop-down step replaced: C's step first, then the action. The
// action may free the edit: nothing of it is touched afterwards.
template <typename C>
class WithOwnStep final : public C {
public:
    explicit WithOwnStep(QWidget* owner) : C(owner) {}
    Act afterOwnStep;

protected:
    void BeforeDropDown() override {
        // The class's step fires the before-drop-down handler, which may free the edit.
        if (!plat::runOut(this, [this] { C::BeforeDropDown(); }) || !afterOwnStep) return;
        const Act act = afterOwnStep;
        act(HandlerArgs{});
    }
};

std::vector<Class>& classes();

// Whether a road waits for the menu it opens to choose in it (chooseInMenu): the harness's closer
// of pop-ups leaves a menu alone meanwhile. Its timer has waited the whole drive and would
// otherwise come first in the menu's loop and close the menu before its entry is chosen.
inline bool& awaitingMenu() {
    static bool awaiting = false;
    return awaiting;
}

// Runs `open`, which opens a menu and runs its loop, and chooses the menu's `downs`-th entry by keys
// from inside that loop, as a user's keys reach it there. Whether a menu opened.
inline bool chooseInMenu(int downs, const std::function<void()>& open) {
    bool opened = false;
    QTimer choose;
    QObject::connect(&choose, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        choose.stop();
        opened = true;
        // A menu or dialog the chosen entry opens is the closer's again.
        awaitingMenu() = false;
        const QPointer<QMenu> keep(menu);
        for (int i = 0; i <= downs; ++i) {
            if (!keep) return;
            QKeyEvent press(QEvent::KeyPress, i < downs ? Qt::Key_Down : Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(keep, &press);
        }
    });
    choose.start(0);
    awaitingMenu() = true;
    open();
    awaitingMenu() = false;
    return opened;
}

// A handler of type std::function<R(A...)> that runs `act` with the nodes (of type Node) among its
// arguments.
template <typename F, typename Node>
struct MakeHandler;
template <typename R, typename... A, typename Node>
struct MakeHandler<std::function<R(A...)>, Node> {
    static std::function<R(A...)> make(Act act) {
        return [act](A... args) -> R {
            HandlerArgs h;
            auto collect = [&h](auto&& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (!std::is_void_v<Node> && std::is_same_v<T, Node>) h.nodes.push_back(static_cast<void*>(a));
            };
            (collect(args), ...);
            act(h);
            if constexpr (!std::is_void_v<R>) return R{};
        };
    }
};

// The setup of a class's instance (rows, nodes, borrowed components): each table source gives its own.
template <typename C>
void setupBuilt(C* c, Built& b);

// The platform's and the controls' set-up of a built object, told apart by its type
// (MatrixSetupControls.cpp): nothing for the other classes.
void controlsSetup(QObject* o, Built& b);

template <typename C>
bool addClass(const char* name) {
    Class k;
    k.name = QString::fromLatin1(name);
    if constexpr (std::is_abstract_v<C>) {
        k.whyNotBuilt = QStringLiteral("abstract: built only as one of its descendants");
    } else if constexpr (PartOf<C>::value) {
        k.make = [](QWidget* window) {
            using Owner = typename PartOf<C>::Owner;
            Built b;
            auto* o = new Owner(window);
            b.object = o;
            setupBuilt<Owner>(o, b);
            return b;
        };
    } else if constexpr (std::is_same_v<C, dropdowns::TExCustomDropDown>) {
        k.whyNotBuilt = QStringLiteral("the drop-downs' base: built only as one of its members");
    } else if constexpr (requires(QWidget* window) { C::template CreateDropDown<C>(window); }) {
        // A drop-down edit is made as the application makes it (its constructor may be the
        // factory's alone): its creation steps run the member's overrides, which its constructor
        // cannot.
        k.make = [](QWidget* window) {
            Built b;
            C* w = C::template CreateDropDown<C>(window);
            b.object = w;
            setupBuilt<C>(w, b);
            return b;
        };
        k.dropDown = DropDownKit{[](QWidget* owner, const Act& afterOwnStep) -> QWidget* {
            auto* w = C::template CreateDropDown<WithOwnStep<C>>(owner);
            w->afterOwnStep = afterOwnStep;
            return w;
        }};
    } else if constexpr (std::is_base_of_v<QWidget, C> && std::is_constructible_v<C, QWidget*>) {
        k.make = [](QWidget* window) {
            Built b;
            C* w = new C(window);
            b.object = w;
            setupBuilt<C>(w, b);
            return b;
        };
    } else if constexpr (std::is_base_of_v<QObject, C> && !std::is_base_of_v<QWidget, C> &&
                         std::is_constructible_v<C, QObject*>) {
        k.make = [](QWidget* window) {
            Built b;
            auto* o = new C(window);
            b.object = o;
            setupBuilt<C>(o, b);
            return b;
        };
    } else if constexpr (!std::is_base_of_v<QObject, C>) {
        k.whyNotBuilt = QStringLiteral("not a QObject: a settings or data part, its handlers fire through its owner");
    } else {
        k.whyNotBuilt = QStringLiteral("no constructor taking the parent alone");
    }
    if constexpr (InOwner<C>::value) {
        k.make = [](QWidget* window) {
            Built b;
            b.object = InOwner<C>::make(window, b);
            return b;
        };
        k.whyNotBuilt.clear();
    }
    classes().push_back(std::move(k));
    return true;
}

// `Setter` is a lambda without captures, so one made here is the one the table names.
template <typename C, typename Setter>
bool addHandler(const char* name, Setter) {
    Handler h;
    h.name = QString::fromLatin1(name);
    if constexpr (std::is_base_of_v<QObject, C>)
        h.set = [](QObject* o, const Act& act) { return Setter{}(static_cast<C*>(o), act); };
    else if constexpr (PartOf<C>::value)
        h.set = [](QObject* o, const Act& act) { return Setter{}(PartOf<C>::part(o), act); };
    classes().back().handlers.push_back(std::move(h));
    return true;
}

}  // namespace matrix

#define MATRIX_CAT2(a, b) a##b
#define MATRIX_CAT(a, b) MATRIX_CAT2(a, b)
#define MATRIX_CLASS(C) static const bool MATRIX_CAT(matrixClass_, __COUNTER__) = matrix::addClass<C>(#C);
#define MATRIX_HANDLER(C, H)                                                                      \
    static const bool MATRIX_CAT(matrixHandler_, __COUNTER__) = matrix::addHandler<C>(            \
        #H, [](auto* c, const matrix::Act& act) {                                                 \
            using Node = typename matrix::NodeOf<std::remove_pointer_t<decltype(c)>>::type;        \
            if constexpr (requires { c->H = matrix::MakeHandler<std::decay_t<decltype(c->H)>, Node>::make(act); }) { \
                c->H = matrix::MakeHandler<std::decay_t<decltype(c->H)>, Node>::make(act);       \
                return true;                                                                      \
            } else {                                                                              \
                return false;                                                                     \
            }                                                                                     \
        });
