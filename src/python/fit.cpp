// vlefit.fit, vlefit.batch and vlefit.FitResult: the fit of a deck, or of
// data given as columns from a model's parameters, run as the command line
// runs it with options (src/driver/fit_document.hpp), and its result as
// Python values.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "data/data_table.hpp"
#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/fit_document.hpp"
#include "driver/mixture_run.hpp"
#include "driver/run_fit.hpp"
#include "fit/bootstrap.hpp"
#include "fit/fit.hpp"
#include "fit/parameter_limits.hpp"
#include "fit/parallel.hpp"
#include "fitfile/fit_file.hpp"
#include "python/bindings.hpp"
#include "report/derived_parameters.hpp"
#include "report/export.hpp"
#include "report/mixture_results.hpp"
#include "report/report_file.hpp"
#include "report/results.hpp"

namespace vlefit::python {

namespace {

// Python arguments are first copied into plain C++ values: keywords into a CommandLine, data
// columns into the run's point sets. The fit then runs with the GIL released, touching no Python
// object, and its outcome is either raised as an exception or kept in a shared, constant document.
// A path goes through mixture_file first, which decides between the mixture fit and the pure-fluid
// fit, while columns go through read_data into a FitRequest. The batch follows the same route for
// many paths, but puts failures in its list instead of raising them. The bound properties hold no
// state of their own: they build their dicts and arrays from the shared document when they are
// read.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// One litre is 1000 cm3, so a model density of 0.02795 mol/cm3 becomes 27.95 mol/L. It is a plain
// factor for computed values; data values go through decimal_shift instead, which keeps their
// decimals.
constexpr double mol_per_L_per_mol_per_cc = 1000.0;

// A density in mol/L as mol/cm3 (factor -3) or back (+3): the decimal
// exponent of its shortest round-trip text shifted, so that data typed in
// either unit are the doubles of the same decimals (27.95 mol/L is what a deck
// holding 0.02795 mol/cm3 reads); a product with 1e-3 can be an ulp off.
double decimal_shift(double value, int exponent_change) {
    // Zero, infinities and NaN have no digits to shift and come back unchanged. The callers rely
    // on this: a NaN model value must stay NaN in the points table.
    if (!std::isfinite(value) || value == 0.0) return value;
    char text[64];
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // double, here in the form 2.795e+01. The scientific format guarantees the 'e' that the next
    // steps search for, and 64 characters are ample for any double.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    std::string digits(text, written.ptr);
    const size_t e = digits.find('e');
    // stoi accepts the signed exponent as written: for 27.95 the text after 'e' is "+01", and with
    // a change of -3 the new exponent is -2. The digits are joined again as 2.795e-2, which
    // from_chars rounds to the double of 0.02795.
    const int exponent = std::stoi(digits.substr(e + 1)) + exponent_change;
    digits = digits.substr(0, e) + "e" + std::to_string(exponent);
    double shifted = 0.0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), shifted);
    // from_chars reports an error when the shifted number falls outside the range of a double. The
    // ordinary product then stands in, giving an infinity, a zero or a denormal rather than the
    // untouched 0.0.
    return read.ec == std::errc() ? shifted : value * std::pow(10.0, exponent_change);
}

// The usual parameters of family f (those a fit adjusts unless told), for messages.
std::string usual_list(const FamilyDescription& f) {
    // The names are joined in schema order with ", " between them. Held parameters are left out,
    // since naming one in fixed or bounds is refused as well.
    std::string out;
    for (int j = 0; j < f.parameter_count; ++j)
        if (f.parameters[j].fitted_by_default) out += (out.empty() ? "" : ", ") + std::string(f.parameters[j].name);
    return out;
}

// -1 stands for two cases: the family has no such name, or it has the name but holds that
// parameter by default. The callers treat both alike, so a held parameter cannot be reached
// through fixed or bounds.
int usual_index(const FamilyDescription& f, const std::string& name) {
    const int j = parameter_index(f, name);
    return j >= 0 && f.parameters[j].fitted_by_default ? j : -1;
}

// The index of the usual parameter `name` of the run's family when it is
// known (data given with a model), else of the default family (a deck's; -1
// when only another family has it, which the fit file's family resolves);
// a name no family has raises ValueError.
int parameter_slot(const FamilyDescription* family, const std::string& name) {
    // With no family known the name is looked up in family 0 first, and a hit there returns that
    // family's index at once. The index is therefore provisional for a path, which is why the
    // callers also keep the name itself beside it.
    const FamilyDescription& f = family != nullptr ? *family : family_at(0);
    const int j = usual_index(f, name);
    if (j >= 0) return j;
    // The search through the other families runs only for a path. With a model given, a name that
    // only another family has is an error straight away, because the family cannot change any
    // more.
    if (family == nullptr)
        for (int k = 1; k < family_count; ++k)
            if (usual_index(family_at(k), name) >= 0) return -1;
    // The names listed are those of f, so for a path the message shows the default family's
    // parameters even though the names of the other families were tried too.
    throw py::value_error("\"" + name + "\" is not a parameter; the parameters are " + usual_list(f));
}

// The fitting control of the keywords, as the command line's options
// (--fix, --bounds, --weights, --starts, --bootstrap, --seed, --threads).
struct FitKeywords {
    // The options in the form the driver takes them. Its `given` set records which keywords the
    // caller passed, so that a default value can be told from a value asked for.
    CommandLine options;
    // Weights for kinds other than the vapour pressure and the liquid density, which have their
    // own fields in the options. An empty entry means that no weight was asked for, which differs
    // from a weight equal to the default.
    std::array<std::optional<double>, data_kind_count> set_weights{};  // by kind, from a dict of weights
};

// Declared ahead of its definition so that fit_keywords, the entry point for the callers, can wrap
// it and translate its cast errors in one place.
FitKeywords keywords_of(const FamilyDescription* family, const py::object& fixed, const py::object& bounds,
                        const py::object& weights, std::optional<int> starts, std::optional<int> bootstrap,
                        std::optional<std::uint64_t> seed, int threads);

// The keywords, with a value of the wrong type a TypeError that names them;
// parameters named as in `family` (null: a deck's or fit file's, resolved
// when it is read).
FitKeywords fit_keywords(const FamilyDescription* family, const py::object& fixed, const py::object& bounds,
                         const py::object& weights, std::optional<int> starts, std::optional<int> bootstrap,
                        std::optional<std::uint64_t> seed, int threads) {
    try {
        // The casts inside keywords_of throw py::cast_error when, say, a bound is not a pair of
        // numbers. Only that type is caught here, so the ValueError of an unknown name and the
        // OptionError of a value out of range reach the caller with their own messages.
        return keywords_of(family, fixed, bounds, weights, starts, bootstrap, seed, threads);
    } catch (const py::cast_error&) {
        throw py::type_error("fixed: names of parameters (or a dict name -> bool); bounds: a dict name -> "
                             "(low, high); weights: (w_p, w_rho) or a dict kind -> weight");
    }
}

