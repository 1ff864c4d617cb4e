#pragma once

// Decoded images by key, one cache for the whole process: project images under their asset id,
// built-in raster logos under "@icon/" + file name. Images are never evicted.

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <QImage>

namespace murafel {

class ImageCache {
public:
    // The process-wide cache every renderer draws from.
    static ImageCache& shared();

    // A null image when the key is absent. Images are stored premultiplied, ready to draw.
    QImage get(const std::string& key) const;
    bool has(const std::string& key) const;
    // A later set under the same key replaces the image.
    void set(const std::string& key, QImage image);
    void erase(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, QImage> images_;
};

}  // namespace murafel
