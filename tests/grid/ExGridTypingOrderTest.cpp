// Keys typed in one burst, every one posted before any is read, land where the same keys typed one
// at a time land: in the cell (or the control after the grid) the focus has reached by then, in the
// order typed. The cases are generated: every editor kind the grid knows x every road an edit is
// left by (the keys that move on, the options that turn Enter and Tab into moves, handlers that
// validate or refuse) x the burst. The one-at-a-time run is the reference.
#include "grid/ExGrid.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QLineEdit>
#include <QVariant>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kCols = 5, kRows = 5;

// The state the keys leave: every cell, the current cell, where the focus is and what it holds.
struct Outcome {
    std::vector<QString> cells;
    int col = -1, row = -1;
    QString focusKind, focusText, nextText;
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
    std::string s = "cursor " + std::to_string(o.col) + "," + std::to_string(o.row) + " focus " +
                    o.focusKind.toStdString() + " [" + o.focusText.toStdString() + "] next [" +
                    o.nextText.toStdString() + "] cells";
    for (const QString& c : o.cells) s += " [" + c.toStdString() + "]";
    return s;
}

// The text a focused editor holds, whatever its kind.
QString heldText(QWidget* w) {
    for (QWidget* at = w; at; at = at->parentWidget()) {
        for (const char* name : {"text", "currentText", "plainText"}) {
            const QVariant v = at->property(name);
            if (v.isValid() && v.canConvert<QString>()) return v.toString();
        }
        if (dynamic_cast<TExStringGrid*>(at)) break;
    }
    return {};
}

struct Road {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
};

// The roads away from an edit by key.
const Road kRoads[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier}, {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}, {"Up", Qt::Key_Up, Qt::NoModifier},
    {"Down", Qt::Key_Down, Qt::NoModifier}, {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Right", Qt::Key_Right, Qt::NoModifier},
};

struct Setting {
    const char* name;
    std::function<void(TExStringGrid&)> apply;
};

// What turns those keys into moves, and the handlers that see the value on its way out.
const Setting kSettings[] = {
    {"plain", [](TExStringGrid&) {}},
    {"Tab moves between cells",
     [](TExStringGrid& g) {
         plat::TGridOptions o = g.Options();
         o.include(plat::goTabs);
         g.SetOptions(o);
     }},
    {"advance on Enter", [](TExStringGrid& g) { g.Navigation().SetAdvanceOnEnter(true); }},
    {"Tab leaves at the end", [](TExStringGrid& g) { g.Navigation().SetTabToNextAtEnd(true); }},
    {"a handler validates",
     [](TExStringGrid& g) {
         g.OnCellValidate = [](QObject*, int, int, QString& v, bool& valid) {
             v = v.trimmed();
             valid = true;
         };
     }},
    {"a handler refuses",
     [](TExStringGrid& g) {
         g.OnCellValidate = [](QObject*, int, int, QString& v, bool& valid) { valid = !v.contains(u'1'); };
     }},
};

// One window for every run; each run has a grid of its own in it, and an edit after it for the
// roads that leave the grid.
struct Bench {
    QWidget form;
    QLineEdit* next = new QLineEdit(&form);
    // A list's type-ahead joins the letters typed within the system's key interval, measured on the
    // wall clock: on a loaded machine the keys typed one at a time would fall apart where the burst
    // stays together. Both runs are kept within one interval.
    const int keyInterval = QApplication::keyboardInputInterval();
    // The date and time editors start from "now": the same now in both runs.
    Bench() {
        QApplication::setKeyboardInputInterval(3600 * 1000);
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
        form.resize(520, 260);
        next->setGeometry(0, 230, 100, 24);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(waitForWindowActive(&form));
    }

    ~Bench() {
        plat::setLocalNowSource({});
        QApplication::setKeyboardInputInterval(keyInterval);
    }

    Outcome run(TEditorType kind, const Road& road, const Setting& setting, bool burst) {
        auto g = std::make_unique<TExStringGrid>(&form);
        g->setGeometry(0, 0, 500, 220);
        g->SetColCount(kCols);
        g->SetRowCount(kRows);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        for (int c = 1; c < kCols; ++c)
            for (int r = 1; r < kRows; ++r) g->SetCells(c, r, QString());
        g->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 2) E = kind;
        };
        g->ClearComboString();
        for (const char* item : {"1", "15", "56", "7"}) g->AddComboString(QString::fromLatin1(item));
        setting.apply(*g);
        QWidget::setTabOrder(g.get(), next);
        next->clear();
        g->show();
        g->SetCol(2);
        g->SetRow(2);
        g->setFocus();
        QApplication::processEvents();

        std::vector<TypedKey> keys = charKeys(QStringLiteral("1"));
        keys.push_back(namedKey(road.key, road.mods));
        for (const TypedKey& k : charKeys(QStringLiteral("56"))) keys.push_back(k);
        if (burst) {
            postTyping(&form, keys);
            settle();
        } else {
            for (const TypedKey& k : keys) {
                postTyping(&form, {k});
                settle();
            }
        }
        Outcome out;
        for (int c = 1; c < kCols; ++c)
            for (int r = 1; r < kRows; ++r) out.cells.push_back(g->Cells(c, r));
        out.col = g->Col();
        out.row = g->Row();
        QWidget* f = QApplication::focusWidget();
        out.focusKind = f == next ? QStringLiteral("next") : f ? QString::fromLatin1(f->metaObject()->className())
                                                             : QStringLiteral("none");
        out.focusText = f && f != next ? heldText(f) : QString();
        out.nextText = next->text();
        g->OnCellValidate = nullptr;
        g->OnGetEditorType = nullptr;
        g.reset();
        form.setFocus();
        QApplication::processEvents();
        return out;
    }

    // Lets every posted event and what it posts in turn be read.
    static void settle() {
        for (int i = 0; i < 8; ++i) QApplication::processEvents();
    }
};

}  // namespace

// One test per editor kind, the kinds taken from the first to the last of the grid's list.
class ExGridTypingOrder : public ::testing::TestWithParam<int> {};

TEST_P(ExGridTypingOrder, AKeyBurstLandsWhereKeysTypedOneByOneLand) {
    Bench bench;
    const auto kind = TEditorType(GetParam());
    int cases = 0, differing = 0;
    for (const Road& road : kRoads)
        for (const Setting& setting : kSettings) {
            ++cases;
            const Outcome slow = bench.run(kind, road, setting, false);
            const Outcome fast = bench.run(kind, road, setting, true);
            if (!(fast == slow)) ++differing;
            EXPECT_EQ(fast, slow) << road.name << ", " << setting.name << "\n  one by one: " << describe(slow)
                                  << "\n  burst:      " << describe(fast);
        }
    std::printf("typing order, kind %d: %d cases, %d differing\n", GetParam(), cases, differing);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorKind, ExGridTypingOrder, ::testing::Range(int(edNormal), int(edMaskEditBtn) + 1));
