// A fit described in a file (TOML): the model, the parameters with their
// starts, bounds and which are held, the data files with units, the fit's
// settings and the documents to write. The reader checks every key and value
// and names the file, line and key of the first mistake; the inputs of the
// fit are then made from it, the data files read with their units.
//
//     [model]
//     name = "methane"
//     dispersion = "PC"            # or "HR"
//     association = "none"         # "2B", "3B", "4C"
//     polar = "none"               # "dipolar", "quadrupolar"; with moment, polar_fraction
//     e_ii_K = 0.0                 # HR temperature parameter
//     molar_mass_g_per_mol = 16.043
//     cp0 = { form = "polynomial", coefficients = [4.0, 0.0, 0.0, 0.0, 0.0] }  # cp0/R in T (K);
//                                  # or form = "DIPPR107" with A, B, C, D, E (J/(mol K), K)
//
//     [parameters]
//     m = 1.0                                   # a start
//     sigma_A = { start = 3.7, lower = 3, upper = 4.5 }   # PC; or v00_cc_per_mol
//     u0_K = { start = 150.0, fixed = true }
//     kappa = 0.0
//     epsilon_K = 0.0
//     # moment = { start = 1.7, lower = 0.5, upper = 4 }   # fits a model input (also
//     #   polar_fraction, e_ii_K for HR) instead of holding [model]'s number
//     # start_from = "earlier.json"   # starts from a parameter record (--export json:...)
//     # start_from = "database:methane"   # or from the shipped database's set of the fluid
//     # start_from = "feos:methane.json"  # or another program's file (feos, clapeyron, teqp)
//
//     [[data]]
//     file = "methane.csv"         # relative to this file
//     weight = 1.0
//     T_min_K = 95.0
//     T_max_K = 180.0
//
//     [fit]
//     starts = 4
//     tolerance = 1e-10            # of every saturation solve
//     max_iterations = 100         # of every saturation solve
//     bootstrap = 200
//     seed = 1
//     bounded = true
//
//     [output]                     # relative to this file, inside its folder
//     json = "results.json"
//     csv = "points.csv"
//     plot = "figures"
//     html = "report.html"
//     export = ["feos:methane.json"]
//
// A missing start, or start = "auto", asks for starting values from the data.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/fluid_model.hpp"
#include "fit/data_sources.hpp"
#include "fit/run_inputs.hpp"
#include "properties/ideal_gas.hpp"
#include "fit/warnings.hpp"

