// Getting around the zoomed canvas as a person does, in the real window at several sizes and at
// pixel ratios 1 and 2: at 300 % the wheel, the touchpad, Shift with the wheel, the scroll bars,
// Space with a drag and the middle button each reach every corner of the artboard, checked on
// the pixels the window shows; Ctrl with the wheel zooms about the pointer within the zoom
// control's limits; the fit zoom centres; a handle dragged at a panned corner resizes exactly as
// the manipulation arithmetic says; Space alone still plays and pauses.

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include "document/commands.h"
#include "document/manipulation.h"
#include "model/placement.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/formats_bar.h"
#include "ui/gallery_panel.h"
#include "ui/title_bar.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

QScreen* screenWithRatio(qreal ratio) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() == ratio) return s;
    return nullptr;
}

// The colour of each corner square, and the canvas around the artboard.
const QColor kCornerColours[] = {QColor("#ff0000"), QColor("#00c000"), QColor("#0000ff"),
                                 QColor("#ffc000")};
const QColor kCanvasColour(0xec, 0xea, 0xe4);

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

struct Size {
    const char* name;
    QSize window;
    qreal ratio;
    const char* format = "1-1";
};

// The window with a new project whose artboard's corners are squares of their own colours.
class CanvasNavigation : public ::testing::TestWithParam<Size> {
  protected:
    Window w;
    ui::CanvasView* canvas = nullptr;
    std::vector<std::string> corners;  // top-left, top-right, bottom-left, bottom-right
    double a = 1;                      // the artboard's width in height units

    void SetUp() override {
        const Size& size = GetParam();
        if (size.ratio != 1) {
            QScreen* screen = screenWithRatio(size.ratio);
            if (!screen) GTEST_SKIP() << "no screen at ratio " << size.ratio;
            w.window->windowHandle()->setScreen(screen);
            w.window->move(screen->geometry().topLeft() + QPoint(10, 10));
        }
        w.start();
        waitFor(w.controller->create(findArtboardFormat(size.format)));
        ASSERT_TRUE(w.waitIdle());
        a = aspect(*w.controller->activeArtboard());
        w.window->resize(size.window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        canvas = w.root->editor()->canvas();
        ASSERT_EQ(canvas->devicePixelRatioF(), size.ratio);
        w.window->setFocus();
        const double side = 0.06;
        const Point at[] = {{0, 0}, {1 - side, 0}, {0, 1 - side}, {1 - side, 1 - side}};
        for (int i = 0; i < 4; ++i) {
            Element e =
                makeShapeElement(ShapeKind::Rect, {.box = Box{at[i].x, at[i].y, side, side}});
            std::get<ShapeBody>(e.body).fill = SolidPaint{kCornerColours[i].name().toStdString()};
            corners.push_back(e.id);
            w.controller->edit(ops::ElementAdd{share(std::move(e)), i});
        }
        QApplication::processEvents();
    }

    ui::FormatsBar* bar() { return w.root->editor()->formatsBar(); }
    QScrollBar* scrollBar(const char* name) {
        return canvas->findChild<QScrollBar*>(QString::fromLatin1(name));
    }
    // Where the artboard shows through: the canvas less the bars that show.
    QRect viewport() {
        QRect r = canvas->rect();
        if (QScrollBar* v = scrollBar("canvasVerticalScroll"); v && v->isVisible())
            r.setRight(v->x() - 1);
        if (QScrollBar* h = scrollBar("canvasHorizontalScroll"); h && h->isVisible())
            r.setBottom(h->y() - 1);
        return r;
    }
    // Clicks "+" until the zoom control reads `percent`.
    void zoomTo(const QString& percent) {
        for (int i = 0; i < 20 && bar()->zoomReset()->text() != percent; ++i)
            QTest::mouseClick(bar()->zoomIn(), Qt::LeftButton);
        ASSERT_EQ(bar()->zoomReset()->text(), percent);
    }
    QPointF on(double x, double y) {  // an artboard point (height units) on the canvas
        const QRectF box = canvas->artboardRect();
        return box.topLeft() + QPointF(x, y) * box.height();
    }
    Point under(QPointF p) {  // the artboard point under a canvas position
        const QRectF box = canvas->artboardRect();
        return {(p.x() - box.left()) / box.height(), (p.y() - box.top()) / box.height()};
    }
    // The window's pixels as the screen has them, at a canvas position.
    QColor shownAt(QPointF p) {
        QApplication::processEvents();
        const QImage image = w.window->screen()->grabWindow(w.window->winId()).toImage();
        const QPointF inWindow = canvas->mapTo(w.window.get(), p);
        const double scale = double(image.width()) / w.window->width();
        return image.pixelColor((inWindow * scale).toPoint());
    }
    void wheel(QPointF at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF inWindow = canvas->mapTo(w.window.get(), at);
        QWheelEvent e(inWindow, w.window->mapToGlobal(inWindow), pixels, angle, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.window->windowHandle(), &e);
    }
    void dragOnCanvas(Qt::MouseButton button, QPoint from, QPoint by) {
        QTest::mousePress(canvas, button, Qt::NoModifier, from);
        for (int i = 1; i <= 6; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + by * i / 6),
                             canvas->mapToGlobal(QPointF(from + by * i / 6)), Qt::NoButton, button,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, button, Qt::NoModifier, from + by);
    }
    QWidget* keyTarget() {
        QWidget* f = QApplication::focusWidget();
        return f ? f : w.window.get();
    }

