#include "ui/editor_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/canvas_view.h"
#include "ui/style.h"

namespace murafel::ui {

EditorScreen::EditorScreen(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("editorScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rem(1), rem(0.5), rem(1), rem(0.5));
    formats_ = mutedText(QString(), this);
    formats_->setObjectName(QStringLiteral("formatsBar"));
    layout->addWidget(formats_);
    canvas_ = new CanvasView(controller_, this);
    layout->addWidget(canvas_, 1);
    caption_ = mutedText(QString(), this);
    caption_->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption_);
    connect(&controller_, &EditorController::stateChanged, this, &EditorScreen::update);
}

void EditorScreen::setZoom(double zoom) {
    canvas_->setZoom(zoom);
    update();
}

void EditorScreen::update() {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr active = controller_.activeArtboard();
    if (!project || !active) return;
    QStringList chips;
    for (const auto& artboard : project->artboards) {
        QString chip = QString::fromStdString(artboard->name);
        if (artboard->id == project->primaryArtboardId) chip += QStringLiteral(" · principal");
        chips << (artboard->id == active->id ? QStringLiteral("[%1]").arg(chip) : chip);
    }
    formats_->setText(chips.join(QStringLiteral("   ")));
    const QSize size = canvas_->renderSize();
    QString caption = QStringLiteral("%1 · %2 × %3")
                          .arg(QString::fromStdString(active->name))
                          .arg(size.width())
                          .arg(size.height());
    if (canvas_->zoom() != 1)
        caption += QStringLiteral(" · %1 %").arg(std::lround(canvas_->zoom() * 100));
    caption_->setText(caption);
}

QString EditorScreen::captionText() const { return caption_->text(); }

}  // namespace murafel::ui
