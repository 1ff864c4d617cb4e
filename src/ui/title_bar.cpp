/*
 * Lays out the top row of the window and turns presses into signals for its owner (back, new,
 * open, export, save, save as) or direct calls to the controller (undo, redo, rename). update()
 * works out what is visible and enabled from the controller's state; the constructor does not
 * connect it to stateChanged, so the owner calls it, saying whether the editor is on screen. That
 * flag stays in editor_ for setDriveBadge(). A typed name reaches the project through applyName(),
 * and update() leaves the field alone while it has the focus.
 */
#include "ui/title_bar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "editing/editor_controller.h"
#include "ui/drive_widgets.h"
#include "ui/icons.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// With no text on the button, the title has to serve as both tooltip and accessible name.
QToolButton* iconButton(Glyph glyph, const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon(glyph));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(title);
    button->setAccessibleName(title);
    setKind(button, "ghost");
    return button;
}

QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    // Tab reaches the button but a click leaves the focus where it was, as tool buttons do by
    // default.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

TitleBar::TitleBar(EditorController& controller, QWidget* parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("titleBar"));
    setProperty("role", "titlebar");
    setFixedHeight(rem(3.5));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rem(1), 0, rem(1), 0);
    row->setSpacing(rem(0.5));
    mark_ = new QLabel(QStringLiteral("Murafel"), this);
    mark_->setProperty("role", "mark");
    mark_->setAccessibleName(QStringLiteral("Murafel"));
    back_ = iconButton(Glyph::Back, QStringLiteral("Volver al inicio"), this);
    name_ = new QLineEdit(this);
    name_->setProperty("kind", "title");
    name_->setAccessibleName(QStringLiteral("Nombre del proyecto"));
    name_->setMaximumWidth(rem(22));
    // Lets eventFilter() see Escape and the loss of focus before the field does.
    name_->installEventFilter(this);
    new_ = textButton(QStringLiteral("Nuevo"), this);
    open_ = textButton(QStringLiteral("Abrir…"), this);
    // The keys are just part of the label here; this constructor registers no shortcut for them.
    undo_ =
        iconButton(Glyph::Undo, QStringLiteral("Deshacer  ") + keysLabel(kCommandKey, "Z"), this);
    redo_ = iconButton(Glyph::Redo,
                       QStringLiteral("Rehacer  ") + keysLabel(kCommandKey | kShiftKey, "Z"), this);
    export_ = textButton(QStringLiteral("Exportar"), this);
    save_ = textButton(QStringLiteral("Guardar"), this);
    save_->setToolTip(QStringLiteral("Guardar  ") + keysLabel(kCommandKey, "S"));
    setKind(save_, "primary");
    saveMore_ = iconButton(Glyph::Caret, QStringLiteral("Más formas de guardar"), this);
    saveMenu_ = new QMenu(this);
    // A menu shows what follows the tab in its shortcut column.
    QAction* saveAs = saveMenu_->addAction(QStringLiteral("Guardar como…\t") +
                                           keysLabel(kCommandKey | kShiftKey, "S"));
    saveMenu_->setAccessibleName(QStringLiteral("Más formas de guardar"));

    row->addWidget(mark_);
    row->addWidget(back_);
    row->addWidget(name_, 1);
    chip_ = new DriveChip(this);
    row->addWidget(chip_);
    row->addStretch(0);
    row->addWidget(new_);
    row->addWidget(open_);
    row->addWidget(undo_);
    row->addWidget(redo_);
    row->addWidget(export_);
    row->addWidget(save_);
    row->addWidget(saveMore_);

    connect(back_, &QToolButton::clicked, this, &TitleBar::backRequested);
    connect(new_, &QPushButton::clicked, this, &TitleBar::newRequested);
    connect(open_, &QPushButton::clicked, this, &TitleBar::openRequested);
    connect(undo_, &QToolButton::clicked, this, [this] { controller_.undo(); });
    connect(redo_, &QToolButton::clicked, this, [this] { controller_.redo(); });
    connect(export_, &QPushButton::clicked, this, &TitleBar::exportRequested);
    connect(save_, &QPushButton::clicked, this, &TitleBar::saveRequested);
    // Opens below the button with the right edges aligned: a button 28 wide and a menu 180 wide
    // give an offset of -152, so the menu grows towards the inside of the window.
    connect(saveMore_, &QToolButton::clicked, this, [this] {
        saveMenu_->popup(saveMore_->mapToGlobal(
            QPoint(saveMore_->width() - saveMenu_->sizeHint().width(), saveMore_->height())));
    });
    connect(saveAs, &QAction::triggered, this, &TitleBar::saveAsRequested);
    connect(name_, &QLineEdit::editingFinished, this, &TitleBar::applyName);
    // Giving up the focus ends the edit, so update() may write the field again. It also makes
    // applyName() run more than once for one Return; its comparison drops the repeats once the
    // project has the new name.
    connect(name_, &QLineEdit::returnPressed, name_, [this] { name_->clearFocus(); });
}

