/*
 * Holds the project open in the editor and carries out the user's actions on it: edits, undo,
 * opening, saving, images, export and deletion. An edit goes to the open project, publish copies
 * the result into the state shown, and timers then close the step and refresh the thumbnail.
 * Longer work runs as a task, and calls that arrive meanwhile are put off until it ends. Opening
 * follows a fixed order: close the old project, lock and build the new one, adopt it, then load
 * images and attach Drive. If building fails, the old project is brought back.
 */
#include "editing/editor_controller.h"

#include <QTimer>
#include <algorithm>

#include "document/history_log.h"
#include "editing/editor_controller_tasks.h"
#include "model/display_format.h"
#include "model/ids.h"
#include "model/unicode_text.h"

namespace murafel {

namespace {

constexpr const char* kGenericHeadline = "Algo ha fallado";
constexpr const char* kGenericDetail =
    "No se ha podido completar la acción. Tu trabajo sigue guardado: los cambios se escriben en "
    "cuanto los haces, no al cerrar.";

// A QTimer behind the SingleShotTimer interface. Starting it again replaces both the callback and
// the remaining time, so only the last request runs.
class QtTimer : public SingleShotTimer {
  public:
    QtTimer() {
        timer_.setSingleShot(true);
        // No context object is needed: the connection belongs to timer_, a member, and so ends
        // with this object.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (callback_) callback_();
        });
    }
    void start(Millis delay, std::function<void()> callback) override {
        callback_ = std::move(callback);
        timer_.start(static_cast<int>(delay.count()));
    }
    // The callback stays stored but cannot run, as only a timeout calls it.
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
    std::function<void()> callback_;
};

// Compares plain ranges instead of calling std::isalnum, so the answer does not depend on the
// locale and a negative char is harmless.
bool isAlnumAscii(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::unique_ptr<SingleShotTimer> makeQtTimer() { return std::make_unique<QtTimer>(); }

// The technical text is added in brackets only when it fits one short line: "disk full" ends the
// detail with " (disk full)", while an empty text, one over 120 code points or one with a line
// break leaves the generic detail alone.
UserMessage userMessageFor(const std::string& message) {
    const std::string text = trimmed(message);
    const bool usable = !text.empty() && codePointCount(text) <= 120 &&
                        text.find_first_of("\r\n") == std::string::npos;
    std::string detail = kGenericDetail;
    if (usable) detail += " (" + text + ")";
    return UserMessage{kGenericHeadline, detail, "retry"};
}

UserMessage userMessageFor(const std::exception& error) {
    if (const auto* e = dynamic_cast<const MurafelError*>(&error)) {
        // All three parts must be there for the error to speak for itself. With one missing, its
        // what() text goes through the generic message instead.
        if (e->userTitle && e->userDetail && e->userAction)
            return UserMessage{*e->userTitle, *e->userDetail, *e->userAction};
    }
    return userMessageFor(std::string(error.what()));
}

// Gives the element a name from its file, extension included, or "Imagen" when the file name tells
// the user nothing. "cat.png" stays "cat.png", while "12345.jpg" becomes "Imagen".
std::string imageNameFromFile(const std::string& path) {
    const std::string name = baseName(path);
    const auto dot = name.rfind('.');
    // The last dot counts, so "a.tar.gz" has the extension "gz". A dot in first place, as in
    // ".png", leaves no stem to show.
    if (dot == std::string::npos || dot == 0) return "Imagen";
    const std::string stem = name.substr(0, dot);
    const std::string ext = name.substr(dot + 1);
    // "photo." has an empty extension and "photo.backup1" one of seven characters, so both fall
    // back to the generic name.
    if (ext.empty() || ext.size() > 5 || !std::all_of(ext.begin(), ext.end(), isAlnumAscii))
        return "Imagen";
    // Names a camera or a download gives (all digits, or a long hexadecimal id) say nothing.
    const bool allDigits =
        std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The 16 character minimum keeps short words that happen to be hexadecimal: "cafe.png" keeps
    // its name. Hyphens are let through so that ids written in groups are recognised too.
    const bool hexId = stem.size() >= 16 && std::all_of(stem.begin(), stem.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                                  (c >= 'A' && c <= 'F') || c == '-';
                       });
    if (allDigits || hexId) return "Imagen";
    return name;
}

// Compares the working copy's history with a file's, entry by entry from the start. The first pair
// that differs settles the answer; when none does, the lengths do. A copy with steps 1 to 5
// against a file with 1 to 3 is CopyAhead, and two empty histories are Same.
HistoryRelation relateHistories(const std::vector<HistoryEntry>& copy,
                                const std::vector<HistoryEntry>& file) {
    const std::size_t common = std::min(copy.size(), file.size());
    for (std::size_t i = 0; i < common; ++i) {
        const HistoryEntry& mine = copy[i];
        const HistoryEntry& theirs = file[i];
        if (mine == theirs) continue;
        // The file's last step may have been packed while its gesture was still going on: the
        // copy then holds the same step, grown since.
        const bool grownSince = i + 1 == file.size() && copy.size() >= file.size() &&
                                mine.seq == theirs.seq && mine.kind == EntryKind::Do &&
                                theirs.kind == EntryKind::Do && mine.label == theirs.label &&
                                mine.mergeKey && mine.mergeKey == theirs.mergeKey &&
                                mine.at >= theirs.at;
        // Holds only at the file's last entry. If the file ends at step 5 and the copy has step 5
        // with the same label and merge key but a later time, the copy is ahead. If the file also
        // had a step 6, the same difference would mean the two diverged. Without a merge key a
        // step cannot have grown, so a difference is a divergence.
        if (grownSince) return HistoryRelation::CopyAhead;
        return HistoryRelation::Diverged;
    }
    // The shared part is equal here, so the longer history simply continues the shorter one.
    if (copy.size() == file.size()) return HistoryRelation::Same;
    return copy.size() > file.size() ? HistoryRelation::CopyAhead : HistoryRelation::FileAhead;
}

// An empty name counts as no name, so the result is never just the suffix. "Cartel" becomes
// "Cartel (copia recuperada)".
std::string recoveredCopyName(const std::optional<std::string>& name) {
    return (name && !name->empty() ? *name : std::string(kUntitledName)) + " (copia recuperada)";
}

// The clock may be empty, and then now() reads the real time. The commit timer may be null, and
// then no step is closed by time passing. The thumbnail timer must be a real one, since adopt and
// restartThumbnailTimer use it without a test.
EditorController::EditorController(EditorHost& host, std::string appVersion,
                                   std::unique_ptr<SingleShotTimer> thumbnailTimer,
                                   std::function<Time()> clock,
                                   std::unique_ptr<SingleShotTimer> commitTimer, QObject* parent)
    : QObject(parent),
      host_(host),
      appVersion_(std::move(appVersion)),
      thumbnailTimer_(std::move(thumbnailTimer)),
      clock_(std::move(clock)),
      commitTimer_(std::move(commitTimer)) {
    try {
        recents_ = host_.loadRecents();
    } catch (const std::exception&) {
        // An unreadable list is an empty one; the next remember writes a good one.
    }
    (void)restoreAccount();
}

