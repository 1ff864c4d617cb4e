#pragma once

// Small projects for the command and manipulation tests: a primary artboard "b1" of a chosen
// format, shapes placed by box, groups, and identifiers and times that repeat from run to run.

#include <concepts>
#include <string>
#include <vector>

#include "document/commands.h"
#include "document_fixtures.h"

namespace murafel::edittest {

// "n1", "n2", ... so that new ids are known in advance.
inline IdSource counter(std::string prefix = "n") {
    auto next = std::make_shared<int>(0);
    return [prefix, next] { return prefix + std::to_string(++*next); };
}

inline Element shapeElement(const std::string& id, Box box, double rotation = 0) {
    Element e = makeShapeElement(ShapeKind::Rect, {id, box});
    e.id = id;
    e.rotation = rotation;
    return e;
}

class Scene {
  public:
    explicit Scene(Ratio ratio = {1, 1}, Orientation orientation = Orientation::Vertical) {
        p_.id = "proj000000000001";
        p_.createdAt = p_.updatedAt = at();
        p_.artboards = {board("b1", artboardName(ratio, orientation), ratio, orientation)};
        p_.primaryArtboardId = "b1";
    }

    Scene& add(Element e) {
        std::vector<ElementPtr> all = p_.elements.toVector();
        all.push_back(share(std::move(e)));
        p_.elements = ElementList(all);
        return *this;
    }
    Scene& shape(const std::string& id, Box box, double rotation = 0) {
        return add(shapeElement(id, box, rotation));
    }
    template <std::invocable<Element&> F>
    Scene& shape(const std::string& id, Box box, F&& change) {
        Element e = shapeElement(id, box);
        change(e);
        return add(std::move(e));
    }
    // A group record listing the children, with the box of their bounds on the primary.
    Scene& group(const std::string& id, std::vector<std::string> children) {
        Element g = makeGroupElement(std::move(children), {});
        g.id = id;
        add(g);
        const auto box = groupBoxRefresh(p_, g.as<GroupBody>()->children);
        if (!box.empty()) p_ = apply(p_, box.front());
        return *this;
    }
    Scene& secondary(const std::string& id, Ratio ratio, Orientation orientation) {
        p_.artboards.push_back(board(id, artboardName(ratio, orientation), ratio, orientation));
        return *this;
    }
    Scene& library(const std::string& id, const ElementPtr& element) {
        Library lib = *p_.library;
        lib.push_back(libraryItem(id, element));
        p_.library = Shared<Library>::make(std::move(lib));
        return *this;
    }

    const Project& project() const { return p_; }
    operator const Project&() const { return p_; }  // NOLINT: a scene stands for its project
    ArtboardPtr artboard(const std::string& id = "b1") const { return *findArtboard(p_, id); }

  private:
    Project p_;
};

inline Rect rectOf(const Project& p, const std::string& id, const std::string& boardId = "b1") {
    const Artboard& a = **findArtboard(p, boardId);
    return toRect(resolve(p, a, *elementOf(p, id)).box, aspect(a));
}

// The ops of a batch, or the op alone.
inline std::vector<Op> stepsOf(const Op& op) {
    if (const auto* b = op.as<ops::Batch>()) return b->ops;
    return {op};
}

inline std::vector<std::string> typesOf(const Op& op) {
    std::vector<std::string> out;
    for (const Op& o : stepsOf(op)) out.emplace_back(o.type());
    return out;
}

}  // namespace murafel::edittest
