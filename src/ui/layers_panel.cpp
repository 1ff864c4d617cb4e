/*
 * Turns the project's elements into a flat list of row models and draws one widget per model. The
 * path is a loop: the controller's stateChanged runs refresh, which derives fresh models through
 * layerRows, compares them with the ones last drawn and rebuilds the row widgets only on a
 * difference. Rows do not change the document themselves. Their signals carry an element id to the
 * panel, which looks it up in the current project and hands the controller a selection change or
 * an edit; the result shows once the controller publishes again.
 */
#include "ui/layers_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "document/commands.h"
#include "document/placement_ops.h"
#include "editing/editor_controller.h"
#include "model/placement.h"
#include "ui/dialog.h"
#include "ui/layout_audit.h"
#include "ui/panel_icons.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A shape without a ShapeBody, or of a kind other than ellipse and line, gets the rectangle. The
// return after the switch serves a type value that no case names.
PanelGlyph kindGlyph(const Element& e) {
    switch (e.type()) {
        case ElementType::Text:
            return PanelGlyph::Text;
        case ElementType::Image:
            return PanelGlyph::Image;
        case ElementType::Shape: {
            const auto* shape = e.as<ShapeBody>();
            if (shape && shape->shape == ShapeKind::Ellipse) return PanelGlyph::Ellipse;
            if (shape && shape->shape == ShapeKind::Line) return PanelGlyph::Line;
            return PanelGlyph::Rectangle;
        }
        case ElementType::Sticker:
            return PanelGlyph::Sticker;
        case ElementType::PlatformBadges:
            return PanelGlyph::Badges;
        case ElementType::Group:
            return PanelGlyph::Group;
    }
    return PanelGlyph::Rectangle;
}

// resolve can throw; the element's own flag then stands in, so that one element that cannot be
// resolved does not stop the whole list from being built.
bool visibleOn(const Project& project, const Artboard& artboard, const Element& e) {
    try {
        return resolve(project, artboard, e).visible;
    } catch (const std::exception&) {
        return e.visible;
    }
}

}  // namespace

std::vector<LayerRowModel> layerRows(const Project& project, const Artboard& artboard,
                                     const std::vector<std::string>& selection) {
    const std::set<std::string> selected(selection.begin(), selection.end());
    // Collected from every group before the rows are made, so a child is skipped at the top level
    // whether it stands before or after its group in the list.
    std::set<std::string> children;
    for (const ElementPtr& e : project.elements)
        if (const auto* g = e->as<GroupBody>())
            children.insert(g->children.begin(), g->children.end());
    const auto rowOf = [&](const Element& e, bool child) {
        LayerRowModel row;
        row.id = e.id;
        row.name = e.name;
        row.kind = static_cast<int>(kindGlyph(e));
        row.child = child;
        row.visible = visibleOn(project, artboard, e);
        row.locked = e.locked;
        row.selected = selected.contains(e.id);
        return row;
    };
    std::vector<LayerRowModel> rows;
    // Walks from the last element to the first, which puts the topmost row first. The test reads i
    // before lowering it: three elements give 2, 1, 0, and an empty list gives no pass, so the
    // unsigned index never wraps inside the body.
    for (std::size_t i = project.elements.size(); i-- > 0;) {
        const Element& e = *project.elements[i];
        if (children.contains(e.id)) continue;
        if (e.type() != ElementType::Group) {
            rows.push_back(rowOf(e, false));
            continue;
        }
        std::vector<ElementPtr> kids = groupChildren(project, e);
        LayerRowModel row = rowOf(e, false);
        // A group is shown while one child shows, locked while every child is, marked while
        // every child is selected.
        row.visible = false;
        // The flags start from whether there are children at all. Starting from true would show an
        // empty group as locked and selected, since the loop below would have nothing to refute
        // it.
        row.locked = !kids.empty();
        row.selected = !kids.empty();
        for (const ElementPtr& k : kids) {
            row.visible = row.visible || visibleOn(project, artboard, *k);
            row.locked = row.locked && k->locked;
            row.selected = row.selected && selected.contains(k->id);
        }
        rows.push_back(row);
        // Reversed for the same reason as the outer loop: the child drawn last comes first under
        // its group.
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) rows.push_back(rowOf(**k, true));
    }
    return rows;
}

// ---- Row ----

