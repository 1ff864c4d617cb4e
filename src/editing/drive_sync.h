#pragma once

// The open project's Drive copy while an account is signed in: packs the project off the
// editing thread a few seconds after each change, uploads it with the revision check, and follows
// the Drive file it lands in. One per open project.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drive/drive_service.h"
#include "drive/sync_queue.h"
#include "editing/open_project.h"
#include "model/async.h"
#include "storage/drive_links.h"

namespace murafel {

// The Drive services the application offers when Google sign-in is configured.
class DriveHost {
  public:
    virtual ~DriveHost() = default;
    // The remembered account, or none.
    virtual Async<std::shared_ptr<GoogleAccount>> restore() = 0;
    // Runs the sign-in; none when the user cancels it.
    virtual Async<std::shared_ptr<GoogleAccount>> signIn() = 0;
    // Ends a sign-in still waiting for the browser (it returns none).
    virtual void cancelSignIn() {}
    virtual Async<void> signOut() = 0;
    virtual DriveLinkStore& links() = 0;
    virtual DriveService& service() = 0;
    // Runs `build` off the interface thread; `done` or `failed` run back on it.
    virtual void inBackground(std::function<Bytes()> build, std::function<void(Bytes)> done,
                              DriveFailed failed) = 0;
    // Timers and the clock for one upload queue.
    virtual SyncTimers syncTimers() = 0;
};

class DriveSync : public std::enable_shared_from_this<DriveSync> {
  public:
    struct Setup {
        DriveHost* host = nullptr;
        std::shared_ptr<GoogleAccount> account;
        // Taken on the editing thread at each upload.
        std::function<PackSource()> packSource;
        std::optional<RemoteRef> remote;
        // The Drive file an upload landed in (the controller moves the project's location).
        std::function<void(const DriveFile&)> adopted;
        std::function<void(const SyncStatus&)> onStatus;
    };

    // When `uploadSoon`, the first upload follows the debounce (a project not yet on Drive).
    static std::shared_ptr<DriveSync> attach(Setup setup, bool uploadSoon);

    const SyncStatus& status() const { return queue_->current(); }
    bool hasPendingWork() const { return queue_->hasPendingWork(); }
    const std::optional<RemoteRef>& remote() const { return remote_; }
    void markDirty() { queue_->markDirty(); }
    void flush(std::function<void()> done = {}) { queue_->flush(std::move(done)); }
    void stop();

    // "keepLocal": this device's version overwrites Drive's. "keepBoth": it goes to a new file
    // named `name`, and this device follows that file. Both then resume uploading.
    void keepLocal(std::function<void()> done, DriveFailed failed);
    void keepBoth(const std::string& name, std::function<void()> done, DriveFailed failed);

  private:
    explicit DriveSync(Setup setup);
    void snapshot(std::function<void(Bytes)> ready, DriveFailed failed);
    void push(std::shared_ptr<const Bytes> bytes, bool force, DriveDone<DriveFile> done,
              DriveFailed failed);
    void adopt(const DriveFile& file);
    void withFolder(DriveDone<std::string> done, DriveFailed failed);

    Setup setup_;
    std::optional<RemoteRef> remote_;
    std::shared_ptr<SyncQueue> queue_;
    // What the container being uploaded holds, taken with it.
    std::string projectId_;
    std::optional<std::string> projectName_;
    bool stopped_ = false;
};

}  // namespace murafel
