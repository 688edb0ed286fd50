// CSV, fixed-width and XML exchange with real files in a temporary folder: the delimiter guess,
// the field writer and reader (against Python's csv module as an independent reader and writer),
// loads that grow, cut and keep the floating footer's row, fixed-width columns, and XML documents
// checked by xmllint and Python's xml.etree.
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "grid/GridCsvFormat.h"
#include "grid/GridLoadLimits.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

QString S(const char* Utf8) { return QString::fromUtf8(Utf8); }

// A failed open is recorded with EXPECT, since ASSERT needs a function returning void. The read
// then yields an empty array, so the comparison made by the caller normally fails as well and
// shows what was wanted.
QByteArray readAll(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

// The old content is replaced, which lets the loops reuse one name for case after case. The QFile
// destructor closes the file, so the bytes are on disk before the caller loads them. A failed
// ASSERT leaves this helper alone; the calling test goes on.
void writeFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// Flattens the grid for comparison with another grid or with itself later. The first entry is the
// size, such as "6x3": without it a 2x3 and a 3x2 grid holding the same run of texts would be
// equal. The cells run to TotalColCount, so a change in a hidden column shows too.
QStringList snapshot(TExStringGrid& g) {
    QStringList out{QString("%1x%2").arg(g.ColCount()).arg(g.RowCount())};
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.TotalColCount(); ++c) out << g.Cells(c, r);
    return out;
}

// The rows of the grid as lists of texts, for comparing with what a reader gives.
QList<QStringList> rowsOf(TExStringGrid& g) {
    QList<QStringList> out;
    for (int r = 0; r < g.RowCount(); ++r) {
        QStringList row;
        // Cells takes real column numbers while ColCount counts the shown ones. With a hidden
        // column this loop would read it and miss the last real one, so the tests that hide
        // columns compare through Cells themselves.
        for (int c = 0; c < g.ColCount(); ++c) row << g.Cells(c, r);
        out << row;
    }
    return out;
}

// Sizes the grid to the rows before setting the texts. Rows must not be empty, because the column
// count is taken from its first entry, and the other rows are expected to have the same length.
void fill(TExStringGrid& g, const QList<QStringList>& Rows) {
    g.SetRowCount(int(Rows.size()));
    g.SetColCount(int(Rows.front().size()));
    for (int r = 0; r < Rows.size(); ++r)
        for (int c = 0; c < Rows[r].size(); ++c) g.SetCells(c, r, Rows[r][c]);
}

// Runs a Python script with arguments; its standard output as JSON.
QJsonDocument python(const QString& Script, const QStringList& Args) {
    // With "-c" Python puts the first extra argument at sys.argv[1]. None of the checks here stops
    // the caller: when the script fails or prints something other than JSON, the returned document
    // is null, its array is empty, and a comparison with real rows fails.
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), Script} + Args);
    EXPECT_TRUE(p.waitForFinished(120000)) << "python3 runs";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// QJsonValue::toString gives an empty text for a value that is not a string, so a number in the
// output would arrive here as an empty field. The scripts therefore have to print their fields as
// JSON strings.
QList<QStringList> rowsOfJson(const QJsonDocument& Doc) {
    QList<QStringList> out;
    for (const QJsonValue& row : Doc.array()) {
        QStringList r;
        for (const QJsonValue& v : row.toArray()) r << v.toString();
        out << r;
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so each test has a folder of its own,
// removed when the object is destroyed. Two tests may use the same file name without seeing each
// other's files; within a test the files stay until overwritten or removed.
class ExGridExchange : public testing::Test {
protected:
    QString path(const char* Name) const { return dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir dir;
};

}  // namespace

// ---------------------------------------------------------------- CSV

TEST_F(ExGridExchange, DelimiterIsGuessedForOneLoadOnly) {
    // No delimiter is set on the grid, which leaves it at QChar(0), and that value makes the load
    // guess. After the load Delimiter() must still be 0: if the guess were stored, the next file
    // would be read at the delimiter of this one.
    struct Case {
        const char* name;
        const char* file;
        QList<QStringList> rows;
    };
    // In the tie, "a,b;c" and "d;e,f" hold one comma and one semicolon each; the comma wins,
    // giving "a" and "b;c". In the last case the semicolon stands three times in the first line
    // and twice in the second, quoted ones included, and is still chosen.
    const Case cases[] = {
        {"equal closing counts in both lines", "a;b;c\r\n1;2;3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a tie goes to the earlier candidate", "a,b;c\r\nd;e,f\r\n", {{"a", "b;c"}, {"d;e", "f"}}},
        {"one line: the only candidate present", "x|y|z", {{"x", "y", "z"}}},
        {"no candidate at all: one field a line", "abc\r\ndef\r\n", {{"abc"}, {"def"}}},
        {"counts differ between the lines: the highest in either", "\"a;b\";\"c;d\"\r\n\"e;f\";g\r\n", {{"a;b", "c;d"}, {"e;f", "g"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("in.csv"), c.file);
        TExStringGrid g;
        // The grid starts as one cell, so the size that rowsOf reports comes from the file and not
        // from the size a new grid has.
        g.SetColCount(1);
        g.SetRowCount(1);
        g.LoadFromCSV(path("in.csv"), 0);
        EXPECT_EQ(rowsOf(g), c.rows);
        EXPECT_EQ(g.Delimiter(), QChar(0));
    }
}

TEST_F(ExGridExchange, GuessedDelimiterReadsTheGridsOwnFilesAndOtherProgramsFiles) {
    // The grid's own files, saved and loaded with the default settings: the comma it writes wins
    // over candidates that its texts hold as often on both lines.
    const struct {
        const char* name;
        QList<QStringList> rows;
    } own[] = {
        {"ISO dates", {{"2024-01-05", "x"}, {"2024-01-06", "y"}}},
        {"negative numbers", {{"-5", "-3.5"}, {"-1", "-2"}}},
        {"e-mail addresses", {{"a@b.de", "c@d.de"}, {"e@f.de", "g@h.de"}}},
        {"texts holding semicolons", {{"a;b", "c;d"}, {"e;f", "g;h"}}},
        {"texts holding TABs and bars", {{"a\tb|c", "d\te|f"}, {"g\th|i", "j\tk|l"}}},
        {"a first line that goes on in quotes", {{"one\ntwo;x;y", "z"}, {"p", "q"}}},
        {"more commas in quotes than outside", {{"1,2,3", "a;b;c;d"}, {"4,5", "e;f;g;h"}}},
        {"one line", {{"2024-01-05", "-1", "a@b"}}},
        // One record whose quoted field goes on over a line break: read at "@" the same bytes
        // make two lines of one "@" each, which must not outweigh the one record read at ",".
        {"one record over two lines", {{"x", "a@b.de", "p\nq@r.de,"}}},
    };
    for (const auto& c : own) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, c.rows);
        g.SaveToCSV(path("own.csv"), false);
        // The file is read into a second grid, so a text that the load failed to bring cannot be
        // mistaken for one left from the save.
        TExStringGrid back;
        back.SetColCount(1);
        back.SetRowCount(1);
        back.LoadFromCSV(path("own.csv"), 0);
        EXPECT_EQ(rowsOf(back), c.rows);
    }

    // Files as Python's csv module writes them with ",", ";" and TAB: each read at its delimiter.
    const QList<QStringList> plain = {{"2024-01-05", "-3.5", "a@b.de", "x+y"}, {"2024-01-06", "-4", "c@d.de", "p&q"}};
    // One expected list serves three files that differ in what needs quotes: "-3,5" is quoted in
    // the comma file, "x;y" in the semicolon file and the text with a TAB in the TAB file. The
    // bare ones among them are the competing delimiters that the guess has to pass over.
    const QList<QStringList> quoted = {{"date", "amount", "mail", "note", "tags"},
                                       {"2024-01-05", "-3,5", "a@b.de", "say \"hi\"", "x;y"},
                                       {"2024-01-06", "-4", "c@d.de", "two\nlines", "p\tq"}};
    const struct {
        const char* name;
        const char* file;
        QList<QStringList> rows;
    } python[] = {
        {"comma", "2024-01-05,-3.5,a@b.de,x+y\r\n2024-01-06,-4,c@d.de,p&q\r\n", plain},
        {"semicolon", "2024-01-05;-3.5;a@b.de;x+y\r\n2024-01-06;-4;c@d.de;p&q\r\n", plain},
        {"TAB", "2024-01-05\t-3.5\ta@b.de\tx+y\r\n2024-01-06\t-4\tc@d.de\tp&q\r\n", plain},
        {"comma, quoted fields",
         "date,amount,mail,note,tags\r\n2024-01-05,\"-3,5\",a@b.de,\"say \"\"hi\"\"\",x;y\r\n"
         "2024-01-06,-4,c@d.de,\"two\nlines\",p\tq\r\n",
         quoted},
        {"semicolon, quoted fields",
         "date;amount;mail;note;tags\r\n2024-01-05;-3,5;a@b.de;\"say \"\"hi\"\"\";\"x;y\"\r\n"
         "2024-01-06;-4;c@d.de;\"two\nlines\";p\tq\r\n",
         quoted},
        {"TAB, quoted fields",
         "date\tamount\tmail\tnote\ttags\r\n2024-01-05\t-3,5\ta@b.de\t\"say \"\"hi\"\"\"\tx;y\r\n"
         "2024-01-06\t-4\tc@d.de\t\"two\nlines\"\t\"p\tq\"\r\n",
         quoted},
    };
    for (const auto& c : python) {
        SCOPED_TRACE(c.name);
        writeFile(path("py.csv"), c.file);
        TExStringGrid g;
        g.SetColCount(1);
        g.SetRowCount(1);
        g.LoadFromCSV(path("py.csv"), 0);
        EXPECT_EQ(rowsOf(g), c.rows);
    }
}

TEST_F(ExGridExchange, Utf8WithoutAMarkIsReadAsUtf8) {
    // As Python, spreadsheets and most programs here write it: no byte-order mark.
    writeFile(path("u.csv"), "\xC3\xA4\xC3\xB6,\xD0\x96\r\n\xF0\x9F\x98\x80,\xE4\xB8\xAD\r\n");
    TExStringGrid g;
    g.SetColCount(1);
    g.SetDelimiter(u',');
    g.LoadFromCSV(path("u.csv"), 0);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{S("\u00e4\u00f6"), S("\u0416")}, {S("\U0001F600"), S("\u4e2d")}}));
    // Bytes that are not UTF-8 stay in the code page, as before.
    writeFile(path("w.csv"), "caf\xE8,\x80\r\n");
    g.LoadFromCSV(path("w.csv"), 0);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{S("caf\u00e8"), S("\u20ac")}}));
    // The stream form and the fixed-width reader decode alike.
    QBuffer stream;
    stream.setData("\xC3\xA4,x");
    stream.open(QIODevice::ReadOnly);
    g.LoadFromCSVStream(&stream, 0);
    EXPECT_EQ(g.Cells(0, 0), S("\u00e4"));
    writeFile(path("u.txt"), "\xC3\xA4\xC3\xB6x\xD0\x96\r\n");
    // Positions count decoded characters from 1: the first field takes characters 1 and 2, the
    // second 3 and 4. Counted in bytes, position 3 would fall on the second letter, because the
    // first one already takes two bytes, and the fields would come out one letter each.
    std::vector<int> positions{1, 3, 5};
    TExStringGrid f;
    f.SetFixedCols(0);
    f.LoadFromFixed(path("u.txt"), positions, false, -1);
    EXPECT_EQ(f.Cells(0, 0), S("\u00e4\u00f6"));
    EXPECT_EQ(f.Cells(1, 0), S("x\u0416"));
}

