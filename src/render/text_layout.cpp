#include "render/text_layout.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace murafel {

namespace {

// Every text is shaped at this pixel size and scaled: without hinting, glyph advances and
// outlines are proportional to the size, and Qt's 1/64-pixel layout units stay negligible.
constexpr int kReferenceSize = 512;
// Qt's layout units overflow a little beyond 8.3 million pixels.
constexpr double kMaxReferenceWidth = 8.0e6;
// Slant of the synthesised oblique (no italic face is built in): about 11 degrees.
constexpr double kObliqueShear = 0.2;
// Layouts kept: at most this many, holding at most this many path elements (24 bytes each).
constexpr std::size_t kCacheLimit = 512;
constexpr std::size_t kCacheElementLimit = std::size_t(1) << 21;

// When hasGlyphs is false the entry was only measured. The flag is needed because an empty path is
// also the valid result for text made of spaces.
struct Entry {
    double width = 0;  // reference units
    int lineCount = 0;
    bool hasGlyphs = false;
    QPainterPath glyphs;  // reference units, paragraph top-left at (0, 0)
};

// Paragraphs recently laid out. Frames repeat the same texts (and fitting repeats the same
// trial sizes), so most requests are hits. Bounded: the oldest entries go first.
class LayoutCache {
  public:
    // Returns a copy, so a later eviction cannot affect the caller; the path data is implicitly
    // shared, which keeps the copy cheap.
    std::optional<Entry> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        // Moves the key to the front without invalidating the iterator kept in the map.
        order_.splice(order_.begin(), order_, it->second.second);
        return it->second.first;
    }

    void put(const std::string& key, Entry entry) {
        std::lock_guard lock(mutex_);
        auto it = map_.find(key);
        // The key can already be present when a measured entry gains its glyphs, or when two
        // threads missed on the same key. The old element count must come off before the entry is
        // overwritten.
        if (it != map_.end()) {
            elements_ -= std::size_t(it->second.first.glyphs.elementCount());
            elements_ += std::size_t(entry.glyphs.elementCount());
            it->second.first = std::move(entry);
        } else {
            elements_ += std::size_t(entry.glyphs.elementCount());
            order_.push_front(key);
            map_.emplace(key, std::make_pair(std::move(entry), order_.begin()));
        }
        // The last remaining entry is kept even if it alone exceeds the element limit.
        while ((map_.size() > kCacheLimit || elements_ > kCacheElementLimit) && map_.size() > 1) {
            auto last = map_.find(order_.back());
            elements_ -= std::size_t(last->second.first.glyphs.elementCount());
            map_.erase(last);
            order_.pop_back();
        }
    }

  private:
    std::mutex mutex_;
    // Most recently used key first; each map entry holds the iterator to its own node here.
    std::list<std::string> order_;
    std::unordered_map<std::string, std::pair<Entry, std::list<std::string>::iterator>> map_;
    // Sum of the element counts of all paths in the map.
    std::size_t elements_ = 0;
};

LayoutCache& layoutCache() {
    // Never destroyed, so calls made during static destruction still find the cache.
    static LayoutCache* cache = new LayoutCache;
    return *cache;
}

// Glyph outlines by face and glyph. The font engine loads an outline through the face's
// bytecode interpreter every time it is asked; a new paragraph, or a known one at a new width,
// asks again for glyphs it has met before. Bounded by the faces' glyphs, and cleared past a
// limit for faces that come and go.
class OutlineCache {
  public:
    QPainterPath outline(const QRawFont& raw, const std::string& face, quint32 glyph) {
        std::string key = face;
        key += ':';
        key += std::to_string(glyph);
        {
            std::lock_guard lock(mutex_);
            if (auto it = map_.find(key); it != map_.end()) return it->second;
        }
        QPainterPath path = raw.pathForGlyph(glyph);
        std::lock_guard lock(mutex_);
        if (map_.size() >= kLimit) map_.clear();
        map_.emplace(std::move(key), path);
        return path;
    }

  private:
    static constexpr std::size_t kLimit = 16384;
    std::mutex mutex_;
    std::unordered_map<std::string, QPainterPath> map_;
};

OutlineCache& outlineCache() {
    static OutlineCache* cache = new OutlineCache;
    return *cache;
}

struct Metrics {
    double ascent = 0, descent = 0;
};

Metrics faceMetrics(const QFont& font) {
    QRawFont raw = QRawFont::fromFont(font);
    return {raw.ascent(), raw.descent()};
}

QString paragraphText(const std::string& text) {
    QString q = QString::fromStdString(text);
    // The pair must be replaced before the single characters, or "a\r\nb" would gain an empty
    // line. Line separators force breaks within one QTextLayout.
    q.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    q.replace(QLatin1Char('\r'), QChar::LineSeparator);
    q.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return q;
}

