#pragma once

// Decoding a downloaded cover with Qt's readers, within a bound: a crafted file that claims an
// enormous size is refused from its header, before any pixel memory is taken.

#include <cstdint>
#include <optional>

#include "release/cover_import.h"

namespace murafel {

// 25 megapixels: five times a 3000 × 3000 cover, about 100 MB per decoded copy.
inline constexpr std::int64_t kMaxCoverPixels = 25'000'000;

// The pixels in straight RGBA (for the palette) and the image in the painting format (for the
// canvas); none when the bytes are not an image or it is too large.
std::optional<CoverImage> decodeCover(const HttpBytes& bytes,
                                      std::int64_t maxPixels = kMaxCoverPixels);

// The import port of the application: covers over the program's HTTP client, decoded off the
// interface's thread while its event loop keeps running.
class NetImportPort : public ImportPort {
  public:
    explicit NetImportPort(HttpClient& http) : http_(http) {}
    Async<HttpResponse> fetchBytes(const std::string& url, Cancellation cancel) override;
    // On a worker: a cover may take a good while to decode.
    Async<std::optional<CoverImage>> decodeImage(const HttpBytes& bytes) override;

  private:
    HttpClient& http_;
};

}  // namespace murafel
