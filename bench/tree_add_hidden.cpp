// Adding saved records under a node whose children are all hidden or filtered: a program that pastes
// or adds many filtered nodes under one parent. The time of n and of 10n records is measured in the
// same run; a cost linear in the records grows about ten times. The program fails (exit code 1) when
// it grows more than twenty-five times.
#include <QFont>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>

#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesStream.h"

namespace {

enum class Kind { Shown, Hidden, Filtered };

QByteArray Records(int Count, Kind K) {
    TLazyTreeCore src;
    src.BeginUpdate();
    for (int i = 0; i < Count; ++i) {
        PLazyNode n = src.AddChild(nullptr);
        if (K == Kind::Hidden) src.SetVisible(n, false);
        if (K == Kind::Filtered) src.SetFiltered(n, true);
    }
    src.EndUpdate();
    TMemoryStream s;
    src.SaveToStream(s, nullptr);
    return s.Data();
}

double SecondsToAdd(const QByteArray& Bytes) {
    TLazyTreeCore t;
    PLazyNode target = t.AddChild(nullptr);
    TMemoryStream s(Bytes);
    const auto start = std::chrono::steady_clock::now();
    t.AddFromStream(s, target);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    constexpr int kSmall = 5000, kLarge = 50000;
    bool linear = true;
    for (Kind k : {Kind::Shown, Kind::Hidden, Kind::Filtered}) {
        static const char* const names[] = {"shown", "hidden", "filtered"};
        const double small = SecondsToAdd(Records(kSmall, k));
        const double large = SecondsToAdd(Records(kLarge, k));
        const double ratio = large / std::max(small, 1e-9);
        std::printf("%-8s %6d records %8.4f s   %6d records %8.4f s   x%.1f\n", names[int(k)], kSmall, small, kLarge,
                    large, ratio);
        if (ratio > 25) linear = false;
    }
    return linear ? 0 : 1;
}
