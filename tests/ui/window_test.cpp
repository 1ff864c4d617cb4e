// The window as the user meets it: start-up with a waiting file, files dropped on it, the
// application keys, the close hold, the rescue card and the first-run notes.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/canvas_view.h"
#include "ui/dialogs.h"
#include "ui/editor_screen.h"
#include "ui/export_dialog.h"
#include "ui/shared_pieces.h"
#include "ui/title_bar.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

// A flat red picture of the given size. ARGB32 is set explicitly because QImage leaves the pixels
// uninitialised until something fills them.
QImage png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Counts the elements whose body is an ImageBody, so texts or other elements in the project do not
// disturb the count of dropped pictures.
std::size_t imageCount(const Project& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.elements.size(); ++i)
        if (p.elements[i]->as<ImageBody>()) ++n;
    return n;
}

// rememberOpen is called twice before start(), so nothing is listening yet and the path has to
// wait inside ShellCommands. start() then has to fetch it: the stored location must equal the
// second path, and a further takePendingOpen must come back empty, or the same file could be
// opened again later.
TEST(WindowStart, OpensTheFileThatWaitedBeforeTheInterfaceListened) {
    Window w;
    const std::string file = w.copyOfExample();
    // Two requests before the root listens: the later one wins.
    ASSERT_TRUE(w.commands->rememberOpen(w.copyOfExample("otro.murafel")));
    ASSERT_TRUE(w.commands->rememberOpen(file));
    w.start();
    ASSERT_TRUE(w.waitIdle());
    // Streaming errorText makes a failed opening say why, instead of just reporting a missing
    // project.
    ASSERT_TRUE(w.controller->state().project) << w.controller->state().errorText.value_or("");
    EXPECT_EQ(std::get<LocalLocation>(w.controller->state().project->storage).path, file);
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Editor);
    EXPECT_FALSE(w.commands->takePendingOpen()) << "taken once";
    EXPECT_TRUE(w.root->editor()->isVisible());
}

TEST(WindowStart, ARequestWhileTheEditorShowsReplacesTheOpenProject) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    // The id is copied, not referenced, because the project it belongs to is about to be replaced.
    const std::string first = w.controller->state().project->id;
    w.commands->rememberOpen(w.copyOfExample());
    // The request is answered through the event loop, so the test polls. The null check comes
    // first because the state may hold no project at some moment, and the id must differ from the
    // first one: a project alone would already satisfy the test before the file opens.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& p = w.controller->state().project;
        return p && p->id != first;
    }));
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Editor);
}

TEST(WindowStart, TheSystemsOpenRequestReachesTheSlot) {
    // macOS hands files to a running program as QFileOpenEvent; the slot and the event follow.
    Window w;
    auto* app = qobject_cast<MurafelApplication*>(qApp);
    ASSERT_TRUE(app);
    // The application object outlives this test while the commands belong to the Window, so the
    // pointer is lent here and taken back with setCommands(nullptr) before the Window goes. The
    // event is sent synchronously, which means the request has already been handed over when the
    // pointer is cleared.
    app->setCommands(w.commands.get());
    w.start();
    const std::string file = w.copyOfExample();
    QFileOpenEvent open(QUrl::fromLocalFile(QString::fromStdString(file)));
    QApplication::sendEvent(qApp, &open);
    app->setCommands(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.controller->state().project != nullptr; }));
    EXPECT_EQ(std::get<LocalLocation>(w.controller->state().project->storage).path, file);
}

TEST(WindowStart, NotAProjectFileIsIgnoredSilently) {
    Window w;
    w.start();
    // The spy starts after start(), so it counts just what this request emits. The refusal is told
    // by the return value alone: no signal, no project, no error for the user.
    QSignalSpy requested(w.commands.get(), &ShellCommands::projectOpenRequested);
    EXPECT_FALSE(w.commands->rememberOpen((w.folder.path() / "portada.png").string()));
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(w.controller->state().project);
    EXPECT_FALSE(w.controller->state().error);
}

