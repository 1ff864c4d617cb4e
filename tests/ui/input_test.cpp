// The window driven as a person drives it: presses and keys sent through the window system at
// the real position of what they aim at, in a shown window, at several window sizes (and, in a
// second run, at a pixel ratio of 2). What is checked is what the person would see happen.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include "document/commands.h"
#include "editing/controller_fixtures.h"
#include "release/templates.h"
#include "ui/canvas_view.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/editor_screen.h"
#include "ui/formats_bar.h"
#include "ui/gallery_panel.h"
#include "ui/history_panel.h"
#include "ui/inspector.h"
#include "ui/layers_panel.h"
#include "ui/shared_pieces.h"
#include "ui/sidebar.h"
#include "ui/sticker_picker.h"
#include "ui/templates_panel.h"
#include "ui/title_bar.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// The visible widget of that type and accessible name inside `root`, or none.
template <class T = QWidget>
T* named(const QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if (w->accessibleName() == name && w->isVisible()) return w;
    return nullptr;
}

// A press and release at `at` (the middle when not given) of the widget, through the window
// system as the mouse sends it: to the window under the pointer, so that an open pop-up sees
// a press outside it.
void click(QWidget* w, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_TRUE(w);
    // What was just laid out shows on the next turn of the event loop, as on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 2000))
        << w->accessibleName().toStdString();
    QApplication::processEvents();
    const QPoint local = at.isNull() ? w->rect().center() : at;
    QTest::mouseClick(w->window()->windowHandle(), button, Qt::NoModifier,
                      w->mapTo(w->window(), local));
    QApplication::processEvents();
}

// A key typed to whatever holds the focus, as the keyboard would send it.
void type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, mods);
}

// Scrolls the column that holds `w` until `w` shows whole, as the wheel would; a narrow
// window's inspector is opened from its drawer first, as a person would.
void scrollTo(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->objectName() == QLatin1String("inspectorColumn") && !p->isVisible()) {
            for (auto* toggle :
                 w->window()->findChildren<QPushButton*>(QStringLiteral("inspectorToggle")))
                if (toggle->isVisible()) click(toggle);
            break;
        }
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w, 0, 0);
            return;
        }
}

class Input : public ::testing::TestWithParam<QSize> {
  protected:
    // The thumbnail timer fires when the test says so.
    ManualTimer* thumbnails = nullptr;
    std::unique_ptr<Window> made = [this] {
        auto timer = std::make_unique<ManualTimer>();
        thumbnails = timer.get();
        return std::make_unique<Window>(true, false, nullptr, std::move(timer));
    }();
    Window& w = *made;

    void SetUp() override { show(); }

    void show() {
        w.start();
        w.window->resize(GetParam());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    }
    ui::EditorScreen* editor() const { return w.root->editor(); }
    ui::Sidebar* sidebar() const { return editor()->sidebar(); }
    const Project& project() const { return *w.controller->state().project; }
    const Element& element(const std::string& id) const { return **project().elements.find(id); }
    bool editorShows() const {
        return w.root->screen() == ui::AppRoot::Screen::Editor && editor()->isVisible() &&
               !w.root->welcome()->isVisible();
    }

    // "Empezar en blanco" on the welcome screen.
    void startBlank() {
        click(named<QPushButton>(w.root->welcome(), QStringLiteral("Empezar en blanco")));
        ASSERT_TRUE(w.waitIdle());
        ASSERT_TRUE(editorShows());
    }
    // An entry of the "Añadir elemento" menu, chosen with the mouse.
    void addFromMenu(const QString& entry) {
        ui::GalleryPanel* gallery = sidebar()->gallery();
        if (sidebar()->tab() != ui::Sidebar::Tab::Gallery)
            click(sidebar()->tabButton(ui::Sidebar::Tab::Gallery));
        scrollTo(gallery->addButton());
        click(gallery->addButton());
        ui::AddElementMenu* menu = gallery->addMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        auto* action = static_cast<QWidgetAction*>(menu->entry(entry));
        ASSERT_TRUE(action);
        click(action->defaultWidget());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
        backToWindow();
    }
    // The offscreen platform leaves no window active once a menu closes; a desktop gives the
    // keys back to the window.
    void backToWindow() {
        QWindow* main = w.window->windowHandle();
        if (QGuiApplication::focusWindow() == main &&
            QApplication::activeWindow() == w.window.get())
            return;
        main->requestActivate();
        QApplication::setActiveWindow(w.window.get());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QGuiApplication::focusWindow() == main &&
                   QApplication::activeWindow() == w.window.get();
        }));
    }
    // Where a point of the active artboard (in its height units) is on the canvas.
    QPoint onCanvas(double x, double y) const {
        const murafel::CanvasView v = editor()->canvas()->view();
        return QPointF(v.left + x * v.height, v.top + y * v.height).toPoint();
    }
    QPoint centreOf(const std::string& id) const {
        const Rect r = placedRect(project(), *w.controller->activeArtboard(), element(id));
        return onCanvas(r.x + r.width / 2, r.y + r.height / 2);
    }
    std::string selected() const { return w.controller->selected().value_or(""); }
};

