/*
 * Fetches a release's cover, then builds edit batches for importing it or changing its template,
 * without applying them. importStep stores the style that templateStep later looks up through
 * styleFor.
 */
#include "editing/parts/import_part.h"

#include "release/templates.h"

namespace murafel {

Async<std::optional<ImportedRelease>> ImportPart::fetch(SearchResult result, Cancellation cancel) {
    std::optional<ImportedRelease> release;
    try {
        auto fetching = importRelease(access_.importPort(), std::move(result), std::move(cancel));
        release = co_await fetching;
    } catch (const HttpError& e) {
        // Only a cancellation becomes an empty result; every other HTTP failure propagates to the
        // awaiting caller.
        if (e.failure() != HttpFailure::Cancelled) throw;
    }
    co_return release;
}

ops::Batch ImportPart::importStep(const Project& project, const std::string& templateId,
                                  const ImportedRelease& release) {
    // There is one slot, so a new import replaces the previous one, whatever its project.
    imported_ = ImportedStyle{project.id, release.asset->id, release.style};
    return releaseImportBatch(project, templateById(templateId), release.release, release.style,
                              release.asset);
}

CoverStyle ImportPart::styleFor(const Project& project) const {
    if (imported_ && imported_->projectId == project.id && project.release &&
        project.release->coverAssetId == imported_->coverAssetId)
        return imported_->style;
    return derivedStyle(project);
}

ops::Batch ImportPart::templateStep(const Project& project, const std::string& templateId) const {
    const Release& release = *project.release;
    AssetPtr cover;
    // The cover stays null when the release names none or its asset is absent from the project.
    if (release.coverAssetId) {
        const auto it = project.assets->find(*release.coverAssetId);
        if (it != project.assets->end()) cover = it->second;
    }
    return templateChangeBatch(project, templateById(templateId), release, styleFor(project),
                               cover);
}

}  // namespace murafel
