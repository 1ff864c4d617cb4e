/*
 * Lists a project's history entries newest first, drawing an entry as a save point row when a save
 * point has the same sequence number and as plain text otherwise. On the controller's stateChanged
 * signal the panel compares a text summary of the state with the last one, then matches row keys
 * from the oldest end so that only the differing top rows are replaced. Restoring, renaming and
 * deleting go through the controller, and the list follows when new state is published. A publish
 * can replace the very row that caused it, so calls that run later carry copies of the id instead
 * of the row.
 */
#include "ui/history_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/editor_controller.h"
#include "model/display_format.h"
#include "render/image_codec.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/panel_icons.h"
#include "ui/picture.h"
#include "ui/presentation/dates.h"
#include "ui/presentation/history.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
constexpr int kPreviewSide = 56;
}  // namespace

// ---- Save point row ----

SavePointRow::SavePointRow(EditorController& controller, const std::string& id,
                           const QString& label, const QString& date, QWidget* parent)
    : QFrame(parent), controller_(controller), id_(id), label_(label) {
    setObjectName(QStringLiteral("savePoint"));
    setProperty("role", "card");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(rem(0.4), rem(0.4), rem(0.4), rem(0.4));
    layout->setSpacing(rem(0.5));
    preview_ = new Picture(this);
    preview_->setFixedSize(kPreviewSide, kPreviewSide);
    preview_->setAccessibleName(QStringLiteral("Vista previa de %1").arg(label));
    // Stays null when there is no stored preview or its bytes can't be decoded; both cases end in
    // the plain square below.
    QImage picture;
    if (auto bytes = controller_.readVersionPreview(id_)) {
        if (auto image = decodeImage(bytes->bytes)) picture = std::move(*image);
    }
    if (picture.isNull()) {
        picture = QImage(kPreviewSide, kPreviewSide, QImage::Format_RGB32);
        picture.fill(QColor(0xe9, 0xe7, 0xe1));
    }
    // Whole and centred in its square, at the screen's resolution.
    preview_->setImage(picture, Fit::Contain);
    layout->addWidget(preview_);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(rem(0.15));
    restore_ = new QPushButton(panelIcon(PanelGlyph::Bookmark), label, this);
    restore_->setToolTip(QStringLiteral("Volver a este punto"));
    restore_->setAccessibleName(label);
    restore_->setAccessibleDescription(QStringLiteral("Volver a este punto"));
    restore_->setStyleSheet(QStringLiteral("text-align: left; font-weight: 700;"));
    setKind(restore_, "ghost");
    input_ = new QLineEdit(label, this);
    input_->setAccessibleName(QStringLiteral("Cambiar el nombre de %1").arg(label));
    input_->hide();
    // The filter sees the field's keys and focus changes before the field does, which is how
    // Escape and a click elsewhere end the rename.
    input_->installEventFilter(this);
    // Narrow enough for the sidebar: the label gives way, the buttons sit by the date.
    restore_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    input_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    middle->addWidget(restore_);
    middle->addWidget(input_);
    auto* below = new QHBoxLayout;
    below->setSpacing(rem(0.25));
    below->addWidget(mutedText(date, this), 1);

    rename_ = new QToolButton(this);
    rename_->setIcon(panelIcon(PanelGlyph::Pencil));
    rename_->setToolTip(QStringLiteral("Cambiar el nombre"));
    rename_->setAccessibleName(QStringLiteral("Cambiar el nombre de %1").arg(label));
    setKind(rename_, "ghost");
    remove_ = new QToolButton(this);
    remove_->setIcon(icon(Glyph::Trash));
    remove_->setToolTip(QStringLiteral("Quitar del registro"));
    remove_->setAccessibleName(QStringLiteral("Quitar %1 del registro").arg(label));
    setKind(remove_, "ghost");
    below->addWidget(rename_);
    below->addWidget(remove_);
    middle->addLayout(below);
    layout->addLayout(middle, 1);

    connect(restore_, &QPushButton::clicked, this, [this] { controller_.restoreVersion(id_); });
    connect(rename_, &QToolButton::clicked, this, &SavePointRow::startRename);
    connect(input_, &QLineEdit::returnPressed, this, [this] { finishRename(true); });
    connect(remove_, &QToolButton::clicked, this, [this] {
        // The answer comes through a callback, and a publish may replace this row before then. The
        // callback therefore holds its own copy of the id and the controller's address, not the
        // row.
        const std::string id = id_;
        EditorController* c = &controller_;
        confirm(window(),
                {QStringLiteral("¿Quitar «%1» del registro?").arg(label_),
                 QStringLiteral("Deja de ser un punto al que volver. Lo que hay en el proyecto no "
                                "cambia, y los cambios siguen en la lista."),
                 QStringLiteral("Quitar"), true},
                [c, id](bool yes) {
                    if (yes) c->deleteVersion(id);
                });
    });
}

