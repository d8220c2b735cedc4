// A batch of the four example decks repeated to 48 decks, on 1, 2, 4, 8 and
// one thread per processor: the wall time per batch and decks per second.
// The speed-up of N jobs is the time of 1 job over the time of N. The reports
// go to /dev/shm when there is one, so that this times the fits: on a disk
// every report is still synced before it is renamed into place (on the
// batch's own threads, beside the next decks' fits; bench/batch_writes.sh
// times that).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch.hpp"

namespace {

using namespace vlefit;
namespace fs = std::filesystem;

constexpr int batch_decks = 48;

int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

void BM_batch_of_examples(benchmark::State& state) {
    std::string name = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    name += "/vlefit-bench-batch-XXXXXX";
    const fs::path dir = mkdtemp(name.data());
    BatchOptions batch;
    const char* decks[] = {"co2_pc_quadrupolar.txt", "hexane_hr.txt", "methane_pc.txt", "methanol_pc_2b.txt"};
    for (int i = 0; i < batch_decks; ++i)
        batch.decks.push_back(std::string(VLEFIT_SOURCE_DIR) + "/examples/" + decks[i % 4]);
    batch.out_dir = "out";
    batch.jobs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::ostringstream console, errors;
        const BatchEnvironment env{dir.string(), console, errors, nullptr, CommandLine{}, batch};
        if (run_batch(env) != batch_ok) state.SkipWithError("a deck of the batch failed");
    }
    state.counters["decks_per_second"] =
        benchmark::Counter(static_cast<double>(batch_decks) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}

void batch_jobs(benchmark::internal::Benchmark* b) {
    std::vector<int> jobs = {1, 2, 4, 8, processors()};
    std::sort(jobs.begin(), jobs.end());
    jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
    for (int j : jobs)
        if (j <= processors()) b->Arg(j);
}
BENCHMARK(BM_batch_of_examples)->Apply(batch_jobs)->ArgName("jobs")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
