// Stored forms: round trips of every record, field order, null versus absent, number text,
// tolerant reading of missing optional fields and StoredFormError for wrong shapes; ids and
// stored times.

#include "model/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/json_reader.h"
#include "model/project.h"
#include "model/test_support.h"

namespace murafel {
namespace {

using testing::keysOf;
using testing::utc;
using Keys = std::vector<std::string>;

// Keys that come after the kind's own keys in a stored element, in written order. FieldOrder
// compares ordered key lists, so a new common field has to be placed here at exactly the position
// where the writer emits it.
const Keys kElementTail = {"box",     "constraints", "rotation", "opacity",
                           "visible", "locked",      "slot"};

// Builds the expected key list of an element: three head keys, the kind's own keys, then the
// common tail. elementKeys({"children"}) gives 3 + 1 + 7 = 11 keys. "animation" is appended last
// and only on request, because an element without an animation omits the key instead of writing
// null.
Keys elementKeys(std::initializer_list<std::string> kind, bool animated = false) {
    Keys k = {"id", "name", "type"};
    k.insert(k.end(), kind);
    k.insert(k.end(), kElementTail.begin(), kElementTail.end());
    if (animated) k.push_back("animation");
    return k;
}

// Takes the element by value, so a temporary straight from a factory can be given a fixed id and
// returned. Fixed ids let groups, overrides and expected texts refer to an element by a known
// string.
Element withId(Element e, std::string id) {
    e.id = std::move(id);
    return e;
}

// ---------------------------------------------------------------------------------------------
// A project that uses every record and most optional fields.

struct Rich {
    // The enumerators below index both `elements` here and the stored "elements" array. They are
    // unscoped, so they convert to an index without a cast; their order has to match the
    // ElementList built in makeRich.
    Project project;
    // Positions in `elements`.
    enum { kText, kImage, kRect, kLine, kSticker, kPlainSticker, kBadges, kGroup, kCount };
};

// Most tests below start from this project, and several reach deep into it by position or id:
// artboard 1 for overrides, artboard 3 for the image background, the text element for style,
// paint, stroke, shadow and animation. Removing an optional part here breaks those lookups, so
// check FieldOrder and ReadProjectErrors before changing any value.
Rich makeRich() {
    Rich r;
    Project& p = r.project;
    p.id = "proyecto00000001";
    p.name = "Mi disco";
    p.createdAt = utc(2024, 5, 1, 10, 20, 30, 123);
    p.updatedAt = utc(2024, 5, 2, 23, 59, 59, 999);

    // The two gradients cover both forms of the optional center: the linear one has none, so its
    // key is left out, while the radial one writes a center after its stops. One stop uses an
    // eight-digit colour, which has to come back with its last two digits intact.
    const Gradient linear{GradientKind::Linear, 135, {{"#ff0000", 0}, {"#0000ff80", 1}}, {}};
    const Gradient radial{
        GradientKind::Radial, 0, {{"#ffffff", 0.25}, {"#000000", 0.75}}, Point{0.3, 0.7}};

    Element text = withId(makeTextElement("  Ya disponible  "), "texto00000000001");
    {
        // Refers into the variant held by `text`, so the changes below land in the element itself.
        // std::get throws if the body holds another alternative, which would end the calling test
        // here.
        auto& s = std::get<TextBody>(text.body).style;
        s.fontWeight = 500;
        s.italic = true;
        s.fontSize = 0.045;
        s.autoFit = false;
        s.letterSpacing = 0.1;
        s.lineHeight = 1.5;
        s.align = TextAlign::Left;
        s.transform = TextTransform::Uppercase;
        // Paint, stroke and shadow all have to stay set. The error cases overwrite single fields
        // inside them, such as the shadow's blur, and would no longer test that field if the
        // parent were null.
        s.paint = GradientPaint{linear};
        s.stroke = TextStroke{"#000000", 0.004};
        s.shadow = DropShadow{"#000000b3", 0.012, -0.001, 0.006};
        text.rotation = 12.5;
        text.opacity = 0.75;
        text.locked = true;
        text.slot = Slot::Availability;
        text.constraints = {HorizontalConstraint::Stretch, VerticalConstraint::Top,
                            ScaleConstraint::Width};
        // The initialisers follow the stored order: kind, durationMs, phase, easing, intensity.
        // Text and rect are the two elements given an animation here, which is why FieldOrder
        // passes true to elementKeys for exactly those two.
        text.animation = Animation{AnimationKind::Pulse, 1000, 0.25, Easing::Sine, 0.8};
    }
    Element image = withId(makeImageElement("asset00000000001", 1.5, 1), "imagen0000000001");
    {
        auto& b = std::get<ImageBody>(image.body);
        // The tint is filled in here so that the nested colour record gets written and read. The
        // image background of the fourth artboard leaves the same field empty, covering the null
        // form.
        b.effects = ImageEffects{0.02, 0.5, 1.1, ColorVeil{"#000000", 0.35}};
        b.cornerRadius = 0.5;
        image.slot = Slot::Cover;
        image.visible = false;
    }
    Element rect = withId(makeShapeElement(ShapeKind::Rect), "rect000000000001");
    {
        auto& b = std::get<ShapeBody>(rect.body);
        b.fill = GradientPaint{radial};
        b.stroke = TextStroke{"#ffffff", 0.004};
        b.cornerRadius = 0.1;
        rect.animation = Animation{AnimationKind::Rotate, 4000, 0, Easing::Linear, 0.5};
    }
    // Left as the factory makes it, with a null fill and a set stroke. Its complete stored text is
    // pinned by LineElementExactText.
    Element line = withId(makeShapeElement(ShapeKind::Line), "linea00000000001");
    // The finish matters: FieldOrder reads the keys of this sticker's outline, and an error case
    // spoils the outline's width, so the outline must not be null. The plain sticker below is made
    // without a finish.
    Element sticker = withId(
        makeStickerElement({"corazon", "Corazón", 100, 90, true}, 1, 0.22, StickerFinish::Pegatina),
        "pegatina00000001");
    Element plainSticker =
        withId(makeStickerElement({"estrella-x", "Estrella", 1, 1, false}, 1), "pegatina00000002");
    Element badges = withId(makeBadgesElement(), "badges0000000001");
    {
        auto& b = std::get<BadgesBody>(badges.body);
        // The order of this list is data and must survive writing. ValuesOfEnumsAndSources
        // compares it with a literal array, so moving or adding a platform means changing both
        // places.
        b.platforms = {Platform::Bandcamp, Platform::Spotify,     Platform::AppleMusic,
                       Platform::YouTube,  Platform::AmazonMusic, Platform::Deezer,
                       Platform::Tidal,    Platform::SoundCloud,  Platform::YtMusic};
        b.layout = BadgeLayout::Grid;
        b.showNames = true;
        b.gap = 0.02;
        b.iconVariant = IconVariant::Brand;
        b.iconTint = "#1db954";
        // Gives the optional label style a value so that it is stored as an object. The null form,
        // which default badges have, is checked in NullableFieldsAreWrittenAsNull.
        TextStyle label;
        label.fontWeight = 400;
        label.fontSize = 0.02;
        b.labelStyle = label;
    }
    // The children are the ids given above to the text and image elements; a group stores ids, not
    // nested elements.
    Element group = withId(makeGroupElement({"texto00000000001", "imagen0000000001"},
                                            Box{0.1, 0.2, 0.8, 0.6}, "Cabecera"),
                           "grupo00000000001");

    // Keep this order in step with the enum in Rich. A swap would make tests read one kind's keys
    // from another kind's element.
    p.elements = ElementList({share(text), share(image), share(rect), share(line), share(sticker),
                              share(plainSticker), share(badges), share(group)});

    // Only the kind of the animation is given, so its other fields take their defaults. This also
    // covers a solid background that does write an "animation" key.
    Artboard primary = makeArtboard(Ratio{1, 1}, Orientation::Vertical,
                                    SolidBackground{"#101014", Animation{AnimationKind::Breathe}});
    primary.id = "tablero000000001";
    // The format lookup is dereferenced at once, here and for the next two artboards, so the key
    // has to name an existing format.
    Artboard stories = makeArtboard(*findArtboardFormat("9-16"), GradientBackground{radial, {}});
    stories.id = "tablero000000002";
    // The four overrides cover the combinations of two optional fields: box only, visible only,
    // both, and neither. A field that is not set is left out of the stored object, so the last one
    // is stored as an empty object. Its key names no element of this project, and the entry still
    // has to survive a round trip.
    stories.overrides["texto00000000001"] =
        Shared<ArtboardOverride>::make({Box{0.1, 0.1, 0.8, 0.1}, std::nullopt});
    stories.overrides["imagen0000000001"] = Shared<ArtboardOverride>::make({std::nullopt, false});
    stories.overrides["rect000000000001"] = Shared<ArtboardOverride>::make({Box{0, 0, 1, 1}, true});
    stories.overrides["ya-no-existe0001"] = Shared<ArtboardOverride>::make({});
    Artboard banner = makeArtboard(*findArtboardFormat("16-9"), TransparentBackground{});
    banner.id = "tablero000000003";
    Artboard link = makeArtboard(
        *findArtboardFormat("191-1"),
        ImageBackground{"asset00000000002", ImageFit::Contain, ImageEffects{0.1, 1, 0.9, {}},
                        Animation{AnimationKind::GradientShift, 2000, 0.5, Easing::EaseIn, 0.3}});
    link.id = "tablero000000004";
    p.artboards = {ArtboardPtr::make(primary), ArtboardPtr::make(stories),
                   ArtboardPtr::make(banner), ArtboardPtr::make(link)};
    // Points at the second artboard on purpose of the round trip: a reader that fell back to the
    // first one would return tablero000000001 and fail the comparison.
    p.primaryArtboardId = "tablero000000002";

    AssetMap assets;
    // The map key repeats the id inside the record. The two assets also cover two kinds of source,
    // a user's file and a downloaded cover, which store different fields behind the same "kind"
    // key.
    assets["asset00000000001"] =
        AssetPtr::make({"asset00000000001", "assets/asset00000000001", "image/png", 1200, 800,
                        123456, UserFileSource{"foto de estudio.png"}});
    assets["asset00000000002"] = AssetPtr::make(
        {"asset00000000002", "assets/portada-1440.jpg", "image/jpeg", 3000, 3000, 987654321,
         CoverSource{"itunes", "https://is1-ssl.mzstatic.com/image/3000x3000bb.jpg"}});
    p.assets = Shared<AssetMap>::make(std::move(assets));

    // The library item holds an element of its own, separate from the one in the list. Its time
    // ends in 5 milliseconds, which has to be stored as ".005" with leading zeros.
    p.library = Shared<Library>::make(
        {LibraryItemPtr::make({"galeria000000001", share(text), utc(2024, 5, 1, 11, 0, 0, 5)})});
    // The album name is empty while its neighbours are set, so "albumName" must still appear, as
    // null, between "artist" and "releaseDate". The links are listed as itunes, then deezer,
    // against alphabetical order, so FieldOrder would notice if the writer sorted them.
    p.release = ReleasePtr::make(
        {"appleMusic",
         "1440",
         "Canción",
         "La Artista",
         std::nullopt,
         "2024-05-01",
         "asset00000000002",
         {{"itunes", "https://music.apple.com/x"}, {"deezer", "https://deezer.com/y"}}});
    p.backgroundMeta = BackgroundMeta{"asset00000000002", true};
    p.loopDurationMs = 3000;
    p.templateId = "neon";
    // Set to something other than unsaved so that the round trip can show that the location is not
    // carried in the project's text.
    p.storage = DriveLocation{"drivefile", "rev7", utc(2024, 5, 3)};
    return r;
}

// Goes through real text instead of handing the Json tree straight to the reader, so number
// formatting, string escaping and parseJson are exercised along with the two conversions.
Project readBack(const Project& p) { return projectFromJson(parseJson(dumpCompact(toJson(p)))); }

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(RoundTrip, RichProjectCompactAndIndented) {
    const Project p = makeRich().project;
    Project expected = p;
    // Storage is not part of the stored text, so a project read back is unsaved whatever it was
    // before. Without this line the comparison would fail on the drive location set in makeRich.
    expected.storage = UnsavedLocation{};

    EXPECT_EQ(readBack(p), expected);
    EXPECT_EQ(projectFromJson(parseJson(dumpIndented(toJson(p)))), expected);
    // Written again, the text is the same.
    EXPECT_EQ(dumpCompact(toJson(readBack(p))), dumpCompact(toJson(p)));
}

TEST(RoundTrip, NewProject) {
    // Needs no adjustment of the storage before comparing, since a new project is already unsaved.
    // The fixed creation time keeps the result independent of the clock.
    const Project p = newProject(testing::createdAt(utc(2024, 5, 1)));
    EXPECT_EQ(readBack(p), p);
}

TEST(RoundTrip, EveryElementKind) {
    const Project p = makeRich().project;
    for (const ElementPtr& e : p.elements) {
        SCOPED_TRACE(e->name);
        // Both sides are elements, not pointers, so this compares contents. The list holds each
        // body kind used in makeRich, including the line with its null fill.
        EXPECT_EQ(elementFromJson(parseJson(dumpCompact(toJson(*e)))), *e);
    }
}

TEST(RoundTrip, ArtboardsBackgroundsAndOverrides) {
    const Project p = makeRich().project;
    for (const ArtboardPtr& a : p.artboards) {
        SCOPED_TRACE(a->name);
        EXPECT_EQ(artboardFromJson(parseJson(dumpCompact(toJson(*a)))), *a);
        // The background is also converted without the detour through text, so a failure here but
        // not above points at the background's own functions.
        EXPECT_EQ(backgroundFromJson(toJson(a->background)), a->background);
    }
}

TEST(RoundTrip, OtherRecords) {
    const Project p = makeRich().project;
    for (const auto& [id, asset] : *p.assets) EXPECT_EQ(assetFromJson(toJson(*asset)), *asset);
    // Two levels of sharing are undone here: one for the library as a whole and one for the item
    // inside it.
    EXPECT_EQ(libraryItemFromJson(toJson(*(*p.library)[0])), *(*p.library)[0]);
    EXPECT_EQ(releaseFromJson(toJson(*p.release)), *p.release);
    // The release in the rich project lacks just its album name. This one leaves out the date, the
    // cover and the links too, so their null or empty forms are read back as well.
    const Release bare{"manual", "9", "T", "A", std::nullopt, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(releaseFromJson(toJson(bare)), bare);
    EXPECT_EQ(backgroundMetaFromJson(toJson(*p.backgroundMeta)), *p.backgroundMeta);

    // The references taken here and below point into `p`, which lives until the end of the test.
    const auto& style = p.elements[Rich::kText]->as<TextBody>()->style;
    EXPECT_EQ(textStyleFromJson(toJson(style)), style);
    EXPECT_EQ(paintFromJson(toJson(style.paint)), style.paint);
    const Gradient& g = std::get<GradientPaint>(style.paint).gradient;
    EXPECT_EQ(gradientFromJson(toJson(g)), g);
    EXPECT_EQ(animationFromJson(toJson(*p.elements[Rich::kText]->animation)),
              *p.elements[Rich::kText]->animation);
    // A box may start below zero and be wider than 1, and the reader must return it unclamped. The
    // extra parentheses around the expected box are required: the preprocessor does not treat
    // braces as grouping, so the commas would otherwise split it into several macro arguments.
    EXPECT_EQ(boxFromJson(toJson(Box{0.1, -0.2, 1.5, 0.25})), (Box{0.1, -0.2, 1.5, 0.25}));
}

TEST(RoundTrip, StorageLocations) {
    // The two drive locations differ in the head revision, once set and once empty, so the null
    // form is read back too. The local path holds a non-ASCII letter that has to survive the text.
    const std::vector<StorageLocation> cases = {
        UnsavedLocation{},
        LocalLocation{"/Users/ana/Música/disco.murafel"},
        DriveLocation{"1AbCdEf", "0B9rev", utc(2024, 5, 1, 10, 20, 30, 1)},
        DriveLocation{"1AbCdEf", std::nullopt, utc(2024, 5, 1)},
    };
    for (const auto& loc : cases) {
        SCOPED_TRACE(dumpCompact(toJson(loc)));
        EXPECT_EQ(storageLocationFromJson(parseJson(dumpCompact(toJson(loc)))), loc);
    }
}

// ---------------------------------------------------------------------------------------------
// Field order and exact text

TEST(StoredForm, FieldOrder) {
    // Copies, so that a missing key reads as null instead of touching freed memory.
    Json project = toJson(makeRich().project);
    // A missing key would insert null into this copy, and the object check in the loop would then
    // report it under the case's name.
    Json els = project["elements"];
    Json text = els[Rich::kText];
    Json style = text["style"];
    Json image = els[Rich::kImage];
    Json stories = project["artboards"][1];
    Json asset1 = project["assets"]["asset00000000001"];
    Json asset2 = project["assets"]["asset00000000002"];

    // One row of the table: a label for the failure trace, the stored record, and its keys in the
    // order they must be written.
    struct Case {
        std::string what;
        Json json;
        Keys keys;
    };
    // Keys are compared as ordered lists, so a missing, extra or moved key fails its row. Nullable
    // fields are listed even where the value is null, while fields that are left out when empty
    // appear only in rows where they are set: "center" is in the second gradient's row but not in
    // the first one's. The project row has no "storage".
    const std::vector<Case> cases = {
        {"project",
         project,
         {"id", "name", "createdAt", "updatedAt", "elements", "elementIndex", "artboards",
          "primaryArtboardId", "assets", "library", "release", "backgroundMeta", "loopDurationMs",
          "templateId"}},
        {"text", text, elementKeys({"text", "style"}, true)},
        {"text style",
         style,
         {"fontFamily", "fontWeight", "italic", "fontSize", "autoFit", "letterSpacing",
          "lineHeight", "align", "transform", "paint", "stroke", "shadow"}},
        {"gradient paint", style["paint"], {"type", "gradient"}},
        {"gradient without center", style["paint"]["gradient"], {"kind", "angle", "stops"}},
        {"gradient stop", style["paint"]["gradient"]["stops"][0], {"color", "offset"}},
        {"text stroke", style["stroke"], {"color", "width"}},
        {"drop shadow", style["shadow"], {"color", "blur", "dx", "dy"}},
        {"animation", text["animation"], {"kind", "durationMs", "phase", "easing", "intensity"}},
        {"box", text["box"], {"x", "y", "width", "height"}},
        {"constraints", text["constraints"], {"horizontal", "vertical", "scale"}},
        {"image", image, elementKeys({"assetId", "effects", "cornerRadius"})},
        {"image effects", image["effects"], {"blur", "grayscale", "brightness", "tint"}},
        {"colour veil", image["effects"]["tint"], {"color", "opacity"}},
        {"rect", els[Rich::kRect], elementKeys({"shape", "fill", "stroke", "cornerRadius"}, true)},
        {"gradient with center",
         els[Rich::kRect]["fill"]["gradient"],
         {"kind", "angle", "stops", "center"}},
        {"center", els[Rich::kRect]["fill"]["gradient"]["center"], {"x", "y"}},
        {"solid paint", els[Rich::kLine]["stroke"], {"color", "width"}},
        {"sticker", els[Rich::kSticker], elementKeys({"stockId", "tint", "outline", "shadow"})},
        {"sticker outline", els[Rich::kSticker]["outline"], {"color", "width"}},
        {"badges", els[Rich::kBadges],
         elementKeys(
             {"platforms", "layout", "showNames", "gap", "iconVariant", "iconTint", "labelStyle"})},
        {"group", els[Rich::kGroup], elementKeys({"children"})},
        {"artboard", stories, {"id", "name", "ratio", "orientation", "background", "overrides"}},
        {"ratio", stories["ratio"], {"a", "b"}},
        {"solid background with animation",
         project["artboards"][0]["background"],
         {"type", "color", "animation"}},
        {"gradient background", stories["background"], {"type", "gradient"}},
        {"transparent background", project["artboards"][2]["background"], {"type"}},
        {"image background",
         project["artboards"][3]["background"],
         {"type", "assetId", "fit", "effects", "animation"}},
        {"override box only", stories["overrides"]["texto00000000001"], {"box"}},
        {"override visible only", stories["overrides"]["imagen0000000001"], {"visible"}},
        {"override both", stories["overrides"]["rect000000000001"], {"box", "visible"}},
        {"override empty", stories["overrides"]["ya-no-existe0001"], {}},
        {"asset", asset1, {"id", "path", "mimeType", "width", "height", "byteSize", "source"}},
        {"user file source", asset1["source"], {"kind", "originalName"}},
        {"cover source", asset2["source"], {"kind", "provider", "remoteUrl"}},
        {"library item", project["library"][0], {"id", "element", "addedAt"}},
        {"release",
         project["release"],
         {"provider", "providerId", "title", "artist", "albumName", "releaseDate", "coverAssetId",
          "links"}},
        {"release links", project["release"]["links"], {"itunes", "deezer"}},
        {"background meta", project["backgroundMeta"], {"derivedFromAssetId", "auto"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The assertion comes first because a list of keys makes sense only for an object. It
        // leaves the test at once, so the rows after a failing one are not checked in that run.
        ASSERT_TRUE(c.json.is_object()) << c.json.dump();
        EXPECT_EQ(keysOf(c.json), c.keys);
    }
}

// Pins the words that stand for enum values and source kinds. They are part of stored documents: a
// changed word still passes a round trip, because writer and reader would change together, but
// documents saved earlier would no longer be read. Note that the word can differ from the type's
// name, as with "platformBadges" for BadgesBody.
TEST(StoredForm, ValuesOfEnumsAndSources) {
    Json project = toJson(makeRich().project);
    Json els = project["elements"];
    EXPECT_EQ(els[Rich::kText]["type"], "text");
    EXPECT_EQ(els[Rich::kImage]["type"], "image");
    EXPECT_EQ(els[Rich::kRect]["type"], "shape");
    EXPECT_EQ(els[Rich::kSticker]["type"], "sticker");
    EXPECT_EQ(els[Rich::kBadges]["type"], "platformBadges");
    EXPECT_EQ(els[Rich::kGroup]["type"], "group");
    EXPECT_EQ(els[Rich::kText]["slot"], "availability");
    EXPECT_EQ(els[Rich::kText]["style"]["paint"]["type"], "gradient");
    EXPECT_EQ(els[Rich::kText]["style"]["transform"], "uppercase");
    EXPECT_EQ(els[Rich::kText]["animation"]["easing"], "sine");
    EXPECT_EQ(els[Rich::kRect]["fill"]["gradient"]["kind"], "radial");
    // The expected array is parsed with Json::parse, not with parseJson, so it does not depend on
    // the function under test. Array comparison is ordered.
    EXPECT_EQ(els[Rich::kBadges]["platforms"],
              Json::parse(R"(["bandcamp","spotify","appleMusic","youtube","amazonMusic","deezer",
                              "tidal","soundcloud","ytmusic"])"));
    EXPECT_EQ(els[Rich::kBadges]["iconVariant"], "brand");
    EXPECT_EQ(project["artboards"][3]["background"]["fit"], "contain");
    EXPECT_EQ(project["artboards"][3]["background"]["animation"]["kind"], "gradientShift");
    EXPECT_EQ(project["assets"]["asset00000000001"]["source"]["kind"], "userFile");
    EXPECT_EQ(project["assets"]["asset00000000002"]["source"]["kind"], "cover");
    EXPECT_EQ(project["backgroundMeta"]["auto"], true);
    // Times are stored as UTC text with three digits of milliseconds: 123 is written as ".123",
    // and the 5 in the line below as ".005".
    EXPECT_EQ(project["createdAt"], "2024-05-01T10:20:30.123Z");
    EXPECT_EQ(project["library"][0]["addedAt"], "2024-05-01T11:00:00.005Z");
}

// Pins the whole text of a new project, including key order, nulls and empty containers. Just the
// creation time is passed in, and the update time has to come out equal to it.
TEST(StoredForm, NewProjectExactText) {
    Project p = newProject(testing::createdAt(utc(2024, 5, 1, 10, 20, 30)));
    p.id = "proyecto00000001";
    // The artboard is copied, changed and wrapped in a new pointer instead of being edited in
    // place. The primary id still holds the old value after that, so it has to be updated as well.
    Artboard ab = *p.artboards[0];
    ab.id = "tablero000000001";
    p.artboards = {ArtboardPtr::make(ab)};
    p.primaryArtboardId = ab.id;
    // The adjacent literals join into one string without breaks. The ReadProject fixture starts
    // from the same text, so a change of the stored form has to be made in both places.
    EXPECT_EQ(dumpCompact(toJson(p)),
              R"({"id":"proyecto00000001","name":null,"createdAt":"2024-05-01T10:20:30.000Z",)"
              R"("updatedAt":"2024-05-01T10:20:30.000Z","elements":[],"elementIndex":{},)"
              R"("artboards":[{"id":"tablero000000001","name":"Post cuadrado · 1:1",)"
              R"("ratio":{"a":1,"b":1},"orientation":"vertical",)"
              R"("background":{"type":"solid","color":"#101014"},"overrides":{}}],)"
              R"("primaryArtboardId":"tablero000000001","assets":{},"library":[],"release":null,)"
              R"("backgroundMeta":null,"loopDurationMs":2000,"templateId":null})");
}

TEST(StoredForm, LineElementExactText) {
    const Element line = withId(makeShapeElement(ShapeKind::Line), "linea00000000001");
    // Shows both ways of storing nothing in one record: the nullable fill is written as null,
    // while the missing animation leaves no key. Fractions appear in their short form, such as
    // 0.006, and whole values without a decimal point.
    EXPECT_EQ(dumpCompact(toJson(line)),
              R"({"id":"linea00000000001","name":"Línea","type":"shape","shape":"line",)"
              R"("fill":null,"stroke":{"color":"#ffffff","width":0.006},"cornerRadius":0,)"
              R"("box":{"x":0.3,"y":0.35,"width":0.4,"height":0.02},)"
              R"("constraints":{"horizontal":"center","vertical":"middle","scale":"fit"},)"
              R"("rotation":0,"opacity":1,"visible":true,"locked":false,"slot":"free"})");
}

TEST(StoredForm, IndentedUsesTwoSpaces) {
    // The expected text has a space after each colon and no newline at the end, and whole numbers
    // stay free of fractions in this layout too.
    EXPECT_EQ(dumpIndented(toJson(Box{0.5, 0, 1, 0.25})),
              "{\n  \"x\": 0.5,\n  \"y\": 0,\n  \"width\": 1,\n  \"height\": 0.25\n}");
}

// Covers fields whose key must be present even when there is no value.
// AbsentOptionalFieldsStayAbsent covers the opposite group; moving a field between the two changes
// the stored format.
TEST(StoredForm, NullableFieldsAreWrittenAsNull) {
    const Json project = toJson(newProject());
    for (const char* key : {"name", "release", "backgroundMeta", "templateId"}) {
        // Checked before the lookup because the object is const, and indexing a const object with
        // a missing key is not allowed, where a non-const one would insert null.
        ASSERT_TRUE(project.contains(key)) << key;
        EXPECT_TRUE(project[key].is_null()) << key;
    }
    struct Case {
        std::string what;
        Json json;
        std::string key;
    };
    // Kept as a variable because several rows look into the same element's style; the rows copy
    // what they need.
    Json text = toJson(makeTextElement("a"));
    Json plainSticker = toJson(makeStickerElement({"s", "S", 1, 1, false}, 1));
    Json badges = toJson(makeBadgesElement());
    const std::vector<Case> cases = {
        {"text stroke", text["style"], "stroke"},
        {"text shadow", text["style"], "shadow"},
        {"image tint", toJson(makeImageElement("a", 1, 1))["effects"], "tint"},
        {"line fill", toJson(makeShapeElement(ShapeKind::Line)), "fill"},
        {"rect stroke", toJson(makeShapeElement(ShapeKind::Rect)), "stroke"},
        {"sticker tint", plainSticker, "tint"},
        {"sticker outline", plainSticker, "outline"},
        {"sticker shadow", plainSticker, "shadow"},
        {"icon tint", badges, "iconTint"},
        {"label style", badges, "labelStyle"},
        {"album", toJson(Release{"manual", "1", "T", "A", {}, {}, {}, {}}), "albumName"},
        {"release date", toJson(Release{"manual", "1", "T", "A", {}, {}, {}, {}}), "releaseDate"},
        {"cover asset", toJson(Release{"manual", "1", "T", "A", {}, {}, {}, {}}), "coverAssetId"},
        {"head revision", toJson(StorageLocation{DriveLocation{"f", {}, utc(2024, 1, 1)}}),
         "headRevisionId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.json.is_object()) << c.json.dump();
        ASSERT_TRUE(c.json.contains(c.key)) << c.json.dump();
        // Uses at() because the row is const. The assertion above has already established that the
        // key exists.
        EXPECT_TRUE(c.json.at(c.key).is_null());
    }
    // Links are a map, not a nullable field, so having none is written as an empty object and not
    // as null.
    EXPECT_EQ(toJson(Release{"manual", "1", "T", "A", {}, {}, {}, {}})["links"], Json::object());
}

// For these fields the missing key is itself the stored form of "no value". In an artboard
// override this separates a visibility that is not overridden, with no key, from one set to false,
// which is written as "visible":false.
TEST(StoredForm, AbsentOptionalFieldsStayAbsent) {
    EXPECT_FALSE(toJson(makeTextElement("a")).contains("animation"));
    EXPECT_FALSE(toJson(Gradient{GradientKind::Radial, 0, {}, {}}).contains("center"));
    EXPECT_FALSE(toJson(defaultBackground()).contains("animation"));
    EXPECT_FALSE(toJson(Background{GradientBackground{}}).contains("animation"));
    EXPECT_FALSE(toJson(ArtboardOverride{}).contains("box"));
    EXPECT_FALSE(toJson(ArtboardOverride{}).contains("visible"));

    // Read back, they are still absent.
    const Element e = elementFromJson(toJson(makeTextElement("a")));
    EXPECT_FALSE(e.animation.has_value());
    // The way back has to keep the field empty as well; a reader that filled in a default center
    // would cause it to be written at the next save.
    const Gradient g = gradientFromJson(toJson(Gradient{GradientKind::Conic, 90, {}, {}}));
    EXPECT_FALSE(g.center.has_value());
}

TEST(StoredForm, StorageIsNeverWritten) {
    Project p = newProject();
    // The vector type is spelled out because the three values have different types, and a plain
    // braced list of them could not be deduced.
    for (const StorageLocation& loc :
         std::vector<StorageLocation>{UnsavedLocation{}, LocalLocation{"/x.murafel"},
                                      DriveLocation{"f", "r", utc(2024, 1, 1)}}) {
        p.storage = loc;
        EXPECT_FALSE(toJson(p).contains("storage"));
    }
    // A location does have a stored form of its own, apart from the project. "kind" comes first
    // and tells the reader which other fields to expect; an unsaved location has none.
    EXPECT_EQ(dumpCompact(toJson(StorageLocation{UnsavedLocation{}})), R"({"kind":"unsaved"})");
    EXPECT_EQ(dumpCompact(toJson(StorageLocation{LocalLocation{"/a/b.murafel"}})),
              R"({"kind":"local","path":"/a/b.murafel"})");
    EXPECT_EQ(dumpCompact(toJson(StorageLocation{DriveLocation{"f1", "r2", utc(2024, 5, 1)}})),
              R"({"kind":"drive","fileId":"f1","headRevisionId":"r2",)"
              R"("lastSyncedAt":"2024-05-01T00:00:00.000Z"})");
}

TEST(StoredForm, ElementIndexFollowsElementOrder) {
    Project p = newProject();
    // The ids are out of alphabetical order, so the expected text shows two things at once: the
    // numbers are positions in the list, and the keys follow the list instead of being sorted.
    p.elements = ElementList({share(withId(makeTextElement("c"), "c")),
                              share(withId(makeTextElement("a"), "a")),
                              share(withId(makeTextElement("b"), "b"))});
    Json json = toJson(p);
    EXPECT_EQ(dumpCompact(json["elementIndex"]), R"({"c":0,"a":1,"b":2})");

    // moved() returns a new list, so the result has to be assigned. Taking c from position 0 to
    // position 2 turns c, a, b into a, b, c, and the index written next has to show the new
    // positions without any separate update.
    p.elements = p.elements.moved(0, 2);
    Json moved = toJson(p);
    EXPECT_EQ(dumpCompact(moved["elementIndex"]), R"({"a":0,"b":1,"c":2})");
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(JsonNumber, WholeValuesHaveNoFraction) {
    // The first four rows and 1e15 are whole, so they must appear without ".0", and the large one
    // with its digits written out instead of an exponent. The others keep their fraction in the
    // shortest usual form.
    const std::vector<std::pair<double, std::string>> cases = {
        {2000, "2000"},
        {0, "0"},
        {1, "1"},
        {-3, "-3"},
        {0.5, "0.5"},
        {0.006, "0.006"},
        {-0.25, "-0.25"},
        {1e15, "1000000000000000"},
        {123456.75, "123456.75"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(jsonNumber(value).dump(), text) << text;
}

TEST(JsonNumber, RecordsWriteWholeNumbersPlainly) {
    Project p = newProject();
    p.loopDurationMs = 2000;
    const std::string text = dumpCompact(toJson(p));
    EXPECT_NE(text.find(R"("loopDurationMs":2000,)"), std::string::npos) << text;
    // Looks for a whole number written with a fraction anywhere else in the record. Times such as
    // "30.000Z" do not match, because the comma must follow the zero directly.
    EXPECT_EQ(text.find(".0,"), std::string::npos) << text;

    Element e = makeTextElement("a");
    e.rotation = 90;
    e.animation = Animation{AnimationKind::Float, 1500, 0, Easing::EaseInOut, 1};
    const std::string et = dumpCompact(toJson(e));
    // Each part includes the character after the number, so "rotation":90, cannot match a text
    // that says 90.0. Intensity is followed by a closing brace because it is the last key of the
    // animation.
    for (const char* part :
         {R"("rotation":90,)", R"("opacity":1,)", R"("fontWeight":700,)", R"("durationMs":1500,)",
          R"("phase":0,)", R"("intensity":1})", R"("letterSpacing":0,)"})
        EXPECT_NE(et.find(part), std::string::npos) << part << " in " << et;
}

// ---------------------------------------------------------------------------------------------
// Tolerant reading

class ReadProject : public ::testing::Test {
  protected:
    // The test framework builds a new fixture object for each test, so a test can erase or
    // overwrite keys here without affecting the others.
    Json minimal = parseJson(
        R"({"id":"proyecto00000001","name":null,"createdAt":"2024-05-01T10:20:30.000Z",)"
        R"("updatedAt":"2024-05-01T10:20:30.000Z","elements":[],"elementIndex":{},)"
        R"("artboards":[{"id":"tablero000000001","name":"Post cuadrado · 1:1",)"
        R"("ratio":{"a":1,"b":1},"orientation":"vertical",)"
        R"("background":{"type":"solid","color":"#101014"},"overrides":{}}],)"
        R"("primaryArtboardId":"tablero000000001","assets":{},"library":[],"release":null,)"
        R"("backgroundMeta":null,"loopDurationMs":2000,"templateId":null})");
};

TEST_F(ReadProject, MissingOptionalFieldsTakeDefaults) {
    for (const char* key : {"name", "release", "backgroundMeta", "templateId", "elementIndex"})
        minimal.erase(key);
    // Four of the erased keys come back as empty values. The fifth, "elementIndex", can be missing
    // because the reader derives positions from the elements.
    const Project p = projectFromJson(minimal);
    EXPECT_EQ(p.id, "proyecto00000001");
    EXPECT_FALSE(p.name.has_value());
    EXPECT_FALSE(p.release);
    EXPECT_FALSE(p.backgroundMeta.has_value());
    EXPECT_FALSE(p.templateId.has_value());
    EXPECT_EQ(p.createdAt, utc(2024, 5, 1, 10, 20, 30));
    ASSERT_EQ(p.artboards.size(), 1u);
    EXPECT_EQ(p.artboards[0]->background, defaultBackground());
    EXPECT_TRUE(std::holds_alternative<UnsavedLocation>(p.storage));
}

TEST_F(ReadProject, ElementIndexIsRebuiltFromElements) {
    Json e1 = toJson(withId(makeTextElement("uno"), "uno"));
    Json e2 = toJson(withId(makeTextElement("dos"), "dos"));
    minimal["elements"] = Json::array({e1, e2});
    // The stored index is wrong on purpose of the test: it puts "uno" at 1, names an element that
    // does not exist and omits "dos". The expected positions, 0 for "uno" and 1 for "dos", can
    // come only from the order of the elements.
    minimal["elementIndex"] = parseJson(R"({"uno":1,"fantasma":0})");
    const Project p = projectFromJson(minimal);
    EXPECT_EQ(p.elements.indexOf("uno"), 0u);
    EXPECT_EQ(p.elements.indexOf("dos"), 1u);
    EXPECT_EQ(p.elements.indexOf("fantasma"), std::nullopt);
    ASSERT_NE(elementById(p, "dos"), nullptr);
    // The lookup returns a pointer to the list's own shared pointer, hence the two dereferences.
    // The null assertion above has to come first.
    EXPECT_EQ((*elementById(p, "dos"))->name, "dos");
    EXPECT_EQ(dumpCompact(toJson(p)["elementIndex"]), R"({"uno":0,"dos":1})");
}

TEST_F(ReadProject, AssetsAreKeyedByTheirIds) {
    minimal["assets"] = parseJson(
        R"({"a1":{"id":"a1","path":"assets/a1","mimeType":"image/png","width":10,"height":20,)"
        R"("byteSize":300,"source":{"kind":"userFile","originalName":"uno.png"}},)"
        R"("a2":{"id":"a2","path":"assets/portada-9.jpg","mimeType":"image/jpeg","width":1,)"
        R"("height":1,"byteSize":1,"source":{"kind":"cover","provider":"deezer",)"
        R"("remoteUrl":"https://x/y.jpg"}}})");
    const Project p = projectFromJson(minimal);
    ASSERT_EQ(p.assets->size(), 2u);
    for (const auto& [key, asset] : *p.assets) EXPECT_EQ(key, asset->id);
    ASSERT_TRUE(p.assets->contains("a1"));
    EXPECT_EQ(p.assets->at("a1")->width, 10);
    EXPECT_EQ(p.assets->at("a1")->source, AssetSource{UserFileSource{"uno.png"}});
    ASSERT_TRUE(p.assets->contains("a2"));
    EXPECT_EQ(p.assets->at("a2")->source, AssetSource{(CoverSource{"deezer", "https://x/y.jpg"})});
}

TEST_F(ReadProject, StorageInTheTextIsIgnored) {
    // The value is a well-formed local location, so it is ignored for where it stands and not
    // because it could not be read.
    minimal["storage"] = parseJson(R"({"kind":"local","path":"/x.murafel"})");
    EXPECT_TRUE(std::holds_alternative<UnsavedLocation>(projectFromJson(minimal).storage));
}

TEST(ReadRecords, MissingOptionalFields) {
    Json el = toJson(makeTextElement("a"));
    el.erase("animation");
    EXPECT_FALSE(elementFromJson(el).animation.has_value());

    const Gradient g = gradientFromJson(
        parseJson(R"({"kind":"radial","angle":0,"stops":[{"color":"#000000","offset":0}]})"));
    EXPECT_EQ(g.kind, GradientKind::Radial);
    EXPECT_FALSE(g.center.has_value());

    // An empty override still counts as an entry: the reader keeps "e1" with both fields unset
    // instead of dropping it, which gives two entries. In "e2" the box stays unset while visible
    // is explicitly false.
    const Artboard ab = artboardFromJson(parseJson(
        R"({"id":"t","name":"n","ratio":{"a":16,"b":9},"orientation":"horizontal",)"
        R"("background":{"type":"transparent"},"overrides":{"e1":{},"e2":{"visible":false}}})"));
    ASSERT_EQ(ab.overrides.size(), 2u);
    EXPECT_EQ(*ab.overrides.at("e1"), ArtboardOverride{});
    EXPECT_EQ(*ab.overrides.at("e2"), (ArtboardOverride{std::nullopt, false}));

    const Background bg = backgroundFromJson(parseJson(R"({"type":"solid","color":"#abcdef"})"));
    EXPECT_EQ(bg, Background{(SolidBackground{"#abcdef", std::nullopt})});
}

// ---------------------------------------------------------------------------------------------
// Wrong shapes: StoredFormError, never a crash or a foreign exception

struct Malformed {
    std::string what;
    // Receives a private copy of the complete rich project and changes one thing in it.
    std::function<void(Json&)> spoil;
    std::string mentions;  // the field the message names
};

TEST(ReadProjectErrors, WrongShapesThrowStoredFormError) {
    const Json good = toJson(makeRich().project);
    // Establishes that the unspoiled document is readable. Otherwise a case could throw because of
    // some unrelated field and still seem to pass.
    ASSERT_NO_THROW(projectFromJson(good));

    // The explicit Json& return type is essential. Plain auto deduction would return a copy, the
    // change would be made to that copy, and the document would stay valid.
    auto text = [](Json& j) -> Json& { return j["elements"][Rich::kText]; };
    auto el = [](Json& j, int i) -> Json& { return j["elements"][i]; };
    // Each row breaks a single place and, apart from the first two, names a field that the message
    // has to contain. Together they hold the reader to strict types: "0.5" is not a number, 1 is
    // not a boolean, true is not a number, and an unknown enum word is an error instead of a
    // default. When a list or map entry itself has the wrong type, the expected name is that of
    // its container, such as "elements" or "assets".
    const std::vector<Malformed> cases = {
        {"document is an array", [](Json& j) { j = Json::array(); }, ""},
        {"document is a string", [](Json& j) { j = "documento"; }, ""},
        {"id is a number", [](Json& j) { j["id"] = 5; }, "id"},
        {"id missing", [](Json& j) { j.erase("id"); }, "id"},
        {"name is a number", [](Json& j) { j["name"] = 5; }, "name"},
        {"createdAt not a time", [](Json& j) { j["createdAt"] = "ayer"; }, "createdAt"},
        {"updatedAt a number", [](Json& j) { j["updatedAt"] = 1714558830000; }, "updatedAt"},
        {"elements an object", [](Json& j) { j["elements"] = Json::object(); }, "elements"},
        {"elements a string", [](Json& j) { j["elements"] = "[]"; }, "elements"},
        {"element a number", [](Json& j) { j["elements"][0] = 1; }, "elements"},
        {"element null", [](Json& j) { j["elements"][0] = nullptr; }, "elements"},
        {"element without type", [=](Json& j) { text(j).erase("type"); }, "type"},
        {"element of unknown type", [=](Json& j) { text(j)["type"] = "video"; }, "type"},
        {"element type a number", [=](Json& j) { text(j)["type"] = 3; }, "type"},
        {"element id a number", [=](Json& j) { text(j)["id"] = 7; }, "id"},
        {"box x a string", [=](Json& j) { text(j)["box"]["x"] = "0.5"; }, "x"},
        {"box an array",
         [=](Json& j) {
             // Four numbers in the same order as the box's fields are still refused; a box has to
             // be an object with named fields.
             text(j)["box"] = Json::array({0, 0, 1, 1});
         },
         "box"},
        {"rotation a string", [=](Json& j) { text(j)["rotation"] = "90"; }, "rotation"},
        {"opacity a bool", [=](Json& j) { text(j)["opacity"] = true; }, "opacity"},
        {"visible a string", [=](Json& j) { text(j)["visible"] = "true"; }, "visible"},
        {"locked a number", [=](Json& j) { text(j)["locked"] = 1; }, "locked"},
        {"unknown slot", [=](Json& j) { text(j)["slot"] = "hero"; }, "slot"},
        {"unknown horizontal constraint",
         [=](Json& j) { text(j)["constraints"]["horizontal"] = "middle"; }, "horizontal"},
        {"unknown scale constraint", [=](Json& j) { text(j)["constraints"]["scale"] = "fill"; },
         "scale"},
        {"text a number", [=](Json& j) { text(j)["text"] = 42; }, "text"},
        {"style a string", [=](Json& j) { text(j)["style"] = "bold"; }, "style"},
        {"font weight a string", [=](Json& j) { text(j)["style"]["fontWeight"] = "bold"; },
         "fontWeight"},
        {"font size a string", [=](Json& j) { text(j)["style"]["fontSize"] = "12px"; }, "fontSize"},
        {"unknown alignment", [=](Json& j) { text(j)["style"]["align"] = "justify"; }, "align"},
        {"unknown paint type", [=](Json& j) { text(j)["style"]["paint"]["type"] = "pattern"; },
         "type"},
        {"paint without type", [=](Json& j) { text(j)["style"]["paint"].erase("type"); }, "type"},
        {"gradient stops a string",
         [=](Json& j) { text(j)["style"]["paint"]["gradient"]["stops"] = "red"; }, "stops"},
        {"gradient stop offset a string",
         [=](Json& j) { text(j)["style"]["paint"]["gradient"]["stops"][0]["offset"] = "0%"; },
         "offset"},
        {"unknown gradient kind",
         [=](Json& j) { text(j)["style"]["paint"]["gradient"]["kind"] = "diamond"; }, "kind"},
        {"stroke a string", [=](Json& j) { text(j)["style"]["stroke"] = "#000000"; }, "stroke"},
        {"shadow blur a string", [=](Json& j) { text(j)["style"]["shadow"]["blur"] = "big"; },
         "blur"},
        {"unknown animation kind", [=](Json& j) { text(j)["animation"]["kind"] = "spin"; }, "kind"},
        {"animation duration a string", [=](Json& j) { text(j)["animation"]["durationMs"] = "2s"; },
         "durationMs"},
        {"unknown easing", [=](Json& j) { text(j)["animation"]["easing"] = "bounce"; }, "easing"},
        {"animation a number", [=](Json& j) { text(j)["animation"] = 1; }, "animation"},
        {"image effects blur a string",
         [=](Json& j) { el(j, Rich::kImage)["effects"]["blur"] = "x"; }, "blur"},
        {"image tint a string", [=](Json& j) { el(j, Rich::kImage)["effects"]["tint"] = "#000"; },
         "tint"},
        {"asset id a number", [=](Json& j) { el(j, Rich::kImage)["assetId"] = 1; }, "assetId"},
        {"unknown shape", [=](Json& j) { el(j, Rich::kRect)["shape"] = "star"; }, "shape"},
        {"shape fill a string", [=](Json& j) { el(j, Rich::kRect)["fill"] = "#fff"; }, "fill"},
        {"sticker tint a number", [=](Json& j) { el(j, Rich::kSticker)["tint"] = 255; }, "tint"},
        {"sticker outline width a string",
         [=](Json& j) { el(j, Rich::kSticker)["outline"]["width"] = "thin"; }, "width"},
        {"unknown platform", [=](Json& j) { el(j, Rich::kBadges)["platforms"][0] = "napster"; },
         "platforms"},
        {"platforms a string", [=](Json& j) { el(j, Rich::kBadges)["platforms"] = "spotify"; },
         "platforms"},
        {"unknown layout", [=](Json& j) { el(j, Rich::kBadges)["layout"] = "stack"; }, "layout"},
        {"unknown icon variant", [=](Json& j) { el(j, Rich::kBadges)["iconVariant"] = "gold"; },
         "iconVariant"},
        {"show names a string", [=](Json& j) { el(j, Rich::kBadges)["showNames"] = "no"; },
         "showNames"},
        {"group children a string", [=](Json& j) { el(j, Rich::kGroup)["children"] = "a,b"; },
         "children"},
        {"group child a number", [=](Json& j) { el(j, Rich::kGroup)["children"][0] = 3; },
         "children"},
        {"artboards an object", [](Json& j) { j["artboards"] = Json::object(); }, "artboards"},
        {"artboard a string", [](Json& j) { j["artboards"][0] = "tablero"; }, "artboards"},
        {"ratio a a string", [](Json& j) { j["artboards"][0]["ratio"]["a"] = "5"; }, "a"},
        {"ratio a string", [](Json& j) { j["artboards"][0]["ratio"] = "16:9"; }, "ratio"},
        {"unknown orientation", [](Json& j) { j["artboards"][0]["orientation"] = "diagonal"; },
         "orientation"},
        {"unknown background type",
         [](Json& j) { j["artboards"][0]["background"]["type"] = "pattern"; }, "type"},
        {"background without type", [](Json& j) { j["artboards"][0]["background"].erase("type"); },
         "type"},
        {"background a string", [](Json& j) { j["artboards"][0]["background"] = "#000"; },
         "background"},
        {"unknown image fit", [](Json& j) { j["artboards"][3]["background"]["fit"] = "tile"; },
         "fit"},
        {"overrides an array", [](Json& j) { j["artboards"][1]["overrides"] = Json::array({1}); },
         "overrides"},
        {"override a string",
         [](Json& j) { j["artboards"][1]["overrides"]["texto00000000001"] = "x"; }, "overrides"},
        {"override box a string",
         [](Json& j) { j["artboards"][1]["overrides"]["texto00000000001"]["box"] = "big"; }, "box"},
        {"override visible a string",
         [](Json& j) { j["artboards"][1]["overrides"]["imagen0000000001"]["visible"] = "no"; },
         "visible"},
        {"primaryArtboardId a number", [](Json& j) { j["primaryArtboardId"] = 1; },
         "primaryArtboardId"},
        {"assets a string", [](Json& j) { j["assets"] = "none"; }, "assets"},
        {"asset a number", [](Json& j) { j["assets"]["asset00000000001"] = 5; }, "assets"},
        {"asset width a string", [](Json& j) { j["assets"]["asset00000000001"]["width"] = "100"; },
         "width"},
        {"unknown asset source",
         [](Json& j) { j["assets"]["asset00000000001"]["source"]["kind"] = "ftp"; }, "kind"},
        {"library an object", [](Json& j) { j["library"] = Json::object(); }, "library"},
        {"library element a number", [](Json& j) { j["library"][0]["element"] = 5; }, "element"},
        {"library addedAt not a time", [](Json& j) { j["library"][0]["addedAt"] = "hoy"; },
         "addedAt"},
        {"release a string", [](Json& j) { j["release"] = "single"; }, "release"},
        {"release title a number", [](Json& j) { j["release"]["title"] = 1; }, "title"},
        {"release links a string", [](Json& j) { j["release"]["links"] = "x"; }, "links"},
        {"release link a number", [](Json& j) { j["release"]["links"]["itunes"] = 1; }, "links"},
        {"background meta auto a string", [](Json& j) { j["backgroundMeta"]["auto"] = "yes"; },
         "auto"},
        {"loopDurationMs a string", [](Json& j) { j["loopDurationMs"] = "2000"; },
         "loopDurationMs"},
        {"templateId a number", [](Json& j) { j["templateId"] = 5; }, "templateId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that the damage from one case does not carry over to the
        // next.
        Json bad = good;
        c.spoil(bad);
        // Written out instead of using EXPECT_THROW because the message is examined too. The
        // StoredFormError handler stands first so that the general one receives just foreign
        // exceptions, such as one escaping from the Json library. Either kind of failure is
        // recorded and the loop goes on with the next row.
        try {
            projectFromJson(bad);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const StoredFormError& e) {
            if (!c.mentions.empty()) {
                EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                    << "message: " << e.what();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "wrong exception type: " << e.what();
        }
    }
}

TEST(ReadRecordErrors, NonObjectsThrowStoredFormError) {
    // Null belongs to this list: the record readers refuse it themselves. Where a field may be
    // null, as with a shape's fill, that has to be handled before paintFromJson is called.
    for (const Json& bad : {Json(5), Json("texto"), Json(nullptr), Json::array()}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(elementFromJson(bad), StoredFormError);
        EXPECT_THROW(artboardFromJson(bad), StoredFormError);
        EXPECT_THROW(backgroundFromJson(bad), StoredFormError);
        EXPECT_THROW(assetFromJson(bad), StoredFormError);
        EXPECT_THROW(boxFromJson(bad), StoredFormError);
        EXPECT_THROW(paintFromJson(bad), StoredFormError);
        EXPECT_THROW(storageLocationFromJson(bad), StoredFormError);
        EXPECT_THROW(projectFromJson(bad), StoredFormError);
    }
    // Both values are objects, so they pass the shape check and fail later: the first on an
    // unknown kind, the second because a local location requires its path.
    EXPECT_THROW(storageLocationFromJson(parseJson(R"({"kind":"cloud"})")), StoredFormError);
    EXPECT_THROW(storageLocationFromJson(parseJson(R"({"kind":"local"})")), StoredFormError);
}

TEST(ParseJson, NonJsonThrowsStoredFormError) {
    // The texts cover empty input, unclosed or misplaced punctuation, a bare word, a missing
    // value, single quotes and an unterminated string. The parser's own exception must not reach
    // the caller, so each has to surface as StoredFormError.
    for (const char* text : {"", "{", "nope", "[1,]", "{\"a\":}", "{'a':1}", "\"sin cerrar"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseJson(text), StoredFormError);
    }
    // Whitespace around the document, including a final newline, is accepted.
    EXPECT_EQ(parseJson(" {\"a\": [1, 2.5, null]} \n"), Json::parse(R"({"a":[1,2.5,null]})"));
}

// Pins the rules the record readers rest on. Without a fallback a key is required; with one, a
// missing key yields the fallback. A key that is present with the wrong type is an error in both
// cases.
TEST(JsonReader, FieldHelpers) {
    using jsonread::Object;
    using jsonread::Path;
    const Json json = parseJson(R"({"s":"x","n":1.5,"i":3,"b":true,"z":null,"o":"left"})");
    const Path root;
    const Object o(json, root);
    EXPECT_EQ(o.string("s"), "x");
    EXPECT_EQ(o.string("missing", "fallback"), "fallback");
    // A null and a missing key are different here: null reads as no value, while a missing key
    // takes the fallback given in the next line.
    EXPECT_EQ(o.nullableString("z"), std::nullopt);
    EXPECT_EQ(o.nullableString("missing", "f"), "f");
    EXPECT_EQ(o.nullableString("s"), "x");
    EXPECT_EQ(o.number("n"), 1.5);
    EXPECT_EQ(o.number("missing", 2.0), 2.0);
    EXPECT_EQ(o.integer("i"), 3);
    EXPECT_EQ(o.boolean("b", false), true);
    EXPECT_EQ(o.boolean("missing", true), true);
    EXPECT_EQ(o.enumeration<TextAlign>("o"), TextAlign::Left);
    EXPECT_EQ(o.enumeration<TextAlign>("missing", TextAlign::Right), TextAlign::Right);
    // Presence is about the key, so a key holding null counts as present.
    EXPECT_TRUE(o.has("z"));
    EXPECT_FALSE(o.has("missing"));

    EXPECT_THROW(o.required("missing"), StoredFormError);
    EXPECT_THROW(o.string("n"), StoredFormError);
    EXPECT_THROW(o.string("missing"), StoredFormError);
    EXPECT_THROW(o.number("s"), StoredFormError);
    EXPECT_THROW(o.number("missing"), StoredFormError);
    EXPECT_THROW(o.nullableString("n"), StoredFormError);
    EXPECT_THROW(o.boolean("s", false), StoredFormError);
    EXPECT_THROW(o.enumeration<TextAlign>("s"), StoredFormError);
    // The fallback does not cover a wrong type: "n" exists and holds a number, so this throws
    // instead of returning Left.
    EXPECT_THROW(o.enumeration<TextAlign>("n", TextAlign::Left), StoredFormError);
    EXPECT_THROW(o.time("s"), StoredFormError);
    // The shape is checked on construction, before any field is asked for.
    EXPECT_THROW(Object(Json::array(), root), StoredFormError);
}

// ---------------------------------------------------------------------------------------------
// Stored times

TEST(StoredTime, FormatsWithMillisecondsAndZ) {
    EXPECT_EQ(formatIsoTime(utc(2024, 5, 1, 10, 20, 30)), "2024-05-01T10:20:30.000Z");
    // Milliseconds are padded to three digits: 5 becomes "005", not "5", which would read back as
    // 500.
    EXPECT_EQ(formatIsoTime(utc(2024, 5, 1, 10, 20, 30, 5)), "2024-05-01T10:20:30.005Z");
    EXPECT_EQ(formatIsoTime(utc(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31T23:59:59.999Z");
    EXPECT_EQ(formatIsoTime(utc(1970, 1, 1)), "1970-01-01T00:00:00.000Z");
}

TEST(StoredTime, RoundTrip) {
    // Includes a leap day with a single millisecond and the last millisecond of a year, where a
    // rounding slip would change the date.
    for (const Time t : {utc(2024, 5, 1, 10, 20, 30), utc(2024, 2, 29, 0, 0, 0, 1),
                         utc(2099, 12, 31, 23, 59, 59, 999)}) {
        const std::string text = formatIsoTime(t);
        EXPECT_EQ(parseIsoTime(text), t) << text;
    }
    // The text keeps three digits of the second, so this holds only if nowTime returns whole
    // milliseconds; any finer part would be lost on the way through.
    const Time now = nowTime();
    EXPECT_EQ(parseIsoTime(formatIsoTime(now)), now);
}

TEST(StoredTime, TolerantParse) {
    struct Case {
        std::string text;
        Time expected;
    };
    // Digits after the point are a decimal fraction, not a count: ".5" is 500 ms and ".12" is 120
    // ms, while ".123456" gives 123 ms. An offset is removed to reach UTC, so 12:20:30 at +02:00
    // and 08:20:30 at -02:00 are both 10:20:30. In the last row that crosses midnight: 00:30 on 1
    // May at +01:00 is 23:30 on 30 April.
    const std::vector<Case> cases = {
        {"2024-05-01T10:20:30.000Z", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30.5Z", utc(2024, 5, 1, 10, 20, 30, 500)},
        {"2024-05-01T10:20:30.12Z", utc(2024, 5, 1, 10, 20, 30, 120)},
        {"2024-05-01T10:20:30.123456Z", utc(2024, 5, 1, 10, 20, 30, 123)},
        {"2024-05-01T12:20:30.000+02:00", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T08:20:30-02:00", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T00:30:00+01:00", utc(2024, 4, 30, 23, 30, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = parseIsoTime(c.text);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(formatIsoTime(*t), formatIsoTime(c.expected));
    }
}

TEST(StoredTime, RejectsWhatIsNotATime) {
    // Besides plain words and incomplete times, the list holds well-formed texts with values out
    // of range, month 13 and hour 25, and a valid time followed by extra characters. The last one
    // means that the whole text has to be consumed, not just a valid beginning.
    for (const char* text : {"", "ayer", "2024-05-01Tnoon", "10:20:30", "2024-13-01T10:20:30Z",
                             "2024-05-01T25:20:30Z", "2024-05-01T10:20:30.000Zjunk"}) {
        EXPECT_EQ(parseIsoTime(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace murafel
