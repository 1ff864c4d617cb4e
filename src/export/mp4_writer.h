#pragma once

// A small ISO BMFF (MP4) writer for one H.264 video track and no sound: "ftyp", then the index
// ("moov") before the media data ("mdat"), so a player can start while the file downloads.
//
// The samples of one loop are written `repeats` times over: the sample table lists every
// repetition (its own chunk, its own key pictures) and the media data holds the loop's bytes
// once per repetition, a plain file that every player and upload pipeline reads. The colour is
// tagged BT.709 limited range ("colr" nclx) and the pixels square ("pasp" 1:1).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace murafel {

struct Mp4Sample {
    std::uint32_t size = 0;
    bool key = false;
};

struct Mp4Track {
    int width = 0;
    int height = 0;
    std::uint32_t timescale = 30000;      // media time units a second
    std::uint32_t sampleDuration = 1000;  // units each sample shows
    std::vector<std::uint8_t> sps, pps;   // without start codes
    std::vector<Mp4Sample> samples;       // of one loop, in order
    int repeats = 1;                      // how many times the loop plays
};

using Mp4Sink = std::function<void(std::span<const std::uint8_t>)>;

// The bytes before the samples: "ftyp", "moov" and the "mdat" header.
std::vector<std::uint8_t> mp4Header(const Mp4Track& track);
// The whole file: the header, then `loop` (the samples' bytes in order, one loop) `repeats`
// times, each piece to `sink`. `loop` must be the sum of the samples' sizes long.
void writeMp4(const Mp4Track& track, std::span<const std::uint8_t> loop, const Mp4Sink& sink,
              const std::function<void(int repeat)>& onRepeat = {});

}  // namespace murafel
