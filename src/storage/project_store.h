#pragma once

// The working copy of one project: a folder of loose files, one per container entry, that the
// open project writes to as each change is made.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "storage/bytes.h"

namespace murafel {

// A file-system failure or a refused name; the message carries the platform's text.
class StoreError : public MurafelError {
public:
    explicit StoreError(const std::string& message) : MurafelError(message, "StoreError") {}
};

// True for a relative path of non-empty segments, none "." or "..", without "\" or ":" (which
// would leave the folder on some systems).
bool isValidEntryName(std::string_view name);
// A single such segment.
bool isValidProjectId(std::string_view id);

class ProjectStore {
public:
    explicit ProjectStore(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    std::optional<Bytes> read(std::string_view name) const;
    // Replaces the entry whole. The new content is written aside and renamed over the old, so a
    // crash leaves either the old or the new content, never a torn file.
    void write(std::string_view name, const Bytes& bytes);
    // Adds the bytes at the end, creating the entry when missing.
    void append(std::string_view name, const Bytes& bytes);
    // Removing a missing entry succeeds.
    void remove(std::string_view name);
    // Regular files of the folder the prefix names whose names begin with the prefix, sorted.
    std::vector<std::string> list(std::string_view prefix) const;
    void destroy();

private:
    std::filesystem::path pathOf(std::string_view name) const;
    std::filesystem::path root_;
};

// The folder "projects" of the application's data folder, with one store per project.
class Workspace {
public:
    explicit Workspace(std::filesystem::path dataFolder);

    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    std::filesystem::path projectsFolder() const { return dataFolder_ / "projects"; }

    // Creates "projects/{projectId}" with its parents and returns the store rooted there.
    ProjectStore storeFor(std::string_view projectId) const;
    // Sub-folder names of "projects", sorted; empty when it does not exist.
    std::vector<std::string> listWorkspaces() const;
    void deleteWorkspace(std::string_view projectId) const;

private:
    std::filesystem::path dataFolder_;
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
