// The device description (GSDML) and the configuration image are written from the same project:
// the station name the description gives the engineering tool must be the one the device gets,
// or the controller looks for a device under a name it does not have (the description forbids the
// tool to give the device another name).
#include "gateway/UProfinetXML.h"
#include "gateway/USaveBincc.h"

#include "gateway/ParGenFile.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The text between `key="` and the next quote, with the references the writer uses resolved.
QString attribute(const QByteArray& file, const char* key) {
    plat::XmlDocument doc;
    QString error;
    if (!doc.loadBytes(file, &error)) return QStringLiteral("<unreadable: %1>").arg(error);
    plat::XmlElement e = doc.root()
                             .child(QStringLiteral("ProfileBody"))
                             .child(QStringLiteral("ApplicationProcess"))
                             .child(QStringLiteral("DeviceAccessPointList"))
                             .child(QStringLiteral("DeviceAccessPointItem"));
    return e.attribute(QString::fromLatin1(key));
}

}  // namespace

TEST(GsdmlStationName, TheDescriptionNamesTheStationAsTheImageDoes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    g_ProjectPath = tmp.path();
    Set_Files();
    const struct {
        const char* what;
        std::optional<QString> name;  // nothing: no PROFINET_NAME_STA element
    } cases[] = {
        {"a name the dialog wrote", QStringLiteral("plc-line-1")},
        {"no station name element (a file of an older version)", std::nullopt},
        {"a name longer than the device keeps", QStringLiteral("station-of-the-packing-line-number-4")},
    };
    for (const auto& c : cases) {
        const pargen::Values v = pargen::fileMissingDefaults();
        plat::XmlDocument doc;
        plat::XmlElement root = doc.createRoot(QString::fromLatin1(pargen::kRootName));
        for (int i = 0; i < pargen::kElementCount; ++i) {
            const QString name = QString::fromLatin1(pargen::elements()[i].name);
            if (name == u"PROFINET_NAME_STA") {
                if (c.name) root.appendTextChild(name, *c.name);
                continue;
            }
            root.appendTextChild(name, v[i]);
        }
        ASSERT_TRUE(plat::atomicWrite(g_ParGenFile, doc.toBytes(), nullptr));

        USaveBincc::BuildInput input;
        input.parGen = plat::readFile(g_ParGenFile, nullptr);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        const QByteArray field = state.bank1Image.mid(1012, 32);
        const QString device = QString::fromLatin1(field.left(field.indexOf('\0') < 0 ? 32 : field.indexOf('\0')));

        const QByteArray gsdml = Build_GSDML(Read_Profinet_Param());
        EXPECT_EQ(attribute(gsdml, "DNS_CompatibleName").toStdString(), device.toStdString()) << c.what;
    }
    g_ProjectPath.clear();
    Set_Files();
}
