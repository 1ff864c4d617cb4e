/*
 * Decides whether an address may be contacted by comparing its parsed parts with a list of
 * prefixes. Prefixes added through addPrefix and the addresses checked by allows both pass
 * parsePlain and the same lower-casing and decoding, so plain string comparison is enough
 * afterwards. forServices fills the list, and allows walks it until one prefix agrees in service,
 * scheme, port, host and path. sameOrigin puts two addresses through the same parsing and needs no
 * list.
 */
#include "net/url_allow_list.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace murafel {

namespace {

int defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

bool plainScheme(const std::string& scheme) { return scheme == "https" || scheme == "http"; }

// A dot segment or a backslash lets a server resolve the path somewhere else than it reads.
bool safePath(const QString& decodedPath) {
    // The path arrives percent-decoded, so "/a/%2e%2e/b" is seen here as "/a/../b" and refused
    // like the plain spelling.
    if (decodedPath.contains(QLatin1Char('\\'))) return false;
    for (const QString& segment : decodedPath.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    return true;
}

std::optional<QUrl> parsePlain(std::string_view text) {
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    if (!plainScheme(url.scheme().toLower().toStdString())) return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    if (!safePath(url.path(QUrl::FullyDecoded))) return std::nullopt;
    return url;
}

}  // namespace

UrlAllowList UrlAllowList::forServices(const ServiceAddresses& addresses) {
    // The built-in prefixes go in whatever `addresses` holds; an override below adds to them and
    // replaces none.
    const ServiceAddresses built = builtInServiceAddresses();
    UrlAllowList list;
    // Only the update endpoint's origin is taken: its path holds "{{…}}" placeholders, which are
    // no valid URL text.
    const auto origin = [](const std::string& url) {
        const auto scheme = url.find("://");
        return scheme == std::string::npos ? url : url.substr(0, url.find('/', scheme + 3));
    };
    using S = HttpService;
    list.addPrefix(built.itunes + "/search", false, S::Catalogue);
    // Pushed directly because addPrefix leaves `subdomains` false.
    list.prefixes_.push_back({"https", "mzstatic.com", -1, "/", true, S::Cover});
    list.addPrefix(built.deezer, false, S::Catalogue);
    list.prefixes_.push_back({"https", "dzcdn.net", -1, "/", true, S::Cover});
    list.addPrefix(built.drive, false, S::Drive);
    list.addPrefix(built.googleToken + "/token", false, S::GoogleSignIn);
    list.addPrefix(built.googleRevoke + "/revoke", false, S::GoogleSignIn);
    if (!built.update.empty()) list.addPrefix(origin(built.update), true, S::Update);

    // An empty address means no override, and one equal to the built-in would only repeat a prefix
    // already listed.
    const auto overridden = [&](const std::string& base, const std::string& builtBase) {
        return !base.empty() && base != builtBase;
    };
    for (const auto& [base, builtBase] :
         {std::pair{addresses.itunes, built.itunes}, std::pair{addresses.deezer, built.deezer}}) {
        if (!overridden(base, builtBase)) continue;
        list.addPrefix(base, false, S::Catalogue);
        list.addPrefix(base, true, S::Cover);
    }
    if (overridden(addresses.drive, built.drive)) list.addPrefix(addresses.drive, false, S::Drive);
    if (overridden(addresses.googleToken, built.googleToken))
        list.addPrefix(addresses.googleToken, false, S::GoogleSignIn);
    if (overridden(addresses.googleRevoke, built.googleRevoke))
        list.addPrefix(addresses.googleRevoke, false, S::GoogleSignIn);
    if (overridden(addresses.update, built.update))
        list.addPrefix(origin(addresses.update), true, S::Update);
    return list;
}

bool UrlAllowList::addPrefix(std::string_view address, bool wholeOrigin, HttpService service) {
    const auto url = parsePlain(address);
    // allows compares paths only, so a query or fragment in a prefix could have no effect; the
    // address is refused rather than cut.
    if (!url || url->hasQuery() || url->hasFragment()) return false;
    AllowedPrefix prefix;
    prefix.scheme = url->scheme().toLower().toStdString();
    prefix.host = url->host(QUrl::FullyEncoded).toLower().toStdString();
    prefix.port = url->port(-1);
    // Trailing slashes go, so that "/v1/" is stored as "/v1" and allows can append its own "/".
    // The root stays "/".
    std::string path = wholeOrigin ? "/" : url->path(QUrl::FullyDecoded).toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    prefix.path = path.empty() ? "/" : path;
    prefix.service = service;
    prefixes_.push_back(std::move(prefix));
    return true;
}

bool UrlAllowList::allows(std::string_view text, HttpService service) const {
    const auto url = parsePlain(text);
    if (!url) return false;
    const std::string scheme = url->scheme().toLower().toStdString();
    const std::string host = url->host(QUrl::FullyEncoded).toLower().toStdString();
    const int port = url->port(defaultPort(scheme));
    std::string path = url->path(QUrl::FullyDecoded).toStdString();
    if (path.empty()) path = "/";
    for (const AllowedPrefix& p : prefixes_) {
        // A prefix without a service fits requests of every service, while a request without one
        // fits only such prefixes.
        if ((p.service != HttpService::Unnamed && p.service != service) || p.scheme != scheme)
            continue;
        if ((p.port == -1 ? defaultPort(p.scheme) : p.port) != port) continue;
        // The dot and the extra length demand a real label in front: for "dzcdn.net",
        // "a.dzcdn.net" matches, but "dzcdn.net" itself and "xdzcdn.net" do not.
        const bool hostMatches =
            p.subdomains ? host.size() > p.host.size() + 1 && host.ends_with("." + p.host)
                         : host == p.host;
        if (!hostMatches) continue;
        // The added "/" keeps the match on a segment boundary: "/search" admits "/search" and
        // "/search/x" but not "/searchable".
        if (p.path == "/" || path == p.path || path.starts_with(p.path + "/")) return true;
    }
    return false;
}

bool sameOrigin(std::string_view a, std::string_view b) {
    const auto x = parsePlain(a), y = parsePlain(b);
    // Two identical texts still give false when parsePlain refuses them.
    if (!x || !y) return false;
    const std::string scheme = x->scheme().toLower().toStdString();
    // The schemes are compared first, so the default port worked out from the first address holds
    // for the second too.
    return scheme == y->scheme().toLower().toStdString() &&
           x->host(QUrl::FullyEncoded).toLower() == y->host(QUrl::FullyEncoded).toLower() &&
           x->port(defaultPort(scheme)) == y->port(defaultPort(scheme));
}

}  // namespace murafel
