#pragma once

// The real window over a real controller and the application's own host, on a temporary data
// folder; file dialogs answer from a script, Drive is a fake whose status the test sets.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_search.h"
#include "document/history_log.h"
#include "editing/editor_controller.h"
#include "scripted_dialogs.h"
#include "shell/app_host.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/shell_commands.h"
#include "shell/update_state.h"
#include "storage/settings_file.h"
#include "temp_folder.h"
#include "ui/app_root.h"
#include "ui/dialog.h"
#include "ui/export_dialog.h"
#include "wait_for.h"

namespace murafel::testing {

// Drive as the screens see it, set by the test: configured or not, the account, the status at
// a clock of the test's own, and every call the screens make.
class FakeDrive : public ui::DrivePort {
  public:
    bool on = true;
    bool in = false;
    std::optional<DriveAccountInfo> accountInfo;
    std::optional<SyncStatus> state;
    long long nowMs = 0;
    std::function<void()> pendingFlush;
    int flushes = 0;
    std::vector<std::string> calls;  // "signIn", "signOut", "open:{id}", "delete:{id}", ...
    std::vector<std::function<void(ui::DriveListingView)>> listings;  // answered by the test
    bool deleteWorks = true;
    int saves = 0;

    bool configured() const override { return on; }
    bool signedIn() const override { return in; }
    std::optional<DriveAccountInfo> account() const override { return accountInfo; }
    std::optional<SyncStatus> status() const override { return state; }
    std::optional<DriveNotice> notice() const override {
        if (!state) return std::nullopt;
        return driveNotice(*state, nowMs);
    }
    void signIn() override { calls.push_back("signIn"); }
    void cancelSignIn() override { calls.push_back("cancelSignIn"); }
    void signOut() override { calls.push_back("signOut"); }
    void listProjects(std::function<void(ui::DriveListingView)> done) override {
        listings.push_back(std::move(done));
    }
    void openFile(const std::string& id) override { calls.push_back("open:" + id); }
    Async<bool> deleteFile(const std::string& id) override {
        calls.push_back("delete:" + id);
        return Async<bool>::ready(deleteWorks);
    }
    void resolveConflict(const ConflictChoice& choice) override {
        if (std::holds_alternative<KeepLocal>(choice)) calls.push_back("keepLocal");
        if (std::holds_alternative<KeepRemote>(choice)) calls.push_back("keepRemote");
        if (const auto* both = std::get_if<KeepBoth>(&choice))
            calls.push_back("keepBoth:" + both->name);
    }
    Async<bool> saveToDrive() override {
        ++saves;
        return Async<bool>::ready(true);
    }
    void flush(std::function<void()> done) override {
        ++flushes;
        pendingFlush = std::move(done);
    }
    // What the screens redraw from changed.
    void announce() { notifyChanged(); }
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::filesystem::path exampleProject() {
    return std::filesystem::path(MURAFEL_SOURCE_DIR) / "examples" / "ejemplo.murafel";
}

struct Window {
    // With `withSearch`, the welcome screen's search goes to the catalogues the environment
    // names (MURAFEL_ITUNES_URL, MURAFEL_DEEZER_URL) through the application's own port. The
    // thumbnail timer is Qt's unless the test brings one it fires itself.
    explicit Window(bool tourSeen = true, bool withSearch = false, UpdateService* updates = nullptr,
                    std::unique_ptr<SingleShotTimer> thumbnailTimer = makeQtTimer()) {
        data = folder.path() / "datos";
        std::filesystem::create_directories(data);
        if (tourSeen) markFirstRunNotesSeen(data);
        host = std::make_unique<AppHost>(data, dialogs, allowList);
        host->setKeepInterfaceAlive(true);
        controller = std::make_unique<EditorController>(*host, "0.1.3", std::move(thumbnailTimer));
        commands = std::make_unique<ShellCommands>(allowList);
        ui::RootServices services;
        services.shell = commands.get();
        services.drive = &drive;
        services.updates = updates;
        if (withSearch) {
            search = std::make_unique<AppSearch>(*controller, *host);
            services.search = search.get();
        }
        services.tourSeen = [this] { return firstRunNotesSeen(data); };
        services.markTourSeen = [this] { markFirstRunNotesSeen(data); };
        services.log = [this](const std::string& line) { logged.push_back(line); };
        services.version = QStringLiteral("0.1.3");
        window = std::make_unique<MainWindow>();
        root = new ui::AppRoot(*controller, services, *window);
        window->setCentralWidget(root);
        host->images().onChanged = [this] { root->imagesChanged(); };
        if (auto* app = qobject_cast<MurafelApplication*>(qApp))
            app->setFailureHandler(
                [this](const QString& m, const QString& w) { root->fail(m, w); });
        window->show();
    }
    ~Window() {
        host->images().onChanged = nullptr;
        if (auto* app = qobject_cast<MurafelApplication*>(qApp)) app->setFailureHandler({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->hide();
        window.reset();
        search.reset();
        controller.reset();
    }
    void start() { root->start(); }

    // A copy of the example project in the temporary folder, so nothing writes to the tree.
    std::string copyOfExample(const std::string& name = "ejemplo.murafel") {
        const auto to = folder.path() / name;
        std::filesystem::copy_file(exampleProject(), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    std::vector<HistoryEntry> storedHistory() const {
        const auto& p = controller->state().project;
        if (!p) return {};
        return readHistoryLines(readText(data / "projects" / p->id / "history.ndjson")).entries;
    }
    bool waitIdle(int ms = 5000) {
        return QTest::qWaitFor([&] { return !controller->state().busy; }, ms);
    }
    ui::Dialog* dialog(const char* name) const { return root->dialog(QString::fromLatin1(name)); }

    // A new project's export dialog set to a GIF of 64 pixels (20 frames), the folder "salida"
    // its next folder choice; null when the dialog did not open.
    ui::ExportDialog* gifExport() {
        waitFor(controller->create());
        root->showExport();
        auto* d = qobject_cast<ui::ExportDialog*>(dialog("export"));
        if (!d) return nullptr;
        d->formatBox()->setCurrentIndex(d->formatBox()->findData("gif"));
        d->longSideField()->setText("6a4");
        emit d->longSideField()->textEdited("6a4");
        exportFolder = folder.path() / "salida";
        std::filesystem::create_directories(exportFolder);
        dialogs.answers = {exportFolder.string()};
        return d;
    }
    std::filesystem::path exportFolder;

    TempFolder folder;
    std::filesystem::path data;
    ScriptedDialogs dialogs;
    FileAllowList allowList;
    FakeDrive drive;
    std::unique_ptr<AppHost> host;
    std::unique_ptr<EditorController> controller;
    std::unique_ptr<AppSearch> search;
    std::unique_ptr<ShellCommands> commands;
    std::unique_ptr<MainWindow> window;
    ui::AppRoot* root = nullptr;
    std::vector<std::string> logged;
};

}  // namespace murafel::testing

namespace murafel {
using testing::waitFor;
}  // namespace murafel
