#pragma once
// The floating footer's template: every tag "<#" n ">" becomes the text of column n of the current
// row. A tag whose n is no decimal number is dropped, a column that does not exist reads empty and
// is never asked for, and a "<#" without its ">" leaves the rest of the template as it stands.
// One pass over the template.
#include <QString>
#include <QStringView>
#include <functional>

QString ExpandFooterTemplate(QStringView Template, int ColCount, const std::function<QString(int ACol)>& CellText);
