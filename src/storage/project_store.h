#pragma once

// The working copy of one project: a folder of loose files, one per container entry, that the
// open project writes to as each change is made.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/error.h"
#include "model/time.h"
#include "storage/bytes.h"
#include "storage/file_io.h"

namespace murafel {

// A file-system failure or a refused name; the message carries the platform's reason.
class StoreError : public MurafelError {
  public:
    explicit StoreError(const std::string& message, bool torn = false)
        : MurafelError(message, "StoreError"), torn(torn) {}
    // A failed append left part of its bytes at the end of the entry.
    bool torn;
};

// True for a relative path of non-empty segments, none "." or "..", without "\" or ":" (which
// would leave the folder on some systems).
bool isValidEntryName(std::string_view name);
// A single such segment.
bool isValidProjectId(std::string_view id);

class ProjectStore {
  public:
    explicit ProjectStore(std::filesystem::path root, FileLayer& files = systemFiles());

    const std::filesystem::path& root() const { return root_; }
    FileLayer& files() const { return *files_; }

    // None when the entry is missing, or when no entry can have that name.
    std::optional<Bytes> read(std::string_view name) const;
    // Replaces the entry whole and durably. The new content is written aside, synced and
    // renamed over the old, so a crash or a power cut leaves either the old or the new content.
    void write(std::string_view name, std::span<const std::uint8_t> bytes);
    void write(std::string_view name, const Bytes& bytes) { write(name, std::span(bytes)); }
    // Writes the entry from pieces, as write does, without holding it whole.
    void writeFrom(std::string_view name, const ByteProducer& produce);
    // Adds the bytes at the end, creating the entry when missing; all or nothing. Not durable
    // until `sync`.
    void append(std::string_view name, std::span<const std::uint8_t> bytes);
    void append(std::string_view name, const Bytes& bytes) { append(name, std::span(bytes)); }
    // Makes the entry's content durable.
    void sync(std::string_view name);
    // Removing a missing entry succeeds.
    void remove(std::string_view name);
    // Regular files of the folder the prefix names whose names begin with the prefix, sorted.
    std::vector<std::string> list(std::string_view prefix) const;
    // The same, descending into sub-folders: every file whose name begins with the prefix.
    std::vector<std::string> listAll(std::string_view prefix) const;
    void destroy();

    // Replaces the whole store in one step: `fill` writes into a fresh folder beside it; the
    // images, previews and thumbnail that only the old store has are carried over; then the two
    // folders trade places. A failure leaves the old store as it was (and no empty folder
    // where there was none).
    void replaceWith(const std::function<void(ProjectStore&)>& fill);

  private:
    std::filesystem::path pathOf(std::string_view name) const;
    // The items of a folder given by its store name ("" for the root); none when it is missing.
    std::vector<FolderItem> itemsOf(const std::string& folder) const;
    // Makes every folder of the store durable, the innermost first.
    void syncFolders() const;
    std::filesystem::path root_;
    FileLayer* files_;
    // A fresh folder that nobody sees until replaceWith puts it in place: entries are written
    // straight under their names, each synced, and the folders synced once before the swap.
    bool staging_ = false;
};

// Held while a project's working copy is open for editing, so that a second window or a script
// cannot write into the same history at the same time. Released when destroyed (and by the
// system when the process ends, however it ends).
class WorkspaceLock {
  public:
    WorkspaceLock() = default;
    explicit WorkspaceLock(int descriptor) : descriptor_(descriptor) {}
    WorkspaceLock(WorkspaceLock&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    WorkspaceLock& operator=(WorkspaceLock&& other) noexcept;
    ~WorkspaceLock();

  private:
    int descriptor_ = -1;
};

// The folder "projects" of the application's data folder, with one store per project.
class Workspace {
  public:
    explicit Workspace(std::filesystem::path dataFolder, FileLayer& files = systemFiles());

    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    std::filesystem::path projectsFolder() const { return dataFolder_ / "projects"; }
    // Where damaged working copies are moved, never deleted.
    std::filesystem::path damagedFolder() const { return dataFolder_ / "damaged"; }
    FileLayer& files() const { return *files_; }

    // Creates "projects/{projectId}" with its parents and returns the store rooted there.
    ProjectStore storeFor(std::string_view projectId) const;
    // Sub-folder names of "projects", sorted; empty when it does not exist. Folders whose names
    // begin with "." (a store being replaced) are not projects.
    std::vector<std::string> listWorkspaces() const;
    void deleteWorkspace(std::string_view projectId) const;
    // The project's lock, or none while someone else holds it.
    std::optional<WorkspaceLock> tryLock(std::string_view projectId) const;
    // Moves "projects/{projectId}" into the damaged folder under a name of its own, and returns
    // where it went.
    std::filesystem::path setAside(std::string_view projectId, Time now = nowTime()) const;
    // Adds a line, stamped with the time, to "murafel.log" in the data folder; failures are
    // ignored, since the log must never stop the work it describes.
    void log(const std::string& line, Time now = nowTime()) const;

  private:
    std::filesystem::path dataFolder_;
    FileLayer* files_;
};

struct StoreCheckResult {
    std::string name;
    bool ok = false;
    std::optional<std::string> detail;
};

// Runs the nine store checks, each on a fresh store, removes their stores, writes the results
// to "storage-check.json" in the data folder and returns them.
std::vector<StoreCheckResult> runStoreSelfTest(const Workspace& workspace);
std::string storeCheckJson(const std::vector<StoreCheckResult>& results);  // two-space indent

}  // namespace murafel
