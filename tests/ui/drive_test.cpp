// Drive on screen, over a fake port whose state each test sets: the welcome screen's panel, the
// editor's banner and chip, the open dialog's tab and the where-to-save choice.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "model/display_format.h"
#include "ui/dialogs.h"
#include "ui/drive_widgets.h"
#include "ui/open_dialog.h"
#include "ui/presentation/dates.h"
#include "ui/shared_pieces.h"
#include "ui/title_bar.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// Widgets added to a shown layout appear at the next turn of the event loop.
void settle() { QCoreApplication::processEvents(); }

// Matches on the accessible name, not the shown text, and skips hidden buttons, so a null result
// means "not on screen" as much as "not there". The search goes through nested children. B picks
// the class: a row's delete control is a QToolButton, which a search for QPushButton would not
// find.
template <class B = QPushButton>
B* button(QWidget* in, const QString& name) {
    // Without this turn of the event loop, a button the interface has just added would still count
    // as hidden and be missed.
    settle();
    for (auto* b : in->findChildren<B*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

// Gathers the visible QLabel texts and leaves out empty ones, so a test can compare the whole list
// and catch an extra label too. Texts painted by other widget classes are not included.
QStringList shownTexts(QWidget* in) {
    settle();
    QStringList out;
    for (auto* l : in->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    return out;
}

// Unlike button(), this reads the text on the button rather than its accessible name, and it
// leaves QToolButtons out.
QStringList shownButtons(QWidget* in) {
    settle();
    QStringList out;
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->isVisible()) out << b->text();
    return out;
}

// The parse result is dereferenced unchecked, so pass only well-formed ISO text with its zone, as
// the tests here do.
Time at(const char* iso) { return *parseIsoTime(iso); }

// Looks for a visible dialog because one that was already answered may still be a child of the
// window. Null when no confirmation is open.
ui::ConfirmDialog* shownConfirmation(Window& w) {
    for (auto* d : w.window->findChildren<ui::ConfirmDialog*>())
        if (d->isVisible()) return d;
    return nullptr;
}

// ---- the welcome screen's panel ----

TEST(DrivePanel, NothingWithoutAGoogleClientAndAnInvitationWhenSignedOut) {
    Window w;
    // Set before start(), so the welcome screen is built without a Google client from the outset.
    w.drive.on = false;
    w.start();
    // The tests set the fake's fields first and then call announce(), so that the interface reads
    // the finished state in one go.
    w.drive.announce();
    auto* panel = w.root->welcome()->drivePanel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());

    w.drive.on = true;
    w.drive.announce();
    ASSERT_TRUE(panel->isVisible());
    // The whole list is compared, so a leftover account line or list status would fail here.
    EXPECT_EQ(shownTexts(panel), (QStringList{"Google Drive",
                                              "Conecta tu cuenta para que los proyectos se guarden "
                                              "solos y se abran en el móvil."}));
    auto* signIn = button(panel, "Iniciar sesión");
    ASSERT_TRUE(signIn);
    QTest::mouseClick(signIn, Qt::LeftButton);
    EXPECT_EQ(w.drive.calls, std::vector<std::string>{"signIn"});
    EXPECT_TRUE(w.drive.listings.empty()) << "nothing is listed while signed out";

    // While the sign-in waits for the browser (the controller busy), it can be given up.
    EXPECT_FALSE(button(panel, "Cancelar"));
    // The busy state is passed to the panel by hand, as the fake's signIn merely records the call
    // and leaves nothing waiting.
    panel->update(true);
    auto* cancel = button(panel, "Cancelar");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The fake's log is never cleared within a test, so the earlier "signIn" is still expected in
    // front.
    EXPECT_EQ(w.drive.calls, (std::vector<std::string>{"signIn", "cancelSignIn"}));
    panel->update(false);
    EXPECT_FALSE(button(panel, "Cancelar"));
}

TEST(DrivePanel, SignedInListsOpensAndDeletesAfterConfirming) {
    Window w;
    w.start();
    w.drive.in = true;
    w.drive.accountInfo = DriveAccountInfo{"Lola Flores", "lola@example.com", std::nullopt};
    w.drive.announce();
    auto* panel = w.root->welcome()->drivePanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(shownTexts(panel).contains("En Drive"));
    // Found by object name because the label's text is the very thing under test. The address is
    // shown and the name goes to the tooltip when both are known.
    auto* account = panel->findChild<QLabel*>("driveAccount");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->text(), "lola@example.com");
    EXPECT_EQ(account->toolTip(), "Lola Flores");
    // Listing is asynchronous in the fake: each request leaves its callback in listings, and the
    // list shows its loading text until the test calls that callback with an answer.
    ASSERT_EQ(w.drive.listings.size(), 1u) << "listed once when signing in shows it";
    EXPECT_EQ(panel->list()->statusText(), "Cargando…");

    const Time modified = at("2025-03-05T18:07:00.000Z");
    // Answers the latest request with two rows and no error. One row has a size and the other has
    // none, which gives the two forms of the detail line checked below.
    w.drive.listings.back()(ui::DriveListingView{
        {{"f1", "Disco", modified, 1536.0}, {"f2", "Gira", modified, std::nullopt}}, {}});
    EXPECT_EQ(panel->list()->rowNames(), (QStringList{"Disco", "Gira"}));
    // The expected text goes through the same formatter with the current time, so the test does
    // not depend on the day it runs.
    const QString date = QString::fromStdString(formatDate(modified, nowTime()));
    EXPECT_TRUE(
        shownTexts(panel).contains(date + " · " + QString::fromStdString(formatByteSize(1536))));
    // QStringList::contains compares whole strings, so the first row's "date · size" cannot
    // satisfy this. It passes only if some label holds the bare date.
    EXPECT_TRUE(shownTexts(panel).contains(date)) << "no size, no dot";

    QTest::mouseClick(button(panel, "Disco"), Qt::LeftButton);
    EXPECT_EQ(w.drive.calls, std::vector<std::string>{"open:f1"});

    auto* remove = button<QToolButton>(panel, "Eliminar «Gira» de Drive");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), "Eliminar de Drive");
    QTest::mouseClick(remove, Qt::LeftButton);
    auto* confirm = shownConfirmation(w);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), "¿Eliminar «Gira» de Drive?");
    EXPECT_TRUE(shownTexts(confirm).contains(
        "Se manda a la papelera de Google Drive, donde puedes recuperarlo durante 30 días. La "
        "copia de este equipo no se borra, así que si vuelves a abrirlo con la sesión iniciada se "
        "subirá de nuevo."));
    EXPECT_EQ(confirm->confirmButton()->text(), "Eliminar de Drive");
    EXPECT_EQ(confirm->confirmButton()->property("kind"), "danger");
    QTest::mouseClick(button(confirm, "Cancelar"), Qt::LeftButton);
    // The one call is still "open:f1" from the click on the row, so asking and cancelling added
    // nothing.
    EXPECT_EQ(w.drive.calls.size(), 1u) << "cancelled: nothing sent";
    EXPECT_EQ(panel->list()->rowNames(), (QStringList{"Disco", "Gira"}));

    // The button found earlier is pressed again, which relies on cancelling not having rebuilt the
    // rows. The dialog, by contrast, is looked up anew.
    QTest::mouseClick(remove, Qt::LeftButton);
    confirm = shownConfirmation(w);
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(w.drive.calls.back(), "delete:f2");
    // No new listing is answered between the click and this check, so the row is taken out by the
    // panel itself and not by a refreshed list.
    EXPECT_EQ(panel->list()->rowNames(), QStringList{"Disco"}) << "the row leaves at once";

    // A failed deletion keeps its row.
    w.drive.deleteWorks = false;
    // With deleteWorks false the fake refuses, and the remaining row must still be there after the
    // confirmation.
    QTest::mouseClick(button<QToolButton>(panel, "Eliminar «Disco» de Drive"), Qt::LeftButton);
    QTest::mouseClick(shownConfirmation(w)->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(panel->list()->rowNames(), QStringList{"Disco"});

    QTest::mouseClick(button(panel, "Cerrar sesión"), Qt::LeftButton);
    // Only the last call is compared, since the log already holds the opening and the deletions.
    EXPECT_EQ(w.drive.calls.back(), "signOut");
}

