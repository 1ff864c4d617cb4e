#pragma once

// Export planning: the output formats, the sizes the export dialog offers, the plan of an export
// request (pixel size, frames and their instants, raw memory) and the warnings that inform about
// it or forbid it. Plain data and arithmetic; nothing is drawn here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/artboard.h"
#include "model/enums.h"

namespace murafel {

struct ExportFormat {
    std::string_view id;
    std::string_view label;
    std::string_view extension;
    std::string_view mimeType;
    bool supportsAlpha = false;
    bool supportsAnimation = false;
    std::optional<double> defaultQuality;  // absent: the format has no quality setting
};

// "png", "jpeg", "webp", "gif", "mp4", "webp-anim", in the order formats are listed.
const std::array<ExportFormat, 6>& exportFormats();
const ExportFormat* findExportFormat(std::string_view id);  // nullptr when unknown
// The formats whose supportsAnimation equals `animated`, in table order.
std::vector<ExportFormat> exportFormatsFor(bool animated);

struct ExportPreset {
    std::string_view id;
    std::string_view label;
    std::string_view hint;
    Ratio ratio;  // a is the long side
    Orientation orientation = Orientation::Vertical;
    int longestSide = 0;
};

// The export dialog's sizes; the first one is its default.
const std::array<ExportPreset, 6>& exportPresets();
const ExportPreset* findExportPreset(std::string_view id);  // nullptr when unknown
inline constexpr std::string_view kDefaultExportPresetId = "cover-3000";

inline constexpr int kDefaultStillLongSide = 3000;
inline constexpr int kDefaultAnimatedLongSide = 1080;
inline constexpr int kMinExportLongSide = 16;
inline constexpr int kMaxExportLongSide = 8192;
inline constexpr double kDefaultExportFps = 10;
inline constexpr double kDefaultExportLoopMs = 2000;
inline constexpr std::array<int, 3> kGifFrameRates = {10, 20, 25};
// WebP counts delays in milliseconds, so any rate keeps time; these are the useful ones.
inline constexpr std::array<int, 5> kWebPAnimFrameRates = {10, 15, 20, 25, 30};
// Video: the rates phones record and the platforms keep.
inline constexpr std::array<int, 4> kVideoFrameRates = {24, 25, 30, 60};
inline constexpr double kDefaultVideoFps = 30;
// How long a video plays, in seconds: its loop repeats to about that length.
inline constexpr std::array<int, 5> kVideoDurations = {5, 10, 15, 30, 60};
inline constexpr double kDefaultVideoDurationMs = 15000;
// What the platforms refuse: Reels, TikTok and Shorts want 3 s at least, Stories 60 s at most.
inline constexpr double kVideoShortestMs = 3000;
inline constexpr double kStoriesLongestMs = 60000;
// H.264 level 5.2, the highest phones decode: 36,864 macroblocks a picture (4096×2304).
inline constexpr std::int64_t kVideoMaxMacroblocks = 36864;
// And 2,073,600 macroblocks a second: 4096×2304 at 56 fps, 3000×3000 at 58.
inline constexpr std::int64_t kVideoMaxMacroblocksPerSecond = 2073600;
// Above this short side the platforms scale a video down to it anyway.
inline constexpr int kVideoComfortShortSide = 1080;
inline constexpr double kDefaultWebPAnimQuality = 0.8;
inline constexpr int kExportBytesPerPixel = 4;
inline constexpr int kAnimatedLongSideLimit = 1440;    // the largest side always allowed
inline constexpr int kAnimatedLongSideComfort = 1080;  // above: warned
// Threads a GIF export encodes on, besides the one drawing.
inline constexpr int kExportGifThreads = 2;
// An animated export that would hold more than this at once is refused.
inline constexpr std::int64_t kAnimatedHeldBytesLimit = std::int64_t(1) << 30;

struct ExportRequest {
    Ratio ratio;
    Orientation orientation = Orientation::Vertical;
    std::string format;  // an id of exportFormats()
    std::optional<double> longestSide;
    double loopDurationMs = kDefaultExportLoopMs;
    std::optional<double> quality;     // only for formats with a default quality
    std::optional<double> fps;         // only for animated formats
    std::optional<double> durationMs;  // video only: how long it plays
    bool lossless = false;             // animated WebP only
};

struct ExportPlan {
    int width = 0;
    int height = 0;
    ExportFormat format;
    std::optional<double> quality;
    int frameCount = 1;
    double fps = 0;                  // 0 for a still image
    std::vector<double> frameTimes;  // ms in the loop; empty for a still image
    double loopMs = 0;               // the loop the frames divide; 0 for a still image
    std::int64_t rawBytes = 0;       // width × height × 4 × frameCount
    // What the export holds at once: frames stream through the GIF encoder, so this grows with
    // the frame size, not with the number of frames.
    std::int64_t heldBytes = 0;
    // Video: the loop's frames play `loops` times, `durationMs` in all, at `bitRate` bits a
    // second. One loop is drawn and encoded; its pictures are written again for each repeat.
    int loops = 1;
    double durationMs = 0;  // 0 for anything but a video
    int bitRate = 0;
    bool lossless = false;  // animated WebP written without loss
};

enum class ExportSeverity { Bloqueo, Aviso };
// toString / enumFromString give "bloqueo" and "aviso".
template <>
struct EnumNames<ExportSeverity> {
    static constexpr auto table = std::to_array<std::pair<ExportSeverity, std::string_view>>(
        {{ExportSeverity::Bloqueo, "bloqueo"}, {ExportSeverity::Aviso, "aviso"}});
};

struct ExportWarning {
    ExportSeverity severity = ExportSeverity::Aviso;
    std::string message;
    bool operator==(const ExportWarning&) const = default;
};

// Throws MurafelError when the request names an unknown format.
ExportPlan planExport(const ExportRequest& request);
// The memory an export of that size and format holds at once: the surfaces drawn on and their
// read-backs, and for an animation the encoder's window of frames and work buffers.
std::int64_t exportHeldBytes(int width, int height, const ExportFormat& format);

// The frame rates offered for an animated format, and its default.
std::vector<int> exportFrameRates(const ExportFormat& format);
double defaultExportFps(const ExportFormat& format);
bool isVideoFormat(const ExportFormat& format);  // "mp4"
// Milliseconds as seconds to a tenth, with a decimal comma and no trailing zero: "2", "2,5".
std::string formatSeconds(double ms);
// Bits a second of a video of that size and rate (see export_plan.cpp for the choice).
int videoBitRate(int width, int height, double fps);
// Threads that draw the frames of a video or an animated WebP of that size, besides the one
// encoding: at most half the processor's, and fewer for large frames so that what they hold
// stays within kDrawThreadsBudget (the plan counts that bound, the same on every machine).
int exportDrawThreads(int width, int height);
int exportDrawThreadsAtMost(int width, int height);
inline constexpr std::int64_t kDrawThreadsBudget = std::int64_t(512) << 20;
std::vector<ExportWarning> exportWarnings(const ExportPlan& plan);

// Frames of an animation: loop and fps that are not finite and positive take the defaults.
// The frames divide the loop evenly; the last one is drawn one period before the loop's end.
int exportFrameCount(double loopMs, double fps);
std::vector<double> exportFrameTimes(double loopMs, double fps);

// True when no warning is a "bloqueo".
bool exportAllowed(const std::vector<ExportWarning>& warnings);
// The "bloqueo" messages joined by single spaces; empty when there is none.
std::string blockingMessage(const std::vector<ExportWarning>& warnings);

}  // namespace murafel
