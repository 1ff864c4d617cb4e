/*
 * Puts together what Drive needs from the desktop: the client settings, the browser, the keychain,
 * a worker for packing and timers for uploads. The host owns these services and passes sign-in and
 * sign-out on to `auth_`, which works over the others. Background work and timers report through
 * Qt signals, so the threads that ask for them need a running event loop.
 */
#include "shell/app_drive_host.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdlib>

namespace murafel {

std::optional<GoogleClientConfig> googleClientFromEnvironment() {
    // A variable set to an empty string counts as unset, so the environment can replace a built-in
    // value but not blank it.
    const auto setting = [](const char* variable, const char* built) -> std::string {
        if (const char* value = std::getenv(variable); value && *value) return value;
        return built;
    };
    GoogleClientConfig client;
    client.clientId = setting(kGoogleClientIdSetting.data(), MURAFEL_GOOGLE_CLIENT_ID);
    if (client.clientId.empty()) return std::nullopt;
    const std::string secret =
        setting(kGoogleClientSecretSetting.data(), MURAFEL_GOOGLE_CLIENT_SECRET);
    // Left unset when empty, so a client without a secret differs from one whose secret is "".
    if (!secret.empty()) client.clientSecret = secret;
    return client;
}

std::string googleClientMissingText(std::string_view lead,
                                    const std::function<std::string(std::string_view)>& code) {
    return std::string(lead) + ": " + code(kGoogleClientIdSetting) + " (y " +
           code(kGoogleClientSecretSetting) +
           " si el cliente tiene uno), al compilar o como variables de entorno.";
}

GoogleEndpoints googleEndpoints(const ServiceAddresses& addresses) {
    // Filled by position: the order here must follow the fields of GoogleEndpoints.
    return {addresses.googleAuth, addresses.googleToken, addresses.googleRevoke, addresses.drive};
}

bool openInBrowser(const std::string& address) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

// Members are built in the order the class declares them, not as listed here. `auth_` takes the
// other four, so it must stay declared after them; it is then also destroyed before them.
AppDriveHost::AppDriveHost(HttpClient& http, GoogleClientConfig client, GoogleEndpoints endpoints,
                           const std::filesystem::path& dataFolder,
                           std::function<bool(const std::string&)> openBrowser,
                           std::unique_ptr<Keychain> keychain)
    : service_(http, std::move(client), std::move(endpoints)),
      links_(dataFolder),
      keychain_(keychain ? std::move(keychain) : std::make_unique<Keychain>()),
      auth_(service_, *keychain_, loopback_, links_, std::move(openBrowser)) {}

// Runs while every member still exists, so requests are cancelled before anything they might use
// is destroyed.
AppDriveHost::~AppDriveHost() { service_.cancelAll(); }

Async<std::shared_ptr<GoogleAccount>> AppDriveHost::restore() { return auth_.restore(); }

Async<std::shared_ptr<GoogleAccount>> AppDriveHost::signIn() { return auth_.signIn(); }

Async<void> AppDriveHost::signOut() { return auth_.signOut(); }

void AppDriveHost::inBackground(std::function<Bytes()> build, std::function<void(Bytes)> done,
                                DriveFailed failed) {
    // Failures are carried across threads as values: a future's exception needs a QException.
    struct Outcome {
        Bytes bytes;
        // Null means `bytes` holds the result; otherwise the bytes are ignored and `failed` gets
        // this.
        std::exception_ptr error;
    };
    auto* watcher = new QFutureWatcher<Outcome>();
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, watcher, [watcher, done, failed] {
        // Taken, not copied: the bytes are a whole packed project.
        Outcome outcome = watcher->future().takeResult();
        watcher->deleteLater();
        if (outcome.error)
            failed(outcome.error);
        else
            done(std::move(outcome.bytes));
    });
    watcher->setFuture(QtConcurrent::run([build] {
        Outcome outcome;
        try {
            outcome.bytes = build();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }));
}

SyncTimers AppDriveHost::syncTimers() {
    if (makeTimers_) return makeTimers_();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    auto call = std::make_shared<std::function<void()>>();
    // Captures only `call`: holding `timer` in its own connection would be a cycle that keeps it
    // alive forever.
    QObject::connect(timer.get(), &QTimer::timeout, [call] {
        if (*call) (*call)();
    });
    SyncTimers timers;
    // There is one pending slot. Scheduling 2000 ms while 5000 ms is pending drops the first
    // callback and runs the second 2000 ms from now. Call it on the thread that made the timer, as
    // QTimer requires.
    timers.schedule = [timer, call](std::chrono::milliseconds delay, std::function<void()> next) {
        *call = std::move(next);
        timer->start(static_cast<int>(delay.count()));
    };
    timers.cancel = [timer, call] {
        timer->stop();
        *call = nullptr;
    };
    timers.nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    return timers;
}

}  // namespace murafel
