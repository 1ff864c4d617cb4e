/*
 * Lets one process own a local socket and has later ones hand their path to it. start takes a lock
 * file, tries to hand over first, and listens only when nobody answered. accept then serves each
 * peer with a short exchange: greeting and path in, "ok" out, then a signal with the path or a
 * plain activation. Both ends compare the peer's user id where the platform offers it, and
 * instanceFolder supplies a folder closed to other users.
 */
#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <cerrno>

#include "model/unicode_text.h"
#include "shell/file_permissions.h"

namespace murafel {

namespace {

constexpr int kMaxConnections = 8;

// Ours, a real folder (not a link to one), and closed to everyone else.
bool privateFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // The mask covers the group and other bits: mode 0700 passes, 0750 does not.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<QString> instanceFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // An unset or relative runtime folder falls back to the temporary one, where the user id in
    // the name keeps users apart, as in "murafel-1000".
    const QString base =
        !runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))
            ? QString::fromLocal8Bit(runtime) + QStringLiteral("/murafel")
            : QDir::tempPath() + QStringLiteral("/murafel-") + QString::number(::getuid());
    const QByteArray encoded = QFile::encodeName(base);
    // An existing folder is no failure here, but somebody else may have made it, so the check
    // below runs in both cases.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!privateFolder(base)) return std::nullopt;
    return base;
}

bool peerIsSameUser(qintptr socketDescriptor) {
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
#elif defined(__APPLE__)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(socketDescriptor), &uid, &gid) != 0) return false;
    return uid == ::getuid();
#else
    (void)socketDescriptor;
    return true;  // the private folder is the only guard here
#endif
}

QByteArray handOverMessage(const std::string& path) {
    return QByteArray(kHandOverGreeting) + '\n' + QByteArray::fromStdString(path) + '\n';
}

std::optional<std::string> parseHandOver(const QByteArray& message) {
    if (message.size() > kHandOverMaxBytes || !message.endsWith('\n')) return std::nullopt;
    // With the last line feed cut, a good message splits into exactly two parts; a path holding a
    // line feed of its own would make three and be refused.
    const QList<QByteArray> lines = message.chopped(1).split('\n');
    if (lines.size() != 2 || lines[0] != kHandOverGreeting) return std::nullopt;
    const std::string path = lines[1].toStdString();
    // An empty path is valid and asks for activation only. It comes back as an empty string,
    // distinct from none, which marks a malformed message.
    if (path.empty()) return std::string();
    if (!isValidUtf8(path) || path.front() != '/') return std::nullopt;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (!extensionAllowed(path, kProjectExtensions)) return std::nullopt;
    return path;
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(kMaxConnections);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::socketPath() const { return folder_ + QStringLiteral("/murafel.sock"); }

bool SingleInstance::handTo(const std::string& path) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
    // Somebody else's socket in our folder would be a plant: say nothing to it.
    if (!peerIsSameUser(socket.socketDescriptor())) return false;
    socket.write(handOverMessage(path));
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
    QByteArray answer;
    // The three bytes of "ok\n" may arrive in pieces; the timeout applies to each wait, not to
    // their sum.
    while (answer.size() < 3 && socket.waitForReadyRead(kHandOverTimeoutMs))
        answer += socket.readAll();
    return answer.startsWith("ok\n");
}

SingleInstance::Outcome SingleInstance::start(const std::string& path) {
    QLockFile lock(folder_ + QStringLiteral("/murafel.lock"));
    lock.setStaleLockTime(10000);
    // Held until the function returns, so it spans the hand-over, the removal and the listen.
    // Otherwise two processes starting together could both find nobody, and one would remove the
    // socket the other had just opened.
    if (!lock.tryLock(5000)) return Outcome::Alone;
    if (handTo(path)) return Outcome::HandedOver;
    // Nobody answered: a socket left by a process that died is in the way.
    QLocalServer::removeServer(socketPath());
    if (!server_.listen(socketPath())) return Outcome::Alone;
    return Outcome::Primary;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (connections_ >= kMaxConnections || !peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        auto buffer = std::make_shared<QByteArray>();
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        QPointer<QLocalSocket> guard(socket);
        const auto drop = [guard] {
            if (!guard) return;
            guard->abort();
            guard->deleteLater();
        };
        connect(timer, &QTimer::timeout, socket, drop);
        // The count falls when the socket object is destroyed, so a timeout, a refusal and a
        // normal end each give the place back once.
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, drop] {
            // Asks for one byte more than the limit: receiving it proves the message too long
            // without reading the rest.
            buffer->append(socket->read(kHandOverMaxBytes + 1 - buffer->size()));
            if (buffer->size() > kHandOverMaxBytes) return drop();
            // A message may come in several reads; until both line feeds are there, the shared
            // buffer keeps what has arrived.
            if (buffer->count('\n') < 2) return;
            const auto path = parseHandOver(*buffer);
            if (!path) return drop();
            // The answer goes out before the signals, so slow listeners do not keep the other
            // process waiting.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (path->empty())
                emit activationRequested();
            else
                emit pathReceived(QString::fromStdString(*path));
        });
        // Started once and not restarted by incoming data, so it limits the whole exchange. As a
        // child of the socket, the timer goes away with it.
        timer->start(kHandOverTimeoutMs);
    }
}

}  // namespace murafel
