// A picture of the tree (printing, the drag image, a copy for the program) asks the program's handlers
// for texts, widths and images row by row; a handler may close the tree's window and free it. The
// picture then stops and touches nothing of the tree again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPdfWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>

#include "treeview/LazyTrees.h"

using namespace plat;

namespace {

struct FreeCase {
    const char* name;
    // Sets a handler on the tree that calls `gone` (which frees the tree) the first time it runs.
    std::function<void(TLazyStringTree&, std::function<void()> gone)> arm;
};

void PrintTo(const FreeCase& c, std::ostream* os) {
    *os << c.name;
}

class PaintFreesTree : public ::testing::TestWithParam<FreeCase> {};

}  // namespace

TEST_P(PaintFreesTree, AHandlerThatFreesTheTreeEndsThePicture) {
    TImageList images(16, 16);
    for (TColor c : {TColor(0x00FF00), TColor(0xFF0000)}) {
        TBitmap b(16, 16, pf32bit);
        b.Canvas().Brush().SetColor(c);
        b.Canvas().FillRect(TRect{0, 0, 16, 16});
        b.Canvas().Release();
        images.Add(b);
    }
    auto* tree = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(tree);
    tree->SetImages(&images);
    tree->SetStateImages(&images);
    tree->resize(300, 200);
    for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
    tree->show();
    QApplication::processEvents();
    bool freed = false, painting = false;
    GetParam().arm(*tree, [&] {
        if (freed || !painting) return;
        freed = true;
        delete alive.data();
    });
    // The rows' widths are measured again for this picture.
    ASSERT_TRUE(tree->ReinitNode(tree->RootNode(), true));
    painting = true;
    QImage picture(300, 200, QImage::Format_RGB32);
    {
        TCanvas canvas(&picture);
        tree->PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0),
                        {TLTInternalPaintOption::poBackground, TLTInternalPaintOption::poDrawSelection,
                         TLTInternalPaintOption::poDrawFocusRect, TLTInternalPaintOption::poGridLines});
        canvas.Release();
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, PaintFreesTree,
    ::testing::Values(
        FreeCase{"RowText",
                 [](TLazyStringTree& t, std::function<void()> gone) {
                     t.OnGetText = [gone](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType,
                                          QString& s) {
                         s = "text";
                         gone();
                     };
                 }},
        FreeCase{"StateImage",
                 [](TLazyStringTree& t, std::function<void()> gone) {
                     t.OnGetImageIndexEx = [gone](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                                  int& index, const TImageList*&) {
                         index = 0;
                         if (kind == TLTImageKind::ikState) gone();
                     };
                 }},
        FreeCase{"NodeImage",
                 [](TLazyStringTree& t, std::function<void()> gone) {
                     t.OnGetImageIndexEx = [gone](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                                  int& index, const TImageList*&) {
                         index = 0;
                         if (kind == TLTImageKind::ikNormal) gone();
                     };
                 }},
        FreeCase{"OverlayImage",
                 [](TLazyStringTree& t, std::function<void()> gone) {
                     t.OnGetImageIndexEx = [gone](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                                  int& index, const TImageList*&) {
                         index = kind == TLTImageKind::ikOverlay ? 1 : 0;
                         if (kind == TLTImageKind::ikOverlay) gone();
                     };
                 }}),
    [](const ::testing::TestParamInfo<FreeCase>& info) { return std::string(info.param.name); });

namespace {

struct PaintRoad {
    const char* name;
    std::function<void(TBaseLazyTree&)> run;  // a road that paints the tree's rows and goes on after
};

void PrintTo(const PaintRoad& r, std::ostream* os) {
    *os << r.name;
}

class PaintRoadFreesTree : public ::testing::TestWithParam<PaintRoad> {};

}  // namespace

