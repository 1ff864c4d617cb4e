/*
 * Offers the actions for several selected elements: group or ungroup, align, distribute and
 * delete. The buttons pass their work to the EditorController, and its stateChanged signal leads
 * back to refresh(), which rewrites the texts and enabled states from the current selection.
 * group_ holds the id of the selected group, if there is one, and decides the wording, what the
 * grouping button does and how askRemove() deletes. The constructor must create all the widgets
 * before the first refresh(), which uses them without checks.
 */
#include "ui/selection_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/commands.h"
#include "editing/editor_controller.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/flow_layout.h"
#include "ui/panel_icons.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {
// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }
}  // namespace

SelectionPanel::SelectionPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("selectionPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.6));
    heading_ = heading(QString(), this, 2);
    layout->addWidget(heading_);
    groupNote_ = mutedText(QString(), this);
    layout->addWidget(groupNote_);
    grouping_ = new QPushButton(panelIcon(PanelGlyph::Group), QString(), this);
    // Inside a dialog an auto-default button could be pressed by the Enter key.
    grouping_->setAutoDefault(false);
    connect(grouping_, &QPushButton::clicked, this, [this] {
        // Decided at the click from what refresh() last stored, so one button serves both actions
        // and matches the text it shows.
        if (group_)
            controller_.ungroupSelection();
        else
            controller_.groupSelection();
    });
    layout->addWidget(grouping_, 0, Qt::AlignLeft);

    const auto iconButton = [this](PanelGlyph glyph, const QString& title, QWidget* parent) {
        auto* b = new QPushButton(panelIcon(glyph), QString(), parent);
        b->setToolTip(title);
        b->setAccessibleName(title);
        b->setAutoDefault(false);
        b->setIconSize(QSize(rem(1.25), rem(1.25)));
        // The visible title is the key: refresh() and button() look buttons up by it, so two
        // buttons with the same title would leave just the later one reachable.
        buttons_[title] = b;
        return b;
    };

    // The three horizontal and the three vertical alignments stand together; when the column
    // has no room for all six in a row, the vertical ones go under the horizontal ones.
    auto* align = new Section(QStringLiteral("Alinear"), this);
    auto* alignRows = new QWidget(align);
    auto* alignFlow = new FlowLayout(alignRows, rem(0.75), rem(0.25));
    QHBoxLayout* alignRow = nullptr;
    const std::pair<AlignEdge, PanelGlyph> edges[] = {
        {AlignEdge::Left, PanelGlyph::AlignLeft},
        {AlignEdge::CenterX, PanelGlyph::AlignCenterX},
        {AlignEdge::Right, PanelGlyph::AlignRight},
        {AlignEdge::Top, PanelGlyph::AlignTop},
        {AlignEdge::CenterY, PanelGlyph::AlignCenterY},
        {AlignEdge::Bottom, PanelGlyph::AlignBottom},
    };
    for (const auto& [edge, glyph] : edges) {
        // Starts a new group at the first entry and after every third one, so the six edges fall
        // into a horizontal and a vertical trio. The order of `edges` matters: each trio stays
        // whole when the flow layout wraps.
        if (!alignRow || alignRow->count() == 3) {
            auto* group = new QWidget(alignRows);
            alignRow = new QHBoxLayout(group);
            alignRow->setContentsMargins(0, 0, 0, 0);
            alignRow->setSpacing(rem(0.25));
            alignFlow->addWidget(group);
        }
        auto* b = iconButton(glyph, qs(alignLabel(edge)), align);
        connect(b, &QPushButton::clicked, this,
                [this, e = edge] { controller_.alignSelection(e); });
        alignRow->addWidget(b);
    }
    align->body()->addWidget(alignRows);
    layout->addWidget(align);

    auto* spread = new Section(QStringLiteral("Repartir"), this);
    auto* spreadRow = new QHBoxLayout;
    spreadRow->setSpacing(rem(0.25));
    for (const auto& [axis, glyph] : {std::pair{Axis::X, PanelGlyph::DistributeX},
                                      std::pair{Axis::Y, PanelGlyph::DistributeY}}) {
        auto* b = iconButton(glyph, qs(distributeLabel(axis)), spread);
        connect(b, &QPushButton::clicked, this,
                [this, a = axis] { controller_.distributeSelection(a); });
        spreadRow->addWidget(b);
    }
    spreadRow->addStretch(1);
    spread->body()->addLayout(spreadRow);
    layout->addWidget(spread);

    remove_ = new QPushButton(this);
    remove_->setAutoDefault(false);
    setKind(remove_, "danger");
    connect(remove_, &QPushButton::clicked, this, &SelectionPanel::askRemove);
    layout->addWidget(remove_, 0, Qt::AlignLeft);
    note_ = mutedText(QStringLiteral("Arrastra cualquiera de ellos para mover el conjunto. Mayús y "
                                     "clic añade o quita."),
                      this);
    layout->addWidget(note_);
    layout->addStretch(1);
    connect(&controller_, &EditorController::stateChanged, this, &SelectionPanel::refresh);
    // Fills in the texts that were created empty, without waiting for the first change of state.
    refresh();
}

