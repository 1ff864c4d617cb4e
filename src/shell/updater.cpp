/*
 * Asks the endpoint for a newer version, downloads and verifies its package, installs it and
 * starts the new program. A check yields an UpdateHandle, and the same handle drives the download,
 * the signature check and the install. Callbacks reach the caller through the event loop, while
 * verifying and unpacking run on a worker that holds its own copies of what it needs. `cancel_`,
 * `context_` and `work_` tie both kinds of pending work to the updater's lifetime. A restart
 * passes this process's id to its successor, which waits for that process to end.
 */
#include "shell/updater.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include "shell/minisign.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

// The program started by a restart waits for the process it replaces, named by this variable.
constexpr const char* kReplacesVariable = "MURAFEL_REPLACES_PID";

// The search resumes after the inserted text, so a value that contains the placeholder itself is
// not expanded again. `from` must not be empty: an empty one would match at every position and the
// loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "La conexión con …" inside a longer sentence.
std::string continuing(std::string message) {
    // Only a capital followed by a small letter is lowered, so "La conexión" becomes "la conexión"
    // while a message that starts with an acronym such as "HTTP" keeps it. Both tests cover plain
    // ASCII letters; a message that starts with an accented capital stays as it is.
    if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && message[1] >= 'a' &&
        message[1] <= 'z')
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return message;
}

// Accepts groups of digits split by single dots, up to 40 characters: "0.1.4" and "7" pass;
// "1..2", "v1.2" and "1.2-beta" do not. The version later becomes a folder name under `versions`,
// so slashes and ".." must not get through here.
bool isVersionText(const std::string& version) {
    if (version.empty() || version.size() > 40 || version.front() == '.' || version.back() == '.')
        return false;
    char previous = '.';
    for (char c : version) {
        if (c == '.' && previous == '.') return false;
        if (c != '.' && (c < '0' || c > '9')) return false;
        previous = c;
    }
    return true;
}

// A text that is either minisign's own (it starts with its comment line) or that text in
// Base64, as the key is configured and as some servers serve signatures.
std::string minisignText(const std::string& text) {
    if (text.find("untrusted comment:") != std::string::npos) return text;
    // Decoding is strict, so a text that is not Base64 gives no result instead of a garbled one.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A bare key line is Base64 too, but what it decodes to has no comment line. It therefore
    // falls through and is returned unchanged for the parser to judge.
    if (decoded && decoded.decoded.contains("untrusted comment:"))
        return decoded.decoded.toStdString();
    return text;
}

}  // namespace

// Decided when the program is compiled. Any system other than Apple's or Windows counts as
// "linux".
std::string updateTarget() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

// The architecture the program was built for, not the one of the processor: an x86_64 build
// running under emulation on an ARM machine still asks for x86_64 packages.
std::string updateArch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

std::string updatePublicKey() {
    // A variable that is set but empty counts as not set, so it cannot blank out the build's key.
    if (const char* value = std::getenv("MURAFEL_UPDATE_PUBKEY"); value && *value) return value;
    return MURAFEL_UPDATE_PUBKEY;
}

UpdaterSettings updaterSettings(const std::string& endpoint, const std::string& runningVersion,
                                const fs::path& executable) {
    UpdaterSettings settings;
    settings.endpoint = endpoint;
    settings.publicKey = updatePublicKey();
    settings.runningVersion = runningVersion;
    settings.target = updateTarget();
    settings.arch = updateArch();
    settings.installation = findInstallation(executable);
    // `arguments()` needs a live application object; without one the list stays empty. `mid(1)`
    // drops the program's own name, which the relaunch supplies separately.
    if (QCoreApplication::instance()) settings.arguments = QCoreApplication::arguments().mid(1);
    return settings;
}

std::string updateCheckUrl(const UpdaterSettings& settings) {
    std::string url = settings.endpoint;
    // One "{{" anywhere marks the endpoint as a full template, which is then used as written.
    // Otherwise trailing slashes go first, so the added path does not start with a double one: for
    // linux, x86_64 and 0.1.3 the address ends in "/update/linux/x86_64/0.1.3". An empty endpoint
    // must be handled before this call, as check() does.
    if (url.find("{{") == std::string::npos) {
        while (!url.empty() && url.back() == '/') url.pop_back();
        url += "/update/{{target}}/{{arch}}/{{current_version}}";
    }
    replaceAll(url, "{{target}}", settings.target);
    replaceAll(url, "{{arch}}", settings.arch);
    replaceAll(url, "{{current_version}}", settings.runningVersion);
    return url;
}

