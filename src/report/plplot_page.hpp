// What the drawings of the figures module share (plplot_figures.cpp,
// mixture_figures_plplot.cpp): the one lock around PLplot, whose current
// stream is one per process; PLplot's escape of '#'; an SVG page in memory.
// Only the module includes it.
#pragma once

#include <plplot/plstream.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace vlefit::plplot_page {

// The lock around every use of PLplot in the module.
inline std::mutex& plplot_lock() {
    static std::mutex lock;
    return lock;
}

// PLplot reads '#' as the start of an escape sequence; "##" is a literal one.
inline std::string plplot_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '#') out += '#';
    }
    return out;
}

// A PLplot stream writing one SVG page into memory, with colour map 0 given
// as its red, green and blue components.
class SvgPage {
public:
    SvgPage(const PLINT* red, const PLINT* green, const PLINT* blue, PLINT colours) {
        file_ = open_memstream(&buffer_, &size_);
        if (file_ == nullptr) throw std::bad_alloc();
        stream_ = std::make_unique<plstream>();
        stream_->sdev("svg");
        stream_->sfile(file_);
        stream_->scmap0(red, green, blue, colours);
        stream_->init();
    }
    ~SvgPage() {
        stream_.reset();
        std::free(buffer_);
    }
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;

    plstream& operator*() { return *stream_; }

    // Ends the page (PLplot closes the memory file) and returns the document.
    std::string finish() {
        stream_.reset();
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    FILE* file_ = nullptr;
    std::unique_ptr<plstream> stream_;
};

}  // namespace vlefit::plplot_page
