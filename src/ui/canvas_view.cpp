/*
 * Shows the active artboard in a widget that can be zoomed and panned, and turns pointer, wheel,
 * key and drop events into edits through the controller. Positions start in geometry(), which
 * works from a widget size and a zoom and stores nothing; boxAt() then places the artboard for a
 * given scroll. view() hands the resulting box to the manipulator and the controller, whose units
 * are fractions of the artboard's height. A gesture's outcome goes through apply(), and the next
 * paintEvent() compares project, artboard, time and pixel size with the cached picture to decide
 * whether to render again. Code that changes the size, zoom or artboard must call layoutBars()
 * afterwards, since that is where scroll_ is brought back into range.
 */
#include "ui/canvas_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "document/commands.h"
#include "editing/editor_controller.h"
#include "model/placement.h"
#include "render/animation.h"
#include "render/draw_artboard.h"
#include "render/render_engine.h"
#include "render/renderer.h"
#include "ui/app_root.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// The three flags go in by position: Shift, Alt, then Control.
Modifiers modifiersOf(Qt::KeyboardModifiers m) {
    // Qt reports the Command key of a Mac as Control, as the editor's table wants it.
    return Modifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier),
                     m.testFlag(Qt::ControlModifier)};
}

// A name not listed here, such as the "default" updateCursor() uses, gives the plain arrow.
Qt::CursorShape cursorShape(const std::string& name) {
    if (name == "move") return Qt::SizeAllCursor;
    if (name == "grab") return Qt::OpenHandCursor;
    if (name == "ew-resize") return Qt::SizeHorCursor;
    if (name == "ns-resize") return Qt::SizeVerCursor;
    if (name == "nwse-resize") return Qt::SizeFDiagCursor;
    if (name == "nesw-resize") return Qt::SizeBDiagCursor;
    return Qt::ArrowCursor;
}

// Outlines, handles and the marquee use the first colour; the alignment guides use the second, so
// the two can be told apart during a drag.
const QColor kOverlay(0x3b, 0x82, 0xf6);
const QColor kGuide(0xec, 0x48, 0x99);

// The room kept around the artboard, also at the ends of a pan.
constexpr int kMargin = 24;
// Pixels one line of a mouse wheel's notch pans.
constexpr double kWheelLine = 20;
// One notch of Ctrl and the wheel zooms by this factor (four notches double).
const double kWheelZoomStep = std::pow(2.0, 0.25);

// A negative limit counts as 0, because std::clamp is undefined when its upper bound lies below
// the lower one. With a limit of 0 the axis cannot scroll at all.
QPointF clamped(QPointF p, QPoint max) {
    return QPointF(std::clamp(p.x(), 0.0, double(std::max(0, max.x()))),
                   std::clamp(p.y(), 0.0, double(std::max(0, max.y()))));
}

// The pan as shown: whole pixels, so that a pan moves the picture by whole pixels.
QPoint whole(QPointF scroll) {
    // Halves go away from zero: 10.5 is shown as 11. Callers keep the fraction in scroll_ and
    // round only what they show.
    return QPoint(int(std::lround(scroll.x())), int(std::lround(scroll.y())));
}

// The parent owns the bar. It takes no focus, so dragging it leaves the keyboard where it was, and
// it sets its own arrow cursor because a child widget otherwise shows the canvas's grab or resize
// cursor. It stays hidden until layoutBars() finds that its axis needs it.
QScrollBar* scrollBar(Qt::Orientation orientation, const QString& name, const QString& label,
                      QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(name);
    bar->setAccessibleName(label);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setCursor(Qt::ArrowCursor);
    bar->setSingleStep(int(kWheelLine));
    bar->hide();
    return bar;
}

}  // namespace

CanvasView::CanvasView(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("canvas"));
    setAccessibleName(QStringLiteral("Lienzo"));
    setMinimumSize(200, 200);
    // Qt no longer clears the widget before painting, so paintEvent() has to fill the whole of it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is down and the hover cursor would
    // not follow the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    // A click gives the canvas the keyboard, which is how Escape reaches keyPressEvent().
    setFocusPolicy(Qt::ClickFocus);
    horizontal_ = scrollBar(Qt::Horizontal, QStringLiteral("canvasHorizontalScroll"),
                            QStringLiteral("Desplazar el lienzo en horizontal"), this);
    vertical_ = scrollBar(Qt::Vertical, QStringLiteral("canvasVerticalScroll"),
                          QStringLiteral("Desplazar el lienzo en vertical"), this);
    // syncingBars_ is set while the code itself moves a bar, so just the user's own moves get
    // through. The other axis is passed on from scroll_, with its fraction, rather than read from
    // its bar.
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncingBars_) scrollTo(QPointF(value, scroll_.y()));
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncingBars_) scrollTo(QPointF(scroll_.x(), value));
    });
    connect(&controller_, &EditorController::stateChanged, this, [this] {
        // Another artboard, or another orientation, has another size.
        layoutBars();
        update();
    });
}

