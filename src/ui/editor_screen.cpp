#include "ui/editor_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/background_panel.h"
#include "ui/canvas_view.h"
#include "ui/formats_bar.h"
#include "ui/inspector.h"
#include "ui/selection_panel.h"
#include "ui/shared_pieces.h"
#include "ui/sidebar.h"
#include "ui/style.h"
#include "ui/timeline.h"

namespace murafel::ui {

namespace {

QScrollArea* sideColumn(const QString& name, double widthRem, QWidget* parent) {
    auto* area = new ColumnScroll(parent);
    area->setObjectName(name);
    area->setFixedWidth(rem(widthRem));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

}  // namespace

EditorScreen::EditorScreen(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("editorScreen"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // The sidebar keeps its own width and scrolls on its own.
    sidebar_ = new Sidebar(controller_, this);
    columns->addWidget(sidebar_);
    connect(sidebar_, &Sidebar::importRequested, this, &EditorScreen::importRequested);

    auto* boards = new QWidget(this);
    boards->setObjectName(QStringLiteral("boardsArea"));
    // Room for the timeline's row and the formats bar; narrower, their controls would be cut.
    boards->setMinimumWidth(rem(36));
    auto* layout = new QVBoxLayout(boards);
    layout->setContentsMargins(rem(1), rem(0.5), rem(1), rem(0.5));
    formats_ = new FormatsBar(controller_, boards);
    layout->addWidget(formats_);
    canvas_ = new CanvasView(controller_, boards);
    layout->addWidget(canvas_, 1);
    caption_ = mutedText(QString(), boards);
    caption_->setObjectName(QStringLiteral("canvasCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption_);
    timeline_ = new Timeline(controller_, steadyNowMs, boards);
    layout->addWidget(timeline_);
    columns->addWidget(boards, 1);

    inspector_ = sideColumn(QStringLiteral("inspectorColumn"), 20, this);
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
    inspectorLayout_->addStretch(1);
    inspector_->setWidget(inspectorContent);
    columns->addWidget(inspector_);

    connect(formats_, &FormatsBar::zoomRequested, this, &EditorScreen::zoomRequested);
    connect(timeline_, &Timeline::timeChanged, canvas_, &CanvasView::setTimeMs);
    connect(timeline_, &Timeline::playingChanged, canvas_, &CanvasView::setPlaying);
    connect(canvas_, &CanvasView::textFocusRequested, this, [this](const QString& id) {
        // The double click may have just selected the text: show its inspector first.
        update();
        element_->focusText(id);
        if (QWidget* focused = element_->textContent();
            focused && focused->isVisibleTo(inspector_->widget()))
            inspector_->ensureWidgetVisible(focused);
    });
    connect(&controller_, &EditorController::stateChanged, this, &EditorScreen::update);
}

void EditorScreen::addToInspector(QWidget* panel) {
    inspectorLayout_->insertWidget(inspectorLayout_->count() - 1, panel);
}

void EditorScreen::setZoom(double zoom) {
    zoom_ = zoom;
    canvas_->setZoom(zoom);
    update();
}

void EditorScreen::togglePlaying() { timeline_->toggle(); }

bool EditorScreen::playing() const { return timeline_->clock().playing(); }

void EditorScreen::update() {
    formats_->refresh(zoom_);
    const std::size_t selected = controller_.selection().size();
    selection_->setVisible(selected > 1);
    background_->setVisible(selected == 0);
    element_->setVisible(selected == 1 && element_->showsElement());
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    if (!project || !active) return;
    const QSize size = canvas_->renderSize();
    QString caption = QStringLiteral("%1 · %2 × %3")
                          .arg(QString::fromStdString(active->name))
                          .arg(size.width())
                          .arg(size.height());
    if (canvas_->zoom() != 1)
        caption += QStringLiteral(" · %1 %").arg(std::lround(canvas_->zoom() * 100));
    if (controller_.enteredGroup()) caption = QStringLiteral("Dentro del grupo · ") + caption;
    caption_->setText(caption);
}

QString EditorScreen::captionText() const { return caption_->text(); }

}  // namespace murafel::ui
