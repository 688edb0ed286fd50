// The string tree's exports. Every document is assembled in one growable buffer; the cells' texts
// come from the text event and their fonts from OnPaintText, as when painting. Texts from the
// application are escaped for the document they go into, so no cell can add markup of its own.
#include "treeview/LazyTrees.Export.h"
#include "platform/CallOut.h"

#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "treeview/LazyTrees.Classes.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

using enum TLTExportType;
using enum TVSTTextSourceType;
using plat::TColor;
using plat::TFont;

namespace {

using TGetFirstNodeProc = PLazyNode (*)(TLazyTreeCore& Tree);
using TGetNextNodeProc = PLazyNode (*)(TLazyTreeCore& Tree, PLazyNode Node);

// std::to_chars writes plain char, so the digits are widened one by one. The longest 64-bit value,
// with its sign, takes 20 characters, so 24 are enough.
void AddNumber(TBufferedString& B, int64_t Value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    char16_t wide[24];
    const auto n = end - digits;
    for (ptrdiff_t i = 0; i < n; ++i) wide[i] = char16_t(digits[i]);
    B.Add(QStringView(wide, n));
}

void AddNumber(TBufferedRawByteString& B, int64_t Value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    B.Add(QByteArrayView(digits, end - digits));
}

// Text in HTML content or in a double-quoted attribute.
void AddHTMLText(TBufferedString& B, QStringView S) {
    // Start marks the beginning of the run not yet written. Runs without special characters are
    // copied whole: a<b writes "a", then the entity, then "b".
    qsizetype start = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t* entity;
        switch (S[i].unicode()) {
            case u'&': entity = u"&amp;"; break;
            case u'<': entity = u"&lt;"; break;
            case u'>': entity = u"&gt;"; break;
            case u'"': entity = u"&quot;"; break;
            default: continue;
        }
        B.Add(S.sliced(start, i - start));
        B.Add(QStringView(entity));
        start = i + 1;
    }
    B.Add(S.sliced(start));
}

// A font name inside a single-quoted CSS string, which stands in the style element or in a style
// attribute: characters that could end the string, the attribute or the element are CSS escapes.
void AddCSSName(TBufferedString& B, QStringView S) {
    static constexpr char16_t Hex[] = u"0123456789abcdef";
    for (QChar c : S) {
        const char16_t u = c.unicode();
        // The characters caught here all lie below 0x80, which is why two hex digits are enough
        // for the escape.
        const bool escape = u < 0x20 || u == 0x7F || u == u'\\' || u == u'\'' || u == u'"' || u == u'<' ||
                            u == u'>' || u == u'&';
        if (!escape) {
            B.Add(c);
            continue;
        }
        // The space ends the escape, so a following letter such as "a" is not read as a third hex
        // digit. A single quote, 0x27, becomes \27 and a space. The closing zero of the array is
        // not written.
        const char16_t e[5] = {u'\\', Hex[u >> 4], Hex[u & 15], u' ', 0};
        B.Add(QStringView(e, 4));
    }
}

void WriteColorAsHex(TBufferedString& B, TColor Color) {
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    // Resolved first, because a colour may be a symbolic one such as clBtnFace, which has no red,
    // green and blue parts of its own.
    const TColor c = plat::ColorToRGB(Color);
    const int rgb[3] = {plat::GetRValue(c), plat::GetGValue(c), plat::GetBValue(c)};
    char16_t out[7] = {u'#'};
    // Two digits a channel: 255, 128, 0 gives #FF8000. The array holds exactly the seven
    // characters written, without a terminator.
    for (int i = 0; i < 3; ++i) {
        out[1 + 2 * i] = Hex[rgb[i] >> 4];
        out[2 + 2 * i] = Hex[rgb[i] & 15];
    }
    B.Add(QStringView(out, 7));
}

// A named style keeps its braces; the inline one is a style attribute's plain declarations.
void WriteStyle(TBufferedString& B, QStringView Name, const TFont& Font) {
    // The name chooses the form: a CSS class rule, or with an empty name a complete style
    // attribute with its opening quote. The last line of the method closes whichever was opened.
    if (!Name.isEmpty()) {
        B.Add(u".");
        B.Add(Name);
        B.Add(u"{");
    } else {
        B.Add(u" style=\"");
    }
    B.Add(u"font-family: '");
    AddCSSName(B, Font.Name());
    B.Add(u"'; ");
    B.Add(u"font-size: ");
    // A negative size marks a font that is sized by its height in pixels, so the height is written
    // with px; otherwise the point size is written.
    if (Font.Size() < 0) {
        AddNumber(B, Font.Height());
        B.Add(u"px; ");
    } else {
        AddNumber(B, Font.Size());
        B.Add(u"pt; ");
    }
    const auto style = Font.Style();
    B.Add(style.contains(plat::fsItalic) ? QStringView(u"font-style: italic; ") : QStringView(u"font-style: normal; "));
    B.Add(style.contains(plat::fsBold) ? QStringView(u"font-weight: bold; ") : QStringView(u"font-weight: normal; "));
    B.Add(style.contains(plat::fsUnderline) ? QStringView(u"text-decoration: underline; ")
                                            : QStringView(u"text-decoration: none; "));
    B.Add(u"color: ");
    WriteColorAsHex(B, Font.Color());
    B.Add(Name.isEmpty() ? QStringView(u";\"") : QStringView(u";}"));
}

// Left and right change places under right-to-left reading; centred stays centred.
TAlignment Mirrored(TAlignment A, bool RightToLeft) {
    if (!RightToLeft) return A;
    return A == TAlignment::taLeftJustify    ? TAlignment::taRightJustify
           : A == TAlignment::taRightJustify ? TAlignment::taLeftJustify
                                             : A;
}

// What tells one font from another in a document.
struct TFontState {
    // Holds copies, so a state taken before a paint handler runs can be compared with the canvas
    // font the handler has changed. Differences in other font properties do not count.
    QString Name;
    int Height;
    plat::TFontStyles Style;
    TColor Color;
    explicit TFontState(const TFont& F) : Name(F.Name()), Height(F.Height()), Style(F.Style()), Color(F.Color()) {}
    bool operator==(const TFontState&) const = default;
};

// The long operation around a whole export, closed whatever happens; the canvas gets the tree's
// font back. An export whose tree went gives back nothing.
template <typename Body>
auto WithExportOperation(TCustomLazyStringTree& Tree, Body&& Run) {
    using TResult = decltype(Run());
    // Every later use of the tree depends on this watch, because Run reaches handlers that may
    // destroy the tree.
    const plat::TWatch alive(&Tree);
    // An operation that cannot start gives the same default result as a tree that went: an empty
    // document.
    if (!Tree.StartOperation(TLTOperationKind::okExport)) return TResult{};
    // To be called with the tree still standing, since its first step already uses the canvas. The
    // tree is checked again before the operation is ended.
    auto close = [&] {
        lazytree::TakeFont(Tree.Canvas().Font(), Tree.Font());
        if (!alive.alive()) return;
        // The last step: a tree the handler freed is not touched again.
        (void)Tree.EndOperation(TLTOperationKind::okExport);
    };
    // Needs a result type that can be default-constructed, so Run may not return void.
    TResult result;
    try {
        result = Run();
    } catch (...) {
        // Without a tree there is no operation left to end; the failure just travels on.
        if (!alive.alive()) throw;
        // The first failure is the one reported; a second one is counted.
        try {
            close();
        } catch (...) {
            if (alive.alive()) Tree.NoteSuppressedError();
        }
        throw;
    }
    if (!alive.alive()) return TResult{};  // a handler of the export freed the tree
    // Outside the try block, so a failure while closing after a successful run reaches the caller
    // and the result is lost.
    close();
    return result;
}

