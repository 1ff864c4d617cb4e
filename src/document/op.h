#pragma once

// Operations: every change to a project, each with an exact inverse.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/error.h"
#include "model/project.h"

namespace murafel {

// The part of the project that "project.update" changes. A field left empty is absent from
// the record and left alone when applied.
struct ProjectFields {
    std::optional<std::optional<std::string>> name;
    std::optional<ReleasePtr> release;
    std::optional<double> loopDurationMs;
    std::optional<std::optional<std::string>> templateId;
    std::optional<std::optional<BackgroundMeta>> backgroundMeta;
    bool operator==(const ProjectFields&) const = default;
};

struct Op;

namespace ops {
struct ElementAdd {
    ElementPtr element;
    long long index = 0;
    bool operator==(const ElementAdd&) const = default;
};
struct ElementRemove {
    ElementPtr element;
    long long index = 0;
    bool operator==(const ElementRemove&) const = default;
};
struct ElementUpdate {
    std::string id;
    ElementPtr before;
    ElementPtr after;
    bool operator==(const ElementUpdate&) const = default;
};
struct ElementReorder {
    std::string id;
    long long from = 0;
    long long to = 0;
    bool operator==(const ElementReorder&) const = default;
};
struct ArtboardAdd {
    ArtboardPtr artboard;
    long long index = 0;
    bool operator==(const ArtboardAdd&) const = default;
};
struct ArtboardRemove {
    ArtboardPtr artboard;
    long long index = 0;
    bool operator==(const ArtboardRemove&) const = default;
};
struct ArtboardUpdate {
    std::string id;
    ArtboardPtr before;
    ArtboardPtr after;
    bool operator==(const ArtboardUpdate&) const = default;
};
struct ArtboardSetPrimary {
    std::string before;
    std::string after;
    bool operator==(const ArtboardSetPrimary&) const = default;
};
struct AssetAdd {
    AssetPtr asset;
    bool operator==(const AssetAdd&) const = default;
};
struct AssetRemove {
    AssetPtr asset;
    bool operator==(const AssetRemove&) const = default;
};
struct LibraryAdd {
    LibraryItemPtr item;
    long long index = 0;
    bool operator==(const LibraryAdd&) const = default;
};
struct LibraryRemove {
    LibraryItemPtr item;
    long long index = 0;
    bool operator==(const LibraryRemove&) const = default;
};
struct ProjectUpdate {
    ProjectFields before;
    ProjectFields after;
    bool operator==(const ProjectUpdate&) const = default;
};
struct Batch {
    std::string label;
    std::vector<Op> ops;
    bool operator==(const Batch&) const;
};
}  // namespace ops

using OpVariant =
    std::variant<ops::ElementAdd, ops::ElementRemove, ops::ElementUpdate, ops::ElementReorder,
                 ops::ArtboardAdd, ops::ArtboardRemove, ops::ArtboardUpdate,
                 ops::ArtboardSetPrimary, ops::AssetAdd, ops::AssetRemove, ops::LibraryAdd,
                 ops::LibraryRemove, ops::ProjectUpdate, ops::Batch>;

struct Op {
    OpVariant v;

    Op() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Op>) Op(T value)
        : v(std::move(value)) {}  // NOLINT: any operation record is an Op

    // "element.add", "batch", ...
    std::string_view type() const;
    template <class T>
    const T* as() const {
        return std::get_if<T>(&v);
    }
    bool operator==(const Op&) const = default;
};

// "Operación {type} incompatible con el documento: {detail}", with the user texts of a
// change that could not be applied.
class OpConflictError : public MurafelError {
  public:
    OpConflictError(Op op, const std::string& detail);
    const Op& op() const { return op_; }
    const std::string& detail() const { return detail_; }

  private:
    Op op_;
    std::string detail_;
};

// Pure: the given project is never modified. Throws OpConflictError when the op does not fit.
Project apply(const Project& project, const Op& op);
Project applyAll(const Project& project, const std::vector<Op>& ops);
Op invert(const Op& op);
std::string label(const Op& op);
ProjectFields projectFields(const Project& project);

}  // namespace murafel
