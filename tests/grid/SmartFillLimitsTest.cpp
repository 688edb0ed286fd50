// A smart paste of two integers at the ends of the 64-bit range into one column: the pasted values
// stay, and the series, whose step itself lies beyond the range, writes no wrapped number.
#include "grid/ExGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(ExGridClipboardSmartFill, ASeriesFromTheEndsOfTheIntegerRangeWritesNoWrappedNumber) {
    const struct {
        const char* name;
        QString a, b;
    } cases[] = {
        {"lowest then highest", QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775807")},
        {"highest then lowest", QStringLiteral("9223372036854775807"), QStringLiteral("-9223372036854775808")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(8);
        plat::TGridOptions o = g.Options();
        o.include(plat::goEditing);
        g.SetOptions(o);
        for (int r = 1; r < 8; ++r) g.SetCells(1, r, QStringLiteral("keep%1").arg(r));
        g.Navigation().SetAllowSmartClipboard(true);
        QGuiApplication::clipboard()->setText(c.a + "\r\n" + c.b + "\r\n");
        g.SetSelection({1, 1, 1, 6});
        g.PasteSelectionFromClipboard();
        EXPECT_EQ(g.Cells(1, 1), c.a);
        EXPECT_EQ(g.Cells(1, 2), c.b);
        for (int r = 3; r <= 6; ++r) {
            bool ok = false;
            g.Cells(1, r).toLongLong(&ok);
            EXPECT_FALSE(ok) << "row " << r << " holds a number the series cannot reach: " << g.Cells(1, r).toStdString();
        }
    }
}

}  // namespace
