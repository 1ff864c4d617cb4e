/*
 * Reads, writes, appends, renames and lists files through one FileLayer, built on POSIX calls or,
 * on Windows, on the standard library. System errors become FileIoError, which carries the step
 * that failed, a reason in Spanish and the error number. On top of the layer, replaceFileFrom
 * swaps a file's content whole: it writes a temporary file, syncs it, renames it over the target
 * and syncs the folder. FileReplacer does the same for content that arrives over time, spread over
 * its constructor, write() and commit(); until commit() succeeds the target keeps its old content,
 * unless it is a device or a pipe, which is written directly.
 */
#include "storage/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#ifndef RENAME_EXCHANGE
// The kernel's flag for swapping two names, for system headers that do not define it.
#define RENAME_EXCHANGE (1 << 1)
#endif
#endif
#if defined(__APPLE__)
#include <stdio.h>  // renamex_np
#endif
#endif

namespace murafel {

namespace fs = std::filesystem;

// Codes not listed here fall back to the C library's own text, which need not be Spanish.
std::string systemReason(int error) {
    switch (error) {
        case ENOENT:
            return "no existe";
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case EISDIR:
            return "es una carpeta";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case ENOSPC:
            return "no queda espacio en el disco";
#ifdef EDQUOT
        case EDQUOT:
            return "se ha superado la cuota de disco";
#endif
        case EFBIG:
            return "el archivo es demasiado grande";
        case EROFS:
            return "el disco es de solo lectura";
        case EIO:
            return "error de entrada/salida del disco";
        case EEXIST:
            return "ya existe";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case EMFILE:
        case ENFILE:
            return "demasiados archivos abiertos";
        case ENOTEMPTY:
            return "la carpeta no está vacía";
        case EXDEV:
            return "está en otro disco";
        case EBUSY:
            return "está en uso";
        case EINVAL:
            return "operación no válida";
        default:
            return std::strerror(error);
    }
}

std::string systemReason(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return systemReason(error.value());
    // Another category numbers its errors in its own way, so the switch above cannot read them.
    return error.message();
}

namespace {

// `torn` is set only by append, when part of the bytes stayed in the file and could not be cut off
// again.
[[noreturn]] void fail(FileIoError::Step step, int error, bool torn = false) {
    throw FileIoError(step, systemReason(error), error, torn);
}

#ifndef _WIN32

// Opens, retrying when a signal interrupts.
int openFile(const fs::path& path, int flags, mode_t mode = 0666) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts. The
        // mode matters only when O_CREAT makes the file, and the umask narrows it.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes the pieces in order with as few calls as the system allows, retrying short writes;
// errno is left set on failure.
bool writeAll(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
    // Pieces past this many wait for the next turn of the loop.
    constexpr std::size_t kMaxVectors = 64;
    std::size_t first = 0, skip = 0;  // the first piece not yet written whole, and what of it is
    while (first < pieces.size()) {
        iovec vectors[kMaxVectors];
        int count = 0;
        for (std::size_t i = first; i < pieces.size() && count < int(kMaxVectors); ++i) {
            const std::size_t from = i == first ? skip : 0;
            if (pieces[i].size() == from) continue;
            vectors[count++] = {const_cast<std::uint8_t*>(pieces[i].data() + from),
                                pieces[i].size() - from};
        }
        // Only empty pieces were left, so there is nothing more to write.
        if (count == 0) break;
        const ssize_t n = ::writev(fd, vectors, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress without an error would loop forever, so it is reported as a disk error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // Moves past what was written. With pieces of 10 and 100 bytes and n = 30, the first is
        // done and leaves 20, so skip becomes 20 and the next call sends the remaining 80 bytes of
        // the second. Empty pieces are passed over on the way.
        std::size_t left = static_cast<std::size_t>(n);
        while (first < pieces.size() && left >= pieces[first].size() - skip) {
            left -= pieces[first].size() - skip;
            ++first;
            skip = 0;
        }
        skip += left;
    }
    return true;
}

// Writes everything, retrying short writes; errno is left set on failure.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns 0, or -1 with errno set. On macOS a file system that refuses the full flush still gets a
// plain fsync.
int syncDescriptor(int fd) {
#if defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache; only this reaches the platter.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd);
}

// Holds no state: each call opens what it needs and closes it again, on failure too. errno is
// copied before a close wherever it is still needed, because close may overwrite it.
class PosixFiles : public FileLayer {
  public:
    std::optional<Bytes> read(const fs::path& path) override {
        const int fd = openFile(path, O_RDONLY);
        if (fd < 0) {
            // A missing file is an answer, not a failure; every other reason throws.
            if (errno == ENOENT) return std::nullopt;
            fail(FileIoError::Step::Read, errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            fail(FileIoError::Step::Read, error);
        }
        // Opening a folder for reading succeeds, so it has to be told apart here.
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            fail(FileIoError::Step::Read, EISDIR);
        }
        // Straight into the buffer, at the size the file says it has; a file that grows while it
        // is read, or a pipe, is read on until its end.
        Bytes bytes;
        std::size_t size = 0;
        // Some files, such as those under /proc, report size 0 and yet have content; they are read
        // through `more` alone.
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            bytes.reserve(static_cast<std::size_t>(st.st_size));
            // Asked for before the bytes are filled, because the advice takes effect as pages are
            // first touched.
            preferLargePages(bytes.data(), bytes.capacity());
            bytes.resize(static_cast<std::size_t>(st.st_size));
        }
        std::uint8_t more[1 << 16];
        for (;;) {
            // Once the expected size is filled, reads go to `more`. For an unchanged 100-byte file
            // the first read may bring all 100, and the next one returns 0 and ends the loop. If
            // the file grew, the extra bytes are appended and size stays equal to bytes.size().
            const bool room = size < bytes.size();
            const ssize_t n = room ? ::read(fd, bytes.data() + size, bytes.size() - size)
                                   : ::read(fd, more, sizeof more);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                ::close(fd);
                fail(FileIoError::Step::Read, error);
            }
            if (n == 0) break;
            if (!room) bytes.insert(bytes.end(), more, more + n);
            size += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // Cuts off the unfilled tail when the file turned out shorter than it said.
        bytes.resize(size);
        return bytes;
    }

    // Returns with the content possibly still in the system's cache; replaceFileFrom follows it
    // with syncFile for that reason.
    void writeFrom(const fs::path& path, const ByteProducer& produce) override {
        writeDescriptor(path, produce, false);
    }

    // Syncs through the descriptor that wrote the content, before closing it.
    void writeSyncedFrom(const fs::path& path, const ByteProducer& produce) override {
        writeDescriptor(path, produce, true);
    }

    // Small pieces (an archive's headers) wait in a buffer and go out with the next large one
    // in a single vectored write, so an entry costs one call however it is cut up.
    void writeDescriptor(const fs::path& path, const ByteProducer& produce, bool sync) {
        constexpr std::size_t kGather = std::size_t(64) << 10;
        // O_TRUNC drops the old content at once, so a file whose old content matters must be
        // written under another name and renamed.
        const int fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (fd < 0) fail(FileIoError::Step::Write, errno);
        Bytes gathered;
        // Sends the waiting bytes and then `large`, which keeps the order; `large` is empty in the
        // last call, when only waiting bytes remain.
        const auto out = [&](std::span<const std::uint8_t> large) {
            const std::span<const std::uint8_t> pieces[2] = {gathered, large};
            if (!writeAll(fd, pieces)) fail(FileIoError::Step::Write, errno);
            gathered.clear();
        };
        try {
            produce([&](std::span<const std::uint8_t> piece) {
                // With 60 KiB waiting, a 10 KiB piece would make 70, over the limit of 64, so both
                // go out in one call. A piece of 64 KiB or more is never copied into the buffer.
                if (piece.size() < kGather && gathered.size() + piece.size() <= kGather) {
                    gathered.insert(gathered.end(), piece.begin(), piece.end());
                } else {
                    out(piece);
                }
            });
            if (!gathered.empty()) out({});
            if (sync && syncDescriptor(fd) != 0) fail(FileIoError::Step::Sync, errno);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Some file systems report a failed write only at close. After EINTR the close is not
        // repeated, since the descriptor may already be released and its number reused. This
        // stands outside the try so that the descriptor is never closed twice.
        if (::close(fd) != 0 && errno != EINTR) fail(FileIoError::Step::Write, errno);
    }

    // Opens without O_CREAT first, which is how it can return true just when the file had to be
    // created.
    bool append(const fs::path& path, std::span<const std::uint8_t> bytes) override {
        bool created = false;
        int fd = openFile(path, O_WRONLY | O_APPEND);
        if (fd < 0 && errno == ENOENT) {
            fd = openFile(path, O_WRONLY | O_APPEND | O_CREAT);
            created = true;
        }
        if (fd < 0) fail(FileIoError::Step::Write, errno);
        // The size before writing is where a failed append cuts the file back to. If the disk
        // fills after 20 of 80 bytes go into a 500-byte file, it returns to 500; the error is
        // marked torn only if that cut fails.
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            fail(FileIoError::Step::Write, error);
        }
        if (!writeAll(fd, bytes)) {
            const int error = errno;
            // Take back the part that did get written, so the next append starts a clean line.
            const bool restored = ::ftruncate(fd, st.st_size) == 0;
            ::close(fd);
            fail(FileIoError::Step::Write, error, !restored);
        }
        if (::close(fd) != 0 && errno != EINTR) fail(FileIoError::Step::Write, errno);
        return created;
    }

    // A descriptor opened for reading is enough: fsync covers the file's data, whichever
    // descriptor wrote it.
    void syncFile(const fs::path& path) override {
        const int fd = openFile(path, O_RDONLY);
        if (fd < 0) fail(FileIoError::Step::Sync, errno);
        if (syncDescriptor(fd) != 0) {
            const int error = errno;
            ::close(fd);
            fail(FileIoError::Step::Sync, error);
        }
        ::close(fd);
    }

    // Makes names created or renamed in the folder last through a power cut. It is best effort:
    // neither a failed open nor a failed sync is reported.
    void syncFolder(const fs::path& path) override {
        const int fd = openFile(path.empty() ? fs::path(".") : path, O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        syncDescriptor(fd);
        ::close(fd);
    }

    // Replaces an existing target in one step, so a reader finds the old file or the new one,
    // never a mixture. Both paths must be on the same file system.
    void rename(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) fail(FileIoError::Step::Replace, errno);
    }

    // Swaps two names in one step. False means the system or the file system cannot do it and
    // nothing has changed; other failures throw.
    bool exchange(const fs::path& a, const fs::path& b) override {
#if defined(__linux__) && defined(SYS_renameat2)
        // Called by number, so that it does not depend on the C library having a wrapper for it.
        if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) ==
            0)
            return true;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
        fail(FileIoError::Step::Replace, errno);
#elif defined(__APPLE__)
        if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0) return true;
        if (errno == EINVAL || errno == ENOTSUP) return false;
        fail(FileIoError::Step::Replace, errno);
#else
        (void)a;
        (void)b;
        return false;
#endif
    }

    void removeFile(const fs::path& path) override {
        // A file that is already gone counts as removed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(FileIoError::Step::Other, errno);
    }

    void removeTree(const fs::path& path) override {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw FileIoError(FileIoError::Step::Other, systemReason(ec), ec.value());
    }

    // rmdir itself refuses a folder with anything in it, so no separate check is needed. False
    // covers every kind of failure.
    bool removeEmptyFolder(const fs::path& path) override { return ::rmdir(path.c_str()) == 0; }

    // Walks up to the nearest folder that exists, then creates downwards. For "/a/b/c" with only
    // "/a" present, it makes "/a/b" and syncs "/a", then makes "/a/b/c" and syncs "/a/b".
    void createFolders(const fs::path& path) override {
        // The missing folders, outermost first.
        std::vector<fs::path> missing;
        for (fs::path p = path; !p.empty(); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) fail(FileIoError::Step::Write, ENOTDIR);
                break;
            }
            if (errno != ENOENT) fail(FileIoError::Step::Write, errno);
            missing.push_back(p);
            // The root is its own parent, so the walk has to stop there.
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            // The folder may have appeared since the check, made by another process, or a trailing
            // slash may have listed it twice.
            if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST)
                fail(FileIoError::Step::Write, errno);
            syncFolder(it->parent_path());
        }
    }

    std::optional<std::vector<FolderItem>> list(const fs::path& path) override {
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        if (ec) {
            // No folder at that path gives none, which differs from the empty list of an empty
            // folder.
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
                return std::nullopt;
            throw FileIoError(FileIoError::Step::Read, systemReason(ec), ec.value());
        }
        std::vector<FolderItem> items;
        for (const auto& entry : it) {
            std::error_code typeError;
            // Links are not followed here, so a symbolic link is listed as neither a file nor a
            // folder, whereas kind() reports what it points to.
            const auto status = entry.symlink_status(typeError);
            items.push_back({entry.path().filename().string(), fs::is_regular_file(status),
                             fs::is_directory(status)});
        }
        return items;
    }

    PathKind kind(const fs::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
        if (S_ISREG(st.st_mode)) return PathKind::File;
        if (S_ISDIR(st.st_mode)) return PathKind::Folder;
        return PathKind::Other;
    }

    std::optional<std::uint32_t> permissions(const fs::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
        return static_cast<std::uint32_t>(st.st_mode & 07777);
    }

    void setPermissions(const fs::path& path, std::uint32_t mode) override {
        if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0)
            fail(FileIoError::Step::Write, errno);
    }
};

