/*
 * Builds the tables that describe the inspector's controls: one each for placement, text, shapes,
 * images, stickers, platform badges and animation. An entry pairs a label, range and merge key
 * with a function that reads its value and one that writes it. Reads take a `Shown`, which caches
 * the resolved placement and the sticker definition. Writes take an `ElementEditor`, which finds
 * the current element by id, changes a copy and hands the result to the controller. The tables are
 * built once and shared, so their entries hold no element. An entry's `when` must hold before its
 * value is read, because several reads dereference an optional that only the condition checks.
 */
#include "ui/inspector_properties.h"

#include <algorithm>
#include <cmath>

#include "document/commands.h"
#include "document/history.h"
#include "document/placement_ops.h"
#include "editing/editor_controller.h"
#include "model/colour.h"
#include "model/labels.h"
#include "render/animation.h"
#include "render/catalog.h"

namespace murafel::ui {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

// The text of an enumerator serves as the value of its option, so the option values written in the
// tables must be spelled exactly as toString spells them.
template <class E>
QString valueOf(E e) {
    return qs(toString(e));
}
// The way back from an option's value to the enumerator; text that names none gives an empty
// optional, which `chosen` turns into no write at all.
template <class E>
std::optional<E> fromValue(const QString& v) {
    return enumFromString<E>(v.toStdString());
}

// The merge keys, as the history stores them.
namespace key {
// Shared by X, Y, width and height, since setBoxField writes under it whichever field changed.
// These strings are built during static initialisation and copied when a table is first asked for,
// so the tables must not be called from another source file's static initialisers, which may run
// earlier.
const QString box = QStringLiteral("box");
const QString rotation = QStringLiteral("rot");
const QString opacity = QStringLiteral("op");
const QString text = QStringLiteral("text");
const QString size = QStringLiteral("size");
const QString weight = QStringLiteral("weight");
const QString align = QStringLiteral("align");
const QString transform = QStringLiteral("transform");
const QString color = QStringLiteral("color");
const QString tracking = QStringLiteral("tracking");
const QString lineHeight = QStringLiteral("lineheight");
const QString italic = QStringLiteral("italic");
const QString autoFit = QStringLiteral("autofit");
const QString textStroke = QStringLiteral("stroke");
const QString textStrokeColor = QStringLiteral("stroke-color");
const QString textStrokeWidth = QStringLiteral("stroke-width");
// Text gives each of its shadow controls a key of its own, while the controls that adjust a
// sticker's shadow all use one.
const QString textShadow = QStringLiteral("shadow");
const QString textShadowColor = QStringLiteral("shadow-color");
const QString textShadowBlur = QStringLiteral("shadow-blur");
const QString textShadowDy = QStringLiteral("shadow-dy");
const QString fill = QStringLiteral("fill");
const QString radius = QStringLiteral("radius");
// Spelled like the key of the text outline switch. The two don't meet: a key is combined with the
// element's id, and an element has a single body, either text or shape.
const QString shapeStrokeColor = QStringLiteral("stroke");
const QString shapeStrokeWidth = QStringLiteral("strokeWidth");
const QString blur = QStringLiteral("blur");
const QString brightness = QStringLiteral("brightness");
const QString grayscale = QStringLiteral("grayscale");
const QString imageTint = QStringLiteral("tint");
const QString imageTintColor = QStringLiteral("tint-color");
const QString imageTintOpacity = QStringLiteral("tint-opacity");
// The same text as the image tint's key, which is harmless for the same reason: an element is a
// sticker or an image, not both.
const QString stickerTint = QStringLiteral("tint");
const QString stickerOutline = QStringLiteral("outline");
const QString stickerShadow = QStringLiteral("shadow");
const QString variant = QStringLiteral("variant");
const QString layout = QStringLiteral("layout");
const QString gap = QStringLiteral("gap");
const QString animKind = QStringLiteral("animKind");
const QString animDuration = QStringLiteral("animDuration");
const QString animPhase = QStringLiteral("animPhase");
const QString animEasing = QStringLiteral("animEasing");
const QString animIntensity = QStringLiteral("animIntensity");
}  // namespace key

// The number fields all show percentages of values stored as fractions, so their reads multiply by
// 100 and their writes divide by 100: a stored 0.25 is shown as 25.
const QString kPercent = QStringLiteral("%");

template <class T>
using Read = std::function<T(const Shown&)>;
// The key comes in as an argument, so the same change can serve controls with different keys; some
// writes ignore it and use a fixed one.
template <class T>
using Write = std::function<void(const ElementEditor&, T, const QString& key)>;
using When = std::function<bool(const Shown&)>;

// T is deduced when `read` and `write` arrive as std::function objects, as they do from the
// helpers below. A caller that passes bare lambdas has to name it, as the text content does.
template <class T>
Property described(ControlKind kind, const QString& label, const QString& mergeKey, Read<T> read,
                   Write<T> write, When when) {
    Property p{kind, label, mergeKey};
    // The type stored here follows the control: double for numbers and sliders, bool for switches,
    // QString for choices, colours and text.
    p.access = Access<T>{std::move(read), std::move(write)};
    // Stays empty for an entry without a condition. Calling an empty std::function throws, so it
    // has to be tested before it is called.
    p.when = std::move(when);
    return p;
}

// `step` and `minimum` are in the percent shown, not in the stored fraction. X and Y pass no
// minimum, so they can go below zero.
Property number(const QString& label, const QString& mergeKey, double step,
                std::optional<double> minimum, Read<double> read, Write<double> write,
                When when = {}) {
    Property p = described(ControlKind::Number, label, mergeKey, std::move(read), std::move(write),
                           std::move(when));
    p.step = step;
    p.minimum = minimum;
    p.unit = kPercent;
    return p;
}

// The range and step are in the units that `read` returns; `format` only makes the text. Opacity
// runs from 0 to 1 in steps of 0.01, and a value of 0.35 reads "35 %".
Property slider(const QString& label, const QString& mergeKey, double min, double max, double step,
                Slider::Format format, Read<double> read, Write<double> write, When when = {}) {
    Property p = described(ControlKind::Slider, label, mergeKey, std::move(read), std::move(write),
                           std::move(when));
    p.min = min;
    p.max = max;
    p.step = step;
    p.format = std::move(format);
    return p;
}

Property toggle(const QString& label, const QString& mergeKey, Read<bool> read, Write<bool> write,
                When when = {}) {
    return described(ControlKind::Switch, label, mergeKey, std::move(read), std::move(write),
                     std::move(when));
}

// `read` must return the first string of one of the options, the same string that `write` gets
// back when that option is picked.
Property choice(const QString& label, const QString& mergeKey, std::vector<ChoiceOption> options,
                Read<QString> read, Write<QString> write, When when = {}) {
    Property p = described(ControlKind::Choice, label, mergeKey, std::move(read), std::move(write),
                           std::move(when));
    p.options = std::move(options);
    return p;
}

Property colour(const QString& label, const QString& mergeKey, Read<QString> read,
                Write<QString> write, When when = {}) {
    return described(ControlKind::Colour, label, mergeKey, std::move(read), std::move(write),
                     std::move(when));
}

// Only a kind and a name: it marks a position in the order for content that the table doesn't
// describe. No read, write or condition is set, so code that walks a table must tell slots apart
// before using those.
Property slot(const QString& name) { return Property{ControlKind::Slot, name}; }

// The flag points at the following entry, so the two must stay neighbours in the table: X right
// before Y, width right before height.
Property beside(Property p) {
    p.besideNext = true;
    return p;
}

// The edits, on the element or on its body, under the key the control carries.
template <class F>
auto onElement(F change) {
    // `change` is captured by copy because the returned function lives on in a static table. The
    // inner lambda can capture by reference because `update` runs it before returning. `auto v`
    // lets one wrapper serve doubles, bools, strings and enumerators.
    return [change](const ElementEditor& editor, auto v, const QString& k) {
        editor.update(k, [&](Element& e) { change(e, v); });
    };
}
template <class Body, class F>
auto onBody(F change) {
    // The same pattern as onElement, with the change applied to the body of type Body. The
    // references captured by the inner lambda are valid only during the call, so the change must
    // not be kept for later.
    return [change](const ElementEditor& editor, auto v, const QString& k) {
        editor.updateBody<Body>(k, [&](Body& b) { change(b, v); });
    };
}
// All text-style controls write the whole style with the one field changed.
template <class F>
auto onStyle(F change) {
    return onBody<TextBody>([change](TextBody& b, auto v) { change(b.style, v); });
}
// A choice's value read as its enumeration; an unknown value writes nothing.
template <class E, class F>
auto chosen(F write) {
    // Goes on the outside of the other wrappers: the string becomes an enumerator first, then
    // `write` takes it further. Picking "center" for the alignment gives a TextAlign, which passes
    // through onStyle and onBody to end up in `style.align`.
    return [write](const ElementEditor& editor, const QString& v, const QString& k) {
        if (const std::optional<E> e = fromValue<E>(v)) write(editor, *e, k);
    };
}

// Only for elements whose body is text. The reference points into the shown element, so it must
// not outlive it.
const TextStyle& styleOf(const Shown& s) { return s.body<TextBody>().style; }

Colour colourOf(const QString& text) { return Colour::read(text.toStdString()); }

// ---- "Posición y tamaño" ----

// The box the placement rules resolve, with one field changed; they decide between the
// element's own box and the artboard's override.
void setBoxField(const ElementEditor& editor, double murafel::Box::*field, double value) {
    // The project, artboard and element are looked up again at the time of writing, so the edit
    // starts from the current state and not from what the control last displayed.
    const ProjectPtr p = editor.project();
    const ArtboardPtr a = editor.controller.activeArtboard();
    const ElementPtr e = editor.element();
    if (!p || !a || !e) return;
    // Starts from the resolved box and not from the element's own. Where the artboard has an
    // override, changing only X on the element's own box would swap the overridden Y, width and
    // height for the base ones.
    murafel::Box box = resolve(*p, *a, *e).box;
    box.*field = value;
    // Passes the box key itself, so the four fields write under one key. `setBox` may return no
    // operation, in which case `edit` does nothing.
    editor.edit(setBox(*p, a, e, box), key::box);
}

Property boxNumber(const QString& label, double murafel::Box::*field,
                   std::optional<double> minimum) {
    // Having a minimum is what marks a field as a size. The minimum of 0.1 percent equals the
    // floor of 0.001 used in the write: a width of 0 is stored as 0.001, while an X of -5 is
    // stored as -0.05 with no floor.
    const bool size = minimum.has_value();
    return number(
        label, key::box, 0.5, minimum,
        [field](const Shown& s) { return s.placed().box.*field * 100; },
        [field, size](const ElementEditor& editor, double v, const QString&) {
            // A size never reaches zero, so the element stays where a handle can take it.
            setBoxField(editor, field, size ? std::max(0.001, v / 100) : v / 100);
        });
}

// As the layers list shows a group: shown while one child shows, locked while every child
// is; the switches act on the children.
bool shownVisible(const Shown& s) {
    // Visibility comes from the resolved placement, which depends on the artboard shown, and not
    // straight from the element's own flag.
    if (s.element.type() != ElementType::Group) return s.placed().visible;
    const std::vector<ElementPtr> children = groupChildren(s.project, s.element);
    // A group without children has nothing to derive the answer from, so its own flag counts.
    if (children.empty()) return s.placed().visible;
    bool visible = false;
    for (const ElementPtr& c : children) {
        try {
            // Once one child is found visible, the `||` skips resolving the rest.
            visible = visible || resolve(s.project, s.artboard, *c).visible;
        } catch (const std::exception&) {
            // Resolving can throw when the project has no primary artboard. The child's own flag
            // then stands in, as Shown::placed does for the element itself.
            visible = visible || c->visible;
        }
    }
    return visible;
}

// Locking is read straight from the elements, without resolving, because it doesn't vary by
// artboard. With two children of which one is locked, the group shows as unlocked.
bool shownLocked(const Shown& s) {
    if (s.element.type() != ElementType::Group) return s.element.locked;
    const std::vector<ElementPtr> children = groupChildren(s.project, s.element);
    // Needed before all_of, which is true for an empty range and would show every empty group as
    // locked.
    if (children.empty()) return s.element.locked;
    return std::all_of(children.begin(), children.end(),
                       [](const ElementPtr& c) { return c->locked; });
}

// ---- "Pegatina" ----

const StickerDef* monochromeDef(const Shown& s) {
    // Gives null both when the sticker has no definition and when its definition is in colour, so
    // one null test decides whether the tint control is offered.
    const StickerDef* def = s.stickerDef();
    return def && def->monochrome ? def : nullptr;
}

// The sticker's shadow changed; its controls share one key.
template <class F>
auto onStickerShadow(F change) {
    // Ignores the key it is given and always writes under the shadow key. Without a shadow the
    // change is skipped, since there is nothing to dereference.
    return [change](const ElementEditor& editor, auto v, const QString&) {
        editor.updateBody<StickerBody>(key::stickerShadow, [&](StickerBody& s) {
            if (s.shadow) change(*s.shadow, v);
        });
    };
}

// Used twice in the sticker table: as the value of the shadow switch and as the condition of the
// controls that depend on it. Their reads dereference the shadow without a check of their own.
bool stickerShadow(const Shown& s) { return s.body<StickerBody>().shadow.has_value(); }
bool stickerOutline(const Shown& s) { return s.body<StickerBody>().outline.has_value(); }

// ---- "Animación" ----

// A change of the element's animation, when it has one.
template <class F>
auto onAnimation(F change) {
    // On an element without an animation the copy stays equal to the original, so `update` drops
    // the edit. Adjusting a slider therefore never creates an animation.
    return onElement([change](Element& e, auto v) {
        if (e.animation) change(*e.animation, v);
    });
}

// The order matters: `moving` establishes that the animation exists before its kind is read.
bool eased(const Shown& s) { return moving(s.element) && eases(s.element.animation->kind); }

}  // namespace