// Registering an already known name just looks up its number, so this finds the numbers the
// library formats were given.
uint16_t FormatId(const char16_t* Name) {
    lazytree::RegisterLibraryFormats();
    return RegisterClipboardFormat(QString::fromUtf16(Name));
}

}  // namespace

// One export run over a string tree: the walk, the cells and the documents.
class TLTExport {
public:
    // The watch has to be constructed before the two locks, which are given it; the order of the
    // member declarations ensures this. The locks are also released before the watch ends.
    explicit TLTExport(TCustomLazyStringTree& Tree)
        : FTree(Tree),
          FAlive(&Tree),
          FWalkLock(Tree.FDeletionLock, FAlive),
          FColumnLock(Tree.Header().Columns().FDeletionLock, FAlive) {}

    QString ContentToHTML(TVSTTextSourceType Source, const QString& Caption);
    QByteArray ContentToRTF(TVSTTextSourceType Source);
    // A value holding the separator is quoted; for CSV (RFC 4180) also one holding a quote or a line break.
    QString ContentToText(TVSTTextSourceType Source, const QString& Separator, bool CSV);
    void ContentToCustom(TVSTTextSourceType Source);
    bool SaveToCSVFile(const QString& FileNameWithPath, bool IncludeHeading);

private:
    // The column is a bare pointer; it stays valid through the run because the column lock forbids
    // deleting columns.
    struct TCell {
        TLazyTreeColumn* Column;  // nil without columns
        TColumnIndex Index;
    };
    // Every step that may reach the program's code answers whether the tree still stands: a handler
    // may free it (close the window holding it), and the export then ends without touching it.
    [[nodiscard]] bool GetRenderStartValues(TVSTTextSourceType Source, PLazyNode& Node, TGetNextNodeProc& NextNodeProc);
    // The walk's next node, whose initialisation may reach the program's handlers.
    [[nodiscard]] bool StepTo(PLazyNode& Node, TGetNextNodeProc Next) {
        // After a false answer Node must not be used: its tree has gone.
        Node = Next(FTree, Node);
        return FAlive.alive();
    }
    bool CanExportNode(PLazyNode Node);
    std::vector<TCell> Cells() const;
    // The greatest level among the nodes of the walk (only those that pass the export mode when
    // asked).
    [[nodiscard]] bool MaxLevel(TVSTTextSourceType Source, bool ExportModeOnly, uint32_t& Level);
    // The canvas font for a cell: the tree's, then what OnPaintText makes of it.
    [[nodiscard]] bool CellFont(PLazyNode Node, TColumnIndex Column);
    [[nodiscard]] bool GetText(TVSTGetCellTextEventArgs& E, PLazyNode Node, TColumnIndex Column, TLTExportType Type);
    bool ShowStaticText() const {
        return FTree.StringTreeOptions().StringOptions().Contains(TLTStringOption::toShowStaticText);
    }
    TAlignment CellAlignment(const TCell& C, bool& RightToLeft) const;
    // RTF.
    void SelectFont(const QString& Name);
    void SelectColor(TColor Color);
    void TextPlusFont(QStringView Text, const TFont& Font);
    void AddQuotedIfNeeded(TBufferedString& B, QStringView Text, bool ByCSV);

    // The node's height, which may measure it through the program's handler.
    [[nodiscard]] bool NodeHeight(PLazyNode Node, uint32_t& Height) { return FTree.MeasureNodeHeight(Node, Height); }

    TCustomLazyStringTree& FTree;
    plat::TWatch FAlive;
    // The walk holds the nodes and the columns it exports: the handlers it calls may delete neither.
    TUpdateCountGuard FWalkLock;
    TUpdateCountGuard FColumnLock;
    TLazyTreeCore& Core() { return FTree; }
    // RTF state.
    TBufferedRawByteString* FRTF = nullptr;
    // A font's position in this list is its \f number, a colour's position in the next one plus
    // one its \cf number. Both grow while the body is written and become the tables in front of
    // it.
    QStringList FFonts;
    std::vector<TColor> FColors;
    // -1 stands for nothing selected yet, so the first text writes its font, colour and size in
    // full.
    int FFontIndex = -1, FColorIndex = -1, FFontSize = -1;
    int FPixelsPerInch = 96;
    QString FSeparator;
};

// Picks the pair of functions for the walk once; the callers then loop without knowing the source.
// The lambdas capture nothing, which lets them convert to plain function pointers.
bool TLTExport::GetRenderStartValues(TVSTTextSourceType Source, PLazyNode& Node, TGetNextNodeProc& NextNodeProc) {
    TGetFirstNodeProc first;
    switch (Source) {
        case tstInitialized:
            first = [](TLazyTreeCore& T) { return T.GetFirstInitialized(); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) { return T.GetNextInitialized(N, false); };
            break;
        case tstSelected:
            first = [](TLazyTreeCore& T) { return T.GetFirstSelected(); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) { return T.GetNextSelected(N, false); };
            break;
        case tstCutCopySet:
            first = [](TLazyTreeCore& T) { return T.GetFirstCutCopy(); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) { return T.GetNextCutCopy(N, false); };
            break;
        case tstVisible:
            first = [](TLazyTreeCore& T) { return T.GetFirstVisible(nullptr, true); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) { return T.GetNextVisible(N, false); };
            break;
        case tstChecked:
            first = [](TLazyTreeCore& T) { return T.GetFirstChecked(TCheckState::csCheckedNormal); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) {
                return T.GetNextChecked(N, TCheckState::csCheckedNormal, false);
            };
            break;
        default:
            // Any source without a case of its own walks all nodes.
            first = [](TLazyTreeCore& T) { return T.GetFirst(); };
            NextNodeProc = [](TLazyTreeCore& T, PLazyNode N) { return T.GetNext(N, false); };
            break;
    }
    // Like every step of the walk, the first node's initialisation may reach the program's handlers.
    Node = first(Core());
    return FAlive.alive();
}

// Applied by the HTML, RTF and custom exports on top of the chosen source; the text exports do not
// ask it.
bool TLTExport::CanExportNode(PLazyNode Node) {
    switch (FTree.TreeOptions().ExportMode()) {
        case TLTExportMode::emChecked: return Node->CheckState == TCheckState::csCheckedNormal;
        case TLTExportMode::emUnchecked: return Node->CheckState == TCheckState::csUncheckedNormal;
        // Looks at the direct parent alone: a node whose parent is expanded passes even when a
        // node further up is collapsed.
        case TLTExportMode::emVisibleDueToExpansion: return Node->Parent->States.Contains(TLazyNodeState::vsExpanded);
        case TLTExportMode::emSelected: return FTree.Selected(Node);
        default: return true;
    }
}

