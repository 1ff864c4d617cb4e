// Editing commands: the operations each one gives, their labels, and what they leave undone.

#include "document/commands.h"

#include <gtest/gtest.h>

#include "scene.h"

namespace murafel {
namespace {

using namespace edittest;

// Each test builds a small scene, asks a command for its operation and checks the operation's
// type, positions and label, often applying it to see the resulting project. Commands do not
// change the project they are given: they return an operation, or nothing when there is nothing to
// do. Boxes are fractions of the canvas width and height, while rects, points and nudges count in
// canvas heights, so on a 16:9 canvas horizontal values differ by a factor of 16/9.
constexpr double kEps = 1e-12;

// Compares field by field with a tolerance, for boxes that come out of sums and divisions. Where a
// box should be carried over untouched, the tests use exact equality instead.
void expectBox(const Box& actual, const Box& expected, double eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.width, expected.width, eps);
    EXPECT_NEAR(actual.height, expected.height, eps);
}

// An empty operation is recorded as a failure and the project comes back unchanged, so the test
// goes on without dereferencing nothing.
Project applied(const Project& p, const std::optional<Op>& op) {
    EXPECT_TRUE(op.has_value());
    return op ? apply(p, *op) : p;
}

// ---- Gallery ----

TEST(Gallery, ViewGroupsCopiesAndKeepsWhatWasRemoved) {
    // Three identical texts and a library entry holding one more copy, plus an entry of its own.
    Scene s;
    for (const char* id : {"t1", "t2", "t3"}) s.add(textElement(id, "Hola"));
    // t1 also belongs to a group; it still counts as one of the three copies.
    s.shape("r", {0.1, 0.1, 0.2, 0.2}).group("g", {"t1", "r"});
    s.library("l1", text("x", "Hola")).library("l2", text("y", "Solo guardado"));

    const auto view = galleryView(s);
    ASSERT_EQ(view.size(), 3u) << "groups are not gallery items";
    EXPECT_EQ(view[0].element->id, "t1");
    EXPECT_EQ(view[0].copias, 3);
    EXPECT_TRUE(view[0].enUso);
    ASSERT_TRUE(view[0].item) << "the library entry with that signature";
    EXPECT_EQ(view[0].item->id, "l1");
    EXPECT_EQ(view[1].element->id, "r");
    EXPECT_FALSE(view[1].item);
    EXPECT_EQ(view[2].item->id, "l2");
    EXPECT_FALSE(view[2].enUso);
    EXPECT_EQ(view[2].copias, 0);
    // The result points into the view that was passed in, so that view has to outlive it.
    EXPECT_EQ(findGalleryItem(view, view[2].key), &view[2]);
    EXPECT_EQ(findGalleryItem(view, "[\"nada\"]"), nullptr);

    // Deleting all three copies keeps the item, now only under "Guardado".
    Project p = applied(s, removeSeveral(s, {"t1", "t2", "t3"}, at(), counter()));
    const auto after = galleryView(p);
    // The shape is still on the canvas and comes first; the deleted text now follows as a library
    // entry, at index 1.
    EXPECT_FALSE(after[1].enUso);
    EXPECT_EQ(after[1].item->id, "l1") << "already saved, so not saved again";
    EXPECT_EQ(p.library->size(), 2u);
}

// The remembered signatures give the view the plain one gives, version after version: moved
// elements (same look, new value), a changed text, a removal and one coming back.
TEST(Gallery, RememberedSignaturesFollowEveryVersion) {
    Scene s;
    for (const char* id : {"t1", "t2"}) s.add(textElement(id, "Hola"));
    s.shape("r", {0.1, 0.1, 0.2, 0.2});
    s.library("l1", text("x", "Hola"));
    Project p = s;
    // One cache serves every version below. A new one per step would never hold an old signature
    // and would prove nothing.
    SignatureCache cache;
    const auto same = [&](const char* step) {
        // The view without a cache is the reference. The ASSERT that follows leaves only this
        // lambda, not the test.
        const auto plain = galleryView(p), remembered = galleryView(p, &cache);
        ASSERT_EQ(plain.size(), remembered.size()) << step;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].key, remembered[i].key) << step;
            EXPECT_EQ(plain[i].element, remembered[i].element) << step;
            EXPECT_EQ(plain[i].copias, remembered[i].copias) << step;
        }
    };
    // Elements are shared values, so the change is made on a copy and the operation carries both
    // the old and the new one.
    const auto update = [&](const char* id, const std::function<void(Element&)>& change) {
        const ElementPtr before = *p.elements.find(id);
        Element after = *before;
        change(after);
        p = apply(p, ops::ElementUpdate{id, before, share(std::move(after))});
    };
    same("first");
    update("t1", [](Element& e) { e.box.x += 0.1; });
    same("moved");
    update("t2", [](Element& e) { std::get<TextBody>(e.body).text = "Adiós"; });
    same("text changed");
    const ElementPtr removed = *p.elements.find("r");
    // The shape was added third, so 2 is its position; the operation is built by hand and has to
    // name it correctly.
    p = apply(p, ops::ElementRemove{removed, 2});
    same("removed");
    // The very same element value returns, but at the bottom instead of its old place, so the view
    // must follow position as well as content.
    p = apply(p, ops::ElementAdd{removed, 0});
    same("back");
}