Qt::Alignment alignmentOf(TextAlign align) {
    switch (align) {
        case TextAlign::Center:
            return Qt::AlignHCenter;
        case TextAlign::Right:
            return Qt::AlignRight | Qt::AlignAbsolute;
        case TextAlign::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

Entry layOut(const FontManager& fonts, const TextSpec& spec, int weight, double scale,
             double referenceWidth, bool withGlyphs) {
    QFont font = fonts.face(weight, kReferenceSize);
    if (spec.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing / scale);
    Metrics metrics = faceMetrics(font);
    double natural = metrics.ascent + metrics.descent;
    double pitch = spec.lineHeight > 0 ? spec.lineHeight * kReferenceSize : natural;
    // The line's extra height is shared in proportion to ascent and descent.
    double baseline = natural > 0 ? pitch * metrics.ascent / natural : 0;

    QTextLayout layout(paragraphText(spec.text), font);
    QTextOption option;
    option.setAlignment(alignmentOf(spec.align));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(withGlyphs);

    Entry entry;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(referenceWidth);
        line.setPosition(QPointF(0, entry.lineCount * pitch + baseline - line.ascent()));
        double lineWidth = line.naturalTextWidth();
        // A line of nothing but spaces still has the spaces' width.
        if (lineWidth <= 0) lineWidth = line.horizontalAdvance();
        entry.width = std::max(entry.width, lineWidth);
        ++entry.lineCount;
    }
    layout.endLayout();

    if (withGlyphs) {
        entry.hasGlyphs = true;
        entry.glyphs.setFillRule(Qt::WindingFill);
        const QTransform oblique(1, 0, spec.italic ? -kObliqueShear : 0, 1, 0, 0);
        for (const QGlyphRun& run : layout.glyphRuns()) {
            QRawFont raw = run.rawFont();
            const std::string face =
                std::to_string(fonts.serial()) + ':' + raw.familyName().toStdString() + ':' +
                raw.styleName().toStdString() + ':' + std::to_string(raw.weight()) + ':' +
                std::to_string(int(raw.style())) + ':' + std::to_string(raw.pixelSize());
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                QPainterPath glyph = outlineCache().outline(raw, face, indexes[i]);
                if (glyph.isEmpty()) continue;
                if (spec.italic) glyph = oblique.map(glyph);
                glyph.translate(positions[i]);
                entry.glyphs.addPath(glyph);
            }
        }
    }
    return entry;
}

// Holds what layOut depends on, in reference units. Size 16 at width 200 and size 32 at width 400
// both give 6400, so without letter spacing they share an entry. Seventeen digits keep distinct
// doubles distinct.
std::string cacheKey(const FontManager& fonts, const TextSpec& spec, int weight, double scale,
                     double referenceWidth) {
    std::string key = spec.text;
    key += '\x1f';
    key += std::to_string(fonts.serial()) + ':' + std::to_string(weight) + ':' +
           (spec.italic ? "i:" : "n:") + std::to_string(int(spec.align)) + ':';
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.17g:%.17g:%.17g", spec.letterSpacing / scale,
                  spec.lineHeight, referenceWidth);
    key += numbers;
    return key;
}

}  // namespace

TextLayoutResult layoutText(const FontManager& fonts, const TextSpec& spec, double width,
                            bool withGlyphs) {
    TextLayoutResult result;
    // The negated comparison also rejects NaN, and a zero size would make the divisions by scale
    // fail.
    if (!(spec.fontSize > 0) || !std::isfinite(spec.fontSize)) return result;
    const double scale = spec.fontSize / kReferenceSize;
    const int weight = fonts.matchWeight(spec.fontWeight);
    // A non-finite width means no wrapping short of the maximum; a negative one is clamped to
    // zero.
    double referenceWidth = std::isfinite(width) ? width / scale : kMaxReferenceWidth;
    referenceWidth = std::clamp(referenceWidth, 0.0, kMaxReferenceWidth);

    const std::string key = cacheKey(fonts, spec, weight, scale, referenceWidth);
    std::optional<Entry> entry = layoutCache().find(key);
    // An entry with glyphs also answers measuring calls, but a measured one must be laid out again
    // once outlines are wanted.
    if (!entry || (withGlyphs && !entry->hasGlyphs)) {
        entry = layOut(fonts, spec, weight, scale, referenceWidth, withGlyphs);
        layoutCache().put(key, *entry);
    }

    // Must follow the same rule as the pitch in layOut, or the height would disagree with the
    // glyph positions.
    double pitch = spec.lineHeight > 0 ? spec.lineHeight * spec.fontSize : 0;
    if (pitch == 0) {
        Metrics metrics = faceMetrics(fonts.face(weight, kReferenceSize));
        pitch = (metrics.ascent + metrics.descent) * scale;
    }
    result.width = entry->width * scale;
    result.lineCount = entry->lineCount;
    result.height = entry->lineCount * pitch;
    if (withGlyphs) result.glyphs = QTransform::fromScale(scale, scale).map(entry->glyphs);
    return result;
}

}  // namespace murafel
