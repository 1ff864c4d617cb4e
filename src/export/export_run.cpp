/*
 * Runs an export from request to finished bytes, and supplies the naming and scene helpers around
 * it. runExport plans the request, refuses it if a warning blocks it, then takes one of four
 * routes: a still, a video, an animated WebP or a GIF. Each route draws frames through the
 * caller's painters and sends encoded bytes to one counting sink, so the ExportRun collects size
 * and warnings the same way for all. The remaining functions encode nothing: they word progress,
 * build file names, pick the artboard to export and set up a scene showing one element alone.
 */
#include "export/export_run.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "export/h264_encoder.h"
#include "export/mp4_writer.h"
#include "export/ordered_frames.h"
#include "export/webp_anim.h"
#include "model/error.h"
#include "model/ids.h"
#include "model/unicode_text.h"

namespace murafel {

namespace {

// Stands in both for a missing project name and for one with no letter or digit left after
// cleaning.
constexpr std::string_view kUntitled = "Sin título";
// Counted in code points, not bytes, and applied before the size suffix and extension are added.
constexpr std::size_t kMaxNameCharacters = 80;
// Slices of a video picture encoded at once: most of the speed of more threads, a few per cent
// of size for each slice border.
constexpr int kVideoSlices = 6;
// Frames an animated WebP draws first to choose between a palette and lossy frames.
constexpr int kPaletteSamples = 4;

std::string sizeText(const ExportPlan& plan) {
    return std::to_string(plan.width) + "×" + std::to_string(plan.height);
}

void report(const RunExportOptions& options, ExportProgress progress) {
    if (options.onProgress) options.onProgress(progress);
}

// A positive option overrides the count; otherwise it follows from the frame size, so large frames
// get fewer threads.
int drawThreads(const RunExportOptions& options, const ExportPlan& plan) {
    return options.drawThreads > 0 ? options.drawThreads
                                   : exportDrawThreads(plan.width, plan.height);
}

// One loop drawn and encoded, then written `loops` times.
void runVideo(ExportRun& run, const FramePainter& frame, const RunExportOptions& options,
              const ExportSink& write) {
    const ExportPlan& plan = run.plan;
    const int total = static_cast<int>(plan.frameTimes.size());
    // A caller's videoFrame fills the 4:2:0 picture directly. Without one, the RGBA painter is
    // used and its tightly packed rows (width × 4 bytes) are converted.
    const VideoFramePainter paint =
        options.videoFrame ? options.videoFrame
                           : VideoFramePainter([&](const ExportPlan& p, double t, Yuv420& out) {
                                 const auto rgba = frame(p, t);
                                 toYuv420Bt709(rgba.data(), p.width, p.height, p.width * 4,
                                               PixelLayout::Rgba, out);
                             });
    H264Encoder encoder({plan.width, plan.height, plan.fps, plan.bitRate,
                         options.videoThreads > 0 ? options.videoThreads : kVideoSlices});
    const int threads = drawThreads(options, plan);
    // The window of two frames a thread is the one exportHeldBytes counts; widening it here would
    // make the plan's memory figure too low.
    OrderedFrames<Yuv420> frames(total, threads, 2 * threads, [&](int k) {
        Yuv420 picture;
        paint(plan, plan.frameTimes[static_cast<std::size_t>(k)], picture);
        return picture;
    });
    Mp4Track track;
    track.width = plan.width;
    track.height = plan.height;
    // Time is counted in thousandths of a frame, so a fractional rate stays whole: 30 fps gives
    // 30000 ticks a second and 12.5 fps gives 12500, and a frame lasts 1000 ticks in both.
    track.timescale = static_cast<std::uint32_t>(std::lround(plan.fps * 1000));
    track.sampleDuration = 1000;
    track.repeats = plan.loops;
    std::vector<std::uint8_t> loop;
    for (int k = 0; k < total; ++k) {
        const Yuv420 picture = frames.take();
        H264Sample sample = encoder.encode(picture);
        // The samples lie back to back in `loop` with no separators, so these sizes, in the same
        // order, are what tells them apart.
        track.samples.push_back({static_cast<std::uint32_t>(sample.data.size()), sample.key});
        loop.insert(loop.end(), sample.data.begin(), sample.data.end());
        report(options, {ExportProgress::Kind::Pintando, k + 1, total});
        if (options.breathe) options.breathe();
    }
    run.framesEncoded = encoder.picturesEncoded();
    // Zero counts, because this stage has no steps to report; exportProgressText leaves them out
    // of its text.
    report(options, {ExportProgress::Kind::Codificando, 0, 0});
    track.sps = encoder.sps();
    track.pps = encoder.pps();
    writeMp4(track, loop, write, [&](int written) {
        report(options, {ExportProgress::Kind::Escribiendo, written, plan.loops});
    });
}

void runWebPAnim(ExportRun& run, const FramePainter& frame, const RunExportOptions& options,
                 const ExportSink& write) {
    const ExportPlan& plan = run.plan;
    const int total = static_cast<int>(plan.frameTimes.size());
    WebPAnimOptions webp{
        plan.width, plan.height, plan.quality.value_or(kDefaultWebPAnimQuality), plan.lossless, {}};
    // Lossless output skips the sampling and leaves the palette empty.
    if (!plan.lossless && total > 0) {
        // A few frames across the loop tell whether one palette holds the animation.
        std::vector<std::vector<std::uint8_t>> samples;
        const int count = std::min(total, kPaletteSamples);
        // Spreads the samples evenly: 20 frames give 0, 5, 10 and 15. As count never exceeds
        // total, the indices are distinct and in range. These frames are drawn here and again in
        // the main loop.
        for (int s = 0; s < count; ++s)
            samples.push_back(frame(plan, plan.frameTimes[std::size_t(s * total / count)]));
        webp.palette = animationPalette(samples, plan.width);
    }
    WebPAnimStream stream(webp);
    const int threads = drawThreads(options, plan);
    OrderedFrames<std::vector<std::uint8_t>> frames(total, threads, 2 * threads, [&](int k) {
        return frame(plan, plan.frameTimes[static_cast<std::size_t>(k)]);
    });
    // The frames' own instants, rounded: the loop keeps its exact length.
    const auto at = [](double ms) { return static_cast<int>(std::floor(ms + 0.5)); };
    for (int k = 0; k < total; ++k) {
        // Each frame carries its start instant, not a delay, so rounding does not add up: a 2000
        // ms loop at 30 fps starts its frames at 0, 33, 67, 100 and so on up to 1967.
        stream.add(frames.take(), at(plan.frameTimes[static_cast<std::size_t>(k)]));
        report(options, {ExportProgress::Kind::Pintando, k + 1, total});
        if (options.breathe) options.breathe();
    }
    report(options, {ExportProgress::Kind::Codificando, 0, 0});
    run.framesEncoded = stream.framesAdded();
    write(stream.finish(at(plan.loopMs)));
}

}  // namespace

// Throws before anything is drawn if the format is unknown or a warning is a "bloqueo". Painters
// run only after that, and bytes may already have reached the sink when a later failure throws.
ExportRun runExport(const ExportRequest& request, const StillPainter& still,
                    const FramePainter& frame, const RunExportOptions& options) {
    ExportRun run;
    run.plan = planExport(request);
    const auto warnings = exportWarnings(run.plan);
    if (!exportAllowed(warnings)) throw MurafelError(blockingMessage(warnings), "ExportError");
    // Past the check above only "aviso" messages are left, so the caller can show them all as
    // advice.
    for (const auto& warning : warnings) run.warnings.push_back(warning.message);

    // With no sink from the caller the output gathers in run.bytes; with one, run.bytes stays
    // empty and only run.size tells how much was written.
    const ExportSink write =
        options.write ? options.write : ExportSink([&run](std::span<const std::uint8_t> b) {
            run.bytes.insert(run.bytes.end(), b.begin(), b.end());
        });
    // The size grows after the write returns, so a write that throws is not counted.
    const ExportSink counted = [&](std::span<const std::uint8_t> bytes) {
        write(bytes);
        run.size += bytes.size();
    };
    const ExportPlan& plan = run.plan;
    // A GIF is always written as a GIF, even of a single frame; still formats draw once.
    if (!plan.format.supportsAnimation) {
        counted(still(plan));
        return run;
    }
    if (isVideoFormat(plan.format) || plan.format.id == "webp-anim") {
        const bool video = isVideoFormat(plan.format);
        try {
            if (video)
                runVideo(run, frame, options, counted);
            else
                runWebPAnim(run, frame, options, counted);
        } catch (const std::bad_alloc&) {
            throw MurafelError(std::string("No hay memoria para codificar ") +
                                   (video ? "el vídeo de " : "el WebP animado de ") +
                                   sizeText(plan),
                               "ExportError");
        }
        return run;
    }
    // The GIF stream takes a duration for each frame, not an instant: 20 fps gives 50 ms.
    const double delayMs = plan.fps > 0 ? 1000.0 / plan.fps : 0;
    const int total = static_cast<int>(plan.frameTimes.size());
    try {
        GifOptions gif;
        gif.width = plan.width;
        gif.height = plan.height;
        gif.threads = options.gifThreads;
        GifStream stream(gif, counted);
        for (int k = 0; k < total; ++k) {
            stream.add({frame(plan, plan.frameTimes[static_cast<std::size_t>(k)]), delayMs});
            if (options.onProgress) {
                options.onProgress({ExportProgress::Kind::Pintando, k + 1, total});
            }
            if (options.breathe) options.breathe();
        }
        if (options.onProgress) options.onProgress({ExportProgress::Kind::Codificando, 0, 0});
        stream.finish();
    } catch (const GifError&) {
        // Errors that already carry their own message pass through unchanged; the handlers below
        // only translate standard library failures.
        throw;
    } catch (const MurafelError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MurafelError("No hay memoria para codificar el GIF de " + std::to_string(plan.width) +
                               "×" + std::to_string(plan.height),
                           "ExportError");
    } catch (const std::system_error& failure) {
        // The encoder's threads could not run.
        const std::string message = failure.what();
        throw MurafelError(message.empty() ? kGifWorkerFailed : message, "ExportError");
    }
    return run;
}

// The painting and writing stages show their counts. The encoding stage leaves the switch and is
// worded by format, with the GIF text as the fallback.
std::string exportProgressText(const ExportProgress& progress, const ExportFormat& format) {
    switch (progress.kind) {
        case ExportProgress::Kind::Pintando:
            return "Pintando " + std::to_string(progress.done) + " de " +
                   std::to_string(progress.total) + " fotogramas…";
        case ExportProgress::Kind::Escribiendo:
            return "Escribiendo la vuelta " + std::to_string(progress.done) + " de " +
                   std::to_string(progress.total) + "…";
        case ExportProgress::Kind::Codificando:
            break;
    }
    if (isVideoFormat(format)) return "Codificando el vídeo…";
    if (format.id == "webp-anim") return "Codificando el WebP animado…";
    return "Codificando el GIF…";
}

// Turns a project name into a file name. For example "  Mi / tema  " with suffix "1080x1080" and
// extension "png" becomes "Mi - tema 1080x1080.png". Trailing white space disappears because a
// pending space is written only when another character follows it.
std::string exportFileName(const std::optional<std::string>& projectName, std::string_view suffix,
                           std::string_view extension) {
    const std::string_view name = projectName ? std::string_view(*projectName) : kUntitled;
    std::vector<CodePoint> cleaned;
    bool pendingSpace = false;
    for (CodePoint cp : decodeUtf8(name)) {
        if (isWhiteSpace(cp)) {
            pendingSpace = true;
            continue;
        }
        // Leading white space is trimmed; inner runs become one space.
        if (pendingSpace && !cleaned.empty()) cleaned.push_back(' ');
        pendingSpace = false;
        // These characters are path separators or are reserved in Windows file names.
        switch (cp) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                cleaned.push_back('-');
                break;
            default:
                cleaned.push_back(cp);
        }
    }
    if (cleaned.size() > kMaxNameCharacters) cleaned.resize(kMaxNameCharacters);
    std::string file = std::any_of(cleaned.begin(), cleaned.end(), isLetterOrDigit)
                           ? encodeUtf8(cleaned)
                           : std::string(kUntitled);
    if (!suffix.empty()) {
        file += ' ';
        file += suffix;
    }
    file += '.';
    file += extension;
    return file;
}