std::vector<TLTExport::TCell> TLTExport::Cells() const {
    std::vector<TCell> cells;
    // Without columns one cell stands for the whole node, so the loops over the cells need no
    // special case, but its Column is null and must be tested before use.
    if (!FTree.Header().UseColumns()) {
        cells.push_back({nullptr, NoColumn});
        return cells;
    }
    for (TLazyTreeColumn* c : FTree.Header().Columns().GetVisibleColumns()) cells.push_back({c, c->Index()});
    return cells;
}

// A complete walk of its own, done before any row is written, because the heading already needs
// the greatest level. It may initialise nodes and so reach handlers.
bool TLTExport::MaxLevel(TVSTTextSourceType Source, bool ExportModeOnly, uint32_t& Level) {
    Level = 0;
    PLazyNode node;
    TGetNextNodeProc next;
    if (!GetRenderStartValues(Source, node, next)) return false;
    // A cancelled walk still answers true, with the level found so far; the walk of the export
    // then stops at the same test.
    while (node && !FTree.OperationCanceled()) {
        if (!ExportModeOnly || CanExportNode(node)) Level = std::max(Level, FTree.GetNodeLevel(node));
        if (!StepTo(node, next)) return false;
    }
    return true;
}

bool TLTExport::CellFont(PLazyNode Node, TColumnIndex Column) {
    plat::TQuietFont& font = FTree.Canvas().Font();
    // Each cell starts from the tree's font again, so what a handler did to the previous cell does
    // not carry over.
    lazytree::TakeFont(font, FTree.Font());
    if (!FAlive.alive()) return false;
    const TFontState before(font);
    FTree.DoPaintText(Node, &FTree.Canvas(), Column, TVSTTextType::ttNormal);
    if (!FAlive.alive()) return false;
    // Set when the handler changed the name, height, style or colour; ContentToHTML then writes an
    // inline style for the cell.
    FTree.FFontChanged = !(TFontState(font) == before);
    return true;
}

// The same argument record serves all cells of a run, so the texts of the previous cell are
// cleared before the handler is asked. Callers end the export on false.
bool TLTExport::GetText(TVSTGetCellTextEventArgs& E, PLazyNode Node, TColumnIndex Column, TLTExportType Type) {
    E.Node = Node;
    E.Column = Column;
    E.ExportType = Type;
    E.CellText.clear();
    E.StaticText.clear();
    return FTree.DoGetText(E) && FAlive.alive();
}

TAlignment TLTExport::CellAlignment(const TCell& C, bool& RightToLeft) const {
    // A cell without a column takes reading direction and alignment from the tree. The direction
    // must be set first, as the next statement mirrors by it.
    RightToLeft = C.Column ? C.Column->UseRightToLeftReading() : FTree.UseRightToLeftReading();
    return Mirrored(C.Column ? C.Column->Alignment() : FTree.Alignment(), RightToLeft);
}

// ---- HTML ----

