// vlefit.Mixture: a PC-SAFT mixture of any number of components made of
// vlefit.Model objects of the first family, with its bubble and dew points
// (every root and a status), the flash, the phase stability and the
// properties of a phase, each result a Python object with numpy arrays.
// Densities in mol/L, pressures in kPa, as the rest of the module.
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "format/number_text.hpp"
#include "mixture/equilibria_n.hpp"
#include "mixture/flash.hpp"
#include "mixture/phase_density.hpp"
#include "mixture/stability.hpp"
#include "python/bindings.hpp"

namespace vlefit::python {

namespace {

// Stands for "no value" in every result of this module: unfilled numbers and the compositions of
// searches without a root. NaN compares unequal to itself, so test it with std::isnan, as the
// Stability bindings do.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The solvers work in mol/cc and Python sees mol/L. A density is multiplied by this on the way out
// and divided on the way in: 20 mol/L goes in as 0.02 mol/cc. A derivative with respect to density
// scales the other way.
constexpr double mol_per_L_per_mol_per_cc = 1000.0;

// Built only by make_mixture and read through const references afterwards. Component i has the
// same index in names, in cp0 and in the mixture itself, so the order of the components must never
// change in one without the others.
struct Mixture {
    PcSaftMixture mixture;
    std::vector<std::string> names;
    std::vector<IdealGasHeatCapacity> cp0;  // per component; not given: Form::none
    CriticalConstants critical;             // for Wilson's starting K-factors, once
};

// pybind11 copies the data when no base object is given, so the numpy array owns its memory: it
// stays valid after v is gone, and writing into it from Python leaves the C++ result as it was. An
// empty vector gives an array of length 0.
py::array_t<double> vector_array(const std::vector<double>& v) {
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

// Passing a temporary vector is fine here only because vector_array copies it.
py::array_t<double> nan_array(std::size_t n) { return vector_array(std::vector<double>(n, nan)); }

// Used in error messages and in each __repr__ that shows a composition. The separator goes before
// every element but the first, so {0.2, 0.8} reads [0.2, 0.8] and an empty vector reads [].
std::string composition_text(const std::vector<double>& x) {
    std::string out = "[";
    for (std::size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + shortest(x[i]);
    return out + "]";
}

// Any kind other than vapour reads "liquid". The two words are also the ones properties_at accepts
// for its phase argument, so the two places must change together.
const char* phase_name(MixturePhase kind) { return kind == MixturePhase::vapour ? "vapour" : "liquid"; }

// A positive, finite number, else ValueError naming the argument.
double positive(const char* name, double v) {
    // The value is returned as well as checked, so that callers can use the check inside an
    // expression; kij_at, flash and stability call it for the check alone.
    require_positive(name, {v}, true);
    return v;
}

// The mole fractions `name` of the mixture: one per component, finite, not
// negative, summing to 1 within 1e-8 (as the equilibrium solves require).
std::vector<double> composition(const Mixture& m, const char* name, const py::object& value) {
    std::vector<double> x;
    try {
        // numpy does the conversion, so a list, a tuple or an array of another number type is
        // accepted. Text that is no number makes asarray raise, which the handler below turns into
        // a TypeError naming the argument.
        const auto a = Array::ensure(py::module_::import("numpy").attr("asarray")(value, "float64"));
        // A single number has no dimension and a matrix has two; both are thrown to the handler
        // below so that they share its message with a failed conversion.
        if (!a || a.ndim() != 1) throw py::cast_error();
        x.assign(a.data(), a.data() + a.size());
    } catch (const py::error_already_set&) {
        throw py::type_error(std::string(name) + ": a sequence of mole fractions, one per component");
    } catch (const py::cast_error&) {
        throw py::type_error(std::string(name) + ": a sequence of mole fractions, one per component");
    }
    const std::size_t n = m.names.size();
    // Checked before the loop below, which indexes x and the names with the same i.
    if (x.size() != n)
        throw py::value_error(std::string(name) + " has " + std::to_string(x.size()) + " mole fractions; the mixture has " +
                              std::to_string(n) + " components");
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Each fraction is checked before it enters the sum, since a pair such as 1.2 and -0.2
        // would sum to 1. Zero is accepted: a component may be absent from the composition.
        if (!std::isfinite(x[i]) || x[i] < 0.0)
            throw py::value_error(std::string(name) + "[" + std::to_string(i) + "] (" + m.names[i] + ") = " + shortest(x[i]) +
                                  " is outside the accepted range 0 <= x (finite)");
        total += x[i];
    }
    // Written as a negated "less than" so that a sum that is not finite is refused too. Three
    // times 0.333 gives 0.999, off by 1e-3, and is refused. The fractions are never rescaled: an
    // accepted composition goes to the solver exactly as given.
    if (!(std::fabs(total - 1.0) < 1e-8))
        throw py::value_error(std::string(name) + " = " + composition_text(x) + " sums to " + shortest(total) +
                              ", not 1");
    return x;
}

// One root of a bubble or dew point search.
struct SaturationRoot {
    MixtureSaturationPoint point;
};

// A bubble or dew point search: what was asked, its status and every root.
struct Saturation {
    std::string kind;  // "bubble pressure", ...
    SaturationSearch search;
    // The number of components, kept because a search without a root has no composition from which
    // to take the length of the x and y arrays.
    std::size_t n = 0;
    MixtureSaturationPoint first() const { return search.first(); }
};

// Keeps the shape the same whether or not there is a result: without a root, a mixture of three
// components gives [nan, nan, nan] rather than an empty array, so code that indexes by component
// still works.
py::array_t<double> phase_composition(const std::vector<double>& x, std::size_t n) {
    return x.empty() ? nan_array(n) : vector_array(x);
}

std::string root_repr(const MixtureSaturationPoint& p) {
    std::string out = "vlefit.SaturationRoot(T_K=" + shortest(p.T_K) + ", p_kPa=" + shortest(p.p_kPa) +
                      ", x=" + composition_text(p.x) + ", y=" + composition_text(p.y);
    // Only the unusual case is spelled out; a root printed without a remark is a stable one.
    return out + (p.stable ? "" : ", not stable") + ")";
}

// A flash's result, with the mixture's size for empty arrays.
struct Flash {
    FlashResult result;
    std::size_t n = 0;
};

// The result of a stability test with the number of components, which sets the length of the NaN
// array returned for w when no trial phase is available. Made both by Mixture.stability and from
// the stability held in a flash result.
struct Stability {
    StabilityResult result;
    std::size_t n = 0;
};

// The properties of one phase at (T, rho, x).
struct PhaseProperties {
    // Filled by properties_at. The pressure is the one computed from the density, also when the
    // caller gave a pressure.
    double T_K = nan, p_kPa = nan, rho_mol_per_L = nan;
    std::string phase;  // "liquid", "vapour" or "" when given by its density
    std::vector<double> x, ln_phi;
    MixtureCaloric caloric;
};

// The pair (i, j) of a kij key: two names of components, or two indices.
int component_of_key(const Mixture& m, const py::handle& key) {
    if (py::isinstance<py::str>(key)) {
        // Names are compared exactly, case included. Returning the first match is enough because
        // make_mixture refuses two components of the same name.
        const std::string name = key.cast<std::string>();
        for (std::size_t i = 0; i < m.names.size(); ++i)
            if (m.names[i] == name) return static_cast<int>(i);
        std::string names;
        for (const std::string& n : m.names) names += (names.empty() ? "" : ", ") + n;
        throw py::value_error("kij: \"" + name + "\" is not a component; the components are " + names);
    }
    if (py::isinstance<py::int_>(key)) {
        // Indices count from 0, while default names count from 1. In a list of three unnamed
        // components the key ("1", "2") is the first and second, but (1, 2) is the second and
        // third. Negative indices are refused and do not count from the end as in Python.
        const long i = key.cast<long>();
        if (i < 0 || i >= static_cast<long>(m.names.size()))
            throw py::value_error("kij: component index " + std::to_string(i) + " is outside 0 to " +
                                  std::to_string(m.names.size() - 1));
        return static_cast<int>(i);
    }
    throw py::type_error("kij: a key is a pair of component names (or indices), e.g. (\"methane\", \"ethane\")");
}

// Turns one value of a kij dict into a and b_K of k_ij = a + b_K / T; pair is the text "[name_i,
// name_j]" for the message.
InteractionParameter interaction_of(const py::handle& value, const std::string& pair) {
    try {
        if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
            // The conversion needs exactly two numbers; a list of one or three raises cast_error
            // and ends in the TypeError below.
            const auto ab = value.cast<std::pair<double, double>>();
            return {ab.first, ab.second};
        }
        // A single number is a k_ij that does not change with temperature, hence b_K = 0.
        return {value.cast<double>(), 0.0};
    } catch (const py::cast_error&) {
        throw py::type_error("kij" + pair + ": a number k_ij, or a pair (a, b_K) for k_ij = a + b_K / T");
    }
}

// Reads kij in any of its three forms into a list with at most one entry per pair and i < j. It
// looks names up in m.names, so make_mixture must have filled and checked these first.
std::vector<PairInteraction> pairs_of(const Mixture& m, const py::object& kij) {
    std::vector<PairInteraction> pairs;
    // An empty list means no interaction parameter was given; the result is the same as for an
    // all-zero matrix.
    if (kij.is_none()) return pairs;
    const int n = static_cast<int>(m.names.size());
    if (py::isinstance<py::dict>(kij)) {
        for (auto item : kij.cast<py::dict>()) {
            // The type is tested as well as the length, because a two-letter string also has
            // length 2 and would otherwise be split into two one-letter names.
            if (!py::isinstance<py::tuple>(item.first) || py::len(item.first) != 2)
                throw py::type_error("kij: a key is a pair of component names (or indices), e.g. (\"methane\", \"ethane\")");
            const py::tuple key = item.first.cast<py::tuple>();
            const int i = component_of_key(m, key[0]), j = component_of_key(m, key[1]);
            const std::string at = "[" + m.names[static_cast<std::size_t>(i)] + ", " + m.names[static_cast<std::size_t>(j)] + "]";
            // Also catches a component written in two ways, such as ("methane", 0) when methane is
            // the first one.
            if (i == j) throw py::value_error("kij" + at + ": a component has no interaction parameter with itself");
            // Python's dict removes only identical keys. ("methane", "ethane"), ("ethane",
            // "methane") and (0, 1) are three different keys for one pair, so both orders are
            // compared after the keys have been resolved to indices.
            for (const PairInteraction& p : pairs)
                if ((p.i == i && p.j == j) || (p.i == j && p.j == i))
                    throw py::value_error("kij" + at + ": the pair is given twice");
            // The smaller index goes first, as in the matrix branch: a key resolving to (2, 0) is
            // stored as (0, 2). A zero given in a dict is kept as an entry, while the matrix
            // branch drops zeros.
            pairs.push_back({std::min(i, j), std::max(i, j), interaction_of(item.second, at)});
        }
        return pairs;
    }
    // A matrix: N x N, symmetric, its diagonal zero.
    Array a;
    try {
        // A failed conversion is not reported by itself: the handler leaves the array empty and
        // the shape test below raises one message that explains both accepted forms.
        a = Array::ensure(py::module_::import("numpy").attr("asarray")(kij, "float64"));
    } catch (const py::error_already_set&) {
        a = Array();
    }
    // The empty array must be tested first, since the dimension and the shape mean something only
    // for an array that exists.
    if (!a || a.ndim() != 2 || a.shape(0) != n || a.shape(1) != n)
        throw py::value_error("kij: a " + std::to_string(n) + " x " + std::to_string(n) +
                              " matrix (symmetric, zero on its diagonal) or a dict {(name_i, name_j): k_ij or (a, b_K)}");
    // Element (i, j) of the matrix stored row by row: for n = 3, (1, 2) is at position 5.
    const auto at = [&](int i, int j) { return a.data()[i * n + j]; };
    for (int i = 0; i < n; ++i) {
        // A NaN on the diagonal is refused here too, as it compares unequal to 0.
        if (at(i, i) != 0.0)
            throw py::value_error("kij[" + std::to_string(i) + "][" + std::to_string(i) + "] = " + shortest(at(i, i)) +
                                  ": the diagonal must be 0");
        for (int j = i + 1; j < n; ++j) {
            // The comparison is exact, without a tolerance, so both halves must hold the same
            // double. A NaN differs even from itself and is therefore refused here.
            if (at(i, j) != at(j, i))
                throw py::value_error("kij[" + std::to_string(i) + "][" + std::to_string(j) + "] = " + shortest(at(i, j)) +
                                      " and kij[" + std::to_string(j) + "][" + std::to_string(i) + "] = " +
                                      shortest(at(j, i)) + ": the matrix must be symmetric");
            // Only the upper triangle is stored, since the lower one was just shown to be equal. A
            // matrix has no place for b_K, so its entries do not depend on temperature; the dict
            // form is needed for that.
            if (at(i, j) != 0.0) pairs.push_back({i, j, {at(i, j), 0.0}});
        }
    }
    return pairs;
}

// The constructor of the Python class. The steps depend on each other: names and models are
// collected, the names checked for duplicates, each model checked and turned into a component, and
// only then are the kij keys resolved and the mixture built. Any refusal is a Python exception, so
// no half-built Mixture reaches the caller.
Mixture make_mixture(const py::object& components, const py::object& kij, const py::object& names) {
    Mixture m;
    // Holds a reference to each model: when the components come from a generator, nothing else may
    // keep them alive until they are read below.
    std::vector<py::object> models;
    if (py::isinstance<py::dict>(components)) {
        if (!names.is_none()) throw py::type_error("Mixture: names= is for a list of components; a dict names its own");
        for (auto item : components.cast<py::dict>()) {
            // Keys are turned into text, so the keys 1 and "1" of one dict both become "1" and are
            // refused by the duplicate check below.
            m.names.push_back(py::str(item.first).cast<std::string>());
            models.push_back(py::reinterpret_borrow<py::object>(item.second));
        }
    } else if (py::isinstance<py::str>(components) || !py::hasattr(components, "__iter__")) {
        // A string is tested for by itself because it can be iterated and would otherwise be taken
        // as a list of characters.
        throw py::type_error("Mixture: components as a list of vlefit.Model (with names=) or a dict {name: vlefit.Model}");
    } else {
        for (py::handle c : components) models.push_back(py::reinterpret_borrow<py::object>(c));
        if (names.is_none()) {
            // Default names count from 1, unlike the indices of kij keys.
            for (std::size_t i = 0; i < models.size(); ++i) m.names.push_back(std::to_string(i + 1));
        } else {
            for (py::handle n : names) m.names.push_back(py::str(n).cast<std::string>());
            if (m.names.size() != models.size())
                throw py::value_error("Mixture: " + std::to_string(m.names.size()) + " names for " +
                                      std::to_string(models.size()) + " components");
        }
    }
    if (models.empty()) throw py::value_error("Mixture: no component");
    // component_of_key returns the first match, so with two equal names the second component could
    // not be reached by name.
    for (std::size_t i = 0; i < m.names.size(); ++i)
        for (std::size_t j = i + 1; j < m.names.size(); ++j)
            if (m.names[i] == m.names[j]) throw py::value_error("Mixture: two components are named \"" + m.names[i] + "\"");
    std::vector<MixtureComponent> parts;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!py::isinstance<Model>(models[i]))
            throw py::type_error("Mixture: component " + std::to_string(i + 1) + " (" + m.names[i] + ") is not a vlefit.Model");
        const Model& model = models[i].cast<const Model&>();
        // Checked before the fluid is read, because the component below is taken from the first
        // alternative, which belongs to family 0.
        if (model.choice.family != 0)
            throw py::value_error("Mixture: component " + std::to_string(i + 1) + " (" + m.names[i] + ") is of the family \"" +
                                  model.family().name + "\"; mixtures are of the family \"" + family_at(0).name +
                                  "\" with PC dispersion and no polar term");
        // The first family's own model (the mixture's components are of it).
        MixtureComponent c{m.names[i], std::get<0>(model.fluid().alternatives())};
        // An empty text means the component is accepted. The index passed is from 0, while the
        // messages written here count from 1.
        const std::string error = mixture_component_error(c, static_cast<int>(i));
        if (!error.empty()) throw py::value_error("Mixture: " + error);
        parts.push_back(std::move(c));
        // Added once per accepted component, in the loop's order, which keeps cp0 aligned with
        // names.
        m.cp0.push_back(model.cp0);
    }
    PcSaftMixtureBuild build = make_pc_saft_mixture(parts, pairs_of(m, kij));
    // The build reports failure by an empty mixture and a text; it must be tested before the
    // mixture is moved out below.
    if (!build.mixture) throw py::value_error("Mixture: " + build.error);
    m.mixture = std::move(*build.mixture);
    // Needs the finished mixture, so it comes last. Every saturation search, flash and stability
    // test is handed a pointer to this member instead of computing the constants again.
    m.critical = critical_constants(m.mixture);
    return m;
}

