/*
 * Shows the active artboard's background and turns what the user does with the controls into edits
 * of it. A control's signal goes to change(), which alters a copy of the artboard and hands the
 * old and new versions to the controller. The controller's stateChanged signal then runs
 * refresh(), which writes the stored background back into the controls and shows the group for its
 * type. The panel keeps no background of its own, only the widgets and a text describing the
 * thumbnails last drawn. That text and the number of stop fields decide when those parts are built
 * again instead of just updated.
 */
#include "ui/background_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "export/export_pipeline.h"
#include "ui/controls.h"
#include "ui/gallery_panel.h"
#include "ui/icons.h"
#include "ui/picture.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// Starting colour for a solid background with no earlier colour to carry over, for the far end of
// a new gradient and for a new veil.
constexpr const char* kDefaultColour = "#101014";

// Rounds a fraction to a whole percentage, so 0.35 reads "35 %". The blur slider moves in steps of
// half a percent, so neighbouring positions can share a label.
QString percent(double v) { return QStringLiteral("%1 %").arg(std::lround(v * 100)); }

// These ids must match the ones given to the type selector and compared in choose() and refresh().
// Whatever is not solid, gradient or image counts as transparent.
QString typeOf(const Background& b) {
    if (std::holds_alternative<SolidBackground>(b)) return QStringLiteral("solid");
    if (std::holds_alternative<GradientBackground>(b)) return QStringLiteral("gradient");
    if (std::holds_alternative<ImageBackground>(b)) return QStringLiteral("image");
    return QStringLiteral("transparent");
}

}  // namespace

