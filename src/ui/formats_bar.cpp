#include "ui/formats_bar.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/app_root.h"
#include "ui/dialog.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/picture.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"

namespace murafel::ui {

QString artboardSizeText(const Artboard& artboard) {
    const PixelSize size = pixelSize(artboard.ratio, artboard.orientation, 1080);
    return QStringLiteral("%1 × %2").arg(size.width).arg(size.height);
}

namespace {

// Width over height of a format as its artboards are made.
double aspectOf(const ArtboardFormat& format) {
    // The cast makes this a floating-point division, so a vertical format gives a fraction below 1
    // and a square one gives exactly 1.
    const PixelSize size = pixelSize(format.ratio, format.orientation, 1080);
    return double(size.width) / size.height;
}

QPushButton* button(const QString& text, QWidget* parent, const QString& tooltip = {}) {
    auto* b = new QPushButton(text, parent);
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    nameForAccessibility(b, tooltip.isEmpty() ? text : tooltip);
    // The canvas's chrome: a click leaves the keys with the canvas (Space still pans after "+"),
    // Tab still reaches it.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// One format of the chooser: its proportional sketch, its hint in bold (its label when it has
// none) and its label under it.
// A button drawn by the layout it holds: it asks for the room its sketch and texts need, so the
// chooser's grid gives each one its whole width.
class LaidOutButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        return layout() ? layout()->sizeHint().expandedTo(QPushButton::sizeHint())
                        : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QPushButton* formatChoice(const ArtboardFormat& format, QWidget* parent) {
    const QString label = QString::fromUtf8(format.label.data(), qsizetype(format.label.size()));
    const QString hint = format.hint.empty()
                             ? label
                             : QString::fromUtf8(format.hint.data(), qsizetype(format.hint.size()));
    auto* b = new LaidOutButton(parent);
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

    // The chips wrap onto more lines when the boards area is narrow; whatever the screen adds
    // at the end of the row stays at its right.
    top_ = new QHBoxLayout();
    auto* chipRow = new QWidget(this);
    chipRow->setObjectName(QStringLiteral("artboardChips"));
    chips_ = new FlowLayout(chipRow, rem(0.3), rem(0.3));
    add_ = button(QStringLiteral("+"), chipRow, QStringLiteral("Añadir un formato"));
    setKind(add_, "chip");
    chips_->addWidget(add_);
    top_->addWidget(chipRow, 1);
    column->addLayout(top_);

    // A pop-up under "+", over the canvas: it closes on a press outside it and on Escape, and
    // the press that closes it does not reach what lies under it (so "+" does not reopen it).
    chooser_ = new QFrame(this, Qt::Popup);
    chooser_->setObjectName(QStringLiteral("formatChooser"));
    chooser_->setAttribute(Qt::WA_NoMouseReplay);
    chooser_->setAccessibleName(QStringLiteral("Añadir un formato"));
    chooser_->setProperty("role", "card");
    choices_ = new QGridLayout(chooser_);
    choices_->setContentsMargins(rem(0.5), rem(0.5), rem(0.5), rem(0.5));
    choices_->setSpacing(rem(0.4));
    for (const ArtboardFormat& format : artboardFormats()) {
        auto* b = formatChoice(format, chooser_);
        const ArtboardFormat* chosen = &format;
        connect(b, &QPushButton::clicked, this, [this, chosen] {
            chooser_->hide();
            controller_.addArtboard(*chosen);
        });
        formatButtons_.push_back(b);
    }
    chooser_->hide();
    connect(add_, &QPushButton::clicked, this, [this] {
        if (chooser_->isVisible())
            chooser_->hide();
        else
            openChooser();
    });

    // The active artboard's facts and actions, the zoom at the right end; on a narrow boards
    // area the zoom takes a line of its own.
    auto* rowHost = new QWidget(this);
    rowHost->setObjectName(QStringLiteral("artboardRow"));
    auto* row = new FlowLayout(rowHost, rem(0.4), rem(0.3));
    size_ = mutedText(QString(), this);
    size_->setObjectName(QStringLiteral("artboardSize"));
    row->addWidget(size_);
    orientation_ = button(QString(), this, QStringLiteral("Cambiar la orientación"));
    setKind(orientation_, "ghost");
    connect(orientation_, &QPushButton::clicked, this, [this] {
        const ArtboardPtr active = controller_.activeArtboard();
        if (!active) return;
        controller_.updateArtboard(active->id, [](Artboard& a) {
            a.orientation = a.orientation == Orientation::Vertical ? Orientation::Horizontal
                                                                   : Orientation::Vertical;
        });
    });
    row->addWidget(orientation_);
    primary_ = button(QStringLiteral("Hacer principal"), this);
    setKind(primary_, "ghost");
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (const ArtboardPtr active = controller_.activeArtboard())
            controller_.setPrimaryArtboard(active->id);
    });
    row->addWidget(primary_);
    remove_ = button(QStringLiteral("Eliminar"), this);
    setKind(remove_, "ghost");
    connect(remove_, &QPushButton::clicked, this, &FormatsBar::removeActive);
    row->addWidget(remove_);
    primaryNote_ = mutedText(QStringLiteral("Los demás formatos derivan de este"), this);
    primaryNote_->setWordWrap(false);
    row->addWidget(primaryNote_);

