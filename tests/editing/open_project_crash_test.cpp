// Kills a process that keeps editing a project at random moments and checks that the project
// always reopens with everything the process had reported as written.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "editing/open_project.h"
#include "temp_folder.h"

namespace murafel {
namespace {

struct ChildRun {
    long long lastReported = 0;
    int lines = 0;
};

// Runs the child until it reports its first step, lets it go on for `millis`, then kills it
// with SIGKILL. Timing from the first report keeps the kills inside the editing, however long
// the child takes to start on a slow or loaded machine.
ChildRun runAndKill(const std::string& dataDir, const std::string& id, int millis) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(MURAFEL_CRASH_CHILD, MURAFEL_CRASH_CHILD, dataDir.c_str(), id.c_str(), nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    ChildRun run;
    std::string pending;
    const auto consume = [&](bool block) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, block ? 5 : 0) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            run.lastReported = std::stoll(pending.substr(0, nl));
            ++run.lines;
            pending.erase(0, nl + 1);
        }
        return true;
    };
    const auto startLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run.lines == 0 && std::chrono::steady_clock::now() < startLimit) {
        if (!consume(true)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                close(pipeFds[0]);
                ADD_FAILURE() << "the child ended before its first step, status " << status;
                return run;
            }
        }
    }
    const auto runUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < runUntil) consume(true);
    kill(pid, SIGKILL);
    // Whatever the child printed before it died was reported before the kill.
    while (consume(false)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped on its own with status " << status;
    return run;
}

TEST(OpenProjectCrashTest, EveryReportedEntrySurvivesSigkill) {
    testing::TempFolder folder;
    const Workspace workspace(folder.path());
    const std::string id = "crashproject0001";
    std::mt19937 random(12345);
    long long highest = 0;
    int totalLines = 0;
    // At least 60 kills, and on until the run has crossed a couple of snapshots, however fast
    // this machine edits.
    constexpr int kMinKills = 60;
    constexpr int kMaxKills = 1000;
    int kill = 0;
    for (; kill < kMaxKills && (kill < kMinKills || highest < 450); ++kill) {
        const ChildRun run =
            runAndKill(folder.path().string(), id, static_cast<int>(random() % 40));
        totalLines += run.lines;
        highest = std::max(highest, run.lastReported);

        std::unique_ptr<OpenProject> open;
        ASSERT_NO_THROW(
            open = OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(id), "0.1.3", {}}))
            << "kill " << kill;
        ASSERT_TRUE(open) << "kill " << kill;
        ASSERT_GE(open->currentSeq(), highest) << "kill " << kill << ": a reported entry was lost";
        // Sequence numbers stay consecutive: nothing final vanished from the middle.
        long long expected = 1;
        for (const auto& e : open->history().entries()) ASSERT_EQ(e.seq, expected++);
        highest = open->currentSeq();
    }
    EXPECT_GT(totalLines, kMinKills) << "the child must get work done between kills";
    EXPECT_GE(highest, 450) << "the run must cross snapshots";
}

}  // namespace
}  // namespace murafel
#endif