const QSize kSizes[] = {{1440, 900}, {900, 600}, {1920, 1200}};

std::string sizeName(const ::testing::TestParamInfo<QSize>& info) {
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Input, ::testing::ValuesIn(kSizes), sizeName);

// ---- Stickers ----

TEST_P(Input, StickersArePickedWithTheMouseFromTheMenuAndFromTheInspector) {
    startBlank();
    addFromMenu(QStringLiteral("Pegatina"));
    QPointer<ui::StickerPicker> picker = sidebar()->gallery()->addMenu()->picker();
    ASSERT_TRUE(picker && picker->isVisible());

    // Presses inside the picker do what they aim at and leave it open.
    click(picker->categories()->chip(QStringLiteral("reaccion")));
    ASSERT_TRUE(picker && picker->isVisible()) << "a category chip closed the picker";
    EXPECT_TRUE(picker->shownNames().contains(QStringLiteral("Fuego")));
    EXPECT_FALSE(picker->shownNames().contains(QStringLiteral("Guitarra")));
    click(picker->searchField());
    click(picker, QPoint(picker->width() / 2, 4));  // the sheet's own margin
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_TRUE(project().elements.size() == 0);

    click(picker->resultButton(QStringLiteral("Fuego")));
    ASSERT_EQ(project().elements.size(), 1u) << "the click on the sticker added nothing";
    const std::string id = project().elements[0]->id;
    EXPECT_EQ(project().elements[0]->as<StickerBody>()->stockId, "fuego");
    EXPECT_EQ(selected(), id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker; })) << "the picker stayed";

    // "Cambiar" in the inspector opens it again; a chip and a sticker, both with the mouse.
    ui::Inspector* inspector = editor()->elementInspector();
    auto* change =
        inspector->find<QAbstractButton>(QStringLiteral("Pegatina"), QStringLiteral("Cambiar"));
    ASSERT_TRUE(change);
    scrollTo(change);
    click(change);
    picker = inspector->stickerPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    click(picker->categories()->chip(QStringLiteral("ambiente")));
    ASSERT_TRUE(picker && picker->isVisible()) << "a category chip closed the picker";
    click(picker->resultButton(QStringLiteral("Luna")));
    EXPECT_EQ(element(id).as<StickerBody>()->stockId, "luna");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker; })) << "the picker stayed";

    // A press outside it closes it and changes nothing.
    const std::size_t entries = w.controller->historyEntries().size();
    scrollTo(change);
    click(change);
    picker = inspector->stickerPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    click(w.window.get(), QPoint(8, w.window->height() - 8));
    EXPECT_TRUE(!picker || !picker->isVisible());
    EXPECT_EQ(w.controller->historyEntries().size(), entries);
    EXPECT_EQ(element(id).as<StickerBody>()->stockId, "luna");
}

// ---- Pop-ups ----

TEST_P(Input, TheFormatChooserClosesOnAPressOutsideOrEscapeAndItsButtonTogglesIt) {
    startBlank();
    ui::FormatsBar* bar = editor()->formatsBar();
    QWidget* chooser = bar->chooser();
    auto* add = named<QPushButton>(bar, QStringLiteral("Añadir un formato"));
    ASSERT_TRUE(add);
    click(add);
    ASSERT_TRUE(chooser->isVisible());
    click(add);
    EXPECT_FALSE(chooser->isVisible()) << "its own button closes it";

    click(add);
    ASSERT_TRUE(chooser->isVisible());
    click(editor()->canvas(), onCanvas(0.5, 0.95));
    EXPECT_FALSE(chooser->isVisible()) << "a press on the canvas left it open";

    click(add);
    ASSERT_TRUE(chooser->isVisible());
    type(Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible()) << "Escape left it open";

    // A choice inside it is made, and closes it.
    click(add);
    auto* story = named<QPushButton>(chooser, QStringLiteral("Stories y Reels · 9:16"));
    ASSERT_TRUE(story);
    click(story);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(project().artboards.size(), 2u);
}

