/*
 * Checks catalogue search in the order data flows through it: provider JSON becomes SearchResult
 * records, artwork templates become addresses, and records are scored, keyed for duplicates and
 * merged into one ranked list. Most tests call pure functions on literal input. The last group
 * runs searchCatalogs over ListedCatalog objects that answer on the spot, to check how answers and
 * failures are joined. hit() supplies the records for the artwork and ranking tests.
 */
#include "release/search.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

// Each record gets the same providerId, so ranking tests tell songs apart by artist and title, not
// by id. The artwork flag matters because having artwork is worth one point in the score.
SearchResult hit(std::string title, std::string artist, std::string provider = "itunes",
                 std::optional<std::string> album = std::nullopt, bool artwork = true) {
    SearchResult r;
    r.provider = std::move(provider);
    r.providerId = "1";
    r.kind = "song";
    r.title = std::move(title);
    r.artist = std::move(artist);
    r.album = std::move(album);
    if (artwork) r.artworkTemplate = "https://is1-ssl.mzstatic.com/a/{size}x{size}bb.jpg";
    return r;
}

TEST(ItunesAnswer, MapsSongsAndAlbumsAndDropsWhatCannotBeNamed) {
    // Eight entries, of which the first three survive. The others each break one rule, and the
    // last is a bare string, which has to be skipped without failing the whole answer.
    std::string text = R"({"resultCount": 6, "results": [
      {"wrapperType": "track", "trackId": 1440, "trackName": "Malamente", "artistName": "ROSALÍA",
       "collectionName": "El Mal Querer", "releaseDate": "2018-05-30T07:00:00Z",
       "trackTimeMillis": 150000, "primaryGenreName": "Pop", "trackViewUrl": "https://music.apple.com/t",
       "collectionViewUrl": "https://music.apple.com/c",
       "artworkUrl100": "https://is1-ssl.mzstatic.com/image/thumb/x/100x100bb.jpg"},
      {"wrapperType": "collection", "collectionId": 99, "collectionName": "Motomami",
       "artistName": "ROSALÍA", "collectionViewUrl": "https://music.apple.com/m",
       "artworkUrl100": "https://is1-ssl.mzstatic.com/image/thumb/y/100x100bb.PNG"},
      {"collectionId": "abc-12", "collectionName": "Sin pista", "artistName": "X",
       "artworkUrl100": "https://is1-ssl.mzstatic.com/image/thumb/z/cover.webp"},
      {"trackId": 2, "trackName": "Sin artista"},
      {"trackName": "Sin id", "artistName": "Y"},
      {"trackId": "../../etc", "trackName": "Id raro", "artistName": "Z"},
      {"trackId": 5, "trackName": "Enorme", "artistName": "LONG_NAME"},
      "no es un objeto"
    ]})";
    // The long name is put in at run time to keep the literal readable; 9 is the length of the
    // placeholder.
    text.replace(text.find("LONG_NAME"), 9, std::string(3000, 'a'));
    const Json answer = Json::parse(text);
    const auto results = parseItunesAnswer(answer);
    ASSERT_EQ(results.size(), 3u) << "no id, no artist, an id that is no id, a name of 3000 bytes";

    const SearchResult& song = results[0];
    EXPECT_EQ(song.provider, "itunes");
    EXPECT_EQ(song.providerId, "1440");
    EXPECT_EQ(song.kind, "song");
    EXPECT_EQ(song.title, "Malamente");
    EXPECT_EQ(song.album, "El Mal Querer");
    EXPECT_EQ(song.releaseDate, "2018-05-30T07:00:00Z");
    EXPECT_EQ(song.durationMs, 150000);
    EXPECT_EQ(song.genre, "Pop");
    // The song carries a track link and a collection link, and the track link wins. The album
    // below has just the collection link and uses that.
    EXPECT_EQ(song.externalUrl, "https://music.apple.com/t");
    // Both numbers of 100x100 turn into {size}, and the rest of the address stays as it was.
    EXPECT_EQ(song.artworkTemplate,
              "https://is1-ssl.mzstatic.com/image/thumb/x/{size}x{size}bb.jpg");

    const SearchResult& album = results[1];
    EXPECT_EQ(album.kind, "album");
    EXPECT_EQ(album.providerId, "99");
    EXPECT_EQ(album.title, "Motomami");
    EXPECT_EQ(album.album, std::nullopt);
    EXPECT_EQ(album.durationMs, std::nullopt);
    EXPECT_EQ(album.externalUrl, "https://music.apple.com/m");
    // The extension keeps its capitals.
    EXPECT_EQ(album.artworkTemplate,
              "https://is1-ssl.mzstatic.com/image/thumb/y/{size}x{size}bb.PNG");

    // No trackName: an album, whatever it says it is; an address of another form: no template.
    EXPECT_EQ(results[2].kind, "album");
    // An id need not be a number: letters and a hyphen pass, while the dots and slashes of
    // "../../etc" above do not.
    EXPECT_EQ(results[2].providerId, "abc-12");
    EXPECT_EQ(results[2].artworkTemplate, std::nullopt);
}

