#pragma once

// The element inspector's sections. Each builds its controls from its table of properties
// (inspector_properties.h) and refreshes them from the same rows, with its own widgets (the
// sticker's picture, the platforms' chips and tones, the animation's kinds and notes) where its
// table names a slot. Every edit goes through the controller: one "element.update" with the
// field changed (or the placement command for the box and visibility), with the property's
// merge key.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/inspector_properties.h"

class QLabel;
class QPushButton;
class QToolButton;
class QGridLayout;
class QVBoxLayout;

namespace murafel::ui {

class StickerPicker;

class InspectorSection : public Section {
    Q_OBJECT
  public:
    InspectorSection(const QString& title, ElementEditor& editor, QWidget* parent);
    virtual bool appliesTo(const Element& element) const = 0;
    // Every property's control from the published element, then the section's own widgets.
    void refresh(const Project& project, const Artboard& artboard, const Element& element);

  protected:
    // The controls of `properties` in their order, into `layout` (the body when none) as
    // children of `parent` (the section when none); a slot is built by buildSlot.
    void build(const std::vector<Property>& properties, QVBoxLayout* layout = nullptr,
               QWidget* parent = nullptr);
    virtual void buildSlot(const QString&, QVBoxLayout*, QWidget*) {}
    virtual void refreshOwn(const Shown&) {}
    // The control built for the property with that label.
    template <class T>
    T* built(const QString& label) const {
        for (const Built& b : built_)
            if (b.property->label == label) return static_cast<T*>(b.control);
        return nullptr;
    }
    ElementEditor& editor_;

  private:
    QWidget* make(const Property& property, QWidget* parent);
    struct Built {
        const Property* property;
        QWidget* control;
    };
    std::vector<Built> built_;
};

class BoxSection : public InspectorSection {
    Q_OBJECT
  public:
    BoxSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element&) const override { return true; }
};

class TextSection : public InspectorSection {
    Q_OBJECT
  public:
    TextSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Text; }
    TextArea* content() const { return content_; }

  private:
    TextArea* content_;
};

class ShapeSection : public InspectorSection {
    Q_OBJECT
  public:
    ShapeSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Shape; }
};

class ImageSection : public InspectorSection {
    Q_OBJECT
  public:
    ImageSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Image; }
};

class StickerSection : public InspectorSection {
    Q_OBJECT
  public:
    StickerSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override { return e.type() == ElementType::Sticker; }
    StickerPicker* picker() const;
    QLabel* pictureLabel() const { return picture_; }
    QLabel* nameLabel() const { return name_; }

  protected:
    void buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) override;
    void refreshOwn(const Shown& shown) override;

  private:
    void openPicker();
    void markFinish();
    QLabel* picture_ = nullptr;
    QLabel* name_ = nullptr;
    QString pictureKey_;
    QPushButton* change_ = nullptr;
    QLabel* missing_ = nullptr;
    QLabel* emoteNote_ = nullptr;
    std::vector<std::pair<StickerFinish, QPushButton*>> finishes_;
};

class PlatformsSection : public InspectorSection {
    Q_OBJECT
  public:
    PlatformsSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element& e) const override {
        return e.type() == ElementType::PlatformBadges;
    }

  protected:
    void buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) override;
    void refreshOwn(const Shown& shown) override;

  private:
    void rebuildTints(const std::vector<std::string>& colours);
    void markTint();
    Chips* platforms_ = nullptr;
    QLabel* noLogo_ = nullptr;
    QWidget* tone_ = nullptr;
    QPushButton* untinted_ = nullptr;
    QGridLayout* swatches_ = nullptr;
    std::vector<std::pair<std::string, QToolButton*>> tints_;
};

class AnimationSection : public InspectorSection {
    Q_OBJECT
  public:
    AnimationSection(ElementEditor& editor, QWidget* parent);
    bool appliesTo(const Element&) const override { return true; }

  protected:
    void buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) override;
    void refreshOwn(const Shown& shown) override;

  private:
    void animation(const QString& key, const std::function<void(Animation&)>& change);
    Chips* kind_ = nullptr;
    QWidget* rest_ = nullptr;
    QLabel* misfit_ = nullptr;
    QPushButton* fit_ = nullptr;
    double suggestedMs_ = 0;
    QLabel* easingNote_ = nullptr;
};

}  // namespace murafel::ui
