// One task at a time: the calls that come while one runs wait for its end, in order.

#include "editing/task_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murafel {
namespace {

TEST(TaskQueue, CallsThatComeDuringATaskRunInOrderOnceItIsOver) {
    TaskQueue tasks;
    std::vector<std::string> ran;
    // False means the call was neither stored nor run, so a caller that ignores the result loses
    // it.
    EXPECT_FALSE(tasks.keep([&] { ran.push_back("now"); })) << "no task: the caller runs it";
    EXPECT_TRUE(ran.empty());

    tasks.begin();
    EXPECT_TRUE(tasks.keep([&] { ran.push_back("first"); }));
    EXPECT_TRUE(tasks.keep([&] { ran.push_back("second"); }));
    EXPECT_TRUE(ran.empty()) << "nothing runs in the middle of the task";
    // Runs the kept calls itself, before it returns, oldest first.
    tasks.end();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(tasks.running());
    EXPECT_EQ(tasks.waiting(), 0u);
}

TEST(TaskQueue, AKeptCallThatStartsATaskHoldsTheRestBack) {
    TaskQueue tasks;
    std::vector<std::string> ran;
    tasks.begin();
    tasks.keep([&] {
        ran.push_back("starts a task");
        // Begins while end() is still going through the kept calls, which must then stop after
        // this one.
        tasks.begin();
    });
    tasks.keep([&] { ran.push_back("after it"); });
    tasks.end();
    EXPECT_EQ(ran, (std::vector<std::string>{"starts a task"}));
    // The first end() closed only the outer task; the one begun inside the kept call is still
    // open.
    EXPECT_TRUE(tasks.running());
    EXPECT_EQ(tasks.waiting(), 1u);
    // Pairs with the begin() made inside the kept call and releases what was left.
    tasks.end();
    EXPECT_EQ(ran, (std::vector<std::string>{"starts a task", "after it"}));
}

TEST(TaskQueue, AResultKeptForLaterComesOnceTheCallHasFinished) {
    TaskQueue tasks;
    tasks.begin();
    AsyncPromise<int> slow;  // the kept call is a task that waits in turn
    auto later = tasks.later<int>([&] { return slow.async(); });
    // The function isn't called until the task ends, so its failure can't show before that.
    auto failing = tasks.later<void>(
        [] { return Async<void>::failed(std::make_exception_ptr(std::runtime_error("falló"))); });
    EXPECT_FALSE(later.done());
    tasks.end();
    EXPECT_FALSE(later.done()) << "ran, still waiting for its own answer";
    slow.resolve(7);
    ASSERT_TRUE(later.done());
    EXPECT_EQ(later.result(), 7);
    // Its Async had already failed when it was run, so unlike slow it needs no second step.
    ASSERT_TRUE(failing.done());
    EXPECT_THROW(failing.result(), std::runtime_error) << "a failure comes through as itself";
}

}  // namespace
}  // namespace murafel
