// Over many generated projects and commands, seeded so that a failure repeats: every operation
// a command or a drag gives applies, its inverse gives back the identical project, a gesture is
// at most one history entry, and replaying the stored history from the snapshot gives the
// project in memory.

#include <gtest/gtest.h>

#include <random>

#include "canvas_script.h"
#include "document/history_log.h"
#include "document/keymap.h"
#include "model/json.h"

namespace murafel {
namespace {

using namespace edittest;

// Builds random projects from a seed and drives random commands, canvas gestures, undo and redo
// through them. Each operation obtained from a command or a pointer move is applied and inverted
// on the spot, then the project goes on to the next step with its history. At the end of a seed
// the history is written, read back and replayed on the starting project. One random engine feeds
// every choice, so adding, removing or reordering a draw changes all that follows for the same
// seed.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    // The standard fixes the engine's numbers but not how distributions use them, so a seed
    // repeats with the same standard library and may give another project with a different one.
    double real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    // Both ends can come up, and lo must not exceed hi; callers therefore check for empty lists
    // before asking for an index up to size - 1.
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return real(0, 1) < p; }
    template <class T>
    const T& oneOf(const std::vector<T>& v) {
        // The list must not be empty, or the range would be 0 to -1.
        return v[static_cast<std::size_t>(integer(0, static_cast<int>(v.size()) - 1))];
    }

    Project project() {
        Project p;
        p.id = "proj000000000001";
        p.createdAt = p.updatedAt = at();
        const auto& formats = artboardFormats();
        const int boards = integer(1, 3);
        for (int i = 0; i < boards; ++i) {
            // Draws from the first seven formats, so the list must hold at least that many.
            const ArtboardFormat& f = formats[static_cast<std::size_t>(integer(0, 6))];
            // A square format looks the same both ways, so it takes Vertical without drawing a
            // number.
            Orientation o = f.square
                                ? Orientation::Vertical
                                : (chance(0.5) ? Orientation::Vertical : Orientation::Horizontal);
            p.artboards.push_back(
                board("b" + std::to_string(i + 1), artboardName(f.ratio, o), f.ratio, o));
        }
        // Any artboard can be the primary one, not just the first, so commands meet secondary
        // artboards on either side of it.
        p.primaryArtboardId = oneOf(p.artboards)->id;

        std::vector<ElementPtr> elements;
        const int count = integer(0, 24);
        // The ids run from e0 to e(count - 1); the groups and overrides below rebuild them from a
        // number instead of looking them up.
        for (int i = 0; i < count; ++i) elements.push_back(share(element("e" + std::to_string(i))));
        // Groups of one to four, sometimes listing an id that is gone.
        const int groups = count >= 2 ? integer(0, 3) : 0;
        // Each group draws its children without regard to the others, so one element can be listed
        // by two groups.
        for (int g = 0; g < groups; ++g) {
            std::vector<std::string> children;
            for (int k = integer(1, 4); k > 0; --k) {
                std::string id = "e" + std::to_string(integer(0, count - 1));
                // A repeated draw is dropped, so a group may end with fewer children than the one
                // to four drawn; with two elements it has at most two present ones.
                if (std::find(children.begin(), children.end(), id) == children.end())
                    children.push_back(id);
            }
            if (chance(0.2)) children.push_back("ausente");
            // The box is random and does not fit the children, so a command that refits it has a
            // real change to make, and its inverse has to bring the odd box back.
            Element group = makeGroupElement(
                children, {real(0, 0.5), real(0, 0.5), real(0, 0.5), real(0, 0.5)});
            group.id = "g" + std::to_string(g);
            // The position may equal the size, so a group record can land below, between or above
            // its children.
            elements.insert(elements.begin() + integer(0, static_cast<int>(elements.size())),
                            share(group));
        }
        p.elements = ElementList(elements);

        // Overrides made by hand on some artboards, the primary one included.
        for (auto& a : p.artboards) {
            // The count test comes first because an empty project has no id to draw: integer(0,
            // -1) would be out of contract.
            if (count == 0 || chance(0.4)) continue;
            Artboard copy = *a;
            for (int k = integer(1, 4); k > 0; --k) {
                // Box and visibility are drawn apart, so an override may carry either, both or
                // neither; the last has a chance of 0.3 × 0.7 = 21 %.
                std::optional<Box> box;
                if (chance(0.7)) box = randomBox();
                std::optional<bool> visible;
                if (chance(0.3)) visible = chance(0.5);
                // Drawing the same id again replaces its earlier override, so there may be fewer
                // than the number drawn.
                copy.overrides["e" + std::to_string(integer(0, count - 1))] =
                    makeOverride(box, visible);
            }
            a = ArtboardPtr::make(copy);
        }
        Library library;
        for (int k = integer(0, 3); k > 0; --k)
            library.push_back(
                libraryItem("l" + std::to_string(k), share(element("x" + std::to_string(k)))));
        p.library = Shared<Library>::make(std::move(library));
        return p;
    }

