// Two devices of one Google account, each an editor controller with the application's Drive
// host, against the fake Google: sign-in through the loopback listener, uploads, the other
// device's revisions and the conflict choices, trash, an outage, an expired session. At every
// step the working copy and, once uploaded, the Drive copy hold every edit made.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <atomic>
#include <fstream>

#include "drive/fake_google.h"
#include "editing/controller_fixtures.h"
#include "net/qt_http_client.h"
#include "net/url_allow_list.h"
#include "shell/app_drive_host.h"
#include "shell/memory_keychain.h"
#include "storage/container.h"

namespace murafel {
namespace {

using testing::FakeGoogle;
using testing::runUntil;

using testing::MemoryKeychain;

// The upload queues' timers, fired when the test moves the clock.
class ManualSyncTimers {
  public:
    // Time in milliseconds, moved by advance() and by nothing real. The upload queues read it
    // through nowMs and the controller through its own clock, so both agree on the time and a
    // debounce or backoff can be checked to the millisecond.
    long long now = 1'800'000'000'000;

    SyncTimers make() {
        auto slot = std::make_shared<Slot>();
        slots_.push_back(slot);
        SyncTimers timers;
        timers.schedule = [this, slot](std::chrono::milliseconds delay,
                                       std::function<void()> call) {
            slot->due = now + delay.count();
            slot->call = std::move(call);
        };
        timers.cancel = [slot] {
            slot->due.reset();
            slot->call = nullptr;
        };
        timers.nowMs = [this] { return now; };
        return timers;
    }
    void advance(std::chrono::milliseconds by) {
        now += by.count();
        for (bool fired = true; fired;) {
            fired = false;
            for (const auto& slot : slots_) {
                if (!slot->due || *slot->due > now) continue;
                auto call = std::move(slot->call);
                slot->due.reset();
                slot->call = nullptr;
                if (call) call();
                fired = true;
            }
        }
    }
    // When the next call is due, if any.
    std::optional<long long> nextDue() const {
        std::optional<long long> next;
        for (const auto& slot : slots_)
            if (slot->due && (!next || *slot->due < *next)) next = slot->due;
        return next;
    }

