#pragma once

// The editor controller over a real working area in a temporary folder (or a simulated disk),
// with timers that fire only when a test says so.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>

#include "editing/editor_controller.h"
#include "temp_folder.h"
#include "wait_for.h"

namespace murafel {

using namespace std::chrono_literals;
using testing::waitFor;

// Fires only when the test says so.
class ManualTimer : public SingleShotTimer {
  public:
    // Starting while a callback is pending replaces it, so at most one is held. The starts counter
    // still goes up, which lets a test tell a restart from a timer left running.
    void start(Millis delay, std::function<void()> callback) override {
        lastDelay = delay;
        callback_ = std::move(callback);
        ++starts;
    }
    void stop() override { callback_ = nullptr; }
    bool active() const override { return static_cast<bool>(callback_); }
    void fire() {
        // The callback leaves the member before it runs, so it may call start() again and the new
        // callback survives. The explicit nullptr is needed because a moved-from std::function has
        // an unspecified state, and active() would depend on it. Firing an idle timer does
        // nothing.
        auto callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) callback();
    }
    // Keeps the delay of the latest start, also after stop() or fire().
    Millis lastDelay{0};
    int starts = 0;

  private:
    std::function<void()> callback_;
};

// The host over a real working area in a temporary folder; dialogs answer from queues and
// "images" are byte strings "IMG {width}x{height}".
class FakeHost : public EditorHost {
  public:
    // Passing another FileLayer simulates a disk. lockWorkspace recognises that case by comparing
    // addresses with systemFiles().
    explicit FakeHost(std::filesystem::path folder, FileLayer& files = systemFiles())
        : workspace(std::move(folder), files) {}

    Workspace workspace;
    std::vector<RecentEntry> storedRecents;
    // One queue serves the three pickers and the export, first in, first out, so answers must be
    // pushed in the order the questions will come. A queued nullopt and an empty queue both read
    // as a cancelled dialog.
    std::deque<std::optional<std::string>> dialogAnswers;
    // Project and image files by path, outside the workspace. Reading a path that was not put here
    // fails through map::at.
    std::map<std::string, Bytes> files;
    std::map<std::string, DecodedImage> images;
    int thumbnails = 0;
    // Counts successful writes; a write refused by writeFails throws before reaching it.
    int fileWrites = 0;
    bool thumbnailFails = false;