    // Zero width and zero height each come up one time in ten. Positions start at -0.2 and can
    // reach 0.9 with a size of 0.6, so boxes may hang off the canvas on any side.
    Box randomBox() {
        const double w = chance(0.1) ? 0 : real(0.01, 0.6);
        const double h = chance(0.1) ? 0 : real(0.01, 0.6);
        return {real(-0.2, 0.9), real(-0.2, 0.9), w, h};
    }

    // Gives text, shapes, stickers and badges but no groups; project() adds those itself once
    // there are ids for them to list.
    Element element(const std::string& id) {
        Element e;
        switch (integer(0, 3)) {
            case 0:
                e = makeTextElement(oneOf(texts_));
                break;
            case 1:
                e = makeShapeElement(chance(0.5) ? ShapeKind::Rect : ShapeKind::Ellipse);
                break;
            case 2:
                e = makeStickerElement({"fuego", "Fuego", 24, 24, true}, 1);
                break;
            default:
                e = makeBadgesElement();
                break;
        }
        e.id = id;
        e.box = randomBox();
        // Seven entries with 0 twice, so two elements in seven are not turned. The last entry is
        // drawn every time, even when another one is chosen.
        e.rotation = oneOf(std::vector<double>{0, 0, 90, 180, 270, 37.5, real(0, 360)});
        e.locked = chance(0.15);
        e.visible = chance(0.85);
        // The casts rely on the enum values running from 0 to 3, and from 0 to 2 for the scale. A
        // value added to an enum is not drawn until its range here grows.
        e.constraints.horizontal = static_cast<HorizontalConstraint>(integer(0, 3));
        e.constraints.vertical = static_cast<VerticalConstraint>(integer(0, 3));
        e.constraints.scale = static_cast<ScaleConstraint>(integer(0, 2));
        return e;
    }

    // Some present ids, sometimes a group or a missing one.
    std::vector<std::string> selection(const Project& p) {
        std::vector<std::string> ids;
        for (const auto& e : p.elements)
            if (chance(0.25)) ids.push_back(e->id);
        if (chance(0.1)) ids.push_back("ausente");
        // Shuffled so that the selection order differs from the stacking order, and a command that
        // confuses the two is caught.
        std::shuffle(ids.begin(), ids.end(), rng_);
        return ids;
    }

    std::string someId(const Project& p) {
        // The empty test must come first, since the draw below needs at least one element.
        if (p.elements.empty() || chance(0.05)) return "ausente";
        return p
            .elements[static_cast<std::size_t>(integer(0, static_cast<int>(p.elements.size()) - 1))]
            ->id;
    }

    // Coordinates count in canvas heights, so x goes further than y: a 16:9 canvas is about 1.78
    // wide. Both can fall a little outside.
    Point point() { return {real(-0.1, 1.9), real(-0.1, 1.1)}; }

    std::mt19937_64& rng() { return rng_; }

  private:
    std::mt19937_64 rng_;
    std::vector<std::string> texts_{"Hola", "Disponible ya", "  Luz  ", ""};
};

