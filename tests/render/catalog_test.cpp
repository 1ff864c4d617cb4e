// The sticker and logo catalogues: search, integrity of the generated data, the preview drawing
// and the colour rules of platform logos, including that the shipped raster files have the
// sizes the catalogue declares.

#include "render/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace murafel {
namespace {

// Reduces results to their ids, so a comparison covers both content and order and a failure prints
// readable names instead of pointers.
std::vector<std::string> idsOf(const std::vector<const StickerDef*>& stickers) {
    std::vector<std::string> ids;
    for (const StickerDef* s : stickers) ids.emplace_back(s->id);
    return ids;
}

// The ids in catalogue order, the reference for what an empty search returns.
std::vector<std::string> allIds() {
    std::vector<std::string> ids;
    for (const StickerDef& s : stickerCatalog()) ids.emplace_back(s.id);
    return ids;
}

// ------------------------------------------------------------------------------------------
// Search

TEST(NormalizeForSearch, TrimsLowersAndDropsCombiningMarks) {
    struct Case {
        std::string text, expected;
    };
    // Accented letters are split into a base letter and combining marks, and marks from U+0300 to
    // U+036F are dropped, so "é" and "e" plus U+0301 both end as "e". Case folding would turn "ß"
    // into "ss"; lowering keeps it. The literals with a bad byte are split in two because "b" is a
    // hex digit and would otherwise be read as part of the escape before it.
    const std::vector<Case> cases = {
        {"Micrófono", "microfono"},
        {"  ÁRBOL\t\n", "arbol"},
        {"\u00a0hola\u3000", "hola"},  // no-break and ideographic spaces trim too
        {"Ñandú Çà", "nandu ca"},      // inner spaces stay
        {"Ünïcödé", "unicode"},
        {"e\u0301", "e"},        // already decomposed
        {"\u0386", "\u03b1"},    // Greek alpha with tonos: the letter stays
        {"n\u20dd", "n\u20dd"},  // a mark outside U+0300..U+036F stays
        {"ß", "ß"},              // lowering, not case folding
        {"", ""},
        {"   ", ""},
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},  // a bad byte becomes U+FFFD, nothing is lost
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeForSearch(c.text), c.expected) << c.text;
}

// Query and catalogue text meet in normalised form, so case, accents and outer spaces make no
// difference. Results follow the catalogue and are not ranked by how well they match.
TEST(SearchStickers, MatchesNameOrKeywordInCatalogueOrder) {
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // "favorito" shows the order at work: its hits come from different categories and still appear
    // as the catalogue lists them. "señal" and "senal" agree because normalising splits the tilde
    // off the "ñ" and drops it.
    const std::vector<Case> cases = {
        {"microfono", {"microfono"}},
        {"Micrófono", {"microfono"}},
        {"MICRO", {"microfono"}},
        {"  micrófono ", {"microfono"}},
        // Only keywords say "estreno".
        {"estreno", {"confeti", "reloj", "cohete", "calendario"}},
        {"zzz", {}},
        {"Corazón", {"corazon", "corazon-naranja", "corazon-morado"}},
        {"cuenta atrás", {"reloj"}},
        {"señal", {"forma-flecha"}},
        {"senal", {"forma-flecha"}},
        {"lisa", {"forma-estrella"}},  // from the name alone
        {"favorito", {"estrella", "corazon", "forma-estrella"}},
    };
    for (const Case& c : cases) EXPECT_EQ(idsOf(searchStickers(c.query)), c.expected) << c.query;
}

TEST(SearchStickers, EmptyQueryReturnsWholeCatalogue) {
    // Blank queries are trimmed to nothing and must act like the empty one. The brackets in the
    // message make the spaces visible when a case fails.
    for (const std::string query : {"", "   ", "\t"})
        EXPECT_EQ(idsOf(searchStickers(query)), allIds()) << "[" << query << "]";
}

// ------------------------------------------------------------------------------------------
// Catalogue integrity

TEST(StickerCatalog, CategoriesInPickerOrder) {
    // Both the keys and their order are fixed here: stickers refer to a category by key, and the
    // next test derives the allowed catalogue order from this list.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"musica", "Música"},   {"reaccion", "Reacciones"}, {"ambiente", "Ambiente"},
        {"anuncio", "Anuncio"}, {"formas", "Formas"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const StickerCategory& c : stickerCategories()) got.emplace_back(c.key, c.label);
    EXPECT_EQ(got, expected);
}