FitKeywords keywords_of(const FamilyDescription* family, const py::object& fixed, const py::object& bounds,
                        const py::object& weights, std::optional<int> starts, std::optional<int> bootstrap,
                        std::optional<std::uint64_t> seed, int threads) {
    FitKeywords k;
    CommandLine& o = k.options;
    o.extended = true;
    // As --fix: the name kept for the family of a fit file, the slot set now
    // when the family is known.
    const auto fix = [&](const std::string& name) {
        // parameter_slot throws for an unknown name, so nothing is recorded for it. A result of -1
        // marks no slot, because the index would belong to another family's schema, but the name
        // is still kept for when that family is known.
        const int j = parameter_slot(family, name);
        if (j >= 0) o.fixed[static_cast<size_t>(j)] = true;
        o.fixed_names.push_back(name);
    };
    if (!fixed.is_none()) {
        // Marked as given for an empty list or dict too: fixed=[] is a request to fix nothing,
        // while fixed=None leaves the choice to the fit file.
        o.given.insert("--fix");
        // The string test has to come before the general loop. A str is iterable in Python, so
        // without this branch a name would be taken apart into its characters and each one looked
        // up as a parameter.
        if (py::isinstance<py::str>(fixed)) {
            fix(fixed.cast<std::string>());
        } else if (py::isinstance<py::dict>(fixed)) {
            for (auto item : fixed.cast<py::dict>()) {
                const std::string name = item.first.cast<std::string>();
                // A name mapped to a false value is not fixed, but it still goes through
                // parameter_slot for the check alone, so a misspelt name raises whichever value it
                // carries.
                if (item.second.cast<bool>()) fix(name);
                else parameter_slot(family, name);
            }
        } else {
            for (py::handle name : fixed) fix(name.cast<std::string>());
        }
    }
    if (bounds.is_none()) {
        // The default box is switched on without entering "--bounds" in `given`. That absence is
        // what lets a fit file's own bounds stand, in contrast to the two branches below.
        o.bounded = true;
    } else if ((py::isinstance<py::bool_>(bounds) && !bounds.cast<bool>()) ||
               (py::isinstance<py::str>(bounds) && bounds.cast<std::string>() == "none")) {
        // Reached for False and for "none". True matches no branch and ends in the TypeError,
        // since it does not say which box is meant.
        o.given.insert("--bounds");
        o.bounded = false;
    } else if (py::isinstance<py::dict>(bounds)) {
        o.given.insert("--bounds");
        for (auto item : bounds.cast<py::dict>()) {
            const std::string name = item.first.cast<std::string>();
            // The value must convert to a pair of doubles; anything else throws the cast error
            // that fit_keywords turns into a TypeError. An open side cannot be left out, both
            // numbers are required.
            const auto range = item.second.cast<std::pair<double, double>>();
            const int j = parameter_slot(family, name);
            // Holds both the slot and the name. With slot -1 the name is the only link to the
            // parameter, and the range is left unchecked here because the limits belong to a
            // family not known yet.
            const CommandLine::BoundChange change{j, range.first, range.second, name};
            // The command line's checks: finite, within the accepted ranges,
            // low below high (a fit file's other family: when it is read).
            const std::string refused =
                j >= 0 ? bound_change_error(change, family != nullptr ? *family : family_at(0)) : std::string();
            if (!refused.empty())
                raise_error("OptionError",
                            "bounds: " + name + " = (" + shortest(range.first) + ", " + shortest(range.second) + ")" + refused,
                            exit_usage_error, {});
            o.bound_changes.push_back(change);
        }
    } else {
        throw py::type_error("bounds: None (the default box), False or \"none\" (unbounded), or a dict "
                             "{name: (low, high)} of changes to the default box");
    }
    if (!weights.is_none()) {
        o.given.insert("--weights");
        if (py::isinstance<py::dict>(weights)) {
            for (auto item : weights.cast<py::dict>()) {
                const std::string name = item.first.cast<std::string>();
                const double w = item.second.cast<double>();
                // data_kind_count is one past the last position and serves as "not found". It is
                // tested before the value is used as an index into set_weights.
                size_t kind = data_kind_count;
                for (size_t j = 0; j < data_kind_count; ++j)
                    if (name == data_set_kinds[j]->name) kind = j;
                if (kind == data_kind_count) {
                    std::string kinds;
                    for (const DataKind* d : data_set_kinds) kinds += (kinds.empty() ? "" : ", ") + std::string(d->name);
                    throw py::value_error("weights: \"" + name + "\" is not a kind of data; the kinds are " + kinds);
                }
                // Written as a negated range test so that NaN is refused too: each comparison with
                // NaN is false, and the negation makes the whole condition true.
                if (!(w >= weight_min && w <= weight_max))
                    raise_error("OptionError",
                                "weights: " + name + " = " + shortest(w) + " is outside the accepted range " +
                                    shortest(weight_min) + " to " + shortest(weight_max),
                                exit_usage_error, {});
                // The vapour pressure and the liquid density have fields in the command line's
                // options; the remaining kinds are stored by position. A kind absent from the dict
                // keeps whatever weight it had.
                if (kind == vapour_pressure_set) o.weight_p = w;
                else if (kind == liquid_density_set) o.weight_rho = w;
                else k.set_weights[kind] = w;
            }
        } else {
            // Anything that is not a dict must be a pair in the order vapour pressure, liquid
            // density. A single number or a longer sequence fails the cast and becomes the
            // TypeError of fit_keywords.
            const auto pair = weights.cast<std::pair<double, double>>();
            o.weight_p = pair.first;
            o.weight_rho = pair.second;
        }
    }
    // Given: as the command line's options, over a fit file's [fit]; not
    // given: the file's, else the command line's defaults.
    if (starts) {
        // None leaves both the value and the `given` mark alone. Setting one without the other
        // would either lose the caller's number or let a default pass for a request; bootstrap and
        // seed follow the same pattern below.
        o.starts = *starts;
        o.given.insert("--starts");
    }
    // Zero is let through ahead of the range test because it means no bootstrap, although it lies
    // below the minimum. A given zero is still recorded further down, so it can switch off a
    // bootstrap that a fit file asks for.
    if (bootstrap && *bootstrap != 0 &&
        (*bootstrap < minimum_bootstrap_replicas || *bootstrap > maximum_bootstrap_replicas))
        raise_error("OptionError",
                    "bootstrap = " + std::to_string(*bootstrap) + " is outside the accepted range " +
                        std::to_string(minimum_bootstrap_replicas) + " to " +
                        std::to_string(maximum_bootstrap_replicas) + " (0: none)",
                    exit_usage_error, {});
    // Zero is the default and means one thread per CPU, so only negative numbers are refused. The
    // check stands before the value is stored and before any deck is read.
    if (threads < 0) raise_error("OptionError", "threads = " + std::to_string(threads) + " is negative (0: one per CPU this process may use)",
                                 exit_usage_error, {});
    if (bootstrap) {
        o.bootstrap = *bootstrap;
        o.given.insert("--bootstrap");
    }
    if (seed) {
        o.seed = *seed;
        o.given.insert("--seed");
    }
    // Unlike starts, bootstrap and seed, the thread count has no None and no mark in `given`: the
    // keyword is an int with 0 as its default. The batch replaces a 0 here with each deck's share
    // of the processors.
    o.fit_threads = threads;
    return k;
}

// The columns of `data`: a mapping of names to arrays, a pandas DataFrame or
// a numpy structured array.
std::vector<std::string> column_names(const py::object& data) {
    std::vector<std::string> names;
    // The order of the tests matters. A plain numpy array has a dtype whose names are None, so it
    // must not be taken for a structured one, and a DataFrame also has keys, so its columns are
    // asked for first.
    if (py::hasattr(data, "dtype") && !data.attr("dtype").attr("names").is_none()) {
        for (py::handle n : data.attr("dtype").attr("names")) names.push_back(n.cast<std::string>());
    } else if (py::hasattr(data, "columns")) {
        // Labels are passed through str because a DataFrame or a mapping may use labels that are
        // not strings. Such a label becomes text here and is then judged like other names, usually
        // as an unknown column.
        for (py::handle n : data.attr("columns")) names.push_back(py::str(n).cast<std::string>());
    } else if (py::hasattr(data, "keys")) {
        for (py::handle n : data.attr("keys")()) names.push_back(py::str(n).cast<std::string>());
    } else {
        throw py::type_error("data: a dict of columns, a pandas DataFrame or a numpy structured array");
    }
    return names;
}

std::vector<double> column(const py::object& data, const std::string& name) {
    // numpy's asarray turns lists, integer arrays and pandas columns into float64 and raises its
    // own exception when it cannot. ensure then asks for a contiguous C-order array, so that the
    // pointer range used for the copy is valid.
    const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
        py::module_::import("numpy").attr("asarray")(data[py::str(name)], "float64"));
    // ensure returns an empty object on failure, so that has to be tested before ndim. A scalar or
    // a two-dimensional column is refused: the rows are matched by position and need exactly one
    // axis.
    if (!values || values.ndim() != 1) throw py::value_error("data column " + name + ": not a one-dimensional array of numbers");
    // The values are copied out, so the caller's array is neither kept alive nor read again. The
    // fit can then run without the GIL while Python code changes the original.
    return std::vector<double>(values.data(), values.data() + values.size());
}

namespace lim = deck_limits;

// An uncertainty weighs its point by value/u: within 1e-10 to 1e10 times the
// value, as a fit file's data files take it.
bool relative_uncertainty_accepted(double u, double value) {
    // The absolute value lets negative data, such as a second virial coefficient, be judged like
    // positive ones. An uncertainty of 0.5 on 100 gives 0.005 and is accepted. A value of zero
    // makes the quotient infinite, which the range below refuses.
    const double relative = u / std::fabs(value);
    return relative >= 1e-10 && relative <= 1e10;
}
constexpr const char* relative_uncertainty_range =
    "is outside the accepted range of 1e-10 to 1e10 times the value (it weighs the point by value/u)";

// The quantities a column of data may hold, by the prefix of its name.
constexpr data::Quantity column_quantities[] = {
    data::Quantity::temperature,          data::Quantity::vapour_pressure,      data::Quantity::liquid_density,
    data::Quantity::vapour_density,       data::Quantity::enthalpy_of_vaporization,
    data::Quantity::liquid_speed_of_sound, data::Quantity::liquid_heat_capacity, data::Quantity::density,
    data::Quantity::speed_of_sound,       data::Quantity::second_virial,        data::Quantity::pressure,
    data::Quantity::ideal_gas_heat_capacity,
};

// The kind of data of a quantity; null for the temperature, the state's
// pressure and cp0 (a property of the ideal gas, never fitted).
const DataKind* kind_of(data::Quantity q) {
    // The quantities without a kind fall to the default. In read_data the temperature and pressure
    // columns are skipped before this is asked, so a null there can only mean the ideal-gas heat
    // capacity.
    switch (q) {
        case data::Quantity::vapour_pressure: return &vapour_pressure_kind;
        case data::Quantity::liquid_density: return &liquid_density_kind;
        case data::Quantity::vapour_density: return &vapour_density_kind;
        case data::Quantity::enthalpy_of_vaporization: return &enthalpy_of_vaporization_kind;
        case data::Quantity::liquid_speed_of_sound: return &liquid_speed_of_sound_kind;
        case data::Quantity::liquid_heat_capacity: return &liquid_heat_capacity_kind;
        case data::Quantity::density: return &density_kind;
        case data::Quantity::speed_of_sound: return &speed_of_sound_kind;
        case data::Quantity::second_virial: return &second_virial_kind;
        default: return nullptr;
    }
}

constexpr const char* column_help =
    "columns are named QUANTITY_UNIT as in CSV data files: T (K, C, F, R), psat (kPa, MPa, bar, Pa, atm, ...), "
    "rhoL and rhoV (mol_per_L, mol_per_cc, mol_per_m3, kg_per_m3, ...), hvap (kJ_per_mol, J_per_mol, ...), wL, "
    "cpL, B, rho and w at the row's pressure p; u_<column> the standard uncertainty of a column in its unit";

// A column's quantity and the conversion of its unit, by its name
// QUANTITY_UNIT (the data tables' parser of units); nullopt when none.
struct ColumnRole {
    // The quantity says what the column holds and the conversion how its numbers reach the
    // program's unit. Both come from the column's name alone, so no value needs to be read to
    // classify the data.
    data::Quantity quantity;
    data::UnitConversion conversion;
};
std::optional<ColumnRole> column_role(const std::string& name) {
    // The cut is at the first underscore, because units contain underscores themselves:
    // rhoL_mol_per_L splits into rhoL and mol_per_L. Quantity names used here must therefore have
    // none.
    const size_t cut = name.find('_');
    if (cut == std::string::npos) return std::nullopt;
    const std::string prefix = name.substr(0, cut), unit = name.substr(cut + 1);
    // The prefix has to match a quantity's name in full, so rho and rhoL stay apart. A known
    // quantity with a unit that csv_unit does not accept for it also ends in nullopt and is
    // reported as an unknown column.
    for (data::Quantity q : column_quantities)
        if (prefix == data::quantity_name(q))
            if (const std::optional<data::UnitConversion> c = data::csv_unit(q, unit)) return ColumnRole{q, *c};
    return std::nullopt;
}