LayerRow::LayerRow(const LayerRowModel& model, QWidget* parent)
    : QFrame(parent), id_(model.id), marked_(model.selected) {
    // The style rules below select by this name. QLabel is a QFrame too, so a plain QFrame rule
    // would also paint the labels inside the row.
    setObjectName(QStringLiteral("layerRow"));
    setProperty("selected", model.selected);
    setStyleSheet(model.selected ? QStringLiteral("QFrame#layerRow { background: #ece8ff; "
                                                  "border-radius: 6px; }")
                                 : QStringLiteral("QFrame#layerRow { border-radius: 6px; }"));
    setCursor(Qt::PointingHandCursor);
    const QString name = qs(model.name);
    setAccessibleName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(model.child ? rem(1.5) : rem(0.25), rem(0.1), rem(0.25), rem(0.1));
    layout->setSpacing(rem(0.35));
    visibility_ = new QToolButton(this);
    visibility_->setIcon(panelIcon(model.visible ? PanelGlyph::Eye : PanelGlyph::EyeOff));
    // The icon shows the present state while the text names what a click will do: a visible
    // element has the open eye and "Ocultar".
    const QString seen = model.visible ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar");
    visibility_->setToolTip(seen);
    visibility_->setAccessibleName(seen);
    // The accessible name is only the action, the same in many rows; the description says which
    // element it acts on.
    visibility_->setAccessibleDescription(name);
    setKind(visibility_, "ghost");
    auto* kind = new QLabel(this);
    // The int is the PanelGlyph that layerRows stored from kindGlyph, so the cast back must use
    // that same enum.
    kind->setPixmap(panelIcon(static_cast<PanelGlyph>(model.kind)).pixmap(rem(1), rem(1)));
    auto* label = new QLabel(this);
    setElidedText(label, name, rem(8));
    label->setToolTip(name);
    if (!model.visible) label->setProperty("role", "muted");
    lock_ = new QToolButton(this);
    lock_->setIcon(panelIcon(model.locked ? PanelGlyph::Lock : PanelGlyph::Unlock));
    const QString lockText =
        model.locked ? QStringLiteral("Desbloquear") : QStringLiteral("Bloquear");
    lock_->setToolTip(lockText);
    lock_->setAccessibleName(lockText);
    lock_->setAccessibleDescription(name);
    setKind(lock_, "ghost");
    layout->addWidget(visibility_);
    layout->addWidget(kind);
    layout->addWidget(label, 1);
    layout->addWidget(lock_);
    // The row only reports the click and leaves its icon alone. The new state arrives with the row
    // that replaces this one after the controller publishes.
    connect(visibility_, &QToolButton::clicked, this, [this] { emit visibilityToggled(id_); });
    connect(lock_, &QToolButton::clicked, this, [this] { emit lockToggled(id_); });
}

// The signal can lead to a refresh that retires this very row. The call to the base class
// afterwards still has a live object because refresh deletes rows with deleteLater.
void LayerRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(id_, event->modifiers());
    QFrame::mousePressEvent(event);
}

// ---- Panel ----

LayersPanel::LayersPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("layersPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.5));
    layout->addWidget(heading(QStringLiteral("Capas"), this, 2));
    empty_ = emptyState(QStringLiteral("El lienzo está vacío"),
                        QStringLiteral("Añade un texto, una forma o una pegatina con los botones "
                                       "de arriba. Lo que pongas aquí es exactamente lo que se "
                                       "exporta."),
                        this);
    layout->addWidget(empty_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(rem(0.1));
    layout->addWidget(list_);

    footer_ = new QWidget(this);
    auto* foot = new QHBoxLayout(footer_);
    foot->setContentsMargins(0, rem(0.25), 0, 0);
    foot->setSpacing(rem(0.35));
    // Buttons are stored under their visible text, and refresh and footerButton look them up by
    // exactly that string. Changing a caption here means changing it there as well, because
    // operator[] on an unknown key would yield a null pointer.
    const auto addButton = [&](const QString& text, const QString& tooltip, auto run) {
        auto* b = new QPushButton(text, footer_);
        b->setAutoDefault(false);
        if (!tooltip.isEmpty()) b->setToolTip(tooltip);
        // An arrow alone says little when read aloud, so the tooltip serves as the name where
        // there is one.
        b->setAccessibleName(tooltip.isEmpty() ? text : tooltip);
        connect(b, &QPushButton::clicked, this, run);
        foot->addWidget(b);
        footerButtons_[text] = b;
        return b;
    };
    addButton(QStringLiteral("↑"), qs(std::string(reorderButtonLabel(Reorder::Forward))),
              [this] { controller_.reorderSelected(Reorder::Forward); });
    addButton(QStringLiteral("↓"), qs(std::string(reorderButtonLabel(Reorder::Backward))),
              [this] { controller_.reorderSelected(Reorder::Backward); });
    addButton(QStringLiteral("Duplicar"), QString(), [this] { controller_.duplicateSelected(); });
    foot->addStretch(1);
    auto* remove = addButton(QStringLiteral("Eliminar"), QString(), [this] { askRemove(); });
    setKind(remove, "danger");
    layout->addWidget(footer_);
    connect(&controller_, &EditorController::stateChanged, this, &LayersPanel::refresh);
    // The first fill comes last because refresh uses the empty state, the list, the footer and its
    // buttons, which must all exist by then.
    refresh();
}

void LayersPanel::refresh() {
    const EditorState& state = controller_.state();
    const ArtboardPtr artboard = controller_.activeArtboard();
    std::vector<LayerRowModel> models;
    if (state.project && artboard)
        models = layerRows(*state.project, *artboard, controller_.selection());

    // Set ahead of the early return below: busy is not part of the row models, so it can change
    // while they compare equal.
    footer_->setVisible(controller_.selected().has_value());
    footerButtons_[QStringLiteral("Duplicar")]->setEnabled(!state.busy);
    footerButtons_[QStringLiteral("Eliminar")]->setEnabled(!state.busy);

    // Rows are rebuilt only when what they show changed: a drag publishes on every move.
    if (built_ && models == shown_) return;
    // The first refresh must go through even with no elements. Both lists are then empty and
    // equal, and without this flag the empty state would not get its visibility set.
    built_ = true;
    shown_ = models;
    rows_.clear();
    // takeAt hands over the layout item, which has to be deleted here; that does not delete the
    // widget, which is still a child of list_.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it, the old row would otherwise stay painted among the
            // new ones.
            w->hide();
            w->deleteLater();  // the row's own button may be what published
        }
        delete item;
    }
    empty_->setVisible(models.empty());
    for (const LayerRowModel& model : models) {
        auto* row = new LayerRow(model, list_);
        connect(row, &LayerRow::pressed, this, &LayersPanel::press);
        connect(row, &LayerRow::visibilityToggled, this, &LayersPanel::toggleVisible);
        connect(row, &LayerRow::lockToggled, this, &LayersPanel::toggleLock);
        listLayout_->addWidget(row);
        rows_.push_back(row);
    }
}

