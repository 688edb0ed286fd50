/*
 * Runs a dialog that edits one multi-line text above a two-column keyword grid. The constructor
 * builds the controls, and FormShow refreshes the captions and the grid at each showing. The
 * caller hands the text in through Set_Text and fetches it with Text; given_ and shownRaw_ link
 * the two, so that an unedited text comes back exactly as it went in. The buttons set nothing but
 * the modal result, so it is for the caller to decide whether to fetch the text.
 */
#include "gateway/UTopicTemplate.h"

#include "controls/FadeButton.h"
#include "grid/ExGrid.h"
#include "platform/Guard.h"
#include "shell/DialogFrame.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 635;
constexpr int kClientHeight = 396;
constexpr int kButtonHeight = 40;
constexpr int kLegendHeight = 108;
constexpr int kKeywordCol = 0;
constexpr int kDescriptionCol = 1;

}  // namespace

TFTopicTemplate::TFTopicTemplate(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FTopicTemplate"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetClientSize(kClientWidth, kClientHeight);
    const DialogFrame frame = Build_Dialog_Frame(this, kTitleHeight);
    Btn_OK = frame.ok;
    Btn_Cancel = frame.cancel;

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither pane can be dragged down to nothing, so the editor and the keywords both stay in
    // sight.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setGeometry(0, kTitleHeight, kClientWidth, kClientHeight - kTitleHeight - kButtonHeight);

    RE_TopicTemplate = new QPlainTextEdit(Splitter1);
    RE_TopicTemplate->setObjectName(QStringLiteral("RE_TopicTemplate"));
    RE_TopicTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab goes on to the next control: a tab character has no place in a topic, and OK and Cancel
    // stay within reach of the keyboard.
    RE_TopicTemplate->setTabChangesFocus(true);

    P_Legend = new QWidget(Splitter1);
    P_Legend->setObjectName(QStringLiteral("P_Legend"));
    auto* legend = new QVBoxLayout(P_Legend);
    legend->setContentsMargins(4, 2, 4, 2);
    legend->setSpacing(2);
    L_List_Keywords = new QLabel(P_Legend);
    L_List_Keywords->setObjectName(QStringLiteral("L_List_Keywords"));
    legend->addWidget(L_List_Keywords);
    SG_Keywords = new TExStringGrid(P_Legend);
    SG_Keywords->setObjectName(QStringLiteral("SG_Keywords"));
    Set_Table_Grid_Form(*SG_Keywords, true);
    SG_Keywords->SetColCount(2);
    SG_Keywords->SetRowCount(2);
    SG_Keywords->SetFixedCols(0);
    SG_Keywords->SetColWidths(kKeywordCol, 200);
    SG_Keywords->SetColWidths(kDescriptionCol, 380);
    SG_Keywords->Loaded();
    legend->addWidget(SG_Keywords);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    const int middle = kClientHeight - kTitleHeight - kButtonHeight;
    Splitter1->setSizes({middle - kLegendHeight, kLegendHeight});

    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrOk); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does
    L_SW_Code()->setText(g_SWCode);
    // Comes last because it writes to the labels, the grid headings and both buttons, which must
    // exist by then.
    Set_Lang();
}

void TFTopicTemplate::Set_Lang() {
    setWindowTitle(Text_Table.value(1700));
    L_SW_Desc()->setText(Text_Table.value(1702));
    L_List_Keywords->setText(Text_Table.value(1704));
    SG_Keywords->SetCells(kKeywordCol, 0, Text_Table.value(1705));
    SG_Keywords->SetCells(kDescriptionCol, 0, Text_Table.value(1706));
    Btn_OK->SetCaption(Text_Table.value(1707));
    Btn_Cancel->SetCaption(Text_Table.value(1708));
}

void TFTopicTemplate::applyCaption() {
    // Read at every showing, so the caption follows both the kind of text and the language.
    setWindowTitle(Text_Table.value(TopicTemplate ? 1701 : 1700));
    L_SW_Desc()->setText(Text_Table.value(TopicTemplate ? 1703 : 1702));
}

void TFTopicTemplate::FormShow() {
    applyCaption();
    L_SW_Code()->setText(g_SWCode);
    Laod_Keywords();
    // isVisibleTo(this) asks about the editor within the form, so the test does not depend on the
    // form itself being visible yet.
    if (RE_TopicTemplate->isEnabled() && RE_TopicTemplate->isVisibleTo(this)) RE_TopicTemplate->setFocus();
}

void TFTopicTemplate::Laod_Keywords() {
    // No keyword is offered yet; the grid keeps one empty row in which a keyword can be typed.
    const QStringList keywords;
    const QStringList descriptions;
    const int rows = int(keywords.size());
    // Row 0 holds the headings: no keywords give max(0, 1) + 1 = 2 rows, three would give 4.
    SG_Keywords->SetRowCount(std::max(rows, 1) + 1);
    for (int r = 1; r < SG_Keywords->RowCount(); ++r) {
        // value() yields an empty string past the list's end, which blanks the spare row; whatever
        // was typed there is therefore lost at the next showing.
        SG_Keywords->SetCells(kKeywordCol, r, keywords.value(r - 1));
        SG_Keywords->SetCells(kDescriptionCol, r, descriptions.value(r - 1));
        SG_Keywords->SetReadOnly(kKeywordCol, r, false);
        SG_Keywords->SetReadOnly(kDescriptionCol, r, true);
    }
}

void TFTopicTemplate::Set_Text(const QString& text) {
    QString plain = text;
    // CR LF pairs go first: if lone CRs were replaced before them, "a\r\nb" would end up with two
    // line feeds instead of one.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(u'\r', u'\n');
    RE_TopicTemplate->setPlainText(plain);
    given_ = text;
    // Taken from the document after setPlainText, because the raw text holds paragraph separators
    // where `plain` has line feeds; a comparison with `plain` would find a difference at every
    // break.
    shownRaw_ = RE_TopicTemplate->document()->toRawText();
}

QString TFTopicTemplate::Text() const {
    // The raw text keeps every character as typed (the plain-text export would turn non-breaking
    // blanks into blanks); its paragraph and line separators become CR LF.
    QString text = RE_TopicTemplate->document()->toRawText();
    // Content is compared, not a modified flag, so an edit that is typed and then undone by hand
    // still returns the original with its own line ends.
    if (text == shownRaw_) return given_;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n')
            out += QStringLiteral("\r\n");
        else
            out += c;
    }
    return out;
}
