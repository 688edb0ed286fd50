// Editing a node in place: the tree drives any editor through ILTEditLink; the string tree falls
// back to TStringEditLink, an edit control over the cell's text.
#include <QApplication>
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QScrollBar>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/Guard.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using plat::TRect;

// ---- The tree's side ----

bool TBaseLazyTree::DoCanEdit(PLazyNode Node, TColumnIndex Column, bool& Allowed) {
    // The edit this answers goes on with the node.
    TUpdateCountGuard lock(FDeletionLock, this);
    return plat::callOut(this, OnEditing, this, Node, Column, Allowed);
}

bool TBaseLazyTree::CanEdit(PLazyNode Node, TColumnIndex Column) {
    const auto misc = TreeOptions().MiscOptions();
    // Column -1 (no header columns) needs no column option.
    bool allowed = misc.Contains(TLTMiscOption::toEditable) && isEnabled() && !misc.Contains(TLTMiscOption::toReadOnly) &&
                   (Column < 0 || (FHeader->Columns().IsValidColumn(Column) &&
                                   FHeader->Columns()[Column].Options().Contains(TLTColumnOption::coEditable)));
    // A tree the handler freed edits nothing.
    return DoCanEdit(Node, Column, allowed) && allowed;
}

PLTEditLink TBaseLazyTree::DoCreateEditor(PLazyNode Node, TColumnIndex Column) {
    PLTEditLink link;
    // The editor made here is put on the node.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!plat::callOut(this, OnCreateEditor, this, Node, Column, link)) return {};
    return link;
}

bool TBaseLazyTree::EditNode(PLazyNode Node, TColumnIndex Column) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    lazytree::Assert(Column >= -1 && Column < FHeader->Columns().Count(),
                     "Column must be a valid column index (-1 if no header is shown).");
    if (IsEditing() || TreeOptions().MiscOptions().Contains(TLTMiscOption::toReadOnly)) return IsEditing();
    if (!plat::runOut(this, [&] { SetFocusedNode(Node); })) return false;
    if (FFocusedNode != Node || !CanEdit(Node, Column)) return false;
    FEditColumn = Column;
    if (!InitIfNeeded(Node)) return false;
    const plat::TWatch self(this);
    DoEdit();
    if (!self.alive()) return false;
    return IsEditing();
}

void TBaseLazyTree::DoEdit() {
    // The state notices, the editor handler, the scroll and the editor's own start are the program's
    // code: any of them may free the tree, which then starts nothing more.
    const plat::TWatch self(this);
    CancelHint();
    StopTimer(4);
    StopTimer(2);
    if (!DoStateChange({}, {tsEditPending})) return;
    if (!FFocusedNode || FFocusedNode->States.Contains(vsDisabled) ||
        TreeOptions().MiscOptions().Contains(TLTMiscOption::toReadOnly) || FEditLink)
        return;
    PLTEditLink created = DoCreateEditor(FFocusedNode, FEditColumn);
    if (!self.alive()) return;
    FEditLink = std::move(created);
    if (!FEditLink) return;
    // The state notice and the scroll's handlers may delete the node to edit, move the focus or end
    // the edit: the editor is then placed on nothing, the edit does not start.
    PLazyNode edited = FFocusedNode;
    const PLTEditLink link = FEditLink;
    // Until the editor stands on its cell, rows moving under it (the parents expanded to show it)
    // are no reason to end the edit.
    const bool settling = std::exchange(FEditSettling, true);
    auto settled = plat::onExitAlive(this, [this, settling] { FEditSettling = settling; });
    {
        TNodeWatch watchEdited(*this, edited);
        if (!DoStateChange({tsEditing}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsDrawSelecting,
                                         tsMouseCheckPending, tsOLEDragging, tsOLEDragPending, tsScrolling,
                                         tsScrollPending}))
            return;
        if (edited && edited == FFocusedNode && FEditLink == link && IsEditing()) {
            ScrollIntoView(edited, TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toCenterScrollIntoView),
                           !TreeOptions().AutoOptions().Contains(TLTAutoOption::toDisableAutoscrollOnEdit));
            if (!self.alive()) return;
        }
    }
    if (!edited || edited != FFocusedNode || FEditLink != link || !IsEditing()) {
        if (FEditLink == link) FEditLink.reset();
        if (FStates.Contains(tsEditing)) (void)DoStateChange({}, {tsEditing});  // the last step
        return;
    }
    const bool prepared = link->PrepareEdit(this, FFocusedNode, FEditColumn);
    if (!self.alive()) return;
    if (prepared) {
        // Placing the editor and repainting its row measure the row: their handlers may free the tree.
        UpdateEditBounds();
        if (!self.alive()) return;
        InvalidateNode(FFocusedNode);
        if (!self.alive()) return;
        const bool begun = link->BeginEdit();
        if (!self.alive()) return;
        if (!begun && !DoStateChange({}, {tsEditing})) return;
    } else if (!DoStateChange({}, {tsEditing})) {
        return;
    }
    if (!IsEditing()) FEditLink.reset();
}

