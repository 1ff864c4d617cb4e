/*
 * Checks the template cards against the catalogue they are built from, then the note shown with
 * them. Cards must match catalogue entries position by position, sketch widths must follow each
 * template's first format, and the note must change with whether a release is present.
 */
#include "ui/presentation/templates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "release/templates.h"

namespace murafel {
namespace {

// Looks a card up by id, so cases need not depend on catalogue order; a missing id is reported by
// name.
const TemplateCard& card(const std::string& id) {
    const auto& cards = templateCards();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const TemplateCard& c) { return c.id == id; });
    EXPECT_NE(found, cards.end()) << id;
    return *found;
}

TEST(TemplateCardsTest, FollowTheCatalogueInItsOrder) {
    const auto& cards = templateCards();
    const auto& catalog = templateCatalog();
    // Stops here on a size mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(cards.size(), catalog.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].id, catalog[i].id);
        EXPECT_EQ(cards[i].name, catalog[i].name);
        EXPECT_EQ(cards[i].description, catalog[i].description);
        EXPECT_EQ(cards[i].backgroundLabel, backgroundLabel(catalog[i].background));
        EXPECT_EQ(cards[i].sketch.texts.size(), catalog[i].texts.size());
    }
}

TEST(TemplateCardsTest, TheFirstRecommendedFormatShapesTheSketch) {
    struct Case {
        const char* id;
        std::vector<std::string> formats;
        int width;  // units, 100 high
    };
    // Widths are 100 × the first ratio, rounded: 9:16 gives 56.25, so 56; 16:9 gives 177.8, so
    // 178.
    const std::vector<Case> cases{
        {"clasica", {"1:1", "4:5"}, 100},     // square
        {"historia", {"9:16"}, 56},           // vertical
        {"banner", {"16:9", "1.91:1"}, 178},  // horizontal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(card(c.id).formatLabels, c.formats);
        EXPECT_EQ(card(c.id).sketch.width, c.width);
    }
}

TEST(TemplateCardsTest, TheNoteAsksForAReleaseFirst) {
    EXPECT_EQ(
        templatesNote(true),
        "Cambia la disposición sin perder la portada ni los textos. Es un solo paso de deshacer.");
    EXPECT_EQ(templatesNote(false),
              "Una plantilla coloca la portada, el título y el artista, así que primero hay que "
              "importar una canción desde la galería.");
}

}  // namespace
}  // namespace murafel