  private:
    // An empty due means nothing is scheduled; schedule sets both fields, while cancelling and
    // firing clear both.
    struct Slot {
        std::optional<long long> due;
        std::function<void()> call;
    };
    std::vector<std::shared_ptr<Slot>> slots_;
};

// A browser that visits the sign-in page and follows its redirect to the loopback listener.
class Browser {
  public:
    std::vector<std::string> visited;
    bool ignore = false;  // a browser the user closed
    bool open(const std::string& address) {
        visited.push_back(address);
        if (ignore) return true;
        QTimer::singleShot(0, &manager_, [this, address] {
            QNetworkReply* reply =
                manager_.get(QNetworkRequest(QUrl(QString::fromStdString(address))));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        return true;
    }

  private:
    QNetworkAccessManager manager_;
};

// Made before the host that lives in it.
struct DeviceFolder {
    // A base and not a member of Device, because C++ builds members after all the bases and
    // FakeHost's constructor already needs the path.
    testing::TempFolder folder;
};

class Device : private DeviceFolder, public FakeHost {
  public:
    Device(FakeGoogle& google, std::map<std::string, std::string>& keychain)
        : FakeHost(folder.path() / "datos") {
        ServiceAddresses addresses = builtInServiceAddresses();
        addresses.drive = addresses.googleToken = addresses.googleRevoke = addresses.googleAuth =
            google.base();
        HttpClientOptions options;
        options.allowList = UrlAllowList::forServices(addresses);
        http = std::make_unique<QtHttpClient>(std::move(options));
        driveHost = std::make_unique<AppDriveHost>(
            *http, GoogleClientConfig{"cliente-de-prueba", std::nullopt},
            googleEndpoints(addresses), folder.path() / "datos",
            [this](const std::string& address) { return browser.open(address); },
            std::make_unique<MemoryKeychain>(keychain));
        driveHost->setTimers([this] { return timers.make(); });
        controller = std::make_unique<EditorController>(
            *this, "1.0.0", std::make_unique<ManualTimer>(),
            [this] { return Time(Millis(timers.now)); }, std::make_unique<ManualTimer>());
    }
    ~Device() override { controller.reset(); }

    DriveHost* drive() override { return driveHost.get(); }

    using DeviceFolder::folder;
    // The order of these members matters, as they are destroyed from the last to the first: the
    // timers outlive the queues whose closures point at them, and the HTTP client outlives the
    // Drive host that refers to it.
    ManualSyncTimers timers;
    Browser browser;
    std::unique_ptr<QtHttpClient> http;
    std::unique_ptr<AppDriveHost> driveHost;
    std::unique_ptr<EditorController> controller;

    EditorController& c() { return *controller; }
    // "synced", "pending", "uploading", "offline", "conflict", "auth", "local", or "" for none.
    std::string status() const {
        static const char* kinds[] = {"synced",   "pending", "uploading", "offline",
                                      "conflict", "auth",    "local"};
        const auto& s = controller->driveState().status;
        return s ? kinds[s->index()] : "";
    }
    // Lets the debounce pass and waits for the upload to end one way or the other.
    void sync() {
        timers.advance(std::chrono::milliseconds(2000));
        ASSERT_TRUE(runUntil([&] {
            return !controller->drivePending() || status() == "offline" || status() == "conflict" ||
                   status() == "auth";
        }));
    }
    std::optional<std::string> fileId() const {
        const auto* drive = std::get_if<DriveLocation>(&controller->state().project->storage);
        return drive ? std::optional(drive->fileId) : std::nullopt;
    }
    std::vector<long long> seqs() const {
        std::vector<long long> out;
        for (const auto& e : controller->historyEntries()) out.push_back(e.seq);
        return out;
    }
};

std::vector<long long> seqsOf(const ProjectBundle& bundle) {
    std::vector<long long> out;
    for (const auto& e : bundle.history) out.push_back(e.seq);
    return out;
}

class DriveEndToEndTest : public ::testing::Test {
  protected:
    FakeGoogle google;
    std::map<std::string, std::string> keychainA, keychainB;
    std::unique_ptr<Device> a = std::make_unique<Device>(google, keychainA);

    ProjectBundle onDrive(const std::string& fileId) {
        const std::string& content = google.files.at(fileId).content;
        return unpack(Bytes(content.begin(), content.end()));
    }
    static std::string nameOf(const Device& d) {
        return d.controller->state().project->name.value_or("");
    }
};

TEST_F(DriveEndToEndTest, SignInThroughTheBrowserKeepsTheRefreshTokenOnlyInTheKeychain) {
    EXPECT_TRUE(a->c().driveState().available);
    EXPECT_FALSE(a->c().driveState().signedIn);
    ASSERT_TRUE(waitFor(a->c().signIn()));
    EXPECT_TRUE(a->c().driveState().signedIn);
    ASSERT_EQ(a->browser.visited.size(), 1u);
    EXPECT_EQ(google.lastPrompt, "consent");  // nothing stored yet: Google asks for consent
    ASSERT_TRUE(keychainA.count("google-refresh-token"));
    const std::string refreshToken = keychainA.at("google-refresh-token");
    ASSERT_TRUE(runUntil([&] { return a->c().driveState().account.has_value(); }));
    EXPECT_EQ(a->c().driveState().account->emailAddress, google.email);

    // Nothing of the token reaches the data folder or the log.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a->folder.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find(refreshToken), std::string::npos) << entry.path();
    }
    for (const auto& line : a->logged) EXPECT_EQ(line.find(refreshToken), std::string::npos);

    // The next start of the program restores the account from the keychain.
    a.reset();
    a = std::make_unique<Device>(google, keychainA);
    EXPECT_TRUE(a->c().driveState().signedIn);

    // Signing out revokes the token at Google and deletes it.
    waitFor(a->c().signOut());
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_FALSE(keychainA.count("google-refresh-token"));
    EXPECT_TRUE(google.revokedTokens.count(refreshToken));
}

TEST_F(DriveEndToEndTest, ASignInCancelledOrForgedOnGooglesPageSignsNobodyIn) {
    google.authError = "access_denied";
    EXPECT_FALSE(waitFor(a->c().signIn()));
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_FALSE(a->c().state().error.has_value());  // cancelling is not a failure

    // A redirect with another state (someone else's request) is answered and ignored: the wait
    // goes on until the user gives up, and nobody is signed in.
    google.authError.reset();
    google.forgedState = "otro-estado";
    Device& device = *a;
    QTimer::singleShot(1500, [&] { device.c().cancelSignIn(); });
    EXPECT_FALSE(waitFor(a->c().signIn()));
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_TRUE(keychainA.empty());
    EXPECT_EQ(google.count("POST", "/token"), 0) << "a forged redirect reached the token endpoint";

    // The browser never comes back and the user gives up waiting.
    google.forgedState.reset();
    device.browser.ignore = true;
    QTimer::singleShot(300, [&] { device.c().cancelSignIn(); });
    EXPECT_FALSE(waitFor(device.c().signIn()));
    EXPECT_FALSE(device.c().driveState().signedIn);
    EXPECT_FALSE(device.c().state().busy);
    device.browser.ignore = false;
    EXPECT_TRUE(waitFor(device.c().signIn()));  // and can try again
}

// A click that comes while a task waits for the network runs once the task is over: no state is
// published from the middle of the task. Here Ctrl+Z arrives while a save point's upload is on
// its way; its undo shows only after the save point is whole (its thumbnail drawn), and the
// interface says busy from the save's start until then.
TEST_F(DriveEndToEndTest, AClickDuringATaskWaitingForDriveRunsOnceTheTaskIsOver) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    a->c().renameProject("Portada del single");  // pending: the save point uploads it now
    std::atomic<bool> clicked = false;
    google.inject({[&](const testing::RecordedRequest& r) {
                       if (FakeGoogle::uploads()(r) && !clicked.exchange(true))
                           QTimer::singleShot(0, a->controller.get(), [&] { a->c().undo(); });
                       return false;  // answered as usual
                   },
                   {},
                   1000});
    struct Published {
        bool busy;
        bool undone;
        int thumbnails;
    };
    std::vector<Published> published;
    QObject::connect(a->controller.get(), &EditorController::stateChanged, [&] {
        published.push_back({a->c().state().busy, a->c().state().canRedo, a->thumbnails});
    });
    const int thumbnailsBefore = a->thumbnails;
    ASSERT_TRUE(waitFor(a->c().saveVersion(std::string("Antes de deshacer"))));
    ASSERT_TRUE(clicked) << "the click came while the save waited for Drive";
    ASSERT_TRUE(runUntil([&] { return a->c().state().canRedo && !a->c().state().busy; }))
        << "and was not lost";
    ASSERT_FALSE(published.empty());
    bool saveOver = false;
    for (const Published& p : published) {
        if (p.undone) {
            EXPECT_GT(p.thumbnails, thumbnailsBefore)
                << "the undo showed in the middle of the save";
        }
        if (!saveOver && !p.busy) {
            EXPECT_GT(p.thumbnails, thumbnailsBefore) << "the interface was idle mid-save";
            saveOver = true;
        }
    }
    EXPECT_EQ(a->c().state().savePoints.back().label, "Antes de deshacer");
    EXPECT_EQ(nameOf(*a), "Portada") << "the undo ran, after the save point";
}

TEST_F(DriveEndToEndTest, EditsAreUploadedAfterTheDebounceAndTheProjectFollowsItsDriveFile) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->c().renameProject("Portada del single");
    EXPECT_EQ(a->status(), "pending");
    a->timers.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(google.projectFiles().empty());  // still within the debounce
    a->sync();
    ASSERT_EQ(a->status(), "synced");
    const auto id = a->fileId();
    ASSERT_TRUE(id);
    EXPECT_EQ(google.files.at(*id).name, "Portada del single.murafel");
    EXPECT_EQ(seqsOf(onDrive(*id)), a->seqs());

