/*
 * Keeps one open project's copy on Drive up to date. A queue decides when to upload and calls back
 * through hooks: snapshot packs the project on a worker, push finds the folder and uploads, and
 * adopt records the file and revision that came back. That revision is what the next push hands to
 * the service. The two conflict choices go through snapshot and adopt themselves, then resume the
 * queue.
 */
#include "editing/drive_sync.h"

namespace murafel {

DriveSync::DriveSync(Setup setup) : setup_(std::move(setup)), remote_(setup_.remote) {}

std::shared_ptr<DriveSync> DriveSync::attach(Setup setup, bool uploadSoon) {
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr before a push, as shared_from_this needs an owner.
    std::shared_ptr<DriveSync> sync(new DriveSync(std::move(setup)));
    // Weak, because the sync owns the queue and the queue owns these hooks: a strong reference
    // would make a cycle that is never freed.
    std::weak_ptr<DriveSync> self = sync;
    SyncQueue::Hooks hooks;
    hooks.snapshot = [self](std::function<void(Bytes)> ready, DriveFailed failed) {
        if (auto s = self.lock()) s->snapshot(std::move(ready), std::move(failed));
    };
    hooks.push = [self](Bytes bytes, std::function<void(DriveFile)> done, DriveFailed failed) {
        if (auto s = self.lock())
            s->push(std::make_shared<const Bytes>(std::move(bytes)), false, std::move(done),
                    std::move(failed));
    };
    hooks.onUploaded = [self](const DriveFile& file) {
        if (auto s = self.lock()) s->adopt(file);
    };
    hooks.onStatus = [self](const SyncStatus& status) {
        if (auto s = self.lock(); s && s->setup_.onStatus && !s->stopped_)
            s->setup_.onStatus(status);
    };
    sync->queue_ = SyncQueue::make(std::move(hooks), sync->setup_.host->syncTimers());
    if (uploadSoon) sync->queue_->markDirty();
    return sync;
}

void DriveSync::stop() {
    // Set before the queue stops, so a status it reports while stopping no longer reaches
    // onStatus.
    stopped_ = true;
    queue_->stop();
}

void DriveSync::snapshot(std::function<void(Bytes)> ready, DriveFailed failed) {
    std::optional<PackSource> taken;
    try {
        // On the editing thread: the entries are written out and what the container holds is
        // taken; building the archive happens on a worker.
        taken = setup_.packSource();
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    PackSource source = std::move(*taken);
    // Read before source is moved into the worker's closure. push uses both later, so the upload
    // carries the id and name of the project that was packed.
    projectId_ = source.project->id;
    projectName_ = source.project->name;
    setup_.host->inBackground([source = std::move(source)] { return packFrom(source); },
                              std::move(ready), std::move(failed));
}

void DriveSync::withFolder(DriveDone<std::string> done, DriveFailed failed) {
    DriveHost* host = setup_.host;
    host->service().folder(setup_.account, std::move(done), std::move(failed),
                           [host](const std::string& id) {
                               try {
                                   host->links().setFolderId(id);
                               } catch (const std::exception&) {
                                   // Found again next time.
                               }
                           });
}

void DriveSync::push(std::shared_ptr<const Bytes> bytes, bool force, DriveDone<DriveFile> done,
                     DriveFailed failed) {
    auto self = shared_from_this();
    withFolder(
        [self, bytes, force, done, failed](const std::string& folderId) {
            // Every upload also names the Drive file after the project as it is now.
            self->setup_.host->service().uploadProject(
                self->setup_.account, self->remote_, folderId, self->projectId_,
                driveFileName(self->projectName_), bytes, force, done, failed);
        },
        failed);
}

void DriveSync::adopt(const DriveFile& file) {
    remote_ = RemoteRef{file.id, file.headRevisionId, file.modifiedTime};
    try {
        setup_.host->links().remember(projectId_, file.id, file.headRevisionId);
    } catch (const std::exception&) {
        // The location still says where the copy is; the link is only a memory of it.
    }
    if (!stopped_ && setup_.adopted) setup_.adopted(file);
}

void DriveSync::keepLocal(std::function<void()> done, DriveFailed failed) {
    auto self = shared_from_this();
    // Noted before the snapshot, so an edit made while packing is not taken as uploaded. With 7
    // noted here and one more edit during the upload, edits() is 8 and resume(7) still has work to
    // do.
    const std::uint64_t upTo = queue_->edits();
    snapshot(
        [self, done, failed, upTo](Bytes bytes) {
            // The revision test is skipped: Drive's copy gets this device's version as a new
            // revision.
            self->push(
                std::make_shared<const Bytes>(std::move(bytes)), true,
                [self, done, upTo](DriveFile file) {
                    // Adopted before the queue resumes, so an upload that resume starts uses the
                    // new revision, not the one that conflicted.
                    self->adopt(file);
                    self->queue_->resume(upTo);
                    done();
                },
                failed);
        },
        failed);
}

void DriveSync::keepBoth(const std::string& name, std::function<void()> done, DriveFailed failed) {
    auto self = shared_from_this();
    remote_.reset();
    snapshot(
        [self, name, done, failed](Bytes bytes) {
            auto content = std::make_shared<const Bytes>(std::move(bytes));
            self->withFolder(
                [self, name, content, done, failed](const std::string& folderId) {
                    // The file that changed elsewhere stays as it is; this device follows a new
                    // one.
                    self->setup_.host->service().createProjectFile(
                        self->setup_.account, folderId, self->projectId_, driveFileName(name),
                        content,
                        [self, done](DriveFile file) {
                            self->adopt(file);
                            // No count is passed, so the queue uploads once more, now into the
                            // file just adopted.
                            self->queue_->resume();
                            done();
                        },
                        failed);
                },
                failed);
        },
        failed);
}

}  // namespace murafel