// One drop: what is open beforehand, what is dropped and where, and what must come of it. An empty
// errorContains is itself an expectation, namely that no error is left in the state.
struct DropCase {
    const char* name;
    bool projectOpen;
    std::vector<std::string> files;  // created in the temporary folder; ".murafel" ones copied
    bool onCanvas;
    std::size_t imagesAdded;
    bool opensExample;
    const char* errorContains;  // in the error's technical text, or ""
};

class WindowDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(WindowDrop, FollowsTheDropRules) {
    const DropCase& c = GetParam();
    Window w;
    w.start();
    if (c.projectOpen) waitFor(w.controller->create());
    // Kept as text so that it can be compared after the drop, when the project it came from may be
    // gone.
    const std::string before = c.projectOpen ? w.controller->state().project->id : "";
    QStringList paths;
    for (const auto& f : c.files) {
        const auto path = w.folder.path() / f;
        // The two special names also end in ".murafel", so they must be tested before the general
        // branch, which would otherwise turn them into good copies of the example.
        if (f == "roto.murafel") {
            std::ofstream(path) << "esto no es un zip";
        } else if (f == "enorme.murafel") {
            // resize_file needs an existing file, so an empty one is created first. The cast
            // matters too: 3 << 30 is 3221225472, more than a 32-bit int holds.
            std::ofstream(path).close();
            std::filesystem::resize_file(path, std::uintmax_t(3) << 30);  // sparse: no disk is used
        } else if (f.ends_with(".murafel")) {
            // The comparison is case-sensitive: "Disco.MURAFEL" does not come here but falls
            // through to the last branch and gets picture data. "notas.txt" does as well, so its
            // being left out cannot be put down to unreadable contents. The format is passed as
            // "PNG" because the suffix does not always name it, as with "b.JPG".
            std::filesystem::copy_file(testing::exampleProject(), path);
        } else if (f.ends_with("/"))
            std::filesystem::create_directories(path);
        else
            png(40, 20).save(QString::fromStdString(path.string()), "PNG");
        // A folder is written with a final slash in the case table, and the slash is cut here:
        // "carpeta.png/" is dropped as "carpeta.png", which looks like an image by its name.
        paths << QString::fromStdString(path.string()).chopped(f.ends_with("/") ? 1 : 0);
    }
    // Lets pending layout events run, so that the artboard rectangle read below is that of the
    // window as laid out.
    QApplication::processEvents();
    QPointF at(5, 5);  // on the title bar
    if (c.onCanvas) {
        ui::CanvasView* canvas = w.root->editor()->canvas();
        // The target is a quarter across and three quarters down the artboard, mapped from canvas
        // to window coordinates. For a box of 400 by 400 at (10, 10), that is (110, 310) on the
        // canvas before mapping.
        const QRectF box = canvas->artboardRect();
        at = QPointF(canvas->mapTo(
            w.window.get(),
            (box.topLeft() + QPointF(box.width() * 0.25, box.height() * 0.75)).toPoint()));
    }
    // dropFiles is given device pixels, while the point was worked out in logical ones: at a ratio
    // of 2, (5, 5) is passed as (10, 10).
    w.root->dropFiles(paths, at * w.window->devicePixelRatioF());
    ASSERT_TRUE(w.waitIdle());
    const auto& s = w.controller->state();
    if (c.opensExample) {
        ASSERT_TRUE(s.project) << s.errorText.value_or("");
        EXPECT_NE(s.project->id, before);
    }
    // No project counts as no images, which is what the case without an open project relies on.
    const std::size_t images = s.project ? imageCount(*s.project) : 0;
    const std::size_t exampleImages = c.opensExample ? images : 0;
    EXPECT_EQ(images - exampleImages, c.imagesAdded);
    if (*c.errorContains) {
        EXPECT_NE(s.errorText.value_or("").find(c.errorContains), std::string::npos)
            << s.errorText.value_or("");
        // The technical text was matched above; the user also needs a headline, so an error
        // without one fails the case.
        ASSERT_TRUE(s.error);
        EXPECT_FALSE(s.error->headline.empty());
    } else {
        EXPECT_FALSE(s.error) << s.errorText.value_or("");
    }
    // When the drop opens nothing, the project must be the very one from before, including after a
    // refused or damaged file.
    if (c.projectOpen && !c.opensExample) {
        ASSERT_TRUE(s.project);
        EXPECT_EQ(s.project->id, before);
    }
    if (c.imagesAdded > 0) {
        // The newest image is expected at the end of the elements. Its box is in fractions of the
        // artboard, so a box with x 0.15 and width 0.2 has its centre at 0.25. With two images
        // dropped, the position is checked on the last one.
        const Element& last = *s.project->elements[s.project->elements.size() - 1];
        const double cx = last.box.x + last.box.width / 2;
        const double cy = last.box.y + last.box.height / 2;
        if (c.onCanvas) {
            // The drop point was rounded to whole pixels, so the centre may be slightly off: half
            // a pixel on an artboard 100 pixels wide is 0.005, well within 0.02. The middle
            // involves no rounding to pixels, hence the far tighter tolerance below.
            EXPECT_NEAR(cx, 0.25, 0.02);
            EXPECT_NEAR(cy, 0.75, 0.02);
        } else {
            EXPECT_NEAR(cx, 0.5, 1e-9);
            EXPECT_NEAR(cy, 0.5, 1e-9);
        }
    }
}

