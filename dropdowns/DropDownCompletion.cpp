/*
 * Computes text edits for a drop-down as plain values: each function returns the new text and
 * positions, and the caller applies them. Matching runs on folded copies. The list folds its
 * entries once in Assign, then Complete folds the typed part by the list's own rule and takes the
 * first hit from FindPrefix. The type-ahead buffer is independent of this and depends only on the
 * times passed in.
 */
#include "dropdowns/DropDownCompletion.h"

#include <algorithm>

namespace dropdowns {

QString CaseFold(const QString& Text, bool MatchCase) {
    if (MatchCase) return Text;
    QString r = Text;
    for (QChar& c : r) c = c.toUpper();
    return r;
}

void TCompletionList::Assign(const QStringList& Texts, bool MatchCase) {
    matchCase_ = MatchCase;
    texts_.assign(Texts.begin(), Texts.end());
    folded_.clear();
    folded_.reserve(texts_.size());
    for (const QString& t : texts_) folded_.push_back(CaseFold(t, MatchCase));
}

int TCompletionList::FindPrefix(const QString& FoldedKey) const {
    // Every string starts with an empty one, so without this test an empty key would match entry
    // 0.
    if (FoldedKey.isEmpty()) return -1;
    for (std::size_t i = 0; i < folded_.size(); ++i)
        if (folded_[i].startsWith(FoldedKey)) return int(i);
    return -1;
}

TCompletion Complete(const QString& Text, int SelStart, const TCompletionList& List) {
    TCompletion r;
    const int start = std::clamp(SelStart, 0, int(Text.size()));
    // A key typed inside the text edits it: a completion there would replace what follows the
    // caret, which is the user's text, not a tail the completion added.
    if (start < Text.size()) return r;
    const QString typed = Text.left(start);
    const QString key = CaseFold(typed, List.MatchCase());
    const int i = List.FindPrefix(key);
    if (i >= 0) {
        r.Index = i;
        r.KeyLength = int(key.size());
        // Typed "ber" with entry "Berlin" gives "berlin", Anchor 6 and Caret 3, so the next key
        // replaces the selected "lin".
        r.Text = typed + List.Text(i).mid(key.size(), kCompletionTailMax);
        r.Anchor = int(r.Text.size());
        r.Caret = r.KeyLength;
        r.Changed = true;
    }
    return r;
}

int TypedEnd(const QString& Written, const QString& Typed, QChar Separator) {
    qsizetype at = 0;
    for (const QChar c : Typed) {
        while (at < Written.size() && Written[at] == Separator && c != Separator) ++at;
        // With separator ',', typed "1234" in "1,234.00" ends at 5.
        if (at == Written.size() || Written[at].toUpper() != c.toUpper()) return -1;
        ++at;
    }
    return int(at);
}

TBackspace Backspace(const QString& Text, int SelStart, int SelLength) {
    TBackspace r{Text, std::clamp(SelStart, 0, int(Text.size()))};
    const int to = std::clamp(SelStart + std::max(0, SelLength), r.Caret, int(Text.size()));
    if (to > r.Caret)
        r.Text.remove(r.Caret, to - r.Caret);
    else if (r.Caret > 0)
        r.Text.remove(--r.Caret, 1);
    return r;
}

QString TTypeAhead::Add(const QString& KeyText, int64_t NowMs) {
    // Control characters (Enter, Backspace, Tab) are keys without a character of their own here.
    QString added;
    for (QChar c : KeyText)
        if (c.isPrint()) added += c.toUpper();
    if (added.isEmpty()) return Text(NowMs);
    // Expiry is tested before last_ moves to NowMs; afterwards the old text would never count as
    // expired.
    if (Expired(NowMs)) text_.clear();
    text_ += added;
    last_ = NowMs;
    return text_;
}

}  // namespace dropdowns
