#pragma once

// The editor's keyboard as data: which chord runs which command, under which selection, and
// the rows of the "Atajos" dialog. The window dispatches keys through this table and the dialog
// lists it, so the two can never disagree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/commands.h"

namespace murafel {

// The keys the table names; the window maps its toolkit's keys onto these.
enum class Key {
    S,
    Z,
    A,
    G,
    D,
    BracketLeft,
    BracketRight,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Escape,
    Space,
    Delete,
    Backspace,
    Plus,
    Equal,
    Minus,
    Zero,
    Question,
};

struct KeyChord {
    Key key = Key::Escape;
    bool command = false;  // Command on macOS, Control elsewhere
    bool shift = false;
    bool operator==(const KeyChord&) const = default;
};

// Whether a modifier must be held, must not be, or does not matter.
enum class Held { No, Yes, Any };

enum class KeyCommand {
    SaveVersion,
    SaveAs,
    Undo,
    Redo,
    ClearSelection,
    PlayPause,
    SelectAll,
    Group,
    Ungroup,
    Remove,
    Duplicate,
    Forward,
    Front,
    Backward,
    Back,
    Nudge,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    ToggleShortcuts,
};

// Application keys work on every screen; editing keys need an open project with an active
// artboard, except Space, which only drives the player.
enum class KeyScope { Application, Editing };

// What the selection must be for the command to act.
enum class SelectionRule {
    Any,
    ExactlyOne,   // duplicate and reorder
    AtLeastOne,   // remove and nudge
    NotOneGroup,  // group: not when it already is exactly one group
    OneGroup,     // ungroup: exactly the children of one group
};

struct KeyBinding {
    Key key;
    Held command;
    Held shift;
    KeyCommand action;
    KeyScope scope;
    SelectionRule selection = SelectionRule::Any;
    Point nudge{};  // height units, for Nudge
};

// Where the keyboard focus is. Keys typed into anything editable belong to it; a control that
// takes keys (a slider, a button, a switch, a combo box) keeps its own: the arrows and Space.
enum class KeyFocus { Canvas, TextField, TextArea, ListBox, Editable, Control };

struct KeyContext {
    KeyFocus focus = KeyFocus::Canvas;
    bool editorOpen = false;  // a project with an active artboard
};

const std::vector<KeyBinding>& keyBindings();
// The binding the chord runs in that context, or none (the key is left to whoever has it).
const KeyBinding* findBinding(const KeyChord& chord, const KeyContext& context);
bool selectionAllows(SelectionRule rule, const Project& project,
                     const std::vector<std::string>& selection);

// What an editing key does to the project and the selection. `selectionBefore` is set before
// the op is edited (a removal clears it first), `selectionAfter` once it is (a duplicate selects
// its copy).
struct KeyEffect {
    std::optional<Op> op;
    std::optional<std::string> mergeKey;
    std::optional<std::vector<std::string>> selectionBefore;
    std::optional<std::vector<std::string>> selectionAfter;
};

// The effect of an editing command on the selection; empty for commands that are not edits of
// the document (save, undo, play, zoom, the shortcuts dialog) or when the selection rule fails.
KeyEffect keyEffect(const Project& project, const ArtboardPtr& artboard,
                    const std::vector<std::string>& selection, const KeyBinding& binding, Time now,
                    const IdSource& ids = systemIds());

// How keys are written: with the Mac's symbols (⌘, ⌥, ⇧), or with the names that Spanish
// programs use on Linux and Windows ("Ctrl", "Alt", "Mayús") joined by "+".
enum class KeyNames { Mac, Pc };
// The names of the platform this program was built for.
KeyNames platformKeyNames();

enum KeyModifier : unsigned { kNoModifier = 0, kCommandKey = 1, kShiftKey = 2, kAltKey = 4 };
// Every text that shows a key goes through here: "⇧⌘Z" on a Mac, "Ctrl+Mayús+Z" elsewhere. A key
// that is a word ("flechas", "clic") follows the modifiers after " + "; no key gives the
// modifiers alone ("⌘", "Ctrl").
std::string chordText(unsigned modifiers, std::string_view key,
                      KeyNames names = platformKeyNames());

// One row of the "Atajos" dialog.
struct ShortcutRow {
    std::string keys;
    std::string_view text;
    std::vector<KeyCommand> commands;  // the table's commands the row stands for
};
const std::vector<ShortcutRow>& shortcutRows();
inline constexpr std::string_view kDragHeading = "Mientras arrastras";
// The modifier keys read while dragging on the canvas, with their help texts.
const std::vector<ShortcutRow>& dragModifierRows();
inline constexpr std::string_view kShortcutsDone = "Entendido";

}  // namespace murafel
