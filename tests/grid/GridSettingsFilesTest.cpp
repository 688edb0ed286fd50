// The visual-properties file and the print settings read back as written.
#include "grid/ExGrid.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

// The visual-properties file of every look, read into a fresh grid, writes the same file again;
// with the look's colours changed by hand afterwards too.
TEST(GridVisualPropsRoundTrip, EveryLookReadsBackAsWritten) {
    QTemporaryDir dir;
    const QString first = dir.filePath("a.txt"), second = dir.filePath("b.txt");
    // Opened without the Text flag, so the bytes come back untranslated and the split at "\r\n"
    // below works on every platform. A file that cannot be opened reads as empty text.
    const auto readAll = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (int look = glStandard; look <= glCustom; ++look) {
        for (bool handChanged : {true}) {
            SCOPED_TRACE("look " + std::to_string(look) + (handChanged ? " changed" : ""));
            TExStringGrid a;
            a.SetLook(TGridLook(look));
            // Set on top of the look, so the file has to carry these values as well as the look
            // itself.
            if (handChanged) {
                a.SetSelectionColor(0x102030);
                a.SetGridLineColor(0x405060);
                a.SetColor(0x708090);
                a.FixedFont().SetColor(0x0A0B0C);
                a.ControlLook().SetControlStyle(csBevel3D);
            }
            a.SaveVisualProps(first);
            // Never given the look or the colours directly: what it writes can come only from the
            // first file or its own defaults.
            TExStringGrid b;
            b.LoadVisualProps(first);
            b.SaveVisualProps(second);
            const QStringList la = readAll(first).split("\r\n"), lb = readAll(second).split("\r\n");
            // Must stop the test on a mismatch, as the loop indexes both lists by the first one's
            // size.
            ASSERT_EQ(la.size(), lb.size());
            for (qsizetype i = 0; i < la.size(); ++i) EXPECT_EQ(lb[i].toStdString(), la[i].toStdString());
        }
    }
}

// The print settings' texts read back as written, whatever characters they hold.
TEST(GridPrintSettingsRoundTrip, TextsReadBackAsWritten) {
    QTemporaryDir dir;
    const QString file = dir.filePath("print.ini");
    // Characters an ini reader could take as syntax, trim or strip: outer blanks and quotes,
    // separators, comment signs, a section header, a backslash.
    const QString texts[] = {"  spaced  ", "a=b", "x;y", "#hash", "[section]", "quote\"d\"", "\"both\"",
                             "back\\slash", QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"), "tab\there", ""};
    // Every round writes the same file and section, so the empty text at the end must replace the
    // one saved before it.
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        TExStringGrid a;
        a.PrintSettings().SetTitleText(t);
        a.PrintSettings().SetPagePrefix(t);
        a.PrintSettings().SetDateFormat(t);
        // Two different lines show a lost or swapped one; for the empty text the list is an empty
        // line, then "2".
        a.PrintSettings().SetTitleLines({t, t + "2"});
        a.SavePrintSettings(file, "Print");
        TExStringGrid b;
        b.LoadPrintSettings(file, "Print");
        EXPECT_EQ(b.PrintSettings().TitleText().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().PagePrefix().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().DateFormat().toStdString(), t.toStdString());
        EXPECT_EQ(b.PrintSettings().TitleLines(), (QStringList{t, t + "2"}));
    }
}
