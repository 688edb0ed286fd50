// The user leaves an open cell editor by Tab, Shift+Tab, Enter or a click on another cell or on the
// window's next control; the edit ends, and the handler it reaches (editing done, the cell's
// validation, the edit-done notice) frees the grid with a plain delete. The editor's focus loss may
// be what ends the edit, from inside Qt's own focus change: nothing of the grid, its editor or its
// viewport may be touched afterwards, by the grid or by Qt (AddressSanitizer watches the run), and
// the window goes on taking input. The cases are generated: every editor kind the grid knows (an
// editor link for the custom kind) x every way of leaving x the Tab options x the handlers.
#include "grid/ExGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "grid/ExGridEditors.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace testing_support;

namespace {

constexpr int kCols = 5, kRows = 5;

// Where the edit is and how the user leaves it.
struct Leaving {
    const char* name;
    int col, row;
    // A key typed in the editor, or 0 for a click.
    int key;
    Qt::KeyboardModifiers mods;
    // The click's target: a cell of the grid (display column, row), or the next control when col < 0.
    int clickCol, clickRow;
    // Whether it ends the edit of every editor (a key may stay inside one: the rich text takes Tab,
    // the date and time picker moves to its next field).
    bool ends;
};

const Leaving kLeavings[] = {
    {"Tab at the last cell", kCols - 1, kRows - 1, Qt::Key_Tab, Qt::NoModifier, 0, 0, false},
    {"Shift+Tab at the first cell", 1, 1, Qt::Key_Backtab, Qt::ShiftModifier, 0, 0, false},
    {"Tab in a middle cell", 2, 2, Qt::Key_Tab, Qt::NoModifier, 0, 0, false},
    {"Shift+Tab in a middle cell", 2, 2, Qt::Key_Backtab, Qt::ShiftModifier, 0, 0, false},
    {"Enter", 2, 2, Qt::Key_Return, Qt::NoModifier, 0, 0, true},
    {"a click on another cell", 2, 2, 0, Qt::NoModifier, 3, 3, true},
    {"a click on the next control", 2, 2, 0, Qt::NoModifier, -1, -1, false},
};

struct Setting {
    const char* name;
    bool goTabs;
};

const Setting kSettings[] = {
    {"Tab leaves at the end", false},
    {"Tab moves between cells and leaves at the end", true},
};

using Kill = std::function<void()>;

struct Handler {
    const char* name;
    // Whether an ended edit always reaches it.
    bool always;
    std::function<void(TExStringGrid&, Kill)> arm;
};

const Handler kHandlers[] = {
    {"editing done", true, [](TExStringGrid& g, Kill kill) { g.OnEditingDone = [kill](QObject*) { kill(); }; }},
    {"cell validation", false,
     [](TExStringGrid& g, Kill kill) {
         g.OnCellValidate = [kill](QObject*, int, int, QString&, bool& valid) {
             valid = true;
             kill();
         };
     }},
    {"edit done", false, [](TExStringGrid& g, Kill kill) { g.OnEditCellDone = [kill](QObject*, int, int) { kill(); }; }},
};

// One window for every run, with a line edit after the grid for the roads that leave it.
struct Bench {
    QWidget form;
    QLineEdit* next = new QLineEdit(&form);
    LineLink link;

    Bench() {
        // The date and time editors start from "now".
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
        form.resize(520, 260);
        next->setGeometry(0, 230, 100, 24);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(waitForWindowActive(&form));
    }
    ~Bench() { plat::setLocalNowSource({}); }

    static void settle() {
        for (int i = 0; i < 8; ++i) QApplication::processEvents();
    }

    // A left click as the window system delivers it: to the window, at a point of `w`.
    void click(QWidget* w, QPoint at) {
        QWindow* win = form.windowHandle();
        const QPoint local = w->mapTo(&form, at), global = w->mapToGlobal(at);
        QCoreApplication::postEvent(win, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(win, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
    }

    struct Run {
        bool opened = false;
        int calls = 0;
        bool freed = false;
    };

    Run run(TEditorType kind, const Leaving& leaving, const Setting& setting, const Handler& handler) {
        auto* raw = new TExStringGrid(&form);
        QPointer<TExStringGrid> g(raw);
        raw->setGeometry(0, 0, 500, 220);
        raw->SetColCount(kCols);
        raw->SetRowCount(kRows);
        plat::TGridOptions o = raw->Options();
        o.include(plat::goEditing);
        if (setting.goTabs) o.include(plat::goTabs);
        raw->SetOptions(o);
        raw->Navigation().SetTabToNextAtEnd(true);
        raw->OnGetEditorType = [kind](QObject*, int, int, TEditorType& E) { E = kind; };
        raw->ClearComboString();
        for (const char* item : {"1", "15", "56", "7"}) raw->AddComboString(QString::fromLatin1(item));
        raw->SetEditLink(&link);
        QWidget::setTabOrder(raw, next);
        next->clear();
        raw->show();
        raw->SetCol(leaving.col);
        raw->SetRow(leaving.row);
        raw->setFocus();
        settle();

        postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'1')});
        settle();
        Run out;
        QWidget* f = QApplication::focusWidget();
        // An editor of the grid holds the focus (the check box and button kinds open none).
        out.opened = f && f != raw->viewport() && raw->isAncestorOf(f);
        handler.arm(*raw, [&out, raw] {
            // Once: the delete is the handler's last act, as a program writes it.
            if (out.calls++ == 0) delete raw;
        });
        if (leaving.key != 0) {
            postTyping(&form, {namedKey(leaving.key, leaving.mods)});
        } else if (leaving.clickCol < 0) {
            click(next, next->rect().center());
        } else {
            click(raw->viewport(), raw->CellRect(leaving.clickCol, leaving.clickRow).toQRect().center());
        }
        settle();
        out.freed = g.isNull();
        delete g.data();
        settle();
        // The window goes on taking input.
        next->setFocus();
        postTyping(&form, charKeys(QStringLiteral("z")));
        settle();
        EXPECT_TRUE(next->text().endsWith(u'z')) << "the window took no key after the run";
        form.setFocus();
        settle();
        return out;
    }
};

}  // namespace

// One test per editor kind, the kinds taken from the first to the last of the grid's list.
class EditorLeftFreesGrid : public ::testing::TestWithParam<int> {};

TEST_P(EditorLeftFreesGrid, TheHandlerThatFreesTheGridEndsTheLeavingQuietly) {
    Bench bench;
    const auto kind = TEditorType(GetParam());
    int cases = 0, opened = 0, freed = 0;
    for (const Leaving& leaving : kLeavings)
        for (const Setting& setting : kSettings)
            for (const Handler& handler : kHandlers) {
                SCOPED_TRACE(testing::Message() << leaving.name << ", " << setting.name << ", " << handler.name);
                ++cases;
                const Bench::Run r = bench.run(kind, leaving, setting, handler);
                // The button kind has no value to edit: Enter presses it.
                if (r.opened && handler.always && leaving.ends && kind != edButton)
                    EXPECT_EQ(r.calls, 1) << "leaving the edit did not end it";
                opened += r.opened;
                freed += r.freed;
            }
    std::printf("editor left frees the grid, kind %d: %d cases, %d opened, %d freed\n", GetParam(), cases, opened,
                freed);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, EditorLeftFreesGrid,
                         ::testing::Range(int(edNormal), int(edMaskEditBtn) + 1));