// ---- Reading and writing ----

ProjectPtr ElementEditor::project() const { return controller.state().project; }

// Looked up by id on each call and never stored, because an edit replaces the element with a new
// object. The result is null without a project, with an empty id, or once the element is gone, so
// every caller has to test it.
ElementPtr ElementEditor::element() const {
    const ProjectPtr p = project();
    if (!p || id.empty()) return nullptr;
    const ElementPtr* e = p->elements.find(id);
    return e ? *e : nullptr;
}

// An empty key means an edit without any merge key; the visibility and lock switches pass one.
// Otherwise the element's id is added, so the same control used on two elements gives two
// different keys.
std::optional<std::string> ElementEditor::keyFor(const QString& key) const {
    if (key.isEmpty()) return std::nullopt;
    return mergeKey(key.toStdString(), {id});
}

void ElementEditor::update(const QString& key, const std::function<void(Element&)>& change) const {
    const ElementPtr before = element();
    if (!before) return;
    // The change works on a copy. The original must stay as it is, since it goes into the
    // operation as the state before the edit.
    Element after = *before;
    change(after);
    // Setting a value to what it already is records nothing: moving a slider from 0.5 back to 0.5
    // sends no operation to the controller.
    if (after == *before) return;
    controller.edit(ops::ElementUpdate{id, before, share(std::move(after))}, keyFor(key));
}

