#pragma once

// Searching the public music catalogues (the iTunes Search API, shown as Apple Music, and the
// Deezer API) for a release: their answers mapped to one record, scored against the query and
// merged into one ranked list without duplicates. A catalogue that fails is named in the
// outcome; the search itself never fails.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "net/http.h"

namespace murafel {

// One hit of one catalogue; field names as stored and printed.
struct SearchResult {
    std::string provider;  // "itunes" or "deezer"
    std::string providerId;
    std::string kind;  // "song" or "album"
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> releaseDate;
    std::optional<double> durationMs;
    std::optional<std::string> genre;
    // The cover's address with "{size}" where the pixel size goes.
    std::optional<std::string> artworkTemplate;
    std::optional<std::string> externalUrl;
    bool operator==(const SearchResult&) const = default;
};

Json toJson(const SearchResult& result);

struct SearchOptions {
    int limit = 20;
    std::string kind = "song";           // "album" asks the iTunes search for albums
    std::optional<std::string> country;  // two-letter store code, iTunes only
};

struct CatalogFailure {
    std::string provider;  // the catalogue's label: "Apple Music", "Deezer"
    std::string reason;
    bool operator==(const CatalogFailure&) const = default;
};

struct SearchOutcome {
    std::vector<SearchResult> results;  // ranked, without duplicates
    std::vector<CatalogFailure> failed;
};

Json toJson(const SearchOutcome& outcome);

// One catalogue's results, or the message of its failure.
struct CatalogAnswer {
    std::vector<SearchResult> results;
    std::optional<std::string> failure;
};
using CatalogDone = std::function<void(CatalogAnswer)>;

class CatalogProvider {
  public:
    virtual ~CatalogProvider() = default;
    virtual std::string id() const = 0;
    virtual std::string label() const = 0;
    virtual bool keyless() const { return true; }
    // An empty (trimmed) query answers no results at once, without a request.
    virtual void search(const std::string& query, const SearchOptions& options, Cancellation cancel,
                        CatalogDone done) = 0;
};

// The iTunes Search API at `base` ("{base}/search").
class ItunesCatalog : public CatalogProvider {
  public:
    ItunesCatalog(HttpClient& http, std::string base) : http_(http), base_(std::move(base)) {}
    std::string id() const override { return "itunes"; }
    std::string label() const override { return "Apple Music"; }
    void search(const std::string& query, const SearchOptions& options, Cancellation cancel,
                CatalogDone done) override;

  private:
    HttpClient& http_;
    std::string base_;
};

// The Deezer API at `base` ("{base}/search").
class DeezerCatalog : public CatalogProvider {
  public:
    DeezerCatalog(HttpClient& http, std::string base) : http_(http), base_(std::move(base)) {}
    std::string id() const override { return "deezer"; }
    std::string label() const override { return "Deezer"; }
    void search(const std::string& query, const SearchOptions& options, Cancellation cancel,
                CatalogDone done) override;

  private:
    HttpClient& http_;
    std::string base_;
};

// The program's two catalogues, iTunes then Deezer, over one client.
class Catalogs {
  public:
    Catalogs(HttpClient& http, const std::string& itunesBase, const std::string& deezerBase)
        : itunes_(http, itunesBase), deezer_(http, deezerBase) {}
    std::vector<CatalogProvider*> providers() { return {&itunes_, &deezer_}; }

  private:
    ItunesCatalog itunes_;
    DeezerCatalog deezer_;
};

// The request addresses, query keys URL-encoded.
std::string itunesSearchUrl(const std::string& base, const std::string& query,
                            const SearchOptions& options);
std::string deezerSearchUrl(const std::string& base, const std::string& query,
                            const SearchOptions& options);
// Answers mapped to results; an answer of another shape gives none.
std::vector<SearchResult> parseItunesAnswer(const Json& answer);
std::vector<SearchResult> parseDeezerAnswer(const Json& answer);
// "/100x100bb.jpg" at the end becomes "/{size}x{size}bb.jpg"; none without that ending.
std::optional<std::string> itunesArtworkTemplate(std::string_view artworkUrl100);
// The first "/{w}x{h}-" becomes "/{size}x{size}-"; none without one.
std::optional<std::string> deezerArtworkTemplate(std::string_view coverXl);

// JSON answers past this are refused.
inline constexpr std::size_t kMaxJsonBytes = 8 * kMiB;

// GETs JSON. Fails with "{host} respondió {status}" on a status that is not a success, with
// "{host} no respondió con JSON" on a body that does not parse, or with the client's message.
using JsonDone = std::function<void(std::optional<Json> json, std::string failure)>;
void fetchJson(HttpClient& http, const std::string& url, Cancellation cancel, JsonDone done);

// Every provider at once; `done` gets the merged outcome once all have answered (at once when
// the query is empty). Failed catalogues are listed by label in the providers' order.
void searchCatalogs(const std::vector<CatalogProvider*>& providers, const std::string& query,
                    const SearchOptions& options, Cancellation cancel,
                    std::function<void(SearchOutcome)> done);

// ---- Ranking ----

// Lower case, Unicode NFD, combining marks U+0300 to U+036F removed.
std::string normalizeText(std::string_view text);
// Pieces of the normalised text between runs of characters other than a-z and 0-9, longer
// than one character.
std::vector<std::string> searchTokens(std::string_view text);
double scoreResult(const SearchResult& result, std::string_view query);
// "{artist key}|{title key}": normalised, cut at the first "(", "[" or "-", letters and digits
// only. Copies of one song under both catalogues, or with "(Remastered)", share it.
std::string duplicateKey(const SearchResult& result);
// The results of every catalogue, in the providers' order, scored and sorted (ties keep that
// order), the best of each duplicate key kept, at most `limit`.
std::vector<SearchResult> rankResults(const std::vector<SearchResult>& all, std::string_view query,
                                      int limit);

// ---- Artwork ----

// The artwork template with every "{size}" replaced by the size rounded; none without one.
std::optional<std::string> artworkAt(const SearchResult& result, double size);
// The largest cover size each catalogue serves: 3000 for "itunes", 1000 for "deezer".
int largestCoverSize(std::string_view provider);
std::optional<std::string> coverAddressForImport(const SearchResult& result, double wanted = 3000);

}  // namespace murafel
