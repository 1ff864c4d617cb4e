#pragma once

// The element inspector's sections. Each one reads the published element and writes through
// the controller: one "element.update" with the field changed (or the placement command for
// the box and visibility), with the merge key "{control}:{element id}" where the control has
// one, so a drag or a run of keystrokes is one history step.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/op.h"
#include "model/element.h"
#include "ui/controls.h"

class QLabel;
class QPushButton;
class QToolButton;
class QGridLayout;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class StickerPicker;

// Reads and writes the one element the inspector shows.
class ElementEditor {
  public:
    explicit ElementEditor(EditorController& controller) : controller(controller) {}
    EditorController& controller;
    std::string id;  // the element shown; empty when none

    ProjectPtr project() const;
    ElementPtr element() const;  // as published, or null
    // "{key}:{id}", none for an empty key.
    std::optional<std::string> keyFor(const QString& key) const;
    // One update of the element with `change` applied; nothing when it changes nothing.
    void update(const QString& key, const std::function<void(Element&)>& change) const;
    template <class Body>
    void updateBody(const QString& key, const std::function<void(Body&)>& change) const {
        update(key, [&](Element& e) {
            if (auto* b = std::get_if<Body>(&e.body)) change(*b);
        });
    }
    void edit(const std::optional<Op>& op, const QString& key) const;
};

// The shown formats of the inspector's numbers.
namespace shown {
QString oneDecimal(double v);  // v × 100 with one decimal, " %"
QString whole(double v);       // v × 100 rounded, " %"
QString degrees(double v);     // "{n}°"
QString radius(double v);      // v × 200 rounded, " %"
QString times(double v);       // two decimals and "×"
QString seconds(double v);     // decimal comma, " s"
}  // namespace shown

class InspectorSection : public Section {
    Q_OBJECT
  public:
    InspectorSection(const QString& title, ElementEditor& editor, QWidget* parent);
    virtual bool appliesTo(const Element& element) const = 0;
    virtual void refresh(const Project& project, const Artboard& artboard,
                         const Element& element) = 0;

  protected:
    // A control added to the body; `pair` puts two side by side.
    void add(QWidget* control);
    void addPair(QWidget* left, QWidget* right);
    ElementEditor& editor_;
};

class BoxSection : public InspectorSection {
    Q_OBJECT
  public:
    BoxSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element&) const override { return true; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;

  private:
    void setBoxField(double murafel::Box::*field, double value);
    NumberField *x_, *y_, *width_, *height_;
    Slider *rotation_, *opacity_;
    Switch *visible_, *locked_;
    SegmentedChoice *horizontal_, *vertical_, *scale_;
};

class TextSection : public InspectorSection {
    Q_OBJECT
  public:
    TextSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Text; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;
    TextArea* content() const { return content_; }

  private:
    void style(const QString& key, const std::function<void(TextStyle&)>& change);
    TextArea* content_;
    NumberField* size_;
    SegmentedChoice *weight_, *align_, *transform_;
    ColourField* colour_;
    Slider *tracking_, *lineHeight_;
    Switch *italic_, *autoFit_, *stroke_, *shadow_;
    ColourField* strokeColour_;
    Slider* strokeWidth_;
    ColourField* shadowColour_;
    Slider *shadowBlur_, *shadowDy_;
};

class ShapeSection : public InspectorSection {
    Q_OBJECT
  public:
    ShapeSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Shape; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;

  private:
    SegmentedChoice* kind_;
    Switch* fill_;
    ColourField* fillColour_;
    Slider* radius_;
    Switch* stroke_;
    ColourField* strokeColour_;
    Slider* strokeWidth_;
};

class ImageSection : public InspectorSection {
    Q_OBJECT
  public:
    ImageSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Image; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;

  private:
    Slider *radius_, *blur_, *brightness_, *grayscale_;
    Switch* tint_;
    ColourField* tintColour_;
    Slider* tintOpacity_;
};

class StickerSection : public InspectorSection {
    Q_OBJECT
  public:
    StickerSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Sticker; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;
    StickerPicker* picker() const;
    QLabel* pictureLabel() const { return picture_; }
    QLabel* nameLabel() const { return name_; }

  private:
    void openPicker();
    void markFinish();
    void shadowChange(const std::function<void(DropShadow&)>& change);
    QLabel* picture_;
    QLabel* name_;
    QString pictureKey_;
    QPushButton* change_;
    QLabel* missing_;
    ColourField* tint_;
    QLabel* emoteNote_;
    std::vector<std::pair<StickerFinish, QPushButton*>> finishes_;
    Switch* outline_;
    ColourField* outlineColour_;
    Slider* outlineWidth_;
    Switch* shadow_;
    ColourField* shadowColour_;
    Slider *shadowAlpha_, *shadowBlur_;
    NumberField *shadowDx_, *shadowDy_;
};

class PlatformsSection : public InspectorSection {
    Q_OBJECT
  public:
    PlatformsSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override {
        return e.type() == ElementType::PlatformBadges;
    }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;

  private:
    void rebuildTints(const std::vector<std::string>& colours);
    void markTint();
    Chips* platforms_;
    QLabel* noLogo_;
    SegmentedChoice* variant_;
    QWidget* tone_;
    QPushButton* untinted_;
    QGridLayout* swatches_;
    std::vector<std::pair<std::string, QToolButton*>> tints_;
    SegmentedChoice* layout_;
    Slider* gap_;
    Switch* names_;
};

class AnimationSection : public InspectorSection {
    Q_OBJECT
  public:
    AnimationSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element&) const override { return true; }
    void refresh(const Project& project, const Artboard& artboard, const Element& element) override;

  private:
    void animation(const QString& key, const std::function<void(Animation&)>& change);
    Chips* kind_;
    QWidget* rest_;
    Slider* cycle_;
    QLabel* misfit_;
    QPushButton* fit_;
    double suggestedMs_ = 0;
    Slider* phase_;
    SegmentedChoice* easing_;
    QLabel* easingNote_;
    Slider* intensity_;
};

}  // namespace murafel::ui
