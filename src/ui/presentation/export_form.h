#pragma once

// The export dialog as plain values: the choices it offers, the request its fields make, what
// it says of the plan (summary, loops, warnings) and of the export's progress and result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_plan.h"
#include "export/export_run.h"

namespace murafel {

struct ExportChoice {
    std::string id;
    std::string text;  // as the list shows it
    bool operator==(const ExportChoice&) const = default;
};

// The sizes, "{label} — {hint}", and the id chosen when the dialog opens.
std::vector<ExportChoice> exportPresetChoices();
std::string defaultExportPresetId();
// The file formats: stills and the GIF by their short names, the newer animated formats by
// their labels.
std::vector<ExportChoice> exportFormatChoices();
// A video's lengths in seconds, and the one chosen when the dialog opens.
std::vector<int> exportDurationChoices();
int defaultExportDurationSeconds();

struct ExportPresetFields {
    std::string label;  // the preview's caption and the derived artboard's name
    Ratio ratio;
    Orientation orientation = Orientation::Vertical;
    int longestSide = 0;  // the long side's placeholder
};
// None for an unknown id.
std::optional<ExportPresetFields> exportPresetFields(std::string_view presetId);

// Which fields a format shows.
struct ExportFormatFields {
    std::optional<double> defaultQuality;  // the quality slider, unless the file is lossless
    bool animated = false;                 // the frame rate
    bool video = false;                    // the length, the loops and the note on sound
    bool compression = false;              // lossy or lossless (animated WebP)
    std::vector<int> frameRates;           // empty for a still
    int defaultFps = 0;
};
// None for an unknown id.
std::optional<ExportFormatFields> exportFormatFields(std::string_view formatId);

// What the fields hold.
struct ExportFields {
    std::string presetId;
    std::string formatId;
    std::optional<long long> typedLongSide;  // none or not positive: the preset's
    std::optional<double> loopDurationMs;    // the project's; none without a project
    std::optional<double> quality;           // moved by the user; else the format's default
    double fps = 0;
    int durationSeconds = 0;
    bool lossless = false;
};
// The request the fields make, or none for an unknown preset or format.
std::optional<ExportRequest> exportRequest(const ExportFields& fields);

struct ExportOutlook {
    std::string summary;                  // exportSummary of the plan
    std::string loops;                    // exportLoopsText of the plan
    std::vector<ExportWarning> warnings;  // in order
    bool allowed = false;                 // no warning blocks the export
};
// What the dialog says of the request's plan; none when no plan can be computed.
std::optional<ExportOutlook> exportOutlook(const ExportRequest& request);

// "1080 × 1350 · 20 fotogramas a 10 fps · 111,2 MB sin comprimir"; a still has no frame count.
std::string exportSummary(const ExportPlan& plan);
// "8 vueltas del bucle de 2 s: 16 s" for a video; empty for anything else.
std::string exportLoopsText(const ExportPlan& plan);
// The step of an export of the request's format, as the command line says it too.
std::string exportProgressLine(const ExportProgress& progress, const ExportRequest& request);
// What the dialog says of the artboard it exports.
std::string exportFooter(bool temporaryArtboard);

struct ExportedText {
    std::string title;  // "Guardado · {size}"
    std::string size;   // "1,5 MB"
    std::string where;  // the path's last two pieces joined by "/"
};
ExportedText exportedText(const ExportResult& result);

}  // namespace murafel