QString TLTExport::ContentToHTML(TVSTTextSourceType Source, const QString& Caption) {
    TBufferedString B;
    TLTHeader& header = FTree.Header();
    // Collected once, so the heading and all rows have the same columns even when a handler shows
    // or hides one during the export.
    const std::vector<TCell> cells = Cells();
    const bool useColumns = header.UseColumns();
    const TLTPaintOptions paint = FTree.TreeOptions().PaintOptions();
    const bool horzLines = paint.Contains(TLTPaintOption::toShowHorzGridLines);
    const bool vertLines = paint.Contains(TLTPaintOption::toShowVertGridLines);
    // Both %1 places take the margin: 4 gives "padding-left: 4px; padding-right: 4px;".
    const QString padding = QStringLiteral("padding-left: %1px; padding-right: %1px;").arg(FTree.Margin());
    const QString indentText = QString::number(FTree.Indent());
    const QStringView lineStyle = FTree.LineStyle == TLTLineStyle::lsSolid ? QStringView(u"solid;") : QStringView(u"dotted;");
    uint32_t maxLevel;
    // Counts only nodes that pass the export mode. A node refused later by its before-export
    // handler has still been counted, so the main column may span more cells than the rows need.
    if (!MaxLevel(Source, true, maxLevel)) return {};
    const TColumnIndex mainColumn = FTree.MainColumn();

    B.Add(u"<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><style type=\"text/css\">");
    B.AddNewLine();
    // The table and its node rows refer to this style by class and the heading row to the next
    // one, so a cell needs a style of its own only when its font differs.
    WriteStyle(B, u"default", FTree.Font());
    B.AddNewLine();
    WriteStyle(B, u"header", header.Font());
    B.AddNewLine();
    if (horzLines) {
        B.Add(u".noborder{ border-bottom:1px; border-left: 0px; border-right: 0px; border-top: 1px;border-style:");
        B.Add(lineStyle);
    } else {
        B.Add(u".noborder{border-style: none;");
    }
    B.Add(padding);
    B.Add(u"}");
    B.AddNewLine();
    B.Add(u".normalborder {vertical-align: top; ");
    B.Add(vertLines ? QStringView(u"border-right: 1px; border-left: 1px; ")
                    : QStringView(u"border-right: none; border-left:none; "));
    B.Add(horzLines ? QStringView(u"border-top: 1px; border-bottom: 1px; ")
                    : QStringView(u"border-top:none; border-bottom: none;"));
    B.Add(u"border-width: thin; border-style: ");
    B.Add(lineStyle);
    B.Add(padding);
    B.Add(u"}</style>");
    B.AddNewLine();
    B.Add(u"<table class=\"default\" style=\"border-collapse: collapse;\" bgcolor=");
    WriteColorAsHex(B, FTree.Color());
    B.Add(u" ");
    if (!Caption.isEmpty()) {
        B.Add(u"caption=\"");
        AddHTMLText(B, Caption);
        B.Add(u"\"");
    }
    if (FTree.BorderStyle() != TBorderStyle::bsNone) {
        B.Add(u" border=\"");
        // A border width of 0 still gives border="1" once the tree has a border style.
        AddNumber(B, FTree.BorderWidth() + 1);
        B.Add(u"\" frame=box");
    }
    B.Add(u" cellspacing=\"0\">");
    B.AddNewLine();

    // With columns in use every cell carries a column, so c.Column needs no test inside this
    // block.
    if (useColumns) {
        FTree.DoBeforeHeaderExport(etHTML);
        if (!FAlive.alive()) return {};
        B.Add(u"<tr class=\"header\" style=\"");
        B.Add(padding);
        B.Add(u"\">");
        B.AddNewLine();
        for (const TCell& c : cells) {
            FTree.DoBeforeColumnExport(etHTML, c.Column);
            if (!FAlive.alive()) return {};
            B.Add(u"<th height=\"");
            AddNumber(B, header.Height());
            B.Add(u"px\"");
            const bool rtl = c.Column->UseRightToLeftReading();
            // The caption has its own alignment, separate from that of the cells, but is mirrored
            // by the same rule.
            const TAlignment a = Mirrored(c.Column->CaptionAlignment(), rtl);
            if (rtl) B.Add(u" dir=\"rtl\"");
            B.Add(a == TAlignment::taRightJustify ? QStringView(u" align=right")
                  : a == TAlignment::taCenter     ? QStringView(u" align=center")
                                                  : QStringView(u" align=left"));
            // The main column is as wide as the deepest indentation plus the text cell. With a
            // greatest level of 3 the heading spans 4; a node at level 1 writes one filler and a
            // cell spanning 3, a node at level 3 writes three fillers and a plain cell.
            if (maxLevel > 0 && c.Index == mainColumn) {
                B.Add(u" colspan=\"");
                AddNumber(B, maxLevel + 1);
                B.Add(u"\"");
            }
            B.Add(u" bgcolor=");
            WriteColorAsHex(B, plat::clBtnFace);
            B.Add(u" width=\"");
            AddNumber(B, c.Column->Width());
            B.Add(u"px\">");
            AddHTMLText(B, c.Column->Text());
            B.Add(u"</th>");
            FTree.DoAfterColumnExport(etHTML, c.Column);
            if (!FAlive.alive()) return {};
        }
        B.Add(u"</tr>");
        B.AddNewLine();
        FTree.DoAfterHeaderExport(etHTML);
        if (!FAlive.alive()) return {};
    }

    const bool showStatic = ShowStaticText();
    TVSTGetCellTextEventArgs e;
    PLazyNode node;
    TGetNextNodeProc next;
    if (!GetRenderStartValues(Source, node, next)) return {};
    while (node && !FTree.OperationCanceled()) {
        // The handler is asked only about nodes that pass the export mode. It also answers false
        // when the tree was freed, so the tree is checked before the answer is taken as a refusal.
        const bool exported = CanExportNode(node) && FTree.DoBeforeNodeExport(etHTML, node);
        if (!FAlive.alive()) return {};
        if (!exported) {
            if (!StepTo(node, next)) return {};
            continue;
        }
        const uint32_t level = FTree.GetNodeLevel(node);
        B.Add(u" <tr class=\"default\">");
        B.AddNewLine();
        for (const TCell& c : cells) {
            // Must come before the cell's tag, which takes its style from the canvas font set
            // here.
            if (!CellFont(node, c.Index)) return {};
            const bool main = c.Index == mainColumn;
            // A column that uses its parent's colour gets no bgcolor, so the colour of the table
            // shows.
            const bool columnColor = c.Column && !c.Column->Options().Contains(TLTColumnOption::coParentColor);
            if (main) {
                // One empty cell a level stands in for the indentation, placed in front of the
                // main column's cell wherever that column is.
                for (uint32_t i = 0; i < level; ++i) {
                    if (columnColor) {
                        B.Add(u"<td class=\"noborder\" width=\"");
                        B.Add(indentText);
                        B.Add(u"\" height=\"");
                        uint32_t height;
                        // Measuring may run a handler, so even this number can end the export.
                        if (!NodeHeight(node, height)) return {};
                        AddNumber(B, height);
                        B.Add(u"px\" bgcolor=");
                        WriteColorAsHex(B, c.Column->Color());
                        B.Add(u">&nbsp;</td>");
                    } else if (i == 0) {
                        B.Add(u" <td height=\"");
                        uint32_t height;
                        if (!NodeHeight(node, height)) return {};
                        AddNumber(B, height);
                        B.Add(u"px\" class=\"normalborder\">&nbsp;</td>");
                    } else {
                        B.Add(u" <td>&nbsp;</td>");
                    }
                }
            }
            // Style and class may stand together on the cell; the inline font then overrides the
            // one inherited from the table.
            if (FTree.FFontChanged) {
                B.Add(u" <td class=\"normalborder\" ");
                WriteStyle(B, {}, FTree.Canvas().Font());
                B.Add(u" height=\"");
            } else {
                B.Add(u" <td class=\"normalborder\"  height=\"");
            }
            uint32_t height;
            if (!NodeHeight(node, height)) return {};
            AddNumber(B, height);
            B.Add(u"px\"");
            bool rtl;
            const TAlignment a = CellAlignment(c, rtl);
            if (rtl) B.Add(u" dir=\"rtl\"");
            B.Add(a == TAlignment::taRightJustify ? QStringView(u" align=right")
                  : a == TAlignment::taCenter     ? QStringView(u" align=center")
                                                  : QStringView(u" align=left"));
            // The test also guards the unsigned subtraction: a node deeper than the counted
            // maximum would wrap around to a huge span. At the greatest level the span would be 1
            // and is left out.
            if (main && maxLevel > 0 && level < maxLevel) {
                B.Add(u" colspan=\"");
                AddNumber(B, maxLevel - level + 1);
                B.Add(u"\"");
            }
            if (columnColor) {
                B.Add(u" bgcolor=");
                WriteColorAsHex(B, c.Column->Color());
            }
            B.Add(u">");
            if (!GetText(e, node, c.Index, etHTML)) return {};
            // Cell texts come from the program and are data, so markup in them shows as text.
            AddHTMLText(B, e.CellText);
            if (!e.StaticText.isEmpty() && showStatic) {
                B.Add(u" ");
                AddHTMLText(B, e.StaticText);
            }
            B.Add(u"</td>");
        }
        FTree.DoAfterNodeExport(etHTML, node);
        if (!FAlive.alive()) return {};
        // When this fails the unfinished row does not matter, because the whole document is
        // dropped.
        if (!StepTo(node, next)) return {};
        B.Add(u" </tr>");
        B.AddNewLine();
    }
    B.Add(u"</table>");
    return B.TakeString();
}

// ---- RTF ----

