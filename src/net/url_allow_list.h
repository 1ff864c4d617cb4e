#pragma once

// The addresses the program may connect to: the six service prefixes it is built with, plus
// overridden service bases. Every request and every redirect is checked here before a
// connection is opened.

#include <string>
#include <string_view>
#include <vector>

#include "net/service_addresses.h"

namespace murafel {

struct AllowedPrefix {
    std::string scheme;      // "https" or "http"
    std::string host;        // lower case; with `subdomains`, the domain below which hosts go
    int port = -1;           // -1: the scheme's default
    std::string path = "/";  // a path prefix that ends at a segment boundary
    bool subdomains = false;
};

class UrlAllowList {
  public:
    UrlAllowList() = default;
    explicit UrlAllowList(std::vector<AllowedPrefix> prefixes) : prefixes_(std::move(prefixes)) {}

    // The built-in prefixes: the iTunes search endpoint, any subdomain of Apple's artwork
    // server, the Deezer API, any subdomain of Deezer's image server, Google's API host and
    // Google's OAuth token endpoint; and, for each overridden base, that base, and for each
    // overridden catalogue, its whole origin (it serves its covers).
    static UrlAllowList forServices(const ServiceAddresses& addresses);

    // Adds "scheme://host[:port]/path" as a prefix; false when it is not a plain http(s)
    // address (user info, query or fragment included).
    bool addPrefix(std::string_view address, bool wholeOrigin = false);

    // True only for an http(s) address without user info or dot segments, whose scheme, host
    // and port equal a prefix's and whose path lies under it.
    bool allows(std::string_view url) const;

    const std::vector<AllowedPrefix>& prefixes() const { return prefixes_; }

  private:
    std::vector<AllowedPrefix> prefixes_;
};

}  // namespace murafel