// The placement functions return an optional operation; an empty one means there is nothing to do,
// and the controller isn't called.
void ElementEditor::edit(const std::optional<Op>& op, const QString& key) const {
    if (op) controller.edit(*op, keyFor(key));
}

namespace shown {
// Takes a fraction: 0.025 becomes "2.5 %". QString::number uses a decimal point whatever the
// locale.
QString oneDecimal(double v) { return QString::number(v * 100, 'f', 1) + QStringLiteral(" %"); }
// Rounds to a whole percent, so 0.354 and 0.35 both read "35 %". The closing percent sign survives
// `arg`, which replaces only a percent sign followed by a number.
QString whole(double v) { return QStringLiteral("%1 %").arg(std::lround(v * 100)); }
QString degrees(double v) { return QStringLiteral("%1°").arg(std::lround(v)); }
// Multiplies by 200 because a corner radius stops at 0.5 in these sliders: 0.5 reads "100 %" and
// 0.25 reads "50 %".
QString radius(double v) { return QStringLiteral("%1 %").arg(std::lround(v * 200)); }
QString times(double v) { return QString::number(v, 'f', 2) + QStringLiteral("×"); }
QString seconds(double v) { return formatNumber(v) + QStringLiteral(" s"); }
}  // namespace shown

// Resolved on first use and then kept, so the four box fields and the visibility switch cost one
// resolution between them. The cache is never cleared, so a changed project, artboard or element
// calls for a new Shown.
const ResolvedPlacement& Shown::placed() const {
    if (!placed_) {
        try {
            placed_ = resolve(project, artboard, element);
        } catch (const std::exception&) {
            // A project without a primary artboard shows the element's own box.
            placed_ = ResolvedPlacement{element.box, element.visible, 1};
        }
    }
    return *placed_;
}

// For the shadow colour controls, which show the colour without its transparency. Their writes put
// an alpha back, so showing a colour this way loses nothing in the document.
QString withoutAlpha(const std::string& colour) {
    return qs(Colour::read(colour).withoutAlpha().text());
}

