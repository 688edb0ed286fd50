// The grid's HTML export with files in a temporary folder: the table's structure and classes,
// merged blocks, cell contents and escaping, both file encodings, pictures, header and footer
// files, the preview service, and independent readers (tidy, xmllint, Python's html.parser).
#include "grid/ExGrid.h"
#include "grid/GridHtmlExport.h"
#include "platform/Bitmap.h"
#include "platform/Process.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString S(const char* Utf8) { return QString::fromUtf8(Utf8); }

// A file that cannot be opened is recorded as a failure and read as empty, and the test goes on:
// gtest's ASSERT macros need a function returning void. The file is opened without the Text flag,
// so CR LF pairs and byte order marks arrive as they are on disk.
QByteArray readAll(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

// The search minds upper and lower case, so "<TD" finds opening tags in the upper case of plain
// HTML and would miss the lower-case tags of XHTML.
int count(const QString& Text, const QString& Part) { return int(Text.count(Part)); }

// Runs a program on a file; its exit code and what it printed on both channels.
std::pair<int, QString> run(const QString& Program, const QStringList& Args, const QByteArray& Stdin = {}) {
    QProcess p;
    p.start(Program, Args);
    // A program that does not start, or that runs longer than two minutes, gives -1 and a message
    // in place of its output.
    if (!p.waitForStarted(120000)) return {-1, Program + " did not start"};
    if (!Stdin.isEmpty()) p.write(Stdin);
    // Tells the program that its input has ended; one that reads standard input to the end would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) return {-1, Program + " did not finish"};
    // The error channel follows the output as a whole. Callers that parse the output as JSON
    // therefore need the error channel empty, since one warning after the JSON makes the parse
    // fail.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// gtest builds a new fixture for each test, so each has its own folder, which QTemporaryDir
// deletes with its contents at the end.
class ExGridHTML : public testing::Test {
protected:
    QString path(const QString& Name) const { return dir.filePath(Name); }
    QTemporaryDir dir;
    // The opener is global and a test may install one that refers to its own local variables, so
    // it is cleared before another test can call it. gtest runs this after a failed ASSERT too.
    void TearDown() override { plat::setUrlOpener({}); }
};

}  // namespace

TEST_F(ExGridHTML, ATwoByTwoGridWithAFixedRowGivesTheTableHeaderBodyAndOneClassALook) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    // Without a fixed column only row 0 has the header look. Otherwise "a" would count as a header
    // cell and the two classes would not split two and two.
    g.SetFixedCols(0);
    // The column comes first, then the row: (1, 0) is the second cell of the top row.
    g.SetCells(0, 0, "h0");
    g.SetCells(1, 0, "h1");
    g.SetCells(0, 1, "a");
    g.SetCells(1, 1, "b");
    const QString html = g.SaveToHTMLString(QString());
    EXPECT_TRUE(html.contains("<TABLE BORDER=\"1\" CELLSPACING=\"0\" CELLPADDING=\"0\" WIDTH=\"100%\">\r\n"));
    EXPECT_EQ(count(html, "<TR>"), 2) << "a header row and one body row";
    EXPECT_EQ(count(html, "<TD class=\"c0\""), 2) << "the two header cells share c0";
    EXPECT_EQ(count(html, "<TD class=\"c1\""), 2) << "the two body cells share c1";
    // Each class rule starts a line of the style block, so this counts rules: one for c0 and one
    // for c1, though four cells use them.
    EXPECT_EQ(count(html, "\r\n.c"), 2);
    EXPECT_TRUE(html.startsWith("<style>\r\n.c0 {background-color: #"));
    EXPECT_TRUE(html.endsWith("</TABLE>\r\n"));
    EXPECT_LT(html.indexOf(">h1</td>"), html.indexOf(">a</td>"));

    // A third look: a bold cell gets a class of its own, the others keep theirs.
    g.SetFontStyles(1, 1, plat::TFontStyles{plat::fsBold});
    // Class numbers follow first use from left to right and top to bottom: h0 and h1 take c0, "a"
    // takes c1, and the bold "b", met last, takes c2.
    const QString bold = g.SaveToHTMLString(QString());
    EXPECT_TRUE(bold.contains("<TD class=\"c2\">b</td>")) << "the grid wraps words";
    // Turning word wrap off adds an attribute to the tag and leaves the style alone, so "a" must
    // still be c1.
    g.SetWordWrap(false);
    EXPECT_TRUE(g.SaveToHTMLString(QString()).contains("<TD class=\"c1\" nowrap>a</td>"));
    EXPECT_TRUE(bold.contains("font-weight: bold"));
}

