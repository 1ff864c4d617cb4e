#pragma once

// The decoded images the canvas paints, by asset id. Lives on the interface's thread.

#include <functional>
#include <map>
#include <string>

#include <QImage>

namespace murafel {

class ImageRegistry {
public:
    // Replaces any image of that id, then calls onChanged.
    void put(const std::string& assetId, QImage image);
    // A null image when none is registered: painting leaves a missing image out.
    QImage image(const std::string& assetId) const;
    bool contains(const std::string& assetId) const { return images_.count(assetId) > 0; }
    std::size_t size() const { return images_.size(); }
    // Drops every image (another project was opened), then calls onChanged.
    void clear();

    // Called after every change so the canvas can redraw; may be empty.
    std::function<void()> onChanged;

private:
    void changed() const;
    std::map<std::string, QImage> images_;
};

}  // namespace murafel
