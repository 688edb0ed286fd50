#include "shell/UComon.h"
#include "controls/FadeButton.h"
#include "shell/ULanguage.h"
#include "shell/UOpenConf.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The open dialog can be made larger or smaller; the list keeps its margins to all four sides and
// the buttons stay at the bottom.
TEST(OpenConf, TheListFollowsTheWindowSize) {
    if (Text_Table.size() < kTextTableSize) Load_Default_Language();
    QTemporaryDir projects;
    const QString previousRoot = g_ProjectsRootPath;
    g_ProjectsRootPath = projects.path();
    TFOpenConf dlg;
    EXPECT_EQ(dlg.size(), QSize(377, 351));
    dlg.show();  // a window lays itself out again when the user drags its border
    EXPECT_EQ(dlg.ListBox1->geometry(), QRect(16, 94, 345, 211));
    const struct {
        QSize size;
        QRect list;
    } cases[] = {{QSize(600, 500), QRect(16, 94, 568, 360)}, {QSize(300, 260), QRect(16, 94, 268, 120)}};
    for (const auto& c : cases) {
        dlg.resize(c.size);
        EXPECT_EQ(dlg.size(), c.size);
        EXPECT_EQ(dlg.ListBox1->geometry(), c.list);
        QWidget* buttons = dlg.Btn_OK->parentWidget();
        EXPECT_EQ(buttons->geometry(), QRect(0, c.size.height() - 40, c.size.width(), 40));
        EXPECT_LT(dlg.Btn_OK->geometry().right(), dlg.Btn_Cancel->geometry().left());
        EXPECT_GE(dlg.Btn_OK->x(), 0);
        EXPECT_LE(dlg.Btn_Cancel->geometry().right(), c.size.width());
        EXPECT_EQ(dlg.TitleStrip()->width(), c.size.width());
        const QByteArray dir = qgetenv("SCREENSHOT_DIR");
        if (!dir.isEmpty())
            dlg.grab().save(QStringLiteral("%1/open_conf_%2.png").arg(QString::fromLocal8Bit(dir)).arg(c.size.width()));
    }
    dlg.hide();
    g_ProjectsRootPath = previousRoot;
}

// Where the file system tells names apart by case, so does the search: each spelling finds its own
// folder, and a spelling no folder has finds nothing.
TEST(OpenConf, SearchComparesNamesAsTheFileSystemDoes) {
    QTemporaryDir projects;
    const QString previousRoot = g_ProjectsRootPath;
    g_ProjectsRootPath = projects.path();
    for (const char* p : {"Plant Line 1", "plant line 1", "alpha"}) ASSERT_TRUE(QDir(projects.path()).mkdir(p));
    TFOpenConf dlg;
    dlg.Load_Existing_Configuration();
    ASSERT_EQ(dlg.SL.size(), 3);
    for (const char* name : {"Plant Line 1", "plant line 1", "alpha"}) {
        const int i = dlg.Search_Open_Conf(QString::fromLatin1(name));
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(dlg.SL[i], QString::fromLatin1(name));
    }
    for (const char* name : {"PLANT LINE 1", "Alpha", ""}) EXPECT_EQ(dlg.Search_Open_Conf(QString::fromLatin1(name)), -1) << name;
    g_ProjectsRootPath = previousRoot;
}

// A project folder copied from a system with a single-byte character set ("Caf\xE9 line" in
// Windows-1252) has a name that is not UTF-8: it is listed as the platform decodes file names, and
// choosing it says why it cannot be opened. Folders with names no project can have say so too;
// plain files are no projects.
TEST(OpenConf, AFolderWhoseNameIsNotUtf8IsListedAndSaysWhyItCannotBeOpened) {
    if (Text_Table.size() < kTextTableSize) Load_Default_Language();
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    const QString previousRoot = g_ProjectsRootPath;
    g_ProjectsRootPath = projects.path();
    const auto restore = qScopeGuard([&previousRoot] { g_ProjectsRootPath = previousRoot; });
    const QByteArray root = QFile::encodeName(projects.path());
    const QByteArray odd = root + "/Caf\xE9 line";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    // The temporary folder's own clean-up cannot see the odd name: it is removed here.
    const auto removeOdd = qScopeGuard([&odd] { ::rmdir(odd.constData()); });
    ASSERT_TRUE(QDir(projects.path()).mkdir(QStringLiteral("Plant")));
    ASSERT_TRUE(QDir(projects.path()).mkdir(QStringLiteral("ctrl\x01name")));
    testing_support::writeAll(projects.path() + QStringLiteral("/notes.txt"), "not a project");

    TFOpenConf dlg;
    dlg.Load_Existing_Configuration();
    const QString shown = QFile::decodeName(QByteArray("Caf\xE9 line"));
    QStringList listed = dlg.SL;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{shown, QStringLiteral("Plant"), QStringLiteral("ctrl\x01name")}));
    EXPECT_EQ(dlg.Why_Not_Openable(shown),
              QStringLiteral("Error! Project not Valid because the name of its folder \"%1\" is not written in the "
                             "character set of this system (UTF-8): rename the folder to open it.")
                  .arg(shown));
    EXPECT_EQ(dlg.Why_Not_Openable(QStringLiteral("ctrl\x01name")),
              QStringLiteral("Error! Project not Valid because the name of its folder \"ctrl\uFFFDname\" holds the "
                             "character U+0001, which a project name cannot hold: rename the folder to open it."));
    EXPECT_EQ(dlg.Why_Not_Openable(QStringLiteral("Plant")), QString());
}

}  // namespace