// b selects which part of k_ij = a + b_K / T is returned: false gives a, true gives b_K.
py::array_t<double> kij_matrix(const Mixture& m, bool b) {
    const int n = m.mixture.size();
    py::array_t<double> out({n, n});
    // A new array_t is contiguous and stored row by row, so i * n + j addresses row i, column j.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.mutable_data()[i * n + j] = b ? m.mixture.interaction(i, j).b_K : m.mixture.interaction(i, j).a;
    return out;
}

// The common path of the four bubble and dew methods. fixed is the temperature in K when
// at_temperature is true and the pressure in kPa otherwise; the other one is searched for. z is
// the composition of the given phase: the liquid for a bubble point, the vapour for a dew point.
Saturation saturation(const Mixture& m, SaturationKind kind, bool at_temperature, double fixed, const std::vector<double>& z) {
    Saturation out;
    out.n = m.names.size();
    // The words matter beyond display: the __repr__ of the result looks for "pressure" in this
    // text to decide whether to print p or T for each root.
    out.kind = std::string(kind == SaturationKind::bubble ? "bubble" : "dew") + (at_temperature ? " pressure" : " temperature");
    // Other Python threads can run during the search. From here to the end of the function no
    // Python object may be touched; the arguments were already turned into plain C++ values. The
    // lock is taken again on leaving, also when an exception passes through.
    py::gil_scoped_release unlocked;
    if (at_temperature)
        out.search = kind == SaturationKind::bubble ? bubble_pressure(m.mixture, fixed, z, {}, &m.critical)
                                                    : dew_pressure(m.mixture, fixed, z, {}, &m.critical);
    else
        out.search = kind == SaturationKind::bubble ? bubble_temperature(m.mixture, fixed, z, {}, &m.critical)
                                                    : dew_temperature(m.mixture, fixed, z, {}, &m.critical);
    return out;
}

