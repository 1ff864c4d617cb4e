#pragma once

// One Murafel per user: a second start hands its project path to the running one over a local
// socket and exits. The socket lives in a folder only this user can enter, the running side
// accepts peers of its own user only, and a message is one bounded line naming an absolute
// ".murafel" path (or nothing, to bring the window forward). Anything else is dropped unread.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

namespace murafel {

inline constexpr const char* kHandOverGreeting = "murafel-abrir 1";
// Greeting, newline, path, newline: a path longer than this is no path of ours.
inline constexpr qsizetype kHandOverMaxBytes = 8192;
inline constexpr int kHandOverTimeoutMs = 2000;

// The folder for this user's socket: "$XDG_RUNTIME_DIR/murafel" when that is set, else
// "{temp}/murafel-{uid}". Created private; none when it exists but is not ours and private (a
// folder someone else planted), and then the program runs on its own.
std::optional<QString> instanceFolder();

// What one hand-over message asks: none for anything malformed, an empty text for "come to the
// front", else the path.
std::optional<std::string> parseHandOver(const QByteArray& message);
QByteArray handOverMessage(const std::string& path);

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        HandedOver,  // another instance took it: this process should end
        Primary,     // this process listens now
        Alone,       // neither: run, without hand-overs
    };
    // `path` is absolute, or empty to just bring the other window forward. Two starts racing
    // are serialised by a lock file beside the socket, so exactly one becomes primary.
    Outcome start(const std::string& path);

    QString socketPath() const;

  signals:
    void pathReceived(const QString& path);
    void activationRequested();

  private:
    void accept();
    bool handTo(const std::string& path);

    QString folder_;
    QLocalServer server_;
    int connections_ = 0;
};

// The peer's user id is this process's own (always true where the system cannot tell).
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace murafel