// Called for new rows by makeRow and for kept rows by rebuild, since a change of the busy flag
// alone doesn't replace a row.
void SavePointRow::setBusy(bool busy) {
    for (QWidget* w : {static_cast<QWidget*>(restore_), static_cast<QWidget*>(rename_),
                       static_cast<QWidget*>(remove_)})
        w->setEnabled(!busy);
}

// Swaps the label button for the name field. The text is set again from label_ each time, so what
// was typed in a cancelled rename doesn't come back.
void SavePointRow::startRename() {
    renaming_ = true;
    restore_->hide();
    input_->setText(label_);
    input_->show();
    input_->setFocus();
    input_->selectAll();
}

// Ends a rename, from Return or loss of focus with keep true and from Escape with keep false. The
// row's own label isn't changed here: the new name arrives with the row that the panel builds
// after the publish.
void SavePointRow::finishRename(bool keep) {
    if (!renaming_) return;
    // Cleared before the field is hidden, because hiding a focused field sends it a FocusOut,
    // which calls this method again with keep true. The guard above then stops a second rename,
    // and stops Escape from saving the text it should drop.
    renaming_ = false;
    const QString text = input_->text().trimmed();
    input_->hide();
    restore_->show();
    // Blank text leaves the name as it was.
    if (keep && !text.isEmpty() && text != label_) {
        const std::string id = id_;
        const std::string label = text.toStdString();
        // The controller is the timer's context as well as its target. With the row as context,
        // the rename would be lost if the row were deleted before the timer fired.
        EditorController* c = &controller_;
        // After this event: the rename publishes, and the panel rebuilds this row.
        QTimer::singleShot(0, c, [c, id, label] { c->renameVersion(id, label); });
    }
}

bool SavePointRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finishRename(false);
            // Consumed, so that Escape only cancels the rename and doesn't travel on to a parent
            // widget.
            return true;
        }
        if (event->type() == QEvent::FocusOut) finishRename(true);
    }
    return QFrame::eventFilter(watched, event);
}

// ---- Panel ----

