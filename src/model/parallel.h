#pragma once

// Work shared out over the machine's cores: encoding a picture in bands, writing a long history,
// decoding a project's images.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace murafel {

// The cores the system reports, at least one.
inline int coreCount() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Runs f(0) … f(count - 1) on up to `threads` threads, the calling one included, each taking the
// next index as it comes free, and returns once all are done. When the system refuses more
// threads, fewer do the work. The first exception f throws stops the handing out and is thrown
// here once every thread has stopped.
template <class F>
void parallelFor(std::size_t count, int threads, const F& f) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                f(i);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next.store(count, std::memory_order_relaxed);
            }
        }
    };
    const std::size_t wanted =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, threads)));
    std::vector<std::thread> pool;
    if (wanted > 1) pool.reserve(wanted - 1);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (auto& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace murafel
