/*
 * Chooses an answer by the request's path: a replacement registered for it comes first, then the
 * two search endpoints, then the cover prefix, and the rest get a 404. The query is not looked at,
 * so a search gets the same songs whatever it asks for. Cover links in the answers are built from
 * the server's own base, which leads a client that follows them back to this server.
 */
#pragma once

// A catalogue of the test's own on 127.0.0.1: iTunes-shaped answers under "/itunes",
// Deezer-shaped ones under "/deezer" and covers under "/covers", each replaceable by a fault.

#include <map>
#include <string>

#include "covers.h"
#include "model/json.h"
#include "net/test_http_server.h"

namespace murafel::testing {

inline std::string itunesAnswer(const std::string& base) {
    Json item{{"wrapperType", "track"},
              {"trackId", 1440},
              {"trackName", "Malamente"},
              {"artistName", "Rosalía"},
              {"collectionName", "El Mal Querer"},
              {"releaseDate", "2018-05-30T07:00:00Z"},
              {"trackTimeMillis", 150000},
              {"primaryGenreName", "Pop"},
              {"trackViewUrl", "https://music.apple.com/es/album/1440"},
              {"artworkUrl100", base + "/covers/itunes/1440/100x100bb.png"}};
    Json other = item;
    other["trackId"] = 1441;
    other["trackName"] = "Pienso en tu mirá";
    return dumpCompact(Json{{"resultCount", 2}, {"results", Json::array({item, other})}});
}

inline std::string deezerAnswer(const std::string& base) {
    // Same title as the first iTunes song, with the artist in capitals and 150 seconds for its
    // 150000 milliseconds, so a search over both catalogues can merge the two.
    Json item{{"id", 3135556},
              {"title", "Malamente"},
              {"duration", 150},
              {"link", "https://www.deezer.com/track/3135556"},
              {"artist", {{"name", "ROSALÍA"}}},
              {"album",
               {{"title", "El Mal Querer"},
                {"cover_xl", base + "/covers/deezer/1000x1000-000000-80-0-0.jpg"}}}};
    Json live = item;
    live["id"] = 3135557;
    live["title"] = "Bagdad (Live)";
    return dumpCompact(Json{{"data", Json::array({item, live})}, {"total", 2}});
}

// The path of a request without its query.
inline std::string pathOf(const RecordedRequest& r) {
    // Without a '?' find gives npos, and substr then keeps the whole target.
    return r.target.substr(0, r.target.find('?'));
}

class CatalogServer {
  public:
    TestHttpServer http;
    // Answers by path (without the query) that replace the catalogue's own.
    std::map<std::string, Answer> overrides;
    // One picture serves for all cover paths, whatever size the path names.
    std::vector<std::uint8_t> cover = encoded(syntheticCover(300), "PNG");

    CatalogServer() {
        http.setHandler([this](const RecordedRequest& r) { return answer(r); });
    }
    std::string base() const { return http.base(); }
    std::string itunesBase() const { return base() + "/itunes"; }
    std::string deezerBase() const { return base() + "/deezer"; }

  private:
    Answer answer(const RecordedRequest& r) {
        const std::string path = pathOf(r);
        // Looked up on each request, so a test can change a fault between two searches.
        if (const auto it = overrides.find(path); it != overrides.end()) return it->second;
        if (path == "/itunes/search") return json(itunesAnswer(base()));
        if (path == "/deezer/search") return json(deezerAnswer(base()));
        if (path.starts_with("/covers/")) {
            Answer a;
            a.contentType = path.ends_with(".png") ? "image/png" : "image/jpeg";
            a.body.assign(cover.begin(), cover.end());
            return a;
        }
        return json(R"({"error":"no existe"})", 404);
    }
};

}  // namespace murafel::testing
