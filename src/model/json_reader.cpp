/*
 * Reads typed fields out of one JSON record and throws an error naming the full path of a field
 * that is missing or of the wrong kind. An Object wraps the record, and its readers look a key up
 * through find, or through required when there is no default. A fallback stands in only for an
 * absent key, so a present value of the wrong type still fails. Object and Path hold references
 * and pointers to the JSON and to parent paths, which must outlive them.
 */
#include "model/json_reader.h"

#include <cmath>
#include <limits>
#include <vector>

namespace murafel::jsonread {

std::string Path::str() const {
    // The parent links run from leaf to root, so the chain is collected first and then walked
    // backwards. Root, "artboards", index 2, "name" gives artboards[2].name, and the root itself
    // adds nothing.
    std::vector<const Path*> chain;
    for (const Path* p = this; p; p = p->parent) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path* p = *it;
        if (p->index >= 0) {
            out += "[" + std::to_string(p->index) + "]";
        } else if (!p->key.empty()) {
            if (!out.empty()) out += '.';
            out += p->key;
        }
    }
    return out;
}

// Always throws. Readers rely on that when they dereference a pointer or optional right after
// their check.
void fail(const Path& path) {
    const std::string name = path.str();
    throw StoredFormError("el campo \"" + (name.empty() ? std::string("(raíz)") : name) +
                          "\" falta o no es válido");
}

Object::Object(const Json& json, const Path& path) : json_(json), path_(path) {
    if (!json.is_object()) fail(path);
}

// A field holding null is found like any other; nullptr means only that the key is absent.
const Json* Object::find(std::string_view key) const {
    // ordered_json keeps fields in a vector; records are small, so a scan is what find does too.
    for (const auto& [k, v] : json_.items())
        if (k == key) return &v;
    return nullptr;
}

const Json& Object::required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) fail(path_ / key);
    return *v;
}

std::string Object::string(std::string_view key) const {
    const Json& v = required(key);
    if (!v.is_string()) fail(path_ / key);
    return v.get<std::string>();
}

std::string Object::string(std::string_view key, std::string_view fallback) const {
    const Json* v = find(key);
    if (!v) return std::string(fallback);
    if (!v->is_string()) fail(path_ / key);
    return v->get<std::string>();
}

std::optional<std::string> Object::nullableString(std::string_view key,
                                                  std::optional<std::string> fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    // An explicit null gives none even when the caller passed a fallback.
    if (v->is_null()) return std::nullopt;
    if (!v->is_string()) fail(path_ / key);
    return v->get<std::string>();
}

double Object::number(std::string_view key) const {
    const Json& v = required(key);
    if (!v.is_number()) fail(path_ / key);
    return v.get<double>();
}

double Object::number(std::string_view key, double fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_number()) fail(path_ / key);
    return v->get<double>();
}

namespace {
long long wholeNumber(const Json& v, const Path& path) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) fail(path);
        return static_cast<long long>(u);
    }
    // A count stored as 3.0 is accepted as 3, while 3.5 fails the floor test. The limit lies just
    // under 2^63, about 9.223e18, so the cast cannot overflow.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 bounds what a long long holds; beyond it, or with a fraction, it is no count.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<long long>(d);
    }
    fail(path);
}
}  // namespace

long long Object::integer(std::string_view key) const {
    return wholeNumber(required(key), path_ / key);
}

long long Object::integer(std::string_view key, long long fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    return wholeNumber(*v, path_ / key);
}

bool Object::boolean(std::string_view key, bool fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) fail(path_ / key);
    return v->get<bool>();
}

Time Object::time(std::string_view key) const {
    const Json& v = required(key);
    if (!v.is_string()) fail(path_ / key);
    auto t = parseIsoTime(v.get_ref<const std::string&>());
    // Text that does not parse as a time is reported just like a value that is no string.
    if (!t) fail(path_ / key);
    return *t;
}

Time Object::time(std::string_view key, Time fallback) const {
    if (!find(key)) return fallback;
    return time(key);
}

}  // namespace murafel::jsonread
