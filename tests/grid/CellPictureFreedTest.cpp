// A picture handed to a cell (AddPicture) stays the program's, which may free it at any time, from a
// handler the paint asks too. The cell then shows no picture; nothing is drawn from the freed one.
#include "controls/PictureContainer.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

TEST(CellPictureFreed, APictureTheProgramFreedIsNotDrawn) {
    QWidget form;
    form.resize(400, 300);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 380, 280);
    g->SetColCount(4);
    g->SetRowCount(4);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));

    QImage dot(12, 12, QImage::Format_RGB32);
    dot.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    auto* picture = new THTMLPicture;
    picture->LoadFromStream(&buffer);
    ASSERT_FALSE(picture->Empty());
    g->AddPicture(1, 1, picture, false, noStretch, 0, haLeft, vaTop);
    ASSERT_EQ(g->GetPicture(1, 1), picture);

    // The program frees its picture while the grid asks for a cell's colours.
    bool freed = false;
    g->OnGetCellColor = [&](QObject*, int32_t, int32_t, TGridDrawState, QBrush&, QFont&) {
        if (!std::exchange(freed, true)) delete picture;
    };
    g->viewport()->repaint();
    ASSERT_TRUE(freed);
    g->viewport()->repaint();
    EXPECT_EQ(g->GetPicture(1, 1), nullptr);
}
