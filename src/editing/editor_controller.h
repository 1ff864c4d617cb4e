#pragma once

// The one object through which the interface works on projects: it holds at most one open
// project, runs every user action as an edit or as a task, and publishes the state the screens
// draw from.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/keymap.h"
#include "document/manipulation.h"
#include "document/single_shot_timer.h"
#include "editing/drive_sync.h"
#include "editing/editor_host.h"
#include "editing/open_project.h"
#include "editing/parts/export_part.h"
#include "editing/parts/import_part.h"
#include "editing/task_queue.h"
#include "model/async.h"
#include "release/palette.h"
#include "release/search.h"
#include "storage/inventory.h"

namespace murafel {

struct UserMessage {
    std::string headline;
    std::string detail;
    std::string action;  // "retry", "signIn", "reopen", "update", "none"
    bool operator==(const UserMessage&) const = default;
};

// The generic message, or the error's own user texts when it carries them.
UserMessage userMessageFor(const std::exception& error);
UserMessage userMessageFor(const std::string& message);

struct EditorState {
    ProjectPtr project;  // null without an open project
    bool canUndo = false;
    bool canRedo = false;
    bool busy = false;
    std::optional<UserMessage> error;
    std::optional<std::string> errorText;  // the technical message of that failure, for logs
    std::vector<SavePoint> savePoints;
    bool dirtySinceSave = false;
    // A passing notice about the last task (a working copy kept aside, for example).
    std::optional<std::string> notice;
};

// The name an image element takes from its file's name.
std::string imageNameFromFile(const std::string& path);

inline constexpr Millis kThumbnailDelay{4000};

// How the working copy's history stands against a file's history of the same project.
enum class HistoryRelation {
    Same,       // the same entries
    FileAhead,  // the copy's entries begin the file's
    CopyAhead,  // the file's entries begin the copy's (a merged last step may have grown since)
    Diverged,   // each holds entries the other lacks
};
HistoryRelation relateHistories(const std::vector<HistoryEntry>& copy,
                                const std::vector<HistoryEntry>& file);

// "{name} (copia recuperada)".
std::string recoveredCopyName(const std::optional<std::string>& name);

class EditorController : public QObject {
    Q_OBJECT

  public:
    // `commitTimer` writes a step that was still open to merging once it is final, so a gesture
    // reaches the disk without waiting for the next edit.
    EditorController(EditorHost& host, std::string appVersion,
                     std::unique_ptr<SingleShotTimer> thumbnailTimer = makeQtTimer(),
                     std::function<Time()> clock = {},
                     std::unique_ptr<SingleShotTimer> commitTimer = makeQtTimer(),
                     QObject* parent = nullptr);
    ~EditorController() override;

    const EditorState& state() const { return state_; }
    long long revision() const { return revision_; }
    const std::vector<std::string>& selection() const { return selection_; }
    std::optional<std::string> selected() const;
    ArtboardPtr activeArtboard() const;
    const OpenProject* openProject() const { return open_.get(); }
    // How many times a project was created, opened or imported into: each shows the editor. A
    // failed open that brings the previous project back does not count.
    long long openings() const { return openings_; }
    // The open project's history, read in place: copying a long history into every published
    // state would make each edit cost as much as the whole session.
    const std::vector<HistoryEntry>& historyEntries() const;
    const std::vector<RecentEntry>& recents() const { return recents_; }
    void forgetRecent(const std::string& projectId);

    // Queued behind earlier edits; a failure sets the error and the queue goes on.
    void edit(const Op& op, std::optional<std::string> mergeKey = std::nullopt);

    void select(std::optional<std::string> id);
    void toggleSelect(const std::string& id);
    void setSelection(std::vector<std::string> ids);
    void setActiveArtboard(const std::string& id);

    void renameProject(const std::string& text);
    void setLoopDuration(double millis);
    void addArtboard(const ArtboardFormat& format);
    void removeArtboard(const std::string& id);
    void updateArtboard(const std::string& id, const std::function<void(Artboard&)>& changes);
    void setPrimaryArtboard(const std::string& id);
    void undo();
    void redo();

