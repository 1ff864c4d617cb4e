#pragma once

// Whole-file reads and atomic replacement, shared by the working store, the settings files and
// the user's .murafel files. Failures carry the platform's reason; callers add what and where.

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "storage/bytes.h"

namespace murafel {

class FileIoError : public std::runtime_error {
public:
    enum class Step { Read, Write, Replace };  // Replace: the final rename failed
    FileIoError(Step step, const std::string& reason) : std::runtime_error(reason), step(step) {}
    Step step;
};

// The file's whole content, or none when it does not exist.
std::optional<Bytes> readWholeFile(const std::filesystem::path& path);

// Writes the bytes to `temp`, makes them durable, and renames `temp` over `path`, so a crash
// leaves either the old or the new content. `temp` is removed whenever a step fails.
void replaceFile(const std::filesystem::path& path, const std::filesystem::path& temp,
                 const Bytes& bytes);

}  // namespace murafel
