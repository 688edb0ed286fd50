// Every folder of the projects folder is a project the open list offers, whatever bytes its name is
// made of: a project copied from another system with a name in a single-byte code page must not
// vanish from the list.
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/UOpenConf.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

#include <sys/stat.h>

namespace {

TEST(HuntOpenConf, AFolderWhoseNameIsNotUtf8IsStillListed) {
    if (Text_Table.size() < kTextTableSize) Load_Default_Language();
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    const QString previousRoot = g_ProjectsRootPath;
    g_ProjectsRootPath = projects.path();
    const auto restore = qScopeGuard([&previousRoot] { g_ProjectsRootPath = previousRoot; });
    const QByteArray root = QFile::encodeName(projects.path());
    // "Café line" written in Windows-1252 (é is the single byte 0xE9), and one plain name beside it.
    const QByteArray odd = root + "/Caf\xE9 line";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    // The temporary folder's own clean-up goes through the same listing: the odd name is removed here.
    const auto removeOdd = qScopeGuard([&odd] { ::rmdir(odd.constData()); });
    ASSERT_EQ(::mkdir((root + "/Plant").constData(), 0755), 0);
    TFOpenConf dlg;
    dlg.Load_Existing_Configuration();
    EXPECT_EQ(dlg.SL.size(), 2) << "listed: " << dlg.SL.join(u'|').toStdString();
}

}  // namespace