namespace vlefit {

// The first mistake of a fit file: what() is "FILE, line L: [TABLE] KEY: ...".
class FitFileError : public std::runtime_error {
public:
    explicit FitFileError(const std::string& message) : std::runtime_error(message) {}
    bool stopped = false;  // the fit file's read was given up on a stop (read_fit_file)
};

// One parameter of the family, in the fit's units (the schema's); a value
// given by another key (the first family's sigma_A) is converted here.
struct ParameterSetting {
    std::optional<double> start;  // none: picked from the data
    bool fixed = false;
    std::optional<double> lower;  // a bound replacing the default box's
    std::optional<double> upper;
    int line = 0;                 // where the file gives it; 0: not given
    std::string key;              // as the file gives it
    std::string note;             // after a converted value in messages, e.g. " (as v00, cm3/mol)"
};

// One [[data]] entry.
struct DataFileEntry {
    std::string file;  // as written
    std::string path;  // taken from the fit file's folder
    std::optional<double> weight;
    std::optional<double> T_min_K;
    std::optional<double> T_max_K;
    // The kinds of the file to fit, by the documents' set names
    // ("vapour_pressure", "enthalpy_of_vaporization", ...); empty: every
    // column that is fitted by default (not a WebBook page's caloric ones).
    std::vector<std::string> sets;
    int sets_line = 0;
    // uncertainty = { B = 2.0, ... }: the standard uncertainty, in the kind's
    // unit of the documents (cm3/mol for B), of every point of that kind in
    // the file without one of its own (a u_ column's cell).
    struct KindUncertainty {
        std::string set;  // the documents' set name
        double value = 0.0;
        int line = 0;
    };
    std::vector<KindUncertainty> uncertainties;
    // A mixture fit's kind of data (kind = "bubble_pressure", "bubble_temperature",
    // "dew_pressure", "dew_temperature" or "liquid_liquid"); empty: from the
    // file's columns.
    std::string mixture_kind;
    int mixture_kind_line = 0;
    // A ThermoML file (a name ending in .xml): the compound whose data are
    // taken (a common name, CAS number, InChI or InChIKey).
    std::string compound;
    // A ThermoML file of a mixture's fit: its compounds, in the order of the
    // components (`compounds = [...]`; not given: the components' names).
    bool thermoml = false;
    std::vector<std::string> compounds;
    // The file's own uncertainties u (a u_ column's, a ThermoML value's)
    // are taken as max(u * uncertainty_scale, uncertainty_floor * |value|):
    // for files that state implausibly small ones. Defaults 1 and 0 (the
    // stated uncertainties as they are).
    double uncertainty_scale = 1.0;
    double uncertainty_floor = 0.0;
    int line = 0;
};

// [fit]: what is not given keeps the command line's default.
struct FitFileSettings {
    std::optional<int> starts;
    std::optional<double> tolerance;       // relative, of every saturation solve
    std::optional<int> max_iterations;     // of every saturation solve
    std::optional<int> bootstrap;          // replicas
    std::optional<std::uint64_t> seed;     // of the bootstrap's draws
    std::optional<bool> bounded;           // false: no box at all
    std::string loss = "linear";  // "linear", "soft_l1", "huber" or "cauchy"
    std::optional<double> loss_scale;  // C of the robust losses (1 when not given)
    int loss_line = 0;
};

// A target of the fit (the [targets] table): a value with its standard
// uncertainty, in the key's unit.
struct FitTarget {
    double value = 0.0;
    double uncertainty = 0.0;
    int line = 0;
};

struct FitFileTargets {
    std::optional<FitTarget> Tc_K;    // the model's critical temperature, K
    std::optional<FitTarget> pc_kPa;  // the model's critical pressure, kPa
};

// One document [output] names, as the file writes it.
struct OutputName {
    std::string key;     // "json", "csv", "plot", "html" or "export"
    std::string format;  // of an export ("feos", ...); empty for the others
    std::string path;    // the path as written (relative to the fit file's folder, or absolute)
    int line = 0;
};

// [output]: paths taken from the fit file's folder; empty: not asked for.
struct FitFileOutputs {
    std::string json, csv, plot, html;
    std::vector<std::string> exports;  // "FORMAT:FILE", FILE taken from the fit file's folder
    std::vector<OutputName> named;     // every entry above as written, in file order
};

// A component of a mixture ([[component]]): the keys of a pure fit
// file's [model] and [parameters] side by side, every parameter a number;
// or `result`, a pure fit's results document (--json) whose model and
// fitted parameters it takes.
struct ComponentEntry {
    std::string name;
    ModelChoice model;         // of the first family
    ParameterValues values{};  // its parameters and held values
    double molar_mass_g_per_mol = 0.0;
    std::string result;  // the results document, from the fit file's folder; empty: the values above
    int line = 0;
};

// One pair of [mixture.kij]: "methane-ethane" = 0.01, = { start = 0 },
// = { start = 0, fixed = true } or = { a = 0.01, b_K = -2.5 } (k_ij = a +
// b/T, fitted unless fixed).
struct PairEntry {
    std::string name;  // as written
    int i = 0, j = 1;  // the components, counted from 0 in file order
    double a = 0.0;
    double b_K = 0.0;
    bool inverse_T = false;
    bool fixed = false;
    int line = 0;
};

// [mixture]: the interaction parameter k_ij = a + b/T, a constant unless
// kij_b is given; or, with [mixture.kij] a table of named pairs (`pairs`),
// each pair's own (the pairs not named have k_ij = 0, held).
struct MixtureSettings {
    std::vector<PairEntry> pairs;
    bool named_pairs = false;  // [mixture.kij] names its pairs
    int kij_line = 0;
    double kij_a_start = 0.0;
    double kij_b_K_start = 0.0;
    bool inverse_T = false;  // kij_a and kij_b given
    bool fixed = false;      // every given one fixed: evaluate only
    double vapour_weight = 1.0;  // of the y1 residuals
    int line = 0;
};

struct FitFile {
    std::string path;  // as given to the reader
    std::string name;  // of the fluid; empty: the file's stem
    ModelChoice model;  // [model] family and options
    // The values of the parameters not fitted by default as [model] holds
    // them (their defaults where it does not), and which it gives.
    ParameterValues held{};
    ParameterMask held_given{};
    double molar_mass_g_per_mol = 0.0;  // 0: not given
    // [model] cp0: the ideal-gas heat capacity, for the caloric properties
    // (speed of sound, heat capacities); not given: none.
    IdealGasHeatCapacity cp0;
    // In the family's schema order (a parameter not fitted by default is
    // given here only to fit it: line 0 otherwise).
    std::array<ParameterSetting, parameter_slots> parameters{};
    // [parameters] start_from: a parameter record (this program's json
    // export) whose values start the parameters the table gives no start;
    // taken from the fit file's folder; empty: none.
    std::string start_record;
    // The program whose file start_record is ("feos", "clapeyron", "teqp":
    // start_from = "feos:FILE"); empty: this program's record.
    std::string start_record_format;
    // start_from = "database:FLUID[?selectors]" as written (the shipped
    // parameter database's entry of the file's model); empty: none.
    std::string start_database;
    int start_record_line = 0;
    std::vector<DataFileEntry> data;
    FitFileSettings fit;
    FitFileTargets targets;
    FitFileOutputs output;
    // A binary-mixture fit: two [[component]] tables and [mixture]; the
    // [[data]] files are then binary VLE tables (T, x1, y1, p). Empty: a
    // pure-fluid fit.
    std::vector<ComponentEntry> components;
    MixtureSettings mixture;
    bool is_mixture() const { return !components.empty(); }

