#include "platform/Application.h"
#if CONF_CALLOUT_INJECTION
#include "platform/CallOut.h"
#endif

#include "platform/DeferredReports.h"
#include "platform/FocusNotices.h"
#include "platform/UserDialogs.h"

namespace plat {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
#if CONF_CALLOUT_INJECTION
    // Outermost: the injecting road's checks wait until the notices told after the event are over.
    const injection::TEventScope injecting(receiver, event);
#endif
    // enter and exit notices made inside Qt's focus change are told once it is over, at the latest
    // before the next input, whose widget their handlers may free
    const focusNotices::Delivery focus(receiver, event);
    if (focus.ReceiverGone()) return true;
    // what a control reports from inside Qt's handling of this event is told once it is done
    const TDeferredReports::Delivery delivery(receiver);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(e);
    } catch (...) {
        showUnknownException();
    }
    return false;
}

}  // namespace plat
