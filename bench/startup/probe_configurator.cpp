// The configurator's start as main() runs it (the main window shown and painted as soon as it is
// complete, then every other window created once), its main window closed by the probe after its
// first paint; closing it saves the settings and ends the program.
#include "app/UVelmarineFirmWare.h"
#include "bench/startup/PaintProbe.h"
#include "controls/ExDateTimePicker.h"
#include "platform/Application.h"
#include "platform/HugePages.h"

#include <optional>

int main(int argc, char** argv) {
    std::optional<plat::StartUpHeap> startHeap(std::in_place, size_t(32) << 20);
    plat::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Configurator KS73632"));
    ctl::InitExDateTimePickerUnit();
    // Start_Forms() in its three steps, the probe on the main window before it is shown.
    Create_Main_Form();
    PaintProbe probe(FVelmarineFirmWare);
    Show_Main_Form(2000);
    // The probe's report was queued by the paint just done: it marks that moment. The close it asks
    // for waits for the message loop, as a user's click would, so every window is made first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    Create_Other_Forms();
    startHeap.reset();
    const int rc = QApplication::exec();
    Destroy_Forms();
    return rc;
}