TEST_F(ExGridHTML, AMergedBlockWritesOneCellWithItsSpans) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetCells(1, 1, "merged");
    // The arguments are column, row, columns and rows: the block covers columns 1 and 2 in rows 1
    // and 2.
    g.MergeCells(1, 1, 2, 2);
    const QString html = g.SaveToHTMLString(QString());
    EXPECT_EQ(count(html, "COLSPAN=\"2\" ROWSPAN=\"2\""), 1);
    EXPECT_EQ(count(html, "<TD"), 16 - 3) << "no lines for the block's other three cells";
    // The pattern stays inside one tag up to its ">", which ties the spans to the cell holding the
    // text.
    EXPECT_TRUE(html.contains(QRegularExpression("COLSPAN=\"2\" ROWSPAN=\"2\"[^>]*>merged</td>")));
}

// A block's spans count the table's columns and rows: a hidden column inside the block is no
// column of the table, and a block the grid shrank under reaches only to its last row.
TEST_F(ExGridHTML, AMergedBlockSpansOnlyTheColumnsAndRowsTheTableHas) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(5);
    g.SetCells(1, 1, "merged");
    // The block first covers columns 1 to 3 and rows 1 to 3. Hiding column 2 leaves columns 1 and
    // 3, and cutting the grid to rows 0 to 2 leaves rows 1 and 2, so both spans drop from 3 to 2.
    g.MergeCells(1, 1, 3, 3);
    g.HideColumn(2);
    g.SetRowCount(3);
    const QString html = g.SaveToHTMLString(QString());
    EXPECT_EQ(count(html, "COLSPAN=\"2\" ROWSPAN=\"2\""), 1) << html.toStdString();
    // Every row of the table covers the four shown columns.
    EXPECT_EQ(count(html, "<TR>"), 3);
    // Three rows of four shown columns make 12 places. The block fills four of them with one cell,
    // which leaves 9 tags.
    EXPECT_EQ(count(html, "<TD"), 3 * 4 - 3);
}

