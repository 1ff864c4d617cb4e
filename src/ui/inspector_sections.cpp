#include "ui/inspector_sections.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "document/commands.h"
#include "document/history.h"
#include "document/placement_ops.h"
#include "editing/editor_controller.h"
#include "model/colour.h"
#include "model/labels.h"
#include "model/placement.h"
#include "render/animation.h"
#include "render/catalog.h"
#include "ui/sticker_picker.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

template <class E>
QString valueOf(E e) {
    return qs(toString(e));
}
template <class E>
std::optional<E> fromValue(const QString& v) {
    return enumFromString<E>(v.toStdString());
}

QLabel* note(const QString& text, QWidget* parent) {
    QLabel* label = mutedText(text, parent);
    label->setWordWrap(true);
    return label;
}

// Only touches the widget when the visibility really changes.
void reveal(QWidget* w, bool visible) {
    if (w->isVisibleTo(w->parentWidget()) != visible) w->setVisible(visible);
}

// A colour as the colour fields hand it over.
Colour colourOf(const QString& text) { return Colour::read(text.toStdString()); }

// The stored colour without its alpha, as a colour field shows it.
QString withoutAlpha(const std::string& colour) {
    return qs(Colour::read(colour).withoutAlpha().text());
}

}  // namespace

// ---- Reading and writing ----

ProjectPtr ElementEditor::project() const { return controller.state().project; }

ElementPtr ElementEditor::element() const {
    const ProjectPtr p = project();
    if (!p || id.empty()) return nullptr;
    const ElementPtr* e = p->elements.find(id);
    return e ? *e : nullptr;
}

std::optional<std::string> ElementEditor::keyFor(const QString& key) const {
    if (key.isEmpty()) return std::nullopt;
    return mergeKey(key.toStdString(), {id});
}

void ElementEditor::update(const QString& key, const std::function<void(Element&)>& change) const {
    const ElementPtr before = element();
    if (!before) return;
    Element after = *before;
    change(after);
    if (after == *before) return;
    controller.edit(ops::ElementUpdate{id, before, share(std::move(after))}, keyFor(key));
}

void ElementEditor::edit(const std::optional<Op>& op, const QString& key) const {
    if (op) controller.edit(*op, keyFor(key));
}

namespace shown {
QString oneDecimal(double v) { return QString::number(v * 100, 'f', 1) + QStringLiteral(" %"); }
QString whole(double v) { return QStringLiteral("%1 %").arg(std::lround(v * 100)); }
QString degrees(double v) { return QStringLiteral("%1°").arg(std::lround(v)); }
QString radius(double v) { return QStringLiteral("%1 %").arg(std::lround(v * 200)); }
QString times(double v) { return QString::number(v, 'f', 2) + QStringLiteral("×"); }
QString seconds(double v) { return formatNumber(v) + QStringLiteral(" s"); }
}  // namespace shown

InspectorSection::InspectorSection(const QString& title, ElementEditor& editor, QWidget* parent)
    : Section(title, parent), editor_(editor) {
    body()->setSpacing(rem(0.6));
}

void InspectorSection::add(QWidget* control) { body()->addWidget(control); }

void InspectorSection::addPair(QWidget* left, QWidget* right) {
    auto* row = new QHBoxLayout;
    row->setSpacing(rem(0.5));
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    body()->addLayout(row);
}

// ---- "Posición y tamaño" ----

BoxSection::BoxSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Posición y tamaño"), editor, parent) {
    const auto number = [this](const QString& label, double murafel::Box::*field,
                               std::optional<double> minimum) {
        auto* f = new NumberField(label, QStringLiteral("%"), this);
        f->setStep(0.5, minimum);
        f->setMergeKey(QStringLiteral("box"));
        const bool size = minimum.has_value();
        connect(f, &NumberField::changed, this, [this, field, size](double v) {
            // A size never reaches zero, so the element stays where a handle can take it.
            setBoxField(field, size ? std::max(0.001, v / 100) : v / 100);
        });
        return f;
    };
    x_ = number(QStringLiteral("X"), &murafel::Box::x, std::nullopt);
    y_ = number(QStringLiteral("Y"), &murafel::Box::y, std::nullopt);
    addPair(x_, y_);
    width_ = number(QStringLiteral("Ancho"), &murafel::Box::width, 0.1);
    height_ = number(QStringLiteral("Alto"), &murafel::Box::height, 0.1);
    addPair(width_, height_);

    rotation_ = new Slider(QStringLiteral("Giro"), 0, 359, 1, shown::degrees, this);
    rotation_->setMergeKey(QStringLiteral("rot"));
    connect(rotation_, &Slider::changed, this, [this](double v, const QString& key) {
        // Rotation is one for every artboard.
        if (const ElementPtr e = editor_.element()) editor_.edit(setRotation(e, v), key);
    });
    add(rotation_);
    opacity_ = new Slider(QStringLiteral("Opacidad"), 0, 1, 0.01, shown::whole, this);
    opacity_->setMergeKey(QStringLiteral("op"));
    connect(opacity_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.update(key, [v](Element& e) { e.opacity = v; });
    });
    add(opacity_);

    visible_ = new Switch(QStringLiteral("Visible"), this);
    connect(visible_, &Switch::toggled, this, [this](bool on) {
        const ProjectPtr p = editor_.project();
        const ArtboardPtr a = editor_.controller.activeArtboard();
        const ElementPtr e = editor_.element();
        if (!p || !a || !e) return;
        // A group shows or hides with its children.
        if (e->type() == ElementType::Group)
            editor_.edit(setGroupVisible(*p, a, *e, on), {});
        else
            editor_.edit(murafel::setVisible(*p, a, e, on), {});
    });
    add(visible_);
    locked_ = new Switch(QStringLiteral("Bloqueado"), this);
    connect(locked_, &Switch::toggled, this, [this](bool on) {
        const ProjectPtr p = editor_.project();
        const ElementPtr e = editor_.element();
        if (!p || !e) return;
        if (e->type() == ElementType::Group)
            editor_.edit(setGroupLocked(*p, *e, on), {});
        else
            editor_.update({}, [on](Element& el) { el.locked = on; });
    });
    add(locked_);

    horizontal_ = new SegmentedChoice(
        QStringLiteral("Se agarra en horizontal"),
        {{QStringLiteral("left"), QStringLiteral("Izq."), QStringLiteral("A la izquierda")},
         {QStringLiteral("center"), QStringLiteral("Centro"), QStringLiteral("Al centro")},
         {QStringLiteral("right"), QStringLiteral("Der."), QStringLiteral("A la derecha")},
         {QStringLiteral("stretch"), QStringLiteral("Ancho"), QStringLiteral("De lado a lado")}},
        this);
    connect(horizontal_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto h = fromValue<HorizontalConstraint>(v))
            editor_.update({}, [h](Element& e) { e.constraints.horizontal = *h; });
    });
    add(horizontal_);
    vertical_ = new SegmentedChoice(
        QStringLiteral("Y en vertical"),
        {{QStringLiteral("top"), QStringLiteral("Arriba"), QStringLiteral("Arriba")},
         {QStringLiteral("middle"), QStringLiteral("Medio"), QStringLiteral("En medio")},
         {QStringLiteral("bottom"), QStringLiteral("Abajo"), QStringLiteral("Abajo")},
         {QStringLiteral("stretch"), QStringLiteral("Alto"), QStringLiteral("De arriba abajo")}},
        this);
    connect(vertical_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto c = fromValue<VerticalConstraint>(v))
            editor_.update({}, [c](Element& e) { e.constraints.vertical = *c; });
    });
    add(vertical_);
    scale_ = new SegmentedChoice(
        QStringLiteral("Y crece"),
        {{QStringLiteral("fit"), QStringLiteral("Cabe"), QStringLiteral("Que quepa")},
         {QStringLiteral("height"), QStringLiteral("Alto"), QStringLiteral("Con el alto")},
         {QStringLiteral("width"), QStringLiteral("Ancho"), QStringLiteral("Con el ancho")}},
        this);
    connect(scale_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto c = fromValue<ScaleConstraint>(v))
            editor_.update({}, [c](Element& e) { e.constraints.scale = *c; });
    });
    add(scale_);
}

