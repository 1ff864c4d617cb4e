#include "ui/canvas_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "editing/editor_controller.h"
#include "render/draw_artboard.h"
#include "render/render_engine.h"
#include "render/renderer.h"
#include "ui/style.h"

namespace murafel::ui {

CanvasView::CanvasView(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("canvas"));
    setAccessibleName(QStringLiteral("Lienzo"));
    setMinimumSize(200, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&controller_, &EditorController::stateChanged, this, qOverload<>(&QWidget::update));
}

void CanvasView::setZoom(double zoom) {
    zoom_ = zoom;
    update();
}

void CanvasView::setTimeMs(double t) {
    timeMs_ = t;
    update();
}

void CanvasView::invalidate() {
    cachedProject_ = nullptr;
    update();
}

QRectF CanvasView::artboardRect() const {
    const ArtboardPtr artboard = controller_.activeArtboard();
    if (!artboard) return {};
    const double a = aspect(*artboard);
    const QRectF area = QRectF(rect()).adjusted(24, 24, -24, -24);
    if (area.width() <= 0 || area.height() <= 0) return {};
    double w = area.width();
    double h = w / a;
    if (h > area.height()) {
        h = area.height();
        w = h * a;
    }
    w *= zoom_;
    h *= zoom_;
    QRectF box(0, 0, w, h);
    box.moveCenter(area.center());
    return box;
}

QSize CanvasView::renderSize() const {
    const ArtboardPtr artboard = controller_.activeArtboard();
    if (!artboard) return {};
    const int longSide = std::min(2160, 720 * std::max(1, static_cast<int>(std::ceil(zoom_))));
    const double a = aspect(*artboard);
    return a >= 1 ? QSize(longSide, static_cast<int>(std::lround(longSide / a)))
                  : QSize(static_cast<int>(std::lround(longSide * a)), longSide);
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xec, 0xea, 0xe4));
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr artboard = controller_.activeArtboard();
    const QRectF box = artboardRect();
    if (!project || !artboard || box.isEmpty()) return;

    const qreal dpr = devicePixelRatioF();
    // Never larger than what a whole export of the artboard would be at the canvas's limit.
    const QSize device(static_cast<int>(std::min(box.width() * dpr, 4096.0)),
                       static_cast<int>(std::min(box.height() * dpr, 4096.0)));
    const bool stale = cache_.size() != device || cachedProject_ != project.get() ||
                       cachedArtboard_ != artboard.get() || cachedTime_ != timeMs_ ||
                       cache_.devicePixelRatio() != dpr;
    if (stale && device.width() > 0 && device.height() > 0) {
        failure_.clear();
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            failure_ = QStringLiteral("Fallo al renderizar: no hay memoria para el lienzo");
        } else {
            try {
                Renderer renderer(image, RendererOptions{nullptr, loadRenderEngine().fontMgr});
                drawArtboard(*project, *artboard, renderer, timeMs_);
                renderer.flush();
                image.setDevicePixelRatio(dpr);
                cache_ = std::move(image);
            } catch (const std::exception& e) {
                failure_ = QStringLiteral("Fallo al renderizar: ") + QString::fromUtf8(e.what());
            }
        }
        cachedProject_ = project.get();
        cachedArtboard_ = artboard.get();
        cachedTime_ = timeMs_;
    }
    if (!failure_.isEmpty()) {
        painter.setPen(colour::danger);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, failure_);
    } else {
        // A checkerboard under transparent backgrounds would come with the editor's own canvas;
        // here the paper shows through.
        painter.drawImage(box, cache_);
    }
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

}  // namespace murafel::ui