#else  // _WIN32: the standard library's view of files; syncs are left to the system.

class PortableFiles : public FileLayer {
  public:
    std::optional<Bytes> read(const fs::path& path) override {
        // Paths are wide strings on Windows, so names outside the current code page open too.
        std::FILE* file = ::_wfopen(path.c_str(), L"rb");
        if (!file) {
            if (errno == ENOENT) return std::nullopt;
            fail(FileIoError::Step::Read, errno);
        }
        Bytes bytes;
        std::uint8_t buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        // fread returns 0 both at the end and on an error; only ferror tells them apart, and it
        // must be asked before the file is closed.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) fail(FileIoError::Step::Read, EIO);
        return bytes;
    }
    void writeFrom(const fs::path& path, const ByteProducer& produce) override {
        std::FILE* file = ::_wfopen(path.c_str(), L"wb");
        if (!file) fail(FileIoError::Step::Write, errno);
        // After a failed write the later pieces are ignored, and the failure is thrown once the
        // producer has finished and the file is closed.
        bool ok = true;
        try {
            produce([&](std::span<const std::uint8_t> piece) {
                if (ok && !piece.empty() &&
                    std::fwrite(piece.data(), 1, piece.size(), file) != piece.size())
                    ok = false;
            });
        } catch (...) {
            std::fclose(file);
            throw;
        }
        // fclose comes first in the condition so that it runs whatever `ok` says, and it can fail
        // itself, as it writes out the buffered rest. EIO stands in when errno was not set.
        if (std::fclose(file) != 0 || !ok) fail(FileIoError::Step::Write, errno ? errno : EIO);
    }
    bool append(const fs::path& path, std::span<const std::uint8_t> bytes) override {
        std::error_code ec;
        const bool existed = fs::exists(path, ec);
        const auto before = existed ? fs::file_size(path, ec) : 0;
        std::FILE* file = ::_wfopen(path.c_str(), L"ab");
        if (!file) fail(FileIoError::Step::Write, errno);
        const bool ok =
            bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool closed = std::fclose(file) == 0;
        if (!ok || !closed) {
            // Cuts back to the earlier size once the file is closed; an error here means the
            // partial bytes stayed, which marks the failure as torn.
            fs::resize_file(path, before, ec);
            fail(FileIoError::Step::Write, errno ? errno : EIO, static_cast<bool>(ec));
        }
        return !existed;
    }
    void syncFile(const fs::path&) override {}
    void syncFolder(const fs::path&) override {}
    void rename(const fs::path& from, const fs::path& to) override {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) throw FileIoError(FileIoError::Step::Replace, systemReason(ec), ec.value());
    }
    // The same answer as from a POSIX file system that cannot swap.
    bool exchange(const fs::path&, const fs::path&) override { return false; }
    void removeFile(const fs::path& path) override {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) throw FileIoError(FileIoError::Step::Other, systemReason(ec), ec.value());
    }
    void removeTree(const fs::path& path) override {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) throw FileIoError(FileIoError::Step::Other, systemReason(ec), ec.value());
    }
    bool removeEmptyFolder(const fs::path& path) override {
        std::error_code ec;
        return fs::is_empty(path, ec) && fs::remove(path, ec);
    }
    void createFolders(const fs::path& path) override {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) throw FileIoError(FileIoError::Step::Write, systemReason(ec), ec.value());
    }
    std::optional<std::vector<FolderItem>> list(const fs::path& path) override {
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        if (ec) return std::nullopt;
        std::vector<FolderItem> items;
        for (const auto& entry : it)
            items.push_back({entry.path().filename().string(), entry.is_regular_file(ec),
                             entry.is_directory(ec)});
        return items;
    }
    PathKind kind(const fs::path& path) override {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        if (ec || !fs::exists(status)) return PathKind::Missing;
        if (fs::is_regular_file(status)) return PathKind::File;
        if (fs::is_directory(status)) return PathKind::Folder;
        return PathKind::Other;
    }
    std::optional<std::uint32_t> permissions(const fs::path& path) override {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        if (ec) return std::nullopt;
        return static_cast<std::uint32_t>(status.permissions());
    }
    void setPermissions(const fs::path& path, std::uint32_t mode) override {
        std::error_code ec;
        fs::permissions(path, static_cast<fs::perms>(mode), ec);
    }
};

