/*
 * Runs the GIF worker through its future and checks two things: the bytes match a direct encodeGif
 * call on the same frames, and an encoder failure comes out of get() as a GifError with its
 * message intact.
 */
#include "export/gif_worker.h"

#include <gtest/gtest.h>

#include "export/gif_test_frames.h"

namespace murafel {
namespace {

using test::gradientFrame;

TEST(GifWorker, EncodesOnItsOwnThreadWithTheDefaultOptions) {
    std::vector<GifFrame> frames;
    for (int k = 0; k < 3; ++k) frames.push_back(gradientFrame(24, 16, 30 * k));
    // Taken before the move below, which leaves frames empty; the direct encoding needs the same
    // input.
    const std::vector<GifFrame> copy = frames;

    std::future<std::vector<std::uint8_t>> result = startGifWorker(std::move(frames), 24, 16);
    EXPECT_TRUE(frames.empty());  // moved to the worker, not copied
    EXPECT_EQ(result.get(), encodeGif(copy, {.width = 24, .height = 16}));
}

struct FailureCase {
    const char* name;
    std::vector<GifFrame> frames;
    int width;
    int height;
    std::string message;
};

TEST(GifWorker, PassesTheEncodersMessageBack) {
    const std::vector<FailureCase> cases = {
        {"no frames", {}, 4, 4, "un GIF necesita al menos un fotograma"},
        {"no size", {gradientFrame(4, 4, 0)}, 0, 4, "tamaño inválido: 0x4"},
        {"wrong frame",
         {gradientFrame(4, 4, 0), gradientFrame(4, 3, 0)},
         4,
         4,
         "el fotograma 1 tiene 48 bytes y se esperaban 64"},
    };
    // Copied by value because cases is const and the frames are moved out of c.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        auto result = startGifWorker(std::move(c.frames), c.width, c.height);
        try {
            // The worker's exception is rethrown here, so get() must stay inside the try.
            result.get();
            ADD_FAILURE() << "no error";
        } catch (const GifError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace murafel
