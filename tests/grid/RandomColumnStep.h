// One random step of the column models: hide a shown column, show a hidden one, or move a column;
// the step is written to the log.
#pragma once

#include "grid/ExGrid.h"

#include <random>
#include <string>

enum class ColumnStep { Done, Skipped, MoveRefused };

inline ColumnStep RandomColumnStep(TExStringGrid& g, int Cols, std::mt19937& Rng, std::string& Log) {
    const int op = int(Rng() % 4);
    if (op == 0 && g.ColCount() > 3) {
        const int c = int(Rng() % Cols);
        if (g.IsHiddenColumn(c)) return ColumnStep::Skipped;
        g.HideColumn(c);
        Log += "hide " + std::to_string(c) + "; ";
    } else if (op == 1) {
        const int c = int(Rng() % Cols);
        if (!g.IsHiddenColumn(c)) return ColumnStep::Skipped;
        g.UnHideColumn(c);
        Log += "show " + std::to_string(c) + "; ";
    } else {
        const int from = int(Rng() % g.ColCount()), to = int(Rng() % g.ColCount());
        if (!g.MoveColumn(from, to)) return ColumnStep::MoveRefused;
        Log += "move " + std::to_string(from) + "," + std::to_string(to) + "; ";
    }
    return ColumnStep::Done;
}