#endif

}  // namespace

void preferLargePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    // Below 8 MiB the buffer is left as it is.
    if (!data || size < 4 * kLarge) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to multiples of 2 MiB. A 10 MiB buffer starting at 3
    // MiB ends at 13, so the range from 4 to 12 MiB is advised.
    const std::uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t last = (start + size) & ~(kLarge - 1);
    // Only whole large pages inside the buffer; a refusal changes nothing but the speed.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// One instance for the whole process, built at the first call.
FileLayer& systemFiles() {
#ifndef _WIN32
    static PosixFiles files;
#else
    static PortableFiles files;
#endif
    return files;
}

std::optional<Bytes> readWholeFile(const fs::path& path, FileLayer& files) {
    return files.read(path);
}

// Hands the bytes over as a single piece; they need to live only for the call.
void replaceFile(const fs::path& path, const fs::path& temp, std::span<const std::uint8_t> bytes,
                 FileLayer& files) {
    replaceFileFrom(
        path, temp, [&](const ByteSink& sink) { sink(bytes); }, files);
}

// The temporary file must be on the target's file system, or the rename fails. A failure up to and
// including the rename leaves the target as it was and removes the temporary file.
void replaceFileFrom(const fs::path& path, const fs::path& temp, const ByteProducer& produce,
                     FileLayer& files) {
    const PathKind existing = files.kind(path);
    if (existing == PathKind::Other) {
        // A device or a pipe (/dev/stdout, /dev/null) is written as it is: renaming a file over
        // it would replace the device itself.
        files.writeFrom(path, produce);
        return;
    }
    // A failure to clean up is swallowed, so that the error that led here is the one thrown.
    const auto removeTemp = [&] {
        try {
            files.removeFile(temp);  // a full disk must not also leave a half file behind
        } catch (const FileIoError&) {
        }
    };
    // Catches everything, because the producer may throw errors of its own; they pass on
    // unchanged.
    try {
        files.writeFrom(temp, produce);
        // A file the user made private stays private.
        if (existing == PathKind::File)
            if (const auto mode = files.permissions(path)) files.setPermissions(temp, *mode);
        // The rename must not reach the disk before the content does.
        files.syncFile(temp);
    } catch (...) {
        removeTemp();
        throw;
    }
    try {
        files.rename(temp, path);
    } catch (const FileIoError& e) {
        removeTemp();
        throw FileIoError(FileIoError::Step::Replace, e.what(), e.code);
    }
    // The new content is already in place; this makes the rename itself last. A bare file name has
    // no parent, so the current folder is meant.
    files.syncFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

FileReplacer::FileReplacer(fs::path path, fs::path temp)
    : path_(std::move(path)), temp_(std::move(temp)) {
    // A device or a pipe is opened under its own path, and no temporary file is then made, removed
    // or renamed.
    direct_ = systemFiles().kind(path_) == PathKind::Other;
    file_ = std::fopen((direct_ ? path_ : temp_).string().c_str(), "wb");
    if (!file_) throw FileIoError(FileIoError::Step::Write, systemReason(errno), errno);
}

FileReplacer::~FileReplacer() {
    if (file_) std::fclose(file_);
    if (!done_ && !direct_) {
        std::error_code ignored;
        fs::remove(temp_, ignored);  // a failed or abandoned write leaves nothing behind
    }
}

// Closes and cleans up before throwing. The error arrives by value, so the cleanup cannot change
// it, and clearing file_ keeps the destructor from closing the stream again.
void FileReplacer::fail(FileIoError::Step step, int error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!direct_) {
        std::error_code ignored;
        fs::remove(temp_, ignored);  // a full disk must not also leave a half file behind
    }
    throw FileIoError(step, systemReason(error), error);
}

