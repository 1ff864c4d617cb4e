#pragma once

// Small pictures shown at a logical size and drawn at the resolution of the screen they are on:
// the gallery's tiles, the background's image strip, the templates' sketches, the save points'
// previews, the export preview and the projects' thumbnails. The pixel ratio is the one of the
// surface being painted, read when painting, so a window that moves to a screen of another ratio
// draws them again at that ratio.

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <functional>

namespace murafel::ui {

enum class Fit {
    Contain,  // whole and centred, with room around it when the proportions differ
    Cover,    // filling the box, cropped about the centre
};

// `source` smoothly scaled into `box` (logical pixels) at `ratio` device pixels to the logical
// pixel: a pixmap of box × ratio device pixels that carries the ratio, transparent where a
// contained picture leaves room. Empty when the box is.
QPixmap fittedPixmap(const QImage& source, QSize box, qreal ratio, Fit fit);

// An icon of `source` fitted whole into whatever size and pixel ratio it is asked for.
QIcon pictureIcon(const QImage& source);

// A label that shows one picture in a box centred in it: an image fitted to the box at the
// ratio being painted, or a drawing scaled into the box and painted straight onto the screen.
class Picture : public QLabel {
    Q_OBJECT
  public:
    explicit Picture(QWidget* parent = nullptr);

    void setImage(const QImage& source, Fit fit = Fit::Contain);
    // A drawing made in its own `units`, shown whole and centred in the box.
    void setDrawing(QSizeF units, std::function<void(QPainter&)> draw);
    // Shows nothing (the label's own background stays).
    void clearPicture();
    // The box the picture takes, centred in the label; the whole label when empty.
    void setBox(QSize box);
    // Rounds the picture's corners, as a rounded label's background is.
    void setCornerRadius(double radius);

    // As large as the box, when one is set.
    QSize sizeHint() const override;

    const QImage& image() const { return source_; }
    bool hasPicture() const { return !source_.isNull() || bool(draw_); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect boxRect() const;
    QImage source_;
    Fit fit_ = Fit::Contain;
    std::function<void(QPainter&)> draw_;
    QSizeF units_;
    QSize box_;
    double radius_ = 0;
    // The source as last painted, with the ratio and box it was fitted for.
    QPixmap fitted_;
    qreal fittedRatio_ = 0;
    QSize fittedBox_;
};

}  // namespace murafel::ui
