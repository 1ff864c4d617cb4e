// murafel-cli: headless access to Murafel projects. Results go to stdout; an error goes to
// stderr as the system's own message, with exit code 2.

#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/wait.h"
#include "document/history_log.h"
#include "document/op_json.h"
#include "drive/drive_api.h"
#include "editing/editor_controller.h"
#include "editing/open_project.h"
#include "export/export_pipeline.h"
#include "export/export_plan.h"
#include "export/export_run.h"
#include "model/display_format.h"
#include "model/json.h"
#include "model/parallel.h"
#include "model/unicode_text.h"
#include "murafel/version.h"
#include "release/search.h"
#include "release/search_session.h"
#include "release/templates.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/render_engine.h"
#include "shell/app_host.h"
#include "shell/file_permissions.h"
#include "shell/update_state.h"
#include "shell/updater.h"
#include "storage/container.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/image_header.h"
#include "storage/project_store.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;

// Shared by usage errors, errors thrown by a command, a failed self-test in check and output that
// could not be written. The status alone does not tell them apart.
constexpr int kFailure = 2;

// Thrown for a mistake in the command line itself. runCommand catches it apart from other
// exceptions and prints the usage after its message.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A command's words after its name: the positional arguments, the flags that take a value and
// the switches.
struct ParsedArgs {
    std::vector<std::string> positional;
    // The transparent comparator lets value() look up a string_view without building a string
    // first.
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> switches;

    std::optional<std::string> value(std::string_view flag) const {
        const auto it = values.find(flag);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    // Needs at least one positional argument. parseArgs guarantees it for commands whose first
    // positional name is not in brackets. It is not always a project: search reads its query here
    // and update its action.
    const std::string& source() const { return positional.front(); }
};

// One row of a command table. parseArgs accepts only the flags listed here, so a flag that run
// reads but the row omits is refused as unknown. The synopsis is only printed and nothing checks
// it against the other fields. The views must point at text that outlives the table, such as
// literals.
struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::vector<std::string_view> positional;  // the names of the positional arguments, in order
    std::vector<std::string_view> valueFlags;
    std::vector<std::string_view> switchFlags;
    std::function<int(const ParsedArgs&)> run;
};

// Sorts the words from left to right, trying known flags before anything else. For thumbnail with
// one argument, the next expected name is SALIDA.png, which has no bracket, so the call fails with
// "falta SALIDA.png"; with two, the next is [TAMAÑO] and the call passes.
ParsedArgs parseArgs(const Command& command, const std::vector<std::string>& args) {
    ParsedArgs parsed;
    const auto has = [](const std::vector<std::string_view>& list, std::string_view a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (has(command.switchFlags, a)) {
            // A switch given twice counts once, unlike a flag with a value, which may not be
            // repeated.
            parsed.switches.insert(a);
        } else if (has(command.valueFlags, a)) {
            if (i + 1 >= args.size()) throw UsageError("falta el valor de " + a);
            // Takes the next word as it is, even when it starts with a dash: "--time -5" stores
            // "-5". The increment steps over that word so that the loop does not read it again as
            // an argument.
            if (!parsed.values.emplace(a, args[++i]).second) throw UsageError(a + " repetido");
        } else if (a.size() > 1 && a.front() == '-') {
            // "-" alone stands for standard input; anything else that starts with "-" is an
            // option, and one this command does not know.
            throw UsageError("opción desconocida: " + a);
        } else if (parsed.positional.size() < command.positional.size()) {
            parsed.positional.push_back(a);
        } else {
            throw UsageError("sobra el argumento «" + a + "»");
        }
    }
    // Names in brackets may be left out, and only at the end.
    if (parsed.positional.size() < command.positional.size() &&
        !command.positional[parsed.positional.size()].starts_with('['))
        throw UsageError("falta " + std::string(command.positional[parsed.positional.size()]));
    return parsed;
}

// The whole file, with Murafel's own message when it cannot be read.
Bytes readFile(const fs::path& path) {
    std::optional<Bytes> bytes;
    try {
        bytes = readWholeFile(path);
    } catch (const FileIoError& e) {
        throw MurafelError("No se pudo leer " + path.string() + ": " + e.what());
    }
    // An empty optional, as opposed to an exception, is reported as a file that does not exist.
    if (!bytes)
        throw MurafelError("No se pudo leer " + path.string() + ": " + systemReason(ENOENT));
    // The explicit move takes the bytes out of the optional. Returning *bytes alone would copy the
    // whole file.
    return std::move(*bytes);
}

// A final block shorter than the buffer makes read() fail although it delivered bytes, so gcount()
// is checked too. With 70000 bytes, the first read gives 65536, the second fails with 4464 that
// are still appended, and the third gives 0 and ends the loop.
Bytes readStandardInput() {
    Bytes bytes;
    char buffer[1 << 16];
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0)
        bytes.insert(bytes.end(), buffer, buffer + std::cin.gcount());
    if (std::cin.bad()) throw MurafelError("No se pudo leer la entrada estándar");
    return bytes;
}

// A path, a folder or anything with a slash is a file; otherwise the id of a working copy.
bool looksLikeFile(const std::string& source) {
    // With an error_code, a path that cannot be examined counts as absent instead of throwing. A
    // working copy's id that also names something in the current folder is taken as the file.
    std::error_code ec;
    return source.ends_with(".murafel") || source.find('/') != std::string::npos ||
           fs::exists(source, ec);
}

// What the commands that read a project need, from a file or from a working copy.
struct Loaded {
    Manifest manifest;
    Project document;  // every entry after the snapshot applied
    std::vector<HistoryEntry> history;
    // History lines that could not be used and were passed over while reading.
    std::size_t skipped = 0;
    // Filled in even when the images themselves are skipped, so info can report it.
    std::size_t assets = 0;
    NamedBytes images;  // asset id → bytes, for the commands that draw
};

// Whether a command needs the images' bytes: the summaries need only their names.
enum class Images { Read, Skip };