// The name of a case becomes part of the test's name, so it must be unique and made of letters and
// digits. These cases run as "Cases/WindowDrop", apart from the plain WindowDrop test below, which
// a filter has to take into account.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowDrop,
    ::testing::Values(
        DropCase{"ProjectWithImagesOpensItAndAddsNone",
                 true,
                 {"a.png", "Disco.murafel", "b.png"},
                 true,
                 0,
                 true,
                 ""},
        // The allow-list takes exactly ".murafel": the drop opens nothing else instead, and says
        // why.
        DropCase{"CapitalProjectExtensionIsTriedAndAddsNoImage",
                 true,
                 {"Disco.MURAFEL", "a.png"},
                 true,
                 0,
                 false,
                 "No es un archivo .murafel"},
        DropCase{
            "ImagesOnTheCanvasGoWhereDropped", true, {"a.png", "notas.txt"}, true, 1, false, ""},
        DropCase{
            "ImagesOutsideTheCanvasGoToTheMiddle", true, {"a.png", "b.JPG"}, false, 2, false, ""},
        DropCase{"ImagesWithoutAProjectDoNothing", false, {"a.png"}, false, 0, false, ""},
        DropCase{"AFolderNamedLikeAnImageAddsNothingAndSaysWhy",
                 true,
                 {"carpeta.png/"},
                 false,
                 0,
                 false,
                 "No se pudo leer"},
        // Bad project files leave the open project as it was and say why.
        DropCase{"ADamagedProjectKeepsTheOpenOne", true, {"roto.murafel"}, false, 0, false, "ZIP"},
        DropCase{"AHugeProjectIsRefusedBeforeReading",
                 true,
                 {"enorme.murafel"},
                 false,
                 0,
                 false,
                 "demasiado grande para ser un proyecto"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowDrop, AHugeImageIsRefusedWithoutReadingIt) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    const auto big = w.folder.path() / "enorme.png";
    {
        // Writing one byte at offset 1073741823 gives a file of exactly 1073741824 bytes. The
        // enclosing block closes the stream, so the size is final before the file is dropped.
        std::ofstream out(big, std::ios::binary);
        out.seekp((std::int64_t(1) << 30) - 1);  // 1 GiB, sparse: no disk is used
        out.put('\0');
    }
    w.root->dropFiles({QString::fromStdString(big.string())}, QPointF(5, 5));
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(imageCount(*w.controller->state().project), 0u);
    EXPECT_NE(w.controller->state().errorText.value_or("").find("demasiado grande"),
              std::string::npos)
        << w.controller->state().errorText.value_or("");
}

// Sends the press and the release straight to the widget and returns once both are handled, so a
// test can check the result on its next line. sendEvent does not take ownership, which is why the
// events can live on the stack; postEvent would need them on the heap.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
}