// Works out the displayed size, which bars are needed and how far each axis can scroll. Without an
// artboard, or in a view no larger than its margins, it returns early with an empty box, which
// callers must test for.
CanvasView::Geometry CanvasView::geometry(QSize size, double zoom) const {
    Geometry g;
    g.viewport = QRect(QPoint(0, 0), size);
    const ArtboardPtr artboard = controller_.activeArtboard();
    if (!artboard) return g;
    const double a = aspect(*artboard);
    // The artboard is first fitted into the view less its margins. A 1048 by 648 view leaves 1000
    // by 600, so an aspect of 16:9 gives 1000 by 562.5, and the height needs no cut.
    const double areaWidth = size.width() - 2 * kMargin, areaHeight = size.height() - 2 * kMargin;
    if (areaWidth <= 0 || areaHeight <= 0) return g;
    double w = areaWidth;
    double h = w / a;
    if (h > areaHeight) {
        h = areaHeight;
        w = h * a;
    }
    // Zoom multiplies the fitted size, so zoom 1 shows the whole artboard whatever the size of the
    // window.
    g.box = QSizeF(w * zoom, h * zoom);
    const double contentWidth = g.box.width() + 2 * kMargin,
                 contentHeight = g.box.height() + 2 * kMargin;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontal_);
    // Each bar takes room from the other axis, so one may bring the other. Half a pixel of
    // excess is rounding, not something to scroll to.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass matters when the vertical bar is found after the horizontal test. With a
        // 500 by 500 view, content of 500 by 510 and bars of 16, the first pass finds just the
        // vertical one; the second compares 500 with 484.5 and adds the horizontal one.
        g.horizontal = contentWidth > size.width() - (g.vertical ? extent : 0) + 0.5;
        g.vertical = contentHeight > size.height() - (g.horizontal ? extent : 0) + 0.5;
    }
    g.viewport = QRect(0, 0, size.width() - (g.vertical ? extent : 0),
                       size.height() - (g.horizontal ? extent : 0));
    // The same half pixel is taken off before rounding up. At zoom 2 the example above has content
    // 2048 wide; with a bar of 16 the viewport is 1032, and 2048 - 1032 - 0.5 = 1015.5 becomes a
    // limit of 1016.
    g.maxScroll =
        QPoint(g.horizontal ? int(std::ceil(contentWidth - g.viewport.width() - 0.5)) : 0,
               g.vertical ? int(std::ceil(contentHeight - g.viewport.height() - 0.5)) : 0);
    return g;
}

// Takes any scroll, since it clamps it itself, and treats the axes separately: one may be panned
// while the other is centred. A horizontal scroll of 100 puts the left edge at 24 - 100 = -76.
QRectF CanvasView::boxAt(const Geometry& g, QPointF scroll) const {
    if (g.box.isEmpty()) return {};
    scroll = clamped(scroll, g.maxScroll);
    // Panned, the margin's edge is at the view's edge; fitting, the artboard sits in the middle.
    const double x = g.horizontal ? kMargin - scroll.x() : (g.viewport.width() - g.box.width()) / 2;
    const double y = g.vertical ? kMargin - scroll.y() : (g.viewport.height() - g.box.height()) / 2;
    return QRectF(QPointF(x, y), g.box);
}

// Brings scroll_ and both bars into line with the current size, zoom and artboard. It does not
// repaint; callers ask for that where it is needed.
void CanvasView::layoutBars() {
    const Geometry g = geometry(size(), zoom_);
    scroll_ = clamped(scroll_, g.maxScroll);
    // Setting a range or a value can emit valueChanged. Unguarded, that would go back into
    // scrollTo() and replace the fractional scroll_ with the bar's whole number.
    syncingBars_ = true;
    horizontal_->setVisible(g.horizontal);
    vertical_->setVisible(g.vertical);
    if (g.horizontal) {
        horizontal_->setGeometry(0, g.viewport.height(), g.viewport.width(),
                                 height() - g.viewport.height());
        // The range goes before the value, because a scroll bar cuts a value down to the range it
        // has at that moment.
        horizontal_->setRange(0, g.maxScroll.x());
        horizontal_->setPageStep(g.viewport.width());
        horizontal_->setValue(whole(scroll_).x());
    }
    if (g.vertical) {
        vertical_->setGeometry(g.viewport.width(), 0, width() - g.viewport.width(),
                               g.viewport.height());
        vertical_->setRange(0, g.maxScroll.y());
        vertical_->setPageStep(g.viewport.height());
        vertical_->setValue(whole(scroll_).y());
    }
    syncingBars_ = false;
}

