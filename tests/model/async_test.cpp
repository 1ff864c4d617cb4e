// Work that finishes later: coroutines that finish in place or resume where the answer comes,
// failures carried through, and work that goes on when nobody holds its result.

#include "model/async.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace murafel {
namespace {

// Doubles a value through a second coroutine, so that describe() waits on a chain of two: an
// answer still to come suspends this one, which in turn leaves its caller suspended.
Async<int> twice(Async<int> value) { co_return 2 * co_await value; }

// Logs on both sides of its only co_await, so the steps show how far it got. The log is held by
// reference and must outlive the coroutine.
Async<std::string> describe(Async<int> value, std::vector<std::string>& steps) {
    steps.push_back("started");
    const int v = co_await twice(std::move(value));
    steps.push_back("resumed");
    co_return "valor " + std::to_string(v);
}

TEST(Async, ACoroutineWhoseStepsAreReadyIsDoneWhenTheCallReturns) {
    std::vector<std::string> steps;
    auto result = describe(Async<int>::ready(21), steps);
    ASSERT_TRUE(result.done());
    EXPECT_EQ(result.result(), "valor 42");
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
}

TEST(Async, ACoroutineResumesWhereItsAnswerComes) {
    std::vector<std::string> steps;
    AsyncPromise<int> answer;
    auto result = describe(answer.async(), steps);
    EXPECT_FALSE(result.done());
    EXPECT_EQ(steps, (std::vector<std::string>{"started"})) << "suspended, not blocked";
    std::string seen;
    // The callback is registered while the result is pending and runs inside resolve(), so `seen`
    // is already filled on the next line: 5 doubled is 10.
    result.then([&](Async<std::string>& over) { seen = over.result(); });
    answer.resolve(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
    EXPECT_EQ(seen, "valor 10");
    answer.resolve(6);  // a second answer is no answer
    EXPECT_EQ(result.result(), "valor 10");
}

TEST(Async, AFailureComesOutOfEveryWaiterAsItself) {
    std::vector<std::string> steps;
    AsyncPromise<int> answer;
    auto result = describe(answer.async(), steps);
    // The exception is rethrown at the co_await in twice(), ends that coroutine, then is rethrown
    // at the one in describe(). That is why "resumed" is never logged.
    answer.fail(std::make_exception_ptr(std::invalid_argument("sin portada")));
    ASSERT_TRUE(result.done());
    EXPECT_THROW(result.result(), std::invalid_argument);
    EXPECT_EQ(steps, (std::vector<std::string>{"started"}));

    // asyncNow() turns the throw into a failed result; the exception comes out of result(), not
    // out of this call.
    auto thrown = asyncNow([]() -> int { throw std::runtime_error("no se pudo leer"); });
    ASSERT_TRUE(thrown.done());
    EXPECT_THROW(thrown.result(), std::runtime_error);
}

TEST(Async, CallbackWorkAndDroppedResultsStillRunToTheirEnd) {
    std::function<void(int)> deliver;
    auto fromCallbacks = Async<int>::fromCallbacks([&](auto done, auto) { deliver = done; });
    EXPECT_FALSE(fromCallbacks.done());
    // Declared outside the block below because the coroutine writes to it by reference on
    // resuming, after its own result is gone.
    int after = 0;
    {
        // Nobody keeps the coroutine's result: it goes on all the same.
        [](Async<int> value, int& out) -> Async<void> { out = co_await value; }(fromCallbacks,
                                                                                after);
    }
    deliver(9);
    EXPECT_EQ(after, 9);
    EXPECT_EQ(fromCallbacks.result(), 9);
}

}  // namespace
}  // namespace murafel