// A value in the program's unit. A factor that is a power of ten shifts the
// decimal exponent (27.95 mol/L is the double a deck of 0.02795 mol/cm3
// reads); others multiply, as the data tables do.
double converted(double v, const data::UnitConversion& u, double molar_mass, bool uncertainty) {
    // The logarithm tells whether the factor is a whole power of ten: a scale of 1000 gives 3, and
    // 0.1 is then shifted to exactly 100. A scale such as 101.325 gives a fraction and takes the
    // product.
    const double exponent = std::log10(u.scale);
    double x;
    // The shift is used only without an offset, since adding one needs real arithmetic. The last
    // test computes the power again and compares it with the scale, because a rounded logarithm
    // alone could take a factor very near a power of ten for the power itself.
    if (u.offset == 0.0 && std::fabs(exponent) <= 12.0 && exponent == std::round(exponent) &&
        std::pow(10.0, exponent) == u.scale)
        x = decimal_shift(v, static_cast<int>(exponent));
    else
        x = uncertainty ? v * u.scale : (v + u.offset) * u.scale;
    // Units per mass are turned into molar ones here, after the scaling. The caller must have made
    // sure that the molar mass is positive, since an unknown one is 0 and would divide to
    // infinity; read_data does so before it converts a property column.
    if (u.needs_molar_mass) x /= molar_mass;
    if (u.times_molar_mass) x *= molar_mass;
    return x;
}

// The data sets of columns: a temperature column T_<unit>, each property
// column beside it giving a point of its kind at every row where it is not
// NaN (u_<column>: its uncertainties; p_<unit>: the pressure of single-phase
// states), in any unit a CSV data file takes.
void read_data(const py::object& data, RunInputs& inputs) {
    // The columns are gone through twice. The first pass finds the temperature and the pressure,
    // which the property columns need whatever order the names come in; the second reads the
    // properties and reports names it does not know.
    const std::vector<std::string> names = column_names(data);
    std::string temperature;
    std::optional<ColumnRole> temperature_role;
    std::string pressure;
    std::optional<ColumnRole> pressure_role;
    for (const std::string& name : names) {
        // Uncertainty columns take no role in this pass; they are checked against the column they
        // belong to in the second one. An unknown name is passed over here for the same reason.
        const std::optional<ColumnRole> role = name.compare(0, 2, "u_") == 0 ? std::nullopt : column_role(name);
        if (role && role->quantity == data::Quantity::temperature) {
            // Two temperature columns, such as T_K and T_C, are refused even if they agree,
            // because nothing says which one the rows should use. The same holds for the pressure.
            if (!temperature.empty()) throw py::value_error("data: two temperature columns, " + temperature + " and " + name);
            temperature = name;
            temperature_role = role;
        } else if (role && role->quantity == data::Quantity::pressure) {
            if (!pressure.empty()) throw py::value_error("data: two pressure columns, " + pressure + " and " + name);
            pressure = name;
            pressure_role = role;
        }
    }
    if (temperature.empty()) throw py::value_error("data: no temperature column such as T_K (" + std::string(column_help) + ")");
    // Taken from the inputs, so the caller must have set the molar mass, and cp0 likewise, before
    // calling. A molar mass of 0 means unknown and is refused further down, where a column depends
    // on it.
    const double molar_mass = inputs.molecular_weight;
    const std::vector<double> T_given = column(data, temperature);
    std::vector<double> T(T_given.size());
    for (size_t i = 0; i < T.size(); ++i) {
        T[i] = converted(T_given[i], temperature_role->conversion, molar_mass, false);
        // The negated comparison also catches NaN. A row without a temperature is therefore an
        // error, whereas NaN in a property column just means no datum. The message counts rows
        // from 0 and shows the number as given, before its conversion.
        if (!(T[i] > 0.0) || !std::isfinite(T[i]) || T[i] > lim::T_max)
            throw py::value_error("data: " + temperature + " of row " + std::to_string(i) + " = " + shortest(T_given[i]) +
                                  " is outside the accepted range 0 < T <= " + shortest(lim::T_max) + " K (finite)");
    }
    // Rows are matched by position, so each further column must be as long as the temperature
    // column. The check stands here once and covers properties, uncertainties and the pressure.
    const auto rows = [&](const std::string& name) {
        std::vector<double> values = column(data, name);
        if (values.size() != T.size())
            throw py::value_error("data: column " + name + " has " + std::to_string(values.size()) + " rows, " +
                                  temperature + " has " + std::to_string(T.size()));
        return values;
    };
    std::vector<double> p;
    // Only the length of the pressure column is checked now. Its values are looked at later and
    // only for rows that hold a single-phase datum, so NaN is accepted in the other rows.
    if (!pressure.empty()) p = rows(pressure);
    bool single_phase = false;
    // The column already read for each kind, by the kind's position. One kind takes one column:
    // rhoL_mol_per_L beside rhoL_kg_per_m3 is refused, as both would append to the same set and
    // count the rows twice.
    std::array<std::string, data_kind_count> seen{};
    for (const std::string& name : names) {
        if (name == temperature || name == pressure) continue;
        if (name.compare(0, 2, "u_") == 0) {
            const std::string of = name.substr(2);
            // The rest of the name must be that of a column in the data, unit included: u_psat_kPa
            // goes with psat_kPa and not with psat_bar. Temperature and pressure take no
            // uncertainty here. The numbers are read later, together with their column.
            if (std::find(names.begin(), names.end(), of) == names.end() || of == temperature || of == pressure)
                throw py::value_error("data: " + name + " is the uncertainty of a column " + of + " the data do not have");
            continue;
        }
        const std::optional<ColumnRole> role = column_role(name);
        if (!role) throw py::value_error("data: unknown column " + name + " (" + column_help + ")");
        const DataKind* kind = kind_of(role->quantity);
        if (kind == nullptr)
            throw py::value_error("data: " + name + " is the ideal-gas heat capacity, not a kind of data: give it to the "
                                  "model (vlefit.Model(..., cp0={...}))");
        // The position picks the set in inputs.sets and the entry in `seen`. It follows the fixed
        // order of the kinds, so the order of the caller's columns does not change where the
        // points go.
        const size_t k = kind_position(*kind);
        if (!seen[k].empty())
            throw py::value_error("data: two columns of " + std::string(kind->plural) + ", " + seen[k] + " and " + name);
        seen[k] = name;
        // Tested before the values are read, because converted divides or multiplies by the molar
        // mass without looking at it. With 0 the failure would otherwise show up as a row out of
        // range.
        if ((role->conversion.needs_molar_mass || role->conversion.times_molar_mass) && !(molar_mass > 0.0))
            throw py::value_error("data: " + name + " is per mass: the model needs its molar mass (molar_mass=...)");
        if (kind->needs_heat_capacity && (!inputs.cp0.given() || !(molar_mass > 0.0)))
            throw py::value_error("data: " + name + ": " + kind->plural + " need the ideal-gas heat capacity and the "
                                  "molar mass: give the model cp0={...} and molar_mass=...");
        // Data of a single-phase kind are states at a temperature and a pressure, so they cannot
        // be placed without the pressure column. The flag collected from this also tells at the
        // end whether a pressure column was of any use.
        const bool states = kind->state == KindState::single_phase;
        if (states && pressure.empty())
            throw py::value_error("data: " + name + ": " + kind->plural + " are states at (T, p): the data need a "
                                  "pressure column p_kPa (or p_MPa, p_bar, ...)");
        single_phase = single_phase || states;
        // A kind with absolute deviations may hold zero or negative values, as second virial
        // coefficients do. A kind with relative deviations is divided by its value, so it must be
        // positive.
        const bool signed_values = kind->deviation == DeviationForm::absolute;
        const std::vector<double> values = rows(name);
        const auto u_name = "u_" + name;
        const bool has_u = std::find(names.begin(), names.end(), u_name) != names.end();
        const std::vector<double> u = has_u ? rows(u_name) : std::vector<double>();
        // Recognised by the unit's text, so each kind in mol/cm3 gets the upper limit rho_max. The
        // std::string makes this a comparison of characters; two char pointers would compare
        // addresses.
        const bool density = std::string(kind->unit) == "mol/cm3";
        for (size_t i = 0; i < T.size(); ++i) {
            // The test is on the raw number, so a gap in one column drops the row for that kind
            // alone: a row may give a vapour pressure and no density. An infinity is not a gap and
            // is refused by the next check.
            if (std::isnan(values[i])) continue;
            const double v = converted(values[i], role->conversion, molar_mass, false);
            // The limits apply to the converted value, so they are the same in whatever unit the
            // column came. The error shows the original number beside the column's name, which
            // carries its unit.
            if (!std::isfinite(v) || (!signed_values && !(v > 0.0)) || (density && v > lim::rho_max))
                throw py::value_error("data: " + name + " of row " + std::to_string(i) + " = " + shortest(values[i]) +
                                      " is outside the accepted range " + (signed_values ? "" : "0 < value ") +
                                      (density ? "up to " + shortest(lim::rho_max) + " mol/cm3 " : std::string()) +
                                      "(finite; NaN: no datum)");
            std::optional<double> uncertainty;
            if (has_u && !std::isnan(u[i])) {
                // Converted as a difference, without the offset, by the same unit as its column.
                // NaN leaves the optional empty, so one column can mix points with and without an
                // uncertainty.
                uncertainty = converted(u[i], role->conversion, molar_mass, true);
                if (!(*uncertainty > 0.0) || !std::isfinite(*uncertainty))
                    throw py::value_error("data: " + u_name + " of row " + std::to_string(i) + " = " + shortest(u[i]) +
                                          " must be > 0 and finite (it weighs the point by 1/u^2; NaN: none)");
                // Both numbers are in the program's unit at this point, so their ratio is
                // meaningful. The positive test comes first, since a negative uncertainty would
                // otherwise be reported with the wrong reason.
                if (!relative_uncertainty_accepted(*uncertainty, v))
                    throw py::value_error("data: " + u_name + " of row " + std::to_string(i) + " = " + shortest(u[i]) +
                                          " of " + name + " = " + shortest(values[i]) + " " + relative_uncertainty_range);
            }
            DataPoint point(T[i], v, uncertainty);
            if (states) {
                // The pressure is converted and checked per point, once the row is known to hold a
                // datum. If two single-phase columns share a row, both points get this same
                // pressure.
                const double pressure_kPa = converted(p[i], pressure_role->conversion, molar_mass, false);
                if (!(pressure_kPa > 0.0) || !std::isfinite(pressure_kPa))
                    throw py::value_error("data: " + pressure + " of row " + std::to_string(i) + " = " + shortest(p[i]) +
                                          " is outside the accepted range 0 < p (finite)");
                point.p_kPa = pressure_kPa;
            }
            inputs.sets[k].points.push_back(point);
        }
    }
    // A pressure column that no property used is an error and not ignored: it most often means
    // that a vapour pressure was named p_ instead of psat_, and the fit would run without those
    // data.
    if (!pressure.empty() && !single_phase)
        throw py::value_error("data: " + pressure + " is the pressure of single-phase states (rho_..., w_...), and the "
                              "data have none (a vapour pressure is psat_...)");
    // The limit is per kind, so it can only be applied after the whole table is read and the rows
    // without a datum have dropped out.
    for (const DataSet& set : inputs.sets)
        if (set.points.size() > static_cast<size_t>(max_points_per_set_beyond_classic))
            throw py::value_error("data: more than " + std::to_string(max_points_per_set_beyond_classic) +
                                  " points of one kind");
}

