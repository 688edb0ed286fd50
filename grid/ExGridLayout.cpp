// Cell layout and text metrics, the small hooks around them, and the grid's look and URL display.
#include "controls/ExHTMLRender.h"
#include "platform/CallOut.h"
#include "controls/ExHTMLUtil.h"
#include "controls/RtfRead.h"
#include "controls/ExUtil.h"
#include "controls/TextCase.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/Format.h"
#include "platform/ImageList.h"

#include <QtMath>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// ClassifyNumberText's answers that are numbers: whole, with separators, scientific.
bool isNumberClass(int c) { return c == 0 || c == 1 || c == 5; }

// A wide-encoded text that stands for a formula.
bool isWideFormula(const QString& s) {
    return s.size() > 3 && s[0] == u'|' && s[1] == u'\\' && s[3] == u'=';
}

}  // namespace

// ---------------------------------------------------------------- alignment and fonts

std::pair<TAlignment, TVAlignment> TExStringGrid::GetCellAlignment(int ACol, int ARow) {
    TAlignment ha = FDefaultAlignment;
    TVAlignment va = FVAlignment;
    bool formula = false;
    if (FAutoNumAlign) {
        // The display and calculation handlers may free the grid: the defaults then stand.
        QString s;
        if (!ReadCellEx(ACol, ARow, s)) return {ha, va};
        formula = s.startsWith(u'=');
        if ((formula || isWideFormula(s)) && !GetCellTextForCalc(ACol, ARow, s)) return {ha, va};
        if (isNumberClass(ClassifyNumberText(s.trimmed()))) ha = taRightJustify;
    }
    // A cell standing in for a base whose row is hidden aligns as the base.
    if (const TCellProperties* p = ShownProps(ACol, ARow); p && !formula) ha = p->Alignment();
    // untouched after: the alignment goes back as values; the caller watches the grid
    GetCellAlign(ACol, ARow, ha, va);
    return {ha, va};
}

bool TExStringGrid::GetFontProperties(int ACol, int RCol, int ARow, plat::TGridDrawState& AState, plat::TFont& AFont,
                                      plat::TBrush& ABrush, bool) {
    bool fixed = false;
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] { IsFixedCell(RCol, ARow, fixed); })) return false;
    fixed = fixed || ACol < FixedCols() || ARow < FixedRows();
    // Made up in a scratch font and handed over once: the caller's font may report its change to a
    // handler, which may free the grid.
    plat::TQuietFont font;
    font.Assign(fixed ? FFixedFont : Font());
    if (CellHasProperties(RCol, ARow)) {
        const TCellProperties* p = GridObjects(RCol, ARow);
        if (p->FontColor() != plat::clNone) font.SetColor(p->FontColor());
        if (!p->FontStyle().empty()) font.SetStyle(p->FontStyle());
        if (p->FontSize() != 0) font.SetSize(p->FontSize());
        if (!p->FontName().isEmpty()) font.SetName(p->FontName());
    }
    if (!plat::runOut(alive, [&] { AFont.Assign(font); })) return false;
    return plat::runOut(alive, [&] { GetCellColor(RCol, ARow, AState, ABrush, AFont); });
}

// ---------------------------------------------------------------- text size

QSize TExStringGrid::GetCellTextSize(int ACol, int ARow, bool VS, bool SB) {
    return CalcCellTextSize(ACol, DisplColIndex(ACol), ARow, VS, SB);
}

