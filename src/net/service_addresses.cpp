#include "net/service_addresses.h"

#include <cstdlib>

namespace murafel {

namespace {

std::string withoutTrailingSlashes(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

ServiceAddresses builtInServiceAddresses() {
    return ServiceAddresses{MURAFEL_ITUNES_URL,       MURAFEL_DEEZER_URL,
                            MURAFEL_DRIVE_URL,        MURAFEL_GOOGLE_AUTH_URL,
                            MURAFEL_GOOGLE_TOKEN_URL, MURAFEL_GOOGLE_REVOKE_URL,
                            MURAFEL_UPDATE_URL};
}

ServiceAddresses serviceAddressesFromEnvironment() {
    ServiceAddresses addresses = builtInServiceAddresses();
    // A base that differs from the build's joins its service on the allow-list. An address
    // that is not plain http(s) is kept as given: the allow-list refuses it, so the user sees
    // which address was wrong instead of a silent fall-back to the real one.
    const auto override = [&](std::string& base, const char* variable) {
        const char* value = std::getenv(variable);
        if (!value || !*value) return;
        base = withoutTrailingSlashes(value);
    };
    override(addresses.itunes, "MURAFEL_ITUNES_URL");
    override(addresses.deezer, "MURAFEL_DEEZER_URL");
    override(addresses.drive, "MURAFEL_DRIVE_URL");
    override(addresses.googleAuth, "MURAFEL_GOOGLE_AUTH_URL");
    override(addresses.googleToken, "MURAFEL_GOOGLE_TOKEN_URL");
    override(addresses.googleRevoke, "MURAFEL_GOOGLE_REVOKE_URL");
    override(addresses.update, "MURAFEL_UPDATE_URL");
    return addresses;
}

}  // namespace murafel
