/*
 * Fills the command table's sign-in and keychain handlers, which read their arguments from a
 * variant map and answer through `done` with either a value or an error text. The three sign-in
 * handlers share the host's one loopback listener: it is started, waited on from a worker, and
 * cancelled from the caller's thread. The keychain handlers first pass their key through one
 * check, then turn an asynchronous call into an answer. All of them hold the host by reference, so
 * it must outlive the returned services and any wait still running.
 */
#include "shell/account_commands.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "drive/oauth.h"

namespace murafel {

namespace {

CommandAnswer value(QVariant v) { return CommandAnswer{std::move(v), std::nullopt}; }
CommandAnswer failure(const QString& text) { return CommandAnswer{QVariant(), text}; }

// The key argument, when it names the program's secret.
std::optional<QString> ownKey(const QVariantMap& args, const CommandCallback& done) {
    // On refusal this has already answered through `done`, so a caller that gets nullopt must
    // return without answering again. A missing key gives an invalid variant, which fails the same
    // type test as a key that isn't a string.
    const QVariant key = args.value(QStringLiteral("key"));
    if (key.typeId() != QMetaType::QString) {
        done(failure(QStringLiteral("Falta el argumento key")));
        return std::nullopt;
    }
    if (key.toString() != QLatin1String(kRefreshTokenKey)) {
        done(failure(QStringLiteral("Clave desconocida: ") + key.toString()));
        return std::nullopt;
    }
    return key.toString();
}

// Answers with a keychain call's result once it comes, through `toAnswer`; its failure is the
// answer's error.
template <class T, class ToAnswer>
void keychainCall(const CommandCallback& done, Async<T> call, ToAnswer toAnswer) {
    // `done` and `toAnswer` are captured by value because the call may finish after the handler
    // that started it has returned.
    call.then([done, toAnswer](Async<T>& over) {
        try {
            // A void call has nothing to take, yet its result is still asked for so that a failure
            // is thrown here and not answered as success.
            if constexpr (std::is_void_v<T>) {
                over.result();
                done(value(toAnswer()));
            } else {
                done(value(toAnswer(over.take())));
            }
        } catch (const std::exception& e) {
            done(failure(QString::fromStdString(e.what())));
        }
    });
}

}  // namespace

AccountServices accountServices(AppDriveHost& drive) {
    AccountServices services;
    services.oauthStart = [&drive](const QVariantMap&, CommandCallback done) {
        try {
            done(value(static_cast<quint16>(drive.loopback().start())));
        } catch (const std::exception& e) {
            done(failure(QString::fromStdString(e.what())));
        }
    };
    services.oauthWait = [&drive](const QVariantMap& args, CommandCallback done) {
        const QVariant seconds = args.value(QStringLiteral("timeoutSecs"));
        bool ok = false;
        const double timeout = seconds.toDouble(&ok);
        if (!ok || timeout <= 0)
            return done(failure(QStringLiteral("Falta el argumento timeoutSecs")));
        // The wait blocks: it runs on a worker and answers on this thread.
        struct Outcome {
            std::string redirect;
            std::optional<std::string> error;
        };
        // The watcher has no parent and frees itself once finished. It is connected before it gets
        // its future, so even a wait that ends at once is reported.
        auto* watcher = new QFutureWatcher<Outcome>();
        QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, watcher, [watcher, done] {
            const Outcome outcome = watcher->future().result();
            watcher->deleteLater();
            done(outcome.error ? failure(QString::fromStdString(*outcome.error))
                               : value(QString::fromStdString(outcome.redirect)));
        });
        // The cap also keeps the value within an int: 7200 becomes 3600, and 90.7 is cut to 90.
        const int secs = static_cast<int>(std::min(timeout, 3600.0));
        // With the sign-in's state, a redirect that lacks it (another local user's request) is
        // answered and the wait goes on.
        const QVariant stateArg = args.value(QStringLiteral("state"));
        // Stays empty when no state is given, and the wait then gets no filter. The state is
        // copied into the lambda, which outlives `args`.
        std::function<bool(const std::string&)> accepts;
        if (stateArg.isValid())
            accepts = [state = stateArg.toString().toStdString()](const std::string& redirect) {
                return redirectHasState(redirect, state);
            };
        watcher->setFuture(QtConcurrent::run([&drive, secs, accepts] {
            Outcome outcome;
            try {
                outcome.redirect = drive.loopback().wait(secs, accepts);
            } catch (const std::exception& e) {
                outcome.error = e.what();
            }
            return outcome;
        }));
    };
    services.oauthCancel = [&drive](const QVariantMap&, CommandCallback done) {
        // Answers without waiting for a pending oauthWait, which still gives its own answer
        // through its own `done`.
        drive.loopback().cancel();
        done(value(QVariant()));
    };
    services.secretGet = [&drive](const QVariantMap& args, CommandCallback done) {
        const auto key = ownKey(args, done);
        if (!key) return;
        keychainCall(done, drive.keychain().get(key->toStdString()),
                     [](const std::optional<std::string>& stored) {
                         // Nothing stored is a success with a null value, distinct from an empty
                         // stored string and from an error.
                         return stored ? QVariant(QString::fromStdString(*stored)) : QVariant();
                     });
    };
    services.secretSet = [&drive](const QVariantMap& args, CommandCallback done) {
        const auto key = ownKey(args, done);
        if (!key) return;
        // Checked by type because toString() would turn a missing value into an empty string and
        // store that over the secret.
        const QVariant secret = args.value(QStringLiteral("value"));
        if (secret.typeId() != QMetaType::QString)
            return done(failure(QStringLiteral("Falta el argumento value")));
        keychainCall(done,
                     drive.keychain().set(key->toStdString(), secret.toString().toStdString()),
                     [] { return QVariant(); });
    };
    services.secretDelete = [&drive](const QVariantMap& args, CommandCallback done) {
        const auto key = ownKey(args, done);
        if (!key) return;
        keychainCall(done, drive.keychain().remove(key->toStdString()), [] { return QVariant(); });
    };
    return services;
}

}  // namespace murafel
