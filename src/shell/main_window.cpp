/*
 * Turns close requests and drops into signals. A close goes past the guard unless closing_ is
 * already set, and one that is accepted emits windowDestroyed; a drop is reduced to its local
 * paths before filesDropped carries them out.
 */
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace murafel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Murafel"));
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(kWindowMinWidth, kWindowMinHeight);
    setAcceptDrops(true);
}

MainWindow::~MainWindow() {
    if (isVisible()) hide();
}

void MainWindow::destroyWindow() {
    closing_ = true;
    close();
}

void MainWindow::bringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once destroyWindow has set closing_, the guard is not asked, so its close() cannot be held
    // again.
    if (!closing_ && closeGuard_ && closeGuard_()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
    emit windowDestroyed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // Qt reports logical pixels: at a ratio of 2, a drop at (100, 50) goes out as (200, 100).
    emit filesDropped(paths, event->position() * devicePixelRatioF());
}

}  // namespace murafel