void BoxSection::setBoxField(double murafel::Box::*field, double value) {
    const ProjectPtr p = editor_.project();
    const ArtboardPtr a = editor_.controller.activeArtboard();
    const ElementPtr e = editor_.element();
    if (!p || !a || !e) return;
    murafel::Box box = resolve(*p, *a, *e).box;
    box.*field = value;
    // The placement rules decide between the element's own box and the artboard's override.
    editor_.edit(setBox(*p, a, e, box), QStringLiteral("box"));
}

void BoxSection::refresh(const Project& project, const Artboard& artboard, const Element& element) {
    ResolvedPlacement placed{element.box, element.visible, 1};
    try {
        placed = resolve(project, artboard, element);
    } catch (const std::exception&) {
        // A project without a primary artboard shows the element's own box.
    }
    x_->setValue(placed.box.x * 100);
    y_->setValue(placed.box.y * 100);
    width_->setValue(placed.box.width * 100);
    height_->setValue(placed.box.height * 100);
    rotation_->setValue(element.rotation);
    opacity_->setValue(element.opacity);
    bool visible = placed.visible;
    bool locked = element.locked;
    if (element.type() == ElementType::Group) {
        // As the layers list shows a group: shown while one child shows, locked while every
        // child is; the switches act on the children.
        const std::vector<ElementPtr> children = groupChildren(project, element);
        if (!children.empty()) {
            visible = false;
            locked = true;
            for (const ElementPtr& c : children) {
                try {
                    visible = visible || resolve(project, artboard, *c).visible;
                } catch (const std::exception&) {
                    visible = visible || c->visible;
                }
                locked = locked && c->locked;
            }
        }
    }
    visible_->setChecked(visible);
    locked_->setChecked(locked);
    horizontal_->setValue(valueOf(element.constraints.horizontal));
    vertical_->setValue(valueOf(element.constraints.vertical));
    scale_->setValue(valueOf(element.constraints.scale));
}

// ---- "Texto" ----

