// The string tree's exports: the HTML and RTF tables with their literals, levels, fonts and
// escaping; delimited text and its quoting; the CSV file's bytes; the clipboard's blocks and the
// forms the data object hands out; the events of the custom export; and how a cancel or a failure
// ends an export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <limits>
#include <stdexcept>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clipboard.h"
#include "platform/Files.h"
#include "treeview/LazyTrees.Classes.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.Export.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

using enum TVSTTextSourceType;
using enum TLTExportType;
using enum TLTColumnOption;
using enum TLTHeaderOption;

// GoogleTest prints values through an overload it finds by argument-dependent lookup, so this must
// sit in the global namespace beside QString and not in the unnamed one below. Without it a failed
// comparison would list the string's elements one by one.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
static void PrintTo(const QByteArray& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A string tree whose nodes carry the index of their row of cell texts (column -1 reads cell 0) and
// of their static text; fonts and colours fixed so the documents can be spelt out.
struct ExportTree {
    // The tree's text handler captures the address of this object, so an ExportTree has to stay
    // where it was built. A node's data is one int, the index shared by rows and statics; both
    // vectors must therefore grow together, one entry per node, and never be reordered.
    TLazyStringTree tree;
    std::vector<QStringList> rows;
    std::vector<QString> statics;
    // With no columns the tree runs in its single-text mode, and the exports write no header row.
    // Otherwise the columns are captioned A, B, C and so on and are each 100 pixels wide. The
    // expected documents below spell these widths, fonts and colours out, so a changed value here
    // has to be changed there too.
    explicit ExportTree(int columns = 0) {
        tree.SetNodeDataSize(int(sizeof(int)));
        tree.Font().SetName(QStringLiteral("Arial"));
        tree.Font().SetSize(9);
        tree.Font().SetColor(plat::clBlack);
        tree.Header().Font().SetName(QStringLiteral("Tahoma"));
        tree.Header().Font().SetSize(8);
        tree.Header().Font().SetColor(plat::RGB(0, 0, 128));
        tree.SetColor(plat::RGB(255, 255, 255));
        for (int i = 0; i < columns; ++i) {
            TLazyTreeColumn* c = tree.Header().Columns().Add();
            c->SetText(QString(QChar(u'A' + i)));
            c->SetWidth(100);
        }
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType type,
                                QString& text) {
            const int i = *tree.GetNodeData<int>(node);
            // Static text is asked for through the same event as the cell text, so it is answered
            // first. The column plays no part in it: with two columns both cells show the node's
            // one static text.
            if (type == TVSTTextType::ttStatic) {
                text = statics[size_t(i)];
                return;
            }
            const QStringList& row = rows[size_t(i)];
            const int c = column < 0 ? 0 : column;
            // A row shorter than the column count leaves the text as the caller passed it in. The
            // tests use this to see what an export makes of an unanswered cell: the HTML test gets
            // an empty cell, the CSV file test gets the default text "Node".
            if (c < row.size()) text = row[c];
        };
    }
    // Adds a node together with its row and static text. The index is the size of rows before the
    // push, so the first node gets 0, and the entry it points to exists as soon as this returns. A
    // null parent makes a top-level node.
    PLazyNode Add(PLazyNode parent, const QStringList& row, const QString& staticText = {}) {
        PLazyNode n = tree.AddChild(parent);
        *tree.GetNodeData<int>(n) = int(rows.size());
        rows.push_back(row);
        statics.push_back(staticText);
        return n;
    }
    PLazyNode Add(PLazyNode parent, const QString& text) { return Add(parent, QStringList{text}); }
    // A chain of nodes, each the child of the one before.
    std::vector<PLazyNode> Chain(const QStringList& texts) {
        // For {"a", "b", "c"} the first text gets a null parent and becomes a top-level node, and
        // the others follow at levels 1 and 2. The returned vector is in level order, so nodes[i]
        // is at level i.
        std::vector<PLazyNode> nodes;
        for (const QString& t : texts) nodes.push_back(Add(nodes.empty() ? nullptr : nodes.back(), t));
        return nodes;
    }
};

// Everything before the header row for a tree exported without a caption. The values come from the
// ExportTree constructor: Arial 9 black gives .default, Tahoma 8 with RGB(0, 0, 128) gives #000080
// in .header, and the white tree colour gives bgcolor=#FFFFFF.
const QString kHtmlPrologue = QStringLiteral(
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><style type=\"text/css\">\r\n"
    ".default{font-family: 'Arial'; font-size: 9pt; font-style: normal; font-weight: normal; text-decoration: "
    "none; color: #000000;}\r\n"
    ".header{font-family: 'Tahoma'; font-size: 8pt; font-style: normal; font-weight: normal; text-decoration: "
    "none; color: #000080;}\r\n"
    ".noborder{border-style: none;padding-left: 4px; padding-right: 4px;}\r\n"
    ".normalborder {vertical-align: top; border-right: none; border-left:none; border-top:none; border-bottom: "
    "none;border-width: thin; border-style: dotted;padding-left: 4px; padding-right: 4px;}</style>\r\n"
    "<table class=\"default\" style=\"border-collapse: collapse;\" bgcolor=#FFFFFF  border=\"1\" frame=box "
    "cellspacing=\"0\">\r\n");

// The cells of each node row of an HTML export: a row is " <tr ...>", a line end, the cells and
// " </tr>".
QStringList HtmlRows(const QString& html) {
    // Splitting at line ends works because an export puts the cells of a node row on one line; a
    // cell text with a CR LF of its own would break the pairing. The header row has another class
    // and is passed over. The last six characters cut off are " </tr>".
    QStringList rows;
    const QStringList lines = html.split(QStringLiteral("\r\n"));
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == QLatin1String(" <tr class=\"default\">")) {
            EXPECT_TRUE(lines[i + 1].endsWith(QLatin1String(" </tr>")));
            rows << lines[i + 1].chopped(6);
        }
    return rows;
}

// An RFC 4180 reader: fields separated by Sep, quoted fields may hold anything with "" for a quote;
// records end with CR LF (a last record without one counts too).
std::vector<QStringList> ReadCSV(const QString& text, QChar sep) {
    // Runs over the text once with two states, inside and outside quotes. The quoted state is
    // tested first, so separators and line ends within quotes become part of the field and do not
    // end it.
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    // The second flag tells whether anything was read since the last record ended. It is what
    // makes "a,b" and "a,b\r\n" both give one record, and an empty text none, where a plain check
    // for a non-empty field would lose a last record such as "a,".
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes in a row stand for one quote within the field, so the second is skipped
            // as well. Testing for a lone closing quote first would end the field at the first of
            // the pair: "say ""hi""" has to read back as say "hi".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            ++i;
            // Set back here and followed by continue, since the assignment at the end of the loop
            // would otherwise mark the finished record as a started one and add an empty record
            // after the last line end.
            any = false;
            continue;
        } else {
            field += c;
        }
        any = true;
    }
    if (any) {
        record << field;
        records.push_back(record);
    }
    return records;
}

