/*
 * Does the sums of a pocket calculator on the number shown in an edit's text. A click enters
 * through ButtonClick; a typed character goes through KeyPress, then the edit, then OpenKeypadChar
 * when the keypad is open. They meet in ApplyPendingOperation, which joins the accumulator
 * FPrevval and the display by the pending FPrevop. FNewval makes the next digit replace the
 * display, and FDecim scales decimals entered by button. Writes to the text answer false once the
 * text is gone, and that false is handed straight up to the caller.
 */
#include "dropdowns/ExCalculatorEngine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "controls/ExUtil.h"
#include "dropdowns/DovUzerAdev.h"
#include "platform/CallOut.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"

namespace dropdowns {

namespace {

// The word in the display is itself the error state: no separate flag exists, so the checks
// compare the text with this constant.
const QString kError = QStringLiteral("Error");
constexpr QChar kBack = QChar(8);
// Ctrl+C, Ctrl+V, Ctrl+X: copy, paste and cut.
constexpr QChar kCtrlC = QChar(3), kCtrlV = QChar(22), kCtrlX = QChar(24);
// Past this divisor further decimals lie far below any display precision; it stops growing
// instead of overflowing.
constexpr int64_t kMaxDecim = 1'000'000'000'000'000'000;

// A result the display cannot carry (an overflow to infinity, or beyond a double's range) is a
// floating-point fault: the accumulator starts again from 0.
long double faultless(long double v) {
    // A NaN fails isfinite as well and becomes 0. The limit is double's, not long double's,
    // because the results are cast to double before they are written.
    return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<double>::max() ? v : 0.0L;
}

}  // namespace

// Two readers must agree: textToFloat decides whether the form is allowed, then from_chars works
// out the value at full long double precision.
std::optional<long double> TextToExtended(QStringView Text, QChar DecimalSeparator) {
    if (!plat::textToFloat(Text, DecimalSeparator)) return std::nullopt;
    std::string ascii;
    for (QChar c : Text) {
        // from_chars takes neither blanks nor a leading plus, so they are left out. With a comma
        // as separator "+ 1,5" is handed over as "1.5".
        if (c == u' ' || c == u'+') continue;
        ascii += c == DecimalSeparator ? '.' : char(c.unicode());
    }
    long double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // The whole text has to be used up; a rest such as the "x" of "12x" makes it no number, and so
    // does a value out of range.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// to_chars without a precision picks the fewest digits that read back exactly, so 0.1 gives "0.1"
// and not a long tail. If it failed, the text would be empty.
QString ShortestFloatText(double Value) {
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), Value);
    QString s = QString::fromLatin1(buf.data(), ec == std::errc() ? end - buf.data() : 0);
    s.replace(u'.', DecimalSeparator());
    return s;
}

// FPrevval and FPrevop are left alone, so an operation still pending goes on with the newly opened
// keypad.
void TCalculatorEngine::Opened() {
    FNewval = true;
    FDecim = 0;
}

bool TCalculatorEngine::displayEmptyOrError() const {
    const QString t = text_.Text();
    return t.isEmpty() || t == kError;
}

long double TCalculatorEngine::DisplayNumber() const {
    const QString s = RemoveThousandSeparators(text_.Text());
    const std::optional<long double> v = TextToExtended(s, DecimalSeparator());
    if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return *v;
}

bool TCalculatorEngine::Reads(const QString& Text) const {
    return TextToExtended(RemoveThousandSeparators(Text), DecimalSeparator()).has_value();
}

long double TCalculatorEngine::displayNumberOrZero() const {
    const std::optional<long double> v =
        TextToExtended(RemoveThousandSeparators(text_.Text()), DecimalSeparator());
    return v.value_or(0.0L);
}

bool TCalculatorEngine::atMaxLength() const {
    // A MaxLength of 0 or less means no limit.
    return text_.MaxLength > 0 && text_.Text().size() == text_.MaxLength;
}

// ---------------------------------------------------------------------------------------------------
// Arithmetic

bool TCalculatorEngine::ApplyPendingOperation() {
    // For 2 + 3 = the accumulator holds 2, FPrevop is coAdd and the display reads 3; the sum 5
    // goes to the accumulator and to the display. The return value tells only whether the text is
    // still there, so a division by zero also answers true.
    if (displayEmptyOrError() && !text_.SetText(QStringLiteral("0"))) return false;
    const long double x = DisplayNumber();
    switch (FPrevop) {
        case coAdd:
            FPrevval = faultless(FPrevval + x);
            break;
        case coMultiply:
            FPrevval = faultless(FPrevval * x);
            break;
        case coSubtract:
            FPrevval = faultless(FPrevval - x);
            break;
        case coDivide:
            // Caught before dividing, so the user sees the word instead of the 0 that faultless
            // would make of an infinity.
            if (x == 0) {
                FPrevval = 0;
                return text_.SetText(kError);
            }
            FPrevval = faultless(FPrevval / x);
            break;
        default:
            // Nothing is pending: the display becomes the first operand.
            FPrevval = faultless(x);
            break;
    }
    if (!text_.SetFloatValue(double(FPrevval))) return false;
    // The result stays visible until a digit is entered, which then starts a new number instead of
    // being appended.
    FNewval = true;
    return true;
}