TEST(ExGridHTMLStyles, ClassesCountLooksInTheOrderOfFirstUseAndEqualStylesShareOne) {
    // 300 looks, more than the class table first has room for, met twice: the class is the order
    // of first use, the second round finds the same classes; a row handed over whole gives what
    // the cells one by one give.
    gridhtml::THtmlOptions o;
    gridhtml::THtmlWriter w(o);
    std::vector<gridhtml::THtmlCell> row;
    for (int round = 0; round < 2; ++round) {
        w.BeginRow();
        for (int i = 0; i < 300; ++i) {
            gridhtml::THtmlCell c;
            c.Text = QString::number(i);
            // The factor is odd, so the 300 products differ even in their lower 24 bits. That
            // matters because they pass 0xFFFFFF from i = 254 on.
            c.Look.FontColor = plat::TColor(i * 0x010305);
            c.Look.FontName = "Arial";
            if (round == 0)
                w.Cell(c);
            else
                row.push_back(c);
        }
        // In the first round the vector is still empty, so this call must add nothing to the 300
        // cells already written; in the second it hands over all 300 at once.
        w.Cells(row);
        w.EndRow();
    }
    EXPECT_EQ(w.StyleCount(), 300);
    const QString html = w.Finish();
    QList<int> classes;
    // The pattern matches the attribute in the cells and not the rules in the style block, so the
    // list holds one number for each cell in document order.
    for (const QRegularExpressionMatch& m : QRegularExpression("class=\"c(\\d+)\"").globalMatch(html))
        classes << m.captured(1).toInt();
    ASSERT_EQ(classes.size(), 600);
    // Cell 299 has c299 and cell 300, the first of the second row, is back at c0.
    for (int i = 0; i < 600; ++i) EXPECT_EQ(classes[i], i % 300) << i;
    EXPECT_TRUE(html.contains(".c299 {color: #"));

    // Looks that write one style share its class: colours without SaveColor, a vertical alignment
    // beyond the three.
    struct Case {
        const char* name;
        bool saveColor;
        // Two looks that differ as values but must give the same style text, and so one class.
        gridhtml::THtmlLook a, b;
    } cases[] = {
        {"colours without SaveColor", false, {1, 2, 9, false, false, "Arial", 0, 0}, {3, 4, 9, false, false, "Arial", 0, 0}},
        {"a vertical alignment beyond the three writes none", true,
         {plat::clNone, plat::clNone, 9, false, false, "F", 0, 7}, {plat::clNone, plat::clNone, 9, false, false, "F", 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gridhtml::THtmlOptions so;
        so.SaveColor = c.saveColor;
        gridhtml::THtmlWriter sw(so);
        gridhtml::THtmlCell x;
        x.Text = "x";
        sw.BeginRow();
        // The first look comes again after the second, so the class must be found both by an equal
        // look and by a different look with equal style.
        for (const gridhtml::THtmlLook& l : {c.a, c.b, c.a}) {
            x.Look = l;
            sw.Cell(x);
        }
        x.Look = c.a;
        x.Look.Bold = true;  // a look of a style of its own
        sw.Cell(x);
        sw.EndRow();
        EXPECT_EQ(gridhtml::LookStyle(c.a, c.saveColor), gridhtml::LookStyle(c.b, c.saveColor));
        // Four cells give two styles: three share c0 and the bold one gets c1. Had the second look
        // taken a number of its own, the bold cell would be c2.
        EXPECT_EQ(sw.StyleCount(), 2);
        const QString html = sw.Finish();
        EXPECT_EQ(count(html, "class=\"c0\""), 3);
        EXPECT_EQ(count(html, "class=\"c1\""), 1);
    }
    // A font name writes no other part of the style: one holding an alignment is not that alignment.
    const gridhtml::THtmlLook named{plat::clNone, plat::clNone, 9, false, false, "F;text-align: right", 0, 0};
    const gridhtml::THtmlLook aligned{plat::clNone, plat::clNone, 9, false, false, "F", 1, 0};
    // Copied in unchanged, the semicolon in the name would end the font's declaration, and the
    // rest would count as an alignment of its own.
    EXPECT_NE(gridhtml::LookStyle(named, true), gridhtml::LookStyle(aligned, true));
    EXPECT_FALSE(gridhtml::LookStyle(named, true).contains(QStringLiteral(";text-align: right")))
        << gridhtml::LookStyle(named, true).toStdString();
}

TEST(ExGridHTMLContent, CellTextsAsTheTableShowsThem) {
    struct Case {
        const char* name;
        QString text;
        // The flags stand in this order in each row below: "false, true, true" at the start means
        // a body cell with URLShow and URLFull on. All but the first are copied into the options.
        bool header, urlShow, urlFull, special, nbsp, xhtml;
        // Among these rows a text with a closing tag is treated as mini-HTML, while "<b>x" without
        // one is escaped whole. In the balancing row, "</B>" first closes the open i, the later
        // "</I>" then has nothing to close and is dropped, and the open u is closed at the end.
        QString expected;
    } cases[] = {
        {"an empty cell", "", false, false, false, false, false, false, "&nbsp;"},
        {"blanks only", "   ", false, false, false, false, false, false, "&nbsp;"},
        {"CR LF", "a\r\nb", false, false, false, false, false, false, "a<br>\nb"},
        {"a tag in a plain cell is escaped", "<b>x", false, false, false, false, false, false, "&lt;b&gt;x"},
        {"a header's plain text is escaped too", "a<i", true, false, false, false, false, false, "a&lt;i"},
        {"mini-HTML stays markup", "<B>x</B>", false, false, false, false, false, false, "<B>x</B>"},
        {"entity names with ConvertSpecialChars", S("\u00fc & \u00e9"), false, false, false, true, false, false,
         "&uuml; &amp; &eacute;"},
        {"non-breaking blanks", "a b", false, false, false, false, true, false, "a&nbsp;b"},
        {"a link shows its path", "http://x.org/p", false, true, false, false, false, false,
         "<a href=\"http://x.org/p\">x.org/p</a>"},
        {"URLFull shows the whole address", "http://x.org/p", false, true, true, false, false, false,
         "<a href=\"http://x.org/p\">http://x.org/p</a>"},
        {"the mail link wins", "mailto:a@b.org?x=http://y", false, true, false, false, false, false,
         "<a href=\"mailto:a@b.org?x=http://y\">a@b.org?x=http://y</a>"},
        {"an address's quote cannot leave the attribute", "http://x/\"><script>", false, true, true, false, false,
         false, "<a href=\"http://x/&quot;&gt;&lt;script&gt;\">http://x/&quot;&gt;&lt;script&gt;</a>"},
        {"without URLShow an address is text", "http://x.org/p", false, false, false, false, false, false,
         "http://x.org/p"},
        {"XHTML closes the line break", "a\r\nb", false, false, false, false, false, true, "a<br />\nb"},
        {"XHTML uses numeric blanks", "", false, false, false, false, false, true, "&#160;"},
        {"a script in mini-HTML is text", "<B>x</B><script>alert(1)</script>", false, false, false, false, false, false,
         "<B>x</B>&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"event attributes and unknown addresses are dropped", "<img src=x onerror=alert(1)></b>", false, false, false,
         false, false, false, "<IMG>"},
        {"a script address makes no link", "<a href=\"javascript:alert(1)\">x</a>", false, false, false, false, false,
         false, "<A>x</A>"},
        {"a web address stays, escaped once", "<a href='http://x.org/?a=1&amp;b=2' onclick=\"y\">x</a>", false, false,
         false, false, false, false, "<A HREF=\"http://x.org/?a=1&amp;b=2\">x</A>"},
        {"kept attributes, a style dropped", "<font color=\"red\" style=\"x:expression(1)\">r</font>", false, false,
         false, false, false, false, "<FONT COLOR=\"red\">r</FONT>"},
        {"blanks non-breaking in the text only", "<font face=\"A B\">a b</font>", false, false, false, false, true,
         false, "<FONT FACE=\"A B\">a&nbsp;b</FONT>"},
        {"XHTML: lower case, empty tags closed, tags balanced", "<B>x<BR><I>y</B>z</I><U>", false, false, false, false,
         false, true, "<b>x<br /><i>y</i></b>z<u></u>"},
        {"references kept, a bare ampersand escaped", "<b>&amp; & &#65; &nbsp;</b>", false, false, false, false, false,
         false, "<B>&amp; &amp; &#65; &nbsp;</B>"},
        {"XHTML keeps only its own names", "<b>&amp; &nbsp; &#0;</b>", false, false, false, false, false, true,
         "<b>&amp; &amp;nbsp; &amp;#0;</b>"},
        {"control characters are left out", S("a\x01" "b\x1f\ufffe"), false, false, false, false, false, true, "ab"},
        {"URLShow links no script address", "javascript:alert(1)//http://x", false, true, false, false, false, false,
         "javascript:alert(1)//http://x"},
        {"a line break inside an attribute stays in it", "<a title=\"a\rb\">x</a>", false, false, false, false, false,
         true, "<a title=\"a&#13;b\">x</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gridhtml::THtmlOptions o;
        o.URLShow = c.urlShow;
        o.URLFull = c.urlFull;
        o.ConvertSpecialChars = c.special;
        o.NonBreakingText = c.nbsp;
        o.XHTML = c.xhtml;
        EXPECT_EQ(gridhtml::CellContent(c.text, c.header, o), c.expected);
    }
}

TEST_F(ExGridHTML, FileEncodingsHeaderFooterAppendAndPreview) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    // The three characters are 8364, 252 and 128512 in decimal. The last is a surrogate pair in
    // the QString and must come out as one reference, not as one for each half.
    g.SetCells(1, 1, S("\u20ac \u00fc \U0001F600"));
    const QString ascii = path("a.htm");
    g.SaveToHTML(ascii, false, false);
    const QByteArray a = readAll(ascii);
    EXPECT_TRUE(a.contains("&#8364; &#252; &#128512;"));
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the comparison.
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](char ch) { return uint8_t(ch) < 0x80; })) << "US-ASCII only";

    const QString wide = path("w.htm");
    // The last argument chooses the encoding: false gives ASCII with numeric references, true
    // gives UTF-16 with a byte order mark in front.
    g.SaveToHTML(wide, false, true);
    const QByteArray w = readAll(wide);
    // The test stops here if the mark is missing, because the next step skips two bytes and takes
    // them off the size.
    ASSERT_TRUE(w.startsWith("\xFF\xFE"));
    const QString back = QString::fromUtf16(reinterpret_cast<const char16_t*>(w.constData() + 2), (w.size() - 2) / 2);
    EXPECT_TRUE(back.contains(S("\u20ac \u00fc \U0001F600")));
    EXPECT_TRUE(back.endsWith("</TABLE>\r\n"));

    QFile head(path("head.txt")), foot(path("foot.txt"));
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    // The header ends in a bare LF on purpose: the export is expected to turn it into CR LF, as
    // the check on the start of the text shows.
    head.write("<html><body>\n");
    head.close();
    ASSERT_TRUE(foot.open(QIODevice::WriteOnly));
    foot.write("</body></html>\r\n");
    foot.close();
    g.HTMLSettings().SetHeaderFile(path("head.txt"));
    g.HTMLSettings().SetFooterFile(path("foot.txt"));
    QStringList opened;
    // Records the address instead of opening a browser. The lambda holds a reference to the local
    // list, which is why TearDown removes it.
    plat::setUrlOpener([&](const QString& u) { opened << u; });
    const QString both = path("both.htm");
    g.SaveToHTML(both, false, false);
    EXPECT_TRUE(opened.isEmpty());
    g.AppendToHTML(both, false, false);
    const QString text = QString::fromLatin1(readAll(both));
    EXPECT_TRUE(text.startsWith("<html><body>\r\n<style>"));
    EXPECT_EQ(count(text, "<TABLE"), 2) << "the append keeps the first table";
    // After the append the footer must again be the last thing in the file, behind the second
    // table.
    EXPECT_TRUE(text.endsWith("</TABLE>\r\n</body></html>\r\n"));
    g.HTMLSettings().SetAutoPreview(true);
    g.SaveToHTML(both, false, false);
    // The list has collected since the first export with this opener, so a size of 1 also shows
    // that the append opened nothing. It guards the index below as well.
    ASSERT_EQ(opened.size(), 1) << "AutoPreview opens the file once";
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(both).toString());

    g.HTMLSettings().SetHeaderFile(path("missing.txt"));
    // The old contents are kept for comparison: the export may replace its target only once the
    // header has been read.
    const QByteArray before = readAll(both);
    EXPECT_THROW(g.SaveToHTML(both, false, false), EExGridError);
    EXPECT_EQ(readAll(both), before) << "a failed export leaves the file";
}

