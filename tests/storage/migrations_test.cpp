// Bringing older documents and history operations up to the current schema, and the check
// every unpacked document passes.

#include "storage/migrations.h"

#include <gmock/gmock.h>

#include "storage/container.h"
#include "storage_fixtures.h"

namespace murafel {
namespace {

using namespace storagetest;

// Builds a fresh document on each call, so a test can change its copy freely. Its elements are, in
// order, a text, platform badges, a sticker and a photo; several tests rely on those positions.
Json validDocument() { return toJson(sampleProject()); }

// Returns a reference into `doc`, so changes made through it reach the document. It throws when
// the type is absent, so a change to the sample stops the test instead of quietly testing nothing.
Json& elementOfType(Json& doc, std::string_view type) {
    for (auto& e : doc["elements"])
        if (e["type"] == type) return e;
    throw std::logic_error("no element of that type");
}

// Only CorruptFileError is turned into text; another exception type passes through and fails the
// test. The text returned when nothing is thrown matches no expected detail, so a missing refusal
// shows up as a plain mismatch.
std::string corruptDetail(const std::function<void()>& f) {
    try {
        f();
    } catch (const CorruptFileError& e) {
        return e.detail();
    }
    return "(no CorruptFileError)";
}

TEST(IconVariant, DerivesFromTheOldColourByLuminance) {
    // The two greys sit on either side of the limit: 128/255 is 0.502 and gives white, 127/255 is
    // 0.498 and gives black. Values that can't be read as a colour, including null and numbers,
    // fall back to "brand".
    const std::pair<Json, const char*> cases[] = {
        {"#ffffff", "white"}, {"#000000", "black"},   {"#808080", "white"},  // 0.502
        {"#7f7f7f", "black"},                                                // 0.498
        {"#fff", "brand"},                                                   // too short
        {"#zzzzzz", "brand"}, {"ff0000", "black"},                           // 0.2126, no "#"
        {Json(), "brand"},    {"#00ff0080", "white"},                        // alpha ignored
        {42, "brand"},        {"#FFFFFF", "white"},   {"#12345g", "brand"}, {"", "brand"},
    };
    for (const auto& [color, variant] : cases)
        EXPECT_EQ(iconVariantFromColor(color), variant) << color.dump();
}

// The same document stated at each version gets exactly the steps from that version on.
TEST(MigrateDocument, AppliesEachStepFromTheStatedVersionOn) {
    // One document carries something for each later step to change, so whatever is left unchanged
    // shows which steps were skipped.
    Json old = validDocument();
    Json& badges = elementOfType(old, "platformBadges");
    badges["iconColor"] = "#ffffff";
    // Deliberately the opposite of what the white iconColor gives: "white" afterwards proves the
    // variant was derived, "black" that it was left alone.
    badges["iconVariant"] = "black";
    badges["iconTint"] = "#123456";
    Json& sticker = elementOfType(old, "sticker");
    sticker["outline"] = Json{{"color", "#ff0000"}, {"width", 0.02}};
    sticker["shadow"] = Json{{"color", "#000000"}, {"blur", 0.1}, {"dx", 0}, {"dy", 0}};
    old["library"] = Json::array({Json{{"id", "viejo"}}});

    // A document stated at version 4 runs 4 to 5 and 5 to 6, so it loses the sticker's outline and
    // shadow and its library but keeps its icon colour and tint. Version 6 runs no step.
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        Json doc = migrateDocument(old, version);
        const Json& b = elementOfType(doc, "platformBadges");
        const Json& s = elementOfType(doc, "sticker");
        // The step from 2 to 3 replaces iconColor with a derived iconVariant, so versions 1 and 2
        // both go through it.
        if (version <= 2) {
            EXPECT_FALSE(b.contains("iconColor"));
            EXPECT_EQ(b["iconVariant"], "white");
        } else {
            EXPECT_EQ(b["iconColor"], "#ffffff");
            EXPECT_EQ(b["iconVariant"], "black");
        }
        // The step from 3 to 4 resets the tint to null; Json() is that null.
        EXPECT_EQ(b["iconTint"], version <= 3 ? Json() : Json("#123456"));
        // Outline and shadow are both cleared by the step from 4 to 5.
        EXPECT_EQ(s["outline"].is_null(), version <= 4);
        EXPECT_EQ(s["shadow"].is_null(), version <= 4);
        // The step from 5 to 6 empties the library, dropping the old item rather than converting
        // it.
        EXPECT_EQ(doc["library"], version <= 5 ? Json::array() : old["library"]);
        // Elements of other types are untouched.
        EXPECT_EQ(doc["elements"][0], old["elements"][0]);
    }
}

TEST(MigrateDocument, AVersion6DocumentOnlyGetsItsElementIndexRebuilt) {
    Json doc = validDocument();
    // One position is wrong and one id has no element. Both must go, which shows the index is
    // built anew from the elements and not patched.
    doc["elementIndex"] = Json{{"texto0000000001", 2}, {"fantasma", 0}};
    Json expected = doc;
    expected["elementIndex"] = Json{{"texto0000000001", 0},
                                    {"insignias000001", 1},
                                    {"pegatina0000001", 2},
                                    {"foto00000000001", 3}};
    EXPECT_EQ(migrateDocument(doc, 6), expected);
}

TEST(MigrateDocument, ElementStepsLeaveItemsThatAreNotObjectsAlone) {
    Json doc = validDocument();
    Json badges = elementOfType(doc, "platformBadges");
    badges["iconColor"] = "#000000";
    // The badges sit last, at position 3. The index must give 3, so items that are not objects
    // still count as positions even though they get no index entry of their own.
    doc["elements"] = Json::array({5, nullptr, Json::array(), badges});
    const Json out = migrateDocument(doc, 2);
    EXPECT_EQ(out["elements"][0], 5);
    EXPECT_TRUE(out["elements"][1].is_null());
    EXPECT_EQ(out["elements"][2], Json::array());
    EXPECT_EQ(out["elements"][3]["iconVariant"], "black");
    EXPECT_EQ(out["elementIndex"], (Json{{"insignias000001", 3}}));
}

TEST(MigrateDocument, MissingElementsBecomeAnEmptyListOnlyWhenAnElementStepRuns) {
    Json doc = validDocument();
    doc.erase("elements");
    // From version 3 the element steps run and leave an empty list, which passes the final check.
    // From version 5 only the library step remains, so the field is still missing when the
    // document is checked.
    EXPECT_EQ(migrateDocument(doc, 3)["elements"], Json::array());
    EXPECT_EQ(corruptDetail([&] { migrateDocument(doc, 5); }),
              "el campo \"elements\" falta o no es válido");
}

TEST(MigrateDocument, RefusesWhatItCannotBringUpToDate) {
    struct Case {
        Json document;
        // Held as Json so that a version can be fractional, as it could be in a file.
        Json version;
        const char* detail;
    };
    const Json doc = validDocument();
    // Anything below 1 is an invalid version. A fraction between 1 and 6 matches no step, and the
    // message names it and that number plus one: 2.5 to 3.5.
    const Case cases[] = {
        // The object test comes before any version test.
        {Json::array(), 7, "el documento no es un objeto"},
        {Json(), 6, "el documento no es un objeto"},
        {"texto", 1, "el documento no es un objeto"},
        {3, 1, "el documento no es un objeto"},
        {true, 1, "el documento no es un objeto"},
        {doc, 0, "schemaVersion inválida: 0"},
        {doc, -3, "schemaVersion inválida: -3"},
        {doc, 0.5, "schemaVersion inválida: 0.5"},
        {doc, 2.5, "falta la migración de la versión 2.5 a la 3.5"},
        {doc, 5.25, "falta la migración de la versión 5.25 a la 6.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corruptDetail([&] { migrateDocument(c.document, c.version); }), c.detail)
            << c.document.dump() << " at " << c.version.dump();
}

TEST(MigrateDocument, ANewerVersionIsRefusedWithItsNumber) {
    // 6.5 must count as newer than 6, so the version can't be cut to an integer before comparing.
    // 1e21 checks that the message writes the number in JavaScript's form.
    for (const auto& [version, text] :
         {std::pair{Json(7), "7"}, {Json(6.5), "6.5"}, {Json(1e21), "1e+21"}}) {
        try {
            migrateDocument(validDocument(), version);
            FAIL() << "accepted version " << text;
        } catch (const NewerSchemaError& e) {
            // The exact number is kept, fraction included, and not just its text in the message.
            EXPECT_EQ(e.fileVersion(), version.get<double>());
            EXPECT_EQ(e.supportedVersion(), 6);
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("(formato ") + text +
                                                       ", esta versión entiende hasta 6)"));
        }
    }
}

TEST(CheckDocument, NamesTheFirstFieldThatFailsInOrder) {
    using Patch = std::function<void(Json&)>;
    // The cases follow the order in which the fields are checked, from id to loopDurationMs. Wrong
    // types are refused as well as absent fields, and artboards is also refused when empty.
    const std::pair<Patch, const char*> cases[] = {
        {[](Json& d) { d.erase("id"); }, "id"},
        {[](Json& d) { d["id"] = 5; }, "id"},
        {[](Json& d) { d["elements"] = Json::object(); }, "elements"},
        {[](Json& d) { d.erase("artboards"); }, "artboards"},
        {[](Json& d) { d["artboards"] = Json::array(); }, "artboards"},
        {[](Json& d) { d["primaryArtboardId"] = nullptr; }, "primaryArtboardId"},
        {[](Json& d) { d["assets"] = "x"; }, "assets"},
        {[](Json& d) { d.erase("library"); }, "library"},
        {[](Json& d) { d["loopDurationMs"] = "2000"; }, "loopDurationMs"},
        // Several broken fields: the earliest in the order is named.
        {[](Json& d) {
             // All three fields are broken, starting from the last one checked; the answer must be
             // "assets", whatever order they were broken in.
             d["loopDurationMs"] = nullptr;
             d["library"] = 1;
             d["assets"] = nullptr;
         },
         "assets"},
        {[](Json& d) {
             d["loopDurationMs"] = nullptr;
             d.erase("id");
         },
         "id"},
    };
    for (const auto& [patch, field] : cases) {
        // A fresh document for each patch, so damage from one case doesn't carry over to the next.
        Json doc = validDocument();
        patch(doc);
        EXPECT_EQ(corruptDetail([&] { checkDocument(doc); }),
                  std::string("el campo \"") + field + "\" falta o no es válido")
            << doc.dump();
    }
}

TEST(CheckDocument, ThePrimaryArtboardMustBeAnObjectInTheList) {
    Json doc = validDocument();
    doc["primaryArtboardId"] = "otro";
    EXPECT_EQ(corruptDetail([&] { checkDocument(doc); }),
              "el artboard principal no existe en la lista");
    // The bare string equals the wanted id but is not an object, and the object's id is a number,
    // so neither counts as the primary artboard.
    doc["artboards"] = Json::array({"otro", Json{{"id", 7}}});
    EXPECT_EQ(corruptDetail([&] { checkDocument(doc); }),
              "el artboard principal no existe en la lista");
}

TEST(CheckDocument, AcceptsWhatItDoesNotTestAndRebuildsTheIndex) {
    Json doc = validDocument();
    doc.erase("name");
    doc.erase("release");
    doc.erase("templateId");
    // An array passes here, while the string "x" was refused above.
    doc["assets"] = Json::array();
    // "a" occurs at 0 and 2 and the later position wins, giving 2. The numeric id, the bare string
    // and the object without an id are accepted but left out of the index.
    doc["elements"] = Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}, Json{{"id", "a"}},
                                   Json{{"id", 5}}, "suelto", Json{{"sin", "id"}}});
    doc["elementIndex"] = Json{{"zz", 9}};
    const Json out = checkDocument(doc);
    EXPECT_EQ(out["elementIndex"], (Json{{"a", 2}, {"b", 1}}));
}

