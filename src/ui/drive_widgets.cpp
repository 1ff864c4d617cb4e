/*
 * Shows the state of Drive in three places and turns clicks into calls on one DrivePort; the chip
 * is the exception, as it draws whatever badge it is handed. The panel and the banner pull their
 * state from the port each time their update() runs, so their owner has to call it after a change.
 * The panel owns a project list, which asks for its listing asynchronously and rebuilds its rows
 * from the answer. Opening a row leaves the list as a signal that the panel forwards to the port,
 * while deletion is confirmed and carried out inside the list itself.
 */
#include "ui/drive_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/app_drive_host.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/when_done.h"

namespace murafel::ui {

// The result is rich text, so the lead and each setting name are escaped before the code tags go
// around the name; a "<" in either would otherwise be read as markup.
QString googleClientMissingNote(const QString& lead) {
    return QString::fromStdString(
        googleClientMissingText(lead.toHtmlEscaped().toStdString(), [](std::string_view setting) {
            // A string_view need not end in a zero byte, so its length is passed along with its
            // data.
            return "<code>" +
                   QString::fromUtf8(setting.data(), qsizetype(setting.size()))
                       .toHtmlEscaped()
                       .toStdString() +
                   "</code>";
        }));
}

// Nothing is escaped or wrapped here: the result is meant for places that read text literally,
// such as accessible names.
QString googleClientMissingPlain(const QString& lead) {
    return QString::fromStdString(googleClientMissingText(lead.toStdString()));
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A null kind leaves the button with its default look. The text doubles as the accessible name.
QPushButton* makeButton(const QString& text, QWidget* parent, const char* kind = nullptr) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    if (kind) setKind(b, kind);
    return b;
}

// Maps the badge's glyph name to an icon; a name that matches none of the four falls through to
// the plain cloud.
Glyph badgeGlyph(const std::string& glyph) {
    if (glyph == "nube-ok") return Glyph::CloudOk;
    if (glyph == "nube-subiendo") return Glyph::CloudUp;
    if (glyph == "alerta") return Glyph::Alert;
    if (glyph == "nube-fuera") return Glyph::CloudOff;
    return Glyph::Cloud;
}

}  // namespace

// ---- list ----

