#pragma once

// The side panels' icons, drawn as vectors like the rest of the interface's icons.

#include <QIcon>

namespace murafel::ui {

enum class PanelGlyph {
    Gallery,
    Templates,
    History,
    Eye,
    EyeOff,
    Lock,
    Unlock,
    Text,
    Image,
    Rectangle,
    Ellipse,
    Line,
    Sticker,
    Badges,
    Group,
    Bookmark,
    Pencil,
    AlignLeft,
    AlignCenterX,
    AlignRight,
    AlignTop,
    AlignCenterY,
    AlignBottom,
    DistributeX,
    DistributeY,
};

QIcon panelIcon(PanelGlyph glyph);

}  // namespace murafel::ui