    // Tasks: busy while they run; a failure becomes the published error. A task runs as
    // asynchronous work: its steps that wait (a dialog, a file read, a download) let the
    // interface thread go on, and its result comes as the returned `Async` finishes (at once
    // when nothing had to wait). While one runs, every other call that changes or publishes
    // (an edit, a command, another task, a timer's save) waits its turn and runs, in order,
    // once it is over: nothing is published from the middle of a task.
    bool taskRunning() const { return tasks_.running(); }

    // A blank project, named `name` by the naming rule when one is given.
    Async<void> create(const ArtboardFormat* format = nullptr,
                       std::optional<std::string> name = std::nullopt);
    Async<void> openFile();
    Async<void> openLocalFile(std::string path);
    Async<bool> saveAs();
    Async<std::optional<SavePoint>> saveVersion(std::optional<std::string> label = std::nullopt);

    // The "Guardar" button: an unsaved project of a user not signed in asks where it should
    // live first; otherwise a save point is made ("Punto de guardado marcado" when it was).
    enum class SaveOutcome { NoProject, AskWhereToSave, SavePointMarked, NothingChanged, Failed };
    Async<SaveOutcome> pressSave();
    Async<void> restoreVersion(std::string id);
    Async<void> renameVersion(std::string id, std::string label);
    Async<void> deleteVersion(std::string id);
    std::optional<VersionPreview> readVersionPreview(const std::string& id) const;
    Async<void> addImage();
    Async<void> addImageAt(std::string path, std::optional<Point> point);
    Async<std::optional<std::string>> addBackgroundImage(std::string artboardId);

    // Exports the project's artboard of the request's ratio and orientation, or one derived from
    // the primary artboard and named `label` for this export only. None without a project, when
    // the folder choice is cancelled, or on failure (then the published error says why).
    Async<std::optional<ExportResult>> exportArtboard(ExportRequest request, std::string label,
                                                      ExportProgressFn progress = {});

    // Projects known on this device: working copies, recent entries (and Drive, once there).
    Async<std::vector<InventoryEntry>> loadInventory();
    Async<void> openRecent(RecentEntry entry);
    Async<void> openKnown(InventoryEntry entry);
    Async<void> deleteProject(InventoryEntry entry, DeleteChoices choices);

    // The open project as a container (every pending entry stored first), or none without a
    // project or on failure (then the published error says why).
    Async<std::optional<Bytes>> packProject();
    // Writes the open project as a container to `path` (admitted and replaced atomically, as
    // "Guardar como…" does) without changing where the project lives; false without a project
    // or on failure (then the published error says why).
    Async<bool> writeCopy(std::string path);

    // Stores every pending entry, as before the window closes.
    void flush();

    // ==== Editing commands and direct manipulation (editor_controller_commands.cpp) ====

    // The group the user has double-clicked into; none once it no longer names a group.
    std::optional<std::string> enteredGroup() const;
    void setEnteredGroup(std::optional<std::string> groupId);

    // What the canvas's Manipulator reads; none without a project.
    std::optional<CanvasContext> canvasContext(const CanvasView& view) const;
    // Applies what a pointer event produced: the selection, the entered group, then the drag
    // step's operation edited with its merge key.
    void applyCanvas(const CanvasOutcome& outcome);

    // Runs a key of the keyboard table on the selection: the editing keys and undo and redo.
    // False for the keys the window runs itself (save, play, zoom, the "Atajos" dialog).
    bool runKey(const KeyBinding& binding);

    // The panels' commands, each on the current selection or the named group.
    void removeSelection();
    void removeGroupWithChildren(const std::string& groupId);
    void duplicateSelected();
    void reorderSelected(Reorder where);
    void groupSelection();
    void ungroupSelection();
    void selectGroup(const std::string& groupId);
    void showGroup(const std::string& groupId, bool visible);
    void lockGroup(const std::string& groupId, bool locked);
    void alignSelection(AlignEdge edge);
    void distributeSelection(Axis axis);
    // Places a copy of the gallery item with that key on top and selects it; centred on
    // `dropPoint` (height units of the canvas) when given. Nothing for an unknown key.
    void placeGalleryItem(const std::string& key, std::optional<Point> dropPoint = std::nullopt);
    void removeGalleryEntry(const std::string& entryId);

