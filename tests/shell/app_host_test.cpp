/*
 * Checks AppHost against real folders: its file pickers, reading and writing of the user's files,
 * image decoding, workspaces, thumbnails, previews and exports. A test typically sets an answer in
 * FakeDialogs or puts a file on disk with spit(), calls the host, and lets waitFor() turn an
 * asynchronous call into its result or its exception. The outcome is then read from disk with
 * slurp(), from the allow list, from the image registry, or as the message failureOf() catches.
 * The host's own data and the user's files lie in separate temporary folders. Tests that draw a
 * project start an OpenProject on the store the host gives for its id.
 */
#include "shell/app_host.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <functional>
#include <iterator>

#include "editing/open_project.h"
#include "model/project.h"
#include "temp_folder.h"
#include "wait_for.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::waitFor;

// Answers each dialog with what the test put there; none means the user cancelled.
class FakeDialogs : public FileDialogs {
  public:
    // An answer is not used up: every later call to the same dialog gets it again until the test
    // changes it.
    std::optional<std::string> projectAnswer, saveAnswer, imageAnswer;
    // The names the save dialog was given, in call order.
    std::vector<std::string> suggestedNames;

    using Answer = Async<std::optional<std::string>>;
    Answer pickProjectFile() override { return Answer::ready(projectAnswer); }
    Answer pickSaveLocation(const std::string& name) override {
        suggestedNames.push_back(name);
        return Answer::ready(saveAnswer);
    }
    Answer pickImageFile() override { return Answer::ready(imageAnswer); }
    Answer pickExportFolder() override { return Answer::ready(exportFolder); }
    // While this is empty, an export behaves as if the user had cancelled the folder choice.
    std::optional<std::string> exportFolder;
};

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike here; tests that care also ask fs::exists().
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so the next line already finds the full content on disk. Missing parent folders are not made.
void spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Encodes in memory. PNG loses nothing, so the decoding tests can compare pixels with the source
// image.
Bytes pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return Bytes(data.begin(), data.end());
}

// Runs the call and returns the message of the MurafelError it throws, or "" when none.
std::string failureOf(const std::function<void()>& call) {
    // Only MurafelError is caught; another exception type goes through and fails the test instead
    // of passing for an expected message.
    try {
        call();
    } catch (const MurafelError& e) {
        return e.what();
    }
    return "";
}

// The order of the members matters: the host is built from the data folder, the dialogs and the
// allow list, so it is declared after them and destroyed before them.
class AppHostTest : public ::testing::Test {
  public:
    testing::TempFolder data;
    testing::TempFolder user;  // where the user's own files lie
    FakeDialogs dialogs;
    FileAllowList allowList;
    AppHost host{data.path(), dialogs, allowList};

    // Only composes the path; nothing is created on disk.
    std::string userPath(const std::string& name) const { return (user.path() / name).string(); }
};

// Each row is picked twice, first with no answer and then with one. Choosing a project file also
// admits its ".tmp" neighbour, the name writeProjectFile() writes through; choosing an image
// admits the image alone.
TEST_F(AppHostTest, PickersAdmitWhatTheDialogReturns) {
    const std::string opened = userPath("Abierto.murafel");
    const std::string saved = userPath("Guardado.murafel");
    const std::string image = userPath("Portada.JPG");
    const struct {
        const char* what;
        std::optional<std::string>* answer;
        std::function<std::optional<std::string>()> pick;
        std::vector<std::string> admitted;  // the chosen path first
    } cases[] = {
        {"open",
         &dialogs.projectAnswer,
         [&] { return waitFor(host.pickProjectFile()); },
         {opened, opened + ".tmp"}},
        {"save",
         &dialogs.saveAnswer,
         [&] { return waitFor(host.pickSaveLocation("Disco")); },
         {saved, saved + ".tmp"}},
        {"image", &dialogs.imageAnswer, [&] { return waitFor(host.pickImageFile()); }, {image}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pick(), std::nullopt) << "cancelling is not a failure";
        // Were a path allowed before the pick, the check after it would prove nothing, so the test
        // stops here.
        for (const auto& path : c.admitted) ASSERT_FALSE(allowList.isAllowed(path)) << path;

        *c.answer = c.admitted.front();
        EXPECT_EQ(c.pick(), c.admitted.front());
        for (const auto& path : c.admitted) EXPECT_TRUE(allowList.isAllowed(path)) << path;
    }
}