TEST_F(ExGridExchange, CsvFieldsAreWrittenAndReadBack) {
    struct Case {
        const char* name;
        QString text;
        // The loop adds the second field and the line end itself, so a case names just the bytes
        // of the cell under test.
        const char* written;  // the field as it stands before ",end"
        bool java = false, quoteEmpty = true, always = false;
        // Needed where the written form loses something: in the Java form "a", LF, "b" is written
        // "a~b", and since "~" stands for CR LF as well, the text comes back with CR LF.
        std::optional<QString> back = std::nullopt;  // loads back as the text when not set
    };
    // Outside the Java form a CR LF within a text becomes the single byte 0B while a lone LF stays
    // LF, so the reader can give back the break that was there. The Java form comes before
    // QuoteEmptyCells: with both on, an empty cell is "^" and not two quotes.
    const Case cases[] = {
        {"a quote without delimiter is doubled and quoted", S("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"the delimiter is quoted", S("a,b"), "\"a,b\""},
        {"CR LF travels as #11 in quotes", S("x\r\ny"), "\"x\x0By\""},
        {"a lone LF is multi-line too", S("a\nb"), "\"a\nb\""},
        {"a leading blank is quoted", S(" a"), "\" a\""},
        {"a trailing blank is quoted", S("a "), "\"a \""},
        {"quote and CR LF keep the CR", S("q\"\r\nz"), "\"q\"\"\x0Bz\""},
        {"an empty cell is two quotes", QString(), "\"\""},
        {"an empty cell is ^ in the Java form", QString(), "^", true},
        {"an empty cell is nothing with both off", QString(), "", false, false},
        {"Java: line breaks as ~", S("x\r\ny"), "x~y", true},
        {"Java: the delimiter still quoted", S("a,b"), "\"a,b\"", true},
        {"Java: a lone LF is a break too", S("a\nb"), "a~b", true, true, false, S("a\r\nb")},
        {"always quotes", S("a"), "\"a\"", false, true, true},
        {"plain text as it is", S("plain"), "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetJavaCSV(c.java);
        g.SetQuoteEmptyCells(c.quoteEmpty);
        g.SetAlwaysQuotes(c.always);
        fill(g, {{c.text, "end"}});
        g.SaveToCSV(path("out.csv"), false);
        // AlwaysQuotes applies to the whole line, so the second field is expected in quotes too
        // when it is on.
        EXPECT_EQ(readAll(path("out.csv")), QByteArray(c.written) + (c.always ? ",\"end\"\r\n" : ",end\r\n"));
        TExStringGrid back;
        // The reader is told of the Java form, because "^" and "~" would otherwise be ordinary
        // text. It is not told of the two quoting settings: which fields are quoted can be seen in
        // the file itself.
        back.SetJavaCSV(c.java);
        back.SetDelimiter(u',');
        back.LoadFromCSV(path("out.csv"), 0);
        EXPECT_EQ(back.Cells(0, 0), c.back.value_or(c.text));
        EXPECT_EQ(back.Cells(1, 0), "end");
    }
}

TEST_F(ExGridExchange, CsvLinesAreSplitAsOtherProgramsWriteThem) {
    struct Case {
        const char* name;
        const char* file;
        QList<QStringList> rows;
    };
    // The two unclosed cases differ by what follows the quote. In "\"ab,c" a delimiter comes
    // later, so the field is given up as empty and reading goes on after the comma with "c". In
    // "x,\"ab" nothing follows, so the rest of the text is kept without its quote.
    const Case cases[] = {
        {"a blank before the opening quote is dropped", "1, \"a\"", {{"1", "a"}}},
        {"unquoted leading blanks are dropped", "  a,b", {{"a", "b"}}},
        {"doubled quotes become single", "\"a\"\"b\",c", {{"a\"b", "c"}}},
        {"text after the closing quote is dropped", "\"a\"x,b", {{"a", "b"}}},
        {"a quoted field takes the following lines", "\"a\r\nb\",c\r\nd,e", {{"a\r\nb", "c"}, {"d", "e"}}},
        {"and keeps their breaks as they are", "\"a\nb\nc\",d", {{"a\nb\nc", "d"}}},
        {"never closed, a delimiter follows: empty", "\"ab,c", {{"", "c"}}},
        {"never closed as the last field: without its quote", "x,\"ab", {{"x", "ab"}}},
        {"an empty line is an empty row", "a,b\r\n\r\nc,d", {{"a", "b"}, {"", ""}, {"c", "d"}}},
        {"CR, LF and CR LF all end lines", "a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("in.csv"), c.file);
        TExStringGrid g;
        g.SetColCount(1);
        g.SetRowCount(1);
        // The delimiter is fixed, so what these cases show depends on the splitting and not on a
        // guess, which several of them, such as the one without any comma, would give little to
        // work with.
        g.SetDelimiter(u',');
        g.LoadFromCSV(path("in.csv"), 0);
        EXPECT_EQ(rowsOf(g), c.rows);
    }
}

TEST_F(ExGridExchange, CsvReadingLooksAtEachCharacterAboutOnceWhateverTheLineEnds) {
    // Quoted fields on lines ending in CR LF, LF or CR alone, one long line of quoted fields, and
    // quoted fields closed a line later: the searches pass each character about once.
    const auto rowsOfQuoted = [](int Rows, const char* End) {
        QString t;
        for (int i = 0; i < Rows; ++i) t += QStringLiteral("\"a%1\",\"b,c\",  \"d\"\"e\"").arg(i) + QLatin1StringView(End);
        return t;
    };
    // Each of the counted fields is followed by a comma and "last" closes the text without a line
    // end, which makes one row of Fields + 1 fields.
    const auto oneLine = [](int Fields) {
        QString t;
        for (int i = 0; i < Fields; ++i) t += QStringLiteral("\"f%1\",").arg(i);
        return t + QStringLiteral("\"last\"");
    };
    // The first field of each record goes on over a CR, so a record covers two lines of text: n
    // records are 2 * n lines, but still n rows of two fields.
    const auto closedLater = [](int Rows) {
        QString t;
        for (int i = 0; i < Rows; ++i) t += QStringLiteral("\"x\ry\",z\r");
        return t;
    };
    // Two sizes, eight times apart, are held to the same factor. A text whose lines end in CR
    // holds no LF, so a search for LF begun anew at each line would run to the end of the text
    // each time and grow with the square of the size.
    for (const int n : {1000, 8000}) {
        const struct {
            const char* name;
            QString text;
            qsizetype rows, fields;
        } cases[] = {
            {"CR LF", rowsOfQuoted(n, "\r\n"), n, 3 * n},
            {"LF", rowsOfQuoted(n, "\n"), n, 3 * n},
            {"CR", rowsOfQuoted(n, "\r"), n, 3 * n},
            {"one line", oneLine(n), 1, n + 1},
            {"closed a line later", closedLater(n), n, 2 * n},
        };
        for (const auto& c : cases) {
            for (const QChar d : {QChar(u','), QChar(0)}) {
                SCOPED_TRACE(std::string(c.name) + " rows " + std::to_string(n) + (d.isNull() ? " guessed" : ""));
                gridcsv::TCsvReadOptions o;
                o.Delimiter = d;
                const gridcsv::TCsvRead r = gridcsv::ReadCsv(c.text, o);
                EXPECT_EQ(r.Delimiter, QChar(u','));
                // The cases are counted in rows of the result, not in lines of the text. A
                // mismatch ends the test here, before the totals over all fields are compared.
                ASSERT_EQ(r.Rows(), c.rows);
                EXPECT_EQ(qsizetype(r.Fields.size()), c.fields);
                // Scanned is measured against the length of the text, not against a time, so the
                // check gives the same answer on a slow machine. The factor of 2 leaves room for
                // some characters being passed twice.
                EXPECT_LE(r.Scanned, 2 * c.text.size());
            }
        }
        const gridcsv::TCsvRead r = gridcsv::ReadCsv(rowsOfQuoted(n, "\r"), {});
        // Fields is one flat list over all rows, so the last index is the third field of the last
        // row and index 1 the second field of the first. FieldText gives the text as a cell would
        // hold it: outer quotes gone, "d""e" as d"e.
        EXPECT_EQ(r.FieldText(r.Fields.size() - 1), "d\"e");
        EXPECT_EQ(r.FieldText(1), "b,c");
    }
}

// A file read from its bytes, each field decoded on its own, gives what the whole decoded text gives.
TEST_F(ExGridExchange, CsvReadFromBytesGivesTheFieldsOfTheDecodedText) {
    using gridcsv::TByteText;
    // The code page case holds 81, a byte to which Windows-1252 assigns no character: both ways of
    // reading must still agree on it. The literals with \x0B are split in two because a following
    // "b" or "d" is a hex digit and would be taken into the escape.
    const struct {
        const char* name;
        QByteArray bytes;
        TByteText encoding;
    } cases[] = {
        {"UTF-8", "\xC3\xA4,\"x \xF0\x9F\x98\x80\"\"y\",z\r\n\xE2\x82\xAC;1, b \n\"open\r\nlater\",q\r", TByteText::Utf8},
        {"code page", "\x80,\xE9\x9F\"\"\xFF,\"\xA0\"\"\",\x81\r\n2,\"never closed\r", TByteText::Windows1252},
        {"break marks", "a\x0B" "b,\"c\x0B" "d\"\r\n~,^\n", TByteText::Windows1252},
        {"one field a line", "abc\rdef\r\n\"g\"\"h\"", TByteText::Windows1252},
    };
    // Four files, three delimiters and both forms make 24 readings. The semicolon is a wrong
    // delimiter for most of these lines on purpose: the two readers must agree on odd splits as
    // well, not just on the sensible one.
    for (const auto& c : cases)
        for (const QChar d : {QChar(u','), QChar(0), QChar(u';')})
            for (const bool java : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (d.isNull() ? " guessed" : " " + QString(d).toStdString()) +
                             (java ? " java" : ""));
                gridcsv::TCsvReadOptions o;
                o.Delimiter = d;
                o.JavaCSV = java;
                // ReadsBytes tells from the options alone whether the fields can be found in
                // undecoded bytes. ReadCsvBytes is meant for options that pass it, so the test
                // stops here if these do not.
                ASSERT_TRUE(gridcsv::ReadsBytes(o));
                const QString text =
                    c.encoding == TByteText::Utf8 ? QString::fromUtf8(c.bytes) : plat::fromWindows1252(c.bytes);
                // The reading of the decoded text serves as the reference. No expected rows are
                // written down in this test; what the rows should be is checked by the tests that
                // load a grid.
                const gridcsv::TCsvRead whole = gridcsv::ReadCsv(text, o);
                const gridcsv::TCsvRead bytes = gridcsv::ReadCsvBytes(c.bytes, c.encoding, o);
                EXPECT_EQ(bytes.Delimiter, whole.Delimiter);
                EXPECT_EQ(bytes.MaxFields, whole.MaxFields);
                EXPECT_EQ(bytes.HasBreakMarks, whole.HasBreakMarks);
                // The counts are asserted and not just expected, because the loops below index
                // both results with the bounds of one of them.
                ASSERT_EQ(bytes.Rows(), whole.Rows());
                for (qsizetype i = 0; i < bytes.Rows(); ++i) EXPECT_EQ(bytes.RowEnds[size_t(i)], whole.RowEnds[size_t(i)]);
                ASSERT_EQ(bytes.Fields.size(), whole.Fields.size());
                QString b1, b2;
                for (qsizetype k = 0; k < qsizetype(bytes.Fields.size()); ++k) {
                    EXPECT_EQ(bytes.FieldText(k), whole.FieldText(k)) << k;
                    EXPECT_EQ(bytes.Verbatim(k), whole.Verbatim(k)) << k;
                    EXPECT_EQ(bytes.FieldChars(k, b1).toString(), whole.FieldChars(k, b2).toString()) << k;
                }
            }
    // The OEM form and a delimiter outside ASCII need the whole text.
    gridcsv::TCsvReadOptions oem;
    oem.OemConvert = true;
    gridcsv::TCsvReadOptions section;
    // The section sign is the one byte A7 in Windows-1252 but the pair C2 A7 in UTF-8, so there is
    // no single byte to look for that would do in both encodings.
    section.Delimiter = QChar(u'\u00A7');
    EXPECT_FALSE(gridcsv::ReadsBytes(oem));
    EXPECT_FALSE(gridcsv::ReadsBytes(section));
}

TEST_F(ExGridExchange, AppendKeepsTheExistingLinesAsTheyAre) {
    TExStringGrid g;
    fill(g, {{"a\nb", "c\rd"}});
    g.SaveToCSV(path("a.csv"), false);
    // The bytes of the first save are the measure for both parts of this test: appending the same
    // grid must add exactly these bytes and alter none of those already there, including the bare
    // LF and CR inside the quotes.
    const QByteArray first = readAll(path("a.csv"));
    g.AppendToCSV(path("a.csv"), false);
    EXPECT_EQ(readAll(path("a.csv")), first + first) << "a quoted LF or CR stays as it was";
    TExStringGrid back;
    back.SetColCount(1);
    back.SetDelimiter(u',');
    back.LoadFromCSV(path("a.csv"), 0);
    EXPECT_EQ(rowsOf(back), (QList<QStringList>{{"a\nb", "c\rd"}, {"a\nb", "c\rd"}}));
    // A last line without its end gets one before the new lines; lines ending in CR alone stay so.
    writeFile(path("b.csv"), "x,y\rz,w");
    g.AppendToCSV(path("b.csv"), false);
    // The end put after "z,w" is CR LF, the writer's own, although the line before it ends in CR.
    // The file is not brought to one style; the reader takes mixed ends.
    EXPECT_EQ(readAll(path("b.csv")), QByteArray("x,y\rz,w\r\n") + first);
}

TEST_F(ExGridExchange, TrickyTextsRoundTripThroughCsvWithEveryDelimiterAndTheGuess) {
    const QStringList texts = {"say \"hi\"", "\"lead", "a,b", "a;b", "x\ry", "x\ny", "x\r\ny", "a\tb",
                               "007", S("\u0416\u4e2d\u00e4"), S("\U0001F600 ok"), "<b>&amp;", "& < >", " blank ",
                               "", "^~", "a|b#c", QString(20000, u'w') + ",\"\r\n;"};
    // Six columns by three rows hold exactly the 18 texts. The loop places text i at column i % 6
    // and row i / 6, so index 7, the text with the TAB, lands in column 1 of row 1. Further texts
    // need more rows here.
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(3);
    for (int i = 0; i < texts.size(); ++i) g.SetCells(i % 6, i / 6, texts[i]);
    // With QChar(0) the save writes commas and the load has to find them by guessing; the other
    // values are used as they are on both sides.
    for (const QChar d : {QChar(0), QChar(u','), QChar(u';'), QChar(u'\t')}) {
        SCOPED_TRACE(int(d.unicode()));
        g.SetDelimiter(d);
        // Saved as Unicode, because the Cyrillic, Chinese and emoji texts have no place in a
        // single-byte code page and could not come back from it.
        g.SaveToCSV(path("t.csv"), true);
        TExStringGrid back;
        back.SetDelimiter(d);
        back.LoadFromCSV(path("t.csv"), 0);
        EXPECT_EQ(snapshot(back), snapshot(g));
    }
}

TEST_F(ExGridExchange, CsvLoadGrowsTheGridAndLeavesCellsAfterATrailingDelimiter) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(5);
    g.SetCells(2, 0, "keep");
    g.SetCells(0, 4, "gone");
    // The first line gives two fields and ends in the delimiter, so cell 2 of that row is not
    // written and keeps its text. The second line has five fields and widens the grid from 3 to 5
    // columns. Two lines leave two rows, so row 4 with "gone" is dropped.
    writeFile(path("in.csv"), "a,b,\r\n1,2,3,4,5\r\n");
    g.SetDelimiter(u',');
    g.LoadFromCSV(path("in.csv"), 0);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 2) << "the rows are cut to those read";
    EXPECT_EQ(g.Cells(2, 0), "keep") << "a line ending in the delimiter leaves the next cell";
    EXPECT_EQ(g.Cells(4, 1), "5");

    // Hidden columns count: the fields go to real columns, the visible count grows by what is missing.
    TExStringGrid h;
    h.SetColCount(3);
    h.SetRowCount(1);
    h.HideColumn(1);
    // With this setting the hidden column takes a field like any other, so "2" goes into hidden
    // column 1. Five fields against three real columns add two, leaving four shown and one hidden.
    // Without it the hidden column is passed over, as the reload test near the end shows.
    h.SetSaveHiddenCells(true);
    h.SetDelimiter(u',');
    h.LoadFromCSV(path("in.csv"), 0);
    EXPECT_EQ(h.TotalColCount(), 5);
    EXPECT_EQ(h.Cells(1, 1), "2");
    EXPECT_EQ(h.Cells(4, 1), "5");
}