TEST(StickerCatalog, EveryStickerIsWellFormed) {
    const auto& catalog = stickerCatalog();
    // Adding or removing a sticker means updating this count.
    ASSERT_EQ(catalog.size(), 42u);
    const auto categories = stickerCategories();
    std::set<std::string_view> ids;
    std::size_t lastCategory = 0;
    for (const StickerDef& s : catalog) {
        SCOPED_TRACE(std::string(s.id));
        // insert() reports false in its second member when the id was already in the set.
        EXPECT_TRUE(ids.insert(s.id).second) << "duplicate id";
        // Compares addresses, so the lookup has to return the catalogue's own entry and not a
        // copy. The loop takes its stickers by reference for the same reason.
        EXPECT_EQ(stickerById(s.id), &s);
        EXPECT_FALSE(s.name.empty());

        const auto category = std::find_if(categories.begin(), categories.end(),
                                           [&](const auto& c) { return c.key == s.category; });
        // Has to stop the test: the index below is computed from this iterator and would point
        // past the last category.
        ASSERT_NE(category, categories.end()) << "unknown category " << s.category;
        // The picker lists categories in their own order, so the catalogue groups them so.
        const auto index = static_cast<std::size_t>(category - categories.begin());
        // The index may stay or grow but not go back, so a sticker placed after a later category's
        // group fails even though its category exists.
        EXPECT_GE(index, lastCategory);
        lastCategory = index;

        EXPECT_FALSE(s.keywords.empty());
        for (std::string_view keyword : s.keywords) {
            // Written without accents; "ñ" is a letter of its own and stays as written.
            std::string plain;
            // Builds what normalising the keyword should give if its only special letter is "ñ".
            // That letter takes two bytes in UTF-8, hence the two-byte comparison and the extra
            // step of i: "señal" becomes "senal". An "é" would be copied unchanged here but
            // normalised to "e", so the mismatch exposes it, as it does a capital or an outer
            // space.
            for (std::size_t i = 0; i < keyword.size(); ++i) {
                const bool enye = keyword.substr(i, 2) == "ñ";
                plain += enye ? 'n' : keyword[i];
                if (enye) ++i;
            }
            EXPECT_EQ(normalizeForSearch(keyword), plain) << keyword;
        }

        EXPECT_EQ(s.viewBox.width, 36);
        EXPECT_EQ(s.viewBox.height, 36);
        // Monochrome, the "formas" category and the "murafel" source go together: a sticker has
        // all three or none, so a new shape must set them as a group.
        EXPECT_EQ(s.monochrome, s.category == "formas");
        EXPECT_EQ(s.source == "murafel", s.monochrome) << s.source;
        // An assertion, because the monochrome checks further down read the first shape.
        ASSERT_FALSE(s.shapes.empty());
        for (const StickerShape& shape : s.shapes) {
            EXPECT_FALSE(shape.d.empty());
            // Allows just the SVG path commands, numbers with their exponents, and separators.
            // Quotes and angle brackets are therefore ruled out too, which matters because the
            // preview places this text inside an XML attribute.
            EXPECT_EQ(shape.d.find_first_not_of("MmLlHhVvCcSsQqTtAaZz0123456789.,-+eE \t\n"),
                      std::string_view::npos)
                << shape.d;
            EXPECT_EQ(shape.color.size(), 7u) << shape.color;
            // The search begins after the first character. Capital hex digits fail, so colours can
            // be compared as plain text, as the emote test does.
            EXPECT_EQ(shape.color.find_first_not_of("#0123456789abcdef", 1), std::string_view::npos)
                << shape.color;
        }
        if (s.monochrome) {
            ASSERT_EQ(s.shapes.size(), 1u);
            // A monochrome sticker is a single white shape; the preview shows how a tint takes the
            // place of that colour.
            EXPECT_EQ(s.shapes[0].color, "#ffffff");
            // The ring is the one plain shape that uses the even-odd rule, under which an inner
            // contour leaves a hole whatever direction it is drawn in.
            EXPECT_EQ(s.shapes[0].evenOdd, s.id == "forma-anillo");
        }
    }
    // Unknown and empty ids both give null, so a caller holding an id from elsewhere has to check
    // before using the result.
    EXPECT_EQ(stickerById("no-existe"), nullptr);
    EXPECT_EQ(stickerById(""), nullptr);
}

