// The picture lists a tree shows (node images, state images, custom check pictures) are the
// program's: a handler asked while a row is painted (an image index, a cell about to be painted) may
// free one, or take it from the tree and free it. The row then goes on without that list; nothing
// is drawn from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "treeview/LazyTrees.h"

using namespace plat;
using enum TLTImageKind;

namespace {

std::unique_ptr<TImageList> MakeList(TColor colour) {
    auto list = std::make_unique<TImageList>(16, 16);
    for (int i = 0; i < 25; ++i) {
        TBitmap b(16, 16, pf32bit);
        b.Canvas().Brush().SetColor(colour);
        b.Canvas().FillRect(TRect{0, 0, 16, 16});
        b.Canvas().Release();
        list->Add(b);
    }
    return list;
}

// A tree of four check-box rows showing a node picture, an overlay, a state picture and custom check
// pictures, each list its own.
struct PictureTree {
    TLazyStringTree tree;
    std::unique_ptr<TImageList> images = MakeList(TColor(0x00FF00));
    std::unique_ptr<TImageList> states = MakeList(TColor(0xFF0000));
    std::unique_ptr<TImageList> checks = MakeList(TColor(0x00FFFF));

    PictureTree() {
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + TLTMiscOption::toCheckSupport);
        tree.SetImages(images.get());
        tree.SetStateImages(states.get());
        tree.SetCustomCheckImages(checks.get());
        tree.SetCheckImageKind(TCheckImageKind::ckCustom);
        tree.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode node, TLazyNodeInitStates&) {
            node->CheckType = TCheckType::ctCheckBox;
        };
        tree.SetRootNodeCount(4);
        tree.resize(300, 120);
    }
    void Render() {
        QImage image(300, 100, QImage::Format_RGB32);
        TCanvas canvas(&image);
        tree.PaintTree(canvas, TRect{0, 0, 300, 100}, QPoint(0, 0),
                       {TLTInternalPaintOption::poBackground, TLTInternalPaintOption::poDrawSelection});
        canvas.Release();
    }
};

enum class List { Images, States, Checks };

// Frees the list; with `unset` the tree is told to drop it first, so it hears nothing of the free.
void Free(PictureTree& p, List which, bool unset) {
    switch (which) {
        case List::Images:
            if (unset) p.tree.SetImages(nullptr);
            p.images.reset();
            break;
        case List::States:
            if (unset) p.tree.SetStateImages(nullptr);
            p.states.reset();
            break;
        case List::Checks:
            if (unset) p.tree.SetCustomCheckImages(nullptr);
            p.checks.reset();
            break;
    }
}

struct Case {
    const char* name;
    List list;
    // Arms the handler that frees the list once (through `free`) at the point of the row's paint.
    std::function<void(PictureTree&, std::function<void()>)> arm;
};

const Case kCases[] = {
    {"the node images, asked for the node picture", List::Images,
     [](PictureTree& p, std::function<void()> free) {
         p.tree.OnGetImageIndex = [free](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                         int& index) {
             index = 0;
             if (kind == ikNormal) free();
         };
     }},
    {"the node images, asked for the overlay", List::Images,
     [](PictureTree& p, std::function<void()> free) {
         p.tree.OnGetImageIndex = [free](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                         int& index) {
             index = kind == ikOverlay ? 1 : 0;
             if (kind == ikOverlay) free();
         };
     }},
    {"the custom check pictures, asked for an image", List::Checks,
     [](PictureTree& p, std::function<void()> free) {
         p.tree.OnGetImageIndexEx = [free](TBaseLazyTree*, PLazyNode, TLTImageKind, TColumnIndex, bool&, int& index,
                                           const TImageList*&) {
             index = 0;
             free();
         };
     }},
    {"the state images, before the cell is painted", List::States,
     [](PictureTree& p, std::function<void()> free) {
         p.tree.OnGetImageIndex = [](TBaseLazyTree*, PLazyNode, TLTImageKind, TColumnIndex, bool&, int& index) {
             index = 0;
         };
         p.tree.OnBeforeCellPaint = [free](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, TLTCellPaintMode mode,
                                           const TRect&, TRect&) {
             if (mode == TLTCellPaintMode::cpmPaint) free();
         };
     }},
};

}  // namespace

TEST(PaintListsFreed, ARowGoesOnWithoutAListAHandlerFreed) {
    for (const Case& c : kCases) {
        for (const bool unset : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (unset ? ", taken from the tree first" : ""));
            PictureTree p;
            int frees = 0;
            c.arm(p, [&p, &c, &frees, unset] {
                if (frees++ == 0) Free(p, c.list, unset);
            });
            p.Render();
            EXPECT_GE(frees, 1) << "the handler was never asked: the case shows nothing";
            // The next paint has the list no more.
            p.Render();
            switch (c.list) {
                case List::Images: EXPECT_EQ(p.tree.Images(), nullptr); break;
                case List::States: EXPECT_EQ(p.tree.StateImages(), nullptr); break;
                case List::Checks: EXPECT_EQ(p.tree.CustomCheckImages(), nullptr); break;
            }
        }
    }
}
