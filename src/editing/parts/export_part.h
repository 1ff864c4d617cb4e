#pragma once

// The controller's exports: the artboard a request draws (the project's own of that ratio and
// orientation, or one derived from the primary for this export only), drawn from a snapshot
// of the project through the export port.

#include <optional>
#include <string>

#include "editing/editor_host.h"
#include "export/export_run.h"
#include "model/async.h"

namespace murafel {

class ExportPart {
  public:
    explicit ExportPart(ExportPort& port) : port_(port) {}

    // None when the folder choice is cancelled; fails with the port's failure. The snapshot is
    // never changed: a derived artboard is not added to it.
    Async<std::optional<ExportResult>> exportArtboard(ProjectPtr project, ExportRequest request,
                                                      std::string label, ExportProgressFn progress);

  private:
    ExportPort& port_;
};

}  // namespace murafel
