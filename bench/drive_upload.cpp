// Uploading a 40 MB project to Drive, against the fake Google running in a thread of its own as a
// remote server would: how long the upload takes next to packing plus the bare transfer, and what
// an edit costs on the interface thread while the upload runs.
//
//   drive_upload [ROUNDS]

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <thread>

#include "drive/fake_google.h"
#include "editing/editor_controller.h"
#include "editing/workspace_host.h"
#include "murafel/version.h"
#include "net/qt_http_client.h"
#include "net/url_allow_list.h"
#include "shell/app_drive_host.h"
#include "wait_for.h"

using namespace murafel;
using murafel::testing::awaitResult;
using murafel::testing::waitFor;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time this thread has used: an edit's own cost, without the time the system gave
// the other busy threads (the fake server shares this machine's cores; Google would not).
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The fake Google on a thread of its own.
class GoogleThread {
  public:
    GoogleThread() {
        thread_ = std::thread([this] {
            // The loop first: the thread's event dispatcher must exist before the server listens.
            QEventLoop loop;
            testing::FakeGoogle google;
            google.accessTokenSeconds = 24 * 3600;
            google_ = &google;
            ready_ = true;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (stop_) loop.quit();
            });
            poll.start(20);
            loop.exec();
        });
        while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~GoogleThread() {
        stop_ = true;
        thread_.join();
    }
    std::string base() const { return google_->base(); }
    // Only while the server's thread is not touching it (before any request).
    testing::FakeGoogle& google() { return *google_; }

  private:
    std::thread thread_;
    std::atomic<bool> ready_{false}, stop_{false};
    testing::FakeGoogle* google_ = nullptr;
};

class MemoryKeychain : public Keychain {
  public:
    std::map<std::string, std::string> items;
    Async<std::optional<std::string>> get(const std::string& k) override {
        auto it = items.find(k);
        return Async<std::optional<std::string>>::ready(
            it == items.end() ? std::nullopt : std::optional(it->second));
    }
    Async<void> set(const std::string& k, const std::string& v) override {
        items[k] = v;
        return Async<void>::ready();
    }
    Async<void> remove(const std::string& k) override {
        items.erase(k);
        return Async<void>::ready();
    }
};

class BenchHost : public testing::WorkspaceHost {
  public:
    using WorkspaceHost::WorkspaceHost;
    DriveHost* drive() override { return driveHost.get(); }
    std::unique_ptr<AppDriveHost> driveHost;
};

