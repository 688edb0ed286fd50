// Cell layout and text metrics, cell colours, the colour presets, the Look writer and URL display.
#include "controls/ExStyleIF.h"
#include "grid/ExGrid.h"
#include "platform/FormatSettings.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

struct DecimalComma {
    DecimalComma() {
        plat::FormatSettings fs;
        fs.decimalSeparator = u',';
        fs.thousandSeparator = u'.';
        plat::setFormatSettingsOverride(fs);
    }
    ~DecimalComma() { plat::setFormatSettingsOverride(std::nullopt); }
};

// A grid whose formulas calculate to a fixed text.
class FormulaGrid : public TExStringGrid {
public:
    bool GetCellTextForCalc(int ACol, int ARow, QString& Value) override {
        Value = GetCellEx(ACol, ARow).startsWith(u'=') ? QStringLiteral("42") : GetCellEx(ACol, ARow);
        return true;
    }
};

struct Visual {
    plat::TGridDrawState state;
    plat::TBrush brush;
    TColor to = 0, mirror = 0, mirrorTo = 0;
    plat::TFont font;
    TAlignment ha = taLeftJustify;
    TVAlignment va = vtaTop;
    bool ww = false;
    TCellGradientDirection gd = GradientHorizontal;
};

Visual visual(TExStringGrid& g, int c, int r, plat::TGridDrawState state = {}) {
    Visual v;
    v.state = state;
    g.GetVisualProperties(c, r, v.state, false, true, true, v.brush, v.to, v.mirror, v.mirrorTo, v.font, v.ha, v.va,
                          v.ww, v.gd);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- layout

TEST(ExGridLayout, AutoNumAlignRightAlignsNumbersUnderTheLocaleSeparator) {
    DecimalComma comma;
    FormulaGrid g;
    g.SetAutoNumAlign(true);
    struct Case {
        const char* text;
        TAlignment expected;
    } cases[] = {{"12,5", taRightJustify}, {"-7", taRightJustify}, {"1e5", taRightJustify}, {"12a", taLeftJustify}};
    for (const Case& c : cases) {
        g.SetCells(1, 1, c.text);
        EXPECT_EQ(g.GetCellAlignment(1, 1).first, c.expected) << c.text;
    }
    // A formula follows its calculation and not the alignment stored with it.
    g.SetCells(2, 1, "=A1+B1");
    g.CellProperties(2, 1)->SetAlignment(taCenter);
    EXPECT_EQ(g.GetCellAlignment(2, 1).first, taRightJustify);
    // A numeric cell of its own alignment keeps it.
    g.SetCells(3, 1, "12,5");
    g.CellProperties(3, 1)->SetAlignment(taCenter);
    EXPECT_EQ(g.GetCellAlignment(3, 1).first, taCenter);
    // Without AutoNumAlign the default stands; the alignment event has the last word.
    g.SetAutoNumAlign(false);
    EXPECT_EQ(g.GetCellAlignment(1, 1).first, taLeftJustify);
    g.OnGetAlignment = [](QObject*, int32_t, int32_t, TAlignment& h, TVAlignment& v) {
        h = taCenter;
        v = vtaBottom;
    };
    EXPECT_EQ(g.GetCellAlignment(1, 1), std::make_pair(taCenter, vtaBottom));
}

TEST(ExGridLayout, FormattedCellsOnlyThroughTheEventAndOnlyForNumbers) {
    TExStringGrid g;
    g.SetCells(1, 1, "2");
    g.SetCells(1, 2, "7");
    g.SetCells(1, 3, "abc");
    EXPECT_EQ(g.GetFormattedCell(1, 1), "2");  // no event: FloatFormat is not applied
    int calls = 0;
    QString format = "%.3f";
    g.OnGetFloatFormat = [&](QObject*, int32_t, int32_t, bool& isFloat, QString& f) {
        ++calls;
        EXPECT_TRUE(isFloat);
        EXPECT_EQ(f, "%.2f");  // FloatFormat comes in
        f = format;
    };
    EXPECT_EQ(g.GetFormattedCell(1, 1), "2.000");
    format = "%5d";
    EXPECT_EQ(g.GetFormattedCell(1, 2), "    7");
    calls = 0;
    EXPECT_EQ(g.GetFormattedCell(1, 3), "abc");
    EXPECT_EQ(calls, 0);
    format = "%s";  // refused by the formatter: the text stays
    EXPECT_EQ(g.GetFormattedCell(1, 1), "2");
}

TEST(ExGridLayout, TextSizeByLinesAndRotation) {
    QWidget form;
    TExStringGrid g(&form);
    g.resize(300, 200);
    const QFontMetrics fm(g.Font().ToQFont());
    const int gh = fm.height();
    struct Case {
        const char* name;
        QString text;
        bool multi;
        QSize expected;
    } cases[] = {
        {"two lines", QStringLiteral("ab\rcdef"), true, QSize(fm.horizontalAdvance("cdef"), 2 * gh)},
        {"first line only", QStringLiteral("ab\rcdef"), false, QSize(fm.horizontalAdvance("ab"), gh)},
        {"CR LF counts once", QStringLiteral("ab\r\ncdef"), true, QSize(fm.horizontalAdvance("cdef"), 2 * gh)},
        {"empty is one line", QString(), true, QSize(0, gh)},
        // A line feed alone breaks the line on screen as well, so the cell is measured as shown.
        {"line feed alone", QStringLiteral("ab\ncdef"), true, QSize(fm.horizontalAdvance("cdef"), 2 * gh)},
        {"mixed breaks", QStringLiteral("a\nbb\r\nccc\rd"), true, QSize(fm.horizontalAdvance("ccc"), 4 * gh)},
        {"LF CR is two breaks", QStringLiteral("ab\n\rcd"), true, QSize(fm.horizontalAdvance("ab"), 3 * gh)},
        // A single line shows its line feeds as nothing.
        {"one line drops its line feeds", QStringLiteral("ab\ncd\rxyz"), false, QSize(fm.horizontalAdvance("abcd"), gh)},
    };
    for (const Case& c : cases) {
        g.SetMultilinecells(c.multi);
        g.SetCells(1, 1, c.text);
        EXPECT_EQ(g.CalcCellTextSize(1, 1, 1, false, false), c.expected) << c.name;
    }
    g.SetMultilinecells(false);
    g.AddRotated(1, 2, 90, "abcd");
    const int w = fm.horizontalAdvance("abcd");
    EXPECT_EQ(g.GetCellTextSize(1, 2, false, false), QSize(gh + 12, w + 12));
}

TEST(ExGridLayout, GraphicLayoutByKind) {
    TExStringGrid g;
    int w, h;
    TCellHAlign ha;
    TCellVAlign va;
    bool text;
    EXPECT_EQ(g.CellGraphicLayout(1, 1, w, h, ha, va, text), nullptr);
    EXPECT_EQ(std::make_tuple(w, h, ha, va, text), std::make_tuple(0, 0, haLeft, vaTop, true));
    g.AddButton(1, 1, 40, 18, "Go", haRight, vaCenter);
    ASSERT_NE(g.CellGraphicLayout(1, 1, w, h, ha, va, text), nullptr);
    EXPECT_EQ(std::make_tuple(w, h, ha, va, text), std::make_tuple(40, 18, haRight, vaCenter, true));
    g.AddRating(1, 2, 5, 0xFF, 0xCCCCCC);
    g.GetCellGraphic(1, 2)->CellAngle = 5;
    g.CellGraphicLayout(1, 2, w, h, ha, va, text);
    EXPECT_EQ(std::make_tuple(w, h, text), std::make_tuple(90, 16, false));
    g.AddProgressPie(1, 3, 0xFF, 50);
    g.CellGraphicLayout(1, 3, w, h, ha, va, text);
    EXPECT_EQ(std::make_tuple(w, h, text), std::make_tuple(20, 20, true));
    g.AddImageIdx(1, 4, 0, haLeft, vaTop);  // no image list: no room
    g.CellGraphicLayout(1, 4, w, h, ha, va, text);
    EXPECT_EQ(std::make_tuple(w, h), std::make_tuple(0, 0));
}

TEST(ExGridHooks, AutoDeleteOfTheOnlyDataRowClearsIt) {
    TExStringGrid g;
    g.SetRowCount(2);
    g.SetCells(1, 1, "x");
    int reported = -1;
    g.OnAutoDeleteRow = [&](QObject*, int32_t r) { reported = r; };
    EXPECT_TRUE(g.AutoDeleteRow(1));
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(1, 1), "");
    EXPECT_EQ(reported, 1);
    g.SetRowCount(4);
    g.SetCells(1, 2, "y");
    EXPECT_TRUE(g.AutoDeleteRow(1));
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(1, 1), "y");
}

