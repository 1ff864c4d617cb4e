/*
 * Creates projects, picks names for them and finds their artboards and elements. A new project
 * starts with one artboard, which is also its primary. The finders hand back pointers or
 * references into the project passed in, so these last only as long as that project and its lists
 * stay unchanged.
 */
#include "model/project.h"

#include <algorithm>

#include "model/error.h"
#include "model/ids.h"
#include "model/unicode_text.h"

namespace murafel {

std::string mimeTypeForFileName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(fileName.substr(dot + 1));
    // The cast to unsigned char matters because std::tolower is undefined for negative values.
    // "foto.PNG" is thus matched as "png".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    if (ext == "gif") return "image/gif";
    return "application/octet-stream";
}

std::string baseName(std::string_view path) {
    // Accepts both kinds of slash on any platform; a path ending in one gives an empty name.
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Project newProject(const NewProjectOptions& options) {
    const Time now = options.now ? *options.now : nowTime();
    Artboard artboard = makeArtboard(options.ratio.value_or(Ratio{1, 1}),
                                     options.orientation.value_or(Orientation::Vertical),
                                     options.background.value_or(defaultBackground()));
    Project project;
    project.id = newId();
    project.name = options.name;
    project.createdAt = now;
    project.updatedAt = now;
    // The id has to be copied before the next line moves the artboard away.
    project.primaryArtboardId = artboard.id;
    project.artboards.push_back(ArtboardPtr::make(std::move(artboard)));
    return project;
}

std::string uniqueProjectName(const std::optional<std::string>& wanted,
                              const std::vector<std::string>& taken) {
    std::string name = wanted ? trimmed(*wanted) : std::string();
    if (name.empty()) name = kUntitledName;
    const auto isTaken = [&](const std::string& n) {
        return std::find(taken.begin(), taken.end(), n) != taken.end();
    };
    if (!isTaken(name)) return name;
    // Numbering starts at 2: if "Disco" and "Disco 2" are taken, the result is "Disco 3". The loop
    // ends because the taken list is finite.
    for (long long n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!isTaken(candidate)) return candidate;
    }
}

const ArtboardPtr* findArtboard(const Project& project, std::string_view id) {
    for (const auto& a : project.artboards)
        if (a->id == id) return &a;
    return nullptr;
}

std::optional<std::size_t> artboardPosition(const Project& project, std::string_view id) {
    for (std::size_t i = 0; i < project.artboards.size(); ++i)
        if (project.artboards[i]->id == id) return i;
    return std::nullopt;
}

// Throws when primaryArtboardId matches no artboard, so callers need no null check.
const ArtboardPtr& primaryArtboard(const Project& project) {
    if (const auto* a = findArtboard(project, project.primaryArtboardId)) return *a;
    throw MurafelError("Proyecto " + project.id + " sin artboard principal");
}

const ElementPtr* elementById(const Project& project, std::string_view id) {
    return project.elements.find(id);
}

// Works on a copy, so the caller's project keeps its storage location while the returned one
// carries none.
Project storedForm(const Project& project) {
    Project stored = project;
    stored.storage = UnsavedLocation{};
    return stored;
}

}  // namespace murafel
