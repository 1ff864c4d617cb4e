// The editor screen with a real controller: the canvas driven by the mouse as a person would
// (one history entry per drag, none for a click, guides only while dragging, the marquee,
// entering a group), the formats bar's edge cases and the loop player.

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>

#include "document/commands.h"
#include "document/manipulation.h"
#include "model/placement.h"
#include "render/draw_artboard.h"
#include "render/render_engine.h"
#include "render/renderer.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/formats_bar.h"
#include "ui/gallery_panel.h"
#include "ui/timeline.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// Gives each test a fresh window with an open project and helpers that turn artboard positions
// into widget pixels. Positions are in units of the artboard's height on both axes. Tests keep
// element ids rather than references, since an edit puts a new element in place of the old one.
class EditorTest : public ::testing::Test {
  protected:
    Window w;
    // Not owned: it belongs to the window's editor and is valid once SetUp has run.
    ui::CanvasView* canvas = nullptr;

    // The order matters: the project must exist and be idle before the canvas is used, and the
    // window must have its size and be exposed before its geometry is turned into mouse positions.
    // A failed assertion here keeps the test body from running.
    void SetUp() override {
        w.start();
        waitFor(w.controller->create());
        ASSERT_TRUE(w.waitIdle());
        w.window->resize(1280, 800);
        canvas = w.root->editor()->canvas();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    }

    // A rectangle at `box` (fractions of the square artboard), on top.
    std::string addRect(Box box) {
        Element e = makeShapeElement(ShapeKind::Rect, {.box = box});
        // Copied out before the element is moved into the edit below.
        const std::string id = e.id;
        // The insertion index is the current number of elements, which puts the new one after all
        // the others and so on top.
        w.controller->edit(ops::ElementAdd{
            share(std::move(e)),
            static_cast<long long>(w.controller->state().project->elements.size())});
        return id;
    }
    // The id must be in the project, as the result of find is dereferenced unchecked. Call it
    // again after an edit instead of holding on to the reference.
    const Element& element(const std::string& id) {
        return **w.controller->state().project->elements.find(id);
    }
    // Where a point of the artboard (height units) is on the canvas widget.
    QPoint at(double x, double y) {
        // Both axes are scaled by the view's height, so (0.5, 0.5) lies half a height right of the
        // left edge and half a height down. Rounding to whole pixels shifts the point by up to
        // half a pixel, hence the tolerances in the tests.
        const murafel::CanvasView v = canvas->view();
        return QPointF(v.left + x * v.height, v.top + y * v.height).toPoint();
    }
    QPoint centreOf(const std::string& id) {
        // Uses the rectangle as placed on the active artboard rather than the stored box, so the
        // point is where the element is really drawn there.
        const Rect r = placedRect(*w.controller->state().project, *w.controller->activeArtboard(),
                                  element(id));
        return at(r.x + r.width / 2, r.y + r.height / 2);
    }
    std::size_t entries() { return w.controller->historyEntries().size(); }
    // Presses, moves in equal steps and releases. The last step lands exactly on `to`, because i
    // equals steps there.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers moving = Qt::NoModifier, int steps = 8,
              const std::function<void()>& midway = {}) {
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(canvas, from + (to - from) * i / steps);
            // QTest::mouseMove cannot carry modifier keys, so a second move to the same point is
            // sent directly with them. It comes after the plain one, which makes it the last move
            // the canvas sees before the release.
            if (moving != Qt::NoModifier) {
                QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / steps),
                                 canvas->mapToGlobal(QPointF(from + (to - from) * i / steps)),
                                 Qt::NoButton, Qt::LeftButton, moving);
                QApplication::sendEvent(canvas, &move);
            }
            // Runs once, after half the moves: after the fourth of eight. With a single step,
            // steps / 2 is 0 and it does not run.
            if (i == steps / 2 && midway) midway();
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
};

