// A visual-properties file read into a fresh grid gives back the colours it was written with, also
// when it names another look than the reading grid has: the look's own colours must not override
// the file's values read before it.
#include "grid/ExGrid.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(VisualPropsLook, ColoursSavedWithAnotherLookReadBackAsWritten) {
    for (const TGridLook look : {glSoft, glStandard, glVEZ, glListView}) {
        SCOPED_TRACE(TExStringGrid::LookName(look).toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath("look.txt");
        TExStringGrid g;
        g.SetLook(look);
        g.SetSelectionColor(0x0000FF);
        g.SetSelectionTextColor(0x00FF00);
        g.SetActiveCellColor(0x123456);
        g.SetActiveCellColorTo(0x654321);
        g.SaveVisualProps(file);

        TExStringGrid h;  // a fresh grid, in its own look
        h.LoadVisualProps(file);
        EXPECT_EQ(h.Look(), look);
        EXPECT_EQ(h.SelectionColor(), 0x0000FFu);
        EXPECT_EQ(h.SelectionTextColor(), 0x00FF00u);
        EXPECT_EQ(h.ActiveCellColor(), 0x123456u);
        EXPECT_EQ(h.ActiveCellColorTo(), 0x654321u);
    }
}

// The whole file: what a fresh grid reads, it writes back the same, whatever look wrote it.
TEST(VisualPropsLook, AFileReadIntoAFreshGridWritesBackTheSame) {
    for (int l = glStandard; l <= glCustom; ++l) {
        const TGridLook look = TGridLook(l);
        SCOPED_TRACE(TExStringGrid::LookName(look).toStdString());
        QTemporaryDir dir;
        TExStringGrid g;
        g.SetLook(look);
        g.SetSelectionColor(0x0000FF);
        g.ControlLook().SetFixedGradientFrom(0x102030);
        g.SaveVisualProps(dir.filePath("first.txt"));
        TExStringGrid h;
        h.LoadVisualProps(dir.filePath("first.txt"));
        h.SaveVisualProps(dir.filePath("second.txt"));
        QFile first(dir.filePath("first.txt")), second(dir.filePath("second.txt"));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        const QStringList a = QString::fromUtf8(first.readAll()).split(QStringLiteral("\r\n"));
        const QStringList b = QString::fromUtf8(second.readAll()).split(QStringLiteral("\r\n"));
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]);
    }
}