// The operation before is worked out first, so chains run from left to right without precedence: 2
// + 3 * 4 shows 5 at the "*" and 20 at the "=".
bool TCalculatorEngine::StartOperation(TCalcOp Op) {
    if (!ApplyPendingOperation()) return false;
    FPrevop = Op;
    return true;
}

bool TCalculatorEngine::CalcResult() {
    // Nothing pending on a display that holds no number (the text an edit opened on): there is
    // nothing to work out, and the text stays.
    if (FPrevop == coNone && !displayEmptyOrError() &&
        !TextToExtended(RemoveThousandSeparators(text_.Text()), DecimalSeparator()))
        return true;
    if (!ApplyPendingOperation()) return false;
    if (text_.Text().isEmpty() && !text_.SetText(QStringLiteral("0"))) return false;
    // Cleared only after ApplyPendingOperation has used it. With coNone the next operator takes
    // the display as its first operand.
    FPrevop = coNone;
    // Read back from the display, so the accumulator carries the number as formatted there.
    // "Error" cannot be read, and the accumulator keeps its 0.
    if (text_.Text() != kError) FPrevval = DisplayNumber();
    return true;
}

// The percentage is taken of the accumulator, and the pending operation stays: 200 + 10 % shows
// 20, and "=" then gives 220.
bool TCalculatorEngine::CalcPercent() {
    if (displayEmptyOrError() && !text_.SetText(QStringLiteral("0"))) return false;
    const long double x = DisplayNumber();
    const double p = double(faultless(FPrevval * x / 100));
    return text_.SetText(plat::Format(u"%g", {p}));
}

long double TCalculatorEngine::Value() {
    // A write that freed the text leaves nothing to read: its caller stops on its own watch.
    if (text_.Text().isEmpty() && !text_.SetText(QStringLiteral("0"))) return 0;
    return displayNumberOrZero();
}

bool TCalculatorEngine::SetValue(long double Value) {
    return text_.SetText(plat::Format(u"%g", {double(faultless(Value))}));
}

// ---------------------------------------------------------------------------------------------------
// Keypad

bool TCalculatorEngine::digit(int D) {
    // With 7 shown and FDecim at 10, the digit 5 adds 5 / 10 and gives 7.5; FDecim becomes 100, so
    // a following 2 gives 7.52. With FDecim at 0 a 2 after 4 gives 4 * 10 + 2 = 42.
    double value = text_.GetFloatValue();
    // A plain 0 is replaced to avoid a leading zero. After the separator was pressed FDecim is 10,
    // so the same 0 is kept and a 5 makes it 0.5.
    if ((value == 0 && FDecim == 0) || FNewval) {
        if (!text_.SetText(QString::number(D))) return false;
        FNewval = false;
        return true;
    }
    if (FDecim > 0) {
        value += double(D) / double(FDecim);
        if (FDecim < kMaxDecim) FDecim *= 10;
    } else {
        value = value * 10 + D;
    }
    return text_.SetFloatValue(value);
}

