#pragma once

// The export dialog's texts computed from the plan and the result of an export.

#include <string>

#include "export/export_plan.h"
#include "export/export_run.h"

namespace murafel {

// "1080 × 1350 · 20 fotogramas a 10 fps · 111,2 MB sin comprimir"; a still has no frame count.
std::string exportSummary(const ExportPlan& plan);
// "8 vueltas del bucle de 2 s: 16 s" for a video; empty for anything else.
std::string exportLoopsText(const ExportPlan& plan);
// What the dialog says of the artboard it exports.
std::string exportFooter(bool temporaryArtboard);

struct ExportedText {
    std::string title;  // "Guardado · {size}"
    std::string size;   // "1,5 MB"
    std::string where;  // the path's last two pieces joined by "/"
};
ExportedText exportedText(const ExportResult& result);

}  // namespace murafel
