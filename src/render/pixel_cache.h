#pragma once

// Pixels the renderer would otherwise recompute every frame (blurred shadows, filtered or
// resampled images), kept by a key naming everything that shaped them. Segmented LRU: a new
// entry waits in a small probation segment and only moves to the protected segment when it is
// used again, so content that changes every frame (an animation) cycles through probation
// without evicting what stays still. Both segments are bounded in bytes. Thread-safe.

#include <QImage>
#include <QPoint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace murafel {

struct CachedPixels {
    QImage image;   // null when absent
    QPoint origin;  // where the image's top-left corner goes, in device pixels
};

class PixelCache {
  public:
    PixelCache(qsizetype probationBytes, qsizetype protectedBytes);

    // The process-wide cache of the renderer.
    static PixelCache& shared();

    CachedPixels find(const std::string& key);
    void put(const std::string& key, const CachedPixels& pixels);

  private:
    struct Entry {
        CachedPixels pixels;
        bool isProtected = false;
        std::list<std::string>::iterator position;
    };
    void evict(std::list<std::string>& order, qsizetype& bytes, qsizetype limit);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> probation_, protected_;  // most recent first
    qsizetype probationBytes_ = 0, protectedBytes_ = 0;
    const qsizetype probationLimit_, protectedLimit_;
};

}  // namespace murafel
