#include "ui/formats_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/app_root.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/picture.h"
#include "ui/style.h"

namespace murafel::ui {

QString artboardSizeText(const Artboard& artboard) {
    const PixelSize size = pixelSize(artboard.ratio, artboard.orientation, 1080);
    return QStringLiteral("%1 × %2").arg(size.width).arg(size.height);
}

namespace {

// Width over height of a format as its artboards are made.
double aspectOf(const ArtboardFormat& format) {
    const PixelSize size = pixelSize(format.ratio, format.orientation, 1080);
    return double(size.width) / size.height;
}

QPushButton* button(const QString& text, QWidget* parent, const QString& tooltip = {}) {
    auto* b = new QPushButton(text, parent);
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    nameForAccessibility(b, tooltip.isEmpty() ? text : tooltip);
    return b;
}

// One format of the chooser: its proportional sketch, its hint in bold (its label when it has
// none) and its label under it.
QPushButton* formatChoice(const ArtboardFormat& format, QWidget* parent) {
    const QString label = QString::fromUtf8(format.label.data(), qsizetype(format.label.size()));
    const QString hint = format.hint.empty()
                             ? label
                             : QString::fromUtf8(format.hint.data(), qsizetype(format.hint.size()));
    auto* b = new QPushButton(parent);
    nameForAccessibility(b, hint == label ? label : hint + QStringLiteral(" · ") + label);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(rem(0.6), rem(0.35), rem(0.75), rem(0.35));
    row->setSpacing(rem(0.5));
    // Painted straight onto the screen: crisp at any pixel ratio, greyed with the button.
    auto* sketch = new Picture(b);
    sketch->setFixedSize(24, 24);
    sketch->setDrawing(QSizeF(24, 24),
                       [icon = formatSketch(aspectOf(format)), sketch](QPainter& p) {
                           icon.paint(&p, QRect(0, 0, 24, 24), Qt::AlignCenter,
                                      sketch->isEnabled() ? QIcon::Normal : QIcon::Disabled);
                       });
    row->addWidget(sketch);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* bold = new QLabel(QStringLiteral("<b>%1</b>").arg(hint.toHtmlEscaped()), b);
    texts->addWidget(bold);
    if (label != hint) texts->addWidget(mutedText(label, b));
    row->addLayout(texts, 1);
    for (QWidget* part : b->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    fitToContents(b);
    return b;
}

}  // namespace

FormatsBar::FormatsBar(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("formatsBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rem(0.4));

    auto* top = new QHBoxLayout();
    chips_ = new QHBoxLayout();
    chips_->setSpacing(rem(0.3));
    top->addLayout(chips_);
    add_ = button(QStringLiteral("+"), this, QStringLiteral("Añadir un formato"));
    setKind(add_, "chip");
    top->addWidget(add_);
    top->addStretch(1);
    column->addLayout(top);

    chooser_ = new QWidget(this);
    chooser_->setObjectName(QStringLiteral("formatChooser"));
    // Seven formats do not fit one row of the boards area: three to a row.
    auto* choices = new QGridLayout(chooser_);
    choices->setContentsMargins(0, 0, 0, 0);
    int placed = 0;
    for (const ArtboardFormat& format : artboardFormats()) {
        auto* b = formatChoice(format, chooser_);
        const ArtboardFormat* chosen = &format;
        connect(b, &QPushButton::clicked, this, [this, chosen] {
            chooser_->hide();
            controller_.addArtboard(*chosen);
        });
        choices->addWidget(b, placed / 3, placed % 3);
        ++placed;
        formatButtons_.push_back(b);
    }
    chooser_->hide();
    column->addWidget(chooser_);
    connect(add_, &QPushButton::clicked, this, [this] { chooser_->setVisible(!chooser_->isVisible()); });

    auto* row = new QHBoxLayout();
    size_ = mutedText(QString(), this);
    size_->setObjectName(QStringLiteral("artboardSize"));
    row->addWidget(size_);
    orientation_ = button(QString(), this, QStringLiteral("Cambiar la orientación"));
    setKind(orientation_, "ghost");
    connect(orientation_, &QPushButton::clicked, this, [this] {
        const ArtboardPtr active = controller_.activeArtboard();
        if (!active) return;
        controller_.updateArtboard(active->id, [](Artboard& a) {
            a.orientation = a.orientation == Orientation::Vertical ? Orientation::Horizontal : Orientation::Vertical;
        });
    });
    row->addWidget(orientation_);
    primary_ = button(QStringLiteral("Hacer principal"), this);
    setKind(primary_, "ghost");
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (const ArtboardPtr active = controller_.activeArtboard()) controller_.setPrimaryArtboard(active->id);
    });
    row->addWidget(primary_);
    remove_ = button(QStringLiteral("Eliminar"), this);
    setKind(remove_, "ghost");
    connect(remove_, &QPushButton::clicked, this, &FormatsBar::removeActive);
    row->addWidget(remove_);
    primaryNote_ = mutedText(QStringLiteral("Los demás formatos derivan de este"), this);
    primaryNote_->setWordWrap(false);
    row->addWidget(primaryNote_);
    row->addStretch(1);

