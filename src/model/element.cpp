/*
 * Builds new elements with a starting name, box and look, and reduces an element to a text that
 * can be compared. Most factories pass their defaults through baseElement, which adds a fresh id
 * and applies the caller's options. Image and sticker sizes are worked out in units of the
 * artboard's height, and centredBox turns them into fractions of the artboard. The signature is a
 * JSON array that starts with the kind, followed by the fields that matter for that kind.
 */
#include "model/element.h"

#include "model/ids.h"
#include "model/json.h"
#include "model/labels.h"
#include "model/unicode_text.h"

namespace murafel {

namespace {

// A name or box in the options wins over the factory's default. Fields not set here keep the
// initial values of Element.
Element baseElement(std::string name, ElementBody body, Box box, const ElementOptions& options) {
    Element e;
    e.id = newId();
    e.name = options.name ? *options.name : std::move(name);
    e.body = std::move(body);
    e.box = options.box ? *options.box : box;
    return e;
}

}  // namespace

// Box coordinates are fractions of the artboard, so horizontal values are divided by its aspect. A
// size of 0.5 by 0.5 on an aspect of 2 gives x 0.375, y 0.25, width 0.25 and height 0.5. A size
// larger than the artboard gives a negative origin, which keeps it centred.
Box centredBox(double width, double height, double artboardAspect) {
    return Box{(artboardAspect - width) / 2 / artboardAspect, (1 - height) / 2,
               width / artboardAspect, height};
}

Element makeTextElement(const std::string& text, const ElementOptions& options) {
    // Only the name is trimmed; the body keeps the text exactly as given, blanks included.
    std::string name = trimmed(text);
    if (name.empty()) name = "Texto";
    return baseElement(std::move(name), TextBody{text, TextStyle{}}, Box{0.15, 0.44, 0.7, 0.12},
                       options);
}

Element makeShapeElement(ShapeKind shape, const ElementOptions& options) {
    ShapeBody body;
    body.shape = shape;
    Box box{0.3, 0.35, 0.4, 0.3};
    if (shape == ShapeKind::Line) {
        // A line starts with a stroke and no fill, in a much flatter box; the other shapes start
        // with a fill and no stroke.
        body.stroke = TextStroke{"#ffffff", 0.006};
        box.height = 0.02;
    } else {
        body.fill = Paint{SolidPaint{"#ffffff"}};
    }
    return baseElement(std::string(label(shape)), std::move(body), box, options);
}

Element makeImageElement(const std::string& assetId, double imageAspect, double artboardAspect,
                         double fraction, const ElementOptions& options) {
    // The image fits inside the given fraction of the artboard, limited by whichever side it
    // reaches first. With fraction 0.7 and artboard aspect 0.5, a square image is limited by width
    // and becomes 0.35 by 0.35 height units; an image of aspect 0.25 is limited by height and
    // becomes 0.175 by 0.7. The image aspect must not be zero, as the height is divided by it.
    const double width =
        imageAspect > artboardAspect ? fraction * artboardAspect : fraction * imageAspect;
    const double height = width / imageAspect;
    return baseElement("Imagen", ImageBody{assetId, ImageEffects{}, 0},
                       centredBox(width, height, artboardAspect), options);
}

Element makeStickerElement(const StickerSpec& sticker, double artboardAspect, double fraction,
                           StickerFinish finish, const ElementOptions& options) {
    // Here the fraction is the height whatever the sticker's shape, so a wide one may pass the
    // artboard's sides: a 200 by 100 view box at 0.22 is 0.44 height units wide.
    const double height = fraction;
    const double width = fraction * sticker.viewBoxWidth / sticker.viewBoxHeight;
    auto finishValues = stickerFinishValues(finish);
    // Only a monochrome sticker gets a tint; a coloured one keeps its own colours.
    StickerBody body{sticker.id,
                     sticker.monochrome ? std::optional<std::string>("#ffffff") : std::nullopt,
                     finishValues.outline, finishValues.shadow};
    return baseElement(sticker.name, std::move(body), centredBox(width, height, artboardAspect),
                       options);
}

Element makeBadgesElement(const ElementOptions& options) {
    Element e = baseElement("Plataformas", BadgesBody{}, Box{0.15, 0.78, 0.7, 0.08}, options);
    e.constraints.vertical = VerticalConstraint::Bottom;
    e.slot = Slot::Platforms;
    return e;
}

Element makeGroupElement(std::vector<std::string> children, const Box& box,
                         const std::optional<std::string>& name) {
    Element e;
    e.id = newId();
    e.name = name ? *name : "Grupo";
    e.body = GroupBody{std::move(children)};
    e.box = box;
    return e;
}

FinishValues stickerFinishValues(StickerFinish finish) {
    switch (finish) {
        case StickerFinish::Pegatina:
            return {StickerOutline{"#ffffff", 0.007}, DropShadow{"#00000059", 0.012, 0.003, 0.005}};
        case StickerFinish::Sombra:
            return {std::nullopt, DropShadow{"#00000066", 0.016, 0.004, 0.007}};
        case StickerFinish::Plano:
            break;
    }
    return {};
}

// Exact comparison of doubles works because both sides come from the same literals in
// stickerFinishValues. Any edited value, however close, gives no finish.
std::optional<StickerFinish> currentStickerFinish(const StickerBody& sticker) {
    for (const auto& [finish, name] : EnumNames<StickerFinish>::table) {
        const auto values = stickerFinishValues(finish);
        if (values.outline == sticker.outline && values.shadow == sticker.shadow) return finish;
    }
    return std::nullopt;
}

TextStroke defaultTextStroke() { return {"#000000", 0.004}; }
DropShadow defaultTextShadow() { return {"#000000b3", 0.012, 0, 0.006}; }
Paint defaultShapeFill() { return SolidPaint{"#ffffff"}; }
TextStroke defaultShapeStroke() { return {"#ffffff", 0.004}; }
ColorVeil defaultImageTint() { return {"#000000", 0.35}; }

namespace {

// An absent value becomes null instead of being left out, so each later field keeps its position
// in the signature array.
Json nullable(const auto& optional) {
    if (!optional) return nullptr;
    if constexpr (std::is_same_v<std::decay_t<decltype(*optional)>, std::string>)
        return *optional;
    else
        return toJson(*optional);
}

}  // namespace

// Id, name and box are left out, so the same content under another id or in another place still
// matches.
std::string elementSignature(const Element& element) {
    Json list = Json::array();
    std::visit(
        [&](const auto& body) {
            using B = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<B, TextBody>) {
                list = Json::array(
                    {"text", body.text, toJson(body.style), jsonNumber(element.opacity)});
            } else if constexpr (std::is_same_v<B, ImageBody>) {
                list = Json::array({"image", body.assetId, toJson(body.effects),
                                    jsonNumber(body.cornerRadius), jsonNumber(element.opacity)});
            } else if constexpr (std::is_same_v<B, ShapeBody>) {
                list = Json::array({"shape", toString(body.shape), nullable(body.fill),
                                    nullable(body.stroke), jsonNumber(body.cornerRadius),
                                    jsonNumber(element.opacity)});
            } else if constexpr (std::is_same_v<B, StickerBody>) {
                list = Json::array({"sticker", body.stockId, nullable(body.tint),
                                    nullable(body.outline), nullable(body.shadow),
                                    jsonNumber(element.opacity)});
            } else if constexpr (std::is_same_v<B, BadgesBody>) {
                Json platforms = Json::array();
                for (auto p : body.platforms) platforms.push_back(toString(p));
                list =
                    Json::array({"platformBadges", platforms, toString(body.layout), body.showNames,
                                 jsonNumber(body.gap), toString(body.iconVariant),
                                 nullable(body.iconTint), nullable(body.labelStyle)});
            } else {
                // Json::array is needed here: a plain braced list of two items that starts with a
                // string would be read as an object with one key.
                list = Json::array({"group", body.children});
            }
        },
        element.body);
    return dumpCompact(list);
}

}  // namespace murafel