TEST(Gallery, SaveSkipsGroupsAndSignaturesAlreadyKept) {
    Scene s;
    s.add(textElement("a", "Uno")).add(textElement("b", "Uno")).add(textElement("c", "Dos"));
    s.add(textElement("d", "Tres")).group("g", {"a", "c"}).library("l1", text("x", "Tres"));
    const Project& p = s;
    // Five elements go in and two come out: g is a group, b looks like a, and the look of d is
    // already kept as l1.
    const auto ops = saveToGallery(p,
                                   {elementOf(p, "g"), elementOf(p, "a"), elementOf(p, "b"),
                                    elementOf(p, "c"), elementOf(p, "d")},
                                   at(5), counter("lib"));
    ASSERT_EQ(ops.size(), 2u);
    const auto* first = ops[0].as<ops::LibraryAdd>();
    const auto* second = ops[1].as<ops::LibraryAdd>();
    EXPECT_EQ(first->item->id, "lib1");
    EXPECT_EQ(first->item->element->id, "a");
    EXPECT_EQ(first->item->addedAt, at(5));
    // l1 holds position 0, so the first addition goes to 1.
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(second->item->element->id, "c");
    EXPECT_EQ(second->index, 2) << "each addition goes to the end as it stands by then";
    EXPECT_EQ(label(ops[0]), "Guardar Uno en la galería");
}

TEST(Gallery, PlaceAndDropACopy) {
    Scene s({16, 9}, Orientation::Horizontal);
    Element hidden = textElement("t", "Hola");
    hidden.visible = false;
    hidden.box = {0.1, 0.2, 0.3, 0.1};
    s.add(hidden);
    const auto view = galleryView(s);

    // With no box given, the copy keeps the box of the element it was made from.
    const NewElement placed = placeFromGallery(s, view[0], std::nullopt, counter());
    const auto* add = placed.op.as<ops::ElementAdd>();
    ASSERT_TRUE(add);
    EXPECT_EQ(placed.id, "n1");
    EXPECT_EQ(add->element->id, "n1");
    EXPECT_EQ(add->index, 1) << "on top";
    // The source is hidden but its copy is not: placing something that cannot be seen would look
    // like nothing happened.
    EXPECT_TRUE(add->element->visible);
    EXPECT_EQ(add->element->box, hidden.box);
    // The new id and the changed visibility leave the signature alone, so the copy joins the same
    // gallery item.
    EXPECT_EQ(elementSignature(*add->element), view[0].key);

    // Dropped at (0.8, 0.5) height units of a 16:9 canvas: centred there.
    const Box dropped = dropBox(s, *view[0].element, {0.8, 0.5});
    // The drop point becomes a fraction of the width, 0.8 / (16/9) = 0.45, less half the box
    // width, 0.15, which gives 0.3. Vertically it is 0.5 - 0.05 = 0.45.
    expectBox(dropped, {0.8 / (16.0 / 9) - 0.15, 0.45, 0.3, 0.1});
}

TEST(Gallery, RemoveAnEntry) {
    Scene s;
    s.library("l1", text("x", "Uno")).library("l2", text("y", "Dos"));
    const auto op = removeFromGallery(s, "l2");
    ASSERT_TRUE(op);
    // l2 is the second entry, so its position counting from zero is 1.
    EXPECT_EQ(op->as<ops::LibraryRemove>()->index, 1);
    EXPECT_EQ(label(*op), "Quitar Dos de la galería");
    EXPECT_FALSE(removeFromGallery(s, "nada"));
}

// ---- Removing ----

TEST(Remove, SavesToTheGalleryFirstAndUndoesExactly) {
    Scene s;
    s.add(textElement("a", "Título")).add(textElement("b", "Artista"));
    const auto op = removeOne(s, "a", at(1), counter("lib"));
    ASSERT_TRUE(op);
    EXPECT_EQ(label(*op), "Eliminar Título");
    // The batch holds two steps, yet its label names only the removal, which is what the user
    // asked for.
    EXPECT_EQ(typesOf(*op), (std::vector<std::string>{"library.add", "element.remove"}));
    const Project removed = apply(s, *op);
    EXPECT_EQ(elementIds(removed), std::vector<std::string>{"b"});
    EXPECT_EQ(libraryIds(removed), std::vector<std::string>{"lib1"});
    EXPECT_EQ(apply(removed, invert(*op)), s.project())
        << "back at its position, gallery as before";

    EXPECT_FALSE(removeOne(s, "nada", at()));
}

