/*
 * Opens a loopback port for an OAuth redirect and answers browser requests in plain HTTP until one
 * carries a code or an error. start fills the slot and opens a round; wait takes the listener out
 * together with that round's number and polls without holding the lock, so cancel can mark the
 * round from another thread. Each wait needs a start before it, because wait empties the slot. On
 * Windows start and wait throw at once and cancel does nothing.
 */
#include "shell/oauth_listener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "model/unicode_text.h"

namespace murafel {

namespace {

std::string answer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string oauthSuccessAnswer() {
    return answer("200 OK",
                  "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Murafel</title>"
                  "</head><body style=\"margin:0;height:100vh;display:flex;align-items:center;"
                  "justify-content:center;font-family:system-ui,sans-serif\"><p>Listo. Ya puedes "
                  "volver a Murafel.</p></body></html>");
}

std::string oauthNotFoundAnswer() {
    return answer("404 Not Found",
                  "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"></head><body></body></html>");
}

#ifndef _WIN32

// Closes its descriptor on destruction, so the throws and returns in start and wait release it
// too. A negative descriptor means that none was opened.
struct OAuthLoopback::Socket {
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

namespace {

std::string reason() { return std::strerror(errno); }

// The first line of the request, up to its line feed, within five seconds; none when it cannot
// be read.
std::optional<std::string> firstLine(int fd) {
    std::string line;
    char buffer[8192];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.size() < sizeof buffer) {
        // Recomputed on each turn, so a client that trickles its bytes gets five seconds in total,
        // not five for each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        // Reads no more than still fits into 8192 bytes for the whole line; when those are full
        // without a line feed, the loop ends and gives none.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer - line.size(), 0);
        if (n <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(n));
        if (const auto lf = line.find('\n'); lf != std::string::npos) return line.substr(0, lf);
    }
    return std::nullopt;
}

void send(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A call may take only part of the text, so the loop goes on from what is done.
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE, which would
        // end the process by default.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the browser went away: nothing to tell it
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

OAuthLoopback::OAuthLoopback() = default;
OAuthLoopback::~OAuthLoopback() = default;

int OAuthLoopback::start() {
    auto socket = std::make_unique<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket->fd < 0) throw OAuthListenerError("No se pudo abrir el puerto de retorno: " + reason());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    // Port 0 lets the system choose a free port; getsockname below reads the choice back.
    address.sin_port = 0;
    if (::bind(socket->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket->fd, 8) != 0)
        throw OAuthListenerError("No se pudo abrir el puerto de retorno: " + reason());
    socklen_t length = sizeof address;
    if (::getsockname(socket->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw OAuthListenerError("No se pudo leer el puerto de retorno: " + reason());
    const int port = ntohs(address.sin_port);
    // Locked only once the socket listens: a failure above leaves an earlier listener in the slot
    // untouched.
    std::lock_guard lock(slot_);
    listener_ = std::move(socket);
    ++round_;
    return port;
}

void OAuthLoopback::cancel() {
    std::lock_guard lock(slot_);
    listener_.reset();
    // Reaches a wait that has already taken the listener: with round 3 waiting, this stores 3 and
    // that wait ends, while the next start opens round 4, which does not match.
    cancelledRound_ = round_.load();
}

std::string OAuthLoopback::wait(int timeoutSecs) {
    std::unique_ptr<Socket> listener;
    long long round = 0;
    {
        // Listener and round are read under one lock, so they belong to the same start. The lock
        // is released before the long wait, or cancel would block on it.
        std::lock_guard lock(slot_);
        listener = std::move(listener_);
        round = round_;
    }
    if (!listener) throw OAuthListenerError("No hay ninguna espera de OAuth abierta");
    const int flags = ::fcntl(listener->fd, F_GETFL);
    // Non-blocking, so accept4 returns at once when nobody connects and the loop can look at the
    // cancellation and the deadline every 100 ms.
    if (flags < 0 || ::fcntl(listener->fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw OAuthListenerError("No se pudo configurar el puerto de retorno: " + reason());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSecs);
    for (;;) {
        const int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                throw OAuthListenerError("Fallo esperando el redirect: " + reason());
            if (cancelledRound_ == round) throw OAuthCancelled();
            if (std::chrono::steady_clock::now() >= deadline)
                throw OAuthListenerError("Se agotó el tiempo esperando la respuesta de Google");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        Socket connection(fd);
        const int connectionFlags = ::fcntl(fd, F_GETFL);
        // The connection has to block: send takes an error return, EAGAIN included, as the end of
        // the connection and would cut the answer short.
        if (connectionFlags >= 0) ::fcntl(fd, F_SETFL, connectionFlags & ~O_NONBLOCK);
        const auto line = firstLine(fd);
        std::vector<std::string> words;
        if (line && isValidUtf8(*line)) {
            std::size_t at = 0;
            while (at < line->size()) {
                const std::size_t start = line->find_first_not_of(" \t\r", at);
                if (start == std::string::npos) break;
                const std::size_t end = line->find_first_of(" \t\r", start);
                // "GET /?code=abc HTTP/1.1" gives three words; the second, "/?code=abc", is the
                // target that is tested and returned.
                words.push_back(line->substr(start, end == std::string::npos ? std::string::npos : end - start));
                at = end == std::string::npos ? line->size() : end;
            }
        }
        const bool redirect = words.size() >= 2 && words[0] == "GET" &&
                              (words[1].find("code=") != std::string::npos || words[1].find("error=") != std::string::npos);
        send(fd, redirect ? oauthSuccessAnswer() : oauthNotFoundAnswer());
        ::shutdown(fd, SHUT_RDWR);
        if (redirect) return "http://127.0.0.1" + words[1];
    }
}

#else

struct OAuthLoopback::Socket {};
OAuthLoopback::OAuthLoopback() = default;
OAuthLoopback::~OAuthLoopback() = default;
int OAuthLoopback::start() { throw OAuthListenerError("No se pudo abrir el puerto de retorno: no disponible"); }
std::string OAuthLoopback::wait(int) { throw OAuthListenerError("No hay ninguna espera de OAuth abierta"); }
void OAuthLoopback::cancel() {}

#endif

}  // namespace murafel
