// The node stream: a tree's nodes as chunks (anchor, base, caption, user data) with a type and a
// byte size, little-endian, behind a 12-byte header and a node count. Saving, loading, adding a
// saved subtree, and moving or copying nodes into another tree all go through it.
//
// Reading trusts nothing in the bytes: every size is checked against the chunk that encloses it,
// a child count must fit the bytes left before anything is allocated, and enumerations and state
// bits are brought into range. Both directions walk the subtree with an explicit stack, so no depth
// of nesting exhausts the call stack.
#include "treeview/LazyTreesStream.h"
#include "platform/Bracket.h"
#include "platform/CallOut.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLTNodeAttachMode;
using enum TChangeReason;

// ---- Streams ----

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    if (Read(Buffer, Count) != Count) throw EStreamError("Stream read error");
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    const int64_t n = std::clamp<int64_t>(data_.size() - pos_, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
}

void TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    if (pos_ + Count > data_.size()) {
        const int64_t oldSize = data_.size();
        data_.resize(pos_ + Count);
        // A gap left by a seek past the end reads as zeros.
        if (pos_ > oldSize) std::memset(data_.data() + oldSize, 0, size_t(pos_ - oldSize));
    }
    std::memcpy(data_.data() + pos_, Buffer, size_t(Count));
    pos_ += Count;
}

void TMemoryStream::Seek(int64_t Position) {
    if (Position < 0) throw EStreamError("Stream seek error");
    pos_ = Position;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) throw EStreamError("Stream size error");
    const int64_t oldSize = data_.size();
    data_.resize(NewSize);
    if (NewSize > oldSize) std::memset(data_.data() + oldSize, 0, size_t(NewSize - oldSize));
    pos_ = std::min(pos_, NewSize);
}

int64_t TDeviceStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    const qint64 n = device_.read(static_cast<char*>(Buffer), Count);
    if (n < 0) throw EStreamError("Stream read error: " + device_.errorString().toStdString());
    return n;
}

void TDeviceStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    if (device_.write(static_cast<const char*>(Buffer), Count) != Count)
        throw EStreamError("Stream write error: " + device_.errorString().toStdString());
}

int64_t TDeviceStream::Position() const {
    return device_.pos();
}

void TDeviceStream::Seek(int64_t Position) {
    // The reader settles at each chunk's end, mostly where it stands: a file keeps its read buffer.
    if (Position == device_.pos()) return;
    if (!device_.seek(Position)) throw EStreamError("Stream seek error: " + device_.errorString().toStdString());
}

int64_t TDeviceStream::Size() const {
    return device_.size();
}

void TDeviceStream::SetSize(int64_t NewSize) {
    const int64_t pos = std::min<int64_t>(device_.pos(), NewSize);
    if (auto* file = qobject_cast<QFileDevice*>(&device_)) {
        if (!file->resize(NewSize)) throw EStreamError("Stream size error: " + file->errorString().toStdString());
    } else if (auto* buffer = qobject_cast<QBuffer*>(&device_)) {
        buffer->buffer().resize(NewSize);
    } else {
        throw EStreamError("Stream size error: the device cannot change its size");
    }
    Seek(pos);
}

// ---- Format ----

