#pragma once

// The two fixed catalogues painting draws from: stickers (Twemoji emotes and our own plain
// shapes) and platform logos (vector paths or raster files, with their colour rules).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/element.h"
#include "model/enums.h"

namespace murafel {

struct ViewBox {
    double width = 0, height = 0;
};

struct StickerShape {
    std::string_view d;
    std::string_view color;
    bool evenOdd = false;
};

struct StickerDef {
    std::string_view id;
    std::string_view name;
    std::string_view category;  // "musica", "reaccion", "ambiente", "anuncio" or "formas"
    std::vector<std::string_view> keywords;
    bool monochrome = false;
    std::string_view source;
    ViewBox viewBox{36, 36};
    std::vector<StickerShape> shapes;
};

struct StickerCategory {
    std::string_view key;
    std::string_view label;
};

struct Credit {
    std::string_view title;
    std::string_view text;
    std::string_view repositoryUrl;
    std::string_view licenceUrl;
};

// In catalogue order (the picker's order).
const std::vector<StickerDef>& stickerCatalog();
std::span<const StickerCategory> stickerCategories();
const Credit& emoteCredit();
const StickerDef* stickerById(std::string_view id);
// Accent- and case-insensitive; an empty query returns the whole catalogue.
std::vector<const StickerDef*> searchStickers(std::string_view query);
// Trimmed, lower case, without combining marks: "Micrófono" → "microfono".
std::string normalizeForSearch(std::string_view text);

// An SVG document of the sticker at size × size pixels; every shape in `tint` when given.
std::string stickerPreviewSvg(const StickerDef& sticker, const std::optional<std::string>& tint,
                              int size);

enum class LogoKind { Vector, Raster };

struct LogoShape {
    std::string_view d;
    std::optional<std::string_view> brandColor;  // none: the variant's colour
    bool evenOdd = false;
};

struct LogoFile {
    IconVariant variant;
    std::string_view file;  // a built-in raster logo, drawn from the cache key "@icon/" + file
    int width = 0, height = 0;
};

struct PlatformLogo {
    Platform platform;
    LogoKind kind = LogoKind::Vector;
    ViewBox viewBox;                        // vector only
    std::vector<LogoShape> shapes;          // vector only
    std::vector<LogoFile> files;            // raster only
    std::vector<IconVariant> variants;      // the first is the fallback
    std::vector<std::string_view> palette;  // raster only: tints the brand allows
    std::string_view source;
};

// In the logo table's order; platforms without a logo ("tidal") are absent.
const std::vector<PlatformLogo>& logoCatalog();
const PlatformLogo* logoOf(Platform platform);
IconVariant logoVariant(const PlatformLogo& logo, IconVariant requested);
std::string_view vectorShapeColor(const LogoShape& shape, IconVariant variant);

struct RasterChoice {
    LogoFile file;
    std::optional<std::string> recolor;
};
// The file of the chosen variant, else the logo's first file; the tint only when the palette
// holds it (case-insensitive).
std::optional<RasterChoice> rasterFile(const PlatformLogo& logo, IconVariant requested,
                                       const std::optional<std::string>& tint);
std::vector<std::string_view> tintsOffered(Platform platform);
// The chip tooltip of a platform whose logo is missing or limited, if it has one.
std::optional<std::string_view> logoNote(Platform platform);
// What the sticker factory needs of a catalogue sticker.
StickerSpec stickerSpecOf(const StickerDef& sticker);

}  // namespace murafel
