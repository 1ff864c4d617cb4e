/*
 * Serves a tiny HTTP endpoint on the loopback address until one request carries the sign-in's
 * answer. The start call binds the socket and leaves it in the slot, and wait takes it out and
 * runs a single poll loop that accepts connections, collects each one's request line and answers
 * it. The slot is guarded by a mutex, while a running wait learns of a cancel through the atomic
 * round numbers. Call start before each wait, since a wait uses up the listener. On Windows, start
 * and wait only throw.
 */
#include "shell/oauth_listener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include "model/unicode_text.h"

namespace murafel {

namespace {

// Content-Length must count bytes, not characters, and size() does so for UTF-8 text.
std::string answer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string oauthSuccessAnswer() {
    return answer(
        "200 OK",
        "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Murafel</title>"
        "</head><body style=\"margin:0;height:100vh;display:flex;align-items:center;"
        "justify-content:center;font-family:system-ui,sans-serif\"><p>Listo. Ya puedes "
        "volver a Murafel.</p></body></html>");
}

std::string oauthNotFoundAnswer() {
    return answer("404 Not Found",
                  "<!doctype html><html lang=\"es\"><head><meta "
                  "charset=\"utf-8\"></head><body></body></html>");
}

#ifndef _WIN32

// Owns the descriptor: dropping the Socket closes it, which is how throws, returns and expired
// connections release theirs.
struct OAuthLoopback::Socket {
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

namespace {

std::string reason() { return std::strerror(errno); }

// A browser sends its request line at once: a connection gets this long to send its own,
// while others are served beside it.
constexpr auto kReadLimit = std::chrono::seconds(2);
// Connections read at once; past this the oldest is closed to make room.
constexpr std::size_t kMaxConnections = 64;
// Also the size of the read buffer, so a line and what is still read for it never exceed 8192
// bytes together.
constexpr std::size_t kMaxLine = 8192;

// The words of a request line that is whole UTF-8, or none.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    if (!isValidUtf8(line)) return words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos) break;
        const std::size_t end = line.find_first_of(" \t\r", start);
        words.push_back(
            line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// Answers are small; a second is plenty for a client that reads at all.
void send(int fd, const std::string& text) {
    // Back to blocking mode, because the send timeout set below has no effect on a non-blocking
    // socket, which would fail at once when its buffer is full.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the process. A call may send only part, so the loop goes on from there.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the browser went away: nothing to tell it
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Defined here, where Socket is complete, because unique_ptr needs its full type to delete it.
OAuthLoopback::OAuthLoopback() = default;
OAuthLoopback::~OAuthLoopback() = default;

int OAuthLoopback::start() {
    auto socket = std::make_unique<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket->fd < 0)
        throw OAuthListenerError("No se pudo abrir el puerto de retorno: " + reason());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    // Port 0 lets the system pick a free one; getsockname reads back which.
    address.sin_port = 0;
    if (::bind(socket->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket->fd, 8) != 0)
        throw OAuthListenerError("No se pudo abrir el puerto de retorno: " + reason());
    socklen_t length = sizeof address;
    if (::getsockname(socket->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw OAuthListenerError("No se pudo leer el puerto de retorno: " + reason());
    const int port = ntohs(address.sin_port);
    // The slot changes only once the socket is listening and its port known, so a failure above
    // leaves the earlier listener and round as they were.
    std::lock_guard lock(slot_);
    listener_ = std::move(socket);
    ++round_;
    return port;
}

void OAuthLoopback::cancel() {
    std::lock_guard lock(slot_);
    listener_.reset();
    // Cancelling round 3 stores 3; the next start opens round 4, which that old cancel does not
    // touch.
    cancelledRound_ = round_.load();
}

std::string OAuthLoopback::wait(int timeoutSecs,
                                const std::function<bool(const std::string&)>& accepts) {
    std::unique_ptr<Socket> listener;
    long long round = 0;
    {
        // Listener and round are taken under one lock so that they belong to the same start. A
        // cancel that came earlier has emptied the slot, and the wait then fails below.
        std::lock_guard lock(slot_);
        listener = std::move(listener_);
        round = round_;
    }
    if (!listener) throw OAuthListenerError("No hay ninguna espera de OAuth abierta");
    const int flags = ::fcntl(listener->fd, F_GETFL);
    if (flags < 0 || ::fcntl(listener->fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw OAuthListenerError("No se pudo configurar el puerto de retorno: " + reason());
    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the limit right when the system time is changed.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSecs);
    struct Connection {
        explicit Connection(int fd) : socket(fd), until(Clock::now() + kReadLimit) {}
        Socket socket;
        std::string line;
        Clock::time_point until;
    };
    // Every connection is read side by side, none for longer than kReadLimit: one that sends
    // nothing (or a request not for us) holds up no other, and the deadline and a cancel are
    // looked at every tenth of a second whatever arrives.
    std::vector<std::unique_ptr<Connection>> open;
    for (;;) {
        if (cancelledRound_ == round) throw OAuthCancelled();
        const auto now = Clock::now();
        if (now >= deadline)
            throw OAuthListenerError("Se agotó el tiempo esperando la respuesta de Google");
        // Connections past their limit are closed without an answer.
        std::erase_if(open, [now](const auto& c) { return now >= c->until; });

        // Entry 0 is the listener and entry i belongs to open[i - 1], so open must keep its order
        // and length until the loop over polled ends.
        std::vector<pollfd> polled{{listener->fd, POLLIN, 0}};
        for (const auto& c : open) polled.push_back({c->socket.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), 100) < 0 && errno != EINTR)
            throw OAuthListenerError("Fallo esperando el redirect: " + reason());

        std::vector<std::unique_ptr<Connection>> done;
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (!polled[i].revents) continue;
            Connection& c = *open[i - 1];
            char buffer[kMaxLine];
            // The length asked for is never 0, since a connection that reaches kMaxLine is
            // answered and dropped in the same pass; a result of 0 thus means that the client
            // closed.
            const ssize_t n = ::recv(c.socket.fd, buffer, kMaxLine - c.line.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n > 0) c.line.append(buffer, static_cast<std::size_t>(n));
            const auto lf = c.line.find('\n');
            if (n > 0 && lf == std::string::npos && c.line.size() < kMaxLine) continue;
            // A whole line, one too long, or a client that went away: answered and closed.
            const auto words = lf == std::string::npos ? std::vector<std::string>{}
                                                       : wordsOf(c.line.substr(0, lf));
            const bool redirect = words.size() >= 2 && words[0] == "GET" &&
                                  (words[1].find("code=") != std::string::npos ||
                                   words[1].find("error=") != std::string::npos);
            const std::string address = redirect ? "http://127.0.0.1" + words[1] : std::string();
            // A redirect without this sign-in's state is someone else's: it ends nothing.
            const bool ours = redirect && (!accepts || accepts(address));
            if (n != 0) send(c.socket.fd, ours ? oauthSuccessAnswer() : oauthNotFoundAnswer());
            ::shutdown(c.socket.fd, SHUT_RDWR);
            if (ours) return address;
            // Moving leaves a null in place, so the indexes still match; the nulls are erased
            // after the loop.
            done.push_back(std::move(open[i - 1]));
        }
        std::erase(open, nullptr);

        if (polled[0].revents) {
            // Takes every waiting connection until accept4 would block. They are first polled on
            // the next pass.
            for (;;) {
                const int fd =
                    ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) break;
                    throw OAuthListenerError("Fallo esperando el redirect: " + reason());
                }
                // New ones go at the end, so the first is the oldest: with 64 open, the 65th
                // pushes it out.
                if (open.size() >= kMaxConnections) open.erase(open.begin());
                open.push_back(std::make_unique<Connection>(fd));
            }
        }
    }
}

#else

struct OAuthLoopback::Socket {};
OAuthLoopback::OAuthLoopback() = default;
OAuthLoopback::~OAuthLoopback() = default;
int OAuthLoopback::start() {
    throw OAuthListenerError("No se pudo abrir el puerto de retorno: no disponible");
}
std::string OAuthLoopback::wait(int, const std::function<bool(const std::string&)>&) {
    throw OAuthListenerError("No hay ninguna espera de OAuth abierta");
}
// Nothing to end here, as start never opens a listener.
void OAuthLoopback::cancel() {}

#endif

}  // namespace murafel