TextSection::TextSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Texto"), editor, parent) {
    content_ = new TextArea(QStringLiteral("Contenido del texto"), 2, this);
    content_->setMergeKey(QStringLiteral("text"));
    connect(content_, &TextArea::changed, this, [this](const QString& text, const QString& key) {
        editor_.updateBody<TextBody>(key, [&](TextBody& b) { b.text = text.toStdString(); });
    });
    add(content_);

    size_ = new NumberField(QStringLiteral("Cuerpo de letra"), QStringLiteral("%"), this);
    size_->setStep(0.2, 0.5);
    size_->setMergeKey(QStringLiteral("size"));
    connect(size_, &NumberField::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) { s.fontSize = std::max(0.005, v / 100); });
    });
    add(size_);

    weight_ = new SegmentedChoice(QStringLiteral("Peso"),
                                  {{QStringLiteral("400"), QStringLiteral("400"), {}},
                                   {QStringLiteral("500"), QStringLiteral("500"), {}},
                                   {QStringLiteral("700"), QStringLiteral("700"), {}},
                                   {QStringLiteral("800"), QStringLiteral("800"), {}}},
                                  this);
    connect(weight_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        style(QStringLiteral("weight"), [w = v.toInt()](TextStyle& s) { s.fontWeight = w; });
    });
    add(weight_);
    align_ = new SegmentedChoice(
        QStringLiteral("Alineación"),
        {{QStringLiteral("left"), QStringLiteral("Izq."), QStringLiteral("Izquierda")},
         {QStringLiteral("center"), QStringLiteral("Centro"), QStringLiteral("Centro")},
         {QStringLiteral("right"), QStringLiteral("Der."), QStringLiteral("Derecha")}},
        this);
    connect(align_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto a = fromValue<TextAlign>(v))
            style(QStringLiteral("align"), [a](TextStyle& s) { s.align = *a; });
    });
    add(align_);
    transform_ = new SegmentedChoice(
        QStringLiteral("Mayúsculas"),
        {{QStringLiteral("none"), QStringLiteral("Aa"), QStringLiteral("Normal")},
         {QStringLiteral("uppercase"), QStringLiteral("AA"), QStringLiteral("MAYÚSCULAS")},
         {QStringLiteral("lowercase"), QStringLiteral("aa"), QStringLiteral("minúsculas")}},
        this);
    connect(transform_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto t = fromValue<TextTransform>(v))
            style(QStringLiteral("transform"), [t](TextStyle& s) { s.transform = *t; });
    });
    add(transform_);

    colour_ = new ColourField(QStringLiteral("Color"), this);
    colour_->setMergeKey(QStringLiteral("color"));
    connect(colour_, &ColourField::changed, this, [this](const QString& c, const QString& key) {
        style(key, [&](TextStyle& s) { s.paint = SolidPaint{c.toStdString()}; });
    });
    add(colour_);

    tracking_ = new Slider(QStringLiteral("Interletra"), -0.1, 0.4, 0.005, shown::oneDecimal, this);
    tracking_->setMergeKey(QStringLiteral("tracking"));
    connect(tracking_, &Slider::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) { s.letterSpacing = v; });
    });
    add(tracking_);
    lineHeight_ = new Slider(QStringLiteral("Interlineado"), 0.8, 2, 0.05, shown::times, this);
    lineHeight_->setMergeKey(QStringLiteral("lineheight"));
    connect(lineHeight_, &Slider::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) { s.lineHeight = v; });
    });
    add(lineHeight_);

    italic_ = new Switch(QStringLiteral("Cursiva"), this);
    connect(italic_, &Switch::toggled, this, [this](bool on) {
        style(QStringLiteral("italic"), [on](TextStyle& s) { s.italic = on; });
    });
    add(italic_);
    autoFit_ = new Switch(QStringLiteral("Encoger para que quepa"), this);
    connect(autoFit_, &Switch::toggled, this, [this](bool on) {
        style(QStringLiteral("autofit"), [on](TextStyle& s) { s.autoFit = on; });
    });
    add(autoFit_);

    stroke_ = new Switch(QStringLiteral("Contorno"), this);
    connect(stroke_, &Switch::toggled, this, [this](bool on) {
        style(QStringLiteral("stroke"), [on](TextStyle& s) {
            if (on)
                s.stroke = defaultTextStroke();
            else
                s.stroke.reset();
        });
    });
    add(stroke_);
    strokeColour_ = new ColourField(QStringLiteral("Color del contorno"), this);
    strokeColour_->setMergeKey(QStringLiteral("stroke-color"));
    connect(strokeColour_, &ColourField::changed, this,
            [this](const QString& c, const QString& key) {
                style(key, [&](TextStyle& s) {
                    if (s.stroke) s.stroke->color = c.toStdString();
                });
            });
    add(strokeColour_);
    strokeWidth_ =
        new Slider(QStringLiteral("Grosor"), 0.001, 0.02, 0.001, shown::oneDecimal, this);
    strokeWidth_->setMergeKey(QStringLiteral("stroke-width"));
    connect(strokeWidth_, &Slider::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) {
            if (s.stroke) s.stroke->width = v;
        });
    });
    add(strokeWidth_);

    shadow_ = new Switch(QStringLiteral("Sombra"), this);
    connect(shadow_, &Switch::toggled, this, [this](bool on) {
        style(QStringLiteral("shadow"), [on](TextStyle& s) {
            if (on)
                s.shadow = defaultTextShadow();
            else
                s.shadow.reset();
        });
    });
    add(shadow_);
    shadowColour_ = new ColourField(QStringLiteral("Color de la sombra"), this);
    shadowColour_->setMergeKey(QStringLiteral("shadow-color"));
    connect(shadowColour_, &ColourField::changed, this,
            [this](const QString& c, const QString& key) {
                style(key, [&](TextStyle& s) {
                    // A picked colour gets the default shadow's alpha.
                    if (s.shadow) s.shadow->color = colourOf(c).withAlpha(0xb3).text();
                });
            });
    add(shadowColour_);
    shadowBlur_ = new Slider(QStringLiteral("Desenfoque"), 0, 0.08, 0.002, shown::oneDecimal, this);
    shadowBlur_->setMergeKey(QStringLiteral("shadow-blur"));
    connect(shadowBlur_, &Slider::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) {
            if (s.shadow) s.shadow->blur = v;
        });
    });
    add(shadowBlur_);
    shadowDy_ =
        new Slider(QStringLiteral("Desplazamiento"), -0.05, 0.05, 0.002, shown::oneDecimal, this);
    shadowDy_->setMergeKey(QStringLiteral("shadow-dy"));
    connect(shadowDy_, &Slider::changed, this, [this](double v, const QString& key) {
        style(key, [v](TextStyle& s) {
            if (s.shadow) s.shadow->dy = v;
        });
    });
    add(shadowDy_);
}

void TextSection::style(const QString& key, const std::function<void(TextStyle&)>& change) {
    editor_.updateBody<TextBody>(key, [&](TextBody& b) { change(b.style); });
}

void TextSection::refresh(const Project&, const Artboard&, const Element& element) {
    const TextBody* t = element.as<TextBody>();
    if (!t) return;
    const TextStyle& s = t->style;
    content_->setValue(qs(t->text));
    size_->setValue(s.fontSize * 100);
    weight_->setValue(QString::number(s.fontWeight));
    align_->setValue(valueOf(s.align));
    transform_->setValue(valueOf(s.transform));
    const auto* solid = std::get_if<SolidPaint>(&s.paint);
    reveal(colour_, solid != nullptr);
    if (solid) colour_->setValue(qs(solid->color));
    tracking_->setValue(s.letterSpacing);
    lineHeight_->setValue(s.lineHeight);
    italic_->setChecked(s.italic);
    autoFit_->setChecked(s.autoFit);
    stroke_->setChecked(s.stroke.has_value());
    reveal(strokeColour_, s.stroke.has_value());
    reveal(strokeWidth_, s.stroke.has_value());
    if (s.stroke) {
        strokeColour_->setValue(qs(s.stroke->color));
        strokeWidth_->setValue(s.stroke->width);
    }
    shadow_->setChecked(s.shadow.has_value());
    reveal(shadowColour_, s.shadow.has_value());
    reveal(shadowBlur_, s.shadow.has_value());
    reveal(shadowDy_, s.shadow.has_value());
    if (s.shadow) {
        shadowColour_->setValue(withoutAlpha(s.shadow->color));
        shadowBlur_->setValue(s.shadow->blur);
        shadowDy_->setValue(s.shadow->dy);
    }
}