EditorController::~EditorController() {
    *alive_ = false;
    alive_.reset();
    // The timers and Drive are stopped before the project is closed, so none of them works on a
    // project that is going away.
    if (thumbnailTimer_) thumbnailTimer_->stop();
    if (commitTimer_) commitTimer_->stop();
    stopDrive();
    if (open_) {
        try {
            open_->close();
        } catch (const std::exception&) {
            // Whatever was final is in the log already; nobody is left to tell.
        }
    }
}

Time EditorController::now() const { return clock_ ? clock_() : nowTime(); }

OpenProjectOptions EditorController::optionsFor(const std::string& projectId) {
    return OpenProjectOptions{host_.storeFor(projectId), appVersion_, clock_};
}

// The result is a reference, so with no project open it has to refer to something that outlives
// the call: one empty list shared by those calls.
const std::vector<HistoryEntry>& EditorController::historyEntries() const {
    static const std::vector<HistoryEntry> none;
    return open_ ? open_->history().entries() : none;
}

// Gives an id only when exactly one element is selected. With none or several the answer is none.
std::optional<std::string> EditorController::selected() const {
    if (selection_.size() == 1) return selection_.front();
    return std::nullopt;
}

// The remembered id may name an artboard that is gone, for instance after undoing its creation.
// The primary artboard then stands in, and null is left for when there is no project or neither is
// found.
ArtboardPtr EditorController::activeArtboard() const {
    if (!state_.project) return nullptr;
    if (const auto* a = findArtboard(*state_.project, activeArtboardId_)) return *a;
    if (const auto* a = findArtboard(*state_.project, state_.project->primaryArtboardId)) return *a;
    return nullptr;
}

// Copies what the open project now holds into the state shown, drops what no longer applies and
// signals the change. It also clears the error, so a caller that has one to report must set it
// after this call. With no project open the state goes back to its defaults, notice included.
void EditorController::publish() {
    if (open_) {
        state_.project = open_->project();
        state_.canUndo = open_->canUndo();
        state_.canRedo = open_->canRedo();
        state_.busy = false;
        state_.error.reset();
        state_.errorText.reset();
        state_.savePoints = open_->savePoints();
        state_.dirtySinceSave = open_->dirtySinceSave();
        ++revision_;
        const Project& p = *state_.project;
        // An undo or a removal can take away selected elements. Their ids are dropped here, so
        // code that reads the selection after a publish finds each one in the project.
        std::erase_if(selection_, [&](const std::string& id) { return !p.elements.indexOf(id); });
        // Every recorded change (edit, undo, redo, import, image, restored version) goes to Drive.
        if (open_->currentSeq() != syncedSeq_) {
            // Noted even when there is no Drive sync, so a change is counted once. With 42 noted,
            // publishing again at 42 marks nothing, and an edit that moves the project to 43 marks
            // it dirty.
            syncedSeq_ = open_->currentSeq();
            if (driveSync_) driveSync_->markDirty();
        }
    } else {
        state_ = EditorState{};
    }
    emit stateChanged();
}

// Changes only the error and the busy flag: the project and selection already shown stay. error
// holds the wording for the user and errorText the raw text.
void EditorController::setError(const std::exception& error) {
    state_.busy = false;
    state_.error = userMessageFor(error);
    state_.errorText = error.what();
    emit stateChanged();
}

// Turns an exception from a synchronous action into a shown error, so none reaches the interface
// code that called. It does not publish: work that changes the project does so through edit.
template <class F>
void EditorController::guard(F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        setError(e);
    } catch (...) {
        setError(MurafelError("error desconocido"));
    }
}

// The way single edits reach the open project. Edits sharing a merge key may be joined into one
// step while that step is still open, which is what the commit timer started at the end puts a
// limit to.
void EditorController::edit(const Op& op, std::optional<std::string> mergeKey) {
    // While a task runs, the call is offered to waitingForTask, and returns here if that took it.
    // The closure copies the arguments, because the caller's op may be gone when it runs. The
    // other methods that start this way work alike.
    if (tasks_.running() && waitingForTask([=, this] { edit(op, mergeKey); })) return;
    if (!open_) return;
    try {
        open_->edit(op, EditOptions{std::nullopt, std::move(mergeKey), std::nullopt});
    } catch (const std::exception& e) {
        // The edit did not happen, in memory as on disk: the state shown is the one stored,
        // with the reason. The next edit goes on as usual.
        publish();
        // Set after publish, which has just cleared both fields, and signalled again so that the
        // reason is shown.
        state_.error = userMessageFor(e);
        state_.errorText = e.what();
        emit stateChanged();
        return;
    }
    publish();
    restartThumbnailTimer();
    startCommitTimer();
}

// Each edit starts the wait again, so a step stays open while edits keep coming and is closed once
// they pause for the merge window. With nothing pending there is no step to close.
void EditorController::startCommitTimer() {
    if (!open_ || open_->pending() == 0 || !commitTimer_) return;
    commitTimer_->start(kMergeWindow, [this] { onCommitTimer(); });
}

void EditorController::onCommitTimer() {
    if (tasks_.running() && waitingForTask([this] { onCommitTimer(); })) return;
    if (!open_) return;
    try {
        open_->save();
    } catch (const std::exception& e) {
        // publish comes first because it clears the error that setError then sets.
        publish();
        setError(e);
        return;
    }
    startCommitTimer();  // a clock that runs behind the timer leaves the step open a little longer
}

// Replaces the selection with one element, or empties it when no id is given.
void EditorController::select(std::optional<std::string> id) {
    if (tasks_.running() && waitingForTask([=, this] { select(id); })) return;
    selection_.clear();
    if (id) selection_.push_back(*id);
    emit stateChanged();
}

// New ids go to the end, so the selection keeps the order in which elements were picked.
void EditorController::toggleSelect(const std::string& id) {
    if (tasks_.running() && waitingForTask([=, this] { toggleSelect(id); })) return;
    const auto it = std::find(selection_.begin(), selection_.end(), id);
    if (it != selection_.end())
        selection_.erase(it);
    else
        selection_.push_back(id);
    emit stateChanged();
}

void EditorController::setSelection(std::vector<std::string> ids) {
    if (tasks_.running() && waitingForTask([=, this] { setSelection(ids); })) return;
    // Taken as given, without looking the ids up. Those the project does not have are dropped at
    // the next publish.
    selection_ = std::move(ids);
    emit stateChanged();
}

