#pragma once

// The allow-list of user files: every path outside the data folder must be admitted here
// before it is read or written. Admitted paths last until the process ends.

#include <array>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "model/error.h"

namespace murafel {

class FilePermissionError : public MurafelError {
  public:
    explicit FilePermissionError(const std::string& message)
        : MurafelError(message, "FilePermissionError") {}
};

inline constexpr std::array<std::string_view, 1> kProjectExtensions{"murafel"};
inline constexpr std::array<std::string_view, 5> kImageExtensions{"png", "jpg", "jpeg", "webp",
                                                                  "gif"};

// The text after the last dot of the last component, ASCII-lower-cased, is one of the list.
// A name without a dot, or whose only dot comes first, has no extension.
bool extensionAllowed(std::string_view path, std::span<const std::string_view> extensions);

class FileAllowList {
  public:
    // Ends exactly in ".murafel": admits the path and "{path}.tmp".
    void allowProjectFile(const std::string& path);
    void allowImageFile(const std::string& path);
    void allowExportFile(const std::string& path);

    bool isAllowed(const std::string& path) const;
    // Throws FilePermissionError "Ruta no autorizada: {path}" unless admitted.
    void require(const std::string& path) const;

  private:
    void admit(const std::string& path, const std::string& failurePrefix);
    static std::string key(const std::string& path);

    mutable std::mutex mutex_;
    std::set<std::string> allowed_;
};

}  // namespace murafel
