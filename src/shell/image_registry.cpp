/*
 * Pairs every store into the renderer's cache with an entry in the id set, so that lookups and
 * clearing reach only the ids that were put here.
 */
#include "shell/image_registry.h"

namespace murafel {

void ImageRegistry::put(const std::string& assetId, QImage image, QSize wholeSize) {
    cache_.set(assetId, std::move(image), wholeSize);
    ids_.insert(assetId);
    changed();
}

QImage ImageRegistry::image(const std::string& assetId) const {
    return contains(assetId) ? cache_.get(assetId) : QImage();
}

void ImageRegistry::clear() {
    for (const auto& id : ids_) cache_.erase(id);
    ids_.clear();
    changed();
}

void ImageRegistry::changed() const {
    if (onChanged) onChanged();
}

}  // namespace murafel
