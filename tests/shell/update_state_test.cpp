// The update state as the banner and the about dialog see it, over a service that answers as the
// test says.

#include "shell/update_state.h"

#include <gtest/gtest.h>

#include <deque>

namespace murafel {
namespace {

using Kind = UpdateState::Kind;

// Runs UpdateModel over a service that answers from preset fields and checks the states it goes
// through. A check leaves the model with the handle that install needs, and the service's events
// then carry it through Bajando to Lista or Fallo. The service calls its callbacks before
// returning, so tests read the state right after each call, without an event loop. States in
// between are caught by the change callback given to the model.
class ScriptedService : public UpdateService {
  public:
    std::optional<UpdateHandle> found;
    std::optional<std::string> checkFails;
    std::optional<std::uint64_t> length;
    std::vector<std::uint64_t> chunks;
    std::optional<std::string> installFails;
    int restarts = 0;

    // checkFails takes precedence over `found`. An empty `found` goes to done, since finding
    // nothing new is not a failure.
    void check(std::function<void(std::optional<UpdateHandle>)> done,
               std::function<void(const std::string&)> fail) override {
        if (checkFails)
            fail(*checkFails);
        else
            done(found);
    }
    // Each progress event carries the size of one chunk, not a running total. A scripted failure
    // comes after the chunks, and then neither finished nor done is called.
    void downloadAndInstall(const UpdateHandle&, UpdateEvents events, std::function<void()> done,
                            std::function<void(const std::string&)> fail) override {
        events.started(length);
        for (auto c : chunks) events.progress(c);
        if (installFails) {
            fail(*installFails);
            return;
        }
        events.finished();
        done();
    }
    void restart() override { ++restarts; }
};

TEST(UpdateModel, ChecksQuietlyOrByHand) {
    // The same outcome is shown or hidden depending on who asked: with nothing new or an error, a
    // quiet check ends in Quieto, while one by hand ends in Aldia or Fallo. A newer version gives
    // Hay in both.
    const struct {
        const char* name;
        bool byHand;
        std::optional<UpdateHandle> found;
        std::optional<std::string> fails;
        UpdateState expected;
    } cases[] = {
        {"quiet, nothing new", false, std::nullopt, std::nullopt, {Kind::Quieto}},
        {"quiet, failing", false, std::nullopt, "sin red", {Kind::Quieto}},
        {"quiet, newer",
         false,
         UpdateHandle{"0.1.4", "Arreglos"},
         std::nullopt,
         {Kind::Hay, "0.1.4", "Arreglos"}},
        {"by hand, nothing new", true, std::nullopt, std::nullopt, {Kind::Aldia}},
        {"by hand, failing",
         true,
         std::nullopt,
         "sin red",
         {Kind::Fallo, {}, {}, std::nullopt, "sin red"}},
        {"by hand, newer without notes",
         true,
         UpdateHandle{"0.2.0"},
         std::nullopt,
         {Kind::Hay, "0.2.0", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService service;
        service.found = c.found;
        service.checkFails = c.fails;
        std::vector<UpdateState> seen;
        // The callback is created before the model it has to read, so it goes through this
        // pointer, which is set as soon as the model exists.
        UpdateModel* self = nullptr;
        UpdateModel model(service, [&] { seen.push_back(self->state()); });
        self = &model;
        c.byHand ? model.search() : model.checkQuietly();
        EXPECT_EQ(model.state(), c.expected);
        if (c.byHand) {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.front().kind, Kind::Mirando)
                << "a check by hand shows that it is looking";
        }
    }
}

TEST(UpdateModel, InstallShowsTheProgressArithmetic) {
    ScriptedService service;
    service.found = UpdateHandle{"0.1.4"};
    // Percentages come from the running sum: 333, 666 and 1000 of 1000 give 33, 67 and 100. 150 of
    // 100 is capped at 100, and without an announced length there is no percentage at all.
    const struct {
        const char* name;
        std::optional<std::uint64_t> length;
        std::vector<std::uint64_t> chunks;
        std::vector<std::optional<int>> percents;  // after started, each chunk and finished
    } cases[] = {
        {"thirds", 1000, {333, 333, 334}, {0, 33, 67, 100, 100}},
        {"unannounced size",
         std::nullopt,
         {500, 500},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"more than announced", 100, {150}, {0, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.length = c.length;
        service.chunks = c.chunks;
        std::vector<std::optional<int>> percents;
        UpdateModel* self = nullptr;
        UpdateModel model(service, [&] {
            // Keeps only the download states, so those from the check before it and the final
            // Lista stay out of the comparison.
            if (self && self->state().kind == Kind::Bajando && self->state().version == "0.1.4")
                percents.push_back(self->state().porcentaje);
        });
        self = &model;
        model.checkQuietly();
        model.install();
        ASSERT_FALSE(percents.empty());
        percents.erase(percents.begin());  // "bajando" before anything arrived
        EXPECT_EQ(percents, c.percents);
        EXPECT_EQ(model.state(), (UpdateState{Kind::Lista, "0.1.4"}));
        model.restart();
    }
    // The service is shared by the three cases, and each restarts once.
    EXPECT_EQ(service.restarts, 3);
}

TEST(UpdateModel, AFailedInstallShowsItsMessageAndNothingInstallsWithoutAHandle) {
    ScriptedService service;
    UpdateModel model(service);
    // No check has run yet, so there is no handle and the state must not move.
    model.install();
    EXPECT_EQ(model.state().kind, Kind::Quieto) << "nothing to install";
    service.found = UpdateHandle{"0.1.4"};
    service.installFails = "La firma de la actualización no es válida";
    model.checkQuietly();
    model.install();
    // The failure names the version it tried: it was no failed check.
    EXPECT_EQ(
        model.state(),
        (UpdateState{
            Kind::Fallo, "0.1.4", {}, std::nullopt, "La firma de la actualización no es válida"}));
    // The wording depends on whether the state carries a version: with one, the update to it
    // failed; without one, the check did.
    EXPECT_EQ(updateFailureText(model.state()),
              "No se pudo actualizar a 0.1.4. La firma de la actualización no es válida");
    EXPECT_EQ(updateFailureText({Kind::Fallo, {}, {}, std::nullopt, "sin red"}),
              "No se pudo comprobar si hay actualizaciones. sin red");
}

TEST(UpdatePercent, RoundsAndCaps) {
    // A total of zero gives no percentage, which also avoids dividing by it.
    EXPECT_EQ(updatePercent(0, 0), std::nullopt);
    EXPECT_EQ(updatePercent(1, 3), 33);
    // Rounded to the nearest whole number: 66.7 becomes 67, where cutting off the decimals would
    // give 66.
    EXPECT_EQ(updatePercent(2, 3), 67);
    EXPECT_EQ(updatePercent(5, 1), 100);
}

}  // namespace
}  // namespace murafel