TEST_F(EditorTest, ADragIsOneStepAndAClickNone) {
    const std::string id = addRect({0.1, 0.1, 0.2, 0.2});
    // Counted after the rectangle was added, so its own history entry is not taken for the drag's.
    const std::size_t before = entries();
    const double height = canvas->view().height;

    // A click selects without changing anything.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, centreOf(id));
    EXPECT_EQ(w.controller->selection(), std::vector<std::string>{id});
    EXPECT_EQ(entries(), before);

    // A drag, without snapping (Control held while moving), of 0.1 height units to the right.
    const QPoint from = centreOf(id);
    // The distance is rounded to whole pixels, so the move is not exactly 0.1.
    const QPoint to = from + QPoint(int(std::lround(0.1 * height)), 0);
    drag(from, to, Qt::ControlModifier);
    EXPECT_EQ(entries(), before + 1);
    // Allows two pixels, expressed in height units, for the rounding of the distance and of the
    // pointer. The vertical check is strict, as the pointer never left its row.
    EXPECT_NEAR(element(id).box.x, 0.2, 2.0 / height);
    EXPECT_NEAR(element(id).box.y, 0.1, 1e-9);
    EXPECT_TRUE(canvas->manipulator().guides().empty());

    // Undo takes the whole drag back at once.
    w.controller->undo();
    // One undo brings back the starting position, so the intermediate moves were not recorded as
    // steps of their own.
    EXPECT_NEAR(element(id).box.x, 0.1, 1e-9);
}

// The drop as the gallery's own tile packs it: a copy centred where it lands, one step; other
// payloads place nothing.
TEST_F(EditorTest, AGalleryItemDroppedOnTheCanvasLandsCentredThere) {
    const std::string id = addRect({0.1, 0.1, 0.2, 0.2});
    // The rectangle is the project's sole element, so the gallery's first item is taken to stand
    // for it. The type check below confirms that.
    const std::string key = galleryView(*w.controller->state().project).front().key;
    // Returns whether the drop was accepted. A refused enter ends it there, as in a real drag,
    // where no drop would follow.
    const auto drop = [&](QMimeData* data, QPoint where) {
        // No QDrag is involved to own the data, so it is freed here once both events have been
        // handled.
        std::unique_ptr<QMimeData> owned(data);
        QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(where), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &dropped);
        return dropped.isAccepted();
    };
    const std::size_t before = entries();
    const QPoint target = at(0.7, 0.6);
    ASSERT_TRUE(drop(ui::galleryDragData(key), target));
    const auto& elements = w.controller->state().project->elements;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(entries(), before + 1);
    // Index 1 of two: the copy goes on top of the original.
    const Element& placed = *elements[1];
    EXPECT_NE(placed.id, id);
    EXPECT_EQ(placed.type(), element(id).type());
    // Compared to the pixel: the copy is centred on the pointer and does not hang from it by a
    // corner.
    EXPECT_EQ(centreOf(placed.id), target);

    // The same key as plain text is refused, so it is the kind of payload that counts and not its
    // content.
    auto* text = new QMimeData;
    text->setText(QString::fromStdString(key));
    EXPECT_FALSE(drop(text, at(0.5, 0.5)));
    EXPECT_EQ(w.controller->state().project->elements.size(), 2u);
    EXPECT_EQ(entries(), before + 1);
}

TEST_F(EditorTest, GuidesShowWhileSnappingAndGoAfterTheDrag) {
    const std::string id = addRect({0.1, 0.4, 0.2, 0.2});
    // Near the artboard's vertical centre line, the rect's centre snaps onto it.
    const QPoint from = centreOf(id);
    // The point is (0.497, 0.502), close to the centre line but not on it. The rectangle starts
    // centred at (0.2, 0.5).
    const QPoint near = at(0.5 - 0.003, 0.5 + 0.002);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // A move on the way gets the drag going before the pointer comes within snapping distance.
    QTest::mouseMove(canvas, at(0.3, 0.5));
    QTest::mouseMove(canvas, near);
    // Read while the button is still down, because the release clears the guides.
    const bool guided = !canvas->manipulator().guides().empty();
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, near);
    EXPECT_TRUE(guided);
    EXPECT_TRUE(canvas->manipulator().guides().empty());
    // A centre this exact can come only from snapping: the pointer alone would have left it about
    // 0.003 short.
    EXPECT_NEAR(element(id).box.x + element(id).box.width / 2, 0.5, 1e-9);
}

