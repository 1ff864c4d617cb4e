// The rules over the two catalogues: lookups, the accent-blind sticker search, the preview
// drawing, and which file, colour and tint a platform logo is drawn with. The data itself is
// generated into catalog_data.cpp.

#include "render/catalog.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include "model/unicode_text.h"

namespace murafel {

namespace {

// The keys are the values StickerDef::category holds, so the two must stay in step.
// stickerCategories() returns a span over this array, which is safe to keep because the array has
// static storage.
constexpr std::array<StickerCategory, 5> kCategories{{
    {"musica", "Música"},
    {"reaccion", "Reacciones"},
    {"ambiente", "Ambiente"},
    {"anuncio", "Anuncio"},
    {"formas", "Formas"},
}};

// A sticker's name and keywords, normalised once.
struct SearchEntry {
    // Points into the vector behind stickerCatalog(), so that vector must not grow or be reordered
    // once the index exists.
    const StickerDef* sticker;
    std::string name;
    std::vector<std::string> keywords;
};

// Built on the first call and kept for the rest of the run, so a search normalises only its query.
// Entries stay in catalogue order, which is therefore the order of the search results.
const std::vector<SearchEntry>& searchIndex() {
    static const std::vector<SearchEntry> index = [] {
        std::vector<SearchEntry> entries;
        for (const StickerDef& sticker : stickerCatalog()) {
            SearchEntry entry{&sticker, normalizeForSearch(sticker.name), {}};
            for (std::string_view keyword : sticker.keywords)
                entry.keywords.push_back(normalizeForSearch(keyword));
            entries.push_back(std::move(entry));
        }
        return entries;
    }();
    return index;
}

// Escapes the five characters XML reserves, so the result fits inside a double-quoted attribute.
// Going byte by byte does not break UTF-8: the bytes of a multi-byte character are all 0x80 or
// above and match no case.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

// std::to_chars ignores the locale, so the decimal separator stays a point, as SVG requires. It
// writes the shortest text that reads back as the same value: 36.0 gives "36" and 0.5 gives "0.5".
// The longest such text for a double fits in the 32 bytes.
std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Lowers ASCII letters only and leaves other bytes alone, whatever the locale: "#FFAA00" becomes
// "#ffaa00".
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

}  // namespace

std::span<const StickerCategory> stickerCategories() { return kCategories; }

const Credit& emoteCredit() {
    static const Credit credit{
        "Emotes",
        "Emotes de Twemoji, de X/Twitter y sus colaboradores, con licencia CC-BY 4.0.",
        "https://github.com/jdecked/twemoji",
        "https://creativecommons.org/licenses/by/4.0/",
    };
    return credit;
}

// A linear scan that returns the first match, as a pointer into the catalogue that the caller must
// not free. An unknown id gives null, which paintSticker answers with a placeholder.
const StickerDef* stickerById(std::string_view id) {
    for (const StickerDef& sticker : stickerCatalog())
        if (sticker.id == id) return &sticker;
    return nullptr;
}

std::string normalizeForSearch(std::string_view text) {
    std::vector<CodePoint> points = decodeUtf8(text);
    auto first = std::find_if_not(points.begin(), points.end(), isWhiteSpace);
    // The backward scan stops at `first`, so text made only of white space ends with last.base()
    // == first, and the loop below runs zero times.
    auto last = std::find_if_not(points.rbegin(), std::make_reverse_iterator(first), isWhiteSpace);
    std::string lower;
    for (auto it = first; it != last.base(); ++it) appendUtf8(lower, utf8proc_tolower(*it));

    // NFD splits "ó" into "o" and U+0301, which is then dropped with the other combining
    // diacritical marks.
    utf8proc_uint8_t* decomposed = nullptr;
    // utf8proc allocates the result and hands over ownership through `decomposed`. The return
    // value is its length in bytes, or negative on failure.
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(lower.data()),
                     static_cast<utf8proc_ssize_t>(lower.size()), &decomposed,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    if (length < 0) return lower;  // cannot happen: `lower` was encoded from code points
    std::string out;
    const std::string_view nfd(reinterpret_cast<const char*>(decomposed),
                               static_cast<std::size_t>(length));
    for (CodePoint cp : decodeUtf8(nfd)) {
        // Only U+0300 to U+036F is dropped; marks from other blocks stay. "Música" is "música"
        // after lowering, "mu" + U+0301 + "sica" after NFD, and "musica" here.
        if (cp < 0x0300 || cp > 0x036F) appendUtf8(out, cp);
    }
    // `nfd` is a view of this buffer, so it can be freed only after the loop has read it.
    std::free(decomposed);
    return out;
}

// Query and index go through the same normalizeForSearch, so a plain substring test is enough:
// "MÚS" becomes "mus" and is found in "musica". A query of white space alone normalises to nothing
// and matches everything. An entry is added once, however many of its keywords match.
std::vector<const StickerDef*> searchStickers(std::string_view query) {
    const std::string wanted = normalizeForSearch(query);
    std::vector<const StickerDef*> found;
    for (const SearchEntry& entry : searchIndex()) {
        const auto contains = [&](const std::string& text) {
            return text.find(wanted) != std::string::npos;
        };
        if (wanted.empty() || contains(entry.name) ||
            std::any_of(entry.keywords.begin(), entry.keywords.end(), contains))
            found.push_back(entry.sticker);
    }
    return found;
}

// The viewBox keeps the sticker's own units while width and height are both `size`, so a sticker
// that is not square is centred in the square by SVG's default aspect rule rather than stretched.
std::string stickerPreviewSvg(const StickerDef& sticker, const std::optional<std::string>& tint,
                              int size) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) +
                      "\" height=\"" + std::to_string(size) + "\" viewBox=\"0 0 " +
                      number(sticker.viewBox.width) + " " + number(sticker.viewBox.height) + "\">";
    for (const StickerShape& shape : sticker.shapes) {
        svg += "<path d=\"";
        appendEscaped(svg, shape.d);
        svg += "\" fill=\"";
        appendEscaped(svg, tint ? std::string_view(*tint) : shape.color);
        svg += "\"";
        // SVG fills with the nonzero rule unless told otherwise, so shapes that rely on even-odd
        // for their holes must say so.
        if (shape.evenOdd) svg += " fill-rule=\"evenodd\"";
        svg += "/>";
    }
    svg += "</svg>";
    return svg;
}

