// The controller's Google Drive members: the account, the open project's sync, opening and
// deleting Drive copies, and the conflict choices.

#include <QEventLoop>

#include "drive/await.h"
#include "editing/editor_controller.h"
#include "storage/recents.h"

namespace murafel {

void EditorController::restoreAccount() {
    DriveHost* host = host_.drive();
    drive_.available = host != nullptr;
    if (!host) return;
    try {
        account_ = host->restore();
    } catch (const std::exception&) {
        account_.reset();  // a keychain that cannot be read: signed out, and nothing shown
    }
    drive_.signedIn = account_ != nullptr;
    if (account_) fetchCuenta();
}

void EditorController::fetchCuenta() {
    DriveHost* host = host_.drive();
    if (!host || !account_) return;
    std::weak_ptr<GoogleAccount> account = account_;
    host->service().accountInfo(
        account_,
        [this, account](DriveAccountInfo info) {
            if (account.lock() != account_) return;  // signed out or in again meanwhile
            drive_.cuenta = std::move(info);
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
    return murafel::driveNotice(*drive_.status, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    now().time_since_epoch())
                                                    .count());
}

void EditorController::stopDrive() {
    if (!driveSync_) return;
    driveSync_->stop();
    driveSync_.reset();
}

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
    const std::string projectId = project.id;
    setup.packSource = [this, projectId] {
        if (!open_ || open_->project()->id != projectId) throw MurafelError("El proyecto ya no está abierto");
        return open_->packSource();
    };
    setup.remote = remote;
    setup.adopted = [this, projectId](const DriveFile& file) {
        if (open_ && open_->project()->id == projectId) adoptDriveFile(file);
    };
    setup.onStatus = [this](const SyncStatus& status) { setDriveStatus(status); };
    driveSync_ = DriveSync::attach(std::move(setup), uploadSoon);
    setDriveStatus(driveSync_->status());
}

void EditorController::adoptDriveFile(const DriveFile& file) {
    open_->setLocation(DriveLocation{file.id, file.headRevisionId, file.modifiedTime});
    state_.project = open_->project();
    remember();
}

void EditorController::waitForDriveFlush() {
    if (!driveSync_) return;
    QEventLoop loop;
    bool over = false;
    driveSync_->flush([&] {
        over = true;
        loop.quit();
    });
    if (!over) loop.exec();
}

void EditorController::flushDrive(std::function<void()> done) {
    if (!driveSync_) {
        if (done) done();
        return;
    }
    driveSync_->flush(std::move(done));
}

bool EditorController::drivePending() const { return driveSync_ && driveSync_->hasPendingWork(); }

std::vector<std::string> EditorController::driveProjectNames() {
    DriveHost* host = host_.drive();
    if (!host || !account_) return {};
    try {
        const auto listing = awaitResult<std::vector<DriveProjectListing>>(
            [&](auto done, auto failed) { host->service().listProjects(account_, done, failed); });
        std::vector<std::string> names;
        for (const auto& p : listing) names.push_back(p.name);
        return names;
    } catch (const std::exception&) {
        return {};  // a listing failure counts as no names
    }
}

bool EditorController::signIn() {
    DriveHost* host = host_.drive();
    if (!host) return false;
    return runTask([&] {
               auto account = host->signIn();
               if (!account) return false;  // cancelled on Google's page
               account_ = std::move(account);
               drive_.signedIn = true;
               drive_.cuenta.reset();
               fetchCuenta();
               if (open_) attachDrive(true);
               return true;
           })
        .value_or(false);
}

void EditorController::cancelSignIn() {
    if (DriveHost* host = host_.drive()) host->cancelSignIn();
}

void EditorController::signOut() {
    DriveHost* host = host_.drive();
    if (!host) return;
    runTask([&] {
        stopDrive();
        account_.reset();
        drive_.signedIn = false;
        drive_.cuenta.reset();
        drive_.status = open_ ? std::optional<SyncStatus>(sync::Local{kReasonSignedOut}) : std::nullopt;
        host->signOut();
        return true;
    });
}

EditorController::DriveListing EditorController::listDriveProjects() {
    DriveHost* host = host_.drive();
    if (!host || !account_) return {};
    try {
        return {awaitResult<std::vector<DriveProjectListing>>([&](auto done, auto failed) {
                    host->service().listProjects(account_, done, failed, [host](const std::string& id) {
                        try {
                            host->links().setFolderId(id);
                        } catch (const std::exception&) {
                        }
                    });
                }),
                std::nullopt};
    } catch (const std::exception& e) {
        return {{}, std::string(e.what())};
    }
}

std::unique_ptr<OpenProject> EditorController::openFromDrive(const std::string& fileId,
                                                             LocalEdits localEdits) {
    DriveHost* host = host_.drive();
    auto [bytes, file] = awaitResult<std::pair<Bytes, DriveFile>>(
        [&](auto done, auto failed) { host->service().download(account_, fileId, done, failed); });
    ProjectBundle bundle = unpack(std::move(bytes));
    const std::string projectId = bundle.manifest.projectId;
    auto open =
        takeOver(std::move(bundle), DriveLocation{file.id, file.headRevisionId, file.modifiedTime},
                 "Drive " + fileId, localEdits);
    try {
        host->links().remember(projectId, file.id, file.headRevisionId);
    } catch (const std::exception&) {
    }
    return open;
}

void EditorController::openDriveFile(const std::string& fileId) {
    if (!host_.drive() || !account_) return;
    openWithFunction([&] { return openFromDrive(fileId, LocalEdits::Keep); });
}

void EditorController::deleteDriveFile(const std::string& fileId) {
    DriveHost* host = host_.drive();
    if (!host || !account_) return;
    runTask([&] {
        if (open_) {
            if (const auto* drive = std::get_if<DriveLocation>(&open_->project()->storage);
                drive && drive->fileId == fileId) {
                stopDrive();
                open_->setLocation(UnsavedLocation{});
                drive_.status = sync::Local{kReasonDeleted};
            }
        }
        awaitResult<DriveFile>([&](auto done, auto failed) { host->service().trash(account_, fileId, done, failed); });
        try {
            host->links().forgetFile(fileId);
        } catch (const std::exception&) {
        }
        try {
            recents_ = withDriveFileGone(host_.loadRecents(), fileId);
            host_.saveRecents(recents_);
        } catch (const std::exception&) {
        }
        return true;
    });
}

void EditorController::resolveConflict(const ConflictChoice& choice) {
    DriveHost* host = host_.drive();
    if (!host || !open_) return;
    if (std::holds_alternative<KeepRemote>(choice)) {
        if (!account_) return;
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
        if (fileId.empty()) return;
        stopDrive();
        openWithFunction([&] { return openFromDrive(fileId, localEdits); });
        return;
    }
    if (!driveSync_) return;
    runTask([&] {
        auto sync = driveSync_;
        awaitResult<bool>([&](auto done, auto failed) {
            const auto finished = [done] { done(true); };
            if (const auto* both = std::get_if<KeepBoth>(&choice))
                sync->keepBoth(both->name, finished, failed);
            else
                sync->keepLocal(finished, failed);
        });
        return true;
    });
}

bool EditorController::saveToDrive() {
    DriveHost* host = host_.drive();
    if (!host || !open_) return false;
    if (!account_ && !signIn()) return false;
    return runTask([&] {
               if (!driveSync_) attachDrive(true);
               waitForDriveFlush();
               remember();
               return true;
           })
        .value_or(false);
}

}  // namespace murafel
