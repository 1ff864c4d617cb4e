/*
 * Keeps each project as a folder of named entries and manages the set of those folders under the
 * data folder. Entry names are validated before they become paths, disk work goes through the
 * shared FileLayer, and its FileIoError is turned into a StoreError that names the path. Single
 * entries are written through a temporary file, while replaceWith fills a whole sibling folder and
 * swaps it in. Workspace hands out the stores, lists, locks, deletes and sets aside projects, and
 * the self-test at the end exercises real stores made through it.
 */
#include "storage/project_store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "model/json.h"
#include "storage/file_io.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

// Temporary files of the atomic write start with this, so listing never shows them.
constexpr std::string_view kTempPrefix = ".murafel-tmp-";

// One engine per thread, so concurrent writers share no state and need no lock. The suffix keeps
// their temporary names apart.
std::string randomSuffix() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::to_string(engine());
}

// Passes on the `torn` flag along with the text, so callers of the store can still read it from
// the StoreError.
[[noreturn]] void fail(const std::string& what, const fs::path& path, const FileIoError& e) {
    throw StoreError(what + " " + path.string() + ": " + e.what(), e.torn);
}

// The entries a replaced store carries over from the old one when the new one lacks them:
// images and previews that an earlier working copy of the project had.
bool carriedOver(std::string_view name) {
    return name.starts_with("assets/") || name.starts_with("versions/") || name == "thumbnail.png";
}

}  // namespace

// Checks segment by segment, so "a/../b" fails on its middle segment and "assets/" on the empty
// one after the slash. Since no segment can be "..", a valid name joined to the root does not
// climb out of it.
bool isValidEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view segment = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The length is given because the set contains a NUL, at which a view built from the bare
    // literal would end.
    return name.find_first_of(std::string_view("\\:\0", 3)) == std::string_view::npos;
}

// A single segment, so that a project is always a direct child of the projects folder.
bool isValidProjectId(std::string_view id) {
    return isValidEntryName(id) && id.find('/') == std::string_view::npos;
}

ProjectStore::ProjectStore(fs::path root, FileLayer& files)
    : root_(std::move(root)), files_(&files) {}

fs::path ProjectStore::pathOf(std::string_view name) const {
    if (!isValidEntryName(name))
        throw StoreError("Nombre de entrada no válido: " + std::string(name));
    return root_ / fs::path(std::string(name));
}

std::optional<Bytes> ProjectStore::read(std::string_view name) const {
    // A name the store cannot hold is never in it: an image id that no file name can carry
    // reads as a missing image, as the container's reader skips its entry.
    if (!isValidEntryName(name)) return std::nullopt;
    const fs::path path = pathOf(name);
    try {
        return files_->read(path);
    } catch (const FileIoError& e) {
        fail("No se pudo leer", path, e);
    }
}

void ProjectStore::write(std::string_view name, std::span<const std::uint8_t> bytes) {
    writeFrom(name, [&](const ByteSink& sink) { sink(bytes); });
}

// Both branches receive the content from `produce` through a sink, so a large entry need not be
// held in memory by this method.
void ProjectStore::writeFrom(std::string_view name, const ByteProducer& produce) {
    const fs::path path = pathOf(name);
    try {
        files_->createFolders(path.parent_path());
        // A staging store is not yet visible under the project's name, so its entries go straight
        // to their final paths. They are synced one by one, and replaceWith syncs the folders
        // before the swap.
        if (staging_) {
            files_->writeSyncedFrom(path, produce);
            return;
        }
        // The temporary file lies in the target's own folder, and so on the same file system,
        // which a rename into place needs. For "assets/cover.png" it is
        // "assets/.murafel-tmp-cover.png-" and a number.
        const fs::path temp =
            path.parent_path() /
            (std::string(kTempPrefix) + path.filename().string() + "-" + randomSuffix());
        replaceFileFrom(path, temp, produce, *files_);
    } catch (const FileIoError& e) {
        fail("No se pudo escribir", path, e);
    }
}