void EditorController::setActiveArtboard(const std::string& id) {
    if (tasks_.running() && waitingForTask([=, this] { setActiveArtboard(id); })) return;
    // The id is not checked here, since activeArtboard falls back to the primary one when it
    // cannot be found.
    activeArtboardId_ = id;
    emit stateChanged();
}

void EditorController::renameProject(const std::string& text) {
    if (tasks_.running() && waitingForTask([=, this] { renameProject(text); })) return;
    if (!open_) return;
    guard([&] {
        // "  Cartel " is stored as "Cartel", and a text of blanks takes the name away. An unnamed
        // project compares as empty, so blanks typed there change nothing and record no step.
        const std::string name = trimmed(text);
        const std::string current = open_->project()->name.value_or("");
        if (name == current) return;
        ProjectFields after;
        after.name = name.empty() ? std::nullopt : std::optional<std::string>(name);
        ProjectFields before;
        before.name = open_->project()->name;
        edit(ops::ProjectUpdate{before, after});
    });
}

void EditorController::setLoopDuration(double millis) {
    if (tasks_.running() && waitingForTask([=, this] { setLoopDuration(millis); })) return;
    // An equal value records no step, so setting the same duration again does not add to the
    // history.
    if (!open_ || open_->project()->loopDurationMs == millis) return;
    // The fixed merge key lets the many values of one drag become a single step to undo.
    edit(ops::ProjectUpdate{ProjectFields{.loopDurationMs = open_->project()->loopDurationMs},
                            ProjectFields{.loopDurationMs = millis}},
         std::string("project:loop"));
}

void EditorController::addArtboard(const ArtboardFormat& format) {
    if (tasks_.running() && waitingForTask([=, this] { addArtboard(format); })) return;
    if (!open_) return;
    guard([&] {
        const Project& p = *open_->project();
        // The new artboard starts with the primary one's background, so it matches the design from
        // the start.
        Artboard artboard = makeArtboard(format, primaryArtboard(p)->background);
        artboard.name = formatLabel(format);
        // Copied before the artboard is moved into the step below, as it is needed afterwards to
        // find it.
        const std::string id = artboard.id;
        // The position is the present count, which puts it last: with two artboards, at index 2.
        edit(ops::ArtboardAdd{ArtboardPtr::make(std::move(artboard)),
                              static_cast<long long>(p.artboards.size())});
        // edit shows its own failures instead of throwing them, so reaching this line does not
        // prove the artboard was added. Only one that is really there is made active.
        if (findArtboard(*open_->project(), id)) setActiveArtboard(id);
    });
}

void EditorController::removeArtboard(const std::string& id) {
    if (tasks_.running() && waitingForTask([=, this] { removeArtboard(id); })) return;
    if (!open_) return;
    guard([&] {
        const Project& p = *open_->project();
        const auto position = artboardPosition(p, id);
        // An unknown id is ignored, and so is the primary artboard: other code here takes for
        // granted that a project has one.
        if (!position || id == p.primaryArtboardId) return;
        // Moved before the edit, so the state that edit publishes no longer points to the artboard
        // being removed.
        if (activeArtboardId_ == id) activeArtboardId_ = p.primaryArtboardId;
        // The step carries the artboard and where it stood: the second of three goes with position
        // 1.
        edit(ops::ArtboardRemove{p.artboards[*position], static_cast<long long>(*position)});
    });
}

void EditorController::updateArtboard(const std::string& id,
                                      const std::function<void(Artboard&)>& changes) {
    if (tasks_.running() && waitingForTask([=, this] { updateArtboard(id, changes); })) return;
    if (!open_) return;
    guard([&] {
        const auto* before = findArtboard(*open_->project(), id);
        if (!before) return;
        // The changes are made to a copy. If they throw, guard shows the error and the project has
        // not been touched, and the step gets both the old and the new artboard.
        Artboard after = **before;
        changes(after);
        edit(ops::ArtboardUpdate{id, *before, ArtboardPtr::make(std::move(after))});
    });
}

void EditorController::setPrimaryArtboard(const std::string& id) {
    if (tasks_.running() && waitingForTask([=, this] { setPrimaryArtboard(id); })) return;
    if (!open_) return;
    guard([&] {
        const Project& p = *open_->project();
        // Choosing the present primary artboard or one that does not exist records no step.
        if (p.primaryArtboardId == id || !findArtboard(p, id)) return;
        edit(ops::ArtboardSetPrimary{p.primaryArtboardId, id});
    });
}

// Undoes one step as a task. The task is not awaited, so the call can return to the interface at
// once.
void EditorController::undo() {
    if (tasks_.running() && waitingForTask([this] { undo(); })) return;
    if (!open_) return;
    task([this]() -> Async<bool> {
        // The thumbnail follows the project back, as it follows every edit.
        if (open_->undo()) restartThumbnailTimer();
        co_return true;
    });
}

void EditorController::redo() {
    if (tasks_.running() && waitingForTask([this] { redo(); })) return;
    if (!open_) return;
    task([this]() -> Async<bool> {
        // redo answers false when there was nothing to redo, and the thumbnail is then left alone.
        if (open_->redo()) restartThumbnailTimer();
        co_return true;
    });
}

// Gathers the names a new project should not repeat. A name may appear twice, once from the recent
// list and once from Drive.
Async<std::vector<std::string>> EditorController::takenNames() {
    std::vector<std::string> names;
    for (const auto& r : recents_) names.push_back(r.name);
    // And the project files in the Drive folder, when signed in.
    for (auto& name : co_await driveProjectNames()) names.push_back(std::move(name));
    co_return names;
}

// Puts the open project in the recent list with its present name and location. Safe to call again
// for the same project after each save, thumbnail or opening.
void EditorController::remember() {
    if (!open_) return;
    const Project& p = *open_->project();
    try {
        // The list is read again instead of reusing recents_, so entries stored since it was last
        // read are not overwritten with an older list.
        recents_ =
            withRemembered(host_.loadRecents(), makeRecentEntry(p.id, p.name, p.storage, now()));
        host_.saveRecents(recents_);
    } catch (const std::exception&) {
        // The list is a convenience; failing to keep it must not fail the user's action.
    }
    emit stateChanged();
}

void EditorController::forgetRecent(const std::string& projectId) {
    if (tasks_.running() && waitingForTask([=, this] { forgetRecent(projectId); })) return;
    task([this, projectId]() -> Async<bool> {
        // Not caught here, unlike in remember: the user asked for this change, so a failure must
        // be heard of.
        recents_ = withoutProject(host_.loadRecents(), projectId);
        host_.saveRecents(recents_);
        co_return true;
    });
}

