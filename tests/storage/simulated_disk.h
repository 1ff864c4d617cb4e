/*
 * Implements the file layer as a tree of nodes under one root, so storage code can be tested
 * against power cuts and a full disk without touching a real one. Operations walk the path from
 * the root under one lock and change the current state; the sync calls carry that state over to
 * the durable side, and a cut goes back to it. A new file keeps its content through a cut only
 * when both the file and the entry naming it have been made durable.
 */
#pragma once

// A disk in memory that keeps, beside what every file and folder holds now, what it would still
// hold after a power cut: a file's content only as of its last sync, a folder's entries
// (creations, renames, removals) only as of the folder's last sync. `cut()` throws away
// everything that was not synced, as the power failing would. It can also run out of space
// part-way through a write, and fail to take a torn append back.

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "storage/file_io.h"

namespace murafel::testing {

class SimulatedDisk : public FileLayer {
  public:
    SimulatedDisk() : root_(std::make_shared<Node>(Folder{})) {}

    // ---- faults ----

    // Bytes that may still be written (by writes and appends together); none for no limit.
    void setSpaceLeft(std::optional<std::size_t> bytes) {
        std::lock_guard lock(mutex_);
        spaceLeft_ = bytes;
    }
    // A failed append leaves its partial bytes behind and says so.
    void setTruncateFails(bool fails) {
        std::lock_guard lock(mutex_);
        truncateFails_ = fails;
    }

    // Everything that was not synced is lost.
    void cut() {
        std::lock_guard lock(mutex_);
        restore(*root_);
    }

    // Counts from construction on and for files only; a cut does not reset it.
    std::size_t fileSyncs() const {
        std::lock_guard lock(mutex_);
        return fileSyncs_;
    }

    // ---- FileLayer ----

    std::optional<Bytes> read(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node) return std::nullopt;
        if (!isFile(*node)) fail(FileIoError::Step::Read, EISDIR);
        return file(*node).current;
    }

