#pragma once

// Elements: the placed items of the artwork, their factories and the signature that
// recognises copies.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/records.h"
#include "model/shared.h"

namespace murafel {

struct TextBody {
    std::string text;
    TextStyle style;
    bool operator==(const TextBody&) const = default;
};

struct ImageBody {
    std::string assetId;
    ImageEffects effects;
    double cornerRadius = 0;  // fraction of the shorter side of the box
    bool operator==(const ImageBody&) const = default;
};

struct ShapeBody {
    ShapeKind shape = ShapeKind::Rect;
    std::optional<Paint> fill;
    std::optional<TextStroke> stroke;
    double cornerRadius = 0;
    bool operator==(const ShapeBody&) const = default;
};

struct StickerBody {
    std::string stockId;
    std::optional<std::string> tint;
    std::optional<StickerOutline> outline;
    std::optional<DropShadow> shadow;
    bool operator==(const StickerBody&) const = default;
};

struct BadgesBody {
    std::vector<Platform> platforms{Platform::Spotify, Platform::YtMusic};
    BadgeLayout layout = BadgeLayout::Row;
    bool showNames = false;
    double gap = 0.04;  // fraction of the box's width
    IconVariant iconVariant = IconVariant::White;
    std::optional<std::string> iconTint;
    std::optional<TextStyle> labelStyle;
    bool operator==(const BadgesBody&) const = default;
};

struct GroupBody {
    std::vector<std::string> children;
    bool operator==(const GroupBody&) const = default;
};

// Alternatives in the order of ElementType.
using ElementBody =
    std::variant<TextBody, ImageBody, ShapeBody, StickerBody, BadgesBody, GroupBody>;

struct Element {
    std::string id;
    std::string name;
    ElementBody body;
    Box box;
    Constraints constraints;
    double rotation = 0;
    double opacity = 1;
    bool visible = true;
    bool locked = false;
    Slot slot = Slot::Free;
    std::optional<Animation> animation;

    ElementType type() const { return static_cast<ElementType>(body.index()); }
    template <class B>
    const B* as() const {
        return std::get_if<B>(&body);
    }
    bool operator==(const Element&) const = default;
};

using ElementPtr = Shared<Element>;

inline ElementPtr share(Element e) { return ElementPtr::make(std::move(e)); }

// Optional replacements of a factory's name and box.
struct ElementOptions {
    std::optional<std::string> name;
    std::optional<Box> box;
};

// What the sticker factory needs to know of a catalogue sticker.
struct StickerSpec {
    std::string id;
    std::string name;
    double viewBoxWidth = 1;
    double viewBoxHeight = 1;
    bool monochrome = false;
};

Element makeTextElement(const std::string& text, const ElementOptions& options = {});
Element makeShapeElement(ShapeKind shape, const ElementOptions& options = {});
Element makeImageElement(const std::string& assetId, double imageAspect, double artboardAspect,
                         double fraction = 0.7, const ElementOptions& options = {});
Element makeStickerElement(const StickerSpec& sticker, double artboardAspect,
                           double fraction = 0.22, StickerFinish finish = StickerFinish::Plano,
                           const ElementOptions& options = {});
Element makeBadgesElement(const ElementOptions& options = {});
Element makeGroupElement(std::vector<std::string> children, const Box& box,
                         const std::optional<std::string>& name = std::nullopt);

// A box of the given size in height units, centred on an artboard of the given aspect.
Box centredBox(double widthInHeightUnits, double height, double artboardAspect);

struct FinishValues {
    std::optional<StickerOutline> outline;
    std::optional<DropShadow> shadow;
};
FinishValues stickerFinishValues(StickerFinish finish);
// The finish whose outline and shadow both equal the sticker's exactly, if any.
std::optional<StickerFinish> currentStickerFinish(const StickerBody& sticker);

// Values a sub-record takes when the user switches it on.
TextStroke defaultTextStroke();
DropShadow defaultTextShadow();
Paint defaultShapeFill();
TextStroke defaultShapeStroke();
ColorVeil defaultImageTint();

// Compact JSON of the element's kind and content fields; equal for copies of one another.
std::string elementSignature(const Element& element);

}  // namespace murafel