// A fit's result and the name its exports give the fluid.
struct Result {
    // The document is constant and shared: copies of Result, including the one Python holds, point
    // to the same fit. Getters can read it without copying, and nothing done in Python can alter
    // it.
    std::shared_ptr<const FitDocument> doc;
    std::string fluid;
};

// An absent value and one that is not finite both become None, so Python code has a single test
// for "no number". The explicit py::object on both sides gives the conditional one common type.
py::object optional_float(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? py::object(py::float_(*v)) : py::object(py::none());
}

// One fitted parameter.
struct Parameter {
    // A plain copy of what the fit knows about one parameter. It has no link back to the document,
    // so it stays valid after the result is gone.
    std::string name;
    std::string unit;
    double start = 0.0;
    double value = 0.0;
    bool fitted = false;
    bool fixed = false;
    bool determined = false;
    std::optional<double> standard_error;
    std::optional<double> relative_error_percent;
    std::optional<Interval> interval;
    std::string at_bound;  // "", "lower", "upper"
    std::string derived_from;  // a derived parameter's source; "" for one the fit moves
};

// The remarks follow an order of precedence: fixed hides not fitted, and not fitted hides not
// determined, so one reason at most is shown. The bound and the source are added independently of
// these. A fitted parameter with a known error reads as NAME=value +- error unit.
std::string parameter_repr(const Parameter& p) {
    std::string out = "vlefit.Parameter(" + p.name + "=" + shortest(p.value);
    if (p.standard_error) out += " +- " + shortest(*p.standard_error);
    if (!p.unit.empty()) out += " " + p.unit;
    if (p.fixed) out += ", fixed";
    else if (!p.fitted) out += ", not fitted";
    else if (!p.determined) out += ", not determined";
    if (!p.at_bound.empty()) out += ", at its " + p.at_bound + " bound";
    if (!p.derived_from.empty()) out += ", derived from " + p.derived_from;
    return out + ")";
}

py::dict parameters_of(const FitDocument& d) {
    py::dict out;
    // The family's usual parameters, then those it holds that the run fits.
    for (int j : d.inputs.parameter_indices()) {
        // j is an index into the family's schema, not a position in the loop. The estimates,
        // starts, values, flags and bound sides are all indexed by it, which is why the held
        // parameters in between can be skipped.
        const ParameterEstimate& e = d.analysis.uncertainty.parameters[static_cast<size_t>(j)];
        Parameter p;
        p.name = d.inputs.parameter_name(j);
        p.unit = d.inputs.parameter_unit(j);
        p.start = d.start[static_cast<size_t>(j)];
        p.value = d.fit.X[static_cast<size_t>(j)];
        p.fitted = d.fitted[static_cast<size_t>(j)];
        p.fixed = d.options.fixed[static_cast<size_t>(j)];
        p.determined = e.determined;
        p.standard_error = e.standard_error;
        p.relative_error_percent = e.relative_error_percent;
        p.interval = e.ci95;
        // A side other than lower or upper becomes the empty string, which the Python property
        // turns into False.
        const BoundSide side = d.fit.at_bound[static_cast<size_t>(j)];
        p.at_bound = side == BoundSide::lower ? "lower" : side == BoundSide::upper ? "upper" : "";
        out[py::str(p.name)] = py::cast(p);
    }
    // The parameters the family derives from them, as the results document
    // names them: the estimate of the map,
    // the start, flags and bound side of the parameter it is derived from.
    const FamilyDescription& f = d.inputs.family();
    // These come after the loop above so that the dict, which keeps the order of insertion, lists
    // the parameters of the run first. The values and errors were already mapped; only the start
    // still needs the map.
    for (const DerivedEstimate& e : derived_estimates(d.inputs.model, d.fit.X, d.analysis.uncertainty.parameters)) {
        const size_t from = static_cast<size_t>(e.from_index);
        Parameter p;
        p.name = e.estimate.name;
        p.unit = e.unit;
        // NaN stays if the family has no derived parameter of this name. Otherwise the start is
        // the map applied to the source's start, so that start and value are in the same quantity
        // and unit.
        p.start = nan;
        for (int k = 0; k < f.derived_count; ++k)
            if (p.name == f.derived[k].name) p.start = f.derived[k].map(d.start[from]);
        p.value = e.estimate.value;
        // The flags are taken from the source parameter: a derived one moves exactly when its
        // source does, and it was asked to stay fixed only through that source.
        p.fitted = d.fitted[from];
        p.fixed = d.options.fixed[from];
        p.determined = e.estimate.determined;
        p.standard_error = e.estimate.standard_error;
        p.relative_error_percent = e.estimate.relative_error_percent;
        p.interval = e.estimate.ci95;
        const BoundSide side = d.fit.at_bound[from];
        p.at_bound = side == BoundSide::lower ? "lower" : side == BoundSide::upper ? "upper" : "";
        p.derived_from = e.from;
        out[py::str(p.name)] = py::cast(p);
    }
    return out;
}

// The entries must number exactly n times n, because the whole vector is copied into an array of
// that size. With no determined parameter n is 0 and the result is an empty 0 by 0 array.
py::array matrix(const std::vector<double>& entries, size_t n) {
    py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    std::copy(entries.begin(), entries.end(), out.mutable_data());
    return out;
}

// The points at the answer as columns, one row per point in the order of
// the results document (the kinds in their order); densities in mol/L.
py::dict points_of(const FitDocument& d) {
    // The evaluation at the answer runs parallel to the inputs: sets[k][i] belongs to point i of
    // kind k. No model is solved again here.
    const Evaluation& ev = d.fit.at_X;
    std::vector<std::string> set, status;
    std::vector<double> T, experimental, model, deviation, p, rho_l, rho_v;
    // An infinity becomes NaN, so the columns mark a missing model value in a single way.
    const auto finite = [](double v) { return std::isfinite(v) ? v : nan; };
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = d.inputs.sets[k].points;
        const bool density = std::string(kind.unit) == "mol/cm3";
        for (size_t i = 0; i < data.size(); ++i) {
            const PointResult& r = ev.sets[k][i];
            // In the kind's own unit, like the datum, so the two can be compared directly. A
            // prediction of 102 against a datum of 100 gives a deviation of +2 %; dividing by the
            // absolute value keeps the sign of the difference for negative data.
            const double computed = kind.predicted(r);
            set.push_back(kind.name);
            status.push_back(status_name(r.status, ev.admissible));
            T.push_back(data[i].T);
            // A single-phase point's pressure is the datum's.
            p.push_back(kind.state == KindState::single_phase ? data[i].p_kPa : finite(r.p_kPa));
            // Pushed for each kind, also where the kind is not a density, so that the state
            // columns have one entry per row. The saturation kinds below take their model value
            // from these same entries.
            rho_l.push_back(finite(r.rho_liquid) * mol_per_L_per_mol_per_cc);
            rho_v.push_back(finite(r.rho_vapour) * mol_per_L_per_mol_per_cc);
            // A kind whose deviation is absolute has none in per cent.
            deviation.push_back(kind.deviation == DeviationForm::absolute
                                    ? nan
                                    : finite((computed - data[i].value) / std::fabs(data[i].value) * 100.0));
            // The datum goes through decimal_shift and not through the factor 1000, so 0.02795
            // mol/cm3 shows as the double of 27.95, equal to what the caller typed in mol/L.
            experimental.push_back(density ? decimal_shift(data[i].value, 3) : data[i].value);
            // The kinds beyond the saturation pressure and densities: the
            // model's value in the kind's unit (a density in mol/L); those
            // three: the state's own column.
            if (kind.model_value != nullptr || kind.state == KindState::critical_point)
                model.push_back(density ? decimal_shift(finite(computed), 3) : finite(computed));
            else
                model.push_back(&kind == &vapour_pressure_kind ? p.back()
                                : &kind == &liquid_density_kind ? rho_l.back()
                                                                : rho_v.back());
            // A point without a physical equilibrium has no model values (the
            // zeros and the -100 % of its evaluation are the penalty's
            // bookkeeping).
            if (!ev.admissible || (r.status != PointStatus::solved && r.status != PointStatus::model_search))
                p.back() = rho_l.back() = rho_v.back() = model.back() = deviation.back() = nan;
        }
    }
    // Each vector got one entry per point in the loop, and the blanking of unsolved points only
    // overwrote last entries. The columns are therefore equally long, and this one count serves
    // them all.
    const size_t n = set.size();
    py::module_ np = py::module_::import("numpy");
    py::dict out;
    // The "U" type makes a numpy column of fixed-width text. Without it an empty list would give a
    // float64 column, and comparing it with a kind's name would not work as it does for data.
    out["set"] = np.attr("array")(py::cast(set), "U");
    // Constructed without an owner object, the array copies the numbers, so the local vectors may
    // be destroyed on return. The other numeric columns are made the same way.
    out["T_K"] = py::array_t<double>(static_cast<py::ssize_t>(n), T.data());
    out["experimental"] = py::array_t<double>(static_cast<py::ssize_t>(n), experimental.data());
    out["model"] = py::array_t<double>(static_cast<py::ssize_t>(n), model.data());
    out["deviation_percent"] = py::array_t<double>(static_cast<py::ssize_t>(n), deviation.data());
    out["p_kPa"] = py::array_t<double>(static_cast<py::ssize_t>(n), p.data());
    out["rhoL_mol_per_L"] = py::array_t<double>(static_cast<py::ssize_t>(n), rho_l.data());
    out["rhoV_mol_per_L"] = py::array_t<double>(static_cast<py::ssize_t>(n), rho_v.data());
    out["status"] = np.attr("array")(py::cast(status), "U");
    return out;
}