void TLTExport::SelectFont(const QString& Name) {
    // Names are compared without regard to case, so "arial" and "Arial" share one table entry
    // under the spelling met first.
    int index = -1;
    for (int i = 0; i < FFonts.size(); ++i)
        if (FFonts[i].compare(Name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (index < 0) {
        FFonts << Name;
        // A new font is necessarily not the selected one, so its \f is written without a further
        // test.
        index = int(FFonts.size()) - 1;
    } else if (index == FFontIndex) {
        return;
    }
    FRTF->Add("\\f");
    AddNumber(*FRTF, index);
    FFontIndex = index;
}

void TLTExport::SelectColor(TColor Color) {
    // Colours are compared as given, before they are resolved: a symbolic colour and the equal RGB
    // value get two table entries.
    const auto at = std::find(FColors.begin(), FColors.end(), Color);
    int index = int(at - FColors.begin());
    if (at == FColors.end()) {
        FColors.push_back(Color);
    } else if (index == FColorIndex) {
        return;
    }
    FRTF->Add("\\cf");
    // The colour table opens with an empty entry, number 0, for the reader's default colour, so
    // the first colour of the list is \cf1.
    AddNumber(*FRTF, index + 1);
    FColorIndex = index;
}

namespace {
// Every UTF-16 unit as a Unicode escape with "?" for readers without Unicode; assembled in a
// local block, since a text writes ten times its length.
void AddRTFUnits(TBufferedRawByteString& B, QStringView Text) {
    char block[512];
    char* out = block;
    for (QChar c : Text) {
        // The longest escape: \u-32768\'3f.
        if (out > block + sizeof block - 16) {
            B.Add(QByteArrayView(block, out - block));
            out = block;
        }
        const char16_t u = c.unicode();
        // A line feed becomes a paragraph and a carriage return is dropped, so a CR LF pair makes
        // one break.
        if (u == 10) {
            std::memcpy(out, "{\\par}", 6);
            out += 6;
        } else if (u != 13) {
            *out++ = '\\';
            *out++ = 'u';
            // RTF takes the number as signed 16 bits: U+20AC is written as 8364, U+FFFD (65533) as
            // -3. A character outside the basic plane is written as its two surrogates, one escape
            // each.
            out = std::to_chars(out, out + 8, int(int16_t(u))).ptr;
            std::memcpy(out, "\\'3f", 4);
            out += 4;
        }
    }
    B.Add(QByteArrayView(block, out - block));
}
}  // namespace

void TLTExport::TextPlusFont(QStringView Text, const TFont& Font) {
    // An empty text writes no codes and adds neither its font nor its colour to the tables.
    if (Text.isEmpty()) return;
    const auto style = Font.Style();
    const bool underline = style.contains(plat::fsUnderline), italic = style.contains(plat::fsItalic),
               bold = style.contains(plat::fsBold);
    // The styles are switched on for this text and off again below, so no state for them has to be
    // kept between cells. Font, colour and size stay selected and are written when they change.
    if (underline) FRTF->Add("\\ul");
    if (italic) FRTF->Add("\\i");
    if (bold) FRTF->Add("\\b");
    SelectFont(Font.Name());
    SelectColor(Font.Color());
    // A font sized by its cell height in pixels has a size in points at the screen's resolution. The
    // height is unbounded (a header stream carries it); \fs takes half points in a 16-bit number.
    const int64_t points =
        Font.Size() >= 0 ? Font.Size() : (int64_t(Font.Height()) * 72 + FPixelsPerInch / 2) / FPixelsPerInch;
    // A height of 16 pixels at 96 dpi gives (16 * 72 + 48) / 96 = 12 points, written as \fs24. The
    // upper limit doubled is 32766, still within 16 bits; a negative result becomes 0.
    const int size = int(std::clamp<int64_t>(points, 0, 16383));
    if (size != FFontSize) {
        FRTF->Add("\\fs");
        AddNumber(*FRTF, size * 2);
        FFontSize = size;
    }
    // The space ends the last control word and is swallowed by the reader, so it does not appear
    // in the text.
    FRTF->Add(" ");
    AddRTFUnits(*FRTF, Text);
    if (underline) FRTF->Add("\\ul0");
    if (italic) FRTF->Add("\\i0");
    if (bold) FRTF->Add("\\b0");
}

namespace {
// A font name in the font table: group and escape characters escaped, ";" (which ends the name) and
// control characters as hex bytes, the rest of Unicode as in the text.
void AddRTFFontName(TBufferedRawByteString& B, QStringView Name) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (QChar c : Name) {
        const char16_t u = c.unicode();
        // These three have a meaning of their own in RTF, and a backslash in front makes them
        // plain characters.
        if (u == u'\\' || u == u'{' || u == u'}') {
            const char e[2] = {'\\', char(u)};
            B.Add(QByteArrayView(e, 2));
        } else if (u < 0x20 || u == u';' || u == 0x7F) {
            // A semicolon, 0x3B, becomes \'3b and so does not end the table entry early.
            const char e[4] = {'\\', '\'', Hex[u >> 4], Hex[u & 15]};
            B.Add(QByteArrayView(e, 4));
        } else if (u < 0x80) {
            const char e = char(u);
            B.Add(QByteArrayView(&e, 1));
        } else {
            // Line breaks cannot get here, since control characters were handled above, so no \par
            // lands in the font table.
            AddRTFUnits(B, QStringView(&c, 1));
        }
    }
}
}  // namespace

QByteArray TLTExport::ContentToRTF(TVSTTextSourceType Source) {
    TBufferedRawByteString B;
    // SelectFont, SelectColor and TextPlusFont write through this pointer. It leads to a local
    // buffer and must not be used beyond this call.
    FRTF = &B;
    // At least 1, because the resolution is a divisor in the twips and point computations.
    FPixelsPerInch = std::max(1, FTree.logicalDpiX());
    TLTHeader& header = FTree.Header();
    const std::vector<TCell> cells = Cells();
    const bool useColumns = header.UseColumns();
    const TColumnIndex mainColumn = FTree.MainColumn();
    // A twip is 1/1440 inch: 100 pixels at 96 dpi are 1500 twips.
    auto twips = [&](int64_t pixels) { return plat::Round(double(pixels) * 1440.0 / FPixelsPerInch); };

    B.Add("\\uc1\\trowd\\trgaph70");
    if (useColumns) {
        // \cellx takes the right edge of a cell measured from the row's start, so the widths are
        // summed in pixels and then converted. Columns of 100 and 50 pixels at 96 dpi end at 1500
        // and 2250, and rounding errors do not add up.
        int64_t w = 0;
        for (const TCell& c : cells) {
            w += c.Column->Width();
            B.Add("\\cellx");
            AddNumber(B, twips(w));
        }
    } else {
        B.Add("\\cellx");
        AddNumber(B, twips(FTree.viewport()->width()));
    }
    // Left is written out for the heading, where a single \pard serves all cells and the previous
    // alignment would go on. Node cells start with their own \pard, which already resets to left.
    auto addAlignment = [&](TAlignment a, bool left) {
        if (a == TAlignment::taRightJustify)
            B.Add("\\qr");
        else if (a == TAlignment::taCenter)
            B.Add("\\qc");
        else if (left)
            B.Add("\\ql");
    };
    if (useColumns) {
        FTree.DoBeforeHeaderExport(etRTF);
        if (!FAlive.alive()) return {};
        B.Add("\\pard\\intbl");
        for (const TCell& c : cells) {
            FTree.DoBeforeColumnExport(etRTF, c.Column);
            if (!FAlive.alive()) return {};
            addAlignment(Mirrored(c.Column->CaptionAlignment(), c.Column->UseRightToLeftReading()), true);
            TextPlusFont(c.Column->Text(), header.Font());
            B.Add("\\cell");
            FTree.DoAfterColumnExport(etRTF, c.Column);
            if (!FAlive.alive()) return {};
        }
        B.Add("\\row");
        FTree.DoAfterHeaderExport(etRTF);
        if (!FAlive.alive()) return {};
    }

    const bool showStatic = ShowStaticText();
    // The tabs are rebuilt only when the level changes; neighbouring nodes often share it. Level 0
    // and an empty string belong together at the start.
    uint32_t lastLevel = 0;
    QByteArray tabs;
    TVSTGetCellTextEventArgs e;
    PLazyNode node;
    TGetNextNodeProc next;
    if (!GetRenderStartValues(Source, node, next)) return {};
    while (node && !FTree.OperationCanceled()) {
        const bool exported = CanExportNode(node) && FTree.DoBeforeNodeExport(etRTF, node);
        if (!FAlive.alive()) return {};
        if (!exported) {
            if (!StepTo(node, next)) return {};
            continue;
        }
        for (const TCell& c : cells) {
            if (!GetText(e, node, c.Index, etRTF)) return {};
            B.Add("\\pard\\intbl");
            bool rtl;
            addAlignment(CellAlignment(c, rtl), false);
            // After the text handler and before TextPlusFont, which reads the canvas font this
            // call prepares.
            if (!CellFont(node, c.Index)) return {};
            if (c.Index == mainColumn) {
                const uint32_t level = FTree.GetNodeLevel(node);
                if (level != lastLevel) {
                    lastLevel = level;
                    tabs = QByteArray("\\tab").repeated(level);
                }
                if (level >= 1) {
                    B.Add(tabs);
                    // Ends the \tab control word, so the text that follows is not read as part of
                    // it.
                    B.Add(" ");
                }
            }
            TextPlusFont(e.CellText, FTree.Canvas().Font());
            if (!e.StaticText.isEmpty() && showStatic) {
                // The font is not reset in between: the handler gets the canvas font as the normal
                // text left it and may change it for the static text.
                FTree.DoPaintText(node, &FTree.Canvas(), c.Index, TVSTTextType::ttStatic);
                if (!FAlive.alive()) return {};
                TextPlusFont(QString(QChar(u' ') + e.StaticText), FTree.Canvas().Font());
            }
            B.Add("\\cell");
        }
        B.Add("\\row");
        B.AddNewLine();
        FTree.DoAfterNodeExport(etRTF, node);
        if (!FAlive.alive()) return {};
        if (!StepTo(node, next)) return {};
    }
    // Leaves the table: the last paragraph stands outside any row.
    B.Add("\\pard\\par");

    // Goes through the fonts in list order, so the numbers here match the \f numbers already
    // written in the body.
    TBufferedRawByteString prefix;
    prefix.Add("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl");
    for (int i = 0; i < FFonts.size(); ++i) {
        prefix.Add("{\\f");
        AddNumber(prefix, i);
        prefix.Add(" ");
        AddRTFFontName(prefix, FFonts[i]);
        prefix.Add(";}");
    }
    // The semicolon right after the keyword is the empty entry 0 that SelectColor counts past.
    prefix.Add("}{\\colortbl;");
    for (TColor color : FColors) {
        // Symbolic colours are resolved here, when the table is written.
        const TColor rgb = plat::ColorToRGB(color);
        prefix.Add("\\red");
        AddNumber(prefix, plat::GetRValue(rgb));
        prefix.Add("\\green");
        AddNumber(prefix, plat::GetGValue(rgb));
        prefix.Add("\\blue");
        AddNumber(prefix, plat::GetBValue(rgb));
        prefix.Add(";");
    }
    prefix.Add("}");
    // In twips, wider than high: 15840 by 12240 is 11 by 8.5 inches. The margins of 720 are half
    // an inch each.
    prefix.Add(QLocale().measurementSystem() == QLocale::MetricSystem ? "\\paperw16840\\paperh11907"
                                                                        : "\\paperw15840\\paperh12240");
    prefix.Add("\\margl720\\margr720\\margt720\\margb720");
    FRTF = nullptr;
    // The tables are known only now: the prefix goes in front of the body.
    QByteArray document = prefix.TakeString();
    // Room for both parts and the closing brace, so appending the body does not reallocate.
    document.reserve(document.size() + qsizetype(B.Length()) + 1);
    document += B.TakeString();
    // Closes the group opened by {\rtf1.
    document += '}';
    return document;
}

// ---- Text ----

void TLTExport::AddQuotedIfNeeded(TBufferedString& B, QStringView Text, bool ByCSV) {
    // An empty separator occurs in no text (though every text "contains" it).
    const bool quote = (!FSeparator.isEmpty() && Text.contains(FSeparator)) ||
                       (ByCSV && (Text.contains(u'"') || Text.contains(u'\r') || Text.contains(u'\n')));
    // An unquoted text goes out unchanged, even with quotes in it when the caller did not ask for
    // CSV.
    if (!quote) {
        B.Add(Text);
        return;
    }
    B.Add(u'"');
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i] == u'"') {
            // The run includes the quote itself and the next line adds another, which doubles it:
            // a"b becomes "a""b" with the outer quotes.
            B.Add(Text.sliced(start, i - start + 1));
            B.Add(u'"');
            start = i + 1;
        }
    B.Add(Text.sliced(start));
    B.Add(u'"');
}