    auto* zoom = new QWidget(rowHost);
    zoom->setObjectName(QStringLiteral("zoomControl"));
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(rem(0.25));
    zoomOut_ = button(QStringLiteral("−"), zoom,
                      QStringLiteral("Reducir  ") + keysLabel(kCommandKey, "−"));
    zoomReset_ = button(QStringLiteral("100 %"), zoom,
                        QStringLiteral("Ajustar  ") + keysLabel(kCommandKey, "0"));
    zoomIn_ = button(QStringLiteral("+"), zoom,
                     QStringLiteral("Ampliar  ") + keysLabel(kCommandKey, "+"));
    for (QPushButton* b : {zoomOut_, zoomReset_, zoomIn_}) {
        setKind(b, "ghost");
        zoomRow->addWidget(b);
    }
    // As wide as the widest percentage it reads, so the control keeps its width as the zoom
    // changes.
    QStringList percentages;
    for (double z = kZoomMin; z <= kZoomMax; z += kZoomStep)
        percentages << QStringLiteral("%1 %").arg(std::lround(z * 100));
    roomForTexts(zoomReset_, percentages);
    row->addWidget(zoom);
    row->setAlignment(zoom, Qt::AlignRight);
    connect(zoomOut_, &QPushButton::clicked, this,
            [this] { emit zoomRequested(steppedZoom(zoom_, -1)); });
    connect(zoomIn_, &QPushButton::clicked, this,
            [this] { emit zoomRequested(steppedZoom(zoom_, 1)); });
    connect(zoomReset_, &QPushButton::clicked, this, [this] { emit zoomRequested(1); });
    column->addWidget(rowHost);
}

void FormatsBar::addTrailing(QWidget* widget) { top_->addWidget(widget, 0, Qt::AlignTop); }

void FormatsBar::openChooser() {
    // As many columns as the window has room for, at most three; under "+", inside the window.
    const QRect inside(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    const int margin = rem(0.5);
    int cell = 0;
    for (QPushButton* b : formatButtons_) cell = std::max(cell, b->sizeHint().width());
    const QMargins m = choices_->contentsMargins();
    const int room = inside.width() - 2 * margin - m.left() - m.right();
    const int columns =
        std::clamp((room + choices_->spacing()) / (cell + choices_->spacing()), 1, 3);
    for (QPushButton* b : formatButtons_) choices_->removeWidget(b);
    for (int i = 0; i < int(formatButtons_.size()); ++i)
        choices_->addWidget(formatButtons_[std::size_t(i)], i / columns, i % columns);
    chooser_->adjustSize();
    QPoint at = add_->mapToGlobal(QPoint(0, add_->height() + rem(0.25)));
    at.setX(
        std::clamp(at.x(), inside.left() + margin,
                   std::max(inside.left() + margin, inside.right() - margin - chooser_->width())));
    at.setY(std::clamp(at.y(), inside.top(),
                       std::max(inside.top(), inside.bottom() - chooser_->height())));
    chooser_->move(at);
    if (!chooser_->isVisible()) window()->installEventFilter(this);
    chooser_->show();
}

bool FormatsBar::eventFilter(QObject* watched, QEvent* event) {
    // The window changed size under the open chooser: it stays under "+", inside the window.
    if (watched == window() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (chooser_->isVisible())
            QMetaObject::invokeMethod(this, &FormatsBar::openChooser, Qt::QueuedConnection);
        else
            window()->removeEventFilter(this);
    }
    return QWidget::eventFilter(watched, event);
}

void FormatsBar::removeActive() {
    const ArtboardPtr active = controller_.activeArtboard();
    if (!active) return;
    const std::string id = active->id;
    confirm(
        window(),
        ConfirmRequest{
            QStringLiteral("¿Eliminar el formato «%1»?").arg(QString::fromStdString(active->name)),
            QStringLiteral("Se pierden los ajustes de posición que hayas hecho solo para este "
                           "formato. El resto del proyecto no cambia, y se puede deshacer con %1.")
                .arg(keysLabel(kCommandKey, "Z")),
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
                           (a->id == project->primaryArtboardId ? "\n*" : "") +
                           (active && a->id == active->id ? "\n>" : ""));
    if (keys == chipKeys_) return;
    chipKeys_ = keys;
    // A chip may be the sender of the click that led here: it goes once the click is over.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* chip = item->widget(); chip && chip != add_) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    if (!project) {
        chips_->addWidget(add_);
        return;
    }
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
        connect(chip, &QPushButton::clicked, this,
                [this, id] { controller_.setActiveArtboard(id); });
        chips_->addWidget(chip);
    }
    chips_->addWidget(add_);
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
        orientation_->setText(active->orientation == Orientation::Vertical
                                  ? QStringLiteral("Vertical")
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
