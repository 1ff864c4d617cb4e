// Feeds arbitrary bytes to unpack: every outcome must be a bundle or a MurafelError, never a
// crash, a hang or a sanitizer report.

#include <cstddef>
#include <cstdint>

#include "storage/container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const murafel::ProjectBundle bundle = murafel::unpack(murafel::Bytes(data, data + size));
        // Images are read later, from the container the bundle keeps.
        (void)murafel::readAll(bundle.assets);
        (void)murafel::readAll(bundle.previews);
    } catch (const murafel::MurafelError&) {
    }
    return 0;
}
