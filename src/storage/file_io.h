#pragma once

// The one way Murafel touches files: whole-file reads, atomic replacement, all-or-nothing
// appends and the syncs that make them survive a power cut. Everything goes through a
// FileLayer, so tests can put a simulated disk underneath that forgets whatever was not synced.
// Failures carry the platform's reason in Spanish; callers add what and where.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "storage/bytes.h"

namespace murafel {

// The platform's reason for an error number, in Spanish for the ones people meet.
std::string systemReason(int error);
std::string systemReason(const std::error_code& error);

class FileIoError : public std::runtime_error {
  public:
    enum class Step { Read, Write, Replace, Sync, Other };  // Replace: the final rename failed
    FileIoError(Step step, const std::string& reason, int code = 0, bool torn = false)
        : std::runtime_error(reason), step(step), code(code), torn(torn) {}
    Step step;
    int code;  // the error number, 0 when there is none
    // An append failed and its partial bytes could not be taken back: the file ends in a torn
    // piece that must be rewritten before anything else is appended.
    bool torn;
};

struct FolderItem {
    std::string name;
    bool isFile = false;
    bool isFolder = false;
};

enum class PathKind { Missing, File, Folder, Other };

// Receives bytes piece by piece; a producer calls it with each piece in order.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;
using ByteProducer = std::function<void(const ByteSink&)>;

class FileLayer {
  public:
    virtual ~FileLayer() = default;

    // The whole content, or none when the file does not exist.
    virtual std::optional<Bytes> read(const std::filesystem::path& path) = 0;
    // Creates or truncates the file and writes what the producer gives; not durable until
    // synced.
    virtual void writeFrom(const std::filesystem::path& path, const ByteProducer& produce) = 0;
    void write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
        writeFrom(path, [&](const ByteSink& sink) { sink(bytes); });
    }
    // The same, made durable before it returns (as writeFrom followed by syncFile).
    virtual void writeSyncedFrom(const std::filesystem::path& path, const ByteProducer& produce) {
        writeFrom(path, produce);
        syncFile(path);
    }
    // Adds the bytes at the end, all or nothing: a failure takes back what was written (or says
    // it could not, with `torn`). Returns true when the file was created by this call.
    virtual bool append(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    virtual void syncFile(const std::filesystem::path& path) = 0;
    // Makes the folder's entries (creations, renames, removals) durable; best effort, since
    // some file systems cannot.
    virtual void syncFolder(const std::filesystem::path& path) = 0;
    // Replaces `to` when it exists.
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Swaps two paths in one step; false when the platform or file system cannot.
    virtual bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
    // Removing what does not exist succeeds.
    virtual void removeFile(const std::filesystem::path& path) = 0;
    virtual void removeTree(const std::filesystem::path& path) = 0;
    // Removes the folder only when it is empty; true when it was removed.
    virtual bool removeEmptyFolder(const std::filesystem::path& path) = 0;
    // Creates the folder and its missing parents, each made durable in its parent.
    virtual void createFolders(const std::filesystem::path& path) = 0;
    // The folder's items, or none when it does not exist.
    virtual std::optional<std::vector<FolderItem>> list(const std::filesystem::path& path) = 0;
    virtual PathKind kind(const std::filesystem::path& path) = 0;
    virtual std::optional<std::uint32_t> permissions(const std::filesystem::path& path) = 0;
    virtual void setPermissions(const std::filesystem::path& path, std::uint32_t mode) = 0;
};

// The real file system.
FileLayer& systemFiles();

// A large buffer about to be filled: asks the system for 2 MB pages where it offers them, so
// filling it costs a few page faults instead of one per 4 KB (which, for the tens of megabytes
// of a project with photographs, is most of the time it takes). Nothing where there are none.
void preferLargePages(void* data, std::size_t size);

// The file's whole content, or none when it does not exist.
std::optional<Bytes> readWholeFile(const std::filesystem::path& path,
                                   FileLayer& files = systemFiles());

// Writes the bytes to `temp`, makes them durable, gives them the old file's permissions and
// renames `temp` over `path`, then makes the rename durable: a crash or a power cut leaves
// either the old or the new content. `temp` is removed whenever a step fails. A path that is a
// device or a pipe (not a regular file or a folder) is written directly.
void replaceFile(const std::filesystem::path& path, const std::filesystem::path& temp,
                 std::span<const std::uint8_t> bytes, FileLayer& files = systemFiles());
// The same, with the content given piece by piece.
void replaceFileFrom(const std::filesystem::path& path, const std::filesystem::path& temp,
                     const ByteProducer& produce, FileLayer& files = systemFiles());

// The same replacement for content written piece by piece (an export that streams its file):
// write() adds to `temp`, commit() makes it durable, gives it the old file's permissions,
// renames it over `path` and makes the rename durable. Until then `path` is untouched; a replacer
// destroyed without commit() removes `temp`. A device or a pipe is written directly.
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
    [[noreturn]] void fail(FileIoError::Step step, int error);
    std::filesystem::path path_, temp_;
    std::FILE* file_ = nullptr;
    bool direct_ = false;  // writing into a device or a pipe, not a temporary file
    std::size_t written_ = 0;
    bool done_ = false;
};

}  // namespace murafel
