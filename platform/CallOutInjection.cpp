// The injecting road of the test build: see platform/CallOutInjection.h. A build without
// CONF_CALLOUT_INJECTION compiles nothing of it.
// A Release build (no CONF_CALLOUT_INJECTION) compiles nothing here, not even the headers.
#if CONF_CALLOUT_INJECTION
#include "platform/CallOut.h"
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <link.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <cxxabi.h>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONF_INJECTION_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CONF_INJECTION_ASAN 1
#endif
#ifdef CONF_INJECTION_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace plat::injection {
// Set once the road acted: from then on where each exception is thrown is kept (below).
extern std::atomic<bool> watchingThrows;
namespace {

enum class Mode { Off, Record, Road, At };
enum Action : int {
    FreeControl, FreeWindow, FreeComponents, FreeHeld, HideControl, HideWindow, RemoveFirst, HideFirstColumn, Sort,
    Reenter, ActionCount
};
const char* const kActions[ActionCount] = {"free-control", "free-window", "free-components", "free-held",
                                           "hide-control", "hide-window", "remove-first", "hide-first-column",
                                           "sort",         "reenter"};

struct Entry {
    QPointer<QObject> object;
    TControlHooks hooks;
};
struct InFlight {
    QPointer<QObject> receiver;
    QEvent* event;
};

struct State {
    Mode mode = Mode::Off;
    int action = FreeControl;
    uint64_t road = 0;
    long at = 0;
    int depthK = 4;
    FILE* record = nullptr;
    std::thread::id main;
    std::string test;
    long ordinal = 0;
    std::unordered_set<uint64_t> seen;
    int depth = 0, eventDepth = 0;
    bool fired = false, acted = false, checked = false;
    std::string firedAt;
    std::unordered_map<const QObject*, Entry> controls;
    std::vector<InFlight> events;
    // What the checks found broken before the action: not the action's doing.
    std::unordered_map<const QObject*, std::string> before;
    // A test's counts of the call outs inside an event (TCallOutsInside); the events are followed
    // for them in any mode.
    std::vector<TCallOutsInside*> probes;
    TActAtFirstIn* arm = nullptr;
};

void say(const char* format, const std::string& a, const std::string& b = {}) {
    std::fprintf(stderr, format, a.c_str(), b.c_str());
    std::fflush(stderr);
}

// The record's file name: "%n" is the program's name, "%p" its process id, so that the processes of
// a whole test run (CTest's shards side by side) each write a file of their own.
std::string recordPath(const char* pattern) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'p') {
            out += std::to_string(::getpid());
            ++p;
        } else if (p[0] == '%' && p[1] == 'n') {
            char exe[4096];
            const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
            std::string name = n > 0 ? std::string(exe, size_t(n)) : std::string("program");
            out += name.substr(name.find_last_of('/') + 1);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int actionNamed(const char* name) {
    for (int i = 0; i < ActionCount; ++i)
        if (std::strcmp(name, kActions[i]) == 0) return i;
    std::fprintf(stderr, "[callout-injection] unknown action %s\n", name);
    std::abort();
}

void readRoad(State& s) {
    if (const char* k = std::getenv("CALLOUT_ROAD_DEPTH")) s.depthK = std::max(0, std::min(32, std::atoi(k)));
    if (const char* i = std::getenv("CALLOUT_INJECT"); i && *i) {
        const char* colon = std::strchr(i, ':');
        if (!colon) std::abort();
        s.road = std::strtoull(i, nullptr, 16);
        s.action = actionNamed(colon + 1);
        s.mode = Mode::Road;
    } else if (const char* n = std::getenv("CALLOUT_INJECT_AT"); n && *n) {
        const char* colon = std::strchr(n, ':');
        if (!colon) std::abort();
        s.at = std::atol(n);
        s.action = actionNamed(colon + 1);
        s.mode = Mode::At;
    }
}

State* makeState() {
    auto* s = new State;
    s->main = std::this_thread::get_id();
    if (const char* r = std::getenv("CALLOUT_RECORD"); r && *r) {
        if (const char* k = std::getenv("CALLOUT_ROAD_DEPTH")) s->depthK = std::max(0, std::min(32, std::atoi(k)));
        const std::string path = recordPath(r);
        s->record = std::fopen(path.c_str(), "a");
        if (!s->record) {
            std::fprintf(stderr, "[callout-injection] cannot write %s\n", path.c_str());
            std::abort();
        }
        s->mode = Mode::Record;
    } else {
        readRoad(*s);
    }
    return s;
}

State& st() {
    // Never freed: call outs may run while static objects are destroyed at exit.
    static State* s = makeState();
    return *s;
}

bool onMainThread(const State& s) { return std::this_thread::get_id() == s.main; }

// Whether p is the start of a live heap block: only such an object can be freed as a program
// would; a control on the test's stack or inside another object cannot.
bool onHeap(const void* p) {
#ifdef CONF_INJECTION_ASAN
    return p && __sanitizer_get_ownership(p);
#else
    (void)p;
    return false;
#endif
}

// The program's own code, for the road's hash: return addresses are taken relative to its load
// address, so two runs of the same program hash a road alike.
struct Image {
    uintptr_t base = 0, lo = UINTPTR_MAX, hi = 0;
};
const Image& image() {
    static const Image im = [] {
        Image out;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* o = static_cast<Image*>(data);
                o->base = info->dlpi_addr;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const auto& ph = info->dlpi_phdr[i];
                    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                    o->lo = std::min<uintptr_t>(o->lo, info->dlpi_addr + ph.p_vaddr);
                    o->hi = std::max<uintptr_t>(o->hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
                }
                return 1;  // the first entry is the program itself
            },
            &out);
        return out;
    }();
    return im;
}

