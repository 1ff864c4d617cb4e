// Operations: apply, conflicts, inverses and labels.

#include "document/op.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_fixtures.h"

namespace murafel {
namespace {

using namespace edittest;

// Every conflict carries this same title, detail and the "retry" action, whatever op failed. Only
// detail() and what() differ from case to case, so a change to the user-facing wording has to be
// mirrored here once, not in the table of cases.
const std::string kConflictTitle = "Ese cambio no se ha podido aplicar";
const std::string kConflictDetail =
    "El proyecto había cambiado por debajo. Vuelve a intentarlo; lo que ya estaba guardado "
    "sigue intacto.";

// Edits a copy and wraps it in a new pointer, so the board held by the sample project keeps its
// old name and can still be compared with the result.
ArtboardPtr renamedBoard(const ArtboardPtr& a, const std::string& name) {
    Artboard copy = *a;
    copy.name = name;
    return ArtboardPtr::make(copy);
}

// findArtboard reports an unknown id with a null pointer. Throwing here makes a mistyped id in a
// test fail with that id in the message instead of dereferencing null.
ArtboardPtr boardOf(const Project& p, const std::string& id) {
    const ArtboardPtr* a = findArtboard(p, id);
    if (!a) throw std::runtime_error("no artboard " + id);
    return *a;
}

// ---------------------------------------------------------------------------------------------
// Conflicts

struct ConflictCase {
    std::string name;
    Op op;
    std::string type;  // the type named in the message: the inner op's inside a batch
    std::string detail;
    Op failing;  // the op the error carries
};

// The table is built against the sample project: elements a, b, c, d at positions 0 to 3,
// artboards b1 (the primary), b2 and b3, asset s1 and library entries l1 and l2. Each op breaks
// one rule and is otherwise valid, so the expected detail can come from one check alone. Changing
// the sample means revisiting the positions here.
std::vector<ConflictCase> conflictCases() {
    const Project p = sample();
    const ElementPtr b = elementOf(p, "b");
    const ElementPtr c = elementOf(p, "c");
    // No element of the sample has the id z, so it serves wherever an op has to name something
    // missing.
    const ElementPtr z = text("z", "Fantasma");
    std::vector<ConflictCase> cases;
    // For a plain op, the op applied and the op the error must carry are the same, so one argument
    // fills both fields. The batch cases at the end are pushed by hand because there the two
    // differ.
    auto add = [&](std::string name, Op op, std::string type, std::string detail) {
        // The op is copied into both fields while the strings are moved. Moving the op into the
        // first field would leave a moved-from value for the second.
        cases.push_back({std::move(name), op, std::move(type), std::move(detail), op});
    };
    add("add existing id", ops::ElementAdd{text("b", "Otro"), 0}, "element.add",
        "el elemento b ya existe");
    add("add below zero", ops::ElementAdd{text("e", "Nuevo"), -1}, "element.add",
        "índice -1 fuera de rango");
    // An add may use any index from 0 up to the element count, where the count itself means
    // append. With four elements, 4 is accepted and 5 is the first index rejected.
    add("add past end", ops::ElementAdd{text("e", "Nuevo"), 5}, "element.add",
        "índice 5 fuera de rango");
    add("remove missing", ops::ElementRemove{z, 0}, "element.remove", "el elemento z no existe");
    // The element exists but sits at 2, while the op claims 3. Element removal treats a wrong
    // index as a conflict, unlike artboard and library removal, which ignore it.
    add("remove stale index", ops::ElementRemove{c, 3}, "element.remove",
        "está en 2, se esperaba 3");
    add("update missing", ops::ElementUpdate{"z", z, withName(z, "Otro")}, "element.update",
        "el elemento z no existe");
    // The id b is found, so the lookup passes and the conflict comes from the replacement carrying
    // the id e.
    add("update changes id", ops::ElementUpdate{"b", b, text("e", "Artista")}, "element.update",
        "una actualización no puede cambiar el id");
    add("reorder missing", ops::ElementReorder{"z", 0, 1}, "element.reorder",
        "el elemento z no existe");
    // The destination 3 is valid for four elements, which leaves the stale starting position as
    // the only fault: b is at 1, not 0.
    add("reorder stale from", ops::ElementReorder{"b", 0, 3}, "element.reorder",
        "está en 1, se esperaba 0");
    // A reorder keeps the number of elements, so the last valid destination is 3. The same index 4
    // would be fine for an add, which makes the list one longer.
    add("reorder to past end", ops::ElementReorder{"a", 0, 4}, "element.reorder",
        "destino 4 fuera de rango");
    add("reorder to below zero", ops::ElementReorder{"a", 0, -1}, "element.reorder",
        "destino -1 fuera de rango");
    add("artboard add existing", ops::ArtboardAdd{board("b2", "Copia"), 0}, "artboard.add",
        "el artboard b2 ya existe");
    add("artboard remove missing", ops::ArtboardRemove{board("bz", "Nada"), 0}, "artboard.remove",
        "el artboard bz no existe");
    // b1 really is at position 0, so the refusal rests only on its being the primary artboard.
    // Another board must be made primary before it can go.
    add("artboard remove primary", ops::ArtboardRemove{boardOf(p, "b1"), 0}, "artboard.remove",
        "no se puede eliminar el artboard principal");
    add("artboard update missing",
        ops::ArtboardUpdate{"bz", board("bz", "Nada"), board("bz", "Algo")}, "artboard.update",
        "el artboard bz no existe");
    add("artboard update changes id",
        ops::ArtboardUpdate{"b2", boardOf(p, "b2"), board("b9", "Otro")}, "artboard.update",
        "una actualización no puede cambiar el id");
    add("setPrimary stale before", ops::ArtboardSetPrimary{"b2", "b3"}, "artboard.setPrimary",
        "el principal es b1, se esperaba b2");
    // The before value b1 matches the current primary, so the check on the new id is what fails.
    add("setPrimary missing after", ops::ArtboardSetPrimary{"b1", "bz"}, "artboard.setPrimary",
        "el artboard bz no existe");
    add("asset add existing", ops::AssetAdd{asset("s1")}, "asset.add", "el asset s1 ya existe");
    add("asset remove missing", ops::AssetRemove{asset("s9")}, "asset.remove",
        "el asset s9 no existe");
    // The clash is on the entry's own id l1. The element inside it, z, is unknown to the project
    // and plays no part.
    add("library add existing", ops::LibraryAdd{libraryItem("l1", z), 0}, "library.add",
        "la entrada l1 ya está en la biblioteca");
    add("library remove missing", ops::LibraryRemove{libraryItem("l9", z), 0}, "library.remove",
        "la entrada l9 no está en la biblioteca");

    // Inside a batch the message and the carried op are those of the inner op that failed.
    const Op staleRemove = ops::ElementRemove{c, 3};
    // The first inner op succeeds and appends e at 4. That leaves c at 2, so the removal expecting
    // 3 still fails, and the error has to name the removal and not the batch.
    cases.push_back({"batch second op fails",
                     ops::Batch{"Agrupar", {ops::ElementAdd{text("e", "Nuevo"), 4}, staleRemove}},
                     "element.remove", "está en 2, se esperaba 3", staleRemove});
    const Op dupAsset = ops::AssetAdd{asset("s1")};
    // A loop duration change is valid on the sample, so the nested batch gets past its first op
    // and fails on the duplicate asset. This shows that the innermost op is reported through two
    // levels of batch.
    ProjectFields loop;
    loop.loopDurationMs = 3000;
    cases.push_back({"nested batch",
                     ops::Batch{"Plantilla",
                                {ops::Batch{"Interior", {ops::ProjectUpdate{{}, loop}, dupAsset}}}},
                     "asset.add", "el asset s1 ya existe", dupAsset});
    return cases;
}

// Runs each case on a fresh sample and compares the error field by field, so one case cannot
// affect the next.
TEST(OpApply, ConflictsCarryTheirDetailAndUserTexts) {
    for (const auto& c : conflictCases()) {
        SCOPED_TRACE(c.name);
        const Project p = sample();
        try {
            apply(p, c.op);
            // This failure is not fatal, so the loop goes on and the remaining cases still report.
            ADD_FAILURE() << "applied without a conflict";
        } catch (const OpConflictError& e) {
            EXPECT_EQ(e.detail(), c.detail);
            // The message is a fixed prefix, the type of the failing op and then the detail. For
            // "batch second op fails" it names element.remove, not batch.
            EXPECT_EQ(std::string(e.what()),
                      "Operación " + c.type + " incompatible con el documento: " + c.detail);
            EXPECT_EQ(e.name(), "OpConflictError");
            EXPECT_EQ(e.userTitle, kConflictTitle);
            EXPECT_EQ(e.userDetail, kConflictDetail);
            EXPECT_EQ(e.userAction, "retry");
            // Compares the whole op by value, including ids, indexes and elements. For the batch
            // cases this is the inner op, which is why the table keeps it apart from the op
            // applied.
            EXPECT_EQ(e.op(), c.failing);
            EXPECT_EQ(e.op().type(), c.type);
        }
        // A failed apply leaves the caller's project exactly as it was.
        EXPECT_EQ(p, sample());
    }
}

TEST(OpApply, ConflictErrorIsAMurafelError) {
    const Project p = sample();
    try {
        apply(p, ops::AssetRemove{asset("s9")});
        // Unlike the failure in the loop above, this one ends the test at once, as there is only
        // one case to check.
        FAIL() << "applied without a conflict";
    } catch (const MurafelError& e) {
        // Caught through the base type, the error still reports its own name and action, so a
        // handler that knows only the base class can show it properly.
        EXPECT_EQ(e.name(), "OpConflictError");
        EXPECT_EQ(e.userAction, "retry");
    }
}

// ---------------------------------------------------------------------------------------------
// Successful applies

TEST(OpApply, ElementAddInsertsAtIndexAndRebuildsTheIndex) {
    struct Case {
        long long index;
        std::vector<std::string> order;
    };
    // Covers both ends and the middle. Index 4 equals the element count and appends, while index 2
    // pushes c from 2 to 3 and d from 3 to 4, which a stale id lookup would miss.
    for (const Case& c : std::vector<Case>{{0, {"e", "a", "b", "c", "d"}},
                                           {2, {"a", "b", "e", "c", "d"}},
                                           {4, {"a", "b", "c", "d", "e"}}}) {
        SCOPED_TRACE(c.index);
        const ElementPtr e = text("e", "Nuevo");
        const Project out = apply(sample(), ops::ElementAdd{e, c.index});
        EXPECT_EQ(elementIds(out), c.order);
        expectIndexMatches(out);
        // The stored element is the one passed in, so its content survives the insert and it is
        // found by its id.
        EXPECT_EQ(elementOf(out, "e"), e);
    }
}

TEST(OpApply, ElementRemoveDropsItAndRebuildsTheIndex) {
    // The op's copy of the element is not compared with the stored one: the id decides.
    const Project out = apply(sample(), ops::ElementRemove{text("b", "Otro nombre"), 1});
    // Removing position 1 shifts c from 2 to 1 and d from 3 to 2, so the lookup by id has to be
    // rebuilt as well as the list.
    EXPECT_EQ(elementIds(out), (std::vector<std::string>{"a", "c", "d"}));
    expectIndexMatches(out);
    // An id that is gone gives an empty result. Leaving the old entry behind would point b at the
    // position c now holds.
    EXPECT_FALSE(out.elements.indexOf("b").has_value());
}

TEST(OpApply, ElementUpdateReplacesInPlaceAndSharesTheRest) {
    const Project p = sample();
    // `before` is deliberately stale: it is not compared with the current element.
    const ElementPtr after = withColor(elementOf(p, "b"), "#ff0000");
    const Project out = apply(p, ops::ElementUpdate{"b", text("b", "Viejo"), after});
    EXPECT_EQ(elementIds(out), elementIds(p));
    EXPECT_EQ(elementOf(out, "b"), after);
    expectIndexMatches(out);
    // These are the positions other than 1, where b sits. sameAs is asked for instead of equality
    // because an equal copy would pass the latter; an update should reuse the untouched elements.
    for (std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(out.elements[i].sameAs(p.elements[i])) << i;
    for (std::size_t i = 0; i < p.artboards.size(); ++i)
        EXPECT_TRUE(out.artboards[i].sameAs(p.artboards[i])) << i;
    // The asset and library collections are shared as a whole, since an element update touches
    // neither.
    EXPECT_TRUE(out.assets.sameAs(p.assets));
    EXPECT_TRUE(out.library.sameAs(p.library));
}

TEST(OpApply, ElementReorderMovesAndRebuildsTheIndex) {
    struct Case {
        std::string id;
        long long from, to;
        std::vector<std::string> order;
    };
    // The destination is the position the element holds in the finished list. Moving a from 0 to 3
    // takes it out and leaves b, c, d, then puts it last; counting the destination before the
    // removal would land it in front of d. Moving c from 2 to 2 is allowed and keeps the order.
    for (const Case& c : std::vector<Case>{{"a", 0, 3, {"b", "c", "d", "a"}},
                                           {"d", 3, 0, {"d", "a", "b", "c"}},
                                           {"b", 1, 2, {"a", "c", "b", "d"}},
                                           {"c", 2, 1, {"a", "c", "b", "d"}},
                                           {"c", 2, 2, {"a", "b", "c", "d"}}}) {
        SCOPED_TRACE(c.id + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        const Project out = apply(sample(), ops::ElementReorder{c.id, c.from, c.to});
        EXPECT_EQ(elementIds(out), c.order);
        expectIndexMatches(out);
    }
}

TEST(OpApply, ArtboardAddInsertsAndAnIndexPastTheEndAppends) {
    struct Case {
        long long index;
        std::vector<std::string> order;
    };
    // The sample has three artboards, so 3 appends and 10 is treated the same way. An element add
    // past the end is a conflict instead, so the two must not be made to share one range check.
    for (const Case& c : std::vector<Case>{{0, {"bn", "b1", "b2", "b3"}},
                                           {1, {"b1", "bn", "b2", "b3"}},
                                           {3, {"b1", "b2", "b3", "bn"}},
                                           {10, {"b1", "b2", "b3", "bn"}}}) {
        SCOPED_TRACE(c.index);
        const Project out = apply(sample(), ops::ArtboardAdd{board("bn", "Nuevo"), c.index});
        EXPECT_EQ(artboardIds(out), c.order);
        // The primary is tracked by id, not by position. Inserting bn at 0 pushes b1 to second
        // place and b1 remains the primary.
        EXPECT_EQ(out.primaryArtboardId, "b1");
    }
}

TEST(OpApply, ArtboardRemoveUsesWhereItIsNotTheIndex) {
    const Project p = sample();
    // b3 is at position 2 but the op says 0, where the primary b1 sits. Going by the index would
    // hit the wrong board; the id decides.
    const Project out = apply(p, ops::ArtboardRemove{boardOf(p, "b3"), 0});
    EXPECT_EQ(artboardIds(out), (std::vector<std::string>{"b1", "b2"}));
}

TEST(OpApply, ArtboardUpdateReplacesOnlyThatArtboard) {
    const Project p = sample();
    const ArtboardPtr after = renamedBoard(boardOf(p, "b2"), "Otro nombre");
    // The before board has a name the sample's b2 does not have, and the update still applies, so
    // before is not compared with the current board.
    const Project out = apply(p, ops::ArtboardUpdate{"b2", board("b2", "Viejo"), after});
    EXPECT_EQ(artboardIds(out), artboardIds(p));
    EXPECT_EQ(*out.artboards[1], *after);
    // The neighbours on both sides of b2 must be the same shared objects, not rebuilt copies.
    EXPECT_TRUE(out.artboards[0].sameAs(p.artboards[0]));
    EXPECT_TRUE(out.artboards[2].sameAs(p.artboards[2]));
}

TEST(OpApply, SetPrimary) {
    EXPECT_EQ(apply(sample(), ops::ArtboardSetPrimary{"b1", "b3"}).primaryArtboardId, "b3");
    // Setting the current primary again is allowed and changes nothing.
    EXPECT_EQ(apply(sample(), ops::ArtboardSetPrimary{"b1", "b1"}), sample());
}

TEST(OpApply, AssetAddAndRemove) {
    const Project added = apply(sample(), ops::AssetAdd{coverAsset("s2")});
    // Stops the test if the asset was not added, so the lookup by id below is not attempted on a
    // map without s2.
    ASSERT_EQ(added.assets->size(), 2u);
    EXPECT_EQ(added.assets->at("s2"), coverAsset("s2"));
    // Starts again from the sample rather than from the project above, so removing its only asset
    // s1 leaves the map empty.
    const Project removed = apply(sample(), ops::AssetRemove{asset("s1")});
    EXPECT_TRUE(removed.assets->empty());
}

TEST(OpApply, LibraryAddInsertsAndRemoveUsesWhereItIs) {
    struct Case {
        long long index;
        std::vector<std::string> order;
    };
    // With two entries, index 7 is past the end and appends, as it does for artboards.
    for (const Case& c : std::vector<Case>{
             {0, {"l3", "l1", "l2"}}, {1, {"l1", "l3", "l2"}}, {7, {"l1", "l2", "l3"}}}) {
        SCOPED_TRACE(c.index);
        const Project out =
            apply(sample(), ops::LibraryAdd{libraryItem("l3", text("q", "Nuevo")), c.index});
        EXPECT_EQ(libraryIds(out), c.order);
    }
    const Project p = sample();
    // l2 is at position 1 while the op says 0. Only l1 remaining shows that the entry was found by
    // id and the index ignored.
    const Project out = apply(p, ops::LibraryRemove{(*p.library)[1], 0});
    EXPECT_EQ(libraryIds(out), (std::vector<std::string>{"l1"}));
}

TEST(OpApply, ProjectUpdateReplacesOnlyTheFieldsPresent) {
    // This name does not match the sample's. The updates below still apply, so the before fields
    // are not checked against the project; they are there for inverting.
    ProjectFields staleBefore;
    staleBefore.name = std::optional<std::string>("Nada que ver");

    ProjectFields loopOnly;
    loopOnly.loopDurationMs = 3500;
    Project out = apply(sample(), ops::ProjectUpdate{staleBefore, loopOnly});
    EXPECT_EQ(out.loopDurationMs, 3500);
    // The name is present in the before fields but absent from the after fields, and so it stays.
    // Only what after holds is written.
    EXPECT_EQ(out.name, "Mi portada");

    // The name field is an optional inside an optional. An absent outer value means "leave it
    // alone", while a present outer value holding an empty one means "clear it", as here.
    ProjectFields untitled;
    untitled.name = std::optional<std::string>();
    out = apply(sample(), ops::ProjectUpdate{staleBefore, untitled});
    EXPECT_EQ(out.name, std::nullopt);
    EXPECT_EQ(out.loopDurationMs, 2000);

    // Sets all five fields at once from an empty before, to show that each reaches its own place
    // and that elements and artboards stay equal to the sample's.
    ProjectFields all;
    all.name = std::optional<std::string>("Nuevo");
    all.release = release();
    all.loopDurationMs = 4000;
    all.templateId = std::optional<std::string>("neon");
    all.backgroundMeta = std::optional<BackgroundMeta>(BackgroundMeta{"s1", true});
    out = apply(sample(), ops::ProjectUpdate{{}, all});
    EXPECT_EQ(out.name, "Nuevo");
    EXPECT_EQ(out.release, release());
    EXPECT_EQ(out.loopDurationMs, 4000);
    EXPECT_EQ(out.templateId, "neon");
    EXPECT_EQ(out.backgroundMeta, (BackgroundMeta{"s1", true}));
    EXPECT_EQ(out.elements, sample().elements);
    EXPECT_EQ(out.artboards, sample().artboards);

    // Clears three nullable fields on the project just filled in. The name is left absent and so
    // keeps "Nuevo", which separates clearing a field from omitting it.
    ProjectFields clear;
    // For the release, a present but null pointer is the cleared state, where the other fields use
    // an empty inner optional.
    clear.release = ReleasePtr();
    clear.backgroundMeta = std::optional<BackgroundMeta>();
    clear.templateId = std::optional<std::string>();
    const Project cleared = apply(out, ops::ProjectUpdate{all, clear});
    EXPECT_FALSE(cleared.release);
    EXPECT_EQ(cleared.backgroundMeta, std::nullopt);
    EXPECT_EQ(cleared.templateId, std::nullopt);
    EXPECT_EQ(cleared.name, "Nuevo");
}

TEST(OpApply, ApplyAllChainsEachOnTheResultOfTheLast) {
    const ElementPtr e = text("e", "Nuevo");
    // The order matters: e must first exist at 4 for the reorder from 4 to 0 to match, and the
    // update then finds it by id at its new place. Applied to the original project, the last two
    // would conflict.
    const Project out = applyAll(sample(), {ops::ElementAdd{e, 4}, ops::ElementReorder{"e", 4, 0},
                                            ops::ElementUpdate{"e", e, withName(e, "Renombrado")}});
    EXPECT_EQ(elementIds(out), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    EXPECT_EQ(elementOf(out, "e")->name, "Renombrado");
    expectIndexMatches(out);
    // With no ops to run, the project comes back equal to the input.
    EXPECT_EQ(applyAll(sample(), {}), sample());
}

TEST(OpApply, FailedBatchLeavesTheProjectAsBefore) {
    const Project p = sample();
    // The first two inner ops are valid and the third fails, since c is still at 2 and not 3. The
    // work already done inside the batch must not show in the caller's project.
    const Op batch =
        ops::Batch{"Varios",
                   {ops::ElementAdd{text("e", "Nuevo"), 4}, ops::AssetAdd{coverAsset("s2")},
                    ops::ElementRemove{elementOf(p, "c"), 3}}};
    EXPECT_THROW(apply(p, batch), OpConflictError);
    EXPECT_EQ(p, sample());
}

// ---------------------------------------------------------------------------------------------
// Inverses

// One valid op of every type on the sample project, plus batches whose inner ops depend on one
// another, so order matters when inverting.
std::vector<std::pair<std::string, Op>> validOps() {
    // Ops are built from the sample's own elements, boards and fields because inverting relies on
    // what the op recorded. A made-up before value or removed item would still apply but would not
    // restore the project.
    const Project p = sample();
    const ElementPtr e = text("e", "Nuevo");
    // Dereferencing makes a separate board that can be edited freely while the sample keeps the
    // original. The edits change the orientation, set one override and erase another, so the
    // inverse has to bring back entries as well as plain values.
    Artboard b2 = *boardOf(p, "b2");
    b2.orientation = Orientation::Horizontal;
    b2.overrides["b"] = makeOverride(Box{0.5, 0.5, 0.25, 0.25});
    b2.overrides.erase("c");
    ProjectFields after;
    after.name = std::optional<std::string>("Nuevo nombre");
    after.release = release();
    after.loopDurationMs = 3000;
    after.templateId = std::optional<std::string>("neon");
    after.backgroundMeta = std::optional<BackgroundMeta>(BackgroundMeta{"s1", true});
    // Each inner op relies on the one before it. Going back, e must move from 0 to 4, regain its
    // name and only then be removed at 4; in any other order, the removal at 4 could find it
    // elsewhere or the update could find it missing.
    const Op batch =
        ops::Batch{"Añadir y subir",
                   {ops::ElementAdd{e, 4}, ops::ElementUpdate{"e", e, withName(e, "Otro")},
                    ops::ElementReorder{"e", 4, 0}}};
    // Artboard and library removals ignore their index when applied, yet inverting turns it into
    // the position to insert at, so it has to be the true one here. In the nested batch, a is
    // removed at 1 and not 0, because the inner batch has already placed e in front of it.
    return {
        {"element.add", ops::ElementAdd{e, 2}},
        {"element.remove", ops::ElementRemove{elementOf(p, "c"), 2}},
        {"element.update", recolor(p, "b", "#ff0000")},
        {"element.reorder up", ops::ElementReorder{"a", 0, 3}},
        {"element.reorder down", ops::ElementReorder{"d", 3, 1}},
        {"artboard.add", ops::ArtboardAdd{board("bn", "Nuevo"), 1}},
        {"artboard.remove", ops::ArtboardRemove{boardOf(p, "b2"), 1}},
        {"artboard.update", ops::ArtboardUpdate{"b2", boardOf(p, "b2"), ArtboardPtr::make(b2)}},
        {"artboard.setPrimary", ops::ArtboardSetPrimary{"b1", "b2"}},
        {"asset.add", ops::AssetAdd{coverAsset("s2")}},
        {"asset.remove", ops::AssetRemove{asset("s1")}},
        {"library.add", ops::LibraryAdd{libraryItem("l3", e), 1}},
        {"library.remove", ops::LibraryRemove{(*p.library)[0], 0}},
        {"project.update", ops::ProjectUpdate{projectFields(p), after}},
        {"batch", batch},
        {"nested batch", ops::Batch{"Plantilla",
                                    {batch, ops::ArtboardSetPrimary{"b1", "b3"},
                                     ops::ElementRemove{elementOf(p, "a"), 1}}}},
    };
}

// The inverse is computed from the op alone, without the project. Everything needed to go back
// must therefore be recorded in the op itself: the removed item, its index or the before value.
TEST(OpInvert, ApplyThenInvertGivesTheSameProject) {
    for (const auto& [name, op] : validOps()) {
        SCOPED_TRACE(name);
        const Project p = sample();
        const Project changed = apply(p, op);
        // Makes sure the op did something. An op without effect would pass the round trip below
        // without testing it.
        EXPECT_NE(changed, p);
        EXPECT_EQ(changed.updatedAt, p.updatedAt);  // only the history sets it
        EXPECT_EQ(apply(changed, invert(op)), sample());
        // Inverting twice must give back the same op, so undoing an undo redoes exactly the first
        // change.
        EXPECT_EQ(invert(invert(op)), op);
        EXPECT_EQ(p, sample());  // apply never changes its input
    }
}

// Compares the inverses as plain values and applies nothing. The ops therefore need not be valid
// on the sample: one adds an element that is already there, and another updates b with versions of
// a.
TEST(OpInvert, InverseOfEachType) {
    const Project p = sample();
    const ElementPtr a = elementOf(p, "a");
    const ElementPtr a2 = withColor(a, "#000000");
    const ArtboardPtr b2 = boardOf(p, "b2");
    const ArtboardPtr b2r = renamedBoard(b2, "Otro");
    const LibraryItemPtr item = libraryItem("l3", a);
    // Only the loop duration is present on both sides. The inverse swaps the two sets whole, so
    // fields that were absent stay absent.
    ProjectFields before, after;
    before.loopDurationMs = 2000;
    after.loopDurationMs = 3000;
    struct Case {
        std::string name;
        Op op, inverse;
    };
    // The general pattern is that add and remove trade places with the same item and index, while
    // updates, reorders and primary changes swap their two sides. For example, moving a from 0 to
    // 3 becomes moving it from 3 to 0.
    const std::vector<Case> cases = {
        {"element.add", ops::ElementAdd{a, 3}, ops::ElementRemove{a, 3}},
        {"element.remove", ops::ElementRemove{a, 3}, ops::ElementAdd{a, 3}},
        {"element.update", ops::ElementUpdate{"a", a, a2}, ops::ElementUpdate{"a", a2, a}},
        {"element.reorder", ops::ElementReorder{"a", 0, 3}, ops::ElementReorder{"a", 3, 0}},
        {"artboard.add", ops::ArtboardAdd{b2, 1}, ops::ArtboardRemove{b2, 1}},
        {"artboard.remove", ops::ArtboardRemove{b2, 1}, ops::ArtboardAdd{b2, 1}},
        {"artboard.update", ops::ArtboardUpdate{"b2", b2, b2r}, ops::ArtboardUpdate{"b2", b2r, b2}},
        {"artboard.setPrimary", ops::ArtboardSetPrimary{"b1", "b2"},
         ops::ArtboardSetPrimary{"b2", "b1"}},
        {"asset.add", ops::AssetAdd{asset("s1")}, ops::AssetRemove{asset("s1")}},
        {"asset.remove", ops::AssetRemove{asset("s1")}, ops::AssetAdd{asset("s1")}},
        {"library.add", ops::LibraryAdd{item, 2}, ops::LibraryRemove{item, 2}},
        {"library.remove", ops::LibraryRemove{item, 2}, ops::LibraryAdd{item, 2}},
        {"project.update", ops::ProjectUpdate{before, after}, ops::ProjectUpdate{after, before}},
        // Same label, inner inverses in reverse order, recursively.
        {"batch", ops::Batch{"Agrupar", {ops::ElementAdd{a, 4}, ops::ElementUpdate{"b", a, a2}}},
         ops::Batch{"Agrupar", {ops::ElementUpdate{"b", a2, a}, ops::ElementRemove{a, 4}}}},
        {"nested batch",
         ops::Batch{
             "Fuera",
             {ops::AssetAdd{asset("s1")},
              ops::Batch{"Dentro",
                         {ops::ElementReorder{"a", 0, 1}, ops::ArtboardSetPrimary{"b1", "b2"}}}}},
         ops::Batch{
             "Fuera",
             {ops::Batch{"Dentro",
                         {ops::ArtboardSetPrimary{"b2", "b1"}, ops::ElementReorder{"a", 1, 0}}},
              ops::AssetRemove{asset("s1")}}}},
        {"empty batch", ops::Batch{"Nada", {}}, ops::Batch{"Nada", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invert(c.op), c.inverse);
    }
}

// ---------------------------------------------------------------------------------------------
// Labels and project fields

TEST(OpLabel, LabelOfEachType) {
    const ElementPtr a = text("a", "Título");
    const ArtboardPtr stories = board("b2", "Stories y Reels · 9:16", {16, 9});
    // Each variant starts as a copy of the named one and then changes a single field, so a label
    // can depend only on that difference.
    ProjectFields named, renamed, untitled, loop2000, loop3000;
    named.name = std::optional<std::string>("Mi portada");
    renamed = named;
    renamed.name = std::optional<std::string>("Portada final");
    untitled = named;
    // An empty name that is present, not a missing field: it stands for a project whose name is
    // cleared.
    untitled.name = std::optional<std::string>();
    loop2000 = named;
    loop2000.loopDurationMs = 2000;
    loop3000 = named;
    loop3000.loopDurationMs = 3000;
    struct Case {
        Op op;
        std::string label;
    };
    // An element update takes its label from the after version, hence "Título grande", and so does
    // an artboard update. A reorder is "Traer al frente" only if the destination is greater than
    // the start, so 2 to 2 falls on the "Enviar atrás" side. A project update is a rename if the
    // name differs, including to or from no name, and otherwise a general edit. A batch uses its
    // own label and ignores its inner ops.
    const std::vector<Case> cases = {
        {ops::ElementAdd{a, 0}, "Añadir Título"},
        {ops::ElementRemove{a, 0}, "Eliminar Título"},
        {ops::ElementUpdate{"a", a, withName(a, "Título grande")}, "Editar Título grande"},
        {ops::ElementReorder{"a", 0, 3}, "Traer al frente"},
        {ops::ElementReorder{"a", 3, 0}, "Enviar atrás"},
        {ops::ElementReorder{"a", 2, 2}, "Enviar atrás"},
        {ops::ArtboardAdd{stories, 1}, "Añadir formato Stories y Reels · 9:16"},
        {ops::ArtboardRemove{stories, 1}, "Eliminar formato Stories y Reels · 9:16"},
        {ops::ArtboardUpdate{"b2", board("b2", "Viejo"), stories},
         "Editar formato Stories y Reels · 9:16"},
        {ops::ArtboardSetPrimary{"b1", "b2"}, "Cambiar formato principal"},
        {ops::AssetAdd{asset("s1")}, "Añadir imagen"},
        {ops::AssetRemove{asset("s1")}, "Eliminar imagen"},
        {ops::LibraryAdd{libraryItem("l1", a), 0}, "Guardar Título en la galería"},
        {ops::LibraryRemove{libraryItem("l1", a), 0}, "Quitar Título de la galería"},
        {ops::Batch{"Agrupar", {ops::ElementAdd{a, 0}}}, "Agrupar"},
        {ops::ProjectUpdate{named, renamed}, "Renombrar proyecto"},
        {ops::ProjectUpdate{named, untitled}, "Renombrar proyecto"},
        {ops::ProjectUpdate{untitled, named}, "Renombrar proyecto"},
        {ops::ProjectUpdate{loop2000, loop3000}, "Editar proyecto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op.type()));
        EXPECT_EQ(label(c.op), c.label);
    }
}

TEST(OpLabel, TypeNames) {
    const ElementPtr a = text("a", "Título");
    // The type depends only on the kind of op, so the contents are minimal and never applied.
    // These are the same names that appear in the conflict messages.
    const std::vector<std::pair<Op, std::string>> cases = {
        {ops::ElementAdd{a, 0}, "element.add"},
        {ops::ElementRemove{a, 0}, "element.remove"},
        {ops::ElementUpdate{"a", a, a}, "element.update"},
        {ops::ElementReorder{"a", 0, 1}, "element.reorder"},
        {ops::ArtboardAdd{board("b", "B"), 0}, "artboard.add"},
        {ops::ArtboardRemove{board("b", "B"), 0}, "artboard.remove"},
        {ops::ArtboardUpdate{"b", board("b", "B"), board("b", "B")}, "artboard.update"},
        {ops::ArtboardSetPrimary{"b", "c"}, "artboard.setPrimary"},
        {ops::AssetAdd{asset("s")}, "asset.add"},
        {ops::AssetRemove{asset("s")}, "asset.remove"},
        {ops::LibraryAdd{libraryItem("l", a), 0}, "library.add"},
        {ops::LibraryRemove{libraryItem("l", a), 0}, "library.remove"},
        {ops::ProjectUpdate{}, "project.update"},
        {ops::Batch{"x", {}}, "batch"},
    };
    for (const auto& [op, type] : cases) EXPECT_EQ(op.type(), type);
}

TEST(OpProjectFields, CopiesTheFiveFields) {
    // Gives the nullable fields real values and the loop a duration other than the sample's 2000,
    // so a field that was skipped or filled with a default would show up.
    Project p = sample();
    p.release = release();
    p.templateId = "neon";
    p.backgroundMeta = BackgroundMeta{"s1", true};
    p.loopDurationMs = 1500;
    const ProjectFields f = projectFields(p);
    EXPECT_EQ(f.name, std::optional<std::optional<std::string>>("Mi portada"));
    // Checked as a hard stop because the next line reads the value inside.
    ASSERT_TRUE(f.release.has_value());
    // The copied fields hold the same shared release object, not an equal duplicate.
    EXPECT_TRUE(f.release->sameAs(p.release));
    EXPECT_EQ(f.loopDurationMs, 1500);
    EXPECT_EQ(f.templateId, std::optional<std::optional<std::string>>("neon"));
    EXPECT_EQ(f.backgroundMeta,
              std::optional<std::optional<BackgroundMeta>>(BackgroundMeta{"s1", true}));

    // An untitled project without release still has every field present, holding null.
    const ProjectFields bare =
        projectFields(apply(sample(), ops::ProjectUpdate{{}, [] {
                                                             // Wrapping the empty name in its own optional makes
                                                             // the field present, so the update clears the name.
                                                             // Assigning std::nullopt directly would make the
                                                             // field absent and leave "Mi portada" in place.
                                                             ProjectFields u;
                                                             u.name = std::optional<std::string>();
                                                             return u;
                                                         }()}));
    // For each nullable field the outer value is checked first, as a hard stop, and then the inner
    // one, since reading an absent outer value is undefined. Presence matters: fields taken as the
    // before side must be able to restore "no value" when the op is inverted.
    ASSERT_TRUE(bare.name.has_value());
    EXPECT_EQ(*bare.name, std::nullopt);
    ASSERT_TRUE(bare.release.has_value());
    EXPECT_FALSE(*bare.release);
    ASSERT_TRUE(bare.templateId.has_value());
    EXPECT_EQ(*bare.templateId, std::nullopt);
    ASSERT_TRUE(bare.backgroundMeta.has_value());
    EXPECT_EQ(*bare.backgroundMeta, std::nullopt);
    EXPECT_EQ(bare.loopDurationMs, 2000);
}

}  // namespace
}  // namespace murafel