QString TLTExport::ContentToText(TVSTTextSourceType Source, const QString& Separator, bool CSV) {
    TBufferedString B;
    FSeparator = Separator;
    const bool useColumns = FTree.Header().UseColumns();
    // Left empty without columns, where the node lines below take their own branch.
    const std::vector<TCell> cells = useColumns ? Cells() : std::vector<TCell>{};
    const TLazyTreeColumn* lastColumn = cells.empty() ? nullptr : cells.back().Column;
    const TColumnIndex mainColumn = FTree.MainColumn();
    uint32_t maxLevel;
    // Counts every node of the source, because the text export does not apply the export mode.
    if (!MaxLevel(Source, false, maxLevel)) return {};
    // As many separators as the deepest level. With a greatest level of 2, a level 1 node has one
    // separator before its main text and one after it, matching the two behind the heading.
    const QString indent = Separator.repeated(maxLevel);
    auto separators = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) B.Add(Separator);
    };

    if (useColumns) {
        for (const TCell& c : cells) {
            // Captions are quoted for CSV alone; in plain text a caption holding the separator
            // goes out as it is.
            if (CSV)
                AddQuotedIfNeeded(B, c.Column->Text(), true);
            else
                B.Add(c.Column->Text());
            // The level fillers follow the main column wherever it stands, as on every node line.
            if (c.Index == mainColumn) B.Add(indent);
            // A separator stands between values, so the last column gets none.
            if (c.Column != lastColumn) B.Add(Separator);
        }
        B.AddNewLine();
    }
    const bool showStatic = ShowStaticText();
    TVSTGetCellTextEventArgs e;
    QString cell;
    PLazyNode node;
    TGetNextNodeProc next;
    if (!GetRenderStartValues(Source, node, next)) return {};
    while (node && !FTree.OperationCanceled()) {
        const uint32_t level = FTree.GetNodeLevel(node);
        if (useColumns) {
            for (const TCell& c : cells) {
                if (!GetText(e, node, c.Index, etText)) return {};
                const bool main = c.Index == mainColumn;
                if (main) separators(level);
                if (!e.StaticText.isEmpty() && showStatic) {
                    // Joined before quoting, so both texts form one value with a single pair of
                    // quotes.
                    cell = e.CellText;
                    cell += u' ';
                    cell += e.StaticText;
                    AddQuotedIfNeeded(B, cell, CSV);
                } else {
                    AddQuotedIfNeeded(B, e.CellText, CSV);
                }
                // A node a handler added or showed during the walk may lie deeper than the levels
                // counted before it: it gets no fillers rather than a wrapped count.
                if (main && level < maxLevel) separators(maxLevel - level);
                if (c.Column != lastColumn) B.Add(Separator);
            }
        } else {
            if (!GetText(e, node, NoColumn, etText)) return {};
            // Without columns the level shows as leading separators alone; nothing is filled up
            // behind the text.
            separators(level);
            if (CSV)
                AddQuotedIfNeeded(B, e.CellText, true);
            else
                B.Add(e.CellText);
        }
        if (!StepTo(node, next)) return {};
        B.AddNewLine();
    }
    return B.TakeString();
}