// ---- "Forma" ----

ShapeSection::ShapeSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Forma"), editor, parent) {
    kind_ = new SegmentedChoice(
        QStringLiteral("Tipo"),
        {{QStringLiteral("rect"), QStringLiteral("Rect."), QStringLiteral("Rectángulo")},
         {QStringLiteral("ellipse"), QStringLiteral("Elipse"), QStringLiteral("Elipse")},
         {QStringLiteral("line"), QStringLiteral("Línea"), QStringLiteral("Línea")}},
        this);
    connect(kind_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto k = fromValue<ShapeKind>(v))
            editor_.updateBody<ShapeBody>({}, [k](ShapeBody& b) { b.shape = *k; });
    });
    add(kind_);
    fill_ = new Switch(QStringLiteral("Relleno"), this);
    connect(fill_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<ShapeBody>({}, [on](ShapeBody& b) {
            if (on)
                b.fill = defaultShapeFill();
            else
                b.fill.reset();
        });
    });
    add(fill_);
    fillColour_ = new ColourField(QStringLiteral("Color del relleno"), this);
    fillColour_->setMergeKey(QStringLiteral("fill"));
    connect(fillColour_, &ColourField::changed, this, [this](const QString& c, const QString& key) {
        editor_.updateBody<ShapeBody>(key,
                                      [&](ShapeBody& b) { b.fill = SolidPaint{c.toStdString()}; });
    });
    add(fillColour_);
    radius_ = new Slider(QStringLiteral("Esquinas"), 0, 0.5, 0.01, shown::radius, this);
    radius_->setMergeKey(QStringLiteral("radius"));
    connect(radius_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<ShapeBody>(key, [v](ShapeBody& b) { b.cornerRadius = v; });
    });
    add(radius_);
    stroke_ = new Switch(QStringLiteral("Trazo"), this);
    connect(stroke_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<ShapeBody>({}, [on](ShapeBody& b) {
            if (on)
                b.stroke = defaultShapeStroke();
            else
                b.stroke.reset();
        });
    });
    add(stroke_);
    strokeColour_ = new ColourField(QStringLiteral("Color del trazo"), this);
    strokeColour_->setMergeKey(QStringLiteral("stroke"));
    connect(strokeColour_, &ColourField::changed, this,
            [this](const QString& c, const QString& key) {
                editor_.updateBody<ShapeBody>(key, [&](ShapeBody& b) {
                    if (b.stroke) b.stroke->color = c.toStdString();
                });
            });
    add(strokeColour_);
    strokeWidth_ =
        new Slider(QStringLiteral("Grosor del trazo"), 0.001, 0.03, 0.001, shown::oneDecimal, this);
    strokeWidth_->setMergeKey(QStringLiteral("strokeWidth"));
    connect(strokeWidth_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<ShapeBody>(key, [v](ShapeBody& b) {
            if (b.stroke) b.stroke->width = v;
        });
    });
    add(strokeWidth_);
}

void ShapeSection::refresh(const Project&, const Artboard&, const Element& element) {
    const ShapeBody* s = element.as<ShapeBody>();
    if (!s) return;
    const bool line = s->shape == ShapeKind::Line;
    kind_->setValue(valueOf(s->shape));
    reveal(fill_, !line);
    fill_->setChecked(s->fill.has_value());
    const auto* solid = s->fill ? std::get_if<SolidPaint>(&*s->fill) : nullptr;
    reveal(fillColour_, !line && solid);
    if (solid) fillColour_->setValue(qs(solid->color));
    reveal(radius_, !line);
    radius_->setValue(s->cornerRadius);
    stroke_->setChecked(s->stroke.has_value());
    reveal(strokeColour_, s->stroke.has_value());
    reveal(strokeWidth_, s->stroke.has_value());
    if (s->stroke) {
        strokeColour_->setValue(qs(s->stroke->color));
        strokeWidth_->setValue(s->stroke->width);
    }
}

// ---- "Imagen" ----

ImageSection::ImageSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Imagen"), editor, parent) {
    radius_ = new Slider(QStringLiteral("Esquinas"), 0, 0.5, 0.01, shown::radius, this);
    radius_->setMergeKey(QStringLiteral("radius"));
    connect(radius_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<ImageBody>(key, [v](ImageBody& b) { b.cornerRadius = v; });
    });
    add(radius_);
    const auto effect = [this](const QString& label, double min, double max, double step,
                               const Slider::Format& format, const QString& key,
                               double ImageEffects::*field) {
        auto* s = new Slider(label, min, max, step, format, this);
        s->setMergeKey(key);
        connect(s, &Slider::changed, this, [this, field](double v, const QString& k) {
            editor_.updateBody<ImageBody>(k, [&](ImageBody& b) { b.effects.*field = v; });
        });
        add(s);
        return s;
    };
    blur_ = effect(QStringLiteral("Desenfoque"), 0, 0.2, 0.005, shown::oneDecimal,
                   QStringLiteral("blur"), &ImageEffects::blur);
    brightness_ = effect(QStringLiteral("Brillo"), 0.2, 2, 0.02, shown::whole,
                         QStringLiteral("brightness"), &ImageEffects::brightness);
    grayscale_ = effect(QStringLiteral("Blanco y negro"), 0, 1, 0.02, shown::whole,
                        QStringLiteral("grayscale"), &ImageEffects::grayscale);
    tint_ = new Switch(QStringLiteral("Velo de color"), this);
    connect(tint_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<ImageBody>(QStringLiteral("tint"), [on](ImageBody& b) {
            if (on)
                b.effects.tint = defaultImageTint();
            else
                b.effects.tint.reset();
        });
    });
    add(tint_);
    tintColour_ = new ColourField(QStringLiteral("Color del velo"), this);
    tintColour_->setMergeKey(QStringLiteral("tint-color"));
    connect(tintColour_, &ColourField::changed, this, [this](const QString& c, const QString& key) {
        editor_.updateBody<ImageBody>(key, [&](ImageBody& b) {
            if (b.effects.tint) b.effects.tint->color = c.toStdString();
        });
    });
    add(tintColour_);
    tintOpacity_ =
        new Slider(QStringLiteral("Intensidad del velo"), 0, 1, 0.02, shown::whole, this);
    tintOpacity_->setMergeKey(QStringLiteral("tint-opacity"));
    connect(tintOpacity_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<ImageBody>(key, [v](ImageBody& b) {
            if (b.effects.tint) b.effects.tint->opacity = v;
        });
    });
    add(tintOpacity_);
}