// Without a load-cell handler the fields go into the cells straight from the file's text; the grid
// ends exactly as a load through a handler that changes nothing leaves it: over cells of other
// texts (outside copies of them untouched), and loaded again over its own texts.
TEST_F(ExGridExchange, CsvLoadWithoutAHandlerEndsAsTheLoadThroughTheHandler) {
    struct Case {
        const char* name;
        const char* file;
        bool java = false;
        QChar delimiter = QChar(u',');
    };
    const Case cases[] = {
        {"plain fields", "a,bb,ccc\r\n1,22,333\r\n"},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\r\n\"\"\"\",\"\"\r\n"},
        {"delimiter and breaks in quotes", "\"a,b\",\"x\r\ny\"\r\n\"p\nq\",r\r\n"},
        {"break marks", "a\x0b" "b,c\r\nd,e\x0b" "f\r\n"},
        {"the Java form", "^,a~b,\"q,r\"\r\nx^y,~,z\r\n", true},
        {"blanks and a trailing delimiter", "  lead, trail ,\r\n,,\r\n"},
        {"a quote never closed", "ok,\"abc,def"},
        {"the delimiter guessed", "a;b;c\r\n1;2;3\r\n", false, QChar(0)},
    };
    // Gives each cell a text of its own, with a length that grows by the row: column 2 of row 3
    // holds "p2xxx". New texts thus replace both shorter and longer ones, and a cell that one of
    // the two loads leaves alone shows up in the comparison.
    auto prefill = [](TExStringGrid& g) {
        g.SetColCount(4);
        g.SetRowCount(6);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c) g.SetCells(c, r, QString("p%1%2").arg(c).arg(QString(r, u'x')));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("in.csv"), c.file);
        TExStringGrid direct, handled;
        int calls = 0;
        // The handler counts its calls and leaves the text untouched. Having one set is what sends
        // the load along the other path, and the count proves that it was called.
        handled.OnLoadCell = [&calls](QObject*, int32_t, int32_t, QString&) { ++calls; };
        for (TExStringGrid* g : {&direct, &handled}) {
            prefill(*g);
            g->SetJavaCSV(c.java);
        }
        const QStringList held = snapshot(direct);
        QStringList deep;
        // Builds each string from its characters, so the copy has storage of its own. The texts in
        // held may share storage with the grid's cells, QString being implicitly shared; a load
        // that wrote over such storage in place would change held but not deep.
        for (const QString& t : held) deep << QString(t.constData(), t.size());
        // The first pass loads over the prefilled texts, the second over what the first one left,
        // where the old and the new text of a cell are the same.
        for (int pass = 0; pass < 2; ++pass) {
            for (TExStringGrid* g : {&direct, &handled}) {
                g->SetDelimiter(c.delimiter);
                g->LoadFromCSV(path("in.csv"), 0);
            }
            EXPECT_GT(calls, 0);
            EXPECT_EQ(snapshot(direct), snapshot(handled)) << "pass " << pass;
        }
        EXPECT_EQ(held, deep) << "texts held outside the grid keep their characters";
    }
}

