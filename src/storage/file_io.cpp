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
    const auto removeTemp = [&] {
        std::error_code ignored;
        fs::remove(temp, ignored);  // a full disk must not also leave a half file behind
    };
    std::FILE* file = std::fopen(temp.string().c_str(), "wb");
    if (!file) throw FileIoError(FileIoError::Step::Write, std::strerror(errno));
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    if (ok && std::fflush(file) != 0) {
        ok = false;
        error = errno;
    }
#ifndef _WIN32
    // The rename must not reach the disk before the content does.
    if (ok && ::fsync(fileno(file)) != 0) {
        ok = false;
        error = errno;
    }
#endif
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        removeTemp();
        throw FileIoError(FileIoError::Step::Write, std::strerror(error));
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        removeTemp();
        throw FileIoError(FileIoError::Step::Replace, ec.message());
    }
}

}  // namespace murafel