void TBaseLazyTree::UpdateEditBounds() {
    if (!IsEditing() || !FFocusedNode || !FEditLink || FEditColumn >= FHeader->Columns().Count()) return;
    if (FHost && !FHost->IsMainThread()) return;
    // The rectangle's handlers may free the tree: nothing is placed then.
    const plat::TWatch self(this);
    TRect r = GetDisplayRect(FFocusedNode, FEditColumn, true, !FFocusedNode->States.Contains(vsMultiline), false);
    if (!self.alive() || !FEditLink) return;
    if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toGridExtensions)) {
        // The editor reaches to the edge of its cell; without columns the cell is the row.
        TLazyTreeColumns& columns = FHeader->Columns();
        const bool inColumn = columns.IsValidColumn(FEditColumn);
        TAlignment alignment = inColumn ? columns[FEditColumn].Alignment() : FAlignment;
        const bool rightToLeft = inColumn ? columns[FEditColumn].UseRightToLeftReading() : UseRightToLeftReading();
        if (rightToLeft && alignment != TAlignment::taCenter)
            alignment = alignment == TAlignment::taLeftJustify ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
        int left = 0, right = std::max(viewport()->width(), int(FRangeX));
        if (inColumn) columns.GetColumnBounds(FEditColumn, left, right);
        if (alignment == TAlignment::taLeftJustify)
            r.Right = right;
        else
            r.Left = left;
    }
    if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowHorzGridLines)) --r.Bottom;
    r.Bottom = r.Top + std::max(FEditLink->GetBounds().Height(), r.Height());
    FEditLink->SetBounds(r);
}

bool TBaseLazyTree::FollowEdit() {
    if (!IsEditing() || FEditSettling || FUpdateCount > 0 || !FFocusedNode || !FEditLink || !HasWindow()) return true;
    const plat::TWatch self(this);
    // The cell is shown while its node has a row (every parent expanded and visible, the node
    // itself visible and not filtered out) and its column is shown.
    bool shown = FullyVisible(FFocusedNode) && !IsEffectivelyFiltered(FFocusedNode);
    TLazyTreeColumns& columns = FHeader->Columns();
    if (shown && FHeader->UseColumns() && FEditColumn != NoColumn)
        shown = columns.IsValidColumn(FEditColumn) && columns[FEditColumn].Options().Contains(TLTColumnOption::coVisible);
    if (shown) {
        UpdateEditBounds();
        if (!self.alive()) return false;
        return true;
    }
    const bool settling = std::exchange(FEditSettling, true);
    auto settled = plat::onExitAlive(this, [this, settling] { FEditSettling = settling; });
    AbandonEdit();
    if (!self.alive()) return false;
    return true;
}

bool TBaseLazyTree::EndEditNode() {
    if (FStates.Contains(tsEditing) || FStates.Contains(tsEditPending)) return DoEndEdit();
    return true;
}

