// Rich-text cells as the grid measures, draws and edits them, the grid's edit-text and current-cell
// accessors, the small cell editors and the HTML hint window.
#include "controls/ExUtil.h"
#include "controls/RtfRead.h"
#include "controls/RtfTextDocument.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridParts.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EditorGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/DeathTestStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A 4 x 6 grid with one fixed row and column, editing on, in a shown window.
struct Fixture {
    QWidget form;
    TExStringGrid* g;
    Fixture() : g(new TExStringGrid(&form)) {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(4);
        g->SetRowCount(6);
        setOption(plat::goEditing, true);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    void setOption(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), Qt::Key(k), m);
        QApplication::processEvents();
    }
    void type(const QString& s) {
        ASSERT_NE(focus(), nullptr);
        QTest::keyClicks(focus(), s);
        QApplication::processEvents();
    }
    void go(int col, int row) {
        g->SetCol(col);
        g->SetRow(row);
    }
    // Column 2 is edited with the rich-text editor.
    void richColumn() {
        g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 2) E = edRichEdit;
        };
    }
    // Opens the rich-text editor on (2, ARow) with F2.
    TExRichEdit* openRich(int ARow) {
        richColumn();
        go(2, ARow);
        g->viewport()->setFocus();
        key(Qt::Key_F2);
        return g->InplaceRichEdit();
    }
};

QString rtfOf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}") + body + u'}';
}

// The cell as the grid paints it, on a white image.
QImage paintCell(TExStringGrid& g, int ACol, int ARow) {
    const QRect r = g.CellRect(ACol, ARow).toQRect();
    QImage img(r.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    plat::TCanvas cv(&img);
    cv.Brush().SetStyle(plat::bsClear);
    g.DrawRichTextCell(g.RealColIndex(ACol), ARow, plat::TRect{0, 0, r.width(), r.height()}, cv);
    cv.Release();
    return img;
}

int countPixels(const QImage& img, const std::function<bool(QColor)>& pick) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pick(img.pixelColor(x, y))) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- edit texts and current cell

TEST(ExGridRichEditText, TheStandardEditorLoadsTagsStrippedOrWhole) {
    Fixture f;
    f.g->SetCells(1, 1, "<B>one</B><BR>two");
    EXPECT_EQ(f.g->GetEditText(1, 1), "one\r\ntwo");
    f.g->SetEditWithTags(true);
    EXPECT_EQ(f.g->GetEditText(1, 1), "<B>one</B><BR>two");
    // The editor itself opens with that text.
    f.g->SetEditWithTags(false);
    f.go(1, 1);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.g->InplaceEditor() && f.g->InplaceEditor()->isVisible());
    EXPECT_EQ(f.g->InplaceEditor()->Text(), "one\r\ntwo");
}

TEST(ExGridRichEditText, AnInnerCellOfAMergedBlockLoadsAndStoresItsBaseCell) {
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "a column before the block hidden" : "no column hidden");
        Fixture f;
        f.g->SetColCount(5);
        // The block covers real columns 2 and 3 of row 1.
        f.g->SetCells(2, 1, "base");
        f.g->SetCells(3, 1, "covered");
        f.g->MergeCells(2, 1, 2, 1);
        if (hiddenBefore) f.g->HideColumn(1);
        const int inner = f.g->DisplColIndex(3);
        ASSERT_EQ(inner, hiddenBefore ? 2 : 3);
        EXPECT_EQ(f.g->GetEditText(inner, 1), "base");
        f.g->SetEditText(inner, 1, "new");
        EXPECT_EQ(f.g->GridCells(2, 1), "new");
        EXPECT_EQ(f.g->GridCells(3, 1), "covered");
        if (hiddenBefore) EXPECT_EQ(f.g->GridCells(1, 1), "");
    }
}

TEST(ExGridRichEditText, CurrentCellIsTheRawTextAndTheCellTextGoesThroughTheDisplayHooks) {
    Fixture f;
    f.g->OnGetDisplText = [](QObject*, int, int, QString& V) { V = V + "!"; };
    f.g->SetCells(2, 1, "raw");
    f.go(2, 1);
    EXPECT_EQ(f.g->CurrentCell(), "raw");
    EXPECT_EQ(f.g->GetCurrentCellText(), "raw!");
    EXPECT_EQ(f.g->CurrentEditor(), edNormal);
}

TEST(ExGridRichEditText, HiddenRowCellsAndTheBorderEvent) {
    Fixture f;
    f.g->SetCells(1, 3, "a");
    f.g->SetCells(2, 3, "b");
    EXPECT_FALSE(f.g->FindHiddenRowCells(3).has_value());
    f.g->HideRow(3);
    const std::optional<QStringList> cells = f.g->FindHiddenRowCells(3);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(cells->value(1), "a");
    EXPECT_EQ(cells->value(2), "b");
    EXPECT_FALSE(f.g->FindHiddenRowCells(2).has_value());
    EXPECT_FALSE(f.g->HasCellBorderEvent());
    f.g->OnGetCellBorder = [](QObject*, int, int, QPen&, TCellBorders&) {};
    EXPECT_TRUE(f.g->HasCellBorderEvent());
}

// ---------------------------------------------------------------- cells and rich-text controls

TEST(ExGridRichCells, CellToRichAndBack) {
    struct Case {
        const char* name;
        QString cell;
        QString plain;  // the control's plain text after CellToRich
    } cases[] = {
        {"empty cell empties the control", "", ""},
        {"plain text beyond 8 bits as it is", QStringLiteral("Жук 日本"), QStringLiteral("Жук 日本")},
        {"RTF through the reader", rtfOf(QStringLiteral("{\\b bold} and \\u1046?")), QStringLiteral("bold and Ж")},
        {"plain text that looks like markup", QStringLiteral("a {b} \\c"), QStringLiteral("a {b} \\c")},
    };
    Fixture f;
    TExRichEdit* re = f.g->RichEdit();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        re->setPlainText("left over");
        f.g->SetCells(1, 1, k.cell);
        f.g->CellToRich(1, 1, re);
        EXPECT_EQ(re->toPlainText(), k.plain);
        // Stored back, the cell holds RTF whose plain text is the same.
        f.g->RichToCell(1, 2, re);
        const QString stored = f.g->Cells(1, 2);
        EXPECT_TRUE(stored.startsWith("{\\rtf1")) << stored.toStdString();
        EXPECT_EQ(RtfPlainText(stored), k.plain);
    }
    EXPECT_FALSE(re->isVisible());
    EXPECT_EQ(re->size(), QSize(0, 0));
    EXPECT_TRUE(re->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(f.g->RichEdit(), re);
}

