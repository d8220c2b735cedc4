// The one reader of whole input files: what a file may be, the size limits,
// the stop, and the excerpts messages quote.
#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlefit {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed by the destructor, so it also goes away when a failed
// ASSERT returns early.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vlefit-input-XXXXXX").string();
        // mkdtemp writes the final name into the string's own buffer, hence the non-const data();
        // the path then takes a copy of it.
        dir = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(dir); }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(InputFile, ARegularFileIsReadWhole) {
    Scratch s;
    // The length is given because the text holds a NUL: without it the string would end after the
    // 19 bytes before the NUL. The CR, the NUL and the byte FF must all come back unchanged, so
    // the reader may neither translate line ends nor check the encoding.
    const std::string bytes("T_K,psat_kPa\r\n100,1\0\xff\n", 22);
    std::ofstream(s.dir / "t.csv", std::ios::binary) << bytes;
    for (NamedBy by : {NamedBy::command_line, NamedBy::file}) {
        const InputText t = read_input_file((s.dir / "t.csv").string(), InputKind::data_table, by);
        ASSERT_TRUE(t.ok()) << t.reason;
        EXPECT_EQ(t.text, bytes);
    }
}

// What each kind of file may be, and the messages when it is not.
TEST(InputFile, WhatAFileMayBe) {
    Scratch s;
    const std::string fifo = (s.dir / "fifo.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        InputKind kind;
        NamedBy by;
        InputText::Status status;
        const char* reason;
    };
    const Case cases[] = {
        {(s.dir / "none.csv").string(), InputKind::data_table, NamedBy::file, InputText::Status::cannot_open,
         "cannot open the file: No such file or directory"},
        {s.dir.string(), InputKind::fit_file, NamedBy::command_line, InputText::Status::not_regular,
         "is a folder, not a fit file"},
        // A device or a FIFO named in a file is not even opened: no wait for
        // a FIFO's writer.
        {"/dev/zero", InputKind::data_table, NamedBy::file, InputText::Status::not_regular,
         "is a character device, not a regular file: a data table named in another file must be a regular file"},
        {"/dev/zero", InputKind::parameter_record, NamedBy::file, InputText::Status::not_regular,
         "a parameter record named in another file must be a regular file"},
        {fifo, InputKind::data_table, NamedBy::file, InputText::Status::not_regular, "is a FIFO, not a regular file"},
        {fifo, InputKind::results_document, NamedBy::file, InputText::Status::not_regular, "is a FIFO"},
        // What the user names may be a device: read up to the limit.
        {"/dev/zero", InputKind::states_file, NamedBy::command_line, InputText::Status::too_large,
         "is longer than the limit of 16777216 bytes (16 MiB) for a states file"},
        {"/dev/zero", InputKind::fit_file, NamedBy::command_line, InputText::Status::too_large,
         "is longer than the limit of 4194304 bytes (4 MiB) for a fit file"},
    };
    for (const Case& c : cases) {
        // The kind is part of the trace because the path alone does not tell the rows apart:
        // /dev/zero appears in four of them.
        SCOPED_TRACE(c.path + " " + input_kind_name(c.kind));
        const InputText t = read_input_file(c.path, c.kind, c.by);
        EXPECT_EQ(t.status, c.status);
        EXPECT_TRUE(holds(t.reason, c.reason)) << t.reason;
        // A failed read hands back no partial text, even where bytes were read up to the limit
        // before it was refused.
        EXPECT_TRUE(t.text.empty());
        EXPECT_EQ(t.message("X"), "X: " + t.reason);
    }
}

// A regular file over its kind's limit is refused by its size, unread.
TEST(InputFile, SizeLimitsPerKind) {
    Scratch s;
    EXPECT_EQ(input_size_limit(InputKind::deck), 16u << 20);
    EXPECT_EQ(input_size_limit(InputKind::fit_file), 4u << 20);
    EXPECT_EQ(input_size_limit(InputKind::parameter_record), 4u << 20);
    EXPECT_EQ(input_size_limit(InputKind::data_table), 16u << 20);
    EXPECT_EQ(input_size_limit(InputKind::states_file), 16u << 20);
    EXPECT_EQ(input_size_limit(InputKind::results_document), 16u << 20);
    const fs::path big = s.dir / "big.toml";
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(big).close();
    fs::resize_file(big, (4u << 20) + 1);  // sparse: no disk written
    const InputText over = read_input_file(big.string(), InputKind::fit_file, NamedBy::command_line);
    EXPECT_EQ(over.status, InputText::Status::too_large);
    EXPECT_EQ(over.reason, "is 4194305 bytes, over the limit of 4194304 bytes (4 MiB) for a fit file");
    // The limit itself is accepted: 4194304 bytes pass where 4194305 were refused.
    fs::resize_file(big, 4u << 20);
    const InputText at = read_input_file(big.string(), InputKind::fit_file, NamedBy::command_line);
    ASSERT_TRUE(at.ok()) << at.reason;
    EXPECT_EQ(at.text.size(), 4u << 20);
    // The same size is within a data table's limit.
    fs::resize_file(big, (4u << 20) + 1);
    EXPECT_TRUE(read_input_file(big.string(), InputKind::data_table, NamedBy::file).ok());
}