const PlatformLogo* logoOf(Platform platform) {
    for (const PlatformLogo& logo : logoCatalog())
        if (logo.platform == platform) return &logo;
    return nullptr;
}

// An empty variant list means no restriction, and the request passes through unchanged. Otherwise
// a variant outside the list is replaced by the first one listed.
IconVariant logoVariant(const PlatformLogo& logo, IconVariant requested) {
    if (logo.variants.empty() ||
        std::find(logo.variants.begin(), logo.variants.end(), requested) != logo.variants.end())
        return requested;
    return logo.variants.front();
}

// A brand colour wins over the variant. Without one, White gives white and every other variant
// gives black.
std::string_view vectorShapeColor(const LogoShape& shape, IconVariant variant) {
    if (shape.brandColor) return *shape.brandColor;
    return variant == IconVariant::White ? "#ffffff" : "#000000";
}

std::optional<RasterChoice> rasterFile(const PlatformLogo& logo, IconVariant requested,
                                       const std::optional<std::string>& tint) {
    if (logo.files.empty()) return std::nullopt;
    const IconVariant chosen = logoVariant(logo, requested);
    const auto file = std::find_if(logo.files.begin(), logo.files.end(),
                                   [&](const LogoFile& f) { return f.variant == chosen; });
    // The search can miss even after logoVariant, since `variants` and `files` are separate lists;
    // the first file then stands in. It exists because of the check for empty files above.
    RasterChoice choice{file != logo.files.end() ? *file : logo.files.front(), std::nullopt};
    if (tint) {
        const std::string wanted = lowered(*tint);
        for (std::string_view allowed : logo.palette)
            if (lowered(allowed) == wanted) choice.recolor = *tint;
    }
    return choice;
}

// An empty result means either that the platform has no logo or that its logo has an empty
// palette.
std::vector<std::string_view> tintsOffered(Platform platform) {
    const PlatformLogo* logo = logoOf(platform);
    return logo ? logo->palette : std::vector<std::string_view>{};
}

// The views refer to string literals, so callers may keep them. Platforms without a case have no
// note.
std::optional<std::string_view> logoNote(Platform platform) {
    switch (platform) {
        case Platform::YtMusic:
            return "YouTube no distribuye un icono suelto de YouTube Music: lo único oficial es el "
                   "badge entero «Listen on YouTube Music», con pastilla y texto. Sacarle el glifo "
                   "sería fabricar un asset que YouTube no publica.";
        case Platform::Deezer:
            return "El portal de marca es público pero sirve las descargas desde JavaScript, así "
                   "que "
                   "hay que bajarlo con un navegador. Tiene variante monocroma oficial, así que "
                   "encajará en cuanto esté el archivo.";
        case Platform::Tidal:
            return "El portal de marca no ofrece descargas: los assets hay que pedírselos a TIDAL "
                   "por "
                   "correo. Y el diamante solo puede ir suelto cuando la palabra TIDAL forma parte "
                   "del texto de la pieza.";
        case Platform::SoundCloud:
            return "El media kit solo publica PNG; el SVG se pide al equipo de prensa. Hay que "
                   "usar "
                   "el Cloudmark de siete barras, no el logo naranja antiguo.";
        case Platform::Bandcamp:
            return "Solo publica PNG y EPS, y no tiene guía de marca escrita. Convertir el EPS "
                   "necesita ghostscript, que no está instalado.";
        default:
            return std::nullopt;
    }
}

// Values are passed by position, so their order must follow that of StickerSpec. The id and name
// become strings of their own here.
StickerSpec stickerSpecOf(const StickerDef& sticker) {
    return StickerSpec{std::string(sticker.id), std::string(sticker.name), sticker.viewBox.width,
                       sticker.viewBox.height, sticker.monochrome};
}

}  // namespace murafel
