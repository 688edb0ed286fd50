// A text pasted into a number editor is one the grid reads back as a number: the number kinds take
// what the integer and float readers of the grid read, and nothing else.
#include "grid/ExEditRules.h"
#include "grid/ExGrid.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>
#include <string>

TEST(GridPasteNumber, WhatANumberEditorTakesFromThePasteTheGridReadsAsANumber) {
    testing_support::LocaleScope locale;  // "." decimal, "," thousands
    // Arabic-Indic and full-width digits are digits to Unicode, not to the keys a number editor
    // lets through nor to the grid's number readers.
    const QString texts[] = {QStringLiteral("12"), QStringLiteral("-12"), QString::fromUtf8("\u0661\u0662"),
                             QString::fromUtf8("\uFF11\uFF12"), QString::fromUtf8("\u0663.5"), QStringLiteral("1.5")};
    const TEditorType kinds[] = {edNumeric, edPositiveNumeric, edFloat, edPositiveFloat};
    TExStringGrid g;
    for (TEditorType k : kinds)
        for (const QString& t : texts) {
            const exedit::TPasteResult r = exedit::ApplyPaste(QString(), 0, 0, t, 0, k, QString());
            if (!r.Accepted) continue;
            g.SetCells(1, 1, r.Text);
            const bool integer = k == edNumeric || k == edPositiveNumeric;
            if (integer)
                EXPECT_NO_THROW((void)g.GetInts(1, 1)) << "kind " << int(k) << " took " << t.toStdString();
            else
                EXPECT_NO_THROW((void)g.GetFloats(1, 1)) << "kind " << int(k) << " took " << t.toStdString();
        }
}
