/*
 * Turns an export request into encoded bytes and settles the file name and artboards that go with
 * it. A run plans first, stops on blocking warnings, then either paints one still or feeds painted
 * frames to a GifStream. Both paths send their bytes through the same counting sink, so the run's
 * size covers whatever was delivered. The naming and artboard helpers share no state with a run
 * and work on copies, leaving the caller's project unchanged.
 */
#include "export/export_run.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "model/error.h"
#include "model/ids.h"
#include "model/unicode_text.h"

namespace murafel {

namespace {

constexpr std::string_view kUntitled = "Sin título";
// Counted in code points, before encoding, so a cut cannot split a UTF-8 sequence. The suffix and
// extension come on top.
constexpr std::size_t kMaxNameCharacters = 80;

}  // namespace

ExportRun runExport(const ExportRequest& request, const StillPainter& still,
                    const FramePainter& frame, const RunExportOptions& options) {
    ExportRun run;
    run.plan = planExport(request);
    const auto warnings = exportWarnings(run.plan);
    if (!exportAllowed(warnings)) throw MurafelError(blockingMessage(warnings), "ExportError");
    for (const auto& warning : warnings) run.warnings.push_back(warning.message);

    // With several GIF threads the stream calls the sink from its workers, one call at a time
    // under its lock, so a caller's sink must not rely on running on the calling thread.
    const ExportSink write =
        options.write ? options.write : ExportSink([&run](std::span<const std::uint8_t> b) {
            run.bytes.insert(run.bytes.end(), b.begin(), b.end());
        });
    const ExportSink counted = [&](std::span<const std::uint8_t> bytes) {
        write(bytes);
        run.size += bytes.size();
    };
    const ExportPlan& plan = run.plan;
    // A GIF is always written as a GIF, even of a single frame; still formats draw once.
    if (!plan.format.supportsAnimation) {
        // A still calls neither onProgress nor breathe.
        counted(still(plan));
        return run;
    }
    // The stream rounds the running total, not each delay: 30 fps gives 33.33 ms, written as 3, 4,
    // 3 centiseconds when every frame differs. A delay of 0 is written as 1.
    const double delayMs = plan.fps > 0 ? 1000.0 / plan.fps : 0;
    const int total = static_cast<int>(plan.frameTimes.size());
    try {
        GifOptions gif;
        gif.width = plan.width;
        gif.height = plan.height;
        gif.threads = options.gifThreads;
        // Declared inside the try so that unwinding joins the workers, which use `counted` and
        // `run`, before a handler runs.
        GifStream stream(gif, counted);
        for (int k = 0; k < total; ++k) {
            // Blocks while the encoder's window is full, and can throw a failure from encoding an
            // earlier frame.
            stream.add({frame(plan, plan.frameTimes[static_cast<std::size_t>(k)]), delayMs});
            if (options.onProgress) {
                options.onProgress({ExportProgress::Kind::Pintando, k + 1, total});
            }
            if (options.breathe) options.breathe();
        }
        if (options.onProgress) options.onProgress({ExportProgress::Kind::Codificando, 0, 0});
        stream.finish();
    } catch (const GifError&) {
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

std::string exportFileName(const std::optional<std::string>& projectName, const ExportPlan& plan) {
    return exportFileName(projectName,
                          std::to_string(plan.width) + "x" + std::to_string(plan.height),
                          plan.format.extension);
}

ExportTarget exportTarget(const Project& project, Ratio ratio, Orientation orientation,
                          const std::string& label) {
    for (const auto& artboard : project.artboards) {
        if (artboard->ratio == ratio && artboard->orientation == orientation) {
            return {*artboard, false};
        }
    }
    const Artboard& primary = *primaryArtboard(project);
    // Its overrides stay empty, so no element has a placement of its own here.
    Artboard temporary;
    temporary.id = "temporal-" + newId();
    temporary.name = label;
    temporary.ratio = ratio;
    temporary.orientation = orientation;
    temporary.background = primary.background;
    return {std::move(temporary), true};
}

PreviewScene elementPreviewScene(const Project& project, const Element& element) {
    const ArtboardPtr& primary = primaryArtboard(project);
    const double primaryAspect = aspect(*primary);
    // Box sides are fractions of the primary artboard, so its aspect turns them into a true
    // width-to-height ratio: 0.5 by 0.25 on an aspect of 2 gives 4. The floor avoids dividing by
    // zero height.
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
        // Taken from the rounded ratio, so the box below fits the artboard as it really is.
        k = preview.ratio.a / 1000.0;
    } else {
        preview.ratio = {1000, static_cast<int>(std::floor(clamped * 1000 + 0.5))};
        preview.orientation = Orientation::Vertical;
        k = preview.ratio.b / 1000.0;
    }
    double bw = 0.92 * c / k, bh = 0.92;
    // An element beyond the clamp keeps its shape by losing height: c = 4 with k = 2.5 gives a
    // width of 1.472, so it becomes 0.92 wide and 0.575 high.
    if (bw > 0.92) {
        bw = 0.92;
        bh = 0.92 * k / c;
    }
    ArtboardOverride placement;
    placement.box = Box{(1 - bw) / 2, (1 - bh) / 2, bw, bh};
    preview.overrides.emplace(element.id, OverridePtr::make(std::move(placement)));

    // The copy keeps its id, which is the key of the override above.
    Element alone = element;
    alone.rotation = 0;
    alone.opacity = 1;
    alone.visible = true;
    Project scene = project;
    scene.elements = ElementList({share(std::move(alone))});
    // Copies the preview, because the next line moves it out.
    scene.artboards = {primary, ArtboardPtr::make(preview)};
    return {std::move(scene), std::move(preview)};
}

}  // namespace murafel