// A save is written in pieces as it is made: a CSV or XML file of many pieces reads back whole,
// in each encoding, and replaces the old one; a file that cannot be made fails with the reason
// after the export ran as ever, and leaves no file behind.
TEST_F(ExGridExchange, SavesInPiecesAndASaveThatCannotMakeItsFile) {
    TExStringGrid g;
    g.SetColCount(4);
    // The row count carries the size checks below. In the code page a row takes about 45 bytes, so
    // 5000 rows give some 220 KB, above the 3 * 65536 = 196608 asked for; 4000 rows would give
    // about 176 KB and miss it.
    g.SetRowCount(5000);
    for (int r = 0; r < 5000; ++r)
        for (int c = 0; c < 4; ++c) g.SetCells(c, r, QString("r%1 c%2 \u00e9").arg(r).arg(c));
    g.SetDelimiter(u',');
    for (bool unicode : {true, false}) {
        // A file with other content is in place first, so a save that appended to it, or left it
        // standing, would be noticed when the file is read back.
        writeFile(path("big.csv"), "old");
        g.SaveToCSV(path("big.csv"), unicode);
        EXPECT_GT(readAll(path("big.csv")).size(), 3 * 65536) << "several pieces";
        TExStringGrid back;
        back.SetColCount(4);
        back.SetDelimiter(u',');
        back.LoadFromCSV(path("big.csv"), 0);
        EXPECT_EQ(snapshot(back), snapshot(g)) << "unicode " << unicode;
    }
    for (const char* encoding : {"ISO-8859-1", "UTF-8"}) {
        writeFile(path("big.xml"), "old");
        g.SetXMLEncoding(QString::fromLatin1(encoding));
        g.SaveToXML(path("big.xml"), "L", "R", nullptr, true);
        EXPECT_GT(readAll(path("big.xml")).size(), 3 * 65536) << "several pieces";
        TExStringGrid back;
        back.SetColCount(4);
        back.LoadFromXML(path("big.xml"), false, false);
        EXPECT_EQ(snapshot(back), snapshot(g)) << encoding;
    }
    // Taken before the failing saves and compared after each of them: neither the file itself nor
    // a temporary one beside the others may remain.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    int done = 0;
    g.OnSaveCell = [&done](QObject*, int32_t, int32_t, QString&) { ++done; };
    for (bool xml : {false, true}) {
        // The parent folders do not exist and the save does not make them, so creating the file
        // fails. The error text has to carry the path as it was given.
        const QString nowhere = path(xml ? "no/such/folder/x.xml" : "no/such/folder/x.csv");
        done = 0;
        try {
            if (xml)
                g.SaveToXML(nowhere, "L", "R", nullptr, true);
            else
                g.SaveToCSV(nowhere, false);
            ADD_FAILURE() << "no error";
        } catch (const EExGridError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot Create file " + nowhere);
        }
        // The handler runs for all 20000 cells even though the file cannot be made, so code that
        // relies on OnSaveCell sees the same calls whether the save succeeds or throws. The count
        // is set back to 0 before each save.
        EXPECT_EQ(done, 4 * 5000) << "every cell was gathered before the failure was told";
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    }
}