QSize TExStringGrid::CalcCellTextSize(int ACol, int DisplayCol, int ARow, bool VS, bool SB) {
    // The cell's text handlers may free the grid: the size is then nothing.
    const plat::TWatch alive(this);
    QString text = GetFormattedCell(ACol, ARow);
    if (!alive.alive()) return {};
    const int kind = ClassifyCellText(text, FEnableHTML);
    plat::TCanvas& cv = Canvas();
    const plat::TFont keptFont = cv.Font();
    plat::TGridDrawState state;
    plat::TBrush brush;
    // The cell's own font values are read at its real column.
    if (!GetFontProperties(DisplayCol, ACol, ARow, state, cv.Font(), brush, true)) return {};
    if ((DisplayCol < FixedCols() || ARow < FixedRows()) && FActiveCellShow &&
        FActiveCellFont.Style().contains(plat::fsBold)) {
        plat::TFontStyles st = cv.Font().Style();
        st.include(plat::fsBold);
        cv.Font().SetStyle(st);
    }
    cv.Font().SetSize(cv.Font().Size() + FZoomFactor);
    if (kind == 3 && !GetCellTextForCalc(ACol, ARow, text)) return {};

    plat::TRect r = CellRect(DisplayCol, ARow);
    if (r.IsEmpty()) {
        // Off screen: the cell's size from the axes.
        r = {0, 0, DisplayCol >= 0 && DisplayCol < ColCount() ? ColWidths(DisplayCol) : 0,
             ARow >= 0 && ARow < RowCount() ? RowHeights(ARow) : 0};
    }
    if (FXYOffsetTopLeftOnly) {
        r.Left += FXYOffset.x();
        r.Top += FXYOffset.y();
    } else {
        r.Left += FXYOffset.x();
        r.Top += FXYOffset.y();
        r.Right -= FXYOffset.x();
        r.Bottom -= FXYOffset.y();
    }
    if (SB) r.Right -= 17;

    QSize result;
    if (kind == 2 && !IsDesignTime()) {
        // RTF: the converter lays its content out for the cell (wrapped at the cell's width with the
        // grid's word wrap) and the size it asks for is the cell's.
        TExRichEdit& conv = *RichEdit();
        // The cell's display-text handler may free the grid: no size then (the caller watches it).
        if (!cellToRich(ACol, ARow, &conv)) return {};
        // The size asked for reaches the grid's own size handler, which may free it.
        QSize req;
        if (!plat::runOut(alive, [&] {
                // untouched after: the size is a value, used once the road has said the grid stands
                req = conv.RequestResize(FWordWrapEx ? std::max(0, r.Right - r.Left) : -1);
            }))
            return {};
        result = QSize(req.width(), req.height() + 4);
    } else if (kind == 1) {
        if (!VS) r.Right = 65535;
        r.Bottom = 65535;
        THTMLRenderIn in;
        in.Text = text;
        in.Rect = r;
        in.URLColor = FURLColor;
        in.Container = FPictureContainer;
        in.PictureCache = &FImageCache;
        in.WordWrap = VS;
        THTMLRenderOut out;
        // What the HTML reaches may free the grid, and its canvas with it.
        if (!plat::runOut(alive, [&] { RenderHTML(cv, in, out); })) return {};
        result = QSize(out.XSize + 2, out.YSize + 2);
    } else {
        int angle = 0;
        const bool rotated = IsRotated(ACol, ARow, angle);
        if (VS) {
            r.Left += 2;
            r.Top += 2;
            r.Right -= 2;
            r.Bottom -= 2;
            if (EditorMode() && RealColIndex(Col()) == ACol && Row() == ARow && text.endsWith(u'\n')) text += u'w';
            plat::TRect m = r;
            const unsigned flags = plat::DT_CALCRECT | plat::DT_EDITCONTROL | plat::DT_NOPREFIX | plat::DT_EXPANDTABS |
                                   (rotated ? plat::DT_SINGLELINE : plat::DT_WORDBREAK);
            const int h = cv.DrawText(text, m, flags);
            result = QSize(m.Right - r.Left, h);
        } else {
            // Lines end where the canvas ends them: at CR, CR LF or a lone LF. A single line ends at
            // its first CR and shows its line feeds as nothing.
            int w = 0;
            int64_t lines = 0;
            const auto measure = [&](QString line) {
                if (FURLShow && !FURLFull && ClassifyCellText(line, FEnableHTML) == 0) StripURLScheme(line);
                w = std::max(w, cv.TextWidth(line));
                ++lines;
            };
            if (!FMultilinecells) {
                QString first = text.left(text.indexOf(u'\r'));
                first.remove(u'\n');
                measure(std::move(first));
            } else {
                qsizetype from = 0;
                for (qsizetype i = 0; i <= text.size(); ++i) {
                    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
                    measure(text.mid(from, i - from));
                    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
                    from = i + 1;
                }
            }
            // A text of millions of lines asks for the tallest row there is, not a wrapped one.
            const int64_t h = int64_t(cv.TextHeight(QStringLiteral("gh"))) * lines;
            result = QSize(w, int(std::min<int64_t>(h, std::numeric_limits<int>::max())));
        }
        if (rotated) {
            const double a = angle * M_PI / 180.0;
            const double s = std::sin(a), c = std::cos(a);
            // Each product cut toward zero; the difference, not the sum.
            const int hs = std::abs(int(result.height() * s)), wc = std::abs(int(result.width() * c));
            const int hc = std::abs(int(result.height() * c)), ws = std::abs(int(result.width() * s));
            result = QSize(std::abs(hs - wc) + 12, std::abs(hc - ws) + 12);
        }
    }
    cv.Font().Assign(keptFont);
    return result;
}