TEST_F(EditorTest, AMarqueeSelectsWhatItTouchesAndAnEmptyClickClears) {
    const std::string a = addRect({0.1, 0.1, 0.1, 0.1});
    const std::string b = addRect({0.3, 0.1, 0.1, 0.1});
    const std::string c = addRect({0.7, 0.7, 0.1, 0.1});
    const std::size_t before = entries();
    // Starts on empty canvas, so it draws a marquee instead of moving something. It covers 0.05 to
    // 0.45 across, which takes in a (0.1 to 0.2) and b (0.3 to 0.4) but not c, which begins at
    // 0.7.
    drag(at(0.05, 0.05), at(0.45, 0.3));
    EXPECT_EQ(w.controller->selection(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(entries(), before);
    EXPECT_FALSE(canvas->manipulator().marquee());
    // Empty ground: to the right of b, which ends at 0.4, and above and left of c.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(0.6, 0.3));
    EXPECT_TRUE(w.controller->selection().empty());
    (void)c;
}

TEST_F(EditorTest, DoubleClickEntersAGroupAndTheCaptionSaysSo) {
    const std::string a = addRect({0.1, 0.1, 0.1, 0.1});
    const std::string b = addRect({0.3, 0.1, 0.1, 0.1});
    w.controller->setSelection({a, b});
    w.controller->groupSelection();
    // Grouping alone does not enter the group. Without this check the double click could pass
    // without having done anything.
    ASSERT_TRUE(w.controller->enteredGroup() == std::nullopt);
    QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, centreOf(a));
    EXPECT_TRUE(w.controller->enteredGroup().has_value());
    EXPECT_TRUE(w.root->editor()->captionText().startsWith("Dentro del grupo · "));
}

TEST_F(EditorTest, EscapeEndsADragWhereItStandsAsOneStep) {
    const std::string id = addRect({0.1, 0.1, 0.2, 0.2});
    const std::size_t before = entries();
    const QPoint from = centreOf(id);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, from + QPoint(40, 30));
    // A copy of the box, not a reference, to compare with after the cancelled drag. Snapping is on
    // here, so the position is read back rather than worked out from the 40 by 30 pixels.
    const Box moved = element(id).box;
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->manipulator().dragging());
    // The pointer moving on after the cancel changes nothing.
    QTest::mouseMove(canvas, from + QPoint(90, 60));
    // The button is still held down after Escape, so the release must arrive as well and add
    // neither movement nor a second entry.
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(90, 60));
    EXPECT_EQ(element(id).box, moved);
    EXPECT_EQ(entries(), before + 1);
}

TEST_F(EditorTest, TheFormatsBarFollowsTheActiveArtboard) {
    ui::FormatsBar* bar = w.root->editor()->formatsBar();
    // Finds a button by its text. It asks for visibility relative to the bar, so the answer does
    // not depend on whether the window itself is showing.
    const auto shown = [&](const char* text) -> QPushButton* {
        for (auto* b : bar->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text) && b->isVisibleTo(bar)) return b;
        return nullptr;
    };
    const auto visible = [&](const char* text) { return shown(text) != nullptr; };
    // The primary 1:1 artboard: no orientation, no "Hacer principal", no "Eliminar".
    EXPECT_FALSE(visible("Hacer principal"));
    EXPECT_FALSE(visible("Eliminar"));
    EXPECT_FALSE(visible("Vertical"));
    // A story: a vertical one that can become the primary or go.
    w.controller->addArtboard(*findArtboardFormat("9-16"));
    EXPECT_TRUE(visible("Hacer principal"));
    EXPECT_TRUE(visible("Eliminar"));
    EXPECT_TRUE(visible("Vertical"));
    // The added artboard has become the active one. Its id is kept to prove later that this one,
    // and not the primary, was removed.
    const std::string story = w.controller->activeArtboard()->id;
    // The button carries the current orientation, and pressing it switches to the other.
    shown("Vertical")->click();
    EXPECT_EQ(w.controller->activeArtboard()->orientation, Orientation::Horizontal);

    // "Eliminar" asks first; cancelling keeps it, confirming removes it.
    shown("Eliminar")->click();
    auto* confirmation = w.window->findChild<ui::ConfirmDialog*>();
    ASSERT_TRUE(confirmation);
    confirmation->confirmButton()->click();
    EXPECT_EQ(w.controller->state().project->artboards.size(), 1u);
    // With the story gone, the remaining artboard must have become active.
    EXPECT_NE(w.controller->activeArtboard()->id, story);
}

