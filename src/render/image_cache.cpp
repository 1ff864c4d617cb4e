/*
 * Keeps images in a map behind one mutex and hands them out as implicitly shared copies, so a
 * picture a caller holds outlives a later set or erase of its key.
 */
#include "render/image_cache.h"

namespace murafel {

ImageCache& ImageCache::shared() {
    static ImageCache* cache = new ImageCache;  // lives until the process ends
    return *cache;
}

QImage ImageCache::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = images_.find(key);
    return it == images_.end() ? QImage() : it->second.image;
}

CachedImage ImageCache::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = images_.find(key);
    return it == images_.end() ? CachedImage{} : it->second;
}

bool ImageCache::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return images_.count(key) > 0;
}

void ImageCache::set(const std::string& key, QImage image, QSize wholeSize) {
    // Drawing reads premultiplied pixels directly; converting once here keeps every frame cheap.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (!wholeSize.isValid() || wholeSize.isEmpty()) wholeSize = image.size();
    std::lock_guard lock(mutex_);
    images_[key] = CachedImage{std::move(image), wholeSize};
}

void ImageCache::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    images_.erase(key);
}

}  // namespace murafel
