/*
 * Keeps a panel of controls in step with the single selected element. The constructor builds the
 * header and the sections once, and refresh then runs on each stateChanged: it finds the element,
 * stores its id in the shared ElementEditor and lets the sections that apply load their values.
 * That id is also the target of edits made by the controls, so whatever changes it redirects the
 * header and the sections together. With no such element the id is empty and updates go nowhere.
 */
#include "ui/inspector.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editing/editor_controller.h"
#include "model/labels.h"
#include "ui/controls.h"
#include "ui/inspector_sections.h"
#include "ui/style.h"

namespace murafel::ui {

Inspector::Inspector(EditorController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      editor_(std::make_unique<ElementEditor>(controller)) {
    setObjectName(QStringLiteral("elementInspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.5));

    name_ = new TextField(QStringLiteral("Nombre"), this, false);
    name_->input()->setToolTip(QStringLiteral("Nombre"));
    name_->setMergeKey(QStringLiteral("name"));
    connect(name_, &TextField::changed, this, [this](const QString& text, const QString& key) {
        // An emptied name is a name still being typed: nothing is written.
        if (text.trimmed().isEmpty()) return;
        editor_->update(key, [&](Element& e) { e.name = text.toStdString(); });
    });
    layout->addWidget(name_);
    kind_ = mutedText(QString(), this);
    kind_->setObjectName(QStringLiteral("elementKind"));
    layout->addWidget(kind_);
    note_ = mutedText(QString(), this);
    note_->setObjectName(QStringLiteral("artboardNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::RichText);
    setTone(note_, "info");
    layout->addWidget(note_);

    // The order here is the order on screen and the order in which the lookups below search.
    sections_ = {new BoxSection(*editor_, this),      new TextSection(*editor_, this),
                 new ShapeSection(*editor_, this),    new ImageSection(*editor_, this),
                 new StickerSection(*editor_, this),  new PlatformsSection(*editor_, this),
                 new AnimationSection(*editor_, this)};
    for (InspectorSection* s : sections_) layout->addWidget(s);
    layout->addStretch(1);
    connect(&controller_, &EditorController::stateChanged, this, &Inspector::refresh);
    refresh();
}

// Defaulted here, where ElementEditor is a complete type; the header merely declares it, and
// unique_ptr needs the full type to delete it.
Inspector::~Inspector() = default;

Section* Inspector::section(const QString& title) const {
    for (InspectorSection* s : sections_)
        if (s->title() == title) return s;
    return nullptr;
}

TextArea* Inspector::textContent() const {
    for (InspectorSection* s : sections_)
        if (auto* t = qobject_cast<TextSection*>(s)) return t->content();
    return nullptr;
}

StickerPicker* Inspector::stickerPicker() const {
    for (InspectorSection* s : sections_)
        if (auto* t = qobject_cast<StickerSection*>(s)) return t->picker();
    return nullptr;
}

bool Inspector::showsElement() const { return !editor_->id.empty(); }

void Inspector::refresh() {
    const ProjectPtr project = controller_.state().project;
    const auto& selection = controller_.selection();
    const ArtboardPtr artboard = controller_.activeArtboard();
    // The size test comes first, so selection[0] is not read on an empty selection. The result
    // points into the project's element table, which the local `project` has to keep alive until
    // the end.
    const ElementPtr* element = project && artboard && selection.size() == 1
                                    ? project->elements.find(selection[0])
                                    : nullptr;
    if (!element) {
        // Hidden by the column; nothing to read.
        editor_->id.clear();
        return;
    }
    const Element& e = **element;
    // The focus goes before the id changes, so a field that writes as it loses focus still
    // addresses the old element.
    if (editor_->id != e.id) {
        // What was being typed belonged to the element shown before.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        editor_->id = e.id;
    }
    name_->setValue(QString::fromStdString(e.name));
    kind_->setText(QString::fromUtf8(label(e.type()).data(), int(label(e.type()).size())));
    const bool derived = artboard->id != project->primaryArtboardId;
    // isVisibleTo asks about the note's own flag; isVisible would be false whenever the inspector
    // itself is hidden.
    if (note_->isVisibleTo(this) != derived) note_->setVisible(derived);
    if (derived)
        note_->setText(QStringLiteral("Estás ajustando <b>%1</b>. La posición y el tamaño se "
                                      "guardan solo para este formato; el resto —texto, color, "
                                      "giro— cambia en todos.")
                           .arg(QString::fromStdString(artboard->name).toHtmlEscaped()));
    for (InspectorSection* s : sections_) {
        const bool applies = s->appliesTo(e);
        if (s->isVisibleTo(this) != applies) s->setVisible(applies);
        if (applies) s->refresh(*project, *artboard, e);
    }
}

// Refreshes first so that the id matches the current selection, then gives up if another element
// is shown or its text section is hidden.
void Inspector::focusText(const QString& elementId) {
    refresh();
    if (editor_->id != elementId.toStdString()) return;
    if (TextArea* t = textContent(); t && t->isVisibleTo(this)) t->focusAndSelectAll();
}

}  // namespace murafel::ui
