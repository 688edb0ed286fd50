// Reading many dates under one set of format settings.
#pragma once

#include "controls/ExUtil.h"

#include <QString>
#include <memory>

namespace plat {
struct FormatSettings;
}

// ParseLocaleDateTime for many texts under one set of format settings: the format is read once,
// and a text of whole numbers between two date separators alone is read directly.
class TLocaleDateParser {
public:
    explicit TLocaleDateParser(const plat::FormatSettings& fs);
    ~TLocaleDateParser();
    bool Parse(const QString& Text, TDateTime& Value) const;

private:
    std::unique_ptr<plat::FormatSettings> fs_;
    int field_[3] = {0, 1, 2};  // the field of each part in the text: 0 day, 1 month, 2 year
};
