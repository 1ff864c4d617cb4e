#pragma once

// The six templates that lay an imported release out: the cover, the title, the artist, a line
// saying the release is out and, in some, a strip of platform badges. Applying one replaces
// what a template made before (every element whose slot is not "free"), keeps the user's own
// elements, sets the primary artboard's background and records the release and the template,
// as operations the caller wraps in one batch so that one undo takes it all back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/op.h"
#include "model/project.h"
#include "release/palette.h"

namespace murafel {

enum class TemplateBackground { Gradiente, Solido, PortadaDifuminada };
std::string_view toString(TemplateBackground kind);  // "gradiente", "solido", ...
// Shown in the templates panel: "Degradado de la portada", "Color liso", "Portada difuminada".
std::string_view backgroundLabel(TemplateBackground kind);

struct TemplateBox {
    Box box;
    Constraints constraints;
    double cornerRadius = 0;
};

enum class TextRole { Title, Artist, Availability };

struct TemplateText {
    TextRole role;
    Box box;
    Constraints constraints;
    TextStyle style;  // its paint is set from the style when applied
    bool muted = false;
};

struct TemplatePlatforms {
    Box box;
    Constraints constraints;
    BadgeLayout layout = BadgeLayout::Row;
    double gap = 0;
    bool showNames = false;
};

struct Template {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> recommended;  // artboard format ids; the first shapes its sketch
    TemplateBackground background;
    std::optional<TemplateBox> cover;
    std::optional<TemplateBox> pill;
    std::vector<TemplateText> texts;  // in drawing order
    std::optional<TemplatePlatforms> platforms;
};

// "clasica", "minimal", "cartel", "historia", "banner", "carrusel": the order of the template
// choice; the first is the default.
const std::vector<Template>& templateCatalog();
// An unknown or absent id gives "clasica".
const Template& templateById(std::string_view id);

// The template's elements for this release, each with a new id.
std::vector<Element> templateElements(const Template& t, const Release& release,
                                      const CoverStyle& style, const AssetPtr& cover);

// Applying the template to the project: the cover asset added when new, the earlier template
// elements removed, the new ones added above the kept ones, the primary artboard's background
// and the project's release, template and (when it has none) name.
std::vector<Op> templateOperations(const Project& project, const Template& t,
                                   const Release& release, const CoverStyle& style,
                                   const AssetPtr& cover);

// "Importar «{title}»": every visible element that is not a group hidden on the primary
// artboard (hidden, not deleted), then the template's operations with the new cover.
ops::Batch releaseImportBatch(const Project& project, const Template& t, const Release& release,
                              const CoverStyle& style, const AssetPtr& cover);
// "Aplicar «{name}»": the template's operations only.
ops::Batch templateChangeBatch(const Project& project, const Template& t, const Release& release,
                               const CoverStyle& style, const AssetPtr& cover);

// The colours of a project with no imported style at hand: its primary artboard's background,
// and white or near-black text, whichever reads better on that background's base colour.
CoverStyle derivedStyle(const Project& project);

}  // namespace murafel
