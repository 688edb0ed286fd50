#pragma once
// The injecting road of the test build (CONF_CALLOUT_INJECTION; platform/CallOut.h includes this
// header only in that build). Every call out is a place where a handler may do
// anything: at one chosen call out of a process the road does what a handler may do there (frees
// the control, its window, a component it borrows or the node in hand; hides the control or its
// window; on grids and trees removes the first shown row, hides the first shown column, sorts, or
// delivers the event in hand again), then answers from the watch as the handler's call would.
// Environment:
//   CALLOUT_RECORD=<file>         appends one line per road a test reaches first (test, site, road,
//                                 the call's number in the test, the actions that apply there)
//   CALLOUT_INJECT=<road>:<action>  acts at the first call out on that road
//   CALLOUT_INJECT_AT=<n>:<action>  acts at the n-th call out of the test
//   CALLOUT_ROAD_DEPTH=<k>        callers hashed into a road (default 4)
// A site is the place of the call in the code; a road is the site with its callers' return
// addresses. After the action, once the outermost call out or event is over, the registered
// controls' own consistency checks run; a broken one is printed as a fault.
#include "platform/Watch.h"

#include <QObject>

#include <functional>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class QEvent;

namespace plat {

// The place of a call in the code. The builtins stand in the default arguments themselves, so they
// name the line and column of the call that takes the default.
struct TSite {
    const char* File = "";
    unsigned Line = 0, Column = 0;
    const char* Function = "";
};
#define PLAT_CALLOUT_SITE \
    ::plat::TSite { __builtin_FILE(), unsigned(__builtin_LINE()), unsigned(__builtin_COLUMN()), __builtin_FUNCTION() }

// A watch that keeps the place of the call out it was handed to: the conversion happens at the
// call, so the default argument names the call's line and column.
class TWatchAt : public TWatch {
public:
    TWatchAt(TSite site = PLAT_CALLOUT_SITE) : site_(site) {}  // NOLINT
    TWatchAt(const TWatch& watch, TSite site = PLAT_CALLOUT_SITE)  // NOLINT
        : TWatch(watch), site_(site) {}
    TWatchAt(const QObject* object, TSite site = PLAT_CALLOUT_SITE)  // NOLINT
        : TWatch(object), site_(site) {}
    TWatchAt(std::initializer_list<const QObject*> objects,  // NOLINT
             TSite site = PLAT_CALLOUT_SITE)
        : TWatch(objects), site_(site) {}
    template <typename T>
        requires(!std::is_convertible_v<const T*, const QObject*>) &&
                requires(const T& t) { std::weak_ptr<const void>(t.LifeToken()); }
    TWatchAt(const T* object, TSite site = PLAT_CALLOUT_SITE)  // NOLINT
        : TWatch(object), site_(site) {}
    template <typename A, typename B>
    TWatchAt(const A* a, const B* b, TSite site = PLAT_CALLOUT_SITE)
        : TWatch(a, b), site_(site) {}
    const TSite& Site() const { return site_; }

private:
    TSite site_;
};

namespace injection {

// A component a control borrows (an image list, a menu, a picture, the undo component) and how the
// program would free it.
struct TBorrowed {
    const void* Object = nullptr;
    std::function<void()> Free;
};

// What a control lends the road; every member may be empty.
struct TControlHooks {
    // The token its plain parts' watches hold (a tree's core), so a watch of tokens names it.
    std::weak_ptr<const void> Token;
    // True while the control is being destroyed: the road then leaves it alone.
    std::function<bool()> Going;
    // Empty while the control is consistent, else what is broken.
    std::function<std::string()> Check;
    std::function<std::vector<TBorrowed>()> Borrowed;
    // The grid's and tree's steps: each false when there was nothing to do.
    std::function<bool()> RemoveFirst, HideFirstColumn, Sort;
};

// A control hands its hooks to the road when it is made; set members replace those registered
// before (a descendant adds to its base's). The entry goes with the object.
void Register(const QObject* control, TControlHooks hooks);

// Something a call out names in hand (a node) that the road can free as a handler would; a type
// offers it through `std::unique_ptr<plat::injection::THeld> injectionHeld(T)`, found by its
// namespace.
class THeld {
public:
    virtual ~THeld() = default;
    // False when it is gone already or cannot be freed.
    virtual bool Free() = 0;
};

// Whether the test build was started in a recording or injecting mode.
bool Active();

// One call out: counted, recorded, and where it is the chosen one, acted on.
class TReach {
public:
    explicit TReach(const TWatchAt& watch);
    ~TReach();
    TReach(const TReach&) = delete;
    TReach& operator=(const TReach&) = delete;

