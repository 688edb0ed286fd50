// A cell's text goes through its editor whole: a long text (a table pasted into one cell) comes
// back with what was typed at its end, and a multi-line text keeps its form of line break, left as
// it opened or typed into.
#include "grid/ExGrid.h"
#include "tests/support/EditorGrid.h"

#include <QApplication>
#include <gtest/gtest.h>

using testing_support::EditorGrid;

namespace {

// Opens the cell's editor, types at the end of its text and ends the edit with Enter.
QString throughTheEditor(TEditorType kind, const QString& text, const QString& typed) {
    EditorGrid f({});
    f.g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& e) { e = kind; };
    f.g->SetCells(2, 2, text);
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_F2);
    EXPECT_TRUE(f.g->EditMode());
    if (!typed.isEmpty()) {
        f.key(Qt::Key_End, kind == edMemoDropDown ? Qt::ControlModifier : Qt::NoModifier);
        f.type(typed);
    }
    f.key(Qt::Key_Return);
    return f.g->Cells(2, 2);
}

std::string hex(const QString& s) { return s.toUtf8().toHex().toStdString(); }

}  // namespace

TEST(EditorWholeCellText, ALongTextComesBackWholeWithWhatWasTypedAtItsEnd) {
    const QString longText(40000, u'a');
    for (TEditorType kind : {edNormal, edComboEdit, edEditBtn, edMemoDropDown, edUnitEditBtn}) {
        SCOPED_TRACE(testing::Message() << "editor kind " << int(kind));
        const QString cell = throughTheEditor(kind, longText, "x");
        EXPECT_EQ(cell.size(), longText.size() + 1);
        EXPECT_TRUE(cell == longText + "x");
    }
}

TEST(EditorWholeCellText, AMultiLineTextKeepsItsLineBreaks) {
    struct Case {
        const char* name;
        QString text, typed, cell;
    } const cases[] = {
        {"carriage return and line feed, untouched", "first line\r\nsecond line", {}, "first line\r\nsecond line"},
        {"carriage return and line feed, typed into", "first line\r\nsecond line", "x", "first line\r\nsecond linex"},
        {"line feed, untouched", "first line\nsecond line", {}, "first line\nsecond line"},
        {"line feed, typed into", "first line\nsecond line", "x", "first line\nsecond linex"},
        {"a closing line break, untouched", "first line\r\n", {}, "first line\r\n"},
    };
    for (TEditorType kind : {edNormal, edEditBtn, edMemoDropDown})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", editor kind " << int(kind));
            EXPECT_EQ(hex(throughTheEditor(kind, c.text, c.typed)), hex(c.cell));
        }
}
