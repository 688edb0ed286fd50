// A 4 x 4 grid, editing on, whose column 2 opens the editor of one kind (with a few combo items for
// the list kinds): the cell-editor tables open each kind on it.
#pragma once

#include "grid/ExGrid.h"

inline TExStringGrid* editorKindGrid(QWidget* parent, TEditorType kind) {
    auto* g = new TExStringGrid(parent);
    g->setGeometry(0, 0, 480, 200);
    g->SetColCount(4);
    g->SetRowCount(4);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
        if (ACol == 2) E = kind;
    };
    for (const char* item : {"1", "15", "7"}) g->AddComboString(QString::fromLatin1(item));
    return g;
}