// Common path of bars, wheel and panning. The target may lie out of range.
void CanvasView::scrollTo(QPointF target) {
    const Geometry g = geometry(size(), zoom_);
    const QPointF next = clamped(target, g.maxScroll);
    // Old minus new: scrolling 5 pixels to the right moves the picture 5 to the left. scroll_ is
    // stored even when this is zero, so small steps add up: 10.2 to 10.4 shows nothing, and going
    // on to 10.6 moves one pixel.
    const QPoint delta = whole(scroll_) - whole(next);
    scroll_ = next;
    if (delta.isNull()) return;
    syncingBars_ = true;
    horizontal_->setValue(whole(next).x());
    vertical_->setValue(whole(next).y());
    syncingBars_ = false;
    // The picture and its overlay move as one: the pixels on screen move, and only the strips
    // the move uncovers are painted. A failure's message stays in the middle.
    if (failure_.isEmpty())
        scroll(delta.x(), delta.y(), g.viewport);
    else
        update();
}

// Finds the scroll that puts the artboard point seen at `anchor` in the old box `from` at the
// position `to` in the new geometry. The result is not clamped, so layoutBars() has to follow.
// There is none when either box is empty.
std::optional<QPointF> CanvasView::keeping(const QRectF& from, QPointF anchor,
                                           const Geometry& after, QPointF to) const {
    if (from.height() <= 0 || after.box.isEmpty()) return std::nullopt;
    // The point's offset from the artboard's corner grows with the displayed size.
    const QPointF inside = (anchor - from.topLeft()) / from.height() * after.box.height();
    // boxAt() puts the corner at margin minus scroll, so this solves margin - scroll + inside =
    // to. For an old box at 24 and 500 high, an anchor at 274 is half a height in; at a height of
    // 1000 that is 500, and the scroll is 24 + 500 - 274 = 250.
    return QPointF(kMargin, kMargin) + inside - to;
}

QPoint CanvasView::scrollOffset() const {
    return whole(clamped(scroll_, geometry(size(), zoom_).maxScroll));
}

QRect CanvasView::viewportRect() const { return geometry(size(), zoom_).viewport; }

// Both axes are divided by the height, so y runs from 0 to 1 and x from 0 to the aspect, about
// 1.78 for 16:9. A position outside the artboard, or on a part covered by a scroll bar, gives
// nothing.
std::optional<Point> CanvasView::artboardPointAt(const QPointF& position) const {
    const QRectF box = artboardRect();
    if (box.height() <= 0 || !QRectF(viewportRect()).contains(position) || !box.contains(position))
        return std::nullopt;
    return Point{(position.x() - box.left()) / box.height(),
                 (position.y() - box.top()) / box.height()};
}

// The wheel and pinch handlers set zoomAnchor_ just before they emit zoomRequested; a call that
// arrives during that signal zooms about the pointer, others about the middle.
void CanvasView::setZoom(double zoom) {
    if (zoom == zoom_) {
        // At a limit already: nothing moves.
        zoomAnchor_.reset();
        return;
    }
    // The old box has to be measured before zoom_ changes, as keeping() compares the two.
    const Geometry before = geometry(size(), zoom_);
    const QRectF from = boxAt(before, scroll_);
    zoom_ = zoom;
    const Geometry after = geometry(size(), zoom_);
    // The artboard point under the pointer stays under it; else the one in the middle of the
    // view stays in the middle, also when a bar comes or goes and moves the middle.
    const QPointF anchor = zoomAnchor_.value_or(QRectF(before.viewport).center());
    const QPointF to = zoomAnchor_.value_or(QRectF(after.viewport).center());
    zoomAnchor_.reset();
    // With no artboard to hold on to, scroll_ stays as it is and layoutBars() clamps it.
    if (const auto keep = keeping(from, anchor, after, to)) scroll_ = *keep;
    layoutBars();
    update();
}

// The repaint notices that the time differs from the cached one and renders a new frame.
void CanvasView::setTimeMs(double t) {
    timeMs_ = t;
    update();
}

void CanvasView::setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    // A gesture under way ends where it stands: the canvas is not edited while it moves.
    if (playing_ && manipulator_.dragging())
        if (const auto context = controller_.canvasContext(view()))
            apply(manipulator_.cancel(*context));
    update();
}

// For changes the pointers compared in paintEvent() cannot reveal. Clearing the cached project
// makes the next paint render again, and also keeps the outdated picture from being filed in
// recent_.
void CanvasView::invalidate() {
    cachedProject_ = nullptr;
    layers_.clear();
    recent_.clear();
    update();
}

