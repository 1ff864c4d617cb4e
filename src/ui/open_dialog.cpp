/*
 * Builds two dialogs: one where the user ticks which copies of a project to delete, and one that
 * opens a project from this device, from a file or from Drive. The delete dialog holds no rules of
 * its own: each tick goes through deleteDialogText(), whose answer sets the lines, the warning and
 * the confirm button. The open dialog loads its device list asynchronously, reload() starting the
 * load and showEntries() drawing the rows, and rebuilds its Drive tab when the sign-in state
 * changes. Opening a project accepts the dialog first and then hands over to the controller or the
 * drive.
 */
#include "ui/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/editor_controller.h"
#include "ui/drive_widgets.h"
#include "ui/icons.h"
#include "ui/project_rows.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/when_done.h"

namespace murafel::ui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// The title is worked out from the parameter, not from entry_: the base class is initialised
// before the members, so `entry` has not been moved from yet.
DeleteDialog::DeleteDialog(QWidget* parent, InventoryEntry entry, bool busy)
    : Dialog(parent, q(deleteDialogText(entry, {}).title), 30, false),
      entry_(std::move(entry)),
      busy_(busy) {
    setObjectName(QStringLiteral("deleteProject"));
    const DeleteDialogText text = deleteDialogText(entry_, {}, busy_);
    body()->addWidget(paragraph(q(text.intro), this));
    for (const CopyBadge& b : text.checkBoxes) {
        auto* box = new QCheckBox(q(b.label), this);
        const Glyph glyph = b.kind == CopyKind::Local   ? Glyph::Folder
                            : b.kind == CopyKind::Drive ? Glyph::Cloud
                                                        : Glyph::Device;
        box->setIcon(icon(glyph));
        // Ticked before the signal is connected: refresh() writes to lines_, warning_ and
        // confirm_, which do not exist yet at this point.
        box->setChecked(true);
        box->setAccessibleName(q(b.label));
        if (b.kind == CopyKind::Local) box->setToolTip(q(b.tooltip));
        connect(box, &QCheckBox::toggled, this, &DeleteDialog::refresh);
        boxes_[b.kind] = box;
        body()->addWidget(box);
    }
    lines_ = paragraph(QString(), this);
    warning_ = paragraph(QString(), this);
    warning_->setStyleSheet(QStringLiteral("color:#c93333;font-weight:700;"));
    body()->addWidget(lines_);
    body()->addWidget(warning_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(q(text.cancelLabel), this);
    cancel->setAccessibleName(cancel->text());
    confirm_ = new QPushButton(this);
    row->addWidget(cancel);
    row->addWidget(confirm_);
    body()->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because it needs the boxes and the three widgets it fills; until now the confirm
    // button has neither text nor kind.
    refresh();
}

// Null when the entry has no copy of that kind, since only the kinds listed in checkBoxes got a
// box.
QCheckBox* DeleteDialog::box(CopyKind kind) const {
    const auto it = boxes_.find(kind);
    return it == boxes_.end() ? nullptr : it->second;
}

// A kind without a box counts as not ticked. With boxes for Local and Drive and only Local ticked,
// `local` is true while `workspace` and `drive` are false.
static DeleteChoices ticked(const std::map<CopyKind, QCheckBox*>& boxes) {
    DeleteChoices t;
    const auto on = [&](CopyKind k) {
        const auto it = boxes.find(k);
        return it != boxes.end() && it->second->isChecked();
    };
    t.workspace = on(CopyKind::Workspace);
    t.local = on(CopyKind::Local);
    t.drive = on(CopyKind::Drive);
    return t;
}

// The ticks pass through deleteChoicesToHandOver() together with the entry, so read the result
// here rather than from the state of the boxes.
DeleteChoices DeleteDialog::choices() const {
    return deleteChoicesToHandOver(entry_, ticked(boxes_));
}

// Recomputes everything shown from the current ticks and keeps nothing from the previous call, so
// it can run any number of times.
void DeleteDialog::refresh() {
    const DeleteDialogText text = deleteDialogText(entry_, ticked(boxes_), busy_);
    QStringList lines;
    for (const auto& l : text.lines) lines << q(l);
    lines_->setText(lines.join(QStringLiteral("\n")));
    // An empty label is hidden so that it takes no row in the layout.
    lines_->setVisible(!lines.isEmpty());
    warning_->setText(text.warning ? q(*text.warning) : QString());
    warning_->setVisible(text.warning.has_value());
    confirm_->setText(q(text.confirmLabel));
    confirm_->setAccessibleName(confirm_->text());
    confirm_->setEnabled(text.confirmEnabled);
    // Set on each refresh because a tick can move the button between the dangerous and the
    // ordinary look.
    setKind(confirm_, text.confirmDangerous ? "danger" : "primary");
}

// The controller is held by reference and must outlive the dialog; `drive` may be null.
OpenDialog::OpenDialog(QWidget* parent, EditorController& controller, DrivePort* drive)
    : Dialog(parent, QStringLiteral("Abrir un proyecto"), 34),
      controller_(controller),
      drive_(drive) {
    setObjectName(QStringLiteral("openProject"));
    auto* tabs = new QTabWidget(this);
    // Must be set before buildDriveTab(), which asks tabs_ for the current tab when signed in.
    tabs_ = tabs;
    auto* device = new QWidget(tabs);
    auto* deviceLayout = new QVBoxLayout(device);
    auto* pick = new QPushButton(QStringLiteral("Buscar un archivo .murafel…"), device);
    pick->setAccessibleName(pick->text());
    pick->setEnabled(!controller_.state().busy);
    deviceLayout->addWidget(pick, 0, Qt::AlignLeft);
    list_ = new QWidget(device);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    deviceLayout->addWidget(list_);
    deviceLayout->addStretch(1);
    tabs->addTab(device, QStringLiteral("Este equipo"));

    driveTab_ = new QWidget(tabs);
    // The layout attaches itself to driveTab_ through its parent argument; buildDriveTab() gets it
    // back with layout(), so it has to exist before the first call.
    new QVBoxLayout(driveTab_);
    tabs->addTab(driveTab_, QStringLiteral("Drive"));
    buildDriveTab();
    // Signing in from the tab turns it into the list; the list loads when the tab is shown.
    connect(&controller_, &EditorController::stateChanged, this, [this] {
        // The comparison avoids a rebuild on every state change: built with false and now true
        // rebuilds, true and true keeps the list. While no configured drive has been built the
        // optional is empty, which differs from both values, so a drive configured later gets its
        // tab too.
        if (drive_ && drive_->configured() && driveBuiltSignedIn_ != drive_->signedIn())
            buildDriveTab();
        if (driveList_) driveList_->setBusy(controller_.state().busy);
    });
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs_->widget(index) == driveTab_ && driveList_) driveList_->reload();
    });
    body()->addWidget(tabs);
    setMinimumHeight(rem(24));

    connect(pick, &QPushButton::clicked, this, [this] {
        accept();
        // After the dialog is gone: the file dialog and the open run on their own.
        QTimer::singleShot(0, &controller_, [c = &controller_] { c->openFile(); });
    });
    listLayout_->addWidget(mutedText(QStringLiteral("Cargando…"), list_));
    // Waits for the event loop, so the constructor returns with the loading text in place; with
    // the dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, &OpenDialog::reload);
}