struct StackBounds {
    uintptr_t lo = 0, hi = 0;
};
const StackBounds& stackBounds() {
    thread_local const StackBounds b = [] {
        StackBounds out;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                out.lo = uintptr_t(addr);
                out.hi = uintptr_t(addr) + size;
            }
            pthread_attr_destroy(&attr);
        }
        return out;
    }();
    return b;
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

// The file as the project names it: the compiler cache hands the compiler paths relative to the
// build folder ("../../grid/ExGrid.cpp").
const char* projectFile(const char* file) {
    const char* last = file;
    for (const char* p = std::strstr(file, "../"); p; p = std::strstr(p + 3, "../")) last = p + 3;
    return last;
}

std::string siteOf(const TSite& l) {
    return std::string(projectFile(l.File)) + ":" + std::to_string(l.Line) + ":" + std::to_string(l.Column);
}

// The hash of siteOf's text, read in place: a recording run hashes every call out it reaches, and
// the text's allocations cost a recording run a fifth of its time.
uint64_t siteHash(const TSite& l) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto take = [&h](unsigned char c) { h = (h ^ c) * 0x100000001b3ull; };
    for (const char* c = projectFile(l.File); *c; ++c) take(static_cast<unsigned char>(*c));
    for (unsigned v : {l.Line, l.Column}) {
        take(':');
        char digits[12];
        int n = 0;
        do digits[n++] = char('0' + v % 10);
        while ((v /= 10) != 0);
        while (n > 0) take(static_cast<unsigned char>(digits[--n]));
    }
    return h;
}

// The site and its callers' return addresses in the program's code, walked by frame pointers (the
// test build keeps them) within the thread's stack; frames of other libraries are passed over.
[[gnu::noinline]] uint64_t roadOf(const TSite& site, int depth) {
    uint64_t h = siteHash(site);
    const Image& im = image();
    const StackBounds& sb = stackBounds();
    auto* fp = static_cast<uintptr_t*>(__builtin_frame_address(0));
    int taken = 0;
    for (int step = 0; step < 64 && taken < depth; ++step) {
        const auto at = uintptr_t(fp);
        if (at < sb.lo || at + 2 * sizeof(uintptr_t) > sb.hi || (at & (sizeof(uintptr_t) - 1))) break;
        const uintptr_t ret = fp[1];
        const auto next = reinterpret_cast<uintptr_t*>(fp[0]);
        // The first frame returns into TReach: the same for every road.
        if (step >= 1 && ret >= im.lo && ret < im.hi) {
            h = mix(h, ret - im.base);
            ++taken;
        }
        if (uintptr_t(next) <= at) break;
        fp = next;
    }
    return h;
}