const StickerDef* Shown::stickerDef() const {
    // An optional around a pointer, to tell "not looked up yet" from "looked up and not found". A
    // null result is kept too, so an unknown sticker is searched for once.
    if (!stickerDef_) {
        const auto* s = std::get_if<StickerBody>(&element.body);
        stickerDef_ = s ? stickerById(s->stockId) : nullptr;
    }
    return *stickerDef_;
}

// An absent animation and one of kind None both count as still. A true result also guarantees that
// `animation` can be dereferenced.
bool moving(const Element& element) {
    return element.animation && element.animation->kind != AnimationKind::None;
}

// For the three kinds listed here the inspector hides the curve and also the intensity, since both
// controls depend on `eased`.
bool eases(AnimationKind kind) {
    return kind != AnimationKind::Rotate && kind != AnimationKind::Shimmer &&
           kind != AnimationKind::GradientShift;
}

// ---- The tables ----

const std::vector<Property>& boxProperties() {
    // The order of the entries is the order of the list. The 0.1 given to width and height is both
    // their minimum in percent and what makes boxNumber treat them as sizes.
    static const std::vector<Property> p = {
        beside(boxNumber(QStringLiteral("X"), &murafel::Box::x, std::nullopt)),
        boxNumber(QStringLiteral("Y"), &murafel::Box::y, std::nullopt),
        beside(boxNumber(QStringLiteral("Ancho"), &murafel::Box::width, 0.1)),
        boxNumber(QStringLiteral("Alto"), &murafel::Box::height, 0.1),
        slider(
            QStringLiteral("Giro"), key::rotation, 0, 359, 1, shown::degrees,
            [](const Shown& s) { return s.element.rotation; },
            [](const ElementEditor& editor, double v, const QString& k) {
                // Rotation is one for every artboard.
                if (const ElementPtr e = editor.element()) editor.edit(setRotation(e, v), k);
            }),
        slider(
            QStringLiteral("Opacidad"), key::opacity, 0, 1, 0.01, shown::whole,
            [](const Shown& s) { return s.element.opacity; },
            onElement([](Element& e, double v) { e.opacity = v; })),
        toggle(QStringLiteral("Visible"), {}, shownVisible,
               [](const ElementEditor& editor, bool on, const QString&) {
                   // The artboard is needed here because visibility can differ between artboards;
                   // `setVisible` and `setGroupVisible` decide where the change is stored.
                   const ProjectPtr p = editor.project();
                   const ArtboardPtr a = editor.controller.activeArtboard();
                   const ElementPtr e = editor.element();
                   if (!p || !a || !e) return;
                   // A group shows or hides with its children.
                   if (e->type() == ElementType::Group)
                       editor.edit(setGroupVisible(*p, a, *e, on), {});
                   else
                       editor.edit(murafel::setVisible(*p, a, e, on), {});
               }),
        toggle(QStringLiteral("Bloqueado"), {}, shownLocked,
               [](const ElementEditor& editor, bool on, const QString&) {
                   // No artboard is involved, since the lock belongs to the element itself.
                   const ProjectPtr p = editor.project();
                   const ElementPtr e = editor.element();
                   if (!p || !e) return;
                   // A group's switch is read from its children, so it has to write to them as
                   // well; changing only the group's own flag would leave the switch where it was
                   // whenever it has children.
                   if (e->type() == ElementType::Group)
                       editor.edit(setGroupLocked(*p, *e, on), {});
                   else
                       editor.update({}, [on](Element& el) { el.locked = on; });
               }),
        choice(
            QStringLiteral("Se agarra en horizontal"), {},
            {{QStringLiteral("left"), QStringLiteral("Izq."), QStringLiteral("A la izquierda")},
             {QStringLiteral("center"), QStringLiteral("Centro"), QStringLiteral("Al centro")},
             {QStringLiteral("right"), QStringLiteral("Der."), QStringLiteral("A la derecha")},
             {QStringLiteral("stretch"), QStringLiteral("Ancho"),
              QStringLiteral("De lado a lado")}},
            [](const Shown& s) { return valueOf(s.element.constraints.horizontal); },
            chosen<HorizontalConstraint>(onElement(
                [](Element& e, HorizontalConstraint c) { e.constraints.horizontal = c; }))),
        choice(
            QStringLiteral("Y en vertical"), {},
            {{QStringLiteral("top"), QStringLiteral("Arriba"), QStringLiteral("Arriba")},
             {QStringLiteral("middle"), QStringLiteral("Medio"), QStringLiteral("En medio")},
             {QStringLiteral("bottom"), QStringLiteral("Abajo"), QStringLiteral("Abajo")},
             {QStringLiteral("stretch"), QStringLiteral("Alto"),
              QStringLiteral("De arriba abajo")}},
            [](const Shown& s) { return valueOf(s.element.constraints.vertical); },
            chosen<VerticalConstraint>(
                onElement([](Element& e, VerticalConstraint c) { e.constraints.vertical = c; }))),
        choice(
            QStringLiteral("Y crece"), {},
            {{QStringLiteral("fit"), QStringLiteral("Cabe"), QStringLiteral("Que quepa")},
             {QStringLiteral("height"), QStringLiteral("Alto"), QStringLiteral("Con el alto")},
             {QStringLiteral("width"), QStringLiteral("Ancho"), QStringLiteral("Con el ancho")}},
            [](const Shown& s) { return valueOf(s.element.constraints.scale); },
            chosen<ScaleConstraint>(
                onElement([](Element& e, ScaleConstraint c) { e.constraints.scale = c; }))),
    };
    return p;
}

