// Writes the figures and the report page of an example deck into a folder,
// to look at them: report_example DECK DIR [fit]. With "fit" the deck is
// fitted first; otherwise its own parameters stand for fitted ones.
#include <iostream>
#include <sstream>

#include "fit/fit.hpp"
#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report_inputs.hpp"

int main(int argc, char** argv) {
    using namespace vlefit;
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "fit")) {
        std::cerr << "usage: report_example DECK DIR [fit]\n";
        return 64;
    }
    test_report::ExampleFit fit = test_report::example_fit(argv[1]);
    if (argc == 4) {
        std::ostringstream console;
        const FitResult result = fit_parameters(fit.inputs, to_vector(fit.inputs.start), console);
        const FitParameters fitted = from_vector(result.X.data());
        fit = test_report::example_fit(argv[1], &fitted);
    }
    const FigureSet svgs = render_figures(fit.figures);
    ReportPage page;
    page.figures = fit.figures;
    page.deck_path = std::string("examples/") + argv[1];
    page.parameters = parameter_entries(fit.inputs.model, fit.inputs.start);
    WriteResult written = write_figures(argv[2], svgs);
    if (written.ok) written = write_html_report(std::string(argv[2]) + "/report.html", page, svgs);
    if (!written.ok) {
        std::cerr << written.error << "\n";
        return 1;
    }
    return 0;
}