    // Whether the things in hand are asked for: at the chosen call out, and while recording (to
    // tell whether freeing them applies).
    bool Wanted() const { return chosen_ || recording_ || armed_; }
    template <typename T>
    void Hold(const T& arg) {
        if constexpr (requires { injectionHeld(arg); }) keep(injectionHeld(arg));
    }
    // After the handler (or the body) ran: the chosen action, as the handler's last step.
    void Act();

private:
    void keep(std::unique_ptr<THeld> held);
    const TWatchAt& watch_;
    bool counted_ = false;
    bool chosen_ = false;
    bool recording_ = false;
    // Chosen by a test's TActAtFirstIn.
    bool armed_ = false;
    uint64_t road_ = 0;
    std::vector<std::unique_ptr<THeld>> held_;
};

// The delivery of one event (the application object's notify): the re-entry action delivers the
// innermost event again, and the checks wait for the outermost to end.
class TEventScope {
public:
    TEventScope(QObject* receiver, QEvent* event);
    ~TEventScope();
    TEventScope(const TEventScope&) = delete;
    TEventScope& operator=(const TEventScope&) = delete;

private:
    bool counted_ = false;
};

// For a test: counts the call outs reached while an event of `type` is being delivered to
// `receiver` (at any depth inside it), in any mode. Qt goes on with a widget after such events as a
// focus-in or a paint, so a call out there, whose handler may free the window, is a fault.
class TCallOutsInside {
public:
    TCallOutsInside(const QObject* receiver, int type);
    ~TCallOutsInside();
    TCallOutsInside(const TCallOutsInside&) = delete;
    TCallOutsInside& operator=(const TCallOutsInside&) = delete;
    long Count() const { return count_; }
    // Where the first one was reached (file:line:column), empty when none was.
    const std::string& First() const { return first_; }

private:
    friend class TReach;
    const QObject* receiver_;
    int type_;
    long count_ = 0;
    std::string first_;
};

// For a test: while it stands, the first call out reached in `function` of `file` (the project path,
// "dropdowns/DovUzerAdevEdit.cpp") does `action` ("free-control", "free-window", ... as the driver
// names them) as the handler's last step, in any mode. It stands for a handler a road may meet there
// one day, where none of the program's can be set yet (a control's own creation steps).
class TActAtFirstIn {
public:
    TActAtFirstIn(const char* file, const char* function, const char* action);
    ~TActAtFirstIn();
    TActAtFirstIn(const TActAtFirstIn&) = delete;
    TActAtFirstIn& operator=(const TActAtFirstIn&) = delete;
    // Whether a call out there was reached and the action applied.
    bool Acted() const { return acted_; }
    // Why the action did not apply there, empty when it did or none was reached.
    const std::string& Refused() const { return refused_; }

private:
    friend class TReach;
    std::string file_, function_;
    int action_;
    bool reached_ = false, acted_ = false;
    std::string refused_;
};

// A test of the program starts: the call outs are numbered from here.
void TestStarted(const char* name);
// Reads CALLOUT_INJECT and CALLOUT_INJECT_AT again: a process forked from one already started
// (the driver's fork server) takes its own road. Recording is chosen once, at the start.
void ReadRoadFromEnvironment();
// An exception reached the general error handler from an event; Object is the thrown object (its
// most derived start), null when unknown; Type its class (typeid's name), null when unknown.
void ExceptionLeftEvent(const char* what, const void* object, const char* type = nullptr);

}  // namespace injection
}  // namespace plat
