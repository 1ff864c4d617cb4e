// The six templates laid out on one synthetic cover, drawn by the export painter and compared
// with reviewed pictures. MURAFEL_UPDATE_GOLDEN=1 rewrites them; look at each before committing.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "covers.h"
#include "export/export_pipeline.h"
#include "release/cover_decoding.h"
#include "release/templates.h"
#include "render/image_cache.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(MURAFEL_TEST_DATA).parent_path() / "release" / "golden";

// Channels further apart than this count as different; a few such pixels (anti-aliasing that
// moves between library builds) are allowed, a changed layout or colour is not.
constexpr int kTolerance = 8;
// On a picture of 480 by 480, which is 230,400 pixels, 460 may differ and 461 fail.
constexpr double kAllowedShare = 0.002;

// The ASSERT macros leave only this function, so after a missing or wrongly sized picture the
// caller's loop still goes on to the next template.
void compareWithGolden(const QImage& actual, const std::string& name) {
    const fs::path path = kGoldenDir / (name + ".png");
    // Both pictures are brought to the same four-byte layout, so that byte 4 * x + c is the same
    // channel in each.
    const QImage image = actual.convertToFormat(QImage::Format_RGBA8888);
    // Being set is what counts: even the value 0 rewrites the pictures and skips the comparison.
    if (std::getenv("MURAFEL_UPDATE_GOLDEN")) {
        fs::create_directories(kGoldenDir);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return;
    }
    const QImage golden =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGBA8888);
    // A file that cannot be read gives a null image, and converting that keeps it null.
    ASSERT_FALSE(golden.isNull()) << "no picture " << path;
    ASSERT_EQ(golden.size(), image.size()) << name;
    long long differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* a = image.constScanLine(y);
        const uchar* b = golden.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The channel furthest off decides, so a pixel counts once however many of its
            // channels differ.
            int worst = 0;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(a[4 * x + c] - b[4 * x + c]));
            if (worst > kTolerance) ++differing;
        }
    }
    const double share = double(differing) / (double(image.width()) * image.height());
    if (share > kAllowedShare) {
        // Saved in the temporary folder so that a failing run leaves the reviewed pictures as they
        // were.
        const fs::path saved = fs::temp_directory_path() / (name + "-actual.png");
        image.save(QString::fromStdString(saved.string()), "PNG");
        ADD_FAILURE() << name << ": " << differing << " pixels differ; the picture drawn is in "
                      << saved;
    }
}

TEST(TemplateGolden, EachTemplateOnOneCover) {
    // PNG is lossless, so the palette is taken from exactly the pixels drawn.
    const auto bytes = testing::encoded(testing::syntheticCover(600), "PNG");
    const auto cover = decodeCover(bytes);
    ASSERT_TRUE(cover);
    const CoverStyle style = styleFromPalette(extractPalette(cover->rgba));
    Asset asset;
    asset.id = "goldencover00001";
    asset.path = "assets/portada-1.jpg";
    asset.mimeType = "image/jpeg";
    asset.width = cover->width;
    asset.height = cover->height;
    // Nothing is written at `asset.path`, so the decoded picture is put in the shared cache under
    // the asset's id before anything is drawn.
    ImageCache::shared().set(asset.id, std::any_cast<QImage>(cover->native));
    Release release;
    release.provider = "appleMusic";
    release.providerId = "1";
    release.title = "Luz de invierno";
    release.artist = "Marta Olivares";
    release.coverAssetId = asset.id;
    const RenderEngine& engine = loadRenderEngine();
    for (const Template& t : templateCatalog()) {
        SCOPED_TRACE(t.id);
        // Each template is drawn in the first format it recommends; for `clasica` that is 1-1.
        const ArtboardFormat* format = findArtboardFormat(t.recommended.front());
        ASSERT_NE(format, nullptr);
        NewProjectOptions options;
        options.ratio = format->ratio;
        // A square has no upright or lying form, so Vertical is used as a fixed choice.
        options.orientation = format->square ? Orientation::Vertical : format->orientation;
        Project project = newProject(options);
        // The template is applied as a batch of changes to a blank project, so the batch has to be
        // built from the same project it is applied to.
        project =
            apply(project, templateChangeBatch(project, t, release, style, AssetPtr::make(asset)));
        const EncodedBytes png = renderPng(engine, project, *primaryArtboard(project), 480, 0);
        QImage drawn;
        // The exported bytes are read back, so the comparison covers the PNG encoding as well as
        // the drawing.
        ASSERT_TRUE(drawn.loadFromData(png.data(), qsizetype(png.size()), "PNG"));
        compareWithGolden(drawn, "template-" + t.id);
    }
}

}  // namespace
}  // namespace murafel