// The format chooser: each format with its sketch, its hint in bold and then its label; a press
// adds an artboard of it.
TEST_F(EditorTest, TheFormatChooserShowsEachHintInBoldThenItsLabel) {
    ui::FormatsBar* bar = w.root->editor()->formatsBar();
    QPushButton* add = nullptr;
    for (auto* b : bar->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Añadir un formato")) add = b;
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(bar->chooser()->isVisible());
    for (const ArtboardFormat& format : artboardFormats()) {
        // Built from pointer and length, since the text is not taken to end in a null character.
        const QString hint = QString::fromUtf8(format.hint.data(), qsizetype(format.hint.size()));
        const QString label =
            QString::fromUtf8(format.label.data(), qsizetype(format.label.size()));
        SCOPED_TRACE(label.toStdString());
        QPushButton* choice = nullptr;
        for (auto* b : bar->chooser()->findChildren<QPushButton*>())
            if (b->accessibleName() == hint + QStringLiteral(" · ") + label) choice = b;
        ASSERT_TRUE(choice);
        QLabel* hintLabel = nullptr;
        QLabel* formatLabel = nullptr;
        for (QLabel* l : choice->findChildren<QLabel*>()) {
            // The labels may hold markup, so each is compared by its plain text after an HTML
            // pass.
            QTextDocument shown;
            shown.setHtml(l->text());
            if (shown.toPlainText() == hint) hintLabel = l;
            if (shown.toPlainText() == label) formatLabel = l;
        }
        ASSERT_TRUE(hintLabel && formatLabel);
        // Bold: drawn wider than the same words in the label's weight.
        const int plain = hintLabel->fontMetrics().horizontalAdvance(hint);
        EXPECT_GT(hintLabel->sizeHint().width(), plain);
        EXPECT_LT(formatLabel->sizeHint().width(),
                  formatLabel->fontMetrics().horizontalAdvance(label) + 4);
        // Both positions are taken relative to the choice button, as the two labels may sit in
        // different inner widgets.
        EXPECT_LT(hintLabel->mapTo(choice, QPoint()).y(), formatLabel->mapTo(choice, QPoint()).y())
            << "the hint first, the label under it";
        EXPECT_TRUE(hintLabel->isVisible() && formatLabel->isVisible());
    }
    const std::size_t before = w.controller->state().project->artboards.size();
    // There is no break after the match, so the count below also shows that a single choice ended
    // in 9:16.
    for (auto* b : bar->chooser()->findChildren<QPushButton*>())
        if (b->accessibleName().endsWith(QStringLiteral(" · 9:16")))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(w.controller->state().project->artboards.size(), before + 1);
    EXPECT_FALSE(bar->chooser()->isVisible());
}

TEST_F(EditorTest, ZoomStepsStopAtFourAndReadAsAPercentage) {
    ui::FormatsBar* bar = w.root->editor()->formatsBar();
    // Just under the limit, so one press has to stop at 4 rather than overshoot it.
    w.root->setZoom(3.9);
    bar->zoomIn()->click();
    EXPECT_DOUBLE_EQ(w.root->zoom(), 4);
    EXPECT_EQ(bar->zoomReset()->text(), "400 %");
    EXPECT_FALSE(bar->zoomIn()->isEnabled());
    bar->zoomReset()->click();
    EXPECT_DOUBLE_EQ(w.root->zoom(), 1);
    EXPECT_EQ(canvas->renderSize(), QSize(720, 720));
    w.root->setZoom(2.5);
    // The drawing is not sized in direct proportion to the zoom: 2.5 * 720 would be 1800, yet
    // 2160, three times 720, is expected.
    EXPECT_EQ(canvas->renderSize(), QSize(2160, 2160));
}

// Times are in milliseconds and shown in seconds with two decimals and a comma: 1250 becomes "1,25
// s". The warning is empty when no animation is at fault, names a single one, and gives a count
// for several.
TEST(LoopPlayerTexts, ClockAndWarning) {
    EXPECT_EQ(ui::clockText(1250), "1,25 s");
    EXPECT_EQ(ui::clockText(1990), "1,99 s");
    EXPECT_TRUE(ui::loopWarningText({}, 2000).isEmpty());
    EXPECT_TRUE(ui::loopWarningText({"Título"}, 2000)
                    .startsWith("«Título» no cierra el bucle: su ciclo no cabe"));
    EXPECT_TRUE(
        ui::loopWarningText({"a", "b"}, 3000).startsWith("2 animaciones no cierran el bucle: "));
    EXPECT_TRUE(
        ui::loopWarningText({"a"}, 3000).contains("un número entero de veces en 3,00 s, así que"));
}

TEST_F(EditorTest, TheLoopSliderStepsAndFollowsTheLoopLength) {
    ui::Timeline* timeline = w.root->editor()->timeline();
    // The slider ends 10 ms short of the 2000 ms loop, because the end of a loop is the same
    // moment as its start.
    EXPECT_EQ(timeline->slider()->maximum(), 1990);
    // One step back from 0 wraps round to the last position instead of stopping.
    timeline->step(-1);
    EXPECT_DOUBLE_EQ(timeline->clock().timeMs(), 1990);
    EXPECT_EQ(timeline->clockLabel()->text(), "1,99 s");
    timeline->seek(1500);
    // Shortening the loop folds the current time into it: 1500 ms becomes 500 ms in a loop of
    // 1000, and the slider now ends at 990.
    w.controller->setLoopDuration(1000);
    EXPECT_DOUBLE_EQ(timeline->clock().timeMs(), 500);
    EXPECT_EQ(timeline->slider()->maximum(), 990);
    // The choice of loop lengths marks the project's.
    for (auto* b : timeline->loopButtons()) EXPECT_EQ(b->isChecked(), b->text() == "1 s");
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // Both images must have the same size and 32 bits per pixel, as the rows are read as QRgb and
    // b is not checked against a. Alpha counts like the colours. Identical images give 0.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(
                {worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                 std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return worst;
}

TEST_F(EditorTest, TheLayersOfADragAndOfPlaybackLookLikeOneWholeDrawing) {
    // Overlapping, half-transparent, one of them animated.
    const std::string below = addRect({0.1, 0.1, 0.5, 0.5});
    const std::string middle = addRect({0.3, 0.3, 0.4, 0.4});
    const std::string above = addRect({0.4, 0.2, 0.3, 0.6});
    // The update carries the element before and after. The stored one is shared, so it is copied
    // and the copy changed, never the original.
    const auto change = [&](const std::string& id, const std::function<void(Element&)>& how) {
        const ElementPtr before = *w.controller->state().project->elements.find(id);
        Element after = *before;
        how(after);
        w.controller->edit(ops::ElementUpdate{id, before, share(std::move(after))});
    };
    change(above, [](Element& e) {
        e.opacity = 0.5;
        e.animation = Animation{AnimationKind::Pulse};
    });
    change(middle, [](Element& e) { e.opacity = 0.7; });
    // The reference picture: the same project drawn in one pass, without layers, at the size of
    // the canvas's frame.
    const auto whole = [&](double timeMs) {
        QImage image(canvas->frame().size(), QImage::Format_ARGB32_Premultiplied);
        Renderer renderer(image, RendererOptions{nullptr, loadRenderEngine().fontMgr});
        drawArtboard(*w.controller->state().project, *w.controller->activeArtboard(), renderer,
                     timeMs);
        // Must come before the image is returned, so that pending drawing has reached its pixels.
        renderer.flush();
        return image;
    };

    // Mid-drag of the middle one: the layers below and above it, and it drawn on its own.
    const QPoint from = centreOf(middle);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, from + QPoint(30, 12));
    QTest::mouseMove(canvas, from + QPoint(37, 15));
    (void)canvas->grab();
    // The grab() just before makes the canvas paint at once, so frame() shows the dragged
    // position. Blending in layers rounds differently from a single pass, hence the 2 levels
    // allowed per channel. Time 0 is used because nothing is playing yet.
    EXPECT_LE(largestDifference(canvas->frame(), whole(0)), 2);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(37, 15));

    // Playing: the animated one moves over the kept layers.
    w.root->editor()->togglePlaying();
    // The time is set by hand and painted straight away, so the comparison does not depend on how
    // fast playback runs.
    canvas->setTimeMs(700);
    (void)canvas->grab();
    EXPECT_LE(largestDifference(canvas->frame(), whole(700)), 2);
    // A second moment, reusing the layers kept from the first: a trace of the animated element
    // left in them would show here.
    canvas->setTimeMs(1300);
    (void)canvas->grab();
    EXPECT_LE(largestDifference(canvas->frame(), whole(1300)), 2);
    w.root->editor()->togglePlaying();
    (void)below;
}

}  // namespace
}  // namespace murafel
