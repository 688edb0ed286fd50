// The DALI window's OK writes two files, the devices and then the rules. When the second cannot
// be written, OK is refused with a message and the window stays open: the project must then be as
// it was, not half saved (the devices of this showing beside the rules of the last).
#include "building/UDALI_Access.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using DALISave = building_tests::ListWindow;

TEST_F(DALISave, ARefusedSaveLeavesBothFilesAsTheyWere) {
    {
        TFDALI_Access first;
        open(first);
        first.Btn_OKClick();  // both files, every device disabled
        ASSERT_EQ(first.ModalResult(), plat::mrOk);
    }
    const QByteArray devicesBefore = readAll(g_DALIAccessFile);
    // The rules file cannot be replaced: a folder stands at its path.
    ASSERT_TRUE(QFile::remove(g_DALI2AccessFile));
    ASSERT_TRUE(QDir().mkdir(g_DALI2AccessFile));
    TFDALI_Access f;
    open(f);
    f.Btn_SelectAllClick();
    rec.clear();
    f.Btn_OKClick();
    ASSERT_EQ(rec.errors().size(), 1) << rec.texts().join(u'|').toStdString();
    EXPECT_NE(f.ModalResult(), plat::mrOk);
    EXPECT_EQ(QString::fromUtf8(readAll(g_DALIAccessFile)), QString::fromUtf8(devicesBefore)) << "the devices were saved although OK was refused";
}

}  // namespace