void OpenDialog::reload() {
    clearList();
    whenDone(this, controller_.loadInventory(),
             [this](std::vector<InventoryEntry> entries) { showEntries(entries); });
}

void OpenDialog::clearList() {
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        // takeAt() hands over the item but does not delete its widget. deleteLater() allows a row
        // to be cleared while one of its own signals is still being handled.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

void OpenDialog::showEntries(const std::vector<InventoryEntry>& entries) {
    // Another reload may have filled the list meanwhile.
    clearList();
    if (entries.empty()) {
        listLayout_->addWidget(emptyState(
            QStringLiteral("Nada guardado aquí todavía"),
            QStringLiteral("Los proyectos que empieces en este equipo aparecerán en esta lista, "
                           "estén guardados o no."),
            list_));
        return;
    }
    const Time now = nowTime();
    const bool busy = controller_.state().busy;
    for (const InventoryEntry& entry : entries) {
        const ProjectRow row =
            projectRow(inventoryRowText(entry, now), controller_.readThumbnail(entry.projectId),
                       icon(Glyph::Trash), list_);
        row.open->setObjectName(QStringLiteral("projectRow"));
        row.open->setEnabled(!busy && entry.canOpen());
        listLayout_->addWidget(row.line);
        // Captures a copy of the entry, because the vector it comes from is gone by the time of
        // the click.
        connect(row.open, &QPushButton::clicked, this, [this, entry] {
            accept();
            QTimer::singleShot(0, &controller_, [c = &controller_, entry] { c->openKnown(entry); });
        });
        // The dialog stays open here; deleting is left to whoever listens to the signal.
        connect(row.side, &QToolButton::clicked, this,
                [this, entry] { emit deleteRequested(entry); });
    }
}

// Empties the tab and fills it for one of three cases: no configured drive, signed out, or signed
// in.
void OpenDialog::buildDriveTab() {
    auto* layout = static_cast<QVBoxLayout*>(driveTab_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because deleteLater() only acts back in the event loop; until then
            // the old widgets would show among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Reset before the early returns: the old list is already queued for deletion, and the state
    // and tab handlers use this pointer whenever it is not null.
    driveList_ = nullptr;
    if (!drive_ || !drive_->configured()) {
        const QString lead = QStringLiteral("Falta configurar el cliente de Google");
        auto* note = new QLabel(googleClientMissingNote(lead), driveTab_);
        note->setTextFormat(Qt::RichText);
        note->setAccessibleName(googleClientMissingPlain(lead));
        note->setWordWrap(true);
        layout->addWidget(note);
        layout->addStretch(1);
        return;
    }
    driveBuiltSignedIn_ = drive_->signedIn();
    if (!drive_->signedIn()) {
        layout->addWidget(paragraph(QStringLiteral("Con tu cuenta conectada, los proyectos se "
                                                   "guardan solos y se abren en el móvil."),
                                    driveTab_));
        auto* signIn = new QPushButton(QStringLiteral("Iniciar sesión en Google"), driveTab_);
        signIn->setAccessibleName(signIn->text());
        setKind(signIn, "primary");
        signIn->setEnabled(!controller_.state().busy);
        layout->addWidget(signIn, 0, Qt::AlignLeft);
        layout->addStretch(1);
        // Nothing is rebuilt here; the tab changes when the controller next reports a state change
        // and signedIn() differs.
        connect(signIn, &QPushButton::clicked, this, [this] { drive_->signIn(); });
        return;
    }
    if (const auto account = drive_->account(); account && account->emailAddress)
        layout->addWidget(mutedText(q(*account->emailAddress), driveTab_));
    driveList_ = new DriveProjectList(
        *drive_,
        {QStringLiteral("Aún no has subido ningún proyecto"),
         QStringLiteral("Lo que guardes en Drive aparecerá aquí, y también en el móvil.")},
        driveTab_);
    driveList_->setBusy(controller_.state().busy);
    layout->addWidget(driveList_);
    layout->addStretch(1);
    connect(driveList_, &DriveProjectList::openRequested, this, [this](const std::string& fileId) {
        // drive_ is read after accept(), so the dialog must not be destroyed inside that call.
        accept();
        drive_->openFile(fileId);
    });
    // A rebuild while the tab is showing triggers no currentChanged, so the list is loaded here.
    // During construction the device tab is current and the load waits.
    if (tabs_->currentWidget() == driveTab_) driveList_->reload();
}

QStringList OpenDialog::rowNames() const {
    QStringList out;
    // Finds the rows by the object name that showEntries() gives them; the two strings must stay
    // the same.
    for (auto* b : list_->findChildren<QPushButton*>(QStringLiteral("projectRow")))
        out << b->accessibleName();
    return out;
}

}  // namespace murafel::ui