// A cell handler that frees the tree while the road paints its rows: the road stops there (the
// painting itself stops at once; what the road does after the picture must not touch the tree).
TEST_P(PaintRoadFreesTree, ACellHandlerThatFreesTheTreeEndsTheRoad) {
    auto* tree = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(tree);
    tree->resize(300, 200);
    tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& s) { s = "text"; };
    for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
    tree->show();
    QApplication::processEvents();
    tree->SetSelected(tree->GetFirst(), true);
    bool armed = false, freed = false;
    tree->OnBeforeCellPaint = [&](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, TLTCellPaintMode,
                                  const TRect&, TRect&) {
        if (!armed || freed) return;
        freed = true;
        delete alive.data();
    };
    armed = true;
    GetParam().run(*tree);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PaintRoadFreesTree,
    ::testing::Values(PaintRoad{"DragImage",
                                [](TBaseLazyTree& t) { t.PrepareDragImage(QPoint(20, 5), nullptr); }},
                      PaintRoad{"Printing",
                                [](TBaseLazyTree& t) {
                                    QTemporaryDir dir;
                                    QPdfWriter writer(dir.filePath("tree.pdf"));
                                    t.Print(&writer, false);
                                }}),
    [](const ::testing::TestParamInfo<PaintRoad>& info) { return std::string(info.param.name); });

// The draw tree asks the program for a row's width while painting it; a handler that frees the tree
// there ends the picture.
TEST(PaintFreesDrawTree, AWidthHandlerThatFreesTheTreeEndsThePicture) {
    auto* tree = new TLazyDrawTree;
    QPointer<TLazyDrawTree> alive(tree);
    tree->resize(300, 200);
    for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
    tree->show();
    QApplication::processEvents();
    bool freed = false;
    tree->OnGetNodeWidth = [&](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, int&) {
        if (freed) return;
        freed = true;
        delete alive.data();
    };
    QImage picture(300, 200, QImage::Format_RGB32);
    {
        TCanvas canvas(&picture);
        tree->PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0), {TLTInternalPaintOption::poBackground});
        canvas.Release();
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

// The printed header asks the program to draw each column's cell (hoOwnerDraw); a handler that frees
// the tree there ends the header and the printing.
TEST(PaintFreesHeader, AHeaderDrawHandlerThatFreesTheTreeEndsThePrinting) {
    auto* tree = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(tree);
    tree->resize(300, 200);
    for (int w : {80, 80, 80}) {
        TLazyTreeColumn* c = tree->Header().Columns().Add();
        c->SetWidth(w);
        c->SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
    }
    tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible + TLTHeaderOption::hoOwnerDraw);
    for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
    tree->show();
    QApplication::processEvents();
    bool armed = false, freed = false;
    tree->Header().OnHeaderDraw = [&](TLTHeader*, TCanvas&, TLazyTreeColumn*, const TRect&, bool, bool,
                                      TLTDropMarkMode) {
        if (!armed || freed) return;
        freed = true;
        delete alive.data();
    };
    armed = true;
    {
        QTemporaryDir dir;
        QPdfWriter writer(dir.filePath("tree.pdf"));
        tree->Print(&writer, true);
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

// The header strip on screen asks the program to draw each column's cell (hoOwnerDraw); a handler
// that closes the tree, or the window holding it (and with it the surface the strip is painted on),
// ends the strip's painting.
TEST(PaintFreesHeader, AHeaderDrawHandlerThatFreesTheTreeOrItsWindowEndsTheStrip) {
    for (const bool freeWindow : {false, true}) {
        SCOPED_TRACE(freeWindow ? "the window is freed" : "the tree is freed");
        auto* window = new QWidget;
        auto* tree = new TLazyStringTree(window);
        QPointer<QWidget> windowAlive(window);
        QPointer<TLazyStringTree> alive(tree);
        tree->resize(300, 200);
        window->resize(320, 220);
        for (int w : {80, 80, 80}) {
            TLazyTreeColumn* c = tree->Header().Columns().Add();
            c->SetWidth(w);
            c->SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
        }
        tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible +
                                  TLTHeaderOption::hoOwnerDraw);
        int calls = 0;
        tree->Header().OnHeaderDraw = [&](TLTHeader*, TCanvas&, TLazyTreeColumn*, const TRect&, bool, bool,
                                          TLTDropMarkMode) {
            if (calls++ > 0) return;
            if (freeWindow)
                delete windowAlive.data();
            else
                delete alive.data();
        };
        window->show();
        for (int i = 0; i < 3 && windowAlive && alive; ++i) {
            if (QWidget* bar = tree->HeaderBar()) bar->update();
            QApplication::processEvents();
        }
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(windowAlive.isNull(), freeWindow);
        delete windowAlive.data();
    }
}
