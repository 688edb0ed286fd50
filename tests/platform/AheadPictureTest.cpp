// A widget painted ahead of its window's repaint: the drawing steps run outside any paint event, for
// the parts the repaint asks for only, and the window shows what the widget would have painted itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <functional>

#include "platform/AheadPicture.h"
#include "tests/support/TestSupport.h"

using namespace plat;

namespace {

// Draws a pattern that tells every pixel apart, in its paint event or ahead of it.
// An opaque one paints every pixel of its region itself.
class Patterned : public QWidget {
public:
    explicit Patterned(QWidget* parent, bool opaque) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        ahead_ = new TAheadPicture(this, [this](QPaintDevice& device, const QRegion& region) {
            asked += region;
            last = region;
            ++steps;
            if (intoWindow(device)) ++stepsIntoWindow;
            draw(device, region);
            if (onDraw) onDraw();
        });
    }
    QRegion asked;  // what the drawing steps were asked for
    QRegion last;   // what the last one was asked for
    int steps = 0;
    int stepsIntoWindow = 0;  // drawing steps that painted the window's own pixels, no picture between
    int inEvent = 0;  // drawing steps inside a paint event
    int events = 0;   // paint events
    TAheadPicture& Ahead() { return *ahead_; }
    std::function<void()> onDraw;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++events;
        if (ahead_->PaintEvent(event)) return;
        ++inEvent;
        draw(*this, event->region());
    }

private:
    bool intoWindow(QPaintDevice& device) const {
        auto* drawn = dynamic_cast<QImage*>(&device);
        auto* store = dynamic_cast<QImage*>(window()->backingStore()->paintDevice());
        if (!drawn || !store) return false;
        const uchar* at = drawn->constBits();
        return at >= store->constBits() && at < store->constBits() + store->sizeInBytes();
    }
    void draw(QPaintDevice& device, const QRegion& region) {
        QPainter p(&device);
        for (const QRect& r : region)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    p.fillRect(x, y, 1, 1, QColor(x * 3 % 256, y * 5 % 256, 90));
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ahead"));
    }
    TAheadPicture* ahead_;
};

constexpr QRect kCover(80, 35, 30, 20);

struct Shown {
    QPointer<QWidget> window = new QWidget;
    QPointer<Patterned> w;
    explicit Shown(bool opaque = false) {
        window->resize(160, 100);
        w = new Patterned(window, opaque);
        w->setGeometry(10, 10, 120, 60);
        if (opaque) {
            // Children the repaint paints over the widget: an opaque one it leaves out of the
            // widget's region, and one that shows the widget through.
            auto* cover = new QWidget(w);
            cover->setAutoFillBackground(true);
            cover->setPalette(QPalette(Qt::red));
            cover->setGeometry(kCover);
            auto* seeThrough = new QWidget(w);
            seeThrough->setGeometry(2, 2, 20, 12);
        }
        window->show();
        QApplication::processEvents();
    }
    ~Shown() { delete window.data(); }
    // The widget's pixels as the window's backing store holds them.
    QImage onScreen() const {
        auto* image = dynamic_cast<QImage*>(window->backingStore()->paintDevice());
        if (!image) return {};
        return image->copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).convertToFormat(QImage::Format_RGB32);
    }
};

TEST(AheadPicture, TheWindowShowsWhatTheWidgetPaintsAndOnlyTheAskedPartIsDrawn) {
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "not opaque");
        Shown s(opaque);
        ASSERT_GT(s.w->steps, 0) << "shown, the widget painted ahead";
        EXPECT_EQ(s.w->inEvent, 0);
        // A grab paints inside its event, as before: the picture to compare with.
        const QImage own = s.w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(s.w->inEvent, 1);
        const QImage shown = s.onScreen();
        ASSERT_FALSE(shown.isNull()) << "a raster backing store";
        EXPECT_EQ(shown, own);

        // A part asked for is the only part drawn, and the rest of the window stays as it was. Asked for
        // through the picture, it is painted before the window's repaint, which only copies it; asked for
        // otherwise, the window's repaint puts it off and a second repaint copies it.
        const QRegion part = QRegion(5, 5, 10, 8) + QRegion(70, 30, 20, 12);
        struct Road {
            const char* name;
            std::function<void(Patterned&)> ask;
            int events;
            // Painted before Qt knows what the repaint covers: the part asked for whole.
            bool whole = false;
        } roads[] = {
            {"Update", [&](Patterned& w) { w.Ahead().Update(part); }, 1},
            {"Update then repaint",
             [&](Patterned& w) {
                 w.Ahead().Update(part);
                 w.repaint(part);
             },
             1},
            {"PaintNow", [&](Patterned& w) { EXPECT_TRUE(w.Ahead().PaintNow(part)); }, 1, true},
            {"update", [&](Patterned& w) { w.update(part); }, 2},
            {"repaint", [&](Patterned& w) { w.repaint(part); }, 2},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            s.w->asked = QRegion();
            s.w->events = 0;
            road.ask(*s.w);
            QApplication::processEvents();
            // Qt leaves what an opaque child covers out of the widget's repaint.
            EXPECT_EQ(s.w->asked, opaque && !road.whole ? part.subtracted(kCover) : part);
            EXPECT_EQ(s.w->events, road.events);
            EXPECT_EQ(s.onScreen(), own);
        }
        EXPECT_EQ(s.w->inEvent, 1);
    }
}