TEST(Remove, CopiesAreSavedOnce) {
    Scene s;
    s.add(textElement("a", "Hola")).add(textElement("b", "Hola")).add(textElement("c", "Ya"));
    s.library("l1", text("x", "Ya"));

    // Both texts look the same, so one library entry stands for the two removals.
    const auto both = removeSeveral(s, {"a", "b"}, at(), counter());
    ASSERT_TRUE(both);
    EXPECT_EQ(label(*both), "Eliminar 2 elementos");
    EXPECT_EQ(typesOf(*both),
              (std::vector<std::string>{"library.add", "element.remove", "element.remove"}));

    const auto saved = removeOne(s, "c", at());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->as<ops::ElementRemove>()) << "a plain remove when its copy is saved";
    EXPECT_EQ(label(*saved), "Eliminar Ya");
}

TEST(Remove, SeveralGoFromTheTopDown) {
    Scene s;
    for (const char* id : {"e0", "e1", "e2", "e3", "e4"}) s.shape(id, {0.1, 0.1, 0.1, 0.1});
    s.library("l", share(shapeElement("x", {0.1, 0.1, 0.1, 0.1})));  // every shape is saved already
    // The selection is out of order, names e4 twice and holds an id that does not exist; three
    // removals are left.
    const auto op = removeSeveral(s, {"e1", "e4", "e2", "nada", "e4"}, at());
    ASSERT_TRUE(op);
    std::vector<long long> positions;
    for (const Op& o : stepsOf(*op)) positions.push_back(o.as<ops::ElementRemove>()->index);
    // Going from the top down keeps the lower positions valid as each element leaves. From the
    // bottom up the same removals would need 1, 1, 2.
    EXPECT_EQ(positions, (std::vector<long long>{4, 2, 1}));
    EXPECT_EQ(elementIds(apply(s, *op)), (std::vector<std::string>{"e0", "e3"}));

    EXPECT_FALSE(removeSeveral(s, {}, at()));
    EXPECT_FALSE(removeSeveral(s, {"nada"}, at()));
    const auto one = removeSeveral(s, {"nada", "e3"}, at());
    ASSERT_TRUE(one);
    EXPECT_EQ(label(*one), "Eliminar e3") << "one present id is a remove of one";
}

TEST(Remove, GroupsFollowTheirChildren) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1})
        .shape("b", {0.5, 0.5, 0.2, 0.2})
        .shape("c", {0.8, 0.1, 0.1, 0.1});
    s.group("g", {"a", "b"}).group("h", {"c"});

    // Removing one child shrinks its group to the others.
    const Project p1 = applied(s, removeOne(s, "b", at(), counter()));
    // With b gone, the union of the remaining children is just the box of a.
    expectBox(elementOf(p1, "g")->box, {0.1, 0.1, 0.1, 0.1});

    // Removing the last child of a group takes the record too, in one step.
    const auto last = removeOne(s, "c", at(), counter());
    ASSERT_TRUE(last);
    EXPECT_EQ(label(*last), "Eliminar c");
    // Both the element and the group record are gone after one operation, so a single undo brings
    // both back.
    const Project p2 = apply(s, *last);
    EXPECT_EQ(elementIds(p2), (std::vector<std::string>{"a", "b", "g"}));
    EXPECT_EQ(apply(p2, invert(*last)), s.project());

    // The whole group, children saved, group record not.
    const auto whole = removeGroup(s, "g", at(), counter());
    ASSERT_TRUE(whole);
    EXPECT_EQ(label(*whole), "Eliminar el grupo");
    // One library.add serves two children, because a and b differ in place and size but share a
    // signature. The three removals are the children and the record.
    EXPECT_EQ(typesOf(*whole), (std::vector<std::string>{"library.add", "element.remove",
                                                         "element.remove", "element.remove"}));
    EXPECT_EQ(elementIds(apply(s, *whole)), (std::vector<std::string>{"c", "h"}));
    EXPECT_FALSE(removeGroup(s, "a", at())) << "not a group";
    EXPECT_FALSE(removeGroup(s, "nada", at()));
}

// ---- Duplicating and stacking ----