TEST_F(ExGridHTML, PicturesGoNextToTheFileAsJpegAndAFolderThatCannotBeMadeRaises) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(2);
    // The two sizes differ, so the check of the sizes below also shows which picture got which
    // number.
    plat::TBitmap red(4, 3), blue(2, 2);
    red.Canvas().Brush().SetColor(0x0000FF);
    red.Canvas().FillRect(plat::TRect(0, 0, 4, 3));
    g.AddBitmap(1, 1, &red, false, 0, 0);
    g.AddBitmap(2, 1, &blue, false, 0, 0);
    // The test makes the folder for the page itself; the "images" folder inside it is left to the
    // export.
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const QString file = path("out/t.htm");
    g.SaveToHTML(file, false, false);
    const QString html = QString::fromLatin1(readAll(file));
    for (int i = 0; i < 2; ++i) {
        const QString img = path(QString("out/images/img%1.jpg").arg(i));
        EXPECT_TRUE(html.contains("<img src=\"file://" + img + "\">")) << img.toStdString();
        QImageReader reader(img);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), i == 0 ? QSize(4, 3) : QSize(2, 2));
    }
    EXPECT_FALSE(QFile::exists(path("out/images/img2.jpg")));

    // A file where the folder should be: the export raises and writes no HTML.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    // A plain file already has the name the export needs for its folder, so making the folder
    // fails.
    QFile block(path("blocked/images"));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    // The try block is written out because EXPECT_THROW checks only the type, and here the message
    // must name the folder too.
    try {
        g.SaveToHTML(path("blocked/t.htm"), false, false);
        ADD_FAILURE() << "no exception";
    } catch (const EExGridError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create " + path("blocked/images"));
    }
    EXPECT_FALSE(QFile::exists(path("blocked/t.htm")));
}