TEST(ItunesAnswer, AnswersOfAnotherShapeGiveNothing) {
    // In turn: results that are an object, a list at the top level, a missing results key and a
    // null document. Each must give an empty list rather than throw.
    for (const char* text : {R"({"results": {"a": 1}})", R"([1, 2])", R"({"data": []})", "null"})
        EXPECT_TRUE(parseItunesAnswer(Json::parse(text)).empty()) << text;
}

TEST(DeezerAnswer, MapsTracks) {
    const Json answer = Json::parse(R"({"data": [
      {"id": 3135556, "title": "Harder, Better, Faster", "duration": 224, "link": "https://www.deezer.com/track/3135556",
       "artist": {"name": "Daft Punk"},
       "album": {"title": "Discovery", "cover_xl": "https://e-cdns-images.dzcdn.net/images/cover/2e01/1000x1000-000000-80-0-0.jpg"}},
      {"id": 7, "title": "Intro", "duration": 0, "artist": {"name": "Nadie"}},
      {"id": 8, "title": "Sin artista", "artist": {}},
      {"id": 9, "title": "Portada rara", "artist": {"name": "A"}, "album": {"cover_xl": "https://x/cover.jpg"}}
    ]})");
    const auto results = parseDeezerAnswer(answer);
    // Track 8 has an artist object without a name and is dropped, so results[2] is track 9.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].provider, "deezer");
    EXPECT_EQ(results[0].providerId, "3135556");
    EXPECT_EQ(results[0].kind, "song");
    EXPECT_EQ(results[0].album, "Discovery");
    // Deezer gives seconds and the record holds milliseconds: 224 × 1000.
    EXPECT_EQ(results[0].durationMs, 224000);
    EXPECT_EQ(results[0].releaseDate, std::nullopt);
    EXPECT_EQ(results[0].genre, std::nullopt);
    EXPECT_EQ(results[0].externalUrl, "https://www.deezer.com/track/3135556");
    // The leading size pair is replaced; the numbers after it belong to the address and stay.
    EXPECT_EQ(results[0].artworkTemplate,
              "https://e-cdns-images.dzcdn.net/images/cover/2e01/{size}x{size}-000000-80-0-0.jpg");
    EXPECT_EQ(results[1].durationMs, std::nullopt);  // duration 0 means unknown
    EXPECT_EQ(results[1].album, std::nullopt);
    // A cover address of an unknown form costs the track its artwork but not its place in the
    // list.
    EXPECT_EQ(results[2].artworkTemplate, std::nullopt);
}