TEST(Duplicate, CopyGoesJustAboveMovedByTheOffset) {
    Scene s({16, 9}, Orientation::Horizontal);
    s.shape("a", {0.1, 0.2, 0.3, 0.1}).shape("b", {0.5, 0.5, 0.1, 0.1});
    const auto copy = duplicate(s, "a", counter());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id, "n1");
    const auto* add = copy->op.as<ops::ElementAdd>();
    // The original is at 0, so the copy goes to 1 and pushes b up to 2.
    EXPECT_EQ(add->index, 1);
    EXPECT_EQ(add->element->name, "a copia");
    // The offset is 0.02 canvas heights both ways. As a fraction of the width it is 0.02 / (16/9)
    // = 0.01125, and as a fraction of the height it stays 0.02.
    expectBox(add->element->box, {0.1 + 0.01125, 0.22, 0.3, 0.1});
    EXPECT_EQ(label(copy->op), "Añadir a copia");

    Scene g = s;
    g.group("g", {"a", "b"});
    EXPECT_FALSE(duplicate(g, "g")) << "a copied group record would share its children";
    EXPECT_FALSE(duplicate(s, "nada"));
}

TEST(Reorder, TargetsAndLimits) {
    Scene s;
    for (const char* id : {"e0", "e1", "e2", "e3"}) s.shape(id, {0, 0, 0.1, 0.1});
    // `to` is the position after the move, in a stack of four; it is empty when the element is
    // already at that end or does not exist.
    const struct {
        const char* id;
        Reorder where;
        std::optional<long long> to;
    } cases[] = {
        {"e1", Reorder::Front, 3},     {"e1", Reorder::Back, 0},   {"e1", Reorder::Forward, 2},
        {"e1", Reorder::Backward, 0},  {"e3", Reorder::Front, {}}, {"e3", Reorder::Forward, {}},
        {"e0", Reorder::Backward, {}}, {"e0", Reorder::Back, {}},  {"nada", Reorder::Front, {}},
    };
    for (const auto& c : cases) {
        const auto op = reorder(s, c.id, c.where);
        // Asserted before the value is read, so that past this line the operation and the expected
        // position are both there or both missing.
        ASSERT_EQ(op.has_value(), c.to.has_value()) << c.id << " " << static_cast<int>(c.where);
        if (op) {
            EXPECT_EQ(op->as<ops::ElementReorder>()->to, *c.to) << c.id;
        }
    }
    // The same one-layer move has two wordings: the operation's label, checked here, and the
    // button's text, checked below.
    EXPECT_EQ(label(*reorder(s, "e1", Reorder::Forward)), "Traer al frente");
    EXPECT_EQ(label(*reorder(s, "e1", Reorder::Backward)), "Enviar atrás");
    EXPECT_EQ(reorderButtonLabel(Reorder::Forward), "Subir una capa");
    EXPECT_EQ(reorderButtonLabel(Reorder::Backward), "Bajar una capa");
}

// ---- Moving ----

TEST(Nudge, SameDistanceForOneAndSeveral) {
    Scene s({16, 9}, Orientation::Horizontal);
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.5, 0.5, 0.1, 0.1});
    const double a = 16.0 / 9;

    const Project one = applied(s, nudgeOne(s, s.artboard(), "a", kNudgeStep, 0));
    // The step is a distance in canvas heights, so the rect moves by exactly that amount whatever
    // the aspect.
    EXPECT_NEAR(rectOf(one, "a").x - rectOf(s, "a").x, 0.002, kEps);

    const auto several = nudgeSeveral(s, s.artboard(), {"a", "b"}, kNudgeStep, 0);
    ASSERT_TRUE(several);
    EXPECT_EQ(label(*several), "Mover 2 elementos");
    const Project two = apply(s, *several);
    for (const char* id : {"a", "b"}) {
        EXPECT_NEAR(rectOf(two, id).x - rectOf(s, id).x, 0.002, kEps) << id;
        // The stored box changes by less, 0.002 / (16/9) = 0.001125, because its x is a fraction
        // of the wider side.
        EXPECT_NEAR(elementOf(two, id)->box.x - elementOf(s, id)->box.x, 0.002 / a, kEps) << id;
    }
}

