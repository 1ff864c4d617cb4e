/*
 * Lays out the editor as three columns, sidebar, boards and inspector, and keeps them in step with
 * one EditorController. Its stateChanged signal leads to update(), which picks the inspector panel
 * for the selection and rewrites the caption. Resizing leads to arrange(), which turns the
 * inspector into a drawer over the boards when the columns no longer fit. As a drawer it is
 * outside the layout, so placeDrawer() has to position it after every change that moves the
 * formats bar.
 */
#include "ui/editor_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/background_panel.h"
#include "ui/canvas_view.h"
#include "ui/formats_bar.h"
#include "ui/gallery_panel.h"
#include "ui/inspector.h"
#include "ui/layout_audit.h"
#include "ui/selection_panel.h"
#include "ui/shared_pieces.h"
#include "ui/sidebar.h"
#include "ui/style.h"
#include "ui/timeline.h"

namespace murafel::ui {

namespace {

// A column of fixed width whose content scrolls vertically; the horizontal bar is off, so content
// has to fit the width.
QScrollArea* sideColumn(const QString& name, double widthRem, QWidget* parent) {
    auto* area = new ColumnScroll(parent);
    area->setObjectName(name);
    area->setFixedWidth(rem(widthRem));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

// The soft shade the drawer casts on the canvas, so its edge reads as lying above it.
class DrawerShade : public QWidget {
  public:
    explicit DrawerShade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("drawerShade"));
        // The shade lies over the boards, and clicks must pass through it to what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        markOverlay(this);
        hide();
    }

  protected:
    // Fades from clear at the left to an alpha of 46 out of 255, about 18 %, at the right, where
    // the drawer begins.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient shade(0, 0, width(), 0);
        shade.setColorAt(0, QColor(16, 16, 20, 0));
        shade.setColorAt(1, QColor(16, 16, 20, 46));
        p.fillRect(rect(), shade);
    }
};

}  // namespace