void SelectionPanel::refresh() {
    const ProjectPtr project = controller_.state().project;
    const auto& selection = controller_.selection();
    const int n = static_cast<int>(selection.size());
    // Cleared first, so a group selected earlier does not linger when the selection changes or
    // there is no project.
    group_.reset();
    QString groupName;
    int children = n;
    if (project) {
        // A null result means the selection does not stand for a group; the panel then speaks of
        // the number of elements, such as "3 elementos elegidos".
        if (const ElementPtr* g = selectedGroup(*project, selection)) {
            group_ = (*g)->id;
            groupName = QString::fromStdString((*g)->name);
            children = static_cast<int>(groupChildren(*project, **g).size());
        }
    }
    const QString title = group_ ? groupName : QStringLiteral("%1 elementos elegidos").arg(n);
    heading_->setText(title);
    heading_->setAccessibleName(title);
    groupNote_->setVisible(group_.has_value());
    if (group_)
        groupNote_->setText(
            QStringLiteral("Un grupo de %1. Se eligen juntos con un clic; con doble "
                           "clic se entra a tocar uno solo.")
                .arg(children));
    const QString grouping = group_ ? QStringLiteral("Desagrupar") : QStringLiteral("Agrupar");
    grouping_->setText(grouping);
    grouping_->setAccessibleName(grouping);
    for (const Axis axis : {Axis::X, Axis::Y})
        buttons_[qs(distributeLabel(axis))]->setEnabled(n >= 3);
    const QString remove =
        group_ ? QStringLiteral("Eliminar el grupo") : QStringLiteral("Eliminar los %1").arg(n);
    remove_->setText(remove);
    remove_->setAccessibleName(remove);
    // The hint about dragging and the group note take turns: exactly one of them is shown, and
    // noteText() returns that one.
    note_->setVisible(!group_);
}

QString SelectionPanel::headingText() const { return heading_->text(); }
QString SelectionPanel::noteText() const {
    return groupNote_->isHidden() ? (note_->isHidden() ? QString() : note_->text())
                                  : groupNote_->text();
}

// The grouping and delete buttons are matched by their present text, so "Agrupar" finds a button
// only while no group is selected. An unknown name gives null.
QPushButton* SelectionPanel::button(const QString& name) const {
    if (grouping_->text() == name) return grouping_;
    if (remove_->text() == name) return remove_;
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void SelectionPanel::askRemove() {
    const ProjectPtr project = controller_.state().project;
    if (!project) return;
    // A copy, like groupId below, because the selection may change between the question and the
    // answer.
    const std::vector<std::string> selection = controller_.selection();
    const int n = static_cast<int>(selection.size());
    ConfirmRequest request;
    std::optional<std::string> groupId = group_;
    if (groupId) {
        const ElementPtr* g = project->elements.find(*groupId);
        // If the group's id is no longer in the project, the question falls back to the size of
        // the selection and an empty name.
        const int children = g ? static_cast<int>(groupChildren(*project, **g).size()) : n;
        request.titulo = QStringLiteral("¿Eliminar «%1» y sus %2 elementos?")
                             .arg(g ? QString::fromStdString((*g)->name) : QString())
                             .arg(children);
    } else {
        request.titulo = QStringLiteral("¿Eliminar %1 elementos?").arg(n);
    }
    request.detalle = QStringLiteral("Se puede deshacer.");
    request.confirmar = QStringLiteral("Eliminar");
    request.peligro = true;
    confirm(window(), request, [this, groupId, selection](bool yes) {
        if (!yes) return;
        if (groupId) {
            // The group is removed by its id, so whatever is selected by then makes no difference.
            controller_.removeGroupWithChildren(*groupId);
        } else {
            // removeSelection() works on the current selection, so the one the question was about
            // is put back first; otherwise a "yes" could delete other elements than those counted
            // in the title.
            controller_.setSelection(selection);
            controller_.removeSelection();
        }
    });
}

}  // namespace murafel::ui