std::optional<UpdateHandle> readUpdateAnswer(const HttpResponse& response,
                                             const UpdaterSettings& settings) {
    if (response.status == 204) return std::nullopt;
    if (response.status != 200)
        throw UpdateError("El servidor de actualizaciones respondió con el estado " +
                          std::to_string(response.status));
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is tested
    // below together with the other malformed answers.
    const auto json =
        nlohmann::json::parse(response.body.begin(), response.body.end(), nullptr, false);
    // A missing field and one that is not a string are treated alike: both give none.
    const auto text = [&](const char* field) -> std::optional<std::string> {
        const auto it = json.find(field);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (json.is_discarded() || !json.is_object() || !text("version"))
        throw UpdateError("El servidor de actualizaciones dio una respuesta que no se entiende");
    UpdateHandle handle;
    handle.version = *text("version");
    // Checked before the version is compared or stored in a returned handle. The message quotes at
    // most 40 characters, since the server decides how long this text is.
    if (!isVersionText(handle.version))
        throw UpdateError(
            "El servidor de actualizaciones anunció una versión que no se entiende: " +
            handle.version.substr(0, 40));
    // A server that offers what we already run, or something older, has nothing new for us.
    if (!isNewerVersion(handle.version, settings.runningVersion)) return std::nullopt;
    // Nor does one older than a version already installed and waiting for a restart.
    if (settings.installation)
        if (const auto installed = installedVersion(*settings.installation);
            installed && isNewerVersion(*installed, handle.version))
            return std::nullopt;
    // Reached only for a version worth offering, so an answer with nothing new needs neither
    // address nor signature. Notes and date may be missing; an empty address or signature is
    // refused below.
    handle.notes = text("notes").value_or("");
    handle.date = text("pub_date").value_or("");
    handle.url = text("url").value_or("");
    handle.signature = text("signature").value_or("");
    if (!handle.url.starts_with("https://") && !handle.url.starts_with("http://"))
        throw UpdateError("El servidor de actualizaciones no dijo de dónde descargar la versión " +
                          handle.version);
    // Refusing here spares the user an offer that could not be downloaded. Without an allow-list
    // in the settings, a refusal by the HTTP client shows up at the download instead.
    if (settings.allowList && !settings.allowList->allows(handle.url, HttpService::Update))
        throw UpdateError("La actualización se ofrece desde una dirección no permitida: " +
                          handle.url);
    // Only its presence is tested now; the signature itself can be checked once the package is
    // here, in verifyPackage.
    if (handle.signature.empty())
        throw UpdateError("La versión " + handle.version + " se ofrece sin firma");
    return handle;
}

void verifyPackage(std::span<const std::uint8_t> package, const UpdateHandle& handle,
                   const std::string& publicKey) {
    std::string comment;
    try {
        // Key, signature and package faults all arrive as SignatureError and leave as UpdateError,
        // the one type callers of this function have to expect.
        const MinisignKey key = parseMinisignKey(minisignText(publicKey));
        comment = verifyMinisign(package, minisignText(handle.signature), key);
    } catch (const SignatureError& e) {
        throw UpdateError(e.what());
    }
    // The comment is signed: it ties the package to the version it was built as.
    const std::string expected = "murafel " + handle.version;
    // The version must end the comment or be followed by a space or tab. A bare prefix test would
    // let "murafel 0.1.40" pass for an announced 0.1.4.
    const bool names = comment == expected || comment.starts_with(expected + " ") ||
                       comment.starts_with(expected + "\t");
    if (!names)
        throw UpdateError("El paquete descargado no es la versión " + handle.version +
                          " anunciada");
}

Updater::Updater(HttpClient& http, UpdaterSettings settings,
                 std::function<void(const fs::path&, const QStringList&)> relaunch)
    : http_(http), settings_(std::move(settings)), relaunch_(std::move(relaunch)) {}

// Cancelling comes first so that requests stop, then the destructor blocks until each running
// install has ended. `http_` is held by reference, so the client must outlive the updater.
Updater::~Updater() {
    cancel_.cancel();
    // An install in progress is finished, not torn: its files are its own until the link moves.
    for (auto& work : work_) work.waitForFinished();
}

void Updater::check(std::function<void(std::optional<UpdateHandle>)> done,
                    std::function<void(const std::string&)> fail) {
    // Answers always come from the event loop, as the network's do.
    const auto later = [this](std::function<void()> step) {
        // The zero timer fires after the current call has returned, so a caller is not called back
        // while still inside check(). With `context_` as receiver, the step is dropped if the
        // updater goes first.
        QTimer::singleShot(0, &context_, std::move(step));
    };
    if (settings_.endpoint.empty()) return later([done] { done(std::nullopt); });
    try {
        // The key is tried before the network is used: without a valid one no package could be
        // verified, so announcing a version would lead nowhere.
        parseMinisignKey(minisignText(settings_.publicKey));
    } catch (const SignatureError&) {
        return later([fail] {
            fail(
                "Esta copia de Murafel no tiene una clave válida para comprobar las "
                "actualizaciones");
        });
    }
    HttpRequest request;
    request.url = updateCheckUrl(settings_);
    request.headers.push_back({"Accept", "application/json"});
    request.maxBytes = settings_.maxAnswerBytes;
    request.service = HttpService::Update;
    request.deadline = deadline::kUpdateCheck;
    // Becomes null once `context_` is destroyed. The callback captures `this`, so it must test the
    // pointer before touching any member.
    QPointer<QObject> alive(&context_);
    http_.send(std::move(request), cancel_, [this, alive, done, fail](HttpResult result) {
        if (!alive) return;
        if (const auto* error = std::get_if<HttpError>(&result)) {
            switch (error->failure()) {
                case HttpFailure::TooLarge:
                    return fail("La respuesta del servidor de actualizaciones es demasiado grande");
                case HttpFailure::Refused:
                    return fail("La dirección del servidor de actualizaciones no está permitida");
                default:
                    return fail(error->what());
            }
        }
        std::optional<UpdateHandle> handle;
        try {
            handle = readUpdateAnswer(std::get<HttpResponse>(result), settings_);
        } catch (const UpdateError& e) {
            return fail(e.what());
        }
        done(std::move(handle));
    });
}

void Updater::downloadAndInstall(const UpdateHandle& handle, UpdateEvents events,
                                 std::function<void()> done,
                                 std::function<void(const std::string&)> fail) {
    const auto later = [this](std::function<void()> step) {
        QTimer::singleShot(0, &context_, std::move(step));
    };
    // A copy the system installed (or one whose folder this user cannot write) is updated by
    // the system: nothing is downloaded.
    bool writable = settings_.installation.has_value();
#ifndef _WIN32
    // Both folders are written to: `versions` receives the new version and the root holds the
    // `current` link. On Windows only the presence of an installation is tested.
    if (writable)
        writable = ::access(settings_.installation->root.c_str(), W_OK) == 0 &&
                   ::access((settings_.installation->root / "versions").c_str(), W_OK) == 0;
#endif
    if (!writable) return later([fail] { fail(kSystemManagedMessage); });
    // Already installed and waiting for a restart (offered again because this copy still runs
    // the older version): unpacking it again would take away the folder `current` points at.
    {
        const Installation& at = *settings_.installation;
        std::error_code ec;
        // The link's stored target is compared as a relative path, such as versions/0.1.4. If
        // there is no link, the error code keeps this from throwing and the empty path does not
        // match. A link whose program file is absent does not count as installed, so the package
        // is downloaded again.
        if (fs::read_symlink(at.root / "current", ec) == fs::path("versions") / handle.version &&
            fs::is_regular_file(currentProgram(at), ec))
            return later([events, done] {
                if (events.finished) events.finished();
                done();
            });
    }

    struct Progress {
        bool started = false;
        std::uint64_t received = 0;
    };
    // Shared because the progress callback and the completion callback both use it after this
    // function has returned.
    auto progress = std::make_shared<Progress>();
    HttpRequest request;
    request.url = handle.url;
    request.maxBytes = settings_.maxPackageBytes;
    // Packages come only from the update server's own origin.
    request.service = HttpService::Update;
    asTransfer(request);
    request.progress = [progress, events](std::uint64_t received,
                                          std::optional<std::uint64_t> length) {
        // The client reports running totals while listeners expect chunk lengths. Totals of 0,
        // 1000, 1000 and 2500 give `started`, then chunks of 1000 and 1500; the repeated total is
        // not reported.
        if (!progress->started) {
            progress->started = true;
            if (events.started) events.started(length);
        }
        if (received > progress->received) {
            const std::uint64_t chunk = received - progress->received;
            progress->received = received;
            if (events.progress) events.progress(chunk);
        }
    };
    QPointer<QObject> alive(&context_);
    http_.send(
        std::move(request), cancel_,
        [this, alive, handle, events, progress, done, fail](HttpResult result) {
            if (!alive) return;
            if (const auto* error = std::get_if<HttpError>(&result)) {
                switch (error->failure()) {
                    case HttpFailure::TooLarge:
                        return fail("La actualización es demasiado grande para descargarla");
                    case HttpFailure::Refused:
                        return fail(
                            "La actualización se ofrece desde una dirección no permitida: " +
                            handle.url);
                    default:
                        return fail("No se pudo descargar la actualización: " +
                                    continuing(error->what()));
                }
            }
            HttpResponse response = std::get<HttpResponse>(std::move(result));
            if (response.status != 200)
                return fail(
                    "No se pudo descargar la actualización: el servidor respondió con el estado " +
                    std::to_string(response.status));
            // If no progress report came, `started` is sent now with the body's size, so listeners
            // still see it before `finished`.
            if (!progress->started && events.started) events.started(response.body.size());
            // `finished` marks the end of the download only; `done` follows once the package is
            // verified and installed.
            if (events.finished) events.finished();
            // Checking a large package and writing it out are long: off this thread.
            auto package = std::make_shared<HttpBytes>(std::move(response.body));
            // The worker gets copies of the key and the installation, so it does not touch the
            // updater's members from another thread.
            const std::string key = settings_.publicKey;
            const Installation installation = *settings_.installation;
            auto work = QtConcurrent::run(
                [package, handle, key, installation]() -> std::optional<std::string> {
                    try {
                        // Must come before installPackage: it throws on a bad signature or a wrong
                        // version, and nothing has been unpacked by then.
                        verifyPackage(*package, handle, key);
                        installPackage(installation, handle.version, *package);
                        return std::nullopt;
                    } catch (const std::exception& e) {
                        // The failure travels as a plain value. An exception left in the future
                        // would skip the continuation below, and neither `done` nor `fail` would
                        // be called.
                        return std::string(e.what());
                    }
                });
            // Ended installs are dropped so the list does not grow; the new one is kept for the
            // destructor to wait on.
            std::erase_if(work_, [](const auto& w) { return w.isFinished(); });
            work_.push_back(work);
            work.then(&context_, [done, fail](std::optional<std::string> error) {
                if (error)
                    fail(*error);
                else
                    done();
            });
        });
}

void Updater::restart() {
    fs::path program;
    if (settings_.installation) {
        // Resolved at the moment of the restart, so it follows an install made while this copy was
        // running. A copy without an installation starts its own file again.
        program = currentProgram(*settings_.installation);
    } else if (QCoreApplication::instance()) {
        program = QCoreApplication::applicationFilePath().toStdString();
    }
    if (program.empty())
        throw UpdateError("No se pudo reiniciar Murafel: no se sabe qué programa arrancar");
    relaunch_(program, settings_.arguments);
}

void relaunchProcess(const fs::path& program, const QStringList& arguments,
                     const std::function<void()>& exit) {
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to the child's copy of the environment only. This process's own stays untouched, so a
    // failed start leaves nothing to undo.
    environment.insert(QString::fromLatin1(kReplacesVariable),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    // Fails when the system could not start the program; then this process keeps running.
    if (!process.startDetached())
        throw UpdateError("No se pudo reiniciar Murafel: no se pudo arrancar " + program.string());
    // Called only after a successful start; leaving earlier could end this process with no
    // successor.
    exit();
}

void waitForReplacedProcess(int limitMs) {
    const QByteArray value = qgetenv(kReplacesVariable);
    if (value.isEmpty()) return;
    qunsetenv(kReplacesVariable);  // not for the programs this one starts
#ifndef _WIN32
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    // kill() gives 0 and negative numbers a meaning of their own, process groups, and 1 is the
    // system's first process. None of them can name a replaced copy.
    if (!ok || pid <= 1) return;
    const auto gone = [pid] {
        // Signal 0 delivers nothing and only tests whether the process exists. Other errors, such
        // as a lack of permission, do not mean it has ended, hence the test for ESRCH.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
        // An ended process its parent has not reaped yet is as good as gone.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        // The line reads "1234 (name) Z …". The name may hold spaces and parentheses, so the last
        // ")" is searched for, and the state letter stands two characters after it. Where /proc is
        // absent the line cannot be read and kill() alone decides.
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    // Looks every 20 ms, so the default of 15000 allows up to 750 sleeps. When the limit runs out
    // the function simply returns, and the caller is not told that the old process is still there.
    for (int waited = 0; waited < limitMs && !gone(); waited += 20) QThread::msleep(20);
#else
    (void)limitMs;
#endif
}

}  // namespace murafel
