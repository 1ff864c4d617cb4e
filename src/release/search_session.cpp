/*
 * Turns typed text into at most one live catalogue search and keeps the state the window reads.
 * Non-blank text passes from the debounce timer to the query, whose callback stores the answer and
 * reports the change; blank text skips all of that and resets the state. The token in current_
 * decides whether an answer still counts.
 */
#include "release/search_session.h"

#include "model/unicode_text.h"

namespace murafel {

std::string failedCatalogsWarning(const std::vector<CatalogFailure>& failed) {
    if (failed.empty()) return {};
    std::string labels;
    for (const auto& f : failed) labels += (labels.empty() ? "" : ", ") + f.provider;
    return "Sin respuesta de " + labels;
}

SearchSession::SearchSession(std::vector<CatalogProvider*> providers,
                             std::unique_ptr<SingleShotTimer> timer, Options options)
    : providers_(std::move(providers)),
      timer_(std::move(timer)),
      options_(std::move(options)),
      self_(std::make_shared<SearchSession*>(this)) {}

SearchSession::~SearchSession() {
    timer_->stop();
    current_.cancel();
}

bool SearchSession::showsNoResults() const {
    // An active timer means the latest text has not been asked yet, so an empty list is not a
    // result then.
    return !trimmed(text_).empty() && !searching_ && !timer_->active() && results_.empty();
}

void SearchSession::setText(std::string text) {
    text_ = std::move(text);
    if (trimmed(text_).empty()) {
        // An answer still on its way would fill the list of an empty box.
        timer_->stop();
        current_.cancel();
        searching_ = false;
        results_.clear();
        warning_.clear();
        changed();
        return;
    }
    // The running query is not cancelled here, only in start(), so its answer may still be shown
    // during the wait.
    timer_->start(kSearchDebounce, [this] { start(); });
    changed();
}

void SearchSession::start() {
    current_.cancel();
    // The callback drops answers whose token is cancelled, so each query needs a fresh one.
    current_ = Cancellation();
    searching_ = true;
    changed();
    SearchOptions options;
    options.limit = options_.limit;
    options.kind = "song";
    options.country = options_.country;
    const Cancellation mine = current_;
    std::weak_ptr<SearchSession*> self = self_;
    try {
        searchCatalogs(providers_, trimmed(text_), options, mine,
                       [self, mine](SearchOutcome outcome) {
                           const auto alive = self.lock();
                           if (!alive || mine.cancelled())
                               return;  // a newer query, or an emptied box
                           SearchSession& s = **alive;
                           s.results_ = std::move(outcome.results);
                           s.warning_ = failedCatalogsWarning(outcome.failed);
                           s.searching_ = false;
                           s.changed();
                       });
    } catch (const std::exception& e) {
        // Without this reset, searching() would stay true; the earlier results are kept.
        searching_ = false;
        warning_ = e.what();
        changed();
    }
}

void SearchSession::changed() {
    if (onChanged) onChanged();
}

}  // namespace murafel
