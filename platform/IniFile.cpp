/*
 * Holds an INI file in memory as ordered sections, each with its entries in order and an index
 * from the case-folded key to the entry's position. The constructor parses the file once; reads
 * and writes then work on memory, and FDirty marks a change until UpdateFile rewrites the whole
 * file from Text. Only sections and keys are held, so comment lines do not reach the rewritten
 * file. A second class keeps integers per user through QSettings under one group prefix.
 */
#include "platform/IniFile.h"

#include "platform/Files.h"
#include "platform/IntConv.h"

#include <QSettings>
#include <algorithm>

namespace plat {

namespace {

bool sameName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// The reading trims blanks around section names and keys: a name given with blanks at its ends is
// written and looked up as it reads back.
QString edgeless(const QString& Name) { return Name.trimmed(); }

}  // namespace

TIniFile::TIniFile(QString FileName) : FFileName(std::move(FileName)) {
    const std::optional<QByteArray> bytes = fileExists(FFileName) ? readFile(FFileName) : std::nullopt;
    // A file that does not exist or cannot be read leaves the object empty, and reads then return
    // their defaults.
    if (!bytes) return;
    Section* current = nullptr;
    const QString text = decodeText(*bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            auto it = std::find_if(FSections.begin(), FSections.end(),
                                   [&](const Section& s) { return sameName(s.name, name); });
            // A header seen again continues the first section of that name. Inserting may move the
            // sections, so current is taken afresh from the iterator afterwards.
            if (it == FSections.end()) it = FSections.insert(FSections.end(), Section{name, {}, {}});
            current = &*it;
            continue;
        }
        // The first equals sign divides: a=b=c gives key a and value b=c. Lines without one, or
        // ahead of the first section, are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !current) continue;
        const QString key = line.left(eq).trimmed().toString();
        // The first of two equal keys is the one a reader finds.
        if (!current->find(key)) current->add(key, line.mid(eq + 1).trimmed().toString());
    }
}

const TIniFile::Entry* TIniFile::Section::find(const QString& Ident) const {
    const auto it = index.constFind(edgeless(Ident).toCaseFolded());
    return it == index.constEnd() ? nullptr : &entries[*it];
}

void TIniFile::Section::add(const QString& Ident, const QString& Value) {
    // The position is taken before the append, so it is the new entry's own. Nothing here checks
    // for a duplicate: callers look the key up first.
    index.insert(edgeless(Ident).toCaseFolded(), entries.size());
    entries.push_back({edgeless(Ident), Value});
}

const TIniFile::Section* TIniFile::find(const QString& Name) const {
    const QString name = edgeless(Name);
    auto it = std::find_if(FSections.begin(), FSections.end(), [&](const Section& s) { return sameName(s.name, name); });
    return it == FSections.end() ? nullptr : &*it;
}

const TIniFile::Entry* TIniFile::find(const QString& SectionName, const QString& Ident) const {
    const Section* s = find(SectionName);
    return s ? s->find(Ident) : nullptr;
}

bool TIniFile::SectionExists(const QString& Section) const { return find(Section) != nullptr; }

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return find(Section, Ident) != nullptr;
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
    const Entry* e = find(Section, Ident);
    return e ? e->value : Default;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    const Entry* e = find(Section, Ident);
    return e ? strToIntDef(e->value, Default) : Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    // A value is one line of the file.
    QString v = Value;
    // Each break character becomes one blank, so a CRLF turns into two.
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString name = edgeless(Section);
    auto sit = std::find_if(FSections.begin(), FSections.end(), [&](const auto& s) { return sameName(s.name, name); });
    if (sit == FSections.end()) sit = FSections.insert(FSections.end(), TIniFile::Section{name, {}, {}});
    const auto it = sit->index.constFind(edgeless(Ident).toCaseFolded());
    if (it == sit->index.constEnd()) {
        sit->add(Ident, v);
    } else {
        Entry& e = sit->entries[*it];
        // An equal value leaves FDirty alone, which spares UpdateFile a rewrite; a changed one
        // keeps the key's first spelling and its place.
        if (e.value == v) return;
        e.value = v;
    }
    FDirty = true;
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

QStringList TIniFile::ReadSection(const QString& Section) const {
    QStringList keys;
    if (const TIniFile::Section* s = find(Section))
        for (const Entry& e : s->entries) keys.append(e.key);
    return keys;
}

void TIniFile::EraseSection(const QString& Section) {
    const auto n = FSections.size();
    const QString name = edgeless(Section);
    std::erase_if(FSections, [&](const TIniFile::Section& s) { return sameName(s.name, name); });
    FDirty = FDirty || FSections.size() != n;
}

QString TIniFile::Text() const {
    QString out;
    for (const Section& s : FSections) {
        out += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) out += e.key + u'=' + e.value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out;
}

bool TIniFile::UpdateFile(QString* Error) {
    if (!FDirty) return true;
    // The UTF-8 byte order mark is added here, as Text returns none. On failure FDirty stays set,
    // so a later call tries again.
    if (!atomicWrite(FFileName, QByteArray("\xEF\xBB\xBF") + Text().toUtf8(), Error)) return false;
    FDirty = false;
    return true;
}

// ---------------------------------------------------------------- per-user store

TUserSettings::TUserSettings(const QString& Key, const QString& Section)
    : FSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Configurator"), QStringLiteral("Grids"))) {
    // QSettings divides groups by slashes: Key A\B with Section S gives the group A/B/S, and Ident
    // W is stored at A/B/S/W.
    QString key = Key;
    key.replace(u'\\', u'/');
    FGroup = key + u'/' + Section;
}

// Defaulted here, where QSettings is a complete type, as unique_ptr needs for deleting it.
TUserSettings::~TUserSettings() = default;

bool TUserSettings::ValueExists(const QString& Ident) const { return FSettings->contains(FGroup + u'/' + Ident); }

int TUserSettings::ReadInteger(const QString& Ident, int Default) const {
    const QVariant v = FSettings->value(FGroup + u'/' + Ident);
    // A store kept as text can hand the number back as a string, so it is parsed from its text
    // form in either case.
    return v.isValid() ? strToIntDef(v.toString(), Default) : Default;
}

void TUserSettings::WriteInteger(const QString& Ident, int Value) { FSettings->setValue(FGroup + u'/' + Ident, Value); }

void TUserSettings::Flush() { FSettings->sync(); }

}  // namespace plat