TEST_F(ExGridHTML, IndependentReadersFindNoErrorAndReadTheTextsBack) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(6);
    const QStringList texts{"plain", "<b>x", "a & b", S("caf\u00e9 \u20ac"), "two\r\nlines", "\"q\"", "", "http://x.org/?a=1&b=2"};
    int i = 0;
    // Rows 1 to 4 and columns 1 and 2 give exactly eight places for the eight texts. Row 0 and
    // column 0 stay empty.
    for (int r = 1; r < 5; ++r)
        for (int c = 1; c < 3; ++c)
            if (i < texts.size()) g.SetCells(c, r, texts[i++]);
    g.SetURLShow(true);
    g.SetCells(1, 5, "merged");
    g.MergeCells(1, 5, 2, 1);
    g.HTMLSettings().SetSummary("a \"quoted\" summary");
    g.HTMLSettings().SetConvertSpecialChars(true);

    // The head element is left open here, so the style block that the export writes next falls
    // inside it.
    g.HTMLSettings().SetPrefixTag("<!DOCTYPE html>\r\n<html><head><title>t</title>\r\n");
    g.HTMLSettings().SetSuffixTag("</head></html>");
    const QString html = path("h.htm");
    g.SaveToHTML(html, false, false);
    const auto [tidyCode, tidyOut] = run("tidy", {"-q", "-e", html});
    // tidy returns 1 for warnings and 2 for errors, so warnings are let through.
    EXPECT_LT(tidyCode, 2) << tidyOut.toStdString();
    EXPECT_FALSE(tidyOut.contains("Error:")) << tidyOut.toStdString();

    g.HTMLSettings().SetPrefixTag(QString());
    g.HTMLSettings().SetSuffixTag(QString());
    g.HTMLSettings().SetXHTML(true);
    // Brings the nowrap attribute into the file; XML allows no attribute without a value.
    g.SetWordWrap(false);
    const QString xhtml = path("x.htm");
    g.SaveToHTML(xhtml, false, false);
    const auto [xmlCode, xmlOut] = run("xmllint", {"--noout", xhtml});
    EXPECT_EQ(xmlCode, 0) << xmlOut.toStdString();
    const QString x = QString::fromLatin1(readAll(xhtml));
    EXPECT_TRUE(x.contains("nowrap=\"nowrap\""));
    EXPECT_TRUE(x.contains("<br />"));

    // Python's parser reads each cell's text back (line breaks become the break tag's LF).
    const auto [pyCode, pyOut] = run(
        "python3",
        {"-c", "import html.parser, json, sys\n"
               "class P(html.parser.HTMLParser):\n"
               "    def __init__(s):\n"
               "        super().__init__(convert_charrefs=True); s.cells=[]; s.inTd=False; s.inStyle=False\n"
               "    def handle_starttag(s, t, a):\n"
               "        if t=='td': s.cells.append(''); s.inTd=True\n"
               "    def handle_endtag(s, t):\n"
               "        if t=='td': s.inTd=False\n"
               "    def handle_data(s, d):\n"
               "        if s.inTd: s.cells[-1]+=d\n"
               "p=P(); p.feed(open(sys.argv[1], encoding='ascii').read()); print(json.dumps(p.cells))\n",
         html});
    // The script opens the file as ASCII, so a byte of 0x80 or more ends it with an error code. It
    // has already turned references into characters, so the cells compare as plain text.
    ASSERT_EQ(pyCode, 0) << pyOut.toStdString();
    const QJsonArray cells = QJsonDocument::fromJson(pyOut.toUtf8()).array();
    ASSERT_EQ(cells.size(), 3 * 6 - 1) << "one cell line less for the merged pair";
    QStringList got;
    for (const auto& v : cells) got << v.toString();
    EXPECT_TRUE(got.contains("merged"));
    for (int k = 0; k < texts.size(); ++k) {
        if (texts[k].isEmpty()) continue;
        QString t = texts[k];
        // The break tag adds no text of its own and Python's text mode reads CR LF as LF, so a
        // single LF is left between the two lines.
        t.replace("\r\n", "\n");
        if (t.startsWith("http://")) t = "x.org/?a=1&b=2";
        EXPECT_TRUE(got.contains(t)) << t.toStdString() << " in " << got.join("|").toStdString();
    }
    EXPECT_TRUE(got.contains(S("\u00a0"))) << "the empty cell is a non-breaking blank";
}

