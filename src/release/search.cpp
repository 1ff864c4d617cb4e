/*
 * Searches music catalogues and merges their answers into one ranked list without duplicates. A
 * catalogue's search builds an address, fetchJson gets and parses the answer, and a parser for
 * that catalogue turns it into SearchResult records, skipping unusable items. searchCatalogs
 * starts all providers, gathers the answers in shared state and ranks them when the last is in.
 * Scores and duplicate keys compare normalised text, so case and accents do not matter. Artwork
 * addresses are kept as templates and given a size only when a cover is wanted.
 */
#include "release/search.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "model/unicode_text.h"

namespace murafel {

namespace {

// Form-encoded as browsers send query keys: unreserved bytes as they are, spaces as "+",
// everything else (accents, "&", "#", "=", line breaks) as %XX.
std::string encodeQueryValue(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, so that the shift below gives a digit index from 0 to 15 for bytes from
    // 0x80 up too: "é" is the bytes C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '*') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only the values are encoded. The keys go in as they are, so they must be plain names, and the
// base must carry neither a query nor a closing slash.
std::string withQuery(const std::string& base,
                      const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string url = base + "/search";
    char separator = '?';
    for (const auto& [key, value] : keys) {
        url += separator + key + "=" + encodeQueryValue(value);
        separator = '&';
    }
    return url;
}

// Past this a field is no title, name or address a catalogue really has: it is taken as absent
// rather than carried into project names, history labels and layouts.
constexpr std::size_t kMaxFieldBytes = 2000;

// A missing field, one of another type and one that is too long all read as absent, so a single
// odd field does not make the whole answer fail. The type is tested first because get_ref throws
// on a mismatch.
std::optional<std::string> stringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() > kMaxFieldBytes) return std::nullopt;
    return text;
}

// A title or a name: a string that is not empty.
std::optional<std::string> nameField(const Json& object, const char* key) {
    auto s = stringField(object, key);
    if (s && s->empty()) return std::nullopt;
    return s;
}

std::optional<double> numberField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// A catalogue id as text: a whole number, or a short token of letters, digits, "-" and "_".
// Anything else counts as no id; the id ends up in an asset's path.
std::optional<std::string> idField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // Tested before the signed case, because is_number_integer is also true for unsigned values,
    // and those past the signed range would not survive the conversion to long long.
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    if (it->is_number_integer()) {
        const long long v = it->get<long long>();
        return v >= 0 ? std::optional(std::to_string(v)) : std::nullopt;
    }
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // Below 9e15 a double holds every whole number exactly, and the cast to long long fits:
        // 123.0 gives "123", while 1.5 and negative values give no id.
        if (v >= 0 && v < 9e15 && std::floor(v) == v)
            return std::to_string(static_cast<long long>(v));
        return std::nullopt;
    }
    if (!it->is_string()) return std::nullopt;
    const std::string s = it->get<std::string>();
    // Neither "/" nor "." gets through, so the id stays within a single name when it is built into
    // a path.
    const bool token = !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
    return token ? std::optional(s) : std::nullopt;
}