TEST_F(ExGridExchange, RandomTextsSurviveGridToCsvToGrid) {
    const QString pieces[] = {"a", "b", " ", "\"", ",", ";", "\r\n", "\n", "\r", S("\u00e9"), "~"};
    // The fixed seed makes a failing run repeatable. The generator is not restarted between the
    // two encodings, so the second pass works on other texts than the first.
    QRandomGenerator rnd(20261211);
    for (bool unicode : {true, false}) {
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(40);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 6; ++c) {
                QString t;
                // Zero to five pieces, as the bound is exclusive, so empty cells occur too.
                // Neighbouring pieces can join into something new: "\r" followed by "\n" reads as
                // a CR LF, and two quotes in a row test the doubling.
                const int n = int(rnd.bounded(6));
                for (int i = 0; i < n; ++i) t += pieces[rnd.bounded(int(std::size(pieces)))];
                g.SetCells(c, r, t);
            }
        g.SetDelimiter(u',');
        g.SaveToCSV(path("r.csv"), unicode);
        TExStringGrid back;
        back.SetDelimiter(u',');
        back.LoadFromCSV(path("r.csv"), 0);
        EXPECT_EQ(snapshot(back), snapshot(g)) << "unicode " << unicode;
    }
}

TEST_F(ExGridExchange, PythonCsvReadsWhatTheGridWritesAndTheGridReadsWhatPythonWrites) {
    const QList<QStringList> rows = {{"a", "b,c", "say \"hi\""}, {"", " lead", S("\u00e9\u20ac")}, {"x;y", "'", "1.5"}};
    TExStringGrid g;
    fill(g, rows);
    g.SaveToCSV(path("g.csv"), true);
    // "utf-8-sig" drops the byte-order mark that a Unicode save may put first; read as plain
    // UTF-8, the mark would become part of the first field. newline='' leaves the line breaks to
    // the csv module instead of translating them.
    const QString read = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n");
    EXPECT_EQ(rowsOfJson(python(read, {path("g.csv")})), rows);

    const QList<QStringList> broken = {{"a\nb", "c"}, {"d", "e\r\nf"}, {"g \"q\"", ""}};
    // The script prints an empty JSON list because the helper parses whatever comes out; the
    // result that counts is the file. The rows travel as one argument, and JSON escapes their line
    // breaks.
    const QString write = QStringLiteral(
        "import csv, json, sys\n"
        "rows = json.loads(sys.argv[2])\n"
        "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
        "    csv.writer(f).writerows(rows)\n"
        "print('[]')\n");
    QJsonArray json;
    for (const QStringList& r : broken) json.append(QJsonArray::fromStringList(r));
    python(write, {path("p.csv"), QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))});
    TExStringGrid p;
    // No delimiter is set, so this load also has to guess the comma, in a file whose first record
    // already goes on over a line break.
    p.SetColCount(1);
    p.LoadFromCSV(path("p.csv"), 0);
    EXPECT_EQ(rowsOf(p), broken);
}

TEST_F(ExGridExchange, MaxRowsFirstRowAndEmptySources) {
    QByteArray ten;
    for (int i = 0; i < 10; ++i) ten += "h" + QByteArray::number(i) + ";v\r\n";
    writeFile(path("ten.csv"), ten);
    TExStringGrid g;
    g.SetColCount(1);
    // A row limit of 2 stops after two of the ten lines; 0, as used in most of the tests, loads
    // them all.
    g.LoadFromCSV(path("ten.csv"), 2);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"h0", "v"}, {"h1", "v"}}));
    // The skipped line does not count towards the limit: with 2 the load passes over h0 and brings
    // h1 and h2, not h1 alone.
    g.SetLoadFirstRow(false);
    g.LoadFromCSV(path("ten.csv"), 2);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"h1", "v"}, {"h2", "v"}})) << "the header line is skipped first";

    // A zero-byte file changes nothing; a stream without any line says so.
    writeFile(path("zero.csv"), QByteArray());
    const QStringList before = snapshot(g);
    g.LoadFromCSV(path("zero.csv"), 0);
    EXPECT_EQ(snapshot(g), before);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    try {
        // Unlike the file of no bytes above, which is passed over in silence, an empty stream
        // throws. Callers that load from streams have to expect the exception, though the grid is
        // left as it was in both cases.
        g.LoadFromCSVStream(&empty, 0);
        ADD_FAILURE() << "an empty stream loads";
    } catch (const plat::Error& e) {
        EXPECT_EQ(e.message(), "File is empty");
    }
    EXPECT_EQ(snapshot(g), before);

    // The stream form reads as the file does, from the stream's position.
    QBuffer stream;
    stream.setData("skip\"x\"\"y\",z\r\n");
    stream.open(QIODevice::ReadOnly);
    // Position 4 is just behind "skip", so the load has to begin at the opening quote. If it went
    // back to the start of the stream, "skip" would become part of the first field.
    stream.seek(4);
    // Set back because the stream holds a single line, which would otherwise be skipped as the
    // header.
    g.SetLoadFirstRow(true);
    g.LoadFromCSVStream(&stream, 0);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"x\"y", "z"}}));
}

TEST_F(ExGridExchange, CsvBeyondTheLimitsIsRefusedWhole) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(1, 1, "mark");
    const QStringList before = snapshot(g);
    // The first line is acceptable and the second has more delimiters than there may be columns.
    // The load must therefore know the whole width before it touches the grid: had it stored row
    // by row, "a" would already stand in the first cell.
    writeFile(path("wide.csv"), "a\r\n" + QByteArray(gridlimits::kMaxCols + 1, ','));
    EXPECT_THROW(g.LoadFromCSV(path("wide.csv"), 0), EExGridError);
    EXPECT_EQ(snapshot(g), before);
}

TEST_F(ExGridExchange, InsertKeepsTheFloatingFooterRowLast) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(3);
    fill(g, {{"r0", "a"}, {"r1", "b"}, {"sum", "2"}});
    // From here on the last row belongs to the footer. The row with "sum" was filled before that,
    // as ordinary text, so the test can follow where it goes: two inserted rows move it from row 2
    // to row 4.
    g.FloatingFooter().SetVisible(true);
    writeFile(path("more.csv"), "r2,c\r\nr3,d\r\n");
    g.InsertFromCSV(path("more.csv"), 0);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"r0", "a"}, {"r1", "b"}, {"r2", "c"}, {"r3", "d"}, {"sum", "2"}}));

    // A plain load leaves the footer row empty for the footer's own calculation.
    g.LoadFromCSV(path("more.csv"), 0);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"r2", "c"}, {"r3", "d"}, {"", ""}}));
}

TEST_F(ExGridExchange, OemConvertAndAppend) {
    TExStringGrid g;
    g.SetOemConvert(true);
    fill(g, {{S("\u00e4\u00fc"), "x"}});
    g.SaveToCSV(path("oem.csv"), false);
    // In code page 437 a and u with diaeresis are 84 and 81; in Windows-1252 they would be E4 and
    // FC, so the bytes show that the conversion took place.
    EXPECT_EQ(readAll(path("oem.csv")), QByteArray("\x84\x81,x\r\n")) << "code page 437 bytes";
    g.AppendToCSV(path("oem.csv"), false);
    EXPECT_EQ(readAll(path("oem.csv")), QByteArray("\x84\x81,x\r\n\x84\x81,x\r\n"));
    TExStringGrid back;
    back.SetOemConvert(true);
    back.LoadFromCSV(path("oem.csv"), 0);
    // Row 1 is the appended line. Reading it back shows that the append converted the text in the
    // same way as the first save did.
    EXPECT_EQ(back.Cells(0, 1), S("\u00e4\u00fc"));
    // Appending needs a file that is already there and throws otherwise; it does not fall back to
    // making a new one.
    EXPECT_THROW(g.AppendToCSV(path("missing.csv"), false), EExGridError);
}

// ---------------------------------------------------------------- fixed width