    // More edits land in the same file as new revisions.
    a->c().renameProject("Portada final");
    a->c().setLoopDuration(4000);
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(google.projectFiles().size(), 1u);
    EXPECT_EQ(google.files.at(*id).name, "Portada final.murafel");
    EXPECT_EQ(seqsOf(onDrive(*id)), a->seqs());
    EXPECT_EQ(onDrive(*id).document.name, "Portada final");

    // "Guardar" with an account marks a save point and waits for its upload.
    a->c().renameProject("Con punto de guardado");
    EXPECT_EQ(waitFor(a->c().pressSave()), EditorController::SaveOutcome::SavePointMarked);
    EXPECT_EQ(onDrive(*id).document.name, "Con punto de guardado");
    EXPECT_EQ(onDrive(*id).manifest.savePoints.size(), 1u);

    // Closing flushes at once, without waiting for the debounce.
    a->c().renameProject("Al cerrar");
    bool flushed = false;
    a->c().flushDrive([&] { flushed = true; });
    ASSERT_TRUE(runUntil([&] { return flushed; }));
    EXPECT_EQ(onDrive(*id).document.name, "Al cerrar");
}

// A project A uploaded, opened and changed by B, then changed by A from the old revision.
class DriveConflictTest : public DriveEndToEndTest {
  protected:
    // Has its own folder, clock and keychain; the two devices share nothing but the fake server.
    std::unique_ptr<Device> b = std::make_unique<Device>(google, keychainB);
    std::string fileId;