// Uses the rounded scroll, the one on screen, so that pointer positions and the overlay match the
// drawn pixels.
QRectF CanvasView::artboardRect() const {
    const Geometry g = geometry(size(), zoom_);
    return boxAt(g, whole(clamped(scroll_, g.maxScroll)));
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    // The artboard point in the middle of the view stays in the middle; shown for the first
    // time, already zoomed, the middle of the artboard is.
    const Geometry before = geometry(event->oldSize(), zoom_);
    // On the first resize the old size is invalid; the empty box makes keeping() return nothing,
    // and the scroll falls back to half its limit, 508 for a limit of 1016.
    const QRectF from = event->oldSize().isValid() ? boxAt(before, scroll_) : QRectF();
    const Geometry after = geometry(size(), zoom_);
    const auto keep =
        keeping(from, QRectF(before.viewport).center(), after, QRectF(after.viewport).center());
    scroll_ = keep ? *keep : QPointF(after.maxScroll) / 2;
    layoutBars();
    QWidget::resizeEvent(event);
}

// The returned type is the plain struct of the outer namespace. It must be written in full, since
// inside this class the short name means the widget.
murafel::CanvasView CanvasView::view() const {
    const QRectF box = artboardRect();
    return murafel::CanvasView{box.left(), box.top(), box.height()};
}

// Size of the rendered picture before the device pixel ratio. The long side grows in whole steps
// of zoom: 720 up to zoom 1, 1440 up to 2 and 2160 above, so zooming within a step scales the
// cached picture instead of rendering again. A 16:9 artboard at zoom 1 gives 720 by 405.
QSize CanvasView::renderSize() const {
    const ArtboardPtr artboard = controller_.activeArtboard();
    if (!artboard) return {};
    const int longSide = std::min(2160, 720 * std::max(1, static_cast<int>(std::ceil(zoom_))));
    const double a = aspect(*artboard);
    return a >= 1 ? QSize(longSide, static_cast<int>(std::lround(longSide / a)))
                  : QSize(static_cast<int>(std::lround(longSide * a)), longSide);
}

// Fills the view, finds or renders the picture, then draws it and the overlay on top. The picture
// holds no selection marks, so a change of selection needs no new render.
void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xec, 0xea, 0xe4));
    // Nothing of the artboard under the bars, nor in the corner between them.
    painter.setClipRect(viewportRect(), Qt::IntersectClip);
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr artboard = controller_.activeArtboard();
    const QRectF box = artboardRect();
    if (!project || !artboard || box.isEmpty()) return;

    const qreal dpr = devicePixelRatioF();
    const QSize size = renderSize();
    const QSize device(static_cast<int>(std::lround(size.width() * dpr)),
                       static_cast<int>(std::lround(size.height() * dpr)));
    const bool stale = cachedSize_ != device || cachedProject_ != project.get() ||
                       cachedArtboard_ != artboard.get() || cachedTime_ != timeMs_;
    // Flipping between formats finds each one as it was last drawn, when nothing changed since.
    if (stale && !cache_.isNull() && cachedProject_ == project.get() &&
        cachedArtboard_ != nullptr && cachedArtboard_ != artboard.get()) {
        // Filed under the time it was drawn at, newest first. Three pictures at most are kept, as
        // each is a full-size image.
        recent_.push_front({cachedProject_, cachedArtboard_, cachedTime_, cache_});
        if (recent_.size() > 3) recent_.pop_back();
    }
    if (stale)
        for (auto it = recent_.begin(); it != recent_.end(); ++it)
            if (it->project == project.get() && it->artboard == artboard.get() &&
                it->time == timeMs_ && it->image.size() == device) {
                cache_ = it->image;
                recent_.erase(it);
                cachedArtboard_ = artboard.get();
                cachedTime_ = timeMs_;
                cachedSize_ = device;
                failure_.clear();
                layers_.clear();
                break;
            }
    // Asked again because a picture taken from recent_ has just changed the cached keys.
    const bool redraw = cachedSize_ != device || cachedProject_ != project.get() ||
                        cachedArtboard_ != artboard.get() || cachedTime_ != timeMs_;
    if (redraw && device.width() > 0 && device.height() > 0) {
        failure_.clear();
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            failure_ = QStringLiteral("Fallo al renderizar: no hay memoria para el lienzo");
        } else {
            // Exceptions must not leave a Qt event handler, so a failed render becomes a message
            // in the view.
            try {
                cache_ = render(*project, *artboard, device);
            } catch (const std::exception& e) {
                failure_ = QStringLiteral("Fallo al renderizar: ") + QString::fromUtf8(e.what());
            }
        }
        // Recorded after a failure too. Otherwise each repaint would try the same failing render
        // again; this way it waits until one of these values changes.
        cachedProject_ = project.get();
        cachedArtboard_ = artboard.get();
        cachedTime_ = timeMs_;
        cachedSize_ = device;
    }
    if (!failure_.isEmpty()) {
        painter.setPen(colour::danger);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, failure_);
    } else {
        // The picture seldom has exactly the size of the box, so it is scaled, and smoothing
        // avoids jagged edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, cache_);
        if (!playing_) paintOverlay(painter);
    }
    // Emitted once, at the first paint that gets as far as having an artboard to show, even if
    // that render failed.
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

