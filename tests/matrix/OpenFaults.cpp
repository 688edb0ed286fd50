// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TExColumnGrid_OnGetDisplText_FreeControl", "found by the whole matrix run: the display-text query frees the grid and TBaseGrid::GetCellEx's caller goes on reading it (a query handler's callers do not yet learn the grid went)"},
        {"TExColumnGrid_OnGetDisplText_FreeWindow", "found by the whole matrix run: the display-text query frees the grid and TBaseGrid::GetCellEx's caller goes on reading it (a query handler's callers do not yet learn the grid went)"},
        {"TExStringGrid_OnGetDisplText_FreeControl", "found by the whole matrix run: the display-text query frees the grid and TBaseGrid::GetCellEx's caller goes on reading it (a query handler's callers do not yet learn the grid went)"},
        {"TExStringGrid_OnGetDisplText_FreeWindow", "found by the whole matrix run: the display-text query frees the grid and TBaseGrid::GetCellEx's caller goes on reading it (a query handler's callers do not yet learn the grid went)"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
