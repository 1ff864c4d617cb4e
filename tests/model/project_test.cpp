// Project and artboard basics: new-project defaults, the format table, naming, aspect and pixel
// sizes, unique project names, lookups and the stored form.

#include "model/project.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/artboard.h"
#include "model/error.h"
#include "model/ids.h"
#include "model/json.h"
#include "model/test_support.h"

namespace murafel {
namespace {

using testing::isIdText;
using testing::utc;

// ---------------------------------------------------------------------------------------------
// Identifiers

TEST(NewId, IsSixteenCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    std::set<char> chars;
    for (int i = 0; i < 2000; ++i) {
        std::string id = newId();
        ASSERT_TRUE(isIdText(id)) << id;
        chars.insert(id.begin(), id.end());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u) << "identifiers must not repeat";
    // 32000 draws: a generator that never yields some characters of the alphabet shows here.
    EXPECT_EQ(chars.size(), kIdAlphabet.size());
}

// ---------------------------------------------------------------------------------------------
// New project

TEST(NewProject, DefaultsWithoutOptions) {
    const Project p = newProject();

    EXPECT_TRUE(isIdText(p.id)) << p.id;
    EXPECT_FALSE(p.name.has_value());
    // Both times have to come from a single clock reading; two readings could land on different
    // ticks and make this fail now and then.
    EXPECT_EQ(p.createdAt, p.updatedAt);
    EXPECT_TRUE(p.elements.empty());
    ASSERT_EQ(p.artboards.size(), 1u);
    const Artboard& ab = *p.artboards[0];
    EXPECT_TRUE(isIdText(ab.id)) << ab.id;
    EXPECT_NE(ab.id, p.id);
    EXPECT_EQ(ab.name, "Post cuadrado · 1:1");
    // The parentheses are for the preprocessor: it does not treat braces as grouping, so a bare
    // Ratio{1, 1} would be split at its comma into two macro arguments. The background check below
    // needs them for the same reason.
    EXPECT_EQ(ab.ratio, (Ratio{1, 1}));
    // A square has no long side, so its orientation is a convention: squares are stored as
    // vertical.
    EXPECT_EQ(ab.orientation, Orientation::Vertical);
    EXPECT_EQ(ab.background, Background{(SolidBackground{"#101014", std::nullopt})});
    EXPECT_TRUE(ab.overrides.empty());
    // The primary artboard is referred to by id, and primaryArtboard() throws when no artboard
    // carries that id, so a new project must already be consistent here.
    EXPECT_EQ(p.primaryArtboardId, ab.id);
    // Empty assets and library are set pointers to empty collections, not null ones, hence an
    // ASSERT before each dereference. By contrast, release starts unset.
    ASSERT_TRUE(p.assets);
    EXPECT_TRUE(p.assets->empty());
    ASSERT_TRUE(p.library);
    EXPECT_TRUE(p.library->empty());
    EXPECT_FALSE(p.release);
    EXPECT_FALSE(p.backgroundMeta.has_value());
    EXPECT_EQ(p.loopDurationMs, 2000);
    EXPECT_FALSE(p.templateId.has_value());
    EXPECT_TRUE(std::holds_alternative<UnsavedLocation>(p.storage));
}

TEST(NewProject, CreationTimeIsNow) {
    // The test cannot know the exact time, so it brackets the call between two clock readings. The
    // comparisons allow equality because all three times may fall on the same tick.
    const Time before = nowTime();
    const Project p = newProject();
    const Time after = nowTime();
    EXPECT_LE(before, p.createdAt);
    EXPECT_LE(p.createdAt, after);
}

TEST(NewProject, TakesTheGivenOptions) {
    const Time now = utc(2024, 5, 1, 10, 20, 30, 123);
    Gradient g{GradientKind::Radial, 45, {{"#000000", 0}, {"#ffffff", 1}}, Point{0.2, 0.8}};
    const Background bg = GradientBackground{g, std::nullopt};

    // Designated initializers must follow the declaration order of the options struct. Passing now
    // replaces the clock reading, which lets the two times below be compared exactly, down to the
    // 123 milliseconds.
    const Project p = newProject({.ratio = Ratio{16, 9},
                                  .orientation = Orientation::Horizontal,
                                  .background = bg,
                                  .name = "Mi disco",
                                  .now = now});

    EXPECT_EQ(p.name, "Mi disco");
    EXPECT_EQ(p.createdAt, now);
    EXPECT_EQ(p.updatedAt, now);
    ASSERT_EQ(p.artboards.size(), 1u);
    EXPECT_EQ(p.artboards[0]->name, "Banner / YouTube · 16:9");
    EXPECT_EQ(p.artboards[0]->ratio, (Ratio{16, 9}));
    EXPECT_EQ(p.artboards[0]->orientation, Orientation::Horizontal);
    EXPECT_EQ(p.artboards[0]->background, bg);
}

TEST(NewProject, EachGetsFreshIds) {
    const Project a = newProject();
    const Project b = newProject();
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.artboards[0]->id, b.artboards[0]->id);
}

// ---------------------------------------------------------------------------------------------
// Format table

TEST(ArtboardFormats, TableInPickerOrder) {
    struct Row {
        std::string_view id, label;
        Ratio ratio;
        bool square;
        Orientation orientation;
        std::string_view hint;
    };
    // A ratio holds the larger number first, whatever the shape, and orientation decides which
    // side gets it. So 4:5 is {5, 4} vertical, while 9:16 and 16:9 share {16, 9} and differ in
    // orientation. 1.91:1 is kept as whole numbers, {191, 100}.
    const std::vector<Row> expected = {
        {"1-1", "1:1", {1, 1}, true, Orientation::Vertical, "Post cuadrado"},
        {"4-5", "4:5", {5, 4}, false, Orientation::Vertical, "Feed de Instagram"},
        {"3-4", "3:4", {4, 3}, false, Orientation::Vertical, "Vertical suave, para carrusel"},
        {"9-16", "9:16", {16, 9}, false, Orientation::Vertical, "Stories y Reels"},
        {"2-3", "2:3", {3, 2}, false, Orientation::Vertical, "Cartel y póster"},
        {"16-9", "16:9", {16, 9}, false, Orientation::Horizontal, "Banner / YouTube"},
        {"191-1", "1.91:1", {191, 100}, false, Orientation::Horizontal, "Enlace social"},
    };
    const auto& formats = artboardFormats();
    ASSERT_EQ(formats.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(expected[i].id));
        EXPECT_EQ(formats[i].id, expected[i].id);
        EXPECT_EQ(formats[i].label, expected[i].label);
        EXPECT_EQ(formats[i].ratio, expected[i].ratio);
        EXPECT_EQ(formats[i].square, expected[i].square);
        EXPECT_EQ(formats[i].orientation, expected[i].orientation);
        EXPECT_EQ(formats[i].hint, expected[i].hint);

        const ArtboardFormat* found = findArtboardFormat(expected[i].id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->label, expected[i].label);
    }
    EXPECT_EQ(kDefaultFormatId, "1-1");
    // Ids follow the order of the label, not of the stored ratio: the row with {5, 4} has the id
    // "4-5", so "5-4" finds nothing.
    EXPECT_EQ(findArtboardFormat("5-4"), nullptr);
    EXPECT_EQ(findArtboardFormat(""), nullptr);
}

