#include "grid/FooterTemplate.h"

QString ExpandFooterTemplate(QStringView Template, int ColCount, const std::function<QString(int ACol)>& CellText) {
    QString out;
    out.reserve(Template.size());
    const qsizetype n = Template.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = Template.indexOf(u"<#", i);
        if (open < 0) break;
        const qsizetype close = Template.indexOf(u'>', open + 2);
        if (close < 0) break;  // no end to the tag: the rest stands as written
        out += Template.mid(i, open - i);
        const QStringView tag = Template.mid(open + 2, close - open - 2);
        // Digits only, read with a bound: a number beyond the columns names no column.
        bool number = !tag.isEmpty();
        qint64 col = 0;
        for (const QChar c : tag) {
            if (c < u'0' || c > u'9') {
                number = false;
                break;
            }
            if (col <= ColCount) col = col * 10 + (c.unicode() - u'0');
        }
        if (number && col < ColCount && CellText) out += CellText(int(col));
        i = close + 1;
    }
    out += Template.mid(i);
    return out;
}
