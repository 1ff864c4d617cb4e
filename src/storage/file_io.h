#pragma once

// Whole-file reads and atomic replacement, shared by the working store, the settings files and
// the user's .murafel files. Failures carry the platform's reason; callers add what and where.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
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

// The same replacement for content written piece by piece (an export that streams its file):
// write() appends to `temp`, commit() makes it durable and renames it over `path`. Until then
// `path` is untouched; a replacer destroyed without commit() removes `temp`.
class FileReplacer {
  public:
    FileReplacer(std::filesystem::path path, std::filesystem::path temp);
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    void commit();
    std::size_t written() const { return written_; }

  private:
    void fail(FileIoError::Step step, int error);
    std::filesystem::path path_, temp_;
    std::FILE* file_ = nullptr;
    std::size_t written_ = 0;
    bool done_ = false;
};

}  // namespace murafel
