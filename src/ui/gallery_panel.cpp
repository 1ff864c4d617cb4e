/*
 * Shows a project's elements as small draggable pictures, split into those on the canvas and those
 * kept aside, with a menu that creates new ones. Data runs in a circle: the controller publishes a
 * state, the panel turns it into tiles, and a click, menu choice or confirmed removal goes back to
 * the controller, whose next state redraws the panel. Tiles hold just a key, so the panel's
 * removal and image menu look the item up again in the current project. Rendered pictures sit in
 * one cache shared by the whole process, and a text summary of what is shown decides whether the
 * widgets are remade.
 */
#include "ui/gallery_panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <list>

#include "document/commands.h"
#include "editing/editor_controller.h"
#include "export/export_pipeline.h"
#include "render/catalog.h"
#include "render/image_codec.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/layout_audit.h"
#include "ui/panel_icons.h"
#include "ui/picture.h"
#include "ui/shared_pieces.h"
#include "ui/sticker_picker.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Used where no preview can be drawn (no primary artboard, a failed render) and while previews are
// held back.
QImage plainSquare(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xe9, 0xe7, 0xe1));
    return image;
}

// A rendered preview with the inputs it was drawn from. A stored image is reused when all of them
// match, so a new input to the rendering needs a field here and a test in the search loop.
struct CachedThumbnail {
    std::string signature;
    double width, height, primaryAspect;
    Background background;
    std::string images;
    QImage image;
};

}  // namespace

// Looks the element up in the cache and renders it on a miss. The cache is static and has no lock,
// so calls have to stay on one thread.
QImage elementThumbnail(const Project& project, const Element& element) {
    // A short list, newest first: a gallery holds tens of items, not thousands.
    static std::list<CachedThumbnail> cache;
    constexpr std::size_t kKept = 256;
    const ArtboardPtr* primary = findArtboard(project, project.primaryArtboardId);
    // Without a primary artboard there is no proportion or background to draw on; this square is
    // returned without entering the cache.
    if (!primary) return plainSquare(kElementPreviewSide);
    const std::string signature = elementSignature(element);
    const double a = aspect(**primary);
    // A picture decoded since (a whole image after its quick one) makes a new thumbnail.
    const std::string images = elementPreviewImages(project, element);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->signature == signature && it->width == element.box.width &&
            it->height == element.box.height && it->primaryAspect == a &&
            it->background == (*primary)->background && it->images == images) {
            // A hit moves to the front, which keeps the list in order of last use. Splicing
            // relinks the node and leaves the iterator valid, so the next line can still read
            // through it.
            cache.splice(cache.begin(), cache, it);
            return it->image;
        }
    }
    QImage image;
    // The preview arrives as PNG bytes and is decoded again. A std::exception, or bytes that do
    // not decode, leaves the image null instead of breaking the whole panel.
    try {
        const EncodedBytes png = elementPreview(project, element);
        if (auto decoded = decodeImage(png)) image = std::move(*decoded);
    } catch (const std::exception&) {
    }
    // The square for a failed render is cached like any other result, so the same element is not
    // rendered again on each rebuild; it gets another try when one of the compared inputs changes
    // or the entry is dropped.
    if (image.isNull()) image = plainSquare(kElementPreviewSide);
    cache.push_front({signature, element.box.width, element.box.height, a, (*primary)->background,
                      images, image});
    // The 257th entry pushes out the last one, the one unused for longest.
    if (cache.size() > kKept) cache.pop_back();
    return image;
}

// Adds the element after the existing ones and selects it. Does nothing without a project.
void addOnTop(EditorController& controller, Element element) {
    const ProjectPtr project = controller.state().project;
    if (!project) return;
    // Copied now because the element is moved away in the next statement and its id is needed
    // afterwards.
    const std::string id = element.id;
    // The position is the current count: with three elements at 0 to 2, the new one goes in at 3.
    controller.edit(ops::ElementAdd{share(std::move(element)),
                                    static_cast<long long>(project->elements.size())});
    // Reads the state again, since the pointer taken above was fetched before the edit. The id is
    // selected only if the element really is in the project, so an edit that did not go through
    // leaves the selection alone.
    const ProjectPtr after = controller.state().project;
    if (after && after->elements.find(id)) controller.select(id);
}

