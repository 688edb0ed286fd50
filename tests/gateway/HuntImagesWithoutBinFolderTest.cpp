// "Update Device" builds the two images into the project's "bin" folder. A project whose "bin"
// folder is gone (deleted, or not carried over when the project was copied or unpacked: empty
// folders often are not) must still be updatable: the folder is the program's own, so the step
// makes it rather than refuse the update on every attempt.
#include "gateway/USaveBincc.h"

#include "gateway/ParGenFile.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HuntImagesWithoutBinFolder, UpdateDeviceBuildsTheImagesIntoAProjectWithoutItsBinFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    testing_support::RecordingDialogs dialogs;
    g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/Copied");
    ASSERT_TRUE(plat::forceDirectories(g_ProjectPath));  // the project folder, without "bin"
    Set_Files();
    pargen::writeFile(g_ParGenFile, pargen::fileMissingDefaults());

    QString error;
    EXPECT_TRUE(USaveBincc::Build_Images(&error)) << error.toStdString();
    EXPECT_TRUE(plat::fileExists(g_ProjectPath + QStringLiteral("/bin/bank1.bin")));
    EXPECT_TRUE(plat::fileExists(g_ProjectPath + QStringLiteral("/bin/bank2.bin")));
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();

    g_ProjectPath.clear();
    Set_Files();
}