// The application's step runs first, even for a button that then does nothing. A false from it or
// from a write ends the click at once, because the text may be gone.
bool TCalculatorEngine::ButtonClick(int Tag) {
    if (!beforeCalculate()) return false;
    // The operators, the sign, clear, result and percent end decimal entry; 15, the separator, is
    // left out because it starts it.
    if ((Tag >= 10 && Tag <= 14) || (Tag >= 16 && Tag <= 18)) FDecim = 0;
    // A full display swallows digits, sign and separator. The answer is true because the text
    // still exists.
    if (((Tag >= 0 && Tag <= 9) || Tag == ctSign || Tag == ctDecimal) && atMaxLength()) return true;
    // The separator edits the display's text: over "Error" it starts from 0.
    if (Tag == ctDecimal && text_.Text() == kError && !text_.SetText(QStringLiteral("0"))) return false;
    switch (Tag) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
            if (!digit(Tag)) return false;
            break;
        case ctAdd:
            if (!StartOperation(coAdd)) return false;
            break;
        case ctSubtract:
            if (!StartOperation(coSubtract)) return false;
            break;
        case ctMultiply:
            if (!StartOperation(coMultiply)) return false;
            break;
        case ctDivide:
            if (!StartOperation(coDivide)) return false;
            break;
        case ctSign: {
            QString t = text_.Text();
            // "Error" has no sign to change.
            if (t == kError) break;
            if (t.contains(u'-'))
                t.remove(0, 1);
            else
                t.prepend(u'-');
            if (!text_.SetText(t)) return false;
            break;
        }
        case ctDecimal: {
            const QChar ds = DecimalSeparator();
            if (!text_.Text().contains(ds) && !text_.SetText(text_.Text() + ds)) return false;
            // Set even when the display had a separator already, so the next digit counts as
            // tenths.
            FDecim = 10;
            // After a finished result the separator begins a fresh number from 0 instead of adding
            // decimals to the result.
            if (FNewval && !text_.SetText(QStringLiteral("0"))) return false;
            FNewval = false;
            break;
        }
        // These three act alike: display, accumulator and pending operation are reset, while the
        // memory register FMVal is kept.
        case ctClear:
        case ctOn:
        case ctClearEntry:
            if (!text_.SetText(QStringLiteral("0"))) return false;
            FPrevval = 0;
            FPrevop = coNone;
            break;
        case ctResult:
            if (!CalcResult()) return false;
            break;
        case ctPercent:
            if (!CalcPercent()) return false;
            break;
        case ctBack:
            // Works only while no operation is pending. The digit is cut from the number, not from
            // the formatted text: a display of 12.50 is read as 12.5 and becomes "12.", so padding
            // zeros do not count.
            if (FPrevop < 0) {
                QString s = ShortestFloatText(text_.GetFloatValue());
                s.chop(1);
                if (!text_.SetText(s)) return false;
            }
            break;
        case ctMemoryClear:
            FMVal = 0;
            break;
        case ctMemoryRecall:
            if (!text_.SetFloatValue(double(FMVal))) return false;
            break;
        case ctMemoryStore:
            FMVal = displayNumberOrZero();
            break;
        case ctMemoryAdd:
            FMVal = faultless(FMVal + displayNumberOrZero());
            break;
        case ctSqrt: {
            const double v = text_.GetFloatValue();
            // The root of a negative number shows "Error" instead of a NaN.
            if (!(v >= 0 ? text_.SetFloatValue(std::sqrt(v)) : text_.SetText(kError))) return false;
            break;
        }
        case ctReciprocal: {
            const double v = text_.GetFloatValue();
            if (!(v != 0 ? text_.SetFloatValue(1 / v) : text_.SetText(kError))) return false;
            break;
        }
        default:
            break;
    }
    // Reached by the memory buttons and unknown tags too; a button refused by a full display has
    // returned before.
    text_.SetModifiedState(true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Typed characters

bool TCalculatorEngine::KeyPress(QChar& Key, bool KeypadClosed) {
    // The operators act first when the keypad is closed, then characters unfit for a number are
    // dropped, then the edge cases of the display are handled. What is left in Key is for the edit
    // to insert.
    const QChar ds = DecimalSeparator();
    if (KeypadClosed) {
        const char16_t c = Key.unicode();
        bool alive = true;
        if (c == 13 || c == u'=')
            alive = CalcResult();
        else if (c == u'%')
            alive = CalcPercent();
        else if (c == u'*')
            alive = StartOperation(coMultiply);
        else if (c == u'+')
            alive = StartOperation(coAdd);
        else if (c == u'-')
            alive = StartOperation(coSubtract);
        else if (c == u'/')
            alive = StartOperation(coDivide);
        if (!alive) return false;
        if (c == u'C' || c == u'c') {
            if (!text_.SetText(QStringLiteral("0"))) return false;
            FNewval = true;
            FPrevop = coNone;
        }
    }
    // Copy, cut and paste type nothing into the display: they go on to the edit's clipboard steps,
    // whose paste takes a number only.
    if (Key == kCtrlC || Key == kCtrlV || Key == kCtrlX) return true;
    // Digits, separator, backspace and minus go on. Other characters end here, among them "+", "*"
    // and Enter, which have already acted above.
    if (!(Key.isNumber() || Key == ds || Key == kBack || Key == u'-')) Key = QChar();
    // A key typed over "Error" starts a new number: typed into the word it would leave a text no
    // operation can read.
    if (!Key.isNull() && text_.Text() == kError) {
        if (!text_.SetText(QStringLiteral("0"))) return false;
        FNewval = true;
    }
    // Caret positions in the edit count the prefix, while text_.Text() does not hold it; p
    // converts between the two.
    const int p = int(text_.Prefix.size());
    if ((text_.Text() == QLatin1String("0") || FNewval) && Key.isNumber()) {
        // The digit is written here and Key is emptied, otherwise the edit would insert it a
        // second time. The caret goes behind it.
        if (!text_.SetText(QString(Key))) return false;
        Key = QChar();
        text_.Select(p + 1, p + 1);
        FNewval = false;
        return true;
    }
    // Deleting the last character leaves "0" rather than an empty display.
    if (text_.Text().size() == 1 && Key == kBack) {
        if (!text_.SetText(QStringLiteral("0"))) return false;
        Key = QChar();
        text_.Select(p + 1, p + 1);
        return true;
    }
    if (Key == ThousandSeparator()) Key = QChar();
    if (Key == ds && text_.Text().contains(ds)) {
        // The display is formatted with its decimals already: the separator moves on to them,
        // so the digits that follow are decimals (7 . 5 gives 7.5, not 75).
        const int after = p + int(text_.Text().indexOf(ds)) + 1;
        text_.Select(p + int(text_.Text().size()), after);
        Key = QChar();
    }
    // A digit that would turn the number shown into one the operations cannot read (more than a
    // double holds) is not taken: the next operation would fail on it.
    if (Key.isNumber()) {
        const QString now = text_.Text();
        // The key is tried on a copy, replacing the selection as the edit would. The clamp covers
        // a caret standing inside the prefix, where the difference is negative.
        const int at = std::clamp(text_.SelStart() - p, 0, int(now.size()));
        QString next = now;
        next.replace(at, std::min(text_.SelLength(), int(now.size()) - at), Key);
        // A text that is no number already still takes digits, so the user can go on typing in it.
        if (Reads(now) && !Reads(next)) Key = QChar();
    }
    return true;
}

bool TCalculatorEngine::TypeChar(QChar Key, bool KeypadClosed) {
    if (!KeyPress(Key, KeypadClosed)) return false;
    if (Key.isNull()) return true;
    return plat::runOut(&text_, [&] { text_.Char(Key, false); });
}

bool TCalculatorEngine::beforeCalculate() {
    // The step reaches the application, which may free the edit and its text with it.
    const plat::TWatch watch(&text_);
    return plat::callOut(watch, BeforeCalculate);
}

TKeypadClose TCalculatorEngine::OpenKeypadChar(QChar Key) {
    if (!beforeCalculate()) return TKeypadClose::Gone;
    const QChar ds = DecimalSeparator();
    // The separator is added only if the edit did not put it there.
    if (Key == ds && !text_.Text().contains(ds) && !text_.SetText(text_.Text() + ds)) return TKeypadClose::Gone;
    if (Key.isNumber() && atMaxLength()) return TKeypadClose::None;
    const char16_t c = Key.unicode();
    switch (c) {
        case u'-':
            if (!StartOperation(coSubtract)) return TKeypadClose::Gone;
            break;
        case u'*':
            if (!StartOperation(coMultiply)) return TKeypadClose::Gone;
            break;
        case u'+':
            if (!StartOperation(coAdd)) return TKeypadClose::Gone;
            break;
        case u'/':
            if (!StartOperation(coDivide)) return TKeypadClose::Gone;
            break;
        case u'%':
            if (!CalcPercent()) return TKeypadClose::Gone;
            break;
        case 13:
            // Enter works out the result before the pop-up accepts, so the accepted text is the
            // result and not the last operand.
            return CalcResult() ? TKeypadClose::Accept : TKeypadClose::Gone;
        case 27:
            return TKeypadClose::Cancel;
        case u'=':
            if (!CalcResult()) return TKeypadClose::Gone;
            break;
        case u'C':
        case u'c':
            if (!text_.SetText(QStringLiteral("0"))) return TKeypadClose::Gone;
            FPrevval = 0;
            FNewval = true;
            FPrevop = coNone;
            break;
        default:
            // The digit itself came in through the edit; this step only ends the state in which a
            // digit replaces the display.
            if (c >= u'0' && c <= u'9' && (text_.Text() == QLatin1String("0") || FNewval)) FNewval = false;
            break;
    }
    return TKeypadClose::None;
}

bool TCalculatorEngine::OpenKeypadBackspace() {
    QString t = text_.Text();
    // "Error" goes as a whole, like a display left empty.
    if (t == kError) t.clear();
    // "12" becomes "1" and "5" becomes empty, then "0". On an already empty text chop does
    // nothing.
    t.chop(1);
    if (t.isEmpty() || t == kError) t = QStringLiteral("0");
    return text_.SetText(t);
}

bool TCalculatorEngine::DisplayIsError() const {
    return text_.Text() == kError;
}

bool TCalculatorEngine::DeleteDone(bool WasError) {
    // With a number still shown nothing is written and the answer is true.
    return !(WasError || displayEmptyOrError()) || text_.SetText(QStringLiteral("0"));
}

}  // namespace dropdowns
