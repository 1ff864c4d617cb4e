#include "ui/project_rows.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "ui/icons.h"
#include "ui/style.h"

namespace murafel::ui {

QLabel* thumbnailLabel(const std::optional<Bytes>& png, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(kThumbnailSide, kThumbnailSide);
    label->setStyleSheet(QStringLiteral("background:#ecebe6;border-radius:6px;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!png || png->empty()) return label;
    QImage image;
    if (!image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) return label;
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(kThumbnailSide * dpr + 0.5);
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(dpr);
    label->setPixmap(pm);
    return label;
}

QWidget* copyBadgesRow(const std::vector<CopyBadge>& badges, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.5));
    for (const CopyBadge& b : badges) {
        const Glyph glyph = b.icon == "carpeta"      ? Glyph::Folder
                            : b.icon == "nube"       ? Glyph::Cloud
                            : b.icon == "nube-fuera" ? Glyph::CloudOff
                                                     : Glyph::Device;
        auto* badge = new QLabel(row);
        badge->setTextFormat(Qt::RichText);
        badge->setText(QString::fromStdString(b.label).toHtmlEscaped());
        auto* pic = new QLabel(row);
        pic->setPixmap(icon(glyph).pixmap(14, 14));
        const QString tip = QString::fromStdString(b.tooltip);
        badge->setToolTip(tip);
        pic->setToolTip(tip);
        badge->setAccessibleName(QString::fromStdString(b.label));
        badge->setAccessibleDescription(tip);
        badge->setProperty("role", "muted");
        layout->addWidget(pic);
        layout->addWidget(badge);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace murafel::ui
