/*
 * Connects the search box to the catalogues, the HTTP client and the editor. A search turns the
 * catalogues' outcome into an answer whose hits each carry a shared copy of the result behind
 * them, and importing a hit casts that pointer back and hands the result to the controller. Covers
 * come through a bounded in-memory cache in front of the HTTP client. Much of the work finishes
 * after the call has returned, so each late step checks first whether it still applies: a
 * cancelled search delivers nothing, and an import does not start once the controller is gone or
 * busy.
 */
#include "app/app_search.h"

#include <QTimer>

#include "editing/editor_controller.h"
#include "release/templates.h"
#include "shell/app_host.h"

namespace murafel {

namespace {

// A search's handle: cancelling it cancels the catalogues' requests and drops the answer.
class CatalogRequest : public ui::SearchPort::Request {
  public:
    explicit CatalogRequest(Cancellation cancel) : cancel_(std::move(cancel)) {}
    ~CatalogRequest() override = default;
    void cancel() override { cancel_.cancel(); }

  private:
    Cancellation cancel_;
};

// Covers at 120 pixels are small; anything far larger is not a thumbnail.
constexpr std::size_t kMaxSearchThumbnailBytes = 2 * kMiB;

// Each hit gets its own copy of the result, so it can be imported after the outcome has been
// destroyed. importHit relies on that pointer holding a SearchResult.
ui::SearchAnswer answerFor(const SearchOutcome& outcome) {
    ui::SearchAnswer answer;
    for (const SearchResult& r : outcome.results)
        answer.hits.push_back(ui::SearchHit{r.provider, r.title, r.artist, artworkAt(r, 120),
                                            std::make_shared<const SearchResult>(r)});
    for (const CatalogFailure& f : outcome.failed) answer.failedProviders.push_back(f.provider);
    return answer;
}

}  // namespace

AppSearch::AppSearch(EditorController& controller, AppHost& host)
    : controller_(controller), host_(host) {}

AppSearch::~AppSearch() { *alive_ = false; }

std::vector<ui::TemplateChoice> AppSearch::templates() const {
    std::vector<ui::TemplateChoice> out;
    for (const Template& t : templateCatalog()) out.push_back({t.id, t.name});
    return out;
}

std::unique_ptr<ui::SearchPort::Request> AppSearch::search(
    const std::string& query, std::function<void(ui::SearchAnswer)> done) {
    Cancellation cancel;
    SearchOptions options;
    options.limit = 12;
    options.kind = "song";
    options.country = "ES";
    // Both the normal answer and the failure answer pass through here, so one check covers a
    // cancellation made at any moment before delivery.
    const auto deliver = [cancel, done](ui::SearchAnswer answer) {
        if (!cancel.cancelled()) done(std::move(answer));
    };
    try {
        searchCatalogs(host_.catalogs(), query, options, cancel,
                       [deliver](SearchOutcome outcome) { deliver(answerFor(outcome)); });
    } catch (const std::exception& e) {
        // Nothing asked: the failure is the answer, still after the caller has the handle.
        ui::SearchAnswer failed;
        failed.unexpectedError = e.what();
        QTimer::singleShot(0, [deliver, failed] { deliver(failed); });
    }
    return std::make_unique<CatalogRequest>(cancel);
}

void AppSearch::fetchCover(const std::string& url,
                           std::function<void(std::optional<std::vector<unsigned char>>)> done) {
    // A cover already held is still delivered from a zero timer, so done runs after fetchCover has
    // returned. The timer holds its own copy of the bytes, which a later eviction cannot touch.
    if (const auto it = covers_.find(url); it != covers_.end()) {
        auto bytes = it->second;
        QTimer::singleShot(0, [done, bytes] { done(bytes); });
        return;
    }
    HttpRequest request;
    request.url = url;
    request.maxBytes = kMaxSearchThumbnailBytes;
    request.service = HttpService::Cover;
    request.deadline = deadline::kCover;
    // Expires when this object is destroyed and alive_ goes with it. A late response then still
    // reaches the caller but leaves covers_ and coverOrder_ alone.
    std::weak_ptr<bool> alive = alive_;
    try {
        host_.http().send(
            std::move(request), Cancellation{}, [this, alive, url, done](HttpResult result) {
                const auto* response = std::get_if<HttpResponse>(&result);
                // A failed request, a status that is not ok and an empty body all end as no cover.
                // None of them is cached, so the next call for the same address asks again.
                if (!response || !response->ok() || response->body.empty()) {
                    done(std::nullopt);
                    return;
                }
                std::vector<unsigned char> bytes(response->body.begin(), response->body.end());
                if (alive.lock()) {
                    covers_[url] = bytes;
                    coverOrder_.push_back(url);
                    // With a limit of 96, the 97th entry drops the address at the front. The order
                    // is that of arrival: reading a cover from the cache does not move it back.
                    while (coverOrder_.size() > kCoverCacheSize) {
                        covers_.erase(coverOrder_.front());
                        coverOrder_.pop_front();
                    }
                }
                done(std::move(bytes));
            });
    } catch (const std::exception&) {
        QTimer::singleShot(0, [done] { done(std::nullopt); });  // the square stays empty
    }
}

void AppSearch::importHit(const ui::SearchHit& hit, const std::string& templateId,
                          const ArtboardFormat* format) {
    // The cast is unchecked and depends on answerFor having stored a SearchResult. A hit without a
    // result is ignored.
    const auto result = std::static_pointer_cast<const SearchResult>(hit.result);
    if (!result) return;
    // After the click that chose it has been handled: the dialog that held the result closes
    // first, and the import's own waiting does not run inside that click.
    QPointer<EditorController> controller(&controller_);
    // The controller is the timer's context, and busy is read when the timer fires, not at the
    // click. The format travels as a bare pointer, so it must still be valid by then.
    QTimer::singleShot(0, &controller_, [controller, result, templateId, format] {
        if (controller && !controller->state().busy)
            controller->importFromSearch(*result, templateId, format);
    });
}

}  // namespace murafel