    // The corner `i` of the artboard shows: just inside it its square's colour, just outside the
    // canvas around the artboard, both inside the part of the canvas that shows.
    void expectCornerShown(int i, const std::string& how) {
        const double dx = i % 2 ? 1 : 0, dy = i / 2 ? 1 : 0;
        const QPointF corner = on(dx * a, dy);
        const QPointF inward(dx ? -3 : 3, dy ? -3 : 3);
        const QRectF visible(viewport());
        EXPECT_TRUE(visible.contains(corner + inward) && visible.contains(corner - inward))
            << how << ": corner " << i << " at " << corner.x() << "," << corner.y()
            << " outside the view";
        EXPECT_TRUE(near(shownAt(corner + inward), kCornerColours[i]))
            << how << ": corner " << i << " shows "
            << shownAt(corner + inward).name().toStdString();
        EXPECT_TRUE(near(shownAt(corner - inward), kCanvasColour))
            << how << ": beyond corner " << i << " shows "
            << shownAt(corner - inward).name().toStdString();
    }
};

TEST_P(CanvasNavigation, EveryWayOfPanningReachesEachCornerAt300Percent) {
    EXPECT_FALSE(scrollBar("canvasHorizontalScroll") &&
                 scrollBar("canvasHorizontalScroll")->isVisible());
    EXPECT_FALSE(scrollBar("canvasVerticalScroll") &&
                 scrollBar("canvasVerticalScroll")->isVisible());
    zoomTo("300 %");
    QScrollBar* horizontal = scrollBar("canvasHorizontalScroll");
    QScrollBar* vertical = scrollBar("canvasVerticalScroll");
    ASSERT_TRUE(horizontal && vertical);
    ASSERT_TRUE(horizontal->isVisible() && vertical->isVisible());
    EXPECT_FALSE(horizontal->accessibleName().isEmpty());
    const QPointF middle = QRectF(viewport()).center();

    // Each way pans towards (sx, sy): -1 to the left or top, +1 to the right or bottom.
    using Pan = std::function<void(int sx, int sy)>;
    const auto repeat = [](const std::function<void()>& step) {
        for (int i = 0; i < 80; ++i) step();
    };
    const std::vector<std::pair<std::string, Pan>> ways = {
        {"wheel notches up and down, touchpad pixels across",
         [&](int sx, int sy) {
             repeat([&] { wheel(middle, {}, {0, -120 * sy}); });
             repeat([&] { wheel(middle, {-40 * sx, 0}, {-40 * sx, 0}); });
         }},
        {"touchpad pixels on both axes at once",
         [&](int sx, int sy) {
             repeat([&] { wheel(middle, {-30 * sx, -30 * sy}, {-30 * sx, -30 * sy}); });
         }},
        {"Shift and the wheel across",
         [&](int sx, int sy) {
             repeat([&] { wheel(middle, {}, {0, -120 * sx}, Qt::ShiftModifier); });
             repeat([&] { wheel(middle, {}, {0, -120 * sy}); });
         }},
        {"the scroll bars' troughs",
         [&](int sx, int sy) {
             for (QScrollBar* b : {horizontal, vertical}) {
                 const int s = b == horizontal ? sx : sy;
                 const int extent = b == horizontal ? b->height() : b->width();
                 const int length = b == horizontal ? b->width() : b->height();
                 const int along = s > 0 ? length - extent * 3 / 2 : extent * 3 / 2;
                 const QPoint at =
                     b == horizontal ? QPoint(along, extent / 2) : QPoint(extent / 2, along);
                 for (int i = 0; i < 40; ++i)
                     QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
             }
         }},
        {"Space and a drag",
         [&](int sx, int sy) {
             QTest::keyPress(keyTarget(), Qt::Key_Space);
             for (int i = 0; i < 6; ++i)
                 dragOnCanvas(Qt::LeftButton, middle.toPoint(), QPoint(-sx * 400, -sy * 400));
             QTest::keyRelease(keyTarget(), Qt::Key_Space);
         }},
        {"the middle button's drag",
         [&](int sx, int sy) {
             for (int i = 0; i < 6; ++i)
                 dragOnCanvas(Qt::MiddleButton, middle.toPoint(), QPoint(-sx * 400, -sy * 400));
         }},
    };
    const std::size_t entries = w.controller->historyEntries().size();
    for (const auto& [how, pan] : ways) {
        for (int i : {3, 0, 1, 2}) {
            pan(i % 2 ? 1 : -1, i / 2 ? 1 : -1);
            expectCornerShown(i, how);
        }
    }
    // Only the view moved.
    EXPECT_EQ(w.controller->historyEntries().size(), entries);
    EXPECT_TRUE(w.controller->selection().empty());
    EXPECT_FALSE(w.root->editor()->playing());
}

