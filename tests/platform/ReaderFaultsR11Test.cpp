// Faults found by reading the collection's numbering of its items.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Collection.h"

using plat::TCollection;
using plat::TCollectionItem;

namespace {

// An item that tells its owner its place as it goes, as an owner that keeps a per-item list
// (a selection, a painted box) needs to drop the right entry.
struct Told : TCollectionItem {
    std::function<void(int)> gone;
    explicit Told(std::function<void(int)> g) : gone(std::move(g)) {}
    ~Told() override {
        if (gone) gone(Index());
    }
};

}  // namespace

// An item asked for its place in its own destructor, while the collection deletes it, answers
// the place it had. It does not: when an earlier change
// in the middle left the numbers to be written, the question walks the list while the deletion
// has it half moved (an empty slot in it) and reaches through that empty slot
// (TCollectionBase::numberStale from TCollectionItem::Index, inside Delete's erase).
TEST(ReaderFaultsR11, DISABLED_AnItemAskedItsPlaceAsItIsDeletedAnswersIt) {
    const struct {
        const char* name;
        int deleted;  // the place deleted, after an insertion at place 1 left the numbers stale
    } cases[] = {
        {"in the front half", 3},
        {"in the back half", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> told;
        {
            TCollection<Told> list;
            for (int i = 0; i < 6; ++i) list.Add([&told](int at) { told.push_back(at); });
            list.Insert(1, [&told](int at) { told.push_back(at); });
            list.Delete(c.deleted);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], c.deleted);
            for (int i = 0; i < list.Count(); ++i) list.Items(i).gone = nullptr;
        }
    }
}
