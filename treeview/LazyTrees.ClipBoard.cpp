/*
 * Keeps the process-wide tables behind the trees' clipboard support and renders a tree's data when
 * a reader asks for it. Registering a name gives it a number, and the number with its MIME type
 * goes into a list sorted by priority; a tree's allowed names are checked against that list. The
 * data object copies its owner's formats when it is made and later answers a MIME type by having
 * the owner render the matching entry. The tables are function-local statics, built at first use.
 * The library's own formats enter the list on the first call that needs them, which is why the
 * functions that depend on them call the registration first.
 */
#include "treeview/LazyTrees.ClipBoard.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <map>

#include "treeview/LazyTrees.h"

namespace {

// Built at the first call, so a registration made while other statics are still being initialised
// finds a ready list.
std::vector<TClipboardFormatListEntry>& List() {
    static std::vector<TClipboardFormatListEntry> list;
    return list;
}

// In place, Hoare partition around the middle element, recursing on the left part and looping on
// the right: entries of equal priority keep no defined order.
void QuickSort(std::vector<TClipboardFormatListEntry>& a, int L, int R) {
    while (L < R) {
        int i = L, j = R;
        // Copied by value, because the swaps below may move the middle element.
        const uint32_t pivot = a[size_t((L + R) / 2)].Priority;
        // Elements equal to the pivot stop both scans and are swapped as well, so i and j move on
        // at every swap and the scans stay inside the range. With 90, 100, 95 the pivot is 100: i
        // stops at 100, j at 95, and the swap gives 90, 95, 100.
        while (i <= j) {
            while (a[size_t(i)].Priority < pivot) ++i;
            while (a[size_t(j)].Priority > pivot) --j;
            if (i <= j) {
                std::swap(a[size_t(i)], a[size_t(j)]);
                ++i;
                --j;
            }
        }
        // Here j < i: what lies up to j is not above the pivot and what lies from i on is not
        // below it, so the two parts can be sorted apart.
        if (L < j) QuickSort(a, L, j);
        L = i;
    }
}

// A class counts as inheriting from itself. A null on either side answers false, so an entry
// without a tree class matches no tree.
bool InheritsClass(const QMetaObject* Class, const QMetaObject* Ancestor) {
    return Class && Ancestor && Class->inherits(Ancestor);
}

// Indexed by format number minus one: 13, CF_UNICODETEXT, is found at index 12, "Unicode text".
const char* const StandardNames[17] = {"Plain text",
                                       "Windows bitmap",
                                       "Windows metafile",
                                       "Symbolic link",
                                       "Data interchange format",
                                       "Tiff image",
                                       "OEM text",
                                       "DIB image",
                                       "Palette data",
                                       "Pen data",
                                       "Riff audio data",
                                       "Wav audio data",
                                       "Unicode text",
                                       "Enhanced metafile image",
                                       "File name(s)",
                                       "Locale descriptor",
                                       "DIB image V5"};

// Both stay 0 until RegisterLibraryFormats has run, so they are read through the functions that
// call it first.
uint16_t gTreeData = 0, gTreeReference = 0;

// The trees a reference may name, by number; a tree that went is gone from here too.
std::map<uint32_t, QPointer<TBaseLazyTree>>& ReferencedTrees() {
    static std::map<uint32_t, QPointer<TBaseLazyTree>> trees;
    return trees;
}
// Drawn once per process. It tells this process from an earlier one that happened to have the same
// process id.
uint64_t ProcessToken() {
    static const uint64_t token = QRandomGenerator::system()->generate64();
    return token;
}

}  // namespace

// ---- Registry ----

void TClipboardFormatList::Add(const QString& FormatString, const QMetaObject* AClass, uint32_t Priority,
                               const TFormatEtc& AFormatEtc) {
    // Nothing is checked for duplicates: adding a name twice lists it twice. Growing and sorting
    // the vector moves entries, so a pointer from FindFormat must not be kept across this call.
    auto& list = List();
    list.push_back({FormatString, AClass, Priority, AFormatEtc});
    QuickSort(list, 0, int(list.size()) - 1);
}

// Empties the list but not the name table: registered names keep their numbers. The library's
// formats do not come back by themselves, since their registration runs once per process.
void TClipboardFormatList::Clear() {
    List().clear();
}

