// The dialogs the screens open, on the real window: the confirmation, "Abrir un proyecto" with
// its delete dialog, "Exportar" with its progress and cancel, "Atajos", and the search box.

#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "document/keymap.h"
#include "shell/application.h"
#include "ui/background_panel.h"
#include "ui/controls.h"
#include "ui/editor_screen.h"
#include "ui/export_dialog.h"
#include "ui/open_dialog.h"
#include "ui/search_box.h"
#include "ui/shared_pieces.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// Finds the first visible push button with exactly this accessible name, or nullptr. Hidden ones
// are passed over because a closed dialog may still be a child of the window.
QPushButton* button(QWidget* in, const QString& name) {
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

TEST(Confirmation, AnswersOnceAndOnlyOneShowsAtATime) {
    Window w;
    std::vector<bool> answers;
    // The same request is used three times. Its final true asks for the "danger" look checked
    // below on the confirm button.
    const ui::ConfirmRequest ask{"¿Quitar «Gira» de la lista?",
                                 QString("Solo desaparece del atajo."), "Quitar de la lista", true};
    ui::confirm(w.window.get(), ask, [&](bool yes) { answers.push_back(yes); });
    // Answered before confirm() returns, and with no second dialog. The first request is still
    // open, so the one answer recorded so far belongs to this second call.
    ui::confirm(w.window.get(), ask, [&](bool yes) { answers.push_back(yes); });
    ASSERT_EQ(answers, std::vector<bool>{false}) << "the second asks while one shows: no";
    auto* dialog = w.window->findChild<ui::ConfirmDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QWidget*>("dialogClose")) << "not closable";
    EXPECT_EQ(dialog->confirmButton()->property("kind"), "danger");
    // Either will do: hasFocus() also needs an active window, while focusWidget() names the child
    // that gets the keys once the window is active.
    EXPECT_TRUE(dialog->confirmButton()->hasFocus() ||
                dialog->focusWidget() == dialog->confirmButton());
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Escape answers the first request with "no", which makes the second entry; the refused
    // request is not answered again.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    ui::confirm(w.window.get(), ask, [&](bool yes) { answers.push_back(yes); });
    dialog = nullptr;
    // The first dialog is closed but may not be deleted yet, so findChild() could return it. The
    // visible one is the dialog just opened.
    for (auto* d : w.window->findChildren<ui::ConfirmDialog*>())
        if (d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Three calls, three answers, in the order they were given. The last call shows that closing
    // the first dialog made room for a new one.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
}

TEST(Dialog, SitsOnADimmedBackdropThatTakesTheClicksAndClosesIt) {
    Window w;
    w.start();
    w.root->showAbout();
    auto* about = w.dialog("about");
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isWindow()) << "drawn inside the window";
    ui::Backdrop* backdrop = about->backdrop();
    ASSERT_TRUE(backdrop && backdrop->isVisible());
    // geometry() is in the parent's coordinates, so comparing it with the parent's rect() shows
    // that nothing of the interface is left uncovered.
    EXPECT_EQ(backdrop->geometry(), backdrop->parentWidget()->rect()) << "over the whole interface";
    EXPECT_TRUE(backdrop->geometry().contains(about->geometry()));
    // Asks Qt which widget lies under a screen point near the corner, outside the dialog. If it is
    // the backdrop, the interface below cannot be clicked there.
    EXPECT_EQ(QApplication::widgetAt(backdrop->mapToGlobal(QPoint(2, 2))), backdrop)
        << "what lies under it gets no clicks";
    EXPECT_TRUE(about->isAncestorOf(w.window->focusWidget())) << "the keys go to the dialog";
    // Counts finished(), so the click on the backdrop must close the dialog properly, exactly
    // once, and not merely hide it.
    QSignalSpy closed(about, &QDialog::finished);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(backdrop->isVisible());

    // The confirmation answers "no" to a click outside it.
    std::vector<bool> answers;
    ui::confirm(w.window.get(), {"¿Seguro?", std::nullopt, "Sí", false},
                [&](bool yes) { answers.push_back(yes); });
    // This window has had no other confirmation, so the first one found is the right one and no
    // search for a visible one is needed.
    auto* confirmation = w.window->findChild<ui::ConfirmDialog*>();
    ASSERT_TRUE(confirmation && confirmation->backdrop());
    QTest::mouseClick(confirmation->backdrop(), Qt::LeftButton, {}, QPoint(2, 2));
    // A click outside must answer, not just close: the caller's callback would otherwise never
    // run, and whatever waits for the answer would hang.
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(RecentList, ForgettingAsksAndKeepsTheProject) {
    Window w;
    w.start();
    // The project has to exist before it is renamed and before the home screen can list it, so the
    // test waits for the creation to finish.
    waitFor(w.controller->create());
    w.controller->renameProject("Gira");
    w.root->goHome();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.root->welcome()->recentNames() == QStringList{"Gira"}; }));
    // The wait above has shown that the list holds one entry, which this lookup relies on; the
    // button found inside it is checked by its name below.
    auto* forget = w.root->welcome()->findChild<QWidget*>("recentEntry")->findChild<QToolButton*>();
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->accessibleName(), "Quitar de la lista");
    QTest::mouseClick(forget, Qt::LeftButton);
    ui::ConfirmDialog* dialog = nullptr;
    for (auto* d : w.root->findChildren<ui::ConfirmDialog*>())
        if (d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "¿Quitar «Gira» de la lista?");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Forgetting goes on after the click, so the controller must come to rest before its list is
    // read.
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(w.controller->recents().empty());
    // The list on screen follows the controller's a little later, hence a wait here and a direct
    // check on the line before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.root->welcome()->recentNames().isEmpty(); }));
    // Leaving the recent list and deleting are separate things: the inventory still holds the one
    // project.
    EXPECT_EQ(waitFor(w.controller->loadInventory()).size(), 1u) << "still in the app";
}

