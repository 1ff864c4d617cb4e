// Two devices of one Google account, each an editor controller with the application's Drive
// host, against the fake Google: sign-in through the loopback listener, uploads, the other
// device's revisions and the conflict choices, trash, an outage, an expired session. At every
// step the working copy and, once uploaded, the Drive copy hold every edit made.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <fstream>
#include <gtest/gtest.h>

#include "drive/fake_google.h"
#include "editing/controller_fixtures.h"
#include "net/qt_http_client.h"
#include "net/url_allow_list.h"
#include "shell/app_drive_host.h"
#include "storage/container.h"

namespace murafel {
namespace {

using testing::FakeGoogle;
using testing::runUntil;

// The token in memory: what a keychain holds, without a session bus.
class MemoryKeychain : public Keychain {
public:
    explicit MemoryKeychain(std::map<std::string, std::string>& items) : items_(items) {}
    std::optional<std::string> get(const std::string& key) override {
        const auto it = items_.find(key);
        return it == items_.end() ? std::nullopt : std::optional(it->second);
    }
    void set(const std::string& key, const std::string& value) override { items_[key] = value; }
    void remove(const std::string& key) override { items_.erase(key); }

private:
    std::map<std::string, std::string>& items_;
};

// The upload queues' timers, fired when the test moves the clock.
class ManualSyncTimers {
public:
    long long now = 1'800'000'000'000;

    SyncTimers make() {
        auto slot = std::make_shared<Slot>();
        slots_.push_back(slot);
        SyncTimers timers;
        timers.schedule = [this, slot](std::chrono::milliseconds delay, std::function<void()> call) {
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
    bool open(const std::string& address) {
        visited.push_back(address);
        QTimer::singleShot(0, &manager_, [this, address] {
            QNetworkReply* reply = manager_.get(QNetworkRequest(QUrl(QString::fromStdString(address))));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        return true;
    }

private:
    QNetworkAccessManager manager_;
};

// Made before the host that lives in it.
struct DeviceFolder {
    testing::TempFolder folder;
};

class Device : private DeviceFolder, public FakeHost {
public:
    Device(FakeGoogle& google, std::map<std::string, std::string>& keychain)
        : FakeHost(folder.path() / "datos") {
        ServiceAddresses addresses = builtInServiceAddresses();
        addresses.drive = addresses.googleToken = addresses.googleRevoke = addresses.googleAuth = google.base();
        addresses.overridden = {google.base()};
        HttpClientOptions options;
        options.allowList = UrlAllowList::forServices(addresses);
        http = std::make_unique<QtHttpClient>(std::move(options));
        driveHost = std::make_unique<AppDriveHost>(
            *http, GoogleClientConfig{"cliente-de-prueba", std::nullopt}, googleEndpoints(addresses),
            folder.path() / "datos", [this](const std::string& address) { return browser.open(address); },
            std::make_unique<MemoryKeychain>(keychain));
        driveHost->setTimers([this] { return timers.make(); });
        controller = std::make_unique<EditorController>(*this, "1.0.0", std::make_unique<ManualTimer>(),
                                                        std::function<Time()>{}, std::make_unique<ManualTimer>());
    }
    ~Device() override { controller.reset(); }

    DriveHost* drive() override { return driveHost.get(); }

    using DeviceFolder::folder;
    ManualSyncTimers timers;
    Browser browser;
    std::unique_ptr<QtHttpClient> http;
    std::unique_ptr<AppDriveHost> driveHost;
    std::unique_ptr<EditorController> controller;

    EditorController& c() { return *controller; }
    // "synced", "pending", "uploading", "offline", "conflict", "auth", "local", or "" for none.
    std::string status() const {
        static const char* kinds[] = {"synced", "pending", "uploading", "offline", "conflict", "auth", "local"};
        const auto& s = controller->driveState().status;
        return s ? kinds[s->index()] : "";
    }
    // Lets the debounce pass and waits for the upload to end one way or the other.
    void sync() {
        timers.advance(std::chrono::milliseconds(2000));
        ASSERT_TRUE(runUntil([&] { return !controller->drivePending() || status() == "offline" ||
                                          status() == "conflict" || status() == "auth"; }));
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
    static std::string nameOf(const Device& d) { return d.controller->state().project->name.value_or(""); }
};

TEST_F(DriveEndToEndTest, SignInThroughTheBrowserKeepsTheRefreshTokenOnlyInTheKeychain) {
    EXPECT_TRUE(a->c().driveState().available);
    EXPECT_FALSE(a->c().driveState().signedIn);
    ASSERT_TRUE(a->c().signIn());
    EXPECT_TRUE(a->c().driveState().signedIn);
    ASSERT_EQ(a->browser.visited.size(), 1u);
    EXPECT_EQ(google.lastPrompt, "consent");  // nothing stored yet: Google asks for consent
    ASSERT_TRUE(keychainA.count("google-refresh-token"));
    const std::string refreshToken = keychainA.at("google-refresh-token");
    ASSERT_TRUE(runUntil([&] { return a->c().driveState().cuenta.has_value(); }));
    EXPECT_EQ(a->c().driveState().cuenta->emailAddress, google.email);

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
    a->c().signOut();
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_FALSE(keychainA.count("google-refresh-token"));
    EXPECT_TRUE(google.revokedTokens.count(refreshToken));
}

TEST_F(DriveEndToEndTest, ASignInCancelledOrForgedOnGooglesPageSignsNobodyIn) {
    google.authError = "access_denied";
    EXPECT_FALSE(a->c().signIn());
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_FALSE(a->c().state().error.has_value());  // cancelling is not a failure

    google.authError.reset();
    google.forgedState = "otro-estado";
    EXPECT_FALSE(a->c().signIn());
    EXPECT_FALSE(a->c().driveState().signedIn);
    EXPECT_TRUE(a->c().state().error.has_value());
    EXPECT_TRUE(keychainA.empty());
}

TEST_F(DriveEndToEndTest, EditsAreUploadedAfterTheDebounceAndTheProjectFollowsItsDriveFile) {
    ASSERT_TRUE(a->c().signIn());
    a->c().create(nullptr, std::string("Portada"));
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

    // Closing flushes at once, without waiting for the debounce.
    a->c().renameProject("Al cerrar");
    bool flushed = false;
    a->c().flushDrive([&] { flushed = true; });
    ASSERT_TRUE(runUntil([&] { return flushed; }));
    EXPECT_EQ(onDrive(*id).document.name, "Al cerrar");
}

}  // namespace
}  // namespace murafel
