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
    return ServiceAddresses{MURAFEL_ITUNES_URL,
                            MURAFEL_DEEZER_URL,
                            MURAFEL_DRIVE_URL,
                            MURAFEL_GOOGLE_AUTH_URL,
                            MURAFEL_GOOGLE_TOKEN_URL,
                            MURAFEL_GOOGLE_REVOKE_URL,
                            MURAFEL_UPDATE_URL,
                            {},
                            {}};
}

ServiceAddresses serviceAddressesFromEnvironment() {
    ServiceAddresses addresses = builtInServiceAddresses();
    const auto override = [&](std::string& base, const char* variable, bool catalogue) {
        const char* value = std::getenv(variable);
        if (!value || !*value) return;
        base = withoutTrailingSlashes(value);
        // An address that is not plain http(s) is kept as given: the allow-list refuses it, so
        // the user sees which address was wrong instead of a silent fall-back to the real one.
        addresses.overridden.push_back(base);
        if (catalogue) addresses.overriddenCatalogues.push_back(base);
    };
    override(addresses.itunes, "MURAFEL_ITUNES_URL", true);
    override(addresses.deezer, "MURAFEL_DEEZER_URL", true);
    override(addresses.drive, "MURAFEL_DRIVE_URL", false);
    override(addresses.googleAuth, "MURAFEL_GOOGLE_AUTH_URL", false);
    override(addresses.googleToken, "MURAFEL_GOOGLE_TOKEN_URL", false);
    override(addresses.googleRevoke, "MURAFEL_GOOGLE_REVOKE_URL", false);
    override(addresses.update, "MURAFEL_UPDATE_URL", false);
    return addresses;
}

}  // namespace murafel