// The pointer is good only until the next rebuild, which replaces every row. An id without a row
// gives null.
LayerRow* LayersPanel::row(const std::string& id) const {
    for (LayerRow* r : rows_)
        if (r->id() == id) return r;
    return nullptr;
}

QPushButton* LayersPanel::footerButton(const QString& text) const {
    const auto it = footerButtons_.find(text);
    return it == footerButtons_.end() ? nullptr : it->second;
}

// Asks for the widget's own hidden flag, so the answer also holds while the panel's window is not
// on screen.
bool LayersPanel::showsEmptyState() const { return !empty_->isHidden(); }

void LayersPanel::press(const std::string& id, Qt::KeyboardModifiers modifiers) {
    const ProjectPtr project = controller_.state().project;
    if (!project) return;
    const ElementPtr* e = project->elements.find(id);
    if (!e) return;
    // A group is selected whole whatever keys are held. For other elements Shift, Control and Meta
    // all toggle the one element; Shift does not select a range.
    if ((*e)->type() == ElementType::Group) {
        controller_.selectGroup(id);
    } else if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) {
        controller_.toggleSelect(id);
    } else {
        controller_.select(id);
    }
}

void LayersPanel::toggleVisible(const std::string& id) {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr artboard = controller_.activeArtboard();
    if (!project || !artboard) return;
    const ElementPtr* e = project->elements.find(id);
    if (!e) return;
    const auto it = std::find_if(shown_.begin(), shown_.end(),
                                 [&](const LayerRowModel& m) { return m.id == id; });
    // The new state is the opposite of what the row shows. A group with one visible child out of
    // three shows as visible, so a click hides it. An id without a row is resolved afresh.
    const bool visible = it != shown_.end() ? it->visible : visibleOn(*project, *artboard, **e);
    if ((*e)->type() == ElementType::Group) {
        controller_.showGroup(id, !visible);
        return;
    }
    // The qualification is needed: inside this class a bare setVisible would find QWidget's method
    // first.
    controller_.edit(murafel::setVisible(*project, artboard, *e, !visible));
}

void LayersPanel::toggleLock(const std::string& id) {
    const ProjectPtr project = controller_.state().project;
    if (!project) return;
    const ElementPtr* e = project->elements.find(id);
    if (!e) return;
    if ((*e)->type() == ElementType::Group) {
        const auto it = std::find_if(shown_.begin(), shown_.end(),
                                     [&](const LayerRowModel& m) { return m.id == id; });
        // With one of two children locked the group's row shows unlocked, so the click locks both.
        // An id without a row counts as unlocked.
        controller_.lockGroup(id, !(it != shown_.end() && it->locked));
        return;
    }
    // The change is made on a copy, because the edit carries the element both as it was and as it
    // becomes.
    Element after = **e;
    after.locked = !after.locked;
    controller_.edit(ops::ElementUpdate{id, *e, share(std::move(after))});
}

void LayersPanel::askRemove() {
    const auto id = controller_.selected();
    const ProjectPtr project = controller_.state().project;
    if (!id || !project) return;
    const ElementPtr* e = project->elements.find(*id);
    const QString name = e ? qs((*e)->name) : QStringLiteral("este elemento");
    // The answer comes through a callback, so the id is captured by value. If the question was
    // about A and B is selected meanwhile, a yes still removes A.
    confirm(window(),
            {QStringLiteral("¿Eliminar «%1»?").arg(name),
             QStringLiteral("Se queda en la galería, y se puede deshacer con %1.")
                 .arg(keysLabel(kCommandKey, "Z")),
             QStringLiteral("Eliminar"), true},
            [this, id = *id](bool yes) {
                // The selection may have changed while the question showed.
                if (!yes) return;
                controller_.setSelection({id});
                controller_.removeSelection();
            });
}

}  // namespace murafel::ui
