/*
 * Implements a text edit that lays out and paints its own text, with an optional input mask. text_
 * holds the text as displayed, formatted by mask_ when there is one, and Text() turns it back into
 * the value. Changes pass through takeText(), which keeps anchor_ and caret_ inside the text and
 * drops the cached layout; setTextInternal() then reports them through Change(). Typing, pasting
 * and deleting work on a copy of text_ and hand over the result. A false from setTextInternal() or
 * plat::runOut means a handler has freed the edit, so no member may be touched after it.
 */
#include "platform/MaskEdit.h"
#include "platform/CallOut.h"

#include "platform/Beep.h"
#include "platform/Guard.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

namespace plat {

TCustomMaskEdit::TCustomMaskEdit(QWidget* parent) : TCustomControl(parent) {
    SetControlStyle({csClickEvents, csDoubleClicks, csOpaque});
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    resize(121, 21);
}

// layout_ is an owned raw pointer, made by layout() and otherwise freed by invalidateLayout().
TCustomMaskEdit::~TCustomMaskEdit() { delete layout_; }

// ---- properties ----

QString TCustomMaskEdit::Text() const { return mask_.Value(text_); }

// Gives the displayed form of a value. The length limit applies only without a mask, since a mask
// fixes the positions itself; a maxLength_ of 0 means no limit.
QString TCustomMaskEdit::shownOf(const QString& text) const {
    QString shown = mask_.IsEmpty() ? text : mask_.Format(text);
    if (mask_.IsEmpty() && maxLength_ > 0 && shown.size() > maxLength_) shown.truncate(maxLength_);
    return shown;
}

void TCustomMaskEdit::homeAfterSet() {
    anchor_ = caret_ = 0;
    scrollX_ = 0;
    update();
}

// Setting the same text again raises no change event but still sends the caret and the scroll back
// to the start.
void TCustomMaskEdit::SetText(const QString& text) {
    if (!setTextInternal(shownOf(text), false)) return;
    homeAfterSet();
}

// Like SetText() but without Change(), so no handler runs and the edit is certain to be there
// afterwards.
void TCustomMaskEdit::SetTextQuietly(const QString& text) {
    (void)takeText(shownOf(text), false);
    homeAfterSet();
}

// Returns whether the text differed. An equal text leaves modified_ and the layout alone. The
// caret and anchor are clamped because the new text may be shorter: a caret at 8 moves to 5 when
// five characters remain.
bool TCustomMaskEdit::takeText(const QString& display, bool byUser) {
    if (display == text_) return false;
    text_ = display;
    if (byUser) modified_ = true;
    anchor_ = std::min<int>(anchor_, int(text_.size()));
    caret_ = std::min<int>(caret_, int(text_.size()));
    invalidateLayout();
    return true;
}

// True means the edit still exists, not that the text changed: an equal text gives true without
// calling Change().
bool TCustomMaskEdit::setTextInternal(const QString& display, bool byUser) {
    if (!takeText(display, byUser)) return true;
    // The change handler may free the edit.
    return plat::runOut(this, [&] { Change(); });
}

void TCustomMaskEdit::Change() {
    if (!plat::callOut(this, OnChange, this)) return;
}

bool TCustomMaskEdit::EditCanModify() { return !readOnly_; }

void TCustomMaskEdit::SetSelStart(int pos) { Select(pos, pos); }

// The selection grows forward from its present start, which becomes the anchor. A negative length
// counts as 0, and Select() cuts one that runs past the end.
void TCustomMaskEdit::SetSelLength(int length) {
    const int s = SelStart();
    Select(s, s + std::max(length, 0));
}

void TCustomMaskEdit::SelectAll() { Select(0, int(text_.size())); }

// The caret may stand before the anchor, as after extending a selection to the left; both are
// clamped to the text but their order is kept.
void TCustomMaskEdit::Select(int anchor, int caret) {
    const int n = int(text_.size());
    anchor_ = std::clamp(anchor, 0, n);
    caret_ = std::clamp(caret, 0, n);
    ensureCaretVisible();
    update();
}

// A text already longer than the new limit is not cut here; replaceSelection() allows for that.
void TCustomMaskEdit::SetMaxLength(int length) { maxLength_ = std::max(length, 0); }

// The border decides the margins in EditRect(), hence the width lines wrap at, so the layout has
// to be made again.
void TCustomMaskEdit::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    invalidateLayout();
    update();
}

