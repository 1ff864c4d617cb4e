#include "shell/image_registry.h"

namespace murafel {

void ImageRegistry::put(const std::string& assetId, QImage image) {
    images_.insert_or_assign(assetId, std::move(image));
    changed();
}

QImage ImageRegistry::image(const std::string& assetId) const {
    const auto it = images_.find(assetId);
    return it == images_.end() ? QImage() : it->second;
}

void ImageRegistry::clear() {
    images_.clear();
    changed();
}

void ImageRegistry::changed() const {
    if (onChanged) onChanged();
}

}  // namespace murafel
