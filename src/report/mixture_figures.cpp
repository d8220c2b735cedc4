// The p-x-y figures' inputs and entry points; the drawing is the module
// vlefit_mixture_figures (mixture_figures_plplot.cpp), loaded on first use.
#include "report/mixture_figures.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "format/number_text.hpp"

namespace vlefit {

namespace {

using DrawPxy = void (*)(const PxyFigure*, std::string*);

struct PxyModule {
    DrawPxy draw = nullptr;
    std::string error;
};

// Beside the program, then where the build put it.
PxyModule load_pxy_module() {
    PxyModule module;
    std::vector<std::string> paths;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back((program.parent_path() / VLEFIT_MIXTURE_FIGURES_MODULE_NAME).string());
    paths.push_back(VLEFIT_MIXTURE_FIGURES_MODULE_PATH);
    for (const std::string& path : paths) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            module.error = why != nullptr ? why : path + ": cannot be loaded";
            continue;
        }
        void* symbol = dlsym(handle, "vlefit_draw_pxy_figure");
        if (symbol != nullptr) {
            std::memcpy(&module.draw, &symbol, sizeof symbol);
            return module;
        }
        module.error = path + ": no vlefit_draw_pxy_figure";
    }
    return module;
}

std::string kij_text(const MixtureRun& run) {
    char text[96];
    if (run.form == KijForm::constant) {
        std::snprintf(text, sizeof text, "k_ij = %.4g", run.mixture.kij.a);
    } else {
        std::snprintf(text, sizeof text, "k_ij = %.4g %+.4g K/T", run.mixture.kij.a, run.mixture.kij.b_K);
    }
    return text;
}

}  // namespace

std::vector<PxyFigure> pxy_figures(const MixtureRun& run, const EquilibriumSettings& settings) {
    std::map<double, PxyFigure> by_T;
    const std::string& name1 = run.mixture.components[0].name;
    const std::string& name2 = run.mixture.components[1].name;
    for (const BinaryPointResult& p : run.result.points) {
        PxyFigure& f = by_T[p.datum.T_K];
        f.T_K = p.datum.T_K;
        f.data_x1.push_back(p.datum.x1);
        f.data_p_kPa.push_back(p.datum.p_kPa);
        if (p.datum.y1) {
            f.data_y1.push_back(*p.datum.y1);
            f.data_y1_p_kPa.push_back(p.datum.p_kPa);
        }
    }
    std::vector<PxyFigure> figures;
    for (auto& [T, f] : by_T) {
        f.title = (name1.empty() ? std::string("component 1") : name1) + " + " +
                  (name2.empty() ? std::string("component 2") : name2) + ", " + shortest(T) + " K, " + kij_text(run);
        f.x_title = "mole fraction of " + (name1.empty() ? std::string("component 1") : name1);
        // Steps of at most 0.02 in x1: the dew curve is steep near a pure end.
        EquilibriumSettings fine = settings;
        fine.step = std::min(settings.step, 0.02);
        const PxyCurve curve = trace_pxy(run.mixture, T, fine);
        for (const BinaryEquilibrium& e : curve.points) {
            if (e.status != EquilibriumStatus::solved) continue;
            f.model_x1.push_back(e.x[0]);
            f.model_y1.push_back(e.y[0]);
            f.model_p_kPa.push_back(e.p_kPa);
        }
        figures.push_back(std::move(f));
    }
    return figures;
}

std::string pxy_figure_name(double T_K) { return "pxy_" + shortest(T_K) + "K.svg"; }

std::string render_pxy_figure(const PxyFigure& figure) {
    static const PxyModule module = load_pxy_module();
    if (module.draw == nullptr)
        throw std::runtime_error("the figures module " VLEFIT_MIXTURE_FIGURES_MODULE_NAME " cannot be loaded: " +
                                 module.error);
    std::string svg;
    module.draw(&figure, &svg);
    return svg;
}

WriteResult write_pxy_figures(const std::string& directory, const std::vector<PxyFigure>& figures) {
    std::vector<NamedContents> files;
    try {
        for (const PxyFigure& f : figures) files.emplace_back(pxy_figure_name(f.T_K), render_pxy_figure(f));
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return write_files_atomically(directory, files);
}

}  // namespace vlefit
