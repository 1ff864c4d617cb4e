#include "net/qt_http_client.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace murafel {

namespace {

std::string text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

HttpError refused(const std::string& url) {
    return HttpError(HttpFailure::Refused, "Dirección no permitida: " + url);
}

// Qt's own error strings are English and technical; the user reads these.
std::string networkMessage(QNetworkReply::NetworkError error, const std::string& host) {
    switch (error) {
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
            return "La conexión con " + host + " se cortó antes de terminar la respuesta";
        case QNetworkReply::SslHandshakeFailedError:
            return "No se pudo establecer una conexión segura con " + host;
        case QNetworkReply::TooManyRedirectsError:
            return "Demasiadas redirecciones desde " + host;
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
            return host + " dio una respuesta que no es HTTP válido";
        default:
            if (error >= 200) return host + " dio una respuesta que no se pudo leer";
            return "No se pudo conectar con " + host;
    }
}

// A request's body read straight from its pieces: the shared ones (a packed project) are never
// copied into one buffer. Seekable with a known size, so Qt can send it again after a redirect.
class BodyDevice : public QIODevice {
  public:
    BodyDevice(HttpBytes head, std::vector<std::shared_ptr<const HttpBytes>> shared) {
        pieces_.push_back(std::make_shared<const HttpBytes>(std::move(head)));
        for (auto& piece : shared)
            if (piece && !piece->empty()) pieces_.push_back(std::move(piece));
        for (const auto& piece : pieces_) size_ += static_cast<qint64>(piece->size());
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        qint64 at = pos(), copied = 0, start = 0;
        for (const auto& piece : pieces_) {
            const auto length = static_cast<qint64>(piece->size());
            if (copied < max && at < start + length) {
                const qint64 n = std::min(max - copied, start + length - at);
                std::memcpy(data + copied, piece->data() + (at - start),
                            static_cast<std::size_t>(n));
                copied += n;
                at += n;
            }
            start += length;
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::vector<std::shared_ptr<const HttpBytes>> pieces_;
    qint64 size_ = 0;
};

// How far Qt's network thread may read ahead of us: past this it stops reading the socket until
// we take what it has, so a body is held to its bound while it arrives, whatever its framing.
constexpr qint64 kReadAhead = 256 * 1024;

bool carriesCredentials(const HttpRequest& request) {
    if (request.credentials) return true;
    for (const auto& header : request.headers)
        if (QByteArray::fromStdString(header.name).compare("authorization", Qt::CaseInsensitive) ==
            0)
            return true;
    return false;
}

// One request in flight: collects the body within its bound, watches for stalls and for its
// whole deadline, checks redirects and delivers exactly one result.
class Call : public QObject {
  public:
    Call(QNetworkReply* reply, const HttpRequest& request, Cancellation cancel, HttpDone done,
         const HttpClientOptions& options, QObject* parent)
        : QObject(parent),
          reply_(reply),
          url_(request.url),
          maxBytes_(request.maxBytes),
          service_(request.service),
          credentials_(carriesCredentials(request)),
          progress_(request.progress),
          cancel_(std::move(cancel)),
          done_(std::move(done)),
          allowList_(options.allowList),
          maxRedirects_(options.maxRedirects),
          started_(std::chrono::steady_clock::now()),
          deadline_(request.deadline),
          bytesPerSecond_(request.bytesPerSecond),
          sent_(wholeSize(request)) {
        reply_->setReadBufferSize(kReadAhead);
        whole_.setSingleShot(true);
        connect(&whole_, &QTimer::timeout, this, [this] {
            fail(HttpError(HttpFailure::TimedOut, hostOf(url_) + " tardó demasiado en responder"));
        });
        armDeadline();
        stall_.setSingleShot(true);
        stall_.setInterval(static_cast<int>(options.stallTimeout.count()));
        connect(&stall_, &QTimer::timeout, this, [this] {
            fail(HttpError(HttpFailure::Stalled, hostOf(url_) + " no respondió a tiempo"));
        });
        connect(reply_, &QNetworkReply::readyRead, this, [this] {
            progress();
            take();
        });
        connect(reply_, &QNetworkReply::downloadProgress, this, [this] { progress(); });
        connect(reply_, &QNetworkReply::uploadProgress, this, [this] { progress(); });
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            progress();
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            // A declared length past the bound is refused before its first byte is read.
            if (length.isValid() && length.toULongLong() > maxBytes_) {
                tooLarge();
                return;
            }
            if (length.isValid()) announced_ = length.toULongLong();
            armDeadline();
            tellProgress();
        });
        connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& to) {
            progress();
            // Counted here: Qt's own limit ends a redirect loop with a bogus status.
            if (++redirects_ > maxRedirects_)
                fail(HttpError(HttpFailure::Network,
                               networkMessage(QNetworkReply::TooManyRedirectsError, hostOf(url_))));
            // A secret never leaves the origin it was meant for, even for another address of
            // the same service.
            else if (allowList_.allows(text(to), service_) &&
                     (!credentials_ || sameOrigin(url_, text(to))))
                emit reply_->redirectAllowed();
            else
                fail(refused(text(to)));
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
        cancelId_ = cancel_.onCancel(
            [this] { fail(HttpError(HttpFailure::Cancelled, "Petición cancelada")); });
        if (!settled_) stall_.start();
    }

