/*
 * Reads an update package, checks it and switches the installation over to it. `packageContents`
 * turns a tar or ZIP into one list of files without writing, and both listing and installing start
 * from that list. `installPackage` then writes into a hidden staging folder, renames it to the
 * version's name and last of all moves the `current` pointer, so the order of those steps is what
 * keeps a half-written version from being started. The file list borrows from the package bytes
 * and the open archive, which must both outlive it.
 */
#include "shell/update_install.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "storage/file_io.h"
#include "storage/project_store.h"
#include "storage/zip.h"

namespace murafel {

namespace fs = std::filesystem;

const char* const kSystemManagedMessage =
    "Esta copia de Murafel la instaló el sistema: se actualiza con su gestor de paquetes (por "
    "ejemplo, apt).";

namespace {

// Limit on files in a package; `tarFiles` allows twice as many entries, since a long-named file
// takes a header entry of its own.
constexpr std::uint64_t kMaxPackageFiles = 20000;

// One file to install. It owns its name but not its contents: `data` points into the package,
// `zipEntry` into the open archive. A null `zipEntry` means `data` is the whole file, even when it
// is empty.
struct PackageFile {
    std::string name;
    std::span<const std::uint8_t> data;  // stored tar data, or empty for ZIP entries read later
    bool executable = false;
    const zip::EntryInfo* zipEntry = nullptr;
};

// Reads a tar number: octal digits padded with spaces or NULs. Padding is skipped until the value
// is nonzero and ends the number after that, so "0000644" and a NUL give 420, which is 0644. A
// field of padding alone gives 0, and another byte is taken as damage.
std::uint64_t octal(std::span<const std::uint8_t> field) {
    std::uint64_t value = 0;
    for (std::uint8_t c : field) {
        if (c == 0 || c == ' ') {
            if (value) break;
            continue;
        }
        if (c < '0' || c > '7') throw UpdateError("El paquete de la actualización está dañado");
        value = value * 8 + (c - '0');
        // Tested at each digit, which also bounds every entry size before `tarFiles` adds it to
        // its total.
        if (value > zip::kMaxTotalSize)
            throw UpdateError("El paquete de la actualización está dañado");
    }
    return value;
}

// A tar text field ends at its first NUL, or fills the field with no NUL at all, as a name of
// exactly 100 bytes does.
std::string fieldText(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), 0);
    return std::string(field.begin(), end);
}

bool isZip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K';
}

// A PAX extended header's records, "LENGTH KEY=VALUE\n" each: the path it gives, if any.
std::optional<std::string> paxPath(std::span<const std::uint8_t> data) {
    std::optional<std::string> path;
    const std::string text(data.begin(), data.end());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        // At most nine digits are accepted, so the length computed below stays under a thousand
        // million and cannot overflow.
        if (space == std::string::npos || space == at || space - at > 9)
            throw UpdateError("El paquete de la actualización está dañado");
        std::size_t length = 0;
        for (std::size_t i = at; i < space; ++i) {
            if (text[i] < '0' || text[i] > '9')
                throw UpdateError("El paquete de la actualización está dañado");
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        // The length counts the whole record, its own digits and newline included. It must reach
        // past the space, stay inside the text and land on a newline; being larger than zero, it
        // also moves the loop forward.
        if (length <= space - at + 1 || at + length > text.size() || text[at + length - 1] != '\n')
            throw UpdateError("El paquete de la actualización está dañado");
        // For "20 path=bin/murafel" and its newline, the space is at 2 and the length is 20, so 16
        // characters are taken from 3: "path=bin/murafel".
        const std::string record = text.substr(space + 1, at + length - 1 - (space + 1));
        // When a header gives several paths, the last one stands.
        if (record.starts_with("path=")) path = record.substr(5);
        at += length;
    }
    return path;
}