TEST(DrivePanel, TheListingsFailureOrEmptinessAndANameWithoutAddress) {
    Window w;
    w.start();
    w.drive.in = true;
    // Without an address the name takes its place as the account's text.
    w.drive.accountInfo = DriveAccountInfo{"Lola Flores", std::nullopt, std::nullopt};
    w.drive.announce();
    auto* panel = w.root->welcome()->drivePanel();
    EXPECT_EQ(panel->findChild<QLabel*>("driveAccount")->text(), "Lola Flores");
    ASSERT_FALSE(w.drive.listings.empty());
    // No rows but an error text: the message appears where "Cargando…" stood, and it is shown as
    // given.
    w.drive.listings.back()(ui::DriveListingView{{}, "Drive respondió 500"});
    EXPECT_EQ(panel->list()->statusText(), "Drive respondió 500");
    EXPECT_TRUE(shownTexts(panel).contains("Drive respondió 500"));

    // Signing out and in again lists again; a late answer of the old listing is ignored.
    w.drive.in = false;
    // The signed-out state must be announced too. If "in" were flipped back before any
    // announcement, the panel would have no change to react to and no reason to list again.
    w.drive.announce();
    w.drive.in = true;
    w.drive.announce();
    ASSERT_EQ(w.drive.listings.size(), 2u);
    // A default view has neither rows nor an error, which is how an empty Drive differs from a
    // failed listing. It gets its own message instead of a blank list.
    w.drive.listings.back()(ui::DriveListingView{});
    EXPECT_TRUE(shownTexts(panel).contains("Aún no has subido ningún proyecto."));
    EXPECT_TRUE(panel->list()->rowNames().isEmpty());
}

