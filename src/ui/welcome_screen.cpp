/*
 * Builds the start page once and then follows the controller through update(), which the owner has
 * to call for the recent list to appear at all. Most choices leave as signals, while a click on a
 * recent row goes straight to the controller. Redrawing the recent list takes two steps:
 * rebuildRecents empties it at once, and addRecentRows fills it when the inventory has loaded. A
 * generation counter ties the two together, so that only the latest rebuild adds rows.
 */
#include "ui/welcome_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "editing/editor_controller.h"
#include "ui/drive_widgets.h"
#include "ui/icons.h"
#include "ui/presentation/projects.h"
#include "ui/project_rows.h"
#include "ui/search_box.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/when_done.h"

namespace murafel::ui {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setProperty("role", "card");
    return frame;
}

}  // namespace

// When `search` or `drive` is null, the matching member stays null, so update() and whoever uses
// the getters must check it.
WelcomeScreen::WelcomeScreen(EditorController& controller, SearchPort* search, DrivePort* drive,
                             const QString& version, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("welcomeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("screen"));
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(rem(3), rem(2.5), rem(3), rem(1.5));
    column->setSpacing(rem(1.25));
    // Kept so that setBanner can insert above the heading later.
    column_ = column;

    column->addWidget(heading(QStringLiteral("Material para tu lanzamiento"), page, 1));
    auto* intro = mutedText(
        QStringLiteral(
            "Busca tu canción y Murafel compone la tarjeta con la portada, los colores y las "
            "plataformas. Después lo mueves todo a mano."),
        page);
    intro->setMaximumWidth(rem(40));
    column->addWidget(intro);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(rem(1.25));
    column->addLayout(columns, 1);

    // Starting.
    auto* start = card(page);
    auto* startLayout = new QVBoxLayout(start);
    startLayout->setContentsMargins(rem(1.25), rem(1.25), rem(1.25), rem(1.25));
    startLayout->setSpacing(rem(0.75));
    if (search) {
        search_ = new SearchBox(*search, true, start);
        search_->setCompact(true);
        startLayout->addWidget(search_);
        // The field is read when the signal fires, so searchStarted carries the text as it is at
        // that moment.
        connect(search_, &SearchBox::textNotEmpty, this,
                [this] { emit searchStarted(search_->field()->text()); });
    }
    startLayout->addWidget(heading(QStringLiteral("Formato"), start, 3));
    auto* formatRow = new QGridLayout;
    formats_ = new QButtonGroup(this);
    // Exclusive, so checking one format unchecks the previous one and chosenFormat has a single
    // answer.
    formats_->setExclusive(true);
    int i = 0;
    for (const ArtboardFormat& f : artboardFormats()) {
        auto* button = new QToolButton(start);
        button->setObjectName(QStringLiteral("format-") + q(f.id));
        button->setText(q(f.label));
        button->setIcon(formatSketch(aspect(f.ratio, f.orientation)));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setToolTip(QString::fromStdString(formatLabel(f)));
        button->setAccessibleName(q(f.label));
        button->setMinimumWidth(rem(5));
        button->setChecked(f.id == kDefaultFormatId);
        setKind(button, "ghost");
        button->setStyleSheet(
            QStringLiteral("QToolButton:checked{background:#ece8ff;border:1px solid #5b3df5;}"));
        // The button's id is the format's index in formatList_, which chosenFormat relies on; both
        // must be added in the same turn of the loop.
        formats_->addButton(button, i);
        // A pointer, not a copy: it is valid only as long as the list artboardFormats() gave out.
        formatList_.push_back(&f);
        // Four to a row: index 5 lands in row 1, column 1.
        formatRow->addWidget(button, i / 4, i % 4);
        ++i;
    }
    startLayout->addLayout(formatRow);
    auto* or_ = mutedText(QStringLiteral("o"), start);
    or_->setAlignment(Qt::AlignCenter);
    startLayout->addWidget(or_);
    auto* buttons = new QHBoxLayout;
    blank_ = new QPushButton(QStringLiteral("Empezar en blanco"), start);
    blank_->setAccessibleName(blank_->text());
    setKind(blank_, "primary");
    open_ = new QPushButton(QStringLiteral("Abrir un proyecto…"), start);
    open_->setAccessibleName(open_->text());
    buttons->addWidget(blank_);
    buttons->addWidget(open_);
    buttons->addStretch(1);
    startLayout->addLayout(buttons);
    startLayout->addStretch(1);
    columns->addWidget(start, 1);

    // Continuing.
    recentsCard_ = card(page);
    recentsCard_->setObjectName(QStringLiteral("recents"));
    auto* recentsOuter = new QVBoxLayout(recentsCard_);
    recentsOuter->setContentsMargins(rem(1.25), rem(1.25), rem(1.25), rem(1.25));
    recentsOuter->addWidget(heading(QStringLiteral("Recientes"), recentsCard_, 2));
    // The rows have a layout of their own, so that rebuildRecents can empty it without touching
    // the heading above or the stretch below.
    recentsLayout_ = new QVBoxLayout;
    recentsLayout_->setSpacing(rem(0.4));
    recentsOuter->addLayout(recentsLayout_);
    recentsOuter->addStretch(1);
    auto* continuing = new QVBoxLayout;
    continuing->setSpacing(rem(1.25));
    continuing->addWidget(recentsCard_, 1);
    if (drive) {
        drivePanel_ = new DrivePanel(*drive, page);
        continuing->addWidget(drivePanel_);
    }
    columns->addLayout(continuing, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(mutedText(QStringLiteral("Murafel ") + version, page));
    auto* credits = new QPushButton(QStringLiteral("Créditos y licencias"), page);
    credits->setAccessibleName(credits->text());
    setKind(credits, "ghost");
    footer->addWidget(credits);
    footer->addStretch(1);
    column->addLayout(footer);

    // The format is looked up at click time, not when the connection is made.
    connect(blank_, &QPushButton::clicked, this, [this] { emit blankRequested(chosenFormat()); });
    connect(open_, &QPushButton::clicked, this, &WelcomeScreen::openRequested);
    connect(credits, &QPushButton::clicked, this, &WelcomeScreen::aboutRequested);
}

// Goes in at position 0, so a second banner would land above the first. The layout makes the page
// the widget's parent, and with that its owner.
void WelcomeScreen::setBanner(QWidget* banner) { column_->insertWidget(0, banner); }

// checkedId() is -1 when no button is checked, for instance if no format has the default id. The
// result is then null, and blankRequested passes that on.
const ArtboardFormat* WelcomeScreen::chosenFormat() const {
    const int id = formats_->checkedId();
    return id >= 0 && id < static_cast<int>(formatList_.size()) ? formatList_[id] : nullptr;
}

// Hides QWidget::update(), so calling it on a WelcomeScreen refreshes the contents from the
// controller instead of scheduling a repaint.
void WelcomeScreen::update() {
    const bool busy = controller_.state().busy;
    blank_->setEnabled(!busy);
    open_->setEnabled(!busy);
    if (search_) search_->setBusy(busy);
    if (drivePanel_) drivePanel_->update(busy);
    // Rebuilt only when the list changes: reading the thumbnails costs a file each.
    if (!recentsShown_ || controller_.recents() != shownRecents_ || busy != busyShown_)
        rebuildRecents();
}

void WelcomeScreen::rebuildRecents() {
    // Recorded before the load starts: update() compares against these values, and addRecentRows
    // draws from them when the answer arrives.
    recentsShown_ = true;
    shownRecents_ = controller_.recents();
    busyShown_ = controller_.state().busy;
    while (QLayoutItem* item = recentsLayout_->takeAt(0)) {
        if (item->widget()) {
            // The old row lives on until the event loop deletes it, so it loses its name here;
            // recentNames would still find it otherwise. Deletion is deferred because a rebuild
            // may be running inside a click on that very row.
            item->widget()->setObjectName(QString());
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
    // No new generation is needed: an answer still on its way would loop over the now empty
    // shownRecents_ and add nothing.
    if (shownRecents_.empty()) {
        recentsLayout_->addWidget(emptyState(
            QStringLiteral("Todavía nada"),
            QStringLiteral(
                "Los proyectos que abras aparecerán aquí para volver a ellos de un clic."),
            recentsCard_));
        return;
    }
    // Where each project's copies are: the same merge the open dialog lists. A later rebuild
    // makes this one's answer stale.
    const long long generation = ++recentsGeneration_;
    whenDone(this, controller_.loadInventory(),
             [this, generation](std::vector<InventoryEntry> inventory) {
                 // If rebuild 5 starts while 4 is loading, the answer to 4 finds the counter at 5
                 // and stops; without this the rows would be added twice.
                 if (generation != recentsGeneration_) return;
                 addRecentRows(inventory);
             });
}

// Appends only, so it counts on rebuildRecents having emptied the layout. The time is taken once,
// so that all rows are worded against the same instant.
void WelcomeScreen::addRecentRows(const std::vector<InventoryEntry>& known) {
    const Time now = nowTime();
    for (const RecentEntry& entry : shownRecents_) {
        const ProjectRow row =
            projectRow(recentRowText(entry, known, now), controller_.readThumbnail(entry.projectId),
                       icon(Glyph::Close), recentsCard_);
        row.line->setObjectName(QStringLiteral("recentEntry"));
        row.open->setEnabled(!busyShown_);
        row.side->setEnabled(!busyShown_);
        recentsLayout_->addWidget(row.line);
        // Each handler holds its own copy of the entry, because shownRecents_ is replaced at the
        // next rebuild.
        connect(row.open, &QPushButton::clicked, this,
                [this, entry] { controller_.openRecent(entry); });
        connect(row.side, &QToolButton::clicked, this,
                [this, entry] { emit forgetRequested(entry); });
    }
}

// Reads the row widgets by object name, so the list is empty while the inventory is still loading.
QStringList WelcomeScreen::recentNames() const {
    QStringList out;
    for (auto* line : recentsCard_->findChildren<QWidget*>(QStringLiteral("recentEntry")))
        out << line->accessibleName();
    return out;
}

}  // namespace murafel::ui