TEST(ExGridHooks, SaveAndLoadTextsAndTheSelectionNotice) {
    TExStringGrid g;
    g.SetCells(1, 1, "<b>5</b>");
    QString v;
    EXPECT_TRUE(g.GetSaveCellText(1, 1, v));
    EXPECT_EQ(v, "<b>5</b>");
    g.SetSaveWithHTML(false);
    EXPECT_TRUE(g.GetSaveCellText(1, 1, v));
    EXPECT_EQ(v, "5");
    g.OnLoadCell = [](QObject*, int32_t, int32_t, QString& s) { s += "!"; };
    EXPECT_TRUE(g.SetLoadCellText(1, 2, "in"));
    EXPECT_EQ(g.Cells(1, 2), "in!");
    std::vector<int> seen;
    g.OnSelectionChanged = [&](QObject*, int32_t l, int32_t t, int32_t r, int32_t b) { seen = {l, t, r, b}; };
    EXPECT_TRUE(g.SelectionChanged(1, 2, 3, 4));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(g.SelectionChangedFlag());
}

// An empty check-box cell is saved as the check text of its own state: a plain box keeps it in the
// Boolean, a tri-state box in its three-way state.
TEST(ExGridHooks, SavedTextOfAnEmptyCheckBoxFollowsItsState) {
    TExStringGrid g;
    g.CheckTrue = "yes";
    g.CheckFalse = "no";
    struct Case {
        const char* what;
        std::function<void(TExStringGrid&)> add;
        const char* saved;
    };
    const std::vector<Case> cases = {
        {"ticked box", [](TExStringGrid& x) { x.AddCheckBox(1, 1, true, false); }, "yes"},
        {"empty box", [](TExStringGrid& x) { x.AddCheckBox(1, 1, false, false); }, "no"},
        {"ticked, then cleared", [](TExStringGrid& x) {
             x.AddCheckBox(1, 1, true, false);
             x.SetCheckBoxState(1, 1, false);
         }, "no"},
        {"cleared, then ticked", [](TExStringGrid& x) {
             x.AddCheckBox(1, 1, false, false);
             x.SetCheckBoxState(1, 1, true);
         }, "yes"},
        {"checked tri-state", [](TExStringGrid& x) { x.AddCheckBox(1, 1, cbChecked); }, "yes"},
        {"grayed tri-state", [](TExStringGrid& x) { x.AddCheckBox(1, 1, cbGrayed); }, "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.RemoveCheckBox(1, 1);
        g.SetCells(1, 1, "");
        c.add(g);
        QString v;
        EXPECT_TRUE(g.GetSaveCellText(1, 1, v));
        EXPECT_EQ(v, c.saved);
    }
}

// Without SaveWithRTF a rich-text cell is exported as the words it shows, not as its markup.
TEST(ExGridHooks, SavedRichTextIsItsPlainTextUnlessRtfIsKept) {
    TExStringGrid g;
    const QString rtf = "{\\rtf1\\ansi {\\b Bold} text\\par\r\n}";
    g.SetCells(1, 1, rtf);
    QString v;
    EXPECT_TRUE(g.GetSaveCellText(1, 1, v));
    EXPECT_EQ(v, "Bold text");
    g.SetSaveWithRTF(true);
    EXPECT_TRUE(g.GetSaveCellText(1, 1, v));
    EXPECT_EQ(v, "{\\rtf1\\ansi {\\b Bold} text\\par}");
}

// ---------------------------------------------------------------- colours

TEST(ExGridColours, WhereACellsColoursComeFrom) {
    TExStringGrid g;
    g.SetRowCount(10);
    g.SetColCount(4);
    g.SetColor(plat::clWhite);

    // Bands do not paint over a cell's own colour.
    g.Bands().SetPrimaryColor(0x00FFFF);
    g.Bands().SetSecondaryColor(0x00FF00);
    g.Bands().SetPrimaryLength(1);
    g.Bands().SetSecondaryLength(1);
    g.Bands().SetActive(true);
    for (int r = 1; r < 5; ++r) {
        g.CellProperties(2, r)->SetBrushColor(plat::clRed);
        EXPECT_EQ(visual(g, 2, r).brush.Color(), plat::clRed) << r;
        EXPECT_EQ(visual(g, 3, r).brush.Color(), r % 2 ? TColor(0x00FFFF) : TColor(0x00FF00)) << r;
    }
    g.Bands().SetActive(false);

    // Fixed cells: their own colour, else the look's white to button-face gradient.
    g.CellProperties(1, 0)->SetBrushColor(0x123456);
    Visual own = visual(g, 1, 0);
    EXPECT_EQ(own.brush.Color(), 0x123456);
    EXPECT_TRUE(own.state.contains(plat::gdFixed) == false);
    Visual plain = visual(g, 2, 0);
    EXPECT_EQ(plain.brush.Color(), 0xFFFFFF);
    EXPECT_EQ(plain.to, plat::ColorToRGB(plat::clBtnFace));
    EXPECT_TRUE(plain.state.contains(plat::gdFixed));

    // Selection mixed with the cell's colour; the grid colour gives the pure selection colour.
    g.SetSelectionColor(0xFF0000);
    g.SetSelectionColorMixer(true);
    g.SetSelectionColorMixerFactor(50);
    g.SelectRange(1, 3, 6, 6);
    g.CellProperties(1, 6)->SetBrushColor(0x0000FF);
    EXPECT_EQ(visual(g, 1, 6).brush.Color(), 0x800080);
    EXPECT_EQ(visual(g, 2, 6).brush.Color(), 0xFF0000);
    EXPECT_TRUE(visual(g, 2, 6).state.contains(plat::gdSelected));
    g.SetSelectionColorMixerFactor(0);
    EXPECT_EQ(visual(g, 1, 6).brush.Color(), 0x0000FF);
    g.SetSelectionColorMixerFactor(100);
    EXPECT_EQ(visual(g, 1, 6).brush.Color(), 0xFF0000);

    // A disabled row's font.
    g.SetRowEnabled(8, false);
    EXPECT_EQ(visual(g, 2, 8).font.Color(), 0xC0C0C0);
    EXPECT_NE(visual(g, 2, 7).font.Color(), 0xC0C0C0);
}

TEST(ExGridColours, MixingRoundsHalvesToEvenAndKeepsNone) {
    struct Case {
        TColor a, b;
        int percent;
        TColor expected;
    } cases[] = {
        {0xFF0000, 0x0000FF, 50, 0x800080},  // 127.5 -> 128
        {0x010101, 0x000000, 50, 0x000000},  // 0.5 -> 0
        {0x030303, 0x000000, 50, 0x020202},  // 1.5 -> 2
        {0xFF0000, 0x0000FF, 0, 0x0000FF},
        {0xFF0000, 0x0000FF, 100, 0xFF0000},
        {plat::clNone, 0x0000FF, 50, 0x0000FF},
        {0xFF0000, plat::clNone, 50, 0xFF0000},
        {plat::clWhite, plat::clBtnFace, 100, plat::clWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TExStringGrid::MixColors(c.a, c.b, c.percent), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(TExStringGrid::SelectionMixColor(0xFF0000, 0x0000FF, false, 50), 0xFF0000);
}

TEST(ExGridColours, DisjunctSelectedRowsAreLightenedWithoutWrapping) {
    TExStringGrid g;
    g.SetRowCount(10);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(5, true);
    g.SetRow(2);
    g.SetSelectionColor(0xFFFFFF);
    EXPECT_EQ(visual(g, 1, 5).brush.Color(), 0xFFFFFF);
    g.SetSelectionColor(0x646464);
    EXPECT_EQ(visual(g, 1, 5).brush.Color(), 0x6B6B6B);
    // Rows not marked lose the selection.
    EXPECT_FALSE(visual(g, 1, 4, {plat::gdSelected}).state.contains(plat::gdSelected));
}

TEST(ExGridColours, ListedCellsTakeTheSelectionColoursOnlyWhereTheSelectionIsShown) {
    TExStringGrid g;
    g.SetRowCount(6);
    g.SetColCount(4);
    g.SetColor(plat::clWhite);
    g.SetSelectionColor(0xFF0000);
    g.SetSelectionTextColor(plat::clWhite);
    const TColor text = g.Font().Color();
    ASSERT_NE(text, plat::clWhite);
    g.MouseActions().SetDisjunctCellSelect(true);
    g.SetSelectedCells(2, 3, true);

    // On screen the listed cell is shown selected.
    const Visual shown = visual(g, 2, 3);
    EXPECT_EQ(shown.brush.Color(), 0xFF0000);
    EXPECT_EQ(shown.font.Color(), plat::clWhite);
    EXPECT_TRUE(shown.state.contains(plat::gdSelected));

    // Printing, the HTML export and the editors ask without the selection: the cell's own colours.
    for (const bool print : {false, true}) {
        Visual v;
        g.GetVisualProperties(2, 3, v.state, print, false, true, v.brush, v.to, v.mirror, v.mirrorTo, v.font, v.ha,
                              v.va, v.ww, v.gd);
        EXPECT_EQ(v.brush.Color(), plat::clWhite) << print;
        EXPECT_EQ(v.font.Color(), text) << print;
        EXPECT_FALSE(v.state.contains(plat::gdSelected)) << print;
    }

    // Properties the listed cell gets meanwhile do not keep the selection's text colour: once the
    // cell leaves the list its text is not white on white.
    g.CellProperties(2, 3)->SetFontStyle({plat::fsBold});
    EXPECT_EQ(g.CellProperties(2, 3)->FontColor(), text);
    g.SetSelectedCells(2, 3, false);
    EXPECT_EQ(visual(g, 2, 3).font.Color(), text);
}

// The caller's font may tell its changes to the program, which may free the grid: a notice that
// does so, at any of the changes a cell's look makes to the font (the grid's or the fixed font, the
// cell's own colour, style, size and name, the selection's and the disabled text colour), ends the
// look there, with no change after it.
TEST(ExGridColours, AFontNoticeThatFreesTheGridEndsTheCellsLook) {
    struct Case {
        const char* name;
        int col, row;
        std::function<void(TExStringGrid&)> setup;
        int changes;  // at least this many notices with nothing freed
    };
    const auto ownFont = [](TExStringGrid& g, int c, int r) {
        TCellProperties* p = g.GetCellProperties(c, r);
        p->SetFontColor(plat::clBlue);
        p->SetFontStyle({plat::fsItalic});
        p->SetFontSize(17);
        p->SetFontName(QStringLiteral("Serif"));
    };
    const Case cases[] = {
        {"a selected cell of its own font in a disabled grid", 2, 2,
         [&](TExStringGrid& g) {
             ownFont(g, 2, 2);
             (void)g.FocusCell(2, 2);
             g.setEnabled(false);
         },
         7},
        {"a fixed cell of its own font", 2, 0, [&](TExStringGrid& g) { ownFont(g, 2, 0); }, 6},
        {"a marked row", 2, 3,
         [](TExStringGrid& g) {
             g.MouseActions().SetDisjunctRowSelect(true);
             g.SetRowSelect(3, true);
         },
         2},
        {"a listed cell", 3, 3,
         [](TExStringGrid& g) {
             g.MouseActions().SetDisjunctCellSelect(true);
             g.SetSelectedCells(3, 3, true);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](int freeAt, int& notices) {
            QPointer<TExStringGrid> g = new TExStringGrid;
            g->SetColCount(5);
            g->SetRowCount(6);
            g->SetFixedRows(1);
            g->SetFixedCols(1);
            g->Font().SetSize(13);
            g->FixedFont().SetSize(15);
            g->SetSelectionTextColor(plat::clWhite);
            c.setup(*g);
            Visual v;
            v.font.OnChange = [&] {
                if (++notices == freeAt) delete g.data();
            };
            g->GetVisualProperties(c.col, c.row, v.state, false, true, true, v.brush, v.to, v.mirror, v.mirrorTo,
                                   v.font, v.ha, v.va, v.ww, v.gd);
            const bool gone = g.isNull();
            delete g.data();
            return gone;
        };
        int all = 0;
        ASSERT_FALSE(run(0, all));
        EXPECT_GE(all, c.changes);
        for (int freeAt = 1; freeAt <= all; ++freeAt) {
            SCOPED_TRACE(freeAt);
            int notices = 0;
            EXPECT_TRUE(run(freeAt, notices));
            EXPECT_EQ(notices, freeAt) << "the font changed again after the grid went";
        }
    }
}

// ---------------------------------------------------------------- presets

TEST(ExGridStyles, PresetsAndTheLook) {
    TExStringGrid g;
    g.SetComponentStyle(tsOffice2007Luna);
    EXPECT_EQ(g.Look(), glOffice2007);
    EXPECT_EQ(g.SelectionColor(), 0x5EC1F1);
    g.SetLook(glXP);
    EXPECT_EQ(g.SelectionColor(), 0xEACAB6);

    g.SetStyle(gsWindowsVista);
    EXPECT_EQ(g.Look(), glVista);
    EXPECT_EQ(g.SelectionStyle(), ssVista);
    EXPECT_EQ(g.GridLineColor(), 0xECECF0);
    EXPECT_EQ(g.GridFixedLineColor(), 0xD4D2D1);
    EXPECT_EQ(g.SelectionColor(), 0xEACAB6);
    EXPECT_EQ(g.VEZGradientMirrorTo(), 0xF4F2F1);
    EXPECT_EQ(g.SortSettings().HeaderMirrorColorTo(), 0xF6ECD8);
    EXPECT_EQ(g.ControlLook().FixedGradientFrom(), plat::clNone);  // none at the end
    EXPECT_EQ(g.SearchFooter().ColorTo(), 0xF4F2F1);

    const TColor line = g.GridLineColor();
    g.SetStyle(gsCustom);
    EXPECT_EQ(g.SelectionColor(), plat::clHighlight);
    EXPECT_EQ(g.SelectionTextColor(), plat::clHighlightText);
    EXPECT_EQ(g.SortSettings().HeaderColor(), plat::clNone);
    EXPECT_EQ(g.SortSettings().HeaderMirrorColorTo(), plat::clNone);
    EXPECT_EQ(g.SelectionStyle(), ssDefault);
    EXPECT_EQ(g.Look(), glVista);
    EXPECT_EQ(g.GridLineColor(), line);

    g.SetStyle(gsOffice2003Blue);
    EXPECT_EQ(g.Look(), glXP);
    EXPECT_EQ(g.VEZGradientFrom(), 0xFCE1CB);
    EXPECT_EQ(g.ControlLook().FixedGradientTo(), 0xE0A57D);
    EXPECT_EQ(g.ActiveCellColorTo(), 0x1595EE);
}

TEST(ExGridStyles, ColourTonesGiveTheFlatMetroLook) {
    QWidget form;
    TExStringGrid g(&form);
    TColorTones t;
    t.Background = {0xFAFAFA, 0xDDDDDD, 0x111111};
    t.Foreground = {0x646464, 0x000000, 0xFFFFFF};
    t.Selected = {0xFF8000, 0, 0xFFFFFF};
    g.SetColorTones(t);
    EXPECT_EQ(g.Look(), glClassic);
    EXPECT_TRUE(g.Flat());
    EXPECT_EQ(g.ScrollType(), ssMetro);
    EXPECT_EQ(g.ControlLook().ControlStyle(), csGlyph);
    EXPECT_EQ(g.GridLineColor(), 0xE6E6E6);
    EXPECT_EQ(g.GridFixedLineColor(), 0x505050);  // 100 less 20 percent
    EXPECT_EQ(g.FixedColor(), 0x646464);
    EXPECT_EQ(g.SelectionColor(), 0xFF8000);
    EXPECT_EQ(g.Color(), 0xFAFAFA);
    EXPECT_EQ(g.Font().Name(), DefaultUIFontName());
    EXPECT_EQ(g.CellNode().NodeType(), cnFlat);
    EXPECT_FALSE(g.ControlLook().CheckedGlyph().Empty());
    EXPECT_FALSE(g.ControlLook().RadioOnGlyph().Empty());
}

namespace {
class Office2010 : public IRegistryReader {
public:
    int theme = 1;
    bool KeyExists(const QString& Key) const override { return Key.contains("14.0\\Common\\General"); }
    std::optional<int> ReadInteger(const QString& Key, const QString& Name) const override {
        if (Key.contains("14.0\\Common") && Name == "Theme") return theme;
        return std::nullopt;
    }
};
}  // namespace

// The fixed font the tones change tells its notice, which the program may have set: one that frees
// the grid, at either change, ends the tones there.
TEST(ExGridStyles, AFixedFontNoticeThatFreesTheGridEndsTheColourTones) {
    TColorTones t;
    t.Background = {0xFAFAFA, 0xDDDDDD, 0x111111};
    t.Foreground = {0x646464, 0x000000, 0x123456};
    t.Selected = {0xFF8000, 0, 0xFFFFFF};
    for (const int freeAt : {1, 2}) {
        SCOPED_TRACE(freeAt);
        QPointer<TExStringGrid> g = new TExStringGrid;
        g->FixedFont().SetName(QStringLiteral("Serif"));
        int notices = 0;
        g->FixedFont().OnChange = [&] {
            if (++notices == freeAt) delete g.data();
        };
        g->SetColorTones(t);
        EXPECT_TRUE(g.isNull());
        EXPECT_EQ(notices, freeAt) << "the font changed again after the grid went";
        delete g.data();
    }
}

TEST(ExGridStyles, OfficeThemeAppliedOncePerChange) {
    TExStringGrid g;
    g.AdaptToOfficeTheme();  // no Office: nothing
    EXPECT_EQ(g.Look(), glXP);
    Office2010 office;
    SetRegistryReader(&office);
    g.AdaptToOfficeTheme();
    EXPECT_EQ(g.ComponentStyle(), tsOffice2010Blue);
    EXPECT_EQ(g.SelectionColor(), 0xFFDBB7);
    g.SetSelectionColor(0x111111);
    g.AdaptToOfficeTheme();  // the same theme again
    EXPECT_EQ(g.SelectionColor(), 0x111111);
    office.theme = 3;
    g.AdaptToOfficeTheme();
    EXPECT_EQ(g.ComponentStyle(), tsOffice2010Black);
    EXPECT_EQ(g.GridFixedLineColor(), 0x444444);

    // Switched on, a grid follows the theme at once and at each change notice.
    TExStringGrid follower;
    follower.SetAutoThemeAdapt(true);
    EXPECT_TRUE(follower.SearchFooter().AutoThemeAdapt());
    EXPECT_EQ(follower.ComponentStyle(), tsOffice2010Black);
    office.theme = 2;
    QEvent notice(OfficeThemeChangeEventType());
    QCoreApplication::sendEvent(&follower, &notice);
    EXPECT_EQ(follower.ComponentStyle(), tsOffice2010Silver);
    SetRegistryReader(nullptr);
}

namespace {

struct PresetCase {
    const char* name;
    std::function<void(TExStringGrid&)> before;  // before the window is shown; may be empty
    std::function<void(TExStringGrid&)> run;
};

class PresetFreesGridThroughSearchBarNotice : public testing::TestWithParam<PresetCase> {};

TColorTones someTones() {
    TColorTones t;
    t.Background.BrushColor = 0xFFFFFF;
    t.Foreground.BrushColor = 0xE0E0E0;
    t.Selected.BrushColor = 0xC08040;
    return t;
}

// The Office theme a registry names for the time of one step.
void withOffice(int Theme, const std::function<void()>& Step) {
    Office2010 office;
    office.theme = Theme;
    SetRegistryReader(&office);
    Step();
    SetRegistryReader(nullptr);
}

}  // namespace

// A grid shown with its search bar open tells OnCreatedSearchFooter once, at the first panel update
// after the bar's first show; a preset applied right after the window is shown makes that update
// (every preset writes the bar's colours, and each write updates the panel), from inside the preset
// and from inside the preset it calls (a style calls the look writer, which calls the style). The
// handler may close the table: the preset stops with the grid gone, on every road that applies one.
TEST_P(PresetFreesGridThroughSearchBarNotice, ThePresetStopsWithTheGridGone) {
    QWidget form;
    form.resize(420, 320);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 300);
    if (GetParam().before) GetParam().before(*raw);
    raw->SearchFooter().SetVisible(true);
    int calls = 0;
    raw->OnCreatedSearchFooter = [&](QObject*) {
        ++calls;
        delete g.data();
    };
    form.show();  // the bar's first show; its notice waits for the next panel update
    ASSERT_EQ(calls, 0);
    GetParam().run(*raw);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetFreesGridThroughSearchBarNotice,
    testing::Values(
        PresetCase{"ColorTones", {}, [](TExStringGrid& g) { g.SetColorTones(someTones()); }},
        PresetCase{"StyleOffice2007Luna", {}, [](TExStringGrid& g) { g.SetStyle(gsOffice2007Luna); }},
        // The grid's own look already: the style writes the bar itself.
        PresetCase{"StyleOffice2003Blue", {}, [](TExStringGrid& g) { g.SetStyle(gsOffice2003Blue); }},
        PresetCase{"ComponentStyleWindows7", {}, [](TExStringGrid& g) { g.SetComponentStyle(tsWindows7); }},
        PresetCase{"LookVista", {}, [](TExStringGrid& g) { g.SetLook(glVista); }},
        PresetCase{"LookVEZ", {}, [](TExStringGrid& g) { g.SetLook(glVEZ); }},
        PresetCase{"LookStandard", {}, [](TExStringGrid& g) { g.SetLook(glStandard); }},
        PresetCase{"ThemeBlue", {}, [](TExStringGrid& g) { g.SetTheme(xpBlue); }},
        PresetCase{"OfficeTheme", {},
                   [](TExStringGrid& g) { withOffice(3, [&] { g.AdaptToOfficeTheme(); }); }},
        PresetCase{"AutoThemeAdapt", {},
                   [](TExStringGrid& g) { withOffice(3, [&] { g.SetAutoThemeAdapt(true); }); }},
        // Switched on before the window was shown: the theme's change notice applies the style.
        PresetCase{"ThemeChangeNotice", [](TExStringGrid& g) { g.SetAutoThemeAdapt(true); },
                   [](TExStringGrid& g) {
                       withOffice(3, [&] {
                           QEvent notice(QEvent::ThemeChange);
                           QCoreApplication::sendEvent(&g, &notice);
                       });
                   }},
        // The form's reading done: a grid stored in the VEZ look takes it again, and one that
        // follows the theme passes that on to its bar and takes the theme's style.
        PresetCase{"LoadedInTheVEZLook", [](TExStringGrid& g) { g.SetLook(glVEZ); },
                   [](TExStringGrid& g) { g.Loaded(); }},
        PresetCase{"LoadedFollowingTheTheme", [](TExStringGrid& g) { g.SetAutoThemeAdapt(true); },
                   [](TExStringGrid& g) { withOffice(3, [&] { g.Loaded(); }); }},
        // A visual-properties file names a look and the bar's colours.
        PresetCase{"VisualPropsFile", {},
                   [](TExStringGrid& g) {
                       QTemporaryDir dir;
                       const QString file = dir.filePath("look.txt");
                       TExStringGrid other;
                       other.SetLook(glStandard);
                       other.SearchFooter().SetColor(0x123456);
                       other.SaveVisualProps(file);
                       g.LoadVisualProps(file);
                   }}),
    [](const testing::TestParamInfo<PresetCase>& i) { return std::string(i.param.name); });

TEST(ExGridLookWriter, SameLookChangesNothingAndCustomKeepsTheGradients) {
    TExStringGrid g;
    g.SetGridLineColor(0x123456);
    g.SetBorderColor(0x654321);
    g.SetScrollType(ssFlat);
    g.SetLook(glXP);  // the current look
    EXPECT_EQ(g.GridLineColor(), 0x123456);
    EXPECT_EQ(g.BorderColor(), 0x654321);
    EXPECT_EQ(g.ScrollType(), ssFlat);

    g.SetVEZGradientMirrorFrom(0x0A0B0C);
    g.ControlLook().SetFixedGradientFrom(0x0D0E0F);
    g.SetBorderStyle(plat::bsNone);
    g.SetLook(glCustom);
    EXPECT_EQ(g.VEZGradientMirrorFrom(), 0x0A0B0C);
    EXPECT_EQ(g.ControlLook().FixedGradientFrom(), 0x0D0E0F);
    EXPECT_EQ(g.ScrollType(), ssNormal);
    EXPECT_EQ(g.BorderStyle(), plat::bsSingle);
    EXPECT_EQ(g.BorderColor(), 0xB99D7F);

    // A classic look: button-face fixed cells and the highlight selection.
    g.SetLook(glClassic);
    EXPECT_EQ(g.FixedColor(), plat::clBtnFace);
    EXPECT_EQ(g.SelectionColor(), plat::clHighlight);
    EXPECT_EQ(g.ControlLook().FixedGradientFrom(), plat::clNone);
    EXPECT_EQ(TExStringGrid::LookName(glOffice2007), "glOffice2007");
    EXPECT_EQ(TExStringGrid::LookDisplayName(glXP), "Windows XP");
    EXPECT_EQ(TExStringGrid::LookName(glCustom), "");
}

// ---------------------------------------------------------------- URLs, group counts, sort row

TEST(ExGridDisplayText, FirstPrefixFoundIsLinkedAndNodesCountTheirRows) {
    TExStringGrid g;
    g.SetRowCount(10);
    g.SetCells(1, 1, "see www.one.com or http://two.com");
    EXPECT_EQ(g.Cells(1, 1), "see www.one.com or http://two.com");
    g.SetURLShowInText(true);
    const QString shown = g.Cells(1, 1);
    EXPECT_TRUE(shown.contains("href=\"http://two.com\"")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("href=\"www.one.com\"")) << shown.toStdString();
    // A letter whose capital is a Latin one ("\u0131" upper-cases to "I") spells no prefix: the
    // address later in the text is still linked.
    g.SetCells(1, 3, QString::fromUtf16(u"ma\u0131lto:x https://two.com"));
    EXPECT_TRUE(g.Cells(1, 3).contains("href=\"https://two.com\"")) << g.Cells(1, 3).toStdString();
    g.SetURLShowInText(false);

    g.SetCells(1, 2, "Group");
    g.AddNode(2, 5);
    g.Grouping().SetShowGroupCount(true);
    EXPECT_EQ(g.Cells(1, 2), "Group (4)");
    EXPECT_EQ(g.Cells(2, 2), "");  // column 1 only
    g.Grouping().SetGroupCountFormat(" [%d]");
    EXPECT_EQ(g.Cells(1, 2), "Group [4]");
    // A format the formatter refuses shows the plain count instead of failing at every paint.
    g.Grouping().SetGroupCountFormat(" %s");
    EXPECT_EQ(g.Cells(1, 2), "Group (4)");
}

TEST(ExGridDisplayText, SortIndicatorRowNeedsARowBeyondTheFirstDataRow) {
    TExStringGrid g;
    g.SetRowCount(2);
    g.SortSettings().SetShow(true);
    g.SortSettings().SetRow(0);
    EXPECT_FALSE(g.IsSortIndicatorRow(1, 0));
    g.SetRowCount(3);
    EXPECT_TRUE(g.IsSortIndicatorRow(1, 0));
    g.SortSettings().SetShow(false);
    EXPECT_FALSE(g.IsSortIndicatorRow(1, 0));
}

// Disabled rows and disjunct row marks are kept by shown row: with rows hidden above them, the row
// painted grey or marked is the one the marks name, the one the cursor skips.
TEST(ExGridColours, DisabledAndMarkedRowsPaintTheRowsTheMarksNameWithRowsHidden) {
    TExStringGrid g;
    g.SetRowCount(10);
    g.Navigation().SetSkipDisabledRows(true);
    g.HideRow(3);
    g.SetRowEnabled(5, false);
    EXPECT_EQ(visual(g, 2, 5).font.Color(), 0xC0C0C0);
    EXPECT_NE(visual(g, 2, 4).font.Color(), 0xC0C0C0);
    EXPECT_FALSE(g.GetRowEnabled(5));

    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(7, true);
    EXPECT_TRUE(visual(g, 2, 7).state.contains(plat::gdSelected));
    EXPECT_FALSE(visual(g, 2, 6).state.contains(plat::gdSelected));
    // Kept by stored row, the marks follow their records.
    g.MouseActions().SetRowSelectPersistent(true);
    g.ClearRowSelect();
    g.SelectRows(7, 1);
    EXPECT_TRUE(g.GetRowSelect(8)) << "display row 7 is stored row 8";
    EXPECT_TRUE(visual(g, 2, 7).state.contains(plat::gdSelected));
    EXPECT_FALSE(visual(g, 2, 8).state.contains(plat::gdSelected));
}

// Marks kept by stored row repaint the shown row that stored row stands on.
TEST(ExGridColours, PersistentRowMarkRepaintsTheShownRowItStandsOn) {
    TExStringGrid g;
    g.resize(400, 300);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.MouseActions().SetRowSelectPersistent(true);
    g.HideRow(3);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    QApplication::processEvents();
    std::set<int> painted;
    g.OnCustomCellDraw = [&](QObject*, QPainter*, int32_t, int32_t ARow, TGridDrawState, const QRect&, bool) {
        painted.insert(ARow);
    };
    QApplication::processEvents();
    painted.clear();
    g.SetRowSelect(6, true);  // stored row 6 stands on shown row 5
    QApplication::processEvents();
    EXPECT_TRUE(painted.count(5)) << "the marked row is painted";
    painted.clear();
    g.ClearRowSelect();
    QApplication::processEvents();
    EXPECT_TRUE(painted.count(5)) << "the cleared row is painted";
}
