// The welcome screen's search against a catalogue of the test's own on 127.0.0.1, through the
// application's search port and HTTP client: results with their covers, the import that lands
// in the editor, and what the user reads when catalogues or the cover fail.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "release/catalog_server.h"
#include "release/templates.h"
#include "ui/dialogs.h"
#include "ui/search_box.h"
#include "ui/shared_pieces.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// Points the catalogues at the server (or anywhere) while it lives; the application's HTTP
// client reads them when it is first made, at the window's first search.
struct CatalogAddresses {
    CatalogAddresses(const std::string& itunes, const std::string& deezer) {
        ::setenv("MURAFEL_ITUNES_URL", itunes.c_str(), 1);
        ::setenv("MURAFEL_DEEZER_URL", deezer.c_str(), 1);
    }
    explicit CatalogAddresses(const testing::CatalogServer& s)
        : CatalogAddresses(s.itunesBase(), s.deezerBase()) {}
    ~CatalogAddresses() {
        ::unsetenv("MURAFEL_ITUNES_URL");
        ::unsetenv("MURAFEL_DEEZER_URL");
    }
};

QPushButton* button(QWidget* in, const QString& name) {
    // Widgets added to a shown layout appear at the next turn of the event loop.
    QCoreApplication::processEvents();
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

bool labelShows(QWidget* in, const QString& text) {
    for (auto* l : in->findChildren<QLabel*>())
        if (l->text() == text && l->isVisible()) return true;
    return false;
}

// Types the query on the welcome screen: the first letter moves the search into its dialog,
// the rest is typed there. The dialog, once its answer is in.
ui::SearchDialog* search(Window& w, const QString& query) {
    QTest::keyClicks(w.root->welcome()->searchBox()->field(), query.left(1));
    auto* dialog = qobject_cast<ui::SearchDialog*>(w.root->dialog("searchDialog"));
    if (!dialog) return nullptr;
    QTest::keyClicks(dialog->box()->field(), query.mid(1));
    const auto answered = [&] {
        ui::SearchBox* box = dialog->box();
        return box->statusText().isEmpty() &&
               (!box->resultTitles().isEmpty() || !box->warningText().isEmpty() ||
                labelShows(dialog, "Sin resultados."));
    };
    return QTest::qWaitFor(answered, 10000) ? dialog : nullptr;
}

TEST(WelcomeSearch, PicksAHitAndLandsInTheEditorWithTheProjectLaidOut) {
    testing::CatalogServer server;
    CatalogAddresses addresses(server);
    Window w(true, true);
    w.start();
    auto* story = w.root->welcome()->findChild<QToolButton*>("format-9-16");
    ASSERT_TRUE(story);
    story->click();

    auto* dialog = search(w, "Malamente");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Buscar canción o álbum");
    EXPECT_EQ(dialog->box()->field()->text(), "Malamente") << "the first letter is kept";
    const QStringList titles = dialog->box()->resultTitles();
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.first(), "Malamente — Rosalía");
    EXPECT_FALSE(titles.contains("Malamente — ROSALÍA")) << "one song found twice shows once";
    EXPECT_TRUE(dialog->box()->warningText().isEmpty());
    // The covers of the list come small, through the same client.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const auto& r : server.http.requests())
            if (testing::pathOf(r) == "/covers/itunes/1440/120x120bb.png") return true;
        return false;
    }));

    const Template& chosen = templateCatalog().at(1);
    dialog->box()->setTemplateId(chosen.id);
    auto* hit = button(dialog, "Malamente — Rosalía");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->toolTip(), "Importar desde itunes");
    QTest::mouseClick(hit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.root->screen() == ui::AppRoot::Screen::Editor && !w.controller->state().busy;
        },
        10000));
    EXPECT_FALSE(w.root->dialog("searchDialog"));
    EXPECT_FALSE(w.root->errorBanner()->isVisible()) << w.root->errorBanner()->text().toStdString();

    const ProjectPtr project = w.controller->state().project;
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "Malamente");
    ASSERT_TRUE(project->release);
    EXPECT_EQ(project->release->title, "Malamente");
    EXPECT_EQ(project->release->provider, "appleMusic");
    const auto primary = findArtboard(*project, project->primaryArtboardId);
    ASSERT_TRUE(primary);
    EXPECT_DOUBLE_EQ(aspect(**primary), 9.0 / 16.0) << "the format chosen on the welcome screen";
    const auto history = w.storedHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().label, "Importar «Malamente»");
    // Only the chosen hit's cover came large.
    int large = 0;
    for (const auto& r : server.http.requests())
        large += testing::pathOf(r) == "/covers/itunes/1440/3000x3000bb.png";
    EXPECT_EQ(large, 1);
}

struct FailureCase {
    const char* name;
    bool itunesDown;
    bool deezerDown;
    bool noServer;  // nothing listens at the addresses
    const char* warning;
    const char* firstTitle;  // none: "Sin resultados."
};

class WelcomeSearchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WelcomeSearchFailure, SaysWhichCatalogueDidNotAnswer) {
    const FailureCase& c = GetParam();
    testing::CatalogServer server;
    if (c.itunesDown) server.overrides["/itunes/search"] = testing::json("{}", 503);
    if (c.deezerDown) server.overrides["/deezer/search"] = testing::json("{}", 500);
    // Port 9 (discard) has nobody listening on a test machine: the connection is refused.
    CatalogAddresses addresses =
        c.noServer ? CatalogAddresses("http://127.0.0.1:9/itunes", "http://127.0.0.1:9/deezer")
                   : CatalogAddresses(server);
    Window w(true, true);
    w.start();
    auto* dialog = search(w, "Malamente");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->box()->warningText(), c.warning);
    const QStringList titles = dialog->box()->resultTitles();
    if (c.firstTitle) {
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(titles.first(), c.firstTitle);
        EXPECT_FALSE(labelShows(dialog, "Sin resultados."));
    } else {
        EXPECT_TRUE(titles.isEmpty());
        EXPECT_TRUE(labelShows(dialog, "Sin resultados."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WelcomeSearchFailure,
    ::testing::Values(FailureCase{"AppleMusicDown", true, false, false,
                                  "Sin respuesta de Apple Music", "Malamente — ROSALÍA"},
                      FailureCase{"DeezerDown", false, true, false, "Sin respuesta de Deezer",
                                  "Malamente — Rosalía"},
                      FailureCase{"BothDown", true, true, false,
                                  "Sin respuesta de Apple Music, Deezer", nullptr},
                      FailureCase{"NobodyListening", false, false, true,
                                  "Sin respuesta de Apple Music, Deezer", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WelcomeSearch, ACoverThatCannotBeDownloadedLeavesNoProjectAndSaysWhy) {
    testing::CatalogServer server;
    server.overrides["/covers/itunes/1440/3000x3000bb.png"] = testing::json("{}", 404);
    CatalogAddresses addresses(server);
    Window w(true, true);
    w.start();
    auto* dialog = search(w, "Malamente");
    ASSERT_TRUE(dialog);
    auto* hit = button(dialog, "Malamente — Rosalía");
    ASSERT_TRUE(hit);
    QTest::mouseClick(hit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.root->errorBanner()->isVisible(); }, 10000));
    EXPECT_TRUE(w.root->errorBanner()->text().contains("No se pudo descargar la portada (404)"))
        << w.root->errorBanner()->text().toStdString();
    EXPECT_FALSE(w.controller->state().project);
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Welcome);
}

}  // namespace
}  // namespace murafel