// The emotes hold every filled shape of their Twemoji file: a regenerated catalogue from a
// different file shows up here.
TEST(StickerCatalog, EmotesKeepTheirShapesAndColours) {
    struct Case {
        std::string id;
        std::size_t shapes;
        std::vector<std::string> colours;  // distinct, in order of first use
    };
    // Shape count and colour count differ when shapes share a colour: "teclado" has three shapes
    // but two colours.
    const std::vector<Case> cases = {
        {"nota-musical", 1, {"#5dadec"}},
        {"notas-musicales", 2, {"#5dadec"}},
        {"auriculares", 3, {"#66757f", "#31373d", "#55acee"}},
        {"microfono", 3, {"#8899a6", "#31373d", "#55acee"}},
        {"guitarra", 15, {"#bb1a34", "#292f33", "#f5f8fa", "#ccd6dd", "#66757f"}},
        {"teclado", 3, {"#31373d", "#e1e8ed"}},
        {"bateria",
         12,
         {"#f18f26", "#9d0522", "#fcab40", "#f5f8fa", "#fdd888", "#aa695b", "#da2f47"}},
        {"disco", 3, {"#8899a6", "#ccd6dd", "#f5f8fa"}},
        {"fuego", 2, {"#f4900c", "#ffcc4d"}},
        {"estrella", 1, {"#ffac33"}},
        {"brillos", 2, {"#ffac33", "#ffcc4d"}},
        {"explosion", 3, {"#bb1a34", "#fcab40", "#f5f8fa"}},
        {"ojos", 10, {"#f5f8fa", "#e1e8ed", "#8899a6", "#292f33"}},
        {"corazon", 1, {"#dd2e44"}},
        {"corazon-naranja", 1, {"#f4900c"}},
        {"corazon-morado", 1, {"#aa8ed6"}},
        {"luna", 2, {"#ffd983", "#ffcc4d"}},
        {"rayo", 1, {"#ffac33"}},
        {"estela", 2, {"#fdd888", "#ffac33"}},
        {"estrella-brillante", 2, {"#ffac33", "#ffd983"}},
        {"ola", 2, {"#226699", "#55acee"}},
        {"flor", 8, {"#f4abba", "#ffffff", "#ea596e", "#ffcc4d"}},
        {"gema", 5, {"#bdddf4", "#5dadec", "#4289c1", "#8ccaf7"}},
        {"corona", 17, {"#f4900c", "#ffcc4d", "#5c913b", "#981ceb", "#dd2e44", "#ffac33"}},
        {"confeti",
         15,
         {"#dd2e44", "#ea596e", "#a0041e", "#aa8dd8", "#77b255", "#5c913b", "#9266cc", "#ffcc4d"}},
        {"megafono", 5, {"#be1931", "#ccd6dd", "#66757f", "#dd2e44", "#99aab5"}},
        {"reloj", 7, {"#ffcc4d", "#ffac33", "#58595b", "#dd2e44", "#e6e7e8", "#414042"}},
        {"altavoz", 5, {"#8899a6", "#ccd6dd"}},
        {"radio", 19, {"#292f33", "#99aab5", "#66757f"}},
        {"claqueta", 6, {"#3f7123", "#ccd6dd", "#292f33"}},
        {"cohete", 6, {"#a0041e", "#ffac33", "#ffcc4d", "#55acee", "#000000"}},
        {"calendario", 5, {"#e0e7ec", "#66757f", "#dd2f45", "#f5f8fa", "#f4abba"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const StickerDef* s = stickerById(c.id);
        // An assertion, since the lines below read through the pointer.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->shapes.size(), c.shapes);
        std::vector<std::string> colours;
        for (const StickerShape& shape : s->shapes) {
            // A linear search into a vector keeps the order of first use, which a sorted set would
            // lose. The lists are short enough for the cost not to matter.
            if (std::find(colours.begin(), colours.end(), shape.color) == colours.end())
                colours.emplace_back(shape.color);
            // No emote uses the even-odd rule, so the preview writes no fill rule for them.
            EXPECT_FALSE(shape.evenOdd);
        }
        EXPECT_EQ(colours, c.colours);
    }
}

TEST(StickerCatalog, SpecForTheStickerFactory) {
    // The spec carries over what the factory needs to know about a sticker: its id, display name,
    // view box and whether it is monochrome. One plain shape and one emote cover both values of
    // that flag.
    const StickerSpec shape = stickerSpecOf(*stickerById("forma-estrella"));
    EXPECT_EQ(shape.id, "forma-estrella");
    EXPECT_EQ(shape.name, "Estrella lisa");
    EXPECT_EQ(shape.viewBoxWidth, 36);
    EXPECT_EQ(shape.viewBoxHeight, 36);
    EXPECT_TRUE(shape.monochrome);

    const StickerSpec emote = stickerSpecOf(*stickerById("microfono"));
    EXPECT_EQ(emote.name, "Micrófono");
    EXPECT_FALSE(emote.monochrome);
}

TEST(EmoteCredit, NamesTwemojiAndItsLicence) {
    // The credit is compared word for word because CC BY 4.0 allows use of the artwork on
    // condition that its creators are credited. Any rewording has to keep naming the source and
    // the licence.
    const Credit& credit = emoteCredit();
    EXPECT_EQ(credit.title, "Emotes");
    EXPECT_EQ(credit.text,
              "Emotes de Twemoji, de X/Twitter y sus colaboradores, con licencia CC-BY 4.0.");
    EXPECT_EQ(credit.repositoryUrl, "https://github.com/jdecked/twemoji");
    EXPECT_EQ(credit.licenceUrl, "https://creativecommons.org/licenses/by/4.0/");
}

// ------------------------------------------------------------------------------------------
// Preview

TEST(StickerPreview, TintReplacesEveryColourAndKeepsTheFillRule) {
    // The ring is used because it is the plain shape with an even-odd fill: losing the rule while
    // tinting would fill its hole.
    const StickerDef& ring = *stickerById("forma-anillo");
    // The requested 38 pixels go into width and height, while the view box keeps the sticker's own
    // 36 units, so the drawing scales. The path is taken from the catalogue, so redrawing the ring
    // does not break this test.
    EXPECT_EQ(stickerPreviewSvg(ring, std::string("#ff0066"), 38),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"38\" height=\"38\" "
              "viewBox=\"0 0 36 36\"><path d=\"" +
                  std::string(ring.shapes[0].d) +
                  "\" fill=\"#ff0066\" fill-rule=\"evenodd\"/></svg>");
}

TEST(StickerPreview, UntintedShapesKeepTheirOwnColoursInOrder) {
    // A many-shaped emote in several colours. Later SVG shapes are painted over earlier ones, so a
    // changed order would change the picture.
    const StickerDef& drum = *stickerById("bateria");
    const std::string svg = stickerPreviewSvg(drum, std::nullopt, 64);
    EXPECT_NE(svg.find("width=\"64\" height=\"64\" viewBox=\"0 0 36 36\""), std::string::npos);
    EXPECT_EQ(svg.find("fill-rule"), std::string::npos);
    // Each search starts where the previous match ended, so a shape that is present but written
    // too early is not found and fails.
    std::size_t at = 0;
    for (const StickerShape& shape : drum.shapes) {
        const std::string path =
            "<path d=\"" + std::string(shape.d) + "\" fill=\"" + std::string(shape.color) + "\"/>";
        const std::size_t found = svg.find(path, at);
        // Must stop here: npos plus the path length would wrap round to a small number and the
        // next search would start at a meaningless place.
        ASSERT_NE(found, std::string::npos) << "shape out of order or missing: " << path;
        at = found + path.size();
    }
    // After the last shape nothing may follow but the closing tag.
    EXPECT_EQ(svg.substr(at), "</svg>");
}

TEST(StickerPreview, EscapesAttributeText) {
    StickerDef odd;
    // The fractional height checks number formatting: 12.5 keeps its decimal and 10 is written
    // without one.
    odd.viewBox = {10, 12.5};
    odd.shapes = {{"M0 0H10Z", "#000000", false}};
    // The tint holds the five characters XML reserves. Unescaped, its first quote would end the
    // fill attribute and the rest would be read as markup.
    EXPECT_EQ(stickerPreviewSvg(odd, std::string("red\"/><x a='&<>"), 20),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" "
              "viewBox=\"0 0 10 12.5\"><path d=\"M0 0H10Z\" "
              "fill=\"red&quot;/&gt;&lt;x a=&apos;&amp;&lt;&gt;\"/></svg>");
}

// ------------------------------------------------------------------------------------------
// Logos

TEST(LogoCatalog, EachPlatformHasItsKindOrNone) {
    struct Case {
        Platform platform;
        // Empty means the platform has no logo at all, and logoOf must then return null.
        std::optional<LogoKind> kind;
        // The order counts: the first variant is the one used when a requested variant does not
        // exist.
        std::vector<IconVariant> variants;
    };
    using enum IconVariant;
    const std::vector<Case> cases = {
        {Platform::Spotify, LogoKind::Vector, {Black, White}},
        {Platform::AppleMusic, LogoKind::Vector, {Black, White}},
        {Platform::YouTube, LogoKind::Vector, {Black, White}},
        {Platform::AmazonMusic, LogoKind::Vector, {Brand}},
        {Platform::YtMusic, LogoKind::Raster, {Brand}},
        {Platform::Deezer, LogoKind::Raster, {Brand}},
        {Platform::SoundCloud, LogoKind::Raster, {Black, White}},
        {Platform::Bandcamp, LogoKind::Raster, {Black, White}},
        {Platform::Tidal, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.platform)));
        const PlatformLogo* logo = logoOf(c.platform);
        // Checks presence both ways: a missing logo fails, and so does an unexpected one for
        // Tidal. Past this line a null pointer is a correct result, and the loop skips it.
        ASSERT_EQ(logo != nullptr, c.kind.has_value());
        if (!logo) continue;
        EXPECT_EQ(logo->platform, c.platform);
        EXPECT_EQ(logo->kind, *c.kind);
        EXPECT_EQ(logo->variants, c.variants);
        EXPECT_FALSE(logo->source.empty());
        // A logo is drawn either from shapes or from files. The branches check that the kind
        // matches the filled list and that the other list is empty.
        if (logo->kind == LogoKind::Vector) {
            EXPECT_GT(logo->viewBox.width, 0);
            EXPECT_GT(logo->viewBox.height, 0);
            ASSERT_FALSE(logo->shapes.empty());
            for (const LogoShape& shape : logo->shapes)
                EXPECT_EQ(shape.d.find_first_not_of("MmLlHhVvCcSsQqTtAaZz0123456789.,-+eE "),
                          std::string_view::npos);
            EXPECT_TRUE(logo->files.empty());
        } else {
            EXPECT_TRUE(logo->shapes.empty());
            ASSERT_FALSE(logo->files.empty());
            // The first file belongs to the first variant, so the fallback variant has an image.
            EXPECT_EQ(logo->files.front().variant, logo->variants.front());
        }
    }
    // Eight entries for the nine platforms above, since Tidal has none.
    EXPECT_EQ(logoCatalog().size(), 8u);
}

