#include "fit/parallel.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <system_error>

namespace vlefit::detail {

namespace {

// A loop handed to the pool: its indices are claimed one by one under the
// pool's lock.
struct Loop {
    std::size_t count = 0;
    std::size_t limit = 1;     // threads that may work on it at once, its caller among them
    std::size_t next = 0;      // the next index to claim
    std::size_t active = 0;    // threads working on it now
    std::size_t finished = 0;  // indices done
    LoopWork work{};
    std::vector<std::exception_ptr>* failures = nullptr;
};

// The process's workers and the loops they may take indices of. The pool is
// made on first use and never destroyed (its threads may still wait when
// the process exits); a child process made by fork() has none of its
// threads and makes a pool of its own.
class Pool {
public:
    void run(Loop& loop);
    // A loop of one index queued for the workers (its caller does not work
    // on it), and the wait for it, which runs it when no worker has taken it
    // and otherwise works on the other loops meanwhile.
    void start(Loop& loop);
    void join(Loop& loop);

private:
    // An index of the newest loop that still has one and room for another
    // thread, claimed; false when there is none. Called under the lock.
    bool claim(Loop*& loop, std::size_t& index);
    void finish(Loop& loop, std::size_t index);
    void work();
    void grow(std::size_t workers);

    std::mutex lock_;
    std::condition_variable work_;  // a loop with indices to claim was added
    std::condition_variable done_;  // an index was finished
    std::vector<Loop*> open_;       // loops with indices left, oldest first
    std::size_t workers_ = 0;
};

bool Pool::claim(Loop*& loop, std::size_t& index) {
    for (auto l = open_.rbegin(); l != open_.rend(); ++l) {
        Loop& candidate = **l;
        if (candidate.active >= candidate.limit) continue;
        loop = &candidate;
        index = candidate.next++;
        ++candidate.active;
        if (candidate.next == candidate.count) open_.erase(std::next(l).base());
        return true;
    }
    return false;
}

void Pool::finish(Loop& loop, std::size_t index) {
    try {
        loop.work.call(loop.work.context, index);
    } catch (...) {
        (*loop.failures)[index] = std::current_exception();
    }
}

void Pool::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        Loop* loop = nullptr;
        std::size_t index = 0;
        work_.wait(guard, [&] { return claim(loop, index); });
        guard.unlock();
        finish(*loop, index);
        guard.lock();
        --loop->active;
        ++loop->finished;
        done_.notify_all();  // the loop's caller waits for its last index
    }
}

void Pool::grow(std::size_t workers) {
    // All at once by the thread that needs them (a chain of workers each
    // starting the next waits for the scheduler at every link when the
    // machine is busy). Without the threads the system refuses, the callers
    // do the work of their loops themselves (the next loop asks again).
    for (; workers_ < workers; ++workers_) {
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
}

void Pool::run(Loop& loop) {
    std::unique_lock<std::mutex> guard(lock_);
    // Workers for every CPU this process may use (or for as many threads as
    // the loop asks for), so that a loop inside another finds some free.
    grow(std::min<std::size_t>(std::max(allowed_threads(), loop.limit) - 1, 1024));
    loop.active = 1;  // the caller
    open_.push_back(&loop);
    for (std::size_t k = 1; k < std::min(loop.limit, loop.count); ++k) work_.notify_one();
    // The caller takes indices of its own loop until none is left, then
    // waits for those the workers took.
    while (loop.next < loop.count) {
        const std::size_t index = loop.next++;
        if (loop.next == loop.count) open_.erase(std::find(open_.begin(), open_.end(), &loop));
        guard.unlock();
        finish(loop, index);
        guard.lock();
        ++loop.finished;
    }
    --loop.active;
    done_.wait(guard, [&] { return loop.finished == loop.count; });
}

void Pool::start(Loop& loop) {
    const std::lock_guard<std::mutex> guard(lock_);
    grow(std::min<std::size_t>(std::max<std::size_t>(allowed_threads(), 2) - 1, 1024));
    loop.active = 0;
    open_.push_back(&loop);
    work_.notify_one();
}

void Pool::join(Loop& loop) {
    std::unique_lock<std::mutex> guard(lock_);
    if (loop.next < loop.count) {  // no worker has taken it: run it here
        loop.next = loop.count;
        // (Not queued here when this is a child of fork() and the call was
        // queued in its parent's pool.)
        const auto queued = std::find(open_.begin(), open_.end(), &loop);
        if (queued != open_.end()) open_.erase(queued);
        guard.unlock();
        finish(loop, 0);
        guard.lock();
        loop.finished = loop.count;
        return;
    }
    while (loop.finished < loop.count) {
        Loop* other = nullptr;
        std::size_t index = 0;
        if (!claim(other, index)) {
            done_.wait(guard);
            continue;
        }
        guard.unlock();
        finish(*other, index);
        guard.lock();
        --other->active;
        ++other->finished;
        done_.notify_all();
    }
}

Pool* process_pool = nullptr;  // guarded by pool_once; replaced in a child after fork()
std::once_flag pool_once;

Pool& pool() {
    std::call_once(pool_once, [] {
        process_pool = new Pool;
        // A child of fork() has none of the workers: it starts a new pool
        // (the parent's stays in its memory, untouched).
        pthread_atfork(nullptr, nullptr, [] { process_pool = new Pool; });
    });
    return *process_pool;
}

}  // namespace

void start_on_pool(PoolCall& call) {
    auto* loop = new Loop;
    loop->count = 1;
    loop->limit = 1;
    loop->work = LoopWork{[](const void* context, std::size_t) { (*static_cast<const std::function<void()>*>(context))(); },
                          &call.call};
    loop->failures = &call.failures;
    call.loop = loop;
    pool().start(*loop);
}

void wait_on_pool(PoolCall& call) {
    auto* loop = static_cast<Loop*>(call.loop);
    if (loop == nullptr) return;
    pool().join(*loop);
    delete loop;
    call.loop = nullptr;
}

void run_on_pool(std::size_t count, std::size_t threads, LoopWork work, std::vector<std::exception_ptr>& failures) {
    Loop loop;
    loop.count = count;
    loop.limit = std::max<std::size_t>(threads, 1);
    loop.work = work;
    loop.failures = &failures;
    pool().run(loop);
}

}  // namespace vlefit::detail