// Makes the given project the open one, or leaves none open when given null. The timers and Drive
// stop first, because their callbacks work on the project being replaced. The incoming project's
// lock must already be in incomingLock_. Nothing is published here.
void EditorController::adopt(std::unique_ptr<OpenProject> open) {
    thumbnailTimer_->stop();
    if (commitTimer_) commitTimer_->stop();
    stopDrive();
    open_ = std::move(open);
    // Opening is not an edit. A project opened at sequence 42 starts with 42 noted, so the first
    // publish does not send it to Drive; the upload on opening is decided in afterOpening.
    syncedSeq_ = open_ ? open_->currentSeq() : 0;
    // The old project's lock goes only once nothing of it can write any more.
    lock_ = open_ ? std::move(incomingLock_) : nullptr;
    incomingLock_.reset();
    selection_.clear();
    activeArtboardId_ = open_ ? open_->project()->primaryArtboardId : std::string();
}

// The project being left is flushed (an entry still open to merging is stored) and closed
// before anything else touches the store: opening its own file again must find the store
// complete and no one left to write over it. A failed flush keeps it open and stops the open.
Async<std::optional<EditorController::LeftProject>> EditorController::closeCurrent() {
    if (!open_) co_return std::nullopt;
    // Its last edits go up before it is left, so another device opening it next finds them.
    if (drivePending()) co_await driveFlushed();
    open_->close();
    // Copied out before adopt destroys the project. This is what restore needs to bring it back.
    LeftProject left{open_->project()->id, open_->project()->storage};
    adopt(nullptr);
    co_return left;
}

// After a failed open: the project that was left comes back as its working copy holds it.
Async<void> EditorController::restore(LeftProject left) {
    // Failures stay inside this method, so the error that stopped the opening is the one openWith
    // goes on to report.
    try {
        // adopt(nullptr) let go of this project's lock when it was left, so it has to be taken
        // again before its working copy is opened.
        incomingLock_ = host_.lockWorkspace(left.id);
        if (auto back = OpenProject::reopen(left.location, optionsFor(left.id))) {
            // reopen gives null when there is no working copy to open. Nothing is adopted then and
            // the editor stays without a project.
            adopt(std::move(back));
            co_await loadImages();
            // Its Drive copy is followed again; an upload soon covers anything left pending.
            attachDrive(true);
        }
    } catch (const std::exception&) {
        // Its working copy is complete on disk; it can be opened again from the list.
    }
}

// Every way of opening or creating a project here goes through this method; makeOpen is the part
// that differs. It must take the workspace lock into incomingLock_ and return the new project, or
// throw. It runs only once the old project has been closed, so it may open that same project's
// file.
Async<void> EditorController::openWith(MakeOpen makeOpen) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, makeOpen] { return openWith(makeOpen); });
        co_return co_await later;
    }
    auto pending = task([this, makeOpen]() -> Async<bool> {
        const auto left = co_await closeCurrent();
        // Cleared before makeOpen runs, because takeOver sets it when the working copy turns out
        // to be ahead. A value left from the previous opening would cause a needless upload.
        copyWasAhead_ = false;
        std::unique_ptr<OpenProject> opened;
        std::exception_ptr failure;
        try {
            opened = co_await makeOpen();
        } catch (...) {
            // Kept for later because a coroutine cannot co_await inside a catch block, and
            // bringing the old project back needs to.
            failure = std::current_exception();
        }
        if (failure) {
            // The failed opening may hold the lock of the very project that was left, as when its
            // own file was picked again. It is let go before restore asks for it.
            incomingLock_.reset();
            if (left) co_await restore(*left);
            // Thrown again only after the old project is back, so the task still ends as failed.
            std::rethrow_exception(failure);
        }
        adopt(std::move(opened));
        co_await afterOpening();
        // Counted only when the opening got this far, not when it failed and the old project came
        // back.
        ++openings_;
        co_return true;
    });
    co_await pending;
}

// Reads, decodes and hands over one image at a time, so the encoded bytes of the whole project are
// not in memory together. An image that cannot be read or decoded is skipped and the rest still
// load.
Async<void> ImagesPort::loadImages(std::vector<ImageSource> images) {
    for (const auto& [id, read] : images) {
        const auto bytes = read();
        if (!bytes) continue;
        if (auto decoded = co_await decodeImage(*bytes)) putImage(id, *decoded);
    }
}

Async<void> EditorController::loadImages() {
    if (!open_) co_return;
    std::vector<EditorHost::ImageSource> images;
    // Only a way to read each image is passed on; the bytes are fetched when the host calls it.
    // The closure has its own store and id, so it does not depend on this loop or on the project
    // object.
    for (const auto& [id, asset] : *open_->project()->assets)
        images.emplace_back(id, [store = open_->store(), id = id] { return readAsset(store, id); });
    co_await host_.loadImages(std::move(images));
}

Async<void> EditorController::afterOpening() {
    co_await loadImages();
    // A project that is not on Drive yet, or whose working copy holds edits its Drive copy
    // lacks, goes up after the debounce.
    const bool onDrive = open_ && std::holds_alternative<DriveLocation>(open_->project()->storage);
    // A Drive project whose working copy adds nothing is followed without uploading. A project in
    // a file, one never saved, or one with extra local edits has its first upload scheduled.
    attachDrive(!onDrive || copyWasAhead_);
    remember();
}

Async<std::unique_ptr<OpenProject>> EditorController::startNewProject(
    const ArtboardFormat* format, std::optional<std::string> wantedName) {
    NewProjectOptions options;
    if (format) {
        options.ratio = format->ratio;
        // A square has no meaningful orientation, so it is always stored as vertical. Without a
        // format the defaults of NewProjectOptions apply.
        options.orientation = format->square ? Orientation::Vertical : format->orientation;
    }
    // The taken names are asked for at this moment, which may wait for Drive. If the wanted name
    // is among them, uniqueProjectName has to find another.
    options.name = uniqueProjectName(wantedName, co_await takenNames());
    options.now = now();
    Project project = newProject(options);
    const std::string id = project.id;
    // The lock comes before start, which is what creates the project over this id's store.
    incomingLock_ = host_.lockWorkspace(id);
    co_return OpenProject::start(std::move(project), optionsFor(id));
}

// Only the pointer is passed along, so the format must stay valid until the opening has run, which
// may be after another task has finished. Null means no particular format.
Async<void> EditorController::create(const ArtboardFormat* format,
                                     std::optional<std::string> name) {
    return openWith([this, format, name] { return startNewProject(format, name); });
}

Async<void> EditorController::openFile() {
    if (tasks_.running()) {
        auto later = afterTask<void>([this] { return openFile(); });
        co_return co_await later;
    }
    std::optional<std::string> path;
    try {
        // The dialog is awaited outside any task, so the editor is not held busy while the user
        // chooses.
        path = co_await host_.pickProjectFile();
    } catch (const std::exception& e) {
        setError(e);
    }
    // No path means the dialog was cancelled or failed. A task begun while it was open is no
    // problem here: openWith waits for it.
    if (path) co_await openLocalFile(*path);
}

