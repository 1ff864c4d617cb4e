/*
 * Checks how a template, a release, a cover style and an optional cover asset become poster
 * elements, and how those reach a project. templateElements is tested alone for names, boxes and
 * colours. templateChangeBatch and releaseImportBatch return a batch that the tests apply to the
 * project it was computed from and then invert, expecting the starting project back exactly. The
 * last test goes the other way and derives a style from an existing background. The helpers at the
 * top build small, fixed inputs.
 */
#include "release/templates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/json.h"

namespace murafel {
namespace {

inline void PrintTo(const Project& p, std::ostream* os) { *os << dumpCompact(toJson(p)); }

Release release(std::string title = "Malamente", std::string artist = "Rosalía") {
    Release r;
    r.provider = "appleMusic";
    r.providerId = "1440";
    r.title = std::move(title);
    r.artist = std::move(artist);
    return r;
}

// A fixed style in the form palette extraction gives for a dark cover, so these tests need no
// image. The muted colour is the text colour with an alpha pair added.
CoverStyle darkStyle() {
    Gradient g;
    g.angle = 110;
    g.stops = {{"#4c0b0b", 0}, {"#3a0909", 0.55}, {"#2c0707", 1}};
    return CoverStyle{GradientBackground{g, std::nullopt}, "#ffffff", "#ffffffb0"};
}

// The id is what the image element, the cover background and the background metadata refer to, so
// the tests look for it in all three.
AssetPtr coverAsset(std::string id = "coverasset000001") {
    Asset a;
    a.id = std::move(id);
    a.path = "assets/portada-1440.jpg";
    a.mimeType = "image/jpeg";
    a.width = a.height = 3000;
    a.source = CoverSource{"itunes", "https://is1-ssl.mzstatic.com/x/3000x3000bb.jpg"};
    return AssetPtr::make(a);
}

// Slot::Free marks an element as not belonging to a template, which is what lets it survive a
// template change.
Element freeText(const std::string& text) {
    Element e = makeTextElement(text);
    e.slot = Slot::Free;
    return e;
}

// Passing nullopt gives an unnamed project, which takes its name from the release when a template
// is applied. The elements keep the order they are given in.
Project withElements(const std::vector<Element>& elements,
                     std::optional<std::string> name = "Mi cartel") {
    NewProjectOptions options;
    options.name = std::move(name);
    Project p = newProject(options);
    std::vector<ElementPtr> list;
    for (const auto& e : elements) list.push_back(share(e));
    p.elements = ElementList(list);
    return p;
}

std::vector<std::string> names(const Project& p) {
    std::vector<std::string> out;
    for (const auto& e : p.elements) out.push_back(e->name);
    return out;
}

// Finds the first element of that name, and throws if there is none so that a missing element
// fails the test with its name. The reference points into the project, which must outlive it.
const Element& named(const Project& p, const std::string& name) {
    for (const auto& e : p.elements)
        if (e->name == name) return *e;
    throw std::runtime_error("sin " + name);
}

// Needs a text element with a solid paint; std::get throws for another kind of paint.
std::string paintOf(const Element& e) {
    return std::get<SolidPaint>(e.as<TextBody>()->style.paint).color;
}

TEST(TemplateCatalog, SixTemplatesInTheirOrderAndClasicaForUnknownIds) {
    std::vector<std::string> ids;
    for (const auto& t : templateCatalog()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"clasica", "minimal", "cartel", "historia", "banner",
                                             "carrusel"}));
    EXPECT_EQ(templateById("cartel").name, "Cartel");
    // An unknown or empty id falls back to the first template, so a lookup still yields something
    // usable.
    EXPECT_EQ(templateById("no-existe").id, "clasica");
    EXPECT_EQ(templateById("").id, "clasica");
    EXPECT_EQ(backgroundLabel(templateById("minimal").background), "Portada difuminada");
}

