/*
 * Builds XML documents from scanned meters and saves them, either as gateway network nodes or as a
 * plain scan report. A network save loads or creates the root, then for each meter appends a node,
 * its family-dependent attributes and its values, and writes the file once at the end. One
 * Registers counter runs through the whole save, so the order of the calls decides the Modbus
 * numbers: node start first, then the node's own registers, then its values in list order. The
 * report writers share the attribute and save helpers but use neither families nor registers.
 */
#include "mbus/MBusScanSave.h"

#include "mbus/MBusNetwork.h"
#include "platform/XmlDoc.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace mbus {

namespace {

bool isIn(int value, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), value) != set.end(); }

// Families whose nodes carry the meter's address in "ID", in "Secondary_address", and whose values
// get a register for the node state and identification number.
bool writesId(int family) { return isIn(family, {2, 4, 5, 7, 8, 10}); }
bool writesSecondary(int family) { return isIn(family, {4, 7}); }
bool reservesNodeRegisters(int family) { return isIn(family, {0, 1, 9, 13, 14}); }
bool groupsNodes(int family) { return isIn(family, {4, 7}); }
constexpr int kBACnetFamily = 12;

// Meters send their own texts (plain-text units, text values) as raw bytes: a character that an
// XML file cannot hold is written as U+FFFD, so the file reads back and the rest of the text stays.
QByteArray xmlText(const QString& text) {
    // Each pass replaces one character and searches again from the start. The loop ends because
    // U+FFFD is itself a character XML can hold.
    QString out = text;
    // A meter's text is a few hundred characters at most.
    for (qsizetype at = plat::xmlUnholdableAt(out); at >= 0; at = plat::xmlUnholdableAt(out)) out[at] = QChar(0xFFFD);
    return out.toUtf8();
}

// The put overloads append without looking for an existing attribute, so putting the same name
// twice on one element gives a duplicate attribute.
void put(pugi::xml_node e, const char* name, const QString& value) {
    // The UTF-8 bytes are a temporary that lives until the end of this statement, which is enough
    // because pugixml copies the string.
    e.append_attribute(name).set_value(xmlText(value).constData());
}
void put(pugi::xml_node e, const char* name, const char* value) { e.append_attribute(name).set_value(value); }
void put(pugi::xml_node e, const char* name, unsigned long long value) { e.append_attribute(name).set_value(value); }
void put(pugi::xml_node e, const char* name, int value) { e.append_attribute(name).set_value(value); }
void put(pugi::xml_node e, const char* name, unsigned value) { e.append_attribute(name).set_value(value); }
void putFlag(pugi::xml_node e, const char* name, bool value) { put(e, name, value ? "1" : "0"); }

void putText(pugi::xml_node parent, const char* name, const QString& text) {
    pugi::xml_node e = parent.append_child(name);
    // An empty text leaves the element in place with no text child, so the report has the same
    // elements for every value.
    if (!text.isEmpty()) e.append_child(pugi::node_pcdata).set_value(xmlText(text).constData());
}

// Unit, storage number and tariff in one tag: unit 0, storage 1, tariff 2 give "(U0S1T2)".
QString ust(const TVariable_MBus& v) {
    return QStringLiteral("(U%1S%2T%3)").arg(v.device).arg(v.storage_number).arg(v.tarif);
}

// The editor numbers the function field 0 instantaneous, 1 minimum, 2 maximum; records number
// maximum 1 and minimum 2.
int editorFunction(uint16_t functionField) {
    // Only 1 and 2 change places; 0 and the error state 3 have the same number on both sides and
    // pass through.
    if (functionField == 1) return 2;
    if (functionField == 2) return 1;
    return functionField;
}

struct Family {
    int code;
    bool wireless;
};

// The running Modbus register of a save.
class Registers {
public:
    // Keeps a reference to the save record, which must therefore outlive the counter.
    explicit Registers(const TSaveConfXML& d) : d_(d), next_(d.Mod_Start) {}

    // In a per-node layout the counter jumps to the node's own start. A node past the end of
    // SMN_Array, or any node in the continuous layout, simply goes on after the previous one.
    void startNode(size_t index) {
        if (d_.StartModnode == 1 && index < d_.SMN_Array.size()) next_ = d_.SMN_Array[index];
    }
    // Returns the first register of the block and moves past it: at 10, take(2) returns 10 and
    // leaves 12. take(0) returns the next register without reserving it.
    int32_t take(int count) {
        const int32_t r = next_;
        next_ += count;
        return r;
    }
    int32_t next() const { return next_; }

private:
    const TSaveConfXML& d_;
    int32_t next_;
};

