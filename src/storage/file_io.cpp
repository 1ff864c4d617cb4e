#include "storage/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace murafel {

namespace fs = std::filesystem;

std::optional<Bytes> readWholeFile(const fs::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) return std::nullopt;
        throw FileIoError(FileIoError::Step::Read, std::strerror(errno));
    }
    Bytes bytes;
    unsigned char buffer[1 << 16];
    while (true) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    // A folder opens on some systems and only fails here.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) throw FileIoError(FileIoError::Step::Read, std::strerror(error));
    return bytes;
}

void replaceFile(const fs::path& path, const fs::path& temp, const Bytes& bytes) {
    FileReplacer file(path, temp);
    file.write(bytes);
    file.commit();
}

FileReplacer::FileReplacer(fs::path path, fs::path temp)
    : path_(std::move(path)), temp_(std::move(temp)) {
    file_ = std::fopen(temp_.string().c_str(), "wb");
    if (!file_) throw FileIoError(FileIoError::Step::Write, std::strerror(errno));
}

FileReplacer::~FileReplacer() {
    if (file_) std::fclose(file_);
    if (!done_) {
        std::error_code ignored;
        fs::remove(temp_, ignored);  // a failed or abandoned write leaves nothing behind
    }
}

void FileReplacer::fail(FileIoError::Step step, int error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    fs::remove(temp_, ignored);  // a full disk must not also leave a half file behind
    throw FileIoError(step, std::strerror(error));
}

void FileReplacer::write(std::span<const std::uint8_t> bytes) {
    if (!file_) throw FileIoError(FileIoError::Step::Write, std::strerror(EBADF));
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail(FileIoError::Step::Write, errno);
    written_ += bytes.size();
}

void FileReplacer::commit() {
    if (!file_) throw FileIoError(FileIoError::Step::Write, std::strerror(EBADF));
    if (std::fflush(file_) != 0) fail(FileIoError::Step::Write, errno);
#ifndef _WIN32
    // The rename must not reach the disk before the content does.
    if (::fsync(fileno(file_)) != 0) fail(FileIoError::Step::Write, errno);
#endif
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) fail(FileIoError::Step::Write, errno);
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        throw FileIoError(FileIoError::Step::Replace, ec.message());
    }
    done_ = true;
}

}  // namespace murafel