// ---- Screens ----

TEST_P(Input, StartingBlankOrReopeningFromTheRecentsAlwaysShowsTheEditor) {
    startBlank();
    const QString first = QString::fromStdString(project().name.value_or(""));
    auto* back = named<QAbstractButton>(w.root->titleBar(), QStringLiteral("Volver al inicio"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        click(named<QAbstractButton>(w.root->titleBar(), QStringLiteral("Volver al inicio")));
        ASSERT_FALSE(editorShows());
        startBlank();
        EXPECT_TRUE(editorShows()) << project().name.value_or("");
    }
    EXPECT_EQ(project().name, "Sin título 4");

    // The first project, closed since, opens again from the recents and shows.
    click(back);
    ASSERT_FALSE(editorShows());
    QAbstractButton* recent = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (recent = named<QAbstractButton>(w.root->welcome(), first)) != nullptr; }));
    scrollTo(recent);
    click(recent);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(editorShows());
    EXPECT_EQ(QString::fromStdString(project().name.value_or("")), first);

    // And the project that was just left, too.
    const QString last = QStringLiteral("Sin título 4");
    click(back);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (recent = named<QAbstractButton>(w.root->welcome(), last)) != nullptr; }));
    scrollTo(recent);
    click(recent);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(editorShows());
    EXPECT_EQ(QString::fromStdString(project().name.value_or("")), last);
}

// ---- Templates ----

TEST_P(Input, ChoosingATemplateLeavesTheSidebarWhereItWasAndMarksIt) {
    startBlank();
    Release release;
    release.provider = "itunes";
    release.providerId = "1";
    release.title = "Luces";
    release.artist = "Neón";
    w.controller->edit(
        ops::ProjectUpdate{ProjectFields{.release = project().release},
                           ProjectFields{.release = ReleasePtr::make(std::move(release))}});
    click(sidebar()->tabButton(ui::Sidebar::Tab::Templates));
    ui::TemplatesPanel* panel = sidebar()->templates();
    QScrollBar* scroll = sidebar()->findChild<QScrollArea*>()->verticalScrollBar();

    const auto& catalog = templateCatalog();
    ASSERT_GE(catalog.size(), 3u);
    // The first, the last and the first again: every press lands on the one it aims at.
    for (const std::size_t i : {std::size_t(0), catalog.size() - 1, std::size_t(0)}) {
        const QString id = QString::fromStdString(catalog[i].id);
        SCOPED_TRACE(id.toStdString());
        QPushButton* button = panel->button(id);
        scrollTo(button);
        const int at = scroll->value();
        click(button);
        ASSERT_TRUE(w.waitIdle());
        QApplication::processEvents();
        EXPECT_EQ(scroll->value(), at) << "the sidebar scrolled";
        EXPECT_EQ(project().templateId, catalog[i].id);
        for (const Template& t : catalog)
            EXPECT_EQ(panel->button(QString::fromStdString(t.id))->isChecked(),
                      t.id == catalog[i].id)
                << t.id;
    }

    // The mark is drawn: the current template's button does not look like the others.
    QPushButton* current = panel->button(QString::fromStdString(catalog[0].id));
    QPushButton* other = panel->button(QString::fromStdString(catalog[1].id));
    const QImage a = current->grab().toImage();
    const QImage b = other->grab().toImage();
    const QPoint edge(a.width() - int(3 * a.devicePixelRatio()), a.height() / 2);
    EXPECT_NE(a.pixelColor(edge), b.pixelColor(edge)) << "the current template is not marked";
}

// ---- Keys ----