// Both routes fill the same structure, so the commands need not know which kind of source they
// were given. With Images::Skip the images list stays empty while the count of assets is still
// set.
Loaded load(const std::string& source, Images images = Images::Read) {
    Loaded loaded;
    if (looksLikeFile(source)) {
        // Without the images, nothing of them is inflated but their headers.
        ProjectBundle bundle = unpack(readFile(source), {.verifyEntries = images == Images::Read});
        // The replay reads the bundle's history and its manifest's snapshotSeq, so it has to come
        // before the two moves below that empty them.
        loaded.document =
            replayHistory(bundle.document, bundle.history, bundle.manifest.snapshotSeq);
        loaded.manifest = std::move(bundle.manifest);
        loaded.history = std::move(bundle.history);
        loaded.skipped = bundle.skippedHistoryLines;
        loaded.assets = bundle.assets.size();
        if (images == Images::Read) loaded.images = readAll(bundle.assets);
        return loaded;
    }
    const Workspace workspace(dataFolder());
    // The form of the id is checked before it is used to reach a store, so malformed text gets its
    // own message.
    if (!isValidProjectId(source))
        throw MurafelError("Identificador de proyecto no válido: " + source);
    // Only ids already in the list are reopened, so a mistyped one ends with a clear message.
    const auto ids = workspace.listWorkspaces();
    if (std::find(ids.begin(), ids.end(), source) == ids.end())
        throw MurafelError("No hay ninguna copia de trabajo con el id " + source);
    auto open =
        OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(source), kAppVersion, {}});
    if (!open)
        throw MurafelError("La copia de trabajo " + source + " no es un proyecto utilizable");
    loaded.manifest = open->manifest();
    // The open project is brought to its stored form, so that both routes hand on the same kind of
    // document.
    loaded.document = storedForm(*open->project());
    loaded.history = open->history().entries();
    loaded.skipped = open->skippedLines();
    loaded.assets = open->store().list(kAssetPrefix).size();
    if (images == Images::Skip) return loaded;
    // An asset whose bytes cannot be read is left out without an error, so this list can be
    // shorter than the document's assets.
    for (const auto& [id, asset] : *loaded.document.assets) {
        if (auto bytes = open->readAsset(id)) loaded.images.emplace_back(id, std::move(*bytes));
    }
    return loaded;
}

// The counts of elements and artboards describe the project with its history applied, while
// snapshotSeq comes from the manifest as stored. A project without a name gives null, so the key
// is present either way.
int info(const ParsedArgs& a) {
    const Loaded l = load(a.source(), Images::Skip);
    Json out{{"projectId", l.manifest.projectId},
             {"name", l.document.name ? Json(*l.document.name) : Json(nullptr)},
             {"schemaVersion", l.manifest.schemaVersion},
             {"appVersion", l.manifest.appVersion},
             {"snapshotSeq", l.manifest.snapshotSeq},
             {"elements", l.document.elements.size()},
             {"artboards", l.document.artboards.size()},
             {"historyEntries", l.history.size()},
             {"skippedLines", l.skipped},
             {"savePoints", l.manifest.savePoints.size()},
             {"assets", l.assets}};
    std::cout << dumpIndented(out) << "\n";
    return 0;
}

// Prints the whole project on one line with its history already applied, so a reader of the output
// need not replay anything.
int document(const ParsedArgs& a) {
    std::cout << dumpCompact(toJson(load(a.source(), Images::Skip).document)) << "\n";
    return 0;
}

// The CLI has no one to ask: every dialog is cancelled.
class NoDialogs : public FileDialogs {
  public:
    using Answer = Async<std::optional<std::string>>;
    // The answer is ready when the call returns, so a controller step that asks for a file goes on
    // at once instead of waiting for someone to choose.
    Answer pickProjectFile() override { return Answer::ready(std::nullopt); }
    Answer pickSaveLocation(const std::string&) override { return Answer::ready(std::nullopt); }
    Answer pickImageFile() override { return Answer::ready(std::nullopt); }
    Answer pickExportFolder() override { return Answer::ready(std::nullopt); }
};

// The app's own controller over the real data folder, as the desktop app runs it.
struct Headless {
    // The order of these members matters. The host is built from the dialogs and the allow list,
    // and the controller from the host. Members are destroyed in reverse, so each one outlives
    // those that use it.
    NoDialogs dialogs;
    FileAllowList allowList;
    AppHost host{dataFolder(), dialogs, allowList};
    EditorController controller{host, kAppVersion};

    // Nothing is shown: images are decoded only for what a command draws.
    Headless() { host.setImagesWhenDrawn(true); }

    // The controller leaves a failure as text in its state instead of throwing it. Commands call
    // this after each step, or the failure would pass unseen and the command would end with 0.
    void throwOnError() const {
        if (const auto& text = controller.state().errorText) throw MurafelError(*text);
    }
    // Notices go to stderr so that stdout carries only the command's result.
    void noticesToStandardError() const {
        if (const auto& notice = controller.state().notice) std::cerr << *notice << "\n";
    }

    // Opens a file as the app opens it, or a working copy of this device.
    void open(const std::string& source) {
        if (looksLikeFile(source)) {
            // The path is made absolute and its dots are resolved: from /home/ana/p,
            // "../q/./x.murafel" becomes /home/ana/q/x.murafel.
            waitFor(controller.openLocalFile(fs::absolute(source).lexically_normal().string()));
        } else {
            if (!isValidProjectId(source))
                throw MurafelError("Identificador de proyecto no válido: " + source);
            const auto ids = host.listWorkspaces();
            if (std::find(ids.begin(), ids.end(), source) == ids.end())
                throw MurafelError("No hay ninguna copia de trabajo con el id " + source);
            // The controller opens known projects through an inventory entry. The id also serves
            // as the name here, and the workspace flag says where the copy is.
            InventoryEntry known;
            known.projectId = source;
            known.name = source;
            known.copies.workspace = true;
            waitFor(controller.openKnown(known));
        }
        // The error comes first: when opening failed, the exception leaves before any notice is
        // printed.
        throwOnError();
        noticesToStandardError();
    }
};

// The argument is taken as a path without asking looksLikeFile, so an id of a working copy does
// not work here. The project is read from the state only after throwOnError has let the command
// through.
int openFile(const ParsedArgs& a) {
    Headless app;
    waitFor(app.controller.openLocalFile(fs::absolute(a.source()).lexically_normal().string()));
    app.throwOnError();
    app.noticesToStandardError();
    std::cout << app.controller.state().project->id << "\n";
    return 0;
}

Json timeOrNull(const std::optional<Time>& t) {
    return t ? Json(formatIsoTime(*t)) : Json(nullptr);
}

// Prints the controller's own inventory. Values that are absent, such as a local path or a Drive
// file, appear as null, so each entry has the same keys.
int list(const ParsedArgs&) {
    Headless app;
    Json out = Json::array();
    for (const auto& e : waitFor(app.controller.loadInventory())) {
        const auto orNull = [](const std::optional<std::string>& s) {
            return s ? Json(*s) : Json(nullptr);
        };
        out.push_back(Json{{"projectId", e.projectId},
                           {"name", e.name},
                           {"updatedAt", formatIsoTime(e.updatedAt)},
                           {"openedAt", timeOrNull(e.openedAt)},
                           {"copies", Json{{"workspace", e.copies.workspace},
                                           {"localPath", orNull(e.copies.localPath)},
                                           {"driveFileId", orNull(e.copies.driveFileId)}}}});
    }
    std::cout << dumpIndented(out) << "\n";
    return 0;
}

// Runs the storage self-test against the real data folder. The whole report is printed before the
// exit code is decided, so a failed run still shows the results of the other checks.
int check(const ParsedArgs&) {
    const auto results = runStoreSelfTest(Workspace(dataFolder()));
    std::cout << storeCheckJson(results) << "\n";
    for (const auto& r : results)
        if (!r.ok) return kFailure;
    return 0;
}

