#pragma once

// The update service over the program's HTTP client: asks the update endpoint whether a newer
// version exists, downloads its package with progress, checks the package's minisign signature
// against the key this build trusts, installs it beside the running copy, and restarts into it.
//
// The endpoint answers 204 when there is nothing newer for the asking target, architecture and
// version, or 200 with a JSON object:
//   {"version": "0.1.4", "notes": "…", "pub_date": "2026-…Z",
//    "url": "https://…/murafel-0.1.4-linux-x86_64.tar",
//    "signature": "<the .minisig file's text, or that text in Base64>"}
// The package must live on an address the allow-list admits (the endpoint's own origin), and its
// signature's trusted comment must name the announced version ("murafel 0.1.4"), so a server
// cannot hand out an older signed package under a newer number.

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/url_allow_list.h"
#include "shell/update_install.h"
#include "shell/update_state.h"

namespace murafel {

struct UpdaterSettings {
    // "…/update/{{target}}/{{arch}}/{{current_version}}"; a base without placeholders gets that
    // path added. Empty: this build checks for no updates, and a check answers "none".
    std::string endpoint;
    // The Base64 text of the minisign public key file (its key line alone is accepted too).
    std::string publicKey;
    std::string runningVersion;
    std::string target;  // "linux", "darwin", "windows"
    std::string arch;    // "x86_64", "aarch64", …
    // The self-updating installation this copy runs from; none for a copy the system installed,
    // which can still learn of a new version but cannot install it.
    std::optional<Installation> installation;
    // When given, a package address it refuses is refused at the check already.
    std::optional<UrlAllowList> allowList;
    std::size_t maxAnswerBytes = 64 * 1024;
    std::size_t maxPackageBytes = 512 * kMiB;
    // The arguments the restarted program gets (this process's own, without the program).
    QStringList arguments;
};

// This machine's target and architecture as the endpoint's path names them.
std::string updateTarget();
std::string updateArch();

// The build's endpoint and key (MURAFEL_UPDATE_URL, MURAFEL_UPDATE_PUBKEY) with the environment's
// overrides, the running version and installation of `executable`, this process's arguments.
UpdaterSettings updaterSettings(const std::string& endpoint, const std::string& runningVersion,
                                const std::filesystem::path& executable);
// MURAFEL_UPDATE_PUBKEY from the environment, else the build's.
std::string updatePublicKey();

// The check address with its placeholders filled in.
std::string updateCheckUrl(const UpdaterSettings& settings);

// What the endpoint's answer means: none, or the newer version. Throws UpdateError with the
// message a user sees.
std::optional<UpdateHandle> readUpdateAnswer(const HttpResponse& response,
                                             const UpdaterSettings& settings);

// Checks the downloaded package against the signature, the key and the announced version.
// Throws UpdateError.
void verifyPackage(std::span<const std::uint8_t> package, const UpdateHandle& handle,
                   const std::string& publicKey);

class Updater : public UpdateService {
  public:
    // `relaunch` starts the given program in place of this process (relaunchProcess below in the
    // application; tests watch what would start).
    Updater(HttpClient& http, UpdaterSettings settings,
            std::function<void(const std::filesystem::path& program, const QStringList& arguments)>
                relaunch);
    ~Updater() override;

    void check(std::function<void(std::optional<UpdateHandle>)> done,
               std::function<void(const std::string& message)> fail) override;
    // Progress events arrive on this thread; checking and installing run on a worker thread, so
    // the interface keeps working.
    void downloadAndInstall(const UpdateHandle& handle, UpdateEvents events,
                            std::function<void()> done,
                            std::function<void(const std::string& message)> fail) override;
    // Starts the program `current` now points at with the same arguments. Throws UpdateError when
    // it could not be started; this process then keeps running.
    void restart() override;

    const UpdaterSettings& settings() const { return settings_; }

  private:
    HttpClient& http_;
    UpdaterSettings settings_;
    std::function<void(const std::filesystem::path&, const QStringList&)> relaunch_;
    Cancellation cancel_;
    // Continuations of worker results run only while the updater lives.
    QObject context_;
    std::vector<QFuture<std::optional<std::string>>> work_;
};

// Starts `program` detached with `arguments`, telling it to wait for this process to end before
// it takes over (the single-instance socket, the project locks); once the system has started it,
// `exit` is called. Throws UpdateError when it cannot be started.
void relaunchProcess(const std::filesystem::path& program, const QStringList& arguments,
                     const std::function<void()>& exit);

// In a program started by relaunchProcess: waits (at most `limit`) for the process that started
// it to end. Does nothing in a program started any other way.
void waitForReplacedProcess(int limitMs = 15000);

}  // namespace murafel