TEST(Nudge, LockedMovesAloneButNotWithOthers) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    s.shape("b", {0.5, 0.5, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    s.shape("c", {0.3, 0.3, 0.1, 0.1});
    EXPECT_TRUE(nudgeOne(s, s.artboard(), "a", 0, kNudgeStep)) << "selected from the layers panel";
    // Every selected element is locked, so nothing is left to move and there is no operation.
    EXPECT_FALSE(nudgeSeveral(s, s.artboard(), {"a", "b"}, 0, kNudgeStep));
    const auto some = nudgeSeveral(s, s.artboard(), {"a", "c"}, 0, kNudgeStep);
    ASSERT_TRUE(some);
    // One plain update: the locked element is dropped from the move and c goes alone.
    EXPECT_EQ(typesOf(*some), std::vector<std::string>{"element.update"});
}

TEST(Nudge, OnASecondaryArtboardTheOverrideMoves) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2}).secondary("b2", {16, 9}, Orientation::Vertical);
    const auto op = nudgeOne(s, s.artboard("b2"), "a", 0, 0.02);
    ASSERT_TRUE(op);
    // The label names the artboard and not the element, because what the operation edits is that
    // artboard's override.
    EXPECT_EQ(label(*op), "Editar formato Stories y Reels · 9:16");
    const Project p = apply(s, *op);
    EXPECT_EQ(elementOf(p, "a")->box, elementOf(s, "a")->box) << "the primary layout stays";
    // y already counts in canvas heights, so the nudge of 0.02 appears as it is, even on a 9:16
    // canvas.
    EXPECT_NEAR(rectOf(p, "a", "b2").y - rectOf(s, "a", "b2").y, 0.02, kEps);
}

TEST(Move, StartKeepsMovableElementsAndLeavesThemOutOfTheTargets) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2}).shape("b", {0.5, 0.5, 0.2, 0.2}, 45);
    s.shape("l", {0.7, 0.1, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    s.shape("h", {0.7, 0.7, 0.1, 0.1}, [](Element& e) { e.visible = false; });
    s.group("g", {"a", "b"});

    // One locked element, one group and one missing id: none can be moved, so no drag begins.
    EXPECT_FALSE(startMove(s, *s.artboard(), {"l", "g", "nada"}, {0, 0}));
    const auto state = startMove(s, *s.artboard(), {"a", "l", "b", "g", "a"}, {0.3, 0.4});
    ASSERT_TRUE(state);
    // The order of the selection is kept, the second a is dropped, and so are the locked element
    // and the group.
    EXPECT_EQ(state->ids, (std::vector<std::string>{"a", "b"}));
    // The starting rect is the unturned one; only the overall rect below takes the rotation into
    // account.
    EXPECT_EQ(state->inicio[1], (Rect{0.5, 0.5, 0.2, 0.2}));
    const Rect turned = rotatedBounds({0.5, 0.5, 0.2, 0.2}, 45);
    EXPECT_NEAR(state->rect.x, 0.1, kEps);
    // A 0.2 square turned 45° is about 0.283 wide. Centred on 0.6 it reaches about 0.741, so the
    // overall rect ends there and not at 0.7.
    EXPECT_NEAR(state->rect.x + state->rect.width, turned.x + turned.width, kEps);
    EXPECT_EQ(state->pointer, (Point{0.3, 0.4}));
    EXPECT_FALSE(state->moved);
    // The artboard, then the locked element; the hidden one and the movers are not targets.
    ASSERT_EQ(state->targets.size(), 2u);
    EXPECT_EQ(state->targets[0], (Rect{0, 0, 1, 1}));
    EXPECT_EQ(state->targets[1], (Rect{0.7, 0.1, 0.1, 0.1}));
}

TEST(Move, SeveralOnASecondaryArtboardKeepEveryOverride) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2})
        .shape("b", {0.5, 0.5, 0.2, 0.2})
        .secondary("b2", {16, 9}, Orientation::Horizontal);
    const auto state = startMove(s, *s.artboard("b2"), {"a", "b"}, {0, 0});
    const auto op = moveSeveral(s, s.artboard("b2"), *state, {0.1, 0});
    ASSERT_TRUE(op);
    EXPECT_EQ(label(*op), "Mover 2 elementos");
    EXPECT_EQ(typesOf(*op), std::vector<std::string>{"artboard.update"})
        << "one update of the artboard, touching the same overrides at every step of a drag";
    const Project p = apply(s, *op);
    // Both are checked because each new override has to survive in the one updated artboard; a
    // lost one would leave its element where it was.
    for (const char* id : {"a", "b"})
        EXPECT_NEAR(rectOf(p, id, "b2").x - rectOf(s, id, "b2").x, 0.1, kEps) << id;
    // The whole element list is compared, so the primary layout must not change at all.
    EXPECT_EQ(p.elements, s.project().elements);
}

// ---- Groups ----

