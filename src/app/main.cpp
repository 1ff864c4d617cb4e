// The desktop application: one window over the editor controller. A second start hands its
// project file to the running window and ends.

#include <unistd.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/app_drive.h"
#include "app/app_search.h"
#include "editing/editor_controller.h"
#include "murafel/version.h"
#include "net/qt_http_client.h"
#include "net/service_addresses.h"
#include "render/render_engine.h"
#include "shell/account_commands.h"
#include "shell/app_host.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/qt_file_dialogs.h"
#include "shell/shell_commands.h"
#include "shell/single_instance.h"
#include "shell/updater.h"
#include "storage/data_folder.h"
#include "storage/settings_file.h"
#include "ui/app_root.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/style.h"
#include "ui/welcome_screen.h"
#include "ui/window_probe.h"

namespace {

using namespace murafel;

const char* kUsage =
    "Uso: murafel [ARCHIVO.murafel]\n"
    "  Abre la ventana de Murafel; con un archivo, abre ese proyecto.\n"
    "  --version   muestra la versión\n"
    "  --help      muestra esta ayuda\n";

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// MURAFEL_MEDIR=pintado ends the process once the first screen is painted (the welcome screen,
// or the canvas when a project was given), MURAFEL_MEDIR=reposo two seconds later, each saying
// how long it took and how much memory is resident: whole-process measurements of start-up.
void measureIfAsked(ui::AppRoot& root, const QElapsedTimer& clock, bool withProject) {
    const QByteArray mode = qgetenv("MURAFEL_MEDIR");
    if (mode != "pintado" && mode != "reposo") return;
    const auto report = [&clock, mode] {
        std::fprintf(stderr, "medida %s ms=%lld rss_kb=%ld\n", mode.constData(),
                     static_cast<long long>(clock.elapsed()), residentKb());
        std::fflush(stderr);
        std::_Exit(0);
    };
    const auto painted = [report, mode] {
        if (mode == "pintado")
            QTimer::singleShot(0, report);
        else
            QTimer::singleShot(2000, report);
    };
    if (withProject) {
        QObject::connect(root.editor()->canvas(), &ui::CanvasView::firstPainted, painted);
        return;
    }
    // The welcome screen's own widget is covered by its content: the first paint of anything in
    // it counts.
    struct PaintWatch : QObject {
        QWidget* screen = nullptr;
        std::function<void()> done;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && done && o->isWidgetType() &&
                (o == screen || screen->isAncestorOf(static_cast<QWidget*>(o)))) {
                auto d = std::move(done);
                done = nullptr;
                QTimer::singleShot(0, d);
            }
            return false;
        }
    };
    auto* watch = new PaintWatch;
    watch->setParent(root.welcome());
    watch->screen = root.welcome();
    watch->done = painted;
    qApp->installEventFilter(watch);
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::cout << "murafel " << kAppVersion << "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }

    // Started by an update's restart: the copy it replaces lets go of the window's socket and
    // the project locks first.
    waitForReplacedProcess();

    MurafelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Murafel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
    QCoreApplication::setOrganizationDomain(QStringLiteral("murafel.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.murafel.app"));

    FileAllowList allowList;
    ShellCommands commands(allowList);
    commands.scanArguments(QCoreApplication::arguments());

    // One window per user: a running one takes the file and comes to the front.
    std::unique_ptr<SingleInstance> instance;
    if (const auto folder = instanceFolder()) {
        instance = std::make_unique<SingleInstance>(*folder);
        const auto pending = commands.takePendingOpen();
        switch (instance->start(pending.value_or(std::string()))) {
            case SingleInstance::Outcome::HandedOver:
                return 0;
            case SingleInstance::Outcome::Alone:
                instance.reset();
                break;
            case SingleInstance::Outcome::Primary:
                break;
        }
        if (pending) commands.rememberOpen(*pending);
    }

    try {
        // The four Inter faces, before anything is drawn.
        ui::applyStyle(loadRenderEngine().fontMgr->family());
    } catch (const std::exception& e) {
        std::cerr << "Murafel no puede arrancar: " << e.what() << "\n";
        return 1;
    }

    const auto data = dataFolder();
    MainWindow window;
    QtFileDialogs dialogs(&window);
    AppHost host(data, dialogs, allowList);
    host.setKeepInterfaceAlive(true);
    // The command line's project is read and unpacked on a worker while the window is built.
    if (const auto path = commands.pendingOpen()) host.preloadProjectFile(*path);
    EditorController controller(host, kAppVersion);
    // Sign-in and the keychain in the command table, when a Google client is configured.
    if (AppDriveHost* google = host.googleDrive())
        commands.setAccountServices(accountServices(*google));
    // The controller asked the host for Drive when it restored the account.
    std::unique_ptr<ui::DrivePort> drive;
    if (host.drive())
        drive = std::make_unique<AppDrive>(controller);
    else
        drive = std::make_unique<ui::DriveNotConfigured>();
    AppSearch search(controller, host);

    // Updates: checked once at start through the program's HTTP client; a restart starts the
    // installed version with the same arguments and ends this process once it has started.
    const ServiceAddresses addresses = serviceAddressesFromEnvironment();
    const auto http = makeHttpClient(addresses);
    UpdaterSettings updateSettings = updaterSettings(
        addresses.update, kAppVersion, QCoreApplication::applicationFilePath().toStdString());
    updateSettings.allowList = http->options().allowList;
    Updater updater(*http, std::move(updateSettings),
                    [](const std::filesystem::path& program, const QStringList& arguments) {
                        relaunchProcess(program, arguments, [] {
                            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
                        });
                    });

    ui::RootServices services;
    services.shell = &commands;
    services.drive = drive.get();
    services.search = &search;
    services.updates = &updater;
    services.tourSeen = [data] { return firstRunNotesSeen(data); };
    services.markTourSeen = [data] { markFirstRunNotesSeen(data); };
    services.log = [&host](const std::string& line) { host.log(line); };
    services.version = QString::fromLatin1(kAppVersion);
    auto* root = new ui::AppRoot(controller, services, window);
    window.setCentralWidget(root);
    host.images().onChanged = [root] { root->imagesChanged(); };
    app.setCommands(&commands);
    app.setFailureHandler(
        [root](const QString& message, const QString& where) { root->fail(message, where); });
    if (instance) {
        QObject::connect(
            instance.get(), &SingleInstance::pathReceived, &commands,
            [&commands](const QString& path) { commands.rememberOpen(path.toStdString()); });
        QObject::connect(instance.get(), &SingleInstance::activationRequested, &window,
                         &MainWindow::bringToFront);
    }
    QObject::connect(
        &window, &MainWindow::windowDestroyed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    bool withProject = false;
    for (int i = 1; i < argc && !withProject; ++i)
        withProject = std::string(argv[i]).ends_with(".murafel");
    measureIfAsked(*root, clock, withProject);
    // For the whole-program tests that drive the window with real input.
    const auto probe = ui::WindowProbe::fromEnvironment();
    window.show();
    root->start();
    const int code = app.exec();
    // The screens go before the ports and the controller they draw from.
    delete window.takeCentralWidget();
    return code;
}