// Builds the controls of all four types once; refresh() later decides which group is visible. It
// therefore has to run last, when the widgets it touches exist.
BackgroundPanel::BackgroundPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("backgroundPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.75));
    layout->addWidget(heading(QStringLiteral("Fondo"), this, 2));

    type_ = new SegmentedChoice(QStringLiteral("Tipo"),
                                {{QStringLiteral("solid"), QStringLiteral("Color"), {}},
                                 {QStringLiteral("gradient"), QStringLiteral("Degradado"), {}},
                                 {QStringLiteral("image"), QStringLiteral("Imagen"), {}},
                                 {QStringLiteral("transparent"), QStringLiteral("Sin fondo"), {}}},
                                this);
    connect(type_, &SegmentedChoice::chosen, this, &BackgroundPanel::choose);
    layout->addWidget(type_);

    // Solid.
    QVBoxLayout* l = nullptr;
    // controlGroup points l at the layout of the new group, so the meaning of l changes with each
    // call and widgets must be added before the next one.
    solidBox_ = controlGroup(this, l, 0.6);
    solid_ = new ColourField(QStringLiteral("Color"), solidBox_);
    // The get_if test recurs in these handlers: if the background is no longer of the control's
    // type, the copy stays as it was and change() sends nothing.
    connect(solid_, &ColourField::changed, this, [this](const QString& c) {
        change(QStringLiteral("fondo-color"), [&](Artboard& a) {
            if (auto* s = std::get_if<SolidBackground>(&a.background)) s->color = c.toStdString();
        });
    });
    l->addWidget(solid_);
    layout->addWidget(solidBox_);

    // Gradient.
    gradientBox_ = controlGroup(this, l, 0.6);
    stopsLayout_ = new QVBoxLayout;
    stopsLayout_->setSpacing(rem(0.6));
    l->addLayout(stopsLayout_);
    angle_ = new Slider(
        QStringLiteral("Ángulo"), 0, 359, 1,
        [](double v) { return QStringLiteral("%1°").arg(std::lround(v)); }, gradientBox_);
    connect(angle_, &Slider::changed, this, [this](double v) {
        change(QStringLiteral("fondo-angulo"), [&](Artboard& a) {
            if (auto* g = std::get_if<GradientBackground>(&a.background)) g->gradient.angle = v;
        });
    });
    l->addWidget(angle_);
    layout->addWidget(gradientBox_);

    // Image.
    imageBox_ = controlGroup(this, l, 0.6);
    l->addWidget(new QLabel(QStringLiteral("Imagen"), imageBox_));
    assetsLayout_ = new QHBoxLayout;
    assetsLayout_->setSpacing(rem(0.25));
    addImage_ = new QToolButton(imageBox_);
    addImage_->setIcon(icon(Glyph::Plus));
    addImage_->setToolTip(QStringLiteral("Traer una imagen de este equipo"));
    addImage_->setAccessibleName(QStringLiteral("Traer una imagen de este equipo"));
    addImage_->setFixedSize(rem(3), rem(3));
    // The image is added for the artboard active at the moment of the click, not the one active
    // when the panel was built; with none active the click does nothing.
    connect(addImage_, &QToolButton::clicked, this, [this] {
        if (const ArtboardPtr a = controller_.activeArtboard())
            controller_.addBackgroundImage(a->id);
    });
    assetsLayout_->addWidget(addImage_);
    assetsLayout_->addStretch(1);
    l->addLayout(assetsLayout_);
    fit_ = new SegmentedChoice(QStringLiteral("Encaje"),
                               {{QStringLiteral("cover"), QStringLiteral("Llenar (recorta)"), {}},
                                {QStringLiteral("contain"), QStringLiteral("Encajar entera"), {}},
                                {QStringLiteral("fill"), QStringLiteral("Estirar"), {}}},
                               imageBox_);
    connect(fit_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        const ImageFit fit = v == QStringLiteral("contain") ? ImageFit::Contain
                             : v == QStringLiteral("fill")  ? ImageFit::Fill
                                                            : ImageFit::Cover;
        change(QString(), [&](Artboard& a) {
            if (auto* i = std::get_if<ImageBackground>(&a.background)) i->fit = fit;
        });
    });
    l->addWidget(fit_);
    // Makes one slider for one number in ImageEffects, chosen by member pointer. The inner handler
    // copies control and field because it outlives this call, while l still means the image
    // group's layout.
    const auto effectSlider = [&](const QString& label, double min, double max, double step,
                                  const QString& control, double ImageEffects::*field) {
        auto* s = new Slider(label, min, max, step, percent, imageBox_);
        connect(s, &Slider::changed, this, [this, control, field](double v) {
            change(control, [&](Artboard& a) {
                if (auto* i = std::get_if<ImageBackground>(&a.background)) i->effects.*field = v;
            });
        });
        l->addWidget(s);
        return s;
    };
    blur_ = effectSlider(QStringLiteral("Desenfoque"), 0, 0.2, 0.005,
                         QStringLiteral("fondo-desenfoque"), &ImageEffects::blur);
    brightness_ = effectSlider(QStringLiteral("Brillo"), 0.2, 2, 0.05,
                               QStringLiteral("fondo-brillo"), &ImageEffects::brightness);
    grayscale_ = effectSlider(QStringLiteral("Blanco y negro"), 0, 1, 0.05,
                              QStringLiteral("fondo-byn"), &ImageEffects::grayscale);
    veil_ = new Switch(QStringLiteral("Velo de color"), imageBox_);
    // Switching off drops the veil with its colour and opacity, so switching on again starts from
    // the default colour at 0.35, not from the earlier values.
    connect(veil_, &Switch::toggled, this, [this](bool on) {
        change(QString(), [&](Artboard& a) {
            auto* i = std::get_if<ImageBackground>(&a.background);
            if (!i) return;
            if (on)
                i->effects.tint = ColorVeil{kDefaultColour, 0.35};
            else
                i->effects.tint.reset();
        });
    });
    l->addWidget(veil_);
    veilColour_ = new ColourField(QStringLiteral("Color del velo"), imageBox_);
    connect(veilColour_, &ColourField::changed, this, [this](const QString& c) {
        change(QStringLiteral("fondo-velo-color"), [&](Artboard& a) {
            auto* i = std::get_if<ImageBackground>(&a.background);
            if (i && i->effects.tint) i->effects.tint->color = c.toStdString();
        });
    });
    l->addWidget(veilColour_);
    veilOpacity_ = new Slider(QStringLiteral("Opacidad del velo"), 0, 1, 0.05, percent, imageBox_);
    connect(veilOpacity_, &Slider::changed, this, [this](double v) {
        change(QStringLiteral("fondo-velo-opacidad"), [&](Artboard& a) {
            auto* i = std::get_if<ImageBackground>(&a.background);
            if (i && i->effects.tint) i->effects.tint->opacity = v;
        });
    });
    l->addWidget(veilOpacity_);
    layout->addWidget(imageBox_);

    transparentNote_ = mutedText(QStringLiteral("Al exportar en PNG o WebP el fondo queda "
                                                "recortado. En JPEG saldría negro, y en GIF con el "
                                                "borde dentado."),
                                 this);
    layout->addWidget(transparentNote_);
    layout->addStretch(1);
    connect(&controller_, &EditorController::stateChanged, this, &BackgroundPanel::refresh);
    refresh();
}