TEST_F(ExGridExchange, FixedWidthSaveFillsTheWidthsAndLoadReadsBetweenPositions) {
    TExStringGrid g;
    fill(g, {{"ab", "c"}, {"abcd", ""}});
    // An empty list asks the save to work out the widths, which it returns in the same vector: the
    // longest text plus one blank. Here that is 4 + 1 = 5 and 1 + 1 = 2, so a line is 7 characters
    // before its CR LF.
    std::vector<int> widths;
    g.SaveToFixed(path("f.txt"), widths);
    EXPECT_EQ(widths, (std::vector<int>{5, 2}));
    EXPECT_EQ(readAll(path("f.txt")), QByteArray("ab   c \r\nabcd   \r\n"));
    // Widths that are given are kept even when a text is longer: "abcd" is cut to "abc" and the
    // empty cell becomes one blank. Nothing separates the columns any more, so such a file can be
    // read back by its positions alone.
    std::vector<int> given{3, 1};
    g.SaveToFixed(path("g.txt"), given);
    EXPECT_EQ(readAll(path("g.txt")), QByteArray("ab c\r\nabc \r\n")) << "cut or padded to the widths given";

    writeFile(path("in.txt"), "abcdefgh\r\n1234\r\n  x  y  \r\n");
    TExStringGrid l;
    l.SetFixedCols(0);
    l.SetRowCount(1);
    // Each position is the first character of a field, counted from 1, and the next one ends it,
    // so three positions make two fields: characters 1 to 4 and 5 to 8. They are out of order here
    // to show that the call sorts the caller's own vector.
    std::vector<int> positions{9, 1, 5};
    l.LoadFromFixed(path("in.txt"), positions, false, -1);
    EXPECT_EQ(positions, (std::vector<int>{1, 5, 9})) << "sorted by the call";
    EXPECT_EQ(rowsOf(l), (QList<QStringList>{{"abcd", "efgh"}, {"1234", ""}, {"  x ", " y  "}}));
    // The third argument trims the blanks around a field. The limit works differently from the one
    // for CSV: 0 reads a single line here, and -1 reads them all.
    l.LoadFromFixed(path("in.txt"), positions, true, 0);
    EXPECT_EQ(l.Cells(0, 0), "abcd") << "MaxRows 0 reads one line";
    EXPECT_EQ(l.RowCount(), 3) << "the reader never shrinks the rows";
    // The first field runs from character 2 to 19 and so takes all that is left of each line; the
    // second starts at 20, behind the end of all three. Trimming turns " x  y  " into "x  y":
    // inner blanks stay.
    std::vector<int> late{2, 20, 30};
    l.LoadFromFixed(path("in.txt"), late, true, -1);
    EXPECT_EQ(rowsOf(l), (QList<QStringList>{{"bcdefgh", ""}, {"234", ""}, {"x  y", ""}})) << "past the end: empty";
}

TEST_F(ExGridExchange, FixedWidthRefusalsChangeNothing) {
    TExStringGrid g;
    fill(g, {{"a", "b"}});
    const QStringList before = snapshot(g);
    writeFile(path("in.txt"), "abcdef\r\n");
    // A field lies between two positions, so none or just one cannot describe any field and the
    // call is refused.
    for (std::vector<int> positions : {std::vector<int>{}, std::vector<int>{1}}) {
        EXPECT_THROW(g.LoadFromFixed(path("in.txt"), positions, false, -1), EExGridError);
        EXPECT_EQ(snapshot(g), before);
    }
    // These positions are valid, which leaves the absent file as the reason for the refusal.
    std::vector<int> positions{1, 3};
    try {
        g.LoadFromFixed(path("none.txt"), positions, false, -1);
        ADD_FAILURE() << "a missing file loads";
    } catch (const EExGridError& e) {
        EXPECT_EQ(e.message(), "File " + path("none.txt") + " not found");
    }
    EXPECT_EQ(snapshot(g), before);
}

// ---------------------------------------------------------------- XML

namespace {

// What xml.etree reads: the records as lists of [name, text] pairs.
const char* kEtree =
    "import json, sys, xml.etree.ElementTree as ET\n"
    "root = ET.parse(sys.argv[1]).getroot()\n"
    "print(json.dumps([[[c.tag, c.text or ''] for c in r] for r in root]))\n";

// xmllint parses the file and prints no document; its exit code is 0 when the file is well-formed.
// The ASSERT ends this helper and not the test that called it.
void expectWellFormed(const QString& Path) {
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Path});
    ASSERT_TRUE(lint.waitForFinished(120000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

}  // namespace

TEST_F(ExGridExchange, XmlDocumentIsWrittenEscapedOnceAndReadsBack) {
    TExStringGrid g;
    // The text "&gt;" looks like an entity but is plain cell text, so its ampersand has to be
    // escaped to "&amp;gt;". If the writer took it for already escaped, it would come back as ">".
    fill(g, {{"a&b<c", "&gt;", "x"}, {"\"q\"", "", "z"}});
    g.SaveToXML(path("x.xml"), "LIST", "REC", nullptr, true);
    EXPECT_EQ(readAll(path("x.xml")),
              QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<LIST>\r\n<REC>\r\n"
                         "<FIELD0>a&amp;b&lt;c</FIELD0>\r\n<FIELD1>&amp;gt;</FIELD1>\r\n<FIELD2>x</FIELD2>\r\n</REC>\r\n"
                         "<REC>\r\n<FIELD0>&quot;q&quot;</FIELD0>\r\n<FIELD1>\"\"</FIELD1>\r\n<FIELD2>z</FIELD2>\r\n</REC>\r\n"
                         "</LIST>\r\n"));
    expectWellFormed(path("x.xml"));
    // The indexes run record, field, then 0 for the element name and 1 for its text. Another XML
    // reader sees the empty cell as two quote characters: taking them for nothing is a convention
    // of the grid's own loader. Quotes that are part of a text are written as &quot;, which keeps
    // the two apart in the file.
    const QJsonDocument etree = python(kEtree, {path("x.xml")});
    EXPECT_EQ(etree.array()[0].toArray()[0].toArray()[1].toString(), "a&b<c");
    EXPECT_EQ(etree.array()[0].toArray()[1].toArray()[1].toString(), "&gt;");
    EXPECT_EQ(etree.array()[1].toArray()[1].toArray()[1].toString(), "\"\"");

    TExStringGrid back;
    back.LoadFromXML(path("x.xml"), false, false);
    EXPECT_EQ(rowsOf(back), rowsOf(g)) << "two quotes load as an empty cell";

    // The list names two of the three columns; a column beyond it falls back to FIELD and its
    // number, counted from 0.
    const QStringList names{"Name", "Value"};
    g.SaveToXML(path("n.xml"), "L", "R", &names, true);
    const QJsonDocument named = python(kEtree, {path("n.xml")});
    EXPECT_EQ(named.array()[0].toArray()[2].toArray()[0].toString(), "FIELD2") << "names beyond the list";
    EXPECT_EQ(named.array()[0].toArray()[1].toArray()[0].toString(), "Value");
}

TEST_F(ExGridExchange, XmlEncodingsHoldEveryCharacterAndLineBreak) {
    struct Case {
        const char* encoding;
        QByteArray euro;  // how the euro sign stands in the file
    };
    // ISO-8859-1 has no euro sign, so it is written as a reference to its decimal code, 0x20AC
    // being 8364. Windows-1252 has it as the byte 80, and UTF-8 needs three bytes.
    const Case cases[] = {{"ISO-8859-1", "&#8364;"}, {"windows-1252", "\x80"}, {"UTF-8", "\xE2\x82\xAC"}};
    const QString text = S("\u20ac \u03a9 \u00e9\r\nnext \U0001F600");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        TExStringGrid g;
        g.SetXMLEncoding(QString::fromLatin1(c.encoding));
        fill(g, {{text, "b"}});
        g.SaveToXML(path("e.xml"), "L", "R", nullptr, true);
        const QByteArray bytes = readAll(path("e.xml"));
        EXPECT_TRUE(bytes.contains("<FIELD0>" + c.euro)) << bytes.toStdString();
        // An XML parser turns a literal CR LF into a lone LF while reading, so the CR would be
        // lost if it stood in the file as it is. A character reference is not subject to that.
        EXPECT_TRUE(bytes.contains("&#13;\nnext")) << "CR as a reference, LF as it is";
        expectWellFormed(path("e.xml"));
        TExStringGrid back;
        back.LoadFromXML(path("e.xml"), false, false);
        EXPECT_EQ(back.Cells(0, 0), text);
        const QJsonDocument etree = python(kEtree, {path("e.xml")});
        EXPECT_EQ(etree.array()[0].toArray()[0].toArray()[1].toString(), back.Cells(0, 0));
    }
}

TEST_F(ExGridExchange, XmlWriterRefusesBeforeTheFileIsMade) {
    TExStringGrid g;
    fill(g, {{"a"}});
    g.SetXMLEncoding("EBCDIC");
    EXPECT_THROW(g.SaveToXML(path("bad1.xml"), "L", "R", nullptr, true), EExGridError);
    EXPECT_FALSE(QFile::exists(path("bad1.xml")));
    // A known encoding is set again, in lower case, so that what is refused below is due to the
    // names alone.
    g.SetXMLEncoding("utf-8");
    const QStringList badName{"1st"};
    using Names = std::tuple<const char*, const char*, const QStringList*>;
    // Each entry has one invalid name, in a different place: a field name starting with a digit, a
    // list name with a blank and a record name with angle brackets.
    for (auto [list, record, fields] : {Names{"L", "R", &badName}, Names{"a b", "R", nullptr}, Names{"L", "<R>", nullptr}}) {
        EXPECT_THROW(g.SaveToXML(path("bad2.xml"), list, record, fields, true), EExGridError) << list << record;
        EXPECT_FALSE(QFile::exists(path("bad2.xml")));
    }
}

