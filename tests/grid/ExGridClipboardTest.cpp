// Copy, cut and paste of the grid through the platform's in-process clipboard: the text form and
// what an independent TSV reader makes of it, pastes with their counts, growth and limits, the
// smart fill, cell records between grids, the RTF form, undo and the shortcuts of a shown grid.
#include "controls/ExUtil.h"
#include "controls/RtfRead.h"
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "grid/GridCellStream.h"
#include "grid/GridClipboardText.h"
#include "grid/GridLoadLimits.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"

#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The clipboard belongs to the application, not to a grid, so what one test leaves on it is still
// there when the next one runs. Tests therefore copy or call setClipText before they read or
// paste.
QString clipText() { return QGuiApplication::clipboard()->text(); }
void setClipText(const QString& Text) { QGuiApplication::clipboard()->setText(Text); }

// Options() hands out the set, one member is changed, and the set goes back through SetOptions, so
// the other options keep their values. Tests that want a grid without editing call this after
// fill, because fill turns editing on at its end.
void editing(TExStringGrid& g, bool On = true) {
    plat::TGridOptions o = g.Options();
    On ? o.include(plat::goEditing) : o.exclude(plat::goEditing);
    g.SetOptions(o);
}

// A grid of Cols x Rows (one fixed row and column) whose data cells hold the given texts row by row.
void fill(TExStringGrid& g, int Cols, int Rows, const QStringList& Texts = {}) {
    g.SetColCount(Cols);
    g.SetRowCount(Rows);
    // The index moves on only when a text is written, so a short list leaves the remaining cells
    // alone. With 3 columns and 3 rows, {"a","b","c","d"} gives a at (1,1), b at (2,1), c at (1,2)
    // and d at (2,2).
    int i = 0;
    for (int r = 1; r < Rows; ++r)
        for (int c = 1; c < Cols; ++c)
            if (i < Texts.size()) g.SetCells(c, r, Texts[i++]);
    editing(g);
}

// Both ends are included. Cells takes the real column, which counts hidden ones, but the row as
// shown: the hidden-column tests below read a hidden column through this, and with row 1 hidden,
// row 1 is the second record.
QStringList column(TExStringGrid& g, int Col, int From, int To) {
    QStringList out;
    for (int r = From; r <= To; ++r) out << g.Cells(Col, r);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- text form

TEST(ExGridClipboardCopy, BlocksRowsAndMultiLineCellsAsTheTextFormShowsThem) {
    // A rectangle is given as left, top, right, bottom, so {1, 1, 2, 1} is columns 1 and 2 of row
    // 1 and gives "a\tb". The line end depends on the number of rows: two rows end in CR LF after
    // each of them, a single row has none.
    struct Case {
        const char* name;
        QStringList texts;  // 2 x 2 data cells
        plat::TGridRect sel;
        QString expected;
    } cases[] = {
        {"a block ends every row with CR LF", {"a", "b", "c", "d"}, {1, 1, 2, 2}, "a\tb\r\nc\td\r\n"},
        {"a single row has no line end", {"a", "b", "c", "d"}, {1, 1, 2, 1}, "a\tb"},
        {"a single cell is its text", {"a", "b", "c", "d"}, {2, 2, 2, 2}, "d"},
        {"CR LF becomes one LF, quoted", {"x\r\ny", "b", "c", "d"}, {1, 1, 1, 1}, "\"x\ny\""},
        {"inner quotes of a multi-line cell are doubled", {"say \"hi\"\r\nnow", "", "", ""}, {1, 1, 1, 1},
         "\"say \"\"hi\"\"\nnow\""},
        {"a one-line cell keeps its quotes", {"say \"hi\"", "", "", ""}, {1, 1, 1, 1}, "say \"hi\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, 3, 3, c.texts);
        g.SetSelection(c.sel);
        g.CopySelectionToClipboard();
        EXPECT_EQ(clipText(), c.expected);
        // The text form must be the same whether it goes to the clipboard or is asked for
        // directly, so both are held against one expected string.
        EXPECT_EQ(g.GetSelectionAsText(), c.expected);
        EXPECT_EQ(g.LastClipOperation(), coCopy);
        EXPECT_EQ(g.CopyOrigin(), (plat::TGridCoord{c.sel.Left, c.sel.Top}));
    }
}

// Checks the text form with a reader that shares no code with the grid: the clipboard text goes to
// Python's csv module as UTF-8, and the rows come back as JSON. A machine without python3 fails
// the test at the first assertion instead of passing it unread.
TEST(ExGridClipboardCopy, PythonsTabReaderReadsACopiedBlockAsTheGridsTexts) {
    TExStringGrid g;
    const QStringList texts{"plain", "x\r\ny", "say \"hi\"\r\nthere", "a\tb",
                            QString::fromUtf8("\u20ac 5"), "", "a,b", "\"q\" x"};
    fill(g, 5, 3, texts);
    g.SetMultilinecells(true);
    g.SetSelection({1, 1, 4, 2});
    g.CopySelectionToClipboard();
    QProcess python;
    // The empty newline argument stops Python from translating line ends before the csv reader
    // sees them, so breaks inside quoted fields arrive as written. json.dumps escapes non-ASCII
    // characters by default, which keeps the euro sign intact whatever encoding the child's output
    // uses.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, io, json, sys\n"
                                 "rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8', "
                                 "newline=''), delimiter='\\t'))\n"
                                 "print(json.dumps(rows))")});
    ASSERT_TRUE(python.waitForStarted(120000));
    python.write(clipText().toUtf8());
    // The script reads to the end of its input. Without closing the channel it would wait for
    // more, and waitForFinished would run into its time limit.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 2);
    for (int r = 0; r < 2; ++r) {
        const QJsonArray row = rows[r].toArray();
        ASSERT_EQ(row.size(), 4);
        for (int c = 0; c < 4; ++c) {
            QString cell = g.Cells(c + 1, r + 1);
            cell.replace("\r\n", "\n");  // a TSV line break inside a field is one LF
            EXPECT_EQ(row[c].toString(), cell) << c << "," << r;
        }
    }
}

// Two cells are copied, but only (1, 2) is selected for the paste: the block spreads right from
// the selected cell, so "next" must arrive at (2, 2). That also shows that the quoted line break
// did not end the row early. The single LF of the text form has to become CR LF again in the cell.
TEST(ExGridClipboardCopy, MultiLineCellsRoundTripThroughTheClipboard) {
    for (const char* text : {"x\r\ny", "say \"hi\"\r\nthere", "\"quoted\"\r\n\"lines\"", "a\r\n\r\nb"}) {
        SCOPED_TRACE(text);
        TExStringGrid g;
        fill(g, 3, 3, {QString::fromUtf8(text), "next"});
        g.SetMultilinecells(true);
        g.SetSelection({1, 1, 2, 1});
        g.CopySelectionToClipboard();
        g.SetSelection({1, 2, 1, 2});
        g.PasteSelectionFromClipboard();
        EXPECT_EQ(g.Cells(1, 2), QString::fromUtf8(text));
        EXPECT_EQ(g.Cells(2, 2), "next");
    }
}