// The project extension is compared with its case, so ".MURAFEL" is refused, whereas the image
// picker above takes ".JPG". The refusal comes out of the picker as an exception, and the path
// stays outside the list.
TEST_F(AppHostTest, PickersPassOnTheAllowListsRefusal) {
    const std::string shouting = userPath("Disco.MURAFEL");
    const std::string text = userPath("notas.txt");
    dialogs.projectAnswer = shouting;
    dialogs.saveAnswer = text;
    dialogs.imageAnswer = text;
    EXPECT_EQ(failureOf([&] { waitFor(host.pickProjectFile()); }),
              "No es un archivo .murafel: " + shouting);
    EXPECT_EQ(failureOf([&] { waitFor(host.pickSaveLocation("x")); }),
              "No es un archivo .murafel: " + text);
    EXPECT_EQ(failureOf([&] { waitFor(host.pickImageFile()); }),
              "No es una imagen que Murafel sepa leer: " + text);
    EXPECT_FALSE(allowList.isAllowed(shouting));
    EXPECT_FALSE(allowList.isAllowed(text));
}

TEST_F(AppHostTest, SaveDialogGetsTheNameUnchanged) {
    // The slash and the colon reach the dialog as they are. An export, in contrast, replaces them
    // in the file name it composes. No answer is set, so the pick itself ends as cancelled.
    waitFor(host.pickSaveLocation("AC/DC: en vivo"));
    EXPECT_EQ(dialogs.suggestedNames, std::vector<std::string>{"AC/DC: en vivo"});
}

TEST_F(AppHostTest, UserFilesOutsideTheirKindAreRefusedAndLeftAlone) {
    const std::string shouting = userPath("Disco.MURAFEL");
    const std::string text = userPath("notas.txt");
    spit(shouting, "viejo");
    spit(text, "notas");
    const std::string notProject = "No es un archivo .murafel: " + shouting;
    const std::string notImage = "No es una imagen que Murafel sepa leer: " + text;
    // No picker ran before these calls: each one checks the kind of the path it is given.
    EXPECT_EQ(failureOf([&] { waitFor(host.readProjectFile(shouting)); }), notProject);
    EXPECT_EQ(failureOf([&] { host.writeProjectFile(shouting, toBytes("nuevo")); }), notProject);
    EXPECT_EQ(failureOf([&] { host.deleteProjectFile(shouting); }), notProject);
    EXPECT_EQ(failureOf([&] { waitFor(host.readImageFile(text)); }), notImage);
    // The old content shows that both the write and the delete stopped before touching the file.
    EXPECT_EQ(slurp(shouting), "viejo");
    EXPECT_FALSE(fs::exists(shouting + ".tmp"));
}

TEST_F(AppHostTest, WriteReplacesTheFileThroughATemporary) {
    const std::string path = userPath("Disco.murafel");
    spit(path, "la versión anterior, más larga");
    // Both leftovers are longer than the five bytes written next, so a file opened without being
    // emptied first would keep a tail of the old text and fail the comparison.
    spit(path + ".tmp", "restos de un intento que no acabó, más largos todavía");

    host.writeProjectFile(path, toBytes("nuevo"));
    EXPECT_EQ(slurp(path), "nuevo");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(waitFor(host.readProjectFile(path)), toBytes("nuevo"));

    host.writeProjectFile(path, {});
    EXPECT_EQ(waitFor(host.readProjectFile(path)), Bytes{})
        << "an empty container is still written";
}