// ---- CSV file ----

bool TLTExport::SaveToCSVFile(const QString& FileNameWithPath, bool IncludeHeading) {
    // An empty name is answered with false before any text is asked for; a failing write raises an
    // error further down.
    if (FileNameWithPath.isEmpty()) return false;
    TBufferedString B;
    // Quotes every value, whether it needs it or not, and doubles the quotes inside: a"b becomes
    // "a""b". The separator here is a fixed comma, not the tree's list separator.
    auto quoted = [&](QStringView Text) {
        B.Add(u'"');
        for (QChar c : Text) {
            if (c == u'"') B.Add(c);
            B.Add(c);
        }
        B.Add(u'"');
    };
    // Goes through the columns by index, hidden ones included, unlike the exports that use the
    // visible columns.
    const TLazyTreeColumns& columns = FTree.Header().Columns();
    const int count = columns.Count();
    if (IncludeHeading) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) B.Add(u',');
            quoted(columns[i].Text());
        }
        B.AddNewLine();
    }
    // The walk goes on by siblings from the first node, so child nodes are not written.
    PLazyNode node = Core().GetFirst();
    if (!FAlive.alive()) return false;
    while (node) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) B.Add(u',');
            const QString text = FTree.Text(node, i);
            if (!FAlive.alive()) return false;
            // An empty cell is written as a quoted space.
            quoted(text.isEmpty() ? QStringView(u" ") : QStringView(text));
        }
        B.AddNewLine();
        node = Core().GetNextSibling(node);
        if (!FAlive.alive()) return false;
    }
    // The system code page here is the locale's, UTF-8: every text is written as it is.
    QString error;
    // Happens after the whole text is assembled, so a handler that ends the export early leaves
    // the target file untouched.
    if (!plat::atomicWrite(FileNameWithPath, B.TakeString().toUtf8(), &error))
        throw EStreamError("Cannot create file \"" + FileNameWithPath.toStdString() + "\". " + error.toStdString());
    return true;
}

// ---- Custom ----

void TLTExport::ContentToCustom(TVSTTextSourceType Source) {
    // Writes nothing itself: it calls the program's events in a fixed order and the handlers make
    // the output. The first node is fetched before the tree's opening event is raised.
    PLazyNode node;
    TGetNextNodeProc next;
    if (!GetRenderStartValues(Source, node, next)) return;
    FTree.DoBeforeTreeExport(etCustom);
    if (!FAlive.alive()) return;
    TLTHeader& header = FTree.Header();
    // Asks for a visible header as well, whereas HTML and RTF write their heading whenever columns
    // are in use.
    if (header.UseColumns() && header.Options().Contains(TLTHeaderOption::hoVisible)) {
        FTree.DoBeforeHeaderExport(etCustom);
        if (!FAlive.alive()) return;
        for (TLazyTreeColumn* c : header.Columns().GetVisibleColumns()) {
            FTree.DoBeforeColumnExport(etCustom, c);
            if (!FAlive.alive()) return;
            FTree.DoColumnExport(etCustom, c);
            if (!FAlive.alive()) return;
            FTree.DoAfterColumnExport(etCustom, c);
            if (!FAlive.alive()) return;
        }
        FTree.DoAfterHeaderExport(etCustom);
        if (!FAlive.alive()) return;
    }
    while (node && !FTree.OperationCanceled()) {
        // A node outside the export mode raises no event at all, but the walk still continues from
        // it.
        if (CanExportNode(node)) {
            FTree.DoBeforeNodeExport(etCustom, node);
            if (!FAlive.alive()) return;
            FTree.DoNodeExport(etCustom, node);
            if (!FAlive.alive()) return;
            FTree.DoAfterNodeExport(etCustom, node);
            if (!FAlive.alive()) return;
        }
        if (!StepTo(node, next)) return;
    }
    // Skipped when the tree has gone, but still raised after a cancelled walk, so handlers can
    // finish what they opened. No check follows, since the tree is not used again here.
    FTree.DoAfterTreeExport(etCustom);
}

// ---- The tree's entry points ----

QString TCustomLazyStringTree::ContentToHTML(TVSTTextSourceType Source, const QString& Caption) {
    // The export object is a temporary inside the lambda, so its locks on nodes and columns are
    // released before the operation is closed.
    return WithExportOperation(*this, [&] { return TLTExport(*this).ContentToHTML(Source, Caption); });
}

QByteArray TCustomLazyStringTree::ContentToRTF(TVSTTextSourceType Source) {
    return WithExportOperation(*this, [&] { return TLTExport(*this).ContentToRTF(Source); });
}

QString TCustomLazyStringTree::ContentToText(TVSTTextSourceType Source, const QString& Separator) {
    return WithExportOperation(*this, [&] { return TLTExport(*this).ContentToText(Source, Separator, false); });
}

// Runs outside the long operation the other exports open, and its loop does not look at
// cancellation.
bool TCustomLazyStringTree::SaveToCSVFile(const QString& FileNameWithPath, bool IncludeHeading) {
    // False with nothing written when the tree went while its texts were asked for.
    return TLTExport(*this).SaveToCSVFile(FileNameWithPath, IncludeHeading);
}

void TCustomLazyStringTree::ContentToCustom(TVSTTextSourceType Source) {
    WithExportOperation(*this, [&] {
        TLTExport(*this).ContentToCustom(Source);
        // A value for WithExportOperation, which needs a result it can store.
        return true;
    });
}

namespace {
QString CSVText(TCustomLazyStringTree& Tree, TVSTTextSourceType Source) {
    // Same walk as the plain text form, but with the tree's own list separator and CSV quoting.
    return WithExportOperation(Tree, [&] { return TLTExport(Tree).ContentToText(Source, Tree.ListSeparator(), true); });
}
bool IsRTFFormat(uint16_t Format) {
    // Looked up once; a registered name keeps its number for the life of the process.
    static const uint16_t rtf = FormatId(u"Rich Text Format"), plain = FormatId(u"Rich Text Format Without Objects");
    return Format == rtf || Format == plain;
}
}  // namespace

// Gives the data in its classic clipboard form, with a terminating zero. RenderOLEData serves the
// same formats without one.
QByteArray TCustomLazyStringTree::ContentToClipboard(uint16_t Format, TVSTTextSourceType Source) {
    static const uint16_t csv = FormatId(u"CSV"), html = FormatId(u"HTML Format");
    // The exports reach the program's handlers: a tree they freed gives no data.
    const plat::TWatch self(this);
    QByteArray block;
    if (Format == lazytree::CF_TEXT) {
        const QString text = ContentToText(Source, u'\t');
        if (!self.alive()) return {};
        block = plat::toWindows1252(text);
    } else if (Format == lazytree::CF_UNICODETEXT) {
        const QString text = ContentToText(Source, u'\t');
        if (!self.alive()) return {};
        // Two bytes a unit and two for the final zero: "ab" takes 6 bytes. The early return keeps
        // the single zero byte of the 8-bit forms from being added.
        block.resize(text.size() * 2 + 2);
        qToLittleEndian<char16_t>(text.utf16(), text.size(), block.data());
        block[block.size() - 2] = 0;
        block[block.size() - 1] = 0;
        return block;
    } else if (Format == csv) {
        const QString text = CSVText(*this, Source);
        if (!self.alive()) return {};
        block = plat::toWindows1252(text);
    } else if (IsRTFFormat(Format)) {
        block = ContentToRTF(Source);
        if (!self.alive()) return {};
    } else if (Format == html) {
        block = ContentToHTML(Source).toUtf8();
        if (!self.alive()) return {};
        // Works on the UTF-8 bytes, because the envelope's offsets count bytes, not characters.
        lazytree::MakeCFHTMLData(block);
    } else {
        // An unknown format gives an empty block, without even the terminating zero.
        return {};
    }
    block.append('\0');
    return block;
}

