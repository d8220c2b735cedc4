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
using DrawDiagram = bool (*)(const PhaseDiagramFigure*, std::string*);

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

PhaseDiagramFigure phase_diagram_figure(const BinaryPhaseDiagram& d, const std::string& title,
                                        const std::string& x_title) {
    PhaseDiagramFigure f;
    f.title = title;
    f.x_title = x_title;
    f.kind = d.kind;
    f.T_K = d.T_K;
    f.p_kPa = d.p_kPa;
    const bool isobar = d.kind == TraceKind::isobar;
    auto value = [&](const TracePoint& p) { return isobar ? p.T_K : p.p_kPa; };
    for (const TracedBranch& b : d.vle) {
        PhaseDiagramFigure::Piece x, y;
        for (const TracePoint& p : b.points) {
            x.push_back({p.x1, value(p)});
            y.push_back({p.y1, value(p)});
        }
        if (b.stop == TraceStop::critical_point) {
            x.push_back({b.critical.x1, value(b.critical)});
            y.push_back({b.critical.x1, value(b.critical)});
            f.critical_points.push_back({b.critical.x1, value(b.critical)});
        }
        if (x.size() >= 2) {
            f.bubble.push_back(std::move(x));
            f.dew.push_back(std::move(y));
        }
    }
    PhaseDiagramFigure::Piece a, b;
    for (const TracePoint& p : d.lle.points) {
        a.push_back({p.x1, value(p)});
        b.push_back({p.y1, value(p)});
    }
    if (a.size() >= 2) {
        f.liquid_liquid.push_back(std::move(a));
        f.liquid_liquid.push_back(std::move(b));
    }
    if (d.three_phase.status == ThreePhaseStatus::solved) {
        const ThreePhaseEquilibrium& e = d.three_phase;
        const double v = isobar ? e.T_K : e.p_kPa;
        f.three_phase = {{e.x_liquid1[0], v}, {e.y[0], v}, {e.x_liquid2[0], v}};
        std::sort(f.three_phase.begin(), f.three_phase.end());
    }
    for (const TracePoint& p : d.azeotropes) f.azeotropes.push_back({p.x1, value(p)});
    return f;
}

std::vector<PhaseDiagramFigure> phase_diagram_figures(const MixtureRun& run) {
    std::map<double, std::vector<const BinaryPoint*>> by_T;
    for (const BinaryPointResult& p : run.result.points) by_T[p.datum.T_K].push_back(&p.datum);
    const std::string name1 = run.mixture.components[0].name.empty() ? "component 1" : run.mixture.components[0].name;
    const std::string name2 = run.mixture.components[1].name.empty() ? "component 2" : run.mixture.components[1].name;
    const PcSaftMixture mixture = as_pc_saft_mixture(run.mixture);
    TraceSettings settings;
    settings.lle_pressure_factor = 2.0;
    settings.check_stability = false;  // the figure does not show it; the three phases are found without it
    std::vector<PhaseDiagramFigure> figures;
    for (const auto& [T, points] : by_T) {
        PhaseDiagramFigure f = phase_diagram_figure(trace_pxy(mixture, T, settings),
                                                    name1 + " + " + name2 + ", " + shortest(T) + " K, " + kij_text(run),
                                                    "mole fraction of " + name1);
        for (const BinaryPoint* p : points) {
            f.data_x.push_back({p->x1, p->p_kPa});
            if (p->y1) f.data_y.push_back({*p->y1, p->p_kPa});
        }
        figures.push_back(std::move(f));
    }
    return figures;
}

std::string phase_diagram_figure_name(const PhaseDiagramFigure& f) {
    return f.kind == TraceKind::isotherm ? pxy_figure_name(f.T_K) : "Txy_" + shortest(f.p_kPa) + "kPa.svg";
}

std::string render_phase_diagram_figure(const PhaseDiagramFigure& figure) {
    std::string error;
    void* symbol = figures_module_symbol("vlefit_draw_phase_diagram", error);
    if (symbol == nullptr) throw std::runtime_error(error);
    DrawDiagram draw = nullptr;
    std::memcpy(&draw, &symbol, sizeof symbol);
    std::string svg;
    if (!draw(&figure, &svg)) throw std::runtime_error("the phase diagram could not be drawn");
    return svg;
}

WriteResult write_phase_diagram_figures(const std::string& directory, const std::vector<PhaseDiagramFigure>& figures) {
    std::vector<NamedContents> files;
    try {
        for (const PhaseDiagramFigure& f : figures)
            files.emplace_back(phase_diagram_figure_name(f), render_phase_diagram_figure(f));
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return write_files_atomically(directory, files);
}

}  // namespace vlefit
