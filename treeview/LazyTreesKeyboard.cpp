// Keyboard input of the tree: the navigation table with its Shift, Ctrl and Alt rules, the command
// keys, the pressed check box of the Space key and the incremental search.
#include <utility>
#include "platform/CallOut.h"

#include <QKeyEvent>

#include "platform/Beep.h"
#include "platform/Keys.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TLTSelectionOption;
using namespace plat;

bool TBaseLazyTree::DoKeyAction(uint16_t& CharCode, Qt::KeyboardModifiers& Shift) {
    bool doDefault = true;
    if (!plat::callOut(this, OnKeyAction, this, CharCode, Shift, doDefault)) return false;
    return doDefault;
}

int TBaseLazyTree::DoIncrementalSearch(PLazyNode Node, const QString& Text) {
    int result = 0;
    // A tree the handler freed found nothing: the caller sees it gone and stops.
    if (!plat::callOut(this, OnIncrementalSearch, this, Node, Text, result)) return 1;
    return result;
}

void TBaseLazyTree::SetIncrementalSearch(TLTIncrementalSearch Value) {
    IncrementalSearch = Value;
    if (Value == TLTIncrementalSearch::isNone) {
        StopTimer(7);
        SearchBuffer.clear();
        FLastSearchNode = nullptr;
    }
}

bool TBaseLazyTree::HandleKeyDown(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    Qt::KeyboardModifiers shift = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A key calls off the edit a click left waiting for the edit delay.
    if (FStates.Contains(tsEditPending) && !FStates.Contains(tsEditing)) {
        StopTimer(2);
        FEditPendingNode = nullptr;
        if (!DoStateChange({}, {tsEditPending})) return true;
    }
    if (!DoKeyAction(key, shift)) return true;
    // Any other key gives up a pressed check box.
    if (FStates.Contains(tsKeyCheckPending) && key != VK_SPACE) {
        // The state handler may free the tree: the key ends there, taken.
        if (!DoStateChange({}, {tsKeyCheckPending})) return true;
        if (FCheckNode) {
            FCheckNode->CheckState = TCheckStateHelper::GetUnpressed(FCheckNode->CheckState);
            // The row's repaint measures it: the measure handler may free the tree.
            if (!plat::runOut(this, [&] { RepaintNode(FCheckNode); })) return true;
            FCheckNode = nullptr;
        }
    }
    const bool navigation = key == VK_BACK || key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN);
    if (navigation && FRoot->ChildCount > 0) {
        NavigationKey(key, shift);
        return true;
    }
    return CommandKey(key, shift, event);
}