// ---- history ----

Json op(const char* type, Json fields) {
    // `type` goes in first and the fields follow in their own order; a field also called "type"
    // would overwrite it.
    Json j{{"type", type}};
    for (auto& [k, v] : fields.items()) j[k] = v;
    return j;
}

// Every field besides `op` is there to prove that migration carries it through unchanged. `seq`
// comes first because a test below checks the key order.
Json entry(int seq, Json operation) {
    return Json{{"seq", seq},      {"at", "2024-05-01T10:00:00.000Z"}, {"kind", "do"},
                {"label", "Paso"}, {"op", std::move(operation)},       {"mergeKey", "x:y"}};
}

TEST(MigrateHistory, MigratesElementsInsideAddRemoveUpdateAndBatches) {
    const Json doc = validDocument();
    Json sticker = doc["elements"][2];
    // The outline gives the step from 4 to 5 something to clear; `stickerAfter` is copied after
    // this line, so it has the outline too.
    sticker["outline"] = Json{{"color", "#ff0000"}, {"width", 0.02}};
    Json stickerAfter = sticker;
    stickerAfter["name"] = "Otra";

    // The batch holds an update and a bare 7, to check that nested operations are reached and that
    // a member which is not an object is passed over. The third entry has a string where an
    // element belongs and must come back as it was.
    const std::vector<Json> entries = {
        entry(1, op("batch", {{"label", "Lote"},
                              {"ops", Json::array({op("element.update", {{"id", sticker["id"]},
                                                                         {"before", sticker},
                                                                         {"after", stickerAfter}}),
                                                   7})}})),
        entry(2, op("element.add", {{"element", sticker}, {"index", 0}})),
        entry(3, op("element.remove", {{"element", "no es un elemento"}, {"index", 0}})),
        entry(4,
              op("library.add", {{"item", Json{{"id", "g"}, {"element", sticker}}}, {"index", 0}})),
    };
    // Version 4 leaves just one step that touches elements, the one that clears outline and
    // shadow.
    const auto out = migrateHistory(entries, 4);
    ASSERT_EQ(out.size(), 4u);

    const Json& update = out[0]["op"]["ops"][0];
    for (const char* side : {"before", "after"}) {
        EXPECT_TRUE(update[side]["outline"].is_null()) << side;
        EXPECT_TRUE(update[side]["shadow"].is_null()) << side;
    }
    EXPECT_EQ(update["after"]["name"], "Otra");
    EXPECT_EQ(out[0]["op"]["ops"][1], 7);
    EXPECT_TRUE(out[1]["op"]["element"]["outline"].is_null());
    EXPECT_EQ(out[2], entries[2]);
    // The sticker inside the library item still has its outline, unlike the same sticker in the
    // second entry.
    EXPECT_EQ(out[3], entries[3]) << "gallery items are not migrated";
    // Entries keep their other fields, in order.
    Json expected = entries[1];
    // Only `op` is taken from the result, so the comparison fails if another field was lost or
    // altered.
    expected["op"] = out[1]["op"];
    EXPECT_EQ(out[1], expected);
    // Equality alone might not notice reordered keys, so the first one is checked by itself.
    EXPECT_EQ(out[1].begin().key(), "seq");
}

