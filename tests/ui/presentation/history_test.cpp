/*
 * Checks that historyEntryText puts a prefix before the label of an undo or redo entry and returns
 * the label of a plain step untouched, with the same label throughout.
 */
#include "ui/presentation/history.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

TEST(HistoryTextTest, UndoAndRedoStepsSayWhatTheyUndidOrRedid) {
    const std::vector<std::pair<EntryKind, std::string>> cases{
        {EntryKind::Do, "Mover «Título»"},
        {EntryKind::Undo, "Deshacer: Mover «Título»"},
        {EntryKind::Redo, "Rehacer: Mover «Título»"},
    };
    for (const auto& [kind, text] : cases) {
        HistoryEntry entry;
        entry.kind = kind;
        entry.label = "Mover «Título»";
        EXPECT_EQ(historyEntryText(entry), text);
    }
}

}  // namespace
}  // namespace murafel