TEST(ArtboardFormats, LabelJoinsHintAndLabel) {
    EXPECT_EQ(formatLabel(*findArtboardFormat("9-16")), "Stories y Reels · 9:16");
    EXPECT_EQ(formatLabel(*findArtboardFormat("191-1")), "Enlace social · 1.91:1");
    // Built by hand and absent from the table, so formatLabel has to work from the row it is
    // given. The label then stands alone, without a separator.
    const ArtboardFormat bare{"x", "7:5", {7, 5}, false, Orientation::Vertical, ""};
    EXPECT_EQ(formatLabel(bare), "7:5");
}

// ---------------------------------------------------------------------------------------------
// Naming

TEST(ArtboardName, FollowsTheFormatTable) {
    struct Case {
        Ratio ratio;
        Orientation orientation;
        std::string expected;
    };
    // The expected names fit this order: a row with the same ratio and orientation, a square row
    // whatever the orientation, the first row with the same ratio, and last the plain numbers.
    // {191, 100} vertical thus takes the horizontal row's name. {7, 5} matches no row and is
    // printed as stored, "7:5" even for vertical, where the shape is 5 wide by 7 high.
    const std::vector<Case> cases = {
        {{16, 9}, Orientation::Vertical, "Stories y Reels · 9:16"},
        {{16, 9}, Orientation::Horizontal, "Banner / YouTube · 16:9"},
        {{1, 1}, Orientation::Vertical, "Post cuadrado · 1:1"},
        {{1, 1}, Orientation::Horizontal, "Post cuadrado · 1:1"},  // square matches either way
        {{5, 4}, Orientation::Vertical, "Feed de Instagram · 4:5"},
        // No horizontal 4:5 row: the first row with the ratio names it.
        {{5, 4}, Orientation::Horizontal, "Feed de Instagram · 4:5"},
        {{4, 3}, Orientation::Vertical, "Vertical suave, para carrusel · 3:4"},
        {{3, 2}, Orientation::Vertical, "Cartel y póster · 2:3"},
        {{191, 100}, Orientation::Horizontal, "Enlace social · 1.91:1"},
        {{191, 100}, Orientation::Vertical, "Enlace social · 1.91:1"},
        {{7, 5}, Orientation::Vertical, "7:5"},
        {{7, 5}, Orientation::Horizontal, "7:5"},
        // Ratios match by both numbers, not by value.
        {{32, 18}, Orientation::Horizontal, "32:18"},
        {{2, 2}, Orientation::Vertical, "2:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio.a) + ":" + std::to_string(c.ratio.b) + " " +
                     std::string(toString(c.orientation)));
        EXPECT_EQ(artboardName(c.ratio, c.orientation), c.expected);
    }
}

