// Cases of the handler matrix whose fault is found and not mended yet: each is skipped with its fault
// named, and HANDLER_MATRIX_OPEN=1 runs them. A mend removes its line.
#include <string>
#include <unordered_map>

namespace matrix {

const char* openFault(const std::string& name) {
    static const std::unordered_map<std::string, const char*> open = {
        {"dropdowns__TCustomButtonPanel_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TCustomButtonPanel_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TCustomButtonPanel_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TCustomColorSelector_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TDovUzerAdevSpeedButton_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TDovUzerAdevSpeedButton_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TDovUzerAdevSpeedButton_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TDropDownEditButton_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TDropDownEditButton_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TDropDownEditButton_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExButton_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExCalculatorDropdown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExColGrid_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExColorCubePanel_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExColorPickerDropDown_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExColorPickerDropDown_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExColorPickerDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExColorSpectrumPanel_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExCustomColorSelectorPanel_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExDetailDropDown_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExDetailDropDown_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExDetailDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExFooter_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExFooter_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExFooter_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExHeader_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExHeader_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExHeader_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExImagePickerDropDown_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExImagePickerDropDown_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExImagePickerDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExMemoDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExMemoDropDown_OnMemoChange_FreeControl", "the memo's change handler frees the edit, and the memo with it, inside the memo's own text setting (a cancelled closing puts its lines back): QPlainTextEdit::setPlainText goes on with the freed memo"},
        {"dropdowns__TExMemoDropDown_OnMemoChange_FreeWindow", "the memo's change handler frees the edit, and the memo with it, inside the memo's own text setting (a cancelled closing puts its lines back): QPlainTextEdit::setPlainText goes on with the freed memo"},
        {"dropdowns__TExMultiColumnDropDown_OnEnter_FreeControl", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExMultiColumnDropDown_OnEnter_FreeWindow", "the control freed by its own focus-in inside Qt's setFocus on it: QWidget::setFocus goes on with the widget after the event"},
        {"dropdowns__TExMultiColumnDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExTimePickerDropDown_OnExit_FreeWindow", "the edit freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
        {"dropdowns__TExTrackBarDropDown_OnExit_FreeWindow", "the window freed by the control's focus-out while the focus moves to another control of that window: QWidget::setFocus goes on with the freed receiver"},
        {"dropdowns__TExWatch_OnExit_FreeWindow", "the control freed inside its own focus-out: QWidget::clearFocus goes on with the freed widget"},
    };
    const auto it = open.find(name);
    return it == open.end() ? nullptr : it->second;
}

}  // namespace matrix
