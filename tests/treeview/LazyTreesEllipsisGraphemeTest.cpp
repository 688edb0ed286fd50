// A shortened cell text keeps what the user reads as one character whole: a letter with its accent
// written as a combining mark, or a flag made of two regional indicators, is kept entirely or cut
// off entirely, never shown as another letter or a stray half.
#include <gtest/gtest.h>

#include <algorithm>

#include "treeview/LazyTrees.Utils.h"

using namespace lazytree;
using plat::TRect;

namespace {

// Ten pixels a code unit.
struct UnitMeasure : ITextMeasure {
    int TextWidth(const QString& text) override { return 10 * static_cast<int>(text.size()); }
    void CalcRect(const QString& text, TRect& bounds, unsigned) override {
        bounds.Right = std::max(bounds.Right, bounds.Left + TextWidth(text));
        bounds.Bottom = std::max(bounds.Bottom, bounds.Top + 14);
    }
};

struct GraphemeCase {
    const char* name;
    QString text;
    int width;  // the ellipsis is 30 wide
    QString expected;
};

}  // namespace

TEST(LazyTreesEllipsisGrapheme, ShorteningNeverSplitsWhatReadsAsOneCharacter) {
    const QString e_acute = QStringLiteral("e") + QChar(0x0301);
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // two indicators, four units
    const GraphemeCase cases[] = {
        // Room for four units: "cafe" fits, but its "e" carries the accent that follows.
        {"a combining accent stays with its letter", QStringLiteral("caf") + e_acute + QStringLiteral(" noir"), 70,
         QStringLiteral("caf...")},
        // Room for three units: the first indicator of the flag alone is no flag.
        {"a flag is kept whole or not at all", QStringLiteral("a") + flag + QStringLiteral("bc"), 60,
         QStringLiteral("a...")},
    };
    UnitMeasure m;
    for (const GraphemeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EllipsisText(m, c.text, c.width, 30), c.expected);
    }
}