TEST(LogoCatalog, FillRulesAndTheAmazonTile) {
    EXPECT_FALSE(logoOf(Platform::Spotify)->shapes[0].evenOdd);
    EXPECT_TRUE(logoOf(Platform::AppleMusic)->shapes[0].evenOdd);
    EXPECT_FALSE(logoOf(Platform::YouTube)->shapes[0].evenOdd);
    // These logos are one shape without a colour of its own, so the variant alone decides between
    // black and white.
    for (Platform p : {Platform::Spotify, Platform::AppleMusic, Platform::YouTube}) {
        ASSERT_EQ(logoOf(p)->shapes.size(), 1u);
        EXPECT_FALSE(logoOf(p)->shapes[0].brandColor.has_value());
    }

    const PlatformLogo& amazon = *logoOf(Platform::AmazonMusic);
    EXPECT_EQ(amazon.viewBox.width, 1024);
    EXPECT_EQ(amazon.viewBox.height, 1024);
    // Two shapes at least, so that the loop over the marks on the tile has something to check.
    ASSERT_GE(amazon.shapes.size(), 2u);
    // The tile is a full circle: it starts at the left edge, (0, 512), and two arcs of radius 512
    // go 1024 units across and back. Being the first shape, it lies under the dark marks that
    // follow.
    EXPECT_EQ(amazon.shapes[0].d,
              "M 0.0 512.0 a 512.0 512.0 0 1 0 1024.0 0 a 512.0 512.0 0 1 0 -1024.0 0 Z");
    EXPECT_EQ(amazon.shapes[0].brandColor, "#25d1da");
    for (std::size_t i = 1; i < amazon.shapes.size(); ++i)
        EXPECT_EQ(amazon.shapes[i].brandColor, "#14191a");
}

