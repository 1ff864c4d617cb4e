#pragma once

// The drawing engine's start-up: the built-in fonts and raster logos, loaded once per process.

#include <QFont>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/error.h"

namespace murafel {

// The four Inter faces and nothing else: every text asks this manager for its family, so no
// system font is ever used.
class FontManager {
  public:
    // Registers the font files with the application's font database. Throws MurafelError
    // "No se pudo crear el gestor de fuentes con {n} archivo(s)" when none of them loads.
    explicit FontManager(const std::vector<std::filesystem::path>& files);
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The family name the registered faces answer to.
    const QString& family() const { return family_; }
    // The weights of the registered faces, ascending.
    const std::vector<int>& weights() const { return weights_; }
    // The registered weight CSS font matching picks for `requested`: the weight itself, else
    // for 400-500 the next heavier up to 500, then lighter ones, then heavier ones; below 400
    // lighter ones first, above 500 heavier ones first.
    int matchWeight(int requested) const;
    // The face of a registered weight at `pixelSize`, unhinted, and never replaced by another
    // font for missing characters.
    QFont face(int weight, int pixelSize) const;
    // Tells managers apart in caches that outlive one of them.
    std::uint64_t serial() const { return serial_; }

  private:
    QString family_;
    std::vector<int> weights_;
    std::vector<int> fontIds_;
    std::uint64_t serial_;
};

struct RenderEngine {
    std::shared_ptr<const FontManager> fontMgr;
};

struct BuiltInFace {
    int weight;
    const char* file;  // relative to the assets folder
};
inline constexpr BuiltInFace kBuiltInFaces[] = {
    {400, "fonts/Inter-Regular.ttf"},
    {500, "fonts/Inter-Medium.ttf"},
    {700, "fonts/Inter-Bold.ttf"},
    {800, "fonts/Inter-ExtraBold.ttf"},
};
inline constexpr const char* kBuiltInLogos[] = {
    "bandcamp-black.png",   "bandcamp-white.png",   "deezer.png",
    "soundcloud-black.png", "soundcloud-white.png", "ytmusic.png",
};

class ImageCache;

// The start-up from an explicit assets folder: the four faces (fails with "Falta la URL de la
// cara {weight}" when a file is missing), the raster logos absent from `images` (a missing or
// undecodable logo is skipped), then the font manager.
RenderEngine startRenderEngine(const std::filesystem::path& assets, ImageCache& images);

// Runs one start-up for every caller: the first call runs `start`, concurrent callers wait for
// it, and all of them get its engine or rethrow its failure, which is never retried.
class StartupOnce {
  public:
    const RenderEngine& get(const std::function<RenderEngine()>& start);

  private:
    std::mutex mutex_;
    bool done_ = false;
    std::optional<RenderEngine> engine_;
    std::exception_ptr failure_;
};

// The assets folder: MURAFEL_ASSETS_DIR when set, else "assets" next to the executable (or one
// level up, or in ../share/murafel), else the source tree's. Empty when none exists.
std::filesystem::path assetsDir();

// Starts the engine on first use; every later call, from any thread, gets the same engine or
// rethrows the same failure. Needs a QGuiApplication.
const RenderEngine& loadRenderEngine();

}  // namespace murafel