Model fitted_model(const FitDocument& d, double molar_mass) {
    Model m;
    // Choice and values belong together: the values are in the schema order of this family and
    // have no meaning under another. The returned model can be passed back as model= to start a
    // further fit from this answer.
    m.choice = d.inputs.model;
    m.values = d.fit.X;  // the fitted parameters and the held values
    m.molar_mass_g_per_mol = molar_mass;
    return m;
}

// Gathers what the export formats need, and nothing of the fit's statistics. The values include
// the held ones, since another program needs the complete parameter set.
ParameterRecord record_of(const Result& r) {
    ParameterRecord record;
    record.name = r.fluid;
    record.molar_mass_g_per_mol = r.doc->inputs.molecular_weight;
    record.model = r.doc->inputs.model;
    record.values = r.doc->fit.X;
    return record;
}

py::object export_result(const Result& r, const std::string& format_name, const py::object& path) {
    // The format and the model's fit to it are both settled before a file is opened, so a refused
    // export leaves the target untouched. An unknown format is a ValueError; a model that the
    // format cannot express is a vlefit.Error.
    const std::optional<ExportFormat> format = export_format(format_name);
    if (!format)
        throw py::value_error("export format \"" + format_name + "\" is not one of " + export_format_list);
    const ParameterRecord record = record_of(r);
    const std::string refused = export_refusal(*format, record.model, record.values);
    if (!refused.empty()) raise_error("Error", "export " + format_name + ": " + refused, exit_report_error, {});
    // Without a path the text of the first file is returned and nothing is written; the name with
    // ".out" is only there because export_files needs one. Further files of a format are obtained
    // by giving a path.
    if (path.is_none()) return py::str(export_files(*format, record, record.name + ".out").front().text);
    const std::string target = py::module_::import("os").attr("fspath")(path).cast<std::string>();
    py::list written;
    for (const ExportFile& file : export_files(*format, record, target)) {
        // A failure can show at opening, at writing or at commit, and all three end in the same
        // error with the reason from the file object. The text counts as written only once commit
        // succeeds, so the path is added to the list after that.
        ReportFile out(file.path);
        if (!out.failed()) out.write(file.text);
        if (out.failed() || !out.commit())
            raise_error("ReportError", "cannot write the results file \"" + file.path + "\": " + out.reason(),
                        exit_report_error, {});
        written.append(file.path);
    }
    return written;
}

// The fluid's name in exports: the deck's file name without its extension.
std::string stem(const std::string& path) {
    // "runs/propane.v2.txt" gives "propane.v2": only the last extension goes. A name with its one
    // dot at the front, such as ".deck", is kept whole, as cutting there would leave an empty
    // name.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The fluid's name in the exports of a fit of `path`, as the command line
// names it: a fit file's [model] name when it gives one (the file was read
// and checked by the fit), else the file name without its extension.
std::string fluid_name(const std::string& path) {
    // A path shorter than five characters gives an empty extension, which guards the subtraction
    // against wrapping round. The comparison ignores case, so FILE.TOML counts as a fit file too.
    std::string extension = path.size() >= 5 ? path.substr(path.size() - 5) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".toml") {
        try {
            // The fit file is read a second time, only for its name. An error at this point must
            // not spoil a fit that has succeeded, so it is dropped and the file name is used, as
            // it is for a file without a name of its own.
            const std::string name = read_fit_file(path).name;
            if (!name.empty()) return name;
        } catch (const std::exception&) {
            // Changed since the fit read it: the file's name.
        }
    }
    return stem(path);
}

// A document's result, or its failure raised.
Result result_or_raise(FitDocument doc, std::string fluid, bool warn) {
    // raise_error does not return, so below this line the document holds a fit. Its warnings
    // travel with the exception, since there is no result object to carry them.
    if (doc.failure) raise_error(error_class(doc.failure->status), doc.failure->message(), doc.failure->status, doc.warnings);
    if (warn) issue_warnings(doc.warnings);
    // The document is moved, not copied, because it holds the points and the evaluation. The move
    // has to be the last use of doc: the failure and the warnings are read from it above.
    return Result{std::make_shared<const FitDocument>(std::move(doc)), std::move(fluid)};
}

// A mixture fit's result: the fit at the answer and the names of its parts.
struct MixtureResult {
    // fit->run must be set, because run() and result() dereference it without a test. Both places
    // that build a MixtureResult check it first and report the failure otherwise.
    std::shared_ptr<const MixtureFit> fit;
    const MixtureRun& run() const { return *fit->run; }
    const KijFitResult& result() const { return fit->run->result; }
    // Of the driver's exit statuses a result can only have these two. The other failures leave no
    // run and hence no MixtureResult.
    int status() const { return result().usable() ? exit_ok : exit_result_unusable; }
};

// Whether `path` is a mixture's fit file (a readable .toml file with
// [[component]] entries); its reading's errors are left to the pure fit's
// path, which reports them as the command line does.
std::optional<FitFile> mixture_file(const std::string& path) {
    std::string extension = path.size() >= 5 ? path.substr(path.size() - 5) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".toml") return std::nullopt;
    try {
        // The parsed file is returned, not just a yes or no, so the mixture fit works on the
        // content that was examined here and does not read the file again.
        FitFile file = read_fit_file(path);
        if (file.is_mixture()) return file;
    } catch (const std::exception&) {
        // The pure fit's reading says what is wrong.
    }
    // Also reached for a fit file of a pure fluid. nullopt therefore does not mean that the file
    // is in order, only that the pure-fluid route should deal with it.
    return std::nullopt;
}

// The problems of a mixture fit's result (not converged, points unsolved),
// as the warnings of the command line's error stream.
Warnings mixture_warnings(const MixtureResult& r) {
    // Worked out from the result whenever it is asked for: once for Python's warnings module and
    // again for the `warnings` property. Both give the same list, because the result is constant.
    Warnings out;
    for (const std::string& line : mixture_fit_problems(r.result(), r.fit->settings.unsolved_run_limit))
        out.push_back(make_warning("mixture-fit-problem", line));
    return out;
}

// Shared by the single fit, which raises the text, and the batch, which puts it in an exception
// object in its list.
std::string mixture_keywords_refused(const FitFile& file) {
    return file.path + ": fixed, bounds, weights, starts, bootstrap and seed are options of pure-fluid fits; "
                       "a mixture's fit file says what it fits in its [mixture] table";
}

py::object fit_mixture(const FitFile& file, bool keywords_given, bool warn) {
    // Refused before the run, so a keyword without effect is not silently ignored after a long
    // fit. `warn` is not among them, as it concerns only how the outcome is reported.
    if (keywords_given) raise_error("OptionError", mixture_keywords_refused(file), exit_usage_error, {});
    auto fit = std::make_shared<MixtureFit>();
    {
        // The GIL is released for this block alone. The block's end takes it back, also when the
        // fit throws, and it must have ended before raise_error or py::cast below, which create
        // Python objects.
        py::gil_scoped_release unlocked;
        *fit = fit_mixture_file(file, CommandLine{});
    }
    // A missing run means that the fit could not be made at all. A run that did not converge or
    // left points unsolved is still returned, and says so through `usable` and its warnings.
    if (!fit->run) raise_error(error_class(fit->status), fit->error, fit->status, {});
    MixtureResult r{fit};
    if (warn) issue_warnings(mixture_warnings(r));
    return py::cast(std::move(r));
}

py::dict mixture_points(const MixtureResult& r) {
    const std::vector<BinaryPointResult>& points = r.result().points;
    const size_t n = points.size();
    std::vector<double> T(n), x1(n), y1(n), p(n), p_model(n), p_dev(n), y1_model(n), y1_dev(n), rho_l(n), rho_v(n);
    std::vector<std::string> status(n), message(n);
    std::vector<int> line(n);
    for (size_t i = 0; i < n; ++i) {
        const BinaryPointResult& q = points[i];
        // The data columns are filled for every point, the model columns only for solved ones.
        // Unsolved points thus keep their row, so the arrays stay aligned with the data file.
        const bool solved = q.status == EquilibriumStatus::solved;
        T[i] = q.datum.T_K;
        x1[i] = q.datum.x1;
        // A datum without y1 gives NaN here. Its deviation is NaN as well, even when the model has
        // a y1 to show, as there is nothing to compare it with.
        y1[i] = q.datum.y1.value_or(nan);
        p[i] = q.datum.p_kPa;
        p_model[i] = solved ? q.p_model_kPa : nan;
        p_dev[i] = solved ? q.p_deviation_percent : nan;
        y1_model[i] = solved ? q.y1_model : nan;
        y1_dev[i] = solved && q.y1_deviation ? *q.y1_deviation : nan;
        rho_l[i] = solved ? q.rho_liquid * mol_per_L_per_mol_per_cc : nan;
        rho_v[i] = solved ? q.rho_vapour * mol_per_L_per_mol_per_cc : nan;
        status[i] = equilibrium_status_name(q.status);
        message[i] = q.message;
        line[i] = q.datum.line;
    }
    py::module_ np = py::module_::import("numpy");
    // Copies the vector into a new array. It captures n, so it fits only the vectors above, which
    // were made with that length.
    const auto column = [&](const std::vector<double>& v) { return py::array_t<double>(static_cast<py::ssize_t>(n), v.data()); };
    py::dict out;
    out["T_K"] = column(T);
    out["x1"] = column(x1);
    out["y1"] = column(y1);
    out["p_kPa"] = column(p);
    out["p_model_kPa"] = column(p_model);
    out["p_deviation_percent"] = column(p_dev);
    out["y1_model"] = column(y1_model);
    out["y1_deviation"] = column(y1_dev);
    out["rhoL_mol_per_L"] = column(rho_l);
    out["rhoV_mol_per_L"] = column(rho_v);
    out["status"] = np.attr("array")(py::cast(status), "U");
    out["message"] = np.attr("array")(py::cast(message), "U");
    out["line"] = py::array_t<int>(static_cast<py::ssize_t>(n), line.data());
    return out;
}

