/*
 * Decides from a number format, given as its code text or its built-in id, whether a number is to
 * be read as a date or time.
 */
#include "grid/NumberFormats.h"

#include <string>

namespace numfmt {

bool dateCode(std::u16string_view code) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (code.size() == 7) {
        std::u16string l;
        for (const char16_t c : code) l.push_back(lower(c));
        if (l == u"general") return false;
    }
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (quoted) {
            if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The character after any of these three is literal, fill or padding, so it is stepped
            // over: the d in \d decides nothing.
            ++i;
        } else if (c == u'[') {
            const size_t end = code.find(u']', i);
            if (end == std::u16string_view::npos) return false;
            std::u16string inner;
            for (const char16_t k : code.substr(i + 1, end - i - 1)) inner.push_back(lower(k));
            // Elapsed time such as [h]:mm counts at once, while [Red] is skipped whole, so its d
            // is not taken for a day.
            if (inner == u"h" || inner == u"hh" || inner == u"m" || inner == u"mm" || inner == u"s" || inner == u"ss")
                return true;
            i = end;
        } else if (std::u16string_view(u"dDmMyYhHsS").find(c) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

bool builtInDate(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace numfmt