    ProjectStore storeFor(const std::string& id) override { return workspace.storeFor(id); }
    std::vector<std::string> listWorkspaces() override { return workspace.listWorkspaces(); }
    void deleteWorkspace(const std::string& id) override { workspace.deleteWorkspace(id); }
    std::string setAsideWorkspace(const std::string& id) override {
        return workspace.setAside(id).string();
    }
    void log(const std::string& line) override { logged.push_back(line); }
    // The returned pointer owns the lock, which is destroyed with its last copy. A workspace whose
    // lock can't be taken raises ProjectInUseError, so null stands for "no locking here" and not
    // for a refusal.
    std::shared_ptr<void> lockWorkspace(const std::string& id) override {
        if (&workspace.files() != &systemFiles()) return nullptr;  // a simulated disk has no locks
        auto lock = workspace.tryLock(id);
        if (!lock) throw ProjectInUseError();
        return std::make_shared<WorkspaceLock>(std::move(*lock));
    }
    std::vector<std::string> logged;
    std::vector<RecentEntry> loadRecents() override { return storedRecents; }
    void saveRecents(const std::vector<RecentEntry>& entries) override { storedRecents = entries; }
    // Reads from the workspace itself, so it shows what was really stored and not what
    // updateThumbnail was asked to do.
    std::optional<Bytes> readThumbnail(const std::string& id) override {
        return workspace.storeFor(id).read(kThumbnailEntry);
    }
    // A failure throws before the counter and the project change, so the thumbnails counter
    // matches the thumbnails handed over.
    void updateThumbnail(OpenProject& open) override {
        if (thumbnailFails) throw MurafelError("sin motor de dibujo");
        ++thumbnails;
        open.setThumbnail(toBytes("PNG"));
    }
    std::optional<PreviewImage> renderVersionPreview(const Project&) override {
        return PreviewImage{toBytes("WEBP"), "webp"};
    }
    // Every dialog fails, as a broken platform dialog would.
    bool dialogsFail = false;
    // Failure is checked first, so a failing dialog leaves the queued answers in place for a later
    // one.
    std::optional<std::string> answer() {
        if (dialogsFail) throw MurafelError("el diálogo no se pudo abrir");
        if (dialogAnswers.empty()) return std::nullopt;
        // A copy is taken because pop_front() would leave a reference to the front dangling.
        auto a = dialogAnswers.front();
        dialogAnswers.pop_front();
        return a;
    }
    Async<std::optional<std::string>> pickProjectFile() override {
        return asyncNow([&] { return answer(); });
    }
    Async<std::optional<std::string>> pickSaveLocation(const std::string& name) override {
        // Recorded before the answer is taken, so the suggestion can be checked even when the
        // dialog fails or is cancelled.
        suggestedNames.push_back(name);
        return asyncNow([&] { return answer(); });
    }
    Async<std::optional<std::string>> pickImageFile() override {
        return asyncNow([&] { return answer(); });
    }
    Async<Bytes> readProjectFile(const std::string& path) override {
        return asyncNow([&] {
            // The extension is checked before the lookup, so a wrong one gives this message
            // whether or not the path exists.
            if (!path.ends_with(".murafel"))
                throw MurafelError("No es un archivo .murafel: " + path);
            return files.at(path);
        });
    }
    void writeProjectFile(const std::string& path, const Bytes& bytes) override {
        // Throwing first leaves any earlier contents of that path as they were.
        if (writeFails)
            throw MurafelError("No se pudo escribir " + path + ": no queda espacio en el disco");
        ++fileWrites;
        files[path] = bytes;
    }
    bool writeFails = false;
    void deleteProjectFile(const std::string& path) override { files.erase(path); }
    Async<Bytes> readImageFile(const std::string& path) override {
        return asyncNow([&] { return files.at(path); });
    }
    Async<std::optional<DecodedImage>> decodeImage(const Bytes& bytes) override {
        return asyncNow([&]() -> std::optional<DecodedImage> {
            int w = 0, h = 0;
            // Both numbers must be read: "IMG 30x20" gives 2 and an image of 30 by 20, while "IMG
            // 30" gives 1 and counts as undecodable. The std::string copy supplies the terminating
            // NUL that sscanf needs.
            if (std::sscanf(std::string(asText(bytes)).c_str(), "IMG %dx%d", &w, &h) != 2)
                return std::nullopt;
            return DecodedImage{std::string(asText(bytes)), w, h};
        });
    }
    void putImage(const std::string& id, const DecodedImage& image) override { images[id] = image; }
    // Records what it was asked to export; an empty folder answer is a cancelled choice.
    Async<std::optional<ExportResult>> exportArtboard(const Project&, const Artboard& artboard,
                                                      const ExportRequest& request,
                                                      const ExportProgressFn&) override {
        return asyncNow([&]() -> std::optional<ExportResult> {
            // The artboard is recorded even when the export then fails or is cancelled.
            // exportFails throws before answer(), so it uses up no queued folder. The answer "/x"
            // gives the path "/x/salida.png". The progress function is not called.
            exportedArtboards.push_back(artboard);
            if (exportFails) throw MurafelError("No se pudo escribir /sin/permiso.png");
            auto folder = answer();
            if (!folder) return std::nullopt;
            ExportResult result;
            result.path = *folder + "/salida.png";
            result.plan = planExport(request);
            return result;
        });
    }
    std::vector<Artboard> exportedArtboards;
    bool exportFails = false;

    std::vector<std::string> suggestedNames;

