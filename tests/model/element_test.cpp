// Element factories, sticker finishes, switch-on values, labels and the element signature.

#include "model/element.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/json.h"
#include "model/labels.h"
#include "model/test_support.h"

namespace murafel {
namespace {

using testing::isIdText;

// Room for rounding in boxes that a factory computes. Boxes that are passed in and only stored are
// compared exactly instead.
constexpr double kEps = 1e-12;

void expectBoxNear(const Box& actual, const Box& expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps);
    EXPECT_NEAR(actual.y, expected.y, kEps);
    EXPECT_NEAR(actual.width, expected.width, kEps);
    EXPECT_NEAR(actual.height, expected.height, kEps);
}

// What every factory gives unless its own rules say otherwise.
void expectCommonDefaults(const Element& e, Slot slot = Slot::Free, Constraints constraints = {}) {
    // The id differs on every call, so only its form can be checked.
    EXPECT_TRUE(isIdText(e.id)) << e.id;
    EXPECT_EQ(e.rotation, 0);
    EXPECT_EQ(e.opacity, 1);
    EXPECT_TRUE(e.visible);
    EXPECT_FALSE(e.locked);
    EXPECT_EQ(e.slot, slot);
    EXPECT_EQ(e.constraints, constraints);
    EXPECT_FALSE(e.animation.has_value());
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(TextFactory, Defaults) {
    const Element e = makeTextElement("Nuevo single");
    expectCommonDefaults(e);
    EXPECT_EQ(e.type(), ElementType::Text);
    EXPECT_EQ(e.name, "Nuevo single");
    ASSERT_NE(e.as<TextBody>(), nullptr);
    const TextBody& t = *e.as<TextBody>();
    EXPECT_EQ(t.text, "Nuevo single");
    const TextStyle& s = t.style;
    EXPECT_EQ(s.fontFamily, "Inter");
    EXPECT_EQ(s.fontWeight, 700);
    EXPECT_FALSE(s.italic);
    EXPECT_DOUBLE_EQ(s.fontSize, 0.06);
    EXPECT_TRUE(s.autoFit);
    EXPECT_EQ(s.letterSpacing, 0);
    EXPECT_DOUBLE_EQ(s.lineHeight, 1.2);
    EXPECT_EQ(s.align, TextAlign::Center);
    EXPECT_EQ(s.transform, TextTransform::None);
    EXPECT_EQ(s.paint, Paint{SolidPaint{"#ffffff"}});
    EXPECT_FALSE(s.stroke.has_value());
    EXPECT_FALSE(s.shadow.has_value());
    // Box values are fractions of the artboard, and this one is centred: (1 - 0.7) / 2 = 0.15 and
    // (1 - 0.12) / 2 = 0.44.
    expectBoxNear(e.box, {0.15, 0.44, 0.7, 0.12});
}

TEST(TextFactory, NameIsTheTrimmedTextOrTexto) {
    struct Case {
        std::string text, name;
    };
    // Only the ends are trimmed, so a line break inside the text stays in the name. Text that is
    // empty or all blanks leaves nothing to name the element by and falls back to "Texto".
    const std::vector<Case> cases = {
        {"  Hola  ", "Hola"}, {"\tYa disponible\n", "Ya disponible"}, {"", "Texto"},
        {"   ", "Texto"},     {"Dos\nlíneas", "Dos\nlíneas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Element e = makeTextElement(c.text);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.as<TextBody>()->text, c.text) << "the stored text keeps its blanks";
    }
}

TEST(TextFactory, OptionsReplaceNameAndBox) {
    const Box box{0.1, 0.2, 0.3, 0.4};
    const Element e = makeTextElement("Hola", {.name = "Título", .box = box});
    EXPECT_EQ(e.name, "Título");
    EXPECT_EQ(e.box, box);
    EXPECT_EQ(e.as<TextBody>()->text, "Hola");
}

TEST(Factories, EveryCallGivesAFreshId) {
    // Both calls in each pair take the same arguments, so the id cannot be derived from the
    // content.
    EXPECT_NE(makeTextElement("a").id, makeTextElement("a").id);
    EXPECT_NE(makeShapeElement(ShapeKind::Rect).id, makeShapeElement(ShapeKind::Rect).id);
    EXPECT_NE(makeBadgesElement().id, makeBadgesElement().id);
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(ShapeFactory, DefaultsPerKind) {
    struct Case {
        ShapeKind kind;
        std::string name;
        std::optional<Paint> fill;
        std::optional<TextStroke> stroke;
        Box box;
    };
    // Fill and stroke are optional, and nullopt here asserts that they are absent. The line keeps
    // the left, top and width of the other shapes but is only 0.02 high, so its middle is at 0.36
    // of the height and not at 0.5.
    const std::vector<Case> cases = {
        {ShapeKind::Rect,
         "Rectángulo",
         Paint{SolidPaint{"#ffffff"}},
         std::nullopt,
         {0.3, 0.35, 0.4, 0.3}},
        {ShapeKind::Ellipse,
         "Elipse",
         Paint{SolidPaint{"#ffffff"}},
         std::nullopt,
         {0.3, 0.35, 0.4, 0.3}},
        // A line is drawn by its stroke alone, in a thin box.
        {ShapeKind::Line,
         "Línea",
         std::nullopt,
         TextStroke{"#ffffff", 0.006},
         {0.3, 0.35, 0.4, 0.02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Element e = makeShapeElement(c.kind);
        expectCommonDefaults(e);
        EXPECT_EQ(e.type(), ElementType::Shape);
        EXPECT_EQ(e.name, c.name);
        ASSERT_NE(e.as<ShapeBody>(), nullptr);
        const ShapeBody& s = *e.as<ShapeBody>();
        EXPECT_EQ(s.shape, c.kind);
        EXPECT_EQ(s.fill, c.fill);
        EXPECT_EQ(s.stroke, c.stroke);
        EXPECT_EQ(s.cornerRadius, 0);
        expectBoxNear(e.box, c.box);
    }
}

TEST(ShapeFactory, OptionsReplaceNameAndBox) {
    const Element e =
        makeShapeElement(ShapeKind::Line, {.name = "Raya", .box = Box{0, 0.5, 1, 0.01}});
    EXPECT_EQ(e.name, "Raya");
    EXPECT_EQ(e.box, (Box{0, 0.5, 1, 0.01}));
}

// ---------------------------------------------------------------------------------------------
// Images

TEST(ImageFactory, FitsTheImageCentred) {
    struct Case {
        std::string what;
        double imageAspect, artboardAspect, fraction;
        Box expected;
    };
    // Aspects are width divided by height. Sizes are worked out with the board's height as 1 and
    // its width as the board's aspect; widths are then divided by that aspect to become fractions
    // of the board.
    const double wide = 16.0 / 9.0;
    // The image gets the largest size that fits in the given fraction of both sides. In the first
    // row 0.7 of the width is reached first, which makes the height 0.7 / 2 = 0.35. In the last,
    // the board is 0.5625 wide, half of that is 0.28125, and dividing by 16/9 gives a height of
    // about 0.158. What is left over is split evenly on both sides.
    const std::vector<Case> cases = {
        {"aspect 2 on 1:1", 2, 1, 0.7, {0.15, 0.325, 0.7, 0.35}},
        // 0.35 high-units wide on a 16:9 board, 0.7 high.
        {"aspect 0.5 on 16:9", 0.5, wide, 0.7, {(wide - 0.35) / 2 / wide, 0.15, 0.35 / wide, 0.7}},
        {"square on 1:1", 1, 1, 0.7, {0.15, 0.15, 0.7, 0.7}},
        // Wide image on a tall board: limited by the board's width.
        {"16:9 image on 9:16 at 0.5",
         wide,
         9.0 / 16.0,
         0.5,
         {0.25, (1 - 0.5 * (9.0 / 16.0) / wide) / 2, 0.5, 0.5 * (9.0 / 16.0) / wide}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Element e = makeImageElement("asset1", c.imageAspect, c.artboardAspect, c.fraction);
        expectBoxNear(e.box, c.expected);
    }
}

TEST(ImageFactory, Defaults) {
    // With no fraction given, the box must equal the first row of the table above, which passes
    // 0.7.
    const Element e = makeImageElement("asset1", 2, 1);  // default fraction 0.7
    expectCommonDefaults(e);
    EXPECT_EQ(e.type(), ElementType::Image);
    EXPECT_EQ(e.name, "Imagen");
    ASSERT_NE(e.as<ImageBody>(), nullptr);
    const ImageBody& img = *e.as<ImageBody>();
    EXPECT_EQ(img.assetId, "asset1");
    EXPECT_EQ(img.effects, (ImageEffects{0, 0, 1, std::nullopt}));
    EXPECT_EQ(img.cornerRadius, 0);
    expectBoxNear(e.box, {0.15, 0.325, 0.7, 0.35});

    // The two options are independent: a name can be given while the box is left empty.
    const Element named =
        makeImageElement("asset1", 2, 1, 0.7, {.name = "Portada", .box = std::nullopt});
    EXPECT_EQ(named.name, "Portada");
}

TEST(CentredBox, CentresAGivenSize) {
    expectBoxNear(centredBox(0.5, 0.5, 1), {0.25, 0.25, 0.5, 0.5});
    // The width is in units of the board's height: 1.0 on a board of aspect 2 covers half of its
    // width, so this box equals the one above.
    expectBoxNear(centredBox(1.0, 0.5, 2), {0.25, 0.25, 0.5, 0.5});
}

// ---------------------------------------------------------------------------------------------
// Stickers

const StickerSpec kHeart{"corazon", "Corazón", 200, 100, true};
// The opposite of kHeart on two counts: a square view box, and a last field of false, which makes
// the factory leave the tint empty.
const StickerSpec kFlame{"llama", "Llama", 100, 100, false};

TEST(StickerFactory, SizeFromViewBox) {
    const Element e = makeStickerElement(kHeart, 1.0);  // fraction 0.22
    // 0.22 high, 0.44 wide (view box 2:1), centred.
    expectBoxNear(e.box, {0.28, 0.39, 0.44, 0.22});

    // The fraction sets the height. The square sticker is 0.4 high and 0.4 units wide, and 0.4 / 2
    // = 0.2 of this board's width.
    const Element onWide = makeStickerElement(kFlame, 2.0, 0.4);
    expectBoxNear(onWide.box, {0.4, 0.3, 0.2, 0.4});
}

TEST(StickerFactory, Defaults) {
    // The last field of the spec decides the tint: kHeart has true and starts out white, while
    // kFlame has false and gets no tint at all.
    const Element mono = makeStickerElement(kHeart, 1.0);
    expectCommonDefaults(mono);
    EXPECT_EQ(mono.type(), ElementType::Sticker);
    EXPECT_EQ(mono.name, "Corazón");
    ASSERT_NE(mono.as<StickerBody>(), nullptr);
    EXPECT_EQ(mono.as<StickerBody>()->stockId, "corazon");
    EXPECT_EQ(mono.as<StickerBody>()->tint, "#ffffff");
    // With no finish asked for, the sticker has neither outline nor shadow, which is what Plano
    // stands for.
    EXPECT_FALSE(mono.as<StickerBody>()->outline.has_value());
    EXPECT_FALSE(mono.as<StickerBody>()->shadow.has_value());

    const Element coloured = makeStickerElement(kFlame, 1.0);
    EXPECT_EQ(coloured.name, "Llama");
    EXPECT_FALSE(coloured.as<StickerBody>()->tint.has_value());
}

TEST(StickerFinishes, Values) {
    // The values are spelled out because a sticker stores only its outline and shadow, not the
    // name of its finish. If the table behind stickerFinishValues() changes, stickers made earlier
    // no longer match the finish they were given.
    const StickerOutline white{"#ffffff", 0.007};
    const DropShadow pegatina{"#00000059", 0.012, 0.003, 0.005};
    const DropShadow sombra{"#00000066", 0.016, 0.004, 0.007};

    const FinishValues plano = stickerFinishValues(StickerFinish::Plano);
    EXPECT_FALSE(plano.outline.has_value());
    EXPECT_FALSE(plano.shadow.has_value());
    const FinishValues peg = stickerFinishValues(StickerFinish::Pegatina);
    EXPECT_EQ(peg.outline, white);
    EXPECT_EQ(peg.shadow, pegatina);
    const FinishValues som = stickerFinishValues(StickerFinish::Sombra);
    EXPECT_FALSE(som.outline.has_value());
    EXPECT_EQ(som.shadow, sombra);
}

TEST(StickerFinishes, FactoryAppliesTheFinish) {
    // A round trip for every finish used in this suite: the factory writes the values and
    // currentStickerFinish() must recognise them again.
    for (StickerFinish f : {StickerFinish::Plano, StickerFinish::Pegatina, StickerFinish::Sombra}) {
        SCOPED_TRACE(std::string(toString(f)));
        const Element e = makeStickerElement(kHeart, 1.0, 0.22, f);
        const FinishValues v = stickerFinishValues(f);
        EXPECT_EQ(e.as<StickerBody>()->outline, v.outline);
        EXPECT_EQ(e.as<StickerBody>()->shadow, v.shadow);
        EXPECT_EQ(currentStickerFinish(*e.as<StickerBody>()), f);
    }
}

TEST(StickerFinishes, CurrentOnlyWhenBothMatchExactly) {
    const auto peg = stickerFinishValues(StickerFinish::Pegatina);
    const auto som = stickerFinishValues(StickerFinish::Sombra);
    struct Case {
        std::string what;
        std::optional<StickerOutline> outline;
        std::optional<DropShadow> shadow;
        std::optional<StickerFinish> expected;
    };
    // Copies of real finish values with a single field changed: dy goes from 0.007 to 0.008 here,
    // and the outline colour from white to red below. Either is enough to make the sticker match
    // no finish, as nothing is rounded or matched to the nearest.
    DropShadow nudged = *som.shadow;
    nudged.dy = 0.008;
    StickerOutline red = *peg.outline;
    red.color = "#ff0000";
    // Both parts have to come from the same finish. The outline of Pegatina with the shadow of
    // Sombra gives nullopt though each part is known, and so does either part of Pegatina alone.
    // Having neither part is a match, for Plano.
    const std::vector<Case> cases = {
        {"none", std::nullopt, std::nullopt, StickerFinish::Plano},
        {"pegatina", peg.outline, peg.shadow, StickerFinish::Pegatina},
        {"sombra", std::nullopt, som.shadow, StickerFinish::Sombra},
        {"outline without shadow", peg.outline, std::nullopt, std::nullopt},
        {"outline with the sombra shadow", peg.outline, som.shadow, std::nullopt},
        {"pegatina shadow alone", std::nullopt, peg.shadow, std::nullopt},
        {"shadow moved", std::nullopt, nudged, std::nullopt},
        {"outline recoloured", red, peg.shadow, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly, not through the factory, so that pairs no finish produces can be tried.
        StickerBody s{"corazon", "#ffffff", c.outline, c.shadow};
        EXPECT_EQ(currentStickerFinish(s), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Platform badges and groups

TEST(BadgesFactory, Defaults) {
    const Element e = makeBadgesElement();
    // Badges are the one kind tested here that does not start with the free slot and default
    // constraints.
    expectCommonDefaults(
        e, Slot::Platforms,
        {HorizontalConstraint::Center, VerticalConstraint::Bottom, ScaleConstraint::Fit});
    EXPECT_EQ(e.type(), ElementType::PlatformBadges);
    EXPECT_EQ(e.name, "Plataformas");
    ASSERT_NE(e.as<BadgesBody>(), nullptr);
    const BadgesBody& b = *e.as<BadgesBody>();
    // Order matters in this list: it is part of the element's signature, as the swapped case
    // further down shows.
    EXPECT_EQ(b.platforms, (std::vector<Platform>{Platform::Spotify, Platform::YtMusic}));
    EXPECT_EQ(b.layout, BadgeLayout::Row);
    EXPECT_FALSE(b.showNames);
    EXPECT_DOUBLE_EQ(b.gap, 0.04);
    EXPECT_EQ(b.iconVariant, IconVariant::White);
    EXPECT_FALSE(b.iconTint.has_value());
    EXPECT_FALSE(b.labelStyle.has_value());
    // Centred across the board and low on it, from 0.78 to 0.86 of the height, in keeping with the
    // centre and bottom constraints.
    expectBoxNear(e.box, {0.15, 0.78, 0.7, 0.08});
}

TEST(GroupFactory, Defaults) {
    // Children are given by id only. The factory gets no elements to measure, so the caller has to
    // supply the box, and it is kept exactly as given.
    std::vector<std::string> children{"a", "b"};
    const Box box{0.1, 0.1, 0.5, 0.5};
    const Element g = makeGroupElement(children, box);
    expectCommonDefaults(g);
    EXPECT_EQ(g.type(), ElementType::Group);
    EXPECT_EQ(g.name, "Grupo");
    EXPECT_EQ(g.box, box);
    ASSERT_NE(g.as<GroupBody>(), nullptr);
    EXPECT_EQ(g.as<GroupBody>()->children, children);

    EXPECT_EQ(makeGroupElement(children, box, "Cabecera").name, "Cabecera");
}

// ---------------------------------------------------------------------------------------------
// Values of sub-records switched on in the inspector

TEST(SwitchOnDefaults, Values) {
    // These are separate from what the factories give. A shape stroke switched on is 0.004 wide,
    // while a new line starts with 0.006, so changing one does not change the other.
    EXPECT_EQ(defaultTextStroke(), (TextStroke{"#000000", 0.004}));
    EXPECT_EQ(defaultTextShadow(), (DropShadow{"#000000b3", 0.012, 0, 0.006}));
    EXPECT_EQ(defaultShapeFill(), Paint{SolidPaint{"#ffffff"}});
    EXPECT_EQ(defaultShapeStroke(), (TextStroke{"#ffffff", 0.004}));
    EXPECT_EQ(defaultImageTint(), (ColorVeil{"#000000", 0.35}));
}

// ---------------------------------------------------------------------------------------------
// Labels

TEST(Labels, SpanishTexts) {
    // label() is overloaded on the enum type, so the same word can serve two enums: "Pegatina"
    // names both the sticker element and one of its finishes. The comparisons are exact, accents
    // and capitals included.
    EXPECT_EQ(label(ElementType::Text), "Texto");
    EXPECT_EQ(label(ElementType::Image), "Imagen");
    EXPECT_EQ(label(ElementType::Shape), "Forma");
    EXPECT_EQ(label(ElementType::Sticker), "Pegatina");
    EXPECT_EQ(label(ElementType::PlatformBadges), "Plataformas");
    EXPECT_EQ(label(ElementType::Group), "Grupo");

    EXPECT_EQ(label(ShapeKind::Rect), "Rectángulo");
    EXPECT_EQ(label(ShapeKind::Ellipse), "Elipse");
    EXPECT_EQ(label(ShapeKind::Line), "Línea");

    EXPECT_EQ(label(TextAlign::Left), "Izquierda");
    EXPECT_EQ(label(TextAlign::Center), "Centro");
    EXPECT_EQ(label(TextAlign::Right), "Derecha");

    EXPECT_EQ(label(TextTransform::None), "Normal");
    EXPECT_EQ(label(TextTransform::Uppercase), "MAYÚSCULAS");
    EXPECT_EQ(label(TextTransform::Lowercase), "minúsculas");

    EXPECT_EQ(label(BadgeLayout::Row), "Fila");
    EXPECT_EQ(label(BadgeLayout::Column), "Columna");
    EXPECT_EQ(label(BadgeLayout::Grid), "Cuadrícula");

    EXPECT_EQ(label(IconVariant::Brand), "Color de marca");
    EXPECT_EQ(label(IconVariant::Black), "Negro");
    EXPECT_EQ(label(IconVariant::White), "Blanco");

    EXPECT_EQ(label(StickerFinish::Plano), "Sin borde");
    EXPECT_EQ(label(StickerFinish::Pegatina), "Pegatina");
    EXPECT_EQ(label(StickerFinish::Sombra), "Solo sombra");

    EXPECT_EQ(label(Orientation::Vertical), "Vertical");
    EXPECT_EQ(label(Orientation::Horizontal), "Horizontal");

    EXPECT_EQ(label(ImageFit::Cover), "Llenar (recorta)");
    EXPECT_EQ(label(ImageFit::Contain), "Encajar entera");
    EXPECT_EQ(label(ImageFit::Fill), "Estirar");

    EXPECT_EQ(label(HorizontalConstraint::Left), "A la izquierda");
    EXPECT_EQ(label(HorizontalConstraint::Center), "Al centro");
    EXPECT_EQ(label(HorizontalConstraint::Right), "A la derecha");
    // Stretch exists on both axes with a different text for each, so the horizontal and vertical
    // enums need their own overloads.
    EXPECT_EQ(label(HorizontalConstraint::Stretch), "De lado a lado");
    EXPECT_EQ(label(VerticalConstraint::Top), "Arriba");
    EXPECT_EQ(label(VerticalConstraint::Middle), "En medio");
    EXPECT_EQ(label(VerticalConstraint::Bottom), "Abajo");
    EXPECT_EQ(label(VerticalConstraint::Stretch), "De arriba abajo");
    EXPECT_EQ(label(ScaleConstraint::Fit), "Que quepa");
    EXPECT_EQ(label(ScaleConstraint::Height), "Con el alto");
    EXPECT_EQ(label(ScaleConstraint::Width), "Con el ancho");

    // The label depends on the kind of background alone; default-made gradient and image
    // backgrounds are enough to get it.
    EXPECT_EQ(backgroundLabel(TransparentBackground{}), "Sin fondo");
    EXPECT_EQ(backgroundLabel(SolidBackground{"#000000", std::nullopt}), "Color");
    EXPECT_EQ(backgroundLabel(GradientBackground{}), "Degradado");
    EXPECT_EQ(backgroundLabel(ImageBackground{}), "Imagen");
}

TEST(Labels, PlatformNamesInInspectorOrder) {
    // Each pair holds the stored name, then the name shown to the user. Stored names are part of
    // the badges' signature, so changing one changes more than a text on screen.
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        {"spotify", "Spotify"}, {"ytmusic", "YouTube Music"},    {"appleMusic", "Apple Music"},
        {"youtube", "YouTube"}, {"amazonMusic", "Amazon Music"}, {"deezer", "Deezer"},
        {"tidal", "TIDAL"},     {"soundcloud", "SoundCloud"},    {"bandcamp", "Bandcamp"},
    };
    // Table entries run the other way from a plain lookup by name: the enum value first, its
    // stored name second.
    const auto& table = EnumNames<Platform>::table;
    // Fatal because the loop indexes the table by the expected size. It also makes a platform
    // added to the table fail here until its name is listed above.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].second, expected[i].first);
        EXPECT_EQ(platformName(table[i].first), expected[i].second) << expected[i].first;
    }
}

// ---------------------------------------------------------------------------------------------
// Signature

// A text element with every content field set away from the defaults.
Element richText() {
    Element e = makeTextElement("Ya disponible");
    // A reference into the element's body; std::get throws if the body holds another kind.
    auto& t = std::get<TextBody>(e.body);
    t.style.fontWeight = 800;
    // The "stroke width" case below writes through this optional without checking it, so the
    // stroke has to be set here.
    t.style.stroke = TextStroke{"#000000", 0.004};
    // Differs from the default of 1, so a signature that left out the element's real opacity would
    // be noticed.
    e.opacity = 0.8;
    return e;
}

TEST(Signature, IsTheKindAndContentFieldsInOrder) {
    const Element line = makeShapeElement(ShapeKind::Line);
    // Parsed before comparing, so that spacing and the way numbers are written in the signature do
    // not matter here.
    const Json sig = parseJson(elementSignature(line));
    const Json expected =
        Json::parse(R"(["shape","line",null,{"color":"#ffffff","width":0.006},0,1])");
    EXPECT_EQ(sig, expected) << elementSignature(line);

    // After the kind come platforms, layout, names shown, gap, icon variant, icon tint and label
    // style. Opacity is not among them.
    const Element badges = makeBadgesElement();
    EXPECT_EQ(parseJson(elementSignature(badges)),
              Json::parse(
                  R"(["platformBadges",["spotify","ytmusic"],"row",false,0.04,"white",null,null])"))
        << elementSignature(badges);

    // Only the kind and the child ids count, so the box passed here can be anything.
    const Element group = makeGroupElement({"a", "b"}, Box{});
    EXPECT_EQ(parseJson(elementSignature(group)), Json::parse(R"(["group",["a","b"]])"));
}

TEST(Signature, RecordsInsideAreInStoredOrder) {
    const Element text = richText();
    const Json sig = parseJson(elementSignature(text));
    ASSERT_TRUE(sig.is_array());
    // Fatal, as the entries below are read by position.
    ASSERT_EQ(sig.size(), 4u);
    EXPECT_EQ(sig[0], "text");
    EXPECT_EQ(sig[1], "Ya disponible");
    // Signatures are compared as text, so the order of keys is part of the result: the same style
    // written in another order would give a different signature.
    EXPECT_EQ(testing::keysOf(sig[2]),
              (std::vector<std::string>{"fontFamily", "fontWeight", "italic", "fontSize", "autoFit",
                                        "letterSpacing", "lineHeight", "align", "transform",
                                        "paint", "stroke", "shadow"}));
    // The style is written just as toJson() writes it, so a field added there also becomes part of
    // the signature.
    EXPECT_EQ(sig[2], toJson(text.as<TextBody>()->style));
    EXPECT_DOUBLE_EQ(sig[3].get<double>(), 0.8);

    // This finish sets both outline and shadow. A plain sticker would have no such records, and
    // there would be no keys to check.
    const Element sticker = makeStickerElement(kHeart, 1.0, 0.22, StickerFinish::Pegatina);
    const Json ss = parseJson(elementSignature(sticker));
    ASSERT_EQ(ss.size(), 6u);
    EXPECT_EQ(ss[0], "sticker");
    EXPECT_EQ(ss[1], "corazon");
    EXPECT_EQ(ss[2], "#ffffff");
    EXPECT_EQ(testing::keysOf(ss[3]), (std::vector<std::string>{"color", "width"}));
    EXPECT_EQ(testing::keysOf(ss[4]), (std::vector<std::string>{"color", "blur", "dx", "dy"}));

    const Element image = makeImageElement("asset1", 1, 1);
    const Json is = parseJson(elementSignature(image));
    // Kind, asset, effects, corner radius and opacity.
    ASSERT_EQ(is.size(), 5u);
    EXPECT_EQ(is[0], "image");
    EXPECT_EQ(is[1], "asset1");
    // The tint key is present although this image has no tint, so an unset value still holds its
    // place in the record.
    EXPECT_EQ(testing::keysOf(is[2]),
              (std::vector<std::string>{"blur", "grayscale", "brightness", "tint"}));
}

// One change to one kind of element, with whether the signature should notice it. The change is
// applied to a copy of what `make` returns, so it may assume the body kind of that element.
struct SignatureCase {
    std::string what;
    std::function<Element()> make;
    std::function<void(Element&)> change;
    bool counts;  // whether the change makes the signatures differ
};

TEST(Signature, WhatCountsAndWhatDoesNot) {
    // Makers instead of shared elements, so that each case starts from a new one and no change
    // leaks into the next.
    auto text = [] { return richText(); };
    auto badges = [] { return makeBadgesElement(); };
    auto sticker = [] { return makeStickerElement(kHeart, 1.0); };
    auto image = [] { return makeImageElement("asset1", 1, 1); };
    auto rect = [] { return makeShapeElement(ShapeKind::Rect); };
    auto group = [] { return makeGroupElement({"a", "b"}, Box{0, 0, 1, 1}); };
    // When a content field is added to an element kind, it needs a row here with true; a field for
    // placement or behaviour needs one with false. Opacity shows that the answer can depend on the
    // kind: it counts for text, images, shapes and stickers, but not for badges and groups.
    const std::vector<SignatureCase> cases = {
        // Placement, identity and behaviour never count.
        {"text: new id", text, [](Element& e) { e.id = "otroidentificado"; }, false},
        {"text: name", text, [](Element& e) { e.name = "Otro"; }, false},
        {"text: box", text,
         [](Element& e) {
             e.box = Box{0, 0, 0.1, 0.1};
         },
         false},
        {"text: constraints", text,
         [](Element& e) { e.constraints.horizontal = HorizontalConstraint::Left; }, false},
        {"text: rotation", text, [](Element& e) { e.rotation = 45; }, false},
        {"text: visible", text, [](Element& e) { e.visible = false; }, false},
        {"text: locked", text, [](Element& e) { e.locked = true; }, false},
        {"text: slot", text, [](Element& e) { e.slot = Slot::Title; }, false},
        {"text: animation", text, [](Element& e) { e.animation = Animation{AnimationKind::Pulse}; },
         false},
        // Content counts.
        {"text: text", text, [](Element& e) { std::get<TextBody>(e.body).text = "Otro"; }, true},
        {"text: font size", text,
         [](Element& e) { std::get<TextBody>(e.body).style.fontSize = 0.07; }, true},
        {"text: stroke width", text,
         [](Element& e) { std::get<TextBody>(e.body).style.stroke->width = 0.005; }, true},
        {"text: opacity", text, [](Element& e) { e.opacity = 0.5; }, true},
        {"image: asset", image, [](Element& e) { std::get<ImageBody>(e.body).assetId = "b"; },
         true},
        {"image: blur", image, [](Element& e) { std::get<ImageBody>(e.body).effects.blur = 0.1; },
         true},
        {"image: corner radius", image,
         [](Element& e) { std::get<ImageBody>(e.body).cornerRadius = 0.5; }, true},
        {"image: opacity", image, [](Element& e) { e.opacity = 0.5; }, true},
        {"image: box", image, [](Element& e) { e.box.x = 0; }, false},
        {"shape: kind", rect,
         [](Element& e) { std::get<ShapeBody>(e.body).shape = ShapeKind::Ellipse; }, true},
        {"shape: fill off", rect, [](Element& e) { std::get<ShapeBody>(e.body).fill.reset(); },
         true},
        {"shape: opacity", rect, [](Element& e) { e.opacity = 0.2; }, true},
        {"sticker: tint", sticker,
         [](Element& e) { std::get<StickerBody>(e.body).tint = "#ff0000"; }, true},
        {"sticker: outline", sticker,
         [](Element& e) {
             std::get<StickerBody>(e.body).outline = StickerOutline{"#fff", 0.01};
         },
         true},
        {"sticker: opacity", sticker, [](Element& e) { e.opacity = 0.5; }, true},
        {"sticker: rotation", sticker, [](Element& e) { e.rotation = 90; }, false},
        // Opacity is not in the badges' list.
        {"badges: opacity", badges, [](Element& e) { e.opacity = 0.3; }, false},
        {"badges: platform order", badges,
         [](Element& e) {
             // The maker gives two platforms, Spotify and YtMusic, so both positions exist. After
             // the swap the set is the same and only the order differs.
             auto& p = std::get<BadgesBody>(e.body).platforms;
             std::swap(p[0], p[1]);
         },
         true},
        {"badges: gap", badges, [](Element& e) { std::get<BadgesBody>(e.body).gap = 0.05; }, true},
        {"badges: label style", badges,
         [](Element& e) { std::get<BadgesBody>(e.body).labelStyle = TextStyle{}; }, true},
        {"group: children", group,
         [](Element& e) { std::get<GroupBody>(e.body).children.push_back("c"); }, true},
        {"group: opacity", group, [](Element& e) { e.opacity = 0.5; }, false},
        {"group: box", group, [](Element& e) { e.box = Box{}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Element a = c.make();
        // A copy, not a second call to the maker, which would also give a new id. Original and
        // copy differ in the one change under test and nothing else.
        Element b = a;
        c.change(b);
        if (c.counts)
            EXPECT_NE(elementSignature(a), elementSignature(b));
        else
            EXPECT_EQ(elementSignature(a), elementSignature(b));
    }
}

TEST(Signature, FreshCopiesFromTheFactoryMatch) {
    // Two texts made separately, placed and named differently, are copies of one another.
    Element a = makeTextElement("Hola");
    // The text is the same, while id, name, box and, below, rotation all differ. Since none of
    // these is in the signature, the two must match.
    Element b = makeTextElement("Hola", {.name = "Saludo", .box = Box{0, 0, 0.2, 0.2}});
    b.rotation = 30;
    EXPECT_EQ(elementSignature(a), elementSignature(b));
    // Different kinds never match.
    EXPECT_NE(elementSignature(makeShapeElement(ShapeKind::Rect)),
              elementSignature(makeShapeElement(ShapeKind::Ellipse)));
}

}  // namespace
}  // namespace murafel
