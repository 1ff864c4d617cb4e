#pragma once

// What the welcome banner and the about dialog show of updates, and the steps that change it:
// a quiet check at start, a check by hand, download and install with a progress figure,
// restart. The service that does the work is given; everything here runs on the interface's
// thread and only replaces the state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace murafel {

struct UpdateState {
    enum class Kind { Quieto, Mirando, Aldia, Hay, Bajando, Lista, Fallo };
    Kind kind = Kind::Quieto;
    std::string version;            // hay, bajando, lista; fallo of an install or restart
    std::string notas;              // hay
    std::optional<int> porcentaje;  // bajando; none while the size is unknown
    std::string mensaje;            // fallo
    bool operator==(const UpdateState&) const = default;
};

// A newer version the service found.
struct UpdateHandle {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;        // of the package
    std::string signature;  // the package's minisign signature
};

// Download events, in order: started (with the announced length, if any), chunks, finished.
struct UpdateEvents {
    std::function<void(std::optional<std::uint64_t> contentLength)> started;
    std::function<void(std::uint64_t chunkLength)> progress;
    std::function<void()> finished;
};

class UpdateService {
  public:
    virtual ~UpdateService() = default;
    // None when there is nothing newer (or no endpoint is configured); `fail` with a message.
    virtual void check(std::function<void(std::optional<UpdateHandle>)> done,
                       std::function<void(const std::string& message)> fail) = 0;
    virtual void downloadAndInstall(const UpdateHandle& handle, UpdateEvents events,
                                    std::function<void()> done,
                                    std::function<void(const std::string& message)> fail) = 0;
    virtual void restart() = 0;
};

// What "fallo" says: a failed check and a failed install (which names its version) apart.
std::string updateFailureText(const UpdateState& state);

// received × 100 / total, rounded, at most 100; none while the total is 0.
std::optional<int> updatePercent(std::uint64_t received, std::uint64_t total);

class UpdateModel {
  public:
    explicit UpdateModel(UpdateService& service, std::function<void()> changed = {})
        : service_(service), changed_(std::move(changed)) {}

    const UpdateState& state() const { return state_; }
    void checkQuietly() { check(false); }
    void search() { check(true); }
    void install();
    // A restart that could not start the new program shows "fallo" with why; this copy runs on.
    void restart();

  private:
    void check(bool byHand);
    void set(UpdateState state);

    UpdateService& service_;
    std::function<void()> changed_;
    UpdateState state_;
    std::optional<UpdateHandle> handle_;
};

}  // namespace murafel