// Where the slider's handle is drawn, to press on it without moving it.
QPoint handleOf(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->invertedAppearance();
    option.subControls = QStyle::SC_SliderHandle;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

TEST_P(Input, ArrowsOnAFocusedControlStayWithItAndMoveTheElementFromTheCanvas) {
    startBlank();
    addFromMenu(QStringLiteral("Rectángulo"));
    const std::string id = selected();
    ASSERT_FALSE(id.empty());
    const auto boxNow = [&] { return element(id).box; };

    // From the canvas, the arrows move the element.
    click(editor()->canvas(), centreOf(id));
    ASSERT_EQ(selected(), id);
    const Box start = boxNow();
    type(Qt::Key_Right);
    EXPECT_GT(boxNow().x, start.x) << "the canvas has the keys";
    const Box moved = boxNow();

    ui::Inspector* inspector = editor()->elementInspector();
    const QString position = QStringLiteral("Posición y tamaño");
    // A slider takes its arrows: it turns the element, which stays where it is.
    auto* turn = inspector->find<ui::Slider>(position, QStringLiteral("Giro"));
    ASSERT_TRUE(turn);
    scrollTo(turn);
    click(turn->slider(), handleOf(turn->slider()));
    ASSERT_EQ(QApplication::focusWidget(), turn->slider());
    const double rotation = element(id).rotation;
    type(Qt::Key_Right);
    type(Qt::Key_Right);
    type(Qt::Key_Up);
    EXPECT_EQ(boxNow(), moved) << "the arrows on the slider moved the element";
    EXPECT_NE(element(id).rotation, rotation) << "the slider did not take its arrows";

    // A switch takes Space, which shows again what its click hid, and the arrows, which move
    // the focus on as they do between buttons.
    auto* shown = inspector->find<ui::Switch>(position, QStringLiteral("Visible"));
    ASSERT_TRUE(shown);
    QAbstractButton* knob = shown->findChild<QAbstractButton*>();
    scrollTo(knob);
    click(knob);
    ASSERT_FALSE(element(id).visible);
    ASSERT_EQ(QApplication::focusWidget(), knob);
    type(Qt::Key_Space);
    EXPECT_TRUE(element(id).visible) << "Space did not reach the switch";
    EXPECT_FALSE(editor()->playing());
    click(knob);
    type(Qt::Key_Space);
    ASSERT_TRUE(element(id).visible);
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_Right}) type(key);
    EXPECT_EQ(boxNow(), moved) << "the arrows on the switch moved the element";

    // A button keeps them as well (the animation's "Ninguna", already chosen, changes nothing).
    auto* none =
        inspector->find<QAbstractButton>(QStringLiteral("Animación"), QStringLiteral("Ninguna"));
    ASSERT_TRUE(none);
    scrollTo(none);
    click(none);
    ASSERT_EQ(QApplication::focusWidget(), none);
    type(Qt::Key_Down);
    type(Qt::Key_Left);
    EXPECT_EQ(boxNow(), moved) << "the arrows on a button moved the element";

    // Back on the canvas, they move it again; editing keys other than the arrows still work
    // while a control has the focus.
    click(editor()->canvas(), centreOf(id));
    type(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_LT(boxNow().x, moved.x);
    click(turn->slider(), handleOf(turn->slider()));
    const std::size_t entries = w.controller->historyEntries().size();
    type(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_GT(w.controller->historyEntries().size(), entries) << "Ctrl+Z did nothing";
}

// ---- The thumbnail ----

TEST_P(Input, TheThumbnailFollowsUndoRedoAndARestoredSavePoint) {
    startBlank();
    const std::string projectId = project().id;
    const auto thumbnail = [&] {
        thumbnails->fire();
        return w.controller->readThumbnail(projectId).value_or(Bytes{});
    };
    addFromMenu(QStringLiteral("Texto"));
    ASSERT_TRUE(waitFor(w.controller->saveVersion(std::string("Con el texto"))));
    const Bytes oneElement = thumbnail();
    addFromMenu(QStringLiteral("Rectángulo"));  // over the text
    const Bytes twoElements = thumbnail();
    ASSERT_FALSE(oneElement.empty());
    ASSERT_NE(twoElements, oneElement);

    click(editor()->canvas(), onCanvas(0.02, 0.02));  // the keys go to the window
    type(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(w.waitIdle());
    ASSERT_EQ(project().elements.size(), 1u);
    EXPECT_TRUE(thumbnails->active()) << "undo did not restart the thumbnail";
    EXPECT_EQ(thumbnail(), oneElement) << "the thumbnail still shows what was undone";

    click(named<QAbstractButton>(
        w.root->titleBar(),
        QStringLiteral("Rehacer  ") + ui::keysLabel(kCommandKey | kShiftKey, "Z")));
    ASSERT_TRUE(w.waitIdle());
    ASSERT_EQ(project().elements.size(), 2u);
    EXPECT_TRUE(thumbnails->active()) << "redo did not restart the thumbnail";
    EXPECT_EQ(thumbnail(), twoElements);

    click(sidebar()->tabButton(ui::Sidebar::Tab::History));
    ui::SavePointRow* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (row = sidebar()->history()->savePoint(QStringLiteral("Con el texto"))); }));
    scrollTo(row->restoreButton());
    click(row->restoreButton());
    ASSERT_TRUE(w.waitIdle());
    ASSERT_EQ(project().elements.size(), 1u);
    EXPECT_TRUE(thumbnails->active()) << "restoring did not restart the thumbnail";
    EXPECT_EQ(thumbnail(), oneElement);
}

