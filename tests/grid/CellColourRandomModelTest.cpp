// The colour a normal cell is painted in, against a plain model of the precedence the grid's colour
// query follows: the grid colour, bands, a cell's own colour (kept over the bands), then the range
// selection, pure or mixed. Random hidden columns put display and real columns apart; the colours
// are read from the painted picture. Fixed seeds.
#include "grid/ExGrid.h"
#include "platform/Colors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using plat::TColor;

// Blends channel by channel: each of the three low bytes takes percent of a and the rest of b.
// With percent 25, a channel of 200 in a and 100 in b gives 0.25 * 200 + 0.75 * 100 = 125.
TColor mix(TColor a, TColor b, int percent) {
    if (percent >= 100) return a;
    if (percent < 1) return b;
    const double p = percent / 100.0;
    TColor out = 0;
    for (int k = 0; k < 3; ++k) {
        const double ca = (a >> (8 * k)) & 0xFF, cb = (b >> (8 * k)) & 0xFF;
        // In the default rounding mode nearbyint takes a half to the even neighbour: 200 and 101
        // at 50 percent give 150.5 and so 150, where rounding halves up would give 151.
        const int v = std::min(255, int(std::nearbyint(p * ca + (1 - p) * cb)));
        out |= TColor(v) << (8 * k);
    }
    return out;
}

}  // namespace

TEST(CellColourRandomModel, NormalCellsShowTheColourTheModelGives) {
    constexpr int kCols = 7, kRows = 12;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Both ends are included. All draws of a seed come from one generator in sequence, so a
        // draw added or moved changes every later choice of that seed.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto colour = [&] { return TColor(std::uniform_int_distribution<uint32_t>(0, 0xFFFFFF)(rng)); };
        QWidget form;
        auto* g = new TExStringGrid(&form);
        g->SetColCount(kCols);
        g->SetRowCount(kRows);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        // Seven columns of 40 and twelve rows of 20 take about 280 by 240 pixels, so the whole
        // grid fits in 400 by 300 and each cell can be read without scrolling.
        g->SetDefaultColWidth(40);
        g->SetDefaultRowHeight(20);
        g->setGeometry(0, 0, 400, 300);
        form.resize(420, 320);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));

        const TColor gridColour = colour(), selColour = colour();
        g->SetColor(gridColour);
        g->SetSelectionColor(selColour);
        const bool mixer = pick(0, 1) == 1;
        const int factor = pick(0, 100);
        g->SetSelectionColorMixer(mixer);
        g->SetSelectionColorMixerFactor(factor);
        const bool bands = pick(0, 1) == 1;
        const TColor primary = colour(), secondary = colour();
        // The primary length is at least 1, so the band period used as a divisor below is never
        // zero even when the secondary length is 0.
        const int primaryLength = pick(1, 3), secondaryLength = pick(0, 3);
        g->Bands().SetPrimaryColor(primary);
        g->Bands().SetSecondaryColor(secondary);
        g->Bands().SetPrimaryLength(primaryLength);
        g->Bands().SetSecondaryLength(secondaryLength);
        g->Bands().SetActive(bands);
        // Own colours by real column.
        std::map<std::pair<int, int>, TColor> own;
        // Set while no column is hidden yet, so display and real columns still agree. About one
        // normal cell in five gets a colour.
        for (int c = 1; c < kCols; ++c)
            for (int r = 1; r < kRows; ++r)
                if (pick(0, 4) == 0) {
                    own[{c, r}] = colour();
                    g->SetColors(c, r, own[{c, r}]);
                }
        // Hidden real columns, the last one always shown.
        std::vector<int> shown{0};
        std::vector<int> hide;
        for (int c = 1; c < kCols; ++c)
            if (c < kCols - 1 && pick(0, 3) == 0)
                hide.push_back(c);
            else
                shown.push_back(c);
        // From the highest down: hiding a column can shift only the places to its right, so the
        // indexes still to come keep naming the same columns.
        for (auto it = hide.rbegin(); it != hide.rend(); ++it) g->HideColumn(*it);
        const int displayCols = int(shown.size());
        ASSERT_EQ(g->ColCount(), displayCols);
        // A range of normal cells in display places.
        const int l = pick(1, displayCols - 1), t = pick(1, kRows - 1);
        // The far corner is drawn from the near one upwards, so the range is never inverted and
        // holds at least one cell.
        const plat::TGridRect sel{l, t, pick(l, displayCols - 1), pick(t, kRows - 1)};
        g->SetSelection(sel);
        SCOPED_TRACE(testing::Message() << "hidden " << hide.size() << " bands " << bands << " mixer " << mixer
                                        << " factor " << factor);

        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        int wrong = 0;
        for (int d = 1; d < displayCols; ++d)
            for (int r = 1; r < kRows; ++r) {
                if (d == g->Col() && r == g->Row()) continue;  // the current cell has looks of its own
                const int c = shown[size_t(d)];
                TColor brush = gridColour;
                // Own colours are looked up by real column, and bands count from the first row
                // under the fixed one. With lengths 2 and 1, rows 1 and 2 are primary, row 3 is
                // secondary and row 4 is primary again.
                if (const auto it = own.find({c, r}); it != own.end())
                    brush = it->second;
                else if (bands && (r - 1) % (primaryLength + secondaryLength) < primaryLength)
                    brush = primary;
                else if (bands)
                    brush = secondary;
                // A cell still in the grid colour takes the pure selection colour even with the
                // mixer on. For other cells the factor is the selection's share: 30 means 30
                // percent selection and 70 percent cell colour.
                if (sel.Contains(d, r)) brush = brush == gridColour ? selColour : mixer ? mix(selColour, brush, factor) : selColour;
                const plat::TRect rc = g->CellRect(d, r);
                // No cell is given a text, so the pixel at the centre shows the background alone.
                const TColor got = plat::FromQRgb(img.pixel((rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2));
                if (got != brush) {
                    ++wrong;
                    ADD_FAILURE() << "display column " << d << " (real " << c << ") row " << r << ": painted " << std::hex
                                  << got << ", expected " << brush << std::dec;
                }
            }
        // The failing seed reports all its wrong cells, then the run ends rather than repeat the
        // same fault for later seeds.
        if (wrong) break;
    }
}
