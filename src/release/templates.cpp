/*
 * Turns a template and a release into edits of a project. A fixed catalogue describes each layout
 * as boxes in fractions of the artboard; templateElements fills one with the release's texts, the
 * cover and the style's colours, and templateOperations wraps the result in an ordered list of ops
 * that replaces the slotted elements, the primary artboard's background and the project fields.
 * The two batch functions put a title on that list, and the import also hides what was visible.
 * Ops refer to positions and states left by the ones before them, so a list has to be applied
 * whole and in order.
 */
#include "release/templates.h"

#include <algorithm>

#include "document/placement_ops.h"
#include "model/ids.h"

namespace murafel {

namespace {

constexpr Constraints kTop{HorizontalConstraint::Center, VerticalConstraint::Top,
                           ScaleConstraint::Fit};
constexpr Constraints kBottom{HorizontalConstraint::Center, VerticalConstraint::Bottom,
                              ScaleConstraint::Fit};
constexpr Constraints kStretch{HorizontalConstraint::Stretch, VerticalConstraint::Stretch,
                               ScaleConstraint::Fit};
constexpr Constraints kLeftMiddle{HorizontalConstraint::Left, VerticalConstraint::Middle,
                                  ScaleConstraint::Fit};
constexpr Constraints kRightMiddle{HorizontalConstraint::Right, VerticalConstraint::Middle,
                                   ScaleConstraint::Fit};

// The paint is left unset here; templateElements adds it once the role and the style's colours are
// known. The 0.075 size never reaches the catalogue, because text() overwrites it each time.
TextStyle baseStyle() {
    TextStyle s;
    s.fontFamily = "Inter";
    s.fontWeight = 800;
    s.italic = false;
    s.fontSize = 0.075;
    s.autoFit = true;
    s.letterSpacing = -0.02;
    s.lineHeight = 1.1;
    s.align = TextAlign::Center;
    s.transform = TextTransform::None;
    s.stroke = std::nullopt;
    s.shadow = std::nullopt;
    return s;
}

// The changes a template text makes to the base style.
struct TextChanges {
    // Not optional, unlike the next three: an entry that leaves it out gets size 0, not the base
    // 0.075. The catalogue names these fields with designated initializers, which must follow
    // declaration order, so reordering them stops it from compiling.
    double size;
    std::optional<int> weight;
    std::optional<double> letterSpacing;
    std::optional<double> lineHeight;
    bool left = false;
    bool upper = false;
    bool muted = false;
};

// An unset optional keeps the base value: {.size = 0.082, .upper = true} stays at weight 800 and
// spacing -0.02. Muted is not part of the style; it travels beside it so that templateElements can
// pick the colour.
TemplateText text(TextRole role, Box box, Constraints constraints, const TextChanges& c) {
    TextStyle s = baseStyle();
    s.fontSize = c.size;
    if (c.weight) s.fontWeight = *c.weight;
    if (c.letterSpacing) s.letterSpacing = *c.letterSpacing;
    if (c.lineHeight) s.lineHeight = *c.lineHeight;
    if (c.left) s.align = TextAlign::Left;
    if (c.upper) s.transform = TextTransform::Uppercase;
    return TemplateText{role, box, constraints, s, c.muted};
}

// The final false is showNames, so these badges carry icons without platform names.
TemplatePlatforms row(Box box, Constraints constraints, double gap) {
    return TemplatePlatforms{box, constraints, BadgeLayout::Row, gap, false};
}

// Entries are filled by position: after the cover box comes the optional pill, then the texts,
// then the optional platform row. A std::nullopt in either place makes templateElements skip that
// element. The first entry doubles as the fallback of templateById.
std::vector<Template> makeCatalog() {
    using R = TextRole;
    std::vector<Template> c;
    // The pill and the availability text are separate boxes that must move together: the text
    // spans x 0.32 to 0.68 and y 0.045 to 0.095, inside the pill's 0.3 to 0.7 and 0.036 to 0.104.
    c.push_back(Template{
        "clasica",
        "Clásica",
        "Portada centrada, título abajo y sello de disponible arriba.",
        {"1-1", "4-5"},
        TemplateBackground::Gradiente,
        TemplateBox{{0.16, 0.13, 0.68, 0.68}, kTop, 0.04},
        TemplateBox{{0.3, 0.036, 0.4, 0.068}, kTop, 0.5},
        {text(R::Availability, {0.32, 0.045, 0.36, 0.05}, kTop,
              {.size = 0.034, .weight = 700, .letterSpacing = 0.18, .upper = true}),
         text(R::Title, {0.08, 0.845, 0.84, 0.09}, kBottom, {.size = 0.082, .upper = true}),
         text(R::Artist, {0.08, 0.935, 0.84, 0.05}, kBottom,
              {.size = 0.046, .weight = 500, .letterSpacing = 0.06, .upper = true, .muted = true})},
        std::nullopt});
    // From the top: badges end at 0.125, the cover runs from 0.18 to 0.74, and the three texts
    // stack from 0.8 to 0.975. The title's bottom, 0.8 + 0.085, is exactly where the artist
    // starts, so a taller title needs the artist moved.
    c.push_back(Template{
        "minimal",
        "Mínima",
        "Portada a sangre difuminada de fondo, texto alineado abajo.",
        {"1-1", "9-16"},
        TemplateBackground::PortadaDifuminada,
        TemplateBox{{0.22, 0.18, 0.56, 0.56}, kTop, 0.5},
        std::nullopt,
        {text(R::Title, {0.06, 0.8, 0.88, 0.085}, kBottom, {.size = 0.072, .letterSpacing = -0.03}),
         text(R::Artist, {0.06, 0.885, 0.88, 0.045}, kBottom,
              {.size = 0.04, .weight = 400, .letterSpacing = 0.02, .muted = true}),
         text(R::Availability, {0.06, 0.935, 0.88, 0.04}, kBottom,
              {.size = 0.028, .weight = 700, .letterSpacing = 0.22, .upper = true})},
        row({0.35, 0.055, 0.3, 0.07}, kTop, 0.08)});
    // The only cover with kStretch. It has to fit between the artist, which ends at 0.31, and the
    // availability line at 0.855; it occupies 0.38 to 0.82.
    c.push_back(Template{
        "cartel",
        "Cartel",
        "Título grande arriba, portada abajo y plataformas en fila.",
        {"2-3", "3-4"},
        TemplateBackground::Solido,
        TemplateBox{{0.12, 0.38, 0.76, 0.44}, kStretch, 0.02},
        std::nullopt,
        {text(R::Title, {0.07, 0.09, 0.86, 0.16}, kTop,
              {.size = 0.105, .lineHeight = 0.98, .left = true, .upper = true}),
         text(R::Artist, {0.07, 0.26, 0.86, 0.05}, kTop,
              {.size = 0.042,
               .weight = 500,
               .letterSpacing = 0.1,
               .left = true,
               .upper = true,
               .muted = true}),
         text(R::Availability, {0.07, 0.855, 0.86, 0.04}, kBottom,
              {.size = 0.03, .weight = 700, .letterSpacing = 0.2, .left = true, .upper = true})},
        row({0.07, 0.9, 0.5, 0.07}, kBottom, 0.06)});
    // The lowest box ends at 0.885 + 0.03 = 0.915, which keeps the bottom 8.5 % of the height
    // free. The badges sit between artist and availability, from 0.815 to 0.865.
    c.push_back(Template{
        "historia",
        "Historia",
        "Para stories y reels: portada arriba, texto abajo y sitio para el pulgar.",
        {"9-16"},
        TemplateBackground::PortadaDifuminada,
        TemplateBox{{0.08, 0.16, 0.84, 0.47}, kTop, 0.03},
        std::nullopt,
        {text(R::Title, {0.08, 0.67, 0.84, 0.08}, kTop, {.size = 0.055, .upper = true}),
         text(R::Artist, {0.08, 0.755, 0.84, 0.04}, kTop,
              {.size = 0.03, .weight = 500, .letterSpacing = 0.08, .upper = true, .muted = true}),
         text(R::Availability, {0.08, 0.885, 0.84, 0.03}, kBottom,
              {.size = 0.022, .weight = 700, .letterSpacing = 0.2, .upper = true})},
        row({0.25, 0.815, 0.5, 0.05}, kBottom, 0.06)});
    // Two columns: the cover ends at x 0.06 + 0.42 = 0.48 and the texts start at 0.54. The cover's
    // 0.12 margin above and below centres it vertically, matching its Middle constraint.
    c.push_back(Template{
        "banner",
        "Banner",
        "Apaisada: portada a la izquierda y los textos a la derecha.",
        {"16-9", "191-1"},
        TemplateBackground::Gradiente,
        TemplateBox{{0.06, 0.12, 0.42, 0.76}, kLeftMiddle, 0.03},
        std::nullopt,
        {text(R::Title, {0.54, 0.3, 0.4, 0.18}, kRightMiddle,
              {.size = 0.13, .lineHeight = 1, .left = true, .upper = true}),
         text(R::Artist, {0.54, 0.5, 0.4, 0.07}, kRightMiddle,
              {.size = 0.06,
               .weight = 500,
               .letterSpacing = 0.08,
               .left = true,
               .upper = true,
               .muted = true}),
         text(R::Availability, {0.54, 0.6, 0.4, 0.05}, kRightMiddle,
              {.size = 0.04, .weight = 700, .letterSpacing = 0.2, .left = true, .upper = true})},
        row({0.54, 0.7, 0.3, 0.1}, kRightMiddle, 0.06)});
    // Neither pill nor platforms. The last text ends at 0.885 + 0.035 = 0.92.
    c.push_back(Template{
        "carrusel",
        "Carrusel",
        "Portada grande y el texto pegado debajo, sin nada al pie.",
        {"3-4", "4-5"},
        TemplateBackground::Solido,
        TemplateBox{{0.1, 0.08, 0.8, 0.62}, kTop, 0.02},
        std::nullopt,
        {text(R::Title, {0.1, 0.73, 0.8, 0.09}, kTop, {.size = 0.07, .left = true, .upper = true}),
         text(R::Artist, {0.1, 0.825, 0.8, 0.05}, kTop,
              {.size = 0.04, .weight = 500, .letterSpacing = 0.06, .left = true, .muted = true}),
         text(R::Availability, {0.1, 0.885, 0.8, 0.035}, kTop,
              {.size = 0.026, .weight = 700, .letterSpacing = 0.2, .left = true, .upper = true})},
        std::nullopt});
    return c;
}

// Lets hex colours be compared whatever their letter case: "#FFFFFF" becomes "#ffffff". Only A to
// Z change, independent of the locale.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Takes a new id on each call, so applying the same template twice gives distinct elements. The
// slot is what later marks the element as replaceable by another template.
Element placed(std::string name, ElementBody body, const Box& box, const Constraints& constraints,
               Slot slot) {
    Element e;
    e.id = newId();
    e.name = std::move(name);
    e.body = std::move(body);
    e.box = box;
    e.constraints = constraints;
    e.rotation = 0;
    e.opacity = 1;
    e.visible = true;
    e.locked = false;
    e.slot = slot;
    return e;
}

// A new role needs its own case: the Free fallback would make templateOperations treat the text as
// the user's own and keep it through later template changes.
Slot slotOf(TextRole role) {
    switch (role) {
        case TextRole::Title:
            return Slot::Title;
        case TextRole::Artist:
            return Slot::Artist;
        case TextRole::Availability:
            return Slot::Availability;
    }
    return Slot::Free;
}

const ArtboardPtr* primaryOf(const Project& project) {
    return findArtboard(project, project.primaryArtboardId);
}

}  // namespace

// Gives views of string literals, valid for the whole run; a value without a case gives an empty
// view.
std::string_view toString(TemplateBackground kind) {
    switch (kind) {
        case TemplateBackground::Gradiente:
            return "gradiente";
        case TemplateBackground::Solido:
            return "solido";
        case TemplateBackground::PortadaDifuminada:
            return "portadaDifuminada";
    }
    return {};
}

std::string_view backgroundLabel(TemplateBackground kind) {
    switch (kind) {
        case TemplateBackground::Gradiente:
            return "Degradado de la portada";
        case TemplateBackground::Solido:
            return "Color liso";
        case TemplateBackground::PortadaDifuminada:
            return "Portada difuminada";
    }
    return {};
}

// Built on the first call and kept until the program ends, so references to its entries, such as
// those from templateById, stay valid.
const std::vector<Template>& templateCatalog() {
    static const std::vector<Template> catalog = makeCatalog();
    return catalog;
}

// An unknown id gives the first entry, "clasica", instead of an error; this relies on the
// catalogue not being empty.
const Template& templateById(std::string_view id) {
    for (const Template& t : templateCatalog())
        if (t.id == id) return t;
    return templateCatalog().front();
}

// The order of the result is the order of insertion: pill, cover, texts, badges. The pill precedes
// the texts so that the availability text gets a higher index than its background. A null cover
// leaves out the image and keeps the rest.
std::vector<Element> templateElements(const Template& t, const Release& release,
                                      const CoverStyle& style, const AssetPtr& cover) {
    std::vector<Element> out;
    const std::string textColor = lowerAscii(style.textColor);
    if (t.pill) {
        ShapeBody shape;
        shape.shape = ShapeKind::Rect;
        shape.fill = SolidPaint{style.textColor};
        shape.stroke = std::nullopt;
        shape.cornerRadius = t.pill->cornerRadius;
        // Shares the Availability slot with its text, so both are removed together when the
        // template changes.
        out.push_back(placed("Fondo de disponible", shape, t.pill->box, t.pill->constraints,
                             Slot::Availability));
    }
    if (t.cover && cover) {
        ImageBody image;
        // Only the id is stored, so the asset must already be in the project when this element is
        // added; templateOperations puts AssetAdd first for that reason.
        image.assetId = cover->id;
        image.effects = ImageEffects{0, 0, 1, std::nullopt};
        image.cornerRadius = t.cover->cornerRadius;
        out.push_back(placed("Portada", image, t.cover->box, t.cover->constraints, Slot::Cover));
    }
    for (const TemplateText& slot : t.texts) {
        std::string color;
        // Tested before muted, because the pill is filled with the text colour itself and the same
        // colour on top would be unreadable.
        if (slot.role == TextRole::Availability && t.pill)
            // Dark text on a light pill, white on a dark one.
            color = textColor.starts_with("#fff") ? std::string(kNearBlackText)
                                                  : std::string(kWhiteText);
        else if (slot.muted)
            color = style.mutedTextColor;
        else
            color = style.textColor;
        TextBody body;
        body.style = slot.style;
        body.style.paint = SolidPaint{color};
        std::string name;
        switch (slot.role) {
            case TextRole::Title:
                name = "Título";
                body.text = release.title;
                break;
            case TextRole::Artist:
                name = "Artista";
                body.text = release.artist;
                break;
            case TextRole::Availability:
                name = "Ya disponible";
                body.text = "Ya disponible";
                break;
        }
        out.push_back(placed(name, body, slot.box, slot.constraints, slotOf(slot.role)));
    }
    if (t.platforms) {
        BadgesBody badges;
        badges.platforms = {Platform::Spotify, Platform::YtMusic};
        badges.layout = t.platforms->layout;
        badges.showNames = t.platforms->showNames;
        badges.gap = t.platforms->gap;
        badges.iconVariant = textColor == "#ffffff" ? IconVariant::White : IconVariant::Black;
        badges.iconTint = std::nullopt;
        badges.labelStyle = std::nullopt;
        out.push_back(placed("Plataformas", badges, t.platforms->box, t.platforms->constraints,
                             Slot::Platforms));
    }
    return out;
}

// The removals and additions count on the positions left by the ops before them. For elements
// [title, free, cover], kept is 1, the removals are at 2 and then 0, and the new elements enter at
// 1, 2 and so on, after the free one.
std::vector<Op> templateOperations(const Project& project, const Template& t,
                                   const Release& release, const CoverStyle& style,
                                   const AssetPtr& cover) {
    std::vector<Op> ops;
    if (cover && project.assets->find(cover->id) == project.assets->end())
        ops.push_back(ops::AssetAdd{cover});
    std::size_t kept = 0;
    for (const ElementPtr& e : project.elements)
        if (e->slot == Slot::Free) ++kept;
    // Back to front, so that a removal does not shift the indices still to be used. Testing i
    // before decrementing also ends the unsigned loop correctly on an empty project.
    for (std::size_t i = project.elements.size(); i-- > 0;) {
        const ElementPtr& e = project.elements[i];
        if (e->slot != Slot::Free) ops.push_back(ops::ElementRemove{e, static_cast<long long>(i)});
    }
    const std::vector<Element> made = templateElements(t, release, style, cover);
    for (std::size_t i = 0; i < made.size(); ++i)
        ops.push_back(ops::ElementAdd{share(made[i]), static_cast<long long>(kept + i)});
    // Without a primary artboard the background is left alone and the other ops still go out. The
    // artboard is edited as a copy, since the op needs both the old and the new state.
    if (const ArtboardPtr* primary = primaryOf(project)) {
        Artboard after = **primary;
        // Only the blurred kind builds its own background, and it needs the cover for it; in the
        // other cases the style's background is used as given.
        if (t.background == TemplateBackground::PortadaDifuminada && cover)
            after.background =
                ImageBackground{cover->id, ImageFit::Cover,
                                ImageEffects{0.09, 0, 0.45, std::nullopt}, std::nullopt};
        else
            after.background = style.background;
        ops.push_back(
            ops::ArtboardUpdate{(*primary)->id, *primary, ArtboardPtr::make(std::move(after))});
    }
    const ProjectFields before = projectFields(project);
    ProjectFields after = before;
    after.release = ReleasePtr::make(release);
    after.templateId = t.id;
    // A name the project already has is kept; the release title only fills a missing one.
    if (!project.name) after.name = release.title;
    if (cover) after.backgroundMeta = BackgroundMeta{cover->id, true};
    ops.push_back(ops::ProjectUpdate{before, after});
    return ops;
}

// Unlike templateChangeBatch, this first hides the visible elements that are not groups, free ones
// included, so the template stands alone on the artboard. Slotted elements are hidden too and then
// removed by the ops that follow.
ops::Batch releaseImportBatch(const Project& project, const Template& t, const Release& release,
                              const CoverStyle& style, const AssetPtr& cover) {
    ops::Batch batch{"Importar «" + release.title + "»", {}};
    // Each hide is computed on the project as the previous ones leave it: two hides that land
    // on the same artboard must each start from the other's result.
    Project current = project;
    if (const ArtboardPtr* primary = primaryOf(project)) {
        for (std::size_t i = 0; i < project.elements.size(); ++i) {
            // Indexed in current, while the bound comes from project: this holds because hiding
            // changes no element's position. The reference must not be used after current is
            // replaced below.
            const ElementPtr& e = current.elements[i];
            if (!e->visible || e->type() == ElementType::Group) continue;
            Op hide = setVisible(current, *primaryOf(current), e, false);
            current = apply(current, hide);
            batch.ops.push_back(std::move(hide));
        }
    }
    // Built from current, not project, so that the removals carry the elements as hidden and the
    // artboard update starts from the state the hides leave.
    for (Op& op : templateOperations(current, t, release, style, cover))
        batch.ops.push_back(std::move(op));
    return batch;
}

// Free elements stay as they are, visible or not; only the slotted ones are replaced.
ops::Batch templateChangeBatch(const Project& project, const Template& t, const Release& release,
                               const CoverStyle& style, const AssetPtr& cover) {
    return ops::Batch{"Aplicar «" + t.name + "»",
                      templateOperations(project, t, release, style, cover)};
}

// Recovers a style from what the project shows, with no cover to analyse. The background passes
// through unchanged; one base colour taken from it decides the text colour, and the muted colour
// mixes the two.
CoverStyle derivedStyle(const Project& project) {
    Background background = defaultBackground();
    if (const ArtboardPtr* primary = primaryOf(project)) background = (*primary)->background;
    // Stays the base for backgrounds with no single colour to read, such as an image or a gradient
    // without stops. A gradient with stops is judged by its first one alone.
    std::string base = "#101014";
    if (const auto* solid = std::get_if<SolidBackground>(&background))
        base = solid->color;
    else if (const auto* gradient = std::get_if<GradientBackground>(&background);
             gradient && !gradient->gradient.stops.empty())
        base = gradient->gradient.stops.front().color;
    const RgbColor baseColor = parseHex(base);
    const std::string text = textColorFor(baseColor);
    return CoverStyle{background, text, toHex(mix(parseHex(text), baseColor, 0.4))};
}

}  // namespace murafel