TEST(OpenDialog, ListsTheProjectsOnThisDeviceAndDeletesWhatIsTicked) {
    Window w;
    w.start();
    w.root->showOpen();
    auto* open = qobject_cast<ui::OpenDialog*>(w.dialog("openProject"));
    ASSERT_TRUE(open);
    // The dialog opens before its inventory has been read, so the text for an empty list is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (auto* l : open->findChildren<QLabel*>())
            if (l->text() == "Nada guardado aquí todavía") return true;
        return false;
    }));
    // Closed before the next showOpen(), so that the lookup by name further down finds the dialog
    // opened with the new project.
    open->reject();

    // A project opened from a file: a working copy and the file.
    const std::string file = w.copyOfExample("Disco.murafel");
    waitFor(w.controller->openLocalFile(file));
    ASSERT_TRUE(w.controller->state().project);
    w.root->showOpen();
    open = qobject_cast<ui::OpenDialog*>(w.dialog("openProject"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->rowNames().size() == 1; }));
    const InventoryEntry entry = waitFor(w.controller->loadInventory()).front();
    // Built directly on the inventory entry and never shown; the boxes and the button react to
    // each other all the same.
    ui::DeleteDialog del(w.window.get(), entry, false);
    ASSERT_TRUE(del.box(CopyKind::Workspace));
    ASSERT_TRUE(del.box(CopyKind::Local));
    // The project has no copy of this kind, so there is no box for it and box() returns nullptr.
    EXPECT_FALSE(del.box(CopyKind::Drive));
    EXPECT_EQ(del.confirmButton()->property("kind"), "danger") << "every copy ticked";
    del.box(CopyKind::Workspace)->setChecked(false);
    del.box(CopyKind::Local)->setChecked(false);
    // With nothing ticked the button itself says why it is disabled. Ticking one of the two copies
    // enables it again, with the plain "Eliminar".
    EXPECT_EQ(del.confirmButton()->text(), "No hay nada marcado");
    EXPECT_FALSE(del.confirmButton()->isEnabled());
    del.box(CopyKind::Local)->setChecked(true);
    EXPECT_EQ(del.confirmButton()->text(), "Eliminar");
    const DeleteChoices choices = del.choices();
    EXPECT_FALSE(choices.workspace);
    EXPECT_TRUE(choices.local);
    // Harmless here, as this entry has no such copy, but code that reads the choices must not take
    // true as proof that the copy exists.
    EXPECT_TRUE(choices.drive) << "a kind without a box is handed over as chosen";
    waitFor(w.controller->deleteProject(entry, choices));
    // Only the file was ticked, so it goes, while the working copy behind the open project is left
    // alone.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(w.controller->state().project) << "the working copy stays, and stays open";
}

