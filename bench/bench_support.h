#pragma once

// Projects of a given size for the benchmarks.

#include <string>
#include <vector>

#include "model/project.h"

namespace murafel::bench {

inline Project projectWith(std::size_t count) {
    Project project = newProject({});
    std::vector<ElementPtr> elements;
    for (std::size_t i = 0; i < count; ++i)
        elements.push_back(share(makeTextElement("Elemento " + std::to_string(i))));
    project.elements = ElementList(elements);
    return project;
}

}  // namespace murafel::bench
