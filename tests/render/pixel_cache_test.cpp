/*
 * Pins down how the cache keeps, promotes and evicts images by their size in bytes. It is built
 * with two byte budgets: a stored entry starts on probation, and a find that hits moves it to the
 * protected segment. A find in these tests therefore changes what survives as well as reading it.
 */
#include "render/pixel_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace murafel {
namespace {

// 64 × 64 × 4 = 16 KiB each.
CachedPixels tile() {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return {image, QPoint(3, 4)};
}

TEST(PixelCache, GivesBackWhatWasStored) {
    PixelCache cache(1 << 20, 1 << 20);
    cache.put("a", tile());
    CachedPixels found = cache.find("a");
    ASSERT_FALSE(found.image.isNull());
    EXPECT_EQ(found.origin, QPoint(3, 4));
    EXPECT_TRUE(cache.find("b").image.isNull());
}

TEST(PixelCache, ContentUsedAgainSurvivesContentThatChangesEveryFrame) {
    // Room for four tiles on probation and four protected.
    PixelCache cache(4 * 16384, 4 * 16384);
    cache.put("background", tile());
    ASSERT_FALSE(cache.find("background").image.isNull());  // used twice: protected
    for (int frame = 0; frame < 50; ++frame) cache.put("animated " + std::to_string(frame), tile());
    EXPECT_FALSE(cache.find("background").image.isNull());
    EXPECT_TRUE(cache.find("animated 0").image.isNull());  // pushed out of probation
    EXPECT_FALSE(cache.find("animated 49").image.isNull());
}

TEST(PixelCache, StaysWithinItsBytes) {
    PixelCache cache(2 * 16384, 2 * 16384);
    for (int i = 0; i < 6; ++i) {
        cache.put(std::to_string(i), tile());
        // Each segment has room for two tiles, so promoting six forces evictions from the
        // protected side too and at most four tiles can remain.
        cache.find(std::to_string(i));  // promote every one
    }
    int kept = 0;
    for (int i = 0; i < 6; ++i) kept += !cache.find(std::to_string(i)).image.isNull();
    EXPECT_LE(kept, 4);
    EXPECT_GE(kept, 2);
    // 1024 × 1024 × 4 is 4 MiB, against segments of 32 KiB.
    cache.put("huge", {QImage(1024, 1024, QImage::Format_ARGB32_Premultiplied), QPoint()});
    EXPECT_TRUE(cache.find("huge").image.isNull());  // larger than a segment: not kept
}

}  // namespace
}  // namespace murafel
