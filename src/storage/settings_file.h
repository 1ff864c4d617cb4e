#pragma once

// Small key-value settings kept as one JSON object in a file of the application's data folder
// ("recents.json", "drive.json", "ajustes.json"). Settings are conveniences: a file that is
// missing, unreadable or damaged reads as empty instead of failing the caller.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace murafel {

inline constexpr std::string_view kRecentsFile = "recents.json";
inline constexpr std::string_view kDriveFile = "drive.json";
inline constexpr std::string_view kAjustesFile = "ajustes.json";

// How the file looked when it was first read.
enum class SettingsFileState { NotLoaded, Missing, Loaded, Damaged, Unreadable };

// One instance per file and run: the file is read once, on first use, and every change is
// written back at once through a temporary file and a rename, so a crash while saving leaves the
// old or the new content, never a torn file. Keys keep the order in which they were first set.
// Safe to use from several threads.
class SettingsFile {
  public:
    SettingsFile(std::filesystem::path dataFolder, std::string fileName);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    std::filesystem::path path() const { return dataFolder_ / fileName_; }
    SettingsFileState state() const;

    std::optional<Json> get(std::string_view key) const;
    std::vector<std::string> keys() const;
    // A snapshot of every key and value, in order.
    Json all() const;

    // The change is kept in memory even when saving fails (StoreError), so a later save still
    // writes it.
    void set(std::string_view key, Json value);
    // Saves only when the key was there. Returns whether it was.
    bool remove(std::string_view key);
    // Removes several keys with one save; returns how many were there.
    std::size_t remove(const std::vector<std::string>& keys);
    // Writes the current content again.
    void save();

  private:
    void loadLocked() const;
    void saveLocked();

    std::filesystem::path dataFolder_;
    std::string fileName_;
    mutable std::mutex mutex_;
    mutable Json data_ = Json::object();
    mutable SettingsFileState state_ = SettingsFileState::NotLoaded;
};

// The first-run notes flag ("recorridoVisto" in "ajustes.json"). True only when the stored value
// is true; a file that cannot be read counts as seen, so a broken file never shows the notes on
// every start. A missing file means a first run.
bool firstRunNotesSeen(const std::filesystem::path& dataFolder);
// Stores true; a failure is ignored (the notes show again next time, nothing worse).
void markFirstRunNotesSeen(const std::filesystem::path& dataFolder);

}  // namespace murafel
