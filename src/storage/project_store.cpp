#include "storage/project_store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>

#include "model/json.h"
#include "storage/file_io.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

// Temporary files of the atomic write start with this, so listing never shows them.
constexpr std::string_view kTempPrefix = ".murafel-tmp-";

std::string platformMessage(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw StoreError(what + " " + path.string() + ": " + platformMessage(error));
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw StoreError(what + " " + path.string() + ": " + ec.message());
}

void ensureParent(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) fail("No se pudo crear la carpeta", path.parent_path(), ec);
}

void writeAll(std::FILE* file, const Bytes& bytes, const fs::path& path) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        const int error = errno;
        std::fclose(file);
        fail("No se pudo escribir", path, error);
    }
}

std::string randomSuffix() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::to_string(engine());
}

}  // namespace

bool isValidEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view segment =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return name.find_first_of(std::string_view("\\:\0", 3)) == std::string_view::npos;
}

bool isValidProjectId(std::string_view id) {
    return isValidEntryName(id) && id.find('/') == std::string_view::npos;
}

ProjectStore::ProjectStore(fs::path root) : root_(std::move(root)) {}

fs::path ProjectStore::pathOf(std::string_view name) const {
    if (!isValidEntryName(name))
        throw StoreError("Nombre de entrada no válido: " + std::string(name));
    return root_ / fs::path(std::string(name));
}

std::optional<Bytes> ProjectStore::read(std::string_view name) const {
    const fs::path path = pathOf(name);
    try {
        return readWholeFile(path);
    } catch (const FileIoError& e) {
        throw StoreError("No se pudo leer " + path.string() + ": " + e.what());
    }
}

void ProjectStore::write(std::string_view name, const Bytes& bytes) {
    const fs::path path = pathOf(name);
    ensureParent(path);
    const fs::path temp =
        path.parent_path() / (std::string(kTempPrefix) + path.filename().string() + "-" + randomSuffix());
    try {
        replaceFile(path, temp, bytes);
    } catch (const FileIoError& e) {
        throw StoreError("No se pudo escribir " + path.string() + ": " + e.what());
    }
}

void ProjectStore::append(std::string_view name, const Bytes& bytes) {
    const fs::path path = pathOf(name);
    ensureParent(path);
    std::FILE* file = std::fopen(path.string().c_str(), "ab");
    if (!file) fail("No se pudo escribir", path, errno);
    writeAll(file, bytes, path);
    if (std::fclose(file) != 0) fail("No se pudo escribir", path, errno);
}

void ProjectStore::remove(std::string_view name) {
    const fs::path path = pathOf(name);
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) fail("No se pudo borrar", path, ec);
}

std::vector<std::string> ProjectStore::list(std::string_view prefix) const {
    std::string folder;
    if (!prefix.empty() && prefix.back() == '/')
        folder = std::string(prefix.substr(0, prefix.size() - 1));
    else if (const auto slash = prefix.rfind('/'); slash != std::string_view::npos)
        folder = std::string(prefix.substr(0, slash));
    if (!folder.empty() && !isValidEntryName(folder))
        throw StoreError("Nombre de entrada no válido: " + std::string(prefix));
    const fs::path dir = folder.empty() ? root_ : root_ / fs::path(folder);
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return names;
        fail("No se pudo listar", dir, ec);
    }
    for (const auto& entry : it) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string file = entry.path().filename().string();
        if (file.starts_with(kTempPrefix)) continue;
        std::string name = folder.empty() ? file : folder + "/" + file;
        if (name.starts_with(prefix)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ProjectStore::destroy() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) fail("No se pudo borrar", root_, ec);
}

Workspace::Workspace(fs::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

ProjectStore Workspace::storeFor(std::string_view projectId) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
    const fs::path root = projectsFolder() / std::string(projectId);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) fail("No se pudo crear la carpeta", root, ec);
    return ProjectStore(root);
}

std::vector<std::string> Workspace::listWorkspaces() const {
    std::vector<std::string> ids;
    std::error_code ec;
    fs::directory_iterator it(projectsFolder(), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return ids;
        fail("No se pudo listar", projectsFolder(), ec);
    }
    for (const auto& entry : it) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) ids.push_back(entry.path().filename().string());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void Workspace::deleteWorkspace(std::string_view projectId) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
    ProjectStore(projectsFolder() / std::string(projectId)).destroy();
}

