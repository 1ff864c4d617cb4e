#pragma once

// The element inspector: the inspector column's contents while exactly one element is
// selected. A header (name, kind, the note on a derived artboard), "Posición y tamaño", the
// section of the element's kind and "Animación". It holds no project state of its own: every
// refresh reads the published state with the controls' signals quiet, and every control writes
// through the controller.

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/controls.h"

class QLabel;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class ElementEditor;
class InspectorSection;
class StickerPicker;

class Inspector : public QWidget {
    Q_OBJECT
  public:
    Inspector(EditorController& controller, QWidget* parent = nullptr);
    ~Inspector() override;

    TextField* nameField() const { return name_; }
    QLabel* kindLabel() const { return kind_; }
    QLabel* artboardNote() const { return note_; }
    // A section by its title ("Posición y tamaño", "Texto", …), or none.
    Section* section(const QString& title) const;
    // The control of that type named `label` inside the section, or none.
    template <class T>
    T* find(const QString& sectionTitle, const QString& label) const {
        if (const Section* s = section(sectionTitle))
            for (T* c : s->findChildren<T*>())
                if (c->accessibleName() == label) return c;
        return nullptr;
    }
    TextArea* textContent() const;
    // Whether the published state has exactly one selected element to show.
    bool showsElement() const;
    // The sticker picker "Cambiar" opened, while it shows.
    StickerPicker* stickerPicker() const;

  public slots:
    void refresh();
    // The canvas asked to edit this text: its content takes the focus, all selected.
    void focusText(const QString& elementId);

  private:
    EditorController& controller_;
    std::unique_ptr<ElementEditor> editor_;
    TextField* name_;
    QLabel* kind_;
    QLabel* note_;
    std::vector<InspectorSection*> sections_;
};

}  // namespace murafel::ui