bool TBaseLazyTree::CommandKey(uint16_t key, Qt::KeyboardModifiers shift, QKeyEvent* event) {
    // The character of the key with Ctrl taken as released: '*', '+', '-' and '/' of the main keyboard
    // act as their keypad keys.
    const QString text = event->text().isEmpty() || shift.testFlag(Qt::ControlModifier)
                             ? QKeySequence(event->key()).toString()
                             : event->text();
    if (text.size() == 1) {
        switch (text.at(0).unicode()) {
            case '*': key = VK_MULTIPLY; break;
            case '+': key = VK_ADD; break;
            case '-': key = VK_SUBTRACT; break;
            case '/': key = VK_DIVIDE; break;
            default: break;
        }
    }
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    const bool alt = shift.testFlag(Qt::AltModifier);
    const bool searching = FStates.Contains(tsIncrementalSearching);
    auto searchCharacter = [&] {
        (void)DoStateChange({tsIncrementalSearchPending});  // the key's last step
        return true;
    };
    switch (key) {
        case VK_ESCAPE:
            if (IsMouseSelecting()) {
                if (!DoStateChange({}, {tsDrawSelPending, tsDrawSelecting})) return true;
                FAheadPicture->Update();
            } else if (FStates.Contains(tsEditing)) {
                CancelEditNode();
            }
            return true;
        case VK_SPACE:
            if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FFocusedNode &&
                FFocusedNode->CheckType != TCheckType::ctNone) {
                if (FStates.Contains(tsKeyCheckPending) || FStates.Contains(tsMouseCheckPending) ||
                    FFocusedNode->States.Contains(vsDisabled))
                    return true;
                TCheckState next = DetermineNextCheckState(FFocusedNode->CheckType, FFocusedNode->CheckState);
                // The checking handler may free the tree.
                const plat::TWatch self(this);
                const bool allowed = DoChecking(FFocusedNode, next);
                if (!self.alive()) return true;
                if (allowed) {
                    const PLazyNode checked = FFocusedNode;
                    if (!DoStateChange({tsKeyCheckPending})) return true;
                    // The state handler moved the focus on: the box pressed is no longer in hand.
                    if (FFocusedNode != checked) return true;
                    FCheckNode = FFocusedNode;
                    FPendingCheckState = next;
                    FFocusedNode->CheckState = TCheckStateHelper::GetPressed(FFocusedNode->CheckState);
                    RepaintNode(FFocusedNode);
                }
                return true;
            }
            return searchCharacter();
        case 'A':
            if (ctrl) {
                SelectAll(true);
                return true;
            }
            return searchCharacter();
        case VK_MULTIPLY:
            if (searching) return searchCharacter();
            if (FFocusedNode) FullExpand(FFocusedNode);
            return true;
        case VK_ADD:
            if (searching) return searchCharacter();
            if (ctrl) {
                if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toReverseFullExpandHotKey) !=
                    shift.testFlag(Qt::ShiftModifier))
                    FullExpand();
                else
                    FHeader->AutoFitColumns(true, TSmartAutoFitType::smaUseColumnOption);
            } else if (FFocusedNode && !FFocusedNode->States.Contains(vsExpanded)) {
                ToggleNode(FFocusedNode);
            }
            return true;
        case VK_SUBTRACT:
            if (searching) return searchCharacter();
            if (ctrl) {
                if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toReverseFullExpandHotKey) !=
                    shift.testFlag(Qt::ShiftModifier))
                    FullCollapse();
                else
                    FHeader->RestoreColumns();
            } else if (FFocusedNode && FFocusedNode->States.Contains(vsExpanded)) {
                ToggleNode(FFocusedNode);
            }
            return true;
        case VK_DIVIDE:
            if (searching) return searchCharacter();
            if (FFocusedNode) FullCollapse(FFocusedNode);
            return true;
        case VK_APPS:
            if (FFocusedNode) {
                // The row's rectangle and its text's width measure the node: the measure handler may
                // free the tree, or delete the node, which then has no menu.
                const plat::TWatch self(this);
                PLazyNode node = FFocusedNode;
                TNodeWatch watch(*this, node);
                const plat::TRect r = GetDisplayRect(node, FFocusedColumn, true);
                if (!self.alive() || !node) return true;
                // Half the text, as far as the focused column (the client without one) reaches.
                const int reach = FHeader->Columns().IsValidColumn(FFocusedColumn)
                                      ? FHeader->Columns()[FFocusedColumn].Width()
                                      : viewport()->width();
                const int width = DoGetNodeWidth(node, FFocusedColumn);
                if (!self.alive() || !node) return true;
                const int half = std::min(width, reach) / 2;
                DoPopupMenu(node, FFocusedColumn, QPoint(r.Left + half, (r.Top + r.Bottom) / 2));
            } else {
                DoPopupMenu(nullptr, FFocusedColumn, QPoint(-1, -1));
            }
            return true;
        case VK_F2:
            if (shift == Qt::NoModifier && FFocusedNode) {
                // The edit query's handler may free the tree.
                const plat::TWatch self(this);
                const bool editable = CanEdit(FFocusedNode, FFocusedColumn);
                if (!self.alive()) return true;
                if (editable) {
                    FEditColumn = FFocusedColumn;
                    DoEdit();
                }
            }
            return true;
        case VK_F1:
            if (OnGetHelpContext) {
                int context = 0;
                {
                    // The walk goes on to the parent of the node asked about: the handler may not delete it.
                    TUpdateCountGuard lock(FDeletionLock, this);
                    for (PLazyNode n = FFocusedNode; n && n != FRoot && context == 0; n = n->Parent)
                        if (!plat::callOut(this, OnGetHelpContext, this, n, std::max(FFocusedColumn, 0), context))
                            return true;
                }

                if (context != 0 && HelpHook && !plat::callOut(this, HelpHook, context)) return true;
                return true;
            }
            return false;
        default: break;
    }
    if (ctrl != alt) return false;
    // A key the virtual-key table has no code for (a letter of another alphabet: é, ß, ж) still
    // types a character, which the search takes as the table's letters; with Ctrl and Alt held
    // together (AltGr) too, as they are.
    if (key == 0) {
        // One character, also one beyond the first plane (two units: Deseret, Adlam letters).
        const QString typed = event->text();
        const QString first = FirstCharacter(typed);
        if (!typed.isEmpty() && first == typed && QChar::isPrint(first.toUcs4().value(0))) return searchCharacter();
    }
    if (key < 32) return false;
    return searchCharacter();
}