    bool automatic_start() const {
        const FamilyDescription& family = model.description();
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].fitted_by_default && !parameters[static_cast<size_t>(j)].start) return true;
        return false;
    }
};

// Why a parameter set's usual parameters lie outside the ranges a fit file
// accepts for a parameter's start, naming the first one outside in the
// schema's units, e.g. "m = 5e-324 is outside the accepted range 0.001 to
// 1000"; empty when every one is accepted. The check of a mixture's components.
std::string parameter_range_error(const FamilyDescription& family, const ParameterValues& values);

// Reads and checks `path`, a file the user named (input_file.hpp: any file
// that can be read, 4 MiB at most). With `stop`, a read that waits (a FIFO
// without a writer) is given up when *stop is non-zero (FitFileError::stopped).
// Throws FitFileError.
FitFile read_fit_file(const std::string& path, const std::atomic<int>* stop = nullptr);
// The same from text; `path` names it in messages and its folder is where the
// data files and documents are taken from.
FitFile parse_fit_file(const std::string& text, const std::string& path);

// The fit's inputs: the model, the solve settings, the starts (zero where the
// file leaves them to the data) and every data file's points, each
// property column the set of its kind, files of one kind one after the other
// in file order. Throws FitFileError (a data file's errors name its file, line
// and column).
struct FitFileInputs {
    RunInputs inputs;
    // The weights of the data files: of the vapour pressures, the liquid
    // densities (the fit's weight_p and weight_rho), the other sets' are in
    // inputs.sets.
    double weight_p = 1.0;
    double weight_rho = 1.0;
    Warnings warnings;
    // The data file and line of every point (a target: the fit file's line 0).
    DataSources sources;
};
FitFileInputs make_fit_file_inputs(const FitFile& file);



// The fit file of a run with these inputs, as TOML text, the data in the
// files named: `vapour_file` (T_K, psat_kPa) and `density_file` (T_K,
// rhoL_mol_per_cc), written by data_file_text. Numbers are written so that
// they read back to the same doubles.
struct ConvertedFit {
    std::string fit_file;
    struct File {
        std::string name;
        std::string text;
    };
    std::vector<File> data_files;
};
ConvertedFit converted_fit(const RunInputs& inputs, const std::string& name);

}  // namespace vlefit