// Adds to the entry in place, without a temporary file. No file sync is requested here; that is
// the separate call to `sync`, which lets a caller cover many appends with one.
void ProjectStore::append(std::string_view name, std::span<const std::uint8_t> bytes) {
    const fs::path path = pathOf(name);
    try {
        files_->createFolders(path.parent_path());
        // A new file is only found after a power cut once its folder says it exists.
        if (files_->append(path, bytes)) files_->syncFolder(path.parent_path());
    } catch (const FileIoError& e) {
        fail("No se pudo escribir", path, e);
    }
}

void ProjectStore::sync(std::string_view name) {
    const fs::path path = pathOf(name);
    try {
        // An entry that was never written has nothing to make durable, so syncing it succeeds
        // quietly.
        if (files_->kind(path) != PathKind::Missing) files_->syncFile(path);
    } catch (const FileIoError& e) {
        fail("No se pudo guardar en el disco", path, e);
    }
}

void ProjectStore::remove(std::string_view name) {
    const fs::path path = pathOf(name);
    try {
        files_->removeFile(path);
    } catch (const FileIoError& e) {
        fail("No se pudo borrar", path, e);
    }
}

// An empty `folder` means the root. When the file layer returns no listing, the caller gets an
// empty list, as the self-test expects for a folder that does not exist.
std::vector<FolderItem> ProjectStore::itemsOf(const std::string& folder) const {
    const fs::path dir = folder.empty() ? root_ : root_ / fs::path(folder);
    try {
        return files_->list(dir).value_or(std::vector<FolderItem>{});
    } catch (const FileIoError& e) {
        fail("No se pudo listar", dir, e);
    }
}

