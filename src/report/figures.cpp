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

using DrawFigures = void (*)(const FitFigures*, FigureSet*);

struct FiguresModule {
    DrawFigures draw = nullptr;
    std::string error;  // why it could not be loaded
};

// The module is looked for beside the program, then where the build put it.
FiguresModule load_figures_module() {
    FiguresModule module;
    std::vector<std::string> paths;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back((program.parent_path() / VLEFIT_FIGURES_MODULE_NAME).string());
    paths.push_back(VLEFIT_FIGURES_MODULE_PATH);
    for (const std::string& path : paths) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            module.error = why != nullptr ? why : path + ": cannot be loaded";
            continue;
        }
        void* symbol = dlsym(handle, "vlefit_draw_figures");
        if (symbol != nullptr) {
            // A data pointer to a function pointer: the way dlsym is used.
            std::memcpy(&module.draw, &symbol, sizeof symbol);
            return module;
        }
        module.error = path + ": no vlefit_draw_figures";
    }
    return module;
}

}  // namespace

FigureSet render_figures(const FitFigures& figures) {
    // Loaded once, by whichever thread comes first (a local static's
    // initialisation is thread-safe); never unloaded.
    static const FiguresModule module = load_figures_module();
    if (module.draw == nullptr)
        throw std::runtime_error("the figures module " VLEFIT_FIGURES_MODULE_NAME " cannot be loaded: " +
                                 module.error);
    FigureSet set;
    module.draw(&figures, &set);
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
