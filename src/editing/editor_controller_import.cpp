// The controller's release import and template members: the cover comes through the host's
// import port, the layout from the templates, and each becomes one undoable step.

#include "editing/editor_controller.h"
#include "release/templates.h"

namespace murafel {

namespace {

// For hosts without a network: every download is refused with a message that says so.
class NoImportPort : public ImportPort {
  public:
    HttpResponse fetchBytes(const std::string&, Cancellation) override {
        throw HttpError(HttpFailure::Refused, "Esta ventana no puede descargar portadas");
    }
    std::optional<CoverImage> decodeImage(const HttpBytes&) override { return std::nullopt; }
};

}  // namespace

ImportPort& EditorHost::importPort() {
    static NoImportPort none;
    return none;
}

bool EditorController::importFromSearch(const SearchResult& result, const std::string& templateId,
                                        const ArtboardFormat* format, Cancellation cancel) {
    const auto imported = runTask([&] {
        // Everything that can fail on the network or in the decoder happens before the first
        // change: a failed import leaves no half-made project behind.
        ImportedRelease release;
        try {
            release = importRelease(host_.importPort(), result, cancel);
        } catch (const HttpError& e) {
            if (e.failure() == HttpFailure::Cancelled) return false;
            throw;
        }
        if (!open_) {
            try {
                adopt(startNewProject(format, result.title));
            } catch (...) {
                incomingLock_.reset();
                throw;
            }
            afterOpening();
        }
        const std::string& assetId = release.asset->id;
        host_.putImage(
            assetId, DecodedImage{release.image.native, release.image.width, release.image.height});
        open_->putAsset(assetId, release.bytes);
        const ProjectPtr project = open_->project();
        open_->edit(releaseImportBatch(*project, templateById(templateId), release.release,
                                       release.style, release.asset));
        importedStyle_ = ImportedStyle{project->id, assetId, release.style};
        restartThumbnailTimer();
        ++openings_;  // an import shows the editor, from whichever screen it was chosen
        return true;
    });
    return imported.value_or(false);
}

CoverStyle EditorController::styleForTemplates(const Project& project) const {
    if (importedStyle_ && importedStyle_->projectId == project.id && project.release &&
        project.release->coverAssetId == importedStyle_->coverAssetId)
        return importedStyle_->style;
    return derivedStyle(project);
}

void EditorController::applyTemplate(const std::string& templateId) {
    if (!open_ || !open_->project()->release) return;
    runTask([&] {
        const ProjectPtr held = open_->project();  // the edit replaces the open project's
        const Project& project = *held;
        const Release& release = *project.release;
        AssetPtr cover;
        if (release.coverAssetId) {
            const auto it = project.assets->find(*release.coverAssetId);
            if (it != project.assets->end()) cover = it->second;
        }
        open_->edit(templateChangeBatch(project, templateById(templateId), release,
                                        styleForTemplates(project), cover));
        restartThumbnailTimer();
        return true;
    });
}

}  // namespace murafel
