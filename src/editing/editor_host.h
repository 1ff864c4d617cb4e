#pragma once

// The platform services the editor controller relies on. The application implements them over
// the working area, the file dialogs and Qt's image decoding; tests implement them in memory.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/drive_sync.h"
#include "editing/open_project.h"
#include "export/export_run.h"
#include "model/async.h"
#include "release/cover_import.h"
#include "storage/bytes.h"
#include "storage/project_store.h"
#include "storage/recents.h"

namespace murafel {

struct DecodedImage {
    std::any image;  // the graphics engine's own image, handed back to putImage
    int width = 0;
    int height = 0;
};

// The project is open in another window of Murafel, or in a script working on it.
class ProjectInUseError : public MurafelError {
  public:
    ProjectInUseError()
        : MurafelError("El proyecto está abierto en otra ventana de Murafel", "ProjectInUseError") {
        userTitle = "Este proyecto ya está abierto";
        userDetail =
            "Lo tiene abierto otra ventana de Murafel o un programa que trabaja con él. Ciérralo "
            "allí y vuelve a intentarlo; así los cambios de uno no pisan los del otro.";
        userAction = "retry";
    }
};

// In every port, a member that answers with an Async takes its time (a dialog waits for its
// user, a file is read or an image decoded off the interface thread); its arguments stay alive
// until the answer, and the answer comes on the interface thread.

// The working area: each project's working copy, its lock, and the application's log.
class WorkspacePort {
  public:
    virtual ~WorkspacePort() = default;

    virtual ProjectStore storeFor(const std::string& projectId) = 0;
    virtual std::vector<std::string> listWorkspaces() = 0;
    virtual void deleteWorkspace(const std::string& projectId) = 0;
    // Moves a damaged working copy out of the working area, never deleting it; returns where
    // it went.
    virtual std::string setAsideWorkspace(const std::string& projectId) = 0;
    // A line for the application's log (what was repaired or set aside, and where).
    virtual void log(const std::string& line) = 0;
    // Holds the project's working copy for this window while it is open; throws
    // ProjectInUseError when another window or process has it. A host that shares its working
    // area with no one may return nothing.
    virtual std::shared_ptr<void> lockWorkspace(const std::string& projectId) {
        (void)projectId;
        return nullptr;
    }
};

// The recent-projects list.
class RecentsPort {
  public:
    virtual ~RecentsPort() = default;

    // The recent-projects list as stored.
    virtual std::vector<RecentEntry> loadRecents() = 0;
    virtual void saveRecents(const std::vector<RecentEntry>& entries) = 0;
};

// Thumbnails and save point previews, drawn by the renderer.
class PreviewPort {
  public:
    virtual ~PreviewPort() = default;

    virtual std::optional<Bytes> readThumbnail(const std::string& projectId) = 0;
    // Renders and stores the thumbnail through the open project; throws when it cannot.
    virtual void updateThumbnail(OpenProject& project) = 0;
    // A preview of the primary artboard, or none when rendering fails.
    virtual std::optional<PreviewImage> renderVersionPreview(const Project& project) = 0;
};

// The user's own files: the dialogs that choose them, and reading and writing them.
class UserFilesPort {
  public:
    virtual ~UserFilesPort() = default;

    // Native dialogs; none when cancelled.
    virtual Async<std::optional<std::string>> pickProjectFile() = 0;
    virtual Async<std::optional<std::string>> pickSaveLocation(
        const std::string& suggestedName) = 0;
    virtual Async<std::optional<std::string>> pickImageFile() = 0;

    // User files, each admitted by the allow-list first.
    virtual Async<Bytes> readProjectFile(const std::string& path) = 0;
    // The project file read and unpacked. A host may have begun it before it was asked (the
    // window, for the file it was started with).
    virtual Async<ProjectBundle> readProjectBundle(const std::string& path) {
        co_return unpack(co_await readProjectFile(path));
    }
    virtual void writeProjectFile(const std::string& path, const Bytes& bytes) = 0;
    // The same file written as `produce` makes it, without holding it whole; the default
    // collects it first.
    virtual void writeProjectFileFrom(const std::string& path, const ByteProducer& produce) {
        Bytes bytes;
        produce([&](std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        });
        writeProjectFile(path, bytes);
    }
    virtual void deleteProjectFile(const std::string& path) = 0;
    virtual Async<Bytes> readImageFile(const std::string& path) = 0;
};

// Exports, drawn and written where the user chooses.
class ExportPort {
  public:
    virtual ~ExportPort() = default;

    // Asks for a destination folder, draws and encodes the artboard and writes the file there,
    // replacing one of the same name; none when the user cancels the folder choice.
    // `onProgress` is called on the interface thread.
    virtual Async<std::optional<ExportResult>> exportArtboard(
        const Project& project, const Artboard& artboard, const ExportRequest& request,
        const ExportProgressFn& onProgress) = 0;
};

// Decoding images and handing them to the renderer.
class ImagesPort {
  public:
    virtual ~ImagesPort() = default;

    virtual Async<std::optional<DecodedImage>> decodeImage(const Bytes& bytes) = 0;
    virtual void putImage(const std::string& assetId, const DecodedImage& image) = 0;
    // The open project's images for drawing: each asset id with what reads its bytes (none when
    // it is missing). The default reads, decodes and puts each in turn; one that does not decode
    // is left out and draws nothing.
    using ImageSource = std::pair<std::string, std::function<std::optional<Bytes>()>>;
    virtual Async<void> loadImages(std::vector<ImageSource> images);
};

// Google Drive, when the application offers it.
class DriveAccess {
  public:
    virtual ~DriveAccess() = default;

    // Sign-in, the Drive client and the sync's helpers; none when no Google client is configured.
    virtual DriveHost* drive() { return nullptr; }
};

// Downloading and decoding release covers.
class ImportAccess {
  public:
    virtual ~ImportAccess() = default;

    // Downloads and decodes covers for release import. The default refuses every download, for
    // hosts that have no network.
    virtual ImportPort& importPort();
};

// Everything the editor controller relies on, one port per concern: each of the controller's
// parts takes only the ports it needs.
class EditorHost : public WorkspacePort,
                   public RecentsPort,
                   public PreviewPort,
                   public UserFilesPort,
                   public ExportPort,
                   public ImagesPort,
                   public DriveAccess,
                   public ImportAccess {};

}  // namespace murafel