const std::vector<Property>& textProperties() {
    // Serves as the switch's value and as the condition of the outline's colour and width. It is
    // copied into the entries, so they don't depend on this local variable afterwards.
    const auto stroked = [](const Shown& s) { return styleOf(s).stroke.has_value(); };
    // Plays the same part for the shadow. The shadow's colour is shown without alpha and written
    // with alpha 0xb3, which is 179 of 255 or about 70 percent.
    const auto shadowed = [](const Shown& s) { return styleOf(s).shadow.has_value(); };
    // Built by a lambda called on the spot, because the content entry needs its row count set
    // before it goes into the list. The capture by reference is fine here: the lambda runs once,
    // during this initialisation, and isn't kept.
    static const std::vector<Property> p = [&] {
        Property content = described<QString>(
            ControlKind::TextArea, QStringLiteral("Contenido del texto"), key::text,
            [](const Shown& s) { return QString::fromStdString(s.body<TextBody>().text); },
            onBody<TextBody>([](TextBody& b, const QString& t) { b.text = t.toStdString(); }), {});
        content.rows = 2;
        // The font size is stored as a fraction, and its floor of 0.005 matches the 0.5 minimum of
        // the field: typing 8 stores 0.08, typing 0 stores 0.005.
        return std::vector<Property>{
            content,
            number(
                QStringLiteral("Cuerpo de letra"), key::size, 0.2, 0.5,
                [](const Shown& s) { return styleOf(s).fontSize * 100; },
                onStyle([](TextStyle& s, double v) { s.fontSize = std::max(0.005, v / 100); })),
            choice(
                QStringLiteral("Peso"), key::weight,
                {{QStringLiteral("400"), QStringLiteral("400"), {}},
                 {QStringLiteral("500"), QStringLiteral("500"), {}},
                 {QStringLiteral("700"), QStringLiteral("700"), {}},
                 {QStringLiteral("800"), QStringLiteral("800"), {}}},
                [](const Shown& s) { return QString::number(styleOf(s).fontWeight); },
                onStyle([](TextStyle& s, const QString& v) { s.fontWeight = v.toInt(); })),
            choice(
                QStringLiteral("Alineación"), key::align,
                {{QStringLiteral("left"), QStringLiteral("Izq."), QStringLiteral("Izquierda")},
                 {QStringLiteral("center"), QStringLiteral("Centro"), QStringLiteral("Centro")},
                 {QStringLiteral("right"), QStringLiteral("Der."), QStringLiteral("Derecha")}},
                [](const Shown& s) { return valueOf(styleOf(s).align); },
                chosen<TextAlign>(onStyle([](TextStyle& s, TextAlign a) { s.align = a; }))),
            choice(
                QStringLiteral("Mayúsculas"), key::transform,
                {{QStringLiteral("none"), QStringLiteral("Aa"), QStringLiteral("Normal")},
                 {QStringLiteral("uppercase"), QStringLiteral("AA"), QStringLiteral("MAYÚSCULAS")},
                 {QStringLiteral("lowercase"), QStringLiteral("aa"), QStringLiteral("minúsculas")}},
                [](const Shown& s) { return valueOf(styleOf(s).transform); },
                chosen<TextTransform>(
                    onStyle([](TextStyle& s, TextTransform t) { s.transform = t; }))),
            colour(
                QStringLiteral("Color"), key::color,
                [](const Shown& s) {
                    // std::get throws when the paint is of another type, so this read relies on
                    // the entry's condition. Writing a colour replaces the whole paint with a
                    // solid one.
                    return QString::fromStdString(std::get<SolidPaint>(styleOf(s).paint).color);
                },
                onStyle(
                    [](TextStyle& s, const QString& c) { s.paint = SolidPaint{c.toStdString()}; }),
                [](const Shown& s) {
                    return std::holds_alternative<SolidPaint>(styleOf(s).paint);
                }),
            slider(
                QStringLiteral("Interletra"), key::tracking, -0.1, 0.4, 0.005, shown::oneDecimal,
                [](const Shown& s) { return styleOf(s).letterSpacing; },
                onStyle([](TextStyle& s, double v) { s.letterSpacing = v; })),
            slider(
                QStringLiteral("Interlineado"), key::lineHeight, 0.8, 2, 0.05, shown::times,
                [](const Shown& s) { return styleOf(s).lineHeight; },
                onStyle([](TextStyle& s, double v) { s.lineHeight = v; })),
            toggle(
                QStringLiteral("Cursiva"), key::italic,
                [](const Shown& s) { return styleOf(s).italic; },
                onStyle([](TextStyle& s, bool on) { s.italic = on; })),
            toggle(
                QStringLiteral("Encoger para que quepa"), key::autoFit,
                [](const Shown& s) { return styleOf(s).autoFit; },
                onStyle([](TextStyle& s, bool on) { s.autoFit = on; })),
            toggle(QStringLiteral("Contorno"), key::textStroke, stroked,
                   onStyle([](TextStyle& s, bool on) {
                       // Switching on starts from the default outline, and switching off discards
                       // the current one. Off and on again therefore brings back the default
                       // colour and width, not the ones chosen before.
                       if (on)
                           s.stroke = defaultTextStroke();
                       else
                           s.stroke.reset();
                   })),
            colour(
                QStringLiteral("Color del contorno"), key::textStrokeColor,
                [](const Shown& s) { return QString::fromStdString(styleOf(s).stroke->color); },
                onStyle([](TextStyle& s, const QString& c) {
                    // Tested again although the control has a condition: that was evaluated for
                    // the element as shown, while the write receives the current one, which may
                    // have lost its outline since.
                    if (s.stroke) s.stroke->color = c.toStdString();
                }),
                stroked),
            slider(
                QStringLiteral("Grosor"), key::textStrokeWidth, 0.001, 0.02, 0.001,
                shown::oneDecimal, [](const Shown& s) { return styleOf(s).stroke->width; },
                onStyle([](TextStyle& s, double v) {
                    if (s.stroke) s.stroke->width = v;
                }),
                stroked),
            toggle(QStringLiteral("Sombra"), key::textShadow, shadowed,
                   onStyle([](TextStyle& s, bool on) {
                       // As with the outline, the switch creates or discards the whole shadow; its
                       // colour, blur and offset don't survive being switched off.
                       if (on)
                           s.shadow = defaultTextShadow();
                       else
                           s.shadow.reset();
                   })),
            colour(
                QStringLiteral("Color de la sombra"), key::textShadowColor,
                [](const Shown& s) { return withoutAlpha(styleOf(s).shadow->color); },
                onStyle([](TextStyle& s, const QString& c) {
                    // A picked colour gets the default shadow's alpha.
                    if (s.shadow) s.shadow->color = colourOf(c).withAlpha(0xb3).text();
                }),
                shadowed),
            slider(
                QStringLiteral("Desenfoque"), key::textShadowBlur, 0, 0.08, 0.002,
                shown::oneDecimal, [](const Shown& s) { return styleOf(s).shadow->blur; },
                onStyle([](TextStyle& s, double v) {
                    if (s.shadow) s.shadow->blur = v;
                }),
                shadowed),
            slider(
                QStringLiteral("Desplazamiento"), key::textShadowDy, -0.05, 0.05, 0.002,
                shown::oneDecimal, [](const Shown& s) { return styleOf(s).shadow->dy; },
                onStyle([](TextStyle& s, double v) {
                    if (s.shadow) s.shadow->dy = v;
                }),
                shadowed),
        };
    }();
    return p;
}