    zoomOut_ = button(QStringLiteral("−"), this, QStringLiteral("Reducir  ⌘−"));
    zoomReset_ = button(QStringLiteral("100 %"), this, QStringLiteral("Ajustar  ⌘0"));
    zoomIn_ = button(QStringLiteral("+"), this, QStringLiteral("Ampliar  ⌘+"));
    for (QPushButton* b : {zoomOut_, zoomReset_, zoomIn_}) {
        setKind(b, "ghost");
        row->addWidget(b);
    }
    connect(zoomOut_, &QPushButton::clicked, this, [this] { emit zoomRequested(steppedZoom(zoom_, -1)); });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { emit zoomRequested(steppedZoom(zoom_, 1)); });
    connect(zoomReset_, &QPushButton::clicked, this, [this] { emit zoomRequested(1); });
    column->addLayout(row);
}

void FormatsBar::removeActive() {
    const ArtboardPtr active = controller_.activeArtboard();
    if (!active) return;
    const std::string id = active->id;
    confirm(window(),
            ConfirmRequest{QStringLiteral("¿Eliminar el formato «%1»?").arg(QString::fromStdString(active->name)),
                           QStringLiteral("Se pierden los ajustes de posición que hayas hecho solo para este "
                                          "formato. El resto del proyecto no cambia, y se puede deshacer con ⌘Z."),
                           QStringLiteral("Eliminar el formato"), true},
            [this, id](bool confirmed) {
                if (confirmed) controller_.removeArtboard(id);
            });
}

void FormatsBar::rebuildChips() {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    std::vector<std::string> keys;
    if (project)
        for (const auto& a : project->artboards)
            keys.push_back(a->id + "\n" + a->name + "\n" + artboardSizeText(*a).toStdString() +
                           (a->id == project->primaryArtboardId ? "\n*" : "") + (active && a->id == active->id ? "\n>" : ""));
    if (keys == chipKeys_) return;
    chipKeys_ = keys;
    // A chip may be the sender of the click that led here: it goes once the click is over.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    if (!project) return;
    for (const auto& a : project->artboards) {
        QString text = QString::fromStdString(a->name);
        if (a->id == project->primaryArtboardId) text += QStringLiteral(" · principal");
        auto* chip = button(text, this, artboardSizeText(*a));
        nameForAccessibility(chip, text);
        setKind(chip, "chip");
        chip->setCheckable(true);
        chip->setChecked(active && a->id == active->id);
        roomForBold(chip);
        const std::string id = a->id;
        connect(chip, &QPushButton::clicked, this, [this, id] { controller_.setActiveArtboard(id); });
        chips_->addWidget(chip);
    }
}

void FormatsBar::refresh(double zoom) {
    zoom_ = zoom;
    rebuildChips();
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    const bool busy = controller_.state().busy;
    const bool primary = project && active && active->id == project->primaryArtboardId;
    const bool square = active && active->ratio.a == active->ratio.b;
    size_->setText(active ? artboardSizeText(*active) : QString());
    orientation_->setVisible(active && !square);
    if (active)
        orientation_->setText(active->orientation == Orientation::Vertical ? QStringLiteral("Vertical")
                                                                             : QStringLiteral("Horizontal"));
    primary_->setVisible(active && !primary);
    remove_->setVisible(active && !primary);
    primaryNote_->setVisible(primary && project->artboards.size() > 1);
    for (QPushButton* b : {add_, orientation_, primary_, remove_}) b->setEnabled(!busy);
    for (QPushButton* b : formatButtons_) b->setEnabled(!busy);
    zoomReset_->setText(QStringLiteral("%1 %").arg(std::lround(zoom * 100)));
    zoomOut_->setEnabled(zoom > kZoomMin);
    zoomIn_->setEnabled(zoom < kZoomMax);
}

}  // namespace murafel::ui
