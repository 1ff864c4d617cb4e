#pragma once

// The interface's icons, drawn as vectors at whatever size and pixel ratio they are shown, so
// they stay sharp on every screen without image files.

#include <QIcon>
#include <QString>

namespace murafel::ui {

enum class Glyph {
    Back,
    Undo,
    Redo,
    Close,
    Trash,
    Cloud,
    CloudOff,
    CloudOk,
    CloudUp,
    Alert,
    Folder,
    Device,
    Caret,
    Plus,
    Minus,
    Search,
};

QIcon icon(Glyph glyph);

// A proportional sketch of a format: a rectangle of `aspect` (width ÷ height) in a square.
QIcon formatSketch(double aspect);

}  // namespace murafel::ui