  private:
    // Computes a command on the current project and edits its op; a failure to compute it
    // becomes the published error like a failed edit.
    template <class F>
    void editCommand(F&& command, std::optional<std::string> mergeKey = std::nullopt);
    std::optional<std::string> enteredGroup_;

    // ==== End of editing commands and direct manipulation ====

    // ==== Release import and templates (editor_controller_import.cpp) ====
  public:
    // Task. Downloads and decodes the result's cover through the host's import port, then
    // (starting a project named after the title, in `format`, when none is open) stores the
    // cover and edits one step "Importar «{title}»" that hides what the primary artboard shows
    // and lays the release out with the template (an unknown id takes the first). True when
    // imported; false on failure (the published error says why) or when `cancel` was used (no
    // error). The project is left as it was on failure, and no project is started.
    Async<bool> importFromSearch(SearchResult result, std::string templateId,
                                 const ArtboardFormat* format = nullptr, Cancellation cancel = {});
    // Task. Lays the project's release out again with another template, one step "Aplicar
    // «{name}»", in the colours of the release imported last into this project or else in
    // colours derived from the project. Nothing without a project or without a release.
    void applyTemplate(const std::string& templateId);
    // ==== End of release import and templates ====

    // ==== Google Drive (editor_controller_drive.cpp) ====
  public:
    struct DriveState {
        bool available = false;  // the host offers Drive: a Google client is configured
        bool signedIn = false;
        std::optional<DriveAccountInfo> account;
        std::optional<SyncStatus> status;
    };
    struct DriveListing {
        std::vector<DriveProjectListing> projects;
        std::optional<std::string> error;  // the listing's failure, for the Drive panel
    };
    const DriveState& driveState() const { return drive_; }
    // The banner's notice for the status at this moment (the offline warning shows after 60 s).
    std::optional<DriveNotice> driveNotice() const;
    // Task. Signs in through the browser and attaches Drive to the open project; false when
    // cancelled or failed (the published error says why).
    Async<bool> signIn();
    // Task. Stops the sync, revokes the account and forgets it.
    Async<void> signOut();
    // The projects in the Drive folder; empty when signed out.
    Async<DriveListing> listDriveProjects();
    // Stops a sign-in waiting for the browser: `signIn` then returns false, and nothing is shown.
    void cancelSignIn();
    // Task. Opens the Drive copy (this device's edits that were never uploaded are kept).
    Async<void> openDriveFile(std::string fileId);
    // Task. Sends the Drive copy to the trash; the open project it belonged to stays on this
    // device.
    Async<void> deleteDriveFile(std::string fileId);
    // Task. What to keep when the Drive copy changed elsewhere.
    Async<void> resolveConflict(ConflictChoice choice);
    // Uploads now; `done` once that attempt ended (at once when there is no Drive sync).
    void flushDrive(std::function<void()> done = {});
    bool drivePending() const;
    // Task. Signs in when needed, attaches Drive and uploads now; true when the project is on
    // its way to Drive.
    Async<bool> saveToDrive();

  private:
    Async<void> restoreAccount();
    Async<bool> signInTask();
    void attachDrive(bool uploadSoon);
    void stopDrive();
    void setDriveStatus(std::optional<SyncStatus> status);
    void fetchAccountInfo();
    void adoptDriveFile(const DriveFile& file);
    // What becomes of the working copy's edits that a container being opened lacks.
    enum class LocalEdits {
        Discard,   // the container wins ("Quedarme con lo de Drive" on a project Drive follows)
        Keep,      // a copy ahead wins; one that went its own way is kept as a project of its own
        SetAside,  // the container wins; a copy ahead or gone its own way is kept as a project
    };
    Async<std::unique_ptr<OpenProject>> openFromDrive(std::string fileId, LocalEdits localEdits);
    Async<std::vector<std::string>> driveProjectNames();
    Async<void> driveFlushed();
    DriveState drive_;
    std::shared_ptr<GoogleAccount> account_;
    std::shared_ptr<DriveSync> driveSync_;
    // The history's last seq the sync heard of: a publish past it marks the sync dirty.
    long long syncedSeq_ = 0;
    // ==== End of Google Drive ====

