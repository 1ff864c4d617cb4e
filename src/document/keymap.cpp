/*
 * Maps key presses to commands and works out what the editing commands do to the project. A chord
 * goes through findBinding, which picks a row of one fixed table by focus, modifiers and scope;
 * keyEffect then checks the row's selection rule and returns an operation, a new selection or
 * both, without applying anything itself. The rest builds the texts that show shortcuts to the
 * user, written by hand beside the table, so a changed binding needs its row changed too.
 */
#include "document/keymap.h"

#include "document/history.h"
#include "model/unicode_text.h"

namespace murafel {

namespace {

// Any ignores the modifier, while Yes and No need it held or released: No with the key up compares
// false to false and matches.
bool matches(Held rule, bool held) { return rule == Held::Any || (rule == Held::Yes) == held; }

KeyBinding editing(Key key, Held command, Held shift, KeyCommand action,
                   SelectionRule selection = SelectionRule::Any, Point nudge = {}) {
    return {key, command, shift, action, KeyScope::Editing, selection, nudge};
}

KeyBinding application(Key key, Held command, Held shift, KeyCommand action) {
    return {key, command, shift, action, KeyScope::Application};
}

// keyEffect dereferences this result unchecked for its four layer commands, so a command added to
// that group of cases must be added here as well.
std::optional<Reorder> reorderOf(KeyCommand action) {
    switch (action) {
        case KeyCommand::Forward:
            return Reorder::Forward;
        case KeyCommand::Front:
            return Reorder::Front;
        case KeyCommand::Backward:
            return Reorder::Backward;
        case KeyCommand::Back:
            return Reorder::Back;
        default:
            return std::nullopt;
    }
}

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
    using enum Held;
    using enum KeyCommand;
    constexpr double step = kNudgeStep;
    // Shift plus an arrow moves ten steps at once.
    constexpr double far = kNudgeStep * 10;
    // Built on the first call and kept for the life of the program, so the pointers findBinding
    // hands out stay valid. The first matching row wins, so rows sharing a key must differ in
    // command or shift, as S does: without shift it saves a version, with shift it saves a copy.
    static const std::vector<KeyBinding> table{
        application(Key::Question, No, Any, ToggleShortcuts),
        application(Key::Plus, Yes, Any, ZoomIn),
        application(Key::Equal, Yes, Any, ZoomIn),
        application(Key::Minus, Yes, Any, ZoomOut),
        application(Key::Zero, Yes, Any, ZoomReset),
        editing(Key::S, Yes, No, SaveVersion),
        editing(Key::S, Yes, Yes, SaveAs),
        editing(Key::Z, Yes, No, Undo),
        editing(Key::Z, Yes, Yes, Redo),
        editing(Key::Escape, No, Any, ClearSelection),
        editing(Key::Space, No, Any, PlayPause),
        editing(Key::A, Yes, No, SelectAll),
        editing(Key::G, Yes, No, Group, SelectionRule::NotOneGroup),
        editing(Key::G, Yes, Yes, Ungroup, SelectionRule::OneGroup),
        editing(Key::Delete, No, Any, Remove, SelectionRule::AtLeastOne),
        editing(Key::Backspace, No, Any, Remove, SelectionRule::AtLeastOne),
        editing(Key::D, Yes, No, Duplicate, SelectionRule::ExactlyOne),
        editing(Key::BracketRight, No, Any, Forward, SelectionRule::ExactlyOne),
        editing(Key::BracketRight, Yes, Any, Front, SelectionRule::ExactlyOne),
        editing(Key::BracketLeft, No, Any, Backward, SelectionRule::ExactlyOne),
        editing(Key::BracketLeft, Yes, Any, Back, SelectionRule::ExactlyOne),
        editing(Key::ArrowLeft, No, No, Nudge, SelectionRule::AtLeastOne, {-step, 0}),
        editing(Key::ArrowRight, No, No, Nudge, SelectionRule::AtLeastOne, {step, 0}),
        editing(Key::ArrowUp, No, No, Nudge, SelectionRule::AtLeastOne, {0, -step}),
        editing(Key::ArrowDown, No, No, Nudge, SelectionRule::AtLeastOne, {0, step}),
        editing(Key::ArrowLeft, No, Yes, Nudge, SelectionRule::AtLeastOne, {-far, 0}),
        editing(Key::ArrowRight, No, Yes, Nudge, SelectionRule::AtLeastOne, {far, 0}),
        editing(Key::ArrowUp, No, Yes, Nudge, SelectionRule::AtLeastOne, {0, -far}),
        editing(Key::ArrowDown, No, Yes, Nudge, SelectionRule::AtLeastOne, {0, far}),
    };
    return table;
}

namespace {
// The keys a focused control answers itself: it moves with the arrows and presses with Space.
bool controlKeepsKey(Key key) {
    switch (key) {
        case Key::ArrowLeft:
        case Key::ArrowRight:
        case Key::ArrowUp:
        case Key::ArrowDown:
        case Key::Space:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Finds the table row for a chord, or null when the key is not to be handled here. The selection
// rule is not tested at this stage; keyEffect does that.
const KeyBinding* findBinding(const KeyChord& chord, const KeyContext& context) {
    // A focused control loses only its own keys to this check, so Command+Z still gets through
    // while an arrow does not. With focus anywhere but a control or the canvas, no shortcut
    // applies.
    if (context.focus == KeyFocus::Control) {
        if (controlKeepsKey(chord.key)) return nullptr;
    } else if (context.focus != KeyFocus::Canvas) {
        return nullptr;
    }
    for (const KeyBinding& b : keyBindings()) {
        if (b.key != chord.key || !matches(b.command, chord.command) ||
            !matches(b.shift, chord.shift))
            continue;
        // With no editor open, PlayPause is the one editing command that still works. The search
        // ends at this row instead of trying later ones.
        if (b.scope == KeyScope::Editing && !context.editorOpen &&
            b.action != KeyCommand::PlayPause)
            return nullptr;
        return &b;
    }
    return nullptr;
}

// Tells whether a selection fits a rule. The group rules depend on selectedGroup, which gives null
// when the selection is not one group, so NotOneGroup and OneGroup are exact opposites.
bool selectionAllows(SelectionRule rule, const Project& project,
                     const std::vector<std::string>& selection) {
    switch (rule) {
        case SelectionRule::Any:
            return true;
        case SelectionRule::ExactlyOne:
            return selection.size() == 1;
        case SelectionRule::AtLeastOne:
            return !selection.empty();
        case SelectionRule::NotOneGroup:
            return !selectedGroup(project, selection);
        case SelectionRule::OneGroup:
            return selectedGroup(project, selection) != nullptr;
    }
    return false;
}

// Works out the effect of a binding and leaves applying it to the caller. A null artboard or a
// selection the rule refuses gives an empty effect. The cases using selection.front() have no
// check of their own: they rely on the binding's rule demanding at least one element, so new rows
// for those commands must keep such a rule.
KeyEffect keyEffect(const Project& project, const ArtboardPtr& artboard,
                    const std::vector<std::string>& selection, const KeyBinding& binding, Time now,
                    const IdSource& ids) {
    KeyEffect out;
    if (!artboard || !selectionAllows(binding.selection, project, selection)) return out;
    switch (binding.action) {
        case KeyCommand::ClearSelection:
            out.selectionAfter = std::vector<std::string>{};
            break;
        case KeyCommand::SelectAll:
            out.selectionAfter = selectableIds(project);
            break;
        case KeyCommand::Group:
            // When group finds nothing to do, op stays unset and the key press has no effect.
            if (auto g = group(project, selection, "Grupo", ids)) out.op = std::move(g->op);
            break;
        case KeyCommand::Ungroup:
            if (const ElementPtr* g = selectedGroup(project, selection))
                out.op = ungroup(project, (*g)->id);
            break;
        case KeyCommand::Remove:
            out.selectionBefore = std::vector<std::string>{};
            out.op = selection.size() > 1 ? removeSeveral(project, selection, now, ids)
                                          : removeOne(project, selection.front(), now, ids);
            break;
        case KeyCommand::Duplicate:
            // The selection moves to the copy only if one was made; otherwise it is left alone.
            if (auto copy = duplicate(project, selection.front(), ids)) {
                out.op = std::move(copy->op);
                out.selectionAfter = std::vector<std::string>{copy->id};
            }
            break;
        case KeyCommand::Forward:
        case KeyCommand::Front:
        case KeyCommand::Backward:
        case KeyCommand::Back:
            out.op = reorder(project, selection.front(), *reorderOf(binding.action));
            break;
        case KeyCommand::Nudge:
            // The offset comes from the binding, so all eight arrow rows share this case:
            // Shift+Left arrives as minus ten steps in x and zero in y.
            out.op = selection.size() == 1 ? nudgeOne(project, artboard, selection.front(),
                                                      binding.nudge.x, binding.nudge.y)
                                           : nudgeSeveral(project, artboard, selection,
                                                          binding.nudge.x, binding.nudge.y);
            // The key is the same for the same elements in whatever order they were picked, which
            // lets History::push fold quick repeated presses into one undo step. It is set only
            // when there is an operation to record.
            if (out.op) out.mergeKey = mergeKey("nudge", selection);
            break;
        // Commands such as Undo, saving and zooming get an empty effect, since they are not
        // expressed as an operation or selection change here.
        default:
            break;
    }
    return out;
}

KeyNames platformKeyNames() {
#ifdef __APPLE__
    return KeyNames::Mac;
#else
    return KeyNames::Pc;
#endif
}

// Joins modifiers and key in the style of the platform. Command, Shift and S give "Ctrl+Mayús+S"
// on a PC and "⇧⌘S" on a Mac; Shift with "flechas" gives "Mayús + flechas" and "⇧ + flechas".
std::string chordText(unsigned modifiers, std::string_view key, KeyNames names) {
    // Apple's order is ⌥⇧⌘ run together; elsewhere Ctrl, Alt, Mayús, each followed by "+".
    std::vector<std::string_view> parts;
    if (names == KeyNames::Mac) {
        if (modifiers & kAltKey) parts.push_back("⌥");
        if (modifiers & kShiftKey) parts.push_back("⇧");
        if (modifiers & kCommandKey) parts.push_back("⌘");
    } else {
        if (modifiers & kCommandKey) parts.push_back("Ctrl");
        if (modifiers & kAltKey) parts.push_back("Alt");
        if (modifiers & kShiftKey) parts.push_back("Mayús");
    }
    // Counts code points, not bytes: "−" takes three bytes in UTF-8 but is one character, and must
    // not get the spacing meant for words.
    const bool word = codePointCount(key) > 1;
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && names == KeyNames::Pc) text += "+";
        text += parts[i];
    }
    // An empty key leaves the modifiers alone with no trailing separator, which dragModifierRows
    // uses for its bare modifier rows.
    if (key.empty()) return text;
    if (!text.empty()) text += word ? " + " : (names == KeyNames::Pc ? "+" : "");
    text += key;
    return text;
}

const std::vector<ShortcutRow>& shortcutRows() {
    using enum KeyCommand;
    const auto cmd = [](std::string_view key) { return chordText(kCommandKey, key); };
    const auto shiftCmd = [](std::string_view key) {
        return chordText(kCommandKey | kShiftKey, key);
    };
    // Each row pairs its text with the commands it explains. One row may cover two commands,
    // listed in the order of the keys shown: "[" is Backward and "]" is Forward. Nudge has two
    // rows, for the plain and the Shift step.
    static const std::vector<ShortcutRow> rows{
        {cmd("S"), "Guardar y marcar un punto en el registro", {SaveVersion}},
        {shiftCmd("S"), "Guardar una copia en otro sitio", {SaveAs}},
        {cmd("+") + "  " + cmd("−"), "Ampliar o reducir el lienzo", {ZoomIn, ZoomOut}},
        {cmd("0"), "Volver a ajustar el lienzo", {ZoomReset}},
        {cmd("Z"), "Deshacer", {Undo}},
        {shiftCmd("Z"), "Rehacer", {Redo}},
        {cmd("D"), "Duplicar lo seleccionado", {Duplicate}},
        {cmd("A"), "Elegir todo", {SelectAll}},
        {cmd("G"), "Agrupar lo elegido", {Group}},
        {shiftCmd("G"), "Desagrupar", {Ungroup}},
        {"Espacio", "Reproducir o pausar la animación", {PlayPause}},
        {"Esc", "Quitar la selección", {ClearSelection}},
        {"Supr", "Eliminar lo seleccionado", {Remove}},
        {"[  ]", "Bajar o subir una capa", {Backward, Forward}},
        {cmd("[") + "  " + cmd("]"), "Al fondo o al frente", {Back, Front}},
        {"← ↑ → ↓", "Empujar un poco", {Nudge}},
        {chordText(kShiftKey, "flechas"), "Empujar diez veces más", {Nudge}},
    };
    return rows;
}

const std::vector<ShortcutRow>& dragModifierRows() {
    // These rows name no commands, because the modifiers act during a drag or click and have no
    // entry in keyBindings.
    static const std::vector<ShortcutRow> rows{
        {chordText(kShiftKey, ""), "Mantener la proporción al redimensionar"},
        {chordText(kAltKey, ""), "Redimensionar desde el centro"},
        {chordText(kCommandKey, ""), "Sin imantado, y seleccionar lo que hay debajo"},
        {chordText(kShiftKey, "clic"), "Añadir o quitar de la selección"},
    };
    return rows;
}

}  // namespace murafel