// The node attributes that depend on the family and follow "Cut_After".
void putFamilyNodeAttributes(pugi::xml_node e, const Family& f, const TSaveConfXML& d, Registers& reg) {
    if (f.code == kBACnetFamily) {
        // The wireless writer appends its own MBus_Type later, so it is left out here to keep the
        // attribute single.
        if (!f.wireless) put(e, "MBus_Type", "1");
        for (const char* name : {"Node_State", "Ident_Num", "BCDtoINT_IN", "Swap_IN", "Var_List_Type", "NS_VarType",
                                 "IN_VarType"})
            put(e, name, "0");
    }
    if (!f.wireless && (f.code == 13 || f.code == 14)) put(e, "MBus_Type", "1");
    // These registers come before the node's values. With a start of 100 and both options on,
    // Node_State gets 100, Ident_Num gets 101 and 102, and the first value starts at 103. In the
    // continuous layout neither attribute is written for these families.
    if (reservesNodeRegisters(f.code) && d.StartModnode == 1) {
        if (d.En_NodeState)
            put(e, "Node_State", reg.take(1));
        else
            put(e, "Node_State", "0");
        if (d.En_IdeNum)
            put(e, "Ident_Num", reg.take(2));
        else
            put(e, "Ident_Num", "0");
    }
}

void putVariable(pugi::xml_node node, const TVariable_MBus& v, int position, bool ticked, const Family& f,
                 const TSaveConfXML& d, bool checkBCD, Registers& reg) {
    pugi::xml_node e = node.append_child("Variabile");
    putFlag(e, "Enable", ticked);
    put(e, "Position", position);
    put(e, "Desc", v.Desc_Type_Data + u' ' + ust(v));
    put(e, "Type", unsigned(v.type_data));
    put(e, "VIF_ASCII", v.type_data == 21 ? v.VIF_ASCII : QString());
    put(e, "Fun_Field", editorFunction(v.function_fild));
    // Only variable-length data (code 13) carry their byte count; for the other codes the width
    // follows from Dim.
    put(e, "Length", v.dimension == 13 ? v.nbyte : 0);
    // An unticked value takes no register in a per-node layout.
    const int count = d.StartModnode == 1 && !ticked ? 0 : Register_Count(v.dimension, v.nbyte);
    // With a count of 0 the attribute is still written and holds the same register as the value
    // that follows.
    if (f.code != kBACnetFamily)
        put(e, "ModReg", reg.take(count));
    else
        reg.take(count);
    put(e, "Dim", Dim_Index(v.dimension));
    put(e, "Unit", unsigned(v.device));
    // The cast selects the 64-bit overload, since a storage number can exceed 32 bits.
    put(e, "StoNumber", static_cast<unsigned long long>(v.storage_number));
    put(e, "Tariff", unsigned(v.tarif));
    put(e, "VIFE", v.Type_Data_Vife);
    if (f.code == kBACnetFamily) {
        put(e, "BACnet_EngUnits", 95);  // no units
        put(e, "BACnet_DataType", "0");
        put(e, "Post_Operation", "0");
    } else {
        put(e, "ModScale", "0");
    }
    // Conversion needs both the caller's option and a value that really is BCD.
    putFlag(e, "BCDtoINT", v.Is_BCD && checkBCD);
    put(e, "SWAP", "0");
}

// The document to add nodes to: the existing file, or a new one without comment.
pugi::xml_node startDocument(plat::XmlDocument& doc, const TSaveConfXML& d) {
    // The registers of nodes already in the file are not looked at: numbering starts from the save
    // record, so the caller chooses a start that does not overlap them. A failed load throws
    // before anything is written.
    if (d.Append == 1) {
        QString error;
        if (!doc.load(d.File_Name, &error)) throw plat::Error(error);
        return doc.root().node();
    }
    return doc.createRoot(QString::fromLatin1(kNetworkRoot)).node();
}

void save(const plat::XmlDocument& doc, const QString& fileName) {
    QString error;
    if (!doc.save(fileName, &error)) throw plat::Error(error);
}

