#pragma once

// What the screens need from services that are built elsewhere: the Drive sync (its status for
// the close hold, its flush) and the release search with its import. The application passes
// real ones once they exist; until then Drive is "not configured" and there is no search.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/artboard.h"

namespace murafel::ui {

class DrivePort {
  public:
    virtual ~DrivePort() = default;
    // The Google client is configured in this build.
    virtual bool configured() const = 0;
    // The open project's sync status kind ("synced", "pending", "uploading", "offline",
    // "conflict", "auth", "local"), or none.
    virtual std::optional<std::string> syncStatus() const = 0;
    // Uploads now; `done` runs once the attempt has ended, whatever its outcome.
    virtual void flush(std::function<void()> done) = 0;
};

class DriveNotConfigured : public DrivePort {
  public:
    bool configured() const override { return false; }
    std::optional<std::string> syncStatus() const override { return std::nullopt; }
    void flush(std::function<void()> done) override { done(); }
};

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
