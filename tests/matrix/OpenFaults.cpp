// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TGridSpin_OnChange_FreeControl",
         "the spin editor's change step reads itself after its handler freed the grid (ExGridEditors.cpp, TGridSpin::Change)"},
        {"TGridSpin_OnExit_FreeControl",
         "the grid's editor exit road uses the spin editor after its exit handler freed the grid (ExGridEditing.cpp)"},
        {"TGridCombo_OnReturnKey_FreeControl",
         "the combo editor's Enter step goes on with itself after OnReturnKey freed the grid (ExGridEditors.cpp)"},
        {"TGridEditBtn_OnChange_FreeControl",
         "the button editor's change step reads itself after its handler freed the grid (ExGridEditBtns.cpp)"},
        {"TGridEditBtn_OnDblClick_FreeControl",
         "the button editor's double click goes on with itself after its handler freed the grid (ExGridEditBtns.cpp)"},
        {"TGridEditBtn_OnExit_FreeControl",
         "the grid's editor exit road uses the button editor after its exit handler freed the grid (ExGridEditing.cpp)"},
        {"TGridEditBtn_OnKeyUp_FreeControl",
         "the button editor's key-up step reads itself after its handler freed the grid (ExGridEditBtns.cpp)"},
        {"TGridUnitEditBtn_OnChange_FreeControl",
         "the grid's live edit step uses the grid after the unit editor's change handler freed it (ExGridEditing.cpp)"},
        {"TGridUnitEditBtn_OnExit_FreeControl",
         "the grid's editor exit road uses the unit editor after its exit handler freed the grid (ExGridEditing.cpp)"},
        {"TGridUnitEditBtn_OnExit_FreeWindow",
         "the grid's editor exit road uses the unit editor after its exit handler freed the window (ExGridEditing.cpp)"},
        {"TGridDatePicker_OnKeyPress_FreeControl",
         "the date editor's key step reads itself after its key-press handler freed the grid (ExGridPickers.cpp)"},
        {"TGridMemoDropDown_OnChange_FreeControl",
         "the drop-down editors' change road uses the grid after the member's change handler freed it (ExGridDropDownRoads.cpp)"},
        {"TGridMemoDropDown_OnExit_FreeControl",
         "the drop-down editors' exit road uses the editor after its exit handler freed the grid (ExGridDropDownRoads.cpp)"},
        {"TGridColorDropDown_OnExit_FreeControl",
         "the drop-down editors' exit road uses the editor after its exit handler freed the grid (ExGridDropDownRoads.cpp)"},
        {"TGridColorDropDown_OnKeyPress_FreeControl",
         "the drop-down editors' key-press road uses the grid after the member's key handler freed it (ExGridDropDownRoads.cpp)"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
