#pragma once
// Text rules that write an item's text otherwise than the item holds it, shared by the drop-down
// families' tests: a number shown with a fixed precision ("1.5" as "1.50"), a mask that shows its
// empty places ("12" as "12  ").
#include <QStringList>

#include <functional>

#include "dropdowns/DovUzerAdevEdit.h"

namespace testing_support {

struct TextRule {
    const char* name;
    std::function<void(dropdowns::TExCustomDropDown&)> apply;
    const char* items[2];
    // Writes the shown text again in another form of the same rule.
    std::function<void(dropdowns::TExCustomDropDown&)> rewrite;
};

inline const TextRule kTextRules[] = {
    {"a float shown with two decimals",
     [](dropdowns::TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"},
     [](dropdowns::TExCustomDropDown& e) { e.SetPrecision(3); }},
    {"a mask of four optional digits",
     [](dropdowns::TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"},
     [](dropdowns::TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("\\(9999\\);1;_")); }},
};

// Text rules that write a completed item longer than its own text, and keys typed past the
// completion: the first key completes, the second replaces the whole completed tail.
struct CompletionCase {
    const char* name;
    std::function<void(dropdowns::TExCustomDropDown&)> apply;
    QStringList items;
    const char* typed;
    const char* tailAfterFirstKey;  // what the completion selects after the first key
    QStringList accepted;           // what the edit may show once all keys are typed
};

inline const CompletionCase kCompletionCases[] = {
    {"a float shown with two decimals",
     [](dropdowns::TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}, "25", ".50", {"25", "25.00"}},
    {"text without rules of its own", [](dropdowns::TExCustomDropDown&) {}, {"Apfel", "Birne"}, "Bx", "irne", {"Bx"}},
};

}  // namespace testing_support