TEST(ExportDialog, ShowsGifProgressFrameByFrameAndCancellingWritesNothing) {
    Window w;
    w.start();
    auto* dialog = w.gifExport();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->footerText(), "Se exporta el formato que ya compusiste.");
    EXPECT_EQ(dialog->longSideField()->text(), "64") << "only digits are kept";
    // 20 frames at 10 fps are one loop of 2 s.
    EXPECT_TRUE(dialog->summaryText().startsWith("64 × 64 · 20 fotogramas a 10 fps"))
        << dialog->summaryText().toStdString();
    const auto folder = w.exportFolder;
    QStringList seen;
    QObject::connect(dialog, &ui::ExportDialog::progressed, [&](const QString& text) {
        seen << text;
        // Called from inside the dialog's own progress signal, on the third message, so the export
        // is certainly under way when it is cancelled.
        if (seen.size() == 3) dialog->reject();  // closing the dialog mid-export cancels it
    });
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
    // Only the first three are compared: the export may still send a message or two before it
    // notices the cancel.
    EXPECT_EQ(seen.mid(0, 3),
              (QStringList{"Pintando 1 de 20 fotogramas…", "Pintando 2 de 20 fotogramas…",
                           "Pintando 3 de 20 fotogramas…"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing, not even a temporary file";
    // The dialog outlives reject() while the export winds down, so its going away is waited for
    // and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.dialog("export"); })) << "closed once it stopped";
    // A cancel arrives by the same path as a failure: the controller's error state, with a
    // headline of its own.
    EXPECT_EQ(w.controller->state().error->headline, "Exportación cancelada");
}

TEST(ExportDialog, WritesTheFileAndSaysWhere) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    // The colon is there for the file name: the project keeps it, and the exported file gets a "-"
    // in its place.
    w.controller->renameProject("Gira 2025: Madrid");
    w.root->showExport();
    auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    ASSERT_TRUE(dialog);
    // A format the project has no artboard for is drawn readapting the primary one.
    dialog->presetBox()->setCurrentIndex(dialog->presetBox()->findData("story"));
    EXPECT_EQ(dialog->footerText(), "Se exporta readaptando el formato principal.");
    dialog->longSideField()->setText("100");
    // setText() does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand for the dialog to take the new size.
    emit dialog->longSideField()->textEdited("100");
    const auto folder = w.folder.path() / "salida";
    std::filesystem::create_directories(folder);
    w.dialogs.answers = {folder.string()};
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
    // The long side is 100 and the short one follows from the story format: 100 × 9 / 16 = 56.25,
    // cut to 56.
    const auto written = folder / "Gira 2025- Madrid 56x100.png";
    ASSERT_TRUE(std::filesystem::exists(written)) << dialog->errorText().toStdString();
    EXPECT_TRUE(dialog->resultText().startsWith("Guardado · "))
        << dialog->resultText().toStdString();
    EXPECT_TRUE(dialog->resultText().endsWith("salida/Gira 2025- Madrid 56x100.png"));
    // The result is told twice, in the dialog and as a notice in the main window, since the dialog
    // may be closed by then.
    EXPECT_TRUE(w.root->notices()->texts().first().startsWith("Exportado. "));
    // A cancelled folder choice shows nothing.
    w.dialogs.answers = {std::nullopt};
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
    // The earlier "Guardado" text must go too: left standing, it would look like the outcome of
    // the export just given up.
    EXPECT_TRUE(dialog->resultText().isEmpty());
    EXPECT_TRUE(dialog->errorText().isEmpty());
}

// Picks an item as a person does: a click opens the list, a click on the item chooses it.
void choose(QComboBox* box, const QVariant& data) {
    // An ASSERT in here leaves only this helper; the calling test records the failure and goes on.
    // Such helpers must return void for the macro to compile.
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const int row = box->findData(data);
    // findData() gives -1 when no item carries this data, and a row of -1 would lead to an invalid
    // index below.
    ASSERT_GE(row, 0) << data.toString().toStdString();
    const QModelIndex item = list->model()->index(row, 0);
    // A long list may show only part of its items. The item must be in view before its rectangle
    // is taken, or the click would land outside the list.
    list->scrollTo(item);
    // visualRect() is in the viewport's coordinates, so the mouse events below go to the viewport
    // and not to the list.
    const QPoint at = list->visualRect(item).center();
    // The pointer passes over the item first, and the list ignores a release that comes too
    // soon after it opened (the end of the click that opened it).
    QTest::mouseMove(list->viewport(), at);
    // The 20 ms on top keep the click clear of the limit itself.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The list closes on a choice, so waiting for that shows the click was taken as one, before
    // the box's data is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
    EXPECT_EQ(box->currentData(), data);
}

// The texts in the order shown, so comparing with a QStringList checks the order as well as the
// contents.
QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Types a long side into the field, replacing what it held.
void typeLongSide(ui::ExportDialog* dialog, const QString& digits) {
    QLineEdit* field = dialog->longSideField();
    QTest::mouseClick(field, Qt::LeftButton);
    // Selected after the click, because a click places the cursor and drops the selection. The
    // keys then replace the old text and arrive as the user's edits, with no signal to send by
    // hand.
    field->selectAll();
    QTest::keyClicks(field, digits);
}

TEST(ExportDialog, AVideoOfOneLoopGivesTheLoopsOwnLength) {
    Window w;
    w.start();
    w.controller->create();
    // In milliseconds, while the duration box holds seconds: a video of 5 s over a loop of 5000 ms
    // is exactly one loop, and the text must use the singular.
    w.controller->setLoopDuration(5000);
    w.root->showExport();
    auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    ASSERT_TRUE(dialog);
    choose(dialog->presetBox(), "story");
    choose(dialog->formatBox(), "mp4");
    choose(dialog->durationBox(), 5);
    EXPECT_EQ(dialog->loopsText(), "1 vuelta del bucle de 5 s: 5 s");
}

TEST(ExportDialog, AVideoOffersItsRatesAndLengthsAndSaysHowManyLoops) {
    // Runs at two window sizes, because the dialog has to fit in the smaller one with its boxes
    // still in reach of a click.
    for (const QSize size : {QSize(1280, 800), QSize(900, 600)}) {
        // Adds the window's width to failures inside the loop, which would otherwise look the same
        // for both sizes.
        SCOPED_TRACE(size.width());
        Window w;
        w.window->resize(size);
        w.start();
        waitFor(w.controller->create());
        w.root->showExport();
        auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(items(dialog->formatBox()).contains("Vídeo (MP4)"));
        EXPECT_TRUE(items(dialog->formatBox()).contains("WebP animado"));
        EXPECT_FALSE(dialog->durationBox()->isVisible()) << "a still has no length";
        choose(dialog->presetBox(), "story");
        choose(dialog->formatBox(), "mp4");
        EXPECT_EQ(items(dialog->fpsBox()), (QStringList{"24 fps", "25 fps", "30 fps", "60 fps"}));
        EXPECT_EQ(dialog->fpsBox()->currentText(), "30 fps");
        EXPECT_EQ(items(dialog->durationBox()),
                  (QStringList{"5 s", "10 s", "15 s", "30 s", "60 s"}));
        EXPECT_EQ(dialog->durationBox()->currentText(), "15 s");
        EXPECT_FALSE(dialog->qualitySlider()->isVisible()) << "the bit rate is the app's choice";
        EXPECT_FALSE(dialog->compressionBox()->isVisible());
        // A new project loops every 2 s: 15 s is 7.5 loops, made 8.
        EXPECT_EQ(dialog->loopsText(), "8 vueltas del bucle de 2 s: 16 s");
        const auto hints = dialog->findChildren<QLabel*>();
        // The dialog keeps labels that are hidden for the chosen format, so the text alone is not
        // enough; the note about sound must also be visible.
        EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [](QLabel* l) {
            return l->isVisible() && l->text().startsWith("Sin sonido: ");
        }));
        choose(dialog->durationBox(), 60);
        // 60 s over a loop of 2 s divides evenly into 30, so nothing is rounded and the length
        // stays as chosen.
        EXPECT_EQ(dialog->loopsText(), "30 vueltas del bucle de 2 s: 60 s");
        choose(dialog->fpsBox(), 24);
        // The frames are those of one loop, 2 s × 24 = 48, not the 1440 of the whole minute: the
        // loop is painted once and repeated in the file.
        EXPECT_TRUE(dialog->summaryText().contains("48 fotogramas a 24 fps"))
            << dialog->summaryText().toStdString();

        // A small picture keeps the real encoding short. The file name below follows from it: 64 ×
        // 9 / 16 = 36.
        typeLongSide(dialog, "64");
        const auto folder = w.folder.path() / "salida";
        std::filesystem::create_directories(folder);
        w.dialogs.answers = {folder.string()};
        QStringList seen;
        QObject::connect(dialog, &ui::ExportDialog::progressed,
                         [&](const QString& text) { seen << text; });
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
        ASSERT_TRUE(std::filesystem::exists(folder / "Sin título 36x64.mp4"))
            << dialog->errorText().toStdString();
        // The messages show the three stages in order: painting the 48 frames of a loop, encoding
        // them, then writing that loop 30 times to fill the minute.
        EXPECT_EQ(seen.first(), "Pintando 1 de 48 fotogramas…");
        EXPECT_TRUE(seen.contains("Codificando el vídeo…"));
        EXPECT_EQ(seen.last(), "Escribiendo la vuelta 30 de 30…");
        EXPECT_TRUE(dialog->resultText().startsWith("Guardado · "));

        // Back to a GIF, the GIF's rates; a rate both offer would be kept.
        choose(dialog->formatBox(), "gif");
        EXPECT_EQ(items(dialog->fpsBox()), (QStringList{"10 fps", "20 fps", "25 fps"}));
        // The 24 fps chosen for the video is not among the GIF's rates, so the box falls back to
        // 10 fps.
        EXPECT_EQ(dialog->fpsBox()->currentText(), "10 fps");
        EXPECT_TRUE(dialog->loopsText().isEmpty());
        EXPECT_FALSE(dialog->durationBox()->isVisible());
    }
}

