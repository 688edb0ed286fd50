// The narrowing search of the grid drop-down (each letter typed filters the pop-up grid's rows)
// with a program's handler that frees the drop-down, or its pop-up grid, on the first, second or
// third call: the typing stops where they went, nothing freed is used (the sanitizers watch).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "grid/ExCustomGridDropDown.h"
#include "tests/support/SendKey.h"

namespace {

using testing_support::sendKey;

struct Handler {
    const char* name;
    // Arms the handler to run `free` on its call number `at`.
    std::function<void(TCustomExGridDropDown&, std::function<void()> free)> arm;
};

const Handler kHandlers[] = {
    {"the edit's change", [](TCustomExGridDropDown& e, std::function<void()> free) {
         e.OnChange = [free](QObject*) { free(); };
     }},
    {"the pop-up grid's row filter", [](TCustomExGridDropDown& e, std::function<void()> free) {
         e.GetDropDownGrid()->OnCustomFilter = [free](QObject*, int32_t, bool&) { free(); };
     }},
    {"the pop-up grid's shown text", [](TCustomExGridDropDown& e, std::function<void()> free) {
         e.OnGridGetDiplText = [free](QObject*, int32_t, int32_t, QString&) { free(); };
     }},
    {"the pop-up grid's scroll", [](TCustomExGridDropDown& e, std::function<void()> free) {
         e.OnGridTopLeftChanged = [free](QObject*) { free(); };
     }},
};

}  // namespace

TEST(GridDropDownNarrowingFrees, TypingStopsWhereTheDropDownOrItsGridWent) {
    for (const Handler& h : kHandlers)
        for (bool freeGrid : {false, true})
            for (bool open : {false, true})
                for (int at = 1; at <= 3; ++at) {
                    // Keys typed in the open pop-up are the grid's own events: a grid deleted
                    // inside its own event is touched by the event's delivery afterwards, whatever
                    // the grid does. Its freeing is tried on the edit's keys.
                    if (freeGrid && open) continue;
                    SCOPED_TRACE(testing::Message() << h.name << (freeGrid ? " frees the grid" : " frees the drop-down")
                                                    << (open ? ", typed in the open pop-up" : ", typed in the edit")
                                                    << ", call " << at);
                    QWidget window;
                    QPointer<TCustomExGridDropDown> edit =
                        dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
                    edit->Columns().Add().Header = QStringLiteral("Fruit");
                    for (const char* t : {"Apple", "Apricot", "Banana", "Avocado", "Cherry", "Apple pie", "Aprium",
                                          "Blueberry", "Apex", "Appleseed", "Date", "Apollo", "Fig", "Apps"})
                        edit->Items().Add().SetText({QString::fromLatin1(t)});
                    edit->SetLookupMethod(lmNarrowDown);
                    edit->Loaded();
                    edit->setGeometry(10, 10, 150, 22);
                    window.resize(400, 300);
                    window.show();
                    QApplication::setActiveWindow(&window);
                    edit->setFocus();
                    edit->ShowDropDown();
                    ASSERT_TRUE(edit->DroppedDown());
                    if (!open) edit->HideDropDown(false);
                    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
                    int calls = 0;
                    h.arm(*edit, [&, at] {
                        if (++calls != at) return;
                        if (freeGrid)
                            delete grid.data();
                        else
                            delete edit.data();
                    });
                    for (const char* c : {"a", "p", "p"}) {
                        QWidget* to = open && grid && grid->isVisible() ? static_cast<QWidget*>(grid.data()) : edit.data();
                        if (!to) break;
                        sendKey(to, Qt::Key(QChar::fromLatin1(*c).toUpper().unicode()), QString::fromLatin1(c));
                        QApplication::processEvents();
                    }
                    if (edit) {
                        edit->OnChange = nullptr;
                        edit->OnGridGetDiplText = nullptr;
                        edit->OnGridTopLeftChanged = nullptr;
                        if (grid) grid->OnCustomFilter = nullptr;
                    }
                    delete edit.data();
                }
}
