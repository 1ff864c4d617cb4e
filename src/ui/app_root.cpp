/*
 * Holds the main window's content together: a stack with the working interface (title bar,
 * banners, welcome and editor screens) and a plain rescue page for when something breaks. State
 * flows one way: user signals and keys become calls on the controller, its stateChanged signal
 * leads to refresh(), and refresh() sets screens, banners and dialogs from the state it reads. Key
 * events come in through an application-wide event filter, pass handleKey() and end in
 * runBinding(). fail() swaps in the rescue page and restart() builds a new interface, so what must
 * survive that (zoom, update model, notices) belongs to AppRoot itself. The constructor has to run
 * before start(), which connects the shell, takes a waiting file and lets the tour appear.
 */
#include "ui/app_root.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "shell/main_window.h"
#include "shell/shell_commands.h"
#include "shell/update_state.h"
#include "ui/background_panel.h"
#include "ui/canvas_view.h"
#include "ui/dialog.h"
#include "ui/dialogs.h"
#include "ui/drive_widgets.h"
#include "ui/editor_screen.h"
#include "ui/export_dialog.h"
#include "ui/gallery_panel.h"
#include "ui/open_dialog.h"
#include "ui/presentation/drive.h"
#include "ui/search_box.h"
#include "ui/shared_pieces.h"
#include "ui/sidebar.h"
#include "ui/style.h"
#include "ui/title_bar.h"
#include "ui/update_widgets.h"
#include "ui/welcome_screen.h"
#include "ui/when_done.h"