TEST(LogoRules, VariantFallsBackToTheFirst) {
    struct Case {
        Platform platform;
        IconVariant requested, expected;
    };
    using enum IconVariant;
    // Spotify has no brand variant and falls back to black, the first in its list. Amazon Music
    // and YouTube Music have nothing but brand, so any other request ends there.
    const std::vector<Case> cases = {
        {Platform::Spotify, Brand, Black},  {Platform::Spotify, White, White},
        {Platform::Spotify, Black, Black},  {Platform::AmazonMusic, White, Brand},
        {Platform::YtMusic, Black, Brand},  {Platform::SoundCloud, White, White},
        {Platform::Bandcamp, Brand, Black},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logoVariant(*logoOf(c.platform), c.requested), c.expected)
            << toString(c.platform) << " " << toString(c.requested);
}

TEST(LogoRules, VectorShapeColour) {
    // A badge resolves the variant first, so spotify asked in "brand" is drawn black.
    const PlatformLogo& spotify = *logoOf(Platform::Spotify);
    const LogoShape& mark = spotify.shapes[0];
    EXPECT_EQ(vectorShapeColor(mark, logoVariant(spotify, IconVariant::Brand)), "#000000");
    EXPECT_EQ(vectorShapeColor(mark, IconVariant::White), "#ffffff");
    EXPECT_EQ(vectorShapeColor(mark, IconVariant::Black), "#000000");
    // A brand request for a shape without a brand colour gives black, the same as the black
    // variant, so calling this without resolving the variant first still yields a usable colour.
    EXPECT_EQ(vectorShapeColor(mark, IconVariant::Brand), "#000000");

    // Brand colours win over any variant: amazonMusic in "white" keeps them.
    const PlatformLogo& amazon = *logoOf(Platform::AmazonMusic);
    // Here the request itself falls back to brand; the check after the loop passes white directly,
    // to show that the shape's own colour wins in that case too.
    for (const LogoShape& shape : amazon.shapes)
        EXPECT_EQ(vectorShapeColor(shape, logoVariant(amazon, IconVariant::White)),
                  *shape.brandColor);
    EXPECT_EQ(vectorShapeColor(amazon.shapes[0], IconVariant::White), "#25d1da");
}