namespace {

constexpr int kAnchorChunk = 1;
constexpr int kBaseChunk = 2;
constexpr int kUserDataChunk = 4;
constexpr int kChunkHeaderSize = 8;
constexpr int kBaseContentSize = 19;     // version 2
constexpr int kOldBaseContentSize = 12;  // versions 0 and 1
constexpr uint16_t kStreamVersion = 2;
constexpr uint16_t kHeaderUnits[6] = {0x2045, 0x0056, 0x0054, kStreamVersion, 0x0020, 0x2046};
constexpr uint32_t kOldFormatCount = std::numeric_limits<int32_t>::max();

// The states that travel with a node. Transient marks (checking, cut or copy, deleting, toggling,
// initialising), the free and release calls owed for data of this process and the measured height
// mean nothing in another tree: read back they would free a pointer taken from the bytes or leave a
// node that never toggles again.
constexpr TLazyNodeStates kStoredStates{vsInitialized, vsDisabled,          vsExpanded,  vsHasChildren, vsVisible,
                                        vsSelected,    vsAllChildrenHidden, vsMultiline, vsFiltered};
// The old formats' state byte is the low byte of the states.
constexpr uint32_t kOldStoredStateByte =
    TLazyNodeStates{vsInitialized, vsDisabled, vsExpanded, vsHasChildren, vsVisible}.Bits();
constexpr uint8_t kOldSelectedBit = 0x80;
constexpr uint8_t kMaxAlign = 100;

uint32_t GetU32(const uint8_t* p) {
    return qFromLittleEndian<uint32_t>(p);
}
void PutU32(uint8_t* p, uint32_t v) {
    qToLittleEndian<uint32_t>(v, p);
}

struct ChunkHeader {
    int32_t type;
    int32_t size;
};

// A chunk header inside a record: bytes cut short mean the record is incomplete (2005).
ChunkHeader ReadChunkHeader(TStream& Stream) {
    uint8_t b[kChunkHeaderSize];
    if (Stream.Read(b, kChunkHeaderSize) != kChunkHeaderSize) lazytree::RaiseTreeError(2005);
    return {static_cast<int32_t>(GetU32(b)), static_cast<int32_t>(GetU32(b + 4))};
}

// Where the chunk whose header was just read ends; it must lie inside the enclosing chunk (2006).
int64_t ChunkEnd(TStream& Stream, const ChunkHeader& h, int64_t EnclosingEnd) {
    const int64_t end = Stream.Position() + h.size;
    if (h.size < 0 || end > EnclosingEnd) lazytree::RaiseTreeError(2006);
    return end;
}

void WriteChunkHeader(TStream& Stream, int32_t Type) {
    uint8_t b[kChunkHeaderSize];
    PutU32(b, uint32_t(Type));
    PutU32(b + 4, 0);
    Stream.Write(b, kChunkHeaderSize);
}

TCheckState CheckStateFrom(uint8_t v) {
    return v <= uint8_t(TCheckState::csMixedDisabled) ? TCheckState(v) : TCheckState::csUncheckedNormal;
}
TCheckType CheckTypeFrom(uint8_t v) {
    return v <= uint8_t(TCheckType::ctButton) ? TCheckType(v) : TCheckType::ctNone;
}

// The node after n in pre-order inside Top's subtree, Top excluded; nil at its end.
PLazyNode NextInSubtree(PLazyNode n, PLazyNode Top) {
    if (n->FirstChild) return n->FirstChild;
    while (n != Top) {
        if (n->NextSibling) return n->NextSibling;
        n = n->Parent;
    }
    return nullptr;
}

// The stream header and, from version 2, the node count; the version is answered. Short data is
// reported by ShortData before anything else is checked.
template <typename ShortData>
int ReadStreamHeader(TStream& Stream, uint32_t& Count, ShortData&& Short) {
    uint8_t b[12];
    if (Stream.Read(b, 12) != 12) Short();
    uint16_t u[6];
    for (int i = 0; i < 6; ++i) u[i] = qFromLittleEndian<uint16_t>(b + 2 * i);
    if (u[0] != kHeaderUnits[0] || u[1] != kHeaderUnits[1] || u[2] != kHeaderUnits[2] || u[5] != kHeaderUnits[5])
        lazytree::RaiseTreeError(2002);
    const int version = u[3];
    if (version > kStreamVersion) lazytree::RaiseTreeError(2003);
    Count = kOldFormatCount;
    if (version >= 2) {
        uint8_t c[4];
        if (Stream.Read(c, 4) != 4) Short();
        Count = GetU32(c);
    }
    return version;
}

// One record's bytes, read from the stream in one piece and read here at the positions they have
// there. The record's data chunks are read after its structure, each going back to its own bytes:
// on a file every such step back would throw the device's read buffer away and read it again.
class TRecordWindow final : public TStream {
public:
    TRecordWindow(QByteArray Bytes, int64_t Base) : data_(std::move(Bytes)), base_(Base), pos_(Base) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t at = pos_ - base_;
        const int64_t want = std::max<int64_t>(Count, 0);
        const int64_t n = at < 0 ? 0 : std::clamp<int64_t>(data_.size() - at, 0, want);
        if (n > 0) std::memcpy(Buffer, data_.constData() + at, size_t(n));
        pos_ += n;
        if (!source_ || at < 0 || n == want) return n;
        // A load handler reading past its record reads on in the stream, as it would there: its
        // chunk's end is sought after it all the same. The stream is left where it stood.
        const int64_t back = source_->Position();
        source_->Seek(pos_);
        const int64_t more = std::max<int64_t>(source_->Read(static_cast<char*>(Buffer) + n, want - n), 0);
        source_->Seek(back);
        pos_ += more;
        return n + more;
    }
    // From now on reads past the record's bytes go on in Source (the record's own structure is read
    // within its bytes alone).
    void ReadOnIn(TStream& Source) { source_ = &Source; }
    void Write(const void*, int64_t) override { throw EStreamError("Stream write error: a node record is being read"); }
    int64_t Position() const override { return pos_; }
    void Seek(int64_t Position) override {
        if (Position < 0) throw EStreamError("Stream seek error");
        pos_ = Position;
    }
    int64_t Size() const override { return base_ + data_.size(); }
    void SetSize(int64_t) override { throw EStreamError("Stream size error: a node record is being read"); }

private:
    QByteArray data_;
    int64_t base_;
    int64_t pos_;
    TStream* source_ = nullptr;
};

// The bytes of the record that starts at the stream's position: as many as its anchor says, no more
// than the stream holds (a shorter record fails on its own bytes, as it would on the stream's).
TRecordWindow ReadRecordBytes(TStream& Stream) {
    const int64_t start = Stream.Position();
    const int64_t left = std::max<int64_t>(0, Stream.Size() - start);
    QByteArray bytes(qsizetype(std::min<int64_t>(left, kChunkHeaderSize)), Qt::Uninitialized);
    int64_t got = Stream.Read(bytes.data(), bytes.size());
    if (got == kChunkHeaderSize) {
        const int32_t size = static_cast<int32_t>(GetU32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4));
        const int64_t length = size > 0 ? std::min<int64_t>(left, kChunkHeaderSize + int64_t(size)) : got;
        bytes.resize(qsizetype(length));
        got += Stream.Read(bytes.data() + kChunkHeaderSize, length - kChunkHeaderSize);
    }
    bytes.truncate(qsizetype(std::max<int64_t>(got, 0)));
    return TRecordWindow(std::move(bytes), start);
}

}  // namespace

// ---- Writing ----

