// Another program's parameter file read back into a model: every export
// (feos, clapeyron, teqp) of every family and option it is written for
// reads back to the same model, the values bit for bit where the format
// stores them as they are (the others to rounding: a sigma of v00, a sigma
// in m, a bonding volume in m^3), and p and a_res to 1e-12; files it cannot
// read say why.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "models/fluid_model.hpp"
#include "report/export.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

// Checks that read_model_file undoes export_files, and that it turns down unusable files with a
// message giving the cause. Both tests work in the scratch directory that folder names after the
// process id, and delete it when they end. The round trip builds a model with choice and its
// numbers with values_of, writes each export to disk, reads it back and compares the choice, the
// parameters and then two fluid models built from either side. The failure test writes small
// hand-made files and looks for a fragment of the expected message in what what_of returns.
fs::path folder() {
    const fs::path dir = fs::temp_directory_path() / ("vlefit-import-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Starts from the family's default options and overrides those named, so a case lists just what
// differs from the default. The looked-up indices are used as they come: each name must exist in
// the family's description.
ModelChoice choice(const char* family, std::vector<std::pair<const char*, const char*>> options) {
    ModelChoice c;
    c.family = family_index(family);
    c.options = c.description().default_options();
    for (const auto& [name, value] : options) {
        const int o = option_index(c.description(), name);
        c.options[o] = choice_index(c.description().options[o], value);
    }
    return c;
}

ParameterValues values_of(const ModelChoice& c, std::vector<std::pair<const char*, double>> given) {
    // Parameters not named stay zero. The round trip compares these too, so an importer that fills
    // in a parameter the case left out fails the test.
    ParameterValues X{};
    for (const auto& [name, v] : given) X[parameter_index(c.description(), name)] = v;
    return X;
}

// Gives the error text of a failed read, or an empty string when the read succeeds. An accepted
// file therefore fails the later search for a message, and an exception of another type is not
// caught here.
std::string what_of(const std::string& name) {
    try {
        read_model_file(name);
    } catch (const ParameterRecordError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ModelImport, EveryExportReadsBackToTheSameModel) {
    struct Case {
        const char* label;
        ModelChoice model;
        ParameterValues values;
        std::vector<ExportFormat> formats;
        std::vector<const char*> rounded;  // parameters the format keeps only to rounding
    };
    const ModelChoice pc = choice("SAFT", {{"dispersion", "PC"}});
    const ModelChoice pc2b = choice("SAFT", {{"dispersion", "PC"}, {"association", "2B"}});
    const ModelChoice pc3b = choice("SAFT", {{"dispersion", "PC"}, {"association", "3B"}});
    const ModelChoice pc4c = choice("SAFT", {{"dispersion", "PC"}, {"association", "4C"}});
    const ModelChoice hr = choice("SAFT", {{"dispersion", "HR"}});
    const ModelChoice hr3b = choice("SAFT", {{"dispersion", "HR"}, {"association", "3B"}});
    const ModelChoice mie = choice("SAFT-VR Mie", {});
    const ModelChoice mie2b = choice("SAFT-VR Mie", {{"association", "2B"}});
    const ModelChoice mie4c = choice("SAFT-VR Mie", {{"association", "4C"}});
    // Each row pairs a model with the formats to try and the parameters excused from exact
    // comparison. Plain Mie appears twice for teqp: a sigma of 3.7412 has to survive bit for bit,
    // while 3.7257 may come back rounded.
    const std::vector<Case> cases = {
        {"PC", pc, values_of(pc, {{"v00", 21.6392}, {"u0", 150.03}, {"m", 1.0}}),
         {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp}, {"v00"}},
        {"PC 2B", pc2b, values_of(pc2b, {{"v00", 14.35}, {"u0", 188.9}, {"m", 1.5255}, {"kappa", 0.035176}, {"epsilon", 2899.5}}),
         {ExportFormat::feos, ExportFormat::clapeyron}, {"v00"}},
        {"PC 3B", pc3b, values_of(pc3b, {{"v00", 9.3}, {"u0", 353.9}, {"m", 1.2047}, {"kappa", 0.0451}, {"epsilon", 2425.67}}),
         {ExportFormat::feos, ExportFormat::clapeyron}, {"v00"}},
        {"PC 4C", pc4c, values_of(pc4c, {{"v00", 7.7}, {"u0", 180.3}, {"m", 1.5}, {"kappa", 0.0942}, {"epsilon", 1804.22}}),
         {ExportFormat::feos, ExportFormat::clapeyron}, {"v00"}},
        {"HR", hr, values_of(hr, {{"v00", 21.576}, {"u0", 190.29}, {"m", 1.0}, {"e_ii", 1.0}}), {ExportFormat::clapeyron}, {}},
        {"HR 3B", hr3b,
         values_of(hr3b, {{"v00", 10.0}, {"u0", 528.17}, {"m", 1.179}, {"kappa", 0.01593}, {"epsilon", 1809.0}, {"e_ii", 1.0}}),
         {ExportFormat::clapeyron}, {}},
        {"Mie", mie,
         values_of(mie, {{"m", 1.0}, {"sigma_A", 3.7412}, {"epsilon_K", 153.36}, {"lambda_r", 12.65}, {"lambda_a", 6.0}}),
         {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp}, {}},
        {"Mie teqp sigma", mie,
         values_of(mie, {{"m", 1.4373}, {"sigma_A", 3.7257}, {"epsilon_K", 206.12}, {"lambda_r", 12.4}, {"lambda_a", 5.9}}),
         {ExportFormat::teqp}, {"sigma_A"}},
        {"Mie 2B", mie2b,
         values_of(mie2b, {{"m", 1.96}, {"sigma_A", 3.4914}, {"epsilon_K", 168.15}, {"lambda_r", 7.6134}, {"lambda_a", 6.0},
                           {"epsilon_AB_K", 2833.7}, {"K_AB_A3", 62.309}}),
         {ExportFormat::clapeyron}, {"K_AB_A3"}},
        {"Mie 4C", mie4c,
         values_of(mie4c, {{"m", 1.0}, {"sigma_A", 3.0063}, {"epsilon_K", 266.68}, {"lambda_r", 17.02}, {"lambda_a", 6.0},
                           {"epsilon_AB_K", 1985.4}, {"K_AB_A3", 101.69}}),
         {ExportFormat::clapeyron}, {"K_AB_A3"}},
    };
    const fs::path dir = folder();
    for (const Case& c : cases) {
        for (ExportFormat format : c.formats) {
            // The name is used twice: in the file name, which keeps the formats of one case apart,
            // and as the prefix before the colon that tells read_model_file which format to
            // expect.
            const std::string name = export_format_name(format).data();
            SCOPED_TRACE(std::string(c.label) + " " + name);
            ParameterRecord r;
            r.name = "fluid x";
            r.molar_mass_g_per_mol = 32.042;
            r.model = c.model;
            r.values = c.values;
            const fs::path path = dir / (std::string(c.label) + "." + name + (format == ExportFormat::clapeyron ? ".csv" : ".json"));
            // An export can consist of several files, each with its own path. The temporary stream
            // closes at the end of the statement, so the text is on disk before the file is read
            // back.
            for (const ExportFile& f : export_files(format, r, path.string())) std::ofstream(f.path) << f.text;
            const ParameterRecord back = read_model_file(name + ":" + path.string());
            EXPECT_EQ(back.model.family, c.model.family);
            EXPECT_EQ(back.model.options, c.model.options);
            EXPECT_EQ(back.name, "fluid x");
            // The molar mass is not compared for teqp; the other formats must return it exactly.
            if (format != ExportFormat::teqp) {
                EXPECT_EQ(back.molar_mass_g_per_mol, 32.042);
            }
            const FamilyDescription& family = c.model.description();
            // Goes through the family's whole parameter list, not just the values the case gave.
            for (int j = 0; j < family.parameter_count; ++j) {
                bool rounded = false;
                for (const char* p : c.rounded) rounded = rounded || std::string(p) == family.parameters[j].name;
                // The tolerance is relative: for a v00 of 21.6392 it is about 4.3e-14, some nine
                // times the double precision epsilon of the value. A rounded parameter equal to
                // zero would still have to match exactly.
                if (rounded)
                    EXPECT_NEAR(back.values[j], c.values[j], 2e-15 * std::fabs(c.values[j])) << family.parameters[j].name;
                else
                    EXPECT_EQ(back.values[j], c.values[j]) << family.parameters[j].name;
            }
            // Equal parameters are not the end of the check: both sides are built into models and
            // evaluated at nine states, three temperatures by three densities.
            const FluidModel a = make_fluid_model(c.model, c.values), b = make_fluid_model(back.model, back.values);
            for (double T : {150.0, 300.0, 500.0})
                for (double rho_star : {1e-4, 0.1, 0.5}) {
                    const double pa = model_pressure_kPa(a, T, rho_star), pb = model_pressure_kPa(b, T, rho_star);
                    const double aa = eos_residual(a, T, rho_star).a_res, ab = eos_residual(b, T, rho_star).a_res;
                    // The absolute value keeps the tolerance positive where the pressure or the
                    // residual energy is negative.
                    EXPECT_NEAR(pb, pa, 1e-12 * std::fabs(pa)) << T << " " << rho_star;
                    EXPECT_NEAR(ab, aa, 1e-12 * std::fabs(aa)) << T << " " << rho_star;
                }
        }
    }
    // Both tests get the same directory name when run in one process, so each clears it away
    // before the other uses it.
    fs::remove_all(dir);
}

TEST(ModelImport, FilesItCannotReadSayWhy) {
    const fs::path dir = folder();
    // Writes one input file and returns its full path, ready to be put behind a format prefix.
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    // Without lr and la a feos record counts as SAFT, and with them as SAFT-VR Mie; the family
    // named in the expected messages follows from that.
    const std::string two = write("two.json", R"([{"m": 1, "sigma": 3.7, "epsilon_k": 150}, {"m": 2, "sigma": 3.7, "epsilon_k": 150}])");
    const std::string rc = write("rc.json", R"([{"m": 1.96, "sigma": 3.49, "epsilon_k": 168, "lr": 7.6, "la": 6,
        "association_sites": [{"na": 1, "nb": 1, "rc_ab": 0.34558, "epsilon_k_ab": 2833.7}]}])");
    // A bare object instead of an array: it must get as far as the polar check.
    const std::string polar = write("polar.json", R"({"m": 2.7, "sigma": 3.27, "epsilon_k": 233, "mu": 2.88})");
    const std::string other = write("other.json", R"({"kind": "vdW", "model": {}})");
    // The row claims one n_H and one n_e site, but no association file is written next to it.
    const std::string sites = write("sites.csv",
                                    "Clapeyron Database File,,,,,,,\nPCSAFT Like Parameters,,,,,,,\n"
                                    "species,Mw,segment,sigma,epsilon,n_H,n_e,source\nx,32,1.5,3.2,188,1,1,s\n");
    const std::string bad = write("bad.csv",
                                  "Clapeyron Database File,,,,,,,\nSAFTVRMie Like Parameters,,,,,,,\n"
                                  "species,Mw,segment,sigma,epsilon,lambda_r,lambda_a,n_H,n_e\nx,16,1,3.7,abc,12,6,0,0\n");
    // The file is well formed; the value of m fails the range check of the model.
    const std::string range = write("range.json", R"([{"m": -1, "sigma": 3.7, "epsilon_k": 150}])");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"feos:" + two, "feos file of the SAFT family: holds 2 records; this reads a file of one"},
        {"feos:" + rc, "feos file of the SAFT-VR Mie family: association_sites: feos's SAFT-VR Mie association takes a site geometry (rc_ab)"},
        {"feos:" + polar, "feos file of the SAFT family: has a polar moment (mu)"},
        {"teqp:" + other, "not a teqp parameter file of one fluid of any model family of this program"},
        {"clapeyron:" + sites, "has association sites (n_H, n_e) but no association file of one row beside it"},
        {"clapeyron:" + bad, "clapeyron file of the SAFT-VR Mie family: epsilon is not a number"},
        {"feos:" + range, "m = -1 is outside the accepted range 0.001 to 1000"},
        {"feos:" + (dir / "missing.json").string(), "missing.json: cannot open"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // Searches for a fragment, so the path and other surrounding text may vary; a mismatch
        // prints the whole message.
        EXPECT_NE(what_of(name).find(message), std::string::npos) << what_of(name);
    }
    // A name without a prefix leaves the format unset.
    EXPECT_FALSE(model_file_name("x.json").format);
    // Just the first colon separates the format, so a path may contain colons itself.
    EXPECT_EQ(model_file_name("clapeyron:a:b.csv").path, "a:b.csv");
    fs::remove_all(dir);
}
