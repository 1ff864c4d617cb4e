#pragma once

// The history panel's lines.

#include <string>

#include "document/history.h"

namespace murafel {

// "Deshacer: {label}", "Rehacer: {label}" or the label.
std::string historyEntryText(const HistoryEntry& entry);

}  // namespace murafel
