// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TLTHeader_OnCanSplitterResizeHeader_FreeControl",
         "a press on the header asks whether its bottom edge may be dragged; the handler frees the tree and the press goes on to the column border test on the freed header"},
        {"TLTHeader_OnCanSplitterResizeColumn_FreeControl",
         "the column border test asks whether a column may be resized; the handler frees the tree and the test reads the freed column"},
        {"TLTHeader_OnColumnResize_FreeControl",
         "a column border dragged: the resize notice frees the tree and the header strip's move goes on with the freed strip and tree"},
        {"TLTHeader_OnColumnWidthTracking_FreeControl",
         "a column border dragged: the tracking handler frees the tree and the header strip's move goes on with the freed strip and tree"},
        {"TLTHeader_OnHeaderDragging_FreeControl",
         "a column dragged by its header cell: the dragging handler frees the tree and the header strip's move goes on with the freed strip and tree"},
        {"TLTHeader_OnHeaderHeightTracking_FreeControl",
         "the header's bottom edge dragged: the tracking handler frees the tree and the header strip's move goes on with the freed strip and tree"},
        {"TLazyStringTree_OnRenderOLEData_FreeControl",
         "a consumer reads the copied nodes: the render handler frees the tree and the rendering reads the freed tree"},
        {"TCustomLazyStringTree_OnRenderOLEData_FreeControl",
         "a consumer reads the copied nodes: the render handler frees the tree and the rendering reads the freed tree"},
        {"TBaseLazyTree_OnCreateEditor_FreeControl",
         "an edit started: the editor handler frees the tree and the edit's start goes on with it"},
        {"TCustomLazyDrawTree_OnCreateEditor_FreeControl",
         "an edit started: the editor handler frees the tree and the edit's start goes on with it"},
        {"TLazyDrawTree_OnCreateEditor_FreeControl",
         "an edit started: the editor handler frees the tree and the edit's start goes on with it"},
        {"TCustomLazyStringTree_OnCreateEditor_FreeControl",
         "an edit started: the editor handler frees the tree and the edit's start goes on with it"},
        {"TLazyStringTree_OnCreateEditor_FreeControl",
         "an edit started: the editor handler frees the tree and the edit's start goes on with it"},
        {"TLazyDrawTree_OnGetCellContentMargin_FreeControl",
         "the columns fitted to their contents: the margin handler frees the tree and the widest-cell measure goes on with it"},
        {"dropdowns__TDropDownForm_OnHide_FreeControl",
         "the pop-up form freed by its hide handler while Qt is still hiding it: Qt's accessibility notice reads the freed form"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