TEST_P(CanvasNavigation, CtrlAndTheWheelZoomAboutThePointerWithinTheLimits) {
    zoomTo("300 %");
    const QRectF view(viewport());
    const QPointF pointer = view.topLeft() + QPointF(view.width() * 0.3, view.height() * 0.7);
    const double tolerance = 1.0 / canvas->artboardRect().height();
    const Point before = under(pointer);

    wheel(pointer, {}, {0, 120}, Qt::ControlModifier);
    EXPECT_GT(w.root->zoom(), 3);
    const QString percent = QString::number(std::lround(w.root->zoom() * 100)) + " %";
    EXPECT_EQ(bar()->zoomReset()->text(), percent);
    EXPECT_TRUE(w.root->editor()->captionText().endsWith(" · " + percent))
        << w.root->editor()->captionText().toStdString();
    EXPECT_NEAR(under(pointer).x, before.x, 1.5 * tolerance);
    EXPECT_NEAR(under(pointer).y, before.y, 1.5 * tolerance);

    wheel(pointer, {}, {0, -240}, Qt::ControlModifier);
    EXPECT_LT(w.root->zoom(), 3);
    EXPECT_NEAR(under(pointer).x, before.x, 1.5 * tolerance);
    EXPECT_NEAR(under(pointer).y, before.y, 1.5 * tolerance);

    // A touchpad's small steps add up, although the zoom kept is rounded to hundredths.
    const double start = w.root->zoom();
    for (int i = 0; i < 10; ++i) wheel(pointer, {0, 1}, {0, 12}, Qt::ControlModifier);
    EXPECT_NEAR(w.root->zoom(), std::round(start * std::pow(2.0, 0.25) * 100) / 100, 0.02);

    // The same limits as the zoom control.
    for (int i = 0; i < 30; ++i) wheel(pointer, {}, {0, 120}, Qt::ControlModifier);
    EXPECT_EQ(w.root->zoom(), 4);
    EXPECT_EQ(bar()->zoomReset()->text(), "400 %");
    EXPECT_FALSE(bar()->zoomIn()->isEnabled());
    for (int i = 0; i < 30; ++i) wheel(pointer, {}, {0, -120}, Qt::ControlModifier);
    EXPECT_EQ(w.root->zoom(), 0.5);
    EXPECT_EQ(bar()->zoomReset()->text(), "50 %");
}