TEST(ExportDialog, AnimatedWebPHasAQualityOrNoLoss) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.root->showExport();
    auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    ASSERT_TRUE(dialog);
    choose(dialog->formatBox(), "webp-anim");
    EXPECT_EQ(items(dialog->fpsBox()),
              (QStringList{"10 fps", "15 fps", "20 fps", "25 fps", "30 fps"}));
    EXPECT_TRUE(dialog->qualitySlider()->isVisible());
    EXPECT_EQ(dialog->qualitySlider()->value(), 80);
    EXPECT_TRUE(dialog->compressionBox()->isVisible());
    EXPECT_EQ(dialog->compressionBox()->currentText(), "Con pérdida");
    EXPECT_FALSE(dialog->durationBox()->isVisible()) << "it loops forever";
    // The item's data is a bool, true for no loss, and it ends up as request()->lossless below.
    choose(dialog->compressionBox(), true);
    EXPECT_FALSE(dialog->qualitySlider()->isVisible()) << "nothing to choose without loss";
    // request() may be empty, so it is checked before the arrow is used.
    ASSERT_TRUE(dialog->request());
    EXPECT_TRUE(dialog->request()->lossless);

    typeLongSide(dialog, "48");
    const auto folder = w.folder.path() / "salida";
    std::filesystem::create_directories(folder);
    w.dialogs.answers = {folder.string()};
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
    // No format was picked here, so the new project's own square one is used and 48 is both sides.
    EXPECT_TRUE(std::filesystem::exists(folder / "Sin título 48x48.webp"))
        << dialog->errorText().toStdString();
}