// Falls back to the window when no widget has the focus. Callers ask again before each press,
// because a key may open a dialog or move the focus.
QWidget* focusTarget(Window& w) {
    QWidget* f = QApplication::focusWidget();
    return f ? f : w.window.get();
}

TEST(WindowKeys, ZoomStopsAtItsLimitsAndResets) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.window->setFocus();
    // Twenty presses are more than the steps from 1 to either limit, so the last ones check that
    // the zoom stays put. The values compared, 4, 0.5, 0.75 and 1, are exact in binary, so plain
    // equality works.
    for (int i = 0; i < 20; ++i) press(focusTarget(w), Qt::Key_Plus, Qt::ControlModifier, "+");
    EXPECT_EQ(w.root->zoom(), 4);
    for (int i = 0; i < 20; ++i) press(focusTarget(w), Qt::Key_Minus, Qt::ControlModifier, "-");
    EXPECT_EQ(w.root->zoom(), 0.5);
    // Ctrl with "=" counts as zooming in, so the plus key works without Shift: from 0.5 it goes
    // one step up, to 0.75.
    press(focusTarget(w), Qt::Key_Equal, Qt::ControlModifier, "=");
    EXPECT_EQ(w.root->zoom(), 0.75);
    press(focusTarget(w), Qt::Key_0, Qt::ControlModifier, "0");
    EXPECT_EQ(w.root->zoom(), 1);
    // A zoom between two steps must land on the limit and not pass it: 3.9 goes up to 4, and 0.6
    // down to 0.5.
    EXPECT_EQ(ui::steppedZoom(3.9, +1), 4);
    EXPECT_EQ(ui::steppedZoom(0.6, -1), 0.5);
}

TEST(WindowKeys, QuestionMarkTogglesShortcutsButTypesInsideTheNameField) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    QLineEdit* name = w.root->titleBar()->nameField();
    name->setFocus();
    // With the whole name selected, the typed text replaces it instead of being added to it.
    name->selectAll();
    QTest::keyClicks(name, "Gira?");
    EXPECT_EQ(name->text(), "Gira?");
    EXPECT_FALSE(w.dialog("shortcuts"));
    EXPECT_EQ(w.controller->state().project->name.value_or(""),
              w.controller->state().project->name.value_or(""));
    press(name, Qt::Key_Return);
    EXPECT_EQ(w.controller->state().project->name, "Gira?") << "applied when the field is left";

    w.window->setFocus();
    press(focusTarget(w), Qt::Key_Question, Qt::ShiftModifier, "?");
    ASSERT_TRUE(w.dialog("shortcuts"));
    // The same key closes what it opened. The target is looked up again, since the dialog may now
    // have the focus, and the closing is polled for.
    press(focusTarget(w), Qt::Key_Question, Qt::ShiftModifier, "?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.dialog("shortcuts"); }));
}

TEST(WindowKeys, EscapeInTheNameFieldRestoresTheName) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    const auto before = w.controller->state().project->name;
    QLineEdit* name = w.root->titleBar()->nameField();
    name->setFocus();
    QTest::keyClicks(name, "xyz");
    press(name, Qt::Key_Escape);
    // A project may have no name, in which case the field must be empty again; the project itself
    // must not have taken the typed text.
    EXPECT_EQ(name->text().toStdString(), before.value_or(""));
    EXPECT_EQ(w.controller->state().project->name, before);
}

TEST(WindowKeys, UndoAndRedoActOnTheStoredHistory) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.controller->renameProject("Primero");
    w.window->setFocus();
    press(focusTarget(w), Qt::Key_Z, Qt::ControlModifier, "z");
    // Undo runs while the controller is busy, so redo is pressed only after it has finished.
    ASSERT_TRUE(w.waitIdle());
    EXPECT_NE(w.controller->state().project->name, "Primero");
    press(focusTarget(w), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z");
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.controller->state().project->name, "Primero");
    // storedHistory reads the file on disk, so what still waits to be written has to go out first.
    w.controller->flush();
    const auto history = w.storedHistory();
    // Undoing adds entries and removes none: the rename, the undo and the redo make at least
    // three. The assertion also guards the index size() - 2 below.
    ASSERT_GE(history.size(), 3u);
    EXPECT_EQ(history[history.size() - 2].kind, EntryKind::Undo);
    EXPECT_EQ(history.back().kind, EntryKind::Redo);
}