void TLazyTreeCore::SaveToStream(TStream& Stream, PLazyNode Node) {
    uint8_t header[16];
    for (int i = 0; i < 6; ++i) qToLittleEndian<uint16_t>(kHeaderUnits[i], header + 2 * i);
    PutU32(header + 12, 0);
    const int64_t countPos = Stream.Position() + 12;
    Stream.Write(header, sizeof header);
    uint32_t count = 0;
    // A handler that frees the tree ends the save: the stream keeps what was written.
    if (Node && Node != FRoot) {
        if (!WriteNode(Stream, Node)) return;
        count = 1;
    } else {
        for (PLazyNode n = FRoot->FirstChild; n; n = n->NextSibling) {
            if (!WriteNode(Stream, n)) return;
            ++count;
        }
    }
    // The count is written after the records, so it is the number of records that are there.
    const int64_t end = Stream.Position();
    uint8_t c[4];
    PutU32(c, count);
    Stream.Seek(countPos);
    Stream.Write(c, 4);
    Stream.Seek(end);
    if (!plat::callOut(this, OnSaveTree, this, Stream)) return;
}

bool TLazyTreeCore::WriteNode(TStream& Stream, PLazyNode Node) {
    const plat::TWatch self(this);
    const bool initOnSave = FOptions->MiscOptions().Contains(TLTMiscOption::toInitOnSave);
    struct Frame {
        PLazyNode node;
        int64_t anchor;
        int64_t base;
        PLazyNode next;  // the child to write next
    };
    if (initOnSave) {
        // Initialised first, in a walk of its own: a node initialised expanded calls the expand
        // handlers, which may delete or add nodes the writing walk would still hold, and change
        // child counts it has written. The node initialised and its ancestors stay (the toggle
        // holds them), so each step reads the links anew from it after its handlers ran.
        for (PLazyNode n = Node; n; n = NextInSubtree(n, Node)) {
            if (!n->States.Contains(vsInitialized) && !InitNode(n)) return false;
            if (n->States.Contains(vsHasChildren) && n->ChildCount == 0) {
                if (!InitChildren(n)) return false;
            }
        }
    }
    // The writing walk calls no handler but the save handler, which may change no structure.
    TUpdateCountGuard lock(FStructureLock, this);
    std::vector<Frame> stack;
    auto open = [&](PLazyNode n) {
        // Only an initialised node's children are written; one that is not says it has none, so a
        // reader does not take its siblings for its children.
        const bool withChildren = n->States.Contains(vsInitialized);
        Frame f{n, Stream.Position(), 0, withChildren ? n->FirstChild : nullptr};
        WriteChunkHeader(Stream, kAnchorChunk);
        f.base = Stream.Position();
        uint8_t b[kChunkHeaderSize + kBaseContentSize] = {};
        PutU32(b, kBaseChunk);
        PutU32(b + 8, withChildren ? n->ChildCount : 0);
        PutU32(b + 12, n->NodeHeight);
        PutU32(b + 16, (n->States * kStoredStates).Bits());
        b[20] = n->Align;
        b[21] = uint8_t(n->CheckState);
        b[22] = uint8_t(n->CheckType);
        Stream.Write(b, sizeof b);
        stack.push_back(f);
    };
    open(Node);
    while (!stack.empty()) {
        if (PLazyNode child = stack.back().next) {
            stack.back().next = child->NextSibling;
            open(child);
            continue;
        }
        const Frame done = stack.back();
        stack.pop_back();
        FinishChunkHeader(Stream, done.base, Stream.Position());
        if (!WriteChunks(Stream, done.node)) return false;
        FinishChunkHeader(Stream, done.anchor, Stream.Position());
    }
    return true;
}

bool TLazyTreeCore::WriteChunks(TStream& Stream, PLazyNode Node) {
    const int64_t start = Stream.Position();
    WriteChunkHeader(Stream, kUserDataChunk);
    if (!DoSaveUserData(Node == FRoot ? nullptr : Node, Stream)) return false;
    if (Stream.Position() == start + kChunkHeaderSize) {
        // Nothing written: the empty chunk goes again.
        Stream.Seek(start);
        Stream.SetSize(Stream.Size() - kChunkHeaderSize);
    } else {
        FinishChunkHeader(Stream, start, Stream.Position());
    }
    return true;
}

void TLazyTreeCore::FinishChunkHeader(TStream& Stream, int64_t StartPos, int64_t EndPos) {
    const int64_t size = EndPos - StartPos - kChunkHeaderSize;
    // A size the 32-bit field cannot hold would be written truncated and read back as garbage.
    if (size > std::numeric_limits<int32_t>::max())
        throw EStreamError("Stream write error: a node's data passes 2 GiB, the limit of the node stream");
    uint8_t b[4];
    PutU32(b, uint32_t(size));
    Stream.Seek(StartPos + 4);
    Stream.Write(b, 4);
    Stream.Seek(EndPos);
}

bool TLazyTreeCore::DoSaveUserData(PLazyNode Node, TStream& Stream) {
    return plat::callOut(this, OnSaveNode, this, Node, Stream);
}

// ---- Reading ----

