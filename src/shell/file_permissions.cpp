/*
 * Keeps the set of user paths the program may touch, as normalized absolute paths. The three allow
 * methods check the ending of the name and then store the path through admit; isAllowed and
 * require look it up under the same key, so different spellings of one path match. A mutex guards
 * the set, so threads can share one list.
 */
#include "shell/file_permissions.h"

#include <filesystem>

#include "export/export_plan.h"
#include "model/unicode_text.h"

namespace murafel {

bool extensionAllowed(std::string_view path, std::span<const std::string_view> extensions) {
    // Both separators count on every platform. Cutting the folders off first keeps their dots out
    // of it: "v1.2/foto" leaves "foto", which has no extension.
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // ".png" is refused here, while "a.b.PNG" goes on with "PNG" and matches "png" below.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (!isValidUtf8(ext)) return false;
    std::string lower(ext);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only the path's side was lower-cased, so the entries of the list must be lower case and
    // carry no dot.
    for (auto allowed : extensions)
        if (lower == allowed) return true;
    return false;
}

std::string FileAllowList::key(const std::string& path) {
    // "a/../b" must not pass as something else than it is.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) p = std::filesystem::path(path);
    // Works on the text alone, so a file that does not exist yet, such as a save target, has a key
    // too: "/a/./b/../c" becomes "/a/c".
    return p.lexically_normal().string();
}

void FileAllowList::admit(const std::string& path, const std::string& failurePrefix) {
    try {
        std::lock_guard lock(mutex_);
        allowed_.insert(key(path));
    } catch (const std::exception& e) {
        throw FilePermissionError(failurePrefix + path + ": " + e.what());
    }
}

void FileAllowList::allowProjectFile(const std::string& path) {
    // Unlike extensionAllowed, this comparison is case-sensitive: "a.MURAFEL" is refused.
    if (path.size() < 8 || !path.ends_with(".murafel"))
        throw FilePermissionError("No es un archivo .murafel: " + path);
    admit(path, "No se pudo autorizar ");
    // Saving writes this temporary first and renames it over the path, so both need admitting.
    admit(path + ".tmp", "No se pudo autorizar el temporal de ");
}

void FileAllowList::allowImageFile(const std::string& path) {
    if (!extensionAllowed(path, kImageExtensions))
        throw FilePermissionError("No es una imagen que Murafel sepa leer: " + path);
    admit(path, "No se pudo autorizar ");
}

void FileAllowList::allowExportFile(const std::string& path) {
    // The extensions of the export formats (a video's too), and the image names people use.
    bool exported = extensionAllowed(path, kImageExtensions);
    for (const ExportFormat& format : exportFormats())
        exported = exported || extensionAllowed(path, std::array{format.extension});
    if (!exported) throw FilePermissionError("Extensión no permitida para exportar: " + path);
    admit(path, "No se pudo autorizar ");
}

bool FileAllowList::isAllowed(const std::string& path) const {
    // The key is made before locking, so the mutex is held only for the lookup.
    const std::string k = key(path);
    std::lock_guard lock(mutex_);
    return allowed_.count(k) > 0;
}

void FileAllowList::require(const std::string& path) const {
    if (!isAllowed(path)) throw FilePermissionError("Ruta no autorizada: " + path);
}

}  // namespace murafel
