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
#include <functional>
#include <memory>
#include <optional>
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

// A call handed to the pool to run beside the caller's work.
struct PoolCall {
    std::function<void()> call;
    std::vector<std::exception_ptr> failures = std::vector<std::exception_ptr>(1);  // its exception, if any
    void* loop = nullptr;  // the pool's record of it while queued or running
};
// Queues the call for the first free worker.
void start_on_pool(PoolCall& call);
// Returns once the call is done: run here if no worker has taken it yet;
// while a worker runs it, this thread works on the pool's other loops.
void wait_on_pool(PoolCall& call);

}  // namespace detail

// A call that runs on the pool beside the caller's work (a bootstrap beside
// the review of the fit it starts from), its result taken by get(). What it
// computes must not depend on when it runs. Destroying it waits for it.
template <typename Result>
class Background {
public:
    template <typename Call>
    explicit Background(Call call) : state_(std::make_unique<State>()) {
        State* s = state_.get();
        s->call.call = [s, call = std::move(call)]() { s->result.emplace(call()); };
        detail::start_on_pool(s->call);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() { detail::wait_on_pool(state_->call); }

    // Waits for the call (working on the pool meanwhile) and returns its
    // result, or rethrows its exception. Once only.
    Result get() {
        detail::wait_on_pool(state_->call);
        if (state_->call.failures[0]) std::rethrow_exception(state_->call.failures[0]);
        return std::move(*state_->result);
    }

private:
    struct State {
        detail::PoolCall call;
        std::optional<Result> result;
    };
    std::unique_ptr<State> state_;
};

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
