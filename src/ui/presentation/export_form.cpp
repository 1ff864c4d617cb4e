/*
 * Carries the export dialog from ids to text. The choice lists give out preset and format ids, the
 * field lookups turn an id into what its controls need, and exportRequest resolves both ids again
 * to build a request. exportOutlook plans that request and words the plan through the summary and
 * loop functions below it. An id that no table knows gives an empty optional, or an empty progress
 * line, instead of an error.
 */
#include "ui/presentation/export_form.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/display_format.h"

namespace murafel {

namespace {

// The frame rates offered are whole numbers; another shows in its shortest form.
std::string number(double value) {
    // The magnitude limit keeps the cast within long long. Infinity equals its own floor but fails
    // the limit, and NaN fails the equality, so both are left to %g. 30.0 gives "30" and 12.5
    // gives "12.5".
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    // %g writes at most six significant digits plus sign, point and exponent, which fits 32
    // characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The path's last two segments joined by "/".
std::string lastTwo(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes size() so that a path ending in "/" makes one last pass with an empty
    // piece. "/home/ana/clip.gif" splits into three pieces and returns "ana/clip.gif".
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        // Leading, doubled and trailing slashes make empty pieces, which must not count among the
        // last two.
        if (stop > start) parts.push_back(path.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    // The size is unsigned, so the comparison comes before the subtraction: with one piece, size()
    // - 2 would wrap and the loop would return nothing.
    for (std::size_t i = parts.size() > 2 ? parts.size() - 2 : 0; i < parts.size(); ++i)
        out += (out.empty() ? "" : "/") + parts[i];
    return out;
}

}  // namespace

std::vector<ExportChoice> exportPresetChoices() {
    std::vector<ExportChoice> out;
    for (const ExportPreset& p : exportPresets())
        out.push_back({std::string(p.id), std::string(p.label) + " — " + std::string(p.hint)});
    return out;
}

std::string defaultExportPresetId() { return std::string(kDefaultExportPresetId); }

std::vector<ExportChoice> exportFormatChoices() {
    std::vector<ExportChoice> out;
    for (const ExportFormat& f : exportFormats()) {
        // Whole ids are compared, so "webp" is shown as "WEBP" while "webp-anim" keeps its label.
        const bool shortName = f.id == "png" || f.id == "jpeg" || f.id == "webp" || f.id == "gif";
        std::string text(shortName ? f.id : f.label);
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        if (shortName)
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back({std::string(f.id), text});
    }
    return out;
}

std::vector<int> exportDurationChoices() {
    return {kVideoDurations.begin(), kVideoDurations.end()};
}

// The constant is in milliseconds, the dialog's field in whole seconds.
int defaultExportDurationSeconds() { return static_cast<int>(kDefaultVideoDurationMs / 1000); }

std::optional<ExportPresetFields> exportPresetFields(std::string_view presetId) {
    const ExportPreset* preset = findExportPreset(presetId);
    if (!preset) return std::nullopt;
    return ExportPresetFields{std::string(preset->label), preset->ratio, preset->orientation,
                              preset->longestSide};
}

std::optional<ExportFormatFields> exportFormatFields(std::string_view formatId) {
    const ExportFormat* format = findExportFormat(formatId);
    if (!format) return std::nullopt;
    // These are the tests exportRequest applies when it copies fields, so the two must change
    // together: otherwise a control could be shown whose value never reaches the request.
    return ExportFormatFields{
        format->defaultQuality,    format->supportsAnimation,
        isVideoFormat(*format),    format->id == "webp-anim",
        exportFrameRates(*format), static_cast<int>(defaultExportFps(*format))};
}

std::optional<ExportRequest> exportRequest(const ExportFields& fields) {
    const ExportPreset* preset = findExportPreset(fields.presetId);
    const ExportFormat* format = findExportFormat(fields.formatId);
    if (!preset || !format) return std::nullopt;
    ExportRequest r;
    r.ratio = preset->ratio;
    r.orientation = preset->orientation;
    r.format = std::string(format->id);
    // A typed 0 or negative number counts as nothing typed and gives way to the preset's side.
    r.longestSide = fields.typedLongSide && *fields.typedLongSide > 0
                        ? static_cast<double>(*fields.typedLongSide)
                        : static_cast<double>(preset->longestSide);
    if (fields.loopDurationMs) r.loopDurationMs = *fields.loopDurationMs;
    // A format without a default quality ignores whatever the slider holds; the request's quality
    // then stays as constructed, as do the other members whose condition fails.
    if (format->defaultQuality) r.quality = fields.quality.value_or(*format->defaultQuality);
    if (format->supportsAnimation) r.fps = fields.fps;
    // Seconds become milliseconds here: 16 is passed on as 16000.
    if (isVideoFormat(*format)) r.durationMs = fields.durationSeconds * 1000.0;
    if (format->id == "webp-anim") r.lossless = fields.lossless;
    return r;
}

std::optional<ExportOutlook> exportOutlook(const ExportRequest& request) {
    // The wording is inside the try as well, so a standard exception from planning or from any of
    // the texts means no outlook.
    try {
        const ExportPlan plan = planExport(request);
        ExportOutlook outlook{exportSummary(plan), exportLoopsText(plan), exportWarnings(plan),
                              false};
        // The verdict is read from the warnings already stored in the outlook, so it can only be
        // set after construction.
        outlook.allowed = exportAllowed(outlook.warnings);
        return outlook;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string exportSummary(const ExportPlan& plan) {
    std::string summary = std::to_string(plan.width) + " × " + std::to_string(plan.height);
    // A plan of one frame is worded as a still, whatever its format.
    if (plan.frameCount > 1)
        summary +=
            " · " + std::to_string(plan.frameCount) + " fotogramas a " + number(plan.fps) + " fps";
    return summary + " · " + formatByteSize(static_cast<double>(plan.rawBytes)) + " sin comprimir";
}

std::string exportLoopsText(const ExportPlan& plan) {
    // The plan carries the format itself, so no lookup by id is needed here.
    if (!isVideoFormat(plan.format)) return {};
    const std::string loops =
        plan.loops == 1 ? "1 vuelta" : std::to_string(plan.loops) + " vueltas";
    return loops + " del bucle de " + formatSeconds(plan.loopMs) +
           " s: " + formatSeconds(plan.durationMs) + " s";
}

// The request holds only the format's id, so the format is looked up on each call; an unknown id
// gives an empty line.
std::string exportProgressLine(const ExportProgress& progress, const ExportRequest& request) {
    const ExportFormat* format = findExportFormat(request.format);
    return format ? exportProgressText(progress, *format) : std::string();
}

std::string exportFooter(bool temporaryArtboard) {
    return std::string("Se exporta ") +
           (temporaryArtboard ? "readaptando el formato principal"
                              : "el formato que ya compusiste") +
           ".";
}

// The size is formatted once, so the title and the separate size field agree.
ExportedText exportedText(const ExportResult& result) {
    const std::string size = formatByteSize(static_cast<double>(result.bytes));
    return {"Guardado · " + size, size, lastTwo(result.path)};
}

}  // namespace murafel