// Where a debugger stops once the road acted, the chosen call out's stack still standing: the driver
// watches there whether the test's step returns before a report comes (a test calling the library
// again from the same line, its loop's next round, is the test's own code going on).
extern "C" [[gnu::noinline, gnu::used]] void callout_injection_acted() { asm volatile(""); }

// The return addresses on the stack at the chosen call out, as the sanitizers print them: the
// driver tells a report inside the same step of the test from one after it.
[[gnu::noinline]] void printStack() {
    const Image& im = image();
    const StackBounds& sb = stackBounds();
    auto* fp = static_cast<uintptr_t*>(__builtin_frame_address(0));
    std::fprintf(stderr, "[callout-injection] stack");
    for (int step = 0; step < 256; ++step) {
        const auto at = uintptr_t(fp);
        if (at < sb.lo || at + 2 * sizeof(uintptr_t) > sb.hi || (at & (sizeof(uintptr_t) - 1))) break;
        const uintptr_t ret = fp[1];
        if (ret >= im.lo && ret < im.hi) std::fprintf(stderr, " 0x%zx", size_t(ret));
        const auto next = reinterpret_cast<uintptr_t*>(fp[0]);
        if (uintptr_t(next) <= at) break;
        fp = next;
    }
    std::fprintf(stderr, "\n");
}

Entry* entryOf(State& s, const QObject* o) {
    auto it = s.controls.find(o);
    return it != s.controls.end() && it->second.object ? &it->second : nullptr;
}

// The control the watch names first: its first object, or the widget that object belongs to when
// it is a component (an appearance, a notifier: its handler frees the control, as when the form
// closes; the component itself is the control's own), else the control its first token is of.
QObject* controlOf(State& s, const TWatch& w) {
    if (QObject* o = w.first()) {
        if (qobject_cast<QWidget*>(o)) return o;
        for (QObject* p = o->parent(); p; p = p->parent())
            if (qobject_cast<QWidget*>(p)) return p;
        return o;
    }
    for (const auto& t : w.tokens()) {
        if (t.expired()) continue;
        for (auto& [key, e] : s.controls)
            if (e.object && !e.hooks.Token.owner_before(t) && !t.owner_before(e.hooks.Token)) return e.object.data();
    }
    return nullptr;
}

bool going(State& s, const QObject* o) {
    const Entry* e = entryOf(s, o);
    return e && e->hooks.Going && e->hooks.Going();
}

bool eventRelated(QObject* receiver, QObject* control) {
    if (!receiver || !control) return false;
    if (receiver == control) return true;
    auto* w = qobject_cast<QWidget*>(control);
    auto* r = qobject_cast<QWidget*>(receiver);
    return w && r && w->isAncestorOf(r);
}

bool reenterable(const QEvent* e) {
    switch (e->type()) {
        case QEvent::DeferredDelete:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::ChildPolished:
        case QEvent::MetaCall:
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::ParentChange:
        case QEvent::ParentAboutToChange:
        case QEvent::Quit:
        case QEvent::Destroy: return false;
        default: return true;
    }
}

std::vector<TBorrowed> borrowedOf(State& s, const QObject* c) {
    std::vector<TBorrowed> out;
    const Entry* e = entryOf(s, c);
    if (!e || !e->hooks.Borrowed) return out;
    for (auto& b : e->hooks.Borrowed())
        if (b.Object && b.Free && onHeap(b.Object)) out.push_back(std::move(b));
    return out;
}