    void SetUp() override {
        ASSERT_TRUE(waitFor(a->c().signIn()));
        waitFor(a->c().create(nullptr, std::string("Portada")));
        a->c().renameProject("Portada común");
        a->sync();
        fileId = a->fileId().value();

        ASSERT_TRUE(waitFor(b->c().signIn()));
        const auto listing = waitFor(b->c().listDriveProjects());
        ASSERT_FALSE(listing.error);
        ASSERT_EQ(listing.projects.size(), 1u);
        EXPECT_EQ(listing.projects[0].name, "Portada común");
        waitFor(b->c().openDriveFile(listing.projects[0].fileId));
        ASSERT_EQ(nameOf(*b), "Portada común");
        EXPECT_EQ(b->status(), "synced");  // nothing to upload right after opening
        b->c().renameProject("Versión de B");
        b->sync();
        ASSERT_EQ(b->status(), "synced");
        ASSERT_EQ(b->fileId(), fileId);

        a->c().renameProject("Versión de A");
        a->sync();
        ASSERT_EQ(a->status(), "conflict");
        ASSERT_EQ(a->c().driveNotice()->action, "resolveConflict");
        // Nothing of A reached Drive, and A's working copy still holds its edit.
        EXPECT_EQ(onDrive(fileId).document.name, "Versión de B");
        EXPECT_EQ(nameOf(*a), "Versión de A");
    }
};

TEST_F(DriveConflictTest, KeepingThisDevicesVersionWritesItOverDrives) {
    const int revisions = google.files.at(fileId).revisions;
    waitFor(a->c().resolveConflict(KeepLocal{}));
    // The choice uploads this device's version itself: one new revision, nothing left to send.
    EXPECT_EQ(a->status(), "synced");
    a->sync();
    ASSERT_EQ(a->status(), "synced");
    EXPECT_EQ(google.files.at(fileId).revisions, revisions + 1)
        << "the chosen version went up twice";
    EXPECT_EQ(onDrive(fileId).document.name, "Versión de A");
    EXPECT_EQ(seqsOf(onDrive(fileId)), a->seqs());
    // Later edits follow the new revision without another conflict.
    a->c().renameProject("Después");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(fileId).document.name, "Después");
}

