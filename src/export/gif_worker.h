#pragma once

// The GIF worker: encodes the frames of an export on a thread of its own, so the interface
// thread keeps its event loop running while it waits. One thread per call, gone after its
// single answer.

#include <cstdint>
#include <future>
#include <vector>

#include "export/gif_encoder.h"

namespace murafel {

inline constexpr const char* kGifWorkerFailed = "El worker del GIF falló";

// Moves the frames' pixel buffers to the worker (the caller's frames are left empty) and encodes
// them with the default options at width × height. get() gives the GIF bytes, or rethrows the
// encoder's GifError; a failure of the worker itself arrives as a MurafelError with its own
// message, or "El worker del GIF falló" when it has none. Never throws itself.
std::future<std::vector<std::uint8_t>> startGifWorker(std::vector<GifFrame>&& frames, int width,
                                                      int height);

}  // namespace murafel
