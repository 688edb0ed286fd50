// A stretched column fills the client also after columns are hidden and shown: the widths of the
// shown columns add up to the client width (the stretch leaves its one pixel of border).
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

int shownWidth(const TExStringGrid& g) {
    int sum = 0;
    for (int c = 0; c < g.ColCount(); ++c) sum += g.ColWidths(c);
    return sum;
}

}  // namespace

TEST(GridHiddenColumnStretch, TheStretchedColumnFillsTheClientAfterHidingAndShowing) {
    struct Case {
        const char* name;
        int stretchColumn;  // -1: the last display column
        int hidden;         // real column hidden, then shown again
    } cases[] = {
        {"the last column stretches, a middle one goes", -1, 2},
        {"the last column stretches, the one before it goes", -1, 4},
        {"the last column itself goes", -1, 5},
        {"a column of its own stretches, another goes", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        TExStringGrid g(&parent);
        g.Loaded();  // as the forms finish their grids
        g.SetColCount(6);
        g.SetRowCount(4);
        g.resize(500, 200);
        parent.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&parent));
        for (int col = 0; col < 6; ++col) g.SetColWidths(col, 40);
        g.ColumnSize().SetStretchColumn(c.stretchColumn);
        g.ColumnSize().SetStretch(true);
        const int full = g.ClientWidth() - 1;
        ASSERT_EQ(shownWidth(g), full);

        g.HideColumn(c.hidden);
        ASSERT_EQ(g.ColCount(), 5);
        EXPECT_EQ(shownWidth(g), full);
        // The shown columns other than the stretched one keep their widths.
        const int stretched = c.stretchColumn == -1 ? g.ColCount() - 1 : c.stretchColumn;
        for (int col = 0; col < g.ColCount(); ++col)
            if (col != stretched) EXPECT_EQ(g.ColWidths(col), 40) << col;
        g.UnHideColumn(c.hidden);
        ASSERT_EQ(g.ColCount(), 6);
        EXPECT_EQ(shownWidth(g), full);
    }
}

// By hand (or under a test display driven by a script): a stretched grid with buttons that hide a
// row and a column and show them again. Prints the widths after every step.
TEST(GridHiddenColumnStretch, Look) {
    const int seconds = qEnvironmentVariableIntValue("GRID_HIDE_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set GRID_HIDE_LOOK_SECONDS to hide rows and columns by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Hiding rows and columns"));
    auto* layout = new QVBoxLayout(&window);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* g = new TExStringGrid(&window);
    g->Loaded();
    layout->addWidget(g);
    g->SetColCount(6);
    g->SetRowCount(30);
    for (int c = 0; c < 6; ++c) g->SetCells(c, 0, QStringLiteral("Col %1").arg(c));
    for (int r = 1; r < 30; ++r)
        for (int c = 0; c < 6; ++c) g->SetCells(c, r, QStringLiteral("r%1 c%2").arg(r).arg(c));
    for (int c = 0; c < 6; ++c) g->SetColWidths(c, 60);
    g->ColumnSize().SetStretch(true);
    const auto report = [g](const char* step) {
        QStringList widths;
        for (int c = 0; c < g->ColCount(); ++c) widths << QString::number(g->ColWidths(c));
        qInfo("%s: rows %d, columns %d, widths %s (sum %d, client %d)", step, g->RowCount(), g->ColCount(),
              qPrintable(widths.join(',')), shownWidth(*g), g->ClientWidth());
    };
    const auto button = [&](const QString& caption, std::function<void()> act, const char* step) {
        auto* b = new QPushButton(caption, &window);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, [act, report, step] {
            act();
            report(step);
        });
    };
    button(QStringLiteral("Hide row 3"), [g] { g->HideRow(3); }, "row 3 hidden");
    button(QStringLiteral("Hide col 2"), [g] { g->HideColumn(2); }, "column 2 hidden");
    button(QStringLiteral("Show all"), [g] {
        g->UnHideRowsAll();
        g->UnHideColumnsAll();
    }, "all shown");
    window.move(0, 0);
    window.resize(520, 400);
    window.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}