bool TBaseLazyTree::DoEndEdit() {
    StopTimer(2);
    // Storing the text (its new-text handler), the state notices and the edited handler may free
    // the tree: nothing of it is touched then, and the answer is false.
    const plat::TWatch self(this);
    const PLTEditLink link = FEditLink;
    bool result = false;
    {
        // The new-text handler may hide the edited node: the edit is ending already.
        const bool settling = std::exchange(FEditSettling, true);
        auto settled = plat::onExitAlive(this, [this, settling] { FEditSettling = settling; });
        result = FStates.Contains(tsEditing) && link && link->EndEdit();
        if (!self.alive()) return false;
    }
    // Storing the text may have deleted the edited node, which abandoned the edit: nothing edited
    // is left to report.
    if (result && FStates.Contains(tsEditing)) {
        if (!DoStateChange({}, {tsEditing})) return false;
        FEditLink.reset();
        if (!plat::callOut(this, OnEdited, this, FFocusedNode, FEditColumn)) return false;
    }
    if (!DoStateChange({}, {tsEditPending})) return false;
    return result;
}

bool TBaseLazyTree::CancelEditNode() {
    if (!HasWindow()) return true;
    if (FStates.Contains(tsEditing) || FStates.Contains(tsEditPending)) return DoCancelEdit();
    return true;
}

bool TBaseLazyTree::DoCancelEdit() {
    StopTimer(2);
    // The state notices and the cancelled handler may free the tree: nothing of it is touched
    // then, and the answer is false.
    const plat::TWatch self(this);
    if (!DoStateChange({}, {tsEditPending})) return false;
    const PLTEditLink link = FEditLink;
    const bool result = FStates.Contains(tsEditing) && link && link->CancelEdit();
    if (!self.alive()) return false;
    if (result) {
        if (!DoStateChange({}, {tsEditing})) return false;
        if (!plat::callOut(this, OnEditCancelled, this, FEditColumn)) return false;
        if (!Destroying()) FEditLink.reset();
    }
    return result;
}

void TBaseLazyTree::AbandonEdit() {
    // The end's and the cancel's handlers may free the tree: nothing more is tried then.
    const plat::TWatch self(this);
    const bool ended = EndEditNode();
    if (!self.alive() || ended) return;
    const bool cancelled = DoCancelEdit();
    if (!self.alive() || cancelled) return;
    // Neither ended nor cancelled: the link is let go with the node it edits.
    StopTimer(2);
    if (!DoStateChange({}, {tsEditing, tsEditPending})) return;
    FEditLink.reset();
}

PLTEditLink TCustomLazyStringTree::DoCreateEditor(PLazyNode Node, TColumnIndex Column) {
    // The editor handler may free the tree: no editor is made for it then.
    const plat::TWatch self(this);
    PLTEditLink link = TBaseLazyTree::DoCreateEditor(Node, Column);
    if (!self.alive()) return {};
    if (!link) link = std::make_shared<TStringEditLink>();
    return link;
}

// ---- The edit controls ----