EditorScreen::EditorScreen(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("editorScreen"));
    columns_ = new QHBoxLayout(this);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);

    // The sidebar keeps its own width and scrolls on its own.
    sidebar_ = new Sidebar(controller_, this);
    columns_->addWidget(sidebar_);
    connect(sidebar_, &Sidebar::importRequested, this, &EditorScreen::importRequested);

    boardsScroll_ = new QScrollArea(this);
    boardsScroll_->setObjectName(QStringLiteral("boardsScroll"));
    boardsScroll_->setWidgetResizable(true);
    boardsScroll_->setFrameShape(QFrame::NoFrame);
    boardsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boardsScroll_->viewport()->setAutoFillBackground(false);
    auto* boards = new QWidget(boardsScroll_);
    boards->setObjectName(QStringLiteral("boardsArea"));
    auto* layout = new QVBoxLayout(boards);
    layout->setContentsMargins(rem(1), rem(0.5), rem(1), rem(0.5));
    formats_ = new FormatsBar(controller_, boards);
    layout->addWidget(formats_);
    canvas_ = new CanvasView(controller_, boards);
    canvas_->setMinimumSize(kCanvasMinSide, kCanvasMinSide);
    // The canvas comes first; the gallery's thumbnails (each drawn and encoded) right after.
    sidebar_->gallery()->holdPreviews(true);
    connect(canvas_, &CanvasView::firstPainted, this, [this] {
        // The zero timer lets the paint in progress finish before the thumbnails start, instead of
        // drawing them inside it.
        QTimer::singleShot(0, this, [this] { sidebar_->gallery()->holdPreviews(false); });
    });
    layout->addWidget(canvas_, 1);
    caption_ = mutedText(QString(), boards);
    caption_->setObjectName(QStringLiteral("canvasCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption_);
    timeline_ = new Timeline(controller_, steadyNowMs, boards);
    layout->addWidget(timeline_);
    boardsScroll_->setWidget(boards);
    // Has to follow setWidget(), which switches the background fill of its widget on.
    boards->setAutoFillBackground(false);
    columns_->addWidget(boardsScroll_, 1);

    inspector_ = sideColumn(QStringLiteral("inspectorColumn"), kInspectorWidthRem, this);
    auto* inspectorContent = new QWidget(inspector_);
    inspectorLayout_ = new QVBoxLayout(inspectorContent);
    // In this order: several selected, nothing selected, one selected.
    selection_ = new SelectionPanel(controller_, inspectorContent);
    background_ = new BackgroundPanel(controller_, inspectorContent);
    element_ = new Inspector(controller_, inspectorContent);
    element_->setVisible(controller_.selection().size() == 1 && element_->showsElement());
    inspectorLayout_->addWidget(selection_);
    inspectorLayout_->addWidget(background_);
    inspectorLayout_->addWidget(element_);
    // Must stay last in the layout: addToInspector() counts on it.
    inspectorLayout_->addStretch(1);
    inspector_->setWidget(inspectorContent);
    // The rule matches the "drawer" property, which arrange() sets: over the boards the column
    // needs a background of its own and an edge.
    inspector_->setStyleSheet(
        QStringLiteral("QScrollArea#inspectorColumn[drawer=\"true\"] { background: #f6f5f2; "
                       "border-left: 1px solid #d9d6ce; }"));
    columns_->addWidget(inspector_);

    shade_ = new DrawerShade(this);
    toggle_ = new QPushButton(QStringLiteral("Propiedades"), this);
    toggle_->setObjectName(QStringLiteral("inspectorToggle"));
    toggle_->setToolTip(QStringLiteral("Mostrar u ocultar las propiedades de lo elegido"));
    nameForAccessibility(toggle_, QStringLiteral("Propiedades"));
    toggle_->setCheckable(true);
    setKind(toggle_, "chip");
    roomForBold(toggle_);
    toggle_->hide();
    formats_->addTrailing(toggle_);
    connect(toggle_, &QPushButton::toggled, this, &EditorScreen::showDrawer);
    // The drawer hangs from the bottom of the formats bar, so the bar's moves and resizes must
    // reach placeDrawer(); the scroll bar is watched below because scrolling carries the bar
    // along.
    formats_->installEventFilter(this);
    connect(boardsScroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &EditorScreen::placeDrawer);

    connect(formats_, &FormatsBar::zoomRequested, this, &EditorScreen::zoomRequested);
    connect(canvas_, &CanvasView::zoomRequested, this, &EditorScreen::zoomRequested);
    connect(timeline_, &Timeline::timeChanged, canvas_, &CanvasView::setTimeMs);
    connect(timeline_, &Timeline::playingChanged, canvas_, &CanvasView::setPlaying);
    connect(canvas_, &CanvasView::textFocusRequested, this, [this](const QString& id) {
        // The double click may have just selected the text: show its inspector first.
        update();
        // Opens the drawer through the toggle, whose signal runs showDrawer(), so button and
        // drawer agree. It comes before focusText(), since a hidden field cannot take the focus.
        if (drawer_) toggle_->setChecked(true);
        element_->focusText(id);
        if (QWidget* focused = element_->textContent();
            focused && focused->isVisibleTo(inspector_->widget()))
            inspector_->ensureWidgetVisible(focused);
    });
    connect(&controller_, &EditorController::stateChanged, this, &EditorScreen::update);
}

void EditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Only listens: the event goes on to the base class and the formats bar still receives it.
bool EditorScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == formats_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeDrawer();
    return QWidget::eventFilter(watched, event);
}

