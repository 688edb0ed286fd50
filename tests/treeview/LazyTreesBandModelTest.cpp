// Rubber bands dragged with the mouse over a shown flat list in the simple band mode (rows count by
// their height only), against a plain model written from the band rules: a plain band selects the
// rows it overlaps and nothing else, a Ctrl band flips them against the selection it started from.
// The band moves several times before the release, so the incremental updates must add up to the
// band where it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "treeview/LazyTrees.h"

using enum TLTSelectionOption;

TEST(LazyTreeBandModel, ASimpleBandSelectsOrFlipsTheRowsItEndsOver) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
        TLazyStringTree tree;
        tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toMultiSelect +
                                               toSimpleDrawSelection);
        tree.resize(300, 400);
        tree.show();
        QApplication::processEvents();
        const int n = pick(2, 15);
        tree.SetRootNodeCount(uint32_t(n));
        std::vector<PLazyNode> rows;
        for (PLazyNode r = tree.GetFirst(); r; r = r->NextSibling) rows.push_back(r);
        const int h = int(rows[0]->NodeHeight);
        QWidget* v = tree.viewport();
        std::set<int> before;
        for (int k = pick(0, 4); k > 0; --k) {
            const int r = pick(0, n - 1);
            tree.SetSelected(rows[size_t(r)], true);
            before.insert(r);
        }
        const bool ctrl = pick(0, 1) == 1;
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, v->mapToGlobal(at), button, buttons, mods);
            QApplication::sendEvent(v, &e);
        };
        const int bottom = n * h + 40;
        const QPoint start(pick(60, 250), pick(0, bottom));
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const int threshold = QApplication::startDragDistance();
        bool begun = false;
        QPoint end = start;
        std::string moves;
        for (int k = pick(1, 6); k > 0; --k) {
            end = QPoint(pick(60, 280), pick(0, bottom));
            moves += std::to_string(end.x()) + "," + std::to_string(end.y()) + " ";
            send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
            if (std::abs(end.x() - start.x()) >= threshold || std::abs(end.y() - start.y()) >= threshold) begun = true;
        }
        send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        // The model: a plain press clears; the band, once begun, covers the rows its height overlaps.
        std::set<int> expected = ctrl ? before : std::set<int>{};
        if (begun) {
            const int top = std::min(start.y(), end.y()), low = std::max(start.y(), end.y());
            for (int r = 0; r < n; ++r) {
                const bool inside = top < (r + 1) * h && r * h < low;
                if (!inside) continue;
                if (ctrl && expected.count(r))
                    expected.erase(r);
                else
                    expected.insert(r);
            }
        }
        std::set<int> real;
        for (int r = 0; r < n; ++r)
            if (tree.Selected(rows[size_t(r)])) real.insert(r);
        EXPECT_EQ(real, expected) << "rows " << n << " ctrl " << ctrl << " start " << start.x() << "," << start.y()
                                  << " moves " << moves;
        EXPECT_EQ(tree.SelectedCount(), real.size());
    }
}
