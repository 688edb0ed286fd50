#pragma once
// The XML document used for every project, settings and parameter file.
// Reading is strict XML 1.0: a document that is not well-formed (bad bytes for its encoding, a
// duplicate attribute, an undefined entity, a character XML cannot hold, content beside the root, an
// encoding declaration the byte order mark contradicts) is refused with the parser's message and
// offset. A declared encoding other than UTF-8 is decoded; internal entities are expanded, external
// ones refused; line ends in text are normalised (CR LF and CR read as LF).
// The root is the document element (a leading declaration or comment is skipped), elements are looked
// up by exact name among the children (the first of that name counts), and text is kept exactly,
// whitespace-only values included (blanks beside child elements are layout and are dropped).
// Writing: no XML declaration, no indentation, attributes in the order they were set (CR, LF and TAB
// escaped), CR in text written as "&#13;" so it survives a round trip, an optional comment after the
// root, saved through an atomic write. A document holding a character XML 1.0 cannot hold is not
// written at all: the writer never makes a file its own reader refuses.
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace plat {

// Where the first character of `text` stands that an XML file cannot hold, even as a reference (a
// control character other than TAB, LF and CR, U+FFFE, U+FFFF, a lone surrogate); -1 when there is
// none. Windows check what they write with it, so that a save is refused by name, not by the writer.
qsizetype xmlUnholdableAt(const QString& text);

class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node node) : node_(node) {}

    bool isNull() const { return !node_; }
    explicit operator bool() const { return static_cast<bool>(node_); }
    QString name() const;

    // First child element with exactly this name; a null element when there is none.
    XmlElement child(const QString& name) const;
    XmlElement firstChildElement() const;
    XmlElement nextSiblingElement() const;                    // next element whatever its name
    XmlElement nextSiblingElement(const QString& name) const;  // next element of this name
    std::vector<XmlElement> childElements() const;
    std::vector<XmlElement> childElements(const QString& name) const;

    // Concatenated character data directly under the element, exactly as written.
    QString text() const;
    // Replaces the element's children by one text node (none for an empty text).
    void setText(const QString& text);

    bool hasAttribute(const QString& name) const;
    QString attribute(const QString& name, const QString& fallback = {}) const;
    // Sets an attribute; a new one goes after the existing ones.
    void setAttribute(const QString& name, const QString& value);

    XmlElement appendChild(const QString& name);
    // Appends an element holding `text` and returns it.
    XmlElement appendTextChild(const QString& name, const QString& text);

    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the content by the file's. False when the file cannot be read or is not well-formed;
    // `error` then carries the reason (the parser's message and offset). The document is empty then.
    bool load(const QString& path, QString* error = nullptr);
    bool loadBytes(const QByteArray& bytes, QString* error = nullptr);
    // After a refused load: the parser's error code and the line of the error (both 0 after a
    // load that succeeded; a refusal of our own reports a general code).
    int errorCode() const { return errorCode_; }
    int errorLine() const { return errorLine_; }

    void clear();
    // The document element; null when the document has none.
    XmlElement root() const;
    // Clears the document and creates its root element.
    XmlElement createRoot(const QString& name);
    // Adds a comment at document level after the root (for example "SW_VERSION = 1.003").
    void appendComment(const QString& text);

    // The document's bytes. A value holding a character XML cannot hold (a control character other
    // than TAB, LF and CR; U+FFFE, U+FFFF) is refused: empty bytes, `error` naming the value and the
    // character; `error` is cleared otherwise.
    QByteArray toBytes(QString* error = nullptr) const;
    // Writes the document atomically; false with `error` when the file cannot be written or the
    // document holds a character XML cannot hold (the file is then left as it was).
    bool save(const QString& path, QString* error = nullptr) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
    int errorCode_ = 0;
    int errorLine_ = 0;
};

// A document read for one walk through a large file (a grid's records), without the general tree:
// the elements, texts and comments of a plain document in flat arrays, texts decoded over the
// document's own bytes. Its tree is the one XmlDocument gives for the same bytes (comments and texts
// as nodes of their own, a text of blanks only kept when it is all its element holds). Only what
// XmlDocument's quick reading vouches for is read: load is false for anything else (a document
// with a DTD, CDATA, namespaces, or one that is not well-formed), which XmlDocument then reads the
// full way or refuses with its message.
class XmlCompactDocument {
public:
    enum class Kind : uint8_t { Document, Element, Text, Comment };
    using Node = uint32_t;  // 0, the document, also stands for none: it is no child or sibling
    struct NodeData {
        Node parent = 0, firstChild = 0, nextSibling = 0;
        uint32_t at = 0, size = 0;  // an element's name, a text's characters
        uint32_t firstAttribute = 0, attributes = 0;
        Kind kind = Kind::Document;
    };
    struct Attribute {
        uint32_t nameAt, nameSize, valueAt, valueSize;
    };

    bool load(const QByteArray& bytes);
    // The document element; 0 when nothing is loaded (the document node then has no children).
    Node root() const;

    Kind kind(Node n) const { return nodes_[n].kind; }
    Node firstChild(Node n) const { return nodes_[n].firstChild; }
    Node nextSibling(Node n) const { return nodes_[n].nextSibling; }
    Node parent(Node n) const { return nodes_[n].parent; }
    // An element's name or a text's characters, in UTF-8.
    std::string_view chars(Node n) const { return view(nodes_[n].at, nodes_[n].size); }
    uint32_t attributeCount(Node n) const { return nodes_[n].attributes; }
    std::string_view attributeName(Node n, uint32_t i) const {
        const Attribute& a = attributes_[nodes_[n].firstAttribute + i];
        return view(a.nameAt, a.nameSize);
    }
    std::string_view attributeValue(Node n, uint32_t i) const {
        const Attribute& a = attributes_[nodes_[n].firstAttribute + i];
        return view(a.valueAt, a.valueSize);
    }

private:
    std::string_view view(uint32_t at, uint32_t size) const { return {buffer_.constData() + at, size}; }
    QByteArray buffer_;
    std::vector<NodeData> nodes_ = std::vector<NodeData>(1);
    std::vector<Attribute> attributes_;
};

}  // namespace plat