void TLazyTreeCore::ReadNode(TStream& Stream, int Version, PLazyNode Node) {
    // Node's own states are read anew: it may be collapsed or hidden by them.
    ShapeChanged();
    const int baseSize = Version >= 2 ? kBaseContentSize : kOldBaseContentSize;
    // The least a child record takes: its anchor and base chunk headers and the base content.
    const uint64_t minChildRecord = 2 * kChunkHeaderSize + baseSize;
    struct Frame {
        PLazyNode node;
        int64_t end;       // the anchor chunk's end
        int64_t baseEnd;   // the base chunk's end while its child records are read
        uint32_t pending;  // child records still to read
        bool inBase;
        bool listed;  // in FStreamSelected already (an anchor may hold more than one base chunk)
    };
    std::vector<Frame> stack;
    auto open = [&](PLazyNode n, int64_t enclosingEnd) {
        const ChunkHeader h = ReadChunkHeader(Stream);
        if (h.type != kAnchorChunk) lazytree::RaiseTreeError(2005);
        stack.push_back({n, ChunkEnd(Stream, h, enclosingEnd), 0, 0, false, false});
    };
    open(Node, Stream.Size());
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.pending > 0) {
            --f.pending;
            const int64_t enclosing = f.baseEnd;
            PLazyNode parent = f.node;
            PLazyNode child = MakeNewNode();
            // Linked directly; the counts and heights of the whole record are settled afterwards.
            child->Parent = parent;
            child->PrevSibling = parent->LastChild;
            child->Index = parent->LastChild ? parent->LastChild->Index.Value + 1 : 0;
            if (parent->LastChild)
                parent->LastChild->NextSibling = child;
            else
                parent->FirstChild = child;
            parent->LastChild = child;
            ++parent->ChildCount;
            open(child, enclosing);
            continue;
        }
        if (f.inBase) {
            // Bytes of the base chunk after its child records are not ours to read.
            f.inBase = false;
            Stream.Seek(f.baseEnd);
            continue;
        }
        const int64_t pos = Stream.Position();
        if (pos == f.end) {
            stack.pop_back();
            continue;
        }
        // Too few bytes left for a chunk header: the anchor does not end where its chunks do.
        if (pos > f.end || f.end - pos < kChunkHeaderSize) lazytree::RaiseTreeError(2006);
        const ChunkHeader h = ReadChunkHeader(Stream);
        const int64_t end = ChunkEnd(Stream, h, f.end);
        if (h.type != kBaseChunk) {
            // Read once the record is whole: the load and text handlers it calls may reshape the
            // node (expand, hide, filter, resize it), which the counts of a half-read record and
            // of the tree above it could not follow.
            FStreamChunks.push_back({f.node, h.type, h.size, Stream.Position()});
            Stream.Seek(end);
            continue;
        }
        if (h.size < baseSize) lazytree::RaiseTreeError(2006);
        uint8_t b[kBaseContentSize];
        if (Stream.Read(b, baseSize) != baseSize) lazytree::RaiseTreeError(2005);
        const uint32_t childCount = GetU32(b);
        PLazyNode n = f.node;
        n->NodeHeight = static_cast<uint16_t>(GetU32(b + 4));
        SetTotalHeight(n, n->NodeHeight);
        const uint8_t* rest = b + 8;
        TLazyNodeStates saved;
        if (Version >= 2) {
            saved = TLazyNodeStates::FromBits(GetU32(b + 8)) * kStoredStates;
            if (saved.Contains(vsMultiline)) FMultilineNodes = true;
            rest = b + 12;
        } else {
            const uint8_t stateByte = b[8];
            saved = TLazyNodeStates::FromBits(stateByte & kOldStoredStateByte);
            saved += (stateByte & kOldSelectedBit) ? vsSelected : vsVisible;
            rest = b + 9;
        }
        // A saved selection is taken once the record is whole: a node marked selected that is not
        // in the selection would be dropped from it wrongly by a handler, or left in it when freed.
        if (saved.Contains(vsSelected) && !f.listed) {
            FStreamSelected.push_back(n);
            f.listed = true;
        }
        n->States = saved - vsSelected;
        n->Align = std::min(rest[0], kMaxAlign);
        n->CheckState = CheckStateFrom(rest[1]);
        n->CheckType = CheckTypeFrom(rest[2]);
        // A count the chunk cannot hold fails before a single node is made for it.
        if (uint64_t(childCount) * minChildRecord > uint64_t(end - Stream.Position())) lazytree::RaiseTreeError(2005);
        f.pending = childCount;
        f.baseEnd = end;
        f.inBase = true;
    }
}

bool TLazyTreeCore::ReadChunk(TStream& Stream, int /*Version*/, PLazyNode Node, int ChunkType, int ChunkSize) {
    if (ChunkType != kUserDataChunk) {
        Stream.Seek(Stream.Position() + std::max(ChunkSize, 0));
        return false;
    }
    if (ChunkSize <= 0) return true;
    const int64_t start = Stream.Position();
    // The tree went with the handler: the caller reads no further.
    if (!DoLoadUserData(Node == FRoot ? nullptr : Node, Stream)) return false;
    const bool used = Stream.Position() > start;
    // A handler that read less or more does not disturb the chunks after this one.
    Stream.Seek(start + ChunkSize);
    return used;
}

void TLazyTreeCore::SkipNode(TStream& Stream) {
    const ChunkHeader h = ReadChunkHeader(Stream);
    if (h.type != kAnchorChunk) lazytree::RaiseTreeError(2005);
    Stream.Seek(ChunkEnd(Stream, h, Stream.Size()));
}

bool TLazyTreeCore::DoLoadUserData(PLazyNode Node, TStream& Stream) {
    return plat::callOut(this, OnLoadNode, this, Node, Stream);
}

