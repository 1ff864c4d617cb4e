// Stored forms of the small value records.

#include "model/json.h"

#include <cmath>

#include "model/json_internal.h"

namespace murafel {

using jsonread::Object;
using jsonread::Path;

// An indent of -1 keeps everything on one line. Non-ASCII characters stay as UTF-8, and invalid
// bytes are replaced by U+FFFD, where the default handler would throw.
std::string dumpCompact(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Handles text as dumpCompact does, with line breaks and two spaces per level.
std::string dumpIndented(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text) {
    // The last argument turns off the parser's exceptions, so a syntax error comes back as a
    // discarded value and can be reported as a StoredFormError.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) throw StoredFormError("el texto no es JSON válido");
    return parsed;
}

// Whole values are stored as integers, so 3.0 is written as 3 while 0.5 stays as it is. The range
// check comes before the cast, which would be undefined for a value too large for long long.
// Infinities and NaN stay doubles, and the JSON library writes those as null.
Json jsonNumber(double value) {
    // 2^53: beyond it a double no longer holds every whole number.
    if (std::isfinite(value) && value == std::floor(value) &&
        std::fabs(value) <= 9007199254740992.0)
        return static_cast<long long>(value);
    return value;
}

Json toJson(const Box& v) {
    return Json{{"x", jsonNumber(v.x)},
                {"y", jsonNumber(v.y)},
                {"width", jsonNumber(v.width)},
                {"height", jsonNumber(v.height)}};
}

Json toJson(const Constraints& v) {
    return Json{{"horizontal", toString(v.horizontal)},
                {"vertical", toString(v.vertical)},
                {"scale", toString(v.scale)}};
}

Json toJson(const Gradient& v) {
    Json stops = Json::array();
    for (const auto& s : v.stops)
        stops.push_back(Json{{"color", s.color}, {"offset", jsonNumber(s.offset)}});
    Json j{{"kind", toString(v.kind)}, {"angle", jsonNumber(v.angle)}, {"stops", std::move(stops)}};
    // The key is left out when there is no centre, unlike the tint, stroke and shadow below, which
    // are written as null.
    if (v.center)
        j["center"] = Json{{"x", jsonNumber(v.center->x)}, {"y", jsonNumber(v.center->y)}};
    return j;
}

// The "type" text tells the two alternatives apart, and paintFrom chooses by the same two words.
Json toJson(const Paint& v) {
    if (const auto* s = std::get_if<SolidPaint>(&v))
        return Json{{"type", "solid"}, {"color", s->color}};
    return Json{{"type", "gradient"}, {"gradient", toJson(std::get<GradientPaint>(v).gradient)}};
}

Json toJson(const ImageEffects& v) {
    Json j{{"blur", jsonNumber(v.blur)},
           {"grayscale", jsonNumber(v.grayscale)},
           {"brightness", jsonNumber(v.brightness)}};
    // The explicit Json(nullptr) gives both branches of the conditional the same type.
    j["tint"] = v.tint ? Json{{"color", v.tint->color}, {"opacity", jsonNumber(v.tint->opacity)}}
                       : Json(nullptr);
    return j;
}

Json toJson(const TextStroke& v) {
    return Json{{"color", v.color}, {"width", jsonNumber(v.width)}};
}

Json toJson(const DropShadow& v) {
    return Json{{"color", v.color},
                {"blur", jsonNumber(v.blur)},
                {"dx", jsonNumber(v.dx)},
                {"dy", jsonNumber(v.dy)}};
}

Json toJson(const StickerOutline& v) {
    return Json{{"color", v.color}, {"width", jsonNumber(v.width)}};
}

Json toJson(const TextStyle& v) {
    Json j{{"fontFamily", v.fontFamily},
           {"fontWeight", v.fontWeight},
           {"italic", v.italic},
           {"fontSize", jsonNumber(v.fontSize)},
           {"autoFit", v.autoFit},
           {"letterSpacing", jsonNumber(v.letterSpacing)},
           {"lineHeight", jsonNumber(v.lineHeight)},
           {"align", toString(v.align)},
           {"transform", toString(v.transform)},
           {"paint", toJson(v.paint)}};
    // Null records that there is no stroke, so the key is present either way.
    j["stroke"] = v.stroke ? toJson(*v.stroke) : Json(nullptr);
    j["shadow"] = v.shadow ? toJson(*v.shadow) : Json(nullptr);
    return j;
}

Json toJson(const Animation& v) {
    return Json{{"kind", toString(v.kind)},
                {"durationMs", jsonNumber(v.durationMs)},
                {"phase", jsonNumber(v.phase)},
                {"easing", toString(v.easing)},
                {"intensity", jsonNumber(v.intensity)}};
}

namespace jsonread {

Box boxFrom(const Json& json, const Path& path) {
    // The path travels with the value through the nested readers, so a failure can name the place
    // in the document.
    Object o(json, path);
    return Box{o.number("x", 0), o.number("y", 0), o.number("width", 0), o.number("height", 0)};
}

Constraints constraintsFrom(const Json& json, const Path& path) {
    Object o(json, path);
    // Starts from a default record and passes its own values as fallbacks, so the defaults are
    // kept only in the record's definition.
    Constraints c;
    c.horizontal = o.enumeration("horizontal", c.horizontal);
    c.vertical = o.enumeration("vertical", c.vertical);
    c.scale = o.enumeration("scale", c.scale);
    return c;
}

Gradient gradientFrom(const Json& json, const Path& path) {
    Object o(json, path);
    Gradient g;
    g.kind = o.enumeration("kind", g.kind);
    g.angle = o.number("angle", 0);
    // A gradient without "stops" is accepted and keeps what a new Gradient holds; a value that is
    // present must be an array.
    if (const Json* stops = o.find("stops")) {
        const Path sp = path / "stops";
        if (!stops->is_array()) fail(sp);
        for (std::size_t i = 0; i < stops->size(); ++i) {
            // The index becomes part of the path, so a problem in the third stop is reported at
            // position 2 of "stops".
            Object s((*stops)[i], sp[static_cast<long>(i)]);
            g.stops.push_back(GradientStop{s.string("color"), s.number("offset", 0)});
        }
    }
    // An absent centre and a null one are treated alike, and both leave the record's own value.
    if (const Json* c = o.find("center"); c && !c->is_null()) {
        Object co(*c, path / "center");
        // A centre object that lacks a coordinate falls back to 0.5 for it.
        g.center = Point{co.number("x", 0.5), co.number("y", 0.5)};
    }
    return g;
}

Paint paintFrom(const Json& json, const Path& path) {
    Object o(json, path);
    const std::string type = o.string("type");
    if (type == "solid") return SolidPaint{o.string("color")};
    if (type == "gradient")
        return GradientPaint{gradientFrom(o.required("gradient"), path / "gradient")};
    // An unknown type has no sensible default, so it is a failure. The function ends here without
    // a value, which relies on fail not returning.
    fail(path / "type");
}

ImageEffects effectsFrom(const Json& json, const Path& path) {
    Object o(json, path);
    ImageEffects e;
    e.blur = o.number("blur", 0);
    e.grayscale = o.number("grayscale", 0);
    // The fallback is 1 here and 0 for the other two effects.
    e.brightness = o.number("brightness", 1);
    // Accepts null as well as a missing key, as toJson writes null for an image without tint.
    if (const Json* t = o.find("tint"); t && !t->is_null()) {
        Object to(*t, path / "tint");
        e.tint = ColorVeil{to.string("color"), to.number("opacity", 0)};
    }
    return e;
}

TextStroke strokeFrom(const Json& json, const Path& path) {
    Object o(json, path);
    return TextStroke{o.string("color"), o.number("width", 0)};
}

DropShadow shadowFrom(const Json& json, const Path& path) {
    Object o(json, path);
    return DropShadow{o.string("color"), o.number("blur", 0), o.number("dx", 0), o.number("dy", 0)};
}

StickerOutline outlineFrom(const Json& json, const Path& path) {
    Object o(json, path);
    return StickerOutline{o.string("color"), o.number("width", 0)};
}

TextStyle textStyleFrom(const Json& json, const Path& path) {
    Object o(json, path);
    // Each field falls back to the value of a new TextStyle, so a stored style may lack fields.
    TextStyle s;
    s.fontFamily = o.string("fontFamily", s.fontFamily);
    s.fontWeight = static_cast<int>(o.integer("fontWeight", s.fontWeight));
    s.italic = o.boolean("italic", s.italic);
    s.fontSize = o.number("fontSize", s.fontSize);
    s.autoFit = o.boolean("autoFit", s.autoFit);
    s.letterSpacing = o.number("letterSpacing", s.letterSpacing);
    s.lineHeight = o.number("lineHeight", s.lineHeight);
    s.align = o.enumeration("align", s.align);
    s.transform = o.enumeration("transform", s.transform);
    // Only a missing key keeps the default paint. A null is handed to paintFrom like any other
    // value, since a style always has a paint.
    if (const Json* p = o.find("paint")) s.paint = paintFrom(*p, path / "paint");
    // The reader is passed as a function, so stroke and shadow share one treatment of the optional
    // value.
    s.stroke = optionalFrom(o, "stroke", strokeFrom);
    s.shadow = optionalFrom(o, "shadow", shadowFrom);
    return s;
}

Animation animationFrom(const Json& json, const Path& path) {
    Object o(json, path);
    // As with the text style, the fallbacks are those of a new Animation.
    Animation a;
    a.kind = o.enumeration("kind", a.kind);
    a.durationMs = o.number("durationMs", a.durationMs);
    a.phase = o.number("phase", a.phase);
    a.easing = o.enumeration("easing", a.easing);
    a.intensity = o.number("intensity", a.intensity);
    return a;
}

}  // namespace jsonread

// These entry points start with an empty path, so places in error reports are relative to the
// value passed in, not to a document around it.
Box boxFromJson(const Json& json) { return jsonread::boxFrom(json, Path{}); }
Gradient gradientFromJson(const Json& json) { return jsonread::gradientFrom(json, Path{}); }
Paint paintFromJson(const Json& json) { return jsonread::paintFrom(json, Path{}); }
TextStyle textStyleFromJson(const Json& json) { return jsonread::textStyleFrom(json, Path{}); }
Animation animationFromJson(const Json& json) { return jsonread::animationFrom(json, Path{}); }

}  // namespace murafel
