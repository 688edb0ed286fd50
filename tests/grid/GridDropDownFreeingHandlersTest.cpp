// Keys in the open grid drop-down pop-up whose change or select handler deletes the drop-down:
// the step ends where the edit went.
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include "grid/ExCustomGridDropDown.h"
namespace {
// Sends one key to the open pop-up's grid with a deleting handler on OnSelect or OnChange. An
// ASSERT here returns from this helper only.
void popupKey(Qt::Key k, const char* text, bool onSelect) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Fruit");
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->Loaded();
    // Written before the handler is set, so this change cannot free the edit early.
    ASSERT_TRUE(edit->SetText(QStringLiteral("Apple")));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    auto del = [&edit](QObject*) { delete edit.data(); };
    if (onSelect) edit->OnSelect = del; else edit->OnChange = del;
    // Guarded because the grid can go with the edit during the press; the release is sent only if
    // it is still there.
    const QPointer<QWidget> grid = edit->GetDropDownGrid();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(grid, &press);
    if (grid) {
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(grid, &release);
    }
    QApplication::processEvents();
    // Also fails if the handler did not run.
    EXPECT_TRUE(edit.isNull());
}
}
// The text starts at "Apple", so Down has "Banana" to step to and the text changes.
TEST(GridDropDownFreeingHandlers, DownInThePopupWhoseChangeHandlerFreesTheEdit) {
    popupKey(Qt::Key_Down, "", false);
}
TEST(GridDropDownFreeingHandlers, EnterInThePopupWhoseSelectHandlerFreesTheEdit) {
    popupKey(Qt::Key_Return, "\r", true);
}