TEST_F(DriveConflictTest, KeepingBothLeavesDrivesFileAloneAndFollowsANewOne) {
    waitFor(a->c().resolveConflict(KeepBoth{"Versión de A (copia de este dispositivo)"}));
    EXPECT_EQ(a->status(), "pending");
    const auto newId = a->fileId();
    ASSERT_TRUE(newId);
    ASSERT_NE(*newId, fileId);
    EXPECT_EQ(google.files.at(*newId).name, "Versión de A (copia de este dispositivo).murafel");
    a->sync();
    ASSERT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(fileId).document.name, "Versión de B");
    // The next upload names the new file after the project again.
    EXPECT_EQ(google.files.at(*newId).name, "Versión de A.murafel");
    EXPECT_EQ(seqsOf(onDrive(*newId)), a->seqs());
    a->c().renameProject("Sigue la copia");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(*newId).document.name, "Sigue la copia");
    EXPECT_EQ(onDrive(fileId).document.name, "Versión de B");
}

TEST_F(DriveConflictTest, KeepingDrivesVersionReopensIt) {
    waitFor(a->c().resolveConflict(KeepRemote{}));
    ASSERT_TRUE(runUntil([&] { return a->status() == "synced"; }));
    EXPECT_EQ(nameOf(*a), "Versión de B");
    EXPECT_EQ(a->fileId(), fileId);
    EXPECT_EQ(a->seqs(), seqsOf(onDrive(fileId)));
    a->c().renameProject("Sobre lo de B");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(fileId).document.name, "Sobre lo de B");
}

// The same project file on two devices: B uploads it first, with an edit of its own; A, which
// went on with its own edit, signs in later and its first upload finds B's file.
TEST_F(DriveEndToEndTest,
       KeepingDrivesVersionOfAProjectAnotherDeviceUploadedFirstSetsThisOneAside) {
    waitFor(a->c().create(nullptr, std::string("Portada común")));
    const std::string projectId = a->c().state().project->id;
    const auto shared = waitFor(a->c().packProject());
    ASSERT_TRUE(shared);
    auto b = std::make_unique<Device>(google, keychainB);
    b->files["/compartido/Portada común.murafel"] = *shared;
    ASSERT_TRUE(waitFor(b->c().signIn()));
    waitFor(b->c().openLocalFile("/compartido/Portada común.murafel"));
    ASSERT_EQ(b->c().state().project->id, projectId);
    b->c().renameProject("Versión de B");
    b->sync();
    ASSERT_EQ(b->status(), "synced");
    const std::string fileId = b->fileId().value();

    a->c().renameProject("Versión de A");
    const std::vector<long long> mine = a->seqs();
    ASSERT_TRUE(waitFor(a->c().signIn()));
    a->sync();
    ASSERT_EQ(a->status(), "conflict");
    EXPECT_FALSE(a->fileId()) << "the first upload found B's file before following any";

    waitFor(a->c().resolveConflict(KeepRemote{}));
    ASSERT_TRUE(runUntil([&] { return a->status() == "synced"; })) << a->status();
    EXPECT_EQ(nameOf(*a), "Versión de B");
    EXPECT_EQ(a->fileId(), fileId);
    EXPECT_EQ(a->seqs(), seqsOf(onDrive(fileId)));
    // What A had done is a project of its own on this device, whole, and Drive is untouched.
    const auto recovered = std::find_if(
        a->storedRecents.begin(), a->storedRecents.end(),
        [](const RecentEntry& e) { return e.name == "Versión de A (copia recuperada)"; });
    ASSERT_NE(recovered, a->storedRecents.end());
    EXPECT_NE(recovered->projectId, projectId);
    EXPECT_EQ(onDrive(fileId).document.name, "Versión de B");
    EXPECT_EQ(google.projectFiles().size(), 1u);
    waitFor(a->c().openRecent(*recovered));
    ASSERT_EQ(nameOf(*a), "Versión de A (copia recuperada)");
    std::vector<long long> kept = a->seqs();
    kept.pop_back();  // the rename that named it a copy
    EXPECT_EQ(kept, mine);

    // B's project goes on from its Drive copy without another conflict.
    waitFor(a->c().openDriveFile(fileId));
    a->c().renameProject("Sobre lo de B");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(fileId).document.name, "Sobre lo de B");
}