void ImageSection::refresh(const Project&, const Artboard&, const Element& element) {
    const ImageBody* i = element.as<ImageBody>();
    if (!i) return;
    radius_->setValue(i->cornerRadius);
    blur_->setValue(i->effects.blur);
    brightness_->setValue(i->effects.brightness);
    grayscale_->setValue(i->effects.grayscale);
    const bool tinted = i->effects.tint.has_value();
    tint_->setChecked(tinted);
    reveal(tintColour_, tinted);
    reveal(tintOpacity_, tinted);
    if (tinted) {
        tintColour_->setValue(qs(i->effects.tint->color));
        tintOpacity_->setValue(i->effects.tint->opacity);
    }
}

// ---- "Pegatina" ----

StickerSection::StickerSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Pegatina"), editor, parent) {
    auto* top = new QHBoxLayout;
    top->setSpacing(rem(0.75));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("stickerPicture"));
    picture_->setFixedSize(64, 64);
    picture_->setAlignment(Qt::AlignCenter);
    // A mid grey tile: white and black tints both stand out on it.
    picture_->setStyleSheet(
        QStringLiteral("background: #8d8b94; border-radius: 8px; color: #ffffff;"));
    top->addWidget(picture_);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(interfaceFont(700));
    name_->setWordWrap(true);
    top->addWidget(name_, 1);
    change_ = new QPushButton(QStringLiteral("Cambiar"), this);
    change_->setAutoDefault(false);
    change_->setAccessibleName(QStringLiteral("Cambiar"));
    connect(change_, &QPushButton::clicked, this, &StickerSection::openPicker);
    top->addWidget(change_);
    body()->addLayout(top);
    missing_ = note(QStringLiteral("Esta pegatina no existe en esta versión de Murafel. El "
                                   "proyecto se guardó con una más nueva; en el lienzo se marca su "
                                   "hueco para que puedas moverla o quitarla."),
                    this);
    add(missing_);

    tint_ = new ColourField(QStringLiteral("Color"), this);
    tint_->setMergeKey(QStringLiteral("tint"));
    connect(tint_, &ColourField::changed, this, [this](const QString& c, const QString& key) {
        editor_.updateBody<StickerBody>(key, [&](StickerBody& b) { b.tint = c.toStdString(); });
    });
    add(tint_);
    emoteNote_ = note(QStringLiteral("Los emotes llevan sus propios colores. Ponerles uno solo los "
                                     "dejaría hechos una silueta, así que el color está en las "
                                     "formas."),
                      this);
    add(emoteNote_);

    auto* finishLabel = new QLabel(QStringLiteral("Acabado"), this);
    finishLabel->setProperty("role", "muted");
    add(finishLabel);
    auto* finishes = new QHBoxLayout;
    finishes->setSpacing(rem(0.25));
    for (const StickerFinish f :
         {StickerFinish::Plano, StickerFinish::Pegatina, StickerFinish::Sombra}) {
        auto* b = new QPushButton(qs(label(f)), this);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setAccessibleName(qs(label(f)));
        b->setStyleSheet(QStringLiteral("padding: 4px 6px;"));
        setKind(b, "chip");
        roomForBold(b);
        connect(b, &QPushButton::clicked, this, [this, f] {
            const FinishValues v = stickerFinishValues(f);
            editor_.updateBody<StickerBody>({}, [&](StickerBody& s) {
                s.outline = v.outline;
                s.shadow = v.shadow;
            });
            markFinish();
        });
        finishes->addWidget(b);
        finishes_.emplace_back(f, b);
    }
    finishes->addStretch(1);
    body()->addLayout(finishes);

    outline_ = new Switch(QStringLiteral("Borde"), this);
    connect(outline_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<StickerBody>({}, [on](StickerBody& s) {
            if (on)
                s.outline = stickerFinishValues(StickerFinish::Pegatina).outline;
            else
                s.outline.reset();
        });
    });
    add(outline_);
    outlineColour_ = new ColourField(QStringLiteral("Color del borde"), this);
    outlineColour_->setMergeKey(QStringLiteral("outline"));
    connect(outlineColour_, &ColourField::changed, this,
            [this](const QString& c, const QString& key) {
                editor_.updateBody<StickerBody>(key, [&](StickerBody& s) {
                    if (s.outline) s.outline->color = c.toStdString();
                });
            });
    add(outlineColour_);
    outlineWidth_ =
        new Slider(QStringLiteral("Grosor"), 0.001, 0.03, 0.001, shown::oneDecimal, this);
    outlineWidth_->setMergeKey(QStringLiteral("outline"));
    connect(outlineWidth_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<StickerBody>(key, [v](StickerBody& s) {
            if (s.outline) s.outline->width = v;
        });
    });
    add(outlineWidth_);

    shadow_ = new Switch(QStringLiteral("Sombra"), this);
    connect(shadow_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<StickerBody>({}, [on](StickerBody& s) {
            if (on)
                s.shadow = stickerFinishValues(StickerFinish::Sombra).shadow;
            else
                s.shadow.reset();
        });
    });
    add(shadow_);
    shadowColour_ = new ColourField(QStringLiteral("Color de la sombra"), this);
    shadowColour_->setMergeKey(QStringLiteral("shadow"));
    connect(shadowColour_, &ColourField::changed, this, [this](const QString& c) {
        // A picked colour keeps the shadow's intensity.
        shadowChange([&](DropShadow& d) {
            d.color = colourOf(c).lowerCase().withAlphaOf(Colour::read(d.color)).text();
        });
    });
    add(shadowColour_);
    shadowAlpha_ = new Slider(QStringLiteral("Intensidad"), 0, 1, 0.01, shown::whole, this);
    connect(shadowAlpha_, &Slider::changed, this, [this](double v) {
        shadowChange([v](DropShadow& d) { d.color = Colour::read(d.color).withAlphaF(v).text(); });
    });
    add(shadowAlpha_);
    shadowBlur_ = new Slider(QStringLiteral("Desenfoque"), 0, 0.06, 0.001, shown::oneDecimal, this);
    connect(shadowBlur_, &Slider::changed, this,
            [this](double v) { shadowChange([v](DropShadow& d) { d.blur = v; }); });
    add(shadowBlur_);
    shadowDx_ = new NumberField(QStringLiteral("Horizontal"), QStringLiteral("%"), this);
    shadowDx_->setStep(0.1);
    connect(shadowDx_, &NumberField::changed, this,
            [this](double v) { shadowChange([v](DropShadow& d) { d.dx = v / 100; }); });
    shadowDy_ = new NumberField(QStringLiteral("Vertical"), QStringLiteral("%"), this);
    shadowDy_->setStep(0.1);
    connect(shadowDy_, &NumberField::changed, this,
            [this](double v) { shadowChange([v](DropShadow& d) { d.dy = v / 100; }); });
    addPair(shadowDx_, shadowDy_);
}

