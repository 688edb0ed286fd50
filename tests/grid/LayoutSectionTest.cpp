// A layout saved under a section whose name has a blank at either end reads back from that same
// section, and saving it again keeps one section in the file.
#include "grid/ExGrid.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LayoutSection, PrintSettingsUnderASectionWithEdgeBlanksReadBack) {
    for (const QString& section : {QStringLiteral(" Print"), QStringLiteral("Print "), QStringLiteral("\tPrint")}) {
        SCOPED_TRACE(section.toStdString());
        QTemporaryDir dir;
        const QString ini = dir.filePath("print.ini");
        TExStringGrid g;
        g.PrintSettings().SetColumnSpacing(33);
        g.PrintSettings().SetTitleText(QStringLiteral("Report"));
        g.SavePrintSettings(ini, section);
        g.SavePrintSettings(ini, section);  // a second save of the same settings
        TExStringGrid h;
        h.LoadPrintSettings(ini, section);
        EXPECT_EQ(h.PrintSettings().ColumnSpacing(), 33);
        EXPECT_EQ(h.PrintSettings().TitleText(), QStringLiteral("Report"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("ColumnSpacing=")), 1);
    }
}

TEST(LayoutSection, ColumnWidthsUnderASectionWithEdgeBlanksReadBack) {
    QTemporaryDir dir;
    TExStringGrid g;
    g.SetColCount(3);
    g.ColumnSize().SetLocation(clIniFile);
    g.ColumnSize().SetKey(dir.filePath("cols.ini"));
    g.ColumnSize().SetSection(QStringLiteral("Columns "));
    g.SetColWidths(1, 123);
    g.SaveColSizes();
    TExStringGrid h;
    h.SetColCount(3);
    h.ColumnSize().SetLocation(clIniFile);
    h.ColumnSize().SetKey(dir.filePath("cols.ini"));
    h.ColumnSize().SetSection(QStringLiteral("Columns "));
    h.LoadColSizes();
    EXPECT_EQ(h.ColWidths(1), 123);
}
