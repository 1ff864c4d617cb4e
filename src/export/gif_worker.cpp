#include "export/gif_worker.h"

#include <exception>
#include <string>
#include <utility>

#include "model/error.h"

namespace murafel {

namespace {

// What reaches the caller when the failure is not the encoder's own.
std::exception_ptr workerFailure(const char* message) {
    const std::string text = message && *message ? message : kGifWorkerFailed;
    return std::make_exception_ptr(MurafelError(text));
}

std::vector<std::uint8_t> encodeOwned(std::vector<GifFrame> frames, int width, int height) {
    try {
        return encodeGif(frames, GifOptions{.width = double(width), .height = double(height)});
    } catch (const GifError&) {
        throw;
    } catch (const std::exception& failure) {
        std::rethrow_exception(workerFailure(failure.what()));
    } catch (...) {
        std::rethrow_exception(workerFailure(nullptr));
    }
}

}  // namespace

std::future<std::vector<std::uint8_t>> startGifWorker(std::vector<GifFrame>&& frames, int width,
                                                      int height) {
    try {
        // A thread of its own (joined when the future goes); the frames move into its call, so
        // their pixels are freed as soon as the encoding ends.
        return std::async(std::launch::async, encodeOwned, std::move(frames), width, height);
    } catch (const std::exception& failure) {
        std::promise<std::vector<std::uint8_t>> failed;
        failed.set_exception(workerFailure(failure.what()));
        return failed.get_future();
    }
}

}  // namespace murafel