const std::vector<TClipboardFormatListEntry>& TClipboardFormatList::Entries() {
    return List();
}

// Replaces what Formats held, while the overload for names below appends to its list. The result
// keeps the priority order because the list is already sorted.
void TClipboardFormatList::EnumerateFormats(const QMetaObject* TreeClass, TFormatEtcArray& Formats,
                                            const TClipboardFormats* AllowedFormats) {
    Formats.clear();
    for (const auto& e : List())
        if (InheritsClass(TreeClass, e.TreeClass) && (!AllowedFormats || AllowedFormats->Contains(e.Description)))
            Formats.push_back(e.FormatEtc);
}

void TClipboardFormatList::EnumerateFormats(const QMetaObject* TreeClass, QStringList& Formats) {
    for (const auto& e : List())
        if (InheritsClass(TreeClass, e.TreeClass)) Formats << e.Description;
}

// The search runs from the end, so of several entries with the same name the one with the highest
// priority number is found, the one offered last. The pointer leads into the list and holds until
// the list changes.
const TClipboardFormatListEntry* TClipboardFormatList::FindFormat(const QString& FormatString) {
    const auto& list = List();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Description.compare(FormatString, Qt::CaseInsensitive) == 0) return &*it;
    return nullptr;
}

// Fmt keeps its old value when the name is unknown; the null result is what tells the caller.
const QMetaObject* TClipboardFormatList::FindFormat(const QString& FormatString, uint16_t& Fmt) {
    const TClipboardFormatListEntry* e = FindFormat(FormatString);
    if (!e) return nullptr;
    Fmt = e->FormatEtc.cfFormat;
    return e->TreeClass;
}

const QMetaObject* TClipboardFormatList::FindFormat(uint16_t Fmt, QString& Description) {
    const auto& list = List();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->FormatEtc.cfFormat == Fmt) {
            Description = it->Description;
            return it->TreeClass;
        }
    return nullptr;
}

QString StandardClipboardFormatName(uint16_t Format) {
    return Format >= 1 && Format <= 17 ? QString::fromLatin1(StandardNames[Format - 1]) : QString();
}

namespace {

// The names registered in this process: the number of each (case does not matter) and the name each
// number was first registered with.
struct TRegisteredFormats {
    // Keyed by the case-folded name, so "csv" and "CSV" share one number.
    QHash<QString, uint16_t> ids;
    QHash<uint16_t, QString> names;
};

TRegisteredFormats& RegisteredFormats() {
    static TRegisteredFormats formats;
    return formats;
}

// Registered names take the numbers from $C000 to $FFFF.
constexpr uint16_t kFirstRegisteredFormat = 0xC000;
// 0x10000 - 0xC000 = 16384 numbers.
constexpr int kRegisteredFormatNumbers = 0x10000 - kFirstRegisteredFormat;

QString RegisteredClipboardFormatName(uint16_t Format) {
    return RegisteredFormats().names.value(Format);
}

}  // namespace

// Registering a known name again returns its number and keeps the spelling first used.
uint16_t RegisterClipboardFormat(const QString& Name) {
    TRegisteredFormats& r = RegisteredFormats();
    const QString key = Name.toCaseFolded();
    auto it = r.ids.find(key);
    if (it != r.ids.end()) return *it;
    // Every number is taken: the name is refused (0), never given a standard format's number.
    if (r.ids.size() >= kRegisteredFormatNumbers) return 0;
    // Names are not removed, so the count is also the next free offset: the first name gets
    // 0xC000, the second 0xC001.
    const uint16_t id = uint16_t(kFirstRegisteredFormat + r.ids.size());
    r.ids.insert(key, id);
    r.names.insert(id, Name);
    return id;
}

// A name that got no number is not listed either. Repeating the call returns the same number but
// adds another list entry.
uint16_t RegisterTreeFormat(const QString& FormatString, const QMetaObject* TreeClass, uint32_t Priority,
                            const QString& MimeType) {
    const uint16_t id = RegisterClipboardFormat(FormatString);
    if (id == 0) return 0;
    TClipboardFormatList::Add(FormatString, TreeClass, Priority, TFormatEtc{id, MimeType});
    return id;
}

