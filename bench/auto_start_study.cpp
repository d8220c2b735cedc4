// The study of automatic starting values: for every fluid of the shared data
// with PC and HR (association as for the real-fluid decks: 2B methanol, 2B
// PC water, 3B HR water), and six versions of its data (all points of each
// set; the lowest 60 % of the temperatures; the highest 60 %; the middle
// 60 %; every second point; every third), the automatic start
// (automatic_start) is fitted three ways with the command line's bounded
// fit: one start from the best candidate; 4 starts spread around it
// (FitOptions::starts); the 4 distinct best candidates, each fitted once,
// the best kept (fit_from_automatic_start with 4 starts). A fit reached the
// best known optimum when its sum of squares is within 1e-6 (relative) of
// the lowest found for that data, the fits of the automatic starts and an
// 8-start fit from the published set among them. Further cases: two polar
// models (carbon dioxide with the example deck's quadrupole, acetone with a
// dipole) and two with m fixed at its published value. Then the same for
// the example decks and the whole-range decks (decane PC, methane and propane
// HR) with all their points, against 8 starts from the deck's own start.
//
//   vlefit_auto_start_study [case name filter ("" for all)] [data folder ("" for tests/data)] [rhoV]
//
// With "rhoV" the saturated vapour densities are fitted as a third set (and
// give the critical estimate its temperature).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/real_fluids.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "fit/automatic_start.hpp"
#include "fit/fit.hpp"

using namespace vlefit;

namespace {

// A version of the data: the points from fraction `from` to fraction `to` of
// each set (in temperature order), every step-th of them.
struct Variant {
    const char* name;
    double from, to;
    int step;
};
constexpr Variant variants[] = {{"all", 0.0, 1.0, 1},       {"low 60%", 0.0, 0.6, 1}, {"high 60%", 0.4, 1.0, 1},
                                {"middle 60%", 0.2, 0.8, 1}, {"every 2nd", 0.0, 1.0, 2}, {"every 3rd", 0.0, 1.0, 3}};

RunInputs subset(const RunInputs& all, const Variant& v) {
    RunInputs in = all;
    for (DataSet& s : in.sets) {
        const size_t n = s.points.size();
        const size_t first = static_cast<size_t>(std::lround(v.from * static_cast<double>(n)));
        const size_t end = static_cast<size_t>(std::lround(v.to * static_cast<double>(n)));
        std::vector<DataPoint> kept;
        for (size_t i = first; i < end; i += static_cast<size_t>(v.step)) kept.push_back(s.points[i]);
        s.points = kept;
    }
    return in;
}

// The vapour pressures and liquid densities of `file` in `folder` (columns
// T_K, psat_kPa, rhoL_mol_per_cc, rhoV_mol_per_cc first), with the vapour
// densities as a third set when asked; empty when it is missing.
void load_data(RunInputs& in, const std::string& folder, const std::string& file, bool vapour_densities) {
    std::ifstream stream(folder + "/" + file);
    for (DataSet& s : in.sets) s.points.clear();
    size_t vapour_set = 0;
    for (size_t k = 0; k < data_kind_count; ++k)
        if (data_set_kinds[k] == &vapour_density_kind) vapour_set = k;
    for (std::string line; std::getline(stream, line);) {
        if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
        double T = 0, p = 0, rho = 0, rhoV = 0;
        char comma;
        std::istringstream(line) >> T >> comma >> p >> comma >> rho >> comma >> rhoV;
        in.vapour().push_back({T, p});
        in.density().push_back({T, rho});
        if (vapour_densities) in.sets[vapour_set].points.push_back({T, rhoV});
    }
}

double fit_S(const RunInputs& in, const ParameterVector& start, const FitOptions& options) {
    std::ostringstream console;
    return fit_parameters(in, start, options, console).sum_of_squares;
}

bool reached(double S, double best) { return std::fabs(S - best) <= 1e-6 * best; }

// A case of the study: a real-fluid deck, optionally with a polar term or a
// fixed segment number.
struct StudyCase {
    std::string name;
    test_data::RealFluidCase fluid;
    PolarTerm polar = PolarTerm::none;
    double moment = 0.0, xp = 0.0;
    bool m_fixed = false;
};

std::vector<StudyCase> study_cases() {
    std::vector<StudyCase> cases;
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) cases.push_back({c.name, c});
    // Polar: carbon dioxide as the example deck (a quadrupole of 4.4 debye*A
    // on 5 % of the segments, from the published non-polar set), acetone
    // with Gross and Vrabec's dipole of 2.88 debye on a fifth of them.
    cases.push_back({"co2_PC_quadrupolar", test_data::real_fluid_cases[2], PolarTerm::quadrupolar, 4.4, 0.05});
    cases.push_back({"acetone_PC_dipolar", test_data::real_fluid_cases[3], PolarTerm::dipolar, 2.88, 0.2});
    // A fixed segment number (m = 1 of the published sets).
    StudyCase methane{"methane_PC_m_fixed", test_data::real_fluid_cases[0]};
    methane.m_fixed = true;
    cases.push_back(methane);
    StudyCase water{"water_PC_2B_m_fixed", test_data::real_fluid_cases[5]};
    water.m_fixed = true;
    cases.push_back(water);
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string filter = argc > 1 ? argv[1] : "";
    const std::string folder = argc > 2 && argv[2][0] ? argv[2] : VLEFIT_DATA_DIR;
    const bool vapour_densities = argc > 3 && std::string(argv[3]) == "rhoV";

