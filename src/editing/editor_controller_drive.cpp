// The controller's Google Drive members: the account, the open project's sync, opening and
// deleting Drive copies, and the conflict choices.

#include "editing/editor_controller.h"
#include "editing/editor_controller_tasks.h"
#include "storage/recents.h"

namespace murafel {

// Connects the controller to Google Drive: it holds the account, runs one DriveSync for the open
// project, and opens, trashes or reconciles Drive copies. Signing in or restoring an account leads
// to attachDrive, which builds the sync; its callbacks then feed status and new file details back
// into the controller. drive_ is the state shown to the user, while account_ and driveSync_ are
// the live objects behind it. Operations that replace the account or the project run as tasks, and
// a request made during a running task is repeated through afterTask. Restoring is not such a
// task, so after its wait it must check that the controller still exists before touching any
// member.
Async<void> EditorController::restoreAccount() {
    DriveHost* host = host_.drive();
    drive_.available = host != nullptr;
    if (!host) co_return;
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<GoogleAccount> account;
    try {
        account = co_await host->restore();
    } catch (const std::exception&) {
        // a keychain that cannot be read: signed out, and nothing shown
    }
    // The keychain answered late: the controller is gone, or the user signed in meanwhile.
    if (alive.expired() || account_) co_return;
    account_ = std::move(account);
    drive_.signedIn = account_ != nullptr;
    if (!account_) co_return;
    fetchAccountInfo();
    // A project opened before the account came back is followed on Drive now.
    if (open_ && !driveSync_) attachDrive(false);
    emit stateChanged();
}

// Sends the request and returns at once; the details arrive in a callback, which publishes them
// itself. Callers therefore need not wait before going on.
void EditorController::fetchAccountInfo() {
    DriveHost* host = host_.drive();
    if (!host || !account_) return;
    std::weak_ptr<GoogleAccount> account = account_;
    host->service().accountInfo(
        account_,
        [this, account](DriveAccountInfo info) {
            if (account.lock() != account_) return;  // signed out or in again meanwhile
            drive_.account = std::move(info);
            emit stateChanged();
        },
        [](std::exception_ptr) {
            // The account's details are a nicety; their failure is not shown.
        });
}

void EditorController::setDriveStatus(std::optional<SyncStatus> status) {
    drive_.status = std::move(status);
    emit stateChanged();
}

std::optional<DriveNotice> EditorController::driveNotice() const {
    if (!drive_.status) return std::nullopt;
    // The qualifier is needed because this member hides the free function of the same name. The
    // current time is passed as milliseconds since the clock's epoch.
    return murafel::driveNotice(
        *drive_.status,
        std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count());
}

// Can be called when no sync exists. Stopping comes before the reset because others, such as a
// pending flush, may hold their own reference, so dropping this one need not destroy the sync. The
// shown status is not changed here; callers set it where needed.
void EditorController::stopDrive() {
    if (!driveSync_) return;
    driveSync_->stop();
    driveSync_.reset();
}

// Replaces any existing sync, so it also serves to restart under a new account. uploadSoon is true
// after a sign-in or a save to Drive, and false when an account is merely restored.
void EditorController::attachDrive(bool uploadSoon) {
    stopDrive();
    if (!open_) return;
    DriveHost* host = host_.drive();
    if (!account_ || !host) {
        setDriveStatus(sync::Local{kReasonSignedOut});
        return;
    }
    const Project& project = *open_->project();
    std::optional<RemoteRef> remote;
    // The project's own Drive location comes first. Otherwise a remembered link by project id can
    // still tie it to a file, with an empty Time since the link gives no sync time here. If the
    // links cannot be read, remote stays empty, as for a project with no known copy.
    if (const auto* drive = std::get_if<DriveLocation>(&project.storage)) {
        remote = RemoteRef{drive->fileId, drive->headRevisionId, drive->lastSyncedAt};
    } else {
        try {
            if (const auto link = host->links().recall(project.id))
                remote = RemoteRef{link->fileId, link->headRevisionId, Time{}};
        } catch (const std::exception&) {
        }
    }
    DriveSync::Setup setup;
    setup.host = host;
    setup.account = account_;
    // The callbacks hold the id by value and compare it on each call, because the sync may call
    // back after another project has been opened. A pack request then throws, and a finished
    // upload is not written into the wrong project.
    const std::string projectId = project.id;
    setup.packSource = [this, projectId] {
        if (!open_ || open_->project()->id != projectId)
            throw MurafelError("El proyecto ya no está abierto");
        return open_->packSource();
    };
    setup.remote = remote;
    setup.adopted = [this, projectId](const DriveFile& file) {
        if (open_ && open_->project()->id == projectId) adoptDriveFile(file);
    };
    setup.onStatus = [this](const SyncStatus& status) { setDriveStatus(status); };
    driveSync_ = DriveSync::attach(std::move(setup), uploadSoon);
    // Publishes the starting status explicitly, so the display does not depend on a first onStatus
    // call.
    setDriveStatus(driveSync_->status());
}

// Requires an open project; the adopted callback checks that before calling. state_.project is
// fetched again so that the published project carries the new location.
void EditorController::adoptDriveFile(const DriveFile& file) {
    open_->setLocation(DriveLocation{file.id, file.headRevisionId, file.modifiedTime});
    state_.project = open_->project();
    remember();
}

Async<void> EditorController::driveFlushed() {
    if (!driveSync_) return Async<void>::ready();
    // The lambda holds its own reference, so the sync survives a stopDrive while the flush is
    // pending. The failure callback is unused, so the wait ends only through done.
    return Async<void>::fromCallbacks([sync = driveSync_](auto done, auto) { sync->flush(done); });
}

void EditorController::flushDrive(std::function<void()> done) {
    // Without a sync, done runs immediately, before this function returns. It may be empty, hence
    // the test.
    if (!driveSync_) {
        if (done) done();
        return;
    }
    driveSync_->flush(std::move(done));
}

bool EditorController::drivePending() const { return driveSync_ && driveSync_->hasPendingWork(); }

// Gives an empty list when there is no Drive host, no account, or the listing fails, so callers
// cannot tell these cases from a Drive without projects.
Async<std::vector<std::string>> EditorController::driveProjectNames() {
    DriveHost* host = host_.drive();
    if (!host || !account_) co_return std::vector<std::string>{};
    std::vector<std::string> names;
    try {
        const auto listing = co_await Async<std::vector<DriveProjectListing>>::fromCallbacks(
            [&](auto done, auto failed) { host->service().listProjects(account_, done, failed); });
        for (const auto& p : listing) names.push_back(p.name);
    } catch (const std::exception&) {
        names.clear();  // a listing failure counts as no names
    }
    co_return names;
}

Async<bool> EditorController::signIn() {
    if (tasks_.running()) {
        auto later = afterTask<bool>([this] { return signIn(); });
        co_return co_await later;
    }
    co_return co_await signInTask();
}

// The sign-in proper, without the check for a running task. saveToDrive calls it directly after
// making that check itself. A cancelled sign-in and a task that yields no value both come back as
// false.
Async<bool> EditorController::signInTask() {
    DriveHost* host = host_.drive();
    if (!host) co_return false;
    auto pending = task([this, host]() -> Async<bool> {
        auto account = co_await host->signIn();
        if (!account) co_return false;  // cancelled on Google's page
        account_ = std::move(account);
        drive_.signedIn = true;
        // The previous account's details are dropped before the new ones are requested, so they
        // are not shown under the new account.
        drive_.account.reset();
        fetchAccountInfo();
        if (open_) attachDrive(true);
        co_return true;
    });
    const auto signedIn = co_await pending;
    co_return signedIn.value_or(false);
}

// Does not wait for running tasks, unlike its neighbours: the sign-in it should interrupt is
// itself a task, so waiting would delay the cancel until there was nothing left to cancel.
void EditorController::cancelSignIn() {
    if (DriveHost* host = host_.drive()) host->cancelSignIn();
}

Async<void> EditorController::signOut() {
    if (tasks_.running()) {
        auto later = afterTask<void>([this] { return signOut(); });
        co_return co_await later;
    }
    DriveHost* host = host_.drive();
    if (!host) co_return;
    auto pending = task([this, host]() -> Async<bool> {
        // The sync and the local account state go first, and only then is the host awaited. During
        // that wait the controller already counts as signed out. The status tells why an open
        // project is only local, and is empty when no project is open.
        stopDrive();
        account_.reset();
        drive_.signedIn = false;
        drive_.account.reset();
        drive_.status =
            open_ ? std::optional<SyncStatus>(sync::Local{kReasonSignedOut}) : std::nullopt;
        co_await host->signOut();
        co_return true;
    });
    co_await pending;
}

// A failure is returned as text inside the listing instead of being thrown, so the caller can show
// it. No host or no account gives an empty listing without an error text.
Async<EditorController::DriveListing> EditorController::listDriveProjects() {
    DriveHost* host = host_.drive();
    if (!host || !account_) co_return DriveListing{};
    DriveListing listing;
    try {
        listing.projects = co_await Async<std::vector<DriveProjectListing>>::fromCallbacks(
            [&](auto done, auto failed) {
                host->service().listProjects(account_, done, failed, [host](const std::string& id) {
                    // Storing the folder id is a side benefit of the listing, so a failure here
                    // must not spoil the listing itself.
                    try {
                        host->links().setFolderId(id);
                    } catch (const std::exception&) {
                    }
                });
            });
    } catch (const std::exception& e) {
        listing = DriveListing{{}, std::string(e.what())};
    }
    co_return listing;
}

// Requires a host and an account, which its callers check. A failed download or unreadable bundle
// throws before takeOver, so neither the links nor the project are touched by then. localEdits
// says what becomes of edits this device has and the Drive copy lacks.
Async<std::unique_ptr<OpenProject>> EditorController::openFromDrive(std::string fileId,
                                                                    LocalEdits localEdits) {
    DriveHost* host = host_.drive();
    auto [bytes, file] = co_await Async<std::pair<Bytes, DriveFile>>::fromCallbacks(
        [&](auto done, auto failed) { host->service().download(account_, fileId, done, failed); });
    ProjectBundle bundle = unpack(std::move(bytes));
    // Copied out before the bundle is moved into takeOver, since the link below still needs it.
    const std::string projectId = bundle.manifest.projectId;
    auto open =
        takeOver(std::move(bundle), DriveLocation{file.id, file.headRevisionId, file.modifiedTime},
                 "Drive " + fileId, localEdits);
    // The opened project already carries its Drive location, so a link that cannot be stored does
    // not fail the opening.
    try {
        host->links().remember(projectId, file.id, file.headRevisionId);
    } catch (const std::exception&) {
    }
    co_return open;
}

Async<void> EditorController::openDriveFile(std::string fileId) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, fileId] { return openDriveFile(fileId); });
        co_return co_await later;
    }
    if (!host_.drive() || !account_) co_return;
    // A plain opening keeps local edits; discarding or setting them aside is reserved for the
    // conflict choices.
    auto pending = openWith([this, fileId] { return openFromDrive(fileId, LocalEdits::Keep); });
    co_await pending;
}

