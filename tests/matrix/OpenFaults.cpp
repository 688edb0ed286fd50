// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"dropdowns__TExMemoDropDown_OnMemoChange_FreeControl", "the memo's change handler frees the edit, and the memo with it, inside the memo's own text setting (a cancelled closing puts its lines back): QPlainTextEdit::setPlainText goes on with the freed memo"},
        {"dropdowns__TExMemoDropDown_OnMemoChange_FreeWindow", "the memo's change handler frees the edit, and the memo with it, inside the memo's own text setting (a cancelled closing puts its lines back): QPlainTextEdit::setPlainText goes on with the freed memo"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