TEST_F(DriveEndToEndTest, OfflineForAWhileRetriesWithTheBackoffAndLosesNothing) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string id = a->fileId().value();

    google.setOffline(true);
    a->c().renameProject("Sin red 1");
    a->sync();
    ASSERT_EQ(a->status(), "offline");
    EXPECT_EQ(a->c().driveNotice()->headline, "Reconectando con Drive…");
    // Retries after 1, 2, 4, 8 s.
    int attempts = 1;
    const auto offlineAttempts = [&] {
        const auto* offline = std::get_if<sync::Offline>(&*a->c().driveState().status);
        return offline ? offline->attempts : 0;
    };
    for (const long long delay : {1000, 2000, 4000, 8000}) {
        SCOPED_TRACE(delay);
        ASSERT_EQ(a->timers.nextDue(), a->timers.now + delay);
        a->timers.advance(std::chrono::milliseconds(delay));
        ++attempts;
        ASSERT_TRUE(runUntil([&] { return offlineAttempts() == attempts; }));
    }
    // The user keeps working: each edit still tries two seconds later.
    a->c().renameProject("Sin red 2");
    EXPECT_EQ(a->status(), "offline");
    ASSERT_EQ(a->timers.nextDue(), a->timers.now + 2000);
    a->timers.advance(std::chrono::milliseconds(2000));
    ++attempts;
    ASSERT_TRUE(runUntil([&] { return offlineAttempts() == attempts; }));
    a->timers.advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(runUntil([&] { return a->status() == "offline"; }));
    EXPECT_EQ(a->c().driveNotice()->headline, "Sin copia en Drive");
    EXPECT_EQ(onDrive(id).document.name, "Portada");  // Drive still has the first upload

    // Back online, the next retry on the timer uploads everything.
    google.setOffline(false);
    a->c().renameProject("Con red");
    a->timers.advance(std::chrono::milliseconds(*a->timers.nextDue() - a->timers.now));
    ASSERT_TRUE(runUntil([&] { return a->status() == "synced"; }));
    EXPECT_EQ(onDrive(id).document.name, "Con red");
    EXPECT_EQ(seqsOf(onDrive(id)), a->seqs());

    // "Reintentar ahora" does not wait for the backoff.
    google.setOffline(true);
    a->c().renameProject("Otra caída");
    a->sync();
    ASSERT_EQ(a->status(), "offline");
    google.setOffline(false);
    bool retried = false;
    a->c().flushDrive([&] { retried = true; });
    ASSERT_TRUE(runUntil([&] { return retried; }));
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(id).document.name, "Otra caída");
    EXPECT_EQ(seqsOf(onDrive(id)), a->seqs());
}

TEST_F(DriveEndToEndTest, ThrottlingIsRetriedAndAnotherRefusalKeepsTheProjectOnThisDevice) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string id = a->fileId().value();

    google.failNext(FakeGoogle::uploads(), FakeGoogle::driveError(403, "userRateLimitExceeded"));
    a->c().renameProject("Frenado");
    a->sync();
    ASSERT_EQ(a->status(), "offline");
    a->timers.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(runUntil([&] { return a->status() == "synced"; }));
    EXPECT_EQ(onDrive(id).document.name, "Frenado");

    google.failNext(FakeGoogle::uploads(),
                    FakeGoogle::driveError(403, "insufficientFilePermissions"));
    a->c().renameProject("Rechazado");
    a->sync();
    ASSERT_EQ(a->status(), "local");
    // The next edit tries again.
    a->c().renameProject("Otra vez");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(id).document.name, "Otra vez");
}

