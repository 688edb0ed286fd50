// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"dropdowns__TExFooter_OnDrawBackGround_FreeWindow", "the window freed inside its own paint pass: the repaint manager calls into it (pure virtual call)"},
        {"dropdowns__TExHeader_OnDrawBackGround_FreeWindow", "the window freed inside its own paint pass: the repaint manager calls into it (pure virtual call)"},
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
