#pragma once

// What the search box shows while the user types: the query goes out 350 ms after the last
// change, a newer query cancels the request of the one before, and an answer that belongs to a
// cancelled query is ignored. The window draws from the getters after every onChanged.
//
//   SearchSession session(providers, makeQtTimer());
//   session.onChanged = [&] { redraw(session); };
//   field.onTextEdited = [&](std::string text) { session.setText(text); };

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/single_shot_timer.h"
#include "release/search.h"

namespace murafel {

inline constexpr Millis kSearchDebounce{350};

struct SearchSessionOptions {
    int limit = 12;
    std::string country = "ES";  // songs, in the Spanish store
};

class SearchSession {
  public:
    using Options = SearchSessionOptions;

    // The providers are asked in the given order (iTunes, then Deezer) and must outlive the
    // session; `timer` counts the debounce (a test fires it by hand).
    SearchSession(std::vector<CatalogProvider*> providers, std::unique_ptr<SingleShotTimer> timer,
                  Options options = {});
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // Every change of the field's text. Blank text clears the results at once and asks nothing.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    // "Buscando…": the current query is out and its answer not yet in.
    bool searching() const { return searching_; }
    // The ranked results of the last answered query.
    const std::vector<SearchResult>& results() const { return results_; }
    // "Sin respuesta de {labels}" when catalogues failed, an unexpected failure's message, or
    // empty.
    const std::string& warning() const { return warning_; }
    // "Sin resultados.": text, no search running or waiting to run, and nothing found.
    bool showsNoResults() const;

    // Called after every change of what the getters return.
    std::function<void()> onChanged;

  private:
    void start();
    void changed();

    std::vector<CatalogProvider*> providers_;
    std::unique_ptr<SingleShotTimer> timer_;
    Options options_;
    std::string text_;
    bool searching_ = false;
    std::vector<SearchResult> results_;
    std::string warning_;
    Cancellation current_;
    // Answers come back through the event loop; one that arrives after the session is gone
    // finds this expired.
    std::shared_ptr<SearchSession*> self_;
};

// "Sin respuesta de Apple Music, Deezer"; empty when none failed.
std::string failedCatalogsWarning(const std::vector<CatalogFailure>& failed);

}  // namespace murafel
