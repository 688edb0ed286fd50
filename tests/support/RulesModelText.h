#pragma once
// Text rules shared by the plain models that the list tests check the windows' rules against.
#include <QString>

#include <cstdint>

namespace rules_model {

inline QString trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32) ++b;
    while (e > b && s[e - 1].unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// The house rule: blanks, a sign, decimal digits or hex after "$", "x", "0x".
inline int64_t house(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    int base = 10;
    if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return -1;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(s[i].toLower());
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
        if (v > 2147483647LL) return -1;
    }
    return neg ? -v : v;
}

}  // namespace rules_model