void RegisterStandardTreeFormat(uint16_t Format, const QMetaObject* TreeClass, uint32_t Priority,
                                const QString& MimeType) {
    // A number from $C000 on is a name the program registered: listed under that name.
    QString name = StandardClipboardFormatName(Format);
    if (name.isEmpty()) name = RegisteredClipboardFormatName(Format);
    // A number that is neither standard nor registered has no name to be listed under and is
    // ignored.
    if (name.isEmpty()) return;
    TClipboardFormatList::Add(name, TreeClass, Priority, TFormatEtc{Format, MimeType});
}

namespace lazytree {

// The static's initialiser runs the registration once, however often this is called. Nothing
// inside it may call back into this function, since re-entering the initialisation of a static is
// undefined.
uint16_t RegisterLibraryFormats() {
    static const bool done = [] {
        const QMetaObject* base = &TBaseLazyTree::staticMetaObject;
        const QMetaObject* strings = &TCustomLazyStringTree::staticMetaObject;
        gTreeData = RegisterTreeFormat(QStringLiteral("Lazy Tree Data"), base, 50, QLatin1String(MimeTreeData));
        RegisterTreeFormat(QStringLiteral("HTML Format"), strings, 80, QStringLiteral("text/html"));
        // Both rich text names carry the same MIME type. The data object offers that type once and
        // renders it through the first matching entry in the tree's list.
        RegisterTreeFormat(QStringLiteral("Rich Text Format Without Objects"), strings, 84, QStringLiteral("text/rtf"));
        RegisterTreeFormat(QStringLiteral("Rich Text Format"), strings, 85, QStringLiteral("text/rtf"));
        RegisterTreeFormat(QStringLiteral("CSV"), strings, 90, QStringLiteral("text/csv"));
        RegisterStandardTreeFormat(CF_TEXT, strings, 100, QStringLiteral("text/plain;charset=windows-1252"));
        // Added after CF_TEXT but listed ahead of it, because 95 sorts before 100.
        RegisterStandardTreeFormat(CF_UNICODETEXT, strings, 95, QStringLiteral("text/plain"));
        // Gets a number but no list entry, so enumerating the formats does not show it.
        gTreeReference = RegisterClipboardFormat(QStringLiteral("Lazy Tree Reference"));
        return true;
    }();
    (void)done;
    return gTreeData;
}

uint16_t CF_LAZYTREE() {
    return RegisterLibraryFormats();
}
uint16_t CF_LAZYTREE_REFERENCE() {
    RegisterLibraryFormats();
    return gTreeReference;
}

QByteArray TreeReference(TBaseLazyTree* Tree) {
    static uint32_t nextId = 0;
    // The number lives in a dynamic property of the tree, so a tree keeps the same reference for
    // its whole life. Numbers start at 1.
    QVariant stored = Tree->property("lazytreeReferenceId");
    uint32_t id;
    if (stored.isValid()) {
        id = stored.toUInt();
    } else {
        id = ++nextId;
        Tree->setProperty("lazytreeReferenceId", id);
        ReferencedTrees()[id] = Tree;
    }
    // Sixteen bytes, little endian: process id at 0, tree number at 4, token at 8.
    // TreeFromReference reads the same layout.
    QByteArray out(16, '\0');
    qToLittleEndian<uint32_t>(uint32_t(QCoreApplication::applicationPid()), out.data());
    qToLittleEndian<uint32_t>(id, out.data() + 4);
    qToLittleEndian<uint64_t>(ProcessToken(), out.data() + 8);
    return out;
}

TBaseLazyTree* TreeFromReference(const QByteArray& Reference) {
    if (Reference.size() != 16) return nullptr;
    const auto* p = Reference.constData();
    if (qFromLittleEndian<uint32_t>(p) != uint32_t(QCoreApplication::applicationPid())) return nullptr;
    if (qFromLittleEndian<uint64_t>(p + 8) != ProcessToken()) return nullptr;
    const auto it = ReferencedTrees().find(qFromLittleEndian<uint32_t>(p + 4));
    // The map entry of a destroyed tree remains, but its guarded pointer has become null, so such
    // a reference also answers null.
    return it == ReferencedTrees().end() ? nullptr : it->second.data();
}

}  // namespace lazytree

// ---- Allowed formats ----

