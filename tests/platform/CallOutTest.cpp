// The road out into application code: it tells whether what the caller watched survived the call.
#include "platform/CallOut.h"

#include <QObject>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// A plain object that keeps a life token, as the tree's core and header do.
struct Plain {
    std::weak_ptr<const void> LifeToken() const { return token; }
    std::shared_ptr<const int> token = std::make_shared<const int>(0);
};

struct Holder : QObject {
    std::function<void(QObject*, int&)> OnEvent;
};

}  // namespace

TEST(CallOut, UnsetHandlerChangesNothing) {
    Holder h;
    int seen = 0;
    EXPECT_TRUE(plat::callOut(&h, h.OnEvent, &h, seen));
    EXPECT_EQ(seen, 0);
}

TEST(CallOut, HandlerRunsWithItsArgumentsAndTheWatchSurvives) {
    Holder h;
    h.OnEvent = [](QObject*, int& v) { v = 7; };
    int seen = 0;
    EXPECT_TRUE(plat::callOut(&h, h.OnEvent, &h, seen));
    EXPECT_EQ(seen, 7);
}

TEST(CallOut, HandlerThatFreesItsOwnerRunsToItsEndAndIsReported) {
    auto* h = new Holder;
    bool after = false;
    int captured = 42;
    h->OnEvent = [h, &after, captured](QObject*, int& v) {
        delete h;  // frees the member the handler is stored in
        v = captured;  // the copy the road called still holds the capture
        after = true;
    };
    int seen = 0;
    EXPECT_FALSE(plat::callOut(h, h->OnEvent, h, seen));
    EXPECT_TRUE(after);
    EXPECT_EQ(seen, 42);
}

TEST(CallOut, EveryKindOfWatchedThingIsReported) {
    // Each row frees one of the watched things: a QObject, a second QObject beyond the inline room,
    // a plain object's token.
    struct Row {
        const char* what;
        int free;  // 0..5: the QObject of that index; 6: the plain object
    };
    for (const Row r : {Row{"first", 0}, Row{"fifth", 4}, Row{"sixth", 5}, Row{"plain", 6}}) {
        std::unique_ptr<QObject> objects[6];
        for (auto& o : objects) o = std::make_unique<QObject>();
        auto plain = std::make_unique<Plain>();
        plat::TWatch w;
        for (auto& o : objects) w.add(o.get());
        w.add(plain->LifeToken());
        EXPECT_TRUE(w.alive()) << r.what;
        if (r.free < 6)
            objects[r.free].reset();
        else
            plain.reset();
        EXPECT_FALSE(w.alive()) << r.what;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(w.has(objects[i].get()), objects[i] != nullptr) << r.what << i;
    }
}

TEST(CallOut, MixedWatchOfAControlAndAPlainPart) {
    auto holder = std::make_unique<Holder>();
    auto part = std::make_unique<Plain>();
    const plat::TWatch w{holder.get(), part.get()};
    EXPECT_TRUE(plat::runOut(w, [] {}));
    EXPECT_FALSE(plat::runOut(w, [&] { part.reset(); }));
    const plat::TWatch justPlain(static_cast<const Plain*>(nullptr));
    EXPECT_TRUE(justPlain.alive()) << "nothing set, nothing to lose";
}

TEST(CallOut, NullIsNotWatchedAndAnUnwatchedObjectReadsAsGone) {
    QObject o;
    const plat::TWatch w(static_cast<const QObject*>(nullptr));
    EXPECT_TRUE(w.alive());
    EXPECT_FALSE(w.has(&o));
}

TEST(CallOut, GuardedCallReportsAsThePlainOne) {
    Holder kept;
    kept.OnEvent = [](QObject*, int& v) { v = 1; };
    int seen = 0;
    EXPECT_TRUE(plat::callOutGuarded(&kept, kept.OnEvent, &kept, seen));
    EXPECT_EQ(seen, 1);
    auto* h = new Holder;
    h->OnEvent = [h](QObject*, int&) { delete h; };
    EXPECT_FALSE(plat::callOutGuarded(h, h->OnEvent, h, seen));
}

TEST(CallOut, ScopeEndPutsBackOnlyWhileTheObjectLives) {
    int restored = 0;
    {
        Holder h;
        const auto back = plat::onExitAlive(&h, [&] { ++restored; });
    }
    EXPECT_EQ(restored, 1);
    auto* h = new Holder;
    {
        const auto back = plat::onExitAlive(h, [&] { ++restored; });
        delete h;
    }
    EXPECT_EQ(restored, 1);
}