// The single path from the controls to an artboard edit. Only backgrounds are compared, so apply
// must not be used for other artboard fields: such a change alone would be dropped. The comparison
// also stops a control that reports the value already stored from producing an edit.
void BackgroundPanel::change(const QString& control, const std::function<void(Artboard&)>& apply) {
    const ArtboardPtr before = controller_.activeArtboard();
    if (!before) return;
    // Works on a copy because before is sent along as the state the edit starts from and must stay
    // unchanged.
    Artboard after = *before;
    apply(after);
    if (after.background == before->background) return;
    std::optional<std::string> key;
    // The key joins control and artboard: "fondo-color" on artboard "a1" gives "fondo-color:a1".
    // One-step choices such as the fit or the type pass an empty name and send no key.
    if (!control.isEmpty()) key = control.toStdString() + ":" + before->id;
    controller_.edit(ops::ArtboardUpdate{before->id, before, ArtboardPtr::make(std::move(after))},
                     key);
}

void BackgroundPanel::choose(const QString& type) {
    const ArtboardPtr active = controller_.activeArtboard();
    const ProjectPtr project = controller_.state().project;
    if (!active || !project) return;
    const Background& current = active->background;
    // Without this, choosing the gradient that is already set would replace its stops and angle
    // with the defaults below.
    if (type == typeOf(current)) return;
    if (type == QStringLiteral("image")) {
        if (project->assets->empty()) {
            controller_.addBackgroundImage(active->id);  // asks for a file; cancelling keeps all
            return;
        }
        // Takes the first asset in the container's order, with default effects; the thumbnails let
        // the user pick another.
        ImageBackground image;
        image.assetId = project->assets->begin()->first;
        image.fit = ImageFit::Cover;
        change(QString(), [&](Artboard& a) { a.background = image; });
        return;
    }
    // Carries the colour across a change of type. Solid #ff0000 becomes a gradient from #ff0000 to
    // #101014, and going back to solid takes the first stop, #ff0000 again. Image and transparent
    // backgrounds have no colour to pass on, so the default is used.
    std::string base = kDefaultColour;
    if (const auto* s = std::get_if<SolidBackground>(&current)) {
        base = s->color;
    } else if (const auto* g = std::get_if<GradientBackground>(&current)) {
        if (!g->gradient.stops.empty()) base = g->gradient.stops.front().color;
    }
    Background next = TransparentBackground{};
    if (type == QStringLiteral("solid")) {
        next = SolidBackground{base, std::nullopt};
    } else if (type == QStringLiteral("gradient")) {
        Gradient g;
        g.kind = GradientKind::Linear;
        g.angle = 90;
        g.stops = {{base, 0}, {kDefaultColour, 1}};
        next = GradientBackground{g, std::nullopt};
    }
    change(QString(), [&](Artboard& a) { a.background = next; });
}

// Rebuilds only when the number of stops changes, so a field being edited survives the refresh
// that its own edit sets off.
void BackgroundPanel::rebuildStops(std::size_t count) {
    if (stops_.size() == count) return;
    // Deletion waits for the event loop because this may run inside a signal of one of these
    // fields; hiding takes them out of view and out of the layout's space at once.
    for (ColourField* f : stops_) {
        f->hide();
        f->deleteLater();
    }
    stops_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // Three stops read "Desde", "Paso 2", "Hasta". A single stop is "Desde", since the first
        // position is tested before the last.
        const QString label = i == 0           ? QStringLiteral("Desde")
                              : i + 1 == count ? QStringLiteral("Hasta")
                                               : QStringLiteral("Paso %1").arg(i + 1);
        auto* field = new ColourField(label, gradientBox_);
        connect(field, &ColourField::changed, this, [this, i](const QString& c) {
            // The key counts from 0 and the label from 1, so "Paso 2" edits stop 1 under
            // "fondo-paso-1". The range check covers a gradient that has fewer stops than when the
            // field was made.
            change(QStringLiteral("fondo-paso-%1").arg(i), [&](Artboard& a) {
                auto* g = std::get_if<GradientBackground>(&a.background);
                if (g && i < g->gradient.stops.size()) g->gradient.stops[i].color = c.toStdString();
            });
        });
        stopsLayout_->addWidget(field);
        stops_.push_back(field);
    }
}

// Runs whatever the background type is, so the thumbnails can be renewed even while the image
// group is hidden.
void BackgroundPanel::imagesChanged() { rebuildAssets(); }