// A cell is quoted for a TAB, a line break or a leading quote; a quote further in leaves it bare,
// as in plain "mid". The cell that is one quote character becomes four: the enclosing pair around
// the doubled inner one.
TEST(ExGridClipboardCopy, CellsWithATabOrALeadingQuoteAreQuotedAndPasteBack) {
    const QStringList texts{"a\tb", "\"q\" x", "plain \"mid\"", "\"", "x\r\ny\tz", "c"};
    const QString expected = "\"a\tb\"\t\"\"\"q\"\" x\"\tplain \"mid\"\r\n\"\"\"\"\t\"x\ny\tz\"\tc\r\n";
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "read in place" : "through the save path");
        TExStringGrid g;
        fill(g, 4, 3, texts);
        g.SetMultilinecells(true);
        // The handler changes nothing; its presence alone sends the cells through the save path
        // instead of the direct read. The expected text is the same for both runs.
        if (!stored) g.OnSaveCell = [](QObject*, int32_t, int32_t, QString&) {};
        g.SetSelection({1, 1, 3, 2});
        g.CopySelectionToClipboard();
        EXPECT_EQ(clipText(), expected);
        TExStringGrid back;
        fill(back, 4, 3);
        back.SetMultilinecells(true);
        back.SetSelection({1, 1, 1, 1});
        back.PasteSelectionFromClipboard();
        // The three columns are joined one after the other, so the expected list runs down the
        // columns: texts 0 and 3, then 1 and 4, then 2 and 5.
        EXPECT_EQ(column(back, 1, 1, 2) + column(back, 2, 1, 2) + column(back, 3, 1, 2),
                  (QStringList{texts[0], texts[3], texts[1], texts[4], texts[2], texts[5]}));
    }
    // The packed form of a spreadsheet keeps the quotes of a multi-line cell doubled too.
    TExStringGrid x;
    fill(x, 2, 2, {"say \"hi\"\r\nnow"});
    x.SetMultilinecells(true);
    x.SetExcelClipboardFormat(true);
    x.SetSelection({1, 1, 1, 1});
    x.CopySelectionToClipboard();
    // A hexadecimal escape takes as many hex digits as follow it. It ends after 0B here because n
    // is not one; a word starting with a to f at this place would be swallowed into the character.
    EXPECT_EQ(clipText(), "\"say \"\"hi\"\"\x0Bnow\"");
    // The cell is emptied first, so the text found afterwards can only come from the paste and not
    // from the value that was copied.
    x.SetCells(1, 1, "");
    x.PasteSelectionFromClipboard();
    EXPECT_EQ(x.Cells(1, 1), "say \"hi\"\r\nnow");
}

// The data rows are a b, c d, e f and g h. With rows 1 and 3 flagged the text joins a b and e f
// directly, and the skipped row leaves no empty line between them.
TEST(ExGridClipboardCopy, DisjunctRowsCopyOnlyTheSelectedRowsAndExcelPacksLineBreaks) {
    TExStringGrid g;
    fill(g, 3, 5, {"a", "b", "c", "d", "e", "f", "g", "h"});
    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(1, true);
    g.SetRowSelect(3, true);
    g.CopySelectionToClipboard();
    EXPECT_EQ(clipText(), "a\tb\r\ne\tf\r\n");

    TExStringGrid x;
    fill(x, 2, 2, {"p\r\nq"});
    x.SetExcelClipboardFormat(true);
    x.SetSelection({1, 1, 1, 1});
    x.CopySelectionToClipboard();
    EXPECT_EQ(clipText(), QString("\"p") + QChar(11) + "q\"");
    // Multi-line cells are switched on only for the way back. The copy before it packs the line
    // break as character 11 without that setting.
    x.SetMultilinecells(true);
    x.SetCells(1, 1, "");
    x.PasteSelectionFromClipboard();
    EXPECT_EQ(x.Cells(1, 1), "p\r\nq") << "the packed form reads back";
}

TEST(ExGridClipboardCopy, CellsReadInPlaceCopyAsTheWholeSavePathGivesThem) {
    // Cells of every kind, read in place where they can be; a save event (which changes nothing)
    // sends every cell through the whole save path instead. Both must give one text.
    const QStringList texts = {"plain", "x\r\ny", "abcdefgh\r\n", "ab\ncd", "<B>bold</B>", "a<b", "1<", "=SUM(A1)",
                               EncodeWideText(QString::fromUtf8("w\u00fc")), "{\\rtf1 r\\par}", "say \"hi\"\r\nnow",
                               "", "0123456789abc\r", "12", "|x", "last"};
    // Builds the same grid for both routes, so the handler is the only difference between them.
    // The list fills the first four data rows, and the empty text at (4, 3) is the cell that gets
    // the check box. The fifth row holds the merged pair.
    const auto make = [&](TExStringGrid& g, bool Tags, bool ThroughEvent) {
        fill(g, 5, 6, texts);
        g.Navigation().SetCopyHTMLTagsToClipboard(Tags);
        g.AddCheckBox(4, 3, true, false);  // an empty cell copies its check text
        g.SetCells(1, 5, "base");
        g.SetCells(2, 5, "member");
        g.MergeCells(1, 5, 2, 1);  // (2, 5) is a member: it does not copy its own text
        // Set after the cells are written, so that the handler takes part in the reading that is
        // compared and not in the filling.
        if (ThroughEvent) g.OnSaveCell = [](QObject*, int, int, QString&) {};
        g.SetSelection({1, 1, 4, 5});
    };
    for (const bool tags : {true, false}) {
        SCOPED_TRACE(tags ? "tags kept" : "tags stripped");
        TExStringGrid inPlace, whole;
        make(inPlace, tags, false);
        make(whole, tags, true);
        const QString text = inPlace.GetSelectionAsText();
        EXPECT_EQ(text, whole.GetSelectionAsText());
        // Two equal texts could both be wrong, so fixed pieces are checked too. The first row
        // shows that a line end at the end of a cell, as in "abcdefgh\r\n", is kept as one LF
        // inside the quotes.
        EXPECT_TRUE(text.startsWith("plain\t\"x\ny\"\t\"abcdefgh\n\"\t\"ab\ncd\"\r\n")) << text.toStdString();
        // Stripping removes the tags around bold but must leave a lone < alone: a<b and 1< come
        // out unchanged in both modes.
        EXPECT_TRUE(text.contains(tags ? "<B>bold</B>\ta<b\t1<" : "bold\ta<b\t1<")) << text.toStdString();
        // The last row has four columns: the base cell, the member, which gives the base's text
        // instead of its own, and two empty cells.
        EXPECT_TRUE(text.endsWith("base\tbase\t\t\r\n")) << text.toStdString();
        inPlace.CopySelectionToClipboard();
        EXPECT_EQ(clipText(), text);
    }
}

// Copying a merged block takes the block's own shown columns, whatever its last real column is:
// hidden, it must not pull in the next shown column.
TEST(ExGridClipboardCopy, AMergedBlockWhoseLastColumnIsHiddenCopiesOnlyItself) {
    // The first data row is a, b, c, d. Cells 1 and 2 are merged and real column 2 is hidden, so
    // the column shown next to the block is the one with c. Counting the block's two columns by
    // what is shown would give "a\tc".
    TExStringGrid g;
    fill(g, 5, 3, {"a", "b", "c", "d", "e", "f", "g", "h"});
    g.MergeCells(1, 1, 2, 1);
    g.HideColumn(2);
    g.SetSelection({1, 1, 1, 1});
    g.CopySelectionToClipboard();
    EXPECT_EQ(clipText(), "a");
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 1, 1, 1}));
}

// Covers two helpers of the text form without a grid: the test for fields that need no quoting or
// conversion, and the writer that is told lengths beforehand. The field cases vary the length and
// put the deciding character first, in the middle and last, so that a check working on several
// characters at once is tried at its ends too.
TEST(ExGridClipboardText, PlainFieldsAndTheWriterOfThePlannedText) {
    struct Case {
        const char* name;
        QString text;
        bool plain;
    } cases[] = {
        {"empty", "", true},
        {"short", "ab", true},
        {"short with a line feed", "a\n", false},
        {"four characters", "abcd", true},
        {"a CR first", "\rbcd", false},
        {"a tag opener in the last four only", "abcdefgh<", false},
        {"a line feed at the end", "abcdefgh\n", false},
        {"a CR in the middle of a long text", "abcdefghijklmnop\rqrstuvwxyz", false},
        {"characters whose high byte looks like a stop", QString::fromUtf8("\u0a0a\u0d0d\u3c3c\u010a\u0a00"), true},
        {"a wide lead-in", "|\\x", false},
        {"a rich-text lead-in", "{\\rtf1}", false},
        {"a brace later", "a{\\b", true},
        {"a TAB in a short text", "a\tb", false},
        {"a TAB in a long text", "abcdefghij\tklmnop", false},
        {"a leading quote", "\"abcdef", false},
        {"a quote later", "ab\"cdef", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gridclip::IsPlainField(c.text), c.plain);
    }

    // Fields longer and shorter than planned, and a plan of nothing that grows row by row.
    gridclip::TTextWriter w(2, true, 2, 7);
    // The second argument is the planned length. The plans add up to 2 + 1 + 3 + 1 = 7, the
    // writer's last constructor argument, while the fields really take 2 + 24 + 0 + 1 characters.
    // The result must follow the real lengths, with no gap where the plan was too long and no cut
    // where it was too short.
    w.Cell(u"ab", 2);
    w.Cell(u"much longer than planned", 1);
    w.EndRow();
    w.Cell(u"", 3);
    w.Cell(u"q", 1);
    w.EndRow();
    EXPECT_EQ(w.Take(), "ab\tmuch longer than planned\r\n\tq\r\n");
    gridclip::TTextWriter one(3, false, 1, 3);
    one.Cell(u"a", 1);
    one.Cell(u"b", 1);
    one.Cell(u"c", 1);
    one.EndRow();
    EXPECT_EQ(one.Take(), "a\tb\tc") << "one row has no line end";
    // Planned for 1000 rows and no characters at all, so the writer has to find room again and
    // again while the rows arrive. What was written earlier must survive that.
    gridclip::TTextWriter unplanned(1, true, 1000, 0);
    QString expected;
    for (int i = 0; i < 1000; ++i) {
        const QString f = QString::number(i);
        unplanned.Cell(f, 0);
        unplanned.EndRow();
        expected += f + "\r\n";
    }
    EXPECT_EQ(unplanned.Take(), expected);
}

