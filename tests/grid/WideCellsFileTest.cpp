// Cells set through the wide-text form, saved to the grid's own text file and loaded again.
#include "grid/ExGrid.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char* Utf8) { return QString::fromUtf8(Utf8); }

TEST(WideCellsFile, WideCellComesBackFromTheGridFileAsItWasSet) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.grid"));
    // U+4E09 U+4E0A: the second unit's low byte is an LF. U+4E8C: its low byte is 0x8C, no
    // character of Windows-1252. U+0101 U+010D: bytes 1 and 13.
    for (const QString& text : {S("三上"), S("二"), S("āč")}) {
        for (const bool unicode : {true, false}) {
            for (const bool multiLine : {true, false}) {
                TExStringGrid g;
                g.SetColCount(3);
                g.SetRowCount(3);
                g.SetWideCells(1, 1, text);
                ASSERT_EQ(g.WideCells(1, 1), text);
                g.SaveToFile(file, unicode);
                TExStringGrid back;
                back.SetMultilinecells(multiLine);
                back.LoadFromFile(file);
                EXPECT_EQ(back.WideCells(1, 1), text)
                    << text.toStdString() << (unicode ? " UTF-16 file" : " Windows-1252 file")
                    << (multiLine ? ", multi-line grid" : ", one-line grid");
            }
        }
    }
}

}  // namespace