// Describes the wanted thumbnails as text first and recreates the buttons only if that differs
// from the last text. The marking of the current image at the end runs in either case.
void BackgroundPanel::rebuildAssets() {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    const auto* image = active ? std::get_if<ImageBackground>(&active->background) : nullptr;
    // Each asset as an image element for a square artboard, drawn as the gallery draws its
    // items; drawn again when its decoded picture changes.
    std::vector<Element> elements;
    std::string shown;
    if (project) {
        for (const auto& [id, asset] : *project->assets) {
            // The cast keeps the division from dropping the fraction: 1920 by 1080 gives about
            // 1.78, not 1. A height of zero falls back to a square.
            const double imageAspect =
                asset->height > 0 ? double(asset->width) / asset->height : 1.0;
            elements.push_back(makeImageElement(id, imageAspect, 1.0));
            shown += id + ':' + elementPreviewImages(*project, elements.back()) + ',';
        }
    }
    if (shown != assetsShown_) {
        assetsShown_ = shown;
        for (QToolButton* b : assetButtons_) {
            b->hide();
            b->deleteLater();
        }
        assetButtons_.clear();
        if (project) {
            // Serves as index into elements and as position in the layout, which works because
            // both loops walk the same map in the same order. Three assets take positions 0 to 2,
            // pushing the add button and the stretch behind them.
            int at = 0;
            for (const auto& [id, asset] : *project->assets) {
                const Element& element = elements[std::size_t(at)];
                auto* b = new QToolButton(imageBox_);
                b->setCheckable(true);
                b->setIcon(pictureIcon(elementThumbnail(*project, element)));
                // Room for the whole thumbnail inside the border that marks the current one.
                b->setProperty("role", "thumbnail");
                b->setIconSize(QSize(rem(2.5), rem(2.5)));
                b->setFixedSize(rem(3), rem(3));
                const QString name = std::holds_alternative<UserFileSource>(asset->source)
                                         ? QString::fromStdString(
                                               std::get<UserFileSource>(asset->source).originalName)
                                         : QStringLiteral("Portada");
                b->setToolTip(name);
                b->setAccessibleName(name);
                b->setProperty("assetId", QString::fromStdString(id));
                // The handler needs its own copy, as id refers into a project that may be gone by
                // the time of the click.
                const std::string assetId = id;
                connect(b, &QToolButton::clicked, this, [this, assetId] {
                    change(QString(), [&](Artboard& a) {
                        if (auto* i = std::get_if<ImageBackground>(&a.background))
                            i->assetId = assetId;
                    });
                });
                assetsLayout_->insertWidget(at++, b);
                assetButtons_.push_back(b);
            }
        }
    }
    // Needed even when the buttons were kept, since choosing another image can leave the set of
    // pictures the same. With a background of another type no button is checked.
    for (QToolButton* b : assetButtons_) {
        b->setChecked(image && b->property("assetId").toString().toStdString() == image->assetId);
    }
}

// With no active artboard it returns early and the controls keep what they last showed.
void BackgroundPanel::refresh() {
    const ArtboardPtr active = controller_.activeArtboard();
    if (!active) return;
    const Background& bg = active->background;
    const QString type = typeOf(bg);
    type_->setValue(type);
    solidBox_->setVisible(type == QStringLiteral("solid"));
    gradientBox_->setVisible(type == QStringLiteral("gradient"));
    imageBox_->setVisible(type == QStringLiteral("image"));
    transparentNote_->setVisible(type == QStringLiteral("transparent"));
    const bool busy = controller_.state().busy;
    addImage_->setEnabled(!busy);

    if (const auto* s = std::get_if<SolidBackground>(&bg))
        solid_->setValue(QString::fromStdString(s->color));
    if (const auto* g = std::get_if<GradientBackground>(&bg)) {
        // Must come before the loop below, which indexes the gradient's stops by the number of
        // fields and relies on both counts being equal.
        rebuildStops(g->gradient.stops.size());
        for (std::size_t i = 0; i < stops_.size(); ++i)
            stops_[i]->setValue(QString::fromStdString(g->gradient.stops[i].color));
        // A radial gradient hides the angle, yet the slider still receives the stored value, so it
        // is right when the kind changes.
        angle_->setVisible(g->gradient.kind != GradientKind::Radial);
        angle_->setValue(g->gradient.angle);
    }
    if (const auto* i = std::get_if<ImageBackground>(&bg)) {
        rebuildAssets();
        fit_->setValue(i->fit == ImageFit::Contain ? QStringLiteral("contain")
                       : i->fit == ImageFit::Fill  ? QStringLiteral("fill")
                                                   : QStringLiteral("cover"));
        blur_->setValue(i->effects.blur);
        brightness_->setValue(i->effects.brightness);
        grayscale_->setValue(i->effects.grayscale);
        veil_->setChecked(i->effects.tint.has_value());
        // Colour and opacity belong to the veil, so they show only while it exists; without one
        // they keep their last values, hidden.
        veilColour_->setVisible(i->effects.tint.has_value());
        veilOpacity_->setVisible(i->effects.tint.has_value());
        if (i->effects.tint) {
            veilColour_->setValue(QString::fromStdString(i->effects.tint->color));
            veilOpacity_->setValue(i->effects.tint->opacity);
        }
    }
}

}  // namespace murafel::ui