// ---------------------------------------------------------------- formatted text

QString TExStringGrid::GetFormattedCell(int ACol, int ARow) {
    QString text;
    if (!ReadCellEx(ACol, ARow, text)) return {};
    if (!OnGetFloatFormat || !isNumberClass(ClassifyNumberText(text))) return text;
    bool isFloat = true;
    QString fmt = FFloatFormat;
    if (!plat::callOut(this, OnGetFloatFormat, this, ACol, ARow, isFloat, fmt)) return {};
    if (!isFloat || fmt.isEmpty()) return text;
    // The number is read again through the display handler, which may free the grid.
    const plat::TWatch alive(this);
    try {
        if (fmt.contains(u'd')) {
            const int whole = GetInts(ACol, ARow);
            if (!alive.alive()) return {};
            return plat::Format(fmt, {whole});
        }
        const double value = GetFloats(ACol, ARow);
        if (!alive.alive()) return {};
        return plat::Format(fmt, {value});
    } catch (const plat::Error&) {
        return text;
    } catch (const std::exception&) {
        return text;
    }
}

// ---------------------------------------------------------------- graphic layout

TCellGraphic* TExStringGrid::CellGraphicLayout(int ACol, int ARow, int& W, int& H, TCellHAlign& HAlign,
                                               TCellVAlign& VAlign, bool& DrawText) {
    W = H = 0;
    HAlign = haLeft;
    VAlign = vaTop;
    DrawText = true;
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return nullptr;
    HAlign = g->CellHAlign;
    VAlign = g->CellVAlign;
    const int check = FControlLook->CheckSize();
    const plat::TImageList* images = GetGridImages();
    switch (g->CellType) {
        case ctBitmap:
            if (g->CellBitmap) W = g->CellBitmap->Width(), H = g->CellBitmap->Height();
            break;
        case ctIcon:
            if (g->CellIcon) W = g->CellIcon->Width(), H = g->CellIcon->Height();
            break;
        case ctDataImage:
            DrawText = false;
            [[fallthrough]];
        case ctImageList:
            if (images) W = images->Width(), H = images->Height();
            break;
        case ctCheckBox:
        case ctTriStateCheckBox: W = H = check; break;
        case ctDataCheckBox:
        case ctVirtCheckBox:
        case ctRowCheckBox:
            W = H = check;
            DrawText = false;
            break;
        case ctRotated:
        case ctRadio:
        case ctProgress:
        case ctRangeIndicator:
        case ctXPProgress: DrawText = false; break;
        case ctImages:
            if (images && g->CellImages) {
                const int n = g->CellImages->Count();
                if (g->CellBoolean)
                    W = n * images->Width(), H = images->Height();
                else
                    W = images->Width(), H = n * images->Height();
            }
            break;
        case ctPicture:
        case ctFilePicture: {
            const int d = DisplColIndex(ACol);
            QPoint size;
            g->GetPictureSize(d >= 0 && d < ColCount() ? ColWidths(d) : 0, ARow >= 0 && ARow < RowCount() ? RowHeights(ARow) : 0,
                              pictureSize(*g), size);
            W = size.x();
            H = size.y();
            break;
        }
        case ctButton:
        case ctBitButton:
            W = g->CellIndex & 0xFFFF;
            H = (g->CellIndex >> 16) & 0xFFFF;
            break;
        case ctProgressPie: W = H = 20; break;
        case ctInterface:
            if (const auto* d = dynamic_cast<const IGridCellDrawer*>(g->CellObject.data())) W = d->GetWidth(), H = d->GetHeight();
            break;
        case ctRadioButton: W = H = FControlLook->RadioSize() + 4; break;
        case ctShape: W = H = (ARow >= 0 && ARow < RowCount() ? RowHeights(ARow) : DefaultRowHeight()) - 2 * FXYOffset.y(); break;
        case ctRating:
            W = g->RatingStars() * 18;
            H = 16;
            DrawText = false;
            break;
        default: break;
    }
    return g;
}