// Finds the density first, from rho directly or as a root at p, then evaluates everything at that
// one density, so all values returned belong to the same state.
PhaseProperties properties_at(const Mixture& m, double T, const py::object& p, const py::object& rho,
                              const py::object& x_value, const std::string& phase) {
    PhaseProperties out;
    out.T_K = positive("T_K", T);
    out.x = composition(m, "x", x_value);
    // The two tests are equal both when neither argument is given and when both are, so one
    // comparison refuses the two cases.
    if (p.is_none() == rho.is_none()) throw py::type_error("properties: give p_kPa or rho_mol_per_L, not both");
    // Depends on the temperature and the mixture only, so the same state serves the density root
    // and the fugacity coefficients.
    const PcSaftMixtureState state = mixture_state(m.mixture, T);
    double rho_cc = 0.0;
    if (!rho.is_none()) {
        if (!phase.empty()) throw py::type_error("properties: phase= chooses a root at a pressure; a density is one state");
        // The density is used as given, without asking whether a phase of that density is stable.
        // Example: 20 mol/L becomes 0.02 mol/cc.
        rho_cc = positive("rho_mol_per_L", rho.cast<double>()) / mol_per_L_per_mol_per_cc;
    } else {
        const double p_kPa = positive("p_kPa", p.cast<double>());
        MixturePhaseState at;
        // Without a phase name the solver picks the root; with one, only that branch is searched.
        // An empty string from Python counts as no name, just like None.
        if (phase.empty()) at = mixture_phase_at(state, p_kPa, out.x.data());
        else if (phase == "liquid" || phase == "vapour")
            at = mixture_phase_at(state, p_kPa, out.x.data(), phase == "liquid" ? MixturePhase::liquid : MixturePhase::vapour);
        else throw py::value_error("phase = \"" + phase + "\" is not one of \"liquid\", \"vapour\" (None: the root of lower Gibbs energy)");
        // A named branch may have no root at this pressure even where the other has one; the
        // message then names the branch asked for.
        if (!at.found)
            throw py::value_error("properties: no density root at T_K = " + shortest(T) + ", p_kPa = " + shortest(p_kPa) +
                                  (phase.empty() ? std::string() : " on the " + phase + " branch"));
        rho_cc = at.rho;
        // Taken from the root found, not from the argument, so that a caller who named no phase
        // learns which one was chosen. With a given density it stays empty and Python sees None.
        out.phase = phase_name(at.kind);
    }
    std::vector<double> cp0(m.cp0.size(), nan);
    // Evaluated at this temperature, in the component order that mixture_caloric also needs for
    // out.x.
    for (std::size_t i = 0; i < cp0.size(); ++i) cp0[i] = m.cp0[i].cp0_J_per_mol_K(T);
    out.caloric = mixture_caloric(m.mixture, T, rho_cc, out.x, cp0);
    out.ln_phi = mixture_fugacity(state, rho_cc, out.x.data()).ln_phi;
    // The pressure that belongs to the density. After a root search it agrees with the requested
    // one only as closely as the root was solved.
    out.p_kPa = out.caloric.p_kPa;
    out.rho_mol_per_L = rho_cc * mol_per_L_per_mol_per_cc;
    return out;
}

