/*
 * Carries one search result through download, decoding and palette to the records of a project.
 * importRelease is a coroutine that waits twice, for the bytes and for the decoded image, and
 * keeps all it gathers in its own frame until it returns everything in one piece. Each failure
 * leaves by an exception before that point.
 */
#include "release/cover_import.h"

#include "model/ids.h"

namespace murafel {

Release releaseFor(const SearchResult& result, const std::optional<std::string>& coverAssetId) {
    Release release;
    // Only "itunes" has a provider value of its own here; a Deezer result is recorded as "manual",
    // while its link below still carries "deezer".
    release.provider = result.provider == "itunes" ? "appleMusic" : "manual";
    release.providerId = result.providerId;
    release.title = result.title;
    release.artist = result.artist;
    release.albumName = result.album;
    release.releaseDate = result.releaseDate;
    release.coverAssetId = coverAssetId;
    if (result.externalUrl) release.links.push_back({result.provider, *result.externalUrl});
    return release;
}

// The result is taken by value because the coroutine reads it again after each wait, when the
// caller's own object may be gone.
Async<ImportedRelease> importRelease(ImportPort& port, SearchResult result, Cancellation cancel) {
    const auto address = coverAddressForImport(result, kImportCoverSize);
    if (!address) throw MurafelError("\"" + result.title + "\" no tiene portada disponible");

    HttpResponse response;
    try {
        response = co_await port.fetchBytes(*address, std::move(cancel));
    } catch (const HttpError& e) {
        // A cancellation passes through unchanged, so the caller can tell it from a failed
        // download, which becomes a message for the user.
        if (e.failure() == HttpFailure::Cancelled) throw;
        throw MurafelError("No se pudo descargar la portada (" + std::string(e.what()) + ")");
    }
    if (!response.ok())
        throw MurafelError("No se pudo descargar la portada (" + std::to_string(response.status) +
                           ")");

    auto image = co_await port.decodeImage(response.body);
    if (!image) throw MurafelError("La portada descargada no se pudo decodificar");
    const CoverStyle style = styleFromPalette(extractPalette(image->rgba));

    Asset asset;
    asset.id = newId();
    // Catalogues serve JPEG or PNG; the name and type stay those of a JPEG either way.
    asset.path = "assets/portada-" + result.providerId + ".jpg";
    asset.mimeType = "image/jpeg";
    asset.width = image->width;
    asset.height = image->height;
    // The size is read while the response still holds the body, which is moved out in the return
    // below.
    asset.byteSize = static_cast<long long>(response.body.size());
    asset.source = CoverSource{result.provider, *address};
    const std::string assetId = asset.id;
    co_return ImportedRelease{releaseFor(result, assetId), AssetPtr::make(std::move(asset)),
                              std::move(response.body), std::move(*image), style};
}

}  // namespace murafel