// The regular files of a tar archive (ustar, with the PAX and GNU headers that carry long names
// read as such); folders are implied by the names. Anything else (links, devices) is refused:
// an application folder needs none, and links could point anywhere.
std::vector<PackageFile> tarFiles(std::span<const std::uint8_t> tar) {
    std::vector<PackageFile> files;
    std::uint64_t total = 0;
    std::uint64_t entries = 0;
    std::size_t at = 0;
    std::optional<std::string> longName;  // from a PAX 'x' or GNU 'L' header, for the next entry
    while (at + 512 <= tar.size()) {
        const auto header = tar.subspan(at, 512);
        // A block of zeros marks the end of the archive; whatever follows is not read.
        if (std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; })) break;
        std::string name = fieldText(header.subspan(0, 100));
        // ustar splits a long name in two: prefix "lib/a" and name "b.so" make "lib/a/b.so".
        // Without the magic, those bytes have no such meaning and are ignored.
        const std::string prefix = fieldText(header.subspan(345, 155));
        if (!prefix.empty() && std::memcmp(header.data() + 257, "ustar", 5) == 0)
            name = prefix + "/" + name;
        const std::uint64_t mode = octal(header.subspan(100, 8));
        const std::uint64_t size = octal(header.subspan(124, 12));
        const char type = static_cast<char>(header[156]);
        at += 512;
        // The loop condition left at least 512 bytes, so `at` is not past the end and the
        // subtraction cannot wrap.
        if (size > tar.size() - at)
            throw UpdateError("El paquete de la actualización está incompleto");
        const auto data = tar.subspan(at, static_cast<std::size_t>(size));
        // Contents are padded to whole blocks: 700 bytes take up 1024. If the last padding is cut
        // short, `at` passes the end and the loop stops.
        at += static_cast<std::size_t>((size + 511) / 512 * 512);
        // Headers count too: a package of nothing but headers is no cheaper to read.
        if (++entries > 2 * kMaxPackageFiles)
            throw UpdateError("El paquete de la actualización es demasiado grande");
        switch (type) {
            case 'x':  // PAX: attributes of the next entry
                if (auto path = paxPath(data)) longName = std::move(path);
                continue;
            case 'g':  // PAX: attributes of every entry (nothing we use)
            case 'K':  // GNU: a long link target (links are refused below)
                continue;
            case 'L':  // GNU: the next entry's long name
                longName = fieldText(data);
                continue;
            default:
                break;
        }
        // The long name is spent on this entry, before folders are skipped, so a folder's long
        // name cannot pass to the file after it.
        if (longName) name = *std::exchange(longName, std::nullopt);
        while (name.starts_with("./")) name.erase(0, 2);
        // Besides type '5', a regular type with a trailing slash is a folder too, as old archives
        // write them. A NUL type is the old mark for a regular file.
        if (type == '5' || (name.ends_with('/') && (type == '0' || type == 0)))
            continue;  // a folder
        if (type != '0' && type != 0)
            throw UpdateError(
                "El paquete de la actualización contiene algo que no es un archivo: " + name);
        if (!isValidEntryName(name))
            throw UpdateError("El paquete de la actualización tiene un nombre no válido: " + name);
        total += size;
        if (total > zip::kMaxTotalSize || files.size() >= kMaxPackageFiles)
            throw UpdateError("El paquete de la actualización es demasiado grande");
        // A single execute bit, whoever it is for, makes the file a program: 0755 does, 0644 does
        // not.
        files.push_back({name, data, (mode & 0111) != 0, nullptr});
    }
    return files;
}

// What the package holds, checked whole: the one reader of packages, for installing and for
// listing. A ZIP's entries are streamed later from `archive`, which the list points into.
std::vector<PackageFile> packageContents(std::span<const std::uint8_t> package,
                                         std::optional<zip::Archive>& archive) {
    std::vector<PackageFile> contents;
    try {
        if (isZip(package)) {
            // Built in the caller's variable, because the entries listed below are pointed at
            // after this function returns.
            archive.emplace(package);
            archive->verify();
            for (const auto& entry : archive->entries()) {
                if (entry.name.ends_with('/')) continue;
                if (contents.size() >= kMaxPackageFiles)
                    throw UpdateError("El paquete de la actualización es demasiado grande");
                if (!isValidEntryName(entry.name))
                    throw UpdateError("El paquete de la actualización tiene un nombre no válido: " +
                                      entry.name);
                // ZIP keeps no permissions we read: the programs are what lives in bin/.
                contents.push_back({entry.name, {}, entry.name.starts_with("bin/"), &entry});
            }
        } else {
            contents = tarFiles(package);
        }
    } catch (const zip::ZipError& e) {
        throw UpdateError(std::string("El paquete de la actualización está dañado (") + e.what() +
                          ")");
    }
    // The name must match from the package's root: "murafel-2/bin/murafel", inside a wrapping
    // folder, does not count.
    if (std::none_of(contents.begin(), contents.end(),
                     [](const PackageFile& f) { return f.name == "bin/murafel"; }))
        throw UpdateError("El paquete de la actualización no contiene el programa");
    return contents;
}