Async<void> EditorController::deleteDriveFile(std::string fileId) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, fileId] { return deleteDriveFile(fileId); });
        co_return co_await later;
    }
    DriveHost* host = host_.drive();
    if (!host || !account_) co_return;
    auto pending = task([this, host, fileId]() -> Async<bool> {
        // If the open project lives in this very file, its sync is stopped and its location reset
        // before the request, so that the sync does not go on working with a file on its way to
        // the trash. Any other open project is left alone.
        if (open_) {
            if (const auto* drive = std::get_if<DriveLocation>(&open_->project()->storage);
                drive && drive->fileId == fileId) {
                stopDrive();
                open_->setLocation(UnsavedLocation{});
                drive_.status = sync::Local{kReasonDeleted};
            }
        }
        co_await Async<DriveFile>::fromCallbacks(
            [&](auto done, auto failed) { host->service().trash(account_, fileId, done, failed); });
        // Reached only once the trash request has succeeded, because a failure throws out of the
        // wait above. The link and the recents are cleaned up in separate try blocks, so trouble
        // with one does not prevent the other.
        try {
            host->links().forgetFile(fileId);
        } catch (const std::exception&) {
        }
        try {
            recents_ = withDriveFileGone(host_.loadRecents(), fileId);
            host_.saveRecents(recents_);
        } catch (const std::exception&) {
        }
        co_return true;
    });
    co_await pending;
}

