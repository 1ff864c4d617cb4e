/*
 * Calls about working areas are forwarded to a Workspace on the folder given at construction, so
 * they act on real storage. The rest of the host interface answers at once with an empty value or
 * does nothing, and the idle timer drops the work it is given.
 */
#pragma once

// An editor host over a real working area in a folder, with every other service inert: no
// dialogs, no files, no images, no exports. Enough to drive the controller's edits end to end.

#include <filesystem>

#include "editing/editor_host.h"

namespace murafel::testing {

class SingleShotIdle : public SingleShotTimer {
public:
    // The callback is discarded, not kept for later, so work handed to this timer does not run.
    void start(Millis, std::function<void()>) override {}
    void stop() override {}
    // Stays false even right after start(), since nothing is ever pending.
    bool active() const override { return false; }
};

class WorkspaceHost : public EditorHost {
public:
    explicit WorkspaceHost(std::filesystem::path folder) : workspace(std::move(folder)) {}
    // Public, so a test can look at or prepare the same storage the controller works on through
    // the host.
    Workspace workspace;

    ProjectStore storeFor(const std::string& id) override { return workspace.storeFor(id); }
    std::vector<std::string> listWorkspaces() override { return workspace.listWorkspaces(); }
    void deleteWorkspace(const std::string& id) override { workspace.deleteWorkspace(id); }
    std::string setAsideWorkspace(const std::string& id) override {
        // The interface wants text, so the path from setAside is converted here.
        return workspace.setAside(id).string();
    }
    void log(const std::string&) override {}
    std::vector<RecentEntry> loadRecents() override { return {}; }
    void saveRecents(const std::vector<RecentEntry>&) override {}
    // An empty optional stands for "there is none", here and in the pickers, previews, decoding
    // and export below.
    std::optional<Bytes> readThumbnail(const std::string&) override { return std::nullopt; }
    void updateThumbnail(OpenProject&) override {}
    std::optional<PreviewImage> renderVersionPreview(const Project&) override { return std::nullopt; }
    std::optional<std::string> pickProjectFile() override { return std::nullopt; }
    std::optional<std::string> pickSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::string> pickImageFile() override { return std::nullopt; }
    Bytes readProjectFile(const std::string&) override { return {}; }
    void writeProjectFile(const std::string&, const Bytes&) override {}
    void deleteProjectFile(const std::string&) override {}
    Bytes readImageFile(const std::string&) override { return {}; }
    std::optional<DecodedImage> decodeImage(const Bytes&) override { return std::nullopt; }
    void putImage(const std::string&, const DecodedImage&) override {}
    std::optional<ExportResult> exportArtboard(const Project&, const Artboard&, const ExportRequest&,
                                               const ExportProgressFn&) override {
        return std::nullopt;
    }
};

}  // namespace murafel::testing