TEST_P(CanvasNavigation, ButtonsKeepTheMiddleAndFittingCentres) {
    zoomTo("300 %");
    const QPointF middle = QRectF(viewport()).center();
    for (int i = 0; i < 3; ++i) wheel(middle, {-60, -45}, {-60, -45});
    const Point centre = under(middle);
    const double tolerance = 1.5 / canvas->artboardRect().height();
    QTest::mouseClick(bar()->zoomIn(), Qt::LeftButton);
    EXPECT_EQ(bar()->zoomReset()->text(), "325 %");
    EXPECT_NEAR(under(QRectF(viewport()).center()).x, centre.x, tolerance);
    EXPECT_NEAR(under(QRectF(viewport()).center()).y, centre.y, tolerance);
    QTest::mouseClick(bar()->zoomOut(), Qt::LeftButton);
    EXPECT_NEAR(under(QRectF(viewport()).center()).x, centre.x, tolerance);
    EXPECT_NEAR(under(QRectF(viewport()).center()).y, centre.y, tolerance);

    // "Ajustar" and Ctrl+0 fit the artboard to the space, in the middle, with nothing to scroll.
    const auto fitted = [&](const std::string& how) {
        EXPECT_EQ(w.root->zoom(), 1) << how;
        EXPECT_EQ(bar()->zoomReset()->text(), "100 %") << how;
        for (const char* name : {"canvasHorizontalScroll", "canvasVerticalScroll"})
            EXPECT_TRUE(scrollBar(name) && !scrollBar(name)->isVisible()) << how << ": " << name;
        const QPointF c = canvas->artboardRect().center();
        EXPECT_NEAR(c.x(), canvas->width() / 2.0, 1) << how;
        EXPECT_NEAR(c.y(), canvas->height() / 2.0, 1) << how;
        expectCornerShown(0, how);
        expectCornerShown(3, how);
    };
    QTest::mouseClick(bar()->zoomReset(), Qt::LeftButton);
    fitted("Ajustar");
    zoomTo("300 %");
    for (int i = 0; i < 3; ++i) wheel(middle, {-60, -45}, {-60, -45});
    QTest::keyClick(keyTarget(), Qt::Key_0, Qt::ControlModifier);
    fitted("Ctrl+0");
    // Zoomed again from the fit, the middle of the artboard stays in the middle.
    zoomTo("300 %");
    EXPECT_NEAR(under(QRectF(viewport()).center()).x, 0.5 * a, tolerance);
    EXPECT_NEAR(under(QRectF(viewport()).center()).y, 0.5, tolerance);
}