// ---- Key names ----

// Every text the window shows: labels, buttons, tooltips, accessible names, menu entries.
QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    const auto add = [&](const QWidget* w) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (const auto* l = qobject_cast<const QLabel*>(w)) texts << l->text();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) texts << b->text();
        for (const QAction* a : w->actions()) texts << a->text() << a->toolTip();
    };
    add(root);
    for (const QWidget* w : root->findChildren<QWidget*>()) add(w);
    texts.removeAll(QString());
    return texts;
}

TEST_P(Input, KeysAreWrittenWithThisPlatformsNames) {
    if (platformKeyNames() == KeyNames::Mac) GTEST_SKIP() << "a Mac writes ⌘, ⌥ and ⇧";
    startBlank();
    addFromMenu(QStringLiteral("Rectángulo"));
    ui::TitleBar* bar = w.root->titleBar();
    ui::FormatsBar* formats = editor()->formatsBar();
    EXPECT_EQ(formats->zoomOut()->toolTip(), QStringLiteral("Reducir  Ctrl+−"));
    EXPECT_EQ(formats->zoomIn()->toolTip(), QStringLiteral("Ampliar  Ctrl++"));
    EXPECT_EQ(formats->zoomReset()->toolTip(), QStringLiteral("Ajustar  Ctrl+0"));
    EXPECT_TRUE(named(bar, QStringLiteral("Deshacer  Ctrl+Z")));
    EXPECT_TRUE(named(bar, QStringLiteral("Rehacer  Ctrl+Mayús+Z")));
    QStringList texts = shownTexts(w.window.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Guardar  Ctrl+S")));

    // The save button's menu.
    click(named<QAbstractButton>(bar, QStringLiteral("Más formas de guardar")));
    QMenu* menu = bar->findChild<QMenu*>();
    ASSERT_TRUE(menu && QTest::qWaitFor([&] { return menu->isVisible(); }));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Guardar como…\tCtrl+Mayús+S"));
    type(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    backToWindow();

    // A confirmation, from the layers' "Eliminar".
    auto* remove = sidebar()->layers()->footerButton(QStringLiteral("Eliminar"));
    ASSERT_TRUE(remove);
    scrollTo(remove);
    click(remove);
    ui::Dialog* question = ui::Dialog::showing();
    ASSERT_TRUE(question);
    texts << shownTexts(question);
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Se queda en la galería, y se puede deshacer con Ctrl+Z.")));
    click(named<QPushButton>(question, QStringLiteral("Cancelar")));
    ASSERT_FALSE(ui::Dialog::showing());

    // The "Atajos" dialog, opened with its key from the canvas.
    click(editor()->canvas(), onCanvas(0.02, 0.02));
    type(Qt::Key_Question, Qt::ShiftModifier);
    ui::Dialog* shortcuts = w.dialog("shortcuts");
    ASSERT_TRUE(shortcuts);
    const QStringList help = shownTexts(shortcuts);
    for (const char* keys : {"Ctrl+S", "Ctrl+Mayús+S", "Ctrl++  Ctrl+−", "Ctrl+[  Ctrl+]",
                             "Mayús + flechas", "Mayús", "Alt", "Ctrl", "Mayús + clic"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(keys))) << keys;
    texts << help;

    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QChar(0x2318)) || text.contains(QChar(0x2325)) ||
                     text.contains(QChar(0x21E7)))
            << text.toStdString();
}

// ---- Drive switched off ----

