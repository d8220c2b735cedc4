// The p-x-y figures' inputs and entry points; the drawing is in the figures
// module vlefit_figures (mixture_figures_plplot.cpp), loaded on first use.
#include "report/mixture_figures.hpp"

#include "report/figures.hpp"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include "format/number_text.hpp"

namespace vlefit {

namespace {

using DrawPxy = bool (*)(const PxyFigure*, std::string*);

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
    std::string error;
    void* symbol = figures_module_symbol("vlefit_draw_pxy_figure", error);
    if (symbol == nullptr) throw std::runtime_error(error);
    DrawPxy draw = nullptr;
    std::memcpy(&draw, &symbol, sizeof symbol);
    std::string svg;
    if (!draw(&figure, &svg)) throw std::runtime_error("the p-x-y figure could not be drawn");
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