// ---------------------------------------------------------------- pastes of text

TEST(ExGridClipboardPaste, CountsGrowthAndTheCellsAFieldMayReach) {
    // Pasting this block reports 5: four fields, plus the empty remainder after the last CR LF,
    // which counts as a field although it writes nothing. The count is of fields taken from the
    // text, not of cells written, so it stays 5 when only one cell can be reached.
    const QString block = "1\t2\r\n3\t4\r\n";
    struct Case {
        const char* name;
        int col, row;
        bool grow;
        bool edit;
        // With real column 3 of four hidden, three columns are shown. A paste at column 2 then
        // stands in the last shown one, and the second field has nowhere to go without growth. It
        // must not drop into the hidden column, which is why that cell is checked by its real
        // index.
        int hiddenCol;  // real column hidden before the paste, -1 none
        int count, cols, rows;
        QStringList expect;  // "c,r=text"
    } cases[] = {
        {"inside the grid", 1, 1, true, true, -1, 5, 3, 3, {"1,1=1", "2,1=2", "1,2=3", "2,2=4"}},
        {"at the corner with both grow options", 2, 2, true, true, -1, 5, 4, 4, {"2,2=1", "3,2=2", "2,3=3", "3,3=4"}},
        {"at the corner without growth", 2, 2, false, true, -1, 5, 3, 3, {"2,2=1"}},
        {"a hidden column keeps its cells", 2, 2, false, true, 3, 5, 3, 3, {"2,2=1", "3,2=hidden"}},
        {"a grid without editing takes nothing", 1, 1, true, false, -1, 0, 3, 3, {"1,1="}},
        {"a negative cell takes nothing", -1, 1, true, true, -1, 0, 3, 3, {"1,1="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, c.hiddenCol >= 0 ? 4 : 3, 3);
        // fill has just switched editing on, so the case's own setting has to come after it.
        editing(g, c.edit);
        if (c.hiddenCol >= 0) {
            g.SetCells(c.hiddenCol, 2, "hidden");
            g.HideColumn(c.hiddenCol);
        }
        g.Navigation().SetAllowClipboardColGrow(c.grow);
        g.Navigation().SetAllowClipboardRowGrow(c.grow);
        EXPECT_EQ(g.PasteText(c.col, c.row, block), c.count);
        EXPECT_EQ(g.ColCount(), c.cols);
        EXPECT_EQ(g.RowCount(), c.rows);
        for (const QString& e : c.expect) {
            // An entry such as "1,1=" splits into two parts with an empty second one, so it asks
            // for an empty cell at column 1, row 1.
            const QStringList kv = e.split('=');
            const QStringList cr = kv[0].split(',');
            EXPECT_EQ(g.Cells(cr[0].toInt(), cr[1].toInt()), kv[1]) << e.toStdString();
        }
        if (!c.grow && c.hiddenCol < 0) EXPECT_EQ(g.Cells(2, 1), "") << "nothing above the paste";
    }
}

// The grid starts with one data row and has to grow to the number of lines, so a split at the
// wrong place shows in the row count before the cells are compared. A line end at the very end
// adds no row: "a\tb\nc\td\n" fills two.
TEST(ExGridClipboardPaste, TextOfOtherProgramsSplitsAtEveryLineEndOutsideQuotes) {
    struct Case {
        const char* name;
        QString text;
        QList<QStringList> rows;  // from (1, 1) on
    } cases[] = {
        {"lines ending in LF, as editors and terminals write them", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
        {"lines ending in CR", "a\tb\rc\td\r", {{"a", "b"}, {"c", "d"}}},
        {"CR LF, LF and CR mixed", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"a quoted LF stays in its cell", "\"x\ny\"\tz\nw", {{"x\r\ny", "z"}, {"w", ""}}},
        {"a quoted CR LF too", "\"x\r\ny\"\tz\r\n", {{"x\r\ny", "z"}}},
        {"a quoted TAB does not split", "\"a\tb\"\tc", {{"a\tb", "c"}}},
        {"doubled quotes become single", "\"\"\"q\"\" r\"\tz", {{"\"q\" r", "z"}}},
        {"quotes that close before other text are the cell's", "\"hi\" there\tz", {{"\"hi\" there", "z"}}},
        {"a quote never closed is the cell's", "\"open\tz\nw", {{"\"open", "z"}, {"w", ""}}},
        {"an empty quoted field", "\"\"\tz", {{"", "z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, 3, 2);
        g.SetMultilinecells(true);
        g.PasteText(1, 1, c.text);
        // Stops the case when the count is off, because the loop below would otherwise compare
        // rows that do not exist.
        ASSERT_EQ(g.RowCount(), 1 + c.rows.size());
        for (int r = 0; r < c.rows.size(); ++r)
            for (int k = 0; k < c.rows[r].size(); ++k) EXPECT_EQ(g.Cells(1 + k, 1 + r), c.rows[r][k]) << r << "," << k;
    }
    // The headless split the drop uses gives the same lines and fields.
    const gridclip::TPasteLines lines = gridclip::SplitPasteLines(u"\"a\nb\"\tc\nd\n");
    // Three pieces come out: the quoted field with its neighbour, then d, then the empty piece
    // after the last LF. EndsWithRemainder marks that last one, so that a caller can tell it from
    // a real empty line.
    ASSERT_EQ(lines.Lines.size(), 3u);
    EXPECT_TRUE(lines.EndsWithRemainder);
    std::vector<QStringView> fields;
    gridclip::SplitFields(lines.Lines[0], fields);
    ASSERT_EQ(fields.size(), 2u);
    // The quotes are gone but the break is still a single LF, while the pastes into a grid with
    // multi-line cells above end up with CR LF.
    EXPECT_EQ(gridclip::PasteField(fields[0], false), "a\nb");
}

TEST(ExGridClipboardPaste, ALongWideTextGrowsTheGridToWhatItNeeds) {
    QString text;
    for (int i = 0; i < 200; ++i) text += QString("a%1\tb\tc\r\n").arg(i);
    text += "last\t\t\t\tx";  // the widest line, without a line end
    TExStringGrid g;
    fill(g, 3, 3);
    // The 200 lines give three fields each, and the last one five: last, three empty ones and x.
    // That makes 605, with no remainder because the text has no final line end. One fixed row plus
    // 201 lines gives 202 rows, and one fixed column plus the widest line's five fields gives 6
    // columns.
    EXPECT_EQ(g.PasteText(1, 1, text), 200 * 3 + 5);
    EXPECT_EQ(g.RowCount(), 202);
    EXPECT_EQ(g.ColCount(), 6);
    EXPECT_EQ(g.Cells(1, 200), "a199");
    EXPECT_EQ(g.Cells(5, 201), "x");
    EXPECT_EQ(g.PasteText(1, 201, "end\r\n"), 2);
    EXPECT_EQ(g.RowCount(), 202) << "the empty remainder after the last line grows nothing";
}

// Counts how often the grid's column count is set.
class ColCountingGrid : public TExStringGrid {
public:
    int sets = 0;
    // The count includes the calls made while the grid is being set up, so a test resets it just
    // before the step it wants to measure.
    void SetColCount(int Value) override {
        ++sets;
        TExStringGrid::SetColCount(Value);
    }
};

TEST(ExGridClipboardPaste, ALineWiderThanTheColumnLimitGrowsTheGridOnce) {
    // On both sides of the limit: the grid grows once, to what the line needs or to the limit.
    QString line;
    // Ten fields more than the limit, on top of the fixed column, so the line is certain to run
    // past it. Each field carries its own number, which later tells which one landed in the last
    // column.
    const int wide = gridlimits::kMaxCols + 10;
    for (int i = 0; i < wide; ++i) line += QString("f%1").arg(i) + (i + 1 < wide ? "\t" : "");
    const struct {
        const char* name;
        int fields;
        int hidden;
        bool viaSelection;
    } cases[] = {
        {"just under the limit", gridlimits::kMaxCols - 1, 0, false},
        {"past the limit", wide, 0, false},
        {"past the limit with a hidden column", wide, 1, false},
        {"past the limit as the selection's text", wide, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // section includes both ends, hence fields - 1. The shorter case keeps one field less than
        // the limit, and together with the fixed column it fills the grid exactly to the limit.
        const QString text = c.fields == wide ? line : line.section('\t', 0, c.fields - 1);
        ColCountingGrid g;
        fill(g, 3, 3);
        editing(g);
        if (c.hidden) g.HideColumn(2);
        g.sets = 0;
        if (c.viaSelection) {
            g.SetSelection({1, 1, 1, 1});
            g.SetSelectionAsText(text);
        } else {
            // The count covers the fields beyond the limit as well, although they find no column.
            EXPECT_EQ(g.PasteText(1, 1, text), c.fields);
        }
        EXPECT_EQ(g.sets, 1);
        // Hidden columns use up the limit too: with one hidden, the shown columns stop one
        // earlier, and shown plus hidden is again the limit.
        const int cols = std::min(1 + c.fields, gridlimits::kMaxCols - c.hidden);
        EXPECT_EQ(g.ColCount(), cols);
        EXPECT_EQ(g.AllColCount(), cols + c.hidden);
        // Field 0 goes to column 1, so the last shown column holds the field numbered two below
        // the column count. RealColIndex is needed because the hidden column shifts the real index
        // by one.
        EXPECT_EQ(g.Cells(g.RealColIndex(cols - 1), 1), QString("f%1").arg(cols - 2));
    }
}

// A before-paste handler may free the undo component the paste records into: the paste's undo
// bracket is not closed on the freed component, and the paste goes on without recording.
TEST(ExGridClipboardPaste, BeforePasteHandlerFreesTheUndo) {
    TExStringGrid g;
    fill(g, 4, 4, {"a", "b", "c"});
    // The guarded pointer becomes null when the component is destroyed. The handler runs again for
    // the second cell, and its delete then acts on a null pointer, which does nothing.
    QPointer<TExGridUndoRedo> undo = new TExGridUndoRedo;
    g.SetUndoRedo(undo);
    g.OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) { delete undo.data(); };
    EXPECT_EQ(g.PasteText(1, 1, "x\ty"), 2);
    EXPECT_TRUE(undo.isNull());
    EXPECT_EQ(g.UndoRedo(), nullptr);
    EXPECT_EQ(g.Cells(1, 1) + g.Cells(2, 1), "xy");
}

// Follows one grid through pastes and a cut, so the later steps build on the cells, the handlers
// and the undo component set up before them. Three further grids then show what inserting rows
// does with empty lines.
TEST(ExGridClipboardPaste, EventsUndoInsertAndReadOnlyCells) {
    TExStringGrid g;
    fill(g, 4, 4, {"a", "b", "c"});
    TExGridUndoRedo undo;
    g.SetUndoRedo(&undo);
    QStringList seen;
    // The value comes by reference, so the handler can replace it before it is stored. The entry
    // is logged before the change, which is why the log has "lower" before and "LOWER" after.
    g.OnClipboardBeforePasteCell = [&](QObject*, int c, int r, QString& v, bool& allow) {
        seen << QString("before %1,%2 %3").arg(c).arg(r).arg(v);
        if (v == "refused") allow = false;
        if (v == "lower") v = "LOWER";
    };
    g.OnClipboardAfterPasteCell = [&](QObject*, int c, int r, const QString& v) {
        seen << QString("after %1,%2 %3").arg(c).arg(r).arg(v);
    };
    // This event gives the row first and the column second, the other way round from the paste
    // events above. The condition makes only column 3 of row 1 read-only.
    g.OnCanEditCell = [](QObject*, int r, int c, bool& can) { can = !(c == 3 && r == 1); };
    // All three fields count, though only the first is stored. The refused field gets a before
    // event and no after event; the read-only cell gets neither.
    EXPECT_EQ(g.PasteText(1, 1, "lower\trefused\tread-only"), 3);
    EXPECT_EQ(seen, (QStringList{"before 1,1 lower", "after 1,1 LOWER", "before 2,1 refused"}));
    EXPECT_EQ(g.Cells(1, 1), "LOWER");
    EXPECT_EQ(g.Cells(2, 1), "b");
    EXPECT_EQ(g.Cells(3, 1), "c") << "a read-only cell is skipped";
    undo.Undo();
    EXPECT_EQ(g.Cells(1, 1), "a") << "the paste is one undo step";

    // A cut is one undo step too.
    g.SetCells(2, 2, "x");
    g.SetCells(3, 2, "y");
    g.SetSelection({1, 2, 3, 2});
    // The cut empties both cells, and a single Undo must bring back both. If the cells were
    // recorded as separate steps, only one of them would return.
    g.CutSelectionToClipboard();
    EXPECT_EQ(g.Cells(2, 2) + g.Cells(3, 2), "");
    undo.Undo();
    EXPECT_EQ(g.Cells(2, 2) + g.Cells(3, 2), "xy");

    // A field in the wide form goes to the wide events, decoded.
    QStringList wide;
    g.OnClipboardBeforePasteWideCell = [&](QObject*, int, int, QString& v, bool&) { wide << "before " + v; };
    g.OnClipboardAfterPasteWideCell = [&](QObject*, int, int, const QString& v) { wide << "after " + v; };
    seen.clear();
    const QString text = QString::fromUtf8("\u0416\u00e9");
    // Both pairs of handlers are set at this point. The field must reach the wide pair alone, so
    // the cleared log of the other pair has to stay empty.
    g.PasteText(1, 3, EncodeWideText(text));
    EXPECT_EQ(wide, (QStringList{"before " + text, "after " + text}));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(g.Cells(1, 3), text);

    // Inserting rows: the pasted lines go into new rows, the old ones move down.
    TExStringGrid ins;
    fill(ins, 3, 3, {"a", "b", "c", "d"});
    ins.Navigation().SetClipboardPasteAction(paInsert);
    // Three is the two fields plus the empty remainder after the line end. The remainder inserts
    // no row, so the grid gains exactly one.
    EXPECT_EQ(ins.PasteText(1, 1, "x\ty\r\n"), 3);
    EXPECT_EQ(ins.RowCount(), 4);
    EXPECT_EQ(column(ins, 1, 1, 3), (QStringList{"x", "a", "c"}));

    // An empty line inserts no row and writes nothing into the row that stands there.
    TExStringGrid gap;
    fill(gap, 3, 4, {"a", "b", "c", "d", "e", "f"});
    gap.Navigation().SetClipboardPasteAction(paInsert);
    // The rows start as a, c, e. Inserting x gives x, a, c, e; the empty line steps over the row
    // with a; y is inserted at row 3, giving x, a, y, c, e. The second column shows empty cells
    // only beside the two new rows.
    gap.PasteText(1, 1, "x\r\n\r\ny\r\n");
    EXPECT_EQ(column(gap, 1, 1, 5), (QStringList{"x", "a", "y", "c", "e"}));
    EXPECT_EQ(column(gap, 2, 1, 5), (QStringList{"", "b", "", "d", "f"}));

    // Empty lines that reach past the last row leave no rows there: the line after them goes into
    // a new last row instead of being lost.
    TExStringGrid end;
    fill(end, 3, 3, {"a", "b", "c", "d"});
    end.Navigation().SetClipboardPasteAction(paInsert);
    // After x goes in at row 2 the data rows are a, x, c. The two empty lines step past row 3 and
    // beyond the end, where no row exists for y, so y becomes row 4, directly after c.
    end.PasteText(1, 2, "x\r\n\r\n\r\ny\r\n");
    EXPECT_EQ(end.RowCount(), 5);
    EXPECT_EQ(column(end, 1, 1, 4), (QStringList{"a", "x", "c", "y"}));
    EXPECT_EQ(column(end, 2, 1, 4), (QStringList{"b", "", "d", ""}));
}

// A check box keeps its state by stored row: with a row hidden above, a paste (and its undo, and
// the smart fill's one value taken from the top cell) reads and sets the box of the row shown.
TEST(ExGridClipboardPaste, CheckBoxesBelowAHiddenRowTakeThePasteOfTheRowShown) {
    // The states are written as one character for each record, so that a box changed in the wrong
    // row shows at once. A paste that took the shown row for the stored one would give "10000"
    // instead of "01000" in the first case.
    struct Case {
        const char* name;
        const char* before;  // the boxes of records 1..5, by stored row ("1" checked)
        std::function<void(TExStringGrid&)> paste;  // at shown row 1 ("record 2") of column 1
        const char* after;
    } cases[] = {
        {"a text pasted", "00000", [](TExStringGrid& g) { EXPECT_EQ(g.PasteText(1, 1, "Y"), 1); }, "01000"},
        {"the clipboard pasted at the selection", "00000",
         [](TExStringGrid& g) {
             setClipText("Y");
             g.SetSelection({1, 1, 1, 1});
             g.PasteSelectionFromClipboard();
         },
         "01000"},
        {"the unchecking text pasted", "11000", [](TExStringGrid& g) { EXPECT_EQ(g.PasteText(1, 1, "N"), 1); }, "10000"},
        {"a paste undone", "01000",
         [](TExStringGrid& g) {
             TExGridUndoRedo undo;
             g.SetUndoRedo(&undo);
             // N clears the box of record 2 and Y sets that of record 3, so the paste changes two
             // boxes in opposite directions. Undo has to return both to "01000".
             EXPECT_EQ(g.PasteText(1, 1, "N\r\nY"), 2);
             undo.Undo();
             // The undo component is local to this step while the grid goes on being used by the
             // loop, so the grid is detached from it before it goes out of scope.
             g.SetUndoRedo(nullptr);
         },
         "01000"},
        {"one value filled down from the top cell", "00000",
         [](TExStringGrid& g) {
             g.Navigation().SetAllowSmartClipboard(true);
             setClipText("Y");
             // Shown rows 1 to 3 are records 2 to 4, because record 1 is hidden. The one value
             // goes to the top cell and is filled down, which gives "01110".
             g.SetSelection({1, 1, 1, 3});
             g.PasteSelectionFromClipboard();
         },
         "01110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, 3, 6);
        for (int r = 1; r < 6; ++r) g.SetCells(2, r, QStringLiteral("record %1").arg(r));
        g.AddCheckBoxColumn(1, false, false);
        for (int r = 1; r < 6; ++r) g.SetCheckBoxState(1, r, c.before[r - 1] == '1');
        g.HideRow(1);
        ASSERT_EQ(g.Cells(2, 1), "record 2");
        c.paste(g);
        // The rows are shown again before the boxes are read, so that row numbers and record
        // numbers agree. The record texts checked in the loop confirm it.
        g.UnHideRowsAll();
        std::string states;
        for (int r = 1; r < 6; ++r) {
            ASSERT_EQ(g.Cells(2, r), QStringLiteral("record %1").arg(r));
            bool on = false;
            // A cell that reports no check box adds a dash, so a lost box does not pass for an
            // unchecked one.
            states += g.GetCheckBoxState(1, r, on) ? (on ? '1' : '0') : '-';
        }
        EXPECT_EQ(states, c.after);
    }
}

// A paste that runs past the last data row grows the data rows: the fixed footer rows stay the
// last rows with their texts, and every line lands in a data row.
TEST(ExGridClipboardPaste, AGrowingPasteKeepsTheFooterRowsLast) {
    struct Case {
        const char* name;
        int footers;
        std::function<void(TExStringGrid&)> paste;  // "L1", "L2", "L3" at column 1 of the last data row
    } cases[] = {
        {"a text pasted", 1, [](TExStringGrid& g) { g.PasteText(1, 3, "L1\r\nL2\r\nL3\r\n"); }},
        {"two footer rows", 2, [](TExStringGrid& g) { g.PasteText(1, 3, "L1\r\nL2\r\nL3\r\n"); }},
        {"the clipboard pasted at the selection", 1,
         [](TExStringGrid& g) {
             setClipText("L1\r\nL2\r\nL3\r\n");
             g.SetSelection({1, 3, 1, 3});
             g.PasteSelectionFromClipboard();
         }},
        {"the selection's text set", 1,
         [](TExStringGrid& g) {
             g.SetSelection({1, 3, 1, 3});
             g.SetSelectionAsText("L1\r\nL2\r\nL3\r\n");
         }},
        {"the selection's text set, two footer rows", 2,
         [](TExStringGrid& g) {
             g.SetSelection({1, 3, 1, 3});
             g.SetSelectionAsText("L1\r\nL2\r\nL3\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        // The list leaves the second column empty and puts d1, d2 and d3 into rows 1 to 3 of the
        // first. The rows after them are for the footers, whose texts are written while they are
        // still ordinary rows.
        fill(g, 3, 4 + c.footers, {"d1", "", "d2", "", "d3"});
        QStringList footers;
        for (int f = 0; f < c.footers; ++f) {
            footers << QStringLiteral("Total %1").arg(f);
            g.SetCells(1, 4 + f, footers.back());
        }
        g.SetFixedFooters(c.footers);
        c.paste(g);
        // The paste starts on d3, so L1 replaces it and two rows are added for L2 and L3. With one
        // footer the grid goes from 5 rows to 7, and the total moves from row 4 to row 6.
        EXPECT_EQ(column(g, 1, 1, g.RowCount() - 1), (QStringList{"d1", "d2", "L1", "L2", "L3"} + footers));
    }
    // Without footer rows the grid grows at its end as before.
    TExStringGrid g;
    fill(g, 3, 4, {"d1", "", "d2", "", "d3"});
    g.PasteText(1, 3, "L1\r\nL2\r\nL3\r\n");
    EXPECT_EQ(column(g, 1, 1, g.RowCount() - 1), (QStringList{"d1", "d2", "L1", "L2", "L3"}));
}

// Each of the two settings is tried alone on a new grid with goEditing off. In the table of paste
// counts above, a grid without editing and without these settings takes nothing and reports 0.
TEST(ExGridClipboardPaste, ClipboardAlwaysAndRangeSelectAndEditOpenAGridWithoutEditing) {
    for (int mode = 0; mode < 2; ++mode) {
        TExStringGrid g;
        fill(g, 3, 3);
        editing(g, false);
        if (mode == 0) g.Navigation().SetAllowClipboardAlways(true);
        else g.MouseActions().SetRangeSelectAndEdit(true);
        EXPECT_EQ(g.PasteText(1, 1, "v"), 1) << mode;
        EXPECT_EQ(g.Cells(1, 1), "v") << mode;
    }
}

// ---------------------------------------------------------------- smart fill

TEST(ExGridClipboardSmartFill, SeriesAndRepeatsAsOneTable) {
    // Fixes the separators and the date order for the whole test. The series are read from text
    // and written back as text, so results such as 1.50 or 01/03/2024 would otherwise depend on
    // the machine's settings.
    testing_support::LocaleScope locale(u'.', u',', u'/', u':', QStringLiteral("dd/MM/yyyy"));
    // The dates are 1 January and 1 February, and the series goes on by the month to 1 March;
    // steps of 31 days would give 3 March. The float series rewrites its first cells too, so 1.5
    // becomes 1.50. In the read-only case the value 30 is used up by the skipped cell, and the
    // next one gets 40.
    struct Case {
        const char* name;
        QString clip;
        plat::TGridRect sel;
        int readOnlyRow;  // -1 none
        QStringList expected;  // the selection's cells in column-major order
    } cases[] = {
        {"one value fills a 1 x 5 row", "7", {1, 1, 5, 1}, -1, {"7", "7", "7", "7", "7"}},
        {"1 and 2 give 1 .. 6", "1\r\n2\r\n", {1, 1, 1, 6}, -1, {"1", "2", "3", "4", "5", "6"}},
        {"1.5 and 2.0 step by 0.5", "1.5\r\n2.0\r\n", {1, 1, 1, 4}, -1, {"1.50", "2.00", "2.50", "3.00"}},
        {"two dates a month apart", "01/01/2024\r\n01/02/2024\r\n", {1, 1, 1, 4}, -1,
         {"01/01/2024", "01/02/2024", "01/03/2024", "01/04/2024"}},
        {"a read-only cell is skipped, the series goes on", "10\r\n20\r\n", {1, 1, 1, 5}, 3,
         {"10", "20", "", "40", "50"}},
        {"two texts repeat as a block", "a\r\nb\r\n", {1, 1, 1, 5}, -1, {"a", "b", "a", "b", "a"}},
        {"a row of two numbers runs on", "3\t6", {1, 1, 4, 1}, -1, {"3", "6", "9", "12"}},
        {"a number and a text repeat", "1\r\nx2\r\n", {1, 1, 1, 4}, -1, {"1", "x2", "1", "x2"}},
        {"a float that does not parse ends the fill", "1.5\r\nx\r\n", {1, 1, 1, 4}, -1, {"1.5", "x", "", ""}},
        {"a block that covers the selection stays", "p\tq\r\n", {1, 1, 2, 1}, -1, {"p", "q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, 7, 8);
        g.Navigation().SetAllowSmartClipboard(true);
        // Growth is off, so a fill can only use the cells that are already there, and the grid
        // keeps its size.
        g.Navigation().SetAllowClipboardColGrow(false);
        g.Navigation().SetAllowClipboardRowGrow(false);
        if (c.readOnlyRow >= 0)
            g.OnCanEditCell = [&](QObject*, int r, int, bool& can) { can = r != c.readOnlyRow; };
        setClipText(c.clip);
        g.SetSelection(c.sel);
        g.PasteSelectionFromClipboard();
        QStringList got;
        for (int col = c.sel.Left; col <= c.sel.Right; ++col)
            for (int r = c.sel.Top; r <= c.sel.Bottom; ++r) got << g.Cells(col, r);
        EXPECT_EQ(got, c.expected);
    }
}

// The selection is as wide as the line but three rows high. The line is repeated for each row, and
// the selection stays as the user made it instead of shrinking to the line.
TEST(ExGridClipboardSmartFill, OneLinePastesAgainOnEveryFurtherRow) {
    TExStringGrid g;
    fill(g, 4, 5);
    g.Navigation().SetAllowSmartClipboard(true);
    setClipText("u\tv");
    g.SetSelection({1, 1, 2, 3});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(column(g, 1, 1, 3), (QStringList{"u", "u", "u"}));
    EXPECT_EQ(column(g, 2, 1, 3), (QStringList{"v", "v", "v"}));
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 1, 2, 3}));
}

TEST(ExGridClipboardSmartFill, SeriesRulesOfTheHeadlessForm) {
    // The decimal sign is a comma here, unlike in the test above, so "1,5" has to be read as one
    // and a half. The settings are fetched after the scope has been set up, because they must
    // carry its separators.
    testing_support::LocaleScope locale(u',', u'.', u'/', u':', QStringLiteral("dd/MM/yyyy"));
    const plat::FormatSettings fs = plat::formatSettings();
    EXPECT_EQ(gridclip::ClassifySeries("1,5", "2", fs), gridclip::TSeriesKind::Float);
    EXPECT_EQ(gridclip::ClassifySeries("10:00", "10:30", fs), gridclip::TSeriesKind::Time);
    EXPECT_EQ(gridclip::ClassifySeries("4", "-2", fs), gridclip::TSeriesKind::Integer);
    EXPECT_EQ(gridclip::ClassifySeries("4", "b", fs), gridclip::TSeriesKind::Repeat);
    auto s = gridclip::TSeries::Make("1,5", "2", QStringLiteral("%.1f"), fs);
    ASSERT_TRUE(s);
    QString v;
    QStringList got;
    // The first two values are the given ones, put through the format, and the third continues by
    // their difference: 1,5, then 2,0, then 2,5.
    for (int i = 0; i < 3 && s->Next(v); ++i) got << v;
    EXPECT_EQ(got, (QStringList{"1,5", "2,0", "2,5"}));
    // A series can fail at two points. The unsuitable format is found only when Next is asked for
    // a value, while the impossible date below already makes Make return nothing.
    auto bad = gridclip::TSeries::Make("1,5", "2", QStringLiteral("%d"), fs);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->Next(v)) << "a format that takes no float ends the fill";
    EXPECT_FALSE(gridclip::TSeries::Make("32/13/2024", "01/01/2024", "%.2f", fs)) << "a date that does not parse";
    // These are the two highest values of a signed 64-bit integer. Both are delivered, and the
    // third call reports the end, since adding the step once more would leave the range.
    auto big = gridclip::TSeries::Make("9223372036854775806", "9223372036854775807", "%.2f", fs);
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->Next(v));
    EXPECT_TRUE(big->Next(v));
    EXPECT_FALSE(big->Next(v)) << "an integer series stops before it overflows";
}

// ---------------------------------------------------------------- cell records and RTF

TEST(ExGridClipboardRecords, CutDropsTheLookAndAPasteIntoTheSameGridRestoresIt) {
    TExStringGrid g;
    fill(g, 4, 4, {"a", "b", "c", "d", "e", "f"});
    // Lets the copy put cell records on the clipboard beside the text. The records carry colour
    // and font, so the look can come back with the paste even though the cut has removed it from
    // the source cells.
    g.Navigation().SetAllowFmtClipboard(true);
    g.ShowModified().SetEnabled(true);
    g.SetColors(1, 1, 0x0000FF);
    g.SetFontStyles(2, 1, plat::TFontStyles{plat::fsBold});
    g.SetSelection({1, 1, 2, 1});
    g.CutSelectionToClipboard();
    EXPECT_EQ(g.LastClipOperation(), coCut);
    EXPECT_EQ(g.Cells(1, 1), "");
    EXPECT_FALSE(g.CellHasProperties(1, 1)) << "the cut drops the colour";
    EXPECT_FALSE(g.CellHasProperties(2, 1)) << "and the font";
    EXPECT_TRUE(g.GetRowModified(1));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(sgdd::MimeGridCells));

    // One selected cell is enough: the block is two cells wide and spreads to (2, 3), which must
    // get the bold style of its own source cell.
    g.SetSelection({1, 3, 1, 3});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(g.Cells(1, 3), "a");
    EXPECT_EQ(g.Cells(2, 3), "b");
    EXPECT_EQ(g.Colors(1, 3), TColor(0x0000FF));
    EXPECT_TRUE(g.FontStyles(2, 3).contains(plat::fsBold));
}

// Cell records land on the columns the user sees, as the text paste's fields do, and a copy carries
// the columns the user sees, as the text copy does: a hidden column is neither written over nor
// carried.
TEST(ExGridClipboardRecords, PasteAndCopySkipAHiddenColumnAsTheTextFormDoes) {
    TExStringGrid src;
    fill(src, 4, 2, {"X", "Y", "Z"});
    src.Navigation().SetAllowFmtClipboard(true);
    src.SetSelection({1, 1, 3, 1});
    src.CopySelectionToClipboard();

    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(2);
    g.SetFixedCols(0);
    editing(g);
    g.Navigation().SetAllowFmtClipboard(true);
    for (int c = 0; c < 6; ++c) g.SetCells(c, 1, QString("o%1").arg(c));
    // Real columns 0, 1, 3, 4 and 5 stay visible. Pasting X, Y and Z at shown column 1 therefore
    // writes real columns 1, 3 and 4, and o5 is the first value left after them.
    g.HideColumn(2);
    g.SetSelection({1, 1, 1, 1});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(column(g, 1, 1, 1) + column(g, 2, 1, 1), (QStringList{"X", "o2"})) << "the hidden column keeps its cell";
    QStringList shown;
    for (int d = 0; d < g.ColCount(); ++d) shown << g.Cells(g.RealColIndex(d), 1);
    EXPECT_EQ(shown, (QStringList{"o0", "X", "Y", "Z", "o5"}));

    // Copying display columns 0..2 (real 0, 1, 3) carries three columns, without o2.
    g.SetSelection({0, 1, 2, 1});
    g.CopySelectionToClipboard();
    EXPECT_EQ(clipText(), "o0\tX\tY");
    TExStringGrid to;
    fill(to, 5, 2);
    to.Navigation().SetAllowFmtClipboard(true);
    to.SetSelection({1, 1, 1, 1});
    to.PasteSelectionFromClipboard();
    // The fourth cell is checked as well: it would hold a value if the copy had carried the hidden
    // column as an extra one.
    EXPECT_EQ((QStringList{to.Cells(1, 1), to.Cells(2, 1), to.Cells(3, 1), to.Cells(4, 1)}),
              (QStringList{"o0", "X", "Y", ""}));
}

namespace {

class MarkGrid : public TExStringGrid {
public:
    std::vector<plat::TGridCoord> origins;
    // Notes the origin the grid hands over and then lets the base class do its work, so the grid
    // behaves as usual while it is watched.
    void MarkRowsModified(plat::TGridCoord Origin, const plat::TGridRect& R, TClipOperation Op) override {
        origins.push_back(Origin);
        TExStringGrid::MarkRowsModified(Origin, R, Op);
    }
};

}  // namespace

// The copy starts at column 2, row 1, and a paste back into the same grid reports that cell as its
// origin. For the other grid the same block has no origin of its own, which is reported as (-1,
// -1); the cells arrive in both cases.
TEST(ExGridClipboardRecords, TheOriginIsTheCopysForThisGridsBlockOnly) {
    MarkGrid a, b;
    fill(a, 4, 4, {"1", "2", "3"});
    fill(b, 4, 4);
    a.Navigation().SetAllowFmtClipboard(true);
    b.Navigation().SetAllowFmtClipboard(true);
    a.SetSelection({2, 1, 3, 1});
    a.CopySelectionToClipboard();
    a.SetSelection({1, 2, 1, 2});
    a.PasteSelectionFromClipboard();
    ASSERT_FALSE(a.origins.empty());
    EXPECT_EQ(a.origins.back(), (plat::TGridCoord{2, 1}));
    EXPECT_EQ(a.Cells(1, 2), "2");
    b.SetSelection({1, 1, 1, 1});
    b.PasteSelectionFromClipboard();
    ASSERT_FALSE(b.origins.empty());
    EXPECT_EQ(b.origins.back(), (plat::TGridCoord{-1, -1}));
    EXPECT_EQ(b.Cells(2, 1), "3");
}

TEST(ExGridClipboardRecords, ABlockWhoseCountsExceedItsBytesIsRefusedAndChangesNothing) {
    TExStringGrid src, g;
    fill(src, 3, 3, {"a", "b", "c", "d"});
    fill(g, 3, 3, {"keep"});
    g.Navigation().SetAllowFmtClipboard(true);
    QByteArray block = src.SaveRectToCellsBlock({1, 1, 2, 2});
    // The result is a view into block and owns no bytes, so block has to outlive it. It is turned
    // into an array of its own before it is shortened.
    const std::optional<QByteArrayView> stream = sgdd::ReadGridCellsBlock(block);
    ASSERT_TRUE(stream);
    // A well-framed block whose stream lost its last bytes: its counts ask for more than follow.
    QByteArray shortStream = stream->toByteArray();
    shortStream.chop(6);
    const QByteArray cut = sgdd::WriteGridCellsBlock(shortStream);
    // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
    auto* mime = new QMimeData;
    mime->setData(sgdd::MimeGridCells, cut);
    // A readable text lies beside the damaged records. The paste must report the error and not
    // fall back on the text, which would overwrite "keep".
    mime->setText("text\tignored");
    QGuiApplication::clipboard()->setMimeData(mime);
    g.SetSelection({1, 1, 1, 1});
    EXPECT_THROW(g.PasteSelectionFromClipboard(), EExGridError);
    EXPECT_EQ(g.Cells(1, 1), "keep");
    EXPECT_EQ(g.Cells(2, 1), "");
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.RowCount(), 3);
}

TEST(ExGridClipboardRecords, OnlyTheBlocksOwnRectangleIsPasted) {
    // A 2 x 2 block from elsewhere whose records also name cells above, left and right of it.
    TGridPropIO head;
    // The header announces two columns and two rows. The records name their source cells by column
    // and row, starting at (5, 5), and the paste goes to (2, 2), so each position moves by -3.
    head.ColCount = 2;
    head.RowCount = 2;
    head.ColWidths = {64, 64};
    head.RowHeights = {20, 20};
    gridcells::TCellStreamWriter w(head);
    w.Cell({5, 5, "first", false});
    w.Cell({4, 4, "above", false});
    w.Cell({7, 5, "beyond", false});
    w.Cell({6, 6, "inside", false});
    auto* mime = new QMimeData;
    mime->setData(sgdd::MimeGridCells, sgdd::WriteGridCellsBlock(w.Bytes()));
    QGuiApplication::clipboard()->setMimeData(mime);
    TExStringGrid g;
    fill(g, 6, 6, {"keep"});
    g.Navigation().SetAllowFmtClipboard(true);
    g.SetSelection({2, 2, 2, 2});
    // After the move, (6, 6) lands on (3, 3), inside the block. (4, 4) would hit (1, 1) and (7, 5)
    // would hit (4, 2); both lie outside the 2 x 2 area, so those two cells must keep what they
    // had.
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(g.Cells(2, 2), "first");
    EXPECT_EQ(g.Cells(3, 3), "inside");
    EXPECT_EQ(g.Cells(1, 1), "keep");
    EXPECT_EQ(g.Cells(4, 2), "");
}

TEST(ExGridClipboardRecords, AWholeGridsBlockLandsAtTheCellAndClearsNothingElse) {
    TGridPropIO head;
    // Marks the stream as a complete grid, not a cut-out. On a paste it must still act as a block:
    // source cell (0, 0) goes to the selected (2, 2), and the target keeps its size of 6 x 6 and
    // its other cells.
    head.FullGrid = true;
    head.ColCount = 2;
    head.RowCount = 2;
    head.ColWidths = {64, 64};
    head.RowHeights = {20, 20};
    gridcells::TCellStreamWriter w(head);
    w.Cell({0, 0, "a", false});
    w.Cell({1, 0, "b", false});
    w.Cell({0, 1, "c", false});
    w.Cell({1, 1, "d", false});
    auto* mime = new QMimeData;
    mime->setData(sgdd::MimeGridCells, sgdd::WriteGridCellsBlock(w.Bytes()));
    QGuiApplication::clipboard()->setMimeData(mime);
    TExStringGrid g;
    fill(g, 6, 6, {"keep"});
    g.Navigation().SetAllowFmtClipboard(true);
    g.SetCells(5, 5, "corner");
    g.SetSelection({2, 2, 2, 2});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(g.Cells(2, 2), "a");
    EXPECT_EQ(g.Cells(3, 2), "b");
    EXPECT_EQ(g.Cells(2, 3), "c");
    EXPECT_EQ(g.Cells(3, 3), "d");
    EXPECT_EQ(g.Cells(1, 1), "keep");
    EXPECT_EQ(g.Cells(5, 5), "corner");
    EXPECT_EQ(g.ColCount(), 6);
    EXPECT_EQ(g.RowCount(), 6);
}

TEST(ExGridClipboardRtf, ACopiedRtfCellReadsBackAndPastesIntoAnEditableCell) {
    // The space after a control word belongs to the word, so of the two spaces after \b0 only the
    // second is text. The number 233 is é, and the question mark behind it is the substitute for
    // readers without Unicode, which must not show up in the result.
    const QString rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b bold\\b0  caf\\u233?\\par}";
    TExStringGrid g;
    fill(g, 3, 3, {rtf});
    g.Navigation().SetAllowRTFClipboard(true);
    g.SetSelection({1, 1, 1, 1});
    g.CopySelectionToClipboard();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m->hasFormat(sgdd::MimeRTF));
    // The closing \par produces a line end, which is trimmed before the comparison.
    EXPECT_EQ(RtfPlainText(ReadRtf(QByteArrayView(m->data(sgdd::MimeRTF)))).trimmed(),
              QString::fromUtf8("Hello bold caf\u00e9"));
    EXPECT_EQ(clipText().trimmed(), QString::fromUtf8("Hello bold caf\u00e9")) << "the text form is plain";
    // The second number of this event is the column, so column 2 is closed to editing. The same
    // clipboard content is pasted twice, first into that column and then into an open one, where
    // the RTF source must arrive unchanged.
    g.OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 2; };
    g.SetSelection({2, 2, 2, 2});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(g.Cells(2, 2), "") << "a read-only cell takes no RTF";
    g.SetSelection({1, 2, 1, 2});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(g.Cells(1, 2), rtf);
}

// ---------------------------------------------------------------- text without the clipboard

TEST(ExGridClipboardText, SetSelectionAsTextWritesRawAndAlwaysGrowsColumns) {
    TExStringGrid g;
    fill(g, 3, 3);
    editing(g, false);
    g.Navigation().SetAllowClipboardColGrow(false);
    bool event = false;
    g.OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) { event = true; };
    g.SetSelection({2, 1, 2, 1});
    g.SetSelectionAsText("a\tb\tc\r\nd\r\n");
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.Cells(4, 1), "c");
    EXPECT_EQ(g.Cells(2, 2), "d");
    EXPECT_FALSE(event);
}