// Whether the RTF's braces pair up, counting neither escaped ones nor those inside \'hh.
bool BracesBalance(const QByteArray& rtf) {
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// Changes the process-wide default locale for one scope. A default-constructed QLocale is a copy
// of the current default, and the member is initialised before the constructor body replaces that
// default, so previous holds the locale to put back. Nested objects undo each other in reverse
// order.
struct DefaultLocale {
    QLocale previous;
    explicit DefaultLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

}  // namespace

// ---- HTML ----

TEST(LazyTreeHtmlExport, AnEmptyTreeGivesTheStyleBlockTheTableLineAndTheHeaderRowWithColumns) {
    ExportTree plain;
    EXPECT_EQ(plain.tree.ContentToHTML(tstAll), kHtmlPrologue + "</table>");

    ExportTree columns(2);
    columns.tree.Header().Columns()[1].SetAlignment(TAlignment::taRightJustify);
    // The button colour depends on the platform's palette, so it is asked for here and not written
    // out as a literal. QColor::name gives lower-case hex digits while the export writes
    // upper-case ones.
    const QString face = plat::ToQColor(plat::clBtnFace).name().toUpper();
    EXPECT_EQ(columns.tree.ContentToHTML(tstAll),
              kHtmlPrologue + "<tr class=\"header\" style=\"padding-left: 4px; padding-right: 4px;\">\r\n" +
                  "<th height=\"19px\" align=left bgcolor=" + face + " width=\"100px\">A</th>" +
                  "<th height=\"19px\" align=right bgcolor=" + face + " width=\"100px\">B</th></tr>\r\n</table>");
}

TEST(LazyTreeHtmlExport, LevelsGiveIndentationCellsAndColspans) {
    ExportTree t;
    // The chain takes levels 0 to 3, so the tree is 4 levels wide. A text spans what its own
    // indentation leaves over: "a" at level 0 spans 4 cells, "c" at level 2 spans 4 - 2 = 2, and
    // "d" spans 1, which is written without the attribute. "e" adds a second branch that does not
    // deepen the tree.
    const auto chain = t.Chain({"a", "b", "c", "d"});
    t.Add(nullptr, "e");
    const QStringList rows = HtmlRows(t.tree.ContentToHTML(tstAll));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], " <td class=\"normalborder\"  height=\"18px\" align=left colspan=\"4\">a</td>");
    // Level 2 of a tree 3 deep: two indentation cells, the first with the class and the height.
    EXPECT_EQ(rows[2],
              " <td height=\"18px\" class=\"normalborder\">&nbsp;</td> <td>&nbsp;</td>"
              " <td class=\"normalborder\"  height=\"18px\" align=left colspan=\"2\">c</td>");
    // The deepest node spans nothing.
    EXPECT_EQ(rows[3],
              " <td height=\"18px\" class=\"normalborder\">&nbsp;</td> <td>&nbsp;</td> <td>&nbsp;</td>"
              " <td class=\"normalborder\"  height=\"18px\" align=left>d</td>");

    // A flat tree: no colspan anywhere, no indentation.
    ExportTree flat(1);
    flat.Add(nullptr, "x");
    flat.Add(nullptr, "y");
    const QString html = flat.tree.ContentToHTML(tstAll);
    EXPECT_FALSE(html.contains(QStringLiteral("colspan")));
    EXPECT_FALSE(html.contains(QStringLiteral("&nbsp;")));
    EXPECT_EQ(HtmlRows(html).size(), 2);
    (void)chain;
}

TEST(LazyTreeHtmlExport, ARefusedNodeStillCountsForTheDepthAndColumnsColourTheirIndentation) {
    ExportTree t(2);
    const auto chain = t.Chain({"a", "b", "c", "d"});
    t.tree.Header().SetMainColumn(0);
    t.tree.OnBeforeNodeExport = [&](TBaseLazyTree*, TLTExportType type, PLazyNode n) {
        EXPECT_EQ(type, etHTML);
        // Refuses the deepest node, "d". The header still spans 4 and "c" still 2; if the refused
        // node were left out when the depth is measured, they would be 3 and 1, and the column
        // widths would depend on the answers given later by the handler.
        return n != chain[3];
    };
    const QString html = t.tree.ContentToHTML(tstAll);
    EXPECT_TRUE(html.contains(QStringLiteral("<th height=\"19px\" align=left colspan=\"4\" bgcolor=")));
    QStringList rows = HtmlRows(html);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].contains(QStringLiteral("align=left colspan=\"2\">c</td>"))) << rows[2].toStdString();

    // A column with a colour of its own colours its indentation cells and its cells.
    auto& col = t.tree.Header().Columns()[0];
    // A column takes the tree's colour as long as coParentColor is set, so the option has to go
    // for the colour set next to reach the document. The second column keeps the option, and its
    // cells carry no bgcolor.
    col.SetOptions(col.Options() - coParentColor);
    col.SetColor(plat::RGB(0x12, 0x34, 0x56));
    t.tree.OnBeforeNodeExport = nullptr;
    rows = HtmlRows(t.tree.ContentToHTML(tstAll));
    ASSERT_EQ(rows.size(), 4);
    // "b" is at level 1 of 4, so it has one indentation cell and spans 3. With columns the
    // indentation cell has the noborder class and a width of its own, unlike the cells of a tree
    // without columns. The last cell is empty because the row holds just one text.
    EXPECT_EQ(rows[1],
              "<td class=\"noborder\" width=\"18\" height=\"18px\" bgcolor=#123456>&nbsp;</td>"
              " <td class=\"normalborder\"  height=\"18px\" align=left colspan=\"3\" bgcolor=#123456>b</td>"
              " <td class=\"normalborder\"  height=\"18px\" align=left></td>");
}

TEST(LazyTreeHtmlExport, ACellFontChangedByOnPaintTextGoesInlineWithoutBraces) {
    ExportTree t;
    t.Add(nullptr, "plain");
    PLazyNode bold = t.Add(nullptr, "bold");
    // The handler works on the tree's own canvas. The exporter compares the font after the call
    // with the default one: the first node leaves it alone and gets no style attribute, the second
    // gets the complete font inline. The change must not carry over to later cells or to painting.
    t.tree.OnPaintText = [&](TCustomLazyStringTree*, TCanvas* canvas, PLazyNode n, TColumnIndex, TVSTTextType) {
        if (n == bold) {
            canvas->Font().SetStyle(canvas->Font().Style().include(plat::fsBold));
            canvas->Font().SetColor(plat::RGB(255, 0, 0));
        }
    };
    const QStringList rows = HtmlRows(t.tree.ContentToHTML(tstAll));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], " <td class=\"normalborder\"  height=\"18px\" align=left>plain</td>");
    EXPECT_EQ(rows[1],
              " <td class=\"normalborder\"  style=\"font-family: 'Arial'; font-size: 9pt; font-style: normal; "
              "font-weight: bold; text-decoration: none; color: #FF0000;\" height=\"18px\" align=left>bold</td>");
    // The canvas has the tree's font again.
    EXPECT_FALSE(t.tree.Canvas().Font().Style().contains(plat::fsBold));
}

TEST(LazyTreeHtmlExport, TextsFromTheApplicationAreEscaped) {
    ExportTree t(1);
    t.tree.Header().Columns()[0].SetText(QStringLiteral("<i>\"&"));
    // Gives the node a cell text and a static text that would both be read as markup. They end up
    // in one cell, the static text after a blank, and each is escaped on its own.
    t.Add(nullptr, {QStringLiteral("<b>&\"")}, QStringLiteral("</td>"));
    auto options = t.tree.StringTreeOptions().StringOptions();
    t.tree.StringTreeOptions().SetStringOptions(options + TLTStringOption::toShowStaticText);
    t.tree.Font().SetName(QStringLiteral("x'</style><script>&"));
    const QString html = t.tree.ContentToHTML(tstAll, QStringLiteral("<b>&\""));
    EXPECT_TRUE(html.contains(QStringLiteral(">&lt;b&gt;&amp;&quot; &lt;/td&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">&lt;i&gt;&quot;&amp;</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral(" caption=\"&lt;b&gt;&amp;&quot;\" border=")));
    // Inside the style block entities are not decoded, so the font name is escaped the CSS way, as
    // a backslash, the hex code and a blank that ends the number. The quote U+0027 becomes "\27 "
    // and the less-than sign "\3c ". Without this the name could end the string or the style
    // element.
    EXPECT_TRUE(html.contains(QStringLiteral(".default{font-family: 'x\\27 \\3c /style\\3e \\3c script\\3e \\26 ';")));
    // Only the exporter's own tags remain.
    QStringList tags;
    // Gathers the name of each tag that a browser would see, opening or closing. An unescaped text
    // would add "b", "i", "script" or another name to the list, so this also catches places in the
    // document the checks above do not look at.
    for (const auto& m : QRegularExpression(QStringLiteral("<(/?[A-Za-z]+)")).globalMatch(html)) tags << m.captured(1);
    tags.removeDuplicates();
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"/style", "/table", "/td", "/th", "/tr", "META", "style", "table", "td", "th", "tr"}));
}