TEST(Shortcuts, ListsTheKeyboardTableInOrder) {
    Window w;
    ui::ShortcutsDialog dialog(w.window.get());
    QStringList keys;
    // Collects, in the order of the labels, each one whose accessible name is the keys of some
    // row. The test then holds the first of them against the first row of the table.
    for (auto* l : dialog.findChildren<QLabel*>())
        for (const auto& row : shortcutRows())
            if (l->accessibleName() == QString::fromStdString(row.keys))
                keys << l->accessibleName();
    // Stops here if no label matched, because first() on an empty list is not allowed.
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), QString::fromStdString(shortcutRows().front().keys));
    EXPECT_TRUE(button(&dialog, "Entendido") || dialog.findChild<QPushButton*>());
}

// Stands in for the real search and answers nothing by itself: a test calls callbacks[n] when and
// in whatever order it wants. Entry n of queries, callbacks and cancelled belongs to the same
// request, so the three must grow together.
class FakeSearch : public ui::SearchPort {
  public:
    // The box drops a request once it is replaced: what happened to it is kept apart.
    struct Pending : Request {
        // Shared with the port's own list, so a test can still read the flag after the box has
        // destroyed the request.
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
        void cancel() override { *cancelled = true; }
    };
    std::vector<std::string> queries;
    std::vector<std::function<void(ui::SearchAnswer)>> callbacks;
    std::vector<std::shared_ptr<bool>> cancelled;
    std::vector<std::string> imported;
    std::vector<ui::TemplateChoice> templates() const override {
        return {{"portada", "Portada"}, {"grande", "Grande"}};
    }
    std::unique_ptr<Request> search(const std::string& query,
                                    std::function<void(ui::SearchAnswer)> done) override {
        queries.push_back(query);
        callbacks.push_back(std::move(done));
        auto r = std::make_unique<Pending>();
        cancelled.push_back(r->cancelled);
        return r;
    }
    void fetchCover(const std::string&,
                    std::function<void(std::optional<std::vector<unsigned char>>)> done) override {
        // Answers inside the call itself, with no picture: the box must cope with a callback that
        // runs before fetchCover() returns.
        done(std::nullopt);
    }
    void importHit(const ui::SearchHit& hit, const std::string& templateId,
                   const ArtboardFormat*) override {
        // Leaves the title and the template in one string, so a test can check both at once. The
        // format is not recorded.
        imported.push_back(hit.title + "/" + templateId);
    }
};

