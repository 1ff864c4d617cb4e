/*
 * Drives a SearchSession by hand, with no clock and no network. setText arms the HandTimer, fire()
 * sends the query to both HeldCatalog objects, and answer() or fail() completes one stored
 * request, after which the tests read results, warning and flags. Requests pile up in asked, so
 * index 0 is the first query sent, 1 the second, and so on. The session holds plain pointers to
 * the catalogues and owns the timer, which decides the order of the fixture's members.
 */
#include "release/search_session.h"

#include <gtest/gtest.h>

#include "hand_timer.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;

// Keeps every request until the test answers it.
class HeldCatalog : public CatalogProvider {
  public:
    HeldCatalog(std::string id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}
    std::string id() const override { return id_; }
    std::string label() const override { return label_; }
    void search(const std::string& query, const SearchOptions& options, Cancellation cancel,
                CatalogDone done) override {
        // Thrown before the request is stored, so it reaches the session from inside the search
        // call and not through the done callback.
        if (throws) throw MurafelError("sin memoria");
        // The cancellation and the callback are kept after search returns, so a test can inspect
        // the one and call the other late, even once the session has moved on.
        asked.push_back({query, options, cancel, std::move(done)});
    }
    struct Asked {
        std::string query;
        SearchOptions options;
        Cancellation cancel;
        CatalogDone done;
    };
    std::vector<Asked> asked;
    bool throws = false;

    // Completes request i with one result per title. The request stays in the list, so indexes do
    // not shift, and at() throws if it was never sent.
    void answer(std::size_t i, std::vector<std::string> titles) {
        CatalogAnswer a;
        for (auto& t : titles) {
            SearchResult r;
            r.provider = id_;
            r.providerId = "1";
            r.kind = "song";
            r.title = t;
            r.artist = "Artista";
            a.results.push_back(r);
        }
        asked.at(i).done(a);
    }
    // No results plus an error text. The session is expected to name the catalogue in its warning
    // and not to show this text.
    void fail(std::size_t i) { asked.at(i).done(CatalogAnswer{{}, "127.0.0.1 respondió 500"}); }

  private:
    std::string id_, label_;
};

class SearchSessionTest : public ::testing::Test {
  public:
    HeldCatalog itunes{"itunes", "Apple Music"};
    HeldCatalog deezer{"deezer", "Deezer"};
    // Not owned: it points into the session and dangles once the session is reset. It must be
    // declared before session, because make() sets it while session is initialised and a later
    // initialiser would put it back to null. The catalogues come first because make() takes their
    // addresses, and so they also outlive the session.
    testing::HandTimer* timer = nullptr;
    std::unique_ptr<SearchSession> session = make();
    int changes = 0;

    std::unique_ptr<SearchSession> make() {
        auto t = std::make_unique<testing::HandTimer>();
        // The raw pointer has to be taken here, before ownership moves into the session.
        timer = t.get();
        auto s = std::make_unique<SearchSession>(std::vector<CatalogProvider*>{&itunes, &deezer},
                                                 std::move(t));
        s->onChanged = [this] { ++changes; };
        return s;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& r : session->results()) out.push_back(r.title);
        return out;
    }
};

TEST_F(SearchSessionTest, OneRequestGoesOut350MillisecondsAfterTheLastKeystroke) {
    // Each keystroke starts the timer again and replaces its callback, so one fire() later sends
    // "mal" alone.
    for (const char* text : {"m", "ma", "mal"}) session->setText(text);
    EXPECT_TRUE(itunes.asked.empty());
    EXPECT_EQ(timer->lastDelay, 350ms);
    EXPECT_FALSE(session->searching());
    EXPECT_FALSE(session->showsNoResults()) << "nothing is said before the search has run";
    timer->fire();
    ASSERT_EQ(itunes.asked.size(), 1u);
    ASSERT_EQ(deezer.asked.size(), 1u);
    EXPECT_EQ(itunes.asked[0].query, "mal");
    EXPECT_EQ(itunes.asked[0].options.limit, 12);
    EXPECT_EQ(itunes.asked[0].options.country, "ES");
    EXPECT_EQ(itunes.asked[0].options.kind, "song");
    EXPECT_TRUE(session->searching());
    itunes.answer(0, {"Malamente"});
    EXPECT_TRUE(session->searching()) << "until every catalogue has answered";
    deezer.answer(0, {"Mal"});
    EXPECT_FALSE(session->searching());
    // Ranked: the exact title first.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Mal", "Malamente"}));
    EXPECT_EQ(session->warning(), "");
}

