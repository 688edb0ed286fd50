// The filter drop-down of a column offers the column's values; picking one shows the rows holding
// that value. A value that itself holds "=" (a setting such as "mode=auto") must be offered whole and,
// picked, show its own rows: not be cut at its "=" and filter on what follows it. Nor may a value that
// reads as a filter operator or wildcard ("<5", "a*", "!x") or holds quotes filter on something else.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

QStringList shown(TExStringGrid& g, int c) {
    QStringList out;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(FilterDropDownValues, APickedValueShowsExactlyItsOwnRows) {
    struct Case {
        const char* name;
        QString value;         // the value picked
        QString other1, other2;  // the values of the other two rows
    } cases[] = {
        {"equals sign", QStringLiteral("mode=auto"), QStringLiteral("auto"), QStringLiteral("other")},
        {"equals sign and blanks", QStringLiteral("mode = auto"), QStringLiteral("auto"), QStringLiteral("other")},
        // Values that read as the filter's own operators and wildcards.
        {"less-than sign", QStringLiteral("<5"), QStringLiteral("3"), QStringLiteral("7")},
        {"asterisk", QStringLiteral("a*"), QStringLiteral("ab"), QStringLiteral("b")},
        {"exclamation mark", QStringLiteral("!x"), QStringLiteral("x"), QStringLiteral("y")},
        {"quotes and blanks", QStringLiteral("say \"hi\" now"), QStringLiteral("say"), QStringLiteral("now")},
    };
    for (const Case& c : cases) {
        QWidget form;
        form.resize(520, 320);
        TExStringGrid g(&form);
        g.setGeometry(0, 0, 500, 300);
        g.SetColCount(3);
        g.SetRowCount(5);
        g.SetFilterDropDownAuto(true);
        const QStringList values{c.value, c.other1, c.other2, c.value};
        for (int r = 1; r <= 4; ++r) g.SetCells(1, r, values[r - 1]);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        // The filter button at the right end of column 1's header.
        const QRect head = g.CellRect(1, 0).toQRect();
        const QPoint button(head.right() - 9, head.top() + 8);
        mouse(g.viewport(), QEvent::MouseButtonPress, button);
        mouse(g.viewport(), QEvent::MouseButtonRelease, button);
        QCoreApplication::processEvents();
        TDropList& list = *g.DropList();
        ASSERT_TRUE(list.isVisible()) << c.name << ": the filter list did not open";
        // Sorted: "(All)", then the values; the picked value is offered as it is in the cells.
        int at = int(list.Items.indexOf(c.value));
        EXPECT_GE(at, 0) << c.name << ": offered " << list.Items.join(" | ").toStdString();
        // Offered cut short, the user still picks the entry that stands for it.
        for (int i = 0; at < 0 && i < list.Items.size(); ++i)
            if (list.Items[i] != QStringLiteral("(All)") && c.value.startsWith(list.Items[i])) at = i;
        ASSERT_GE(at, 0) << c.name;
        for (int i = 0; i < at; ++i) key(&list, Qt::Key_Down);
        key(&list, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(g, 1).join(" | ").toStdString(), QStringList({c.value, c.value}).join(" | ").toStdString())
            << c.name << ": the rows left by the pick";
    }
}
