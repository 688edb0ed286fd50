// A saved tree whose bytes end early (a copy cut short, a disk that filled under another writer):
// every cut either loads the whole tree or raises, whether it falls inside a record or between two.
#include <gtest/gtest.h>

#include <QtEndian>
#include <functional>
#include <string>

#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesStream.h"

namespace {

QByteArray Save(TLazyTreeCore& t) {
    TMemoryStream s;
    t.SaveToStream(s, nullptr);
    return s.Data();
}

// The help context of the ELazyTreeError raised, -1 for a stream error, 0 for none.
int ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ELazyTreeError& e) {
        return e.HelpContext;
    } catch (const EStreamError&) {
        return -1;
    }
    return 0;
}

// Three top-level nodes, each with two children, each node keeping a number it saves.
void Build(TLazyTreeCore& t) {
    t.SetNodeDataSize(8);
    t.OnSaveNode = [](TLazyTreeCore* s, PLazyNode n, TStream& stream) {
        stream.Write(s->GetNodeData<uint64_t>(n), 8);
    };
    uint64_t k = 1;
    for (int i = 0; i < 3; ++i) {
        PLazyNode top = t.AddChild(nullptr);
        *t.GetNodeData<uint64_t>(top) = k++;
        for (int j = 0; j < 2; ++j) *t.GetNodeData<uint64_t>(t.AddChild(top)) = k++;
        t.SetExpanded(top, true);
    }
}

void Reads(TLazyTreeCore& t) {
    t.SetNodeDataSize(8);
    t.OnLoadNode = [](TLazyTreeCore* s, PLazyNode n, TStream& stream) {
        stream.ReadBuffer(s->GetNodeData<uint64_t>(n), 8);
    };
}

// Where the k-th top-level record of a saved stream ends (after the header and the count).
qsizetype EndOfRecord(const QByteArray& whole, int k) {
    qsizetype pos = 16;
    for (int i = 0; i < k; ++i) pos += 8 + qFromLittleEndian<uint32_t>(whole.constData() + pos + 4);
    return pos;
}

}  // namespace

// The stream's count names three records, the bytes hold two whole ones: the load says that data is
// missing as a short header does, keeps the two records read (and the tree consistent), and does
// not report the tree as loaded (no loaded-tree event). An addition raises the stream's read error.
TEST(LazyTreeStreamCut, AStreamCutBetweenRecordsIsNotLoadedAsIfItWereWhole) {
    TLazyTreeCore src;
    Build(src);
    const QByteArray whole = Save(src);
    const qsizetype pos = EndOfRecord(whole, 2);
    ASSERT_LT(pos, whole.size());
    const QByteArray cut = whole.left(pos);

    TLazyTreeCore t;
    Reads(t);
    int loaded = 0, copied = 0;
    t.OnLoadTree = [&](auto&&...) { ++loaded; };
    t.OnNodeCopied = [&](auto&&...) { ++copied; };
    TMemoryStream s(cut);
    EXPECT_EQ(ErrorOf([&] { t.LoadFromStream(s); }), 2004);
    EXPECT_EQ(t.RootNodeCount(), 2u);
    EXPECT_EQ(t.RootNode()->TotalCount, 7u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    EXPECT_EQ(t.UpdateCount(), 0u);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(copied, 0);

    TLazyTreeCore a;
    Reads(a);
    TMemoryStream s2(cut);
    EXPECT_EQ(ErrorOf([&] { a.AddFromStream(s2, nullptr); }), -1);
    EXPECT_EQ(a.RootNodeCount(), 2u);
    EXPECT_EQ(CheckTreeInvariants(a), "");

    // The whole stream still loads.
    TLazyTreeCore w;
    Reads(w);
    TMemoryStream s3(whole);
    EXPECT_EQ(ErrorOf([&] { w.LoadFromStream(s3); }), 0);
    EXPECT_EQ(w.RootNode()->TotalCount, src.RootNode()->TotalCount);
}

// Every cut of a saved stream either loads the whole tree or raises; the tree stays consistent and
// never holds more than the saved one.
TEST(LazyTreeStreamCut, EveryCutOfASavedStreamRaisesOrLoadsTheWholeTree) {
    TLazyTreeCore src;
    Build(src);
    const QByteArray whole = Save(src);
    int silent = 0;
    std::string first;
    for (qsizetype n = 0; n < whole.size(); ++n) {
        for (bool add : {false, true}) {
            TLazyTreeCore t;
            Reads(t);
            TMemoryStream s(whole.left(n));
            const int error = ErrorOf([&] { add ? t.AddFromStream(s, nullptr) : t.LoadFromStream(s); });
            ASSERT_EQ(CheckTreeInvariants(t), "") << "cut at " << n;
            ASSERT_LE(t.RootNode()->TotalCount, src.RootNode()->TotalCount);
            if (error == 0 && t.RootNode()->TotalCount != src.RootNode()->TotalCount) {
                if (first.empty())
                    first = "cut at " + std::to_string(n) + (add ? " (add)" : " (load)") + ": " +
                            std::to_string(t.RootNode()->TotalCount - 1) + " of " +
                            std::to_string(src.RootNode()->TotalCount - 1) + " nodes";
                ++silent;
            }
        }
    }
    EXPECT_EQ(silent, 0) << "cuts that loaded part of the tree without an error; first: " << first;
}

// A stream of the old form has no count: its records are read up to the end of the bytes, however
// many there are.
TEST(LazyTreeStreamCut, AnOldStreamWithoutACountIsReadToItsEnd) {
    TLazyTreeCore empty;
    // The header of version 1, then records of one base chunk each (12 content bytes), no count.
    QByteArray old = Save(empty).left(12);
    qToLittleEndian<uint16_t>(1, old.data() + 6);
    QByteArray record(8 + 8 + 12, '\0');
    qToLittleEndian<uint32_t>(1, record.data());           // anchor
    qToLittleEndian<uint32_t>(8 + 12, record.data() + 4);
    qToLittleEndian<uint32_t>(2, record.data() + 8);       // base
    qToLittleEndian<uint32_t>(12, record.data() + 12);
    qToLittleEndian<uint32_t>(18, record.data() + 20);     // height; no children
    record[24] = char(0x01);                               // initialised
    for (int i = 0; i < 2; ++i) old += record;
    TLazyTreeCore t;
    TMemoryStream s(old);
    EXPECT_EQ(ErrorOf([&] { t.LoadFromStream(s); }), 0);
    EXPECT_EQ(t.RootNodeCount(), 2u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}
