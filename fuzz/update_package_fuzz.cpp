// Feeds arbitrary packages to the update package reader (tar, or ZIP when it starts with "PK"):
// every package is a list of files that passed the install's checks or an UpdateError, never a
// crash, a hang or a sanitizer report. Nothing is written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/update_install.h"
#include "storage/project_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto names = murafel::packageFileNames(std::span<const std::uint8_t>(data, size));
        // What would be written stays inside the version's folder.
        for (const auto& name : names)
            if (!murafel::isValidEntryName(name)) std::abort();
    } catch (const murafel::UpdateError&) {
    }
    return 0;
}