TEST(LazyTreeHtmlExport, RightToLeftColumnsAreMirroredAndMarked) {
    ExportTree t(1);
    auto& col = t.tree.Header().Columns()[0];
    col.SetBiDiMode(TColumnBiDiMode::bdRightToLeft);
    // Left alignment in a right-to-left column means the side where reading ends, hence
    // align=right in both the header and the cell. Swapping it in just one of the two would set
    // the caption apart from its texts.
    col.SetAlignment(TAlignment::taLeftJustify);
    t.Add(nullptr, "x");
    const QString html = t.tree.ContentToHTML(tstAll);
    EXPECT_TRUE(html.contains(QStringLiteral("<th height=\"19px\" dir=\"rtl\" align=right bgcolor=")));
    EXPECT_EQ(HtmlRows(html).value(0), " <td class=\"normalborder\"  height=\"18px\" dir=\"rtl\" align=right>x</td>");
}

// ---- Which nodes ----

TEST(LazyTreeExportWalk, SourcesAndExportModesChooseTheNodes) {
    struct Case {
        const char* name;
        TVSTTextSourceType source;
        TLTExportMode mode;
        QStringList expected;
    };
    // The tree of each case is a (expanded) with child a1, and b (collapsed) with child b1.
    // Selected are a1 and b, checked are a and b1, so neither set follows from the parents' state.
    // "visible" and "modeExpansion" lose b1 because its parent is collapsed, and keep a1.
    const Case cases[] = {
        {"all", tstAll, TLTExportMode::emAll, {"a", "a1", "b", "b1"}},
        {"selected", tstSelected, TLTExportMode::emAll, {"a1", "b"}},
        {"checked", tstChecked, TLTExportMode::emAll, {"a", "b1"}},
        {"visible", tstVisible, TLTExportMode::emAll, {"a", "a1", "b"}},
        {"initialized", tstInitialized, TLTExportMode::emAll, {"a", "a1", "b", "b1"}},
        {"modeChecked", tstAll, TLTExportMode::emChecked, {"a", "b1"}},
        {"modeUnchecked", tstAll, TLTExportMode::emUnchecked, {"a1", "b"}},
        {"modeSelected", tstAll, TLTExportMode::emSelected, {"a1", "b"}},
        {"modeExpansion", tstAll, TLTExportMode::emVisibleDueToExpansion, {"a", "a1", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tree of its own for each case, because the export mode and the handler stay set on the
        // tree and would reach into the next case.
        ExportTree t;
        PLazyNode a = t.Add(nullptr, "a");
        PLazyNode a1 = t.Add(a, "a1");
        PLazyNode b = t.Add(nullptr, "b");
        PLazyNode b1 = t.Add(b, "b1");
        t.tree.SetExpanded(a, true);
        for (PLazyNode n : {a, a1, b, b1}) t.tree.SetCheckType(n, TCheckType::ctCheckBox);
        // Parent and child get opposite states in both branches. A walk that skipped the children
        // of a node it does not export would miss b1 in the checked cases and a1 in the unchecked
        // one.
        t.tree.SetCheckState(a, TCheckState::csCheckedNormal);
        t.tree.SetCheckState(b1, TCheckState::csCheckedNormal);
        t.tree.SetCheckState(a1, TCheckState::csUncheckedNormal);
        t.tree.SetCheckState(b, TCheckState::csUncheckedNormal);
        t.tree.AddToSelection(a1);
        t.tree.AddToSelection(b);
        t.tree.TreeOptions().SetExportMode(c.mode);
        QStringList seen;
        // The custom export writes no document and just reports nodes, so the order in which this
        // event arrives is the order of the walk itself, free of any formatting.
        t.tree.OnNodeExport = [&](TBaseLazyTree*, TLTExportType, PLazyNode n) {
            seen << t.tree.Text(n);
            return true;
        };
        t.tree.ContentToCustom(c.source);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(LazyTreeExportWalk, ACancelEndsTheDocumentNormallyAndAFailureClosesTheOperation) {
    ExportTree t;
    PLazyNode first = t.Add(nullptr, "first");
    t.Add(nullptr, "second");
    t.tree.OnBeforeNodeExport = [&](TBaseLazyTree* sender, TLTExportType, PLazyNode n) {
        // Cancelling from inside the event does not drop the current node: "first" is still
        // written whole, then the walk stops before "second" and the closing tags follow. The
        // caller gets a well-formed, shorter document and no exception.
        if (n == first) sender->CancelOperation();
        return true;
    };
    const QString html = t.tree.ContentToHTML(tstAll);
    EXPECT_TRUE(html.endsWith(QStringLiteral(">first</td> </tr>\r\n</table>")));
    EXPECT_FALSE(html.contains(QStringLiteral("second")));
    // The handler is still set, so this second export is cancelled at the same node. The tree has
    // no columns and therefore no header row, which makes the single \row that of the first node.
    const QByteArray rtf = t.tree.ContentToRTF(tstAll);
    EXPECT_TRUE(rtf.endsWith("\\cell\\row\r\n\\pard\\par}"));
    EXPECT_EQ(rtf.count("\\row"), 1);
    EXPECT_EQ(t.tree.OperationCount(), 0u);
    // The next export starts uncancelled.
    t.tree.OnBeforeNodeExport = nullptr;
    EXPECT_EQ(HtmlRows(t.tree.ContentToHTML(tstAll)).size(), 2);

    // Throws after the node's cells were written, when the paint handler below has already put
    // another font on the canvas. The exception has to reach the caller, and on its way the
    // operation count must return to zero and the canvas font to the tree's own.
    t.tree.OnAfterNodeExport = [](TBaseLazyTree*, TLTExportType, PLazyNode) -> bool { throw std::runtime_error("disk"); };
    t.tree.OnPaintText = [](TCustomLazyStringTree*, TCanvas* canvas, PLazyNode, TColumnIndex, TVSTTextType) {
        canvas->Font().SetName(QStringLiteral("Courier"));
    };
    EXPECT_THROW(t.tree.ContentToRTF(tstAll), std::runtime_error);
    EXPECT_EQ(t.tree.OperationCount(), 0u);
    EXPECT_EQ(t.tree.Canvas().Font().Name(), QStringLiteral("Arial"));
}

// A text handler that deleted the node being exported or the next one during an export left the
// walk on freed nodes; now the deletion is refused with an assertion and the document is the one
// made without it, in each format.
TEST(LazyTreeExportWalk, ExportHandlersCannotDeleteNodesUnderTheWalk) {
    for (int format = 0; format < 3; ++format) {
        for (bool next : {false, true}) {
            SCOPED_TRACE(QStringLiteral("format %1, %2").arg(format).arg(next ? "next" : "itself").toStdString());
            ExportTree t;
            PLazyNode first = t.Add(nullptr, "first");
            t.Add(nullptr, "second");
            t.Add(nullptr, "third");
            auto run = [&] {
                return format == 0   ? t.tree.ContentToHTML(tstAll)
                       : format == 1 ? QString::fromLatin1(t.tree.ContentToRTF(tstAll))
                                     : t.tree.ContentToText(tstAll, QStringLiteral(","));
            };
            // The reference is made with the plain handler on the same tree, before the handler
            // that tries to delete is installed. Any difference in the second run is then due to
            // the attempt alone.
            const QString expected = run();
            int refusals = 0;
            bool done = false;
            auto text = t.tree.OnGetText;
            t.tree.OnGetText = [&](TCustomLazyStringTree* sender, PLazyNode n, TColumnIndex c, TVSTTextType type,
                                   QString& s) {
                // The text of a node can be asked for more than once in an export, so exchange
                // lets the attempt happen on the first call only. That is why exactly one refusal
                // is expected below.
                if (n == first && !std::exchange(done, true)) {
                    // The assertion is caught inside the handler. Left uncaught it would end the
                    // export, and there would be no document to compare; caught, the export goes
                    // on and the handler still answers the text.
                    try {
                        sender->DeleteNode(next ? n->NextSibling : n);
                    } catch (const ELazyTreeAssertion&) {
                        ++refusals;
                    }
                }
                text(sender, n, c, type, s);
            };
            EXPECT_EQ(run(), expected);
            EXPECT_EQ(refusals, 1);
            EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        }
    }
}

// A handler that deleted a column during an export left the walk's cells on the freed column (its
// caption, alignment, colour and options were read after the handler); now the deletion is refused
// with an assertion and the document is the one made without it.
TEST(LazyTreeExportWalk, ExportHandlersCannotDeleteColumnsUnderTheWalk) {
    enum Handler { BeforeColumn, ColumnEvent, GetText, PaintText, NodeEvent };
    const struct {
        const char* name;
        Handler handler;
    } handlers[] = {{"before-column", BeforeColumn}, {"column", ColumnEvent}, {"text", GetText},
                    {"paint-text", PaintText},        {"node", NodeEvent}};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.csv"));
    for (const auto& h : handlers) {
        for (int format = 0; format < 5; ++format) {
            SCOPED_TRACE(QStringLiteral("%1, format %2").arg(h.name).arg(format).toStdString());
            ExportTree t(2);
            // With hoVisible the custom export also fires its header and column events, as the
            // custom export test further down shows. Without it the column handlers would not be
            // reached in that format.
            t.tree.Header().SetOptions(t.tree.Header().Options() + hoVisible);
            PLazyNode a = t.Add(nullptr, QStringList{"a0", "a1"});
            t.Add(a, QStringList{"b0", "b1"});
            QStringList events;
            t.tree.OnNodeExport = [&](TBaseLazyTree*, TLTExportType, PLazyNode n) {
                // Asking for the text of column 1 sends a request through OnGetText, so the text
                // handler also runs in the custom format, which by itself writes no texts. It also
                // makes a removed column show in the events.
                events << t.tree.Text(n, 1);
                return true;
            };
            t.tree.OnColumnExport = [&](TBaseLazyTree*, TLTExportType, TLazyTreeColumn* c) { events << c->Text(); };
            // Turns each format into one string so that all five can be compared alike. The events
            // are cleared first because the handlers that collect them run in other formats too;
            // the custom format has no other result than these events.
            auto run = [&] {
                events.clear();
                switch (format) {
                    case 0: return t.tree.ContentToHTML(tstAll);
                    case 1: return QString::fromLatin1(t.tree.ContentToRTF(tstAll));
                    case 2: return t.tree.ContentToText(tstAll, QStringLiteral(","));
                    case 3: t.tree.ContentToCustom(tstAll); return events.join(u'|');
                    default: {
                        EXPECT_TRUE(t.tree.SaveToCSVFile(file, true));
                        QFile f(file);
                        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                        return QString::fromUtf8(f.readAll());
                    }
                }
            };
            const QString expected = run();
            int refusals = 0, calls = 0;
            auto remove = [&](TBaseLazyTree* sender) {
                // Counts all calls but tries the deletion on the first one. The count is used at
                // the end to tell a handler that was refused from one that this format never
                // called.
                if (calls++ > 0) return;
                try {
                    sender->Header().Columns().Delete(0);
                } catch (const ELazyTreeAssertion&) {
                    ++refusals;
                }
            };
            switch (h.handler) {
                case BeforeColumn:
                    t.tree.OnBeforeColumnExport = [&](TBaseLazyTree* s, TLTExportType, TLazyTreeColumn*) { remove(s); };
                    break;
                case ColumnEvent: {
                    // The wrapped handler is copied into the new one. A capture by reference would
                    // name a variable that is gone when this case ends, and reading
                    // t.tree.OnColumnExport later would find the wrapper itself and recurse.
                    auto inner = t.tree.OnColumnExport;
                    t.tree.OnColumnExport = [&, inner](TBaseLazyTree* s, TLTExportType type, TLazyTreeColumn* c) {
                        remove(s);
                        inner(s, type, c);
                    };
                    break;
                }
                case GetText: {
                    auto inner = t.tree.OnGetText;
                    t.tree.OnGetText = [&, inner](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex c,
                                                  TVSTTextType type, QString& text) {
                        remove(s);
                        inner(s, n, c, type, text);
                    };
                    break;
                }
                case PaintText:
                    t.tree.OnPaintText = [&](TCustomLazyStringTree* s, TCanvas*, PLazyNode, TColumnIndex,
                                             TVSTTextType) { remove(s); };
                    break;
                case NodeEvent:
                    t.tree.OnBeforeNodeExport = [&](TBaseLazyTree* s, TLTExportType, PLazyNode) {
                        remove(s);
                        return true;
                    };
                    break;
            }
            EXPECT_EQ(run(), expected);
            // Not every handler fires in every format, and where it did not there is nothing to
            // refuse. The test thus stays right for combinations without a call, while any call
            // has to meet exactly one refusal.
            EXPECT_EQ(refusals, calls > 0 ? 1 : 0);
            EXPECT_EQ(t.tree.Header().Columns().Count(), 2);
        }
    }
}

// ---- RTF ----

TEST(LazyTreeRtfExport, AnEmptyTreeIsThePrefixTheCellsTheHeaderRowAndAnEmptyParagraph) {
    const int ppi = [] {
        TLazyStringTree probe;
        return probe.logicalDpiX();
    }();
    // RTF measures in twips, 1440 to the inch, and the pixels per inch depend on the screen the
    // test runs on. At 96 pixels per inch 100 pixels would be 100 * 1440 / 96 = 1500 twips.
    auto twips = [&](int pixels) { return QByteArray::number(qRound64(double(pixels) * 1440 / ppi)); };
    {
        // The paper size follows the default locale. United States gives Letter on its side: 15840
        // by 12240 twips are 11 by 8.5 inches. The block ends the object's life, so the German
        // locale below starts from the original default.
        DefaultLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportTree plain;
        EXPECT_EQ(plain.tree.ContentToRTF(tstAll),
                  "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl}{\\colortbl;}\\paperw15840\\paperh12240"
                  "\\margl720\\margr720\\margt720\\margb720\\uc1\\trowd\\trgaph70\\cellx" +
                      twips(plain.tree.viewport()->width()) + "\\pard\\par}");
    }
    // Germany gives A4 on its side, 16840 by 11907 twips, or about 297 by 210 millimetres.
    DefaultLocale de(QLocale(QLocale::German, QLocale::Germany));
    ExportTree columns(2);
    columns.tree.Header().Columns()[1].SetWidth(50);
    columns.tree.Header().Columns()[1].SetCaptionAlignment(TAlignment::taCenter);
    // \cellx gives the right edge of a cell counted from the start of the row, so the widths 100
    // and 50 appear as 100 and 150. \fs counts half points: the header's 8 points are \fs16. The
    // second caption just changes the alignment, as font, colour and size stay selected.
    EXPECT_EQ(columns.tree.ContentToRTF(tstAll),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red0\\green0\\blue128;}"
              "\\paperw16840\\paperh11907\\margl720\\margr720\\margt720\\margb720"
              "\\uc1\\trowd\\trgaph70\\cellx" +
                  twips(100) + "\\cellx" + twips(150) +
                  "\\pard\\intbl\\ql\\f0\\cf1\\fs16 \\u65\\'3f\\cell\\qc \\u66\\'3f\\cell\\row\\pard\\par}");
}

TEST(LazyTreeRtfExport, TextsAreUnicodeEscapesOfSignedUnits) {
    const struct {
        const char* name;
        QString text;
        QByteArray escaped;
    } cases[] = {
        {"letters", QStringLiteral("ab"), "\\u97\\'3f\\u98\\'3f"},
        {"euro", QString(QChar(0x20AC)), "\\u8364\\'3f"},
        {"replacement", QString(QChar(0xFFFD)), "\\u-3\\'3f"},
        {"lineBreaks", QStringLiteral("a\r\nb"), "\\u97\\'3f{\\par}\\u98\\'3f"},
        {"braces", QStringLiteral("{\\}"), "\\u123\\'3f\\u92\\'3f\\u125\\'3f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTree t;
        t.Add(nullptr, c.text);
        const QByteArray rtf = t.tree.ContentToRTF(tstAll);
        EXPECT_TRUE(rtf.contains("\\pard\\intbl\\f0\\cf1\\fs18 " + c.escaped + "\\cell\\row\r\n")) << rtf.toStdString();
    }
}

TEST(LazyTreeRtfExport, FontsAndColoursAreDeclaredOnceAndSelectedOnChange) {
    ExportTree t;
    const auto chain = t.Chain({"a", "b", "c"});
    PLazyNode styled = t.Add(nullptr, "d");
    t.Add(nullptr, "e");
    t.tree.OnPaintText = [&](TCustomLazyStringTree*, TCanvas* canvas, PLazyNode n, TColumnIndex, TVSTTextType) {
        if (n != styled) return;
        canvas->Font().SetStyle({plat::fsBold, plat::fsItalic, plat::fsUnderline});
        canvas->Font().SetColor(plat::RGB(1, 2, 3));
        // Font names are compared without regard to case, so this adds no second entry to the font
        // table, and \f0 need not be selected again for the row.
        canvas->Font().SetName(QStringLiteral("ARIAL"));  // the same font in another letter case
        canvas->Font().SetHeight(16);                     // a cell height in pixels
    };
    const QByteArray rtf = t.tree.ContentToRTF(tstAll);
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red1\\green2\\blue3;}"));
    EXPECT_EQ(rtf.count("\\f0"), 2);  // declared and selected once
    // Starts at the first node row, as a tree without columns has no header row. Splitting at the
    // line feed leaves the carriage return at the end of each piece, which is why the expected
    // rows end in \r. The closing part of the document is one more piece.
    const QList<QByteArray> rows = rtf.mid(rtf.indexOf("\\pard\\intbl")).split('\n');
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows[0], "\\pard\\intbl\\f0\\cf1\\fs18 \\u97\\'3f\\cell\\row\r");
    // The indentation's blank, then the one that ends the (here empty) font words.
    EXPECT_EQ(rows[1], "\\pard\\intbl\\tab  \\u98\\'3f\\cell\\row\r");
    EXPECT_EQ(rows[2], "\\pard\\intbl\\tab\\tab  \\u99\\'3f\\cell\\row\r");
    // 16 pixels are 12 points at 96 pixels per inch.
    const int points = (16 * 72 + t.tree.logicalDpiX() / 2) / t.tree.logicalDpiX();
    // At 96 pixels per inch the size is (16 * 72 + 48) / 96 = 12 points, written as \fs24.
    // Underline, italic and bold are switched off again before \cell, so the next row need not
    // know about them.
    EXPECT_EQ(rows[3], "\\pard\\intbl\\ul\\i\\b\\cf2\\fs" + QByteArray::number(points * 2) +
                           " \\u100\\'3f\\ul0\\i0\\b0\\cell\\row\r");
    // Back to the first colour and size, but without \f0: the exporter remembers the selected
    // font, colour and size separately across rows and writes just those that differ.
    EXPECT_EQ(rows[4], "\\pard\\intbl\\cf1\\fs18 \\u101\\'3f\\cell\\row\r");
    (void)chain;
}

// A font's height comes from a header stream or a handler unbounded; the size the RTF writes for it
// overflowed at the extremes. It now stays within what an RTF reader's 16-bit number holds.
TEST(LazyTreeRtfExport, FontSizesAtTheLimitsOfTheHeightStayWithinTheFormat) {
    // The smallest int has no positive counterpart, so negating it overflows; the value one above
    // it is the lowest that can be negated. The largest int overflows as soon as it is multiplied
    // on the way from pixels to half points.
    const int heights[] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                           std::numeric_limits<int>::min() + 1};
    for (int height : heights) {
        SCOPED_TRACE(height);
        ExportTree t(1);
        t.tree.Header().SetOptions(t.tree.Header().Options() + hoVisible);
        t.tree.Header().Font().SetHeight(height);
        t.Add(nullptr, QStringList{"a"});
        t.tree.OnPaintText = [&](TCustomLazyStringTree*, TCanvas* canvas, PLazyNode, TColumnIndex, TVSTTextType) {
            canvas->Font().SetHeight(height);
        };
        const QByteArray rtf = t.tree.ContentToRTF(tstAll);
        const QRegularExpression fs(QStringLiteral("\\\\fs(-?\\d+) "));
        // Counted as well as checked, since a document without any \fs would pass the range checks
        // unnoticed.
        int sizes = 0;
        for (auto it = fs.globalMatch(QString::fromLatin1(rtf)); it.hasNext(); ++sizes) {
            const qlonglong halfPoints = it.next().captured(1).toLongLong();
            EXPECT_GE(halfPoints, 0);
            EXPECT_LE(halfPoints, 32767);
        }
        EXPECT_EQ(sizes, 1);  // the header's and the cell's font are the same size
    }
}

TEST(LazyTreeRtfExport, OnlyHeaderCellsWriteLeftAlignmentAndStaticTextFollowsInItsFont) {
    ExportTree t(2);
    t.tree.Header().Columns()[1].SetAlignment(TAlignment::taRightJustify);
    t.Add(nullptr, {"l", "r"}, QStringLiteral("s"));
    auto options = t.tree.StringTreeOptions().StringOptions();
    t.tree.StringTreeOptions().SetStringOptions(options + TLTStringOption::toShowStaticText);
    t.tree.OnPaintText = [](TCustomLazyStringTree*, TCanvas* canvas, PLazyNode, TColumnIndex, TVSTTextType type) {
        if (type == TVSTTextType::ttStatic) canvas->Font().SetColor(plat::RGB(0, 128, 0));
    };
    const QByteArray rtf = t.tree.ContentToRTF(tstAll);
    EXPECT_TRUE(rtf.contains("\\row\\pard\\intbl\\f1\\cf2\\fs18 \\u108\\'3f\\cf3 \\u32\\'3f\\u115\\'3f\\cell"
                             "\\pard\\intbl\\qr\\cf2 \\u114\\'3f\\cf3 \\u32\\'3f\\u115\\'3f\\cell\\row"))
        << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\pard\\intbl\\ql\\f0\\cf1\\fs16 \\u65\\'3f\\cell\\qr \\u66\\'3f\\cell\\row"));
}

TEST(LazyTreeRtfExport, FontNamesAreEscapedInTheFontTable) {
    ExportTree t;
    t.Add(nullptr, "x");
    t.tree.Font().SetName(QStringLiteral("Odd {Font} \\ä;"));
    const QByteArray rtf = t.tree.ContentToRTF(tstAll);
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0 Odd \\{Font\\} \\\\\\u228\\'3f\\'3b;}}")) << rtf.toStdString();
    EXPECT_TRUE(BracesBalance(rtf));
    // Nothing beyond ASCII in the whole document.
    for (char c : rtf) EXPECT_GE(int(c), 0);
}

