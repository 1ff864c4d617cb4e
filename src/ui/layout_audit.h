#pragma once

// One definition of "this window fits": over every visible widget of a window, none reaches
// outside its parent (the column, card or window that holds it; content inside a scroll area
// counts as inside when the area can scroll to it), none overlaps a visible sibling, none is
// squeezed below the size it needs, and no label's, button's or choice's text is cut. Widgets
// meant to lie over others (the busy bar, notices, dialog sheets and their backdrop, a drawer)
// are marked as overlays; text shortened on purpose keeps its full text as tooltip.

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace murafel::ui {

// Marks a widget that lies over its siblings on purpose (or no longer does).
void markOverlay(QWidget* widget, bool overlay = true);
bool isOverlay(const QWidget* widget);

// Shows `full` in the label, shortened with "…" to `width` pixels when it does not fit; a
// shortened text carries the full one as tooltip.
void setElidedText(QLabel* label, const QString& full, int width);

// What does not fit in `window` as it stands now, one readable line per problem; empty when
// everything fits. Windows of its own that it holds (pop-ups, menus) are checked as windows.
QStringList layoutProblems(const QWidget* window);

}  // namespace murafel::ui
