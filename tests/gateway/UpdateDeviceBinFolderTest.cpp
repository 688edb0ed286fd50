// "Update Device" builds the two images into the project's "bin" folder. A project whose "bin"
// folder is gone (deleted, or not carried over when the project was copied or unpacked: empty
// folders often are not) must still be updatable: the folder is the program's own, so the step
// makes it rather than refuse the update on every attempt. Where it cannot be made, the user is
// told which folder.
#include "gateway/USaveBincc.h"

#include "gateway/ParGenFile.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UpdateDeviceBinFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/Copied");
        ASSERT_TRUE(plat::forceDirectories(g_ProjectPath));  // the project folder, without "bin"
        Set_Files();
        pargen::writeFile(g_ParGenFile, pargen::fileMissingDefaults());
    }
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    QTemporaryDir tmp;
    testing_support::RecordingDialogs dialogs;
};

}  // namespace

TEST_F(UpdateDeviceBinFolder, BuildsTheImagesIntoAProjectWithoutItsBinFolder) {
    QString error;
    EXPECT_TRUE(USaveBincc::Build_Images(&error)) << error.toStdString();
    EXPECT_TRUE(plat::fileExists(g_ProjectPath + QStringLiteral("/bin/bank1.bin")));
    EXPECT_TRUE(plat::fileExists(g_ProjectPath + QStringLiteral("/bin/bank2.bin")));
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
}

TEST_F(UpdateDeviceBinFolder, NamesTheFolderThatCannotBeMade) {
    // A plain file named "bin" stands where the folder should go.
    QFile blocker(g_ProjectPath + QStringLiteral("/bin"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString error;
    EXPECT_FALSE(USaveBincc::Build_Images(&error));
    const QString expected = QStringLiteral("Error! Cannot create the folder \"%1/bin\".").arg(g_ProjectPath);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(dialogs.errors(), QStringList{expected});
}
