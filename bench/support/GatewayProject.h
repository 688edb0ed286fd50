#pragma once
// A project folder for the benchmarks of the gateway's windows: the language loaded, message boxes
// answered at once (a refused file must not wait for a click), and the window made once.
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace benchgw {

class SilentDialogs : public plat::UserDialogs {
public:
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    plat::Answer questionYesNo(const QString&) override { return plat::Answer::No; }
    plat::Answer questionYesNoCancel(const QString&) override { return plat::Answer::Cancel; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
};

template <typename Window>
struct Project {
    QTemporaryDir dir;
    SilentDialogs dialogs;
    std::unique_ptr<Window> window;
    Project() {
        plat::setDialogs(&dialogs);
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        Set_App_Folders(dir.path());
        g_ProjectName = QStringLiteral("P");
        g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/P");
        QDir().mkpath(g_ProjectPath);
        Set_Files();
        window = std::make_unique<Window>();
    }
};

// Made once and gone with the application, before the widgets' own ends.
template <typename Window>
Project<Window>& project() {
    static Project<Window>* p = [] {
        auto* made = new Project<Window>;
        qAddPostRoutine([] { delete p; });
        return made;
    }();
    return *p;
}

}  // namespace benchgw
