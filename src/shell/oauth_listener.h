#pragma once

// The one-shot HTTP listener on 127.0.0.1 that receives Google's redirect after the user signs
// in in the browser. One slot holds at most one listener between `start` and `wait`; `wait` runs
// on a worker thread and owns the listener until it ends.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace murafel {

class OAuthListenerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user gave up waiting (the wait was cancelled).
class OAuthCancelled : public OAuthListenerError {
  public:
    OAuthCancelled() : OAuthListenerError("Inicio de sesión cancelado") {}
};

class OAuthLoopback {
  public:
    OAuthLoopback();
    ~OAuthLoopback();

    // A new listener on 127.0.0.1, on a port the system chooses (a listener still in the slot is
    // closed); returns the port.
    int start();
    // Waits for the browser's redirect and returns "http://127.0.0.1" followed by the request
    // target; other requests (an icon, a POST, a target without "code=" or "error=", or one
    // that `accepts` refuses: another sign-in's state) get a 404 and the wait goes on.
    // Connections are read side by side, each for two seconds at most. Takes the listener out
    // of the slot; closes it when it ends.
    std::string wait(int timeoutSecs, const std::function<bool(const std::string&)>& accepts = {});
    // Closes a listener still in the slot and ends a wait already running (within a tenth of a
    // second) with OAuthCancelled.
    void cancel();

    struct Socket;

  private:
    std::mutex slot_;
    std::unique_ptr<Socket> listener_;
    // Each start opens a new round; a cancel ends the round under way.
    std::atomic<long long> round_{0};
    std::atomic<long long> cancelledRound_{-1};
};

// The page the browser shows once the redirect arrived, and the empty one for anything else.
std::string oauthSuccessAnswer();
std::string oauthNotFoundAnswer();

}  // namespace murafel
