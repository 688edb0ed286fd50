// Faults found by reading the grid's recent mends, each kept as a disabled case until mended. The
// comment above each says what should happen and what does.
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/EditorKindGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The second grid drop-down's edit chooses an item as the user types; a text typed on past it, or
// typed inside it, names no item any more. The multi-column list lets its ItemIndex go then (a
// program reading ItemIndex must not get an item the edit no longer shows); this one keeps it.
// Should: ItemIndex -1 once the edit shows a text that names no item. Does: ItemIndex still names
// the item the text was completed to.
TEST(ReaderFaultsR9, DISABLED_GridDropDownItemIndexFollowsAFreeText) {
    const struct {
        const char* name;
        int caret;  // where the caret goes before "x" (-1: where the typing left it)
        const char* shown;
    } cases[] = {{"typed on past the item", -1, "Bx"}, {"typed inside the item", 2, "Baxnana"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (int k = 0; k < 2; ++k) edit->Columns().Add().Header = QStringLiteral("H%1").arg(k);
        for (const QStringList& t : {QStringList{"Apple", "red"}, QStringList{"Banana", "yellow"}})
            edit->Items().Add().SetText(t);
        edit->Loaded();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClick(edit, 'b');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), "Banana");
        ASSERT_EQ(edit->ItemIndex(), 1);
        if (c.caret >= 0) {
            QTest::keyClick(edit, Qt::Key_Home);
            for (int i = 0; i < c.caret; ++i) QTest::keyClick(edit, Qt::Key_Right);
            QApplication::processEvents();
            ASSERT_EQ(edit->TextRules().SelStart(), c.caret);
            ASSERT_EQ(edit->TextRules().SelLength(), 0);
        }
        QTest::keyClick(edit, 'x');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex still names Banana while the edit shows " << c.shown;
        delete edit;
    }
}

}  // namespace