    std::printf("%-20s %-10s %8s %6s %5s %7s %-40s %11s %6s %6s %6s\n", "case", "data", "Tc est", "omega",
                "cands", "screen", "best candidate", "best S", "single", "4 sprd", "4 cand");
    struct Tally {
        int single = 0, spread = 0, candidates = 0, runs = 0;
        double screen_seconds = 0.0;
    };
    std::vector<std::pair<std::string, Tally>> tallies;
    Tally total;
    for (const StudyCase& sc : study_cases()) {
        const test_data::RealFluidCase& c = sc.fluid;
        if (!filter.empty() && sc.name.find(filter) == std::string::npos) continue;
        RunInputs all = test_data::load_real_fluid(c);
        load_data(all, folder, c.data_file, vapour_densities);
        { ModelSpec terms_ = model_spec(all); terms_.polar = sc.polar; set_model(all, terms_); }
        { ModelSpec terms_ = model_spec(all); terms_.moment = sc.moment; set_model(all, terms_); }
        { ModelSpec terms_ = model_spec(all); terms_.xp = sc.xp; set_model(all, terms_); }
        set_start(all, c.start());  // the value of a fixed parameter
        FitOptions bounded = controlled_fit_options();
        bounded.fixed[m_index] = sc.m_fixed;
        FitOptions spread = bounded;
        spread.starts = 4;
        FitOptions reference = bounded;
        reference.starts = 8;
        if (all.vapour().empty()) {
            std::printf("%-16s data file missing\n", sc.name.c_str());
            continue;
        }
        Tally tally;
        for (const Variant& v : variants) {
            const RunInputs in = subset(all, v);
            const auto t0 = std::chrono::steady_clock::now();
            const AutomaticStart start = automatic_start(in, bounded);
            const double screen = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double S_single = fit_S(in, start.best(), bounded);
            const double S_spread = fit_S(in, start.best(), spread);
            std::ostringstream console;
            const double S_candidates = fit_from_automatic_start(in, spread, console).fit.sum_of_squares;
            const double S_reference = fit_S(in, c.start(), reference);
            const double best = std::min({S_single, S_spread, S_candidates, S_reference});
            const bool a = reached(S_single, best), b = reached(S_spread, best), d = reached(S_candidates, best);
            tally.single += a;
            tally.spread += b;
            tally.candidates += d;
            ++tally.runs;
            tally.screen_seconds += screen;
            std::printf("%-20s %-10s %8.2f %6.3f %5zu %6.3fs %-40s %11.5g %6s %6s %6s\n", sc.name.c_str(), v.name,
                        start.critical.Tc_K, start.critical.acentric_factor, start.ranked.size(), screen,
                        start.ranked.front().origin.c_str(), best, a ? "yes" : "NO", b ? "yes" : "NO",
                        d ? "yes" : "NO");
            if (!a || !b || !d)
                std::printf("    S: single %.6g, 4 spread %.6g, 4 candidates %.6g, published 8 starts %.6g\n",
                            S_single, S_spread, S_candidates, S_reference);
            std::fflush(stdout);
        }
        total.single += tally.single;
        total.spread += tally.spread;
        total.candidates += tally.candidates;
        total.runs += tally.runs;
        total.screen_seconds += tally.screen_seconds;
        tallies.emplace_back(sc.name, tally);
    }
    std::printf("\n| case | single start | 4 starts spread | 4 distinct candidates | mean screen time |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& [name, t] : tallies)
        std::printf("| %s | %d/%d | %d/%d | %d/%d | %.3f s |\n", name.c_str(), t.single, t.runs, t.spread, t.runs,
                    t.candidates, t.runs, t.screen_seconds / t.runs);
    std::printf("| all | %d/%d | %d/%d | %d/%d | %.3f s |\n", total.single, total.runs, total.spread, total.runs,
                total.candidates, total.runs, total.runs ? total.screen_seconds / total.runs : 0.0);

    if (!filter.empty()) return 0;
    const char* decks[] = {"examples/methane_pc.txt",         "examples/hexane_hr.txt",
                           "examples/methanol_pc_2b.txt",     "examples/co2_pc_quadrupolar.txt",
                           "bench/decks/decane_pc_whole_range.txt", "tests/data/methane_hr_whole_range.TXT",
                           "tests/data/propane_hr_whole_range.TXT"};
    std::printf("\n%-40s %8s %11s %6s %6s %6s\n", "deck", "Tc est", "best S", "single", "4 sprd", "4 cand");
    for (const char* deck : decks) {
        std::ostringstream echo;
        DeckContents contents;
        const std::string path = std::string(VLEFIT_SOURCE_DIR) + "/" + deck;
        read_input_deck_file(path, echo, contents);
        const RunInputs in = make_run_inputs(contents);
        if (in.vapour().empty()) {
            std::printf("%-40s not read\n", deck);
            continue;
        }
        const FitOptions bounded = controlled_fit_options();
        FitOptions spread = bounded;
        spread.starts = 4;
        FitOptions reference = bounded;
        reference.starts = 8;
        const AutomaticStart start = automatic_start(in, bounded);
        std::ostringstream console;
        const double S_single = fit_S(in, start.best(), bounded);
        const double S_spread = fit_S(in, start.best(), spread);
        const double S_candidates = fit_from_automatic_start(in, spread, console).fit.sum_of_squares;
        const double S_reference = fit_S(in, to_vector(in.start), reference);
        const double best = std::min({S_single, S_spread, S_candidates, S_reference});
        // Data the model fits exactly (decane): the same optimum within
        // 1e-12 per residual, as the fit's summary counts it.
        const double floor = 1e-12 * in.residual_count();
        auto same = [&](double S) { return std::fabs(S - best) <= 1e-6 * best + floor ? "yes" : "NO"; };
        std::printf("%-40s %8.2f %11.5g %6s %6s %6s\n", deck, start.critical.Tc_K, best, same(S_single),
                    same(S_spread), same(S_candidates));
    }
    return 0;
}