// ---------------------------------------------------------------- hooks

bool TExStringGrid::SelectionChanged(int ALeft, int ATop, int ARight, int ABottom) {
    if (FLook == glVista || FLook == glWin7 || FLook == glOffice2007) RepaintRect(Selection());
    FSelChange = true;
    return plat::callOut(this, OnSelectionChanged, this, ALeft, ATop, ARight, ABottom);
}

bool TExStringGrid::AutoInsertRow(int ARow) {
    // The insertion reports the changed cells, whose handler may free the grid.
    if (!HasNodes()) return plat::runOut(this, [&] { InsertRows(ARow, 1); });
    if (GetParentRow(ARow) < 0) return goInsertNormalRow(RealRowIndex(ARow));
    return goInsertChildRow(RealRowIndex(ARow), 0);
}

bool TExStringGrid::AutoDeleteRow(int ARow) {
    // The handler hears the stored row the record had.
    const int realRow = RealRowIndex(ARow);
    // The removal reports the changed cells, whose handler may free the grid.
    const plat::TWatch alive(this);
    if (HasNodes()) {
        if (!(GetParentRow(ARow) < 0 ? goRemoveNormalRow(RealRowIndex(ARow)) : goRemoveChildRow(RealRowIndex(ARow))))
            return false;
    } else if (RowCount() - FixedRows() - FFixedFooters != 1 || FFixedRowAlways) {
        if (!plat::runOut(alive, [&] { RemoveRows(ARow, 1); })) return false;
    } else {
        if (!plat::runOut(alive, [&] { ClearRows(ARow, 1); })) return false;
    }
    return plat::callOut(alive, OnAutoDeleteRow, this, realRow);
}

bool TExStringGrid::FilterDone() { return plat::callOut(this, OnFilterDone, this); }

bool TExStringGrid::FixedEdit(int ACol, int ARow, TGridFixedCellEditor& AEditor, QStringList& Values) {
    return plat::callOut(this, OnFixedEdit, this, ACol, ARow, AEditor, Values);
}

bool TExStringGrid::GetCellTextForCalc(int ACol, int ARow, QString& Value) { return ReadCellEx(ACol, ARow, Value); }

bool TExStringGrid::GetSaveCellText(int ACol, int ARow, QString& Value) {
    const plat::TWatch alive(this);
    Value = FSaveVirtCells ? GetFormattedCell(ACol, ARow) : GridCells(ACol, ARow);
    if (!alive.alive()) return false;
    if (Value.isEmpty()) {
        // A check box's state as its check text: a plain box keeps its state in the Boolean, a
        // tri-state box in its three-way state.
        const TCellGraphic* g = ownGraphic(ACol, ARow);
        if (g && (g->CellType == ctCheckBox || g->CellType == ctTriStateCheckBox)) {
            const bool ticked = g->CellType == ctCheckBox ? g->CellBoolean : g->CellCheckBoxState == cbChecked;
            if (!plat::runOut(alive, [&] {
                    if (ticked)
                        GetCheckTrue(ACol, ARow, Value);
                    else
                        GetCheckFalse(ACol, ARow, Value);
                }))
                return false;
        }
    }
    const int kind = ClassifyCellText(Value, true);
    if (kind == 1 && !FSaveWithHTML) Value = StripHTMLTags(Value);
    if (kind == 2) {
        if (FSaveWithRTF) {
            Value.remove(u'\r');
            Value.remove(u'\n');
        } else {
            // The closing paragraph mark is no line of the cell.
            Value = RtfPlainText(Value);
            while (Value.endsWith(u'\n') || Value.endsWith(u'\r')) Value.chop(1);
        }
    }
    return plat::callOut(this, OnSaveCell, this, ACol, ARow, Value);
}

bool TExStringGrid::SetLoadCellText(int ACol, int ARow, QString Value) {
    if (OnLoadCell) {
        if (!plat::callOut(this, OnLoadCell, this, ACol, ARow, Value)) return false;
        // The handler may have narrowed the grid past this very cell.
        if (ACol >= TotalColCount() || ARow >= RowCount()) return true;
    }
    SetGridCells(ACol, ARow, std::move(Value));
    return true;
}

