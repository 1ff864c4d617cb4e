#pragma once

// The Qt application of the window: it passes the system's requests to open documents (macOS's
// QFileOpenEvent) to the command table, catches any failure escaping an event handler so the
// interface can show its rescue card instead of the process dying, and has Qt's own texts (its
// dialogs' buttons, the file chooser, the colour picker) in Spanish like the rest.

#include <QApplication>
#include <QLocale>
#include <QTranslator>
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
    QTranslator qtTexts_;
    ShellCommands* commands_ = nullptr;
    std::function<void(const QString&, const QString&)> onFailure_;
};

// The language of Qt's own texts for a system in `system`: Spanish always, since every text of
// the interface is Spanish and a dialog asking in Spanish must not answer "Cancel"; the system's
// own variety when it speaks Spanish (Qt's catalogue for it when there is one, else its
// Spanish), Spanish of Spain otherwise.
QLocale qtTextsLocale(const QLocale& system);
// Loads Qt's "qtbase" catalogue for `locale` from Qt's translations folder; false when the
// catalogue is not installed, and then Qt's texts stay in English.
bool loadQtTexts(QTranslator& translator, const QLocale& locale);

// "QPushButton «Guardar»" or the class name: where in the interface a failure happened.
QString describeObject(const QObject* object);

}  // namespace murafel
