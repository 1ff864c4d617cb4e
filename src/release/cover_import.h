#pragma once

// Importing one search result: its cover downloaded at a large size and decoded, its palette
// turned into a style, and the asset and release records the project will hold.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/project.h"
#include "net/http.h"
#include "release/palette.h"
#include "release/search.h"

namespace murafel {

// Covers past this are refused.
inline constexpr std::size_t kMaxCoverBytes = 50 * kMiB;

struct CoverImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, sRGB, rows top to bottom
    std::any native;                 // the graphics engine's own image, for painting
};

// The services the import needs: the application's over HTTP and Qt's decoders, a test's in
// memory.
class ImportPort {
  public:
    virtual ~ImportPort() = default;
    // The answer whatever its status; fails with HttpError when there is none.
    virtual Async<HttpResponse> fetchBytes(const std::string& url, Cancellation cancel) = 0;
    // None when the bytes are not an image, or one too large to decode safely.
    virtual Async<std::optional<CoverImage>> decodeImage(const HttpBytes& bytes) = 0;
};

struct ImportedRelease {
    Release release;
    AssetPtr asset;
    HttpBytes bytes;
    CoverImage image;
    CoverStyle style;
};

// The size asked of the catalogue; each catalogue serves at most its own largest.
inline constexpr double kImportCoverSize = 3000;

// Downloads, decodes and reads the cover's palette. Fails with "\"{title}\" no tiene portada
// disponible", "No se pudo descargar la portada ({status or reason})", "La portada descargada
// no se pudo decodificar", or the palette's own failures; nothing is changed on failure.
Async<ImportedRelease> importRelease(ImportPort& port, SearchResult result,
                                     Cancellation cancel = {});

// The release record a result gives once its cover is the asset `coverAssetId`.
Release releaseFor(const SearchResult& result, const std::optional<std::string>& coverAssetId);

}  // namespace murafel
