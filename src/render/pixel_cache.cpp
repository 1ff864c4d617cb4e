/*
 * Keeps finished pixels by key in two lists, so repeated drawing can copy instead of recompute.
 * put files a new picture in probation; the first find that hits it moves it to the protected
 * list, and later hits move it to the front there. Entries hold their list positions, so the map,
 * the lists and the byte totals must change together under mutex_.
 */
#include "render/pixel_cache.h"

namespace murafel {

PixelCache::PixelCache(qsizetype probationBytes, qsizetype protectedBytes)
    : probationLimit_(probationBytes), protectedLimit_(protectedBytes) {}

PixelCache& PixelCache::shared() {
    // Room for a few full-canvas pictures at 2160 × 2160 in the protected segment.
    static PixelCache* cache = new PixelCache(qsizetype(48) << 20, qsizetype(160) << 20);
    return *cache;
}

CachedPixels PixelCache::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return {};
    Entry& entry = it->second;
    const qsizetype bytes = entry.pixels.image.sizeInBytes();
    if (entry.isProtected) {
        protected_.splice(protected_.begin(), protected_, entry.position);
    } else {
        probation_.erase(entry.position);
        probationBytes_ -= bytes;
        protected_.push_front(key);
        entry.position = protected_.begin();
        entry.isProtected = true;
        protectedBytes_ += bytes;
    }
    // Copied before evicting, because a picture larger than the protected limit is itself evicted
    // here and entry would then dangle.
    CachedPixels found = entry.pixels;
    evict(protected_, protectedBytes_, protectedLimit_);
    return found;
}

void PixelCache::put(const std::string& key, const CachedPixels& pixels) {
    const qsizetype bytes = pixels.image.sizeInBytes();
    if (pixels.image.isNull() || bytes > probationLimit_) return;
    std::lock_guard lock(mutex_);
    // A second put of a key keeps the first pixels.
    if (entries_.count(key)) return;
    probation_.push_front(key);
    entries_.emplace(key, Entry{pixels, false, probation_.begin()});
    probationBytes_ += bytes;
    evict(probation_, probationBytes_, probationLimit_);
}

void PixelCache::evict(std::list<std::string>& order, qsizetype& bytes, qsizetype limit) {
    while (bytes > limit && !order.empty()) {
        auto it = entries_.find(order.back());
        bytes -= it->second.pixels.image.sizeInBytes();
        entries_.erase(it);
        order.pop_back();
    }
}

}  // namespace murafel
