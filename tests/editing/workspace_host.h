/*
 * Hands the workspace calls of EditorHost to a real Workspace rooted in the constructor's folder,
 * so stores, listings and deletions act on disk. The other overrides finish at once: pickers
 * answer as if cancelled, reads give empty bytes and writes are dropped. Their Async results are
 * already resolved, so a test needs no event loop to get past them.
 */
#pragma once

// An editor host over a real working area in a folder, with every other service inert: no
// dialogs, no files, no images, no exports. Enough to drive the controller's edits end to end.

#include <filesystem>

#include "editing/editor_host.h"

namespace murafel::testing {

// Drops the callback it is given, so work put off through this timer never runs by itself;
// active() stays false even after start().
class SingleShotIdle : public SingleShotTimer {
  public:
    void start(Millis, std::function<void()>) override {}
    void stop() override {}
    bool active() const override { return false; }
};

class WorkspaceHost : public EditorHost {
  public:
    explicit WorkspaceHost(std::filesystem::path folder) : workspace(std::move(folder)) {}
    // Public, so a test can reach the same workspace the controller works on through the host.
    Workspace workspace;

    ProjectStore storeFor(const std::string& id) override { return workspace.storeFor(id); }
    std::vector<std::string> listWorkspaces() override { return workspace.listWorkspaces(); }
    void deleteWorkspace(const std::string& id) override { workspace.deleteWorkspace(id); }
    std::string setAsideWorkspace(const std::string& id) override {
        return workspace.setAside(id).string();
    }
    void log(const std::string&) override {}
    std::vector<RecentEntry> loadRecents() override { return {}; }
    void saveRecents(const std::vector<RecentEntry>&) override {}
    // No thumbnail is ever found, whatever was passed to updateThumbnail.
    std::optional<Bytes> readThumbnail(const std::string&) override { return std::nullopt; }
    void updateThumbnail(OpenProject&) override {}
    std::optional<PreviewImage> renderVersionPreview(const Project&) override {
        return std::nullopt;
    }
    using Answer = Async<std::optional<std::string>>;
    Answer pickProjectFile() override { return Answer::ready(std::nullopt); }
    Answer pickSaveLocation(const std::string&) override { return Answer::ready(std::nullopt); }
    Answer pickImageFile() override { return Answer::ready(std::nullopt); }
    // Empty bytes are a successful read, not a failure, so code that parses them must cope with no
    // content.
    Async<Bytes> readProjectFile(const std::string&) override { return Async<Bytes>::ready({}); }
    void writeProjectFile(const std::string&, const Bytes&) override {}
    void deleteProjectFile(const std::string&) override {}
    Async<Bytes> readImageFile(const std::string&) override { return Async<Bytes>::ready({}); }
    Async<std::optional<DecodedImage>> decodeImage(const Bytes&) override {
        return Async<std::optional<DecodedImage>>::ready(std::nullopt);
    }
    void putImage(const std::string&, const DecodedImage&) override {}
    Async<std::optional<ExportResult>> exportArtboard(const Project&, const Artboard&,
                                                      const ExportRequest&,
                                                      const ExportProgressFn&) override {
        // An empty result is how a cancelled export looks, so the caller sees neither a file nor
        // an error.
        return Async<std::optional<ExportResult>>::ready(std::nullopt);
    }
};

}  // namespace murafel::testing
