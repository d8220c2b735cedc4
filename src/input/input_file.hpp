// Every input file (fit files, data tables, parameter records, states files,
// results documents, and the classic deck line by line) is read here, with a
// size limit per kind of file and a check of what the file is.
//
// A file the user names on the command line may be anything that can be read
// (a regular file, a FIFO, /dev/stdin); a file named inside another file (a
// fit file's data files, its start_from record, a component's results
// document) must be a regular file, so that a file someone else wrote cannot
// make the program read a device or wait for a FIFO's writer. A file that is
// not a regular file is read without blocking: with a stop flag, the read
// gives up within 100 ms of a stop (a FIFO with no writer, a terminal).
#pragma once

#include "input/text_excerpt.hpp"

#include <atomic>
#include <cstddef>
#include <string>

namespace vlefit {

enum class InputKind {
    deck,              // the classic deck (read line by line: InputSource)
    fit_file,          // TOML
    data_table,        // CSV or WebBook table of data (also binary VLE tables)
    parameter_record,  // JSON record of a model and its parameters
    states_file,       // CSV of states for the properties
    results_document,  // JSON results of a pure fit (a mixture's component)
    thermoml,          // ThermoML XML file of measured data (the archive's files reach tens of MB)
};

// The largest file of the kind that is read, in bytes: 4 MiB for fit files and
// parameter records, 16 MiB for decks, data tables, states files and results
// documents, 64 MiB for ThermoML files.
std::size_t input_size_limit(InputKind kind);

// "a fit file", "a data table", ...: the kind as messages name it.
const char* input_kind_name(InputKind kind);

// Who named the file.
enum class NamedBy {
    command_line,  // the user: any file that is not a folder
    file,          // another file: a regular file only
};

struct InputText {
    enum class Status { ok, cannot_open, not_regular, too_large, cannot_read, stopped };
    Status status = Status::ok;
    std::string text;    // ok: the file's bytes
    std::string reason;  // otherwise: what went wrong, without the file's name ("cannot open the file: ...")
    bool ok() const { return status == Status::ok; }
    // "PATH: REASON".
    // "path: reason", the path's control characters escaped (a name from
    // another file may hold a line break).
    std::string message(const std::string& path) const { return escaped_text(path) + ": " + reason; }
};

// An input file opened by the rules above and read in pieces: what
// read_input_file reads whole and what the deck's stream reads.
class InputSource {
public:
    // Opens `path`; failed() with the status and reason when it may not be
    // read (cannot_open, not_regular, too_large: a regular file over the
    // limit).
    InputSource(const std::string& path, InputKind kind, NamedBy named_by);
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Up to `size` bytes of the file into `buffer`: how many, 0 at its end or
    // after a failure (the status then says which: cannot_read, stopped,
    // too_large). A file that is not regular is waited for with poll, which
    // looks at *stop (when given) every 100 ms.
    std::size_t read(char* buffer, std::size_t size, const std::atomic<int>* stop);

    bool failed() const { return status_ != InputText::Status::ok; }
    InputText::Status status() const { return status_; }
    const std::string& reason() const { return reason_; }
    int error_number() const { return error_; }  // errno of a failed open or read, 0 if none
    bool regular() const { return regular_; }
    std::size_t file_size() const { return size_; }  // a regular file's size when opened

private:
    void fail(InputText::Status status, std::string reason, int error = 0);
    InputKind kind_;
    int fd_ = -1;
    bool regular_ = false;
    std::size_t size_ = 0;
    std::size_t read_ = 0;
    InputText::Status status_ = InputText::Status::ok;
    std::string reason_;
    int error_ = 0;
};

// The whole file at `path` (bytes as they are). A regular file larger than
// the kind's limit is not read ("is N bytes, over the limit of M bytes (L MiB)
// for a data table"); another file is read until the limit is passed. With
// `stop`, a read that is waiting is given up as soon as *stop is non-zero
// (status stopped).
InputText read_input_file(const std::string& path, InputKind kind, NamedBy named_by,
                          const std::atomic<int>* stop = nullptr);

}  // namespace vlefit
