#pragma once

// One export run without pixels: plan and checks, frame by frame drawing through callbacks with
// progress and a yield between frames, GIF encoding on worker threads while the next frames are
// drawn, the file written as it is made, the file name rule and the artboard an export draws.
// The painting side lives in export_pipeline.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_plan.h"
#include "export/gif_encoder.h"
#include "export/yuv.h"
#include "model/project.h"

namespace murafel {

struct ExportProgress {
    // A video also reports writing its loop out again for each repeat ("escribiendo").
    enum class Kind { Pintando, Codificando, Escribiendo };
    Kind kind = Kind::Pintando;
    int done = 0;   // frames drawn so far ("pintando"), loops written ("escribiendo")
    int total = 0;  // frames of the animation ("pintando"), loops of the video ("escribiendo")
    bool operator==(const ExportProgress&) const = default;
};
using ExportProgressFn = std::function<void(const ExportProgress&)>;
// What the dialog and the command line show for a step of an export of that format:
// "Pintando 3 de 20 fotogramas…", "Codificando el vídeo…", "Escribiendo la vuelta 2 de 8…".
std::string exportProgressText(const ExportProgress& progress, const ExportFormat& format);

struct ExportResult {
    std::string path;
    ExportPlan plan;
    std::size_t bytes = 0;              // written to the file
    std::vector<std::string> warnings;  // the plan's warning messages, in order
};

using EncodedBytes = std::vector<std::uint8_t>;
using StillPainter = std::function<EncodedBytes(const ExportPlan& plan)>;
// RGBA of one frame, not premultiplied.
using FramePainter =
    std::function<std::vector<std::uint8_t>(const ExportPlan& plan, double timeMs)>;
// Y'CbCr 4:2:0 of one frame of a video, written into `out`. Called on worker threads.
using VideoFramePainter = std::function<void(const ExportPlan& plan, double timeMs, Yuv420& out)>;
// Receives the file front to back, piece by piece.
using ExportSink = std::function<void(std::span<const std::uint8_t> bytes)>;

struct RunExportOptions {
    ExportProgressFn onProgress;
    std::function<void()> breathe;  // called after each frame; default: nothing
    ExportSink write;               // default: the bytes are kept in ExportRun::bytes
    int gifThreads = kExportGifThreads;
    // Videos and animated WebPs draw their frames on this many worker threads (the frame
    // painter must then be safe to call from them); 1 draws on the calling thread, 0 takes
    // exportDrawThreads() of the plan's size.
    int drawThreads = 0;
    // A video's frames straight from the painter, without the RGBA of `frame`; default: `frame`
    // converted.
    VideoFramePainter videoFrame;
    int videoThreads = 0;  // slices the H.264 encoder works on at once; 0: its default
};

struct ExportRun {
    EncodedBytes bytes;    // the file, when no sink took it
    std::size_t size = 0;  // bytes of the file
    ExportPlan plan;
    std::vector<std::string> warnings;
    int framesEncoded = 0;  // pictures an encoder was given (a video encodes one loop)
};

// Fails with the "bloqueo" messages joined by spaces (MurafelError) before anything is drawn.
// A GIF's frames go to the encoder as they are drawn; only a few are held at a time. A failure
// while drawing or encoding stops the encoder and passes on: the encoder's own message, or "El
// worker del GIF falló" when a failure of its threads has none. A video draws and encodes one
// loop, frames drawn on worker threads, and writes its pictures once per loop; an animated WebP
// draws on worker threads too. A failure of the progress report (a cancel) stops the run there.
ExportRun runExport(const ExportRequest& request, const StillPainter& still,
                    const FramePainter& frame, const RunExportOptions& options = {});

inline constexpr const char* kGifWorkerFailed = "El worker del GIF falló";

// "{name} {suffix}.{extension}" with the name made safe for every file system.
std::string exportFileName(const std::optional<std::string>& projectName, std::string_view suffix,
                           std::string_view extension);
// The file an export of `plan` is written to: suffix "{width}x{height}", the format's extension.
std::string exportFileName(const std::optional<std::string>& projectName, const ExportPlan& plan);

struct ExportTarget {
    Artboard artboard;
    bool temporary = false;  // derived from the primary artboard for this export only
};
// The project's first artboard of that ratio and orientation, or a temporary one named `label`
// with the primary artboard's background. Throws when the project has no primary artboard.
ExportTarget exportTarget(const Project& project, Ratio ratio, Orientation orientation,
                          const std::string& label);

// What an element preview draws: a copy of the project holding only the element, upright, opaque
// and visible, centred in 92 % of a preview artboard of the element's own aspect.
struct PreviewScene {
    Project project;
    Artboard artboard;
};
PreviewScene elementPreviewScene(const Project& project, const Element& element);

}  // namespace murafel
