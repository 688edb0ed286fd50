#pragma once
// Waits for what the event loop or another thread delivers: a window shown and active, a focus
// change, a hand-back from a worker. Each wait ends as soon as its condition holds, so its bound is
// reached only when the awaited thing never comes (a fault); it lies far beyond what a slow, loaded
// machine needs, and no test depends on how fast the machine is.
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testing_support {

inline constexpr int kEventWaitBoundMs = 60000;

// Processes events until `done` holds; false when it still does not hold at the bound.
template <typename Pred>
[[nodiscard]] bool processEventsUntil(Pred done) {
    return QTest::qWaitFor(done, kEventWaitBoundMs);
}

// A window freed or hidden while the waits below run (a handler of its first paint closed it) is
// never exposed nor made active: the wait ends there, false, instead of asking until the bound.
[[nodiscard]] inline bool waitForWindowActive(QWidget* window) {
    const QPointer<QWidget> w(window);
    if (!processEventsUntil([&] { return !w || !w->isVisible() || w->isActiveWindow(); })) return false;
    return w && w->isVisible() && QTest::qWaitForWindowActive(window, kEventWaitBoundMs);
}

[[nodiscard]] inline bool waitForWindowExposed(QWidget* window) {
    const QPointer<QWidget> w(window);
    const auto handle = [&]() -> QWindow* { return w ? w->window()->windowHandle() : nullptr; };
    if (!handle()) return false;
    return processEventsUntil([&] { return !w || !w->isVisible() || (handle() && handle()->isExposed()); }) && w &&
           w->isVisible();
}

}  // namespace testing_support
