/*
 * Words one history entry: undo and redo put a prefix before its label, and a plain action shows
 * the label alone.
 */
#include "ui/presentation/history.h"

namespace murafel {

std::string historyEntryText(const HistoryEntry& entry) {
    switch (entry.kind) {
        case EntryKind::Undo:
            return "Deshacer: " + entry.label;
        case EntryKind::Redo:
            return "Rehacer: " + entry.label;
        case EntryKind::Do:
            break;
    }
    return entry.label;
}

}  // namespace murafel