// Keeping the remote version reopens the project from Drive and works even without a running sync.
// The other two choices are carried out by the sync itself and do nothing without one.
Async<void> EditorController::resolveConflict(ConflictChoice choice) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, choice] { return resolveConflict(choice); });
        co_return co_await later;
    }
    DriveHost* host = host_.drive();
    if (!host || !open_) co_return;
    if (std::holds_alternative<KeepRemote>(choice)) {
        if (!account_) co_return;
        std::string fileId;
        LocalEdits localEdits = LocalEdits::Discard;
        if (const auto* drive = std::get_if<DriveLocation>(&open_->project()->storage)) {
            // The user chose Drive's version: this device's edits since the last upload go,
            // except as far as the Drive copy's history holds them.
            fileId = drive->fileId;
        } else if (const auto* conflict =
                       drive_.status ? std::get_if<sync::Conflict>(&*drive_.status) : nullptr) {
            // The first upload found the project on Drive already, put there by another device:
            // its copy is taken, and what this device did that it lacks is kept as a project of
            // its own, never thrown away unseen.
            fileId = conflict->fileId;
            localEdits = LocalEdits::SetAside;
        }
        // Neither the project's location nor the status named a Drive file, so there is no copy to
        // take.
        if (fileId.empty()) co_return;
        stopDrive();
        auto pending =
            openWith([this, fileId, localEdits] { return openFromDrive(fileId, localEdits); });
        co_await pending;
        co_return;
    }
    if (!driveSync_) co_return;
    auto pending = task([this, choice]() -> Async<bool> {
        // A local reference keeps the sync alive until the callbacks have come, even if driveSync_
        // is reset meanwhile.
        auto sync = driveSync_;
        co_await Async<void>::fromCallbacks([&](auto done, auto failed) {
            if (const auto* both = std::get_if<KeepBoth>(&choice))
                sync->keepBoth(both->name, done, failed);
            else
                sync->keepLocal(done, failed);
        });
        co_return true;
    });
    co_await pending;
}

Async<bool> EditorController::saveToDrive() {
    if (tasks_.running()) {
        auto later = afterTask<bool>([this] { return saveToDrive(); });
        co_return co_await later;
    }
    DriveHost* host = host_.drive();
    if (!host || !open_) co_return false;
    // Signs in first when needed, and gives up if that fails or is cancelled. No task is running
    // at this point, so signInTask can be called directly.
    if (!account_ && !co_await signInTask()) co_return false;
    // Calls kept for after the sign-in ran at its end: one may have closed the project or
    // started a task of its own.
    if (!open_) co_return false;
    if (tasks_.running()) {
        auto later = afterTask<bool>([this] { return saveToDrive(); });
        co_return co_await later;
    }
    const auto sent = co_await task([this]() -> Async<bool> {
        // A sign-in just made has normally attached the sync already, so a new one is built only
        // if none exists. The flush is awaited before remember, so that what is recorded reflects
        // any location adopted during the upload.
        if (!driveSync_) attachDrive(true);
        co_await driveFlushed();
        remember();
        co_return true;
    });
    co_return sent.value_or(false);
}

}  // namespace murafel