// ---- Text ----

TEST(LazyTreeTextExport, LevelsBecomeLeadingAndTrailingSeparators) {
    // Without columns a node gets its level in leading separators and nothing after its text, so
    // lines may differ in length.
    ExportTree plain;
    plain.Chain({"x", "y"});
    EXPECT_EQ(plain.tree.ContentToText(tstAll, u';'), "x\r\n;y\r\n");
    EXPECT_EQ(plain.tree.ContentToUnicode(tstAll, u';'), "x\r\n;y\r\n");

    ExportTree columns(2);
    PLazyNode top = columns.Add(nullptr, {"a", "b"});
    columns.Add(top, {"c", "d"});
    columns.tree.Header().SetMainColumn(0);
    // With columns all lines have the same number of fields. The deepest level is 1, so the main
    // column takes two: "a" at level 0 has its filler after the text, "c" at level 1 has it
    // before. The header counts as level 0.
    EXPECT_EQ(columns.tree.ContentToText(tstAll, u'\t'), "A\t\tB\r\na\t\tb\r\n\tc\td\r\n");
    // With the main column last the header carries its indent as the lines do; a longer separator
    // is used whole.
    columns.tree.Header().SetMainColumn(1);
    EXPECT_EQ(columns.tree.ContentToText(tstAll, QStringLiteral("||")), "A||B||\r\na||b||\r\nc||||d\r\n");
}

