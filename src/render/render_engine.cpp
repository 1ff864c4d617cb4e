/*
 * Locates the assets folder, registers the built-in font files with Qt, puts the logos into an
 * image cache, and shares one resulting engine across the process. loadRenderEngine drives it:
 * StartupOnce runs startRenderEngine on the folder assetsDir picks, and keeps either the engine or
 * the exception. A missing font file aborts the start, while a bad logo only stays absent from the
 * cache. FontManager takes each face's weight from the font file's own bytes, and matchWeight
 * later answers from that sorted list.
 */
#include "render/render_engine.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include "render/image_cache.h"
#include "render/image_codec.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<std::uint8_t>> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Big-endian, as font files store their numbers. Nothing is bounds-checked here: the caller must
// know that at + 3 lies inside the buffer.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// usWeightClass of the font's OS/2 table: the weight the file declares for itself (Qt reports
// 400 for every face registered from memory). 400 when the table is missing.
int declaredWeight(const std::vector<std::uint8_t>& font) {
    if (font.size() < 12) return 400;
    std::size_t tables = std::size_t(font[4]) << 8 | font[5];
    for (std::size_t i = 0; i < tables; ++i) {
        // The table records follow a 12-byte header and take 16 bytes each, so record 2 starts at
        // byte 44. A truncated directory ends the search and gives 400.
        std::size_t entry = 12 + i * 16;
        if (entry + 16 > font.size()) break;
        if (readU32(font, entry) == 0x4F532F32) {  // "OS/2"
            std::size_t offset = readU32(font, entry + 8);
            if (offset + 6 > font.size()) break;
            // Bytes 4 and 5 of the table hold the weight: 0x02 and 0xBC give 512 + 188 = 700.
            return int(font[offset + 4]) << 8 | font[offset + 5];
        }
    }
    return 400;
}

// Serials are handed out once and never reused, whereas a new manager could get the address of a
// destroyed one.
std::atomic<std::uint64_t> nextFontManagerSerial{1};

}  // namespace

FontManager::FontManager(const std::vector<fs::path>& files)
    : serial_(nextFontManagerSerial.fetch_add(1)) {
    std::vector<QStringList> families;
    for (const fs::path& file : files) {
        auto bytes = readBytes(file);
        // A file that is unreadable, empty or rejected by Qt is skipped. fontIds_ and families
        // grow together, so a non-empty fontIds_ makes families.front() valid below.
        if (!bytes || bytes->empty()) continue;
        QByteArray data(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
        int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) continue;
        fontIds_.push_back(id);
        families.push_back(QFontDatabase::applicationFontFamilies(id));
        int weight = declaredWeight(*bytes);
        if (std::find(weights_.begin(), weights_.end(), weight) == weights_.end())
            weights_.push_back(weight);
    }
    if (fontIds_.empty() || families.front().isEmpty())
        throw MurafelError("No se pudo crear el gestor de fuentes con " +
                           std::to_string(files.size()) + " archivo(s)");
    std::sort(weights_.begin(), weights_.end());
    // The family every face answers to ("Inter"); faces also list their own style families.
    family_ = families.front().front();
    // Takes the first name of the first face that every other face lists too. If the faces share
    // none, the first face's first name stays.
    for (const QString& candidate : families.front()) {
        bool everywhere = std::all_of(families.begin(), families.end(),
                                      [&](const QStringList& f) { return f.contains(candidate); });
        if (everywhere) {
            family_ = candidate;
            break;
        }
    }
}

FontManager::~FontManager() {
    for (int id : fontIds_) QFontDatabase::removeApplicationFont(id);
}

