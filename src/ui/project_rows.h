#pragma once

// Pieces of the project lists (the recent list, the open dialog): the 44 × 44 thumbnail and the
// badges of a project's copies.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/presentation/projects.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace murafel::ui {

inline constexpr int kThumbnailSide = 44;

// The working copy's thumbnail cropped to a square about its centre and drawn at the pixel
// ratio of the screen it shows on, or a plain square.
QLabel* thumbnailLabel(const std::optional<Bytes>& png, QWidget* parent);

// One small label per copy with its icon, its text and its tooltip, in the order of the copies.
QWidget* copyBadgesRow(const std::vector<CopyBadge>& badges, QWidget* parent);

// One line of a project list: a button holding the thumbnail, the name in bold, the subtitle and
// the copies' badges (with the row's tooltip, if any), and beside it a small icon button.
struct ProjectRow {
    QWidget* line;
    QPushButton* open;
    QToolButton* side;
};
ProjectRow projectRow(const ProjectRowText& text, const std::optional<Bytes>& thumbnail,
                      QIcon sideIcon, QWidget* parent);

}  // namespace murafel::ui
