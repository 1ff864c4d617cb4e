// Feeds arbitrary redirects to the sign-in's reader: the first line is the state this sign-in
// expects, the rest the request target the loopback listener received. Reading never crashes,
// hangs or trips a sanitizer, and the listener's test (redirectHasState) and the reading
// (parseRedirect) agree on whose redirect it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drive/oauth.h"

namespace {

void check(std::string_view address, std::string_view state) {
    const murafel::RedirectResult result = murafel::parseRedirect(address, state);
    const bool ours = murafel::redirectHasState(address, state);
    // Only a redirect that carries this sign-in's state is read as a success...
    if (result.ok && (!ours || !result.error.empty() || result.cancelled)) std::abort();
    // ...and one that carries it is refused under any other state.
    if (ours) {
        const std::string other = std::string(state) + "~";
        const murafel::RedirectResult refused = murafel::parseRedirect(address, other);
        if (refused.ok || refused.error != "state no coincide" ||
            murafel::redirectHasState(address, other))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    // The program's states are never empty (makeOAuthState).
    if (newline == std::string_view::npos || newline == 0) return 0;
    const std::string_view state = input.substr(0, newline);
    const std::string_view target = input.substr(newline + 1);
    // As the listener builds it from the request line, and as given (any scheme).
    check("http://127.0.0.1" + std::string(target), state);
    check(target, state);
    return 0;
}
