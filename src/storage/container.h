#pragma once

// The .murafel container: a ZIP archive holding the manifest, the document, the history, the
// images, the thumbnail and the save points' previews.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "document/history.h"
#include "model/error.h"
#include "model/json.h"
#include "storage/bytes.h"
#include "storage/file_io.h"

namespace murafel {

inline constexpr int kSchemaVersion = 6;
inline constexpr std::string_view kFileExtension = "murafel";
inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDocumentEntry = "document.json";
inline constexpr std::string_view kHistoryEntry = "history.ndjson";
inline constexpr std::string_view kThumbnailEntry = "thumbnail.png";
inline constexpr std::string_view kAssetPrefix = "assets/";
inline constexpr std::string_view kPreviewPrefix = "versions/";

// What a container may hold, checked from its directory before anything is inflated or copied.
// A project is a few text entries and the pictures it shows; a file far beyond that is a bomb
// or damage, and opening it would fill the disk and the memory of whoever opens it.
//
// The whole content, uncompressed: every save and every Drive upload packs the project into
// one buffer in memory (with the archive beside it), after every change, so past a gigabyte a
// project could no longer be saved or synced comfortably; real ones, a few covers and photos
// with their history, stay in the tens of megabytes.
inline constexpr std::uint64_t kMaxContainerSize = std::uint64_t{1} << 30;  // 1 GiB
// One picture: the largest image file the app imports.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{256} << 20;  // 256 MiB
// The pixels an image may declare: the largest surface the renderer draws. The image readers
// refuse by default to allocate more than a few hundred megabytes for one picture, which at any
// depth is at most that many pixels, so a picture past it could never be shown, whatever its
// bytes.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{16384} * 16384;
// The thumbnail is read whole into memory; the app writes it 360 pixels on its long side, a
// few hundred kilobytes at most.
inline constexpr std::uint64_t kMaxThumbnailBytes = std::uint64_t{16} << 20;  // 16 MiB

struct Manifest {
    long long schemaVersion = kSchemaVersion;
    std::string appVersion;
    Time createdAt;
    Time updatedAt;
    std::string projectId;
    long long snapshotSeq = 0;
    std::vector<SavePoint> savePoints;
    // Fields this version does not know, kept in their order and written back after the others.
    Json unknown = Json::object();
    bool operator==(const Manifest&) const = default;
};

Json toJson(const Manifest& manifest);
// Lenient: a missing snapshotSeq is 0, missing savePoints an empty list; fields of a type this
// version cannot read take their defaults.
Manifest manifestFromJson(const Json& json);

using NamedBytes = std::vector<std::pair<std::string, Bytes>>;

// An image of a container, read when it is wanted: a project's images are copied into the
// working store one piece at a time and never all held in memory at once.
class BundleFile {
  public:
    // Bytes already in memory.
    BundleFile(std::string name, Bytes bytes);
    // Reads through `copy`, which throws CorruptFileError when the entry turns out damaged.
    BundleFile(std::string name, std::uint64_t size, std::function<void(const ByteSink&)> copy);

    const std::string& name() const { return name_; }  // after its prefix
    std::uint64_t size() const { return size_; }
    void copyTo(const ByteSink& sink) const { copy_(sink); }
    Bytes read() const;

  private:
    std::string name_;
    std::uint64_t size_ = 0;
    std::function<void(const ByteSink&)> copy_;
};

using BundleFiles = std::vector<BundleFile>;
NamedBytes readAll(const BundleFiles& files);

struct ProjectBundle {
    Manifest manifest;                  // schemaVersion set to 6
    Project document;                   // migrated, checked, elementIndex rebuilt; storage unsaved
    std::vector<HistoryEntry> history;  // operations migrated; unreadable lines skipped
    std::size_t skippedHistoryLines = 0;  // how many lines of history.ndjson were unreadable
    BundleFiles assets;                   // by asset id: those an element, a background or the
                         // release's cover shows, now or at any step of the history
    std::optional<Bytes> thumbnail;
    BundleFiles previews;  // by file name (after "versions/"): those a save point names
};

class MurafelFileError : public MurafelError {
  public:
    explicit MurafelFileError(const std::string& message, std::string name = "MurafelFileError")
        : MurafelError(message, std::move(name)) {}
};

// "El archivo .murafel está dañado: {detail}".
class CorruptFileError : public MurafelFileError {
  public:
    explicit CorruptFileError(const std::string& detail);
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

class NewerSchemaError : public MurafelFileError {
  public:
    NewerSchemaError(double fileVersion, int supportedVersion = kSchemaVersion);
    double fileVersion() const { return fileVersion_; }
    int supportedVersion() const { return supportedVersion_; }

  private:
    double fileVersion_;
    int supportedVersion_;
};

// The container's bytes; `packedAt` gives the entries' DOS modification time (local time).
Bytes pack(const Manifest& manifest, const Project& document,
           const std::vector<HistoryEntry>& history, const NamedBytes& assets,
           const std::optional<Bytes>& thumbnail, const NamedBytes& previews,
           Time packedAt = nowTime());

// Hands each image entry of a container to `each`, by its whole entry name ("assets/…",
// "thumbnail.png", "versions/…") in the container's order: the bytes need live only for the
// call, so images can be read one at a time.
using PackImage =
    std::function<void(std::string_view entryName, std::span<const std::uint8_t> bytes)>;
using PackImages = std::function<void(const PackImage& each)>;
// The same container written front to back into `sink`, with its images as `images` gives them.
void packTo(const ByteSink& sink, const Manifest& manifest, const Project& document,
            const std::vector<HistoryEntry>& history, const PackImages& images,
            Time packedAt = nowTime());

struct UnpackOptions {
    // Inflates and checks every entry first, so that a damaged one fails before anything is
    // copied. Off for readers that only want the project's summary: then nothing of an image is
    // inflated but its header, and a damaged image fails only when its bytes are copied.
    bool verifyEntries = true;
};

// Reads, migrates and checks a container. Throws CorruptFileError or NewerSchemaError: for a
// container whose content passes kMaxContainerSize, and for an image the project shows that
// passes kMaxImageBytes or declares more than kMaxImagePixels. A thumbnail or a preview past
// those bounds is left out, as a missing one would be. Images are only kept as references into
// the container, whose bytes the bundle holds.
ProjectBundle unpack(Bytes container, const UnpackOptions& options = {});

// True for "versions/" followed by one file name the working store can hold: the only entries a
// save point's preview may name, so that removing a preview can never remove anything else.
bool isPreviewEntryName(std::string_view name);

// "image/webp", "image/jpeg" or "image/png" from the text after the last "." (lower case);
// anything else is "image/webp".
std::string previewMimeType(std::string_view entryName);

}  // namespace murafel