void TCustomMaskEdit::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    invalidateLayout();
    update();
}

void TCustomMaskEdit::SetColor(TColor color) {
    color_ = color;
    update();
}

void TCustomMaskEdit::SetMultiLine(bool on) {
    multiLine_ = on;
    invalidateLayout();
    update();
}

void TCustomMaskEdit::SetEditMask(const QString& mask) {
    TEditMask parsed(mask);  // raises before anything changes
    // Read while the old mask is still in place, since Text() decodes text_ through mask_; after
    // the move it would be decoded by the wrong mask.
    const QString value = Text();
    mask_ = std::move(parsed);
    if (!setTextInternal(mask_.IsEmpty() ? value : mask_.Format(value), false)) return;
    anchor_ = caret_ = 0;
    update();
}

TRect TCustomMaskEdit::EditRect() const {
    if (ownRect_) return editRect_;
    // With a border, an edit of 121 by 21 gives the rectangle 3, 3, 118, 18. The max() below keeps
    // the right and bottom from falling before the left and top in a very small edit.
    const int m = borderStyle_ == bsSingle ? 3 : 1;
    return {m, m, std::max(m, width() - m), std::max(m, height() - m)};
}

void TCustomMaskEdit::SetEditRect(const TRect& r) {
    ownRect_ = true;
    editRect_ = r;
    invalidateLayout();
    update();
}

void TCustomMaskEdit::ResetEditRect() {
    ownRect_ = false;
    invalidateLayout();
    update();
}

// ---- layout ----

void TCustomMaskEdit::invalidateLayout() {
    delete layout_;
    layout_ = nullptr;
}

// Wrapping needs room for two lines: with a line spacing of 15, a rectangle 30 high wraps and one
// 29 high stays on a single scrolled line. The answer therefore changes with the size as well as
// with the mask and the multi-line setting.
bool TCustomMaskEdit::wraps() const {
    const QFontMetrics fm(font());
    // A masked text keeps its positions on one line.
    return multiLine_ && mask_.IsEmpty() && EditRect().Height() >= 2 * fm.lineSpacing();
}

// Built on demand and kept until invalidateLayout(); the reference is dead after that, so don't
// hold it across a change of text, size or style. Whatever the layout depends on must invalidate
// it when it changes.
const QTextLayout& TCustomMaskEdit::layout() const {
    if (layout_) return *layout_;
    // One password character stands for each text character, so positions in the layout are also
    // positions in text_.
    QString shown = passwordChar_.isNull() ? text_ : QString(text_.size(), passwordChar_);
    // A line break of a multi-line text breaks the line; CR LF counts once.
    shown.replace(u'\r', QChar::LineSeparator);
    shown.replace(u'\n', wraps() ? QChar::LineSeparator : QChar(u' '));
    layout_ = new QTextLayout(shown, font());
    QTextOption opt;
    const bool wrap = wraps();
    opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    const Qt::Alignment h = alignment_ == taRightJustify ? Qt::AlignRight : alignment_ == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    // Wrapped lines are aligned by the layout within their width. An unwrapped line is laid out
    // from the left and origin() shifts it, or aligning would be done twice.
    opt.setAlignment(wrap ? h : Qt::AlignLeft);
    layout_->setTextOption(opt);
    layout_->setCacheEnabled(true);
    // At least 1, so that an edit without any room still gets a usable line width.
    const qreal w = std::max(1, EditRect().Width());
    layout_->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        if (wrap) line.setLineWidth(w);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    return *layout_;
}

// Where the layout's top left corner falls in the edit. Painting and both position conversions use
// it, so the mouse hits what is drawn. The scroll counts only for a single line too wide for the
// rectangle; a line that fits is aligned instead.
QPointF TCustomMaskEdit::origin() const {
    const TRect r = EditRect();
    if (wraps()) return QPointF(r.Left, r.Top);
    const QTextLayout& l = layout();
    const qreal natural = l.lineCount() ? l.lineAt(0).naturalTextWidth() : 0;
    qreal x = r.Left;
    if (natural < r.Width()) {
        // For a rectangle from 3 to 118 and a text 40 wide, right alignment gives 118 - 40 - 1 =
        // 77, the spare pixel being left for the caret after the last character; centring gives 3
        // + (115 - 40) / 2 = 40.5.
        if (alignment_ == taRightJustify) x = r.Right - natural - 1;
        else if (alignment_ == taCenter) x = r.Left + (r.Width() - natural) / 2;
        return QPointF(x, r.Top);
    }
    return QPointF(r.Left - scrollX_, r.Top);
}

