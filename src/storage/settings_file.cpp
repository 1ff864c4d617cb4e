/*
 * Keeps one JSON object in memory as a lazily read copy of a file and writes it back whole after
 * each change. The methods that touch the values take mutex_, then run loadLocked, which does real
 * work only the first time; changes go on to saveLocked. The outcome of the first read stays in
 * state_ and decides whether a save must first move the old file aside. Two free functions at the
 * end use a short-lived SettingsFile for a single flag.
 */
#include "storage/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "model/error.h"
#include "storage/file_io.h"
#include "storage/project_store.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstRunNotesKey = "recorridoVisto";

[[noreturn]] void failWrite(const fs::path& path, const std::string& reason) {
    throw StoreError("No se pudo escribir " + path.string() + ": " + reason);
}

// Through "{path}.tmp" and a rename, so a crash never leaves a truncated settings file.
void writeAtomically(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) failWrite(path, ec.message());
    fs::path temp = path;
    temp += ".tmp";
    try {
        replaceFile(path, temp, toBytes(text));
    } catch (const FileIoError& e) {
        failWrite(path, e.what());
    }
}

}  // namespace

SettingsFile::SettingsFile(fs::path dataFolder, std::string fileName)
    : dataFolder_(std::move(dataFolder)), fileName_(std::move(fileName)) {}

// Callers hold mutex_. A failed read only sets state_; data_ is reset to an empty object first, so
// it stays usable on each early return.
void SettingsFile::loadLocked() const {
    if (state_ != SettingsFileState::NotLoaded) return;
    data_ = Json::object();
    std::optional<Bytes> bytes;
    try {
        bytes = ProjectStore(dataFolder_).read(fileName_);
    } catch (const StoreError&) {
        state_ = SettingsFileState::Unreadable;
        return;
    }
    if (!bytes) {
        state_ = SettingsFileState::Missing;
        return;
    }
    try {
        Json parsed = parseJson(asText(*bytes));
        // Valid JSON that is not an object, such as [1, 2], counts as damaged, since the lookups
        // by key need an object.
        if (!parsed.is_object()) {
            state_ = SettingsFileState::Damaged;
            return;
        }
        data_ = std::move(parsed);
        state_ = SettingsFileState::Loaded;
    } catch (const std::exception&) {
        state_ = SettingsFileState::Damaged;
    }
}

void SettingsFile::saveLocked() {
    const fs::path current = path();
    if (state_ == SettingsFileState::Damaged || state_ == SettingsFileState::Unreadable) {
        // Keep what could not be read beside the new file rather than writing over it; it may
        // still be worth something to whoever looks.
        fs::path aside = current;
        aside += ".damaged";
        std::error_code ec;
        fs::rename(current, aside, ec);
    }
    writeAtomically(current, dumpIndented(data_));
    // Reached only after a successful write, so later saves replace the file without moving it
    // aside again.
    state_ = SettingsFileState::Loaded;
}

SettingsFileState SettingsFile::state() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return state_;
}

std::optional<Json> SettingsFile::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    const auto it = data_.find(std::string(key));
    // A key stored with a null value still gives a Json; only an absent key gives nullopt.
    if (it == data_.end()) return std::nullopt;
    return *it;
}

std::vector<std::string> SettingsFile::keys() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    std::vector<std::string> result;
    for (const auto& item : data_.items()) result.push_back(item.key());
    return result;
}

Json SettingsFile::all() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return data_;
}

void SettingsFile::set(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    data_[std::string(key)] = std::move(value);
    saveLocked();
}

bool SettingsFile::remove(std::string_view key) {
    // Takes no lock itself: the overload below does, and mutex_ is not recursive.
    return remove(std::vector<std::string>{std::string(key)}) > 0;
}

std::size_t SettingsFile::remove(const std::vector<std::string>& keys) {
    std::lock_guard lock(mutex_);
    loadLocked();
    std::size_t removed = 0;
    // erase gives 1 or 0, so a key listed twice counts once.
    for (const auto& key : keys) removed += data_.erase(key);
    if (removed > 0) saveLocked();
    return removed;
}

void SettingsFile::save() {
    std::lock_guard lock(mutex_);
    // Without this, a save before any read would replace the file with an empty object.
    loadLocked();
    saveLocked();
}

bool firstRunNotesSeen(const fs::path& dataFolder) {
    SettingsFile file(dataFolder, std::string(kAjustesFile));
    switch (file.state()) {
        case SettingsFileState::Damaged:
        case SettingsFileState::Unreadable:
            return true;
        default:
            break;
    }
    // state() has already read the file, so this uses the content in memory. A stored 1 or "true"
    // is not a boolean and counts as not seen.
    const auto value = file.get(kFirstRunNotesKey);
    return value && value->is_boolean() && value->get<bool>();
}

void markFirstRunNotesSeen(const fs::path& dataFolder) {
    try {
        SettingsFile file(dataFolder, std::string(kAjustesFile));
        file.set(kFirstRunNotesKey, true);
    } catch (const std::exception&) {
    }
}

}  // namespace murafel