const std::vector<Property>& shapeProperties() {
    // The return type is spelled out because a lambda without it would return by value and copy
    // the whole body on each read. The same holds for the accessors in the image, sticker and
    // platform tables.
    const auto shape = [](const Shown& s) -> const ShapeBody& { return s.body<ShapeBody>(); };
    // A line has neither a fill nor corners to round, so the fill switch, the fill colour and the
    // corner slider depend on this. The stroke controls stay available for it.
    const auto notLine = [shape](const Shown& s) { return shape(s).shape != ShapeKind::Line; };
    const auto stroked = [shape](const Shown& s) { return shape(s).stroke.has_value(); };
    static const std::vector<Property> p = {
        choice(
            QStringLiteral("Tipo"), {},
            {{QStringLiteral("rect"), QStringLiteral("Rect."), QStringLiteral("Rectángulo")},
             {QStringLiteral("ellipse"), QStringLiteral("Elipse"), QStringLiteral("Elipse")},
             {QStringLiteral("line"), QStringLiteral("Línea"), QStringLiteral("Línea")}},
            [shape](const Shown& s) { return valueOf(shape(s).shape); },
            chosen<ShapeKind>(onBody<ShapeBody>([](ShapeBody& b, ShapeKind k) { b.shape = k; }))),
        toggle(
            QStringLiteral("Relleno"), {},
            [shape](const Shown& s) { return shape(s).fill.has_value(); },
            onBody<ShapeBody>([](ShapeBody& b, bool on) {
                // The fill is an optional paint: off means no fill at all, not a transparent
                // colour.
                if (on)
                    b.fill = defaultShapeFill();
                else
                    b.fill.reset();
            }),
            notLine),
        colour(
            QStringLiteral("Color del relleno"), key::fill,
            [shape](const Shown& s) {
                // Relies on the condition twice over: the fill must be present and it must be a
                // solid colour.
                return QString::fromStdString(std::get<SolidPaint>(*shape(s).fill).color);
            },
            onBody<ShapeBody>(
                [](ShapeBody& b, const QString& c) { b.fill = SolidPaint{c.toStdString()}; }),
            [shape, notLine](const Shown& s) {
                const auto& fill = shape(s).fill;
                // The order of the tests matters: the fill is dereferenced only after it is known
                // to exist. A fill of another type hides the colour control but leaves the switch
                // on.
                return notLine(s) && fill && std::holds_alternative<SolidPaint>(*fill);
            }),
        slider(
            QStringLiteral("Esquinas"), key::radius, 0, 0.5, 0.01, shown::radius,
            [shape](const Shown& s) { return shape(s).cornerRadius; },
            onBody<ShapeBody>([](ShapeBody& b, double v) { b.cornerRadius = v; }), notLine),
        toggle(QStringLiteral("Trazo"), {}, stroked, onBody<ShapeBody>([](ShapeBody& b, bool on) {
                   // Switching on brings the default stroke, whatever colour and width were set
                   // before it was switched off.
                   if (on)
                       b.stroke = defaultShapeStroke();
                   else
                       b.stroke.reset();
               })),
        colour(
            QStringLiteral("Color del trazo"), key::shapeStrokeColor,
            [shape](const Shown& s) { return QString::fromStdString(shape(s).stroke->color); },
            onBody<ShapeBody>([](ShapeBody& b, const QString& c) {
                if (b.stroke) b.stroke->color = c.toStdString();
            }),
            stroked),
        slider(
            QStringLiteral("Grosor del trazo"), key::shapeStrokeWidth, 0.001, 0.03, 0.001,
            shown::oneDecimal, [shape](const Shown& s) { return shape(s).stroke->width; },
            onBody<ShapeBody>([](ShapeBody& b, double v) {
                if (b.stroke) b.stroke->width = v;
            }),
            stroked),
    };
    return p;
}