DriveProjectList::DriveProjectList(DrivePort& drive, EmptyText empty, QWidget* parent)
    : QWidget(parent), drive_(drive), empty_(std::move(empty)) {
    setObjectName(QStringLiteral("driveProjects"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(rem(0.4));
}

// Empties the layout for the next content. takeAt hands over the layout item but leaves its widget
// a child of the list, so both have to be disposed of.
void DriveProjectList::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the widget is still a child for a while.
            // Hiding it and dropping its object name keeps it off the screen and out of the
            // searches for "driveRow" in rowNames() and askDelete().
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
}

// Replaces the content with the loading line and asks for a new listing. The loading line goes up
// before the request, so an answer delivered during the call still replaces it.
void DriveProjectList::reload() {
    clear();
    status_ = QStringLiteral("Cargando…");
    layout_->addWidget(mutedText(status_, this));
    // Each request takes the next number and its answer counts only while that number is the
    // latest. With two quick reloads the first holds 1 and the second 2; when the first answer
    // arrives the counter reads 2, so it is dropped.
    const int generation = ++*generation_;
    // The callback may outlive the list. The weak pointer and the QPointer let it notice that
    // without keeping anything alive.
    std::weak_ptr<int> current = generation_;
    QPointer<DriveProjectList> self(this);
    drive_.listProjects([self, current, generation](DriveListingView listing) {
        const auto now = current.lock();
        if (!self || !now || *now != generation) return;  // a newer listing was asked for
        self->show(listing);
    });
}

// Draws one of three outcomes, tested in this order: a failure, an empty listing, the rows. The
// failure goes first because a listing that carries an error may have no projects either, and
// would then pass for an empty folder.
void DriveProjectList::show(const DriveListingView& listing) {
    clear();
    if (listing.error) {
        status_ = q(*listing.error);
        auto* line = mutedText(status_, this);
        line->setObjectName(QStringLiteral("driveListError"));
        layout_->addWidget(line);
        return;
    }
    if (listing.projects.empty()) {
        status_ = empty_.title;
        layout_->addWidget(emptyState(empty_.title, empty_.detail, this));
        return;
    }
    status_.clear();
    // Read once, so all the subtitles are worded against the same moment.
    const Time now = nowTime();
    for (const DriveProjectListing& project : listing.projects) {
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("driveRow"));
        line->setAccessibleName(q(project.name));
        // askDelete() finds the row again by this id, since two projects may share a name.
        line->setProperty("fileId", q(project.fileId));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* open = new QPushButton(line);
        open->setObjectName(QStringLiteral("driveOpen"));
        setKind(open, "entry");
        open->setAccessibleName(q(project.name));
        open->setToolTip(q(project.name));
        auto* texts = new QVBoxLayout(open);
        texts->setContentsMargins(rem(0.5), rem(0.3), rem(0.5), rem(0.3));
        texts->setSpacing(2);
        for (QLabel* label :
             {new QLabel(QStringLiteral("<b>%1</b>").arg(q(project.name).toHtmlEscaped()), open),
              mutedText(q(driveListingSubtitle(project, now)), open)}) {
            // The labels lie on top of the button, so without this they would be the target of
            // clicks on the text.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        // QPushButton takes its size hint from its own text and icon, and this one has neither;
        // its content is the layout of labels inside it.
        fitToContents(open);
        // A listing can arrive while the list is busy, so new buttons take the stored state
        // instead of waiting for the next setBusy().
        open->setEnabled(!busy_);
        row->addWidget(open, 1);
        auto* remove = new QToolButton(line);
        remove->setObjectName(QStringLiteral("driveDelete"));
        remove->setIcon(icon(Glyph::Trash));
        remove->setToolTip(QStringLiteral("Eliminar de Drive"));
        remove->setAccessibleName(QStringLiteral("Eliminar «%1» de Drive").arg(q(project.name)));
        remove->setEnabled(!busy_);
        setKind(remove, "ghost");
        row->addWidget(remove, 0, Qt::AlignVCenter);
        layout_->addWidget(line);
        // Copied because the listing is a reference that ends with this call, while the click
        // comes later. The delete handler copies the whole project, as its question needs the name
        // too.
        const std::string fileId = project.fileId;
        connect(open, &QPushButton::clicked, this, [this, fileId] { emit openRequested(fileId); });
        connect(remove, &QToolButton::clicked, this, [this, project] { askDelete(project); });
    }
}

// Asks first, then deletes through the port and takes the row out by hand, without a new listing.
// The id is captured by value and the list through a QPointer, because both the answer and the
// deletion come back later.
void DriveProjectList::askDelete(const DriveProjectListing& project) {
    QPointer<DriveProjectList> self(this);
    const std::string fileId = project.fileId;
    confirm(window(),
            ConfirmRequest{QStringLiteral("¿Eliminar «%1» de Drive?").arg(q(project.name)),
                           QStringLiteral("Se manda a la papelera de Google Drive, donde puedes "
                                          "recuperarlo durante 30 días. La copia de este equipo "
                                          "no se borra, así que si vuelves a abrirlo con la "
                                          "sesión iniciada se subirá de nuevo."),
                           QStringLiteral("Eliminar de Drive"), true},
            [self, fileId](bool yes) {
                // The dialog may be answered after the list is gone.
                if (!yes || !self) return;
                whenDone(self, self->drive_.deleteFile(fileId), [self, fileId](bool deleted) {
                    // When the deletion fails the row stays as it was.
                    if (!deleted || !self) return;
                    // The row leaves the list at once; the next listing agrees.
                    for (auto* line : self->findChildren<QWidget*>(QStringLiteral("driveRow"))) {
                        if (line->property("fileId").toString().toStdString() != fileId) continue;
                        line->hide();
                        // Must happen before the check below: the line still exists until the
                        // event loop runs, and under its old name rowNames() would count it.
                        line->setObjectName(QString());
                        line->deleteLater();
                    }
                    // Removing the last row leaves no text behind, so an empty listing is drawn to
                    // bring up the empty state. With rows A and B, deleting B leaves A and nothing
                    // more is done; deleting A then gives no names and the empty title appears.
                    if (self->rowNames().isEmpty()) self->show(DriveListingView{});
                });
            });
}

// Applies to the buttons that exist now and is kept for the rows that show() builds later.
void DriveProjectList::setBusy(bool busy) {
    busy_ = busy;
    for (auto* b : findChildren<QAbstractButton*>()) b->setEnabled(!busy);
}

// Reads the names from the widgets themselves, so a row that was just deleted is already missing
// even if no new listing has come.
QStringList DriveProjectList::rowNames() const {
    QStringList out;
    for (auto* line : findChildren<QWidget*>(QStringLiteral("driveRow")))
        out << line->accessibleName();
    return out;
}

QString DriveProjectList::statusText() const { return status_; }

// ---- panel ----

DrivePanel::DrivePanel(DrivePort& drive, QWidget* parent) : QFrame(parent), drive_(drive) {
    setObjectName(QStringLiteral("drivePanel"));
    setProperty("role", "card");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rem(1.25), rem(1.25), rem(1.25), rem(1.25));
    layout->setSpacing(rem(0.6));

    signedOut_ = new QWidget(this);
    auto* out = new QVBoxLayout(signedOut_);
    out->setContentsMargins(0, 0, 0, 0);
    out->addWidget(heading(QStringLiteral("Google Drive"), signedOut_, 2));
    out->addWidget(mutedText(QStringLiteral("Conecta tu cuenta para que los proyectos se guarden "
                                            "solos y se abran en el móvil."),
                             signedOut_));
    signIn_ = makeButton(QStringLiteral("Iniciar sesión"), signedOut_, "primary");
    cancelSignIn_ = makeButton(QStringLiteral("Cancelar"), signedOut_, "ghost");
    cancelSignIn_->setToolTip(QStringLiteral("Dejar de esperar al navegador"));
    cancelSignIn_->hide();
    auto* signInRow = new QHBoxLayout;
    signInRow->addWidget(signIn_);
    signInRow->addWidget(cancelSignIn_);
    signInRow->addStretch(1);
    out->addLayout(signInRow);
    layout->addWidget(signedOut_);

    signedIn_ = new QWidget(this);
    auto* in = new QVBoxLayout(signedIn_);
    in->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("En Drive"), signedIn_, 2));
    account_ = mutedText(QString(), signedIn_);
    account_->setObjectName(QStringLiteral("driveAccount"));
    account_->setWordWrap(false);
    head->addWidget(account_, 1, Qt::AlignRight | Qt::AlignVCenter);
    in->addLayout(head);
    list_ = new DriveProjectList(drive_, {QStringLiteral("Aún no has subido ningún proyecto."), {}},
                                 signedIn_);
    in->addWidget(list_);
    signOut_ = makeButton(QStringLiteral("Cerrar sesión"), signedIn_, "ghost");
    in->addWidget(signOut_, 0, Qt::AlignLeft);
    layout->addWidget(signedIn_);
    layout->addStretch(1);

    connect(signIn_, &QPushButton::clicked, this, [this] {
        // Set before the call, so that an update(true) arriving while signIn() runs already offers
        // "Cancelar".
        signingIn_ = true;
        drive_.signIn();
    });
    connect(cancelSignIn_, &QPushButton::clicked, this, [this] { drive_.cancelSignIn(); });
    connect(signOut_, &QPushButton::clicked, this, [this] { drive_.signOut(); });
    connect(list_, &DriveProjectList::openRequested, this,
            [this](const std::string& fileId) { drive_.openFile(fileId); });
    update(false);
}

