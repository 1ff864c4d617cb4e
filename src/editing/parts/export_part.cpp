/*
 * Resolves the requested ratio and orientation to an artboard, then awaits the port's export of
 * it.
 */
#include "editing/parts/export_part.h"

namespace murafel {

Async<std::optional<ExportResult>> ExportPart::exportArtboard(ProjectPtr project,
                                                              ExportRequest request,
                                                              std::string label,
                                                              ExportProgressFn progress) {
    // Both `target` and the by-value `project` stay in the coroutine frame, so the references
    // outlive the await.
    const ExportTarget target = exportTarget(*project, request.ratio, request.orientation, label);
    co_return co_await port_.exportArtboard(*project, target.artboard, request, progress);
}

}  // namespace murafel
