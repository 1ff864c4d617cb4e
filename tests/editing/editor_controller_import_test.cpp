/*
 * Imports a release through the real controller, with the cover served from the host's map of
 * answers. Each import goes from a search hit to a download, a decoded cover and a laid-out
 * project, and the tests check the traces it leaves in the project, the history and the host.
 * Failure and cancellation are checked for what they must not leave behind. The last test follows
 * the colours taken from a cover through later template changes.
 */
#include <gtest/gtest.h>

#include "editing/controller_fixtures.h"
#include "editing/editor_controller.h"

namespace murafel {
namespace {

// Must equal the default template of malamente() with {size} replaced by 3000. The lookup is by
// exact address, so any difference would turn into a connection failure.
const std::string kCoverUrl = "https://is1-ssl.mzstatic.com/image/1440/3000x3000bb.jpg";

// The text becomes the body as it is. The type stays "image/jpeg" even for a body that is no
// image, so a bad cover comes to light in decoding.
HttpResponse cover(const std::string& text = "IMG 30x30", int status = 200) {
    return HttpResponse{status, HttpBytes(text.begin(), text.end()), "", "image/jpeg"};
}

// The base fixture is complete before this constructor runs, so the host exists. Tests that need a
// failing download overwrite this answer.
class ImportTest : public EditorControllerTest {
  public:
    ImportTest() { host.covers.answers[kCoverUrl] = cover(); }

    // Names in list order, so a comparison also checks how the layout orders its layers.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : project().elements) out.push_back(e->name);
        return out;
    }
    const Element& named(const std::string& name) const {
        for (const auto& e : project().elements)
            if (e->name == name) return *e;
        throw std::runtime_error("sin " + name);
    }
    // Needs an element "Artista" that is a text with a solid paint; any other kind of paint makes
    // std::get throw.
    std::string artistColour() const {
        return std::get<SolidPaint>(named("Artista").as<TextBody>()->style.paint).color;
    }
};

TEST_F(ImportTest, WithoutAProjectStartsOneNamedAfterTheReleaseAndLaysItOut) {
    // This recent project already holds the name "Malamente", which forces the number in the new
    // one. It must be stored before the controller is rebuilt.
    host.storedRecents.push_back(
        makeRecentEntry("otroproyecto0001", "Malamente", UnsavedLocation{}, clock));
    controller = makeController();  // reads the recents when it starts
    ASSERT_TRUE(
        waitFor(controller->importFromSearch(malamente(), "clasica", findArtboardFormat("4-5"))));
    ASSERT_TRUE(controller->state().project);
    EXPECT_FALSE(controller->state().error);
    EXPECT_FALSE(controller->state().busy);
    EXPECT_EQ(project().name, "Malamente 2");  // the naming rule against the recents
    EXPECT_EQ(primaryArtboard(project())->ratio, (Ratio{5, 4}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Fondo de disponible", "Portada", "Ya disponible",
                                                 "Título", "Artista"}));
    EXPECT_EQ(controller->historyEntries().back().label, "Importar «Malamente»");
    EXPECT_EQ(project().templateId, "clasica");
    EXPECT_EQ(project().release->provider, "appleMusic");

    // The asset id links three places checked below: the project's asset list, the image given to
    // the host and the bytes in the working copy.
    const std::string assetId = *project().release->coverAssetId;
    EXPECT_EQ(project().assets->at(assetId)->path, "assets/portada-1440.jpg");
    // Exact equality also proves that the cover was asked for once.
    EXPECT_EQ(host.covers.asked, std::vector<std::string>{kCoverUrl});
    ASSERT_TRUE(host.images.count(assetId));
    EXPECT_EQ(std::any_cast<std::string>(host.images[assetId].image), "IMG 30x30");
    EXPECT_EQ(controller->openProject()->readAsset(assetId), toBytes("IMG 30x30"));
    // The style of a one-colour cover of (200, 30, 30).
    EXPECT_EQ(std::get<GradientBackground>(primaryArtboard(project())->background)
                  .gradient.stops[0]
                  .color,
              "#4c0b0b");
    EXPECT_EQ(host.storedRecents.front().name, "Malamente 2");
}

