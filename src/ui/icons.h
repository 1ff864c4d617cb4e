#pragma once

// The interface's icons, drawn as vectors at whatever size and pixel ratio they are shown, so
// they stay sharp on every screen without image files.

#include <QIcon>
#include <QString>
#include <functional>

class QPainter;
class QRectF;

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

// An icon drawn by `draw` in the interface's ink (lighter when disabled) with round strokes, in
// the given rect: for the panels' own glyphs.
QIcon vectorIcon(std::function<void(QPainter&, const QRectF&)> draw);

// A proportional sketch of a format: a rectangle of `aspect` (width ÷ height) in a square.
QIcon formatSketch(double aspect);

}  // namespace murafel::ui
