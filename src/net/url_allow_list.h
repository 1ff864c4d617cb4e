#pragma once

// The addresses the program may connect to, service by service: the prefixes it is built with,
// plus overridden service bases. Every request and every redirect is checked here, against its
// own service's prefixes, before a connection is opened.

#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"
#include "net/service_addresses.h"

namespace murafel {

struct AllowedPrefix {
    std::string scheme;      // "https" or "http"
    std::string host;        // lower case; with `subdomains`, the domain below which hosts go
    int port = -1;           // -1: the scheme's default
    std::string path = "/";  // a path prefix that ends at a segment boundary
    bool subdomains = false;
    HttpService service = HttpService::Unnamed;
};

class UrlAllowList {
  public:
    UrlAllowList() = default;
    explicit UrlAllowList(std::vector<AllowedPrefix> prefixes) : prefixes_(std::move(prefixes)) {}

    // The built-in prefixes: catalogues (the iTunes search endpoint, the Deezer API), covers
    // (any subdomain of Apple's artwork server and of Deezer's image server), Drive (Google's
    // API host), sign-in (Google's OAuth token and revocation endpoints) and updates (the
    // update endpoint's origin, which serves the packages too). An overridden base joins its
    // service; an overridden catalogue's whole origin joins the covers (it serves its own).
    static UrlAllowList forServices(const ServiceAddresses& addresses);

    // Adds "scheme://host[:port]/path" as a prefix for `service`; false when it is not a plain
    // http(s) address (user info, query or fragment included).
    bool addPrefix(std::string_view address, bool wholeOrigin = false,
                   HttpService service = HttpService::Unnamed);

    // True only for an http(s) address without user info or dot segments, whose scheme, host
    // and port equal those of a prefix of `service` (or of no service) and whose path lies
    // under it.
    bool allows(std::string_view url, HttpService service) const;

    const std::vector<AllowedPrefix>& prefixes() const { return prefixes_; }

  private:
    std::vector<AllowedPrefix> prefixes_;
};

// True when both are http(s) addresses of the same scheme, host and port.
bool sameOrigin(std::string_view a, std::string_view b);

}  // namespace murafel