TEST(Artwork, AddressesAtASize) {
    SearchResult itunes = hit("a", "b");
    itunes.artworkTemplate =
        itunesArtworkTemplate("https://is1-ssl.mzstatic.com/i/t/100x100bb.jpg");
    EXPECT_EQ(artworkAt(itunes, 120), "https://is1-ssl.mzstatic.com/i/t/120x120bb.jpg");
    // A fractional size becomes a whole number, since it is written into the address as text.
    EXPECT_EQ(artworkAt(itunes, 119.5), "https://is1-ssl.mzstatic.com/i/t/120x120bb.jpg");
    // Without a size the import asks for 3000 pixels from iTunes and, further down, 1000 from
    // Deezer. An explicit size replaces that default.
    EXPECT_EQ(coverAddressForImport(itunes), "https://is1-ssl.mzstatic.com/i/t/3000x3000bb.jpg");
    EXPECT_EQ(coverAddressForImport(itunes, 600), "https://is1-ssl.mzstatic.com/i/t/600x600bb.jpg");

    SearchResult deezer = hit("a", "b", "deezer");
    deezer.artworkTemplate = deezerArtworkTemplate(
        "https://cdn-images.dzcdn.net/images/cover/f/500x500-000000-80-0-0.jpg");
    EXPECT_EQ(coverAddressForImport(deezer),
              "https://cdn-images.dzcdn.net/images/cover/f/1000x1000-000000-80-0-0.jpg");

    SearchResult none = hit("a", "b", "itunes", std::nullopt, false);
    // Without a template there is no address at all, as opposed to an empty one.
    EXPECT_EQ(artworkAt(none, 120), std::nullopt);

    struct Case {
        const char* url;
        std::optional<std::string> itunesTemplate;
    };
    // The pattern must match up to the end of the address, so a query string after the extension
    // rules it out. Letter case is ignored in matching: 60X60BB becomes a lower-case
    // {size}x{size}bb while Png is kept. The remaining rows lack the bb, lack the first number or
    // have another extension.
    const Case cases[] = {
        {"https://a/b/100x100bb.jpg", "https://a/b/{size}x{size}bb.jpg"},
        {"https://a/b/60X60BB.Png", "https://a/b/{size}x{size}bb.Png"},
        {"https://a/b/100x100bb.jpg?x=1", std::nullopt},
        {"https://a/b/100x100.jpg", std::nullopt},
        {"https://a/b/x100bb.jpg", std::nullopt},
        {"https://a/b/100x100bb.webp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(itunesArtworkTemplate(c.url), c.itunesTemplate) << c.url;
}

TEST(SearchUrls, QueryKeysAreEncodedWhateverTheyHold) {
    SearchOptions options;
    options.limit = 12;
    options.country = "ES";
    // A space becomes a plus, and the separators &, #, = and % are escaped so that the text cannot
    // end its own parameter or start another. The ö is two UTF-8 bytes and therefore two escapes.
    EXPECT_EQ(itunesSearchUrl("http://h", "AC/DC & Björk #1 = 100%", options),
              "http://h/search?term=AC%2FDC+%26+Bj%C3%B6rk+%231+%3D+100%25&media=music&entity=song"
              "&limit=12&country=ES");
    options.kind = "album";
    // Without a country the parameter is left out, not sent empty.
    options.country.reset();
    EXPECT_EQ(itunesSearchUrl("http://h", "a\nb", options),
              "http://h/search?term=a%0Ab&media=music&entity=album&limit=12");
    // The options still say "album" here, yet the Deezer address carries just the text and the
    // limit.
    EXPECT_EQ(deezerSearchUrl("http://h", "x?y", options), "http://h/search?q=x%3Fy&limit=12");
}

TEST(Ranking, TextsAreNormalisedAndCutIntoTokens) {
    EXPECT_EQ(normalizeText("Canción ÁCIDA Ñu"), "cancion acida nu");
    // Punctuation separates tokens and single characters are dropped, so neither the 1 of "Cap.1"
    // nor the final "a" is left.
    EXPECT_EQ(searchTokens("Rosalía - Malamente (Cap.1: Augurio) a"),
              (std::vector<std::string>{"rosalia", "malamente", "cap", "augurio"}));
    // Text with no Latin letters or digits gives no tokens at all. The zero score and the "|" key
    // in the tests below follow from this.
    EXPECT_TRUE(searchTokens("宇多田ヒカル").empty());
}

TEST(Ranking, ScoresFollowTheQuery) {
    struct Case {
        const char* name;
        SearchResult result;
        const char* query;
        double score;
    };
    // The bracketed live title scores 19 for a plain query: it keeps 20 for the word found, 5 for
    // the title and 1 for artwork, then loses 4 × 1/2 because one of its two words was not asked
    // for and 5 for the variant word. Asking for "live" removes both losses, but no title bonus
    // applies, so 21 remain. A variant word in the album costs the same 5. A query without tokens
    // gives 0, without even the artwork point.
    const std::vector<Case> cases{
        // 20 (all found) + 8 × 1/2 (artist) + 0 title bonus - 4 × 0/1 + 1 artwork.
        {"title and artist", hit("Malamente", "Rosalía"), "rosalia malamente", 25},
        // 20 + 4 + 5 + 1.
        {"exact title", hit("Malamente", "Rosalía"), "malamente", 30},
        {"live without live", hit("Malamente (Live)", "Rosalía"), "malamente", 20 + 5 - 2 - 5 + 1},
        {"live with live", hit("Malamente (Live)", "Rosalía"), "malamente live", 20 + 1},
        {"variant word in the album", hit("Malamente", "Rosalía", "itunes", "Karaoke Hits"),
         "malamente", 30 - 5},
        {"no artwork", hit("Malamente", "Rosalía", "itunes", std::nullopt, false), "malamente", 29},
        {"no tokens in the query", hit("Malamente", "Rosalía"), "¡¿!", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(scoreResult(c.result, c.query), c.score) << c.name;
}

TEST(Ranking, DuplicateKeys) {
    struct Case {
        SearchResult result;
        const char* key;
    };
    // The key is artist|title after normalising, with a bracketed suffix or whatever follows a
    // hyphen cut off. The cut needs no spaces around the hyphen, so "A-ha Song" shrinks to "a".
    // Names without Latin letters leave both halves empty.
    const std::vector<Case> cases{
        {hit("Canción (Remastered)", "Álvaro"), "alvaro|cancion"},
        {hit("Canción - En directo", "Álvaro"), "alvaro|cancion"},
        {hit("Canción [2019]", "ÁLVARO"), "alvaro|cancion"},
        {hit("A-ha Song", "Band"), "band|a"},
        {hit("宇多田", "ヒカル"), "|"},
    };
    for (const auto& c : cases) EXPECT_EQ(duplicateKey(c.result), c.key) << c.result.title;
}

TEST(Ranking, MergedListKeepsTheBestOfEachSongInScoreOrder) {
    // Three of the four share the key rosalia|malamente. The plain Deezer title scores 25 for this
    // query, as in the score table, and the live one 20 + 4 - 2 - 5 + 1 = 18, so a later entry has
    // to replace an earlier one.
    const std::vector<SearchResult> all{
        hit("Malamente (Live)", "Rosalía"),                  // itunes, loses 5 for "live"
        hit("Otra", "Rosalía"),                              // itunes
        hit("Malamente", "Rosalía", "deezer"),               // the same song, better scored
        hit("Malamente - Remastered", "Rosalía", "deezer"),  // same key again
    };
    // The last argument caps the length of the merged list; 20 is more than there is to return.
    const auto ranked = rankResults(all, "rosalia malamente", 20);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].title, "Malamente");
    EXPECT_EQ(ranked[0].provider, "deezer");
    EXPECT_EQ(ranked[1].title, "Otra");

    EXPECT_EQ(rankResults(all, "rosalia malamente", 1).size(), 1u);
}

TEST(Ranking, ResultsWithoutLatinLettersCollapseIntoTheFirst) {
    const std::vector<SearchResult> all{hit("東京", "歌手"), hit("大阪", "歌手"),
                                        hit("Kyoto", "Band")};
    // A query of no tokens scores everything 0: the catalogue order stands.
    const auto ranked = rankResults(all, "東京", 20);
    // Both Japanese titles have the key "|" and count as one song although they differ. With equal
    // scores the entry seen first stays.
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].title, "東京");
    EXPECT_EQ(ranked[1].title, "Kyoto");
}