int TBaseLazyTree::HorizontalKeyStep() const {
    // With columns Ctrl+Left/Right move by an average column.
    return FHeader->UseColumns() ? FHeader->Columns().GetScrollWidth() : FScrollBarOptions.HorizontalIncrement();
}

void TBaseLazyTree::NavigationKey(uint16_t key, Qt::KeyboardModifiers shift) {
    const bool shiftHeld = shift.testFlag(Qt::ShiftModifier);
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    const bool alt = shift.testFlag(Qt::AltModifier);
    const bool multi = TreeOptions().SelectionOptions().Contains(toMultiSelect);
    const bool grid = TreeOptions().MiscOptions().Contains(TLTMiscOption::toGridExtensions);
    const bool shiftSelect = shiftHeld && multi && !FStates.Contains(tsEditing);
    bool toggleRange = (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME) && shiftSelect;
    const bool repaintAll = toggleRange || FSelectionCount > 1;
    const bool noModifier = shift == Qt::NoModifier;
    const bool clearFirst = noModifier || (grid && !shiftHeld) || !multi || key == VK_BACK || key == VK_TAB;
    // Every handler the key reaches (the initialisations of the nodes it walks to, focus, selection,
    // toggle, scroll, edit end) may free the tree: the key then touches none of it again.
    const plat::TWatch self(this);
    PLazyNode oldNode = FFocusedNode;
    if (!oldNode && !noModifier) {
        oldNode = GetFirstVisible();
        if (!self.alive()) return;
    }
    // Ending a running edit and the focus handlers may delete the node the key started from.
    TNodeWatch watchOld(*this, oldNode);
    if (!FRangeAnchor) {
        PLazyNode anchor = FSelectionCount > 0 ? GetFirstSelected() : GetFirst();
        if (!self.alive()) return;
        FRangeAnchor = anchor;
    }
    const int clientH = viewport()->height(), clientW = viewport()->width();
    auto before = [&](PLazyNode a, PLazyNode b) { return a && b && CompareNodePositions(a, b, true) < 0; };
    // A focus change the handler refuses leaves the selection too: the key's selection steps are
    // not taken then.
    bool refused = false;
    auto focus = [&](PLazyNode n) {
        const PLazyNode from = FFocusedNode;
        if (!plat::runOut(self, [&] { SetFocusedNode(n); })) return;
        if (n != from && FFocusedNode == from) refused = true;
    };
    // Moving on from a row that leaves the selection: the handler is asked before the row goes, so a
    // refusal keeps it. The caller watches the node moved to.
    auto leaveFor = [&](PLazyNode& n) {
        const PLazyNode from = FFocusedNode;
        const bool allowed = DoFocusChanging(from, n, FFocusedColumn, FFocusedColumn);
        if (!self.alive()) return;
        if (!allowed) {
            refused = true;
            return;
        }
        if (!plat::runOut(self, [&] { RemoveFromSelection(FFocusedNode); }) || !n) return;
        if (!plat::runOut(self, [&] { ChangeFocusedNode(n, false); })) return;
        if (n && n != from && n == FFocusedNode) DoFocusChange(FFocusedNode, FFocusedColumn);
    };
    switch (key) {
        case VK_BACK:
            if (FStates.Contains(tsIncrementalSearching)) {
                if (!DoStateChange({tsIncrementalSearchPending})) return;
            } else if (FFocusedNode && FFocusedNode->Parent != FRoot)
                focus(FFocusedNode->Parent);
            break;
        case VK_TAB:
            if (TreeOptions().SelectionOptions().Contains(toExtendedFocus) && FHeader->UseColumns()) {
                // The next cell that may take the focus, row after row; the handler may refuse cells.
                TLazyTreeColumns& columns = FHeader->Columns();
                const bool back = shiftHeld;
                auto step = [&](TColumnIndex c) {
                    return back ? columns.GetPreviousVisibleColumn(c, true) : columns.GetNextVisibleColumn(c, true);
                };
                PLazyNode candidate = FFocusedNode;
                if (!candidate) {
                    candidate = back ? GetLastVisible() : GetFirstVisible();
                    if (!self.alive()) return;
                }
                TColumnIndex column = step(FFocusedColumn);
                while (candidate) {
                    while (column >= 0) {
                        const bool allowed = DoFocusChanging(FFocusedNode, candidate, FFocusedColumn, column);
                        if (!self.alive()) return;
                        if (allowed) break;
                        column = step(column);
                    }
                    if (column >= 0) {
                        if (!plat::runOut(self, [&] { SetFocusedNodeAndColumn(candidate, column); })) return;
                        break;
                    }
                    candidate = back ? GetPreviousVisible(candidate, true) : GetNextVisible(candidate, true);
                    if (!self.alive()) return;
                    column = back ? columns.GetLastVisibleColumn(true) : columns.GetFirstVisibleColumn(true);
                }
            }
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            const bool up = key == VK_PRIOR;
            if (shiftHeld && ctrl) {
                if (!ScrollOffsetsTo(FOffsetX + (up ? clientW : -clientW), FOffsetY, DefaultScrollUpdateFlags)) return;
            } else if (shiftHeld && alt) {
                if (FHeader->UseColumns()) {
                    TLazyTreeColumns& columns = FHeader->Columns();
                    TColumnIndex column = FFocusedColumn;
                    if (!columns.IsValidColumn(column)) {
                        column = columns.GetFirstVisibleColumn();
                    } else {
                        // As many columns as fit the client beside the fixed area.
                        int sum = columns.GetVisibleFixedWidth();
                        for (;;) {
                            const TColumnIndex next =
                                up ? columns.GetPreviousVisibleColumn(column) : columns.GetNextVisibleColumn(column);
                            if (next < 0 || sum + columns[column].Width() >= clientW ||
                                columns[next].Options().Contains(TLTColumnOption::coFixed))
                                break;
                            sum += columns[column].Width();
                            column = next;
                        }
                    }
                    if (!FocusColumn(column)) return;
                }
            } else if (ctrl) {
                if (!ScrollOffsetsTo(FOffsetX, FOffsetY + (up ? clientH : -clientH), DefaultScrollUpdateFlags)) return;
            } else if (up) {
                // The rows walked are initialised and measured: those handlers may free the tree.
                PLazyNode n = FFocusedNode;
                if (!n) {
                    n = GetFirstVisible();
                    if (!self.alive()) return;
                } else {
                    int64_t sum = 0;
                    for (;;) {
                        PLazyNode p = GetPreviousVisible(n);
                        if (!self.alive()) return;
                        if (!p) break;
                        const int64_t height = NodeHeight(n);
                        if (!self.alive()) return;
                        if (sum + height >= clientH) break;
                        sum += height;
                        n = p;
                    }
                }
                focus(n);
            } else {
                PLazyNode n = FFocusedNode;
                if (!n) {
                    n = GetLastVisible();
                    if (!self.alive()) return;
                } else {
                    int64_t sum = 0;
                    PLazyNode taken = n;
                    for (PLazyNode c = n; c;) {
                        taken = c;
                        const int64_t height = NodeHeight(c);
                        if (!self.alive()) return;
                        sum += height;
                        PLazyNode next = GetNextVisible(c);
                        if (!self.alive()) return;
                        if (!next || sum >= clientH) break;
                        c = next;
                    }
                    n = taken;
                }
                focus(n);
            }
            break;
        }
        case VK_HOME:
        case VK_END: {
            const bool start = (key == VK_HOME) != UseRightToLeftReading();
            PLazyNode n = start ? GetFirstVisible() : GetLastVisible();
            if (!self.alive()) return;
            TColumnIndex column = FFocusedColumn;
            if (FHeader->UseColumns()) {
                // The outermost visible column that the focus handler lets the focus have.
                TLazyTreeColumns& columns = FHeader->Columns();
                column = start ? columns.GetFirstVisibleColumn() : columns.GetLastVisibleColumn();
                while (column >= 0) {
                    const bool allowed =
                        DoFocusChanging(FFocusedNode, grid && !ctrl ? FFocusedNode : n, FFocusedColumn, column);
                    if (!self.alive()) return;
                    if (allowed) break;
                    column = start ? columns.GetNextVisibleColumn(column) : columns.GetPreviousVisibleColumn(column);
                }
                if (column < 0) break;
            }
            if (ctrl && !grid) {
                if (!plat::runOut(self, [&] {
                        ScrollIntoView(n, TreeOptions().SelectionOptions().Contains(toCenterScrollIntoView),
                                       !TreeOptions().AutoOptions().Contains(TLTAutoOption::toDisableAutoscrollOnFocus));
                    }))
                    return;
                SetOffsetX(key == VK_HOME && !UseRightToLeftReading() ? 0 : -2147483647);
                return;
            }
            // In a grid the plain keys stay on the row; Ctrl goes to the first or last row too.
            if ((!grid || ctrl) && !plat::runOut(self, [&] { focus(n); })) return;
            if (grid && !TreeOptions().SelectionOptions().Contains(toFullRowSelect) && FFocusedNode)
                if (!FocusColumn(column)) return;
            break;
        }
        case VK_LEFT:
            if (ctrl) {
                if (!ScrollOffsetsTo(FOffsetX + (UseRightToLeftReading() ? -1 : 1) * HorizontalKeyStep(), FOffsetY,
                                     DefaultScrollUpdateFlags))
                    return;
            } else if (grid && TreeOptions().SelectionOptions().Contains(toExtendedFocus) && FHeader->UseColumns()) {
                const TColumnIndex c = FHeader->Columns().GetPreviousVisibleColumn(FFocusedColumn, true);
                if (c >= 0 && !FocusColumn(c)) return;
            } else if (FFocusedNode) {
                if (FFocusedNode->States.Contains(vsExpanded) && noModifier && FFocusedNode->ChildCount > 0) {
                    if (!plat::runOut(self, [&] { ToggleNode(FFocusedNode); })) return;
                } else if (FFocusedNode->Parent != FRoot) {
                    PLazyNode parent = FFocusedNode->Parent;
                    // The change handler of the removal may delete the parent.
                    TNodeWatch watchParent(*this, parent);
                    bool leaving = false;
                    if (shiftSelect) {
                        // Finding the parent's first shown child initialises the children.
                        PLazyNode firstChild = GetFirstVisibleChild(parent);
                        if (!self.alive()) return;
                        if (FFocusedNode != firstChild)
                            toggleRange = true;
                        else
                            leaving = before(FRangeAnchor, parent);
                    }
                    if (parent && leaving)
                        leaveFor(parent);
                    else if (parent)
                        focus(parent);
                }
            } else {
                PLazyNode first = GetFirstVisible();
                if (!self.alive()) return;
                focus(first);
            }
            break;
        case VK_RIGHT:
            if (ctrl) {
                if (!ScrollOffsetsTo(FOffsetX - (UseRightToLeftReading() ? -1 : 1) * HorizontalKeyStep(), FOffsetY,
                                     DefaultScrollUpdateFlags))
                    return;
            } else if (grid && TreeOptions().SelectionOptions().Contains(toExtendedFocus) && FHeader->UseColumns()) {
                const TColumnIndex c = FHeader->Columns().GetNextVisibleColumn(FFocusedColumn, true);
                if (c >= 0 && !FocusColumn(c)) return;
            } else if (FFocusedNode) {
                if (!FFocusedNode->States.Contains(vsExpanded) && noModifier &&
                    (FFocusedNode->ChildCount > 0 || FFocusedNode->States.Contains(vsHasChildren))) {
                    if (!plat::runOut(self, [&] { ToggleNode(FFocusedNode); })) return;
                } else if (PLazyNode child = GetFirstVisibleChildNoInit(FFocusedNode)) {
                    TNodeWatch watchChild(*this, child);
                    if (shiftSelect && before(child, FRangeAnchor))
                        leaveFor(child);
                    else
                        focus(child);
                }
            } else {
                PLazyNode first = GetFirstVisible();
                if (!self.alive()) return;
                focus(first);
            }
            break;
        case VK_UP:
        case VK_DOWN: {
            const bool upKey = key == VK_UP;
            if (ctrl) {
                if (!ScrollOffsetsTo(FOffsetX, FOffsetY + (upKey ? 1 : -1) * int64_t(FDefaultNodeHeight),
                                     DefaultScrollUpdateFlags))
                    return;
                break;
            }
            PLazyNode target = FFocusedNode ? (upKey ? GetPreviousVisible(FFocusedNode) : GetNextVisible(FFocusedNode))
                                            : (upKey ? GetLastVisible() : GetFirstVisible());
            if (!self.alive()) return;
            if (target) {
                // The edit's handlers may rebuild the rows, and the change handler of the removal
                // below may delete nodes: a target they deleted is not moved to.
                TNodeWatch watchTarget(*this, target);
                if (FStates.Contains(tsEditing)) {
                    bool ended = false;
                    if (!plat::runOut(self, [&] {
                            // untouched after: the answer is read once the road has said the tree stands
                            ended = EndEditNode();
                        }) ||
                        !ended || !target)
                        return;
                }
                const bool away = upKey ? before(FRangeAnchor, oldNode) : before(oldNode, FRangeAnchor);
                if (FFocusedNode && (!shiftSelect || away))
                    leaveFor(target);
                else
                    focus(target);
            } else if (FFocusedNode && !plat::runOut(self, [&] { InvalidateNode(FFocusedNode); })) {
                // The row's rectangle measures it: the measure handler may free the tree.
                return;
            }
            break;
        }
        default: break;
    }
    if (!self.alive() || refused) return;
    bool cleared = false;
    if (clearFirst && (FFocusedNode != oldNode || FSelectionCount != 1)) {
        if (!plat::runOut(self, [&] { ClearSelection(); })) return;
        cleared = true;
    }
    if (noModifier && FFocusedNode) {
        FRangeAnchor = FFocusedNode;
        FLastSelectionLevel = int(GetNodeLevel(FFocusedNode));
    }
    if (FFocusedNode) {
        if (toggleRange && oldNode && !plat::runOut(self, [&] { ToggleNodeRange(oldNode, FFocusedNode); })) return;
        // The toggle's change handler may have deleted the focused node.
        if (FFocusedNode && (FFocusedNode != oldNode || cleared) &&
            !plat::runOut(self, [&] { AddToSelection(FFocusedNode); }))
            return;
    }
    if (repaintAll) FAheadPicture->Update();
}