// The actions that can do something at this call out, for the record.
std::string applicable(State& s, QObject* c, bool held) {
    std::string out;
    auto add = [&](int a) {
        if (!out.empty()) out += ',';
        out += kActions[a];
    };
    if (!c || going(s, c)) return out;
    auto* w = qobject_cast<QWidget*>(c);
    QWidget* win = w ? w->window() : nullptr;
    if (w && onHeap(dynamic_cast<const void*>(c))) add(FreeControl);
    if (win && win != w && onHeap(dynamic_cast<const void*>(win))) add(FreeWindow);
    if (!borrowedOf(s, c).empty()) add(FreeComponents);
    if (held) add(FreeHeld);
    if (w && w->isVisible()) add(HideControl);
    if (win && win != w && win->isVisible()) add(HideWindow);
    if (const Entry* e = entryOf(s, c)) {
        if (e->hooks.RemoveFirst) add(RemoveFirst);
        if (e->hooks.HideFirstColumn) add(HideFirstColumn);
        if (e->hooks.Sort) add(Sort);
    }
    if (!s.events.empty() && eventRelated(s.events.back().receiver, c) && reenterable(s.events.back().event))
        add(Reenter);
    return out;
}

// Frees an object as a program would, and says so: when the report that follows is its owner
// freeing it again, the action was no program's to do (the driver tells it apart).
// Where it was made is told too (the program's return addresses, as offsets in its file): a part
// the library made for itself is no program's to free, and the driver tells it apart.
void madeBy(const void* object) {
#ifdef CONF_INJECTION_ASAN
    void* trace[24];
    int thread = 0;
    const size_t n = __asan_get_alloc_stack(const_cast<void*>(object), trace, 24, &thread);
    const Image& im = image();
    std::fprintf(stderr, "[callout-injection] made by");
    for (size_t i = 0; i < n; ++i) {
        const auto pc = uintptr_t(trace[i]);
        if (pc >= im.lo && pc < im.hi) std::fprintf(stderr, " 0x%zx", size_t(pc - im.base - 1));
    }
    std::fprintf(stderr, "\n");
#else
    (void)object;
#endif
}

template <typename T>
void freeing(T* object) {
    const void* start = dynamic_cast<const void*>(object);
    std::fprintf(stderr, "[callout-injection] freed %p\n", start);
    madeBy(start);
    std::fflush(stderr);
    delete object;
}

// Does the action; empty when done, else why it does not apply.
std::string perform(State& s, int action, QObject* c, std::vector<std::unique_ptr<THeld>>& held) {
    if (!c) return "the control is gone already";
    if (going(s, c)) return "the control is being destroyed";
    auto* w = qobject_cast<QWidget*>(c);
    QWidget* win = w ? w->window() : nullptr;
    Entry* e = entryOf(s, c);
    switch (action) {
        case FreeControl:
            // A component no widget holds is a part some owner keeps (a control's appearance, its
            // notifier): no program frees it.
            if (!w) return "no control: a component no widget holds";
            if (!onHeap(dynamic_cast<const void*>(c))) return "the control is not a heap object of its own";
            freeing(c);
            return {};
        case FreeWindow:
            if (!win || win == w) return "the control has no window of its own";
            if (!onHeap(dynamic_cast<const void*>(win))) return "the window is not a heap object of its own";
            freeing(win);
            return {};
        case FreeComponents: {
            auto list = borrowedOf(s, c);
            if (list.empty()) return "no borrowed component on the heap";
            // Each is asked for again: freeing one may drop another.
            for (const auto& b : list) {
                bool still = false;
                for (const auto& now : borrowedOf(s, c)) still = still || now.Object == b.Object;
                if (still) {
                    std::fprintf(stderr, "[callout-injection] freed %p\n", b.Object);
                    madeBy(b.Object);
                    b.Free();
                }
                if (!entryOf(s, c)) break;
            }
            return {};
        }
        case FreeHeld: {
            int n = 0;
            for (auto it = held.rbegin(); it != held.rend(); ++it) n += (*it)->Free() ? 1 : 0;
            return n ? std::string() : "nothing in hand to free";
        }
        case HideControl:
            if (!w || !w->isVisible()) return "the control is not shown";
            w->hide();
            return {};
        case HideWindow:
            if (!win || win == w || !win->isVisible()) return "no shown window of its own";
            win->hide();
            return {};
        case RemoveFirst:
            return e && e->hooks.RemoveFirst && e->hooks.RemoveFirst() ? std::string() : "no shown row or node";
        case HideFirstColumn:
            return e && e->hooks.HideFirstColumn && e->hooks.HideFirstColumn() ? std::string() : "no column to hide";
        case Sort: return e && e->hooks.Sort && e->hooks.Sort() ? std::string() : "nothing to sort";
        case Reenter: {
            if (s.events.empty()) return "no event in hand";
            const InFlight f = s.events.back();
            if (!eventRelated(f.receiver, c) || !reenterable(f.event)) return "the event in hand is not the control's";
            if (f.event->type() == QEvent::Paint) {
                if (auto* pw = qobject_cast<QWidget*>(f.receiver.data())) pw->repaint();
                return {};
            }
            std::unique_ptr<QEvent> again(f.event->clone());
            QCoreApplication::sendEvent(f.receiver, again.get());
            return {};
        }
        default: return "unknown action";
    }
}