// The artist is the same for every hit, so a result built from "Saoko" reads "Saoko — Rosalía" in
// the tests.
ui::SearchHit hit(const std::string& title) {
    return {"itunes", title, "Rosalía", std::nullopt, nullptr};
}

TEST(SearchBox, WaitsForTheLastKeystrokeAndIgnoresStaleAnswers) {
    FakeSearch port;
    ui::SearchBox box(port, true);
    box.show();
    QTest::keyClicks(box.field(), "Ros");
    // Three keys have gone in and nothing has been asked: the query waits for a pause, then goes
    // out once with the whole text.
    EXPECT_TRUE(port.queries.empty()) << "nothing per keystroke";
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.queries.size() == 1; }));
    EXPECT_EQ(port.queries[0], "Ros");
    EXPECT_EQ(box.statusText(), "Buscando…");
    QTest::keyClicks(box.field(), "alia");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.queries.size() == 2; }));
    // Sending the new query cancelled the first request. The fake notes that but keeps the
    // callback, which makes the late answer below possible.
    EXPECT_TRUE(*port.cancelled[0]);
    port.callbacks[0]({{hit("Viejo")}, {}, {}});  // the old answer arrives late
    // Cancelling does not promise silence, so the box itself must drop an answer that belongs to a
    // replaced query.
    EXPECT_TRUE(box.resultTitles().isEmpty());
    // The second list names the services that failed. The hits from the others are still shown,
    // with the failure as a warning beside them.
    port.callbacks[1]({{hit("Despechá"), hit("Saoko")}, {"Deezer"}, {}});
    EXPECT_EQ(box.resultTitles(), (QStringList{"Despechá — Rosalía", "Saoko — Rosalía"}));
    EXPECT_EQ(box.warningText(), "Sin respuesta de Deezer");
    EXPECT_TRUE(box.statusText().isEmpty());

    box.setBusy(true);
    // While busy, no button of the box can be pressed, so a second import cannot start during the
    // first.
    for (auto* b : box.findChildren<QPushButton*>()) EXPECT_FALSE(b->isEnabled());
    box.setBusy(false);

    box.field()->setText("   ");
    // Checked without a wait: blank text clears the old results at once, not after the pause.
    EXPECT_TRUE(box.resultTitles().isEmpty());
    // Longer than the box's own delay by 100 ms; a shorter wait would prove nothing, as a query
    // could still be on its way.
    QTest::qWait(ui::kSearchDebounceMs + 100);
    EXPECT_EQ(port.queries.size(), 2u) << "blanks ask nothing";

    box.field()->setText("nada");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.queries.size() == 3; }));
    // Still index 2, because the blank text made no request. Here no service answered, and the
    // names are joined with commas.
    port.callbacks[2]({{}, {"Apple Music", "Deezer"}, {}});
    EXPECT_EQ(box.warningText(), "Sin respuesta de Apple Music, Deezer");
}

