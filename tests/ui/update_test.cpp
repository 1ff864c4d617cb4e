// Updates on the real window: the welcome banner and the about dialog's control for every
// state, driven by a service whose answers the test gives when it chooses.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/dialogs.h"
#include "ui/update_widgets.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using Kind = UpdateState::Kind;
using testing::Window;

// Stands in for the update service and answers nothing by itself. Each request is counted and its
// callbacks are kept, so a test can look at the interface while a check or download is still
// pending and then call the stored callback to move it on.
class HeldService : public UpdateService {
  public:
    int checks = 0;
    int installs = 0;
    int restarts = 0;
    std::function<void(std::optional<UpdateHandle>)> checkDone;
    std::function<void(const std::string&)> checkFail;
    UpdateEvents events;
    std::function<void()> installDone;

    // A later check replaces the callbacks of the earlier one, so checkDone and checkFail answer
    // the latest request.
    void check(std::function<void(std::optional<UpdateHandle>)> done,
               std::function<void(const std::string&)> fail) override {
        ++checks;
        checkDone = std::move(done);
        checkFail = std::move(fail);
    }
    // The handle and the failure callback are dropped; the tests drive an install only through its
    // events and its completion.
    void downloadAndInstall(const UpdateHandle&, UpdateEvents e, std::function<void()> done,
                            std::function<void(const std::string&)>) override {
        ++installs;
        events = std::move(e);
        installDone = std::move(done);
    }
    void restart() override { ++restarts; }
};

// Searches push buttons only, by accessible name. Returns null when none is visible, and callers
// that click the result directly rely on the button being there.
QPushButton* visibleButton(QWidget* in, const QString& name) {
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

// Takes in every QAbstractButton, so tool buttons such as the notes toggle are listed along with
// push buttons.
QStringList visibleButtons(QWidget* in) {
    QStringList out;
    for (auto* b : in->findChildren<QAbstractButton*>())
        if (b->isVisible()) out << b->accessibleName();
    return out;
}

// Runs one banner and one control through the table of states without recreating them, so each
// state must also clear what the one before left. The second Hay row, for instance, has no notes
// and must lose the "Qué cambia" button the first one showed.
TEST(UpdateWidgets, TheBannerAndTheAboutControlShowEachState) {
    const struct {
        UpdateState state;
        QString banner;  // empty: no banner
        QStringList bannerButtons;
        QString control;
        bool controlIsButton;
    } cases[] = {
        {{Kind::Quieto}, "", {}, "Buscar actualizaciones", true},
        {{Kind::Mirando}, "", {}, "Buscando actualizaciones…", false},
        {{Kind::Aldia}, "", {}, "Estás en la última versión.", false},
        {{Kind::Fallo, {}, {}, std::nullopt, "La firma de la actualización no es válida"},
         "",
         {},
         "No se pudo comprobar si hay actualizaciones. La firma de la actualización no es válida",
         false},
        {{Kind::Hay, "0.1.4", "Arreglos"},
         "Hay una versión nueva Murafel 0.1.4",
         {"Qué cambia", "Actualizar"},
         "Actualizar a 0.1.4",
         true},
        {{Kind::Hay, "0.1.4", ""},
         "Hay una versión nueva Murafel 0.1.4",
         {"Actualizar"},
         "Actualizar a 0.1.4",
         true},
        {{Kind::Bajando, "0.1.4"}, "Bajando 0.1.4…", {}, "Bajando 0.1.4…", false},
        {{Kind::Bajando, "0.1.4", {}, 67}, "Bajando 0.1.4 67 %", {}, "Bajando 0.1.4 · 67 %", false},
        {{Kind::Lista, "0.1.4"},
         "Murafel 0.1.4 está lista Se aplica al reiniciar. Tus proyectos están guardados.",
         {"Reiniciar ahora"},
         "Reiniciar para usar 0.1.4",
         true},
    };
    QWidget page;
    auto* banner = new ui::UpdateBanner(&page);
    auto* control = new ui::UpdateControl(&page);
    // The page has to be shown first: isVisible() is false for any child of a hidden parent,
    // whatever its own state.
    page.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        banner->setState(c.state);
        control->setState(c.state);
        EXPECT_EQ(banner->isVisible(), !c.banner.isEmpty());
        EXPECT_EQ(banner->text(), c.banner);
        if (!c.banner.isEmpty()) {
            EXPECT_EQ(visibleButtons(banner), c.bannerButtons);
        }
        EXPECT_EQ(control->text(), c.control);
        EXPECT_EQ(visibleButtons(control),
                  c.controlIsButton ? QStringList{c.control} : QStringList{});
    }

    // The notes show under the banner on demand.
    banner->setState({Kind::Hay, "0.1.4", "Arreglos"});
    // The notes toggle is a tool button, which visibleButton would not find, so it is fetched by
    // type.
    auto* toggle = banner->findChild<QToolButton*>();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(banner->notesShown());
    toggle->click();
    EXPECT_TRUE(banner->notesShown());
    EXPECT_EQ(toggle->accessibleName(), "Ocultar");
    toggle->click();
    EXPECT_FALSE(banner->notesShown());
    EXPECT_EQ(toggle->accessibleName(), "Qué cambia");
}