TEST_F(SearchSessionTest, ANewerQueryCancelsTheOlderAndItsAnswerIsIgnored) {
    session->setText("uno");
    timer->fire();
    session->setText("dos");
    EXPECT_FALSE(itunes.asked[0].cancel.cancelled())
        << "cancelled only when the newer one goes out";
    timer->fire();
    EXPECT_TRUE(itunes.asked[0].cancel.cancelled());
    EXPECT_TRUE(deezer.asked[0].cancel.cancelled());
    // Answers of the cancelled round. They must neither fill the list nor count towards the second
    // round, which is still waiting for both catalogues.
    itunes.answer(0, {"Uno"});
    deezer.answer(0, {"Uno bis"});
    EXPECT_TRUE(session->results().empty());
    EXPECT_TRUE(session->searching());
    itunes.answer(1, {"Dos"});
    deezer.answer(1, {});
    EXPECT_EQ(titles(), std::vector<std::string>{"Dos"});
    EXPECT_FALSE(session->searching());
}

TEST_F(SearchSessionTest, BlankTextClearsAtOnceAsksNothingAndDropsTheRunningQuery) {
    session->setText("uno");
    timer->fire();
    itunes.answer(0, {"Uno"});
    deezer.answer(0, {});
    session->setText("dos");
    timer->fire();
    const int before = changes;
    // Three spaces count as blank. No fire() follows, so the clearing, the cancelling and the
    // notification all have to happen inside setText.
    session->setText("   ");
    EXPECT_GT(changes, before);
    EXPECT_TRUE(session->results().empty());
    EXPECT_FALSE(session->searching());
    EXPECT_FALSE(timer->active());
    EXPECT_TRUE(itunes.asked[1].cancel.cancelled());
    // The cancelled request answers anyway, and the cleared list must stay empty. The size check
    // below shows that the blank text sent nothing.
    itunes.answer(1, {"Dos"});
    deezer.answer(1, {});
    EXPECT_TRUE(session->results().empty());
    EXPECT_FALSE(session->showsNoResults());
    EXPECT_EQ(itunes.asked.size(), 2u);
}

TEST_F(SearchSessionTest, FailedCataloguesAreNamedAndEmptyAnswersSayNoResults) {
    session->setText("x");
    timer->fire();
    itunes.fail(0);
    deezer.answer(0, {"Equis"});
    EXPECT_EQ(session->warning(), "Sin respuesta de Apple Music");
    EXPECT_FALSE(session->showsNoResults());

    session->setText("y");
    timer->fire();
    // Index 1 because each round adds one request per catalogue. The warning is built anew for
    // each round and lists labels in catalogue order.
    itunes.fail(1);
    deezer.fail(1);
    EXPECT_EQ(session->warning(), "Sin respuesta de Apple Music, Deezer");
    EXPECT_TRUE(session->results().empty());
    // A search in which both catalogues failed still counts as finished without results, next to
    // its warning.
    EXPECT_TRUE(session->showsNoResults());

    session->setText("z");
    timer->fire();
    itunes.answer(2, {});
    deezer.answer(2, {});
    EXPECT_EQ(session->warning(), "");
    EXPECT_TRUE(session->showsNoResults());
}

TEST_F(SearchSessionTest, AnUnexpectedFailureShowsItsMessage) {
    itunes.throws = true;
    session->setText("x");
    // The exception has to be caught inside the session, since it would otherwise leave fire().
    // Its own message becomes the warning, unlike a failure reported through the callback, and the
    // search must not stay marked as running.
    timer->fire();
    EXPECT_EQ(session->warning(), "sin memoria");
    EXPECT_FALSE(session->searching());
}

TEST_F(SearchSessionTest, AnAnswerAfterTheSessionIsGoneIsDropped) {
    session->setText("x");
    timer->fire();
    // From here on timer is invalid too. The stored callbacks survive in the catalogues, so they
    // must notice by themselves that the session is gone.
    session.reset();
    itunes.answer(0, {"Tarde"});
    deezer.answer(0, {});  // would touch the destroyed session
    EXPECT_TRUE(itunes.asked[0].cancel.cancelled());
}

}  // namespace
}  // namespace murafel