void StickerSection::markFinish() {
    // The marks follow the element, also when a press changed nothing.
    const ElementPtr e = editor_.element();
    const StickerBody* s = e ? e->as<StickerBody>() : nullptr;
    const std::optional<StickerFinish> finish = s ? currentStickerFinish(*s) : std::nullopt;
    for (const auto& [f, b] : finishes_) b->setChecked(finish == f);
}

void StickerSection::shadowChange(const std::function<void(DropShadow&)>& change) {
    editor_.updateBody<StickerBody>(QStringLiteral("shadow"), [&](StickerBody& s) {
        if (s.shadow) change(*s.shadow);
    });
}

StickerPicker* StickerSection::picker() const {
    QWidget* w = window();
    return w ? w->findChild<StickerPicker*>(QStringLiteral("stickerPicker")) : nullptr;
}

void StickerSection::openPicker() {
    if (StickerPicker* open = picker(); open && open->isVisible()) return;
    auto* picker = new StickerPicker(window());
    connect(picker, &StickerPicker::picked, this, [this](const StickerDef& chosen) {
        const ElementPtr e = editor_.element();
        if (!e) return;
        const StickerBody* s = e->as<StickerBody>();
        if (!s) return;
        const StickerDef* old = stickerById(s->stockId);
        // A name the user chose is kept; the catalogue's own name follows the sticker.
        const bool catalogueName = old && e->name == std::string(old->name);
        const std::string tint = s->tint.value_or("#ffffff");
        editor_.update({}, [&](Element& el) {
            auto* b = std::get_if<StickerBody>(&el.body);
            if (!b) return;
            b->stockId = std::string(chosen.id);
            if (catalogueName) el.name = std::string(chosen.name);
            if (chosen.monochrome)
                b->tint = tint;
            else
                b->tint.reset();
        });
    });
    connect(picker, &QDialog::finished, picker, &QObject::deleteLater);
    picker->show();
    picker->searchField()->setFocus();
}

void StickerSection::refresh(const Project&, const Artboard&, const Element& element) {
    const StickerBody* s = element.as<StickerBody>();
    if (!s) return;
    const StickerDef* def = stickerById(s->stockId);
    const std::optional<Colour> tint =
        def && def->monochrome
            ? std::optional(Colour::read(s->tint.value_or("#ffffff")).withoutAlpha())
            : std::nullopt;
    const QString key = qs(s->stockId) + QLatin1Char('|') + (tint ? qs(tint->text()) : QString());
    if (key != pictureKey_) {
        pictureKey_ = key;
        if (def) {
            picture_->setPixmap(stickerPreview(*def, 56, devicePixelRatioF(), tint));
        } else {
            picture_->setPixmap(QPixmap());
            picture_->setText(QStringLiteral("Sin arte"));
        }
        name_->setText(def ? qs(def->name) : qs(s->stockId));
    }
    reveal(missing_, def == nullptr);
    reveal(tint_, def && def->monochrome);
    if (def && def->monochrome) tint_->setValue(qs(s->tint.value_or("#ffffff")));
    reveal(emoteNote_, def && !def->monochrome);

    markFinish();

    outline_->setChecked(s->outline.has_value());
    reveal(outlineColour_, s->outline.has_value());
    reveal(outlineWidth_, s->outline.has_value());
    if (s->outline) {
        outlineColour_->setValue(qs(s->outline->color));
        outlineWidth_->setValue(s->outline->width);
    }
    const bool shadow = s->shadow.has_value();
    shadow_->setChecked(shadow);
    for (QWidget* w : std::initializer_list<QWidget*>{shadowColour_, shadowAlpha_, shadowBlur_,
                                                      shadowDx_, shadowDy_})
        reveal(w, shadow);
    if (shadow) {
        shadowColour_->setValue(withoutAlpha(s->shadow->color));
        shadowAlpha_->setValue(Colour::read(s->shadow->color).alphaF());
        shadowBlur_->setValue(s->shadow->blur);
        shadowDx_->setValue(s->shadow->dx * 100);
        shadowDy_->setValue(s->shadow->dy * 100);
    }
}

// ---- "Plataformas" ----

namespace {
constexpr int kSwatchesPerRow = 8;
constexpr Platform kPlatforms[] = {Platform::Spotify, Platform::YtMusic,     Platform::AppleMusic,
                                   Platform::YouTube, Platform::AmazonMusic, Platform::Deezer,
                                   Platform::Tidal,   Platform::SoundCloud,  Platform::Bandcamp};
}  // namespace