py::dict mixture_parameters(const MixtureResult& r) {
    const KijFitResult& result = r.result();
    const KijFitSettings& settings = r.fit->settings;
    py::dict out;
    for (const KijParameter& k : result.parameters) {
        // The interval, the bound and the source are left at their empty defaults, so in Python
        // they read as None, False and None for an interaction parameter.
        Parameter p;
        p.name = k.name;
        p.unit = k.name == "kij_b_K" ? "K" : "";
        // kij_b_K is the coefficient of 1/T and starts from b_K with the unit K. The other names,
        // the constant kij and kij_a, are pure numbers and both start from a.
        p.start = k.name == "kij_b_K" ? settings.start.b_K : settings.start.a;
        p.value = k.value;
        p.fitted = result.fitted;
        p.fixed = !settings.fit;
        p.determined = k.standard_error.has_value();
        p.standard_error = k.standard_error;
        // A value of exactly 0, a possible answer for an interaction parameter, has no relative
        // error, so the field stays empty instead of becoming infinite. For 0.02 with a standard
        // error of 0.001 it is 5 %.
        if (k.standard_error && k.value != 0.0) p.relative_error_percent = 100.0 * *k.standard_error / std::fabs(k.value);
        out[py::str(p.name)] = py::cast(p);
    }
    return out;
}

std::string path_text(const py::object& path) {
    // os.fspath passes a str through, resolves pathlib paths and other path-like objects, and
    // raises Python's TypeError for the rest, so callers need no type check of their own.
    return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

py::object fit(const py::object& path, const py::object& model, const py::object& data, const py::object& fixed,
           const py::object& bounds, const py::object& weights, std::optional<int> starts, std::optional<int> bootstrap,
           std::optional<std::uint64_t> seed,
           int threads, double tolerance, int max_iterations, const std::string& name, bool warn) {
    // A path decides the mode. With one, model and data must both be absent; without one, both
    // must be present. Mixing them is a TypeError, because the deck already brings its own data
    // and start.
    if (!path.is_none()) {
        if (!model.is_none() || !data.is_none())
            throw py::type_error("fit: give a deck's path, or model= and data=, not both");
        const std::string deck = path_text(path);
        // A mixture's fit file: the mixture fit of `vlefit fit FILE`.
        if (const std::optional<FitFile> mixture = mixture_file(deck))
            return fit_mixture(*mixture,
                               !fixed.is_none() || !bounds.is_none() || !weights.is_none() || starts || bootstrap || seed,
                               warn);
        // The null family says that the deck's family is not known yet, so names are checked
        // against the default family and the others and resolved when the file is read.
        const FitKeywords k = fit_keywords(nullptr, fixed, bounds, weights, starts, bootstrap, seed, threads);
        FitDocument doc;
        {
            // deck and k are C++ copies made beforehand, so other Python threads can run during
            // the fit. doc is declared outside the block because it is used after the GIL has been
            // taken back.
            py::gil_scoped_release unlocked;
            doc = fit_file_document(".", deck, k.options);
        }
        return py::cast(result_or_raise(std::move(doc), fluid_name(deck), warn));
    }
    if (model.is_none() || data.is_none()) throw py::type_error("fit: give a deck's path, or model= and data=");
    if (!py::isinstance<Model>(model)) throw py::type_error("fit: model= must be a vlefit.Model");
    // A reference into the Python object, which the argument keeps alive during the call. What the
    // fit needs is copied into the request below, before the GIL is released.
    const Model& start = model.cast<const Model&>();
    // The family is known from the model, so names are turned into slots at once and bounds are
    // checked against this family's limits, with no -1 left over.
    const FitKeywords k = fit_keywords(&start.family(), fixed, bounds, weights, starts, bootstrap, seed, threads);
    // The negated form refuses NaN along with 0, negative numbers and numbers from 1 upwards.
    // These two settings are checked here because columns have no deck whose reader would do it.
    if (!(tolerance > 0.0 && tolerance < 1.0))
        throw py::value_error("tolerance = " + shortest(tolerance) + " is outside the accepted range 0 < tolerance < 1");
    if (max_iterations < 1 || max_iterations > 10000)
        throw py::value_error("max_iterations = " + std::to_string(max_iterations) +
                              " is outside the accepted range 1 <= max_iterations <= 10000");
    FitRequest request;
    request.source = name;
    request.inputs.model = start.choice;
    request.inputs.solve = SolveSettings{tolerance, max_iterations};
    request.inputs.start = start.values;
    // The molar mass and cp0 must be in the inputs before read_data runs: it uses the first to
    // convert columns per mass and tests both before it accepts kinds that need the heat capacity.
    request.inputs.molecular_weight = start.molar_mass_g_per_mol;
    request.inputs.cp0 = start.cp0;
    read_data(data, request.inputs);
    // An empty entry leaves the set's own weight in place. This comes before the inputs are handed
    // to fit_options_for, which should see them complete.
    for (size_t j = 0; j < data_kind_count; ++j)
        if (k.set_weights[j]) request.inputs.sets[j].weight = *k.set_weights[j];
    request.options = fit_options_for(k.options, request.inputs);
    request.bootstrap = k.options.bootstrap;
    request.seed = k.options.seed;
    request.threads = k.options.fit_threads;
    FitDocument doc;
    {
        py::gil_scoped_release unlocked;
        // Works on the request alone, with no Python object in reach. Failures come back inside
        // the document, and result_or_raise turns them into exceptions once the GIL is held again.
        doc = fit_document(request);
    }
    return py::cast(result_or_raise(std::move(doc), name, warn));
}

py::list batch(const py::object& paths, std::optional<int> jobs, const py::object& fixed, const py::object& bounds,
               const py::object& weights, std::optional<int> starts, std::optional<int> bootstrap,
               std::optional<std::uint64_t> seed, int threads) {
    // As the command line's --jobs: 1 to 4096, none given one per processor.
    if (jobs && (*jobs < 1 || *jobs > 4096))
        raise_error("OptionError",
                    "jobs = " + std::to_string(*jobs) + " is outside the accepted range 1 to 4096 (None: one per processor)",
                    exit_usage_error, {});
    std::vector<std::string> arguments;
    // A single path is accepted in place of a list. The test must come before the loop, since a
    // str would otherwise be walked through character by character, each taken for a deck.
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) arguments.push_back(path_text(paths));
    else
        for (py::handle p : paths) arguments.push_back(path_text(py::reinterpret_borrow<py::object>(p)));
    // Done once for the whole batch and before a deck is read. A wrong keyword therefore raises at
    // once, while a wrong deck later becomes an entry in the list.
    FitKeywords k = fit_keywords(nullptr, fixed, bounds, weights, starts, bootstrap, seed, threads);
    std::vector<std::string> notes;
    // Folders are replaced by the decks they hold, so the number of decks can differ from the
    // number of arguments. From here on the expanded list alone sets the length and order of the
    // result.
    const std::vector<std::string> decks = expand_deck_arguments(".", arguments, notes);
    if (!notes.empty()) {
        py::object warn = py::module_::import("warnings").attr("warn");
        // These notes concern the arguments and not a particular deck, so no result could carry
        // them. They are issued as warnings now, while the GIL is still held.
        for (const std::string& note : notes)
            warn(note, py::module_::import("vlefit").attr("FitWarning"), 1);
    }
    // The cap of 2^20 keeps the conversion from size_t to int in range; real machines lie far
    // below it.
    const int processors = static_cast<int>(std::min<size_t>(allowed_threads(), 1u << 20));
    const int wanted = jobs ? *jobs : processors;
    // No more workers than decks, and at least one, so that the division below is defined for an
    // empty list too. With 8 processors and 3 decks, 3 workers run and each fit gets 8 / 3 = 2
    // threads; with jobs=16 and 20 decks the quotient is 0 and is raised to 1.
    const size_t workers = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(wanted), decks.size()));
    // As the command line's batch: the processors shared among the decks
    // running, unless `threads` says how many each deck's fit takes.
    if (threads == 0) k.options.fit_threads = std::max(1, processors / static_cast<int>(workers));
    // A mixture's fit file runs the mixture fit, as in the command line's
    // batch; the keywords are of pure-fluid fits.
    const bool keywords_given = !fixed.is_none() || !bounds.is_none() || !weights.is_none() || starts || bootstrap || seed;
    // Sorted out before the parallel part, so the workers only read this list. It, the documents
    // and the mixture fits are all indexed by the deck's position.
    std::vector<std::optional<FitFile>> mixtures(decks.size());
    for (size_t i = 0; i < decks.size(); ++i) mixtures[i] = mixture_file(decks[i]);
    std::vector<FitDocument> documents(decks.size());
    std::vector<std::shared_ptr<MixtureFit>> mixture_fits(decks.size());
    {
        py::gil_scoped_release unlocked;
        // Each task writes only to the slots of its own index, and the vectors do not change size,
        // so no lock is needed. The options are shared and only read. Tasks may finish in any
        // order without affecting the result.
        parallel_for(decks.size(), workers, [&](size_t i) {
            if (!mixtures[i]) {
                documents[i] = fit_file_document(".", decks[i], k.options);
            } else if (!keywords_given) {
                // Run only without pure-fluid keywords. Otherwise the slot stays null, and the
                // collecting loop below must test keywords_given before it looks at the pointer.
                mixture_fits[i] = std::make_shared<MixtureFit>(fit_mixture_file(*mixtures[i], CommandLine{}));
            }
        });
    }
    py::list out;
    // The list is built after all the fits are done and with the GIL held, in the order of the
    // decks. Each deck adds exactly one entry, a result or an exception object, so positions match
    // the expanded paths.
    for (size_t i = 0; i < decks.size(); ++i) {
        if (mixtures[i]) {
            if (keywords_given)
                out.append(error_object(exit_usage_error, mixture_keywords_refused(*mixtures[i]), {}));
            else if (!mixture_fits[i]->run)
                out.append(error_object(mixture_fits[i]->status, mixture_fits[i]->error, {}));
            else
                out.append(py::cast(MixtureResult{mixture_fits[i]}));
            continue;
        }
        FitDocument& d = documents[i];
        // Warnings of a failed deck go into its exception object. Those of a successful one stay
        // in its document, which is moved out of the vector and not used there again.
        if (d.failure) out.append(error_object(d.failure->status, d.failure->message(), d.warnings));
        else out.append(py::cast(Result{std::make_shared<const FitDocument>(std::move(d)), fluid_name(decks[i])}));
    }
    return out;
}

}  // namespace