TEST_F(DriveEndToEndTest, AnExpiredSessionWaitsForTheNextSignInAndThenUploadsEverything) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string id = a->fileId().value();

    google.revokeEverything();
    a->c().renameProject("Sin sesión");
    a->sync();
    ASSERT_EQ(a->status(), "auth");
    EXPECT_EQ(a->c().driveNotice()->action, "signIn");
    EXPECT_EQ(a->c().driveNotice()->headline, "Sesión de Google caducada");
    a->c().renameProject("Sin sesión 2");
    EXPECT_EQ(a->status(), "pending");

    ASSERT_TRUE(waitFor(a->c().signIn()));
    EXPECT_EQ(google.lastPrompt, std::nullopt);  // a token was stored: no consent asked again
    a->sync();
    ASSERT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(id).document.name, "Sin sesión 2");
    EXPECT_EQ(seqsOf(onDrive(id)), a->seqs());
}

TEST_F(DriveEndToEndTest, TrashingTheOpenProjectsCopyKeepsItHereAndStopsUploads) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->c().renameProject("Para borrar");
    a->sync();
    const std::string id = a->fileId().value();
    const auto seqs = a->seqs();

    waitFor(a->c().deleteDriveFile(id));
    EXPECT_TRUE(google.files.at(id).trashed);
    EXPECT_EQ(a->status(), "local");
    EXPECT_EQ(a->c().driveNotice()->detail.find("lo has borrado de Drive") != std::string::npos ||
                  a->c().driveNotice()->headline == "Solo en este dispositivo",
              true);
    EXPECT_EQ(a->seqs(), seqs);
    EXPECT_TRUE(waitFor(a->c().listDriveProjects()).projects.empty());
    const auto uploads = google.count("PATCH", "/upload/") + google.count("POST", "/upload/");
    a->c().renameProject("Sigue aquí");
    a->timers.advance(std::chrono::milliseconds(5000));
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(google.count("PATCH", "/upload/") + google.count("POST", "/upload/"), uploads);
    EXPECT_EQ(nameOf(*a), "Sigue aquí");
}

TEST_F(DriveEndToEndTest, ACopyTrashedOnAnotherDeviceIsNotRevivedTheProjectGetsANewFile) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string id = a->fileId().value();
    google.files.at(id).trashed = true;
    a->c().renameProject("Nueva vida");
    a->sync();
    ASSERT_EQ(a->status(), "synced");
    const auto newId = a->fileId();
    ASSERT_TRUE(newId);
    EXPECT_NE(*newId, id);
    EXPECT_EQ(onDrive(*newId).document.name, "Nueva vida");
    EXPECT_TRUE(google.files.at(id).trashed);
}