// ---- the editor's banner and chip ----

struct BannerCase {
    // Becomes part of the test's name through the generator at the instantiation, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    SyncStatus status;
    // The fake's clock. It matters for the offline cases, whose notice depends on how long ago the
    // connection was lost.
    long long nowMs;
    bool configured;
    const char* text;  // none: no banner
    // Not read when text is null, because the test returns before comparing it. The same holds for
    // the buttons.
    const char* tone;
    QStringList buttons;
};

class DriveBannerStates : public ::testing::TestWithParam<BannerCase> {};

TEST_P(DriveBannerStates, ShowsTheNoticeWithItsAction) {
    const BannerCase& c = GetParam();
    Window w;
    w.start();
    // The banner belongs to the editor, so a project has to be open before any state is announced.
    waitFor(w.controller->create());
    w.drive.on = c.configured;
    w.drive.state = c.status;
    w.drive.nowMs = c.nowMs;
    w.drive.announce();
    auto* banner = w.root->driveBanner();
    ASSERT_TRUE(banner);
    if (!c.text) {
        EXPECT_FALSE(banner->isVisible());
        return;
    }
    ASSERT_TRUE(banner->isVisible());
    // The banner's text() gives title and body joined by one space, with any extra note after a
    // line break. The expected strings are written in that form.
    EXPECT_EQ(banner->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(banner->property("tone").toString(), c.tone);
    EXPECT_EQ(shownButtons(banner), c.buttons);

    // Back on the welcome screen the banner goes.
    w.root->goHome();
    EXPECT_FALSE(banner->isVisible());
}

// Kept apart from the table for its length. Title and body run together, as in the other expected
// texts.
const char* const kOfflineLong =
    "Sin copia en Drive No hay conexión con Google. Se sigue guardando aquí y se subirá solo en "
    "cuanto vuelva, pero de momento este proyecto solo existe en este dispositivo.";
const char* const kLocal =
    "Solo en este dispositivo Este proyecto no se está copiando a Drive (no has iniciado sesión "
    "en Google). Si pierdes el dispositivo, pierdes el proyecto.";

// The two offline cases read the clock against Offline's first field: 30,000 - 1,000 = 29,000 ms
// gives the mild "info" notice, and 61,000 - 1,000 = 60,000 ms gives the long warning. The
// signed-out case runs twice: with a client it offers the sign-in button, without one it explains
// the missing setting and offers no button.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveBannerStates,
    ::testing::Values(
        BannerCase{"Synced", sync::Synced{5}, 10, true, nullptr, "", {}},
        BannerCase{"Pending", sync::Pending{}, 10, true, nullptr, "", {}},
        BannerCase{"Uploading", sync::Uploading{}, 10, true, nullptr, "", {}},
        BannerCase{"OfflineAWhile",
                   sync::Offline{1000, 2},
                   30'000,
                   true,
                   "Reconectando con Drive… Se reintentará solo.",
                   "info",
                   {"Reintentar ahora"}},
        BannerCase{"OfflineAMinute",
                   sync::Offline{1000, 7},
                   61'000,
                   true,
                   kOfflineLong,
                   "warning",
                   {"Reintentar ahora"}},
        BannerCase{"Auth",
                   sync::Auth{},
                   10,
                   true,
                   "Sesión de Google caducada Hasta que vuelvas a iniciar sesión, este proyecto "
                   "solo se guarda en este dispositivo.",
                   "warning",
                   {"Iniciar sesión en Google"}},
        BannerCase{"Local",
                   sync::Local{kReasonSignedOut},
                   10,
                   true,
                   kLocal,
                   "warning",
                   {"Iniciar sesión en Google"}},
        BannerCase{"LocalWithoutGoogleClient",
                   sync::Local{kReasonSignedOut},
                   10,
                   false,
                   "Solo en este dispositivo Este proyecto no se está copiando a Drive (no has "
                   "iniciado sesión en Google). Si pierdes el dispositivo, pierdes el "
                   "proyecto.\nFalta configurar el cliente de Google: MURAFEL_GOOGLE_CLIENT_ID (y "
                   "MURAFEL_GOOGLE_CLIENT_SECRET si el cliente tiene uno), al compilar o como "
                   "variables de entorno.",
                   "warning",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveBanner, TheConflictSaysWhenDriveChangedAndOffersTheThreeChoices) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    const Time remote = at("2025-03-05T18:07:00.000Z");
    // The date and size of this DriveFile feed the banner's last line. The size is 1.5 * 1024 *
    // 1024 = 1,572,864 bytes.
    w.drive.state = sync::Conflict{
        "f1", "r1", DriveFile{"f1", "Disco.murafel", "r2", remote, false, 1.5 * 1024 * 1024},
        "cambió"};
    w.drive.announce();
    auto* banner = w.root->driveBanner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->property("tone").toString(), "danger");
    EXPECT_EQ(banner->text(),
              "Este proyecto cambió en otro dispositivo Hay dos versiones distintas y no se puede "
              "elegir por ti sin arriesgar a perder trabajo. Decide con cuál te quedas.\nLa "
              "versión de Drive se guardó el " +
                  QString::fromStdString(formatDate(remote, nowTime())) + " (" +
                  QString::fromStdString(formatByteSize(1.5 * 1024 * 1024)) + ").");
    EXPECT_EQ(shownButtons(banner), (QStringList{"Quedarme con lo de este equipo",
                                                 "Quedarme con lo de Drive", "Guardar las dos"}));
    // Nothing is announced between the clicks, so the three choices are pressed on one and the
    // same conflict, and the order of the log shows which button sent which call.
    for (const char* label :
         {"Quedarme con lo de este equipo", "Quedarme con lo de Drive", "Guardar las dos"})
        QTest::mouseClick(banner->button(QString::fromUtf8(label)), Qt::LeftButton);
    ASSERT_EQ(w.drive.calls.size(), 3u);
    EXPECT_EQ(w.drive.calls[0], "keepLocal");
    EXPECT_EQ(w.drive.calls[1], "keepRemote");
    // Only the start of the copy's name is compared: the untitled project's name and the opening
    // of the bracket. What follows is not fixed by this test.
    EXPECT_TRUE(w.drive.calls[2].starts_with("keepBoth:Sin título (copia de este dispositivo "))
        << w.drive.calls[2];

    // Without the size the line ends after the date.
    w.drive.state = sync::Conflict{"f1", "r1", DriveFile{"f1", "Disco.murafel", "r2", remote}, ""};
    w.drive.announce();
    // Checking the end of the text proves that the bracket with the size is gone, not merely that
    // the date is present.
    EXPECT_TRUE(
        banner->text().endsWith(QString::fromStdString(formatDate(remote, nowTime())) + "."));
}