void runChecks(State& s) {
    if (s.checked || !s.acted || s.depth != 0 || s.eventDepth != 0) return;
    s.checked = true;
    // Copied first: a check must not see the registry change under it.
    std::vector<QPointer<QObject>> live;
    for (auto& [key, e] : s.controls)
        if (e.object && e.hooks.Check) live.push_back(e.object);
    for (const auto& o : live) {
        if (!o || going(s, o)) continue;
        Entry* e = entryOf(s, o);
        if (!e || !e->hooks.Check) continue;
        const std::string broken = e->hooks.Check();
        if (auto b = s.before.find(o.data()); b != s.before.end() && b->second == broken) continue;
        if (!broken.empty()) {
            std::fprintf(stderr, "[callout-injection] CONSISTENCY FAULT in %s after %s at %s: %s\n",
                         o->metaObject()->className(), kActions[s.action], s.firedAt.c_str(), broken.c_str());
            std::fflush(stderr);
        }
    }
    std::fprintf(stderr, "[callout-injection] checks done\n");
    std::fflush(stderr);
}

}  // namespace

bool Active() { return st().mode != Mode::Off; }

void Register(const QObject* control, TControlHooks hooks) {
    State& s = st();
    if (!control || !onMainThread(s)) return;
    auto [it, fresh] = s.controls.try_emplace(control);
    Entry& e = it->second;
    if (fresh || !e.object) {
        e = Entry{};
        e.object = const_cast<QObject*>(control);
        QObject::connect(control, &QObject::destroyed, [control] { st().controls.erase(control); });
    }
    if (hooks.Token.lock()) e.hooks.Token = hooks.Token;
    if (hooks.Going) e.hooks.Going = std::move(hooks.Going);
    if (hooks.Check) e.hooks.Check = std::move(hooks.Check);
    if (hooks.Borrowed) e.hooks.Borrowed = std::move(hooks.Borrowed);
    if (hooks.RemoveFirst) e.hooks.RemoveFirst = std::move(hooks.RemoveFirst);
    if (hooks.HideFirstColumn) e.hooks.HideFirstColumn = std::move(hooks.HideFirstColumn);
    if (hooks.Sort) e.hooks.Sort = std::move(hooks.Sort);
}

