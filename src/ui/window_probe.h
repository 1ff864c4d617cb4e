#pragma once

// What the whole-program tests read from a running window, so that a script driving it with
// real input (xdotool) knows where each control is and whether the layout holds. Off unless
// MURAFEL_SONDA names a folder of this user's that only they can enter; then a local socket
// "sonda" in it answers one command per connection, from peers of the same user only:
//   "widgets" → a JSON array of the visible widgets of the visible windows: class, objectName,
//               accessible name, text, tooltip, enabled, checked, focus and the rectangle in
//               the screen's own pixels (the window's pixel ratio applied);
//   "layout"  → a JSON array of the layout problems the layout check finds in each window.
// It reads the widgets and changes nothing.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace murafel::ui {

class WindowProbe : public QObject {
    Q_OBJECT

  public:
    // Listening when MURAFEL_SONDA is set and names a private folder; none otherwise.
    static std::unique_ptr<WindowProbe> fromEnvironment();
    explicit WindowProbe(const QString& folder);

    // The answer to one command (also for tests in-process).
    static QByteArray answer(const QByteArray& command);

  private:
    void serve();
    QLocalServer server_;
};

}  // namespace murafel::ui