bool TCustomLazyStringTree::RenderOLEData(const TFormatEtc& FormatEtcIn, QByteArray& Medium, bool ForClipboard) {
    // The render handler and the node writers are the program's code: a tree they freed renders nothing more.
    const plat::TWatch self(this);
    // The base class goes first; when it has rendered the format, nothing here runs.
    const bool rendered = TBaseLazyTree::RenderOLEData(FormatEtcIn, Medium, ForClipboard);
    if (!self.alive()) return false;
    if (rendered) return true;
    static const uint16_t csv = FormatId(u"CSV"), html = FormatId(u"HTML Format");
    // The clipboard gets the nodes marked by cut or copy, a drag gets the current selection.
    const TVSTTextSourceType source = ForClipboard ? tstCutCopySet : tstSelected;
    const uint16_t format = FormatEtcIn.cfFormat;
    // The forms readers on this platform expect: UTF-8 text and the HTML document without the
    // envelope; only the "Plain text" form stays in Windows-1252.
    // A tree freed by a handler of the export renders nothing.
    auto gone = [&] {
        Medium.clear();
        return false;
    };
    try {
        if (format == lazytree::CF_TEXT) {
            Medium = plat::toWindows1252(ContentToText(source, u'\t'));
            if (!self.alive()) return gone();
        } else if (format == lazytree::CF_UNICODETEXT) {
            // UTF-8 here, while ContentToClipboard gives UTF-16 for the same format number.
            Medium = ContentToText(source, u'\t').toUtf8();
            if (!self.alive()) return gone();
        } else if (format == csv) {
            Medium = CSVText(*this, source).toUtf8();
            if (!self.alive()) return gone();
        } else if (IsRTFFormat(format)) {
            Medium = ContentToRTF(source);
            if (!self.alive()) return gone();
        } else if (format == html) {
            Medium = ContentToHTML(source).toUtf8();
            if (!self.alive()) return gone();
        } else {
            // Nothing has been rendered and Medium stays as the base class left it.
            return false;
        }
    } catch (...) {
        // The reader gets no data and cannot be told why; the count keeps the failure visible.
        if (self.alive()) NoteSuppressedError();
        // A partly filled medium must not pass for data.
        Medium.clear();
        return false;
    }
    return true;
}

// ---- Export events ----

void TBaseLazyTree::DoBeforeTreeExport(TLTExportType Type) {
    // The answer changes nothing here, as this is the last step; the export checks its own watch
    // after the call. The same holds for the other events without a result.
    if (!plat::callOut(this, OnBeforeTreeExport, this, Type)) return;
}
void TBaseLazyTree::DoAfterTreeExport(TLTExportType Type) {
    (void)plat::callOut(this, OnAfterTreeExport, this, Type);
}
void TBaseLazyTree::DoBeforeHeaderExport(TLTExportType Type) {
    (void)plat::callOut(this, OnBeforeHeaderExport, this, Type);
}
void TBaseLazyTree::DoAfterHeaderExport(TLTExportType Type) {
    if (!plat::callOut(this, OnAfterHeaderExport, this, Type)) return;
}
void TBaseLazyTree::DoBeforeColumnExport(TLTExportType Type, TLazyTreeColumn* Column) {
    if (!plat::callOut(this, OnBeforeColumnExport, this, Type, Column)) return;
}
void TBaseLazyTree::DoColumnExport(TLTExportType Type, TLazyTreeColumn* Column) {
    (void)plat::callOut(this, OnColumnExport, this, Type, Column);
}
void TBaseLazyTree::DoAfterColumnExport(TLTExportType Type, TLazyTreeColumn* Column) {
    if (!plat::callOut(this, OnAfterColumnExport, this, Type, Column)) return;
}
bool TBaseLazyTree::DoBeforeNodeExport(TLTExportType Type, PLazyNode Node) {
    // No handler means no objection: the node is exported.
    if (!OnBeforeNodeExport) return true;
    bool go = true;
    // False here means the tree was freed, not that the handler refused; callers tell the two
    // apart by checking the tree first.
    if (!plat::runOut(this, [&] { go = OnBeforeNodeExport(this, Type, Node); })) return false;
    return go;
}
bool TBaseLazyTree::DoNodeExport(TLTExportType Type, PLazyNode Node) {
    // Answers like the event before the node: true without a handler, false when the tree was
    // freed, otherwise what the handler said.
    if (!OnNodeExport) return true;
    bool go = true;
    if (!plat::runOut(this, [&] { go = OnNodeExport(this, Type, Node); })) return false;
    return go;
}
void TBaseLazyTree::DoAfterNodeExport(TLTExportType Type, PLazyNode Node) {
    if (!plat::callOut(this, OnAfterNodeExport, this, Type, Node)) return;
}

// ---- The clipboard's HTML envelope ----

void lazytree::MakeCFHTMLData(QByteArray& HTML) {
    // The offsets below rely on the lengths of these texts: the doctype's 62 bytes and the head's
    // 110 make 172, and the tail's 32 make 204. Changing a text means changing those numbers.
    static constexpr char Doctype[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    static constexpr char Head[] =
        "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
        "<!--StartFragment-->";
    static constexpr char Tail[] = "<!--EndFragment--></body></html>";
    const qsizetype length = HTML.size();
    // The numbers take eight digits, more when the largest needs them: the header then grows by
    // four bytes a digit (one for each number) and every offset counts it.
    int digits = 8;
    // The five header lines take 97 bytes with eight-digit numbers. The lambda reads digits anew
    // at each call, so the loop below sees the header grow along with the numbers.
    const auto header = [&] { return qsizetype(97 + 4 * (digits - 8)); };
    while (QByteArray::number(header() + 204 + length).size() > digits) ++digits;
    const qsizetype start = header();
    // Copies digits, so it has to be created after the loop has settled the width. Padding with
    // zeros keeps the header at the length just computed.
    auto line = [digits](const char* Name, qsizetype Value) {
        return QByteArray(Name) + QByteArray::number(Value).rightJustified(digits, '0') + "\r\n";
    };
    // Offsets count from the first byte of the header. A fragment of 100 bytes gives StartHTML 97,
    // EndHTML 401, StartFragment 269 and EndFragment 369.
    QByteArray out = "Version:1.0\r\n" + line("StartHTML:", start) + line("EndHTML:", start + 204 + length) +
                     line("StartFragment:", start + 172) + line("EndFragment:", start + 172 + length);
    out.reserve(start + 204 + length);
    out += Doctype;
    out += Head;
    out += HTML;
    out += Tail;
    HTML = std::move(out);
}
