#pragma once

// The templates as the templates panel shows them: each one's texts, its recommended formats
// and a sketch of its layout.

#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace murafel {

// The sketch of a template's layout: an artboard `width` units wide and 100 high, in the style
// of its background, with the boxes it places (fractions of the artboard).
struct TemplateSketch {
    enum class Background { Gradient, Solid, BlurredCover };
    struct Rounded {
        Box box;
        double cornerRadius = 0;  // a fraction of the artboard's height
    };
    struct Text {
        Box box;
        bool muted = false;
    };
    int width = 100;
    Background background = Background::Solid;
    std::optional<Rounded> cover;
    std::optional<Box> pill;
    std::vector<Text> texts;  // in drawing order
    std::optional<Box> platforms;
};

struct TemplateCard {
    std::string id;
    std::string name;
    std::string description;
    std::string backgroundLabel;            // "Degradado de la portada", "Color liso", …
    std::vector<std::string> formatLabels;  // the recommended formats
    TemplateSketch sketch;                  // shaped by the first recommended format
};

// Every template in the order of the template choice.
const std::vector<TemplateCard>& templateCards();

// The note over the templates: what applying one does, or that a release must be imported first.
std::string templatesNote(bool hasRelease);

}  // namespace murafel