// ---------------------------------------------------------------- URL display

void TExStringGrid::SetURLColor(TColor Value) {
    FURLColor = Value;
    if (FURLShow) RepaintGrid();
}
void TExStringGrid::SetURLFull(bool Value) {
    FURLFull = Value;
    if (FURLShow) RepaintGrid();
}
void TExStringGrid::SetURLShow(bool Value) {
    if (FURLShow == Value) return;
    FURLShow = Value;
    RepaintGrid();
}
void TExStringGrid::SetURLShowInText(bool Value) {
    if (FURLShowInText == Value) return;
    FURLShowInText = Value;
    RepaintGrid();
}

bool TExStringGrid::DoGetDisplText(int ACol, int ARow, QString& Value) const {
    // The display text's handler may free the grid.
    if (!TBaseGrid::DoGetDisplText(ACol, ARow, Value)) return false;
    if (FURLShowInText) {
        static const std::array<QString, 7> prefixes = {
            QStringLiteral("HTTP://"), QStringLiteral("WWW."),   QStringLiteral("MAILTO:"), QStringLiteral("HTTPS://"),
            QStringLiteral("NNTP://"), QStringLiteral("FILE://"), QStringLiteral("FTP://")};
        // Upper-cased as the linker does, letter by ASCII letter: a capital that only another
        // alphabet's letter gives would name a prefix the linker never finds.
        const QString upper = textcase::asciiUpper(Value);
        for (const QString& p : prefixes) {
            if (!upper.contains(p)) continue;
            QString html;
            if (LinkFirstURL(Value, p, html)) Value = html;
            break;  // only the first prefix found
        }
    }
    if (FGrouping->ShowGroupCount() && ACol == 1) {
        auto* self = const_cast<TExStringGrid*>(this);
        if (self->IsNode(ARow)) {
            // Span and sub-node count may be any numbers a grid file held: counted wide.
            const int64_t n = int64_t(self->GetNodeSpan(ARow)) - self->GetSubNodeCount(ARow) - 1;
            const QString fmt = FGrouping->GroupCountFormat();
            QString count = QStringLiteral(" (%1)").arg(n);
            if (!fmt.isEmpty()) {
                // A format the formatter refuses would fail at every paint: the plain count stands.
                try {
                    count = n == int(n) ? plat::Format(fmt, {int(n)}) : plat::Format(fmt, {n});
                } catch (const plat::Error&) {
                }
            }
            Value += count;
        }
    }
    return true;
}

// ---------------------------------------------------------------- look

QString TExStringGrid::LookName(TGridLook Look) {
    static const char* const names[] = {"glStandard", "glSoft",  "glClassic", "glVEZ",       "glXP",
                                        "glListView", "glVista", "glWin7",    "glOffice2007"};
    return Look < glCustom ? QString::fromLatin1(names[Look]) : QString();
}

QString TExStringGrid::LookDisplayName(TGridLook Look) {
    static const char* const names[] = {"Standard", "Soft",          "Classic",   "VEZ",       "Windows XP",
                                        "ListView", "Windows Vista", "Windows 7", "Office2007"};
    return Look < glCustom ? QString::fromLatin1(names[Look]) : QString();
}

void TExStringGrid::RepaintActiveHeaders(int OldCol, int OldRow, int NewCol, int NewRow) {
    for (const auto& [c, r] : {std::pair{OldCol, OldRow}, std::pair{NewCol, NewRow}}) {
        if (FixedRows() > 0 && c >= 0 && c < ColCount()) RepaintCell(c, FixedRows() - 1);
        if (FixedCols() > 0 && r >= 0 && r < RowCount()) RepaintCell(FixedCols() - 1, r);
    }
}

bool TExStringGrid::IsSortIndicatorRow(int ACol, int ARow) {
    // A block's last shown row: its stored span counts hidden rows too.
    const int r = IsMergedCell(ACol, ARow) ? FullCell(ACol, ARow).Bottom : ARow;
    return r == FSortSettings->Row() && FSortSettings->Show() && FixedRows() + 1 < RowCount();
}
