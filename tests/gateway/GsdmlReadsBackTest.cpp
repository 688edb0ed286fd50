// A written device description must read as XML with the program's own reader: the byte-order
// mark at its start says UTF-8, so a declaration naming another encoding contradicts it, and a
// strict reader refuses the whole file (XML 1.0 makes that a fatal error). The station names cover
// plain, marked-up and non-ASCII text.
#include "gateway/UProfinetXML.h"

#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

TEST(GsdmlReadsBack, TheProgramsOwnReaderReadsTheDescriptionItWrote) {
    for (const char* name : {"plc-line-1", "A&B <1>", "Stazione \xc3\xa8"}) {
        ProfinetParam p;
        p.stationName = QString::fromUtf8(name);
        plat::XmlDocument doc;
        QString error;
        EXPECT_TRUE(doc.loadBytes(Build_GSDML(p), &error)) << name << ": " << error.toStdString();
    }
}
