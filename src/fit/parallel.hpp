// Work spread over threads: each index taken once, in any order, by whichever
// thread is free. What a call computes must depend on its index only, so the
// results are the same for any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vlefit {

// The CPUs this process may run on (its affinity: taskset, a cgroup's
// cpuset, a batch scheduler's allocation), at least one; where the system
// does not say, the hardware's threads.
inline std::size_t allowed_threads() {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(0) .. work(count - 1) on up to `threads` threads (the caller's
// among them); an exception of any call is rethrown once all are done.
template <typename Work>
void parallel_for(std::size_t count, std::size_t threads, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(count);
    auto worker = [&]() {
        for (std::size_t k; (k = next++) < count;) {
            try {
                work(k);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < std::min(threads, count); ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace vlefit
