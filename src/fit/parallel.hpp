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

namespace vlefit {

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
