/*
 * Writes a block of grid cells to a tagged binary stream and reads it back under load limits. The
 * stream is a signature, a version and a grid record, then a record for each cell, followed by a
 * property record if HasProp is set and by a graphic record with its payload if HasGraphic is set.
 * TCellStreamWriter appends these through a short-lived Out per call, so its methods must be
 * called in that order. ReadCellStream takes them apart through In, readRecord and Value, and the
 * first failure gives a result with an error in place of the block.
 */
#include "grid/GridCellStream.h"

#include "grid/GridLoadLimits.h"
#include "platform/IntConv.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>

namespace gridcells {

namespace {

// The array has no closing zero, so sizeof gives exactly the 8 bytes that are written and
// compared.
constexpr char kSignature[8] = {'G', 'R', 'I', 'D', 'C', 'E', 'L', 'L'};

// These numbers stand in the stream, one byte before each value, so changing one makes existing
// streams unreadable. A new kind also needs a case in Value::skip, or a record with an unknown
// property of that kind is refused.
enum Tag : uint8_t { tBool = 1, tInt32 = 2, tInt64 = 3, tDouble = 4, tText = 5, tBytes = 6, tTextList = 7, tInt32List = 8 };

// ---------------------------------------------------------------- writing

// Writes into the array's own room through a pointer, the array cut to what was written when the
// writer goes: no call into the array per value.
class Out {
public:
    // Starts at the array's current end, so each new writer appends. Until the destructor runs,
    // the array's size includes room not yet written, so its size and content must not be used
    // while the writer lives.
    explicit Out(QByteArray& Bytes) : b(Bytes), len(Bytes.size()) {}
    ~Out() { b.resize(len); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    void u8(uint8_t v) { *room(1) = char(v); }
    void u16(uint16_t v) { raw(qToLittleEndian(v)); }
    void u32(uint32_t v) { raw(qToLittleEndian(v)); }
    void i64(int64_t v) { raw(qToLittleEndian(v)); }
    void append(const char* Data, qsizetype Size) {
        if (Size > 0) std::memcpy(room(Size), Data, size_t(Size));
    }
    // The length is a single byte, so a name may have 1 to 255 characters; length 0 is the end
    // mark of a record.
    void name(QLatin1StringView n) {
        u8(uint8_t(n.size()));
        append(n.data(), n.size());
    }
    // Leaves four bytes for the record's length, which end() fills in. FStart remembers one open
    // record, so begin and end cannot be nested.
    void begin(QLatin1StringView ClassName) {
        FStart = len;
        u32(0);
        name(ClassName);
    }
    void end() {
        u8(0);
        // Counts what follows the length field: class name, properties and end mark. A TGridCellIO
        // record without properties takes 4 + 1 + 11 + 1 = 17 bytes and stores 13.
        const uint32_t l = qToLittleEndian(uint32_t(len - FStart - 4));
        // Addressed by offset from base, since the array may have moved while the record grew.
        std::memcpy(base + FStart, &l, 4);
    }
    void prop(QLatin1StringView n, Tag t) {
        name(n);
        u8(t);
    }
    // A value equal to Default is left out and the reader keeps what its struct started with, so
    // Default has to match that starting value.
    void boolean(QLatin1StringView n, bool v, bool Default) {
        if (v == Default) return;
        prop(n, tBool);
        u8(v ? 1 : 0);
    }
    // Takes 64 bits but stores the low 32: -1 goes out as 0xFFFFFFFF, and Value::int32 turns it
    // back into -1.
    void int32(QLatin1StringView n, int64_t v, int64_t Default) {
        if (v == Default) return;
        prop(n, tInt32);
        u32(uint32_t(v));
    }
    void int64(QLatin1StringView n, int64_t v) {
        if (v == 0) return;
        prop(n, tInt64);
        i64(v);
    }
    void dbl(QLatin1StringView n, double v) {
        // -0.0 compares equal to 0, so without the sign test it would be left out and come back as
        // +0.0.
        if (v == 0 && !std::signbit(v)) return;
        prop(n, tDouble);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        raw(qToLittleEndian(bits));
    }
    // Encodes straight into the array: it takes room for 4 bytes plus 3 per UTF-16 unit, encodes
    // behind the length field, fills in the real length and pulls len back. A single "é" takes
    // room for 7 bytes and keeps 6.
    void textValue(QStringView v) {
        // Room for the longest UTF-8 form; what is not used goes back.
        char* at = room(4 + v.size() * 3);
        char* begin = at + 4;
        char* stop = FEncoder.appendToBuffer(begin, v);
        const uint32_t l = qToLittleEndian(uint32_t(stop - begin));
        std::memcpy(at, &l, 4);
        len = stop - base;
    }
    void text(QLatin1StringView n, const QString& v) {
        if (v.isEmpty()) return;
        prop(n, tText);
        textValue(v);
    }
    void bytes(QLatin1StringView n, const QByteArray& v) {
        if (v.isEmpty()) return;
        prop(n, tBytes);
        u32(uint32_t(v.size()));
        append(v.constData(), v.size());
    }
    // Empty texts inside the list are written too, so the positions of the others stay the same.
    void textList(QLatin1StringView n, const QStringList& v) {
        if (v.isEmpty()) return;
        prop(n, tTextList);
        u32(uint32_t(v.size()));
        for (const QString& s : v) textValue(s);
    }
    void intList(QLatin1StringView n, const std::vector<int32_t>& v) {
        if (v.empty()) return;
        prop(n, tInt32List);
        u32(uint32_t(v.size()));
        for (int32_t x : v) u32(uint32_t(x));
    }

private:
    template <typename T>
    void raw(T v) {
        std::memcpy(room(sizeof v), &v, sizeof v);
    }
    // Size more bytes at the end, to be written now.
    char* room(qsizetype Size) {
        // avail starts at 0, so the first write goes through grow(), which sets base. The pointer
        // handed out is good until the next call of room(), which may move the array.
        if (avail - len < Size) grow(Size);
        char* p = base + len;
        len += Size;
        return p;
    }
    // Raises the array's size and not just its capacity, because the bytes are then written
    // through a raw pointer. Doubling keeps regrowth rare: 300 bytes written, a capacity of 300
    // and 4 more wanted give 600.
    void grow(qsizetype Size) {
        // The room the array already has first, so a writer made per record grows it once.
        b.resize(std::max({len + Size, 2 * len, b.capacity(), qsizetype(256)}));
        avail = b.size();
        base = b.data();
    }
    QByteArray& b;
    qsizetype len;        // bytes written
    qsizetype avail = 0;  // bytes the array holds; grown on the first write
    char* base = nullptr;
    qsizetype FStart = 0;
    // Stateless, so each text is encoded by itself and nothing carries over from one to the next.
    QStringEncoder FEncoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// A null image gives no bytes, and Out::bytes then leaves the property out of the record.
QByteArray png(const QImage& Image) {
    if (Image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "PNG").write(Image);
    return out;
}

// ---------------------------------------------------------------- reading

// A bounded cursor: every read checks the bytes left first; after a failed read it stays failed.
class In {
public:
    In(const uchar* Data, qsizetype Size) : p(Data), n(Size) {}
    bool ok() const { return FOk; }
    qsizetype left() const { return n - pos; }
    // Looks at the position alone and not at the fail flag, so callers test for failure first.
    bool atEnd() const { return pos == n; }
    // Compares k with the bytes left instead of adding it to pos, so a huge length from the stream
    // cannot overflow a sum. Once FOk is false, later reads give 0 or an empty view.
    bool need(qsizetype k) {
        if (!FOk || k < 0 || n - pos < k) FOk = false;
        return FOk;
    }
    uint8_t u8() { return need(1) ? p[pos++] : 0; }
    uint16_t u16() { return fixed<uint16_t>(); }
    uint32_t u32() { return fixed<uint32_t>(); }
    uint64_t u64() { return fixed<uint64_t>(); }
    QByteArrayView view(qsizetype k) {
        if (!need(k)) return {};
        const QByteArrayView v(p + pos, k);
        pos += k;
        return v;
    }
    // Cuts the next k bytes off as a cursor of their own and moves this one past them. A later
    // failure inside that part does not mark this cursor, so its user has to check the part
    // itself.
    In sub(qsizetype k) {
        if (!need(k)) return In(p, 0).failed();
        In s(p + pos, k);
        pos += k;
        return s;
    }
    void fail() { FOk = false; }

private:
    In failed() {
        FOk = false;
        return *this;
    }
    // Copied with memcpy because p + pos need not be aligned for T.
    template <typename T>
    T fixed() {
        if (!need(sizeof(T))) return 0;
        T v;
        std::memcpy(&v, p + pos, sizeof(T));
        pos += sizeof(T);
        return qFromLittleEndian(v);
    }
    const uchar* p;
    qsizetype n, pos = 0;
    bool FOk = true;
};

// One property's value, read as its tag says; a tag other than the one asked for fails.
class Value {
public:
    Value(In& Body, uint8_t Tag) : in(Body), tag(Tag) {}
    bool boolean(bool& v) {
        if (!is(tBool)) return false;
        const uint8_t b = in.u8();
        // Anything but 0 or 1 is refused rather than read as true.
        if (b > 1) in.fail();
        v = b == 1;
        return in.ok();
    }
    bool int32(int32_t& v) {
        if (!is(tInt32)) return false;
        v = int32_t(in.u32());
        return in.ok();
    }
    bool int64(int64_t& v) {
        if (!is(tInt64)) return false;
        v = int64_t(in.u64());
        return in.ok();
    }
    bool dbl(double& v) {
        if (!is(tDouble)) return false;
        const uint64_t bits = in.u64();
        std::memcpy(&v, &bits, 8);
        return in.ok();
    }
    bool text(QString& v) {
        if (!is(tText)) return false;
        return textValue(v);
    }
    bool bytes(QByteArray& v) {
        if (!is(tBytes)) return false;
        const uint32_t len = in.u32();
        // Tested before the copy: after fail() the view below is empty, so no oversized array is
        // made.
        if (len > gridlimits::kMaxPictureBytes) in.fail();
        v = in.view(len).toByteArray();
        return in.ok();
    }
    bool textList(QStringList& v) {
        if (!is(tTextList)) return false;
        const uint32_t count = in.u32();
        // Each text takes at least its 4-byte length.
        if (!in.ok() || count > uint64_t(in.left()) / 4) return fail();
        // The count has been held against the bytes left, so it cannot ask for more room than the
        // stream can fill: 40 bytes left allow at most 10 texts.
        v.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            QString s;
            if (!textValue(s)) return false;
            v.append(std::move(s));
        }
        return true;
    }
    bool intList(std::vector<int32_t>& v) {
        if (!is(tInt32List)) return false;
        const uint32_t count = in.u32();
        // Each number takes 4 bytes, so a count that cannot be met fails before resize asks for
        // memory.
        if (!in.ok() || count > uint64_t(in.left()) / 4) return fail();
        v.resize(count);
        const QByteArrayView raw = in.view(qsizetype(count) * 4);
        if (count > 0 && in.ok()) qFromLittleEndian<int32_t>(raw.data(), count, v.data());
        return in.ok();
    }
    // Moves past the value of a property the reader does not know, going by the tag alone. If
    // reading a length or count fails it gives 0, and the failed cursor still makes the answer
    // false.
    bool skip() {
        switch (tag) {
        case tBool: in.view(1); break;
        case tInt32: in.view(4); break;
        case tInt64:
        case tDouble: in.view(8); break;
        case tText:
        case tBytes: in.view(in.u32()); break;
        case tTextList: {
            const uint32_t count = in.u32();
            // Ends at the first failed read, so a count far too large stops where the bytes do.
            for (uint32_t i = 0; i < count && in.ok(); ++i) in.view(in.u32());
            break;
        }
        case tInt32List: in.view(qsizetype(in.u32()) * 4); break;
        // The length of a value with an unknown tag cannot be told, so nothing after it in the
        // record could be found.
        default: in.fail();
        }
        return in.ok();
    }

private:
    bool fail() {
        in.fail();
        return false;
    }
    // A known property with the wrong tag fails the record; it is not skipped like an unknown one.
    bool is(Tag t) { return tag == t ? true : fail(); }
    bool textValue(QString& v) {
        const uint32_t len = in.u32();
        const QByteArrayView raw = in.view(len);
        if (!in.ok()) return false;
        v = QString::fromUtf8(raw);
        return true;
    }
    // Refers to the body cursor of readRecord, so reading a value is what moves that cursor to the
    // next property.
    In& in;
    uint8_t tag;
};

// Reads one record of the named class; Prop(name, value) takes each property and returns false to
// refuse the block. Unknown properties are skipped.
template <typename F>
bool readRecord(In& in, QLatin1StringView ClassName, F&& Prop) {
    // The whole record is cut out first, so no property can read into the next record, and in
    // already stands behind this one while body is read.
    const uint32_t len = in.u32();
    In body = in.sub(len);
    if (!in.ok() || !body.ok()) return false;
    const uint8_t nameLen = body.u8();
    if (body.view(nameLen) != QByteArrayView(ClassName.data(), ClassName.size()) || !body.ok()) return false;
    for (;;) {
        const uint8_t propLen = body.u8();
        if (!body.ok()) return false;
        // Bytes left over after the end mark fail the record, so its stored length must fit
        // exactly.
        if (propLen == 0) return body.atEnd();  // the end mark closes the record
        const QByteArrayView name = body.view(propLen);
        const uint8_t tag = body.u8();
        if (!body.ok()) return false;
        Value value(body, tag);
        // A handler that answers 0 must not have read from value: skip() starts where the cursor
        // stands and would otherwise jump from the wrong place.
        int handled = Prop(QLatin1StringView(name.data(), name.size()), value);
        if (handled < 0) return false;
        if (handled == 0 && !value.skip()) return false;
        if (!body.ok()) return false;
    }
}

// Prop handlers answer 1 (taken), 0 (not this name: skip it) or -1 (refused).
int took(bool ok) { return ok ? 1 : -1; }

// The range is tested before the cast, so out stays as it was when x is refused. Each number from
// 0 to Last is accepted, so callers pass the highest value they take.
template <typename E>
bool enumValue(Value& v, E& out, int Last) {
    int32_t x = 0;
    if (!v.int32(x) || x < 0 || x > Last) return false;
    out = E(x);
    return true;
}

// The cast to uint32_t undoes the writer's cast to int32_t, so a colour with its top bit set keeps
// its bits.
bool colorValue(Value& v, TColor& out) {
    int32_t x = 0;
    if (!v.int32(x)) return false;
    out = TColor(uint32_t(x));
    return true;
}

// Tests picture bytes against the limits and decodes them in full. Out may be null when just the
// test is wanted, and it is not written on failure. With a null Format the reader finds the format
// out from the content.
bool decodeImage(const QByteArray& Bytes, const char* Format, QImage* Out) {
    if (Bytes.isEmpty()) return Format != nullptr;  // an empty bitmap travels as no bytes
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    // Keeps the picture as it is stored; a rotation asked for by its metadata could swap the sides
    // and break the size comparison below.
    reader.setAutoTransform(false);
    // Asked for before read(), so the limits apply before the picture is decoded into memory. The
    // pixel count is worked out in 64 bits, since the product of two sides may not fit an int.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > gridlimits::kMaxPictureSide || size.height() > gridlimits::kMaxPictureSide ||
        int64_t(size.width()) * size.height() > gridlimits::kMaxPicturePixels)
        return false;
    QImage image;
    // The limits were tested on the announced size, so a picture that decodes to another size is
    // refused.
    if (!reader.read(&image) || image.size() != size) return false;
    if (Out) *Out = std::move(image);
    return true;
}

}  // namespace

// No bytes pass the test without filling image, so empty input gives a null image, just as a
// failed decode does.
QImage DecodeBlockPicture(const QByteArray& Png) {
    QImage image;
    if (!decodeImage(Png, "PNG", &image)) return QImage();
    return image;
}

// ---------------------------------------------------------------- writer

TCellStreamWriter::TCellStreamWriter(const TGridPropIO& Grid) {
    // Signature, version and grid record go out when the writer is made; the later calls append
    // their records to the same FOut.
    Out o(FOut);
    o.append(kSignature, sizeof kSignature);
    o.u16(kVersion);
    o.begin(QLatin1StringView("TGridPropIO"));
    o.int32(QLatin1StringView("RowCount"), Grid.RowCount, 0);
    o.int32(QLatin1StringView("ColCount"), Grid.ColCount, 0);
    o.boolean(QLatin1StringView("FullGrid"), Grid.FullGrid, false);
    o.boolean(QLatin1StringView("NoFixedCells"), Grid.NoFixedCells, false);
    o.int32(QLatin1StringView("FarCols"), Grid.FarCols, 0);
    o.int32(QLatin1StringView("FarRows"), Grid.FarRows, 0);
    o.int64(QLatin1StringView("ID"), Grid.ID);
    // Empty lists are left out. ReadCellStream asks for one entry per column and per row when
    // FullGrid is set, so a full block needs both lists filled.
    o.intList(QLatin1StringView("ColWidths"), Grid.ColWidths);
    o.intList(QLatin1StringView("RowHeights"), Grid.RowHeights);
    o.end();
}

void TCellStreamWriter::Cell(const TGridCellIO& Cell) {
    Out o(FOut);
    o.begin(QLatin1StringView("TGridCellIO"));
    o.int32(QLatin1StringView("Col"), Cell.Col, 0);
    o.int32(QLatin1StringView("Row"), Cell.Row, 0);
    o.text(QLatin1StringView("Cell"), Cell.Cell);
    // Announces the next record: when it is set, the reader takes what follows as properties, so
    // Prop has to be the next call.
    o.boolean(QLatin1StringView("HasProp"), Cell.HasProp, false);
    o.end();
}

void TCellStreamWriter::Prop(const TGridCellPropIO& P) {
    // A fresh struct supplies the defaults, and values equal to them are left out. FontName is
    // left out when it is empty.
    const TGridCellPropIO d;
    Out o(FOut);
    o.begin(QLatin1StringView("TGridCellPropIO"));
    o.boolean(QLatin1StringView("IsBaseCell"), P.IsBaseCell, d.IsBaseCell);
    o.int32(QLatin1StringView("CellSpanX"), P.CellSpanX, d.CellSpanX);
    o.int32(QLatin1StringView("CellSpanY"), P.CellSpanY, d.CellSpanY);
    o.int32(QLatin1StringView("Alignment"), P.Alignment, d.Alignment);
    o.int32(QLatin1StringView("BorderColor"), int32_t(P.BorderColor), int32_t(d.BorderColor));
    o.int32(QLatin1StringView("BorderWidth"), P.BorderWidth, d.BorderWidth);
    o.int32(QLatin1StringView("BrushColor"), int32_t(P.BrushColor), int32_t(d.BrushColor));
    o.int32(QLatin1StringView("BrushColorTo"), int32_t(P.BrushColorTo), int32_t(d.BrushColorTo));
    o.int32(QLatin1StringView("BrushStyle"), P.BrushStyle, d.BrushStyle);
    o.int32(QLatin1StringView("FontColor"), int32_t(P.FontColor), int32_t(d.FontColor));
    o.text(QLatin1StringView("FontName"), P.FontName);
    o.int32(QLatin1StringView("FontSize"), P.FontSize, d.FontSize);
    o.int32(QLatin1StringView("FontStyle"), P.FontStyle, d.FontStyle);
    o.int32(QLatin1StringView("Editor"), P.Editor, d.Editor);
    o.int32(QLatin1StringView("GradientDirection"), P.GradientDirection, d.GradientDirection);
    o.boolean(QLatin1StringView("ReadOnly"), P.ReadOnly, d.ReadOnly);
    o.int32(QLatin1StringView("VAlignment"), P.VAlignment, d.VAlignment);
    o.boolean(QLatin1StringView("WordWrap"), P.WordWrap, d.WordWrap);
    o.int32(QLatin1StringView("NodeLevel"), P.NodeLevel, d.NodeLevel);
    // When it is set, the reader expects a graphic record next, so Graphic has to follow before
    // another Cell.
    o.boolean(QLatin1StringView("HasGraphic"), P.HasGraphic, d.HasGraphic);
    o.end();
}

// Writes the graphic record and, for any payload kind but None, a second record. CellType picks
// the class of that record, not the type Payload happens to hold.
void TCellStreamWriter::Graphic(const TGridGraphicIO& G, const TGridPayloadIO& Payload) {
    const TGridGraphicIO d;
    Out o(FOut);
    o.begin(QLatin1StringView("TGridGraphicIO"));
    o.int32(QLatin1StringView("CellType"), G.CellType, d.CellType);
    o.int32(QLatin1StringView("CellVAlign"), G.CellVAlign, d.CellVAlign);
    o.int32(QLatin1StringView("CellHAlign"), G.CellHAlign, d.CellHAlign);
    o.int32(QLatin1StringView("CellIndex"), G.CellIndex, d.CellIndex);
    o.boolean(QLatin1StringView("CellTransparent"), G.CellTransparent, d.CellTransparent);
    o.boolean(QLatin1StringView("CellCreated"), G.CellCreated, d.CellCreated);
    o.boolean(QLatin1StringView("CellBoolean"), G.CellBoolean, d.CellBoolean);
    o.int32(QLatin1StringView("CellCheckBoxState"), G.CellCheckBoxState, d.CellCheckBoxState);
    o.int32(QLatin1StringView("CellAngle"), G.CellAngle, d.CellAngle);
    o.dbl(QLatin1StringView("CellValue"), G.CellValue);
    o.int32(QLatin1StringView("CellErrFrom"), G.CellErrFrom, d.CellErrFrom);
    o.int32(QLatin1StringView("CellErrLen"), G.CellErrLen, d.CellErrLen);
    o.text(QLatin1StringView("CellText"), G.CellText);
    o.end();
    switch (PayloadKindOf(G.CellType)) {
    case TPayloadKind::None: break;
    case TPayloadKind::Bitmap: {
        // A payload of another type makes p null; the record is still written, without properties,
        // because readPayload expects one for this kind. Without a decoded image the PNG bytes go
        // out as they are, so a block that was read can be written again without encoding.
        const auto* p = std::get_if<TGridBMPIO>(&Payload);
        o.begin(QLatin1StringView("TGridBMPIO"));
        o.bytes(QLatin1StringView("Bitmap"), !p ? QByteArray() : p->Bitmap.isNull() ? p->Png : png(p->Bitmap));
        o.end();
        break;
    }
    case TPayloadKind::Icon: {
        const auto* p = std::get_if<TGridIconIO>(&Payload);
        o.begin(QLatin1StringView("TGridIconIO"));
        o.bytes(QLatin1StringView("Icon"), !p ? QByteArray() : p->Icon.isNull() ? p->Png : png(p->Icon));
        o.end();
        break;
    }
    case TPayloadKind::Strings: {
        const auto* p = std::get_if<TGridSLIO>(&Payload);
        o.begin(QLatin1StringView("TGridSLIO"));
        o.textList(QLatin1StringView("Strings"), p ? p->Strings : QStringList());
        o.end();
        break;
    }
    case TPayloadKind::Picture: {
        // Unlike bitmaps and icons, these bytes are passed on in whatever format they have.
        const auto* p = std::get_if<TGridPicIO>(&Payload);
        o.begin(QLatin1StringView("TGridPicIO"));
        o.bytes(QLatin1StringView("Picture"), p ? p->Picture : QByteArray());
        o.end();
        break;
    }
    case TPayloadKind::FilePicture: {
        const auto* p = std::get_if<TGridFilePicIO>(&Payload);
        o.begin(QLatin1StringView("TGridFilePicIO"));
        if (p) {
            o.text(QLatin1StringView("Filename"), p->Filename);
            o.int32(QLatin1StringView("Width"), p->Width, 0);
            o.int32(QLatin1StringView("Height"), p->Height, 0);
        }
        o.end();
        break;
    }
    }
}

// ---------------------------------------------------------------- reader

namespace {

// Takes the values as they come. ReadCellStream checks the limits afterwards, since counts, far
// cells and size lists have to be judged together.
bool readGrid(In& in, TGridPropIO& g) {
    return readRecord(in, QLatin1StringView("TGridPropIO"), [&](QLatin1StringView n, Value& v) {
        if (n == QLatin1StringView("RowCount")) return took(v.int32(g.RowCount));
        if (n == QLatin1StringView("ColCount")) return took(v.int32(g.ColCount));
        if (n == QLatin1StringView("FullGrid")) return took(v.boolean(g.FullGrid));
        if (n == QLatin1StringView("NoFixedCells")) return took(v.boolean(g.NoFixedCells));
        if (n == QLatin1StringView("FarCols")) return took(v.int32(g.FarCols));
        if (n == QLatin1StringView("FarRows")) return took(v.int32(g.FarRows));
        if (n == QLatin1StringView("ID")) return took(v.int64(g.ID));
        if (n == QLatin1StringView("ColWidths")) return took(v.intList(g.ColWidths));
        if (n == QLatin1StringView("RowHeights")) return took(v.intList(g.RowHeights));
        // Sends an unknown property to skip(), so a stream with additional properties can still be
        // read.
        return 0;
    });
}

// c should be fresh for each call, since a property left out of the record keeps what c held
// before.
bool readCell(In& in, TGridCellIO& c) {
    return readRecord(in, QLatin1StringView("TGridCellIO"), [&](QLatin1StringView n, Value& v) {
        if (n == QLatin1StringView("Col")) return took(v.int32(c.Col));
        if (n == QLatin1StringView("Row")) return took(v.int32(c.Row));
        if (n == QLatin1StringView("Cell")) return took(v.text(c.Cell));
        if (n == QLatin1StringView("HasProp")) return took(v.boolean(c.HasProp));
        return 0;
    });
}

// LastFont is the font name of the block's previous properties: the same name shares its text, so
// the cells that take it later copy a text the cache holds rather than one per cell read long before.
bool readProp(In& in, TGridCellPropIO& p, QString& LastFont) {
    const bool ok = readRecord(in, QLatin1StringView("TGridCellPropIO"), [&](QLatin1StringView n, Value& v) {
        int32_t x = 0;
        if (n == QLatin1StringView("IsBaseCell")) return took(v.boolean(p.IsBaseCell));
        if (n == QLatin1StringView("CellSpanX") || n == QLatin1StringView("CellSpanY")) {
            // A span reaches at most across the largest grid, either way.
            if (!v.int32(x) || x < -gridlimits::kMaxRows || x > gridlimits::kMaxRows) return -1;
            (n == QLatin1StringView("CellSpanX") ? p.CellSpanX : p.CellSpanY) = x;
            return 1;
        }
        if (n == QLatin1StringView("Alignment")) return took(enumValue(v, p.Alignment, plat::taCenter));
        if (n == QLatin1StringView("BorderColor")) return took(colorValue(v, p.BorderColor));
        // Numbers out of range refuse the whole block; they are not cut down to the nearest
        // allowed value.
        if (n == QLatin1StringView("BorderWidth")) {
            if (!v.int32(x) || x < 0 || x > gridlimits::kMaxCellSize) return -1;
            p.BorderWidth = x;
            return 1;
        }
        if (n == QLatin1StringView("BrushColor")) return took(colorValue(v, p.BrushColor));
        if (n == QLatin1StringView("BrushColorTo")) return took(colorValue(v, p.BrushColorTo));
        if (n == QLatin1StringView("BrushStyle")) return took(enumValue(v, p.BrushStyle, 1));
        if (n == QLatin1StringView("FontColor")) return took(colorValue(v, p.FontColor));
        if (n == QLatin1StringView("FontName")) return took(v.text(p.FontName));
        if (n == QLatin1StringView("FontSize")) {
            // Negative sizes are accepted too, within the same distance from 0.
            if (!v.int32(x) || x < -gridlimits::kMaxCellSize || x > gridlimits::kMaxCellSize) return -1;
            p.FontSize = x;
            return 1;
        }
        if (n == QLatin1StringView("FontStyle")) return took(enumValue(v, p.FontStyle, 15));
        if (n == QLatin1StringView("Editor")) return took(enumValue(v, p.Editor, edMaskEditBtn));
        if (n == QLatin1StringView("GradientDirection"))
            return took(enumValue(v, p.GradientDirection, GradientHorizontal));
        if (n == QLatin1StringView("ReadOnly")) return took(v.boolean(p.ReadOnly));
        if (n == QLatin1StringView("VAlignment")) return took(enumValue(v, p.VAlignment, vtaBottom));
        if (n == QLatin1StringView("WordWrap")) return took(v.boolean(p.WordWrap));
        if (n == QLatin1StringView("NodeLevel")) {
            if (!v.int32(x) || x < 0 || x > gridlimits::kMaxRows) return -1;
            p.NodeLevel = x;
            return 1;
        }
        if (n == QLatin1StringView("HasGraphic")) return took(v.boolean(p.HasGraphic));
        return 0;
    });
    if (ok && !p.FontName.isEmpty()) {
        // The assignment changes no character but swaps the storage: QString shares its data when
        // copied, so this cell drops its own text and refers to the one in LastFont. A run of 1000
        // cells with the same font name ends up with one text.
        if (p.FontName == LastFont)
            p.FontName = LastFont;
        else
            LastFont = p.FontName;
    }
    return ok;
}

bool readGraphic(In& in, TGridGraphicIO& g) {
    return readRecord(in, QLatin1StringView("TGridGraphicIO"), [&](QLatin1StringView n, Value& v) {
        if (n == QLatin1StringView("CellType")) return took(enumValue(v, g.CellType, ctExpand));
        if (n == QLatin1StringView("CellVAlign")) return took(enumValue(v, g.CellVAlign, vaFull));
        if (n == QLatin1StringView("CellHAlign")) return took(enumValue(v, g.CellHAlign, haFull));
        if (n == QLatin1StringView("CellIndex")) return took(v.int32(g.CellIndex));
        if (n == QLatin1StringView("CellTransparent")) return took(v.boolean(g.CellTransparent));
        if (n == QLatin1StringView("CellCreated")) return took(v.boolean(g.CellCreated));
        if (n == QLatin1StringView("CellBoolean")) return took(v.boolean(g.CellBoolean));
        if (n == QLatin1StringView("CellCheckBoxState")) return took(enumValue(v, g.CellCheckBoxState, cbGrayed));
        if (n == QLatin1StringView("CellAngle")) return took(v.int32(g.CellAngle));
        if (n == QLatin1StringView("CellValue")) return took(v.dbl(g.CellValue));
        if (n == QLatin1StringView("CellErrFrom")) return took(v.int32(g.CellErrFrom));
        if (n == QLatin1StringView("CellErrLen")) return took(v.int32(g.CellErrLen));
        if (n == QLatin1StringView("CellText")) return took(v.text(g.CellText));
        return 0;
    });
}

// Reads the record the cell type calls for; for None it reads nothing and leaves the cursor where
// it is. out is assigned after the checks have passed, so a refused payload leaves it as it was.
bool readPayload(In& in, TCellType Type, TGridPayloadIO& out) {
    switch (PayloadKindOf(Type)) {
    case TPayloadKind::None: return true;
    case TPayloadKind::Bitmap:
    case TPayloadKind::Icon: {
        const bool bmp = PayloadKindOf(Type) == TPayloadKind::Bitmap;
        QByteArray bytes;
        if (!readRecord(in, QLatin1StringView(bmp ? "TGridBMPIO" : "TGridIconIO"), [&](QLatin1StringView n, Value& v) {
                return n == QLatin1StringView(bmp ? "Bitmap" : "Icon") ? took(v.bytes(bytes)) : 0;
            }))
            return false;
        // Checked whole here, one at a time, and dropped: decoded again where the cell lands.
        if (!decodeImage(bytes, "PNG", nullptr)) return false;
        // The bytes are moved in and the image stays null, the state in which
        // TCellStreamWriter::Graphic writes the bytes back unchanged.
        if (bmp)
            out = TGridBMPIO{QImage(), std::move(bytes)};
        else
            out = TGridIconIO{QImage(), std::move(bytes)};
        return true;
    }
    case TPayloadKind::Strings: {
        TGridSLIO sl;
        if (!readRecord(in, QLatin1StringView("TGridSLIO"), [&](QLatin1StringView n, Value& v) {
                return n == QLatin1StringView("Strings") ? took(v.textList(sl.Strings)) : 0;
            }))
            return false;
        // Image indexes must read as whole numbers.
        if (Type == ctImages)
            for (const QString& s : sl.Strings)
                if (!plat::tryStrToInt(s)) return false;
        out = std::move(sl);
        return true;
    }
    case TPayloadKind::Picture: {
        TGridPicIO pic;
        if (!readRecord(in, QLatin1StringView("TGridPicIO"), [&](QLatin1StringView n, Value& v) {
                return n == QLatin1StringView("Picture") ? took(v.bytes(pic.Picture)) : 0;
            }))
            return false;
        // A missing picture is allowed. It needs its own test, because decodeImage answers false
        // for no bytes when no format is named.
        if (!pic.Picture.isEmpty() && !decodeImage(pic.Picture, nullptr, nullptr)) return false;
        out = std::move(pic);
        return true;
    }
    case TPayloadKind::FilePicture: {
        TGridFilePicIO fp;
        if (!readRecord(in, QLatin1StringView("TGridFilePicIO"), [&](QLatin1StringView n, Value& v) {
                if (n == QLatin1StringView("Filename")) return took(v.text(fp.Filename));
                if (n == QLatin1StringView("Width")) return took(v.int32(fp.Width));
                if (n == QLatin1StringView("Height")) return took(v.int32(fp.Height));
                return 0;
            }))
            return false;
        // The name and size are just carried along; the file itself is not opened here.
        out = std::move(fp);
        return true;
    }
    }
    // Reached if PayloadKindOf gives a kind that has no case above.
    return false;
}

// Builds a new result that holds just the reason, so cells read before the failure go away with
// the caller's own result.
TCellReadResult refuse(const char* Why) {
    TCellReadResult r;
    r.Error = QString::fromLatin1(Why);
    return r;
}

}  // namespace

TCellReadResult ReadCellStream(QByteArrayView Bytes, int32_t AtCol, int32_t AtRow) {
    In in(reinterpret_cast<const uchar*>(Bytes.data()), Bytes.size());
    // Input that is too short gives an empty view, which differs from the signature, so no
    // separate length test is needed.
    if (in.view(sizeof kSignature) != QByteArrayView(kSignature, sizeof kSignature)) return refuse("no cell stream");
    const uint16_t version = in.u16();
    if (!in.ok() || version != kVersion) return refuse("unknown cell stream version");

    TCellReadResult result;
    TCellBlock& block = result.Block;
    TGridPropIO& g = block.Grid;
    if (!readGrid(in, g)) return refuse("malformed block record");
    if (!gridlimits::colCountOk(g.ColCount) || !gridlimits::rowCountOk(g.RowCount))
        return refuse("block size beyond the load limits");
    // Negative far counts are refused first, and the sums are taken in 64 bits, because two 32-bit
    // counts added together could overflow.
    if (g.FarCols < 0 || g.FarRows < 0 || !gridlimits::colCountOk(int64_t(g.ColCount) + g.FarCols) ||
        !gridlimits::rowCountOk(int64_t(g.RowCount) + g.FarRows))
        return refuse("block size beyond the load limits");
    // Only a full block sizes the grid: the far fixed cells mean nothing to a partial one.
    if (!g.FullGrid) {
        g.FarCols = g.FarRows = 0;
        g.NoFixedCells = false;
    }
    if (g.FullGrid) {
        if (g.ColCount < 1 || g.RowCount < 1) return refuse("full block without cells");
        // This also catches a list missing from the stream, which is left empty while the counts
        // are at least 1.
        if (g.ColWidths.size() != size_t(g.ColCount) || g.RowHeights.size() != size_t(g.RowCount))
            return refuse("size lists do not match the counts");
        for (const auto* list : {&g.ColWidths, &g.RowHeights})
            for (int32_t s : *list)
                if (!gridlimits::sizeOk(s)) return refuse("column width or row height out of range");
    }
    // Every cell of the block needs its own record, empty ones included: 3 columns by 4 rows ask
    // for 12.
    const int64_t expected = int64_t(g.ColCount) * g.RowCount;
    // The smallest cell record: its length, the class name and the end mark.
    constexpr qsizetype kMinCellRecord = 4 + 1 + 11 + 1;
    // With 100 bytes left at most 100 / 17 = 5 cells can follow, so a false count is refused
    // before reserve asks for memory.
    if (expected > in.left() / kMinCellRecord) return refuse("block shorter than its cells");
    block.Cells.reserve(size_t(expected));

    int64_t offCol = 0, offRow = 0;
    QString lastFont;
    // Runs to the end of the bytes and not to the expected count, so anything behind the last cell
    // is read as a further cell and refused.
    while (!in.atEnd()) {
        TGridCellIO c;
        if (!readCell(in, c)) return refuse("malformed cell record");
        if (!gridlimits::colOk(c.Col) || !gridlimits::rowOk(c.Row)) return refuse("cell beyond the load limits");
        // The first cell fixes the block's origin. In a full block its position plus the counts
        // must still be within the limits; in a partial one its position is taken off every cell.
        if (block.Cells.empty()) {
            block.FirstCol = c.Col;
            block.FirstRow = c.Row;
            if (g.FullGrid && (!gridlimits::colCountOk(int64_t(c.Col) + g.ColCount + g.FarCols) ||
                               !gridlimits::rowCountOk(int64_t(c.Row) + g.RowCount + g.FarRows)))
                return refuse("block size beyond the load limits");
            if (!g.FullGrid) {
                offCol = c.Col;
                offRow = c.Row;
            }
        }
        if (int64_t(block.Cells.size()) >= expected) return refuse("more cells than the block holds");
        // In a partial block whose first cell is (3, 5), placed at (10, 20), the cell (4, 7) lands
        // at 4 + 10 - 3 = 11 and 7 + 20 - 5 = 22. In a full block the offsets stay 0, so cells
        // move by AtCol and AtRow. 64 bits keep the sums from overflowing before the check.
        const int64_t tc = int64_t(c.Col) + AtCol - offCol, tr = int64_t(c.Row) + AtRow - offRow;
        if (!gridlimits::colOk(tc) || !gridlimits::rowOk(tr)) return refuse("cell lands beyond the load limits");
        TBlockCell cell{int32_t(tc), int32_t(tr), std::move(c.Cell)};
        if (c.HasProp) {
            TBlockProp p;
            // Properties, graphic and payload have to be read in the order the writer put them;
            // the next cell record starts right behind the last of them.
            if (!readProp(in, p.Prop, lastFont)) return refuse("malformed cell properties");
            if (p.Prop.HasGraphic) {
                TBlockGraphic gr;
                if (!readGraphic(in, gr.Graphic)) return refuse("malformed cell graphic");
                if (!readPayload(in, gr.Graphic.CellType, gr.Payload)) return refuse("malformed graphic payload");
                // Taken before push_back, so it is the place the new entry gets; the same holds
                // for Props below. Indexes stay good when the vectors grow and move, which
                // pointers would not.
                p.Graphic = int32_t(block.Graphics.size());
                block.Graphics.push_back(std::move(gr));
            }
            cell.Prop = int32_t(block.Props.size());
            block.Props.push_back(std::move(p));
        }
        block.Cells.push_back(std::move(cell));
    }
    // Surplus cells were refused inside the loop, so a difference here means too few.
    if (int64_t(block.Cells.size()) != expected) return refuse("block cut short");
    result.Ok = true;
    return result;
}

}  // namespace gridcells