// Draws one frame. With nothing moving, the whole artboard is drawn in one go; otherwise still
// elements next to each other in the stacking order share a layer that later frames reuse. Throws
// when memory runs out; paintEvent() catches it.
QImage CanvasView::render(const Project& project, const Artboard& artboard, QSize device) {
    // What moves from one frame to the next: the animated parts while playing, and what is
    // being dragged. Everything else is kept as layers drawn once.
    std::vector<bool> live(project.elements.size(), false);
    bool anyLive = false;
    const auto& selection = controller_.selection();
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        const Element& e = *project.elements[i];
        // Indexed like project.elements. A dragged element counts as moving even while paused.
        live[i] = (playing_ && animates(e.animation)) ||
                  (manipulator_.dragging() &&
                   std::find(selection.begin(), selection.end(), e.id) != selection.end());
        anyLive = anyLive || live[i];
    }
    const auto* backgroundMotion = backgroundAnimation(artboard.background);
    const bool backgroundLive = playing_ && backgroundMotion && animates(*backgroundMotion);
    const RendererOptions options{nullptr, loadRenderEngine().fontMgr};
    QImage frame(device, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) throw std::runtime_error("no hay memoria para el lienzo");
    if (!anyLive && !backgroundLive) {
        // A still picture is cached whole by paintEvent(), so the layers' memory is given back.
        layers_.clear();
        Renderer renderer(frame, options);
        drawArtboard(project, artboard, renderer, timeMs_);
        renderer.flush();
        return frame;
    }

    // The runs between moving parts; only the largest few are kept, so memory stays bounded at
    // high zoom, and the others are drawn with the moving parts.
    struct Run {
        bool background;
        // Elements from `from` up to, but not including, `to`.
        std::size_t from, to;
    };
    std::vector<Run> runs;
    const std::size_t n = project.elements.size();
    // A still background normally joins the run that starts at element 0. When that element moves
    // there is no such run, so the background gets one without elements.
    if (!backgroundLive && (n == 0 || live[0])) runs.push_back({true, 0, 0});
    for (std::size_t i = 0; i < n;) {
        if (live[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && !live[end]) ++end;
        // With a still background and just the third of four elements moving, the runs are
        // background plus 0 to 2, then 3 to 4.
        runs.push_back({i == 0 && !backgroundLive, i, end});
        i = end;
    }
    // As many layers as fit in about 48 MB: many at the usual zoom, two or three at the largest.
    const std::size_t layerBytes = std::size_t(device.width()) * std::size_t(device.height()) * 4;
    // Four bytes a pixel: a 720 by 405 picture takes 1,166,400 bytes, so 43 layers fit, and one of
    // 2160 by 2160 takes 18,662,400, so 2 fit. Two are allowed even when they exceed the budget.
    const std::size_t kMaxLayers =
        std::max<std::size_t>(2, (std::size_t(48) << 20) / std::max<std::size_t>(1, layerBytes));
    std::vector<std::size_t> order(runs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Ranks runs by how much drawing a layer saves, the background counting as one element.
    // Indices are sorted rather than the runs, which must stay in painting order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runs[a].to - runs[a].from + runs[a].background >
               runs[b].to - runs[b].from + runs[b].background;
    });
    std::vector<Layer> kept;
    // A null entry marks a run without a layer, drawn afresh in each frame.
    std::vector<const Layer*> layerOfRun(runs.size(), nullptr);
    for (std::size_t k = 0; k < std::min(kMaxLayers, order.size()); ++k) {
        const Run& run = runs[order[k]];
        // The addresses of the element records are part of the layer's key: a record replaced by
        // an edit no longer matches, and the layer is drawn again.
        std::vector<const void*> records;
        for (std::size_t i = run.from; i < run.to; ++i)
            records.push_back(project.elements[i].get());
        Layer layer{run.background, run.from, run.to, &artboard, std::move(records), {}};
        // A matching picture is moved, not copied, and leaves the old layer null. The null test
        // also passes over layers emptied by an earlier call that threw before it could store its
        // own.
        for (Layer& old : layers_)
            if (!old.image.isNull() && old.background == layer.background &&
                old.from == layer.from && old.to == layer.to && old.artboard == layer.artboard &&
                old.elements == layer.elements && old.image.size() == device)
                layer.image = std::move(old.image);
        if (layer.image.isNull()) {
            layer.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
            if (layer.image.isNull()) throw std::runtime_error("no hay memoria para el lienzo");
            // A new QImage holds undefined pixels, and whatever the run leaves uncovered must let
            // the parts below show through.
            layer.image.fill(Qt::transparent);
            Renderer renderer(layer.image, options);
            drawArtboardPart(project, artboard, renderer, timeMs_, layer.background, layer.from,
                             layer.to);
            renderer.flush();
        }
        kept.push_back(std::move(layer));
    }
    // Pointers are taken once `kept` is complete, since push_back may move its contents and leave
    // earlier ones dangling.
    for (std::size_t k = 0; k < std::min(kMaxLayers, order.size()); ++k)
        layerOfRun[order[k]] = &kept[k];

    frame.fill(Qt::transparent);
    // Painted in order: the background, then each run (a kept layer or drawn now) and each
    // moving element between them.
    const auto drawNow = [&](bool background, std::size_t from, std::size_t to) {
        Renderer renderer(frame, options);
        drawArtboardPart(project, artboard, renderer, timeMs_, background, from, to);
        renderer.flush();
    };
    std::size_t next = 0;  // the first element not painted yet
    bool backgroundDone = false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Run& run = runs[k];
        // First fills the gap below this run: the moving elements since the last one and, before
        // the first run, a moving background. In the example of four elements, the second run
        // starts at 3 while `next` is 2, so element 2 is drawn here, between the two layers.
        if (next < run.from || (!backgroundDone && !run.background))
            drawNow(!backgroundDone && !run.background, next, run.from);
        backgroundDone = true;
        if (const Layer* layer = layerOfRun[k]) {
            QPainter painter(&frame);
            painter.drawImage(0, 0, layer->image);
        } else {
            drawNow(run.background, run.from, run.to);
        }
        next = run.to;
    }
    // Moving elements above the last run. When everything moves there are no runs, and this draws
    // the whole artboard, background included.
    if (!backgroundDone || next < project.elements.size())
        drawNow(!backgroundDone, next, project.elements.size());
    // Replaces the old layers; those not taken over are freed here.
    layers_ = std::move(kept);
    return frame;
}