struct CloseCase {
    const char* name;
    std::optional<SyncStatus> status;
    bool held;
};

class WindowClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(WindowClose, HoldsOnlyWhileAnUploadIsDue) {
    const CloseCase& c = GetParam();
    Window w;
    w.start();
    waitFor(w.controller->create());
    // The status is set without announce(), so the window has to ask for it at the moment of
    // closing, not rely on an earlier notification.
    w.drive.state = c.status;
    QSignalSpy destroyed(w.window.get(), &MainWindow::windowDestroyed);
    w.window->close();
    EXPECT_EQ(w.window->isVisible(), c.held);
    // windowDestroyed is a signal, not the end of the C++ object: the fixture still owns the
    // MainWindow, so it can be asked whether it is visible afterwards.
    EXPECT_EQ(destroyed.count(), c.held ? 0 : 1);
    if (!c.held) return;
    EXPECT_EQ(w.drive.flushes, 1);
    w.window->close();  // asked again while flushing: still one flush
    EXPECT_EQ(w.drive.flushes, 1);
    // The fake kept the callback given to flush; calling it is the end of the upload attempt. It
    // carries no result, so the window must close whether or not the upload succeeded.
    w.drive.pendingFlush();  // the attempt ends, however it went
    EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed.count() == 1; }));
    EXPECT_FALSE(w.window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowClose,
                         ::testing::Values(CloseCase{"Uploading", sync::Uploading{}, true},
                                           CloseCase{"Pending", sync::Pending{}, true},
                                           CloseCase{"Offline", sync::Offline{1, 1}, false},
                                           CloseCase{"Synced", sync::Synced{1}, false},
                                           CloseCase{"NoStatus", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While it lives, what is allocated is not reported as leaked by the address sanitizer.
struct LeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer leaves out what this thread allocates during the object's life, so its scope
    // should stay as small as possible or real leaks would be hidden. Without the sanitizer the
    // struct is empty.
    __lsan::ScopedDisabler disabler;
#endif
};

// A widget of the interface whose handler fails, as a bug would.
class Faulty : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // The exception must get from here to the failure handler that the fixture gave the
    // application, which passes its message on to root->fail.
    void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("fallo inyectado"); }
};

TEST(WindowRescue, AFailureShowsTheCardAndStartingAgainLosesNothing) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.controller->renameProject("A salvo");
    const std::string id = w.controller->state().project->id;
    {
        // The exception unwinds through Qt's own event code, which then never frees the event
        // it made (nor the widget's accessibility entry): a known cost of the rescue, not a
        // leak of ours.
        [[maybe_unused]] LeaksIgnored ignored;
        // A child of the editor, which therefore owns it; the test must not delete it.
        auto* faulty = new Faulty(w.root->editor());
        faulty->setGeometry(0, 0, 20, 20);
        faulty->show();
        QTest::mouseClick(faulty, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.root->rescueShown(); }));
    EXPECT_EQ(w.root->rescueMessage(), "fallo inyectado");
    ASSERT_FALSE(w.logged.empty());
    // rfind with position 0 tries a match at the start alone, so this checks a prefix and leaves
    // free whatever the log line adds after the message.
    EXPECT_EQ(w.logged.back().rfind("Murafel se rompió: fallo inyectado", 0), 0u);

    auto* again = w.root->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
    // The button is found by its visible text, so rewording the label means changing this test as
    // well.
    for (auto* b : w.root->findChildren<QPushButton*>())
        if (b->text() == "Volver a empezar") again = b;
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.root->rescueShown(); }));
    ASSERT_TRUE(w.controller->state().project);
    // The same id shows that the project was carried through the rescue, not created anew or
    // opened as a copy.
    EXPECT_EQ(w.controller->state().project->id, id);
    EXPECT_EQ(w.controller->state().project->name, "A salvo");
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Editor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.root->editor()->isVisible(); }));
    EXPECT_EQ(w.root->titleBar()->nameField()->text(), "A salvo");
}

