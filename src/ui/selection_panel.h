#pragma once

// The inspector column's panel for several selected elements: group or ungroup, align,
// distribute and delete, each one undoable step through the controller.

#include <QWidget>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class SelectionPanel : public QWidget {
    Q_OBJECT
  public:
    SelectionPanel(EditorController& controller, QWidget* parent = nullptr);
    QString headingText() const;
    QString noteText() const;
    // A button by its text or its title ("Agrupar", "Alinear arriba", "Repartir en vertical",
    // "Eliminar los 3"…), or none.
    QPushButton* button(const QString& name) const;

  public slots:
    void refresh();

  private:
    void askRemove();
    EditorController& controller_;
    QLabel* heading_;
    QLabel* groupNote_;
    QLabel* note_;
    QPushButton* grouping_;
    QPushButton* remove_;
    std::map<QString, QPushButton*> buttons_;
    std::optional<std::string> group_;  // the group the selection is exactly, if any
};

}  // namespace murafel::ui