TEST(MakeArtboard, FromFormat) {
    const Background bg = SolidBackground{"#ff0000", std::nullopt};
    const Artboard ab = makeArtboard(*findArtboardFormat("9-16"), bg);
    EXPECT_TRUE(isIdText(ab.id));
    EXPECT_EQ(ab.name, "Stories y Reels · 9:16");
    EXPECT_EQ(ab.ratio, (Ratio{16, 9}));
    EXPECT_EQ(ab.orientation, Orientation::Vertical);
    EXPECT_EQ(ab.background, bg);
    EXPECT_TRUE(ab.overrides.empty());
    EXPECT_NE(makeArtboard(*findArtboardFormat("9-16"), bg).id, ab.id);
}

TEST(MakeArtboard, SquareFormatIsAlwaysVertical) {
    // A square format that claims "horizontal" still makes a vertical artboard.
    const ArtboardFormat squareHorizontal{
        "sq", "1:1", {1, 1}, true, Orientation::Horizontal, "Post cuadrado"};
    EXPECT_EQ(makeArtboard(squareHorizontal, defaultBackground()).orientation,
              Orientation::Vertical);
}

TEST(MakeArtboard, SquareRatioIsAlwaysVertical) {
    EXPECT_EQ(makeArtboard(Ratio{1, 1}, Orientation::Horizontal, defaultBackground()).orientation,
              Orientation::Vertical);
}

TEST(MakeArtboard, FromRatioIsNamedByTheRule) {
    const Artboard ab = makeArtboard(Ratio{16, 9}, Orientation::Horizontal, defaultBackground());
    EXPECT_EQ(ab.name, "Banner / YouTube · 16:9");
    EXPECT_EQ(ab.orientation, Orientation::Horizontal);
    EXPECT_EQ(makeArtboard(Ratio{7, 5}, Orientation::Vertical, defaultBackground()).name, "7:5");
}

