// murafel-cli: headless access to Murafel projects. Results go to stdout; an error goes to
// stderr as the system's own message, with exit code 2.

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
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
#include <vector>

#include "editing/editor_controller.h"
#include "editing/history_log.h"
#include "editing/open_project.h"
#include "export/export_pipeline.h"
#include "export/export_run.h"
#include "model/json.h"
#include "murafel/version.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/render_engine.h"
#include "shell/app_host.h"
#include "shell/file_permissions.h"
#include "storage/container.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/project_store.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;

constexpr int kFailure = 2;

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::function<int(const std::vector<std::string>&)> run;
};

void expectArgs(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) throw UsageError("número de argumentos incorrecto");
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MurafelError("No se pudo leer " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw MurafelError("No se pudo leer " + path.string());
    return bytes;
}

bool looksLikeFile(const std::string& source) {
    return source.ends_with(".murafel") || source.find('/') != std::string::npos ||
           fs::is_regular_file(source);
}

// What the commands that read a project need, from a file or from a working copy.
struct Loaded {
    Manifest manifest;
    Project document;  // every entry after the snapshot applied
    std::vector<HistoryEntry> history;
    std::size_t skipped = 0;
    std::size_t assets = 0;
    NamedBytes images;  // asset id → bytes, for the commands that draw
};

Loaded load(const std::string& source) {
    Loaded loaded;
    if (looksLikeFile(source)) {
        ProjectBundle bundle = unpack(readFile(source));
        loaded.document = bundle.document;
        for (const auto& e : bundle.history)
            if (e.seq > bundle.manifest.snapshotSeq) loaded.document = apply(loaded.document, e.op);
        loaded.manifest = std::move(bundle.manifest);
        loaded.history = std::move(bundle.history);
        loaded.skipped = bundle.skippedHistoryLines;
        loaded.assets = bundle.assets.size();
        loaded.images = std::move(bundle.assets);
        return loaded;
    }
    const Workspace workspace(dataFolder());
    if (!isValidProjectId(source))
        throw MurafelError("Identificador de proyecto no válido: " + source);
    const auto ids = workspace.listWorkspaces();
    if (std::find(ids.begin(), ids.end(), source) == ids.end())
        throw MurafelError("No hay ninguna copia de trabajo con el id " + source);
    auto open =
        OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(source), kAppVersion, {}});
    if (!open)
        throw MurafelError("La copia de trabajo " + source + " no es un proyecto utilizable");
    loaded.manifest = open->manifest();
    loaded.document = storedForm(*open->project());
    loaded.history = open->history().entries();
    loaded.skipped = open->skippedLines();
    loaded.assets = open->store().list(kAssetPrefix).size();
    for (const auto& [id, asset] : *loaded.document.assets) {
        if (auto bytes = open->readAsset(id)) loaded.images.emplace_back(id, std::move(*bytes));
    }
    return loaded;
}