TEST(TemplateElements, EachTemplateMakesItsSlotsInOrder) {
    struct Case {
        const char* id;
        std::vector<std::string> names;
    };
    // The order counts, because the later tests pick elements by index. clasica has one extra
    // element, the pill, placed first and ahead of its text, so its title is at 3 and its artist
    // at 4. In minimal the title is at 1, the availability line at 3 and the badges at 4. carrusel
    // has no platform badges.
    const std::vector<Case> cases{
        {"clasica", {"Fondo de disponible", "Portada", "Ya disponible", "Título", "Artista"}},
        {"minimal", {"Portada", "Título", "Artista", "Ya disponible", "Plataformas"}},
        {"cartel", {"Portada", "Título", "Artista", "Ya disponible", "Plataformas"}},
        {"historia", {"Portada", "Título", "Artista", "Ya disponible", "Plataformas"}},
        {"banner", {"Portada", "Título", "Artista", "Ya disponible", "Plataformas"}},
        {"carrusel", {"Portada", "Título", "Artista", "Ya disponible"}},
    };
    for (const auto& c : cases) {
        const auto made =
            templateElements(templateById(c.id), release(), darkStyle(), coverAsset());
        std::vector<std::string> got;
        for (const auto& e : made) {
            got.push_back(e.name);
            // A template element must not be Free, or the next template change would keep it as if
            // the user had added it.
            EXPECT_NE(e.slot, Slot::Free) << c.id << " " << e.name;
            EXPECT_TRUE(e.visible && !e.locked && e.opacity == 1 && e.rotation == 0);
        }
        EXPECT_EQ(got, c.names) << c.id;
    }
}

TEST(TemplateElements, ClasicaInDetail) {
    const auto made =
        templateElements(templateById("clasica"), release(), darkStyle(), coverAsset());
    const Element& pill = made[0];
    EXPECT_EQ(pill.slot, Slot::Availability);
    // The pill is centred across the width: 0.3 + 0.4 / 2 = 0.5.
    EXPECT_EQ(pill.box, (Box{0.3, 0.036, 0.4, 0.068}));
    // The pill is filled with the style's text colour, so the text on it needs a contrasting
    // colour of its own.
    EXPECT_EQ(pill.as<ShapeBody>()->fill, std::optional<Paint>(SolidPaint{"#ffffff"}));
    EXPECT_EQ(pill.as<ShapeBody>()->cornerRadius, 0.5);
    const Element& cover = made[1];
    EXPECT_EQ(cover.as<ImageBody>()->assetId, "coverasset000001");
    EXPECT_EQ(cover.as<ImageBody>()->cornerRadius, 0.04);
    EXPECT_EQ(cover.constraints, (Constraints{HorizontalConstraint::Center, VerticalConstraint::Top,
                                              ScaleConstraint::Fit}));
    const Element& title = made[3];
    EXPECT_EQ(title.as<TextBody>()->text, "Malamente");
    const TextStyle& s = title.as<TextBody>()->style;
    EXPECT_EQ(s.fontFamily, "Inter");
    EXPECT_EQ(s.fontWeight, 800);
    EXPECT_EQ(s.fontSize, 0.082);
    EXPECT_EQ(s.letterSpacing, -0.02);
    EXPECT_EQ(s.lineHeight, 1.1);
    // Capitals are a matter of style; the stored text above keeps the spelling of the release.
    EXPECT_EQ(s.transform, TextTransform::Uppercase);
    EXPECT_EQ(title.constraints.vertical, VerticalConstraint::Bottom);
    EXPECT_EQ(paintOf(title), "#ffffff");
    EXPECT_EQ(paintOf(made[4]), "#ffffffb0");  // the artist is muted
    EXPECT_EQ(made[4].as<TextBody>()->text, "Rosalía");
    EXPECT_EQ(made[2].as<TextBody>()->text, "Ya disponible");
}

TEST(TemplateElements, TextOnThePillAndBadgesFollowTheTextColour) {
    struct Case {
        const char* textColor;
        const char* onPill;
        IconVariant icons;
    };
    // Two different rules meet here. Text on the pill follows how light the pill is, so both light
    // colours get dark text. The badges ask whether the text colour is exactly white, ignoring
    // case, so #fffff0 already switches them to black.
    const Case cases[] = {
        {"#FFFFFF", "#0b0b10", IconVariant::White},  // capitals count as white
        {"#fffff0", "#0b0b10", IconVariant::Black},  // light, but not exactly white
        {"#0b0b10", "#ffffff", IconVariant::Black},
    };
    for (const auto& c : cases) {
        CoverStyle style = darkStyle();
        style.textColor = c.textColor;
        const auto clasica =
            templateElements(templateById("clasica"), release(), style, coverAsset());
        EXPECT_EQ(paintOf(clasica[2]), c.onPill) << c.textColor;
        const auto minimal =
            templateElements(templateById("minimal"), release(), style, coverAsset());
        // Without a pill the availability line takes the text colour.
        EXPECT_EQ(paintOf(minimal[3]), c.textColor);
        const BadgesBody* badges = minimal[4].as<BadgesBody>();
        EXPECT_EQ(badges->iconVariant, c.icons) << c.textColor;
        EXPECT_EQ(badges->platforms, (std::vector<Platform>{Platform::Spotify, Platform::YtMusic}));
        EXPECT_EQ(badges->gap, 0.08);
        EXPECT_FALSE(badges->showNames);
    }
}

