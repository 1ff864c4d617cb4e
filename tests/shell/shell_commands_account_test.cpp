// The command table's sign-in and keychain commands over the application's Google services: the
// loopback listener answered as a browser would reach it, and the keychain limited to the
// program's own secret.

#include <gtest/gtest.h>

#include <QTcpSocket>

#include "net/qt_http_client.h"
#include "net/test_http_server.h"
#include "shell/account_commands.h"
#include "shell/memory_keychain.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using testing::MemoryKeychain;

// Runs the sign-in and keychain commands by name through ShellCommands, wired in SetUp to an
// AppDriveHost, and checks the answers handed to a callback. An answer may come after invoke has
// returned, so call() waits for it before a test reads anything. Members are built in the order
// they are declared, so http, folder and the secrets map must stay above drive, and the allow-list
// above commands.
class AccountCommandsTest : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    std::map<std::string, std::string> secrets;
    QtHttpClient http{HttpClientOptions{}};
    AppDriveHost drive{http,
                       GoogleClientConfig{"cliente", std::nullopt},
                       GoogleEndpoints{},
                       folder.path(),
                       [](const std::string&) { return false; },
                       std::make_unique<MemoryKeychain>(secrets)};
    FileAllowList allow;
    ShellCommands commands{allow};

    void SetUp() override { commands.setAccountServices(accountServices(drive)); }

    // The answer may arrive inside invoke or later, and the wait covers both. If none comes the
    // test is marked as failed, but a default CommandAnswer is still returned, so the caller
    // carries on.
    CommandAnswer call(const QString& name, const QVariantMap& args = {}) {
        std::optional<CommandAnswer> out;
        commands.invoke(name, args, [&](const CommandAnswer& a) { out = a; });
        EXPECT_TRUE(testing::runUntil([&] { return out.has_value(); })) << name.toStdString();
        return out.value_or(CommandAnswer{});
    }
};

TEST_F(AccountCommandsTest, TheLoopbackListenerHandsOverTheRedirect) {
    const CommandAnswer started = call("oauth_start");
    ASSERT_TRUE(started.ok());
    const int port = started.value.toInt();
    ASSERT_GT(port, 0);
    std::optional<CommandAnswer> waited;
    // Started with invoke instead of call(), which would block here: the connection that brings
    // the answer is only opened further down.
    commands.invoke("oauth_wait", {{"timeoutSecs", 10}},
                    [&](const CommandAnswer& a) { waited = a; });
    EXPECT_FALSE(waited) << "answers once the browser arrives";

    QTcpSocket browser;
    browser.connectToHost("127.0.0.1", quint16(port));
    ASSERT_TRUE(browser.waitForConnected(5000));
    browser.write("GET /oauth?code=c0d3&state=st HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(testing::runUntil([&] { return waited.has_value(); }));
    ASSERT_TRUE(waited->ok()) << waited->error->toStdString();
    EXPECT_EQ(waited->value.toString(), "http://127.0.0.1/oauth?code=c0d3&state=st");

    // Cancelling a started listener closes it: nothing answers on its port any more.
    const int again = call("oauth_start").value.toInt();
    EXPECT_TRUE(call("oauth_cancel").ok());
    QTcpSocket late;
    late.connectToHost("127.0.0.1", quint16(again));
    EXPECT_FALSE(late.waitForConnected(1000));
    EXPECT_FALSE(call("oauth_wait").ok());  // no time-out given
}

TEST_F(AccountCommandsTest, TheKeychainHoldsOnlyTheProgramsOwnSecret) {
    const QString key = "google-refresh-token";
    EXPECT_TRUE(call("secret_get", {{"key", key}}).value.isNull());
    EXPECT_TRUE(call("secret_set", {{"key", key}, {"value", "1//secreto"}}).ok());
    EXPECT_EQ(call("secret_get", {{"key", key}}).value.toString(), "1//secreto");
    EXPECT_TRUE(call("secret_delete", {{"key", key}}).ok());
    EXPECT_TRUE(secrets.empty());
    EXPECT_TRUE(call("secret_delete", {{"key", key}}).ok());  // deleting what is not there succeeds

    // The first two rows use a key other than google-refresh-token, the last two leave out an
    // argument. Each error names the offending key or the missing argument.
    const struct {
        const char* name;
        QVariantMap args;
        const char* error;
    } refused[] = {
        {"secret_get", {{"key", "login"}}, "Clave desconocida: login"},
        {"secret_set", {{"key", "otra-app"}, {"value", "x"}}, "Clave desconocida: otra-app"},
        {"secret_delete", {}, "Falta el argumento key"},
        {"secret_set", {{"key", "google-refresh-token"}}, "Falta el argumento value"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.name, c.args).error, QString::fromUtf8(c.error));
    }
    // The map was empty before the table ran, so an entry here could only come from a refused
    // secret_set.
    EXPECT_TRUE(secrets.empty());
}

}  // namespace
}  // namespace murafel
