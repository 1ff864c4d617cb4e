#pragma once

// The Qt application of the window: it passes the system's requests to open documents (macOS's
// QFileOpenEvent) to the command table, and catches any failure escaping an event handler so
// the interface can show its rescue card instead of the process dying.

#include <QApplication>
#include <functional>

namespace murafel {

class ShellCommands;

class MurafelApplication : public QApplication {
    Q_OBJECT

  public:
    MurafelApplication(int& argc, char** argv);

    void setCommands(ShellCommands* commands) { commands_ = commands; }
    // Called once per failure with its message and the object whose event failed; while none is
    // set the failure is only written to the error output.
    void setFailureHandler(std::function<void(const QString& message, const QString& where)> f) {
        onFailure_ = std::move(f);
    }

    bool notify(QObject* receiver, QEvent* event) override;

  protected:
    bool event(QEvent* event) override;

  private:
    void failed(const QString& message, QObject* receiver);
    ShellCommands* commands_ = nullptr;
    std::function<void(const QString&, const QString&)> onFailure_;
};

// "QPushButton «Guardar»" or the class name: where in the interface a failure happened.
QString describeObject(const QObject* object);

}  // namespace murafel