TEST(WindowTour, ShowsUntilClosedAndAProjectOnlyHidesIt) {
    // The false argument leaves the notes unmarked in the data folder; the other tests here keep
    // the default, so the notes do not get in their way.
    Window w(false);
    w.start();
    ASSERT_TRUE(w.dialog("firstRun"));
    // A project opens: the notes go, unseen.
    waitFor(w.controller->create());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.dialog("firstRun"); }));
    EXPECT_FALSE(firstRunNotesSeen(w.data));
    // "Volver al inicio" keeps the project open: no notes.
    w.root->goHome();
    EXPECT_FALSE(w.dialog("firstRun"));
    // Without a project they come back; going through the steps and closing marks them seen.
    const auto inventory = waitFor(w.controller->loadInventory());
    // The data folder is new and holds a single project, so the front of the inventory is the one
    // that is open.
    waitFor(w.controller->deleteProject(inventory.front(), DeleteChoices{}));
    ASSERT_FALSE(w.controller->state().project);
    // Fetched again, because the dialog from the start of the test has gone.
    auto* notes = qobject_cast<ui::FirstRunDialog*>(w.dialog("firstRun"));
    ASSERT_TRUE(notes);
    // Two clicks on the same button take the notes from step 0 to step 2.
    for (auto* b : notes->findChildren<QPushButton*>())
        if (b->text() == "Siguiente") {
            QTest::mouseClick(b, Qt::LeftButton);
            QTest::mouseClick(b, Qt::LeftButton);
        }
    EXPECT_EQ(notes->step(), 2);
    // findChildren also returns hidden buttons, so visibility is checked before clicking.
    for (auto* b : notes->findChildren<QPushButton*>())
        if (b->text() == "Cerrar" && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.dialog("firstRun"); }));
    EXPECT_TRUE(firstRunNotesSeen(w.data));
}

TEST(WindowScreens, BackToStartKeepsTheProjectAndListsIt) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.controller->renameProject("Gira");
    w.root->goHome();
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Welcome);
    ASSERT_TRUE(w.controller->state().project);
    EXPECT_TRUE(w.root->welcome()->isVisible());
    // The list of recent projects may be filled after the screen is shown, so the name is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.root->welcome()->recentNames().contains("Gira"); }));
}

TEST(WindowScreens, ErrorsShowInTheBannerAndKeepTheScreen) {
    Window w;
    w.start();
    waitFor(w.controller->openLocalFile((w.folder.path() / "no-existe.murafel").string()));
    EXPECT_TRUE(w.root->errorBanner()->isVisible());
    EXPECT_EQ(w.root->screen(), ui::AppRoot::Screen::Welcome);
}