TEST(DriveBanner, RetryNowUploadsAndSignInSignsIn) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.drive.state = sync::Offline{0, 1};
    w.drive.announce();
    QTest::mouseClick(w.root->driveBanner()->button("Reintentar ahora"), Qt::LeftButton);
    // Flushes have a counter of their own and do not enter calls, so the log further down holds
    // "signIn" alone.
    EXPECT_EQ(w.drive.flushes, 1);
    w.drive.state = sync::Auth{};
    w.drive.announce();
    QTest::mouseClick(w.root->driveBanner()->button("Iniciar sesión en Google"), Qt::LeftButton);
    EXPECT_EQ(w.drive.calls, std::vector<std::string>{"signIn"});
}

TEST(DriveChip, ShowsTheBadgeInTheEditorAndFoldsUntilTheNextChange) {
    Window w;
    w.start();
    auto* chip = w.root->titleBar()->driveChip();
    // Announced while the welcome screen is up, to show that an upload in progress is not enough
    // for the chip to appear.
    w.drive.state = sync::Uploading{};
    w.drive.announce();
    EXPECT_FALSE(chip->isVisible()) << "not on the welcome screen";

    waitFor(w.controller->create());
    w.drive.announce();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), "Subiendo a Drive…");
    EXPECT_EQ(chip->toolTip(), "Subiendo a Drive…");
    EXPECT_EQ(chip->property("tone").toString(), "info");
    EXPECT_FALSE(chip->folded());
    EXPECT_TRUE(chip->foldPending()) << "folds 4000 ms after the label changed";
    // Folds by hand instead of waiting out the timer. foldPending() above has already shown that
    // the timer was running.
    chip->fold();
    EXPECT_TRUE(chip->folded());
    // A repeated announcement must not count as a change. Otherwise the chip would spring open
    // each time the same state is reported.
    w.drive.announce();
    EXPECT_TRUE(chip->folded()) << "the same label stays folded";

    // An empty DriveFile will do, as the chip shows a fixed label for a conflict and none of the
    // file's details.
    w.drive.state = sync::Conflict{"f1", std::nullopt, DriveFile{}, ""};
    w.drive.announce();
    EXPECT_FALSE(chip->folded()) << "a new label unfolds";
    EXPECT_EQ(chip->text(), "Dos versiones distintas");
    EXPECT_EQ(chip->property("tone").toString(), "danger");

    w.drive.on = false;
    w.drive.announce();
    EXPECT_FALSE(chip->isVisible()) << "without a Google client there is no chip";
}

