#pragma once

// "Fondo": the active artboard's background, shown in the inspector column while nothing is
// selected. Every change is one update of the artboard through the controller; a slider drag
// or a run of keystrokes in one control merges into one step.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace murafel {
class EditorController;
struct Artboard;
}  // namespace murafel

namespace murafel::ui {

class ColourField;
class SegmentedChoice;
class Slider;
class Switch;

class BackgroundPanel : public QWidget {
    Q_OBJECT
  public:
    BackgroundPanel(EditorController& controller, QWidget* parent = nullptr);

    SegmentedChoice* typeChoice() const { return type_; }
    ColourField* solidColour() const { return solid_; }
    // The gradient's stop fields, first to last ("Desde", "Paso {n}", "Hasta").
    std::vector<ColourField*> stopFields() const { return stops_; }
    Slider* angle() const { return angle_; }
    SegmentedChoice* fit() const { return fit_; }
    Slider* blur() const { return blur_; }
    Slider* brightness() const { return brightness_; }
    Slider* grayscale() const { return grayscale_; }
    Switch* veil() const { return veil_; }
    ColourField* veilColour() const { return veilColour_; }
    Slider* veilOpacity() const { return veilOpacity_; }
    // The thumbnail buttons of the project's images, then "+".
    std::vector<QToolButton*> assetButtons() const { return assetButtons_; }
    QToolButton* addImageButton() const { return addImage_; }
    QLabel* transparentNote() const { return transparentNote_; }

  public slots:
    void refresh();
    // The project's decoded images changed: the image strip is drawn again.
    void imagesChanged();

  private:
    void choose(const QString& type);
    // Applies `change` to a copy of the active artboard's background and edits it when it
    // differs; `control` names the merge key "{control}:{artboard id}".
    void change(const QString& control, const std::function<void(Artboard&)>& change);
    void rebuildStops(std::size_t count);
    void rebuildAssets();

    EditorController& controller_;
    SegmentedChoice* type_;
    QWidget* solidBox_;
    ColourField* solid_;
    QWidget* gradientBox_;
    QVBoxLayout* stopsLayout_;
    std::vector<ColourField*> stops_;
    Slider* angle_;
    QWidget* imageBox_;
    QHBoxLayout* assetsLayout_;
    std::vector<QToolButton*> assetButtons_;
    QToolButton* addImage_;
    std::string assetsShown_;
    SegmentedChoice* fit_;
    Slider* blur_;
    Slider* brightness_;
    Slider* grayscale_;
    Switch* veil_;
    ColourField* veilColour_;
    Slider* veilOpacity_;
    QLabel* transparentNote_;
};

}  // namespace murafel::ui