// ---- Add-element menu ----

AddElementMenu::AddElementMenu(EditorController& controller, QWidget* parent)
    : QMenu(parent), controller_(controller) {
    setObjectName(QStringLiteral("addElementMenu"));
    setAccessibleName(QStringLiteral("Añadir elemento"));
    // Most entries need just the controller, which has to outlive this menu; the sticker entry
    // captures the menu too, because it keeps track of the open picker.
    auto& c = controller_;
    addEntry(QStringLiteral("Texto"), QStringLiteral("Título, artista, fecha"),
             panelIcon(PanelGlyph::Text), [&c] { addOnTop(c, makeTextElement("Texto")); });
    addEntry(QStringLiteral("Imagen"), QStringLiteral("Desde este equipo"),
             panelIcon(PanelGlyph::Image), [&c] { c.addImage(); });
    addEntry(QStringLiteral("Rectángulo"), QStringLiteral("Barra o marco"),
             panelIcon(PanelGlyph::Rectangle),
             [&c] { addOnTop(c, makeShapeElement(ShapeKind::Rect)); });
    addEntry(QStringLiteral("Elipse"), QStringLiteral("Círculo o punto"),
             panelIcon(PanelGlyph::Ellipse),
             [&c] { addOnTop(c, makeShapeElement(ShapeKind::Ellipse)); });
    addEntry(QStringLiteral("Línea"), QStringLiteral("Separador"), panelIcon(PanelGlyph::Line),
             [&c] { addOnTop(c, makeShapeElement(ShapeKind::Line)); });
    addEntry(QStringLiteral("Pegatina"), QStringLiteral("Emotes y formas"),
             panelIcon(PanelGlyph::Sticker), [this] { openPicker(); });
    addEntry(QStringLiteral("Plataformas"), QStringLiteral("Spotify, Apple Music…"),
             panelIcon(PanelGlyph::Badges), [&c] { addOnTop(c, makeBadgesElement()); });
    // Brings the image entry up to date at each opening, in addition to the panel's own calls.
    connect(this, &QMenu::aboutToShow, this, &AddElementMenu::refresh);
}

// Builds a two-line entry as a button inside a widget action. The button's click triggers the
// action, and the action does the work, so triggering what entry() returns takes the same path as
// a click.
void AddElementMenu::addEntry(const QString& name, const QString& line, const QIcon& icon,
                              std::function<void()> run) {
    auto* action = new QWidgetAction(this);
    auto* row = new QPushButton(this);
    row->setAccessibleName(name);
    row->setAccessibleDescription(line);
    setKind(row, "ghost");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(rem(0.5), rem(0.35), rem(0.75), rem(0.35));
    layout->setSpacing(rem(0.6));
    auto* glyph = new QLabel(row);
    glyph->setPixmap(icon.pixmap(rem(1.25), rem(1.25)));
    // The glyph and both labels let the mouse through, so a press on them reaches the button
    // underneath.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // The label is rich text, so the name is escaped: a "<" or "&" in it shows as itself.
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()), row);
    auto* what = mutedText(line, row);
    what->setWordWrap(false);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    what->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(what);
    layout->addLayout(texts, 1);
    fitToContents(row);
    row->setMinimumWidth(rem(14));
    action->setDefaultWidget(row);
    action->setText(name);
    connect(row, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        // The menu goes first, so a file dialog or the picker opens over the window alone.
        close();
        run();
    });
    addAction(action);
    // The visible name is also the lookup key. Names must be unique, and refresh() finds the image
    // entry by its text, so renaming that entry means changing both places.
    entries_[name] = action;
}