TEST_F(ExGridExchange, XmlNamesTheEncodingCannotHoldAreRefusedBeforeTheFileIsMade) {
    // A name has no character reference: written as "?" it would make a file no reader takes.
    struct Case {
        const char* encoding;
        QString name;
        bool written;
    };
    // All the names are allowed in XML, so a refusal can come from the encoding alone. Delta is in
    // neither single-byte set, while the euro sign is in Windows-1252 but not in ISO-8859-1, which
    // is why the same name is refused in one and written in the other.
    const Case cases[] = {
        {"ISO-8859-1", S("\u0394elta"), false},   {"windows-1252", S("\u0394elta"), false},
        {"ISO-8859-1", S("\u20acuro"), false},     {"windows-1252", S("\u20acuro"), true},
        {"ISO-8859-1", S("caf\u00e9"), true},      {"UTF-8", S("\u0394elta\U00010400"), true},
    };
    for (const Case& c : cases) {
        for (int place = 0; place < 3; ++place) {  // the list, the record or a field
            SCOPED_TRACE(std::string(c.encoding) + " " + c.name.toStdString() + " " + std::to_string(place));
            TExStringGrid g;
            g.SetXMLEncoding(QString::fromLatin1(c.encoding));
            fill(g, {{"a", "b"}});
            const QStringList fields{"F0", c.name};
            const QString file = path("n.xml");
            // The file of an earlier round may still be there under the same name; left in place
            // it would make the check that no file was made fail.
            QFile::remove(file);
            const auto save = [&] {
                g.SaveToXML(file, place == 0 ? c.name : QStringLiteral("L"), place == 1 ? c.name : QStringLiteral("R"),
                            place == 2 ? &fields : nullptr, true);
            };
            if (!c.written) {
                try {
                    save();
                    ADD_FAILURE() << "no exception";
                } catch (const EExGridError& e) {
                    EXPECT_EQ(QString::fromUtf8(e.what()),
                              "XML element name " + c.name + " cannot be written in " + c.encoding);
                }
                EXPECT_FALSE(QFile::exists(file));
                continue;
            }
            save();
            expectWellFormed(file);
            TExStringGrid back;
            back.LoadFromXML(file, false, false);
            EXPECT_EQ(rowsOf(back), rowsOf(g));
        }
    }
}

TEST_F(ExGridExchange, XmlMergedAndEmptyCellsAndTheRecordsThatLoad) {
    TExStringGrid g;
    fill(g, {{"a", "", "c"}, {"m", "covered", "e"}});
    // Column 0, row 1, two columns wide and one row high: the cell holding "covered" lies under
    // "m". With empty cells switched off in the save, neither row writes a FIELD1.
    g.MergeCells(0, 1, 2, 1);
    g.SaveToXML(path("m.xml"), "L", "R", nullptr, false);
    const QByteArray bytes = readAll(path("m.xml"));
    EXPECT_FALSE(bytes.contains("<FIELD1>")) << "neither the empty cell nor the covered one";
    expectWellFormed(path("m.xml"));
    TExStringGrid back;
    back.LoadFromXML(path("m.xml"), false, false);
    // The load places fields by their order in the record and not by the number in their name, so
    // FIELD2 ends up in column 1. Writing the empty cells, as the other XML saves do, is what
    // keeps the columns in place.
    EXPECT_EQ(rowsOf(back), (QList<QStringList>{{"a", "c"}, {"m", "e"}})) << "later cells shift left";
}

// Without a load-cell handler the usual cell (one ASCII text) goes into its cell from the parsed
// document's bytes; the grid ends exactly as a load through a handler that changes nothing leaves
// it, over cells of other texts and again over its own, for every reading form.
TEST_F(ExGridExchange, XmlLoadWithoutAHandlerEndsAsTheLoadThroughTheHandler) {
    // The first document holds simple texts, escapes and both ways of being empty. The second has
    // what a plain copy of ASCII bytes cannot serve: a letter outside ASCII, a CDATA section, text
    // around a child element, and two quotes followed by a blank. The third brings attributes and
    // a nested level.
    const char* documents[] = {
        "<l><r><a>one</a><b>2</b><c>&amp;&lt;x&gt;</c></r><r><a>\"\"</a><b></b><c>d</c></r></l>",
        "<l><r><a>caf\xC3\xA9</a><b><![CDATA[q<r]]></b></r><r><a>x<i>y</i>z</a><b>\"\" </b></r></l>",
        "<l><r k=\"v\" m=\"\"><a>1</a></r><r><a>2</a><g><b>3</b><c>4</c></g></r></l>",
    };
    auto prefill = [](TExStringGrid& g) {
        g.SetColCount(4);
        g.SetRowCount(5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c) g.SetCells(c, r, QString("p%1%2").arg(c).arg(QString(r, u'x')));
    };
    for (const char* doc : documents)
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(testing::Message() << doc << " form " << form);
            writeFile(path("h.xml"), doc);
            TExStringGrid direct, handled;
            int calls = 0;
            handled.OnLoadCell = [&calls](QObject*, int32_t, int32_t, QString&) { ++calls; };
            prefill(direct);
            prefill(handled);
            for (int pass = 0; pass < 2; ++pass) {
                direct.LoadFromXML(path("h.xml"), form & 1, form & 2);
                handled.LoadFromXML(path("h.xml"), form & 1, form & 2);
                EXPECT_GT(calls, 0);
                EXPECT_EQ(snapshot(direct), snapshot(handled)) << "pass " << pass;
            }
        }
}

// A plain file is read without the general document; the same file with a DTD (which declares
// nothing) is read the general way: both load the same grid, records of every shape and each form.
TEST_F(ExGridExchange, XmlPlainFilesLoadAsTheSameFilesWithADtd) {
    const char* documents[] = {
        "<l>\r\n<r>\r\n<a>one</a>\r\n<b>\"\"</b>\r\n<c></c>\r\n<d>  </d>\r\n<e>x\r\ny&#13;&amp;</e>\r\n</r>\r\n</l>\r\n",
        "<l><r k=\"v\r\nw\" m=\"\"><a>1</a></r><r><a>2</a><g><b>3</b><c>4</c></g></r><r n='&lt;'/></l>",
        "<l><!--c--><r><a>t<!--c-->u</a><b> <!--c--> </b><c>x<i>y</i>z</c></r>tail<r><a>5</a></r></l>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<l><r><a>caf\xE9</a><b>\xA4</b></r></l>",
        "<l><r><g><h><a>deep</a><b>er</b></h></g><c>6</c></r><r/><r>text</r></l>",
    };
    // Leaves the cells where r + c divides by 3 empty, such as column 0 of row 0 and column 2 of
    // row 1, so both loads meet empty and filled cells. One row is fixed, and Fixed decides
    // whether the fixed cells take part.
    auto prefill = [](TExStringGrid& g, bool Fixed) {
        g.SetColCount(5);
        g.SetRowCount(4);
        g.SetFixedRows(1);
        g.SetSaveFixedCells(Fixed);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) g.SetCells(c, r, (r + c) % 3 ? QString("p%1%2").arg(c).arg(r) : QString());
    };
    for (const char* doc : documents)
        for (int form = 0; form < 8; ++form) {
            SCOPED_TRACE(testing::Message() << doc << " form " << form);
            const QByteArray plain(doc);
            const qsizetype declared = plain.indexOf("?>");
            // A document type declaration has to come after the XML declaration, so it goes right
            // behind "?>" when there is one and at the very start otherwise. Put in front, it
            // would make the file malformed.
            const qsizetype at = declared >= 0 ? declared + 2 : 0;
            writeFile(path("plain.xml"), plain);
            writeFile(path("dtd.xml"), plain.left(at) + "<!DOCTYPE l>" + plain.mid(at));
            TExStringGrid quick, general;
            prefill(quick, form & 4);
            prefill(general, form & 4);
            quick.LoadFromXML(path("plain.xml"), form & 1, form & 2);
            general.LoadFromXML(path("dtd.xml"), form & 1, form & 2);
            EXPECT_EQ(snapshot(quick), snapshot(general));
        }
}