    // ==== Release import ====
    // Covers by address; "IMG {w}x{h}" decodes to a cover of one colour, (200, 30, 30).
    class Covers : public ImportPort {
      public:
        std::map<std::string, HttpResponse> answers;
        std::vector<std::string> asked;
        // The lambda captures the by-value cancel by reference, so it has to run before this
        // method returns. The address is recorded before the cancellation check, so a cancelled
        // request still shows up in asked. An address without an answer behaves like a lost
        // connection; an HTTP error status has to be set as an answer.
        Async<HttpResponse> fetchBytes(const std::string& url, Cancellation cancel) override {
            return asyncNow([&] {
                asked.push_back(url);
                if (cancel.cancelled())
                    throw HttpError(HttpFailure::Cancelled, "Petición cancelada");
                const auto it = answers.find(url);
                if (it == answers.end())
                    throw HttpError(HttpFailure::Network, "No se pudo conectar con " + hostOf(url));
                return it->second;
            });
        }
        Async<std::optional<CoverImage>> decodeImage(const HttpBytes& bytes) override {
            return asyncNow([&]() -> std::optional<CoverImage> {
                int w = 0, h = 0;
                if (std::sscanf(std::string(bytes.begin(), bytes.end()).c_str(), "IMG %dx%d", &w,
                                &h) != 2)
                    return std::nullopt;
                CoverImage image{w, h, {}, std::string(bytes.begin(), bytes.end())};
                // Four bytes per pixel, fully opaque: "IMG 30x30" yields 900 pixels and 3600
                // bytes.
                for (int i = 0; i < w * h; ++i)
                    image.rgba.insert(image.rgba.end(), {200, 30, 30, 255});
                return image;
            });
        }
    };
    Covers covers;
    ImportPort& importPort() override { return covers; }
    // ==== End of release import ====
};

// Member order matters here. The controller comes after the folder, host and clock it uses, so it
// is destroyed before them. It also comes after the two timer pointers, because their nullptr
// initialisers would otherwise wipe what makeController() stored in them.
class EditorControllerTest : public ::testing::Test {
  public:
    testing::TempFolder folder;
    FakeHost host{folder.path()};
    Time clock = Time{} + 1'765'000'000'000ms;
    ManualTimer* timer = nullptr;
    ManualTimer* commitTimer = nullptr;
    std::unique_ptr<EditorController> controller = makeController();
    int published = 0;

    // The controller owns both timers and the fixture keeps raw pointers to them. Calling this
    // again points them at the new controller's timers, so the old ones can no longer be fired
    // from a test. In an assignment to controller, the new one is built before the old one is
    // destroyed.
    std::unique_ptr<EditorController> makeController() {
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        auto commit = std::make_unique<ManualTimer>();
        commitTimer = commit.get();
        auto c = std::make_unique<EditorController>(
            host, "0.1.3", std::move(t), [this] { return clock; }, std::move(commit));
        // Connected after construction, so signals from the constructor are not counted. The
        // connection ends with the controller, which the fixture outlives.
        QObject::connect(c.get(), &EditorController::stateChanged, [this] { ++published; });
        return c;
    }

    // Needs an open project, since the state's pointer is dereferenced unchecked.
    const Project& project() const { return *controller->state().project; }
    std::size_t entries() const { return controller->historyEntries().size(); }

    // Appends the text at the end of the element list. The clock moves first, so successive
    // additions carry different times.
    void addText(const std::string& text) {
        clock += 1s;
        controller->edit(ops::ElementAdd{share(makeTextElement(text)),
                                         static_cast<long long>(project().elements.size())});
    }
};

// A search hit for a song whose cover the import fetches from `artworkTemplate`.
inline SearchResult malamente(
    std::string artworkTemplate = "https://is1-ssl.mzstatic.com/image/1440/{size}x{size}bb.jpg") {
    // The import tests expect {size} to be filled with 3000, and the provider to appear as
    // "appleMusic" in the resulting release.
    SearchResult r;
    r.provider = "itunes";
    r.providerId = "1440";
    r.kind = "song";
    r.title = "Malamente";
    r.artist = "Rosalía";
    r.artworkTemplate = std::move(artworkTemplate);
    return r;
}

}  // namespace murafel
