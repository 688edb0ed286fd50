#pragma once
// Starts a program and waits for its end, polling every 10 ms up to a cap, without processing
// window messages. A program still running at the cap is left running; a later start reaps it once
// it has ended.
#include "platform/Clock.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace plat {

enum class StartOutcome { Finished, StillRunning, NotStarted };

struct StartResult {
    StartOutcome outcome = StartOutcome::NotStarted;
    int exitCode = 0;   // only meaningful when Finished
    QString error;      // why the start failed, or why a finished program's exit code is unknown (-1)
    qint64 waitedMs = 0;
};

// `clock` measures the wait and paces the polls; tests drive it.
StartResult startAndWait(const QString& program, const QStringList& arguments, qint64 capMs,
                         Clock& clock = blockingClock());

// Opens a web address with the desktop's browser.
void openUrl(const QString& url);
// Replaces what openUrl does (tests); an empty function restores the desktop.
void setUrlOpener(std::function<void(const QString&)> opener);

}  // namespace plat