Async<void> EditorController::openLocalFile(std::string path) {
    return openWith([this, path] { return openFromFile(path); });
}

Async<std::unique_ptr<OpenProject>> EditorController::openFromFile(std::string path) {
    ProjectBundle bundle = co_await host_.readProjectBundle(path);
    // The path is used twice: as the location the project will have and as the text that names the
    // file in the log.
    co_return takeOver(std::move(bundle), LocalLocation{path}, path, LocalEdits::Keep);
}

// Decides what opens when a bundle arrives and this device may already have a working copy of the
// same project. Keep opens a copy that is ahead; Discard ignores the copy without reading it; the
// remaining choice opens the bundle but first saves local edits as another project. With a copy at
// steps 1 to 7 and a bundle at 1 to 5, Keep returns the copy, with steps 6 and 7.
std::unique_ptr<OpenProject> EditorController::takeOver(ProjectBundle bundle,
                                                        StorageLocation location,
                                                        const std::string& from,
                                                        LocalEdits localEdits) {
    const std::string id = bundle.manifest.projectId;
    // Before anything reads or writes its working copy.
    incomingLock_ = host_.lockWorkspace(id);
    std::unique_ptr<OpenProject> copy;
    if (localEdits != LocalEdits::Discard) {
        try {
            // Null when this device has no working copy, and then the bundle is opened without any
            // comparison.
            copy = OpenProject::reopen(location, optionsFor(id));
        } catch (const std::exception& e) {
            // A working copy that cannot be read must not stand between the user and a good
            // file. It is kept aside, never deleted, and the log says where.
            const std::string aside = host_.setAsideWorkspace(id);
            host_.log("La copia de trabajo del proyecto " + id + " estaba dañada (" + e.what() +
                      "); se ha apartado en " + aside + " y se abre " + from);
        }
    }
    if (copy) {
        switch (relateHistories(copy->history().entries(), bundle.history)) {
            case HistoryRelation::CopyAhead:
                // Edits made after the copy was last written elsewhere live only here.
                if (localEdits == LocalEdits::Keep) {
                    // Tells afterOpening that the copy holds steps its source lacks, so that they
                    // are uploaded.
                    copyWasAhead_ = true;
                    return copy;
                }
                setAsideRecovered(*copy);
                break;
            case HistoryRelation::Diverged:
                // Both went their own way: the copy's edits are kept as a project of their own
                // before the incoming copy takes the working copy over.
                setAsideRecovered(*copy);
                break;
            case HistoryRelation::Same:
            // In both cases the bundle already has everything the copy has, so replacing the copy
            // loses no step.
            case HistoryRelation::FileAhead:
                break;
        }
        // Let go before fromBundle takes over the same project's store, so two objects do not work
        // on it at once.
        copy.reset();
    }
    return OpenProject::fromBundle(std::move(bundle), std::move(location), optionsFor(id));
}

// Saves the working copy as a separate project on this device. It must run before the bundle
// replaces that copy, since it reads the entries from the copy's own store.
void EditorController::setAsideRecovered(const OpenProject& copy) {
    // The whole working copy under a new id, renamed by one more step of its history, so every
    // earlier step can still be undone; the document includes that step, so nothing is replayed
    // when it is opened.
    Project recovered = storedForm(*copy.project());
    // The old id stays with the incoming project. Sharing it would make both use the same store.
    recovered.id = newId();
    const ops::ProjectUpdate rename{ProjectFields{.name = recovered.name},
                                    ProjectFields{.name = recoveredCopyName(recovered.name)}};
    recovered = apply(recovered, rename);
    recovered.updatedAt = now();
    std::vector<HistoryEntry> history = copy.history().entries();
    // If the copy stands at sequence 12, the rename is step 13. It has no merge key, so it stays a
    // step of its own.
    history.push_back(HistoryEntry{copy.currentSeq() + 1, now(), EntryKind::Do, label(rename),
                                   rename, std::nullopt, std::nullopt});
    Manifest manifest = copy.manifest();
    manifest.projectId = recovered.id;
    // The document and the manifest must give the same number as the last step. With 13 in both,
    // opening finds the rename already included.
    manifest.snapshotSeq = history.back().seq;
    manifest.updatedAt = now();
    const ProjectStore& from = copy.store();
    host_.storeFor(recovered.id).replaceWith([&](ProjectStore& store) {
        for (const auto& name : from.listAll("")) {
            // These three are written anew below with the new id, name and history. The other
            // entries, images among them, are copied as they are.
            if (name == kDocumentEntry || name == kManifestEntry || name == kHistoryEntry) continue;
            if (auto bytes = from.read(name)) store.write(name, *bytes);
        }
        store.write(kHistoryEntry, toBytes(writeHistoryLines(history)));
        Json document = toJson(recovered);
        // Written into the document as well, so it agrees with the manifest stored beside it.
        document["snapshotSeq"] = manifest.snapshotSeq;
        store.write(kDocumentEntry, toBytes(dumpCompact(document)));
        store.write(kManifestEntry, toBytes(dumpIndented(toJson(manifest))));
    });
    try {
        // Listed as unsaved because it has no file or Drive copy of its own yet, only this working
        // copy.
        recents_ = withRemembered(host_.loadRecents(), makeRecentEntry(recovered.id, recovered.name,
                                                                       UnsavedLocation{}, now()));
        host_.saveRecents(recents_);
    } catch (const std::exception&) {
        // It is in the list of projects on this device all the same.
    }
    host_.log("La copia de trabajo del proyecto " + copy.project()->id +
              " tenía cambios que el archivo no tiene; se ha guardado como el proyecto " +
              recovered.id);
    // The name can be read without a test here: the rename above gave the project one, and
    // recoveredCopyName never returns an empty text.
    state_.notice =
        "Tu copia de trabajo tenía cambios que no están en el archivo. La hemos "
        "guardado aparte como «" +
        *recovered.name + "».";
}

// Asks for a path and then saves there. It gives false when no project is open, the dialog is
// cancelled or fails, or the save fails.
Async<bool> EditorController::saveAs() {
    if (tasks_.running()) {
        auto later = afterTask<bool>([this] { return saveAs(); });
        co_return co_await later;
    }
    if (!open_) co_return false;
    std::optional<std::string> path;
    try {
        const auto& name = open_->project()->name;
        const std::string suggested = name ? *name : std::string(kUntitledName);
        path = co_await host_.pickSaveLocation(suggested);
    } catch (const std::exception& e) {
        setError(e);
    }
    // The project may have been closed while the dialog was open.
    if (!path || !open_) co_return false;
    // A task may have begun while the dialog was open. What waits now is saveTo with the chosen
    // path, so the user is not asked a second time.
    if (tasks_.running()) {
        auto later = afterTask<bool>([this, path] { return saveTo(*path); });
        co_return co_await later;
    }
    co_return co_await saveTo(*path);
}