// Editing at a panned corner: the handle is picked within its screen tolerance and the resize is
// the one the arithmetic gives for the pointer's path there; a marquee and a gallery drop there
// land where they are made.
TEST_P(CanvasNavigation, EditingAtAPannedCornerIsExact) {
    zoomTo("300 %");
    const QPointF middle = QRectF(viewport()).center();
    for (int i = 0; i < 80; ++i) wheel(middle, {-50, -50}, {-50, -50});
    const std::string id = corners[3];
    const ProjectPtr project = w.controller->state().project;
    const ArtboardPtr artboard = w.controller->activeArtboard();
    const Element& e = **project->elements.find(id);
    const Rect r = placedRect(*project, *artboard, e);

    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                      on(r.x + r.width / 2, r.y + r.height / 2).toPoint());
    ASSERT_EQ(w.controller->selection(), std::vector<std::string>{id});
    // The "nw" handle of the bottom-right square, pressed 3 px off its centre.
    const QPoint press = (on(r.x, r.y) + QPointF(3, -2)).toPoint();
    ASSERT_TRUE(viewport().contains(press));
    const murafel::CanvasView view = canvas->view();
    const QPoint release = press + QPoint(-37, -23);
    const auto from = canvasPoint(view, press.x(), press.y());
    const auto to = canvasPoint(view, release.x(), release.y());
    ASSERT_TRUE(from && to);
    const DragStep expected =
        dragStep(*project, artboard, id, DragStart{DragKind::NW, r, e.rotation, *from}, false, *to,
                 {}, {}, canvasLength(view, kSnapThreshold));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(canvas, press + (release - press) * i / 5);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, release);
    const Rect now = placedRect(*w.controller->state().project, *artboard,
                                **w.controller->state().project->elements.find(id));
    EXPECT_NEAR(now.x, expected.rect.x, 1e-9);
    EXPECT_NEAR(now.y, expected.rect.y, 1e-9);
    EXPECT_NEAR(now.width, expected.rect.width, 1e-9);
    EXPECT_NEAR(now.height, expected.rect.height, 1e-9);
    EXPECT_GT(now.width, r.width);

    // A marquee around the corner square selects it alone.
    const QPoint outside = on(0.8 * a, 0.8).toPoint();
    ASSERT_TRUE(viewport().contains(outside));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseMove(canvas, on(1.02 * a, 1.02).toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, on(1.02 * a, 1.02).toPoint());
    EXPECT_EQ(w.controller->selection(), std::vector<std::string>{id});

    // A gallery item dropped there is centred where it lands.
    const std::string key = galleryView(*w.controller->state().project).front().key;
    std::unique_ptr<QMimeData> data(ui::galleryDragData(key));
    const QPoint target = on(0.85 * a, 0.9).toPoint();
    QDragEnterEvent enter(target, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    QDropEvent dropped(QPointF(target), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &dropped);
    ASSERT_TRUE(dropped.isAccepted());
    const auto& elements = w.controller->state().project->elements;
    const Rect placed =
        placedRect(*w.controller->state().project, *artboard, *elements[elements.size() - 1]);
    EXPECT_NEAR(placed.x + placed.width / 2, 0.85 * a, 1.0 / canvas->artboardRect().height());
    EXPECT_NEAR(placed.y + placed.height / 2, 0.9, 1.0 / canvas->artboardRect().height());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasNavigation,
                         ::testing::Values(Size{"Laptop", {1280, 800}, 1},
                                           Size{"Desktop", {1600, 1000}, 1},
                                           Size{"Wide", {1920, 1080}, 1},
                                           Size{"LaptopRatio2", {1280, 800}, 2},
                                           Size{"DesktopRatio2", {1600, 1000}, 2},
                                           Size{"StoriesLaptop", {1280, 800}, 1, "9-16"},
                                           Size{"BannerDesktopRatio2", {1600, 1000}, 2, "16-9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Space alone plays and pauses on its release; held with a drag it pans and leaves playback as
// it was; in a text field it is a space.
TEST(CanvasSpace, AloneItPlaysWithADragItPansInAFieldItTypes) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    ASSERT_TRUE(w.waitIdle());
    w.window->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ui::CanvasView* canvas = w.root->editor()->canvas();
    w.window->setFocus();
    const auto target = [&] {
        QWidget* f = QApplication::focusWidget();
        return f ? f : static_cast<QWidget*>(w.window.get());
    };
    const bool playing = w.root->editor()->playing();
    QTest::keyClick(target(), Qt::Key_Space);
    EXPECT_NE(w.root->editor()->playing(), playing);
    QTest::keyClick(target(), Qt::Key_Space);
    EXPECT_EQ(w.root->editor()->playing(), playing);

    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(w.root->editor()->formatsBar()->zoomIn(), Qt::LeftButton);
    ASSERT_EQ(w.root->zoom(), 3);
    const QRectF before = canvas->artboardRect();
    const QPoint from = canvas->rect().center();
    QTest::keyPress(target(), Qt::Key_Space);
    // Held, the key repeats: nothing more happens.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(target(), &repeat);
    EXPECT_EQ(w.root->editor()->playing(), playing);
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(canvas, from + QPoint(-120, -80));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(-120, -80));
    QTest::keyRelease(target(), Qt::Key_Space);
    EXPECT_EQ(w.root->editor()->playing(), playing) << "a Space that panned does not play";
    EXPECT_NEAR(canvas->artboardRect().left(), before.left() - 120, 1);
    EXPECT_NEAR(canvas->artboardRect().top(), before.top() - 80, 1);
    EXPECT_TRUE(w.controller->selection().empty()) << "the drag did not pick or draw a marquee";
    EXPECT_NE(canvas->cursor().shape(), Qt::OpenHandCursor);

    // And alone again afterwards, it plays.
    QTest::keyClick(target(), Qt::Key_Space);
    EXPECT_NE(w.root->editor()->playing(), playing);

    QLineEdit* name = w.root->titleBar()->nameField();
    name->setFocus();
    name->setText("Gira");
    name->end(false);
    const bool nowPlaying = w.root->editor()->playing();
    QTest::keyClick(name, Qt::Key_Space, Qt::NoModifier);
    QTest::keyClicks(name, "2027");
    EXPECT_EQ(name->text(), "Gira 2027");
    EXPECT_EQ(w.root->editor()->playing(), nowPlaying);
    // Applied before the window goes, not while it is being taken down.
    QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace
}  // namespace murafel