QAction* AddElementMenu::entry(const QString& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

// Only the image entry depends on the busy state; the others stay as they are.
void AddElementMenu::refresh() {
    const bool busy = controller_.state().busy;
    if (QAction* image = entry(QStringLiteral("Imagen"))) {
        image->setEnabled(!busy);
        // The cast holds because addEntry() is what fills the map, and it creates nothing but
        // widget actions.
        if (auto* w = static_cast<QWidgetAction*>(image)->defaultWidget()) w->setEnabled(!busy);
    }
}

// Opens the sticker picker unless one is already recorded in picker_.
void AddElementMenu::openPicker() {
    if (picker_) return;
    // The picker belongs to the window around the menu's parent, not to the menu, which has closed
    // by now.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    auto* picker = new StickerPicker(window);
    picker_ = picker;
    // show() returns at once, so the project may change while the picker is open. Each pick
    // therefore reads the project and its primary artboard anew, and is ignored if either is gone.
    connect(picker, &StickerPicker::picked, this, [this](const StickerDef& sticker) {
        const ProjectPtr project = controller_.state().project;
        if (!project) return;
        const ArtboardPtr* primary = findArtboard(*project, project->primaryArtboardId);
        if (!primary) return;
        addOnTop(controller_, makeStickerElement(stickerSpecOf(sticker), aspect(**primary)));
    });
    // Deferred deletion lets the handlers of the closing dialog finish before it is destroyed.
    connect(picker, &QDialog::finished, picker, &QObject::deleteLater);
    picker->show();
    picker->searchField()->setFocus();
}

// ---- Tiles ----

GalleryTile::GalleryTile(const std::string& key, const QString& name, const QImage& thumbnail,
                         int copias, QWidget* parent)
    : QFrame(parent), key_(key) {
    setObjectName(QStringLiteral("galleryTile"));
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The picture's side plus the left and right margins of 0.25 rem each, so the picture fills
    // the inner width exactly.
    setFixedWidth(kGalleryThumbnailSide + rem(0.5));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rem(0.25), rem(0.25), rem(0.25), rem(0.25));
    layout->setSpacing(rem(0.25));
    // The thumbnail whole and centred in its square, at the screen's resolution.
    picture_ = new Picture(this);
    picture_->setFixedSize(kGalleryThumbnailSide, kGalleryThumbnailSide);
    picture_->setImage(thumbnail, Fit::Contain);
    picture_->setProperty("role", "thumbnail");
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(this);
    caption->setProperty("role", "muted");
    // Long names are cut to the picture's width; the tooltip and the accessible name keep the
    // whole text.
    setElidedText(caption, name, kGalleryThumbnailSide);
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption);
    // One copy gets no badge, and badge() then returns an empty string.
    if (copias > 1) {
        badge_ = new QLabel(QString::number(copias), picture_);
        badge_->setObjectName(QStringLiteral("galleryBadge"));
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setMinimumWidth(rem(1.25));
        // Sized before it is placed, because the position is worked out from its width: it ends 2
        // pixels from the picture's right edge and 2 below its top.
        badge_->adjustSize();
        badge_->move(kGalleryThumbnailSide - badge_->width() - 2, 2);
    }
}

QString GalleryTile::badge() const { return badge_ ? badge_->text() : QString(); }

// The payload is the item's key as raw bytes. The caller owns the result until it hands it over,
// as the tile does to its QDrag.
QMimeData* galleryDragData(const std::string& key) {
    auto* mime = new QMimeData;
    mime->setData(QString::fromUtf8(kGalleryMimeType.data(), int(kGalleryMimeType.size())),
                  QByteArray::fromStdString(key));
    return mime;
}

// A left press may become a click or a drag. pressing_ stays true while that is open: the move
// handler clears it when a drag starts, the release handler when the press ends.
void GalleryTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position().toPoint();
        pressing_ = true;
    }
    QFrame::mousePressEvent(event);
}

// Starts the drag once the pointer has gone far enough, counting horizontal and vertical travel
// together: with a threshold of 10, 6 across and 4 down is enough.
void GalleryTile::mouseMoveEvent(QMouseEvent* event) {
    if (!pressing_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressAt_).manhattanLength() <
            QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so a release that still reaches the tile does not count as a
    // click.
    pressing_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(galleryDragData(key_));
    const QPixmap pm =
        fittedPixmap(picture_->image(), QSize(48, 48), devicePixelRatioF(), Fit::Contain);
    if (!pm.isNull()) drag->setPixmap(pm);
    // Blocks until the drop or its cancelling. Nothing of the tile is used afterwards, as a drop
    // may change the project and make the panel replace its tiles.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void GalleryTile::mouseReleaseEvent(QMouseEvent* event) {
    // Worked out before pressing_ is reset. Letting go outside the tile cancels the click.
    const bool click = pressing_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressing_ = false;
    QFrame::mouseReleaseEvent(event);
    // Emitted last, because the panel's answer can rebuild all the tiles, this one included.
    if (click) emit pressed(key_);
}