// One command chosen at random, with random arguments.
std::optional<Op> randomCommand(Generator& g, const Project& p, const ArtboardPtr& board, Time now,
                                const IdSource& ids, std::string& what) {
    // Selection and id are drawn for every command, used or not. They are independent, so the id
    // need not be in the selection.
    const auto selection = g.selection(p);
    const auto id = g.someId(p);
    // Null when the id is the missing one, which is why the two group setters test it before
    // dereferencing.
    const ElementPtr* element = p.elements.find(id);
    // Eighteen equally likely values: 0 to 16 have a case each and 17 falls to the default.
    switch (g.integer(0, 17)) {
        case 0:
            what = "removeOne";
            return removeOne(p, id, now, ids);
        case 1:
            what = "removeSeveral";
            return removeSeveral(p, selection, now, ids);
        case 2:
            what = "removeGroup";
            return removeGroup(p, id, now, ids);
        case 3: {
            what = "duplicate";
            auto d = duplicate(p, id, ids);
            return d ? std::optional(d->op) : std::nullopt;
        }
        case 4:
            what = "reorder";
            return reorder(p, id, static_cast<Reorder>(g.integer(0, 3)));
        case 5:
            what = "nudgeOne";
            return nudgeOne(p, board, id, g.real(-0.05, 0.05), g.real(-0.05, 0.05));
        case 6:
            what = "nudgeSeveral";
            return nudgeSeveral(p, board, selection, 0.02, -0.002);
        case 7: {
            what = "moveSeveral";
            // Empty when nothing in the selection can be moved; that counts as a command with
            // nothing to do.
            const auto state = startMove(p, *board, selection, g.point());
            return state ? moveSeveral(p, board, *state, {g.real(-0.3, 0.3), g.real(-0.3, 0.3)})
                         : std::nullopt;
        }
        case 8: {
            what = "group";
            auto made = group(p, selection, "Grupo", ids);
            return made ? std::optional(made->op) : std::nullopt;
        }
        case 9:
            what = "ungroup";
            return ungroup(p, id);
        case 10:
            what = "setGroupVisible";
            // The element may well not be a group, so the command is also tried on kinds it was
            // not meant for.
            return element ? setGroupVisible(p, board, **element, g.chance(0.5)) : std::nullopt;
        case 11:
            what = "setGroupLocked";
            return element ? setGroupLocked(p, **element, g.chance(0.5)) : std::nullopt;
        case 12:
            what = "align";
            return align(p, board, selection, static_cast<AlignEdge>(g.integer(0, 5)));
        case 13:
            what = "distribute";
            return distribute(p, board, selection, g.chance(0.5) ? Axis::X : Axis::Y);
        case 14: {
            what = "placeFromGallery";
            const auto view = galleryView(p);
            if (view.empty()) return std::nullopt;
            const GalleryItem& item =
                view[static_cast<std::size_t>(g.integer(0, static_cast<int>(view.size()) - 1))];
            std::optional<Box> box;
            // Half of the placings are drops on a point; the others pass no box.
            if (g.chance(0.5)) box = dropBox(p, *item.element, g.point());
            return placeFromGallery(p, item, box, ids).op;
        }
        case 15: {
            what = "removeFromGallery";
            const Library& lib = *p.library;
            if (lib.empty()) return std::nullopt;
            return removeFromGallery(
                p,
                lib[static_cast<std::size_t>(g.integer(0, static_cast<int>(lib.size()) - 1))]->id);
        }
        case 16: {
            what = "key";
            const KeyBinding& b = g.oneOf(keyBindings());
            return keyEffect(p, board, selection, b, now, ids).op;
        }
        default: {
            what = "saveToGallery";
            std::vector<ElementPtr> elements;
            for (const auto& e : p.elements)
                if (g.chance(0.3)) elements.push_back(e);
            auto adds = saveToGallery(p, elements, now, ids);
            if (adds.empty()) return std::nullopt;
            // The additions come as a list, and the batch makes them the single operation the
            // caller can invert and push.
            return ops::Batch{"Guardar", std::move(adds)};
        }
    }
}

// Applies the operation, then its inverse, and compares whole projects with ==, so even a rounding
// difference in one box fails. FAIL only leaves this function: callers must look at HasFailure()
// before using the operation again.
void expectExactInverse(const Project& before, const Op& op, const std::string& what) {
    Project after;
    try {
        after = apply(before, op);
    } catch (const std::exception& e) {
        FAIL() << what << " gave an op that does not apply: " << e.what();
    }
    EXPECT_EQ(apply(after, invert(op)), before) << what;
}