bool TLazyTreeCore::InternalAddFromStream(TStream& Stream, int Version, PLazyNode Node) {
    lazytree::Assert(Node != FRoot, "The root node cannot be loaded from stream.");
    PLazyNode parent = Node->Parent;
    // What the node was connected with: its height counted in the parent's when the parent is
    // expanded, itself in the visible count when on screen.
    const int64_t connectedHeight = TotalHeightOf(Node);
    const bool connectedHeightCounted = parent->States.Contains(vsExpanded) && Node->States.Contains(vsVisible);
    const bool connectedShown = FullyVisible(Node) && IsEffectivelyVisible(Node);
    // Whether the node's siblings are all hidden, known when it was connected just before (and no
    // flag waits for the update's end): many hidden records under one node would otherwise walk
    // their siblings once each.
    const bool siblingsKnown = FConnectedNode == Node && !FStates.Contains(TLazyTreeState::tsUpdateHiddenChildrenNeeded);
    const bool siblingsHidden = FConnectedSiblingsHidden;
    FConnectedNode = nullptr;

    // Counts, heights, the children flags and the visible count of the record, children before
    // their parent, then the difference to what was connected handed to the ancestors.
    auto settle = [&] {
        PLazyNode n = Node;
        while (n->FirstChild) n = n->FirstChild;
        for (;;) {
            uint32_t count = 1;
            int64_t childrenHeight = 0;
            bool allHidden = n->FirstChild != nullptr;
            for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) {
                count += c->TotalCount;
                if (c->States.Contains(vsVisible)) childrenHeight += TotalHeightOf(c);
                if (IsEffectivelyVisible(c)) allHidden = false;
            }
            n->TotalCount = count;
            SetTotalHeight(n, (IsEffectivelyFiltered(n) ? 0 : n->NodeHeight) +
                                  (n->States.Contains(vsExpanded) ? childrenHeight : 0));
            if (n->FirstChild) n->States += vsHasChildren;
            if (allHidden)
                n->States += vsAllChildrenHidden;
            else
                n->States -= vsAllChildrenHidden;
            if (n == Node) break;
            if (n->NextSibling) {
                n = n->NextSibling;
                while (n->FirstChild) n = n->FirstChild;
            } else {
                n = n->Parent;
            }
        }
        AdjustTotalCount(parent, int64_t(Node->TotalCount) - 1, true);
        const int64_t heightNow =
            parent->States.Contains(vsExpanded) && Node->States.Contains(vsVisible) ? TotalHeightOf(Node) : 0;
        AdjustTotalHeight(parent, heightNow - (connectedHeightCounted ? connectedHeight : 0), true);
        const uint32_t shownNow =
            FullyVisible(Node) ? (IsEffectivelyVisible(Node) ? 1 : 0) + CountVisibleChildren(Node) : 0;
        FVisibleCount = FVisibleCount + shownNow - (connectedShown ? 1 : 0);
        if (parent == FRoot) {
        } else if (IsEffectivelyVisible(Node)) {
            parent->States -= vsAllChildrenHidden;
        } else if (siblingsKnown) {
            if (siblingsHidden)
                parent->States += vsAllChildrenHidden;
            else
                parent->States -= vsAllChildrenHidden;
        } else {
            UpdateChildrenHiddenFlag(parent);
        }
    };

    // The record read so far is freed on a failure, so the records before it stay exact.
    auto drop = [&] {
        FStreamSelected.clear();
        FStreamChunks.clear();
        try {
            (void)InternalDeleteNode(Node, true, false);  // untouched after: the failure is raised on
        } catch (...) {
            NoteSuppressedError();  // the read error is the one raised
        }
    };
    FStreamSelected.clear();
    FStreamChunks.clear();
    TRecordWindow record = ReadRecordBytes(Stream);
    try {
        ReadNode(record, Version, Node);
    } catch (...) {
        settle();
        drop();
        throw;
    }
    settle();

    // The data and caption chunks, now that the record is linked and counted.
    const int64_t recordEnd = record.Position();
    record.ReadOnIn(Stream);
    std::vector<TStreamChunk> chunks;
    chunks.swap(FStreamChunks);
    // The load and text handlers may free the tree: the read ends there, touching nothing of it.
    const plat::TWatch self(this);
    try {
        // The record's nodes are held by the list until the selection below.
        TUpdateCountGuard lock(FStructureLock, this);
        for (const TStreamChunk& c : chunks) {
            record.Seek(c.Position);
            ReadChunk(record, Version, c.Node, c.Type, c.Size);
            if (!self.alive()) return false;
        }
    } catch (...) {
        if (self.alive()) drop();
        throw;
    }
    Stream.Seek(recordEnd);

    // The selection takes the nodes that come selected, or, in a single-selection tree, none.
    const bool multiSelect = FOptions->SelectionOptions().Contains(TLTSelectionOption::toMultiSelect);
    ResetTempCache();
    if (multiSelect)
        for (PLazyNode n : FStreamSelected)
            if (n->States.Contains(vsSelected))
                continue;
            else if (FArrivingSelected)
                FArrivingSelected->push_back(n);
            else
                AppendToTempCache(n);
    FStreamSelected.clear();
    if (FTempNodeCount > 0) {
        AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), true);
        if (!self.alive()) return false;
    }
    ResetTempCache();
    return true;
}

