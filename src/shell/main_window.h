#pragma once

// The one window, "main": its size limits, the close request the interface may hold, and files
// dropped on it with the drop position in device pixels. Destroying it ends the process.

#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <functional>

namespace murafel {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 900;
inline constexpr int kWindowMinHeight = 600;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Hides the window while everything in it still stands: a field that was being edited
    // applies what it holds as it loses the focus, and the screens that redraw from it are
    // still whole (Qt's own teardown would take the focus away with the children half gone).
    ~MainWindow() override;

    // Asked on every close request; true holds the window open, and whoever held it calls
    // destroyWindow once it may go.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    // Closes without asking again.
    void destroyWindow();
    // Gives the window the keyboard focus and brings it to the front.
    void bringToFront();

  signals:
    void filesDropped(const QStringList& paths, const QPointF& devicePosition);
    void windowDestroyed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    std::function<bool()> closeGuard_;
    bool closing_ = false;
};

}  // namespace murafel
