/*
 * Builds the export dialog's sentences straight from a finished plan or result, with no lookup by
 * id and no state. Two local helpers shorten frame rates and paths for them.
 */
#include "ui/presentation/export_texts.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "model/display_format.h"

namespace murafel {

namespace {

// The frame rates offered are whole numbers; another shows in its shortest form.
std::string number(double value) {
    // Whole values print without decimals, 24.0 as "24". The limit guards the integer cast, and
    // infinity and NaN fall through to %g.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The path's last two segments joined by "/".
std::string lastTwo(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Reaching size() is allowed, so an empty path makes one pass, adds no piece and returns an
    // empty text.
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        // Only pieces with characters are kept, so "out//clip.gif" still gives "out/clip.gif".
        if (stop > start) parts.push_back(path.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    // Starts at the second piece from the end, or at 0 when there are two or fewer, which avoids
    // wrapping the unsigned size.
    for (std::size_t i = parts.size() > 2 ? parts.size() - 2 : 0; i < parts.size(); ++i)
        out += (out.empty() ? "" : "/") + parts[i];
    return out;
}

}  // namespace

std::string exportSummary(const ExportPlan& plan) {
    std::string summary = std::to_string(plan.width) + " × " + std::to_string(plan.height);
    // The frame count and rate appear only from two frames up.
    if (plan.frameCount > 1)
        summary +=
            " · " + std::to_string(plan.frameCount) + " fotogramas a " + number(plan.fps) + " fps";
    return summary + " · " + formatByteSize(static_cast<double>(plan.rawBytes)) + " sin comprimir";
}

std::string exportLoopsText(const ExportPlan& plan) {
    if (!isVideoFormat(plan.format)) return {};
    // One loop takes the singular; any other count takes the plural.
    const std::string loops =
        plan.loops == 1 ? "1 vuelta" : std::to_string(plan.loops) + " vueltas";
    return loops + " del bucle de " + formatSeconds(plan.loopMs) +
           " s: " + formatSeconds(plan.durationMs) + " s";
}

std::string exportFooter(bool temporaryArtboard) {
    return std::string("Se exporta ") +
           (temporaryArtboard ? "readaptando el formato principal"
                              : "el formato que ya compusiste") +
           ".";
}

ExportedText exportedText(const ExportResult& result) {
    // Shared by the title and the size field, so both show the same figure.
    const std::string size = formatByteSize(static_cast<double>(result.bytes));
    return {"Guardado · " + size, size, lastTwo(result.path)};
}

}  // namespace murafel