// Chooses between column and drawer. The drawer is used when the screen is narrower than the
// sidebar, the inspector and the boards' minimum together; when the mode has not changed, only the
// geometry is brought up to date.
void EditorScreen::arrange() {
    const bool drawer = width() < rem(kSidebarWidthRem + kInspectorWidthRem + kBoardsMinWidthRem);
    if (drawer == drawer_) {
        placeDrawer();
        return;
    }
    drawer_ = drawer;
    inspector_->setProperty("drawer", drawer);
    // Qt does not evaluate a style sheet again when a dynamic property changes; unpolishing and
    // polishing makes the "drawer" rule take effect or go away.
    inspector_->style()->unpolish(inspector_);
    inspector_->style()->polish(inspector_);
    toggle_->setVisible(drawer);
    if (drawer) {
        // Out of the row of columns, over the boards area's right side when asked for.
        columns_->removeWidget(inspector_);
        markOverlay(inspector_);
        // The toggle keeps its state while the window is wide, so a drawer left open comes back
        // open.
        inspector_->setVisible(toggle_->isChecked());
        placeDrawer();
    } else {
        markOverlay(inspector_, false);
        // Appending puts it back at the right end, after the boards.
        columns_->addWidget(inspector_);
        inspector_->show();
        shade_->hide();
    }
}

void EditorScreen::showDrawer(bool shown) {
    // In column mode the inspector is always present and the toggle has no say.
    if (!drawer_) return;
    inspector_->setVisible(shown);
    shade_->setVisible(shown);
    placeDrawer();
}

// Puts the drawer and its shade over the right side of the boards; it does nothing further while
// the drawer is closed or the inspector is a column.
void EditorScreen::placeDrawer() {
    shade_->setVisible(drawer_ && inspector_->isVisible());
    if (!drawer_ || !inspector_->isVisible()) return;
    // From under the formats bar (its zoom stays in reach) to the bottom, against the right edge.
    const int top =
        std::max(0, formats_->mapTo(this, QPoint(0, formats_->height())).y() + rem(0.25));
    // Never wider than the space beside the sidebar. In a screen of 500 px with a sidebar of 300,
    // an inspector of 320 is cut to 200 and starts at x = 300.
    const int w = std::min(rem(kInspectorWidthRem), width() - sidebar_->width());
    inspector_->setGeometry(width() - w, top, w, height() - top);
    shade_->setGeometry(inspector_->x() - rem(0.6), top, rem(0.6), height() - top);
    // The order matters: the shade rises above the boards first, then the inspector above the
    // shade.
    shade_->raise();
    inspector_->raise();
}

void EditorScreen::addToInspector(QWidget* panel) {
    // Inserts just before the closing stretch. With three panels and the stretch the count is 4,
    // so the new panel goes in at index 3, below the others.
    inspectorLayout_->insertWidget(inspectorLayout_->count() - 1, panel);
}

// The canvas gets the zoom first, because update() reads it back for the caption.
void EditorScreen::setZoom(double zoom) {
    zoom_ = zoom;
    canvas_->setZoom(zoom);
    update();
}

void EditorScreen::togglePlaying() { timeline_->toggle(); }

bool EditorScreen::playing() const { return timeline_->clock().playing(); }

// Brings the formats bar, the panels and the caption in line with the controller. It hides
// QWidget::update(), so calling it on an EditorScreen does not request a repaint.
void EditorScreen::update() {
    formats_->refresh(zoom_);
    const std::size_t selected = controller_.selection().size();
    // None selected shows the background panel, one the element inspector, two or more the
    // selection panel. A single element the inspector cannot show leaves all three hidden.
    selection_->setVisible(selected > 1);
    background_->setVisible(selected == 0);
    element_->setVisible(selected == 1 && element_->showsElement());
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    // Without a project or an active artboard the caption keeps its last text.
    if (!project || !active) return;
    const QSize size = canvas_->renderSize();
    QString caption = QStringLiteral("%1 · %2 × %3")
                          .arg(QString::fromStdString(active->name))
                          .arg(size.width())
                          .arg(size.height());
    // At a zoom of 1 the percentage is left out; at 0.5 an artboard "Portada" rendered at 800 ×
    // 1200 reads "Portada · 800 × 1200 · 50 %".
    if (canvas_->zoom() != 1)
        caption += QStringLiteral(" · %1 %").arg(std::lround(canvas_->zoom() * 100));
    if (controller_.enteredGroup()) caption = QStringLiteral("Dentro del grupo · ") + caption;
    caption_->setText(caption);
}

QString EditorScreen::captionText() const { return caption_->text(); }

}  // namespace murafel::ui