Async<bool> EditorController::saveTo(std::string path) {
    auto pending = task([this, path]() -> Async<bool> {
        // Written before the location changes, so a failed write leaves the project pointing where
        // it was.
        writeFile(path);
        // A project that lives on Drive keeps its Drive location, and the file is then just a copy
        // of it. Otherwise the file becomes its home and is up to date from here on.
        if (!std::holds_alternative<DriveLocation>(open_->project()->storage)) {
            open_->setLocation(LocalLocation{path});
            fileBehind_ = false;
        }
        remember();
        co_return true;
    });
    const auto done = co_await pending;
    // The result is empty when the task failed, which counts as not saved.
    co_return done.value_or(false);
}

// Marks a save point and brings the project's other copies up to date with it: Drive first, then
// its local file, then the thumbnail. It gives none both when nothing changed and when the save
// failed.
Async<std::optional<SavePoint>> EditorController::saveVersion(std::optional<std::string> label) {
    if (tasks_.running()) {
        auto later =
            afterTask<std::optional<SavePoint>>([this, label] { return saveVersion(label); });
        co_return co_await later;
    }
    if (!open_) co_return std::nullopt;
    auto pending = task([this, label]() -> Async<std::optional<SavePoint>> {
        std::optional<PreviewImage> preview;
        try {
            preview = host_.renderVersionPreview(*open_->project());
        } catch (const std::exception&) {
            // A save point without a preview is still a save point.
        }
        std::string text = label ? trimmed(*label) : std::string();
        // A missing or blank label is replaced by one with the time of day.
        if (text.empty()) text = "Guardado " + formatTimeOfDay(now());
        auto point = open_->saveVersion(text, SaveVersionOptions{std::nullopt, std::move(preview)});
        const auto* local = std::get_if<LocalLocation>(&open_->project()->storage);
        // Nothing changed since the last save point: done, unless that save point's file write
        // failed, in which case the file is written now.
        if (!point && !(fileBehind_ && local && !open_->savePoints().empty()))
            co_return std::nullopt;
        // A save point goes to Drive at once.
        co_await driveFlushed();
        if (local) {
            // If writeFile throws, the flag stays set. The next save then writes the file even
            // though no new save point is made, so a full disk is made good by pressing save
            // again.
            fileBehind_ = true;  // until the write below succeeds
            writeFile(local->path);
            fileBehind_ = false;
        }
        try {
            host_.updateThumbnail(*open_);
        } catch (const std::exception&) {
            // A stale thumbnail is no reason to fail the save.
        }
        remember();
        // With no new point, this line is reached only after a file write that was owed. The last
        // save point is the one the file now holds, so it is returned; the test above made sure
        // there is one.
        co_return point ? point : std::optional<SavePoint>(open_->savePoints().back());
    });
    auto result = co_await pending;
    // There are two levels: the outer is empty when the task failed, the inner when nothing had
    // changed. Both come out as none here, and pressSave tells them apart by the error.
    co_return result ? *result : std::nullopt;
}

Async<EditorController::SaveOutcome> EditorController::pressSave() {
    if (tasks_.running()) {
        auto later = afterTask<SaveOutcome>([this] { return pressSave(); });
        co_return co_await later;
    }
    if (!open_) co_return SaveOutcome::NoProject;
    // Without a file or an account the project has nowhere to go but this device, so the user is
    // asked. An unsaved project with an account goes on, as Drive can receive it.
    if (std::holds_alternative<UnsavedLocation>(open_->project()->storage) && !account_)
        co_return SaveOutcome::AskWhereToSave;
    if (co_await saveVersion()) co_return SaveOutcome::SavePointMarked;
    // saveVersion gives none for two reasons. An error in the state means it failed; without one
    // there was nothing new to save.
    co_return state_.error ? SaveOutcome::Failed : SaveOutcome::NothingChanged;
}

Async<void> EditorController::restoreVersion(std::string id) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, id] { return restoreVersion(id); });
        co_return co_await later;
    }
    if (!open_) co_return;
    auto pending = task([this, id]() -> Async<bool> {
        // As with undo, the thumbnail is redone only when the restore really changed the project.
        if (open_->restoreVersion(id)) restartThumbnailTimer();
        co_return true;
    });
    co_await pending;
}

void EditorController::writeFile(const std::string& path) {
    // Packed as it is written: the images go from the working copy to the file one at a time.
    host_.writeProjectFileFrom(path, [&](const ByteSink& sink) { open_->packTo(sink); });
}

// Writes a file without making it the project's home. Unlike saveTo, it leaves the location, the
// owed file write and the recent list alone.
Async<bool> EditorController::writeCopy(std::string path) {
    if (tasks_.running()) {
        auto later = afterTask<bool>([this, path] { return writeCopy(path); });
        co_return co_await later;
    }
    if (!open_) co_return false;
    auto pending = task([this, path]() -> Async<bool> {
        writeFile(path);
        co_return true;
    });
    const auto done = co_await pending;
    co_return done.value_or(false);
}

// Gives the project's container as bytes, or none when no project is open or packing failed.
Async<std::optional<Bytes>> EditorController::packProject() {
    if (tasks_.running()) {
        auto later = afterTask<std::optional<Bytes>>([this] { return packProject(); });
        co_return co_await later;
    }
    if (!open_) co_return std::nullopt;
    co_return co_await task([this]() -> Async<Bytes> { co_return open_->pack(); });
}

Async<void> EditorController::renameVersion(std::string id, std::string label) {
    if (tasks_.running()) {
        auto later = afterTask<void>([=, this] { return renameVersion(id, label); });
        co_return co_await later;
    }
    if (!open_) co_return;
    auto pending = task([this, id, label]() -> Async<bool> {
        open_->renameVersion(id, label);
        co_return true;
    });
    co_await pending;
}

Async<void> EditorController::deleteVersion(std::string id) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, id] { return deleteVersion(id); });
        co_return co_await later;
    }
    if (!open_) co_return;
    auto pending = task([this, id]() -> Async<bool> {
        open_->deleteVersion(id);
        co_return true;
    });
    co_await pending;
}

Async<std::optional<ExportResult>> EditorController::exportArtboard(ExportRequest request,
                                                                    std::string label,
                                                                    ExportProgressFn progress) {
    if (tasks_.running()) {
        auto later = afterTask<std::optional<ExportResult>>(
            [=, this] { return exportArtboard(request, label, progress); });
        co_return co_await later;
    }
    if (!open_) co_return std::nullopt;
    // The export reads a snapshot: edits made while frames are drawn do not tear the file.
    const ProjectPtr project = open_->project();
    // Capturing by reference works because this coroutine awaits the task: its parameters and the
    // snapshot live in its frame until the export ends.
    auto result =
        co_await task([&] { return exports_.exportArtboard(project, request, label, progress); });
    // The outer level is empty when the task failed, the inner when the export itself gave no
    // result. The caller sees none for both.
    co_return result ? std::move(*result) : std::nullopt;
}

