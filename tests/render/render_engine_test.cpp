/*
 * Exercises start-up of the drawing engine from an assets folder, and the guarantee that it
 * happens once per process. The start-up tests build a temporary folder with chosen fonts and
 * logos, run the start against it and check either the error text or the loaded faces and icons.
 * The remaining tests race threads through the one-time holder and the shared engine, comparing
 * addresses to prove that callers receive the same object.
 */
#include "render/render_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "render/image_cache.h"
#include "render/image_codec.h"
#include "temp_folder.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Only MurafelError is turned into text; another exception type escapes and fails the test. A run
// that succeeds gives a placeholder that matches no expected message.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const MurafelError& error) {
        return error.what();
    }
    return "<no failure>";
}

class EngineStartUp : public ::testing::Test {
  protected:
    testing::TempFolder assets;
    ImageCache images;

    // Copies the first faces in table order, so a count of 2 leaves the third, weight 700, as the
    // first one missing. The folder is created beforehand because copy_file does not create parent
    // directories.
    void copyFonts(int count = 4) {
        fs::create_directories(assets.path() / "fonts");
        for (int i = 0; i < count; ++i) {
            const char* file = kBuiltInFaces[i].file;
            fs::copy_file(assetsDir() / file, assets.path() / file);
        }
    }
};

TEST_F(EngineStartUp, NamesTheFirstMissingFace) {
    EXPECT_EQ(failureOf([&] { startRenderEngine(assets.path(), images); }),
              "Falta la URL de la cara 400");
    copyFonts(2);
    EXPECT_EQ(failureOf([&] { startRenderEngine(assets.path(), images); }),
              "Falta la URL de la cara 700");
}

TEST_F(EngineStartUp, FailsWhenNoFontFileLoads) {
    // The files exist, so the check for missing faces passes and the failure comes from loading
    // their contents.
    for (const BuiltInFace& face : kBuiltInFaces)
        writeFile(assets.path() / face.file, {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    EXPECT_EQ(failureOf([&] { startRenderEngine(assets.path(), images); }),
              "No se pudo crear el gestor de fuentes con 4 archivo(s)");
}

TEST_F(EngineStartUp, LoadsTheLogosItCanAndSkipsTheRest) {
    copyFonts();
    QImage logo(12, 7, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::red);
    writeFile(assets.path() / "logos" / "deezer.png", *encodeImage(logo, ImageEncoding::Png, 100));
    writeFile(assets.path() / "logos" / "ytmusic.png", {'b', 'r', 'o', 'k', 'e', 'n'});
    QImage already(3, 3, QImage::Format_ARGB32_Premultiplied);
    already.fill(Qt::blue);
    // The 3 × 3 size differs from the 12 × 7 file of the same name, so the size found afterwards
    // tells which picture won.
    images.set("@icon/soundcloud-white.png", already);
    writeFile(assets.path() / "logos" / "soundcloud-white.png",
              *encodeImage(logo, ImageEncoding::Png, 100));

    RenderEngine engine = startRenderEngine(assets.path(), images);
    ASSERT_TRUE(engine.fontMgr);
    EXPECT_EQ(engine.fontMgr->family(), QString("Inter"));
    EXPECT_EQ(engine.fontMgr->weights(), (std::vector<int>{400, 500, 700, 800}));
    EXPECT_EQ(images.get("@icon/deezer.png").size(), QSize(12, 7));
    EXPECT_FALSE(images.has("@icon/ytmusic.png"));                            // undecodable
    EXPECT_FALSE(images.has("@icon/bandcamp-black.png"));                     // no file
    EXPECT_EQ(images.get("@icon/soundcloud-white.png").size(), QSize(3, 3));  // kept
}

TEST(StartupOnce, ConcurrentCallersShareOneStart) {
    StartupOnce once;
    std::atomic<int> starts{0};
    auto start = [&] {
        ++starts;
        // The pause keeps the first start running long enough for the other thread to arrive while
        // it is unfinished.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return RenderEngine{};
    };
    const RenderEngine* seen[2] = {};
    std::thread other([&] { seen[1] = &once.get(start); });
    seen[0] = &once.get(start);
    other.join();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(&once.get(start), seen[0]);
}

TEST(StartupOnce, AFailureIsRememberedAndNotRetried) {
    StartupOnce once;
    std::atomic<int> starts{0};
    auto start = [&]() -> RenderEngine {
        ++starts;
        throw MurafelError("Falta la URL de la cara 500");
    };
    std::string messages[2];
    std::thread other([&] { messages[1] = failureOf([&] { once.get(start); }); });
    messages[0] = failureOf([&] { once.get(start); });
    other.join();
    EXPECT_EQ(messages[0], "Falta la URL de la cara 500");
    EXPECT_EQ(messages[1], messages[0]);
    // This start would succeed, so getting the old message shows that the stored failure is thrown
    // without running it.
    EXPECT_EQ(failureOf([&] { once.get([] { return RenderEngine{}; }); }), messages[0]);
    EXPECT_EQ(starts, 1);
}

TEST(LoadRenderEngine, EveryCallerGetsTheSameEngine) {
    const RenderEngine* fromThread = nullptr;
    std::thread other([&] { fromThread = &loadRenderEngine(); });
    const RenderEngine* here = &loadRenderEngine();
    other.join();
    EXPECT_EQ(here, fromThread);
    ASSERT_TRUE(here->fontMgr);
    EXPECT_EQ(here->fontMgr->family(), QString("Inter"));
}

TEST(AssetsDir, PrefersTheEnvironmentThenFindsTheBuiltInAssets) {
    qputenv("MURAFEL_ASSETS_DIR", "/somewhere/else");
    EXPECT_EQ(assetsDir(), fs::path("/somewhere/else"));
    // The variable belongs to the whole process, so it must be removed before the built-in folder
    // can be looked up.
    qunsetenv("MURAFEL_ASSETS_DIR");
    EXPECT_TRUE(fs::exists(assetsDir() / "fonts" / "Inter-Regular.ttf"));
}

}  // namespace
}  // namespace murafel
