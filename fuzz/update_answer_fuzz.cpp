// Feeds arbitrary bodies to the update check's reader, as the update endpoint answers: every
// answer is "nothing newer", an offer, or an UpdateError with a message, never a crash, a hang or
// a sanitizer report. An offer's signature text is then read and checked against a package, as
// the download does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "shell/updater.h"

namespace {

// Any key: what is fuzzed is the reading of the offered signature, not the key.
constexpr const char* kPublicKey =
    "untrusted comment: minisign public key 337654EF819E2CBD\n"
    "RWS9LJ6B71R2M2eDUkE9qzymJqOB99vPyFlHqAHDLlfagONAEbBJhAL8\n";

const murafel::UpdaterSettings& settings() {
    static const murafel::UpdaterSettings value = [] {
        murafel::UpdaterSettings s;
        s.endpoint = "https://updates.example/update/{{target}}/{{arch}}/{{current_version}}";
        s.publicKey = kPublicKey;
        s.runningVersion = "0.1.3";
        s.target = "linux";
        s.arch = "x86_64";
        murafel::UrlAllowList allow;
        if (!allow.addPrefix("https://updates.example", true, murafel::HttpService::Update))
            std::abort();
        s.allowList = allow;
        return s;
    }();
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murafel;
    HttpResponse response{200, HttpBytes(data, data + size), "https://updates.example/update",
                          "application/json"};
    std::optional<UpdateHandle> handle;
    try {
        handle = readUpdateAnswer(response, settings());
    } catch (const UpdateError&) {
        return 0;
    }
    if (!handle) return 0;
    if (handle->signature.empty() || !isNewerVersion(handle->version, settings().runningVersion))
        std::abort();
    const std::uint8_t package[] = {'p', 'a', 'q', 'u', 'e', 't', 'e'};
    try {
        verifyPackage(std::span<const std::uint8_t>(package), *handle, settings().publicKey);
    } catch (const UpdateError&) {
    }
    return 0;
}
