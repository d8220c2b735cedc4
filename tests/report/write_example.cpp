// Writes the figures and the report page of an example deck (at its own
// parameters) into a folder, to look at them: report_example DECK DIR, e.g.
// report_example methane_pc.txt scratch/plots.
#include <iostream>

#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report_inputs.hpp"

int main(int argc, char** argv) {
    using namespace vlefit;
    if (argc != 3) {
        std::cerr << "usage: report_example DECK DIR\n";
        return 64;
    }
    const test_report::ExampleFit fit = test_report::example_fit(argv[1]);
    const FigureSet svgs = render_figures(fit.figures);
    ReportPage page;
    page.figures = fit.figures;
    page.deck_path = std::string("examples/") + argv[1];
    page.parameters = parameter_entries(fit.inputs.start);
    WriteResult written = write_figures(argv[2], svgs);
    if (written.ok) written = write_html_report(std::string(argv[2]) + "/report.html", page, svgs);
    if (!written.ok) {
        std::cerr << written.error << "\n";
        return 1;
    }
    return 0;
}