// With 400, 500, 700 and 800 registered, 450 gives 500, 600 gives 700, 300 gives 400 and 900 gives
// 800.
int FontManager::matchWeight(int requested) const {
    if (weights_.empty()) return 400;
    auto exact = std::find(weights_.begin(), weights_.end(), requested);
    if (exact != weights_.end()) return requested;
    // Both searches rely on weights_ being sorted: walking down from the heaviest, or up from the
    // lightest, makes the first hit the nearest.
    auto lighter = [&]() -> std::optional<int> {
        for (auto it = weights_.rbegin(); it != weights_.rend(); ++it)
            if (*it < requested) return *it;
        return std::nullopt;
    };
    auto heavier = [&](int limit) -> std::optional<int> {
        for (int w : weights_)
            if (w > requested && w <= limit) return w;
        return std::nullopt;
    };
    std::optional<int> pick;
    if (requested >= 400 && requested <= 500) {
        pick = heavier(500);
        if (!pick) pick = lighter();
        if (!pick) pick = heavier(INT32_MAX);
    } else if (requested < 400) {
        pick = lighter();
        if (!pick) pick = heavier(INT32_MAX);
    } else {
        pick = heavier(INT32_MAX);
        if (!pick) pick = lighter();
    }
    return pick.value_or(weights_.front());
}

// The weight goes to Qt as given, so callers map it through matchWeight first.
QFont FontManager::face(int weight, int pixelSize) const {
    QFont font;
    font.setFamilies({family_});
    font.setWeight(QFont::Weight(weight));
    font.setStyle(QFont::StyleNormal);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    font.setKerning(true);
    return font;
}

RenderEngine startRenderEngine(const fs::path& assets, ImageCache& images) {
    std::vector<fs::path> files;
    for (const BuiltInFace& face : kBuiltInFaces) {
        fs::path file = assets / face.file;
        // With the error_code overload, a failed file query counts as a missing face instead of
        // throwing a filesystem exception.
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            throw MurafelError("Falta la URL de la cara " + std::to_string(face.weight));
        files.push_back(file);
    }

    // Logos decode in parallel; one that cannot be read or decoded is left out.
    std::vector<std::pair<std::string, std::future<std::optional<QImage>>>> logos;
    for (const char* name : kBuiltInLogos) {
        std::string key = std::string("@icon/") + name;
        if (images.has(key)) continue;
        fs::path file = assets / "logos" / name;
        // The path is captured by value because the task can outlive this loop iteration.
        logos.emplace_back(key, std::async(std::launch::async, [file] {
                               auto bytes = readBytes(file);
                               return bytes ? decodeImage(*bytes) : std::nullopt;
                           }));
    }
    // Waiting in list order keeps these cache writes on the calling thread; only reading and
    // decoding run in parallel.
    for (auto& [key, pending] : logos)
        if (auto image = pending.get()) images.set(key, std::move(*image));

    return RenderEngine{std::make_shared<const FontManager>(files)};
}

const RenderEngine& StartupOnce::get(const std::function<RenderEngine()>& start) {
    // The lock is held while start runs, which is what makes concurrent callers wait. start must
    // not call get on the same object, since the mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (!done_) {
        try {
            engine_ = start();
        } catch (...) {
            failure_ = std::current_exception();
        }
        done_ = true;
    }
    if (failure_) std::rethrow_exception(failure_);
    return *engine_;
}

fs::path assetsDir() {
    QString fromEnv = qEnvironmentVariable("MURAFEL_ASSETS_DIR");
    // The variable's value is returned without checking that the folder exists, and no other
    // candidate is tried.
    if (!fromEnv.isEmpty()) return fs::path(fromEnv.toStdU16String());
    std::vector<fs::path> candidates;
    if (QCoreApplication::instance()) {
        fs::path exe(QCoreApplication::applicationDirPath().toStdU16String());
        candidates = {exe / "assets", exe / ".." / "assets", exe / ".." / "share" / "murafel"};
    }
#ifdef MURAFEL_SOURCE_ASSETS_DIR
    candidates.emplace_back(MURAFEL_SOURCE_ASSETS_DIR);
#endif
    for (const fs::path& dir : candidates) {
        std::error_code error;
        // The first existing folder wins, so the order of candidates is their priority.
        // Normalising is purely textual: bin/../assets becomes assets.
        if (fs::is_directory(dir, error)) return dir.lexically_normal();
    }
    return {};
}

const RenderEngine& loadRenderEngine() {
    // Never deleted, so no static destructor calls into QFontDatabase after the application object
    // is gone.
    static StartupOnce* once = new StartupOnce;  // shared by every caller until the process ends
    return once->get([] { return startRenderEngine(assetsDir(), ImageCache::shared()); });
}

}  // namespace murafel