// None of the three classes gets a constructor, so Python code can obtain them only from a fit.
// Their attributes are read-only, and most are computed when read, so a caller using `points` or
// `parameters` repeatedly does well to keep the dict.
void bind_fit(py::module_& m) {
    py::class_<Parameter>(m, "Parameter", "A parameter of a fit: its value and what the fit knows of it.")
        .def_readonly("name", &Parameter::name, "The parameter's name in its family's schema.")
        .def_readonly("unit", &Parameter::unit, "Its unit under the model's options; \"\" for a pure number.")
        .def_readonly("start", &Parameter::start, "The start of the fit.")
        .def_readonly("value", &Parameter::value, "The fitted value.")
        .def_readonly("fitted", &Parameter::fitted,
                      "Whether the fit moved it (False: fixed, or without influence under the model's options, "
                      "as association parameters without association).")
        .def_readonly("fixed", &Parameter::fixed, "Whether it was asked to stay at its start.")
        .def_property_readonly("derived", [](const Parameter& p) { return !p.derived_from.empty(); },
                               "Whether the family derives it from a parameter the fit moves (the segment diameter): "
                               "its standard error and interval are those of the map.")
        .def_property_readonly(
            "derived_from",
            [](const Parameter& p) -> py::object { return p.derived_from.empty() ? py::object(py::none()) : py::str(p.derived_from); },
            "The parameter it is derived from; None for one the fit moves.")
        .def_readonly("determined", &Parameter::determined, "Fitted, and its standard error is known.")
        .def_property_readonly(
            "standard_error", [](const Parameter& p) { return optional_float(p.standard_error); },
            "Standard error in the parameter's unit; None when not fitted or not determined.")
        .def_property_readonly(
            "relative_error_percent", [](const Parameter& p) { return optional_float(p.relative_error_percent); },
            "100 standard_error / |value|; None without a standard error.")
        .def_property_readonly(
            "interval",
            [](const Parameter& p) -> py::object {
                // The named tuple is looked up in the vlefit package when the property is read,
                // not while the classes are being bound, so binding does not depend on the package
                // being fully loaded.
                if (!p.interval) return py::none();
                return py::module_::import("vlefit").attr("Interval")(p.interval->low, p.interval->high);
            },
            "The 95 % confidence interval, vlefit.Interval(low, high); None without a standard error.")
        .def_property_readonly(
            "at_bound", [](const Parameter& p) -> py::object { return p.at_bound.empty() ? py::object(py::bool_(false)) : py::str(p.at_bound); },
            "\"lower\" or \"upper\" when the fit ended at (within 0.1 % of) a bound of its box; else False.")
        .def("__repr__", &parameter_repr);

    py::class_<Result>(m, "FitResult", R"(The result of vlefit.fit: the fitted parameters, their uncertainty, the
points at the answer and the warnings; to_json() is the command line's
results document.

print(result) shows the command line's block of parameters with standard
errors, intervals, correlations and the critical point.)")
        .def_property_readonly("parameters", [](const Result& r) { return parameters_of(*r.doc); },
                               "dict: name -> vlefit.Parameter (value, standard_error, interval, fixed, at_bound, ...): the "
                               "parameters of the run, then those the family derives from them, as the "
                               "results document holds them.")
        .def_property_readonly(
            "values",
            [](const Result& r) {
                py::dict out;
                // Only the parameters of the run, without the derived ones that `parameters` adds.
                // The order is that of the family's schema.
                for (int j : r.doc->inputs.parameter_indices())
                    out[r.doc->inputs.parameter_name(j)] = r.doc->fit.X[static_cast<size_t>(j)];
                return out;
            },
            "dict: name -> fitted value.")
        .def_property_readonly("model", [](const Result& r) { return fitted_model(*r.doc, r.doc->inputs.molecular_weight); },
                               "The vlefit.Model of the run's family at the fitted parameters (held values included).")
        .def_property_readonly(
            "determined", [](const Result& r) { return r.doc->analysis.uncertainty.names; },
            "Names of the parameters with a standard error: the rows and columns of covariance and correlation.")
        .def_property_readonly(
            "covariance",
            [](const Result& r) {
                // The names and the matrix come from the same object, so row i belongs to
                // determined[i]. Parameters that were fixed or not determined have no row, and the
                // size can be smaller than the number of parameters.
                const ParameterUncertainty& u = r.doc->analysis.uncertainty;
                return matrix(u.covariance, u.names.size());
            },
            "Covariance matrix of the determined parameters (numpy, in the order of `determined`).")
        .def_property_readonly(
            "correlation",
            [](const Result& r) {
                const ParameterUncertainty& u = r.doc->analysis.uncertainty;
                return matrix(u.correlation, u.names.size());
            },
            "Correlation matrix of the determined parameters (numpy, in the order of `determined`).")
        .def_property_readonly("points", [](const Result& r) { return points_of(*r.doc); },
                               R"(dict of numpy columns, one row per data point (the kinds in the order of
the results document's points: vapour_pressure, liquid_density,
vapour_density, then the others): set, T_K, experimental and model (in the
kind's unit, densities in mol/L), deviation_percent (NaN for a kind whose
deviation is absolute), p_kPa (a single-phase point's: its datum's),
rhoL_mol_per_L, rhoV_mol_per_L, status; NaN where a point has no
equilibrium.)")
        .def_property_readonly("warnings", [](const Result& r) { return warning_list(r.doc->warnings); },
                               "list of vlefit.WarningRecord(code, message), in the order the command line writes them.")
        .def_property_readonly(
            "converged", [](const Result& r) { return r.doc->fit.report.outcome == LeastSquaresStatus::converged; },
            "Whether the fit ended on a convergence test (not on a limit).")
        .def_property_readonly("usable", [](const Result& r) { return r.doc->status() == exit_ok; },
                               "Converged with every point solved at the answer (the command line exits 0, else 5).")
        .def_property_readonly("status", [](const Result& r) { return r.doc->status(); },
                               "The command line's exit status for this result: 0, or 5 when not usable.")
        .def_property_readonly("termination", [](const Result& r) { return termination_text(r.doc->fit.report); },
                               "How the fit ended, in words.")
        .def_property_readonly("iterations", [](const Result& r) { return r.doc->fit.report.iterations; },
                               "Iterations of the least-squares solver (of the best start).")
        .def_property_readonly("function_evaluations",
                               [](const Result& r) { return r.doc->fit.report.function_evaluations; },
                               "Residual evaluations of the least-squares solver (of the best start).")
        .def_property_readonly("sum_of_squares", [](const Result& r) { return r.doc->analysis.sum_of_squares; },
                               "The weighted sum of squares of the relative residuals at the answer.")
        .def_property_readonly(
            "aad_percent",
            [](const Result& r) {
                const AverageDeviations aad = average_deviations(r.doc->inputs, r.doc->fit.at_X);
                py::dict out;
                // A kind appears only if it has points, so a missing key means no data and not a
                // perfect fit. The kinds with absolute deviations are left to aad_absolute, as
                // their averages are not percentages.
                for (size_t k = 0; k < data_kind_count; ++k)
                    if (!r.doc->inputs.sets[k].points.empty() && data_set_kinds[k]->deviation == DeviationForm::relative)
                        out[data_set_kinds[k]->name] = aad.sets[k];
                return out;
            },
            "dict: kind of data -> average absolute deviation (%), for the kinds with points whose deviations are "
            "relative (all but second_virial: see aad_absolute).")
        .def_property_readonly(
            "aad_absolute",
            [](const Result& r) {
                const AverageDeviations aad = average_deviations(r.doc->inputs, r.doc->fit.at_X);
                py::dict out;
                for (size_t k = 0; k < data_kind_count; ++k) {
                    const DataKind& kind = *data_set_kinds[k];
                    if (r.doc->inputs.sets[k].points.empty() || kind.deviation != DeviationForm::absolute) continue;
                    py::dict entry;
                    // The unit goes with the number because absolute deviations of different kinds
                    // are not comparable. The dict for a kind is made anew in each turn; a shared
                    // one would end up with the last kind's numbers.
                    entry["value"] = aad.sets[k];
                    entry["unit"] = deviation_unit(kind);
                    out[kind.name] = entry;
                }
                return out;
            },
            "dict: kind of data -> {'value': average absolute deviation, 'unit': its unit}, for the kinds with points "
            "whose deviations are absolute (second_virial, in cm3/mol).")
        .def_property_readonly(
            "critical_point",
            [](const Result& r) -> py::object {
                const CriticalPoint& c = r.doc->analysis.critical;
                // None is returned before the numbers are touched, since they mean something only
                // if the search succeeded. The density is converted to mol/L like the other
                // densities shown to Python.
                if (!c.found()) return py::none();
                return py::module_::import("vlefit").attr("CriticalPoint")(c.T_K, c.p_kPa,
                                                                            c.rho_mol_per_cc * mol_per_L_per_mol_per_cc);
            },
            "The fitted model's critical point, vlefit.CriticalPoint(T_K, p_kPa, rho_mol_per_L); None when not found.")
        .def_property_readonly("seconds", [](const Result& r) { return r.doc->seconds; }, "Wall time of the fit, s.")
        .def_property_readonly("transcript", [](const Result& r) { return r.doc->console; },
                               "The console lines of the run (the deck's echo, the point diagnostics).")
        .def("to_json", [](const Result& r) { return results_json_text(r.doc->results()); },
             "The results document, exactly as `vlefit --json FILE` writes it for the same fit.")
        .def("to_csv", [](const Result& r) { return results_csv(r.doc->inputs, r.doc->fit.at_X); },
             "The per-point table, exactly as `vlefit --csv FILE` writes it.")
        .def("export", &export_result, py::arg("format"), py::arg("path") = py::none(),
             R"(The fitted parameters for another program: format "feos", "clapeyron", "teqp" or "json"
(as `vlefit --export FORMAT:FILE`). Without a path, the text of the file; with
one, the file (and Clapeyron's assoc file beside it with association) written
whole, and the list of the paths written. A model the format has no
counterpart of raises vlefit.Error.)")
        .def("__str__", [](const Result& r) { return uncertainty_block(r.doc->results()); })
        .def("__repr__", [](const Result& r) {
            std::string out = "<vlefit.FitResult " + r.fluid + ":";
            // Fitted and fixed parameters are shown alike and without errors; print(result) has
            // those. The remark at the end appears whenever the status is not exit_ok.
            for (int j : r.doc->inputs.parameter_indices())
                out += std::string(" ") + r.doc->inputs.parameter_name(j) + "=" +
                       shortest(r.doc->fit.X[static_cast<size_t>(j)]);
            return out + (r.doc->status() == exit_ok ? "" : " (not usable)") + ">";
        });

    py::class_<MixtureResult>(m, "MixtureFitResult", R"(The result of vlefit.fit of a binary mixture's fit file: the interaction
parameter k_ij (constant, or a + b/T) with its standard errors, the bubble
points at the answer and the deviations; to_json() is the document `vlefit fit
FILE --json` writes.)")
        .def_property_readonly("components", [](const MixtureResult& r) {
            py::list out;
            // Names only, in the order of the fit's components. The same order is used for the
            // title in the repr.
            for (const MixtureComponent& c : r.fit->components) out.append(c.name);
            return out;
        }, "The components' names, in the file's order.")
        .def_property_readonly("kij", [](const MixtureResult& r) {
            py::dict out;
            for (const KijParameter& k : r.result().parameters) out[py::str(k.name)] = k.value;
            return out;
        }, "dict: \"kij\" (or \"kij_a\" and \"kij_b_K\") -> value at the answer.")
        .def("kij_at", [](const MixtureResult& r, double T) { return r.result().kij.at(T); }, py::arg("T_K"),
             "k_ij at T_K.")
        .def_property_readonly("parameters", &mixture_parameters,
                               "dict: name -> vlefit.Parameter (value, standard_error, ...) of k_ij.")
        .def_property_readonly("standard_errors", [](const MixtureResult& r) {
            py::dict out;
            // The keys are those of `kij`, so the two dicts can be read side by side. A fixed
            // parameter keeps its key with None as its value.
            for (const KijParameter& k : r.result().parameters) out[py::str(k.name)] = optional_float(k.standard_error);
            return out;
        }, "dict: name -> standard error (None when not fitted or not determined).")
        .def_property_readonly("fitted", [](const MixtureResult& r) { return r.result().fitted; },
                               "False: k_ij was fixed and the data only evaluated.")
        .def_property_readonly("points", &mixture_points, R"(dict of numpy columns, one row per bubble point in data order: T_K, x1, y1
(NaN where the data have none), p_kPa, p_model_kPa, p_deviation_percent,
y1_model, y1_deviation, rhoL_mol_per_L, rhoV_mol_per_L, status, message and
the data file's line; the model's values NaN where a point is not solved.)")
        .def_property_readonly("solved_points", [](const MixtureResult& r) { return r.result().solved_points; })
        .def_property_readonly("aad_p_percent", [](const MixtureResult& r) { return optional_float(r.result().aad_p_percent); },
                               "Mean |100 (p_model - p) / p| over the solved points; None without one.")
        .def_property_readonly("aad_y1", [](const MixtureResult& r) { return optional_float(r.result().aad_y1); },
                               "Mean |y1_model - y1| over the solved points with y1; None without one.")
        .def_property_readonly("sum_of_squares", [](const MixtureResult& r) { return r.result().sum_of_squares; })
        .def_property_readonly("degrees_of_freedom", [](const MixtureResult& r) { return r.result().degrees_of_freedom; })
        .def_property_readonly("iterations", [](const MixtureResult& r) -> py::object {
            // The solver's report exists only if k_ij was fitted. Testing it first avoids reading
            // an empty optional, and None tells an evaluation from a fit that took 0 iterations.
            return r.result().report ? py::object(py::int_(r.result().report->iterations)) : py::object(py::none());
        }, "Iterations of the least-squares solver; None when k_ij was fixed.")
        .def_property_readonly("converged", [](const MixtureResult& r) {
            // Without a report there was nothing to converge, which counts as converged. Whether
            // the points were solved is a separate question, answered by `usable`.
            return !r.result().report || r.result().report->outcome == LeastSquaresStatus::converged;
        }, "Whether the fit ended on a convergence test (True for an evaluation at a fixed k_ij).")
        .def_property_readonly("usable", [](const MixtureResult& r) { return r.result().usable(); },
                               "Converged with every point solved (the command line exits 0, else 5).")
        .def_property_readonly("status", &MixtureResult::status, "The command line's exit status: 0, or 5 when not usable.")
        .def_property_readonly("warnings", [](const MixtureResult& r) { return warning_list(mixture_warnings(r)); },
                               "list of vlefit.WarningRecord: what makes the result not usable, as the command line says it.")
        .def("to_json", [](const MixtureResult& r) { return mixture_results_json(r.run()).dump(2) + "\n"; },
             "The results document, exactly as `vlefit fit FILE --json OUT` writes it.")
        .def("to_csv", [](const MixtureResult& r) { return mixture_points_csv(r.result()); },
             "The per-point table, exactly as `vlefit fit FILE --csv OUT` writes it.")
        .def("__repr__", [](const MixtureResult& r) {
            std::string out = "<vlefit.MixtureFitResult";
            // Gives, for two components A and B, a text like <vlefit.MixtureFitResult A + B:
            // kij=0.02 +- 0.001, 12 of 12 points solved>. The error is left out where there is
            // none.
            for (size_t i = 0; i < r.fit->components.size(); ++i) out += (i ? " + " : " ") + r.fit->components[i].name;
            out += ":";
            for (const KijParameter& k : r.result().parameters) {
                out += " " + k.name + "=" + shortest(k.value);
                if (k.standard_error) out += " +- " + shortest(*k.standard_error);
            }
            out += ", " + std::to_string(r.result().solved_points) + " of " + std::to_string(r.result().points.size()) +
                   " points solved";
            return out + (r.result().usable() ? "" : " (not usable)") + ">";
        });

    // Only path may be given by position. Keywords that default to None can be told from values
    // given, which is what lets a fit file's own settings stand; giving them real defaults here
    // would override the file each time.
    m.def("fit", &fit, py::arg("path") = py::none(), py::kw_only(), py::arg("model") = py::none(),
          py::arg("data") = py::none(), py::arg("fixed") = py::none(), py::arg("bounds") = py::none(),
          py::arg("weights") = py::none(), py::arg("starts") = py::none(), py::arg("bootstrap") = py::none(),
          py::arg("seed") = py::none(), py::arg("threads") = 0, py::arg("tolerance") = 1e-10,
          py::arg("max_iterations") = 100, py::arg("name") = "data", py::arg("warn") = true,
          R"(Fits a model family's parameters to data; returns a vlefit.FitResult (a
vlefit.MixtureFitResult for a mixture's fit file).

fit(path, ...)                  a deck, fitted as `vlefit --json FILE path` fits it; a
                                binary mixture's fit file ([[component]] entries) as
                                `vlefit fit path` fits it, returning a
                                vlefit.MixtureFitResult (it takes none of the keywords
                                below but warn)
fit(model=..., data=..., ...)   data given as columns, from the model's parameters (any
                                family: the fit is of its usual parameters, the held ones
                                keep the model's values)

data        a dict of columns (numpy arrays or lists), a pandas DataFrame or a numpy
            structured array, named QUANTITY_UNIT in any unit a CSV data file
            takes: a temperature (T_K, T_C, ...), and any of psat (psat_kPa,
            psat_MPa, ...), rhoL and rhoV (rhoL_mol_per_L, rhoL_kg_per_m3 with
            the model's molar mass, ...), hvap, B, wL and cpL (with the model's
            cp0 and molar mass), rho and w at the row's pressure p_<unit>;
            u_<column> the standard uncertainty of a column, in its unit; a
            NaN leaves the row out of that kind's points
fixed       names of parameters kept at their start (a name, a list of names, or a
            dict name -> bool), the family's usual parameters by name (--fix)
bounds      None: the default box; False or "none": unbounded; a dict
            {name: (low, high)} of changes to the default box         (--bounds)
weights     (w_p, w_rho) of the squared vapour-pressure and liquid-density residuals,
            or a dict kind -> weight ("vapour_pressure", "liquid_density",
            "vapour_density")                                         (--weights)
starts      starts fitted in parallel, the best kept                  (--starts)
bootstrap   replicas of a bootstrap (20 to 100000; 0: none), seed its seed
            (starts, bootstrap, seed: None is 1, 0 and the default seed, or a
            fit file's own [fit] values; given, they override the file's)
threads     threads of the starts and of the bootstrap (0: one per CPU this process may use)
tolerance, max_iterations   of every saturation solve (data given as columns; a
            deck has its own)
name        the data's name in messages and in the document's "deck" (data given as
            columns); a deck's exports are named by its file name
warn        issue the fit's warnings as vlefit.FitWarning and its notes as
            vlefit.FitNote (both are in result.warnings either way, each
            with its severity)

A result that is not usable (not converged, or points without an equilibrium
at the answer) is returned (result.usable False, result.status 5, with its
warnings); a fit that cannot be made raises a vlefit.Error: DeckError (the
deck or the data), TooFewPointsError, OptionError, SolverStoppedError, with
the command line's message. The GIL is released while the fit runs.)");

    // The keywords shared with fit pass through the same checks. tolerance, max_iterations and
    // name are missing because they belong to data given as columns, and a batch takes only paths.
    m.def("batch", &batch, py::arg("paths"), py::kw_only(), py::arg("jobs") = py::none(), py::arg("fixed") = py::none(),
          py::arg("bounds") = py::none(), py::arg("weights") = py::none(), py::arg("starts") = py::none(),
          py::arg("bootstrap") = py::none(), py::arg("seed") = py::none(), py::arg("threads") = 0,
          R"(Fits many decks on threads, as `vlefit batch` does, writing no file.

paths   decks and fit files, or folders standing for theirs (in name order: the
        *.toml files and the *.txt files whose first line begins with a number)
jobs    decks fitted at once, 1 to 4096 (None: one per CPU this process may use)
threads threads of each deck's starts and bootstrap (0: the CPUs this process
        may use shared among the decks fitted at once)
The other keywords are those of vlefit.fit, applied to every deck.

Returns a list in the order of the decks: a vlefit.FitResult for each deck
fitted (a vlefit.MixtureFitResult for a mixture's fit file), the vlefit.Error (not raised) for each deck that could not be. Warnings
are not issued; each result holds its own.)");
}

}  // namespace vlefit::python
