#pragma once

// A server on 127.0.0.1 that misbehaves at full speed, on a thread of its own (so it is not
// slowed by the event loop of the client it attacks, and can serve a client in another
// process): an endless body, chunked or without a length, or one byte now and then. It stops
// by itself after `limit` or after sending `maxBytes` to a connection, and when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace murafel::testing {

class HostileServer {
  public:
    enum class Kind {
        EndlessChunked,   // Transfer-Encoding: chunked, 64 KiB chunks without end
        EndlessUnframed,  // no length: bytes until the connection closes
        Drip,             // a declared length, then one byte every `dripEvery`
    };

    struct Options {
        Kind kind = Kind::EndlessChunked;
        std::chrono::milliseconds dripEvery{100};
        std::chrono::milliseconds limit{60000};
        std::uint64_t maxBytes = std::uint64_t(2) << 30;
        std::string contentType = "application/json";
    };

    explicit HostileServer(Options options) : options_(options) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HostileServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Bytes of body written so far, over all connections.
    std::uint64_t sent() const { return sent_; }
    int connections() const { return connections_; }

  private:
    void run() {
        const auto end = std::chrono::steady_clock::now() + options_.limit;
        std::vector<std::thread> serving;
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            serving.emplace_back([this, client, end] {
                serve(client, end);
                ::close(client);
            });
        }
        for (auto& t : serving) t.join();
    }

    // Reads until the end of the request's headers (or gives up), then attacks.
    bool readRequest(int client, std::chrono::steady_clock::time_point end) {
        std::string in;
        char buffer[4096];
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            in.append(buffer, static_cast<std::size_t>(n));
            if (in.find("\r\n\r\n") != std::string::npos) return true;
        }
        return false;
    }

    bool write(int client, const std::string& bytes, std::chrono::steady_clock::time_point end) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (stop_ || std::chrono::steady_clock::now() >= end) return false;
            pollfd p{client, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::send(client, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    void serve(int client, std::chrono::steady_clock::time_point end) {
        if (!readRequest(client, end)) return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + options_.contentType + "\r\n";
        switch (options_.kind) {
            case Kind::EndlessChunked:
                head += "Transfer-Encoding: chunked\r\n";
                break;
            case Kind::EndlessUnframed:
                head += "Connection: close\r\n";
                break;
            case Kind::Drip:
                head += "Content-Length: 100000\r\n";
                break;
        }
        if (!write(client, head + "\r\n", end)) return;
        const std::string piece(64 * 1024, ' ');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        const std::string chunk = size + piece + "\r\n";
        std::uint64_t mine = 0;
        while (!stop_ && mine < options_.maxBytes) {
            if (options_.kind == Kind::Drip) {
                std::this_thread::sleep_for(options_.dripEvery);
                if (!write(client, " ", end)) return;
                ++mine;
                ++sent_;
                continue;
            }
            if (!write(client, options_.kind == Kind::EndlessChunked ? chunk : piece, end)) return;
            mine += piece.size();
            sent_ += piece.size();
        }
    }

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// The peak resident memory, in MiB, of this process (`children` false) or of the largest child
// process that has ended and been waited for.
inline long peakMiB(bool children = false) {
    rusage usage{};
    ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The thread sanitizer's shadow memory is several times what the program itself holds, so a
// peak measured under it says nothing about the program's bound.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kPeaksMeasured = false;
#else
inline constexpr bool kPeaksMeasured = true;
#endif

}  // namespace murafel::testing