TEST(LogoRules, RasterFileAndRecolour) {
    struct Case {
        Platform platform;
        IconVariant requested;
        std::optional<std::string> tint;
        std::string file;
        int width, height;
        // The colour to repaint the image with, or empty to draw the file as it is.
        std::optional<std::string> recolor;
    };
    using enum IconVariant;
    // A tint is applied only if the platform offers it. The match ignores case but the result
    // keeps the caller's spelling, so "#FF5500" comes back in capitals. "#123456" is not on
    // SoundCloud's list and Bandcamp offers no tints, so both are drawn unchanged. The black and
    // white SoundCloud files differ in size, so the size has to come from the chosen file.
    const std::vector<Case> cases = {
        {Platform::SoundCloud, Black, "#FF5500", "soundcloud-black.png", 140, 136, "#FF5500"},
        {Platform::SoundCloud, White, "#ff5500", "soundcloud-white.png", 148, 142, "#ff5500"},
        {Platform::SoundCloud, Black, "#123456", "soundcloud-black.png", 140, 136, std::nullopt},
        {Platform::SoundCloud, White, std::nullopt, "soundcloud-white.png", 148, 142, std::nullopt},
        {Platform::SoundCloud, Brand, "#98826D", "soundcloud-black.png", 140, 136, "#98826D"},
        {Platform::Bandcamp, Brand, std::nullopt, "bandcamp-black.png", 512, 512, std::nullopt},
        {Platform::Bandcamp, White, "#ff5500", "bandcamp-white.png", 512, 512, std::nullopt},
        {Platform::YtMusic, White, std::nullopt, "ytmusic.png", 512, 512, std::nullopt},
        {Platform::Deezer, Brand, "#ffffff", "deezer.png", 240, 240, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.platform)) + " " + std::string(toString(c.requested)) +
                     " " + c.tint.value_or("no tint"));
        const auto choice = rasterFile(*logoOf(c.platform), c.requested, c.tint);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->file.file, c.file);
        EXPECT_EQ(choice->file.width, c.width);
        EXPECT_EQ(choice->file.height, c.height);
        EXPECT_EQ(choice->recolor, c.recolor);
    }
    // A vector logo has no file to draw.
    EXPECT_FALSE(rasterFile(*logoOf(Platform::Spotify), IconVariant::Black, "#ff5500"));
}