HistoryPanel::HistoryPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("historyPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.6));
    layout->addWidget(heading(QStringLiteral("Registro de cambios"), this, 2));
    empty_ = emptyState(QStringLiteral("Todavía no has cambiado nada"),
                        QStringLiteral("Cada cosa que hagas aparecerá aquí. Con «Guardar» marcas "
                                       "un punto al que volver."),
                        this);
    layout->addWidget(empty_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(rem(0.2));
    layout->addWidget(list_);
    layout->addStretch(1);
    connect(&controller_, &EditorController::stateChanged, this, &HistoryPanel::refresh);
    // The signal only reports later changes, so the first list is built here.
    refresh();
}

void HistoryPanel::refresh() { rebuild(); }

// Works in two stages: a cheap summary decides whether anything changed, then per-row keys decide
// which widgets to replace. Rows, keys and layout positions all run top first and must stay in
// step.
void HistoryPanel::rebuild() {
    const EditorState& state = controller_.state();
    const auto& entries = controller_.historyEntries();
    // What the list shows: a drag merging into its last entry republishes with the same text,
    // and then nothing is rebuilt.
    std::string shown = state.project ? state.project->id : std::string();
    // The busy flag is part of the summary so that its change gets past the early return and
    // reaches the setBusy loop at the end. Anything else that must refresh the list by itself has
    // to be added to this text too.
    shown += '/' + std::to_string(entries.size()) + (state.busy ? "b" : "");
    if (!entries.empty())
        shown += '/' + std::to_string(entries.back().seq) + entries.back().label +
                 std::to_string(int(entries.back().kind));
    for (const SavePoint& s : state.savePoints)
        shown += '/' + s.id + s.label + std::to_string(s.seq);
    // Even with no project and no entries the summary is "/0", never empty, so the first call
    // always gets past this and sets which of the list and the empty state shows.
    if (shown == shown_) return;
    shown_ = shown;

    // Top first: the newest entry, each drawn as its save point when it has one.
    std::map<long long, const SavePoint*> bySeq;
    // If two save points share a sequence number, emplace keeps the first. A save point whose
    // number matches no entry gets no row.
    for (const SavePoint& s : state.savePoints) bySeq.emplace(s.seq, &s);
    // These pointers lead into the controller's state and history, so they are used only within
    // this call; rows keep copies of the texts.
    std::vector<std::pair<const HistoryEntry*, const SavePoint*>> wanted;
    std::vector<std::string> keys;
    wanted.reserve(entries.size());
    keys.reserve(entries.size());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto sp = bySeq.find(it->seq);
        const SavePoint* point = sp == bySeq.end() ? nullptr : sp->second;
        wanted.emplace_back(&*it, point);
        // Two equal keys mean the widget can be kept. What makeRow draws from an entry, and the
        // save point's id and label, must therefore be in the key, or a stale row would stay.
        std::string key = std::to_string(it->seq) + '/' + std::to_string(int(it->kind)) + '/' +
                          std::to_string(it->at.time_since_epoch().count()) + '/' + it->label;
        if (point) key += "/punto/" + point->id + '/' + point->label;
        keys.push_back(std::move(key));
    }
    // The oldest rows that still show the same entries stay; the rest above them are replaced.
    // Another project's list shares nothing with this one.
    const std::string project = state.project ? state.project->id : std::string();
    std::size_t same = 0;
    // Keys don't include the project, so equal keys from two projects would pass for the same row.
    // With rows_ emptied here, the comparison below finds nothing to keep and every row is made
    // anew.
    if (project != rowsProject_) {
        same = 0;
        rowsProject_ = project;
        for (const Row& row : rows_) {
            listLayout_->removeWidget(row.widget);
            row.widget->hide();
            row.widget->deleteLater();
        }
        rows_.clear();
    }
    // Counts matches from the bottom, where the oldest entries are. With rows C, B, A and keys D,
    // C, B, A, same is 3, nothing is dropped and one row is added. If the top entry changes
    // instead, giving C2, B, A, same is 2, so one row is dropped and one added. A renamed save
    // point at the very bottom gives 0 and replaces the whole list.
    while (same < rows_.size() && same < keys.size() &&
           rows_[rows_.size() - 1 - same].key == keys[keys.size() - 1 - same])
        ++same;
    const std::size_t dropped = rows_.size() - same;
    for (std::size_t i = 0; i < dropped; ++i) {
        QWidget* w = rows_[i].widget;
        // Taken out of the layout at once, though deletion waits for the event loop; otherwise the
        // positions used for the new rows would count the old ones.
        listLayout_->removeWidget(w);
        w->hide();
        w->deleteLater();  // a row's own button may be what published
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(dropped));
    std::vector<Row> added;
    const std::size_t fresh = keys.size() - same;
    for (std::size_t i = 0; i < fresh; ++i) {
        const auto& [entry, point] = wanted[i];
        QWidget* w = makeRow(*entry, point, state.busy);
        // Kept rows have moved up to the start of the layout, so inserting at 0, 1, 2 and so on
        // puts the new ones above them in order.
        listLayout_->insertWidget(static_cast<int>(i), w);
        added.push_back({keys[i], point ? qs(point->label) : qs(historyEntryText(*entry)), w,
                         point ? static_cast<SavePointRow*>(w) : nullptr});
    }
    rows_.insert(rows_.begin(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    // Kept rows still have the buttons' state from an earlier publish.
    for (const Row& row : rows_)
        if (row.savePoint) row.savePoint->setBusy(state.busy);
    empty_->setVisible(rows_.empty());
    list_->setVisible(!rows_.empty());
}

// Returns a SavePointRow exactly when point is given; rebuild's static_cast relies on that. The
// row is a child of list_, and the caller puts it in the layout.
QWidget* HistoryPanel::makeRow(const HistoryEntry& entry, const SavePoint* point, bool busy) {
    if (point) {
        // The system clock's own tick may differ from that of Time, so the value is cast before
        // formatDate gets it. The date is worded once, when the row is made, and a kept row isn't
        // worded again.
        const Time now =
            std::chrono::time_point_cast<Time::duration>(std::chrono::system_clock::now());
        auto* row = new SavePointRow(controller_, point->id, qs(point->label),
                                     qs(formatDate(point->at, now)), list_);
        row->setBusy(busy);
        return row;
    }
    const QString text = qs(historyEntryText(entry));
    auto* row = new QWidget(list_);
    row->setObjectName(QStringLiteral("historyChange"));
    row->setAccessibleName(text);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(rem(0.4), rem(0.15), rem(0.4), rem(0.15));
    auto* what = new QLabel(text, row);
    what->setWordWrap(true);
    // Ignoring the label's preferred width makes long text wrap inside the sidebar instead of
    // widening it.
    what->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(what, 1);
    line->addWidget(mutedText(qs(formatTimeOfDay(entry.at)), row), 0, Qt::AlignTop);
    return row;
}

QStringList HistoryPanel::rowTexts() const {
    QStringList texts;
    for (const Row& row : rows_) texts << row.text;
    return texts;
}

// Searches top first, so of several save points with the same label the newest is returned. Gives
// null when none matches, also when only a plain change has that text.
SavePointRow* HistoryPanel::savePoint(const QString& label) const {
    for (const Row& row : rows_)
        if (row.savePoint && row.text == label) return row.savePoint;
    return nullptr;
}

// Asks for the widget's own hidden flag. isVisible would also be false whenever the panel itself
// is off screen.
bool HistoryPanel::showsEmptyState() const { return !empty_->isHidden(); }

}  // namespace murafel::ui
