// Cost of the figures and the report page of a fit, beside the fit itself
// (BM_fit_example): the model's coexistence curve, the three SVG figures,
// the HTML page and their writes, for the fitted parameters of each example.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "common/first_family.hpp"
#include "fit/fit.hpp"
#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report/report_inputs.hpp"

namespace {

using namespace vlefit;

// The example fitted once; its critical point (estimated here from the
// saturation solve, outside the timing) stands for the program's own.
test_report::ExampleFit fitted_example(const char* deck) {
    test_report::ExampleFit fit = test_report::example_fit(deck);
    std::ostringstream console;
    const FitResult result = fit_parameters(fit.inputs, to_vector(fit.inputs.start), console);
    const FitParameters fitted = from_vector(result.X.data());
    return test_report::example_fit(deck, &fitted);
}

// The coexistence curve alone (continued from the data points).
void BM_coexistence_curve(benchmark::State& state, const char* deck) {
    const test_report::ExampleFit fit = fitted_example(deck);
    const FluidModel model = make_fluid_model(fit.inputs, fit.inputs.start);
    for (auto _ : state) {
        const CoexistenceCurve curve = model_coexistence_curve(
            model, solved_coexistence(fit.inputs, fit.evaluation), fit.figures.critical, fit.inputs.solve);
        benchmark::DoNotOptimize(curve.states.data());
    }
}
BENCHMARK_CAPTURE(BM_coexistence_curve, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_coexistence_curve, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);

// What --plot and --html add to a run: the curve, the figures, the page and
// the four files written.
void BM_plots_and_page(benchmark::State& state, const char* deck) {
    const test_report::ExampleFit fit = fitted_example(deck);
    const FluidModel model = make_fluid_model(fit.inputs, fit.inputs.start);
    char folder[] = "/tmp/vlefit_bench_XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ReportPage page;
    page.deck_path = deck;
    page.parameters = parameter_entries(fit.inputs.model, fit.inputs.start);
    size_t bytes = 0;
    for (auto _ : state) {
        page.figures = fit.figures;
        page.figures.curve = model_coexistence_curve(model, solved_coexistence(fit.inputs, fit.evaluation),
                                                     fit.figures.critical, fit.inputs.solve);
        const FigureSet svgs = render_figures(page.figures);
        const WriteResult plots = write_figures(folder, svgs);
        const std::string html = html_report(page, svgs);
        const WriteResult written = write_file_atomically(std::string(folder) + "/report.html", html);
        if (!plots.ok || !written.ok) state.SkipWithError("write failed");
        bytes = html.size();
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    for (const char* name : {vapour_pressure_figure_name, coexistence_figure_name,
                             deviations_figure_name, "report.html"}) {
        ::unlink((std::string(folder) + "/" + name).c_str());
    }
    ::rmdir(folder);
}
BENCHMARK_CAPTURE(BM_plots_and_page, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_plots_and_page, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);

}  // namespace
