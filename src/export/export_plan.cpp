#include "export/export_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "export/gif_encoder.h"
#include "model/error.h"

namespace murafel {

namespace {

constexpr std::array<ExportFormat, 6> kFormats = {{
    {"png", "PNG", "png", "image/png", true, false, std::nullopt},
    {"jpeg", "JPEG", "jpg", "image/jpeg", false, false, 0.92},
    {"webp", "WebP", "webp", "image/webp", true, false, 0.9},
    {"gif", "GIF", "gif", "image/gif", false, true, std::nullopt},
    {"mp4", "Vídeo (MP4)", "mp4", "video/mp4", false, true, std::nullopt},
    {"webp-anim", "WebP animado", "webp", "image/webp", true, true, kDefaultWebPAnimQuality},
}};

// Frames of a video or an animated WebP drawn at once: enough to keep the encoder fed, few
// enough that their surfaces stay small beside it.
constexpr int kMaxDrawThreads = 6;

// The ratio's first number belongs to the long side, and orientation says which way that side
// runs. So {5, 4}, vertical, 1350 means 1350 high and 1350 × 4 / 5 = 1080 wide.
constexpr std::array<ExportPreset, 6> kPresets = {{
    {"cover-3000",
     "Portada 3000×3000",
     "Distribuidoras: es el mínimo que piden Spotify y DistroKid",
     {1, 1},
     Orientation::Vertical,
     3000},
    {"ig-post",
     "Post cuadrado 1080×1080",
     "Instagram y Facebook, publicación cuadrada",
     {1, 1},
     Orientation::Vertical,
     1080},
    {"ig-feed",
     "Feed 1080×1350",
     "Instagram 4:5, el vertical que más alto ocupa en el feed",
     {5, 4},
     Orientation::Vertical,
     1350},
    {"story",
     "Stories 1080×1920",
     "Stories, Reels, TikTok y Shorts a pantalla completa",
     {16, 9},
     Orientation::Vertical,
     1920},
    {"banner-16-9",
     "Banner 1920×1080",
     "YouTube, cabeceras y pantallas horizontales",
     {16, 9},
     Orientation::Horizontal,
     1920},
    {"link-191",
     "Enlace 1200×628",
     "Tarjeta de enlace en X, Facebook y LinkedIn",
     {191, 100},
     Orientation::Horizontal,
     1200},
}};

// Nearest whole number, halves upward.
double roundHalfUp(double value) { return std::floor(value + 0.5); }

// NaN and infinity fail too, so a value that passes can be used in the frame arithmetic.
bool positive(double value) { return std::isfinite(value) && value > 0; }

// Shortest form that reads back to the same number: 30, 12.5; never thousands separators.
std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

std::string sizeText(const ExportPlan& plan) {
    return std::to_string(plan.width) + "×" + std::to_string(plan.height);
}

// The nearest even number, halves upward: 4:2:0 video needs even sides.
int evenSide(int side) { return std::max(2, 2 * static_cast<int>(roundHalfUp(side / 2.0))); }

}  // namespace

const std::array<ExportFormat, 6>& exportFormats() { return kFormats; }

const ExportFormat* findExportFormat(std::string_view id) {
    for (const auto& format : kFormats)
        if (format.id == id) return &format;
    return nullptr;
}

// An exact match, not a minimum: asking for animated formats gives only GIF, and asking for still
// ones leaves GIF out.
std::vector<ExportFormat> exportFormatsFor(bool animated) {
    std::vector<ExportFormat> formats;
    for (const auto& format : kFormats)
        if (format.supportsAnimation == animated) formats.push_back(format);
    return formats;
}

const std::array<ExportPreset, 6>& exportPresets() { return kPresets; }

const ExportPreset* findExportPreset(std::string_view id) {
    for (const auto& preset : kPresets)
        if (preset.id == id) return &preset;
    return nullptr;
}

int exportFrameCount(double loopMs, double fps) {
    if (!positive(loopMs)) loopMs = kDefaultExportLoopMs;
    if (!positive(fps)) fps = kDefaultExportFps;
    // 2000 ms at 10 fps gives 20 frames. A 10 ms loop at 10 fps comes to 0.1 and rounds to 0, so
    // the minimum of 1 keeps at least one frame and protects the division in exportFrameTimes.
    return static_cast<int>(std::max(1.0, roundHalfUp(loopMs / 1000 * fps)));
}

std::vector<double> exportFrameTimes(double loopMs, double fps) {
    // The default is applied here as well because loopMs is used again below; fps is only passed
    // on, and exportFrameCount checks it.
    if (!positive(loopMs)) loopMs = kDefaultExportLoopMs;
    // The loop's length is kept and the spacing adapts: 333 ms at 10 fps rounds to 3 frames, at 0,
    // 111 and 222 ms instead of every 100.
    const int count = exportFrameCount(loopMs, fps);
    std::vector<double> times;
    times.reserve(count);
    // Multiplying first keeps whole instants whole (50, 100, …) instead of summing a period.
    for (int k = 0; k < count; ++k) times.push_back(k * loopMs / count);
    return times;
}

ExportPlan planExport(const ExportRequest& request) {
    const ExportFormat* format = findExportFormat(request.format);
    if (!format) throw MurafelError("Formato de exportación desconocido: " + request.format);

    ExportPlan plan;
    plan.format = *format;

    int longSide = format->supportsAnimation ? kDefaultAnimatedLongSide : kDefaultStillLongSide;
    if (request.longestSide && std::isfinite(*request.longestSide)) {
        const double clamped = std::clamp(*request.longestSide, double(kMinExportLongSide),
                                          double(kMaxExportLongSide));
        longSide = static_cast<int>(roundHalfUp(clamped));
    }

    Ratio ratio = request.ratio;
    if (ratio.a <= 0 || ratio.b <= 0) ratio = {1, 1};
    if (ratio.a < ratio.b) std::swap(ratio.a, ratio.b);
    const PixelSize size = pixelSize(ratio, request.orientation, longSide);
    plan.width = size.width;
    plan.height = size.height;
    if (isVideoFormat(*format)) {
        plan.width = evenSide(plan.width);
        plan.height = evenSide(plan.height);
    }

    if (format->defaultQuality) {
        plan.quality = request.quality && std::isfinite(*request.quality)
                           ? std::clamp(*request.quality, 0.0, 1.0)
                           : *format->defaultQuality;
    }

    const std::int64_t frameBytes = std::int64_t(plan.width) * plan.height * kExportBytesPerPixel;
    plan.heldBytes = exportHeldBytes(plan.width, plan.height, *format);
    if (!format->supportsAnimation) {
        plan.rawBytes = frameBytes;
        return plan;
    }
    plan.fps = request.fps && positive(*request.fps) ? *request.fps : defaultExportFps(*format);
    plan.frameTimes = exportFrameTimes(request.loopDurationMs, plan.fps);
    plan.loopMs = positive(request.loopDurationMs) ? request.loopDurationMs : kDefaultExportLoopMs;
    plan.frameCount = static_cast<int>(plan.frameTimes.size());
    plan.rawBytes = frameBytes * plan.frameCount;
    plan.lossless = format->id == "webp-anim" && request.lossless;
    if (isVideoFormat(*format)) {
        const double loop = plan.loopMs;
        const double wanted = request.durationMs && positive(*request.durationMs)
                                  ? *request.durationMs
                                  : kDefaultVideoDurationMs;
        // Whole loops only, so the platform's own looping is seamless: the count nearest the
        // wanted length, at least one.
        plan.loops = static_cast<int>(std::max(1.0, roundHalfUp(wanted / loop)));
        plan.durationMs = plan.loops * loop;
        plan.bitRate = videoBitRate(plan.width, plan.height, plan.fps);
    }
    return plan;
}

std::string formatSeconds(double ms) {
    std::string text = numberText(roundHalfUp(ms / 100) / 10);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

bool isVideoFormat(const ExportFormat& format) { return format.id == "mp4"; }

std::vector<int> exportFrameRates(const ExportFormat& format) {
    if (isVideoFormat(format)) return {kVideoFrameRates.begin(), kVideoFrameRates.end()};
    if (format.id == "webp-anim") return {kWebPAnimFrameRates.begin(), kWebPAnimFrameRates.end()};
    if (format.supportsAnimation) return {kGifFrameRates.begin(), kGifFrameRates.end()};
    return {};
}

double defaultExportFps(const ExportFormat& format) {
    return isVideoFormat(format) ? kDefaultVideoFps : kDefaultExportFps;
}

// The bit rate YouTube asks for in an upload of 1080p SDR (8 Mbit/s up to 30 fps, 12 at 60),
// for the same number of pixels. The platforms re-encode what they get, so the upload has to
// be clean enough to survive a second encoding: at this rate our artwork (flat colour, text,
// soft glows) comes out at 45 dB or more, with no blocking in gradients, and a 15 s Reel is
// about 15 MB, well inside every platform's limit. Less would show blocks in dark gradients
// after the platform's pass; more only makes the upload slower.
int videoBitRate(int width, int height, double fps) {
    const double pixels = double(width) * height / (1920.0 * 1080.0);
    const double rate = fps <= 30 ? 1.0 : 1.0 + 0.5 * std::min(1.0, (fps - 30) / 30);
    return static_cast<int>(std::clamp(roundHalfUp(8e6 * pixels * rate), 2e5, 1e8));
}

int exportDrawThreadsAtMost(int width, int height) {
    // A thread holds its surface and read-back and two frames waiting for the encoder.
    const std::int64_t perThread =
        std::max<std::int64_t>(1, std::int64_t(width) * height * kExportBytesPerPixel * 4);
    return static_cast<int>(
        std::clamp<std::int64_t>(kDrawThreadsBudget / perThread, 1, kMaxDrawThreads));
}

int exportDrawThreads(int width, int height) {
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    return std::min(std::max(1, hardware / 2), exportDrawThreadsAtMost(width, height));
}

std::int64_t exportHeldBytes(int width, int height, const ExportFormat& format) {
    const std::int64_t frameBytes = std::int64_t(width) * height * kExportBytesPerPixel;
    // The surface and its RGBA read-back.
    const std::int64_t drawing = 2 * frameBytes;
    if (!format.supportsAnimation) return drawing;
    if (format.id == "gif") {
        return drawing + GifStream::windowFrames(kExportGifThreads) * frameBytes +
               GifStream::workingBytes(width, height, kExportGifThreads);
    }
    // Each drawing thread's surface and read-back, a window of two frames a thread waiting for
    // the encoder (a video's as 4:2:0, 1.5 bytes a pixel), and the encoder's own pictures.
    const int threads = exportDrawThreadsAtMost(width, height);
    const std::int64_t waiting =
        isVideoFormat(format) ? std::int64_t(width) * height * 3 / 2 : frameBytes;
    return threads * drawing + 2 * threads * waiting + 8 * frameBytes;
}

std::vector<ExportWarning> exportWarnings(const ExportPlan& plan) {
    std::vector<ExportWarning> warnings;
    const int longSide = std::max(plan.width, plan.height);
    const bool animated = plan.frameCount > 1;

    const bool video = isVideoFormat(plan.format);
    if (video) {
        // A video streams through the encoder; what limits it is the size phones decode.
        const std::int64_t macroblocks =
            std::int64_t((plan.width + 15) / 16) * ((plan.height + 15) / 16);
        const int shortSide = std::min(plan.width, plan.height);
        if (macroblocks > kVideoMaxMacroblocks) {
            warnings.push_back({ExportSeverity::Bloqueo,
                                "Un vídeo de " + sizeText(plan) +
                                    " es más grande de lo que reproducen los móviles (llegan a "
                                    "4096×2304). Baja el lado mayor."});
        } else if (macroblocks * plan.fps > double(kVideoMaxMacroblocksPerSecond)) {
            warnings.push_back({ExportSeverity::Bloqueo,
                                "Un vídeo de " + sizeText(plan) + " a " + numberText(plan.fps) +
                                    " fps es más de lo que reproducen los móviles. Baja el lado "
                                    "mayor o los fotogramas por segundo."});
        } else if (shortSide > kVideoComfortShortSide) {
            warnings.push_back({ExportSeverity::Aviso,
                                "Las redes bajan el vídeo a 1080 px de ancho: " + sizeText(plan) +
                                    " pesa más y se verá igual. Deja el lado menor en 1080 px."});
        }
    } else if (animated && longSide > kAnimatedLongSideLimit &&
               plan.heldBytes > kAnimatedHeldBytesLimit) {
        // Refused only when the memory really held is too much; up to 1440 px always fits.
        const auto mb = static_cast<std::int64_t>(roundHalfUp(double(plan.rawBytes) / 1048576));
        warnings.push_back(
            {ExportSeverity::Bloqueo,
             "Un animado de " + sizeText(plan) + " necesita " + std::to_string(mb) +
                 " MB en crudo para sus " + std::to_string(plan.frameCount) +
                 " fotogramas y se queda sin memoria en el móvil. Baja el lado mayor a 1440 px "
                 "o menos."});
    } else if (animated && longSide > kAnimatedLongSideComfort) {
        warnings.push_back({ExportSeverity::Aviso,
                            "Por encima de 1080 px el animado pesa mucho más y las redes lo "
                            "recomprimen igual. " +
                                sizeText(plan) + " puede tardar en subir."});
    }

    if (plan.format.id == "gif") {
        warnings.push_back(
            {ExportSeverity::Aviso,
             "El GIF solo admite 256 colores y transparencia de todo o nada: los degradados se "
             "van a ver a bandas y los bordes suaves y las sombras quedarán dentados."});
        // GIF delays are whole hundredths of a second; other rates drift when players round.
        const double delayCs = 100 / plan.fps;
        if (!(std::abs(delayCs - roundHalfUp(delayCs)) <= 1e-9)) {
            warnings.push_back(
                {ExportSeverity::Aviso,
                 "A " + numberText(plan.fps) +
                     " fps el retardo del GIF no cae en centésimas exactas y los reproductores "
                     "lo redondean, así que el bucle se desincroniza. Usa 10, 20 o 25 fps."});
        }
    } else if (!plan.format.supportsAlpha) {
        warnings.push_back({ExportSeverity::Aviso,
                            std::string(plan.format.label) +
                                " no guarda transparencia: si el fondo del artboard es "
                                "transparente saldrá relleno de negro. Exporta en " +
                                (video ? "WebP animado" : "PNG") + " si lo necesitas recortado."});
    }

    if (video && plan.durationMs < kVideoShortestMs) {
        warnings.push_back({ExportSeverity::Aviso,
                            "Un vídeo de " + formatSeconds(plan.durationMs) +
                                " s se queda corto: Reels, TikTok y Shorts piden al menos 3 s. "
                                "Elige una duración más larga."});
    }
    if (video && plan.durationMs > kStoriesLongestMs) {
        warnings.push_back(
            {ExportSeverity::Aviso,
             "Las Stories solo admiten vídeos de hasta 60 s: " + formatSeconds(plan.durationMs) +
                 " s no caben en una. Para Stories elige 60 s o menos."});
    }
    return warnings;
}

// An empty list allows the export, and notices alone do not stop it.
bool exportAllowed(const std::vector<ExportWarning>& warnings) {
    return std::none_of(warnings.begin(), warnings.end(), [](const ExportWarning& warning) {
        return warning.severity == ExportSeverity::Bloqueo;
    });
}

std::string blockingMessage(const std::vector<ExportWarning>& warnings) {
    std::string joined;
    for (const auto& warning : warnings) {
        if (warning.severity != ExportSeverity::Bloqueo) continue;
        // The space goes in only between messages, so the text neither starts nor ends with one.
        if (!joined.empty()) joined += ' ';
        joined += warning.message;
    }
    return joined;
}

}  // namespace murafel
