#pragma once

// What the screens need from services that are built elsewhere: Google Drive, and the release
// search with its import. The application passes ones over the editor controller; tests pass
// fakes. Without them Drive is "not configured" and there is no search box.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/editor_controller.h"
#include "model/artboard.h"
#include "model/async.h"

namespace murafel::ui {

// The interface's view of Google Drive: whether it is configured, the account, the open
// project's sync status with its banner notice, and the calls behind the Drive panel, the
// banner and the close hold. `changed` is set by the screens and called by the port whenever
// what its getters return may have changed.
struct DriveListingView {
    std::vector<DriveProjectListing> projects;
    std::optional<std::string> error;  // the listing's failure, shown instead of the list
};

class DrivePort {
  public:
    virtual ~DrivePort() = default;
    // The Google client is configured in this build.
    virtual bool configured() const = 0;
    virtual bool signedIn() const = 0;
    // The account's details once fetched; none before that or when signed out.
    virtual std::optional<DriveAccountInfo> account() const = 0;
    // The open project's sync status, or none.
    virtual std::optional<SyncStatus> status() const = 0;
    // The banner's notice for the status at this moment (the offline warning comes after 60 s).
    virtual std::optional<DriveNotice> notice() const = 0;
    // The status kind ("synced", "pending", "uploading", "offline", "conflict", "auth",
    // "local"), or none.
    std::optional<std::string> syncStatus() const;

    virtual void signIn() = 0;
    // Stops a sign-in that waits for the browser.
    virtual void cancelSignIn() {}
    virtual void signOut() = 0;
    // The projects in the Drive folder; `done` runs later, on the interface's thread.
    virtual void listProjects(std::function<void(DriveListingView)> done) = 0;
    virtual void openFile(const std::string& fileId) = 0;
    // Sends the Drive copy to the trash; true when it went (a failure shows as the error).
    virtual Async<bool> deleteFile(const std::string& fileId) = 0;
    virtual void resolveConflict(const ConflictChoice& choice) = 0;
    // Signs in when needed and uploads now; true when the project is on its way to Drive.
    virtual Async<bool> saveToDrive() = 0;
    // Uploads now; `done` runs once the attempt has ended, whatever its outcome.
    virtual void flush(std::function<void()> done) = 0;

    std::function<void()> changed;

  protected:
    void notifyChanged() const {
        if (changed) changed();
    }
};

class DriveNotConfigured : public DrivePort {
  public:
    bool configured() const override { return false; }
    bool signedIn() const override { return false; }
    std::optional<DriveAccountInfo> account() const override { return std::nullopt; }
    std::optional<SyncStatus> status() const override { return std::nullopt; }
    std::optional<DriveNotice> notice() const override { return std::nullopt; }
    void signIn() override {}
    void signOut() override {}
    void listProjects(std::function<void(DriveListingView)> done) override { done({}); }
    void openFile(const std::string&) override {}
    Async<bool> deleteFile(const std::string&) override { return Async<bool>::ready(false); }
    void resolveConflict(const ConflictChoice&) override {}
    Async<bool> saveToDrive() override { return Async<bool>::ready(false); }
    void flush(std::function<void()> done) override { done(); }
};

inline std::optional<std::string> DrivePort::syncStatus() const {
    const auto s = status();
    if (!s) return std::nullopt;
    static const char* const kinds[] = {"synced",   "pending", "uploading", "offline",
                                        "conflict", "auth",    "local"};
    return std::string(kinds[s->index()]);
}

// One hit of the catalogue search, as the search box shows it.
struct SearchHit {
    std::string provider;  // catalogue id: "itunes", "deezer"
    std::string title;
    std::string artist;
    std::optional<std::string> artworkUrl120;  // the cover at 120 pixels, or none
    std::shared_ptr<const void> result;        // the search's own record, handed back to import
};

struct SearchAnswer {
    std::vector<SearchHit> hits;
    std::vector<std::string> failedProviders;  // catalogue labels, in order
    std::optional<std::string> unexpectedError;
};

struct TemplateChoice {
    std::string id;
    std::string name;
};

class SearchPort {
  public:
    virtual ~SearchPort() = default;
    virtual std::vector<TemplateChoice> templates() const = 0;
    // Starts a search (limit 12, country "ES", songs); `done` is called on the interface's
    // thread unless the returned handle was cancelled first.
    class Request {
      public:
        virtual ~Request() = default;
        virtual void cancel() = 0;
    };
    virtual std::unique_ptr<Request> search(const std::string& query,
                                            std::function<void(SearchAnswer)> done) = 0;
    // The cover at 120 pixels for a result button; `done` gets the encoded bytes or nothing.
    virtual void fetchCover(
        const std::string& url,
        std::function<void(std::optional<std::vector<unsigned char>>)> done) = 0;
    // The controller's import from search with the template and, on the welcome screen, the
    // format.
    virtual void importHit(const SearchHit& hit, const std::string& templateId,
                           const ArtboardFormat* format) = 0;
};

}  // namespace murafel::ui