void putReportVariable(pugi::xml_node node, const TVariable_MBus& v) {
    pugi::xml_node e = node.append_child("Variable");
    put(e, "Value", v.ValueStr);
    put(e, "Type", v.Desc_Type_Data);
    put(e, "UST", ust(v));
    putText(e, "Storage_Number", QString::number(v.storage_number));
    putText(e, "Tariff", QString::number(v.tarif));
    putText(e, "Unit", QString::number(v.device));
    putText(e, "Data_Field", v.DataFieldStr);
    putText(e, "Function_Field", v.FunctionFieldStr);
    putText(e, "Type", v.Desc_Type_Data);
    putText(e, "Value", v.ValueStr);
    putText(e, "DIF", v.DIF);
    // Two upper-case hex digits after a dollar sign: 27 becomes "$1B".
    putText(e, "VIF", QStringLiteral("$%1").arg(v.VIF, 2, 16, QChar(u'0')).toUpper());
    putText(e, "DIFE", v.DIFE);
    putText(e, "VIFE", v.VIFE);
    putText(e, "DATA", u'$' + v.totdati);
}

}  // namespace

// A Modbus register holds 16 bits, so fields of 24 or 32 bits take two, 48 bits three and 64 bits
// four. BCD codes count by the same widths.
int Register_Count(uint8_t dataField, int32_t nbyte) {
    switch (dataField) {
    case 1: case 2: case 9: case 10: return 1;
    case 3: case 4: case 5: case 11: case 12: return 2;
    case 6: case 14: return 3;
    case 7: return 4;
    case 13: {
        // (nbyte + 1) / 2 to the nearest whole number, a half to the even one.
        if (nbyte < 0) return 0;
        // 5 bytes: twice is 6, giving 3. 4 bytes: twice is 5, whole is 2 and stays 2. 6 bytes:
        // twice is 7, whole is 3 and odd, giving 4. The 64-bit type keeps the + 1 from overflowing
        // at the largest nbyte.
        const int64_t twice = int64_t(nbyte) + 1;
        const int64_t whole = twice / 2;
        return int(twice % 2 == 0 ? whole : whole + (whole & 1));
    }
    default: return 0;
    }
}

// Integer and BCD codes of equal width share an index. The order is the editor's list, not the
// width: 64 bits is 3 while 24 bits is 4.
int Dim_Index(uint8_t dataField) {
    switch (dataField) {
    case 1: case 9: return 0;
    case 2: case 10: return 1;
    case 4: case 12: return 2;
    case 7: return 3;
    case 3: case 11: return 4;
    case 6: case 14: return 5;
    case 5: return 6;
    case 13: return 7;
    default: return 255;
    }
}

bool Save_XML_Conf_Wired(TMBusSlaveList& list, const TSaveConfXML& d, bool Check_BCD, const TWiredTickQuery& ticked) {
    const auto isTicked = [&](int meter, int variable) { return !ticked || ticked(meter, variable); };
    return list.Locked([&](TMBusMeters& meters) {
        // Leaving before startDocument means an existing file is neither loaded nor replaced.
        if (meters.empty()) return false;
        const Family f{d.XML_Code_Dev, false};
        plat::XmlDocument doc;
        pugi::xml_node parent = startDocument(doc, d);
        // The nodes then go under the new Group instead of the root; an appending save adds
        // another Group beside those already there.
        if (groupsNodes(f.code)) {
            parent = parent.append_child("Group");
            put(parent, "Baudrate", d.Index_Baud);
            put(parent, "Parity", d.Index_Par);
        }
        Registers reg(d);
        for (size_t i = 0; i < meters.size(); ++i) {
            const TSlave_MBus& m = *meters[i];
            // Must precede putFamilyNodeAttributes, which may already take registers for this
            // node.
            reg.startNode(i);
            pugi::xml_node e = parent.append_child("Nodo");
            // An unticked meter is still written, only disabled, and its values go through the
            // same register counting.
            putFlag(e, "Node_Enable", isTicked(int(i), -1));
            if (writesId(f.code)) put(e, "ID", unsigned(m.Primary_Addresss));
            if (writesSecondary(f.code)) put(e, "Secondary_address", m.Secondary_Addresss);
            put(e, "ID_Primary", unsigned(m.Primary_Addresss));
            put(e, "ID_Secondary", m.Secondary_Addresss);
            put(e, "Node_ID_Type", d.Node_ID_Type);
            put(e, "Descrizione", m.descManufacture);
            putFlag(e, "Send_SND_NKE", d.SND_NKE == 1);
            putFlag(e, "Reset_App", d.Reset_App == 1);
            // The file holds the last frame's index: reading stops after Cut_After + 1 frames.
            put(e, "Cut_After", std::max(0, d.Cut_After - 1));
            putFamilyNodeAttributes(e, f, d, reg);
            // Ticks are asked for by zero-based index, while Position counts from 1.
            for (size_t k = 0; k < m.List_Var.size(); ++k)
                putVariable(e, m.List_Var[k], int(k) + 1, isTicked(int(i), int(k)), f, d, Check_BCD, reg);
        }
        save(doc, d.File_Name);
        return true;
    });
}

