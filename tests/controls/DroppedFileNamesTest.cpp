// The files of a drop come from the dragging program's list of file addresses. An address of the
// local machine written with its host "localhost" names the same local file as one without a host;
// an address that cannot name a file on this system (a zero character in its path) gives no file,
// never another file whose name is the part before the zero.
#include "controls/sgdd.h"

#include <gtest/gtest.h>

#include <QMimeData>

TEST(DroppedFileNames, EveryLocalFileAddressGivesItsOwnFileAndNoOther) {
    const struct {
        const char* name;
        QByteArray payload;
        QStringList files;
    } cases[] = {
        {"no host", "file:///tmp/report.csv\r\n", {"/tmp/report.csv"}},
        {"the host localhost", "file://localhost/tmp/report.csv\r\n", {"/tmp/report.csv"}},
        {"escaped hash and blank", "file:///tmp/a%23b%20c.csv\r\n", {"/tmp/a#b c.csv"}},
        {"escaped non-ASCII", "file:///tmp/%C3%A4.csv\r\n", {QStringLiteral("/tmp/\u00e4.csv")}},
        {"an escaped zero in the path", "file:///tmp/x.csv%00.exe\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sgdd::ParseUriList(c.payload).Files, c.files) << c.name;
        QMimeData data;
        data.setData(sgdd::MimeUriList, c.payload);
        const TEnumFormats ef(&data);
        QStringList list;
        EXPECT_EQ(ef.GetFileList(list), !c.files.isEmpty()) << c.name;
        EXPECT_EQ(list, c.files) << c.name;
    }
}