TEST_F(ExGridExchange, XmlAttributesLevelsAndHeaderNames) {
    writeFile(path("attr.xml"), "<list><rec a=\"1\" b=\"2\"/><rec a=\"3\" b=\"4\"/></list>");
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetFixedRows(1);
    // With the last flag on, the attribute names are loaded as a header into the fixed row, and
    // the records follow from row 1. Two records therefore need three rows, one more than the grid
    // had.
    g.LoadFromXML(path("attr.xml"), false, true);
    EXPECT_EQ(rowsOf(g), (QList<QStringList>{{"a", "b"}, {"1", "2"}, {"3", "4"}}));

    // With levels on rows, a first record without attributes starts at row 0.
    writeFile(path("lvl.xml"), "<l><r><a>1</a></r><r><a>2</a><b>3</b></r></l>");
    TExStringGrid l;
    l.LoadFromXML(path("lvl.xml"), true, false);
    EXPECT_EQ(rowsOf(l), (QList<QStringList>{{"1", ""}, {"2", "3"}}));

    // Nested levels without rows of their own run on along the record.
    writeFile(path("nest.xml"), "<l><r><a>1</a><g><b>2</b><c>3</c></g></r></l>");
    TExStringGrid n;
    // With the first flag off, the group inside the record gives neither a row nor a column of its
    // own: its two fields simply follow "1".
    n.LoadFromXML(path("nest.xml"), false, false);
    EXPECT_EQ(rowsOf(n), (QList<QStringList>{{"1", "2", "3"}}));
}

TEST_F(ExGridExchange, XmlThatIsNotWellFormedIsRefused) {
    TExStringGrid g;
    fill(g, {{"keep"}});
    const QStringList before = snapshot(g);
    try {
        g.LoadFromXML(path("none.xml"), false, false);
        ADD_FAILURE() << "a missing file loads";
    } catch (const plat::Error& e) {
        EXPECT_EQ(e.message(), "XML file not found");
    }
    // The wrong end tag is on the third line, and the message has to name that line. The record
    // before it is sound and must not reach the grid either.
    writeFile(path("bad.xml"), "<l>\n<r><a>1</a></r>\n<r><a>2</b></r>\n</l>");
    try {
        g.LoadFromXML(path("bad.xml"), false, false);
        ADD_FAILURE() << "a broken document loads";
    } catch (const plat::Error& e) {
        EXPECT_TRUE(e.message().startsWith("XMLDOM Parsing error ")) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(" on line 3")) << e.message().toStdString();
        EXPECT_FALSE(e.message().startsWith("XMLDOM Parsing error 0 ")) << "a code that is no error";
    }
    EXPECT_EQ(snapshot(g), before);

    // Deep nesting ends without exhausting the stack: refused by the parser or loaded.
    const int depth = 100000;
    // Which of the two outcomes occurs depends on the parser's own limit for depth, so the test
    // takes both. What it rules out is a crash, or a load that ends quietly with the wrong text.
    // Both ways of treating levels are tried.
    writeFile(path("deep.xml"), "<l><r>" + QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth) +
                                    "</r></l>");
    for (bool levels : {false, true}) {
        try {
            g.LoadFromXML(path("deep.xml"), levels, false);
            EXPECT_EQ(g.Cells(0, 0), "x");
        } catch (const plat::Error& e) {
            EXPECT_TRUE(e.message().startsWith("XMLDOM Parsing error ")) << e.message().toStdString();
        }
    }
}

// ---------------------------------------------------------------- hidden columns

// The grid's own file, reloaded into the grid it came from while a column is hidden, fills the
// shown columns as the save read them: the hidden column keeps its cells and nothing shifts.
TEST_F(ExGridExchange, ReloadWithAHiddenColumnLeavesItAndFillsTheShownOnes) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, const QString&)> save, load;
    } cases[] = {
        {"CSV", [](TExStringGrid& g, const QString& f) { g.SaveToCSV(f, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromCSV(f, 0); }},
        {"XML",
         [](TExStringGrid& g, const QString& f) { g.SaveToXML(f, "list", "rec", nullptr, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromXML(f, false, false); }},
        {"fixed width",
         [](TExStringGrid& g, const QString& f) {
             // One width for each shown column. The texts are two characters long, so each is
             // padded to four, and the columns start at 1, 5, 9 and 13.
             std::vector<int> widths{4, 4, 4, 4};
             g.SaveToFixed(f, widths);
         },
         [](TExStringGrid& g, const QString& f) {
             // The fifth position, 17, starts no column; it is there to end the fourth field.
             // Trimming removes the padding added by the save.
             std::vector<int> starts{1, 5, 9, 13, 17};
             g.LoadFromFixed(f, starts, true, -1);
         }},
        {"text file", [](TExStringGrid& g, const QString& f) { g.SaveToFile(f, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromFile(f); }},
        {"workbook", [](TExStringGrid& g, const QString& f) { g.SaveToXLS(f); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromXLS(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        // Real columns a, H, b, c, d; H hidden.
        fill(g, {{"a0", "H0", "b0", "c0", "d0"}, {"a1", "H1", "b1", "c1", "d1"}, {"a2", "H2", "b2", "c2", "d2"}});
        g.SetFixedCols(0);
        // From here there are four shown columns out of five real ones, and the files hold the
        // four.
        g.HideColumn(1);
        // The workbook gets a name with its usual extension; the other formats share a neutral
        // one.
        const QString file = path(c.name == QString("workbook") ? "h.xlsx" : "h.out");
        c.save(g, file);
        // Real column 3 is the one with the "c" texts, two columns behind the hidden one.
        // Overwriting it keeps the test from passing when the load does nothing, and a shift by
        // one column would show there as well.
        for (int r = 0; r < 3; ++r) g.SetCells(3, r, "x");  // the load brings the saved text back
        c.load(g, file);
        EXPECT_EQ(g.ColCount(), 4);
        ASSERT_EQ(g.RowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QStringList row, expected;
            for (int k = 0; k < 5; ++k) {
                row << g.Cells(k, r);
                // Letter and row number rebuild the original text: column 3 of row 1 gives "c1".
                // The hidden column is included, so its "H" texts are checked to be unchanged.
                expected << QString("aHbcd"[k]) + QString::number(r);
            }
            EXPECT_EQ(row, expected) << "row " << r;
        }
    }
}

// With a row a level, a record of one field opens its own row as a record of several does; it used
// to go into the row before it and overwrite that row's first cell.
TEST_F(ExGridExchange, LevelsToRowsGiveARecordOfOneFieldItsOwnRow) {
    writeFile(path("one.xml"),
              "<?xml version=\"1.0\"?><L><R><F>a</F><G>x</G></R><R><F>b</F></R><R><F>c</F></R></L>");
    TExStringGrid g;
    g.SetColCount(3);
    g.LoadFromXML(path("one.xml"), true, false);
    EXPECT_EQ(g.Cells(0, 0), "a");
    EXPECT_EQ(g.Cells(1, 0), "x");
    EXPECT_EQ(g.Cells(0, 1), "b");
    EXPECT_EQ(g.Cells(0, 2), "c");
}

// With a row a level, every record opens a row of its own, whether it holds several fields, one
// field, a lone text or one element whose text is gathered from below it, at the top, in the middle
// or at the bottom of the list; the records' fields keep their order across the row.
TEST_F(ExGridExchange, LevelsToRowsGiveEveryRecordItsOwnRow) {
    const struct {
        const char* name;
        const char* records;
        // The rows list just the fields a record has; the check below expects the columns behind
        // them to be empty. In the case with fields below one element, X and Y get no columns of
        // their own, and their texts are joined to "12".
        std::vector<std::vector<const char*>> rows;
    } cases[] = {
        {"one field first", "<R><F>a</F></R><R><F>b</F><G>x</G></R>", {{"a"}, {"b", "x"}}},
        {"one field last", "<R><F>b</F><G>x</G></R><R><F>c</F></R>", {{"b", "x"}, {"c"}}},
        {"one field between", "<R><F>a</F><G>x</G></R><R><F>b</F></R><R><F>c</F><G>y</G></R>",
         {{"a", "x"}, {"b"}, {"c", "y"}}},
        {"lone texts", "<R>a</R><R>b</R><R>c</R>", {{"a"}, {"b"}, {"c"}}},
        {"one element with fields below it", "<R><A><X>1</X><Y>2</Y></A></R><R><F>c</F></R>", {{"12"}, {"c"}}},
        {"only records of one field", "<R><F>a</F></R><R><F>b</F></R><R><F>c</F></R>", {{"a"}, {"b"}, {"c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("levels.xml");
        {
            // Written in the test body, so a failed ASSERT ends the test itself. The inner braces
            // close the file before the grid opens it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("<?xml version=\"1.0\"?><L>") + c.records + "</L>");
        }
        TExStringGrid g;
        g.SetColCount(3);
        g.LoadFromXML(file, true, false);
        // The row count is compared as well as the texts: a record that joined the row before it,
        // or a row opened for nothing, changes the count.
        EXPECT_EQ(g.RowCount(), int(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < 3; ++col) {
                const std::string want = col < c.rows[r].size() ? c.rows[r][col] : "";
                // The load cuts the columns to the widest record.
                const std::string got = int(col) < g.ColCount() ? g.Cells(int(col), int(r)).toStdString() : "";
                EXPECT_EQ(got, want) << "row " << r << ", column " << col;
            }
    }
}
