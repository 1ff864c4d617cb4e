#pragma once

// Installing an update next to the running copy: the new version is unpacked into a folder of
// its own and a `current` link is switched to it in one step, so the running copy keeps working
// until it restarts and a failure at any point changes nothing.
//
// Layout of a self-updating installation:
//   {root}/versions/{version}/bin/murafel   (and the rest of the application folder)
//   {root}/current -> versions/{version}     (what the desktop entry starts)

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace murafel {

// A failure of an update, with a Spanish message the about dialog shows as it is.
class UpdateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Installation {
    std::filesystem::path root;
    std::string version;  // the folder name under versions/
};

// The self-updating installation that holds this executable (its real path, links followed), or
// none for a copy the system installed (a Debian package in /usr) or a build tree.
std::optional<Installation> findInstallation(const std::filesystem::path& executable);

// "Esta copia de Murafel la instala el sistema…": what "Actualizar" says when this copy cannot
// update itself.
extern const char* const kSystemManagedMessage;

// Unpacks the package (a tar, or a ZIP, holding the application folder's contents) into
// {root}/versions/{version} and points {root}/current at it. The archive is read with the same
// rules as projects: no names that leave the folder, no links, bounded sizes and count (ustar,
// with PAX and GNU long-name headers read). A version older than the one `current` already
// points at is refused, so an older offer never rolls back an installed update. Throws
// UpdateError; on failure nothing of the installation has changed.
void installPackage(const Installation& installation, const std::string& version,
                    std::span<const std::uint8_t> package);

// The files installPackage would write, in the package's order, after the same checks it makes
// before writing anything (names, links, sizes and count, the program present). Writes nothing.
// Throws UpdateError.
std::vector<std::string> packageFileNames(std::span<const std::uint8_t> package);

// The version `current` points at (it may be newer than the running copy: one installed and
// waiting for a restart); none when it points at no version folder.
std::optional<std::string> installedVersion(const Installation& installation);

// The program that `current` starts: {root}/current/bin/murafel.
std::filesystem::path currentProgram(const Installation& installation);

// True when `candidate` is a newer version than `running` ("0.1.10" > "0.1.9"); versions are
// dot-separated whole numbers, and anything else is never newer.
bool isNewerVersion(const std::string& candidate, const std::string& running);

}  // namespace murafel
