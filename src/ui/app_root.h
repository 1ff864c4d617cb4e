#pragma once

// The top of the interface: it owns no project state, reads everything from the one
// EditorController, chooses the screen, draws the title bar and banners, opens the global
// dialogs, takes the project files the shell was asked to open, files dropped on the window and
// the application keys, holds the window open while Drive uploads, and replaces everything
// with the rescue card when the interface itself fails.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/keymap.h"
#include "ui/ports.h"

class QStackedWidget;
class QLabel;
class QPlainTextEdit;

namespace murafel {
class EditorController;
class OpenProject;
class ShellCommands;
class MainWindow;
class UpdateModel;
class UpdateService;
}  // namespace murafel

namespace murafel::ui {

class Banner;
class BusyBar;
class Dialog;
class DriveBanner;
class EditorScreen;
class ExportDialog;
class FirstRunDialog;
class NoticeStack;
class OpenDialog;
class ShortcutsDialog;
class TitleBar;
class UpdateBanner;
class WelcomeScreen;

struct RootServices {
    ShellCommands* shell = nullptr;
    DrivePort* drive = nullptr;
    SearchPort* search = nullptr;      // none: no search box
    UpdateService* updates = nullptr;  // none: no update banner or control
    // The first-run notes flag; a failure to read counts as seen, a failure to write is ignored.
    std::function<bool()> tourSeen;
    std::function<void()> markTourSeen;
    // A line for the application's log.
    std::function<void(const std::string&)> log;
    QString version;
};

inline constexpr double kZoomMin = 0.5;
inline constexpr double kZoomMax = 4;
inline constexpr double kZoomStep = 0.25;
// One zoom step, rounded to two decimals and kept within 0.5 to 4.
double steppedZoom(double zoom, int direction);

class AppRoot : public QWidget {
    Q_OBJECT

  public:
    AppRoot(EditorController& controller, RootServices services, MainWindow& window);
    ~AppRoot() override;

    // The start-up steps that follow building the root: the tour flag, the pending project and
    // the shell's open requests, the window's close request and drops.
    void start();

    enum class Screen { Welcome, Editor };
    Screen screen() const { return screen_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // The rescue card: the interface is replaced; the project stays open in the controller.
    void fail(const QString& message, const QString& where);
    // "Volver a empezar": the interface is built again from the controller's state.
    void restart();
    bool rescueShown() const;
    QString rescueMessage() const;

    void dropFiles(const QStringList& paths, const QPointF& devicePosition);
    // The window's close guard: true holds the close.
    bool holdClose();

    // "Guardar": a save point, or the where-to-save dialog for an unsaved project.
    void save();
    void saveAs();
    void toggleShortcuts();
    void showAbout();
    void showOpen();
    void showExport();
    // "Importar una portada", opened from the editor's gallery.
    void showImport();
    void showWhereToSave();
    void goHome();
    // The images the canvas draws changed without the project changing.
    void imagesChanged();

    TitleBar* titleBar() const { return titleBar_; }
    WelcomeScreen* welcome() const { return welcome_; }
    EditorScreen* editor() const { return editor_; }
    NoticeStack* notices() const { return notices_; }
    BusyBar* busyBar() const { return busyBar_; }
    Banner* errorBanner() const { return errorBanner_; }
    DriveBanner* driveBanner() const { return driveBanner_; }
    // The dialog of that object name that is showing, or none.
    Dialog* dialog(const QString& objectName) const;
    bool tourPending() const { return tourPending_; }
    // The update state the banner and the about dialog show; none without an update service.
    UpdateModel* updates() const { return updates_.get(); }
    UpdateBanner* updateBanner() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Draws everything again from the controller's state and the Drive port.
    void refresh();

  private:
    void build();
    void updateTour();
    void takePending();
    void showUpdates();
    bool handleKey(QKeyEvent* event, QWidget* target);
    void runBinding(const KeyBinding& binding);
    template <class D>
    D* keep(D* dialog);

    EditorController& controller_;
    RootServices services_;
    MainWindow& window_;
    BusyBar* busyBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* interface_ = nullptr;
    QWidget* rescue_ = nullptr;
    QLabel* rescueText_ = nullptr;
    QPlainTextEdit* rescueMessage_ = nullptr;
    TitleBar* titleBar_ = nullptr;
    Banner* errorBanner_ = nullptr;
    DriveBanner* driveBanner_ = nullptr;
    QStackedWidget* screens_ = nullptr;
    WelcomeScreen* welcome_ = nullptr;
    EditorScreen* editor_ = nullptr;
    NoticeStack* notices_ = nullptr;
    std::unique_ptr<UpdateModel> updates_;
    QPointer<QWidget> updateBanner_;  // an UpdateBanner
    QPointer<ShortcutsDialog> shortcuts_;
    QPointer<ExportDialog> export_;
    QPointer<FirstRunDialog> tour_;

    Screen screen_ = Screen::Welcome;
    double zoom_ = 1;
    bool spaceHeld_ = false;  // Space pressed for playback or a pan, its release not seen yet
    bool tourPending_ = false;
    bool tourHiddenByProject_ = false;
    long long lastOpenings_ = 0;
    std::optional<std::string> lastNotice_;
    bool pendingWaiting_ = false;
    bool closePending_ = false;
    bool flushing_ = false;
    bool started_ = false;
};

}  // namespace murafel::ui
