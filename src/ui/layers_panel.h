#pragma once

// "Capas": the elements topmost first, groups followed by their children, each row with its
// visibility on the active artboard, its lock and its selection; a footer for one selected
// element.

#include <QFrame>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace murafel {
class EditorController;
struct Project;
struct Artboard;
struct Element;
}  // namespace murafel

namespace murafel::ui {

struct LayerRowModel {
    std::string id;
    std::string name;
    int kind = 0;  // ElementType
    bool child = false;
    bool visible = true;
    bool locked = false;
    bool selected = false;
    bool operator==(const LayerRowModel&) const = default;
};

// The rows of the panel, topmost first: elements that are no group's child, each group followed
// by its children.
std::vector<LayerRowModel> layerRows(const Project& project, const Artboard& artboard,
                                     const std::vector<std::string>& selection);

class LayerRow : public QFrame {
    Q_OBJECT
  public:
    LayerRow(const LayerRowModel& model, QWidget* parent);
    QToolButton* visibilityButton() const { return visibility_; }
    QToolButton* lockButton() const { return lock_; }
    const std::string& id() const { return id_; }
    bool marked() const { return marked_; }

  signals:
    void pressed(const std::string& id, Qt::KeyboardModifiers modifiers);
    void visibilityToggled(const std::string& id);
    void lockToggled(const std::string& id);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::string id_;
    bool marked_;
    QToolButton* visibility_;
    QToolButton* lock_;
};

class LayersPanel : public QWidget {
    Q_OBJECT
  public:
    LayersPanel(EditorController& controller, QWidget* parent = nullptr);
    std::vector<LayerRow*> rows() const { return rows_; }
    LayerRow* row(const std::string& id) const;
    QWidget* footer() const { return footer_; }
    QPushButton* footerButton(const QString& text) const;
    bool showsEmptyState() const;

  public slots:
    void refresh();

  private:
    void press(const std::string& id, Qt::KeyboardModifiers modifiers);
    void toggleVisible(const std::string& id);
    void toggleLock(const std::string& id);
    void askRemove();

    EditorController& controller_;
    QWidget* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* footer_;
    std::map<QString, QPushButton*> footerButtons_;
    std::vector<LayerRow*> rows_;
    std::vector<LayerRowModel> shown_;
    bool built_ = false;
};

}  // namespace murafel::ui
