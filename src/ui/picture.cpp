/*
 * Scales pictures to a box at the screen's pixel ratio and shows them as a pixmap, an icon or a
 * label. fittedPixmap() does the scaling for all three; the icon engine calls it on each request,
 * while Picture keeps the last result until the image, the box size or the ratio changes. A
 * Picture shows either an image or a drawing callback, and setting one drops the other.
 */
#include "ui/picture.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace murafel::ui {

// `box` is in logical pixels: 40 by 30 at a ratio of 1.5 gives a 60 by 45 pixmap that still draws
// as 40 by 30. Contain leaves transparent margins; the other fit fills the box and cuts what
// sticks out.
QPixmap fittedPixmap(const QImage& source, QSize box, qreal ratio, Fit fit) {
    // Written this way round so that NaN falls back to 1 along with zero and negative ratios.
    if (!(ratio > 0)) ratio = 1;
    const QSize device(static_cast<int>(std::lround(box.width() * ratio)),
                       static_cast<int>(std::lround(box.height() * ratio)));
    // A painter on an empty image would only complain.
    if (device.isEmpty()) return QPixmap();
    QImage canvas(device, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (!source.isNull()) {
        QSize size = source.size().scaled(
            device, fit == Fit::Contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        // A very thin source can round down to nothing: 1000 by 2 fitted into 40 by 40 gives a
        // height of 0.
        size = size.expandedTo(QSize(1, 1));
        // Scaled in one step by the image scaler, which averages what it shrinks: a preview
        // many times larger than its box stays smooth.
        const QImage scaled = source.size() == size ? source
                                                    : source.scaled(size, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
        QPainter p(&canvas);
        // The offset is negative when the picture is larger than the box: 60 by 60 on a 60 by 45
        // canvas starts at y = -7, which cuts top and bottom.
        p.drawImage(
            QPoint((device.width() - size.width()) / 2, (device.height() - size.height()) / 2),
            scaled);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(canvas));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

namespace {

class PictureIcon : public QIconEngine {
  public:
    explicit PictureIcon(QImage source) : source_(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect.topLeft(), scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // No painter is at hand to tell the ratio, so one device pixel per logical pixel is
        // assumed.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pm = fittedPixmap(source_, size, scale, Fit::Contain);
        if (mode == QIcon::Disabled && !pm.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    QIconEngine* clone() const override { return new PictureIcon(source_); }

  private:
    QImage source_;
};

}  // namespace

// QIcon takes ownership of the engine.
QIcon pictureIcon(const QImage& source) { return QIcon(new PictureIcon(source)); }

Picture::Picture(QWidget* parent) : QLabel(parent) {}

void Picture::setImage(const QImage& source, Fit fit) {
    source_ = source;
    fit_ = fit;
    draw_ = nullptr;
    // The paint code compares only size and ratio, so without this a new image in the same box
    // would show the old pixmap.
    fitted_ = QPixmap();
    update();
}

// `units` is the size of the drawing's own coordinate space; paintEvent() scales it to the box, so
// `draw` need not know the widget's size.
void Picture::setDrawing(QSizeF units, std::function<void(QPainter&)> draw) {
    source_ = QImage();
    units_ = units;
    draw_ = std::move(draw);
    fitted_ = QPixmap();
    update();
}

void Picture::clearPicture() {
    source_ = QImage();
    draw_ = nullptr;
    fitted_ = QPixmap();
    update();
}

void Picture::setBox(QSize box) {
    box_ = box;
    // Makes the layout ask for sizeHint() again. The cached pixmap may stay, since painting
    // notices a changed box size.
    updateGeometry();
    update();
}

void Picture::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

QSize Picture::sizeHint() const {
    if (box_.isEmpty()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    return box_.grownBy(m).expandedTo(QLabel::sizeHint());
}

QRect Picture::boxRect() const {
    const QRect contents = contentsRect();
    if (box_.isEmpty()) return contents;
    // Never larger than the label: the picture stays whole when the label is squeezed.
    QRect r(QPoint(), box_.boundedTo(contents.size()));
    r.moveCenter(contents.center());
    return r;
}

void Picture::paintEvent(QPaintEvent* event) {
    // The frame, and nothing of QLabel's own pixmap or text.
    QFrame::paintEvent(event);
    const QRect box = boxRect();
    if (box.isEmpty()) return;
    QPainter p(this);
    if (draw_) {
        // Keeps zero, negative and NaN sizes out of the divisions below.
        if (!(units_.width() > 0 && units_.height() > 0)) return;
        // The smaller factor keeps the whole drawing inside: 200 by 100 units in a 100 by 100 box
        // give k = 0.5 and a drawing of 100 by 50, moved down by 25.
        const double k = std::min(box.width() / units_.width(), box.height() / units_.height());
        const QSizeF size = units_ * k;
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(box.x() + (box.width() - size.width()) / 2,
                    box.y() + (box.height() - size.height()) / 2);
        p.scale(k, k);
        draw_(p);
        return;
    }
    if (source_.isNull()) return;
    const qreal ratio = p.device()->devicePixelRatioF();
    if (fitted_.isNull() || fittedRatio_ != ratio || fittedBox_ != box.size()) {
        fitted_ = fittedPixmap(source_, box.size(), ratio, fit_);
        fittedRatio_ = ratio;
        fittedBox_ = box.size();
    }
    if (radius_ > 0) {
        QPainterPath rounded;
        // The rounding follows the box, not the picture inside it, so transparent margins count as
        // part of the shape.
        rounded.addRoundedRect(QRectF(box), radius_, radius_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(rounded);
    }
    p.drawPixmap(box.topLeft(), fitted_);
}

}  // namespace murafel::ui
