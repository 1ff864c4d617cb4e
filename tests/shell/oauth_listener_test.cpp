// The loopback listener as a browser meets it: icon requests and other noise get a 404 and the
// wait goes on until Google's redirect arrives.

#include "shell/oauth_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "drive/oauth.h"

namespace murafel {
namespace {

// A socket connected to 127.0.0.1:port, or -1.
int connectTo(int port) {
    // A failed connect gives -1 instead of a test failure, because a closed port is an expected
    // result in some tests. On success the caller owns the descriptor and must close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends raw bytes to 127.0.0.1:port and returns everything the listener answered.
std::string request(int port, const std::string& bytes) {
    const int fd = connectTo(port);
    // Tests compare against this marker to show that the port is closed, so its text must match
    // theirs exactly.
    if (fd < 0) return "(no se pudo conectar)";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // Reading goes on until the listener closes its side (0) or an error occurs (-1). There is no
    // timeout here, so a listener that answers but keeps the connection open would hang the test.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

TEST(OAuthLoopback, AnswersNoiseWith404AndReturnsTheRedirect) {
    OAuthLoopback loopback;
    const int port = loopback.start();
    ASSERT_GT(port, 0);
    // wait() blocks until the redirect comes, so it needs its own thread. With std::launch::async
    // it starts at once; a deferred task would not run before get(), and the requests below would
    // find nobody answering.
    auto waiting = std::async(std::launch::async, [&] { return loopback.wait(30); });
    const struct {
        const char* name;
        std::string bytes;
    } noise[] = {
        {"an icon", "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a POST with a code", "POST /oauth?code=1 HTTP/1.1\r\n\r\n"},
        {"a GET without code or error", "GET /oauth?state=x HTTP/1.1\r\n\r\n"},
        {"bytes that are not UTF-8", "GET /oauth?code=\xff\xfe HTTP/1.1\r\n\r\n"},
    };
    for (const auto& n : noise) {
        const std::string answer = request(port, n.bytes);
        // rfind with position 0 can match only at the start: it gives 0 when the answer begins
        // with this text and npos otherwise.
        EXPECT_EQ(
            answer.rfind("HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n", 0),
            0u)
            << n.name;
        EXPECT_NE(answer.find("Connection: close\r\n\r\n"), std::string::npos) << n.name;
    }
    const std::string answer =
        request(port, "GET /oauth?state=s&code=4%2F0A HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(answer.find("Listo. Ya puedes volver a Murafel."), std::string::npos);
    // The body begins after the four bytes that end the headers. size() counts bytes, the unit
    // Content-Length uses, not letters.
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    // The result is the request target behind the loopback address, without the port and still
    // percent-encoded: 4%2F0A is not turned into 4/0A.
    EXPECT_EQ(waiting.get(), "http://127.0.0.1/oauth?state=s&code=4%2F0A");
    EXPECT_EQ(request(port, "GET / HTTP/1.1\r\n\r\n"), "(no se pudo conectar)")
        << "closed once it ends";
}

// Covers the ways a wait ends without a redirect: none started, the time used up, and a cancel
// before anyone waits.
TEST(OAuthLoopback, FailsWithoutAListenerOrAnswer) {
    OAuthLoopback loopback;
    try {
        loopback.wait(1);
        ADD_FAILURE();
    } catch (const OAuthListenerError& e) {
        EXPECT_STREQ(e.what(), "No hay ninguna espera de OAuth abierta");
    }
    loopback.start();
    try {
        loopback.wait(0);
        ADD_FAILURE();
    } catch (const OAuthListenerError& e) {
        EXPECT_STREQ(e.what(), "Se agotó el tiempo esperando la respuesta de Google");
    }
    const int port = loopback.start();
    loopback.cancel();
    // No wait() has taken this listener yet, so cancel() itself has to see that the port is
    // closed.
    EXPECT_EQ(request(port, "GET /oauth?code=1 HTTP/1.1\r\n\r\n"), "(no se pudo conectar)");
    EXPECT_THROW(loopback.wait(1), OAuthListenerError) << "the slot is empty after a cancel";
}

TEST(OAuthLoopback, ACancelEndsAWaitUnderWayAndSparesTheNextRound) {
    OAuthLoopback loopback;
    loopback.start();
    // 300 s is far beyond the 30 s allowed below, so a wait that ends in time can only have been
    // ended by the cancel.
    auto waiting = std::async(std::launch::async, [&] { return loopback.wait(300); });
    // Once the wait has taken the listener, the cancel must reach it, not only the slot.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loopback.cancel();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "ended long before 300 s";
    EXPECT_THROW(waiting.get(), OAuthCancelled);

    // A new round on the same object: the earlier cancel must not be remembered, or this wait
    // would throw instead of returning the redirect.
    const int port = loopback.start();
    auto next = std::async(std::launch::async, [&] { return loopback.wait(30); });
    request(port, "GET /oauth?code=2&state=s HTTP/1.1\r\n\r\n");
    EXPECT_EQ(next.get(), "http://127.0.0.1/oauth?code=2&state=s");
}

// An open connection that sends `bytes` (maybe nothing) and then waits; closed when destroyed.
struct IdleClient {
    IdleClient(int port, const std::string& bytes) : fd(connectTo(port)) {
        if (fd >= 0 && !bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    ~IdleClient() {
        if (fd >= 0) ::close(fd);
    }
    // Negative when the connection failed; then nothing is sent or closed. The clients are kept
    // behind unique_ptr because a copied IdleClient would close the same descriptor twice.
    int fd;
};

// Another local user can reach the port: what they send must neither end this sign-in nor hold
// up the browser's redirect.
TEST(OAuthLoopback, AnotherLocalUserCanNeitherEndNorStallTheWait) {
    OAuthLoopback loopback;
    const int port = loopback.start();
    auto waiting = std::async(std::launch::async, [&] {
        return loopback.wait(60,
                             [](const std::string& r) { return redirectHasState(r, "propio"); });
    });
    const struct {
        const char* name;
        std::string bytes;
    } foreign[] = {
        {"an error without state", "GET /?error=x HTTP/1.1\r\n\r\n"},
        {"an error with another state",
         "GET /oauth?state=ajeno&error=access_denied HTTP/1.1\r\n\r\n"},
        {"a code with another state", "GET /oauth?state=ajeno&code=robado HTTP/1.1\r\n\r\n"},
        {"a code whose state only begins like ours",
         "GET /oauth?state=propio2&code=1 HTTP/1.1\r\n\r\n"},
    };
    for (const auto& f : foreign) {
        EXPECT_EQ(request(port, f.bytes).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << f.name;
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
            << f.name << " ended the wait";
    }
    // Twelve connections that say nothing, and one that never ends its line: the redirect is
    // still answered at once.
    std::vector<std::unique_ptr<IdleClient>> idle;
    for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<IdleClient>(port, ""));
    // This one carries the right state but no line end, so it is not yet a request and must not be
    // taken for the redirect.
    idle.push_back(std::make_unique<IdleClient>(port, "GET /oauth?state=propio&code="));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = std::chrono::steady_clock::now();
    const std::string answer = request(port, "GET /oauth?code=bueno&state=propio HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), "http://127.0.0.1/oauth?code=bueno&state=propio");
    // Served one by one, each idle connection held the rest up for seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3))
        << "the idle connections held it up";
}

// However many connections keep arriving, the deadline and a cancel are kept.
TEST(OAuthLoopback, AFloodOfConnectionsKeepsNeitherTheDeadlineNorACancelAway) {
    // Two rounds under the same flood: first a 1 s deadline that must expire with
    // OAuthListenerError, then a 300 s wait that only the cancel can end in time, with
    // OAuthCancelled.
    for (const bool cancel : {false, true}) {
        OAuthLoopback loopback;
        const int port = loopback.start();
        auto waiting =
            std::async(std::launch::async, [&] { return loopback.wait(cancel ? 300 : 1); });
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            std::vector<std::unique_ptr<IdleClient>> open;
            while (!stop) {
                open.push_back(std::make_unique<IdleClient>(port, "G"));
                // At 201 open connections the oldest is dropped, which closes it, so the flood
                // goes on without using up descriptors.
                if (open.size() > 200) open.erase(open.begin());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        if (cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            loopback.cancel();
        }
        // The result is kept and asserted only after the flood is joined: a failed ASSERT returns
        // at once, and destroying a thread that is still joinable ends the whole program.
        const auto ready = waiting.wait_for(std::chrono::seconds(20));
        stop = true;
        flood.join();
        ASSERT_EQ(ready, std::future_status::ready) << (cancel ? "cancel" : "deadline");
        if (cancel)
            EXPECT_THROW(waiting.get(), OAuthCancelled);
        else
            EXPECT_THROW(waiting.get(), OAuthListenerError);
    }
}

}  // namespace
}  // namespace murafel
