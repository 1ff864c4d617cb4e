// The controller's release import and template members: the cover comes through the host's
// import port, the layout from the templates, and each becomes one undoable step.

#include "editing/editor_controller.h"
#include "editing/editor_controller_tasks.h"
#include "release/templates.h"

namespace murafel {

namespace {

// For hosts without a network: every download is refused with a message that says so.
class NoImportPort : public ImportPort {
  public:
    Async<HttpResponse> fetchBytes(const std::string&, Cancellation) override {
        return Async<HttpResponse>::failed(std::make_exception_ptr(
            HttpError(HttpFailure::Refused, "Esta ventana no puede descargar portadas")));
    }
    Async<std::optional<CoverImage>> decodeImage(const HttpBytes&) override {
        return Async<std::optional<CoverImage>>::ready(std::nullopt);
    }
};

}  // namespace

ImportPort& ImportAccess::importPort() {
    static NoImportPort none;
    return none;
}

Async<bool> EditorController::importFromSearch(SearchResult result, std::string templateId,
                                               const ArtboardFormat* format, Cancellation cancel) {
    if (tasks_.running()) {
        auto later = afterTask<bool>(
            [=, this] { return importFromSearch(result, templateId, format, cancel); });
        co_return co_await later;
    }
    const auto imported = co_await task([&]() -> Async<bool> {
        // Everything that can fail on the network or in the decoder happens before the first
        // change: a failed import leaves no half-made project behind.
        ImportedRelease release;
        try {
            release = co_await importRelease(host_.importPort(), result, cancel);
        } catch (const HttpError& e) {
            if (e.failure() != HttpFailure::Cancelled) throw;
            co_return false;
        }
        if (!open_) {
            std::unique_ptr<OpenProject> started;
            std::exception_ptr failure;
            try {
                started = co_await startNewProject(format, result.title);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                incomingLock_.reset();
                std::rethrow_exception(failure);
            }
            adopt(std::move(started));
            co_await afterOpening();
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
        co_return true;
    });
    co_return imported.value_or(false);
}

CoverStyle EditorController::styleForTemplates(const Project& project) const {
    if (importedStyle_ && importedStyle_->projectId == project.id && project.release &&
        project.release->coverAssetId == importedStyle_->coverAssetId)
        return importedStyle_->style;
    return derivedStyle(project);
}

void EditorController::applyTemplate(const std::string& templateId) {
    if (tasks_.running() && waitingForTask([=, this] { applyTemplate(templateId); })) return;
    if (!open_ || !open_->project()->release) return;
    task([this, templateId]() -> Async<bool> {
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
        co_return true;
    });
}

}  // namespace murafel
