#pragma once

// Helpers for reading stored forms field by field with an error that names the field's path.

#include <optional>
#include <string>
#include <string_view>

#include "model/error.h"
#include "model/json.h"
#include "model/time.h"

namespace murafel::jsonread {

// A field's path, built only when an error needs it.
struct Path {
    const Path* parent = nullptr;
    std::string_view key;
    long index = -1;
    std::string str() const;
    Path operator/(std::string_view k) const { return Path{this, k, -1}; }
    Path operator[](long i) const { return Path{this, {}, i}; }
};

[[noreturn]] void fail(const Path& path);

class Object {
  public:
    Object(const Json& json, const Path& path);

    const Path& path() const { return path_; }
    const Json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // A present field, or the error naming it.
    const Json& required(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::string string(std::string_view key, std::string_view fallback) const;
    // null, absent (fallback) or a string.
    std::optional<std::string> nullableString(std::string_view key,
                                              std::optional<std::string> fallback = {}) const;
    double number(std::string_view key) const;
    double number(std::string_view key, double fallback) const;
    long long integer(std::string_view key) const;
    long long integer(std::string_view key, long long fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    Time time(std::string_view key) const;
    Time time(std::string_view key, Time fallback) const;
    template <class E>
    E enumeration(std::string_view key, E fallback) const {
        const Json* v = find(key);
        if (!v) return fallback;
        if (!v->is_string()) fail(path_ / key);
        auto e = enumFromString<E>(v->get_ref<const std::string&>());
        if (!e) fail(path_ / key);
        return *e;
    }
    template <class E>
    E enumeration(std::string_view key) const {
        const Json& v = required(key);
        if (!v.is_string()) fail(path_ / key);
        auto e = enumFromString<E>(v.get_ref<const std::string&>());
        if (!e) fail(path_ / key);
        return *e;
    }

  private:
    const Json& json_;
    Path path_;
};

// Readers of nested records, for stored forms that embed them (operations, settings).
Element elementFromJson(const Json& json, const Path& path);
Artboard artboardFromJson(const Json& json, const Path& path);
Asset assetFromJson(const Json& json, const Path& path);
LibraryItem libraryItemFromJson(const Json& json, const Path& path);
Release releaseFromJson(const Json& json, const Path& path);
BackgroundMeta backgroundMetaFromJson(const Json& json, const Path& path);

}  // namespace murafel::jsonread