// An opaque widget is painted straight into its window's pixels, by its own changes and by a repaint
// it did not ask for alike: the window's repaint copies nothing, and no picture of it is kept.
TEST(AheadPicture, AnOpaqueWidgetIsPaintedStraightIntoItsWindow) {
    Shown s(true);
    const QRegion part(30, 20, 40, 10);
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "asked for by the widget" : "a repaint it did not ask for");
        s.w->steps = s.w->stepsIntoWindow = 0;
        if (own) s.w->Ahead().Update(part);
        s.w->repaint(part);
        QApplication::processEvents();
        EXPECT_EQ(s.w->steps, 1);
        EXPECT_EQ(s.w->stepsIntoWindow, 1);
        EXPECT_EQ(s.onScreen(), s.w->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    // Not opaque, the widget's region starts from what lies behind it: that takes the picture.
    Shown t(false);
    t.w->steps = t.w->stepsIntoWindow = 0;
    t.w->Ahead().Update(part);
    QApplication::processEvents();
    EXPECT_EQ(t.w->steps, 1);
    EXPECT_EQ(t.w->stepsIntoWindow, 0);
}

// Which backing-store pixels an opaque widget is painted into straight: those the window's repaint
// paints into without clearing them first. A window without an alpha channel may keep premultiplied
// pixels (the X11 store does), which must take the straight road too, or a real display never does.
TEST(AheadPicture, AnOpaqueWidgetIsPaintedStraightIntoEveryStoreTheRepaintDoesNotClear) {
    const struct {
        QImage::Format format;
        bool windowAlpha;
        qreal ratio;
        bool straight;
    } cases[] = {
        {QImage::Format_RGB32, false, 1.0, true},
        {QImage::Format_ARGB32_Premultiplied, false, 1.0, true},
        {QImage::Format_ARGB32_Premultiplied, true, 1.0, false},
        {QImage::Format_RGB32, true, 1.0, false},
        {QImage::Format_RGB32, false, 2.0, false},
        {QImage::Format_ARGB32_Premultiplied, false, 1.5, false},
        {QImage::Format_ARGB32, false, 1.0, false},
        {QImage::Format_RGB16, false, 1.0, false},
        {QImage::Format_RGB888, false, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << (c.windowAlpha ? ", window alpha" : "")
                                        << ", ratio " << c.ratio);
        QImage pixels(8, 8, c.format);
        pixels.setDevicePixelRatio(c.ratio);
        EXPECT_EQ(StoreTakesOpaquePaint(pixels, c.windowAlpha), c.straight);
    }
}

// A drawing step may free the window or the widget, by update or repaint: the repaint of what went
// never starts, and nothing freed is used (AddressSanitizer). Inside a paint event Qt goes on with
// the freed window's backing store after the event.
TEST(AheadPicture, ADrawingStepMayFreeTheWindowOrTheWidget) {
    enum class Ask { repaint, update, Update, PaintNow };
    for (const bool opaque : {false, true})
        for (const bool freeWindow : {true, false})
            for (const Ask ask : {Ask::repaint, Ask::update, Ask::Update, Ask::PaintNow}) {
                SCOPED_TRACE(testing::Message() << (opaque ? "opaque " : "") << (freeWindow ? "window" : "widget")
                                                << ", road " << int(ask));
                Shown s(opaque);
                QPointer<QObject> victim = freeWindow ? static_cast<QObject*>(s.window.data()) : s.w.data();
                s.w->onDraw = [&] { delete victim.data(); };
                if (ask == Ask::repaint)
                    s.w->repaint();
                else if (ask == Ask::PaintNow)
                    EXPECT_FALSE(s.w->Ahead().PaintNow()) << "the drawing step freed the widget";
                else {
                    if (ask == Ask::update)
                        s.w->update();
                    else
                        s.w->Ahead().Update();
                    QApplication::processEvents();
                }
                EXPECT_TRUE(s.w.isNull());
                EXPECT_EQ(s.window.isNull(), freeWindow);
            }
}

// A drawing step that asks for another part every time is not run without end inside one repaint:
// the parts it asks for are painted in further rounds, and what is left after them waits for the
// next repaint, not lost.
TEST(AheadPicture, ADrawingStepAskingForMoreEveryTimeDoesNotHoldTheRepaint) {
    Shown s;
    const QRect a(0, 0, 4, 4), b(50, 30, 4, 4);
    s.w->onDraw = [&] { s.w->update(s.w->last.intersects(a) ? b : a); };
    s.w->asked = QRegion();
    s.w->steps = 0;
    s.w->repaint(a);
    const int steps = s.w->steps;
    EXPECT_GT(steps, 1) << "the part asked for while painting ahead is painted in the same repaint";
    EXPECT_EQ(s.w->asked, QRegion(a) + b);
    s.w->onDraw = nullptr;
    QApplication::processEvents();
    EXPECT_GT(s.w->steps, steps) << "the part left is painted by the next repaint";
    EXPECT_EQ(s.onScreen(), s.w->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

}  // namespace
