// libFuzzer target: one of the inputs of targets.hpp (VLEFIT_FUZZ_TARGET
// names it) on arbitrary bytes, in a private folder of this process. A run
// that ends in a way the program must not (targets.hpp) aborts, so that
// libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "targets.hpp"

namespace {

constexpr vlefit_fuzz::Target target = vlefit_fuzz::Target::VLEFIT_FUZZ_TARGET;

const vlefit_fuzz::RunFolder& run_folder() {
    static const vlefit_fuzz::RunFolder folder;
    return folder;
}

// The names in the process's working directory: a target writes nothing
// there.
std::set<std::string> working_directory() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const std::set<std::string> before = working_directory();
    std::string fault = vlefit_fuzz::run_target(target, input, run_folder().path());
    if (fault.empty())
        for (const std::string& name : working_directory())
            if (before.count(name) == 0) fault = "wrote into the working directory: " + name;
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_%s: %s\n", vlefit_fuzz::target_name(target), fault.c_str());
        std::abort();
    }
    return 0;
}
