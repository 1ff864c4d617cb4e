// Pictures of the sidebar's tabs, the sticker picker and the inspector column's panels over the
// example project, for review by eye: written only when MURAFEL_SCREENSHOTS names a folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "panels_fixture.h"
#include "ui/background_panel.h"
#include "ui/controls.h"
#include "ui/gallery_panel.h"
#include "ui/selection_panel.h"
#include "ui/sidebar.h"
#include "ui/sticker_picker.h"
#include "ui/style.h"

namespace murafel {
namespace {

using testing::Panels;
using ui::rem;

// Takes one window through the sidebar's tabs, the add menu and the sticker picker, then two
// separate columns with the background and selection panels, saving a PNG of each state. All steps
// share one controller, so their order matters: a picture shows whatever the steps before it left
// behind. It checks that the project opens, the picker appears and the files are written, but
// never compares what the pictures show.
TEST(PanelScreenshots, SidebarTabsPickerAndInspectorPanels) {
    const QString folder = qEnvironmentVariable("MURAFEL_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "MURAFEL_SCREENSHOTS not set";
    QDir().mkpath(folder);
    Panels p;
    p.openExample();
    ASSERT_TRUE(p.controller->state().project);
    waitFor(p.controller->saveVersion(std::string("Primera versión")));
    p.window->resize(rem(19) + 2, 900);
    auto* sidebar = p.show<ui::Sidebar>();
    const auto save = [&](QWidget* w, const char* name) {
        // Posted events, such as layout requests, run first, so the grab shows the widget after
        // the change just made.
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(folder + "/" + name + ".png"));
    };
    save(p.window.get(), "sidebar-galeria");
    sidebar->setTab(ui::Sidebar::Tab::Templates);
    save(p.window.get(), "sidebar-plantillas");
    sidebar->setTab(ui::Sidebar::Tab::History);
    save(p.window.get(), "sidebar-registro");
    sidebar->setTab(ui::Sidebar::Tab::Gallery);

    // popup() returns without waiting for a choice, so the menu is still open when it is grabbed.
    sidebar->gallery()->addMenu()->popup(p.window->mapToGlobal(QPoint(20, 120)));
    QApplication::processEvents();
    save(sidebar->gallery()->addMenu(), "menu-anadir");
    sidebar->gallery()->addMenu()->entry(QStringLiteral("Pegatina"))->trigger();
    ui::StickerPicker* picker = sidebar->gallery()->addMenu()->picker();
    ASSERT_TRUE(picker);
    save(picker, "pegatinas");
    QTest::keyClicks(picker->searchField(), QStringLiteral("estreno"));
    save(picker, "pegatinas-estreno");
    picker->reject();

    QWidget column;
    column.setFixedWidth(rem(20));
    auto* layout = new QVBoxLayout(&column);
    auto* background = new ui::BackgroundPanel(*p.controller, &column);
    layout->addWidget(background);
    column.show();
    save(&column, "fondo-degradado");
    background->typeChoice()->button(QStringLiteral("image"))->click();
    background->veil()->button()->click();
    column.adjustSize();
    save(&column, "fondo-imagen");
    // One undo for the veil and one for the image type, so the last pictures show the background
    // the example came with.
    p.controller->undo();
    p.controller->undo();

    QWidget column2;
    column2.setFixedWidth(rem(20));
    auto* layout2 = new QVBoxLayout(&column2);
    std::vector<std::string> ids;
    // Indexes 1 to 3 need a project of at least four elements; three is also the fewest the panel
    // can distribute.
    for (std::size_t i = 1; i < 4; ++i) ids.push_back(p.project().elements[i]->id);
    p.controller->setSelection(ids);
    layout2->addWidget(new ui::SelectionPanel(*p.controller, &column2));
    column2.show();
    save(&column2, "seleccion");
    save(p.window.get(), "sidebar-capas-seleccion");
}

}  // namespace
}  // namespace murafel