namespace {

// Keys and focus loss go to the link while it is linked; the control holds the link alive.
template <typename Base>
class TLTEditOf final : public Base {
public:
    explicit TLTEditOf(QWidget* parent, std::shared_ptr<TStringEditLink> link) : Base(parent), link_(std::move(link)) {
        // A single line grows with its text however the text arrives: typed, pasted from the
        // menu, dropped or committed by an input method.
        if constexpr (std::is_base_of_v<QLineEdit, Base>)
            QObject::connect(this, &QLineEdit::textChanged, this, [this] {
                const auto held = link_;
                if (held) plat::guarded([&] { held->AutoAdjustSize(); });
            });
    }
    void Unlink() { link_.reset(); }
    TStringEditLink* Link() const { return link_.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool handled = false;
        // The handler may end the edit and drop the link: keep it for the call.
        const auto link = link_;
        plat::guarded([&] { handled = link && link->HandleEditKey(event); });
        if (handled) {
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
        // A key the editor has no use for (Page Down, F5 ...) stays here: passed on to the tree it
        // would move the focus and end the edit the user is typing in.
        if (link_) event->accept();
    }
    void focusOutEvent(QFocusEvent* event) override {
        Base::focusOutEvent(event);
        // The edit's own context menu and another window in front take the focus for a while:
        // the user has not left the edit, which goes on when the focus comes back.
        if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
        // The edit ends once Qt's focus change is over: its handlers may free the tree or its window.
        // The end waits on the tree, so a tree that goes first takes it with it.
        if (const auto link = link_) {
            QObject* owner = this;
            for (QWidget* w = this->parentWidget(); w; w = w->parentWidget())
                if (dynamic_cast<TBaseLazyTree*>(w)) {
                    owner = w;
                    break;
                }
            plat::focusNotices::Tell(owner, [link] { link->EditFocusLost(); });
        }
    }
    bool event(QEvent* event) override {
        // Tab belongs to the tree's edit, not to the dialog's focus chain.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                return true;
            }
        }
        return Base::event(event);
    }

private:
    std::shared_ptr<TStringEditLink> link_;
};

using TLTEdit = TLTEditOf<QLineEdit>;
using TLTMemoEdit = TLTEditOf<QPlainTextEdit>;

// An editor hidden while it has the keys hands them to the window's next control, which may be any
// other: the tree takes them, as when Enter or Esc end the edit, and the keys typed next reach it.
void HandKeysToTree(QWidget* Edit, QWidget* Tree) {
    if (Edit && Tree && Edit->window()->focusWidget() == Edit) Tree->setFocus();
}

}  // namespace

TStringEditLink::~TStringEditLink() {
    // The control goes after the handler that ended the edit has returned.
    if (FEdit) FEdit->deleteLater();
}

QString TStringEditLink::EditText() const {
    if (auto* line = qobject_cast<QLineEdit*>(FEdit)) return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(FEdit)) {
        // The document's own text: its plain-text reading would turn no-break spaces into spaces.
        // Its block breaks come back in the node's own line-break form.
        const QString lineBreak = FOriginal.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString text = memo->document()->toRawText();
        text.replace(QChar(QChar::ParagraphSeparator), lineBreak);
        text.replace(QChar(QChar::LineSeparator), lineBreak);
        return text;
    }
    return {};
}

bool TStringEditLink::Modified() const {
    // Against what the edit showed: a text it cannot hold as it is (a lone carriage return) is no
    // change of the user's.
    return EditText() != FShown;
}

void TStringEditLink::Unlink() {
    QWidget* edit = FEdit.data();
    if (auto* line = dynamic_cast<TLTEdit*>(edit)) line->Unlink();
    if (auto* memo = dynamic_cast<TLTMemoEdit*>(edit)) memo->Unlink();
}

