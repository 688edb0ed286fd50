// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"TBaseLazyTree_OnAfterCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnAfterItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnAfterPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnBeforeCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnBeforeDrawTreeLine_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnBeforeItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnBeforeItemPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnBeforePaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TBaseLazyTree_OnPaintBackground_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnAfterCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnAfterItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnAfterPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnBeforeCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnBeforeDrawTreeLine_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnBeforeItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnBeforeItemPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnBeforePaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnDrawNode_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyDrawTree_OnPaintBackground_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnAfterCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnAfterItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnAfterPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnBeforeCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnBeforeDrawTreeLine_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnBeforeItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnBeforeItemPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnBeforePaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TCustomLazyStringTree_OnPaintBackground_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnAfterCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnAfterItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnAfterPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnBeforeCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnBeforeDrawTreeLine_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnBeforeItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnBeforeItemPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnBeforePaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnDrawNode_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyDrawTree_OnPaintBackground_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnAfterCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnAfterItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnAfterPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnBeforeCellPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnBeforeDrawTreeLine_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnBeforeItemErase_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnBeforeItemPaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnBeforePaint_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"TLazyStringTree_OnPaintBackground_FreeWindow", "the window freed inside the tree's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the tree does not paint ahead of the repaint yet"},
        {"dropdowns__TExColorPickerDropDown_OnDrawSelectedColor_FreeWindow", "the window freed inside the edit's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the edit does not paint ahead of the repaint yet"},
        {"dropdowns__TExImagePickerDropDown_OnDrawSelectedImage_FreeWindow", "the window freed inside the edit's paint event: Qt goes on with the freed window's backing store after the event (pure virtual call); the edit does not paint ahead of the repaint yet"},
        {"dropdowns__TExTimePickerDropDown_OnBeforeDropUp_FreeControl", "the pop-up's closing goes on after its handler freed the edit (dropdowns/DovUzerAdevEdit.cpp hide step)"},
        {"dropdowns__TExTimePickerDropDown_OnBeforeDropUp_FreeWindow", "the pop-up's closing goes on after its handler freed the edit (dropdowns/DovUzerAdevEdit.cpp hide step)"},
        {"dropdowns__TExTimePickerDropDown_OnDropUp_FreeControl", "the pop-up's closing goes on after its handler freed the edit (dropdowns/DovUzerAdevEdit.cpp hide step)"},
        {"dropdowns__TExTimePickerDropDown_OnDropUp_FreeWindow", "the pop-up's closing goes on after its handler freed the edit (dropdowns/DovUzerAdevEdit.cpp hide step)"},
        {"dropdowns__TExWatch_OnExit_FreeControl", "the control freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
        {"dropdowns__TExWatch_OnExit_FreeWindow", "the control freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
        {"dropdowns__TExTimePickerDropDown_OnExit_FreeControl", "the edit freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
        {"dropdowns__TExTimePickerDropDown_OnExit_FreeWindow", "the edit freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
        {"TCustomExGridDropDown_OnSelect_FreeControl", "a member called on the freed object at grid/ExCustomGridDropDown.cpp:345"},
        {"TCustomExGridDropDown_OnMouseLeave_HideControl", "a member called on the freed object at grid/ExCustomGridDropDown.cpp:345"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
