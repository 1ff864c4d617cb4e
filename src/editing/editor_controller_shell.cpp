// Members of the editor controller that the application's screens need beyond editing.

#include "editing/editor_controller.h"

namespace murafel {

std::optional<Bytes> EditorController::readThumbnail(const std::string& projectId) const {
    if (!isValidProjectId(projectId)) return std::nullopt;
    try {
        return host_.readThumbnail(projectId);
    } catch (const std::exception&) {
        return std::nullopt;  // a missing picture is drawn as a plain square
    }
}

}  // namespace murafel
