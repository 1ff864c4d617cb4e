#pragma once

// Pieces of the project lists (the recent list, the open dialog): the 44 × 44 thumbnail and the
// badges of a project's copies.

#include <QWidget>
#include <optional>
#include <vector>

#include "storage/bytes.h"
#include "storage/inventory.h"

class QLabel;

namespace murafel::ui {

inline constexpr int kThumbnailSide = 44;

// The working copy's thumbnail cropped to a square at the label's pixel ratio, or a plain square.
QLabel* thumbnailLabel(const std::optional<Bytes>& png, QWidget* parent);

// One small label per copy with its icon, its text and its tooltip, in the order of the copies.
QWidget* copyBadgesRow(const std::vector<CopyBadge>& badges, QWidget* parent);

}  // namespace murafel::ui