void TLazyTreeCore::LoadFromStream(TStream& Stream) {
    if (ReadOnly()) return;
    CheckDeletionAllowed();
    CheckAdditionAllowed(FRoot);
    // The header is checked before the tree is cleared: a stream that is not one leaves it whole.
    uint32_t count = 0;
    const auto shortData = [] { lazytree::RaiseTreeError(2004); };
    const int version = ReadStreamHeader(Stream, count, shortData);
    // The free, load, text and copied handlers may free the tree: the load ends there.
    const plat::TWatch self(this);
    Clear();
    if (!self.alive() || !EnsureNodeDataSize()) return;
    // A load started by a handler of a paste selects its own nodes as it goes.
    const auto resume = plat::onExitAlive(self, [this, gathering = std::exchange(FArrivingSelected, nullptr)] {
        FArrivingSelected = gathering;
    });
    // The load's handlers may free the tree: the bracket then closes with it, nothing of it touched.
    // The update's own handler may free the tree: nothing is opened or closed then.
    if (!BeginUpdate()) return;
    plat::TBracket update(self, [] {}, [this] { EndUpdate(); });
    if (!InterruptValidation()) return;
    while (Stream.Position() < Stream.Size() && count != 0) {
        --count;
        PLazyNode n = MakeNewNode();
        InternalConnectNode(n, FRoot, this, amAddChildLast);
        if (!InternalAddFromStream(Stream, version, n)) return;
    }
    // The count names records the bytes do not hold: the stream's end was lost. The records read
    // so far stay, as after any other failure.
    if (version >= 2 && count != 0) shortData();
    DoNodeCopied(nullptr);
    if (!self.alive()) return;
    if (!plat::callOut(this, OnLoadTree, this, Stream)) return;
    (void)update.End();  // the last step
}

void TLazyTreeCore::AddFromStream(TStream& Stream, PLazyNode TargetNode) {
    if (ReadOnly()) return;
    if (!TargetNode) TargetNode = FRoot;
    lazytree::Assert(TreeFromNode(TargetNode) == this, "The target node must belong to this tree.");
    CheckAdditionAllowed(TargetNode);
    uint32_t count = 0;
    const auto shortData = [] { throw EStreamError("Stream read error"); };
    const int version = ReadStreamHeader(Stream, count, shortData);
    // The load, text and copied handlers may free the tree: the addition ends there.
    const plat::TWatch self(this);
    if (!EnsureNodeDataSize()) return;
    // An addition started by a handler of a paste selects its own nodes as it goes.
    const auto resume = plat::onExitAlive(self, [this, gathering = std::exchange(FArrivingSelected, nullptr)] {
        FArrivingSelected = gathering;
    });
    // Closed on every way out while the tree is there, also when a record raises.
    // The update's own handler may free the tree: nothing is opened or closed then.
    if (!BeginUpdate()) return;
    plat::TBracket update(self, [] {}, [this] { EndUpdate(); });
    if (!InterruptValidation()) return;
    while (Stream.Position() < Stream.Size() && count != 0) {
        --count;
        PLazyNode n = MakeNewNode();
        InternalConnectNode(n, TargetNode, this, amAddChildLast);
        if (!InternalAddFromStream(Stream, version, n)) return;
    }
    // The count names records the bytes do not hold: the stream's end was lost. The records read
    // so far stay, as after any other failure.
    if (version >= 2 && count != 0) shortData();
    DoNodeCopied(TargetNode == FRoot ? nullptr : TargetNode);
    if (!self.alive()) return;
    (void)update.End();  // the last step
}

void TLazyTreeCore::SaveToFile(const QString& FileName) {
    TMemoryStream stream;
    // A save handler that frees the tree leaves the file as it was: no half tree is written.
    const plat::TWatch self(this);
    SaveToStream(stream, nullptr);
    if (!self.alive()) return;
    QString error;
    if (!plat::atomicWrite(FileName, stream.Data(), &error))
        throw EStreamError("Cannot create file \"" + FileName.toStdString() + "\". " + error.toStdString());
}

void TLazyTreeCore::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError("Cannot open file \"" + FileName.toStdString() + "\". " + file.errorString().toStdString());
    TDeviceStream stream(file);
    LoadFromStream(stream);
}

// ---- Moving and copying into another tree ----

namespace {

// The records of Source (or of its children) one after another. Children that each land at the
// same place (first child, right after the target) are written last first, so they keep their order.
// Write answers false when the transfer must end (a handler freed a tree): nothing more is written.
template <typename WriteOne>
int WriteRecords(PLazyNode Source, TLTNodeAttachMode Mode, bool ChildrenOnly, WriteOne&& Write) {
    if (!ChildrenOnly) return Write(Source) ? 1 : 0;
    int records = 0;
    if (Mode == amAddChildFirst || Mode == amInsertAfter) {
        for (PLazyNode c = Source->LastChild; c; c = c->PrevSibling, ++records)
            if (!Write(c)) break;
    } else {
        for (PLazyNode c = Source->FirstChild; c; c = c->NextSibling, ++records)
            if (!Write(c)) break;
    }
    return records;
}

}  // namespace

// The nodes a load from the stream put in so far, and what the node they went into had. A load that
// fails at a later record takes them out again, so a failed move keeps the source whole and a failed
// copy leaves the target as it was (a retry would double them); the node they went into gets back
// its children flag and expanded state, which taking out its last child clears (a node whose
// children were not yet made had set both).
class TStreamArrivals {
public:
    TStreamArrivals(TLazyTreeCore& Tree, PLazyNode Target, TLTNodeAttachMode Mode)
        : FTree(Tree),
          FWatchNodes(Tree, Nodes),
          FHome(Mode == amInsertBefore || Mode == amInsertAfter ? Target->Parent : Target),
          FWatchHome(Tree, FHome),
          FHomeHad(FHome->States),
          FHomeCount(FHome->ChildCount) {}