// Redraws the panel from the port. Without a configured client it hides the whole card and leaves
// the rest untouched.
void DrivePanel::update(bool busy) {
    setVisible(drive_.configured());
    if (!drive_.configured()) return;
    const bool in = drive_.signedIn();
    signedOut_->setVisible(!in);
    signedIn_->setVisible(in);
    signIn_->setEnabled(!busy);
    // The sign-in keeps the controller busy while it waits for the browser.
    if (!busy) signingIn_ = false;
    // Being busy is not enough, as other work also sets it: the wait must have begun with this
    // panel's button and the account must still be signed out.
    cancelSignIn_->setVisible(busy && signingIn_ && !in);
    signOut_->setEnabled(!busy);
    list_->setBusy(busy);
    const auto account = drive_.account();
    QString shown, tip;
    if (account) {
        if (account->displayName) tip = q(*account->displayName);
        // The address is preferred and the display name goes to the tooltip. With no address the
        // name fills both, and with no account both are cleared.
        shown = account->emailAddress ? q(*account->emailAddress) : tip;
    }
    account_->setText(shown);
    account_->setToolTip(tip);
    account_->setAccessibleName(shown);
    // Listed again whenever the sign-in state changes while the panel shows.
    if (in && isVisible() && listedSignedIn_ != in) list_->reload();
    // Recorded only while visible; a change made while hidden is picked up by showEvent(). If
    // setVisible() above has just brought the panel into view, showEvent() has already listed and
    // recorded the state, so the check before this line does not list a second time.
    if (isVisible()) listedSignedIn_ = in;
}

void DrivePanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Listed whenever the panel comes into view.
    if (drive_.configured() && drive_.signedIn()) list_->reload();
    // Keeps the next update() from repeating the listing just requested.
    listedSignedIn_ = drive_.signedIn();
}

// ---- banner ----

DriveBanner::DriveBanner(DrivePort& drive, QWidget* parent) : QFrame(parent), drive_(drive) {
    setObjectName(QStringLiteral("driveBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    layout->setSpacing(rem(0.4));
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::RichText);
    layout->addWidget(text_);
    conflict_ = new QLabel(this);
    conflict_->setWordWrap(true);
    layout->addWidget(conflict_);
    const QString lead = QStringLiteral("Falta configurar el cliente de Google");
    note_ = new QLabel(googleClientMissingNote(lead), this);
    note_->setTextFormat(Qt::RichText);
    // The label's text contains code tags, so the accessible name carries the plain version, which
    // text() also returns.
    note_->setAccessibleName(googleClientMissingPlain(lead));
    note_->setWordWrap(true);
    layout->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    signIn_ = makeButton(QStringLiteral("Iniciar sesión en Google"), this, "primary");
    retry_ = makeButton(QStringLiteral("Reintentar ahora"), this);
    keepLocal_ = makeButton(QStringLiteral("Quedarme con lo de este equipo"), this);
    keepRemote_ = makeButton(QStringLiteral("Quedarme con lo de Drive"), this);
    keepBoth_ = makeButton(QStringLiteral("Guardar las dos"), this);
    for (auto* b : {signIn_, retry_, keepLocal_, keepRemote_, keepBoth_}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(signIn_, &QPushButton::clicked, this, [this] { drive_.signIn(); });
    // The completion callback is empty because the banner learns the result from the port's status
    // at its next update().
    connect(retry_, &QPushButton::clicked, this, [this] { drive_.flush([] {}); });
    connect(keepLocal_, &QPushButton::clicked, this,
            [this] { drive_.resolveConflict(KeepLocal{}); });
    connect(keepRemote_, &QPushButton::clicked, this,
            [this] { drive_.resolveConflict(KeepRemote{}); });
    connect(keepBoth_, &QPushButton::clicked, this, [this] {
        // The copy is named at the moment of the click.
        drive_.resolveConflict(KeepBoth{conflictCopyName(projectName_, nowTime())});
    });
    // The offline notice turns into the warning 60 s after the first failure, with or without
    // anything else changing meanwhile.
    recheck_.setInterval(1000);
    // Runs update() again with the last arguments, which is why both are stored.
    connect(&recheck_, &QTimer::timeout, this, [this] { update(busy_, projectName_); });
    QFrame::hide();
}

// Redraws the banner from the port's status and notice. The name is stored for the copy made by
// "Guardar las dos", and the timer is settled before the early return so that it can run while the
// banner is hidden.
void DriveBanner::update(bool busy, const std::optional<std::string>& projectName) {
    busy_ = busy;
    projectName_ = projectName;
    const auto status = drive_.status();
    const bool offline = status && std::holds_alternative<sync::Offline>(*status);
    const auto notice = drive_.notice();
    // Polls only while an offline notice can still become persistent; once it has, or the status
    // changes, the timer stops.
    if (offline && notice && !notice->persistent) {
        if (!recheck_.isActive()) recheck_.start();
    } else {
        recheck_.stop();
    }
    // A passing notice with nothing to click stays off the screen. A persistent one shows even
    // when its action is "none".
    if (!notice || (!notice->persistent && notice->action == "none")) {
        QFrame::hide();
        return;
    }
    setTone(this, notice->level.c_str());
    // Both values go into one arg() call, which substitutes them in a single pass, so a "%2"
    // inside the headline is not taken for the second placeholder.
    text_->setText(
        QStringLiteral("<b>%1</b> %2")
            .arg(q(notice->headline).toHtmlEscaped(), q(notice->detail).toHtmlEscaped()));
    text_->setAccessibleName(q(notice->headline + " " + notice->detail));
    const bool configured = drive_.configured();
    // The same action has two faces: the button when a client is configured, otherwise the note on
    // what to configure.
    signIn_->setVisible(notice->action == "signIn" && configured);
    note_->setVisible(notice->action == "signIn" && !configured);
    retry_->setVisible(notice->action == "retryNow");
    // Points into the local copy of the status, so it must not be kept beyond this call.
    const auto* conflict = status ? std::get_if<sync::Conflict>(&*status) : nullptr;
    conflict_->setVisible(conflict != nullptr);
    if (conflict) {
        conflict_->setText(q(driveConflictLine(*conflict, nowTime())));
        conflict_->setAccessibleName(conflict_->text());
    }
    for (auto* b : {keepLocal_, keepRemote_, keepBoth_}) b->setVisible(conflict != nullptr);
    for (auto* b : {signIn_, retry_, keepLocal_, keepRemote_, keepBoth_}) b->setEnabled(!busy);
    QFrame::show();
}

// Returns what the banner currently says, one part per line. isVisibleTo() is used because it
// holds even when the window itself is not on screen, where isVisible() would be false.
QString DriveBanner::text() const {
    if (isHidden()) return {};
    QString out = text_->accessibleName();
    if (conflict_->isVisibleTo(this)) out += QStringLiteral("\n") + conflict_->text();
    if (note_->isVisibleTo(this)) out += QStringLiteral("\n") + note_->accessibleName();
    return out;
}

// Finds a button by its label among those on offer; one that exists but is hidden gives null, as
// does an unknown label.
QPushButton* DriveBanner::button(const QString& label) const {
    for (auto* b : {signIn_, retry_, keepLocal_, keepRemote_, keepBoth_})
        if (b->text() == label && b->isVisibleTo(this)) return b;
    return nullptr;
}

// ---- chip ----

DriveChip::DriveChip(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("driveChip"));
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(18, 18));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold_.setSingleShot(true);
    fold_.setInterval(kFoldMs);
    connect(&fold_, &QTimer::timeout, this, &DriveChip::fold);
    hide();
}