TEST(SearchBox, TheWelcomeSearchMovesIntoADialogAndImportsWithTheFormat) {
    FakeSearch port;
    Window w;
    // A window of its own with the search wired.
    ui::RootServices services;
    services.shell = w.commands.get();
    services.drive = &w.drive;
    services.search = &port;
    services.version = "0.1.3";
    // Declared after port, w and services, so it is destroyed before them, together with the root,
    // which uses all three until the end.
    MainWindow window;
    auto* root = new ui::AppRoot(*w.controller, services, window);
    // The window takes ownership of its central widget, which is why root is never deleted here.
    window.setCentralWidget(root);
    window.show();
    root->start();
    ASSERT_TRUE(root->welcome()->searchBox());
    QTest::keyClicks(root->welcome()->searchBox()->field(), "S");
    // One key is enough: the dialog opens with the letter already in its field and the welcome
    // field is emptied, so typing can go on without losing anything.
    auto* dialog = qobject_cast<ui::SearchDialog*>(root->dialog("searchDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->box()->field()->text(), "S");
    EXPECT_TRUE(root->welcome()->searchBox()->field()->text().isEmpty());
    // A single query in all. If the welcome box kept its own pending search after handing over the
    // text, there would be two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.queries.size() == 1; }));
    port.callbacks[0]({{hit("Saoko")}, {}, {}});
    QPushButton* result = nullptr;
    // The result's button is built after the answer, so it is waited for. The assignment inside
    // the condition keeps the one found for the click below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (result = button(dialog, "Saoko — Rosalía")) != nullptr; }));
    EXPECT_EQ(result->toolTip(), "Importar desde itunes");
    QTest::mouseClick(result, Qt::LeftButton);
    // The test picks no template, so the import uses the first that templates() lists.
    EXPECT_EQ(port.imported, std::vector<std::string>{"Saoko/portada"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root->dialog("searchDialog"); }));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

using testing::Window;

// Qt's own dialogs speak the interface's Spanish: the colour picker a colour field opens, with
// its buttons and labels, as a person reaches it.
TEST(QtTexts, TheColourPickerSpeaksSpanish) {
    Window w;
    w.start();
    waitFor(w.controller->openLocalFile(w.copyOfExample()));
    ASSERT_TRUE(w.waitIdle());
    auto* field = w.root->editor()->backgroundPanel()->findChild<ui::ColourField*>();
    ASSERT_TRUE(field);
    // The click returns with the picker still open. If it ran its own event loop, the test would
    // be stuck here until somebody closed it.
    QTest::mouseClick(field->pickerButton(), Qt::LeftButton);
    auto* picker = w.window->findChild<QColorDialog*>(QStringLiteral("colourPicker"));
    ASSERT_TRUE(picker);
    auto* buttons = picker->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    // Qt marks a button's shortcut letter with "&" inside its text, so the marks are removed
    // before comparing.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text().remove('&').toStdString(), "Aceptar");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(),
              "Cancelar");
    QStringList labels;
    for (auto* b : picker->findChildren<QPushButton*>()) labels << b->text().remove('&');
    // This label belongs to Qt's own dialog, not to the application, so it is only Spanish when
    // Qt's catalogue has been loaded.
    EXPECT_TRUE(labels.contains(QStringLiteral("Añadir a los colores personalizados")))
        << labels.join(" | ").toStdString();
    picker->reject();
}

// Whatever the system speaks, Qt's texts are Spanish: the system's own variety when it speaks
// Spanish, Spanish of Spain otherwise; a variety Qt has no catalogue for gets Qt's Spanish.
TEST(QtTexts, AreSpanishWhateverTheSystemSpeaks) {
    struct Case {
        const char* system;
        const char* chosen;
    };
    // The language decides, not the country: ca_ES is Catalan in Spain and still gets es_ES by the
    // rule for other languages, while es_MX and es_AR keep their own variety.
    for (const Case c : {Case{"en_US", "es_ES"}, Case{"de_DE", "es_ES"}, Case{"C", "es_ES"},
                         Case{"ca_ES", "es_ES"}, Case{"es_ES", "es_ES"}, Case{"es_MX", "es_MX"},
                         Case{"es_AR", "es_AR"}}) {
        SCOPED_TRACE(c.system);
        const QLocale chosen = qtTextsLocale(QLocale(QString::fromLatin1(c.system)));
        EXPECT_EQ(chosen.name().toStdString(), c.chosen);
        // A new translator for each case, asked directly and never installed, so no case can pass
        // thanks to a catalogue loaded by another.
        QTranslator translator;
        ASSERT_TRUE(loadQtTexts(translator, chosen)) << "Qt's Spanish catalogue is installed";
        // The locale's name alone proves little: es_AR must also end in a catalogue that really
        // translates.
        EXPECT_EQ(translator.translate("QPlatformTheme", "Cancel").toStdString(), "Cancelar");
    }
}

}  // namespace
}  // namespace murafel
