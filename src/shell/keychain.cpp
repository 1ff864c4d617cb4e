#include "shell/keychain.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

namespace murafel {

namespace {

// A keychain that does not answer at all (a locked Secret Service waiting for a prompt nobody
// sees) must not keep the task waiting for ever.
constexpr int kKeychainTimeoutMs = 30000;

// Starts the job; `read` takes its answer once it finished without an error (or, when
// `missingIsFine`, without the item). Fails with the texts the interface shows.
template <class T, class Read>
Async<T> run(QKeychain::Job* job, const std::string& key, bool missingIsFine, Read read) {
    job->setAutoDelete(true);
    job->setKey(QString::fromStdString(key));
    AsyncPromise<T> promise;
    QObject::connect(job, &QKeychain::Job::finished,
                     [promise, key, missingIsFine, read](QKeychain::Job* j) mutable {
                         if (j->error() == QKeychain::NoError ||
                             (missingIsFine && j->error() == QKeychain::EntryNotFound)) {
                             if constexpr (std::is_void_v<T>)
                                 promise.resolve();
                             else
                                 promise.resolve(read(*j));
                             return;
                         }
                         promise.fail(std::make_exception_ptr(
                             KeychainError("No se pudo acceder a «" + key +
                                           "» en el llavero: " + j->errorString().toStdString())));
                     });
    QTimer::singleShot(kKeychainTimeoutMs, job, [promise]() mutable {
        promise.fail(std::make_exception_ptr(
            KeychainError("El llavero no respondió: sin respuesta en 30 s")));
    });
    job->start();
    return promise.async();
}

}  // namespace

Async<std::optional<std::string>> Keychain::get(const std::string& key) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
    return run<std::optional<std::string>>(
        job, key, true, [](QKeychain::Job& j) -> std::optional<std::string> {
            if (j.error() == QKeychain::EntryNotFound) return std::nullopt;
            return static_cast<QKeychain::ReadPasswordJob&>(j).textData().toStdString();
        });
}

Async<void> Keychain::set(const std::string& key, const std::string& value) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
    job->setTextData(QString::fromStdString(value));
    return run<void>(job, key, false, [](QKeychain::Job&) {});
}

Async<void> Keychain::remove(const std::string& key) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
    return run<void>(job, key, true, [](QKeychain::Job&) {});
}

}  // namespace murafel
