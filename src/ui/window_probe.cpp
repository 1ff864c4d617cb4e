/*
 * Lets an outside tool ask the running program what is on screen, through a local socket.
 * fromEnvironment creates the probe only when the environment names a private folder, and the
 * constructor listens inside it. serve then takes one command line per connection, and answer
 * turns it into one line of JSON: the visible widgets with their geometry, or the layout problems
 * found. All of this is driven by socket signals, so nothing blocks while a peer is slow.
 */
#include "ui/window_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWidget>

#include "shell/single_instance.h"
#include "ui/canvas_view.h"
#include "ui/layout_audit.h"

namespace murafel::ui {

namespace {

// Limits both the bytes that may wait without a line end and the length read from a line;
// "widgets" with its newline takes 8.
constexpr qsizetype kMaxCommand = 64;

// Tries the widget types in turn and gives an empty string for the rest. Scroll bars are sliders
// too, so they report their value.
QString textOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    // What a person reads: a label's markup is not part of its text.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->textFormat() == Qt::PlainText ||
                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))
                   ? label->text()
                   : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
        return QString::number(slider->value());
    return {};
}

QJsonObject describe(const QWidget* widget) {
    // Screen pixels: what xdotool and a screenshot count.
    const qreal ratio = widget->devicePixelRatioF();
    // Qt works in logical pixels, so positions and sizes are multiplied by the ratio: at 1.5, x =
    // 100 becomes 150 and a width of 41 becomes 62 after rounding.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    QJsonObject o{
        {"class", QString::fromLatin1(widget->metaObject()->className())},
        {"object", widget->objectName()},
        {"name", widget->accessibleName()},
        {"text", textOf(widget)},
        {"tip", widget->toolTip()},
        {"enabled", widget->isEnabled()},
        {"focus", widget->hasFocus()},
        {"x", qRound(origin.x() * ratio)},
        {"y", qRound(origin.y() * ratio)},
        {"w", qRound(widget->width() * ratio)},
        {"h", qRound(widget->height() * ratio)},
    };
    // The part not hidden by a scroll area's edge or a parent's bounds: where a click lands.
    const QRect shown = widget->visibleRegion().boundingRect();
    // The key is left out when no part of the widget can be seen, so a reader must check for it
    // before aiming a click.
    if (!shown.isEmpty()) {
        const QPoint at = widget->mapToGlobal(shown.topLeft());
        o.insert("shown",
                 QJsonArray{qRound(at.x() * ratio), qRound(at.y() * ratio),
                            qRound(shown.width() * ratio), qRound(shown.height() * ratio)});
    }
    // Where the canvas draws the artboard: what a drag on an element aims at.
    if (const auto* canvas = qobject_cast<const CanvasView*>(widget)) {
        const QRectF board = canvas->artboardRect();
        const QPointF at = widget->mapToGlobal(board.topLeft());
        o.insert("artboard", QJsonArray{at.x() * ratio, at.y() * ratio, board.width() * ratio,
                                        board.height() * ratio});
    }
    // Present only for checkable buttons, so a missing key differs from false.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && button->isCheckable())
        o.insert("checked", button->isChecked());
    return o;
}

// Writes a flat list, each parent before its children. A hidden widget ends the descent, since
// nothing inside it can be visible.
void collect(const QWidget* widget, QJsonArray& into) {
    if (!widget->isVisible()) return;
    into.append(describe(widget));
    for (const QObject* child : widget->children())
        if (child->isWidgetType()) collect(static_cast<const QWidget*>(child), into);
}

}  // namespace

// Null means no probe: the variable is unset or empty, or its folder was refused.
std::unique_ptr<WindowProbe> WindowProbe::fromEnvironment() {
    const QByteArray folder = qgetenv("MURAFEL_SONDA");
    if (folder.isEmpty()) return nullptr;
    // The same guard as the hand-over socket: a folder of this user's that no one else enters.
    struct stat info {};
    // The mask covers the group's and others' bits: mode 0700 leaves 0 and passes, while 0750
    // leaves 050 and is refused.
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        qWarning("MURAFEL_SONDA: la carpeta no existe o no es privada; no se abre la sonda");
        return nullptr;
    }
    return std::make_unique<WindowProbe>(QString::fromLocal8Bit(folder));
}

WindowProbe::WindowProbe(const QString& folder) {
    const QString path = folder + QStringLiteral("/sonda");
    // A socket file left by a run that ended abruptly would make listen fail.
    QFile::remove(path);
    // Has to come before listen, which creates the socket with these permissions.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        qWarning("MURAFEL_SONDA: no se pudo escuchar en %s", qPrintable(path));
        return;
    }
    connect(&server_, &QLocalServer::newConnection, this, &WindowProbe::serve);
}

// An unknown command gets an object instead of an array, so the caller can tell it from an empty
// result, "[]".
QByteArray WindowProbe::answer(const QByteArray& command) {
    QJsonArray out;
    if (command == "widgets") {
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) collect(window, out);
    } else if (command == "layout") {
        // Pop-ups are checked with the window that holds them.
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !window->parentWidget())
                for (const QString& problem : layoutProblems(window)) out.append(problem);
    } else {
        return QByteArrayLiteral("{\"error\":\"orden desconocida\"}\n");
    }
    // Compact JSON contains no line breaks, so the newline marks the end of the answer.
    return QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n';
}

void WindowProbe::serve() {
    // Several connections may be waiting behind one signal, so the queue is emptied each time.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            // Deleted by hand, because the connection that frees a socket on disconnect is made
            // further down.
            socket->deleteLater();
            continue;
        }
        // The two seconds run from acceptance and include sending the answer. The timer goes away
        // with the socket if that ends sooner.
        QPointer<QLocalSocket> guard(socket);
        // A peer that never finishes its line is dropped; the window never waits for it.
        QTimer::singleShot(2000, socket, [guard] {
            if (guard) guard->abort();
        });
        // Answered, aborted and abandoned connections all end in this signal, which frees the
        // socket.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            // Data may arrive in pieces: an incomplete line waits for the next signal unless it
            // has already passed the limit.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxCommand) socket->abort();
                return;
            }
            const QByteArray command = socket->readLine(kMaxCommand).trimmed();
            socket->write(answer(command));
            // Closes only after the pending answer has been written, where abort would discard it.
            socket->disconnectFromServer();
        });
    }
}

}  // namespace murafel::ui