// Accepts the text only if all of it is a finite number. stod stops at the first character it
// cannot use, so for "12px" it reads 2 of 4 characters and the value is refused. "inf" and "nan"
// do parse but are not finite. Text that is empty, not numeric or out of range throws inside stod
// and ends in the same message.
double numberArg(const std::string& flag, const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && std::isfinite(value)) return value;
    } catch (const std::exception&) {
    }
    throw UsageError(flag + " necesita un número, no «" + text + "»");
}

// --long-side, with one rule for every command: 1 to 8192, rounded as exports round it.
double longSideArg(const std::string& text) {
    const double value = numberArg("--long-side", text);
    // The limit comes from kMaxExportLongSide but the message spells out 8192, so a change to the
    // constant needs a change to the text.
    if (value < 1 || value > kMaxExportLongSide) throw UsageError("--long-side va de 1 a 8192");
    return value;
}

// Starts the render engine and decodes the project's images into the renderer's cache: the
// images decode on other threads while the fonts load. One that does not decode is left out and
// draws nothing, as in the app.
const RenderEngine& loadEngineAndImages(const Loaded& loaded) {
    // One slot per image, fixed before the threads start, so each of them writes only to its own
    // place and no lock is needed. An empty slot afterwards means the image did not decode.
    std::vector<std::optional<QImage>> decoded(loaded.images.size());
    std::exception_ptr failure;
    std::thread decoding;
    const auto decodeAll = [&] {
        try {
            parallelFor(decoded.size(), coreCount(),
                        [&](std::size_t i) { decoded[i] = decodeImage(loaded.images[i].second); });
        } catch (...) {
            // An exception that left the thread's function would end the process. It is kept here
            // and thrown again on the calling thread after the join.
            failure = std::current_exception();
        }
    };
    try {
        decoding = std::thread(decodeAll);
    } catch (const std::system_error&) {
        decodeAll();  // no thread to spare: before the fonts
    }
    const RenderEngine& engine = loadRenderEngine();
    // Neither the slots nor the stored failure may be read before this join. The thread is not
    // joinable when decoding already ran on this one.
    if (decoding.joinable()) decoding.join();
    if (failure) std::rethrow_exception(failure);
    // The cache is filled from this thread only, under the asset ids. The drawing code finds the
    // images there, so this has to be finished before anything is painted.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i]) ImageCache::shared().set(loaded.images[i].first, std::move(*decoded[i]));
    return engine;
}

// Without an id the primary artboard is used. The reference points into the project, which must
// outlive it.
const Artboard& artboardArg(const Project& project, const std::optional<std::string>& id) {
    if (!id) return *primaryArtboard(project);
    const ArtboardPtr* found = findArtboard(project, *id);
    if (!found) throw MurafelError("El proyecto no tiene ningún formato con el id " + *id);
    return **found;
}

void writeOutput(const fs::path& path, const Bytes& bytes) {
    try {
        replaceFile(path, fs::path(path.string() + ".tmp"), bytes);
    } catch (const FileIoError& e) {
        throw MurafelError("No se pudo escribir " + path.string() + ": " + e.what());
    }
}

// The options are parsed before the project is loaded, so a mistake in them is reported without
// reading the images or the fonts. An unknown artboard can only be noticed after loading.
int render(const ParsedArgs& a) {
    const auto out = a.value("--out");
    if (!out) throw UsageError("falta --out ARCHIVO.png");
    // The long side is rounded and bounded exactly as an export of that size would be.
    ExportRequest sizing;
    // This request is used only to work out a size and is never exported. Its format is fixed
    // because this command writes nothing but PNG.
    sizing.format = "png";
    if (auto side = a.value("--long-side"))
        sizing.longestSide = longSideArg(*side);
    else
        sizing.longestSide = 1080;
    const ExportPlan plan = planExport(sizing);
    // The plan gives a width and a height, and the larger one is the long side whichever way the
    // default shape lies. The artboard's own proportions are applied when it is drawn.
    const int longSide = std::max(plan.width, plan.height);
    const double timeMs = a.value("--time") ? numberArg("--time", *a.value("--time")) : 0;

    const Loaded loaded = load(a.source());
    const RenderEngine& engine = loadEngineAndImages(loaded);
    const Artboard& artboard = artboardArg(loaded.document, a.value("--artboard"));
    // The PNG is complete in memory before the target is touched, so a failure while drawing
    // leaves an earlier file as it was.
    writeOutput(*out, renderPng(engine, loaded.document, artboard, longSide, timeMs));
    std::cout << *out << "\n";
    return 0;
}

