// Pictures of the element inspector in its 20 rem column over the example project, one per
// element kind, for review by eye: written only when MURAFEL_SCREENSHOTS names a folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "panels_fixture.h"
#include "ui/controls.h"
#include "ui/inspector.h"
#include "ui/style.h"

namespace murafel {
namespace {

using testing::Panels;
using ui::rem;

// All pictures come from one running project, so what one step switches on is still on later. The
// outline and shadow pressed for "inspector-texto" belong to the element that the last picture
// shows again, and reordering the steps changes the images.
TEST(InspectorScreenshots, EverySectionInTheColumn) {
    const QString folder = qEnvironmentVariable("MURAFEL_SCREENSHOTS");
    // An unset variable and an empty one both read as an empty string, so either skips the test
    // before anything is built.
    if (folder.isEmpty()) GTEST_SKIP() << "MURAFEL_SCREENSHOTS not set";
    QDir().mkpath(folder);
    Panels p;
    p.openExample();
    ASSERT_TRUE(p.controller->state().project);
    // The explicit std::string() matters: both returns of the lambda must deduce the same type. A
    // missing name is recorded as a failure and the walk goes on with an empty id.
    const auto idNamed = [&](const std::string& name) {
        for (const ElementPtr& e : p.project().elements)
            if (e->name == name) return e->id;
        ADD_FAILURE() << name;
        return std::string();
    };

    // As the editor's column holds it: a scroll area 20 rem wide that scrolls only up and down.
    QScrollArea area;
    area.setFixedSize(rem(20), 900);
    // Makes the content follow the viewport's width; otherwise it would keep a size of its own and
    // the width check in save would not measure the column.
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area owns the content and, through it, the inspector. It is declared after the
    // Panels, so it is destroyed first, while the controller that the inspector was given still
    // exists.
    auto* content = new QWidget(&area);
    auto* layout = new QVBoxLayout(content);
    p.controller->select(idNamed("Luces de neón"));
    auto* inspector = new ui::Inspector(*p.controller, content);
    layout->addWidget(inspector);
    // Takes up the spare height, so the inspector stays at the top instead of being stretched to
    // 900 pixels.
    layout->addStretch(1);
    area.setWidget(content);
    area.show();

    // Grabs the content rather than the scroll area, so a section taller than the 900 pixel window
    // is still pictured whole.
    const auto save = [&](const char* name) {
        // Nested layouts settle over a few rounds of posted layout requests.
        for (int i = 0; i < 12; ++i) QApplication::processEvents();
        EXPECT_TRUE(content->grab().save(folder + "/" + name + ".png"));
        // Nothing reaches past the column's right edge.
        for (QWidget* w : inspector->findChildren<QWidget*>()) {
            // Controls hidden for the present element may hold a stale geometry, so they are left
            // out of the width check.
            if (!w->isVisibleTo(inspector)) continue;
            // QRect::right() is left + width - 1: a widget that starts at 0 and fills a viewport
            // of width W ends at W - 1.
            const QRect r(w->mapTo(area.viewport(), QPoint(0, 0)), w->size());
            EXPECT_LE(r.right(), area.viewport()->width())
                << name << ": " << w->metaObject()->className() << " "
                << w->accessibleName().toStdString();
        }
    };
    // Each press flips the switch, so the result depends on its state before. A label that matches
    // no switch is passed over without a failure.
    const auto press = [&](const char* section, const char* label) {
        if (auto* s =
                inspector->find<ui::Switch>(QString::fromUtf8(section), QString::fromUtf8(label)))
            s->button()->click();
    };

    press("Texto", "Contorno");
    press("Texto", "Sombra");
    save("inspector-texto");
    p.controller->select(idNamed("Rectángulo"));
    press("Forma", "Trazo");
    save("inspector-forma");
    p.controller->select(idNamed("Imagen"));
    press("Imagen", "Velo de color");
    save("inspector-imagen");
    p.controller->select(idNamed("Estrella lisa"));
    save("inspector-pegatina");
    p.controller->select(idNamed("Fuego"));
    save("inspector-pegatina-emote");
    p.controller->select(idNamed("Plataformas"));
    save("inspector-plataformas");
    // A chip flips its platform in or out of the list, and the colours on offer follow from the
    // platforms shown, so this comes before the swatch is pressed.
    for (const char* chip : {"TIDAL ·", "SoundCloud"})
        inspector->find<QAbstractButton>(QStringLiteral("Plataformas"), QString::fromUtf8(chip))
            ->click();
    save("inspector-plataformas-tono");
    inspector->find<QAbstractButton>(QStringLiteral("Plataformas"), QStringLiteral("#ffb200"))
        ->click();
    save("inspector-plataformas-tono-elegido");
    p.controller->select(idNamed("Título y artista"));
    if (auto* latido =
            inspector->find<QAbstractButton>(QStringLiteral("Animación"), QStringLiteral("Latido")))
        latido->click();
    // The inner slider takes a position, not seconds. A cycle of 2.5 s goes into 3 s 1.2 times, so
    // the picture includes the warning about a cycle that does not fit.
    if (auto* cycle =
            inspector->find<ui::Slider>(QStringLiteral("Animación"), QStringLiteral("Ciclo")))
        cycle->slider()->setValue(4);  // 2,5 s in a loop of 3 s
    // This curve brings up the note about the kink at the restart, so it is in the picture as
    // well.
    if (auto* curve = inspector->find<ui::SegmentedChoice>(QStringLiteral("Animación"),
                                                           QStringLiteral("Curva")))
        curve->button(QStringLiteral("easeIn"))->click();
    save("inspector-grupo-animacion");
    // Leaves the last artboard that is not the primary one active, which brings out the note that
    // position and size are kept for this format alone.
    for (const ArtboardPtr& a : p.project().artboards)
        if (a->id != p.project().primaryArtboardId) p.controller->setActiveArtboard(a->id);
    p.controller->select(idNamed("Luces de neón"));
    save("inspector-formato-derivado");
}

}  // namespace
}  // namespace murafel