// ---------------------------------------------------------------- a shown grid

TEST(ExGridClipboardKeys, CtrlCCopiesUnlessTheEventRefusesAndCtrlXVCutAndPaste) {
    QWidget form;
    // The form owns the grid as its child and deletes it when it goes out of scope, so there is no
    // delete here.
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 300);
    fill(*g, 4, 4, {"a", "b", "c"});
    g->Navigation().SetAllowClipboardShortCuts(true);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Shortcuts reach the grid only through a focused widget, so the window is made active and the
    // focus is put on the viewport, which also receives the key events below.
    QApplication::setActiveWindow(&form);
    g->viewport()->setFocus();
    bool allow = false;
    // The handler reads the outer variable at each call, so changing it later switches the answer
    // without setting a new handler.
    g->OnClipboardCopy = [&](QObject*, bool& a) { a = allow; };
    setClipText("before");
    g->SetSelection({1, 1, 2, 1});
    QTest::keyClick(g->viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipText(), "before") << "a refused copy copies nothing";
    allow = true;
    QTest::keyClick(g->viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipText(), "a\tb");
    // The selection from the copy still stands, so the cut takes a and b. The later paste at (1,
    // 3) gets both from the clipboard.
    QTest::keyClick(g->viewport(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(g->Cells(1, 1), "");
    g->SetSelection({1, 3, 1, 3});
    QTest::keyClick(g->viewport(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(g->Cells(1, 3), "a");
    EXPECT_EQ(g->Cells(2, 3), "b");
}

TEST(ExGridClipboardResizer, DraggingTheHandleGrowsTheSelectionAndFillsTheSeries) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 300);
    fill(*g, 4, 7);
    g->SetCells(1, 1, "1");
    g->SetCells(1, 2, "2");
    g->Navigation().SetAllowSmartClipboard(true);
    g->SetSelectionRectangle(true);
    g->SetSelectionResizer(true);
    // What each event sees of the column: the fill lies between them.
    std::vector<QString> seen;
    // Takes a snapshot of the column while the event runs. Empty cells still add their separating
    // space, so "1 2" followed by three spaces stands for two values and three empty cells.
    const auto record = [&](const char* name, plat::TGridRect from, plat::TGridRect to) {
        seen.push_back(QStringLiteral("%1 %2,%3-%4,%5 to %6,%7-%8,%9: %10")
                           .arg(name)
                           .arg(from.Left).arg(from.Top).arg(from.Right).arg(from.Bottom)
                           .arg(to.Left).arg(to.Top).arg(to.Right).arg(to.Bottom)
                           .arg(column(*g, 1, 1, 5).join(u' ')));
    };
    g->OnSelectionResize = [&](QObject*, plat::TGridRect from, plat::TGridRect to) { record("resize", from, to); };
    g->OnSelectionResized = [&](QObject*, plat::TGridRect from, plat::TGridRect to) { record("resized", from, to); };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    g->SetSelection({1, 1, 1, 2});
    QWidget* cells = g->viewport();
    const plat::TRect last = g->CellRect(1, 2);
    // The handle sits in the lower right corner of the last selected cell, so the point is taken
    // two pixels inside it. The drag ends in the middle of row 4.
    const QPoint handle(last.Right - 2, last.Bottom - 2), target = g->CellRect(1, 4).toQRect().center();
    // The event is built by hand so that it can state which buttons are held: none while the
    // pointer hovers, the left one during the drag.
    const auto moveTo = [&](QPoint at, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), cells->mapToGlobal(QPointF(at)), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
    };
    // Hovering over the handle comes before the press, because it puts the grid into the resize
    // mode that is checked next.
    moveTo(handle, Qt::NoButton);
    EXPECT_EQ(g->MouseSelectMode(), msResize);
    QTest::mousePress(cells, Qt::LeftButton, {}, handle);
    EXPECT_EQ(clipText(), "1\r\n2\r\n") << "the press copies the selection";
    moveTo(target, Qt::LeftButton);
    EXPECT_EQ(g->Selection(), (plat::TGridRect{1, 1, 1, 4})) << "the selection grows with the pointer";
    EXPECT_EQ(column(*g, 1, 1, 5), (QStringList{"1", "2", "", "", ""})) << "nothing is filled before the release";
    QTest::mouseRelease(cells, Qt::LeftButton, {}, target);
    // The release extends 1 and 2 to row 4 and leaves row 5 empty, since the selection ended above
    // it. The first event has to come before this fill and the second after it.
    EXPECT_EQ(column(*g, 1, 1, 5), (QStringList{"1", "2", "3", "4", ""}));
    EXPECT_EQ(seen, (std::vector<QString>{"resize 1,1-1,2 to 1,1-1,4: 1 2   ", "resized 1,1-1,2 to 1,1-1,4: 1 2 3 4 "}));
    EXPECT_FALSE(g->EditorMode()) << "the fill opens no editor";
}