// Looks in one folder only and does not descend. "assets/" lists that folder, "assets/co" lists
// the same folder but keeps the names starting so, and "log" filters the root. The trailing slash
// is cut off first because isValidEntryName refuses it.
std::vector<std::string> ProjectStore::list(std::string_view prefix) const {
    std::string folder;
    if (!prefix.empty() && prefix.back() == '/')
        folder = std::string(prefix.substr(0, prefix.size() - 1));
    else if (const auto slash = prefix.rfind('/'); slash != std::string_view::npos)
        folder = std::string(prefix.substr(0, slash));
    if (!folder.empty() && !isValidEntryName(folder))
        throw StoreError("Nombre de entrada no válido: " + std::string(prefix));
    std::vector<std::string> names;
    for (const auto& item : itemsOf(folder)) {
        if (!item.isFile || item.name.starts_with(kTempPrefix)) continue;
        std::string name = folder.empty() ? item.name : folder + "/" + item.name;
        if (name.starts_with(prefix)) names.push_back(std::move(name));
    }
    // Sorted because a folder listing comes in no promised order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ProjectStore::listAll(std::string_view prefix) const {
    std::vector<std::string> names;
    // Folders to visit, as store names ("" for the root).
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        // Moved out and popped before the loop, because the pushes below may reallocate the
        // vector.
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        for (const auto& item : itemsOf(folder)) {
            if (item.name.starts_with(kTempPrefix)) continue;
            std::string name = folder.empty() ? item.name : folder + "/" + item.name;
            // `read` would answer none for such a name and `pathOf` would throw, so it is not
            // offered as an entry.
            if (!isValidEntryName(name)) continue;
            if (item.isFolder) {
                // Only folders on the way to the prefix, or inside it.
                if (std::string_view(prefix).starts_with(name + "/") || name.starts_with(prefix))
                    pending.push_back(std::move(name));
            } else if (item.isFile && name.starts_with(prefix)) {
                names.push_back(std::move(name));
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Collects folders breadth first, so a parent stands before its children, then syncs in reverse.
// Deeper folders thus reach the disk before the folders that name them, and the root comes last.
void ProjectStore::syncFolders() const {
    std::vector<std::string> folders{""};
    // Goes by index because the vector grows during the loop, which would invalidate iterators.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (const auto& item : itemsOf(folders[i]))
            if (item.isFolder)
                folders.push_back(folders[i].empty() ? item.name : folders[i] + "/" + item.name);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        files_->syncFolder(it->empty() ? root_ : root_ / fs::path(*it));
}

void ProjectStore::destroy() {
    try {
        files_->removeTree(root_);
    } catch (const FileIoError& e) {
        fail("No se pudo borrar", root_, e);
    }
}

// Builds the new store completely beside the old one and only then swaps. If `fill` or the
// carrying over throws, the old store has not been touched. Entries that `fill` wrote take
// precedence over those carried over.
void ProjectStore::replaceWith(const std::function<void(ProjectStore&)>& fill) {
    const fs::path parent = root_.parent_path();
    const std::string base = "." + root_.filename().string();
    const std::string suffix = randomSuffix();
    // A sibling of the root, so the swap is a rename within one parent folder. The leading dot
    // keeps a leftover out of listWorkspaces.
    const fs::path staging = parent / (base + ".nuevo-" + suffix);
    const bool hadRoot = files_->kind(root_) == PathKind::Folder;
    try {
        files_->createFolders(staging);
        ProjectStore fresh(staging, *files_);
        fresh.staging_ = true;
        fill(fresh);
        if (hadRoot) {
            for (const auto& name : listAll("")) {
                // Skips what the new store already has, so an old image never overwrites a new one
                // of the same name.
                if (!carriedOver(name) || fresh.read(name)) continue;
                if (auto bytes = read(name)) fresh.write(name, *bytes);
            }
        }
        // Every entry is synced as it is written; its folder's names, here, before the swap can
        // show them.
        fresh.syncFolders();
        if (!hadRoot) {
            files_->rename(staging, root_);
        } else if (files_->exchange(staging, root_)) {
            files_->removeTree(staging);  // which now holds the old store
        } else {
            const fs::path old = parent / (base + ".viejo-" + suffix);
            files_->rename(root_, old);
            files_->rename(staging, root_);
            files_->removeTree(old);
        }
        // The swap changed names in the parent, and syncing it is what makes that survive a power
        // cut.
        files_->syncFolder(parent);
    } catch (...) {
        // A failed cleanup is swallowed so that the first error is the one reported.
        try {
            files_->removeTree(staging);
        } catch (const FileIoError&) {
        }
        // A folder made only to receive this store is not left behind empty.
        files_->removeEmptyFolder(root_);
        // Rethrows the original exception just to sort it by type: a FileIoError becomes a
        // StoreError, while anything else, such as an error thrown by `fill`, goes on unchanged.
        try {
            throw;
        } catch (const FileIoError& e) {
            fail("No se pudo escribir", root_, e);
        }
    }
}

Workspace::Workspace(fs::path dataFolder, FileLayer& files)
    : dataFolder_(std::move(dataFolder)), files_(&files) {}

// Creates the folder if needed, so merely asking for a store makes the project appear in
// listWorkspaces.
ProjectStore Workspace::storeFor(std::string_view projectId) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
    const fs::path root = projectsFolder() / std::string(projectId);
    try {
        files_->createFolders(root);
    } catch (const FileIoError& e) {
        fail("No se pudo crear la carpeta", root, e);
    }
    return ProjectStore(root, *files_);
}

// A projects folder that does not exist yet gives an empty list; one that cannot be read throws.
// Names starting with a dot are skipped, which hides the staging folders of replaceWith.
std::vector<std::string> Workspace::listWorkspaces() const {
    std::vector<std::string> ids;
    std::optional<std::vector<FolderItem>> items;
    try {
        items = files_->list(projectsFolder());
    } catch (const FileIoError& e) {
        fail("No se pudo listar", projectsFolder(), e);
    }
    if (!items) return ids;
    for (const auto& item : *items)
        if (item.isFolder && !item.name.starts_with(".")) ids.push_back(item.name);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void Workspace::deleteWorkspace(std::string_view projectId) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
    // Built directly rather than through storeFor, which would first create the folder that is
    // about to be deleted.
    ProjectStore(projectsFolder() / std::string(projectId), *files_).destroy();
}

// The lock held so far moves into `released` and is let go when that leaves scope, after the new
// descriptor is in place. Without the self-assignment test, assigning a lock to itself would drop
// it.
WorkspaceLock& WorkspaceLock::operator=(WorkspaceLock&& other) noexcept {
    if (this != &other) {
        WorkspaceLock released(std::move(*this));
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

WorkspaceLock::~WorkspaceLock() {
#ifndef _WIN32
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
#endif
}

std::optional<WorkspaceLock> Workspace::tryLock(std::string_view projectId) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
#ifndef _WIN32
    // Beside the project's folder, not in it: the folder itself is swapped when a file takes it
    // over, and the lock must stay with the name.
    const fs::path path = projectsFolder() / ("." + std::string(projectId) + ".lock");
    try {
        files_->createFolders(projectsFolder());
    } catch (const FileIoError& e) {
        fail("No se pudo crear la carpeta", projectsFolder(), e);
    }
    // Close-on-exec matters because a program started from here would otherwise inherit the
    // descriptor and keep the lock alive after this process released it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw StoreError("No se pudo abrir " + path.string() + ": " + systemReason(errno));
    // Does not wait. flock ties the lock to this particular open, so a second attempt within the
    // same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        // None means that someone else holds the lock; other failures throw.
        if (error == EWOULDBLOCK) return std::nullopt;
        throw StoreError("No se pudo bloquear " + path.string() + ": " + systemReason(error));
    }
    return WorkspaceLock(fd);
#else
    return WorkspaceLock();
#endif
}

// Moves the project's folder out of the projects folder and returns where it went, so its contents
// are kept but it is no longer listed.
fs::path Workspace::setAside(std::string_view projectId, Time now) const {
    if (!isValidProjectId(projectId))
        throw StoreError("Identificador de proyecto no válido: " + std::string(projectId));
    const fs::path from = projectsFolder() / std::string(projectId);
    // "2026-12-16T17-05-03.123Z": the time, readable and valid as a file name everywhere.
    std::string stamp = formatIsoTime(now);
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    fs::path to = damagedFolder() / (std::string(projectId) + "-" + stamp);
    try {
        files_->createFolders(damagedFolder());
        // Two moves with the same stamp must not collide: the first target ends in the stamp, the
        // next in "-2", then "-3".
        for (int n = 2; files_->kind(to) != PathKind::Missing; ++n)
            to = damagedFolder() / (std::string(projectId) + "-" + stamp + "-" + std::to_string(n));
        files_->rename(from, to);
        // The rename removes a name from one folder and adds it to the other, so both need a sync.
        files_->syncFolder(projectsFolder());
        files_->syncFolder(damagedFolder());
    } catch (const FileIoError& e) {
        fail("No se pudo apartar", from, e);
    }
    return to;
}

// File errors are dropped, so an unwritable log does not break the operation being logged.
void Workspace::log(const std::string& line, Time now) const {
    try {
        files_->createFolders(dataFolder_);
        files_->append(dataFolder_ / "murafel.log",
                       toBytes(formatIsoTime(now) + " " + line + "\n"));
    } catch (const FileIoError&) {
    }
}

namespace {

// Not derived from std::exception, so the self-test can tell a failed expectation from an error
// raised by the store.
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

// The checks run one after another on separate stores, which is why they can reuse names such as
// "a.bin" and rely on starting empty.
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
             // Joined so that one comparison covers names, count and order; "b" is written first
             // to show that the list is sorted.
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
             // The second removal needs no expectation: if it throws, the runner records the check
             // as failed.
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

// Each check gets a project of its own in the real projects folder, with the time in milliseconds
// and a running number in its id, so it does not meet the leftovers of another run.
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
            // Remembered before the check runs, so that the folder is destroyed below even when
            // the check fails.
            opened.push_back(
                workspace.storeFor("conformidad-" + std::to_string(t) + "-" + std::to_string(n++)));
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
    // Treats the data folder itself as a store, so the report is written by the same atomic
    // replacement and takes the place of the previous one.
    ProjectStore(workspace.dataFolder())
        .write("storage-check.json", toBytes(storeCheckJson(results)));
    return results;
}

}  // namespace murafel