bool TStringEditLink::PrepareEdit(TBaseLazyTree* Tree, PLazyNode Node, TColumnIndex Column) {
    auto* tree = dynamic_cast<TCustomLazyStringTree*>(Tree);
    if (!tree) return false;
    FTree = tree;
    FNode = Node;
    FColumn = Column;
    FMultiline = Node->States.Contains(vsMultiline);
    // A scratch font: the text handlers may change it, nobody is told.
    plat::TQuietFont font;
    font.Assign(tree->Font());
    QString text;
    // The text handlers may free the tree: nothing is edited then.
    if (!plat::runOut(tree, [&] { tree->GetTextInfo(Node, Column, font, FTextBounds, text); })) return false;
    FOriginal = text;
    if (!FEdit) {
        if (FMultiline) {
            auto* memo = new TLTMemoEdit(tree->viewport(), shared_from_this());
            memo->setPlainText(text);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            FEdit = memo;
        } else {
            auto* line = new TLTEdit(tree->viewport(), shared_from_this());
            // No length limit of the edit's own: a longer text would come back cut.
            line->setMaxLength(std::numeric_limits<int>::max());
            line->setText(text);
            line->setFrame(true);
            FEdit = line;
        }
    }
    FShown = EditText();
    QFont qfont = font.ToQFont();
    FEdit->setFont(qfont);
    QPalette palette = FEdit->palette();
    palette.setColor(QPalette::Text, plat::ToQColor(plat::clWindowText));
    FEdit->setPalette(palette);
    // A column's text has the column's alignment and reading order; the editor grows from its end.
    FAlignment = tree->Alignment();
    bool rightToLeft = tree->UseRightToLeftReading();
    if (tree->Header().Columns().IsValidColumn(Column)) {
        FAlignment = tree->Header().Columns()[Column].Alignment();
        rightToLeft = tree->Header().Columns()[Column].UseRightToLeftReading();
    }
    FEdit->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (rightToLeft) {
        if (FAlignment == TAlignment::taLeftJustify)
            FAlignment = TAlignment::taRightJustify;
        else if (FAlignment == TAlignment::taRightJustify)
            FAlignment = TAlignment::taLeftJustify;
    }
    FEdit->hide();
    return true;
}

bool TStringEditLink::BeginEdit() {
    if (FStopping || !FEdit) return false;
    FEdit->show();
    if (auto* line = qobject_cast<QLineEdit*>(FEdit)) line->selectAll();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(FEdit)) memo->selectAll();
    FEdit->setFocus();
    // A press on the tree's scroll bars would hand the focus to the tree and end the edit; the bars
    // belong to the tree's frame, which takes no focus. While the editor has the focus, the bars
    // count as holding it; once it is gone they hand it to the tree as before.
    FTree->verticalScrollBar()->setFocusProxy(FEdit);
    FTree->horizontalScrollBar()->setFocusProxy(FEdit);
    AutoAdjustSize();
    return true;
}

bool TStringEditLink::EndEdit() {
    if (FStopping) return false;
    FStopping = true;
    // The new-text handler may free the tree and this editor's widget with it.
    const plat::TWatch tree(FTree);
    try {
        if (Modified()) {
            FTree->SetText(FNode, FColumn, EditText());
            if (!tree.alive()) return false;
        }
    } catch (...) {
        FStopping = false;
        throw;
    }
    HandKeysToTree(FEdit, FTree);
    // An edit abandoned before its editor was placed has no control to hide.
    if (FEdit) FEdit->hide();
    Unlink();
    return true;
}

bool TStringEditLink::CancelEdit() {
    if (FStopping) return false;
    FStopping = true;
    HandKeysToTree(FEdit, FTree);
    if (FEdit) FEdit->hide();
    // The tree's state notice may free the tree: the link lets go of it all the same. The tree's
    // own answer is no when it is the one cancelling: this link is stopping already.
    const plat::TWatch tree(FTree);
    if (FTree) {
        FTree->CancelEditNode();
        if (!tree.alive()) {
            Unlink();
            return false;
        }
    }
    Unlink();
    return true;
}

TRect TStringEditLink::GetBounds() {
    return FEdit ? TRect::fromQRect(FEdit->geometry()) : TRect{};
}

void TStringEditLink::SetBounds(TRect R) {
    if (FStopping || !FEdit) return;
    R.Left = std::max(R.Left, 0);
    if (R.Width() < 30) {
        if (FAlignment == TAlignment::taRightJustify)
            R.Left = R.Right - 30;
        else
            R.Right = R.Left + 30;
    }
    R.Right = std::min(R.Right, FTree->viewport()->width());
    FEdit->setGeometry(R.toQRect());
    // The text sits where the cell's text was: the inner margins follow the tree's text margin.
    const int d = (FMultiline ? 0 : 2) + (FTree->TreeStates().Contains(tsUseThemes) ? 1 : 0);
    const int horizontal = std::max(FTree->TextMargin() - d, 0);
    if (auto* line = qobject_cast<QLineEdit*>(FEdit)) line->setTextMargins(horizontal, 0, horizontal, 0);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(FEdit)) memo->document()->setDocumentMargin(horizontal);
}