TEST(Group, TakesElementsOutOfTheirGroups) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1})
        .shape("b", {0.3, 0.3, 0.1, 0.1})
        .shape("c", {0.6, 0.6, 0.2, 0.2});
    s.shape("d", {0.8, 0.1, 0.1, 0.1}).group("g1", {"b", "c"}).group("g2", {"d"});

    EXPECT_FALSE(group(s, {"a"})) << "one element is no group";
    EXPECT_FALSE(group(s, {"a", "a", "g1", "nada"})) << "groups and missing ids do not count";

    // B was grouped with C: that group keeps C alone, and its box shrinks to it.
    const auto bc = group(s, {"a", "b"}, "Grupo", counter("new"));
    ASSERT_TRUE(bc);
    EXPECT_EQ(label(bc->op), "Agrupar");
    EXPECT_EQ(bc->groupId, "new1");
    // The elements themselves are not edited, since membership is held in the group's list of
    // children. The update shortens the old group and the addition brings the new one.
    EXPECT_EQ(typesOf(bc->op), (std::vector<std::string>{"element.update", "element.add"}));
    const Project p = apply(s, bc->op);
    const ElementPtr& old = elementOf(p, "g1");
    EXPECT_EQ(old->as<GroupBody>()->children, std::vector<std::string>{"c"});
    expectBox(old->box, {0.6, 0.6, 0.2, 0.2});
    // The new group record goes on top, so it is the last element.
    const ElementPtr& made = p.elements[p.elements.size() - 1];
    EXPECT_EQ(made->as<GroupBody>()->children, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(made->name, "Grupo");
    // The union of a, from 0.1 to 0.2, and b, from 0.3 to 0.4, is 0.3 on each side.
    expectBox(made->box, {0.1, 0.1, 0.3, 0.3});

    // D's group held only D: it goes.
    const auto ad = group(s, {"d", "a"}, "Grupo", counter("new"));
    ASSERT_TRUE(ad);
    // A group left with no children is removed, where one that keeps a child is updated.
    EXPECT_EQ(typesOf(ad->op), (std::vector<std::string>{"element.remove", "element.add"}));
    const Project q = apply(s, ad->op);
    EXPECT_FALSE(q.elements.find("g2"));
    // g1 holds neither d nor a, so it must come through with the same children.
    EXPECT_EQ(elementOf(q, "g1")->as<GroupBody>()->children,
              elementOf(s, "g1")->as<GroupBody>()->children);
    EXPECT_EQ(apply(q, invert(ad->op)), s.project());
}

TEST(Group, OfSelectionAndUngroup) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1})
        .shape("b", {0.3, 0.3, 0.1, 0.1})
        .shape("c", {0.5, 0.5, 0.1, 0.1});
    // Built by hand so that its list can hold an id that does not exist between two that do.
    Element g = makeGroupElement({"a", "nada", "b"}, {});
    g.id = "g";
    s.add(g);

    // Compares addresses: the result points at the entry in the project's own list, not at a copy.
    EXPECT_EQ(groupOf(s, "b"), s.project().elements.find("g"));
    EXPECT_EQ(groupOf(s, "c"), nullptr);
    const auto children = groupChildren(s, *elementOf(s, "g"));
    ASSERT_EQ(children.size(), 2u) << "only present children";
    EXPECT_EQ(children[0]->id, "a");

    // A selection stands for a group only when it holds exactly the group's present children, in
    // any order. A part of them, or one element more, does not count, and the missing id is not
    // asked for.
    const struct {
        std::vector<std::string> selection;
        bool isGroup;
    } cases[] = {
        {{"b", "a"}, true},  {{"a"}, false}, {{"a", "b", "c"}, false},
        {{"c", "a"}, false}, {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectedGroup(s, c.selection) != nullptr, c.isGroup)
            << testing::PrintToString(c.selection);

    const auto op = ungroup(s, "g");
    ASSERT_TRUE(op);
    EXPECT_EQ(label(*op), "Eliminar Grupo");
    // Only the record goes; the children stay and keep their order.
    EXPECT_EQ(elementIds(apply(s, *op)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(ungroup(s, "a"));
}

TEST(Group, HidingOnASecondaryArtboardOverridesEveryChildThere) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.3, 0.3, 0.1, 0.1}).group("g", {"a", "b"});
    s.secondary("b2", {16, 9}, Orientation::Vertical);
    const auto op = setGroupVisible(s, s.artboard("b2"), *elementOf(s, "g"), false);
    ASSERT_TRUE(op);
    EXPECT_EQ(label(*op), "Ocultar el grupo");
    const Project p = apply(s, *op);
    const Artboard& b2 = **findArtboard(p, "b2");
    for (const char* id : {"a", "b"}) {
        EXPECT_FALSE(resolve(p, b2, *elementOf(p, id)).visible) << id;
        // The primary artboard still shows both, because the hiding was written as overrides on b2
        // alone.
        EXPECT_TRUE(resolve(p, **findArtboard(p, "b1"), *elementOf(p, id)).visible) << id;
    }
    EXPECT_EQ(p.elements, s.project().elements);

    const auto show = setGroupVisible(s, s.artboard(), *elementOf(s, "g"), true);
    EXPECT_EQ(label(*show), "Mostrar el grupo");
    // Its only child does not exist, so there is nothing to hide and no operation.
    Element empty = makeGroupElement({"nada"}, {});
    EXPECT_FALSE(setGroupVisible(s, s.artboard(), empty, false));
}