  public:
    // ==== Application shell (editor_controller_shell.cpp) ====

    // The thumbnail kept in a project's working copy (a PNG), or none when it has none or it
    // cannot be read: the welcome screen's recent list and the open dialog show it.
    std::optional<Bytes> readThumbnail(const std::string& projectId) const;

    // ==== End of application shell ====

  signals:
    void stateChanged();

  private:
    // Runs `work` (a function giving an `Async`) as the one task: busy while it runs, published
    // at its end, its failure published as the error; none on failure. Defined in
    // editor_controller_tasks.h.
    template <class F>
    auto task(F work) -> Async<std::optional<typename decltype(work())::Value>>;
    template <class F>
    void guard(F&& work);
    // While a task runs, keeps `call` for after it (and those kept before) and says true. Its
    // callers ask `tasks_.running()` first: an edit made with no task running builds no call.
    bool waitingForTask(std::function<void()> call) { return tasks_.keep(std::move(call)); }
    // The same for a call that gives a result: `call` runs later, its result comes then.
    template <class T>
    Async<T> afterTask(std::function<Async<T>()> call) {
        return tasks_.later<T>(std::move(call));
    }
    TaskQueue tasks_;
    // Tells the coroutines still suspended that the controller is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct LeftProject {
        std::string id;
        StorageLocation location;
    };
    Async<std::optional<LeftProject>> closeCurrent();
    Async<void> restore(LeftProject left);
    using MakeOpen = std::function<Async<std::unique_ptr<OpenProject>>()>;
    Async<void> openWith(MakeOpen makeOpen);
    void setAsideRecovered(const OpenProject& copy);
    void startCommitTimer();
    void onCommitTimer();
    void publish();
    void setError(const std::exception& error);
    void adopt(std::unique_ptr<OpenProject> open);
    Async<void> afterOpening();
    Async<void> loadImages();
    void writeFile(const std::string& path);
    // "Guardar como…" once its place is chosen.
    Async<bool> saveTo(std::string path);
    // The image file dialog; none when cancelled or failed (then the error is published).
    Async<std::optional<std::string>> pickImage();
    void restartThumbnailTimer();
    void onThumbnailTimer();
    Async<std::string> addImageFile(std::string path, std::optional<Point> point);
    struct StoredImage {
        AssetPtr asset;
        DecodedImage decoded;
    };
    Async<StoredImage> storeImage(std::string path);
    Async<std::unique_ptr<OpenProject>> openFromFile(std::string path);
    // Opens a container for the project's working copy; unless the edits are discarded, a
    // damaged copy is set aside. `from` names the container in the log.
    std::unique_ptr<OpenProject> takeOver(ProjectBundle bundle, StorageLocation location,
                                          const std::string& from, LocalEdits localEdits);
    // The last take-over kept a working copy that holds edits the container lacks.
    bool copyWasAhead_ = false;
    void remember();
    Async<std::vector<std::string>> takenNames();
    // A new project in `format` named by the naming rule, its working copy locked; not yet
    // adopted.
    Async<std::unique_ptr<OpenProject>> startNewProject(const ArtboardFormat* format,
                                                        std::optional<std::string> wantedName);
    OpenProjectOptions optionsFor(const std::string& projectId);
    Time now() const;

    EditorHost& host_;
    ExportPart exports_{host_};
    ImportPart imports_{host_};
    std::string appVersion_;
    std::unique_ptr<SingleShotTimer> thumbnailTimer_;
    std::function<Time()> clock_;
    std::unique_ptr<SingleShotTimer> commitTimer_;
    // The last save point's file write failed: the next "Guardar" writes the file again even
    // when nothing changed.
    bool fileBehind_ = false;
    // The working copy's lock, held with the open project; the one being taken while a project
    // is opened waits in `incomingLock_` until it is adopted.
    std::shared_ptr<void> lock_;
    std::shared_ptr<void> incomingLock_;
    std::unique_ptr<OpenProject> open_;
    EditorState state_;
    long long revision_ = 0;
    long long openings_ = 0;
    std::vector<std::string> selection_;
    std::string activeArtboardId_;
    std::vector<RecentEntry> recents_;
};

}  // namespace murafel
