// Every fitted set in every summary, named as users name it: the console's
// blocks and averages, the page's table of deviations and its captions, the
// batch's columns and keys, the deviations figure's legend (never over a
// point) with a shape of its own for each set. On real data: methanol with
// four kinds of saturation data and its liquid heat capacities (whose worst
// point, a speed of sound near Tc 17.6 % off, used to hide under the
// legend), and the walk-through's methane with vapour densities.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "common/run_vlefit.hpp"
#include "common/svg_legend.hpp"
#include "fit/fit.hpp"
#include "fit/set_deviations.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PC 2B methanol from Gross and Sadowski's set, with cp0 as DIPPR 107
// (tests/data/extended/cp0_correlations.csv), on the five saturation kinds
// of tests/data/extended/Methanol.csv.
const char* const methanol_fit = R"([model]
name = "methanol"
dispersion = "PC"
association = "2B"
molar_mass_g_per_mol = 32.04186
cp0 = { form = "DIPPR107", coefficients = [38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066] }

[parameters]
v00_cc_per_mol = 14.35063
u0_K = 188.9
m = 1.5255
kappa = 0.035176
epsilon_K = 2899.5

[[data]]
file = "Methanol.csv"
sets = ["vapour_pressure", "liquid_density", "enthalpy_of_vaporization", "liquid_speed_of_sound", "liquid_heat_capacity"]
)";

const char* const methanol_plurals[] = {"vapour pressures", "liquid densities", "enthalpies of vaporization",
                                        "speeds of sound of the saturated liquid",
                                        "heat capacities of the saturated liquid"};
const char* const methanol_labels[] = {"vapour pressure", "liquid density", "enthalpy of vaporization",
                                       "liquid speed of sound", "liquid heat capacity"};

fs::path methanol_folder() {
    const fs::path dir = testing_support::temporary_folder("set-summaries");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "extended/Methanol.csv", dir / "Methanol.csv");
    testing_support::write_file(dir / "fit.toml", methanol_fit);
    return dir;
}

// The walk-through (examples/fit_your_own) in a folder of its own.
fs::path walk_through_folder() {
    const fs::path dir = testing_support::temporary_folder("walk-through");
    for (const char* name : {"fit.toml", "methane_webbook.txt"})
        fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/fit_your_own" / name, dir / name);
    return dir;
}