// What an install that never finished (the program was killed, the machine went down) left:
// its staging folder and its new link. Only old ones go: a younger one may be another
// process's install in progress.
bool olderThanAnHour(const fs::path& path) {
#ifndef _WIN32
    struct stat info {};
    // The entry's own time: a link is not followed.
    if (::lstat(path.c_str(), &info) != 0) return false;
    // An entry dated in the future gives a negative age and is kept, like one whose time cannot be
    // read.
    return std::time(nullptr) - info.st_mtime > 3600;
#else
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    return !ec && fs::file_time_type::clock::now() - written > std::chrono::hours(1);
#endif
}

// Cleans up as far as it can: an error while listing ends that folder's sweep, and one while
// removing leaves the entry for a later install. Neither stops the install under way.
void sweepAbandoned(const fs::path& root) {
    const auto sweep = [&](const fs::path& folder, auto isOurs) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!isOurs(it->path().filename().string()) || !olderThanAnHour(it->path())) continue;
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    };
    // Matches ".1.2.0.nuevo-42" but not "1.2.0". `installPackage` refuses versions that begin with
    // a dot, so a finished version is not mistaken for a staging folder.
    sweep(root / "versions", [](const std::string& name) {
        return name.starts_with(".") && name.find(".nuevo-") != std::string::npos;
    });
    sweep(root, [](const std::string& name) { return name.starts_with("current.nuevo-"); });
}

// Keeps two installs of the same version running at once from sharing a staging folder or a link
// name.
std::string randomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

}  // namespace

std::optional<Installation> findInstallation(const fs::path& executable) {
    std::error_code ec;
    // Started through `current`, the program's path still contains the link. Resolved, it becomes
    // "/opt/m/versions/1.2.0/bin/murafel", which gives root "/opt/m" and version "1.2.0".
    const fs::path real = fs::canonical(executable, ec);
    if (ec) return std::nullopt;
    // {root}/versions/{version}/bin/{program}
    const fs::path bin = real.parent_path();
    const fs::path versionFolder = bin.parent_path();
    const fs::path versions = versionFolder.parent_path();
    // "/usr/bin/murafel" passes the first test but has no "versions" folder two levels above
    // "bin", so it is no installation of this kind.
    if (bin.filename() != "bin" || versions.filename() != "versions") return std::nullopt;
    return Installation{versions.parent_path(), versionFolder.filename().string()};
}

std::vector<std::string> packageFileNames(std::span<const std::uint8_t> package) {
    std::optional<zip::Archive> archive;
    std::vector<std::string> names;
    // The names are moved out, so the result does not depend on the archive, which ends with this
    // function.
    for (auto& file : packageContents(package, archive)) names.push_back(std::move(file.name));
    return names;
}

std::optional<std::string> installedVersion(const Installation& installation) {
    std::error_code ec;
#ifndef _WIN32
    // Reads the link's own text without following it. "versions/1.2.0" gives "1.2.0"; an absolute
    // target has another parent and gives none. Whether the folder exists is not checked.
    const fs::path target = fs::read_symlink(installation.root / "current", ec);
    if (ec || target.parent_path() != fs::path("versions")) return std::nullopt;
    return target.filename().string();
#else
    std::optional<Bytes> bytes;
    try {
        bytes = systemFiles().read(installation.root / "current.txt");
    } catch (const FileIoError&) {
    }
    // An unreadable or empty file counts as no version installed.
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
#endif
}

fs::path currentProgram(const Installation& installation) {
    return installation.root / "current" / "bin" / "murafel";
}