void GalleryTile::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenu(key_, event->globalPos());
}

// Return, Enter and Space do what a click does; other keys go on to the base class.
void GalleryTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit pressed(key_);
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- Panel ----

GalleryPanel::GalleryPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("galleryPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.75));
    layout->addWidget(heading(QStringLiteral("Galería"), this, 2));
    // One above the other: side by side they do not fit the sidebar's width.
    auto* buttons = new QVBoxLayout;
    add_ = new QPushButton(icon(Glyph::Plus), QStringLiteral("Añadir elemento"), this);
    add_->setAccessibleName(add_->text());
    setKind(add_, "primary");
    import_ = new QPushButton(QStringLiteral("Importar portada…"), this);

    import_->setAccessibleName(import_->text());
    buttons->addWidget(add_);
    buttons->addWidget(import_);
    layout->addLayout(buttons);
    menu_ = new AddElementMenu(controller_, this);
    connect(add_, &QPushButton::clicked, this,
            [this] { menu_->popup(add_->mapToGlobal(QPoint(0, add_->height() + 2))); });
    connect(import_, &QPushButton::clicked, this, &GalleryPanel::importRequested);

    emptyState_ = emptyState(
        QStringLiteral("Todavía no hay material"),
        QStringLiteral("Añade un texto, una forma o una pegatina, o trae la portada de una "
                       "canción. Lo que quites del lienzo se quedará aquí."),
        this);
    layout->addWidget(emptyState_);
    groups_ = new QWidget(this);
    groupsLayout_ = new QVBoxLayout(groups_);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(rem(0.5));
    layout->addWidget(groups_);
    // Each published state leads to refresh(), so the panel does not update itself after its own
    // calls to the controller.
    connect(&controller_, &EditorController::stateChanged, this, &GalleryPanel::refresh);
    // The signal reports later changes, so the first fill is done by hand. It stays at the end: it
    // uses the buttons, the menu, the empty state and the groups' layout created above.
    refresh();
}

// The pointers hold until the next rebuild, which empties these lists and schedules the tiles for
// deletion.
std::vector<GalleryTile*> GalleryPanel::tiles(bool enUso) const { return enUso ? inUse_ : saved_; }

GalleryTile* GalleryPanel::tile(const std::string& key) const {
    const auto it = tiles_.find(key);
    return it == tiles_.end() ? nullptr : it->second;
}

// Reads the accessible name, such as "Guardado 3", because the label's own text contains markup.
// Empty when that group is not shown.
QString GalleryPanel::groupHeading(bool enUso) const {
    const QLabel* h = enUso ? inUseHeading_ : savedHeading_;
    return h ? h->accessibleName() : QString();
}

// Null for items on the canvas and for those without a gallery entry of their own, since neither
// gets a button.
QPushButton* GalleryPanel::removeButton(const std::string& key) const {
    const auto it = removeButtons_.find(key);
    return it == removeButtons_.end() ? nullptr : it->second;
}

// The import button and the menu are set on each call; the tiles follow only if rebuild() finds a
// difference.
void GalleryPanel::refresh() {
    const bool busy = controller_.state().busy;
    import_->setEnabled(!busy);
    menu_->refresh();
    rebuild();
}

// The summary compared in rebuild() includes the state of each element's images, so a call that
// brings nothing new changes no widget.
void GalleryPanel::imagesChanged() { rebuild(); }

// While held, tiles show a plain square and no preview is rendered. The flag is part of the
// summary, so switching it either way remakes the tiles.
void GalleryPanel::holdPreviews(bool held) {
    if (previewsHeld_ == held) return;
    previewsHeld_ = held;
    rebuild();
}

