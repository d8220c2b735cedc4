// Work spread over threads: each index taken once, in any order, by whichever
// thread is free. What a call computes must depend on its index only, so the
// results are the same for any number of threads.
//
// The threads are the process's pool of workers (parallel.cpp), started on
// the first loop that asks for more than one thread and kept until the
// process ends, so a loop costs no thread's creation: a batch of small decks
// fitted one after another, each screening its candidates on every CPU,
// used to start hundreds of threads a second. A loop inside a loop (the
// starts of each deck of a batch) takes the workers left free, and its
// caller works on it too, so every loop ends whatever the others do.
#pragma once

#include <algorithm>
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

namespace detail {

// One call of the work of a loop: `call(context, index)`.
struct LoopWork {
    void (*call)(const void* context, std::size_t index);
    const void* context;
};

// Runs indices 0 .. count - 1 of `work` on the caller and on at most
// threads - 1 workers of the pool at once; returns when all are done.
// An exception of a call is kept in `failures[index]`.
void run_on_pool(std::size_t count, std::size_t threads, LoopWork work, std::vector<std::exception_ptr>& failures);

}  // namespace detail

// Runs work(0) .. work(count - 1) on up to `threads` threads at once (the
// caller's among them); an exception of any call is rethrown once all are
// done (the one of the lowest index).
template <typename Work>
void parallel_for(std::size_t count, std::size_t threads, const Work& work) {
    std::vector<std::exception_ptr> failures(count);
    if (threads <= 1 || count <= 1) {
        for (std::size_t k = 0; k < count; ++k) {
            try {
                work(k);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        }
    } else {
        const detail::LoopWork loop{[](const void* context, std::size_t k) { (*static_cast<const Work*>(context))(k); },
                                    &work};
        detail::run_on_pool(count, threads, loop, failures);
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace vlefit
