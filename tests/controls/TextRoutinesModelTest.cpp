// Random texts against plain models of the routines, written from their rules: the one-pass count
// of closing quotes against the search repeated after each quote found, and the locale date
// parser's direct path against the general reading.
#include "controls/ExUtil.h"
#include "controls/LocaleDateParser.h"
#include "platform/FormatSettings.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>
#include <random>

namespace {

QString randomText(std::mt19937& rng, QStringView alphabet, int maxLen) {
    std::uniform_int_distribution<int> len(0, maxLen), pick(0, int(alphabet.size()) - 1);
    QString s;
    for (int n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
    return s;
}

// How often the closing quote is found when the text is cut after each one found.
int closingQuotesBySearch(QChar quote, QString text) {
    for (int count = 0;; ++count) {
        int pos = 0;
        FindClosingQuote(quote, text, pos);
        if (pos == 0) return count;
        text = text.mid(pos);
    }
}

TEST(TextRoutinesModel, CountClosingQuotesAgreesWithTheRepeatedSearch) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50000; ++round) {
        const QString t = randomText(rng, u"a\"", 8);
        ASSERT_EQ(CountClosingQuotes(u'"', t), closingQuotesBySearch(u'"', t)) << t.toStdString();
    }
}

TEST(TextRoutinesModel, LocaleDateParserAgreesWithTheGeneralReading) {
    for (const char* format : {"dd/MM/yyyy", "M/d/yyyy", "yyyy/MM/dd"}) {
        const testing_support::LocaleScope scope(u'.', u',', u'/', u':', QString::fromUtf8(format));
        const TLocaleDateParser parser(plat::formatSettings());
        std::mt19937 rng(5);
        for (int round = 0; round < 30000; ++round) {
            const QString t = randomText(rng, u"0123/ 9:1-", 14);
            double general = -7, direct = -7;
            const bool g = ParseLocaleDateTime(t, general);
            const bool d = parser.Parse(t, direct);
            ASSERT_EQ(g, d) << format << " " << t.toStdString();
            ASSERT_EQ(general, direct) << format << " " << t.toStdString();
        }
    }
}

}  // namespace
