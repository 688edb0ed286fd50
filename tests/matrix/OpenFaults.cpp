// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TCustomLazyStringTree_OnBeforeCellPaint_FreeControl", "the hint request goes on in CMHintShow after a paint handler it reached freed the tree"},
        {"TCustomLazyStringTree_OnEditCancelled_FreeControl", "the editor's key step goes on after the cancel step's handler freed the tree"},
        {"TCustomLazyStringTree_OnEdited_FreeControl", "the editor's key step goes on after the end step's handler freed the tree"},
        {"TCustomLazyStringTree_OnNewText_FreeControl", "the editor's end step goes on after the new-text handler freed the tree"},
        {"TCustomLazyStringTree_OnGetCellIsEmpty_FreeControl", "PaintTree goes on after the empty-cell handler freed the tree"},
        {"TCustomLazyStringTree_OnGetCellText_FreeControl", "GetHitTestInfoAt goes on over the columns after a text handler freed the tree"},
        {"TCustomLazyStringTree_OnGetText_FreeControl", "GetHitTestInfoAt goes on over the columns after the text handler freed the tree"},
        {"TCustomLazyStringTree_OnGetHintKind_FreeControl", "CMHintShow goes on after the hint-kind handler freed the tree"},
        {"TCustomLazyStringTree_OnGetImageIndex_FreeControl", "CMHintShow reads the display rectangle after a picture handler freed the tree"},
        {"TCustomLazyStringTree_OnGetImageIndexEx_FreeControl", "CMHintShow reads the display rectangle after a picture handler freed the tree"},
        {"TCustomLazyStringTree_OnGetNodeDataSize_FreeControl", "MakeNodeWithLayout goes on after the data-size handler freed the tree"},
        {"TCustomLazyStringTree_OnInitChildren_FreeControl", "the export walk goes on to the next node after the children handler freed the tree"},
        {"TCustomLazyStringTree_OnInitNode_FreeControl", "MeasureItemHeight in the expand goes on after the init handler freed the tree"},
        {"TCustomLazyStringTree_OnMeasureItem_FreeControl", "MeasureItemHeight in the expand goes on after the measure handler freed the tree"},
        {"TCustomLazyStringTree_OnNodeMoving_FreeControl", "DragDrop goes on after the drop's move handler freed the tree"},
        {"TCustomLazyStringTree_OnResetNode_FreeControl", "ResetNode goes on after its handler freed the tree"},
        {"TCustomLazyStringTree_OnStructureChange_FreeControl", "EndUpdate goes on after the structure-change handler freed the tree"},
        {"TCustomLazyStringTree_OnUpdating_FreeControl", "ProcessDrop goes on after the update handler freed the tree"},
        {"TLazyStringTree_OnBeforeCellPaint_FreeControl", "the hint request goes on in CMHintShow after a paint handler it reached freed the tree"},
        {"TLazyStringTree_OnEditCancelled_FreeControl", "the editor's key step goes on after the cancel step's handler freed the tree"},
        {"TLazyStringTree_OnEdited_FreeControl", "the editor's key step goes on after the end step's handler freed the tree"},
        {"TLazyStringTree_OnNewText_FreeControl", "the editor's end step goes on after the new-text handler freed the tree"},
        {"TLazyStringTree_OnGetCellIsEmpty_FreeControl", "PaintTree goes on after the empty-cell handler freed the tree"},
        {"TLazyStringTree_OnGetCellText_FreeControl", "GetHitTestInfoAt goes on over the columns after a text handler freed the tree"},
        {"TLazyStringTree_OnGetText_FreeControl", "GetHitTestInfoAt goes on over the columns after the text handler freed the tree"},
        {"TLazyStringTree_OnGetHintKind_FreeControl", "CMHintShow goes on after the hint-kind handler freed the tree"},
        {"TLazyStringTree_OnGetImageIndex_FreeControl", "CMHintShow reads the display rectangle after a picture handler freed the tree"},
        {"TLazyStringTree_OnGetImageIndexEx_FreeControl", "CMHintShow reads the display rectangle after a picture handler freed the tree"},
        {"TLazyStringTree_OnGetNodeDataSize_FreeControl", "MakeNodeWithLayout goes on after the data-size handler freed the tree"},
        {"TLazyStringTree_OnInitChildren_FreeControl", "the export walk goes on to the next node after the children handler freed the tree"},
        {"TLazyStringTree_OnInitNode_FreeControl", "MeasureItemHeight in the expand goes on after the init handler freed the tree"},
        {"TLazyStringTree_OnMeasureItem_FreeControl", "MeasureItemHeight in the expand goes on after the measure handler freed the tree"},
        {"TLazyStringTree_OnNodeMoving_FreeControl", "DragDrop goes on after the drop's move handler freed the tree"},
        {"TLazyStringTree_OnResetNode_FreeControl", "ResetNode goes on after its handler freed the tree"},
        {"TLazyStringTree_OnStructureChange_FreeControl", "EndUpdate goes on after the structure-change handler freed the tree"},
        {"TLazyStringTree_OnUpdating_FreeControl", "ProcessDrop goes on after the update handler freed the tree"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