// ---- the open dialog's tab and the where-to-save choice ----

struct TabCase {
    const char* name;
    bool configured;
    bool signedIn;
    // Visible labels in order, each by its accessible name where it has one and by its text
    // otherwise.
    QStringList texts;
    QStringList buttons;
};

class OpenDialogDriveTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(OpenDialogDriveTab, SaysWhatIsMissing) {
    const TabCase& c = GetParam();
    Window w;
    w.start();
    // Set before the dialog opens, which then reads the state as it is built. No announcement is
    // needed.
    w.drive.on = c.configured;
    w.drive.in = c.signedIn;
    w.root->showOpen();
    // Null both when no such dialog is open and when it is of another class, so the assertion
    // below covers the two.
    auto* dialog = qobject_cast<ui::OpenDialog*>(w.dialog("openProject"));
    ASSERT_TRUE(dialog);
    // Index 1 is the Drive tab. Its labels count as visible only while it is the current one.
    dialog->tabs()->setCurrentIndex(1);
    QWidget* tab = dialog->tabs()->currentWidget();
    QStringList texts;
    for (auto* l : tab->findChildren<QLabel*>())
        if (l->isVisible())
            texts << (l->accessibleName().isEmpty() ? l->text() : l->accessibleName());
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(shownButtons(tab), c.buttons);
    if (!c.buttons.isEmpty()) {
        QTest::mouseClick(button(tab, c.buttons.first()), Qt::LeftButton);
        EXPECT_EQ(w.drive.calls, std::vector<std::string>{"signIn"});
    }
}

