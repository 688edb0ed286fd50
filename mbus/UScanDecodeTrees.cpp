/*
 * Fills the two result trees from the shared meter lists, making nodes as they are needed.
 * Make_Trees creates both trees and setUpTree gives them their options and callbacks; the Show
 * methods then set just the number of top nodes. OnInitNode and OnInitChildren look up the rest
 * under the list's lock, finding the data by node level and index, and in the wireless tree by the
 * selected row. Wired ticks live in the nodes and are read back by Wired_Ticked, while wireless
 * ticks are written to the Enable fields of the meter and its values.
 */
#include "mbus/UScanDecode.h"

// The two result trees of the Scan & Decode window. Kept apart from the table code: the tree's
// alignment type and the grid's share a name.
#include "mbus/MBusMeters.h"
#include "platform/ImageList.h"
#include "treeview/LazyTrees.h"

#include <QLabel>
#include <QSplitter>

using namespace plat;

namespace {

// Detail indexes run from 0 to 11. detailCaption names 0 to 10 and its default serves 11, so a new
// detail needs both a higher count here and a case there.
constexpr int kDetails = 12;

// Pads with zeros but never cuts: hex(5, 2) gives "05" and hex(0x1A3, 2) gives "1A3".
QString hex(uint64_t v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

// Data kept per node. The caption is stored here so that OnGetText can answer without locking the
// meter list.
struct TMyRec {
    QString Caption;
    bool Check = false;
};

// Caption of value node or of detail `detail` (-1: the value itself), shared by both trees.
QString valueCaption(const mbus::TVariable_MBus& v) {
    // Device 0, storage number 1 and tariff 2 end the caption with (U0S1T2).
    return QStringLiteral("Value = %1 - Type = %2 (U%3S%4T%5)")
        .arg(v.ValueStr, v.Desc_Type_Data)
        .arg(v.device)
        .arg(v.storage_number)
        .arg(v.tarif);
}

QString detailCaption(const mbus::TVariable_MBus& v, int detail) {
    switch (detail) {
    case 0: return QStringLiteral("Storage Number = %1").arg(v.storage_number);
    case 1: return QStringLiteral("Tariff = %1").arg(v.tarif);
    case 2: return QStringLiteral("Unit = %1").arg(v.device);
    case 3: return QStringLiteral("Data Field = ") + v.DataFieldStr;
    case 4: return QStringLiteral("Function Field = ") + v.FunctionFieldStr;
    case 5: return QStringLiteral("Type = ") + v.Desc_Type_Data;
    case 6: return QStringLiteral("Value = ") + v.ValueStr;
    case 7: return QStringLiteral("DIF = ") + v.DIF;
    case 8: return QStringLiteral("VIF = $") + hex(v.VIF, 2);
    case 9: return QStringLiteral("DIFE = ") + v.DIFE;
    case 10: return QStringLiteral("VIFE = ") + v.VIFE;
    default: return QStringLiteral("DATA = $") + v.totdati;
    }
}

QString meterCaption(const mbus::TSlave_MBus& m) {
    return QStringLiteral("Primary Address = %1 - Secondary Address = %2 - Manufacturer = %3(%4) - Version = %5 - Type = %6")
        .arg(m.Primary_Addresss)
        .arg(m.Secondary_Addresss, m.descManufacture)
        .arg(m.Manufacture)
        .arg(m.Version)
        .arg(m.Medium);
}

// A ticked box that is being held down still counts as ticked.
bool ticked(TCheckState s) { return s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed; }

}  // namespace

// Has to run before the methods that clear or fill a tree, as they use the tree pointers without a
// test.
void TFScanDecode::Make_Trees() {
    VST = new TLazyStringTree(P_TreeView);
    VST->setObjectName(QStringLiteral("VST"));
    setUpTree(VST, false);
    vstWidget_ = VST;
    VST_Wireless = new TLazyStringTree(Splitter_Wireless);
    VST_Wireless->setObjectName(QStringLiteral("VST_Wireless"));
    setUpTree(VST_Wireless, true);
    vstWirelessWidget_ = VST_Wireless;
}

void TFScanDecode::Clear_Wireless_Tree() { VST_Wireless->Clear(); }

void TFScanDecode::setUpTree(TLazyStringTree* tree, bool wireless) {
    tree->SetNodeDataType<TMyRec>();
    // Both trees keep the same option sets: in particular no sorting and no scrolling on expansion,
    // so that meters and values stay where the scan listed them.
    tree->TreeOptions().SetAnimationOptions({TLTAnimationOption::toAnimatedToggle});
    tree->TreeOptions().SetAutoOptions({TLTAutoOption::toAutoDropExpand, TLTAutoOption::toAutoTristateTracking});
    tree->TreeOptions().SetMiscOptions({TLTMiscOption::toCheckSupport, TLTMiscOption::toFullRepaintOnResize,
                                        TLTMiscOption::toInitOnSave, TLTMiscOption::toToggleOnDblClick,
                                        TLTMiscOption::toWheelPanning});
    tree->TreeOptions().SetPaintOptions({TLTPaintOption::toShowButtons, TLTPaintOption::toShowRoot,
                                         TLTPaintOption::toShowTreeLines, TLTPaintOption::toThemeAware,
                                         TLTPaintOption::toUseBlendedImages});
    tree->TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect,
                                             TLTSelectionOption::toCenterScrollIntoView});
    tree->SetImages(IL_Tree1.get());
    tree->OnGetText = [](TCustomLazyStringTree* t, PLazyNode node, TColumnIndex, TVSTTextType, QString& text) {
        text = t->GetNodeData<TMyRec>(node)->Caption;
    };
    tree->OnGetImageIndexEx = [](TBaseLazyTree* t, PLazyNode node, TLTImageKind kind, TColumnIndex, bool&, int& index,
                                 const TImageList*&) {
        // Meters, values and details take images 0, 1 and 2; for other image kinds the index is
        // left as it came.
        if (kind == TLTImageKind::ikNormal || kind == TLTImageKind::ikSelected)
            index = int(std::min<uint32_t>(t->GetNodeLevel(node), 2));
    };
    // Captions are made when a node is first shown, from its level and position: 250 meters of 20
    // values give 60,000 nodes, of which only a screenful is ever read.
    tree->OnInitNode = [this, wireless](TLazyTreeCore* t, PLazyNode parent, PLazyNode node,
                                        TLazyNodeInitStates& states) {
        const uint32_t level = t->GetNodeLevel(node);
        TMyRec* rec = t->GetNodeData<TMyRec>(node);
        // Level 0 is a meter, 1 a value and 2 a detail; details get no check box.
        if (level < 2) node->CheckType = TCheckType::ctCheckBox;
        if (!wireless) {
            g_MBusSlaveList.Locked([&](mbus::TMBusMeters& meters) {
                // The meter's index is read from the ancestor at level 0. For detail 3 of value 5
                // of meter 2, parent->Index is 5 and parent->Parent->Index is 2.
                const uint32_t m = level == 0 ? node->Index : level == 1 ? parent->Index : parent->Parent->Index;
                if (m >= meters.size()) return;
                const mbus::TSlave_MBus& meter = *meters[m];
                if (level == 0) {
                    // Wired_Ticked finds the node through this pointer. It stays null until the
                    // node is initialized.
                    meters[m]->Node = node;
                    rec->Caption = meterCaption(meter);
                    // Wired meters and values start ticked. Wired_Ticked answers true for nodes
                    // not made yet, so changing this default means changing it there too.
                    node->CheckState = TCheckState::csCheckedNormal;
                    if (!meter.List_Var.empty()) states.Include(TLazyNodeInitState::ivsHasChildren);
                    return;
                }
                const uint32_t v = level == 1 ? node->Index : parent->Index;
                if (v >= meter.List_Var.size()) return;
                if (level == 1) {
                    rec->Caption = valueCaption(meter.List_Var[v]);
                    node->CheckState = TCheckState::csCheckedNormal;
                    states.Include(TLazyNodeInitState::ivsHasChildren);
                } else {
                    rec->Caption = detailCaption(meter.List_Var[v], int(node->Index));
                }
            });
            return;
        }
        // The wireless tree has a single top node, so its index says nothing about which meter it
        // shows; the selected row does.
        const int row = selectedWirelessIndex();
        g_WMBusSlaveList.Locked([&](mbus::TWMBusMeters& meters) {
            if (row < 0 || row >= int(meters.size())) return;
            const mbus::TSlave_wMBus& meter = *meters[size_t(row)];
            if (level == 0) {
                rec->Caption = QStringLiteral("Manufacturer = %1 - Address = %2 - Version = %3 - Device Type = %4 - %5")
                                   .arg(meter.ALA_Manu_str, hex(meter.ALA_Address, 8))
                                   .arg(meter.ALA_Version)
                                   .arg(meter.ALA_DeviceType)
                                   .arg(meter.Cripted ? QStringLiteral("CRIPTED!!") : QString());
                // The tick comes from the meter, so it survives clearing and refilling the tree.
                node->CheckState = meter.Enable ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
                if (!meter.List_Var.empty()) states.Include(TLazyNodeInitState::ivsHasChildren);
                return;
            }
            const uint32_t v = level == 1 ? node->Index : parent->Index;
            // The listener thread may have replaced the records with a shorter list since the
            // children were counted; such a node keeps an empty caption.
            if (v >= meter.List_Var.size()) return;
            const mbus::TVariable_MBus& var = meter.List_Var[v];
            if (level == 1) {
                rec->Caption = var.Real_Wireless_Var ? valueCaption(var) : QStringLiteral("Idle Filler");
                node->CheckState = var.Enable ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
                states.Include(TLazyNodeInitState::ivsHasChildren);
            } else {
                rec->Caption = detailCaption(var, int(node->Index));
            }
        });
    };
    // Children are counted when a node is first expanded: a meter has its values, a value its details.
    tree->OnInitChildren = [this, wireless](TLazyTreeCore* t, PLazyNode node, uint32_t& count) {
        // Of the nodes below the top level, only values are marked as having children, so this
        // count is for them.
        if (t->GetNodeLevel(node) != 0) {
            count = kDetails;
            return;
        }
        if (wireless) {
            const int row = selectedWirelessIndex();
            count = uint32_t(g_WMBusSlaveList.Locked([&](mbus::TWMBusMeters& meters) {
                return row >= 0 && row < int(meters.size()) ? meters[size_t(row)]->List_Var.size() : size_t(0);
            }));
            return;
        }
        count = uint32_t(g_MBusSlaveList.Locked([&](mbus::TMBusMeters& meters) {
            return node->Index < meters.size() ? meters[node->Index]->List_Var.size() : size_t(0);
        }));
    };
    // The wired tree needs no handler, since its ticks are read from the nodes.
    if (wireless)
        tree->OnChecked = [this](TLazyTreeCore* t, PLazyNode node) {
            const int row = selectedWirelessIndex();
            const TCheckState s = node->CheckState;
            // Acts on the two settled states only; a box still pressed or in a mixed state changes
            // nothing in the meter.
            if (row < 0 || (s != TCheckState::csCheckedNormal && s != TCheckState::csUncheckedNormal)) return;
            const uint32_t level = t->GetNodeLevel(node);
            g_WMBusSlaveList.Locked([&](mbus::TWMBusMeters& meters) {
                if (row >= int(meters.size())) return;
                mbus::TSlave_wMBus& meter = *meters[size_t(row)];
                // Meter and value ticks are stored separately: unticking a meter here leaves the
                // Enable of its values alone.
                if (level == 0) meter.Enable = ticked(s);
                if (level == 1 && node->Index < meter.List_Var.size()) meter.List_Var[node->Index].Enable = ticked(s);
            });
        };
}
void TFScanDecode::Cancel_Device_List() {
    VST->Clear();
    g_MBusSlaveList.Clear();
    Index_Dev_MBus = -1;
}