// The rows of the page's table `id` after its header, each a list of its cells' texts.
std::vector<std::vector<std::string>> table_rows(const std::string& html, const std::string& id) {
    std::vector<std::vector<std::string>> rows;
    const size_t table = html.find("<table id=\"" + id + "\">");
    if (table == std::string::npos) return rows;
    const size_t end = html.find("</table>", table);
    for (size_t at = html.find("<tr><td", table); at != std::string::npos && at < end;
         at = html.find("<tr><td", at + 1)) {
        std::vector<std::string> cells;
        const size_t row_end = html.find("</tr>", at);
        for (size_t cell = html.find("<td", at); cell != std::string::npos && cell < row_end;
             cell = html.find("<td", cell + 1)) {
            const size_t open = html.find('>', cell) + 1;
            cells.push_back(html.substr(open, html.find("</td>", open) - open));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> captions(const std::string& html) {
    std::vector<std::string> out;
    for (size_t at = html.find("<figcaption>"); at != std::string::npos; at = html.find("<figcaption>", at + 1)) {
        const size_t open = at + std::string("<figcaption>").size();
        out.push_back(html.substr(open, html.find("</figcaption>", open) - open));
    }
    return out;
}

}  // namespace

// The reproducer: methanol with caloric data. Every figure's legend leaves
// every point in view (the worst, +17.6 % at 486.875 K, among them), the five
// sets have five shapes, and the console and the page list all five.
TEST(SetSummaries, MethanolWithCaloricDataShowsEverySetEverywhere) {
    const fs::path dir = methanol_folder();
    const testing_support::RunResult r =
        testing_support::run_vlefit(dir, {"fit", "fit.toml", "--plot", "figures", "--html", "report.html"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The worst point of the fit, as the console shows it.
    EXPECT_NE(r.console.find("     486.875         368.33287         433.14626       17.5964  solved\n"),
              std::string::npos)
        << r.console;

    // Every figure: its legend covers no marker and no curve.
    int figures = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "figures")) {
        if (e.path().extension() != ".svg") continue;
        ++figures;
        EXPECT_EQ(test_figures::legend_covers(text_of(e.path())), "") << e.path().filename();
    }
    EXPECT_EQ(figures, 6);  // the three and one per caloric kind

    // The deviations figure: five sets, each in a colour and a shape of its
    // own (one signature per colour, the five apart), one marker per point
    // and the legend's sample.
    const std::string deviations = text_of(dir / "figures/deviations.svg");
    const std::map<std::string, std::set<std::string>> shapes = test_figures::marker_shapes(deviations);
    ASSERT_EQ(shapes.size(), 5u);
    std::set<std::string> signatures;
    for (const auto& [colour, of_colour] : shapes) {
        EXPECT_EQ(of_colour.size(), 1u) << colour;
        signatures.insert(*of_colour.begin());
    }
    EXPECT_EQ(signatures.size(), 5u);
    for (const char* label : methanol_labels)
        EXPECT_NE(test_figures::svg_text(deviations).find(std::string(label) + ", AAD "), std::string::npos) << label;

    // The console: the classic averages and a block with its average for
    // each further set.
    EXPECT_NE(r.console.find("Average absolute deviation in vap. pr.(%):"), std::string::npos);
    EXPECT_NE(r.console.find("Average absolute deviation in liq. density(%):"), std::string::npos);
    for (size_t k = 2; k < 5; ++k) {
        EXPECT_NE(r.console.find(std::string("Average absolute deviation in ") + methanol_plurals[k] + " (%): "),
                  std::string::npos)
            << methanol_plurals[k];
    }

    // The page: a row per set with its statistic and unit; captions in words.
    const std::string html = text_of(dir / "report.html");
    const std::vector<std::vector<std::string>> rows = table_rows(html, "deviations");
    ASSERT_EQ(rows.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        ASSERT_EQ(rows[k].size(), 5u);
        EXPECT_EQ(rows[k][0], methanol_labels[k]);
        EXPECT_EQ(rows[k][1], "30");
        EXPECT_EQ(rows[k][2], "average absolute deviation");
        EXPECT_EQ(rows[k][4], "%");
    }
    const std::vector<std::string> shown = captions(html);
    ASSERT_EQ(shown.size(), 6u);
    for (const std::string& caption : shown) {
        EXPECT_EQ(caption.find("both"), std::string::npos) << caption;
        EXPECT_EQ(caption.find('_'), std::string::npos) << caption;
    }
    EXPECT_NE(html.find("Signed deviations of the model from the vapour pressures, liquid densities, enthalpies of "
                        "vaporization, speeds of sound of the saturated liquid and heat capacities of the saturated "
                        "liquid."),
              std::string::npos);
    EXPECT_NE(html.find("The model against the data: heat capacities of the saturated liquid."), std::string::npos);
    fs::remove_all(dir);
}

// The walk-through fits vapour densities too: their block and average on
// the console (AAD 0.313 %), their row on the page, their own shape beside
// the liquid densities' in the coexistence figure.
TEST(SetSummaries, WalkThroughVapourDensitiesInEverySummary) {
    const fs::path dir = walk_through_folder();
    const testing_support::RunResult r = testing_support::run_vlefit(dir, {"fit", "fit.toml"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.console.find(" SET 3: vapour densities (mol/cm3)\n         T/K      experimental             model   "
                             "deviation/%  status\n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("Average absolute deviation in vapour densities (%):    0.3128\n"), std::string::npos);
    const size_t block = r.console.find(" SET 3:");
    EXPECT_EQ(std::count(r.console.begin() + static_cast<std::ptrdiff_t>(block), r.console.end(), '\n') >= 27, true);

    const std::string html = text_of(dir / "report.html");
    const std::vector<std::vector<std::string>> rows = table_rows(html, "deviations");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], "vapour density");
    EXPECT_EQ(rows[2][1], "25");
    EXPECT_EQ(rows[2][3], "0.313");
    EXPECT_NE(html.find("Coexistence curve of the model with the liquid densities and vapour densities."),
              std::string::npos);
    EXPECT_NE(html.find("Signed deviations of the model from the vapour pressures, liquid densities and vapour "
                        "densities."),
              std::string::npos);
    const std::string coexistence = text_of(dir / "figures/coexistence.svg");
    const std::map<std::string, std::set<std::string>> shapes = test_figures::marker_shapes(coexistence);
    // Liquid densities, vapour densities, the critical point: three shapes.
    std::set<std::string> signatures;
    for (const auto& [colour, of_colour] : shapes) signatures.insert(of_colour.begin(), of_colour.end());
    EXPECT_EQ(signatures.size(), 3u);
    for (const char* figure : {"vapour_pressure.svg", "coexistence.svg", "deviations.svg"})
        EXPECT_EQ(test_figures::legend_covers(text_of(dir / "figures" / figure)), "") << figure;
    fs::remove_all(dir);
}

// The batch's summaries: a column pair per set that some deck has (its
// points, its statistic named with its unit), and per deck every set's
// statistic with its label and unit in the JSON.
TEST(SetSummaries, BatchSummariesNameEverySetWithItsUnit) {
    const fs::path dir = methanol_folder();
    fs::create_directory(dir / "walk");
    for (const char* name : {"fit.toml", "methane_webbook.txt"})
        fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/fit_your_own" / name, dir / "walk" / name);
    const testing_support::RunResult r =
        testing_support::run_vlefit(dir, {"batch", "fit.toml", "walk/fit.toml", "--out", "out", "--no-progress"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string csv = text_of(dir / "out/summary.csv");
    const std::string header = csv.substr(0, csv.find('\r'));
    for (const char* column :
         {",aad_vapour_pressure_percent,", ",aad_liquid_density_percent,", ",vapour_density_points,aad_vapour_density_percent",
          ",enthalpy_of_vaporization_points,aad_enthalpy_of_vaporization_percent",
          ",liquid_speed_of_sound_points,aad_liquid_speed_of_sound_percent",
          ",liquid_heat_capacity_points,aad_liquid_heat_capacity_percent"})
        EXPECT_NE(header.find(column), std::string::npos) << column;

    std::ifstream in(dir / "out/summary.json");
    const nlohmann::json summary = nlohmann::json::parse(in);
    ASSERT_EQ(summary["runs"].size(), 2u);
    const nlohmann::json& methanol = summary["runs"][0];
    const nlohmann::json& walk = summary["runs"][1];
    ASSERT_EQ(methanol["deviations"].size(), 5u);
    ASSERT_EQ(walk["deviations"].size(), 3u);
    for (const nlohmann::json* run : {&methanol, &walk}) {
        for (const auto& [name, d] : (*run)["deviations"].items()) {
            EXPECT_EQ(d["statistic"], "AAD") << name;
            EXPECT_EQ(d["unit"], "%") << name;
            EXPECT_EQ(d["value"], (*run)["aad_percent"][name]) << name;
            EXPECT_EQ(d["points"], (*run)["counts"][name]) << name;
        }
    }
    EXPECT_EQ(walk["deviations"]["vapour_density"]["label"], "vapour density");
    EXPECT_NEAR(walk["deviations"]["vapour_density"]["value"].get<double>(), 0.3128, 5e-5);
    EXPECT_EQ(methanol["deviations"]["liquid_heat_capacity"]["label"], "liquid heat capacity");
    fs::remove_all(dir);
}

// The description of a set: its names from its kind, its statistic's unit
// as a field (relative sets in %), the names built from it.
TEST(SetSummaries, OneDescriptionPerSet) {
    const SetSummary vapour = set_summary(vapour_pressure_set, 25, 0.32493);
    EXPECT_EQ(vapour.name, "vapour_pressure");
    EXPECT_EQ(vapour.label, "vapour pressure");
    EXPECT_EQ(vapour.plural, "vapour pressures");
    EXPECT_EQ(vapour.unit, "%");
    EXPECT_EQ(vapour.text(2), "AAD 0.32 %");
    EXPECT_EQ(vapour.number(3), "0.325");
    EXPECT_EQ(vapour.key(), "aad_vapour_pressure_percent");
    const SetSummary empty = set_summary(liquid_density_set, 0, 1.0);
    EXPECT_FALSE(empty.known());
    EXPECT_EQ(empty.text(2), "no points");
    EXPECT_EQ(empty.number(3), "n/a");
    // A statistic in a unit of its own names its columns with it.
    struct {
        const char* unit;
        const char* token;
    } units[] = {{"%", "percent"}, {"cm3/mol", "cm3_per_mol"}, {"J/(mol K)", "J_per_mol_K"}, {"m/s", "m_per_s"}};
    for (const auto& u : units) {
        SetSummary s = set_summary(kind_position(second_virial_kind), 3, 12.5);
        s.unit = u.unit;
        EXPECT_EQ(s.key(), std::string("aad_second_virial_") + u.token);
        EXPECT_EQ(s.text(1), std::string("AAD 12.5 ") + u.unit);
    }
    // The relative measure: 100 (model - datum) / |datum|, for a negative datum too.
    EXPECT_DOUBLE_EQ(signed_deviation(second_virial_kind, -90.0, -100.0), 10.0);
    EXPECT_EQ(sets_in_words({vapour, set_summary(liquid_density_set, 3, 1.0), set_summary(2, 3, 1.0)}),
              "the vapour pressures, liquid densities and vapour densities");
}