void TStringEditLink::AutoAdjustSize() {
    if (FMultiline || !FEdit || FStopping ||
        FTree->TreeOptions().MiscOptions().Contains(TLTMiscOption::toGridExtensions))
        return;
    const QFontMetrics metrics(FEdit->font());
    const int margin = 2 * FTree->TextMargin();
    const int width = metrics.horizontalAdvance(EditText() + QStringLiteral("yG")) + margin;
    const int height = std::max(FEdit->height(), metrics.height() + margin);
    if (width < FEdit->width()) FTree->InvalidateViewport();
    const QRect g = FEdit->geometry();
    const TRect r = FAlignment == TAlignment::taRightJustify
                        ? TRect{g.left() + g.width() - width, g.top(), g.left() + g.width(), g.top() + height}
                        : TRect{g.left(), g.top(), g.left() + width, g.top() + height};
    SetBounds(r);
}

bool TStringEditLink::HandleEditKey(QKeyEvent* event) {
    TCustomLazyStringTree* tree = FTree;
    // Ending or cancelling the edit reaches the application's handlers, which may free the tree
    // (and the editor's widget with it): the key is taken and nothing more is done.
    const plat::TWatch alive(tree);
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (tree->IsEditing()) {
                PLazyNode node = FNode;
                // Placing the row and finding the next one measure and initialise rows, whose
                // handlers may free the tree.
                tree->InvalidateNode(node);
                if (!alive.alive()) return true;
                PLazyNode next = tree->GetNextVisible(node, true);
                if (!alive.alive()) return true;
                {
                    // The edit's handlers may rebuild the rows: when the next node went, the one
                    // now after the edited node is taken.
                    TNodeWatch watchNode(*tree, node);
                    TNodeWatch watchNext(*tree, next);
                    tree->EndEditNode();
                    if (!alive.alive()) return true;
                    if (!next && node) {
                        next = tree->GetNextVisible(node, true);
                        if (!alive.alive()) return true;
                    }
                }
                tree->SetFocusedNode(next);
                if (!alive.alive()) return true;
                if (tree->FocusedNode() && tree->CanEdit(tree->FocusedNode(), tree->FocusedColumn())) tree->DoEdit();
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In a multiline node Enter breaks the line; Ctrl+Enter accepts.
            if (FMultiline && !ctrl) return false;
            tree->InvalidateNode(FNode);
            if (!alive.alive()) return true;
            tree->DoEndEdit();
            if (!alive.alive()) return true;
            tree->setFocus();
            return true;
        case Qt::Key_Escape: {
            tree->DoCancelEdit();
            if (!alive.alive()) return true;
            tree->setFocus();
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            // A single line moves its caret as Left and Right would; the keys stay in the editor.
            if (auto* line = qobject_cast<QLineEdit*>(FEdit)) {
                if (event->key() == Qt::Key_Up)
                    line->cursorBackward(event->modifiers().testFlag(Qt::ShiftModifier));
                else
                    line->cursorForward(event->modifiers().testFlag(Qt::ShiftModifier));
                return true;
            }
            return false;
        case Qt::Key_A:
            if (ctrl && event->modifiers() == Qt::ControlModifier && tree->IsEditing()) {
                if (auto* line = qobject_cast<QLineEdit*>(FEdit)) line->selectAll();
                if (auto* memo = qobject_cast<QPlainTextEdit*>(FEdit)) memo->selectAll();
                return true;
            }
            return false;
        default: return false;
    }
}

void TStringEditLink::EditFocusLost() {
    if (FStopping) return;
    if (FTree->StringTreeOptions().StringOptions().Contains(TLTStringOption::toAutoAcceptEditChange))
        FTree->DoEndEdit();
    else
        FTree->DoCancelEdit();
}
