#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The loader's own list of the libraries the program maps before main() (the program itself does
// not run): the ones its start has no use for are opened on first use, or not at all, instead.
TEST(StartLibraries, OnlyWhatTheStartUsesIsMappedBeforeMain) {
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(env);
    loader.start(QStringLiteral(CONF_CONFIGURATOR_PROGRAM), {});
    ASSERT_TRUE(loader.waitForFinished(120000));
    const QString mapped = QString::fromLocal8Bit(loader.readAllStandardOutput());
    // The list is the loader's: the window system's libraries are on it.
    ASSERT_TRUE(mapped.contains(QLatin1String("libQt6Widgets.so"))) << mapped.toStdString();
    const char* late[] = {
        "libzip.so",          // the zip layer's, on its first archive
        "libcrypto.so",       // came only with libzip
        "libxml2.so",         // the XML reader's, on the first document its scanners leave to it
        "libQt6Network.so",   // HTTP GET runs on a plain socket
        "libgssapi_krb5.so",  // came only with Qt's network module
    };
    for (const char* library : late)
        EXPECT_FALSE(mapped.contains(QLatin1String(library))) << library << " in\n" << mapped.toStdString();
}

}  // namespace