bool Save_XML_Conf_Wireless(TWMBusSlaveList& list, const TSaveConfXML& d, bool Check_BCD) {
    return list.Locked([&](TWMBusMeters& meters) {
        if (meters.empty()) return false;
        const Family f{d.XML_Code_Dev, true};
        plat::XmlDocument doc;
        pugi::xml_node parent = startDocument(doc, d);
        Registers reg(d);
        for (size_t i = 0; i < meters.size(); ++i) {
            const TSlave_wMBus& m = *meters[i];
            reg.startNode(i);
            pugi::xml_node e = parent.append_child("Nodo");
            putFlag(e, "Node_Enable", m.Enable);
            // The wired address attributes get a fixed 1; the meter's own identity is in the wMBus
            // attributes below.
            if (writesId(f.code)) put(e, "ID", "1");
            if (writesSecondary(f.code)) put(e, "Secondary_address", "1");
            put(e, "ID_Primary", "1");
            put(e, "ID_Secondary", "1");
            put(e, "Node_ID_Type", "0");
            put(e, "Descrizione", m.ALA_Manu_str);
            put(e, "Send_SND_NKE", "0");
            put(e, "Reset_App", "0");
            put(e, "Cut_After", "2");  // three frames, as a wired scan's default
            putFamilyNodeAttributes(e, f, d, reg);
            put(e, "MBus_Type", "0");
            put(e, "wMBus_ManID", unsigned(m.ALA_Manufacturer));
            put(e, "wMBus_Add", unsigned(m.ALA_Address));
            put(e, "wMBus_Ver", unsigned(m.ALA_Version));
            put(e, "wMBus_DevType", unsigned(m.ALA_DeviceType));
            putFlag(e, "wMBus_En_Key", m.Enable_Key);
            for (size_t k = 0; k < m.Key.size(); ++k)
                put(e, ("wMBus_Key_" + std::to_string(k + 1)).c_str(), unsigned(m.Key[k]));
            // Idle fillers are not values, but they keep their place in the positions.
            for (size_t k = 0; k < m.List_Var.size(); ++k) {
                const TVariable_MBus& v = m.List_Var[k];
                // A skipped filler takes no register but leaves a gap in the numbering: with a
                // filler between two values, they get positions 1 and 3.
                if (v.Real_Wireless_Var) putVariable(e, v, int(k) + 1, v.Enable, f, d, Check_BCD, reg);
            }
        }
        save(doc, d.File_Name);
        return true;
    });
}

// An empty list is not refused here: the report is then saved with just its root element.
void Save_XML_File_DLL(TMBusSlaveList& list, const QString& fileName) {
    plat::XmlDocument doc;
    pugi::xml_node root = doc.createRoot(QStringLiteral("SCAN_M-Bus_Wired")).node();
    list.Locked([&](TMBusMeters& meters) {
        for (const auto& m : meters) {
            pugi::xml_node e = root.append_child("Node");
            put(e, "Primary_Address", unsigned(m->Primary_Addresss));
            put(e, "Secondary_Address", m->Secondary_Addresss);
            put(e, "Manufacturer", QStringLiteral("%1 (%2)").arg(m->descManufacture).arg(m->Manufacture));
            put(e, "Version", m->Version);
            put(e, "Type", m->Medium);
            for (const TVariable_MBus& v : m->List_Var) putReportVariable(e, v);
        }
    });
    // Saving can happen outside Locked because the document holds its own copies of the texts.
    save(doc, fileName);
}

void Save_Wireless_XML_File_DLL(TWMBusSlaveList& list, const QString& fileName) {
    plat::XmlDocument doc;
    pugi::xml_node root = doc.createRoot(QStringLiteral("SCAN_M-Bus_Wireless")).node();
    list.Locked([&](TWMBusMeters& meters) {
        for (const auto& m : meters) {
            pugi::xml_node e = root.append_child("Node");
            put(e, "Manufacturer", m->ALA_Manu_str);
            // Eight upper-case hex digits padded with zeros: 0x12AB is written as "000012AB".
            put(e, "Address", QStringLiteral("%1").arg(m->ALA_Address, 8, 16, QChar(u'0')).toUpper());
            put(e, "Version", unsigned(m->ALA_Version));
            put(e, "Device_Type", unsigned(m->ALA_DeviceType));
            put(e, "Cripted", m->Cripted ? "True" : "False");
            // Every list entry is reported, including the idle fillers that the network file
            // leaves out.
            for (const TVariable_MBus& v : m->List_Var) putReportVariable(e, v);
        }
    });
    save(doc, fileName);
}

}  // namespace mbus