TEST_F(AppHostTest, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
    // A folder that is not empty cannot be replaced by a file.
    const std::string path = userPath("Disco.murafel");
    fs::create_directory(path);
    spit(fs::path(path) / "dentro.txt", "no tocar");

    // The temporary can be written here, so the failure comes from the last step and the message
    // speaks of replacing, not of writing.
    const std::string message = failureOf([&] { host.writeProjectFile(path, toBytes("nuevo")); });
    EXPECT_TRUE(message.starts_with("No se pudo reemplazar " + path + ": ")) << message;
    // The system's reason differs between platforms, so the test only asks that some text follows
    // the prefix.
    EXPECT_GT(message.size(), ("No se pudo reemplazar " + path + ": ").size()) << "the reason";
    EXPECT_EQ(slurp(fs::path(path) / "dentro.txt"), "no tocar");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(AppHostTest, FileFailuresNameThePathAndTheReason) {
    const std::string missing = userPath("no-existe.murafel");
    // The parent folder is missing, so the write fails before there is anything to rename. The
    // message names the file asked for, not its ".tmp" neighbour.
    const std::string inMissingFolder = userPath("falta/Disco.murafel");
    const std::string missingImage = userPath("no-existe.png");
    const struct {
        std::function<void()> call;
        std::string prefix;
    } cases[] = {
        {[&] { waitFor(host.readProjectFile(missing)); }, "No se pudo leer " + missing + ": "},
        {[&] { waitFor(host.readImageFile(missingImage)); },
         "No se pudo leer " + missingImage + ": "},
        {[&] { host.writeProjectFile(inMissingFolder, toBytes("x")); },
         "No se pudo escribir " + inMissingFolder + ": "},
    };
    for (const auto& c : cases) {
        const std::string message = failureOf(c.call);
        EXPECT_TRUE(message.starts_with(c.prefix)) << message;
        EXPECT_GT(message.size(), c.prefix.size()) << message;
    }
    // A write does not create missing parent folders.
    EXPECT_FALSE(fs::exists(user.path() / "falta"));
}

TEST_F(AppHostTest, DeleteRemovesOnlyAFile) {
    const std::string path = userPath("Disco.murafel");
    spit(path, "x");
    host.deleteProjectFile(path);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NO_THROW(host.deleteProjectFile(path)) << "a missing file is not a failure";

    const std::string folder = userPath("Carpeta.murafel");
    // The folder is empty on purpose: std::filesystem::remove would delete an empty folder without
    // an error, so the refusal has to come from a check for a plain file.
    fs::create_directory(folder);
    EXPECT_TRUE(failureOf([&] {
                    host.deleteProjectFile(folder);
                }).starts_with("No se pudo borrar " + folder + ": "));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(AppHostTest, ReadsAnImageOfAnyCaseOfExtension) {
    const std::string path = userPath("Portada.PNG");
    // The content is no picture. Reading hands over the bytes as they are, and only decodeImage()
    // looks inside them.
    spit(path, "bytes");
    EXPECT_EQ(waitFor(host.readImageFile(path)), toBytes("bytes"));
}

TEST_F(AppHostTest, DecodesToPremultipliedPixels) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(QColor(0, 0, 255, 255));
    // One half-transparent pixel among opaque ones, as scaling by alpha leaves opaque colours
    // unchanged and would not show on them.
    source.setPixel(0, 0, qRgba(200, 100, 0, 128));

    const auto decoded = waitFor(host.decodeImage(pngOf(source)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    EXPECT_EQ(decoded->height, 2);
    // The cast to a reference throws if the decoded image holds anything other than a QImage.
    const QImage& image = std::any_cast<const QImage&>(decoded->image);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb corner = image.pixel(0, 0);  // stored premultiplied, so colour scaled by alpha
    EXPECT_EQ(qAlpha(corner), 128);
    // The integer division gives 100. Unscaled red would still be 200, so the margin of 1 covers
    // rounding and nothing more.
    EXPECT_NEAR(qRed(corner), 200 * 128 / 255, 1);
    EXPECT_EQ(image.pixel(2, 1), qRgba(0, 0, 255, 255));
}

TEST_F(AppHostTest, UndecodableBytesGiveNone) {
    const Bytes png = pngOf(QImage(4, 4, QImage::Format_RGB32));
    const Bytes cases[] = {
        {},
        toBytes("esto no es una imagen"),
        Bytes(png.begin(), png.begin() + 8),  // the PNG signature and nothing else
    };
    // Bad input is an ordinary result here: an exception thrown by the decoder would come out of
    // waitFor() and fail the test.
    for (const auto& bytes : cases) EXPECT_EQ(waitFor(host.decodeImage(bytes)), std::nullopt);
}

TEST_F(AppHostTest, PutImageRegistersAndAsksForARedraw) {
    int redraws = 0;
    host.images().onChanged = [&] { ++redraws; };
    const auto decoded = waitFor(host.decodeImage(pngOf(QImage(5, 7, QImage::Format_RGB32))));
    ASSERT_TRUE(decoded);

    host.putImage("a1", *decoded);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(host.images().image("a1").size(), QSize(5, 7));
    // An unknown id gives a null image, not a failure.
    EXPECT_TRUE(host.images().image("otro").isNull());

    // The image inside is a string instead of a QImage. The call throws, and it neither registers
    // the id nor asks for a redraw.
    EXPECT_FALSE(failureOf([&] {
                     host.putImage("a2", DecodedImage{std::string("x"), 1, 1});
                 }).empty());
    EXPECT_FALSE(host.images().contains("a2"));
    EXPECT_EQ(redraws, 1);

    // Emptying the registry counts as a change too, so the redraws go from 1 to 2.
    host.images().clear();
    EXPECT_TRUE(host.images().image("a1").isNull());
    EXPECT_EQ(redraws, 2);
}

TEST_F(AppHostTest, ImagesWaitForSomethingToDrawWhenNothingShowsTheProject) {
    int reads = 0;
    // Makes a source that counts how often its bytes are asked for. The size is captured by value
    // because the reading may happen long after this call has returned.
    const auto source = [&](const std::string& id, QSize size) {
        return EditorHost::ImageSource{
            id, [&reads, size] {
                ++reads;
                return std::optional(pngOf(QImage(size, QImage::Format_RGB32)));
            }};
    };
    // A window shows them: read and decoded at once.
    waitFor(host.loadImages({source("a1", {5, 7})}));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(host.images().image("a1").size(), QSize(5, 7));

    // The command line shows nothing: they wait for a drawing, and a newer picture of an id
    // wins over the one waiting.
    host.setImagesWhenDrawn(true);
    waitFor(host.loadImages({source("b1", {3, 4}), source("b2", {6, 6})}));
    // Still the one read of "a1": the two new sources are only noted down.
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(host.images().contains("b1"));
    // Takes the place of the waiting "b2", so its 6 by 6 source is never read.
    host.putImage("b2", *waitFor(host.decodeImage(pngOf(QImage(9, 9, QImage::Format_RGB32)))));
    Project p = newProject({.now = Time{} + 1'700'000'000'000ms});
    const std::string id = p.id;
    auto open = OpenProject::start(std::move(p), {host.storeFor(id), "0.1.3", {}});
    // Drawing the thumbnail is what makes the host read the waiting images: "b1" alone, which
    // takes the count from 1 to 2.
    host.updateThumbnail(*open);
    EXPECT_EQ(reads, 2) << "only the image nothing had replaced";
    EXPECT_EQ(host.images().image("b1").size(), QSize(3, 4));
    EXPECT_EQ(host.images().image("b2").size(), QSize(9, 9));
    ASSERT_TRUE(host.renderVersionPreview(*open->project()));
    EXPECT_EQ(reads, 2) << "each is read once";

    // An export draws them too, once its folder is chosen.
    waitFor(host.loadImages({source("b3", {2, 2})}));
    ExportRequest request;
    request.format = "png";
    request.longestSide = 16;
    const Project& project = *open->project();
    EXPECT_EQ(waitFor(host.exportArtboard(project, *primaryArtboard(project), request, {})),
              std::nullopt);
    EXPECT_EQ(reads, 2) << "a cancelled export draws nothing";
    dialogs.exportFolder = user.path().string();
    ASSERT_TRUE(waitFor(host.exportArtboard(project, *primaryArtboard(project), request, {})));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(host.images().image("b3").size(), QSize(2, 2));
}

// A project file named by its name and holding one photograph, packed as a save writes it.
Bytes packedProject(AppHost& host, const std::string& name, const Bytes& photo) {
    // Builds the project in a real workspace of the host and deletes that workspace at the end, so
    // opening the packed bytes later finds no working copy of it.
    Project p = newProject({.name = name, .now = Time{} + 1'700'000'000'000ms});
    const std::string id = p.id;
    auto open = OpenProject::start(std::move(p), {host.storeFor(id), "0.1.3", {}});
    const std::string asset = "foto" + std::string(11, '0') + "1";
    // The bytes are stored first; the edits that follow refer to them by this id.
    open->putAsset(asset, photo);
    open->edit(ops::AssetAdd{
        AssetPtr::make(Asset{asset, "assets/" + asset, "image/png", 40, 30,
                             static_cast<long long>(photo.size()), UserFileSource{"foto.png"}})});
    // The ratio 4:3 matches the 40 by 30 declared for the asset.
    open->edit(ops::ElementAdd{share(makeImageElement(asset, 4.0 / 3, 1, 0.4)), 0});
    Bytes packed = open->pack();
    open->close();
    host.deleteWorkspace(id);
    return packed;
}

// The window's project file, read and unpacked while the window is built, opens as reading it
// then would: the same project, the same failures; taken once, and only for its own path.
TEST_F(AppHostTest, AProjectFileReadAheadOpensAsReadingItThen) {
    host.setKeepInterfaceAlive(true);
    const Bytes photo = pngOf(QImage(40, 30, QImage::Format_RGB32));
    const std::string path = userPath("Gira.murafel");
    const Bytes first = packedProject(host, "Gira", photo);
    spit(path, std::string(first.begin(), first.end()));

    host.preloadProjectFile(path);
    const ProjectBundle bundle = waitFor(host.readProjectBundle(path));
    EXPECT_EQ(bundle.document.name, std::optional<std::string>("Gira"));
    ASSERT_EQ(bundle.assets.size(), 1u);
    // Its picture was decoded ahead too, and is the one asked for.
    const auto decoded = waitFor(host.decodeImage(photo));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 40);

    // Taken once: the file as it is when it is opened again.
    const Bytes second = packedProject(host, "Gira 2", photo);
    spit(path, std::string(second.begin(), second.end()));
    EXPECT_EQ(waitFor(host.readProjectBundle(path)).document.name,
              std::optional<std::string>("Gira 2"));

    // Read ahead for another path, it is nobody's.
    const std::string other = userPath("Otro.murafel");
    spit(other, std::string(first.begin(), first.end()));
    // What was read ahead belongs to the other path, so this one is read from its own file and
    // gives "Gira 2".
    host.preloadProjectFile(other);
    EXPECT_EQ(waitFor(host.readProjectBundle(path)).document.name,
              std::optional<std::string>("Gira 2"));
    // The copy read ahead held "Gira". Getting "Gira 2" after this rewrite shows that it was
    // dropped when a different path was opened.
    spit(other, std::string(second.begin(), second.end()));
    EXPECT_EQ(waitFor(host.readProjectBundle(other)).document.name,
              std::optional<std::string>("Gira 2"));

    // Whatever fails reading it fails the same way read ahead.
    const std::string damaged = userPath("Dañado.murafel");
    spit(damaged, "esto no es un zip");
    const std::string notProject = userPath("notas.txt");
    // Three different failures: a file that is no container, a missing file and a wrong extension.
    for (const std::string& bad : {damaged, userPath("falta.murafel"), notProject}) {
        SCOPED_TRACE(bad);
        const std::string plain = failureOf([&] { waitFor(host.readProjectBundle(bad)); });
        // Without this, two calls that both succeed would compare as equal failures.
        ASSERT_NE(plain, "");
        // Reading ahead must not throw by itself; the failure waits for the call that asks for the
        // bundle.
        host.preloadProjectFile(bad);
        EXPECT_EQ(failureOf([&] { waitFor(host.readProjectBundle(bad)); }), plain);
    }
}

TEST_F(AppHostTest, WorkspaceAndRecentsLiveInTheDataFolder) {
    // Writing through the store also creates the project's folder, which is what makes it appear
    // in the list of workspaces.
    host.storeFor("p1").write("document.json", toBytes("{}"));
    EXPECT_TRUE(fs::exists(data.path() / "projects" / "p1" / "document.json"));
    EXPECT_EQ(host.listWorkspaces(), std::vector<std::string>{"p1"});
    host.deleteWorkspace("p1");
    EXPECT_TRUE(host.listWorkspaces().empty());

    const std::vector<RecentEntry> recents{
        {"p1", "Disco", Time{} + 1'700'000'000'000ms, RecentInFile{userPath("Disco.murafel")}}};
    host.saveRecents(recents);
    // A second host on the same folder, so the entries compared come from disk and not from the
    // first one's memory.
    AppHost again{data.path(), dialogs, allowList};
    EXPECT_EQ(again.loadRecents(), recents);
}

// Qt recognises the format from the content, so this serves for PNG and WebP alike. Bytes it
// cannot decode give a null image, whose size matches none of the expected ones.
QImage decoded(const Bytes& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())));
}

