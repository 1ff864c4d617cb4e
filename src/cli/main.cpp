// murafel-cli: headless access to Murafel projects. Results go to stdout; an error goes to
// stderr as the system's own message, with exit code 2.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>

#include "editing/editor_controller.h"
#include "editing/history_log.h"
#include "editing/open_project.h"
#include "model/json.h"
#include "murafel/version.h"
#include "storage/container.h"
#include "storage/data_folder.h"
#include "storage/project_store.h"
#include "shell/app_host.h"
#include "shell/file_permissions.h"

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
        return loaded;
    }
    const Workspace workspace(dataFolder());
    if (!isValidProjectId(source)) throw MurafelError("Identificador de proyecto no válido: " + source);
    const auto ids = workspace.listWorkspaces();
    if (std::find(ids.begin(), ids.end(), source) == ids.end())
        throw MurafelError("No hay ninguna copia de trabajo con el id " + source);
    auto open = OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(source), kAppVersion, {}});
    if (!open) throw MurafelError("La copia de trabajo " + source + " no es un proyecto utilizable");
    loaded.manifest = open->manifest();
    loaded.document = storedForm(*open->project());
    loaded.history = open->history().entries();
    loaded.skipped = open->skippedLines();
    loaded.assets = open->store().list(kAssetPrefix).size();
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
    std::optional<std::string> pickSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::string> pickImageFile() override { return std::nullopt; }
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
        const auto orNull = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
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

int main(int argc, char** argv) {
    using namespace murafel;
    // Qt's image decoding and the controller's signals want an application object.
    QCoreApplication app(argc, argv);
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
