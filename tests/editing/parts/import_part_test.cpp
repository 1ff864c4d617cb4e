// Release import: the cover through the import port, a cancel that is no failure, and the
// colours of an import kept for the project and cover they came with.

#include "editing/parts/import_part.h"

#include <gtest/gtest.h>

#include "document/op.h"
#include "editing/controller_fixtures.h"
#include "model/project.h"
#include "release/templates.h"

namespace murafel {
namespace {

// "IMG" decodes to a 2×2 cover of one colour; anything else fails to download or decode.
class OneCover : public ImportAccess, public ImportPort {
  public:
    // One object plays both roles, so a test sets a single fake and hands only that to ImportPart.
    ImportPort& importPort() override { return *this; }
    Async<HttpResponse> fetchBytes(const std::string&, Cancellation cancel) override {
        if (cancel.cancelled())
            return Async<HttpResponse>::failed(
                std::make_exception_ptr(HttpError(HttpFailure::Cancelled, "Petición cancelada")));
        // Any status counts as an answer at this level: a 404 still resolves with a body, and
        // turning it into a failure is left to ImportPart.
        HttpResponse response;
        response.status = status;
        response.body = {'I', 'M', 'G'};
        return Async<HttpResponse>::ready(std::move(response));
    }
    Async<std::optional<CoverImage>> decodeImage(const HttpBytes&) override {
        CoverImage image{2, 2, {}, {}};
        // Four pixels of four RGBA bytes, 16 in all, fully opaque.
        for (int i = 0; i < 4; ++i) image.rgba.insert(image.rgba.end(), {200, 30, 30, 255});
        return Async<std::optional<CoverImage>>::ready(std::move(image));
    }
    int status = 200;
};

TEST(ImportPart, ACancelledDownloadIsNoImportAndNoFailure) {
    OneCover covers;
    ImportPart imports(covers);
    Cancellation cancel;
    // Cancelled before the fetch starts, because the fake looks at the flag once, on entry.
    cancel.cancel();
    auto fetched = imports.fetch(malamente("https://a.mzstatic.com/x/{size}x{size}bb.jpg"), cancel);
    ASSERT_TRUE(fetched.done());
    // The port fails with HttpFailure::Cancelled, yet the caller gets an empty result and no
    // exception.
    EXPECT_EQ(fetched.take(), std::nullopt);

    covers.status = 404;
    auto refused = imports.fetch(malamente("https://a.mzstatic.com/x/{size}x{size}bb.jpg"), {});
    ASSERT_TRUE(refused.done());
    try {
        // Throws the kept failure; the next line is reached only if it didn't.
        refused.take();
        FAIL() << "a missing cover is a failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No se pudo descargar la portada (404)");
    }
}

TEST(ImportPart, TemplatesUseTheImportsColoursOnlyForItsProjectAndCover) {
    OneCover covers;
    ImportPart imports(covers);
    auto fetched = imports.fetch(malamente("https://a.mzstatic.com/x/{size}x{size}bb.jpg"), {});
    ASSERT_TRUE(fetched.done());
    const ImportedRelease release = *fetched.take();

    const Project blank = newProject(NewProjectOptions{});
    EXPECT_EQ(imports.styleFor(blank), derivedStyle(blank)) << "nothing imported yet";
    // The step is built from the blank project but changes nothing until apply() runs it.
    const ops::Batch step = imports.importStep(blank, "clasica", release);
    EXPECT_EQ(step.label, "Importar «Malamente»");
    const Project imported = apply(blank, step);
    // Guards the next check: with equal styles it would pass whichever one styleFor picked.
    ASSERT_NE(release.style, derivedStyle(imported)) << "the cover's colours are not the project's";
    EXPECT_EQ(imports.styleFor(imported), release.style);
    // rfind from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(imports.templateStep(imported, "clasica").label.rfind("Aplicar «", 0), 0u);

    // Same cover under a different id, so only the project's identity can make the difference.
    Project other = imported;
    other.id = "otro-proyecto";
    EXPECT_EQ(imports.styleFor(other), derivedStyle(other)) << "another project derives its own";
    EXPECT_EQ(imports.styleFor(blank), derivedStyle(blank)) << "as does the import undone";
}

}  // namespace
}  // namespace murafel