TEST(TemplateOperations, ReplacesEarlierTemplateElementsAndKeepsFreeOnesInOneUndoableBatch) {
    // Three free elements among the five of an earlier template.
    Project before = withElements({});
    const auto earlier =
        templateElements(templateById("clasica"), release("Antes"), darkStyle(), coverAsset());
    // Free and template elements are interleaved on purpose, so the check below can tell whether
    // the free ones keep their order among themselves.
    std::vector<Element> mixed{freeText("uno"), earlier[0], earlier[1],       freeText("dos"),
                               earlier[2],      earlier[3], freeText("tres"), earlier[4]};
    before = withElements(mixed);
    // The batch is computed from this project and applied to the same one, which is what makes the
    // exact undo below possible.
    const ops::Batch batch =
        templateChangeBatch(before, templateById("clasica"), release(), darkStyle(), coverAsset());
    EXPECT_EQ(batch.label, "Aplicar «Clásica»");
    const Project after = apply(before, batch);
    // The free elements come first and the new template elements follow as one block. The five
    // earlier ones are gone, and the title check below confirms that the new element took the
    // place of the one that said "Antes".
    EXPECT_EQ(names(after),
              (std::vector<std::string>{"uno", "dos", "tres", "Fondo de disponible", "Portada",
                                        "Ya disponible", "Título", "Artista"}));
    EXPECT_EQ(named(after, "Título").as<TextBody>()->text, "Malamente");
    EXPECT_EQ(after.templateId, "clasica");
    EXPECT_EQ(after.release->title, "Malamente");
    EXPECT_EQ(after.name, "Mi cartel");  // a named project keeps its name
    EXPECT_EQ(after.assets->count("coverasset000001"), 1u);
    EXPECT_EQ(after.backgroundMeta, (BackgroundMeta{"coverasset000001", true}));
    // The background goes to the primary artboard, in the form the style gives it, because clasica
    // does not use the blurred cover.
    EXPECT_EQ(primaryArtboard(after)->background, darkStyle().background);
    // Undo has to bring back the interleaved order, the earlier elements, the old background and
    // the project data in one step.
    EXPECT_EQ(apply(after, invert(batch)), before);
}

TEST(TemplateOperations, MinimalTakesTheBlurredCoverOrTheStyleWithoutOne) {
    const Project project = withElements({}, std::nullopt);
    const Project withCover =
        apply(project, templateChangeBatch(project, templateById("minimal"), release(), darkStyle(),
                                           coverAsset()));
    const auto& image = std::get<ImageBackground>(primaryArtboard(withCover)->background);
    EXPECT_EQ(image.assetId, "coverasset000001");
    EXPECT_EQ(image.fit, ImageFit::Cover);
    EXPECT_EQ(image.effects, (ImageEffects{0.09, 0, 0.45, std::nullopt}));
    EXPECT_EQ(withCover.name, "Malamente");  // an unnamed project takes the title

    // The same template without a cover falls back to the background of the style, makes no cover
    // element, adds no asset and leaves the background metadata alone.
    const Project noCover = apply(project, templateChangeBatch(project, templateById("minimal"),
                                                               release(), darkStyle(), nullptr));
    EXPECT_EQ(primaryArtboard(noCover)->background, darkStyle().background);
    const auto made = names(noCover);
    EXPECT_EQ(std::count(made.begin(), made.end(), "Portada"), 0);
    EXPECT_EQ(noCover.backgroundMeta, project.backgroundMeta);
    EXPECT_TRUE(noCover.assets->empty());
}

