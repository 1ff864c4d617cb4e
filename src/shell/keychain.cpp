#include "shell/keychain.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace murafel {

namespace {

// A keychain that does not answer at all (a locked Secret Service waiting for a prompt nobody
// sees) must not hang the program.
constexpr int kKeychainTimeoutMs = 30000;

// Runs the job to its end; throws with the texts the interface shows.
void run(QKeychain::Job& job, const std::string& key, bool missingIsFine) {
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(key));
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) loop.exec();
    if (!finished) throw KeychainError("El llavero no respondió: sin respuesta en 30 s");
    if (job.error() == QKeychain::NoError) return;
    if (missingIsFine && job.error() == QKeychain::EntryNotFound) return;
    throw KeychainError("No se pudo acceder a «" + key + "» en el llavero: " + job.errorString().toStdString());
}

}  // namespace

std::optional<std::string> Keychain::get(const std::string& key) {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    run(job, key, true);
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    return job.textData().toStdString();
}

void Keychain::set(const std::string& key, const std::string& value) {
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setTextData(QString::fromStdString(value));
    run(job, key, false);
}

void Keychain::remove(const std::string& key) {
    QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
    run(job, key, true);
}

}  // namespace murafel