TEST_F(DriveEndToEndTest, KnownProjectsOpenFromDriveFirstAndNeverLoseThisDevicesEdits) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string id = a->fileId().value();
    const std::string projectId = a->c().state().project->id;
    const auto entryOf = [&](Device& d) {
        for (const auto& e : waitFor(d.c().loadInventory()))
            if (e.projectId == projectId) return e;
        ADD_FAILURE() << "not in the inventory";
        return InventoryEntry{};
    };
    {
        const InventoryEntry entry = entryOf(*a);
        EXPECT_EQ(entry.copies.driveFileId, id);
        EXPECT_TRUE(entry.copies.workspace);
        EXPECT_FALSE(entry.driveUnverified);
    }

    // Another device changes it while this one works on something else: opening it again takes
    // Drive's newer version.
    auto b = std::make_unique<Device>(google, keychainB);
    ASSERT_TRUE(waitFor(b->c().signIn()));
    waitFor(b->c().openDriveFile(id));
    b->c().renameProject("Cambiado en B");
    b->sync();
    waitFor(a->c().create(nullptr, std::string("Otra cosa")));
    waitFor(a->c().openKnown(entryOf(*a)));
    EXPECT_EQ(nameOf(*a), "Cambiado en B");
    EXPECT_EQ(a->status(), "synced");

    // Edits made here while Drive was out of reach are kept when it is opened from Drive again,
    // and go up.
    google.setOffline(true);
    a->c().renameProject("Solo aquí");
    a->sync();
    ASSERT_EQ(a->status(), "offline");
    waitFor(a->c().create(nullptr, std::string("Otra más")));
    {
        // Unreachable: the copy on this device opens.
        const InventoryEntry entry = entryOf(*a);
        EXPECT_TRUE(entry.driveUnverified);
        waitFor(a->c().openKnown(entry));
        EXPECT_EQ(nameOf(*a), "Solo aquí");
        EXPECT_FALSE(a->c().state().error);
        waitFor(a->c().create(nullptr, std::string("Y otra")));
    }
    google.setOffline(false);
    waitFor(a->c().openKnown(entryOf(*a)));
    EXPECT_EQ(nameOf(*a), "Solo aquí");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(id).document.name, "Solo aquí");
    EXPECT_EQ(seqsOf(onDrive(id)), a->seqs());

    // Deleting it everywhere sends the Drive copy to the trash and forgets its link.
    const InventoryEntry entry = entryOf(*a);
    waitFor(a->c().deleteProject(entry, DeleteChoices{}));
    EXPECT_FALSE(a->c().state().project);
    EXPECT_FALSE(a->c().driveState().status);
    EXPECT_TRUE(google.files.at(id).trashed);
    EXPECT_FALSE(a->driveHost->links().recall(projectId));
    for (const auto& e : waitFor(a->c().loadInventory())) EXPECT_NE(e.projectId, projectId);
}

TEST_F(DriveEndToEndTest, SignedOutEveryDriveCopyIsUnverifiedAndTheWorkingCopyOpens) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Portada")));
    a->sync();
    const std::string projectId = a->c().state().project->id;
    waitFor(a->c().signOut());
    EXPECT_EQ(a->status(), "local");
    waitFor(a->c().create(nullptr, std::string("Otra")));
    for (const auto& e : waitFor(a->c().loadInventory())) {
        if (e.projectId != projectId) continue;
        EXPECT_TRUE(e.copies.driveFileId);
        EXPECT_TRUE(e.driveUnverified);
        waitFor(a->c().openKnown(e));
        EXPECT_EQ(nameOf(*a), "Portada");
        EXPECT_EQ(a->status(), "local");
    }
}

TEST_F(DriveEndToEndTest, ADamagedDriveCopyIsRefusedAndTheOpenProjectStays) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Abierto")));
    a->c().renameProject("Abierto y editado");
    const auto seqs = a->seqs();
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"not a container", "esto no es un zip"},
        {"empty", ""},
        {"a zip cut short", std::string("PK\x03\x04", 4) + std::string(100, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = google.addProjectFile("Roto.murafel", "roto", c.content);
        waitFor(a->c().openDriveFile(id));
        EXPECT_TRUE(a->c().state().error.has_value());
        EXPECT_EQ(nameOf(*a), "Abierto y editado");
        EXPECT_EQ(a->seqs(), seqs);
    }
    // The project it stayed on still edits and uploads.
    a->c().renameProject("Sigue bien");
    a->sync();
    EXPECT_EQ(a->status(), "synced");
    EXPECT_EQ(onDrive(a->fileId().value()).document.name, "Sigue bien");
}

TEST_F(DriveEndToEndTest, LeavingAProjectUploadsItsLastEditsFirst) {
    ASSERT_TRUE(waitFor(a->c().signIn()));
    waitFor(a->c().create(nullptr, std::string("Primero")));
    a->sync();
    const std::string id = a->fileId().value();
    a->c().renameProject("Última edición");
    EXPECT_EQ(a->status(), "pending");
    waitFor(a->c().create(nullptr, std::string("Segundo")));  // within the debounce
    EXPECT_EQ(onDrive(id).document.name, "Última edición");
}

}  // namespace
}  // namespace murafel
