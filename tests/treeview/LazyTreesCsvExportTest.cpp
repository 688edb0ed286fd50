// The text and CSV copies of a tree with columns as a spreadsheet reads them: every line has as many
// fields as the header line, wherever the main column stands.
#include <gtest/gtest.h>

#include <vector>

#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"

using enum TVSTTextSourceType;

namespace {

// Fields per record of an RFC 4180 text (quoted fields may hold separators and line breaks).
std::vector<int> FieldCounts(const QString& text, QChar sep) {
    std::vector<int> counts;
    int fields = 1;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') ++i;
            else if (c == u'"') quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            ++fields;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            counts.push_back(fields);
            fields = 1;
            any = false;
            ++i;
            continue;
        }
        any = true;
    }
    if (any) counts.push_back(fields);
    return counts;
}

}  // namespace

// The user drags the tree's main column to the right end (or the program makes the last column the
// main one) and copies the nodes as CSV for a spreadsheet: the header line carries the main
// column's level fillers as every node line does, so readers that take the header's width keep
// every field.
TEST(LazyTreeCsvExport, TheHeaderLineHasAsManyFieldsAsTheNodeLinesWhereverTheMainColumnStands) {
    enum class Main { First, MovedToTheEnd, LastMadeMain, InTheMiddle };
    for (Main where : {Main::First, Main::MovedToTheEnd, Main::LastMadeMain, Main::InTheMiddle}) {
        SCOPED_TRACE(int(where));
        TLazyStringTree t;
        for (int i = 0; i < 3; ++i) {
            TLazyTreeColumn* c = t.Header().Columns().Add();
            c->SetText(QString(QChar(u'A' + i)));
        }
        if (where == Main::MovedToTheEnd) t.Header().Columns()[0].SetPosition(2);
        if (where == Main::LastMadeMain) t.Header().SetMainColumn(2);
        if (where == Main::InTheMiddle) t.Header().SetMainColumn(1);
        t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
            s = QStringLiteral("n%1c%2").arg(n->Index).arg(c);
        };
        t.AddChild(t.AddChild(t.AddChild(nullptr)));
        t.FullExpand();
        t.SetListSeparator(u',');
        const QByteArray block = t.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("CSV")), tstAll);
        const std::vector<int> counts = FieldCounts(QString::fromLatin1(block.chopped(1)), u',');
        ASSERT_EQ(counts.size(), 4u) << block.toStdString();
        // Three columns and two level fillers (the deepest node is two levels down).
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], 5) << "line " << i << ":\n" << block.toStdString();
    }
}
