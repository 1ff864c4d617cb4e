#pragma once

// Decoded images by key, one cache for the whole process: project images under their asset id,
// built-in raster logos under "@icon/" + file name. Images are never evicted.

#include <QImage>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace murafel {

// A decoded image and the size drawing measures its sources in: the whole image's. A smaller
// stand-in for it (a quick picture while the whole one decodes) is drawn where the whole image
// would be.
struct CachedImage {
    QImage image;  // null when absent
    QSize size;
};

class ImageCache {
  public:
    // The process-wide cache every renderer draws from.
    static ImageCache& shared();

    // A null image when the key is absent. Images are stored premultiplied, ready to draw.
    QImage get(const std::string& key) const;
    CachedImage find(const std::string& key) const;
    bool has(const std::string& key) const;
    // A later set under the same key replaces the image. `wholeSize` is the size of the image it
    // stands for, when it is a smaller picture of it; its own size otherwise.
    void set(const std::string& key, QImage image, QSize wholeSize = {});
    void erase(const std::string& key);

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, CachedImage> images_;
};

}  // namespace murafel