TEST(CommandsProperty, InverseAndReplayOverGeneratedProjects) {
    constexpr int kProjects = 300;
    // At most 300 × 40 = 12,000 steps, each an undo or redo, a gesture or a command.
    constexpr int kCommands = 40;
    std::size_t opsChecked = 0;
    for (std::uint64_t seed = 1; seed <= kProjects; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator g(seed);
        // Kept unchanged to the end, because the replay has to begin from the project as it was
        // before the first step.
        const Project start = g.project();
        Project p = start;
        History history;
        Time now = at();
        // Made once per seed: a new source at each step would hand out the same ids again. The
        // prefix keeps them apart from the generator's own e, g, l and x ids.
        const IdSource ids = counter("s" + std::to_string(seed) + "x");

        for (int step = 0; step < kCommands && !HasFailure(); ++step) {
            const ArtboardPtr board = g.oneOf(p.artboards);
            now += Millis(1000);
            if (g.chance(0.08)) {
                // With nothing to undo or redo the result is empty, and the step passes without a
                // change.
                if (auto r = g.chance(0.5) ? history.undo(p, now) : history.redo(p, now))
                    p = r->project;
                continue;
            }
            if (g.chance(0.3)) {
                // A gesture on the canvas, one step every 16 ms.
                const double height =
                    g.chance(0.03) ? 0 : g.oneOf(std::vector<double>{256, 512, 700});
                // Three gestures in a hundred have a canvas height of 0, where sx and sy put every
                // point on the same pixel.
                CanvasScript c(p, {g.real(-50, 50), g.real(-50, 50), height});
                c.artboardId = board->id;
                // The script works on its own copies of the history, the clock and the project, so
                // all three are copied back after the gesture; missing one would part the history
                // from the project.
                c.history = history;
                c.now = now;
                c.selection = g.selection(p);
                if (g.chance(0.3) && !p.elements.empty()) c.enteredGroup = g.someId(p);
                const std::size_t entries = history.entries().size();
                const Modifiers down{g.chance(0.2), g.chance(0.2), g.chance(0.2)};
                // Presses on an element's centre or on one of the selected element's handles.
                Point from = g.point();
                if (const ElementPtr* e = p.elements.find(g.someId(p)); e && g.chance(0.7)) {
                    // The box is resolved for this artboard, overrides included, and turned into
                    // canvas heights, the unit in which pointer positions are given.
                    const Rect r = toRect(resolve(p, *board, **e).box, aspect(*board));
                    from = g.chance(0.5) ? centre(r)
                                         : handleLayout(r, (*e)->rotation, c.view).handles[0];
                    if (g.chance(0.3)) c.selection = {(*e)->id};
                }
                c.down(from, down);
                for (int k = g.integer(0, 8); k > 0; --k) {
                    // The script applies the step itself, so the project it started from has to be
                    // kept for the inverse check.
                    const Project stepStart = c.project;
                    const std::size_t stepsBefore = c.steps.size();
                    c.to(g.point(), {g.chance(0.3), g.chance(0.3), g.chance(0.3)});
                    // A move may give no step, or one without an operation. Without the size test,
                    // back() would be an older step that does not start from stepStart.
                    if (c.steps.size() > stepsBefore && c.steps.back().op) {
                        expectExactInverse(stepStart, *c.steps.back().op, "drag step");
                        ++opsChecked;
                    }
                }
                if (g.chance(0.1))
                    c.cancel();
                else
                    c.up();
                if (g.chance(0.15)) c.doubleClick(g.point());
                EXPECT_LE(c.history.entries().size(), entries + 1)
                    << "a gesture is one entry at most";
                history = c.history;
                p = c.project;
                now = c.now;
                continue;
            }
            std::string what;
            const auto op = randomCommand(g, p, board, now, ids, what);
            // Having nothing to do is a valid answer, not a failure; the count at the end makes
            // sure it is not the usual one.
            if (!op) continue;
            expectExactInverse(p, *op, what);
            ++opsChecked;
            // Stops before the push, which would apply an operation just found not to apply.
            if (HasFailure()) break;
            p = history.push(p, *op, EditOptions{std::nullopt, std::nullopt, now}).project;
        }

        // The snapshot and the stored log, read back, give the project in memory.
        const Project snapshot = projectFromJson(parseJson(dumpCompact(toJson(start))));
        const HistoryLines lines = readHistoryLines(writeHistoryLines(history.entries()));
        // Lines that could not be read are only counted, so without this a lost entry would show
        // up later as an unexplained difference.
        ASSERT_EQ(lines.skipped, 0u);
        Project replayed = snapshot;
        // Entries are applied in stored order with no knowledge of the undos and redos made above,
        // so the stored history alone must lead to the current project.
        for (const auto& entry : lines.entries) replayed = apply(replayed, entry.op);
        // Replaying bare operations does not bring back the time of the last edit, so it is
        // copied; everything else has to match.
        replayed.updatedAt = p.updatedAt;
        EXPECT_EQ(replayed, p);
        if (HasFailure()) break;
    }
    EXPECT_GT(opsChecked, 2000u) << "the generator should exercise the commands, not skip them";
}

}  // namespace
}  // namespace murafel