QString TBaseLazyTree::FirstCharacter(const QString& Text) {
    const bool pair = Text.size() >= 2 && Text.at(0).isHighSurrogate() && Text.at(1).isLowSurrogate();
    return Text.left(pair ? 2 : 1);
}

void TBaseLazyTree::ProcessIncrementalSearch(const QString& Character) {
    StopTimer(7);
    if (IncrementalSearch == TLTIncrementalSearch::isNone) return;
    const bool backspace = Character == QString(QChar(8));
    // The search, selection, focus and state handlers may free the tree: the key ends there.
    const plat::TWatch self(this);
    if (!Character.isEmpty() && !(backspace && SearchBuffer.isEmpty())) {
        if (!DoStateChange({tsIncrementalSearching})) return;
        PLazyNode start = nullptr;
        switch (IncrementalSearchStart) {
            case TLTSearchStart::ssAlwaysStartOver: break;
            case TLTSearchStart::ssLastHit: start = FLastSearchNode; break;
            case TLTSearchStart::ssFocusedNode: start = FFocusedNode; break;
        }
        if (start && IncrementalSearch == TLTIncrementalSearch::isInitializedOnly &&
            !start->States.Contains(vsInitialized))
            start = nullptr;
        if (start && IncrementalSearch == TLTIncrementalSearch::isVisibleOnly &&
            (!FullyVisible(start) || IsEffectivelyFiltered(start)))
            start = nullptr;
        bool forward = IncrementalSearchDirection == TLTSearchDirection::sdForward;
        if (backspace) forward = !forward;
        bool repeat = !backspace && SearchBuffer == Character;
        PLazyNode found = nullptr;
        PLazyNode last = nullptr;
        QString text;
        {
            // The search walk holds its start and the node it stands on: the handlers it asks may not
            // delete nodes, and input they let through is let go (InputLetGo).
            TUpdateCountGuard lock(FDeletionLock, this);
            TUpdateCountGuard walking(FSearchWalks, this);
            if (repeat && start) {
                const bool matches = DoIncrementalSearch(start, SearchBuffer + Character) == 0;
                if (!self.alive()) return;
                if (matches) repeat = false;
            }
            // Both initialise the nodes they step to: the caller looks whether the tree still stands.
            auto step = [&](PLazyNode n) -> PLazyNode {
                switch (IncrementalSearch) {
                    case TLTIncrementalSearch::isInitializedOnly:
                        if (forward) return GetNextNoInit(n);
                        return GetPreviousNoInit(n);
                    case TLTIncrementalSearch::isVisibleOnly:
                        if (forward) return GetNextVisible(n);
                        return GetPreviousVisible(n);
                    default:
                        if (forward) return GetNext(n);
                        return GetPrevious(n);
                }
            };
            auto first = [&]() -> PLazyNode {
                switch (IncrementalSearch) {
                    case TLTIncrementalSearch::isInitializedOnly:
                        if (forward) return GetFirstNoInit();
                        return GetLastNoInit();
                    case TLTIncrementalSearch::isVisibleOnly:
                        if (forward) return GetFirstVisible();
                        return GetLastVisible();
                    default:
                        if (forward) return GetFirst();
                        return GetLast();
                }
            };
            PLazyNode run = start;
            if (SearchBuffer.isEmpty() || !start || repeat || backspace) {
                run = start ? step(start) : nullptr;
                if (!self.alive()) return;
                if (!run) run = first();
                if (!self.alive()) return;
            }
            if (repeat) {
                text = SearchBuffer;
            } else if (backspace) {
                // The last whole character goes.
                const qsizetype n = SearchBuffer.size();
                SearchBuffer.chop(n >= 2 && SearchBuffer.at(n - 1).isLowSurrogate() &&
                                          SearchBuffer.at(n - 2).isHighSurrogate()
                                      ? 2
                                      : 1);
                text = SearchBuffer;
            } else {
                text = SearchBuffer + Character;
            }
            // One wrap at most: a handler that hides or collapses the start leaves a walk that
            // never comes back to it.
            bool wrapped = false;
            while (run) {
                last = run;
                const bool matches = DoIncrementalSearch(run, text) == 0;
                if (!self.alive()) return;
                if (matches) {
                    found = run;
                    break;
                }
                PLazyNode next = step(run);
                if (!self.alive()) return;
                if (!next && start) {
                    if (std::exchange(wrapped, true)) break;
                    next = first();
                    if (!self.alive()) return;
                }
                if (!next || next == start) {
                    last = next;
                    break;
                }
                run = next;
            }
            // The round came back to the start: a start that matches is the hit (the focused node
            // spelled by its own text keeps what was typed); elsewhere a match only spares the beep.
            if (!found && last) {
                const bool matches = DoIncrementalSearch(last, text) == 0;
                if (!self.alive()) return;
                if (matches && last == start)
                    found = start;
                else if (matches)
                    last = nullptr;
            }
        }
        if (found) {
            // The change and focus handlers may delete the hit: nothing more is done with it then.
            TNodeWatch watch(*this, found);
            if (!plat::runOut(self, [&] { ClearSelection(); })) return;
            SearchBuffer = text;
            FLastSearchNode = found;
            if (found && !plat::runOut(self, [&] { SetFocusedNode(found); })) return;
            if (found && !plat::runOut(self, [&] { SetSelected(found, true); })) return;
            FLastSearchNode = found;
        } else if (last) {
            MessageBeep(MB_OK);
        }
    }
    StartTimer(7, IncrementalSearchTimeout);
}