void TFScanDecode::Show_Slave_in_Tree() {
    VST->Clear();
    // One top node per meter; its values and their details are made when first expanded.
    const int count = g_MBusSlaveList.Locked([&](mbus::TMBusMeters& meters) {
        // Clear has freed the nodes, so the old pointers must go before Wired_Ticked could follow
        // one.
        for (auto& m : meters) m->Node = nullptr;
        return int(meters.size());
    });
    VST->SetRootNodeCount(uint32_t(count));
    // Selects the last meter: 2 for three meters, -1 for an empty list.
    Index_Dev_MBus = count - 1;
    L_Num_Slave->setText(QString::number(count));
}

// Tells whether a meter, or with variable >= 0 one of its values, is ticked. Whatever has no node,
// including an index out of range, counts as ticked.
bool TFScanDecode::Wired_Ticked(int meter, int variable) {
    PLazyNode node = g_MBusSlaveList.Locked([&](mbus::TMBusMeters& meters) -> PLazyNode {
        if (meter < 0 || meter >= int(meters.size())) return nullptr;
        return static_cast<PLazyNode>(meters[size_t(meter)]->Node);
    });
    if (!node) return true;
    if (variable >= 0) {
        PLazyNode child = node->FirstChild;
        // Follows the sibling links, two steps for variable 2. If the meter was never expanded
        // there is no first child and the answer is the default.
        for (int i = 0; child && i < variable; ++i) child = child->NextSibling;
        node = child;
        if (!node) return true;
    }
    // A node never shown still holds the tick it would be made with.
    if (!node->States.Contains(TLazyNodeState::vsInitialized)) return true;
    return ticked(node->CheckState);
}

void TFScanDecode::Show_Slave_in_Tree_Wireless(int index) {
    // Comes before the range test, so a bad index leaves the tree empty instead of showing the
    // former meter.
    VST_Wireless->Clear();
    if (index < 0 || index >= g_WMBusSlaveList.Count()) return;
    // index only decides whether there is a node. The callbacks read selectedWirelessIndex, so
    // that row has to be the selected one when the node is initialized.
    VST_Wireless->SetRootNodeCount(1);
}
