#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, on the test's own event loop: each request is
// answered by a handler with a status and body, or with one of the faults a real network
// shows (a stall, a cut mid-body, a lying length, a redirect, a trickle).

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murafel::testing {

struct RecordedRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Fault injection.
    bool hang = false;                          // read the request, answer nothing, keep open
    std::chrono::milliseconds delay{0};         // answer this long after the request
    std::optional<std::size_t> declaredLength;  // a Content-Length other than the body's
    std::optional<std::size_t> closeAfter;      // send this many body bytes, then close
    bool noLength = false;                      // no Content-Length: the body ends at close
    std::optional<std::size_t> trickle;         // body bytes per 20 ms
};

inline Answer json(std::string body, int status = 200) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

inline Answer redirect(const std::string& location, int status = 302) {
    Answer a;
    a.status = status;
    a.contentType = "text/plain";
    a.headers.push_back({"Location", location});
    return a;
}

class TestHttpServer {
  public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    explicit TestHttpServer(Handler handler = {}) : handler_(std::move(handler)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
        });
    }
    ~TestHttpServer() {
        // Aborting emits "disconnected", whose handler edits the list: walk a copy.
        const auto open = std::move(connections_);
        for (const auto& c : open) {
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
            c->socket->abort();
        }
    }

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    int port() const { return server_.serverPort(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // Connections the server saw closed by the client before it answered.
    int abandoned() const { return abandoned_; }

  private:
    struct Connection {
        QTcpSocket* socket;
        QByteArray buffer;
        bool requested = false;
        bool answered = false;
        std::unique_ptr<QTimer> timer;
    };

    void accept(QTcpSocket* socket) {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        connections_.push_back(c);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, c] { read(c); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, c] {
            if (!c->answered) ++abandoned_;
            c->socket->deleteLater();
            std::erase(connections_, c);
        });
    }

    void read(const std::shared_ptr<Connection>& c) {
        c->buffer += c->socket->readAll();
        const auto end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0 || c->requested) return;
        RecordedRequest r;
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0).toStdString();
        r.target = first.value(1).toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                lines[i].mid(colon + 1).trimmed().toStdString();
        }
        const std::size_t length =
            r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        if (static_cast<std::size_t>(c->buffer.size() - end - 4) < length) return;
        r.body = c->buffer.mid(end + 4, static_cast<qsizetype>(length)).toStdString();
        c->requested = true;
        requests_.push_back(r);
        Answer a = handler_ ? handler_(r) : json("{}", 404);
        if (a.hang) return;
        if (a.delay.count() > 0) {
            c->timer = std::make_unique<QTimer>();
            c->timer->setSingleShot(true);
            // The timer belongs to the connection: it must not keep the connection alive.
            std::weak_ptr<Connection> weak = c;
            QObject::connect(c->timer.get(), &QTimer::timeout, [this, weak, a] {
                if (auto alive = weak.lock()) answer(alive, a);
            });
            c->timer->start(a.delay);
            return;
        }
        answer(c, a);
    }

    void answer(const std::shared_ptr<Connection>& c, const Answer& a) {
        c->answered = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        head += "Content-Type: " + QByteArray::fromStdString(a.contentType) + "\r\n";
        for (const auto& [name, value] : a.headers)
            head += QByteArray::fromStdString(name + ": " + value + "\r\n");
        if (!a.noLength)
            head += "Content-Length: " +
                    QByteArray::number(qulonglong(a.declaredLength.value_or(a.body.size()))) +
                    "\r\n";
        head += "Connection: close\r\n\r\n";
        c->socket->write(head);
        std::string body = a.body;
        if (a.closeAfter) body.resize(std::min(*a.closeAfter, body.size()));
        if (a.trickle) {
            auto rest = std::make_shared<std::string>(body);
            c->timer = std::make_unique<QTimer>();
            Connection* raw = c.get();  // owns the timer, so outlives this handler
            QObject::connect(c->timer.get(), &QTimer::timeout, [c = raw, rest, n = *a.trickle] {
                if (rest->empty()) {
                    c->timer->stop();
                    c->socket->disconnectFromHost();
                    return;
                }
                const std::size_t k = std::min(n, rest->size());
                c->socket->write(rest->data(), qint64(k));
                rest->erase(0, k);
            });
            c->timer->start(20);
            return;
        }
        c->socket->write(body.data(), qint64(body.size()));
        c->socket->disconnectFromHost();
    }

    QTcpServer server_;
    Handler handler_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<RecordedRequest> requests_;
    int abandoned_ = 0;
};

// Runs the event loop until `done` holds or `limit` passes (a guard against a hung test, not
// a measure of time).
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { loop.quit(); });
    poll.start(1);
    guard.start(limit);
    if (!done()) loop.exec();
    return done();
}

}  // namespace murafel::testing
