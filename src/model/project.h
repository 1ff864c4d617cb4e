#pragma once

// The project: the one document the user edits.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/artboard.h"
#include "model/element.h"
#include "model/element_list.h"
#include "model/shared.h"
#include "model/time.h"

namespace murafel {

struct UserFileSource {
    std::string originalName;
    bool operator==(const UserFileSource&) const = default;
};
struct CoverSource {
    std::string provider;
    std::string remoteUrl;
    bool operator==(const CoverSource&) const = default;
};
using AssetSource = std::variant<UserFileSource, CoverSource>;

struct Asset {
    std::string id;
    std::string path;
    std::string mimeType;
    int width = 0;
    int height = 0;
    long long byteSize = 0;
    AssetSource source;
    bool operator==(const Asset&) const = default;
};
using AssetPtr = Shared<Asset>;
using AssetMap = std::map<std::string, AssetPtr, std::less<>>;

// MIME type from a file name's extension, case-insensitive.
std::string mimeTypeForFileName(std::string_view fileName);
// The text after the last "/" or "\".
std::string baseName(std::string_view path);

struct LibraryItem {
    std::string id;
    ElementPtr element;
    Time addedAt;
    bool operator==(const LibraryItem&) const = default;
};
using LibraryItemPtr = Shared<LibraryItem>;

struct BackgroundMeta {
    std::string derivedFromAssetId;
    bool autoDerived = true;  // stored as "auto"
    bool operator==(const BackgroundMeta&) const = default;
};

// A link of a release: catalogue id and address, in stored order.
using ReleaseLinks = std::vector<std::pair<std::string, std::string>>;

struct Release {
    std::string provider;
    std::string providerId;
    std::string title;
    std::string artist;
    std::optional<std::string> albumName;
    std::optional<std::string> releaseDate;
    std::optional<std::string> coverAssetId;
    ReleaseLinks links;
    bool operator==(const Release&) const = default;
};
using ReleasePtr = Shared<Release>;  // null when the project has no release

struct UnsavedLocation {
    bool operator==(const UnsavedLocation&) const = default;
};
struct LocalLocation {
    std::string path;
    bool operator==(const LocalLocation&) const = default;
};
struct DriveLocation {
    std::string fileId;
    std::optional<std::string> headRevisionId;
    Time lastSyncedAt;
    bool operator==(const DriveLocation&) const = default;
};
// Where an open project lives; run-time state, never stored with the document.
using StorageLocation = std::variant<UnsavedLocation, LocalLocation, DriveLocation>;

using ArtboardList = std::vector<ArtboardPtr>;
using Library = std::vector<LibraryItemPtr>;

struct Project {
    std::string id;
    std::optional<std::string> name;  // none means untitled
    Time createdAt;
    Time updatedAt;
    ElementList elements;  // painting order; holds the id → position index
    ArtboardList artboards;
    std::string primaryArtboardId;
    Shared<AssetMap> assets = Shared<AssetMap>::make({});
    Shared<Library> library = Shared<Library>::make({});
    ReleasePtr release;
    std::optional<BackgroundMeta> backgroundMeta;
    double loopDurationMs = 2000;
    std::optional<std::string> templateId;
    StorageLocation storage;

    bool operator==(const Project&) const = default;
};
using ProjectPtr = Shared<Project>;

inline constexpr std::string_view kUntitledName = "Sin título";

struct NewProjectOptions {
    std::optional<Ratio> ratio;
    std::optional<Orientation> orientation;
    std::optional<Background> background;
    std::optional<std::string> name;
    std::optional<Time> now;
};
Project newProject(const NewProjectOptions& options = {});

std::string uniqueProjectName(const std::optional<std::string>& wanted,
                              const std::vector<std::string>& taken);

// The primary artboard, or MurafelError "Proyecto {id} sin artboard principal".
const ArtboardPtr& primaryArtboard(const Project& project);
const ArtboardPtr* findArtboard(const Project& project, std::string_view id);
std::optional<std::size_t> artboardPosition(const Project& project, std::string_view id);
const ElementPtr* elementById(const Project& project, std::string_view id);

// The record without run-time state: what document.json holds.
Project storedForm(const Project& project);

}  // namespace murafel