TReach::TReach(const TWatchAt& watch) : watch_(watch) {
    State& s = st();
    if (!s.probes.empty() && onMainThread(s))
        for (TCallOutsInside* probe : s.probes)
            for (const InFlight& f : s.events)
                if (f.receiver.data() == probe->receiver_ && int(f.event->type()) == probe->type_) {
                    if (probe->count_++ == 0) probe->first_ = siteOf(watch.Site());
                    break;
                }
    if (s.arm && !s.arm->reached_ && onMainThread(s) && s.arm->file_ == projectFile(watch.Site().File) &&
        s.arm->function_ == watch.Site().Function) {
        s.arm->reached_ = true;
        armed_ = true;
        std::fprintf(stderr, "[callout-injection] test's arm reached %s in %s\n", siteOf(watch.Site()).c_str(),
                     watch.Site().Function);
    }
    if (s.mode == Mode::Off || !onMainThread(s)) return;
    counted_ = true;
    ++s.depth;
    ++s.ordinal;
    if (s.mode == Mode::At) {
        chosen_ = !s.fired && s.ordinal == s.at;
    } else if (s.mode == Mode::Road) {
        if (!s.fired) chosen_ = roadOf(watch.Site(), s.depthK) == s.road;
    } else {
        // Written when the call is over, with the actions that apply there.
        road_ = roadOf(watch.Site(), s.depthK);
        recording_ = s.seen.insert(road_).second;
    }
    // The test's own choice stands before the driver's at the same call.
    if (armed_) chosen_ = false;
    if (chosen_) {
        s.fired = true;
        watchingThrows.store(true, std::memory_order_relaxed);
        s.firedAt = siteOf(watch.Site());
        std::fprintf(stderr, "[callout-injection] reached %s (call out %ld of the test) in %s\n", s.firedAt.c_str(),
                     s.ordinal, watch.Site().Function);
        printStack();
        std::fflush(stderr);
    }
}

void TReach::keep(std::unique_ptr<THeld> held) {
    if (held) held_.push_back(std::move(held));
}

void TReach::Act() {
    State& s = st();
    if (armed_) {
        armed_ = false;
        if (TActAtFirstIn* arm = s.arm) {
            const std::string why = perform(s, arm->action_, controlOf(s, watch_), held_);
            arm->acted_ = why.empty();
            arm->refused_ = why;
        }
        while (!held_.empty()) held_.pop_back();
    }
    if (!counted_) return;
    if (recording_) {
        recording_ = false;
        const std::string site = siteOf(watch_.Site());
        const uint64_t road = road_;
        std::string fn = watch_.Site().Function;
        for (char& c : fn)
            if (c == '\t' || c == '\n') c = ' ';
        if (fn.size() > 300) fn.resize(300);
        const std::string actions = applicable(s, controlOf(s, watch_), !held_.empty());
        std::fprintf(s.record, "%s\t%s\t%016llx\t%ld\t%s\t%s\n", s.test.c_str(), site.c_str(),
                     static_cast<unsigned long long>(road), s.ordinal, actions.c_str(), fn.c_str());
        std::fflush(s.record);
        while (!held_.empty()) held_.pop_back();
        return;
    }
    if (!chosen_) return;
    chosen_ = false;
    for (auto& [key, e] : s.controls)
        if (e.object && e.hooks.Check && !(e.hooks.Going && e.hooks.Going())) s.before[key] = e.hooks.Check();
    const std::string why = perform(s, s.action, controlOf(s, watch_), held_);
    while (!held_.empty()) held_.pop_back();
    s.acted = why.empty();
    if (why.empty()) {
        say("[callout-injection] did %s at %s\n", kActions[s.action], s.firedAt);
        callout_injection_acted();
    } else
        say("[callout-injection] not applicable: %s (%s)\n", why, kActions[s.action]);
}

TReach::~TReach() {
    // The things in hand go in the reverse order they came (node watches nest).
    while (!held_.empty()) held_.pop_back();
    if (!counted_) return;
    State& s = st();
    --s.depth;
    runChecks(s);
}

TEventScope::TEventScope(QObject* receiver, QEvent* event) {
    State& s = st();
    if ((s.mode == Mode::Off && s.probes.empty()) || !onMainThread(s)) return;
    counted_ = true;
    ++s.eventDepth;
    s.events.push_back({receiver, event});
}

