#pragma once

// The project's decoded images, by asset id, as the canvas paints them: kept in the renderer's
// image cache, with a note of which ids are the project's and a call after every change.
// Lives on the interface's thread.

#include <QImage>
#include <functional>
#include <set>
#include <string>

#include "render/image_cache.h"

namespace murafel {

class ImageRegistry {
  public:
    explicit ImageRegistry(ImageCache& cache = ImageCache::shared()) : cache_(cache) {}

    // Replaces any image of that id, then calls onChanged. `wholeSize` is the size of the image
    // that `image` stands for while it decodes, when smaller.
    void put(const std::string& assetId, QImage image, QSize wholeSize = {});
    // A null image when none is registered: painting leaves a missing image out.
    QImage image(const std::string& assetId) const;
    bool contains(const std::string& assetId) const { return ids_.count(assetId) > 0; }
    std::size_t size() const { return ids_.size(); }
    // Drops every image it put (another project was opened), then calls onChanged. The
    // cache's built-in logos stay.
    void clear();

    // Called after every change so the canvas can redraw; may be empty.
    std::function<void()> onChanged;

  private:
    void changed() const;
    ImageCache& cache_;
    std::set<std::string> ids_;
};

}  // namespace murafel
