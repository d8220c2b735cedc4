// The documents of a binary-mixture fit: the results JSON and CSV and the
// p-x-y figures of a fit of a reference table (methanol + water at 373 K).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "data/binary_table.hpp"
#include "mixture_fluids.hpp"
#include "report/mixture_figures.hpp"
#include "report/mixture_results.hpp"
#include "common/svg_legend.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

MixtureRun reference_run(const std::string& file, const PcFluid& a, const PcFluid& b) {
    const data::BinaryVleTable table = data::read_binary_table(std::string(VLEFIT_DATA_DIR) + "/mixtures/" + file);
    std::vector<BinaryPoint> points;
    for (const data::BinaryVlePoint& p : table.points) points.push_back({p.T_K, p.x1, p.y1, p.p_kPa, p.line, p.u_p_kPa, p.u_y1});
    MixtureRun run{mixture_of(a, b), KijForm::constant, fit_interaction(mixture_of(a, b), points)};
    run.mixture = with_interaction(run.mixture, run.result.kij);
    return run;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MixtureReports : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vlefit-mixture-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// A fit that solved no point says so: status and outcome "failed", no
// deviations and no standard error, whatever test ended the solver.
TEST_F(MixtureReports, AFitWithoutASolvedPointIsFailed) {
    const std::vector<BinaryPoint> none = {{600.0, 0.3, 0.5, 1000.0, 2, std::nullopt, std::nullopt},
                                           {600.0, 0.6, 0.8, 2000.0, 3, std::nullopt, std::nullopt}};
    const MixtureRun run{mixture_of(methane, ethane), KijForm::constant, fit_interaction(mixture_of(methane, ethane), none)};
    const nlohmann::json doc = mixture_results_json(run);
    EXPECT_EQ(doc["status"], "failed");
    EXPECT_EQ(doc["fit"]["outcome"], "failed");
    EXPECT_TRUE(doc["statistics"]["aad_p_percent"].is_null());
    EXPECT_TRUE(doc["statistics"]["aad_y1"].is_null());
    EXPECT_EQ(doc["statistics"]["solved_points"], 0);
    EXPECT_TRUE(doc["kij"]["parameters"][0]["standard_error"].is_null());
    EXPECT_STREQ(mixture_status_name(run.result), "failed");
}

TEST_F(MixtureReports, ResultsJsonAndCsvOfAReferenceFit) {
    const MixtureRun run = reference_run("Methanol+Water-373K.csv", methanol, water);
    ASSERT_TRUE(run.result.error.empty());
    const WriteResult w = write_mixture_results(dir.string(), run);
    ASSERT_TRUE(w.ok) << w.error;
    const nlohmann::json doc = nlohmann::json::parse(read(dir / mixture_results_file_name));
    EXPECT_EQ(doc["components"][0]["name"], "methanol");
    EXPECT_EQ(doc["components"][1]["association"], "2B");
    EXPECT_EQ(doc["kij"]["form"], "constant");
    EXPECT_EQ(doc["kij"]["fitted"], true);
    EXPECT_EQ(doc["kij"]["parameters"][0]["name"], "kij");
    EXPECT_DOUBLE_EQ(doc["kij"]["parameters"][0]["value"].get<double>(), run.result.kij.a);
    EXPECT_GT(doc["kij"]["parameters"][0]["standard_error"].get<double>(), 0.0);
    EXPECT_EQ(doc["fit"]["outcome"], "converged");
    EXPECT_EQ(doc["status"], "converged");
    EXPECT_TRUE(doc["fit"]["stop"].is_null());
    EXPECT_EQ(doc["statistics"]["points"], 15);
    EXPECT_EQ(doc["statistics"]["solved_points"], 15);
    ASSERT_EQ(doc["points"].size(), 30u);  // a bubble pressure and a vapour composition each
    const nlohmann::json& p = doc["points"][0];
    EXPECT_EQ(p["set"], "bubble_pressure");
    EXPECT_EQ(p["T_K"], 373.0);
    EXPECT_EQ(p["x1"], 0.02);
    EXPECT_EQ(p["experimental"], 109.313122324);
    EXPECT_EQ(p["status"], "solved");
    EXPECT_EQ(p["line"], 3);
    EXPECT_NEAR(p["deviation_percent"].get<double>(),
                100.0 * (p["model"].get<double>() - 109.313122324) / 109.313122324, 1e-12);
    const nlohmann::json& y = doc["points"][1];
    EXPECT_EQ(y["set"], "vapour_composition");
    EXPECT_EQ(y["experimental"], 0.0915631655222);
    EXPECT_NEAR(y["deviation"].get<double>(), y["model"].get<double>() - 0.0915631655222, 1e-15);

    const std::string csv = read(dir / mixture_points_file_name);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "T_K,x1,p_kPa,p_model_kPa,p_deviation_percent,y1,y1_model,y1_deviation,status");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 16);
}

TEST_F(MixtureReports, PxyFigureOfAReferenceFit) {
    const MixtureRun run = reference_run("Methanol+Water-373K.csv", methanol, water);
    const std::vector<PxyFigure> figures = pxy_figures(run);
    ASSERT_EQ(figures.size(), 1u);
    const PxyFigure& f = figures[0];
    EXPECT_EQ(f.T_K, 373.0);
    EXPECT_EQ(f.data_x1.size(), 15u);
    EXPECT_EQ(f.data_y1.size(), 15u);
    ASSERT_GT(f.model_x1.size(), 10u);
    EXPECT_EQ(f.model_x1.front(), 0.0);
    EXPECT_EQ(f.model_x1.back(), 1.0);
    EXPECT_NE(f.title.find("methanol + water, 373 K"), std::string::npos) << f.title;
    EXPECT_EQ(pxy_figure_name(373.0), "pxy_373K.svg");
    const WriteResult w = write_pxy_figures(dir.string(), figures);
    ASSERT_TRUE(w.ok) << w.error;
    const std::string svg = read(dir / "pxy_373K.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(test_figures::legend_covers(svg), "");
    if (const char* keep = std::getenv("VLEFIT_KEEP_FIGURES")) {
        std::filesystem::copy_file(dir / "pxy_373K.svg", std::filesystem::path(keep) / "pxy_373K.svg",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(MixtureReports, ModelCurveStopsAtTheMixtureCriticalRegion) {
    const MixtureRun run = reference_run("Methane+Ethane-250K.csv", methane, ethane);
    const std::vector<PxyFigure> figures = pxy_figures(run);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].model_x1.front(), 0.0);
    EXPECT_LT(figures[0].model_x1.back(), 1.0);
    ASSERT_TRUE(write_pxy_figures(dir.string(), figures).ok);
    EXPECT_TRUE(std::filesystem::exists(dir / "pxy_250K.svg"));
    EXPECT_EQ(test_figures::legend_covers(read(dir / "pxy_250K.svg")), "");
}

}  // namespace
