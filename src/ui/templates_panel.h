#pragma once

// "Plantillas": one button per template of the catalogue, with its sketch, which lays the
// project's release out again in one undoable step.

#include <QWidget>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;

namespace murafel {
class EditorController;
struct TemplateCard;
}  // namespace murafel

namespace murafel::ui {

// The template's layout drawn 100 units high and 100 × the first recommended format's ratio wide
// ("1-1" without one; a square format counts as vertical), in those units.
void paintTemplateSketch(QPainter& p, const TemplateCard& t);
// The sketch's size in units.
QSize templateSketchUnits(const TemplateCard& t);

class TemplatesPanel : public QWidget {
    Q_OBJECT
  public:
    TemplatesPanel(EditorController& controller, QWidget* parent = nullptr);
    QPushButton* button(const QString& templateId) const;
    // The note or the warning shown above the buttons.
    QString noteText() const;

  public slots:
    void refresh();

  private:
    EditorController& controller_;
    QLabel* note_;
    std::vector<std::pair<QString, QPushButton*>> buttons_;
};

}  // namespace murafel::ui