TEST(LogoRules, TintsOfferedAndNotes) {
    // Compared as a list, so the order of the tints is checked along with the colours.
    const std::vector<std::string_view> soundcloud = {"#ff5500", "#dcf400", "#ffb200", "#ec2e10",
                                                      "#ffa4f3", "#b3a2f2", "#4e83db", "#98826d"};
    EXPECT_EQ(tintsOffered(Platform::SoundCloud), soundcloud);
    for (Platform p : {Platform::Spotify, Platform::Bandcamp, Platform::Tidal})
        EXPECT_TRUE(tintsOffered(p).empty()) << toString(p);

    const std::set<Platform> withNote = {Platform::YtMusic, Platform::Deezer, Platform::Tidal,
                                         Platform::SoundCloud, Platform::Bandcamp};
    // Covers all nine platforms, so a note that appears where none is expected fails just like a
    // missing one.
    for (Platform p : {Platform::Spotify, Platform::YtMusic, Platform::AppleMusic,
                       Platform::YouTube, Platform::AmazonMusic, Platform::Deezer, Platform::Tidal,
                       Platform::SoundCloud, Platform::Bandcamp}) {
        const auto note = logoNote(p);
        EXPECT_EQ(note.has_value(), withNote.contains(p)) << toString(p);
        if (note) {
            // Rules out an empty or token note. The size is in bytes, so an accented letter counts
            // as two.
            EXPECT_GT(note->size(), 40u) << toString(p);
        }
    }
    EXPECT_NE(logoNote(Platform::Tidal)->find("TIDAL"), std::string_view::npos);
}

// Painting decodes these files and fits them with the declared size: they must agree.
TEST(LogoFiles, ShippedImagesHaveTheDeclaredSizes) {
    // Goes up two levels from the test data directory to reach the assets. The path must not end
    // in a slash, because parent_path() would use up one of the two steps on removing it.
    const std::filesystem::path logos =
        std::filesystem::path(MURAFEL_TEST_DATA).parent_path().parent_path() / "assets/logos";
    for (const PlatformLogo& logo : logoCatalog()) {
        // Vector logos have an empty file list and pass through without any check.
        for (const LogoFile& file : logo.files) {
            SCOPED_TRACE(std::string(file.file));
            // Binary mode keeps the bytes as stored; text mode on Windows would turn the "\r\n" of
            // the PNG signature into a single character.
            std::ifstream in(logos / file.file, std::ios::binary);
            ASSERT_TRUE(in) << "missing";
            // Enough of a PNG to reach its size without decoding it: 8 bytes of signature, 4 of
            // chunk length, 4 of chunk type "IHDR", then width at byte 16 and height at byte 20.
            unsigned char head[24] = {};
            in.read(reinterpret_cast<char*>(head), sizeof head);
            ASSERT_EQ(in.gcount(), 24);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 8), "\x89PNG\r\n\x1a\n");
            // PNG stores its integers with the highest byte first: the bytes 0, 0, 2, 0 read as
            // 512. The bytes are unsigned, so values above 127 do not turn negative before the
            // shift.
            const auto be32 = [&](int at) {
                return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 |
                       int(head[at + 3]);
            };
            EXPECT_EQ(be32(16), file.width);
            EXPECT_EQ(be32(20), file.height);
        }
    }
}

}  // namespace
}  // namespace murafel