std::optional<VersionPreview> EditorController::readVersionPreview(const std::string& id) const {
    if (!open_) return std::nullopt;
    try {
        return open_->readVersionPreview(id);
    } catch (const std::exception&) {
        return std::nullopt;  // a preview that cannot be read is shown as none
    }
}

// Puts an image file's bytes in the project's store and its pixels with the host, and returns the
// asset. It records no step, so the caller must add the asset to the project. It runs inside a
// caller's task with a project open.
Async<EditorController::StoredImage> EditorController::storeImage(std::string path) {
    const Bytes bytes = co_await host_.readImageFile(path);
    auto image = co_await host_.decodeImage(bytes);
    // Tested before anything is stored, so a file that is not a usable image leaves nothing
    // behind.
    if (!image) throw MurafelError("Esa imagen no se pudo decodificar");
    const DecodedImage decoded = *image;
    Asset asset;
    // New at each call, so adding the same file twice gives two separate assets.
    asset.id = newId();
    asset.path = "assets/" + asset.id;
    asset.mimeType = mimeTypeForFileName(path);
    asset.width = decoded.width;
    asset.height = decoded.height;
    asset.byteSize = static_cast<long long>(bytes.size());
    // Only the file's own name is recorded, not the folders it came from.
    asset.source = UserFileSource{baseName(path)};
    host_.putImage(asset.id, decoded);
    // The bytes are stored before the caller records the asset, so no step refers to an image the
    // store lacks.
    open_->putAsset(asset.id, bytes);
    co_return StoredImage{AssetPtr::make(std::move(asset)), decoded};
}

Async<std::string> EditorController::addImageFile(std::string path, std::optional<Point> point) {
    const auto [asset, decoded] = co_await storeImage(path);
    // The asset comes before the element that uses it. These edits go to open_ directly, so a
    // failure throws and ends the task instead of being shown by edit().
    open_->edit(ops::AssetAdd{asset});
    const Project& p = *open_->project();
    // 1600 by 800 gives 2. A height of zero would divide by zero, so such an image is treated as
    // square.
    const double imageAspect =
        decoded.height > 0 ? static_cast<double>(decoded.width) / decoded.height : 1;
    Element element = makeImageElement(asset->id, imageAspect, aspect(*primaryArtboard(p)), 0.7,
                                       {.name = imageNameFromFile(path)});
    // The image is centred on the point: with x at 0.5 and a width of 0.4, the box starts at 0.3.
    // Without a point it keeps the place makeImageElement gave it.
    if (point) {
        element.box.x = point->x - element.box.width / 2;
        element.box.y = point->y - element.box.height / 2;
    }
    const std::string id = element.id;
    // Added at the end of the elements: with three there already, at index 3.
    open_->edit(
        ops::ElementAdd{share(std::move(element)), static_cast<long long>(p.elements.size())});
    // Selected only once the element is in the project, because publish removes ids it cannot find
    // there.
    selection_ = {id};
    restartThumbnailTimer();
    co_return id;
}

// None stands for a cancelled dialog as well as a failed one. The failure has already been shown,
// so callers just stop.
Async<std::optional<std::string>> EditorController::pickImage() {
    try {
        co_return co_await host_.pickImageFile();
    } catch (const std::exception& e) {
        setError(e);
    }
    co_return std::nullopt;
}

Async<void> EditorController::addImage() {
    if (tasks_.running()) {
        auto later = afterTask<void>([this] { return addImage(); });
        co_return co_await later;
    }
    if (!open_) co_return;
    const auto path = co_await pickImage();
    // The project can be closed while the dialog is open, so it is tested again. addImageAt then
    // waits for a task that may have started in the meantime.
    if (!path || !open_) co_return;
    co_await addImageAt(*path, std::nullopt);
}

Async<void> EditorController::addImageAt(std::string path, std::optional<Point> point) {
    if (tasks_.running()) {
        auto later = afterTask<void>([=, this] { return addImageAt(path, point); });
        co_return co_await later;
    }
    if (!open_) co_return;
    auto pending = task([this, path, point] { return addImageFile(path, point); });
    co_await pending;
}

Async<std::optional<std::string>> EditorController::addBackgroundImage(std::string artboardId) {
    if (tasks_.running()) {
        auto later = afterTask<std::optional<std::string>>(
            [this, artboardId] { return addBackgroundImage(artboardId); });
        co_return co_await later;
    }
    if (!open_) co_return std::nullopt;
    const auto path = co_await pickImage();
    // The artboard is looked up again after the dialog, since it may have been removed or its
    // project closed while the user was choosing.
    if (!path || !open_ || !findArtboard(*open_->project(), artboardId)) co_return std::nullopt;
    if (tasks_.running()) co_return std::nullopt;
    auto pending = task([this, path = *path, artboardId]() -> Async<std::string> {
        const AssetPtr asset = (co_await storeImage(path)).asset;
        // Taken after the image is stored, so the step starts from the artboard as it is then and
        // not from one read before the waiting.
        const ArtboardPtr before = *findArtboard(*open_->project(), artboardId);
        Artboard after = *before;
        after.background =
            ImageBackground{asset->id, ImageFit::Cover, ImageEffects{}, std::nullopt};
        // One batch makes one step: undoing it takes away both the new background and its asset.
        open_->edit(ops::Batch{
            "Fondo de imagen",
            {ops::AssetAdd{asset},
             ops::ArtboardUpdate{artboardId, before, ArtboardPtr::make(std::move(after))}}});
        restartThumbnailTimer();
        co_return asset->id;
    });
    co_return co_await pending;
}

// Gathers what is known about projects from this device's working copies, the recent list and
// Drive. A source that fails is left out or counted as unconfirmed, so the list can still be
// shown.
Async<std::vector<InventoryEntry>> EditorController::loadInventory() {
    std::vector<ProjectSummary> summaries;
    try {
        for (const auto& id : host_.listWorkspaces())
            if (auto summary = readProjectSummary(host_.storeFor(id)))
                summaries.push_back(*summary);
    } catch (const std::exception&) {
        // A working area that cannot be listed still leaves the projects known from elsewhere.
    }
    std::vector<RecentEntry> recents;
    try {
        recents = host_.loadRecents();
    } catch (const std::exception&) {
    }
    // None means there is no Drive here at all; an empty set of links means there is, but none
    // could be read.
    std::optional<DriveLinks> links;
    std::optional<DriveFileIds> confirmed;
    if (DriveHost* host = host_.drive()) {
        try {
            links = host->links().all();
        } catch (const std::exception&) {
            links = DriveLinks{};
        }
        // Without an account, or when Drive cannot be listed, every Drive copy is unverified.
        if (account_) {
            const DriveListing listing = co_await listDriveProjects();
            if (!listing.error) {
                // An empty set and none differ: empty says Drive was listed and has no projects,
                // while none says it could not be asked. Only a listing without error gets this
                // far.
                confirmed = DriveFileIds{};
                for (const auto& p : listing.projects) confirmed->insert(p.fileId);
            }
        }
    }
    co_return buildInventory(summaries, recents, links, confirmed);
}

