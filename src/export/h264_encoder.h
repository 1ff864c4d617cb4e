#pragma once

// H.264 through OpenH264: one closed run of pictures (the first an IDR, nothing referring to a
// picture before it), each returned as an MP4 sample, its NAL units prefixed by 4-byte lengths.
// The parameter sets come out once, for the sample description, and are kept out of the
// samples. The stream's VUI says BT.709 in limited range and square pixels.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/yuv.h"

namespace murafel {

// Every failure of the video encoder; the message is meant for the user.
class VideoError : public std::runtime_error {
  public:
    explicit VideoError(const std::string& message) : std::runtime_error(message) {}
};

struct H264Options {
    int width = 0;   // even
    int height = 0;  // even
    double fps = 30;
    int bitRate = 0;  // bits per second
    int threads = 1;  // slices encoded in parallel; 1: all on the calling thread
};

struct H264Sample {
    std::vector<std::uint8_t> data;  // NAL units, each after its length (4 bytes, big-endian)
    bool key = false;                // an IDR picture
};

class H264Encoder {
  public:
    // Fails with "No se pudo preparar el codificador de vídeo…" when OpenH264 refuses the size.
    explicit H264Encoder(const H264Options& options);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // The next picture of the run; the first is always a key picture.
    H264Sample encode(const Yuv420& picture);

    // Known after the first picture.
    const std::vector<std::uint8_t>& sps() const { return sps_; }
    const std::vector<std::uint8_t>& pps() const { return pps_; }
    int picturesEncoded() const { return pictures_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    H264Options options_;
    std::vector<std::uint8_t> sps_, pps_;
    int pictures_ = 0;
};

}  // namespace murafel