    // Takes them out; the tree's update is the caller's bracket, closed once after. The deletions'
    // handlers may free the tree (Alive watches it): what is left of it is touched no more, and the
    // answer is false.
    [[nodiscard]] bool TakeBack(const plat::TWatch& Alive) {
        for (auto it = Nodes.rbegin(); it != Nodes.rend() && Alive.alive(); ++it)
            if (*it) (void)FTree.InternalDeleteNode(*it, true, false);  // untouched after: the watches look
        if (Alive.alive() && FHome && FHome->ChildCount == FHomeCount)
            for (const TLazyNodeState f : {vsHasChildren, vsExpanded}) {
                if (FHomeHad.Contains(f))
                    FHome->States += f;
                else
                    FHome->States -= f;
            }
        return Alive.alive();
    }

    // In the order they arrived; a handler may delete one: it is nil then.
    TNodeArray Nodes;

private:
    TLazyTreeCore& FTree;
    const TNodeListWatch FWatchNodes;
    PLazyNode FHome;
    const TNodeWatch FWatchHome;
    const TLazyNodeStates FHomeHad;
    const decltype(TLazyNode::ChildCount) FHomeCount;
};

bool TLazyTreeCore::MoveNodesToTree(PLazyNode Source, PLazyNode Target, TLazyTreeCore* TargetTree,
                                    TLTNodeAttachMode Mode, bool ChildrenOnly) {
    // A read-only tree takes no nodes, as it takes no other change of its structure.
    if (TargetTree->ReadOnly()) return false;
    // The handlers of either tree are the program's code and may free either: the move ends there,
    // touching neither freed tree (the caller looks at its own watch).
    const plat::TWatch source(this), target(TargetTree);
    auto bothThere = [&] { return source.alive() && target.alive(); };
    // A record carries only an initialised node's children: a moved node that has children but was
    // never initialised is initialised first, or its children would be freed with the source.
    auto initialise = [&](PLazyNode Top) {
        for (PLazyNode n = Top; n; n = NextInSubtree(n, Top))
            if (n->FirstChild && !n->States.Contains(vsInitialized) && (!InitNode(n) || !bothThere())) return false;
        return true;
    };
    TMemoryStream stream;
    int records;
    {
        // A node initialised expanded (here, or while it is written) calls the expand handlers,
        // which may delete where the nodes go (the source and its children are held by the toggle
        // or read again after it).
        const TNodeWatch watchTarget(*TargetTree, Target);
        bool going = ChildrenOnly || initialise(Source);
        for (PLazyNode c = ChildrenOnly ? Source->FirstChild : nullptr; c && going; c = c->NextSibling)
            going = initialise(c);
        if (!going) return false;
        records = WriteRecords(Source, Mode, ChildrenOnly,
                               [&](PLazyNode n) { return going = WriteNode(stream, n) && bothThere(); });
        if (!going || !Target) return false;
    }
    // From here the target's handlers (the data size asked, the update's and the validation stop's
    // notices, the selection a record brings) may delete where the nodes go, or the node that goes:
    // the watches see to both. Where the nodes go gone, nothing more goes and what arrived goes out.
    const TNodeWatch watchTarget(*TargetTree, Target);
    const TNodeWatch watchSource(*this, Source);
    if (!TargetTree->EnsureNodeDataSize() || !source.alive() || !Target || !Source) return false;
    stream.Seek(0);
    if (!TargetTree->BeginUpdate()) return false;
    // The target's update ends once however the move ends, also when its closing raises (which
    // reaches the caller), and only on a target still there.
    bool updating = true;
    const auto endUpdate = [&] {
        if (std::exchange(updating, false) && target.alive()) TargetTree->EndUpdate();
        return false;
    };
    if (!bothThere() || !Target || !Source) return endUpdate();
    // The records that arrived whole.
    TStreamArrivals arrived(*TargetTree, Target, Mode);
    const auto takeBack = [&] {
        if (!arrived.TakeBack(target)) return false;
        return endUpdate();
    };
    try {
        // The interrupt's state handler may free the target, its update bracket with it.
        if (!TargetTree->InterruptValidation()) return false;
        for (int i = 0; i < records; ++i) {
            if (!Target) return takeBack();
            PLazyNode n = TargetTree->MakeNewNode();
            TargetTree->InternalConnectNode(n, Target, TargetTree, Mode);
            arrived.Nodes.push_back(n);
            const bool loaded = TargetTree->InternalAddFromStream(stream, kStreamVersion, n);
            if (loaded && source.alive() && arrived.Nodes.back()) {
                // The handler may not delete the source, the target or the node.
                TUpdateCountGuard lock(FDeletionLock, this), targetLock(TargetTree->FDeletionLock, TargetTree);
                (void)plat::runOut(source, [&] { DoNodeMoved(n); });  // untouched after: bothThere() looks
            }
            // The source's nodes stay where they were, or went with the source.
            if (!bothThere()) return endUpdate();
        }
        // The last record's selection may have deleted where the nodes went.
        if (!Target) return takeBack();
    } catch (...) {
        takeBack();
        throw;
    }
    // The update notices may delete the node that went (it is then in the target only), or the
    // source: nothing of it is deleted again.
    endUpdate();
    if (!source.alive() || !BeginUpdate()) return false;
    {
        // Closed on every way out while this tree is there, also when a deletion raises.
        const auto update = plat::onExitAlive(source, [this] { EndUpdate(); });
        if (Source) {
            if (ChildrenOnly) {
                if (!plat::runOut(source, [&] { DeleteChildren(Source, false); })) return false;
            } else if (!InternalDeleteNode(Source, true, false)) {
                return false;
            }
        }
    }
    return source.alive();
}

