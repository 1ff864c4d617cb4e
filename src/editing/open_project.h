#pragma once

// A project being edited together with its history, its manifest and its working store. Every
// edit, undo and redo goes through it and is written to the store at once, so the work survives
// a crash without any explicit save.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/history.h"
#include "storage/container.h"
#include "storage/log_commit.h"
#include "storage/project_store.h"

namespace murafel {

struct OpenProjectOptions {
    ProjectStore store;
    std::string appVersion;
    std::function<Time()> now;  // the clock; the system time when empty
    // Makes the appended log durable; a background group commit over the store when empty.
    std::function<std::unique_ptr<LogCommitter>(const ProjectStore&)> committer;
};

struct PreviewImage {
    Bytes bytes;
    std::string format;  // "webp", "png", "jpeg"
};

struct SaveVersionOptions {
    std::optional<Time> now;
    std::optional<PreviewImage> preview;
};

struct VersionPreview {
    Bytes bytes;
    std::string mime;
};

inline constexpr std::size_t kMaxPreviews = 20;

// What a container of the project is made from, taken on the editing thread; the container can
// then be built on any thread while editing goes on (the project and its entries are immutable
// values; images are written once).
struct PackSource {
    Manifest manifest;  // its snapshotSeq covers every entry below
    ProjectPtr project;
    std::vector<HistoryEntry> history;
    ProjectStore store;
    Time at;
};
// An image of a project's working store, by asset id; none when it is missing.
std::optional<Bytes> readAsset(const ProjectStore& store, const std::string& assetId);

Bytes packFrom(const PackSource& source);
// The same container written front to back into `sink`, its images read one at a time.
void packFrom(const PackSource& source, const ByteSink& sink);

class OpenProject {
  public:
    ~OpenProject();
    OpenProject(const OpenProject&) = delete;
    OpenProject& operator=(const OpenProject&) = delete;

    static std::unique_ptr<OpenProject> start(Project project, OpenProjectOptions options);
    // Unpacks a container (migrating and checking it) and takes it over.
    static std::unique_ptr<OpenProject> open(const Bytes& container, StorageLocation location,
                                             OpenProjectOptions options);
    static std::unique_ptr<OpenProject> fromBundle(ProjectBundle bundle, StorageLocation location,
                                                   OpenProjectOptions options);
    // The project as its working store holds it, or null when the store has no manifest or no
    // document. Writes nothing.
    static std::unique_ptr<OpenProject> reopen(StorageLocation location,
                                               OpenProjectOptions options);

    const ProjectPtr& project() const { return project_; }
    const History& history() const { return history_; }
    const Manifest& manifest() const { return manifest_; }
    const std::vector<SavePoint>& savePoints() const { return manifest_.savePoints; }
    const ProjectStore& store() const { return options_.store; }
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    long long currentSeq() const { return history_.currentSeq(); }
    bool dirtySinceSave() const;
    std::size_t flushedCount() const { return flushedCount_; }
    // Unreadable lines of the stored log met when the project was opened.
    std::size_t skippedLines() const { return skippedLines_; }
    std::size_t pending() const { return history_.entries().size() - flushedCount_; }
    Time now() const;

    struct EditResult {
        bool merged = false;
        std::string label;
    };
    // Each step is stored before it counts: when its lines cannot be written, the project and
    // the history are as they were before it, the stored log is as it was, and the error
    // propagates.
    EditResult edit(const Op& op, EditOptions options = {});
    bool undo();
    bool redo();
    // Appends newly final entries; writes a snapshot when 200 entries followed the last one (a
    // snapshot that fails is tried again later: the log already holds everything).
    void save();
    // Appends every entry whatever its age, makes the log durable, then writes a snapshot.
    void flush();
    void writeSnapshot();
    // Flushes and stops the background commit; nothing is written after it.
    void close();
    // Returns once a snapshot handed to the background writer is on disk.
    void settle();

    void putAsset(const std::string& assetId, const Bytes& bytes);
    std::optional<Bytes> readAsset(const std::string& assetId) const;
    void setThumbnail(const Bytes& bytes);

    std::optional<SavePoint> saveVersion(const std::string& label, SaveVersionOptions options = {});
    void podarPrevias();
    std::optional<VersionPreview> readVersionPreview(const std::string& savePointId) const;
    bool restoreVersion(const std::string& savePointId);
    void renameVersion(const std::string& savePointId, const std::string& label);
    void deleteVersion(const std::string& savePointId);

    void setLocation(StorageLocation location);
    // Flushes, then builds the container here.
    Bytes pack();
    // Flushes, then writes the container into `sink` as it is built.
    void packTo(const ByteSink& sink);
    // Writes every entry out (not waiting for the disk) and takes what a container needs, so it
    // can be built off this thread (uploads to Drive).
    PackSource packSource();

  private:
    OpenProject(OpenProjectOptions options, Manifest manifest, Project project, History history,
                std::size_t flushedCount);
    void appendEntries(std::size_t from, std::size_t to);
    void rewriteHistory();
    template <class Step>
    auto stored(Step&& step);
    void startCommitter();
    void writeManifest();
    std::vector<std::string> prunePreviews();
    void removePreviewFiles(const std::vector<std::string>& names);

    OpenProjectOptions options_;
    Manifest manifest_;
    ProjectPtr project_;
    History history_;
    std::size_t flushedCount_ = 0;
    // The stored log ends in a torn line; it is rewritten before the next append so that the
    // new line does not run into the torn one.
    bool logNeedsRewrite_ = false;
    std::size_t skippedLines_ = 0;
    std::unique_ptr<LogCommitter> committer_;
};

}  // namespace murafel
