#pragma once

#include <filesystem>

namespace murafel {

// The application's local data folder: $MURAFEL_DATA_DIR when set (tests, portable use),
// otherwise the platform's per-application local data location.
std::filesystem::path dataFolder();

}  // namespace murafel