// In a test filter these appear under "Cases/OpenDialogDriveTab", apart from the plain test of the
// same suite name below.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDialogDriveTab,
    ::testing::Values(
        TabCase{"NotConfigured",
                false,
                false,
                {"Falta configurar el cliente de Google: MURAFEL_GOOGLE_CLIENT_ID (y "
                 "MURAFEL_GOOGLE_CLIENT_SECRET si el cliente tiene uno), al compilar o como "
                 "variables de entorno."},
                {}},
        TabCase{"SignedOut",
                true,
                false,
                {"Con tu cuenta conectada, los proyectos se guardan solos y se abren en el "
                 "móvil."},
                {"Iniciar sesión en Google"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenDialogDriveTab, SignedInListsWhenShownAndOpensAChosenFile) {
    Window w;
    w.start();
    w.drive.in = true;
    // The reverse of the panel's case: an address without a name.
    w.drive.accountInfo = DriveAccountInfo{std::nullopt, "lola@example.com", std::nullopt};
    w.root->showOpen();
    auto* dialog = qobject_cast<ui::OpenDialog*>(w.dialog("openProject"));
    ASSERT_TRUE(dialog);
    // Opening the dialog on its first tab asks Drive for nothing. The request waits until the tab
    // is shown.
    EXPECT_TRUE(w.drive.listings.empty()) << "listed when the tab shows";
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_EQ(w.drive.listings.size(), 1u);
    QWidget* tab = dialog->tabs()->currentWidget();
    EXPECT_TRUE(shownTexts(tab).contains("lola@example.com"));
    w.drive.listings.back()(ui::DriveListingView{});
    // This wording has no full stop, unlike the welcome panel's, and whole strings are compared,
    // so the two are not interchangeable.
    EXPECT_TRUE(shownTexts(tab).contains("Aún no has subido ningún proyecto"));
    EXPECT_TRUE(
        shownTexts(tab).contains("Lo que guardes en Drive aparecerá aquí, y también en el móvil."));

    // Leaving the tab and coming back asks again, which is why a second callback is waiting and
    // the first answer is not reused.
    dialog->tabs()->setCurrentIndex(0);
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_EQ(w.drive.listings.size(), 2u);
    w.drive.listings.back()(
        ui::DriveListingView{{{"f9", "Disco", at("2025-03-05T18:07:00.000Z"), std::nullopt}}, {}});
    ASSERT_EQ(dialog->driveList()->rowNames(), QStringList{"Disco"});
    QTest::mouseClick(button(tab, "Disco"), Qt::LeftButton);
    EXPECT_EQ(w.drive.calls, std::vector<std::string>{"open:f9"});
    EXPECT_FALSE(w.dialog("openProject")) << "the dialog closes";
}

TEST(WhereToSave, TheDriveChoiceSavesToDriveAndMarksASavePoint) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.controller->renameProject("Disco");
    w.root->save();
    auto* dialog = w.dialog("whereToSave");
    ASSERT_TRUE(dialog);
    auto* drive = button(dialog, "En mi Google Drive");
    ASSERT_TRUE(drive);
    // The test never sets drive.in, so the choice is offered without a session having been marked
    // as open.
    EXPECT_TRUE(drive->isEnabled());
    QTest::mouseClick(drive, Qt::LeftButton);
    // The save finishes in later turns of the event loop. The wait ends as soon as the fake has
    // counted it, and fails after its time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.drive.saves == 1; }));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.root->notices()->texts().contains("Guardado en Drive"); }));
    // Read after the notice has appeared, when the save has been carried through to its end.
    EXPECT_FALSE(w.controller->state().dirtySinceSave) << "a save point was made";
}

}  // namespace
}  // namespace murafel
