#pragma once

// The controller's release import and templates: the cover downloaded and decoded through the
// import port, the steps that lay the release out with a template, and the colours of the last
// import, kept for the project and cover they came with.

#include <optional>
#include <string>

#include "document/op.h"
#include "editing/editor_host.h"
#include "model/async.h"
#include "release/cover_import.h"

namespace murafel {

class ImportPart {
  public:
    explicit ImportPart(ImportAccess& access) : access_(access) {}

    // Downloads and decodes the result's cover; none when `cancel` was used. Fails with the
    // import's messages; changes nothing.
    Async<std::optional<ImportedRelease>> fetch(SearchResult result, Cancellation cancel);
    // The step "Importar «{title}»" that lays `release` out on `project` with the template (an
    // unknown id takes the first); its colours are remembered for the project's later template
    // changes.
    ops::Batch importStep(const Project& project, const std::string& templateId,
                          const ImportedRelease& release);
    // The step "Aplicar «{name}»": the project's release laid out again with another template,
    // in the colours remembered from its import, or else in colours derived from the project.
    ops::Batch templateStep(const Project& project, const std::string& templateId) const;
    // The colours a template change uses on `project`.
    CoverStyle styleFor(const Project& project) const;

  private:
    ImportAccess& access_;
    // Another project, or the same one after its import was undone, derives its own.
    struct ImportedStyle {
        std::string projectId;
        std::string coverAssetId;
        CoverStyle style;
    };
    std::optional<ImportedStyle> imported_;
};

}  // namespace murafel