TEST(Group, LockAndUnlock) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.3, 0.3, 0.1, 0.1}).group("g", {"a", "b"});
    const auto lock = setGroupLocked(s, *elementOf(s, "g"), true);
    ASSERT_TRUE(lock);
    EXPECT_EQ(label(*lock), "Bloquear el grupo");
    const Project p = apply(s, *lock);
    // The lock lands on each child, which is what the other commands look at when they skip locked
    // elements.
    EXPECT_TRUE(elementOf(p, "a")->locked && elementOf(p, "b")->locked);
    // Asked of the locked project p: the group is looked up there, so the command sees the
    // children as they are now.
    EXPECT_EQ(label(*setGroupLocked(p, *elementOf(p, "g"), false)), "Desbloquear el grupo");
}

TEST(Group, BoxRefreshOnlyWhenItChanged) {
    Scene s;
    // b is square, so its quarter turn leaves its bounds as they were and the group's box already
    // fits.
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.3, 0.3, 0.1, 0.1}, 90).group("g", {"a", "b"});
    s.shape("c", {0.5, 0.5, 0.1, 0.1});
    EXPECT_TRUE(groupBoxRefresh(s, {"a", "c"}).empty()) << "in place already";

    // The bare move leaves the group's box behind, which shows that refitting is a separate step
    // for the caller to add.
    const Project moved = apply(s, move(s, "b", {0.6, 0.6, 0.1, 0.1}));
    const auto refresh = groupBoxRefresh(moved, {"b"});
    ASSERT_EQ(refresh.size(), 1u);
    // a starts at 0.1 and the moved b ends at 0.7, so the box is 0.6 on each side.
    expectBox(refresh[0].as<ops::ElementUpdate>()->after->box, {0.1, 0.1, 0.6, 0.6});
    // The group's box is out of date in this project, but c is not in it: only groups holding one
    // of the given ids are looked at.
    EXPECT_TRUE(groupBoxRefresh(moved, {"c"}).empty());
}

// ---- Alignment and distribution ----

TEST(Align, EdgesOfSeveralAndOneAgainstTheArtboard) {
    Scene s({16, 9}, Orientation::Horizontal);  // aspect 16/9
    const double a = 16.0 / 9;
    s.shape("p", {0.1, 0.1, 0.1, 0.2}).shape("q", {0.4, 0.5, 0.2, 0.1});
    s.shape("l", {0.7, 0.7, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    // Rects: p (0.1a, 0.1, 0.1a, 0.2), q (0.4a, 0.5, 0.2a, 0.1); the union spans x 0.1a..0.6a,
    // y 0.1..0.6.
    const struct {
        AlignEdge edge;
        const char* label;
        Point p, q;         // where each rect's corner ends
        std::size_t moves;  // the ones already in place are left out
    } cases[] = {
        {AlignEdge::Left, "Alinear a la izquierda", {0.1 * a, 0.1}, {0.1 * a, 0.5}, 1},
        {AlignEdge::CenterX, "Centrar en horizontal", {0.3 * a, 0.1}, {0.25 * a, 0.5}, 2},
        {AlignEdge::Right, "Alinear a la derecha", {0.5 * a, 0.1}, {0.4 * a, 0.5}, 1},
        {AlignEdge::Top, "Alinear arriba", {0.1 * a, 0.1}, {0.4 * a, 0.1}, 1},
        {AlignEdge::CenterY, "Centrar en vertical", {0.1 * a, 0.25}, {0.4 * a, 0.3}, 2},
        {AlignEdge::Bottom, "Alinear abajo", {0.1 * a, 0.4}, {0.4 * a, 0.5}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alignLabel(c.edge), c.label);
        // The locked element takes no part. If it counted, the union would reach 0.8a and aligning
        // to the right would put p at 0.7a instead of 0.5a. For the centre, 0.35a less half of p's
        // 0.1a gives the 0.3a in the table.
        const auto op = align(s, s.artboard(), {"p", "q", "l"}, c.edge);
        ASSERT_TRUE(op) << c.label;
        EXPECT_EQ(label(*op), c.label);
        // An element already on the edge gives no step, so aligning to the left moves only q.
        EXPECT_EQ(stepsOf(*op).size(), c.moves) << c.label;
        const Project p = apply(s, *op);
        EXPECT_NEAR(rectOf(p, "p").x, c.p.x, 1e-9) << c.label;
        EXPECT_NEAR(rectOf(p, "p").y, c.p.y, 1e-9) << c.label;
        EXPECT_NEAR(rectOf(p, "q").x, c.q.x, 1e-9) << c.label;
        EXPECT_NEAR(rectOf(p, "q").y, c.q.y, 1e-9) << c.label;
    }
    EXPECT_FALSE(align(s, s.artboard(), {"l", "nada"}, AlignEdge::Left));
}

TEST(Align, OneTurnedElementCentresItsBoundsOnTheArtboard) {
    Scene s;
    // Lying flat it spans x 0.1 to 0.5; turned a quarter about its centre (0.3, 0.25) it spans
    // 0.25 to 0.35. Centring moves those bounds by 0.2.
    s.shape("r", {0.1, 0.2, 0.4, 0.1}, 90);
    const Project p = applied(s, align(s, s.artboard(), {"r"}, AlignEdge::CenterX));
    const Rect b = rotatedBounds(rectOf(p, "r"), 90);
    EXPECT_NEAR(b.x + b.width / 2, 0.5, 1e-12);
    EXPECT_NEAR(b.y, rotatedBounds(rectOf(s, "r"), 90).y, 1e-12);
    // A second run on the result must find nothing to do, or repeated presses would fill the
    // history with empty edits.
    EXPECT_FALSE(align(p, *findArtboard(p, "b1"), {"r"}, AlignEdge::CenterX)) << "already in place";
}

TEST(Align, GroupBoxesFollow) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.5, 0.5, 0.1, 0.1}).group("g", {"a"});
    const auto op = align(s, s.artboard(), {"a", "b"}, AlignEdge::Right);
    ASSERT_TRUE(op);
    // Only a moves, since b is already at the right edge; the second update is the box of the
    // group that holds a.
    EXPECT_EQ(typesOf(*op), (std::vector<std::string>{"element.update", "element.update"}));
    expectBox(elementOf(apply(s, *op), "g")->box, {0.5, 0.1, 0.1, 0.1});
}