const std::vector<Property>& imageProperties() {
    const auto effects = [](const Shown& s) -> const ImageEffects& {
        return s.body<ImageBody>().effects;
    };
    const auto tinted = [effects](const Shown& s) { return effects(s).tint.has_value(); };
    // Makes a slider for one numeric field of the effects, chosen by a pointer to member, so that
    // read and write can't end up on different fields. Limits are in stored units: a brightness of
    // 0.2 to 2 reads "20 %" to "200 %".
    const auto effect = [effects](const QString& label, const QString& mergeKey, double min,
                                  double max, double step, Slider::Format format,
                                  double ImageEffects::*field) {
        return slider(
            label, mergeKey, min, max, step, std::move(format),
            [effects, field](const Shown& s) { return effects(s).*field; },
            onBody<ImageBody>([field](ImageBody& b, double v) { b.effects.*field = v; }));
    };
    static const std::vector<Property> p = {
        slider(
            QStringLiteral("Esquinas"), key::radius, 0, 0.5, 0.01, shown::radius,
            [](const Shown& s) { return s.body<ImageBody>().cornerRadius; },
            onBody<ImageBody>([](ImageBody& b, double v) { b.cornerRadius = v; })),
        effect(QStringLiteral("Desenfoque"), key::blur, 0, 0.2, 0.005, shown::oneDecimal,
               &ImageEffects::blur),
        effect(QStringLiteral("Brillo"), key::brightness, 0.2, 2, 0.02, shown::whole,
               &ImageEffects::brightness),
        effect(QStringLiteral("Blanco y negro"), key::grayscale, 0, 1, 0.02, shown::whole,
               &ImageEffects::grayscale),
        toggle(QStringLiteral("Velo de color"), key::imageTint, tinted,
               onBody<ImageBody>([](ImageBody& b, bool on) {
                   // The tint's colour and opacity live inside the optional, so switching it off
                   // drops both.
                   if (on)
                       b.effects.tint = defaultImageTint();
                   else
                       b.effects.tint.reset();
               })),
        colour(
            QStringLiteral("Color del velo"), key::imageTintColor,
            [effects](const Shown& s) { return QString::fromStdString(effects(s).tint->color); },
            onBody<ImageBody>([](ImageBody& b, const QString& c) {
                if (b.effects.tint) b.effects.tint->color = c.toStdString();
            }),
            tinted),
        slider(
            QStringLiteral("Intensidad del velo"), key::imageTintOpacity, 0, 1, 0.02, shown::whole,
            [effects](const Shown& s) { return effects(s).tint->opacity; },
            onBody<ImageBody>([](ImageBody& b, double v) {
                // Changes only the tint's own opacity; the opacity of the element is a separate
                // slider in the placement table.
                if (b.effects.tint) b.effects.tint->opacity = v;
            }),
            tinted),
    };
    return p;
}

const std::vector<Property>& stickerProperties() {
    const auto sticker = [](const Shown& s) -> const StickerBody& { return s.body<StickerBody>(); };
    // The slots set where the section's other content goes among the controls, so moving an entry
    // changes the layout.
    static const std::vector<Property> p = {
        slot(QStringLiteral("header")),
        slot(QStringLiteral("missing")),
        colour(
            QStringLiteral("Color"), key::stickerTint,
            [sticker](const Shown& s) {
                // A sticker without a tint shows white here, but the document keeps it unset until
                // a colour is picked.
                return QString::fromStdString(sticker(s).tint.value_or("#ffffff"));
            },
            onBody<StickerBody>([](StickerBody& b, const QString& c) { b.tint = c.toStdString(); }),
            [](const Shown& s) { return monochromeDef(s) != nullptr; }),
        slot(QStringLiteral("emote")),
        slot(QStringLiteral("finish")),
        toggle(QStringLiteral("Borde"), {}, stickerOutline,
               onBody<StickerBody>([](StickerBody& s, bool on) {
                   // The outline is taken from the Pegatina finish, so switching it on by hand
                   // gives the same outline as that finish.
                   if (on)
                       s.outline = stickerFinishValues(StickerFinish::Pegatina).outline;
                   else
                       s.outline.reset();
               })),
        colour(
            QStringLiteral("Color del borde"), key::stickerOutline,
            [sticker](const Shown& s) { return QString::fromStdString(sticker(s).outline->color); },
            onBody<StickerBody>([](StickerBody& s, const QString& c) {
                // Colour and width of the outline write under one key, as the shadow's controls
                // do, while the switch has none.
                if (s.outline) s.outline->color = c.toStdString();
            }),
            stickerOutline),
        slider(
            QStringLiteral("Grosor"), key::stickerOutline, 0.001, 0.03, 0.001, shown::oneDecimal,
            [sticker](const Shown& s) { return sticker(s).outline->width; },
            onBody<StickerBody>([](StickerBody& s, double v) {
                if (s.outline) s.outline->width = v;
            }),
            stickerOutline),
        toggle(QStringLiteral("Sombra"), {}, stickerShadow,
               onBody<StickerBody>([](StickerBody& s, bool on) {
                   // Takes only the shadow from the Sombra finish; the outline stays as it is.
                   if (on)
                       s.shadow = stickerFinishValues(StickerFinish::Sombra).shadow;
                   else
                       s.shadow.reset();
               })),
        colour(
            QStringLiteral("Color de la sombra"), key::stickerShadow,
            [sticker](const Shown& s) { return withoutAlpha(sticker(s).shadow->color); },
            onStickerShadow([](DropShadow& d, const QString& c) {
                // A picked colour keeps the shadow's intensity.
                d.color = colourOf(c).lowerCase().withAlphaOf(Colour::read(d.color)).text();
            }),
            stickerShadow),
        slider(
            QStringLiteral("Intensidad"), key::stickerShadow, 0, 1, 0.01, shown::whole,
            [sticker](const Shown& s) { return Colour::read(sticker(s).shadow->color).alphaF(); },
            onStickerShadow([](DropShadow& d, double v) {
                // The intensity isn't a field of its own but the alpha of the shadow's colour.
                // This slider changes only the alpha and the colour control only the rest: with
                // the intensity at 0.4, picking red gives a red that still has that alpha.
                d.color = Colour::read(d.color).withAlphaF(v).text();
            }),
            stickerShadow),
        slider(
            QStringLiteral("Desenfoque"), key::stickerShadow, 0, 0.06, 0.001, shown::oneDecimal,
            [sticker](const Shown& s) { return sticker(s).shadow->blur; },
            onStickerShadow([](DropShadow& d, double v) { d.blur = v; }), stickerShadow),
        beside(number(
            QStringLiteral("Horizontal"), key::stickerShadow, 0.1, std::nullopt,
            [sticker](const Shown& s) { return sticker(s).shadow->dx * 100; },
            onStickerShadow([](DropShadow& d, double v) { d.dx = v / 100; }), stickerShadow)),
        number(
            QStringLiteral("Vertical"), key::stickerShadow, 0.1, std::nullopt,
            [sticker](const Shown& s) { return sticker(s).shadow->dy * 100; },
            onStickerShadow([](DropShadow& d, double v) { d.dy = v / 100; }), stickerShadow),
    };
    return p;
}