// A node a text handler adds or shows during the export lies deeper than the depth measured before
// the walk: it keeps its leading fillers and gets no trailing ones (a wrapped count never ended).
TEST(LazyTreeTextExport, ANodeBroughtDeeperByTheTextHandlerGetsNoTrailingFillers) {
    struct Case {
        const char* name;
        TVSTTextSourceType source;
        bool childBefore;  // a collapsed child is there before the export
        // A plain function pointer, so the lambdas in the table may not capture; they get the tree
        // and the node as arguments. The call comes from inside the text handler, in the middle of
        // the export.
        void (*bring)(TLazyStringTree&, PLazyNode);
    };
    const Case cases[] = {
        {"a child added", tstAll, false, [](TLazyStringTree& t, PLazyNode top) { t.AddChild(top); }},
        {"a collapsed node expanded", tstVisible, true,
         [](TLazyStringTree& t, PLazyNode top) { t.SetExpanded(top, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTree t(2);
        PLazyNode top = t.Add(nullptr, {"a", "b"});
        if (c.childBefore) t.Add(top, {"a", "b"});
        t.tree.Header().SetMainColumn(0);
        auto text = t.tree.OnGetText;
        bool brought = false;
        t.tree.OnGetText = [&](TCustomLazyStringTree* sender, PLazyNode n, TColumnIndex col, TVSTTextType type,
                               QString& s) {
            // The flag is set before the change is made, so that a text request raised by the
            // change itself, or a later one for the same node, does not bring in another child.
            if (n == top && !std::exchange(brought, true)) c.bring(t.tree, top);
            text(sender, n, col, type, s);
        };
        // In a child process with a watchdog: the fault ran on without end.
        fflush(nullptr);
        // The child works on its own copy of the tree, so the node it adds does not exist in the
        // parent. A failed fork has to stop the test at once, as waiting for pid -1 would wait for
        // any child.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // SIGALRM ends the process by default, so an endless export is cut off after five
            // seconds and shows in the parent as an end by signal.
            alarm(5);
            // The added child was never given an index; the expected line takes its data to be 0,
            // which is the row of its parent. It has one leading separator and no more after its
            // texts. _exit leaves without running destructors or exit handlers, so the child does
            // not go on with the test program.
            _exit(t.tree.ContentToText(c.source, u';') == QStringLiteral("A;B\r\na;b\r\n;a;b\r\n") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "the export did not end: signal " << WTERMSIG(status);
        if (WIFEXITED(status)) EXPECT_EQ(WEXITSTATUS(status), 0) << "the text differs";
    }
}

TEST(LazyTreeTextExport, AnEmptySeparatorQuotesNothing) {
    // No text holds an empty separator: nothing is quoted, not even a text with quotes of its own.
    ExportTree t(2);
    t.Add(nullptr, {"a", "say \"hi\""});
    t.tree.Header().SetMainColumn(0);
    EXPECT_EQ(t.tree.ContentToText(tstAll, QString()), "AB\r\nasay \"hi\"\r\n");
}

TEST(LazyTreeTextExport, QuotingByTheSeparatorAndInTheCsvFormat) {
    struct Case {
        const char* name;
        int columns;
        QString text;
        QString tabText;  // ContentToText with a tab
        QString csvText;  // the "CSV" clipboard format's text with ","
    };
    // Plain text is quoted when it holds the separator, and quotes alone do not matter. The CSV
    // format also quotes for a quote or a line break. Once quoted, inner quotes are doubled in
    // both: a quote and a tab give """, the tab and a closing quote, for the tab in one format and
    // for the quote in the other.
    const Case cases[] = {
        {"columnsTab", 1, "a\tb", "A\r\n\"a\tb\"\r\n", "A\r\na\tb\r\n"},
        {"columnsComma", 1, "a,b", "A\r\na,b\r\n", "A\r\n\"a,b\"\r\n"},
        {"columnsQuote", 1, "say \"hi\"", "A\r\nsay \"hi\"\r\n", "A\r\n\"say \"\"hi\"\"\"\r\n"},
        {"columnsLineBreak", 1, "1\r\n2", "A\r\n1\r\n2\r\n", "A\r\n\"1\r\n2\"\r\n"},
        {"columnsTabAndQuote", 1, "\"\t", "A\r\n\"\"\"\t\"\r\n", "A\r\n\"\"\"\t\"\r\n"},
        {"noColumnsTab", 0, "a\tb", "a\tb\r\n", "a\tb\r\n"},
        {"noColumnsComma", 0, "a,b", "a,b\r\n", "\"a,b\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTree t(c.columns);
        PLazyNode n = t.Add(nullptr, c.text);
        t.tree.AddToSelection(n);
        EXPECT_EQ(t.tree.ContentToText(tstAll, u'\t'), c.tabText);
        // The block is in Windows-1252 and ends in a null byte, so the expected text is converted
        // and given one too. The separator is the tree's list separator, here left at the comma.
        const QByteArray csv = t.tree.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("CSV")), tstAll);
        EXPECT_EQ(csv, plat::toWindows1252(c.csvText) + '\0');
    }
}

TEST(LazyTreeTextExport, CsvValuesReadBackWholeWithAnyListSeparator) {
    ExportTree t(2);
    PLazyNode top = t.Add(nullptr, {"he said \"x;y\"", "line\r\nbreak"});
    t.Add(top, {"", "\"\""});
    t.tree.Header().Columns()[0].SetText(QStringLiteral("Na;me"));
    t.tree.Header().SetMainColumn(0);
    t.tree.SetListSeparator(u';');
    const uint16_t csv = RegisterClipboardFormat(QStringLiteral("CSV"));
    const QByteArray block = t.tree.ContentToClipboard(csv, tstAll);
    // The terminating null is cut off first; the reader would take it for one more record. The
    // reader is told the same separator as the tree, and a value with a semicolon has to come back
    // as one field.
    const auto records = ReadCSV(plat::fromWindows1252(block.chopped(1)), u';');
    ASSERT_EQ(records.size(), 3u);
    // There are three fields for two columns because the main column has a filler for the child
    // level. It follows the text in the header and the top node and comes first in the child's
    // record, whose second field is the empty cell itself.
    EXPECT_EQ(records[0], (QStringList{"Na;me", "", "B"}));
    EXPECT_EQ(records[1], (QStringList{"he said \"x;y\"", "", "line\r\nbreak"}));
    EXPECT_EQ(records[2], (QStringList{"", "", "\"\""}));
}

// ---- Clipboard blocks ----

TEST(LazyTreeClipboardExport, BlocksPerFormat) {
    ExportTree t;
    PLazyNode n = t.Add(nullptr, QStringLiteral("€ü日"));
    // Nothing selected: only the terminators.
    EXPECT_EQ(t.tree.ContentToClipboard(lazytree::CF_UNICODETEXT, tstSelected), QByteArray(2, '\0'));
    EXPECT_EQ(t.tree.ContentToClipboard(lazytree::CF_TEXT, tstSelected), QByteArray(1, '\0'));
    // A format this export does not make gives a null array. That is different from the blocks
    // above, which hold at least their terminator even when no node is selected.
    EXPECT_TRUE(t.tree.ContentToClipboard(2, tstAll).isNull());
    EXPECT_TRUE(t.tree.ContentToClipboard(lazytree::CF_LAZYTREE(), tstAll).isNull());

    t.tree.AddToSelection(n);
    // In Windows-1252 the euro sign is 0x80 and the u with diaeresis 0xFC; the third character has
    // no place there and becomes a question mark. The Unicode block below keeps all three as
    // little-endian pairs: five units and a two-byte terminator make 12 bytes.
    EXPECT_EQ(t.tree.ContentToClipboard(lazytree::CF_TEXT, tstSelected), QByteArray("\x80\xFC?\r\n", 5) + '\0');
    EXPECT_EQ(t.tree.ContentToClipboard(lazytree::CF_UNICODETEXT, tstSelected),
              QByteArray("\xAC\x20\xFC\x00\xE5\x65\r\0\n\0\0\0", 12));
    for (const char* rtf : {"Rich Text Format", "Rich Text Format Without Objects"})
        EXPECT_EQ(t.tree.ContentToClipboard(RegisterClipboardFormat(QString::fromLatin1(rtf)), tstSelected),
                  t.tree.ContentToRTF(tstSelected) + '\0');

    // The HTML block: the envelope's offsets cut out exactly the UTF-8 document.
    const QByteArray html = t.tree.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("HTML Format")), tstSelected);
    ASSERT_TRUE(html.endsWith('\0'));
    // Reads the eight digits after a name in the envelope. The names are searched with their
    // colon, so the comments that mark the fragment, which have none, are not mistaken for them.
    auto number = [&](const char* name) {
        const qsizetype at = html.indexOf(name) + qsizetype(qstrlen(name));
        return html.mid(at, 8).toInt();
    };
    EXPECT_EQ(html.mid(number("StartFragment:"), number("EndFragment:") - number("StartFragment:")),
              t.tree.ContentToHTML(tstSelected).toUtf8());
    // The offsets count the envelope and the document, and the null byte added for the clipboard
    // lies behind the end they give.
    EXPECT_EQ(number("EndHTML:"), html.size() - 1);
}

TEST(LazyTreeClipboardExport, TheHtmlEnvelopeOfAThousandBytes) {
    QByteArray fragment(1000, 'x');
    lazytree::MakeCFHTMLData(fragment);
    // The header takes 97 bytes and the opening tags 172, so the fragment starts at 269 and ends
    // at 1269; the closing 32 bytes lead to 1301. The offsets are counted in bytes from the start
    // of the block, header included.
    EXPECT_TRUE(fragment.startsWith("Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00001301\r\n"
                                    "StartFragment:00000269\r\nEndFragment:00001269\r\n"
                                    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"));
    EXPECT_EQ(fragment.size(), 1301);
    EXPECT_EQ(fragment.mid(269, 1269 - 269), QByteArray(1000, 'x'));
    EXPECT_TRUE(fragment.mid(97, 269 - 97).endsWith("<body><!--StartFragment-->"));
    EXPECT_TRUE(fragment.endsWith("<!--EndFragment--></body></html>"));
}

// Offsets of nine digits (a fragment of about 100 MB, the HTML copy of a tree of a million rows):
// every number takes as many digits and every offset counts the longer header, so a reader that
// seeks to them finds the document's parts; one byte less keeps the eight digits.
TEST(LazyTreeClipboardExport, TheEnvelopesOffsetsPointAtItsPartsWhenTheyTakeNineDigits) {
    // The envelope adds 301 bytes with eight-digit numbers. 99,999,698 + 301 = 99,999,999 still
    // fits; one byte more makes 100,000,000, and the four numbers then lengthen the header by four
    // bytes, which shift all the offsets.
    for (const qsizetype length : {qsizetype(99'999'698), qsizetype(99'999'699)}) {
        QByteArray block(length, 'x');
        lazytree::MakeCFHTMLData(block);
        const int digits = length == 99'999'698 ? 8 : 9;
        auto number = [&](const char* name) {
            const qsizetype at = block.indexOf(name);
            EXPECT_GE(at, 0) << name;
            const qsizetype from = at + qsizetype(qstrlen(name));
            const qsizetype end = block.indexOf("\r\n", from);
            EXPECT_EQ(end - from, digits) << name << " at " << length;
            return block.mid(from, end - from).toLongLong();
        };
        // The fragment holds nothing but the letter x, so each marker is found just where the
        // envelope put it. The 20 added below is the length of the start marker, as the fragment
        // begins after it.
        EXPECT_EQ(number("StartHTML:"), block.indexOf("<!DOCTYPE")) << length;
        EXPECT_EQ(number("StartFragment:"), block.indexOf("<!--StartFragment-->") + 20) << length;
        EXPECT_EQ(number("EndFragment:"), block.lastIndexOf("<!--EndFragment-->")) << length;
        EXPECT_EQ(number("EndHTML:"), block.size()) << length;
    }
}

TEST(LazyTreeClipboardExport, TheDataObjectHandsOutTheTextFormatsOfTheCopiedNodes) {
    ExportTree t(2);
    PLazyNode a = t.Add(nullptr, {"a,1", "€"});
    t.Add(nullptr, {"not copied", "-"});
    t.tree.SetClipboardFormats({"Plain text", "Unicode text", "CSV", "HTML Format", "Rich Text Format"});
    t.tree.AddToSelection(a);
    t.tree.CopyToClipboard();
    // The selection moves on; the copied nodes are what the clipboard renders.
    t.tree.ClearSelection();
    const QMimeData* data = plat::clipboard().Get();
    ASSERT_NE(data, nullptr);
    // The data object's text/plain and text/csv are UTF-8, where the euro sign takes three bytes,
    // while the clipboard blocks of the same names use Windows-1252. None of them carries a
    // terminating null here.
    EXPECT_EQ(data->data("text/plain"), QByteArray("A\tB\r\na,1\t\xE2\x82\xAC\r\n"));
    EXPECT_EQ(data->data("text/plain;charset=windows-1252"), QByteArray("A\tB\r\na,1\t\x80\r\n"));
    EXPECT_EQ(data->data("text/csv"), QByteArray("A,B\r\n\"a,1\",\xE2\x82\xAC\r\n"));
    EXPECT_TRUE(data->data("text/html").startsWith("<META http-equiv="));
    EXPECT_TRUE(data->data("text/html").contains(">\xE2\x82\xAC</td>"));
    EXPECT_FALSE(data->data("text/html").contains("not copied"));
    EXPECT_TRUE(data->data("text/rtf").startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(data->data("text/rtf").contains("\\u8364\\'3f"));
    // The clipboard belongs to the application and renders from the tree on request, so the copy
    // is withdrawn before the tree goes out of scope. It also keeps this copy from being seen by
    // the next test.
    t.tree.CancelCutOrCopy();
    plat::clipboard().Clear();
}

TEST(LazyTreeClipboardExport, ARenderingThatFailsGivesNoDataAndIsCounted) {
    ExportTree t(1);
    PLazyNode a = t.Add(nullptr, QStringLiteral("a"));
    t.tree.SetClipboardFormats({"Plain text", "Unicode text"});
    t.tree.AddToSelection(a);
    t.tree.CopyToClipboard();
    // The text handler fails by the time a reader asks for the data.
    t.tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString&) {
        throw std::runtime_error("no text");
    };
    const QMimeData* data = plat::clipboard().Get();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(t.tree.SuppressedErrors(), 0u);
    EXPECT_TRUE(data->data("text/plain").isEmpty());
    EXPECT_EQ(t.tree.SuppressedErrors(), 1u);
    t.tree.CancelCutOrCopy();
    plat::clipboard().Clear();
}

// ---- CSV file ----

TEST(LazyTreeCsvFile, TopLevelNodesEveryColumnQuotedInUtf8) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ExportTree t(2);
    // An empty file name is answered with false, while a path that cannot be created throws, as
    // the end of this test shows.
    EXPECT_FALSE(t.tree.SaveToCSVFile({}, true));

    // Empty texts are one blank; children never appear.
    t.tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) { text.clear(); };
    PLazyNode top = t.Add(nullptr, {"", ""});
    t.Add(top, {"child", "child"});
    const QString path = dir.filePath(QStringLiteral("blank.csv"));
    EXPECT_TRUE(t.tree.SaveToCSVFile(path, false));
    EXPECT_EQ(plat::readFile(path).value_or("missing"), QByteArray("\" \",\" \"\r\n"));

    ExportTree named(3);
    named.tree.Header().Columns()[0].SetText(QStringLiteral("Say \"x\""));
    auto& hidden = named.tree.Header().Columns()[2];
    // A column hidden on screen is still written, caption and cell, so the file has the same
    // fields whatever the user has hidden.
    hidden.SetOptions(hidden.Options() - coVisible);
    named.Add(nullptr, {"ü€日", "a,b", "h"});
    named.Add(nullptr, QStringList{"2"});  // columns 1 and 2 unanswered: the default text
    const QString path2 = dir.filePath(QStringLiteral("named.csv"));
    EXPECT_TRUE(named.tree.SaveToCSVFile(path2, true));
    // The texts as they are: the locale's code page here is UTF-8, and a 1252 file would turn the
    // last character into "?".
    EXPECT_EQ(plat::readFile(path2).value_or("missing"),
              QByteArray("\"Say \"\"x\"\"\",\"B\",\"C\"\r\n\"\xC3\xBC\xE2\x82\xAC\xE6\x97\xA5\",\"a,b\",\"h\"\r\n"
                         "\"2\",\"Node\",\"Node\"\r\n"));

    // A file that cannot be made raises and leaves nothing.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder.csv"));
    EXPECT_THROW(named.tree.SaveToCSVFile(bad, true), EStreamError);
    EXPECT_FALSE(QFile::exists(bad));
}

// ---- Custom ----

TEST(LazyTreeCustomExport, EventsInOrderAndNoneOfTheHeaderWhenItIsHidden) {
    for (bool headerVisible : {true, false}) {
        SCOPED_TRACE(headerVisible);
        ExportTree t(2);
        const auto options = t.tree.Header().Options();
        t.tree.Header().SetOptions(headerVisible ? options + hoVisible : options - hoVisible);
        PLazyNode a = t.Add(nullptr, "a");
        t.Add(a, "a1");
        QStringList log;
        // Makes a handler that logs its name. The name is captured by value because it is a
        // parameter of this outer lambda and gone once it returns; the log outlives the tree's
        // handlers' use in this pass and is captured by reference.
        auto tree = [&](const char* name) {
            return [&log, name](TBaseLazyTree*, TLTExportType type) {
                EXPECT_EQ(type, etCustom);
                log << name;
            };
        };
        auto column = [&](const char* name) {
            return [&log, name](TBaseLazyTree*, TLTExportType, TLazyTreeColumn* c) {
                log << QStringLiteral("%1 %2").arg(name).arg(c->Index());
            };
        };
        auto node = [&](const char* name, bool answer) {
            return [&log, &t, name, answer](TBaseLazyTree*, TLTExportType, PLazyNode n) {
                log << QStringLiteral("%1 %2").arg(name, t.tree.Text(n));
                return answer;
            };
        };
        t.tree.OnBeforeTreeExport = tree("BeforeTree");
        t.tree.OnAfterTreeExport = tree("AfterTree");
        t.tree.OnBeforeHeaderExport = tree("BeforeHeader");
        t.tree.OnAfterHeaderExport = tree("AfterHeader");
        t.tree.OnBeforeColumnExport = column("BeforeColumn");
        t.tree.OnColumnExport = column("Column");
        t.tree.OnAfterColumnExport = column("AfterColumn");
        // A refusal does not keep the node from its export event here.
        t.tree.OnBeforeNodeExport = node("BeforeNode", false);
        t.tree.OnNodeExport = node("Node", true);
        t.tree.OnAfterNodeExport = node("AfterNode", true);
        t.tree.ContentToCustom(tstAll);
        QStringList expected{"BeforeTree"};
        // The header block is all or nothing: with the header hidden neither its own two events
        // nor those of the columns arrive. For each column the three events come together before
        // the next column starts.
        if (headerVisible)
            expected << "BeforeHeader" << "BeforeColumn 0" << "Column 0" << "AfterColumn 0" << "BeforeColumn 1"
                     << "Column 1" << "AfterColumn 1" << "AfterHeader";
        expected << "BeforeNode a" << "Node a" << "AfterNode a" << "BeforeNode a1" << "Node a1" << "AfterNode a1"
                 << "AfterTree";
        EXPECT_EQ(log, expected);
        EXPECT_EQ(t.tree.OperationCount(), 0u);
    }
}

// ---- Buffers ----

TEST(LazyTreeExportBuffers, GrowWhateverTheSizesAppendedAndHandTheTextOver) {
    TBufferedString wide;
    EXPECT_EQ(wide.AsString(), QString());
    TBufferedRawByteString raw;
    QString expectedWide;
    QByteArray expectedRaw;
    // Pieces around the block boundaries, line ends into nearly full blocks.
    for (int n : {1, 4094, 1, 1, 0, 4096, 8191, 3, 20000}) {
        // The letter follows from the length, 12 letters after a for 4094 and 14 for 4096, so
        // neighbouring pieces of different size can mostly be told apart in a failure. The length
        // 0 adds nothing but its line end, which checks that an empty piece does no harm.
        const QString piece(n, QChar(u'a' + n % 26));
        wide.Add(piece);
        wide.AddNewLine();
        raw.Add(piece.toLatin1());
        raw.AddNewLine();
        expectedWide += piece + "\r\n";
        expectedRaw += piece.toLatin1() + "\r\n";
    }
    // Reading with AsString leaves the buffer as it is, which the equal result of TakeString
    // afterwards confirms.
    EXPECT_EQ(wide.AsString(), expectedWide);
    EXPECT_EQ(raw.AsString(), expectedRaw);
    // Handing the text over empties the buffer, which can be written again.
    EXPECT_EQ(wide.TakeString(), expectedWide);
    EXPECT_EQ(raw.TakeString(), expectedRaw);
    EXPECT_EQ(wide.Length(), 0u);
    wide.Add(u"again");
    wide.AddNewLine();
    EXPECT_EQ(wide.AsString(), "again\r\n");
}