namespace {

struct CheckFailure {
    std::string message;
};

void expect(bool condition, std::string message) {
    if (!condition) throw CheckFailure{std::move(message)};
}

std::string listAsJson(const std::vector<std::string>& names) { return dumpCompact(Json(names)); }

struct StoreCheck {
    const char* name;
    std::function<void(ProjectStore&)> run;
};

const std::vector<StoreCheck>& storeChecks() {
    static const std::vector<StoreCheck> checks{
        {"leer algo que no existe devuelve null",
         [](ProjectStore& s) { expect(!s.read("ausente.bin"), "debería ser null"); }},
        {"escribir y leer conserva los bytes",
         [](ProjectStore& s) {
             s.write("a.bin", {1, 2, 3});
             expect(s.read("a.bin") == Bytes{1, 2, 3}, "bytes distintos");
         }},
        {"escribir de nuevo reemplaza, no añade",
         [](ProjectStore& s) {
             s.write("a.bin", {1, 2, 3});
             s.write("a.bin", {9});
             expect(s.read("a.bin") == Bytes{9}, "no reemplazó");
         }},
        {"append sobre un fichero nuevo lo crea",
         [](ProjectStore& s) {
             s.append("nuevo.bin", {5, 6});
             expect(s.read("nuevo.bin") == Bytes{5, 6}, "no se creó");
         }},
        {"append acumula en orden",
         [](ProjectStore& s) {
             s.write("log.ndjson", {1});
             s.append("log.ndjson", {2});
             s.append("log.ndjson", {3});
             expect(s.read("log.ndjson") == Bytes{1, 2, 3}, "orden incorrecto");
         }},
        {"escribir crea las carpetas intermedias",
         [](ProjectStore& s) {
             s.write("assets/cover.png", {7});
             expect(s.read("assets/cover.png") == Bytes{7}, "no se creó la carpeta");
         }},
        {"list devuelve rutas relativas con el prefijo",
         [](ProjectStore& s) {
             s.write("assets/b.png", {1});
             s.write("assets/a.png", {1});
             const auto names = s.list("assets/");
             std::string joined;
             for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? "|" : "") + names[i];
             expect(joined == "assets/a.png|assets/b.png", "devolvió " + listAsJson(names));
         }},
        {"list de una carpeta vacía devuelve una lista vacía",
         [](ProjectStore& s) {
             const auto names = s.list("nada/");
             expect(names.empty(), "devolvió " + listAsJson(names));
         }},
        {"remove borra y es idempotente",
         [](ProjectStore& s) {
             s.write("a.bin", {1});
             s.remove("a.bin");
             expect(!s.read("a.bin"), "no se borró");
             s.remove("a.bin");
         }},
    };
    return checks;
}

}  // namespace

std::string storeCheckJson(const std::vector<StoreCheckResult>& results) {
    Json list = Json::array();
    for (const auto& r : results) {
        Json j{{"name", r.name}, {"ok", r.ok}};
        if (r.detail) j["detail"] = *r.detail;
        list.push_back(std::move(j));
    }
    return dumpIndented(list);
}

std::vector<StoreCheckResult> runStoreSelfTest(const Workspace& workspace) {
    const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    std::vector<StoreCheckResult> results;
    std::vector<ProjectStore> opened;
    int n = 0;
    for (const auto& check : storeChecks()) {
        StoreCheckResult result{check.name, true, std::nullopt};
        try {
            opened.push_back(workspace.storeFor("conformidad-" + std::to_string(t) + "-" +
                                                std::to_string(n++)));
            check.run(opened.back());
        } catch (const CheckFailure& f) {
            result.ok = false;
            result.detail = f.message;
        } catch (const std::exception& e) {
            result.ok = false;
            result.detail = e.what();
        }
        results.push_back(std::move(result));
    }
    for (auto& store : opened) store.destroy();
    ProjectStore(workspace.dataFolder()).write("storage-check.json", toBytes(storeCheckJson(results)));
    return results;
}

}  // namespace murafel