TEST_F(ExGridHTML, HostileCellTextsBecomeNoMarkupAndXhtmlStaysWellFormed) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(5);
    const QStringList texts{"<B>b</B><script>alert(1)</script>",
                            "<img src=x onerror=alert(1)></b>",
                            "<a href=\"javascript:alert(1)\">x</a><body onload=alert(2)></i>",
                            "javascript:alert(1)//http://x",
                            S("ctrl\x01\x08\x1b</u><FONT color=red><U>open"),
                            "<a href='http://x.org/?a=1&b=2'>ok</a>",
                            "x</td></tr></table><iframe src=http://y>",
                            S("\"q\" & <i>i</b>")};
    // Fills two columns from row 1 down: k = 5 goes to column 1, row 3. Row 0 keeps its empty
    // cells.
    for (int k = 0; k < texts.size(); ++k) g.SetCells(k % 2, 1 + k / 2, texts[k]);
    g.SetURLShow(true);
    // The same grid is written in both modes, as each has its own rules for tags and references.
    for (const bool xhtml : {false, true}) {
        SCOPED_TRACE(xhtml ? "XHTML" : "HTML");
        g.HTMLSettings().SetXHTML(xhtml);
        const QString file = path(xhtml ? "x.htm" : "h.htm");
        g.SaveToHTML(file, false, false);
        if (xhtml) {
            const auto [code, out] = run("xmllint", {"--noout", file});
            EXPECT_EQ(code, 0) << out.toStdString();
        }
        // Python's parser: every element one the grid draws, no event attribute, no script address.
        const auto [pyCode, pyOut] = run(
            "python3",
            {"-c", "import html.parser, json, sys\n"
                   "class P(html.parser.HTMLParser):\n"
                   "    def __init__(s):\n"
                   "        super().__init__(convert_charrefs=True); s.tags=set(); s.attrs=set(); s.hrefs=[]\n"
                   "    def handle_starttag(s, t, a):\n"
                   "        s.tags.add(t)\n"
                   "        for k, v in a:\n"
                   "            s.attrs.add(k)\n"
                   "            if k in ('href', 'src'): s.hrefs.append(v)\n"
                   "p=P(); p.feed(open(sys.argv[1], encoding='ascii').read())\n"
                   "print(json.dumps({'tags': sorted(p.tags), 'attrs': sorted(p.attrs), 'hrefs': p.hrefs}))\n",
             file});
        ASSERT_EQ(pyCode, 0) << pyOut.toStdString();
        const QJsonObject seen = QJsonDocument::fromJson(pyOut.toUtf8()).object();
        QStringList tags;
        for (const auto& v : seen["tags"].toArray()) tags << v.toString();
        // Python's parser gives tag names in lower case, so one list serves both modes.
        const QStringList allowed{"html", "style", "table", "tr", "td", "a", "b", "i", "u", "font", "img"};
        for (const QString& t : tags) EXPECT_TRUE(allowed.contains(t)) << t.toStdString();
        for (const auto& v : seen["attrs"].toArray()) EXPECT_FALSE(v.toString().startsWith("on")) << v.toString().toStdString();
        for (const auto& v : seen["hrefs"].toArray())
            EXPECT_TRUE(v.toString().startsWith("http://")) << v.toString().toStdString();
        // The script collects src values as well as href values. Only the x.org link may be left,
        // so the picture's source and the script addresses must all be gone; the count also shows
        // that the loop above had something to check.
        EXPECT_EQ(seen["hrefs"].toArray().size(), 1) << "the one web link";
        const QString text = QString::fromLatin1(readAll(file));
        // These are the three control characters from the "ctrl" text. XML 1.0 allows none of
        // them, not even as references.
        EXPECT_FALSE(text.contains(QChar(1)) || text.contains(QChar(8)) || text.contains(QChar(0x1b)));
    }
}

TEST(ExGridHTMLClipboard, TheHtmlCopyPutsTheTableAsHtmlAndAsText) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(1, 1, "cell");
    plat::TBitmap bmp(2, 2);
    g.AddBitmap(0, 1, &bmp, false, 0, 0);
    g.CopyToClipBoardAsHTML();
    // The clipboard keeps ownership of this object, so the test only reads it and does not delete
    // it.
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m->hasHtml());
    EXPECT_TRUE(m->html().contains(">cell</td>"));
    // The plain text is the same HTML source, not the bare cell texts.
    EXPECT_EQ(m->text(), m->html());
    const QRegularExpressionMatch img = QRegularExpression("src=\"file://([^\"]+)\"").match(m->html());
    ASSERT_TRUE(img.hasMatch());
    EXPECT_TRUE(img.captured(1).startsWith(QDir::tempPath())) << "pictures go to the temporary folder";
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("images/img0.jpg")));
    EXPECT_TRUE(QFile::exists(img.captured(1)));
}