    void writeFrom(const std::filesystem::path& path, const ByteProducer& produce) override {
        // The producer may call back into the disk (it never does here), so collect first.
        Bytes bytes;
        produce([&](std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        });
        std::lock_guard lock(mutex_);
        auto& parent = folderOf(path);
        // The index operator adds an empty entry for a new name, so a null node here means that
        // the file does not exist yet.
        auto& node = parent.current[name(path)];
        if (node && !isFile(*node)) fail(FileIoError::Step::Write, EISDIR);
        if (!node) node = std::make_shared<Node>(File{});
        File& f = file(*node);
        // Must run before the clear: it copies the synced bytes out of current, where they would
        // otherwise be lost.
        f.rewriting();
        f.current.clear();
        const std::size_t fits = take(bytes.size());
        // What fits is stored even when the write then fails: with 4 bytes of space left, writing
        // 10 leaves a file of 4 and throws ENOSPC.
        f.current.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fits));
        if (fits < bytes.size()) fail(FileIoError::Step::Write, ENOSPC);
    }

    bool append(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(mutex_);
        auto& parent = folderOf(path);
        auto& node = parent.current[name(path)];
        const bool created = !node;
        if (node && !isFile(*node)) fail(FileIoError::Step::Write, EISDIR);
        if (!node) node = std::make_shared<Node>(File{});
        File& f = file(*node);
        const std::size_t before = f.current.size();
        const std::size_t fits = take(bytes.size());
        f.current.insert(f.current.end(), bytes.begin(),
                         bytes.begin() + static_cast<std::ptrdiff_t>(fits));
        if (fits < bytes.size()) {
            // With 5 bytes left, appending 8 to a file of 10 brings it to 15 for a moment.
            // Normally it is cut back to 10; with the truncate fault it stays at 15 and the error
            // is marked torn. If no byte fitted, nothing is torn.
            if (!truncateFails_) f.current.resize(before);
            fail(FileIoError::Step::Write, ENOSPC, truncateFails_ && fits > 0);
        }
        return created;
    }

    void syncFile(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node) fail(FileIoError::Step::Sync, ENOENT);
        if (isFile(*node)) {
            // Makes the content durable but not the name. Until its entry in the parent folder is
            // durable too, a cut still loses a new file altogether.
            file(*node).synced();
            ++fileSyncs_;
        }
    }

    void syncFolder(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        // Copies one level of entries, not what the files hold: a name synced without its file
        // comes back after a cut with the file's last synced content, which is empty for a new
        // file.
        if (node && !isFile(*node)) folder(*node).durable = folder(*node).current;
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::lock_guard lock(mutex_);
        auto& source = folderOf(from);
        const auto it = source.current.find(name(from));
        if (it == source.current.end()) fail(FileIoError::Step::Replace, ENOENT);
        auto moving = it->second;
        auto& target = folderOf(to);
        if (const auto existing = target.current.find(name(to)); existing != target.current.end()) {
            if (isFile(*moving) != isFile(*existing->second))
                fail(FileIoError::Step::Replace, EISDIR);
            if (!isFile(*existing->second) && !folder(*existing->second).current.empty())
                fail(FileIoError::Step::Replace, ENOTEMPTY);
        }
        // Both changes touch only the current entries. When the folders differ and only the target
        // is synced, a cut leaves the same node under both names.
        source.current.erase(name(from));
        target.current[name(to)] = moving;
    }

    bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
        std::lock_guard lock(mutex_);
        auto& first = folderOf(a);
        auto& second = folderOf(b);
        const auto ia = first.current.find(name(a));
        const auto ib = second.current.find(name(b));
        if (ia == first.current.end() || ib == second.current.end())
            fail(FileIoError::Step::Replace, ENOENT);
        std::swap(ia->second, ib->second);
        return true;
    }

    void removeFile(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path.parent_path());
        if (!node || isFile(*node)) return;
        // Erasing a name that is not there does nothing. The node may live on in the folder's
        // durable entries, from which a cut brings it back.
        folder(*node).current.erase(name(path));
    }

    // Children hang from their node, so dropping one entry takes the whole tree along.
    void removeTree(const std::filesystem::path& path) override { removeFile(path); }

    bool removeEmptyFolder(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node || isFile(*node) || !folder(*node).current.empty()) return false;
        folder(*find(path.parent_path())).current.erase(name(path));
        return true;
    }

    void createFolders(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        std::shared_ptr<Node> at = root_;
        for (const auto& part : path.relative_path()) {
            if (part.empty()) continue;
            if (isFile(*at)) fail(FileIoError::Step::Write, ENOTDIR);
            Folder& f = folder(*at);
            auto& next = f.current[part.string()];
            if (!next) {
                next = std::make_shared<Node>(Folder{});
                // The copy takes in every entry of the parent, so earlier unsynced creations or
                // removals there become durable too.
                f.durable = f.current;  // the parent is synced, as the real one does
            }
            at = next;
        }
        // The loop checks a node only before going below it, so a file at the end of the path is
        // caught here.
        if (isFile(*at)) fail(FileIoError::Step::Write, ENOTDIR);
    }

    std::optional<std::vector<FolderItem>> list(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node || isFile(*node)) return std::nullopt;
        std::vector<FolderItem> items;
        for (const auto& [n, child] : folder(*node).current)
            items.push_back({n, isFile(*child), !isFile(*child)});
        return items;
    }

    PathKind kind(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node) return PathKind::Missing;
        return isFile(*node) ? PathKind::File : PathKind::Folder;
    }

    std::optional<std::uint32_t> permissions(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        const auto node = find(path);
        if (!node || !isFile(*node)) return std::nullopt;
        return file(*node).mode;
    }

    void setPermissions(const std::filesystem::path& path, std::uint32_t mode) override {
        std::lock_guard lock(mutex_);
        // The mode has no durable side: a cut leaves the last value set.
        if (const auto node = find(path); node && isFile(*node)) file(*node).mode = mode;
    }

  private:
    struct Node;
    // What survives a cut: while only appends followed the last sync, the first `durableSize`
    // bytes of `current` (so syncing a growing log costs nothing); otherwise `durableCopy`.
    struct File {
        Bytes current;
        std::size_t durableSize = 0;
        bool durableIsPrefix = true;
        Bytes durableCopy;
        std::uint32_t mode = 0644;

        // Saves the synced bytes before current stops starting with them. With 100 bytes synced
        // and 20 appended, it copies the first 100. A second rewrite before the next sync returns
        // at once, because current no longer holds those bytes and the copy is already right.
        void rewriting() {
            if (!durableIsPrefix) return;
            durableCopy.assign(current.begin(),
                               current.begin() + static_cast<std::ptrdiff_t>(durableSize));
            durableIsPrefix = false;
        }
        void synced() {
            durableSize = current.size();
            durableIsPrefix = true;
            durableCopy.clear();
        }
        void restore() {
            if (durableIsPrefix)
                current.resize(durableSize);
            else
                current = durableCopy;
            // What was restored is now the synced state, so another cut changes nothing.
            synced();
        }
    };
    // Both maps share their nodes, so a file removed or renamed in current stays alive while
    // durable still names it.
    struct Folder {
        std::map<std::string, std::shared_ptr<Node>> current;
        std::map<std::string, std::shared_ptr<Node>> durable;
    };
    struct Node {
        std::variant<File, Folder> value;
        explicit Node(File f) : value(std::move(f)) {}
        explicit Node(Folder f) : value(std::move(f)) {}
    };

    [[noreturn]] static void fail(FileIoError::Step step, int error, bool torn = false) {
        throw FileIoError(step, systemReason(error), error, torn);
    }
    static bool isFile(const Node& n) { return std::holds_alternative<File>(n.value); }
    static File& file(Node& n) { return std::get<File>(n.value); }
    static Folder& folder(Node& n) { return std::get<Folder>(n.value); }
    static std::string name(const std::filesystem::path& p) { return p.filename().string(); }

    // Expects the caller to hold the lock, which is not recursive. The root part of a path is
    // dropped, so "/a" and "a" are the same. A file in the middle of the path gives null, like a
    // missing name.
    std::shared_ptr<Node> find(const std::filesystem::path& path) {
        std::shared_ptr<Node> at = root_;
        for (const auto& part : path.relative_path()) {
            if (part.empty()) continue;
            if (isFile(*at)) return nullptr;
            auto& entries = folder(*at).current;
            const auto it = entries.find(part.string());
            if (it == entries.end()) return nullptr;
            at = it->second;
        }
        return at;
    }

    Folder& folderOf(const std::filesystem::path& path) {
        const auto node = find(path.parent_path());
        if (!node) fail(FileIoError::Step::Write, ENOENT);
        if (isFile(*node)) fail(FileIoError::Step::Write, ENOTDIR);
        return folder(*node);
    }

    // Granted bytes are not given back by a removal or a rewrite; only setSpaceLeft changes the
    // allowance again.
    std::size_t take(std::size_t wanted) {
        if (!spaceLeft_) return wanted;
        const std::size_t granted = std::min(wanted, *spaceLeft_);
        *spaceLeft_ -= granted;
        return granted;
    }

    static void restore(Node& node) {
        if (isFile(node)) {
            file(node).restore();
            return;
        }
        Folder& f = folder(node);
        // Entries go back first, so the descent reaches just the nodes that survive. A node under
        // two names is restored twice, and the second time changes nothing.
        f.current = f.durable;
        for (auto& [n, child] : f.current) restore(*child);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<Node> root_;
    std::optional<std::size_t> spaceLeft_;
    bool truncateFails_ = false;
    std::size_t fileSyncs_ = 0;
};

}  // namespace murafel::testing
