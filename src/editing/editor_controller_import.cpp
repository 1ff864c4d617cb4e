// The controller's release import and template tasks: the import part fetches the cover and
// makes the steps; the controller starts a project when none is open and edits them.

#include "editing/editor_controller.h"
#include "editing/editor_controller_tasks.h"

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
        auto fetching = imports_.fetch(result, cancel);
        const std::optional<ImportedRelease> fetched = co_await fetching;
        if (!fetched) co_return false;  // cancelled
        const ImportedRelease& release = *fetched;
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
        open_->edit(imports_.importStep(*project, templateId, release));
        restartThumbnailTimer();
        ++openings_;  // an import shows the editor, from whichever screen it was chosen
        co_return true;
    });
    co_return imported.value_or(false);
}

void EditorController::applyTemplate(const std::string& templateId) {
    if (tasks_.running() && waitingForTask([=, this] { applyTemplate(templateId); })) return;
    if (!open_ || !open_->project()->release) return;
    task([this, templateId]() -> Async<bool> {
        const ProjectPtr held = open_->project();  // the edit replaces the open project's
        open_->edit(imports_.templateStep(*held, templateId));
        restartThumbnailTimer();
        co_return true;
    });
}

}  // namespace murafel