// Draws guides, selection and marquee in widget pixels, so lines and handles keep their thickness
// at any zoom.
void CanvasView::paintOverlay(QPainter& painter) {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr artboard = controller_.activeArtboard();
    const murafel::CanvasView v = view();
    if (!project || !artboard || v.height <= 0) return;
    // Artboard units to widget pixels. Both axes scale by the height, the reverse of
    // artboardPointAt().
    const auto screen = [&](double x, double y) {
        return QPointF(v.left + x * v.height, v.top + y * v.height);
    };
    // Corners of a rectangle turned about its centre. The turn is done in artboard units, where x
    // and y have the same scale, so right angles stay right. With y pointing down, positive
    // degrees go clockwise: at 90 the top left corner ends up at the top right.
    const auto turned = [&](const Rect& r, double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        QPolygonF polygon;
        for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            const double x = dx * r.width / 2, y = dy * r.height / 2;
            polygon << screen(cx + x * std::cos(t) - y * std::sin(t),
                              cy + x * std::sin(t) + y * std::cos(t));
        }
        return polygon;
    };
    painter.setRenderHint(QPainter::Antialiasing);

    // Guides: lines across the span of the elements they align.
    painter.setPen(QPen(kGuide, 1));
    // On the X axis `position` is an x and the line is vertical, from `start` to `end` in y;
    // otherwise the roles swap.
    for (const Guide& g : manipulator_.guides()) {
        if (g.axis == Axis::X)
            painter.drawLine(screen(g.position, g.start), screen(g.position, g.end));
        else
            painter.drawLine(screen(g.start, g.position), screen(g.end, g.position));
    }

    const auto& selection = controller_.selection();
    // Ids with no element in the project are dropped, so the cases below go by what was found
    // rather than by the length of the selection.
    std::vector<const Element*> selected;
    for (const auto& id : selection)
        if (const ElementPtr* e = project->elements.find(id)) selected.push_back(e->get());
    if (selected.size() > 1) {
        // Each member turned as it is, and the union of their bounds.
        painter.setPen(QPen(kOverlay, 1));
        painter.setBrush(Qt::NoBrush);
        std::optional<Rect> all;
        for (const Element* e : selected) {
            // Groups get no outline and add nothing to the union; a selection of groups alone
            // leaves `all` empty and no dashed box is drawn.
            if (e->type() == ElementType::Group) continue;
            painter.drawPolygon(turned(placedRect(*project, *artboard, *e), e->rotation));
            const Rect b = elementBounds(*project, *artboard, *e);
            if (!all) {
                all = b;
            } else {
                // Union by corners: x 0.1 with width 0.2 and x 0.25 with width 0.3 give 0.1 to
                // 0.55, a width of 0.45.
                const double x0 = std::min(all->x, b.x), y0 = std::min(all->y, b.y);
                const double x1 = std::max(all->x + all->width, b.x + b.width);
                const double y1 = std::max(all->y + all->height, b.y + b.height);
                all = Rect{x0, y0, x1 - x0, y1 - y0};
            }
        }
        if (all) {
            painter.setPen(QPen(kOverlay, 1, Qt::DashLine));
            painter.drawRect(
                QRectF(screen(all->x, all->y), screen(all->x + all->width, all->y + all->height)));
        }
    } else if (selected.size() == 1 && selected.front()->type() != ElementType::Group) {
        const Element& e = *selected.front();
        const Rect r = placedRect(*project, *artboard, e);
        painter.setPen(QPen(kOverlay, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(turned(r, e.rotation));
        // During a drag just the outline stays, leaving the element in view.
        if (!manipulator_.dragging()) {
            const HandleLayout layout = handleLayout(r, e.rotation, v);
            const QPointF centre = screen(r.x + r.width / 2, r.y + r.height / 2);
            const QPointF knob = screen(layout.knob.x, layout.knob.y);
            // The line to the knob is drawn before the handles, so they cover its end and anything
            // it crosses.
            painter.drawLine(centre, knob);
            painter.setBrush(Qt::white);
            painter.drawEllipse(knob, kHandleSide / 2, kHandleSide / 2);
            for (const Point& h : layout.handles) {
                const QPointF at = screen(h.x, h.y);
                painter.drawRect(QRectF(at.x() - kHandleSide / 2, at.y() - kHandleSide / 2,
                                        kHandleSide, kHandleSide));
            }
        }
    }
    if (const auto m = manipulator_.marquee()) {
        painter.setPen(QPen(kOverlay, 1));
        painter.setBrush(QColor(kOverlay.red(), kOverlay.green(), kOverlay.blue(), 30));
        painter.drawRect(QRectF(screen(m->x, m->y), screen(m->x + m->width, m->y + m->height)));
    }
}

// Gesture outcomes pass through here. The controller takes the outcome first, so whoever answers
// the focus signal finds it already applied.
void CanvasView::apply(const CanvasOutcome& outcome) {
    controller_.applyCanvas(outcome);
    if (outcome.focusText) emit textFocusRequested(QString::fromStdString(*outcome.focusText));
    update();
}

// In order of precedence: a pan under way, the pan key, the gesture under way, then what lies
// under the pointer. While playing, hovering shows the arrow because nothing can be edited.
void CanvasView::updateCursor(const QPointF& position) {
    if (pan_) return setCursor(Qt::ClosedHandCursor);
    if (panKey_ && !manipulator_.dragging()) return setCursor(Qt::OpenHandCursor);
    std::string name = manipulator_.cursor();
    if (!manipulator_.dragging()) {
        const auto context = controller_.canvasContext(view());
        const auto point =
            context ? canvasPoint(context->view, position.x(), position.y()) : std::nullopt;
        name = point && !playing_ ? hoverCursor(*context, *point) : "default";
    }
    setCursor(cursorShape(name));
}

// Repeated calls with `held` true, as from key repeat, do not forget that a pan has already begun
// during this hold.
void CanvasView::setPanKeyHeld(bool held) {
    if (held && !panKey_) panKeyUsed_ = false;
    panKey_ = held;
    if (!pan_) updateCursor(mapFromGlobal(QCursor::pos()));
}

// Returns whether a pan began while the key was down, which tells a pan from a simple tap. A pan
// still under way goes on until its button is released.
bool CanvasView::releasePanKey() {
    const bool used = panKeyUsed_;
    panKey_ = false;
    panKeyUsed_ = false;
    if (!pan_) updateCursor(mapFromGlobal(QCursor::pos()));
    return used;
}

// pan_ is cleared first, or updateCursor() would choose the closed hand again.
void CanvasView::endPan(const QPointF& position) {
    pan_.reset();
    updateCursor(position);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    // The middle button, or the left one with Space held, pans; in the middle of an edit it
    // waits for the edit to end.
    const bool panning =
        event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && panKey_);
    if (pan_ || (panning && !manipulator_.dragging() && !manipulator_.marquee())) {
        if (!pan_) {
            // Remembers the button, the pointer and the scroll at the start. Presses of other
            // buttons during the pan are swallowed by the test above.
            pan_ = Pan{event->button(), event->position(), scroll_};
            panKeyUsed_ = panKeyUsed_ || panKey_;
            updateCursor(event->position());
        }
        event->accept();
        return;
    }
    // No edit starts while the animation plays or the controller is busy.
    if (event->button() != Qt::LeftButton || playing_ || controller_.state().busy) return;
    const auto context = controller_.canvasContext(view());
    if (!context) return;
    apply(manipulator_.pointerDown(*context, event->position().x(), event->position().y(),
                                   modifiersOf(event->modifiers())));
    updateCursor(event->position());
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (pan_) {
        // Measured from where the pan began, not from the last event, so roundings and clamping do
        // not pile up. Dragging from x 300 to 280 with a starting scroll of 100 gives 120.
        scrollTo(QPointF(pan_->scroll) - (event->position() - pan_->from));
        return;
    }
    if (!manipulator_.dragging() && !manipulator_.marquee()) {
        updateCursor(event->position());
        return;
    }
    const auto context = controller_.canvasContext(view());
    if (!context) return;
    apply(manipulator_.pointerMove(*context, event->position().x(), event->position().y(),
                                   modifiersOf(event->modifiers())));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (pan_) {
        // Letting go of another button does not end the pan.
        if (event->button() == pan_->button) endPan(event->position());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const auto context = controller_.canvasContext(view());
    if (!context) return;
    apply(manipulator_.pointerUp(*context));
    updateCursor(event->position());
}

// Qt sends the second press of a quick pair here instead of to mousePressEvent(), so a pan has to
// be passed on by hand.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second press of a pan is another pan.
    if (pan_ || event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && panKey_))
        return mousePressEvent(event);
    if (event->button() != Qt::LeftButton || playing_) return;
    const auto context = controller_.canvasContext(view());
    if (!context) return;
    apply(manipulator_.doubleClick(*context, event->position().x(), event->position().y()));
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        // A sideways turn zooms too when there is no vertical part. Qt counts 120 for one notch.
        const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
        if (notches == 0) return;
        // The zoom kept is rounded to hundredths: go on from the unrounded one asked for last, so
        // that many small touchpad steps add up.
        const double from = std::abs(wheelZoom_ - zoom_) < 0.006 ? wheelZoom_ : zoom_;
        // Rounding to hundredths shifts a zoom by at most 0.005, so a gap under 0.006 means zoom_
        // still comes from the last wheel step; a larger one means it was set elsewhere, and
        // counting starts from there. One notch up from 1 asks for about 1.19, and four reach 2.
        wheelZoom_ = std::clamp(from * std::pow(kWheelZoomStep, notches), kZoomMin, kZoomMax);
        zoomAnchor_ = event->position();
        emit zoomRequested(wheelZoom_);
        // Cleared even if no one acted on the signal, so a later zoom from elsewhere does not use
        // an old pointer position.
        zoomAnchor_.reset();
        return;
    }
    // A touchpad says how far in pixels; a wheel in notches of 120.
    QPointF delta =
        event->pixelDelta().isNull()
            ? QPointF(event->angleDelta()) / 120.0 * (QApplication::wheelScrollLines() * kWheelLine)
            : QPointF(event->pixelDelta());
    // Shift turns a vertical scroll into a horizontal one, unless the event already has a
    // horizontal part.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPointF(delta.y(), 0);
    // Turning the wheel up gives a positive delta and shows what lies above, hence the minus. With
    // three lines a notch, one notch is 3 * 20 = 60 pixels.
    scrollTo(scroll_ - delta);
}