  private:
    void progress() {
        if (!settled_) stall_.start();
    }

    static std::uint64_t wholeSize(const HttpRequest& request) {
        std::uint64_t size = request.body.size();
        for (const auto& piece : request.sharedBody)
            if (piece) size += piece->size();
        return size;
    }

    // The deadline, from the start: the request's own, plus a second for every bytesPerSecond
    // bytes sent and announced or received (whichever is more).
    void armDeadline() {
        if (settled_) return;
        auto allowed = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_);
        if (bytesPerSecond_ > 0) {
            const std::uint64_t bytes = sent_ + std::max<std::uint64_t>(announced_, body_.size());
            allowed += std::chrono::milliseconds(bytes * 1000 / bytesPerSecond_);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            started_ + allowed - std::chrono::steady_clock::now());
        whole_.start(static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX)));
    }

    void tooLarge() {
        fail(HttpError(HttpFailure::TooLarge,
                       "La respuesta de " + hostOf(url_) + " es demasiado grande"));
    }

    void take() {
        if (settled_) return;
        const qint64 available = reply_->bytesAvailable();
        if (available <= 0) return;
        if (body_.size() + static_cast<std::size_t>(available) > maxBytes_) {
            tooLarge();
            return;
        }
        const QByteArray chunk = reply_->readAll();
        body_.insert(body_.end(), chunk.begin(), chunk.end());
        if (bytesPerSecond_ > 0 && body_.size() > announced_) armDeadline();
        tellProgress();
    }

    // Only the final answer counts: a redirect's own headers and body are no part of it.
    void tellProgress() {
        if (!progress_ || settled_) return;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) return;
        std::optional<std::uint64_t> length;
        const QVariant header = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (header.isValid()) length = header.toULongLong();
        progress_(body_.size(), length);
    }

    void finished() {
        if (settled_) return;
        take();
        if (settled_) return;
        const auto error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Below 200 the connection itself failed (a cut, a refusal, TLS), and an error after a
        // success status (a body that does not decompress, or one that inflates past Qt's
        // safety ratio) leaves the body broken: no answer. An error status is an answer for
        // the caller.
        const int code = status.toInt();
        if (error != QNetworkReply::NoError &&
            (error < 200 || !status.isValid() || (code >= 200 && code < 300))) {
            fail(HttpError(HttpFailure::Network, networkMessage(error, hostOf(url_))));
            return;
        }
        // An interim status is no answer.
        if (status.toInt() < 200) {
            fail(HttpError(HttpFailure::Network,
                           networkMessage(QNetworkReply::ProtocolFailure, hostOf(url_))));
            return;
        }
        HttpResponse response;
        response.status = status.toInt();
        response.body = std::move(body_);
        response.url = text(reply_->url());
        response.contentType =
            reply_->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
        settle(std::move(response));
    }

    void fail(HttpError error) { settle(std::move(error)); }

    void settle(HttpResult result) {
        if (settled_) return;
        settled_ = true;
        stall_.stop();
        whole_.stop();
        cancel_.unsubscribe(cancelId_);
        disconnect(reply_, nullptr, this, nullptr);
        if (reply_->isRunning()) reply_->abort();
        reply_->deleteLater();
        // Delivered from the event loop: never inside send or inside a cancel() call, where the
        // caller may be in the middle of its own bookkeeping.
        QTimer::singleShot(0, this, [this, result = std::move(result)]() mutable {
            HttpDone done = std::move(done_);
            deleteLater();
            done(std::move(result));
        });
    }

    QNetworkReply* reply_;
    std::string url_;
    std::size_t maxBytes_;
    HttpService service_;
    bool credentials_;
    std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress_;
    Cancellation cancel_;
    int cancelId_ = 0;
    HttpDone done_;
    const UrlAllowList& allowList_;
    int maxRedirects_;
    int redirects_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::milliseconds deadline_;
    std::uint64_t bytesPerSecond_;
    std::uint64_t sent_;
    std::uint64_t announced_ = 0;
    QTimer whole_;
    QTimer stall_;
    HttpBytes body_;
    bool settled_ = false;
};

}  // namespace

