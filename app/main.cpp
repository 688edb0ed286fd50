// The configurator's start: the application object, the main window (shown as soon as it is
// complete) and then every other window, each created once; the program ends when the main window
// closes.
#include "app/UVelmarineFirmWare.h"
#include "controls/ExDateTimePicker.h"
#include "platform/Application.h"
#include "platform/HugePages.h"

#include <optional>

int main(int argc, char** argv) {
    // The start's objects on huge pages until every window is made.
    std::optional<plat::StartUpHeap> startHeap(std::in_place, size_t(32) << 20);
    plat::Application app(argc, argv);
    // The name message boxes carry. Not set as the display name: the system would append that
    // to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Configurator KS73632"));
    ctl::InitExDateTimePickerUnit();
    const bool open = Start_Forms();
    startHeap.reset();
    // A main window closed during the start has saved the settings: the program is over.
    const int rc = open ? QApplication::exec() : 0;
    Destroy_Forms();
    return rc;
}
