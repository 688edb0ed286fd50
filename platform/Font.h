#pragma once
// A font as the controls describe it: face name, size in points or height in pixels (a negative
// height is the character height, a positive one the cell height), style set, colour and the angle
// of its text in tenths of a degree. Sizes count 96 pixels per inch on every device. A face the
// machine lacks keeps its name; drawing substitutes a face that exists.
#include "platform/Colors.h"
#include "platform/EnumSet.h"

#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>

namespace plat {

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

inline constexpr int ScreenPixelsPerInch = 96;

class TFont {
public:
    // The application font's face and size, black, upright.
    TFont();
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);  // = Assign

    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    int Size() const;  // points
    void SetSize(int points);
    int Height() const { return height_; }  // pixels
    void SetHeight(int pixels);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Angle of the text's base line and of its characters, tenths of a degree counter-clockwise.
    int Orientation() const { return orientation_; }
    void SetOrientation(int tenths);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);

    // Copies everything from another font and reports one change.
    void Assign(const TFont& other);
    // Takes the face, size and style of a Qt font.
    void AssignQFont(const QFont& font);
    // The font to draw with (pixel size, styles; no angle, which the canvas applies).
    QFont ToQFont() const;

    // The owner's notice of a change. An owner may relay it to the application (a column's font to its
    // grid's column change): whoever sets it may reach application code.
    std::function<void()> OnChange;

    // Counts the changes of what the Qt font is made from: a reader that keeps what it made of the
    // font (a painter's font, measurements) makes it again when the count moved.
    uint64_t FaceRevision() const { return faceRevision_; }

protected:
    // What a change altered: nothing, the look only (colour, angle), or the face the Qt font is
    // made from.
    enum class TChange : uint8_t { None, Look, Face };
    // The changes themselves, without the notice; the public setters add it.
    TChange setName(const QString& name);
    TChange setHeight(int pixels);
    TChange setStyle(TFontStyles style);
    TChange setColor(TColor color);
    TChange setOrientation(int tenths);
    TChange setPitch(TFontPitch pitch);
    TChange assign(const TFont& other);
    TChange assignQFont(const QFont& font);
    static int heightOfPoints(int points);

private:
    // Forgets the Qt font made before a change of its face.
    TChange faceChanged();
    // Reports a change (none: nothing).
    void tell(TChange change);
    QString name_;
    int height_ = -12;
    TFontStyles style_;
    TColor color_ = clBlack;
    int orientation_ = 0;
    TFontPitch pitch_ = fpDefault;
    mutable QFont cached_;
    mutable bool cacheValid_ = false;
    uint64_t faceRevision_ = 0;
};

// A font nobody listens to: a canvas's font (the canvas reads it when it draws; the face revision
// tells it to make its painter's font again) or a scratch font a routine builds. Its setters change
// the font and notify nobody: drawing code sets it for every cell without reaching anything.
class TQuietFont : public TFont {
public:
    TQuietFont() = default;
    TQuietFont(const TQuietFont& other) = default;
    TQuietFont(const TFont& other) : TFont(other) {}  // NOLINT: a copy of any font is a quiet one
    TQuietFont& operator=(const TQuietFont& other) {
        Assign(other);
        return *this;
    }
    TQuietFont& operator=(const TFont& other) {
        Assign(other);
        return *this;
    }
    void SetName(const QString& name) { (void)setName(name); }
    void SetSize(int points) { (void)setHeight(heightOfPoints(points)); }
    void SetHeight(int pixels) { (void)setHeight(pixels); }
    void SetStyle(TFontStyles style) { (void)setStyle(style); }
    void SetColor(TColor color) { (void)setColor(color); }
    void SetOrientation(int tenths) { (void)setOrientation(tenths); }
    void SetPitch(TFontPitch pitch) { (void)setPitch(pitch); }
    void Assign(const TFont& other) { (void)assign(other); }
    void AssignQFont(const QFont& font) { (void)assignQFont(font); }

private:
    using TFont::OnChange;  // nobody to tell
};

// A font inside an owner that follows each change itself (a control's own font: its canvas and its
// Qt font follow). The setters tell the owner directly, a step of the library, not a handler: what
// the owner does then is its own code. A change through a plain TFont reference reaches the owner
// through the notice, which the owner sets to the same step.
class TOwnedFont : public TFont {
public:
    class TOwner {
    public:
        virtual void FontChanged() = 0;

    protected:
        ~TOwner() = default;
    };
    explicit TOwnedFont(TOwner& owner) : owner_(owner) {
        OnChange = [this] { owner_.FontChanged(); };
    }
    TOwnedFont(const TOwnedFont&) = delete;
    TOwnedFont& operator=(const TOwnedFont& other) {
        Assign(other);
        return *this;
    }
    TOwnedFont& operator=(const TFont& other) {
        Assign(other);
        return *this;
    }
    void SetName(const QString& name) { tell(setName(name)); }
    void SetSize(int points) { tell(setHeight(heightOfPoints(points))); }
    void SetHeight(int pixels) { tell(setHeight(pixels)); }
    void SetStyle(TFontStyles style) { tell(setStyle(style)); }
    void SetColor(TColor color) { tell(setColor(color)); }
    void SetOrientation(int tenths) { tell(setOrientation(tenths)); }
    void SetPitch(TFontPitch pitch) { tell(setPitch(pitch)); }
    void Assign(const TFont& other) { tell(assign(other)); }
    void AssignQFont(const QFont& font) { tell(assignQFont(font)); }
    // Takes the face, size and style of a Qt font the owner was given, without telling the owner,
    // which is the one taking it.
    void AdoptQFont(const QFont& font) { (void)assignQFont(font); }

private:
    using TFont::OnChange;  // the owner's, set here
    void tell(TChange change) {
        if (change != TChange::None) owner_.FontChanged();
    }
    TOwner& owner_;
};

}  // namespace plat