TEST_F(AppHostTest, ThumbnailsAreDrawnByTheRendererUnlessHooksReplaceIt) {
    EXPECT_EQ(host.readThumbnail("p1"), std::nullopt);

    Project p = newProject({.now = Time{} + 1'700'000'000'000ms});
    const std::string id = p.id;
    auto open = OpenProject::start(std::move(p), {host.storeFor(id), "0.1.3", {}});
    host.updateThumbnail(*open);
    const auto drawn = host.readThumbnail(id);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(decoded(*drawn).size(), QSize(360, 360)) << "the square primary artboard, PNG";

    // Empty hooks take the built-in renderer away, and updating a thumbnail then throws.
    host.setRenderHooks({});
    EXPECT_EQ(failureOf([&] { host.updateThumbnail(*open); }),
              "Aún no se pueden dibujar miniaturas");

    // The hook's bytes are stored as they come: these three letters are no picture, and
    // readThumbnail() returns them unchanged.
    host.setRenderHooks({.thumbnail = [&](const Project& project) {
        EXPECT_EQ(project.id, id);
        return toBytes("PNG");
    }});
    host.updateThumbnail(*open);
    EXPECT_EQ(host.readThumbnail(id), toBytes("PNG"));
}

TEST_F(AppHostTest, VersionPreviewIsAWebPOrNoneWhenDrawingFails) {
    const Project p = newProject({.now = Time{} + 1'700'000'000'000ms});
    const auto drawn = host.renderVersionPreview(p);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->format, "webp");
    // A WebP file starts with "RIFF" and a four-byte length, so its own mark sits at offset 8.
    EXPECT_EQ(std::string(asText(drawn->bytes).substr(8, 4)), "WEBP");
    EXPECT_EQ(decoded(drawn->bytes).size(), QSize(320, 320));

    Project broken = p;
    // No artboard has this id, so drawing fails. A preview turns that into none, where
    // updateThumbnail() reports its failure by throwing.
    broken.primaryArtboardId = "ninguno";
    EXPECT_EQ(host.renderVersionPreview(broken), std::nullopt) << "a failure is no preview";

    host.setRenderHooks({});
    EXPECT_EQ(host.renderVersionPreview(p), std::nullopt);
}