namespace murafel::ui {

namespace {

// Letters come without their modifiers: Ctrl+S arrives here as Key_S, and handleKey() reads Ctrl
// and Shift separately. For a key not listed the result is empty, and handleKey() then leaves the
// event to the widget that has the focus.
std::optional<Key> keyOf(int key) {
    switch (key) {
        case Qt::Key_S:
            return Key::S;
        case Qt::Key_Z:
            return Key::Z;
        case Qt::Key_A:
            return Key::A;
        case Qt::Key_G:
            return Key::G;
        case Qt::Key_D:
            return Key::D;
        case Qt::Key_BracketLeft:
            return Key::BracketLeft;
        case Qt::Key_BracketRight:
            return Key::BracketRight;
        case Qt::Key_Left:
            return Key::ArrowLeft;
        case Qt::Key_Right:
            return Key::ArrowRight;
        case Qt::Key_Up:
            return Key::ArrowUp;
        case Qt::Key_Down:
            return Key::ArrowDown;
        case Qt::Key_Escape:
            return Key::Escape;
        case Qt::Key_Space:
            return Key::Space;
        case Qt::Key_Delete:
            return Key::Delete;
        case Qt::Key_Backspace:
            return Key::Backspace;
        case Qt::Key_Plus:
            return Key::Plus;
        case Qt::Key_Equal:
            return Key::Equal;
        case Qt::Key_Minus:
            return Key::Minus;
        case Qt::Key_0:
            return Key::Zero;
        case Qt::Key_Question:
            return Key::Question;
        default:
            return std::nullopt;
    }
}

// Keys typed into anything editable belong to it.
KeyFocus focusKind(const QWidget* w) {
    // With no focus at all the shortcuts act as if the canvas had it.
    if (!w) return KeyFocus::Canvas;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return KeyFocus::TextField;
    // Only an editable combo takes typed text; the others fall through to the Control case further
    // down.
    if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable())
        return KeyFocus::TextField;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return KeyFocus::TextArea;
    if (qobject_cast<const QAbstractItemView*>(w)) return KeyFocus::ListBox;
    // Sliders, buttons, switches (buttons too) and lists that drop down move and press with
    // their own keys.
    if (qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractButton*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return KeyFocus::Control;
    // Labels, panels and other passive widgets land here, so having one of them in focus does not
    // switch the canvas shortcuts off.
    return KeyFocus::Canvas;
}

// Goes by the ending alone, in any case, so "Cartel.MURAFEL" passes; the content is not looked at
// here.
bool isProjectPath(const QString& path) {
    return path.endsWith(QLatin1String(".murafel"), Qt::CaseInsensitive);
}

// Decides which dropped files dropFiles() hands over as images; the others are skipped there
// without a message.
bool isImagePath(const QString& path) {
    static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".webp", ".gif"};
    for (const char* e : extensions)
        if (path.endsWith(QLatin1String(e), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

double steppedZoom(double zoom, int direction) {
    const double next = std::round((zoom + direction * kZoomStep) * 100) / 100;
    return std::clamp(next, kZoomMin, kZoomMax);
}

// The order matters: the rescue page, the notices and the update model must exist before build(),
// which uses the stack and asks whether there is an update model. stateChanged is connected here
// and not in build(), since restart() runs build() again and would connect it twice.
AppRoot::AppRoot(EditorController& controller, RootServices services, MainWindow& window)
    : QWidget(&window), controller_(controller), services_(std::move(services)), window_(window) {
    setObjectName(QStringLiteral("root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);

    // A child of the stack, not of interface_, so it stays whole when restart() throws the
    // interface away.
    rescue_ = new QWidget(stack_);
    rescue_->setObjectName(QStringLiteral("rescue"));
    auto* rescueLayout = new QVBoxLayout(rescue_);
    rescueLayout->setContentsMargins(rem(6), rem(4), rem(6), rem(4));
    rescueLayout->addWidget(heading(QStringLiteral("Algo se rompió"), rescue_, 1));
    rescueLayout->addWidget(
        paragraph(QStringLiteral("Tu proyecto está a salvo. Murafel guarda cada cambio según lo "
                                 "haces, así que al volver a "
                                 "abrirlo estará como lo dejaste."),
                  rescue_));
    rescueMessage_ = new QPlainTextEdit(rescue_);
    rescueMessage_->setObjectName(QStringLiteral("rescueMessage"));
    rescueMessage_->setReadOnly(true);
    rescueMessage_->setMaximumHeight(rem(10));
    rescueMessage_->setAccessibleName(QStringLiteral("Mensaje del fallo"));
    rescueLayout->addWidget(rescueMessage_);
    auto* again = new QPushButton(QStringLiteral("Volver a empezar"), rescue_);
    again->setAccessibleName(again->text());
    setKind(again, "primary");
    rescueLayout->addWidget(again, 0, Qt::AlignLeft);
    rescueLayout->addStretch(1);
    stack_->addWidget(rescue_);
    // The restart waits for the next turn of the event loop, so the click has been fully handled
    // before the interface is replaced.
    connect(again, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, &AppRoot::restart); });

    // Belongs to AppRoot, so notices go on working across a rebuilt interface.
    notices_ = new NoticeStack(this);
    // Over the top edge of everything, the title bar included.
    busyBar_ = new BusyBar(this);
    // The callback looks up the banner and the dialog each time it runs instead of keeping
    // pointers to them, so it still fits after restart() has replaced both.
    if (services_.updates)
        updates_ = std::make_unique<UpdateModel>(*services_.updates, [this] { showUpdates(); });
    build();
    connect(&controller_, &EditorController::stateChanged, this, &AppRoot::refresh);
    if (services_.drive) services_.drive->changed = [this] { refresh(); };
    qApp->installEventFilter(this);
}

// The drive object is held by pointer and its callback captures this, so the callback is cleared
// before this object goes; a later change would otherwise call into freed memory.
AppRoot::~AppRoot() {
    if (services_.drive) services_.drive->changed = nullptr;
    qApp->removeEventFilter(this);
}

// Runs from the constructor and again from restart(). Whatever it creates hangs below interface_,
// so deleting that one widget removes it all, and the closing refresh() fills the new widgets from
// the current state.
void AppRoot::build() {
    interface_ = new QWidget(stack_);
    interface_->setObjectName(QStringLiteral("interface"));
    auto* layout = new QVBoxLayout(interface_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleBar_ = new TitleBar(controller_, interface_);
    layout->addWidget(titleBar_);
    errorBanner_ = new Banner(interface_);
    errorBanner_->setObjectName(QStringLiteral("errorBanner"));
    auto* banners = new QVBoxLayout;
    banners->setContentsMargins(rem(1), 0, rem(1), 0);
    banners->addWidget(errorBanner_);
    if (services_.drive) {
        driveBanner_ = new DriveBanner(*services_.drive, interface_);
        banners->addWidget(driveBanner_);
    }
    layout->addLayout(banners);
    screens_ = new QStackedWidget(interface_);
    welcome_ = new WelcomeScreen(controller_, services_.search, services_.drive, services_.version,
                                 screens_);
    editor_ = new EditorScreen(controller_, screens_);
    screens_->addWidget(welcome_);
    screens_->addWidget(editor_);
    // Created only when there is an update model. It starts from the model's present state,
    // because after a restart a search or download may already be under way and no change would
    // announce it.
    if (updates_) {
        auto* banner = new UpdateBanner(welcome_);
        updateBanner_ = banner;
        welcome_->setBanner(banner);
        banner->setState(updates_->state());
        connect(banner, &UpdateBanner::installRequested, this, [this] { updates_->install(); });
        connect(banner, &UpdateBanner::restartRequested, this, [this] { updates_->restart(); });
    }
    layout->addWidget(screens_, 1);
    // Made current explicitly: the rescue page was added to the stack first, or was on show until
    // now, and inserting a page does not switch to it.
    stack_->insertWidget(0, interface_);
    stack_->setCurrentWidget(interface_);
    // The zoom is kept in AppRoot, so an editor built by restart() takes over the previous value.
    editor_->setZoom(zoom_);
    connect(editor_, &EditorScreen::zoomRequested, this, &AppRoot::setZoom);
    connect(editor_, &EditorScreen::importRequested, this, &AppRoot::showImport);

    connect(titleBar_, &TitleBar::backRequested, this, &AppRoot::goHome);
    connect(titleBar_, &TitleBar::newRequested, this, [this] { controller_.create(); });
    connect(titleBar_, &TitleBar::openRequested, this, &AppRoot::showOpen);
    connect(titleBar_, &TitleBar::exportRequested, this, &AppRoot::showExport);
    connect(titleBar_, &TitleBar::saveRequested, this, &AppRoot::save);
    connect(titleBar_, &TitleBar::saveAsRequested, this, &AppRoot::saveAs);
    connect(welcome_, &WelcomeScreen::blankRequested, this,
            [this](const ArtboardFormat* format) { controller_.create(format); });
    connect(welcome_, &WelcomeScreen::openRequested, this, &AppRoot::showOpen);
    connect(welcome_, &WelcomeScreen::aboutRequested, this, &AppRoot::showAbout);
    connect(welcome_, &WelcomeScreen::forgetRequested, this, [this](const RecentEntry& entry) {
        // Copied because the entry is a reference from the signal, while the answer to the
        // question may come after that reference has ended.
        const std::string id = entry.projectId;
        confirm(
            interface_,
            ConfirmRequest{
                QStringLiteral("¿Quitar «%1» de la lista?").arg(QString::fromStdString(entry.name)),
                QStringLiteral("Solo desaparece del atajo. El proyecto sigue en la app, y se "
                               "encuentra en «Abrir un proyecto»."),
                QStringLiteral("Quitar de la lista"), false},
            [this, id](bool yes) {
                if (yes) controller_.forgetRecent(id);
            });
    });
    // Typing on the welcome screen moves over to a dialog: the chosen template and the text are
    // carried across and the small field is emptied. If the dialog is already visible, the text
    // stays where it is.
    connect(welcome_, &WelcomeScreen::searchStarted, this, [this](const QString& text) {
        if (!services_.search || dialog(QStringLiteral("searchDialog"))) return;
        auto* d = keep(new SearchDialog(interface_, *services_.search, false));
        d->box()->setTemplateId(welcome_->searchBox()->templateId());
        {
            // Clearing the field would otherwise emit its change signals, and the box would react
            // to an empty text nobody typed.
            const QSignalBlocker block(welcome_->searchBox()->field());
            welcome_->searchBox()->field()->clear();
        }
        d->box()->field()->setText(text);
        connect(d->box(), &SearchBox::chosen, this,
                [this](const SearchHit& hit, const std::string& templateId) {
                    // The format is read when a hit is chosen, not when the dialog opens.
                    services_.search->importHit(hit, templateId, welcome_->chosenFormat());
                });
        d->open();
        // After showing: the dialog's own focus handling would select the whole text, and the
        // next key typed would replace the letter that opened it.
        d->box()->field()->setFocus();
        d->box()->field()->end(false);
    });
    refresh();
}

// Makes the dialog delete itself on closing. A pointer held longer than that has to be guarded or
// reset, as showOpen() does with QPointer and updateTour() in its finished handler.
template <class D>
D* AppRoot::keep(D* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// Finds an open dialog by its object name, which the show functions use to avoid opening a second
// one. A closed dialog may still exist until its deferred deletion, so hidden ones do not count
// and the same dialog can be opened again at once.
Dialog* AppRoot::dialog(const QString& objectName) const {
    if (!interface_) return nullptr;
    for (auto* d : interface_->findChildren<Dialog*>(objectName, Qt::FindDirectChildrenOnly))
        if (d->isVisible()) return d;
    return nullptr;
}

// To be called once, after construction: a second call would connect the shell and window signals
// twice. The tour setting is read before the final refresh(), which may already open the tour.
void AppRoot::start() {
    started_ = true;
    try {
        // Without a way to ask whether the tour was seen, it is not offered.
        tourPending_ = services_.tourSeen ? !services_.tourSeen() : false;
    } catch (...) {
        tourPending_ = false;  // unreadable counts as seen
    }
    if (services_.shell) {
        // Deferred, so the signal's sender finishes first and the opening starts from a clean turn
        // of the event loop.
        connect(services_.shell, &ShellCommands::projectOpenRequested, this,
                [this] { QTimer::singleShot(0, this, &AppRoot::takePending); });
        connect(services_.shell, &ShellCommands::raiseRequested, &window_,
                &MainWindow::bringToFront);
    }
    window_.setCloseGuard([this] { return holdClose(); });
    connect(&window_, &MainWindow::filesDropped, this, &AppRoot::dropFiles);
    // Fetches a path that was left before the signal was connected and so was not announced here.
    takePending();
    refresh();
    // Once per start, quietly: a failure shows nothing.
    if (updates_) updates_->checkQuietly();
}

// Only build() fills updateBanner_, and with an UpdateBanner, so the cast holds; a null pointer
// stays null.
UpdateBanner* AppRoot::updateBanner() const {
    return static_cast<UpdateBanner*>(updateBanner_.data());
}

// Passes the model's state to whichever of the two places exists now: the welcome banner and the
// control in the open "about" dialog.
void AppRoot::showUpdates() {
    if (!updates_) return;
    if (auto* banner = updateBanner()) banner->setState(updates_->state());
    if (auto* about = dialog(QStringLiteral("about")))
        if (auto* control = about->findChild<UpdateControl*>()) {
            control->setState(updates_->state());
            // A longer message or a button in place of a line: the dialog grows, never clips.
            about->adjustSize();
        }
}

// Takes the path out of the shell's slot only when it can be opened straight away. While a task
// runs it just sets pendingWaiting_, and the refresh() that sees the task ended schedules another
// try.
void AppRoot::takePending() {
    if (!services_.shell) return;
    // A controller task is running: the path waits in the slot until it ends.
    if (controller_.state().busy) {
        pendingWaiting_ = true;
        return;
    }
    pendingWaiting_ = false;
    std::optional<std::string> path;
    try {
        path = services_.shell->takePendingOpen();
    } catch (...) {
        return;  // a failed take is ignored
    }
    if (path) controller_.openLocalFile(*path);
}

// Sets the interface from the state and may run any number of times in a row. What should happen
// once per change, such as switching to the editor or showing a notice, is therefore compared with
// the last value seen.
void AppRoot::refresh() {
    if (!interface_) return;
    const EditorState& s = controller_.state();
    // Opening, creating or importing shows the editor, whichever project it is (the one just
    // left, or a new one the allocator happens to place where the last one was); closing shows
    // the welcome screen. A failed open that brings the old project back changes nothing.
    const bool open = controller_.openProject() != nullptr;
    // The screen switches only when the count of openings moves. After goHome() the project is
    // still open and the count unchanged, so later refreshes stay on the welcome screen; opening a
    // project, even the same one, raises the count and brings the editor back.
    if (controller_.openings() != lastOpenings_) {
        lastOpenings_ = controller_.openings();
        if (open) screen_ = Screen::Editor;
    }
    if (!open) screen_ = Screen::Welcome;
    // An open project is not enough: without an active artboard the welcome screen is shown,
    // though screen_ still says Editor.
    const bool editor = screen_ == Screen::Editor && s.project && controller_.activeArtboard();
    screens_->setCurrentWidget(editor ? static_cast<QWidget*>(editor_) : welcome_);
    titleBar_->update(editor);
    std::optional<SyncStatus> driveStatus;
    if (services_.drive && services_.drive->configured()) driveStatus = services_.drive->status();
    titleBar_->setDriveBadge(driveStatus ? std::optional(driveBadge(*driveStatus)) : std::nullopt);
    if (driveBanner_) {
        if (editor)
            driveBanner_->update(s.busy, s.project ? s.project->name : std::nullopt);
        else
            driveBanner_->hide();
    }
    if (editor)
        editor_->update();
    else
        welcome_->update();
    busyBar_->setVisible(s.busy);
    if (s.error)
        errorBanner_->show(QStringLiteral("danger"), QString::fromStdString(s.error->headline),
                           QString::fromStdString(s.error->detail));
    else
        errorBanner_->hide();
    // Refreshes are frequent and the notice stays in the state, so only a changed value is
    // announced. Going back to no notice is remembered too, which lets the same text appear again
    // later.
    if (s.notice != lastNotice_) {
        lastNotice_ = s.notice;
        if (s.notice) notices_->notify(QString::fromStdString(*s.notice), QStringLiteral("info"));
    }
    // Scheduled rather than called, since opening a file changes the state and could lead back
    // into this function halfway through.
    if (!s.busy && pendingWaiting_) QTimer::singleShot(0, this, &AppRoot::takePending);
    // The flag is cleared before closing because close() asks holdClose() again, which may set it
    // anew or hold the window for an upload.
    if (!s.busy && closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, &window_, &QWidget::close);
    }
    // Before start() it is not yet known whether the tour has been seen.
    if (started_) updateTour();
}

// Shows the tour while it is unseen and no project is open, and hides it when one opens. If the
// project is closed later, the next refresh() creates the dialog again.
void AppRoot::updateTour() {
    const bool want = tourPending_ && !controller_.state().project;
    if (want && !tour_) {
        tour_ = keep(new FirstRunDialog(interface_));
        connect(tour_, &QDialog::finished, this, [this] {
            // The dialog deletes itself after closing, so the pointer is dropped here, which also
            // allows a new one to be made.
            tour_ = nullptr;
            if (tourHiddenByProject_) {
                tourHiddenByProject_ = false;
                return;  // hidden because a project opened: not seen yet
            }
            // Set before the mark is stored, so a failure to store it does not bring the tour back
            // during this run.
            tourPending_ = false;
            try {
                if (services_.markTourSeen) services_.markTourSeen();
            } catch (...) {
            }
        });
        tour_->open();
    } else if (!want && tour_ && tour_->isVisible()) {
        // Must be set before reject(), which emits finished at once; the handler would otherwise
        // take the hiding for the user closing the tour and mark it seen.
        tourHiddenByProject_ = true;
        tour_->reject();
    }
}

// Accepts any value the editor asks for and keeps hundredths within the limits: 1.237 becomes
// 123.7, rounds to 124 and is stored as 1.24. steppedZoom() results pass through unchanged.
void AppRoot::setZoom(double zoom) {
    zoom_ = std::clamp(std::round(zoom * 100) / 100, kZoomMin, kZoomMax);
    if (editor_) editor_->setZoom(zoom_);
}

// The project stays open; only the screen changes.
void AppRoot::goHome() {
    screen_ = Screen::Welcome;
    refresh();
}

void AppRoot::imagesChanged() {
    if (!editor_) return;
    editor_->canvas()->invalidate();
    // The previews that draw the project's images, too.
    editor_->sidebar()->gallery()->imagesChanged();
    editor_->backgroundPanel()->imagesChanged();
}

// The controller decides what a save means. If the project has no place yet, the user is asked for
// one; a marked save point is confirmed with a notice, and other outcomes say nothing here.
void AppRoot::save() {
    if (!controller_.state().project || controller_.state().busy) return;
    whenDone(this, controller_.pressSave(), [this](EditorController::SaveOutcome outcome) {
        switch (outcome) {
            case EditorController::SaveOutcome::AskWhereToSave:
                showWhereToSave();
                break;
            case EditorController::SaveOutcome::SavePointMarked:
                notices_->notify(QStringLiteral("Punto de guardado marcado"));
                break;
            default:
                break;
        }
    });
}

// Checks for a running task itself, because the title bar calls it directly without passing
// through runBinding().
void AppRoot::saveAs() {
    if (!controller_.state().project || controller_.state().busy) return;
    controller_.saveAs();
}

// Both choices follow the same chain: store the project in the chosen place, then mark a save
// point, then show the notice. A step that fails or is cancelled ends the chain, so the notice
// appears only when both have succeeded.
void AppRoot::showWhereToSave() {
    if (dialog(QStringLiteral("whereToSave"))) return;
    const bool driveOn = services_.drive && services_.drive->configured();
    const bool signedIn = driveOn && services_.drive->signedIn();
    auto* d = keep(new WhereToSaveDialog(interface_, driveOn, signedIn, controller_.state().busy));
    connect(d, &WhereToSaveDialog::driveChosen, this, [this] {
        // Lets the dialog finish its own signal and closing before the task starts.
        QTimer::singleShot(0, this, [this] {
            if (!services_.drive) return;
            whenDone(this, services_.drive->saveToDrive(), [this](bool sent) {
                if (!sent) return;
                whenDone(this, controller_.saveVersion(), [this](std::optional<SavePoint> point) {
                    if (point) notices_->notify(QStringLiteral("Guardado en Drive"));
                });
            });
        });
    });
    connect(d, &WhereToSaveDialog::deviceChosen, this, [this] {
        QTimer::singleShot(0, this, [this] {
            whenDone(this, controller_.saveAs(), [this](bool saved) {
                if (!saved) return;
                whenDone(this, controller_.saveVersion(), [this](std::optional<SavePoint> point) {
                    if (point) notices_->notify(QStringLiteral("Guardado en este equipo"));
                });
            });
        });
    });
    d->open();
}

// The same key opens and closes this dialog; handleKey() lets "?" through while it is the modal
// one.
void AppRoot::toggleShortcuts() {
    if (shortcuts_) {
        shortcuts_->accept();
        return;
    }
    shortcuts_ = keep(new ShortcutsDialog(interface_));
    shortcuts_->open();
}

void AppRoot::showAbout() {
    if (dialog(QStringLiteral("about"))) return;
    auto* about = keep(new AboutDialog(interface_, services_.version));
    if (updates_) {
        auto* control = new UpdateControl(about);
        // Gives the new control the current state; later changes reach it through showUpdates(),
        // which finds it inside the dialog.
        control->setState(updates_->state());
        about->addUpdateControl(control);
        connect(control, &UpdateControl::searchRequested, this, [this] { updates_->search(); });
        connect(control, &UpdateControl::installRequested, this, [this] { updates_->install(); });
        connect(control, &UpdateControl::restartRequested, this, [this] { updates_->restart(); });
    }
    about->open();
}

void AppRoot::showOpen() {
    if (dialog(QStringLiteral("openProject"))) return;
    auto* d = keep(new OpenDialog(interface_, controller_, services_.drive));
    // The delete dialog has its own lifetime, and the open dialog may be gone when its answer
    // arrives, so the list is reloaded only if it still exists.
    QPointer<OpenDialog> guard(d);
    connect(d, &OpenDialog::deleteRequested, this, [this, guard](const InventoryEntry& entry) {
        auto* del = keep(new DeleteDialog(interface_, entry, controller_.state().busy));
        // The entry is captured by value, as the signal's reference ends long before the user
        // answers. The plain pointer to the delete dialog is valid here because that dialog is the
        // one emitting the signal.
        connect(del, &QDialog::accepted, this, [this, del, entry, guard] {
            const DeleteChoices choices = del->choices();
            controller_.deleteProject(entry, choices);
            if (guard) guard->reload();
        });
        del->open();
    });
    d->open();
}

// One export at a time; holdClose() uses the same pointer to cancel a running one.
void AppRoot::showExport() {
    if (!controller_.state().project || export_) return;
    export_ = keep(new ExportDialog(interface_, controller_, notices_));
    export_->open();
}

void AppRoot::showImport() {
    if (!services_.search || !controller_.state().project || dialog(QStringLiteral("importCover")))
        return;
    auto* d = keep(new SearchDialog(interface_, *services_.search, true));
    connect(d->box(), &SearchBox::chosen, this,
            [this](const SearchHit& hit, const std::string& templateId) {
                // No format is passed here, unlike a search from the welcome screen, which passes
                // the one chosen there.
                services_.search->importHit(hit, templateId, nullptr);
            });
    d->open();
}

// A project file takes precedence over everything else in the drop: with "a.png" and "b.murafel"
// only the project is opened. Otherwise the images are added to the open project, and without one
// nothing happens.
void AppRoot::dropFiles(const QStringList& paths, const QPointF& devicePosition) {
    if (controller_.state().busy) return;
    // The drop position comes in device pixels, while widgets count in logical ones: at a ratio of
    // 1.5, (900, 600) becomes (600, 400).
    const qreal ratio = window_.devicePixelRatioF() > 0 ? window_.devicePixelRatioF() : 1.0;
    const QPointF position = devicePosition / ratio;
    for (const QString& path : paths) {
        if (isProjectPath(path)) {
            controller_.openLocalFile(path.toStdString());
            return;
        }
    }
    const ProjectPtr project = controller_.state().project;
    if (!project) return;
    // Stays empty unless the canvas is on show; a position over the welcome screen means nothing
    // for an artboard.
    std::optional<Point> point;
    CanvasView* canvas = editor_ ? editor_->canvas() : nullptr;
    if (canvas && screens_->currentWidget() == editor_ && canvas->isVisible())
        point = canvas->artboardPointAt(canvas->mapFrom(&window_, position));
    const auto* primary = findArtboard(*project, project->primaryArtboardId);
    // The canvas point has its x divided by this ratio before use: with a ratio of 1.5, (0.75,
    // 0.5) becomes (0.5, 0.5), the same middle used as the default. A missing primary artboard
    // leaves x as it is.
    const double a = primary ? aspect(**primary) : 1.0;
    for (const QString& path : paths) {
        if (!isImagePath(path)) continue;
        // Without a point, the default place: the middle of the artboard.
        const Point at = point ? Point{point->x / a, point->y} : Point{0.5, 0.5};
        controller_.addImageAt(path.toStdString(), at);
    }
}

// The window's close guard: true keeps the window open, false lets it close. A running task is
// waited for first, then an unfinished Drive upload, and only with neither is the controller
// flushed and the window released.
bool AppRoot::holdClose() {
    if (controller_.state().busy) {
        // Closing in the middle of a task: the task ends first (an export stops at its next
        // frame), then the window closes.
        closePending_ = true;
        // Other tasks simply run to their end; refresh() then closes the window.
        if (export_) export_->cancel();
        return true;
    }
    const auto status = services_.drive ? services_.drive->syncStatus() : std::nullopt;
    if (status && (*status == "pending" || *status == "uploading")) {
        // Closing again while the upload is being flushed must not start a second flush; the
        // window is just held once more.
        if (!flushing_) {
            flushing_ = true;
            // The callback may come late, so it captures a guarded window pointer instead of this.
            QPointer<MainWindow> window(&window_);
            services_.drive->flush([window] {
                QTimer::singleShot(0, [window] {
                    if (window) window->destroyWindow();
                });
            });
        }
        return true;
    }
    controller_.flush();
    return false;
}

// The log is written first, before any widget is touched. The interface is only hidden here and
// stays in memory until restart() deletes it.
void AppRoot::fail(const QString& message, const QString& where) {
    if (services_.log)
        services_.log(("Murafel se rompió: " + message + " (en " + where + ")").toStdString());
    rescueMessage_->setPlainText(message);
    stack_->setCurrentWidget(rescue_);
    if (interface_) {
        // Nothing of the broken interface stays on screen, dialogs included.
        interface_->hide();
        // Searches all levels, unlike dialog(), so a dialog opened from inside another widget is
        // hidden as well.
        for (auto* d : interface_->findChildren<QDialog*>()) d->hide();
    }
}

bool AppRoot::rescueShown() const { return stack_->currentWidget() == rescue_; }
QString AppRoot::rescueMessage() const { return rescueMessage_->toPlainText(); }

// Replaces the whole interface but keeps the controller and its open project. removeWidget() only
// takes the page out of the stack, so it is deleted separately, and its dialogs go with it as
// children.
void AppRoot::restart() {
    if (interface_) {
        stack_->removeWidget(interface_);
        interface_->deleteLater();
        interface_ = nullptr;
    }
    lastOpenings_ = -1;  // the project open now shows in the editor again
    // Counts the current notice as already shown, or the refresh() inside build() would announce
    // it a second time.
    lastNotice_ = controller_.state().notice;
    build();
    updateTour();
}

// Installed on the application, so it sees the events of every widget before they do. Returning
// true swallows the event; false lets it travel on.
bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
    if (wheelScrollsInstead(watched, event)) return true;
    const bool press = event->type() == QEvent::KeyPress;
    if ((press || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only keys meant for this window or its dialogs, and only once per key (the event
        // travels up through the parents).
        if (widget->window() != &window_ && widget->window()->parentWidget() == nullptr)
            return false;
        if (widget != QApplication::focusWidget() && QApplication::focusWidget() != nullptr)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (press) return handleKey(key, widget);
        // spaceHeld_ is set only when handleKey() has taken the press, so releasing a Space typed
        // into a text field does nothing here. Releases produced by key repeat are passed over,
        // since the key is still down.
        if (key->key() == Qt::Key_Space && spaceHeld_ && !key->isAutoRepeat()) {
            // Space alone plays or pauses; with a drag on the canvas in between, it panned.
            spaceHeld_ = false;
            const bool panned = editor_ && editor_->canvas()->releasePanKey();
            if (!panned && !controller_.state().busy && editor_) editor_->togglePlaying();
            return true;
        }
        return false;
    }
    // If the window loses focus while Space is down, a flag left set would make handleKey() ignore
    // the next press. The pan ends, but playback is not toggled.
    if (event->type() == QEvent::WindowDeactivate && watched == &window_ && spaceHeld_) {
        // The release will not come here.
        spaceHeld_ = false;
        if (editor_) editor_->canvas()->releasePanKey();
    }
    return QWidget::eventFilter(watched, event);
}

// True means the key was used. The checks run from the outside in: rescue page, pop-up, dialog,
// gesture on the canvas, and only then the table of bindings.
bool AppRoot::handleKey(QKeyEvent* event, QWidget* target) {
    if (rescueShown() || (event->isAutoRepeat() && event->key() == Qt::Key_Question)) return false;
    // An open pop-up (a chooser, a menu) has the keys: Escape closes it and does nothing else.
    if (QApplication::activePopupWidget()) return false;
    const auto key = keyOf(event->key());
    if (!key) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = Dialog::showing();
    // A dialog has the keys, except "?" which also closes "Atajos".
    if (modal && !(modal == shortcuts_ && *key == Key::Question)) return false;
    // Ctrl and Meta count as the same command key.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The binding depends on where the focus is and on whether there is an artboard to act on, so
    // one key can be a shortcut on the canvas and plain input in a text field.
    const KeyContext context{
        focusKind(QApplication::focusWidget() ? QApplication::focusWidget() : target),
        controller_.state().project && controller_.activeArtboard()};
    // Escape first ends a gesture under way on the canvas.
    if (*key == Key::Escape && !modal && editor_ && screen_ == Screen::Editor &&
        editor_->canvas()->cancelGesture())
        return true;
    const KeyBinding* binding = findBinding(KeyChord{*key, command, shift}, context);
    if (!binding) return false;
    // Nothing plays yet on the press. Repeats are swallowed too, so holding the key neither
    // restarts the pan nor reaches the focused widget.
    if (binding->action == KeyCommand::PlayPause && editor_) {
        // Held, Space turns a drag on the canvas into a pan; its release decides the rest.
        if (!event->isAutoRepeat() && !spaceHeld_) {
            spaceHeld_ = true;
            editor_->canvas()->setPanKeyHeld(true);
        }
        return true;
    }
    runBinding(*binding);
    return true;
}

// Split in two: zoom and the shortcuts dialog change only the view and work during a task, while
// the commands after the busy check wait for the controller to be free.
void AppRoot::runBinding(const KeyBinding& binding) {
    switch (binding.action) {
        case KeyCommand::ToggleShortcuts:
            toggleShortcuts();
            return;
        case KeyCommand::ZoomIn:
            setZoom(steppedZoom(zoom_, +1));
            return;
        case KeyCommand::ZoomOut:
            setZoom(steppedZoom(zoom_, -1));
            return;
        case KeyCommand::ZoomReset:
            setZoom(1);
            return;
        default:
            break;
    }
    if (controller_.state().busy) return;
    switch (binding.action) {
        case KeyCommand::SaveVersion:
            save();
            return;
        case KeyCommand::SaveAs:
            saveAs();
            return;
        case KeyCommand::PlayPause:
            editor_->togglePlaying();
            return;
        // What needs no widget of this class is left to the controller, with the whole binding and
        // not just its action.
        default:
            controller_.runKey(binding);
            return;
    }
}

}  // namespace murafel::ui
