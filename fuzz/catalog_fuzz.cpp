// Feeds arbitrary answers to the catalogue search: the first line is the query, the rest the
// body both catalogues answer with. Every answer is a list of results or a named failure, and
// ranking, merging and the cover addresses never crash, hang or trip a sanitizer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "release/search.h"

namespace {

// Answers every request with the same body, after send has returned, as the real client does.
class CannedClient : public murafel::HttpClient {
  public:
    explicit CannedClient(murafel::HttpBytes body) : body_(std::move(body)) {}
    void send(murafel::HttpRequest, murafel::Cancellation, murafel::HttpDone done) override {
        pending_.push_back(std::move(done));
    }
    murafel::HttpResponse fetch(murafel::HttpRequest, murafel::Cancellation) override {
        return {200, body_, {}, "application/json"};
    }
    void answerAll() {
        auto pending = std::exchange(pending_, {});
        for (auto& done : pending) done(murafel::HttpResponse{200, body_, {}, "application/json"});
    }

  private:
    murafel::HttpBytes body_;
    std::vector<murafel::HttpDone> pending_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murafel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string query(input.substr(0, newline));
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    CannedClient http(HttpBytes(body.begin(), body.end()));
    Catalogs catalogs(http, "https://itunes.example", "https://deezer.example");
    SearchOutcome outcome;
    searchCatalogs(catalogs.providers(), query, SearchOptions{}, Cancellation{},
                   [&](SearchOutcome o) { outcome = std::move(o); });
    http.answerAll();

    (void)dumpCompact(toJson(outcome));
    for (const SearchResult& result : outcome.results) {
        (void)artworkAt(result, 600);
        (void)coverAddressForImport(result);
        (void)duplicateKey(result);
    }
    return 0;
}