void FileReplacer::write(std::span<const std::uint8_t> bytes) {
    // The stream is gone after a failure or a commit, so further writes throw.
    if (!file_) fail(FileIoError::Step::Write, EBADF);
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail(FileIoError::Step::Write, errno ? errno : EIO);
    // Counts what the stream accepted, which may still be in its buffer.
    written_ += bytes.size();
}

// Must be called for the content to take the target's place; without it the destructor discards
// the temporary file.
void FileReplacer::commit() {
    if (!file_) fail(FileIoError::Step::Write, EBADF);
    // fsync reaches only what has left the stream's own buffer, so the flush must come first.
    if (std::fflush(file_) != 0) fail(FileIoError::Step::Write, errno);
    if (direct_) {
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) fail(FileIoError::Step::Write, errno);
        done_ = true;
        return;
    }
#ifndef _WIN32
    // The rename must not reach the disk before the content does.
    if (::fsync(fileno(file_)) != 0) fail(FileIoError::Step::Write, errno);
#endif
    const int closed = std::fclose(file_);
    // fclose releases the stream even when it fails, so the pointer is cleared before fail() could
    // close it again.
    file_ = nullptr;
    if (closed != 0) fail(FileIoError::Step::Write, errno);
    FileLayer& files = systemFiles();
    try {
        // The target's mode is read now, so a change made while the content was being written is
        // kept.
        if (files.kind(path_) == PathKind::File)
            if (const auto mode = files.permissions(path_)) files.setPermissions(temp_, *mode);
        files.rename(temp_, path_);
    } catch (const FileIoError& e) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        throw FileIoError(FileIoError::Step::Replace, e.what(), e.code);
    }
    // From here the destructor has nothing to remove: the temporary name has become the target.
    done_ = true;
    files.syncFolder(path_.has_parent_path() ? path_.parent_path() : fs::path("."));
}

}  // namespace murafel