void GalleryPanel::rebuild() {
    const ProjectPtr project = controller_.state().project;
    std::vector<GalleryItem> view;
    if (project) view = galleryView(*project, &signatures_);
    // What the tiles show: rebuilt only when that changed, so a drag on the canvas (a publish
    // per pointer move) costs a comparison here.
    std::string shown;
    if (project) {
        if (const ArtboardPtr* primary = findArtboard(*project, project->primaryArtboardId)) {
            // Thumbnails are drawn on the primary artboard's background and proportion.
            if (!lastBackground_ || !(*lastBackground_ == (*primary)->background)) {
                lastBackground_ = (*primary)->background;
                // The background enters the summary as a counter: when it differs from the last
                // one seen, 4 becomes 5 and the text no longer matches.
                ++backgroundGeneration_;
            }
            shown += std::to_string(aspect(**primary)) + '/' +
                     std::to_string(backgroundGeneration_) + '\x1e';
        }
    }
    for (const GalleryItem& item : view) {
        // Separators keep neighbouring fields from running together, so "ab" and "c" do not read
        // like "a" and "bc". The in-use flag needs none because it is one digit: in use with 3
        // copies gives "13". Whatever else a tile comes to show must be added here, or its changes
        // will not appear.
        shown += item.key + '\x1f' + item.element->name + '\x1f' + (item.enUso ? "1" : "0") +
                 std::to_string(item.copias) + '\x1f' + std::to_string(item.element->box.width) +
                 ',' + std::to_string(item.element->box.height) + '\x1f' +
                 (item.item ? item.item->id : std::string()) + '\x1f' +
                 elementPreviewImages(*project, *item.element) + '\x1e';
    }
    // Included because the remove buttons are enabled or disabled when they are built.
    shown += controller_.state().busy ? "busy" : "";
    shown += previewsHeld_ ? "held" : "";
    // With no project the summary can be empty, so the flag makes sure the first call still sets
    // up the empty state.
    if (shown == shown_ && builtOnce_) return;
    builtOnce_ = true;
    shown_ = shown;

    // The lookups are emptied before the widgets go, so none of them returns a tile that is on its
    // way out.
    tiles_.clear();
    removeButtons_.clear();
    inUse_.clear();
    saved_.clear();
    inUseHeading_ = savedHeading_ = nullptr;
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden at once because its deletion waits for the event loop.
    while (QLayoutItem* item = groupsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // the tile that was pressed may be what published
        }
        delete item;
    }
    emptyState_->setVisible(view.empty());
    if (view.empty()) return;

    for (const bool enUso : {true, false}) {
        // Points into view, which lives until the end of this function; the handlers below copy
        // what they need later.
        std::vector<const GalleryItem*> items;
        for (const GalleryItem& item : view)
            if (item.enUso == enUso) items.push_back(&item);
        // A group without items gets no heading, and its heading pointer stays null.
        if (items.empty()) continue;
        auto* group = new QWidget(groups_);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(rem(0.35));
        const QString title = enUso ? QStringLiteral("En el lienzo") : QStringLiteral("Guardado");
        auto* head = new QLabel(QStringLiteral("<b>%1</b> <span style=\"color:#6b6b76\">%2</span>")
                                    .arg(title)
                                    .arg(items.size()),
                                group);
        head->setAccessibleName(QStringLiteral("%1 %2").arg(title).arg(items.size()));
        (enUso ? inUseHeading_ : savedHeading_) = head;
        groupLayout->addWidget(head);
        auto* grid = new QGridLayout;
        grid->setSpacing(rem(0.35));
        constexpr int kColumns = 3;
        int n = 0;
        for (const GalleryItem* item : items) {
            const QString name = qs(item->element->name);
            auto* cell = new QWidget(group);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->setSpacing(0);
            // While previews are held, elementThumbnail() is not called at all, so neither
            // rendering nor a cache search takes place.
            auto* tile = new GalleryTile(item->key, name,
                                         previewsHeld_ ? plainSquare(kElementPreviewSide)
                                                       : elementThumbnail(*project, *item->element),
                                         item->copias, cell);
            cellLayout->addWidget(tile);
            connect(tile, &GalleryTile::pressed, this,
                    [this](const std::string& key) { controller_.placeGalleryItem(key); });
            connect(tile, &GalleryTile::contextMenu, this, &GalleryPanel::openImageMenu);
            // Removal is offered for an item off the canvas that has its own gallery entry, as
            // that entry's id is what gets removed.
            if (!enUso && item->item) {
                auto* remove = new QPushButton(icon(Glyph::Trash), QString(), cell);
                remove->setToolTip(QStringLiteral("Quitar de la galería"));
                remove->setAccessibleName(QStringLiteral("Quitar %1 de la galería").arg(name));
                setKind(remove, "ghost");
                remove->setEnabled(!controller_.state().busy);
                const std::string key = item->key;
                connect(remove, &QPushButton::clicked, this, [this, key] { askRemove(key); });
                cellLayout->addWidget(remove, 0, Qt::AlignHCenter);
                removeButtons_[item->key] = remove;
            }
            // Fills row by row: the fifth tile has n = 4 and lands in row 1, column 1.
            grid->addWidget(cell, n / kColumns, n % kColumns, Qt::AlignTop);
            tiles_[item->key] = tile;
            (enUso ? inUse_ : saved_).push_back(tile);
            ++n;
        }
        // Column 3 lies past the last used one, 2, and takes the spare width, so tiles stay
        // together at the left.
        grid->setColumnStretch(kColumns, 1);
        groupLayout->addLayout(grid);
        groupsLayout_->addWidget(group);
    }
}