TEventScope::~TEventScope() {
    if (!counted_) return;
    State& s = st();
    --s.eventDepth;
    s.events.pop_back();
    runChecks(s);
}

TActAtFirstIn::TActAtFirstIn(const char* file, const char* function, const char* action)
    : file_(file), function_(function), action_(actionNamed(action)) {
    State& s = st();
    if (s.arm) {
        std::fprintf(stderr, "[callout-injection] a test armed two call outs at once\n");
        std::abort();
    }
    s.arm = this;
}

TActAtFirstIn::~TActAtFirstIn() { st().arm = nullptr; }

TCallOutsInside::TCallOutsInside(const QObject* receiver, int type) : receiver_(receiver), type_(type) {
    st().probes.push_back(this);
}

TCallOutsInside::~TCallOutsInside() { std::erase(st().probes, this); }

// The last few exceptions thrown since the road acted, each with the return addresses of its throw.
namespace {
struct TThrown {
    const void* object = nullptr;
    void* trace[32];
    int depth = 0;
};
std::mutex thrownLock;
TThrown thrown[8];
unsigned thrownNext = 0;
}  // namespace

std::atomic<bool> watchingThrows{false};

void keepThrowSite(const void* object) {
    void* trace[32];
    const int depth = backtrace(trace, 32);
    const std::lock_guard<std::mutex> lock(thrownLock);
    TThrown& t = thrown[thrownNext++ % 8];
    t.object = object;
    t.depth = depth;
    std::memcpy(t.trace, trace, sizeof(void*) * size_t(depth));
}

// The throw's return addresses that lie in the program, as offsets in its file (as "made by").
void printThrowSite(const void* object) {
    if (!object) return;
    const std::lock_guard<std::mutex> lock(thrownLock);
    for (const TThrown& t : thrown) {
        if (t.object != object) continue;
        const Image& im = image();
        std::fprintf(stderr, "[callout-injection] thrown at");
        for (int i = 0; i < t.depth; ++i) {
            const auto pc = uintptr_t(t.trace[i]);
            if (pc >= im.lo && pc < im.hi) std::fprintf(stderr, " 0x%zx", size_t(pc - im.base - 1));
        }
        std::fprintf(stderr, "\n");
        return;
    }
}

void TestStarted(const char* name) {
    State& s = st();
    s.test = name;
    s.ordinal = 0;
    s.seen.clear();
}

void ReadRoadFromEnvironment() {
    State& s = st();
    if (s.mode == Mode::Record) return;
    // Nothing may have fired in the process that forked this one: it ran no test.
    if (s.fired || s.acted) std::abort();
    readRoad(s);
}

void ExceptionLeftEvent(const char* what, const void* object, const char* type) {
    State& s = st();
    if (!s.fired) return;
    // The class tells the driver a refusal of what was typed (a conversion error) from a fault.
    int status = 0;
    char* name = type ? abi::__cxa_demangle(type, nullptr, nullptr, &status) : nullptr;
    std::fprintf(stderr, "[callout-injection] EXCEPTION LEFT AN EVENT (%s): %s\n",
                 name ? name : (type ? type : "unknown"), what);
    std::free(name);
    printThrowSite(object);
#ifdef CONF_INJECTION_ASAN
    __sanitizer_print_stack_trace();
#endif
    std::fflush(stderr);
}

}  // namespace plat::injection

// Every exception is made here before it is thrown, on the thrower's stack: once the road acted,
// where each one was thrown is kept for a while, so that an exception reaching the general error
// handler tells whether the test's own handler threw it (the road the library gives such an
// exception) or the library did.
extern "C" void* __cxa_allocate_exception(size_t size) noexcept {
    using Real = void* (*)(size_t) noexcept;
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
    void* object = real(size);
    if (plat::injection::watchingThrows.load(std::memory_order_relaxed)) plat::injection::keepThrowSite(object);
    return object;
}
#endif
