// The footer's template against arbitrary texts: the expansion ends, reads only columns that exist,
// asks for at most one cell a tag and yields no more than the template and the cells it asked for.
#include "grid/FooterTemplate.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int colCount = data[0] % 40;
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // The template, then the row's texts, split at 0x01.
    const QStringList parts = all.split(QChar(1));
    const QString tmpl = parts.value(0);
    qsizetype asked = 0, fed = 0;
    const QString out = ExpandFooterTemplate(tmpl, colCount, [&](int c) {
        if (c < 0 || c >= colCount) __builtin_trap();
        ++asked;
        const QString text = parts.value(1 + c);
        fed += text.size();
        return text;
    });
    if (asked > tmpl.count(QStringLiteral("<#"))) __builtin_trap();
    if (out.size() > tmpl.size() + fed) __builtin_trap();
    // Without any tag the template shows as written.
    if (!tmpl.contains(QStringLiteral("<#")) && out != tmpl) __builtin_trap();
    return 0;
}