TEST(Distribute, EqualGapsBetweenTheOuterTwo) {
    Scene s;
    s.shape("a", {0, 0.1, 0.1, 0.1})
        .shape("b", {0.15, 0.5, 0.1, 0.1})
        .shape("c", {0.9, 0.8, 0.1, 0.1});
    // The ids come in reverse order on purpose: the outer two are found by position, not by place
    // in the selection.
    const auto op = distribute(s, s.artboard(), {"c", "b", "a"}, Axis::X);
    ASSERT_TRUE(op);
    EXPECT_EQ(label(*op), "Repartir en horizontal");
    const Project p = apply(s, *op);
    // The span from 0 to 1 less three widths of 0.1 leaves 0.7, so each gap is 0.35 and b starts
    // at 0.1 + 0.35.
    EXPECT_NEAR(elementOf(p, "b")->box.x, 0.45, 1e-12);
    EXPECT_EQ(elementOf(p, "a")->box, elementOf(s, "a")->box);
    EXPECT_EQ(elementOf(p, "c")->box, elementOf(s, "c")->box);

    const auto y = distribute(s, s.artboard(), {"a", "b", "c"}, Axis::Y);
    ASSERT_TRUE(y);
    EXPECT_EQ(label(*y), "Repartir en vertical");
    // Vertically the span is 0.1 to 0.9: 0.8 - 0.3 leaves two gaps of 0.25, and b starts at 0.2 +
    // 0.25.
    EXPECT_NEAR(elementOf(apply(s, *y), "b")->box.y, 0.45, 1e-12);

    EXPECT_FALSE(distribute(s, s.artboard(), {"a", "b"}, Axis::X)) << "fewer than three";

    // Overlapping items close up by a negative gap.
    Scene o;
    // The span is 0.9 but the widths add up to 1.5, so each gap is -0.3 and b starts at 0.5 - 0.3
    // = 0.2.
    o.shape("a", {0, 0, 0.5, 0.1}).shape("b", {0.1, 0, 0.5, 0.1}).shape("c", {0.4, 0, 0.5, 0.1});
    EXPECT_NEAR(
        elementOf(applied(o, distribute(o, o.artboard(), {"a", "b", "c"}, Axis::X)), "b")->box.x,
        0.2, 1e-12);
    EXPECT_FALSE(distribute(p, *findArtboard(p, "b1"), {"a", "b", "c"}, Axis::X)) << "already even";
}

TEST(Select, AllSkipsGroupsAndLockedElements) {
    Scene s;
    s.shape("a", {0, 0, 0.1, 0.1}).shape("l", {0, 0, 0.1, 0.1}, [](Element& e) {
        e.locked = true;
    });
    s.shape("h", {0, 0, 0.1, 0.1}, [](Element& e) { e.visible = false; }).group("g", {"a", "h"});
    // The hidden h is still selectable; only the locked element and the group record are left out.
    EXPECT_EQ(selectableIds(s), (std::vector<std::string>{"a", "h"}));
}

}  // namespace
}  // namespace murafel
