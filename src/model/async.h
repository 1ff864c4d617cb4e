#pragma once

// Work that finishes later without anyone waiting for it: a coroutine's result, or an operation
// that answers through a callback. A caller either `co_await`s it (its own coroutine resumes
// where the answer arrives, on the thread that gives it) or hands it a continuation with `then`.
// Nothing here spins an event loop: the thread that started the work returns to its own.
//
// An `Async` starts at once when called and runs as far as it can; when every step it waits on
// is ready already (a host in memory), it is finished before the call returns. Dropping it does
// not stop the work: the coroutine keeps itself alive until it ends.
//
// In a coroutine, a lambda that captures by value is never a temporary of a `co_await`
// expression (`co_await task([x] {…})`): GCC 12 destroys such temporaries twice. Name the work
// first (`auto pending = task([x] {…}); co_await pending;`).

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace murafel {

template <class T>
class Async;

namespace async_detail {

// The result shared by the work and whoever waits on it.
template <class T>
struct Slot {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    std::function<void()> continuation;
    // The finished coroutine's frame, destroyed with the result, so a coroutine that finishes
    // within the call that started it is never destroyed inside that call.
    std::coroutine_handle<> frame;
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
        if (frame) frame.destroy();
    }
    bool done() const { return value.has_value() || error != nullptr; }
    void finish() {
        if (auto next = std::move(continuation)) {
            continuation = nullptr;
            next();
        }
    }
};

template <class T>
struct PromiseBase {
    std::shared_ptr<Slot<T>> slot = std::make_shared<Slot<T>>();

    std::suspend_never initial_suspend() noexcept { return {}; }
    // The frame stays suspended at its end, owned by the result; whoever waits resumes.
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            auto slot = std::move(h.promise().slot);
            slot->frame = h;
            slot->finish();
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { slot->error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase<T> {
    Async<T> get_return_object();
    template <class U>
    void return_value(U&& v) {
        this->slot->value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase<void> {
    Async<void> get_return_object();
    void return_void() { this->slot->value.emplace(true); }
};

}  // namespace async_detail

// The value a piece of work gives once; a failure comes out as its exception.
template <class T>
class Async {
  public:
    using promise_type = async_detail::Promise<T>;
    using Slot = async_detail::Slot<T>;
    using Value = T;

    explicit Async(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

    // Finished already with `value`.
    template <class U = T>
    requires(!std::is_void_v<U>) static Async ready(U value) {
        auto slot = std::make_shared<Slot>();
        slot->value.emplace(std::move(value));
        return Async(std::move(slot));
    }
    static Async ready() requires std::is_void_v<T> {
        auto slot = std::make_shared<Slot>();
        slot->value.emplace(true);
        return Async(std::move(slot));
    }
    static Async failed(std::exception_ptr error) {
        auto slot = std::make_shared<Slot>();
        slot->error = std::move(error);
        return Async(std::move(slot));
    }

    // Work that answers through callbacks: `start(done, failed)` calls one of them once, now or
    // later, on any thread (this resumes there).
    template <class Start>
    static Async fromCallbacks(Start&& start) {
        auto slot = std::make_shared<Slot>();
        auto failed = [slot](std::exception_ptr e) {
            slot->error = std::move(e);
            slot->finish();
        };
        try {
            if constexpr (std::is_void_v<T>) {
                start(
                    [slot] {
                        slot->value.emplace(true);
                        slot->finish();
                    },
                    failed);
            } else {
                start(
                    [slot](T v) {
                        slot->value.emplace(std::move(v));
                        slot->finish();
                    },
                    failed);
            }
        } catch (...) {
            if (!slot->done()) slot->error = std::current_exception();
        }
        return Async(std::move(slot));
    }

    bool done() const { return slot_->done(); }
    // The result once done (a copy, when it can be copied, so every reader has it); rethrows
    // the failure.
    T result() {
        if (slot_->error) std::rethrow_exception(slot_->error);
        if constexpr (std::is_copy_constructible_v<T>)
            return *slot_->value;
        else if constexpr (!std::is_void_v<T>)
            return std::move(*slot_->value);
    }
    // The same, moved out: for the one who waited on it.
    T take() {
        if (slot_->error) std::rethrow_exception(slot_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*slot_->value);
    }

    // Runs `next(*this)` once done (at once when it is), where the work finishes; `next` reads
    // `result()`.
    void then(std::function<void(Async&)> next) {
        if (done()) {
            next(*this);
            return;
        }
        slot_->continuation = [self = *this, next = std::move(next)]() mutable { next(self); };
    }

    // co_await
    bool await_ready() const noexcept { return slot_->done(); }
    void await_suspend(std::coroutine_handle<> h) {
        slot_->continuation = [h] { h.resume(); };
    }
    T await_resume() { return take(); }

  private:
    std::shared_ptr<Slot> slot_;
};

namespace async_detail {
template <class T>
Async<T> Promise<T>::get_return_object() {
    return Async<T>(this->slot);
}
inline Async<void> Promise<void>::get_return_object() { return Async<void>(this->slot); }
}  // namespace async_detail

// A result to be given later by whoever holds the promise (a deferred call, a dialog's answer).
template <class T>
class AsyncPromise {
  public:
    Async<T> async() const { return Async<T>(slot_); }
    template <class... U>
    void resolve(U&&... v) {
        if (slot_->done()) return;
        if constexpr (std::is_void_v<T>)
            slot_->value.emplace(true);
        else
            slot_->value.emplace(std::forward<U>(v)...);
        slot_->finish();
    }
    void fail(std::exception_ptr error) {
        if (slot_->done()) return;
        slot_->error = std::move(error);
        slot_->finish();
    }

  private:
    std::shared_ptr<async_detail::Slot<T>> slot_ = std::make_shared<async_detail::Slot<T>>();
};

// `work()` run in place, as finished work: its value, or its failure.
template <class F>
auto asyncNow(F&& work) -> Async<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<R>) {
            work();
            return Async<R>::ready();
        } else {
            return Async<R>::ready(work());
        }
    } catch (...) {
        return Async<R>::failed(std::current_exception());
    }
}

}  // namespace murafel
