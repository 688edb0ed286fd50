// What the string grid lends the injecting road of the test build (platform/CallOutInjection.h):
// the components it borrows and its row, column and sort steps. The consistency check is the
// platform grid's, and an open form control's edit on its cell.
// A Release build (no CONF_CALLOUT_INJECTION) compiles nothing here, not even the headers.
#if CONF_CALLOUT_INJECTION
#include "grid/ExGrid.h"
#include "platform/ImageList.h"

void TExStringGrid::RegisterInjection() {
    plat::injection::TControlHooks hooks;
    hooks.Borrowed = [this] {
        std::vector<plat::injection::TBorrowed> out;
        if (plat::TImageList* list = GetGridImages()) out.push_back({list, [list] { delete list; }});
        if (TExGridUndoRedo* undo = UndoRedo()) out.push_back({undo, [undo] { delete undo; }});
        return out;
    };
    hooks.RemoveFirst = [this] {
        if (RowCount() <= FixedRows() + 1) return false;
        RemoveRows(FixedRows(), 1);
        return true;
    };
    hooks.HideFirstColumn = [this] {
        if (ColCount() <= FixedCols() + 1) return false;
        HideColumn(RealColIndex(FixedCols()));
        return true;
    };
    hooks.Sort = [this] {
        // The road is rows moving under the caller, which any grid of a few rows shows: a grid
        // at the size limits (millions of rows) would only make the child outlast its time.
        constexpr int kSortedAtMost = 1'000'000;
        if (RowCount() <= FixedRows() + 1 || RowCount() > kSortedAtMost) return false;
        Sort(RealColIndex(std::min(FixedCols(), ColCount() - 1)), sdDescending);
        return true;
    };
    plat::injection::Register(this, std::move(hooks));
}

std::string TExStringGrid::CheckConsistency() const {
    if (std::string base = plat::TStringGrid::CheckConsistency(); !base.empty()) return base;
    // Every display column maps to a real shown one and back; the hidden ones lie among the real
    // columns, as many as counted.
    int hidden = 0;
    for (int c = 0; c < kMaxHideCol; ++c)
        if (!FVisibleCol[size_t(c)]) {
            if (c >= TotalColCount())
                return "hidden column " + std::to_string(c) + " beyond the " + std::to_string(TotalColCount()) + " columns";
            ++hidden;
        }
    if (hidden != FNumHidden)
        return std::to_string(hidden) + " columns hidden, " + std::to_string(FNumHidden) + " counted";
    for (int d = 0; d < ColCount(); ++d) {
        const int real = RealColIndex(d);
        if (real < 0 || real >= TotalColCount() || IsHiddenColumn(real) || DisplColIndex(real) != d)
            return "display column " + std::to_string(d) + " maps to real column " + std::to_string(real);
    }
    const QWidget* w = FCtrlEditCell ? openCellControl() : nullptr;
    if (!w) return {};
    const QPoint cell = CtrlCell();
    const std::string at = std::to_string(cell.x()) + "," + std::to_string(cell.y());
    if (cell.x() < 0 || cell.y() < 0) return "open form control edit on a cell that went: " + at;
    const plat::TRect r = CellRect(cell.x(), cell.y());
    if (r.IsEmpty()) return "open form control edit on a cell off the screen: " + at;
    if (!QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).intersects(w->geometry()))
        return "open form control edit away from its cell: " + at;
    return {};
}
#endif
