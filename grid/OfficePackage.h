#pragma once
// The package conventions that workbooks and documents share: parts found through relationship
// parts, part names resolved against their source, XML parts read strictly, element names compared
// by their local name whatever prefix a producer chose, and text escaped for XML.
#include "platform/XmlDoc.h"
#include "platform/Zip.h"

#include <QByteArray>
#include <QString>
#include <vector>

#include <pugixml.hpp>

namespace opc {

struct Relationship {
    QString id, type, target;  // target resolved to an archive entry name
    bool external = false;
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for the package ("").
QString relsPartOf(const QString& part);
// A relationship's target as an archive entry name: relative to the source part's folder, or from
// the package root when it starts with "/"; "." and ".." steps resolved; "" when it leaves the
// package.
QString resolveTarget(const QString& sourcePart, const QString& target);
// The relationships of a part; none when it has no relationship part. False when that part exists
// but does not read.
bool readRelationships(plat::ZipReader& zip, const QString& part, std::vector<Relationship>& out,
                       QString* error);
// The target of the first relationship whose type ends with `typeSuffix` ("/officeDocument"); "".
QString targetOfType(const std::vector<Relationship>& rels, const char* typeSuffix);

// Reads an XML part strictly (well-formed XML 1.0, no external entities).
bool readXml(plat::ZipReader& zip, const QString& part, plat::XmlDocument& doc, QString* error);
// The same check for a part that may be large (a sheet of a million cells): the well-formedness
// is decided without building a tree, then the part is parsed in place into `doc`, whose text
// lives in `storage`. An element's leading character data is its value there (child_value() and
// textOf() read it), not a child node.
bool readLargeXml(plat::ZipReader& zip, const QString& part, pugi::xml_document& doc, QByteArray& storage,
                  QString* error);

// The local part of an element or attribute name ("c" for "x:c").
const char* localName(const char* name);
bool isNamed(pugi::xml_node n, const char* local);
pugi::xml_node childNamed(pugi::xml_node parent, const char* local);
// The attribute whose local name is `local`; with `prefixed`, only one that carries a prefix
// (the relationship id "r:id" beside a plain "id").
pugi::xml_attribute attrNamed(pugi::xml_node n, const char* local, bool prefixed = false);
// The character data directly under an element.
QString textOf(pugi::xml_node n);

// Text for XML character data or attribute values: markup characters escaped, characters that XML
// 1.0 cannot hold left out.
void appendEscaped(QByteArray& out, QStringView text, bool attribute);
// The spreadsheet flavour: characters XML cannot hold, and any text that already reads like such an
// escape, are written as "_xHHHH_", so every text reads back as it was.
void appendXString(QByteArray& out, QStringView text);
QString decodeXString(const QString& text);

}  // namespace opc