// A project of about 40 MB: six camera-sized images (incompressible bytes, as JPEG is) and a title.
std::string makeProject(Workspace& workspace) {
    Project project = newProject({.name = "Proyecto grande"});
    auto open = OpenProject::start(project, {workspace.storeFor(project.id), kAppVersion, {}});
    std::mt19937 random(7);
    for (int i = 0; i < 6; ++i) {
        Bytes bytes(6'700'000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string id = "foto" + std::to_string(i) + std::string(11, '0') + "1";
        open->putAsset(id, bytes);
        open->edit(ops::AssetAdd{AssetPtr::make(Asset{id, "assets/" + id, "image/jpeg", 4000, 3000,
                                                      static_cast<long long>(bytes.size()),
                                                      UserFileSource{"foto.jpg"}})});
        open->edit(ops::ElementAdd{share(makeImageElement(id, 4.0 / 3, 1, 0.4)),
                                   static_cast<long long>(open->project()->elements.size())});
    }
    open->close();
    return project.id;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    GoogleThread server;
    const std::string base = server.base();
    const auto folder = std::filesystem::temp_directory_path() / "murafel-drive-bench";
    std::filesystem::remove_all(folder);
    BenchHost host(folder);
    const std::string projectId = makeProject(host.workspace);

    ServiceAddresses addresses = builtInServiceAddresses();
    addresses.drive = addresses.googleToken = addresses.googleRevoke = addresses.googleAuth = base;
    HttpClientOptions options;
    options.allowList = UrlAllowList::forServices(addresses);
    QtHttpClient http(options);
    auto keychain = std::make_unique<MemoryKeychain>();
    // Signed in: a code issued before the server's thread is busy with anything.
    const auto pkce = pkceFor(std::string(43, 'v'));
    const std::string code = server.google().issueCode(pkce.challenge, "http://127.0.0.1:1/oauth");
    host.driveHost = std::make_unique<AppDriveHost>(
        http, GoogleClientConfig{"bench", std::nullopt}, googleEndpoints(addresses),
        folder / "datos", [](const std::string&) { return false; }, std::move(keychain));
    const OAuthTokens tokens = awaitResult<OAuthTokens>([&](auto done, auto failed) {
        host.driveHost->service().exchangeCode(code, pkce.verifier, "http://127.0.0.1:1/oauth",
                                               done, failed);
    });
    host.driveHost->keychain().set(kRefreshTokenKey, *tokens.refreshToken);

    EditorController controller(host, kAppVersion, std::make_unique<testing::SingleShotIdle>(), {},
                                std::make_unique<testing::SingleShotIdle>());
    InventoryEntry entry;
    entry.projectId = projectId;
    entry.name = "Proyecto grande";
    entry.copies.workspace = true;
    waitFor(controller.openKnown(entry));
    if (!controller.state().project || !controller.driveState().signedIn) {
        std::cerr << "no se pudo preparar el proyecto\n";
        return 1;
    }

    std::vector<double> packTimes, rawTimes, serviceTimes, syncTimes, editTimes, editCpuTimes;
    auto account = waitFor(host.driveHost->restore());
    const std::string folderId = awaitResult<std::string>(
        [&](auto done, auto failed) { host.driveHost->service().folder(account, done, failed); });
    std::optional<RemoteRef> other;
    std::size_t size = 0;
    for (int round = 0; round < rounds; ++round) {
        // The edits of the round before are uploaded first, so no upload of theirs runs alongside
        // the timings below or doubles the one measured.
        {
            bool settled = false;
            controller.flushDrive([&] { settled = true; });
            testing::runUntil([&] { return settled; }, std::chrono::minutes(5));
        }
        // Packing alone, as the sync does it (on a worker; timed here on this thread).
        auto start = Clock::now();
        const auto packed =
            std::make_shared<const Bytes>(std::move(*waitFor(controller.packProject())));
        packTimes.push_back(ms(Clock::now() - start));
        size = packed->size();

        // The bare transfer: the same bytes in one POST, to an address the fake refuses at once
        // after reading them.
        HttpRequest raw;
        raw.method = "POST";
        raw.url = base + "/upload/transferencia";
        // Drive's origin, as the uploads it stands beside: the allow-list admits each address
        // for its own service only.
        raw.service = HttpService::Drive;
        raw.sharedBody = {packed};
        start = Clock::now();
        http.fetch(raw, {});
        rawTimes.push_back(ms(Clock::now() - start));

        // The Drive calls alone with the packed bytes (revision check and update).
        {
            // A file of its own, so the open project's sync sees no change behind its back.
            auto content = packed;
            start = Clock::now();
            const DriveFile file = awaitResult<DriveFile>([&](auto done, auto failed) {
                host.driveHost->service().uploadProject(account, other, folderId, "otro-proyecto",
                                                        "Otro.murafel", content, false, done,
                                                        failed);
            });
            if (other) serviceTimes.push_back(ms(Clock::now() - start));
            other = RemoteRef{file.id, file.headRevisionId, file.modifiedTime};
        }

        // The whole upload as the sync runs it, with edits every 2 ms meanwhile.
        controller.renameProject("Proyecto grande " + std::to_string(round));
        bool over = false;
        QTimer editor;
        int n = 0;
        QObject::connect(&editor, &QTimer::timeout, [&] {
            const auto t = Clock::now();
            const double cpu = threadCpuMs();
            controller.setLoopDuration(3000 + (++n % 7) * 100);
            editTimes.push_back(ms(Clock::now() - t));
            editCpuTimes.push_back(threadCpuMs() - cpu);
        });
        start = Clock::now();
        controller.flushDrive([&] { over = true; });
        editor.start(2);
        testing::runUntil([&] { return over; }, std::chrono::minutes(5));
        syncTimes.push_back(ms(Clock::now() - start));
        editor.stop();
        const auto& status = controller.driveState().status;
        // "pending": the edits made meanwhile wait for the next upload.
        if (!status || !(std::holds_alternative<sync::Synced>(*status) ||
                         std::holds_alternative<sync::Pending>(*status))) {
            std::cerr << "la subida no terminó bien: " << (status ? int(status->index()) : -1)
                      << "\n";
            return 1;
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
    };
    std::cout << "project: " << size / 1e6 << " MB, rounds: " << rounds << "\n";
    std::cout << "pack median: " << median(packTimes) << " ms\n";
    std::cout << "raw transfer median: " << median(rawTimes) << " ms\n";
    std::cout << "Drive calls alone median: " << median(serviceTimes) << " ms\n";
    std::cout << "sync upload median: " << median(syncTimes) << " ms\n";
    std::cout << "ratio sync / (pack + raw): "
              << median(syncTimes) / (median(packTimes) + median(rawTimes)) << "\n";
    std::cout << "edits during uploads: " << editTimes.size() << ", median " << median(editTimes)
              << " ms, p99 " << quantile(editTimes, 0.99) << " ms, max "
              << *std::max_element(editTimes.begin(), editTimes.end()) << " ms, over 1 ms: "
              << std::count_if(editTimes.begin(), editTimes.end(), [](double t) { return t > 1; })
              << "\n";
    std::cout << "their processor time: median " << median(editCpuTimes) << " ms, p99 "
              << quantile(editCpuTimes, 0.99) << " ms, max "
              << *std::max_element(editCpuTimes.begin(), editCpuTimes.end()) << " ms, over 1 ms: "
              << std::count_if(editCpuTimes.begin(), editCpuTimes.end(),
                               [](double t) { return t > 1; })
              << "\n";
    controller.flush();
    std::filesystem::remove_all(folder);
    return 0;
}