TEST_P(Input, WithoutAGoogleClientTheSaveDialogNamesTheSettingsItReadsAndTakesTheKeys) {
    w.drive.on = false;
    startBlank();
    addFromMenu(QStringLiteral("Texto"));  // something to save
    click(named<QAbstractButton>(w.root->titleBar(), QStringLiteral("Guardar")));
    ui::Dialog* where = w.dialog("whereToSave");
    ASSERT_TRUE(where);
    const QStringList texts = shownTexts(where);
    const QString note = QStringLiteral(
        "Drive está apagado porque falta configurar el cliente de Google: "
        "MURAFEL_GOOGLE_CLIENT_ID (y MURAFEL_GOOGLE_CLIENT_SECRET si el cliente tiene uno), al "
        "compilar o como variables de entorno.");
    EXPECT_TRUE(texts.contains(note)) << texts.join('\n').toStdString();
    for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral(".env")));

    // Its first choice is off, so the keys go to the next one, and Escape closes it.
    EXPECT_TRUE(where->isAncestorOf(QApplication::focusWidget()))
        << "the keys stayed behind the dialog";
    type(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.dialog("whereToSave"); }));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// ---- The wheel over a control ----

// A wheel notch down at the middle of `over`, as the mouse sends it: to the window under it.
void wheelDown(QWidget* over) {
    const QPointF inWindow = over->mapTo(over->window(), QPointF(over->rect().center()));
    QWheelEvent e(inWindow, over->window()->mapToGlobal(inWindow), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over->window()->windowHandle(), &e);
    QApplication::processEvents();
}

QScrollBar* columnBar(QWidget* inside) {
    for (QWidget* p = inside->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area->verticalScrollBar();
    return nullptr;
}

TEST_P(Input, TheWheelOverAControlWithoutTheFocusScrollsItsColumnAndChangesNothing) {
    startBlank();
    addFromMenu(QStringLiteral("Rectángulo"));
    const std::string id = selected();
    ui::Inspector* inspector = editor()->elementInspector();
    auto* turn =
        inspector->find<ui::Slider>(QStringLiteral("Posición y tamaño"), QStringLiteral("Giro"));
    ASSERT_TRUE(turn);
    scrollTo(turn);
    QScrollBar* bar = columnBar(turn->slider());
    ASSERT_TRUE(bar);
    bar->setValue(bar->minimum());
    const int top = bar->value();
    const double rotation = element(id).rotation;
    ASSERT_FALSE(turn->slider()->hasFocus());
    wheelDown(turn->slider());
    EXPECT_EQ(element(id).rotation, rotation) << "the wheel turned the element while scrolling";
    if (bar->maximum() > bar->minimum()) {
        EXPECT_GT(bar->value(), top) << "the column did not scroll";
    }

    // With the focus, the slider is what the wheel moves.
    click(turn->slider(), turn->slider()->rect().center());
    ASSERT_TRUE(turn->slider()->hasFocus());
    const double clicked = element(id).rotation;
    const int scrolled = bar->value();
    wheelDown(turn->slider());
    EXPECT_NE(element(id).rotation, clicked);
    EXPECT_EQ(bar->value(), scrolled);

    // The export dialog's file format does not change under a wheel that scrolls the dialog,
    // not even once it was opened with a click (which gave it the focus) and closed.
    w.root->showExport();
    auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    ASSERT_TRUE(dialog);
    QComboBox* format = dialog->formatBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return format->isVisible(); }));
    const int chosen = format->currentIndex();
    wheelDown(format);
    EXPECT_EQ(format->currentIndex(), chosen);
    click(format);
    ASSERT_TRUE(QTest::qWaitFor([&] { return format->view()->isVisible(); }));
    QTest::keyClick(format->view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !format->view()->isVisible(); }));
    ASSERT_TRUE(format->hasFocus());
    wheelDown(format);
    wheelDown(format);
    EXPECT_EQ(format->currentIndex(), chosen);
}

// ---- Notices ----

TEST_P(Input, ANoticeUnderThePointerStaysUntilThePointerHasLeftIt) {
    startBlank();
    ui::NoticeStack* notices = w.root->notices();
    notices->notify(QStringLiteral("Exportado"), QStringLiteral("ok"), QStringLiteral("334,8 KB"));
    QFrame* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* f : notices->findChildren<QFrame*>())
            if (f->property("role") == "notice" && f->isVisible()) notice = f;
        return notice != nullptr;
    }));
    QWindow* window = w.window->windowHandle();
    QTest::mouseMove(window, notice->mapTo(w.window.get(), notice->rect().center()));
    QTest::qWait(ui::NoticeStack::kLifetimeMs + 300);
    EXPECT_TRUE(notices->texts().contains(QStringLiteral("Exportado. 334,8 KB")))
        << "the notice went from under the pointer";
    QTest::mouseMove(window, w.window->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices->texts().isEmpty(); },
                                ui::NoticeStack::kLingerMs * 3));
}

}  // namespace
}  // namespace murafel