// Scrolls a single line by no more than it takes to show the caret. Text that wraps or fits needs
// no scroll, so an old one is reset.
void TCustomMaskEdit::ensureCaretVisible() {
    if (wraps()) {
        scrollX_ = 0;
        return;
    }
    const QTextLayout& l = layout();
    if (!l.lineCount()) return;
    const QTextLine line = l.lineAt(0);
    const TRect r = EditRect();
    const int natural = int(line.naturalTextWidth());
    if (natural < r.Width()) {
        scrollX_ = 0;
        return;
    }
    const int x = int(line.cursorToX(caret_));
    if (x - scrollX_ < 0) scrollX_ = x;
    // With a width of 115 and the caret at 150, an unscrolled line moves by 150 - 115 + 2 = 37,
    // which puts the caret at 113, just inside the edge.
    if (x - scrollX_ > r.Width() - 2) scrollX_ = x - r.Width() + 2;
    // Stops the line from staying scrolled past its end after text was deleted: a text 200 wide
    // scrolls by at most 200 - 115 + 2 = 87.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, natural - r.Width() + 2));
}

QPoint TCustomMaskEdit::PosFromChar(int index) const {
    const QTextLayout& l = layout();
    index = std::clamp(index, 0, int(text_.size()));
    const QPointF o = origin();
    const QTextLine line = l.lineForTextPosition(index);
    if (!line.isValid()) return o.toPoint();
    return QPointF(o.x() + line.cursorToX(index), o.y() + line.y()).toPoint();
}

int TCustomMaskEdit::CharFromPos(QPoint p) const {
    const QTextLayout& l = layout();
    if (!l.lineCount()) return 0;
    const QPointF q = QPointF(p) - origin();
    // The last line whose top is at or above the point wins, so a point above the text falls on
    // the first line and one below it on the last.
    int li = 0;
    for (int i = 0; i < l.lineCount(); ++i)
        if (q.y() >= l.lineAt(i).y()) li = i;
    return std::clamp(l.lineAt(li).xToCursor(q.x()), 0, int(text_.size()));
}

int TCustomMaskEdit::LineFromChar(int index) const {
    const QTextLine line = layout().lineForTextPosition(std::clamp(index, 0, int(text_.size())));
    return line.isValid() ? line.lineNumber() : 0;
}

int TCustomMaskEdit::LineCount() const { return std::max(1, layout().lineCount()); }

// Carries the caret's x to the line above or below and takes the position nearest to it there; -1
// when there is no such line. The x is not remembered between steps, so passing through a short
// line loses the original column.
int TCustomMaskEdit::lineStep(int index, int dir) const {
    const QTextLayout& l = layout();
    const QTextLine line = l.lineForTextPosition(index);
    if (!line.isValid()) return -1;
    const int target = line.lineNumber() + dir;
    if (target < 0 || target >= l.lineCount()) return -1;
    return l.lineAt(target).xToCursor(line.cursorToX(index));
}

// ---- editing ----

