#include "app/app_drive.h"

#include <QPointer>
#include <QTimer>

#include "editing/editor_controller.h"

namespace murafel {

// Everything this port reports comes from the controller, whose stateChanged the screens
// already follow: `changed` has nothing to add.
AppDrive::AppDrive(EditorController& controller) : controller_(controller) {}

AppDrive::~AppDrive() = default;

bool AppDrive::configured() const { return controller_.driveState().available; }
bool AppDrive::signedIn() const { return controller_.driveState().signedIn; }
std::optional<DriveAccountInfo> AppDrive::account() const {
    return controller_.driveState().account;
}
std::optional<SyncStatus> AppDrive::status() const { return controller_.driveState().status; }
std::optional<DriveNotice> AppDrive::notice() const { return controller_.driveNotice(); }

// Each of the controller's tasks starts after the click that asked for it has been handled, so
// a panel rebuilt meanwhile is not in the way.
void AppDrive::signIn() {
    QPointer<EditorController> c(&controller_);
    QTimer::singleShot(0, &context_, [c] {
        if (c && !c->state().busy) c->signIn();
    });
}

// Runs while the sign-in waits for the browser, so it is not deferred.
void AppDrive::cancelSignIn() { controller_.cancelSignIn(); }

void AppDrive::signOut() {
    QPointer<EditorController> c(&controller_);
    QTimer::singleShot(0, &context_, [c] {
        if (c && !c->state().busy) c->signOut();
    });
}

void AppDrive::listProjects(std::function<void(ui::DriveListingView)> done) {
    QPointer<EditorController> c(&controller_);
    QTimer::singleShot(0, &context_, [c, done] {
        if (!c) return;
        c->listDriveProjects().then([c, done](Async<EditorController::DriveListing>& over) {
            if (!c) return;
            auto listing = over.take();
            done(ui::DriveListingView{std::move(listing.projects), std::move(listing.error)});
        });
    });
}

void AppDrive::openFile(const std::string& fileId) {
    QPointer<EditorController> c(&controller_);
    QTimer::singleShot(0, &context_, [c, fileId] {
        if (c && !c->state().busy) c->openDriveFile(fileId);
    });
}

Async<bool> AppDrive::deleteFile(const std::string& fileId) {
    if (controller_.state().busy) co_return false;
    co_await controller_.deleteDriveFile(fileId);
    co_return !controller_.state().error;
}

void AppDrive::resolveConflict(const ConflictChoice& choice) {
    QPointer<EditorController> c(&controller_);
    QTimer::singleShot(0, &context_, [c, choice] {
        if (c && !c->state().busy) c->resolveConflict(choice);
    });
}

Async<bool> AppDrive::saveToDrive() { return controller_.saveToDrive(); }

void AppDrive::flush(std::function<void()> done) { controller_.flushDrive(std::move(done)); }

}  // namespace murafel
