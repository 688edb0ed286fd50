// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TExColumnGrid_OnEditingDone_FreeControl", "the edit's hide event runs the editing-done handler, which frees the grid and the edit with it, inside Qt's hiding of the edit: QWidget::hide (QWidgetPrivate::hide_helper) goes on with the freed edit"},
        {"TExColumnGrid_OnEditingDone_FreeWindow", "the edit's hide event runs the editing-done handler, which frees the window, the grid and the edit with it, inside Qt's hiding of the edit: QWidget::hide (QWidgetPrivate::hide_helper) goes on with the freed edit"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