TEST(Background, DefaultIsDarkSolid) {
    EXPECT_EQ(defaultBackground(), Background{(SolidBackground{"#101014", std::nullopt})});
}

TEST(Background, TypeNamesAndAnimation) {
    const Animation anim{AnimationKind::GradientShift, 1000, 0.25, Easing::Linear, 0.5};
    struct Case {
        Background bg;
        std::string_view type;
        bool animated;
    };
    const std::vector<Case> cases = {
        {TransparentBackground{}, "transparent", false},
        {SolidBackground{"#000000", std::nullopt}, "solid", false},
        {SolidBackground{"#000000", anim}, "solid", true},
        {GradientBackground{Gradient{}, anim}, "gradient", true},
        {ImageBackground{"a1", ImageFit::Fill, {}, std::nullopt}, "image", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type));
        EXPECT_EQ(backgroundTypeName(c.bg), c.type);
        // Absence has two forms here: a null pointer, or a pointer to an empty optional. The test
        // accepts either for a background that is not animated, so callers have to check both
        // before reading.
        const std::optional<Animation>* a = backgroundAnimation(c.bg);
        if (c.animated) {
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->has_value());
            // The first star reaches the optional, the second the Animation inside it, which is
            // why both were asserted above.
            EXPECT_EQ(**a, anim);
        } else {
            EXPECT_TRUE(a == nullptr || !a->has_value());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Aspect and pixel sizes

TEST(Aspect, WidthOverHeight) {
    // For vertical the smaller number is the width, so {5, 4} gives 4/5 = 0.8; for horizontal the
    // larger one is, so {191, 100} gives 1.91.
    EXPECT_DOUBLE_EQ(aspect(Ratio{1, 1}, Orientation::Vertical), 1.0);
    EXPECT_DOUBLE_EQ(aspect(Ratio{5, 4}, Orientation::Vertical), 0.8);
    EXPECT_DOUBLE_EQ(aspect(Ratio{16, 9}, Orientation::Horizontal), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(aspect(Ratio{191, 100}, Orientation::Horizontal), 1.91);
}

TEST(Aspect, FlippingOrientationKeepsTheName) {
    Artboard ab = makeArtboard(Ratio{16, 9}, Orientation::Horizontal, defaultBackground());
    EXPECT_DOUBLE_EQ(aspect(ab), 16.0 / 9.0);
    const std::string name = ab.name;
    // Setting the field directly leaves the name alone, since the name is text stored at creation.
    // The aspect is worked out from ratio and orientation on each call, so it drops from about
    // 1.78 to 0.5625 while the name still says 16:9.
    ab.orientation = Orientation::Vertical;
    EXPECT_DOUBLE_EQ(aspect(ab), 9.0 / 16.0);
    EXPECT_EQ(ab.name, name);
}

TEST(PixelSize, EveryFormatAt1080) {
    // The long side becomes 1080 and the short side is scaled by the smaller number over the
    // larger, then rounded: 9:16 gives 1080 × 9 / 16 = 607.5, so 608, and 1.91:1 gives 1080 × 100
    // / 191 ≈ 565.4, so 565. Entries are matched to formats by position, so they follow the
    // table's order.
    const std::vector<PixelSize> expected = {{1080, 1080}, {864, 1080}, {810, 1080}, {608, 1080},
                                             {720, 1080},  {1080, 608}, {1080, 565}};
    const auto& formats = artboardFormats();
    ASSERT_EQ(formats.size(), expected.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(std::string(formats[i].id));
        const PixelSize s = pixelSize(formats[i].ratio, formats[i].orientation, 1080);
        EXPECT_EQ(s.width, expected[i].width);
        EXPECT_EQ(s.height, expected[i].height);
    }
}

TEST(PixelSize, ShortSideRoundsHalvesUp) {
    struct Case {
        Ratio ratio;
        Orientation orientation;
        int longSide;
        PixelSize expected;
    };
    // The 2.5 row is the telling one: rounding halves to the even neighbour would give 2, whereas
    // 607.5 and 3.5 become 608 and 4 under both rules. Orientation decides whether the rounded
    // side is the width or the height.
    const std::vector<Case> cases = {
        {{16, 9}, Orientation::Vertical, 1080, {608, 1080}},  // 607.5
        {{2, 1}, Orientation::Vertical, 5, {3, 5}},           // 2.5
        {{2, 1}, Orientation::Horizontal, 7, {7, 4}},         // 3.5
        {{3, 2}, Orientation::Horizontal, 100, {100, 67}},    // 66.67
        {{191, 100}, Orientation::Horizontal, 1910, {1910, 1000}},
        {{4, 3}, Orientation::Vertical, 2000, {1500, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio.a) + ":" + std::to_string(c.ratio.b) + " at " +
                     std::to_string(c.longSide));
        EXPECT_EQ(pixelSize(c.ratio, c.orientation, c.longSide), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Unique project names

TEST(UniqueProjectName, Cases) {
    struct Case {
        std::optional<std::string> wanted;
        std::vector<std::string> taken;
        std::string expected;
    };
    // The wanted name is trimmed first, and a missing or blank one is replaced by "Sin título". If
    // the result is taken, numbers are tried from 2 upwards, the bare name counting as the first;
    // the replacement goes through the same numbering. Trimming has to come before the comparison,
    // or "  Disco  " would not be seen to clash with "Disco".
    const std::vector<Case> cases = {
        {std::nullopt, {}, "Sin título"},
        {"", {}, "Sin título"},
        {"   ", {}, "Sin título"},
        {"\t\n ", {}, "Sin título"},
        {std::nullopt, {"Sin título", "Sin título 2"}, "Sin título 3"},
        {"  ", {"Sin título"}, "Sin título 2"},
        {"Disco", {}, "Disco"},
        {"Disco", {"Otro"}, "Disco"},
        {"  Disco  ", {}, "Disco"},
        {"  Disco  ", {"Disco"}, "Disco 2"},
        // The first free number, not one past the highest.
        {"Disco", {"Disco", "Disco 3"}, "Disco 2"},
        {"Disco", {"Disco", "Disco 2", "Disco 3"}, "Disco 4"},
        // "Disco 2" free although a longer name starting with it is taken.
        {"Disco", {"Disco", "Disco 22"}, "Disco 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("wanted: " + c.wanted.value_or("<null>"));
        EXPECT_EQ(uniqueProjectName(c.wanted, c.taken), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

class ProjectLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        project = newProject(testing::createdAt(utc(2024, 1, 1)));
        // The new artboard is appended and primaryArtboardId is left alone, so the first artboard
        // is still the primary one. Keeping the same handle in second lets the tests ask whether a
        // lookup returned this very artboard.
        second = Shared<Artboard>::make(
            makeArtboard(*findArtboardFormat("9-16"), project.artboards[0]->background));
        project.artboards.push_back(second);
        a = share(makeTextElement("Uno"));
        b = share(makeTextElement("Dos"));
        project.elements = ElementList({a, b});
    }
    Project project;
    ArtboardPtr second;
    ElementPtr a, b;
};

TEST_F(ProjectLookup, PrimaryArtboard) {
    EXPECT_TRUE(primaryArtboard(project).sameAs(project.artboards[0]));
    project.primaryArtboardId = second->id;
    EXPECT_TRUE(primaryArtboard(project).sameAs(second));
}

TEST_F(ProjectLookup, MissingPrimaryArtboardFailsWithItsText) {
    // Sixteen letters form a well-formed id, so the error comes from the failed lookup and not
    // from the id's shape.
    project.primaryArtboardId = "zzzzzzzzzzzzzzzz";
    // A try block instead of EXPECT_THROW, since the message is checked as well. FAIL() returns
    // from the test rather than throwing, so the catch does not swallow it.
    try {
        primaryArtboard(project);
        FAIL() << "expected an error";
    } catch (const MurafelError& e) {
        EXPECT_EQ(std::string(e.what()), "Proyecto " + project.id + " sin artboard principal");
    }
}

TEST_F(ProjectLookup, ArtboardsById) {
    const ArtboardPtr* found = findArtboard(project, second->id);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->sameAs(second));
    EXPECT_EQ(findArtboard(project, "nope"), nullptr);
    // Position 0 is a valid answer, so a miss is an empty optional; callers should test for a
    // value, not for zero.
    EXPECT_EQ(artboardPosition(project, second->id), 1u);
    EXPECT_EQ(artboardPosition(project, project.artboards[0]->id), 0u);
    EXPECT_EQ(artboardPosition(project, "nope"), std::nullopt);
}

TEST_F(ProjectLookup, ElementById) {
    const ElementPtr* found = elementById(project, b->id);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->sameAs(b));
    EXPECT_EQ(elementById(project, "nope"), nullptr);
    EXPECT_EQ(elementById(project, ""), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stored form

TEST(StoredForm, DropsOnlyTheStorage) {
    Project p = newProject(testing::createdAt(utc(2024, 5, 1), "Disco"));
    p.elements = ElementList({share(makeTextElement("Hola"))});
    p.templateId = "neon";
    p.storage = LocalLocation{"/tmp/disco.murafel"};

    const Project stored = storedForm(p);
    EXPECT_TRUE(std::holds_alternative<UnsavedLocation>(stored.storage));
    // Comparing with a full copy that differs in storage alone shows that elements, template id
    // and the other compared fields come through storedForm unchanged.
    Project expected = p;
    expected.storage = UnsavedLocation{};
    EXPECT_EQ(stored, expected);

    // The original goes in here, location included, so toJson must leave the storage out by
    // itself, without a prior storedForm call.
    const Json json = toJson(p);
    EXPECT_FALSE(json.contains("storage"));
}

// ---------------------------------------------------------------------------------------------
// Assets: MIME types and base names

TEST(MimeTypeForFileName, ByExtensionIgnoringCase) {
    // What counts is the text after the last dot, with case ignored: "foto.png.zip" ends in zip
    // and "/ruta/a/foto.final.jpeg" in jpeg. An unknown or missing extension gets the generic
    // application/octet-stream; that holds for bmp too, although it is an image format.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"portada.png", "image/png"},
        {"PORTADA.PNG", "image/png"},
        {"foto.jpg", "image/jpeg"},
        {"foto.JPG", "image/jpeg"},
        {"foto.jpeg", "image/jpeg"},
        {"foto.JpEg", "image/jpeg"},
        {"anim.webp", "image/webp"},
        {"anim.gif", "image/gif"},
        {"dibujo.bmp", "application/octet-stream"},
        {"sin-extension", "application/octet-stream"},
        {"foto.png.zip", "application/octet-stream"},
        {"/ruta/a/foto.final.jpeg", "image/jpeg"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(mimeTypeForFileName(name), mime) << name;
}

TEST(BaseName, TextAfterTheLastSlashOrBackslash) {
    // Both separators count on every platform, and the later one wins whichever kind it is. A path
    // ending in a separator has nothing after it, so its base name is empty and callers have to
    // allow for that.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"foto.png", "foto.png"},
        {"/Users/ana/Fotos/foto.png", "foto.png"},
        {"C:\\Users\\ana\\foto.jpg", "foto.jpg"},
        {"mezcla/de\\barras.gif", "barras.gif"},
        {"mezcla\\de/barras.gif", "barras.gif"},
        {"carpeta/", ""},
        {"", ""},
    };
    for (const auto& [path, base] : cases) EXPECT_EQ(baseName(path), base) << path;
}

}  // namespace
}  // namespace murafel