// Providers answering at once from a list, or failing.
class ListedCatalog : public CatalogProvider {
  public:
    ListedCatalog(std::string id, std::string label, CatalogAnswer answer)
        : id_(std::move(id)), label_(std::move(label)), answer_(std::move(answer)) {}
    std::string id() const override { return id_; }
    std::string label() const override { return label_; }
    void search(const std::string& query, const SearchOptions& options, Cancellation,
                CatalogDone done) override {
        queries.push_back(query);
        lastOptions = options;
        // The callback runs before search returns, so searchCatalogs has to cope with a catalogue
        // that finishes while others have not been asked yet.
        done(answer_);
    }
    std::vector<std::string> queries;
    SearchOptions lastOptions;

  private:
    std::string id_, label_;
    CatalogAnswer answer_;
};

TEST(Search, AFailingCatalogueIsNamedAndTheOtherStillAnswers) {
    ListedCatalog itunes("itunes", "Apple Music", {{}, "127.0.0.1 respondió 500"});
    ListedCatalog deezer("deezer", "Deezer",
                         {{hit("Malamente", "Rosalía", "deezer")}, std::nullopt});
    std::optional<SearchOutcome> outcome;
    // Both catalogues answer at once, so outcome is filled when this call returns and capturing it
    // by reference is enough.
    searchCatalogs({&itunes, &deezer}, "  malamente  ", {}, {},
                   [&](SearchOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    // Spaces around the text are removed before the catalogues see it.
    EXPECT_EQ(itunes.queries, std::vector<std::string>{"malamente"});
    ASSERT_EQ(outcome->results.size(), 1u);
    // A failure carries the catalogue's label, not its id, and the reason is passed on unchanged.
    // The JSON form puts that same label under "provider".
    EXPECT_EQ(outcome->failed,
              (std::vector<CatalogFailure>{{"Apple Music", "127.0.0.1 respondió 500"}}));
    EXPECT_EQ(dumpCompact(toJson(*outcome)["failed"]),
              R"([{"provider":"Apple Music","reason":"127.0.0.1 respondió 500"}])");

    ListedCatalog down("deezer", "Deezer", {{}, "sin red"});
    searchCatalogs({&itunes, &down}, "x", {}, {}, [&](SearchOutcome o) { outcome = o; });
    // When both catalogues fail there is still an outcome, with no results and the failures in the
    // order the catalogues were given.
    ASSERT_EQ(outcome->failed.size(), 2u);
    EXPECT_EQ(outcome->failed[0].provider, "Apple Music");
    EXPECT_EQ(outcome->failed[1].provider, "Deezer");
    EXPECT_TRUE(outcome->results.empty());
}

TEST(SearchResultJson, UsesTheRecordsFieldNamesAndNulls) {
    SearchResult r = hit("T", "A", "deezer", std::nullopt, false);
    r.durationMs = 224000;
    // Absent optional values are written as null and not left out, so a reader finds the same set
    // of keys in each record. The comparison is on text, so it fixes the order of the keys as
    // well.
    EXPECT_EQ(dumpCompact(toJson(r)),
              R"({"provider":"deezer","providerId":"1","kind":"song","title":"T","artist":"A",)"
              R"("album":null,"releaseDate":null,"durationMs":224000,"genre":null,)"
              R"("artworkTemplate":null,"externalUrl":null})");
}

}  // namespace
}  // namespace murafel
