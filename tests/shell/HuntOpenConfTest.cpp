// Every folder of the projects folder is a project the open list offers, whatever bytes its name is
// made of: a project copied from another system with a name in a single-byte code page must not
// vanish from the list.
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/UOpenConf.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST(HuntOpenConf, AFolderWhoseNameIsNotUtf8IsStillListed) {
    if (Text_Table.size() < kTextTableSize) Load_Default_Language();
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    const QString previousRoot = g_ProjectsRootPath;
    g_ProjectsRootPath = projects.path();
    const QByteArray root = QFile::encodeName(projects.path());
    // "Café line" written in Windows-1252 (é is the single byte 0xE9), and one plain name beside it.
    ASSERT_EQ(::mkdir((root + "/Caf\xE9 line").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/Plant").constData(), 0755), 0);
    TFOpenConf dlg;
    dlg.Load_Existing_Configuration();
    EXPECT_EQ(dlg.SL.size(), 2) << "listed: " << dlg.SL.join(u'|').toStdString();
    g_ProjectsRootPath = previousRoot;
}

}  // namespace