int info(const std::vector<std::string>& args) {
    expectArgs(args, 1);
    const Loaded l = load(args[0]);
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

int document(const std::vector<std::string>& args) {
    expectArgs(args, 1);
    std::cout << dumpCompact(toJson(load(args[0]).document)) << "\n";
    return 0;
}

// The CLI has no one to ask: every dialog is cancelled.
class NoDialogs : public FileDialogs {
  public:
    std::optional<std::string> pickProjectFile() override { return std::nullopt; }
    std::optional<std::string> pickSaveLocation(const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> pickImageFile() override { return std::nullopt; }
    std::optional<std::string> pickExportFolder() override { return std::nullopt; }
};

// The app's own controller over the real data folder, as the desktop app runs it.
struct Headless {
    NoDialogs dialogs;
    FileAllowList allowList;
    AppHost host{dataFolder(), dialogs, allowList};
    EditorController controller{host, kAppVersion};

    void throwOnError() const {
        if (const auto& text = controller.state().errorText) throw MurafelError(*text);
    }
};

int openFile(const std::vector<std::string>& args) {
    expectArgs(args, 1);
    Headless app;
    app.controller.openLocalFile(fs::absolute(args[0]).lexically_normal().string());
    app.throwOnError();
    std::cout << app.controller.state().project->id << "\n";
    return 0;
}

Json timeOrNull(const std::optional<Time>& t) {
    return t ? Json(formatIsoTime(*t)) : Json(nullptr);
}

int list(const std::vector<std::string>& args) {
    expectArgs(args, 0);
    Headless app;
    Json out = Json::array();
    for (const auto& e : app.controller.loadInventory()) {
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

int check(const std::vector<std::string>& args) {
    expectArgs(args, 0);
    const auto results = runStoreSelfTest(Workspace(dataFolder()));
    std::cout << storeCheckJson(results) << "\n";
    for (const auto& r : results)
        if (!r.ok) return kFailure;
    return 0;
}

// "SOURCE --flag value --switch ...": the one positional argument and the flags given.
struct ParsedArgs {
    std::string source;
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> switches;

    std::optional<std::string> value(std::string_view flag) const {
        const auto it = values.find(flag);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
};

ParsedArgs parseArgs(const std::vector<std::string>& args,
                     std::initializer_list<std::string_view> valueFlags,
                     std::initializer_list<std::string_view> switchFlags = {}) {
    ParsedArgs parsed;
    bool haveSource = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(switchFlags.begin(), switchFlags.end(), a) != switchFlags.end()) {
            parsed.switches.insert(a);
        } else if (std::find(valueFlags.begin(), valueFlags.end(), a) != valueFlags.end()) {
            if (i + 1 >= args.size()) throw UsageError("falta el valor de " + a);
            if (!parsed.values.emplace(a, args[++i]).second) throw UsageError(a + " repetido");
        } else if (a.starts_with("--")) {
            throw UsageError("opción desconocida: " + a);
        } else if (!haveSource) {
            parsed.source = a;
            haveSource = true;
        } else {
            throw UsageError("número de argumentos incorrecto");
        }
    }
    if (!haveSource) throw UsageError("falta el ORIGEN");
    return parsed;
}

double numberArg(const std::string& flag, const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && std::isfinite(value)) return value;
    } catch (const std::exception&) {
    }
    throw UsageError(flag + " necesita un número, no «" + text + "»");
}

// Decodes the project's images into the renderer's cache; one that does not decode is left out
// and draws nothing, as in the app.
void loadImages(const Loaded& loaded) {
    for (const auto& [id, bytes] : loaded.images) {
        if (auto image = decodeImage(bytes)) ImageCache::shared().set(id, std::move(*image));
    }
}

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

int render(const std::vector<std::string>& args) {
    const ParsedArgs a = parseArgs(args, {"--artboard", "--long-side", "--time", "--out"});
    const auto out = a.value("--out");
    if (!out) throw UsageError("falta --out ARCHIVO.png");
    const int longSide = a.value("--long-side")
                             ? static_cast<int>(numberArg("--long-side", *a.value("--long-side")))
                             : 1080;
    if (longSide < 1 || longSide > 8192) throw UsageError("--long-side va de 1 a 8192");
    const double timeMs = a.value("--time") ? numberArg("--time", *a.value("--time")) : 0;

    const Loaded loaded = load(a.source);
    const RenderEngine& engine = loadRenderEngine();
    loadImages(loaded);
    const Artboard& artboard = artboardArg(loaded.document, a.value("--artboard"));
    writeOutput(*out, renderPng(engine, loaded.document, artboard, longSide, timeMs));
    std::cout << *out << "\n";
    return 0;
}

// One export into `folder`: warnings of kind "aviso" to stderr, the written path to stdout.
void exportOne(const Project& project, const Artboard& artboard, ExportRequest request,
               const fs::path& folder) {
    request.ratio = artboard.ratio;
    request.orientation = artboard.orientation;
    const std::string name = exportFileName(project.name, planExport(request));
    const fs::path path = folder / fs::path(std::u8string(name.begin(), name.end()));
    try {
        // The file is written as it is made and replaces an earlier one only once whole.
        FileReplacer file(path, fs::path(path.string() + ".tmp"));
        const ExportRun run =
            paintExport(project, artboard, request, {}, {},
                        [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
        file.commit();
        for (const auto& message : run.warnings) std::cerr << message << "\n";
    } catch (const FileIoError& e) {
        throw MurafelError("No se pudo escribir " + path.string() + ": " + e.what());
    }
    std::cout << path.string() << "\n";
}

int exportCommand(const std::vector<std::string>& args) {
    const ParsedArgs a = parseArgs(
        args, {"--out", "--preset", "--artboard", "--format", "--long-side", "--quality", "--fps"},
        {"--all"});
    const auto out = a.value("--out");
    if (!out) throw UsageError("falta --out CARPETA");
    const int targets = (a.value("--preset") ? 1 : 0) + (a.value("--artboard") ? 1 : 0) +
                        (a.switches.count("--all") ? 1 : 0);
    if (targets > 1) throw UsageError("--preset, --artboard y --all no van juntos");
    if (!fs::is_directory(*out)) throw MurafelError("No existe la carpeta " + *out);

    ExportRequest request;
    request.format = a.value("--format").value_or("png");
    const ExportFormat* format = findExportFormat(request.format);
    if (!format) throw UsageError("formato desconocido: " + request.format);
    if (auto side = a.value("--long-side")) request.longestSide = numberArg("--long-side", *side);
    if (auto quality = a.value("--quality")) {
        // 0 to 1, or a percentage as people usually write it.
        const double q = numberArg("--quality", *quality);
        if (format->defaultQuality) request.quality = q > 1 ? q / 100 : q;
    }
    if (auto fps = a.value("--fps")) {
        if (format->supportsAnimation) request.fps = numberArg("--fps", *fps);
    }

    const Loaded loaded = load(a.source);
    loadRenderEngine();
    loadImages(loaded);
    const Project& project = loaded.document;
    request.loopDurationMs = project.loopDurationMs;

    if (a.switches.count("--all")) {
        for (const auto& artboard : project.artboards) exportOne(project, *artboard, request, *out);
        return 0;
    }
    if (auto presetId = a.value("--preset")) {
        const ExportPreset* preset = findExportPreset(*presetId);
        if (!preset) throw UsageError("tamaño desconocido: " + *presetId);
        if (!request.longestSide) request.longestSide = preset->longestSide;
        const ExportTarget target =
            exportTarget(project, preset->ratio, preset->orientation, std::string(preset->label));
        exportOne(project, target.artboard, request, *out);
        return 0;
    }
    exportOne(project, artboardArg(project, a.value("--artboard")), request, *out);
    return 0;
}

int version(const std::vector<std::string>&) {
    std::cout << "murafel " << kAppVersion << "\n";
    return 0;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"--version", "--version", version},
        {"info", "info ORIGEN", info},
        {"document", "document ORIGEN", document},
        {"open", "open ARCHIVO.murafel", openFile},
        {"list", "list", list},
        {"check", "check", check},
        {"render", "render ORIGEN [--artboard ID] [--long-side N] [--time MS] --out ARCHIVO.png",
         render},
        {"export",
         "export ORIGEN --out CARPETA [--preset ID | --artboard ID | --all]\n"
         "               [--format png|jpeg|webp|gif] [--long-side N] [--quality Q] [--fps N]",
         exportCommand},
    };
    return table;
}

void printUsage() {
    std::cerr << "Uso: murafel-cli ORDEN [ARGUMENTOS]\n\nÓrdenes:\n";
    for (const auto& c : commands()) std::cerr << "  murafel-cli " << c.synopsis << "\n";
    std::cerr << "\nORIGEN es la ruta de un archivo .murafel o el id de una copia de trabajo.\n";
}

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

int main(int argc, char** argv) {
    using namespace murafel;
    qInstallMessageHandler(quietQtMessages);
    // Fonts and painting want a GUI application; the CLI never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        printUsage();
        return kFailure;
    }
    const std::string_view name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : commands()) {
        if (c.name != name) continue;
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            std::cerr << e.what() << "\n\n";
            printUsage();
            return kFailure;
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return kFailure;
        }
    }
    std::cerr << "Orden desconocida: " << name << "\n\n";
    printUsage();
    return kFailure;
}