TEST(TemplateOperations, OtherArtboardsKeepTheirBackground) {
    Project project = withElements({});
    Artboard story =
        makeArtboard(*findArtboardFormat("9-16"), SolidBackground{"#123456", std::nullopt});
    // Appended after the primary artboard, so it sits at index 1.
    project.artboards.push_back(ArtboardPtr::make(story));
    const Project after = apply(project, templateChangeBatch(project, templateById("banner"),
                                                             release(), darkStyle(), coverAsset()));
    EXPECT_EQ(after.artboards[1]->background, story.background);
}

TEST(ReleaseImport, HidesWhatWasVisibleButNotGroupsAndReplacesTemplateElements) {
    Element a = freeText("visible");
    Element b = freeText("ya oculto");
    b.visible = false;
    Element child = freeText("hijo");
    Element group = makeGroupElement({child.id}, Box{0, 0, 1, 1});
    // Without a cover asset the earlier template has no cover element, so earlier[0] is the pill
    // and earlier[1] the availability text. Both are replaced by the import.
    const auto earlier =
        templateElements(templateById("clasica"), release("Antes"), darkStyle(), nullptr);
    Project before = withElements({a, b, child, group, earlier[0], earlier[1]});
    // An override on the primary artboard decides there: the hide goes into it.
    Artboard primary = *primaryArtboard(before);
    // The override says visible, and it outranks the element's own flag on this artboard. Hiding
    // the element itself would change nothing here.
    primary.overrides[a.id] = OverridePtr::make(ArtboardOverride{std::nullopt, true});
    before.artboards[0] = ArtboardPtr::make(primary);

    const ops::Batch batch =
        releaseImportBatch(before, templateById("clasica"), release(), darkStyle(), coverAsset());
    EXPECT_EQ(batch.label, "Importar «Malamente»");
    const Project after = apply(before, batch);
    // The import hides free elements but leaves them in the list, so the user can show them again.
    EXPECT_EQ(names(after), (std::vector<std::string>{"visible", "ya oculto", "hijo", "Grupo",
                                                      "Fondo de disponible", "Portada",
                                                      "Ya disponible", "Título", "Artista"}));
    EXPECT_FALSE(*primaryArtboard(after)->overrides.at(a.id)->visible);
    EXPECT_FALSE(named(after, "hijo").visible);
    // The group stays visible because its child is hidden on its own; hiding both would take two
    // steps to bring the child back.
    EXPECT_TRUE(named(after, "Grupo").visible);
    // Undo restores the override and the visible flags as they were, so the element that was
    // hidden from the start stays hidden.
    EXPECT_EQ(apply(after, invert(batch)), before);
}

TEST(DerivedStyle, ComesFromThePrimaryBackground) {
    struct Case {
        const char* name;
        Background background;
        const char* text;
        const char* muted;
    };
    Gradient light;
    light.stops = {{"#f0f0f0", 0}, {"#000000", 1}};
    // The muted colour is opaque, a mix of 60% text and 40% background: for the dark solid 16 +
    // 0.6 × (255 - 16) is 159, or 9f, and for white 255 - 0.6 × (255 - 11) is 109, or 6d. A
    // gradient is judged by its first stop, so the light one gets dark text although it ends in
    // black. An image or a transparent background has no colour to read and gives the same values
    // as #101014.
    const std::vector<Case> cases{
        {"dark solid", SolidBackground{"#101014", std::nullopt}, "#ffffff", "#9f9fa1"},
        {"light gradient", GradientBackground{light, std::nullopt}, "#0b0b10", "#67676a"},
        {"image", ImageBackground{"x", ImageFit::Cover, {}, std::nullopt}, "#ffffff", "#9f9fa1"},
        {"transparent", TransparentBackground{}, "#ffffff", "#9f9fa1"},
        {"three-digit colour", SolidBackground{"#fff", std::nullopt}, "#0b0b10", "#6d6d70"},
    };
    for (const auto& c : cases) {
        Project p = withElements({});
        // Artboards are held through a shared pointer, so the test edits a copy and puts a new
        // pointer in its place.
        Artboard primary = *primaryArtboard(p);
        primary.background = c.background;
        p.artboards[0] = ArtboardPtr::make(primary);
        const CoverStyle style = derivedStyle(p);
        // The background is passed through unchanged, even for the kinds that offer no colour to
        // judge.
        EXPECT_EQ(style.background, c.background) << c.name;
        EXPECT_EQ(style.textColor, c.text) << c.name;
        EXPECT_EQ(style.mutedTextColor, c.muted) << c.name;
    }
}

}  // namespace
}  // namespace murafel
