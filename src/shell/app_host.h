#pragma once

// The editor host the application runs with: the working area in the data folder, the recent
// list, native dialogs, user files admitted through the allow-list, and Qt's image decoding.
// Thumbnails and version previews go through hooks, which default to the renderer's own and
// which tests may replace.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/editor_host.h"
#include "net/qt_http_client.h"
#include "release/cover_decoding.h"
#include "release/search.h"
#include "shell/app_drive_host.h"
#include "shell/file_dialogs.h"
#include "shell/file_permissions.h"
#include "shell/image_registry.h"
#include "storage/project_store.h"
#include "storage/recents.h"

namespace murafel {

// Reading, writing or deleting a user's file failed; the message carries the platform's reason.
class UserFileError : public MurafelError {
  public:
    explicit UserFileError(const std::string& message) : MurafelError(message, "UserFileError") {}
};

struct RenderHooks {
    // PNG of the primary artboard at time 0, long side 360 pixels; throws when it cannot.
    std::function<Bytes(const Project&)> thumbnail;
    // WebP of the primary artboard, long side 320 pixels, quality 80.
    std::function<std::optional<PreviewImage>(const Project&)> versionPreview;
};

// Thumbnails and previews drawn by the renderer.
RenderHooks defaultRenderHooks();

// The largest image file Murafel reads; camera pictures and covers are far below it.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t(256) << 20;

class AppHost : public EditorHost {
  public:
    AppHost(std::filesystem::path dataFolder, FileDialogs& dialogs, FileAllowList& allowList);

    // Empty hooks: updateThumbnail fails and renderVersionPreview gives none.
    void setRenderHooks(RenderHooks hooks) { hooks_ = std::move(hooks); }

    ImageRegistry& images() { return images_; }

    // Reading user files and decoding images run on a worker thread while the window's event
    // loop keeps going (painting, the busy bar), when the window turns this on. Off, as for the
    // command-line tool, they run in place.
    void setKeepInterfaceAlive(bool on) { keepAlive_ = on; }
    // For a host that shows no project (the command-line tool): the open project's images are
    // read and decoded only once something is drawn (a thumbnail, a preview, an export), so
    // opening a project with photographs costs no decoding.
    void setImagesWhenDrawn(bool on) { imagesWhenDrawn_ = on; }
    const Workspace& workspace() const { return workspace_; }

    ProjectStore storeFor(const std::string& projectId) override;
    std::vector<std::string> listWorkspaces() override;
    void deleteWorkspace(const std::string& projectId) override;
    std::string setAsideWorkspace(const std::string& projectId) override;
    // Into "murafel.log" in the data folder.
    void log(const std::string& line) override;
    std::shared_ptr<void> lockWorkspace(const std::string& projectId) override;

    std::vector<RecentEntry> loadRecents() override;
    void saveRecents(const std::vector<RecentEntry>& entries) override;

    // The store's "thumbnail.png" bytes (a PNG), or none.
    std::optional<Bytes> readThumbnail(const std::string& projectId) override;
    void updateThumbnail(OpenProject& project) override;
    std::optional<PreviewImage> renderVersionPreview(const Project& project) override;

    Async<std::optional<std::string>> pickProjectFile() override;
    Async<std::optional<std::string>> pickSaveLocation(const std::string& suggestedName) override;
    Async<std::optional<std::string>> pickImageFile() override;

    Async<Bytes> readProjectFile(const std::string& path) override;
    // With the interface kept alive: begins reading and unpacking the project file the window
    // was started with on a worker, and decoding its pictures, while the window is built. The
    // first readProjectBundle of that path takes the result (or its failure, as reading it then
    // would have failed); the file is admitted through the allow-list first, as when it is read.
    void preloadProjectFile(const std::string& path);
    Async<ProjectBundle> readProjectBundle(const std::string& path) override;
    // Writes "{path}.tmp" and renames it over the path, so the old file stays whole until the
    // new one is complete.
    void writeProjectFile(const std::string& path, const Bytes& bytes) override;
    void writeProjectFileFrom(const std::string& path, const ByteProducer& produce) override;
    // A missing file is not a failure.
    void deleteProjectFile(const std::string& path) override;
    Async<Bytes> readImageFile(const std::string& path) override;

