/*
 * Imports search results as releases with their covers, without a network: a port answers
 * downloads from a table of addresses, while the images go through the real decoder. Each import
 * test fills the table, runs importRelease to its end with waitFor and checks the asset, the
 * release and the style, or the message of the failure. The table is keyed by the final address,
 * so a wrongly filled template ends as a connection error. The last test calls decodeCover
 * directly for its pixel format and its size bound.
 */
#include "release/cover_import.h"

#include <gtest/gtest.h>

#include <map>

#include "covers.h"
#include "release/cover_decoding.h"
#include "wait_for.h"

namespace murafel {
namespace {

using testing::waitFor;

// Answers from a table; decodes with the real decoder.
class TablePort : public ImportPort {
  public:
    std::map<std::string, HttpResponse> answers;
    std::vector<std::string> asked;
    Async<HttpResponse> fetchBytes(const std::string& url, Cancellation) override {
        return asyncNow([&] {
            asked.push_back(url);
            const auto it = answers.find(url);
            // An address missing from the table acts as an unreachable host, so a test gets a
            // network failure simply by leaving it out.
            if (it == answers.end())
                throw HttpError(HttpFailure::Network, "No se pudo conectar con x");
            return it->second;
        });
    }
    Async<std::optional<CoverImage>> decodeImage(const HttpBytes& bytes) override {
        return Async<std::optional<CoverImage>>::ready(decodeCover(bytes));
    }
};

HttpResponse ok(HttpBytes body) {
    HttpResponse r;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

// A complete iTunes song that the tests vary: the Deezer test changes the provider and the link,
// the failure test the artwork.
SearchResult itunesHit(std::string artworkTemplate) {
    SearchResult r;
    r.provider = "itunes";
    r.providerId = "1440";
    r.kind = "song";
    r.title = "Malamente";
    r.artist = "Rosalía";
    r.album = "El Mal Querer";
    r.releaseDate = "2018-05-30T07:00:00Z";
    r.artworkTemplate = std::move(artworkTemplate);
    r.externalUrl = "https://music.apple.com/t";
    return r;
}

// Returns "importado" when nothing is thrown, so a case that should fail and does not is reported
// by the comparison.
std::string failureOf(ImportPort& port, const SearchResult& result) {
    try {
        waitFor(importRelease(port, result));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "importado";
}

TEST(CoverImport, AnItunesPngCoverBecomesAJpegNamedAssetAndAnAppleMusicRelease) {
    TablePort port;
    const auto png = testing::solidPng(30, 20, QColor(200, 30, 30));
    port.answers["https://a.mzstatic.com/x/3000x3000bb.png"] = ok(png);
    const ImportedRelease imported =
        waitFor(importRelease(port, itunesHit("https://a.mzstatic.com/x/{size}x{size}bb.png")));
    const Asset& asset = *imported.asset;
    // Name and type are those of a JPEG whatever the bytes are: here a PNG was downloaded and is
    // kept unchanged, as the byte size and the comparison of the bytes below confirm.
    EXPECT_EQ(asset.path, "assets/portada-1440.jpg");
    EXPECT_EQ(asset.mimeType, "image/jpeg");
    EXPECT_EQ(asset.width, 30);
    EXPECT_EQ(asset.height, 20);
    EXPECT_EQ(asset.byteSize, static_cast<long long>(png.size()));
    EXPECT_EQ(asset.source,
              AssetSource(CoverSource{"itunes", "https://a.mzstatic.com/x/3000x3000bb.png"}));
    const Release& r = imported.release;
    EXPECT_EQ(r.provider, "appleMusic");
    EXPECT_EQ(r.providerId, "1440");
    EXPECT_EQ(r.title, "Malamente");
    EXPECT_EQ(r.albumName, "El Mal Querer");
    EXPECT_EQ(r.releaseDate, "2018-05-30T07:00:00Z");
    EXPECT_EQ(r.coverAssetId, asset.id);
    EXPECT_EQ(r.links, (ReleaseLinks{{"itunes", "https://music.apple.com/t"}}));
    EXPECT_EQ(imported.bytes, png);
    EXPECT_EQ(imported.style.textColor, "#ffffff");
    // 4c0b0b is 76, 11, 11: about 0.38 of each channel of the cover's 200, 30, 30, so a dark shade
    // of its own colour lies behind the white text.
    EXPECT_EQ(std::get<GradientBackground>(imported.style.background).gradient.stops[0].color,
              "#4c0b0b");
}

TEST(CoverImport, ADeezerHitIsAManualReleaseWithItsPageAndA1000PixelCover) {
    TablePort port;
    // Only the 1000 pixel address is in the table; asking Deezer for 3000, as for iTunes, would
    // fail as a network error.
    port.answers["https://e-cdns-images.dzcdn.net/c/1000x1000-000000-80-0-0.jpg"] =
        ok(testing::encoded(testing::syntheticCover(64), "JPEG"));
    SearchResult hit =
        itunesHit("https://e-cdns-images.dzcdn.net/c/{size}x{size}-000000-80-0-0.jpg");
    hit.provider = "deezer";
    hit.externalUrl = "https://www.deezer.com/track/1";
    const ImportedRelease imported = waitFor(importRelease(port, hit));
    EXPECT_EQ(imported.release.provider, "manual");
    EXPECT_EQ(imported.release.links, (ReleaseLinks{{"deezer", "https://www.deezer.com/track/1"}}));
    // A hit without a page still imports; it just has no links.
    hit.externalUrl.reset();
    EXPECT_TRUE(waitFor(importRelease(port, hit)).release.links.empty());
}

TEST(CoverImport, FailuresSayWhatWentWrong) {
    TablePort port;
    port.answers["https://a.mzstatic.com/missing/3000x3000bb.jpg"] = HttpResponse{404, {}, "", ""};
    port.answers["https://a.mzstatic.com/text/3000x3000bb.jpg"] = ok({'h', 'o', 'l', 'a'});
    port.answers["https://a.mzstatic.com/huge/3000x3000bb.jpg"] =
        ok(testing::claimedHugePng(30000, 30000));
    // Decodes correctly but has alpha 0 throughout, so it gets a message of its own instead of the
    // decoding one.
    port.answers["https://a.mzstatic.com/clear/3000x3000bb.jpg"] =
        ok(testing::solidPng(8, 8, QColor(10, 10, 10, 0)));
    struct Case {
        // Empty means a hit with no artwork at all, which must fail before any download.
        std::optional<std::string> artwork;
        const char* message;
    };
    const Case cases[] = {
        {std::nullopt, "\"Malamente\" no tiene portada disponible"},
        {"https://a.mzstatic.com/missing/{size}x{size}bb.jpg",
         "No se pudo descargar la portada (404)"},
        {"https://a.mzstatic.com/offline/{size}x{size}bb.jpg",
         "No se pudo descargar la portada (No se pudo conectar con x)"},
        {"https://a.mzstatic.com/text/{size}x{size}bb.jpg",
         "La portada descargada no se pudo decodificar"},
        {"https://a.mzstatic.com/huge/{size}x{size}bb.jpg",
         "La portada descargada no se pudo decodificar"},
        {"https://a.mzstatic.com/clear/{size}x{size}bb.jpg",
         "La imagen es totalmente transparente"},
    };
    for (const auto& c : cases) {
        SearchResult hit = itunesHit("");
        hit.artworkTemplate = c.artwork;
        EXPECT_EQ(failureOf(port, hit), c.message);
    }
}

TEST(CoverDecoding, GivesStraightRgbaAndRefusesClaimsPastTheBound) {
    const auto png = testing::solidPng(3, 2, QColor(10, 20, 30, 128));
    const auto cover = decodeCover(png);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->width, 3);
    EXPECT_EQ(cover->height, 2);
    // 3 by 2 pixels of 4 bytes make 24, with no padding at the end of a row.
    ASSERT_EQ(cover->rgba.size(), 24u);
    // Alpha 128 tells the two forms apart: premultiplied, the colours would be about 5, 10, 15 and
    // not 10, 20, 30.
    EXPECT_EQ((std::vector<int>{cover->rgba[0], cover->rgba[1], cover->rgba[2], cover->rgba[3]}),
              (std::vector<int>{10, 20, 30, 128}));
    // native must hold a QImage; any_cast on a pointer gives null for another type.
    EXPECT_NE(std::any_cast<QImage>(&cover->native), nullptr);

    EXPECT_FALSE(decodeCover(testing::claimedHugePng(30000, 30000)));
    // 50 by 50 is 2500 pixels, so the bound is inclusive: a limit of 2499 refuses the image and
    // 2500 accepts it.
    EXPECT_FALSE(decodeCover(testing::solidPng(50, 50, Qt::red), 2499));
    EXPECT_TRUE(decodeCover(testing::solidPng(50, 50, Qt::red), 2500));
    EXPECT_FALSE(decodeCover({}));
}

}  // namespace
}  // namespace murafel