PlatformsSection::PlatformsSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Plataformas"), editor, parent) {
    std::vector<ChoiceOption> options;
    for (const Platform p : kPlatforms) {
        const QString name = qs(platformName(p));
        const bool logo = logoOf(p) != nullptr;
        const std::optional<std::string_view> why = logoNote(p);
        options.push_back({valueOf(p), logo ? name : name + QStringLiteral(" ·"),
                           !logo && why ? qs(*why) : name});
    }
    platforms_ = new Chips(QString(), options, false, this, 2);
    connect(platforms_, &Chips::toggled, this, [this](const QString& v) {
        const auto p = fromValue<Platform>(v);
        if (!p) return;
        editor_.updateBody<BadgesBody>({}, [&](BadgesBody& b) {
            const auto at = std::find(b.platforms.begin(), b.platforms.end(), *p);
            if (at != b.platforms.end())
                b.platforms.erase(at);
            else
                b.platforms.push_back(*p);
        });
    });
    add(platforms_);
    noLogo_ = note(QString(), this);
    add(noLogo_);

    variant_ = new SegmentedChoice(QStringLiteral("Color"),
                                   {{QStringLiteral("black"), QStringLiteral("Negro"), {}},
                                    {QStringLiteral("white"), QStringLiteral("Blanco"), {}}},
                                   this);
    connect(variant_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto iv = fromValue<IconVariant>(v))
            editor_.updateBody<BadgesBody>(QStringLiteral("variant"),
                                           [iv](BadgesBody& b) { b.iconVariant = *iv; });
    });
    add(variant_);

    QVBoxLayout* l = nullptr;
    tone_ = controlGroup(this, l, 0.5);
    tone_->setAccessibleName(QStringLiteral("Tono"));
    auto* toneLabel = new QLabel(QStringLiteral("Tono"), tone_);
    toneLabel->setProperty("role", "muted");
    l->addWidget(toneLabel);
    untinted_ = new QPushButton(QStringLiteral("Sin teñir"), tone_);
    untinted_->setAccessibleName(QStringLiteral("Sin teñir"));
    untinted_->setCheckable(true);
    untinted_->setAutoDefault(false);
    setKind(untinted_, "chip");
    connect(untinted_, &QPushButton::clicked, this, [this] {
        editor_.updateBody<BadgesBody>({}, [](BadgesBody& b) { b.iconTint.reset(); });
        markTint();
    });
    l->addWidget(untinted_, 0, Qt::AlignLeft);
    // The swatches wrap, eight to a row: SoundCloud alone offers eight colours.
    swatches_ = new QGridLayout;
    swatches_->setSpacing(rem(0.25));
    swatches_->setColumnStretch(kSwatchesPerRow, 1);
    l->addLayout(swatches_);
    auto* toneNote =
        note(QStringLiteral("Solo los logos cuya marca autoriza esos colores cambian; los demás se "
                            "quedan como están. SoundCloud los admite <b>solo sobre fondo "
                            "negro</b>: sobre cualquier otro, su logo va en negro."),
             tone_);
    toneNote->setTextFormat(Qt::RichText);
    l->addWidget(toneNote);
    add(tone_);

    layout_ = new SegmentedChoice(QStringLiteral("Diseño"),
                                  {{QStringLiteral("row"), QStringLiteral("Fila"), {}},
                                   {QStringLiteral("column"), QStringLiteral("Columna"), {}},
                                   {QStringLiteral("grid"), QStringLiteral("Cuadrícula"), {}}},
                                  this);
    connect(layout_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto bl = fromValue<BadgeLayout>(v))
            editor_.updateBody<BadgesBody>(QStringLiteral("layout"),
                                           [bl](BadgesBody& b) { b.layout = *bl; });
    });
    add(layout_);
    gap_ = new Slider(QStringLiteral("Separación"), 0, 0.2, 0.005, shown::oneDecimal, this);
    gap_->setMergeKey(QStringLiteral("gap"));
    connect(gap_, &Slider::changed, this, [this](double v, const QString& key) {
        editor_.updateBody<BadgesBody>(key, [v](BadgesBody& b) { b.gap = v; });
    });
    add(gap_);
    names_ = new Switch(QStringLiteral("Mostrar los nombres"), this);
    connect(names_, &Switch::toggled, this, [this](bool on) {
        editor_.updateBody<BadgesBody>({}, [on](BadgesBody& b) { b.showNames = on; });
    });
    add(names_);
}

void PlatformsSection::rebuildTints(const std::vector<std::string>& colours) {
    bool same = colours.size() == tints_.size();
    for (std::size_t i = 0; same && i < colours.size(); ++i) same = tints_[i].first == colours[i];
    if (same) return;
    for (auto& [c, b] : tints_) {
        b->hide();
        b->deleteLater();
    }
    tints_.clear();
    int at = 0;
    for (const std::string& colour : colours) {
        auto* b = new QToolButton(tone_);
        b->setCheckable(true);
        b->setFixedSize(rem(1.5), rem(1.5));
        const QString c = qs(colour);
        b->setToolTip(c);
        b->setAccessibleName(c);
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #e3e1db;"
                                        " border-radius: 4px; }"
                                        " QToolButton:checked { border: 2px solid #5b3df5; }")
                             .arg(withoutAlpha(colour)));
        connect(b, &QToolButton::clicked, this, [this, colour] {
            editor_.updateBody<BadgesBody>({}, [&](BadgesBody& body) { body.iconTint = colour; });
            markTint();
        });
        swatches_->addWidget(b, at / kSwatchesPerRow, at % kSwatchesPerRow);
        ++at;
        tints_.emplace_back(colour, b);
    }
}

void PlatformsSection::markTint() {
    const ElementPtr e = editor_.element();
    const BadgesBody* b = e ? e->as<BadgesBody>() : nullptr;
    const std::optional<std::string> tint = b ? b->iconTint : std::nullopt;
    untinted_->setChecked(!tint);
    for (auto& [c, button] : tints_)
        button->setChecked(tint &&
                           QString::fromStdString(c).compare(qs(*tint), Qt::CaseInsensitive) == 0);
}

void PlatformsSection::refresh(const Project&, const Artboard&, const Element& element) {
    const BadgesBody* b = element.as<BadgesBody>();
    if (!b) return;
    QStringList missing;
    std::vector<std::string> colours;
    for (const Platform p : kPlatforms) {
        const bool on =
            std::find(b->platforms.begin(), b->platforms.end(), p) != b->platforms.end();
        platforms_->setPressed(valueOf(p), on);
    }
    for (const Platform p : b->platforms) {
        if (!logoOf(p)) missing << qs(platformName(p));
    }
    // The union of the shown platforms' palettes, in platform order, without repeats.
    for (const Platform p : kPlatforms) {
        if (std::find(b->platforms.begin(), b->platforms.end(), p) == b->platforms.end()) continue;
        for (const std::string_view c : tintsOffered(p)) {
            std::string colour(c);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                colours.push_back(colour);
        }
    }
    reveal(noLogo_, !missing.isEmpty());
    if (!missing.isEmpty())
        noLogo_->setText(
            QStringLiteral("Sin logo oficial disponible: %1. Se pinta su nombre en vez "
                           "del icono. Redibujar una marca no es una opción.")
                .arg(missing.join(QStringLiteral(", "))));
    variant_->setValue(valueOf(b->iconVariant));
    reveal(tone_, !colours.empty());
    if (!colours.empty()) {
        rebuildTints(colours);
        markTint();
    }
    layout_->setValue(valueOf(b->layout));
    gap_->setValue(b->gap);
    names_->setChecked(b->showNames);
}

