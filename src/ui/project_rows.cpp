/*
 * Builds the widgets of one line in a project list from texts that are already worded.
 * projectRow() puts a thumbnailLabel(), two shortened text lines and a copyBadgesRow() inside one
 * large button, and sets a small icon button beside it. The pieces inside the large button let
 * mouse events through, so a click on any of them counts as a click on the row. No click is
 * connected here: the two buttons are handed back for that.
 */
#include "ui/project_rows.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/picture.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"

namespace murafel::ui {

QLabel* thumbnailLabel(const std::optional<Bytes>& png, QWidget* parent) {
    auto* label = new Picture(parent);
    label->setFixedSize(kThumbnailSide, kThumbnailSide);
    label->setStyleSheet(QStringLiteral("background:#ecebe6;border-radius:6px;"));
    label->setCornerRadius(6);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setProperty("role", "thumbnail");
    // With no bytes, empty bytes or data that does not decode as PNG, the label keeps its size and
    // shows just the background square, so rows line up with or without a picture.
    if (!png || png->empty()) return label;
    QImage image;
    if (!image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) return label;
    // Cropped to the square about its centre, at the screen's resolution.
    label->setImage(image, Fit::Cover);
    return label;
}

QWidget* copyBadgesRow(const std::vector<CopyBadge>& badges, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The attribute covers the children too, so clicks on an icon or a label reach whatever lies
    // under the row.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.5));
    for (const CopyBadge& b : badges) {
        // The device glyph is the fallback: it serves "dispositivo" and also any name not tested
        // here.
        const Glyph glyph = b.icon == "carpeta"      ? Glyph::Folder
                            : b.icon == "nube"       ? Glyph::Cloud
                            : b.icon == "nube-fuera" ? Glyph::CloudOff
                                                     : Glyph::Device;
        auto* badge = new QLabel(row);
        badge->setTextFormat(Qt::RichText);
        // The label is set to rich text, so the text must be escaped; otherwise a "<" or "&" in it
        // would be read as markup.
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

// The returned pointers own nothing: `open` and `side` are children of `line`, which belongs to
// `parent`, and they are deleted along with it.
ProjectRow projectRow(const ProjectRowText& text, const std::optional<Bytes>& thumbnail,
                      QIcon sideIcon, QWidget* parent) {
    const QString rowName = QString::fromStdString(text.name);
    const QString sideLabel = QString::fromStdString(text.sideLabel);
    auto* line = new QWidget(parent);
    line->setAccessibleName(rowName);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(line);
    setKind(open, "entry");
    open->setAccessibleName(rowName);
    if (!text.tooltip.empty()) open->setToolTip(QString::fromStdString(text.tooltip));
    auto* row = new QHBoxLayout(open);
    row->setContentsMargins(rem(0.5), rem(0.3), rem(0.5), rem(0.3));
    row->addWidget(thumbnailLabel(thumbnail, open));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line each, shortened to the row's width: a long name or path never pushes the row
    // taller than its thumbnail.
    auto* name = new ElidedLabel(rowName, open);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* subtitle = new ElidedLabel(QString::fromStdString(text.subtitle), open);
    subtitle->setProperty("role", "muted");
    for (QLabel* label : {static_cast<QLabel*>(name), static_cast<QLabel*>(subtitle)}) {
        // A label would otherwise be the widget under the mouse, and the button would miss its
        // hover and tooltip there.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    texts->addWidget(copyBadgesRow(text.badges, open));
    row->addLayout(texts, 1);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it, so this comes after the layout has been filled.
    fitToContents(open);
    lineLayout->addWidget(open, 1);
    auto* side = new QToolButton(line);
    side->setIcon(sideIcon);
    side->setToolTip(sideLabel);
    side->setAccessibleName(sideLabel);
    setKind(side, "ghost");
    lineLayout->addWidget(side, 0, Qt::AlignVCenter);
    return {line, open, side};
}

}  // namespace murafel::ui