// A FIFO the user names is read when its writer comes, and a stop ends the
// wait for one.
TEST(InputFile, AFifoIsReadWithoutBlockingAStop) {
    Scratch s;
    const std::string fifo = (s.dir / "fit.toml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<int> stop{0};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.store(15);
    });
    // Nothing has opened the FIFO for writing, so only the change of the flag from 0 to 15 can end
    // this call.
    const InputText stopped = read_input_file(fifo, InputKind::fit_file, NamedBy::command_line, &stop);
    // Joined before any check and before the flag goes out of scope, since the thread writes to it
    // by reference.
    stopper.join();
    EXPECT_EQ(stopped.status, InputText::Status::stopped);
    EXPECT_EQ(stopped.reason, "the read was stopped before the end of the file");

    std::atomic<int> no_stop{0};
    // Opening a FIFO for writing blocks until a reader has it open, so the writer needs its own
    // thread. The reader must not take the time before the writer comes as the end of the file;
    // the end is the writer's close.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = "[model]\ndispersion = \"PC\"\n";
        if (::write(fd, text.data(), text.size()) < 0) {
        }
        ::close(fd);
    });
    const InputText read = read_input_file(fifo, InputKind::fit_file, NamedBy::command_line, &no_stop);
    // The join comes before the ASSERT below: an early return with the thread still joinable would
    // call std::terminate.
    writer.join();
    ASSERT_TRUE(read.ok()) << read.reason;
    EXPECT_EQ(read.text, "[model]\ndispersion = \"PC\"\n");
}

TEST(TextExcerpt, ShortEscapedAndQuoted) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The NUL row needs its length of 12, and its literal is split after \x07 because the d and e
    // of "del" would otherwise be read as more hex digits. The last three rows fix the cut: 60
    // characters stay whole, 61 lose one and gain dots outside the closing quote. The 60 counts
    // characters of the source, not of the output, so 70 control bytes give 60 escapes, 240
    // characters long.
    const Case cases[] = {
        {"psat_kpa", "\"psat_kpa\""},
        {"", "\"\""},
        {"a\tb\r\nc", "\"a\\tb\\r\\nc\""},
        {std::string("nul\0bel\x07" "del\x7f", 12), "\"nul\\x00bel\\x07del\\x7F\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},                // UTF-8 as it is
        {"bad \xff\xc3(", "\"bad \\xFF\\xC3(\""},                        // not UTF-8
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},                        // a surrogate
        {"\xc0\xaf", "\"\\xC0\\xAF\""},                                  // overlong
        {"c1 \xc2\x85 ls \xe2\x80\xa8", "\"c1 \\xC2\\x85 ls \\xE2\\x80\\xA8\""},  // line breaks of Unicode
        {std::string(61, 'x'), "\"" + std::string(60, 'x') + "\"..."},
        {std::string(60, 'x'), "\"" + std::string(60, 'x') + "\""},
        {std::string(70, '\x01'), "\"" + [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "\\x01";
             return s;
         }() + "\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(quoted_excerpt(c.text), c.quoted);
    }
    // The second argument replaces the usual 60: three characters are kept and the dots show that
    // more followed.
    EXPECT_EQ(quoted_excerpt("abcdef", 3), "\"abc\"...");
    // escaped_text adds no quotes around the text and leaves quotes and backslashes as they are,
    // unlike quoted_excerpt, which must escape both within its own quotes. Control bytes and
    // invalid UTF-8 are escaped the same way by both.
    EXPECT_EQ(escaped_text("saw '\x01' \"x\" \\ \xff"), "saw '\\x01' \"x\" \\ \\xFF");
}

}  // namespace
}  // namespace vlefit