bool TCustomMaskEdit::replaceSelection(const QString& s) {
    const int from = SelStart(), len = SelLength();
    if (!mask_.IsEmpty()) {
        QString shown = text_;
        // The selected positions are blanked rather than removed, as a masked text keeps its
        // length. Characters are then typed until the mask refuses one, and those accepted before
        // it stay.
        mask_.Clear(shown, from, from + len);
        int pos = from;
        int typed = 0;
        for (QChar c : s) {
            if (!mask_.Type(shown, pos, c)) break;
            ++typed;
        }
        if (typed == 0 && !s.isEmpty()) return false;
        if (!setTextInternal(shown, true)) return true;
        anchor_ = caret_ = s.isEmpty() ? from : pos;
        // The caret rests on the next position that takes a character.
        if (!s.isEmpty()) anchor_ = caret_ = std::min(mask_.NextEditable(caret_), mask_.Length());
        return true;
    }
    QString add = s;
    if (maxLength_ > 0 && text_.size() - len + add.size() > maxLength_) {
        // With a limit of 10, eight characters and two of them selected, room is 10 - (8 - 2) = 4,
        // so six pasted characters are cut to four. Room is negative when the text was already
        // over the limit; deleting must still work then, hence the test for an empty add.
        const qsizetype room = maxLength_ - (text_.size() - len);
        if (room <= 0 && !add.isEmpty()) return false;
        add.truncate(std::max<qsizetype>(room, 0));
    }
    QString shown = text_;
    shown.replace(from, len, add);
    // Set before the text changes, so a change handler already sees the final caret. It can't
    // exceed the new length, so takeText() leaves it as it is.
    anchor_ = caret_ = from + int(add.size());
    // Room was found either way; whether the edit survived its change handler is the caller's
    // watch to tell.
    if (!setTextInternal(shown, true)) return true;
    return true;
}

void TCustomMaskEdit::ClearSelection() {
    if (SelLength() == 0 || !EditCanModify()) return;
    if (!plat::runOut(this, [&] { replaceSelection(QString()); })) return;
    ensureCaretVisible();
    update();
}

void TCustomMaskEdit::SetPasswordChar(QChar c) {
    if (passwordChar_ == c) return;
    passwordChar_ = c;
    invalidateLayout();
    update();
}

void TCustomMaskEdit::CopyToClipboard() {
    if (!passwordChar_.isNull()) return;
    // Blank positions of the mask are copied as spaces, so that its placeholder character does not
    // reach other programs.
    if (SelLength() > 0) QGuiApplication::clipboard()->setText(mask_.IsEmpty() ? SelText() : SelText().replace(mask_.Blank(), u' '));
}

void TCustomMaskEdit::CutToClipboard() {
    // A read-only or password edit does nothing at all here: the selection is not even copied.
    if (SelLength() == 0 || !EditCanModify() || !passwordChar_.isNull()) return;
    CopyToClipboard();
    ClearSelection();
}

void TCustomMaskEdit::PasteFromClipboard() {
    if (!EditCanModify()) return;
    QString s = QGuiApplication::clipboard()->text();
    if (!multiLine_) {
        // A single line takes the clipboard's first line.
        const qsizetype br = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (br >= 0) s.truncate(br);
    }
    if (s.isEmpty()) return;
    bool typed = true;
    // untouched after: the answer is only kept
    if (!plat::runOut(this, [&] { typed = replaceSelection(s); })) return;
    if (!typed) MessageBeep(0);
    ensureCaretVisible();
    update();
}

// Callers may pass a position one outside the text, such as caret_ - 1 at the start; the clamp
// turns that into staying put. With extend the anchor remains and the selection follows the caret.
void TCustomMaskEdit::moveCaret(int pos, bool extend) {
    caret_ = std::clamp(pos, 0, int(text_.size()));
    if (!extend) anchor_ = caret_;
    ensureCaretVisible();
    update();
}

void TCustomMaskEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // The key handler may free the edit: the key then goes no further.
    if (!plat::runOut(this, [&] { TCustomControl::KeyDown(Key, Shift); })) return;
    // A handler sets the key to 0 to keep it from the edit.
    if (Key == 0) return;
    const bool shift = Shift.contains(ssShift), ctrl = Shift.contains(ssCtrl);
    const int n = int(text_.size());
    // Leftwards it skips spaces and then the word before them; rightwards the word and then the
    // spaces. In "one two" both a step left from 7 and a step right from 0 arrive at 4.
    auto wordStep = [&](int pos, int dir) {
        if (dir < 0) {
            while (pos > 0 && text_[pos - 1].isSpace()) --pos;
            while (pos > 0 && !text_[pos - 1].isSpace()) --pos;
        } else {
            while (pos < n && !text_[pos].isSpace()) ++pos;
            while (pos < n && text_[pos].isSpace()) ++pos;
        }
        return pos;
    };
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Arrows are swapped in a copy for right-to-left layouts, leaving the caller's Key as it was.
    uint16_t key = Key;
    if (rtl && key == VK_LEFT) key = VK_RIGHT;
    else if (rtl && key == VK_RIGHT) key = VK_LEFT;
    switch (key) {
        case VK_LEFT:
            // Without Shift an arrow only collapses a selection to its edge on that side; the
            // caret takes no further step.
            if (!shift && SelLength() > 0) moveCaret(SelStart(), false);
            else moveCaret(ctrl ? wordStep(caret_, -1) : caret_ - 1, shift);
            break;
        case VK_RIGHT:
            if (!shift && SelLength() > 0) moveCaret(SelStart() + SelLength(), false);
            else moveCaret(ctrl ? wordStep(caret_, 1) : caret_ + 1, shift);
            break;
        case VK_HOME: {
            int to = 0;
            if (!ctrl && wraps()) {
                const QTextLine line = layout().lineForTextPosition(caret_);
                if (line.isValid()) to = line.textStart();
            }
            moveCaret(to, shift);
            break;
        }
        case VK_END: {
            int to = n;
            if (!ctrl && wraps()) {
                const QTextLine line = layout().lineForTextPosition(caret_);
                // The position after a wrapped line's last character belongs to the next line, so
                // End stops one before it: a line of ten characters from 0 gives 9. The last line
                // goes to the end of the text.
                if (line.isValid() && line.lineNumber() + 1 < layout().lineCount())
                    to = line.textStart() + line.textLength() - 1;
            }
            moveCaret(to, shift);
            break;
        }
        case VK_UP:
        case VK_DOWN:
            if (wraps()) {
                const int to = lineStep(caret_, key == VK_UP ? -1 : 1);
                if (to >= 0) moveCaret(to, shift);
            }
            break;
        case VK_DELETE:
            if (shift) {
                CutToClipboard();
            } else if (EditCanModify()) {
                if (SelLength() == 0) {
                    if (caret_ >= n) break;
                    if (!mask_.IsEmpty()) {
                        QString shown = text_;
                        // Under a mask only the one position is blanked; what follows does not
                        // move up and the caret stays.
                        mask_.Clear(shown, caret_, caret_ + 1);
                        if (setTextInternal(shown, true)) update();
                        break;
                    }
                    // Selects the character after the caret so that ClearSelection() does the
                    // deleting.
                    anchor_ = caret_ + 1;
                }
                ClearSelection();
            }
            break;
        case VK_INSERT:
            if (ctrl) CopyToClipboard();
            else if (shift) PasteFromClipboard();
            break;
        default: break;
    }
}

void TCustomMaskEdit::KeyPress(QChar& Key) {
    if (!plat::runOut(this, [&] { TCustomControl::KeyPress(Key); })) return;
    // Read after the handlers have run, as they may replace the character or set it to 0.
    const char16_t c = Key.unicode();
    switch (c) {
        case 0: return;
        // Ctrl with a letter arrives as an ASCII control character: 1 for A, 3 for C, 22 for V, 24
        // for X; 8 is Backspace.
        case 1: SelectAll(); return;
        case 3: CopyToClipboard(); return;
        case 22: PasteFromClipboard(); return;
        case 24: CutToClipboard(); return;
        case 8:
            if (!EditCanModify()) return;
            if (SelLength() > 0) {
                // ClearSelection() returns nothing, so this outer runOut is what tells whether the
                // edit outlived its change handler.
                if (!plat::runOut(this, [&] { ClearSelection(); })) return;
            } else if (!mask_.IsEmpty()) {
                // Backspace passes over the mask's fixed characters to the nearest editable
                // position before the caret; with none left the caret goes to the start.
                const int p = mask_.PrevEditable(caret_);
                if (p >= 0) {
                    QString shown = text_;
                    mask_.Clear(shown, p, p + 1);
                    caret_ = anchor_ = p;
                    if (!setTextInternal(shown, true)) return;
                } else {
                    caret_ = anchor_ = 0;
                }
            } else if (caret_ > 0) {
                anchor_ = caret_ - 1;
                if (!plat::runOut(this, [&] { ClearSelection(); })) return;
            }
            ensureCaretVisible();
            update();
            return;
        default: break;
    }
    // Enter, Tab, Esc and the other control characters never reach the text.
    if (c < 32 || c == 127) return;
    if (!EditCanModify()) return;
    bool typed = true;
    // untouched after: the answer is only kept
    if (!plat::runOut(this, [&] { typed = replaceSelection(QString(Key)); })) return;
    if (!typed) MessageBeep(0);
    ensureCaretVisible();
    update();
}

void TCustomMaskEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        // The mouse reason keeps focusInEvent() from selecting everything, which the click would
        // undo at once.
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        const int pos = CharFromPos(QPoint(X, Y));
        if (Shift.contains(ssDouble)) {
            // A double click selects the word under the pointer.
            int a = pos, b = pos;
            while (a > 0 && !text_[a - 1].isSpace()) --a;
            while (b < text_.size() && !text_[b].isSpace()) ++b;
            Select(a, b);
        } else {
            moveCaret(pos, Shift.contains(ssShift));
        }
    }
    // Passed on last, so a mouse handler already finds the new caret and selection.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomMaskEdit::MouseMove(TShiftState Shift, int X, int Y) {
    if (Shift.contains(ssLeft)) moveCaret(CharFromPos(QPoint(X, Y)), true);
    TCustomControl::MouseMove(Shift, X, Y);
}

// Selection and caret are painted only with the focus, so gaining or losing it needs a repaint.
void TCustomMaskEdit::DoEnter() {
    update();
    TCustomControl::DoEnter();
}

void TCustomMaskEdit::focusInEvent(QFocusEvent* event) {
    if (autoSelect_ && event->reason() != Qt::MouseFocusReason) SelectAll();
    TCustomControl::focusInEvent(event);
}

void TCustomMaskEdit::focusOutEvent(QFocusEvent* event) {
    update();
    TCustomControl::focusOutEvent(event);
}

void TCustomMaskEdit::resizeEvent(QResizeEvent* event) {
    // The size decides both the wrapping width and whether the text wraps at all.
    invalidateLayout();
    TCustomControl::resizeEvent(event);
}

QMenu* TCustomMaskEdit::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool sel = SelLength() > 0;
    const bool canModify = !readOnly_;
    auto add = [&](const QString& text, bool enabled, void (TCustomMaskEdit::*op)()) {
        QAction* a = menu->addAction(text);
        a->setEnabled(enabled);
        // The edit is the connection's context object, so the action is disconnected if the edit
        // goes before the menu.
        QObject::connect(a, &QAction::triggered, this, [this, op] { guarded([&] { (this->*op)(); }); });
    };
    add(QStringLiteral("Cu&t"), sel && canModify, &TCustomMaskEdit::CutToClipboard);
    add(QStringLiteral("&Copy"), sel, &TCustomMaskEdit::CopyToClipboard);
    add(QStringLiteral("&Paste"), canModify && !QGuiApplication::clipboard()->text().isEmpty(),
        &TCustomMaskEdit::PasteFromClipboard);
    add(QStringLiteral("&Delete"), sel && canModify, &TCustomMaskEdit::ClearSelection);
    menu->addSeparator();
    add(QStringLiteral("Select &All"), !text_.isEmpty(), &TCustomMaskEdit::SelectAll);
    return menu;
}

void TCustomMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QMenu* menu = CreateContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- painting ----

void TCustomMaskEdit::Paint() {
    QPainter* p = Canvas().Painter();
    if (!p) return;
    p->save();
    p->fillRect(rect(), ToQColor(color_));
    if (borderStyle_ == bsSingle) {
        p->setPen(ToQColor(clBtnShadow));
        p->setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn a pixel beyond the rectangle's width and height, hence the
        // -1.
        p->drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const TRect r = EditRect();
    // Set after the border is drawn, so that scrolled text cannot run over the frame.
    p->setClipRect(r.toQRect());
    p->setPen(ToQColor(Font().Color()));
    QList<QTextLayout::FormatRange> sel;
    if (hasFocus() && SelLength() > 0) {
        QTextLayout::FormatRange fr;
        fr.start = SelStart();
        fr.length = SelLength();
        fr.format.setBackground(ToQColor(clHighlight));
        fr.format.setForeground(ToQColor(clHighlightText));
        sel.push_back(fr);
    }
    const QPointF o = origin();
    layout().draw(p, o, sel);
    if (hasFocus() && !readOnly_) layout().drawCursor(p, o, caret_);
    p->restore();
}

}  // namespace plat