    // Draws with the renderer and writes "{folder}/{file name}" through the allow-list, on a
    // worker when the interface is kept alive (its progress comes back to the interface thread).
    Async<std::optional<ExportResult>> exportArtboard(const Project& project,
                                                      const Artboard& artboard,
                                                      const ExportRequest& request,
                                                      const ExportProgressFn& onProgress) override;

    // The image is a QImage in premultiplied ARGB32, the format painting is fastest with. With
    // the interface kept alive, a large JPEG comes first as a quick picture of at most 1024
    // pixels for the canvas while the whole one decodes on a worker; width and height are always
    // the whole image's.
    Async<std::optional<DecodedImage>> decodeImage(const Bytes& bytes) override;
    // Takes a DecodedImage from decodeImage; anything else is refused. The image goes to the
    // renderer's shared cache under the asset id; a quick picture is replaced by the whole image
    // once it is decoded (the registry's onChanged says so).
    void putImage(const std::string& assetId, const DecodedImage& image) override;
    Async<void> loadImages(std::vector<ImageSource> images) override;
    // Over once every image still decoding is whole in the cache. Exports wait for it first:
    // files are never drawn from quick pictures.
    Async<void> finishImages();

  private:
    struct WholeImage;
    struct Prefetched;
    struct Preload;
    static std::optional<DecodedImage> decodeInPlace(const QByteArray& data, bool quickFirst);
    static std::vector<std::shared_ptr<Prefetched>> prefetchImages(const Bytes& container);
    void admitProjectFile(const std::string& path);
    std::vector<std::shared_ptr<Prefetched>> prefetched_;
    std::shared_ptr<Preload> preload_;
    void adoptWhole(const std::string& assetId, const std::shared_ptr<WholeImage>& whole);
    std::map<std::string, std::shared_ptr<WholeImage>> decoding_;
    QObject polls_;  // owns the timers that look for whole images; they go with the host

  public:
    // ==== Release import ====
    // The program's HTTP client, made on first use with the build's service addresses and the
    // environment's overrides; the catalogues over it (for the search box); and the import
    // port over it.
    HttpClient& http();
    std::vector<CatalogProvider*> catalogs();
    ImportPort& importPort() override;

    // Drive, when a Google client is configured (none otherwise).
    DriveHost* drive() override;
    // The same, with the sign-in and the keychain, for the command line.
    AppDriveHost* googleDrive() {
        drive();
        return drive_.get();
    }
    // How the sign-in opens Google's page; the desktop's browser unless set (the CLI prints it).
    void setBrowserOpener(std::function<bool(const std::string&)> opener) {
        browserOpener_ = std::move(opener);
    }
    // ==== End of release import ====

  private:
    Workspace workspace_;
    RecentList recents_;
    FileDialogs& dialogs_;
    FileAllowList& allowList_;
    ImageRegistry images_;
    RenderHooks hooks_ = defaultRenderHooks();

    // ==== Release import ====
    std::unique_ptr<QtHttpClient> http_;
    std::unique_ptr<Catalogs> catalogs_;
    std::unique_ptr<NetImportPort> importPort_;
    std::unique_ptr<AppDriveHost> drive_;
    bool driveChecked_ = false;
    std::function<bool(const std::string&)> browserOpener_;
    // ==== End of release import ====
    bool keepAlive_ = false;
    bool imagesWhenDrawn_ = false;
    std::vector<ImageSource> pendingImages_;  // the images waiting to be drawn
    // Finished at once: only a host that does not keep the interface alive holds images back.
    void loadPendingImages();
};

}  // namespace murafel
