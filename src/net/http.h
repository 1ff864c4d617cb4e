#pragma once

// The program's one way of talking HTTP, as the code above it sees it: a request, an answer or
// a failure with a Spanish message, and cancellation. Plain C++, so what uses it can be tested
// with a fake; QtHttpClient (qt_http_client.h) is the real one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/async.h"
#include "model/error.h"

namespace murafel {

using HttpBytes = std::vector<std::uint8_t>;

// A flag shared by whoever may cancel and whatever work watches it. Copies share the flag.
// Used on one thread (the interface's).
class Cancellation {
  public:
    Cancellation() : state_(std::make_shared<State>()) {}

    void cancel() {
        if (state_->cancelled) return;
        state_->cancelled = true;
        // Listeners may unsubscribe others while they run: call a copy.
        auto listeners = state_->listeners;
        for (auto& [id, listener] : listeners)
            if (listener) listener();
    }
    bool cancelled() const { return state_->cancelled; }

    // Calls `listener` once when cancelled (at once when it already is); the id unsubscribes.
    int onCancel(std::function<void()> listener) {
        if (state_->cancelled) {
            listener();
            return 0;
        }
        const int id = ++state_->nextId;
        state_->listeners.emplace_back(id, std::move(listener));
        return id;
    }
    void unsubscribe(int id) {
        std::erase_if(state_->listeners, [id](const auto& entry) { return entry.first == id; });
    }

  private:
    struct State {
        bool cancelled = false;
        int nextId = 0;
        std::vector<std::pair<int, std::function<void()>>> listeners;
    };
    std::shared_ptr<State> state_;
};

struct HttpHeader {
    std::string name;
    std::string value;
};

inline constexpr std::size_t kMiB = std::size_t(1) << 20;

// Which service a request is for: each has its own origins on the allow-list, so an address one
// service hands out (a cover, a package) never reaches another service's origin. A prefix added
// without a service (a test's own list) admits every request; the program's list names each.
enum class HttpService { Unnamed, Catalogue, Cover, Drive, GoogleSignIn, Update };

// How long a whole request may take, by kind: the stall time-out alone lets a server that
// sends one byte now and then keep a request open for ever.
namespace deadline {
using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kCatalogue = 30s;  // a search answer
inline constexpr std::chrono::milliseconds kCover = 60s;      // one cover image
inline constexpr std::chrono::milliseconds kMetadata = 60s;   // Drive metadata, sign-in tokens
inline constexpr std::chrono::milliseconds kUpdateCheck = 30s;
// Uploads and downloads: this much to start, then a second per kTransferRate bytes (sent, or
// announced or received): a slow connection of 256 kbit/s still finishes.
inline constexpr std::chrono::milliseconds kTransfer = 60s;
inline constexpr std::uint64_t kTransferRate = 32 * 1024;
}  // namespace deadline

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    HttpBytes body;
    // Sent after `body`, in this order, without being copied: how a project of tens of megabytes
    // travels without a second and third copy of it in memory.
    std::vector<std::shared_ptr<const HttpBytes>> sharedBody;
    // An answer whose body would pass this is ended and fails as TooLarge.
    std::size_t maxBytes = 8 * kMiB;
    HttpService service = HttpService::Unnamed;
    // Sends a secret (an authorization code, a token): such a request never follows a redirect
    // off its own origin. An Authorization header counts without this.
    bool credentials = false;
    // The whole request, from send to the last byte, ends as TimedOut past this...
    std::chrono::milliseconds deadline = deadline::kMetadata;
    // ...plus, when set, one second for every this many bytes sent, announced or received.
    std::uint64_t bytesPerSecond = 0;
    // For a progress figure: told on the client's thread, for a success status only, once when
    // the headers arrive (received 0) and after every piece of body, with the bytes received so
    // far and the length the server announced (none when it announced none). The body is still
    // delivered whole with the answer.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> length)> progress;
};

// Makes `request` an upload or download, whose deadline grows with its size.
inline void asTransfer(HttpRequest& request) {
    request.deadline = deadline::kTransfer;
    request.bytesPerSecond = deadline::kTransferRate;
}

// Everything a request sends, in one buffer (for tests and small bodies).
inline HttpBytes wholeBody(const HttpRequest& request) {
    HttpBytes out = request.body;
    for (const auto& piece : request.sharedBody)
        if (piece) out.insert(out.end(), piece->begin(), piece->end());
    return out;
}

// Any status the server sent: whether it counts as success is the caller's business.
struct HttpResponse {
    int status = 0;
    HttpBytes body;
    std::string url;  // after redirects
    std::string contentType;
    bool ok() const { return status >= 200 && status < 300; }
};

enum class HttpFailure {
    Refused,    // the address is not on the allow-list: nothing was sent
    Network,    // no connection, or it broke before the answer was whole
    TooLarge,   // the answer passed the request's maxBytes
    Stalled,    // no progress for the stall time-out
    TimedOut,   // the request's whole deadline passed
    Cancelled,  // the caller cancelled
};

class HttpError : public MurafelError {
  public:
    HttpError(HttpFailure failure, const std::string& message)
        : MurafelError(message, "HttpError"), failure_(failure) {}
    HttpFailure failure() const { return failure_; }

  private:
    HttpFailure failure_;
};

using HttpResult = std::variant<HttpResponse, HttpError>;
using HttpDone = std::function<void(HttpResult)>;

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Starts the request. `done` is called exactly once, on the thread that called send and
    // never from inside send itself, with the answer or the failure; a cancelled request ends
    // with HttpFailure::Cancelled.
    virtual void send(HttpRequest request, Cancellation cancel, HttpDone done) = 0;
    // The same as work to wait on: the answer, or the failure as HttpError.
    Async<HttpResponse> fetch(HttpRequest request, Cancellation cancel) {
        AsyncPromise<HttpResponse> promise;
        send(std::move(request), std::move(cancel), [promise](HttpResult r) mutable {
            if (auto* error = std::get_if<HttpError>(&r))
                promise.fail(std::make_exception_ptr(*error));
            else
                promise.resolve(std::get<HttpResponse>(std::move(r)));
        });
        return promise.async();
    }
};

// The host of "scheme://[user@]host[:port]/...", or the whole text when it has no such shape;
// for messages.
inline std::string hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::string authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
        authority.erase(colon);
    return authority;
}

}  // namespace murafel