// ---- "Animación" ----

AnimationSection::AnimationSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Animación"), editor, parent) {
    std::vector<ChoiceOption> kinds;
    for (const AnimationKind k : kAnimationKinds)
        kinds.push_back({valueOf(k), qs(chipLabel(k)), qs(label(k))});
    // Two to a row: "Degradado en movimiento" is as wide as two short names.
    kind_ = new Chips(QStringLiteral("Tipo"), kinds, true, this, 2);
    connect(kind_, &Chips::toggled, this, [this](const QString& v, bool on) {
        if (!on) return;
        const auto k = fromValue<AnimationKind>(v);
        if (!k) return;
        editor_.update(QStringLiteral("animKind"), [k](Element& e) {
            if (*k == AnimationKind::None) {
                e.animation.reset();
                return;
            }
            Animation a = e.animation.value_or(Animation{});
            a.kind = *k;
            e.animation = a;
        });
    });
    add(kind_);

    QVBoxLayout* l = nullptr;
    rest_ = controlGroup(this, l, 0.5);
    cycle_ = new Slider(QStringLiteral("Ciclo"), 0.5, 6, 0.5, shown::seconds, rest_);
    cycle_->setMergeKey(QStringLiteral("animDuration"));
    connect(cycle_, &Slider::changed, this, [this](double v, const QString& key) {
        animation(key, [v](Animation& a) { a.durationMs = double(std::lround(v * 1000)); });
    });
    l->addWidget(cycle_);
    misfit_ = new QLabel(rest_);
    misfit_->setWordWrap(true);
    setTone(misfit_, "warning");
    l->addWidget(misfit_);
    fit_ = new QPushButton(rest_);
    fit_->setAutoDefault(false);
    connect(fit_, &QPushButton::clicked, this, [this] {
        const double ms = suggestedMs_;
        animation(QStringLiteral("animDuration"), [ms](Animation& a) { a.durationMs = ms; });
    });
    l->addWidget(fit_, 0, Qt::AlignLeft);
    phase_ = new Slider(QStringLiteral("Desfase"), 0, 0.99, 0.01, shown::whole, rest_);
    phase_->setMergeKey(QStringLiteral("animPhase"));
    connect(phase_, &Slider::changed, this, [this](double v, const QString& key) {
        animation(key, [v](Animation& a) { a.phase = v; });
    });
    l->addWidget(phase_);
    std::vector<ChoiceOption> easings;
    for (const Easing e : kEasings)
        easings.push_back({valueOf(e), qs(shortLabel(e)), qs(label(e))});
    easing_ = new SegmentedChoice(QStringLiteral("Curva"), easings, rest_);
    connect(easing_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        if (const auto e = fromValue<Easing>(v))
            animation(QStringLiteral("animEasing"), [e](Animation& a) { a.easing = *e; });
    });
    l->addWidget(easing_);
    easingNote_ = note(QString(), rest_);
    l->addWidget(easingNote_);
    intensity_ = new Slider(QStringLiteral("Intensidad"), 0.05, 1, 0.05, shown::whole, rest_);
    intensity_->setMergeKey(QStringLiteral("animIntensity"));
    connect(intensity_, &Slider::changed, this, [this](double v, const QString& key) {
        animation(key, [v](Animation& a) { a.intensity = v; });
    });
    l->addWidget(intensity_);
    add(rest_);
}

void AnimationSection::animation(const QString& key,
                                 const std::function<void(Animation&)>& change) {
    editor_.update(key, [&](Element& e) {
        if (e.animation) change(*e.animation);
    });
}

void AnimationSection::refresh(const Project& project, const Artboard&, const Element& element) {
    const Animation a = element.animation.value_or(Animation{});
    for (const AnimationKind k : kAnimationKinds) kind_->setPressed(valueOf(k), a.kind == k);
    const bool moving = element.animation && a.kind != AnimationKind::None;
    reveal(rest_, moving);
    if (!moving) return;
    cycle_->setValue(a.durationMs / 1000);
    const double loop = project.loopDurationMs;
    const bool fits = fitsLoop(a, loop);
    reveal(misfit_, !fits);
    reveal(fit_, !fits);
    if (!fits) {
        // The loop as a plain number; the suggestion as the cycle slider writes it.
        misfit_->setText(
            QStringLiteral(
                "El ciclo no cabe un número entero de veces en el bucle de %1 s, así que "
                "el último fotograma no coincide con el primero y el GIF da un tirón al "
                "reiniciar.")
                .arg(QString::number(loop / 1000)));
        suggestedMs_ = suggestedCycle(a.durationMs, loop);
        const QString text = QStringLiteral("Ajustar a %1 s")
                                 .arg(QString::number(suggestedMs_ / 1000, 'f', 2)
                                          .replace(QLatin1Char('.'), QLatin1Char(',')));
        fit_->setText(text);
        fit_->setAccessibleName(text);
    }
    phase_->setValue(a.phase);
    const bool eased = a.kind != AnimationKind::Rotate && a.kind != AnimationKind::Shimmer &&
                       a.kind != AnimationKind::GradientShift;
    reveal(easing_, eased);
    reveal(intensity_, eased);
    const bool abrupt = a.easing != Easing::EaseInOut && a.easing != Easing::Sine;
    reveal(easingNote_, eased && abrupt);
    if (eased) {
        easing_->setValue(valueOf(a.easing));
        intensity_->setValue(a.intensity);
        if (abrupt)
            easingNote_->setText(
                QStringLiteral("%1 llega al extremo con velocidad, así que se nota "
                               "un quiebro al reiniciar. «Suave a los dos lados» y "
                               "«Ondulada» son las que cierran sin tirón.")
                    .arg(qs(label(a.easing))));
    }
}

}  // namespace murafel::ui