// One export into `folder`: warnings of kind "aviso" to stderr, the written path to stdout.
void exportOne(const Project& project, const Artboard& artboard, ExportRequest request,
               const fs::path& folder) {
    // The request is a copy, so with --all each artboard sets its own ratio and orientation
    // without changing the next one's. They have to be set before the plan, because the file name
    // is made from it.
    request.ratio = artboard.ratio;
    request.orientation = artboard.orientation;
    const std::string name = exportFileName(project.name, planExport(request));
    // The name is passed as UTF-8 characters, so that the path reads accents in a project's name
    // as UTF-8 and not by some other encoding.
    const fs::path path = folder / fs::path(std::u8string(name.begin(), name.end()));
    try {
        // The file is written as it is made and replaces an earlier one only once whole.
        FileReplacer file(path, fs::path(path.string() + ".tmp"));
        // On a terminal, each step overwrites the line before; a script's log stays clean.
        const bool terminal = isatty(STDERR_FILENO) == 1;
        // The lookup is not checked here. The format must be one that findExportFormat knows,
        // which exportCommand makes sure of before calling.
        const ExportFormat& format = *findExportFormat(request.format);
        std::size_t shown = 0;
        const ExportProgressFn progress = [&](const ExportProgress& p) {
            // A shorter text is padded to cover the one before it: after 20 bytes, a text of 17
            // gets 3 spaces. Otherwise the end of the old line would stay on the screen.
            const std::string text = exportProgressText(p, format);
            std::cerr << "\r" << text
                      << std::string(shown > text.size() ? shown - text.size() : 0, ' ')
                      << std::flush;
            shown = text.size();
        };
        // Blocks are written to the file as they are produced, so the export is not held whole in
        // memory. Away from a terminal the progress function is empty and shown stays 0.
        const ExportRun run =
            paintExport(project, artboard, request, terminal ? progress : ExportProgressFn{}, {},
                        [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
        // The progress line is wiped before warnings or the path appear, since they would
        // otherwise be written on top of it.
        if (shown) std::cerr << "\r" << std::string(shown, ' ') << "\r" << std::flush;
        // Reached only when painting has finished. An exception before this point skips the
        // commit, and an earlier export keeps its place.
        file.commit();
        for (const auto& message : run.warnings) std::cerr << message << "\n";
    } catch (const FileIoError& e) {
        throw MurafelError("No se pudo escribir " + path.string() + ": " + e.what());
    }
    // Printed after the commit, so a script that reads stdout gets only the paths of finished
    // files.
    std::cout << path.string() << "\n";
}

// Options are checked first, then the project and its images are loaded, and then one of three
// targets is exported: all artboards, a preset size, or a single artboard, which is the primary
// one by default.
int exportCommand(const ParsedArgs& a) {
    const auto out = a.value("--out");
    if (!out) throw UsageError("falta --out CARPETA");
    // Counts how many ways of choosing a target were given. None is fine and means the primary
    // artboard; two or more would contradict each other.
    const int targets = (a.value("--preset") ? 1 : 0) + (a.value("--artboard") ? 1 : 0) +
                        (a.switches.count("--all") ? 1 : 0);
    if (targets > 1) throw UsageError("--preset, --artboard y --all no van juntos");
    if (!fs::is_directory(*out)) throw MurafelError("No existe la carpeta " + *out);

    ExportRequest request;
    request.format = a.value("--format").value_or("png");
    const ExportFormat* format = findExportFormat(request.format);
    if (!format) throw UsageError("formato desconocido: " + request.format);
    if (auto side = a.value("--long-side")) request.longestSide = longSideArg(*side);
    if (auto quality = a.value("--quality")) {
        // 0 to 1, or a percentage as people usually write it.
        const double q = numberArg("--quality", *quality);
        // A value above 1 is read as a percentage: 85 becomes 0.85, while 0.85 stays. 1 means full
        // quality, not one percent. For a format without a quality setting the number is still
        // checked but not used.
        if (format->defaultQuality) request.quality = q > 1 ? q / 100 : q;
    }
    if (auto fps = a.value("--fps")) {
        // As with the quality, text that is not a number fails for every format, but the value
        // counts only where the format is animated.
        if (format->supportsAnimation) request.fps = numberArg("--fps", *fps);
    }
    if (auto duration = a.value("--duration")) {
        const double seconds = numberArg("--duration", *duration);
        if (seconds <= 0) throw UsageError("--duration necesita segundos, más de 0");
        // The option is in seconds and the request in milliseconds: 2.5 becomes 2500. Formats that
        // are not video ignore it once it has been checked.
        if (isVideoFormat(*format)) request.durationMs = seconds * 1000;
    }
    request.lossless = a.switches.count("--lossless") > 0;

    const Loaded loaded = load(a.source());
    // The returned engine is not needed here. The call is made for its other effect, filling the
    // shared image cache that the painting reads.
    loadEngineAndImages(loaded);
    const Project& project = loaded.document;
    request.loopDurationMs = project.loopDurationMs;

    if (a.switches.count("--all")) {
        // The artboards are exported one after another. If one fails, the exception ends the
        // command and the files already written stay.
        for (const auto& artboard : project.artboards) exportOne(project, *artboard, request, *out);
        return 0;
    }
    if (auto presetId = a.value("--preset")) {
        const ExportPreset* preset = findExportPreset(*presetId);
        if (!preset) throw UsageError("tamaño desconocido: " + *presetId);
        // An explicit --long-side wins over the preset's own size, so the preset then only decides
        // the shape.
        if (!request.longestSide) request.longestSide = preset->longestSide;
        // The target is kept in a local variable because the artboard passed on belongs to it and
        // must live until the export ends.
        const ExportTarget target =
            exportTarget(project, preset->ratio, preset->orientation, std::string(preset->label));
        exportOne(project, target.artboard, request, *out);
        return 0;
    }
    exportOne(project, artboardArg(project, a.value("--artboard")), request, *out);
    return 0;
}

// The largest picture a thumbnail command writes, and the largest stored thumbnail it reads
// instead of drawing: desktops ask for 128 to 1024 pixels.
constexpr int kMaxThumbnailSide = 2048;
constexpr std::uint64_t kMaxStoredThumbnailPixels = 4096 * 4096;

// The project's picture for a file manager: the container's thumbnail, made no larger than
// SIZE, or the primary artboard drawn at SIZE when there is none. A file that is damaged, or
// that asks for more than the container reader allows, writes nothing.
int thumbnail(const ParsedArgs& a) {
    const fs::path source = a.positional[0];
    const fs::path out = a.positional[1];
    int side = 256;
    if (a.positional.size() > 2) {
        // The range is tested before rounding: 15.7 is refused although it would round to 16, and
        // 256.4 passes and becomes 256.
        const double value = numberArg("TAMAÑO", a.positional[2]);
        if (value < 16 || value > kMaxThumbnailSide)
            throw UsageError("TAMAÑO va de 16 a " + std::to_string(kMaxThumbnailSide));
        side = static_cast<int>(std::lround(value));
    }
    // A thumbnailer is handed whatever file has the extension: one far beyond any project is
    // not read into memory at all.
    std::error_code ec;
    // If the size cannot be obtained, the command goes on, and readFile reports why the file
    // cannot be read.
    const auto fileSize = fs::file_size(source, ec);
    if (!ec && fileSize > kMaxContainerSize)
        throw CorruptFileError("ocupa " + formatByteSize(static_cast<double>(fileSize)) +
                               ", más de lo que puede ser un proyecto");
    ProjectBundle bundle = unpack(readFile(source), {.verifyEntries = false});

    std::optional<Bytes> png;
    if (bundle.thumbnail) {
        // Only the header is read at first. A picture that declares too many pixels is turned away
        // before memory is spent on decoding it.
        const auto header = readImageHeader(*bundle.thumbnail);
        // One factor is widened to 64 bits before multiplying, so that large declared sizes cannot
        // wrap around and slip under the limit of 16,777,216 pixels.
        if (header && std::uint64_t{header->width} * header->height <= kMaxStoredThumbnailPixels) {
            if (auto image = decodeImage(*bundle.thumbnail)) {
                // Only shrinks, and keeps the proportions: with a side of 256, a picture of 1024
                // by 512 becomes 256 by 128, and one of 200 by 200 keeps its size.
                if (std::max(image->width(), image->height()) > side)
                    *image =
                        image->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                png = encodeImage(*image, ImageEncoding::Png, 100);
            }
        }
    }
    // Still empty when there is no stored thumbnail, when its header is unreadable or declares too
    // much, or when it does not decode. Only then are the history replayed and the fonts and
    // images loaded, which a usable thumbnail avoids.
    if (!png) {
        // No usable thumbnail: draw it as the app draws the project's own.
        const Project project =
            replayHistory(bundle.document, bundle.history, bundle.manifest.snapshotSeq);
        const RenderEngine& engine = loadRenderEngine();
        // The images must be in the shared cache before the drawing below. One that does not
        // decode is left out and the rest is still drawn.
        for (const auto& [id, bytes] : readAll(bundle.assets)) {
            if (auto image = decodeImage(bytes)) ImageCache::shared().set(id, std::move(*image));
        }
        png =
            renderThumbnail(engine, project, *primaryArtboard(project), side, ThumbnailFormat::Png);
    }
    writeOutput(out, *png);
    std::cout << out.string() << "\n";
    return 0;
}

// Opens the source through the controller and writes a copy, so both a file and a working copy can
// be saved this way. The path is made absolute first, and that form is the one printed.
int save(const ParsedArgs& a) {
    const auto out = a.value("--out");
    if (!out) throw UsageError("falta --out ARCHIVO.murafel");
    const std::string path = fs::absolute(*out).lexically_normal().string();
    Headless app;
    app.open(a.source());
    // The same admission and atomic write as "Guardar como…".
    waitFor(app.controller.writeCopy(path));
    app.throwOnError();
    std::cout << path << "\n";
    return 0;
}

// "Línea {n}: {reason}".
[[noreturn]] void failLine(std::size_t line, const std::string& reason) {
    // Marked noreturn because it always throws, so its callers need no code after it. The number
    // is the position in the input, counted from 1 with blank lines included.
    throw MurafelError("Línea " + std::to_string(line) + ": " + reason);
}

// Works in three passes: read all the lines, try them on a copy of the project, and then apply
// them through the controller. The first two store nothing in the project, so a wrong line
// anywhere in the input leaves it unchanged.
int applyCommand(const ParsedArgs& a) {
    const std::string& opsSource = a.positional[1];
    const Bytes text = opsSource == "-" ? readStandardInput() : readFile(opsSource);

    // Every line is read first: a file that is not all operations changes nothing.
    struct Numbered {
        std::size_t line;
        Op op;
    };
    std::vector<Numbered> ops;
    // A view into the bytes read above, which therefore have to stay alive for the whole loop.
    const std::string_view all = asText(text);
    std::size_t number = 0;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        ++number;
        const std::string_view line = trimmedView(all.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // Parsing is asked not to throw. Bad text gives a discarded value instead, which leaves
        // room for a message of its own apart from valid JSON that is not an operation.
        const Json json = Json::parse(line, nullptr, false);
        if (json.is_discarded()) failLine(number, "no es JSON válido");
        try {
            ops.push_back({number, opFromJson(json)});
        } catch (const std::exception& e) {
            failLine(number, e.what());
        }
    }

    // The application is set up only once all the lines have been read, so a malformed list never
    // opens the project.
    Headless app;
    app.open(a.source());
    // Then each against the project as it would stand once the lines before it are applied.
    Project candidate = *app.controller.state().project;
    // Each operation is tried on the result of the one before, so a line may use an element that
    // an earlier line adds. The project held by the controller does not change here.
    for (const auto& [line, op] : ops) {
        try {
            candidate = apply(candidate, op);
        } catch (const std::exception& e) {
            failLine(line, e.what());
        }
    }
    std::size_t applied = 0;
    for (const auto& [line, op] : ops) {
        app.controller.edit(op);
        // Checked after each edit, because the controller reports failures in its state and the
        // message has to name the line that failed.
        if (const auto& error = app.controller.state().errorText) {
            // Only the disk can fail here; what went before is stored, and the script must know.
            failLine(line, *error + (applied ? "; las " + std::to_string(applied) +
                                                   " operaciones anteriores quedaron aplicadas"
                                             : std::string()));
        }
        ++applied;
    }
    // Pending writes are finished before the result is printed, and an error that shows up only
    // then still makes the command fail.
    app.controller.flush();
    app.throwOnError();
    // The project's whole history count, not the number of operations just applied.
    std::cout << app.controller.historyEntries().size() << "\n";
    return 0;
}

// A whole number from `low` to `high`.
int wholeArg(const std::string& flag, const std::string& text, int low, int high) {
    const double value = numberArg(flag, text);
    // Tests the value, not how it is written: "1e2" passes as 100 and 2.5 is refused. The range
    // check comes before the cast, so the number is known to fit.
    if (value != std::floor(value) || value < low || value > high)
        throw UsageError(flag + " va de " + std::to_string(low) + " a " + std::to_string(high));
    return static_cast<int>(value);
}

// The canvas format of a new project. The export command has a --format flag too, but there it
// names the type of file. When the flag is absent the default canvas is used.
const ArtboardFormat* formatArg(const ParsedArgs& a) {
    const std::string id = a.value("--format").value_or(std::string(kDefaultFormatId));
    const ArtboardFormat* format = findArtboardFormat(id);
    if (!format) throw UsageError("formato de lienzo desconocido: " + id);
    return format;
}

// Both catalogues at once, as the search box asks them; waits on the event loop.
SearchOutcome searchAll(const std::vector<CatalogProvider*>& catalogs, const std::string& query,
                        const SearchOptions& options) {
    std::optional<SearchOutcome> outcome;
    QEventLoop loop;
    // The callback writes to local variables by reference. That holds because the function does
    // not return until the outcome is there.
    searchCatalogs(catalogs, query, options, {}, [&](SearchOutcome o) {
        outcome = std::move(o);
        loop.quit();
    });
    // If the answer came during the call itself, quit() ran before the loop started and would have
    // no effect on it. Starting the loop then would wait for good, so it is started only while
    // there is no outcome.
    if (!outcome) loop.exec();
    return std::move(*outcome);
}

SearchOptions searchOptions(const ParsedArgs& a) {
    SearchOptions options;
    if (auto limit = a.value("--limit")) options.limit = wholeArg("--limit", *limit, 1, 200);
    std::string country = a.value("--country").value_or("ES");
    // Only the plain letters A to Z count, so accented letters and digits are refused. "es" passes
    // and is turned into "ES" below; "esp" fails on its length.
    const bool letters =
        country.size() == 2 && std::all_of(country.begin(), country.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
    if (!letters)
        throw UsageError("--country necesita un código de dos letras, no «" + country + "»");
    for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    options.country = country;
    if (a.switches.count("--album")) options.kind = "album";
    return options;
}

int searchCommand(const ParsedArgs& a) {
    const SearchOptions options = searchOptions(a);
    // Only the network: the data folder is not touched.
    const ServiceAddresses addresses = serviceAddressesFromEnvironment();
    // The client is declared before the catalogues that use it, so it is also destroyed after
    // them.
    const auto http = makeHttpClient(addresses);
    Catalogs catalogs(*http, addresses.itunes, addresses.deezer);
    // A catalogue that fails is listed in "failed"; the search itself never fails.
    std::cout << dumpIndented(toJson(searchAll(catalogs.providers(), a.source(), options))) << "\n";
    return 0;
}

// Keeps the catalogue's order, whose first entry is the one new uses when no --template is given.
int templatesCommand(const ParsedArgs&) {
    Json out = Json::array();
    for (const Template& t : templateCatalog())
        out.push_back(Json{{"id", t.id},
                           {"name", t.name},
                           {"description", t.description},
                           {"recommended", t.recommended},
                           {"background", std::string(toString(t.background))}});
    std::cout << dumpIndented(out) << "\n";
    return 0;
}

// Makes either a blank project or one laid out from a search result. The flags of the two ways may
// not be mixed, and the checks on flags, canvas format and output name run before the application
// is set up.
int newCommand(const ParsedArgs& a) {
    const auto query = a.value("--from-search");
    if (!query) {
        // These three only make sense with a search. Refusing them is better than creating a blank
        // project that silently ignores them.
        for (const char* flag : {"--result", "--template", "--out"})
            if (a.value(flag)) throw UsageError(std::string(flag) + " solo va con --from-search");
    } else if (a.value("--name")) {
        throw UsageError(
            "--name no va con --from-search: el proyecto toma el título del lanzamiento");
    }
    const ArtboardFormat* format = formatArg(a);
    std::optional<std::string> out;
    if (auto path = a.value("--out")) {
        if (!path->ends_with(".murafel")) throw UsageError("--out necesita un ARCHIVO.murafel");
        out = fs::absolute(*path).lexically_normal().string();
    }
    Headless app;
    if (!query) {
        // "Empezar en blanco".
        waitFor(app.controller.create(format, a.value("--name")));
        app.throwOnError();
        std::cout << app.controller.state().project->id << "\n";
        return 0;
    }
    // Results are counted from 1 on the command line, and the first is the default. The index
    // below subtracts one.
    const int wanted = a.value("--result") ? wholeArg("--result", *a.value("--result"), 1, 200) : 1;
    const std::string templateId = a.value("--template").value_or(templateCatalog().front().id);
    // Depends on templateById giving the first template for an id it does not know. Getting the
    // first one back under a different id therefore means that the id is unknown.
    if (&templateById(templateId) == &templateCatalog().front() &&
        templateId != templateCatalog().front().id)
        throw UsageError("plantilla desconocida: " + templateId);
    SearchOptions options;
    // Asks for at least 20 results and for more when a later one is wanted: --result 3 asks for 20
    // and --result 35 for 35.
    options.limit = std::max(wanted, 20);
    options.country = "ES";
    const SearchOutcome outcome = searchAll(app.host.catalogs(), *query, options);
    if (outcome.results.empty()) {
        // When nothing was found, catalogues that failed are named too, so an empty result is not
        // mistaken for a release that does not exist.
        const std::string warning = failedCatalogsWarning(outcome.failed);
        throw MurafelError("Sin resultados." + (warning.empty() ? "" : " " + warning));
    }
    if (static_cast<std::size_t>(wanted) > outcome.results.size())
        throw MurafelError("No hay resultado " + std::to_string(wanted) + ": la búsqueda dio " +
                           std::to_string(outcome.results.size()));
    // As the welcome screen does: a new project named after the release, laid out in one step.
    if (!waitFor(app.controller.importFromSearch(outcome.results[std::size_t(wanted - 1)],
                                                 templateId, format)))
        app.throwOnError();
    // Finishes the pending writes of the import before the copy is made or the id is printed.
    app.controller.flush();
    app.throwOnError();
    // With --out the result is the path of the copy; without it, the id of the new project.
    if (out) {
        waitFor(app.controller.writeCopy(*out));
        app.throwOnError();
        std::cout << *out << "\n";
        return 0;
    }
    std::cout << app.controller.state().project->id << "\n";
    return 0;
}

// ---- Google Drive ----

const std::string kDriveOffNote =
    googleClientMissingText("Drive está apagado porque falta configurar el cliente de Google");

// What the Drive commands start from. The constructor throws when no Google client is configured,
// so afterwards the drive pointer is never null. It belongs to the host inside app.
struct DriveCli {
    Headless app;
    AppDriveHost* drive = nullptr;

    DriveCli() {
        drive = app.host.googleDrive();
        if (!drive) throw MurafelError(kDriveOffNote);
    }
    // Restores the stored session and turns its absence into an error that says how to sign in.
    // Commands that need an account call this before doing anything else.
    std::shared_ptr<GoogleAccount> account() {
        auto account = waitFor(drive->restore());
        if (!account)
            throw MurafelError("No has iniciado sesión en Google: usa murafel-cli drive signin");
        return account;
    }
};

Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

int driveSignIn(const ParsedArgs&) {
    DriveCli cli;
    // The address goes to stderr as well, for a machine without a browser.
    cli.drive->auth().setBrowserOpener([](const std::string& address) {
        std::cerr << "Abre esta dirección en el navegador para iniciar sesión en Google:\n"
                  << address << "\n";
        // Without a graphical display no browser is tried and the opener answers false. The
        // address has already been printed by then, so it can be opened by hand.
        const bool desktop = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        return desktop && openInBrowser(address);
    });
    const auto account = waitFor(cli.drive->auth().signIn());
    if (!account) throw MurafelError("Inicio de sesión cancelado");
    const auto info = awaitResult<DriveAccountInfo>(
        [&](auto done, auto failed) { cli.drive->service().accountInfo(account, done, failed); });
    // Prints the e-mail address, or the displayed name if there is none, or else an empty line.
    std::cout << info.emailAddress.value_or(info.displayName.value_or("")) << "\n";
    return 0;
}

// Does not go through account(), so signing out is not refused when there is no session to
// restore.
int driveSignOut(const ParsedArgs&) {
    DriveCli cli;
    waitFor(cli.drive->signOut());
    std::cout << "Sesión de Google cerrada\n";
    return 0;
}

// Parts of the profile that the account does not give are printed as null, so the three keys are
// always there.
int driveWhoAmI(const ParsedArgs&) {
    DriveCli cli;
    const auto account = cli.account();
    const auto info = awaitResult<DriveAccountInfo>(
        [&](auto done, auto failed) { cli.drive->service().accountInfo(account, done, failed); });
    std::cout << dumpIndented(Json{{"displayName", optionalText(info.displayName)},
                                   {"emailAddress", optionalText(info.emailAddress)},
                                   {"photoLink", optionalText(info.photoLink)}})
              << "\n";
    return 0;
}

int driveList(const ParsedArgs&) {
    DriveCli cli;
    const auto account = cli.account();
    const auto listing = awaitResult<std::vector<DriveProjectListing>>([&](auto done, auto failed) {
        cli.drive->service().listProjects(account, done, failed, [&](const std::string& id) {
            try {
                // The listing also reports the id of the folder, which is remembered for later.
                // Failing to store it is ignored on purpose: the list is still good and is what
                // was asked for.
                cli.drive->links().setFolderId(id);
            } catch (const std::exception&) {
            }
        });
    });
    Json out = Json::array();
    for (const auto& p : listing)
        out.push_back(Json{{"fileId", p.fileId},
                           {"name", p.name},
                           {"modifiedAt", formatIsoTime(p.modifiedAt)},
                           {"sizeBytes", p.sizeBytes ? Json(*p.sizeBytes) : Json(nullptr)}});
    std::cout << dumpIndented(out) << "\n";
    return 0;
}

// Fails with what the sync ended in, unless the project is on Drive and up to date.
void requireSynced(const EditorController& controller) {
    // The status is empty when there is no sync state at all. Each other case is turned into its
    // own message, and only Synced returns normally.
    const auto& status = controller.driveState().status;
    if (!status) throw MurafelError("Drive no está disponible");
    if (const auto* conflict = std::get_if<sync::Conflict>(&*status))
        throw MurafelError(conflict->message);
    if (const auto* local = std::get_if<sync::Local>(&*status))
        throw MurafelError("No se subió a Drive: " + local->reason);
    if (std::holds_alternative<sync::Synced>(*status)) return;
    if (const auto* offline = std::get_if<sync::Offline>(&*status))
        throw MurafelError(
            (offline->cause.empty() ? std::string("Sin conexión con Drive") : offline->cause) +
            ": el proyecto sigue en este dispositivo");
    if (std::holds_alternative<sync::Auth>(*status))
        throw MurafelError("Tu sesión de Google ha caducado: usa murafel-cli drive signin");
    // Reached by the states not named above. They count as not uploaded, so a new state would fail
    // here rather than pass for success.
    throw MurafelError("No se subió a Drive");
}

// Signing in is checked before the project is opened, so without a session the project is not
// touched.
int drivePush(const ParsedArgs& a) {
    DriveCli cli;
    cli.account();
    cli.app.open(a.source());
    // The sync engine itself: the project's known Drive file, the revision check, create or update.
    EditorController& controller = cli.app.controller;
    waitFor(controller.saveToDrive());
    cli.app.throwOnError();
    const auto& status = controller.driveState().status;
    // --force matters only if the upload ended in a conflict. It then keeps this device's version;
    // without the flag the conflict reaches requireSynced and fails with its message.
    if (status && std::holds_alternative<sync::Conflict>(*status) && a.switches.count("--force")) {
        waitFor(controller.resolveConflict(KeepLocal{}));
        cli.app.throwOnError();
        waitFor(controller.saveToDrive());  // waits for the upload that follows the choice
        cli.app.throwOnError();
    }
    requireSynced(controller);
    // The upload changes what the project stores about itself, so pending writes are finished
    // before the file id is read and printed.
    controller.flush();
    cli.app.throwOnError();
    const auto* drive = std::get_if<DriveLocation>(&controller.state().project->storage);
    if (!drive) throw MurafelError("No se subió a Drive");
    std::cout << drive->fileId << "\n";
    return 0;
}

// The argument is the id of a file on Drive, not a path or a working copy. The writes are flushed
// before the project's id is printed.
int drivePull(const ParsedArgs& a) {
    DriveCli cli;
    cli.account();
    waitFor(cli.app.controller.openDriveFile(a.source()));
    cli.app.throwOnError();
    cli.app.controller.flush();
    cli.app.throwOnError();
    cli.app.noticesToStandardError();
    std::cout << cli.app.controller.state().project->id << "\n";
    return 0;
}

// The names here are the second word, after "drive", while the synopsis carries both. The columns
// follow the order of the fields in Command, so the two flag lists must not be swapped. The table
// is static, so the reference stays valid for the whole run.
const std::vector<Command>& driveCommands() {
    static const std::vector<Command> table{
        {"signin", "drive signin", {}, {}, {}, driveSignIn},
        {"signout", "drive signout", {}, {}, {}, driveSignOut},
        {"whoami", "drive whoami", {}, {}, {}, driveWhoAmI},
        {"list", "drive list", {}, {}, {}, driveList},
        {"push", "drive push ORIGEN [--force]", {"ORIGEN"}, {}, {"--force"}, drivePush},
        {"pull", "drive pull ID_DE_DRIVE", {"ID_DE_DRIVE"}, {}, {}, drivePull},
    };
    return table;
}

// "update check" and "update install": the same service and steps as the about dialog, its
// progress on stderr, and its failure message (exit 2).
int updateCommand(const ParsedArgs& a) {
    const std::string action = a.source();
    if (action != "check" && action != "install")
        throw UsageError("update va seguido de check o install, no de «" + action + "»");
    const ServiceAddresses addresses = serviceAddressesFromEnvironment();
    const auto http = makeHttpClient(addresses);
    UpdaterSettings settings = updaterSettings(
        addresses.update, kAppVersion, QCoreApplication::applicationFilePath().toStdString());
    // The updater takes the list from the HTTP client, so both work under the same one.
    settings.allowList = http->options().allowList;
    // The command line installs; restarting is the window's business.
    Updater updater(*http, std::move(settings), [](const fs::path&, const QStringList&) {});
    QEventLoop loop;
    std::string shown;
    // The callback needs the model, which does not exist yet when the lambda is written. The
    // pointer is set just after construction, so the callback must not run while the model is
    // being built.
    UpdateModel* self = nullptr;
    UpdateModel model(updater, [&] {
        const UpdateState& s = self->state();
        if (s.kind == UpdateState::Kind::Bajando) {
            const std::string line =
                "Bajando " + s.version +
                (s.porcentaje ? " · " + std::to_string(*s.porcentaje) + " %" : std::string("…"));
            // Progress may be reported more often than the text changes. A line is printed only
            // when it differs from the last one.
            if (line != shown) std::cerr << line << "\n" << std::flush;
            shown = line;
        }
        if (s.kind != UpdateState::Kind::Mirando && s.kind != UpdateState::Kind::Bajando)
            loop.quit();
    });
    self = &model;
    // Runs a step and waits for it. A step can end before it returns, and quit() on a loop that
    // has not started is lost, so the loop is entered only while the state is still one of the two
    // that mean work in progress.
    const auto run = [&](const std::function<void()>& step) {
        step();
        const auto k = model.state().kind;
        if (k == UpdateState::Kind::Mirando || k == UpdateState::Kind::Bajando) loop.exec();
    };
    const auto failed = [&] {
        if (model.state().kind == UpdateState::Kind::Fallo)
            throw MurafelError(updateFailureText(model.state()));
    };
    // Installing needs the version that the search finds, so both actions search first, and a
    // failed search ends the command here.
    run([&] { model.search(); });
    failed();
    const bool found = model.state().kind == UpdateState::Kind::Hay;
    if (action == "check") {
        // Being up to date prints null and ends with 0, so a script tells the two cases apart by
        // the output and not by the exit code.
        std::cout << (found ? dumpIndented(Json{{"version", model.state().version},
                                                {"notes", model.state().notas}})
                            : std::string("null"))
                  << "\n";
        return 0;
    }
    if (!found) {
        std::cout << "Estás en la última versión.\n";
        return 0;
    }
    // Copied before installing, because the model's state changes during that step and the final
    // message needs the version.
    const std::string version = model.state().version;
    run([&] { model.install(); });
    failed();
    std::cout << "Murafel " << version << " está lista. Se aplica al reiniciar.\n";
    return 0;
}

int version(const ParsedArgs&) {
    std::cout << "murafel " << kAppVersion << "\n";
    return 0;
}

// The commands without a prefix. runCommand looks here for the first word, and printUsage lists
// the rows in this order. A new command needs its flags and positional names in its row, with
// optional names in brackets and last. "--version" is an ordinary row, whereas help is handled
// before the tables are consulted.
const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"--version", "--version", {}, {}, {}, version},
        {"info", "info ORIGEN", {"ORIGEN"}, {}, {}, info},
        {"document", "document ORIGEN", {"ORIGEN"}, {}, {}, document},
        {"open", "open ARCHIVO.murafel", {"ARCHIVO.murafel"}, {}, {}, openFile},
        {"list", "list", {}, {}, {}, list},
        {"check", "check", {}, {}, {}, check},
        {"render",
         "render ORIGEN [--artboard ID] [--long-side N] [--time MS] --out ARCHIVO.png",
         {"ORIGEN"},
         {"--artboard", "--long-side", "--time", "--out"},
         {},
         render},
        {"export",
         "export ORIGEN --out CARPETA [--preset ID | --artboard ID | --all]\n"
         "               [--format png|jpeg|webp|gif|mp4|webp-anim] [--long-side N] [--quality Q]\n"
         "               [--fps N] [--duration SEGUNDOS] [--lossless]",
         {"ORIGEN"},
         {"--out", "--preset", "--artboard", "--format", "--long-side", "--quality", "--fps",
          "--duration"},
         {"--all", "--lossless"},
         exportCommand},
        {"save", "save ORIGEN --out ARCHIVO.murafel", {"ORIGEN"}, {"--out"}, {}, save},
        {"thumbnail",
         "thumbnail ARCHIVO.murafel SALIDA.png [TAMAÑO]",
         {"ARCHIVO.murafel", "SALIDA.png", "[TAMAÑO]"},
         {},
         {},
         thumbnail},
        {"apply", "apply ORIGEN OPERACIONES", {"ORIGEN", "OPERACIONES"}, {}, {}, applyCommand},
        {"search",
         "search CONSULTA [--limit N] [--country CC] [--album]",
         {"CONSULTA"},
         {"--limit", "--country"},
         {"--album"},
         searchCommand},
        {"templates", "templates", {}, {}, {}, templatesCommand},
        {"update", "update check | update install", {"check|install"}, {}, {}, updateCommand},
        {"new",
         "new [--format ID] [--name NOMBRE]\n"
         "  murafel-cli new --from-search CONSULTA [--result N] [--template ID] [--format ID]\n"
         "               [--out ARCHIVO.murafel]",
         {},
         {"--from-search", "--result", "--template", "--format", "--out", "--name"},
         {},
         newCommand},
    };
    return table;
}

