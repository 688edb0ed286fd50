/*
 * Turns a pugixml tree or a compact document into a string, one line per node, attribute name and
 * attribute value. Both overloads make the same walk without recursion: down to the first child,
 * else on to the next sibling, climbing through parents where there is none. They share one line
 * writer, so a change to letters, depths or order in one walk must be made in the other.
 */
#pragma once
// Both trees of a document written out as the same plain text, node by node in document order
// (depth, kind, name or characters, attributes), so that two readings can be compared whole.
#include "platform/XmlDoc.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace testing_support {

// Depth 2, kind T and "ab" give two spaces, then T[ab]. Characters go in unescaped, and depth must
// not be negative, since it is cast to an unsigned count.
inline void appendXmlLine(std::string& out, int depth, char kind, std::string_view chars) {
    out.append(size_t(depth), ' ');
    out += kind;
    out += '[';
    out += chars;
    out += "]\n";
}

// The document element and everything in it, as the general reading made it.
inline std::string xmlTreeText(pugi::xml_node root) {
    std::string out;
    if (!root) return out;
    pugi::xml_node n = root;
    int depth = 0;
    for (;;) {
        switch (n.type()) {
        case pugi::node_element:
            appendXmlLine(out, depth, 'E', n.name());
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                appendXmlLine(out, depth + 1, 'A', a.name());
                appendXmlLine(out, depth + 1, '=', a.value());
            }
            break;
        case pugi::node_pcdata: appendXmlLine(out, depth, 'T', n.value()); break;
        // The comment's characters are left out, so trees differing only there give equal text.
        case pugi::node_comment: appendXmlLine(out, depth, 'C', {}); break;
        default: appendXmlLine(out, depth, '?', {}); break;
        }
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        // Testing for root first keeps the climb from leaving the subtree through root's own
        // siblings.
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root) return out;
        n = n.next_sibling();
    }
}

inline std::string xmlTreeText(const plat::XmlCompactDocument& d) {
    using Kind = plat::XmlCompactDocument::Kind;
    std::string out;
    const plat::XmlCompactDocument::Node root = d.root();
    if (!root) return out;
    plat::XmlCompactDocument::Node n = root;
    int depth = 0;
    for (;;) {
        switch (d.kind(n)) {
        case Kind::Element:
            appendXmlLine(out, depth, 'E', d.chars(n));
            // Attributes sit one level deeper than their element, like its children.
            for (uint32_t i = 0; i < d.attributeCount(n); ++i) {
                appendXmlLine(out, depth + 1, 'A', d.attributeName(n, i));
                appendXmlLine(out, depth + 1, '=', d.attributeValue(n, i));
            }
            break;
        case Kind::Text: appendXmlLine(out, depth, 'T', d.chars(n)); break;
        case Kind::Comment: appendXmlLine(out, depth, 'C', {}); break;
        default: appendXmlLine(out, depth, '?', {}); break;
        }
        if (d.firstChild(n)) {
            n = d.firstChild(n);
            ++depth;
            continue;
        }
        while (n != root && !d.nextSibling(n)) {
            n = d.parent(n);
            --depth;
        }
        // Reached at once for a childless root, otherwise after the last climb.
        if (n == root) return out;
        n = d.nextSibling(n);
    }
}

}  // namespace testing_support
