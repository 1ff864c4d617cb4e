// The keyboard table: which chord runs what, where keys are left alone, what each editing key
// does to the selection, and the "Atajos" dialog's rows.

#include "document/keymap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scene.h"

namespace murafel {
namespace {

using namespace edittest;

// Shorthand for a key press, copied field by field into the chord findBinding takes. The defaults
// let {Key::S} stand for the bare key; since the values are positional, a chord with Shift alone
// has to spell out the false before it, as in {Key::ArrowDown, false, true}.
struct Chord {
    Key key;
    bool command = false;
    bool shift = false;
};

// Turns the binding pointer into an optional, so a chord that runs nothing can be compared like
// any other result. Unless a test passes its own context, the lookup is made with the canvas
// focused and a project open, the case in which neither can hold a key back.
std::optional<KeyCommand> commandFor(Chord c, KeyContext context = {KeyFocus::Canvas, true}) {
    const KeyBinding* b = findBinding({c.key, c.command, c.shift}, context);
    return b ? std::optional(b->action) : std::nullopt;
}

TEST(Keymap, ChordsAndTheirCommands) {
    using enum KeyCommand;
    // An empty command means the chord must find no binding. Those rows pin down that modifiers
    // are matched: S without Command does not save, and Command with Space or with the left arrow
    // does not fall back to PlayPause or Nudge.
    const struct {
        Chord chord;
        std::optional<KeyCommand> command;
    } cases[] = {
        {{Key::S, true}, SaveVersion},
        {{Key::S, true, true}, SaveAs},
        {{Key::S}, {}},
        {{Key::Z, true}, Undo},
        {{Key::Z, true, true}, Redo},
        {{Key::Escape}, ClearSelection},
        {{Key::Space}, PlayPause},
        {{Key::Space, true}, {}},
        {{Key::A, true}, SelectAll},
        {{Key::G, true}, Group},
        {{Key::G, true, true}, Ungroup},
        {{Key::Delete}, Remove},
        {{Key::Backspace}, Remove},
        {{Key::D, true}, Duplicate},
        {{Key::BracketRight}, Forward},
        {{Key::BracketRight, true}, Front},
        {{Key::BracketLeft}, Backward},
        {{Key::BracketLeft, true}, Back},
        {{Key::ArrowLeft}, Nudge},
        {{Key::ArrowDown, false, true}, Nudge},
        {{Key::ArrowLeft, true}, {}},
        {{Key::Question, false, true}, ToggleShortcuts},
        {{Key::Plus, true, true}, ZoomIn},
        {{Key::Equal, true}, ZoomIn},
        {{Key::Minus, true}, ZoomOut},
        {{Key::Zero, true}, ZoomReset},
        {{Key::Zero}, {}},
    };
    // The key is printed as its enum number, so a failing row is found by that number together
    // with its two modifier flags.
    for (const auto& c : cases)
        EXPECT_EQ(commandFor(c.chord), c.command) << static_cast<int>(c.chord.key) << " cmd "
                                                  << c.chord.command << " shift " << c.chord.shift;
}

// The y axis points down, so ArrowUp is the negative step. Shift makes a step ten times longer,
// 0.02 instead of 0.002, and the direction stays that of the arrow.
TEST(Keymap, NudgeSteps) {
    const struct {
        Chord chord;
        Point delta;
    } cases[] = {
        {{Key::ArrowLeft}, {-0.002, 0}},
        {{Key::ArrowRight}, {0.002, 0}},
        {{Key::ArrowUp}, {0, -0.002}},
        {{Key::ArrowDown}, {0, 0.002}},
        {{Key::ArrowLeft, false, true}, {-0.02, 0}},
        {{Key::ArrowDown, false, true}, {0, 0.02}},
    };
    for (const auto& c : cases) {
        const KeyBinding* b =
            findBinding({c.chord.key, false, c.chord.shift}, {KeyFocus::Canvas, true});
        // Has to be an ASSERT, because the next lines dereference the pointer.
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->nudge.x, c.delta.x, 1e-15);
        EXPECT_NEAR(b->nudge.y, c.delta.y, 1e-15);
    }
}

TEST(Keymap, KeysTypedIntoFieldsOrWithoutAProjectAreLeftAlone) {
    // A project is open in these lookups, so the focus is the one thing that can hold the keys
    // back. The chords mix bare keys with Command ones: a text field keeps Command+Z for its own
    // undo just as it keeps Backspace.
    for (KeyFocus focus :
         {KeyFocus::TextField, KeyFocus::TextArea, KeyFocus::ListBox, KeyFocus::Editable})
        for (Chord c : {Chord{Key::Z, true}, Chord{Key::ArrowLeft}, Chord{Key::Question},
                        Chord{Key::Backspace}, Chord{Key::Space}, Chord{Key::Plus, true}})
            EXPECT_EQ(commandFor(c, {focus, true}), std::nullopt) << static_cast<int>(focus);

    // The opposite case: the canvas has the focus and no project is open. Undo and Delete need
    // something to act on and are refused, while playing, zooming and the shortcuts dialog go on
    // working.
    const KeyContext welcome{KeyFocus::Canvas, false};
    EXPECT_EQ(commandFor({Key::Z, true}, welcome), std::nullopt);
    EXPECT_EQ(commandFor({Key::Delete}, welcome), std::nullopt);
    EXPECT_EQ(commandFor({Key::Space}, welcome), KeyCommand::PlayPause) << "Space needs no project";
    // Asked for without Shift here and with it in the table of chords above: both must open the
    // dialog, since whether "?" needs Shift depends on the keyboard layout.
    EXPECT_EQ(commandFor({Key::Question}, welcome), KeyCommand::ToggleShortcuts);
    EXPECT_EQ(commandFor({Key::Minus, true}, welcome), KeyCommand::ZoomOut);
}

// For tests that need the whole binding and not just its command. It throws when the chord has
// none, since a gtest ASSERT cannot be used in a function that returns a value; gtest reports the
// exception as a failure of the calling test.
const KeyBinding& bindingOf(Chord c) {
    const KeyBinding* b = findBinding({c.key, c.command, c.shift}, {KeyFocus::Canvas, true});
    if (!b) throw std::runtime_error("no binding");
    return *b;
}

// a and b free, c and d grouped as g, l locked.
Scene keysScene() {
    // The order of the calls is the painting order, and the effects table relies on it: a is added
    // first, so it is already at the back and sending it backward yields no operation.
    Scene s;
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("b", {0.3, 0.3, 0.1, 0.1});
    s.shape("c", {0.5, 0.5, 0.1, 0.1}).shape("d", {0.7, 0.7, 0.1, 0.1}).group("g", {"c", "d"});
    s.shape("l", {0.8, 0.1, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    return s;
}

// Each row asks keyEffect what a key would do and compares the four parts of the answer. The scene
// is const and the result of apply is dropped, so no row sees the changes of another.
TEST(Keymap, EffectsOnTheSelection) {
    const Scene s = keysScene();
    using Ids = std::vector<std::string>;
    // Mind the two kinds of empty: {} in the optional columns means the key leaves the selection
    // alone, while Ids{} means it empties it. Delete thus has a before of Ids{} and no after. The
    // rows also fix how locked elements are treated: Command+A skips l, yet an arrow key still
    // moves it once it is selected.
    const struct {
        Chord chord;
        Ids selection;
        std::optional<std::string> label;  // of the op, none when there is none
        std::optional<Ids> before, after;
        // Set by the arrow keys alone. The ids come in a fixed order and not in the order of
        // selection: {"b", "a"} gives "nudge:a+b", so selecting the same elements the other way
        // round still yields the same key.
        std::optional<std::string> mergeKey;
    } cases[] = {
        {{Key::Delete}, {"a"}, "Eliminar a", Ids{}, {}, {}},
        {{Key::Backspace}, {"b", "a"}, "Eliminar 2 elementos", Ids{}, {}, {}},
        {{Key::Delete}, {}, {}, {}, {}, {}},
        {{Key::D, true}, {"a"}, "Añadir a copia", {}, Ids{"n1"}, {}},
        {{Key::D, true}, {"a", "b"}, {}, {}, {}, {}},
        {{Key::BracketRight}, {"a"}, "Traer al frente", {}, {}, {}},
        {{Key::BracketRight, true}, {"a", "b"}, {}, {}, {}, {}},
        {{Key::BracketLeft}, {"a"}, {}, {}, {}, {}},  // already at the back
        {{Key::ArrowRight}, {"a"}, "Editar a", {}, {}, "nudge:a"},
        {{Key::ArrowRight}, {"b", "a"}, "Mover 2 elementos", {}, {}, "nudge:a+b"},
        {{Key::ArrowRight}, {"c"}, "Mover", {}, {}, "nudge:c"},  // its group follows
        {{Key::ArrowRight}, {"l"}, "Editar l", {}, {}, "nudge:l"},
        {{Key::ArrowRight}, {}, {}, {}, {}, {}},
        {{Key::A, true}, {"a"}, {}, {}, Ids{"a", "b", "c", "d"}, {}},
        {{Key::Escape}, {"a", "b"}, {}, {}, Ids{}, {}},
        {{Key::G, true}, {"a", "b"}, "Agrupar", {}, {}, {}},
        {{Key::G, true}, {"d", "c"}, {}, {}, {}, {}},  // already exactly one group
        {{Key::G, true, true}, {"d", "c"}, "Eliminar Grupo", {}, {}, {}},
        {{Key::G, true, true}, {"a", "b"}, {}, {}, {}, {}},
        {{Key::S, true}, {"a"}, {}, {}, {}, {}},  // the window's business
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selection) + " key " +
                     std::to_string(static_cast<int>(c.chord.key)));
        const KeyEffect effect =
            keyEffect(s, s.artboard(), c.selection, bindingOf(c.chord), at(), counter());
        // The label is worked out only when there is an operation; dereferencing an empty op would
        // be undefined.
        EXPECT_EQ(effect.op ? std::optional(label(*effect.op)) : std::nullopt, c.label);
        EXPECT_EQ(effect.selectionBefore, c.before);
        EXPECT_EQ(effect.selectionAfter, c.after);
        EXPECT_EQ(effect.mergeKey, c.mergeKey);
        // A correct label does not prove that the operation fits the scene, so it is applied as
        // well.
        if (effect.op) {
            EXPECT_NO_THROW(apply(s, *effect.op));
        }
    }
}

// Twelve presses, six to the right and six down, with Shift on every even one. Each direction
// therefore adds 3 × 0.02 + 3 × 0.002 = 0.066, and c goes from 0.5 to 0.566 on both axes. Changing
// arrow or step must not start a new entry, because the merge key depends on the selection alone.
TEST(Keymap, ARunOfNudgesIsOneEntry) {
    // Key repeat every 30 ms, for one grouped element and for several.
    for (const std::vector<std::string>& selection : {std::vector<std::string>{"c"}, {"a", "c"}}) {
        Project p = keysScene();
        History history;
        Time now = at();
        for (int i = 0; i < 12; ++i) {
            const KeyBinding& b =
                bindingOf({i < 6 ? Key::ArrowRight : Key::ArrowDown, false, i % 2 == 0});
            // The artboard is looked up on every turn because p is replaced by the project that
            // push returns.
            const KeyEffect e = keyEffect(p, *findArtboard(p, "b1"), selection, b, now);
            ASSERT_TRUE(e.op);
            now += Millis(30);
            p = history.push(p, *e.op, EditOptions{std::nullopt, e.mergeKey, now}).project;
        }
        EXPECT_EQ(history.entries().size(), 1u) << testing::PrintToString(selection);
        EXPECT_NEAR(rectOf(p, "c").x - 0.5, 3 * 0.02 + 3 * 0.002, 1e-12);
        EXPECT_NEAR(rectOf(p, "c").y - 0.5, 3 * 0.02 + 3 * 0.002, 1e-12);
        // A single undo has to bring back the starting elements, including the box of the group
        // that followed c. With the run split over several entries it would go back only part of
        // the way.
        EXPECT_EQ(history.undo(p, now)->project.elements, keysScene().project().elements);
    }
}

// How each platform writes keys: a Mac with its symbols run together, Linux and Windows with
// the names Spanish programs use there, joined by "+"; a key that is a word after " + ".
TEST(Keymap, ChordsAreWrittenAsEachPlatformWritesThem) {
    // The modifiers are a bit mask, so the order in which a row combines them carries no meaning;
    // the order in the text is fixed by the platform, "⌥⇧⌘S" on one side and "Ctrl+Alt+Mayús+S" on
    // the other.
    struct Case {
        unsigned modifiers;
        const char* key;
        const char* mac;
        const char* pc;
    };
    // The odd rows are the ones to keep: a "+" key doubles the sign in "Ctrl++", an empty key
    // leaves the modifier alone with no trailing "+", and a key without modifiers is written bare.
    const Case cases[] = {
        {kCommandKey, "Z", "⌘Z", "Ctrl+Z"},
        {kCommandKey | kShiftKey, "Z", "⇧⌘Z", "Ctrl+Mayús+Z"},
        {kCommandKey | kAltKey | kShiftKey, "S", "⌥⇧⌘S", "Ctrl+Alt+Mayús+S"},
        {kCommandKey, "+", "⌘+", "Ctrl++"},
        {kCommandKey, "−", "⌘−", "Ctrl+−"},
        {kShiftKey, "flechas", "⇧ + flechas", "Mayús + flechas"},
        {kShiftKey, "", "⇧", "Mayús"},
        {kAltKey, "", "⌥", "Alt"},
        {kCommandKey, "", "⌘", "Ctrl"},
        {kNoModifier, "Supr", "Supr", "Supr"},
    };
    for (const Case& c : cases) {
        // The naming style is passed in, so both columns are checked on every platform; just the
        // choice of the default style below depends on the build.
        EXPECT_EQ(chordText(c.modifiers, c.key, KeyNames::Mac), c.mac) << c.pc;
        EXPECT_EQ(chordText(c.modifiers, c.key, KeyNames::Pc), c.pc) << c.pc;
    }
#ifdef __APPLE__
    EXPECT_EQ(platformKeyNames(), KeyNames::Mac);
#else
    EXPECT_EQ(platformKeyNames(), KeyNames::Pc);
#endif
}

// A focused control keeps the arrows and Space; the other editing keys still reach the table.
TEST(Keymap, AFocusedControlKeepsItsOwnKeys) {
    struct Case {
        KeyFocus focus;
        KeyChord chord;
        bool runs;
    };
    // The two Canvas rows are the control: the same bare arrow and Space run there, so their
    // refusal under Control comes from the focus. Shift does not free an arrow either.
    const Case cases[] = {
        {KeyFocus::Canvas, {Key::ArrowLeft, false, false}, true},
        {KeyFocus::Canvas, {Key::Space, false, false}, true},
        {KeyFocus::Control, {Key::ArrowLeft, false, false}, false},
        {KeyFocus::Control, {Key::ArrowUp, false, true}, false},
        {KeyFocus::Control, {Key::Space, false, false}, false},
        {KeyFocus::Control, {Key::Z, true, false}, true},
        {KeyFocus::Control, {Key::Delete, false, false}, true},
        {KeyFocus::Control, {Key::Escape, false, false}, true},
        {KeyFocus::TextField, {Key::Z, true, false}, false},
        {KeyFocus::TextField, {Key::ArrowLeft, false, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findBinding(c.chord, KeyContext{c.focus, true}) != nullptr, c.runs)
            << static_cast<int>(c.focus) << " " << static_cast<int>(c.chord.key);
}

TEST(Keymap, ShortcutsDialogListsTheTable) {
    const auto& rows = shortcutRows();
    // Has to be an ASSERT, since rows are read by index further down.
    ASSERT_EQ(rows.size(), 17u);
    const bool mac = platformKeyNames() == KeyNames::Mac;
    EXPECT_EQ(rows.front().keys, mac ? "⌘S" : "Ctrl+S");
    EXPECT_EQ(rows.front().text, "Guardar y marcar un punto en el registro");
    EXPECT_EQ(rows[13].keys, "[  ]");
    EXPECT_EQ(rows[13].text, "Bajar o subir una capa");
    // One row can stand for two commands; their chords are then joined by two spaces, here zooming
    // in and out.
    EXPECT_EQ(rows[2].keys, mac ? "⌘+  ⌘−" : "Ctrl++  Ctrl+−");
    EXPECT_EQ(rows.back().keys, mac ? "⇧ + flechas" : "Mayús + flechas");
    EXPECT_EQ(rows.back().text, "Empujar diez veces más");

    // Every command of the table has its row, and every row's command is in the table; only the
    // key that opens the dialog is not listed in it.
    for (const KeyBinding& b : keyBindings()) {
        // Compares by command and not by chord, so a command with several keys, such as Remove
        // with Delete and Backspace, needs just one row.
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
            return std::find(r.commands.begin(), r.commands.end(), b.action) != r.commands.end();
        });
        // Compares two booleans and so checks both directions at once: a missing row fails, and so
        // does a row for ToggleShortcuts.
        EXPECT_EQ(listed, b.action != KeyCommand::ToggleShortcuts) << static_cast<int>(b.action);
    }
    // The reverse check: a row whose command has lost its binding would advertise a key that does
    // nothing.
    for (const ShortcutRow& r : rows)
        for (KeyCommand c : r.commands)
            EXPECT_TRUE(std::any_of(keyBindings().begin(), keyBindings().end(),
                                    [&](const KeyBinding& b) { return b.action == c; }))
                << r.keys;

    EXPECT_EQ(kDragHeading, "Mientras arrastras");
    const auto& drag = dragModifierRows();
    ASSERT_EQ(drag.size(), 4u);
    EXPECT_EQ(drag[1].keys, mac ? "⌥" : "Alt");
    EXPECT_EQ(drag[2].keys, mac ? "⌘" : "Ctrl");
    EXPECT_EQ(drag[2].text, "Sin imantado, y seleccionar lo que hay debajo");
    EXPECT_EQ(drag[3].text, "Añadir o quitar de la selección");
}

}  // namespace
}  // namespace murafel
