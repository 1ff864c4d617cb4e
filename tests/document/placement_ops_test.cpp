// Placement commands: whether a change of box or visibility goes to the element or to the
// artboard's override, and what the override patch keeps.

#include "document/placement_ops.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/history.h"
#include "document_fixtures.h"

namespace murafel {
namespace {

using namespace edittest;

// sample(): elements a, b, c, d; b1 "Post cuadrado · 1:1" is primary; b2 "Stories y Reels ·
// 9:16" keeps an override box for a and a hidden override for c; b3 is a 16:9 banner.
const Box kOverrideA{0.1, 0.1, 0.8, 0.1};

// Throws on an unknown id, so a mistyped board in a table stops the test with that id in the
// message. The pointer comes back by value, so callers may replace their project afterwards, as
// the coalescing test does.
ArtboardPtr boardOf(const Project& p, const std::string& id) {
    const ArtboardPtr* a = findArtboard(p, id);
    if (!a) throw std::runtime_error("no artboard " + id);
    return *a;
}

// b1 keeps overrides of its own, as if they had been made while it was not the primary.
Project withPrimaryOverrides(Project p) {
    // Edits a copy of the record and puts it back as a new one. The result goes to index 0, so
    // this relies on sample() listing b1 first. b receives only a box and d only a visibility, so
    // that each half of an override can be tested without the other.
    Artboard b1 = *boardOf(p, "b1");
    b1.overrides["b"] = makeOverride(Box{0.3, 0.3, 0.3, 0.3});
    b1.overrides["d"] = makeOverride(std::nullopt, false);
    p.artboards[0] = ArtboardPtr::make(b1);
    return p;
}

// Only the id of the primary changes. Every artboard keeps the overrides it had, so b2 made
// primary still holds a box for a and a hidden flag for c, which is the state the "former
// secondary" cases need.
Project withPrimary(Project p, const std::string& id) {
    p.primaryArtboardId = id;
    return p;
}

// Checks that `op` is an "element.update" of `id` changing only what `change` changes.
template <class Change>
void expectElementUpdate(const Project& p, const Op& op, const std::string& id, Change change) {
    // as() gives null for an op of another kind. ASSERT_NE then leaves this helper alone, not the
    // test that called it, so the caller goes on to apply the op.
    const auto* u = op.as<ops::ElementUpdate>();
    ASSERT_NE(u, nullptr) << op.type();
    EXPECT_EQ(u->id, id);
    // Compares the record itself, not just its content: the op must start from the very element
    // the project holds.
    EXPECT_TRUE(u->before.sameAs(elementOf(p, id)));
    // The expected element is the old one with only `change` applied, and the whole record is
    // compared. An op that set the box but also touched the rotation would therefore fail, without
    // each field being listed here.
    Element expected = *elementOf(p, id);
    change(expected);
    EXPECT_EQ(*u->after, expected);
    EXPECT_EQ(label(op), "Editar " + expected.name);
}

// Checks that `op` is an "artboard.update" of `boardId` whose only new record is the override of
// `id`, equal to `expected`.
void expectOverridePatch(const Project& p, const Op& op, const std::string& boardId,
                         const std::string& id, const ArtboardOverride& expected) {
    const auto* u = op.as<ops::ArtboardUpdate>();
    ASSERT_NE(u, nullptr) << op.type();
    const ArtboardPtr before = boardOf(p, boardId);
    EXPECT_EQ(u->id, boardId);
    EXPECT_TRUE(u->before.sameAs(before));
    EXPECT_EQ(label(op), "Editar formato " + before->name);

    // A copy that can be cut down: once the patched entry has been checked it is removed, and what
    // is left must match the old artboard.
    Artboard rest = *u->after;
    ASSERT_TRUE(rest.overrides.count(id));
    EXPECT_EQ(*rest.overrides.at(id), expected);
    // Applies only when the artboard already had an entry for this id; a first override has no
    // older record to differ from. It holds even when the content comes out equal, as in the case
    // that passes no changes.
    if (before->overrides.count(id)) {
        EXPECT_FALSE(rest.overrides.at(id).sameAs(before->overrides.at(id)))
            << "the patched override must be a new record";
    }
    // Plain equality would also accept a fresh copy of each untouched override. This loop asks for
    // the same records, so a patch has to share what it does not change.
    for (const auto& [key, value] : before->overrides) {
        if (key == id) continue;
        ASSERT_TRUE(rest.overrides.count(key)) << key;
        EXPECT_TRUE(rest.overrides.at(key).sameAs(value)) << key << " must stay the same record";
    }
    // The id is dropped from both sides, since it may be new in one or differ between the two. The
    // comparison then covers the name, the format and the remaining overrides in one go, and also
    // catches an entry added by mistake.
    rest.overrides.erase(id);
    Artboard beforeRest = *before;
    beforeRest.overrides.erase(id);
    EXPECT_EQ(rest, beforeRest) << "nothing but the one override may change";
    // The key names the artboard and the element but no value, for example "artboard:b2:a".
    EXPECT_EQ(coalescingKey(op), "artboard:" + boardId + ":" + id);
}

// ---------------------------------------------------------------------------------------------
// Set box

struct BoxCase {
    // The cases fill these fields by position, so a change of order here must be followed in each
    // row of the table.
    std::string name;
    Project project;
    std::string board;
    std::string element;
    bool toElement;                     // else an override patch
    // Left as {} in the rows that go to the element, where it is not read.
    ArtboardOverride expectedOverride;  // when patched
};

TEST(SetBox, GoesToTheElementOnlyOnThePrimaryWithoutAnOverrideBox) {
    // Differs from kOverrideA and from the 0.3 box that withPrimaryOverrides gives b, so the check
    // of the resolved box cannot pass on an old override.
    const Box box{0.2, 0.3, 0.4, 0.25};
    // Two questions decide each row: is the board the primary, and does its override for this
    // element hold a box? Only yes and no together lead to the element. An override holding just a
    // visibility does not count, hence d on b1 goes to the element. For c on b2 the entry {none,
    // false} takes the box and becomes {box, false}.
    const std::vector<BoxCase> cases = {
        {"primary, no override", sample(), "b1", "b", true, {}},
        {"primary, hidden by its own override only",
         withPrimaryOverrides(sample()),
         "b1",
         "d",
         true,
         {}},
        {"primary holding an override box",
         withPrimaryOverrides(sample()),
         "b1",
         "b",
         false,
         {box, std::nullopt}},
        {"secondary, no override", sample(), "b2", "b", false, {box, std::nullopt}},
        {"secondary, replaces its override box", sample(), "b2", "a", false, {box, std::nullopt}},
        {"secondary, keeps the override's visibility", sample(), "b2", "c", false, {box, false}},
        {"former secondary made primary, with its override box",
         withPrimary(sample(), "b2"),
         "b2",
         "a",
         false,
         {box, std::nullopt}},
        {"former secondary made primary, without an override",
         withPrimary(sample(), "b2"),
         "b2",
         "b",
         true,
         {}},
        {"former primary, now secondary",
         withPrimary(sample(), "b2"),
         "b1",
         "b",
         false,
         {box, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Project& p = c.project;
        // The project is passed along with the board because the same board is treated differently
        // once another one is primary: b on b1 is an element update in sample() and a patch after
        // b2 takes over.
        const Op op = setBox(p, boardOf(p, c.board), elementOf(p, c.element), box);
        if (c.toElement)
            expectElementUpdate(p, op, c.element, [&](Element& e) { e.box = box; });
        else
            expectOverridePatch(p, op, c.board, c.element, c.expectedOverride);

        // Whichever way it went, the element now stands at that box there, and an override
        // leaves the element's own box, which the other artboards derive from, as it was.
        const Project after = apply(p, op);
        const ArtboardPtr board = boardOf(after, c.board);
        const ElementPtr& element = elementOf(after, c.element);
        // This is what makes the choice of target matter. For b on b1 with its own 0.3 box,
        // writing the element would change nothing visible there, because the override would still
        // win when the box is resolved.
        EXPECT_EQ(resolve(after, *board, *element).box, box);
        if (!c.toElement) {
            EXPECT_EQ(element->box, elementOf(p, c.element)->box);
        }
    }
}

TEST(SetBox, MovingOnASecondaryRecordsTheFormatAndOnThePrimaryTheElement) {
    const Project p = sample();
    // b has no override on either board, so the same move differs only in whether the board is the
    // primary.
    const Box box{0.2, 0.3, 0.4, 0.25};
    EXPECT_EQ(label(setBox(p, boardOf(p, "b2"), elementOf(p, "b"), box)),
              "Editar formato Stories y Reels · 9:16");
    EXPECT_EQ(label(setBox(p, boardOf(p, "b1"), elementOf(p, "b"), box)), "Editar Artista");
}

TEST(SetBoxFromRect, ConvertsWithTheArtboardsAspect) {
    // 16.0 keeps the division in floating point; 16 / 9 in integers would give 1 and hide the
    // conversion being tested.
    const double banner = 16.0 / 9;
    // A rect measures both axes in units of the artboard's height, so x runs up to 16/9 on a
    // banner, while a box uses fractions of each side. Here x is 0.25 * 1.778 = 0.444 and must
    // come back as 0.25; y and height stay at 0.1 and 0.2.
    const Rect rect{0.25 * banner, 0.1, 0.5 * banner, 0.2};
    const Box box{0.25, 0.1, 0.5, 0.2};

    // On the primary banner the element's own box takes the converted rect.
    const Project bannerPrimary = withPrimary(sample(), "b3");
    const Op onPrimary = setBoxFromRect(bannerPrimary, boardOf(bannerPrimary, "b3"),
                                        elementOf(bannerPrimary, "b"), rect);
    const auto* u = onPrimary.as<ops::ElementUpdate>();
    ASSERT_NE(u, nullptr) << onPrimary.type();
    // Multiplying by the aspect and dividing again may not return the exact same double, so a
    // tolerance is used instead of comparing whole boxes.
    EXPECT_NEAR(u->after->box.x, box.x, 1e-9);
    EXPECT_NEAR(u->after->box.y, box.y, 1e-9);
    EXPECT_NEAR(u->after->box.width, box.width, 1e-9);
    EXPECT_NEAR(u->after->box.height, box.height, 1e-9);

    // On a secondary banner the override takes it.
    const Project p = sample();
    const Op onSecondary = setBoxFromRect(p, boardOf(p, "b3"), elementOf(p, "b"), rect);
    const auto* a = onSecondary.as<ops::ArtboardUpdate>();
    ASSERT_NE(a, nullptr) << onSecondary.type();
    // b has no box of its own on b3 beforehand, so the entry read here is the one this op has
    // written.
    const Box stored = *a->after->overrides.at("b")->box;
    EXPECT_NEAR(stored.x, box.x, 1e-9);
    EXPECT_NEAR(stored.width, box.width, 1e-9);
    EXPECT_NEAR(stored.y, box.y, 1e-9);
    EXPECT_NEAR(stored.height, box.height, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Set visible

struct VisibleCase {
    std::string name;
    Project project;
    std::string board;
    std::string element;
    // The value asked for, which the resolved element must show afterwards whichever record took
    // it.
    bool visible;
    bool toElement;
    ArtboardOverride expectedOverride;
};

TEST(SetVisible, GoesToTheElementOnlyOnThePrimaryWithoutAnOverrideVisibility) {
    // The mirror image of the box rule: now only an override that holds a visibility draws the
    // change away from the element. On b1 the two elements swap roles, b with its override box
    // going to the element and d with its override visibility getting a patch. Showing c again
    // stores an explicit true and does not remove the entry.
    const std::vector<VisibleCase> cases = {
        {"primary, no override", sample(), "b1", "a", false, true, {}},
        {"primary, only an override box",
         withPrimaryOverrides(sample()),
         "b1",
         "b",
         false,
         true,
         {}},
        {"primary holding an override visibility",
         withPrimaryOverrides(sample()),
         "b1",
         "d",
         true,
         false,
         {std::nullopt, true}},
        {"secondary hides only there", sample(), "b2", "b", false, false, {std::nullopt, false}},
        {"secondary keeps the override box",
         sample(),
         "b2",
         "a",
         false,
         false,
         {kOverrideA, false}},
        {"secondary shows again through the override",
         sample(),
         "b2",
         "c",
         true,
         false,
         {std::nullopt, true}},
        {"former secondary made primary, with its override",
         withPrimary(sample(), "b2"),
         "b2",
         "c",
         true,
         false,
         {std::nullopt, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Project& p = c.project;
        const Op op = setVisible(p, boardOf(p, c.board), elementOf(p, c.element), c.visible);
        if (c.toElement)
            expectElementUpdate(p, op, c.element, [&](Element& e) { e.visible = c.visible; });
        else
            expectOverridePatch(p, op, c.board, c.element, c.expectedOverride);

        const Project after = apply(p, op);
        const ElementPtr& element = elementOf(after, c.element);
        EXPECT_EQ(resolve(after, *boardOf(after, c.board), *element).visible, c.visible);
        // A patch must leave the element's own flag alone, since artboards without an override
        // visibility follow it.
        if (!c.toElement) {
            EXPECT_EQ(element->visible, elementOf(p, c.element)->visible);
        }
    }
}

TEST(SetVisible, HidingOnASecondaryLeavesTheOtherArtboardsShowingIt) {
    const Project p = sample();
    // Starts from b3 and checks all three boards. Neither b1 nor b2 overrides b, so both still
    // read the element's own flag, and a change written there would hide it on them too.
    const Project after = apply(p, setVisible(p, boardOf(p, "b3"), elementOf(p, "b"), false));
    const ElementPtr& b = elementOf(after, "b");
    EXPECT_FALSE(resolve(after, *boardOf(after, "b3"), *b).visible);
    EXPECT_TRUE(resolve(after, *boardOf(after, "b1"), *b).visible);
    EXPECT_TRUE(resolve(after, *boardOf(after, "b2"), *b).visible);
}

// ---------------------------------------------------------------------------------------------
// Override patch

TEST(OverridePatch, LaysTheChangesOverTheExistingOverride) {
    const Project p = sample();
    const ArtboardPtr b2 = boardOf(p, "b2");
    const Box box{0.5, 0.5, 0.2, 0.2};
    struct Case {
        std::string name;
        std::string element;
        ArtboardOverride changes;
        ArtboardOverride expected;
    };
    // A field left empty in the changes keeps what the entry had, and a filled one replaces it: a
    // on b2 holds {kOverrideA, none}, and changes of {none, false} give {kOverrideA, false}. The
    // "gone" row shows that the patch works from the id alone and does not need the element to
    // exist.
    const std::vector<Case> cases = {
        {"new entry", "d", {box, std::nullopt}, {box, std::nullopt}},
        {"box over box", "a", {box, std::nullopt}, {box, std::nullopt}},
        {"visibility next to a box", "a", {std::nullopt, false}, {kOverrideA, false}},
        {"box next to a visibility", "c", {box, std::nullopt}, {box, false}},
        {"both", "c", {box, true}, {box, true}},
        {"no changes still rewrites the entry", "a", {}, {kOverrideA, std::nullopt}},
        {"an element that no longer exists", "gone", {box, std::nullopt}, {box, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Op op = overridePatch(b2, c.element, c.changes);
        expectOverridePatch(p, op, "b2", c.element, c.expected);
    }
    // The artboard it was given is left as it was.
    EXPECT_EQ(*b2, *boardOf(sample(), "b2"));
}

TEST(OverridePatch, ConsecutivePatchesOfOneElementShareACoalescingKey) {
    Project p = sample();
    const Op first = overridePatch(boardOf(p, "b2"), "b", {Box{0.1, 0.2, 0.3, 0.4}, std::nullopt});
    // The second patch is built on the result of the first, as in a continuing drag. The boxes
    // differ but both keys are "artboard:b2:b"; the patch of a gives "artboard:b2:a" and so stays
    // apart.
    p = apply(p, first);
    const Op second = overridePatch(boardOf(p, "b2"), "b", {Box{0.2, 0.2, 0.3, 0.4}, std::nullopt});
    const Op other = overridePatch(boardOf(p, "b2"), "a", {Box{0.2, 0.2, 0.3, 0.4}, std::nullopt});
    EXPECT_EQ(coalescingKey(first), coalescingKey(second));
    EXPECT_NE(coalescingKey(second), coalescingKey(other));
}

// ---------------------------------------------------------------------------------------------
// Set rotation

TEST(SetRotation, UpdatesTheElementWhateverTheArtboard) {
    const Project p = sample();
    // The call receives no project and no artboard, so it has nothing from which to choose an
    // override.
    const Op op = setRotation(elementOf(p, "c"), 45);
    // c has an override on b2, yet the turn is the element's, one for every artboard.
    expectElementUpdate(p, op, "c", [](Element& e) { e.rotation = 45; });
}

}  // namespace
}  // namespace murafel