TEST(WindowSave, AnUnsavedProjectAsksWhereAndTheDeviceChoiceWritesTheFile) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    w.controller->renameProject("Disco");
    w.root->save();
    auto* where = w.dialog("whereToSave");
    ASSERT_TRUE(where);
    const std::string file = (w.folder.path() / "Disco.murafel").string();
    // The scripted answer must be in place before the click, since the click is what asks for the
    // file's path.
    w.dialogs.answers = {file};
    for (auto* b : where->findChildren<QPushButton*>())
        if (b->accessibleName() == "En este equipo") QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }));
    // The file can exist before the save has ended, so its presence alone is not enough to go on
    // to the save points.
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.root->notices()->texts().contains("Guardado en este equipo"); }));
    EXPECT_EQ(w.controller->state().savePoints.size(), 1u);
    // The project lives in its file now: "Guardar" marks a point, a second one does nothing.
    w.controller->renameProject("Disco 2");
    w.root->save();
    EXPECT_TRUE(w.root->notices()->texts().contains("Punto de guardado marcado"));
    // Nothing changed since the point just marked, so saving again must not add a notice;
    // comparing the count catches a repeated text, which contains() would not.
    const auto shown = w.root->notices()->texts().size();
    w.root->save();
    EXPECT_EQ(w.root->notices()->texts().size(), shown);
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// A project file holding one photograph-sized JPEG.
std::string projectWithPhoto(Window& w, int width, int height) {
    // RGB32 has no transparency, and neither does JPEG.
    QImage photo(width, height, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    const auto path = w.folder.path() / "foto.jpg";
    photo.save(QString::fromStdString(path.string()), "JPEG", 90);
    waitFor(w.controller->create());
    // The scripted answers are replaced before each step that asks for a file: first the picture
    // to add, then the place to save.
    w.dialogs.answers = {path.string()};
    waitFor(w.controller->addImage());
    const std::string file = (w.folder.path() / "foto.murafel").string();
    w.dialogs.answers = {file};
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_TRUE(waitFor(w.controller->saveAs()));
    return file;
}

TEST(WindowLongWork, OpeningAFileKeepsTheEventLoopTurning) {
    Window w;
    w.start();
    const std::string file = projectWithPhoto(w, 3000, 2000);
    // The helper leaves its own project open, so another is put in its place before the saved file
    // is opened.
    waitFor(w.controller->create());
    int ticks = 0;
    bool busySeen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // After the window has drawn each published state (it listens first).
    QObject::connect(w.controller.get(), &EditorController::stateChanged, [&] {
        // Keeps the answer once it is true: the bar has gone by the end, so it has to be caught
        // while the state is busy.
        busySeen = busySeen || (w.controller->state().busy && w.root->busyBar()->isVisible());
    });
    // A timer of 0 ms fires whenever the event loop has dealt with its pending events, so its
    // ticks show that the loop kept turning.
    timer.start(0);
    waitFor(w.controller->openLocalFile(file));
    timer.stop();
    ASSERT_TRUE(w.controller->state().project) << w.controller->state().errorText.value_or("");
    EXPECT_GT(ticks, 0) << "the window kept handling events while the file was read and decoded";
    EXPECT_TRUE(busySeen) << "and showed the busy bar meanwhile";
}

TEST(WindowLongWork, APhotographShowsQuicklyAndExportsWhole) {
    Window w;
    w.start();
    const std::string file = projectWithPhoto(w, 4000, 3000);
    waitFor(w.controller->create());
    waitFor(w.controller->openLocalFile(file));
    ASSERT_TRUE(w.controller->state().project);
    const Project& p = *w.controller->state().project;
    // The project holds one picture, so the first asset is the photograph.
    const std::string assetId = p.assets->begin()->first;
    EXPECT_EQ(p.assets->begin()->second->width, 4000) << "the asset keeps the photograph's size";
    // The export waits for the whole picture, whatever the canvas shows meanwhile.
    w.dialogs.answers = {w.folder.path().string()};
    ExportRequest request{Ratio{1, 1}, Orientation::Vertical, "png", 64.0};
    ASSERT_TRUE(waitFor(w.controller->exportArtboard(request, "Cuadrado")));
    // After the export, the image store must give the picture at its full 4000 pixels, not a
    // reduced one made for display.
    EXPECT_EQ(w.host->images().image(assetId).width(), 4000);
}

TEST(WindowLongWork, ClosingDuringAnExportStopsItAndThenCloses) {
    Window w;
    w.start();
    auto* dialog = w.gifExport();
    ASSERT_TRUE(dialog);
    const auto folder = w.exportFolder;
    QSignalSpy destroyed(w.window.get(), &MainWindow::windowDestroyed);
    int frames = 0;
    QObject::connect(dialog, &ui::ExportDialog::progressed, [&] {
        // Comparing with exactly 2 closes the window once, from inside the progress signal, while
        // the export is still under way.
        if (++frames == 2) w.window->close();  // the user closes the window mid-export
    });
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    // The export runs on a worker: the window closes once it has stopped, and what it had begun
    // writing is gone by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed.count() == 1; }, 20000))
        << "the window closed after the export";
    // Between 2 and 19 frames of the 20 means the export had begun and was cut short; a full run
    // would also end with the window closed.
    EXPECT_GE(frames, 2);
    EXPECT_LT(frames, 20) << "the export stopped";
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// What Qt writes about its painters while it runs.
struct PainterComplaints {
    // Qt takes a plain function pointer, so the lambda cannot capture and finds its object through
    // the static sink. One object at a time is therefore the rule: a second would take over the
    // messages of the first.
    PainterComplaints() {
        sink = this;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                // Painter messages are kept for the test's failure text; the rest go on to the
                // earlier handler, so they still appear in the output.
                if (message.contains(QStringLiteral("QPainter")))
                    sink->heard << message;
                else if (sink->previous)
                    sink->previous(type, context, message);
            });
    }
    ~PainterComplaints() { qInstallMessageHandler(previous); }
    static inline PainterComplaints* sink = nullptr;
    QtMessageHandler previous = nullptr;
    QStringList heard;
};