TEST_F(ImportTest, IntoAProjectHidesWhatWasThereInOneUndoableStep) {
    controller->create();
    addText("uno");
    addText("dos");
    const Project before = project();
    const std::size_t entriesBefore = entries();
    ASSERT_TRUE(waitFor(controller->importFromSearch(malamente(), "minimal")));
    // Hiding the old elements, adding the new ones and setting the background and release share
    // one entry, so the single undo below has to revert them together.
    EXPECT_EQ(entries(), entriesBefore + 1);
    EXPECT_EQ(controller->historyEntries().back().label, "Importar «Malamente»");
    EXPECT_FALSE(named("uno").visible);
    EXPECT_FALSE(named("dos").visible);
    EXPECT_EQ(project().name, "Sin título");  // a named project keeps its name
    EXPECT_TRUE(std::holds_alternative<ImageBackground>(primaryArtboard(project())->background));
    controller->undo();
    EXPECT_EQ(project().elements, before.elements);
    EXPECT_EQ(project().artboards, before.artboards);
    EXPECT_EQ(project().release, nullptr);
}

TEST_F(ImportTest, AFailedImportChangesNothingAndStartsNoProject) {
    // A 404 reaches the import as an ordinary response and not as an exception, so this exercises
    // its own check of the status.
    host.covers.answers[kCoverUrl] = cover("", 404);
    EXPECT_FALSE(waitFor(controller->importFromSearch(malamente(), "clasica")));
    EXPECT_FALSE(controller->state().project);
    // No working copy may be left on disk by an import that failed before it had a project.
    EXPECT_TRUE(host.listWorkspaces().empty());
    ASSERT_TRUE(controller->state().error);
    EXPECT_EQ(controller->state().error->headline, "Algo ha fallado");
    EXPECT_TRUE(
        controller->state().error->detail.ends_with("(No se pudo descargar la portada (404))"));

    controller->create();
    const Project before = project();
    const std::size_t entriesBefore = entries();
    // The status is 200, but the text does not match "IMG {w}x{h}", so the download succeeds and
    // decoding gives nothing.
    host.covers.answers[kCoverUrl] = cover("no es una imagen");
    EXPECT_FALSE(waitFor(controller->importFromSearch(malamente(), "clasica")));
    EXPECT_TRUE(controller->state().error->detail.ends_with(
        "(La portada descargada no se pudo decodificar)"));
    // The whole project is compared, times included, so even an edit without visible effect would
    // show.
    EXPECT_EQ(project(), before);
    EXPECT_EQ(entries(), entriesBefore);
    EXPECT_TRUE(host.images.empty());
}

TEST_F(ImportTest, ACancelledImportIsNoError) {
    Cancellation cancel;
    // Cancelled before the import begins, so there is no timing to depend on. The nullptr below
    // takes the place of the artboard format.
    cancel.cancel();
    EXPECT_FALSE(waitFor(controller->importFromSearch(malamente(), "clasica", nullptr, cancel)));
    EXPECT_FALSE(controller->state().error);
    EXPECT_FALSE(controller->state().busy);
    EXPECT_FALSE(controller->state().project);
}

TEST_F(ImportTest, ATemplateChangeKeepsTheImportsColoursForThatProjectOnly) {
    controller->applyTemplate("minimal");  // no project: nothing
    controller->create();
    const std::size_t entriesBefore = entries();
    controller->applyTemplate("minimal");  // no release: nothing
    EXPECT_EQ(entries(), entriesBefore);

    ASSERT_TRUE(waitFor(controller->importFromSearch(malamente(), "clasica")));
    controller->applyTemplate("cartel");
    EXPECT_EQ(controller->historyEntries().back().label, "Aplicar «Cartel»");
    EXPECT_EQ(names(), (std::vector<std::string>{"Portada", "Título", "Artista", "Ya disponible",
                                                 "Plataformas"}));
    EXPECT_EQ(artistColour(), "#ffffffb0");  // the cover's style
    EXPECT_EQ(project().templateId, "cartel");

    // Another project holding a release it did not import here derives its own colours.
    const Release release = *project().release;
    // The release was copied by value above because create() replaces the project it came from.
    controller->create();
    controller->edit(ops::ProjectUpdate{ProjectFields{.release = ReleasePtr()},
                                        ProjectFields{.release = ReleasePtr::make(release)}});
    controller->applyTemplate("cartel");
    // Red and green go from 255 towards 16: 255 - 0.4 × 239 = 159.4, or 9f. Blue goes towards 20:
    // 255 - 0.4 × 235 = 161, or a1.
    EXPECT_EQ(artistColour(), "#9f9fa1");  // white moved 40 % towards the default #101014
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Título", "Artista", "Ya disponible", "Plataformas"}))
        << "its release names a cover this project does not hold";
}

}  // namespace
}  // namespace murafel