// Follows one update from the check at start to the restart, calling the service's callbacks in
// the order of a real download: check answered, install requested, started, progress, finished,
// install done. Banner and about control are compared at each stage because both must reflect the
// same state.
TEST(UpdateWindow, TheQuietCheckAtStartLeadsToInstallAndRestart) {
    // Declared before the window, which holds a pointer to it: locals are destroyed in reverse
    // order, so the service outlives the window.
    HeldService service;
    Window w(true, false, &service);
    w.start();
    ASSERT_EQ(service.checks, 1) << "checked once, at start";
    auto* banner = w.root->updateBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible()) << "nothing shown while it checks quietly";
    service.checkDone(UpdateHandle{"0.1.4", "Arreglos"});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), "Hay una versión nueva Murafel 0.1.4");
    QLabel* heading = nullptr;
    for (auto* label : w.root->welcome()->findChildren<QLabel*>())
        if (label->text() == "Material para tu lanzamiento") heading = label;
    ASSERT_TRUE(heading);
    // Both positions are mapped into the welcome screen's coordinates, since y values relative to
    // different parents could not be compared.
    EXPECT_LT(banner->mapTo(w.root->welcome(), QPoint(0, 0)).y(),
              heading->mapTo(w.root->welcome(), QPoint(0, 0)).y())
        << "at the top of the welcome screen";

    visibleButton(banner, "Actualizar")->click();
    ASSERT_EQ(service.installs, 1);
    // No percentage yet, because the total size arrives only with the started event.
    EXPECT_EQ(banner->text(), "Bajando 0.1.4…");
    w.root->showAbout();
    auto* about = w.dialog("about");
    ASSERT_TRUE(about);
    auto* control = about->findChild<ui::UpdateControl*>();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->text(), "Bajando 0.1.4…");
    // A download of 1000 bytes in chunks of 333, 333 and 334.
    const std::pair<std::uint64_t, const char*> steps[] = {{333, "33"}, {333, "67"}, {334, "100"}};
    service.events.started(1000);
    // Progress reports the size of each chunk, not a running total. The sums 333, 666 and 1000 of
    // 1000 give 33.3, 66.6 and 100, shown rounded as 33, 67 and 100.
    for (const auto& [chunk, percent] : steps) {
        service.events.progress(chunk);
        EXPECT_EQ(banner->text(), QString("Bajando 0.1.4 %1 %").arg(percent));
        EXPECT_EQ(control->text(), QString("Bajando 0.1.4 · %1 %").arg(percent));
    }
    service.events.finished();
    service.installDone();
    EXPECT_EQ(banner->text(),
              "Murafel 0.1.4 está lista Se aplica al reiniciar. Tus proyectos están guardados.");
    // The held service only counts restarts, so the window survives this click and the banner's
    // button can be tried as well.
    visibleButton(control, "Reiniciar para usar 0.1.4")->click();
    EXPECT_EQ(service.restarts, 1);
    visibleButton(banner, "Reiniciar ahora")->click();
    EXPECT_EQ(service.restarts, 2);
}

// After one answered check by hand the control offers no button, so each case starts with a new
// service and window.
TEST(UpdateWindow, ChecksByHandFromTheAboutDialog) {
    const struct {
        const char* name;
        bool fails;
        QString shown;
    } cases[] = {
        {"nothing newer", false, "Estás en la última versión."},
        {"failing", true,
         "No se pudo comprobar si hay actualizaciones. No se pudo conectar con ejemplo.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldService service;
        Window w(true, false, &service);
        w.start();
        // A quiet check that fails shows nothing.
        service.checkFail("No se pudo conectar con ejemplo.org");
        // The same failure is shown in the about dialog further down, where the user asked for the
        // check.
        EXPECT_FALSE(w.root->updateBanner()->isVisible());
        w.root->showAbout();
        auto* control = w.dialog("about")->findChild<ui::UpdateControl*>();
        visibleButton(control, "Buscar actualizaciones")->click();
        // The check at start was the first; the click makes the second, and its callbacks are the
        // ones answered below.
        EXPECT_EQ(service.checks, 2);
        EXPECT_EQ(control->text(), "Buscando actualizaciones…");
        if (c.fails)
            service.checkFail("No se pudo conectar con ejemplo.org");
        else
            service.checkDone(std::nullopt);
        EXPECT_EQ(control->text(), c.shown);
        EXPECT_TRUE(visibleButtons(control).isEmpty()) << "no new check until the next start";
        EXPECT_FALSE(w.root->updateBanner()->isVisible());
    }
}

// With no service given to the window, the banner is null and the about dialog has no update
// control at all, rather than hidden ones.
TEST(UpdateWindow, WithoutAServiceThereIsNoBannerNorControl) {
    Window w;
    w.start();
    EXPECT_FALSE(w.root->updateBanner());
    w.root->showAbout();
    EXPECT_FALSE(w.dialog("about")->findChild<ui::UpdateControl*>());
}

}  // namespace
}  // namespace murafel
