// A special editor (spin, picker, drop-down) opened on a cell and left with Enter without a key typed
// leaves the cell's text as it was: opening an editor is no edit.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {
void enterUntouched(TEditorType kind, const char* text) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(int(kind)) + " text " + text);
    // An error box is recorded, not shown: leaving an untouched editor shows none.
    testing_support::RecordingDialogs dialogs;
    QWidget host;
    host.resize(520, 260);
    auto* g = new TExStringGrid(&host);
    g->setGeometry(0, 0, 480, 200);
    g->SetColCount(4);
    g->SetRowCount(5);
    g->SetDefaultColWidth(110);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
        if (ACol == 1) E = kind;
    };
    host.show();
    host.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&host));
    g->SetCells(1, 1, QString::fromUtf8(text));
    g->FocusCell(1, 1);
    g->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_TRUE(g->EditMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(g->Cells(1, 1).toStdString(), std::string(text));
    EXPECT_EQ(dialogs.errors().join(" / ").toStdString(), "") << "error boxes";
}
}  // namespace

TEST(GridUntouchedEditor, EnterOnAnUntouchedSpinEditorKeepsTheCell) {
    testing_support::LocaleScope locale;
    struct Case {
        TEditorType kind;
        const char* text;
    } cases[] = {
        {edSpinEdit, "42"},          {edSpinEdit, "abc"},   {edSpinEdit, "12.7"},
        {edSpinEdit, "99999999999"}, {edSpinEdit, " 7"},    {edFloatSpinEdit, "1.25"},
        {edFloatSpinEdit, "n/a"},    {edFloatSpinEdit, "1,234.5"},
    };
    for (const Case& c : cases) enterUntouched(c.kind, c.text);
}

TEST(GridUntouchedEditor, EnterOnAnUntouchedPickerOrDropDownKeepsTheCell) {
    testing_support::LocaleScope locale;
    // A text the editor cannot show as its value: the cell keeps it when nothing was changed.
    const TEditorType kinds[] = {edDateEdit,         edDateEditUpDown,    edTimeEdit,        edDateTimeEdit,
                                 edDateSpinEdit,     edTimeSpinEdit,      edTrackbarDropDown, edCalculatorDropDown,
                                 edTimePickerDropDown, edMemoDropDown,    edEditBtn,         edUnitEditBtn,
                                 edImagePickerDropDown, edComboEdit,  edComboList,       edColorPickerDropDown};
    for (TEditorType k : kinds) enterUntouched(k, "abc");
}