TEST(MigrateHistory, ComposesTheStepsFromTheStatedVersion) {
    const Json doc = validDocument();
    Json badges = doc["elements"][1];
    // With variant and tint removed, the values found afterwards can only have been written by the
    // steps.
    badges.erase("iconVariant");
    badges.erase("iconTint");
    badges["iconColor"] = "#000000";
    const std::vector<Json> entries = {
        entry(1, op("element.add", {{"element", badges}, {"index", 0}}))};

    const Json fromV1 = migrateHistory(entries, 1)[0]["op"]["element"];
    EXPECT_FALSE(fromV1.contains("iconColor"));
    EXPECT_EQ(fromV1["iconVariant"], "black");
    // Tests for the key first, because reading a missing key from a const object is not allowed.
    EXPECT_TRUE(fromV1.contains("iconTint") && fromV1["iconTint"].is_null());

    // Starting at 3 skips the step that turns the colour into a variant, so iconColor stays, while
    // the next step still adds a null tint.
    const Json fromV3 = migrateHistory(entries, 3)[0]["op"]["element"];
    EXPECT_EQ(fromV3["iconColor"], "#000000");
    EXPECT_TRUE(fromV3["iconTint"].is_null());

    // 5 → 6 has no element step; 6 has none at all; 2.5 finds no entry.
    for (const Json& version : {Json(5), Json(6), Json(2.5)})
        EXPECT_EQ(migrateHistory(entries, version), entries) << version;
}

TEST(JsNumberText, WritesNumbersAsJavaScriptDoes) {
    // Exponents begin at 1e21 and below 0.000001, so 1e20 is written out in full and 1e-7 is not.
    // Whole numbers have no decimal point, negative zero loses its sign, and exponents are not
    // padded: "1e-7", not "1e-07".
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {2.5, "2.5"},
        {3.5, "3.5"},
        {0, "0"},
        {-0.0, "0"},
        {-1, "-1"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {123.456, "123.456"},
        {1.5e-10, "1.5e-10"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(jsNumberText(value), text) << value;
}

}  // namespace
}  // namespace murafel
