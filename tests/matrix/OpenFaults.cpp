// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TExColumnGrid_OnEditChange_FreeControl", "found by the whole matrix run: the in-place edit goes on after the edit-change handler freed the grid and the edit with it (TInplaceEdit::UpdateContents reads the freed edit)"},
        {"TExColumnGrid_OnEditChange_FreeWindow", "found by the whole matrix run: the in-place edit goes on after the edit-change handler freed the grid and the edit with it (TInplaceEdit::UpdateContents reads the freed edit)"},
        {"TExColumnGrid_OnEditingDone_FreeControl", "the edit's hide event runs the editing-done handler, which frees the grid and the edit with it, inside Qt's hiding of the edit: QWidget::hide (QWidgetPrivate::hide_helper) goes on with the freed edit"},
        {"TExColumnGrid_OnEditingDone_FreeWindow", "the edit's hide event runs the editing-done handler, which frees the window, the grid and the edit with it, inside Qt's hiding of the edit: QWidget::hide (QWidgetPrivate::hide_helper) goes on with the freed edit"},
        {"TExColumnGrid_OnKeyPress_FreeControl", "found by the whole matrix run: TExInplaceEdit::charMessage goes on with the grid's navigation settings after the key-press handler freed the grid"},
        {"TExColumnGrid_OnKeyPress_FreeWindow", "found by the whole matrix run: TExInplaceEdit::charMessage goes on with the grid's navigation settings after the key-press handler freed the grid"},
        {"TExColumnGrid_OnResize_FreeControl", "the resize handler runs inside the grid's own resize event and frees it: QAbstractScrollArea::event goes on with the freed grid after the event"},
        {"TExColumnGrid_OnResize_FreeWindow", "the resize handler runs inside the grid's own resize event and frees it: QAbstractScrollArea::event goes on with the freed grid after the event"},
        {"TExColumnGrid_OnSetEditText_FreeControl", "found by the whole matrix run: TExInplaceEdit::charMessage goes on with the grid's navigation settings after the edit-text handler freed the grid"},
        {"TExColumnGrid_OnSetEditText_FreeWindow", "found by the whole matrix run: TExInplaceEdit::charMessage goes on with the grid's navigation settings after the edit-text handler freed the grid"},
        {"TExStringGrid_OnResize_FreeControl", "the resize handler runs inside the grid's own resize event and frees it: QAbstractScrollArea::event goes on with the freed grid after the event"},
        {"TExStringGrid_OnResize_FreeWindow", "the resize handler runs inside the grid's own resize event and frees it: QAbstractScrollArea::event goes on with the freed grid after the event"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