const std::vector<Property>& platformsProperties() {
    const auto badges = [](const Shown& s) -> const BadgesBody& { return s.body<BadgesBody>(); };
    // The first entry and the one after the colour choice are slots; the others write straight to
    // the badges body.
    static const std::vector<Property> p = {
        slot(QStringLiteral("platforms")),
        choice(
            QStringLiteral("Color"), key::variant,
            {{QStringLiteral("black"), QStringLiteral("Negro"), {}},
             {QStringLiteral("white"), QStringLiteral("Blanco"), {}}},
            [badges](const Shown& s) { return valueOf(badges(s).iconVariant); },
            chosen<IconVariant>(
                onBody<BadgesBody>([](BadgesBody& b, IconVariant v) { b.iconVariant = v; }))),
        slot(QStringLiteral("tone")),
        choice(
            QStringLiteral("Diseño"), key::layout,
            {{QStringLiteral("row"), QStringLiteral("Fila"), {}},
             {QStringLiteral("column"), QStringLiteral("Columna"), {}},
             {QStringLiteral("grid"), QStringLiteral("Cuadrícula"), {}}},
            [badges](const Shown& s) { return valueOf(badges(s).layout); },
            chosen<BadgeLayout>(
                onBody<BadgesBody>([](BadgesBody& b, BadgeLayout l) { b.layout = l; }))),
        slider(
            QStringLiteral("Separación"), key::gap, 0, 0.2, 0.005, shown::oneDecimal,
            [badges](const Shown& s) { return badges(s).gap; },
            onBody<BadgesBody>([](BadgesBody& b, double v) { b.gap = v; })),
        toggle(
            QStringLiteral("Mostrar los nombres"), {},
            [badges](const Shown& s) { return badges(s).showNames; },
            onBody<BadgesBody>([](BadgesBody& b, bool on) { b.showNames = on; })),
    };
    return p;
}

const std::vector<Property>& animationProperties() {
    // Both entries are slots, so this table reads and writes nothing by itself. The controls that
    // adjust an animation are in the next table.
    static const std::vector<Property> p = {slot(QStringLiteral("kind")),
                                            slot(QStringLiteral("rest"))};
    return p;
}

const std::vector<Property>& animationRestProperties() {
    const auto shownMoving = [](const Shown& s) { return moving(s.element); };
    // Dereferences the optional without a test, so it may be used only in entries conditioned on
    // `shownMoving` or `eased`, which both make sure that an animation exists.
    const auto animation = [](const Shown& s) -> const Animation& { return *s.element.animation; };
    // Built in a lambda called on the spot because the easing options must be gathered before the
    // list is written. The slots carry no condition, so whether their content shows isn't decided
    // here.
    static const std::vector<Property> p = [&] {
        std::vector<ChoiceOption> easings;
        // The options follow the order of kEasings. Their values come from the same toString that
        // the read uses, so each easing finds its own option.
        for (const Easing e : kEasings)
            easings.push_back({valueOf(e), qs(shortLabel(e)), qs(label(e))});
        // The cycle is shown in seconds and stored in milliseconds: 2.5 becomes 2500, with lround
        // removing any floating-point remainder, and 3000 is read back as 3.
        return std::vector<Property>{
            slider(
                QStringLiteral("Ciclo"), key::animDuration, 0.5, 6, 0.5, shown::seconds,
                [animation](const Shown& s) { return animation(s).durationMs / 1000; },
                onAnimation(
                    [](Animation& a, double v) { a.durationMs = double(std::lround(v * 1000)); }),
                shownMoving),
            slot(QStringLiteral("misfit")),
            slider(
                QStringLiteral("Desfase"), key::animPhase, 0, 0.99, 0.01, shown::whole,
                [animation](const Shown& s) { return animation(s).phase; },
                onAnimation([](Animation& a, double v) { a.phase = v; }), shownMoving),
            choice(
                QStringLiteral("Curva"), key::animEasing, easings,
                [animation](const Shown& s) { return valueOf(animation(s).easing); },
                chosen<Easing>(onAnimation([](Animation& a, Easing e) { a.easing = e; })), eased),
            slot(QStringLiteral("easingNote")),
            slider(
                QStringLiteral("Intensidad"), key::animIntensity, 0.05, 1, 0.05, shown::whole,
                [animation](const Shown& s) { return animation(s).intensity; },
                onAnimation([](Animation& a, double v) { a.intensity = v; }), eased),
        };
    }();
    return p;
}

// The keys sit in an unnamed namespace, so code outside can't name them; this lets it edit under
// the same key. The reference stays valid for as long as the program runs.
const QString& animationKindKey() { return key::animKind; }
// The same key that the cycle slider carries, so a duration set from elsewhere can be written
// under it too.
const QString& animationDurationKey() { return key::animDuration; }

}  // namespace murafel::ui