bool CanvasView::event(QEvent* event) {
    // A touchpad's pinch, where the system reports one, zooms about the fingers.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double from = std::abs(wheelZoom_ - zoom_) < 0.006 ? wheelZoom_ : zoom_;
            // The gesture's value is the change since its last event: 0.05 makes the zoom 5%
            // larger. Starting point and anchor work as for the wheel.
            wheelZoom_ = std::clamp(from * (1 + gesture->value()), kZoomMin, kZoomMax);
            zoomAnchor_ = gesture->position();
            emit zoomRequested(wheelZoom_);
            zoomAnchor_.reset();
            return true;
        }
    }
    return QWidget::event(event);
}

// Returns true whenever a drag or marquee was under way, so callers know the request has been used
// up.
bool CanvasView::cancelGesture() {
    if (!manipulator_.dragging() && !manipulator_.marquee()) return false;
    if (const auto context = controller_.canvasContext(view()))
        apply(manipulator_.cancel(*context));
    return true;
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    // Escape is taken just when it ends a gesture; otherwise it goes on to the base class, and
    // other widgets can still react to it.
    if (event->key() == Qt::Key_Escape && cancelGesture()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    // A drag or pan can go on outside the widget and keeps its cursor there.
    if (!manipulator_.dragging() && !pan_) unsetCursor();
    QWidget::leaveEvent(event);
}

namespace {
QString galleryMime() {
    // The length is passed explicitly, so the text need not end in a null character.
    return QString::fromLatin1(kGalleryMimeType.data(), qsizetype(kGalleryMimeType.size()));
}
}  // namespace

// Here the format alone decides; dragMoveEvent() checks the position as the pointer moves.
void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(galleryMime())) event->acceptProposedAction();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    // Over a scroll bar the hidden part of the artboard is out of reach.
    if (event->mimeData()->hasFormat(galleryMime()) &&
        viewportRect().contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasView::dropEvent(QDropEvent* event) {
    // Empty when the dragged data lacks the gallery format, in which case the drop is ignored
    // below.
    const QByteArray key = event->mimeData()->data(galleryMime());
    const auto point = QRectF(viewportRect()).contains(event->position())
                           ? canvasPoint(view(), event->position().x(), event->position().y())
                           : std::nullopt;
    if (key.isEmpty() || !point) return;
    // The point is in artboard units, so where the item lands does not depend on zoom or scroll.
    controller_.placeGalleryItem(key.toStdString(), *point);
    event->acceptProposedAction();
}

}  // namespace murafel::ui