// Compares number by number, not as text. A version with an empty part, such as "1..2", "1." or
// the empty string, or with a part that is not all digits, cannot be read and makes the answer
// false on either side.
bool isNewerVersion(const std::string& candidate, const std::string& running) {
    const auto parts = [](const std::string& v) -> std::optional<std::vector<unsigned long>> {
        std::vector<unsigned long> out;
        std::size_t start = 0;
        while (start <= v.size()) {
            std::size_t end = v.find('.', start);
            if (end == std::string::npos) end = v.size();
            const std::string part = v.substr(start, end - start);
            // Nine digits fit even a 32-bit unsigned long, so std::stoul cannot go out of range.
            if (part.empty() || part.size() > 9 ||
                !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            out.push_back(std::stoul(part));
            start = end + 1;
        }
        return out;
    };
    const auto a = parts(candidate);
    const auto b = parts(running);
    if (!a || !b) return false;
    // Asks whether `running` sorts before `candidate`: {0,1,9} comes before {0,1,10}. A shorter
    // list sorts before a longer one it begins, so "1.2.0" is newer than "1.2", while equal
    // versions give false.
    return std::lexicographical_compare(b->begin(), b->end(), a->begin(), a->end());
}

void installPackage(const Installation& installation, const std::string& version,
                    std::span<const std::uint8_t> package) {
    // The version becomes a folder name, so it must be valid as one; a leading dot is kept for
    // staging folders, which `sweepAbandoned` may delete.
    if (!isValidProjectId(version) || version.starts_with("."))
        throw UpdateError("La versión anunciada no es válida: " + version);
    FileLayer& files = systemFiles();
    const fs::path versions = installation.root / "versions";
#ifndef _WIN32
    // Both folders are written to: `versions` takes the new version and the root takes the link.
    if (::access(versions.c_str(), W_OK) != 0 || ::access(installation.root.c_str(), W_OK) != 0)
        throw UpdateError(kSystemManagedMessage);
#endif
    // Another copy (or an earlier run of this one) may have installed something newer already.
    if (const auto installed = installedVersion(installation);
        installed && isNewerVersion(*installed, version))
        throw UpdateError("Ya está instalada la versión " + *installed + ", más reciente que " +
                          version + "; se usará al reiniciar Murafel");

    // What the package holds, checked whole before anything is written.
    std::optional<zip::Archive> archive;
    const std::vector<PackageFile> contents = packageContents(package, archive);

    // Comes after the checks, so a refused package leaves the disk as it was, leftovers included.
    sweepAbandoned(installation.root);
    const std::string suffix = randomSuffix();
    // Staged inside `versions`, beside its final place, so the rename below stays within one
    // folder and moves no data.
    const fs::path staging = versions / ("." + version + ".nuevo-" + suffix);
    const fs::path target = versions / version;
    const fs::path link = installation.root / ("current.nuevo-" + suffix);
    try {
        for (const auto& file : contents) {
            const fs::path path = staging / fs::path(file.name);
            files.createFolders(path.parent_path());
            // ZIP contents are unpacked piece by piece into the file, while tar contents already
            // lie in the package as they are.
            if (file.zipEntry)
                files.writeFrom(
                    path, [&](const ByteSink& sink) { archive->stream(*file.zipEntry, sink); });
            else
                files.write(path, file.data);
            // Just these two modes are set, so other bits in the package are dropped: 04755
            // becomes 0755.
            files.setPermissions(path, file.executable ? 0755 : 0644);
            // Contents are synced before the renames that make them reachable, so `current` is not
            // switched to files still waiting to be written.
            files.syncFile(path);
        }
        files.syncFolder(staging);
        // A folder of that version left by an earlier attempt is replaced whole.
        if (files.kind(target) != PathKind::Missing) files.removeTree(target);
        // From here the version exists under its own name, complete, but `current` does not lead
        // to it yet.
        files.rename(staging, target);
        files.syncFolder(versions);
#ifndef _WIN32
        std::error_code ec;
        // The target is relative, so the installation can be moved as a whole and
        // `installedVersion` finds the "versions" parent it expects. The link needs a name of its
        // own first, because creating one over an existing `current` fails.
        fs::create_symlink(fs::path("versions") / version, link, ec);
        if (ec) throw FileIoError(FileIoError::Step::Write, systemReason(ec), ec.value());
        files.rename(link, installation.root / "current");  // replaces the old link in one step
#else
        // The bare version with no newline, since `installedVersion` returns the file's bytes as
        // they are.
        files.write(
            installation.root / "current.txt",
            std::span(reinterpret_cast<const std::uint8_t*>(version.data()), version.size()));
#endif
        files.syncFolder(installation.root);
    } catch (const FileIoError& e) {
        // A failure while cleaning up is swallowed so that the message reports the first cause;
        // what remains is left to a later `sweepAbandoned`.
        try {
            files.removeTree(staging);
            files.removeFile(link);
        } catch (const FileIoError&) {
        }
        throw UpdateError(std::string("No se pudo instalar la actualización: ") + e.what());
    } catch (const zip::ZipError& e) {
        // Here this can come only from streaming an entry, before the link is made, so the staging
        // folder is all there is to remove.
        try {
            files.removeTree(staging);
        } catch (const FileIoError&) {
        }
        throw UpdateError(std::string("El paquete de la actualización está dañado (") + e.what() +
                          ")");
    }
}

}  // namespace murafel