// Example: vlefit.Mixture(methane + ethane + propane, kij: methane-propane=0.01). The kij part is
// left out when every pair is zero.
std::string mixture_repr(const Mixture& m) {
    std::string out = "vlefit.Mixture(";
    for (std::size_t i = 0; i < m.names.size(); ++i) out += (i ? " + " : "") + m.names[i];
    std::string pairs;
    const int n = m.mixture.size();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const InteractionParameter& k = m.mixture.interaction(i, j);
            // Both parts must be zero to skip a pair: with a = 0 and b_K not zero, k_ij still
            // differs from zero at every finite temperature.
            if (k.a == 0.0 && k.b_K == 0.0) continue;
            pairs += (pairs.empty() ? "" : ", ") + m.names[static_cast<std::size_t>(i)] + "-" + m.names[static_cast<std::size_t>(j)] +
                     "=" + shortest(k.a) + (k.b_K != 0.0 ? " + " + shortest(k.b_K) + "/T" : std::string());
        }
    return out + (pairs.empty() ? "" : ", kij: " + pairs) + ")";
}

}  // namespace

// Registers the result classes and then Mixture, whose methods return them. The properties are
// computed at each access from the stored C++ result, and the unit conversion to mol/L happens
// here, so a new density property must apply the factor itself.
void bind_mixture(py::module_& m) {
    py::class_<SaturationRoot>(m, "SaturationRoot", "One root of a bubble or dew point: T (K), p (kPa), the liquid x and "
                                                    "vapour y, their densities (mol/L), and whether the given phase is stable.")
        .def_property_readonly("T_K", [](const SaturationRoot& r) { return r.point.T_K; })
        .def_property_readonly("p_kPa", [](const SaturationRoot& r) { return r.point.p_kPa; })
        .def_property_readonly("x", [](const SaturationRoot& r) { return vector_array(r.point.x); }, "Liquid mole fractions.")
        .def_property_readonly("y", [](const SaturationRoot& r) { return vector_array(r.point.y); }, "Vapour mole fractions.")
        .def_property_readonly("rhoL_mol_per_L", [](const SaturationRoot& r) { return r.point.rho_liquid * mol_per_L_per_mol_per_cc; })
        .def_property_readonly("rhoV_mol_per_L", [](const SaturationRoot& r) { return r.point.rho_vapour * mol_per_L_per_mol_per_cc; })
        .def_property_readonly("stable", [](const SaturationRoot& r) { return r.point.stable; },
                               "The given phase passes the tangent-plane test (False: e.g. the bubble point of a liquid "
                               "that splits into two liquids).")
        .def_property_readonly("largest_residual", [](const SaturationRoot& r) { return r.point.largest_residual; })
        .def("__repr__", [](const SaturationRoot& r) { return root_repr(r.point); });

    // The class has a length but no truth value of its own, so Python takes a search without roots
    // as false. The single-value properties show only the first root; code that must handle two
    // dew points has to read roots.
    py::class_<Saturation>(m, "MixtureSaturation", R"(A bubble or dew point of a mixture: every root the scan found (a dew point
between the critical temperature and the cricondentherm has two), its status
("solved", "several-roots", "not-found", "invalid") and, for convenience, the
first root's values (NaN when there is none).)")
        .def_property_readonly("kind", [](const Saturation& s) { return s.kind; }, "\"bubble pressure\", \"dew temperature\", ...")
        .def_property_readonly("status", [](const Saturation& s) { return std::string(saturation_search_status_name(s.search.status)); })
        .def_property_readonly("found", [](const Saturation& s) { return !s.search.roots.empty(); })
        .def_property_readonly("roots", [](const Saturation& s) {
            py::list out;
            // Each root is copied into its own object, so it can outlive the search it came from.
            for (const MixtureSaturationPoint& p : s.search.roots) out.append(py::cast(SaturationRoot{p}));
            return out;
        }, "list of vlefit.SaturationRoot, ascending in the unknown (p or T).")
        .def_property_readonly("message", [](const Saturation& s) { return s.search.message; })
        .def_property_readonly("T_K", [](const Saturation& s) { return s.first().T_K; })
        .def_property_readonly("p_kPa", [](const Saturation& s) { return s.first().p_kPa; })
        .def_property_readonly("x", [](const Saturation& s) { return phase_composition(s.first().x, s.n); })
        .def_property_readonly("y", [](const Saturation& s) { return phase_composition(s.first().y, s.n); })
        .def_property_readonly("rhoL_mol_per_L", [](const Saturation& s) { return s.first().rho_liquid * mol_per_L_per_mol_per_cc; })
        .def_property_readonly("rhoV_mol_per_L", [](const Saturation& s) { return s.first().rho_vapour * mol_per_L_per_mol_per_cc; })
        .def("__len__", [](const Saturation& s) { return s.search.roots.size(); })
        .def("__repr__", [](const Saturation& s) {
            std::string out = "<vlefit.MixtureSaturation " + s.kind + ": " + saturation_search_status_name(s.search.status);
            // Prints the quantity searched for, which differs between the roots: p for "bubble
            // pressure", T for "dew temperature". The fixed quantity is not shown.
            for (const MixtureSaturationPoint& p : s.search.roots)
                out += s.kind.find("pressure") != std::string::npos ? " p_kPa=" + shortest(p.p_kPa) : " T_K=" + shortest(p.T_K);
            return out + ">";
        });

    py::class_<FlashPhase>(m, "FlashPhase", "A phase of a flash: its kind (\"liquid\" or \"vapour\"), its fraction of the feed "
                                            "(mol/mol), mole fractions x, density (mol/L) and ln phi.")
        .def_property_readonly("kind", [](const FlashPhase& p) { return std::string(phase_name(p.kind)); })
        .def_readonly("fraction", &FlashPhase::fraction)
        .def_property_readonly("x", [](const FlashPhase& p) { return vector_array(p.x); })
        .def_property_readonly("rho_mol_per_L", [](const FlashPhase& p) { return p.rho * mol_per_L_per_mol_per_cc; })
        .def_property_readonly("ln_phi", [](const FlashPhase& p) { return vector_array(p.ln_phi); })
        .def("__repr__", [](const FlashPhase& p) {
            return std::string("vlefit.FlashPhase(") + phase_name(p.kind) + ", fraction=" + shortest(p.fraction) +
                   ", x=" + composition_text(p.x) + ", rho_mol_per_L=" + shortest(p.rho * mol_per_L_per_mol_per_cc) + ")";
        });

    py::class_<Stability>(m, "Stability", R"(The tangent-plane stability of a phase: status ("stable", "unstable",
"failed"), the lowest modified distance min_tm of a trial phase (NaN: none
converged away from the phase), that trial's composition w and kind.)")
        .def_property_readonly("status", [](const Stability& s) { return std::string(stability_status_name(s.result.status)); })
        .def_property_readonly("stable", [](const Stability& s) { return s.result.status == StabilityStatus::stable; })
        .def_property_readonly("min_tm", [](const Stability& s) { return s.result.min_tm; })
        .def_property_readonly("w", [](const Stability& s) {
            // min_tm decides whether there is a trial phase at all: when it is NaN, best is not
            // read, and the same rule holds in trial_kind and __repr__.
            return std::isnan(s.result.min_tm) ? nan_array(s.n) : phase_composition(s.result.best.w, s.n);
        }, "The composition of the trial phase of lowest tm (NaN without one).")
        .def_property_readonly("trial_kind", [](const Stability& s) -> py::object {
            if (std::isnan(s.result.min_tm)) return py::none();
            return py::str(phase_name(s.result.best.kind));
        })
        .def_property_readonly("message", [](const Stability& s) { return s.result.message; })
        .def("__bool__", [](const Stability& s) { return s.result.status == StabilityStatus::stable; })
        .def("__repr__", [](const Stability& s) {
            std::string out = std::string("<vlefit.Stability ") + stability_status_name(s.result.status);
            if (!std::isnan(s.result.min_tm)) out += " min_tm=" + shortest(s.result.min_tm) + " w=" + composition_text(s.result.best.w);
            return out + ">";
        });

    // A single result type for every status, so the caller must look at status before using the
    // phases. The three array properties and kinds follow the order of phases: entry r of each
    // describes the same phase.
    py::class_<Flash>(m, "Flash", R"(The isothermal-isobaric flash of a feed: status ("one-phase",
"vapour-liquid", "liquid-liquid", "failed", "invalid"), the phases (the less
dense first) with their fractions, compositions (one row per phase) and
densities (mol/L), the largest |ln f_i(A) - ln f_i(B)| and the feed's stability.)")
        .def_property_readonly("status", [](const Flash& f) { return std::string(flash_status_name(f.result.status)); })
        .def_property_readonly("T_K", [](const Flash& f) { return f.result.T_K; })
        .def_property_readonly("p_kPa", [](const Flash& f) { return f.result.p_kPa; })
        .def_property_readonly("phases", [](const Flash& f) { return py::cast(f.result.phases); }, "list of vlefit.FlashPhase.")
        .def_property_readonly("fractions", [](const Flash& f) {
            std::vector<double> v;
            for (const FlashPhase& p : f.result.phases) v.push_back(p.fraction);
            return vector_array(v);
        })
        .def_property_readonly("compositions", [](const Flash& f) {
            // The number of columns comes from the stored size, not from a phase, so a result
            // without phases gives a 0 x n array instead of failing.
            const py::ssize_t rows = static_cast<py::ssize_t>(f.result.phases.size()), cols = static_cast<py::ssize_t>(f.n);
            py::array_t<double> out({rows, cols});
            for (py::ssize_t r = 0; r < rows; ++r)
                for (py::ssize_t c = 0; c < cols; ++c) out.mutable_data()[r * cols + c] = f.result.phases[static_cast<std::size_t>(r)].x[static_cast<std::size_t>(c)];
            return out;
        })
        .def_property_readonly("densities_mol_per_L", [](const Flash& f) {
            std::vector<double> v;
            for (const FlashPhase& p : f.result.phases) v.push_back(p.rho * mol_per_L_per_mol_per_cc);
            return vector_array(v);
        })
        .def_property_readonly("kinds", [](const Flash& f) {
            py::list out;
            for (const FlashPhase& p : f.result.phases) out.append(phase_name(p.kind));
            return out;
        })
        .def_property_readonly("largest_fugacity_difference", [](const Flash& f) { return f.result.largest_fugacity_difference; })
        .def_property_readonly("stability", [](const Flash& f) { return Stability{f.result.stability, f.n}; })
        .def_property_readonly("message", [](const Flash& f) { return f.result.message; })
        .def("__repr__", [](const Flash& f) {
            std::string out = std::string("<vlefit.Flash ") + flash_status_name(f.result.status) + " at T_K=" +
                              shortest(f.result.T_K) + " p_kPa=" + shortest(f.result.p_kPa);
            for (const FlashPhase& p : f.result.phases)
                out += std::string(" ") + phase_name(p.kind) + " " + shortest(p.fraction) + " " + composition_text(p.x);
            return out + ">";
        });

    // Most values are passed on as computed. Three are derived here: Z = 1 + z_res, the molar
    // volume as the inverse of the density (20 mol/L gives 0.05 L/mol), and dp_drho, divided by
    // 1000 because 1 kPa cc/mol is 0.001 kPa L/mol.
    py::class_<PhaseProperties>(m, "MixtureProperties", R"(The properties of a mixture's phase at (T, rho, x): Z, ln phi, the molar
volume (L/mol), the residual enthalpy (kJ/mol), entropy, heat capacities
(J/(mol K)) relative to the ideal-gas mixture at the same T and rho, and cp,
cv when every component's cp0 was given (else NaN).)")
        .def_readonly("T_K", &PhaseProperties::T_K)
        .def_readonly("p_kPa", &PhaseProperties::p_kPa)
        .def_readonly("rho_mol_per_L", &PhaseProperties::rho_mol_per_L)
        .def_property_readonly("phase", [](const PhaseProperties& s) -> py::object {
            // Both branches are wrapped in py::object because the conditional operator needs one
            // common type.
            return s.phase.empty() ? py::object(py::none()) : py::object(py::str(s.phase));
        }, "The root taken at a pressure (\"liquid\" or \"vapour\"); None for a state given by its density.")
        .def_property_readonly("x", [](const PhaseProperties& s) { return vector_array(s.x); })
        .def_property_readonly("Z", [](const PhaseProperties& s) { return 1.0 + s.caloric.z_res; })
        .def_property_readonly("ln_phi", [](const PhaseProperties& s) { return vector_array(s.ln_phi); })
        .def_property_readonly("molar_volume_L_per_mol", [](const PhaseProperties& s) { return 1.0 / s.rho_mol_per_L; })
        .def_property_readonly("a_res", [](const PhaseProperties& s) { return s.caloric.a_res; })
        .def_property_readonly("h_res_kJ_per_mol", [](const PhaseProperties& s) { return s.caloric.h_res_kJ_per_mol; })
        .def_property_readonly("s_res_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.s_res_J_per_mol_K; })
        .def_property_readonly("cv_res_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.cv_res_J_per_mol_K; })
        .def_property_readonly("cp_res_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.cp_res_J_per_mol_K; })
        .def_property_readonly("cp0_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.cp0_J_per_mol_K; })
        .def_property_readonly("cv_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.cv_J_per_mol_K; })
        .def_property_readonly("cp_J_per_mol_K", [](const PhaseProperties& s) { return s.caloric.cp_J_per_mol_K; })
        .def_property_readonly("dp_drho_kPa_L_per_mol",
                               [](const PhaseProperties& s) { return s.caloric.dp_drho_kPa_cc_per_mol / mol_per_L_per_mol_per_cc; })
        .def_property_readonly("dp_dT_kPa_per_K", [](const PhaseProperties& s) { return s.caloric.dp_dT_kPa_per_K; })
        .def("__repr__", [](const PhaseProperties& s) {
            return "<vlefit.MixtureProperties T_K=" + shortest(s.T_K) + " p_kPa=" + shortest(s.p_kPa) +
                   " rho_mol_per_L=" + shortest(s.rho_mol_per_L) + (s.phase.empty() ? "" : " " + s.phase) +
                   " Z=" + shortest(1.0 + s.caloric.z_res) + ">";
        });

    // kij and names can be given by keyword only. The numerical methods check their arguments and
    // read the composition while holding Python's lock, and release it only for the solver.
    py::class_<Mixture>(m, "Mixture", R"(A PC-SAFT mixture of any number of components (up to 32).

    >>> mix = vlefit.Mixture({"methane": methane, "ethane": ethane, "propane": propane},
    ...                      kij={("methane", "propane"): 0.01})
    >>> mix.bubble_pressure(200.0, [0.2, 0.3, 0.5])    # every root, with its status
    >>> mix.flash(200.0, 1500.0, [0.4, 0.3, 0.3])      # phases, fractions, compositions

components  a dict {name: vlefit.Model}, or a list of vlefit.Model with names=
            (default "1", "2", ...); each of the first family with PC dispersion
            and no polar term (association allowed); a component's cp0 gives
            the mixture's cp and cv
kij         None (all 0), an N x N symmetric matrix with a zero diagonal, or a
            dict {(name_i, name_j): k_ij or (a, b_K)} for k_ij = a + b_K / T
            (names or indices from 0); pairs not given have k_ij = 0

Units: K, kPa, mol/L; compositions are mole fractions summing to 1.)")
        .def(py::init(&make_mixture), py::arg("components"), py::kw_only(), py::arg("kij") = py::none(),
             py::arg("names") = py::none())
        .def_property_readonly("names", [](const Mixture& s) { return s.names; })
        .def_property_readonly("kij", [](const Mixture& s) { return kij_matrix(s, false); },
                               "The N x N matrix of the constant part a of k_ij = a + b_K / T.")
        .def_property_readonly("kij_b_K", [](const Mixture& s) { return kij_matrix(s, true); },
                               "The N x N matrix of b_K (K) of k_ij = a + b_K / T.")
        .def("kij_at", [](const Mixture& s, double T) {
            positive("T_K", T);
            const int n = s.mixture.size();
            py::array_t<double> out({n, n});
            // Each element is k_ij = a + b_K / T: with a = 0.01 and b_K = 2 K, it is 0.02 at 200
            // K. The whole matrix is filled, not just the upper triangle.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) out.mutable_data()[i * n + j] = s.mixture.interaction(i, j).at(T);
            return out;
        }, py::arg("T_K"), "The matrix k_ij(T).")
        .def("__len__", [](const Mixture& s) { return s.names.size(); })
        .def("bubble_pressure", [](const Mixture& s, double T, const py::object& x) {
            // Both checks finish before the search starts, but C++ does not fix which runs first,
            // so with two bad arguments either error may be the one raised. The same holds for the
            // three methods below.
            return saturation(s, SaturationKind::bubble, true, positive("T_K", T), composition(s, "x", x));
        }, py::arg("T_K"), py::arg("x"), "The bubble pressures of the liquid x at T_K: a vlefit.MixtureSaturation.")
        .def("dew_pressure", [](const Mixture& s, double T, const py::object& y) {
            return saturation(s, SaturationKind::dew, true, positive("T_K", T), composition(s, "y", y));
        }, py::arg("T_K"), py::arg("y"), "The dew pressures of the vapour y at T_K: a vlefit.MixtureSaturation.")
        .def("bubble_temperature", [](const Mixture& s, double p, const py::object& x) {
            return saturation(s, SaturationKind::bubble, false, positive("p_kPa", p), composition(s, "x", x));
        }, py::arg("p_kPa"), py::arg("x"), "The bubble temperatures of the liquid x at p_kPa: a vlefit.MixtureSaturation.")
        .def("dew_temperature", [](const Mixture& s, double p, const py::object& y) {
            return saturation(s, SaturationKind::dew, false, positive("p_kPa", p), composition(s, "y", y));
        }, py::arg("p_kPa"), py::arg("y"), "The dew temperatures of the vapour y at p_kPa: a vlefit.MixtureSaturation.")
        .def("flash", [](const Mixture& s, double T, double p, const py::object& z) {
            // Separate statements fix the order of the checks: temperature, pressure, then
            // composition.
            positive("T_K", T);
            positive("p_kPa", p);
            const std::vector<double> feed = composition(s, "z", z);
            // The size is set before the solver runs, so the result can give arrays of the right
            // length whatever the status.
            Flash out{{}, s.names.size()};
            // Declared after out, so the lock is taken back before the result is converted to a
            // Python object. Only plain C++ values are used below this line.
            py::gil_scoped_release unlocked;
            out.result = tp_flash(s.mixture, T, p, feed, {}, &s.critical);
            return out;
        }, py::arg("T_K"), py::arg("p_kPa"), py::arg("z"), "The flash of the feed z at T_K and p_kPa: a vlefit.Flash.")
        .def("stability", [](const Mixture& s, double T, double p, const py::object& z) {
            positive("T_K", T);
            positive("p_kPa", p);
            const std::vector<double> phase = composition(s, "z", z);
            Stability out{{}, s.names.size()};
            py::gil_scoped_release unlocked;
            // The state for T is built here, with the lock released, since it needs no Python
            // object.
            out.result = tangent_plane_stability(s.mixture, mixture_state(s.mixture, T), p, phase, 0.0, &s.critical);
            return out;
        }, py::arg("T_K"), py::arg("p_kPa"), py::arg("z"),
             "The tangent-plane stability of the phase z at T_K and p_kPa (its root of lower Gibbs energy): a vlefit.Stability.")
        .def("properties", [](const Mixture& s, double T, const py::object& p, const py::object& x, const py::object& rho,
                              const py::object& phase) {
            // x comes after the optional p_kPa and so has a default as well, which lets a caller
            // leave out the pressure: properties(200.0, x=[...], rho_mol_per_L=20.0). Its absence
            // must therefore be caught by hand.
            if (x.is_none()) throw py::type_error("properties: x, the mole fractions, is needed");
            return properties_at(s, T, p, rho, x, phase.is_none() ? std::string() : phase.cast<std::string>());
        }, py::arg("T_K"), py::arg("p_kPa") = py::none(), py::arg("x") = py::none(), py::kw_only(),
             py::arg("rho_mol_per_L") = py::none(), py::arg("phase") = py::none(),
             R"(The properties of the phase x at T_K and p_kPa (the density root of lower Gibbs
energy, or phase="liquid" / "vapour"), or at T_K and rho_mol_per_L: a
vlefit.MixtureProperties.)")
        .def("__repr__", &mixture_repr);
}

}  // namespace vlefit::python
