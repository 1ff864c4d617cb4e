#pragma once

// Where each remote service lives. Every base address is a build setting that an environment
// variable overrides, so tests and users can point a service at a server of their own.

#include <string>

namespace murafel {

struct ServiceAddresses {
    // Bases without a trailing slash: "https://itunes.apple.com".
    std::string itunes;        // MURAFEL_ITUNES_URL; the search is "{itunes}/search"
    std::string deezer;        // MURAFEL_DEEZER_URL; the search is "{deezer}/search"
    std::string drive;         // MURAFEL_DRIVE_URL (Drive API v3)
    std::string googleAuth;    // MURAFEL_GOOGLE_AUTH_URL (the sign-in page, opened in the browser)
    std::string googleToken;   // MURAFEL_GOOGLE_TOKEN_URL (OAuth token endpoint's host)
    std::string googleRevoke;  // MURAFEL_GOOGLE_REVOKE_URL (OAuth revocation endpoint's host)
    // MURAFEL_UPDATE_URL: the update endpoint, "…/update/{{target}}/{{arch}}/{{current_version}}";
    // empty when this build checks for no updates.
    std::string update;
};

// The build's addresses, with no override.
ServiceAddresses builtInServiceAddresses();
// The build's addresses with the environment's overrides laid over them.
ServiceAddresses serviceAddressesFromEnvironment();

}  // namespace murafel
