#pragma once

// The project lists as the screens show them (the welcome screen's recent list, "Abrir un
// proyecto"): each row's texts and the badges of a project's copies; and the texts of the
// dialog that deletes a project's copies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/time.h"
#include "storage/inventory.h"
#include "storage/recents.h"

namespace murafel {

enum class CopyKind { Workspace, Local, Drive };  // the order in which copies are listed

struct CopyBadge {
    CopyKind kind;
    std::string label;
    std::string icon;  // "dispositivo", "carpeta", "nube", "nube-fuera"
    std::string tooltip;
    bool operator==(const CopyBadge&) const = default;
};

// One badge per copy the entry has, in the order above.
std::vector<CopyBadge> copyBadges(const InventoryEntry& entry);

// "…/" and the last two pieces when the path has more than two; else the path unchanged.
std::string shortPath(std::string_view path);

struct ProjectRowText {
    std::string name;
    std::string subtitle;  // when, and where, under the name
    std::vector<CopyBadge> badges;
    std::string sideLabel;  // the small button beside the row: its tooltip and accessible name
    std::string tooltip;    // the row's own, or empty
    bool operator==(const ProjectRowText&) const = default;
};

// A row of the recent list: when it was opened and, for a file, where; its copies as
// `inventory` knows them, else its file alone.
ProjectRowText recentRowText(const RecentEntry& entry, const std::vector<InventoryEntry>& inventory,
                             Time now);
// A row of "Abrir un proyecto": when it was last changed, and its copies.
ProjectRowText inventoryRowText(const InventoryEntry& entry, Time now);

// ---- the delete dialog ----

struct DeleteDialogText {
    std::string title;  // "Eliminar «{name}»"
    std::string intro;
    std::vector<CopyBadge> checkBoxes;   // one per copy the entry has
    std::vector<std::string> lines;      // one per ticked copy
    std::optional<std::string> warning;  // when every copy is ticked
    std::string cancelLabel;
    std::string confirmLabel;
    bool confirmEnabled = false;
    bool confirmDangerous = false;
};

// The dialog for `entry` with the boxes ticked as in `ticked` (boxes of copies the entry does not
// have are ignored).
DeleteDialogText deleteDialogText(const InventoryEntry& entry, const DeleteChoices& ticked,
                                  bool busy = false);
// What confirming hands over: the ticked boxes, and every kind the entry has no box for as chosen.
DeleteChoices deleteChoicesToHandOver(const InventoryEntry& entry, const DeleteChoices& ticked);

}  // namespace murafel