TEST_F(AppHostTest, ExportWritesIntoTheChosenFolderAndReplacesAnEarlierFile) {
    Project p =
        newProject({.name = "Gira 2025: Madrid / Barcelona", .now = Time{} + 1'700'000'000'000ms});
    const Artboard artboard = *primaryArtboard(p);
    ExportRequest request;
    request.format = "png";
    request.longestSide = 64;

    EXPECT_EQ(waitFor(host.exportArtboard(p, artboard, request, {})), std::nullopt)
        << "a cancelled folder choice writes nothing";

    dialogs.exportFolder = user.path().string();
    // The colon and the slash of the project name each become a hyphen, and the pixel size is
    // added: the square artboard with a longest side of 64 gives 64x64.
    const std::string expected = userPath("Gira 2025- Madrid - Barcelona 64x64.png");
    spit(expected, "an earlier export");
    const auto result = waitFor(host.exportArtboard(p, artboard, request, {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, user.path().string() + "/Gira 2025- Madrid - Barcelona 64x64.png");
    // The exported file is admitted without having been picked itself; the user chose only its
    // folder.
    EXPECT_TRUE(allowList.isAllowed(result->path));
    const std::string written = slurp(expected);
    EXPECT_EQ(result->bytes, written.size());
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(written)).size(), QSize(64, 64));
    EXPECT_FALSE(fs::exists(expected + ".tmp"));

    request.format = "gif";
    request.loopDurationMs = 1000;
    std::vector<ExportProgress> reports;
    const auto gif = waitFor(host.exportArtboard(
        p, artboard, request, [&](const ExportProgress& r) { reports.push_back(r); }));
    ASSERT_TRUE(gif);
    // A loop of 1000 ms gives 10 frames, so each lasts 100 ms. The progress callback runs once
    // more than there are frames, ending with the encoding step.
    EXPECT_EQ(gif->plan.frameCount, 10);
    EXPECT_EQ(reports.size(), 11u);
    EXPECT_EQ(reports.back().kind, ExportProgress::Kind::Codificando);
    EXPECT_EQ(gif->warnings.size(), 1u) << "the 256-colour notice";
    EXPECT_TRUE(slurp(gif->path).starts_with("GIF89a"));
}

TEST_F(AppHostTest, AnExportThatCannotBeWrittenSaysWhy) {
    Project p = newProject({.now = Time{} + 1'700'000'000'000ms});
    ExportRequest request;
    request.format = "png";
    request.longestSide = 16;
    // The chosen folder does not exist, and the export fails instead of creating it. The project
    // has no name, so the file name in the message starts with "Sin título".
    dialogs.exportFolder = userPath("no-existe");
    const std::string failure =
        failureOf([&] { waitFor(host.exportArtboard(p, *primaryArtboard(p), request, {})); });
    EXPECT_TRUE(failure.starts_with("No se pudo escribir " + userPath("no-existe") +
                                    "/Sin título 16x16.png"))
        << failure;
}

}  // namespace
}  // namespace murafel