// A project in a file is opened from that file. For the others the entry gives only an id, a name
// and perhaps a Drive file, and openKnown finds the best copy among them.
Async<void> EditorController::openRecent(RecentEntry entry) {
    if (const auto* file = std::get_if<RecentInFile>(&entry.location)) {
        co_await openLocalFile(file->path);
        co_return;
    }
    InventoryEntry known;
    known.projectId = entry.projectId;
    known.name = entry.name;
    if (const auto* drive = std::get_if<RecentInDrive>(&entry.location))
        known.copies.driveFileId = drive->fileId;
    co_await openKnown(known);
}

// Opens a project from the first place that has it: its Drive copy, then the working copy, then
// its local file.
Async<void> EditorController::openKnown(InventoryEntry entry) {
    if (tasks_.running()) {
        auto later = afterTask<void>([this, entry] { return openKnown(entry); });
        co_return co_await later;
    }
    // Shared between the opening, which sets it, and the code after it. It tells a project that is
    // nowhere to be found from one whose opening failed for another reason.
    auto gone = std::make_shared<bool>(false);
    auto pending = openWith([this, entry, gone]() -> Async<std::unique_ptr<OpenProject>> {
        // The Drive copy first (this device's edits it lacks are kept); when it cannot be had,
        // what this device holds.
        std::exception_ptr driveFailure;
        if (entry.copies.driveFileId && account_ && host_.drive()) {
            std::unique_ptr<OpenProject> fromDrive;
            try {
                fromDrive = co_await openFromDrive(*entry.copies.driveFileId, LocalEdits::Keep);
            } catch (...) {
                driveFailure = std::current_exception();
                // The attempt may have locked this project before failing. The lock is let go so
                // that the next step can take it for the same id.
                incomingLock_.reset();
            }
            if (fromDrive) co_return fromDrive;
        }
        // The id comes from a list, so it is checked before it is used to name a workspace.
        if (isValidProjectId(entry.projectId)) {
            incomingLock_ = host_.lockWorkspace(entry.projectId);
            if (auto copy = OpenProject::reopen(UnsavedLocation{}, optionsFor(entry.projectId)))
                co_return copy;
            // There is no working copy behind this lock. It is dropped because openFromFile takes
            // its own, perhaps for the same project.
            incomingLock_.reset();
        }
        if (entry.copies.localPath) co_return co_await openFromFile(*entry.copies.localPath);
        // When Drive failed and nothing is held here, the project may well still exist. The Drive
        // error is reported and the entry stays in the list.
        if (driveFailure) std::rethrow_exception(driveFailure);
        *gone = true;
        throw MurafelError("«" + entry.name + "» ya no está en este dispositivo");
    });
    co_await pending;
    // The task has already reported the error. Only a project known to be gone is taken off the
    // recent list.
    if (*gone) {
        guard([&] {
            recents_ = withoutProject(host_.loadRecents(), entry.projectId);
            host_.saveRecents(recents_);
        });
    }
}

// Removes the chosen copies of a project. Drive goes first, and a failure stops the rest, so the
// recent entry is still there to try again from.
Async<void> EditorController::deleteProject(InventoryEntry entry, DeleteChoices choices) {
    if (tasks_.running()) {
        auto later = afterTask<void>([=, this] { return deleteProject(entry, choices); });
        co_return co_await later;
    }
    co_await task([&]() -> Async<bool> {
        const bool dropsOpenCopy =
            choices.workspace || (choices.drive && entry.copies.driveFileId.has_value());
        // Deleting only the local file leaves an open project open. When its working copy or Drive
        // copy goes, the project is dropped without closing it, and its lock with it, so that the
        // lock below can be taken.
        if (open_ && open_->project()->id == entry.projectId && dropsOpenCopy) {
            // Its copies are going: nothing of it is to be stored or uploaded any more.
            adopt(nullptr);
            activeArtboardId_.clear();
            drive_.status.reset();
        }
        if (choices.drive && entry.copies.driveFileId) {
            if (DriveHost* host = host_.drive()) {
                // Without an account the file on Drive cannot be reached, and only this device's
                // link to it is forgotten. With one, a failed trash throws and the link stays.
                if (account_)
                    co_await Async<DriveFile>::fromCallbacks([&](auto done, auto failed) {
                        host->service().trash(account_, *entry.copies.driveFileId, done, failed);
                    });
                try {
                    host->links().forgetFile(*entry.copies.driveFileId);
                } catch (const std::exception&) {
                }
            }
        }
        // A working copy open in another window is not pulled from under it.
        const auto lock = choices.workspace && isValidProjectId(entry.projectId)
                              ? host_.lockWorkspace(entry.projectId)
                              : nullptr;
        // Reached only with the workspace lock in hand, when one was asked for. The lock lasts
        // until the task ends, so it also covers the deletion of the workspace.
        if (choices.local && entry.copies.localPath)
            host_.deleteProjectFile(*entry.copies.localPath);
        if (choices.workspace) host_.deleteWorkspace(entry.projectId);
        // The entry goes whichever copies were chosen. The list is read again first, so entries
        // stored since are kept.
        recents_ = withoutProject(host_.loadRecents(), entry.projectId);
        host_.saveRecents(recents_);
        co_return true;
    });
}

// Each call starts the delay again, so a run of edits leads to one thumbnail, drawn after the last
// of them.
void EditorController::restartThumbnailTimer() {
    thumbnailTimer_->start(kThumbnailDelay, [this] { onThumbnailTimer(); });
}

void EditorController::onThumbnailTimer() {
    if (tasks_.running() && waitingForTask([this] { onThumbnailTimer(); })) return;
    if (!open_) return;
    try {
        host_.updateThumbnail(*open_);
    } catch (const std::exception&) {
        return;  // not remembered this time, and nothing reported
    }
    // Skipped when drawing failed. Otherwise the recent entry is renewed too, which picks up a
    // name changed since.
    remember();
}

// Stores an entry still open to merging at once, without waiting for the commit timer. A failure
// is shown and not thrown.
void EditorController::flush() {
    // Not kept for after a running task: the window may be closing.
    if (!open_) return;
    guard([&] { open_->flush(); });
}

}  // namespace murafel