// Finds the item again by key, as the project may have changed since the button was made, and asks
// before removing it.
void GalleryPanel::askRemove(const std::string& key) {
    const ProjectPtr project = controller_.state().project;
    if (!project) return;
    const auto view = galleryView(*project, &signatures_);
    const GalleryItem* item = findGalleryItem(view, key);
    if (!item || !item->item) return;
    // The id and the name are copied because the answer can come after this function's view is
    // gone.
    const std::string entryId = item->item->id;
    const QString name = qs(item->element->name);
    confirm(window(),
            {QStringLiteral("¿Quitar «%1» de la galería?").arg(name),
             QStringLiteral("Solo desaparece de esta lista. Se puede deshacer con %1, pero no está "
                            "puesto en el lienzo, así que después ya no habrá dónde encontrarlo.")
                 .arg(keysLabel(kCommandKey, "Z")),
             QStringLiteral("Quitar"), true},
            [this, entryId](bool yes) {
                if (yes) controller_.removeGalleryEntry(entryId);
            });
}

// Offers to make an image element the active artboard's background. For other kinds of element, or
// with no active artboard, no menu appears.
void GalleryPanel::openImageMenu(const std::string& key, const QPoint& globalPos) {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    if (!project || !active) return;
    const auto view = galleryView(*project, &signatures_);
    const GalleryItem* item = findGalleryItem(view, key);
    if (!item) return;
    const auto* image = item->element->as<ImageBody>();
    if (!image) return;
    const std::string assetId = image->assetId;
    const auto* current = std::get_if<ImageBackground>(&active->background);
    // The same asset is already the background, so the entry says so and is disabled.
    const bool already = current && current->assetId == assetId;

    if (imageMenu_) imageMenu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("galleryImageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* set = menu->addAction(already ? QStringLiteral("Ya es el fondo")
                                           : QStringLiteral("Establecer como fondo"));
    set->setEnabled(!already && !controller_.state().busy);
    // Taken when the menu opens, so the choice applies to the artboard active then, even if
    // another becomes active meanwhile.
    const std::string artboardId = active->id;
    connect(set, &QAction::triggered, this, [this, artboardId, assetId] {
        controller_.updateArtboard(artboardId, [&](Artboard& a) {
            // An image background keeps its fit and effects; any other becomes a fresh one.
            if (auto* bg = std::get_if<ImageBackground>(&a.background)) {
                bg->assetId = assetId;
            } else {
                ImageBackground fresh;
                fresh.assetId = assetId;
                fresh.fit = ImageFit::Cover;
                a.background = fresh;
            }
        });
    });
    imageMenu_ = menu;
    // Kept inside the window: its left edge at most the window's width − 256, its top at most
    // the window's height − 72.
    QWidget* w = window();
    QPoint p = w->mapFromGlobal(globalPos);
    // In a window 1000 wide, a click at 900 puts the menu at 744. In one 200 wide the limit would
    // be −56, so the outer max brings it back to 0.
    p.setX(std::max(0, std::min(p.x(), w->width() - 256)));
    p.setY(std::max(0, std::min(p.y(), w->height() - 72)));
    // Returns at once; the menu deletes itself when it closes.
    menu->popup(w->mapToGlobal(p));
}

}  // namespace murafel::ui
