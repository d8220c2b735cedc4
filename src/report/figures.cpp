// The figures' entry points: the drawing itself lives in the module
// vlefit_figures (plplot_figures.cpp), loaded on first use, so that PLplot
// and the libraries it needs are loaded only by a run that draws.
#include "report/figures.hpp"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vlefit {

namespace {

using DrawFigures = bool (*)(const FitFigures*, FigureSet*);

// The module, looked for beside the program (the build tree), then where an
// installed program's module lives relative to it (lib/vlefit/ beside bin/),
// then where the build put it. Only places fixed by where the running code itself lies: no
// environment variable or working directory takes part. Opened once, by
// whichever thread comes first (a local static's initialisation is
// thread-safe), and never unloaded.
struct OpenModule {
    void* handle = nullptr;
    std::string error;  // why it could not be opened
};

std::vector<std::string> figures_module_candidates() {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path dir = program.parent_path();
        paths.push_back((dir / VLEFIT_FIGURES_MODULE_NAME).string());
        paths.push_back((dir / VLEFIT_FIGURES_FROM_PROGRAM / VLEFIT_FIGURES_MODULE_NAME).lexically_normal().string());
    }
    paths.push_back(VLEFIT_FIGURES_MODULE_PATH);
    return paths;
}

OpenModule open_figures_module() {
    OpenModule module;
    std::string tried;
    for (const std::string& path : figures_module_candidates()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module.handle != nullptr) return module;
        const char* why = dlerror();
        // The first module found that does not load is the one to report.
        if (module.error.empty()) module.error = why != nullptr ? why : path + ": cannot be loaded";
    }
    if (module.error.empty()) module.error = "not found (looked for " + tried + ")";
    return module;
}

}  // namespace

void* figures_module_symbol(const char* name, std::string& error) {
    static const OpenModule module = open_figures_module();
    if (module.handle == nullptr) {
        error = "the figures module " VLEFIT_FIGURES_MODULE_NAME " cannot be loaded: " + module.error;
        return nullptr;
    }
    void* symbol = dlsym(module.handle, name);
    if (symbol == nullptr) error = std::string("the figures module " VLEFIT_FIGURES_MODULE_NAME " has no ") + name;
    return symbol;
}

FigureSet render_figures(const FitFigures& figures) {
    std::string error;
    void* symbol = figures_module_symbol("vlefit_draw_figures", error);
    if (symbol == nullptr) throw std::runtime_error(error);
    // A data pointer to a function pointer: the way dlsym is used.
    DrawFigures draw = nullptr;
    std::memcpy(&draw, &symbol, sizeof symbol);
    FigureSet set;
    if (!draw(&figures, &set)) throw std::runtime_error("the figures could not be drawn");
    set.model_curve_csv = model_curve_csv(figures.curve);
    return set;
}

WriteResult write_figures(const std::string& directory, const FigureSet& figures) {
    std::vector<std::pair<std::string, std::string>> files{{vapour_pressure_figure_name, figures.vapour_pressure},
                                                           {coexistence_figure_name, figures.coexistence},
                                                           {deviations_figure_name, figures.deviations},
                                                           {model_curve_file_name, figures.model_curve_csv}};
    files.insert(files.end(), figures.kinds.begin(), figures.kinds.end());
    return write_files_atomically(directory, files);
}

}  // namespace vlefit