PLazyNode TLazyTreeCore::CopyNodesToTree(PLazyNode Source, PLazyNode Target, TLazyTreeCore* TargetTree,
                                         TLTNodeAttachMode Mode, bool ChildrenOnly) {
    // The handlers of either tree are the program's code and may free either: the copy ends there,
    // touching neither freed tree, and answers nil.
    const plat::TWatch source(this), target(TargetTree);
    auto bothThere = [&] { return source.alive() && target.alive(); };
    TMemoryStream stream;
    int records;
    {
        // Writing initialises the nodes first: an expand handler may delete where they go.
        const TNodeWatch watchTarget(*TargetTree, Target);
        bool going = true;
        records = WriteRecords(Source, Mode, ChildrenOnly,
                               [&](PLazyNode n) { return going = WriteNode(stream, n) && bothThere(); });
        if (!going || !Target) return nullptr;
    }
    // From here the target's handlers (the data size asked, the update's and the validation stop's
    // notices, the selection a record brings, the update's end) may delete where the copies go, a
    // copy, or (in a copy within one tree) the source: the watches see to each. Where the copies go
    // gone, nothing more goes and what arrived goes out.
    const TNodeWatch watchTarget(*TargetTree, Target);
    const TNodeWatch watchSource(*this, Source);
    if (!TargetTree->EnsureNodeDataSize() || !source.alive() || !Target) return nullptr;
    stream.Seek(0);
    // A copy made by a handler of a paste into the target selects its own nodes as it goes.
    const auto resume = plat::onExitAlive(target, [TargetTree, gathering = std::exchange(TargetTree->FArrivingSelected, nullptr)] {
        TargetTree->FArrivingSelected = gathering;
    });
    PLazyNode result = nullptr;
    const TNodeWatch watchResult(*TargetTree, result);
    if (!TargetTree->BeginUpdate()) return nullptr;
    // The target's update ends once however the copy ends, also when its closing raises (which
    // reaches the caller), and only on a target still there.
    bool updating = true;
    const auto endUpdate = [&]() -> PLazyNode {
        if (std::exchange(updating, false) && target.alive()) TargetTree->EndUpdate();
        return nullptr;
    };
    // The interrupt's state handler may free the target, its update bracket with it.
    bool stands = false;
    try {
        stands = TargetTree->InterruptValidation();
    } catch (...) {
        endUpdate();
        throw;
    }
    if (!stands) return nullptr;
    if (!bothThere() || !Target) return endUpdate();
    // The copies that arrived.
    TStreamArrivals arrived(*TargetTree, Target, Mode);
    const auto takeBack = [&]() -> PLazyNode {
        if (!arrived.TakeBack(target)) return nullptr;
        return endUpdate();
    };
    try {
        for (int i = 0; i < records; ++i) {
            if (!Target) return takeBack();
            PLazyNode n = TargetTree->MakeNewNode();
            TargetTree->InternalConnectNode(n, Target, TargetTree, Mode);
            // The selection the record brings may delete the copy.
            const TNodeWatch watchCopy(*TargetTree, n);
            bool copied = false;
            if (TargetTree->InternalAddFromStream(stream, kStreamVersion, n) && source.alive() && n) {
                // The handlers may not delete the target or the node.
                TUpdateCountGuard lock(FDeletionLock, this), targetLock(TargetTree->FDeletionLock, TargetTree);
                copied = DoNodeCopying(n, Target);
                if (copied && bothThere() && !plat::runOut(source, [&] { DoNodeCopied(n); })) copied = false;
            }
            if (!target.alive()) return nullptr;
            if (!n) {
                result = nullptr;
            } else if (copied) {
                result = n;
                arrived.Nodes.push_back(n);
            } else {
                // The deletion's handlers may free the target tree: the check below sees it.
                (void)TargetTree->InternalDeleteNode(n, true, false);  // untouched after: bothThere() looks
                result = nullptr;
            }
            if (!bothThere()) return endUpdate();
        }
        // The last record's selection may have deleted where the copies went.
        if (!Target) return takeBack();
    } catch (...) {
        takeBack();
        throw;
    }
    endUpdate();
    if (!target.alive() || !TargetTree->InvalidateCache()) return nullptr;
    if (TargetTree->FUpdateCount == 0) {
        if (!plat::runOut(target, [&] { TargetTree->RequestCacheValidation(); }) ||
            !TargetTree->ScrollBarsUpdated(true))
            return nullptr;
        TargetTree->Invalidate();
    }
    // The announcement's handler may delete the copy or where it went: nil is handed back then.
    if (!plat::runOut(target, [&] { TargetTree->StructureChanged(ChildrenOnly ? nullptr : Source, crNodeCopied); }))
        return nullptr;
    return ChildrenOnly ? Target : result;
}