// Uses a plain "x" between the sides, unlike the "×" of the messages, which keeps the suffix
// ASCII.
std::string exportFileName(const std::optional<std::string>& projectName, const ExportPlan& plan) {
    return exportFileName(projectName,
                          std::to_string(plan.width) + "x" + std::to_string(plan.height),
                          plan.format.extension);
}

// Returns a copy of the first artboard with this ratio and orientation, flagged false. If none
// matches, it builds a temporary one with a fresh id and the primary artboard's background,
// flagged true; the project itself is not changed.
ExportTarget exportTarget(const Project& project, Ratio ratio, Orientation orientation,
                          const std::string& label) {
    for (const auto& artboard : project.artboards) {
        if (artboard->ratio == ratio && artboard->orientation == orientation) {
            return {*artboard, false};
        }
    }
    const Artboard& primary = *primaryArtboard(project);
    Artboard temporary;
    temporary.id = "temporal-" + newId();
    temporary.name = label;
    temporary.ratio = ratio;
    temporary.orientation = orientation;
    temporary.background = primary.background;
    return {std::move(temporary), true};
}

// Builds a copy of the project holding just this element, centred on a preview artboard shaped
// like it, with a margin of at least 4% on each side.
PreviewScene elementPreviewScene(const Project& project, const Element& element) {
    const ArtboardPtr& primary = primaryArtboard(project);
    const double primaryAspect = aspect(*primary);
    // The box is in fractions of the artboard, so its true shape needs the artboard's aspect: 0.5
    // × 0.25 on a 16:9 board is about 3.56 wide to 1 high. The floor on the height avoids dividing
    // by zero.
    const double c = element.box.width * primaryAspect / std::max(element.box.height, 0.0001);
    const double clamped = std::clamp(c, 1 / 2.5, 2.5);

    Artboard preview;
    preview.id = "miniatura";
    preview.name = "Miniatura";
    preview.background = primary->background;
    double k = 0;
    if (clamped >= 1) {
        preview.ratio = {static_cast<int>(std::floor(clamped * 1000 + 0.5)), 1000};
        preview.orientation = Orientation::Horizontal;
        // Read back from the rounded ratio, so the placement below matches the artboard actually
        // made.
        k = preview.ratio.a / 1000.0;
    } else {
        preview.ratio = {1000, static_cast<int>(std::floor(clamped * 1000 + 0.5))};
        preview.orientation = Orientation::Vertical;
        k = preview.ratio.b / 1000.0;
    }
    double bw = 0.92 * c / k, bh = 0.92;
    // Happens when the element is wider than the preview. With c = 3.56 and k = 2.5 the width
    // would be 1.31, so it is held at 0.92 and the height drops to about 0.65, which keeps the
    // element's proportions.
    if (bw > 0.92) {
        bw = 0.92;
        bh = 0.92 * k / c;
    }
    ArtboardOverride placement;
    placement.box = Box{(1 - bw) / 2, (1 - bh) / 2, bw, bh};
    preview.overrides.emplace(element.id, OverridePtr::make(std::move(placement)));

    Element alone = element;
    // The thumbnail shows the element upright, opaque and visible, whatever its state in the
    // project.
    alone.rotation = 0;
    alone.opacity = 1;
    alone.visible = true;
    Project scene = project;
    scene.elements = ElementList({share(std::move(alone))});
    // The preview is copied into the scene here and moved out only in the return below; swapping
    // the two would put an emptied artboard in the scene.
    scene.artboards = {primary, ArtboardPtr::make(preview)};
    return {std::move(scene), std::move(preview)};
}

}  // namespace murafel
