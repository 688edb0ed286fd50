// Section names and keys given with blanks at their ends: the reading trims them, so what is written
// under such a name reads back under the same name, and writing again keeps one section and one key.
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IniFileEdgeBlanks, NamesWithEdgeBlanksReadBackAndStayOne) {
    struct Case {
        const char* section;
        const char* key;
    };
    const Case cases[] = {{" Print", "Size"}, {"Print ", "Size"}, {"\tPrint", "Size"},
                          {"Print", " Size"}, {"Print", "Size\t"}, {" Print ", " Size "}};
    for (const Case& c : cases) {
        const QString section = QString::fromLatin1(c.section), key = QString::fromLatin1(c.key);
        SCOPED_TRACE(testing::Message() << "[" << c.section << "] " << c.key);
        QTemporaryDir dir;
        const QString file = dir.filePath("s.ini");
        {
            plat::TIniFile ini(file);
            ini.WriteInteger(section, key, 33);
            ASSERT_TRUE(ini.UpdateFile());
        }
        {
            plat::TIniFile ini(file);  // a second save over the file read back
            ini.WriteInteger(section, key, 44);
            ASSERT_TRUE(ini.UpdateFile());
        }
        const plat::TIniFile ini(file);
        EXPECT_EQ(ini.ReadInteger(section, key, -1), 44);
        EXPECT_EQ(ini.ReadSection(section), QStringList{QStringLiteral("Size")});
        EXPECT_EQ(ini.Text(), QStringLiteral("[Print]\r\nSize=44\r\n\r\n"));
    }
}
