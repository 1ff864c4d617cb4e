#pragma once

// "Galería": the add-element menu, the import button and the gallery items, in use on the canvas
// or kept aside, which a press or a drag onto the canvas places again. Also the element
// thumbnail it draws, which the background inspector shares.

#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <optional>
#include <string>

#include "document/commands.h"
#include "model/project.h"
#include "ui/sticker_picker.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QGridLayout;

namespace murafel {
class EditorController;
struct StickerDef;
}  // namespace murafel

namespace murafel::ui {

class Picture;

inline constexpr int kGalleryThumbnailSide = 64;

// The element alone, drawn by the render engine as the gallery shows it (a plain square when
// drawing fails). Kept per element content, background and decoded images, so republishing
// costs nothing.
QImage elementThumbnail(const Project& project, const Element& element);

// Adds `element` on top of the canvas in one edit and selects it.
void addOnTop(EditorController& controller, Element element);

// "Añadir elemento": one entry per kind of element, each with its name and what it is for.
class AddElementMenu : public QMenu {
    Q_OBJECT
  public:
    AddElementMenu(EditorController& controller, QWidget* parent);
    // The entry of that name ("Texto", "Imagen", …), or none.
    QAction* entry(const QString& name) const;
    // The picker that "Pegatina" opened, while it shows.
    StickerPicker* picker() const { return picker_; }
    void refresh();

  private:
    void addEntry(const QString& name, const QString& line, const QIcon& icon,
                  std::function<void()> run);
    void openPicker();
    EditorController& controller_;
    std::map<QString, QAction*> entries_;
    QPointer<StickerPicker> picker_;
};

// What a gallery item carries when dragged: its key, as UTF-8, under the gallery's data type.
QMimeData* galleryDragData(const std::string& key);

// One gallery item: its thumbnail, its name, a badge with the number of copies.
class GalleryTile : public QFrame {
    Q_OBJECT
  public:
    GalleryTile(const std::string& key, const QString& name, const QImage& thumbnail, int copias,
                QWidget* parent);
    const std::string& key() const { return key_; }
    Picture* picture() const { return picture_; }
    QString badge() const;

  signals:
    void pressed(const std::string& key);
    void contextMenu(const std::string& key, const QPoint& globalPos);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::string key_;
    Picture* picture_;
    QLabel* badge_ = nullptr;
    QPoint pressAt_;
    bool pressing_ = false;
};

class GalleryPanel : public QWidget {
    Q_OBJECT
  public:
    GalleryPanel(EditorController& controller, QWidget* parent = nullptr);

    QPushButton* addButton() const { return add_; }
    QPushButton* importButton() const { return import_; }
    AddElementMenu* addMenu() const { return menu_; }
    // The tiles of a group ("En el lienzo" or "Guardado"), in order.
    std::vector<GalleryTile*> tiles(bool enUso) const;
    GalleryTile* tile(const std::string& key) const;
    QString groupHeading(bool enUso) const;
    QPushButton* removeButton(const std::string& key) const;
    // The image menu that a secondary click opened, while it shows.
    QMenu* imageMenu() const { return imageMenu_; }
    // Opens the image menu of an item at a point of the screen, kept inside the window.
    void openImageMenu(const std::string& key, const QPoint& globalPos);

  public slots:
    void refresh();
    // The project's decoded images changed (a whole image replaced its quick picture): the
    // thumbnails that draw them are drawn again.
    void imagesChanged();
    // Held, the tiles show a plain square where their thumbnails go and nothing is drawn for
    // them; released, they are drawn. The editor holds them until its canvas is first painted,
    // so a project with many pictures shows its canvas first.
    void holdPreviews(bool held);

  signals:
    // "Importar portada…": the window opens its import dialog.
    void importRequested();

  private:
    void rebuild();
    void askRemove(const std::string& key);
    bool previewsHeld_ = false;

    EditorController& controller_;
    QPushButton* add_;
    QPushButton* import_;
    AddElementMenu* menu_;
    QWidget* emptyState_;
    QWidget* groups_;
    QVBoxLayout* groupsLayout_;
    QPointer<QMenu> imageMenu_;
    std::map<std::string, GalleryTile*> tiles_;
    std::map<std::string, QPushButton*> removeButtons_;
    std::vector<GalleryTile*> inUse_, saved_;
    QLabel* inUseHeading_ = nullptr;
    QLabel* savedHeading_ = nullptr;
    // What the groups were last built from: rebuilt only when it changes.
    std::string shown_;
    bool builtOnce_ = false;
    SignatureCache signatures_;
    std::optional<Background> lastBackground_;
    long long backgroundGeneration_ = 0;
};

}  // namespace murafel::ui