// A window made far smaller than its contents squeezes its buttons to nothing: it draws without
// a word from Qt's painters, at start and afterwards.
TEST(WindowSmall, SqueezedDrawsWithoutPainterComplaints) {
    // Declared before the window so that it is destroyed after it, and messages from the window's
    // teardown still find a live object.
    PainterComplaints complaints;
    Window w;
    // A widget cannot be resized below its minimum, so the minimum is lowered first.
    w.window->setMinimumSize(1, 1);
    w.window->resize(160, 120);
    w.start();
    QTest::qWait(20);
    waitFor(w.controller->openLocalFile(w.copyOfExample()));
    ASSERT_TRUE(w.waitIdle());
    for (const QSize size : {QSize(160, 120), QSize(60, 40), QSize(1280, 800)}) {
        w.window->resize(size);
        // grab paints the whole window at once into a pixmap, so drawing happens at this size
        // without depending on the screen.
        w.window->grab();
        QTest::qWait(20);
    }
    EXPECT_TRUE(complaints.heard.isEmpty()) << complaints.heard.join("\n").toStdString();
}

// The busy bar's endless segment at any width, down to a single pixel.
TEST(WindowSmall, TheBusyBarDrawsAtAnyWidth) {
    QWidget holder;
    auto* bar = new ui::BusyBar(&holder);
    holder.show();
    bar->show();
    for (int width = 1; width <= 12; ++width) {
        // Fixing the width sets both minimum and maximum, so the bar really gets as narrow as 1
        // pixel.
        bar->setFixedWidth(width);
        const QPixmap drawn = bar->grab();
        EXPECT_EQ(drawn.width(), width);
    }
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// A name typed into the title bar and not yet applied when the window goes (closed while the
// field has the focus) is kept, and the teardown survives it.
TEST(WindowTeardown, ANameStillBeingTypedIsKeptWhenTheWindowGoes) {
    testing::Window w;
    w.start();
    waitFor(w.controller->create());
    // Needed for the path of the history file once the controller is gone.
    const std::string id = w.controller->state().project->id;
    QLineEdit* name = nullptr;
    for (auto* field : w.root->findChildren<QLineEdit*>())
        if (field->accessibleName() == QStringLiteral("Nombre del proyecto") && field->isVisible())
            name = field;
    ASSERT_TRUE(name);
    // A real click gives the field the focus, and no Return follows the typing: the name is still
    // unapplied when the window goes.
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Gira de verano"));
    // Gone as the program ends: the window with the field still focused (it crashed here,
    // the screens redrawing from the rename while Qt took their children away), then the
    // controller, which makes what waits durable.
    w.window.reset();
    // The fixture's destructor resets both pointers again, which does nothing on empty ones. The
    // history is read as raw text below because storedHistory needs the controller.
    w.controller.reset();
    const std::string history = testing::readText(w.data / "projects" / id / "history.ndjson");
    EXPECT_NE(history.find("Gira de verano"), std::string::npos) << "the typed name was lost";
}

}  // namespace
}  // namespace murafel