TEST(ExGridClipboardCut, FlaggedRowsOrColumnsAreCopiedThenEmptied) {
    for (bool rows : {true, false}) {
        TExStringGrid g;
        fill(g, 4, 5, {"a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3", "c3", "a4", "b4", "c4"});
        // A known text on the clipboard shows afterwards whether the cut has written anything
        // there.
        setClipText("before");
        if (rows) {
            g.MouseActions().SetDisjunctRowSelect(true);
            g.SetRowSelect(2, true);
            g.SetRowSelect(4, true);
        } else {
            g.MouseActions().SetDisjunctColSelect(true);
            g.SetColSelect(2, true);
        }
        g.CutSelectionToClipboard();
        EXPECT_NE(clipText(), "before") << rows;
        if (rows) {
            EXPECT_TRUE(clipText().contains("a2") && clipText().contains("c4")) << clipText().toStdString();
            EXPECT_FALSE(clipText().contains("a3"));
            // Rows 2 and 4 are emptied in place and not removed, so a3 stays in row 3 between
            // them.
            EXPECT_EQ(column(g, 1, 1, 4), (QStringList{"a1", "", "a3", ""}));
            EXPECT_EQ(column(g, 3, 1, 4), (QStringList{"c1", "", "c3", ""}));
        } else {
            EXPECT_TRUE(clipText().contains("b1") && clipText().contains("b4")) << clipText().toStdString();
            EXPECT_FALSE(clipText().contains("a1"));
            EXPECT_EQ(column(g, 2, 1, 4), (QStringList{"", "", "", ""}));
            EXPECT_EQ(column(g, 1, 1, 4), (QStringList{"a1", "a2", "a3", "a4"}));
        }
    }
}