void DriveChip::fold() {
    // Folding by hand also cancels the countdown, so foldPending() does not stay true for a chip
    // already folded.
    fold_.stop();
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void DriveChip::setBadge(const std::optional<DriveBadge>& badge) {
    if (!badge) {
        // Forgetting the badge makes the next one count as a change, so the chip unfolds again
        // even if the label is the same as before.
        badge_.reset();
        fold_.stop();
        hide();
        return;
    }
    // Compared before badge_ is overwritten below. A badge that differs only in glyph or level
    // gets its new icon and tone but leaves the chip folded; only a new label unfolds it.
    const bool changed = !badge_ || badge_->label != badge->label;
    if (!badge_ || *badge_ != *badge) {
        // Qualified because the button has an icon() member of its own that would be found first.
        setIcon(ui::icon(badgeGlyph(badge->glyph)));
        setText(q(badge->label));
        setToolTip(q(badge->label));
        setAccessibleName(q(badge->label));
        setTone(this, badge->level.c_str());
    }
    badge_ = badge;
    if (changed) {
        // Unfolds at every change of the label and folds again 4000 ms later.
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Starting a running timer begins the wait anew: a label that changes 3000 ms after the
        // previous one folds at 7000 ms, not at 4000.
        fold_.start();
    }
    show();
}

}  // namespace murafel::ui
