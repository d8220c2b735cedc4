// What each fuzz target does with one input, shared by the libFuzzer targets
// and by the regression test that replays the inputs they found
// (tests/driver/test_fuzz_regressions.cpp). Every target works in a folder
// of its own (RunFolder) that it empties and fills again with its fixed
// files before each input; nothing is written outside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vlefit_fuzz {

// The kinds of input fuzzed beyond the classic deck.
enum class Target {
    fit_file,        // a whole `vlefit fit` run of the bytes as fit.toml
    data_table,      // the bytes as a data table (CSV with units or WebBook)
    binary_table,    // the bytes as a binary VLE table
    states,          // the bytes as the --states file of `vlefit properties`
    record,          // the bytes as a parameter record (properties' .json, start_from)
    mixture_result,  // the bytes as a pure fit's results document taken by a mixture's component
    thermoml,        // the bytes as a ThermoML file of a [[data]] entry (methane by name or CAS number), then as methane + ethane VLE data
};

// "fit_file", "data_table", ...: the target's name (fuzz_<name>, the folder of
// its seeds and of its regression files).
const char* target_name(Target t);

// A private folder under the system's temporary folder, removed with its
// contents when the value goes. path() is the folder "run" inside it, where
// the target works: run_target checks that nothing appears beside it.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// The fit file to write for the bytes: unchanged unless, as TOML, they name a
// path outside the folder (absolute, or with a ".." part; for an export the
// part after "FORMAT:"), a mixture whose interaction parameter is fitted
// (a mixture fit may take seconds before its work budget ends it, too long for
// a fuzzer's input), or more than 2 starts or 20
// bootstrap replicas: then the document with those paths replaced by
// "outside", the interaction parameter fixed at its start and the starts and
// replicas capped.
std::string confined_fit_file(std::string_view text);

// Runs target `t` on `input` in `folder` (emptied first). Returns what went
// wrong that is no crash (an exit status outside the program's, a failure
// without an error line, an error line without the program's prefix, a file
// written beside the folder); empty when the run ended as it should. Exceptions the program lets through are not caught.
std::string run_target(Target t, std::string_view input, const std::filesystem::path& folder);

}  // namespace vlefit_fuzz