const Json* objectField(const Json& object, const char* key) {
    const auto it = object.find(key);
    // The pointer leads into the caller's object and lasts only as long as that object is alive
    // and unchanged.
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at`; the position after them, or npos when there are none.
std::size_t skipDigits(std::string_view s, std::size_t at) {
    const std::size_t start = at;
    while (at < s.size() && isDigit(s[at])) ++at;
    return at == start ? std::string_view::npos : at;
}

// "{w}x{h}" from `at`, with the letter x in the given cases; the position after it or npos.
std::size_t skipSize(std::string_view s, std::size_t at, bool anyCase) {
    // In "100x100bb.jpg" from position 0 the digits end at 3, the x is there, and the second run
    // ends at 7, which is returned. Both numbers need at least one digit.
    at = skipDigits(s, at);
    if (at == std::string_view::npos || at >= s.size()) return std::string_view::npos;
    if (!(s[at] == 'x' || (anyCase && s[at] == 'X'))) return std::string_view::npos;
    return skipDigits(s, at + 1);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool isAsciiAlnumLower(char c) { return (c >= 'a' && c <= 'z') || isDigit(c); }

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

constexpr std::string_view kVariantWords[] = {
    "mixed",          "dj mix",       "remix",       "live",
    "en vivo",        "en directo",   "karaoke",     "cover",
    "tribute",        "instrumental", "sped up",     "slowed",
    "acoustic",       "acústica",     "made famous", "originally performed",
    "8-bit",          "8 bit",        "emulation",   "as made popular",
    "in the style of"};

// Normalised on first use and kept. The words must go through the same function as the titles they
// are sought in: "acústica" is compared as "acustica".
const std::vector<std::string>& normalizedVariantWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (auto w : kVariantWords) out.push_back(normalizeText(w));
        return out;
    }();
    return words;
}

}  // namespace

Json toJson(const SearchResult& r) {
    // An absent optional is written as null, so each key is present in the object whatever the
    // catalogue sent.
    const auto orNull = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
    return Json{{"provider", r.provider},
                {"providerId", r.providerId},
                {"kind", r.kind},
                {"title", r.title},
                {"artist", r.artist},
                {"album", orNull(r.album)},
                {"releaseDate", orNull(r.releaseDate)},
                {"durationMs", r.durationMs ? jsonNumber(*r.durationMs) : Json(nullptr)},
                {"genre", orNull(r.genre)},
                {"artworkTemplate", orNull(r.artworkTemplate)},
                {"externalUrl", orNull(r.externalUrl)}};
}

Json toJson(const SearchOutcome& outcome) {
    Json results = Json::array();
    for (const auto& r : outcome.results) results.push_back(toJson(r));
    Json failed = Json::array();
    for (const auto& f : outcome.failed)
        failed.push_back(Json{{"provider", f.provider}, {"reason", f.reason}});
    return Json{{"results", results}, {"failed", failed}};
}

// Any kind other than "album" asks for songs. The country is left out of the address when none is
// set.
std::string itunesSearchUrl(const std::string& base, const std::string& query,
                            const SearchOptions& options) {
    std::vector<std::pair<std::string, std::string>> keys{
        {"term", query},
        {"media", "music"},
        {"entity", options.kind == "album" ? "album" : "song"},
        {"limit", std::to_string(options.limit)}};
    if (options.country) keys.push_back({"country", *options.country});
    return withQuery(base, keys);
}

// Only the text and the limit are sent; the kind and the country in the options have no effect on
// this address.
std::string deezerSearchUrl(const std::string& base, const std::string& query,
                            const SearchOptions& options) {
    return withQuery(base, {{"q", query}, {"limit", std::to_string(options.limit)}});
}

// Turns a sized artwork address into a template: ".../100x100bb.jpg" becomes
// ".../{size}x{size}bb.jpg". Only the last path segment is looked at, and an address of another
// shape gives none.
std::optional<std::string> itunesArtworkTemplate(std::string_view url) {
    const auto slash = url.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::size_t at = skipSize(url, slash + 1, true);
    // Exactly six characters must follow the size, the length of "bb.jpg" and "bb.png", so a query
    // or a longer name rules the address out.
    if (at == std::string_view::npos || url.size() - at != 6) return std::nullopt;
    const std::string_view rest = url.substr(at);  // "bb.jpg"
    std::string lower;
    for (char c : rest) lower += lowerAscii(c);
    if (lower != "bb.jpg" && lower != "bb.png") return std::nullopt;
    // The extension is taken from the original text and not from the lower-cased copy, so "JPG"
    // stays "JPG" in the address.
    return std::string(url.substr(0, slash)) + "/{size}x{size}bb." + std::string(rest.substr(3));
}

// Tries the text after each slash until one starts with "{w}x{h}-": ".../1000x1000-000000-80.jpg"
// becomes ".../{size}x{size}-000000-80.jpg". Here the x must be lower case, and what follows the
// "-" is kept as it is.
std::optional<std::string> deezerArtworkTemplate(std::string_view url) {
    for (std::size_t slash = url.find('/'); slash != std::string_view::npos;
         slash = url.find('/', slash + 1)) {
        const std::size_t at = skipSize(url, slash + 1, false);
        if (at == std::string_view::npos || at >= url.size() || url[at] != '-') continue;
        return std::string(url.substr(0, slash)) + "/{size}x{size}-" +
               std::string(url.substr(at + 1));
    }
    return std::nullopt;
}

// An answer of another shape gives an empty list instead of an error, and an unusable item is
// skipped without losing the others.
std::vector<SearchResult> parseItunesAnswer(const Json& answer) {
    std::vector<SearchResult> out;
    if (!answer.is_object()) return out;
    const auto list = answer.find("results");
    if (list == answer.end() || !list->is_array()) return out;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        // An item without a usable track name is read as an album even if it does not say
        // "collection"; it must then have a collection name and id to be kept.
        const bool album =
            stringField(item, "wrapperType") == "collection" || !nameField(item, "trackName");
        SearchResult r;
        r.provider = "itunes";
        r.kind = album ? "album" : "song";
        auto title = nameField(item, album ? "collectionName" : "trackName");
        auto artist = nameField(item, "artistName");
        auto id = idField(item, album ? "collectionId" : "trackId");
        // Title, artist and id are required, as ranking, the duplicate key and the records of an
        // import rest on them. The fields read below may be absent.
        if (!title || !artist || !id) continue;
        r.title = std::move(*title);
        r.artist = std::move(*artist);
        r.providerId = std::move(*id);
        // Left unset for an album, whose own title is already the collection's name.
        if (!album) r.album = stringField(item, "collectionName");
        r.releaseDate = stringField(item, "releaseDate");
        r.durationMs = numberField(item, "trackTimeMillis");
        r.genre = stringField(item, "primaryGenreName");
        r.externalUrl = stringField(item, "trackViewUrl");
        if (!r.externalUrl) r.externalUrl = stringField(item, "collectionViewUrl");
        // An artwork address that does not fit the template leaves the result in the list, but
        // coverAddressForImport then has nothing to give and the import refuses it.
        if (auto art = stringField(item, "artworkUrl100"))
            r.artworkTemplate = itunesArtworkTemplate(*art);
        out.push_back(std::move(r));
    }
    return out;
}

// Follows the same rules as parseItunesAnswer, but the artist and album are nested objects here,
// and each item counts as a song.
std::vector<SearchResult> parseDeezerAnswer(const Json& answer) {
    std::vector<SearchResult> out;
    if (!answer.is_object()) return out;
    const auto list = answer.find("data");
    if (list == answer.end() || !list->is_array()) return out;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        const Json* artist = objectField(item, "artist");
        auto title = nameField(item, "title");
        auto artistName = artist ? nameField(*artist, "name") : std::nullopt;
        auto id = idField(item, "id");
        if (!title || !artistName || !id) continue;
        SearchResult r;
        r.provider = "deezer";
        r.providerId = std::move(*id);
        r.kind = "song";
        r.title = std::move(*title);
        r.artist = std::move(*artistName);
        const Json* album = objectField(item, "album");
        if (album) r.album = stringField(*album, "title");
        // The catalogue's seconds become milliseconds, 215 giving 215000. A duration of 0 is taken
        // as unknown.
        if (auto seconds = numberField(item, "duration"); seconds && *seconds != 0)
            r.durationMs = *seconds * 1000;
        r.externalUrl = stringField(item, "link");
        if (album)
            if (auto cover = stringField(*album, "cover_xl"))
                r.artworkTemplate = deezerArtworkTemplate(*cover);
        out.push_back(std::move(r));
    }
    return out;
}

// Calls `done` once for an answer or failure of the request: with the JSON and an empty text, or
// with no JSON and the reason. The checks go from no response at all, to a status that is not a
// success, to a body that is not JSON.
void fetchJson(HttpClient& http, const std::string& url, Cancellation cancel, JsonDone done) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.maxBytes = kMaxJsonBytes;
    request.service = HttpService::Catalogue;
    request.deadline = deadline::kCatalogue;
    // The url is copied into the callback, which may run after the caller's string is gone and
    // still needs the host for its messages.
    http.send(
        std::move(request), std::move(cancel), [url, done = std::move(done)](HttpResult result) {
            if (const auto* error = std::get_if<HttpError>(&result))
                return done(std::nullopt, error->what());
            const auto& response = std::get<HttpResponse>(result);
            if (!response.ok())
                return done(std::nullopt,
                            hostOf(url) + " respondió " + std::to_string(response.status));
            // The last argument turns parse exceptions off; a malformed body comes back as a
            // discarded value, tested next.
            Json json = Json::parse(response.body.begin(), response.body.end(), nullptr, false);
            if (json.is_discarded())
                return done(std::nullopt, hostOf(url) + " no respondió con JSON");
            done(std::move(json), {});
        });
}

namespace {

// Joins fetchJson to one catalogue's parser. A failed request becomes an answer with no results
// and a reason, so the caller gets one form for both outcomes.
void searchWith(HttpClient& http, const std::string& url,
                std::vector<SearchResult> (*parse)(const Json&), int limit, Cancellation cancel,
                CatalogDone done) {
    fetchJson(
        http, url, std::move(cancel),
        [parse, limit, done = std::move(done)](std::optional<Json> json, std::string failure) {
            if (!json) return done(CatalogAnswer{{}, std::move(failure)});
            std::vector<SearchResult> results = parse(*json);
            // A catalogue that sends more than was asked (tens of thousands of hits fit in
            // 8 MB) is not ranked beyond what the list can show.
            if (results.size() > std::size_t(std::max(limit, 0)))
                results.resize(std::size_t(std::max(limit, 0)));
            done(CatalogAnswer{std::move(results), std::nullopt});
        });
}

}  // namespace

void ItunesCatalog::search(const std::string& query, const SearchOptions& options,
                           Cancellation cancel, CatalogDone done) {
    // A blank query is answered at once, before this call returns, with no results, no failure and
    // no request sent.
    const std::string q = trimmed(query);
    if (q.empty()) return done(CatalogAnswer{});
    searchWith(http_, itunesSearchUrl(base_, q, options), parseItunesAnswer, options.limit,
               std::move(cancel), std::move(done));
}

void DeezerCatalog::search(const std::string& query, const SearchOptions& options,
                           Cancellation cancel, CatalogDone done) {
    const std::string q = trimmed(query);
    if (q.empty()) return done(CatalogAnswer{});
    searchWith(http_, deezerSearchUrl(base_, q, options), parseDeezerAnswer, options.limit,
               std::move(cancel), std::move(done));
}

void searchCatalogs(const std::vector<CatalogProvider*>& providers, const std::string& query,
                    const SearchOptions& options, Cancellation cancel,
                    std::function<void(SearchOutcome)> done) {
    // Shared by the callbacks of all providers through the shared_ptr, so it lives until the last
    // of them is released, after searchCatalogs itself has returned.
    struct Gathering {
        std::vector<std::optional<CatalogAnswer>> answers;
        std::vector<std::string> labels;
        std::size_t pending;
        std::string query;
        int limit;
        std::function<void(SearchOutcome)> done;
    };
    auto g = std::make_shared<Gathering>();
    g->answers.resize(providers.size());
    // Set to the full count before the first search starts, because a provider may answer inside
    // its own search call, as the catalogues above do for a blank query. Counting up as searches
    // start would finish too early.
    g->pending = providers.size();
    g->query = trimmed(query);
    g->limit = options.limit;
    g->done = std::move(done);
    // The labels are copied now, so that finish does not need the provider objects later.
    for (auto* p : providers) g->labels.push_back(p->label());
    const auto finish = [](Gathering& g) {
        SearchOutcome outcome;
        std::vector<SearchResult> all;
        // Runs in the order of the providers, not of arrival, so results that tie in the ranking
        // come out the same way each time. A failed catalogue is listed with its reason, and the
        // results of the others still count.
        for (std::size_t i = 0; i < g.answers.size(); ++i) {
            // finish runs only once `pending` is 0, or with no providers at all, so each slot read
            // here has been filled.
            CatalogAnswer& a = *g.answers[i];
            if (a.failure) outcome.failed.push_back({g.labels[i], *a.failure});
            std::move(a.results.begin(), a.results.end(), std::back_inserter(all));
        }
        outcome.results = rankResults(all, g.query, g.limit);
        g.done(std::move(outcome));
    };
    // Without providers no callback would ever bring the count to 0, and the caller would wait for
    // good.
    if (providers.empty()) return finish(*g);
    for (std::size_t i = 0; i < providers.size(); ++i) {
        providers[i]->search(g->query, options, cancel, [g, i, finish](CatalogAnswer answer) {
            g->answers[i] = std::move(answer);
            // The counter is a plain number: each provider has to answer exactly once, and the
            // callbacks must not run at the same time on different threads.
            if (--g->pending == 0) finish(*g);
        });
    }
}

// Gives the form in which texts are compared: "Él" becomes "el". Punctuation and blanks stay; the
// token and key functions below deal with those.
std::string normalizeText(std::string_view text) {
    // Most titles are plain ASCII: no decomposition to do.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; })) {
        std::string out(text);
        for (char& c : out) c = lowerAscii(c);
        return out;
    }
    // Character by character: lower case, canonical decomposition, accents dropped. The marks
    // a decomposition leaves are not reordered, which only matters for stacked marks outside
    // U+0300-U+036F, and those never reach a token.
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = readUtf8(text, at);
        at += step.length;
        utf8proc_int32_t parts[8];
        int last = 0;
        const utf8proc_ssize_t n =
            utf8proc_decompose_char(utf8proc_tolower(step.cp), parts, 8, UTF8PROC_DECOMPOSE, &last);
        // utf8proc returns a negative error, or the length needed when it exceeds the buffer. In
        // both cases `parts` is not usable, and the character goes in lower-cased but
        // undecomposed.
        if (n < 0 || n > 8) {
            appendUtf8(out, utf8proc_tolower(step.cp));
            continue;
        }
        // "é" decomposes into "e" and U+0301; the second is in the dropped range, so only "e" is
        // written.
        for (utf8proc_ssize_t i = 0; i < n; ++i)
            if (parts[i] < 0x0300 || parts[i] > 0x036F) appendUtf8(out, parts[i]);
    }
    return out;
}

namespace {

std::vector<std::string> tokensOfNormalized(std::string_view n) {
    std::vector<std::string> tokens;
    std::string piece;
    const auto flush = [&] {
        // Pieces of a single character are dropped: "don't stop" gives "don" and "stop", without
        // the "t".
        if (piece.size() > 1) tokens.push_back(piece);
        piece.clear();
    };
    for (char c : n) {
        if (isAsciiAlnumLower(c))
            piece += c;
        else
            flush();
    }
    // The last piece has no separator after it and would be lost without this.
    flush();
    return tokens;
}

// Cut at the first "(", "[" or "-"; the blanks before it go with the letters-and-digits filter.
std::string keyOfNormalized(std::string_view n) {
    // "one more time (live)" and "one more time - remix" both give "onemoretime", so versions of a
    // song share a key. With none of these characters, find_first_of gives npos and the whole text
    // is used.
    n = n.substr(0, n.find_first_of("([-"));
    std::string key;
    for (char c : n)
        if (isAsciiAlnumLower(c)) key += c;
    return key;
}

// `normalized` must stay declared before `tokens`: members are initialised in that order, and the
// tokens are cut from the normalised text.
struct Query {
    std::string normalized;
    std::vector<std::string> tokens;
    explicit Query(std::string_view text)
        : normalized(normalizeText(text)), tokens(tokensOfNormalized(normalized)) {}
};

// A result's texts, each normalised once for the score and the duplicate key.
struct Normalized {
    std::string title, artist, album;
    explicit Normalized(const SearchResult& r)
        : title(normalizeText(r.title)),
          artist(normalizeText(r.artist)),
          album(r.album ? normalizeText(*r.album) : std::string()) {}
};

// Rates how well a result fits the query. For "daft punk one more time", the title "One More Time"
// by "Daft Punk" with artwork and no album has all 5 tokens found, 20 points, and 2 of 5 in the
// artist, 3.2 points. With 1 for the artwork that makes 24.2.
double score(const SearchResult& result, const Normalized& n, const Query& query) {
    const std::vector<std::string>& q = query.tokens;
    // With no tokens each result scores 0, which also avoids dividing by zero below, and the
    // ranking then keeps the order it was given.
    if (q.empty()) return 0;
    const std::vector<std::string> t = tokensOfNormalized(n.title);
    const std::vector<std::string> a = tokensOfNormalized(n.artist);
    const double size = double(q.size());
    double inEither = 0, inArtist = 0;
    for (const auto& token : q) {
        const bool artist = contains(a, token);
        if (artist || contains(t, token)) ++inEither;
        if (artist) ++inArtist;
    }
    double total = 20 * inEither / size + 8 * inArtist / size;
    // An exact title also contains the query, so it earns both bonuses, 9 points together.
    if (n.title == query.normalized) total += 4;
    if (n.title.find(query.normalized) != std::string::npos) total += 5;
    if (!t.empty()) {
        // Title words that the query lacks cost up to 4 points by their share: one of four costs
        // 1, and a title made only of other words costs all 4.
        const auto extra = std::count_if(
            t.begin(), t.end(), [&](const std::string& token) { return !contains(q, token); });
        total -= 4 * double(extra) / double(t.size());
    }
    // The blank keeps the end of the title and the start of the album from forming a word
    // together.
    const std::string haystack = n.title + " " + n.album;
    // Each variant word found in the title or album costs 5 points unless the query has it too, so
    // a search for a karaoke version is not held against karaoke results.
    for (const auto& word : normalizedVariantWords())
        if (haystack.find(word) != std::string::npos &&
            query.normalized.find(word) == std::string::npos)
            total -= 5;
    if (result.artworkTemplate) total += 1;
    return total;
}

std::string keyOf(const Normalized& n) {
    // The key parts hold only letters and digits, so the "|" cannot occur in them and the same
    // characters split differently between artist and title give different keys.
    return keyOfNormalized(n.artist) + "|" + keyOfNormalized(n.title);
}

}  // namespace

std::vector<std::string> searchTokens(std::string_view text) {
    return tokensOfNormalized(normalizeText(text));
}

// Normalises the result and the query on each call; rankResults prepares the query once for a
// whole list instead.
double scoreResult(const SearchResult& result, std::string_view query) {
    return score(result, Normalized(result), Query(query));
}

std::string duplicateKey(const SearchResult& result) { return keyOf(Normalized(result)); }

std::vector<SearchResult> rankResults(const std::vector<SearchResult>& all, std::string_view query,
                                      int limit) {
    const Query q(query);
    struct Scored {
        double score;
        std::string key;
        // Points into `all`, which outlives this list; a result is copied only if it makes the
        // final one.
        const SearchResult* result;
    };
    std::vector<Scored> scored;
    scored.reserve(all.size());
    for (const auto& r : all) {
        const Normalized n(r);
        scored.push_back({score(r, n, q), keyOf(n), &r});
    }
    // Stable, so equal scores keep the order of the input, which from searchCatalogs is the order
    // of the providers.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<SearchResult> out;
    std::unordered_set<std::string> seen;
    for (const auto& s : scored) {
        if (out.size() >= static_cast<std::size_t>(std::max(limit, 0))) break;
        // Duplicates are dropped after sorting, so the copy that stays is the one with the best
        // score. Dropped ones do not use up the limit, and a limit of 0 or less gives an empty
        // list.
        if (seen.insert(s.key).second) out.push_back(*s.result);
    }
    return out;
}

// The size is rounded to a whole number, halves up, and replaces each "{size}": at 600 the
// template "{size}x{size}bb.jpg" becomes "600x600bb.jpg".
std::optional<std::string> artworkAt(const SearchResult& result, double size) {
    if (!result.artworkTemplate) return std::nullopt;
    const std::string whole = std::to_string(static_cast<long long>(std::floor(size + 0.5)));
    std::string out = *result.artworkTemplate;
    // The search goes on after the digits just written, so inserted text is not scanned again. The
    // 6 below is the length of "{size}".
    for (auto at = out.find("{size}"); at != std::string::npos;
         at = out.find("{size}", at + whole.size()))
        out.replace(at, 6, whole);
    return out;
}

int largestCoverSize(std::string_view provider) { return provider == "deezer" ? 1000 : 3000; }

// The wanted size is capped by the provider's largest: 3000 becomes 1000 for Deezer and stays 3000
// for the others. A result without an artwork template gives none.
std::optional<std::string> coverAddressForImport(const SearchResult& result, double wanted) {
    return artworkAt(result, std::min(wanted, double(largestCoverSize(result.provider))));
}

}  // namespace murafel