QtHttpClient::QtHttpClient(HttpClientOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are checked one by one against the allow-list in Call.
    manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

QtHttpClient::~QtHttpClient() = default;

void QtHttpClient::send(HttpRequest request, Cancellation cancel, HttpDone done) {
    const auto later = [this, &done](HttpError error) {
        QTimer::singleShot(0, manager_.get(),
                           [done = std::move(done), error = std::move(error)] { done(error); });
    };
    if (cancel.cancelled()) return later(HttpError(HttpFailure::Cancelled, "Petición cancelada"));
    if (!options_.allowList.allows(request.url, request.service))
        return later(refused(request.url));

    QNetworkRequest q(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::UserVerifiedRedirectPolicy);
    // Well past the Call's own count, which ends a loop first: at its own limit Qt hands back
    // a bogus interim status instead of an error.
    q.setMaximumRedirectsAllowed(2 * options_.maxRedirects + 4);
    q.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(options_.userAgent));
    for (const auto& header : request.headers)
        q.setRawHeader(QByteArray::fromStdString(header.name),
                       QByteArray::fromStdString(header.value));
    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = manager_->get(q);
    } else if (request.sharedBody.empty()) {
        const QByteArray body(reinterpret_cast<const char*>(request.body.data()),
                              static_cast<qsizetype>(request.body.size()));
        reply = manager_->sendCustomRequest(q, QByteArray::fromStdString(request.method), body);
    } else {
        auto* device = new BodyDevice(std::move(request.body), std::move(request.sharedBody));
        q.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = manager_->sendCustomRequest(q, QByteArray::fromStdString(request.method), device);
        // Read until the reply is done with it.
        device->setParent(reply);
    }
    // Owned by the manager, like the reply: a client destroyed mid-request takes both along and
    // calls nobody back.
    new Call(reply, request, std::move(cancel), std::move(done), options_, manager_.get());
}

std::unique_ptr<QtHttpClient> makeHttpClient(const ServiceAddresses& addresses) {
    HttpClientOptions options;
    options.allowList = UrlAllowList::forServices(addresses);
    return std::make_unique<QtHttpClient>(std::move(options));
}

}  // namespace murafel
