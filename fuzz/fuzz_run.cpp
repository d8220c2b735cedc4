// libFuzzer target: a whole run on arbitrary bytes as input.TXT, in a private
// folder of this process, with no keyboard input (the pauses go straight
// through) and the console and error stream discarded. Inputs of odd length
// run with the command-line path as well (bounded fit, uncertainty, model
// critical point, JSON and CSV documents).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "discard.hpp"
#include "deck/input_deck.hpp"
#include "driver/run_fit.hpp"

namespace {

struct RunFolder {
    std::filesystem::path dir;
    RunFolder() {
        char name[] = "/tmp/vlefit-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        dir = name;
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const RunFolder& run_folder() {
    static const RunFolder folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& dir = run_folder().dir;
    std::error_code ec;
    std::filesystem::remove(dir / vlefit::initial_report_name, ec);
    std::filesystem::remove(dir / vlefit::final_report_name, ec);
    std::filesystem::remove(dir / "results.json", ec);
    std::filesystem::remove(dir / "results.csv", ec);
    {
        std::ofstream deck(dir / vlefit::deck_file_name, std::ios::binary | std::ios::trunc);
        deck.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!deck) std::abort();
    }
    vlefit_fuzz::DiscardBuffer discard;
    std::ostream console(&discard);
    std::ostream errors(&discard);
    std::istringstream keyboard;
    vlefit::CommandLine options;
    if (size % 2 == 1) {
        options.extended = options.no_pause = true;
        options.json_file = "results.json";
        options.csv_file = "results.csv";
    }
    const int status = vlefit::run_fit({dir.string(), console, errors, keyboard, options});
    if (status < vlefit::exit_ok || status > vlefit::exit_result_unusable) std::abort();
    return 0;
}
