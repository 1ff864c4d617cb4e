// Exports draw the project's artboard of the request's ratio, or one derived from the primary
// for this export only, from the snapshot they were given.

#include "editing/parts/export_part.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/project.h"

namespace murafel {
namespace {

// Records what it is asked to draw; answers with the folder choice the test sets.
class RecordingExports : public ExportPort {
  public:
    // Copies, in call order, so back() is the artboard of the latest call and outlives any
    // temporary one made for it.
    std::vector<Artboard> drawn;
    // An empty value stands for a folder dialog the user cancelled.
    std::optional<std::string> folder = "/exportes";
    bool fails = false;
    Async<std::optional<ExportResult>> exportArtboard(const Project&, const Artboard& artboard,
                                                      const ExportRequest& request,
                                                      const ExportProgressFn&) override {
        drawn.push_back(artboard);
        // Checked after the artboard is recorded. The error travels inside the Async instead of
        // being thrown from the call, so it only surfaces at take().
        if (fails)
            return Async<std::optional<ExportResult>>::failed(std::make_exception_ptr(
                std::runtime_error("No se pudo escribir /sin/permiso.png")));
        if (!folder) return Async<std::optional<ExportResult>>::ready(std::nullopt);
        ExportResult result;
        result.path = *folder + "/salida.png";
        result.plan = planExport(request);
        return Async<std::optional<ExportResult>>::ready(std::move(result));
    }
};

// A ratio the default 1:1 project has no artboard for, which forces a derived one unless the test
// adds its own.
ExportRequest banner() {
    ExportRequest request;
    request.format = "png";
    request.ratio = {16, 9};
    request.orientation = Orientation::Horizontal;
    return request;
}

TEST(ExportPart, DrawsTheMatchingArtboardOrATemporaryOneAndNeverChangesTheSnapshot) {
    RecordingExports port;
    ExportPart exports(port);
    const ProjectPtr square = ProjectPtr::make(newProject(NewProjectOptions{}));  // 1:1 only

    auto derived = exports.exportArtboard(square, banner(), "Banner 1920×1080", {});
    ASSERT_TRUE(derived.done());
    const auto written = derived.take();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->path, "/exportes/salida.png");
    // A reference into drawn: it holds only until the next export, whose push_back may move the
    // elements.
    const Artboard& temporary = port.drawn.back();
    EXPECT_TRUE(temporary.id.starts_with("temporal-"));
    EXPECT_EQ(temporary.name, "Banner 1920×1080");
    EXPECT_EQ(temporary.background, primaryArtboard(*square)->background);
    EXPECT_EQ(square->artboards.size(), 1u) << "the temporary artboard is never added";

    // A copy gets the extra artboard, so the snapshot checked above stays as it was.
    Project withBanner = *square;
    Artboard own = makeArtboard(*findArtboardFormat("16-9"), primaryArtboard(*square)->background);
    // Read before the artboard is moved into the project, as its id can't be relied on afterwards.
    const std::string ownId = own.id;
    withBanner.artboards.push_back(ArtboardPtr::make(std::move(own)));
    port.folder.reset();
    auto cancelled =
        exports.exportArtboard(ProjectPtr::make(std::move(withBanner)), banner(), "Banner", {});
    EXPECT_EQ(cancelled.take(), std::nullopt) << "a cancelled folder choice exports nothing";
    // The port records the artboard before it looks at the folder, so even a cancelled export
    // shows which one was chosen.
    EXPECT_EQ(port.drawn.back().id, ownId) << "the project's own artboard of that ratio";
}

TEST(ExportPart, TheExportsFailureComesThroughForTheControllerToShow) {
    RecordingExports port;
    port.fails = true;
    ExportPart exports(port);
    auto failed = exports.exportArtboard(ProjectPtr::make(newProject(NewProjectOptions{})),
                                         banner(), "Banner", {});
    ASSERT_TRUE(failed.done());
    // The stored exception is rethrown here, with its own type.
    EXPECT_THROW(failed.take(), std::runtime_error);
}

}  // namespace
}  // namespace murafel