bool TClipboardFormats::Accepts(const QString& S) const {
    // Without this a library name would be refused when no other call had registered the formats
    // yet.
    lazytree::RegisterLibraryFormats();
    const TClipboardFormatListEntry* e = TClipboardFormatList::FindFormat(S);
    return e && FOwner && InheritsClass(FOwner->metaObject(), e->TreeClass);
}

bool TClipboardFormats::Contains(const QString& S) const {
    return FItems.contains(S, Qt::CaseInsensitive);
}

int TClipboardFormats::Add(const QString& S) {
    if (!Accepts(S)) return -1;
    // A duplicate in another letter case answers the index of the entry already there, whose
    // spelling stays.
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].compare(S, Qt::CaseInsensitive) == 0) return i;
    // Finds the first item not below S. With "CSV" and "Plain text" in the list, "HTML Format"
    // goes in at index 1.
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), S, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const int index = int(at - FItems.begin());
    FItems.insert(index, S);
    return index;
}

void TClipboardFormats::Insert(int Index, const QString& S) {
    // A sorted list places every name by its order.
    (void)Index;
    Add(S);
}

// Refused names are dropped silently, and the rest end up in sorted order, not in the order given.
void TClipboardFormats::Assign(const QStringList& Names) {
    FItems.clear();
    for (const QString& s : Names) Add(s);
}

// ---- The data object ----

TLTDataObject::TLTDataObject(TBaseLazyTree* AOwner, bool ForClipboard) : FOwner(AOwner), FForClipboard(ForClipboard) {
    // Asked for once: formats() and the rendering both work from this copy. Without an owner it
    // stays empty.
    if (AOwner) AOwner->GetNativeClipboardFormats(FFormatEtcArray);
}

// Out of line: the header only declares the tree.
TBaseLazyTree* TLTDataObject::Owner() const { return FOwner; }

TLTDataObject::~TLTDataObject() {
    // A tree already destroyed has cleared the guarded pointer. While the tree is flushing, its
    // data is being handed over and the pending state is left alone.
    if (FForClipboard && FOwner && !FOwner->TreeStates().Contains(TLazyTreeState::tsClipboardFlushing))
        FOwner->CancelCutOrCopy();
}

// The tree's formats come first, in their priority order, then the types set into the object; a
// type found in both appears once.
QStringList TLTDataObject::formats() const {
    QStringList out;
    for (const TFormatEtc& f : FFormatEtcArray)
        if (!f.MimeType.isEmpty() && !out.contains(f.MimeType)) out << f.MimeType;
    for (const QString& stored : QMimeData::formats())
        if (!out.contains(stored)) out << stored;
    return out;
}

// Goes by the same list as formats(), so the tree reference is not reported here although
// retrieveData answers it.
bool TLTDataObject::hasFormat(const QString& MimeType) const {
    return formats().contains(MimeType);
}

QVariant TLTDataObject::retrieveData(const QString& MimeType, QMetaType Type) const {
    // The reference is answered without being offered, and never while the data is handed over.
    if (MimeType == QLatin1String(lazytree::MimeTreeReference)) {
        if (!FOwner || FOwner->TreeStates().Contains(TLazyTreeState::tsClipboardFlushing)) return {};
        return lazytree::TreeReference(FOwner);
    }
    // Data set into the object wins over rendering, and still works after the tree has gone.
    if (QMimeData::formats().contains(MimeType)) return QMimeData::retrieveData(MimeType, Type);
    if (!FOwner) return {};
    for (const TFormatEtc& f : FFormatEtcArray) {
        if (f.MimeType != MimeType) continue;
        QByteArray medium;
        // A handler the rendering reaches may change the clipboard, which frees this object: from
        // then on only locals are touched.
        const QPointer<TBaseLazyTree> owner = FOwner;
        try {
            // untouched after: only the medium in hand is handed back; the owner is a guarded pointer
            if (owner->RenderOLEData(f, medium, FForClipboard)) return medium;
        } catch (...) {
            // A failed rendering offers nothing; the count keeps the failure visible (on a tree still there).
            if (owner) owner->NoteSuppressedError();
        }
        // The first entry with the type decides: when its rendering fails, later entries with the
        // same type are not tried.
        return {};
    }
    return {};
}
