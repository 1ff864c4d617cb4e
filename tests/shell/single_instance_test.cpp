// The hand-over to a running window: only well-formed messages from this user that name an
// absolute ".murafel" path reach the window; garbage, oversized messages and slow peers are
// dropped and the server keeps serving.

#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include "temp_folder.h"

namespace murafel {
namespace {

// In `path`, nullopt means the message is refused, while an empty string is a valid message that
// names no file.
struct ParseCase {
    QByteArray message;
    std::optional<std::string> path;
};

TEST(HandOver, ParsesOnlyOneAbsoluteProjectPath) {
    // A message is the greeting line followed by one path line, each ended by a newline. The
    // refused rows each break one rule: a relative path, another extension, no final newline, a
    // control character, bytes that are not UTF-8, a second path, another greeting or too many
    // bytes.
    const QByteArray g = QByteArray(kHandOverGreeting) + '\n';
    const std::vector<ParseCase> cases{
        {g + "/home/ana/Disco.murafel\n", "/home/ana/Disco.murafel"},
        {g + "/home/ana/Disco.MURAFEL\n", "/home/ana/Disco.MURAFEL"},
        {g + "\n", ""},  // come to the front
        {g + "relativo.murafel\n", std::nullopt},
        {g + "/etc/passwd\n", std::nullopt},
        {g + "/a/b.murafel", std::nullopt},  // unfinished
        {g + "/a/b\x01.murafel\n", std::nullopt},
        {g + "/a/\xff\xfe.murafel\n", std::nullopt},
        {g + "/a/b.murafel\n/c/d.murafel\n", std::nullopt},
        {"murafel-abrir 2\n/a/b.murafel\n", std::nullopt},
        {"GET / HTTP/1.1\r\n\r\n", std::nullopt},
        {g + "/" + QByteArray(kHandOverMaxBytes, 'a') + ".murafel\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHandOver(c.message), c.path) << c.message.left(60).toStdString();
    // Writer and parser must agree: what handOverMessage builds has to come back as the same path.
    EXPECT_EQ(parseHandOver(handOverMessage("/x/y.murafel")), "/x/y.murafel");
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    // Mode 0700 gives the folder to this user alone, as the last test in this fixture expects of a
    // folder that may be used.
    void SetUp() override {
        folder = QString::fromStdString((temp.path() / "run").string());
        ::mkdir(folder.toLocal8Bit().constData(), 0700);
    }
    // A client in another thread, as a second process would be; the server answers on this one.
    template <class F>
    auto elsewhere(F f) {
        // The client's calls block, so they get a thread of their own, while qWaitFor turns this
        // thread's event loop and lets the server accept and answer. Calling get() at once would
        // stop that loop and leave both sides waiting.
        auto future = std::async(std::launch::async, std::move(f));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000));
        return future.get();
    }
    testing::TempFolder temp;
    QString folder;
};

TEST_F(SingleInstanceTest, TheSecondStartHandsItsPathOverAndTheFirstKeepsServing) {
    SingleInstance first(folder);
    ASSERT_EQ(first.start(""), SingleInstance::Outcome::Primary);
    // Both spies are attached before any client connects, so the counts cover the whole test.
    QSignalSpy received(&first, &SingleInstance::pathReceived);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    // Sends raw bytes as a peer that ignores the protocol and returns whatever came back. An empty
    // result means the server said nothing; the "no conecta" text keeps a failed connection from
    // passing as that silence.
    const auto garbage = [this](QByteArray bytes, bool waitForClose) {
        QLocalSocket s;
        s.connectToServer(folder + "/murafel.sock");
        if (!s.waitForConnected(2000)) return QByteArray("no conecta");
        s.write(bytes);
        s.waitForBytesWritten(2000);
        QByteArray answer;
        if (waitForClose) {
            // Reads until the server closes or three seconds pass without data; the readAll after
            // the loop picks up bytes that arrived together with the close.
            while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(3000))
                answer += s.readAll();
            answer += s.readAll();
        }
        return answer;
    };
    EXPECT_EQ(elsewhere([&] { return garbage("basura\n\n", true); }), QByteArray());
    // Four times the largest message allowed, with no newline in it, so the server has to give up
    // on size and not wait for a line to end.
    EXPECT_EQ(elsewhere([&] { return garbage(QByteArray(kHandOverMaxBytes * 4, 'x'), true); }),
              QByteArray());
    EXPECT_EQ(
        elsewhere([&] { return garbage(QByteArray(kHandOverGreeting) + "\n/etc/shadow\n", true); }),
        QByteArray());
    // A peer that says half and waits is cut off after the time-out.
    EXPECT_EQ(elsewhere([&] { return garbage(kHandOverGreeting, true); }), QByteArray());
    // None of the peers above got a path through, and the same server must still answer the real
    // hand-over below.
    EXPECT_EQ(received.count(), 0);

    SingleInstance second(folder);
    // start() here waits for the first instance, whose answer comes from this thread's event loop,
    // hence the second thread.
    EXPECT_EQ(elsewhere([&] { return second.start("/home/ana/Disco.murafel"); }),
              SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }));
    EXPECT_EQ(received[0][0].toString(), "/home/ana/Disco.murafel");
    SingleInstance third(folder);
    // With an empty path there is nothing to open, so the first instance reports an activation and
    // no path.
    EXPECT_EQ(elsewhere([&] { return third.start(""); }), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }));
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadProcessIsReplaced) {
    {
        // The inner scope ends this instance, which frees the name before the stale file is put
        // there.
        SingleInstance dead(folder);
        ASSERT_EQ(dead.start(""), SingleInstance::Outcome::Primary);
    }
    // A stale file where the socket was.
    QFile stale(folder + "/murafel.sock");
    // A plain file stands at the socket's path and nobody listens behind it, so the next start
    // must take its place and become primary.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(folder);
    EXPECT_EQ(next.start("/a/b.murafel"), SingleInstance::Outcome::Primary);
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsNotUsed) {
    ::chmod(folder.toLocal8Bit().constData(), 0777);
    // Points the lookup at the temporary folder, where the "murafel" folder made next is the one
    // judged. Its mode is set again with chmod because mkdir's mode is cut down by the umask.
    qputenv("XDG_RUNTIME_DIR", (QString::fromStdString(temp.path().string())).toLocal8Bit());
    ::mkdir((folder.left(folder.lastIndexOf('/')) + "/murafel").toLocal8Bit().constData(), 0777);
    ::chmod((folder.left(folder.lastIndexOf('/')) + "/murafel").toLocal8Bit().constData(), 0777);
    // The folder stays the same between the two checks and only its mode changes, from 0777 to
    // 0700, so the mode alone decides the answer.
    EXPECT_FALSE(instanceFolder());
    ::chmod((folder.left(folder.lastIndexOf('/')) + "/murafel").toLocal8Bit().constData(), 0700);
    EXPECT_TRUE(instanceFolder());
    // The environment belongs to the whole process, so the variable must not stay behind for later
    // tests.
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace murafel