// Escape drops what was typed, and losing the focus applies it. The event's type is tested before
// the cast, which is valid for key events alone.
bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const auto& project = controller_.state().project;
        const QSignalBlocker block(name_);
        // The old name must be back before the focus goes: clearFocus() sends a FocusOut through
        // this same filter, and applyName() would otherwise rename the project to the abandoned
        // text. The blocker lasts until the return, so editingFinished is held back too.
        name_->setText(project && project->name ? QString::fromStdString(*project->name)
                                                : QString());
        name_->clearFocus();
        // Escape stops here, so nothing else bound to the key acts on it.
        return true;
    }
    // The event is still passed on below, as the field has its own work to do when it loses the
    // focus.
    if (watched == name_ && event->type() == QEvent::FocusOut) applyName();
    return QFrame::eventFilter(watched, event);
}

void TitleBar::applyName() {
    const auto& project = controller_.state().project;
    if (!project) return;
    // A project without a name counts as an empty text, so leaving its field blank does not rename
    // it. Emptying the field of a named project does, with an empty name.
    const std::string current = project->name.value_or("");
    const std::string typed = name_->text().toStdString();
    if (typed != current) controller_.renameProject(typed);
}

// Hides QWidget::update() within this class; a plain repaint needs the qualified name.
void TitleBar::update(bool editor) {
    const EditorState& s = controller_.state();
    const bool busy = s.busy;
    editor_ = editor;
    // Coming back to the editor does not show the chip again here; its badge is set through
    // setDriveBadge().
    if (!editor) chip_->hide();
    mark_->setVisible(!editor);
    back_->setVisible(editor);
    name_->setVisible(editor);
    for (QWidget* w : std::initializer_list<QWidget*>{undo_, redo_, export_, save_, saveMore_})
        w->setVisible(editor);
    new_->setEnabled(!busy);
    open_->setEnabled(!busy);
    undo_->setEnabled(!busy && s.canUndo);
    redo_->setEnabled(!busy && s.canRedo);
    // Exporting needs a project and stays available while the controller is busy. Saving also
    // waits for unsaved changes, but the menu beside it does not, so an already saved project can
    // still be saved under another name.
    export_->setEnabled(s.project != nullptr);
    save_->setEnabled(!busy && s.dirtySinceSave);
    saveMore_->setEnabled(!busy);
    // While the user types, the name is theirs.
    if (!name_->hasFocus()) {
        // Keeps the field's textChanged from going out for a text the user did not type.
        const QSignalBlocker block(name_);
        name_->setText(s.project && s.project->name ? QString::fromStdString(*s.project->name)
                                                    : QString());
    }
    name_->setPlaceholderText(QStringLiteral("Sin título"));
}

// Outside the editor any badge is replaced by none. This goes by the last update() call, so on a
// change of screen update() has to come first.
void TitleBar::setDriveBadge(const std::optional<DriveBadge>& badge) {
    chip_->setBadge(editor_ ? badge : std::nullopt);
}

}  // namespace murafel::ui
