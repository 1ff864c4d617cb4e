/*
 * Follows an update from check to restart as one state at a time, replaced whole and announced
 * through `changed_`. A check that finds something keeps its handle, which `install` needs;
 * without one, `install` does nothing. The service's callbacks hold this model by pointer, so it
 * must outlive the work it starts.
 */
#include "shell/update_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace murafel {

std::optional<int> updatePercent(std::uint64_t received, std::uint64_t total) {
    // A total of zero stands for a length not known, which has no percentage.
    if (total == 0) return std::nullopt;
    const double percent =
        std::round(static_cast<double>(received) * 100.0 / static_cast<double>(total));
    // 2 of 3 bytes round to 67; 120 of 100, when more arrives than was announced, stays at 100.
    return static_cast<int>(std::min(100.0, percent));
}

std::string updateFailureText(const UpdateState& state) {
    // An empty version means the failure came from a check, before there was one to name.
    if (state.version.empty())
        return "No se pudo comprobar si hay actualizaciones. " + state.mensaje;
    return "No se pudo actualizar a " + state.version + ". " + state.mensaje;
}

void UpdateModel::set(UpdateState state) {
    // Stored before the call, so a listener that reads the state sees the new one.
    state_ = std::move(state);
    if (changed_) changed_();
}

void UpdateModel::check(bool byHand) {
    // A check nobody asked for stays quiet: it shows neither its start, nor its failure, nor that
    // there is nothing new, but it does show an update it finds.
    if (byHand) set({UpdateState::Kind::Mirando});
    service_.check(
        [this, byHand](std::optional<UpdateHandle> handle) {
            handle_ = std::move(handle);
            if (handle_)
                set({UpdateState::Kind::Hay, handle_->version, handle_->notes});
            else
                set({byHand ? UpdateState::Kind::Aldia : UpdateState::Kind::Quieto});
        },
        [this, byHand](const std::string& message) {
            handle_.reset();
            if (byHand)
                set({UpdateState::Kind::Fallo, {}, {}, std::nullopt, message});
            else
                set({UpdateState::Kind::Quieto});
        });
}

void UpdateModel::restart() {
    try {
        service_.restart();
    } catch (const std::exception& e) {
        set({UpdateState::Kind::Fallo, state_.version, {}, std::nullopt, e.what()});
    }
}

void UpdateModel::install() {
    if (!handle_) return;
    const std::string version = handle_->version;
    set({UpdateState::Kind::Bajando, version});
    struct Count {
        std::uint64_t total = 0;
        std::uint64_t received = 0;
    };
    // Shared by the event callbacks, which may run after `install` has returned.
    auto count = std::make_shared<Count>();
    const auto show = [this, version, count] {
        set({UpdateState::Kind::Bajando,
             version,
             {},
             updatePercent(count->received, count->total)});
    };
    UpdateEvents events;
    events.started = [count, show](std::optional<std::uint64_t> length) {
        count->total = length.value_or(0);
        // Starting again counts from zero, so a repeated download does not add to the earlier one.
        count->received = 0;
        show();
    };
    events.progress = [count, show](std::uint64_t chunk) {
        // Each event brings the size of its chunk, not the running total.
        count->received += chunk;
        show();
    };
    // The end of the download still shows as Bajando; Lista waits for the success callback below.
    events.finished = show;
    service_.downloadAndInstall(
        *handle_, std::move(events),
        [this, version] {
            set({UpdateState::Kind::Lista, version});
        },
        [this, version](const std::string& message) {
            set({UpdateState::Kind::Fallo, version, {}, std::nullopt, message});
        });
}

}  // namespace murafel