// Built from both tables, so a new row appears in the help by itself. The stream is a parameter
// because help that was asked for goes to stdout, while help after a mistake goes to stderr.
void printUsage(std::ostream& out) {
    out << "Uso: murafel-cli ORDEN [ARGUMENTOS]\n\nÓrdenes:\n";
    for (const auto& c : commands()) out << "  murafel-cli " << c.synopsis << "\n";
    for (const auto& c : driveCommands()) out << "  murafel-cli " << c.synopsis << "\n";
    out << "  murafel-cli -h | --help\n";
    out << "\nORIGEN es la ruta de un archivo .murafel o el id de una copia de trabajo.\n"
           "OPERACIONES es un archivo con una operación en JSON por línea, o - para leerlas de la\n"
           "entrada estándar.\n";
}

bool isHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

}  // namespace
}  // namespace murafel

// Qt's own chatter (a missing runtime folder, font notices) would mix with the system's messages
// on stderr; only its critical messages get through unless MURAFEL_QT_LOG is set.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg ||
        qEnvironmentVariableIsSet("MURAFEL_QT_LOG")) {
        std::cerr << message.toStdString() << "\n";
    }
}

namespace {

// Finds the command, parses its words and runs it, turning every standard exception into a message
// and an exit code.
int runCommand(int argc, char** argv) {
    using namespace murafel;
    if (argc < 2) {
        printUsage(std::cerr);
        return kFailure;
    }
    const std::string_view name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // A help word anywhere wins over the rest, even where it would be a flag's value: "new --name
    // -h" prints the usage and creates nothing.
    if (isHelp(name) ||
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return isHelp(a); })) {
        printUsage(std::cout);
        return 0;
    }
    // "drive" takes a second word: the Drive command.
    const bool drive = name == "drive";
    if (drive && args.empty()) {
        std::cerr << "falta la orden de Drive\n\n";
        printUsage(std::cerr);
        return kFailure;
    }
    // For "drive push X --force" the wanted name is "push" and the rest is X and --force. The view
    // points into args, which lives until the function ends.
    const std::string_view wanted = drive ? std::string_view(args.front()) : name;
    const std::vector<std::string> rest(args.begin() + (drive ? 1 : 0), args.end());
    for (const auto& c : drive ? driveCommands() : commands()) {
        if (c.name != wanted) continue;
        try {
            return c.run(parseArgs(c, rest));
        } catch (const UsageError& e) {
            // Has to stand before the general handler, since UsageError is a std::exception as
            // well and would otherwise lose the usage text. It also catches the ones that a
            // command throws while running.
            std::cerr << e.what() << "\n\n";
            printUsage(std::cerr);
            return kFailure;
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return kFailure;
        }
    }
    std::cerr << "Orden desconocida: " << (drive ? "drive " : "") << wanted << "\n\n";
    printUsage(std::cerr);
    return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace murafel;
    // Installed before the application object is created, so that the messages Qt gives while
    // starting are filtered too.
    qInstallMessageHandler(quietQtMessages);
    // Fonts and painting want a GUI application; the CLI never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before a command runs, since the event loops and the fonts depend on it. The
    // platform has been chosen by now; setting it afterwards would come too late.
    QGuiApplication app(argc, argv);
    const int code = runCommand(argc, argv);
    // A result that could not be written (a full disk, a closed pipe) is a failure, never 0.
    errno = 0;
    // The C++ stream is emptied first and then the C one beneath it. errno was cleared just
    // before, so a value found afterwards comes from these writes and not from something the
    // command did earlier.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
        const int error = errno;
        // Not every failed write leaves a reason in errno, for example when the stream had already
        // failed during the command. A general text is used then.
        std::cerr << "No se pudo escribir la salida: "
                  << (error ? systemReason(error) : "error de escritura") << "\n";
        return kFailure;
    }
    return code;
}