TEST(ExGridRichCells, TheScriptOffsetsAreKeptExactly) {
    Fixture f;
    TExRichEdit* re = f.g->InplaceRichEdit();
    EXPECT_EQ(f.g->InplaceRichEdit(), re);
    EXPECT_FALSE(re->isVisible());
    struct Case {
        const char* name;
        void (TExRichEdit::*set)();
        bool normal, sub, super;
    } cases[] = {
        {"superscript", &TExRichEdit::SelSuperscript, false, false, true},
        {"subscript", &TExRichEdit::SelSubscript, false, true, false},
        {"normal", &TExRichEdit::SelNormal, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Loaded as a plain cell is: nothing of the raised text before carries over.
        f.g->SetCells(1, 2, "x2 y");
        f.g->CellToRich(1, 2, re);
        QTextCursor c = re->textCursor();
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        re->setTextCursor(c);
        (re->*k.set)();
        EXPECT_EQ(re->IsSelNormal(), k.normal);
        EXPECT_EQ(re->IsSelSubscript(), k.sub);
        EXPECT_EQ(re->IsSelSuperscript(), k.super);
        // Only the selected character moved.
        c.setPosition(0);
        c.setPosition(1, QTextCursor::KeepAnchor);
        re->setTextCursor(c);
        EXPECT_TRUE(re->IsSelNormal());
        // Through the cell and back the offset is the same.
        f.g->SetCells(1, 1, f.g->RichToString(re));
        f.g->CellToRich(1, 1, re);
        c = re->textCursor();
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        re->setTextCursor(c);
        EXPECT_EQ(re->IsSelNormal(), k.normal);
        EXPECT_EQ(re->IsSelSubscript(), k.sub);
        EXPECT_EQ(re->IsSelSuperscript(), k.super);
        EXPECT_EQ(re->toPlainText(), "x2 y");
    }
}

TEST(ExGridRichCells, ARtfCellIsMeasuredAndDrawnWithItsFormats) {
    Fixture f;
    f.g->SetColWidths(1, 300);
    f.g->SetCells(1, 1, rtfOf("WWWWWWWW"));
    f.g->SetCells(1, 2, rtfOf("{\\b WWWWWWWW}"));
    f.g->SetCells(1, 3, rtfOf("WWWWWWWW\\par WWWWWWWW"));
    f.g->SetCells(1, 4, rtfOf("{\\fs48 WWWWWWWW}"));
    const QSize plain = f.g->GetCellTextSize(1, 1, false, false);
    const QSize bold = f.g->GetCellTextSize(1, 2, false, false);
    const QSize twoLines = f.g->GetCellTextSize(1, 3, false, false);
    const QSize big = f.g->GetCellTextSize(1, 4, false, false);
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(bold.width(), plain.width());
    EXPECT_EQ(twoLines.width(), plain.width());
    EXPECT_GT(twoLines.height(), plain.height() + 8);
    EXPECT_GT(big.height(), plain.height() + 8);
    // The markup itself is never measured.
    EXPECT_LT(plain.width(), f.g->Canvas().TextWidth(f.g->Cells(1, 1)));

    // Bold draws more ink than plain; a coloured run draws in its colour.
    auto dark = [](QColor c) { return c.lightness() < 128; };
    EXPECT_GT(countPixels(paintCell(*f.g, 1, 2), dark), countPixels(paintCell(*f.g, 1, 1), dark));
    f.g->SetCells(1, 5, rtfOf("{\\colortbl;\\red255\\green0\\blue0;}\\cf1 WWWW"));
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    EXPECT_GT(countPixels(paintCell(*f.g, 1, 5), red), 10);
    EXPECT_EQ(countPixels(paintCell(*f.g, 1, 1), red), 0);
}

TEST(ExGridRichCells, RaisedAndLoweredTextIsMeasuredAndDrawnWhole) {
    Fixture f;
    f.g->SetColWidths(1, 300);
    f.g->SetCells(1, 1, rtfOf("Ex"));
    const int plain = f.g->GetCellTextSize(1, 1, false, false).height();
    auto ink = [](QColor c) { return c != QColor(Qt::white); };
    struct Case {
        const char* name;
        const char* body;
        bool taller;  // than the plain line
    } cases[] = {
        {"superscript", "Ex{\\super 2}", false},
        {"raised by 6 pt", "Ex{\\up12 2}", true},
        {"lowered by 6 pt", "Ex{\\dn12 g}", true},
        {"raised on a second line", "Ex\\line Ex{\\up12 2}", true},
        {"raised above a small first line", "{\\fs8 Ex}\\par{\\up40 2}", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.g->SetCells(1, 1, rtfOf(k.body));
        // The row gets the height the cell asks for, and the cell draws all its text inside it: as
        // much ink as the laid-out text draws with nothing in its way.
        const int h = f.g->GetCellTextSize(1, 1, false, false).height();
        if (k.taller) EXPECT_GT(h, plain);
        f.g->SetRowHeights(1, h);
        const int drawn = countPixels(paintCell(*f.g, 1, 1), ink);
        QTextDocument& doc = *f.g->RichEdit()->document();
        QImage free(doc.size().toSize() + QSize(40, 120), QImage::Format_RGB32);
        free.fill(Qt::white);
        {
            QPainter p(&free);
            p.translate(20, 60);
            doc.drawContents(&p);
        }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(drawn, countPixels(free, ink));
    }
}

// ---------------------------------------------------------------- the rich-text editor

TEST(ExGridRichEditor, AnRtfCellOpensTheRichEditorAndEnterStoresRtf) {
    Fixture f;
    f.g->SetCells(2, 1, rtfOf("{\\b old}"));
    int done = 0;
    f.g->OnEditingDone = [&](QObject*) { ++done; };
    TExRichEdit* re = f.openRich(1);
    ASSERT_TRUE(re->isVisible());
    EXPECT_EQ(f.g->EditControl(), edRichEdit);
    EXPECT_EQ(f.g->CurrentEditor(), edRichEdit);
    EXPECT_EQ(f.focus(), re);
    EXPECT_EQ(re->toPlainText(), "old");
    EXPECT_TRUE(re->textCursor().charFormat().font().bold() || re->document()->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);
    QTextCursor c = re->textCursor();
    c.movePosition(QTextCursor::End);
    re->setTextCursor(c);
    f.type(" new");
    f.key(Qt::Key_Return);
    EXPECT_FALSE(re->isVisible());
    EXPECT_FALSE(f.g->EditMode());
    const QString stored = f.g->Cells(2, 1);
    EXPECT_EQ(ClassifyCellText(stored, false), 2) << stored.toStdString();
    EXPECT_EQ(RtfPlainText(stored), "old new");
    // The bold run stays bold.
    const TRtfDocument doc = ReadRtf(QStringView(stored));
    ASSERT_FALSE(doc.Paragraphs.empty());
    ASSERT_FALSE(doc.Paragraphs[0].Runs.empty());
    EXPECT_TRUE(doc.Paragraphs[0].Runs[0].Format.Bold);
    EXPECT_EQ(done, 1);

    // Esc leaves the cell as it was; a plain cell opens as plain text.
    f.g->SetCells(2, 2, "plain");
    re = f.openRich(2);
    ASSERT_TRUE(re->isVisible());
    EXPECT_EQ(re->toPlainText(), "plain");
    f.type("xyz");
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(re->isVisible());
    EXPECT_EQ(f.g->Cells(2, 2), "plain");
}

TEST(ExGridRichEditor, ATypedCharacterStartsTheEditAndReachesTheEditor) {
    Fixture f;
    f.richColumn();
    f.go(2, 3);
    f.g->viewport()->setFocus();
    f.type("q");
    TExRichEdit* re = f.g->InplaceRichEdit();
    ASSERT_TRUE(re->isVisible());
    EXPECT_TRUE(re->toPlainText().endsWith("q")) << re->toPlainText().toStdString();
}

TEST(ExGridRichEditor, TabUpDownAndTheGridsFocusEndTheEdit) {
    struct Case {
        const char* name;
        int key;
        bool tabs;
        bool reopened;  // an editor is open again afterwards
        int col, row;   // the current cell afterwards
    } cases[] = {
        {"Tab with goTabs edits the next cell", Qt::Key_Tab, true, true, 3, 2},
        {"Down goes to the grid", Qt::Key_Down, false, false, 2, 3},
        {"Up goes to the grid", Qt::Key_Up, false, false, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.setOption(plat::goTabs, k.tabs);
        // Up and Down stay in a word-wrapped editor.
        f.g->SetWordWrap(false);
        f.g->SetCells(2, 2, "before");
        TExRichEdit* re = f.openRich(2);
        ASSERT_TRUE(re->isVisible());
        f.key(Qt::Key_End);
        f.type("!");
        f.key(k.key);
        EXPECT_EQ(RtfPlainText(f.g->Cells(2, 2)), "before!");
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(k.col, k.row));
        EXPECT_EQ(f.g->EditMode(), k.reopened);
    }
    // Without goTabs Tab is typed into the text; with word wrap Down stays in the editor.
    Fixture f;
    f.g->SetCells(2, 2, "a");
    TExRichEdit* re = f.openRich(2);
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.g->Row(), 2);
    EXPECT_TRUE(re->isVisible());
    EXPECT_TRUE(re->toPlainText().contains(u'\t'));
    // The focus going to the grid ends the edit and stores it.
    f.g->viewport()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(re->isVisible());
    EXPECT_TRUE(RtfPlainText(f.g->Cells(2, 2)).contains(u'\t'));
}

TEST(ExGridRichEditor, TypingRaisedTextShowsItWhole) {
    // A steady cursor: the screen and the fresh picture must not differ by a blink.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    Fixture f;
    f.g->SetColWidths(2, 200);
    f.g->SetRowHeights(1, 60);
    f.g->SetCells(2, 1, rtfOf("the longest line\\par x{\\up12 2}"));
    TExRichEdit* re = f.openRich(1);
    ASSERT_TRUE(re->isVisible());
    QTextCursor c = re->textCursor();
    c.movePosition(QTextCursor::End);
    re->setTextCursor(c);
    // A new line after the raised run goes on raised: its text reaches up into the line before.
    // The screen shows what a whole repaint of the editor shows.
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type("abc");
    const QImage whole = re->viewport()->grab().toImage();
    const QPoint at = re->viewport()->mapTo(&f.form, QPoint(0, 0));
    const QImage shown = f.form.screen()
                             ->grabWindow(f.form.winId(), at.x(), at.y(), re->viewport()->width(),
                                          re->viewport()->height())
                             .toImage();
    ASSERT_EQ(shown.size(), whole.size());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
}

TEST(ExGridRichEditor, TypedLinesGrowTheRowWithSizeWhileTyping) {
    Fixture f;
    f.g->SizeWhileTyping().SetHeight(true);
    std::vector<int> sized;
    f.g->OnEndRowSize = [&](QObject*, int ARow) { sized.push_back(ARow); };
    const int before = f.g->RowHeights(1);
    TExRichEdit* re = f.openRich(1);
    ASSERT_TRUE(re->isVisible());
    // Loading the cell asks for nothing.
    EXPECT_TRUE(sized.empty());
    f.type("one");
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type("two");
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type("three");
    ASSERT_TRUE(re->isVisible());
    EXPECT_EQ(re->document()->blockCount(), 3);
    const int h = re->ReqHeight();
    EXPECT_GT(h, before);
    EXPECT_EQ(f.g->RowHeights(1), h + 10);
    EXPECT_EQ(re->height(), h + 9);
    ASSERT_FALSE(sized.empty());
    EXPECT_EQ(sized.back(), 1);
    // Without the setting the row keeps its height.
    Fixture g;
    g.g->OnEndRowSize = [&](QObject*, int) { ADD_FAILURE() << "no resize without SizeWhileTyping"; };
    TExRichEdit* re2 = g.openRich(1);
    g.type("one");
    g.key(Qt::Key_Return, Qt::ShiftModifier);
    g.type("two");
    EXPECT_TRUE(re2->isVisible());
    EXPECT_EQ(g.g->RowHeights(1), before);
}

// ---------------------------------------------------------------- small cell editors

TEST(ExGridSmallEditors, AFixedCellEditStopsThroughCellValidate) {
    Fixture f;
    f.g->SetColCount(5);
    f.g->HideColumn(1);
    TGridTransEdit* e = f.g->EditTrans();
    ASSERT_EQ(e->Grid(), f.g);
    // Display column 2 of the header row is real column 3.
    e->setParent(f.g->viewport());
    e->SetCell(2, 0);
    e->setText("Header");
    e->show();
    e->setFocus();
    bool accept = false;
    QList<int> asked;
    int done = 0;
    f.g->OnCellValidate = [&](QObject* S, int ACol, int ARow, QString& V, bool& Valid) {
        EXPECT_EQ(S, f.g);
        asked << ACol << ARow;
        Valid = accept;
        if (accept) V = V.toUpper();
    };
    f.g->OnEditingDone = [&](QObject*) { ++done; };
    EXPECT_FALSE(e->StopEdit());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(f.focus(), e);
    EXPECT_EQ(f.g->Col(), 2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(f.g->Cells(3, 0), "");
    // Enter types nothing and ends nothing; leaving the editor stops the edit.
    f.key(Qt::Key_Return);
    EXPECT_TRUE(e->isVisible());
    accept = true;
    f.g->viewport()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f.g->Cells(3, 0), "HEADER");
    EXPECT_EQ(f.g->Cells(2, 0), "");
    EXPECT_EQ(asked, (QList<int>{2, 0, 2, 0}));
    // Without a grid the editor only hides.
    TGridTransEdit loose(nullptr);
    loose.show();
    EXPECT_TRUE(loose.StopEdit());
    EXPECT_FALSE(loose.isVisible());
}

// A handler reached by the end of a fixed-cell edit or by a form combo's pick may change the columns
// in front of the edited cell: the value still goes to the cell it was typed into, and only there.
struct ColumnStep {
    const char* name;
    std::function<void(TExStringGrid&)> run;
    int realAfter;  // where the edited column (real 3) stands after the step
};
static const ColumnStep kColumnSteps[] = {
    {"a column to its left hidden", [](TExStringGrid& g) { g.HideColumn(1); }, 3},
    {"its own column hidden", [](TExStringGrid& g) { g.HideColumn(3); }, 3},
    {"a column inserted to its left", [](TExStringGrid& g) { g.InsertCols(1, 1); }, 4},
    {"a column to its left removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, 2},
};

// Every cell of a 6 x 4 grid named "c<col>r<row>" by its real column: a step that only moves columns
// keeps each name with its cell, the edited cell (real column 3 before the step) holding Value.
static void expectOnlyTheEditedCellChanged(TExStringGrid& g, const ColumnStep& step, int row, const QString& value) {
    g.UnHideColumnsAll();
    for (int c = 0; c < g.ColCount(); ++c)
        for (int r = 0; r < g.RowCount(); ++r) {
            const QString text = g.Cells(c, r);
            if (c == step.realAfter && r == row) {
                EXPECT_EQ(text.contains(value), true) << "edited cell " << c << "," << r << ": " << text.toStdString();
                continue;
            }
            EXPECT_FALSE(text.contains(value)) << "cell " << c << "," << r << " took the value";
        }
}

TEST(ExGridSmallEditors, AFixedCellEditsValueGoesToItsCellWhateverItsHandlersDoToTheColumns) {
    const std::pair<const char*, TGridFixedCellEditor> editors[] = {{"edit", fceEdit}, {"combo", fceComboEdit}};
    for (const auto& [editorName, editor] : editors)
        for (const bool inValidate : {true, false})
            for (const ColumnStep& step : kColumnSteps) {
                SCOPED_TRACE(testing::Message() << editorName << ", " << step.name << " by "
                                                << (inValidate ? "OnCellValidate" : "OnEditingDone"));
                Fixture f;
                f.g->SetColCount(6);
                for (int c = 0; c < 6; ++c)
                    for (int r = 0; r < 6; ++r) f.g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
                f.g->MouseActions().SetFixedRowsEditor(editor);
                f.g->StartFixedCellEdit(3, 0);
                bool ran = false;
                const auto once = [&] {
                    if (!ran) step.run(*f.g);
                    ran = true;
                };
                f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) {
                    if (inValidate) once();
                };
                f.g->OnEditingDone = [&](QObject*) {
                    if (!inValidate) once();
                };
                if (editor == fceEdit) {
                    ASSERT_TRUE(f.g->EditTrans()->isVisible());
                    f.g->EditTrans()->setText("Typed");
                    EXPECT_TRUE(f.g->EditTrans()->StopEdit());
                } else {
                    ASSERT_TRUE(f.g->ComboTrans()->isVisible());
                    f.g->ComboTrans()->SetText("Typed");
                    EXPECT_TRUE(f.g->ComboTrans()->StopEdit());
                }
                EXPECT_TRUE(ran);
                expectOnlyTheEditedCellChanged(*f.g, step, 0, "Typed");
            }
}

TEST(ExGridSmallEditors, AFormCombosPickGoesToItsCellWhateverItsSelectHandlerDoesToTheColumns) {
    for (const ColumnStep& step : kColumnSteps) {
        SCOPED_TRACE(step.name);
        Fixture f;
        f.g->SetColCount(6);
        f.g->SetDefaultRowHeight(40);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r) f.g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        f.g->SetCells(3, 1, "<CONTROL TYPE=\"COMBO\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">");
        f.go(3, 1);
        f.g->OnControlComboList = [](QObject*, int, int, const QString&, const QString&, const QString&,
                                     QStringList& values, bool&, int&) {
            values = QStringList{QStringLiteral("first"), QStringLiteral("Picked")};
        };
        bool ran = false;
        f.g->OnControlComboSelect = [&](QObject*, int, int, const QString&, int, const QString&) {
            if (!ran) step.run(*f.g);
            ran = true;
        };
        f.g->FocusNextCellControl(3, 1, QString());
        TControlCombo* cb = f.g->ControlCombo();
        ASSERT_NE(cb, nullptr);
        ASSERT_TRUE(cb->isVisible());
        // The list opens with the edit; the pick is made with the list closed, by the Down key.
        QApplication::processEvents();
        cb->hidePopup();
        QApplication::processEvents();
        ASSERT_FALSE(cb->DroppedDown());
        f.key(Qt::Key_Down);
        ASSERT_TRUE(ran);
        ASSERT_EQ(cb->Text(), "Picked");
        f.key(Qt::Key_Return);
        EXPECT_FALSE(cb->isVisible());
        f.g->UnHideColumnsAll();
        EXPECT_TRUE(f.g->Cells(step.realAfter, 1).contains("VALUE=\"Picked\"")) << f.g->Cells(step.realAfter, 1).toStdString();
        for (int c = 0; c < f.g->ColCount(); ++c)
            if (c != step.realAfter) EXPECT_FALSE(f.g->Cells(c, 1).contains("Picked")) << "column " << c;
    }
}

// A form combo in cell (3, 1), the current cell, offering "first" and "Picked"; its edit's done
// notices are written into `done` ("row col id type value").
void formComboOnCurrentCell(Fixture& f, QStringList& done) {
    f.g->SetDefaultRowHeight(40);
    f.g->SetCells(3, 1, "<CONTROL TYPE=\"COMBO\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">");
    f.go(3, 1);
    f.g->OnControlComboList = [](QObject*, int, int, const QString&, const QString&, const QString&,
                                 QStringList& values, bool&, int&) {
        values = QStringList{QStringLiteral("first"), QStringLiteral("Picked")};
    };
    f.g->OnControlEditDone = [&done](QObject*, int r, int c, const QString& id, const QString& type,
                                     const QString& v) {
        done << QStringLiteral("%1 %2 %3 %4 %5").arg(r).arg(c).arg(id, type, v);
    };
}

// The combo's edit ended while its list is open: the list closes, the combo goes, and the value
// chosen reaches the cell and the done notice.
TEST(ExGridSmallEditors, AFormCombosEditEndedWithItsListOpenClosesTheListAndKeepsTheValue) {
    Fixture f;
    QStringList done;
    formComboOnCurrentCell(f, done);
    f.g->FocusNextCellControl(3, 1, QString());
    TControlCombo* cb = f.g->ControlCombo();
    ASSERT_NE(cb, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(cb->DroppedDown());
    cb->SetItemIndex(1);
    f.g->EndCellControlEdit();
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_FALSE(cb->isVisible());
    EXPECT_TRUE(f.g->CtrlType().isEmpty());
    EXPECT_TRUE(f.g->Cells(3, 1).contains("VALUE=\"Picked\"")) << f.g->Cells(3, 1).toStdString();
    EXPECT_EQ(done, QStringList{"1 3 a COMBO Picked"});
}

// A form combo's edit is ended by the combo itself: Enter or Tab typed into it, or the focus going to
// another control of the window. Each road runs the combo's exit handler once, puts the value picked
// into the cell's control, tells the edit done once and hides the combo.
TEST(ExGridSmallEditors, AFormCombosEditEndsOnceByItsOwnKeysOrTheFocusLeavingIt) {
    const struct {
        const char* name;
        std::function<void(QComboBox& cb, QPushButton& other)> leave;
        bool focusInGrid;  // where the focus is after: the grid, or the control it went to
    } roads[] = {
        {"Enter", [](QComboBox& cb, QPushButton&) { QTest::keyClick(&cb, Qt::Key_Return); }, true},
        {"keypad Enter", [](QComboBox& cb, QPushButton&) { QTest::keyClick(&cb, Qt::Key_Enter); }, true},
        {"Tab", [](QComboBox& cb, QPushButton&) { QTest::keyClick(&cb, Qt::Key_Tab); }, true},
        {"a click on another control",
         [](QComboBox&, QPushButton& other) { QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"the program's setFocus", [](QComboBox&, QPushButton& other) { other.setFocus(); }, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        auto* other = new QPushButton("other", &f.form);
        other->setGeometry(0, 290, 80, 24);
        other->show();
        f.g->SetCells(3, 2, "below");
        QStringList done;
        formComboOnCurrentCell(f, done);
        f.g->FocusNextCellControl(3, 1, QString());
        TControlCombo* cb = f.g->ControlCombo();
        ASSERT_NE(cb, nullptr);
        ASSERT_TRUE(cb->isVisible());
        // The grid's own exit handler ends the edit; counted around it.
        int exits = 0;
        const plat::TNotifyEvent gridsExit = cb->OnExit;
        ASSERT_TRUE(gridsExit);
        cb->OnExit = [&](QObject* sender) {
            ++exits;
            EXPECT_EQ(sender, cb);
            gridsExit(sender);
        };
        QApplication::processEvents();
        cb->hidePopup();
        QApplication::processEvents();
        ASSERT_FALSE(cb->DroppedDown());
        cb->SetItemIndex(1);
        ASSERT_TRUE(cb->hasFocus());
        road.leave(*cb, *other);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(done, QStringList{"1 3 a COMBO Picked"});
        EXPECT_FALSE(cb->isVisible());
        EXPECT_TRUE(f.g->CtrlType().isEmpty());
        EXPECT_TRUE(f.g->Cells(3, 1).contains("VALUE=\"Picked\"")) << f.g->Cells(3, 1).toStdString();
        EXPECT_EQ(f.g->Cells(3, 2), "below");
        EXPECT_EQ(f.focus(), road.focusInGrid ? static_cast<QWidget*>(f.g->viewport()) : other);
        EXPECT_EQ(dialogs.errors(), QStringList{});
    }
}

// The edit's change handler runs while a form control's edit is set up (its text is put in): a
// handler that takes the control's cell away or moves it leaves no edit open on the place the
// control was measured for, and the keys after it reach no cell that is not there.
TEST(ExGridSmallEditors, AFormControlsEditIsNotOpenedOnACellItsChangeHandlerMovedOrRemoved) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(2, 1); }},
        {"a row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"a column before it hidden", [](TExStringGrid& g) { g.HideColumn(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        f.g->SetDefaultRowHeight(40);
        f.g->SetColWidths(2, 300);
        f.g->SetCells(2, 2,
                      "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\"> "
                      "<CONTROL TYPE=\"EDIT\" ID=\"b\" WIDTH=\"60\" VALUE=\"second\">");
        f.go(2, 2);
        int changes = 0;
        TControlEdit* e = f.g->ControlEdit();
        e->OnChange = [&](QObject*) {
            if (changes++ == 0) c.change(*f.g);
        };
        QStringList done;
        f.g->OnControlEditDone = [&](QObject*, int, int, const QString& ID, const QString&, const QString&) {
            done << ID;
        };
        f.g->FocusNextCellControl(2, 2, QString());
        ASSERT_GE(changes, 1) << "the set-up reached no change handler";
        EXPECT_FALSE(e->isVisible());
        EXPECT_TRUE(f.g->CtrlType().isEmpty()) << "an edit is still under way";
        // Tab and Enter in the grid go to the grid's own keys; the control's edit never began.
        f.key(Qt::Key_Tab);
        f.key(Qt::Key_Return);
        EXPECT_TRUE(done.isEmpty());
        EXPECT_EQ(dialogs.errors(), QStringList{});
    }
}

// A row removed under a form control's open edit takes its cell away: Tab still ends the edit
// (the value has no cell left to go to) and gives the focus back to the grid, as there is no next
// control in a cell that went.
TEST(ExGridSmallEditors, TabInAFormControlWhoseCellWentEndsTheEditInTheGrid) {
    testing_support::RecordingDialogs dialogs;
    Fixture f;
    f.g->SetDefaultRowHeight(40);
    f.g->SetColWidths(2, 300);
    f.g->SetCells(2, 2,
                  "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\"> "
                  "<CONTROL TYPE=\"EDIT\" ID=\"b\" WIDTH=\"60\" VALUE=\"second\">");
    f.g->SetCells(2, 3, "below");
    f.go(2, 2);
    QStringList done;
    f.g->OnControlEditDone = [&](QObject*, int, int, const QString& ID, const QString&, const QString&) {
        done << ID;
    };
    f.g->FocusNextCellControl(2, 2, QString());
    TControlEdit* e = f.g->ControlEdit();
    ASSERT_TRUE(e->isVisible());
    ASSERT_EQ(f.focus(), e);
    f.g->RemoveRows(2, 1);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(done, QStringList{"a"});
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(f.g->CtrlType().isEmpty());
    EXPECT_EQ(f.focus(), f.g->viewport());
    EXPECT_EQ(f.g->Cells(2, 2), "below") << "the row that moved up took no value";
    EXPECT_EQ(dialogs.errors(), QStringList{});
}

// A paint's colour query that changes the rows or columns, scrolls or sizes them while a form
// control's edit is open: the edit goes with its cell where the cell only moves on the screen, and
// ends at once where the rows or columns change or its cell leaves the screen, the value typed into
// its own cell (gone with it where its row went). No edit is left open over a cell not its own.
TEST(ExGridSmallEditors, AFormControlsEditFollowsItsCellOrEndsWhenAPaintHandlerMovesIt) {
    const QPoint ended{-1, -1};
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QPoint cellAfter;  // the control's cell while its edit goes on; `ended`: the edit ended
        int valueRow;      // the row whose cell takes the typed value (-1: none)
    } cases[] = {
        {"the first shown row removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, ended, 2},
        {"two rows above removed", [](TExStringGrid& g) { g.RemoveRows(1, 2); }, ended, 1},
        {"its own row removed", [](TExStringGrid& g) { g.RemoveRows(3, 1); }, ended, -1},
        {"a column before it hidden", [](TExStringGrid& g) { g.HideColumn(1); }, ended, 3},
        {"the rows sorted", [](TExStringGrid& g) { g.SortByColumn(3); }, ended, 6},
        {"scrolled off the screen", [](TExStringGrid& g) { g.SetTopRow(12); }, ended, 3},
        {"scrolled by a row", [](TExStringGrid& g) { g.SetTopRow(2); }, {2, 3}, 3},
        {"a column before it widened", [](TExStringGrid& g) { g.SetColWidths(1, 70); }, {2, 3}, 3},
        {"a row above it heightened", [](TExStringGrid& g) { g.SetRowHeights(1, 60); }, {2, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        f.g->SetRowCount(20);
        f.g->SetDefaultRowHeight(40);
        f.g->SetColWidths(1, 40);
        f.g->SetColWidths(2, 300);
        // Column 3 orders the rows for the sort: row 3 goes to row 6.
        for (int r = 1; r < 20; ++r)
            f.g->SetCells(3, r, QStringLiteral("%1").arg(r == 3 ? 6 : r > 3 && r < 7 ? r - 1 : r, 2, 10, QChar(u'0')));
        f.g->SetCells(2, 3, "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">");
        f.go(2, 3);
        QStringList done;
        f.g->OnControlEditDone = [&](QObject*, int, int, const QString& ID, const QString&, const QString& V) {
            done << ID + u'=' + V;
        };
        f.g->FocusNextCellControl(2, 3, QString());
        TControlEdit* e = f.g->ControlEdit();
        ASSERT_TRUE(e->isVisible());
        e->SelectAll();
        f.type("typed");
        bool ran = false;
        f.g->OnGetCellColor = [&](auto&&...) {
            if (!std::exchange(ran, true)) c.change(*f.g);
        };
        f.g->RepaintGrid();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        ASSERT_TRUE(ran) << "no paint asked the colour";
        f.g->OnGetCellColor = nullptr;
        EXPECT_EQ(testing_support::consistency(*f.g), "");
        if (c.cellAfter != ended) {
            ASSERT_FALSE(e->isHidden()) << "the edit ended";
            EXPECT_EQ(f.g->CtrlCell(), c.cellAfter);
            const plat::TRect r = f.g->CellRect(c.cellAfter.x(), c.cellAfter.y());
            const QRect cell(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
            EXPECT_TRUE(cell.contains(e->geometry())) << "the edit stands away from its cell";
            EXPECT_TRUE(done.isEmpty());
            f.key(Qt::Key_Return);
        } else {
            EXPECT_TRUE(e->isHidden()) << "the edit stayed open";
            EXPECT_TRUE(f.g->CtrlType().isEmpty());
        }
        EXPECT_EQ(done, QStringList{"a=typed"});
        f.g->UnHideColumnsAll();
        for (int col = 0; col < f.g->ColCount(); ++col)
            for (int r = 0; r < f.g->RowCount(); ++r) {
                const bool typed = f.g->Cells(col, r).contains("VALUE=\"typed\"");
                EXPECT_EQ(typed, col == 2 && r == c.valueRow) << "cell " << col << "," << r;
            }
        EXPECT_EQ(dialogs.errors(), QStringList{});
    }
}

TEST(ExGridSmallEditors, TabInAFormControlMovesToTheNextControlOrAdvancesTheGrid) {
    for (bool advanceAuto : {false, true}) {
        SCOPED_TRACE(advanceAuto ? "AdvanceAuto" : "next control");
        Fixture f;
        f.g->SetDefaultRowHeight(40);
        f.g->SetColWidths(2, 300);
        f.g->Navigation().SetAdvanceAuto(advanceAuto);
        f.g->SetCells(2, 1,
                      "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\"> "
                      "<CONTROL TYPE=\"EDIT\" ID=\"b\" WIDTH=\"60\" VALUE=\"second\">");
        f.go(2, 1);
        QString doneID;
        f.g->OnControlEditDone = [&](QObject*, int, int, const QString& ID, const QString&, const QString&) {
            doneID = ID;
        };
        f.g->FocusNextCellControl(2, 1, QString());
        TControlEdit* e = f.g->ControlEdit();
        ASSERT_TRUE(e->isVisible());
        EXPECT_EQ(f.g->CtrlID(), "a");
        EXPECT_EQ(e->Text(), "first");
        EXPECT_EQ(f.focus(), e);
        e->SelectAll();
        f.type("changed");
        f.key(Qt::Key_Tab);
        // The typed value went into the control's VALUE in the cell text.
        EXPECT_EQ(doneID, "a");
        EXPECT_TRUE(f.g->Cells(2, 1).contains("VALUE=\"changed\"")) << f.g->Cells(2, 1).toStdString();
        if (advanceAuto) {
            EXPECT_FALSE(e->isVisible());
            EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 1));
        } else {
            ASSERT_TRUE(e->isVisible());
            EXPECT_EQ(f.g->CtrlID(), "b");
            EXPECT_EQ(e->Text(), "second");
            EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 1));
            // Enter ends it and gives the focus back to the grid.
            f.key(Qt::Key_Return);
            EXPECT_FALSE(e->isVisible());
            EXPECT_EQ(f.focus(), f.g->viewport());
            EXPECT_EQ(doneID, "b");
        }
    }
}

// The focus leaving a form control of a cell (by a click on another control of the window) ends its
// edit once, and only after Qt's focus change is over: the end's handler may free the window, with
// the grid and the control, by a plain delete. Run in a child process; its exit code says what failed.
static int leaveFormControl(const char* type, const char* cell, bool frees) {
    auto* f = new Fixture;
    auto* other = new QPushButton("other", &f->form);
    other->setGeometry(0, 290, 80, 24);
    other->show();
    f->g->SetDefaultRowHeight(40);
    f->g->SetColWidths(2, 300);
    f->g->SetCells(2, 1, cell);
    f->go(2, 1);
    f->g->OnControlComboList = [](QObject*, int, int, const QString&, const QString&, const QString&,
                                  QStringList& values, bool&, int&) {
        values = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    };
    int done = 0;
    f->g->OnControlEditDone = [&](QObject*, int, int, const QString&, const QString&, const QString&) {
        ++done;
        if (frees) delete f;
    };
    f->g->FocusNextCellControl(2, 1, QString());
    if (f->g->CtrlType() != QLatin1StringView(type)) return 5;
    if (TControlCombo* cb = f->g->ControlCombo(); cb && cb->DroppedDown()) cb->SetDroppedDown(false);
    QApplication::processEvents();
    const QPointer<QWidget> win(&f->form);
    const QPointer<QPushButton> to(other);
    QTest::mousePress(to, Qt::LeftButton, {}, QPoint(5, 5));
    if (to) QTest::mouseRelease(to, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    if (done != 1) return 6;
    if (frees != win.isNull()) return 7;
    return 0;
}

TEST(ExGridSmallEditors, LeavingAFormControlEndsItsEditOnceAndItsHandlerMayFreeTheWindow) {
    testing_support::forkDeathTestsWhenAlone();
    const struct {
        const char* type;
        const char* cell;
    } kinds[] = {{"EDIT", "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">"},
                 {"COMBO", "<CONTROL TYPE=\"COMBO\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">"}};
    for (const auto& kind : kinds)
        for (bool frees : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.type << (frees ? " freeing" : " counting"));
            EXPECT_EXIT(
                {
                    const int code = leaveFormControl(kind.type, kind.cell, frees);
                    std::fflush(nullptr);
                    _exit(code);
                },
                ::testing::ExitedWithCode(0), "");
        }
}

// Qt goes on with a cell's form edit after its focus-out (the focus change goes on to the control
// taking the focus): on every road the focus leaves it by, nothing calls out inside that event, and
// the edit still ends once, after Qt is done.
TEST(ExGridSmallEditors, TheFocusOutOfAFormEditCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        std::function<void(QPushButton* other, TControlEdit* edit)> leave;
    };
    const Road roads[] = {
        {"a click on another control", [](QPushButton* other, TControlEdit*) {
             QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"the program's setFocus", [](QPushButton* other, TControlEdit*) { other->setFocus(); }},
        {"clearFocus", [](QPushButton*, TControlEdit* edit) { edit->clearFocus(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Fixture f;
        auto* other = new QPushButton("other", &f.form);
        other->setGeometry(0, 290, 80, 24);
        other->show();
        f.g->SetDefaultRowHeight(40);
        f.g->SetColWidths(2, 300);
        f.g->SetCells(2, 1, "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\">");
        f.go(2, 1);
        int done = 0;
        f.g->OnControlEditDone = [&](QObject*, int, int, const QString&, const QString&, const QString&) { ++done; };
        f.g->FocusNextCellControl(2, 1, QString());
        QApplication::processEvents();
        TControlEdit* edit = f.g->ControlEdit();
        ASSERT_TRUE(edit->hasFocus());
        const plat::injection::TCallOutsInside inFocusOut(edit, QEvent::FocusOut);
        road.leave(other, edit);
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_EQ(inFocusOut.Count(), 0) << "called out in the focus-out at " << inFocusOut.First();
        EXPECT_EQ(done, 1) << "the edit did not end once";
    }
#endif
}

// ---------------------------------------------------------------- HTML hints

TEST(ExGridHTMLHint, TheHintWindowsSizeAndPlace) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    THTMLHintWindow w;
    // A plain hint: the renderer's measure + 16 wide, + 4 high.
    const QString plain = QStringLiteral("<B>Plain</B> words");
    const QRect m = w.CalcHintRect(THTMLHintWindow::kMaxHintWidth, plain, nullptr);
    EXPECT_GT(m.width(), 0);
    w.ActivateHint(QRect(avail.topLeft() + QPoint(10, 10), QSize(1, 1)), plain);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Text(), plain);
    EXPECT_EQ(w.geometry(), QRect(avail.topLeft() + QPoint(10, 10), QSize(m.width() + 16, m.height() + 4)));
    // Wider than the room to the screen's right edge: it ends 2 pixels inside.
    const QString wide = QString(80, u'W');
    w.ActivateHint(QRect(QPoint(avail.right() - 20, avail.top() + 10), QSize(1, 1)), wide);
    EXPECT_EQ(w.geometry().x() + w.geometry().width(), avail.x() + avail.width() - 2);
    EXPECT_EQ(w.geometry().y(), avail.top() + 10);
    // Below the bottom: it moves up likewise.
    w.ActivateHint(QRect(QPoint(avail.left() + 10, avail.bottom() - 3), QSize(1, 1)), plain);
    EXPECT_EQ(w.geometry().y() + w.geometry().height(), avail.y() + avail.height() - 2);
    // A wide-encoded hint is decoded and measured on one line with padding 8.
    const QString decoded = QStringLiteral("Жук 日本 one line");
    w.ActivateHint(QRect(avail.topLeft() + QPoint(10, 10), QSize(1, 1)), EncodeWideText(decoded));
    EXPECT_EQ(w.WideCaption(), decoded);
    const QFontMetrics fm(w.font());
    EXPECT_EQ(w.TextHeight(), fm.height());
    EXPECT_EQ(w.geometry().width(), w.TextWidth() + 8);
    EXPECT_EQ(w.geometry().height(), fm.height() + 4);
    // The paint shows text in the window colour's box.
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1), plat::ToQColor(plat::clInfoBk));
}

TEST(ExGridHTMLHint, UseHTMLHintsServesEveryWidgetsToolTip) {
    Fixture a;
    Fixture b;
    QPushButton button("B", &a.form);
    button.setGeometry(490, 10, 25, 25);
    button.setToolTip("<B>bold</B> tip");
    button.show();
    auto ask = [&] {
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&button, &e);
        QApplication::processEvents();
    };
    a.g->SetUseHTMLHints(true);
    EXPECT_TRUE(a.g->UseHTMLHints());
    ask();
    ASSERT_NE(ApplicationHintWindow(), nullptr);
    EXPECT_TRUE(ApplicationHintWindow()->isVisible());
    EXPECT_EQ(ApplicationHintWindow()->Text(), "<B>bold</B> tip");
    EXPECT_FALSE(QToolTip::isVisible());
    // The other grid switching it off returns every widget to the plain tool tip.
    b.g->SetUseHTMLHints(false);
    EXPECT_FALSE(ApplicationHintWindow()->isVisible());
    ask();
    EXPECT_FALSE(ApplicationHintWindow()->isVisible());
    EXPECT_EQ(QToolTip::text(), "<B>bold</B> tip");
    QToolTip::hideText();
}

// A rich-text cell edited with sub- and superscript, and an HTML hint at the screen's right edge,
// saved as the screen shows them.
TEST(ExGridRichEditor, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the rich-text editor";
    const QString folder = QString::fromLocal8Bit(dir);
    Fixture f;
    f.form.setWindowTitle("Rich-text cells");
    f.g->SetColWidths(2, 260);
    f.g->SetDefaultRowHeight(30);
    f.g->SetCells(1, 1, "plain");
    f.g->SetCells(2, 1, rtfOf("{\\b Bold} {\\i italic} {\\colortbl;\\red200\\green0\\blue0;}\\cf1 red\\cf0  H{\\dn4 2}O x{\\up4 2}"));
    f.g->SizeWhileTyping().SetHeight(true);
    TExRichEdit* re = f.openRich(1);
    ASSERT_TRUE(re->isVisible());
    f.key(Qt::Key_End);
    f.type(" CO");
    re->SelSubscript();
    f.type("2");
    re->SelNormal();
    f.type(" m");
    re->SelSuperscript();
    f.type("3");
    re->SelNormal();
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type("second line");
    QApplication::processEvents();
    QScreen* screen = f.form.screen();
    EXPECT_TRUE(screen->grabWindow(0).save(folder + "/rich-editing.png"));
    f.key(Qt::Key_Return);
    f.g->SetCells(2, 3, f.g->Cells(2, 1));
    QApplication::processEvents();
    // The hint at the screen's right edge.
    const QRect avail = screen->availableGeometry();
    f.g->SetUseHTMLHints(true);
    ShowApplicationHint(QPoint(avail.right() - 30, f.form.geometry().bottom() + 20),
                        "<B>Pump 3</B> <FONT COLOR=\"clRed\">alarm</FONT><BR>flow 12.5 m3/h", f.g);
    QApplication::processEvents();
    EXPECT_TRUE(screen->grabWindow(0).save(folder + "/rich-stored-and-hint.png"));
    f.g->SetUseHTMLHints(false);
}

// A rich-text cell of a row picked in the disjunct row selection draws its text in the selection's
// text colour. The flag is read where it is kept: at the shown row, or at the stored row when the
// selection is persistent, also with rows hidden above.
TEST(ExGridRichCells, APickedRowDrawsItsRichTextSelectedWithRowsHiddenAbove) {
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "flags kept by stored row" : "flags kept by shown row");
        Fixture f;
        f.g->SetColWidths(1, 200);
        f.g->SetSelectionTextColor(0x0000FF);  // red
        f.g->MouseActions().SetDisjunctRowSelect(true);
        f.g->MouseActions().SetRowSelectPersistent(persistent);
        for (int r = 1; r < 6; ++r) f.g->SetCells(1, r, rtfOf("WWWWWWWW"));
        f.g->FocusCell(2, 1);
        f.g->HideRows(1, 2);  // the shown rows 1 .. 3 are the stored rows 3 .. 5
        ASSERT_EQ(f.g->RealRowIndex(2), 4);
        // The shown row 2 picked, where its flag is kept.
        f.g->SetRowSelect(persistent ? f.g->RealRowIndex(2) : 2, true);
        QApplication::processEvents();
        auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
        for (int r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r);
            const int drawn = countPixels(paintCell(*f.g, 1, r), red);
            if (r == 2)
                EXPECT_GT(drawn, 10) << "the picked row draws selected";
            else
                EXPECT_EQ(drawn, 0) << "a row not picked draws plain";
        }
    }
}
